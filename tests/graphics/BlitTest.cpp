/*
 * Checks ColorKeyBlit, which copies a rectangle between two images of the same format and skips
 * source pixels equal to the key. Each test fills a source with values that encode their own
 * coordinates, blits once, then reads the destination back, so a wrong offset shows as a wrong
 * value and not just as a missing pixel. Two parameterized suites cover format pairs that must
 * draw nothing and rectangles that reach past an image. Rectangles include their right and bottom
 * edges, so (0, 0, 3, 3) is 4 × 4.
 */
#include "graphics/Blit.h"
#include "ImageTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A source whose pixel (x, y) is 0x100 × (y + 1) + x + 1, with the key value
// wherever (x + y) is a multiple of 3.
void FillPattern(CTestImage& src, u32 key)
{
    // Key pixels fall on diagonals, so (0, 0), (3, 0) and (1, 2) hold the key while (1, 0) holds
    // 0x102. The 10 × 10 source peaks at 0xA0A, below the keys used here, so an ordinary pixel
    // can't be taken for one.
    for (i32 y = 0; y < i32(src.height); ++y)
        for (i32 x = 0; x < i32(src.width); ++x)
            src.Put(x, y, (x + y) % 3 == 0 ? key : 0x100u * u32(y + 1) + u32(x + 1));
}
} // namespace

TEST(ColorKeyBlit, KeyPixelsLeaveTheDestination)
{
    CTestImage src(6, 5, kPixelFormatR5G6B5), dst(8, 8, kPixelFormatR5G6B5, 0, 0x77);
    FillPattern(src, 0xF81F);
    const CRect dr(1, 2, 6, 6), sr(0, 0, 5, 4);
    ColorKeyBlit(&dst, &dr, &src, &sr, CColor(0x00FF00FF)); // packs to 0xF81F
    for (i32 y = 0; y < 8; ++y)
    {
        for (i32 x = 0; x < 8; ++x)
        {
            const bool inside = x >= 1 && x <= 6 && y >= 2 && y <= 6;
            // Pixels outside the rectangle are given the key value, so one expectation covers both
            // kinds of untouched pixel: two fill bytes of 0x77, read as 0x7777.
            const u32 s = inside ? src.Get(x - 1, y - 2) : 0xF81F;
            EXPECT_EQ(dst.Get(x, y), s == 0xF81F ? 0x7777u : s) << x << "," << y;
        }
    }
}

TEST(ColorKeyBlit, ThirtyTwoBitsCompareTheWholeValue)
{
    CTestImage src(4, 4, kPixelFormatA8R8G8B8), dst(4, 4, kPixelFormatA8R8G8B8, 0, 0x11);
    FillPattern(src, 0xFF00FF00);
    src.Put(1, 1, 0x0000FF00); // the same colour without its alpha is not the key
    const CRect r(0, 0, 3, 3);
    ColorKeyBlit(&dst, &r, &src, &r, CColor(0xFF00FF00));
    EXPECT_EQ(dst.Get(0, 0), 0x11111111u);
    EXPECT_EQ(dst.Get(1, 1), 0x0000FF00u);
    EXPECT_EQ(dst.Get(1, 0), 0x102u);
}

TEST(ColorKeyBlit, TheSmallerRectangleSetsTheSize)
{
    CTestImage src(10, 10, kPixelFormatX8R8G8B8), dst(10, 10, kPixelFormatX8R8G8B8);
    FillPattern(src, 0xABCDEF);
    const CRect dr(2, 2, 3, 8), sr(0, 0, 8, 1); // 2 × 7 and 9 × 2: a copy of 2 × 2
    ColorKeyBlit(&dst, &dr, &src, &sr, CColor(0xFFABCDEF));
    // The pattern has no zero pixels, so counting non-zero ones over the whole image also catches
    // writes outside the 2 × 2 area. Its key pixel stays 0, which leaves 3, not 4.
    u32 written = 0;
    for (i32 y = 0; y < 10; ++y)
        for (i32 x = 0; x < 10; ++x)
            written += dst.Get(x, y) != 0;
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(dst.Get(2, 2), 0u); // the key at source (0, 0)
    EXPECT_EQ(dst.Get(3, 2), 0x102u);
    EXPECT_EQ(dst.Get(2, 3), 0x201u);
    EXPECT_EQ(dst.Get(3, 3), 0x202u);
}

namespace
{
struct MismatchCase
{
    // Becomes part of the test name, so it must be unique in the suite and use only letters,
    // digits or underscores.
    const char* name;
    u32 srcId;
    u32 dstId;
};

class ColorKeyBlitMismatchTest : public testing::TestWithParam<MismatchCase>
{
};

TEST_P(ColorKeyBlitMismatchTest, DrawsNothing)
{
    CTestImage src(4, 4, GetParam().srcId, 0, 0x12), dst(4, 4, GetParam().dstId, 0, 0x34);
    const CRect r(0, 0, 3, 3);
    ColorKeyBlit(&dst, &r, &src, &r, CColor(0));
    // Skips the guard elements at both ends. Adding kGuard to i, rather than subtracting it from
    // the unsigned size, can't wrap around.
    for (std::size_t i = CTestImage::kGuard; i + CTestImage::kGuard < dst.storage.size(); ++i)
        ASSERT_EQ(dst.storage[i], 0x34);
}

// The first three pairs differ in format, the third despite equal depth. The last two match, so
// there the format itself must be refused.
INSTANTIATE_TEST_SUITE_P(
    ColorKeyBlit, ColorKeyBlitMismatchTest,
    testing::Values(MismatchCase{"SixteenIntoThirtyTwo", kPixelFormatR5G6B5, kPixelFormatX8R8G8B8},
                    MismatchCase{"ThirtyTwoIntoSixteen", kPixelFormatX8R8G8B8, kPixelFormatR5G6B5},
                    MismatchCase{"SameDepthOtherFormat", kPixelFormatR5G6B5, kPixelFormatR5G5B5},
                    MismatchCase{"TwentyFourBits", kPixelFormatR8G8B8, kPixelFormatR8G8B8},
                    MismatchCase{"Paletted", kPixelFormatPalette16, kPixelFormatPalette16}),
    [](const testing::TestParamInfo<MismatchCase>& info) { return std::string(info.param.name); });

struct ClipCase
{
    const char* name;
    CRect dstRect;
    CRect srcRect;
};

class ColorKeyBlitClipTest : public testing::TestWithParam<ClipCase>
{
};

// Whatever the rectangles, the copy moves source pixel (sx, sy) to
// destination pixel (sx - srcRect.left + dstRect.left, ...) and never leaves
// either image.
TEST_P(ColorKeyBlitClipTest, CopiesOnlyInsideBothImages)
{
    const ClipCase& c = GetParam();
    // The two images differ in both width and height, so clipping against the wrong image's bounds
    // shows up.
    CTestImage src(7, 6, kPixelFormatR5G6B5), dst(9, 5, kPixelFormatR5G6B5);
    for (i32 y = 0; y < 6; ++y)
        for (i32 x = 0; x < 7; ++x)
            src.Put(x, y, 0x100u * u32(y + 1) + u32(x + 1));
    ColorKeyBlit(&dst, &c.dstRect, &src, &c.srcRect, CColor(0xFF000000)); // key packs to 0, never in src
    // Get only reads pixels inside the image; the guards reveal writes beyond it.
    EXPECT_TRUE(dst.GuardsIntact());

    const i32 w = std::min(c.dstRect.GetWidth(), c.srcRect.GetWidth());
    const i32 h = std::min(c.dstRect.GetHeight(), c.srcRect.GetHeight());
    for (i32 y = 0; y < 5; ++y)
    {
        for (i32 x = 0; x < 9; ++x)
        {
            // Clipping one side must shift the other. With NegativeSourceCorner, destination (3,
            // 1) gives i = 3, j = 1 and source (0, 0), so it expects 0x101, while (0, 0) maps to
            // source (-3, -1) and stays 0. An empty rectangle makes w and h non-positive, so
            // nothing counts as copied.
            const i32 i = x - c.dstRect.left, j = y - c.dstRect.top;
            const i32 sx = c.srcRect.left + i, sy = c.srcRect.top + j;
            const bool copied = i >= 0 && j >= 0 && i < w && j < h && sx >= 0 && sy >= 0 && sx < 7 && sy < 6;
            EXPECT_EQ(dst.Get(x, y), copied ? src.Get(sx, sy) : 0u) << c.name << " " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ColorKeyBlit, ColorKeyBlitClipTest,
    testing::Values(ClipCase{"Inside", CRect(1, 1, 3, 2), CRect(2, 2, 4, 3)},
                    ClipCase{"PastRightAndBottom", CRect(6, 3, 12, 9), CRect(0, 0, 6, 5)},
                    ClipCase{"SourcePastItsEdges", CRect(0, 0, 8, 4), CRect(4, 3, 12, 9)},
                    ClipCase{"NegativeDestinationCorner", CRect(-2, -3, 4, 3), CRect(0, 0, 6, 5)},
                    ClipCase{"NegativeSourceCorner", CRect(0, 0, 8, 4), CRect(-3, -1, 5, 5)},
                    ClipCase{"WhollyOutside", CRect(9, 0, 12, 4), CRect(0, 0, 3, 4)},
                    ClipCase{"SourceWhollyOutside", CRect(0, 0, 3, 3), CRect(-9, -9, -1, -1)},
                    ClipCase{"Empty", CRect(3, 3, 2, 2), CRect(0, 0, 3, 3)}),
    [](const testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });
} // namespace

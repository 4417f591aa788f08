/*
 * Draws on small in-memory images and compares the resulting pixels with expected pictures or
 * numbers. One suite repeats the same pictures over a list of pixel formats, while the single
 * tests pin down packed values, formats that are not drawn, clipping and line ends. Pictures are
 * compared through ToArt, which turns pixels into characters, and many tests also look at the
 * guard bytes around the pixels for stray writes. The font in use is shared by the whole process,
 * so a test that replaces it must put the built-in one back before the next test draws.
 */
#include "graphics/Draw.h"
#include "ImageTestUtil.h"
#include "graphics/Font.h"
#include "files/TempFolder.h"
#include "host/FifoWatchdog.h"
#include "host/System.null.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
using Art = std::vector<std::string>;

// The image as text: '.' for 0, '#' for the drawing colour, '?' for anything
// else; for a checkerboard 'W' and 'B' for its white and black.
Art ToArt(const CTestImage& image, u32 ink, bool checkerboard = false)
{
    const CColor white(0xFFFFFFFF), black(0xFF000000);
    const u32 w = PackColor(&image.format, &white), b = PackColor(&image.format, &black);
    // Cuts a packed colour to the bits a pixel can hold, for example 0xFFFF at 16 bits. At 32 bits
    // the shift would be as wide as the type, which is undefined, so that depth gets its mask
    // directly.
    const u32 mask = image.format.bitsPerPixel == 32 ? 0xFFFFFFFF : (1u << image.format.bitsPerPixel) - 1;
    Art art;
    for (i32 y = 0; y < i32(image.height); ++y)
    {
        std::string row;
        for (i32 x = 0; x < i32(image.width); ++x)
        {
            const u32 v = image.Get(x, y);
            // A checkerboard needs its own letters because black packs to 0 in a format without
            // alpha such as R5G6B5, and would otherwise read as the '.' of an untouched pixel.
            // Outside this mode 0 is tested first, so an ink that packs to 0 would show as '.'
            // too.
            if (checkerboard)
                row += v == (w & mask) ? 'W' : v == (b & mask) ? 'B' : '?';
            else
                row += v == 0 ? '.' : v == (ink & mask) ? '#' : '?';
        }
        art.push_back(row);
    }
    return art;
}

std::string Show(const Art& art)
{
    // The leading newline puts the first row on a line of its own, so the columns of a failed
    // picture line up.
    std::string text = "\n";
    for (const std::string& row : art)
        text += row + "\n";
    return text;
}

void ExpectArt(const Art& got, const Art& want)
{
    EXPECT_EQ(got, want) << "got:" << Show(got) << "want:" << Show(want);
}

// The picture is a braced list whose commas the preprocessor takes as argument separators, so the
// variable arguments collect the pieces and join them again.
#define EXPECT_ART(image, ink, ...) ExpectArt(ToArt(image, ink), __VA_ARGS__)
// The ink of 0 is only a filler here: checkerboard mode does not look at it.
#define EXPECT_BOARD(image, ...) ExpectArt(ToArt(image, 0, true), __VA_ARGS__)

struct DepthCase
{
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters and digits.
    const char* name;
    u32 formatId;
};

// Every function on every depth that drawing handles.
class DrawDepthTest : public testing::TestWithParam<DepthCase>
{
protected:
    CTestImage Make(u32 w, u32 h) { return CTestImage(w, h, GetParam().formatId); }
    const CColor colour{0xFFFFFFFF};
    // The expected value comes from PackColor itself, so this suite checks where pixels land.
    // Whether the packed numbers are right is checked by PixelValuesPerDepth against literal
    // values.
    u32 Ink(const CTestImage& image) const { return PackColor(&image.format, &colour); }
};

TEST_P(DrawDepthTest, Lines)
{
    CTestImage image = Make(12, 8);
    // From a to b the row is x / 3 rounded to the nearest: x = 1 gives 0.33 and stays on row 0, x
    // = 2 gives 0.67 and moves to row 1. Row 0 thus gets two pixels, rows 1 and 2 three each, and
    // row 3 the last two.
    const C2DPoint a(0, 0), b(9, 3), c(-10, 6), d(20, 6), e(11, 7), f(10, 3), g(11, 0);
    const CRect clip(0, 0, 9, 7);
    DrawLine(&image, &a, &b, &colour);
    // Both ends lie outside the clip. Its right edge of 9 is inclusive, so row 6 is lit from
    // column 0 to 9 and column 10 stays empty.
    DrawLine(&image, &c, &d, &clip, &colour);
    // A steep line, drawn with one pixel per row. On row 5 it is exactly half way between columns
    // 10 and 11, and the picture expects 11.
    DrawLine(&image, &e, &f, &colour);
    // Equal ends still light one pixel, at the top right corner.
    DrawLine(&image, &g, &g, &colour);
    EXPECT_ART(image, Ink(image),
               {"##.........#", //
                "..###.......", //
                ".....###....", //
                "........###.", //
                "..........#.", //
                "...........#", //
                "##########.#", //
                "...........#"});
    EXPECT_TRUE(image.GuardsIntact());
}

TEST_P(DrawDepthTest, Rectangles)
{
    CTestImage image = Make(8, 6);
    // Corners are inclusive, so inner outlines columns 1 to 6 and rows 1 to 4. Of outside only the
    // top edge on row 3 and the right edge in column 2 reach the image. Its left and bottom edges
    // are dropped, not moved to the border, which is why column 0 is empty on row 4.
    const CRect inner(1, 1, 6, 4), outside(-2, 3, 2, 8);
    DrawRect(&image, &inner, &colour);
    DrawRect(&image, &outside, &colour);
    EXPECT_ART(image, Ink(image),
               {"........", //
                ".######.", //
                ".#....#.", //
                "###...#.", //
                ".######.", //
                "..#....."});

    CTestImage clipped = Make(8, 6);
    // The clip cuts away the left edge in column 1 without drawing a new one in column 2, so row 2
    // keeps only the pixel of the right edge in column 6.
    const CRect clip(2, 0, 7, 2);
    DrawRect(&clipped, &inner, &clip, &colour);
    EXPECT_ART(clipped, Ink(clipped),
               {"........", //
                "..#####.", //
                "......#.", //
                "........", //
                "........", //
                "........"});
    EXPECT_TRUE(clipped.GuardsIntact());
}

TEST_P(DrawDepthTest, Text)
{
    // Two cells of 10 columns need a width of 21, because the lowest bit of a glyph row lands 10
    // columns right of the pen: for the second glyph that is 10 + 10 = 20.
    CTestImage image = Make(21, 14);
    const C2DPoint pen(0, 0);
    DrawText(&image, &pen, "AB", &colour);
    EXPECT_ART(image, Ink(image),
               {".....................", //
                ".....................", //
                ".....####.....#####..", //
                "....#....#....#....#.", //
                "....#....#....#....#.", //
                "....#....#....#....#.", //
                "....#....#....#####..", //
                "....######....#....#.", //
                "....#....#....#....#.", //
                "....#....#....#....#.", //
                "....#....#....#....#.", //
                "....#....#....#####..", //
                ".....................", //
                "....................."});

    // Clipped to a window over the second glyph's left half and middle rows.
    CTestImage clipped = Make(21, 14);
    // Keeps columns 12 to 16 on rows 5 to 8. The 'A' ends at column 9 and vanishes, and the middle
    // bar of the 'B', columns 14 to 18 on row 6, is cut to 14 to 16.
    const CRect clip(12, 5, 16, 8);
    DrawText(&clipped, &pen, "AB", &clip, &colour);
    EXPECT_ART(clipped, Ink(clipped),
               {".....................", //
                ".....................", //
                ".....................", //
                ".....................", //
                ".....................", //
                "..............#......", //
                "..............###....", //
                "..............#......", //
                "..............#......", //
                ".....................", //
                ".....................", //
                ".....................", //
                ".....................", //
                "....................."});
}

TEST_P(DrawDepthTest, Checkerboard)
{
    CTestImage image = Make(5, 5);
    // A pixel is white where x / 2 + y / 2 is even, in whole division. The size of 5 is no
    // multiple of 2, so the last cells are cut to one pixel: x = 4, y = 0 gives 2, white.
    DrawCheckerboard(&image, 2);
    EXPECT_BOARD(image,
                 {"WWBBW", //
                  "WWBBW", //
                  "BBWWB", //
                  "BBWWB", //
                  "WWBBW"});

    // A cell of 0 is drawn as a cell of 1.
    CTestImage zero = Make(3, 2), one = Make(3, 2);
    DrawCheckerboard(&zero, 0);
    DrawCheckerboard(&one, 1);
    EXPECT_BOARD(zero, {"WBW", "BWB"});
    // Comparing the whole storage also covers the guard bytes, which a picture does not show.
    EXPECT_EQ(zero.storage, one.storage);
}

TEST_P(DrawDepthTest, PixelsAndFills)
{
    CTestImage image = Make(4, 3);
    // The points beyond and above miss by one: x = 4 equals the width, and y = -1 is just over the
    // first row. Both must be dropped without a trace.
    const C2DPoint inside(2, 1), beyond(4, 0), above(1, -1);
    SetPixel(&image, &inside, &colour);
    SetPixel(&image, &beyond, &colour);
    SetPixel(&image, &above, &colour);
    EXPECT_ART(image, Ink(image), {"....", "..#.", "...."});

    // Inclusive corners make this two by two pixels, and it covers the pixel set before.
    const CRect block(1, 0, 2, 1);
    FillRect(&image, &block, &colour);
    EXPECT_ART(image, Ink(image), {".##.", ".##.", "...."});

    Fill(&image, &colour);
    EXPECT_ART(image, Ink(image), {"####", "####", "####"});
    // The clear starts from a full image, so a pixel it skipped would still show.
    const CColor none(0);
    Fill(&image, &none);
    EXPECT_ART(image, Ink(image), {"....", "....", "...."});
    EXPECT_TRUE(image.GuardsIntact());
}

// The list covers 8, 16, 24 and 32 bits per pixel. A paletted 32-bit format is left out because
// drawing ignores it, as PalettedThirtyTwoBitsDrawsNothing checks. The names make a failure read
// like Draw/DrawDepthTest.Lines/R5G6B5.
INSTANTIATE_TEST_SUITE_P(
    Draw, DrawDepthTest,
    testing::Values(DepthCase{"R3G3B2", kPixelFormatR3G3B2}, DepthCase{"Palette8", kPixelFormatPalette8},
                    DepthCase{"R5G6B5", kPixelFormatR5G6B5}, DepthCase{"A4R4G4B4", kPixelFormatA4R4G4B4},
                    DepthCase{"Palette16", kPixelFormatPalette16}, DepthCase{"R8G8B8", kPixelFormatR8G8B8},
                    DepthCase{"X8R8G8B8", kPixelFormatX8R8G8B8}, DepthCase{"A8R8G8B8", kPixelFormatA8R8G8B8}),
    [](const testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });
} // namespace

TEST(Draw, PixelValuesPerDepth)
{
    // The channels are 0x80, 0x33, 0x66 and 0x99. For R5G6B5 the top bits give 6, 25 and 19, and 6
    // << 11 | 25 << 5 | 19 is 0x3333. For R3G3B2 they give 1, 3 and 2, so 0x2E. The paletted
    // formats keep the low 8 or 16 bits of the colour as the index.
    const CColor c(0x80336699);
    struct Case
    {
        u32 id;
        u32 want;
    };
    for (const Case& k : {Case{kPixelFormatR5G6B5, 0x3333}, Case{kPixelFormatR8G8B8, 0x336699},
                          Case{kPixelFormatA8R8G8B8, 0x80336699}, Case{kPixelFormatPalette8, 0x99},
                          Case{kPixelFormatPalette16, 0x6699}, Case{kPixelFormatR3G3B2, 0x2E}})
    {
        CTestImage image(3, 3, k.id);
        const C2DPoint p(1, 1);
        const CRect r(2, 2, 2, 2);
        SetPixel(&image, &p, &c);
        FillRect(&image, &r, &c);
        // Writes over the pixel that SetPixel lit, so the check at (1, 1) fails if the line packs
        // the colour differently.
        DrawLine(&image, &p, &p, &c);
        EXPECT_EQ(image.Get(1, 1), k.want) << std::hex << k.id;
        EXPECT_EQ(image.Get(2, 2), k.want) << std::hex << k.id;
        EXPECT_EQ(image.Get(0, 0), 0u);
    }
}

TEST(Draw, TwentyFourBitPixelsAreLowWordThenHighByte)
{
    CTestImage image(2, 1, kPixelFormatR8G8B8);
    const CColor c(0x00123456);
    const C2DPoint p(1, 0);
    SetPixel(&image, &p, &c);
    // Read as single bytes because the order in memory matters here: the low word 0x3456 is stored
    // as 0x56, 0x34, and the high byte 0x12 follows.
    const u8* px = image.PixelAddress(1, 0);
    EXPECT_EQ(px[0], 0x56);
    EXPECT_EQ(px[1], 0x34);
    EXPECT_EQ(px[2], 0x12);
}

// Depths that drawing does not handle draw nothing, except the block clear.
TEST(Draw, PalettedThirtyTwoBitsDrawsNothing)
{
    const CPixelFormat palette32(32, kPixelFormatPaletted, 0, 0, 0, 0, 0);
    // The last argument fills the pixels with 0x44, so an untouched pixel reads 0x44444444 and
    // differs both from a cleared one and from the drawing colour.
    CTestImage image(12, 16, palette32, 0, 0x44);
    const CColor c(0x12345678);
    const C2DPoint a(0, 0), b(5, 5);
    const CRect r(0, 0, 3, 3);
    SetPixel(&image, &a, &c);
    FillRect(&image, &r, &c);
    DrawLine(&image, &a, &b, &c);
    DrawRect(&image, &r, &c);
    DrawText(&image, &a, "AB", &c);
    DrawCheckerboard(&image, 2);
    Fill(&image, &c);
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 12; ++x)
            ASSERT_EQ(image.Get(x, y), 0x44444444u);

    const CColor none(0);
    // A fill with zero does work on this format, unlike the coloured fill above. The pixel checked
    // next is the last one, so the clear has to reach the end of the image.
    Fill(&image, &none);
    EXPECT_EQ(image.Get(11, 15), 0u);
    EXPECT_TRUE(image.GuardsIntact());

    // An rgb format of 12 bits: nothing at all, not even through FillRect.
    const CPixelFormat rgb12(12, kPixelFormatRgb, 0, 0xF00, 0xF0, 0xF, 0);
    CTestImage odd(2, 2, rgb12, 0, 0x44);
    FillRect(&odd, &r, &c);
    // The storage begins with the guard bytes, so index kGuard is the first byte of the first
    // pixel.
    EXPECT_EQ(odd.storage[CTestImage::kGuard], 0x44);
}

TEST(Draw, FillOfZeroWithAGapGoesThroughFillRect)
{
    // Rows are followed by a gap, and pixels and gap both start as 0x66 bytes.
    CTestImage image(3, 2, kPixelFormatR5G6B5, 5, 0x66);
    const CColor none(0);
    Fill(&image, &none);
    for (i32 y = 0; y < 2; ++y)
    {
        for (i32 x = 0; x < 3; ++x)
            EXPECT_EQ(image.Get(x, y), 0u);
        // Columns 3 and 4 lie past the width of 3, in the gap. Clearing the image as one block
        // would zero them too, so a gap calls for a fill row by row.
        EXPECT_EQ(image.Get(3, y), 0x6666u);
        EXPECT_EQ(image.Get(4, y), 0x6666u);
    }
}

// Widths around the fill's 96-byte blocks, with the wide loops and the plain
// ones.
TEST(Draw, FillRectOfOddWidthsOnEveryDepth)
{
    for (const bool wide : {true, false})
    {
        // The object must live for the whole pass, so that all fills in it run with the same
        // choice of loop.
        const CWideLoopsScope loops(wide);
        for (u32 id : {kPixelFormatR3G3B2, kPixelFormatR5G6B5, kPixelFormatR8G8B8, kPixelFormatX8R8G8B8})
        {
            // A block of 96 bytes is 96 pixels at 8 bits, 48 at 16, 32 at 24 and 24 at 32. So 47
            // to 49 lie around one block at 16 bits and around two at 32, 31 to 33 around one at
            // 24, and 97 is one pixel more than a block at 8. The small widths leave less than a
            // block.
            for (i32 w : {1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 49, 97, 200})
            {
                // The three extra columns leave an empty one on the left and two on the right of
                // the filled part, and the rows above and below stay empty, so a fill that runs
                // over in any direction is seen.
                CTestImage image(u32(w) + 3, 3, id, 0, 0x00);
                const CColor c(0x00ABCDEF);
                const CRect r(1, 1, w, 1);
                FillRect(&image, &r, &c);
                const u32 v = PackColor(&image.format, &c);
                for (i32 x = 0; x < w + 3; ++x)
                {
                    ASSERT_EQ(image.Get(x, 1), x >= 1 && x <= w ? v : 0u)
                        << std::hex << id << " w " << w << " x " << x << " wide " << wide;
                    ASSERT_EQ(image.Get(x, 0), 0u);
                    ASSERT_EQ(image.Get(x, 2), 0u);
                }
                ASSERT_TRUE(image.GuardsIntact());
            }
        }
    }
}

// Rectangles and clips that reach past the image are cut to it.
TEST(Draw, NothingIsWrittenOutsideTheImage)
{
    CTestImage image(6, 4, kPixelFormatX8R8G8B8, 7);
    const CColor c(0xFFFFFFFF);
    // Serves as the shape and also as the clip, so a clip larger than the image must itself be cut
    // to the image.
    const CRect huge(-100, -100, 100, 100);
    FillRect(&image, &huge, &c);
    // The line does cross the image: at x = 0 it is at y = -20 + 50 * 50 / 110, about 2.7. With
    // this pen the first block covers columns 0 to 7 and rows -5 to 8, so it is cut at the top,
    // right and bottom.
    const C2DPoint a(-50, -20), b(60, 30), pen(-3, -5);
    DrawLine(&image, &a, &b, &huge, &c);
    DrawRect(&image, &huge, &huge, &c);
    DrawText(&image, &pen, "\xDB\xDB\xDB", &huge, &c);
    const C2DPoint far(1000, 1000);
    SetPixel(&image, &far, &huge, &c);
    EXPECT_TRUE(image.GuardsIntact());
    for (i32 y = 0; y < 4; ++y)
        EXPECT_EQ(image.Get(6, y), 0u); // the gap at each row's end

    // In empty the right and bottom lie before the left and top, so it holds no pixel. The line
    // from a to b does pass through outside, for example at (16, 10), so the image's own bounds
    // must stop it.
    const CRect outside(10, 10, 20, 20), empty(3, 3, 2, 2);
    CTestImage clean(6, 4, kPixelFormatX8R8G8B8);
    FillRect(&clean, &outside, &c);
    FillRect(&clean, &empty, &c);
    DrawLine(&clean, &a, &b, &outside, &c);
    DrawText(&clean, &pen, "\xDB", &outside, &c);
    for (u8 byte : clean.storage)
        ASSERT_TRUE(byte == CTestImage::kGuardByte || byte == 0);
}

TEST(Draw, TextFromThePenAndAboveCode127)
{
    CTestImage image(31, 16, kPixelFormatX8R8G8B8);
    const CColor c(0xFFFFFFFF);
    const C2DPoint pen(0, 0);
    // Bit k of a glyph row lands at pen + 10 - k, so the third glyph, with its pen at 20, ends in
    // column 30 of the 31. Where char is signed, 0xDB is -37, so a code must be taken as unsigned
    // before it can index the glyph table.
    DrawText(&image, &pen, "\xDB\xDB\x80", &c);
    for (i32 y = 0; y < 16; ++y)
    {
        for (i32 x = 0; x < 3; ++x)
            EXPECT_EQ(image.Get(x, y), 0u); // the first cell's two empty columns and column 2
        // The full block lights columns 3 to 10 and 13 to 20 on rows 0 to 13.
        EXPECT_EQ(image.Get(3, y) != 0, y < 14);
        EXPECT_EQ(image.Get(10, y) != 0, y < 14);
        EXPECT_EQ(image.Get(11, y), 0u);
        EXPECT_EQ(image.Get(12, y), 0u);
        EXPECT_EQ(image.Get(13, y) != 0, y < 14);
    }
    // Code 0x80 is drawn from its own glyph.
    for (i32 r = 0; r < 16; ++r)
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(image.Get(30 - k, r) != 0, ((BitmapFontGlyphs[16 * 0x80 + r] >> k) & 1) != 0)
                << "row " << r << " bit " << k;

    CTestImage untouched(10, 10, kPixelFormatX8R8G8B8);
    // Empty and null text are both accepted and leave the storage as it was.
    DrawText(&untouched, &pen, "", &c);
    DrawText(&untouched, &pen, nullptr, &c);
    for (u8 byte : untouched.storage)
        ASSERT_TRUE(byte == CTestImage::kGuardByte || byte == 0);
}

TEST(Draw, OneLinePixelPerColumnOrRow)
{
    CTestImage image(10, 10, kPixelFormatR5G6B5);
    const CColor c(0xFFFFFFFF);
    // The line spans 9 columns and 3 rows, so x is the longer way: each column gets one pixel, 9 +
    // 1 = 10 in all.
    const C2DPoint a(0, 0), b(9, 3), p(5, 5);
    DrawLine(&image, &a, &b, &c);
    u32 lit = 0;
    for (i32 x = 0; x < 10; ++x)
    {
        u32 column = 0;
        for (i32 y = 0; y < 10; ++y)
            column += image.Get(x, y) != 0;
        EXPECT_EQ(column, 1u) << x;
        lit += column;
    }
    EXPECT_EQ(lit, 10u);

    CTestImage dot(10, 10, kPixelFormatR5G6B5);
    DrawLine(&dot, &p, &p, &c);
    u32 count = 0;
    for (i32 y = 0; y < 10; ++y)
        for (i32 x = 0; x < 10; ++x)
            count += dot.Get(x, y) != 0;
    EXPECT_EQ(count, 1u);
    EXPECT_NE(dot.Get(5, 5), 0u);

    // The line is the same whichever end it starts from.
    CTestImage forward(10, 10, kPixelFormatR5G6B5), backward(10, 10, kPixelFormatR5G6B5);
    // One exact diagonal and one steep line, which moves 2 columns over 9 rows. On neither does a
    // step fall half way between two pixels.
    const C2DPoint s(1, 8), e(7, 2), s2(2, 9), e2(4, 0);
    DrawLine(&forward, &s, &e, &c);
    DrawLine(&backward, &e, &s, &c);
    DrawLine(&forward, &s2, &e2, &c);
    DrawLine(&backward, &e2, &s2, &c);
    EXPECT_EQ(forward.storage, backward.storage);
}

namespace
{
struct ClipCase
{
    const char* name;
    int x0, y0, x1, y1;
    bool visible;
    // The ends expected after the cut. They are compared only when visible is true, so the zeros
    // in the rejected cases are fillers.
    int cx0, cy0, cx1, cy1;
};

class ClipLineTest : public testing::TestWithParam<ClipCase>
{
};

TEST_P(ClipLineTest, Result)
{
    const ClipCase& c = GetParam();
    const CRect clip(0, 0, 9, 9);
    // ClipLine moves the ends in place through the pointers, so it works on copies of the
    // parameters.
    int x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    EXPECT_EQ(ClipLine(&clip, &x0, &y0, &x1, &y1), c.visible);
    if (c.visible)
    {
        EXPECT_EQ(x0, c.cx0);
        EXPECT_EQ(y0, c.cy0);
        EXPECT_EQ(x1, c.cx1);
        EXPECT_EQ(y1, c.cy1);
    }
}

// EndOutsideRight meets x = 9 at y = 2 + 7 * 6 / 12 = 5.5, expected as 6. EndPastTheCorner is
// still at y = 13 there, so it must be cut at the bottom instead: y = 9 gives x = 5 + 4 * 10 / 20
// = 7. MissesTheCorner has one end above and the other to the right, so no single edge rejects it,
// yet at y = 0 it is already at x = 11.
INSTANTIATE_TEST_SUITE_P(Draw, ClipLineTest,
                         testing::Values(ClipCase{"Inside", 1, 2, 8, 7, true, 1, 2, 8, 7},
                                         ClipCase{"AcrossHorizontally", -10, 5, 20, 5, true, 0, 5, 9, 5},
                                         ClipCase{"AcrossVertically", 3, -4, 3, 30, true, 3, 0, 3, 9},
                                         ClipCase{"EndOutsideRight", 2, 2, 14, 8, true, 2, 2, 9, 6},
                                         ClipCase{"StartOutsideTop", 5, -5, 5, 5, true, 5, 0, 5, 5},
                                         ClipCase{"EndPastTheCorner", 5, 5, 15, 25, true, 5, 5, 7, 9},
                                         ClipCase{"Diagonal", -5, -5, 14, 14, true, 0, 0, 9, 9},
                                         ClipCase{"SameEdgeLeft", -5, 0, -1, 9, false, 0, 0, 0, 0},
                                         ClipCase{"SameEdgeBelow", 0, 10, 9, 20, false, 0, 0, 0, 0},
                                         ClipCase{"MissesTheCorner", 5, -6, 16, 5, false, 0, 0, 0, 0},
                                         ClipCase{"MissesTheCornerBackwards", 16, 5, 5, -6, false, 0, 0, 0,
                                                  0}),
                         [](const testing::TestParamInfo<ClipCase>& info)
                         { return std::string(info.param.name); });
} // namespace

TEST(Font, GlyphsKeepTheirRowsAndColumns)
{
    // Rows 14 and 15 are empty everywhere; the blank codes are blank and the
    // printable ones are not.
    for (u32 c = 0; c < 256; ++c)
    {
        EXPECT_EQ(BitmapFontGlyphs[16 * c + 14], 0) << c;
        EXPECT_EQ(BitmapFontGlyphs[16 * c + 15], 0) << c;
        // Collects the bits of all 16 rows, so it stays 0 only when the whole glyph is blank.
        u32 lit = 0;
        for (u32 r = 0; r < 16; ++r)
            lit |= BitmapFontGlyphs[16 * c + r];
        if (c == 0 || c == 0x20 || c == 0xFF)
            EXPECT_EQ(lit, 0u) << c;
        else
            EXPECT_NE(lit, 0u) << c;
    }
    // The expected pictures and columns in the drawing tests are written for this cell size.
    EXPECT_EQ(kBitmapFontWidth, 10);
    EXPECT_EQ(kBitmapFontHeight, 16);
}

namespace
{
// A font whose every glyph is one column: glyph c lights bit (c % 8) on each
// of its 16 rows, so the column shows which table drew it.
std::vector<u8> ColumnFont()
{
    // The table has one byte per row and 16 rows per glyph, so 256 glyphs take 4096 bytes and
    // glyph c starts at 16 * c.
    std::vector<u8> glyphs(kBitmapFontTableSize);
    for (u32 c = 0; c < 256; ++c)
        for (u32 r = 0; r < 16; ++r)
            glyphs[16 * c + r] = static_cast<u8>(1u << (c % 8));
    return glyphs;
}

// The built-in font again, whatever a test left.
struct CBuiltInFont
{
    // Done in the destructor so that it also happens when a failed assertion leaves the test
    // early. DrawText takes no font argument, so a font left behind would change the drawings of
    // later tests.
    ~CBuiltInFont() { SetBitmapFont(BitmapFontGlyphs, kBitmapFontWidth, kBitmapFontHeight); }
};
} // namespace

TEST(Font, SetBitmapFontDrawsTheNewGlyphsAndTheBuiltInTableRestoresThem)
{
    CBuiltInFont restore;
    const CColor c(0xFFFFFFFF);
    const C2DPoint pen(0, 0);
    CTestImage builtIn(40, 20, kPixelFormatX8R8G8B8);
    DrawText(&builtIn, &pen, "A\x01", &c);

    std::vector<u8> glyphs = ColumnFont();
    SetBitmapFont(glyphs.data(), 6, 3);
    // If the font still pointed at this buffer, the text below would come out as solid blocks
    // instead of single columns.
    glyphs.assign(glyphs.size(), 0xFF); // the font is a copy
    EXPECT_EQ(GetBitmapFontWidth(), 6);
    EXPECT_EQ(GetBitmapFontHeight(), 3);
    CTestImage image(20, 5, kPixelFormatX8R8G8B8);
    DrawText(&image, &pen, "\x01\x03", &c);
    // Glyph 0x01 lights bit 1: column 6 - 1; the pen then moves 6 to the
    // second glyph, bit 3: column 6 + 6 - 3. Three rows.
    EXPECT_ART(image, PackColor(&image.format, &c),
               {".....#...#..........", ".....#...#..........", ".....#...#..........",
                "....................", "...................."});

    SetBitmapFont(BitmapFontGlyphs, kBitmapFontWidth, kBitmapFontHeight);
    // Row 5 of 'A' has lit bits, so the comparison is not between two blanks.
    EXPECT_EQ(GetBitmapFontGlyphs()[16 * 'A' + 5], BitmapFontGlyphs[16 * 'A' + 5]);
    CTestImage again(40, 20, kPixelFormatX8R8G8B8);
    DrawText(&again, &pen, "A\x01", &c);
    EXPECT_EQ(again.storage, builtIn.storage);
}

// Sizes beyond the glyph's 8 by 16 bits add empty columns and rows; none
// reads past the table, whatever the code.
TEST(Font, AFontLargerThanItsGlyphsDrawsNoMoreThanTheirBits)
{
    CBuiltInFont restore;
    std::vector<u8> glyphs(kBitmapFontTableSize, 0xFF);
    // The text uses code 0xFF, the last glyph in the table, so reading a 17th row for the larger
    // height would run past the table's end.
    SetBitmapFont(glyphs.data(), 40, 1000);
    CTestImage image(100, 40, kPixelFormatX8R8G8B8);
    const CColor c(0xFFFFFFFF);
    const C2DPoint pen(0, 0);
    // The pen moves by the full width of 40. The eight bits land at 40 - k, columns 33 to 40, and
    // for the second glyph at 73 to 80. With 16 rows each that makes 256 lit pixels.
    DrawText(&image, &pen, "\xFF\xFF", &c);
    u32 lit = 0;
    for (i32 y = 0; y < 40; ++y)
        for (i32 x = 0; x < 100; ++x)
            if (image.Get(x, y))
            {
                ++lit;
                EXPECT_LT(y, 16);
                EXPECT_TRUE((x >= 33 && x <= 40) || (x >= 73 && x <= 80)) << x;
            }
    EXPECT_EQ(lit, 2u * 8 * 16);
}

namespace
{
struct FontFileCase
{
    const char* label;
    long long size; // -1: no file; -2: a FIFO at the name
    bool loads;
};

class FontFileTest : public testing::TestWithParam<FontFileCase>
{
protected:
    CScopedNullHost host;
    CTempFolder temp;
};
} // namespace

TEST_P(FontFileTest, OnlyAWholeTableLoads)
{
    const FontFileCase& c = GetParam();
    // The log has to be on before the load, because the failing cases look for the loader's
    // message in the text the null host collects.
    SetDebugLogFlag(true);
    OpenDebugLog(nullptr, false, true);
    std::string bytes;
    // Negative sizes skip the loop. Multiplying by 7 makes neighbouring bytes differ, and the
    // pattern repeats only after 256 bytes, so content read from a slightly wrong offset does not
    // match.
    for (long long i = 0; i < c.size; ++i)
        bytes += static_cast<char>(i * 7);
    const std::string path = temp / "font.bin";
    if (c.size >= 0)
        temp.Write("font.bin", bytes);
    if (c.size == -2)
    {
        // Stops the test if the FIFO cannot be made, since the load would then fail merely because
        // the file is missing.
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    }
    // The 0xAB bytes mark the buffer as untouched. With 4095 bytes in the file, a loader that read
    // straight into it would leave traces.
    std::vector<u8> out(kBitmapFontTableSize, 0xAB);
    {
        // A FIFO without a writer would hold the load inside its open: should
        // it, the watchdog opens its other end and the test fails.
        CFifoWatchdog watchdog(c.size == -2 ? std::vector<std::string>{path} : std::vector<std::string>{});
        EXPECT_EQ(LoadBitmapFontFile(out.data(), path.c_str()), c.loads);
        EXPECT_FALSE(watchdog.Hung()) << "the load waited on a FIFO";
    }
    // A longer file loads too, but only its first 4096 bytes count.
    if (c.loads)
        EXPECT_EQ(std::string(out.begin(), out.end()), bytes.substr(0, kBitmapFontTableSize));
    else
    {
        EXPECT_EQ(out, std::vector<u8>(kBitmapFontTableSize, 0xAB));
        EXPECT_NE(host.system.DebugText().find("LoadBitmapFontFile"), std::string::npos);
    }
    // Loading changes no font.
    EXPECT_EQ(std::memcmp(GetBitmapFontGlyphs(), BitmapFontGlyphs, kBitmapFontTableSize), 0);
    EXPECT_EQ(GetBitmapFontWidth(), kBitmapFontWidth);
    SetDebugLogFlag(false);
}

// The sizes lie around the table's 256 * 16 = 4096 bytes: one byte less fails, the exact size and
// more load.
INSTANTIATE_TEST_SUITE_P(Font, FontFileTest,
                         testing::Values(FontFileCase{"Missing", -1, false}, FontFileCase{"Empty", 0, false},
                                         FontFileCase{"OneByteShort", 4095, false},
                                         FontFileCase{"Exact", 4096, true}, FontFileCase{"Longer", 5000, true},
                                         FontFileCase{"Fifo", -2, false}),
                         [](const testing::TestParamInfo<FontFileCase>& info)
                         { return std::string(info.param.label); });

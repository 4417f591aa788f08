/*
 * Checks overlays driven by run streams, in which each pair of bytes holds a pixel count less one
 * and an alpha from 0 (background kept) to 31 (picture copied). The 16-bit blends look the
 * background up in the global AlphaBlendTables, which FillAlphaBlendTables must build for the
 * depth first. The larger 32-bit cases compare the whole padded destination with a per-pixel
 * formula. The checked routines then get streams that are short, overlong or out of range, and a
 * clipped rectangle copy goes through one shared check at both depths.
 */
#include "media/pixels/AlphaOverlay.h"

#include "media/PixelForms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// Runs of `count` pixels at `alpha`, cut into pieces of at most 256.
void AddRuns(std::vector<u8>& runs, u32 count, u8 alpha)
{
    for (; count > 0;)
    {
        // The count byte stores one less than the length, so 256 is the longest piece: a count of
        // 500 gives {255, alpha}, {243, alpha}. A count of 0 adds no bytes.
        const u32 n = count > 256 ? 256 : count;
        runs.push_back(u8(n - 1));
        runs.push_back(alpha);
        count -= n;
    }
}

class AlphaTablesTest : public ::testing::Test
{
protected:
    // The tables are global, so they go back to zero after each test. Without this, the test that
    // expects unbuilt tables would depend on which test ran before it.
    void TearDown() override { std::memset(&AlphaBlendTables, 0, sizeof AlphaBlendTables); }
};

struct TableCase
{
    const char* name;
    u32 depth;
    // The background is weighted by (31 - alpha) / 32, so 15 leaves exactly half and 30 leaves one
    // part in 32.
    u32 alpha;
    u16 background, picture, want;
};

class AlphaTablesCaseTest : public AlphaTablesTest, public ::testing::WithParamInterface<TableCase>
{
};

TEST_P(AlphaTablesCaseTest, ScaleTheBackground)
{
    const TableCase& c = GetParam();
    FillAlphaBlendTables(c.depth);
    // A single run of two pixels, as the count byte 1 stands for 2.
    const u8 runs[] = {1, u8(c.alpha)};
    u16 dst[2] = {c.background, c.background};
    const u16 src[2] = {c.picture, c.picture};
    BlendAlphaRuns16(src, dst, runs, 2, 1, 2);
    EXPECT_EQ(dst[0], c.want);
    EXPECT_EQ(dst[1], c.want);
}

// In the first case the weight is 31 - 15 = 16. Red and blue become (31 x 16) >> 5 = 15, and green
// is the sum of its two parts, 28 from the upper three bits and 3 from the lower three. Together
// they make 0x7BEF.
INSTANTIATE_TEST_SUITE_P(
    Values, AlphaTablesCaseTest,
    ::testing::Values(TableCase{"White565AtHalf", 16, 15, 0xFFFF, 0x0000, 0x7BEF},
                      TableCase{"White555AtHalf", 15, 15, 0x7FFF, 0x0000, 0x3DEF},
                      // The picture enters unweighted: 0x7BEF + 0x0821.
                      TableCase{"PictureAdded565", 16, 15, 0xFFFF, 0x0821, 0x8410},
                      // Green's upper part to the nearest: (56 x 30 + 16) >> 5 = 53.
                      TableCase{"GreenRoundedAtOne", 16, 1, 0x07E0, 0x0000, (53 << 5) + (7 * 30 >> 5 << 5)},
                      TableCase{"NothingLeftAt30", 16, 30, 0x0841, 0x0000, 0x0000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlphaTablesTest, OtherDepthsChangeNothingAndUnbuiltTablesGiveThePicture)
{
    // Neither depth may write to the tables, so they are still zero when the blend runs. A zero
    // entry adds nothing to the picture, which is why the result must equal the source at the
    // alphas from 1 to 30.
    FillAlphaBlendTables(24);
    FillAlphaBlendTables(32);
    const std::vector<u16> src = Random<u16>(30, 1);
    std::vector<u16> dst = Random<u16>(30, 2);
    std::vector<u8> runs;
    for (u8 a = 1; a <= 30; ++a)
        AddRuns(runs, 1, a);
    BlendAlphaRuns16(src.data(), dst.data(), runs.data(), 30, 1, 30);
    EXPECT_EQ(dst, src);
}

TEST_F(AlphaTablesTest, EntriesFollowTheFormulas)
{
    for (u32 depth : {15u, 16u})
    {
        FillAlphaBlendTables(depth);
        for (u32 a = 0; a < 32; ++a)
            for (u32 b = 0; b < 256; ++b)
            {
                const u32 k = 31 - a;
                // H is indexed by the high byte of a background pixel and L by the low byte, and
                // the two entries are added. Green straddles them: 565 has three of its bits in
                // the high byte, 555 has two. Only this upper green part is rounded, by adding 16
                // before the division by 32; the other fields are cut off.
                const u32 high = depth == 16 ? ((((b >> 3) & 31) * k) >> 5 << 11) +
                                                   (std::min(63u, (((b & 7) << 3) * k + 16) >> 5) << 5)
                                             : ((((b >> 2) & 31) * k) >> 5 << 10) +
                                                   (std::min(31u, (((b & 3) << 3) * k + 16) >> 5) << 5);
                ASSERT_EQ(AlphaBlendTables.H[a][b], high) << depth << " " << a << " " << b;
                // The low byte has the same layout at both depths, three green bits above five
                // blue ones, so one formula serves both.
                ASSERT_EQ(AlphaBlendTables.L[a][b], ((((b >> 5) & 7) * k) >> 5 << 5) + (((b & 31) * k) >> 5));
            }
    }
}

// ------------------------------------------------------------ the runs

TEST(AlphaRuns, ALongRunPassesTheRowEndIntoTheNextBackgroundRow)
{
    // 640 wide, background pitch 700: a 256-pixel run from column 500 ends
    // at column 115 of the next row.
    constexpr u32 w = 640, h = 2, pitch = 700;
    std::vector<u8> runs;
    AddRuns(runs, 500, 0);
    runs.push_back(255);
    runs.push_back(31);
    // Completes the 1280 pixels: 500 kept, 256 copied, 524 kept. Row 0 takes 140 pixels of the
    // copied run and row 1 the other 116. The padding in columns 640 to 699 uses up no part of a
    // run and must stay as it was.
    AddRuns(runs, w * h - 756, 0);
    ForEachPixelForm([&] {
        const std::vector<u32> src = Random<u32>(w * h, 3);
        const std::vector<u32> start = Random<u32>(pitch * h, 4);
        std::vector<u32> dst = start;
        BlendAlphaRuns32MMX(src.data(), dst.data(), runs.data(), w, h, pitch);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < pitch; ++x)
            {
                const u32 index = y * w + x;
                const bool copied = x < w && index >= 500 && index < 756;
                ASSERT_EQ(dst[y * pitch + x], copied ? src[index] : start[y * pitch + x]) << x << "," << y;
            }
        EXPECT_EQ(dst[pitch + 115], src[w + 115]);
        EXPECT_EQ(dst[pitch + 116], start[pitch + 116]);
    });
}

struct BlendCase
{
    const char* name;
    u8 alpha;
};

class AlphaRunBlendTest : public ::testing::TestWithParam<BlendCase>
{
};

TEST_P(AlphaRunBlendTest, BlendedRunsCrossRowEndsLikeTheOthers)
{
    // 21 wide (a SIMD step and a tail in each row piece), pitch 24: one run
    // of 40 blended pixels from column 3, then the rest kept.
    constexpr u32 w = 21, h = 3, pitch = 24;
    const u8 a = GetParam().alpha;
    std::vector<u8> runs;
    AddRuns(runs, 3, 0);
    AddRuns(runs, 40, a);
    // The 40 blended pixels fall as 18 in row 0, 21 in row 1 and 1 in row 2; 20 kept ones complete
    // the 63.
    AddRuns(runs, w * h - 43, 0);
    ForEachPixelForm([&] {
        const std::vector<u32> src = Random<u32>(w * h, 5);
        const std::vector<u32> start = Random<u32>(pitch * h, 6);
        std::vector<u32> dst = start;
        BlendAlphaRuns32MMX(src.data(), dst.data(), runs.data(), w, h, pitch);
        // The weight out of 256: alpha 16 gives 128 and 30 gives 240. The two weights add up to
        // 256, so a blended byte stays within 255 and cannot spill into its neighbour. The fourth
        // byte is blended like the rest.
        const u32 f = 8u * a;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < pitch; ++x)
            {
                const u32 index = y * w + x, d = start[y * pitch + x];
                u32 want = d;
                if (x < w && index >= 3 && index < 43)
                {
                    want = 0;
                    for (u32 shift = 0; shift < 32; shift += 8)
                        want |= ((((d >> shift) & 0xFF) * (256 - f) + ((src[index] >> shift) & 0xFF) * f) >> 8)
                                << shift;
                }
                ASSERT_EQ(dst[y * pitch + x], want) << x << "," << y;
            }
    });
}

// Alpha 31 has no place here: it copies the picture, while the formula would give it a weight of
// only 248 / 256.
INSTANTIATE_TEST_SUITE_P(Alphas, AlphaRunBlendTest,
                         ::testing::Values(BlendCase{"Half", 16}, BlendCase{"One", 1}, BlendCase{"Thirty", 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AlphaRuns, HalfAndOneAsWorkedValues)
{
    // Two runs of one pixel each. At alpha 1, 255 over 0 gives 2040 >> 8 = 7 and 0 over 255 gives
    // 63240 >> 8 = 247, so dst[1] becomes 0x07F707F7.
    const u8 runs[] = {0, 16, 0, 1};
    const u32 src[2] = {0xFF00FF00, 0xFF00FF00};
    u32 dst[2] = {0x00FF00FF, 0x00FF00FF};
    BlendAlphaRuns32MMX(src, dst, runs, 2, 1, 2);
    EXPECT_EQ(dst[0], 0x7F7F7F7Fu);                                        // (d + s) >> 1
    EXPECT_EQ(dst[1], u32((8 * 255) >> 8 << 24 | (248 * 255) >> 8 << 16 | // (248 d + 8 s) >> 8
                          (8 * 255) >> 8 << 8 | (248 * 255) >> 8));
}

// ------------------------------------------------------------ checked runs

struct StreamCase
{
    const char* name;
    std::vector<u8> runs;
    // The expected return value: true if the runs add up to exactly the 15 pixels of the picture
    // and no alpha is above 31. Pixels are written in the false cases too, as `copied` shows.
    bool sound;
    u32 copied; // pixels taken from the picture, from the first
};

class CheckedRunsTest : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P(CheckedRunsTest, StopAtTheStreamOrThePictureEnd)
{
    // A 5 x 3 picture over a background of the same pitch; vectors of the
    // exact sizes, so that the sanitizers see any step past them.
    const StreamCase& c = GetParam();
    constexpr u32 w = 5, h = 3;
    // The alphas in these streams either keep or copy, so the 16-bit pass needs no tables built.
    for (bool wide : {false, true})
    {
        SCOPED_TRACE(wide ? "32 bits" : "16 bits");
        std::vector<u8> runs = c.runs; // heap copy of exactly its bytes
        bool sound;
        // Takes the result of either depth, widened to 32 bits, so that one loop can compare both.
        std::vector<u32> got(w * h);
        const std::vector<u32> src32 = Random<u32>(w * h, 7), start32(w * h, 0x11111111);
        const std::vector<u16> src16 = Random<u16>(w * h, 7), start16(w * h, 0x1111);
        if (wide)
        {
            std::vector<u32> dst = start32;
            sound = BlendAlphaRuns32Checked(src32.data(), dst.data(), runs.data(), runs.size(), w, h, w);
            got = dst;
        }
        else
        {
            std::vector<u16> dst = start16;
            sound = BlendAlphaRuns16Checked(src16.data(), dst.data(), runs.data(), runs.size(), w, h, w);
            got.assign(dst.begin(), dst.end());
        }
        EXPECT_EQ(sound, c.sound);
        for (u32 i = 0; i < w * h; ++i)
        {
            const u32 want = i < c.copied ? (wide ? src32[i] : src16[i]) : (wide ? start32[i] : start16[i]);
            EXPECT_EQ(got[i], want) << i;
        }
    }
}

// AlphaAbove31Copies covers the picture exactly, 10 + 5 pixels, and is false for its alpha of 40
// alone. In OddByteIgnored the 9 has no alpha byte after it, so it starts no run.
INSTANTIATE_TEST_SUITE_P(
    Streams, CheckedRunsTest,
    ::testing::Values(StreamCase{"Exact", {6, 31, 7, 0}, true, 7},
                      StreamCase{"ShortStopsAtItsEnd", {3, 31}, false, 4},
                      StreamCase{"OddByteIgnored", {3, 31, 9}, false, 4},
                      StreamCase{"Empty", {}, false, 0},
                      StreamCase{"OverlongRunCut", {255, 31}, false, 15},
                      StreamCase{"RunsPastThePictureIgnored", {14, 31, 0, 31, 255, 31}, false, 15},
                      StreamCase{"AlphaAbove31Copies", {9, 40, 4, 0}, false, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ clipped copy

struct ClipCase
{
    const char* name;
    i32 sourceX, sourceY, width, height;
    // Right and bottom are exclusive: with clipRight 6, a picture placed at column 2 fills columns
    // 2 to 5.
    i32 clipLeft, clipTop, clipRight, clipBottom;
    i32 dstX, dstY;
    // What lands: destination column and row, source column and row, size;
    // w = 0 for nothing.
    i32 toX, toY, fromX, fromY, w, h;
};

class ClippedCopyTest : public ::testing::TestWithParam<ClipCase>
{
};

// Pixel cannot be deduced from the void pointer, so the caller names it, and it must match the
// depth that `copy` writes. The pitch counts pixels, not bytes, as 13 serves both depths.
template <typename Pixel>
void CheckClip(const ClipCase& c, void (*copy)(const HnmBlitDesc&, i32, i32, void*))
{
    // A 7 x 4 picture into a 12 x 9 destination of pitch 13.
    constexpr i32 sw = 7, sh = 4, dw = 12, dh = 9, pitch = 13;
    std::vector<Pixel> src(sw * sh);
    // The values run from 0x100 to 0x11B, all different and none equal to the 0xEEEE filler, so a
    // pixel taken from the wrong column or row cannot pass.
    for (i32 i = 0; i < sw * sh; ++i)
        src[i] = Pixel(0x100 + i);
    std::vector<Pixel> dst(std::size_t(pitch) * dh, Pixel(0xEEEE));
    const HnmBlitDesc desc{src.data(), sw,         sh,         pitch,       c.sourceX,    c.sourceY,
                           c.width,    c.height,   c.clipLeft, c.clipTop,   c.clipRight, c.clipBottom};
    copy(desc, c.dstX, c.dstY, dst.data());
    for (i32 y = 0; y < dh; ++y)
        for (i32 x = 0; x < pitch; ++x)
        {
            const bool in = c.w > 0 && x >= c.toX && x < c.toX + c.w && y >= c.toY && y < c.toY + c.h;
            const Pixel want = in ? src[(c.fromY + y - c.toY) * sw + c.fromX + x - c.toX] : Pixel(0xEEEE);
            ASSERT_EQ(dst[y * pitch + x], want) << x << "," << y;
        }
    (void)dw;
}

TEST_P(ClippedCopyTest, BothDepths)
{
    CheckClip<u32>(GetParam(), CopyClippedRect32);
    CheckClip<u16>(GetParam(), CopyClippedRect16);
}

// Cutting on the left or top moves the source and the destination together. In CutByClipLeftAndTop
// the picture sits at 2,1 and the clip starts at 4,3, so two columns and two rows are skipped and
// 5 x 2 pixels remain. In SourceXMinusThree the first three of six columns lie outside the source,
// so the copy starts at column 5 instead of 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClippedCopyTest,
    ::testing::Values(
        ClipCase{"Whole", 0, 0, 7, 4, 0, 0, 12, 9, 2, 1, 2, 1, 0, 0, 7, 4},
        ClipCase{"OddWidthFiveByThree", 1, 1, 5, 3, 0, 0, 12, 9, 4, 5, 4, 5, 1, 1, 5, 3},
        ClipCase{"EntirelyLeftOfClipLeft", 0, 0, 7, 4, 8, 0, 12, 9, 0, 0, 0, 0, 0, 0, 0, 0},
        ClipCase{"WidthZero", 0, 0, 0, 4, 0, 0, 12, 9, 2, 1, 0, 0, 0, 0, 0, 0},
        ClipCase{"HeightZero", 0, 0, 7, 0, 0, 0, 12, 9, 2, 1, 0, 0, 0, 0, 0, 0},
        ClipCase{"SourceXMinusThree", -3, 0, 6, 4, 0, 0, 12, 9, 2, 1, 5, 1, 0, 0, 3, 4},
        ClipCase{"SourceYMinusTwo", 0, -2, 7, 4, 0, 0, 12, 9, 2, 1, 2, 3, 0, 0, 7, 2},
        ClipCase{"PastTheSource", 3, 2, 9, 9, 0, 0, 12, 9, 0, 0, 0, 0, 3, 2, 4, 2},
        ClipCase{"PastClipRight", 0, 0, 7, 4, 0, 0, 6, 9, 2, 1, 2, 1, 0, 0, 4, 4},
        ClipCase{"PastClipBottom", 0, 0, 7, 4, 0, 0, 12, 3, 2, 1, 2, 1, 0, 0, 7, 2},
        ClipCase{"CutByClipLeftAndTop", 0, 0, 7, 4, 4, 3, 12, 9, 2, 1, 4, 3, 2, 2, 5, 2},
        ClipCase{"BelowClipBottom", 0, 0, 7, 4, 0, 0, 12, 5, 0, 6, 0, 0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

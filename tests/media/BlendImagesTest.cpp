/*
 * Compares cross-fades, source-alpha blends and dithers with plain per-channel formulas written
 * out here. Each test hands ForEachPixelForm a callback that prepares its own destination, runs
 * the routine and checks the outcome. Source rows are packed at the width, while destination rows
 * lie a pitch apart. The blends work in place, so tests on random pictures keep a copy of the
 * starting destination to compute from. Worked cases add fixed numbers, which would expose a
 * mistake shared by a routine and its formula.
 */
#include "media/pixels/BlendImages.h"

#include "media/PixelForms.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
// Odd widths past a SIMD step, so that every routine's tail runs too; the
// destination rows are padded, and the padding must stay.
constexpr u32 kWidth = 37;
constexpr u32 kHeight = 3;
constexpr u32 kPitch = kWidth + 5;


// The widened form of the cross-fades: 16-bit channels widened to 8 bits
// with zero low bits, (d8 x (256 - f) + s8 x f) >> 11 each.
u32 Widened(u32 d, u32 s, u32 f)
{
    // Of the 11 bits shifted out, 8 undo the weight and 3 bring the channel down from 8 bits to 5.
    // White at half weight over black gives 248 x 128 >> 11 = 15. The weights add up to 256, so
    // the result cannot exceed 31.
    return (d * (256 - f) + s * f) >> 11;
}

u16 Expected565(u16 s, u16 d, u32 f)
{
    const u32 b = Widened((d & 31) << 3, (s & 31) << 3, f);
    // Green enters with six bits but leaves with five, so it is placed from bit 6 and bit 5 of the
    // pixel is always clear. That holds even at factor 0: in 0x1234 green is 17, widened to 68,
    // and 68 x 256 >> 11 = 8, which gives 0x1214.
    const u32 g = Widened(((d >> 5) & 63) << 2, ((s >> 5) & 63) << 2, f);
    const u32 r = Widened((d >> 11) << 3, (s >> 11) << 3, f);
    return u16(b | g << 6 | r << 11);
}

u16 Expected555(u16 s, u16 d, u32 f)
{
    const u32 b = Widened((d & 31) << 3, (s & 31) << 3, f);
    const u32 g = Widened(((d >> 5) & 31) << 3, ((s >> 5) & 31) << 3, f);
    const u32 r = Widened(((d >> 10) & 31) << 3, ((s >> 10) & 31) << 3, f);
    // Bit 15 is taken from neither input, so 0xFFFF at factor 0 comes out as 0x7FFF.
    return u16(b | g << 5 | r << 10);
}

u32 Expected32(u32 s, u32 d, u32 f)
{
    u32 out = 0;
    // The fourth byte is faded like the colours. Here the channels keep all 8 bits, so only the
    // weight is shifted out.
    for (u32 shift = 0; shift < 32; shift += 8)
        out |= ((((d >> shift) & 0xFF) * (256 - f) + ((s >> shift) & 0xFF) * f) >> 8) << shift;
    return out;
}

struct FactorCase
{
    const char* name;
    u32 factor;
    // Differs from `factor` in two cases: 300 is limited to 256, and 0x10080 is first cut to its
    // low 16 bits, 0x80 = 128.
    u32 effective; // the factor the rule uses
};

class CrossFadeTest : public ::testing::TestWithParam<FactorCase>
{
};

// The routine receives `factor` as a caller would pass it, while the rule receives `f`, the value
// that has to take effect. The rule is called with the source first, then the destination. Columns
// from kWidth on are padding and must equal the start.
template <typename Pixel, typename Blend, typename Rule>
void CheckFade(Blend blend, Rule rule, u32 factor, u32 f)
{
    const std::vector<Pixel> src = Random<Pixel>(kWidth * kHeight, 1);
    const std::vector<Pixel> start = Random<Pixel>(kPitch * kHeight, 2);
    std::vector<Pixel> dst = start;
    blend(src.data(), dst.data(), factor, kWidth, kHeight, kPitch);
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kPitch; ++x)
        {
            const std::size_t i = std::size_t(y) * kPitch + x;
            const Pixel want = x < kWidth ? rule(src[std::size_t(y) * kWidth + x], start[i], f) : start[i];
            ASSERT_EQ(dst[i], want) << "pixel " << x << "," << y;
        }
}

TEST_P(CrossFadeTest, EveryChannelFollowsTheRule)
{
    const FactorCase& c = GetParam();
    ForEachPixelForm([&] {
        CheckFade<u32>(BlendImages32MMX, Expected32, c.factor, c.effective);
        CheckFade<u16>(BlendImages565MMX, Expected565, c.factor, c.effective);
        CheckFade<u16>(BlendImages555MMX, Expected555, c.factor, c.effective);
    });
}

INSTANTIATE_TEST_SUITE_P(Factors, CrossFadeTest,
                         ::testing::Values(FactorCase{"Zero", 0, 0}, FactorCase{"One", 1, 1},
                                           FactorCase{"Quarter", 64, 64}, FactorCase{"Half", 128, 128},
                                           FactorCase{"AlmostAll", 255, 255}, FactorCase{"All", 256, 256},
                                           FactorCase{"AboveAllCountsAsAll", 300, 256},
                                           FactorCase{"OnlyTheLow16Bits", 0x10080, 128}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every factor from 0 to 256: the SIMD step takes the factors 1 to 255 by
// another arithmetic than the two ends, exact only if every weight is.
TEST(CrossFade, EveryFactorFollowsTheRule)
{
    ForEachPixelForm([] {
        for (u32 f = 0; f <= 256; ++f)
        {
            SCOPED_TRACE(f);
            CheckFade<u32>(BlendImages32MMX, Expected32, f, f);
            CheckFade<u16>(BlendImages565MMX, Expected565, f, f);
            CheckFade<u16>(BlendImages555MMX, Expected555, f, f);
            // A failed ASSERT leaves only CheckFade, so the loop has to stop itself or it would
            // report every later factor too. The failure stays recorded, so any further call of
            // this callback ends after factor 0.
            if (::testing::Test::HasFailure())
                return;
        }
    });
}

struct Worked16
{
    const char* name;
    // The arguments are source, destination, factor, width, height and pitch.
    void (*blend)(const u16*, u16*, u32, u32, u32, u32);
    u16 src, dst;
    u32 factor;
    u16 want;
};

class CrossFadeWorkedTest : public ::testing::TestWithParam<Worked16>
{
};

TEST_P(CrossFadeWorkedTest, GivesTheWorkedValue)
{
    const Worked16& c = GetParam();
    ForEachPixelForm([&] {
        // Once alone (the tail) and once in a run of 16 (the SIMD step).
        for (u32 width : {1u, 16u})
        {
            // Both vectors are made anew for each width, because the blend overwrites dst.
            std::vector<u16> src(width, c.src), dst(width, c.dst);
            c.blend(src.data(), dst.data(), c.factor, width, 1, width);
            EXPECT_EQ(dst, std::vector<u16>(width, c.want)) << "width " << width;
        }
    });
}

// HalfOfWhite565 traced: red and blue give 248 x 128 >> 11 = 15, and green gives 252 x 128 >> 11 =
// 15, placed at bit 6. The sum 0x7800 + 0x03C0 + 0x000F is 0x7BCF, not 0x7BEF, since the low green
// bit is lost.
INSTANTIATE_TEST_SUITE_P(
    Values, CrossFadeWorkedTest,
    ::testing::Values(Worked16{"GreenLosesItsLowBitAtZero", BlendImages565MMX, 0xFFFF, 0x1234, 0, 0x1214},
                      Worked16{"HalfOfWhite565", BlendImages565MMX, 0x0000, 0xFFFF, 128, 0x7BCF},
                      Worked16{"GreenLowBitClearAtAll", BlendImages565MMX, 0x0020, 0x0000, 256, 0x0000},
                      Worked16{"HalfOfWhite555", BlendImages555MMX, 0x0000, 0x7FFF, 128, 0x3DEF},
                      Worked16{"ZeroKeeps555", BlendImages555MMX, 0x1234, 0x4321, 0, 0x4321},
                      Worked16{"Bit15Cleared", BlendImages555MMX, 0x8000, 0xFFFF, 0, 0x7FFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrossFade32, EndsAndHalfway)
{
    ForEachPixelForm([] {
        for (u32 width : {1u, 8u})
        {
            std::vector<u32> src(width, 0xFFFFFFFF), dst(width, 0);
            BlendImages32MMX(src.data(), dst.data(), 255, width, 1, width);
            EXPECT_EQ(dst[0], 0xFEFEFEFEu); // 255 -> 254
            dst.assign(width, 0x80402010);
            src.assign(width, 0x10204080);
            BlendImages32MMX(src.data(), dst.data(), 128, width, 1, width);
            EXPECT_EQ(dst[width - 1], 0x48303048u); // (d + s) >> 1
            // Starts from the half-faded pixels of the call before; at 256 nothing of them may
            // remain.
            BlendImages32MMX(src.data(), dst.data(), 256, width, 1, width);
            EXPECT_EQ(dst[0], 0x10204080u);
        }
    });
}

// ------------------------------------------------------------ alpha blends

TEST(AlphaBlend, EveryChannelFollowsTheSourceAlpha)
{
    ForEachPixelForm([] {
        std::vector<u32> src = Random<u32>(kWidth * kHeight, 3);
        // Both ends of the alpha range are set by hand. Alpha 255 is a weight of 255, not 256, so
        // the destination still counts for one part in 256.
        src[0] = 0x00FFFFFF; // alpha 0
        src[1] = 0xFF000000; // alpha 255
        const std::vector<u32> start32 = Random<u32>(kPitch * kHeight, 4);
        const std::vector<u16> start16 = Random<u16>(kPitch * kHeight, 5);
        std::vector<u32> dst32 = start32;
        std::vector<u16> dst16 = start16;
        BlendAlpha32MMX(src.data(), dst32.data(), kWidth, kHeight, kPitch);
        BlendAlpha32To565MMX(src.data(), dst16.data(), kWidth, kHeight, kPitch);
        for (u32 y = 0; y < kHeight; ++y)
            for (u32 x = 0; x < kPitch; ++x)
            {
                const std::size_t i = std::size_t(y) * kPitch + x;
                if (x >= kWidth)
                {
                    ASSERT_EQ(dst32[i], start32[i]);
                    ASSERT_EQ(dst16[i], start16[i]);
                    continue;
                }
                // The destination's fourth byte is treated as 0, so the result holds a x a >> 8
                // there, 254 at alpha 255, whatever it held before.
                const u32 s = src[std::size_t(y) * kWidth + x], a = s >> 24, d = start32[i] & 0x00FFFFFF;
                ASSERT_EQ(dst32[i], Expected32(s, d, a)) << x << "," << y;
                const u32 d16 = start16[i];
                // Only the destination is widened with zero low bits; the source channels enter
                // with all their 8 bits.
                const u32 b = Widened((d16 & 31) << 3, s & 0xFF, a);
                const u32 g = Widened(((d16 >> 5) & 63) << 2, (s >> 8) & 0xFF, a);
                const u32 r = Widened((d16 >> 11) << 3, (s >> 16) & 0xFF, a);
                ASSERT_EQ(dst16[i], u16(b | g << 6 | r << 11)) << x << "," << y;
            }
        // Alpha 0 keeps the colour bytes and writes 0 in the fourth.
        EXPECT_EQ(dst32[0], start32[0] & 0x00FFFFFF);
        EXPECT_EQ(dst32[1] >> 24, (255u * 255u) >> 8);
    });
}

// ------------------------------------------------------------ dithers

// The dither offsets, blue, green, red, by row and column.
constexpr u8 kDither[4][4][3] = {
    {{2, 2, 5}, {4, 6, 3}, {7, 4, 7}, {1, 2, 1}},
    {{7, 6, 3}, {2, 2, 5}, {1, 2, 1}, {4, 6, 4}},
    {{7, 3, 7}, {0, 5, 0}, {5, 1, 2}, {3, 4, 6}},
    {{0, 5, 0}, {6, 3, 6}, {3, 7, 4}, {5, 1, 2}},
};

u32 Dithered(u32 c, u32 o)
{
    // The order matters: the sum is cut to 255 first and 3 is taken off afterwards, with 0 as the
    // floor. Offsets of 0 to 7 therefore shift a middle value by -3 to +4, and 255 always becomes
    // 252.
    const int up = std::min(255, int(c + o));
    return u32(std::max(0, up - 3));
}

u16 ExpectedDither(u32 s, u32 row, u32 x, bool six)
{
    // The pattern repeats every four columns, and each channel has its own offset, so the three do
    // not step at the same pixels.
    const u8* o = kDither[row][x & 3];
    const u32 b = Dithered(s & 0xFF, o[0]), g = Dithered((s >> 8) & 0xFF, o[1]), r = Dithered((s >> 16) & 0xFF, o[2]);
    return six ? u16(b >> 3 | (g >> 2) << 5 | (r >> 3) << 11) : u16(b >> 3 | (g >> 3) << 5 | (r >> 3) << 10);
}

struct DitherCase
{
    const char* name;
    void (*dither)(const u32*, u16*, u32, u32, u32);
    // True for six green bits (565), false for five (555).
    bool six;
};

class DitherTest : public ::testing::TestWithParam<DitherCase>
{
};

TEST_P(DitherTest, RowsCountDownFromTheHeight)
{
    const DitherCase& c = GetParam();
    ForEachPixelForm([&] {
        // The two heights begin on different dither rows, 5 & 3 = 1 and 6 & 3 = 2, so a routine
        // that counted from the top would fail.
        for (u32 height : {5u, 6u})
        {
            const std::vector<u32> src = Random<u32>(kWidth * height, 9);
            const std::vector<u16> start = Random<u16>(kPitch * height, 10);
            std::vector<u16> dst = start;
            c.dither(src.data(), dst.data(), kWidth, height, kPitch);
            for (u32 y = 0; y < height; ++y)
                for (u32 x = 0; x < kPitch; ++x)
                {
                    const std::size_t i = std::size_t(y) * kPitch + x;
                    // The row index falls as y grows: for a height of 6 the rows are 2, 1, 0, 3,
                    // 2, 1.
                    const u16 want =
                        x < kWidth ? ExpectedDither(src[std::size_t(y) * kWidth + x], (height - y) & 3, x, c.six)
                                   : start[i];
                    ASSERT_EQ(dst[i], want) << x << "," << y << " of " << height;
                }
        }
    });
}

TEST_P(DitherTest, BlackAndWhiteStayAtEveryPosition)
{
    const DitherCase& c = GetParam();
    ForEachPixelForm([&] {
        std::vector<u32> src(kWidth * 4, 0x00FFFFFF);
        // Even indices are black and odd ones white. The width is odd, so the two colours swap
        // columns from one row to the next.
        for (u32 i = 0; i < src.size(); i += 2)
            src[i] = 0;
        std::vector<u16> dst(kWidth * 4);
        c.dither(src.data(), dst.data(), kWidth, 4, kWidth);
        // White is dithered to 252, whose top five and top six bits are still all ones, so each
        // field stays full.
        const u16 white = c.six ? 0xFFFF : 0x7FFF;
        for (u32 i = 0; i < dst.size(); ++i)
            ASSERT_EQ(dst[i], i % 2 ? white : 0) << i;
    });
}

TEST_P(DitherTest, APictureOfFiveRowsStartsWithRowsOneZeroThree)
{
    // One grey in every pixel, where each dither row gives its own result.
    const DitherCase& c = GetParam();
    ForEachPixelForm([&] {
        // The grey is 100 in each channel, just below a step of the 5-bit fields: an offset of 7
        // gives 104 >> 3 = 13, while a smaller one gives 12.
        const std::vector<u32> src(16 * 5, 0x00646464);
        std::vector<u16> dst(16 * 5);
        c.dither(src.data(), dst.data(), 16, 5, 16);
        // These are (5 - y) & 3 for y from 0 to 4, written out so that the order does not rest on
        // the expression used in the test above.
        const u32 rows[] = {1, 0, 3, 2, 1};
        for (u32 y = 0; y < 5; ++y)
            for (u32 x = 0; x < 16; ++x)
                ASSERT_EQ(dst[y * 16 + x], ExpectedDither(0x00646464, rows[y], x, c.six)) << x << "," << y;
    });
}

INSTANTIATE_TEST_SUITE_P(Routines, DitherTest,
                         ::testing::Values(DitherCase{"To555", Dither32To555MMX, false},
                                           DitherCase{"To565", Dither32To565MMX, true}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

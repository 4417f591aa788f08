#include "media/pixels/BlendImages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The rule, channel by channel, written out plainly: d + floor((s - d) x f / 256).
i32 Expected(i32 s, i32 d, i32 f)
{
    const i32 product = (s - d) * f;
    const i32 quotient = product >= 0 ? product / 256 : -((-product + 255) / 256);
    return d + quotient;
}

struct BlendCase
{
    const char* name;
    u32 factor;
};

class BlendImagesTest : public ::testing::TestWithParam<BlendCase>
{
};

// 4 x 2 pictures, pitch 6 (two pixels of padding that must stay untouched).
constexpr u32 kWidth = 4;
constexpr u32 kHeight = 2;
constexpr i32 kPitch = 6;

// The two 16-bit layouts: red shift, green width, the bit kept from the
// destination, and the routine.
struct Layout16
{
    const char* name;
    u32 redShift;
    u32 greenBits;
    u16 kept;
    void (*blend)(const u16*, u16*, u32, u32, u32, i32);
};

TEST_P(BlendImagesTest, Every16BitChannelFollowsTheRule)
{
    const u32 f = GetParam().factor;
    const std::vector<u16> source = {0xFFFF, 0x0000, 0xF800, 0x07E0, 0x1234, 0x5555,
                                     0x801F, 0x8410, 0xABCD, 0x0821, 0x7BEF, 0x5555};
    const std::vector<u16> start = {0x0000, 0xFFFF, 0x07FF, 0xF81F, 0x4321, 0xAAAA,
                                    0xFFE0, 0x0000, 0x1357, 0xFFFF, 0x8410, 0xAAAA};
    for (const Layout16& layout : {Layout16{"565", 11, 6, 0, &BlendImages565MMX},
                                   Layout16{"555", 10, 5, 0x8000, &BlendImages555MMX}})
    {
        SCOPED_TRACE(layout.name);
        std::vector<u16> destination = start;
        layout.blend(source.data(), destination.data(), f, kWidth, kHeight, kPitch);
        const u32 greenMask = (1u << layout.greenBits) - 1;
        for (u32 y = 0; y < kHeight; ++y)
            for (u32 x = 0; x < static_cast<u32>(kPitch); ++x)
            {
                const std::size_t i = y * kPitch + x;
                if (x >= kWidth)
                {
                    EXPECT_EQ(destination[i], start[i]) << "padding at " << x << "," << y;
                    continue;
                }
                const u32 s = source[i], d = start[i];
                const u32 r = Expected((s >> layout.redShift) & 31, (d >> layout.redShift) & 31, f);
                const u32 g = Expected((s >> 5) & greenMask, (d >> 5) & greenMask, f);
                const u32 b = Expected(s & 31, d & 31, f);
                EXPECT_EQ(destination[i], (d & layout.kept) | (r << layout.redShift) | (g << 5) | b)
                    << "pixel " << x << "," << y;
            }
    }
}

TEST_P(BlendImagesTest, Every32BitByteFollowsTheRule)
{
    const u32 f = GetParam().factor;
    const std::vector<u32> source = {0xFFFFFFFF, 0x00000000, 0x00FF0000, 0x0000FF00, 0x12345678, 1,
                                     0x000000FF, 0x80808080, 0xDEADBEEF, 0x01010101, 0x7F7F7F7F, 1};
    std::vector<u32> destination = {0x00000000, 0xFFFFFFFF, 0xFF00FFFF, 0x00FF00FF, 0x87654321, 2,
                                    0xFFFFFF00, 0x00000000, 0x13579BDF, 0xFFFFFFFF, 0x80808080, 2};
    const std::vector<u32> before = destination;
    BlendImages32MMX(source.data(), destination.data(), f, kWidth, kHeight, kPitch);
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
        {
            const std::size_t i = y * kPitch + x;
            u32 want = 0;
            for (u32 shift : {24u, 16u, 8u, 0u})
                want |= static_cast<u32>(Expected((source[i] >> shift) & 0xFF, (before[i] >> shift) & 0xFF, f))
                        << shift;
            EXPECT_EQ(destination[i], want) << "pixel " << x << "," << y;
        }
    EXPECT_EQ(destination[5], 2u);
}

INSTANTIATE_TEST_SUITE_P(Factors, BlendImagesTest,
                         ::testing::Values(BlendCase{"Zero", 0}, BlendCase{"One", 1}, BlendCase{"Quarter", 64},
                                           BlendCase{"Half", 128}, BlendCase{"AlmostAll", 254},
                                           BlendCase{"All", 255}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlendImagesEnds, FactorZeroKeepsTheDestinationAndFullFactorReachesBlackAndWhite)
{
    // The ends the transitions rely on: 0 leaves the picture, 255 towards
    // black gives black (the quotient is rounded down) and towards white
    // stops one step short.
    u16 d565[2] = {0xFFFF, 0x0000};
    const u16 black565[2] = {0x0000, 0xFFFF};
    BlendImages565MMX(black565, d565, 255, 2, 1, 2);
    EXPECT_EQ(d565[0], 0x0000);
    EXPECT_EQ(d565[1], (30u << 11) | (62u << 5) | 30u);

    u32 d32[1] = {0x00C08040};
    const u32 s32[1] = {0x00FFFFFF};
    BlendImages32MMX(s32, d32, 0, 1, 1, 1);
    EXPECT_EQ(d32[0], 0x00C08040u);
}
} // namespace

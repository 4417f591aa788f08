/*
 * Pins down the float colour type, its conversion to and from packed 32-bit ARGB, and the
 * approximate square roots. Colour arithmetic is compared exactly, since its inputs are binary
 * fractions. Unpacking and packing are first checked apart, then chained so that a packed value
 * must come back unchanged. The root tests go from zero through powers of four to arbitrary
 * magnitudes, where only a relative error bound holds.
 */
#include "graphics/3DColor.h"
#include "graphics/FastSqrt.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace
{

TEST(ColorTest, UnitScaleConstantIsTheFloatOneOver255)
{
    EXPECT_EQ(std::bit_cast<u32>(kByteToUnit), 0x3B808081u);
}

TEST(ColorTest, ArithmeticIsChannelByChannelInRgbaOrder)
{
    const C3DColor a(1.0f, 2.0f, 3.0f, 4.0f);
    const C3DColor b(0.5f, 0.25f, 0.125f, 2.0f);
    EXPECT_EQ(a + b, C3DColor(1.5f, 2.25f, 3.125f, 6.0f));
    EXPECT_EQ(a - b, C3DColor(0.5f, 1.75f, 2.875f, 2.0f));
    EXPECT_EQ(a.Scale(2.0f), C3DColor(2.0f, 4.0f, 6.0f, 8.0f));
    EXPECT_EQ(a, C3DColor(1.0f, 2.0f, 3.0f, 4.0f)); // Scale leaves the receiver
    C3DColor out;
    EXPECT_EQ(a.Scale(&out, 0.5f), &out);
    EXPECT_EQ(out, C3DColor(0.5f, 1.0f, 1.5f, 2.0f));
    C3DColor sum = a;
    EXPECT_EQ(&(sum += b), &sum);
    EXPECT_EQ(sum, a + b);
    sum.Clear();
    EXPECT_EQ(sum, C3DColor(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST(ColorTest, UnpacksAlphaFromTheTopByte)
{
    const C3DColor c = ColorARGBToC3DColor(0x80FF0000u);
    // 255 * kByteToUnit rounds to exactly 1.0f, so full red needs no tolerance.
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_EQ(c.a, 128.0f * kByteToUnit);
    // A zero top byte stays alpha 0 and is not taken to mean opaque.
    const C3DColor d = ColorARGBToC3DColor(0x00123456u);
    EXPECT_EQ(d.r, float(0x12) * kByteToUnit);
    EXPECT_EQ(d.g, float(0x34) * kByteToUnit);
    EXPECT_EQ(d.b, float(0x56) * kByteToUnit);
    EXPECT_EQ(d.a, 0.0f);
}

struct PackCase
{
    const char* name;
    float value;
    u32 byte;
};

class ColorToArgb : public ::testing::TestWithParam<PackCase>
{
};

// The other channels are zero, so comparing the whole word also shows that nothing spills into
// them.
TEST_P(ColorToArgb, TruncatesAndSaturatesEachChannel)
{
    const float v = GetParam().value;
    const u32 b = GetParam().byte;
    u32 out = 0;
    EXPECT_EQ(C3DColorToARGB(&out, C3DColor(v, 0.0f, 0.0f, 0.0f)), &out);
    EXPECT_EQ(out, b << 16);
    C3DColorToARGB(&out, C3DColor(0.0f, 0.0f, 0.0f, v));
    EXPECT_EQ(out, b << 24);
}

// Half tells truncation from rounding: 0.5 * 255 = 127.5 gives 127, not 128. JustAbove scales to
// 257.55, whose low byte alone would be 1, so it needs the clamp.
INSTANTIATE_TEST_SUITE_P(Values, ColorToArgb,
                         ::testing::Values(PackCase{"One", 1.0f, 255}, PackCase{"Half", 0.5f, 127},
                                           PackCase{"Above", 1.2f, 255}, PackCase{"JustAbove", 1.01f, 255}, PackCase{"TinyNegative", -0.001f, 0},
                                           PackCase{"Negative", -0.5f, 0}, PackCase{"Zero", 0.0f, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColorToArgbOrder, PacksAlphaRedGreenBlue)
{
    u32 out = 0;
    C3DColorToARGB(&out, C3DColor(0.5f, 1.0f, 0.25f, 1.0f));
    EXPECT_EQ(out, 0xFF7FFF3Fu);
}

TEST(ColorTest, PackedColoursSurviveTheRoundTrip)
{
    // Because packing truncates, a channel unpacked slightly too low would lose a whole step, 0x7F
    // returning as 0x7E.
    for (u32 c : {0u, 0xFFFFFFFFu, 0x80FF0000u, 0x01020304u, 0xFE7F3F1Fu})
    {
        u32 out = 0;
        C3DColorToARGB(&out, ColorARGBToC3DColor(c));
        EXPECT_EQ(out, c) << std::hex << c;
    }
}

TEST(FastSqrtTest, ZeroGivesZero)
{
    EXPECT_EQ(FastSqrt(0.0f), 0.0f);
    EXPECT_EQ(FastInvSqrt(0.0f), 0.0f);
    // Dividing by the zero length would give NaN components.
    const C3DVector n = NormalizeFast(C3DVector(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, 0.0f);
}

TEST(FastSqrtTest, PowersOfFourStayInTheirBinade)
{
    EXPECT_EQ(FastSqrt(4.0f), 2.0f);
    EXPECT_EQ(FastSqrt(1.0f), 1.0f);
    // This is 1 - 2^-17, just under the exact 1; for 4.0f both the result and its shortfall halve.
    EXPECT_EQ(std::bit_cast<u32>(FastInvSqrt(1.0f)), 0x3F7FFF80u);
    EXPECT_EQ(FastInvSqrt(4.0f), 0.5f - std::ldexp(1.0f, -18));
    const C3DVector n = NormalizeFast(C3DVector(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(n.y, 1.0f, 1e-5f);
}

// The index keeps 11 mantissa bits of the argument, so the result is within
// 2^-12 of the exact root.
TEST(FastSqrtTest, AgreesWithTheExactRootToTheTableStep)
{
    for (float x : {2.0f, 3.0f, 0.3f, 1e-6f, 123.456f, 65535.0f, 1e20f})
    {
        const float root = std::sqrt(x);
        // The bound scales with the root, so 1e-6f and 1e20f are held to the same relative error,
        // a little over 2^-12.
        EXPECT_NEAR(FastSqrt(x), root, root * 2.5e-4f) << x;
        EXPECT_NEAR(FastInvSqrt(x), 1.0f / root, 2.5e-4f / root) << x;
    }
    EXPECT_NEAR(FastSqrt(2.0f), std::sqrt(2.0f), 3e-4f);
    EXPECT_NEAR(FastInvSqrt(2.0f), 1.0f / std::sqrt(2.0f), 3e-4f);
    // The length is exactly 13: 9 + 16 + 144 = 169.
    const C3DVector n = NormalizeFast(C3DVector(3.0f, 4.0f, 12.0f));
    EXPECT_NEAR(n.x, 3.0f / 13.0f, 3e-4f);
    EXPECT_NEAR(n.z, 12.0f / 13.0f, 3e-4f);
}

} // namespace

#include "graphics/MathTables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <xmmintrin.h>

namespace
{

// The readers of the mesh pipeline and the rasterizers, as they rebuild a
// float from a table entry.
float TableSqrt(float x)
{
    if (x == 0.0f)
        return 0.0f;
    const u32 b = std::bit_cast<u32>(x);
    const u32 exponent = ((b + 0x3F800000u) >> 1) & 0x7F800000u;
    return std::bit_cast<float>(exponent | (static_cast<u32>(SqrtTable[SqrtTableIndex(b)]) << 7));
}

float TableInvSqrt(float x)
{
    const u32 b = std::bit_cast<u32>(x);
    const u32 exponent = (0x5F000000u - ((b >> 23) << 22)) & 0xFF800000u;
    return std::bit_cast<float>(exponent | (static_cast<u32>(InvSqrtTable[SqrtTableIndex(b)]) << 7));
}

} // namespace

TEST(SqrtTables, AreFilledBeforeMainAndGiveExactPowers)
{
    // Nothing in this test builds the tables: the static initialiser did.
    EXPECT_EQ(TableSqrt(4.0f), 2.0f);
    EXPECT_EQ(TableSqrt(1.0f), 1.0f);
    EXPECT_EQ(TableSqrt(0.25f), 0.5f);
    EXPECT_EQ(TableSqrt(0.0f), 0.0f);
    // Powers of four share the entry of 1.0 and read just below the exact value.
    EXPECT_EQ(TableInvSqrt(4.0f), 0.5f - std::ldexp(1.0f, -18));
    // 1/√1 reads as the largest float below 1.0 that 16 mantissa bits hold.
    const float invOne = TableInvSqrt(1.0f);
    EXPECT_LT(invOne, 1.0f);
    EXPECT_EQ(invOne, 1.0f - std::ldexp(1.0f, -17));
}

TEST(SqrtTables, ErrorBounds)
{
    const double bound = std::ldexp(1.0, -16);
    EXPECT_NEAR(TableSqrt(2.0f), std::sqrt(2.0), std::sqrt(2.0) * bound);
    EXPECT_NE(TableSqrt(2.0f), static_cast<float>(std::sqrt(2.0))) << "16 mantissa bits, not 23";

    // Inputs that the 11 index bits hold exactly: 16 good mantissa bits.
    for (int e = -30; e <= 30; e += 3)
        for (u32 i = 0; i < 4096; ++i)
        {
            const float x = std::ldexp(1.0f + static_cast<float>(i & 2047) / 2048.0f, e + (i < 2048 ? 1 : 0));
            const double s = std::sqrt(static_cast<double>(x));
            ASSERT_LE(std::fabs(TableSqrt(x) - s) / s, bound) << x;
            ASSERT_LE(std::fabs(TableInvSqrt(x) - 1.0 / s) * s, bound) << x;
        }

    // Other inputs lose their low 12 mantissa bits to the index: half of
    // 2^-11 on top.
    const double coarse = std::ldexp(1.0, -12) + bound;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (int n = 0; n < 20000; ++n)
    {
        const float x = std::ldexp(mantissa(rng), exponent(rng));
        const double s = std::sqrt(static_cast<double>(x));
        ASSERT_LE(std::fabs(TableSqrt(x) - s) / s, coarse) << x;
        ASSERT_LE(std::fabs(TableInvSqrt(x) - 1.0 / s) * s, coarse) << x;
    }
}

TEST(SqrtTables, RebuildingGivesTheSameEntries)
{
    u16 sqrtCopy[4096], invCopy[4096];
    std::copy(std::begin(SqrtTable), std::end(SqrtTable), sqrtCopy);
    std::copy(std::begin(InvSqrtTable), std::end(InvSqrtTable), invCopy);
    BuildSqrtTables();
    EXPECT_TRUE(std::equal(std::begin(SqrtTable), std::end(SqrtTable), sqrtCopy));
    EXPECT_TRUE(std::equal(std::begin(InvSqrtTable), std::end(InvSqrtTable), invCopy));
    EXPECT_EQ(InvSqrtTable[2048], 0xFFFF);
}

TEST(BitExpansionTable, SpreadsEachBitIntoItsByteAndLeavesMxcsrAlone)
{
    const u32 before = GetSseControl();
    BuildBitExpansionTable();
    EXPECT_EQ(GetSseControl(), before);
    for (u32 i = 0; i < 256; ++i)
        for (u32 k = 0; k < 8; ++k)
            ASSERT_EQ(BitExpansionTable[i][k], (i >> k) & 1) << i << " bit " << k;
    EXPECT_EQ(std::bit_cast<u64>(BitExpansionTable[0xA5]), 0x0100010000010001ull);
}

TEST(ScopedSseControl, TruncatesInsideAndRestoresAfter)
{
    const u32 before = GetSseControl();
    const __m128 value = _mm_set_ss(1.75f);
    EXPECT_EQ(_mm_cvtss_si32(value), 2); // round to nearest outside
    {
        CScopedSseControl truncating;
        EXPECT_EQ(GetSseControl() & 0xFFC0u, kSseTruncatingControl);
        EXPECT_EQ(_mm_cvtss_si32(value), 1);
        EXPECT_EQ(_mm_cvtss_si32(_mm_set_ss(-1.75f)), -1);
    }
    EXPECT_EQ(GetSseControl(), before);
    EXPECT_EQ(_mm_cvtss_si32(value), 2);

    // An exception leaving the scope restores it too.
    try
    {
        CScopedSseControl truncating;
        throw 1;
    }
    catch (int)
    {
    }
    EXPECT_EQ(GetSseControl(), before);
}

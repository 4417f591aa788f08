/*
 * Checks the table of pixel formats and the functions that work on channel masks. The table tests
 * go both ways, from an id to a format and from the format back to its id and name, with id 0x80
 * as the answer when no row fits. The later tests feed formats made from ids or raw fields to the
 * describing, packing and converting functions and compare the result with fixed text or packed
 * values.
 */
#include "graphics/PixelFormat.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(PixelFormat, EveryRowIsBuiltFromItsIdAndGivesItBack)
{
    const PixelFormatEntry* table = GetPixelFormatTable();
    std::set<u32> ids;
    for (u32 row = 0; row < kPixelFormatCount; ++row)
    {
        const CPixelFormat f(table[row].id);
        EXPECT_EQ(f, table[row].format) << table[row].name;
        EXPECT_EQ(f.GetId(), table[row].id) << table[row].name;
        EXPECT_EQ(f.DescribePixelFormat(), table[row].name);
        ids.insert(table[row].id);
    }
    // A set drops duplicates, so the two sizes agree only while no id occurs in two rows.
    EXPECT_EQ(ids.size(), kPixelFormatCount);
    for (u32 unused = 0x8F; unused <= 0x93; ++unused)
        EXPECT_EQ(ids.count(unused), 0u);
}

TEST(PixelFormat, RowsOutOfIdOrderAreFoundByRowOrder)
{
    // The ids in rows 40 to 43 rise from 0xAF to 0xB0 and then fall to 0xAE and 0xAD. Neither a
    // fixed offset from id to row nor a binary search by id would find them all.
    const PixelFormatEntry* table = GetPixelFormatTable();
    EXPECT_EQ(table[40].format.GetId(), 0xAFu);
    EXPECT_EQ(table[41].format.GetId(), 0xB0u);
    EXPECT_EQ(table[42].format.GetId(), 0xAEu);
    EXPECT_EQ(table[43].format.GetId(), 0xADu);
}

TEST(PixelFormat, KnownRowsAndUnknownIds)
{
    const CPixelFormat r5g6b5(0x8A);
    // The arguments are bits per pixel, flags, four-character code, then the red, green, blue and
    // alpha masks.
    EXPECT_EQ(r5g6b5, CPixelFormat(16, 0x1, 0, 0xF800, 0x07E0, 0x001F, 0));
    EXPECT_EQ(r5g6b5.DescribePixelFormat(), "r5g6b5");

    const CPixelFormat unused(0x90);
    // An id without a row, in the gap as 0x90 or far outside the range as 0x12345, gives the
    // default format, which reports itself as 0x80.
    EXPECT_EQ(unused, CPixelFormat());
    EXPECT_EQ(unused.GetId(), 0x80u);
    EXPECT_EQ(CPixelFormat(0x12345).GetId(), 0x80u);

    // A descriptor that no row matches.
    EXPECT_EQ(CPixelFormat(16, 0x1, 0, 0xF800, 0x07E0, 0x001E, 0).GetId(), 0x80u);

    // The bit count comes before the flags in the field constructor.
    const CPixelFormat f(24, 0x1, 0, 1, 2, 3, 4);
    EXPECT_EQ(f.bitsPerPixel, 24u);
    EXPECT_EQ(f.flags, 0x1u);
}

namespace
{
struct DescribeCase
{
    const char* name;
    CPixelFormat format;
    const char* text;
};

class DescribePixelFormatTest : public testing::TestWithParam<DescribeCase>
{
};

TEST_P(DescribePixelFormatTest, Text)
{
    EXPECT_EQ(GetParam().format.DescribePixelFormat(), GetParam().text);
}

// A format that matches a row prints just the row's name; otherwise the fields are spelled out,
// with masks in hex. The eleven bits of 0xFDF give the eleven flag words. The bit left out, 0x20,
// marks a four-character code, printed lowest byte first: 0x34434241 holds 41, 42, 43, 34, which
// reads ABC4.
INSTANTIATE_TEST_SUITE_P(
    PixelFormat, DescribePixelFormatTest,
    testing::Values(DescribeCase{"Row", CPixelFormat(16, 0x5, 0, 0xF00, 0xF0, 0xF, 0xF000), "a4r4g4b4"},
                    DescribeCase{"Fallback", CPixelFormat(16, 0x5, 0, 0x7C00, 0x3E0, 0x1F, 0x1),
                                 "unknown : rgb alpha (5), bpp 16, r 7c00, g 3e0, b 1f, a 1"},
                    DescribeCase{"NoFlags", CPixelFormat(8, 0, 0, 0xAB, 0, 0, 0),
                                 "unknown : (0), bpp 8, r ab, g 0, b 0, a 0"},
                    DescribeCase{
                        "AllWords", CPixelFormat(8, 0xFDF, 0, 0, 0, 0, 0),
                        "unknown : rgb yuv alpha depth compressed paletted intensity luminance stencil bump "
                        "integer (fdf), bpp 8, r 0, g 0, b 0, a 0"},
                    DescribeCase{"FourCC", CPixelFormat(0, 0x20, 0x34434241, 0, 0, 0, 1),
                                 "unknown : bpp 0, fourCC ABC4, r 0, g 0, b 0, a 1"}),
    [](const testing::TestParamInfo<DescribeCase>& info) { return std::string(info.param.name); });

// One colour, written as 0xAARRGGBB, and the pixel word it must become in the given format.
struct PackCase
{
    const char* name;
    u32 formatId;
    u32 colour;
    u32 packed;
};

class PackColorTest : public testing::TestWithParam<PackCase>
{
};

TEST_P(PackColorTest, Value)
{
    const CPixelFormat f(GetParam().formatId);
    const CColor c(GetParam().colour);
    EXPECT_EQ(PackColor(&f, &c), GetParam().packed);
}

// Each channel keeps its top bits and moves to its mask. For R4G4B4A4, 0x12345678 has alpha 12,
// red 34, green 56 and blue 78, so the high digits give 0x3571. For R3G3B2, red FF gives 7, green
// 80 gives 4 and blue C0 gives 3, packed as 111 100 11, or 0xF3. Formats with no colour channels
// to fill, such as depth or FourCC, give 0.
INSTANTIATE_TEST_SUITE_P(
    PixelFormat, PackColorTest,
    testing::Values(PackCase{"WhiteR5G6B5", 0x8A, 0xFFFFFFFF, 0xFFFF},
                    PackCase{"WhiteR5G5B5", 0x88, 0xFFFFFFFF, 0x7FFF},
                    PackCase{"TopBitsR5G6B5", 0x8A, 0x80402010, 0x4102},
                    PackCase{"X8R8G8B8DropsAlpha", 0x96, 0xFF112233, 0x00112233},
                    PackCase{"A8R8G8B8", 0x9A, 0xFF112233, 0xFF112233},
                    PackCase{"A8B8G8R8", 0x9B, 0x80112233, 0x80332211},
                    PackCase{"A1R5G5B5Opaque", 0x8E, 0x80FFFFFF, 0xFFFF},
                    PackCase{"A1R5G5B5Clear", 0x8E, 0x7FFFFFFF, 0x7FFF},
                    PackCase{"R4G4B4A4", 0x8D, 0x12345678, 0x3571},
                    PackCase{"R3G3B2", 0x86, 0x00FF80C0, 0xF3}, PackCase{"Palette8IsTheIndex", 0x84, 7, 7},
                    PackCase{"A8L8TakesBlue", 0x9F, 0x80112233, 0x8033},
                    PackCase{"L8Alone", 0x9E, 0xFFFFFFFF, 0}, PackCase{"Depth", 0xA1, 0xFFFFFFFF, 0},
                    PackCase{"FourCC", 0xB1, 0xFFFFFFFF, 0}, PackCase{"Unknown", 0x80, 0xFFFFFFFF, 0}),
    [](const testing::TestParamInfo<PackCase>& info) { return std::string(info.param.name); });

} // namespace

TEST(PixelFormat, MaskHelpers)
{
    EXPECT_EQ(GetMaskBitCount(0), 0u);
    // An empty mask has no lowest set bit to find, so zero needs an answer of its own.
    EXPECT_EQ(GetMaskShift(0), 0u);
    EXPECT_EQ(GetMaskBitCount(0x07E0), 6u);
    EXPECT_EQ(GetMaskShift(0x07E0), 5u);
    EXPECT_EQ(GetMaskBitCount(0x0F0F), 4u); // only the lowest run counts
    EXPECT_EQ(GetMaskShift(0xFF000000), 24u);
    EXPECT_EQ(GetMaskBitCount(0xFFFFFFFF), 32u);
    EXPECT_EQ(GetMaskBitCount(0x80000000), 1u);

    // A positive count shifts right and a negative one left.
    EXPECT_EQ(ShiftBits(0xF0, 4), 0x0Fu);
    EXPECT_EQ(ShiftBits(0x0F, -4), 0xF0u);
    EXPECT_EQ(ShiftBits(0x12345678, 0), 0x12345678u);
    EXPECT_EQ(ShiftBits(0x80000000, 31), 1u); // logical, not arithmetic
    // C++ leaves a 32-bit shift by 32 undefined, and x86 uses only the low five bits of the count,
    // which would return the value unchanged. Counts of 32 either way must therefore be handled
    // apart.
    EXPECT_EQ(ShiftBits(0xFFFFFFFF, 32), 0u);
    EXPECT_EQ(ShiftBits(0xFFFFFFFF, -32), 0u);
}

TEST(PixelFormat, ConvertPixelLinesUpTheTopBits)
{
    // ConvertPixel takes the destination format first, then the source format and the pixel.
    const CPixelFormat r5g6b5(0x8A), x8r8g8b8(0x96), a8r8g8b8(0x9A), a4r4g4b4(0x8C), b5g6r5(0x8B);
    // Wider channels get zeros below the source bits, not replicated bits.
    EXPECT_EQ(ConvertPixel(&x8r8g8b8, &r5g6b5, 0xF81F), 0x00F800F8u);
    // Narrower channels keep the high bits, truncated.
    EXPECT_EQ(ConvertPixel(&a4r4g4b4, &a8r8g8b8, 0x80FF8040), 0x8F84u);
    EXPECT_EQ(ConvertPixel(&r5g6b5, &x8r8g8b8, 0x00FFFFFF), 0xFFFFu);
    // These are the largest channel values that vanish: 7 >> 3 for red and blue and 3 >> 2 for
    // green are all 0.
    EXPECT_EQ(ConvertPixel(&r5g6b5, &x8r8g8b8, 0x00070307), 0u);
    // Swapped channels move across the word.
    EXPECT_EQ(ConvertPixel(&b5g6r5, &r5g6b5, 0xF800), 0x001Fu);
    // No alpha mask in the source: the destination's alpha stays empty.
    EXPECT_EQ(ConvertPixel(&a8r8g8b8, &r5g6b5, 0x07E0), 0x0000FC00u);
}

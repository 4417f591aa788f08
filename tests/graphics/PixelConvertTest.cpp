#include "graphics/PixelConvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
enum Kind
{
    k24To32,
    k24To565,
    k24To555,
    k565To32,
    kCopy16,
    kCopy32,
    k32To555,
    k32To565,
};

struct Routine
{
    Kind kind;
    const char* name;
    PixelConverter convert;
    u32 srcBytes, dstBytes;
    bool bottomUp; // a negative pitch stores the picture bottom-up from dst
};

const Routine kRoutines[] = {
    {k24To32, "Rgb24To32", ConvertRgb24To32Mmx, 3, 4, true},
    {k24To565, "Rgb24To565", ConvertRgb24To565Mmx, 3, 2, false},
    {k24To555, "Rgb24To555", ConvertRgb24To555Mmx, 3, 2, false},
    {k565To32, "Rgb565To32", ConvertRgb565To32Mmx, 2, 4, false},
    {kCopy16, "Copy16", CopyPixels16Mmx, 2, 2, true},
    {kCopy32, "Copy32", CopyPixels32Mmx, 4, 4, true},
    {k32To555, "Rgb32To555", ConvertRgb32To555Mmx, 4, 2, false},
    {k32To565, "Rgb32To565", ConvertRgb32To565Mmx, 4, 2, false},
};

// The oracle: one pixel by the written rules, given its table row and its
// column within the row.
u32 Reference(Kind kind, u32 in, u32 tableRow, u32 x)
{
    static const u8 dither[4][4][3] = {
        {{2, 2, 5}, {4, 6, 3}, {7, 4, 7}, {1, 2, 1}},
        {{7, 6, 3}, {2, 2, 5}, {1, 2, 1}, {4, 6, 4}},
        {{7, 3, 7}, {0, 5, 0}, {5, 1, 2}, {3, 4, 6}},
        {{0, 5, 0}, {6, 3, 6}, {3, 7, 4}, {5, 1, 2}},
    };
    const u32 b = in & 0xFF, g = in >> 8 & 0xFF, r = in >> 16 & 0xFF;
    auto t = [&](u32 c, u32 channel)
    {
        const u32 d = dither[tableRow][x % (kind == k24To565 ? 2 : 4)][channel];
        const u32 v = c + d > 255 ? 255 : c + d;
        return v < 3 ? 0 : v - 3;
    };
    switch (kind)
    {
    case k24To32:
        return 0xFF000000 | (in & 0xFFFFFF);
    case k24To565:
    case k32To565:
        return (t(r, 2) >> 3) << 11 | (t(g, 1) >> 2) << 5 | t(b, 0) >> 3;
    case k24To555:
    case k32To555:
        return (t(r, 2) >> 3) << 10 | (t(g, 1) >> 3) << 5 | t(b, 0) >> 3;
    case k565To32:
        return (in >> 11 & 31) << 19 | (in >> 5 & 63) << 10 | (in & 31) << 3;
    case kCopy16:
        return in & 0xFFFF;
    case kCopy32:
        return in | 0xFF000000;
    }
    return 0;
}

// A picture in a routine's source layout, one value a pixel.
std::vector<u8> Source(const Routine& routine, const std::vector<u32>& pixels)
{
    std::vector<u8> bytes(pixels.size() * routine.srcBytes);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        std::memcpy(&bytes[i * routine.srcBytes], &pixels[i], routine.srcBytes);
    return bytes;
}

// A destination of rows |pitch| pixels apart, filled with a guard value;
// the pitch is larger than the width so that the gaps show stray writes.
struct Destination
{
    Destination(const Routine& r, u32 width, u32 height, i32 pitch)
        : routine(r), stride(u32(pitch < 0 ? -pitch : pitch)), rows(height),
          bytes(std::size_t(stride) * height * r.dstBytes, 0x5A)
    {
        (void)width;
    }
    // The pointer the routine takes: for a negative pitch the rows go up in
    // memory from it, or down from it for the bottom-up routines.
    void* Pointer(i32 pitch)
    {
        if (pitch < 0 && !routine.bottomUp)
            return &bytes[std::size_t(stride) * (rows - 1) * routine.dstBytes];
        return bytes.data();
    }
    u32 At(u32 memoryRow, u32 x) const
    {
        u32 v = 0;
        std::memcpy(&v, &bytes[(std::size_t(stride) * memoryRow + x) * routine.dstBytes], routine.dstBytes);
        return v;
    }
    const Routine& routine;
    u32 stride, rows;
    std::vector<u8> bytes;
};

// ------------------------------------------------------------ pixel cases

struct PixelCase
{
    const char* name;
    Kind kind;
    u32 in;
    u32 tableRow;
    u32 column; // the pixel's place in the row, 0 to 3
    u32 out;
};

class PixelConvertCaseTest : public ::testing::TestWithParam<PixelCase>
{
};

// The pixel fills a 13 x 4 picture: the case's column is checked in the
// first eight pixels and in the tail, and picture row (4 - table row) mod 4
// uses the case's table row.
TEST_P(PixelConvertCaseTest, ConvertsThePixel)
{
    const PixelCase& c = GetParam();
    const Routine& routine = kRoutines[c.kind];
    constexpr u32 kWidth = 13, kHeight = 4;
    const std::vector<u8> src = Source(routine, std::vector<u32>(kWidth * kHeight, c.in));
    Destination dst(routine, kWidth, kHeight, kWidth);
    routine.convert(src.data(), dst.Pointer(kWidth), kWidth, kHeight, kWidth);
    const u32 row = (4 - c.tableRow) % 4;
    EXPECT_EQ(dst.At(row, c.column), c.out);
    EXPECT_EQ(dst.At(row, c.column + 8), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, PixelConvertCaseTest,
    ::testing::Values(PixelCase{"Rgb24To32Opaque", k24To32, 0x302010, 0, 1, 0xFF302010},
                      PixelCase{"Rgb24BlackTo555", k24To555, 0x000000, 2, 0, 0x0000},
                      PixelCase{"Rgb24BlackTo565", k24To565, 0x000000, 3, 1, 0x0000},
                      PixelCase{"Rgb24To565ThirdPixelUsesColumn0", k24To565, 0x000100, 1, 2, 0x0020},
                      PixelCase{"Rgb32BlackTo565GreenSeven", k32To565, 0x000000, 3, 2, 0x0020},
                      PixelCase{"Rgb32BlackTo565GreenSix", k32To565, 0x000000, 0, 1, 0x0000},
                      PixelCase{"Rgb24WhiteTo555", k24To555, 0xFFFFFF, 1, 3, 0x7FFF},
                      PixelCase{"Rgb24WhiteTo565", k24To565, 0xFFFFFF, 2, 1, 0xFFFF},
                      PixelCase{"Rgb32WhiteTo565", k32To565, 0x00FFFFFF, 3, 3, 0xFFFF},
                      PixelCase{"Blue250SaturatesThenDrops3", k24To555, 0x0000FA, 0, 0, 0x001F},
                      PixelCase{"Blue6OnAZero", k24To555, 0x000006, 3, 0, 0x0000},
                      PixelCase{"Blue6OnASeven", k24To555, 0x000006, 2, 0, 0x0001},
                      PixelCase{"MixedTo565", k24To565, 0xC89664, 1, 1, 0xCCAC},
                      PixelCase{"MixedTo555", k24To555, 0xC89664, 2, 3, 0x664C},
                      PixelCase{"Mixed32To565", k32To565, 0x80C89664, 1, 1, 0xCCAC},
                      PixelCase{"Mixed32To555AlphaIgnored", k32To555, 0x80C89664, 2, 3, 0x664C},
                      PixelCase{"Rgb565WhiteTo32", k565To32, 0xFFFF, 0, 0, 0x00F8FCF8},
                      PixelCase{"Rgb565GreyTo32", k565To32, 0x8410, 0, 0, 0x00808080},
                      PixelCase{"Copy16Unchanged", kCopy16, 0xABCD, 0, 2, 0xABCD},
                      PixelCase{"Copy32Opaque", kCopy32, 0x00123456, 0, 3, 0xFF123456}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ whole pictures

class PixelConvertRoutineTest : public ::testing::TestWithParam<Routine>
{
protected:
    // Converts a picture of random pixels and checks every pixel and every
    // gap; row r of the source must land in memory row rowOf(r) and use
    // table row (height - r) mod 4.
    void Check(u32 width, u32 height, i32 pitch, u32 seed)
    {
        const Routine& routine = GetParam();
        std::mt19937 random(seed);
        std::vector<u32> pixels(std::size_t(width) * height);
        for (u32& p : pixels)
            p = random();
        const std::vector<u8> src = Source(routine, pixels);
        Destination dst(routine, width, height, pitch);
        routine.convert(src.data(), dst.Pointer(pitch), width, height, pitch);
        const u32 keep = routine.srcBytes == 4 ? 0xFFFFFFFF : (1u << (8 * routine.srcBytes)) - 1;
        for (u32 r = 0; r < height; ++r)
        {
            const u32 memoryRow = pitch < 0 ? height - 1 - r : r;
            for (u32 x = 0; x < dst.stride; ++x)
            {
                const u32 want =
                    x < width ? Reference(routine.kind, pixels[r * width + x] & keep, (height - r) % 4, x)
                              : (routine.dstBytes == 4 ? 0x5A5A5A5Au : 0x5A5Au);
                ASSERT_EQ(dst.At(memoryRow, x), want) << routine.name << " " << width << "x" << height
                                                      << " pitch " << pitch << " at " << x << "," << r;
            }
        }
    }
};

TEST_P(PixelConvertRoutineTest, AnyWidthFromOne)
{
    for (u32 width = 1; width <= 19; ++width)
        Check(width, 3, i32(width + 3), width);
}

TEST_P(PixelConvertRoutineTest, WideRowsOfManySteps)
{
    // Rows far longer than any routine's step, ending inside one.
    Check(640, 3, 643, 21);
    Check(53, 4, -57, 22);
}

TEST_P(PixelConvertRoutineTest, NegativePitch)
{
    Check(13, 6, -17, 7);
    Check(4, 5, -4, 8);
}

TEST_P(PixelConvertRoutineTest, NothingForAnEmptyPicture)
{
    const Routine& routine = GetParam();
    u8 src[16] = {};
    u8 dst[16];
    std::memset(dst, 0x5A, sizeof dst);
    routine.convert(src, dst, 0, 2, 4);
    routine.convert(src, dst, 2, 0, 4);
    for (u8 b : dst)
        EXPECT_EQ(b, 0x5A);
}

INSTANTIATE_TEST_SUITE_P(Routines, PixelConvertRoutineTest, ::testing::ValuesIn(kRoutines),
                         [](const auto& info) { return std::string(info.param.name); });

// Over 480 rows the rows use table rows 0, 3, 2, 1, 0, ...: one pixel per
// channel chosen so that each table row gives its own 5-6-5 values across
// the four columns.
TEST(PixelConvertDitherTest, RowsCountDownThroughTheTable)
{
    constexpr u32 kHeight = 480, kWidth = 4;
    const u32 pixel = 0x040105; // red 4, green 1, blue 5
    std::vector<u32> src32(kWidth * kHeight, pixel);
    std::vector<u8> src24(kWidth * kHeight * 3);
    for (std::size_t i = 0; i < kWidth * kHeight; ++i)
        std::memcpy(&src24[i * 3], &pixel, 3);
    std::vector<u16> out32(kWidth * kHeight), out24(kWidth * kHeight);
    ConvertRgb32To565Mmx(src32.data(), out32.data(), kWidth, kHeight, kWidth);
    ConvertRgb24To555Mmx(src24.data(), out24.data(), kWidth, kHeight, kWidth);

    std::vector<std::vector<u32>> byTableRow32(4), byTableRow24(4);
    for (u32 t = 0; t < 4; ++t)
        for (u32 x = 0; x < kWidth; ++x)
        {
            byTableRow32[t].push_back(Reference(k32To565, pixel, t, x));
            byTableRow24[t].push_back(Reference(k24To555, pixel, t, x));
        }
    for (u32 t = 1; t < 4; ++t)
        ASSERT_NE(byTableRow32[t], byTableRow32[t - 1]); // the pixel tells the rows apart
    const u32 tableRows[4] = {0, 3, 2, 1};
    for (u32 r = 0; r < kHeight; ++r)
        for (u32 x = 0; x < kWidth; ++x)
        {
            ASSERT_EQ(out32[r * kWidth + x], byTableRow32[tableRows[r % 4]][x]) << "row " << r;
            ASSERT_EQ(out24[r * kWidth + x], byTableRow24[tableRows[r % 4]][x]) << "row " << r;
        }
}

TEST(PixelConvertDitherTest, ColumnGroupsOfTwoAndFour)
{
    // Eight pixels of blue 4: only a table value of 7 reaches the next step.
    constexpr u32 kWidth = 8;
    std::vector<u8> src(kWidth * 3, 0);
    for (u32 x = 0; x < kWidth; ++x)
        src[x * 3] = 4;
    u16 out565[kWidth], out555[kWidth];
    // One row: k = 1, table row 1, whose blue values are 7, 2, 1, 4.
    ConvertRgb24To565Mmx(src.data(), out565, kWidth, 1, kWidth);
    ConvertRgb24To555Mmx(src.data(), out555, kWidth, 1, kWidth);
    const u16 want565[kWidth] = {1, 0, 1, 0, 1, 0, 1, 0};
    const u16 want555[kWidth] = {1, 0, 0, 0, 1, 0, 0, 0};
    for (u32 x = 0; x < kWidth; ++x)
    {
        EXPECT_EQ(out565[x], want565[x]) << x;
        EXPECT_EQ(out555[x], want555[x]) << x;
    }
}

TEST(PixelConvertTest, SourceRowsApartForPartsOfAPicture)
{
    // A 3 x 2 window of a 5-pixel-wide picture: the same as converting the
    // window copied out on its own.
    std::vector<u32> picture(5 * 2);
    for (u32 i = 0; i < picture.size(); ++i)
        picture[i] = 0x00102030u * (i + 1);
    const std::vector<u32> window = {picture[1], picture[2], picture[3], picture[6], picture[7], picture[8]};
    u16 a[6], b[6];
    u32 c[6], d[6];
    ConvertRgb32To565Rows(&picture[1], 20, a, 3, 2, 3);
    ConvertRgb32To565Mmx(window.data(), b, 3, 2, 3);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    ConvertRgb32To555Rows(&picture[1], 20, a, 3, 2, 3);
    ConvertRgb32To555Mmx(window.data(), b, 3, 2, 3);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    CopyPixels32Rows(&picture[1], 20, c, 3, 2, -3);
    CopyPixels32Mmx(window.data(), d, 3, 2, -3);
    EXPECT_EQ(std::memcmp(c, d, sizeof c), 0);
}

TEST(PixelConvertTest, TheDecorLayersNamesAreTheSameRoutines)
{
    const u32 src[4] = {0x00FFFFFF, 0x00000000, 0x00C89664, 0x00123456};
    u16 a[4], b[4];
    ConvertXrgb8888To565Mmx(src, a, 4, 1, 4);
    ConvertRgb32To565Mmx(src, b, 4, 1, 4);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    u32 c[4], d[4];
    ConvertRgb565ToXrgb8888Mmx(a, c, 4, 1, 4);
    ConvertRgb565To32Mmx(a, d, 4, 1, 4);
    EXPECT_EQ(std::memcmp(c, d, sizeof c), 0);
}

struct ChoiceCase
{
    const char* name;
    u32 format;
    PixelConverter want;
};

class PixelConvertChoiceTest : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P(PixelConvertChoiceTest, ByTheGreenMask)
{
    EXPECT_EQ(ChooseRgb24Converter(CPixelFormat(GetParam().format)), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Formats, PixelConvertChoiceTest,
                         ::testing::Values(ChoiceCase{"R5G5B5", kPixelFormatR5G5B5, ConvertRgb24To555Mmx},
                                           ChoiceCase{"R5G6B5", kPixelFormatR5G6B5, ConvertRgb24To565Mmx},
                                           ChoiceCase{"X8R8G8B8", kPixelFormatX8R8G8B8, ConvertRgb24To32Mmx},
                                           ChoiceCase{"A8R8G8B8", kPixelFormatA8R8G8B8, ConvertRgb24To32Mmx},
                                           // Eight green bits, but three bytes a pixel.
                                           ChoiceCase{"R8G8B8", kPixelFormatR8G8B8, nullptr},
                                           ChoiceCase{"A4R4G4B4", kPixelFormatA4R4G4B4, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

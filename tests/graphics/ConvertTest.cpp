#include "graphics/Convert.h"
#include "ImageTestUtil.h"
#include "graphics/Blit.h"
#include "raster/BufferImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace
{
// The RGB rule written out channel by channel, as a check on the routines'
// precomputed shifts.
u32 ReferenceChannel(u32 p, u32 srcMask, u32 dstMask)
{
    if (srcMask == 0 || dstMask == 0)
        return 0;
    const u32 ss = GetMaskShift(srcMask), ws = GetMaskBitCount(srcMask);
    const u32 sd = GetMaskShift(dstMask), wd = GetMaskBitCount(dstMask);
    u32 v = (p & srcMask) >> ss;
    v = wd <= ws ? v >> (ws - wd) : v << (wd - ws);
    return (v << sd) & dstMask;
}

u32 ReferenceRgb(const CPixelFormat& d, const CPixelFormat& s, u32 p, bool keyed, u32 key)
{
    const bool sa = s.Has(kPixelFormatAlpha), da = d.Has(kPixelFormatAlpha);
    const u32 rgb = ReferenceChannel(p, s.redMask, d.redMask) |
                    ReferenceChannel(p, s.greenMask, d.greenMask) |
                    ReferenceChannel(p, s.blueMask, d.blueMask);
    if (sa && da)
        return rgb | ReferenceChannel(p, s.alphaMask, d.alphaMask);
    if (!sa)
        return keyed && p == key ? 0 : rgb | d.alphaMask;
    return rgb;
}

void FillRandom(CTestImage& image, u32 seed)
{
    std::mt19937 random(seed);
    for (i32 y = 0; y < i32(image.height); ++y)
    {
        u8* row = image.PixelAddress(0, y);
        for (std::size_t i = 0; i < std::size_t(image.width) * image.format.BytesPerPixel(); ++i)
            row[i] = u8(random());
    }
}

struct PairCase
{
    const char* name;
    u32 srcId;
    u32 dstId;
};

class ConvertPairTest : public testing::TestWithParam<PairCase>
{
};

struct Shape
{
    u32 w, h;
    i32 srcPitch, dstPitch;
};

// Converts a random source of the shape, keyed and not, and checks every
// pixel against the reference and the gap at each row's end.
void CheckPair(const PairCase& c, const Shape& shape)
{
    CTestImage src(shape.w, shape.h, c.srcId, shape.srcPitch);
    CTestImage dst(shape.w, shape.h, c.dstId, shape.dstPitch, 0x5A);
    FillRandom(src, shape.w * 7 + shape.h);
    // Make sure some pixels carry the key.
    src.Put(0, 0, 0x1234);
    src.Put(i32(shape.w) - 1, i32(shape.h) - 1, 0x1234);
    for (bool keyed : {false, true})
    {
        SoftwareBlitEx(&dst, &src, keyed, 0x1234);
        for (i32 y = 0; y < i32(shape.h); ++y)
        {
            for (i32 x = 0; x < i32(shape.w); ++x)
            {
                const u32 want = ReferenceRgb(dst.format, src.format, src.Get(x, y), keyed, 0x1234);
                ASSERT_EQ(dst.Get(x, y), want) << "x " << x << " y " << y << " keyed " << keyed;
            }
            const u8* tail = dst.PixelAddress(i32(shape.w), y);
            const std::size_t gap = std::size_t(shape.dstPitch - i32(shape.w)) * dst.format.BytesPerPixel();
            for (std::size_t i = 0; i < gap; ++i)
                ASSERT_EQ(tail[i], 0x5A) << "row " << y;
        }
    }
    EXPECT_TRUE(dst.GuardsIntact());

    // Again over blocks of exactly the pixels' size, where a read or write
    // past either end shows under the sanitizer build.
    CBufferImage exactSrc(shape.w, shape.h, &src.format), exactDst(shape.w, shape.h, &dst.format);
    for (i32 y = 0; y < i32(shape.h); ++y)
        std::memcpy(exactSrc.PixelAddress(0, y), src.PixelAddress(0, y),
                    std::size_t(shape.w) * src.format.BytesPerPixel());
    SoftwareBlit(&exactDst, &exactSrc);
    for (i32 y = 0; y < i32(shape.h); ++y)
    {
        for (i32 x = 0; x < i32(shape.w); ++x)
        {
            u32 got = 0;
            std::memcpy(&got, exactDst.PixelAddress(x, y), dst.format.BytesPerPixel());
            ASSERT_EQ(got, ReferenceRgb(dst.format, src.format, src.Get(x, y), false, 0)) << x << "," << y;
        }
    }
}

// Odd widths and pitches, a bottom-up source, widths around the 16-pixel
// steps of the wide loops, and pixels beyond the width that must stay as
// they were; with the wide loops and with the plain ones.
TEST_P(ConvertPairTest, MatchesTheReferenceOnOddSizes)
{
    for (const bool wide : {true, false})
    {
        const CWideLoopsScope loops(wide);
        for (const Shape& shape :
             {Shape{37, 5, 41, 39}, Shape{1, 3, 1, 3}, Shape{63, 4, -67, 65}, Shape{16, 2, 16, 16},
              Shape{18, 2, 18, 18}, Shape{20, 1, 21, 20}, Shape{100, 3, 100, 103}})
        {
            SCOPED_TRACE(testing::Message() << "w " << shape.w << " wide " << wide);
            CheckPair(GetParam(), shape);
        }
    }
}

// The pairs that have loops of their own on the wide and on the plain path,
// then others.
const PairCase kFixedPairs[] = {
    {"R8G8B8ToR5G6B5", kPixelFormatR8G8B8, kPixelFormatR5G6B5},
    {"R8G8B8ToR5G5B5", kPixelFormatR8G8B8, kPixelFormatR5G5B5},
    {"R8G8B8ToA8R8G8B8", kPixelFormatR8G8B8, kPixelFormatA8R8G8B8},
    {"R5G6B5ToA8R8G8B8", kPixelFormatR5G6B5, kPixelFormatA8R8G8B8},
    {"A8R8G8B8ToR5G6B5", kPixelFormatA8R8G8B8, kPixelFormatR5G6B5},
    {"R5G5B5ToR5G6B5", kPixelFormatR5G5B5, kPixelFormatR5G6B5},
    {"R8G8B8ToX8R8G8B8", kPixelFormatR8G8B8, kPixelFormatX8R8G8B8},
    {"R5G6B5ToX8R8G8B8", kPixelFormatR5G6B5, kPixelFormatX8R8G8B8},
    {"X8R8G8B8ToR5G6B5", kPixelFormatX8R8G8B8, kPixelFormatR5G6B5},
};

const PairCase kOtherPairs[] = {
    {"B8G8R8ToR5G6B5", kPixelFormatB8G8R8, kPixelFormatR5G6B5},
    {"R8G8B8ToA1R5G5B5", kPixelFormatR8G8B8, kPixelFormatA1R5G5B5},
    {"B5G6R5ToX8R8G8B8", kPixelFormatB5G6R5, kPixelFormatX8R8G8B8},
    {"R4G4B4A4ToA8B8G8R8", kPixelFormatR4G4B4A4, kPixelFormatA8B8G8R8},
    {"R3G3B2ToB8G8R8", kPixelFormatR3G3B2, kPixelFormatB8G8R8},
    {"X8B8G8R8ToB3G3R2", kPixelFormatX8B8G8R8, kPixelFormatB3G3R2},
    {"R3G3B2ToB3G3R2", kPixelFormatR3G3B2, kPixelFormatB3G3R2},
    {"B8G8R8ToR8G8B8", kPixelFormatB8G8R8, kPixelFormatR8G8B8},
    {"A8R8G8B8ToA4R4G4B4", kPixelFormatA8R8G8B8, kPixelFormatA4R4G4B4},
    {"A1R5G5B5ToR8G8B8A8", kPixelFormatA1R5G5B5, kPixelFormatR8G8B8A8},
    {"R8G8B8X8ToX8R8G8B8", kPixelFormatR8G8B8X8, kPixelFormatX8R8G8B8},
    // With the pairs above, every routine of the RGB family.
    {"R3G3B2ToR5G6B5", kPixelFormatR3G3B2, kPixelFormatR5G6B5},
    {"R3G3B2ToA8R8G8B8", kPixelFormatR3G3B2, kPixelFormatA8R8G8B8},
    {"R5G6B5ToR3G3B2", kPixelFormatR5G6B5, kPixelFormatR3G3B2},
    {"R5G6B5ToR8G8B8", kPixelFormatR5G6B5, kPixelFormatR8G8B8},
    {"R8G8B8ToR3G3B2", kPixelFormatR8G8B8, kPixelFormatR3G3B2},
    {"A8R8G8B8ToR8G8B8", kPixelFormatA8R8G8B8, kPixelFormatR8G8B8},
};

std::string PairName(const testing::TestParamInfo<PairCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(FixedPairs, ConvertPairTest, testing::ValuesIn(kFixedPairs), PairName);
INSTANTIATE_TEST_SUITE_P(Convert, ConvertPairTest, testing::ValuesIn(kOtherPairs), PairName);

class FixedPairTest : public testing::TestWithParam<PairCase>
{
};

// Copies pixel (x, y) of the image to the first and last pixels of every row
// and to every fifth one between, so that a key taken from it is met in the
// steps of eight and in the rows' last pixels alike.
void SpreadPixel(CTestImage& image, i32 x, i32 y)
{
    const u32 v = image.Get(x, y);
    for (i32 row = 0; row < i32(image.height); ++row)
    {
        for (i32 col = 0; col < i32(image.width); col += 5)
            image.Put(col, row, v);
        image.Put(i32(image.width) - 1, row, v);
    }
}

// The pairs whose plain loops are their own, in SSE2 and with the faster
// instructions the processor has, against the general loop at
// every width from 1 to 67 (either side of the steps of eight pixels and of
// the 24-bit loads' reach one byte past them), three rows with gaps after
// each (the source bottom-up at odd widths). Keyed by a pixel of the source,
// and by keys that differ from one only beyond the source's bits (no pixel of
// 16 or 24 bits has those) or in the unused byte of 32 bits (the whole value
// counts). Both destinations start alike and must end alike, gaps and guards
// included.
TEST_P(FixedPairTest, MatchesTheGeneralLoopAtEveryWidth)
{
    const PairCase& c = GetParam();
    const CWideLoopsScope plain(false);
    const u32 srcBits = CPixelFormat(c.srcId).bitsPerPixel;
    for (u32 w = 1; w <= 67; ++w)
    {
        const i32 srcPitch = (w % 2 == 1 ? -1 : 1) * i32(w + 3);
        CTestImage src(w, 3, c.srcId, srcPitch);
        FillRandom(src, w);
        SpreadPixel(src, i32(w / 2), 1);
        const u32 pixel = src.Get(i32(w / 2), 1);
        const u32 beyond = srcBits == 32 ? pixel ^ 0x01000000 : pixel | (1u << srcBits);
        struct Keying
        {
            bool keyed;
            u32 key;
        };
        for (const Keying k : {Keying{false, pixel}, Keying{true, pixel}, Keying{true, beyond}})
        {
            SCOPED_TRACE(testing::Message() << "w " << w << " keyed " << k.keyed << " key " << k.key);
            CTestImage general(w, 3, c.dstId, i32(w + 5), 0x5A);
            {
                const CPlainLoopsScope loops(EPlainPixelLoops::kGeneral);
                SoftwareBlitEx(&general, &src, k.keyed, k.key);
            }
            for (const EPlainPixelLoops loops : {EPlainPixelLoops::kSse2, EPlainPixelLoops::kFastest})
            {
                const CPlainLoopsScope scope(loops);
                CTestImage fixed(w, 3, c.dstId, i32(w + 5), 0x5A);
                SoftwareBlitEx(&fixed, &src, k.keyed, k.key);
                ASSERT_EQ(fixed.storage, general.storage) << "loops " << int(loops);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Convert, FixedPairTest, testing::ValuesIn(kFixedPairs), PairName);

struct PixelCase
{
    const char* name;
    u32 srcId;
    u32 dstId;
    u32 in;
    bool keyed;
    u32 key;
    u32 out;
};

class ConvertPixelTest : public testing::TestWithParam<PixelCase>
{
};

TEST_P(ConvertPixelTest, OnePixel)
{
    const PixelCase& c = GetParam();
    CTestImage src(1, 1, c.srcId), dst(1, 1, c.dstId);
    src.Put(0, 0, c.in);
    ConvertImage(&dst, &src, nullptr, c.keyed, c.key);
    EXPECT_EQ(dst.Get(0, 0), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Convert, ConvertPixelTest,
    testing::Values(
        PixelCase{"R5G6B5ToX8R8G8B8", kPixelFormatR5G6B5, kPixelFormatX8R8G8B8, 0xF81F, false, 0, 0x00F800F8},
        PixelCase{"A8R8G8B8ToA4R4G4B4", kPixelFormatA8R8G8B8, kPixelFormatA4R4G4B4, 0x80FF8040, false, 0,
                  0x8F84},
        PixelCase{"OpaqueIntoAlpha", kPixelFormatR5G6B5, kPixelFormatA8R8G8B8, 0x07E0, false, 0, 0xFF00FC00},
        PixelCase{"AlphaNibbleFilled", kPixelFormatR5G6B5, kPixelFormatA4R4G4B4, 0x0000, false, 0, 0xF000},
        PixelCase{"KeyGivesZero", kPixelFormatR5G6B5, kPixelFormatA8R8G8B8, 0xF81F, true, 0xF81F, 0},
        PixelCase{"KeyIsTheRawValue", kPixelFormatR5G6B5, kPixelFormatA8R8G8B8, 0xF81F, true, 0x00FF00FF,
                  0xFFF800F8},
        PixelCase{"KeyIgnoredWhenUnkeyed", kPixelFormatR5G6B5, kPixelFormatA8R8G8B8, 0xF81F, false, 0xF81F,
                  0xFFF800F8},
        PixelCase{"KeyIgnoredForAlphaSource", kPixelFormatA8R8G8B8, kPixelFormatR5G6B5, 0x12345678, true,
                  0x12345678, 0x32AF},
        PixelCase{"KeyIgnoredBetweenAlphaFormats", kPixelFormatA8R8G8B8, kPixelFormatA4R4G4B4, 0x12345678,
                  true, 0x12345678, 0x1357},
        PixelCase{"SameFormatKeyedConverts", kPixelFormatR5G6B5, kPixelFormatR5G6B5, 0x1234, true, 0x1234, 0},
        PixelCase{"SameFormatKeyedKeepsOthers", kPixelFormatR5G6B5, kPixelFormatR5G6B5, 0x1235, true, 0x1234,
                  0x1235},
        PixelCase{"TwentyFourBitsLowByteFirst", kPixelFormatR8G8B8, kPixelFormatX8B8G8R8, 0x112233, false, 0,
                  0x332211}),
    [](const testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });
} // namespace

TEST(Convert, SameFormatWithoutGapsIsOneBlock)
{
    CTestImage src(8, 4, kPixelFormatR5G6B5), dst(8, 4, kPixelFormatR5G6B5);
    FillRandom(src, 1);
    SoftwareBlit(&dst, &src);
    EXPECT_EQ(std::memcmp(dst.data, src.data, 8 * 4 * 2), 0);
}

TEST(Convert, SameFormatWithAWiderDestinationPitchGoesRowByRow)
{
    CTestImage src(8, 4, kPixelFormatR5G6B5), dst(8, 4, kPixelFormatR5G6B5, 11, 0x77);
    FillRandom(src, 2);
    SoftwareBlit(&dst, &src);
    for (i32 y = 0; y < 4; ++y)
    {
        EXPECT_EQ(std::memcmp(dst.PixelAddress(0, y), src.PixelAddress(0, y), 16), 0);
        for (i32 x = 8; x < 11; ++x)
            EXPECT_EQ(dst.Get(x, y), 0x7777u);
    }
    EXPECT_TRUE(dst.GuardsIntact());
}

// A destination wider than the source whose pitch is the source's: the rows
// must land at the destination's own pitch, not run on.
TEST(Convert, SameFormatNarrowerSourceKeepsRows)
{
    CTestImage src(4, 3, kPixelFormatX8R8G8B8, 6), dst(6, 3, kPixelFormatX8R8G8B8, 6);
    FillRandom(src, 3);
    SoftwareBlit(&dst, &src);
    for (i32 y = 0; y < 3; ++y)
        for (i32 x = 0; x < 4; ++x)
            ASSERT_EQ(dst.Get(x, y), src.Get(x, y));
    for (i32 y = 0; y < 3; ++y)
        EXPECT_EQ(dst.Get(4, y), 0u);
}

TEST(Convert, OnlyTheCommonTopLeftIsConverted)
{
    CTestImage src(640, 480, kPixelFormatR5G6B5), dst(320, 200, kPixelFormatX8R8G8B8);
    FillRandom(src, 4);
    SoftwareBlit(&dst, &src);
    for (i32 y = 0; y < 200; y += 13)
        for (i32 x = 0; x < 320; x += 7)
            ASSERT_EQ(dst.Get(x, y), ConvertPixel(&dst.format, &src.format, src.Get(x, y)));
    EXPECT_EQ(dst.Get(319, 199), ConvertPixel(&dst.format, &src.format, src.Get(319, 199)));
    EXPECT_TRUE(dst.GuardsIntact());

    // And the other way round nothing outside the small source is touched.
    CTestImage small(5, 3, kPixelFormatR5G6B5, 0, 0x11), big(9, 6, kPixelFormatR5G6B5, 0, 0x22);
    SoftwareBlit(&big, &small);
    EXPECT_EQ(big.Get(4, 2), 0x1111u);
    EXPECT_EQ(big.Get(5, 2), 0x2222u);
    EXPECT_EQ(big.Get(0, 3), 0x2222u);
}

TEST(Convert, UnsupportedPairsLeaveTheDestination)
{
    struct Pair
    {
        u32 srcId, dstId;
    };
    for (const Pair& p :
         {Pair{kPixelFormatL8, kPixelFormatR5G6B5}, Pair{kPixelFormatR5G6B5, kPixelFormatL8},
          Pair{kPixelFormatDxt1, kPixelFormatR5G6B5}, Pair{kPixelFormatPalette8, kPixelFormatR5G6B5},
          Pair{kPixelFormatR5G6B5, kPixelFormatD16}, Pair{kPixelFormatS8, kPixelFormatS16}})
    {
        CTestImage src(3, 2, p.srcId, 0, 0x33), dst(3, 2, p.dstId, 0, 0x44);
        ConvertImage(&dst, &src, nullptr, false, 0);
        EXPECT_EQ(dst.storage[CTestImage::kGuard], 0x44) << std::hex << p.srcId << " " << p.dstId;
    }

    // An rgb format of a depth without a routine.
    const CPixelFormat rgb12(12, kPixelFormatRgb, 0, 0xF00, 0xF0, 0xF, 0);
    CTestImage odd(2, 2, rgb12, 0, 0x55), dst(2, 2, kPixelFormatR5G6B5, 0, 0x44);
    ConvertImage(&dst, &odd, nullptr, false, 0);
    EXPECT_EQ(dst.Get(0, 0), 0x4444u);

    // FourCC formats have no bytes to copy even between equal formats.
    CTestImage dxtSrc(4, 4, kPixelFormatDxt1, 0, 0x12), dxtDst(4, 4, kPixelFormatDxt1, 0, 0x34);
    ConvertImage(&dxtDst, &dxtSrc, nullptr, false, 0);
    EXPECT_EQ(dxtDst.storage[CTestImage::kGuard], 0x34);
}

class PaletteTest : public testing::Test
{
protected:
    // Entries i = 0x00RRGGBB with red i, green 255 - i, blue i / 2, in
    // x8r8g8b8.
    CTestImage palette{256, 1, kPixelFormatX8R8G8B8};
    CTestImage indices{5, 2, kPixelFormatPalette8};

    void SetUp() override
    {
        for (i32 i = 0; i < 256; ++i)
            palette.Put(i, 0, (u32(i) << 16) | (u32(255 - i) << 8) | u32(i / 2));
        const u8 values[10] = {0, 1, 7, 128, 255, 7, 7, 3, 200, 9};
        for (i32 i = 0; i < 10; ++i)
            indices.Put(i % 5, i / 5, values[i]);
    }
};

TEST_F(PaletteTest, EqualFormatsCopyRawEntries)
{
    CTestImage dst(5, 2, kPixelFormatX8R8G8B8);
    SoftwareBlitPalette(&dst, &indices, &palette);
    for (i32 y = 0; y < 2; ++y)
        for (i32 x = 0; x < 5; ++x)
            EXPECT_EQ(dst.Get(x, y), palette.Get(i32(indices.Get(x, y)), 0));
}

TEST_F(PaletteTest, KeyedConvertsAndTheKeyIndexGivesZero)
{
    CTestImage dst(5, 2, kPixelFormatX8R8G8B8);
    SoftwareBlitPaletteKeyed(&dst, &indices, &palette, 7);
    EXPECT_EQ(dst.Get(2, 0), 0u);
    EXPECT_EQ(dst.Get(0, 1), 0u);
    // Converted entries: x8r8g8b8 has no alpha, so the value is unchanged.
    EXPECT_EQ(dst.Get(1, 0), palette.Get(1, 0));
    EXPECT_EQ(dst.Get(3, 0), palette.Get(128, 0));
}

TEST_F(PaletteTest, OtherDepthsConvertAndMakeOpaque)
{
    CTestImage d16(5, 2, kPixelFormatR5G6B5), d32(5, 2, kPixelFormatA8R8G8B8), d24(5, 2, kPixelFormatR8G8B8),
        d8(5, 2, kPixelFormatR3G3B2);
    SoftwareBlitPalette(&d16, &indices, &palette);
    SoftwareBlitPalette(&d32, &indices, &palette);
    SoftwareBlitPalette(&d24, &indices, &palette);
    SoftwareBlitPalette(&d8, &indices, &palette);
    for (i32 y = 0; y < 2; ++y)
    {
        for (i32 x = 0; x < 5; ++x)
        {
            const u32 e = palette.Get(i32(indices.Get(x, y)), 0);
            EXPECT_EQ(d16.Get(x, y), ConvertPixel(&d16.format, &palette.format, e));
            EXPECT_EQ(d32.Get(x, y), 0xFF000000 | e);
            EXPECT_EQ(d24.Get(x, y), e);
            EXPECT_EQ(d8.Get(x, y), ConvertPixel(&d8.format, &palette.format, e));
        }
    }
}

TEST_F(PaletteTest, SixteenAndTwentyFourBitPalettes)
{
    CTestImage pal16(256, 1, kPixelFormatR5G6B5), pal24(256, 1, kPixelFormatB8G8R8);
    for (i32 i = 0; i < 256; ++i)
    {
        pal16.Put(i, 0, u32(i) * 257);
        pal24.Put(i, 0, u32(i) * 0x010203);
    }
    CTestImage to8(5, 2, kPixelFormatR3G3B2), to32(5, 2, kPixelFormatX8R8G8B8);
    SoftwareBlitPalette(&to8, &indices, &pal16);
    SoftwareBlitPalette(&to32, &indices, &pal24);
    for (i32 y = 0; y < 2; ++y)
    {
        for (i32 x = 0; x < 5; ++x)
        {
            const i32 i = i32(indices.Get(x, y));
            EXPECT_EQ(to8.Get(x, y), ConvertPixel(&to8.format, &pal16.format, pal16.Get(i, 0)));
            EXPECT_EQ(to32.Get(x, y), ConvertPixel(&to32.format, &pal24.format, pal24.Get(i, 0)));
        }
    }
}

// A palette shorter than 256 entries is never read past its end: indices
// beyond it give 0.
TEST_F(PaletteTest, IndicesBeyondThePaletteGiveZero)
{
    CTestImage shortPalette(8, 1, kPixelFormatX8R8G8B8);
    for (i32 i = 0; i < 8; ++i)
        shortPalette.Put(i, 0, 0x00101010u * u32(i + 1));
    CTestImage dst(5, 2, kPixelFormatX8R8G8B8, 0, 0x99);
    SoftwareBlitPalette(&dst, &indices, &shortPalette);
    EXPECT_EQ(dst.Get(0, 0), 0x00101010u);
    EXPECT_EQ(dst.Get(2, 0), 0x00808080u);
    EXPECT_EQ(dst.Get(3, 0), 0u); // 128
    EXPECT_EQ(dst.Get(4, 0), 0u); // 255
    EXPECT_EQ(dst.Get(4, 1), 0u); // 9
    EXPECT_TRUE(shortPalette.GuardsIntact());

    // A palette of two rows without a gap holds all their entries; with a
    // gap only its first row counts.
    CTestImage twoRows(4, 2, kPixelFormatX8R8G8B8), gapped(4, 2, kPixelFormatX8R8G8B8, 6);
    EXPECT_EQ(GetPaletteEntryCount(&twoRows), 8u);
    EXPECT_EQ(GetPaletteEntryCount(&gapped), 4u);
}

// Every routine of the palette family: palettes of 16, 24 and 32 bits into
// destinations of 8, 16, 24 and 32 bits, plain and keyed.
TEST_F(PaletteTest, EveryPaletteAndDestinationDepth)
{
    for (const u32 palId : {kPixelFormatR5G6B5, kPixelFormatR8G8B8, kPixelFormatX8R8G8B8})
    {
        CTestImage pal(256, 1, palId);
        for (i32 i = 0; i < 256; ++i)
            pal.Put(i, 0, palette.Get(i, 0) * 0x9E3779B1u);
        for (const u32 dstId : {kPixelFormatR3G3B2, kPixelFormatR5G6B5, kPixelFormatR8G8B8, kPixelFormatA8R8G8B8})
        {
            for (const bool keyed : {false, true})
            {
                CTestImage dst(5, 2, dstId, 7, 0x5A);
                SoftwareBlitPaletteEx(&dst, &indices, &pal, keyed, 7);
                for (i32 y = 0; y < 2; ++y)
                {
                    for (i32 x = 0; x < 5; ++x)
                    {
                        const u32 i = indices.Get(x, y), e = pal.Get(i32(i), 0);
                        u32 want = ConvertPixel(&dst.format, &pal.format, e) | dst.format.alphaMask;
                        if (!keyed && pal.format == dst.format)
                            want = e;
                        else if (keyed && i == 7)
                            want = 0;
                        ASSERT_EQ(dst.Get(x, y), want) << std::hex << palId << " into " << dstId << " keyed "
                                                       << keyed << " at " << x << "," << y;
                    }
                    ASSERT_EQ(dst.PixelAddress(5, y)[0], 0x5A); // the gap at the row's end
                }
                EXPECT_TRUE(dst.GuardsIntact());
            }
        }
    }
}

TEST_F(PaletteTest, UnsupportedPaletteCasesDoNothing)
{
    CTestImage dst(5, 2, kPixelFormatX8R8G8B8, 0, 0x66);
    CTestImage lumPalette(256, 1, kPixelFormatL8);
    SoftwareBlitPalette(&dst, &indices, &lumPalette);
    EXPECT_EQ(dst.Get(0, 0), 0x66666666u);

    CTestImage wideIndices(5, 2, kPixelFormatPalette16);
    SoftwareBlitPalette(&dst, &wideIndices, &palette);
    EXPECT_EQ(dst.Get(0, 0), 0x66666666u);

    CTestImage pal8(256, 1, kPixelFormatR3G3B2);
    SoftwareBlitPalette(&dst, &indices, &pal8);
    EXPECT_EQ(dst.Get(0, 0), 0x66666666u);
}

namespace
{
// Conversions that read no palette work the same when the caller's palette
// is empty (no entries: no pixels).
struct EmptyPaletteCase
{
    const char* name;
    u32 srcId;
    u32 dstId;
};

class EmptyPaletteTest : public testing::TestWithParam<EmptyPaletteCase>
{
};

TEST_P(EmptyPaletteTest, ConvertsAsWithoutAPalette)
{
    const EmptyPaletteCase& c = GetParam();
    CTestImage src(5, 3, c.srcId), expected(5, 3, c.dstId, 0, 0x5A), dst(5, 3, c.dstId, 0, 0x5A);
    FillRandom(src, 7);
    if (c.srcId == kPixelFormatD32)
        for (i32 i = 0; i < 15; ++i)
        {
            const float depth = float(i) / 15.0f;
            std::memcpy(src.PixelAddress(i % 5, i / 5), &depth, 4);
        }
    CTestImage empty(0, 0, kPixelFormatX8R8G8B8);
    empty.data = empty.lockedData = nullptr;
    ConvertImage(&expected, &src, nullptr, false, 0);
    SoftwareBlitPalette(&dst, &src, &empty);
    const CTestImage untouched(5, 3, c.dstId, 0, 0x5A);
    EXPECT_NE(expected.storage, untouched.storage);
    EXPECT_EQ(dst.storage, expected.storage);
}

INSTANTIATE_TEST_SUITE_P(
    Convert, EmptyPaletteTest,
    testing::Values(EmptyPaletteCase{"SameFormat", kPixelFormatR5G6B5, kPixelFormatR5G6B5},
                    EmptyPaletteCase{"RgbToRgb", kPixelFormatX8R8G8B8, kPixelFormatR5G6B5},
                    EmptyPaletteCase{"Depth", kPixelFormatD32, kPixelFormatZ16}),
    [](const testing::TestParamInfo<EmptyPaletteCase>& info) { return std::string(info.param.name); });
} // namespace

TEST_F(PaletteTest, AnEmptyPaletteGivesNothingToIndices)
{
    CTestImage dst(5, 2, kPixelFormatX8R8G8B8, 0, 0x66);
    CTestImage empty(0, 0, kPixelFormatX8R8G8B8);
    empty.data = empty.lockedData = nullptr;
    SoftwareBlitPalette(&dst, &indices, &empty);
    EXPECT_EQ(dst.Get(0, 0), 0x66666666u);
    EXPECT_TRUE(dst.GuardsIntact());
}

namespace
{
struct DepthCase
{
    const char* name;
    u32 dstId;
    float in;
    u32 out;
};

class ConvertDepthTest : public testing::TestWithParam<DepthCase>
{
};

TEST_P(ConvertDepthTest, Value)
{
    CTestImage src(1, 1, kPixelFormatD32), dst(1, 1, GetParam().dstId, 0, 0x77);
    float f = GetParam().in;
    std::memcpy(src.data, &f, 4);
    SoftwareBlit(&dst, &src);
    EXPECT_EQ(dst.Get(0, 0), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Convert, ConvertDepthTest,
                         testing::Values(DepthCase{"Z16One", kPixelFormatZ16, 1.0f, 0xFFFF},
                                         DepthCase{"Z16Half", kPixelFormatZ16, 0.5f, 0x7FFF},
                                         DepthCase{"Z32Quarter", kPixelFormatZ32, 0.25f, 0x20000000},
                                         DepthCase{"Z32One", kPixelFormatZ32, 1.0f, 0x80000000},
                                         DepthCase{"D16Zero", kPixelFormatD16, 0.0f, 0},
                                         DepthCase{"D16One", kPixelFormatD16, 1.0f, 0xF800},
                                         DepthCase{"D16Half", kPixelFormatD16, 0.5f, 0xF000},
                                         DepthCase{"D16ThreeQuarters", kPixelFormatD16, 0.75f, 0xF400},
                                         // v = 5: exponent 2, the bits below it shifted up.
                                         DepthCase{"D16Tiny", kPixelFormatD16, 5.0f / 2147483648.0f,
                                                   2 * 2048 + 0x200},
                                         DepthCase{"D24Untouched", kPixelFormatD24, 0.5f, 0x777777}),
                         [](const testing::TestParamInfo<DepthCase>& info)
                         { return std::string(info.param.name); });
} // namespace

TEST(Convert, IntegerDepthSourcesAreNotReadAsFloats)
{
    CTestImage z32(1, 1, kPixelFormatZ32), z16(1, 1, kPixelFormatZ16, 0, 0x77),
        d16(1, 1, kPixelFormatD16, 0, 0x77);
    z32.Put(0, 0, 0x3F800000); // the bits of 1.0f
    SoftwareBlit(&z16, &z32);
    SoftwareBlit(&d16, &z32);
    EXPECT_EQ(z16.Get(0, 0), 0x7777u);
    EXPECT_EQ(d16.Get(0, 0), 0x7777u);
}

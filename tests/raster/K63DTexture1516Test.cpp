// The Texture16 and Texture8 rows of the 3DNow! class (rows 137-240, run
// here with the feature word forced): the colour operations on both 16-bit
// layouts, the spans on state set by hand (lengths, lanes, levels, keys,
// depth), and every row against its C twin through the twin harness.
#include "TwinHarness.h"

#include "raster/MipmapImage.h"
#include "raster/SetupState.h"
#include "raster/ShadeTable.h"
#include "raster/k63d/PixelOps.h"
#include "raster/k63d/Routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace TwinHarness;
using K63D::Pixel1516::EOp;

namespace
{
constexpr u32 kClass3DNow = kFeature3DNow | kFeatureMmx;

struct CLayout
{
    u32 split, high;
};
constexpr CLayout k565{0x07E0F81Fu, 0xF80000E0u}, k555{0x03E07C1Fu, 0xFC0080E0u};

// --- The operations.

struct COpCase
{
    const char* name;
    bool is565;
    EOp op;
    bool shade;
    u16 texel, target, lane;
    u32 fr, fg, fb;
    u16 expected;
};

const COpCase kOpCases[] = {
    {"Modulate565White", true, EOp::Copy, true, 0xFFFF, 0x1234, 32767, 0, 0, 0, 0xF7BE},
    {"Modulate555White", false, EOp::Copy, true, 0x7FFF, 0x1234, 32767, 0, 0, 0, 0x77DE},
    {"ModulateAtZero", true, EOp::Copy, true, 0xFFFF, 0x1234, 0, 0, 0, 0, 0x0000},
    {"Modulate555ClearsBit15", false, EOp::Copy, true, 0xFFFF, 0, 32767, 0, 0, 0, 0x77DE},
    {"Copy555KeepsBit15", false, EOp::Copy, false, 0xFFFF, 0, 0, 0, 0, 0, 0xFFFF},
    {"AddHalves", true, EOp::Add, false, 0x8410, 0x8410, 0, 0, 0, 0, 0xFFFF},
    {"AddBlack", true, EOp::Add, false, 0x0000, 0x1234, 0, 0, 0, 0, 0x1234},
    {"AddToWhite", true, EOp::Add, false, 0x5555, 0xFFFF, 0, 0, 0, 0, 0xFFFF},
    {"Add555ClearsBit15", false, EOp::Add, false, 0x0000, 0xFFFF, 0, 0, 0, 0, 0x7FFF},
    {"Add555Channels", false, EOp::Add, false, 0x4210, 0x4210, 0, 0, 0, 0, 0x7FFF},
    {"AddModulated", true, EOp::Add, true, 0xFFFF, 0x0000, 32767, 0, 0, 0, 0xF7BE},
    {"SrcSubDestEqual", true, EOp::SrcSubDest, false, 0x9ABC, 0x9ABC, 0, 0, 0, 0, 0x0000},
    {"SrcSubDestChannels", true, EOp::SrcSubDest, false, 0xF820, 0x0841, 0, 0, 0, 0, 0xF000},
    {"DestSubSrcBlackTexel", true, EOp::DestSubSrc, false, 0x0000, 0x9ABC, 0, 0, 0, 0, 0x9ABC},
    {"AddVarHalfBlue31Adds30", true, EOp::AddVar, false, 0x07FF, 0x0000, 0, 16, 16, 16, 0x07FE},
    {"AddVarFullSaturates", true, EOp::AddVar, false, 0x87E0, 0x0000, 0, 32, 32, 32, 0xFFE0},
    {"AddVarZeroKeepsTarget", true, EOp::AddVar, false, 0xFFFF, 0x1234, 0, 0, 0, 0, 0x1234},
    {"AddVarNegativeFactorsReadZero", true, EOp::AddVar, false, 0xFFFF, 0x1234, 0, 0xFFF0, 0xFFF0, 0xFFF0, 0x1234},
    {"AddVarLargeFactorsReadThirtyTwo", true, EOp::AddVar, false, 0x87E0, 0x0000, 0, 100, 100, 100, 0xFFE0},
    {"AddVarZero555ClearsBit15", false, EOp::AddVar, false, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0x7FFF},
    {"SrcSubDestVarZeroIsBlack", true, EOp::SrcSubDestVar, false, 0xFFFF, 0x1234, 0, 0, 0, 0, 0x0000},
    {"SrcSubDestVarFull", true, EOp::SrcSubDestVar, false, 0x4208, 0x0841, 0, 32, 32, 32, 0x7BCF},
    {"DestSubSrcVarHalf", true, EOp::DestSubSrcVar, false, 0xFFFF, 0xFFFF, 0, 16, 16, 16, 0x0801},
    {"DestSubSrcVar555Red", false, EOp::DestSubSrcVar, false, 0x7C00, 0x7C00, 0, 16, 16, 16, 0x0400},
    {"BlendFullStoresModulated", true, EOp::Blend, true, 0xFFFF, 0x1234, 32767, 32, 32, 32, 0xF7BE},
    {"BlendZeroKeepsTarget", true, EOp::Blend, true, 0xFFFF, 0x1234, 32767, 0, 0, 0, 0x1234},
    {"BlendHalfOfWhite", true, EOp::Blend, true, 0xFFFF, 0x0000, 32767, 16, 16, 16, 0x7BCF},
    {"BlendHalfBlackTexel", true, EOp::Blend, true, 0x0000, 0xFFFF, 32767, 16, 16, 16, 0x7BEF},
    {"Blend555FullRedKeepsLowBit0", false, EOp::Blend, true, 0x7FFF, 0x0000, 32767, 32, 32, 32, 0x73DE},
    {"Blend555FullRedKeepsLowBit1", false, EOp::Blend, true, 0x7FFF, 0x0400, 32767, 32, 32, 32, 0x77DE},
    {"Blend555OddFactorsRedKeepsLowBit", false, EOp::Blend, true, 0x7FFF, 0x0000, 32767, 17, 17, 17, 0x39EF},
    // Three mixed sets (texel, target, Fr/Fg/Fb) through every combining
    // operation, the blend at full intensity.
    {"Set565AAdd", true, EOp::Add, false, 0xF81F, 0x0841, 0, 8, 16, 32, 0xF85F},
    {"Set565ASrcSubDest", true, EOp::SrcSubDest, false, 0xF81F, 0x0841, 0, 8, 16, 32, 0xF01E},
    {"Set565ADestSubSrc", true, EOp::DestSubSrc, false, 0xF81F, 0x0841, 0, 8, 16, 32, 0x0040},
    {"Set565AAddVar", true, EOp::AddVar, false, 0xF81F, 0x0841, 0, 8, 16, 32, 0x785F},
    {"Set565ASrcSubDestVar", true, EOp::SrcSubDestVar, false, 0xF81F, 0x0841, 0, 8, 16, 32, 0x681E},
    {"Set565ADestSubSrcVar", true, EOp::DestSubSrcVar, false, 0xF81F, 0x0841, 0, 8, 16, 32, 0x0040},
    {"Set565ABlend", true, EOp::Blend, true, 0xF81F, 0x0841, 32767, 8, 16, 32, 0x403E},
    {"Set565BAdd", true, EOp::Add, false, 0x18A3, 0x528A, 0, 24, 24, 24, 0x6B2D},
    {"Set565BSrcSubDest", true, EOp::SrcSubDest, false, 0x18A3, 0x528A, 0, 24, 24, 24, 0x0000},
    {"Set565BDestSubSrc", true, EOp::DestSubSrc, false, 0x18A3, 0x528A, 0, 24, 24, 24, 0x39E7},
    {"Set565BAddVar", true, EOp::AddVar, false, 0x18A3, 0x528A, 0, 24, 24, 24, 0x736E},
    {"Set565BSrcSubDestVar", true, EOp::SrcSubDestVar, false, 0x18A3, 0x528A, 0, 24, 24, 24, 0x0000},
    {"Set565BDestSubSrcVar", true, EOp::DestSubSrcVar, false, 0x18A3, 0x528A, 0, 24, 24, 24, 0x31A6},
    {"Set565BBlend", true, EOp::Blend, true, 0x18A3, 0x528A, 32767, 24, 24, 24, 0x2104},
    {"Set555Add", false, EOp::Add, false, 0x7BEF, 0x0C63, 0, 16, 16, 16, 0x7FF2},
    {"Set555SrcSubDest", false, EOp::SrcSubDest, false, 0x7BEF, 0x0C63, 0, 16, 16, 16, 0x6F8C},
    {"Set555DestSubSrc", false, EOp::DestSubSrc, false, 0x7BEF, 0x0C63, 0, 16, 16, 16, 0x0000},
    {"Set555AddVar", false, EOp::AddVar, false, 0x7BEF, 0x0C63, 0, 16, 16, 16, 0x7FF1},
    {"Set555SrcSubDestVar", false, EOp::SrcSubDestVar, false, 0x7BEF, 0x0C63, 0, 16, 16, 16, 0x6F8B},
    {"Set555DestSubSrcVar", false, EOp::DestSubSrcVar, false, 0x7BEF, 0x0C63, 0, 16, 16, 16, 0x0000},
    {"Set555Blend", false, EOp::Blend, true, 0x7BEF, 0x0C63, 32767, 16, 16, 16, 0x3E08},
};

u16 ApplyCase(const COpCase& c)
{
    const CLayout l = c.is565 ? k565 : k555;
    const K63D::Pixel1516::COps k(l.split, l.high, c.fr, c.fg, c.fb);
    using namespace K63D::Pixel1516;
    switch (c.op)
    {
    case EOp::Copy:
        return c.shade ? Apply<EOp::Copy, true>(k, c.texel, c.target, c.lane)
                       : Apply<EOp::Copy, false>(k, c.texel, c.target, c.lane);
    case EOp::Add:
        return c.shade ? Apply<EOp::Add, true>(k, c.texel, c.target, c.lane)
                       : Apply<EOp::Add, false>(k, c.texel, c.target, c.lane);
    case EOp::SrcSubDest:
        return Apply<EOp::SrcSubDest, false>(k, c.texel, c.target, c.lane);
    case EOp::DestSubSrc:
        return Apply<EOp::DestSubSrc, false>(k, c.texel, c.target, c.lane);
    case EOp::AddVar:
        return Apply<EOp::AddVar, false>(k, c.texel, c.target, c.lane);
    case EOp::SrcSubDestVar:
        return Apply<EOp::SrcSubDestVar, false>(k, c.texel, c.target, c.lane);
    case EOp::DestSubSrcVar:
        return Apply<EOp::DestSubSrcVar, false>(k, c.texel, c.target, c.lane);
    case EOp::Blend:
        return Apply<EOp::Blend, true>(k, c.texel, c.target, c.lane);
    }
    return 0;
}

// The linear Texture16 span of each operation (no key), by (op, shade).
RasterRoutine SpanOf(EOp op, bool shade)
{
    using namespace K63D;
    switch (op)
    {
    case EOp::Copy:
        return shade ? Texture16LinearGouraudmono1516K63D : Texture16Linear1516K63D;
    case EOp::Add:
        return shade ? Texture16LinearAddTransparencyGouraudmono1516K63D : Texture16LinearAddTransparency1516K63D;
    case EOp::SrcSubDest:
        return Texture16LinearSrcSubDestTransparency1516K63D;
    case EOp::DestSubSrc:
        return Texture16LinearDestSubSrcTransparency1516K63D;
    case EOp::AddVar:
        return Texture16LinearAddVarTransparency1516K63D;
    case EOp::SrcSubDestVar:
        return Texture16LinearSrcSubDestVarTransparency1516K63D;
    case EOp::DestSubSrcVar:
        return Texture16LinearDestSubSrcVarTransparency1516K63D;
    case EOp::Blend:
        return Texture16LinearVarTransparencyGouraudmono1516K63D;
    }
    return nullptr;
}

// One 80-pixel target line (plus canaries) and depth line, a 256 x 256
// 16-bit texture bound through a context (texel (c, r) = c | r << 8 unless
// a test fills it) and an 8-bit one with its shade table; Run calls a span
// over [x0, x1) with the left edge at x = 0.5 (dx = 0.5 at pixel 0).
class K63D1516SpanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (u32 k = 0; k < 65536; ++k)
            SetTexel(k, u16(k));
        CreateShadedTexture(shaded, 256, 256);
        r.SetTexture(&texture);
        line.assign(kLine + 4, 0x1111);
        depth.assign(kLine + 4, 0);
        SetupState.destLine = reinterpret_cast<u8*>(line.data());
        SetupState.depthLine = reinterpret_cast<u8*>(depth.data());
        left = EdgeRecord{};
        left.x = 0.5f;
        left.q = 1.0f;
        SetupState.leftEdge = &left;
        RasterState.dudx = RasterState.dvdx = RasterState.dwdx = RasterState.didx = 0.0f;
        RasterState.dudx32 = RasterState.dvdx32 = RasterState.dwdx32 = 0.0f;
        SetupState.dudxFixed = SetupState.dvdxFixed = SetupState.dqdxFixed = SetupState.didxFixed = 0;
        Step(0);
        Layout(k565);
        Factors(32, 32, 32);
        RasterState.colorKey = 0xFFFFFFFFu;
    }
    static void Layout(const CLayout& l)
    {
        RasterState.spreadMask64[0] = RasterState.spreadMask64[1] = l.split;
        RasterState.packMask64[0] = RasterState.packMask64[1] = l.high;
    }
    static void Factors(u16 fr, u16 fg, u16 fb)
    {
        RasterState.varRed = fr;
        RasterState.varGreen = fg;
        RasterState.varBlue = fb;
    }
    // The per-pixel intensity step: iStep and iStep2 = 2 iStep mod 2^16.
    static void Step(i32 iStep)
    {
        SetupState.didxFixed = iStep & 0xFFFF;
        RasterState.didx = float(i16(u16(iStep)));
        for (u16& lane : SetupState.didxPair)
            lane = u16(2 * iStep);
    }
    void SetTexel(u32 index, u16 t) { std::memcpy(texture.bytes.data() + index * 2, &t, 2); }
    void FillTexture(u16 t)
    {
        for (u32 k = 0; k < 65536; ++k)
            SetTexel(k, t);
    }
    // The shade table's entry of level L for index t.
    void SetEntry(u32 level, u32 t, u16 colour) { std::memcpy(shaded.data - kShadeTableBytes + level * 512 + t * 2, &colour, 2); }
    void UseShaded() { r.SetTexture(&shaded); }
    void Run(RasterRoutine span, i32 x0, i32 x1)
    {
        SetupState.spanLeft = x0;
        SetupState.spanRight = x1;
        span();
    }
    // The prepared u of column c: one column spans 2^(texShift - 6) units.
    static float Column(float c) { return c * 1024.0f; }

    static constexpr u32 kLine = 80;
    CRasterizer r;
    COwnedImage texture{256, 256, kPixelFormatR5G6B5};
    CMipmapImage shaded;
    std::vector<u16> line;
    std::vector<u32> depth;
    EdgeRecord left{};
};

class K63DOpTest : public K63D1516SpanTest, public ::testing::WithParamInterface<COpCase>
{
};

// Each case on the function, then through the linear span of its member on
// a pair and its odd last pixel.
TEST_P(K63DOpTest, StoresTheDefinedWord)
{
    const COpCase& c = GetParam();
    EXPECT_EQ(ApplyCase(c), c.expected);
    Layout(c.is565 ? k565 : k555);
    Factors(u16(c.fr), u16(c.fg), u16(c.fb));
    FillTexture(c.texel);
    line.assign(line.size(), c.target);
    left.intensity = float(c.lane);
    Run(SpanOf(c.op, c.shade), 0, 3);
    for (u32 x = 0; x < 3; ++x)
        EXPECT_EQ(line[x], c.expected) << x;
    EXPECT_EQ(line[3], c.target);
}

INSTANTIATE_TEST_SUITE_P(Cases, K63DOpTest, ::testing::ValuesIn(kOpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The key: the texel zero-extended against all 32 bits; the members without
// Opacity draw a texel equal to the key.
TEST_F(K63D1516SpanTest, KeyOnTheRawTexel)
{
    FillTexture(0xF81F);
    RasterState.colorKey = 0x0000F81Fu;
    Run(K63D::Texture16LinearOpacity1516K63D, 0, 4);
    EXPECT_EQ(line[0], 0x1111);
    Run(K63D::Texture16Linear1516K63D, 0, 1);
    EXPECT_EQ(line[0], 0xF81F);
    line.assign(line.size(), 0x1111);
    RasterState.colorKey = 0x0001F81Fu;
    Run(K63D::Texture16LinearOpacity1516K63D, 0, 4);
    EXPECT_EQ(line[3], 0xF81F);
    // Keyed before the modulation: the raw texel, not the shaded one.
    line.assign(line.size(), 0x1111);
    RasterState.colorKey = 0x0000F81Fu;
    left.intensity = 16384.0f;
    Run(K63D::Texture16LinearGouraudmonoOpacity1516K63D, 0, 4);
    EXPECT_EQ(line[2], 0x1111);
}

// A pair whose first texel is keyed: the second pixel alone, with its own
// lane (lanes 8192 and 16384: factors 8 and 16), and the pixels after the
// pair keep their own texels.
TEST_F(K63D1516SpanTest, KeyedFirstOfAPair)
{
    for (u32 k = 0; k < 65536; ++k)
        SetTexel(k, (k & 255) == 0 ? 0x1234 : 0xFFFF);
    RasterState.colorKey = 0x1234;
    RasterState.dudx = Column(1.0f);
    SetupState.dudxFixed = i32(u32(Column(1.0f)) << 6);
    left.u = Column(0.0f) - 0.5f * Column(1.0f) + 10.0f; // column k at pixel k
    left.intensity = 8192.0f - 0.5f * 8192.0f;
    Step(8192);
    for (RasterRoutine span :
         {K63D::Texture16LinearGouraudmonoOpacity1516K63D, K63D::Texture16LinearVarTransparencyOpacityGouraudmono1516K63D,
          K63D::Texture16FastPerspectiveOpacityGouraudmono1516K63D})
    {
        line.assign(line.size(), 0x0000);
        RasterState.dudx32 = RasterState.dudx * 32.0f;
        Run(span, 0, 4);
        EXPECT_EQ(line[0], 0x0000);
        EXPECT_EQ(line[1], 0x7BEF); // white at factor 16
        EXPECT_EQ(line[2], 0xBDF7); // factor 24
        EXPECT_EQ(line[3], 0xF7BE); // 32768 saturated to 32767: factor 31
    }
}

// Lengths: exactly n pixels, the one-pixel path, pairs, the odd last pixel,
// blocks and remainders; nothing at xEnd or beyond, in target and depth.
TEST_F(K63D1516SpanTest, Lengths)
{
    FillTexture(0xABCD);
    Factors(16, 16, 16);
    left.intensity = 20000.0f;
    const RasterRoutine spans[] = {K63D::Texture16Linear1516K63D,
                                   K63D::Texture16FastPerspective1516K63D,
                                   K63D::Texture16FastPerspectiveVarTransparencyGouraudmono1516K63D,
                                   K63D::Zi32Texture16FastPerspectiveAddVarTransparency1516K63D,
                                   K63D::Zi32Texture16LinearGouraudmono1516K63D,
                                   K63D::Texture8FastPerspectiveGouraudmono1516K63D,
                                   K63D::Zi32Texture8LinearOpacity1516K63D};
    for (u32 t = 0; t < 256; ++t)
        for (u32 level = 0; level < kShadeTableRows; ++level)
            SetEntry(level, t, 0x5A5A);
    for (std::size_t s = 0; s < std::size(spans); ++s)
    {
        if (s == 5)
            UseShaded();
        for (i32 n : {1, 2, 3, 31, 32, 33, 34, 63, 64, 65})
        {
            SCOPED_TRACE(std::to_string(s) + " n " + std::to_string(n));
            line.assign(line.size(), 0x1111);
            depth.assign(depth.size(), 0);
            Run(spans[s], 3, 3 + n);
            for (i32 x = 0; x < i32(kLine); ++x)
                ASSERT_EQ(line[std::size_t(x)] != 0x1111, x >= 3 && x < 3 + n) << x;
            for (i32 x = 3 + n; x < i32(depth.size()); ++x)
                ASSERT_EQ(depth[std::size_t(x)], 0u) << x;
        }
    }
}

// Lanes: a linear span's lane 1 is iStart + iStep modulo 2^16, a
// perspective span's the same sum saturating; then each pair adds iStep2
// saturating, never restarted at a block.
TEST_F(K63D1516SpanTest, LanesLinearWrapPerspectiveSaturates)
{
    FillTexture(0xFFFF);
    left.intensity = 30000.0f - 0.5f * 3000.0f;
    Step(3000);
    RasterState.didx = 0.0f; // iStart 28500: the first pixel at 28500
    Run(K63D::Texture16LinearGouraudmono1516K63D, 0, 6);
    // Lanes 28500 (27), 31500 (30); 32767 (31) held from the second pair on.
    const u16 expected[6] = {0xD6BA, 0xEF7D, 0xF7BE, 0xF7BE, 0xF7BE, 0xF7BE};
    for (u32 x = 0; x < 6; ++x)
        EXPECT_EQ(line[x], expected[x]) << x;
    left.intensity = 30000.0f;
    Run(K63D::Texture16LinearGouraudmono1516K63D, 0, 2);
    EXPECT_EQ(line[1], 0xFFFF); // 33000 mod 2^16: factor 32 (read clamped)
    Run(K63D::Texture16FastPerspectiveGouraudmono1516K63D, 0, 2);
    EXPECT_EQ(line[1], 0xF7BE); // saturated at 32767: factor 31
}

// Levels: bits 10 to 14 of the lane, level 3 + (lane >> 10); the shaded
// entry replaces the modulated texel. Entries hold their level in green.
TEST_F(K63D1516SpanTest, Texture8Levels)
{
    UseShaded();
    std::memset(shaded.data, 7, 65536);
    for (u32 level = 0; level < kShadeTableRows; ++level)
        SetEntry(level, 7, u16(level << 5));
    struct
    {
        float lane;
        u32 level;
    } cases[] = {{1023.0f, 3}, {1024.0f, 4}, {31744.0f, 34}, {32767.0f, 34}, {0.0f, 3}};
    for (const auto& c : cases)
    {
        left.intensity = c.lane;
        Run(K63D::Texture8LinearGouraudmono1516K63D, 0, 1);
        EXPECT_EQ(line[0], c.level << 5) << c.lane;
        Run(K63D::Zi32Texture8FastPerspectiveGouraudmono1516K63D, 0, 1);
        EXPECT_EQ(line[0], c.level << 5) << c.lane;
    }
    Run(K63D::Texture8Linear1516K63D, 0, 1);
    EXPECT_EQ(line[0], 0u) << "level 0";
    // iStart 1000, step 512: pixel 32 (the second block's first) 17384, level 19.
    left.intensity = 1000.0f;
    Step(512);
    RasterState.didx = 0.0f;
    Run(K63D::Texture8FastPerspectiveGouraudmono1516K63D, 0, 40);
    EXPECT_EQ(line[32], 19u << 5);
    EXPECT_EQ(line[39], u16((3 + ((1000 + 39 * 512) >> 10)) << 5));
}

// Var blend with key and Gouraudmono: iStart 5000, step 100; every third
// texel keyed; each drawn pixel j at level 3 + ((5000 + 100 j) >> 10).
TEST_F(K63D1516SpanTest, Texture8KeyedLevelsKeepTheirPlace)
{
    UseShaded();
    for (u32 k = 0; k < 65536; ++k)
        shaded.data[k] = (k & 255) % 3 == 0 ? 9 : 7;
    for (u32 level = 0; level < kShadeTableRows; ++level)
        SetEntry(level, 7, u16(level << 5));
    RasterState.colorKey = 9;
    RasterState.dudx = Column(1.0f);
    SetupState.dudxFixed = i32(u32(Column(1.0f)) << 6);
    left.u = Column(0.0f) - 0.5f * Column(1.0f) + 10.0f;
    left.intensity = 5000.0f;
    Step(100);
    RasterState.didx = 0.0f;
    Run(K63D::Texture8LinearVarTransparencyOpacityGouraudmono1516K63D, 0, 60);
    for (u32 j = 0; j < 60; ++j)
        EXPECT_EQ(line[j], j % 3 == 0 ? 0x1111 : u16((3 + ((5000 + 100 * j) >> 10)) << 5)) << j;
}

// The key compares the index byte: a palette entry equal to the key is
// drawn; a key of 256 or more keys nothing.
TEST_F(K63D1516SpanTest, Texture8KeyOnTheIndex)
{
    UseShaded();
    for (u32 k = 0; k < 65536; ++k)
        shaded.data[k] = (k & 1) ? 9 : 7;
    SetEntry(0, 7, 0x00F0);
    SetEntry(0, 9, 0x0007);
    RasterState.dudx = Column(1.0f);
    SetupState.dudxFixed = i32(u32(Column(1.0f)) << 6);
    left.u = Column(0.0f) - 0.5f * Column(1.0f) + 10.0f;
    RasterState.colorKey = 7;
    Run(K63D::Texture8LinearOpacity1516K63D, 0, 4);
    EXPECT_EQ(line[0], 0x1111);
    EXPECT_EQ(line[1], 0x0007);
    RasterState.colorKey = 256 + 7;
    Run(K63D::Texture8LinearOpacity1516K63D, 0, 4);
    EXPECT_EQ(line[0], 0x00F0);
}

// A surface parallel to the screen: each perspective member stores what its
// linear twin stores (whole-column steps, so no truncation differs).
TEST_F(K63D1516SpanTest, ConstantDepthEqualsTheLinearTwin)
{
    using namespace K63D;
    const std::pair<RasterRoutine, RasterRoutine> twins[] = {
        {Texture16Linear1516K63D, Texture16FastPerspective1516K63D},
        {Texture16LinearOpacity1516K63D, Texture16FastPerspectiveOpacity1516K63D},
        {Texture16LinearGouraudmono1516K63D, Texture16FastPerspectiveGouraudmono1516K63D},
        {Texture16LinearGouraudmonoOpacity1516K63D, Texture16FastPerspectiveOpacityGouraudmono1516K63D},
        {Texture16LinearAddTransparency1516K63D, Texture16FastPerspectiveAddTransparency1516K63D},
        {Texture16LinearAddTransparencyGouraudmono1516K63D, Texture16FastPerspectiveAddTransparencyGouraudmono1516K63D},
        {Texture16LinearSrcSubDestTransparency1516K63D, Texture16FastPerspectiveSrcSubDestTransparency1516K63D},
        {Texture16LinearDestSubSrcTransparency1516K63D, Texture16FastPerspectiveDestSubSrcTransparency1516K63D},
        {Texture16LinearAddVarTransparency1516K63D, Texture16FastPerspectiveAddVarTransparency1516K63D},
        {Texture16LinearSrcSubDestVarTransparency1516K63D, Texture16FastPerspectiveSrcSubDestVarTransparency1516K63D},
        {Texture16LinearDestSubSrcVarTransparency1516K63D, Texture16FastPerspectiveDestSubSrcVarTransparency1516K63D},
        {Texture16LinearVarTransparencyGouraudmono1516K63D, Texture16FastPerspectiveVarTransparencyGouraudmono1516K63D},
        {Texture16LinearVarTransparencyOpacityGouraudmono1516K63D,
         Texture16FastPerspectiveVarTransparencyOpacityGourdmon5K63D},
        {Texture8Linear1516K63D, Texture8FastPerspective1516K63D},
        {Texture8LinearOpacity1516K63D, Texture8FastPerspectiveOpacity1516K63D},
        {Texture8LinearGouraudmono1516K63D, Texture8FastPerspectiveGouraudmono1516K63D},
        {Texture8LinearGouraudmonoOpacity1516K63D, Texture8FastPerspectiveOpacityGouraudmono1516K63D},
        {Texture8LinearAddTransparency1516K63D, Texture8FastPerspectiveAddTransparency1516K63D},
        {Texture8LinearAddTransparencyGouraudmono1516K63D, Texture8FastPerspectiveAddTransparencyGouraudmono1516K63D},
        {Texture8LinearSrcSubDestTransparency1516K63D, Texture8FastPerspectiveSrcSubDestTransparency1516K63D},
        {Texture8LinearDestSubSrcTransparency1516K63D, Texture8FastPerspectiveDestSubSrcTransparency1516K63D},
        {Texture8LinearAddVarTransparency1516K63D, Texture8FastPerspectiveAddVarTransparency1516K63D},
        {Texture8LinearSrcSubDestVarTransparency1516K63D, Texture8FastPerspectiveSrcSubDestVarTransparency1516K63D},
        {Texture8LinearDestSubSrcVarTransparency1516K63D, Texture8FastPerspectiveDestSubSrcVarTransparency1516K63D},
        {Texture8LinearVarTransparencyGouraudmono1516K63D, Texture8FastPerspectiveVarTransparencyGouraudmono1516K63D},
        {Texture8LinearVarTransparencyOpacityGouraudmono1516K63D,
         Texture8FastPerspectiveVarTransparencyOpacityGourdmon5K63D},
    };
    for (u32 k = 0; k < 65536; ++k)
    {
        shaded.data[k] = u8(k * 7);
        SetTexel(k, u16(k * 0x9E37u));
    }
    for (u32 level = 0; level < kShadeTableRows; ++level)
        for (u32 t = 0; t < 256; ++t)
            SetEntry(level, t, u16(t * 0x0101u + level * 0x0841u));
    Factors(20, 12, 28);
    RasterState.colorKey = 0x9E37u * 5u & 0xFFFFu;
    RasterState.dudx = Column(1.0f);
    RasterState.dvdx = Column(0.5f);
    RasterState.dudx32 = RasterState.dudx * 32.0f;
    RasterState.dvdx32 = RasterState.dvdx * 32.0f;
    SetupState.dudxFixed = i32(u32(Column(1.0f)) << 6);
    SetupState.dvdxFixed = i32(u32(Column(0.5f)) << 6);
    left.u = Column(3.0f) - 0.5f * Column(1.0f) + 100.0f;
    left.v = Column(7.0f) + 100.0f;
    left.intensity = 2000.0f;
    Step(300);
    for (std::size_t i = 0; i < std::size(twins); ++i)
    {
        SCOPED_TRACE(i);
        if (i == 13)
        {
            UseShaded();
            RasterState.colorKey = 21;
        }
        for (i32 n : {1, 2, 33, 34, 70})
        {
            std::vector<u16> pattern(line.size());
            for (std::size_t x = 0; x < pattern.size(); ++x)
                pattern[x] = u16(x * 0x3B1Fu);
            line = pattern;
            Run(twins[i].first, 2, 2 + n);
            const std::vector<u16> linear = line;
            line = pattern;
            Run(twins[i].second, 2, 2 + n);
            EXPECT_EQ(line, linear) << n;
        }
    }
}

// A two-pixel remainder steps by the whole difference of its two pixels'
// divided coordinates (countReciprocal[1] = 1): both exact.
TEST_F(K63D1516SpanTest, TwoPixelRemainder)
{
    left.u = Column(3.5f);
    RasterState.dwdx = -0.01f;
    RasterState.dudx = Column(0.37f);
    RasterState.dwdx32 = RasterState.dwdx * 32.0f;
    RasterState.dudx32 = RasterState.dudx * 32.0f;
    Run(K63D::Texture16FastPerspective1516K63D, 0, 34);
    for (i32 k : {0, 32, 33})
    {
        const double dx = k + 0.5;
        const double u = (double(left.u) + double(RasterState.dudx) * dx) / (1.0 + double(RasterState.dwdx) * dx);
        const double column = u / 1024.0;
        if (std::fabs(column - std::floor(column) - 0.5) < 0.45)
        {
            EXPECT_EQ(line[std::size_t(k)] & 0xFF, i32(std::floor(column)) & 255) << k;
        }
    }
}

// Depth: a failing pixel draws and writes nothing and its pair's other
// pixel keeps its own value D0 + k zStep; a keyed pixel leaves its cell; the
// transparency members never write the depth line.
TEST_F(K63D1516SpanTest, DepthInPairs)
{
    FillTexture(0x4321);
    SetupState.dqdxFixed = 1000;
    left.q = 1u << 30;
    const u32 d0 = 1u << 30;
    for (RasterRoutine span : {K63D::Zi32Texture16Linear1516K63D, K63D::Zi32Texture16LinearGouraudmono1516K63D,
                               K63D::Zi32Texture8Linear1516K63D})
    {
        if (span == K63D::Zi32Texture8Linear1516K63D)
        {
            UseShaded();
            std::memset(shaded.data, 3, 65536);
            SetEntry(0, 3, 0x4321);
        }
        line.assign(line.size(), 0x1111);
        depth.assign(depth.size(), 0);
        depth[0] = d0 + 1;      // fails
        depth[3] = d0 + 3000;   // equal passes
        depth[4] = d0 + 4001;   // fails
        left.intensity = 32767.0f;
        Run(span, 0, 6);
        EXPECT_EQ(line[0], 0x1111);
        EXPECT_EQ(depth[0], d0 + 1);
        for (u32 x : {1u, 2u, 3u, 5u})
        {
            EXPECT_NE(line[x], 0x1111) << x;
            EXPECT_EQ(depth[x], d0 + 1000 * x) << x;
        }
        EXPECT_EQ(line[4], 0x1111);
        EXPECT_EQ(depth[4], d0 + 4001);
    }
    r.SetTexture(&texture);
    FillTexture(0x4321);
    RasterState.colorKey = 0x4321;
    depth.assign(depth.size(), 0);
    Run(K63D::Zi32Texture16LinearOpacity1516K63D, 0, 6);
    EXPECT_EQ(depth, std::vector<u32>(depth.size(), 0));
}

// The nine transparency members of each depth family test the depth line
// and never write it; the opaque ones write the cells they draw.
TEST_F(K63D1516SpanTest, OnlyOpaqueRowsWriteDepth)
{
    FillTexture(0x4321);
    std::memset(shaded.data, 3, 65536);
    for (u32 level = 0; level < kShadeTableRows; ++level)
        SetEntry(level, 3, 0x4321);
    left.intensity = 32767.0f;
    u32 transparent = 0;
    for (std::size_t i = 137; i <= 240; ++i)
    {
        const CRoutineRecord& row = RoutineTable[i];
        if (!(row.features & 0x100))
            continue;
        SCOPED_TRACE(row.name);
        r.SetTexture((row.features & 0x8000) ? static_cast<CImage*>(&shaded) : &texture);
        const bool opaque = (row.features & 0x1E000000u) == 0;
        transparent += !opaque;
        line.assign(line.size(), 0x1111);
        depth.assign(depth.size(), 0);
        left.q = (row.features & 0x200000) ? 0.5f : float(1u << 30);
        Run(row.span, 0, 6);
        EXPECT_NE(line[5], 0x1111);
        EXPECT_EQ(depth[5], opaque ? 1u << 30 : 0u);
    }
    EXPECT_EQ(transparent, 36u);
}

// --- Rows through the rasterizer.

// Rows 231/232 through DrawTriangle: x extents of at most 32 from vertex 0
// draw with the linear twin (trunc(32.9) = 32), of 33 with the row itself.
TEST(K63D1516Rows, SmallTrianglesTakeTheLinearTwin)
{
    COwnedImage texture(64, 64, kPixelFormatR5G6B5);
    for (std::size_t b = 0; b < texture.bytes.size(); ++b)
        texture.bytes[b] = u8(b * 37 + (b >> 7));
    const auto draw = [&](float x1, u32 wanted, bool throughDrawTriangle)
    {
        CCanvas c(64, 48, kPixelFormatR5G6B5, kPixelFormatZ32);
        CRasterizer r;
        r.SetCpuClass(kClass3DNow);
        r.SetClipRect(CRect(0, 0, 63, 47));
        r.SetTarget(&c.target);
        r.SetDepthImage(&c.depth);
        r.Begin();
        r.SetTexture(&texture);
        r.SelectRoutine(wanted);
        const std::vector<CRasterVertex> fan = {V(10.0f, 2.5f, 0.9f, 0.0f, 0.0f), V(x1, 20.5f, 0.1f, 1.0f, 0.2f),
                                                V(12.5f, 40.5f, 0.5f, 0.3f, 1.0f)};
        std::copy(fan.begin(), fan.end(), RasterVertex);
        RasterState.vertexEnd = RasterVertex + fan.size();
        const std::string name = r.GetCurrentRecord()->name;
        if (throughDrawTriangle)
            r.DrawTriangle();
        else
            RasterState.setup();
        r.Reset();
        EXPECT_EQ(name, wanted == 0x8 ? "Texture16Linear1516K63D" : "Texture16FastPerspective1516K63D");
        return c.target.bytes;
    };
    EXPECT_EQ(draw(42.9f, 0x4020000Au, true), draw(42.9f, 0x8u, false));
    EXPECT_EQ(draw(43.0f, 0x4020000Au, true), draw(43.0f, 0x4020000Au, false));
    EXPECT_NE(draw(43.0f, 0x4020000Au, false), draw(43.0f, 0x8u, false));
}

// A Texture8 row is offered only while the texture carries its shade table.
TEST(K63D1516Rows, Texture8NeedsThePlane)
{
    CMipmapImage shaded;
    CreateShadedTexture(shaded, 32, 32);
    COwnedImage plain(32, 32, kPixelFormatPalette8);
    COwnedImage palette(256, 1, kPixelFormatR5G6B5);
    CCanvas c(16, 16, kPixelFormatR5G6B5, 0);
    const Binder withPlane = [&](CRasterizer& r)
    {
        r.SetTexture(&shaded);
        r.SetPalette(&shaded.GetPlane());
    };
    const Binder without = [&](CRasterizer& r)
    {
        r.SetTexture(&plain);
        r.SetPalette(&palette);
    };
    const std::vector<CRasterVertex> fan = {V(1, 1), V(10, 1), V(1, 10)};
    EXPECT_EQ(DrawFan(kClass3DNow, 0x00008008, c, fan, withPlane), "Texture8Linear1516K63D");
    EXPECT_EQ(DrawFan(kClass3DNow, 0x00008008, c, fan, without), "Texture8Linear1516C");
}

// Opaque twins hide each other pixel for pixel: a surface drawn by the
// perspective row at the depth of one drawn by its linear twin passes
// everywhere; one a little behind fails everywhere.
TEST(K63D1516Rows, TwinsOccludePixelForPixel)
{
    COwnedImage texture(64, 64, kPixelFormatR5G6B5, 0x3C);
    const Binder bind = [&](CRasterizer& r) { r.SetTexture(&texture); };
    const auto fan = [](float q)
    {
        return std::vector<CRasterVertex>{V(2.5f, 1.5f, q, 0.0f, 0.0f), V(60.5f, 9.5f, q, 1.0f, 0.0f),
                                          V(20.5f, 45.5f, q, 0.0f, 1.0f)};
    };
    CCanvas c(64, 48, kPixelFormatR5G6B5, kPixelFormatZ32);
    EXPECT_EQ(DrawFan(kClass3DNow, 0x0020010E, c, fan(0.5f), bind), "Zi32Texture16FastPerspective1516K63D");
    const std::vector<u8> depth = c.depth.bytes;
    std::fill(c.target.bytes.begin(), c.target.bytes.end(), u8(0x11));
    EXPECT_EQ(DrawFan(kClass3DNow, 0x0000010E, c, fan(0.5f), bind), "Zi32Texture16Linear1516K63D");
    EXPECT_EQ(c.depth.bytes, depth);
    u32 drawn = 0;
    for (u32 y = 0; y < 48; ++y)
        for (u32 x = 0; x < 64; ++x)
        {
            const bool covered = c.depth.At32(x, y) != 0;
            drawn += covered;
            EXPECT_EQ(c.target.At16(x, y) != 0x1111, covered) << x << "," << y;
        }
    EXPECT_GT(drawn, 500u);
    std::fill(c.target.bytes.begin(), c.target.bytes.end(), u8(0x11));
    DrawFan(kClass3DNow, 0x0000010E, c, fan(0.4999f), bind);
    DrawFan(kClass3DNow, 0x0020010E, c, fan(0.4999f), bind);
    EXPECT_EQ(c.target.bytes, std::vector<u8>(c.target.bytes.size(), 0x11));
}

// --- Every row against its C twin.

// 1/w between 0.6 and 1: the two perspective steppings then stay within a
// texel of each other (under a strong perspective the texel steps of a
// pixel exceed one, and so may the differences).
void MildPerspective(std::vector<CRasterVertex>& fan)
{
    for (CRasterVertex& v : fan)
        v.w = 0.6f + 0.4f * v.w;
}

struct CTwinCase
{
    std::size_t row;
    bool is565;
};

std::vector<CTwinCase> TwinCases()
{
    // AddTransparencyGouraudmono has no C twin: held to its formula above.
    std::vector<CTwinCase> cases;
    for (std::size_t row = 137; row <= 240; ++row)
        if ((RoutineTable[row].features & 0x1E100000u) != 0x02100000u)
            for (bool is565 : {true, false})
                cases.push_back({row, is565});
    return cases;
}

class K63DTwinTest : public ::testing::TestWithParam<CTwinCase>
{
};

// Seeded fans on a patterned target over 8 x 8-texel tiles: where both rows
// draw, each channel equal, or within one where the row's operation is one
// the twin computes otherwise (the scaled texel, and on 5-5-5 the modulated
// and blended red); coverage and texels may differ near edges and at block
// steps, on a few pixels.
TEST_P(K63DTwinTest, DrawsWhatItsCTwinDraws)
{
    const CTwinCase& tc = GetParam();
    const CRoutineRecord& row = RoutineTable[tc.row];
    const u32 wanted = row.features & ~u32(RF_LINEARTWIN);
    const bool palette = (wanted & 0x8000) != 0;
    const u32 targetFormat = tc.is565 ? kPixelFormatR5G6B5 : kPixelFormatR5G5B5;
    COwnedImage texture(64, 64, kPixelFormatR5G6B5);
    CMipmapImage shaded;
    CreateShadedTexture(shaded, 64, 64);
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x)
        {
            const u32 tile = (x >> 3) * 8 + (y >> 3);
            const u16 t = u16(tile * 0x9E37u ^ 0x5A5A);
            std::memcpy(texture.bytes.data() + (y * 64 + x) * 2, &t, 2);
            shaded.data[y * 64 + x] = u8(tile * 5);
        }
    u32 colours[256];
    for (u32 e = 0; e < 256; ++e)
        colours[e] = 0xFF000000u | (e * 0x9E3779u);
    ASSERT_TRUE(BuildShadeTable(shaded, colours, CPixelFormat(targetFormat)));
    const Binder bind = [&](CRasterizer& r)
    {
        if (palette)
        {
            r.SetTexture(&shaded);
            r.SetPalette(&shaded.GetPlane());
            r.SetTransparency(10);
        }
        else
        {
            r.SetTexture(&texture);
            RasterState.colorKey = u16(3 * 0x9E37u ^ 0x5A5A);
        }
        r.SetVarColor(0.5f, 0.75f, 0.3f, 0.0f);
    };
    const bool scaled = (wanted & 0x1E000000u) == 0x12000000u || (wanted & 0x1E000000u) == 0x14000000u ||
                        (wanted & 0x1E000000u) == 0x18000000u;
    const bool blend = (wanted & 0x1E000000u) == 0x10000000u;
    const bool shadedRed = !tc.is565 && (blend || (!palette && (wanted & 0x00100000u) != 0));
    // On 5-5-5 the Var blend of a modulated texel adds the blend's red
    // difference to the modulation's.
    const u32 tolerance = !tc.is565 && blend && !palette ? 2 : scaled || shadedRed ? 1 : 0;
    u32 covered = 0, bad = 0;
    for (auto fan : SeededFans(u32(tc.row), 12, 48.0f, 40.0f))
    {
        MildPerspective(fan);
        CCanvas mine(48, 40, targetFormat, kPixelFormatZ32), twin(48, 40, targetFormat, kPixelFormatZ32);
        for (std::size_t b = 0; b < mine.target.bytes.size(); ++b)
            mine.target.bytes[b] = twin.target.bytes[b] = u8(b * 13 + (b >> 5) * 7);
        const std::vector<u8> before = mine.target.bytes;
        EXPECT_EQ(DrawFan(kClass3DNow, wanted, mine, fan, bind), row.name);
        const std::string twinName = DrawFan(kClassC, wanted, twin, fan, bind);
        EXPECT_EQ(twinName.back(), 'C');
        const u32 greenBits = tc.is565 ? 6 : 5, redShift = tc.is565 ? 11 : 10;
        for (u32 y = 0; y < 40; ++y)
            for (u32 x = 0; x < 48; ++x)
            {
                const std::size_t at = (std::size_t(y) * 48 + x) * 2;
                const bool a = std::memcmp(&mine.target.bytes[at], &before[at], 2) != 0 || mine.depth.At32(x, y);
                const bool b = std::memcmp(&twin.target.bytes[at], &before[at], 2) != 0 || twin.depth.At32(x, y);
                covered += a;
                if (a != b)
                {
                    ++bad;
                    continue;
                }
                const u32 p = mine.target.At16(x, y), q = twin.target.At16(x, y);
                const auto channel = [](u32 v, u32 shift, u32 bits) { return i32((v >> shift) & ((1u << bits) - 1)); };
                const bool near = std::abs(channel(p, 0, 5) - channel(q, 0, 5)) <= i32(tolerance) &&
                                  std::abs(channel(p, 5, greenBits) - channel(q, 5, greenBits)) <= i32(tolerance) &&
                                  std::abs(channel(p, redShift, 5) - channel(q, redShift, 5)) <= i32(tolerance) &&
                                  (tc.is565 || (p >> 15) == (q >> 15) || (wanted & 0x1E100000u) != 0);
                bad += !near;
            }
    }
    EXPECT_GT(covered, 200u);
    // Perspective rows: a texel's neighbour across a tile edge now and then.
    EXPECT_LE(bad, 4u + covered / ((wanted & 0x00200000u) ? 20 : 40)) << covered;
}

// The texel coordinates of the copy rows against their twins', from a
// texture whose texel is its column | row << 6: where both draw, the same
// texel or a neighbour in u or v (the stepping's differences), bar a pixel
// or two at an edge (the set-ups' differences).
TEST(K63D1516Rows, CopyRowsSampleTheTwinsTexels)
{
    COwnedImage texture(64, 64, kPixelFormatR5G6B5);
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x)
        {
            const u16 t = u16(x | y << 6);
            std::memcpy(texture.bytes.data() + (y * 64 + x) * 2, &t, 2);
        }
    const Binder bind = [&](CRasterizer& r) { r.SetTexture(&texture); };
    for (u32 wanted : {0x00000008u, 0x0020000Au, 0x0000010Eu, 0x0020010Eu})
    {
        u32 covered = 0, exact = 0, far = 0;
        for (auto fan : SeededFans(wanted, 12, 48.0f, 40.0f))
        {
            MildPerspective(fan);
            CCanvas mine(48, 40, kPixelFormatR5G6B5, kPixelFormatZ32), twin(48, 40, kPixelFormatR5G6B5, kPixelFormatZ32);
            DrawFan(kClass3DNow, wanted, mine, fan, bind);
            DrawFan(kClassC, wanted, twin, fan, bind);
            for (u32 y = 0; y < 40; ++y)
                for (u32 x = 0; x < 48; ++x)
                {
                    const u32 p = mine.target.At16(x, y), q = twin.target.At16(x, y);
                    if (p == 0x1111 || q == 0x1111)
                        continue;
                    ++covered;
                    exact += p == q;
                    const auto near = [](u32 a, u32 b) { return ((a - b + 1) & 63) <= 2; };
                    far += !(near(p & 63, q & 63) && near(p >> 6, q >> 6));
                }
        }
        EXPECT_GT(covered, 1000u);
        EXPECT_GE(exact * 10, covered * 7) << std::hex << wanted;
        EXPECT_LE(far, 2u) << std::hex << wanted;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, K63DTwinTest, ::testing::ValuesIn(TwinCases()),
                         [](const auto& info)
                         {
                             return std::to_string(info.param.row) + (info.param.is565 ? "_565" : "_555");
                         });
} // namespace

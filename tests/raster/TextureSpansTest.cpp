// The textured C spans: single rows entered with a span state set by hand,
// and every textured C row drawn through selection and the set-up against a
// plain per-pixel model written here from the colour tables.
#include "panorama/WarpTestUtil.h"

#include "raster/Rasterizer.h"
#include "raster/SpanContract.h"
#include "raster/TriangleSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr u8 kUntouchedByte = 0xA5;

const CRoutineRecord& Row(const std::string& name)
{
    for (const CRoutineRecord& r : RoutineTable)
        if (name == r.name)
            return r;
    ADD_FAILURE() << "no row " << name;
    return RoutineTable[0];
}

// One target row of up to 8 pixels, its 32-bit depths and a texture row of 8
// texels (lw = 3, lh = 0), entered at pixel `first` with texel `firstTexel`
// and one texel per pixel. z, i and their steps are given as the set-up
// publishes them for a Linear row: the left edge lies one pixel left of the
// first pixel's centre, so that the start values are the edge's own.
struct CHandRow
{
    CHandRow(u32 bytesPerPixel, i32 first, i32 end)
        : target(std::size_t(8 + 1) * bytesPerPixel, kUntouchedByte), depth(9, 0)
    {
        RasterStateRecord& s = RasterState;
        saved = s;
        edge.x = float(first) + 1.0f;
        s.currentLeft = &edge;
        s.spanFirstX = first;
        s.spanEndX = end;
        s.dwdx = s.dudx = s.dvdx = s.didx = 0.0f;
        s.dwdxFixed = 0;
        s.didxFixed = 0;
        s.dudxFixed = 1u << 29; // one texel
        s.dvdxFixed = 0;
        s.uMask[0] = s.uMask[1] = 0xFFFFFFFFu;
        s.vMask[0] = s.vMask[1] = 0;
        s.texShift = 29;
        s.targetLine = target.data();
        s.depthLine = reinterpret_cast<u8*>(depth.data());
    }
    ~CHandRow() { RasterState = saved; }
    void Texels32(const std::vector<u32>& t)
    {
        texels32 = t;
        texels32.resize(8);
        RasterState.textureData = reinterpret_cast<u8*>(texels32.data());
    }
    void StartAt(u32 texel, u32 z, u32 dz, float i, i32 di)
    {
        edge.u = float(texel << 23);
        edge.w = float(z);
        RasterState.dwdxFixed = i32(dz);
        edge.i = i;
        RasterState.didxFixed = di;
    }
    // The channel masks and saturation constants of a 16-bit target of this
    // format, published as SetTarget publishes them, and the Var amounts.
    void Target16(u32 formatId, u16 red, u16 green, u16 blue)
    {
        const auto image = MakeImage(1, 1, formatId);
        CRasterizer r;
        r.SetTarget(image.get());
        RasterState.target = nullptr;
        RasterState.varRed = red;
        RasterState.varGreen = green;
        RasterState.varBlue = blue;
    }
    u32 Pixel32(int k) const
    {
        u32 p;
        std::memcpy(&p, target.data() + k * 4, 4);
        return p;
    }

    RasterStateRecord saved;
    CRasterEdge edge{};
    std::vector<u8> target;
    std::vector<u32> depth;
    std::vector<u32> texels32;
};

struct Texel32Case
{
    const char* name;
    const char* row;
    u32 texel;
    float intensity;
    u32 expected;
};

class Texture32PixelTest : public ::testing::TestWithParam<Texel32Case>
{
};

const Texel32Case kTexel32Cases[] = {
    {"ShadedWhiteAtTheTopLevel", "Texture32LinearGouraudmono32C", 0x00FFFFFF, 32767.0f, 0x00F7F7F7},
    {"ShadedWhiteAtLevelZero", "Texture32LinearGouraudmono32C", 0x00FFFFFF, 1023.0f, 0x00000000},
    {"PlainCopiesByteThree", "Texture32Linear32C", 0x80112233, 0.0f, 0x80112233},
    {"ShadedClearsByteThree", "Texture32LinearGouraudmono32C", 0x80112233, 32767.0f, 0x00102031},
    {"FastPerspectiveShadedToo", "Zi32Texture32FastPerspectiveGouraudmono32C", 0x80112233, 32767.0f,
     0x00102031},
    // Out of the set-up's range: clamped to levels 0 and 31.
    {"NegativeIntensityIsBlack", "Texture32LinearGouraudmono32C", 0x00FFFFFF, -5000.0f, 0x00000000},
    {"IntensityPastTheTopIsLevel31", "Texture32LinearGouraudmono32C", 0x00FFFFFF, 40000.0f, 0x00F7F7F7},
};

TEST_P(Texture32PixelTest, OnePixel)
{
    const Texel32Case& c = GetParam();
    const CRoutineRecord& row = Row(c.row);
    CHandRow hand(4, 1, 2);
    hand.Texels32({0, c.texel, 0});
    hand.StartAt(1, 0x40000000, 0, c.intensity, 0);
    if (row.features & RF_PERSPECTIVE)
    {
        // 1/w = 1 at the span, u then a texel column as in the Linear form.
        hand.edge.w = 1.0f;
        hand.edge.u = float(1u << 23);
        hand.depth[1] = 0;
    }
    row.span();
    EXPECT_EQ(hand.Pixel32(1), c.expected);
    EXPECT_EQ(hand.target[0], kUntouchedByte);
    EXPECT_EQ(hand.target[8], kUntouchedByte);
}

INSTANTIATE_TEST_SUITE_P(Cases, Texture32PixelTest, ::testing::ValuesIn(kTexel32Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Texture32Spans, TwentyFourBitSpanWritesThreeBytesEach)
{
    CHandRow hand(3, 0, 2);
    hand.Texels32({0xAA112233, 0xBB445566});
    hand.StartAt(0, 0, 0, 0.0f, 0);
    Row("Texture32Linear24C").span();
    const std::vector<u8> expected = {0x33, 0x22, 0x11, 0x66, 0x55, 0x44, kUntouchedByte};
    EXPECT_EQ(std::vector<u8>(hand.target.begin(), hand.target.begin() + 7), expected);
}

// Pixel 0 fails the depth test, 1 is the key texel, 2 passes on equal depth,
// 3 is nearer: the key leaves pixel and depth, and every pixel still steps
// u and z.
TEST(Texture32Spans, KeyAndDepthLeavePixelsAndStillStep)
{
    for (const char* name : {"Zi32Texture32LinearOpacity32C", "Zi32Texture32LinearOpacity24C"})
    {
        SCOPED_TRACE(name);
        const CRoutineRecord& row = Row(name);
        const u32 bytes = row.mask & DEPTH_24 ? 3 : 4;
        CHandRow hand(bytes, 0, 4);
        const u32 key = 0xFF00FF00u;
        RasterState.colorKey = key;
        hand.Texels32({0x01010101, key, 0x03030303, 0x04040404});
        const u32 z0 = 0x40000000, dz = 0x100;
        hand.StartAt(0, z0, dz, 0.0f, 0);
        hand.depth = {z0 + 1, 0, z0 + 2 * dz, 0, 0x77, 0, 0, 0, 0};
        RasterState.depthLine = reinterpret_cast<u8*>(hand.depth.data());
        row.span();
        const std::vector<u32> depth = {z0 + 1, 0, z0 + 2 * dz, z0 + 3 * dz, 0x77};
        EXPECT_EQ(std::vector<u32>(hand.depth.begin(), hand.depth.begin() + 5), depth);
        std::vector<u8> expected(5 * bytes, kUntouchedByte);
        for (u32 k = 0; k < bytes; ++k)
        {
            expected[2 * bytes + k] = 0x03;
            expected[3 * bytes + k] = 0x04;
        }
        EXPECT_EQ(std::vector<u8>(hand.target.begin(), hand.target.begin() + 5 * bytes), expected);
    }
}

// The colour operations of the 16-bit members on one pixel: texel s over
// target pixel d, Var amounts and the shade level. Texture1516 reads s as the
// texel; Texture8 reads it from row 0 of a palette whose row level + 3 holds
// s shaded, so that both give the same pixel. Variants as in the table: 1
// copy, 3 shaded copy, 5 Add, 6 SrcSubDest, 7 DestSubSrc, 8 AddVar, 9
// SrcSubDestVar, 10 DestSubSrcVar, 11 Var blend of the shaded texel.
struct ColourCase
{
    const char* name;
    bool r565;
    int variant;
    u32 s, d;
    u16 amount[3];
    i32 intensity;
    u32 expected;
};

constexpr i32 kTop = 32767; // level 31

const ColourCase kColourCases[] = {
    {"Add565", true, 5, 0xF81F, 0x0841, {8, 16, 32}, 0, 0xF85F},
    {"SrcSubDest565", true, 6, 0xF81F, 0x0841, {8, 16, 32}, 0, 0xF01E},
    {"DestSubSrc565", true, 7, 0xF81F, 0x0841, {8, 16, 32}, 0, 0x0040},
    {"AddVar565", true, 8, 0xF81F, 0x0841, {8, 16, 32}, 0, 0x805F},
    {"SrcSubDestVar565", true, 9, 0xF81F, 0x0841, {8, 16, 32}, 0, 0x701E},
    {"DestSubSrcVar565", true, 10, 0xF81F, 0x0841, {8, 16, 32}, 0, 0x0040},
    // The blend shades first: at level 31 red 31 -> 30, blue 31 -> 30 (the
    // unshaded texel would give 0x403F).
    {"VarOfTheShadedTexel565", true, 11, 0xF81F, 0x0841, {8, 16, 32}, kTop, 0x403E},
    {"DestSubSrcVarRoundsUp565", true, 10, 0x18A3, 0x528A, {24, 24, 24}, 0, 0x2986},
    {"AddVar24", true, 8, 0x18A3, 0x528A, {24, 24, 24}, 0, 0x736E},
    {"Add555", false, 5, 0x7BEF, 0x0C63, {8, 16, 32}, 0, 0x7FF2},
    {"SrcSubDest555", false, 6, 0x7BEF, 0x0C63, {8, 16, 32}, 0, 0x6F8C},
    {"AddVar555", false, 8, 0x7BEF, 0x0C63, {8, 16, 32}, 0, 0x4BFF},
    {"SrcSubDestVar555", false, 9, 0x7BEF, 0x0C63, {8, 16, 32}, 0, 0x339B},
    // Unshaded 0x262F; shaded at level 31 red 29, green 30, blue 14 first.
    {"VarOfTheShadedTexel555", false, 11, 0x7BEF, 0x0C63, {8, 16, 32}, kTop, 0x260E},
    {"ShadeWhiteLevel31", true, 3, 0xFFFF, 0x1234, {0, 0, 0}, kTop, 0xF7BE},
    {"ShadeLevel0IsBlack", true, 3, 0xFFFF, 0x1234, {0, 0, 0}, 1023, 0x0000},
    {"NegativeIntensityIsLevel0", true, 3, 0xFFFF, 0x1234, {0, 0, 0}, -3000, 0x0000},
    {"AddSaturatesAt31And63", true, 5, 0x8410, 0x8410, {0, 0, 0}, 0, 0xFFFF},
    {"AddSaturatesAt31", false, 5, 0x4210, 0x4210, {0, 0, 0}, 0, 0x7FFF},
    {"AddVar16IsAdd", true, 8, 0xF81F, 0x0841, {16, 16, 16}, 0, 0xF85F},
    {"SrcSubDestVar16IsSrcSubDest", true, 9, 0xF81F, 0x0841, {16, 16, 16}, 0, 0xF01E},
    {"DestSubSrcVar16IsDestSubSrc", true, 10, 0x18A3, 0x528A, {16, 16, 16}, 0, 0x39E7},
    {"DestSubSrc16Plain", true, 7, 0x18A3, 0x528A, {0, 0, 0}, 0, 0x39E7},
    {"Var32IsTheShadedTexel", true, 11, 0xFFFF, 0x1234, {32, 32, 32}, kTop, 0xF7BE},
    {"Var0IsTheDestinationWithoutBit15", false, 11, 0x7FFF, 0x8C63, {0, 0, 0}, kTop, 0x0C63},
    // Amounts outside 0..32 (components below 0 or above 1) read clamped.
    {"NegativeAmountReadsZero", false, 11, 0x7FFF, 0x0C63, {0xFFF0, 0xFFF0, 0xFFF0}, kTop, 0x0C63},
    {"AmountPast32Reads32", true, 11, 0xFFFF, 0x1234, {64, 64, 64}, kTop, 0xF7BE},
    // Bit 15 of a 5-5-5 texel: kept by the copy, lost by every other kind.
    {"Bit15KeptByTheCopy", false, 1, 0x8C63, 0x0000, {0, 0, 0}, 0, 0x8C63},
    {"Bit15KeptByTheOpacityCopy", false, 2, 0x8C63, 0x0000, {0, 0, 0}, 0, 0x8C63},
    {"Bit15LostByTheVarBlend", false, 11, 0x8C63, 0x0000, {32, 32, 32}, kTop, 0x0842},
    {"Bit15LostByTheShade", false, 3, 0x8C63, 0x0000, {0, 0, 0}, kTop, 0x0842},
    {"Bit15LostByAdd", false, 5, 0x8C63, 0x0000, {0, 0, 0}, 0, 0x0C63},
    {"Bit15LostBySrcSubDestVar", false, 9, 0x8C63, 0x0000, {16, 16, 16}, 0, 0x0C63},
};

// s shaded in channel units: floor(c x level / 32).
u32 ShadedColour(u32 s, bool r565, u32 level)
{
    const u32 gMax = r565 ? 63 : 31, rShift = r565 ? 11 : 10;
    const u32 r = (s >> rShift) & 31, g = (s >> 5) & gMax, b = s & 31;
    return (r * level / 32) << rShift | (g * level / 32) << 5 | (b * level / 32);
}

struct ColourFamily
{
    const char* name;
    u32 firstRow; // variant 1 of the no-depth Linear group
    bool palette;
};

class ColourTest : public ::testing::TestWithParam<std::tuple<ColourFamily, ColourCase>>
{
};

TEST_P(ColourTest, OnePixel)
{
    const auto& [family, c] = GetParam();
    const CRoutineRecord& row = RoutineTable[family.firstRow + u32(c.variant) - 1];
    CHandRow hand(2, 0, 1);
    hand.Target16(c.r565 ? kPixelFormatR5G6B5 : kPixelFormatR5G5B5, c.amount[0], c.amount[1], c.amount[2]);
    RasterStateRecord& s = RasterState;
    s.colorKey = 0xFFFFFFFFu;
    const u16 d = u16(c.d);
    std::memcpy(hand.target.data(), &d, 2);
    std::vector<u16> texels(8, 0), palette(35 * 256, 0xDEAD);
    const u32 level = u32(std::clamp(c.intensity, 0, 32767)) >> 10;
    if (family.palette)
    {
        texels.assign(8, 0x0505); // index 5, whichever byte is read
        palette[5] = u16(c.s);
        palette[(level + 3) * 256 + 5] = u16(ShadedColour(c.s, c.r565, level));
        s.palette = reinterpret_cast<u8*>(palette.data());
    }
    else
        texels.assign(8, u16(c.s));
    s.textureData = reinterpret_cast<u8*>(texels.data());
    hand.StartAt(0, 0, 0, float(c.intensity), 0);
    row.span();
    u16 out;
    std::memcpy(&out, hand.target.data(), 2);
    EXPECT_EQ(out, c.expected) << row.name << std::hex << " got 0x" << out << " want 0x" << c.expected;
    EXPECT_EQ(hand.target[2], kUntouchedByte);
}

const ColourFamily kColourFamilies[] = {{"Texture1516", 54, false}, {"Texture8", 6, true}};

INSTANTIATE_TEST_SUITE_P(Cases, ColourTest,
                         ::testing::Combine(::testing::ValuesIn(kColourFamilies),
                                            ::testing::ValuesIn(kColourCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// A 16-bit row of four pixels with the Zi32 Linear members of both 16-bit
// families: pixel 0 fails the depth test, 1 holds the key texel, 2 passes on
// equal depth, 3 is nearer. Depth is stored by the copy members only, and
// never for the key texel.
TEST(SixteenBitSpans, DepthAndKeyPerMemberKind)
{
    for (const u32 firstRow : {78u, 30u})
        for (u32 variant = 1; variant <= 12; ++variant)
        {
            const CRoutineRecord& row = RoutineTable[firstRow + variant - 1];
            SCOPED_TRACE(row.name);
            const bool palette8 = row.features & RF_PALETTE;
            const bool keyed = row.features & RF_OPACITY;
            const bool copy = !(row.features & (RF_ADD | RF_SRCSUBDEST | RF_DESTSUBSRC | RF_VAR));
            CHandRow hand(2, 0, 4);
            hand.Target16(kPixelFormatR5G6B5, 16, 16, 16);
            RasterStateRecord& s = RasterState;
            std::vector<u16> palette(35 * 256, 0x4208);
            std::vector<u8> indices = {1, 2, 3, 4, 0, 0, 0, 0};
            std::vector<u16> texels = {0x4208, 0x1234, 0x4208, 0x4208, 0, 0, 0, 0};
            if (palette8)
            {
                palette[2] = 0x1234; // the key index's colour, never shown
                s.palette = reinterpret_cast<u8*>(palette.data());
                s.textureData = indices.data();
                s.colorKey = 2;
            }
            else
            {
                s.textureData = reinterpret_cast<u8*>(texels.data());
                s.colorKey = 0x1234;
            }
            const u32 z0 = 0x40000000, dz = 0x100;
            hand.StartAt(0, z0, dz, 32767.0f, 0);
            hand.depth = {z0 + 1, 0, z0 + 2 * dz, 0, 0x77, 0, 0, 0, 0};
            s.depthLine = reinterpret_cast<u8*>(hand.depth.data());
            const u16 before = 0x1082; // every kind changes it
            for (int k = 0; k < 4; ++k)
                std::memcpy(hand.target.data() + 2 * k, &before, 2);
            row.span();
            const bool drawn[4] = {false, !keyed, true, true};
            for (int k = 0; k < 4; ++k)
            {
                u16 p;
                std::memcpy(&p, hand.target.data() + 2 * k, 2);
                EXPECT_EQ(p != before, drawn[k]) << k;
                const u32 stored = k == 0 ? z0 + 1 : k == 2 ? z0 + 2 * dz : 0;
                EXPECT_EQ(hand.depth[k], copy && drawn[k] ? z0 + u32(k) * dz : stored) << k;
            }
            EXPECT_EQ(hand.depth[4], 0x77u);
            EXPECT_EQ(hand.target[8], kUntouchedByte);
        }
}

// The palette table of the Texture8 members: index 5 of every row holds its
// own colour, rows 1 and 2 a colour no case shows.
struct PaletteCase
{
    const char* name;
    u32 variant;
    i32 intensity;
    u32 key;
    u32 expected;
};

u16 PaletteEntry(u32 row, u32 index)
{
    return row == 1 || row == 2 ? 0xDEAD : u16(0x8000 | row << 8 | index);
}

const PaletteCase kPaletteCases[] = {
    // The shading copy reads row level + 3 and writes it unchanged, bit 15
    // included.
    {"Level0ReadsRow3", 3, 0, 0x100, PaletteEntry(3, 5)},
    {"Level31ReadsRow34", 3, 32767, 0x100, PaletteEntry(34, 5)},
    {"NegativeIntensityReadsRow3", 3, -20000, 0x100, PaletteEntry(3, 5)},
    {"IntensityPastTheTopReadsRow34", 3, 90000, 0x100, PaletteEntry(34, 5)},
    {"PlainReadsRow0", 1, 32767, 0x100, PaletteEntry(0, 5)},
    // Add over a black 5-5-5 target with a shading intensity still takes
    // row 0 (bit 15 dropped).
    {"AddReadsRow0", 5, 32767, 0x100, u32(PaletteEntry(0, 5) & 0x7FFF)},
    {"AddVarReadsRow0", 8, 32767, 0x100, u32(PaletteEntry(0, 5) & 0x7FFF)},
    // The key is the index: another index of the same colour is drawn, and
    // a key above 255 matches no texel.
    {"KeyIndexSkipped", 2, 0, 5, 0x0000},
    {"SameColourOtherIndexDrawn", 2, 0, 6, PaletteEntry(0, 5)},
    {"KeyAbove255MatchesNothing", 2, 0, 0x105, PaletteEntry(0, 5)},
};

class PaletteTest : public ::testing::TestWithParam<PaletteCase>
{
};

TEST_P(PaletteTest, OnePixel)
{
    const PaletteCase& c = GetParam();
    const CRoutineRecord& row = RoutineTable[6 + c.variant - 1];
    CHandRow hand(2, 0, 1);
    hand.Target16(kPixelFormatR5G5B5, 16, 16, 16);
    RasterStateRecord& s = RasterState;
    std::vector<u16> palette(35 * 256);
    for (u32 k = 0; k < palette.size(); ++k)
        palette[k] = PaletteEntry(k / 256, k % 256);
    palette[6] = palette[5];
    std::vector<u8> indices(8, 5);
    s.palette = reinterpret_cast<u8*>(palette.data());
    s.textureData = indices.data();
    s.colorKey = c.key;
    hand.StartAt(0, 0, 0, float(c.intensity), 0);
    std::memset(hand.target.data(), 0, 2);
    row.span();
    u16 out;
    std::memcpy(&out, hand.target.data(), 2);
    EXPECT_EQ(out, c.expected) << row.name << std::hex << " got 0x" << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, PaletteTest, ::testing::ValuesIn(kPaletteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Every textured C row through selection, the set-up and the fill, against a
// per-pixel model of the colour tables in channel units.

// Channel layout of a 16-bit target: shifts and maxima of red, green, blue.
struct CLayout
{
    u32 shift[3];
    u32 max[3];
};
constexpr CLayout kLayout565 = {{11, 5, 0}, {31, 63, 31}};
constexpr CLayout kLayout555 = {{10, 5, 0}, {31, 31, 31}};

u32 Channel(u32 p, const CLayout& l, int c)
{
    return (p >> l.shift[c]) & l.max[c];
}

i32 ClampAmount(u16 a)
{
    return std::clamp<i32>(i16(a), 0, 32);
}

u32 FloorDiv(i32 a, i32 b)
{
    // floor for a possibly negative numerator, b > 0
    return u32(a >= 0 ? a / b : -((-a + b - 1) / b));
}

// The per-pixel model: reads the published feature word and the same render
// state as the spans, written from the tables rather than from the in-place
// arithmetic.
void ModelSpan()
{
    const RasterStateRecord& s = RasterState;
    const u32 f = s.currentFlags;
    const bool zi32 = f & RF_ZI32;
    const bool perspective = (f & (RF_PERSPECTIVE | RF_DEPTH)) == (RF_PERSPECTIVE | RF_DEPTH);
    const bool key = f & RF_OPACITY, shade = f & RF_GOURAUDMONO;
    const bool add = f & RF_ADD, ssd = f & RF_SRCSUBDEST, dss = f & RF_DESTSUBSRC, var = f & RF_VAR;
    const u32 bytes = s.target->format.bitsPerPixel / 8;
    const CLayout& layout = s.target->format.greenMask == 0x07E0 ? kLayout565 : kLayout555;
    const i32 n = s.spanEndX - s.spanFirstX;
    const double d = SpanContract::Distance();

    // The packed coordinates of every pixel, from the span contract.
    std::vector<std::pair<u32, u32>> uv;
    u32 z = 0;
    if (!perspective)
    {
        u32 u, v;
        SpanContract::LinearStart(d, u, v);
        z = SpanContract::LinearDepth(d);
        for (i32 k = 0; k < n; ++k)
        {
            uv.push_back({u, v});
            SpanContract::LinearStep(u, v);
        }
    }
    else
    {
        SpanContract::CPerspectiveWalk walk;
        walk.Begin(d, n);
        z = walk.Depth();
        const auto run = [&uv](i32 count, u32 u, u32 v, u32 du, u32 dv)
        {
            for (i32 k = 0; k < count; ++k)
            {
                uv.push_back({u, v});
                u = (u & RasterState.uMask[0]) + du;
                v += dv;
            }
        };
        u32 u, v, du, dv;
        for (i32 b = 0; b < walk.Blocks(); ++b)
        {
            walk.NextBlock(u, v, du, dv);
            run(32, u, v, du, dv);
        }
        if (walk.Rest())
        {
            walk.Tail(u, v, du, dv);
            run(walk.Rest(), u, v, du, dv);
        }
    }
    i32 i = SpanContract::Intensity(d);
    const i32 amount[3] = {ClampAmount(s.varRed), ClampAmount(s.varGreen), ClampAmount(s.varBlue)};
    const u16* palette = reinterpret_cast<const u16*>(s.palette);
    for (i32 k = 0; k < n; ++k, z += u32(s.dwdxFixed), i += s.didxFixed)
    {
        u8* p = s.targetLine + std::size_t(s.spanFirstX + k) * bytes;
        u8* q = s.depthLine ? s.depthLine + std::size_t(s.spanFirstX + k) * 4 : nullptr;
        u32 stored = 0;
        if (zi32)
        {
            std::memcpy(&stored, q, 4);
            if (z < stored)
                continue;
        }
        const u32 index = SpanContract::TexelIndex(uv[k].first, uv[k].second);
        u32 t = 0;
        if (f & RF_TEXEL32)
            std::memcpy(&t, s.textureData + index * 4, 4);
        else if (f & RF_PALETTE)
            t = s.textureData[index];
        else
            std::memcpy(&t, s.textureData + index * 2, 2);
        if (key && t == s.colorKey)
            continue;
        const u32 level = u32(std::clamp(i, 0, 32767)) >> 10;
        const bool copy = !add && !ssd && !dss && !var;
        if (f & RF_TEXEL32)
        {
            u32 out = t;
            if (shade)
            {
                out = 0;
                for (int c = 0; c < 3; ++c)
                    out |= (((t >> (8 * c)) & 0xFF) * level / 32) << (8 * c);
            }
            std::memcpy(p, &out, bytes);
        }
        else
        {
            u16 dst;
            std::memcpy(&dst, p, 2);
            const u32 plain = f & RF_PALETTE ? palette[t] : t;
            u32 shaded = 0;
            if (f & RF_PALETTE)
                shaded = palette[(level + 3) * 256 + t];
            else
                for (int c = 0; c < 3; ++c)
                    shaded |= (Channel(t, layout, c) * level / 32) << layout.shift[c];
            u32 out = 0;
            if (copy)
                out = shade ? shaded : plain;
            else
                for (int c = 0; c < 3; ++c)
                {
                    const i32 sc = i32(Channel(var && !add && !ssd && !dss ? shaded : plain, layout, c));
                    const i32 dc = i32(Channel(dst, layout, c));
                    const i32 mx = i32(layout.max[c]), a = amount[c];
                    i32 r = 0;
                    if (add && var)
                        r = std::min(dc + sc * a / 16, mx);
                    else if (add)
                        r = std::min(dc + sc, mx);
                    else if (ssd && var)
                        r = std::max(std::min(sc * a / 16, mx) - dc, 0);
                    else if (ssd)
                        r = std::max(sc - dc, 0);
                    else if (dss && var)
                    {
                        const i32 x = sc * a;
                        r = std::max(dc - (c < 2 ? (x + 15) / 16 : x / 16), 0);
                    }
                    else if (dss)
                        r = std::max(dc - sc, 0);
                    else
                        r = dc + i32(FloorDiv((sc - dc) * a, 32));
                    out |= u32(r) << layout.shift[c];
                }
            const u16 w = u16(out);
            std::memcpy(p, &w, 2);
        }
        if (zi32 && copy)
            std::memcpy(q, &z, 4);
    }
}

struct CDrawnImages
{
    std::vector<u8> target;
    std::vector<u8> depth;
};

// The fan, its target, depth image, texture and palette: one triangle whose
// widest rows hold about 70 pixels (two 32-pixel blocks and a tail), with
// perspective, intensities across the whole range, u and v repeating, depths
// half in front of and half behind the triangle, and one texel in four the
// key.
class AllRowsTest : public ::testing::Test
{
protected:
    static constexpr u32 kW = 96, kH = 14;

    void SetUp() override { savedFeatures = ProcessorFeatures; }
    void TearDown() override
    {
        ProcessorFeatures = savedFeatures;
        RasterState = RasterStateRecord();
    }

    CDrawnImages Draw(const CRoutineRecord& row, u32 targetFormat, RasterRoutine span)
    {
        std::mt19937 random(1234);
        const bool texel32 = row.features & RF_TEXEL32, palette8 = row.features & RF_PALETTE;
        auto target = MakeImage(kW, kH, targetFormat);
        auto depth = MakeImage(kW, kH, kPixelFormatZ32);
        const u32 textureFormat = texel32    ? kPixelFormatA8R8G8B8
                                  : palette8 ? kPixelFormatPalette8
                                             : targetFormat;
        auto texture = MakeImage(16, 8, textureFormat);
        auto palette = MakeImage(256, 35, kPixelFormatR5G6B5);
        const u32 targetBytes = target->format.BytesPerPixel();
        for (std::size_t k = 0; k < std::size_t(kW) * kH * targetBytes; ++k)
            target->data[k] = u8(random());
        for (u32 y = 0; y < kH; ++y)
            for (u32 x = 0; x < kW; ++x)
                PutPixel(*depth, i32(x), i32(y),
                         random() % 2 ? 0x7FFFFFFFu + u32(random() % 4) : u32(random() % 0x10000000u));
        CRasterizer r;
        r.SetCpuClass(0);
        r.SetTexture(texture.get());
        const u32 keyIndex = 7;
        if (palette8)
        {
            r.SetPalette(palette.get());
            r.SetTransparency(keyIndex);
        }
        else
            r.SetBlendColor(0xFF102030u);
        const u32 key = RasterState.colorKey;
        FillImage(*texture,
                  [&](u32 x, u32 y) -> u32
                  {
                      const u32 v = u32(random());
                      if ((x + 3 * y) % 4 == 0)
                          return key;
                      return palette8 ? v & 0xFF : texel32 ? v : v & 0xFFFF;
                  });
        // Rows 1 and 2 hold a colour that no expectation may show.
        FillImage(*palette, [&](u32, u32 y) -> u32 { return y == 1 || y == 2 ? 0xDEAD : random() & 0xFFFF; });
        r.SetClipRect(CRect(0, 0, kW - 1, kH - 1));
        r.SetTarget(target.get());
        r.SetDepthImage(depth.get());
        r.SetVarColor(0.75f, 0.5f, 1.0f, 0.0f);
        r.Begin();
        r.SelectRoutine(row.features);
        EXPECT_EQ(r.GetCurrentRecord(), &row) << CRasterizer::DescribeRoutine(r.GetCurrentRecord());
        RasterState.span = span;
        RasterState.vertexEnd = RasterVertex;
        const CRasterVertex fan[3] = {{2.0f, 0.5f, 0.9f, 0.1f, 0.2f, 0, 0, 1.2f, 0},
                                      {90.0f, 6.0f, 0.3f, 3.7f, 1.1f, 0, 0, 0.0f, 0},
                                      {6.0f, 13.5f, 0.6f, 0.4f, 2.9f, 0, 0, 0.55f, 0}};
        for (const CRasterVertex& v : fan)
            *RasterState.vertexEnd++ = v;
        RasterState.setup();
        // The same fan again from another texture: the depths the first pass
        // stored are equal now, and equality passes.
        auto second = MakeImage(16, 8, textureFormat);
        FillImage(*second,
                  [&](u32, u32) -> u32 {
                      return u32(random()) & (texel32 ? 0xFFFFFFFFu : palette8 ? 0xFFu : 0xFFFFu);
                  });
        r.SetTexture(second.get());
        RasterState.vertexEnd = RasterVertex;
        for (const CRasterVertex& v : fan)
            *RasterState.vertexEnd++ = v;
        RasterState.setup();
        r.Reset();
        CDrawnImages out;
        out.target.assign(target->data, target->data + std::size_t(kW) * kH * targetBytes);
        out.depth.assign(depth->data, depth->data + std::size_t(kW) * kH * 4);
        return out;
    }

    u32 savedFeatures = 0;
};

TEST_F(AllRowsTest, EveryTexturedRowMatchesTheModel)
{
    u32 drawn = 0;
    for (u32 i = 6; i < 134; ++i)
    {
        const CRoutineRecord& row = RoutineTable[i];
        if (row.setup != &TriangleSetupC)
            continue;
        ++drawn;
        std::vector<u32> formats;
        if (row.mask & DEPTH_32)
            formats.push_back(kPixelFormatX8R8G8B8);
        if (row.mask & DEPTH_24)
            formats.push_back(kPixelFormatR8G8B8);
        if (row.mask & DEPTH_16)
            formats.push_back(kPixelFormatR5G6B5);
        if (row.mask & DEPTH_15)
            formats.push_back(kPixelFormatR5G5B5);
        for (u32 format : formats)
        {
            SCOPED_TRACE(std::to_string(i) + " " + row.name + " format " + std::to_string(format));
            const CDrawnImages spans = Draw(row, format, row.span);
            const CDrawnImages model = Draw(row, format, &ModelSpan);
            EXPECT_TRUE(spans.target == model.target);
            EXPECT_TRUE(spans.depth == model.depth);
            // Something was drawn: the row is not left as it was.
            const CDrawnImages none = Draw(row, format, [] {});
            EXPECT_FALSE(spans.target == none.target);
        }
    }
    EXPECT_EQ(drawn, 128u);
}
} // namespace

namespace
{
// A texture or palette narrower than a row's spans read draws nothing
// rather than reading past it, whether bound before the selection or after.
struct NarrowCase
{
    const char* name;
    u32 row;
    u32 textureFormat;
    u32 paletteRows;
    bool rebindAfterSelection; // selected with a wide enough texture first
    bool drawn;
};

const NarrowCase kNarrowCases[] = {
    {"Texture32FromThirtyTwoBitTexels", 114, kPixelFormatA8R8G8B8, 0, false, true},
    {"Texture32FromTwentyFourBitTexels", 114, kPixelFormatR8G8B8, 0, false, false},
    {"Texture32ReboundToTwentyFourBits", 114, kPixelFormatR8G8B8, 0, true, false},
    {"Texture1516FromEightBitTexels", 90, kPixelFormatPalette8, 0, false, false},
    {"Texture1516ReboundToEightBits", 90, kPixelFormatPalette8, 0, true, false},
    {"ShadingTexture8With35Rows", 44, kPixelFormatPalette8, 35, false, true},
    {"ShadingTexture8WithOneRow", 44, kPixelFormatPalette8, 1, false, false},
    {"PlainTexture8WithOneRow", 42, kPixelFormatPalette8, 1, false, true},
};

class NarrowTest : public ::testing::TestWithParam<NarrowCase>
{
protected:
    void TearDown() override { RasterState = RasterStateRecord(); }
};

TEST_P(NarrowTest, DrawsOnlyWhatFits)
{
    const NarrowCase& c = GetParam();
    const CRoutineRecord& row = RoutineTable[c.row];
    const bool texel32 = row.features & RF_TEXEL32;
    auto target = MakeImage(16, 8, texel32 ? kPixelFormatX8R8G8B8 : kPixelFormatR5G6B5);
    auto depth = MakeImage(16, 8, kPixelFormatZ32);
    auto texture = MakeImage(8, 8, c.textureFormat);
    auto wide = MakeImage(8, 8, texel32 ? kPixelFormatA8R8G8B8 : kPixelFormatR5G6B5);
    FillImage(*texture, [](u32 x, u32 y) { return 0x01010101u * (1 + x + y); });
    FillImage(*wide, [](u32 x, u32 y) { return 0x01010101u * (1 + x + y); });
    std::unique_ptr<CMipmapImage> palette;
    CRasterizer r;
    r.SetCpuClass(0);
    r.SetClipRect(CRect(0, 0, 15, 7));
    r.SetTarget(target.get());
    r.SetDepthImage(depth.get());
    r.SetTexture(c.rebindAfterSelection ? wide.get() : texture.get());
    if (c.paletteRows)
    {
        palette = MakeImage(256, c.paletteRows, kPixelFormatR5G6B5);
        FillImage(*palette, [](u32, u32) { return 0x1234u; });
        r.SetPalette(palette.get());
    }
    r.Begin();
    r.SelectRoutine(row.features);
    // Selection itself passes over a row whose texels are narrower than it
    // reads (tested with the selection); the set-up's own check is what a
    // texture bound after selection, or a short palette, meets.
    if (!c.drawn && !c.rebindAfterSelection && r.GetCurrentRecord() != &row)
        return;
    ASSERT_EQ(r.GetCurrentRecord(), &row);
    if (c.rebindAfterSelection)
        r.SetTexture(texture.get());
    RasterState.vertexEnd = RasterVertex;
    for (const CRasterVertex& v : {CRasterVertex{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0, 0, 1.0f, 0},
                                   CRasterVertex{15.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0, 0, 1.0f, 0},
                                   CRasterVertex{1.0f, 7.5f, 1.0f, 0.0f, 1.0f, 0, 0, 1.0f, 0}})
        *RasterState.vertexEnd++ = v;
    r.DrawTriangle();
    r.Reset();
    bool changed = false;
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 16; ++x)
            changed = changed || GetPixel(*target, i32(x), i32(y)) != 0;
    EXPECT_EQ(changed, c.drawn);
}

INSTANTIATE_TEST_SUITE_P(Cases, NarrowTest, ::testing::ValuesIn(kNarrowCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

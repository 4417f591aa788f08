// The Texture16 and Texture8 spans of the MMX and Pentium II rows: every
// row against its C twin on exact triangles, the two classes against each
// other on seeded fans, the spans' own values on rows set by hand (runs,
// intensity lanes, colour recipes, depth), and the shade table of 8-bit
// textures.
#include "KernelTestUtil.h"
#include "TwinHarness.h"

#include "raster/ClassRoutines.h"
#include "raster/MipmapImage.h"
#include "raster/SetupState.h"
#include "raster/ShadeTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace TwinHarness;

namespace
{
constexpr u32 kFlagOpacity = 0x400000, kFlagShade = 0x100000, kFlagPerspective = 0x200000, kFlagZi32 = 0x100,
              kFlagAdd = 0x2000000, kFlagSub = 0xC000000, kFlagVar = 0x10000000;

// Power-of-two legs at half pixels, dyadic q, u, v and intensity.
std::vector<CRasterVertex> ExactFan()
{
    return {V(3.5f, 1.5f, 0.5f, 0.0f, 0.0f, 0.25f), V(35.5f, 1.5f, 0.5f, 0.125f, 0.0f, 0.5f),
            V(35.5f, 33.5f, 0.5f, 0.125f, 0.125f, 0.75f), V(3.5f, 33.5f, 0.5f, 0.0f, 0.125f, 0.5f)};
}

// 256 x 256 textures: texel (u, v) = u | v << 8, or seeded colours.
struct CTextures
{
    CTextures()
    {
        u32 seed = 12345;
        for (u32 y = 0; y < 256; ++y)
            for (u32 x = 0; x < 256; ++x)
            {
                seed = seed * 1103515245u + 12345u;
                const u16 c = u16(x | y << 8), r = u16(seed >> 16);
                std::memcpy(coordinates.bytes.data() + (y * 256 + x) * 2, &c, 2);
                std::memcpy(colours.bytes.data() + (y * 256 + x) * 2, &r, 2);
            }
    }
    COwnedImage coordinates{256, 256, kPixelFormatR5G6B5};
    COwnedImage colours{256, 256, kPixelFormatR5G6B5};
};
CTextures& Textures()
{
    static CTextures t;
    return t;
}

// 256 x 256 8-bit textures with their shade table: seeded indices, index =
// column, or index 7 everywhere; seeded palette colours.
struct CShadedTextures
{
    CShadedTextures()
    {
        u32 seed = 777;
        for (CMipmapImage* t : {&seeded, &columns, &uniform})
            CreateShadedTexture(*t, 256, 256);
        for (u32& c : colours)
            c = (seed = seed * 1103515245u + 12345u) >> 8;
        for (u32 k = 0; k < 65536; ++k)
        {
            seed = seed * 1103515245u + 12345u;
            seeded.data[k] = u8(seed >> 16);
            columns.data[k] = u8(k);
            uniform.data[k] = 7;
        }
    }
    CMipmapImage seeded, columns, uniform;
    u32 colours[256];
};
CShadedTextures& ShadedTextures()
{
    static CShadedTextures t;
    return t;
}

Binder Bind(CImage* texture, u32 key)
{
    return [texture, key](CRasterizer& r)
    {
        r.SetTexture(texture);
        if (auto* shaded = dynamic_cast<CMipmapImage*>(texture))
        {
            // The table for the bound target, read by the class rows in
            // front of the texels and by the C rows as the palette.
            ASSERT_TRUE(BuildShadeTable(*shaded, ShadedTextures().colours, RasterState.target->format));
            if (shaded == &ShadedTextures().columns)
                for (u32 e = 0; e < 256; ++e)
                {
                    const u16 c = u16(e);
                    std::memcpy(shaded->data - kShadeTableBytes + e * 2, &c, 2);
                }
            r.SetPalette(&shaded->GetPlane());
        }
        r.SetVarColor(0.5f, 0.75f, 1.0f, 0.0f);
        RasterState.colorKey = key;
    };
}

void Scribble(CCanvas& c)
{
    for (std::size_t b = 0; b < c.target.bytes.size(); ++b)
        c.target.bytes[b] = u8(b * 37 + 11);
    for (std::size_t b = 0; b < c.depth.bytes.size(); ++b)
        c.depth.bytes[b] = u8((b / 4 * 29) >> 2);
}

struct CFields
{
    i32 r, g, b;
};
CFields Fields(u32 p, bool r565)
{
    return r565 ? CFields{i32(p >> 11), i32((p >> 5) & 63), i32(p & 31)}
                : CFields{i32((p >> 10) & 31), i32((p >> 5) & 31), i32(p & 31)};
}

// The Texture16 and Texture8 rows: each MMX row (466-517, 414-465) and the
// Pentium II row of the same features (329-380, 277-328).
struct CRowPair
{
    std::size_t mx;
    std::size_t ii;
    u32 format;
    bool palette;
};

// AddTransparencyGouraudmono has no C twin (withTwinOnly leaves it out).
std::vector<CRowPair> RowPairs(bool withTwinOnly)
{
    std::vector<CRowPair> rows;
    for (u32 format : {kPixelFormatR5G6B5, kPixelFormatR5G5B5})
        for (std::size_t i = 414; i <= 517; ++i)
            for (std::size_t j = i < 466 ? 277 : 329; j <= (i < 466 ? 328u : 380u); ++j)
            {
                const u32 f = RoutineTable[i].features;
                if (withTwinOnly && (f & 0x2000000) && (f & 0x100000) && !(f & 0x10000000))
                    continue;
                if (RoutineTable[j].features == f)
                    rows.push_back({i, j, format, i < 466});
            }
    return rows;
}

std::string RowName(const ::testing::TestParamInfo<CRowPair>& info)
{
    std::string name = RoutineTable[info.param.mx].name;
    return name + (info.param.format == kPixelFormatR5G6B5 ? "_565" : "_555");
}

class ClassTextureRowTest : public ::testing::TestWithParam<CRowPair>
{
public:
    static void SetUpTestSuite()
    {
        u16 c = 0x5A6B;
        for (std::size_t b = 0; b < uniform.bytes.size(); b += 2)
            std::memcpy(uniform.bytes.data() + b, &c, 2);
    }


protected:
    u32 Wanted() const { return RoutineTable[GetParam().mx].features & ~u32(RF_LINEARTWIN); }
    u32 Flags() const { return RoutineTable[GetParam().mx].features; }
    bool Is565() const { return GetParam().format == kPixelFormatR5G6B5; }
    // The C twin rows' 5-5-5 shade, the Var forms and the blend round
    // differently: each field stays within one of the twin.
    static inline COwnedImage uniform{256, 256, kPixelFormatR5G6B5};
    bool WithinOne() const
    {
        const u32 f = Flags();
        return (f & kFlagVar) || (!Is565() && (f & kFlagShade) && !GetParam().palette);
    }
    CShadedTextures& Shaded() const { return ShadedTextures(); }
};

class ClassTextureTwinTest : public ClassTextureRowTest
{
};

// Linear rows on a seeded texture equal their C twin pixel for pixel (bar
// the rounding differences named by WithinOne). FastPerspective copy rows
// on the coordinate texture sample their twin's texel at the first pixel of
// every row and a neighbour at most one texel away elsewhere; the other
// FastPerspective rows, on a one-colour texture, give their twin's colours.
// Depth as the twin.
TEST_P(ClassTextureTwinTest, DrawsAsItsCTwin)
{
    const u32 f = Flags();
    const bool coordinates = (f & kFlagPerspective) && !(f & (kFlagShade | kFlagAdd | kFlagSub | kFlagVar));
    const bool palette = GetParam().palette;
    CImage* texture = coordinates                   ? palette ? &Shaded().columns : (CImage*)&Textures().coordinates
                      : (f & kFlagPerspective) != 0 ? palette ? &Shaded().uniform : (CImage*)&uniform
                      : palette                     ? &Shaded().seeded
                                                    : (CImage*)&Textures().colours;
    const u32 key = coordinates ? (palette ? 200u : 0x0808u) // 200: a column the fan never samples
                                : palette ? u32(Shaded().seeded.data[2 * 256 + 3]) : u32(Textures().colours.At16(3, 2));
    const bool perspective = coordinates;
    CCanvas mine(48, 40, GetParam().format, kPixelFormatZ32), twin(48, 40, GetParam().format, kPixelFormatZ32);
    Scribble(mine);
    Scribble(twin);
    const u32 mxcsr = ReadMxcsr() & ~0x3Fu;
    const u16 x87 = ReadX87Control();
    EXPECT_EQ(DrawFan(kClassMmx, Wanted(), mine, ExactFan(), Bind(texture, key)), RoutineTable[GetParam().mx].name);
    EXPECT_EQ(ReadMxcsr() & ~0x3Fu, mxcsr);
    EXPECT_EQ(ReadX87Control(), x87);
    const std::string twinName = DrawFan(kClassC, Wanted(), twin, ExactFan(), Bind(texture, key));
    ASSERT_EQ(twinName.back(), 'C');
    u32 drawn = 0;
    for (u32 y = 0; y < 40; ++y)
        for (u32 x = 0; x < 48; ++x)
        {
            const u32 a = mine.target.At16(x, y), b = twin.target.At16(x, y);
            drawn += a != b || (x >= 4 && x < 36 && y >= 2 && y < 34);
            if (a == b)
                continue;
            if (perspective)
            {
                EXPECT_NE(x, 4u) << y; // the first pixel of the row
                EXPECT_LE(std::abs(i32(a & 0xFF) - i32(b & 0xFF)), 1) << x << "," << y;
                EXPECT_LE(std::abs(i32(a >> 8) - i32(b >> 8)), 1) << x << "," << y;
            }
            else if (WithinOne())
            {
                const CFields p = Fields(a, Is565()), q = Fields(b, Is565());
                // The 5-5-5 blend keeps red's upper four bits; its lowest
                // comes out of the blue lane.
                const bool var555 = !Is565() && (Flags() & kFlagVar) && (Flags() & kFlagShade);
                EXPECT_LE(var555 ? std::abs((p.r >> 1) - (q.r >> 1)) : std::abs(p.r - q.r), 1) << x << "," << y;
                EXPECT_LE(std::abs(p.g - q.g), 1) << x << "," << y;
                EXPECT_LE(std::abs(p.b - q.b), 1) << x << "," << y;
            }
            else
                ADD_FAILURE() << x << "," << y << ": " << std::hex << a << " against " << b;
        }
    EXPECT_EQ(drawn, 32u * 32u);
    EXPECT_EQ(mine.depth.bytes, twin.depth.bytes);
}

// Both classes' rows give the same pixels and depth on seeded fans.
TEST_P(ClassTextureRowTest, PentiumIIEqualsMmxOnSeededFans)
{
    CCanvas mx(64, 48, GetParam().format, kPixelFormatZ32), ii(64, 48, GetParam().format, kPixelFormatZ32);
    Scribble(mx);
    Scribble(ii);
    const Binder bind = GetParam().palette ? Bind(&Shaded().seeded, Shaded().seeded.data[5 * 256 + 5])
                                           : Bind(&Textures().colours, u32(Textures().colours.At16(5, 5)));
    for (const auto& fan : SeededFans(16, 24, 64.0f, 48.0f))
    {
        EXPECT_EQ(DrawFan(kClassMmx, Wanted(), mx, fan, bind), RoutineTable[GetParam().mx].name);
        EXPECT_EQ(DrawFan(kClassPII, Wanted(), ii, fan, bind), RoutineTable[GetParam().ii].name);
    }
    EXPECT_EQ(mx.target.bytes, ii.target.bytes);
    EXPECT_EQ(mx.depth.bytes, ii.depth.bytes);
}

// Both classes' rows stay inside the lines of images that end at a page
// without access, spans ending at the right clip.
TEST_P(ClassTextureRowTest, StaysInsideTheLastLine)
{
    const Binder bind = GetParam().palette ? Bind(&Shaded().seeded, Shaded().seeded.data[5 * 256 + 5])
                                           : Bind(&Textures().colours, u32(Textures().colours.At16(5, 5)));
    ExpectSameOnGuardedImages(kClassMmx, Wanted(), GetParam().format, kPixelFormatZ32, bind,
                              RoutineTable[GetParam().mx].name);
    ExpectSameOnGuardedImages(kClassPII, Wanted(), GetParam().format, kPixelFormatZ32, bind,
                              RoutineTable[GetParam().ii].name);
}

INSTANTIATE_TEST_SUITE_P(Rows, ClassTextureRowTest, ::testing::ValuesIn(RowPairs(false)), RowName);

INSTANTIATE_TEST_SUITE_P(Rows, ClassTextureTwinTest, ::testing::ValuesIn(RowPairs(true)), RowName);

// AddTransparencyGouraudmono has no C row: each pixel is the target plus the
// texel as the Gouraudmono row of its class shades it, field by field up to
// the field's maximum.
TEST(ClassTextureRows, AddTransparencyGouraudmonoIsTheShadedTexelAdded)
{
    for (u32 format : {kPixelFormatR5G6B5, kPixelFormatR5G5B5})
        for (u32 wanted : {0x02100008u, 0x0230000Au, 0x0210010Eu, 0x02108008u, 0x0230800Au, 0x0210810Eu})
        {
            const bool r565 = format == kPixelFormatR5G6B5;
            CCanvas added(48, 40, format, kPixelFormatZ32), shaded(48, 40, format, kPixelFormatZ32);
            // Depth entries 0: every pixel passes.
            for (std::size_t b = 0; b < added.target.bytes.size(); ++b)
                added.target.bytes[b] = u8(b * 37 + 11);
            std::fill(shaded.target.bytes.begin(), shaded.target.bytes.end(), 0);
            const std::vector<u8> before = added.target.bytes, depth = added.depth.bytes;
            const Binder bind = (wanted & 0x8000) ? Bind(&ShadedTextures().seeded, 0x100) : Bind(&Textures().colours, 0);
            EXPECT_NE(DrawFan(kClassPII, wanted, added, ExactFan(), bind), "wireframe");
            DrawFan(kClassPII, wanted & ~kFlagAdd, shaded, ExactFan(), bind);
            COwnedImage target(48, 40, format);
            target.bytes = before;
            const i32 green = r565 ? 63 : 31;
            for (u32 y = 2; y < 34; ++y)
                for (u32 x = 4; x < 36; ++x)
                {
                    const CFields p = Fields(target.At16(x, y), r565), s = Fields(shaded.target.At16(x, y), r565),
                                  a = Fields(added.target.At16(x, y), r565);
                    ASSERT_EQ(a.r, std::min(31, p.r + s.r)) << x << "," << y;
                    ASSERT_EQ(a.g, std::min(green, p.g + s.g)) << x << "," << y;
                    ASSERT_EQ(a.b, std::min(31, p.b + s.b)) << x << "," << y;
                    if (!r565)
                    {
                        ASSERT_EQ(added.target.At16(x, y) & 0x8000u, 0u);
                    }
                }
            EXPECT_EQ(added.depth.bytes, depth) << std::hex << wanted;
        }
}

// --- Spans on one row set by hand: a 5000-pixel row of an r5g6b5 (or
// x1r5g5b5) target over a 32-bit depth row.

class ClassSpanTest : public ::testing::Test
{
protected:
    void Bind(u32 format)
    {
        target = std::make_unique<COwnedImage>(5000, 1, format);
        depth = std::make_unique<COwnedImage>(5000, 1, kPixelFormatZ32);
        // The clip is cut to the bound images while the rasterizer draws: set
        // after the new ones are bound, the images replaced above being gone.
        r.SetTarget(target.get());
        r.SetDepthImage(depth.get());
        r.SetClipRect(CRect(0, 0, 4999, 0));
        r.SetTexture(&texture);
        r.Begin();
        edge = EdgeRecord{};
        edge.x = 1.0f; // dx = 0 at column 0
    }
    void SetUp() override { Bind(kPixelFormatR5G6B5); }
    void TearDown() override { r.Reset(); }

    // Columns [left, left + n) through `span`.
    void Draw(RasterRoutine span, i32 left, i32 n)
    {
        CSetupState& ss = SetupState;
        ss.leftEdge = &edge;
        ss.spanLeft = left;
        ss.spanRight = left + n;
        ss.destLine = target->data;
        ss.depthLine = depth->data;
        CTowardZeroMode mode;
        span();
        EXPECT_EQ(ss.spanLeft, left + 1);
    }
    u32 Pixel(u32 x) const { return target->At16(x, 0); }
    // The same intensity at every pixel.
    void FlatIntensity(float intensity)
    {
        edge.intensity = intensity;
        RasterState.didx = 0.0f;
        SetupState.didxFixed = 0;
        for (u16& lane : SetupState.didxPair)
            lane = 0;
    }
    // Texture row 0 white but for `key` at column `keyed`, which the key
    // skips; pixel i samples column i (V fixed at row 0).
    void WhiteRowKeyedAt(u32 keyed, u16 key)
    {
        const u16 white = 0xFFFF;
        for (u32 k = 0; k < 256; ++k)
            std::memcpy(texture.bytes.data() + k * 2, k == keyed ? &key : &white, 2);
        RasterState.colorKey = key;
        RasterState.dudx = 1024.0f;
        SetupState.dudxFixed = 1024 << 6;
        SetupState.dvdxFixed = 0;
    }

    CRasterizer r;
    COwnedImage texture{256, 256, kPixelFormatR5G6B5};
    std::unique_ptr<COwnedImage> target, depth;
    EdgeRecord edge{};
};

// Column c of a 256-wide texture is c x 2^10 in u; its texel is c.
void CoordinateTexels(COwnedImage& t)
{
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x)
        {
            const u16 c = u16(x | y << 8);
            std::memcpy(t.bytes.data() + (y * 256 + x) * 2, &c, 2);
        }
}

// With q constant every run start is exact: pixel i samples column c0 + i
// and row r0 + i / 2 (mod 256) at each run start, and within one of it
// between; exactly everywhere when the last run's m - 1 is a power of two
// (1 / (m - 1) exact). Covers full runs, last runs of 1 to 32 pixels and
// spans past the table's 128 entries.
TEST_F(ClassSpanTest, FastPerspectiveRunsSampleTheirColumns)
{
    CoordinateTexels(texture);
    for (i32 n : {1, 2, 3, 17, 31, 32, 33, 49, 64, 65, 4096, 4097, 4113, 5000})
    {
        std::fill(target->bytes.begin(), target->bytes.end(), 0xEE);
        edge.q = 0.5f;
        edge.u = 0.5f * 7 * 1024.0f;   // column 7
        edge.v = 0.5f * 3 * 262144.0f; // row 3
        RasterState.dwdx = RasterState.dwdx32 = 0.0f;
        RasterState.dudx = 0.5f * 1024.0f;   // a column a pixel
        RasterState.dvdx = 0.5f * 131072.0f; // a row every two pixels
        RasterState.dudx32 = 32 * RasterState.dudx;
        RasterState.dvdx32 = 32 * RasterState.dvdx;
        Draw(Texture16FastPerspective1516MX, 0, n);
        const i32 m = n <= 32 ? n : (n & 31) ? n & 31 : 32;
        const bool exactLastRun = ((m - 1) & (m - 2)) == 0 || m == 1;
        for (i32 i = 0; i < n; ++i)
        {
            const u32 expected = ((7 + i) & 255u) | ((3 + i / 2) & 255u) << 8, got = Pixel(i);
            const bool inLastRun = i >= n - m;
            if (i % 32 == 0 || !inLastRun || exactLastRun)
                ASSERT_EQ(got, expected) << "n " << n << " pixel " << i;
            else
            {
                ASSERT_LE(i32((expected & 255) - (got & 255)) & 255, 1) << "n " << n << " pixel " << i;
                ASSERT_LE(i32((expected >> 8) - (got >> 8)) & 255, 1) << "n " << n << " pixel " << i;
            }
        }
        if (n < 5000)
        {
            EXPECT_EQ(Pixel(n), 0xEEEEu) << n;
        }
    }
}

// The intensity lanes: pixel 2k takes A(k), 2k + 1 B(k), each stepped by
// twice didxFixed with signed saturation, so a rising intensity stops at
// 32767 (factor 31); a keyed first pixel of a pair leaves the second its own.
TEST_F(ClassSpanTest, IntensityLanesOfPairsSaturate)
{
    WhiteRowKeyedAt(2, 0x1234);
    edge.intensity = 20000.0f;
    RasterState.didx = 1024.0f;
    SetupState.didxFixed = 1024;
    for (u16& lane : SetupState.didxPair)
        lane = 2048;
    Draw(Texture16LinearGouraudmonoOpacity1516MX, 0, 33);
    for (i32 i = 0; i < 33; ++i)
    {
        if (i == 2)
            continue; // keyed
        const u32 f = u32(std::min(20000 + 1024 * i, 32767)) >> 10;
        const u32 c = (31 * f) >> 5, g = (63 * f) >> 5;
        EXPECT_EQ(Pixel(i), c << 11 | g << 5 | c) << i;
    }
    EXPECT_EQ(Pixel(2), 0u);
    EXPECT_EQ(Pixel(32), 30u << 11 | 61u << 5 | 30u); // full intensity: 31 to 30, 63 to 61
}

// One pixel through each colour recipe: texel, target, factor, weights and
// the pixel expected.
struct CColourCase
{
    const char* name;
    u32 format;
    RasterRoutine span;
    u16 texel;
    u16 target;
    u32 factor;
    float weights[3]; // red, green, blue
    u16 expected;
};

constexpr u32 k565 = kPixelFormatR5G6B5, k555 = kPixelFormatR5G5B5;
u16 P565(u32 r, u32 g, u32 b)
{
    return u16(r << 11 | g << 5 | b);
}
u16 P555(u32 r, u32 g, u32 b)
{
    return u16(r << 10 | g << 5 | b);
}

const CColourCase kColourCases[] = {
    {"ModulateFull565", k565, Texture16LinearGouraudmono1516MX, P565(31, 63, 31), 0, 31, {}, P565(30, 61, 30)},
    {"ModulateHalf565", k565, Texture16LinearGouraudmono1516MX, P565(20, 40, 9), 0, 16, {}, P565(10, 20, 4)},
    {"ModulateRedOf555LosesItsLowBit", k555, Texture16LinearGouraudmono1516MX, P555(1, 0, 0), 0, 31, {}, 0},
    {"ModulateRed555", k555, Texture16LinearGouraudmono1516MX, P555(31, 31, 31), 0, 31, {}, P555(29, 30, 30)},
    {"ModulateClearsBit15", k555, Texture16LinearGouraudmono1516MX, 0x8000, 0, 31, {}, 0},
    {"PlainCopiesBit15", k555, Texture16Linear1516MX, 0x8001, 0, 0, {}, 0x8001},
    {"AddGreen40And40Is63", k565, Texture16LinearAddTransparency1516MX, P565(0, 40, 0), P565(0, 40, 0), 0, {},
     P565(0, 63, 0)},
    {"Add20And20Is31On555", k555, Texture16LinearAddTransparency1516MX, P555(20, 20, 20), P555(20, 20, 20), 0,
     {}, P555(31, 31, 31)},
    {"AddOntoWhite", k565, Texture16LinearAddTransparency1516MX, P565(3, 4, 5), 0xFFFF, 0, {}, 0xFFFF},
    {"AddClearsBit15", k555, Texture16LinearAddTransparency1516MX, 0x8000, 0x8000, 0, {}, 0},
    {"SrcSubDestFloorsAtZero", k565, Texture16LinearSrcSubDestTransparency1516MX, P565(10, 30, 3),
     P565(12, 10, 1), 0, {}, P565(0, 20, 2)},
    {"DestSubSrcBlackTexel", k565, Texture16LinearDestSubSrcTransparency1516MX, 0, P565(7, 8, 9), 0, {},
     P565(7, 8, 9)},
    {"VarWeights32WriteTheShadedTexel", k565, Texture16LinearVarTransparencyGouraudmono1516MX, P565(31, 63, 31),
     P565(5, 6, 7), 31, {1, 1, 1}, P565(30, 61, 30)},
    {"VarWeights0LeaveTheTarget", k565, Texture16LinearVarTransparencyGouraudmono1516MX, P565(31, 63, 31),
     P565(5, 6, 7), 31, {0, 0, 0}, P565(5, 6, 7)},
    {"VarHalfwayUp", k565, Texture16LinearVarTransparencyGouraudmono1516MX, P565(31, 0, 0), 0, 31, {0.5f, 0, 0},
     P565(15, 0, 0)},
    {"VarHalfwayDownRoundsTowardMinusInfinity", k565, Texture16LinearVarTransparencyGouraudmono1516MX, 0,
     P565(31, 0, 0), 31, {0.5f, 0, 0}, P565(15, 0, 0)},
    {"VarRedOf555ByItsUpperBits", k555, Texture16LinearVarTransparencyGouraudmono1516MX, P555(31, 0, 0), 0, 31,
     {0.5f, 0, 0}, P555(14, 0, 0)},
    {"AddVarWeights0LeaveTheTarget", k565, Texture16LinearAddVarTransparency1516MX, P565(31, 63, 31),
     P565(5, 6, 7), 0, {0, 0, 0}, P565(5, 6, 7)},
    {"AddVarWeights32AddTwice", k565, Texture16LinearAddVarTransparency1516MX, P565(10, 10, 10), P565(1, 1, 1),
     0, {1, 1, 1}, P565(21, 21, 21)},
    {"AddVarGreenStepBelowBlue16", k565, Texture16LinearAddVarTransparency1516MX, P565(0, 1, 0), P565(0, 5, 15),
     0, {0, 0.25f, 0}, P565(0, 5, 15)},
    {"AddVarGreenStepFromBlue16", k565, Texture16LinearAddVarTransparency1516MX, P565(0, 1, 0), P565(0, 5, 16),
     0, {0, 0.25f, 0}, P565(0, 6, 16)},
    {"SrcSubDestVarScalesFirst", k565, Texture16LinearSrcSubDestVarTransparency1516MX, P565(31, 63, 31),
     P565(10, 10, 10), 0, {1, 0.5f, 0.25f}, P565(21, 53, 4)},
    {"DestSubSrcVarScalesFirst", k565, Texture16LinearDestSubSrcVarTransparency1516MX, P565(5, 8, 31),
     P565(31, 63, 31), 0, {1, 0.5f, 0.25f}, P565(21, 55, 17)},
};

class ClassColourTest : public ClassSpanTest, public ::testing::WithParamInterface<CColourCase>
{
};

TEST_P(ClassColourTest, OnePixel)
{
    const CColourCase& c = GetParam();
    Bind(c.format);
    std::memcpy(texture.bytes.data(), &c.texel, 2);
    std::memcpy(target->bytes.data(), &c.target, 2);
    r.SetVarColor(c.weights[0], c.weights[1], c.weights[2], 0.0f);
    RasterState.colorKey = 0x10000; // matches no texel
    FlatIntensity(float(c.factor << 10));
    SetupState.dudxFixed = SetupState.dvdxFixed = 0;
    Draw(c.span, 0, 1);
    EXPECT_EQ(Pixel(0), c.expected) << std::hex << Pixel(0);
    EXPECT_EQ(target->At16(1, 0), 0u);
}

// The same recipe over a span of 7: a group of four, a pair and a lone
// pixel, every one the case's pixel, the one after the span untouched.
TEST_P(ClassColourTest, SpanOfSeven)
{
    const CColourCase& c = GetParam();
    Bind(c.format);
    std::memcpy(texture.bytes.data(), &c.texel, 2);
    for (u32 x = 0; x < 7; ++x)
        std::memcpy(target->bytes.data() + x * 2, &c.target, 2);
    r.SetVarColor(c.weights[0], c.weights[1], c.weights[2], 0.0f);
    RasterState.colorKey = 0x10000; // matches no texel
    FlatIntensity(float(c.factor << 10));
    SetupState.dudxFixed = SetupState.dvdxFixed = 0;
    Draw(c.span, 0, 7);
    for (u32 x = 0; x < 7; ++x)
        EXPECT_EQ(Pixel(x), c.expected) << x << ": " << std::hex << Pixel(x);
    EXPECT_EQ(target->At16(7, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClassColourTest, ::testing::ValuesIn(kColourCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Depth: D(i) = D0 + i dqdxFixed against each entry, unsigned, equality
// passing; the copy rows write it unless the texel is keyed, the others never.
TEST_F(ClassSpanTest, DepthTestAndWrite)
{
    WhiteRowKeyedAt(4, 0x0001);
    const u32 d0 = 0x70000000u, step = 0x100u;
    const auto run = [&](RasterRoutine span)
    {
        std::fill(target->bytes.begin(), target->bytes.end(), 0);
        for (u32 i = 0; i < 8; ++i)
        {
            const u32 z = d0 + i * step;
            // Equal, greater by one, 0, all ones, then alternately below and above.
            const u32 entry = i == 0 ? z : i == 1 ? z + 1 : i == 2 ? 0 : i == 3 ? 0xFFFFFFFFu : i % 2 ? z + 7 : z - 7;
            std::memcpy(depth->bytes.data() + i * 4, &entry, 4);
        }
        edge.q = float(d0);
        RasterState.dwdx = float(step);
        SetupState.dqdxFixed = i32(step);
        Draw(span, 0, 8);
    };
    run(Zi32Texture16LinearOpacity1516MX);
    const bool passes[8] = {true, false, true, false, true, false, true, false};
    for (u32 i = 0; i < 8; ++i)
    {
        const bool written = passes[i] && i != 4;
        EXPECT_EQ(Pixel(i), written ? 0xFFFFu : 0u) << i;
        if (written)
            EXPECT_EQ(depth->At32(i, 0), d0 + i * step) << i;
        else
            EXPECT_NE(depth->At32(i, 0), d0 + i * step) << i;
    }
    run(Zi32Texture16LinearAddTransparency1516MX);
    for (u32 i = 0; i < 8; ++i)
    {
        EXPECT_EQ(Pixel(i), passes[i] ? (i == 4 ? 1u : 0xFFFFu) : 0u) << i; // not keyed: Add has no key
        EXPECT_NE(depth->At32(i, 0), i == 0 ? 0u : d0 + i * step) << i;
    }
    EXPECT_EQ(depth->At32(0, 0), d0); // equal: left as it was
}
// --- The shade table of 8-bit textures.

// Row 0 the palette packed for the target, rows 1 and 2 the same, row 3 + f
// each entry modulated at f; a full-intensity white is 30, 61, 30.
TEST(ShadeTable, RowsOfTheBuiltTable)
{
    CMipmapImage texture;
    CreateShadedTexture(texture, 16, 8);
    ASSERT_TRUE(HoldsShadeTable(texture));
    u32 colours[256];
    for (u32 e = 0; e < 256; ++e)
        colours[e] = 0xFF000000u | ((e * 0x010101u) ^ (e << 16));
    colours[9] = 0xFFFFFFFFu;
    for (u32 format : {kPixelFormatR5G6B5, kPixelFormatR5G5B5})
    {
        const CPixelFormat target(format);
        ASSERT_TRUE(BuildShadeTable(texture, colours, target));
        const auto entry = [&](u32 row, u32 e)
        {
            u16 c;
            std::memcpy(&c, texture.data - kShadeTableBytes + row * 512 + e * 2, 2);
            return u32(c);
        };
        const u32 mRB = format == kPixelFormatR5G6B5 ? 0xF81F : 0x7C1F, mG = format == kPixelFormatR5G6B5 ? 0x07E0 : 0x03E0;
        for (u32 e = 0; e < 256; ++e)
        {
            const CColor c(colours[e]);
            ASSERT_EQ(entry(0, e), PackColor(&target, &c)) << e;
            ASSERT_EQ(entry(1, e), entry(0, e));
            ASSERT_EQ(entry(2, e), entry(0, e));
            for (u32 f = 0; f < 32; ++f)
                ASSERT_EQ(entry(3 + f, e), ModulateColour(mRB, mG, entry(0, e), f)) << e << " " << f;
        }
        EXPECT_EQ(entry(34, 9), format == kPixelFormatR5G6B5 ? 0xF7BEu : 0x77DEu);
        EXPECT_EQ(entry(3, 9), 0u);
    }
    const CPixelFormat wide(kPixelFormatR8G8B8);
    EXPECT_FALSE(BuildShadeTable(texture, colours, wide));
    const CPixelFormat indices(kPixelFormatPalette8);
    CMipmapImage plain(16, 8, &indices, 0, 1);
    EXPECT_FALSE(HoldsShadeTable(plain));
    EXPECT_FALSE(BuildShadeTable(plain, colours, CPixelFormat(kPixelFormatR5G6B5)));
}

// A class Texture8 row is chosen only while the bound texture holds the
// table in front of its texels; otherwise the C row draws through the
// palette image, and reads nothing before the texels.
TEST(ShadeTable, ClassRowsOnlyWithThePlane)
{
    CCanvas canvas(48, 40, kPixelFormatR5G6B5, kPixelFormatZ32);
    CMipmapImage withPlane;
    CreateShadedTexture(withPlane, 256, 256);
    std::fill(withPlane.data, withPlane.data + 65536, u8(3));
    COwnedImage palette(256, 35, kPixelFormatR5G6B5);
    const CPixelFormat indices(kPixelFormatPalette8);
    CMipmapImage without(256, 256, &indices, 0, 1);
    std::fill(without.data, without.data + 65536, u8(3));
    ASSERT_TRUE(BuildShadeTable(withPlane, ShadedTextures().colours, canvas.target.format));
    const auto bindTo = [&](CImage* texture)
    {
        return [&, texture](CRasterizer& r)
        {
            r.SetTexture(texture);
            r.SetPalette(texture == &withPlane ? static_cast<CImage*>(&withPlane.GetPlane()) : &palette);
        };
    };
    for (u32 cls : {kClassMmx, kClassPII})
    {
        EXPECT_EQ(DrawFan(cls, 0x00108008, canvas, ExactFan(), bindTo(&withPlane)).substr(0, 31),
                  cls == kClassMmx ? "Texture8LinearGouraudmono1516MX" : "Texture8LinearGouraudmono1516II");
        EXPECT_EQ(DrawFan(cls, 0x00108008, canvas, ExactFan(), bindTo(&without)), "Texture8LinearGouraudmono1516C");
        EXPECT_EQ(DrawFan(cls, 0x0210810E, canvas, ExactFan(), bindTo(&without)), "wireframe");
    }
}

// Texture8 colours: index 5 at intensity 20000 (factor 19) reads row 22; a
// key above 255 skips nothing; the copy writes the entry bit for bit.
TEST_F(ClassSpanTest, PaletteRowsAndKey)
{
    CMipmapImage shaded;
    CreateShadedTexture(shaded, 256, 256);
    std::fill(shaded.data, shaded.data + 65536, u8(5));
    for (u32 row = 0; row < kShadeTableRows; ++row)
        for (u32 e = 0; e < 256; ++e)
        {
            const u16 c = u16(0x8000 | row << 8 | e);
            std::memcpy(shaded.data - kShadeTableBytes + row * 512 + e * 2, &c, 2);
        }
    r.SetTexture(&shaded);
    FlatIntensity(20000.0f);
    SetupState.dudxFixed = SetupState.dvdxFixed = 0;
    RasterState.colorKey = 0x105;
    Draw(Texture8LinearGouraudmonoOpacity1516MX, 0, 3);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(Pixel(i), 0x8000u | 22u << 8 | 5u) << i;
    RasterState.colorKey = 5;
    std::fill(target->bytes.begin(), target->bytes.end(), 0);
    Draw(Texture8LinearOpacity1516MX, 0, 3);
    EXPECT_EQ(Pixel(0), 0u);
    Draw(Texture8Linear1516MX, 0, 3);
    EXPECT_EQ(Pixel(2), 0x8005u);
}
// --- Texture32 rows (Pentium II, 381-412; 3DNow!, 241-272, with the feature
// word forced) on 32- and 24-bit targets.

struct CTexture32Case
{
    std::size_t row;
    u32 classWord;
};

std::vector<CTexture32Case> Texture32Rows()
{
    std::vector<CTexture32Case> rows;
    for (std::size_t i = 381; i <= 412; ++i)
        rows.push_back({i, kClassPII});
    for (std::size_t i = 241; i <= 272; ++i)
        rows.push_back({i, kFeature3DNow | kFeatureMmx});
    return rows;
}

class ClassTexture32Test : public ::testing::TestWithParam<CTexture32Case>
{
public:
    static void SetUpTestSuite()
    {
        u32 seed = 99;
        for (u32 k = 0; k < 65536; ++k)
        {
            seed = seed * 1103515245u + 12345u;
            const u32 c = (k & 255) | (k >> 8) << 8 | 0xA5C30000u, r = seed;
            std::memcpy(coordinates.bytes.data() + k * 4, &c, 4);
            std::memcpy(colours.bytes.data() + k * 4, &r, 4);
            const u32 one = 0xF0C08040u;
            std::memcpy(uniform.bytes.data() + k * 4, &one, 4);
        }
    }
    static inline COwnedImage coordinates{256, 256, kPixelFormatA8R8G8B8};
    static inline COwnedImage colours{256, 256, kPixelFormatA8R8G8B8};
    static inline COwnedImage uniform{256, 256, kPixelFormatA8R8G8B8};
};

// Each row equals its C twin on exact triangles, bar what the row may do
// otherwise: FastPerspective texels within one of the twin's (coordinate
// texture; the shaded FastPerspective rows on a one-colour texture),
// Gouraudmono scaling byte 3 where the twin clears it. Depth as the twin; a
// 24-bit row writes exactly three bytes a pixel; MXCSR and the x87 word as
// the caller left them.
TEST_P(ClassTexture32Test, DrawsAsItsCTwin)
{
    const CRoutineRecord& row = RoutineTable[GetParam().row];
    const u32 f = row.features, bytes = (row.mask & 0x1000) ? 4 : 3;
    const u32 format = bytes == 4 ? kPixelFormatA8R8G8B8 : kPixelFormatR8G8B8;
    const bool perspective = (f & kFlagPerspective) != 0, shade = (f & kFlagShade) != 0;
    COwnedImage* texture = !perspective ? &colours : shade ? &uniform : &coordinates;
    const u32 key = texture == &coordinates ? 0xA5C30808u : colours.At32(3, 2);
    CCanvas mine(48, 40, format, kPixelFormatZ32), twin(48, 40, format, kPixelFormatZ32);
    Scribble(mine);
    Scribble(twin);
    const Binder bind = [&](CRasterizer& r)
    {
        r.SetTexture(texture);
        RasterState.colorKey = key;
    };
    const u32 mxcsr = ReadMxcsr() & ~0x3Fu;
    const u16 x87 = ReadX87Control();
    EXPECT_EQ(DrawFan(GetParam().classWord, f & ~u32(RF_LINEARTWIN), mine, ExactFan(), bind), row.name);
    EXPECT_EQ(ReadMxcsr() & ~0x3Fu, mxcsr);
    EXPECT_EQ(ReadX87Control(), x87);
    EXPECT_EQ(DrawFan(kClassC, f & ~u32(RF_LINEARTWIN), twin, ExactFan(), bind).back(), 'C');
    u32 drawn = 0;
    for (u32 y = 0; y < 40; ++y)
        for (u32 x = 0; x < 48; ++x)
        {
            u32 a = 0, b = 0;
            std::memcpy(&a, mine.target.bytes.data() + (y * 48 + x) * bytes, bytes);
            std::memcpy(&b, twin.target.bytes.data() + (y * 48 + x) * bytes, bytes);
            const bool inside = x >= 4 && x < 36 && y >= 2 && y < 34;
            drawn += inside;
            if (!inside)
                ASSERT_EQ(a, b) << x << "," << y;
            else if (perspective && !shade)
            {
                ASSERT_LE(std::abs(i32(a & 0xFF) - i32(b & 0xFF)), 1) << x << "," << y;
                ASSERT_LE(std::abs(i32((a >> 8) & 0xFF) - i32((b >> 8) & 0xFF)), 1) << x << "," << y;
                ASSERT_EQ(a >> 16, b >> 16) << x << "," << y;
                if (x == 4)
                {
                    ASSERT_EQ(a, b) << y; // a run start
                }
            }
            else if (shade && bytes == 4)
            {
                ASSERT_EQ(a & 0xFFFFFF, b & 0xFFFFFF) << x << "," << y;
            }
            else
                ASSERT_EQ(a, b) << x << "," << y;
        }
    EXPECT_EQ(drawn, 32u * 32u);
    EXPECT_EQ(mine.depth.bytes, twin.depth.bytes);
}

// The rows stay inside the lines of images that end at a page without
// access, spans ending at the right clip.
TEST_P(ClassTexture32Test, StaysInsideTheLastLine)
{
    const CRoutineRecord& row = RoutineTable[GetParam().row];
    const u32 format = (row.mask & 0x1000) ? kPixelFormatA8R8G8B8 : kPixelFormatR8G8B8;
    const Binder bind = [&](CRasterizer& r)
    {
        r.SetTexture(&colours);
        RasterState.colorKey = colours.At32(3, 2);
    };
    ExpectSameOnGuardedImages(GetParam().classWord, row.features & ~u32(RF_LINEARTWIN), format, kPixelFormatZ32, bind,
                              row.name);
}

INSTANTIATE_TEST_SUITE_P(Rows, ClassTexture32Test, ::testing::ValuesIn(Texture32Rows()),
                         [](const auto& info) { return std::string(RoutineTable[info.param.row].name); });

// Full intensity turns 255 into 247 in every byte, byte 3 included; a
// 24-bit span writes three bytes a pixel and not the byte after it; a keyed
// texel keeps pixel and depth, the next pixel its own depth value.
TEST_F(ClassSpanTest, Texture32BytesKeyAndDepth)
{
    COwnedImage texels(256, 1, kPixelFormatA8R8G8B8);
    for (u32 k = 0; k < 256; ++k)
    {
        const u32 c = k == 1 ? 0x12345678u : 0xFFFFFFFFu;
        std::memcpy(texels.bytes.data() + k * 4, &c, 4);
    }
    target = std::make_unique<COwnedImage>(16, 1, kPixelFormatA8R8G8B8);
    r.SetTarget(target.get());
    r.SetTexture(&texels);
    FlatIntensity(32767.0f);
    RasterState.dudx = 1.0f * (1 << 18);
    SetupState.dudxFixed = (1 << 18) << 6;
    SetupState.dvdxFixed = 0;
    RasterState.colorKey = 0x12345678u;
    std::fill(target->bytes.begin(), target->bytes.end(), 0x11);
    std::fill(depth->bytes.begin(), depth->bytes.end(), 0);
    edge.q = 1000.0f;
    RasterState.dwdx = 10.0f;
    SetupState.dqdxFixed = 10;
    Draw(Zi32Texture32LinearOpacityGouraudmono32AsmPII, 0, 3);
    EXPECT_EQ(target->At32(0, 0), 0xF7F7F7F7u);
    EXPECT_EQ(target->At32(1, 0), 0x11111111u); // keyed
    EXPECT_EQ(depth->At32(1, 0), 0u);
    EXPECT_EQ(target->At32(2, 0), 0xF7F7F7F7u);
    EXPECT_EQ(depth->At32(2, 0), 1020u);
    EXPECT_EQ(target->At32(3, 0), 0x11111111u);

    target = std::make_unique<COwnedImage>(16, 1, kPixelFormatR8G8B8);
    r.SetTarget(target.get());
    r.SetTexture(&texels);
    std::fill(target->bytes.begin(), target->bytes.end(), 0x11);
    Draw(Texture32Linear24AsmPII, 0, 3);
    const std::vector<u8> expected = {0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0xFF, 0xFF, 0xFF, 0x11};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), target->bytes.begin()));
}
// A row reads texels of its own size: with an 8-bit texture bound no
// Texture16 row of any class is chosen (it would read twice the texture's
// bytes), and a 16-bit texture serves no Texture32 row.
TEST(ClassTextureRows, RowsNeedTexelsOfTheirSize)
{
    CCanvas canvas(48, 40, kPixelFormatR5G6B5, kPixelFormatZ32);
    COwnedImage indices(16, 8, kPixelFormatPalette8), texels16(16, 8, kPixelFormatR5G6B5);
    COwnedImage palette(256, kShadeTableRows, kPixelFormatR5G6B5);
    const auto bind = [&](CImage* texture)
    {
        return Binder([&palette, texture](CRasterizer& r)
                      {
                          r.SetTexture(texture);
                          r.SetPalette(&palette);
                      });
    };
    for (u32 cls : {kClassC, kClassMmx, kClassPII})
    {
        EXPECT_EQ(DrawFan(cls, 0x00000008, canvas, ExactFan(), bind(&indices)), "wireframe") << cls;
        EXPECT_EQ(DrawFan(cls, 0x0010010E, canvas, ExactFan(), bind(&indices)), "wireframe") << cls;
        EXPECT_NE(DrawFan(cls, 0x00008008, canvas, ExactFan(), bind(&indices)), "wireframe") << cls;
        EXPECT_NE(DrawFan(cls, 0x00000008, canvas, ExactFan(), bind(&texels16)), "wireframe") << cls;
    }
    CCanvas wide(48, 40, kPixelFormatA8R8G8B8, kPixelFormatZ32);
    EXPECT_EQ(DrawFan(kClassPII, 0x00004008, wide, ExactFan(), bind(&texels16)), "wireframe");
}
} // namespace

namespace
{
// A 1 x 1 texture has a shift of 32 and reads texel 0 at every pixel: every
// textured row of every class draws it exactly as it draws a 4 x 4 texture
// of that one texel, and the plain rows copy the texel (or its palette
// colour) to every pixel of the face.
struct OneTexelCase
{
    const char* name;
    u32 classWord;
    u32 classByte;
};

class OneTexelTest : public ::testing::TestWithParam<OneTexelCase>
{
};

constexpr u32 kTexel32 = 0xFF80C040u, kTexel16 = 0x5AD6u, kTexelIndex = 9;

// u and v run over several texture widths; q varies for the perspective rows.
std::vector<CRasterVertex> TilingQuad()
{
    return {V(2.5f, 2.5f, 0.5f, 0.0f, 0.0f, 0.25f), V(44.5f, 2.5f, 0.25f, 3.0f, 0.0f, 1.0f),
            V(44.5f, 36.5f, 0.75f, 3.0f, 2.5f, 0.5f), V(2.5f, 36.5f, 0.4f, 0.0f, 2.5f, 0.75f)};
}

// The texels of one row's kind, `side` x `side`, all the same texel.
struct COneColourTexture
{
    COneColourTexture(u32 side, u32 features, u32 targetFormat)
    {
        if (features & RF_PALETTE)
        {
            CreateShadedTexture(shaded, side, side);
            std::fill(shaded.data, shaded.data + side * side, u8(kTexelIndex));
            const CPixelFormat target(targetFormat);
            BuildShadeTable(shaded, ShadedTextures().colours, target);
            return;
        }
        plain = std::make_unique<COwnedImage>(side, side,
                                              features & RF_TEXEL32 ? kPixelFormatA8R8G8B8 : targetFormat);
        for (u32 k = 0; k < side * side; ++k)
            if (features & RF_TEXEL32)
                std::memcpy(plain->bytes.data() + 4 * k, &kTexel32, 4);
            else
                std::memcpy(plain->bytes.data() + 2 * k, &kTexel16, 2);
    }
    Binder Bind()
    {
        return [this](CRasterizer& r)
        {
            if (plain)
            {
                r.SetTexture(plain.get());
                RasterState.colorKey = 0x00123456u; // no texel is the key
            }
            else
            {
                r.SetTexture(&shaded);
                r.SetPalette(&shaded.GetPlane());
                RasterState.colorKey = 200;
            }
            r.SetVarColor(0.5f, 0.75f, 1.0f, 0.0f);
        };
    }
    u32 PaletteColour() const
    {
        u16 c;
        std::memcpy(&c, shaded.data - kShadeTableBytes + 2 * kTexelIndex, 2);
        return c;
    }
    CMipmapImage shaded;
    std::unique_ptr<COwnedImage> plain;
};

TEST_P(OneTexelTest, EveryRowDrawsTexelZeroEverywhere)
{
    const OneTexelCase& c = GetParam();
    constexpr u32 kPlainMask = RF_GOURAUDMONO | RF_OPACITY | RF_ADD | RF_SRCSUBDEST | RF_DESTSUBSRC | RF_VAR;
    u32 rows = 0;
    for (const CRoutineRecord& row : RoutineTable)
    {
        if (!(row.mask & c.classByte) || (row.features & (RF_TEXTURE | RF_SHADOW)) != RF_TEXTURE)
            continue;
        const u32 wanted = row.features & ~u32(RF_LINEARTWIN);
        for (const auto& [depthBit, format] : {std::pair{u32(DEPTH_32), u32(kPixelFormatX8R8G8B8)},
                                               {u32(DEPTH_24), u32(kPixelFormatR8G8B8)},
                                               {u32(DEPTH_16), u32(kPixelFormatR5G6B5)},
                                               {u32(DEPTH_15), u32(kPixelFormatR5G5B5)}})
        {
            if (!(row.mask & depthBit))
                continue;
            SCOPED_TRACE(std::string(row.name) + " on format " + std::to_string(format));
            COneColourTexture one(1, wanted, format), four(4, wanted, format);
            CCanvas single(48, 40, format, kPixelFormatZ32), tiled(48, 40, format, kPixelFormatZ32);
            const std::string drawn = DrawFan(c.classWord, wanted, single, TilingQuad(), one.Bind());
            EXPECT_EQ(DrawFan(c.classWord, wanted, tiled, TilingQuad(), four.Bind()), drawn);
            EXPECT_NE(drawn, "wireframe");
            EXPECT_TRUE(single.target.bytes == tiled.target.bytes);
            EXPECT_TRUE(single.depth.bytes == tiled.depth.bytes);
            ++rows;
            u32 changed = 0;
            const u32 bytes = single.target.format.BytesPerPixel();
            for (u32 p = 0; p < 48 * 40; ++p)
                changed += std::any_of(single.target.bytes.begin() + p * bytes,
                                       single.target.bytes.begin() + (p + 1) * bytes,
                                       [](u8 b) { return b != 0x11; });
            EXPECT_GT(changed, 1200u);
            if ((wanted & kPlainMask) || bytes == 3)
                continue;
            const u32 expected = wanted & RF_PALETTE   ? one.PaletteColour()
                                 : wanted & RF_TEXEL32 ? kTexel32
                                                       : kTexel16;
            u32 wrong = 0;
            for (u32 y = 4; y < 35; ++y)
                for (u32 x = 4; x < 43; ++x)
                    wrong += (bytes == 4 ? single.target.At32(x, y) : single.target.At16(x, y)) != expected;
            EXPECT_EQ(wrong, 0u);
        }
    }
    EXPECT_GT(rows, 20u);
}

const OneTexelCase kOneTexelCases[] = {
    {"C", kClassC, CPU_C},
    {"MMX", kClassMmx, CPU_MMX},
    {"PentiumII", kClassPII, CPU_PII},
    {"PentiumIII", kClassPIII, CPU_PIII},
    {"K6_3DNow", kFeature3DNow | kFeatureMmx, CPU_K63D},
};

INSTANTIATE_TEST_SUITE_P(Classes, OneTexelTest, ::testing::ValuesIn(kOneTexelCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

namespace
{
u32 DrawnPixels(const CCanvas& c)
{
    u32 n = 0;
    for (u32 y = 0; y < c.target.height; ++y)
        for (u32 x = 0; x < c.target.width; ++x)
            n += c.target.At16(x, y) != 0x1111;
    return n;
}

// Draws `fan` through what `r` has published, as the mesh loops do.
void DrawPublished(CRasterizer& r, const std::vector<CRasterVertex>& fan = ExactFan())
{
    std::copy(fan.begin(), fan.end(), RasterVertex);
    RasterState.vertexEnd = RasterVertex + fan.size();
    r.DrawTriangle();
}

// Binding a texture without the shade table after a class Texture8 row was
// chosen: choosing again with the same words gives the C row (as a fresh
// choice does), and drawing without choosing again draws nothing; neither
// reads in front of the texels.
TEST(ShadeTable, RebindingATextureWithoutThePlaneLeavesTheClassRow)
{
    const u32 wanted = 0x00108008;
    CMipmapImage withPlane;
    CreateShadedTexture(withPlane, 256, 256);
    std::fill(withPlane.data, withPlane.data + 65536, u8(3));
    COwnedImage palette(256, kShadeTableRows, kPixelFormatR5G6B5, 0x42);
    COwnedImage without(256, 256, kPixelFormatPalette8, 3);
    CGuardedBytes texels(without.bytes.size(), true);
    std::memcpy(texels.Data(), without.bytes.data(), without.bytes.size());
    without.data = texels.Data();
    for (bool chooseAgain : {true, false})
    {
        SCOPED_TRACE(chooseAgain ? "chosen again" : "not chosen again");
        CCanvas canvas(48, 40, kPixelFormatR5G6B5, kPixelFormatZ32),
            fresh(48, 40, kPixelFormatR5G6B5, kPixelFormatZ32);
        ASSERT_TRUE(BuildShadeTable(withPlane, ShadedTextures().colours, canvas.target.format));
        CRasterizer r;
        BeginOnCanvas(r, kClassMmx, canvas);
        r.SetTexture(&withPlane);
        r.SetPalette(&withPlane.GetPlane());
        r.SelectRoutine(wanted);
        ASSERT_STREQ(r.GetCurrentRecord()->name, "Texture8LinearGouraudmono1516MX");
        r.SetTexture(&without);
        r.SetPalette(&palette);
        if (chooseAgain)
        {
            r.SelectRoutine(wanted);
            EXPECT_STREQ(r.GetCurrentRecord()->name, "Texture8LinearGouraudmono1516C");
        }
        DrawPublished(r);
        r.Reset();
        if (!chooseAgain)
        {
            EXPECT_EQ(DrawnPixels(canvas), 0u);
            continue;
        }
        EXPECT_EQ(DrawFan(kClassMmx, wanted, fresh, ExactFan(),
                          [&](CRasterizer& f)
                          {
                              f.SetTexture(&without);
                              f.SetPalette(&palette);
                          }),
                  "Texture8LinearGouraudmono1516C");
        EXPECT_GT(DrawnPixels(canvas), 900u);
        EXPECT_TRUE(canvas.target.bytes == fresh.target.bytes);
    }
}

// Binding the texture alone marks the choice as stale: with the palette
// left as it was, the same words choose again, and the texture without the
// shade table gets the C row.
TEST(ShadeTable, BindingATextureAloneChoosesTheRowAgain)
{
    const u32 wanted = 0x00108008;
    CMipmapImage withPlane;
    CreateShadedTexture(withPlane, 256, 256);
    COwnedImage without(256, 256, kPixelFormatPalette8, 3);
    CCanvas canvas(48, 40, kPixelFormatR5G6B5, kPixelFormatZ32);
    ASSERT_TRUE(BuildShadeTable(withPlane, ShadedTextures().colours, canvas.target.format));
    CRasterizer r;
    BeginOnCanvas(r, kClassMmx, canvas);
    r.SetPalette(&withPlane.GetPlane());
    r.SetTexture(&withPlane);
    r.SelectRoutine(wanted);
    ASSERT_STREQ(r.GetCurrentRecord()->name, "Texture8LinearGouraudmono1516MX");
    r.SetTexture(&without);
    r.SelectRoutine(wanted);
    EXPECT_STREQ(r.GetCurrentRecord()->name, "Texture8LinearGouraudmono1516C");
    r.SetTexture(&withPlane);
    r.SelectRoutine(wanted);
    EXPECT_STREQ(r.GetCurrentRecord()->name, "Texture8LinearGouraudmono1516MX");
    r.Reset();
}

// A 16-bit depth image bound after a Zi32 row was chosen, with wanted words
// that already carry the depth format: choosing again gives what a fresh
// choice gives (the wireframe: no row writes 4-byte depths into it), and
// drawing without choosing again draws nothing; no depth is written past the
// image's end.
TEST(DepthFormat, RebindingASixteenBitDepthImageLeavesTheZi32Row)
{
    const u32 wanted = 0x0000010E;
    for (u32 cls : {kClassC, kClassPII})
        for (bool chooseAgain : {true, false})
        {
            SCOPED_TRACE(std::to_string(cls) + (chooseAgain ? " chosen again" : " not chosen again"));
            CCanvas canvas(48, 40, kPixelFormatR5G6B5, kPixelFormatZ32);
            COwnedImage narrow(48, 40, kPixelFormatZ16, 0);
            CGuardedBytes cells(narrow.bytes.size());
            std::memset(cells.Data(), 0, narrow.bytes.size());
            narrow.data = cells.Data();
            COwnedImage texture(16, 16, kPixelFormatR5G6B5, 0x5A);
            CRasterizer r;
            BeginOnCanvas(r, cls, canvas);
            r.SetTexture(&texture);
            r.SelectRoutine(wanted);
            const std::string chosen = r.GetCurrentRecord()->name;
            ASSERT_EQ(chosen.rfind("Zi32Texture", 0), 0u) << chosen;
            r.SetDepthImage(&narrow);
            r.Begin();
            if (chooseAgain)
            {
                r.SelectRoutine(wanted);
                EXPECT_STREQ(r.GetCurrentRecord()->name, "wireframe");
            }
            // The whole canvas: its last rows lie past the 2-byte image's end
            // when read as 4-byte cells.
            DrawPublished(r, {V(0.0f, 0.0f, 0.5f), V(48.0f, 0.0f, 0.5f, 1.0f),
                              V(48.0f, 40.0f, 0.5f, 1.0f, 1.0f), V(0.0f, 40.0f, 0.5f, 0.0f, 1.0f)});
            r.Reset();
            if (!chooseAgain)
            {
                EXPECT_EQ(DrawnPixels(canvas), 0u);
            }
            EXPECT_TRUE(
                std::all_of(cells.Data(), cells.Data() + narrow.bytes.size(), [](u8 b) { return b == 0; }));
        }
}
} // namespace

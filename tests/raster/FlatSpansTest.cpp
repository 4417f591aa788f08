// The flat, depth-only and shadow spans, entered with a span state set by
// hand: one row of a few pixels.
#include "raster/FlatSpans.h"
#include "raster/Rasterizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr u16 kUntouched = 0xBEEF;

// One row: 16-bit target pixels and 16- or 32-bit depths, and the left edge
// at x 0.5 (the first pixel's centre) with the row's z.
struct CSpanRow
{
    CSpanRow(u32 z, u32 step, i32 first, i32 end)
    {
        edge.x = float(first) + 0.5f;
        edge.w = float(z);
        RasterStateRecord& s = RasterState;
        s.currentLeft = &edge;
        s.spanFirstX = first;
        s.spanEndX = end;
        s.dwdx = 0.0f;
        s.dwdxFixed = i32(step);
        s.targetLine = reinterpret_cast<u8*>(target.data());
        s.depthLine = reinterpret_cast<u8*>(depth32.data());
    }
    void UseDepth16() { RasterState.depthLine = reinterpret_cast<u8*>(depth16.data()); }

    CRasterEdge edge{};
    std::vector<u16> target = std::vector<u16>(8, kUntouched);
    std::vector<u32> depth32 = std::vector<u32>(8, 0);
    std::vector<u16> depth16 = std::vector<u16>(8, 0);
};

struct StrictCase
{
    const char* name;
    RasterRoutine span;
    bool depth16;
    bool writesTarget;
    // Pixels 0 to 3 with z = z0 + k x step; stored depths and what they
    // become.
    u32 stored[4];
    u32 after[4];
};

constexpr u32 z0 = 0x40000000, st = 0x100;

class StrictDepthTest : public ::testing::TestWithParam<StrictCase>
{
};

const StrictCase kStrictCases[] = {
    // Equal keeps; nearer writes; z steps past a pixel left alone.
    {"Zi32FlatC", Zi32FlatC, false, true, {z0, z0, z0 + 3 * st, 0}, {z0, z0 + st, z0 + 3 * st, z0 + 3 * st}},
    {"Zi32b32C", Zi32b32C, false, false, {z0, z0, z0 + 3 * st, 0}, {z0, z0 + st, z0 + 3 * st, z0 + 3 * st}},
    // The top half only: 0x4000 equals the top half of z0 + 0x100.
    {"Zi32b15C", Zi32b15C, true, false, {0x4000, 0x4000, 0x3FFF, 0}, {0x4000, 0x4000, 0x4000, 0x4000}},
};

TEST_P(StrictDepthTest, StrictlyGreaterWrites)
{
    const StrictCase& c = GetParam();
    CSpanRow row(z0, st, 0, 4);
    RasterState.flatColor = 0xABCD1234;
    for (int k = 0; k < 4; ++k)
    {
        row.depth32[k] = c.stored[k];
        row.depth16[k] = u16(c.stored[k]);
    }
    if (c.depth16)
        row.UseDepth16();
    c.span();
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(c.depth16 ? u32(row.depth16[k]) : row.depth32[k], c.after[k]) << k;
        const bool written = c.after[k] != c.stored[k];
        EXPECT_EQ(row.target[k], c.writesTarget && written ? 0x1234 : kUntouched) << k;
    }
    EXPECT_EQ(row.depth32[4], 0u);
    EXPECT_EQ(row.depth16[4], 0u);
    EXPECT_EQ(row.target[4], kUntouched);
}

INSTANTIATE_TEST_SUITE_P(Routines, StrictDepthTest, ::testing::ValuesIn(kStrictCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlatSpans, FlatWritesTheLowHalfOfTheColourOverTheSpan)
{
    CSpanRow row(0, 0, 2, 6);
    RasterState.flatColor = 0xABCD1234;
    FlatC();
    const std::vector<u16> expected = {kUntouched, kUntouched, 0x1234,     0x1234,
                                       0x1234,     0x1234,     kUntouched, kUntouched};
    EXPECT_EQ(row.target, expected);
}

// The shadow projection by hand: P = 1, Q = the column x w, R = the row x w,
// so that a stored depth of 1.0 (2^31) reads the shadow map at (x, y).
struct ShadowCase
{
    const char* name;
    u16 sm;
    i32 bias;
    u32 stored;
    float upper; // the upper bound of both coordinates
    i32 x;
    bool shaded;
};

class ShadowFlatTest : public ::testing::TestWithParam<ShadowCase>
{
};

const ShadowCase kShadowCases[] = {
    {"Occluded", 32772, 4, 0x80000000u, 3.5f, 1, true},
    {"BiasEqual", 32772, 5, 0x80000000u, 3.5f, 1, false},
    {"NegativeBias", 32767, -1, 0x80000000u, 3.5f, 2, true},
    {"ZeroNeverShades", 0, -40000, 0x80000000u, 3.5f, 1, false},
    {"EmptyDepthIsNaN", 32772, 4, 0, 3.5f, 1, false},
    {"OutsideTheBounds", 32772, 4, 0x80000000u, 1.5f, 2, false},
    // Bounds wider than the map: the map's size still guards the read.
    {"BoundsPastTheMap", 32772, 4, 0x80000000u, 10.0f, 5, false},
};

TEST_P(ShadowFlatTest, ShadesWhereTheMapIsNearer)
{
    const ShadowCase& c = GetParam();
    RasterStateRecord& s = RasterState;
    const RasterStateRecord saved = s;
    std::vector<u16> map(4 * 4, 0);
    for (u32 i = 0; i < map.size(); ++i)
        map[i] = i == 2 * 4 + u32(c.x) || i == 3 * 4 + 1 ? c.sm : 32772; // row 2, and the texel past it
    CSpanRow row(0, 0, c.x, c.x + 1);
    row.depth32[c.x] = c.stored;
    s.textureData = reinterpret_cast<u8*>(map.data());
    s.texturePitch = 4;
    s.texWidth = 4;
    s.texHeight = 4;
    std::memset(s.shadowMatrix, 0, sizeof s.shadowMatrix);
    s.shadowMatrix[6] = 1.0f;  // Q = x w
    s.shadowMatrix[12] = 1.0f; // P = 1
    const float y = 2.0f;
    s.shadowRowA = 0.0f;
    s.shadowRowB = y; // R = y w
    s.shadowRowC = 0.0f;
    s.shadowBounds[0] = s.shadowBounds[2] = -0.5f;
    s.shadowBounds[1] = s.shadowBounds[3] = c.upper;
    s.shadowOffsetU = s.shadowOffsetV = 0.0f;
    s.shadowBias = c.bias;
    s.flatColor = 0x00005555;
    ShadowFlatC();
    EXPECT_EQ(row.target[c.x], c.shaded ? 0x5555 : kUntouched);
    EXPECT_EQ(row.depth32[c.x], c.stored); // read only
    s = saved;
}

INSTANTIATE_TEST_SUITE_P(Cases, ShadowFlatTest, ::testing::ValuesIn(kShadowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No operation sets the projection: with the matrix at zero P is 0 for every
// pixel and nothing is drawn.
TEST(FlatSpans, ShadowWithTheZeroMatrixDrawsNothing)
{
    RasterStateRecord& s = RasterState;
    std::vector<u16> map(16, 40000);
    CSpanRow row(0, 0, 0, 4);
    for (u32& d : row.depth32)
        d = 0x80000000u;
    s.textureData = reinterpret_cast<u8*>(map.data());
    s.texturePitch = s.texWidth = s.texHeight = 4;
    std::memset(s.shadowMatrix, 0, sizeof s.shadowMatrix);
    std::memset(s.shadowBounds, 0, sizeof s.shadowBounds);
    s.shadowRowA = s.shadowRowB = s.shadowRowC = 0.0f;
    s.shadowBias = -100000;
    ShadowFlatC();
    EXPECT_EQ(row.target, std::vector<u16>(8, kUntouched));
}
} // namespace

// The MMX and Pentium II set-ups, row walkers and their depth-only and
// shadow spans: the frame seen through a span that records what it is
// given, the spans on rows set by hand, the rows against their C twins and
// the two classes against each other.
#include "KernelTestUtil.h"
#include "TwinHarness.h"

#include "raster/ClassRoutines.h"
#include "raster/SetupState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace TwinHarness;

namespace
{
struct CSpanSeen
{
    i32 row, left, right;
    EdgeRecord edge;
    float lanes[3];
    bool operator==(const CSpanSeen& o) const
    {
        return row == o.row && left == o.left && right == o.right &&
               std::memcmp(&edge, &o.edge, sizeof edge) == 0 && std::memcmp(lanes, o.lanes, sizeof lanes) == 0;
    }
};

std::vector<CSpanSeen> g_seen;
bool g_byDepthLine = false;

void RecordSpan()
{
    const RasterStateRecord& s = RasterState;
    const CSetupState& ss = SetupState;
    const i32 row = g_byDepthLine ? i32((ss.depthLine - s.depthData) / s.depthRowBytes)
                                  : i32((ss.destLine - s.targetData) / s.targetRowBytes);
    g_seen.push_back({row, ss.spanLeft, ss.spanRight, *ss.leftEdge, {s.shadowRowC, s.shadowRowA, s.shadowRowB}});
}

// A 64 x 64 r5g6b5 target with a 32-bit depth image and a 256 x 256 texture
// bound; the given set-up and walker draw into RecordSpan.
class ClassSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_seen.clear();
        g_byDepthLine = false;
        r.SetClipRect(CRect(0, 0, 63, 63));
        r.SetTarget(&canvas.target);
        r.SetDepthImage(&canvas.depth);
        r.SetTexture(&texture);
        r.Begin();
        r.SelectRoutine(RF_TEXTURE);
    }
    void TearDown() override { r.Reset(); }

    void Draw(RasterRoutine setup, RasterRoutine walker, std::vector<CRasterVertex> fan, u32 flags = 0x106)
    {
        vertices = fan;
        RasterState.currentFlags = flags;
        RasterState.scan = walker;
        RasterState.span = RecordSpan;
        std::copy(fan.begin(), fan.end(), RasterVertex);
        RasterState.vertexEnd = RasterVertex + fan.size();
        setup();
    }

    CRasterizer r;
    CCanvas canvas{64, 64, kPixelFormatR5G6B5, kPixelFormatZ32};
    COwnedImage texture{256, 256, kPixelFormatR5G6B5};
    std::vector<CRasterVertex> vertices;
};

struct SetupPair
{
    const char* name;
    RasterRoutine setup;
    RasterRoutine walker;
};

const SetupPair kLinearSetups[] = {
    {"MX", SetupLinearMX, RowWalkerLinearMX},
    {"II", SetupLinearII, RowWalkerLinearII},
};

class LinearSetupTest : public ClassSetupTest, public ::testing::WithParamInterface<SetupPair>
{
};

// The flat-top triangle (0, 0), (10, 0), (0, 10) with u = 0, 1, 0: 55
// pixels, and the gradient 0.1 x 262144 rounded toward zero.
TEST_P(LinearSetupTest, FiftyFivePixelTriangle)
{
    Draw(GetParam().setup, GetParam().walker, {V(0, 0, 0.5f, 0, 0), V(10, 0, 0.5f, 1, 0), V(0, 10, 0.5f, 0, 1)});
    ASSERT_EQ(g_seen.size(), 10u);
    i32 pixels = 0;
    for (i32 row = 0; row < 10; ++row)
    {
        EXPECT_EQ(g_seen[row].row, row);
        EXPECT_EQ(g_seen[row].left, 0);
        EXPECT_EQ(g_seen[row].right, 10 - row);
        pixels += g_seen[row].right - g_seen[row].left;
    }
    EXPECT_EQ(pixels, 55);
    EXPECT_EQ(RasterState.dudx, 26214.3984375f);
    EXPECT_EQ(RasterState.dvdx, 0.0f);
    EXPECT_EQ(SetupState.dudxFixed, 1677696);
    EXPECT_EQ(SetupState.dudxPair[0], 2 * 1677696);
    EXPECT_EQ(SetupState.dudxPair[1], 2 * 1677696);
    EXPECT_EQ(SetupState.dvdxFixed, 0);
    // The entries keep their bias and scaling.
    EXPECT_EQ(RasterVertex[1].x, 10.5f);
    EXPECT_EQ(RasterVertex[1].u, 262144.0f);
}

// A top edge at y = r + 0.5 leaves row r out; a bottom edge there draws it.
TEST_P(LinearSetupTest, FlatTopAndFlatBottomAtHalfPixels)
{
    Draw(GetParam().setup, GetParam().walker, {V(0, 5.5f), V(10, 5.5f), V(0, 15.5f)});
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.front().row, 6);
    g_seen.clear();
    Draw(GetParam().setup, GetParam().walker, {V(0, -4.5f), V(10, 5.5f), V(0, 5.5f)});
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.back().row, 5);
    EXPECT_EQ(g_seen.back().left, 0);
    EXPECT_EQ(g_seen.back().right, 10);
    EXPECT_EQ(g_seen.front().row, 0); // clipped at the top
}

// Flat bottom whose rightmost bottom vertex has the smaller slope (both
// bottom vertices on row 5, at different heights): the sides go by slope.
TEST_P(LinearSetupTest, FlatBottomSliverSidesBySlope)
{
    Draw(GetParam().setup, GetParam().walker, {V(0, 0), V(10.0f, 4.6f), V(10.2f, 5.3f)});
    i32 pixels = 0;
    for (const CSpanSeen& s : g_seen)
    {
        EXPECT_LT(s.left, s.right);
        pixels += s.right - s.left;
    }
    EXPECT_GT(pixels, 0);
}

// The middle vertex above the clip: one part from clipTop, each edge
// pre-stepped from its own upper vertex.
TEST_P(LinearSetupTest, MiddleAboveTheClipDrawsOnePartFromClipTop)
{
    r.SetClipRect(CRect(0, 20, 63, 63));
    r.Begin();
    Draw(GetParam().setup, GetParam().walker, {V(10, 0), V(40, 10), V(20, 40)});
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.front().row, 20);
    // Row 39 narrows to columns [20, 20): no span.
    EXPECT_EQ(g_seen.back().row, 38);
    EXPECT_EQ(g_seen.size(), 19u);
    // Long edge (10.5, 0.5)-(20.5, 40.5) and lower edge (40.5, 10.5)-(20.5, 40.5) at y 21.
    EXPECT_EQ(g_seen.front().left, i32(10.5 + 10.0 * 20.5 / 40.0));
    EXPECT_EQ(g_seen.front().right, i32(40.5 - 20.0 * 10.5 / 30.0));
}

// A fan of five draws the three triangles round entry 0, one after the
// other; all on one integer row draws nothing.
TEST_P(LinearSetupTest, FansAndFlatPolygons)
{
    const std::vector<CRasterVertex> fan = {V(0, 0), V(20, 0), V(20, 10), V(10, 20), V(0, 10)};
    Draw(GetParam().setup, GetParam().walker, fan);
    const std::vector<CSpanSeen> whole = g_seen;
    std::vector<CSpanSeen> parts;
    for (std::size_t k = 2; k < fan.size(); ++k)
    {
        g_seen.clear();
        Draw(GetParam().setup, GetParam().walker, {fan[0], fan[k - 1], fan[k]});
        parts.insert(parts.end(), g_seen.begin(), g_seen.end());
    }
    ASSERT_EQ(whole.size(), parts.size());
    for (std::size_t k = 0; k < whole.size(); ++k)
    {
        EXPECT_EQ(whole[k].row, parts[k].row) << k;
        EXPECT_EQ(whole[k].left, parts[k].left) << k;
        EXPECT_EQ(whole[k].right, parts[k].right) << k;
    }
    g_seen.clear();
    Draw(GetParam().setup, GetParam().walker, {V(0, 3.1f), V(20, 3.2f), V(40, 3.3f)});
    EXPECT_TRUE(g_seen.empty());
}

INSTANTIATE_TEST_SUITE_P(Classes, LinearSetupTest, ::testing::ValuesIn(kLinearSetups),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClassSetupTest, GouraudmonoBlueOneGivesFlatIntensity)
{
    Draw(SetupLinearGouraudmonoMX, RowWalkerLinearGouraudmonoMX,
         {V(0, 0, 0.5f, 0, 0, 1.0f), V(30, 0, 0.5f, 1, 0, 1.0f), V(0, 30, 0.5f, 0, 1, 1.0f)});
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(RasterState.didx, 0.0f);
    EXPECT_EQ(g_seen.front().edge.intensity, 32767.0f);
    EXPECT_EQ(SetupState.didxFixed, 0);
}

TEST_F(ClassSetupTest, DepthAndPerspectiveConversions)
{
    Draw(SetupZi32LinearMX, RowWalkerZi32LinearMX, {V(0, 0, 0.5f), V(30, 0, 0.25f), V(0, 30, 0.75f)});
    EXPECT_EQ(RasterVertex[0].w, 0.5f * 2147483648.0f);
    EXPECT_EQ(RasterVertex[1].w, 0.25f * 2147483648.0f);
    EXPECT_EQ(RasterVertex[2].w, 0.75f * 2147483648.0f);
    // q x 2^31 is already the depth value: its step is trunc(dqdx).
    EXPECT_EQ(SetupState.dqdxFixed, i32(-0.25 * 2147483648.0 / 30.0));
    EXPECT_EQ(SetupState.dqdxRotated, std::rotl(u32(SetupState.dqdxFixed), 16));

    Draw(SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX,
         {V(0, 0, 0.5f, 0.5f, 0.25f), V(30, 0, 0.25f, 1, 0), V(0, 30, 0.75f, 0, 1)});
    EXPECT_EQ(RasterVertex[0].w, 0.5f);
    EXPECT_EQ(RasterVertex[0].u, 0.5f * 262144.0f * 0.5f);
    EXPECT_EQ(RasterVertex[0].v, 0.25f * 67108864.0f * 0.5f);
    EXPECT_EQ(SetupState.dqdxFixed, i32(-0.25 / 30.0 * 2147483648.0));
    EXPECT_EQ(RasterState.dwdx32, RasterState.dwdx * 32.0f);
}

// The depth-only set-up steps the depth line alone and never forms a target
// line.
TEST_F(ClassSetupTest, DepthOnlyStepsTheDepthLineAlone)
{
    u8 sentinel = 0;
    SetupState.destLine = &sentinel;
    g_byDepthLine = true;
    // The row reads 2-byte depth cells.
    COwnedImage depth16(64, 64, kPixelFormatZ16);
    r.SetDepthImage(&depth16);
    r.Begin();
    Draw(SetupZi32b15MX, RowWalkerZi32b15MX, {V(0, 2), V(10, 2), V(0, 12)}, 0x806);
    EXPECT_EQ(SetupState.destLine, &sentinel);
    ASSERT_EQ(g_seen.size(), 10u);
    for (std::size_t k = 0; k < g_seen.size(); ++k)
        EXPECT_EQ(g_seen[k].row, i32(k) + 2);
}

// On row r of a shadow triangle the lanes are y row x r + w row, in both
// parts; the entries keep q, u, v and the colours.
TEST_F(ClassSetupTest, ShadowLanesFollowTheRows)
{
    float* m = RasterState.shadowMatrix;
    for (int k = 0; k < 16; ++k)
        m[k] = 0.0f;
    m[0] = 1.0f, m[2] = 2.0f, m[3] = -3.0f, m[8] = 100.0f, m[10] = 200.0f, m[11] = 300.0f;
    Draw(SetupShadowFlatII, RowWalkerShadowFlatII, {V(5, 0, 0.5f, 0.25f, 0.75f, 0.5f), V(30, 12), V(2, 40)},
         0x10117);
    ASSERT_EQ(g_seen.size(), 40u);
    for (const CSpanSeen& s : g_seen)
    {
        EXPECT_EQ(s.lanes[0], float(s.row) + 100.0f) << s.row;
        EXPECT_EQ(s.lanes[1], 2.0f * float(s.row) + 200.0f) << s.row;
        EXPECT_EQ(s.lanes[2], -3.0f * float(s.row) + 300.0f) << s.row;
    }
    EXPECT_EQ(RasterVertex[0].w, 0.5f);
    EXPECT_EQ(RasterVertex[0].u, 0.25f);
    EXPECT_EQ(RasterVertex[0].v, 0.75f);
    EXPECT_EQ(RasterVertex[0].c2, 0.5f);
}

// A left edge beyond the 32-bit range converts to -2^31: the span still
// starts at clipLeft.
TEST_F(ClassSetupTest, PentiumIILeftEdgeBeyondRangeClampsToClipLeft)
{
    CTowardZeroMode mode;
    CSetupState& ss = SetupState;
    ss.edgeA = EdgeRecord{};
    ss.edgeB = EdgeRecord{};
    ss.edgeA.firstRow = 3, ss.edgeA.endRow = 4, ss.edgeA.x = 3e9f;
    ss.edgeB.firstRow = 3, ss.edgeB.endRow = 4, ss.edgeB.x = 9.5f, ss.edgeB.dxdy = 1.0f;
    ss.leftEdge = &ss.edgeA;
    ss.rightEdge = &ss.edgeB;
    ss.nextLeftEdge = nullptr;
    ss.partEndRow = 4;
    ss.depthLine = canvas.depth.data;
    RasterState.span = RecordSpan;
    g_byDepthLine = true;
    RowWalkerZi32bII();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].left, 0);
    EXPECT_EQ(g_seen[0].right, 9);
}

struct ClassPair
{
    const char* name;
    RasterRoutine mxSetup, mxWalker, iiSetup, iiWalker;
    u32 flags;
};

const ClassPair kClassPairs[] = {
    {"Linear", SetupLinearMX, RowWalkerLinearMX, SetupLinearII, RowWalkerLinearII, 0x8},
    {"FastPerspective", SetupFastPerspectiveMX, RowWalkerFastPerspectiveMX, SetupFastPerspectiveII,
     RowWalkerFastPerspectiveII, 0x20000A},
    {"LinearGouraudmono", SetupLinearGouraudmonoMX, RowWalkerLinearGouraudmonoMX, SetupLinearGouraudmonoII,
     RowWalkerLinearGouraudmonoII, 0x100008},
    {"FastPerspectiveGouraudmono", SetupFastPerspectiveGouraudmonoMX, RowWalkerFastPerspectiveGouraudmonoMX,
     SetupFastPerspectiveGouraudmonoII, RowWalkerFastPerspectiveGouraudmonoII, 0x30000A},
    {"Zi32Linear", SetupZi32LinearMX, RowWalkerZi32LinearMX, SetupZi32LinearII, RowWalkerZi32LinearII, 0x10E},
    {"Zi32FastPerspective", SetupZi32FastPerspectiveMX, RowWalkerZi32FastPerspectiveMX,
     SetupZi32FastPerspectiveII, RowWalkerZi32FastPerspectiveII, 0x20010E},
    {"Zi32LinearGouraudmono", SetupZi32LinearGouraudmonoMX, RowWalkerZi32LinearGouraudmonoMX,
     SetupZi32LinearGouraudmonoII, RowWalkerZi32LinearGouraudmonoII, 0x10010E},
    {"Zi32FastPerspectiveGouraudmono", SetupZi32FastPerspectiveGouraudmonoMX,
     RowWalkerZi32FastPerspectiveGouraudmonoMX, SetupZi32FastPerspectiveGouraudmonoII,
     RowWalkerZi32FastPerspectiveGouraudmonoII, 0x30010E},
    {"Zi32b", SetupZi32b15MX, RowWalkerZi32b15MX, SetupZi32bII, RowWalkerZi32bII, 0x806},
};

class ClassPairTest : public ClassSetupTest, public ::testing::WithParamInterface<ClassPair>
{
};

// Same edges, gradients and spans on seeded fans; and neither class leaves
// the caller's MXCSR or x87 control word changed.
TEST_P(ClassPairTest, PentiumIIEqualsMmxOnSeededFans)
{
    const ClassPair& c = GetParam();
    g_byDepthLine = c.flags == 0x806;
    const u32 mxcsr = ReadMxcsr() & ~0x3Fu;
    const u16 x87 = ReadX87Control();
    for (const auto& fan : SeededFans(64, 60, 64.0f, 64.0f))
    {
        g_seen.clear();
        Draw(c.mxSetup, c.mxWalker, fan, c.flags);
        const std::vector<CSpanSeen> mx = g_seen;
        const float gradients[] = {RasterState.dudx, RasterState.dvdx, RasterState.dwdx, RasterState.didx};
        const i32 fixed[] = {SetupState.dudxFixed, SetupState.dvdxFixed, SetupState.dqdxFixed, SetupState.didxFixed};
        g_seen.clear();
        Draw(c.iiSetup, c.iiWalker, fan, c.flags);
        EXPECT_TRUE(mx == g_seen);
        const float iiGradients[] = {RasterState.dudx, RasterState.dvdx, RasterState.dwdx, RasterState.didx};
        const i32 iiFixed[] = {SetupState.dudxFixed, SetupState.dvdxFixed, SetupState.dqdxFixed,
                               SetupState.didxFixed};
        EXPECT_EQ(std::memcmp(gradients, iiGradients, sizeof gradients), 0);
        EXPECT_EQ(std::memcmp(fixed, iiFixed, sizeof fixed), 0);
    }
    EXPECT_EQ(ReadMxcsr() & ~0x3Fu, mxcsr);
    EXPECT_EQ(ReadX87Control(), x87);
}

// The draw's own mode holds whatever the caller's rounding is.
TEST_P(ClassPairTest, CallersRoundingModeChangesNothing)
{
    const ClassPair& c = GetParam();
    g_byDepthLine = c.flags == 0x806;
    const auto fans = SeededFans(7, 10, 64.0f, 64.0f);
    std::vector<CSpanSeen> nearest;
    for (const auto& fan : fans)
        Draw(c.mxSetup, c.mxWalker, fan, c.flags);
    nearest.swap(g_seen);
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr((saved & ~0x6000u) | 0x4000u); // toward +infinity
    for (const auto& fan : fans)
        Draw(c.mxSetup, c.mxWalker, fan, c.flags);
    EXPECT_EQ(_mm_getcsr() & 0x6000u, 0x4000u);
    _mm_setcsr(saved);
    EXPECT_TRUE(nearest == g_seen);
}

INSTANTIATE_TEST_SUITE_P(Members, ClassPairTest, ::testing::ValuesIn(kClassPairs),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Depth-only spans on one row set by hand.

struct DepthSpanCase
{
    const char* name;
    i32 n;
};

class DepthOnlySpanTest : public ::testing::TestWithParam<DepthSpanCase>
{
};

const DepthSpanCase kDepthSpanCases[] = {{"One", 1},         {"Two", 2},          {"Three", 3},
                                         {"Four", 4},        {"Five", 5},         {"Eight", 8},
                                         {"Nine", 9},        {"ThirtyTwo", 32},   {"ThirtyThree", 33},
                                         {"SixtyFour", 64},  {"Max4096", 4096}};

// Entries cycle through: far (written), equal (written back), nearer (kept),
// and one differing in the low 16 bits only (equal on the 16-bit buffer).
TEST_P(DepthOnlySpanTest, WritesAtLeastAsNearAndNothingElse)
{
    const i32 n = GetParam().n;
    const u32 z0 = 0x40000000u, step = 0x00012345u;
    std::vector<u32> d32(n + 3, 0xDEADBEEFu);
    std::vector<u16> d16(n + 3, 0xBEEF);
    const auto zAt = [&](i32 i) { return z0 + u32(i) * step; };
    for (i32 i = 0; i < n; ++i)
    {
        const u32 z = zAt(i);
        const u32 stored[] = {z - 1000u, z, z + 0x20000u, (z & 0xFFFF0000u) | ((z + 1) & 0xFFFFu)};
        d32[i + 1] = stored[i % 4];
        d16[i + 1] = u16(stored[i % 4] >> 16);
    }
    const std::vector<u32> before32 = d32;
    const std::vector<u16> before16 = d16;
    EdgeRecord edge{};
    edge.x = 1.5f; // the first pixel's centre: distance 0
    edge.q = float(z0);
    CSetupState& ss = SetupState;
    ss.leftEdge = &edge;
    ss.spanLeft = 1;
    ss.spanRight = 1 + n;
    ss.dqdxFixed = i32(step);
    RasterState.dwdx = 0.0f;
    {
        CTowardZeroMode mode;
        ss.depthLine = reinterpret_cast<u8*>(d32.data());
        Zi32b32AsmMMX3();
        ss.depthLine = reinterpret_cast<u8*>(d16.data());
        Zi32b15AsmMMX3();
    }
    for (i32 i = 0; i < n + 3; ++i)
    {
        if (i == 0 || i > n)
        {
            EXPECT_EQ(d32[i], before32[i]) << i;
            EXPECT_EQ(d16[i], before16[i]) << i;
            continue;
        }
        const u32 z = zAt(i - 1);
        EXPECT_EQ(d32[i], z >= before32[i] ? z : before32[i]) << i;
        EXPECT_EQ(d16[i], (z >> 16) >= before16[i] ? u16(z >> 16) : before16[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, DepthOnlySpanTest, ::testing::ValuesIn(kDepthSpanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The comparison is unsigned: an entry above 2^31 stays in front of a value
// below it, and a depth value above 2^31 is written over it.
TEST(DepthOnlySpans, UnsignedComparison)
{
    u32 d32[6] = {0x90000000u, 0x90000000u, 0x90000000u, 0x90000000u, 0x90000000u, 0x10u};
    EdgeRecord edge{};
    edge.x = 0.5f;
    edge.q = 2147483648.0f * 0.5f;
    CSetupState& ss = SetupState;
    ss.leftEdge = &edge;
    ss.spanLeft = 0;
    ss.spanRight = 6;
    ss.dqdxFixed = 0;
    ss.depthLine = reinterpret_cast<u8*>(d32);
    // The clip ends with the row's six cells: the span reads no further (a
    // clip left wider by an earlier test would let its last group read past
    // them).
    RasterState.clipRight1 = 6;
    CTowardZeroMode mode;
    Zi32b32AsmMMX3();
    EXPECT_EQ(d32[0], 0x90000000u);
    EXPECT_EQ(d32[4], 0x90000000u);
    EXPECT_EQ(d32[5], 0x40000000u);
}

// --- Shadow spans: P = w, Q = x w, R = y w, so that a pixel at (x, y)
// reads the map at (x, y) with the offsets 0.5, and d = 32767 / w.

struct ShadowSpanCase
{
    const char* name;
    u32 depth;    // the pixel's depth entry
    i32 column;   // the pixel's column (row 3)
    float offsetU, offsetV;
    u16 texel;
    i32 bias;
    bool painted;
    // The reciprocal estimates of the SSE form move d by a few units: the
    // bias edges hold for the exact form only.
    bool exactOnly = false;
};

// depth 2^30: w = depthToW / 2^30 just under 2, d = trunc(32767 / w) = 16383.
const ShadowSpanCase kShadowCases[] = {
    {"Occluded", 1u << 30, 5, 0.5f, 0.5f, 20000, 0, true},
    {"NotOccluded", 1u << 30, 5, 0.5f, 0.5f, 16000, 0, false},
    {"DepthZeroKeeps", 0, 5, 0.5f, 0.5f, 20000, 0, false},
    {"BiasEqualKeeps", 1u << 30, 5, 0.5f, 0.5f, 16383 + 100, 100, false, true},
    {"BiasPlusOnePaints", 1u << 30, 5, 0.5f, 0.5f, 16383 + 101, 100, true, true},
    {"ColumnEqualsWidthKeeps", 1u << 30, 15, 1.5f, 0.5f, 20000, 0, false},
    {"ColumnWidthMinusOneReadsLastTexel", 1u << 30, 15, 0.5f, 0.5f, 20000, 0, true},
    {"RowMinusOneKeeps", 1u << 30, 5, 0.5f, -4.5f, 20000, 0, false},
    // 0x80000000 is the depth of q = 1.0 (w just under 1, d = 32767), not
    // -2^31 (which would give d = -32767 and paint under any map).
    {"TopBitDepthBehindTheMap", 0x80000000u, 5, 0.5f, 0.5f, 40000, 0, true},
    {"TopBitDepthBeforeTheMap", 0x80000000u, 5, 0.5f, 0.5f, 20000, 0, false},
};

class ShadowSpanTest : public ::testing::TestWithParam<ShadowSpanCase>
{
};

TEST_P(ShadowSpanTest, PaintsWhereTheMapIsNearer)
{
    const ShadowSpanCase& c = GetParam();
    for (RasterRoutine span : {&ShadowFlatPII, &ShadowFlatPIII})
    {
        if (c.exactOnly && span == &ShadowFlatPIII)
            continue;
        COwnedImage map(16, 8, kPixelFormatZ16);
        std::vector<u16> target(20, 0x5555);
        std::vector<u32> depth(20, 1u << 30);
        depth[c.column] = c.depth;
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 16; ++x)
            {
                const u16 t = (x == u32(c.column) || (c.column == 15 && x == 15)) ? c.texel : 0;
                std::memcpy(map.bytes.data() + (y * 16 + x) * 2, &t, 2);
            }
        CRasterizer r;
        r.SetTexture(&map);
        RasterStateRecord& s = RasterState;
        for (float& m : s.shadowMatrix)
            m = 0.0f;
        s.shadowMatrix[4 + 2] = 1.0f;  // x row, lane 2
        s.shadowMatrix[8 + 0] = 1.0f;  // w row, lane 0
        s.shadowMatrix[0 + 3] = 1.0f;  // y row, lane 3
        s.shadowRowC = 1.0f;           // lanes at row 3: w row + 3 y row
        s.shadowRowA = 0.0f;
        s.shadowRowB = 3.0f;
        s.shadowOffsetU = c.offsetU;
        s.shadowOffsetV = c.offsetV;
        s.shadowBias = c.bias;
        s.flatColor = 0xABCD1234u;
        CSetupState& ss = SetupState;
        ss.spanLeft = c.column;
        ss.spanRight = c.column + 1;
        ss.destLine = reinterpret_cast<u8*>(target.data());
        ss.depthLine = reinterpret_cast<u8*>(depth.data());
        {
            CTowardZeroMode mode;
            span();
        }
        for (i32 x = 0; x < 20; ++x)
            EXPECT_EQ(target[x], x == c.column && c.painted ? 0x1234 : 0x5555)
                << (span == &ShadowFlatPII ? "PII " : "PIII ") << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShadowSpanTest, ::testing::ValuesIn(kShadowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Rows against their C twins on exact triangles: power-of-two legs at
// half pixels and dyadic depths, where no rounding can differ.

std::vector<CRasterVertex> ExactFan()
{
    return {V(3.5f, 1.5f, 0.5f), V(35.5f, 1.5f, 0.25f), V(35.5f, 33.5f, 0.75f), V(3.5f, 33.5f, 0.625f)};
}

struct TwinRowCase
{
    const char* name;
    u32 classWord;
    u32 wanted;
    u32 depthFormat;
    const char* row;
};

const TwinRowCase kTwinRows[] = {
    {"Zi32b32AsmMMX3OnPIII", kClassPIII, 0x106, kPixelFormatZ32, "Zi32b32AsmMMX3"},
    {"Zi32b15AsmMMX3OnPIII", kClassPIII, 0x806, kPixelFormatZ16, "Zi32b15AsmMMX3"},
    {"Zi32b15AsmMMX3OnMmx", kClassMmx, 0x806, kPixelFormatZ16, "Zi32b15AsmMMX3"},
    {"Zi32b32AsmMMX3On3DNow", kFeature3DNow | kFeatureMmx, 0x106, kPixelFormatZ32, "Zi32b32AsmMMX3"},
    {"Zi32b15AsmMMX3On3DNow", kFeature3DNow | kFeatureMmx, 0x806, kPixelFormatZ16, "Zi32b15AsmMMX3"},
};

class TwinRowTest : public ::testing::TestWithParam<TwinRowCase>
{
};

TEST_P(TwinRowTest, DepthOnlyEqualsItsCTwin)
{
    const TwinRowCase& c = GetParam();
    CCanvas mine(48, 40, kPixelFormatR5G6B5, c.depthFormat), twin(48, 40, kPixelFormatR5G6B5, c.depthFormat);
    const u32 mxcsr = ReadMxcsr() & ~0x3Fu;
    const u16 x87 = ReadX87Control();
    EXPECT_EQ(DrawFan(c.classWord, c.wanted, mine, ExactFan()), c.row);
    EXPECT_EQ(ReadMxcsr() & ~0x3Fu, mxcsr);
    EXPECT_EQ(ReadX87Control(), x87);
    EXPECT_NE(DrawFan(kClassC, c.wanted, twin, ExactFan()), c.row);
    EXPECT_EQ(mine.target.bytes, twin.target.bytes); // untouched
    EXPECT_EQ(mine.depth.bytes, twin.depth.bytes);
    u32 written = 0;
    for (u8 b : mine.depth.bytes)
        written += b != 0;
    EXPECT_GT(written, 32u * 32u);
}

// Spans ending at the right clip on the last lines of a depth image that
// ends at a page without access.
TEST_P(TwinRowTest, DepthOnlyStaysInsideTheLastLine)
{
    const TwinRowCase& c = GetParam();
    ExpectSameOnGuardedImages(c.classWord, c.wanted, kPixelFormatR5G6B5, c.depthFormat, {}, c.row);
}

INSTANTIATE_TEST_SUITE_P(Rows, TwinRowTest, ::testing::ValuesIn(kTwinRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The shadow rows against ShadowFlatC over a map whose left half occludes
// by far: the decisions lie away from every rounding.
TEST(ShadowRows, EqualTheCTwinAwayFromTheDecisions)
{
    for (u32 classWord : {kClassPII, kClassPIII})
    {
        COwnedImage map(64, 64, kPixelFormatZ16);
        for (u32 y = 0; y < 64; ++y)
            for (u32 x = 0; x < 32; ++x)
            {
                const u16 t = 30000;
                std::memcpy(map.bytes.data() + (y * 64 + x) * 2, &t, 2);
            }
        const Binder bind = [&](CRasterizer& r)
        {
            r.SetTexture(&map);
            RasterStateRecord& s = RasterState;
            for (float& m : s.shadowMatrix)
                m = 0.0f;
            s.shadowMatrix[6] = 1.0f;
            s.shadowMatrix[8] = 1.0f;
            s.shadowMatrix[3] = 1.0f;
            s.shadowOffsetU = s.shadowOffsetV = 0.5f;
            s.shadowBias = 0;
            s.shadowBounds[0] = s.shadowBounds[2] = -1e9f;
            s.shadowBounds[1] = s.shadowBounds[3] = 1e9f;
        };
        CCanvas mine(64, 48, kPixelFormatA1R5G5B5, kPixelFormatZ32), twin(64, 48, kPixelFormatA1R5G5B5, kPixelFormatZ32);
        for (CCanvas* c : {&mine, &twin})
            for (std::size_t k = 0; k < c->depth.bytes.size(); k += 4)
            {
                const u32 z = 1u << 30;
                std::memcpy(c->depth.bytes.data() + k, &z, 4);
            }
        const std::vector<CRasterVertex> fan = {V(0.5f, 0.5f), V(60.5f, 4.5f), V(50.5f, 44.5f), V(2.5f, 40.5f)};
        const u32 mxcsr = ReadMxcsr() & ~0x3Fu;
        const std::string row = DrawFan(classWord, 0x10117, mine, fan, bind);
        EXPECT_EQ(row, classWord == kClassPII ? "ShadowFlatPII" : "ShadowFlatP!!!");
        EXPECT_EQ(ReadMxcsr() & ~0x3Fu, mxcsr);
        EXPECT_EQ(DrawFan(kClassC, 0x10117, twin, fan, bind), "ShadowFlatC");
        EXPECT_EQ(mine.target.bytes, twin.target.bytes) << row;
        u32 painted = 0;
        for (u32 y = 0; y < 48; ++y)
            for (u32 x = 0; x < 64; ++x)
                painted += mine.target.At16(x, y) != 0x1111;
        EXPECT_GT(painted, 500u) << row;
    }
}

// MX against II through the table: the depth-only rows on seeded fans.
TEST(ClassRows, DepthOnlyRowsOfBothClassesAgreeOnSeededFans)
{
    for (const auto& fan : SeededFans(5, 40, 48.0f, 40.0f))
    {
        CCanvas mx(48, 40, kPixelFormatR5G6B5, kPixelFormatZ16), ii(48, 40, kPixelFormatR5G6B5, kPixelFormatZ16);
        EXPECT_EQ(DrawFan(kClassMmx, 0x806, mx, fan), "Zi32b15AsmMMX3");
        EXPECT_EQ(DrawFan(kClassPIII, 0x806, ii, fan), "Zi32b15AsmMMX3");
        EXPECT_EQ(mx.depth.bytes, ii.depth.bytes);
    }
}
// One setter gives every class its shadow projection: the C row and both
// class rows paint the same pixels from it, the map's size bounding the C
// row's range.
TEST(ShadowRows, ContextSetterServesEveryClass)
{
    COwnedImage map(32, 64, kPixelFormatZ16);
    for (std::size_t k = 0; k < map.bytes.size(); k += 2)
    {
        const u16 t = (k / 2) % 32 < 16 ? 30000 : 0;
        std::memcpy(map.bytes.data() + k, &t, 2);
    }
    float m[16] = {};
    m[6] = 1.0f; // u = column
    m[3] = 1.0f; // v = row
    m[8] = 1.0f;
    const Binder bind = [&](CRasterizer& r)
    {
        r.SetTexture(&map);
        r.SetShadowContext(m, 0.5f, 0.5f, 0);
        EXPECT_EQ(std::memcmp(RasterState.shadowMatrix, m, sizeof m), 0);
        EXPECT_EQ(RasterState.shadowBounds[1], 31.5f);
        EXPECT_EQ(RasterState.shadowBounds[3], 63.5f);
    };
    std::vector<std::vector<u8>> images;
    // The 3DNow! class with the feature word forced.
    for (u32 classWord : {kClassC, kClassPII, kClassPIII, kFeature3DNow | kFeatureMmx})
    {
        CCanvas c(64, 48, kPixelFormatA1R5G5B5, kPixelFormatZ32);
        for (std::size_t k = 0; k < c.depth.bytes.size(); k += 4)
        {
            const u32 z = 1u << 30;
            std::memcpy(c.depth.bytes.data() + k, &z, 4);
        }
        const std::vector<u8> depth = c.depth.bytes, mapBytes = map.bytes;
        DrawFan(classWord, 0x10117, c, {V(0.5f, 0.5f), V(60.5f, 4.5f), V(50.5f, 44.5f), V(2.5f, 40.5f)}, bind);
        u32 painted = 0, beyond = 0;
        for (u32 y = 0; y < 48; ++y)
            for (u32 x = 0; x < 64; ++x)
            {
                const bool p = c.target.At16(x, y) != 0x1111;
                painted += p;
                beyond += p && x >= 16;
            }
        EXPECT_GT(painted, 300u) << classWord;
        EXPECT_EQ(beyond, 0u) << classWord; // the map's right half is empty, and nothing past it
        EXPECT_EQ(c.depth.bytes, depth) << classWord;
        EXPECT_EQ(map.bytes, mapBytes) << classWord;
        images.push_back(c.target.bytes);
    }
    EXPECT_EQ(images[0], images[1]);
    EXPECT_EQ(images[0], images[2]);
    EXPECT_EQ(images[0], images[3]);
}
} // namespace

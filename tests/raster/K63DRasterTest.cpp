// The 3DNow! rows (class byte 0x10, run here with the feature word forced):
// the number forms, the set-ups and scan loops seen through a span that
// records what it is given, the spans on state set by hand, and every row
// of the depth-only, shadow and Texture32 families against its C twin.
#include "KernelTestUtil.h"
#include "TwinHarness.h"

#include "raster/SetupState.h"
#include "raster/k63d/Numerics.h"
#include "raster/k63d/Routines.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace TwinHarness;

namespace
{
constexpr u32 kClass3DNow = kFeature3DNow | kFeatureMmx;

// --- Number forms.

struct CCvtCase
{
    const char* name;
    float value;
    i32 expected;
};

const CCvtCase kCvtCases[] = {
    {"TruncatesUp", 1.9f, 1},
    {"TruncatesDown", -1.9f, -1},
    {"TwoTo31Saturates", 2147483648.0f, 0x7FFFFFFF},
    {"InfinitySaturates", std::numeric_limits<float>::infinity(), 0x7FFFFFFF},
    {"MinusTwoTo31", -2147483648.0f, i32(0x80000000u)},
    {"MinusInfinity", -std::numeric_limits<float>::infinity(), i32(0x80000000u)},
    {"NaN", std::numeric_limits<float>::quiet_NaN(), i32(0x80000000u)},
    {"LargestBelow", 2147483520.0f, 2147483520},
};

class K63DCvtTest : public ::testing::TestWithParam<CCvtCase>
{
};

TEST_P(K63DCvtTest, TruncatesAndSaturates)
{
    EXPECT_EQ(K63D::Cvt(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, K63DCvtTest, ::testing::ValuesIn(kCvtCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(K63DNumbers, ReciprocalScaleAndSidePredicate)
{
    EXPECT_EQ(K63D::Rcp(0.0f), FLT_MAX);
    EXPECT_EQ(K63D::Rcp(-0.0f), -FLT_MAX);
    EXPECT_EQ(K63D::Rcp(4.0f), 0.25f);
    EXPECT_TRUE(std::isnan(K63D::Rcp(std::numeric_limits<float>::quiet_NaN())));
    // 2^31 through the exponent: 0 converts to 0, 1 saturates, 0.5 is 2^30.
    EXPECT_EQ(std::bit_cast<u32>(K63D::Scale31(0.0f)), 0x0F800000u);
    EXPECT_EQ(K63D::Cvt(K63D::Scale31(0.0f)), 0);
    EXPECT_EQ(K63D::Cvt(K63D::Scale31(1.0f)), 0x7FFFFFFF);
    EXPECT_EQ(K63D::Cvt(K63D::Scale31(0.5f)), 1 << 30);
    // Greater: plain order, but two equal negatives count as greater.
    EXPECT_TRUE(K63D::Greater(2.0f, 1.0f));
    EXPECT_FALSE(K63D::Greater(1.0f, 1.0f));
    EXPECT_TRUE(K63D::Greater(-1.0f, -1.0f));
    EXPECT_TRUE(K63D::Greater(-1.0f, -2.0f));
    EXPECT_FALSE(K63D::Greater(-2.0f, -1.0f));
    EXPECT_TRUE(K63D::Greater(0.0f, -1.0f));
    EXPECT_FALSE(K63D::Greater(-1.0f, 0.0f));
}

// --- Set-ups and scan loops through a recording span.

struct CSpanSeen
{
    i32 line, targetLine, left, right;
    EdgeRecord edge;
};

std::vector<CSpanSeen> g_seen;

void RecordSpan()
{
    const RasterStateRecord& s = RasterState;
    const CSetupState& ss = SetupState;
    const i32 line = i32((ss.depthLine - s.depthData) / s.depthRowBytes);
    const i32 targetLine = ss.destLine ? i32((ss.destLine - s.targetData) / s.targetRowBytes) : -1;
    g_seen.push_back({line, targetLine, ss.spanLeft, ss.spanRight, *ss.leftEdge});
}

constexpr u32 kW = 96, kH = 72;

// A 96 x 72 target (r5g6b5, or a8r8g8b8 for the Texture32 rows), a 32-bit
// depth image and a 256 x 256 Texture32 texture, with the class forced;
// Draw binds them, selects a row, checks that it is a 3DNow! row and draws
// the fan through RecordSpan.
class K63DSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_seen.clear();
        r.SetCpuClass(kClass3DNow);
    }
    void TearDown() override { r.Reset(); }

    void Draw(u32 wanted, const std::vector<CRasterVertex>& fan, const CRect* clip = nullptr)
    {
        g_seen.clear();
        r.Reset();
        r.SetClipRect(clip ? *clip : CRect(0, 0, kW - 1, kH - 1));
        r.SetTarget((wanted & 0x4000) ? &target32 : &canvas.target);
        r.SetDepthImage(&canvas.depth);
        r.Begin();
        r.SetTexture(&texture);
        r.SelectRoutine(wanted);
        ASSERT_EQ(RasterState.currentMode & 0xFF, 0x10u);
        ASSERT_NE(RasterState.setup, nullptr);
        SetupState.destLine = nullptr;
        RasterState.span = RecordSpan;
        std::copy(fan.begin(), fan.end(), RasterVertex);
        RasterState.vertexEnd = RasterVertex + fan.size();
        RasterState.setup();
    }

    // How often each pixel was covered.
    std::vector<int> Coverage() const
    {
        std::vector<int> c(kW * kH, 0);
        for (const CSpanSeen& s : g_seen)
            for (i32 x = s.left; x < s.right; ++x)
                ++c[std::size_t(s.line) * kW + std::size_t(x)];
        return c;
    }

    CRasterizer r;
    CCanvas canvas{kW, kH, kPixelFormatR5G6B5, kPixelFormatZ32};
    COwnedImage target32{kW, kH, kPixelFormatA8R8G8B8};
    COwnedImage texture{256, 256, kPixelFormatA8R8G8B8};
};

// Pixel centres inside the triangle (x, y): lines with centre in (top,
// bottom], pixels with centre in (left, right]; -1 for a centre within
// 1e-3 of an edge, where rounding decides.
std::vector<int> ReferenceCoverage(const std::vector<CRasterVertex>& t, const CRect& clip)
{
    std::vector<int> c(kW * kH, 0);
    for (i32 py = clip.top; py <= clip.bottom; ++py)
    {
        const double yc = py + 0.5;
        double lo = 1e30, hi = -1e30;
        bool crossed = false, nearLine = false;
        for (int i = 0; i < 3; ++i)
        {
            const CRasterVertex &a = t[i], &b = t[(i + 1) % 3];
            const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
            if (std::fabs(yc - a.y) < 1e-3 || std::fabs(yc - b.y) < 1e-3)
                nearLine = true;
            if (y0 == y1 || yc <= y0 || yc > y1)
                continue;
            const double x = a.x + (b.x - a.x) * (yc - a.y) / (double(b.y) - a.y);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
            crossed = true;
        }
        for (i32 px = clip.left; px <= clip.right; ++px)
        {
            const double xc = px + 0.5;
            int& cell = c[std::size_t(py) * kW + std::size_t(px)];
            if (!crossed)
                cell = nearLine ? -1 : 0;
            else if (nearLine || std::fabs(xc - lo) < 1e-3 || std::fabs(xc - hi) < 1e-3)
                cell = -1;
            else
                cell = xc > lo && xc <= hi;
        }
    }
    return c;
}

// The thirteen cases of the line-index classification: slot order of top,
// middle and bottom vertex (general), of the pair and the odd vertex (flat),
// or one line for all three.
struct CClassCase
{
    const char* name;
    CRasterVertex slots[3];
};

const CRasterVertex kTop = V(10.25f, 3.25f), kMid = V(60.75f, 20.25f), kBottom = V(30.25f, 50.75f);
const CRasterVertex kPairP = V(5.25f, 3.25f), kPairQ = V(50.75f, 3.75f), kBelow = V(20.25f, 40.25f);
const CRasterVertex kApex = V(30.25f, 3.25f), kBaseP = V(5.25f, 40.25f), kBaseQ = V(60.75f, 40.75f);

const CClassCase kClassCases[] = {
    {"General210", {kBottom, kMid, kTop}},     {"General120", {kBottom, kTop, kMid}},
    {"General102", {kMid, kTop, kBottom}},     {"General012", {kTop, kMid, kBottom}},
    {"General021", {kTop, kBottom, kMid}},     {"General201", {kMid, kBottom, kTop}},
    {"FlatTop12", {kBelow, kPairP, kPairQ}},   {"FlatTop02", {kPairP, kBelow, kPairQ}},
    {"FlatTop01", {kPairP, kPairQ, kBelow}},   {"FlatBottom02", {kBaseP, kApex, kBaseQ}},
    {"FlatBottom12", {kApex, kBaseP, kBaseQ}}, {"FlatBottom01", {kBaseP, kBaseQ, kApex}},
    {"OneLine", {V(5.25f, 10.0f), V(60.75f, 10.25f), V(30.25f, 10.4f)}},
};

class K63DClassificationTest : public K63DSetupTest, public ::testing::WithParamInterface<CClassCase>
{
};

// Each case covers exactly the pixel centres of its triangle, whole, with
// the window's top below the middle vertex (one part from clipTop, edges
// sampled there) and its bottom above it (one part down to clipBottom).
TEST_P(K63DClassificationTest, CoversThePixelCentres)
{
    const std::vector<CRasterVertex> fan(GetParam().slots, GetParam().slots + 3);
    const CRect clips[] = {CRect(0, 0, kW - 1, kH - 1), CRect(0, 25, kW - 1, kH - 1), CRect(0, 0, kW - 1, 15),
                           CRect(12, 8, 50, 30)};
    for (const CRect& clip : clips)
    {
        SCOPED_TRACE(::testing::Message() << "clip " << clip.left << "," << clip.top << "," << clip.right << ","
                                          << clip.bottom);
        Draw(0x106, fan, &clip);
        const std::vector<int> mine = Coverage(), ref = ReferenceCoverage(fan, clip);
        int drawn = 0;
        for (u32 y = 0; y < kH; ++y)
            for (u32 x = 0; x < kW; ++x)
            {
                const int m = mine[y * kW + x], e = ref[y * kW + x];
                drawn += m;
                ASSERT_LE(m, 1) << x << "," << y;
                if (e >= 0)
                {
                    ASSERT_EQ(m, e) << x << "," << y;
                }
            }
        if (std::string(GetParam().name) == "OneLine")
            EXPECT_TRUE(g_seen.empty());
        else
            EXPECT_GT(drawn, 50);
        for (std::size_t k = 1; k < g_seen.size(); ++k)
            EXPECT_GT(g_seen[k].line, g_seen[k - 1].line);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, K63DClassificationTest, ::testing::ValuesIn(kClassCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A flat-bottom sliver whose base vertices lie at different heights within
// one line: the sides come from the slopes, so every line is drawn.
TEST_F(K63DSetupTest, FlatBottomSliver)
{
    Draw(0x106, {V(19.7f, 60.8f), V(86.8f, 63.8f), V(87.2f, 64.4f)});
    ASSERT_EQ(g_seen.size(), 3u);
    const i32 expected[3][3] = {{61, 33, 35}, {62, 52, 58}, {63, 70, 80}};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(g_seen[k].line, expected[k][0]);
        EXPECT_EQ(g_seen[k].left, expected[k][1]);
        EXPECT_EQ(g_seen[k].right, expected[k][2]);
    }
}

// Vertices on pixel centres: a top at y = 2.5 leaves line 2 out, a bottom
// at 10.5 keeps line 10; a left edge at x = 4.5 leaves pixel 4 out, a right
// edge there keeps it; the shared diagonal of a fan is filled once.
TEST_F(K63DSetupTest, PixelCentresOnVerticesAndEdges)
{
    Draw(0x106, {V(4.5f, 2.5f), V(20.5f, 2.5f), V(20.5f, 10.5f), V(4.5f, 10.5f)});
    const std::vector<int> box = Coverage();
    for (u32 y = 0; y < kH; ++y)
        for (u32 x = 0; x < kW; ++x)
            ASSERT_EQ(box[y * kW + x], x >= 5 && x <= 20 && y >= 3 && y <= 10 ? 1 : 0) << x << "," << y;

    Draw(0x106, {V(4.5f, 0.5f), V(4.5f, 8.5f), V(0.5f, 8.5f)});
    ASSERT_EQ(g_seen.size(), 8u);
    EXPECT_EQ(g_seen.front().line, 1);
    for (const CSpanSeen& s : g_seen)
        EXPECT_EQ(s.right, 5);

    Draw(0x106, {V(2.5f, 2.5f), V(30.5f, 2.5f), V(30.5f, 30.5f), V(2.5f, 30.5f)});
    const std::vector<int> c = Coverage();
    for (u32 y = 0; y < kH; ++y)
        for (u32 x = 0; x < kW; ++x)
            ASSERT_EQ(c[y * kW + x], x >= 3 && x <= 30 && y >= 3 && y <= 30 ? 1 : 0) << x << "," << y;
}

// The depth line and the target line move together, also over lines that
// the clip leaves empty; a fan prepares each entry once.
TEST_F(K63DSetupTest, LinesAdvanceTogetherOverEmptyLines)
{
    const CRect clip(40, 0, kW - 1, kH - 1);
    // The upper lines lie left of the window.
    const std::vector<CRasterVertex> fan = {V(2.25f, 2.25f, 0.5f), V(70.75f, 40.25f, 0.5f), V(5.25f, 60.75f, 0.5f),
                                            V(1.25f, 50.25f, 0.5f)};
    Draw(0x0000410E, fan, &clip);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_GT(g_seen.front().line, 10);
    for (const CSpanSeen& s : g_seen)
    {
        EXPECT_EQ(s.line, s.targetLine);
        EXPECT_GE(s.left, 40);
    }
    const std::vector<int> mine = Coverage(), ref = ReferenceCoverage({fan[0], fan[1], fan[2]}, clip),
                           ref2 = ReferenceCoverage({fan[0], fan[2], fan[3]}, clip);
    for (std::size_t k = 0; k < mine.size(); ++k)
    {
        if (ref[k] >= 0 && ref2[k] >= 0)
        {
            ASSERT_EQ(mine[k], ref[k] + ref2[k]) << k % kW << "," << k / kW;
        }
    }
    // Each entry biased once, and z x 2^31 once.
    for (std::size_t k = 0; k < fan.size(); ++k)
    {
        EXPECT_EQ(RasterVertex[k].x, fan[k].x + 0.5f) << k;
        EXPECT_EQ(RasterVertex[k].w, 1073741824.0f) << k;
    }
}

// Gouraud preparation clamps at 1 and scales by 32767 (0.25 stays 8191.75
// until a span truncates it; below 0 is not raised).
TEST_F(K63DSetupTest, GouraudPreparation)
{
    Draw(0x00104008, {V(0, 0, 0.5f, 0, 0, 1.5f), V(24, 0, 0.5f, 3, 0, 0.25f), V(24, 8, 0.5f, 3, 0, -0.5f)});
    EXPECT_EQ(RasterVertex[0].c2, 32767.0f);
    EXPECT_EQ(RasterVertex[1].c2, 8191.75f);
    EXPECT_EQ(RasterVertex[2].c2, -0.5f * 32767.0f);
    EXPECT_FALSE(g_seen.empty());
}

// u 0 to 3 across 24 pixels of an 8-wide texture repeats its row three
// times.
TEST(K63DRows, TextureRepeatsAcrossU)
{
    COwnedImage eight(8, 8, kPixelFormatA8R8G8B8);
    for (u32 k = 0; k < 64; ++k)
    {
        const u32 t = (k % 8) | (k / 8) << 8 | 0xFF000000u;
        std::memcpy(eight.bytes.data() + k * 4, &t, 4);
    }
    CCanvas c(32, 16, kPixelFormatA8R8G8B8, kPixelFormatZ32);
    const Binder bind = [&](CRasterizer& rr) { rr.SetTexture(&eight); };
    EXPECT_EQ(DrawFan(kClass3DNow, 0x00004008, c,
                      {V(0, 0, 0.5f, 0, 0), V(24, 0, 0.5f, 3, 0), V(24, 8, 0.5f, 3, 0), V(0, 8, 0.5f, 0, 0)}, bind),
              "Texture32Linear32AsmK63D");
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 24; ++x)
            ASSERT_EQ(c.target.At32(x, y), (x % 8) | 0xFF000000u) << x << "," << y;
    EXPECT_EQ(c.target.At32(24, 0), 0x11111111u);
}

// The gradients and fixed steps of one triangle, from edges set by hand:
// a part of no lines computes them and draws nothing.
struct CGradientCase
{
    const char* name;
    float didy;
    u32 iStep;
    u16 lane;
};

const CGradientCase kGradientCases[] = {
    {"MinusSixteen", -16.0f, 0xFFF0, 0xFFE0},
    {"FortyThousand", 40000.0f, 0x9C40, 0x3880},
    {"Small", 3.75f, 3, 6},
};

class K63DGradientTest : public ::testing::TestWithParam<CGradientCase>
{
};

// Hands the edges to a scan loop as a first part of no lines.
void ScanNoLines(RasterRoutine scan, EdgeRecord& l, EdgeRecord& r)
{
    CSetupState& ss = SetupState;
    ss.leftEdge = &l;
    ss.rightEdge = &r;
    ss.nextLeftEdge = nullptr;
    ss.partEndRow = l.firstRow;
    scan();
}

TEST_P(K63DGradientTest, IntensityStepAndLanes)
{
    CSetupState& ss = SetupState;
    EdgeRecord l{}, rt{};
    rt.dxdy = 1.0f;
    rt.didy = GetParam().didy;
    rt.dudy = 2.5f;
    l.dudy = 0.5f;
    ScanNoLines(K63D::ScanGouraudK63D, l, rt);
    EXPECT_EQ(u32(ss.didxFixed), GetParam().iStep);
    for (u16 lane : ss.didxPair)
        EXPECT_EQ(lane, GetParam().lane);
    EXPECT_EQ(RasterState.dudx, 2.0f);
    EXPECT_EQ(ss.dudxFixed, 2 << 6);
    EXPECT_EQ(ss.dudxPair[0], 4 << 6);
    EXPECT_EQ(ss.dudxPair[1], 4 << 6);
}

INSTANTIATE_TEST_SUITE_P(Cases, K63DGradientTest, ::testing::ValuesIn(kGradientCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(K63DGradients, PerspectiveBlockStepsAndDepthSteps)
{
    CSetupState& ss = SetupState;
    EdgeRecord l{}, rt{};
    l.dxdy = -1.0f;
    rt.dxdy = 1.0f; // rx = 0.5
    rt.dudy = 0.3f;
    rt.dqdy = 0.001f;
    ScanNoLines(K63D::ScanPerspectiveDepthK63D, l, rt);
    EXPECT_EQ(RasterState.dudx32, RasterState.dudx * 32.0f);
    EXPECT_EQ(RasterState.dwdx32, RasterState.dwdx * 32.0f);
    EXPECT_EQ(ss.dqdxFixed, K63D::Cvt(RasterState.dwdx * 2147483648.0f));
    // Equal slopes: extreme but finite gradients, saturated steps.
    rt.dxdy = l.dxdy;
    ScanNoLines(K63D::ScanLinearDepthK63D, l, rt);
    EXPECT_TRUE(std::isfinite(RasterState.dwdx));
    EXPECT_EQ(ss.dqdxFixed, 0x7FFFFFFF);
}

// --- Depth values through whole rows.

std::vector<CRasterVertex> FlatFan(float z)
{
    return {V(3.5f, 1.5f, z, 0, 0, 1), V(35.5f, 1.5f, z, 0.125f, 0, 1), V(35.5f, 33.5f, z, 0.125f, 0.125f, 1),
            V(3.5f, 33.5f, z, 0, 0.125f, 1)};
}

TEST(K63DDepth, LinearAndPerspectiveDepthsAreEqual)
{
    COwnedImage texture(256, 256, kPixelFormatA8R8G8B8, 0x40);
    const Binder bind = [&](CRasterizer& r) { r.SetTexture(&texture); };
    for (const auto& fan : SeededFans(17, 20, 48.0f, 40.0f))
    {
        CCanvas linear(48, 40, kPixelFormatA8R8G8B8, kPixelFormatZ32),
            perspective(48, 40, kPixelFormatA8R8G8B8, kPixelFormatZ32);
        EXPECT_EQ(DrawFan(kClass3DNow, 0x0000410E, linear, fan, bind), "Zi32Texture32Linear32AsmK63D");
        EXPECT_EQ(DrawFan(kClass3DNow, 0x0020410E, perspective, fan, bind), "Zi32Texture32FastPerspective32AsmK63D");
        EXPECT_EQ(linear.depth.bytes, perspective.depth.bytes);
    }
    // z = 1 saturates to 0x7FFFFFFF at a span start; z = 0 converts to 0
    // and passes a cleared buffer.
    CCanvas one(48, 40, kPixelFormatA8R8G8B8, kPixelFormatZ32), zero(48, 40, kPixelFormatA8R8G8B8, kPixelFormatZ32);
    DrawFan(kClass3DNow, 0x0000410E, one, FlatFan(1.0f), bind);
    DrawFan(kClass3DNow, 0x0000410E, zero, FlatFan(0.0f), bind);
    EXPECT_EQ(one.depth.At32(10, 10), 0x7FFFFFFFu);
    EXPECT_EQ(zero.depth.At32(10, 10), 0u);
    EXPECT_EQ(zero.target.At32(10, 10), 0x40404040u);
}

// The depth-only rows: every pixel of a cleared buffer is written, a redraw
// passes (equal) and changes nothing, z = 1 gives 0x7FFF in 16-bit cells;
// the target is never touched.
TEST(K63DDepth, DepthOnlyRows)
{
    struct
    {
        u32 wanted, format;
        const char* row;
    } rows[] = {{0x106, kPixelFormatZ32, "Zi32b32AsmMMX3"}, {0x806, kPixelFormatZ16, "Zi32b15AsmMMX3"}};
    for (const auto& row : rows)
    {
        CCanvas c(48, 40, kPixelFormatR5G6B5, row.format);
        const std::vector<u8> target = c.target.bytes;
        EXPECT_EQ(DrawFan(kClass3DNow, row.wanted, c, FlatFan(0.5f)), row.row);
        u32 written = 0;
        for (u32 y = 0; y < 40; ++y)
            for (u32 x = 0; x < 48; ++x)
            {
                const u32 cell = row.format == kPixelFormatZ32 ? c.depth.At32(x, y) : c.depth.At16(x, y);
                const bool inside = x >= 4 && x < 36 && y >= 2 && y < 34;
                written += inside;
                ASSERT_EQ(cell, inside ? (row.format == kPixelFormatZ32 ? 1u << 30 : 1u << 14) : 0u) << x << "," << y;
            }
        EXPECT_EQ(written, 32u * 32u);
        const std::vector<u8> depth = c.depth.bytes;
        DrawFan(kClass3DNow, row.wanted, c, FlatFan(0.5f));
        EXPECT_EQ(c.depth.bytes, depth);
        DrawFan(kClass3DNow, row.wanted, c, FlatFan(1.0f));
        EXPECT_EQ(row.format == kPixelFormatZ32 ? c.depth.At32(10, 10) : c.depth.At16(10, 10),
                  row.format == kPixelFormatZ32 ? 0x7FFFFFFFu : 0x7FFFu);
        EXPECT_EQ(c.target.bytes, target);
    }
}

// --- Spans on state set by hand.

// One target line of 64 pixels (plus a canary), one depth line and a
// texture whose texel at (column, row) is column | row << 8 | 0xA5C30000
// (256 x 256) bound through a context; Run calls a span over [x0, x1).
class K63DSpanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (u32 k = 0; k < 65536; ++k)
        {
            const u32 t = (k & 255) | (k >> 8) << 8 | 0xA5C30000u;
            std::memcpy(texture.bytes.data() + k * 4, &t, 4);
        }
        r.SetTexture(&texture);
        line.assign(64 * 4 + 4, 0x11);
        depth.assign(64, 0);
        SetupState.destLine = line.data();
        SetupState.depthLine = reinterpret_cast<u8*>(depth.data());
        left = EdgeRecord{};
        left.x = 0.5f; // dx = 0.5 at pixel 0
        SetupState.leftEdge = &left;
        RasterState.dudx = RasterState.dvdx = RasterState.dwdx = RasterState.didx = 0.0f;
        RasterState.dudx32 = RasterState.dvdx32 = RasterState.dwdx32 = 0.0f;
        SetupState.dudxFixed = SetupState.dvdxFixed = SetupState.dqdxFixed = SetupState.didxFixed = 0;
        for (u16& lane : SetupState.didxPair)
            lane = 0;
    }
    void Run(RasterRoutine span, i32 x0, i32 x1)
    {
        SetupState.spanLeft = x0;
        SetupState.spanRight = x1;
        span();
    }
    u32 Pixel32(u32 x) const
    {
        u32 v;
        std::memcpy(&v, line.data() + x * 4, 4);
        return v;
    }
    u32 Pixel24(u32 x) const
    {
        u32 v = 0;
        std::memcpy(&v, line.data() + x * 3, 3);
        return v;
    }
    // The prepared u of column c + f of the bound texture: one column spans
    // 2^(texShift - 6) units.
    static float Column(float c) { return c * 1024.0f; }

    CRasterizer r;
    COwnedImage texture{256, 256, kPixelFormatA8R8G8B8};
    std::vector<u8> line;
    std::vector<u32> depth;
    EdgeRecord left{};
};

// The texel (32, 64, 255, 128), byte 0 first, at three lane values.
TEST_F(K63DSpanTest, GouraudmonoScalesEveryByte)
{
    struct
    {
        float intensity;
        u32 expected;
    } cases[] = {{16384.0f, 0x407F2010u}, {32767.0f, 0x7CF73E1Fu}, {1023.0f, 0u}, {1024.0f, 0x04070201u},
                 {-1024.0f, 0xFDF67E3Fu}}; // the last: factor 63, byte 2 spilling into byte 3
    const u32 texel = 32u | 64u << 8 | 255u << 16 | 128u << 24;
    std::memcpy(texture.bytes.data(), &texel, 4);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.intensity);
        left.intensity = c.intensity;
        Run(K63D::Texture32LinearGouraudmono32AsmK63D, 0, 3);
        for (u32 x = 0; x < 3; ++x)
            EXPECT_EQ(Pixel32(x), c.expected) << x;
        Run(K63D::Texture32LinearGouraudmono24AsmK63D, 0, 3);
        EXPECT_EQ(Pixel24(2), c.expected & 0xFFFFFF);
    }
}

// Lanes: the first pixel takes iStart, the second iStart + iStep (mod 2^16
// on the linear spans), then each lane adds 2 x iStep saturating; an odd
// last pixel takes the first lane.
TEST_F(K63DSpanTest, IntensityLanes)
{
    const u32 white = 0xFFFFFFFFu;
    for (u32 k = 0; k < 256; ++k)
        std::memcpy(texture.bytes.data() + k * 4, &white, 4);
    left.intensity = 30000.0f;
    SetupState.didxFixed = 2048;
    for (u16& lane : SetupState.didxPair)
        lane = 4096;
    Run(K63D::Texture32LinearGouraudmono32AsmK63D, 0, 5);
    // Lanes 30000, 32048 (s 31); then 32767 (saturated) twice; pixel 4 the
    // first lane again.
    const u32 f[5] = {29, 31, 31, 31, 31};
    for (u32 x = 0; x < 5; ++x)
        EXPECT_EQ(Pixel32(x) & 0xFF, (255u * f[x]) >> 5) << x;
    // The second lane wraps on a linear span: 30000 + 40000 = 4464 (s 4).
    SetupState.didxFixed = 40000;
    Run(K63D::Texture32LinearGouraudmono32AsmK63D, 0, 2);
    EXPECT_EQ(Pixel32(1) & 0xFF, (255u * 4) >> 5);
}

// Perspective stepping: a block of 32 whose u grows by 20 units steps 0,
// one that shrinks by 20 steps -64 (one unit a pixel).
TEST_F(K63DSpanTest, PerspectiveBlockSteps)
{
    left.q = 1.0f;
    left.u = Column(5) + 10.0f - 0.5f * 0.625f; // 5130 at pixel 0
    RasterState.dudx = 0.625f;
    RasterState.dudx32 = 20.0f;
    Run(K63D::Texture32FastPerspective32AsmK63D, 0, 32);
    for (u32 x = 0; x < 32; ++x)
        EXPECT_EQ(Pixel32(x) & 0xFF, 5u) << x;
    left.u = Column(5) + 10.0f + 0.5f * 0.625f;
    RasterState.dudx = -0.625f;
    RasterState.dudx32 = -20.0f;
    Run(K63D::Texture32FastPerspective32AsmK63D, 0, 32);
    for (u32 x = 0; x < 32; ++x)
        EXPECT_EQ(Pixel32(x) & 0xFF, x <= 10 ? 5u : 4u) << x;
}

// Lengths around the block: the first pixel, every block start and the
// remainder's last pixel are exact; the pixels between within n units.
TEST_F(K63DSpanTest, PerspectiveLengths)
{
    // u / z with z falling along the span; u in columns.
    left.q = 1.0f;
    left.u = Column(3.3f);
    RasterState.dwdx = -0.002f;
    RasterState.dudx = Column(0.37f);
    RasterState.dwdx32 = RasterState.dwdx * 32.0f;
    RasterState.dudx32 = RasterState.dudx * 32.0f;
    for (i32 n : {1, 2, 31, 32, 33, 34, 63})
    {
        SCOPED_TRACE(n);
        line.assign(line.size(), 0x11);
        Run(K63D::Texture32FastPerspective32AsmK63D, 0, n);
        for (i32 k = 0; k < n; ++k)
        {
            const double dx = k + 0.5;
            const double u = (double(left.u) + double(RasterState.dudx) * dx) /
                             (double(left.q) + double(RasterState.dwdx) * dx) / 1024.0;
            const i32 col = i32(Pixel32(u32(k)) & 0xFF);
            const bool exact = k % 32 == 0 || (k == n - 1 && (n & 31) >= 2);
            if (exact && std::fabs(u - std::floor(u) - 0.5) < 0.45)
                EXPECT_EQ(col, i32(std::floor(u)) & 255) << k;
            else
                EXPECT_LE(std::abs(col - (i32(std::floor(u)) & 255)), 1) << k;
        }
        EXPECT_EQ(Pixel32(u32(n)), 0x11111111u);
    }
}

// The key is compared in all 32 bits, also on 24-bit targets; a 24-bit
// span never touches the byte after it.
TEST_F(K63DSpanTest, KeyAndTwentyFourBitBytes)
{
    const RasterRoutine spans24[] = {K63D::Texture32Linear24AsmK63D, K63D::Texture32LinearOpacity24AsmK63D,
                                     K63D::Texture32LinearGouraudmono24AsmK63D,
                                     K63D::Texture32LinearOpacityGouraudmono24AsmK63D,
                                     K63D::Texture32FastPerspective24AsmK63D, K63D::Zi32Texture32Linear24AsmK63D};
    left.q = 1.0f;
    left.intensity = 32767.0f;
    RasterState.dudx = Column(1.0f);
    SetupState.dudxFixed = 1024 << 6; // one column a pixel
    for (RasterRoutine span : spans24)
        for (i32 n : {1, 2, 3, 8})
        {
            line.assign(line.size(), 0x11);
            depth.assign(depth.size(), 0);
            RasterState.colorKey = 0xA5C30001u; // texel of column 1
            Run(span, 2, 2 + n);
            EXPECT_EQ(line[std::size_t(2 + n) * 3], 0x11) << n;
            EXPECT_EQ(line[5], 0x11) << n;
        }
    // A key equal to a texel in its low three bytes only is drawn.
    line.assign(line.size(), 0x11);
    RasterState.colorKey = 0x00C30000u;
    Run(K63D::Texture32LinearOpacity24AsmK63D, 0, 2);
    EXPECT_EQ(Pixel24(0), 0xC30000u);
    RasterState.colorKey = 0xA5C30000u;
    line.assign(line.size(), 0x11);
    Run(K63D::Texture32LinearOpacity32AsmK63D, 0, 2);
    EXPECT_EQ(Pixel32(0), 0x11111111u);
    EXPECT_EQ(Pixel32(1), 0xA5C30001u);
}

// Depth: unsigned, equal passes; a failing first pixel of a pair leaves
// pixel and cell, and the second stores D + zStep; a keyed texel writes no
// depth.
TEST_F(K63DSpanTest, DepthTestInPairs)
{
    left.q = 1000.5f; // D = 1000 at pixel 0 (dx 0.5, no gradient)
    RasterState.dudx = Column(1.0f);
    SetupState.dudxFixed = 1024 << 6;
    SetupState.dqdxFixed = 10;
    depth[0] = 5000;
    depth[2] = 1020; // equal: passes
    depth[3] = 0x80000000u;
    Run(K63D::Zi32Texture32Linear32AsmK63D, 0, 5);
    EXPECT_EQ(depth[0], 5000u);
    EXPECT_EQ(Pixel32(0), 0x11111111u);
    EXPECT_EQ(depth[1], 1010u);
    EXPECT_EQ(depth[2], 1020u);
    EXPECT_EQ(depth[3], 0x80000000u);
    EXPECT_EQ(Pixel32(3), 0x11111111u);
    EXPECT_EQ(depth[4], 1040u);
    EXPECT_EQ(Pixel32(4), 0xA5C30004u);
    depth.assign(depth.size(), 0);
    RasterState.colorKey = 0xA5C30001u;
    Run(K63D::Zi32Texture32LinearOpacity32AsmK63D, 0, 3);
    EXPECT_EQ(depth[1], 0u);
    EXPECT_EQ(depth[2], 1020u);
}

// The shadow span over a map of 8 x 8 cells: s = column + offset, t = line
// + offset, q = 1.
class K63DShadowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        r.SetTexture(&map);
        RasterStateRecord& s = RasterState;
        for (float& m : s.shadowMatrix)
            m = 0.0f;
        s.shadowMatrix[6] = 1.0f;
        s.shadowMatrix[8] = 1.0f;
        s.shadowRowC = 1.0f;
        s.shadowRowA = s.shadowRowB = 0.0f;
        s.shadowOffsetU = s.shadowOffsetV = 0.5f;
        s.shadowBias = 0;
        s.flatColor = 0xABCD1234u;
        pixels.assign(8, 0x1111);
        cells.assign(8, 1u << 30);
        SetupState.destLine = reinterpret_cast<u8*>(pixels.data());
        SetupState.depthLine = reinterpret_cast<u8*>(cells.data());
    }
    void SetMap(u32 x, u32 y, u16 m) { std::memcpy(map.bytes.data() + (y * 8 + x) * 2, &m, 2); }
    void Run(i32 x0, i32 x1)
    {
        SetupState.spanLeft = x0;
        SetupState.spanRight = x1;
        K63D::ShadowFlatK63D();
    }
    // The light-space depth of a pixel whose cell is 2^30.
    static i32 D()
    {
        return K63D::Cvt(K63D::Rcp(K63D::Rcp(1073741824.0f) * 2147483520.0f) * 32767.0f);
    }

    CRasterizer r;
    COwnedImage map{8, 8, kPixelFormatZ16};
    std::vector<u16> pixels;
    std::vector<u32> cells;
};

TEST_F(K63DShadowTest, BiasDepthAndRange)
{
    EXPECT_EQ(D(), 16383);
    for (u32 x = 0; x < 8; ++x)
        SetMap(x, 0, u16(D() + 1));
    SetMap(3, 0, u16(D())); // m = d: left
    cells[5] = 0;           // no depth: never painted
    Run(0, 8);
    for (u32 x = 0; x < 8; ++x)
        EXPECT_EQ(pixels[x], x == 3 || x == 5 ? 0x1111 : 0x1234) << x;
    // s = width and s = -1 lie outside; -0.5 truncates to column 0.
    for (const auto& [offset, painted] : {std::pair{8.5f, false}, std::pair{-1.5f, false}, std::pair{-0.5f, true}})
    {
        pixels.assign(8, 0x1111);
        RasterState.shadowOffsetU = offset;
        Run(0, 1);
        EXPECT_EQ(pixels[0] == 0x1234, painted) << offset;
    }
    // The map and the depth line are only read.
    EXPECT_EQ(cells[0], 1u << 30);
}

// --- The rows against their C twins (the Texture32 rows beside the Pentium
// II ones in ClassTextureSpansTest, the shadow row beside the other classes'
// in ClassRasterTest).

// Power-of-two legs at half pixels, dyadic z, u, v and intensity.
std::vector<CRasterVertex> ExactFan()
{
    return {V(3.5f, 1.5f, 0.5f, 0.0f, 0.0f, 0.25f), V(35.5f, 1.5f, 0.5f, 0.125f, 0.0f, 0.5f),
            V(35.5f, 33.5f, 0.5f, 0.125f, 0.125f, 0.75f), V(3.5f, 33.5f, 0.5f, 0.0f, 0.125f, 0.5f)};
}

// The same rows on seeded fans: the plain copy rows cover the pixels their
// twin covers bar the decisions near an edge, and a caller's toward-zero
// mode changes nothing.
TEST(K63DRows, SeededFansAndTheCallersMode)
{
    COwnedImage texture(256, 256, kPixelFormatA8R8G8B8, 0x7F);
    const Binder bind = [&](CRasterizer& r) { r.SetTexture(&texture); };
    for (const auto& fan : SeededFans(23, 30, 48.0f, 40.0f))
    {
        CCanvas mine(48, 40, kPixelFormatA8R8G8B8, kPixelFormatZ32), twin(48, 40, kPixelFormatA8R8G8B8, kPixelFormatZ32),
            chopped(48, 40, kPixelFormatA8R8G8B8, kPixelFormatZ32);
        DrawFan(kClass3DNow, 0x0000410E, mine, fan, bind);
        DrawFan(kClassC, 0x0000410E, twin, fan, bind);
        const u32 saved = _mm_getcsr();
        _mm_setcsr(0x7F80);
        DrawFan(kClass3DNow, 0x0000410E, chopped, fan, bind);
        const u32 after = _mm_getcsr();
        _mm_setcsr(saved);
        EXPECT_EQ(after & ~0x3Fu, 0x7F80u);
        EXPECT_EQ(chopped.target.bytes, mine.target.bytes);
        EXPECT_EQ(chopped.depth.bytes, mine.depth.bytes);
        u32 differ = 0, covered = 0;
        for (u32 y = 0; y < 40; ++y)
            for (u32 x = 0; x < 48; ++x)
            {
                covered += mine.target.At32(x, y) != 0x11111111u;
                differ += (mine.target.At32(x, y) == 0x11111111u) != (twin.target.At32(x, y) == 0x11111111u);
            }
        EXPECT_LE(differ, 2u + covered / 50) << covered;
    }
}

// The depth-only rows against their C twins.
TEST(K63DRows, DepthOnlyEqualsItsCTwin)
{
    for (const auto& [wanted, format] : {std::pair{0x106u, kPixelFormatZ32}, std::pair{0x806u, kPixelFormatZ16}})
    {
        CCanvas mine(48, 40, kPixelFormatR5G6B5, format), twin(48, 40, kPixelFormatR5G6B5, format);
        EXPECT_EQ(DrawFan(kClass3DNow, wanted, mine, ExactFan()).substr(0, 5), "Zi32b");
        EXPECT_EQ(DrawFan(kClassC, wanted, twin, ExactFan()).back(), 'C');
        EXPECT_EQ(mine.depth.bytes, twin.depth.bytes) << wanted;
        EXPECT_EQ(mine.target.bytes, twin.target.bytes);
    }
}

// A fan of fewer than three entries draws nothing.
TEST(K63DRows, ShortFanDrawsNothing)
{
    COwnedImage texture(256, 256, kPixelFormatA8R8G8B8, 0x7F);
    const Binder bind = [&](CRasterizer& r) { r.SetTexture(&texture); };
    CCanvas c(48, 40, kPixelFormatA8R8G8B8, kPixelFormatZ32);
    const std::vector<u8> before = c.target.bytes;
    EXPECT_EQ(DrawFan(kClass3DNow, 0x00004008, c, {V(3.5f, 1.5f), V(35.5f, 30.5f)}, bind), "Texture32Linear32AsmK63D");
    EXPECT_EQ(c.target.bytes, before);
}
} // namespace

// The C set-up and fill, seen through a span routine that records what it is
// given, and the span contract's helpers.
#include "panorama/WarpTestUtil.h"

#include "raster/FlatSpans.h"
#include "raster/Rasterizer.h"
#include "raster/SpanContract.h"
#include "raster/TriangleSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace
{
struct CSpanRecord
{
    i32 row;
    i32 first, end;
    float leftX;
    double d;
    float w, u, v, i;
    bool secondPart;
    bool leftContinues;     // the second part keeps the first part's left edge
    bool upperRightHasU;    // the first part's right edge carries u
    bool lowerRightIsXOnly; // the second part's right edge carries x alone
};

std::vector<CSpanRecord> g_spans;
u32 g_fills = 0;
// The rows of each part of each triangle drawn: first and end.
std::vector<std::pair<i32, i32>> g_parts;

void RecordSpan()
{
    const RasterStateRecord& s = RasterState;
    const i32 row = i32((s.targetLine - s.targetData) / s.targetRowBytes);
    g_spans.push_back({row, s.spanFirstX, s.spanEndX, s.currentLeft->x, SpanContract::Distance(),
                       s.currentLeft->w, s.currentLeft->u, s.currentLeft->v, s.currentLeft->i,
                       s.left2 != nullptr, s.left2 == s.left1, s.right1->du != 0.0f,
                       s.right2 && s.right2->du == 0.0f && s.right2->dx != 0.0f});
}

void CountingFill()
{
    const RasterStateRecord& s = RasterState;
    ++g_fills;
    const i32 end = std::min(s.left1->endRow, s.right1->endRow);
    g_parts.push_back({s.left1->firstRow, end});
    if (s.left2)
        g_parts.push_back({end, s.left2->endRow});
    TriangleFillC();
}

// The control bits of MXCSR; the exception flags below them are sticky
// status that any arithmetic may set.
unsigned int MxcsrControl()
{
    return _mm_getcsr() & ~0x3Fu;
}

CRasterVertex* VertexAt(std::ptrdiff_t index)
{
    return reinterpret_cast<CRasterVertex*>(reinterpret_cast<std::uintptr_t>(RasterVertex) +
                                            std::uintptr_t(index * std::ptrdiff_t(sizeof(CRasterVertex))));
}

unsigned short X87ControlWord()
{
    unsigned short word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

// A 128 x 128 r5g6b5 target, the whole of it as clip, FlatC selected and its
// span replaced by the recorder; features may be forced for the attributes.
class TriangleSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        target = MakeImage(128, 128, kPixelFormatR5G6B5);
        Bind(CRect(0, 0, 127, 127));
    }
    void Bind(const CRect& clip)
    {
        r.SetClipRect(clip);
        r.SetTarget(target.get());
        r.Begin();
        r.SelectRoutine(RF_FLAT);
        RasterState.span = RecordSpan;
        RasterState.scan = CountingFill;
        g_spans.clear();
        g_parts.clear();
        g_fills = 0;
    }
    void Fan(std::initializer_list<CRasterVertex> vertices)
    {
        RasterState.vertexEnd = RasterVertex;
        for (const CRasterVertex& v : vertices)
            *RasterState.vertexEnd++ = v;
        RasterState.setup();
    }
    std::vector<i32> Rows() const
    {
        std::vector<i32> rows;
        for (const CSpanRecord& s : g_spans)
            rows.push_back(s.row);
        return rows;
    }
    static std::vector<i32> Range(i32 first, i32 end)
    {
        std::vector<i32> rows;
        for (i32 y = first; y < end; ++y)
            rows.push_back(y);
        return rows;
    }

    CRasterizer r;
    std::unique_ptr<CMipmapImage> target;
};
} // namespace

TEST_F(TriangleSetupTest, FlatTopTriangleCoversRowsOfItsBiasedCentres)
{
    Fan({{10, 10, 1, 0, 0}, {20, 10, 1, 0, 0}, {15, 20, 1, 0, 0}});
    EXPECT_EQ(g_fills, 1u);
    EXPECT_EQ(g_parts, (std::vector<std::pair<i32, i32>>{{10, 20}}));
    // Row 19 narrows to an empty span.
    EXPECT_EQ(Rows(), Range(10, 19));
    for (const CSpanRecord& s : g_spans)
        EXPECT_FALSE(s.secondPart);
    // The left edge starts at the vertex of x 10 (10.5 after the bias).
    EXPECT_FLOAT_EQ(g_spans.front().leftX, 10.5f + 0.5f * 0.5f);
    EXPECT_EQ(g_spans.front().first, 10);
    EXPECT_EQ(g_spans.front().end, 20);
}

TEST_F(TriangleSetupTest, MiddleRightOfBothGivesAnXOnlyLowerRightEdge)
{
    // A textured row draws only with a texture bound that its spans can read.
    const auto texture = MakeImage(64, 1, kPixelFormatR5G6B5);
    r.SetTexture(texture.get());
    RasterState.currentFlags = RF_FLAT | RF_TEXTURE;
    RasterState.uScale = RasterState.vScale = 1.0f;
    Fan({{10, 10, 1, 0, 0}, {20, 20, 1, 64, 0}, {10, 30, 1, 0, 0}});
    ASSERT_EQ(Rows(), Range(10, 30));
    // The long edge stays on the left; rows 10 to 19 draw against the edge
    // from the top to the middle, which carries u, rows 20 to 29 against the
    // edge from the middle down, built for x alone.
    for (const CSpanRecord& s : g_spans)
    {
        EXPECT_TRUE(s.secondPart) << s.row;
        EXPECT_TRUE(s.leftContinues) << s.row;
        EXPECT_TRUE(s.upperRightHasU) << s.row;
        EXPECT_TRUE(s.lowerRightIsXOnly) << s.row;
    }
    EXPECT_EQ(g_spans[15].end, 15); // row 25: the lower right edge at 20.5 - 5.5
    EXPECT_EQ(g_spans[15].first, 10);
}

TEST_F(TriangleSetupTest, FansDrawTriangleByTriangle)
{
    Fan({{10, 10, 1, 0, 0}, {40, 10, 1, 0, 0}, {40, 40, 1, 0, 0}, {10, 40, 1, 0, 0}});
    EXPECT_EQ(g_fills, 2u);
    g_fills = 0;
    g_spans.clear();
    Fan({{10, 10, 1, 0, 0}, {40, 10, 1, 0, 0}});
    EXPECT_EQ(g_fills, 0u);
    // A fan whose end lies outside the array draws nothing.
    RasterState.vertexEnd = VertexAt(kRasterVertexCount + 1);
    RasterState.setup();
    RasterState.vertexEnd = VertexAt(-1);
    RasterState.setup();
    EXPECT_EQ(g_fills, 0u);
    EXPECT_TRUE(g_spans.empty());
}

TEST_F(TriangleSetupTest, ClipBottomEndsAfterItsRowAndSkipsATopOnIt)
{
    Bind(CRect(0, 0, 127, 99));
    Fan({{10, 90, 1, 0, 0}, {30, 90, 1, 0, 0}, {20, 99.7f, 1, 0, 0}});
    EXPECT_EQ(g_parts, (std::vector<std::pair<i32, i32>>{{90, 100}}));
    g_parts.clear();
    g_spans.clear();
    Fan({{10, 98.6f, 1, 0, 0}, {30, 98.6f, 1, 0, 0}, {20, 120, 1, 0, 0}});
    EXPECT_TRUE(g_parts.empty());
    EXPECT_TRUE(g_spans.empty());
}

// A left edge at 5.7 and a right edge at 10.2 (5.2 and 9.7 before the bias)
// on row 0: pixels 5 to 9, or 7 to 9 with the clip's left at 7, where the
// first pixel's centre lies 8 - 5.7 from the edge.
TEST_F(TriangleSetupTest, SpanColumnsAndDistanceToTheFirstCentre)
{
    const std::initializer_list<CRasterVertex> fan = {
        {5.2f, 0, 1, 0, 0}, {9.7f, 0, 1, 0, 0}, {5.2f, 100, 1, 0, 0}};
    Fan(fan);
    ASSERT_FALSE(g_spans.empty());
    EXPECT_EQ(g_spans[0].row, 0);
    EXPECT_EQ(g_spans[0].first, 5);
    EXPECT_EQ(g_spans[0].end, 10);
    EXPECT_FLOAT_EQ(g_spans[0].leftX, 5.7f);
    Bind(CRect(7, 0, 127, 127));
    Fan(fan);
    ASSERT_FALSE(g_spans.empty());
    EXPECT_EQ(g_spans[0].first, 7);
    EXPECT_EQ(g_spans[0].end, 10);
    EXPECT_NEAR(g_spans[0].d, 2.3, 1e-6);
}

TEST_F(TriangleSetupTest, IntensityClampsToOneAndZero)
{
    RasterState.currentFlags = RF_FLAT | RF_GOURAUDMONO;
    for (const auto& [c2, level] : {std::pair{1.5f, 31u}, std::pair{-0.5f, 0u}, std::pair{std::nanf(""), 0u}})
    {
        g_spans.clear();
        CRasterVertex a{10, 10, 1, 0, 0, 0, 0, c2, 0}, b{40, 10, 1, 0, 0, 0, 0, c2, 0},
            c{25, 30, 1, 0, 0, 0, 0, c2, 0};
        Fan({a, b, c});
        ASSERT_FALSE(g_spans.empty());
        EXPECT_EQ(g_spans.front().i, float(level == 31 ? 32767 : 0));
        EXPECT_EQ(SpanContract::ShadeLevel(i32(g_spans.front().i)), level);
    }
}

// Bad vertices of a damaged mesh draw nothing outside the target, and leave
// the control words as they were.
TEST_F(TriangleSetupTest, DamagedVerticesStayInsideAndKeepTheControlWords)
{
    RasterState.span = FlatC;
    RasterState.scan = TriangleFillC;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const unsigned short x87 = X87ControlWord();
    const unsigned int mxcsr = MxcsrControl();
    for (float bad : {inf, -inf, nan, 1e30f, -1e30f})
    {
        Fan({{bad, 10, 1, 0, 0}, {40, bad, 1, 0, 0}, {25, 30, bad, 0, 0}});
        Fan({{-bad, -5, 1, 0, 0}, {500, 40, 1, 0, 0}, {bad, 300, 1, 0, 0}});
    }
    EXPECT_EQ(X87ControlWord(), x87);
    EXPECT_EQ(MxcsrControl(), mxcsr);
}

// The wireframe row draws the three outlines of each triangle in white,
// clipped, whatever other features are published.
TEST_F(TriangleSetupTest, WireframeDrawsWhiteClippedOutlines)
{
    Bind(CRect(0, 0, 127, 49));
    r.SelectRoutine(0x20); // never allowed: the wireframe
    ASSERT_EQ(RasterState.setup, &WireframeSetupC);
    RasterState.currentFlags = RF_FLAT | RF_TEXTURE | RF_DEPTH;
    Fan({{10, 10, 1, 0, 0}, {60, 10, 1, 0, 0}, {60, 80, 1, 0, 0}, {10, 80, 1, 0, 0}});
    EXPECT_EQ(GetPixel(*target, 10, 10), 0xFFFFu);
    EXPECT_EQ(GetPixel(*target, 35, 10), 0xFFFFu);
    EXPECT_EQ(GetPixel(*target, 60, 30), 0xFFFFu);
    EXPECT_EQ(GetPixel(*target, 10, 49), 0xFFFFu);
    EXPECT_EQ(GetPixel(*target, 10, 50), 0u);      // below the clip
    EXPECT_EQ(GetPixel(*target, 30, 38), 0xFFFFu); // the shared diagonal
    EXPECT_EQ(GetPixel(*target, 30, 30), 0u);      // no fill
}

// The span of 70 pixels: two blocks of 32 whose coordinates are exact at
// pixels 0, 32 and 64, then a tail of 6 that ends at the exact value of
// pixel 70.
TEST(SpanContract, PerspectiveBlocksAreExactAtTheirEnds)
{
    RasterStateRecord& s = RasterState;
    CRasterEdge left{};
    left.x = 0.5f;
    left.w = 1.0f;
    left.u = 1000.0f;
    left.v = 500.0f;
    s.currentLeft = &left;
    s.spanFirstX = 0;
    s.spanEndX = 70;
    s.dwdx = -0.01f;
    s.dudx = 8.0f;
    s.dvdx = 2.0f;
    s.dwdx32 = s.dwdx * 32.0f;
    s.dudx32 = s.dudx * 32.0f;
    s.dvdx32 = s.dvdx * 32.0f;
    const double d = SpanContract::Distance();
    EXPECT_DOUBLE_EQ(d, 0.5);
    const auto exactU = [&](double pixel)
    {
        const double z = double(left.w) + (d + pixel) * double(s.dwdx);
        return (double(left.u) + (d + pixel) * double(s.dudx)) / z;
    };
    SpanContract::CPerspectiveWalk walk;
    walk.Begin(d, 70);
    ASSERT_EQ(walk.Blocks(), 2);
    ASSERT_EQ(walk.Rest(), 6);
    for (int block = 0; block < 2; ++block)
    {
        u32 u, v, du, dv;
        walk.NextBlock(u, v, du, dv);
        EXPECT_NEAR(double(u >> 6), exactU(32.0 * block), 1.0) << block;
        // Linear in between: 32 steps reach the next block's start.
        EXPECT_NEAR(double((u + 32 * du) >> 6), exactU(32.0 * (block + 1)), 32.0) << block;
    }
    u32 u, v, du, dv;
    walk.Tail(u, v, du, dv);
    EXPECT_NEAR(double(u >> 6), exactU(64), 1.0);
    EXPECT_NEAR(double((u + 6 * du) >> 6), exactU(70), 6.0);
    EXPECT_GT(exactU(70) - exactU(64), 6 * 8.0); // the perspective bends the steps
}

TEST(SpanContract, FixedPointForms)
{
    // Values of 2^31 and beyond keep the low 32 bits of the 64-bit form.
    EXPECT_EQ(SpanContract::TruncateLow32(2147483648.0), 0x80000000u);
    EXPECT_EQ(SpanContract::TruncateLow32(4294967297.5), 1u);
    EXPECT_EQ(SpanContract::TruncateLow32(-1.5), 0xFFFFFFFFu);
    EXPECT_EQ(SpanContract::TruncateLow32(std::nan("")), 0u);
    EXPECT_EQ(SpanContract::TruncateLow32(1e300), 0u);
    // The texel index of the packed coordinates: row in the top lh bits of
    // v, column in the next lw bits of u (256 x 128: lw 8, lh 7).
    RasterState.uMask[0] = 0x01FFFFFF;
    RasterState.vMask[0] = 0xFE000000;
    RasterState.texShift = 17;
    const u32 row = 5, column = 200;
    const u32 v = row << 25, u = column << 17;
    EXPECT_EQ(SpanContract::TexelIndex(u, v), row * 256 + column);
    // u wraps within its column bits.
    RasterState.dudxFixed = 1u << 17;
    RasterState.dvdxFixed = 0;
    u32 uu = 255u << 17, vv = v;
    SpanContract::LinearStep(uu, vv);
    EXPECT_EQ(SpanContract::TexelIndex(uu, vv), row * 256);
}

// The warp renderers: which rows and pixels a polygon covers, which texel
// each pixel takes, and how the routines of the processor classes compare
// with the C routines.
#include "WarpTestUtil.h"

#include "panorama/WarpRasterizer.h"
#include "panorama/WarpRenderers.h"
#include "raster/RasterState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
struct Corner
{
    float x, y, w, u, v;
};

class WarpRendererTest : public ::testing::Test
{
protected:
    // Binds target and face for a class and chooses with the request.
    void Bind(u32 features, CImage* target, CImage* face, u32 request = 0)
    {
        context = std::make_unique<CWarpRasterizer>();
        context->SetCpuClass(features);
        context->SetClipRect(CRect(0, 0, i32(target->width) - 1, i32(target->height) - 1));
        context->SetTarget(target);
        context->SetDepthTarget(nullptr);
        context->SetTexture(face);
        context->SetZBuffer(nullptr);
        context->BeginDraw();
        context->SelectRenderer(request);
        ASSERT_NE(RasterState.setup, nullptr);
    }

    static void Draw(std::initializer_list<Corner> corners)
    {
        u32 n = 0;
        for (const Corner& c : corners)
            RasterVertex[n++] = CRasterVertex{c.x, c.y, c.w, c.u, c.v, {}};
        RasterState.vertexEnd = RasterVertex + n;
        RasterState.setup();
    }

    // A w x h rectangle from (x, y), flat (w = 1), face coordinates given
    // at its left and right, top and bottom.
    static void DrawRect(float x, float y, float w, float h, float u0, float u1, float v0, float v1)
    {
        Draw({{x, y, 1, u0, v0}, {x + w, y, 1, u1, v0}, {x + w, y + h, 1, u1, v1}, {x, y + h, 1, u0, v1}});
    }

    static std::vector<u32> Pixels(const CImage& image)
    {
        std::vector<u32> out;
        for (u32 y = 0; y < image.height; ++y)
            for (u32 x = 0; x < image.width; ++x)
                out.push_back(GetPixel(image, i32(x), i32(y)));
        return out;
    }

    std::unique_ptr<CWarpRasterizer> context;
};

constexpr u32 kUntouched32 = 0xFFFFFFFF;
constexpr u32 kUntouched16 = 0xFFFF;

// ---- spans and coverage -----------------------------------------------------

struct SpanCase
{
    const char* label;
    u32 features;
    u32 targetFormat;
    u32 faceFormat;
    i32 length;
};

class WarpSpanLengthTest : public WarpRendererTest, public ::testing::WithParamInterface<SpanCase>
{
};

// A flat row of n pixels over n texels: pixel k takes texel k, in blocks of
// 32 and the rest, in every family, and nothing beyond the span is written.
TEST_P(WarpSpanLengthTest, EachPixelTakesItsTexel)
{
    const SpanCase& c = GetParam();
    auto target = MakeImage(128, 3, c.targetFormat);
    const bool wide = CPixelFormat(c.faceFormat).bitsPerPixel == 32;
    auto face = MakeImage(128, 4, c.faceFormat);
    FillImage(*face, [&](u32 x, u32 y) { return wide ? CoordinateTexel32(x, y) : CoordinateTexel16(x, y); });
    FillImage(*target, [&](u32, u32) { return kUntouched32; });
    Bind(c.features, target.get(), face.get());
    // Row 1, pixels 0 to n - 1; texel row 2.
    DrawRect(0, 1, float(c.length), 1, 0, float(c.length) / 128, 2.5f / 4, 2.5f / 4);
    const u32 bytes = target->format.BytesPerPixel();
    const u32 untouched = bytes == 2 ? kUntouched16 : bytes == 3 ? 0xFFFFFF : kUntouched32;
    for (i32 x = 0; x < 128; ++x)
    {
        const u32 expected = x >= c.length ? untouched
                             : wide        ? CoordinateTexel32(u32(x), 2) & (bytes == 3 ? 0xFFFFFF : ~0u)
                                           : CoordinateTexel16(u32(x), 2);
        ASSERT_EQ(GetPixel(*target, x, 1), expected) << "pixel " << x;
        ASSERT_EQ(GetPixel(*target, x, 0), untouched);
        ASSERT_EQ(GetPixel(*target, x, 2), untouched);
    }
}

std::vector<SpanCase> SpanCases()
{
    struct Renderer
    {
        const char* label;
        u32 features;
        u32 target;
        u32 face;
    };
    const Renderer renderers[] = {
        {"warpC", kClass1Features, kPixelFormatR5G6B5, kPixelFormatR5G6B5},
        {"warp32C", kClass1Features, kPixelFormatX8R8G8B8, kPixelFormatX8R8G8B8},
        {"warp24C", kClass4Features, kPixelFormatR8G8B8, kPixelFormatX8R8G8B8},
        {"warpP5", kClass2Features, kPixelFormatR5G6B5, kPixelFormatR5G6B5},
        {"warpMMX", kClass4Features, kPixelFormatR5G6B5, kPixelFormatR5G6B5},
        {"warp16PII", kClass8Features, kPixelFormatR5G5B5, kPixelFormatR5G5B5},
        {"warp24PII", kClass8Features, kPixelFormatR8G8B8, kPixelFormatX8R8G8B8},
        {"warp32PII", kClass128Features, kPixelFormatX8R8G8B8, kPixelFormatX8R8G8B8},
        {"warpK63D", kClass16Features, kPixelFormatR5G6B5, kPixelFormatR5G6B5},
        {"warp24K63D", kClass16Features, kPixelFormatR8G8B8, kPixelFormatX8R8G8B8},
        {"warp32K63D", kClass64Features, kPixelFormatX8R8G8B8, kPixelFormatX8R8G8B8},
    };
    std::vector<SpanCase> cases;
    for (const Renderer& r : renderers)
        for (i32 length : {64, 31, 32, 33, 1, 96, 100})
            cases.push_back({r.label, r.features, r.target, r.face, length});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Renderers, WarpSpanLengthTest, ::testing::ValuesIn(SpanCases()),
                         [](const auto& info)
                         {
                             std::string name = info.param.label;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name + "_" + std::to_string(info.param.length);
                         });

struct CoverageCase
{
    const char* label;
    u32 features;
};

class WarpCoverageTest : public WarpRendererTest, public ::testing::WithParamInterface<CoverageCase>
{
protected:
    void SetUp() override
    {
        target = MakeImage(16, 8, kPixelFormatX8R8G8B8);
        face = MakeImage(8, 8, kPixelFormatX8R8G8B8);
        FillImage(*face, [](u32, u32) { return 0x00123456u; });
        Clear();
        Bind(GetParam().features, target.get(), face.get());
    }
    void Clear()
    {
        FillImage(*target, [](u32, u32) { return 0u; });
    }
    // The drawn pixels as rows of '#' and '.'.
    std::string Picture() const
    {
        std::string out;
        for (u32 y = 0; y < target->height; ++y)
        {
            for (u32 x = 0; x < target->width; ++x)
                out += GetPixel(*target, i32(x), i32(y)) ? '#' : '.';
            out += '\n';
        }
        return out;
    }
    void Rect(float x0, float y0, float x1, float y1)
    {
        Clear();
        DrawRect(x0, y0, x1 - x0, y1 - y0, 0.1f, 0.9f, 0.1f, 0.9f);
    }

    std::unique_ptr<CMipmapImage> target;
    std::unique_ptr<CMipmapImage> face;
};

// Rows whose centre lies inside, pixels whose centre lies inside, the clip
// rectangle's last row, and triangles of one row: the same in every family.
TEST_P(WarpCoverageTest, RowsAndPixelsWhoseCentresLieInside)
{
    // Rows trunc(1.4 + 0.5) = 1 to trunc(4.6 + 0.5) = 5 exclusive; pixels
    // trunc(2.4 + 0.5) = 2 to trunc(9.5 + 0.5) = 10 exclusive.
    Rect(2.4f, 1.4f, 9.5f, 4.6f);
    EXPECT_EQ(Picture(), "................\n"
                         "..########......\n"
                         "..########......\n"
                         "..########......\n"
                         "..########......\n"
                         "................\n"
                         "................\n"
                         "................\n");
    Rect(2.6f, 1.6f, 9.4f, 4.4f);
    EXPECT_EQ(Picture(), "................\n"
                         "................\n"
                         "...######.......\n"
                         "...######.......\n"
                         "................\n"
                         "................\n"
                         "................\n"
                         "................\n");

    // Corners that truncate to one row draw nothing.
    Clear();
    Draw({{1, 2.1f, 1, 0.1f, 0.1f}, {12, 2.3f, 1, 0.9f, 0.1f}, {6, 2.45f, 1, 0.5f, 0.9f}});
    EXPECT_EQ(Picture().find('#'), std::string::npos);

    // Clip rows 0 to 5: an edge that starts on row 5 draws it; an edge whose
    // bottom truncates to row 5 does not.
    context->SetClipRect(CRect(0, 0, 15, 5));
    context->SelectRenderer(0);
    Rect(1, 5, 4, 9);
    EXPECT_EQ(Picture(), "................\n"
                         "................\n"
                         "................\n"
                         "................\n"
                         "................\n"
                         ".###............\n"
                         "................\n"
                         "................\n");
    Rect(1, 2, 4, 4.6f);
    EXPECT_EQ(Picture(), "................\n"
                         "................\n"
                         ".###............\n"
                         ".###............\n"
                         ".###............\n"
                         "................\n"
                         "................\n"
                         "................\n");

    // Left and right clip columns, a polygon beyond the target on all sides.
    context->SetClipRect(CRect(3, 1, 12, 6));
    context->SelectRenderer(0);
    Rect(-20, -20, 40, 40);
    EXPECT_EQ(Picture(), "................\n"
                         "...##########...\n"
                         "...##########...\n"
                         "...##########...\n"
                         "...##########...\n"
                         "...##########...\n"
                         "...##########...\n"
                         "................\n");
}

// A triangle with a long left edge, its middle corner on the right: both
// parts, drawn from the same edges in every family.
TEST_P(WarpCoverageTest, TrianglesOfTwoParts)
{
    Clear();
    Draw({{1, 0.2f, 1, 0.1f, 0.1f}, {14, 3.4f, 1, 0.9f, 0.5f}, {3, 7.6f, 1, 0.2f, 0.9f}});
    const std::string right = Picture();
    // Row 7's centre lies inside, but between its edges (x 3.47 to 3.76)
    // there is no pixel centre.
    EXPECT_EQ(right, ".#..............\n"
                     ".#####..........\n"
                     "..########......\n"
                     "..############..\n"
                     "..#########.....\n"
                     "..#######.......\n"
                     "...###..........\n"
                     "................\n");
    // The same triangle given from another corner draws the same pixels.
    Clear();
    Draw({{3, 7.6f, 1, 0.2f, 0.9f}, {1, 0.2f, 1, 0.1f, 0.1f}, {14, 3.4f, 1, 0.9f, 0.5f}});
    EXPECT_EQ(Picture(), right);
}

INSTANTIATE_TEST_SUITE_P(Families, WarpCoverageTest,
                         ::testing::Values(CoverageCase{"C", kClass1Features},
                                           CoverageCase{"X87", kClass4Features},
                                           CoverageCase{"Cmov", kClass128Features},
                                           CoverageCase{"Amd", kClass16Features}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- the processor families against C -----------------------------------

struct FamilyCase
{
    const char* label;
    u32 features;
    u32 referenceFeatures;
    u32 target;
    u32 face;
    u32 request;
};

class WarpFamilyTest : public WarpRendererTest, public ::testing::WithParamInterface<FamilyCase>
{
protected:
    // A perspective quad over most of a 160 x 120 target through the
    // renderer of `features`.
    std::vector<u32> DrawQuad(u32 features)
    {
        const FamilyCase& c = GetParam();
        auto target = MakeImage(160, 120, c.target);
        FillImage(*target, [](u32, u32) { return kUntouched32; });
        Bind(features, target.get(), face.get(), c.request);
        Draw({{10, 8, 1.0f, 0.01f, 0.02f},
              {150, 12, 0.5f, 0.98f, 0.01f},
              {140, 110, 0.25f, 0.99f, 0.97f},
              {5, 100, 0.8f, 0.02f, 0.99f}});
        return Pixels(*target);
    }

    std::unique_ptr<CMipmapImage> face;
};

// Coordinates come out of the texels: pixels drawn by both renderers read
// texels at most one apart; coverage differs only on a few edge pixels.
TEST_P(WarpFamilyTest, ReadsTheTexelsOfTheCRoutinesWithinOne)
{
    const FamilyCase& c = GetParam();
    const bool wide = CPixelFormat(c.face).bitsPerPixel == 32;
    face = MakeImage(128, 128, c.face);
    FillImage(*face, [&](u32 x, u32 y) { return wide ? CoordinateTexel32(x, y) : CoordinateTexel16(x, y); });
    const std::vector<u32> reference = DrawQuad(c.referenceFeatures);
    const std::vector<u32> tested = DrawQuad(c.features);
    const u32 untouched = CPixelFormat(c.target).bitsPerPixel == 16   ? kUntouched16
                          : CPixelFormat(c.target).bitsPerPixel == 24 ? 0xFFFFFFu
                                                                      : kUntouched32;
    u32 drawn = 0, coverage = 0, far = 0;
    for (std::size_t i = 0; i < reference.size(); ++i)
    {
        const bool a = reference[i] != untouched, b = tested[i] != untouched;
        drawn += a;
        if (a != b)
        {
            ++coverage;
            continue;
        }
        if (!a)
            continue;
        const i32 shift = wide ? 16 : 8, mask = wide ? 0xFFFF : 0xFF;
        const i32 dx = i32(reference[i] & mask) - i32(tested[i] & mask);
        const i32 dy = i32(reference[i] >> shift & mask) - i32(tested[i] >> shift & mask);
        far += std::abs(dx) > 1 || std::abs(dy) > 1;
    }
    EXPECT_GT(drawn, 10000u);
    EXPECT_EQ(far, 0u);
    EXPECT_LE(coverage, drawn / 200) << coverage << " of " << drawn;
}

// Bilinear routines on a smooth face: channels within a few units of the C
// bilinear routines (6-bit weights against 8-bit ones).
class WarpBilinearFamilyTest : public WarpFamilyTest
{
};

TEST_P(WarpBilinearFamilyTest, BlendsLikeTheCRoutinesWithinAFewUnits)
{
    const FamilyCase& c = GetParam();
    const bool wide = CPixelFormat(c.face).bitsPerPixel == 32;
    face = MakeImage(128, 128, c.face);
    FillImage(*face,
              [&](u32 x, u32 y)
              {
                  if (wide)
                      return (x * 2) | (y * 2) << 8 | (x + y) << 16;
                  return (x / 4) | (y / 2) << 5 | (x + y) / 8 << 11;
              });
    const std::vector<u32> reference = DrawQuad(c.referenceFeatures);
    const std::vector<u32> tested = DrawQuad(c.features);
    const u32 untouched =
        wide ? (CPixelFormat(c.target).bitsPerPixel == 24 ? 0xFFFFFFu : kUntouched32) : kUntouched16;
    u32 compared = 0, far = 0;
    for (std::size_t i = 0; i < reference.size(); ++i)
    {
        if (reference[i] == untouched || tested[i] == untouched)
            continue;
        ++compared;
        const auto channel = [&](u32 p, int k) -> i32
        {
            if (wide)
                return i32(p >> (8 * k) & 0xFF);
            return k == 0 ? i32(p & 31) : k == 1 ? i32(p >> 5 & 63) : i32(p >> 11 & 31);
        };
        for (int k = 0; k < 3; ++k)
            far += std::abs(channel(reference[i], k) - channel(tested[i], k)) > (wide ? 4 : 2);
    }
    EXPECT_GT(compared, 10000u);
    EXPECT_EQ(far, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Renderers, WarpFamilyTest,
    ::testing::Values(
        FamilyCase{"warpP5", kClass2Features, kClass1Features, kPixelFormatR5G6B5, kPixelFormatR5G6B5, 0},
        FamilyCase{"warpMMX", kClass4Features, kClass1Features, kPixelFormatR5G6B5, kPixelFormatR5G6B5, 0},
        FamilyCase{"warp16PII", kClass8Features, kClass1Features, kPixelFormatR5G6B5, kPixelFormatR5G6B5, 0},
        FamilyCase{"warpPII", kClass128Features, kClass1Features, kPixelFormatR5G6B5, kPixelFormatR5G6B5, 0},
        FamilyCase{"warpK63D", kClass16Features, kClass1Features, kPixelFormatR5G6B5, kPixelFormatR5G6B5, 0},
        FamilyCase{"warp24PII", kClass8Features, kClass1Features, kPixelFormatR8G8B8, kPixelFormatX8R8G8B8,
                   0},
        FamilyCase{"warp32PII", kClass128Features, kClass1Features, kPixelFormatX8R8G8B8,
                   kPixelFormatX8R8G8B8, 0},
        FamilyCase{"warp24K63D", kClass16Features, kClass1Features, kPixelFormatR8G8B8, kPixelFormatX8R8G8B8,
                   0},
        FamilyCase{"warp32K63D", kClass64Features, kClass1Features, kPixelFormatX8R8G8B8,
                   kPixelFormatX8R8G8B8, 0}),
    [](const auto& info) { return std::string(info.param.label); });

INSTANTIATE_TEST_SUITE_P(
    Renderers, WarpBilinearFamilyTest,
    ::testing::Values(FamilyCase{"warp16BFPII", kClass8Features, kClass1Features, kPixelFormatR5G6B5,
                                 kPixelFormatR5G6B5, kWarpRequestBilinear},
                      FamilyCase{"warpBFPII_OnK7", kClass64Features, kClass1Features, kPixelFormatR5G6B5,
                                 kPixelFormatR5G6B5, kWarpRequestBilinear},
                      FamilyCase{"warp24BFPII", kClass8Features, kClass1Features, kPixelFormatR8G8B8,
                                 kPixelFormatX8R8G8B8, kWarpRequestBilinear},
                      FamilyCase{"warp32BFPII", kClass128Features, kClass1Features, kPixelFormatX8R8G8B8,
                                 kPixelFormatX8R8G8B8, kWarpRequestBilinear}),
    [](const auto& info) { return std::string(info.param.label); });

// The packed spans eight pixels at a time (where the processor has AVX2)
// against their one-at-a-time loop, on random texels over a face whose pitch
// is wider than its rows, the quad reaching the face's last column and row.
class WarpWideLanesTest : public WarpFamilyTest
{
protected:
    void TearDown() override { SetWarpWideLanes(true); }
};

TEST_P(WarpWideLanesTest, GiveThePixelsOfTheOneAtATimeLoop)
{
    const FamilyCase& c = GetParam();
    face = MakeImage(96, 80, c.face, 104);
    u32 seed = 12345;
    FillImage(*face,
              [&](u32, u32)
              {
                  seed = seed * 1103515245u + 12345u;
                  return seed >> 8 ^ seed << 16;
              });
    auto draw = [&](bool wide)
    {
        SetWarpWideLanes(wide);
        auto target = MakeImage(160, 120, c.target);
        FillImage(*target, [](u32, u32) { return kUntouched32; });
        Bind(c.features, target.get(), face.get(), c.request);
        Draw({{10, 8, 1.0f, 0.0f, 0.0f},
              {150, 12, 0.5f, 1.0f, 0.0f},
              {140, 110, 0.25f, 1.0f, 1.0f},
              {5, 100, 0.8f, 0.0f, 1.0f}});
        return Pixels(*target);
    };
    const std::vector<u32> wide = draw(true), single = draw(false);
    const u32 bits = CPixelFormat(c.target).bitsPerPixel;
    const u32 untouched = bits == 16 ? kUntouched16 : bits == 24 ? 0xFFFFFFu : kUntouched32;
    u32 differing = 0, drawn = 0;
    for (std::size_t i = 0; i < wide.size(); ++i)
    {
        differing += wide[i] != single[i];
        drawn += single[i] != untouched;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(drawn, 10000u);
}

INSTANTIATE_TEST_SUITE_P(
    Renderers, WarpWideLanesTest,
    ::testing::Values(
        FamilyCase{"warpPII", kClass128Features, 0, kPixelFormatR5G6B5, kPixelFormatR5G6B5, 0},
        FamilyCase{"warp32PII", kClass128Features, 0, kPixelFormatX8R8G8B8, kPixelFormatX8R8G8B8, 0},
        FamilyCase{"warpBFPII", kClass128Features, 0, kPixelFormatR5G6B5, kPixelFormatR5G6B5,
                   kWarpRequestBilinear},
        FamilyCase{"warpBFPII_555", kClass128Features, 0, kPixelFormatA1R5G5B5, kPixelFormatA1R5G5B5,
                   kWarpRequestBilinear},
        FamilyCase{"warpBFPII_B5G6R5", kClass128Features, 0, kPixelFormatB5G6R5, kPixelFormatB5G6R5,
                   kWarpRequestBilinear},
        FamilyCase{"warp32BFPII", kClass128Features, 0, kPixelFormatX8R8G8B8, kPixelFormatX8R8G8B8,
                   kWarpRequestBilinear},
        FamilyCase{"warp24BFPII", kClass128Features, 0, kPixelFormatR8G8B8, kPixelFormatX8R8G8B8,
                   kWarpRequestBilinear},
        FamilyCase{"warpK63D", kClass16Features, 0, kPixelFormatR5G6B5, kPixelFormatR5G6B5, 0},
        FamilyCase{"warp32K63D", kClass64Features, 0, kPixelFormatX8R8G8B8, kPixelFormatX8R8G8B8, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// A span of 64 pixels: the first block is exact in both, so the x87 span's
// carry stepping gives the C span's texels there.
TEST_F(WarpRendererTest, TheX87SpanStepsLikeTheCSpanInsideABlock)
{
    auto face = MakeImage(128, 128, kPixelFormatR5G6B5);
    FillImage(*face, [&](u32 x, u32 y) { return CoordinateTexel16(x, y); });
    std::vector<u32> rows[2];
    for (int k = 0; k < 2; ++k)
    {
        auto target = MakeImage(64, 1, kPixelFormatR5G6B5);
        Bind(k ? kClass2Features : kClass1Features, target.get(), face.get());
        Draw({{0, 0, 1.0f, 0.01f, 0.2f},
              {64, 0, 0.3f, 0.9f, 0.7f},
              {64, 1, 0.3f, 0.9f, 0.71f},
              {0, 1, 1.0f, 0.01f, 0.21f}});
        rows[k] = Pixels(*target);
    }
    for (int x = 0; x < 32; ++x)
        EXPECT_EQ(rows[1][std::size_t(x)], rows[0][std::size_t(x)]) << x;
    for (int x = 32; x < 64; ++x)
        EXPECT_NEAR(double(rows[1][std::size_t(x)] & 0xFF), double(rows[0][std::size_t(x)] & 0xFF), 1) << x;
}

// ---- filters and edges ----------------------------------------------------

TEST_F(WarpRendererTest, FullRedComesOutOfTheCBilinearSpanAsThirty)
{
    auto target = MakeImage(8, 2, kPixelFormatR5G6B5);
    auto face = MakeImage(8, 8, kPixelFormatR5G6B5);
    FillImage(*face, [](u32, u32) { return 0xF800u | 63u << 5 | 31u; });
    Bind(kClass1Features, target.get(), face.get(), kWarpRequestBilinear);
    DrawRect(0, 0, 8, 2, 0.1f, 0.8f, 0.1f, 0.8f);
    EXPECT_EQ(GetPixel(*target, 3, 1), 0xF000u | 63u << 5 | 31u);
    // The packed span separates the channels with the target's masks.
    Bind(kClass8Features, target.get(), face.get(), kWarpRequestBilinear);
    DrawRect(0, 0, 8, 2, 0.1f, 0.8f, 0.1f, 0.8f);
    EXPECT_EQ(GetPixel(*target, 3, 1), 0xFFFFu);
}

struct ClampCase
{
    const char* label;
    u32 features;
    u32 target;
    u32 face;
};

class WarpBilinearClampTest : public WarpRendererTest, public ::testing::WithParamInterface<ClampCase>
{
};

// A 4 x 4 face inside a larger block of other texels: blending at the face's
// last column and row reads nothing beyond the face.
TEST_P(WarpBilinearClampTest, NeighboursStayOnTheFace)
{
    const ClampCase& c = GetParam();
    const bool wide = CPixelFormat(c.face).bitsPerPixel == 32;
    const u32 inside = wide ? 0x00404040u : (8u << 11 | 16u << 5 | 8u);
    auto face = MakeImage(4, 5, c.face, 6);
    FillImage(*face, [](u32, u32) { return 0xFFFFFFFFu; });
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
            PutPixel(*face, i32(x), i32(y), inside);
    face->width = 6; // the padding columns of the pitch
    FillImage(*face, [&](u32 x, u32 y) { return x < 4 && y < 4 ? inside : 0xFFFFFFFFu; });
    face->width = 4;
    face->height = 4;
    auto target = MakeImage(16, 16, c.target);
    Bind(c.features, target.get(), face.get(), kWarpRequestBilinear);
    DrawRect(0, 0, 16, 16, 0.5f, 1.0f - 1.0f / 512, 0.5f, 1.0f - 1.0f / 512);
    const u32 expected = inside & (CPixelFormat(c.target).bitsPerPixel == 24 ? 0xFFFFFFu : ~0u);
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 16; ++x)
            ASSERT_EQ(GetPixel(*target, x, y), expected) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Renderers, WarpBilinearClampTest,
    ::testing::Values(ClampCase{"C16", kClass1Features, kPixelFormatR5G6B5, kPixelFormatR5G6B5},
                      ClampCase{"C24", kClass1Features, kPixelFormatR8G8B8, kPixelFormatX8R8G8B8},
                      ClampCase{"C32", kClass1Features, kPixelFormatX8R8G8B8, kPixelFormatX8R8G8B8},
                      ClampCase{"Mmx16", kClass8Features, kPixelFormatR5G6B5, kPixelFormatR5G6B5},
                      ClampCase{"Mmx24", kClass8Features, kPixelFormatR8G8B8, kPixelFormatX8R8G8B8},
                      ClampCase{"Mmx32", kClass128Features, kPixelFormatX8R8G8B8, kPixelFormatX8R8G8B8}),
    [](const auto& info) { return std::string(info.param.label); });

// The packed lanes hold 10 integer bits: a coordinate below the face's first
// texel reads from the end of the row (the C span stays on the face). The
// 3DNow! spans shift the lanes by 6 whatever is published.
TEST_F(WarpRendererTest, PackedLanesWrapEvery1024Texels)
{
    auto face = MakeImage(1024, 4, kPixelFormatX8R8G8B8);
    FillImage(*face, [](u32 x, u32 y) { return CoordinateTexel32(x, y); });
    auto target = MakeImage(16, 1, kPixelFormatX8R8G8B8);
    // Texels -8 to +8 across 16 pixels, one texel each, on row 1.
    const auto draw = [&](u32 features, u32 laneShift)
    {
        Bind(features, target.get(), face.get());
        RasterState.laneShift[0] = laneShift;
        DrawRect(0, 0, 16, 1, -8.0f / 1024, 8.0f / 1024, 1.5f / 4, 1.5f / 4);
    };
    for (u32 features : {kClass8Features, kClass16Features})
    {
        draw(features, 6);
        for (i32 x = 0; x < 16; ++x)
            EXPECT_EQ(GetPixel(*target, x, 0), CoordinateTexel32(u32(x - 8) & 1023, 1))
                << features << " " << x;
    }
    draw(kClass1Features, 6);
    EXPECT_EQ(GetPixel(*target, 0, 0), CoordinateTexel32(0, 1));
    EXPECT_EQ(GetPixel(*target, 9, 0), CoordinateTexel32(1, 1));

    // Lane shift 7 halves the packed coordinates of the MMX spans only.
    draw(kClass8Features, 7);
    EXPECT_EQ(GetPixel(*target, 12, 0), CoordinateTexel32(2, 0));
    draw(kClass16Features, 7);
    EXPECT_EQ(GetPixel(*target, 12, 0), CoordinateTexel32(4, 1));
}

// ---- depth spans -------------------------------------------------------------

struct DepthCase
{
    const char* label;
    u32 features;
    u32 depthFormat;
    u32 request;
    bool copies = false; // writes the z-buffer texel unchanged
};

class WarpDepthTest : public WarpRendererTest, public ::testing::WithParamInterface<DepthCase>
{
protected:
    // A 64 x 16 depth target over the top-left 64 x 16 texels of a square
    // z-buffer (the packed classes scale v by the height's power of two and
    // index it with the width's) whose texels hold their position
    // (x + 256 y) in the upper half.
    // span: a span routine drawn in place of the chosen one.
    std::vector<u32> DrawDepth(u32 features, const float plane[3], bool region = false,
                               RasterRoutine span = nullptr)
    {
        const DepthCase& c = GetParam();
        auto depth = MakeImage(64, 16, c.depthFormat);
        auto zbuffer = MakeImage(256, 256, kPixelFormatX8R8G8B8);
        FillImage(*zbuffer, [](u32 x, u32 y) { return (x + 256 * y) << 16 | 0x1234; });
        context = std::make_unique<CWarpRasterizer>();
        context->SetCpuClass(features);
        context->SetClipRect(CRect(0, 0, 63, 15));
        context->SetTarget(nullptr);
        context->SetTexture(nullptr);
        context->SetDepthTarget(depth.get());
        context->SetZBuffer(zbuffer.get());
        if (region)
        {
            // Blocks of 8 pixels; columns 1 and 3 marked on every row.
            CDirtyRegion marked;
            marked.Create(512, 16);
            marked.AddRect(CRect(8, 0, 15, 15));
            marked.AddRect(CRect(24, 0, 31, 15));
            context->SetClipRegion(marked);
        }
        context->BeginDraw();
        context->SelectRenderer(c.request);
        EXPECT_NE(RasterState.setup, nullptr);
        if (span)
            RasterState.span = span;
        for (int k = 0; k < 3; ++k)
            RasterState.depthPlane32[k] = RasterState.depthPlane16[k] = plane[k];
        RasterState.depthOffset16 = 5;
        // Pixel (x, y) reads texel (x, y).
        DrawRect(0, 0, 64, 16, 0, 63.9f / 256, 0, 15.9f / 256);
        return Pixels(*depth);
    }
};

// A constant depth plane: every family writes what the C span writes; the
// alternate span writes the z-buffer texels themselves.
TEST_P(WarpDepthTest, ScalesTheZBufferTexelsByTheDepthPlane)
{
    const DepthCase& c = GetParam();
    const float constant[3] = {0, 0, 1.0f / 131072}; // D = 2^17
    const std::vector<u32> pixels = DrawDepth(c.features, constant);
    const bool wide = CPixelFormat(c.depthFormat).bitsPerPixel == 32;
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 64; ++x)
        {
            const u32 code = x + 256 * y;
            const u32 expected = c.copies ? (code << 16 | 0x1234) : wide ? code * 131072u : code * 2 + 5;
            ASSERT_EQ(pixels[y * 64 + x], expected) << x << "," << y;
        }
    if (c.copies)
        return;

    // A sloped plane in the class's own texel coordinates: within the
    // precision of the family of the C span on the same binding.
    const float slope = context->GetTexelShift() == 8 ? 1.0e-9f : 1.0e-14f;
    const float sloped[3] = {slope, 2 * slope, 1.0f / 65536};
    const std::vector<u32> reference =
        DrawDepth(c.features, sloped, false, wide ? WarpSpanCDepth32 : WarpSpanCDepth16);
    const std::vector<u32> tested = DrawDepth(c.features, sloped);
    for (std::size_t i = 0; i < reference.size(); ++i)
        ASSERT_NEAR(double(tested[i]), double(reference[i]), double(reference[i]) / 500 + 2) << i;
}

// Region mode: only the marked block columns of each row are drawn.
class WarpRegionTest : public WarpDepthTest
{
};

TEST_P(WarpRegionTest, DrawsTheMarkedBlocksOnly)
{
    const float constant[3] = {0, 0, 1.0f / 131072};
    const std::vector<u32> pixels = DrawDepth(GetParam().features, constant, true);
    for (u32 x = 0; x < 64; ++x)
    {
        const bool marked = (x >= 8 && x < 16) || (x >= 24 && x < 32);
        EXPECT_EQ(pixels[3 * 64 + x] != 0, marked) << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, WarpDepthTest,
                         ::testing::Values(DepthCase{"C16", kClass1Features, kPixelFormatD16, 0},
                                           DepthCase{"C32", kClass1Features, kPixelFormatD32, 0},
                                           DepthCase{"Mmx16", kClass4Features, kPixelFormatD16, 0},
                                           DepthCase{"Mmx32", kClass8Features, kPixelFormatD32, 0},
                                           DepthCase{"Mmx32Alt", kClass8Features, kPixelFormatD32,
                                                     kWarpRequestDepthAlt, true},
                                           DepthCase{"Sse2_16", kClass128Features, kPixelFormatD16, 0},
                                           DepthCase{"Amd16", kClass16Features, kPixelFormatD16, 0},
                                           DepthCase{"Amd32", kClass64Features, kPixelFormatD32, 0}),
                         [](const auto& info) { return std::string(info.param.label); });
// Every region scan, with a 16- and a 32-bit depth target.
INSTANTIATE_TEST_SUITE_P(Renderers, WarpRegionTest,
                         ::testing::Values(DepthCase{"X87", kClass4Features, kPixelFormatD16, 0},
                                           DepthCase{"Cmov", kClass8Features, kPixelFormatD32, 0},
                                           DepthCase{"Amd", kClass16Features, kPixelFormatD16, 0}),
                         [](const auto& info) { return std::string(info.param.label); });
} // namespace

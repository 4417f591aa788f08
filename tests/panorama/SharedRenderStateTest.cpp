// The panorama's warp rasterizer and the 3D rasterizer publish into the one
// render state: a 3D draw after a panorama face, and after a face the
// panorama has no renderer for, gives the pixels of the 3D draw alone.
#include "WarpTestUtil.h"

#include "panorama/WarpRasterizer.h"
#include "raster/RasterState.h"
#include "raster/Rasterizer.h"

#include <gtest/gtest.h>

#include <vector>
#include <xmmintrin.h>

namespace
{
constexpr u32 kPIIIFeatures = kFeatureFpu | kFeatureMmx | kFeatureCmov | kFeatureSse;

void Fan(std::initializer_list<CRasterVertex> vertices)
{
    RasterState.vertexEnd = RasterVertex;
    for (const CRasterVertex& v : vertices)
        *RasterState.vertexEnd++ = v;
}

// The 3D draw: the depth image alone, through the class row that this
// class selects (its early exit included), then a flat fan.
void Draw3D(CRasterizer& r, CImage* target, CImage* depth)
{
    r.SetClipRect(CRect(0, 0, 47, 31));
    r.SetTarget(target);
    r.SetDepthImage(depth);
    r.Begin();
    r.SelectRoutine(RF_DEPTH | RF_ZBUFFER | RF_ZI32);
    Fan({{2, 3, 0.5f, 0, 0}, {40, 6, 0.25f, 0, 0}, {20, 30, 1.0f, 0, 0}});
    RasterState.setup();
    r.SetFlatColor(0xFF00FF00u);
    r.SelectRoutine(RF_FLAT | RF_DEPTH | RF_ZBUFFER);
    Fan({{5, 1, 0.9f, 0, 0}, {45, 10, 0.9f, 0, 0}, {10, 28, 0.9f, 0, 0}});
    RasterState.setup();
    r.Reset();
}

std::vector<u32> Pixels(const CImage& image)
{
    std::vector<u32> out;
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = 0; x < image.width; ++x)
            out.push_back(GetPixel(image, i32(x), i32(y)));
    return out;
}

unsigned short X87ControlWord()
{
    unsigned short word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}
} // namespace

TEST(SharedRenderState, PanoramaFacesBetween3DDrawsChangeNothing)
{
    auto aloneTarget = MakeImage(48, 32, kPixelFormatR5G6B5);
    auto aloneDepth = MakeImage(48, 32, kPixelFormatZ32);
    {
        CRasterizer r;
        r.SetCpuClass(kPIIIFeatures);
        Draw3D(r, aloneTarget.get(), aloneDepth.get());
    }
    ASSERT_NE(Pixels(*aloneDepth), std::vector<u32>(48 * 32, 0u));
    ASSERT_NE(Pixels(*aloneTarget), std::vector<u32>(48 * 32, 0u));

    auto target = MakeImage(48, 32, kPixelFormatR5G6B5);
    auto depth = MakeImage(48, 32, kPixelFormatZ32);
    auto screen = MakeImage(64, 64, kPixelFormatR5G6B5);
    auto face = MakeImage(64, 64, kPixelFormatR5G6B5);
    FillImage(*face, CoordinateTexel16);
    CWarpRasterizer panorama;
    CRasterizer r;
    r.SetCpuClass(kPIIIFeatures);
    const unsigned short x87 = X87ControlWord();
    const unsigned int mxcsr = _mm_getcsr() & ~0x3Fu;

    // A panorama face.
    panorama.SetClipRect(CRect(0, 0, 63, 63));
    panorama.SetTarget(screen.get());
    panorama.SetTexture(face.get());
    panorama.BeginDraw();
    panorama.SelectRenderer(kWarpRequestFace);
    ASSERT_NE(RasterState.setup, nullptr);
    Fan({{0, 0, 1, 0, 0}, {63, 0, 1, 1, 0}, {63, 63, 1, 1, 1}, {0, 63, 1, 0, 1}});
    RasterState.setup();
    panorama.EndDraw();
    ASSERT_NE(Pixels(*screen), std::vector<u32>(64 * 64, 0u));

    // The 3D row published, then a face the panorama has no renderer for:
    // it nulls the set-up and keeps the words.
    r.SetTarget(target.get());
    r.SetDepthImage(depth.get());
    r.SelectRoutine(RF_DEPTH | RF_ZBUFFER | RF_ZI32);
    panorama.SetTexture(nullptr);
    panorama.SelectRenderer(kWarpRequestFace);
    ASSERT_EQ(RasterState.setup, nullptr);

    Draw3D(r, target.get(), depth.get());
    EXPECT_EQ(Pixels(*depth), Pixels(*aloneDepth));
    EXPECT_EQ(Pixels(*target), Pixels(*aloneTarget));
    EXPECT_EQ(X87ControlWord(), x87);
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, mxcsr);
}

// The software mesh path's frame: the scene of MeshScene.h (4,608 textured,
// lit, z-buffered triangles over 1024 x 768, mode 0x20001, shaded by the
// vertex colour) drawn in one pass by DrawMeshesSw<0x20001>'s loop through
// the span rasterizer into a 16-bit ("r5g6b5") render image, from pipeline
// arrays filled once from the scene (the pipeline's own cost is
// bench/render3d's pipeline bench). Each frame clears the image and the
// depth image first. Two rasterizer classes: this machine's (named in the
// label, with the routine that draws) and the C class. Beside them in the
// same run, Mesa's llvmpipe through OSMesa (where installed) draws the same
// vertices, colours, texture coordinates and texture, point-sampled, into a
// 16-bit frame, on one thread (LP_NUM_THREADS=0, set before its first
// context: llvmpipe reads it once per process, so this program is a run apart
// from the Direct3D frame's). x_llvmpipe is the frame's time over llvmpipe's.
#include "platform/Processor.h"
#include "raster/MipmapImage.h"
#include "render3d/SoftwareLoops.h"

#include <benchmark/benchmark.h>

#include "MeshScene.h"

#ifdef HALCYTE_BENCH_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace BenchMeshScene;

const bool s_OneThread = (setenv("LP_NUM_THREADS", "0", 1), true);
double s_LlvmpipeSeconds = 0.0;

// The engine's port with the scene's texture as a plain image (the
// renderer's texture records need a display to be created).
class CBenchPort : public CRasterizerPort
{
public:
    CBenchPort(CRasterizer& rasterizer, CImage* texture_) : CRasterizerPort(rasterizer), texture(texture_) {}
    CImage* TextureImage(CNamedSurface&) { return texture; }
    CImage* PaletteImage(CNamedSurface&) { return nullptr; }
    CImage* texture;
};

u16 To565(u32 c)
{
    return u16(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}

// Arg 0: this machine's class; 1: the C class.
void SoftwareMeshes(benchmark::State& state)
{
    const CScene scene = MakeScene();
    const std::vector<u32> colours = LitColours(scene);
    const CPixelFormat r5g6b5(kPixelFormatR5G6B5);
    CMipmapImage target(kWidth, kHeight, &r5g6b5, 0, 1);
    CMipmapImage texture(256, 256, &r5g6b5, 0, 1);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x)
        {
            const u16 t = To565(BenchQuad::QuadTexel(x, y));
            std::memcpy(texture.PixelAddress(i32(x), i32(y)), &t, 2);
        }
    auto rasterizer = std::make_unique<CRasterizer>();
    rasterizer->SetCpuClass(state.range(0) == 0 ? ProcessorFeatures : 0);
    CMipmapImage depth(kWidth, kHeight, rasterizer->GetZBufferFormat(), 0, 1);
    rasterizer->SetClipRect(CRect(0, 0, i32(kWidth) - 1, i32(kHeight) - 1));
    rasterizer->SetTarget(&target);
    rasterizer->SetDepthImage(&depth);
    rasterizer->Begin();

    CSoftwareState settings;
    settings.modulateTexture = 1;
    settings.zEnable = 1;
    CNamedSurface textureRecord;
    CMaterial material;
    material.texture = &textureRecord;

    auto context = std::make_unique<C3DRenderContext>();
    C3DRenderContext& c = *context;
    c.target = rasterizer.get();
    c.state = &settings;
    C3DMesh mesh;
    std::vector<C2DVector> corners;
    FillMeshContext(c, mesh, corners, scene, colours, &material);

    CBenchPort port(*rasterizer, &texture);
    std::string routine;
    auto frame = [&]
    {
        std::memset(target.data, 0, std::size_t(kWidth) * kHeight * 2);
        std::memset(depth.data, 0, std::size_t(kWidth) * kHeight * depth.format.BytesPerPixel());
        c.texCoords0 = corners.data();
        DrawMeshesSwWith<0x20001>(
            c, port, settings, scene.camera, mesh,
            [](C3DRenderContext& k, const C3DCamera& camera, const CMaterial* m, u32 key)
            { ClipNearFarToDrawList<0x20001>(k, &camera, const_cast<CMaterial*>(m), key); });
    };
    // The routine the material's word selects, named for the label.
    ApplyMaterialStateSw(settings, port, &material);
    routine = CRasterizer::DescribeRoutine(rasterizer->GetCurrentRecord());
    EndMaterialStateSw(port, &material);
    frame();
    // A frame that drew nothing would time nothing.
    std::size_t lit = 0;
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
        {
            u16 p;
            std::memcpy(&p, target.PixelAddress(i32(x), i32(y)), 2);
            lit += p != 0;
        }
    state.counters["lit_pixels"] = double(lit);
    TimeMeshFrames(state, frame, s_LlvmpipeSeconds);
    char cls[32];
    std::snprintf(cls, sizeof cls, "class 0x%02X, ", rasterizer->GetMode() & 0xFF);
    state.SetLabel(cls + routine);
}

#ifdef HALCYTE_BENCH_OSMESA
// The same frame through llvmpipe: a 16-bit (r5g6b5) frame with a 16-bit
// depth buffer (less-or-equal, written), both cleared each frame; the texture
// repeated, point-sampled, modulated by the vertex colours,
// perspective-correct; the vertices in clip coordinates from the same
// projected positions (w = 1 / rhw); glFinish ends each frame.
void LlvmpipeMeshes(benchmark::State& state)
{
    LlvmpipeMeshFrame(state, {OSMESA_RGB_565, GL_UNSIGNED_SHORT_5_6_5, 2, GL_RGB5, GL_NEAREST, true},
                      s_LlvmpipeSeconds);
}
#endif
} // namespace

#ifdef HALCYTE_BENCH_OSMESA
// First, so that the software frames can give their ratio to it.
BENCHMARK(LlvmpipeMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(SoftwareMeshes)
    ->ArgNames({"c_class"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();

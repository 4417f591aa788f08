// The Direct3D mesh path's frame: the scene of MeshScene.h (4,608 textured,
// lit, z-buffered triangles over 1024 x 768, mode 0x20001, modulated,
// bilinear) drawn in one pass by C3DRenderer::DrawMeshesHw<0x20001> through
// the host's software device, from pipeline arrays filled once from the
// scene (the pipeline's own cost is bench/render3d's pipeline bench). Beside
// it in the same run, Mesa's llvmpipe through OSMesa (where installed) draws
// the same vertices, colours, texture coordinates and texture, bilinear,
// with its threads (LP_NUM_THREADS as the environment sets it). Each reports
// milliseconds per frame; x_llvmpipe is the frame's time over llvmpipe's.
#include "platform/Direct3D.h"
#include "render3d/3DRenderer.h"

#include <benchmark/benchmark.h>

#include "../SoftwareDeviceFrame.h"
#include "MeshScene.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace BenchMeshScene;

double s_LlvmpipeSeconds = 0.0;

void Direct3DMeshes(benchmark::State& state)
{
    SetSoftwareDeviceThreads(state.range(0) != 0);
    CBenchDeviceFrame target(0);
    IDirect3DDevice3* device = target.device;
    IDirect3DDevice3* const previous = Direct3DDevice;
    Direct3DDevice = device;
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);

    const CScene scene = MakeScene();
    const std::vector<u32> colours = LitColours(scene);
    auto renderer = std::make_unique<C3DRenderer>();
    renderer->deviceState.modulateTexture = 1;
    renderer->deviceState.zEnable = 1;
    renderer->deviceState.zEnableValue = 1;
    CNamedSurface textureRecord;
    textureRecord.m_Surface.m_Surface.texture = target.d3dTexture;
    CMaterial material;
    material.texture = &textureRecord;

    C3DRenderContext& c = renderer->hwContext;
    C3DMesh mesh;
    std::vector<C2DVector> corners;
    FillMeshContext(c, mesh, corners, scene, colours, &material);

    auto frame = [&]
    {
        c.texCoords0 = corners.data();
        device->BeginScene();
        renderer->DrawMeshesHw<0x20001>(&scene.camera, &mesh);
        device->EndScene();
    };
    frame();
    TimeMeshFrames(state, frame, s_LlvmpipeSeconds);

    textureRecord.m_Surface.m_Surface.texture = nullptr; // not the record's
    renderer.reset();
    Direct3DDevice = previous;
    SetSoftwareDeviceThreads(true);
}

#ifdef HALCYTE_BENCH_OSMESA
// The same frame through llvmpipe: a BGRA frame with a 16-bit depth buffer
// (less-or-equal, written, cleared once), the texture repeated, bilinear,
// modulated by the vertex colours, perspective-correct; the vertices in clip
// coordinates from the same projected positions (w = 1 / rhw); glFinish ends
// each frame.
void LlvmpipeMeshes(benchmark::State& state)
{
    LlvmpipeMeshFrame(state, {OSMESA_BGRA, GL_UNSIGNED_BYTE, 4, GL_RGBA8, GL_LINEAR, false}, s_LlvmpipeSeconds);
}
#endif
} // namespace

#ifdef HALCYTE_BENCH_OSMESA
// First, so that the Direct3D frames can give their ratio to it.
BENCHMARK(LlvmpipeMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(Direct3DMeshes)->ArgNames({"threads"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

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
    c.Allocate(kVertices, kFaces, kVertices, 0);
    std::vector<C2DVector> corners;
    for (u32 i = 0; i < kVertices; ++i)
    {
        const C3DVector& p = scene.positions[i];
        c.viewPositions[i] = C3DViewPosition{p.x, p.y, p.z, 0.0f};
        C3DScreenVertex& s = c.screenVertices[i];
        ProjectPoint(&scene.camera, &s.x, &s.y, &s.depth, &s.rhw, &p);
        c.vertexFlags[i] = 0;
    }
    C3DMesh mesh;
    mesh.faceCount = kFaces;
    mesh.materialSlotCount = 1;
    mesh.facesPerSlot = {static_cast<u16>(kFaces)};
    mesh.indices.assign(scene.indices.begin(), scene.indices.end());
    mesh.colourIndices.assign(scene.indices.begin(), scene.indices.end());
    for (u16 i : scene.indices)
        corners.push_back(scene.uv[i]);
    c.faceFlags.assign(kFaces, 0);
    c.faceFlagResult = c.faceFlags.data();
    c.colourSource = colours.data();
    c.slotMaterials = {&material};

    auto frame = [&]
    {
        c.texCoords0 = corners.data();
        device->BeginScene();
        renderer->DrawMeshesHw<0x20001>(&scene.camera, &mesh);
        device->EndScene();
    };
    frame();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        frame();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (s_LlvmpipeSeconds > 0.0 && state.iterations() > 0)
        state.counters["x_llvmpipe"] = elapsed.count() / double(state.iterations()) / s_LlvmpipeSeconds;
    state.counters["triangles"] = double(kFaces);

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
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 16, 0, 0, nullptr);
    std::vector<u8> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    if (!context || !OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, kWidth, kHeight))
    {
        if (context)
            OSMesaDestroyContext(context);
        state.SkipWithError("OSMesa makes no context");
        return;
    }
    std::vector<u32> texels(256 * 256);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x)
            texels[y * 256 + x] = BenchQuad::QuadTexel(x, y);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glShadeModel(GL_SMOOTH);
    glViewport(0, 0, kWidth, kHeight);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const CScene scene = MakeScene();
    const std::vector<u32> colours = LitColours(scene);
    std::vector<float> clip;
    std::vector<u8> rgba;
    for (u32 i = 0; i < kVertices; ++i)
    {
        float x, y, z, rhw;
        ProjectPoint(&scene.camera, &x, &y, &z, &rhw, &scene.positions[i]);
        const float w = 1.0f / rhw;
        clip.insert(clip.end(), {(2.0f * x / kWidth - 1.0f) * w, (1.0f - 2.0f * y / kHeight) * w,
                                 (2.0f * z - 1.0f) * w, w});
        const u32 c = colours[i];
        rgba.insert(rgba.end(), {u8(c >> 16), u8(c >> 8), u8(c), u8(c >> 24)});
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, clip.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba.data());
    glTexCoordPointer(2, GL_FLOAT, 0, scene.uv.data());
    auto draw = [&]
    {
        glDrawElements(GL_TRIANGLES, GLsizei(scene.indices.size()), GL_UNSIGNED_SHORT, scene.indices.data());
        glFinish();
    };
    draw(); // the shaders are compiled at the first draw
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        draw();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (state.iterations() > 0)
        s_LlvmpipeSeconds = elapsed.count() / double(state.iterations());
    const char* threads = std::getenv("LP_NUM_THREADS");
    state.SetLabel(std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) +
                   (threads ? std::string(", LP_NUM_THREADS=") + threads : std::string()));
    glDeleteTextures(1, &texture);
    OSMesaDestroyContext(context);
}
#endif
} // namespace

#ifdef HALCYTE_BENCH_OSMESA
// First, so that the Direct3D frames can give their ratio to it.
BENCHMARK(LlvmpipeMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(Direct3DMeshes)->ArgNames({"threads"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

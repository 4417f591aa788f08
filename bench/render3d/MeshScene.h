#pragma once
// The 3D benchmarks' scene, for the Direct3D and the software mesh paths and
// their peer: four 25 x 25-vertex grids (4,608 triangles) tiling a floor that
// recedes from the camera and fills a 1024 x 768 frame, a 256 x 256 texture
// (BenchQuad::QuadTexel) repeated over each grid, one omni light above the
// floor. Everything is given in camera space with the camera's projection,
// so that a path's pipeline and the peer start from the same vertices,
// normals, light and texture coordinates; LitColours gives the per-vertex
// diffuse colours of mode 0x20001 (ambient plus the light's diffuse term
// with 1/d attenuation), which the peer takes as its vertex colours.
#include "graphics/Camera.h"
#include "graphics/Vector.h"
#include "host/Types.h"
#include "render3d/3DRenderer.h"

#include "../PerspectiveQuad.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace BenchMeshScene
{
constexpr u32 kGridSide = 25; // vertices per grid side
constexpr u32 kGrids = 4;
constexpr u32 kVertices = kGrids * kGridSide * kGridSide;
constexpr u32 kFaces = kGrids * (kGridSide - 1) * (kGridSide - 1) * 2;
constexpr u32 kWidth = BenchQuad::kWidth, kHeight = BenchQuad::kHeight;
constexpr float kNear = 1.0f, kFar = 200.0f;

struct CScene
{
    std::vector<C3DVector> positions; // camera space, z away from the eye
    std::vector<C3DVector> normals;   // unit
    std::vector<C2DVector> uv;        // per vertex; the mesh's per-corner pairs repeat them
    std::vector<u16> indices;         // three per face, grid after grid
    C3DVector light;                  // the omni light, camera space
    C3DCamera camera;
};

// The floor plane y = 4 below the eye, from z = 3 to z = 60, 48 wide at the
// back: the near rows overflow the frame's sides and bottom (the device clips
// them), the far edge lies a little above the frame's middle. The grids
// wave gently so that the normals, hence the lighting, vary.
inline CScene MakeScene()
{
    CScene s;
    const float fov = 1.2f; // radians across the width
    const float scale[2] = {0.5f * float(kWidth) / std::tan(0.5f * fov), 0.5f * float(kWidth) / std::tan(0.5f * fov)};
    const float centre[2] = {0.5f * float(kWidth), 0.5f * float(kHeight)};
    s.camera.SetScale(scale);
    s.camera.SetProjectionCenter(centre);
    s.camera.SetNearPlane(kNear);
    s.camera.SetFarPlane(kFar);
    for (u32 g = 0; g < kGrids; ++g)
    {
        const float x0 = (g % 2 == 0) ? -24.0f : 0.0f, z0 = (g / 2 == 0) ? 3.0f : 31.5f;
        const u16 base = static_cast<u16>(s.positions.size());
        for (u32 j = 0; j < kGridSide; ++j)
            for (u32 i = 0; i < kGridSide; ++i)
            {
                const float x = x0 + 24.0f * float(i) / float(kGridSide - 1);
                const float z = z0 + 28.5f * float(j) / float(kGridSide - 1);
                const float y = 4.0f + 0.3f * std::sin(0.5f * x) * std::cos(0.4f * z);
                s.positions.emplace_back(x, y, z);
                // The normal of y = f(x, z), facing the eye (toward -y).
                C3DVector n(0.15f * std::cos(0.5f * x) * std::cos(0.4f * z), -1.0f,
                            -0.12f * std::sin(0.5f * x) * std::sin(0.4f * z));
                n *= 1.0f / std::sqrt(n.SquaredLength());
                s.normals.push_back(n);
                s.uv.emplace_back(float(i) / float(kGridSide - 1), float(j) / float(kGridSide - 1));
            }
        for (u32 j = 0; j + 1 < kGridSide; ++j)
            for (u32 i = 0; i + 1 < kGridSide; ++i)
            {
                const u16 k = static_cast<u16>(base + j * kGridSide + i);
                s.indices.insert(s.indices.end(), {k, static_cast<u16>(k + kGridSide), static_cast<u16>(k + 1)});
                s.indices.insert(s.indices.end(), {static_cast<u16>(k + 1), static_cast<u16>(k + kGridSide),
                                                   static_cast<u16>(k + kGridSide + 1)});
            }
    }
    s.light = C3DVector(0.0f, -2.0f, 20.0f);
    return s;
}

// Per vertex 0xAARRGGBB: ambient 0.25 plus the light's diffuse term
// max(0, N·L) × 12 / d, clamped to 1, on every channel; alpha 255.
inline std::vector<u32> LitColours(const CScene& s)
{
    std::vector<u32> out;
    out.reserve(s.positions.size());
    for (std::size_t i = 0; i < s.positions.size(); ++i)
    {
        C3DVector L = s.light - s.positions[i];
        const float d = std::sqrt(L.SquaredLength());
        L *= 1.0f / d;
        const float lit = std::min(1.0f, 0.25f + std::max(0.0f, DotProduct(s.normals[i], L)) * 12.0f / d);
        const u32 c = static_cast<u32>(lit * 255.0f);
        out.push_back(0xFF000000u | (c << 16) | (c << 8) | c);
    }
    return out;
}

// Fills a render context's pipeline arrays and the mesh from the scene, as
// the pipeline would leave them for mode 0x20001 (every vertex inside the
// planes, no face rejected, one group of `material`); `corners` receives the
// per-corner pairs, which texCoords0 is to point at before each frame.
inline void FillMeshContext(C3DRenderContext& c, C3DMesh& mesh, std::vector<C2DVector>& corners, const CScene& scene,
                            const std::vector<u32>& colours, const CMaterial* material)
{
    c.Allocate(kVertices, kFaces, kVertices, 0);
    for (u32 i = 0; i < kVertices; ++i)
    {
        const C3DVector& p = scene.positions[i];
        c.viewPositions[i] = C3DViewPosition{p.x, p.y, p.z, 0.0f};
        C3DScreenVertex& s = c.screenVertices[i];
        ProjectPoint(&scene.camera, &s.x, &s.y, &s.depth, &s.rhw, &p);
        c.vertexFlags[i] = 0;
    }
    mesh.faceCount = kFaces;
    mesh.materialSlotCount = 1;
    mesh.facesPerSlot = {static_cast<u16>(kFaces)};
    mesh.indices.assign(scene.indices.begin(), scene.indices.end());
    mesh.colourIndices.assign(scene.indices.begin(), scene.indices.end());
    corners.clear();
    for (u16 i : scene.indices)
        corners.push_back(scene.uv[i]);
    c.faceFlags.assign(kFaces, 0);
    c.faceFlagResult = c.faceFlags.data();
    c.colourSource = colours.data();
    c.slotMaterials = {material};
}

// Times the frames of a path of the scene (after a first, untimed one, which
// the caller has drawn) and counts its triangles and its time over
// llvmpipe's `llvmpipeSeconds` (when that ran first).
template <class Frame> void TimeMeshFrames(benchmark::State& state, Frame frame, double llvmpipeSeconds)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        frame();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (llvmpipeSeconds > 0.0 && state.iterations() > 0)
        state.counters["x_llvmpipe"] = elapsed.count() / double(state.iterations()) / llvmpipeSeconds;
    state.counters["triangles"] = double(kFaces);
}

#ifdef HALCYTE_BENCH_OSMESA
// llvmpipe's copy of the scene: the vertices in clip coordinates from the
// same projected positions (w = 1 / rhw), the colours as bytes, bound as the
// current context's client arrays with the scene's pairs; smooth shading.
struct CLlvmpipeArrays
{
    explicit CLlvmpipeArrays(const CScene& scene)
    {
        const std::vector<u32> colours = LitColours(scene);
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
        glShadeModel(GL_SMOOTH);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(4, GL_FLOAT, 0, clip.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba.data());
        glTexCoordPointer(2, GL_FLOAT, 0, scene.uv.data());
    }

    std::vector<float> clip;
    std::vector<u8> rgba;
};

// How llvmpipe draws the scene: its frame's OSMesa format, pixel type and
// bytes per pixel, the texture's stored format and filter, and whether the
// frame and its 16-bit depth buffer are cleared before each draw (else
// once).
struct CLlvmpipeFrame
{
    GLenum format;
    GLenum type;
    u32 bytesPerPixel;
    GLint textureFormat;
    GLint filter;
    bool clearEachFrame;
};

// llvmpipe's frame of the scene, timed: one draw first, untimed (the shaders
// are compiled then), glFinish ending each; the seconds per frame into
// `seconds`, the renderer and LP_NUM_THREADS in the label.
inline void LlvmpipeMeshFrame(benchmark::State& state, const CLlvmpipeFrame& f, double& seconds)
{
    OSMesaContext context = OSMesaCreateContextExt(f.format, 16, 0, 0, nullptr);
    std::vector<u8> pixels(static_cast<std::size_t>(kWidth) * kHeight * f.bytesPerPixel);
    if (!context || !OSMesaMakeCurrent(context, pixels.data(), f.type, kWidth, kHeight))
    {
        if (context)
            OSMesaDestroyContext(context);
        state.SkipWithError("OSMesa makes no context");
        return;
    }
    const GLuint texture = BenchQuad::BindLlvmpipeTexture(f.textureFormat, f.filter);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const CScene scene = MakeScene();
    const CLlvmpipeArrays arrays(scene);
    auto draw = [&]
    {
        if (f.clearEachFrame)
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawElements(GL_TRIANGLES, GLsizei(scene.indices.size()), GL_UNSIGNED_SHORT, scene.indices.data());
        glFinish();
    };
    draw();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        draw();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (state.iterations() > 0)
        seconds = elapsed.count() / double(state.iterations());
    const char* threads = std::getenv("LP_NUM_THREADS");
    state.SetLabel(std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) +
                   (threads ? std::string(", LP_NUM_THREADS=") + threads : std::string()));
    glDeleteTextures(1, &texture);
    OSMesaDestroyContext(context);
}
#endif
} // namespace BenchMeshScene

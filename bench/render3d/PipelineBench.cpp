// The mesh pipeline's geometric stages (transform with clip codes, culling,
// projection) on a 10,000-vertex mesh, on this machine's path and on the
// reference path, beside a plain loop that only transforms the same vertices
// by a 4x4 matrix and divides by w. Each reports nanoseconds per vertex
// (ns_per_item); the stages should stay within 3x of the plain loop. The lit
// case adds the output stages a lit, fogged mesh runs (a directional and an
// attenuated point light, both specular, and linear fog), also within 3x.
#include "assets3d/3DLight.h"
#include "graphics/Camera.h"
#include "graphics/Frame.h"
#include "graphics/Quaternion.h"
#include "platform/Processor.h"
#include "render3d/3DPipeline.h"
#include "render3d/Material.h"

#include "../PerItemTimer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

constexpr int kSide = 100; // 100 x 100 vertices

// A wavy sheet facing the camera, wider than the view so that some faces
// cross the side planes.
C3DMesh MakeSheet()
{
    C3DMesh mesh;
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i)
            mesh.positions.push_back(C3DVector(float(i - kSide / 2) * 0.2f, float(j - kSide / 2) * 0.2f,
                                               0.3f * std::sin(float(i) * 0.3f) * std::cos(float(j) * 0.2f)));
    mesh.vertexCount = kSide * kSide;
    mesh.vertexFlags.assign(mesh.vertexCount, 0);
    auto face = [&](u16 a, u16 b, u16 c) {
        const C3DVector p = mesh.positions[a], u = mesh.positions[b] - p, v = mesh.positions[c] - p;
        C3DVector n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
        n *= 1.0f / std::sqrt(n.SquaredLength());
        mesh.facePlanes.push_back(C3DMeshPlane{n.x, n.y, n.z, DotProduct(n, p)});
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
    };
    for (int j = 0; j + 1 < kSide; ++j)
        for (int i = 0; i + 1 < kSide; ++i)
        {
            const u16 k = u16(j * kSide + i);
            face(k, u16(k + kSide), u16(k + 1));
            face(u16(k + 1), u16(k + kSide), u16(k + kSide + 1));
        }
    mesh.faceCount = u32(mesh.facePlanes.size());
    mesh.cornerCount = 3 * mesh.faceCount;
    mesh.positions.push_back(C3DVector());
    mesh.indices.push_back(kMeshIndexSentinel);
    // The terminators and the groups of four that the kernels read, as the
    // mesh builder lays them (both counts are multiples of four here).
    C3DMeshPlane end;
    std::memcpy(&end.nx, &kMeshPlaneSentinel, sizeof kMeshPlaneSentinel);
    mesh.facePlanes.push_back(end);
    mesh.positionQuads.resize(mesh.vertexCount / 4);
    for (u32 i = 0; i < mesh.vertexCount; ++i)
    {
        mesh.positionQuads[i / 4].x[i % 4] = mesh.positions[i].x;
        mesh.positionQuads[i / 4].y[i % 4] = mesh.positions[i].y;
        mesh.positionQuads[i / 4].z[i % 4] = mesh.positions[i].z;
    }
    const u32 groups = (mesh.faceCount + 3) / 4;
    mesh.planeQuads.resize(groups + 1);
    for (u32 g = 0; g < groups; ++g)
        for (u32 lane = 0; lane < 4; ++lane)
        {
            const C3DMeshPlane& p = mesh.facePlanes[std::min(4 * g + lane, mesh.faceCount - 1)];
            C3DMeshPlaneQuad& q = mesh.planeQuads[g];
            std::tie(q.nx[lane], q.ny[lane], q.nz[lane], q.d[lane]) = std::tie(p.nx, p.ny, p.nz, p.d);
        }
    mesh.planeQuads.back().nx[0] = end.nx;
    C3DMeshBounds& box = mesh.header;
    box.axes[0] = C3DVector(1, 0, 0);
    box.axes[1] = C3DVector(0, 1, 0);
    box.axes[2] = C3DVector(0, 0, 1);
    box.extents[0] = box.extents[1] = kSide * 0.1f;
    box.extents[2] = 0.3f;
    box.radius = kSide * 0.15f;
    return mesh;
}

struct CScene
{
    CScene()
    {
        const CRect clip(0, 0, 639, 479);
        camera.SetClipRect(&clip);
        const float centre[2] = {320.0f, 240.0f};
        camera.SetProjectionCenter(centre);
        const C3DVector at(0.0f, 0.0f, 12.0f);
        const CQuaternion identity(0.0f, 0.0f, 0.0f, 1.0f);
        const float one = 1.0f;
        frame = std::make_unique<C3DFrame>(nullptr, &at, &identity, &one);
    }

    C3DCamera camera;
    std::unique_ptr<C3DFrame> frame;
    C3DMesh mesh = MakeSheet();
    C3DPipeline pipeline{2048, 2048, 16};
};

void RunProcess(benchmark::State& state, u32 features)
{
    CScene scene;
    const u32 saved = ProcessorFeatures;
    ProcessorFeatures = features;
    {
        CPerItemTimer timer(state, kSide * kSide);
        for (auto _ : state)
        {
            scene.pipeline.Process(scene.camera, *scene.frame, scene.mesh, kModeGeometry | kModeBounds);
            benchmark::DoNotOptimize(scene.pipeline.clipAndCode);
        }
    }
    ProcessorFeatures = saved;
    // The stages' own timing records, per vertex.
    const double items = double(state.iterations()) * kSide * kSide;
    for (const auto& [name, record] : {std::pair{"transform_ns", kTimingTransform}, std::pair{"cull_ns", kTimingCulling},
                                       std::pair{"project_ns", kTimingProjection}})
        state.counters[name] = items > 0 ? scene.pipeline.timings[record - 1].total * 1e9 / items : 0.0;
}

// The sheet's render vertices: one per position, one material, smooth
// normals of the wave.
void AddRenderVertices(C3DMesh& mesh)
{
    mesh.outputVertexCount = mesh.vertexCount;
    mesh.normalCount = mesh.vertexCount;
    mesh.materialSlotCount = 1;
    mesh.materialOutputCounts = {u16(mesh.vertexCount)};
    for (u32 i = 0; i < mesh.vertexCount; ++i)
    {
        mesh.outputPositions.push_back(u16(i));
        mesh.outputNormals.push_back(u16(i));
        const C3DVector& p = mesh.positions[i];
        C3DVector n(-0.3f * std::cos(p.x * 1.5f), 0.2f * std::sin(p.y), 1.0f);
        n *= 1.0f / std::sqrt(n.SquaredLength());
        mesh.normals.push_back(C3DMeshNormal{n, 0.0f});
    }
}

void BM_ProcessLitFogged(benchmark::State& state)
{
    CScene scene;
    AddRenderVertices(scene.mesh);
    CMaterial material;
    material.colours[0] = C3DColor(0.8f, 0.7f, 0.6f, 1.0f);
    material.colours[1] = C3DColor(1.0f, 1.0f, 1.0f, 1.0f);
    material.colours[2] = C3DColor(0.2f, 0.2f, 0.2f, 1.0f);
    material.floats[0] = 12.0f;
    scene.pipeline.slotMaterials = {&material, nullptr};
    C3DLight sun, lamp;
    sun.type = 0x102; // directional, specular
    const CQuaternion tilt(0.3f, 0.0f, 0.0f, 0.954f);
    sun.frame.SetRotation(sun.frame.parent, &tilt);
    sun.colour0 = C3DColor(0.1f, 0.1f, 0.1f, 0.0f);
    sun.colour1 = C3DColor(0.6f, 0.6f, 0.5f, 1.0f);
    sun.colour2 = C3DColor(0.3f, 0.3f, 0.3f, 0.0f);
    lamp.type = 0x3108; // point, constant and linear attenuation, specular
    const C3DVector lampAt(2.0f, 3.0f, 8.0f);
    lamp.frame.SetPosition(lamp.frame.parent, &lampAt);
    lamp.colour1 = C3DColor(1.0f, 0.8f, 0.4f, 1.0f);
    lamp.colour2 = C3DColor(0.5f, 0.5f, 0.5f, 0.0f);
    lamp.range0 = 0.5f;
    lamp.range1 = 0.1f;
    scene.pipeline.AddLight(&sun);
    scene.pipeline.AddLight(&lamp);
    scene.pipeline.fogMode = 1;
    scene.pipeline.fogStart = 1.0f / 14.0f;
    scene.pipeline.fogEnd = 1.0f / 11.0f;
    scene.pipeline.fogScale = 255.0f / (scene.pipeline.fogEnd - scene.pipeline.fogStart);
    const u32 mode = kModeGeometry | kModeBounds | kModeDiffuse | kModeSpecular;
    CPerItemTimer timer(state, kSide * kSide);
    for (auto _ : state)
    {
        C3DPipeline& p = scene.pipeline;
        p.Process(scene.camera, *scene.frame, scene.mesh, mode);
        p.PrepareLights(scene.camera, *scene.frame, scene.mesh, mode);
        p.secondColourSource = p.LightSpecular(scene.camera, *scene.frame, scene.mesh, mode);
        p.colourSource = nullptr;
        p.colourSource = p.LightVertices(scene.camera, *scene.frame, scene.mesh, mode);
        benchmark::DoNotOptimize(p.ComputeFog(&scene.camera, scene.frame.get(), scene.mesh, mode));
        benchmark::ClobberMemory();
    }
}

void BM_ProcessThisMachine(benchmark::State& state) { RunProcess(state, ProcessorFeatures); }
void BM_ProcessReference(benchmark::State& state) { RunProcess(state, 0); }

// Only the 4x4 transform and the divide by w, into the same kind of array.
void BM_PlainTransformAndDivide(benchmark::State& state)
{
    CScene scene;
    const float m[4][4] = {{400.0f, 0.0f, 320.0f, 0.0f}, {0.0f, 400.0f, 240.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 12.0f},
                           {0.0f, 0.0f, 1.0f, 12.0f}};
    std::vector<C3DScreenVertex> out(scene.mesh.vertexCount);
    CPerItemTimer timer(state, kSide * kSide);
    for (auto _ : state)
    {
        for (u32 i = 0; i < scene.mesh.vertexCount; ++i)
        {
            const C3DVector& p = scene.mesh.positions[i];
            const float x = m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3];
            const float y = m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3];
            const float z = m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3];
            const float w = 1.0f / (m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3]);
            out[i] = C3DScreenVertex{x * w, y * w, z * w, w};
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_PlainTransformAndDivide);
BENCHMARK(BM_ProcessThisMachine);
BENCHMARK(BM_ProcessReference);
BENCHMARK(BM_ProcessLitFogged);

} // namespace

BENCHMARK_MAIN();

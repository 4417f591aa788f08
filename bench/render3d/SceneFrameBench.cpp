// The Direct3D path's whole frame of a scene file: the floor of
// SceneFrame.h (4,608 textured, lit, z-buffered triangles in four meshes
// over 1024 x 768) set up by the engine from its .db file and drawn from
// the "Default" camera by the render pass through the display's software
// device onto the 32-bit back surface, bilinear, modulated by the lit
// vertex colours: each frame clears the back surface, begins the scene with
// the default states, runs the pipeline and the loops on every mesh and
// ends it (BeginFrame, Render, EndFrame). The device draws on its threads,
// or on one (threads:0). Beside it in the same run, Mesa's llvmpipe through
// OSMesa (where installed) draws the same projected vertices and texture,
// bilinear, into a cleared BGRA frame with its threads (LP_NUM_THREADS as
// the environment sets it). x_llvmpipe is the frame's time over llvmpipe's.
#include "host/SoftwareDevice.h"

#include <benchmark/benchmark.h>

#include "SceneFrame.h"

#ifdef HALCYTE_BENCH_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

namespace
{
using namespace BenchSceneFrame;

double s_LlvmpipeSeconds = 0.0;

void Direct3DSceneFrame(benchmark::State& state)
{
    SetSoftwareDeviceThreads(state.range(0) != 0);
    EngineFrames(state, true, s_LlvmpipeSeconds);
    SetSoftwareDeviceThreads(true);
}

#ifdef HALCYTE_BENCH_OSMESA
void LlvmpipeSceneFrame(benchmark::State& state)
{
    LlvmpipeMeshFrame(state, {OSMESA_BGRA, GL_UNSIGNED_BYTE, 4, GL_RGBA8, GL_LINEAR, true}, s_LlvmpipeSeconds,
                      PeerScene());
}
#endif
} // namespace

#ifdef HALCYTE_BENCH_OSMESA
// First, so that the engine's frames can give their ratio to it.
BENCHMARK(LlvmpipeSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(Direct3DSceneFrame)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();

// The software path's whole frame of a scene file: the floor of
// SceneFrame.h (4,608 textured, lit, z-buffered triangles in four meshes
// over 1024 x 768) set up by the engine from its .db file and drawn from
// the "Default" camera by the render pass, point-sampled, shaded by the lit
// vertex colours, into the 16-bit render image and presented on the 32-bit
// back surface: each frame clears the back surface, copies it into the
// render image, clears the depth image, runs the pipeline and the loops on
// every mesh and copies the image back (BeginFrame, Render, EndFrame).
// Beside it in the same run, Mesa's llvmpipe through OSMesa (where
// installed) draws the same projected vertices and texture, point-sampled,
// into a cleared 16-bit frame, on one thread (LP_NUM_THREADS=0, set before
// its first context: llvmpipe reads it once per process, so this program is
// a run apart from the Direct3D frame's). x_llvmpipe is the frame's time
// over llvmpipe's.
#include <benchmark/benchmark.h>

#include "SceneFrame.h"

#ifdef HALCYTE_BENCH_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

#include <cstdlib>

namespace
{
using namespace BenchSceneFrame;

const bool s_OneThread = (setenv("LP_NUM_THREADS", "0", 1), true);
double s_LlvmpipeSeconds = 0.0;

void SoftwareSceneFrame(benchmark::State& state)
{
    EngineFrames(state, false, s_LlvmpipeSeconds);
}

#ifdef HALCYTE_BENCH_OSMESA
void LlvmpipeSceneFrame(benchmark::State& state)
{
    LlvmpipeMeshFrame(state, {OSMESA_RGB_565, GL_UNSIGNED_SHORT_5_6_5, 2, GL_RGB5, GL_NEAREST, true},
                      s_LlvmpipeSeconds, PeerScene());
}
#endif
} // namespace

#ifdef HALCYTE_BENCH_OSMESA
// First, so that the engine's frames can give their ratio to it.
BENCHMARK(LlvmpipeSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(SoftwareSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

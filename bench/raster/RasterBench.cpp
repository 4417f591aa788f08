// The 3D rasterizer's C rows, in milliseconds per frame (the Time column):
// Zi32FlatC (flat colour into a 16-bit target with the 32-bit depth test and
// write) and Zi32b32C (the depth image alone) drawing the perspective quad
// over a 1024 x 768 frame as two fans of three, the depth image cleared to 0
// before each frame as the software mesh path clears it; beside them, in
// the same run, a memcpy of the frame's 32-bit bytes and Mesa's llvmpipe
// drawing the same quad textured on one thread (LP_NUM_THREADS=0, set before
// its first context), and the Pentium II/III depth-only row Zi32b32AsmMMX3
// beside Zi32b32C (forced to the C class). The counter x_memcpy is the frame's time over the
// memcpy's; the label names the row and the C routine that drew it.
#include "../MemcpyTime.h"
#include "../PerspectiveQuad.h"

#include "platform/Processor.h"
#include "raster/MipmapImage.h"
#include "raster/Rasterizer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using BenchQuad::kHeight;
using BenchQuad::kQuad;
using BenchQuad::kWidth;

// llvmpipe reads its thread count when the process makes its first context.
const bool s_OneThread = (setenv("LP_NUM_THREADS", "0", 1), true);

double MemcpySeconds()
{
    static const double seconds = BestMemcpySeconds(std::size_t(kWidth) * kHeight * 4);
    return seconds;
}

void FrameMemcpy(benchmark::State& state)
{
    std::vector<u8> from(std::size_t(kWidth) * kHeight * 4, 1), to(from.size());
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * static_cast<i64>(to.size()));
}

// wanted: the features asked for (7 gives Zi32FlatC, 6 the depth image alone);
// classWord: a processor feature word that forces the row's class (0: this
// machine's).
void QuadRow(benchmark::State& state, u32 wanted, u32 classWord = 0)
{
    const CPixelFormat targetFormat(kPixelFormatR5G6B5), depthFormat(kPixelFormatZ32);
    CMipmapImage target(kWidth, kHeight, &targetFormat, 0, 1), depth(kWidth, kHeight, &depthFormat, 0, 1);
    std::memset(target.data, 0, std::size_t(kWidth) * kHeight * 2);
    CRasterizer r;
    if (classWord)
        r.SetCpuClass(classWord);
    r.SetClipRect(CRect(0, 0, i32(kWidth) - 1, i32(kHeight) - 1));
    r.SetTarget(&target);
    r.SetDepthImage(&depth);
    r.Begin();
    r.SetFlatColor(0xFF3060C0u);
    r.SelectRoutine(wanted);
    const auto frame = [&]
    {
        std::memset(depth.data, 0, std::size_t(kWidth) * kHeight * 4);
        for (int t = 0; t < 2; ++t)
        {
            RasterState.vertexEnd = RasterVertex;
            for (int k = 0; k < 3; ++k)
            {
                const BenchQuad::CQuadVertex& q = kQuad[t * 3 + k];
                *RasterState.vertexEnd++ = CRasterVertex{q.x, q.y, q.rhw, q.u, q.v};
            }
            RasterState.setup();
        }
        benchmark::DoNotOptimize(depth.data);
        benchmark::ClobberMemory();
    };
    frame();
    for (auto _ : state)
        frame();
    state.counters["x_memcpy"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * MemcpySeconds(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(CRasterizer::DescribeRoutine(r.GetCurrentRecord()));
    r.Reset();
}

void Zi32FlatQuad(benchmark::State& state)
{
    QuadRow(state, RF_FLAT | RF_DEPTH | RF_ZBUFFER);
}

void Zi32b32Quad(benchmark::State& state)
{
    QuadRow(state, RF_DEPTH | RF_ZBUFFER, kFeatureFpu);
}

// The Pentium II/III depth-only row on the same quad, beside its C twin above.
void Zi32b32AsmMMX3Quad(benchmark::State& state)
{
    QuadRow(state, RF_DEPTH | RF_ZBUFFER, kFeatureFpu | kFeatureMmx | kFeatureCmov | kFeatureSse | kFeatureMmxExt);
}

#ifdef HALCYTE_BENCH_OSMESA
void LlvmpipeQuad(benchmark::State& state)
{
    (void)s_OneThread;
    BenchQuad::LlvmpipeQuad(state, state.range(0) != 0, MemcpySeconds());
}
#endif
} // namespace

BENCHMARK(FrameMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(Zi32FlatQuad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Zi32b32Quad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Zi32b32AsmMMX3Quad)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef HALCYTE_BENCH_OSMESA
BENCHMARK(LlvmpipeQuad)->ArgNames({"bilinear"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK_MAIN();

// The 3D rasterizer's C rows, in milliseconds per frame (the Time column),
// drawing the perspective quad over a 1024 x 768 frame as two fans of three,
// the depth image cleared to 0 before each frame as the software mesh path
// clears it:
// - Zi32FlatC (flat colour into a 16-bit target with the 32-bit depth test
//   and write) and Zi32b32C (the depth image alone);
// - the textured rows Zi32Texture32FastPerspective32C (x8r8g8b8 target),
//   Zi32Texture1516FastPerspective1516C and
//   Zi32Texture8FastPerspectiveGouraudmono1516C (r5g6b5 targets), point
//   sampled from a 256 x 256 texture repeated, "z32" depth tested and
//   written, the C class forced through SetCpuClass.
// Beside them, in the same run, a memcpy of the frame's 32-bit bytes and
// Mesa's llvmpipe drawing the same quad textured on one thread
// (LP_NUM_THREADS=0, set before its first context). The counter x_memcpy is
// the frame's time over a memcpy of that frame's own bytes (4 or 2 a
// pixel); the label names the row, the C routine that drew it and, for the
// textured rows, llvmpipe's own point-sampled x_memcpy of this run (its row
// runs first) beside the limit of 35.
#include "../MemcpyTime.h"
#include "../PerspectiveQuad.h"

#include "platform/Processor.h"
#include "raster/MipmapImage.h"
#include "raster/Rasterizer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

// llvmpipe's point-sampled x_memcpy in this run, 0 until its row has run.
double s_LlvmpipeRatio = 0.0;

enum class ETexturing
{
    None,
    Texel32,
    Texel16,
    Palette8,
};

// wanted: the features asked for (7 gives Zi32FlatC, 6 the depth image alone).
void QuadRow(benchmark::State& state, u32 wanted, u32 targetId = kPixelFormatR5G6B5,
             ETexturing texturing = ETexturing::None)
{
    const CPixelFormat targetFormat(targetId), depthFormat(kPixelFormatZ32);
    const u32 targetBytes = targetFormat.BytesPerPixel();
    CMipmapImage target(kWidth, kHeight, &targetFormat, 0, 1), depth(kWidth, kHeight, &depthFormat, 0, 1);
    std::memset(target.data, 0, std::size_t(kWidth) * kHeight * targetBytes);
    const u32 textureId = texturing == ETexturing::Texel32    ? kPixelFormatA8R8G8B8
                          : texturing == ETexturing::Palette8 ? kPixelFormatPalette8
                                                              : kPixelFormatR5G6B5;
    const CPixelFormat textureFormat(textureId), paletteFormat(kPixelFormatR5G6B5);
    CMipmapImage texture(256, 256, &textureFormat, 0, 1), palette(256, 35, &paletteFormat, 0, 1);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x)
        {
            const CColor c(BenchQuad::QuadTexel(x, y));
            const u32 t = texturing == ETexturing::Palette8 ? (x ^ y) & 0xFF : PackColor(&textureFormat, &c);
            std::memcpy(texture.data + (std::size_t(y) * 256 + x) * textureFormat.BytesPerPixel(), &t,
                        textureFormat.BytesPerPixel());
        }
    // Row 0 the plain colours, rows 3 to 34 the colours at levels 0 to 31.
    for (u32 row = 0; row < 35; ++row)
        for (u32 k = 0; k < 256; ++k)
        {
            const u32 level = row >= 3 ? row - 3 : 31;
            const CColor c(0xFF000000u | (k * level / 31) << 16 | (255 - k) * level / 31 << 8 | 0x80);
            const u16 entry = u16(PackColor(&paletteFormat, &c));
            std::memcpy(palette.data + (std::size_t(row) * 256 + k) * 2, &entry, 2);
        }
    CRasterizer r;
    r.SetCpuClass(0);
    r.SetClipRect(CRect(0, 0, i32(kWidth) - 1, i32(kHeight) - 1));
    r.SetTarget(&target);
    r.SetDepthImage(&depth);
    if (texturing != ETexturing::None)
        r.SetTexture(&texture);
    if (texturing == ETexturing::Palette8)
        r.SetPalette(&palette);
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
                // The intensity falls from the near edge to a third at the far one.
                *RasterState.vertexEnd++ = CRasterVertex{q.x, q.y, q.rhw, q.u, q.v, 0, 0, q.rhw, 0};
            }
            RasterState.setup();
        }
        benchmark::DoNotOptimize(depth.data);
        benchmark::DoNotOptimize(target.data);
        benchmark::ClobberMemory();
    };
    frame();
    for (auto _ : state)
        frame();
    const double memcpySeconds =
        targetBytes == 4 ? MemcpySeconds() : BestMemcpySeconds(std::size_t(kWidth) * kHeight * targetBytes);
    state.counters["x_memcpy"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * memcpySeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::string label = CRasterizer::DescribeRoutine(r.GetCurrentRecord());
    if (texturing != ETexturing::None)
    {
        char peer[96];
        if (s_LlvmpipeRatio > 0.0)
            std::snprintf(peer, sizeof peer, "; llvmpipe x_memcpy %.1f, limit 35", s_LlvmpipeRatio);
        else
            std::snprintf(peer, sizeof peer, "; llvmpipe not run, limit 35");
        label += peer;
    }
    state.SetLabel(label);
    r.Reset();
}

void Zi32FlatQuad(benchmark::State& state)
{
    QuadRow(state, RF_FLAT | RF_DEPTH | RF_ZBUFFER);
}

void Zi32b32Quad(benchmark::State& state)
{
    QuadRow(state, RF_DEPTH | RF_ZBUFFER);
}

constexpr u32 kZi32FastPerspective = RF_TEXTURE | RF_DEPTH | RF_ZBUFFER | RF_ZI32 | RF_PERSPECTIVE;

void Zi32Texture32FastPerspective32Quad(benchmark::State& state)
{
    QuadRow(state, kZi32FastPerspective | RF_TEXEL32, kPixelFormatX8R8G8B8, ETexturing::Texel32);
}

void Zi32Texture1516FastPerspective1516Quad(benchmark::State& state)
{
    QuadRow(state, kZi32FastPerspective, kPixelFormatR5G6B5, ETexturing::Texel16);
}

void Zi32Texture8FastPerspectiveGouraudmono1516Quad(benchmark::State& state)
{
    QuadRow(state, kZi32FastPerspective | RF_PALETTE | RF_GOURAUDMONO, kPixelFormatR5G6B5,
            ETexturing::Palette8);
}

#ifdef HALCYTE_BENCH_OSMESA
void LlvmpipeQuad(benchmark::State& state)
{
    (void)s_OneThread;
    const bool bilinear = state.range(0) != 0;
    const double seconds = BenchQuad::LlvmpipeQuad(state, bilinear, MemcpySeconds());
    if (!bilinear && seconds > 0.0)
        s_LlvmpipeRatio = seconds / MemcpySeconds();
}
#endif
} // namespace

BENCHMARK(FrameMemcpy)->Unit(benchmark::kMillisecond);
#ifdef HALCYTE_BENCH_OSMESA
BENCHMARK(LlvmpipeQuad)->ArgNames({"bilinear"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(Zi32FlatQuad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Zi32b32Quad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Zi32Texture32FastPerspective32Quad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Zi32Texture1516FastPerspective1516Quad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Zi32Texture8FastPerspectiveGouraudmono1516Quad)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

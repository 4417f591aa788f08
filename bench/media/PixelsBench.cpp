// The pixel routines against a memcpy of their destination frame, timed in
// the same run: the enlargers and the dithers within 3 memcpys, the
// cross-fades and the alpha blends within 2. The counter x_memcpy is the
// routine's time per call over the memcpy's.
#include "MemcpyTime.h"
#include "media/pixels/AlphaOverlay.h"
#include "media/pixels/BlendImages.h"
#include "media/pixels/Upscale.h"

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace
{
// The seed is fixed, so a given size yields the same bytes in every run and timings stay
// comparable.
std::vector<u8> Noise(std::size_t bytes)
{
    std::mt19937 rng(1);
    std::vector<u8> v(bytes);
    for (u8& b : v)
        b = u8(rng());
    return v;
}

// The memcpy time is measured once for each size and then kept, so routines with equal destination
// frames are divided by the same number.
double MemcpyOf(std::size_t bytes)
{
    static std::map<std::size_t, double> best;
    auto it = best.find(bytes);
    if (it == best.end())
        it = best.emplace(bytes, BestMemcpySeconds(bytes)).first;
    return it->second;
}

// Runs the benchmark loop around one call of the routine and sets the counter: total time over
// iterations, then over the memcpy's time. With 1,000 calls in 0.2 s and a memcpy of 100
// microseconds, that is 200 / 100 = 2.0.
template <typename Call>
void Measure(benchmark::State& state, std::size_t frameBytes, Call call)
{
    // Fetched before the clock starts, since the first request for a size runs the memcpy
    // measurement itself.
    const double memcpySeconds = MemcpyOf(frameBytes);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        call();
        // Makes the compiler treat the written pixels as observed, so that it cannot drop or merge
        // the stores.
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    state.counters["x_memcpy"] = d.count() / double(state.iterations()) / memcpySeconds;
}

using Enlarger = void (*)(const void*, void*, u32, u32);

// The byte counts and output size must match what the routine reads and writes, because both
// buffers are sized from them alone and the routine gets no buffer lengths.
void BM_Enlarge(benchmark::State& state, Enlarger routine, u32 sourceBytes, u32 outWidth, u32 outRows, u32 outBytes)
{
    std::vector<u8> src = Noise(std::size_t(640) * 480 * sourceBytes);
    // In little-endian 16-bit pixels the odd bytes are the high ones, so clearing their top bit
    // turns 0xFFFF into 0x7FFF. Sources of 3 or 4 bytes a pixel keep their noise.
    if (sourceBytes == 2)
        for (std::size_t i = 1; i < src.size(); i += 2)
            src[i] &= 0x7F; // valid 5-5-5 as well
    std::vector<u8> dst(std::size_t(outWidth) * outRows * outBytes);
    // The yardstick is the enlarged frame, not the source: for 800 x 600 at 2 bytes it is a memcpy
    // of 960,000 bytes, while the source has 614,400.
    Measure(state, dst.size(), [&] { routine(src.data(), dst.data(), 480, outWidth); });
}

// The counterpart of BM_Enlarge for routines that take no row count; source and destination are
// both 16-bit.
void BM_Frame(benchmark::State& state, void (*routine)(const void*, void*, u32), u32 outWidth, u32 outRows)
{
    std::vector<u8> src = Noise(std::size_t(640) * 480 * 2);
    for (std::size_t i = 1; i < src.size(); i += 2)
        src[i] &= 0x7F;
    std::vector<u8> dst(std::size_t(outWidth) * outRows * 2);
    Measure(state, dst.size(), [&] { routine(src.data(), dst.data(), outWidth); });
}

// The width and height come from the Args of the registration, and Pixel is deduced from the
// routine's signature. The destination is filled once and not restored between calls, so each call
// starts from what the last one left.
template <typename Pixel>
void BM_Fade(benchmark::State& state, void (*routine)(const Pixel*, Pixel*, u32, u32, u32, u32))
{
    const u32 w = u32(state.range(0)), h = u32(state.range(1));
    const std::vector<u8> s = Noise(std::size_t(w) * h * sizeof(Pixel));
    std::vector<u8> d = Noise(s.size());
    Measure(state, d.size(), [&] {
        routine(reinterpret_cast<const Pixel*>(s.data()), reinterpret_cast<Pixel*>(d.data()), 128, w, h, w);
    });
}

// Serves both the dithers and the alpha blends, with To deduced as the destination's pixel type.
// Only the destination counts for the memcpy: at 640 x 480 to 16 bits, 1,228,800 bytes are read
// but the yardstick is 614,400.
template <typename To>
void BM_From32(benchmark::State& state, void (*routine)(const u32*, To*, u32, u32, u32))
{
    const u32 w = u32(state.range(0)), h = u32(state.range(1));
    const std::vector<u8> s = Noise(std::size_t(w) * h * 4);
    std::vector<u8> d = Noise(std::size_t(w) * h * sizeof(To));
    Measure(state, d.size(), [&] {
        routine(reinterpret_cast<const u32*>(s.data()), reinterpret_cast<To*>(d.data()), w, h, w);
    });
}

// A mask of runs as a masked video has them: long kept and copied stretches
// with blended edges between them.
std::vector<u8> MaskRuns(u32 w, u32 h)
{
    // Two bytes for each run: its length minus one, then its level.
    std::vector<u8> runs;
    std::mt19937 rng(2);
    for (u64 left = u64(w) * h; left > 0;)
    {
        // Lengths are 1 to 256, stored less one so that 256 fits a byte as 255. The last run is
        // cut to what is left (a draw of 200 with 100 pixels left gives 100, stored as 99), so the
        // lengths add up to exactly w x h. Runs may cross row ends.
        const u32 n = u32(std::min<u64>(left, 1 + rng() % 256));
        const u32 kind = rng() % 4;
        runs.push_back(u8(n - 1));
        // About a quarter of the runs get level 0, a quarter 31, and the other half a level from 1
        // to 30.
        runs.push_back(kind == 0 ? 0 : (kind == 1 ? 31 : u8(1 + rng() % 30)));
        left -= n;
    }
    return runs;
}

template <typename Pixel>
void BM_AlphaRuns(benchmark::State& state)
{
    const u32 w = u32(state.range(0)), h = u32(state.range(1));
    // The tables and the mask are made before Measure, so their cost stays out of the figure.
    FillAlphaBlendTables(16);
    const std::vector<u8> runs = MaskRuns(w, h);
    const std::vector<u8> s = Noise(std::size_t(w) * h * sizeof(Pixel));
    std::vector<u8> d = Noise(s.size());
    Measure(state, d.size(), [&] {
        // Chosen at compile time, so the timed call has no branch on the pixel size.
        if constexpr (sizeof(Pixel) == 2)
            BlendAlphaRuns16Checked(reinterpret_cast<const u16*>(s.data()), reinterpret_cast<u16*>(d.data()),
                                    runs.data(), runs.size(), w, h, w);
        else
            BlendAlphaRuns32Checked(reinterpret_cast<const u32*>(s.data()), reinterpret_cast<u32*>(d.data()),
                                    runs.data(), runs.size(), w, h, w);
    });
}

void BM_AlphaRuns16(benchmark::State& state)
{
    BM_AlphaRuns<u16>(state);
}

void BM_AlphaRuns32(benchmark::State& state)
{
    BM_AlphaRuns<u32>(state);
}

// Continues a registration, so it starts with an arrow and leaves the semicolon to the line that
// uses it. Each pair is read back as range(0), the width, and range(1), the height.
#define SIZES ->Args({640, 480})->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMicrosecond)
} // namespace

// After the routine come the source bytes per pixel, the output width and rows, and the output
// bytes per pixel.
BENCHMARK_CAPTURE(BM_Enlarge, Upscale555To800, Upscale555To800MMX, 2, 800, 600, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Enlarge, Upscale565To800, Upscale565To800MMX, 2, 800, 600, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Enlarge, Upscale555To1024, Upscale555To1024MMX, 2, 1024, 768, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Enlarge, Upscale565To1024, Upscale565To1024MMX, 2, 1024, 768, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Enlarge, Upscale32To800, Upscale32To800MMX, 4, 800, 600, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Enlarge, Upscale32To1024, Upscale32To1024MMX, 4, 1024, 768, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Enlarge, Convert24To555W800, Convert24To555W800MMX, 3, 800, 600, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Enlarge, Convert24To555W1024, Convert24To555W1024MMX, 3, 1024, 768, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Enlarge, Convert24To565W800, Convert24To565W800MMX, 3, 800, 600, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Enlarge, Convert24To565W1024, Convert24To565W1024MMX, 3, 1024, 768, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Enlarge, Convert24To32W800, Convert24To32W800MMX, 3, 800, 600, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Enlarge, Convert24To32W1024, Convert24To32W1024MMX, 3, 1024, 768, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, Upscale555Frame800, Upscale555Frame800MMX, 800, 600)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, Upscale565Frame800, Upscale565Frame800MMX, 800, 600)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, Upscale555Frame1024, Upscale555Frame1024MMX, 1024, 768)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, Upscale565Frame1024, Upscale565Frame1024MMX, 1024, 768)->Unit(benchmark::kMicrosecond);
// These routines do not resize, so the sizes here are those of the source and the destination
// alike.
BENCHMARK_CAPTURE(BM_From32, Dither32To555, Dither32To555MMX)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_From32, Dither32To565, Dither32To565MMX)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Fade, BlendImages32, BlendImages32MMX) SIZES;
BENCHMARK_CAPTURE(BM_Fade, BlendImages565, BlendImages565MMX) SIZES;
BENCHMARK_CAPTURE(BM_Fade, BlendImages555, BlendImages555MMX) SIZES;
BENCHMARK_CAPTURE(BM_From32, BlendAlpha32, BlendAlpha32MMX) SIZES;
BENCHMARK_CAPTURE(BM_From32, BlendAlpha32To565, BlendAlpha32To565MMX) SIZES;
BENCHMARK(BM_AlphaRuns16) SIZES;
BENCHMARK(BM_AlphaRuns32) SIZES;

BENCHMARK_MAIN();

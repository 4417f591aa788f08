// Whole-image conversions of a 1024 × 768 image for the pairs the game uses,
// and FillRect over it, each beside a memcpy or memset of the destination's
// bytes. The counter x_memcpy (x_memset) is the routine's fastest time over
// the fastest time of that plain copy (fill) of the same bytes, measured in
// the same run, so that both are taken with the same warm caches.
#include "graphics/Blit.h"
#include "graphics/Draw.h"
#include "raster/MipmapImage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr u32 kWidth = 1024;
constexpr u32 kHeight = 768;

using Clock = std::chrono::steady_clock;

// The fastest of several plain copies (or fills) of n bytes, in nanoseconds.
double PlainNanoseconds(std::size_t n, bool fill)
{
    std::vector<u8> a(n, 1), b(n, 2);
    double best = 1e30;
    for (int run = 0; run < 50; ++run)
    {
        const Clock::time_point start = Clock::now();
        if (fill)
            std::memset(b.data(), run, n);
        else
            std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    return best;
}

void FillRandom(CImage& image)
{
    std::mt19937 random(1);
    const std::size_t n = std::size_t(image.pitch) * image.height * image.format.BytesPerPixel();
    for (std::size_t i = 0; i < n; ++i)
        image.data[i] = u8(random());
}

void Report(benchmark::State& state, double bestNs, std::size_t bytes, bool fill)
{
    state.SetBytesProcessed(i64(state.iterations()) * i64(bytes));
    state.counters["best_us"] = bestNs / 1000.0;
    state.counters[fill ? "x_memset" : "x_memcpy"] = bestNs / PlainNanoseconds(bytes, fill);
}

// One whole conversion of src into dst, in nanoseconds.
double TimeConvert(CImage& dst, CImage& src)
{
    const Clock::time_point start = Clock::now();
    SoftwareBlit(&dst, &src);
    benchmark::ClobberMemory();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void BM_Convert(benchmark::State& state, u32 srcId, u32 dstId, bool wide = true)
{
    SetWidePixelLoops(wide);
    const CPixelFormat sf(srcId), df(dstId);
    CMipmapImage src(kWidth, kHeight, &sf, 0, 1), dst(kWidth, kHeight, &df, 0, 1);
    FillRandom(src);
    double best = 1e30;
    for (auto _ : state)
        best = std::min(best, TimeConvert(dst, src));
    SetWidePixelLoops(true);
    Report(state, best, std::size_t(kWidth) * kHeight * df.BytesPerPixel(), false);
}

struct Pair
{
    const char* name;
    u32 srcId, dstId;
};

// The pairs that have loops of their own, on the wide and on the plain path.
constexpr Pair kFixedPairs[] = {
    {"r8g8b8_to_r5g6b5", kPixelFormatR8G8B8, kPixelFormatR5G6B5},
    {"r8g8b8_to_r5g5b5", kPixelFormatR8G8B8, kPixelFormatR5G5B5},
    {"r8g8b8_to_a8r8g8b8", kPixelFormatR8G8B8, kPixelFormatA8R8G8B8},
    {"r8g8b8_to_x8r8g8b8", kPixelFormatR8G8B8, kPixelFormatX8R8G8B8},
    {"r5g6b5_to_a8r8g8b8", kPixelFormatR5G6B5, kPixelFormatA8R8G8B8},
    {"r5g6b5_to_x8r8g8b8", kPixelFormatR5G6B5, kPixelFormatX8R8G8B8},
    {"a8r8g8b8_to_r5g6b5", kPixelFormatA8R8G8B8, kPixelFormatR5G6B5},
    {"x8r8g8b8_to_r5g6b5", kPixelFormatX8R8G8B8, kPixelFormatR5G6B5},
    {"r5g5b5_to_r5g6b5", kPixelFormatR5G5B5, kPixelFormatR5G6B5},
};

// Every pair of kFixedPairs on the plain loops (the path of processors
// without AVX2, taken here whatever the processor) of the given kind (the
// fastest the processor has, SSE2 only, or the general loop that all pairs
// took before they had loops of their own), each pair's fastest time
// over memcpy of its destination's bytes; x_memcpy is the worst pair's, which
// the label names. An iteration takes every pair in turn: converts it and
// copies its destination's bytes, alternately, five times each after one of
// each untimed, so that every pair and its memcpy are timed as often, under
// the same load and with their blocks in the caches.
void BM_PlainWorstPair(benchmark::State& state, EPlainPixelLoops loops)
{
    SetWidePixelLoops(false);
    SetPlainPixelLoops(loops);
    struct Images
    {
        CPixelFormat sf, df;
        CMipmapImage src, dst;
        double best = 1e30, bestCopy = 1e30;
        Images(u32 s, u32 d) : sf(s), df(d), src(kWidth, kHeight, &sf, 0, 1), dst(kWidth, kHeight, &df, 0, 1)
        {
            FillRandom(src);
        }
    };
    std::vector<std::unique_ptr<Images>> images;
    for (const Pair& p : kFixedPairs)
        images.push_back(std::make_unique<Images>(p.srcId, p.dstId));
    const std::size_t most = std::size_t(kWidth) * kHeight * 4;
    std::vector<u8> from(most, 1), to(most, 2);
    for (auto _ : state)
        for (auto& i : images)
        {
            const std::size_t bytes = std::size_t(kWidth) * kHeight * i->df.BytesPerPixel();
            for (int run = 0; run < 6; ++run)
            {
                const double ns = TimeConvert(i->dst, i->src);
                const Clock::time_point start = Clock::now();
                std::memcpy(to.data(), from.data(), bytes);
                benchmark::DoNotOptimize(to.data());
                benchmark::ClobberMemory();
                const double copyNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
                if (run > 0)
                {
                    i->best = std::min(i->best, ns);
                    i->bestCopy = std::min(i->bestCopy, copyNs);
                }
            }
        }
    SetWidePixelLoops(true);
    SetPlainPixelLoops(EPlainPixelLoops::kFastest);

    double worst = 0;
    std::size_t worstIndex = 0;
    for (std::size_t k = 0; k < images.size(); ++k)
    {
        const double ratio = images[k]->best / images[k]->bestCopy;
        state.counters[kFixedPairs[k].name] = ratio;
        if (ratio > worst)
        {
            worst = ratio;
            worstIndex = k;
        }
    }
    state.counters["x_memcpy"] = worst;
    state.counters["worst_us"] = images[worstIndex]->best / 1000.0;
    state.counters["its_memcpy_us"] = images[worstIndex]->bestCopy / 1000.0;
    state.SetLabel(std::string("worst ") + kFixedPairs[worstIndex].name);
}

void BM_FillRect(benchmark::State& state, u32 id)
{
    const CPixelFormat f(id);
    CMipmapImage image(kWidth, kHeight, &f, 0, 1);
    const CRect all(0, 0, kWidth - 1, kHeight - 1);
    u32 n = 0;
    double best = 1e30;
    for (auto _ : state)
    {
        const CColor c(0xFF102030 + n++);
        const Clock::time_point start = Clock::now();
        FillRect(&image, &all, &c);
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    Report(state, best, std::size_t(kWidth) * kHeight * f.BytesPerPixel(), true);
}

void BM_Plain(benchmark::State& state, std::size_t bytes, bool fill)
{
    std::vector<u8> a(bytes, 1), b(bytes, 2);
    for (auto _ : state)
    {
        if (fill)
            std::memset(b.data(), int(state.iterations()), bytes);
        else
            std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(bytes));
}
} // namespace

BENCHMARK_CAPTURE(BM_Plain, memcpy_2MiB_16bit, std::size_t(kWidth) * kHeight * 2, false);
BENCHMARK_CAPTURE(BM_Plain, memcpy_3MiB_32bit, std::size_t(kWidth) * kHeight * 4, false);
BENCHMARK_CAPTURE(BM_Plain, memset_2MiB_16bit, std::size_t(kWidth) * kHeight * 2, true);
BENCHMARK_CAPTURE(BM_Plain, memset_3MiB_32bit, std::size_t(kWidth) * kHeight * 4, true);

BENCHMARK_CAPTURE(BM_Convert, r8g8b8_to_r5g6b5, kPixelFormatR8G8B8, kPixelFormatR5G6B5);
BENCHMARK_CAPTURE(BM_Convert, r8g8b8_to_r5g5b5, kPixelFormatR8G8B8, kPixelFormatR5G5B5);
BENCHMARK_CAPTURE(BM_Convert, r8g8b8_to_a8r8g8b8, kPixelFormatR8G8B8, kPixelFormatA8R8G8B8);
BENCHMARK_CAPTURE(BM_Convert, r5g6b5_to_a8r8g8b8, kPixelFormatR5G6B5, kPixelFormatA8R8G8B8);
BENCHMARK_CAPTURE(BM_Convert, a8r8g8b8_to_r5g6b5, kPixelFormatA8R8G8B8, kPixelFormatR5G6B5);
BENCHMARK_CAPTURE(BM_Convert, r5g5b5_to_r5g6b5, kPixelFormatR5G5B5, kPixelFormatR5G6B5);

// The plain loops, which processors without AVX2 run.
BENCHMARK_CAPTURE(BM_Convert, r8g8b8_to_r5g6b5_plain, kPixelFormatR8G8B8, kPixelFormatR5G6B5, false);
BENCHMARK_CAPTURE(BM_Convert, r5g6b5_to_a8r8g8b8_plain, kPixelFormatR5G6B5, kPixelFormatA8R8G8B8, false);
BENCHMARK_CAPTURE(BM_Convert, a8r8g8b8_to_r5g6b5_plain, kPixelFormatA8R8G8B8, kPixelFormatR5G6B5, false);
BENCHMARK_CAPTURE(BM_PlainWorstPair, fastest, EPlainPixelLoops::kFastest)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_PlainWorstPair, sse2_only, EPlainPixelLoops::kSse2)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_PlainWorstPair, general_loop, EPlainPixelLoops::kGeneral)->MinTime(3.0);

BENCHMARK_CAPTURE(BM_FillRect, r5g6b5, kPixelFormatR5G6B5);
BENCHMARK_CAPTURE(BM_FillRect, r8g8b8, kPixelFormatR8G8B8);
BENCHMARK_CAPTURE(BM_FillRect, x8r8g8b8, kPixelFormatX8R8G8B8);
BENCHMARK_CAPTURE(BM_FillRect, r3g3b2, kPixelFormatR3G3B2);

BENCHMARK_MAIN();

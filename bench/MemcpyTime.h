#pragma once
// The peer the benchmarks measure a frame against: a memcpy of the same
// bytes, timed in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <vector>

// Seconds per memcpy of `bytes` (in the cache once warm), the best of five
// timed runs of twenty copies.
inline double BestMemcpySeconds(std::size_t bytes)
{
    std::vector<unsigned char> from(bytes, 1), to(bytes);
    double best = 1e9;
    for (int run = 0; run < 5; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i)
        {
            std::memcpy(to.data(), from.data(), to.size());
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
        best = std::min(best, d.count() / 20);
    }
    return best;
}

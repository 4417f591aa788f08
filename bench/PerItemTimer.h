#pragma once
// A benchmark timer that reports nanoseconds per item (ns_per_item) beside the
// items per second, for benchmarks whose iterations handle many items.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

// Times the benchmark loop and reports nanoseconds per item (ns_per_item)
// beside the items per second.
class CPerItemTimer
{
public:
    CPerItemTimer(benchmark::State& state, double itemsPerIteration)
        : m_State(state), m_Items(itemsPerIteration), m_Start(std::chrono::steady_clock::now())
    {
    }
    ~CPerItemTimer()
    {
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - m_Start).count();
        const double items = static_cast<double>(m_State.iterations()) * m_Items;
        m_State.SetItemsProcessed(static_cast<int64_t>(items));
        m_State.counters["ns_per_item"] = items > 0 ? ns / items : 0.0;
    }

private:
    benchmark::State& m_State;
    double m_Items;
    std::chrono::steady_clock::time_point m_Start;
};

#pragma once
// The CPU time of the whole process (every thread), for the benchmarks whose
// work runs on threads of its own.
#include <ctime>

inline double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

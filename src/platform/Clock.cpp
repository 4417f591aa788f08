#include "platform/Clock.h"

#include "host/System.h"
#include "platform/Exception.h"

#include <atomic>

namespace
{
// Counts per second of the counter in use; 0 until InitClock succeeds.
std::atomic<double> s_Frequency{0.0};
} // namespace

void InitClock()
{
    // The processor's time-stamp counter is not used: its rate is not
    // guaranteed to be steady across cores and power states, while the
    // monotonic counter is, and reading it costs about the same.
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency))
        throw Halcyte::CException("Win32 clock initialization failed.");
    s_Frequency.store(static_cast<double>(frequency.QuadPart), std::memory_order_release);
}

double GetClockTime()
{
    double frequency = s_Frequency.load(std::memory_order_acquire);
    if (frequency == 0.0)
    {
        InitClock();
        frequency = s_Frequency.load(std::memory_order_acquire);
    }
    LARGE_INTEGER count;
    if (!QueryPerformanceCounter(&count))
        return 0.0;
    // The counter as an unsigned 64-bit value: high word times 2^32 plus the
    // low word.
    const u64 value = static_cast<u64>(count.QuadPart);
    const double counts = static_cast<double>(static_cast<u32>(value >> 32)) * 4294967296.0 +
                          static_cast<double>(static_cast<u32>(value));
    return counts / frequency;
}

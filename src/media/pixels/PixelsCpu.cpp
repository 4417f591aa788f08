/*
 * Allows AVX2 only when a once-cached processor check and a runtime switch agree.
 */
#include "media/pixels/PixelsCpu.h"

#include <atomic>

namespace
{
std::atomic<bool> g_Avx2{true};
} // namespace

void SetPixelsAvx2(bool on)
{
    // Relaxed order suffices: the flag publishes no other data.
    g_Avx2.store(on, std::memory_order_relaxed);
}

bool PixelsUseAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && g_Avx2.load(std::memory_order_relaxed);
}

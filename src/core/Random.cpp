/*
 * Steps a wrapping 32-bit state and returns its bits 16 to 30.
 */
#include "core/Random.h"

namespace
{
u32 s_Next = 1;
}

void SeedEngineRandom(u32 seed)
{
    s_Next = seed;
}

i32 EngineRandom()
{
    s_Next = s_Next * 1103515245u + 12345u;
    return static_cast<i32>((s_Next / 65536u) % 32768u);
}

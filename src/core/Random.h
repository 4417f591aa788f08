#pragma once
// The engine's one random generator, with the 15-bit contract of the C
// library's rand and srand: values 0 to 32767 from the classic linear
// congruential rule, so that a seeded run repeats itself on every host.
// Before any seed the generator runs as if seeded with 1. Main thread only.
#include "host/Types.h"

constexpr i32 kEngineRandMax = 32767;

void SeedEngineRandom(u32 seed);
// The next value, 0 to kEngineRandMax.
i32 EngineRandom();

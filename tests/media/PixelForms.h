#pragma once
// Runs a check under both forms of the pixel routines, the AVX2 one (where
// the processor has it) and the plain one, and leaves AVX2 on.
#include "host/Types.h"
#include "media/pixels/PixelsCpu.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

template <typename Check>
void ForEachPixelForm(Check&& check)
{
    for (bool avx2 : {true, false})
    {
        SCOPED_TRACE(avx2 ? "AVX2 form" : "plain form");
        SetPixelsAvx2(avx2);
        check();
    }
    SetPixelsAvx2(true);
}

// n values of T from a seeded generator.
template <typename T>
std::vector<T> Random(std::size_t n, u32 seed)
{
    std::mt19937 rng(seed);
    std::vector<T> v(n);
    for (T& x : v)
        x = T(rng());
    return v;
}

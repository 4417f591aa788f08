#pragma once
// Table-driven square roots of the lighting and texture-coordinate stages:
// 16-bit table entries read from the start-up tables of MathTables and
// used as they are (no refinement step). The index keeps 11 mantissa bits of
// the argument, so a result is within 2^-12 of the exact one. Arguments are
// finite and >= 0.
#include "graphics/MathTables.h"
#include "graphics/Vector.h"
#include "host/Types.h"

#include <bit>

// 0 for 0; else sqrt(x) (exact for powers of four). Inline: the lighting
// passes call it per vertex and per light.
inline float FastSqrt(float x)
{
    if (x == 0.0f)
        return 0.0f;
    const u32 b = std::bit_cast<u32>(x);
    const u32 bits = (((b + 0x3F800000u) >> 1) & 0x7F800000u) | (u32(SqrtTable[SqrtTableIndex(b)]) << 7);
    return std::bit_cast<float>(bits);
}
// 0 for 0; else 1/sqrt(x). For a power of four the exact
// result lies just outside the binade the exponent formula assumes; the
// table's entry for mantissa 0 holds 0xFFFF, so 1.0 gives 0x3F7FFF80 and 4.0
// gives 0.5 - 2^-18, never half the root.
inline float FastInvSqrt(float x)
{
    if (x == 0.0f)
        return 0.0f;
    const u32 b = std::bit_cast<u32>(x);
    const u32 bits =
        ((0x5F000000u - ((b >> 23) << 22)) & 0xFF800000u) | (u32(InvSqrtTable[SqrtTableIndex(b)]) << 7);
    return std::bit_cast<float>(bits);
}
// v × FastInvSqrt(|v|²); the zero vector stays zero, a unit vector stays unit
// to the table step.
C3DVector NormalizeFast(const C3DVector& v);

#include "graphics/FastSqrt.h"

#include "graphics/MathTables.h"

#include <bit>

float FastSqrt(float x)
{
    if (x == 0.0f)
        return 0.0f;
    const u32 b = std::bit_cast<u32>(x);
    const u32 bits = (((b + 0x3F800000u) >> 1) & 0x7F800000u) | (u32(SqrtTable[SqrtTableIndex(b)]) << 7);
    return std::bit_cast<float>(bits);
}

float FastInvSqrt(float x)
{
    if (x == 0.0f)
        return 0.0f;
    const u32 b = std::bit_cast<u32>(x);
    const u32 bits =
        ((0x5F000000u - ((b >> 23) << 22)) & 0xFF800000u) | (u32(InvSqrtTable[SqrtTableIndex(b)]) << 7);
    return std::bit_cast<float>(bits);
}

C3DVector NormalizeFast(const C3DVector& v) { return v * FastInvSqrt(v.SquaredLength()); }

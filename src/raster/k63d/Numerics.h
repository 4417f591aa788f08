#pragma once
// The number forms of the 3DNow! class (raster/k63d): single precision with
// every operation rounded to nearest, one reciprocal, one float-to-integer
// conversion, the 2^31 scale by the exponent field and the side predicate on
// bit patterns. The class's sources are built with -frounding-math and
// -ffp-contract=off, so that each f32 operation is rounded where it is
// written, under the mode that CNearestMode holds.
#include "host/Types.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <xmmintrin.h>

namespace K63D
{
// 1/x to nearest: at least as precise as the processor's estimate, which is
// all the routines rely on. The reciprocal of +-0 is +-FLT_MAX, so a
// triangle without area gets extreme but finite gradients.
inline float Rcp(float x)
{
    if (x == 0.0f)
        return std::signbit(x) ? -FLT_MAX : FLT_MAX;
    return 1.0f / x;
}

// Truncation toward zero, saturating: 2^31 and above give 0x7FFFFFFF, -2^31
// and below 0x80000000, a NaN 0x80000000.
inline i32 Cvt(float x)
{
    // The SSE conversion gives 0x80000000 for every value out of range and
    // for a NaN; only the positive side needs mending.
    const i32 r = _mm_cvtt_ss2si(_mm_set_ss(x));
    return (r == i32(0x80000000u) && x > 0.0f) ? 0x7FFFFFFF : r;
}

// x times 2^31 by adding 31 to the exponent field (0x0F800000 added to the
// bit pattern): exact for normal values; +0 becomes 2^-96, which converts
// to 0.
inline float Scale31(float x)
{
    return std::bit_cast<float>(std::bit_cast<u32>(x) + 0x0F800000u);
}

// "a greater than b", on the bit patterns: signed order when a's sign bit
// is clear; when both are negative the reversed unsigned order, in which a
// equal to b counts as greater. The edge whose value is greater is the
// right edge.
inline bool Greater(float a, float b)
{
    const u32 ua = std::bit_cast<u32>(a), ub = std::bit_cast<u32>(b);
    if ((ua & 0x80000000u) == 0)
        return i32(ua) > i32(ub);
    if ((ub & 0x80000000u) == 0)
        return false;
    return ua <= ub;
}

// Holds MXCSR at round-to-nearest with every exception masked (no flush to
// zero) for its scope and puts the caller's value back on every exit; a
// caller already in that mode (the usual case) pays no MXCSR load. The x87
// control word is neither loaded nor read.
class CNearestMode
{
public:
    CNearestMode() : m_Saved(_mm_getcsr())
    {
        if ((m_Saved & ~0x3Fu) != kNearest)
            _mm_setcsr(kNearest);
    }
    ~CNearestMode()
    {
        if ((m_Saved & ~0x3Fu) != kNearest)
            _mm_setcsr(m_Saved);
    }
    CNearestMode(const CNearestMode&) = delete;
    CNearestMode& operator=(const CNearestMode&) = delete;

private:
    static constexpr unsigned int kNearest = 0x1F80u;
    unsigned int m_Saved;
};
} // namespace K63D

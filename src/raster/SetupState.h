#pragma once
// The processor-class rasterizer's own working record, one static instance
// shared by every class set-up, row walker and span (MMX, Pentium II and
// III, and the 3DNow! classes that take these pieces): the edges of the
// triangle being drawn, the span in progress, the lines it is drawn on and
// the fixed-point forms of the gradients. The float gradients, the bound
// images and the clip live in RasterState; the vertices in RasterVertex
// (x, y, w = q, u, v, c2 = the intensity "blue"). Nothing is re-entrant:
// main thread only, one fan at a time.
//
// Number mode: a class draw runs under CTowardZeroMode, double arithmetic
// (53-bit intermediates) with every f32 store and every conversion rounding
// toward zero, exceptions masked. Float-to-integer conversions go through
// ClassTrunc: an infinity, a NaN or a value outside the 32-bit range gives
// 0x80000000. The sources that compute in this mode are built with
// -frounding-math, so that the compiler neither folds nor reorders across
// the mode.
#include "host/FloatConvert.h"
#include "host/Types.h"
#include "raster/RasterState.h"

#include <bit>
#include <cstring>
#include <emmintrin.h>

// One edge of the current triangle. A left edge carries every attribute of
// its variant; a right edge needs only x and dxdy.
struct EdgeRecord
{
    i32 firstRow; // first target row, clipped
    i32 endRow;   // row after the last, clipped
    float x;      // x at the centre of the current row, with the +0.5 bias
    float q;      // reciprocal depth (FastPerspective), or q x 2^31 (Linear depth)
    float dxdy;
    float dqdy;
    float u; // texture fixed point (times q for FastPerspective)
    float v;
    float dudy;
    float dvdy;
    float intensity; // 0 to 32767 (Gouraudmono)
    float didy;
};

struct CSetupState
{
    // Constants.
    float half[2] = {0.5f, 0.5f};
    float intensityScale[2] = {32767.0f, 32767.0f};
    float depthScale = 2147483648.0f; // 2^31
    float runLength[2] = {32.0f, 32.0f};
    u16 fpuControl = 0x0E7F;   // the mode of a draw: toward zero, 53 bits, masked
    u16 sseControl = 0x7F80;   // its MXCSR form
    float depthToW = 2147483520.0f; // the largest f32 below 2^31
    float shadowDepthScale = 32767.0f;

    // The current triangle.
    i32 row0 = 0, row1 = 0, row2 = 0;
    EdgeRecord edgeA{}, edgeB{}, edgeC{};
    EdgeRecord* leftEdge = nullptr;  // the part being walked
    EdgeRecord* rightEdge = nullptr;
    EdgeRecord* nextLeftEdge = nullptr; // null: the triangle has one part
    EdgeRecord* nextRightEdge = nullptr;
    i32 partEndRow = 0;
    i32 rowsLeft = 0;
    u8* destLine = nullptr;
    u8* depthLine = nullptr;

    // The span: first column and the column after the last.
    i32 spanLeft = 0;
    i32 spanRight = 0;

    // Fixed-point gradients, from the unrounded gradients.
    i32 dudxFixed = 0; // trunc(dudx) << 6
    i32 dvdxFixed = 0;
    i32 dudxPair[2] = {};
    i32 dvdxPair[2] = {};
    i32 didxFixed = 0;  // trunc(didx) & 0xFFFF
    u16 didxPair[4] = {}; // (2 x didxFixed) mod 2^16
    i32 dqdxFixed = 0;  // per-pixel step of the 32-bit depth value
    u32 dqdxRotated = 0;

    // FastPerspective: the exact (u, v) at the first pixel of each 32-pixel
    // run, k as a float and the f32 nearest 1/k (entry 0 holds 0).
    i32 runTable[128][2] = {};
    float countAsFloat[64][2] = {};
    float countReciprocal[64][2] = {};

    // The fixed-point steps of four pixels at once, for the spans that go
    // through four pixels a group: lane i holds i x step (mod 2^32), for the
    // steps dudxFixed, dvdxFixed (Linear) and dqdxFixed. A span sets a ramp
    // again (SetRamp) when its step is not the one in lane 1: once per
    // triangle, whoever set the steps.
    alignas(16) u32 dudxRamp[4] = {};
    alignas(16) u32 dvdxRamp[4] = {};
    alignas(16) u32 dqdxRamp[4] = {};

    CSetupState();
};

extern CSetupState SetupState;

// Holds MXCSR at 0x7F80 (toward zero, every exception masked) for its scope
// and puts the caller's value back on every exit. The x87 control word is
// never touched.
class CTowardZeroMode
{
public:
    CTowardZeroMode() : m_Saved(_mm_getcsr()) { _mm_setcsr(SetupState.sseControl); }
    ~CTowardZeroMode() { _mm_setcsr(m_Saved); }
    CTowardZeroMode(const CTowardZeroMode&) = delete;
    CTowardZeroMode& operator=(const CTowardZeroMode&) = delete;

private:
    unsigned int m_Saved;
};

// The class rasterizer's one float-to-integer conversion: TruncateToInt32's
// answer (the truncating conversion's own, 0x80000000 for a NaN or a value
// out of range) in one instruction, without its range test.
inline i32 ClassTrunc(double value)
{
    return _mm_cvttsd_si32(_mm_set_sd(value));
}

// The walk of a span four pixels at once, for the SSE2 spans of every
// class: the texture coordinates, depth values and intensity lanes of the
// group's pixels in lanes 0 to 3 (an intensity lane's u16 in the low half
// of its 32 bits, the pairs' lanes A, B, A, B), with their steps to the
// next group: 4 du, 4 dv, 4 dz and, twice, the saturating step of a pair.
struct CPixelGroup
{
    __m128i u, v, z, lanes;
    __m128i du4, dv4, dz4, laneStep;

    // The texel indices before their shift.
    __m128i Index(__m128i uMask, __m128i vMask) const
    {
        return _mm_or_si128(_mm_and_si128(u, uMask), _mm_and_si128(v, vMask));
    }
    template <bool Depth, bool Shade> void Next()
    {
        if constexpr (Depth)
            z = _mm_add_epi32(z, dz4);
        if constexpr (Shade)
            lanes = _mm_adds_epi16(_mm_adds_epi16(lanes, laneStep), laneStep);
        u = _mm_add_epi32(u, du4);
        v = _mm_add_epi32(v, dv4);
    }
};

// ramp[i] = i x step, modulo 2^32.
inline void SetRamp(u32 (&ramp)[4], i32 step)
{
    for (u32 i = 0; i < 4; ++i)
        ramp[i] = i * u32(step);
}

// q x 2^31 by adding 31 to the f32's exponent field (0x0F800000 added to its
// bit pattern): exact for normal values.
inline float ScaleExponent31(float q)
{
    return std::bit_cast<float>(std::bit_cast<u32>(q) + 0x0F800000u);
}

inline u32 RotateLeft16(i32 value)
{
    return std::rotl(u32(value), 16);
}

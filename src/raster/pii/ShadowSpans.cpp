// The shadow spans of the Pentium II and III rows. Lanes, as the shadow
// lanes of RasterState: 0 the light-space w (the divisor), 2 the map
// column's numerator, 3 the map row's; the matrix rows are m[0..3] the
// change per target row, m[4..7] per column, m[8..11] the values at row 0
// and m[12..15] the added row. Per pixel: w = depthToW / z, s = 1 / (m12 +
// P0 w), column trunc((m14 + P2 w) s + offsetU), row trunc((m15 + P3 w) s +
// offsetV), both tested against minus the map's size; the pixel's own depth
// trunc(s x 32767) against the map's texel and the bias.
#include "raster/ClassRoutines.h"
#include "raster/SetupState.h"
#include "raster/UnalignedPixels.h"

#include <xmmintrin.h>

namespace
{
// The map's texel at (column, row), both already tested inside the map.
u32 MapTexel(u32 column, u32 row)
{
    const RasterStateRecord& s = RasterState;
    return UnalignedPixels::Load16(s.textureData + (std::size_t(row) << s.texPitchShift) + 2 * std::size_t(column));
}

// m - d > bias, in the processor's 32-bit arithmetic.
bool Occluded(u32 texel, i32 d)
{
    return i32(texel - u32(d)) > RasterState.shadowBias;
}
} // namespace

void ShadowFlatPII()
{
    const CSetupState& ss = SetupState;
    const RasterStateRecord& s = RasterState;
    const float* m = s.shadowMatrix;
    const double x0 = double(ss.spanLeft); // no pixel-centre offset
    double p0 = double(m[4]) * x0 + double(s.shadowRowC);
    double p2 = double(m[6]) * x0 + double(s.shadowRowA);
    double p3 = double(m[7]) * x0 + double(s.shadowRowB);
    const double toW = double(ss.depthToW);
    const u16 colour = u16(s.flatColor);
    u8* pixel = ss.destLine + std::ptrdiff_t(ss.spanLeft) * 2;
    const u8* depth = ss.depthLine + std::ptrdiff_t(ss.spanLeft) * 4;
    for (i32 x = ss.spanLeft; x < ss.spanRight; ++x, pixel += 2, depth += 4)
    {
        // Unsigned: 0x80000000 is the depth of q = 1.0, not -2^31. An
        // entry of 0 gives an infinite w, and every coordinate -2^31.
        const double w = toW / double(UnalignedPixels::Load32(depth));
        const double sInv = 1.0 / (double(m[12]) + p0 * w);
        const i32 mu = ClassTrunc((double(m[14]) + p2 * w) * sInv + double(s.shadowOffsetU));
        if ((u32(mu) & s.texWidthMask) == 0)
        {
            const i32 mv = ClassTrunc((double(m[15]) + p3 * w) * sInv + double(s.shadowOffsetV));
            if ((u32(mv) & s.texHeightMask) == 0)
            {
                const i32 d = ClassTrunc(sInv * double(ss.shadowDepthScale));
                if (Occluded(MapTexel(u32(mu), u32(mv)), d))
                    UnalignedPixels::Store16(pixel, colour);
            }
        }
        p0 += double(m[4]);
        p2 += double(m[6]);
        p3 += double(m[7]);
    }
}

void ShadowFlatPIII()
{
    const CSetupState& ss = SetupState;
    const RasterStateRecord& s = RasterState;
    const float* m = s.shadowMatrix;
    // The SSE form: single precision, the four lanes together (lane 1 is
    // carried and never used), reciprocal estimates in place of divisions.
    // The set-up's mode guard already holds MXCSR at sseControl.
    const __m128 x0 = _mm_set1_ps(float(ss.spanLeft));
    const __m128 xRow = _mm_loadu_ps(m + 4);
    const __m128 added = _mm_loadu_ps(m + 12);
    __m128 lanes = _mm_add_ps(_mm_mul_ps(xRow, x0), _mm_setr_ps(s.shadowRowC, 0.0f, s.shadowRowA, s.shadowRowB));
    const __m128 toW = _mm_set_ss(ss.depthToW);
    const float offsetU = s.shadowOffsetU, offsetV = s.shadowOffsetV;
    const u16 colour = u16(s.flatColor);
    u8* pixel = ss.destLine + std::ptrdiff_t(ss.spanLeft) * 2;
    const u8* depth = ss.depthLine + std::ptrdiff_t(ss.spanLeft) * 4;
    for (i32 x = ss.spanLeft; x < ss.spanRight; ++x, pixel += 2, depth += 4)
    {
        const __m128 z = _mm_set_ss(float(i64(UnalignedPixels::Load32(depth)))); // unsigned
        const __m128 w = _mm_mul_ss(_mm_rcp_ss(z), toW);
        const __m128 l = _mm_add_ps(added, _mm_mul_ps(lanes, _mm_shuffle_ps(w, w, 0)));
        alignas(16) float v[4];
        _mm_store_ps(v, l);
        const float sInv = _mm_cvtss_f32(_mm_rcp_ss(l));
        const i32 mu = ClassTrunc(double(v[2] * sInv + offsetU));
        if ((u32(mu) & s.texWidthMask) == 0)
        {
            const i32 mv = ClassTrunc(double(v[3] * sInv + offsetV));
            if ((u32(mv) & s.texHeightMask) == 0)
            {
                const i32 d = ClassTrunc(double(sInv * ss.shadowDepthScale));
                if (Occluded(MapTexel(u32(mu), u32(mv)), d))
                    UnalignedPixels::Store16(pixel, colour);
            }
        }
        lanes = _mm_add_ps(lanes, xRow);
    }
}

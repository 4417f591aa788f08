#pragma once
// What a 3D span routine finds in RasterState and how it derives its start
// values, shared by every span family (C and processor classes):
// - the row: targetLine (x = 0 of the row), depthLine for the depth image;
// - the columns [spanFirstX, spanEndX), never empty;
// - currentLeft: the left edge with x, w (1/w, scaled by 2^31 unless the
//   row is FastPerspective), u, v (scaled by uScale, vScale; times w for
//   FastPerspective) and i (0 to 32767) at this row's sample point;
// - the x gradients dwdx, dudx, dvdx, didx and their fixed-point forms.
// Every float-to-integer step truncates toward zero without touching the
// rounding mode. Values that reach 2^31 (a 1.31 depth, a texel coordinate
// before its << 6) take the low 32 bits of a 64-bit truncation; the others
// go through TruncateToInt32. Shifts are of unsigned values only.
#include "host/FloatConvert.h"
#include "raster/RasterState.h"
#include "raster/UnalignedPixels.h"

#include <cstring>

namespace SpanContract
{
inline constexpr double kDepthScale = 2147483648.0; // 2^31

// Pixels and depths of any alignment.
using UnalignedPixels::Load16;
using UnalignedPixels::Load32;
using UnalignedPixels::Store16;
using UnalignedPixels::Store32;

// The low 32 bits of the value truncated to 64 bits; 0 beyond the 64-bit
// range and for a NaN (the low half of the processor's 0x8000000000000000).
inline u32 TruncateLow32(double value)
{
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0))
        return 0;
    return u32(u64(i64(value)));
}

// The distance from the left edge to the centre of the span's first pixel
// (both carry the half-pixel bias).
inline double Distance()
{
    const RasterStateRecord& s = RasterState;
    return double(float(s.spanFirstX + 1) - s.currentLeft->x);
}

// 1/w in 1.31 at the first pixel: Linear rows carry the 2^31 scale in w,
// FastPerspective rows apply it here. Stepped by dwdxFixed after every
// pixel and never resynchronised.
inline u32 LinearDepth(double d)
{
    const RasterStateRecord& s = RasterState;
    return TruncateLow32(d * double(s.dwdx) + double(s.currentLeft->w));
}
inline u32 PerspectiveDepth(double d)
{
    const RasterStateRecord& s = RasterState;
    return TruncateLow32(double(float(d * double(s.dwdx) + double(s.currentLeft->w))) * kDepthScale);
}
inline u32 StepDepth(u32 z)
{
    return z + u32(RasterState.dwdxFixed);
}

// Linear texture coordinates at the first pixel, in the packed form.
inline void LinearStart(double d, u32& u, u32& v)
{
    const RasterStateRecord& s = RasterState;
    u = TruncateLow32(d * double(s.dudx) + double(s.currentLeft->u)) << 6;
    v = TruncateLow32(d * double(s.dvdx) + double(s.currentLeft->v)) << 6;
}
// One pixel along x: u keeps its column bits only, so that its carry never
// reaches the row bits of v.
inline void LinearStep(u32& u, u32& v)
{
    u = (u & RasterState.uMask[0]) + RasterState.dudxFixed;
    v += RasterState.dvdxFixed;
}
// Row x 2^lw + column of the packed coordinates; both wrap (tile).
inline u32 TexelIndex(u32 u, u32 v)
{
    const RasterStateRecord& s = RasterState;
    return u32(u64((u & s.uMask[0]) | (v & s.vMask[0])) >> s.texShift); // 32 gives 0
}

// The intensity at the first pixel (0 to 32767 inside the triangle), its
// step, and the shade level 0 to 31 that the spans use.
inline i32 Intensity(double d)
{
    const RasterStateRecord& s = RasterState;
    return TruncateToInt32(d * double(s.didx) + double(s.currentLeft->i));
}
inline i32 StepIntensity(i32 i)
{
    return i32(u32(i) + u32(RasterState.didxFixed));
}
inline u32 ShadeLevel(i32 i)
{
    return i < 0 ? 0 : i > 32767 ? 31 : u32(i) >> 10;
}

// Perspective-correct texture coordinates of a FastPerspective span: exact
// at the first pixel, every 32 pixels and at the span's end, linear in
// between; one division per block of 32 and two for the tail.
class CPerspectiveWalk
{
public:
    CPerspectiveWalk() = default;
    // Starts at the span's first pixel; the span has n pixels.
    void Begin(double d, i32 n)
    {
        const RasterStateRecord& s = RasterState;
        m_Z = float(d * double(s.dwdx) + double(s.currentLeft->w));
        m_U = float(d * double(s.dudx) + double(s.currentLeft->u));
        m_V = float(d * double(s.dvdx) + double(s.currentLeft->v));
        const double w = 1.0 / double(m_Z);
        m_UStart = TruncateLow32(w * double(m_U));
        m_VStart = TruncateLow32(w * double(m_V));
        m_Blocks = n >> 5;
        m_Rest = n & 31;
    }
    // z in 1.31 at the first pixel.
    u32 Depth() const { return TruncateLow32(double(m_Z) * kDepthScale); }
    i32 Blocks() const { return m_Blocks; }
    i32 Rest() const { return m_Rest; }

    // The next 32 pixels: packed start u, v and their steps.
    void NextBlock(u32& u, u32& v, u32& du, u32& dv)
    {
        const RasterStateRecord& s = RasterState;
        m_Z = float(double(m_Z) + double(s.dwdx32));
        m_U = float(double(m_U) + double(s.dudx32));
        m_V = float(double(m_V) + double(s.dvdx32));
        const double w = 1.0 / double(m_Z);
        const u32 uNext = TruncateLow32(w * double(m_U));
        const u32 vNext = TruncateLow32(w * double(m_V));
        du = BlockStep(uNext - m_UStart);
        dv = BlockStep(vNext - m_VStart);
        u = m_UStart << 6;
        v = m_VStart << 6;
        m_UStart = uNext;
        m_VStart = vNext;
    }
    // The last Rest() pixels, ending at the exact value of the pixel after
    // the span.
    void Tail(u32& u, u32& v, u32& du, u32& dv) const
    {
        const RasterStateRecord& s = RasterState;
        const double r = double(m_Rest);
        const float we = float(1.0 / (r * double(s.dwdx) + double(m_Z)));
        const float q = float(1.0 / r);
        const u32 ue = TruncateLow32((r * double(s.dudx) + double(m_U)) * double(we));
        const u32 ve = TruncateLow32((r * double(s.dvdx) + double(m_V)) * double(we));
        du = u32(TruncateToInt32(double(float(double(i32(ue - m_UStart))) * double(q)))) << 6;
        dv = u32(TruncateToInt32(double(float(double(i32(ve - m_VStart))) * double(q)))) << 6;
        u = m_UStart << 6;
        v = m_VStart << 6;
    }

private:
    // ((next - start) >> 5, arithmetic) << 6, on the unsigned form.
    static u32 BlockStep(u32 difference)
    {
        const u32 shifted = (difference >> 5) | (difference & 0x80000000u ? 0xF8000000u : 0u);
        return shifted << 6;
    }

    float m_Z = 0.0f;
    float m_U = 0.0f;
    float m_V = 0.0f;
    u32 m_UStart = 0;
    u32 m_VStart = 0;
    i32 m_Blocks = 0;
    i32 m_Rest = 0;
};
} // namespace SpanContract

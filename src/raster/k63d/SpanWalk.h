#pragma once
// The walk shared by the textured spans of the 3DNow! rows: the start values
// at the first pixel centre (dx = (spanLeft + 1) - left.x), the intensity
// lanes, and the texel coordinates stepped linearly (the scan loop's fixed
// steps) or by perspective blocks: exact at the first pixel and at every
// 32nd, linear between, the remainder of m >= 2 pixels stepped to its last
// pixel by countReciprocal[m - 1]. Depth and intensity run on across the
// blocks. Include only from sources built with -frounding-math.
#include "raster/SetupState.h"
#include "raster/k63d/Numerics.h"

namespace K63D
{
inline i16 AddSaturate(i16 a, i16 b)
{
    const i32 sum = i32(a) + i32(b);
    return i16(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
}

// The two intensity lanes of the first pair and their per-pair step: lane 0
// is trunc(intensity at the first pixel) cut to 16 bits, lane 1 lane 0 +
// iStep modulo 2^16 on the linear spans and saturating on the perspective
// ones; each pair adds iStep2 (didxPair) saturating.
struct CLanes
{
    i16 a, b, step;
};

template <bool Perspective> CLanes StartLanes(const EdgeRecord& l, float dx)
{
    const CSetupState& ss = SetupState;
    const i32 iStart = Cvt(l.intensity + RasterState.didx * dx);
    const i16 step = i16(u16(ss.didxFixed));
    CLanes lanes{};
    lanes.a = i16(u16(iStart));
    lanes.b = Perspective ? AddSaturate(lanes.a, step) : i16(u16(u32(iStart) + u32(step)));
    lanes.step = i16(ss.didxPair[0]);
    return lanes;
}

// Walks the current span through run: run.z takes the first pixel's depth
// value when Depth, then run.Pixels(m, u, v, du, dv) draws m pixels from the
// fixed-point coordinates (u, v) stepped by (du, dv), the calls covering the
// span in order, each but the last of even length. KeepPairSteps: the
// perspective block's pair steps are left in dudxPair and dvdxPair, where
// the rows that need their registers for colour arithmetic keep them.
template <bool Perspective, bool Depth, bool KeepPairSteps, class Run>
[[gnu::always_inline]] inline void Walk(Run& run, const EdgeRecord& l, i32 n, float dx)
{
    CSetupState& ss = SetupState;
    const RasterStateRecord& s = RasterState;
    if constexpr (!Perspective)
    {
        if constexpr (Depth)
            run.z = u32(Cvt(l.q + s.dwdx * dx));
        const u32 u0 = u32(Cvt(l.u + s.dudx * dx)) << 6;
        const u32 v0 = u32(Cvt(l.v + s.dvdx * dx)) << 6;
        run.Pixels(n, u0, v0, u32(ss.dudxFixed), u32(ss.dvdxFixed));
    }
    else
    {
        const auto keep = [&ss](u32 du, u32 dv)
        {
            if constexpr (KeepPairSteps)
            {
                ss.dudxPair[0] = ss.dudxPair[1] = i32(2 * du);
                ss.dvdxPair[0] = ss.dvdxPair[1] = i32(2 * dv);
            }
        };
        // 1/w, u/w and v/w at the first pixel; the exact coordinates there
        // and at every 32nd pixel, linear between.
        float z = l.q + s.dwdx * dx;
        float u = l.u + s.dudx * dx;
        float v = l.v + s.dvdx * dx;
        float r = Rcp(z);
        float uS = u * r, vS = v * r;
        u32 uc = u32(Cvt(uS)) << 6, vc = u32(Cvt(vS)) << 6;
        if constexpr (Depth)
            run.z = u32(Cvt(Scale31(z)));
        for (i32 blocks = n >> 5; blocks > 0; --blocks)
        {
            z = z + s.dwdx32;
            u = u + s.dudx32;
            v = v + s.dvdx32;
            r = Rcp(z);
            const float uE = u * r, vE = v * r;
            const u32 du = u32(Cvt(uE - uS) >> 5) << 6;
            const u32 dv = u32(Cvt(vE - vS) >> 5) << 6;
            uS = uE;
            vS = vE;
            keep(du, dv);
            run.Pixels(32, uc, vc, du, dv);
            uc = u32(Cvt(uE)) << 6;
            vc = u32(Cvt(vE)) << 6;
        }
        const i32 m = n & 31;
        if (m == 1)
            run.Pixels(1, uc, vc, 0, 0);
        else if (m >= 2)
        {
            const i32 k = m - 1;
            const float kf = ss.countAsFloat[k][0];
            const float zL = z + kf * s.dwdx;
            const float uL0 = u + kf * s.dudx;
            const float vL0 = v + kf * s.dvdx;
            const float rL = Rcp(zL);
            const float uL = uL0 * rL, vL = vL0 * rL;
            const float inv = ss.countReciprocal[k][0];
            const u32 du = u32(Cvt((uL - uS) * inv)) << 6;
            const u32 dv = u32(Cvt((vL - vS) * inv)) << 6;
            keep(du, dv);
            run.Pixels(m, uc, vc, du, dv);
        }
    }
}
} // namespace K63D

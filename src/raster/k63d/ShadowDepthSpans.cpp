// The flat shadow span and the two depth-only spans of the 3DNow! rows.
#include "raster/SetupState.h"
#include "raster/UnalignedPixels.h"
#include "raster/k63d/Numerics.h"
#include "raster/k63d/Routines.h"
#include "raster/mmx/DepthOnlyLoops.h"

#include <cstddef>

namespace K63D
{
// Shadow projection terms (RasterState.shadowMatrix, as the context's
// shadow setter writes them): per column m4 (Q), m6, m7 (S, T); per line
// m0, m2, m3; at column 0 of line 0 m8, m10, m11; added after the
// multiplication by w m12, m14, m15. The scan loop keeps the current line's
// values in shadowRowC (Q), shadowRowA, shadowRowB (S, T).
void ShadowFlatK63D()
{
    const CSetupState& ss = SetupState;
    const RasterStateRecord& s = RasterState;
    // Held in locals: the pixel stores could alias the state records.
    const float m4 = s.shadowMatrix[4], m6 = s.shadowMatrix[6], m7 = s.shadowMatrix[7];
    const float m12 = s.shadowMatrix[12], m14 = s.shadowMatrix[14], m15 = s.shadowMatrix[15];
    const float offsetU = s.shadowOffsetU, offsetV = s.shadowOffsetV;
    const u32 widthMask = s.texWidthMask, heightMask = s.texHeightMask, pitchShift = s.texPitchShift;
    const u8* const map = s.textureData;
    const float x0 = float(ss.spanLeft); // the column index, no pixel centre
    float q = m4 * x0 + s.shadowRowC;
    float sm = m6 * x0 + s.shadowRowA;
    float tm = m7 * x0 + s.shadowRowB;
    const u16 colour = u16(s.flatColor);
    const i32 bias = s.shadowBias;
    u8* pixel = ss.destLine + std::ptrdiff_t(ss.spanLeft) * 2;
    const u8* depth = ss.depthLine + std::ptrdiff_t(ss.spanLeft) * 4;
    for (i32 x = ss.spanLeft; x < ss.spanRight; ++x, pixel += 2, depth += 4)
    {
        const u32 cell = UnalignedPixels::Load32(depth);
        if (cell != 0)
        {
            // Read unsigned; never 0 here, so the reciprocal is a plain one.
            const float w = (1.0f / float(u64(cell))) * 2147483520.0f;
            const float r = Rcp(w * q + m12);
            const i32 si = Cvt((w * sm + m14) * r + offsetU);
            // The row only for a column inside the map: the same pixels.
            if ((u32(si) & widthMask) == 0)
            {
                const i32 ti = Cvt((w * tm + m15) * r + offsetV);
                if ((u32(ti) & heightMask) == 0)
                {
                    const i32 d = Cvt(r * 32767.0f);
                    const u32 cellOffset = (u32(ti) << pitchShift) + 2 * u32(si);
                    const u32 mapDepth = UnalignedPixels::Load16(map + cellOffset);
                    if (i32(mapDepth - u32(d)) > bias)
                        UnalignedPixels::Store16(pixel, colour);
                }
            }
        }
        q = q + m4;
        sm = sm + m6;
        tm = tm + m7;
    }
}

namespace
{
// The depth at the span's first pixel centre, truncated and saturated.
u32 StartDepth()
{
    const CSetupState& ss = SetupState;
    const EdgeRecord& l = *ss.leftEdge;
    const float dx = float(ss.spanLeft + 1) - l.x;
    return u32(Cvt(l.q + RasterState.dwdx * dx));
}
} // namespace

namespace
{
// Cells of 4 bytes holding z, or of 2 bytes holding z >> 16.
template <int Bytes> void DepthOnly()
{
    const CSetupState& ss = SetupState;
    u8* cell = ss.depthLine + std::ptrdiff_t(ss.spanLeft) * Bytes;
    const i32 n = ss.spanRight - ss.spanLeft;
    // The cells inside the clip: the end of the line's cells that a group may touch.
    const u8* limit = ss.depthLine + std::ptrdiff_t(RasterState.clipRight1) * Bytes;
    if constexpr (Bytes == 4)
        DepthOnlyLoops::Cells32(cell, n, StartDepth(), u32(ss.dqdxFixed), limit);
    else
        DepthOnlyLoops::Cells16(cell, n, StartDepth(), u32(ss.dqdxFixed), limit);
}
} // namespace

void Zi32b32AsmMMX3() { DepthOnly<4>(); }
void Zi32b15AsmMMX3() { DepthOnly<2>(); }
} // namespace K63D

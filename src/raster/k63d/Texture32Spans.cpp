// The Texture32 spans of the 3DNow! rows: 32-bit texels on 32-bit targets
// (4 bytes a pixel) and 24-bit targets (bytes 0 to 2, byte 3 dropped),
// linear or perspective, with or without the 32-bit depth buffer. Pixels go
// in pairs (0, 1), (2, 3), ...; an odd last pixel takes the first lane.
#include "raster/SetupState.h"
#include "raster/UnalignedPixels.h"
#include "raster/k63d/Numerics.h"
#include "raster/k63d/Routines.h"
#include "raster/k63d/SpanWalk.h"

#include <cstddef>

namespace K63D
{
namespace
{
struct CTexture32Span
{
    int bytes; // 4 or 3 a target pixel
    bool depth;
    bool perspective;
    bool opacity;
    bool gouraud;
};

// The texel's four bytes times (lane >> 10) / 32: each product kept to 16
// bits and shifted by 5, the byte pairs (0, 1) and (2, 3) joined by OR in
// their 16-bit halves (so a factor above 32 spills into the byte above).
// Bytes 0 and 2, and 1 and 3, are multiplied in the two 16-bit halves of
// one word: a product is at most 255 x 63, so no half carries into the
// other.
inline u32 Shade(u32 texel, u16 lane)
{
    const u32 f = u32(lane) >> 10;
    const u32 even = (((texel & 0x00FF00FFu) * f) >> 5) & 0x07FF07FFu;
    const u32 odd = ((((texel >> 8) & 0x00FF00FFu) * f) >> 5) & 0x07FF07FFu;
    return even | ((odd << 8) & 0xFF00FF00u);
}

// One span's running state: destination and depth cell of the next pixel,
// its depth value, and the two intensity lanes of the current pair.
template <CTexture32Span P> struct CRun
{
    u8* dest;
    u8* cell;
    const u8* texels;
    u32 maskU, maskV;
    u32 shift;
    u32 key;
    u32 z, zStep;
    i16 laneA, laneB, lane2;

    void Pixel(u32 u, u32 v, i16 lane)
    {
        bool draw = true;
        if constexpr (P.depth)
            draw = z >= UnalignedPixels::Load32(cell); // unsigned, equal passes
        if (draw)
        {
            const u32 index = u32((u64((u & maskU) | (v & maskV))) >> shift);
            const u32 texel = UnalignedPixels::Load32(texels + std::size_t(index) * 4);
            if (!P.opacity || texel != key)
            {
                if constexpr (P.depth)
                    UnalignedPixels::Store32(cell, z);
                const u32 colour = P.gouraud ? Shade(texel, u16(lane)) : texel;
                if constexpr (P.bytes == 4)
                    UnalignedPixels::Store32(dest, colour);
                else
                {
                    UnalignedPixels::Store16(dest, colour);
                    dest[2] = u8(colour >> 16);
                }
            }
        }
        dest += P.bytes;
        if constexpr (P.depth)
        {
            cell += 4;
            z += zStep;
        }
    }

    // m pixels from (u, v), stepped by (du, dv), starting on the first lane.
    void Pixels(i32 m, u32 u, u32 v, u32 du, u32 dv)
    {
        for (i32 pairs = m >> 1; pairs > 0; --pairs)
        {
            Pixel(u, v, laneA);
            Pixel(u + du, v + dv, laneB);
            u += 2 * du;
            v += 2 * dv;
            if constexpr (P.gouraud)
            {
                laneA = AddSaturate(laneA, lane2);
                laneB = AddSaturate(laneB, lane2);
            }
        }
        if (m & 1)
            Pixel(u, v, laneA);
    }
};

template <CTexture32Span P> void Span()
{
    const CSetupState& ss = SetupState;
    const RasterStateRecord& s = RasterState;
    const EdgeRecord& l = *ss.leftEdge;
    const i32 n = ss.spanRight - ss.spanLeft;
    const float dx = float(ss.spanLeft + 1) - l.x;
    CRun<P> run{};
    run.dest = ss.destLine + std::ptrdiff_t(ss.spanLeft) * P.bytes;
    run.texels = s.textureData;
    run.maskU = s.uMask[0];
    run.maskV = s.vMask[0];
    run.shift = s.texShift & 63; // a 64-bit count: 32 gives index 0
    run.key = s.colorKey;
    if constexpr (P.depth)
    {
        run.cell = ss.depthLine + std::ptrdiff_t(ss.spanLeft) * 4;
        run.zStep = u32(ss.dqdxFixed);
    }
    if constexpr (P.gouraud)
    {
        const CLanes lanes = StartLanes<P.perspective>(l, dx);
        run.laneA = lanes.a;
        run.laneB = lanes.b;
        run.lane2 = lanes.step;
    }
    Walk<P.perspective, P.depth, false>(run, l, n, dx);
}

constexpr CTexture32Span T(int bytes, bool depth, bool perspective, bool opacity, bool gouraud)
{
    return {bytes, depth, perspective, opacity, gouraud};
}
} // namespace

void Texture32Linear32AsmK63D() { Span<T(4, false, false, false, false)>(); }
void Texture32Linear24AsmK63D() { Span<T(3, false, false, false, false)>(); }
void Texture32LinearOpacity32AsmK63D() { Span<T(4, false, false, true, false)>(); }
void Texture32LinearOpacity24AsmK63D() { Span<T(3, false, false, true, false)>(); }
void Texture32LinearGouraudmono32AsmK63D() { Span<T(4, false, false, false, true)>(); }
void Texture32LinearGouraudmono24AsmK63D() { Span<T(3, false, false, false, true)>(); }
void Texture32LinearOpacityGouraudmono32AsmK63D() { Span<T(4, false, false, true, true)>(); }
void Texture32LinearOpacityGouraudmono24AsmK63D() { Span<T(3, false, false, true, true)>(); }
void Texture32FastPerspective32AsmK63D() { Span<T(4, false, true, false, false)>(); }
void Texture32FastPerspective24AsmK63D() { Span<T(3, false, true, false, false)>(); }
void Texture32FastPerspectiveOpacity32AsmK63D() { Span<T(4, false, true, true, false)>(); }
void Texture32FastPerspectiveOpacity24AsmK63D() { Span<T(3, false, true, true, false)>(); }
void Texture32FastPerspectiveGouraudmono32AsmK63D() { Span<T(4, false, true, false, true)>(); }
void Texture32FastPerspectiveGouraudmono24AsmK63D() { Span<T(3, false, true, false, true)>(); }
void Texture32FastPerspectiveOpacityGouraudmono32AsmK63D() { Span<T(4, false, true, true, true)>(); }
void Texture32FastPerspectiveOpacityGouraudmono24AsmK63D() { Span<T(3, false, true, true, true)>(); }
void Zi32Texture32Linear32AsmK63D() { Span<T(4, true, false, false, false)>(); }
void Zi32Texture32Linear24AsmK63D() { Span<T(3, true, false, false, false)>(); }
void Zi32Texture32LinearOpacity32AsmK63D() { Span<T(4, true, false, true, false)>(); }
void Zi32Texture32LinearOpacity24AsmK63D() { Span<T(3, true, false, true, false)>(); }
void Zi32Texture32LinearGouraudmono32AsmK63D() { Span<T(4, true, false, false, true)>(); }
void Zi32Texture32LinearGouraudmono24AsmK63D() { Span<T(3, true, false, false, true)>(); }
void Zi32Texture32LinearOpacityGouraudmono32AsmK63D() { Span<T(4, true, false, true, true)>(); }
void Zi32Texture32LinearOpacityGouraudmono24AsmK63D() { Span<T(3, true, false, true, true)>(); }
void Zi32Texture32FastPerspective32AsmK63D() { Span<T(4, true, true, false, false)>(); }
void Zi32Texture32FastPerspective24AsmK63D() { Span<T(3, true, true, false, false)>(); }
void Zi32Texture32FastPerspectiveOpacity32AsmK63D() { Span<T(4, true, true, true, false)>(); }
void Zi32Texture32FastPerspectiveOpacity24AsmK63D() { Span<T(3, true, true, true, false)>(); }
void Zi32Texture32FastPerspectiveGouraudmono32AsmK63D() { Span<T(4, true, true, false, true)>(); }
void Zi32Texture32FastPerspectiveGouraudmono24AsmK63D() { Span<T(3, true, true, false, true)>(); }
void Zi32Texture32FastPerspectiveOpacityGouraudmono32AsmK63D() { Span<T(4, true, true, true, true)>(); }
void Zi32Texture32FastPerspectiveOpacityGouraudmono24AsmK63D() { Span<T(3, true, true, true, true)>(); }
} // namespace K63D

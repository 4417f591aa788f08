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

    // Groups of four pixels (two pairs) in SSE2 lanes, `count` of them all
    // (a multiple of 4), with the values of Pixel: the depth test, a texel
    // for each pixel that passes it (a failing one reads texel 0), the key,
    // the shade on 16-bit halves (even = ((t & 0x00FF00FF) f) >> 5 is, per
    // half, the product shifted and cut to its 11 bits) and the writes of
    // the drawn pixels, the others written back as they were.
    void Groups(i32 count, u32 u, u32 v, u32 du, u32 dv)
    {
        const auto ramp = [](u32 x, u32 dx)
        {
            return _mm_setr_epi32(i32(x), i32(x + dx), i32(x + 2 * dx), i32(x + 3 * dx));
        };
        CPixelGroup g{};
        g.u = ramp(u, du);
        g.v = ramp(v, dv);
        g.du4 = _mm_set1_epi32(i32(4 * du));
        g.dv4 = _mm_set1_epi32(i32(4 * dv));
        const __m128i mU = _mm_set1_epi32(i32(maskU)), mV = _mm_set1_epi32(i32(maskV));
        const __m128i texelShift = _mm_cvtsi32_si128(i32(shift)); // 32 and above give 0
        const __m128i sign = _mm_set1_epi32(i32(0x80000000u)), low = _mm_set1_epi32(0x00FF00FF);
        if constexpr (P.depth)
        {
            g.z = ramp(z, zStep);
            g.dz4 = _mm_set1_epi32(i32(4 * zStep));
        }
        if constexpr (P.gouraud)
        {
            // A, B of this pair and of the next.
            g.laneStep = _mm_set1_epi32(i32(u16(lane2)));
            const __m128i pair = _mm_setr_epi32(u16(laneA), u16(laneB), 0, 0);
            g.lanes = _mm_unpacklo_epi64(pair, _mm_adds_epi16(pair, g.laneStep));
        }
        for (i32 i = 0; i < count; i += 4)
        {
            __m128i keep = _mm_set1_epi32(-1), entries = _mm_setzero_si128();
            bool all = true, none = false;
            if constexpr (P.depth)
            {
                entries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell));
                const __m128i fail = _mm_cmpgt_epi32(_mm_xor_si128(entries, sign), _mm_xor_si128(g.z, sign));
                const int failed = _mm_movemask_epi8(fail);
                all = failed == 0;
                none = failed == 0xFFFF;
                keep = _mm_xor_si128(keep, fail);
            }
            if (!none)
            {
                alignas(16) u32 index[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(index),
                                _mm_and_si128(_mm_srl_epi32(g.Index(mU, mV), texelShift), keep));
                __m128i colour = _mm_setr_epi32(i32(UnalignedPixels::Load32(texels + std::size_t(index[0]) * 4)),
                                                i32(UnalignedPixels::Load32(texels + std::size_t(index[1]) * 4)),
                                                i32(UnalignedPixels::Load32(texels + std::size_t(index[2]) * 4)),
                                                i32(UnalignedPixels::Load32(texels + std::size_t(index[3]) * 4)));
                if constexpr (P.opacity)
                {
                    const __m128i isKey = _mm_cmpeq_epi32(colour, _mm_set1_epi32(i32(key)));
                    keep = _mm_andnot_si128(isKey, keep);
                    all = all && _mm_movemask_epi8(isKey) == 0;
                }
                if constexpr (P.gouraud)
                {
                    const __m128i f = _mm_or_si128(_mm_srli_epi32(g.lanes, 10), _mm_slli_epi32(_mm_srli_epi32(g.lanes, 10), 16));
                    const __m128i even = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(colour, low), f), 5);
                    const __m128i odd = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(colour, 8), low), f), 5);
                    colour = _mm_or_si128(even, _mm_and_si128(_mm_slli_epi32(odd, 8), _mm_set1_epi32(i32(0xFF00FF00u))));
                }
                if constexpr (P.depth)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell),
                                     _mm_or_si128(_mm_and_si128(keep, g.z), _mm_andnot_si128(keep, entries)));
                if constexpr (P.bytes == 4)
                {
                    if (!all)
                        colour = _mm_or_si128(_mm_and_si128(keep, colour),
                                              _mm_andnot_si128(keep, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest))));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), colour);
                }
                else
                {
                    alignas(16) u32 c[4];
                    _mm_store_si128(reinterpret_cast<__m128i*>(c), colour);
                    const int kept = _mm_movemask_ps(_mm_castsi128_ps(keep));
                    for (int j = 0; j < 4; ++j)
                        if (kept >> j & 1)
                        {
                            UnalignedPixels::Store16(dest + 3 * j, u16(c[j]));
                            dest[3 * j + 2] = u8(c[j] >> 16);
                        }
                }
            }
            dest += 4 * P.bytes;
            if constexpr (P.depth)
                cell += 16;
            g.Next<P.depth, P.gouraud>();
        }
        if constexpr (P.depth)
            z = u32(_mm_cvtsi128_si32(g.z));
        if constexpr (P.gouraud)
        {
            laneA = i16(u16(_mm_extract_epi16(g.lanes, 0)));
            laneB = i16(u16(_mm_extract_epi16(g.lanes, 2)));
        }
    }

    // m pixels from (u, v), stepped by (du, dv), starting on the first lane.
    // Groups pay where the shade is (four products in two instructions),
    // but for the 24-bit depth rows (half the pixels of a hidden pass fail,
    // and a group writes its 3-byte pixels one by one); without the shade
    // the pairs take fewer instructions.
    void Pixels(i32 m, u32 u, u32 v, u32 du, u32 dv)
    {
        if (P.gouraud && (!P.depth || P.bytes == 4) && m >= 4)
        {
            const i32 count = m & ~3;
            Groups(count, u, v, du, dv);
            u += u32(count) * du;
            v += u32(count) * dv;
            m -= count;
        }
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

#pragma once
// The Texture16 and Texture8 spans of the 3DNow! rows on 15- and 16-bit
// targets: one template, instantiated once per row name (Texture16Spans.cpp,
// Texture8Spans.cpp). Include only from sources built with -frounding-math.
//
// Per pixel, in column order: depth test (D >= cell, unsigned; a failing
// pixel reads nothing and writes nothing), texel, key (the texel word, or
// the Texture8 index byte, zero-extended against all 32 bits of the key),
// colour, combination with the target pixel, stores (the depth cell only in
// the copy rows, which are the opaque ones). Pixel k of a span has the depth
// D0 + k zStep, the coordinates of its own position and the intensity lane
// of its place in its pair, whatever happened to the pixels before it.
//
// Texture16: 16-bit texels in the target's layout, modulated by the lane's
// factor in the Gouraudmono rows (PixelOps.h). Texture8: the byte at the
// texel index picks an entry of the shade table in front of texel 0: level
// 0 (the palette) at texels - 17920 + 2 t, or in the Gouraudmono rows level
// 3 + ((lane >> 10) & 31), which takes the modulated texel's place.
#include "raster/ClassSpanPipeline.h"
#include "raster/ShadeTable.h"
#include "raster/UnalignedPixels.h"
#include "raster/k63d/PixelOps.h"
#include "raster/k63d/SpanWalk.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace K63D
{
struct CSpan1516
{
    bool palette; // Texture8
    bool depth;
    bool perspective;
    bool opacity;
    bool shade;
    Pixel1516::EOp op;
};

namespace Span1516Detail
{
using Pixel1516::Broadcast;
using Pixel1516::EOp;

struct CState
{
    CState()
        : ops(RasterState.spreadMask64[0], RasterState.packMask64[0], RasterState.varRed,
              RasterState.varGreen, RasterState.varBlue)
    {
        const RasterStateRecord& s = RasterState;
        texels = s.textureData;
        uMask = Broadcast(s.uMask[0]);
        vMask = Broadcast(s.vMask[0]);
        shift = _mm_cvtsi32_si128(i32(s.texShift)); // 32 and more give index 0
        key = Broadcast(s.colorKey);
    }
    Pixel1516::COps ops;
    const u8* texels;
    __m128i uMask, vMask, shift, key;
};

using ClassSpanPipeline::Group::Narrow;

// Pixels 0..count-1 of v (packed at Bytes each, 2 or 4) at p, the kept ones
// only (keep: a mask per 32-bit lane): nothing at or past p + count x Bytes
// is read or written, so that a group may end at the target's last byte.
template <u32 Bytes> [[gnu::always_inline]] inline void StorePart(u8* p, __m128i v, __m128i keep, u32 count)
{
    const u32 kept = u32(_mm_movemask_ps(_mm_castsi128_ps(keep)));
    if (count == 4 && kept == 0xFu)
    {
        if constexpr (Bytes == 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        else
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
        return;
    }
    alignas(16) u8 b[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), v);
    for (u32 i = 0; i < count; ++i)
        if (kept >> i & 1u)
            std::memcpy(p + i * Bytes, b + i * Bytes, Bytes);
}

// The first `count` (1 to 4) items at p (u16 or u32), zero-extended to
// 32-bit lanes, the rest 0: scalar loads joined in registers, so that no
// wide load waits on narrow stores.
template <typename T> [[gnu::always_inline]] inline __m128i LoadPart(const u8* p, u32 count)
{
    const auto at = [p](u32 i) {
        return i32(
            T(sizeof(T) == 4 ? UnalignedPixels::Load32(p + 4 * i) : UnalignedPixels::Load16(p + 2 * i)));
    };
    if (count == 4)
    {
        if constexpr (sizeof(T) == 4)
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        else
            return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                      _mm_setzero_si128());
    }
    return _mm_set_epi32(0, count > 2 ? at(2) : 0, count > 1 ? at(1) : 0, at(0));
}

// Pixels 0..count-1 of a group at dst (depth cells at cell) with the depth
// values zv, the texel indices before their shift (idx) and the intensity
// lanes (pixel i in lane i). Lanes past count touch neither target nor depth.
template <CSpan1516 P>
[[gnu::always_inline]] inline void Group(const CState& k, u8* dst, u8* cell, __m128i zv, __m128i idx,
                                         __m128i lanes, u32 count)
{
    __m128i keep = _mm_set1_epi32(-1);
    if (count != 4)
        keep = _mm_cmpgt_epi32(_mm_set1_epi32(i32(count)), _mm_set_epi32(3, 2, 1, 0));
    __m128i cells = _mm_setzero_si128();
    if constexpr (P.depth)
    {
        cells = LoadPart<u32>(cell, count);
        const __m128i sign = Broadcast(0x80000000u);
        keep = _mm_andnot_si128(_mm_cmpgt_epi32(_mm_xor_si128(cells, sign), _mm_xor_si128(zv, sign)), keep);
        if (_mm_movemask_epi8(keep) == 0)
            return;
    }
    // Rejected pixels read texel 0 in place of theirs.
    alignas(16) u32 index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_and_si128(_mm_srl_epi32(idx, k.shift), keep));
    const auto texel = [&k](u32 i) -> u32
    { return P.palette ? k.texels[i] : UnalignedPixels::Load16(k.texels + std::size_t(i) * 2); };
    const u32 t[4] = {texel(index[0]), texel(index[1]), texel(index[2]), texel(index[3])};
    __m128i colour =
        _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(i32(t[0])), _mm_cvtsi32_si128(i32(t[1]))),
                           _mm_unpacklo_epi32(_mm_cvtsi32_si128(i32(t[2])), _mm_cvtsi32_si128(i32(t[3]))));
    if constexpr (P.opacity)
    {
        keep = _mm_andnot_si128(_mm_cmpeq_epi32(colour, k.key), keep);
        if (_mm_movemask_epi8(keep) == 0)
            return;
    }
    if constexpr (P.palette)
    {
        // Level 0, or 3 + bits 10 to 14 of the lane: a shift and a mask.
        alignas(16) u32 level[4];
        if constexpr (P.shade)
            _mm_store_si128(reinterpret_cast<__m128i*>(level),
                            _mm_and_si128(_mm_srli_epi32(lanes, 1), Broadcast(0x3E00u)));
        const u8* base = k.texels - (P.shade ? kShadeTableBytes - 3 * 512 : kShadeTableBytes);
        const auto entry = [&](u32 i)
        { return i32(UnalignedPixels::Load16(base + (P.shade ? level[i] : 0u) + t[i] * 2)); };
        colour =
            _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(entry(0)), _mm_cvtsi32_si128(entry(1))),
                               _mm_unpacklo_epi32(_mm_cvtsi32_si128(entry(2)), _mm_cvtsi32_si128(entry(3))));
    }
    else if constexpr (P.shade)
        colour = Pixel1516::Modulate(k.ops, colour, Pixel1516::Factors(lanes));
    if constexpr (P.op == EOp::Copy)
    {
        StorePart<2>(dst, Narrow(colour), keep, count);
        if constexpr (P.depth)
            StorePart<4>(cell, zv, keep, count);
    }
    else
        StorePart<2>(dst, Narrow(Pixel1516::Combine<P.op>(k.ops, colour, LoadPart<u16>(dst, count))), keep,
                     count);
    (void)cells;
}

// One span's cursor: the next pixel's target and depth cell, its depth
// value and the lanes of the current pair.
template <CSpan1516 P> struct CRun
{
    // The copy rows that only look their colour up go pixel by pixel: on
    // the bench's triangles (spans of a few pixels, texel loads the cost)
    // that beats building groups of four, keyed or not, with depth or not.
    static constexpr bool kLookupOnly = P.op == Pixel1516::EOp::Copy && (P.palette || !P.shade);
    CState k;
    u32 uMask = RasterState.uMask[0], vMask = RasterState.vMask[0];
    u32 shift = RasterState.texShift & 63; // a 64-bit count: 32 gives index 0
    u32 key = RasterState.colorKey;
    u8* dest = nullptr;
    u8* cell = nullptr;
    u32 z = 0, zStep = 0;
    CLanes lanes{};

    // One pixel of a row that only looks its colour up (no arithmetic), in
    // pairs.
    [[gnu::always_inline]] inline void Lookup(u8* dst, u8* at, u32 zPixel, u32 u, u32 v, i16 lane)
    {
        if constexpr (P.depth)
            if (zPixel < UnalignedPixels::Load32(at))
                return;
        const u32 index = u32(u64((u & uMask) | (v & vMask)) >> shift);
        const u32 t =
            P.palette ? k.texels[index] : UnalignedPixels::Load16(k.texels + std::size_t(index) * 2);
        if (P.opacity && t == key)
            return;
        u32 colour = t;
        if constexpr (P.palette)
        {
            const u32 level = P.shade ? (u32(u16(lane)) >> 1 & 0x3E00u) + 3 * 512 : 0u;
            colour = UnalignedPixels::Load16(k.texels - kShadeTableBytes + level + t * 2);
        }
        UnalignedPixels::Store16(dst, u16(colour));
        if constexpr (P.depth)
            UnalignedPixels::Store32(at, zPixel);
    }

    [[gnu::always_inline]] inline void Pixels(i32 m, u32 u, u32 v, u32 du, u32 dv)
    {
        if constexpr (kLookupOnly)
        {
            for (i32 pairs = m >> 1; pairs > 0; --pairs)
            {
                Lookup(dest, cell, z, u, v, lanes.a);
                Lookup(dest + 2, P.depth ? cell + 4 : cell, z + zStep, u + du, v + dv,
                       lanes.b); // cell is null without depth
                dest += 4;
                u += 2 * du;
                v += 2 * dv;
                if constexpr (P.depth)
                {
                    cell += 8;
                    z += 2 * zStep;
                }
                if constexpr (P.shade)
                {
                    lanes.a = AddSaturate(lanes.a, lanes.step);
                    lanes.b = AddSaturate(lanes.b, lanes.step);
                }
            }
            if (m & 1)
                Lookup(dest, cell, z, u, v, lanes.a);
            return;
        }
        __m128i uv = _mm_add_epi32(Broadcast(u), _mm_set_epi32(i32(3 * du), i32(2 * du), i32(du), 0));
        __m128i vv = _mm_add_epi32(Broadcast(v), _mm_set_epi32(i32(3 * dv), i32(2 * dv), i32(dv), 0));
        __m128i zv = _mm_setzero_si128();
        if constexpr (P.depth)
            zv = _mm_add_epi32(Broadcast(z), _mm_set_epi32(i32(3 * zStep), i32(2 * zStep), i32(zStep), 0));
        const __m128i du4 = Broadcast(4 * du), dv4 = Broadcast(4 * dv), dz4 = Broadcast(4 * zStep);
        // Lanes A, B of this pair and of the next; each pair adds the step
        // to the low halves, saturating.
        const __m128i step = Broadcast(u16(lanes.step));
        __m128i lv = _mm_set_epi32(0, 0, i32(u16(lanes.b)), i32(u16(lanes.a)));
        if constexpr (P.shade)
            lv = _mm_unpacklo_epi64(lv, _mm_adds_epi16(lv, step));
        // Groups of four, the last of 1 to 4 pixels: a short group ends the
        // call without stepping the vectors.
        u32 rest = 0;
        for (i32 left = m; left > 0; left -= 4)
        {
            const u32 count = left < 4 ? u32(left) : 4u;
            Group<P>(k, dest, cell, zv, _mm_or_si128(_mm_and_si128(uv, k.uMask), _mm_and_si128(vv, k.vMask)),
                     lv, count);
            dest += 2 * count;
            if constexpr (P.depth)
                cell += 4 * count;
            if (count < 4)
            {
                rest = count;
                break;
            }
            if constexpr (P.depth)
                zv = _mm_add_epi32(zv, dz4);
            if constexpr (P.shade)
                lv = _mm_adds_epi16(_mm_adds_epi16(lv, step), step);
            uv = _mm_add_epi32(uv, du4);
            vv = _mm_add_epi32(vv, dv4);
        }
        if constexpr (P.depth)
            z = u32(_mm_cvtsi128_si32(zv)) + rest * zStep;
        // Every call but a span's last has an even length: the lanes of the
        // pair after it.
        if constexpr (P.shade)
        {
            const __m128i now = rest >= 2 ? _mm_unpackhi_epi64(lv, lv) : lv;
            lanes.a = i16(_mm_extract_epi16(now, 0));
            lanes.b = i16(_mm_extract_epi16(now, 2));
        }
    }
};
} // namespace Span1516Detail

template <CSpan1516 P> void Span1516()
{
    const CSetupState& ss = SetupState;
    const EdgeRecord& l = *ss.leftEdge;
    const i32 n = ss.spanRight - ss.spanLeft;
    const float dx = float(ss.spanLeft + 1) - l.x;
    Span1516Detail::CRun<P> run;
    run.dest = ss.destLine + std::ptrdiff_t(ss.spanLeft) * 2;
    // The scan loop's next line starts near this one's start: fetch its
    // target pixels early (a hint: never faults; the scan loop fetches its
    // depth cells).
    const std::uintptr_t nextTarget = std::uintptr_t(ss.destLine) + std::uintptr_t(RasterState.targetRowBytes) +
                                      std::uintptr_t(std::intptr_t(ss.spanLeft) * 2);
    _mm_prefetch(reinterpret_cast<const char*>(nextTarget), _MM_HINT_T0);
    if constexpr (P.depth)
    {
        run.cell = ss.depthLine + std::ptrdiff_t(ss.spanLeft) * 4;
        run.zStep = u32(ss.dqdxFixed);
    }
    if constexpr (P.shade)
        run.lanes = StartLanes<P.perspective>(l, dx);
    // The copy and key-only rows keep their block steps in registers, the
    // others in dudxPair and dvdxPair.
    constexpr bool keepSteps = P.shade || P.op != Pixel1516::EOp::Copy;
    Walk<P.perspective, P.depth, keepSteps>(run, l, n, dx);
}
} // namespace K63D

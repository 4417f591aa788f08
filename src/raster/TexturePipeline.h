#pragma once
// The one pixel pipeline of the textured C spans. Every textured C row is an
// instance of TextureSpan under its own name, its options fixed at compile
// time: the texel (32-bit, 16-bit in the target's layout, or an 8-bit index
// into the palette table), the target's bytes per pixel, the 32-bit depth
// test, Linear or FastPerspective stepping, the colour key, the shade and
// the combination with the target pixel.
//
// Per pixel, in this order: depth test (z >= stored, unsigned, so equality
// passes), texel fetch, key, shade, combination, writes (depth by the copy
// members only, never for a key texel). u, v, z and i step on every pixel,
// drawn or not. The 16-bit colour operations work on each channel in place
// with its mask M and saturation constant S (every bit above the channel):
// a sum whose upper 16 bits are not all ones overflowed and gives M, a
// difference with bit 31 set gives 0, signed products shift arithmetically.
//
// Kept limits: a shade level outside 0..31 (a negative intensity, or the
// clip's last row extrapolated by the set-up) is clamped to 0..31, which
// also keeps the palette rows read inside the 35-row table; a Var amount is
// read as a signed 16-bit value clamped to 0..32 (a colour component below 0
// or above 1 given to SetVarColor).
//
// Only TextureSpans*.cpp include this header.
#include "raster/SpanContract.h"

#include <cstring>
#include <emmintrin.h>

namespace TexturePipeline
{
enum class ETexel : u8
{
    Texel32,  // u32 texels, 24- and 32-bit targets
    Texel16,  // u16 texels in the 16-bit target's layout
    Palette8, // u8 index into the palette table of u16 colours
};

enum class ECombine : u8
{
    Copy,
    Add,
    SrcSubDest,
    DestSubSrc,
    AddVar,
    SrcSubDestVar,
    DestSubSrcVar,
    Var, // blend: d + (s - d) x A / 32
};

struct CSpanOptions
{
    ETexel texel;
    u32 targetBytes; // 2, 3 or 4
    bool zi32;
    bool perspective;
    bool opacity;
    bool shade;
    ECombine combine;
};

// The twelve variants of the 16-bit families, in the table's order (1 to
// 12): key, shade, combination.
struct CVariant
{
    bool opacity;
    bool shade;
    ECombine combine;
};
inline constexpr CVariant kVariants[13] = {
    {false, false, ECombine::Copy}, // unused: variants count from 1
    {false, false, ECombine::Copy},
    {true, false, ECombine::Copy},
    {false, true, ECombine::Copy},
    {true, true, ECombine::Copy},
    {false, false, ECombine::Add},
    {false, false, ECombine::SrcSubDest},
    {false, false, ECombine::DestSubSrc},
    {false, false, ECombine::AddVar},
    {false, false, ECombine::SrcSubDestVar},
    {false, false, ECombine::DestSubSrcVar},
    {false, true, ECombine::Var},
    {true, true, ECombine::Var},
};

constexpr CSpanOptions Variant16(ETexel texel, bool zi32, bool perspective, int variant)
{
    const CVariant& v = kVariants[variant];
    return {texel, 2, zi32, perspective, v.opacity, v.shade, v.combine};
}

constexpr CSpanOptions Variant32(u32 targetBytes, bool zi32, bool perspective, bool opacity, bool shade)
{
    return {ETexel::Texel32, targetBytes, zi32, perspective, opacity, shade, ECombine::Copy};
}

// One channel of a 16-bit pixel: mask and saturation constant.
struct CChannel
{
    u32 m;
    u32 sat;
};

inline u32 Saturated(u32 sum, u32 m)
{
    return (sum >> 16) == 0xFFFFu ? sum : m;
}
inline u32 Floored(u32 difference)
{
    return difference & 0x80000000u ? 0u : difference;
}

template <ECombine C> inline u32 CombineChannel(u32 s, u32 d, CChannel c, u32 a)
{
    const u32 sm = s & c.m, dm = d & c.m;
    if constexpr (C == ECombine::Add)
        return Saturated(dm + (s | c.sat), c.m);
    else if constexpr (C == ECombine::SrcSubDest)
        return Floored(sm - dm);
    else if constexpr (C == ECombine::DestSubSrc)
        return Floored(dm - sm);
    else if constexpr (C == ECombine::Var)
        return u32((i32(sm - dm) * i32(a)) >> 5) + dm;
    else if constexpr (C == ECombine::AddVar)
        return Saturated((dm | c.sat) + ((sm * a) >> 4), c.m);
    else if constexpr (C == ECombine::SrcSubDestVar)
        return Floored((Saturated(((sm * a) >> 4) + c.sat, c.m) & c.m) - dm);
    else if constexpr (C == ECombine::DestSubSrcVar)
        return Floored(dm - ((sm * a) >> 4));
    else
        return s;
}

inline u32 VarAmount(u16 amount)
{
    const i32 a = i16(amount);
    return u32(a < 0 ? 0 : a > 32 ? 32 : a);
}

// The render state a span reads, copied to locals once per span so that the
// pixel loop keeps it in registers (its stores could otherwise alias it).
struct CSpanState
{
    CSpanState()
    {
        const RasterStateRecord& s = RasterState;
        texels = s.textureData;
        palette = s.palette;
        uMask = s.uMask[0];
        texShift = s.texShift;
        key = s.colorKey;
        red = {s.redMask, s.redSat};
        green = {s.greenMaskLow, s.greenSat};
        varRed = VarAmount(s.varRed);
        varGreen = VarAmount(s.varGreen);
        varBlue = VarAmount(s.varBlue);
        dz = u32(s.dwdxFixed);
        di = u32(s.didxFixed);
    }
    const u8* texels;
    const u8* palette;
    u32 uMask, texShift, key;
    CChannel red, green;
    static constexpr CChannel blue = {0x001Fu, 0xFFFFFFE0u};
    u32 varRed, varGreen, varBlue;
    u32 dz, di;
};

// The stepped values of a span: target and depth addresses, z and i.
struct CSpanCursor
{
    u8* dst;
    u8* zp;
    u32 z;
    u32 i;
};

// The shade level of i; Exact: i is known to lie in 0..32767.
template <bool Exact> inline u32 ShadeLevel(u32 i)
{
    if constexpr (Exact)
        return i >> 10;
    else
        return SpanContract::ShadeLevel(i32(i));
}

// The 16-bit source colour combined with the target pixel d.
template <ECombine C> inline u32 Combine16(const CSpanState& st, u32 s, u32 d)
{
    return (CombineChannel<C>(s, d, st.red, st.varRed) & st.red.m) |
           (CombineChannel<C>(s, d, st.green, st.varGreen) & st.green.m) |
           (CombineChannel<C>(s, d, CSpanState::blue, st.varBlue) & CSpanState::blue.m);
}

inline u32 Shade16(const CSpanState& st, u32 s, u32 level)
{
    return ((((s & st.red.m) * level) >> 5) & st.red.m) | ((((s & st.green.m) * level) >> 5) & st.green.m) |
           ((((s & 0x1Fu) * level) >> 5) & 0x1Fu);
}

// Bytes 0 to 2 each times level / 32, byte 3 cleared.
inline u32 Shade32(u32 t, u32 level)
{
    return ((((t & 0x00FF00FFu) * level) >> 5) & 0x00FF00FFu) |
           ((((t & 0x0000FF00u) * level) >> 5) & 0x0000FF00u);
}

// The texel at index.
template <CSpanOptions O> [[gnu::always_inline]] inline u32 Fetch(const CSpanState& st, u32 index)
{
    if constexpr (O.texel == ETexel::Texel32)
        return SpanContract::Load32(st.texels + std::size_t(index) * 4);
    else if constexpr (O.texel == ETexel::Texel16)
        return SpanContract::Load16(st.texels + std::size_t(index) * 2);
    else
        return st.texels[index];
}

// The source colour of a texel that is not the key: shaded where the member
// shades; for the copy members the pixel written. level: 0..31.
template <CSpanOptions O> [[gnu::always_inline]] inline u32 Source(const CSpanState& st, u32 t, u32 level)
{
    if constexpr (O.texel == ETexel::Texel32)
        return O.shade ? Shade32(t, level) : t;
    else if constexpr (O.texel == ETexel::Palette8)
    {
        // Row 0 plain, row level + 3 shaded: the table holds the shaded
        // colours.
        const u32 row = O.shade ? (level + 3) << 8 : 0;
        return SpanContract::Load16(st.palette + std::size_t(row + t) * 2);
    }
    else
        return O.shade ? Shade16(st, t, level) : t;
}

// One pixel that passed the depth test: texel fetch, key, shade, combination
// and writes.
template <CSpanOptions O>
[[gnu::always_inline]] inline void Pixel(const CSpanState& st, u32 index, u32 level, u8* dst, u8* zp, u32 z)
{
    const u32 t = Fetch<O>(st, index);
    if (O.opacity && t == st.key)
        return;
    u32 s = Source<O>(st, t, level);
    if constexpr (O.targetBytes == 4)
        SpanContract::Store32(dst, s);
    else if constexpr (O.targetBytes == 3)
        std::memcpy(dst, &s, 3);
    else
    {
        if constexpr (O.combine != ECombine::Copy)
            s = Combine16<O.combine>(st, s, SpanContract::Load16(dst));
        SpanContract::Store16(dst, s);
    }
    if constexpr (O.zi32 && O.combine == ECombine::Copy)
        SpanContract::Store32(zp, z);
}

// vMask is ~uMask (SetTexture), so the texel index selects u's bits with one
// mask: ((u ^ v) & uMask) ^ v = (u & uMask) | (v & vMask). And u's bits
// above uMask never reach the index, so stepping u without first masking it
// gives the same texels: (u & uMask) + du and u + du agree under uMask, a
// low mask. The shift is a 64-bit count: 32 (a 1 x 1 texture) gives 0.
inline u32 TexelIndex(u32 u, u32 v, u32 uMask, u32 texShift)
{
    return u32(u64(((u ^ v) & uMask) ^ v) >> texShift);
}

// n pixels from the cursor with the packed coordinates u, v and their steps.
// ExactLevel: every intensity of the span lies in 0..32767, so the level
// needs no clamp. Groups of four pixels step their coordinates, depths and
// intensities and test their depths in SSE2 lanes, with the same integer
// results as one pixel at a time; the rest go one by one.
template <CSpanOptions O, bool ExactLevel>
[[gnu::always_inline]] inline void Run(const CSpanState& st, CSpanCursor& c, i32 n, u32 u, u32 v, u32 du,
                                       u32 dv)
{
    u8* dst = c.dst;
    u8* zp = c.zp;
    u32 z = c.z, i = c.i;
    const u32 uMask = st.uMask, texShift = st.texShift;
    i32 k = 0;
    if constexpr (ExactLevel)
    {
        const __m128i lane = _mm_set_epi32(3, 2, 1, 0);
        const auto ramp = [&lane](u32 start, u32 step)
        {
            // start + j x step in lane j, modulo 2^32.
            const __m128i s = _mm_set1_epi32(i32(step));
            const __m128i lo = _mm_mul_epu32(lane, s);
            const __m128i hi = _mm_mul_epu32(_mm_srli_epi64(lane, 32), s);
            const __m128i prod = _mm_unpacklo_epi32(_mm_shuffle_epi32(lo, 0x08), _mm_shuffle_epi32(hi, 0x08));
            return _mm_add_epi32(_mm_set1_epi32(i32(start)), prod);
        };
        __m128i vu = ramp(u, du), vv = ramp(v, dv), vz = ramp(z, st.dz), vi = ramp(i, st.di);
        const __m128i du4 = _mm_set1_epi32(i32(du * 4)), dv4 = _mm_set1_epi32(i32(dv * 4));
        const __m128i dz4 = _mm_set1_epi32(i32(st.dz * 4)), di4 = _mm_set1_epi32(i32(st.di * 4));
        const __m128i mask = _mm_set1_epi32(i32(uMask)), shift = _mm_cvtsi32_si128(i32(texShift));
        const __m128i bias = _mm_set1_epi32(i32(0x80000000u));
        alignas(16) u32 index[4], level[4], depth[4];
        for (; k + 4 <= n; k += 4)
        {
            u32 fail = 0;
            if constexpr (O.zi32)
            {
                // z >= stored, unsigned: fails where stored > z.
                const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zp));
                const __m128i gt = _mm_cmpgt_epi32(_mm_xor_si128(stored, bias), _mm_xor_si128(vz, bias));
                fail = u32(_mm_movemask_ps(_mm_castsi128_ps(gt)));
                _mm_store_si128(reinterpret_cast<__m128i*>(depth), vz);
            }
            if (O.combine == ECombine::Copy && !O.opacity && O.targetBytes != 3 && fail == 0)
            {
                // Four pixels drawn: the loads first, then one store each for
                // the colours and the depths.
                const __m128i sel = _mm_xor_si128(_mm_and_si128(_mm_xor_si128(vu, vv), mask), vv);
                _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_srl_epi32(sel, shift));
                u32 p[4];
                if constexpr (O.texel == ETexel::Palette8 && O.shade)
                {
                    // The table's row offsets, (level + 3) x 256, in the lanes.
                    const __m128i rows =
                        _mm_add_epi32(_mm_slli_epi32(_mm_srli_epi32(vi, 10), 8), _mm_set1_epi32(768));
                    _mm_store_si128(reinterpret_cast<__m128i*>(level), rows);
#pragma GCC unroll 4
                    for (int j = 0; j < 4; ++j)
                        p[j] = SpanContract::Load16(st.palette +
                                                    std::size_t(level[j] + st.texels[index[j]]) * 2);
                }
                else
                {
                    if constexpr (O.shade)
                        _mm_store_si128(reinterpret_cast<__m128i*>(level), _mm_srli_epi32(vi, 10));
#pragma GCC unroll 4
                    for (int j = 0; j < 4; ++j)
                        p[j] = Source<O>(st, Fetch<O>(st, index[j]), O.shade ? level[j] : 0);
                }
                if constexpr (O.targetBytes == 4)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                                     _mm_set_epi32(i32(p[3]), i32(p[2]), i32(p[1]), i32(p[0])));
                else
                {
                    const u64 packed = u64(p[0] & 0xFFFF) | u64(p[1] & 0xFFFF) << 16 |
                                       u64(p[2] & 0xFFFF) << 32 | u64(p[3] & 0xFFFF) << 48;
                    std::memcpy(dst, &packed, 8);
                }
                if constexpr (O.zi32)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(zp), vz);
            }
            else if (fail != 0xF)
            {
                const __m128i sel = _mm_xor_si128(_mm_and_si128(_mm_xor_si128(vu, vv), mask), vv);
                _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_srl_epi32(sel, shift));
                if constexpr (O.shade)
                    _mm_store_si128(reinterpret_cast<__m128i*>(level), _mm_srli_epi32(vi, 10));
                for (int j = 0; j < 4; ++j)
                    if (!(fail & (1u << j)))
                        Pixel<O>(st, index[j], O.shade ? level[j] : 0, dst + j * O.targetBytes,
                                 O.zi32 ? zp + j * 4 : nullptr, O.zi32 ? depth[j] : 0);
            }
            dst += 4 * O.targetBytes;
            if constexpr (O.zi32)
            {
                zp += 16;
                vz = _mm_add_epi32(vz, dz4);
            }
            if constexpr (O.shade)
                vi = _mm_add_epi32(vi, di4);
            vu = _mm_add_epi32(vu, du4);
            vv = _mm_add_epi32(vv, dv4);
        }
        const u32 steps = u32(k);
        u += du * steps;
        v += dv * steps;
        z += st.dz * steps;
        i += st.di * steps;
    }
    for (; k < n; ++k)
    {
        if (!O.zi32 || z >= SpanContract::Load32(zp))
            Pixel<O>(st, TexelIndex(u, v, uMask, texShift), O.shade ? ShadeLevel<ExactLevel>(i) : 0, dst, zp,
                     z);
        dst += O.targetBytes;
        if constexpr (O.zi32)
        {
            zp += 4;
            z += st.dz;
        }
        if constexpr (O.shade)
            i += st.di;
        u += du;
        v += dv;
    }
    c.dst = dst;
    c.zp = zp;
    c.z = z;
    c.i = i;
}

// The span with the pixel count and start values known.
template <CSpanOptions O, bool ExactLevel>
[[gnu::always_inline]] inline void Walk(const CSpanState& st, CSpanCursor& c, i32 n, double d)
{
    const RasterStateRecord& s = RasterState;
    if constexpr (!O.perspective)
    {
        if constexpr (O.zi32)
            c.z = SpanContract::LinearDepth(d);
        u32 u, v;
        SpanContract::LinearStart(d, u, v);
        Run<O, ExactLevel>(st, c, n, u, v, s.dudxFixed, s.dvdxFixed);
    }
    else
    {
        SpanContract::CPerspectiveWalk walk;
        walk.Begin(d, n);
        if constexpr (O.zi32)
            c.z = walk.Depth();
        u32 u, v, du, dv;
        for (i32 b = walk.Blocks(); b > 0; --b)
        {
            walk.NextBlock(u, v, du, dv);
            Run<O, ExactLevel>(st, c, 32, u, v, du, dv);
        }
        if (walk.Rest())
        {
            walk.Tail(u, v, du, dv);
            Run<O, ExactLevel>(st, c, walk.Rest(), u, v, du, dv);
        }
    }
}

// The span [spanFirstX, spanEndX) of the current row.
template <CSpanOptions O> [[gnu::always_inline]] inline void TextureSpan()
{
    const RasterStateRecord& s = RasterState;
    const CSpanState st;
    const i32 n = s.spanEndX - s.spanFirstX;
    CSpanCursor c{s.targetLine + std::ptrdiff_t(s.spanFirstX) * O.targetBytes,
                  O.zi32 ? s.depthLine + std::ptrdiff_t(s.spanFirstX) * 4 : nullptr, 0, 0};
    const double d = SpanContract::Distance();
    if constexpr (O.shade)
    {
        c.i = u32(SpanContract::Intensity(d));
        // The intensity is linear along the span: both ends inside 0..32767
        // put every pixel's inside.
        const i64 first = i32(c.i), last = first + i64(n - 1) * s.didxFixed;
        if (first >= 0 && first <= 32767 && last >= 0 && last <= 32767)
            Walk<O, true>(st, c, n, d);
        else
            Walk<O, false>(st, c, n, d);
    }
    else
        Walk<O, true>(st, c, n, d);
}
} // namespace TexturePipeline

#pragma once
// The pixel pipeline of the MMX and Pentium II textured spans (16-bit and
// 8-bit textures on 15- and 16-bit targets, 32-bit textures on 24- and
// 32-bit targets): one template, instantiated once per span name, each span
// serving its MMX and its Pentium II row. Include it only from sources built
// with -frounding-math: the start values are computed in the mode that the
// set-up holds (CTowardZeroMode).
//
// Per span: n = spanRight - spanLeft (at least 1), spanLeft left one greater,
// dx = (first column + 1) - left.x. Per pixel i, in column order: depth test
// (D(i) >= entry, unsigned; a failing pixel reads nothing), texel, key,
// shade, combination with the target, colour write, depth write (the copy
// members only). A pixel's outcome never shifts the others' values.
//
// Values, all modulo 2^32 unless named:
// - Linear: U'(i) = (U0 << 6) + i dudxFixed, U0 = trunc(u + dudx dx); V alike.
// - FastPerspective: runs of 32 from the exact run starts of runTable, each
//   full run stepped by ((next >> 5) - (start >> 5)) << 6, the last run of m
//   pixels (1..32) by trunc((end - start) / (m - 1)) << 6, its end the exact
//   value at the span's last pixel. Spans of more than 4096 pixels fill the
//   128-entry table in turns, with the same values.
// - Intensity: lanes of pairs, A(0) = I0, B(0) = I0 + didxFixed, each stepped
//   by didxPair with signed saturation; pixel 2k takes A(k), 2k + 1 B(k); the
//   shade factor is lane >> 10 (lane unsigned).
// - Depth: D(i) = D0 + i dqdxFixed; D0 = trunc(q + dqdx dx) (Linear: q is
//   already q x 2^31) or trunc(f32(q0) x 2^31) (FastPerspective).
// - Texel: the u16 at index ((U' & uMask) | (V' & vMask)) >> texShift, which
//   the masks keep inside the texture; for 8-bit textures the byte there, an
//   index into the shade table in front of texel 0: its colour is entry t
//   of row 0, or of row 3 + f when shaded (f = lane bits 10 to 14).
// The colour recipes work on the channel pair (green in the high lane, red
// and blue in the low one) with the target's masks (spreadMask64) and fill
// constants (packMask64); bytewise and wordwise saturation as the packed
// instructions do it.
#include "raster/SetupState.h"
#include "raster/ShadeTable.h"
#include "raster/TexturePipeline.h"
#include "raster/UnalignedPixels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace ClassSpanPipeline
{
// The combinations with the target are those of the C rows; Var moves the
// target toward the shaded texel by the Gouraud weights.
using EOp = TexturePipeline::ECombine;

using TexturePipeline::ETexel;

struct CClassSpan
{
    ETexel texel; // 16-bit texels, 8-bit indices into the shade table, or 32-bit texels
    u32 targetBytes; // 2; 4 or 3 for 32-bit texels
    bool depth;
    bool perspective;
    bool opacity;
    bool shade;
    EOp op;
};

// The layout constants of one span.
struct CConstants
{
    CConstants()
    {
        const RasterStateRecord& s = RasterState;
        texels = s.textureData;
        uMask = s.uMask[0];
        vMask = s.vMask[0];
        texShift = s.texShift;
        key = s.colorKey;
        mRB = s.spreadMask64[0] & 0xFFFFu;
        mG = s.spreadMask64[0] >> 16;
        fRB = s.packMask64[0] & 0xFFFFu;
        fG = s.packMask64[0] >> 16;
        cR = s.varRed;
        cG = s.varGreen;
        cB = s.varBlue;
    }
    const u8* texels;
    u32 uMask, vMask, texShift, key;
    u32 mRB, mG, fRB, fG;
    u32 cR, cG, cB;
};

inline u32 AddWords(u32 a, u32 b)
{
    return std::min(a + b, 0xFFFFu);
}
inline u32 SubWords(u32 a, u32 b)
{
    return a > b ? a - b : 0u;
}
inline u32 AddBytes(u32 a, u32 b)
{
    return std::min((a & 0xFFu) + (b & 0xFFu), 0xFFu) | (std::min((a >> 8) + (b >> 8), 0xFFu) << 8);
}
inline u32 SubBytes(u32 a, u32 b)
{
    return SubWords(a & 0xFFu, b & 0xFFu) | (SubWords(a >> 8, b >> 8) << 8);
}
inline i32 SaturateLane(i32 v)
{
    return std::clamp(v, -32768, 32767);
}

inline u32 ChannelPair(const CConstants& k, u32 p)
{
    return ((p & k.mG) << 16) | (p & k.mRB);
}

// Lanes of x (two 16-bit halves) times (low, high), each product cut to 16 bits.
inline u32 MulLanes(u32 x, u32 low, u32 high)
{
    return (((x & 0xFFFFu) * low) & 0xFFFFu) | ((((x >> 16) * high) & 0xFFFFu) << 16);
}

// The texel t modulated by the factor f: (c f) >> 5 per field, and on 5-5-5
// red ((r >> 1) f) >> 4 (its lowest bit is lost in the low lane).
inline u32 Modulate(const CConstants& k, u32 t, u32 f)
{
    return ModulateColour(k.mRB, k.mG, t, f);
}

// Each byte of a 32-bit texel times f / 32 (f up to 31 in use; a larger
// factor from a lane past 32767 keeps each product to its byte). Bytes 0
// and 2, then 1 and 3, in the halves of one product: f < 64, so a byte's
// product stays below 2^16, and the mask drops what the shift brings down
// from the upper half.
inline u32 Shade32(u32 t, u32 f)
{
    const u32 even = (((t & 0x00FF00FFu) * f) >> 5) & 0x00FF00FFu;
    const u32 odd = ((((t >> 8) & 0x00FF00FFu) * f) >> 5) & 0x00FF00FFu;
    return even | (odd << 8);
}

// The red-blue product of the modulation, before its mask: the low lane
// masked by mRB, the high lane by mG.
inline u32 ModulatedPair(const CConstants& k, u32 t, u32 f)
{
    const u32 x = MulLanes(ChannelPair(k, t) << 5, f, f) >> 10;
    return ((x >> 16) & k.mG) << 16 | (x & k.mRB);
}

// The target p moved toward a shaded colour, given as its green word sG and
// its channel pair x, by the Gouraud weights: each field
// p + floor((s - p) weight / 32).
inline u32 VarBlend(const CConstants& k, u32 sG, u32 x, u32 p)
{
    const u32 pg = p & k.mG;
    const u32 h = (pg << 5) & 0xFFFFu;
    const u32 w = ((((sG - pg) & 0xFFFFu) * k.cG) + h) & 0xFFFFu;
    const u32 green = u32(i32(i16(u16(w))) >> 5) & k.mG;
    const u32 y = x << 5;
    const u32 pp = ChannelPair(k, p) << 5;
    const auto lane = [](u32 yl, u32 pl, u32 weight)
    {
        const u32 z = ((yl - pl) & 0xFFFFu) * weight & 0xFFFFu;
        return (u32(i32(i16(u16(z))) >> 5) + pl) & 0xFFFFu;
    };
    const u32 lo = lane(y & 0xFFFFu, pp & 0xFFFFu, k.cB);
    const u32 hi = lane(y >> 16, pp >> 16, k.cR);
    return green | ((((hi << 16) | lo) >> 5) & 0xFFFFu & k.mRB);
}

template <EOp Op> inline u32 Combine(const CConstants& k, u32 t, u32 p, u32 f)
{
    if constexpr (Op == EOp::Add)
        return (AddWords(p & k.mG, t | k.fG) & k.mG) | (AddBytes(p & k.mRB, t | k.fRB) & k.mRB);
    else if constexpr (Op == EOp::SrcSubDest)
        return SubWords(t & k.mG, p & k.mG) | (SubBytes(t & k.mRB, p & k.mRB) & k.mRB);
    else if constexpr (Op == EOp::DestSubSrc)
        return SubWords(p & k.mG, t & k.mG) | (SubBytes(p & k.mRB, t & k.mRB) & k.mRB);
    else if constexpr (Op == EOp::AddVar || Op == EOp::SrcSubDestVar || Op == EOp::DestSubSrcVar)
    {
        // The texel at twice its Gouraud weights over 32.
        const u32 gs = (((t & k.mG) * k.cG) & 0xFFFFu) >> 4;
        u32 rs = (MulLanes(ChannelPair(k, t) << 5, k.cB, k.cR) >> 10) & 0xFFFFu & k.mRB;
        rs = AddBytes(rs, rs);
        if constexpr (Op == EOp::AddVar)
            // The target is filled, not masked: its blue takes part in green.
            return (AddWords(gs, p | k.fG) & k.mG) | (AddBytes(rs, p | k.fRB) & k.mRB);
        else
        {
            const u32 sg = AddWords(gs, k.fG) & k.mG;
            const u32 srb = AddBytes(rs, k.fRB) & k.mRB;
            if constexpr (Op == EOp::SrcSubDestVar)
                return SubWords(sg, p & k.mG) | SubBytes(srb, p & k.mRB);
            else
                return SubWords(p & k.mG, sg) | SubBytes(p & k.mRB, srb);
        }
    }
    else if constexpr (Op == EOp::Var)
        return VarBlend(k, ((((t & k.mG) * f) & 0xFFFFu) >> 5) & k.mG, ModulatedPair(k, t, f), p);
    else
        return t;
}

// The walk through the pixels of one span: target, depth entry, depth value
// and intensity lanes, stepped whether a pixel is drawn or not. Every run
// but a span's last has an even length, so each run starts a pair.
struct CCursor
{
    u8* dst;
    u8* zp;
    u32 z;
    u32 dz;
    u32 laneA, laneB; // the current pair's lanes
    i32 laneStep;
    const u8* limit; // the end of the target line inside the clip
};

// One pixel at dst (and depth entry zp) with depth value z, coordinates u,
// v and intensity lane value `lane`.
template <CClassSpan O>
[[gnu::always_inline]] inline void Pixel(const CConstants& k, u8* dst, u8* zp, u32 z, u32 u, u32 v, u32 lane)
{
    if constexpr (O.depth)
        if (z < UnalignedPixels::Load32(zp))
            return;
    const u32 index = u32(u64((u & k.uMask) | (v & k.vMask)) >> k.texShift);
    u32 t;
    if constexpr (O.texel == ETexel::Palette8)
        t = k.texels[index];
    else if constexpr (O.texel == ETexel::Texel16)
        t = UnalignedPixels::Load16(k.texels + std::size_t(index) * 2);
    else
        t = UnalignedPixels::Load32(k.texels + std::size_t(index) * 4);
    if (O.opacity && t == k.key)
        return;
    if constexpr (O.texel == ETexel::Texel32)
    {
        // Every byte, byte 3 included, times f / 32.
        if constexpr (O.shade)
            t = Shade32(t, lane >> 10);
        if constexpr (O.targetBytes == 4)
            UnalignedPixels::Store32(dst, t);
        else
            std::memcpy(dst, &t, 3);
    }
    else
    {
        u32 colour;
        if constexpr (O.texel == ETexel::Palette8)
        {
            // The shaded palettes are rows of the table: no arithmetic.
            const u32 row = O.shade ? 3 + ((lane >> 10) & 31) : 0;
            colour = UnalignedPixels::Load16(k.texels - kShadeTableBytes + (row * 256 + t) * 2);
            if constexpr (O.op == EOp::Var)
                colour = VarBlend(k, colour & k.mG, ChannelPair(k, colour), UnalignedPixels::Load16(dst));
            else if constexpr (O.op != EOp::Copy)
                colour = Combine<O.op>(k, colour, UnalignedPixels::Load16(dst), 0);
        }
        else
        {
            const u32 f = lane >> 10;
            colour = t;
            if constexpr (O.shade && O.op != EOp::Var)
                colour = Modulate(k, t, f);
            if constexpr (O.op != EOp::Copy)
                colour = Combine<O.op>(k, colour, UnalignedPixels::Load16(dst), f);
        }
        UnalignedPixels::Store16(dst, u16(colour));
    }
    if constexpr (O.depth && O.op == EOp::Copy)
        UnalignedPixels::Store32(zp, z);
}

inline u32 StepLane(u32 lane, i32 step)
{
    return u32(SaturateLane(i32(i16(u16(lane))) + step)) & 0xFFFFu;
}

// Four pixels at once (two pairs): the texels are read one by one, the rest
// (depth test, key, shade, combination, writes) in SSE2 with each pixel's
// channel pair in a 32-bit lane, green in the high word, red and blue in
// the low one, as the recipes above take them. Pixels the depth test or the
// key rejects get their old target and depth values written back.
namespace Group
{
inline __m128i Broadcast(u32 x)
{
    return _mm_set1_epi32(i32(x));
}
// Per 32-bit lane: the low word times `low`, the high word times `high`.
inline __m128i MulLanes(__m128i x, u32 low, u32 high)
{
    return _mm_mullo_epi16(x, Broadcast((high << 16) | low));
}
inline __m128i ChannelPair(__m128i p, __m128i mG, __m128i mRB)
{
    return _mm_or_si128(_mm_slli_epi32(_mm_and_si128(p, mG), 16), _mm_and_si128(p, mRB));
}
// The shaded texel: ModulateColour per lane, f in both words of its lane.
inline __m128i Modulate(__m128i t, __m128i f, __m128i mG, __m128i mRB)
{
    const __m128i g = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(t, mG), f), 5), mG);
    const __m128i pair = _mm_slli_epi32(ChannelPair(t, mG, mRB), 5);
    const __m128i product = _mm_mullo_epi16(pair, f);
    return _mm_or_si128(g, _mm_and_si128(_mm_srli_epi32(product, 10), mRB));
}
// VarBlend per lane: the target p toward the shaded colour (green word sG,
// channel pair x).
inline __m128i VarBlend(const CConstants& k, __m128i sG, __m128i x, __m128i p, __m128i mG, __m128i mRB)
{
    const __m128i pg = _mm_and_si128(p, mG);
    const __m128i w = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(sG, pg), Broadcast(k.cG)), _mm_slli_epi16(pg, 5));
    const __m128i green = _mm_and_si128(_mm_srai_epi16(w, 5), mG);
    const __m128i y = _mm_slli_epi32(x, 5);
    const __m128i pp = _mm_slli_epi32(ChannelPair(p, mG, mRB), 5);
    const __m128i z = MulLanes(_mm_sub_epi16(y, pp), k.cB, k.cR);
    const __m128i r = _mm_add_epi16(_mm_srai_epi16(z, 5), pp);
    return _mm_or_si128(green, _mm_and_si128(_mm_srli_epi32(r, 5), mRB));
}
inline __m128i ModulatedPair(const CConstants& k, __m128i t, __m128i f, __m128i mG, __m128i mRB)
{
    const __m128i x = _mm_srli_epi32(_mm_mullo_epi16(_mm_slli_epi32(ChannelPair(t, mG, mRB), 5), f), 10);
    (void)k;
    return _mm_or_si128(_mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(x, 16), mG), 16), _mm_and_si128(x, mRB));
}

// Combine<Op> per lane; every value below 2^16 in its lane.
template <EOp Op> inline __m128i Combine(const CConstants& k, __m128i t, __m128i p, __m128i f)
{
    const __m128i mG = Broadcast(k.mG), mRB = Broadcast(k.mRB);
    const __m128i fG = Broadcast(k.fG), fRB = Broadcast(k.fRB);
    if constexpr (Op == EOp::Add)
        return _mm_or_si128(_mm_and_si128(_mm_adds_epu16(_mm_and_si128(p, mG), _mm_or_si128(t, fG)), mG),
                            _mm_and_si128(_mm_adds_epu8(_mm_and_si128(p, mRB), _mm_or_si128(t, fRB)), mRB));
    else if constexpr (Op == EOp::SrcSubDest)
        return _mm_or_si128(_mm_subs_epu16(_mm_and_si128(t, mG), _mm_and_si128(p, mG)),
                            _mm_and_si128(_mm_subs_epu8(_mm_and_si128(t, mRB), _mm_and_si128(p, mRB)), mRB));
    else if constexpr (Op == EOp::DestSubSrc)
        return _mm_or_si128(_mm_subs_epu16(_mm_and_si128(p, mG), _mm_and_si128(t, mG)),
                            _mm_and_si128(_mm_subs_epu8(_mm_and_si128(p, mRB), _mm_and_si128(t, mRB)), mRB));
    else if constexpr (Op == EOp::AddVar || Op == EOp::SrcSubDestVar || Op == EOp::DestSubSrcVar)
    {
        const __m128i low = Broadcast(0xFFFFu);
        const __m128i gs = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(t, mG), Broadcast(k.cG)), 4);
        __m128i rs = _mm_and_si128(
            _mm_and_si128(_mm_srli_epi32(MulLanes(_mm_slli_epi32(ChannelPair(t, mG, mRB), 5), k.cB, k.cR), 10), low),
            mRB);
        rs = _mm_adds_epu8(rs, rs);
        if constexpr (Op == EOp::AddVar)
            return _mm_or_si128(_mm_and_si128(_mm_adds_epu16(gs, _mm_or_si128(p, fG)), mG),
                                _mm_and_si128(_mm_adds_epu8(rs, _mm_or_si128(p, fRB)), mRB));
        else
        {
            const __m128i sg = _mm_and_si128(_mm_adds_epu16(gs, fG), mG);
            const __m128i srb = _mm_and_si128(_mm_adds_epu8(rs, fRB), mRB);
            if constexpr (Op == EOp::SrcSubDestVar)
                return _mm_or_si128(_mm_subs_epu16(sg, _mm_and_si128(p, mG)),
                                    _mm_subs_epu8(srb, _mm_and_si128(p, mRB)));
            else
                return _mm_or_si128(_mm_subs_epu16(_mm_and_si128(p, mG), sg),
                                    _mm_subs_epu8(_mm_and_si128(p, mRB), srb));
        }
    }
    else if constexpr (Op == EOp::Var)
        return VarBlend(k, _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(t, mG), f), 5), mG),
                        ModulatedPair(k, t, f, mG, mRB), p, mG, mRB);
    else
        return t;
}

// Four 16-bit pixels, zero-extended to 32-bit lanes, and back.
[[gnu::always_inline]] inline __m128i Load4x16(const u8* p)
{
    return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
inline __m128i Narrow(__m128i x)
{
    x = _mm_srai_epi32(_mm_slli_epi32(x, 16), 16);
    return _mm_packs_epi32(x, x);
}
inline __m128i Select(__m128i keep, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(keep, a), _mm_andnot_si128(keep, b));
}
// Four pixels of `Bytes` each (2 or 4) at p: the kept ones of v (packed at
// Bytes each; keep: a mask per 32-bit lane of the pixels' order), the
// others as they were. The copy rows read the target only here, to write
// back what is there.
template <u32 Bytes> [[gnu::always_inline]] inline void StoreKept(u8* p, __m128i v, __m128i keep, bool all)
{
    if constexpr (Bytes == 4)
    {
        if (!all)
            v = Select(keep, v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
    else
    {
        if (!all)
            v = Select(Narrow(keep), v, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    }
}
// The texels at the four indices (texel units), zero-extended to 32-bit
// lanes.
template <ETexel Texel> [[gnu::always_inline]] inline __m128i Gather(const u8* texels, const u32* index)
{
    if constexpr (Texel == ETexel::Texel32)
        return _mm_setr_epi32(i32(UnalignedPixels::Load32(texels + std::size_t(index[0]) * 4)),
                              i32(UnalignedPixels::Load32(texels + std::size_t(index[1]) * 4)),
                              i32(UnalignedPixels::Load32(texels + std::size_t(index[2]) * 4)),
                              i32(UnalignedPixels::Load32(texels + std::size_t(index[3]) * 4)));
    else
    {
        const auto at = [texels](u32 i) -> int
        {
            if constexpr (Texel == ETexel::Texel16)
                return UnalignedPixels::Load16(texels + std::size_t(i) * 2);
            else
                return texels[i];
        };
        __m128i t = _mm_cvtsi32_si128(at(index[0]));
        t = _mm_insert_epi16(t, at(index[1]), 2);
        t = _mm_insert_epi16(t, at(index[2]), 4);
        return _mm_insert_epi16(t, at(index[3]), 6);
    }
}
} // namespace Group

// Four pixels from dst with the depth values zv, the texel indices before
// their shift (idx) and the intensity lanes (pixel i in lane i, its low
// word). Only the pixels of `inside` (a mask per lane; every lane unless
// `part`) are drawn: the others, past the span's end, keep their target
// and depth entries, written back as they are.
template <CClassSpan O>
[[gnu::always_inline]] inline void Pixels4(const CConstants& k, u8* dst, u8* zp, __m128i zv, __m128i idx,
                                           __m128i lanes, bool part = false, __m128i inside = _mm_set1_epi32(-1))
{
    using namespace Group;
    __m128i keep = inside;
    // Every pixel kept so far: the depth test and the key may clear it.
    bool all = !part;
    __m128i entries = _mm_setzero_si128();
    alignas(16) u32 index[4];
    const __m128i shifted = _mm_srl_epi32(idx, _mm_cvtsi32_si128(i32(k.texShift)));
    if constexpr (O.depth)
    {
        entries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zp));
        const __m128i sign = Broadcast(0x80000000u);
        // entry > z, unsigned: the pixel fails.
        const __m128i fail = _mm_cmpgt_epi32(_mm_xor_si128(entries, sign), _mm_xor_si128(zv, sign));
        const int failed = _mm_movemask_epi8(fail);
        if (failed == 0xFFFF)
            return;
        all = all && failed == 0;
        keep = _mm_andnot_si128(fail, keep);
        // A shift of 32 or more gives index 0, as the pixel-by-pixel path's.
        // Pixels already rejected read texel 0 (in cache) in place of
        // theirs, as the pixel-by-pixel path reads nothing for them.
        _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_and_si128(shifted, keep));
    }
    else
        _mm_store_si128(reinterpret_cast<__m128i*>(index), part ? _mm_and_si128(shifted, keep) : shifted);
    __m128i tv = Gather<O.texel>(k.texels, index);
    if constexpr (O.opacity)
    {
        const __m128i key = _mm_cmpeq_epi32(tv, Broadcast(k.key));
        keep = _mm_andnot_si128(key, keep);
        all = all && _mm_movemask_epi8(key) == 0;
    }
    __m128i f = _mm_setzero_si128();
    if constexpr (O.shade)
    {
        // The factor in both words of its lane.
        f = _mm_srli_epi32(lanes, 10);
        f = _mm_or_si128(f, _mm_slli_epi32(f, 16));
    }
    if constexpr (O.texel == ETexel::Texel32)
    {
        if constexpr (O.shade)
        {
            // Every byte times f / 32, kept to its byte.
            const __m128i zero = _mm_setzero_si128(), byte = _mm_set1_epi16(0xFF);
            const __m128i fLo = _mm_unpacklo_epi32(f, f), fHi = _mm_unpackhi_epi32(f, f);
            const __m128i lo = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(tv, zero), fLo), 5), byte);
            const __m128i hi = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(tv, zero), fHi), 5), byte);
            tv = _mm_packus_epi16(lo, hi);
        }
        StoreKept<4>(dst, tv, keep, all);
    }
    else
    {
        const __m128i mG = Broadcast(k.mG), mRB = Broadcast(k.mRB);
        __m128i colour;
        __m128i target = _mm_setzero_si128();
        if constexpr (O.op != EOp::Copy)
            target = Load4x16(dst);
        if constexpr (O.texel == ETexel::Palette8)
        {
            // The shaded palettes are rows of the table: no arithmetic. The
            // entries: (row x 256 + t) in each lane, row 3 + f or 0.
            __m128i entry = tv;
            if constexpr (O.shade)
                entry = _mm_add_epi32(
                    tv, _mm_slli_epi32(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(lanes, 10), Broadcast(31)),
                                                     Broadcast(3)),
                                       8));
            alignas(16) u32 e[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(e), entry);
            colour = Gather<ETexel::Texel16>(k.texels - kShadeTableBytes, e);
            if constexpr (O.op == EOp::Var)
                colour = VarBlend(k, _mm_and_si128(colour, mG), ChannelPair(colour, mG, mRB), target, mG, mRB);
            else if constexpr (O.op != EOp::Copy)
                colour = Combine<O.op>(k, colour, target, f);
        }
        else
        {
            colour = tv;
            if constexpr (O.shade && O.op != EOp::Var)
                colour = Modulate(tv, f, mG, mRB);
            if constexpr (O.op != EOp::Copy)
                colour = Combine<O.op>(k, colour, target, f);
        }
        if constexpr (O.op == EOp::Copy)
            StoreKept<2>(dst, Narrow(colour), keep, all);
        else
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), Select(Narrow(keep), Narrow(colour), Narrow(target)));
    }
    if constexpr (O.depth && O.op == EOp::Copy)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(zp), Select(keep, zv, entries));
    (void)entries;
    (void)all;
}

// x + i dx in lane i.
inline __m128i Ramp(u32 x, u32 dx)
{
    const __m128i d = _mm_set1_epi32(i32(dx)), zero = _mm_setzero_si128();
    const __m128i d01 = _mm_unpacklo_epi32(zero, d); // 0, dx, 0, dx
    return _mm_add_epi32(_mm_add_epi32(_mm_set1_epi32(i32(x)), d01), _mm_unpacklo_epi64(zero, _mm_slli_epi32(d, 1)));
}

// The same from the triangle's ramp of dx (SetupState's), set again when
// dx is not the step it holds: once per triangle.
inline __m128i Ramp(u32 x, u32 dx, u32 (&ramp)[4])
{
    if (ramp[1] != dx)
        SetRamp(ramp, i32(dx));
    return _mm_add_epi32(_mm_set1_epi32(i32(x)), _mm_load_si128(reinterpret_cast<const __m128i*>(ramp)));
}

// n pixels from the cursor, in pairs from the first (a lone last pixel
// takes lane A). Linear: du and dv are the triangle's steps, whose ramps
// the walker has set. Where a pixel costs a shade or a blend, the last 1
// to 3 pixels go as one more group, its lanes past the end masked, when the
// group's four pixels lie inside the clip (the cursor's limit); elsewhere,
// and at the clip's edge, by pairs (for plain copies the group's set-up
// costs more than the pairs' branches).
template <CClassSpan O, bool Linear>
[[gnu::always_inline]] inline void Pixels(const CConstants& k, CCursor& c, i32 n, u32 u, u32 v, u32 du, u32 dv)
{
    constexpr bool tailGroup = O.shade || O.op != EOp::Copy;
    u8* dst = c.dst;
    u8* zp = c.zp;
    u32 z = c.z;
    const u32 dz = c.dz;
    u32 laneA = c.laneA, laneB = c.laneB;
    constexpr std::ptrdiff_t step = O.targetBytes;
    i32 j = 0;
    // 24-bit targets go pixel by pixel; the others by groups of four.
    if constexpr (O.targetBytes != 3)
        if (n >= 4 || (tailGroup && c.limit - dst >= 4 * step))
        {
            CSetupState& ss = SetupState;
            CPixelGroup g{};
            if constexpr (Linear)
            {
                g.u = Ramp(u, du, ss.dudxRamp);
                g.v = Ramp(v, dv, ss.dvdxRamp);
            }
            else
            {
                g.u = Ramp(u, du);
                g.v = Ramp(v, dv);
            }
            g.du4 = _mm_set1_epi32(i32(du << 2));
            g.dv4 = _mm_set1_epi32(i32(dv << 2));
            if constexpr (O.depth)
            {
                g.z = Ramp(z, dz, ss.dqdxRamp);
                g.dz4 = _mm_set1_epi32(i32(dz << 2));
            }
            const __m128i uMask = _mm_set1_epi32(i32(k.uMask)), vMask = _mm_set1_epi32(i32(k.vMask));
            if constexpr (O.shade)
            {
                // Lanes A, B of this pair and of the next.
                g.laneStep = _mm_set1_epi32(i32(u16(c.laneStep)));
                const __m128i pair = _mm_set_epi32(0, 0, i32(laneB), i32(laneA));
                g.lanes = _mm_unpacklo_epi64(pair, _mm_adds_epi16(pair, g.laneStep));
            }
            for (; j + 3 < n; j += 4)
            {
                Pixels4<O>(k, dst, zp, g.z, g.Index(uMask, vMask), g.lanes);
                dst += 4 * step;
                if constexpr (O.depth)
                    zp += 16;
                g.Next<O.depth, O.shade>();
            }
            const i32 rest = n - j;
            if (tailGroup && rest > 0 && c.limit - dst >= 4 * step)
            {
                const __m128i inside = _mm_cmpgt_epi32(_mm_set1_epi32(rest), _mm_setr_epi32(0, 1, 2, 3));
                Pixels4<O>(k, dst, zp, g.z, g.Index(uMask, vMask), g.lanes, true, inside);
                // The cursor past the span, as the pairs leave it.
                c.dst = dst + rest * step;
                if constexpr (O.depth)
                {
                    c.zp = zp + 4 * rest;
                    c.z = u32(_mm_cvtsi128_si32(g.z)) + u32(rest) * dz;
                }
                if constexpr (O.shade)
                {
                    c.laneA = u32(_mm_extract_epi16(g.lanes, 0));
                    c.laneB = u32(_mm_extract_epi16(g.lanes, 2));
                    if (rest >= 2)
                    {
                        c.laneA = StepLane(c.laneA, c.laneStep);
                        c.laneB = StepLane(c.laneB, c.laneStep);
                    }
                }
                return;
            }
            u = u32(_mm_cvtsi128_si32(g.u));
            v = u32(_mm_cvtsi128_si32(g.v));
            if constexpr (O.depth)
                z = u32(_mm_cvtsi128_si32(g.z));
            if constexpr (O.shade)
            {
                laneA = u32(_mm_extract_epi16(g.lanes, 0));
                laneB = u32(_mm_extract_epi16(g.lanes, 2));
            }
        }
    for (; j + 1 < n; j += 2)
    {
        Pixel<O>(k, dst, zp, z, u, v, laneA);
        // zp is null in the rows without depth.
        Pixel<O>(k, dst + step, O.depth ? zp + 4 : zp, z + dz, u + du, v + dv, laneB);
        dst += 2 * step;
        if constexpr (O.depth)
        {
            zp += 8;
            z += 2 * dz;
        }
        if constexpr (O.shade)
        {
            laneA = StepLane(laneA, c.laneStep);
            laneB = StepLane(laneB, c.laneStep);
        }
        u += 2 * du;
        v += 2 * dv;
    }
    if (j < n)
    {
        Pixel<O>(k, dst, zp, z, u, v, laneA);
        dst += step;
        if constexpr (O.depth)
        {
            zp += 4;
            z += dz;
        }
    }
    c.dst = dst;
    c.zp = zp;
    c.z = z;
    c.laneA = laneA;
    c.laneB = laneB;
}

inline u32 RunStep(i32 next, i32 start)
{
    return ((u32(next) >> 5) - (u32(start) >> 5)) << 6;
}

template <CClassSpan O> [[gnu::always_inline]] inline void ClassSpan()
{
    CSetupState& ss = SetupState;
    const RasterStateRecord& s = RasterState;
    const EdgeRecord& e = *ss.leftEdge;
    const i32 first = ss.spanLeft;
    const i32 n = ss.spanRight - first;
    ss.spanLeft = first + 1;
    const double dx = (double(first) + 1.0) - double(e.x);
    const CConstants k;
    CCursor c{ss.destLine + std::ptrdiff_t(first) * O.targetBytes,
              nullptr,
              0,
              u32(ss.dqdxFixed),
              0,
              0,
              0,
              ss.destLine + std::ptrdiff_t(s.clipRight1) * O.targetBytes};
    if constexpr (O.depth)
        c.zp = ss.depthLine + std::ptrdiff_t(first) * 4;
    if constexpr (O.shade)
    {
        const i32 i0 = ClassTrunc(double(e.intensity) + double(s.didx) * dx);
        c.laneA = u32(i0) & 0xFFFFu;
        c.laneB = (u32(i0) + u32(ss.didxFixed)) & 0xFFFFu; // mod 2^16
        c.laneStep = i16(ss.didxPair[0]);
    }
    if constexpr (!O.perspective)
    {
        if constexpr (O.depth)
            c.z = u32(ClassTrunc(double(e.q) + double(s.dwdx) * dx));
        const u32 u0 = u32(ClassTrunc(double(e.u) + double(s.dudx) * dx)) << 6;
        const u32 v0 = u32(ClassTrunc(double(e.v) + double(s.dvdx) * dx)) << 6;
        Pixels<O, true>(k, c, n, u0, v0, u32(ss.dudxFixed), u32(ss.dvdxFixed));
        return;
    }
    else
    {
        double q = double(e.q) + double(s.dwdx) * dx;
        double uq = double(e.u) + double(s.dudx) * dx;
        double vq = double(e.v) + double(s.dvdx) * dx;
        if constexpr (O.depth)
            c.z = u32(ClassTrunc(double(float(q)) * 2147483648.0));
        i32 runs = n <= 32 ? 0 : n >> 5;
        i32 m = n <= 32 ? n : n & 31;
        if (m == 0)
        {
            --runs;
            m = 32;
        }
        const double qRun = s.dwdx32, uRun = s.dudx32, vRun = s.dvdx32;
        auto& table = ss.runTable;
        const auto start = [&](i32 slot)
        {
            const double w = 1.0 / q;
            table[slot][0] = ClassTrunc(uq * w);
            table[slot][1] = ClassTrunc(vq * w);
        };
        start(0);
        // Full runs, up to 127 a turn; when more remain, the turn's last
        // start becomes entry 0 of the next turn.
        i32 last = 0;
        while (runs > 0)
        {
            if (last != 0)
            {
                table[0][0] = table[last][0];
                table[0][1] = table[last][1];
            }
            const i32 turn = std::min(runs, 127);
            for (i32 r = 1; r <= turn; ++r)
            {
                q += qRun;
                uq += uRun;
                vq += vRun;
                start(r);
            }
            for (i32 r = 0; r < turn; ++r)
                Pixels<O, false>(k, c, 32, u32(table[r][0]) << 6, u32(table[r][1]) << 6,
                          RunStep(table[r + 1][0], table[r][0]), RunStep(table[r + 1][1], table[r][1]));
            last = turn;
            runs -= turn;
        }
        // The last run: exact at its first and at the span's last pixel.
        const double w = 1.0 / q;
        const float us = float(uq * w), vs = float(vq * w);
        const double a = ss.countAsFloat[m - 1][0], r = ss.countReciprocal[m - 1][0];
        const double we = 1.0 / (q + double(s.dwdx) * a);
        const double ue = (uq + double(s.dudx) * a) * we;
        const double ve = (vq + double(s.dvdx) * a) * we;
        const u32 du = u32(ClassTrunc((ue - double(us)) * r)) << 6;
        const u32 dv = u32(ClassTrunc((ve - double(vs)) * r)) << 6;
        Pixels<O, false>(k, c, m, u32(table[last][0]) << 6, u32(table[last][1]) << 6, du, dv);
    }
}
} // namespace ClassSpanPipeline

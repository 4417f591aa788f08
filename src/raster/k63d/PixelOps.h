#pragma once
// The colour operations of the 3DNow! spans on 15- and 16-bit targets, four
// pixels at a time: each pixel in the low half of its own 32-bit lane, the
// upper half zero. One set of functions serves both layouts, which reach the
// arithmetic only through the target's two masks:
// - split (RasterState.spreadMask64): upper half the green field, lower half
//   the red and blue fields (0x07E0F81F on 5-6-5, 0x03E07C1F on 5-5-5);
// - high (RasterState.packMask64): upper half the bits above green, lower
//   half in each byte the bits above the field it holds (0xF80000E0,
//   0xFC0080E0).
// The split form of a pixel p is ((p << 16) | p) & split; a split-form
// result goes back to a pixel by masking with split and ORing its upper half
// into its lower half. Sums saturate through the carry form (a value ORed
// with high): an unsigned saturating add of the half (green) or of the byte
// (red, blue) saturates exactly when the channel passes its maximum;
// differences clamp at zero the same way. Products are 16-bit products kept
// to their low half. All divisions below are floors.
//
// Factors: the intensity factor f = lane >> 10 (lane unsigned: 0..31 over
// 0..32767), the Var factors Fr, Fg, Fb (the Gouraud colour x 32, 0..32).
// Outside those ranges the results are left open; factors are read clamped
// to 0..32, so every product stays exact.
//
// Kept apart from the MMX and Pentium II operations (ClassSpanPipeline.h),
// whose scaled add lets the target's blue into the green sum.
#include "host/Types.h"

#include <emmintrin.h>

namespace K63D::Pixel1516
{
enum class EOp : u8
{
    Copy,          // the texel (or the modulated texel) as it is
    Add,           // min(max, target + texel)
    SrcSubDest,    // max(0, texel - target)
    DestSubSrc,    // max(0, target - texel)
    AddVar,        // min(max, target + s), s the scaled texel
    SrcSubDestVar, // max(0, s - target)
    DestSubSrcVar, // max(0, target - s)
    Blend,         // target + (t' - target) F / 32, t' the modulated texel
};

inline __m128i Broadcast(u32 x)
{
    return _mm_set1_epi32(i32(x));
}

// A Var factor as the context stores it (a 16-bit value, negative for a
// component below 0), read as the C rows read it: clamped to 0..32.
inline u32 ClampFactor(u32 f)
{
    const i32 a = i16(u16(f));
    return a < 0 ? 0u : a > 32 ? 32u : u32(a);
}

// The layout's masks and the Var factors, broadcast to the four lanes.
struct COps
{
    COps(u32 splitMask, u32 highMask, u32 fr, u32 fg, u32 fb)
        : split(Broadcast(splitMask)), high(Broadcast(highMask)), splitHigh(Broadcast(splitMask & 0xFFFF0000u)),
          splitLow(Broadcast(splitMask & 0xFFFFu)),
          // Red bits below bit 11 never reach the upper half when the split
          // form is shifted left by 5 (5-5-5: red's lowest bit): the blend
          // keeps the target's there.
          lost(Broadcast(splitMask & 0x0700u)), factorG(Broadcast(ClampFactor(fg) * 0x10001u)),
          factorRB(Broadcast(ClampFactor(fr) << 16 | ClampFactor(fb)))
    {
    }
    __m128i split, high, splitHigh, splitLow, lost, factorG, factorRB;
};

inline __m128i Split(const COps& k, __m128i p)
{
    return _mm_and_si128(_mm_or_si128(_mm_slli_epi32(p, 16), p), k.split);
}

inline __m128i Join(const COps& k, __m128i x)
{
    x = _mm_and_si128(x, k.split);
    return _mm_and_si128(_mm_or_si128(_mm_srli_epi32(x, 16), x), Broadcast(0xFFFFu));
}

// Upper halves from a, lower halves from b.
inline __m128i Halves(__m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(a, Broadcast(0xFFFF0000u)), _mm_and_si128(b, Broadcast(0xFFFFu)));
}

// Split-form sums and differences: the half saturating on 16 bits, the
// bytes of the lower half on 8.
inline __m128i AddSaturating(__m128i a, __m128i b)
{
    return Halves(_mm_adds_epu16(a, b), _mm_adds_epu8(a, b));
}
inline __m128i SubSaturating(__m128i a, __m128i b)
{
    return Halves(_mm_subs_epu16(a, b), _mm_subs_epu8(a, b));
}

// The modulated texel t' with f (0..32) in both halves of its lane: green
// g f / 32; red and blue from the split form shifted left by 5 (red then in
// the low bits of the upper half, on 5-5-5 without its lowest bit), each
// half times f, the whole shifted right by 10: 5-6-5 red r f / 32, 5-5-5
// red (r / 2) f / 16, blue b f / 32. Bit 15 of a 5-5-5 result is 0.
inline __m128i Modulate(const COps& k, __m128i t, __m128i f)
{
    const __m128i p = Split(k, t);
    const __m128i green = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(p, f), 5), k.splitHigh);
    const __m128i rb = _mm_and_si128(_mm_srli_epi32(_mm_mullo_epi16(_mm_slli_epi32(p, 5), f), 10), k.splitLow);
    return Join(k, _mm_or_si128(green, rb));
}

// The scaled texel in clean split form: green g Fg / 16; red and blue twice
// the modulation's terms with Fr and Fb (a byte-wise saturating doubling);
// each then clamped to its channel's maximum.
inline __m128i Scaled(const COps& k, __m128i t)
{
    const __m128i p = Split(k, t);
    const __m128i green = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(p, k.factorG), 4), Broadcast(0xFFFF0000u));
    __m128i rb = _mm_and_si128(_mm_srli_epi32(_mm_mullo_epi16(_mm_slli_epi32(p, 5), k.factorRB), 10), k.splitLow);
    rb = _mm_adds_epu8(rb, rb);
    return _mm_and_si128(AddSaturating(_mm_or_si128(green, rb), k.high), k.split);
}

// The blend of the target d toward t' (already modulated) by Fr, Fg, Fb:
// each channel d + (t' - d) F / 32. Green from the signed difference of the
// upper halves times Fg plus d's green x 32; red and blue from the split
// forms shifted left by 5, the differences times Fb and Fr shifted right
// arithmetically by 5, plus d's shifted halves. On 5-5-5 red is blended on
// its upper four bits and keeps d's lowest red bit.
inline __m128i Blend(const COps& k, __m128i t, __m128i d)
{
    const __m128i ts = Split(k, t), ds = Split(k, d);
    const __m128i w = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(ts, ds), k.factorG), _mm_slli_epi16(ds, 5));
    const __m128i green = _mm_and_si128(_mm_srli_epi16(w, 5), k.splitHigh);
    const __m128i t5 = _mm_slli_epi32(ts, 5), d5 = _mm_slli_epi32(ds, 5);
    const __m128i z = _mm_add_epi16(_mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(t5, d5), k.factorRB), 5), d5);
    const __m128i rb = _mm_and_si128(_mm_srli_epi32(z, 5), k.splitLow);
    const __m128i out = Join(k, _mm_or_si128(green, rb));
    return _mm_or_si128(_mm_andnot_si128(k.lost, out), _mm_and_si128(d, k.lost));
}

// The operation Op on the (modulated) texels t and the target pixels d.
template <EOp Op> inline __m128i Combine(const COps& k, __m128i t, __m128i d)
{
    if constexpr (Op == EOp::Copy)
        return t;
    else if constexpr (Op == EOp::Blend)
        return Blend(k, t, d);
    else if constexpr (Op == EOp::Add)
        // The texel in both halves, in carry form: its bits outside the
        // fields never reach a field of the sum.
        return Join(k, AddSaturating(Split(k, d), _mm_or_si128(_mm_or_si128(_mm_slli_epi32(t, 16), t), k.high)));
    else if constexpr (Op == EOp::SrcSubDest)
        return Join(k, SubSaturating(Split(k, t), Split(k, d)));
    else if constexpr (Op == EOp::DestSubSrc)
        return Join(k, SubSaturating(Split(k, d), Split(k, t)));
    else
    {
        const __m128i s = Scaled(k, t), ds = Split(k, d);
        if constexpr (Op == EOp::AddVar)
            return Join(k, AddSaturating(ds, _mm_or_si128(s, k.high)));
        else if constexpr (Op == EOp::SrcSubDestVar)
            return Join(k, SubSaturating(s, ds));
        else
            return Join(k, SubSaturating(ds, s));
    }
}

// The intensity factor of each lane's 16-bit intensity, in both halves.
inline __m128i Factors(__m128i lanes)
{
    __m128i f = _mm_srli_epi32(_mm_and_si128(lanes, Broadcast(0xFFFFu)), 10);
    f = _mm_min_epi16(f, Broadcast(32)); // upper halves 0: a signed minimum is exact
    return _mm_or_si128(f, _mm_slli_epi32(f, 16));
}

// One pixel through the operations, for callers that have one: the key
// aside (a keyed texel writes nothing), modulated with `lane` when Shade.
template <EOp Op, bool Shade> inline u16 Apply(const COps& k, u16 texel, u16 target, u16 lane)
{
    __m128i t = _mm_cvtsi32_si128(texel);
    if constexpr (Shade)
        t = Modulate(k, t, Factors(_mm_cvtsi32_si128(lane)));
    return u16(_mm_cvtsi128_si32(Combine<Op>(k, t, _mm_cvtsi32_si128(target))));
}
} // namespace K63D::Pixel1516

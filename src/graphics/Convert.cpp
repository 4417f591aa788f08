#include "graphics/Convert.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace
{
// Pixels are read and written at their format's depth: one byte, or
// little-endian words of 16 and 32 bits, or three bytes lowest first.
template <int Bytes> struct PixelIo;

template <> struct PixelIo<1>
{
    static u32 Read(const u8* p) { return *p; }
    static void Write(u8* p, u32 v) { *p = u8(v); }
};

template <> struct PixelIo<2>
{
    static u32 Read(const u8* p)
    {
        u16 v;
        std::memcpy(&v, p, 2);
        return v;
    }
    static void Write(u8* p, u32 v)
    {
        const u16 w = u16(v);
        std::memcpy(p, &w, 2);
    }
};

template <> struct PixelIo<3>
{
    static u32 Read(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16); }
    static void Write(u8* p, u32 v)
    {
        p[0] = u8(v);
        p[1] = u8(v >> 8);
        p[2] = u8(v >> 16);
    }
};

template <> struct PixelIo<4>
{
    static u32 Read(const u8* p)
    {
        u32 v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static void Write(u8* p, u32 v) { std::memcpy(p, &v, 4); }
};

// One channel of the channel rule with its shift split into a right and a
// left part (one of them 0), so the inner loops shift by loop-invariant
// amounts and never test a sign.
struct Move
{
    Move() = default;
    Move(u32 srcMask_, u32 dstMask_)
    {
        if (srcMask_ == 0 || dstMask_ == 0)
            return;
        const ChannelMove rule(srcMask_, dstMask_);
        srcMask = srcMask_;
        dstMask = dstMask_;
        right = rule.shift > 0 ? u32(rule.shift) : 0;
        left = rule.shift < 0 ? u32(-rule.shift) : 0;
    }

    u32 Apply(u32 p) const { return (((p & srcMask) >> right) << left) & dstMask; }

    u32 srcMask = 0;
    u32 dstMask = 0;
    u32 right = 0;
    u32 left = 0;
};

struct Extent
{
    u32 w;
    u32 h;
};

Extent CommonExtent(const CImage* dst, const CImage* src)
{
    return {std::min(dst->width, src->width), std::min(dst->height, src->height)};
}

// The RGB rule, worked out once per call.
struct RgbRule
{
    RgbRule(const CPixelFormat& dst, const CPixelFormat& src, bool keyed_, u32 key_)
        : red(src.redMask, dst.redMask), green(src.greenMask, dst.greenMask),
          blue(src.blueMask, dst.blueMask), key(key_)
    {
        const bool srcAlpha = src.Has(kPixelFormatAlpha);
        const bool dstAlpha = dst.Has(kPixelFormatAlpha);
        if (srcAlpha && dstAlpha)
        {
            alpha = Move(src.alphaMask, dst.alphaMask);
            moveAlpha = true;
        }
        else if (!srcAlpha)
        {
            // An opaque source gives opaque pixels; only such a source is keyed.
            opaque = dst.alphaMask;
            keyed = keyed_;
        }
    }

    Move red, green, blue, alpha;
    u32 opaque = 0;
    bool moveAlpha = false;
    bool keyed = false;
    u32 key = 0;
};

// A channel of the RGB rule as ((p >> right) & keep) << left, one operation
// fewer than Move::Apply and with the same result: for a channel that narrows
// or keeps its width the destination bits are all source bits, for one that
// widens the source bits are kept before the shift.
struct WideChannel
{
    WideChannel() = default;
    explicit WideChannel(const Move& m) : right(m.right), left(m.left)
    {
        const u32 ws = GetMaskBitCount(m.srcMask), wd = GetMaskBitCount(m.dstMask);
        keep = wd <= ws ? m.dstMask >> m.left : m.srcMask >> m.right;
    }
    u32 Apply(u32 p) const { return ((p >> right) & keep) << left; }
    u32 right = 0, left = 0, keep = 0;
};

// The channels of the RGB rule as WideChannel, worked out once for all rows.
struct WideRule
{
    explicit WideRule(const RgbRule& rule)
        : r(rule.red), g(rule.green), b(rule.blue), a(rule.alpha), opaque(rule.opaque), key(rule.key)
    {
    }
    WideChannel r, g, b, a;
    u32 opaque, key;
};

// One row of the RGB rule from pixel x0 on.
template <int SrcBytes, int DstBytes, bool MoveAlpha, bool Keyed>
inline __attribute__((always_inline)) void RgbRow(u8* d, const u8* s, u32 x0, u32 w, const WideRule& rule)
{
    const WideChannel r = rule.r, g = rule.g, b = rule.b, a = rule.a;
    const u32 opaque = rule.opaque;
    const u32 key = rule.key;
    for (u32 x = x0; x < w; ++x)
    {
        const u32 p = PixelIo<SrcBytes>::Read(s + x * SrcBytes);
        u32 v = r.Apply(p) | g.Apply(p) | b.Apply(p) | opaque;
        if constexpr (MoveAlpha)
            v |= a.Apply(p);
        if constexpr (Keyed)
            v = p == key ? 0 : v;
        PixelIo<DstBytes>::Write(d + x * DstBytes, v);
    }
}

template <int SrcBytes, int DstBytes, bool MoveAlpha, bool Keyed>
inline __attribute__((always_inline)) void RgbRow(u8* d, const u8* s, u32 x0, u32 w, const RgbRule& rule)
{
    RgbRow<SrcBytes, DstBytes, MoveAlpha, Keyed>(d, s, x0, w, WideRule(rule));
}

template <int SrcBytes, int DstBytes, bool MoveAlpha, bool Keyed>
void RgbLoop(CImage* dst, const CImage* src, const RgbRule& rule, Extent e)
{
    const WideRule wide(rule);
    for (u32 y = 0; y < e.h; ++y)
        RgbRow<SrcBytes, DstBytes, MoveAlpha, Keyed>(dst->PixelAddress(0, i32(y)),
                                                     src->PixelAddress(0, i32(y)), 0, e.w, wide);
}

// The masks of a pair of built-in formats, known when compiling, so that each
// channel is one shift by a constant and one mask, and shifts of 0 vanish.
struct Masks
{
    u32 r, g, b, a;
};

constexpr i32 MaskTop(u32 m)
{
    return m == 0 ? 0 : i32(std::countr_zero(m) + std::countr_one(m >> std::countr_zero(m)));
}
constexpr u32 MaskWidth(u32 m)
{
    return m == 0 ? 0 : u32(std::countr_one(m >> std::countr_zero(m)));
}

constexpr Masks kMasksR8G8B8{0xFF0000, 0xFF00, 0xFF, 0};
constexpr Masks kMasksX8R8G8B8{0xFF0000, 0xFF00, 0xFF, 0};
constexpr Masks kMasksA8R8G8B8{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
constexpr Masks kMasksR5G6B5{0xF800, 0x07E0, 0x001F, 0};
constexpr Masks kMasksR5G5B5{0x7C00, 0x03E0, 0x001F, 0};

// The pairs of formats the engine converts most, which the wide and the plain
// loops each give loops of their own: calls visit.operator()<S, D>() with the
// masks of the pair of ids s and d and returns true, or returns false for a
// pair of these depths that is not among them.
template <int SrcBytes, int DstBytes, class Visit> bool VisitFixedPair(u32 s, u32 d, Visit&& visit)
{
    auto one = [&]<u32 SrcId, u32 DstId, Masks S, Masks D>()
    {
        if (s != SrcId || d != DstId)
            return false;
        visit.template operator()<S, D>();
        return true;
    };
    if constexpr (SrcBytes == 3 && DstBytes == 2)
        return one.template
               operator()<kPixelFormatR8G8B8, kPixelFormatR5G6B5, kMasksR8G8B8, kMasksR5G6B5>() ||
               one.template operator()<kPixelFormatR8G8B8, kPixelFormatR5G5B5, kMasksR8G8B8, kMasksR5G5B5>();
    else if constexpr (SrcBytes == 3 && DstBytes == 4)
        return one.template
               operator()<kPixelFormatR8G8B8, kPixelFormatA8R8G8B8, kMasksR8G8B8, kMasksA8R8G8B8>() ||
               one.template
               operator()<kPixelFormatR8G8B8, kPixelFormatX8R8G8B8, kMasksR8G8B8, kMasksX8R8G8B8>();
    else if constexpr (SrcBytes == 2 && DstBytes == 4)
        return one.template
               operator()<kPixelFormatR5G6B5, kPixelFormatA8R8G8B8, kMasksR5G6B5, kMasksA8R8G8B8>() ||
               one.template
               operator()<kPixelFormatR5G6B5, kPixelFormatX8R8G8B8, kMasksR5G6B5, kMasksX8R8G8B8>();
    else if constexpr (SrcBytes == 4 && DstBytes == 2)
        return one.template
               operator()<kPixelFormatA8R8G8B8, kPixelFormatR5G6B5, kMasksA8R8G8B8, kMasksR5G6B5>() ||
               one.template
               operator()<kPixelFormatX8R8G8B8, kPixelFormatR5G6B5, kMasksX8R8G8B8, kMasksR5G6B5>();
    else if constexpr (SrcBytes == 2 && DstBytes == 2)
        return one.template operator()<kPixelFormatR5G5B5, kPixelFormatR5G6B5, kMasksR5G5B5, kMasksR5G6B5>();
    else
        return false;
}

#if defined(__SSE2__)
// The plain loops' own loops for the pairs of VisitFixedPair, eight pixels a
// step in SSE2 (the baseline, so no test of the processor), and in SSSE3 for
// 24- and 32-bit sources into 16 bits where the processor has it; with the
// results of RgbRow, which converts each row's last pixels that a step would
// read or write beyond. A step's kReach is the pixels its loads read from.

// Pixels of 8-bit channels into r5g6b5 or r5g5b5, in 32-bit lanes that each
// hold a pixel's blue, green and red in their three low bytes (the top byte
// is not read). The result is three bits up: blue's kept bits stay in place,
// red's are moved by the multiply-add of the lane's two words (red × 2^n plus
// blue; both words at most 0xF8, so the signed multiply is exact), green's by
// an unsigned high multiply of its word or by a shift: the same value, from
// the multiplier or from the shift units, and a step that uses both for its
// two halves of pixels keeps either from waiting on the other.
template <Masks D> struct Pack16Sse2
{
    static_assert(D.b == 0x1F && MaskWidth(D.r) == 5 && D.a == 0, "a destination of 5-bit red and blue");
    static constexpr u32 kRedBlue = 0x00F800F8;
    static constexpr u32 kRedFactor = 1u << (MaskTop(D.r) - 5);
    static constexpr u32 kGreen = (0xFF00u << (8 - MaskWidth(D.g))) & 0xFF00u;
    static constexpr int kGreenShift = 13 - MaskTop(D.g);

    template <bool GreenByMultiply> static __m128i ThreeUp(__m128i p)
    {
        const __m128i rb = _mm_madd_epi16(_mm_and_si128(p, _mm_set1_epi32(int(kRedBlue))),
                                          _mm_set1_epi32(int((kRedFactor << 16) | 1)));
        const __m128i green = _mm_and_si128(p, _mm_set1_epi32(int(kGreen)));
        if constexpr (GreenByMultiply)
            return _mm_or_si128(rb, _mm_mulhi_epu16(green, _mm_set1_epi32(int(1u << (16 - kGreenShift)))));
        else
            return _mm_or_si128(rb, _mm_srli_epi32(green, kGreenShift));
    }

    // Two vectors of pixels paired lane by lane (a pixel, then the one after
    // it) into words: lane k of even into word 2k, of odd into word 2k + 1;
    // keyed lanes (all bits of their hit) give 0.
    static __m128i Words(__m128i even, __m128i odd, __m128i hitEven, __m128i hitOdd)
    {
        const __m128i low = _mm_andnot_si128(hitEven, _mm_srli_epi32(ThreeUp<true>(even), 3));
        const __m128i high = _mm_andnot_si128(hitOdd, _mm_slli_epi32(ThreeUp<false>(odd), 13));
        return _mm_or_si128(low, high);
    }
};

inline __m128 LoadFloats(const u8* s)
{
    return _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
}

// 24-bit steps: the 16-byte load at pixel k holds pixel k in its first lane
// and pixel k + 4 in its last. Loads at pixels 0 to 3 give all eight, the last
// one byte past them.
struct Loads24
{
    static constexpr u32 kReach = 9;
    explicit Loads24(const u8* s)
        : l0(LoadFloats(s)), l1(LoadFloats(s + 3)), l2(LoadFloats(s + 6)), l3(LoadFloats(s + 9))
    {
    }
    __m128 l0, l1, l2, l3;
};

template <Masks S, Masks D, bool Keyed> struct Step24To16
{
    static constexpr u32 kReach = Loads24::kReach;
    explicit Step24To16(const RgbRule& rule) : key(_mm_set1_epi32(int(rule.key))) {}

    void operator()(u8* d, const u8* s) const
    {
        const Loads24 l(s);
        // Pixels 0, 4, 2, 6 and 1, 5, 3, 7.
        const __m128i even = _mm_castps_si128(_mm_shuffle_ps(l.l0, l.l2, _MM_SHUFFLE(3, 0, 3, 0)));
        const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(l.l1, l.l3, _MM_SHUFFLE(3, 0, 3, 0)));
        __m128i hitEven = _mm_setzero_si128(), hitOdd = _mm_setzero_si128();
        if constexpr (Keyed)
        {
            const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
            hitEven = _mm_cmpeq_epi32(_mm_and_si128(even, rgb), key);
            hitOdd = _mm_cmpeq_epi32(_mm_and_si128(odd, rgb), key);
        }
        // Words of pixels 0, 1, 4, 5, 2, 3, 6, 7 into their order.
        const __m128i v =
            _mm_shuffle_epi32(Pack16Sse2<D>::Words(even, odd, hitEven, hitOdd), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    }

    __m128i key;
};

// One channel of 16-bit lanes by its masks, known when compiling: one shift
// and one mask (the 16-bit form of FixedMasks::Channel).
template <u32 Sm, u32 Dm> inline __attribute__((always_inline)) __m128i Channel16Sse(__m128i v)
{
    constexpr i32 shift = MaskTop(Sm) - MaskTop(Dm);
    constexpr bool narrows = MaskWidth(Dm) <= MaskWidth(Sm);
    constexpr u32 keep = narrows ? Dm : Sm >> shift;
    // A shift that leaves only the kept bits needs no mask.
    if constexpr (shift > 0 && ((0xFFFFu >> (shift > 0 ? shift : 0)) & ~keep) == 0)
        return _mm_srli_epi16(v, shift);
    else if constexpr (shift > 0)
        return _mm_and_si128(_mm_srli_epi16(v, shift), _mm_set1_epi16(short(keep)));
    else if constexpr (shift < 0)
        return _mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(short(narrows ? Dm >> -shift : Sm))), -shift);
    else
        return _mm_and_si128(v, _mm_set1_epi16(short(Sm & Dm)));
}

// With SSSE3, byte shuffles gather eight pixels into two vectors of words
// from two loads of the step's 24 or 32 bytes (bytes 0-15 and 8-23, or 0-15
// and 16-31): red over blue (24 bits) or over the unused byte (32 bits), and
// blue over green, so that red and blue each sit at a word's top and every
// byte of the pixel is in one of them for the key. A key wider than the
// source's pixels is none (RunFixedPairSse2 sees to it).
template <int SrcBytes, Masks S, Masks D, bool Keyed> struct StepTo16Ssse3
{
    static_assert(S.r == 0xFF0000 && S.g == 0xFF00 && S.b == 0xFF, "8-bit channels into 16 bits");
    static constexpr u32 kReach = 8;
    static constexpr int kSecond = SrcBytes == 3 ? 8 : 16;

    explicit StepTo16Ssse3(const RgbRule& rule)
        : keyRed(_mm_set1_epi16(
              short(((rule.key >> 8) & 0xFF00) | (SrcBytes == 3 ? rule.key & 0xFF : rule.key >> 24)))),
          keyBlue(_mm_set1_epi16(short(((rule.key & 0xFF) << 8) | ((rule.key >> 8) & 0xFF))))
    {
    }

    __attribute__((target("ssse3"))) void operator()(u8* d, const u8* s) const
    {
        // 24 bits: pixel k's blue, green and red are bytes 3k to 3k + 2, pixels
        // 0-4 from the first load, 5-7 from the second. 32 bits: bytes 4k to
        // 4k + 3, pixels 0-3 from the first, 4-7 from the second.
        const __m128i redLow =
            SrcBytes == 3 ? _mm_setr_epi8(0, 2, 3, 5, 6, 8, 9, 11, 12, 14, -1, -1, -1, -1, -1, -1)
                          : _mm_setr_epi8(3, 2, 7, 6, 11, 10, 15, 14, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i redHigh =
            SrcBytes == 3 ? _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 7, 9, 10, 12, 13, 15)
                          : _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 3, 2, 7, 6, 11, 10, 15, 14);
        const __m128i blueLow = SrcBytes == 3
                                    ? _mm_setr_epi8(1, 0, 4, 3, 7, 6, 10, 9, 13, 12, -1, -1, -1, -1, -1, -1)
                                    : _mm_setr_epi8(1, 0, 5, 4, 9, 8, 13, 12, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i blueHigh =
            SrcBytes == 3 ? _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 7, 11, 10, 14, 13)
                          : _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 1, 0, 5, 4, 9, 8, 13, 12);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + kSecond));
        const __m128i red = _mm_or_si128(_mm_shuffle_epi8(a, redLow), _mm_shuffle_epi8(b, redHigh));
        const __m128i blue = _mm_or_si128(_mm_shuffle_epi8(a, blueLow), _mm_shuffle_epi8(b, blueHigh));
        __m128i v =
            _mm_or_si128(_mm_or_si128(Channel16Sse<0xFF00, D.r>(red), Channel16Sse<0xFF00, D.b>(blue)),
                         Channel16Sse<0x00FF, D.g>(blue));
        if constexpr (Keyed)
            v = _mm_andnot_si128(_mm_and_si128(_mm_cmpeq_epi16(red, keyRed), _mm_cmpeq_epi16(blue, keyBlue)),
                                 v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    }

    __m128i keyRed, keyBlue;
};

template <Masks S, Masks D, bool Keyed> struct Step24To32
{
    static constexpr u32 kReach = Loads24::kReach;
    explicit Step24To32(const RgbRule& rule) : key(_mm_set1_epi32(int(rule.key))) {}

    __m128i Four(__m128i p) const
    {
        const __m128i rgb = _mm_and_si128(p, _mm_set1_epi32(0x00FFFFFF));
        const __m128i v = _mm_or_si128(rgb, _mm_set1_epi32(int(D.a)));
        if constexpr (Keyed)
            return _mm_andnot_si128(_mm_cmpeq_epi32(rgb, key), v);
        else
            return v;
    }

    void operator()(u8* d, const u8* s) const
    {
        const Loads24 l(s);
        // Pixels 0, 4, 1, 5 and 2, 6, 3, 7, then 0 to 3 and 4 to 7.
        const __m128 a = _mm_shuffle_ps(l.l0, l.l1, _MM_SHUFFLE(3, 0, 3, 0));
        const __m128 b = _mm_shuffle_ps(l.l2, l.l3, _MM_SHUFFLE(3, 0, 3, 0));
        const __m128i first = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i second = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), Four(first));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), Four(second));
    }

    __m128i key;
};

// r5g6b5 into 32 bits, in 16-bit lanes: the low words (green and blue) and
// the high words (alpha and red) of eight pixels, then interleaved. A 16-bit
// source is only keyed by a key of 16 bits (RunFixedPairSse2 sees to it).
template <Masks S, Masks D, bool Keyed> struct Step16To32
{
    static_assert(S.r == 0xF800 && S.g == 0x07E0 && S.b == 0x001F && D.r == 0xFF0000 && D.g == 0xFF00 &&
                      D.b == 0xFF,
                  "r5g6b5 into 8-bit channels");
    static constexpr u32 kReach = 8;

    explicit Step16To32(const RgbRule& rule) : key(_mm_set1_epi16(short(rule.key))) {}

    void operator()(u8* d, const u8* s) const
    {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        __m128i low = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(p, 5), _mm_set1_epi16(short(0xFC00))),
                                   _mm_and_si128(_mm_slli_epi16(p, 3), _mm_set1_epi16(0x00F8)));
        __m128i high = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(p, 8), _mm_set1_epi16(0x00F8)),
                                    _mm_set1_epi16(short(D.a >> 16)));
        if constexpr (Keyed)
        {
            const __m128i hit = _mm_cmpeq_epi16(p, key);
            low = _mm_andnot_si128(hit, low);
            high = _mm_andnot_si128(hit, high);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi16(low, high));
    }

    __m128i key;
};

// 32 bits into 16: the even and the odd pixels of the step's two loads.
template <Masks S, Masks D, bool Keyed> struct Step32To16
{
    static_assert(S.r == 0xFF0000 && S.g == 0xFF00 && S.b == 0xFF, "8-bit channels into 16 bits");
    static constexpr u32 kReach = 8;

    explicit Step32To16(const RgbRule& rule) : key(_mm_set1_epi32(int(rule.key))) {}

    void operator()(u8* d, const u8* s) const
    {
        const __m128 p0 = LoadFloats(s), p1 = LoadFloats(s + 16);
        const __m128i even = _mm_castps_si128(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1)));
        __m128i hitEven = _mm_setzero_si128(), hitOdd = _mm_setzero_si128();
        if constexpr (Keyed)
        {
            hitEven = _mm_cmpeq_epi32(even, key);
            hitOdd = _mm_cmpeq_epi32(odd, key);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), Pack16Sse2<D>::Words(even, odd, hitEven, hitOdd));
    }

    __m128i key;
};

// r5g5b5 into r5g6b5: red and green one bit up, blue in place, the new low
// bit of green 0.
template <Masks S, Masks D, bool Keyed> struct Step16To16
{
    static_assert(S.r == 0x7C00 && S.g == 0x03E0 && S.b == 0x001F && D.r == 0xF800 && D.g == 0x07E0 &&
                      D.b == 0x001F,
                  "r5g5b5 into r5g6b5");
    static constexpr u32 kReach = 8;

    explicit Step16To16(const RgbRule& rule) : key(_mm_set1_epi16(short(rule.key))) {}

    void operator()(u8* d, const u8* s) const
    {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        __m128i v = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(p, 1), _mm_set1_epi16(short(0xFFC0))),
                                 _mm_and_si128(p, _mm_set1_epi16(0x001F)));
        if constexpr (Keyed)
            v = _mm_andnot_si128(_mm_cmpeq_epi16(p, key), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    }

    __m128i key;
};

template <int SrcBytes, int DstBytes, bool Keyed, class Step>
inline void FixedRows(CImage* dst, const CImage* src, const RgbRule& rule, Extent e)
{
    const Step step(rule);
    const WideRule tail(rule);
    constexpr u32 reach = Step::kReach;
    for (u32 y = 0; y < e.h; ++y)
    {
        const u8* s = src->PixelAddress(0, i32(y));
        u8* d = dst->PixelAddress(0, i32(y));
        if (e.w < reach)
        {
            RgbRow<SrcBytes, DstBytes, false, Keyed>(d, s, 0, e.w, tail);
            continue;
        }
        // Steps two at a time, then one if it fits, then one that ends where
        // the row's last step may start, over pixels already converted (each
        // written again with the same value) in place of a longer scalar
        // tail. Indices of the machine's width, so that the loop's own work
        // stays small beside the step's.
        const std::size_t w = e.w;
        std::size_t x = 0;
        for (; x + 8 + reach <= w; x += 16)
        {
            step(d + x * DstBytes, s + x * SrcBytes);
            step(d + (x + 8) * DstBytes, s + (x + 8) * SrcBytes);
        }
        if (x + reach <= w)
            step(d + x * DstBytes, s + x * SrcBytes);
        const u32 last = e.w - reach;
        step(d + last * DstBytes, s + last * SrcBytes);
        RgbRow<SrcBytes, DstBytes, false, Keyed>(d, s, last + 8, e.w, tail);
    }
}

// Each loop has the rows and the steps inlined into it (flatten), so that the
// SSSE3 steps are compiled with the loop that may use them.
template <int SrcBytes, int DstBytes, bool Keyed, class Step>
__attribute__((flatten)) void FixedLoopSse2(CImage* dst, const CImage* src, const RgbRule& rule, Extent e)
{
    FixedRows<SrcBytes, DstBytes, Keyed, Step>(dst, src, rule, e);
}

template <int SrcBytes, int DstBytes, bool Keyed, class Step>
__attribute__((target("ssse3"), flatten)) void FixedLoopSsse3(CImage* dst, const CImage* src,
                                                              const RgbRule& rule, Extent e)
{
    FixedRows<SrcBytes, DstBytes, Keyed, Step>(dst, src, rule, e);
}

template <int SrcBytes, int DstBytes, bool Keyed, Masks S, Masks D> struct StepOf;
template <bool Keyed, Masks S, Masks D> struct StepOf<3, 2, Keyed, S, D>
{
    using Type = Step24To16<S, D, Keyed>;
};
template <bool Keyed, Masks S, Masks D> struct StepOf<3, 4, Keyed, S, D>
{
    using Type = Step24To32<S, D, Keyed>;
};
template <bool Keyed, Masks S, Masks D> struct StepOf<2, 4, Keyed, S, D>
{
    using Type = Step16To32<S, D, Keyed>;
};
template <bool Keyed, Masks S, Masks D> struct StepOf<4, 2, Keyed, S, D>
{
    using Type = Step32To16<S, D, Keyed>;
};
template <bool Keyed, Masks S, Masks D> struct StepOf<2, 2, Keyed, S, D>
{
    using Type = Step16To16<S, D, Keyed>;
};

template <int SrcBytes, int DstBytes, bool Keyed, Masks S, Masks D>
void RunFixedSteps(CImage* dst, const CImage* src, const RgbRule& rule, Extent e)
{
    if constexpr (SrcBytes >= 3 && DstBytes == 2)
    {
        if (GetPlainPixelLoops() == EPlainPixelLoops::kFastest && __builtin_cpu_supports("ssse3"))
        {
            FixedLoopSsse3<SrcBytes, 2, Keyed, StepTo16Ssse3<SrcBytes, S, D, Keyed>>(dst, src, rule, e);
            return;
        }
    }
    FixedLoopSse2<SrcBytes, DstBytes, Keyed, typename StepOf<SrcBytes, DstBytes, Keyed, S, D>::Type>(dst, src,
                                                                                                     rule, e);
}

template <int SrcBytes, int DstBytes, bool MoveAlpha, bool Keyed>
bool RunFixedPairSse2(CImage* dst, const CImage* src, const RgbRule& rule, Extent e)
{
    // None of the pairs moves alpha: their sources have none, or their
    // destinations.
    if constexpr (MoveAlpha)
        return false;
    else
        return VisitFixedPair<SrcBytes, DstBytes>(
            src->format.GetId(), dst->format.GetId(),
            [&]<Masks S, Masks D>()
            {
                // No pixel of 16 or 24 bits equals a wider key: those pairs
                // then run unkeyed.
                if (Keyed && SrcBytes < 4 && u64(rule.key) >> (8 * SrcBytes) != 0)
                    RunFixedSteps<SrcBytes, DstBytes, false, S, D>(dst, src, rule, e);
                else
                    RunFixedSteps<SrcBytes, DstBytes, Keyed, S, D>(dst, src, rule, e);
            });
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The same rule eight pixels at a time on processors with AVX2, chosen at
// run time (the baseline stays SSE2), with the channels of WideChannel.
template <int SrcBytes> __attribute__((target("avx2"), always_inline)) inline __m256i LoadEight(const u8* s)
{
    if constexpr (SrcBytes == 2)
    {
        return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    }
    else if constexpr (SrcBytes == 4)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    }
    else
    {
        // One load from four bytes before the pixels: pixels 0-3 lie at bytes
        // 4-15 of the low half, pixels 4-7 at bytes 0-11 of the high half.
        const __m256i spread = _mm256_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1, 0,
                                                1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s - 4)), spread);
    }
}

// Any masks, from the rule of the call.
template <bool MoveAlpha, bool Keyed> struct AnyMasks
{
    __attribute__((target("avx2"))) explicit AnyMasks(const RgbRule& rule)
    {
        const Move* moves[4] = {&rule.red, &rule.green, &rule.blue, &rule.alpha};
        for (int i = 0; i < 4; ++i)
        {
            const WideChannel c(*moves[i]);
            right[i] = _mm_cvtsi32_si128(int(c.right));
            left[i] = _mm_cvtsi32_si128(int(c.left));
            keep[i] = _mm256_set1_epi32(int(c.keep));
        }
        opaque = _mm256_set1_epi32(int(rule.opaque));
        key = _mm256_set1_epi32(int(rule.key));
    }

    __attribute__((target("avx2"), always_inline)) __m256i Eight(__m256i p) const
    {
        __m256i v = opaque;
        for (int i = 0; i < (MoveAlpha ? 4 : 3); ++i)
            v = _mm256_or_si256(
                v, _mm256_sll_epi32(_mm256_and_si256(_mm256_srl_epi32(p, right[i]), keep[i]), left[i]));
        if constexpr (Keyed)
            v = _mm256_andnot_si256(_mm256_cmpeq_epi32(p, key), v);
        return v;
    }

    __m128i right[4], left[4];
    __m256i keep[4];
    __m256i opaque, key;
};

template <Masks S, Masks D, bool Keyed> struct FixedMasks
{
    __attribute__((target("avx2"))) explicit FixedMasks(const RgbRule& rule)
        : key(_mm256_set1_epi32(int(rule.key)))
    {
    }

    template <u32 Sm, u32 Dm> __attribute__((target("avx2"), always_inline)) static __m256i Channel(__m256i p)
    {
        if constexpr (Sm == 0 || Dm == 0)
        {
            return _mm256_setzero_si256();
        }
        else
        {
            constexpr i32 shift = MaskTop(Sm) - MaskTop(Dm);
            constexpr bool narrows = MaskWidth(Dm) <= MaskWidth(Sm);
            if constexpr (shift > 0)
                return _mm256_and_si256(_mm256_srli_epi32(p, shift),
                                        _mm256_set1_epi32(int(narrows ? Dm : Sm >> shift)));
            else if constexpr (shift < 0)
                return _mm256_slli_epi32(
                    _mm256_and_si256(p, _mm256_set1_epi32(int(narrows ? Dm >> -shift : Sm))), -shift);
            else
                return _mm256_and_si256(p, _mm256_set1_epi32(int(Sm & Dm)));
        }
    }

    __attribute__((target("avx2"), always_inline)) __m256i Eight(__m256i p) const
    {
        __m256i v = _mm256_or_si256(_mm256_or_si256(Channel<S.r, D.r>(p), Channel<S.g, D.g>(p)),
                                    Channel<S.b, D.b>(p));
        if constexpr (S.a != 0 && D.a != 0)
            v = _mm256_or_si256(v, Channel<S.a, D.a>(p));
        else if constexpr (S.a == 0 && D.a != 0)
            v = _mm256_or_si256(v, _mm256_set1_epi32(int(D.a)));
        if constexpr (Keyed && S.a == 0)
            v = _mm256_andnot_si256(_mm256_cmpeq_epi32(p, key), v);
        return v;
    }

    __m256i key;
};

// Converts whole rows. Each row's last pixels, which a 16-pixel step would
// read or write beyond, go through RgbRow.
template <int SrcBytes, int DstBytes, bool MoveAlpha, bool Keyed, class Rule>
__attribute__((target("avx2"))) void RgbLoopAvx2(CImage* dst, const CImage* src, const RgbRule& rule,
                                                 Extent e)
{
    const Rule wide(rule);
    // The 24-bit loads read four bytes before and four after their sixteen
    // pixels: the loop starts at the third pixel and stops two short.
    const u32 first = SrcBytes == 3 ? 2 : 0;
    const u32 slack = SrcBytes == 3 ? 2 : 0;
    for (u32 y = 0; y < e.h; ++y)
    {
        const u8* s = src->PixelAddress(0, i32(y));
        u8* d = dst->PixelAddress(0, i32(y));
        // A row too short for one step is left to RgbRow whole.
        u32 x = 0;
        if (first + 16 + slack <= e.w)
        {
            RgbRow<SrcBytes, DstBytes, MoveAlpha, Keyed>(d, s, 0, first, rule);
            x = first;
        }
        for (; x >= first && x + 16 + slack <= e.w; x += 16)
        {
            const __m256i v0 = wide.Eight(LoadEight<SrcBytes>(s + x * SrcBytes));
            const __m256i v1 = wide.Eight(LoadEight<SrcBytes>(s + (x + 8) * SrcBytes));
            if constexpr (DstBytes == 4)
            {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x * 4), v0);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x * 4 + 32), v1);
            }
            else
            {
                // Values fit 16 bits (checked by the caller), so the
                // saturating pack is exact; it packs within 128-bit halves.
                const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(v0, v1), 0xD8);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x * 2), packed);
            }
        }
        RgbRow<SrcBytes, DstBytes, MoveAlpha, Keyed>(d, s, x, e.w, rule);
    }
}

// "r8g8b8" into a 16-bit format without a key, sixteen pixels in 16-bit
// lanes: the bytes are gathered into lanes of red over blue and lanes of
// green, then each channel is one shift and one mask.
template <u32 Sm, u32 Dm> __attribute__((target("avx2"), always_inline)) inline __m256i Channel16(__m256i v)
{
    constexpr i32 shift = MaskTop(Sm) - MaskTop(Dm);
    constexpr bool narrows = MaskWidth(Dm) <= MaskWidth(Sm);
    if constexpr (Dm == 0)
        return _mm256_setzero_si256();
    else if constexpr (shift > 0)
        return _mm256_and_si256(_mm256_srli_epi16(v, shift),
                                _mm256_set1_epi16(short(narrows ? Dm : Sm >> shift)));
    else if constexpr (shift < 0)
        return _mm256_slli_epi16(_mm256_and_si256(v, _mm256_set1_epi16(short(narrows ? Dm >> -shift : Sm))),
                                 -shift);
    else
        return _mm256_and_si256(v, _mm256_set1_epi16(short(Sm & Dm)));
}

template <Masks D>
__attribute__((target("avx2"))) void Rgb24To16Avx2(CImage* dst, const CImage* src, const RgbRule& rule,
                                                   Extent e)
{
    // Pixel k's blue, green and red are bytes 3k, 3k + 1 and 3k + 2. The low
    // half of the result (pixels 0-7, bytes 0-23) comes from the low halves
    // of the loads at bytes 0 (p) and 16 (q), the high half (pixels 8-15,
    // bytes 24-47) from their high halves.
    const __m256i redBlueP = _mm256_setr_epi8(0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, -1, -1, -1, -1, -1, //
                                              8, 10, 11, 13, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i redBlueQ = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 5, 7, //
                                              -1, -1, -1, -1, -1, 0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15);
    const __m256i greenP = _mm256_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, 13, -1, -1, -1, -1, -1, -1, -1, //
                                            9, -1, 12, -1, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i greenQ = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1, 3, -1, 6, -1, //
                                            -1, -1, -1, -1, -1, -1, 2, -1, 5, -1, 8, -1, 11, -1, 14, -1);
    const __m256i opaque = _mm256_set1_epi16(short(D.a));
    for (u32 y = 0; y < e.h; ++y)
    {
        const u8* s = src->PixelAddress(0, i32(y));
        u8* d = dst->PixelAddress(0, i32(y));
        u32 x = 0;
        for (; x + 16 <= e.w; x += 16)
        {
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x * 3));
            const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x * 3 + 16));
            const __m256i rb =
                _mm256_or_si256(_mm256_shuffle_epi8(p, redBlueP), _mm256_shuffle_epi8(q, redBlueQ));
            const __m256i g = _mm256_or_si256(_mm256_shuffle_epi8(p, greenP), _mm256_shuffle_epi8(q, greenQ));
            const __m256i v =
                _mm256_or_si256(_mm256_or_si256(Channel16<0xFF00, D.r>(rb), Channel16<0x00FF, D.b>(rb)),
                                _mm256_or_si256(Channel16<0x00FF, D.g>(g), opaque));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x * 2), v);
        }
        RgbRow<3, 2, false, false>(d, s, x, e.w, rule);
    }
}

// The pairs the engine converts most, each with its own loop.
template <int SrcBytes, int DstBytes, bool MoveAlpha, bool Keyed>
bool RunFixedPair(CImage* dst, const CImage* src, const RgbRule& rule, Extent e)
{
    return VisitFixedPair<SrcBytes, DstBytes>(src->format.GetId(), dst->format.GetId(),
                                              [&]<Masks S, Masks D>()
                                              {
                                                  if constexpr (SrcBytes == 3 && DstBytes == 2 && !Keyed)
                                                      Rgb24To16Avx2<D>(dst, src, rule, e);
                                                  else
                                                      RgbLoopAvx2<SrcBytes, DstBytes, MoveAlpha, Keyed,
                                                                  FixedMasks<S, D, Keyed>>(dst, src, rule, e);
                                              });
}

template <int SrcBytes, int DstBytes>
constexpr bool kHasWideLoop = (SrcBytes == 2 || SrcBytes == 3 || SrcBytes == 4) &&
                              (DstBytes == 2 || DstBytes == 4);
#endif

template <int SrcBytes, int DstBytes, bool MoveAlpha, bool Keyed>
void RgbDispatch(CImage* dst, const CImage* src, const RgbRule& rule, Extent e)
{
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (kHasWideLoop<SrcBytes, DstBytes>)
    {
        const u32 reach =
            rule.red.dstMask | rule.green.dstMask | rule.blue.dstMask | rule.alpha.dstMask | rule.opaque;
        if (UseWidePixelLoops() && __builtin_cpu_supports("avx2") && (DstBytes == 4 || reach <= 0xFFFF))
        {
            if (!RunFixedPair<SrcBytes, DstBytes, MoveAlpha, Keyed>(dst, src, rule, e))
                RgbLoopAvx2<SrcBytes, DstBytes, MoveAlpha, Keyed, AnyMasks<MoveAlpha, Keyed>>(dst, src, rule,
                                                                                              e);
            return;
        }
    }
#endif
#if defined(__SSE2__)
    if (GetPlainPixelLoops() != EPlainPixelLoops::kGeneral &&
        RunFixedPairSse2<SrcBytes, DstBytes, MoveAlpha, Keyed>(dst, src, rule, e))
        return;
#endif
    RgbLoop<SrcBytes, DstBytes, MoveAlpha, Keyed>(dst, src, rule, e);
}

template <int SrcBytes, int DstBytes> void ConvertRgb(CImage* dst, const CImage* src, bool keyed, u32 key)
{
    const RgbRule rule(dst->format, src->format, keyed, key);
    const Extent e = CommonExtent(dst, src);
    if (rule.moveAlpha)
        RgbDispatch<SrcBytes, DstBytes, true, false>(dst, src, rule, e);
    else if (rule.keyed)
        RgbDispatch<SrcBytes, DstBytes, false, true>(dst, src, rule, e);
    else
        RgbDispatch<SrcBytes, DstBytes, false, false>(dst, src, rule, e);
}

// The palette rule turned into a table of 256 destination pixels, so that the
// pixel loop is one lookup per index.
template <int PalBytes, int DstBytes>
void ConvertPal(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key)
{
    const CPixelFormat& pf = palette->format;
    const CPixelFormat& df = dst->format;
    const bool raw = pf == df && !keyed;
    const Move r(pf.redMask, df.redMask), g(pf.greenMask, df.greenMask), b(pf.blueMask, df.blueMask);
    const u32 count = std::min<u32>(256, GetPaletteEntryCount(palette));

    u32 table[256] = {};
    for (u32 i = 0; i < count; ++i)
    {
        const u32 entry = PixelIo<PalBytes>::Read(palette->data + i * PalBytes);
        if (raw)
            table[i] = entry;
        else if (keyed && i == key)
            table[i] = 0;
        else
            table[i] = r.Apply(entry) | g.Apply(entry) | b.Apply(entry) | df.alphaMask;
    }

    const Extent e = CommonExtent(dst, src);
    for (u32 y = 0; y < e.h; ++y)
    {
        const u8* s = src->PixelAddress(0, i32(y));
        u8* d = dst->PixelAddress(0, i32(y));
        for (u32 x = 0; x < e.w; ++x)
            PixelIo<DstBytes>::Write(d + x * DstBytes, table[s[x]]);
    }
}

void CopySameFormat(CImage* dst, const CImage* src)
{
    const u32 bytes = src->format.BytesPerPixel();
    const Extent e = CommonExtent(dst, src);
    if (bytes == 0 || e.w == 0 || e.h == 0)
        return;
    const i32 w = i32(e.w);
    // One block only when the rows of both images follow each other without
    // gaps over the width copied. Moves, not copies: an image may be blitted
    // onto itself.
    if (src->pitch == w && dst->pitch == w)
    {
        std::memmove(dst->data, src->data, std::size_t(bytes) * e.w * e.h);
        return;
    }
    for (u32 y = 0; y < e.h; ++y)
        std::memmove(dst->PixelAddress(0, i32(y)), src->PixelAddress(0, i32(y)), std::size_t(bytes) * e.w);
}

// Float to integer with the processor's answer for values out of range
// (and NaN): the lowest 64-bit value.
i64 TruncateToI64(double v)
{
    if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0))
        return std::numeric_limits<i64>::min();
    return i64(v);
}

float ReadFloat(const u8* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// The 16-bit float depth: from v = depth × 2^31, the index of v's top bit
// over the 11 bits below it.
u32 PackFloatDepth16(float depth)
{
    const u32 v = u32(TruncateToI64(double(depth) * 2147483648.0));
    if (v == 0)
        return 0;
    const u32 e = 31 - u32(std::countl_zero(v));
    const u32 mantissa = e >= 11 ? (v >> (e - 11)) & 0x7FF : (v << (11 - e)) & 0x7FF;
    return e * 2048 + mantissa;
}

using RgbRoutine = void (*)(CImage*, const CImage*, bool, u32);
using PalRoutine = void (*)(CImage*, const CImage*, const CImage*, bool, u32);

void ConvertRgb8To8Inline(CImage* dst, const CImage* src, bool keyed, u32 key)
{
    ConvertRgb<1, 1>(dst, src, keyed, key);
}

void ConvertPal16To8Inline(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key)
{
    ConvertPal<2, 1>(dst, src, palette, keyed, key);
}

// Index of a depth of 8, 16, 24 or 32 bits; -1 for any other.
int DepthIndex(u32 bits)
{
    switch (bits)
    {
    case 8:
        return 0;
    case 16:
        return 1;
    case 24:
        return 2;
    case 32:
        return 3;
    default:
        return -1;
    }
}

const RgbRoutine s_RgbFamily[4][4] = {
    {ConvertRgb8To8Inline, ConvertRgb8To16, ConvertRgb8To24, ConvertRgb8To32},
    {ConvertRgb16To8, ConvertRgb16To16, ConvertRgb16To24, ConvertRgb16To32},
    {ConvertRgb24To8, ConvertRgb24To16, ConvertRgb24To24, ConvertRgb24To32},
    {ConvertRgb32To8, ConvertRgb32To16, ConvertRgb32To24, ConvertRgb32To32},
};

// Rows: palette depths 16, 24 and 32.
const PalRoutine s_PalFamily[3][4] = {
    {ConvertPal16To8Inline, ConvertPal16To16, ConvertPal16To24, ConvertPal16To32},
    {ConvertPal24To8, ConvertPal24To16, ConvertPal24To24, ConvertPal24To32},
    {ConvertPal32To8, ConvertPal32To16, ConvertPal32To24, ConvertPal32To32},
};
} // namespace

u32 GetPaletteEntryCount(const CImage* palette)
{
    const u64 count = (palette->height <= 1 || palette->pitch == i32(palette->width))
                          ? u64(palette->width) * palette->height
                          : u64(palette->width);
    return u32(std::min<u64>(count, 0xFFFFFFFFu));
}

void ConvertImage(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key)
{
    const CPixelFormat& df = dst->format;
    const CPixelFormat& sf = src->format;
    // An image without pixels (released, or never given storage) takes part
    // in nothing. The palette counts only where it is read: a caller may hand
    // an empty one to conversions that have no use for it.
    if (dst->data == nullptr || src->data == nullptr)
        return;

    if (df == sf && !keyed)
    {
        CopySameFormat(dst, src);
        return;
    }

    if (sf.Has(kPixelFormatRgb) && df.Has(kPixelFormatRgb))
    {
        const int s = DepthIndex(sf.bitsPerPixel), d = DepthIndex(df.bitsPerPixel);
        if (s >= 0 && d >= 0)
            s_RgbFamily[s][d](dst, src, keyed, key);
        return;
    }

    if (palette && palette->format.Has(kPixelFormatRgb) && sf.Has(kPixelFormatPaletted) &&
        df.Has(kPixelFormatRgb))
    {
        if (sf.bitsPerPixel != 8 || palette->data == nullptr)
            return;
        const int p = DepthIndex(palette->format.bitsPerPixel), d = DepthIndex(df.bitsPerPixel);
        if (p >= 1 && d >= 0)
            s_PalFamily[p - 1][d](dst, src, palette, keyed, key);
        return;
    }

    if (sf.Has(kPixelFormatDepth) && df.Has(kPixelFormatDepth))
        ConvertDepth(dst, src);
}

// clang-format off
void ConvertRgb8To16(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<1, 2>(dst, src, keyed, key); }
void ConvertRgb8To24(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<1, 3>(dst, src, keyed, key); }
void ConvertRgb8To32(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<1, 4>(dst, src, keyed, key); }
void ConvertRgb16To8(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<2, 1>(dst, src, keyed, key); }
void ConvertRgb16To16(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<2, 2>(dst, src, keyed, key); }
void ConvertRgb16To24(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<2, 3>(dst, src, keyed, key); }
void ConvertRgb16To32(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<2, 4>(dst, src, keyed, key); }
void ConvertRgb24To8(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<3, 1>(dst, src, keyed, key); }
void ConvertRgb24To16(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<3, 2>(dst, src, keyed, key); }
void ConvertRgb24To24(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<3, 3>(dst, src, keyed, key); }
void ConvertRgb24To32(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<3, 4>(dst, src, keyed, key); }
void ConvertRgb32To8(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<4, 1>(dst, src, keyed, key); }
void ConvertRgb32To16(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<4, 2>(dst, src, keyed, key); }
void ConvertRgb32To24(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<4, 3>(dst, src, keyed, key); }
void ConvertRgb32To32(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<4, 4>(dst, src, keyed, key); }

void ConvertPal16To16(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<2, 2>(dst, src, palette, keyed, key); }
void ConvertPal16To24(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<2, 3>(dst, src, palette, keyed, key); }
void ConvertPal16To32(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<2, 4>(dst, src, palette, keyed, key); }
void ConvertPal24To8(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<3, 1>(dst, src, palette, keyed, key); }
void ConvertPal24To16(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<3, 2>(dst, src, palette, keyed, key); }
void ConvertPal24To24(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<3, 3>(dst, src, palette, keyed, key); }
void ConvertPal24To32(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<3, 4>(dst, src, palette, keyed, key); }
void ConvertPal32To8(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<4, 1>(dst, src, palette, keyed, key); }
void ConvertPal32To16(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<4, 2>(dst, src, palette, keyed, key); }
void ConvertPal32To24(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<4, 3>(dst, src, palette, keyed, key); }
void ConvertPal32To32(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<4, 4>(dst, src, palette, keyed, key); }
// clang-format on

void ConvertDepth(CImage* dst, const CImage* src)
{
    const CPixelFormat& df = dst->format;
    const CPixelFormat& sf = src->format;
    const bool srcInteger = sf.Has(kPixelFormatInteger);
    const bool dstInteger = df.Has(kPixelFormatInteger);
    // Integer depths are never read as floats: an integer source gives
    // nothing, whatever the destination.
    if (srcInteger || sf.bitsPerPixel != 32)
        return;

    const Extent e = CommonExtent(dst, src);
    if (dstInteger && df.bitsPerPixel == 32)
    {
        for (u32 y = 0; y < e.h; ++y)
        {
            const u8* s = src->PixelAddress(0, i32(y));
            u8* d = dst->PixelAddress(0, i32(y));
            for (u32 x = 0; x < e.w; ++x)
                PixelIo<4>::Write(d + 4 * x, u32(TruncateToI64(double(ReadFloat(s + 4 * x)) * 2147483648.0)));
        }
    }
    else if (dstInteger && df.bitsPerPixel == 16)
    {
        for (u32 y = 0; y < e.h; ++y)
        {
            const u8* s = src->PixelAddress(0, i32(y));
            u8* d = dst->PixelAddress(0, i32(y));
            for (u32 x = 0; x < e.w; ++x)
                PixelIo<2>::Write(d + 2 * x, u32(TruncateToI64(double(ReadFloat(s + 4 * x)) * 65535.0)));
        }
    }
    else if (!dstInteger && df.bitsPerPixel == 16)
    {
        for (u32 y = 0; y < e.h; ++y)
        {
            const u8* s = src->PixelAddress(0, i32(y));
            u8* d = dst->PixelAddress(0, i32(y));
            for (u32 x = 0; x < e.w; ++x)
                PixelIo<2>::Write(d + 2 * x, PackFloatDepth16(ReadFloat(s + 4 * x)));
        }
    }
}

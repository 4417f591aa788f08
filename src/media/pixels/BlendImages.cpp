#include "media/pixels/BlendImages.h"

#include "media/pixels/PixelsCpu.h"

#include <immintrin.h>

#include <cstddef>

namespace
{
// ------------------------------------------------------------ one pixel

inline u32 Mix(u32 d, u32 s, u32 f)
{
    return (d * (256 - f) + s * f) >> 8;
}

inline u32 Fade32(u32 s, u32 d, u32 f)
{
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8)
        out |= Mix((d >> shift) & 0xFF, (s >> shift) & 0xFF, f) << shift;
    return out;
}

inline u16 Fade565(u32 s, u32 d, u32 f)
{
    const u32 b = Mix(d & 31, s & 31, f);
    const u32 g = (((((d >> 5) & 63) * (256 - f) + ((s >> 5) & 63) * f) >> 9) << 1);
    const u32 r = Mix(d >> 11, s >> 11, f);
    return u16(b | g << 5 | r << 11);
}

inline u16 Fade555(u32 s, u32 d, u32 f)
{
    const u32 b = Mix(d & 31, s & 31, f);
    const u32 g = Mix((d >> 5) & 31, (s >> 5) & 31, f);
    const u32 r = Mix((d >> 10) & 31, (s >> 10) & 31, f);
    return u16(b | g << 5 | r << 10);
}

inline u32 Alpha32(u32 s, u32 d)
{
    return Fade32(s, d & 0x00FFFFFF, s >> 24);
}

inline u16 Alpha32To565(u32 s, u32 d)
{
    const u32 a = s >> 24;
    const auto ch = [a](u32 d8, u32 s8) { return (d8 * (256 - a) + s8 * a) >> 11; };
    const u32 b = ch((d & 31) << 3, s & 0xFF);
    const u32 g = ch(((d >> 5) & 63) << 2, (s >> 8) & 0xFF);
    const u32 r = ch((d >> 11) << 3, (s >> 16) & 0xFF);
    return u16(b | g << 6 | r << 11);
}

// Offsets blue, green, red (and 0 for the fourth byte) of each dither row,
// column by column.
alignas(16) constexpr u8 kDither[4][16] = {
    {2, 2, 5, 0, 4, 6, 3, 0, 7, 4, 7, 0, 1, 2, 1, 0},
    {7, 6, 3, 0, 2, 2, 5, 0, 1, 2, 1, 0, 4, 6, 4, 0},
    {7, 3, 7, 0, 0, 5, 0, 0, 5, 1, 2, 0, 3, 4, 6, 0},
    {0, 5, 0, 0, 6, 3, 6, 0, 3, 7, 4, 0, 5, 1, 2, 0},
};

inline u32 DitherChannel(u32 c, u32 o)
{
    const u32 up = c + o > 255 ? 255 : c + o;
    return up < 3 ? 0 : up - 3;
}

template <bool kSix>
inline u16 Dither(u32 s, const u8* offsets)
{
    const u32 b = DitherChannel(s & 0xFF, offsets[0]);
    const u32 g = DitherChannel((s >> 8) & 0xFF, offsets[1]);
    const u32 r = DitherChannel((s >> 16) & 0xFF, offsets[2]);
    return kSix ? u16(b >> 3 | (g >> 2) << 5 | (r >> 3) << 11) : u16(b >> 3 | (g >> 3) << 5 | (r >> 3) << 10);
}

inline u32 Factor(u32 factor)
{
    const u32 f = factor & 0xFFFF;
    return f > 256 ? 256 : f;
}

// ------------------------------------------------------------ AVX2 rows

// (d << 8) + (s - d) x f on 16-bit lanes, modulo 65536: the exact value
// d x (256 - f) + s x f always lies in 0 to 65280.
__attribute__((target("avx2"))) inline __m256i Lerp16(__m256i d, __m256i s, __m256i f)
{
    return _mm256_add_epi16(_mm256_slli_epi16(d, 8), _mm256_mullo_epi16(_mm256_sub_epi16(s, d), f));
}

// d x (256 - f) + s x f, 1 <= f <= 255, for channels at the top of 16-bit
// lanes: keep = (256 - f) << 8 and take = f << 8, so that each high-half
// product is exact (a channel of w bits at the top gives 2^(8 - w) x the sum).
__attribute__((target("avx2"))) inline __m256i MixTop(__m256i d, __m256i s, __m256i keep, __m256i take)
{
    return _mm256_add_epi16(_mm256_mulhi_epu16(d, keep), _mm256_mulhi_epu16(s, take));
}

// The factors 0 and 256, whose weights do not fit the high-half form.
__attribute__((target("avx2"))) u32 Fade32RowEnds(const u32* s, u32* d, u32 width, u32 f)
{
    const __m256i vf = _mm256_set1_epi16(i16(f));
    const __m256i zero = _mm256_setzero_si256();
    u32 x = 0;
    for (; x + 8 <= width; x += 8)
    {
        const __m256i vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
        const __m256i lo = _mm256_srli_epi16(
            Lerp16(_mm256_unpacklo_epi8(vd, zero), _mm256_unpacklo_epi8(vs, zero), vf), 8);
        const __m256i hi = _mm256_srli_epi16(
            Lerp16(_mm256_unpackhi_epi8(vd, zero), _mm256_unpackhi_epi8(vs, zero), vf), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_packus_epi16(lo, hi));
    }
    return x;
}

__attribute__((target("avx2"))) u32 Fade32Row(const u32* s, u32* d, u32 width, u32 f)
{
    if (f == 0 || f == 256)
        return Fade32RowEnds(s, d, width, f);
    const __m256i keep = _mm256_set1_epi16(i16((256 - f) << 8));
    const __m256i take = _mm256_set1_epi16(i16(f << 8));
    const __m256i high = _mm256_set1_epi16(i16(0xFF00));
    u32 x = 0;
    for (; x + 8 <= width; x += 8)
    {
        const __m256i vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
        // Bytes 0 and 2 of each pixel moved to the top of their 16-bit lanes;
        // bytes 1 and 3 are there already.
        const __m256i even =
            _mm256_srli_epi16(MixTop(_mm256_slli_epi16(vd, 8), _mm256_slli_epi16(vs, 8), keep, take), 8);
        const __m256i odd = _mm256_and_si256(
            MixTop(_mm256_and_si256(vd, high), _mm256_and_si256(vs, high), keep, take), high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_or_si256(even, odd));
    }
    return x;
}

template <bool kSix>
__attribute__((target("avx2"))) u32 Fade16RowEnds(const u16* s, u16* d, u32 width, u32 f)
{
    const __m256i vf = _mm256_set1_epi16(i16(f));
    const __m256i five = _mm256_set1_epi16(31);
    const __m256i greenMask = _mm256_set1_epi16(kSix ? 63 : 31);
    u32 x = 0;
    for (; x + 16 <= width; x += 16)
    {
        const __m256i vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
        const __m256i b = _mm256_srli_epi16(Lerp16(_mm256_and_si256(vd, five), _mm256_and_si256(vs, five), vf), 8);
        const __m256i gd = _mm256_and_si256(_mm256_srli_epi16(vd, 5), greenMask);
        const __m256i gs = _mm256_and_si256(_mm256_srli_epi16(vs, 5), greenMask);
        __m256i g, r;
        if (kSix)
        {
            g = _mm256_slli_epi16(_mm256_srli_epi16(Lerp16(gd, gs, vf), 9), 6);
            r = _mm256_slli_epi16(_mm256_srli_epi16(Lerp16(_mm256_srli_epi16(vd, 11), _mm256_srli_epi16(vs, 11), vf), 8), 11);
        }
        else
        {
            g = _mm256_slli_epi16(_mm256_srli_epi16(Lerp16(gd, gs, vf), 8), 5);
            r = _mm256_slli_epi16(
                _mm256_srli_epi16(Lerp16(_mm256_and_si256(_mm256_srli_epi16(vd, 10), five),
                                         _mm256_and_si256(_mm256_srli_epi16(vs, 10), five), vf),
                                  8),
                10);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_or_si256(_mm256_or_si256(b, g), r));
    }
    return x;
}

// A field alone in its lane with its lowest bit at place p >= 8 (blue moved
// to the top, green moved up, red where it is): MixTop gives the sum
// x 2^(p - 8) exactly, so (sum >> 8) in the field's own bits.
template <bool kSix>
__attribute__((target("avx2"))) u32 Fade16Row(const u16* s, u16* d, u32 width, u32 f)
{
    if (f == 0 || f == 256)
        return Fade16RowEnds<kSix>(s, d, width, f);
    const __m256i keep = _mm256_set1_epi16(i16((256 - f) << 8));
    const __m256i take = _mm256_set1_epi16(i16(f << 8));
    const __m256i top5 = _mm256_set1_epi16(i16(0xF800));
    const __m256i top6 = _mm256_set1_epi16(i16(0xFC00));
    u32 x = 0;
    for (; x + 16 <= width; x += 16)
    {
        const __m256i vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
        const __m256i b = _mm256_srli_epi16(
            MixTop(_mm256_slli_epi16(vd, 11), _mm256_slli_epi16(vs, 11), keep, take), 11);
        __m256i g, r;
        if constexpr (kSix)
        {
            // Green at 5-bit precision: (sum >> 9) << 1 in its field.
            g = _mm256_and_si256(
                _mm256_srli_epi16(MixTop(_mm256_and_si256(_mm256_slli_epi16(vd, 5), top6),
                                         _mm256_and_si256(_mm256_slli_epi16(vs, 5), top6), keep, take),
                                  5),
                _mm256_set1_epi16(0x7C0));
            r = _mm256_and_si256(MixTop(_mm256_and_si256(vd, top5), _mm256_and_si256(vs, top5), keep, take), top5);
        }
        else
        {
            g = _mm256_and_si256(
                _mm256_srli_epi16(MixTop(_mm256_and_si256(_mm256_slli_epi16(vd, 6), top5),
                                         _mm256_and_si256(_mm256_slli_epi16(vs, 6), top5), keep, take),
                                  6),
                _mm256_set1_epi16(0x3E0));
            // Red in place, one bit below the top: 4 x the sum, exact.
            const __m256i red = _mm256_set1_epi16(0x7C00);
            r = _mm256_and_si256(MixTop(_mm256_and_si256(vd, red), _mm256_and_si256(vs, red), keep, take), red);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_or_si256(_mm256_or_si256(b, g), r));
    }
    return x;
}

// Bytes 0 and 2 of each pixel (blue, red) and bytes 1 and 3 (green, the
// fourth) on 16-bit lanes of their own, each against the source's alpha.
__attribute__((target("avx2"))) u32 Alpha32Row(const u32* s, u32* d, u32 width)
{
    const __m256i low = _mm256_set1_epi16(0xFF);
    const __m256i high = _mm256_set1_epi16(i16(0xFF00));
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i alpha = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1,
                                           7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    u32 x = 0;
    for (; x + 8 <= width; x += 8)
    {
        const __m256i vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        const __m256i vd =
            _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x)), colour);
        const __m256i a = _mm256_shuffle_epi8(vs, alpha);
        const __m256i even = _mm256_srli_epi16(Lerp16(_mm256_and_si256(vd, low), _mm256_and_si256(vs, low), a), 8);
        const __m256i odd =
            _mm256_and_si256(Lerp16(_mm256_srli_epi16(vd, 8), _mm256_srli_epi16(vs, 8), a), high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_or_si256(even, odd));
    }
    return x;
}

__attribute__((target("avx2"))) u32 Alpha32To565Row(const u32* s, u16* d, u32 width)
{
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i byte = _mm256_set1_epi16(0xFF);
    u32 x = 0;
    for (; x + 16 <= width; x += 16)
    {
        // The 16 source pixels as 16-bit lanes of blue-green and red-alpha,
        // packed 128 bits at a time: pixels 0-3, 8-11 | 4-7, 12-15.
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x + 8));
        const __m256i bg = _mm256_packus_epi32(_mm256_and_si256(lo, low16), _mm256_and_si256(hi, low16));
        const __m256i ra = _mm256_packus_epi32(_mm256_srli_epi32(lo, 16), _mm256_srli_epi32(hi, 16));
        const __m256i a = _mm256_srli_epi16(ra, 8);
        // The destination in the same order, widened to 8 bits a channel.
        const __m256i vd =
            _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x)), 0xD8);
        const __m256i db = _mm256_slli_epi16(_mm256_and_si256(vd, _mm256_set1_epi16(31)), 3);
        const __m256i dg = _mm256_and_si256(_mm256_srli_epi16(vd, 3), _mm256_set1_epi16(0xFC));
        const __m256i dr = _mm256_and_si256(_mm256_srli_epi16(vd, 8), _mm256_set1_epi16(0xF8));
        const __m256i b = _mm256_srli_epi16(Lerp16(db, _mm256_and_si256(bg, byte), a), 11);
        const __m256i g =
            _mm256_and_si256(_mm256_srli_epi16(Lerp16(dg, _mm256_srli_epi16(bg, 8), a), 5), _mm256_set1_epi16(0x7C0));
        const __m256i r = _mm256_and_si256(Lerp16(dr, _mm256_and_si256(ra, byte), a), _mm256_set1_epi16(i16(0xF800)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                            _mm256_permute4x64_epi64(_mm256_or_si256(_mm256_or_si256(b, g), r), 0xD8));
    }
    return x;
}

template <bool kSix>
__attribute__((target("avx2"))) u32 DitherRow(const u32* s, u16* d, u32 width, const u8* offsets)
{
    const __m256i off = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(offsets)));
    const __m256i three = _mm256_set1_epi8(3);
    // Each channel with its low bits cleared (b', g', r' = 8 x the field, or
    // 4 x for 5-6-5 green): one multiply-add of the bytes gives b' + 64 g'
    // (32 g' for 5-5-5) = 8 x (blue + green's place), and one of the 16-bit
    // halves adds 2048 r' (1024 r'), 8 x red's place: 8 x the pixel.
    const __m256i keep = _mm256_set1_epi32(kSix ? 0x00F8FCF8 : 0x00F8F8F8);
    const __m256i low = _mm256_set1_epi32(kSix ? 0x00014001 : 0x00012001);
    const __m256i high = _mm256_set1_epi32(kSix ? 0x08000001 : 0x04000001);
    const auto convert = [&](__m256i p) __attribute__((target("avx2"))) {
        const __m256i c = _mm256_and_si256(_mm256_subs_epu8(_mm256_adds_epu8(p, off), three), keep);
        return _mm256_srli_epi32(_mm256_madd_epi16(_mm256_maddubs_epi16(c, low), high), 3);
    };
    u32 x = 0;
    for (; x + 16 <= width; x += 16)
    {
        const __m256i lo = convert(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x)));
        const __m256i hi = convert(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x + 8)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                            _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8));
    }
    return x;
}

} // namespace

namespace
{
// Each row of the picture: the AVX2 step (which returns the pixels it did)
// where it is used, then one pixel at a time.
template <typename From, typename To, typename Wide, typename One>
void EachRow(const From* src, To* dst, u32 width, u32 height, u32 dstPitch, Wide wide, One one)
{
    const bool avx2 = PixelsUseAvx2();
    for (u32 y = 0; y < height; ++y)
    {
        const From* s = src + std::size_t(y) * width;
        To* d = dst + std::size_t(y) * dstPitch;
        for (u32 x = avx2 ? wide(s, d, y) : 0; x < width; ++x)
            d[x] = one(s[x], d[x], x, y);
    }
}
} // namespace

void BlendImages32MMX(const u32* src, u32* dst, u32 factor, u32 width, u32 height, u32 dstPitch)
{
    const u32 f = Factor(factor);
    EachRow(
        src, dst, width, height, dstPitch, [=](const u32* s, u32* d, u32) { return Fade32Row(s, d, width, f); },
        [=](u32 s, u32 d, u32, u32) { return Fade32(s, d, f); });
}

void BlendImages565MMX(const u16* src, u16* dst, u32 factor, u32 width, u32 height, u32 dstPitch)
{
    const u32 f = Factor(factor);
    EachRow(
        src, dst, width, height, dstPitch,
        [=](const u16* s, u16* d, u32) { return Fade16Row<true>(s, d, width, f); },
        [=](u16 s, u16 d, u32, u32) { return Fade565(s, d, f); });
}

void BlendImages555MMX(const u16* src, u16* dst, u32 factor, u32 width, u32 height, u32 dstPitch)
{
    const u32 f = Factor(factor);
    EachRow(
        src, dst, width, height, dstPitch,
        [=](const u16* s, u16* d, u32) { return Fade16Row<false>(s, d, width, f); },
        [=](u16 s, u16 d, u32, u32) { return Fade555(s, d, f); });
}

void BlendAlpha32MMX(const u32* src, u32* dst, u32 width, u32 height, u32 dstPitch)
{
    EachRow(
        src, dst, width, height, dstPitch, [=](const u32* s, u32* d, u32) { return Alpha32Row(s, d, width); },
        [](u32 s, u32 d, u32, u32) { return Alpha32(s, d); });
}

void BlendAlpha32To565MMX(const u32* src, u16* dst, u32 width, u32 height, u32 dstPitch)
{
    EachRow(
        src, dst, width, height, dstPitch,
        [=](const u32* s, u16* d, u32) { return Alpha32To565Row(s, d, width); },
        [](u32 s, u16 d, u32, u32) { return Alpha32To565(s, d); });
}

namespace
{
template <bool kSix>
void DitherImage(const u32* src, u16* dst, u32 width, u32 height, u32 dstPitch)
{
    // The row is chosen by the rows still to convert.
    const auto offsets = [height](u32 y) { return kDither[(height - y) & 3]; };
    EachRow(
        src, dst, width, height, dstPitch,
        [=](const u32* s, u16* d, u32 y) { return DitherRow<kSix>(s, d, width, offsets(y)); },
        [=](u32 s, u16, u32 x, u32 y) { return Dither<kSix>(s, offsets(y) + 4 * (x & 3)); });
}
} // namespace

void Dither32To555MMX(const u32* src, u16* dst, u32 width, u32 height, u32 dstPitch)
{
    DitherImage<false>(src, dst, width, height, dstPitch);
}

void Dither32To565MMX(const u32* src, u16* dst, u32 width, u32 height, u32 dstPitch)
{
    DitherImage<true>(src, dst, width, height, dstPitch);
}

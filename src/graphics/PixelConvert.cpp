/*
 * Converts or copies whole pictures one row at a time. A public routine picks a row function and
 * passes it to Rows, which works out where each destination row starts and which dither row it
 * gets. Row functions with a block loop finish the remaining pixels in a scalar loop that yields
 * the same bits, so a change to one loop has to be made in the other as well. The dither table is
 * constant, and the only thing remembered between calls is the answer to the processor check.
 */
#include "graphics/PixelConvert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <tmmintrin.h>

namespace
{
// Values added to blue, green and red, by table row and column.
constexpr u8 kDither[4][4][3] = {
    {{2, 2, 5}, {4, 6, 3}, {7, 4, 7}, {1, 2, 1}},
    {{7, 6, 3}, {2, 2, 5}, {1, 2, 1}, {4, 6, 4}},
    {{7, 3, 7}, {0, 5, 0}, {5, 1, 2}, {3, 4, 6}},
    {{0, 5, 0}, {6, 3, 6}, {3, 7, 4}, {5, 1, 2}},
};

// One table row as the bytes of four 32-bit pixels (blue, green, red, 0).
struct DitherRows
{
    // The aligned load in Rgb32To16Row needs each row on a 16-byte boundary; the array's alignment
    // and the row length of 16 bytes give that together.
    alignas(16) u8 bytes[4][16];
    constexpr DitherRows() : bytes{}
    {
        // The index follows the byte order of a 32-bit pixel: red (c = 2) of column 2 goes to byte
        // 10, where the third pixel of a vector has its red.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                for (int c = 0; c < 3; ++c)
                    bytes[row][column * 4 + c] = kDither[row][column][c];
    }
};
constexpr DitherRows kDitherRows;

inline u32 Dithered(u32 c, u32 d)
{
    // Table values run from 0 to 7, so a channel moves by -3 to +4: 100 with 5 gives 102, while
    // 250 with 7 is held at 255 and gives 252.
    const u32 t = std::min<u32>(c + d, 255);
    // The comparison comes first because the subtraction is unsigned: 0 with table value 2 would
    // wrap to 0xFFFFFFFF instead of stopping at 0.
    return t > 3 ? t - 3 : 0;
}

inline u16 Pack565(u32 b, u32 g, u32 r)
{
    // Each channel has to be at most 255, or its bits would spill into the next field. Blue 255,
    // green 128, red 64 gives 0x4000 | 0x0400 | 0x001F = 0x441F.
    return u16((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

inline u16 Pack555(u32 b, u32 g, u32 r)
{
    // Green loses three bits here instead of two, and red sits one bit lower: blue 255, green 128,
    // red 64 gives 0x221F.
    return u16((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

template <bool Is565> inline u16 Pack(u32 b, u32 g, u32 r)
{
    return Is565 ? Pack565(b, g, r) : Pack555(b, g, r);
}

// Four dithered 32-bit pixels packed into 16 bits, each in the low half of
// its 32-bit lane.
template <bool Is565> inline __m128i Pack4(__m128i p)
{
    // One shift per channel brings its top bits under the field's mask. Red, at bits 23-16, moves
    // down by 8 so that its top five bits land on 15-11; the mask removes its low bits and the
    // neighbouring channels, alpha included.
    if constexpr (Is565)
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0xF800)),
                                         _mm_and_si128(_mm_srli_epi32(p, 5), _mm_set1_epi32(0x07E0))),
                            _mm_and_si128(_mm_srli_epi32(p, 3), _mm_set1_epi32(0x001F)));
    else
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 9), _mm_set1_epi32(0x7C00)),
                                         _mm_and_si128(_mm_srli_epi32(p, 6), _mm_set1_epi32(0x03E0))),
                            _mm_and_si128(_mm_srli_epi32(p, 3), _mm_set1_epi32(0x001F)));
}

// ---------------------------------------------------------------- rows

// Sixteen pixels from the row's next 48 bytes (no byte past them is read),
// by byte shuffles; the caller guarantees the 48 bytes.
__attribute__((target("ssse3"))) void Rgb24To32Sixteen(const u8* src, u8* dst)
{
    // An index of -1 makes the shuffle write a zero byte, which leaves the alpha place free for
    // the OR with opaque.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(i32(0xFF000000u));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
    // Each group starts on a pixel boundary, at bytes 0, 12, 24 and 36 of the 48, because the
    // shuffle takes its four pixels from the first 12 bytes of a group.
    const __m128i groups[4] = {a, _mm_alignr_epi8(b, a, 12), _mm_alignr_epi8(c, b, 8), _mm_srli_si128(c, 4)};
    for (int k = 0; k < 4; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * k),
                         _mm_or_si128(_mm_shuffle_epi8(groups[k], spread), opaque));
}

void Rgb24To32Row(const u8* src, u8* dst, u32 width, u32)
{
    // Sixteen pixels a step by byte shuffles where the processor has them.
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    // x runs on through all three loops. A width of 23 is done as 16 + 4 + 3 pixels with the
    // shuffles and as 20 + 3 without them.
    u32 x = 0;
    if (shuffles)
        for (; x + 16 <= width; x += 16, src += 48, dst += 64)
            Rgb24To32Sixteen(src, dst);
    // Four pixels from three little-endian words at a time: the picture's
    // 12 bytes and no more are read.
    for (; x + 4 <= width; x += 4, src += 12, dst += 16)
    {
        u32 w[3];
        std::memcpy(w, src, 12);
        // Pixels 1 and 2 straddle two words: pixel 1 has its blue in the top byte of w[0] and its
        // green and red in the low half of w[1].
        const u32 out[4] = {0xFF000000u | (w[0] & 0xFFFFFFu), 0xFF000000u | (w[0] >> 24) | ((w[1] & 0xFFFFu) << 8),
                            0xFF000000u | (w[1] >> 16) | ((w[2] & 0xFFu) << 16), 0xFF000000u | (w[2] >> 8)};
        std::memcpy(dst, out, 16);
    }
    for (; x < width; ++x, src += 3, dst += 4)
    {
        const u32 p = 0xFF000000u | u32(src[2]) << 16 | u32(src[1]) << 8 | src[0];
        std::memcpy(dst, &p, 4);
    }
}

template <bool Is565, u32 Columns> void Rgb24To16Row(const u8* src, u8* dst, u32 width, u32 row)
{
    for (u32 x = 0; x < width; ++x, src += 3, dst += 2)
    {
        // row must be 0 to 3, which the modulo in Rows ensures. With Columns = 2 only the first
        // two table columns are used.
        const u8* d = kDither[row][x % Columns];
        const u16 p = Pack<Is565>(Dithered(src[0], d[0]), Dithered(src[1], d[1]), Dithered(src[2], d[2]));
        std::memcpy(dst, &p, 2);
    }
}

template <bool Is565> void Rgb32To16Row(const u8* src, u8* dst, u32 width, u32 row)
{
    const __m128i dither = _mm_load_si128(reinterpret_cast<const __m128i*>(kDitherRows.bytes[row]));
    const __m128i three = _mm_set1_epi8(3);
    u32 x = 0;
    // Eight pixels a step, starting on a multiple of four: both halves use
    // table columns 0 to 3.
    for (; x + 8 <= width; x += 8)
    {
        __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
        __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x + 16));
        // Saturating byte arithmetic does what Dithered does, stopping at 255 and then at 0. The
        // alpha bytes change too, but Pack4 drops them.
        p0 = Pack4<Is565>(_mm_subs_epu8(_mm_adds_epu8(p0, dither), three));
        p1 = Pack4<Is565>(_mm_subs_epu8(_mm_adds_epu8(p1, dither), three));
        // Sign-extend the low halves so that the signed pack keeps them.
        p0 = _mm_srai_epi32(_mm_slli_epi32(p0, 16), 16);
        // A 5-6-5 value of 0xF800 becomes -2048 and packs back to 0xF800; left as 63488 it would
        // saturate to 0x7FFF.
        p1 = _mm_srai_epi32(_mm_slli_epi32(p1, 16), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), _mm_packs_epi32(p0, p1));
    }
    for (; x < width; ++x)
    {
        const u8* s = src + 4 * x;
        // The block loop ends on a multiple of 8, so the remaining pixels start again at column 0
        // and the pattern continues unbroken.
        const u8* d = kDither[row][x % 4];
        const u16 p = Pack<Is565>(Dithered(s[0], d[0]), Dithered(s[1], d[1]), Dithered(s[2], d[2]));
        std::memcpy(dst + 2 * x, &p, 2);
    }
}

void Rgb565To32Row(const u8* src, u8* dst, u32 width, u32)
{
    const __m128i zero = _mm_setzero_si128();
    u32 x = 0;
    for (; x + 8 <= width; x += 8)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * x));
        for (int half = 0; half < 2; ++half)
        {
            // Interleaving with zero widens the pixels without sign extension: the first four on
            // the first pass, the last four on the second, stored 16 bytes further on.
            const __m128i w = half ? _mm_unpackhi_epi16(v, zero) : _mm_unpacklo_epi16(v, zero);
            const __m128i p =
                _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_and_si128(w, _mm_set1_epi32(0xF800)), 8),
                                          _mm_slli_epi32(_mm_and_si128(w, _mm_set1_epi32(0x07E0)), 5)),
                             _mm_slli_epi32(_mm_and_si128(w, _mm_set1_epi32(0x001F)), 3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x + 16 * half), p);
        }
    }
    for (; x < width; ++x)
    {
        u16 v;
        std::memcpy(&v, src + 2 * x, 2);
        // The shifts put each field's top bit on bit 23, 15 or 7, so white, 0xFFFF, becomes
        // 0x00F8FCF8.
        const u32 p = u32(v & 0xF800) << 8 | u32(v & 0x07E0) << 5 | u32(v & 0x001F) << 3;
        std::memcpy(dst + 4 * x, &p, 4);
    }
}

void Copy16Row(const u8* src, u8* dst, u32 width, u32)
{
    // Source and destination rows must not overlap, as memcpy requires.
    std::memcpy(dst, src, std::size_t(width) * 2);
}

void Copy32Row(const u8* src, u8* dst, u32 width, u32)
{
    const __m128i alpha = _mm_set1_epi32(i32(0xFF000000u));
    u32 x = 0;
    for (; x + 4 <= width; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x),
                         _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x)), alpha));
    for (; x < width; ++x)
    {
        u32 p;
        std::memcpy(&p, src + 4 * x, 4);
        p |= 0xFF000000u;
        std::memcpy(dst + 4 * x, &p, 4);
    }
}

// ---------------------------------------------------------------- pictures

using RowFn = void (*)(const u8* src, u8* dst, u32 width, u32 ditherRow);

// Runs row over the picture. Source rows are srcPitch bytes apart;
// destination rows pitch pixels of dstBytes apart, from the last destination
// row upwards when bottomUp and the pitch is negative.
void Rows(RowFn row, const void* src, std::ptrdiff_t srcPitch, void* dst, u32 dstBytes, u32 width, u32 height,
          i32 pitch, bool bottomUp)
{
    // Beyond skipping empty pictures, this keeps height - 1 below from wrapping around at height
    // 0.
    if (!src || !dst || width == 0 || height == 0)
        return;
    const u8* s = static_cast<const u8*>(src);
    u8* d = static_cast<u8*>(dst);
    const std::ptrdiff_t step = std::ptrdiff_t(pitch) * dstBytes;
    // With height 3, pitch -10 and 4-byte pixels, step is -40 and d moves 80 bytes forward, so the
    // rows go to offsets 80, 40 and 0. Without bottomUp they go to 0, -40 and -80, so dst must
    // then be the highest row in memory.
    if (bottomUp && pitch < 0)
        d -= step * std::ptrdiff_t(height - 1);
    // A height of 6 gives the dither rows 2, 1, 0, 3, 2, 1.
    for (u32 r = 0; r < height; ++r, s += srcPitch, d += step)
        row(s, d, width, (height - r) % 4);
}
} // namespace

void ConvertRgb24To32Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch)
{
    Rows(Rgb24To32Row, src, std::ptrdiff_t(width) * 3, dst, 4, width, height, pitch, true);
}

void ConvertRgb24To565Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch)
{
    Rows(Rgb24To16Row<true, 2>, src, std::ptrdiff_t(width) * 3, dst, 2, width, height, pitch, false);
}

void ConvertRgb24To555Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch)
{
    Rows(Rgb24To16Row<false, 4>, src, std::ptrdiff_t(width) * 3, dst, 2, width, height, pitch, false);
}

void ConvertRgb565To32Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch)
{
    Rows(Rgb565To32Row, src, std::ptrdiff_t(width) * 2, dst, 4, width, height, pitch, false);
}

void CopyPixels16Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch)
{
    Rows(Copy16Row, src, std::ptrdiff_t(width) * 2, dst, 2, width, height, pitch, true);
}

void CopyPixels32Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch)
{
    // Gapless source rows are the case of a source pitch of width x 4 bytes.
    CopyPixels32Rows(src, i32(width * 4), dst, width, height, pitch);
}

void ConvertRgb32To555Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch)
{
    ConvertRgb32To555Rows(src, i32(width * 4), dst, width, height, pitch);
}

void ConvertRgb32To565Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch)
{
    ConvertRgb32To565Rows(src, i32(width * 4), dst, width, height, pitch);
}

void CopyPixels32Rows(const void* src, i32 srcPitch, void* dst, u32 width, u32 height, i32 pitch)
{
    // The source pitch is in bytes but the destination pitch in pixels. A negative source pitch
    // reads upwards from src.
    Rows(Copy32Row, src, srcPitch, dst, 4, width, height, pitch, true);
}

void ConvertRgb32To555Rows(const void* src, i32 srcPitch, void* dst, u32 width, u32 height, i32 pitch)
{
    // The dither pattern is counted from this call's own height and first pixel. A part matches
    // the same area of a whole conversion only if it starts at a column divisible by 4 and the
    // number of rows below it is divisible by 4.
    Rows(Rgb32To16Row<false>, src, srcPitch, dst, 2, width, height, pitch, false);
}

void ConvertRgb32To565Rows(const void* src, i32 srcPitch, void* dst, u32 width, u32 height, i32 pitch)
{
    Rows(Rgb32To16Row<true>, src, srcPitch, dst, 2, width, height, pitch, false);
}

// Green decides because its width is what separates 5-5-5 from 5-6-5. The caller must test for
// null before calling the result: a4r4g4b4, with four green bits, and the paletted formats, with
// none, have no converter here.
PixelConverter ChooseRgb24Converter(const CPixelFormat& target)
{
    // The bytes per pixel must match too: a 24-bit target has 8 green bits
    // but no room for 32-bit pixels.
    switch (GetMaskBitCount(target.greenMask))
    {
    case 5:
        return target.BytesPerPixel() == 2 ? ConvertRgb24To555Mmx : nullptr;
    case 6:
        return target.BytesPerPixel() == 2 ? ConvertRgb24To565Mmx : nullptr;
    case 8:
        return target.BytesPerPixel() == 4 ? ConvertRgb24To32Mmx : nullptr;
    default:
        return nullptr;
    }
}

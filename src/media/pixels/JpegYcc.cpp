/*
 * Converts a planar picture whose chroma has half the width and height into packed 3-byte or
 * 4-byte pixels, row by row. For each output row two chroma rows are summed 3 to 1 per column, the
 * sums are widened to full width with a second 3 to 1 weighting between columns, and the result is
 * mixed with the luma row. The sums stay unscaled until the widening divides by 16, so the
 * enlargement rounds once. An AVX2 set of the same steps is chosen per call. Scratch rows belong
 * to the calling thread; the AVX2 switch is shared by the process.
 */
#include "media/pixels/JpegYcc.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>
#include <vector>

namespace
{
// 16.16 fixed point: 1.402 becomes 91881. Adding 0.5 before the truncating cast rounds to nearest
// for positive factors only, so green's minus signs are applied afterwards.
constexpr i32 Fix(double a) { return i32(a * 65536.0 + 0.5); }
constexpr i32 kRedCr = Fix(1.40200);
constexpr i32 kGreenCb = Fix(0.34414);
constexpr i32 kGreenCr = Fix(0.71414);
constexpr i32 kBlueCb = Fix(1.77200);
// The factors in 16-bit lanes: red z + (a z >> 16), blue 2 x + (b x >> 16),
// green -z + ((c x + d z) >> 16), each product with 2^15 added before the shift
// (z and x are whole, so the whole part passes the shift unchanged).
constexpr i32 kRedLane = kRedCr - 65536;
constexpr i32 kBlueLane = kBlueCb - 131072;
constexpr i32 kGreenCbLane = -kGreenCb;
constexpr i32 kGreenCrLane = 65536 - kGreenCr;
// The lane factors come to 26345 (red), -14942 (blue), -22554 and 18734 (green). They must fit a
// signed 16-bit lane for the multiplies below, which a full factor such as 91881 would not.
static_assert(kRedLane > -32768 && kRedLane < 32768 && kBlueLane > -32768 && kBlueLane < 32768 &&
              kGreenCbLane > -32768 && kGreenCrLane < 32768);

inline u8 Clamp255(i32 v) { return u8(v < 0 ? 0 : v > 255 ? 255 : v); }

// Column sums 3 near + far of one output row's chroma at s[1 .. n], with
// s[0] = s[1] and s[n + 1] = s[n]: the neighbours at the plane's edges.
void ColumnSums(const u8* near, const u8* far, u32 n, i16* s)
{
    const __m128i zero = _mm_setzero_si128();
    u32 j = 0;
    for (; j + 8 <= n; j += 8)
    {
        // The eight-byte loads stay within the n chroma bytes. The largest sum is 3 x 255 + 255 =
        // 1020, far below a lane's limit.
        const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(near + j)), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(far + j)), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s + 1 + j),
                         _mm_add_epi16(_mm_add_epi16(a, _mm_slli_epi16(a, 1)), b));
    }
    for (; j < n; ++j)
        s[1 + j] = i16(3 * near[j] + far[j]);
    // Has to follow the loops, which fill s[1] and s[n], and needs n of at least 1. With these
    // copies Widen can treat the edge columns like the others.
    s[0] = s[1];
    s[n + 1] = s[n];
}

// The enlarged chroma of one output row, 2n values, from the sums above
// (s points at s[0], the left neighbour of the first column).
void Widen(const i16* s, u32 n, i16* out)
{
    const __m128i eight = _mm_set1_epi16(8), seven = _mm_set1_epi16(7);
    u32 j = 0;
    // Each column yields two values, one leaning to the left neighbour and one to the right. Sums
    // of 400, 400 and 800 give (1200 + 400 + 8) >> 4 = 100 and (1200 + 800 + 7) >> 4 = 125. An
    // exact half rounds up in the even value and down in the odd one. The maximum is (4080 + 8) >>
    // 4 = 255, so no clamp is needed.
    for (; j + 8 <= n; j += 8)
    {
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
        const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j + 1));
        // The last vector reaches s[n + 1] at most, which is the copied right neighbour.
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j + 2));
        const __m128i three = _mm_add_epi16(centre, _mm_slli_epi16(centre, 1));
        const __m128i even = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(three, left), eight), 4);
        const __m128i odd = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(three, right), seven), 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j), _mm_unpacklo_epi16(even, odd));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j + 8), _mm_unpackhi_epi16(even, odd));
    }
    for (; j < n; ++j)
    {
        const i32 three = 3 * s[j + 1];
        out[2 * j] = i16((three + s[j] + 8) >> 4);
        out[2 * j + 1] = i16((three + s[j + 2] + 7) >> 4);
    }
}

struct Pixel
{
    u8 b, g, r;
};

inline Pixel Convert(i32 y, i32 cb, i32 cr)
{
    const i32 x = cb - 128, z = cr - 128;
    // The vector forms must match this bit for bit, or a row's tail would differ from its start.
    // Both green products are therefore summed before the one rounding. For cr = 255, z is 127 and
    // red gains (91881 x 127 + 32768) >> 16 = 178; at cb = cr = 128 all three channels equal y.
    return {Clamp255(y + ((kBlueCb * x + 32768) >> 16)), Clamp255(y + ((-kGreenCb * x - kGreenCr * z + 32768) >> 16)),
            Clamp255(y + ((kRedCr * z + 32768) >> 16))};
}

// (k v + 2^15) >> 16 in 16-bit lanes: the high half of the product, plus
// the carry that 2^15 makes out of its low half.
inline __m128i RoundedProduct(__m128i v, __m128i k)
{
    // The carry is simply the top bit of the low half. For z = 2 and the red lane factor, 2 x
    // 26345 = 52690 has high half 0 and top bit 1, giving 1; with z added the red term is 3, the
    // rounded 2.804.
    return _mm_add_epi16(_mm_mulhi_epi16(v, k), _mm_srli_epi16(_mm_mullo_epi16(v, k), 15));
}

// Blue, green and red of eight pixels in 16-bit lanes (not yet clamped).
inline void Convert8(__m128i y, __m128i cb, __m128i cr, __m128i& b, __m128i& g, __m128i& r)
{
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i half = _mm_set1_epi32(32768);
    // One multiply-add applies both factors to an (x, z) pair in 32 bits, so green is rounded
    // once. The factor for z is 65536 too high, which the final subtraction of z takes back: 18734
    // z - 65536 z = -46802 z.
    const __m128i greenK = _mm_set1_epi32(i32(u32(u16(kGreenCbLane)) | (u32(u16(kGreenCrLane)) << 16)));
    const __m128i x = _mm_sub_epi16(cb, centre), z = _mm_sub_epi16(cr, centre);
    const __m128i glo =
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, z), greenK), half), 16);
    const __m128i ghi =
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, z), greenK), half), 16);
    r = _mm_add_epi16(y, _mm_add_epi16(z, RoundedProduct(z, _mm_set1_epi16(i16(kRedLane)))));
    b = _mm_add_epi16(y, _mm_add_epi16(_mm_add_epi16(x, x), RoundedProduct(x, _mm_set1_epi16(i16(kBlueLane)))));
    g = _mm_add_epi16(y, _mm_sub_epi16(_mm_packs_epi32(glo, ghi), z));
}

// Sixteen pixels of 4 bytes: blue, green, red, 0xFF (red and blue swapped
// with `swap`).
inline void Store16(const u8* y, const i16* cb, const i16* cr, u8* out, bool swap)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    __m128i b[2], g[2], r[2];
    for (int h = 0; h < 2; ++h)
        Convert8(h ? _mm_unpackhi_epi8(luma, zero) : _mm_unpacklo_epi8(luma, zero),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + 8 * h)),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + 8 * h)), b[h], g[h], r[h]);
    // The saturating packs do the clamping to 0 to 255 that Clamp255 does for single pixels, and
    // join the two groups of eight in order.
    __m128i first = _mm_packus_epi16(b[0], b[1]), third = _mm_packus_epi16(r[0], r[1]);
    if (swap)
        std::swap(first, third);
    const __m128i second = _mm_packus_epi16(g[0], g[1]);
    // Interleaves twice: bytes into first-second and third-0xFF pairs, then the pairs into whole
    // pixels, which leaves the four stores in pixel order.
    const __m128i bg0 = _mm_unpacklo_epi8(first, second), bg1 = _mm_unpackhi_epi8(first, second);
    const __m128i ra0 = _mm_unpacklo_epi8(third, _mm_set1_epi8(-1)), ra1 = _mm_unpackhi_epi8(third, _mm_set1_epi8(-1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg0, ra0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg0, ra0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_unpacklo_epi16(bg1, ra1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), _mm_unpackhi_epi16(bg1, ra1));
}

void ConvertRow(const u8* y, const i16* cb, const i16* cr, u32 width, u8* out, u32 pixelBytes, bool swap)
{
    u32 x = 0;
    if (pixelBytes == 4)
    {
        for (; x + 16 <= width; x += 16)
            Store16(y + x, cb + x, cr + x, out + 4 * x, swap);
    }
    else
    {
        // Store16 writes 64 bytes, but sixteen 3-byte pixels take 48. The detour drops each fourth
        // byte and keeps the last step from writing past the row's end.
        alignas(16) u8 four[64];
        for (; x + 16 <= width; x += 16)
        {
            Store16(y + x, cb + x, cr + x, four, swap);
            for (int k = 0; k < 16; ++k)
                std::memcpy(out + 3 * (x + k), four + 4 * k, 3);
        }
    }
    // At most 15 pixels are left here, or the whole row when it is narrower than 16.
    for (; x < width; ++x)
    {
        const Pixel p = Convert(y[x], cb[x], cr[x]);
        u8* o = out + std::size_t(x) * pixelBytes;
        o[0] = swap ? p.r : p.b;
        o[1] = p.g;
        o[2] = swap ? p.b : p.r;
        if (pixelBytes == 4)
            o[3] = 0xFF;
    }
}
// The same three steps sixteen values a step where the processor has AVX2
// (chosen at run time; the build targets SSE2 only).
#define HALCYTE_AVX2 __attribute__((target("avx2")))

HALCYTE_AVX2 void ColumnSums2(const u8* near, const u8* far, u32 n, i16* s)
{
    u32 j = 0;
    for (; j + 16 <= n; j += 16)
    {
        // The zero-extension keeps the sixteen values in order across the whole register, so the
        // sums can be stored without the permute that Widen2 needs.
        const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(near + j)));
        const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(far + j)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + 1 + j),
                            _mm256_add_epi16(_mm256_add_epi16(a, _mm256_slli_epi16(a, 1)), b));
    }
    for (; j < n; ++j)
        s[1 + j] = i16(3 * near[j] + far[j]);
    s[0] = s[1];
    s[n + 1] = s[n];
}

HALCYTE_AVX2 void Widen2(const i16* s, u32 n, i16* out)
{
    const __m256i eight = _mm256_set1_epi16(8), seven = _mm256_set1_epi16(7);
    u32 j = 0;
    for (; j + 16 <= n; j += 16)
    {
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + j));
        const __m256i centre = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + j + 1));
        const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + j + 2));
        const __m256i three = _mm256_add_epi16(centre, _mm256_slli_epi16(centre, 1));
        const __m256i even = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(three, left), eight), 4);
        const __m256i odd = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(three, right), seven), 4);
        // The unpacks work in 128-bit halves: values 0-3 and 8-11, then 4-7
        // and 12-15.
        const __m256i lo = _mm256_unpacklo_epi16(even, odd), hi = _mm256_unpackhi_epi16(even, odd);
        // 0x20 joins the low halves, which hold columns 0-7, and 0x31 the high halves with columns
        // 8-15.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * j), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * j + 16), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    // s + j is the left neighbour of column j just as s is that of column 0, so the SSE2 form
    // continues mid-row with the true neighbours and leaves no seam. A remainder of 0 does
    // nothing.
    Widen(s + j, n - j, out + 2 * j);
}

HALCYTE_AVX2 inline __m256i RoundedProduct2(__m256i v, __m256i k)
{
    return _mm256_add_epi16(_mm256_mulhi_epi16(v, k), _mm256_srli_epi16(_mm256_mullo_epi16(v, k), 15));
}

HALCYTE_AVX2 void ConvertRow2(const u8* y, const i16* cb, const i16* cr, u32 width, u8* out, u32 pixelBytes,
                              bool swap)
{
    const __m256i centre = _mm256_set1_epi16(128), half = _mm256_set1_epi32(32768);
    // Same factor pair as in Convert8: x's factor in the low half, z's in the high half, matching
    // the order in which u and v are interleaved below.
    const __m256i greenK = _mm256_set1_epi32(i32(u32(u16(kGreenCbLane)) | (u32(u16(kGreenCrLane)) << 16)));
    const __m256i redK = _mm256_set1_epi16(i16(kRedLane)), blueK = _mm256_set1_epi16(i16(kBlueLane));
    const __m256i opaque = _mm256_set1_epi16(0xFF);
    alignas(32) u8 four[64];
    u32 x = 0;
    for (; x + 16 <= width; x += 16)
    {
        const __m256i luma = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x)));
        const __m256i u = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb + x)), centre);
        const __m256i v = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cr + x)), centre);
        // In 128-bit halves the green products of pixels 0-3 and 8-11, then
        // 4-7 and 12-15: the pack puts them back in order.
        const __m256i glo = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(u, v), greenK), half), 16);
        const __m256i ghi = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(u, v), greenK), half), 16);
        const __m256i r = _mm256_add_epi16(luma, _mm256_add_epi16(v, RoundedProduct2(v, redK)));
        const __m256i b =
            _mm256_add_epi16(luma, _mm256_add_epi16(_mm256_add_epi16(u, u), RoundedProduct2(u, blueK)));
        const __m256i g = _mm256_add_epi16(luma, _mm256_sub_epi16(_mm256_packs_epi32(glo, ghi), v));
        // Halves: first and third bytes of pixels 0-7 | 8-15, then second
        // and fourth.
        const __m256i first = _mm256_packus_epi16(swap ? r : b, swap ? b : r);
        const __m256i second = _mm256_packus_epi16(g, opaque);
        const __m256i fg = _mm256_unpacklo_epi8(first, second), ta = _mm256_unpackhi_epi8(first, second);
        const __m256i p0 = _mm256_unpacklo_epi16(fg, ta), p1 = _mm256_unpackhi_epi16(fg, ta);
        // The two stores cover 64 bytes, so 3-byte pixels go through the buffer as in ConvertRow,
        // while 4-byte pixels are written in place.
        u8* o = pixelBytes == 4 ? out + 4 * x : four;
        // p0 holds pixels 0-3 and 8-11, p1 pixels 4-7 and 12-15; picking the low halves and then
        // the high halves restores the row order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_permute2x128_si256(p0, p1, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), _mm256_permute2x128_si256(p0, p1, 0x31));
        if (pixelBytes == 3)
            for (int k = 0; k < 16; ++k)
                std::memcpy(out + 3 * (x + k), four + 4 * k, 3);
    }
    // The remaining pixels, fewer than 16, take the per-pixel path of ConvertRow.
    ConvertRow(y + x, cb + x, cr + x, width - x, out + std::size_t(x) * pixelBytes, pixelBytes, swap);
}
bool HasAvx2()
{
    // The processor is asked once, at the first call; later calls reuse the answer.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
// Atomic because one thread may switch it while another starts a conversion. It holds the "off"
// sense, so its initial false leaves AVX2 in use where the processor has it.
std::atomic<bool> s_Avx2Off{false};
} // namespace

bool JpegYccUseAvx2(bool on)
{
    // Returns whether AVX2 was in use before the call, so passing the result back restores the
    // former state. On a processor without AVX2 the exchange is skipped and the result is false.
    return HasAvx2() && !s_Avx2Off.exchange(!on);
}

// A height above 0 keeps ch - 1 in ConvertJpegYcc420 from wrapping, and the width limit ensures
// the column sums have columns to work on.
bool JpegYccDrawable(u32 width, u32 height) { return width > 4 && height > 0; }

void ConvertJpegYcc420(const u8* y, std::size_t yStride, const u8* cb, const u8* cr, std::size_t cStride,
                       u32 width, u32 height, u32 rows, u8* out, std::ptrdiff_t outStride, u32 pixelBytes,
                       bool swap)
{
    // A refused size or pixel format leaves the output untouched, and nothing reports it to the
    // caller.
    if (!JpegYccDrawable(width, height) || (pixelBytes != 3 && pixelBytes != 4))
        return;
    // Fewer rows than the height convert just the top part, but the chroma geometry still follows
    // the full height: with rows = 2 and height above 2, row 1 already reads chroma row 1, so that
    // row must be valid.
    rows = std::min(rows, height);
    // Read once, so a whole call stays on one path even if the switch changes meanwhile. Relaxed
    // order is enough, as the flag guards no other data.
    const bool avx2 = HasAvx2() && !s_Avx2Off.load(std::memory_order_relaxed);
    const u32 cw = (width + 1) / 2, ch = (height + 1) / 2;
    // Sums with their two edge neighbours; enlarged rows with room for the
    // 2 cw values (one more than the width when it is odd).
    thread_local std::vector<i16> scratch;
    // Must precede taking the pointers, since growth can move the buffer. For width 7, cw is 4 and
    // the size is 2 x 6 + 4 x 4 = 28 values.
    scratch.resize(2 * (std::size_t(cw) + 2) + 4 * std::size_t(cw));
    i16* sumB = scratch.data();
    i16* sumR = sumB + cw + 2;
    i16* wideB = sumR + cw + 2;
    i16* wideR = wideB + 2 * cw;
    for (u32 row = 0; row < rows; ++row)
    {
        const u32 i = row / 2;
        // Even rows lean on the chroma row above, odd rows on the one below, held at the plane's
        // edges. With ch = 2, rows 0 to 3 pair near and far as 0-0, 0-1, 1-0 and 1-1.
        const u32 far = row % 2 == 0 ? (i > 0 ? i - 1 : 0) : std::min(i + 1, ch - 1);
        // The signed offset permits a negative stride: out is then the address of the top row, and
        // later rows lie below it in memory.
        u8* to = out + std::ptrdiff_t(row) * outStride;
        if (avx2)
        {
            ColumnSums2(cb + i * cStride, cb + far * cStride, cw, sumB);
            ColumnSums2(cr + i * cStride, cr + far * cStride, cw, sumR);
            Widen2(sumB, cw, wideB);
            Widen2(sumR, cw, wideR);
            ConvertRow2(y + row * yStride, wideB, wideR, width, to, pixelBytes, swap);
            continue;
        }
        ColumnSums(cb + i * cStride, cb + far * cStride, cw, sumB);
        ColumnSums(cr + i * cStride, cr + far * cStride, cw, sumR);
        Widen(sumB, cw, wideB);
        Widen(sumR, cw, wideR);
        ConvertRow(y + row * yStride, wideB, wideR, width, to, pixelBytes, swap);
    }
}

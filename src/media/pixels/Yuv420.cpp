/*
 * Converts a planar 4:2:0 picture to four-byte pixels, two rows at a time because both share one
 * row of chroma samples. For each step of sixteen columns the chroma terms are computed once and
 * then added to the luma of each row in the pair; columns left at the right edge go through scalar
 * arithmetic. Both paths must produce the same bytes, so a changed weight, bias or rounding in one
 * has to be made in the other. Nothing is kept between calls.
 */
#include "media/pixels/Yuv420.h"

#include <algorithm>
#include <emmintrin.h>

namespace
{
// Weights in 64ths, undone by the shift by 6. With neutral chroma, y = 235 gives 74 * 219 = 16206,
// and 16206 >> 6 = 253.
constexpr int kY = 74, kBlueU = 129, kGreenU = 25, kGreenV = 52, kRedV = 102;

u8 Clamp(int x)
{
    return u8(std::clamp(x, 0, 255));
}

void Pixel(int y, int u, int v, u8* out)
{
    const int luma = kY * (y - 16), cu = u - 128, cv = v - 128;
    out[0] = Clamp((luma + kBlueU * cu) >> 6);
    out[1] = Clamp((luma - kGreenU * cu - kGreenV * cv) >> 6);
    out[2] = Clamp((luma + kRedV * cv) >> 6);
    out[3] = 0;
}

// Sixteen pixels of the two rows of one chroma row, all in 16-bit lanes:
// every product and sum fits them (blue's sum alone may pass 32767, and
// saturates to a value that still clamps to 255), so the values are those
// of the 32-bit arithmetic.
struct Chroma
{
    __m128i blue[2], green[2], red[2]; // each block's term for its two columns
};

inline Chroma ChromaTerms(const u8* u, const u8* v)
{
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(128);
    const __m128i cu =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)), zero), bias);
    const __m128i cv =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)), zero), bias);
    const __m128i b = _mm_mullo_epi16(cu, _mm_set1_epi16(kBlueU));
    const __m128i g = _mm_add_epi16(_mm_mullo_epi16(cu, _mm_set1_epi16(kGreenU)),
                                    _mm_mullo_epi16(cv, _mm_set1_epi16(kGreenV)));
    const __m128i r = _mm_mullo_epi16(cv, _mm_set1_epi16(kRedV));
    Chroma c;
    // Unpacking a term with itself doubles it horizontally: b0 b1 b2... becomes b0 b0 b1 b1...,
    // one lane per pixel, with columns 0-7 in [0] and 8-15 in [1].
    c.blue[0] = _mm_unpacklo_epi16(b, b), c.blue[1] = _mm_unpackhi_epi16(b, b);
    c.green[0] = _mm_unpacklo_epi16(g, g), c.green[1] = _mm_unpackhi_epi16(g, g);
    c.red[0] = _mm_unpacklo_epi16(r, r), c.red[1] = _mm_unpackhi_epi16(r, r);
    return c;
}

// Sixteen pixels of one row.
inline void Row16(const u8* y, const Chroma& c, u8* out)
{
    const __m128i zero = _mm_setzero_si128(), sixteen = _mm_set1_epi16(16), scale = _mm_set1_epi16(kY);
    const __m128i luma8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    __m128i b[2], g[2], r[2];
    for (int k = 0; k < 2; ++k)
    {
        const __m128i luma = _mm_mullo_epi16(
            _mm_sub_epi16(k == 0 ? _mm_unpacklo_epi8(luma8, zero) : _mm_unpackhi_epi8(luma8, zero), sixteen),
            scale);
        // Blue needs the saturating add: y = 255, u = 255 sums to 17686 + 16383 = 34069, which is
        // held at 32767 and packs to 255, where a wrapped sum would turn negative and pack to 0.
        b[k] = _mm_srai_epi16(_mm_adds_epi16(luma, c.blue[k]), 6);
        g[k] = _mm_srai_epi16(_mm_sub_epi16(luma, c.green[k]), 6);
        r[k] = _mm_srai_epi16(_mm_add_epi16(luma, c.red[k]), 6);
    }
    // The byte packing clamps to 0..255.
    const __m128i b8 = _mm_packus_epi16(b[0], b[1]), g8 = _mm_packus_epi16(g[0], g[1]),
                  r8 = _mm_packus_epi16(r[0], r[1]);
    // Interleaving bytes gives b g pairs and r 0 pairs; interleaving those as 16-bit units gives b
    // g r 0, four pixels per store.
    const __m128i bg[2] = {_mm_unpacklo_epi8(b8, g8), _mm_unpackhi_epi8(b8, g8)};
    const __m128i r0[2] = {_mm_unpacklo_epi8(r8, zero), _mm_unpackhi_epi8(r8, zero)};
    for (int k = 0; k < 2; ++k)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * k), _mm_unpacklo_epi16(bg[k], r0[k]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * k + 16), _mm_unpackhi_epi16(bg[k], r0[k]));
    }
}
} // namespace

void ConvertYuv420ToBgra(const u8* y, int yStride, const u8* u, const u8* v, int uvStride, u8* out,
                         int outStride, int width, int height)
{
    if (!y || !u || !v || !out || width <= 0 || height <= 0)
        return;
    for (int row = 0; row < height; row += 2)
    {
        const u8* cu = u + std::ptrdiff_t(row / 2) * uvStride;
        const u8* cv = v + std::ptrdiff_t(row / 2) * uvStride;
        // An odd height leaves one row in the last pass. Both pointers then name that same row and
        // only index 0 is used, so nothing past the picture is touched.
        const int rows = std::min(2, height - row);
        const u8* luma[2] = {y + std::ptrdiff_t(row) * yStride, y + std::ptrdiff_t(row + rows - 1) * yStride};
        u8* dst[2] = {out + std::ptrdiff_t(row) * outStride,
                      out + std::ptrdiff_t(row + rows - 1) * outStride};
        int x = 0;
        // x stays even here, so x / 2 starts on a whole chroma sample. Width 35 takes two steps,
        // then columns 32, 33 and 34 use samples 16, 16 and 17.
        for (; x + 16 <= width; x += 16)
        {
            const Chroma c = ChromaTerms(cu + x / 2, cv + x / 2);
            for (int k = 0; k < rows; ++k)
                Row16(luma[k] + x, c, dst[k] + std::ptrdiff_t(x) * 4);
        }
        for (; x < width; ++x)
            for (int k = 0; k < rows; ++k)
                Pixel(luma[k][x], cu[x / 2], cv[x / 2], dst[k] + std::ptrdiff_t(x) * 4);
    }
}

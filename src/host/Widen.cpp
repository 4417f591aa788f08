#include "host/Widen.h"

#include <emmintrin.h>

namespace
{
// Eight pixels in 16-bit lanes: red in the high words, green and blue in
// the low ones, interleaved into four 32-bit pixels each half.
template <bool green6> inline void WidenEight(const u16* from, u32* to)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i five = _mm_set1_epi16(31);
    __m128i r, g;
    if constexpr (green6)
    {
        r = _mm_srli_epi16(v, 11);
        g = _mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(63));
        g = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
    }
    else
    {
        r = _mm_and_si128(_mm_srli_epi16(v, 10), five);
        g = _mm_and_si128(_mm_srli_epi16(v, 5), five);
        g = _mm_or_si128(_mm_slli_epi16(g, 3), _mm_srli_epi16(g, 2));
    }
    const __m128i b = _mm_and_si128(v, five);
    r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
    const __m128i low =
        _mm_or_si128(_mm_slli_epi16(g, 8), _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(low, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), _mm_unpackhi_epi16(low, r));
}

template <bool green6> void WidenRow(const u16* from, u32* to, u32 count)
{
    u32 x = 0;
    for (; x + 8 <= count; x += 8)
        WidenEight<green6>(from + x, to + x);
    for (; x < count; ++x)
        to[x] = WidenRgb16(from[x], green6);
}
} // namespace

void WidenRgb16Row(const u16* from, u32* to, u32 count, bool green6)
{
    if (green6)
        WidenRow<true>(from, to, count);
    else
        WidenRow<false>(from, to, count);
}

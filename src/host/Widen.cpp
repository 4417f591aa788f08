#include "host/Widen.h"

#include <immintrin.h>

namespace
{
// The channels by multiplies rather than shifts (a pixel's shifts were the
// bound of the loop): with the channel masked in place, the high half of a
// 16-bit product gives it widened, x 33 / 4 for 5 bits, x 65 / 16 for 6:
// red 5-6-5 (r << 11) x 264 >> 16, green (g << 5) x 8320 >> 16; red 5-5-5
// (r << 10) x 528 >> 16, green (g << 5) x 16896 >> 16; blue b x 33 >> 2.
struct Factors
{
    i16 redMask, red, greenMask, green;
};
constexpr Factors k565{i16(0xF800), 264, 0x07E0, 8320};
constexpr Factors k555{0x7C00, 528, 0x03E0, 16896};

// Eight pixels in 16-bit lanes: the red words and the green-blue words,
// interleaved into four 32-bit pixels each half.
inline void WidenEight(const u16* from, u32* to, const Factors& f)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i r = _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi16(f.redMask)), _mm_set1_epi16(f.red));
    const __m128i g = _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi16(f.greenMask)), _mm_set1_epi16(f.green));
    const __m128i b =
        _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi16(31)), _mm_set1_epi16(33)), 2);
    const __m128i low = _mm_or_si128(_mm_slli_epi16(g, 8), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(low, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), _mm_unpackhi_epi16(low, r));
}

// Sixteen pixels the same way; the quarters are reordered first so that the
// in-lane interleave keeps the pixels in order.
__attribute__((target("avx2"))) void WidenRowAvx2(const u16* from, u32* to, u32 count, const Factors& f,
                                                  u32& done)
{
    u32 x = 0;
    for (; x + 16 <= count; x += 16)
    {
        const __m256i v =
            _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x)), 0xD8);
        const __m256i r =
            _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi16(f.redMask)), _mm256_set1_epi16(f.red));
        const __m256i g = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi16(f.greenMask)),
                                             _mm256_set1_epi16(f.green));
        const __m256i b = _mm256_srli_epi16(
            _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi16(31)), _mm256_set1_epi16(33)), 2);
        const __m256i low = _mm256_or_si256(_mm256_slli_epi16(g, 8), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), _mm256_unpacklo_epi16(low, r));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x + 8), _mm256_unpackhi_epi16(low, r));
    }
    done = x;
}

bool g_Avx2 = true;

bool UseAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && g_Avx2;
}
} // namespace

void WidenRgb16Row(const u16* from, u32* to, u32 count, bool green6)
{
    const Factors& f = green6 ? k565 : k555;
    u32 x = 0;
    if (UseAvx2())
        WidenRowAvx2(from, to, count, f, x);
    for (; x + 8 <= count; x += 8)
        WidenEight(from + x, to + x, f);
    for (; x < count; ++x)
        to[x] = WidenRgb16(from[x], green6);
}

void SetWidenAvx2(bool on)
{
    g_Avx2 = on;
}

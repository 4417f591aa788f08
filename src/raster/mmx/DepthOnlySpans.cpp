// The depth-only spans of both classes' depth-only rows. Four pixels at a
// time in SSE2 lanes: the unsigned test z >= entry is the signed test on
// both sides with the top bit flipped, and every lane is stored back, an
// entry that fails keeping its own value.
#include "raster/ClassRoutines.h"
#include "raster/SetupState.h"
#include "raster/UnalignedPixels.h"

#include <emmintrin.h>

namespace
{
// The depth value at the span's first pixel.
u32 FirstDepth()
{
    const CSetupState& ss = SetupState;
    const EdgeRecord& e = *ss.leftEdge;
    const double dx = (double(ss.spanLeft) + 1.0) - double(e.x);
    return u32(ClassTrunc(double(e.q) + double(RasterState.dwdx) * dx));
}
} // namespace

void Zi32b32AsmMMX3()
{
    const CSetupState& ss = SetupState;
    const u32 step = u32(ss.dqdxFixed);
    u32 z = FirstDepth();
    u8* p = ss.depthLine + std::ptrdiff_t(ss.spanLeft) * 4;
    i32 n = ss.spanRight - ss.spanLeft;
    const __m128i flip = _mm_set1_epi32(i32(0x80000000u));
    // Lanes z, z + s, z + 2s, z + 3s, all flipped; 4s per group.
    __m128i zs = _mm_xor_si128(_mm_set_epi32(i32(z + 3 * step), i32(z + 2 * step), i32(z + step), i32(z)), flip);
    const __m128i step4 = _mm_set1_epi32(i32(4 * step));
    for (; n >= 4; n -= 4, p += 16)
    {
        const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i fails = _mm_cmpgt_epi32(_mm_xor_si128(stored, flip), zs);
        const __m128i keep = _mm_and_si128(fails, stored);
        const __m128i put = _mm_andnot_si128(fails, _mm_xor_si128(zs, flip));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(keep, put));
        zs = _mm_add_epi32(zs, step4);
    }
    z = u32(_mm_cvtsi128_si32(zs)) ^ 0x80000000u;
    for (; n > 0; --n, p += 4, z += step)
        if (z >= UnalignedPixels::Load32(p))
            UnalignedPixels::Store32(p, z);
}

void Zi32b15AsmMMX3()
{
    const CSetupState& ss = SetupState;
    const u32 step = u32(ss.dqdxFixed);
    u32 z = FirstDepth();
    u8* p = ss.depthLine + std::ptrdiff_t(ss.spanLeft) * 2;
    i32 n = ss.spanRight - ss.spanLeft;
    // Eight pixels: the top halves of two groups of four depth values,
    // taken with the top bit flipped (h - 32768) so that the signed pack
    // keeps them exactly and the signed compare orders them as unsigned.
    const __m128i flip32 = _mm_set1_epi32(i32(0x80000000u));
    const __m128i flip16 = _mm_set1_epi16(i16(0x8000));
    __m128i lo = _mm_set_epi32(i32(z + 3 * step), i32(z + 2 * step), i32(z + step), i32(z));
    __m128i hi = _mm_add_epi32(lo, _mm_set1_epi32(i32(4 * step)));
    const __m128i step8 = _mm_set1_epi32(i32(8 * step));
    for (; n >= 8; n -= 8, p += 16)
    {
        const __m128i h = _mm_packs_epi32(_mm_srai_epi32(_mm_xor_si128(lo, flip32), 16),
                                          _mm_srai_epi32(_mm_xor_si128(hi, flip32), 16));
        const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i fails = _mm_cmpgt_epi16(_mm_xor_si128(stored, flip16), h);
        const __m128i keep = _mm_and_si128(fails, stored);
        const __m128i put = _mm_andnot_si128(fails, _mm_xor_si128(h, flip16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(keep, put));
        lo = _mm_add_epi32(lo, step8);
        hi = _mm_add_epi32(hi, step8);
    }
    z = u32(_mm_cvtsi128_si32(lo));
    for (; n > 0; --n, p += 2, z += step)
    {
        const u32 h = z >> 16;
        if (h >= UnalignedPixels::Load16(p))
            UnalignedPixels::Store16(p, h);
    }
}

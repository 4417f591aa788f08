#pragma once
// The depth-only span loops of every class's depth-only rows: from the
// span's first depth value z, stepped by `step` a pixel, each of n cells
// takes z (32-bit cells) or z >> 16 (16-bit cells) where that value is at
// least the cell's, unsigned: the cell becomes the unsigned maximum of the
// two. Four (32-bit) or eight (16-bit) cells at a time in SSE2 lanes: the
// unsigned order is the signed order on both sides with the top bit
// flipped, and every lane is stored back, a cell that fails keeping its own
// value. The last cells (fewer than a group) go in one more group when its
// 16 bytes end at or before `limit` (the end of the cells the row may
// touch: those are the row's own, rewritten with their values), else one by
// one. A short span has then no loop to leave, and no test per cell.
#include "host/Types.h"
#include "raster/UnalignedPixels.h"

#include <emmintrin.h>

namespace DepthOnlyLoops
{
// The 16 bytes at p: the stored lanes where `fails` is set, `values`
// elsewhere.
inline void Merge(u8* p, __m128i stored, __m128i fails, __m128i values)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_or_si128(_mm_and_si128(fails, stored), _mm_andnot_si128(fails, values)));
}

inline void Cells32(u8* p, i32 n, u32 z, u32 step, const u8* limit)
{
    const __m128i flip = _mm_set1_epi32(i32(0x80000000u));
    // Lanes z, z + s, z + 2s, z + 3s, all flipped; 4s per group.
    __m128i zs = _mm_xor_si128(_mm_set_epi32(i32(z + 3 * step), i32(z + 2 * step), i32(z + step), i32(z)), flip);
    const __m128i step4 = _mm_set1_epi32(i32(4 * step));
    for (; n >= 4; n -= 4, p += 16)
    {
        const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        Merge(p, stored, _mm_cmpgt_epi32(_mm_xor_si128(stored, flip), zs), _mm_xor_si128(zs, flip));
        zs = _mm_add_epi32(zs, step4);
    }
    if (n == 0)
        return;
    if (limit - p >= 16)
    {
        // Lanes n to 3 fail: they keep their cells.
        const __m128i outside = _mm_cmpgt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(n - 1));
        const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        Merge(p, stored, _mm_or_si128(_mm_cmpgt_epi32(_mm_xor_si128(stored, flip), zs), outside),
              _mm_xor_si128(zs, flip));
        return;
    }
    z = u32(_mm_cvtsi128_si32(zs)) ^ 0x80000000u;
    for (; n > 0; --n, p += 4, z += step)
        if (z >= UnalignedPixels::Load32(p))
            UnalignedPixels::Store32(p, z);
}

inline void Cells16(u8* p, i32 n, u32 z, u32 step, const u8* limit)
{
    // Eight pixels: the top halves of two groups of four depth values,
    // taken with the top bit flipped (h - 32768) so that the signed pack
    // keeps them exactly and the signed maximum orders them as unsigned.
    const __m128i flip32 = _mm_set1_epi32(i32(0x80000000u));
    const __m128i flip16 = _mm_set1_epi16(i16(0x8000));
    __m128i lo = _mm_set_epi32(i32(z + 3 * step), i32(z + 2 * step), i32(z + step), i32(z));
    __m128i hi = _mm_add_epi32(lo, _mm_set1_epi32(i32(4 * step)));
    const __m128i step8 = _mm_set1_epi32(i32(8 * step));
    const auto top = [&]
    {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_xor_si128(lo, flip32), 16),
                               _mm_srai_epi32(_mm_xor_si128(hi, flip32), 16));
    };
    for (; n >= 8; n -= 8, p += 16)
    {
        const __m128i stored = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), flip16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_xor_si128(_mm_max_epi16(stored, top()), flip16));
        lo = _mm_add_epi32(lo, step8);
        hi = _mm_add_epi32(hi, step8);
    }
    if (n == 0)
        return;
    if (limit - p >= 16)
    {
        // Lanes n to 7 keep their cells.
        const __m128i outside = _mm_cmpgt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(i16(n - 1)));
        const __m128i stored = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), flip16);
        Merge(p, _mm_xor_si128(stored, flip16), outside, _mm_xor_si128(_mm_max_epi16(stored, top()), flip16));
        return;
    }
    z = u32(_mm_cvtsi128_si32(lo));
    for (; n > 0; --n, p += 2, z += step)
    {
        const u32 h = z >> 16;
        if (h >= UnalignedPixels::Load16(p))
            UnalignedPixels::Store16(p, u16(h));
    }
}
} // namespace DepthOnlyLoops

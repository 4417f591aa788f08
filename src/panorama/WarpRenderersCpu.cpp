// The warp renderers of the processor classes, in portable C++ with the
// arithmetic of their instruction sets:
// - x87 (P5): the texel index steps by its integer part and by the carries
//   of the 8-bit fractions of U and V;
// - packed (MMX, PII, PIV): U and V doubled and cut to 16-bit lanes of 10
//   integer and 6 fraction bits, stepped by 16-bit additions, so coordinates
//   wrap every 1024 texels; a span of at most 32 pixels is one end piece, and
//   a longer one whose length is a multiple of 32 ends with a piece of 32;
//   bilinear weights have 6 bits;
// - 3DNow! (K6, K7): single-precision pairs, the 14-bit reciprocal without
//   refinement, the lanes of the packed family with the lane shift fixed at 6.
#include "panorama/WarpRendererCommon.h"

#include <emmintrin.h>
#include <immintrin.h>

using namespace WarpDetail;

void WarpSetupX87()
{
    SetupPolygon<double, false, SortRule::TruncatedRows>();
}
void WarpScanX87()
{
    ScanTriangle<double, true, false>();
}
void WarpScanX87Region()
{
    ScanTriangle<double, true, true>();
}
void WarpSetupCmov()
{
    SetupPolygon<double, false, SortRule::MinMax>();
}
void WarpScanCmov()
{
    ScanTriangle<double, true, false>();
}
void WarpScanCmovRegion()
{
    ScanTriangle<double, true, true>();
}
void WarpSetup3DNow()
{
    SetupPolygon<float, true, SortRule::Float>();
}
void WarpScan3DNow()
{
    ScanTriangle<float, true, false>();
}
void WarpScan3DNowRegion()
{
    ScanTriangle<float, true, true>();
}

namespace
{
// Blocks and end piece of the x87 and packed spans.
struct PackedSplit
{
    explicit PackedSplit(i32 n)
    {
        if (n <= 32)
        {
            blocks = 0;
            rest = n;
            return;
        }
        blocks = n >> 5;
        rest = n & 31;
        if (!rest)
        {
            --blocks;
            rest = 32;
        }
    }
    i32 blocks;
    i32 rest;
};

// Keeps the samples start + k x step (k < count) of one block or end piece
// on the face, between lo and hi: a start outside is moved in, and a step
// that would carry the last sample out ends it at the limit instead. Blocks
// that stay on the face keep their values. The face drawing holds its
// coordinates only 1/512 inside the face, which on small faces or at a
// minified edge is less than the extrapolation to a span's end; without this
// a pixel could read outside the face.
inline void KeepSamples(i64& start, i64& step, i32 count, i64 lo, i64 hi)
{
    start = std::clamp(start, lo, hi);
    if (count <= 1)
        return;
    const i64 last = start + step * (count - 1);
    if (last > hi)
        step = (hi - start) / (count - 1);
    else if (last < lo)
        step = -((start - lo) / (count - 1));
}

// The limits of one span family in its coordinate units (`unit` per texel):
// from half a texel in to a quarter texel before the face's end, wide enough
// for the downward drift of the steps. An axis of 1024 texels or more is left
// to the packed lanes, which wrap inside it.
struct FaceLimits
{
    FaceLimits(i64 unit, bool wrapsAt1024)
    {
        const RasterStateRecord& s = RasterState;
        const i64 columns = i64(s.textureLastColumn) + 1;
        const i64 rows = s.texturePitch != 0 ? i64(s.textureLastRow[0] / s.texturePitch) + 1 : 1;
        keepU = !wrapsAt1024 || columns < 1024;
        keepV = !wrapsAt1024 || rows < 1024;
        lo = unit / 2;
        hiU = columns * unit - unit / 4;
        hiV = rows * unit - unit / 4;
    }
    bool keepU, keepV;
    i64 lo, hiU, hiV;
};

// ---- x87 -----------------------------------------------------------------

// From (u, v) with the steps (dU, dV): the texel index and the fractions.
void P5Pixels(u8*& p, const u8* texels, const FaceLimits& keep, i32 u, i32 v, i32 count, i32 dU, i32 dV,
              i32 bits, i32 pitch)
{
    i64 u64 = u, v64 = v, du = dU, dv = dV;
    KeepSamples(u64, du, count, keep.lo, keep.hiU);
    KeepSamples(v64, dv, count, keep.lo, keep.hiV);
    u = i32(u64);
    v = i32(v64);
    dU = i32(du);
    dV = i32(dv);
    const u32 mask = (1u << bits) - 1;
    std::ptrdiff_t index = std::ptrdiff_t(v >> bits) * pitch + (u >> bits);
    u32 fu = u32(u) & mask, fv = u32(v) & mask;
    const std::ptrdiff_t step = std::ptrdiff_t(dU >> bits) + std::ptrdiff_t(dV >> bits) * pitch;
    const std::ptrdiff_t steps[2] = {step, step + pitch}; // chosen by the carry of V
    const u32 stepU = u32(dU) & mask, stepV = u32(dV) & mask;
    for (i32 k = 0; k < count; ++k)
    {
        Store16(p, Load16(texels + index * 2));
        p += 2;
        fu += stepU;
        fv += stepV;
        const u32 carryU = fu >> bits, carryV = fv >> bits;
        fu &= mask;
        fv &= mask;
        index += steps[carryV] + std::ptrdiff_t(carryU);
    }
}
} // namespace

void warpP5()
{
    const RasterStateRecord& s = RasterState;
    const i32 bits = s.texelFractionBits, pitch = s.texturePitch;
    const SpanStart start = StartOfSpan();
    const PackedSplit split(start.count);
    float w = float(start.w), u = float(start.u), v = float(start.v);
    i32 U = Trunc(double(u) * (1.0 / double(w)));
    i32 V = Trunc(double(v) * (1.0 / double(w)));
    u8* p = s.targetLine + std::ptrdiff_t(start.first) * 2;
    const FaceLimits keep(i64(1) << bits, false);
    // The next block's division is started before this block is drawn; the
    // order changes no value.
    for (i32 block = 0; block < split.blocks; ++block)
    {
        StepBlock(w, u, v);
        const i32 nextU = Trunc(double(u) / double(w)), nextV = Trunc(double(v) / double(w));
        P5Pixels(p, s.textureData, keep, U, V, 32, Sub(nextU, U) >> 5, Sub(nextV, V) >> 5, bits, pitch);
        U = nextU;
        V = nextV;
    }
    // The end piece steps by the unrounded end values times 1/r.
    const double r = CountOf(split.rest), inverse = InverseOf(split.rest);
    const double endW = r * double(s.dwdx) + double(w);
    const double endU = (r * double(s.dudx) + double(u)) / endW;
    const double endV = (r * double(s.dvdx) + double(v)) / endW;
    P5Pixels(p, s.textureData, keep, U, V, split.rest, Trunc((endU - double(U)) * inverse),
             Trunc((endV - double(V)) * inverse), bits, pitch);
}

namespace
{
// ---- packed lanes ----------------------------------------------------------

// A coordinate pair in 16-bit lanes: the upper halves of U and V doubled.
struct Lanes
{
    u16 u;
    u16 v;
};

inline u16 LaneOf(i32 doubled)
{
    return u16(u32(doubled) >> 16);
}

struct LaneTexels
{
    explicit LaneTexels(u32 shift_)
    {
        const RasterStateRecord& s = RasterState;
        data = s.textureData;
        pitch = s.texturePitch;
        shift = shift_;
        lastColumn = s.textureLastColumn;
        lastRow = s.textureLastRow[1];
        lastRowIndex = pitch > 0 ? lastRow / pitch : 0;
    }
    // One multiply-add of the lanes with the texel address word.
    std::ptrdiff_t Index(Lanes c) const
    {
        return std::ptrdiff_t(c.u >> shift) + std::ptrdiff_t(c.v >> shift) * pitch;
    }

    const u8* data;
    i32 pitch;
    u32 shift;
    i32 lastColumn;
    i32 lastRow; // offset of the last row, in texels
    i32 lastRowIndex; // its number: made once a span, not once a block
};

// Eight consecutive lane pairs in two SSE2 registers, stepped eight pixels
// at a time with 16-bit additions.
struct EightLanes
{
    EightLanes(Lanes c, u16 du, u16 dv)
    {
        const __m128i steps = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        u = _mm_add_epi16(_mm_set1_epi16(i16(c.u)), _mm_mullo_epi16(steps, _mm_set1_epi16(i16(du))));
        v = _mm_add_epi16(_mm_set1_epi16(i16(c.v)), _mm_mullo_epi16(steps, _mm_set1_epi16(i16(dv))));
        stepU = _mm_set1_epi16(i16(u16(du * 8)));
        stepV = _mm_set1_epi16(i16(u16(dv * 8)));
    }
    void Step()
    {
        u = _mm_add_epi16(u, stepU);
        v = _mm_add_epi16(v, stepV);
    }
    Lanes First() const { return Lanes{u16(_mm_cvtsi128_si32(u)), u16(_mm_cvtsi128_si32(v))}; }

    __m128i u, v, stepU, stepV;
};

bool g_WideLanes = true;

// The packed spans take eight pixels at a time through AVX2 where the
// processor has it (and the switch allows): the same integer arithmetic lane
// by lane, so the same pixels as one pixel at a time.
bool WideLanes()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && g_WideLanes;
}

#define HALCYTE_WIDE_LANES inline __attribute__((target("avx2"), always_inline))
#define HALCYTE_WIDE_LANES_LAMBDA __attribute__((target("avx2"), always_inline))

// The texel indices x + y pitch of eight lane pairs (16-bit x and y) as
// 32-bit lanes: one multiply-add with (1, pitch); pixels 0-3 in the first
// half, 4-7 in the second.
struct WideIndexHalves
{
    __m128i first, second;
};
HALCYTE_WIDE_LANES WideIndexHalves WideIndicesOf(__m128i x, __m128i y, __m128i address)
{
    return {_mm_madd_epi16(_mm_unpacklo_epi16(x, y), address),
            _mm_madd_epi16(_mm_unpackhi_epi16(x, y), address)};
}

// Pairs (a, b) of eight pixels' 16-bit values as one 32-bit lane a pixel, a
// low: the operand that weighs a pixel's left and right texels in one
// multiply-add.
HALCYTE_WIDE_LANES __m256i WidePairs(__m128i a, __m128i b)
{
    return _mm256_setr_m128i(_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b));
}

// Eight 32-bit results of the low 16 bits each, stored as eight 16-bit
// pixels (the truncation of Store16).
HALCYTE_WIDE_LANES void WideStore16(u8* p, __m256i v)
{
    v = _mm256_and_si256(v, _mm256_set1_epi32(0xFFFF));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// Point-sampled groups of eight with the pixels' (u, v) lane pairs side by
// side in one register: one shift and one multiply-add with (1, pitch) give
// the eight texel indices, the texels loaded one by one into the lanes of the
// register that is stored (gathers were slower on the processors at hand).
// count is a multiple of 8.
template <typename Texel>
__attribute__((target("avx2"))) void WidePairCopies(const LaneTexels& face, u8*& p, Lanes c, u16 du, u16 dv,
                                                    i32 count)
{
    const __m128i shift = _mm_cvtsi32_si128(i32(face.shift));
    const __m256i address = _mm256_set1_epi32(i32(u32(face.pitch) << 16 | 1));
    const Texel* texels = reinterpret_cast<const Texel*>(face.data);
    const i32 step = i32(u32(du) | u32(dv) << 16);
    __m256i lanes = _mm256_add_epi16(
        _mm256_set1_epi32(i32(u32(c.u) | u32(c.v) << 16)),
        _mm256_mullo_epi16(_mm256_set1_epi32(step), _mm256_setr_epi16(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7)));
    const __m256i steps = _mm256_slli_epi16(_mm256_set1_epi32(step), 3);
    for (i32 k = 0; k < count; k += 8)
    {
        alignas(32) u32 index[8]; // not negative: no sign extension to an address
        _mm256_store_si256(reinterpret_cast<__m256i*>(index),
                           _mm256_madd_epi16(_mm256_srl_epi16(lanes, shift), address));
        if constexpr (sizeof(Texel) == 4)
        {
            __m128i low = _mm_cvtsi32_si128(i32(texels[index[0]]));
            __m128i high = _mm_cvtsi32_si128(i32(texels[index[4]]));
            low = _mm_insert_epi32(low, i32(texels[index[1]]), 1);
            high = _mm_insert_epi32(high, i32(texels[index[5]]), 1);
            low = _mm_insert_epi32(low, i32(texels[index[2]]), 2);
            high = _mm_insert_epi32(high, i32(texels[index[6]]), 2);
            low = _mm_insert_epi32(low, i32(texels[index[3]]), 3);
            high = _mm_insert_epi32(high, i32(texels[index[7]]), 3);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_setr_m128i(low, high));
        }
        else
        {
            __m128i low = _mm_cvtsi32_si128(texels[index[0]]);
            __m128i high = _mm_cvtsi32_si128(texels[index[4]]);
            low = _mm_insert_epi16(low, texels[index[1]], 1);
            high = _mm_insert_epi16(high, texels[index[5]], 1);
            low = _mm_insert_epi16(low, texels[index[2]], 2);
            high = _mm_insert_epi16(high, texels[index[6]], 2);
            low = _mm_insert_epi16(low, texels[index[3]], 3);
            high = _mm_insert_epi16(high, texels[index[7]], 3);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi64(low, high));
        }
        p += 8 * sizeof(Texel);
        lanes = _mm256_add_epi16(lanes, steps);
    }
}

// Eight pixels at a time with SSE2: the lanes stepped in one register, the
// indices by one multiply-add of (column, row) pairs with (1, pitch) as the
// texel address word does, the texels read one by one and stored together.
// The same values as one pixel at a time; pitches beyond 16 signed bits are
// drawn one at a time.
template <typename Texel>
inline void RunLanes(const LaneTexels& face, u8*& p, Lanes c, u16 du, u16 dv, i32 count, bool wide)
{
    constexpr i32 kBytes = i32(sizeof(Texel));
    const Texel* texels = reinterpret_cast<const Texel*>(face.data);
    i32 k = 0;
    if (face.pitch >= 0 && face.pitch <= 32767 && count >= 8 && wide)
    {
        k = count & ~7;
        WidePairCopies<Texel>(face, p, c, du, dv, k);
        c.u = u16(c.u + du * k);
        c.v = u16(c.v + dv * k);
    }
    else if (face.pitch >= 0 && face.pitch <= 32767 && count >= 8)
    {
        EightLanes lanes(c, du, dv);
        const __m128i shift = _mm_cvtsi32_si128(i32(face.shift));
        const __m128i address = _mm_set1_epi32(i32(u32(face.pitch) << 16 | 1));
        alignas(16) i32 index[8];
        alignas(16) Texel out[8];
        for (; k + 8 <= count; k += 8)
        {
            const __m128i iu = _mm_srl_epi16(lanes.u, shift), iv = _mm_srl_epi16(lanes.v, shift);
            _mm_store_si128(reinterpret_cast<__m128i*>(index),
                            _mm_madd_epi16(_mm_unpacklo_epi16(iu, iv), address));
            _mm_store_si128(reinterpret_cast<__m128i*>(index + 4),
                            _mm_madd_epi16(_mm_unpackhi_epi16(iu, iv), address));
            for (int j = 0; j < 8; ++j)
                out[j] = texels[index[j]];
            std::memcpy(p, out, sizeof out);
            p += 8 * kBytes;
            lanes.Step();
        }
        c = lanes.First();
    }
    for (; k < count; ++k)
    {
        const Texel t = texels[face.Index(c)];
        std::memcpy(p, &t, kBytes);
        p += kBytes;
        c.u = u16(c.u + du);
        c.v = u16(c.v + dv);
    }
}

struct LaneCopy16 : LaneTexels
{
    using LaneTexels::LaneTexels;
    static constexpr i32 kBytes = 2;
    void operator()(u8* p, Lanes c) const { Store16(p, Load16(data + Index(c) * 2)); }
    using Texel = u16;
    void Run(u8*& p, Lanes c, u16 du, u16 dv, i32 count, bool wide) const
    {
        RunLanes<u16>(*this, p, c, du, dv, count, wide);
    }
};
struct LaneCopy32 : LaneTexels
{
    using LaneTexels::LaneTexels;
    static constexpr i32 kBytes = 4;
    void operator()(u8* p, Lanes c) const { Store32(p, Load32(data + Index(c) * 4)); }
    using Texel = u32;
    void Run(u8*& p, Lanes c, u16 du, u16 dv, i32 count, bool wide) const
    {
        RunLanes<u32>(*this, p, c, du, dv, count, wide);
    }
};
struct LaneCopy24 : LaneTexels
{
    using LaneTexels::LaneTexels;
    static constexpr i32 kBytes = 3;
    // A 16-bit word and a byte.
    void operator()(u8* p, Lanes c) const
    {
        const u32 t = Load32(data + Index(c) * 4);
        Store16(p, t);
        p[2] = u8(t >> 16);
    }
};

// The four texels of a lane pair with 6-bit weights (sum 4096); the right
// neighbour stays on the last column, the lower one on the last row.
template <i32 texelBytes> struct LaneNeighbours
{
    LaneNeighbours(const LaneTexels& face, Lanes c)
    {
        const i32 x = c.u >> face.shift, y = c.v >> face.shift;
        const i32 fx = c.u & 0x3F, fy = c.v & 0x3F;
        const std::ptrdiff_t row = std::ptrdiff_t(y) * face.pitch;
        const std::ptrdiff_t below = std::min<std::ptrdiff_t>(row + face.pitch, face.lastRow);
        const i32 x1 = std::min(x + 1, face.lastColumn);
        t[0] = face.data + (row + x) * texelBytes;
        t[1] = face.data + (row + x1) * texelBytes;
        t[2] = face.data + (below + x) * texelBytes;
        t[3] = face.data + (below + x1) * texelBytes;
        w[0] = u32((64 - fx) * (64 - fy));
        w[1] = u32(fx * (64 - fy));
        w[2] = u32((64 - fx) * fy);
        w[3] = u32(fx * fy);
    }
    const u8* t[4];
    u32 w[4];
};

// (top w01 + bottom w23) >> 12 of 16-bit pairs, in 32-bit lanes.
HALCYTE_WIDE_LANES __m256i WideSum(__m256i top, __m256i bottom, __m256i w01, __m256i w23)
{
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(top, w01), _mm256_madd_epi16(bottom, w23)),
                             12);
}

// The 16-bit blend of eight pixels: each pair of a row's texels (left low)
// weighed by one multiply-add per channel, channel by channel as
// LaneBilinear16::Blend sums them in its spread word: blue and green masked
// in place, red shifted down, each sum shifted down by 12.
template <typename Pixel>
HALCYTE_WIDE_LANES __m256i WideBlend16(const Pixel& pixel, __m256i top, __m256i bottom, __m256i w01,
                                       __m256i w23)
{
    const __m256i blue = _mm256_set1_epi32(i32(pixel.blue | pixel.blue << 16));
    const __m256i green = _mm256_set1_epi32(i32(pixel.green | pixel.green << 16));
    const __m128i redShift = _mm_cvtsi32_si128(i32(pixel.redShift));
    const __m256i b =
        _mm256_and_si256(WideSum(_mm256_and_si256(top, blue), _mm256_and_si256(bottom, blue), w01, w23),
                         _mm256_set1_epi32(i32(pixel.blue)));
    const __m256i g =
        _mm256_and_si256(WideSum(_mm256_and_si256(top, green), _mm256_and_si256(bottom, green), w01, w23),
                         _mm256_set1_epi32(i32(pixel.green)));
    const __m256i r = _mm256_sll_epi32(
        WideSum(_mm256_srl_epi16(top, redShift), _mm256_srl_epi16(bottom, redShift), w01, w23), redShift);
    return _mm256_or_si256(_mm256_or_si256(b, g), r);
}

// The 32-bit blend of four pixels whose texel pairs (left low) are the
// 64-bit lanes of the rows, with the pixels' weight pairs in w01 and w23
// (pixels `first` .. first + 3 of the eight): each byte pair weighed by one
// multiply-add as LaneBilinearBytes::Blend does, the pixels' words of
// 0x00RRGGBB in order.
HALCYTE_WIDE_LANES __m128i WideBlend32(__m256i top, __m256i bottom, __m256i w01, __m256i w23, i32 first)
{
    // A pixel's two texels as 16-bit pairs channel by channel (-1: zero);
    // each 128-bit half holds two pixels, the even one in its low 8 bytes.
    const __m256i even = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4,
                                          -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i odd = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, 8, -1,
                                         12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
    const __m256i evenLanes =
        _mm256_setr_epi32(first, first, first, first, first + 2, first + 2, first + 2, first + 2);
    const __m256i oddLanes = _mm256_add_epi32(evenLanes, _mm256_set1_epi32(1));
    // Per half: the even pixel's channels, then the odd one's.
    const __m256i evenSums =
        WideSum(_mm256_shuffle_epi8(top, even), _mm256_shuffle_epi8(bottom, even),
                _mm256_permutevar8x32_epi32(w01, evenLanes), _mm256_permutevar8x32_epi32(w23, evenLanes));
    const __m256i oddSums =
        WideSum(_mm256_shuffle_epi8(top, odd), _mm256_shuffle_epi8(bottom, odd),
                _mm256_permutevar8x32_epi32(w01, oddLanes), _mm256_permutevar8x32_epi32(w23, oddLanes));
    const __m256i words = _mm256_packs_epi32(evenSums, oddSums);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    return _mm_and_si128(_mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08)),
                         _mm_set1_epi32(0x00FFFFFF));
}

// The 32-bit words at eight texel indices (16-bit texels): a texel and its
// right neighbour each, loaded one by one into the lanes of the result.
HALCYTE_WIDE_LANES __m256i WidePairs32(const u8* texels, WideIndexHalves index)
{
    // Indices are not negative: taken as unsigned, they need no sign
    // extension on the way to an address.
    const auto word = [&](i32 at)
    {
        i32 w;
        std::memcpy(&w, texels + std::size_t(u32(at)) * 2, 4);
        return w;
    };
    const __m128i first = index.first, second = index.second;
    __m128i low = _mm_cvtsi32_si128(word(_mm_cvtsi128_si32(first)));
    __m128i high = _mm_cvtsi32_si128(word(_mm_cvtsi128_si32(second)));
    low = _mm_insert_epi32(low, word(_mm_extract_epi32(first, 1)), 1);
    high = _mm_insert_epi32(high, word(_mm_extract_epi32(second, 1)), 1);
    low = _mm_insert_epi32(low, word(_mm_extract_epi32(first, 2)), 2);
    high = _mm_insert_epi32(high, word(_mm_extract_epi32(second, 2)), 2);
    low = _mm_insert_epi32(low, word(_mm_extract_epi32(first, 3)), 3);
    high = _mm_insert_epi32(high, word(_mm_extract_epi32(second, 3)), 3);
    return _mm256_setr_m128i(low, high);
}

// The 64-bit words at four texel indices (32-bit texels): a texel and its
// right neighbour each. Four loads: the gather instruction was slower on the
// processors at hand.
HALCYTE_WIDE_LANES __m256i WidePairs64(const u8* texels, __m128i index)
{
    const auto word = [&](i32 at)
    {
        long long w;
        std::memcpy(&w, texels + std::size_t(u32(at)) * 4, 8);
        return w;
    };
    const __m128i low = _mm_insert_epi64(_mm_cvtsi64_si128(word(_mm_cvtsi128_si32(index))),
                                         word(_mm_extract_epi32(index, 1)), 1);
    const __m128i high = _mm_insert_epi64(_mm_cvtsi64_si128(word(_mm_extract_epi32(index, 2))),
                                          word(_mm_extract_epi32(index, 3)), 1);
    return _mm256_setr_m128i(low, high);
}

// One bilinear group of eight for WideBilinear from the pixels' texel columns
// x and rows y (16-bit lanes), none on the face's last column or row.
template <typename Pixel>
HALCYTE_WIDE_LANES void WideBilinearGroup(const Pixel& pixel, u8* p, const EightLanes& lanes, __m128i x, __m128i y)
{
    const LaneTexels& face = pixel;
    const __m128i address = _mm_set1_epi32(i32(u32(face.pitch) << 16 | 1));
    const __m128i fraction = _mm_set1_epi16(0x3F), total = _mm_set1_epi16(64);
    const u8* const below = face.data + std::size_t(face.pitch) * Pixel::kBytes;
    // Every lower neighbour lies one pitch below: the same indices from the
    // next row's start.
    const WideIndexHalves top = WideIndicesOf(x, y, address);
    const __m128i fx = _mm_and_si128(lanes.u, fraction), fy = _mm_and_si128(lanes.v, fraction);
    const __m128i gx = _mm_sub_epi16(total, fx), gy = _mm_sub_epi16(total, fy);
    const __m256i w01 = WidePairs(_mm_mullo_epi16(gx, gy), _mm_mullo_epi16(fx, gy));
    const __m256i w23 = WidePairs(_mm_mullo_epi16(gx, fy), _mm_mullo_epi16(fx, fy));
    if constexpr (Pixel::kBytes == 2)
        WideStore16(p, WideBlend16(pixel, WidePairs32(face.data, top), WidePairs32(below, top), w01, w23));
    else
    {
        const u8* texels = face.data;
        const __m256i top0 = WidePairs64(texels, top.first), top1 = WidePairs64(texels, top.second);
        const __m256i bottom0 = WidePairs64(below, top.first), bottom1 = WidePairs64(below, top.second);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), WideBlend32(top0, bottom0, w01, w23, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), WideBlend32(top1, bottom1, w01, w23, 4));
    }
}

// Bilinear groups of eight from the lanes' current pixel for 16- and 32-bit
// targets: the pairs of a row's texels read as one word each, the weights and
// neighbours of RunBilinear. A group with a pixel on the face's last column
// or row, whose right or lower neighbour is itself, is left to the pixel
// loop. The last one to eight pixels are drawn as a group whose further lanes
// repeat the last pixel (so read only what it reads), only the span's pixels
// stored. Returns the pixels drawn.
template <typename Pixel>
__attribute__((target("avx2"))) i32 WideBilinear(const Pixel& pixel, u8*& p, EightLanes& lanes, i32 count)
{
    if constexpr (Pixel::kBytes == 3)
        return 0;
    else
    {
        if constexpr (Pixel::kBytes == 2)
            if (!pixel.wide)
                return 0;
        const LaneTexels& face = pixel;
        const __m128i shift = _mm_cvtsi32_si128(i32(face.shift));
        const __m128i lastColumn = _mm_set1_epi16(i16(face.lastColumn));
        const __m128i lastRow = _mm_set1_epi16(i16(face.lastRowIndex));
        // Whether any of the pixels' texels (x, y) is on the last column or row.
        const auto onEdge = [&](__m128i x, __m128i y) HALCYTE_WIDE_LANES_LAMBDA
        {
            const __m128i lastColumnHit = _mm_cmpeq_epi16(_mm_min_epi16(x, lastColumn), lastColumn);
            const __m128i lastRowHit = _mm_cmpeq_epi16(_mm_min_epi16(y, lastRow), lastRow);
            return _mm_movemask_epi8(_mm_or_si128(lastColumnHit, lastRowHit)) != 0;
        };
        i32 k = 0;
        for (; k + 8 <= count; k += 8)
        {
            const __m128i x = _mm_srl_epi16(lanes.u, shift), y = _mm_srl_epi16(lanes.v, shift);
            if (onEdge(x, y))
                return k;
            WideBilinearGroup(pixel, p, lanes, x, y);
            p += 8 * Pixel::kBytes;
            lanes.Step();
        }
        if (k < count)
        {
            // Lanes rest .. 7 take lane rest - 1: shuffled by its bytes.
            const i32 rest = count - k;
            const __m128i lane = _mm_min_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(i16(rest - 1)));
            const __m128i bytes = _mm_add_epi16(_mm_mullo_epi16(lane, _mm_set1_epi16(0x0202)), _mm_set1_epi16(0x0100));
            EightLanes last = lanes;
            last.u = _mm_shuffle_epi8(lanes.u, bytes);
            last.v = _mm_shuffle_epi8(lanes.v, bytes);
            const __m128i x = _mm_srl_epi16(last.u, shift), y = _mm_srl_epi16(last.v, shift);
            if (onEdge(x, y))
                return k;
            alignas(32) u8 group[8 * Pixel::kBytes];
            WideBilinearGroup(pixel, group, last, x, y);
            std::memcpy(p, group, std::size_t(rest) * Pixel::kBytes);
            p += rest * Pixel::kBytes;
            k = count;
        }
        return k;
    }
}

// Eight pixels at a time: the neighbours' indices (the right and lower ones
// kept on the face) and the four weights of each pixel in SSE2 registers,
// then each pixel blended by the pixel's Blend (t[4], w[4]); the values of
// one pixel at a time.
template <i32 texelBytes, typename Pixel>
inline void RunBilinear(const Pixel& pixel, u8*& p, Lanes c, u16 du, u16 dv, i32 count, bool wide)
{
    const LaneTexels& face = pixel;
    i32 k = 0;
    if (face.pitch > 0 && face.pitch <= 32767 && (count >= 8 || wide))
    {
        EightLanes lanes(c, du, dv);
        if (wide)
            k = WideBilinear(pixel, p, lanes, count);
        const __m128i shift = _mm_cvtsi32_si128(i32(face.shift));
        const __m128i address = _mm_set1_epi32(i32(u32(face.pitch) << 16 | 1));
        const __m128i one = _mm_set1_epi16(1), fraction = _mm_set1_epi16(0x3F), total = _mm_set1_epi16(64);
        const __m128i lastColumn = _mm_set1_epi16(i16(face.lastColumn));
        const __m128i lastRow = _mm_set1_epi16(i16(face.lastRowIndex));
        alignas(16) i32 index[4][8];
        alignas(16) u16 weight[4][8];
        const auto indices = [&](__m128i x, __m128i y, i32* out)
        {
            _mm_store_si128(reinterpret_cast<__m128i*>(out),
                            _mm_madd_epi16(_mm_unpacklo_epi16(x, y), address));
            _mm_store_si128(reinterpret_cast<__m128i*>(out + 4),
                            _mm_madd_epi16(_mm_unpackhi_epi16(x, y), address));
        };
        for (; k + 8 <= count; k += 8)
        {
            const __m128i x = _mm_srl_epi16(lanes.u, shift), y = _mm_srl_epi16(lanes.v, shift);
            const __m128i x1 = _mm_min_epi16(_mm_add_epi16(x, one), lastColumn);
            const __m128i y1 = _mm_min_epi16(_mm_add_epi16(y, one), lastRow);
            indices(x, y, index[0]);
            indices(x1, y, index[1]);
            indices(x, y1, index[2]);
            indices(x1, y1, index[3]);
            const __m128i fx = _mm_and_si128(lanes.u, fraction), fy = _mm_and_si128(lanes.v, fraction);
            const __m128i gx = _mm_sub_epi16(total, fx), gy = _mm_sub_epi16(total, fy);
            _mm_store_si128(reinterpret_cast<__m128i*>(weight[0]), _mm_mullo_epi16(gx, gy));
            _mm_store_si128(reinterpret_cast<__m128i*>(weight[1]), _mm_mullo_epi16(fx, gy));
            _mm_store_si128(reinterpret_cast<__m128i*>(weight[2]), _mm_mullo_epi16(gx, fy));
            _mm_store_si128(reinterpret_cast<__m128i*>(weight[3]), _mm_mullo_epi16(fx, fy));
            for (int j = 0; j < 8; ++j)
            {
                const u8* t[4] = {face.data + index[0][j] * texelBytes, face.data + index[1][j] * texelBytes,
                                  face.data + index[2][j] * texelBytes, face.data + index[3][j] * texelBytes};
                const u32 w[4] = {weight[0][j], weight[1][j], weight[2][j], weight[3][j]};
                pixel.Blend(p, t, w);
                p += Pixel::kBytes;
            }
            lanes.Step();
        }
        c = lanes.First();
    }
    for (; k < count; ++k)
    {
        pixel(p, c);
        p += Pixel::kBytes;
        c.u = u16(c.u + du);
        c.v = u16(c.v + dv);
    }
}

struct LaneBilinear16 : LaneTexels
{
    explicit LaneBilinear16(u32 shift_) : LaneTexels(shift_)
    {
        const RasterStateRecord& s = RasterState;
        blue = s.blueMask & 0xFFFF;
        green = s.greenMask & 0xFFFF;
        redShift = s.redShift;
        // Blue in the low five bits and green from bit 5: the sums of the
        // spread word stay apart channel by channel, as the wide blend
        // computes them.
        wide = blue == 0x1F && (green == 0x7E0 || green == 0x3E0) && (redShift == 10 || redShift == 11);
    }
    static constexpr i32 kBytes = 2;
    // Channels apart by the target's masks and red shift: 5-5-5 and 5-6-5.
    // The three channels of a texel lie 20 and 44 bits apart in one 64-bit
    // word, so that one multiply weighs all three without their sums meeting.
    void Blend(u8* p, const u8* const t[4], const u32 w[4]) const
    {
        u64 sum = 0;
        for (int k = 0; k < 4; ++k)
        {
            const u32 texel = Load16(t[k]);
            const u64 spread = u64(texel & blue) | u64(texel & green) << 20 | u64(texel >> redShift) << 44;
            sum += w[k] * spread;
        }
        Store16(p, (u32(sum >> 12) & blue) | (u32(sum >> 32) & green) | (u32(sum >> 56) << redShift));
    }
    void operator()(u8* p, Lanes c) const
    {
        const LaneNeighbours<2> n(*this, c);
        Blend(p, n.t, n.w);
    }
    void Run(u8*& p, Lanes c, u16 du, u16 dv, i32 count, bool wide) const
    {
        RunBilinear<2>(*this, p, c, du, dv, count, wide);
    }
    u32 blue, green, redShift;
    bool wide;
};

template <i32 targetBytes> struct LaneBilinearBytes : LaneTexels
{
    using LaneTexels::LaneTexels;
    static constexpr i32 kBytes = targetBytes;
    // Each byte pair of a row (left and right texel) weighed by one
    // multiply-add; the sums of both rows shifted down by 12.
    void operator()(u8* p, Lanes c) const
    {
        const LaneNeighbours<4> n(*this, c);
        Blend(p, n.t, n.w);
    }
    void Run(u8*& p, Lanes c, u16 du, u16 dv, i32 count, bool wide) const
    {
        RunBilinear<4>(*this, p, c, du, dv, count, wide);
    }
    void Blend(u8* p, const u8* const t[4], const u32 w[4]) const
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i top = _mm_unpacklo_epi8(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(i32(Load32(t[0]))), _mm_cvtsi32_si128(i32(Load32(t[1])))),
            zero);
        const __m128i bottom = _mm_unpacklo_epi8(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(i32(Load32(t[2]))), _mm_cvtsi32_si128(i32(Load32(t[3])))),
            zero);
        const __m128i sum = _mm_add_epi32(_mm_madd_epi16(top, _mm_set1_epi32(i32(w[1] << 16 | w[0]))),
                                          _mm_madd_epi16(bottom, _mm_set1_epi32(i32(w[3] << 16 | w[2]))));
        const __m128i words = _mm_packs_epi32(_mm_srli_epi32(sum, 12), zero);
        const u32 pixel = u32(_mm_cvtsi128_si32(_mm_packus_epi16(words, zero))) & 0x00FFFFFF;
        if constexpr (targetBytes == 4)
            Store32(p, pixel);
        else
            Store24(p, pixel);
    }
};

inline i32 Doubled(i32 c)
{
    return i32(u32(c) << 1);
}

// Draws count pixels from (u, v) with the doubled per-pixel steps; wide:
// the processor has AVX2 and the switch allows it (WideLanes, asked once a
// span).
template <typename Pixel>
inline void LanePixels(const Pixel& pixel, const FaceLimits& keep, u8*& p, i32 u, i32 v, i32 stepU, i32 stepV,
                       i32 count, bool wide)
{
    i32 u2 = Doubled(u), v2 = Doubled(v);
    if (keep.keepU)
    {
        i64 start = 2 * i64(u), step = stepU;
        KeepSamples(start, step, count, keep.lo, keep.hiU);
        u2 = i32(u32(start));
        stepU = i32(step);
    }
    if (keep.keepV)
    {
        i64 start = 2 * i64(v), step = stepV;
        KeepSamples(start, step, count, keep.lo, keep.hiV);
        v2 = i32(u32(start));
        stepV = i32(step);
    }
    Lanes c{LaneOf(u2), LaneOf(v2)};
    const u16 du = LaneOf(stepU), dv = LaneOf(stepV);
    if constexpr (requires { typename Pixel::Texel; })
    {
        // A block of 32 from a face whose pitch fits the lanes' multiply-add:
        // four groups of eight, without the checks and tail of Run.
        if (wide && count == 32 && pixel.pitch >= 0 && pixel.pitch <= 32767)
            WidePairCopies<typename Pixel::Texel>(pixel, p, c, du, dv, 32);
        else
            pixel.Run(p, c, du, dv, count, wide);
    }
    else if constexpr (requires { pixel.Run(p, c, du, dv, count, wide); })
        pixel.Run(p, c, du, dv, count, wide);
    else
        for (i32 k = 0; k < count; ++k)
        {
            pixel(p, c);
            p += Pixel::kBytes;
            c.u = u16(c.u + du);
            c.v = u16(c.v + dv);
        }
}

// The division for each block's end is made one block ahead, while the
// block before it is drawn: the same values in the same order.
template <typename Pixel, bool wide> void SpanPacked()
{
    const RasterStateRecord& s = RasterState;
    const Pixel pixel(s.laneShift[0]);
    const FaceLimits keep(i64(1) << 22, true); // doubled coordinates, 2^22 a texel
    const SpanStart start = StartOfSpan();
    const PackedSplit split(start.count);
    float w = float(start.w), u = float(start.u), v = float(start.v);
    i32 U = Trunc(double(u) * (1.0 / double(w)));
    i32 V = Trunc(double(v) * (1.0 / double(w)));
    u8* p = s.targetLine + std::ptrdiff_t(start.first) * Pixel::kBytes;
    // The steps of 32 pixels, read once: the stores of the pixels could
    // otherwise be taken to change them.
    const double dw32 = double(s.dwdx32), du32 = double(s.dudx32), dv32 = double(s.dvdx32);
    i32 nextU = 0, nextV = 0;
    // w, u and v at the next block end, then the block end's coordinates
    // (one reciprocal for both).
    const auto blockEnd = [&]
    {
        w = float(double(w) + dw32);
        u = float(double(u) + du32);
        v = float(double(v) + dv32);
        const double reciprocal = 1.0 / double(w);
        nextU = Trunc(double(u) * reciprocal);
        nextV = Trunc(double(v) * reciprocal);
    };
    if (split.blocks > 0)
        blockEnd();
    for (i32 block = 0; block < split.blocks; ++block)
    {
        const i32 endU = nextU, endV = nextV;
        if (block + 1 < split.blocks)
            blockEnd();
        LanePixels(pixel, keep, p, U, V, Sub(Doubled(endU), Doubled(U)) >> 5, Sub(Doubled(endV), Doubled(V)) >> 5,
                   32, wide);
        U = endU;
        V = endV;
    }
    const double r = CountOf(split.rest), inverse = InverseOf(split.rest);
    const double f = 1.0 / (r * double(s.dwdx) + double(w));
    const i32 endU = Trunc((r * double(s.dudx) + double(u)) * f);
    const i32 endV = Trunc((r * double(s.dvdx) + double(v)) * f);
    LanePixels(pixel, keep, p, U, V, Trunc(double(Sub(Doubled(endU), Doubled(U))) * inverse),
               Trunc(double(Sub(Doubled(endV), Doubled(V))) * inverse), split.rest, wide);
}

// ---- 3DNow! ----------------------------------------------------------------

template <typename Pixel, bool wide> void Span3DNow()
{
    const RasterStateRecord& s = RasterState;
    const Pixel pixel(6);
    const FaceLimits keep(i64(1) << 22, true);
    const WarpEdge& l = *s.currentLeft;
    const i32 first = s.spanFirstX, n = s.spanEndX - s.spanFirstX;
    const float d = float(first + 1) - l.x;
    float w = l.w + d * s.dwdx;
    float u = l.u + d * s.dudx, v = l.v + d * s.dvdx;
    float rcp = Reciprocal14(w);
    i32 U = Trunc(u * rcp), V = Trunc(v * rcp);
    u8* p = s.targetLine + std::ptrdiff_t(first) * Pixel::kBytes;
    for (i32 block = n >> 5; block > 0; --block)
    {
        // Each block's end just before the block.
        w += s.dwdx32;
        u += s.dudx32;
        v += s.dvdx32;
        rcp = Reciprocal14(w);
        const i32 nextU = Trunc(u * rcp), nextV = Trunc(v * rcp);
        LanePixels(pixel, keep, p, U, V, Sub(Doubled(nextU), Doubled(U)) >> 5,
                   Sub(Doubled(nextV), Doubled(V)) >> 5, 32, wide);
        U = nextU;
        V = nextV;
    }
    const i32 r = n & 31;
    if (!r)
        return;
    const float count = CountOf(r), inverse = InverseOf(r);
    rcp = Reciprocal14(w + count * s.dwdx);
    const i32 endU = Trunc((u + count * s.dudx) * rcp), endV = Trunc((v + count * s.dvdx) * rcp);
    LanePixels(pixel, keep, p, U, V, Trunc(float(Sub(Doubled(endU), Doubled(U))) * inverse),
               Trunc(float(Sub(Doubled(endV), Doubled(V))) * inverse), r, wide);
}

// ---- depth -----------------------------------------------------------------

// The z-buffer texel as it stands, no depth plane.
struct DepthCopy32
{
    static constexpr i32 kBytes = 4;
    static const float* Plane() { return RasterState.depthPlane32; }
    static void Write(u8* p, u32 t, i32) { Store32(p, t); }
};

// Packed depth spans: the z-buffer addressed through lanes with its own lane
// shift, the depth stepped by blocks of 32 and an end piece. wide: the
// 128-bit integer form of the 16-bit span (same values).
template <typename Depth, bool wide> void SpanPackedDepth()
{
    const RasterStateRecord& s = RasterState;
    const u8* z = s.zbufferData;
    const i32 pitch = s.zbufferPitch;
    const u32 shift = s.zbufferLaneShift;
    const float* plane = Depth::Plane();
    const auto depthAt = [&](double uf, double vf) { return DepthAt(plane, uf, vf); };
    const SpanStart start = StartOfSpan();
    const PackedSplit split(start.count);
    float w = float(start.w), u = float(start.u), v = float(start.v);
    double uf = double(u) * (1.0 / double(w)), vf = double(v) * (1.0 / double(w));
    i32 U = Trunc(uf), V = Trunc(vf), D = depthAt(uf, vf);
    u8* p = s.depthLine + std::ptrdiff_t(start.first) * Depth::kBytes;
    const auto pixels = [&](i32 stepU, i32 stepV, i32 stepD, i32 count)
    {
        Lanes c{LaneOf(Doubled(U)), LaneOf(Doubled(V))};
        const u16 du = LaneOf(stepU), dv = LaneOf(stepV);
        i32 depth = D;
        for (i32 k = 0; k < count; ++k)
        {
            const std::ptrdiff_t index = std::ptrdiff_t(c.u >> shift) + std::ptrdiff_t(c.v >> shift) * pitch;
            Depth::Write(p, Load32(z + index * 4), depth);
            p += Depth::kBytes;
            c.u = u16(c.u + du);
            c.v = u16(c.v + dv);
            depth = Add(depth, stepD);
        }
    };
    static_assert(!wide || Depth::kBytes == 2, "the 128-bit form is the 16-bit span");
    for (i32 block = 0; block < split.blocks; ++block)
    {
        StepBlock(w, u, v);
        uf = double(u) / double(w);
        vf = double(v) / double(w);
        const i32 nextU = Trunc(uf), nextV = Trunc(vf), nextD = depthAt(uf, vf);
        pixels(Sub(Doubled(nextU), Doubled(U)) >> 5, Sub(Doubled(nextV), Doubled(V)) >> 5, Sub(nextD, D) >> 5,
               32);
        U = nextU;
        V = nextV;
        D = nextD;
    }
    const double r = CountOf(split.rest), inverse = InverseOf(split.rest);
    const double f = 1.0 / (r * double(s.dwdx) + double(w));
    uf = (r * double(s.dudx) + double(u)) * f;
    vf = (r * double(s.dvdx) + double(v)) * f;
    const i32 endU = Trunc(uf), endV = Trunc(vf), endD = depthAt(uf, vf);
    pixels(Trunc(double(Sub(Doubled(endU), Doubled(U))) * inverse),
           Trunc(double(Sub(Doubled(endV), Doubled(V))) * inverse), Trunc(double(Sub(endD, D)) * inverse),
           split.rest);
}

// 3DNow! depth spans: the C depth span in single precision with the 14-bit
// reciprocals, the z-buffer addressed with its fraction bits.
template <typename Depth> void Span3DNowDepth()
{
    const RasterStateRecord& s = RasterState;
    const u8* z = s.zbufferData;
    const i32 pitch = s.zbufferPitch, bits = s.zbufferFractionBits;
    const float* plane = Depth::Plane();
    const auto depthAt = [&](float uf, float vf)
    { return Trunc(Reciprocal14(plane[0] * vf + plane[1] * uf + plane[2])); };
    const auto texel = [&](i32 cu, i32 cv)
    { return Load32(z + (std::ptrdiff_t(cv >> bits) * pitch + (cu >> bits)) * 4); };
    const WarpEdge& l = *s.currentLeft;
    const i32 first = s.spanFirstX, n = s.spanEndX - s.spanFirstX;
    const float d = float(first + 1) - l.x;
    float w = l.w + d * s.dwdx, u = l.u + d * s.dudx, v = l.v + d * s.dvdx;
    float rcp = Reciprocal14(w);
    float uf = u * rcp, vf = v * rcp;
    i32 U = Trunc(uf), V = Trunc(vf), D = depthAt(uf, vf);
    u8* p = s.depthLine + std::ptrdiff_t(first) * Depth::kBytes;
    const auto pixels = [&](i32 dU, i32 dV, i32 dD, i32 count)
    {
        for (i32 k = 0; k < count; ++k)
        {
            Depth::Write(p, texel(U, V), D);
            p += Depth::kBytes;
            U = Add(U, dU);
            V = Add(V, dV);
            D = Add(D, dD);
        }
    };
    for (i32 block = n >> 5; block > 0; --block)
    {
        w += s.dwdx32;
        u += s.dudx32;
        v += s.dvdx32;
        rcp = Reciprocal14(w);
        uf = u * rcp;
        vf = v * rcp;
        const i32 nextU = Trunc(uf), nextV = Trunc(vf), nextD = depthAt(uf, vf);
        pixels(Sub(nextU, U) >> 5, Sub(nextV, V) >> 5, Sub(nextD, D) >> 5, 32);
        U = nextU;
        V = nextV;
        D = nextD;
    }
    const i32 r = n & 31;
    if (!r)
        return;
    const float count = CountOf(r), inverse = InverseOf(r);
    rcp = Reciprocal14(w + count * s.dwdx);
    uf = (u + count * s.dudx) * rcp;
    vf = (v + count * s.dvdx) * rcp;
    const i32 endU = Trunc(uf), endV = Trunc(vf), endD = depthAt(uf, vf);
    pixels(Trunc(float(Sub(endU, U)) * inverse), Trunc(float(Sub(endV, V)) * inverse),
           Trunc(float(Sub(endD, D)) * inverse), r);
}
} // namespace

namespace
{
// A lane span compiled for AVX2 with every helper inlined into it (flatten),
// so that the eight-pixel groups run without a call per block of 32 and the
// span's constants stay in registers. The arithmetic is unchanged: AVX2
// brings no fused multiply-add.
template <void (*span)()> __attribute__((target("avx2"), flatten)) void SpanForAvx2()
{
    span();
}
// wideSpan: the span drawing with the wide lanes, narrowSpan: without.
template <void (*wideSpan)(), void (*narrowSpan)()> void LaneSpan()
{
    if (WideLanes())
        SpanForAvx2<wideSpan>();
    else
        narrowSpan();
}
} // namespace

void SetWarpWideLanes(bool on)
{
    g_WideLanes = on;
}

void warpMMX()
{
    LaneSpan<SpanPacked<LaneCopy16, true>, SpanPacked<LaneCopy16, false>>();
}
void WarpSpanMmx16Bilinear()
{
    LaneSpan<SpanPacked<LaneBilinear16, true>, SpanPacked<LaneBilinear16, false>>();
}
void WarpSpanMmx24()
{
    LaneSpan<SpanPacked<LaneCopy24, true>, SpanPacked<LaneCopy24, false>>();
}
void WarpSpanMmx32()
{
    LaneSpan<SpanPacked<LaneCopy32, true>, SpanPacked<LaneCopy32, false>>();
}
void WarpSpanMmx24Bilinear()
{
    LaneSpan<SpanPacked<LaneBilinearBytes<3>, true>, SpanPacked<LaneBilinearBytes<3>, false>>();
}
void WarpSpanMmx32Bilinear()
{
    LaneSpan<SpanPacked<LaneBilinearBytes<4>, true>, SpanPacked<LaneBilinearBytes<4>, false>>();
}
void WarpSpan3DNow16()
{
    LaneSpan<Span3DNow<LaneCopy16, true>, Span3DNow<LaneCopy16, false>>();
}
void WarpSpan3DNow24()
{
    LaneSpan<Span3DNow<LaneCopy24, true>, Span3DNow<LaneCopy24, false>>();
}
void WarpSpan3DNow32()
{
    LaneSpan<Span3DNow<LaneCopy32, true>, Span3DNow<LaneCopy32, false>>();
}
void WarpSpanMmxDepth16()
{
    SpanPackedDepth<DepthWrite16, false>();
}
void WarpSpanMmxDepth32()
{
    SpanPackedDepth<DepthWrite32, false>();
}
void WarpSpanMmxDepth32Alt()
{
    SpanPackedDepth<DepthCopy32, false>();
}
void WarpSpanSse2Depth16()
{
    SpanPackedDepth<DepthWrite16, true>();
}
void WarpSpan3DNowDepth16()
{
    Span3DNowDepth<DepthWrite16>();
}
void WarpSpan3DNowDepth32()
{
    Span3DNowDepth<DepthWrite32>();
}

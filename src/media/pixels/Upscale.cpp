#include "media/pixels/Upscale.h"

#include "media/pixels/PixelsCpu.h"

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

// The plain form works on planes of 16-bit samples. A 16-bit picture takes two
// planes: blue and red together (blue in bits 0-4, red in bits 8-12: with
// weights summing to at most 8, neither field carries into the other) and
// green; a 32-bit or 24-bit picture takes three, one per 8-bit channel. A
// pass multiplies, adds, shifts and masks whole planes, which is the same
// field by field truncating arithmetic as on the packed pixels.

namespace
{
constexpr u32 kSourceWidth = 640;
constexpr u32 kMaxOutputWidth = 1024;
constexpr u32 kMaxGroup = 5;
constexpr u32 kMaxPlanes = 3;

// One output sample of a group: (wa x s[ia] + wb x s[ib]) >> shift.
struct Phase
{
    u8 ia, ib, wa, wb;
};

struct Ratio
{
    u32 in;         // source samples per group
    u32 out;        // output samples per group
    u32 shift;      // log2 of the weights' sum
    u32 outWidth;   // output pixels per row
    Phase phase[8]; // out entries
};

constexpr Ratio k4To5 = {4, 5, 2, 800, {{0, 0, 4, 0}, {0, 1, 1, 3}, {1, 2, 2, 2}, {2, 3, 3, 1}, {3, 3, 4, 0}}};
constexpr Ratio k5To8For16 = {
    5, 8, 3, 1024,
    {{0, 0, 8, 0}, {0, 1, 5, 3}, {1, 1, 8, 0}, {1, 2, 1, 7}, {2, 3, 7, 1}, {3, 3, 8, 0}, {3, 4, 3, 5}, {4, 4, 8, 0}}};
constexpr Ratio k5To8For32 = {
    5, 8, 3, 1024,
    {{0, 0, 8, 0}, {0, 1, 5, 3}, {1, 1, 8, 0}, {1, 2, 2, 6}, {2, 3, 7, 1}, {3, 3, 8, 0}, {3, 4, 3, 5}, {4, 4, 8, 0}}};

enum class Source : u8
{
    Rgb565,
    Rgb555,
    Bgrx32,
    Bgr24,
};

enum class Target : u8
{
    Rgb565,
    Rgb555,
    Bgrx32,
};

constexpr u32 PlaneCount(Target t)
{
    return t == Target::Bgrx32 ? 3 : 2;
}

constexpr u16 PlaneMask(Target t, u32 plane)
{
    if (t == Target::Bgrx32)
        return 0xFF;
    if (plane == 0)
        return 0x1F1F;
    return t == Target::Rgb565 ? 0x3F : 0x1F;
}

// The working area of one call of the plain form: the horizontally enlarged
// rows of a group and one source row in planes.
struct Scratch
{
    u16 rows[kMaxGroup][kMaxPlanes][kMaxOutputWidth];
    u16 in[kMaxPlanes][kSourceWidth];
};

// ------------------------------------------------------------ plain form

// One 8-bit pixel's channels reduced to the target's planes.
inline void PutChannels(Scratch& s, Target t, u32 x, u32 b, u32 g, u32 r)
{
    switch (t)
    {
    case Target::Rgb565:
        s.in[0][x] = u16((b >> 3) | ((r >> 3) << 8));
        s.in[1][x] = u16(g >> 2);
        break;
    case Target::Rgb555:
        s.in[0][x] = u16((b >> 3) | ((r >> 3) << 8));
        s.in[1][x] = u16(g >> 3);
        break;
    case Target::Bgrx32:
        s.in[0][x] = u16(b);
        s.in[1][x] = u16(g);
        s.in[2][x] = u16(r);
        break;
    }
}

void UnpackRowPlain(const u8* row, Source source, Target t, Scratch& s)
{
    for (u32 x = 0; x < kSourceWidth; ++x)
    {
        switch (source)
        {
        case Source::Rgb565:
        case Source::Rgb555:
        {
            u16 p;
            std::memcpy(&p, row + 2 * x, 2);
            const u32 red = source == Source::Rgb565 ? p >> 11 : (p >> 10) & 31;
            s.in[0][x] = u16((p & 31) | (red << 8));
            s.in[1][x] = u16((p >> 5) & (source == Source::Rgb565 ? 63 : 31));
            break;
        }
        case Source::Bgrx32:
            PutChannels(s, t, x, row[4 * x], row[4 * x + 1], row[4 * x + 2]);
            break;
        case Source::Bgr24:
            PutChannels(s, t, x, row[3 * x], row[3 * x + 1], row[3 * x + 2]);
            break;
        }
    }
}

void HorizontalPlain(const u16* in, u16* out, const Ratio& ratio, u16 mask)
{
    for (u32 j = 0, o = 0; o < ratio.outWidth; j += ratio.in, o += ratio.out)
        for (u32 k = 0; k < ratio.out; ++k)
        {
            const Phase& p = ratio.phase[k];
            out[o + k] = u16(((p.wa * in[j + p.ia] + p.wb * in[j + p.ib]) >> ratio.shift) & mask);
        }
}

void StorePixelPlain(u8* dst, u32 x, Target t, const u32 (&v)[kMaxPlanes])
{
    switch (t)
    {
    case Target::Rgb565:
    case Target::Rgb555:
    {
        const u16 p = u16((v[0] & 31) | (v[1] << 5) | ((v[0] >> 8) << (t == Target::Rgb565 ? 11 : 10)));
        std::memcpy(dst + 2 * x, &p, 2);
        break;
    }
    case Target::Bgrx32:
    {
        const u32 p = v[0] | (v[1] << 8) | (v[2] << 16);
        std::memcpy(dst + 4 * x, &p, 4);
        break;
    }
    }
}

void VerticalPlain(const Scratch& s, u8* dst, const Phase& p, const Ratio& ratio, Target t)
{
    const u32 planes = PlaneCount(t);
    for (u32 x = 0; x < ratio.outWidth; ++x)
    {
        u32 v[kMaxPlanes] = {};
        for (u32 c = 0; c < planes; ++c)
            v[c] = ((p.wa * s.rows[p.ia][c][x] + p.wb * s.rows[p.ib][c][x]) >> ratio.shift) & PlaneMask(t, c);
        StorePixelPlain(dst, x, t, v);
    }
}

// ------------------------------------------------------------ AVX2 form

// The AVX2 form enlarges an output strip of 16 pixels down a whole group of
// rows in registers: each source row's horizontal results for the strip (per
// plane, one shuffle of a 16-byte window into (s[ia], s[ib]) byte pairs and
// one multiply-add of the pairs by their weights) are blended straight into
// the output rows they reach, and every output pixel is written once. The
// windows come from byte planes of the group's rows (blue, green and red
// field values, reduced to a 16-bit target's fields) or, where a lane's
// samples fit one 16-byte load of the row, straight from the row (see
// Direct). The results are those of the plain form: the same sums, truncated
// at the same points, on 16-bit lanes that cannot overflow (at most 8 x 255).

// Room past the 640th sample: a window reads 16 samples from its start.
constexpr u32 kPlaneStride = kSourceWidth + 32;

// One strip of 16 outputs: the window it reads and, per 16-bit output lane,
// the window's bytes s[ia], s[ib] and the weights wa, wb.
struct Strip
{
    u32 start; // first sample of the window, from its cycle's first sample
    alignas(32) u8 pick[32];
    alignas(32) i8 weight[32];
};

// The strips repeat: `strips` strips of 16 outputs are whole groups, `samples`
// source samples.
struct StripCycle
{
    u32 strips;
    u32 samples;
    Strip strip[5];
};

// The output pixel of lane `lane`, element `e` of a strip. A 32-bit target
// interleaves two 16-pixel planes into pixels 0-7 and 8-15 by 16-bit unpacks,
// which take elements 0-3 and 4-7 of each 128-bit lane: its lanes hold
// outputs 0-3 and 8-11 (lane 0) and 4-7 and 12-15 (lane 1).
constexpr u32 StripOutput(u32 lane, u32 e, bool unpackOrder)
{
    return unpackOrder ? (e < 4 ? e : e + 4) + 4 * lane : 8 * lane + e;
}

constexpr StripCycle MakeStrips(const Ratio& r, bool unpackOrder)
{
    StripCycle c{};
    c.strips = r.out == 8 ? 1 : 5;
    c.samples = c.strips * 16 / r.out * r.in;
    for (u32 s = 0; s < c.strips; ++s)
    {
        Strip& st = c.strip[s];
        st.start = ~0u;
        for (u32 i = 0; i < 16; ++i)
        {
            const u32 m = 16 * s + i;
            const u32 ia = m / r.out * r.in + r.phase[m % r.out].ia;
            st.start = ia < st.start ? ia : st.start;
        }
        for (u32 lane = 0; lane < 2; ++lane)
            for (u32 e = 0; e < 8; ++e)
            {
                const u32 m = 16 * s + StripOutput(lane, e, unpackOrder);
                const Phase& p = r.phase[m % r.out];
                const u32 base = m / r.out * r.in;
                const u32 a = base + p.ia - st.start;
                const u32 b = base + p.ib - st.start;
                if (a > 15 || b > 15)
                    throw "window wider than 16 samples";
                st.pick[16 * lane + 2 * e] = u8(a);
                st.pick[16 * lane + 2 * e + 1] = u8(b);
                st.weight[16 * lane + 2 * e] = i8(p.wa);
                st.weight[16 * lane + 2 * e + 1] = i8(p.wb);
            }
    }
    return c;
}

struct WideScratch
{
    alignas(32) u8 plane[kMaxGroup][kMaxPlanes][kPlaneStride];
};

using PlaneRow = u8[kMaxPlanes][kPlaneStride];

#define HALCYTE_AVX2 __attribute__((target("avx2"), always_inline)) inline

HALCYTE_AVX2 __m256i LoadPair(const void* lo, const void* hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(lo))),
                                   _mm_loadu_si128(static_cast<const __m128i*>(hi)), 1);
}

HALCYTE_AVX2 void StorePlanes(PlaneRow& plane, u32 x, __m256i b, __m256i g, __m256i r)
{
    _mm256_store_si256(reinterpret_cast<__m256i*>(&plane[0][x]), b);
    _mm256_store_si256(reinterpret_cast<__m256i*>(&plane[1][x]), g);
    _mm256_store_si256(reinterpret_cast<__m256i*>(&plane[2][x]), r);
}

// 32 pixels' channel bytes as planes: the target's fields for a 16-bit target.
template <Target T>
HALCYTE_AVX2 void StoreChannels(PlaneRow& plane, u32 x, __m256i blue, __m256i green, __m256i red)
{
    if constexpr (T != Target::Bgrx32)
    {
        const __m256i five = _mm256_set1_epi8(31);
        blue = _mm256_and_si256(_mm256_srli_epi16(blue, 3), five);
        red = _mm256_and_si256(_mm256_srli_epi16(red, 3), five);
        green = T == Target::Rgb565 ? _mm256_and_si256(_mm256_srli_epi16(green, 2), _mm256_set1_epi8(63))
                                    : _mm256_and_si256(_mm256_srli_epi16(green, 3), five);
    }
    StorePlanes(plane, x, blue, green, red);
}

// 32 pixels of bytes (blue, green, red, x) in four vectors, each 128-bit lane
// already ordered as four blues, four greens, four reds, four fourth bytes,
// as planes.
template <Target T>
HALCYTE_AVX2 void Transpose(__m256i v0, __m256i v1, __m256i v2, __m256i v3, PlaneRow& plane, u32 x)
{
    const __m256i a = _mm256_unpacklo_epi32(v0, v1);
    const __m256i b = _mm256_unpackhi_epi32(v0, v1);
    const __m256i c = _mm256_unpacklo_epi32(v2, v3);
    const __m256i d = _mm256_unpackhi_epi32(v2, v3);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    StoreChannels<T>(plane, x, _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(a, c), order),
                     _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(a, c), order),
                     _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(b, d), order));
}

template <Target T>
HALCYTE_AVX2 void Split32(const u8* row, PlaneRow& plane)
{
    const __m256i group = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                           13, 2, 6, 10, 14, 3, 7, 11, 15);
    for (u32 x = 0; x < kSourceWidth; x += 32)
    {
        const auto load = [&](u32 i) __attribute__((target("avx2"))) {
            return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * x + 32 * i)),
                                       group);
        };
        Transpose<T>(load(0), load(1), load(2), load(3), plane, x);
    }
}

// For one channel (0 blue, 1 green, 2 red) of 16 pixels of 24 bits held in
// three 16-byte chunks, the shuffle of each chunk that puts the pixels'
// channel bytes it holds at their places (the others zero).
struct Deinterleave24
{
    alignas(32) i8 chunk[3][3][32];
};

constexpr Deinterleave24 MakeDeinterleave24()
{
    Deinterleave24 d{};
    for (u32 c = 0; c < 3; ++c)
        for (u32 k = 0; k < 3; ++k)
            for (u32 i = 0; i < 32; ++i)
            {
                const u32 byte = 3 * (i % 16) + c;
                d.chunk[c][k][i] = byte / 16 == k ? i8(byte % 16) : i8(-1);
            }
    return d;
}

template <Target T>
HALCYTE_AVX2 void Split24(const u8* row, PlaneRow& plane)
{
    // 32 pixels are 96 bytes, three loads: the chunks 0-5 of 16 bytes are
    // regrouped as (0, 3), (1, 4), (2, 5), so that each 128-bit lane holds the
    // 48 bytes of 16 pixels, then each channel is gathered by three shuffles.
    static constexpr Deinterleave24 kMask = MakeDeinterleave24();
    const auto mask = [&](u32 c, u32 k) __attribute__((target("avx2"))) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(kMask.chunk[c][k]));
    };
    for (u32 x = 0; x < kSourceWidth; x += 32)
    {
        const u8* p = row + 3 * x;
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64));
        const __m256i chunk[3] = {_mm256_permute2x128_si256(a, b, 0x30), _mm256_permute2x128_si256(a, c, 0x21),
                                  _mm256_permute2x128_si256(b, c, 0x30)};
        __m256i channel[3];
#pragma GCC unroll 3
        for (u32 ch = 0; ch < 3; ++ch)
            channel[ch] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(chunk[0], mask(ch, 0)),
                                                          _mm256_shuffle_epi8(chunk[1], mask(ch, 1))),
                                          _mm256_shuffle_epi8(chunk[2], mask(ch, 2)));
        StoreChannels<T>(plane, x, channel[0], channel[1], channel[2]);
    }
}

struct Planes
{
    __m256i c[3];
};

template <u32 kShift>
HALCYTE_AVX2 Planes Horizontal(const PlaneRow& plane, u32 at, __m256i pick, __m256i weight)
{
    Planes h;
#pragma GCC unroll 3
    for (u32 c = 0; c < 3; ++c)
    {
        const __m256i window =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&plane[c][at])));
        h.c[c] = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(window, pick), weight), kShift);
    }
    return h;
}

template <u32 kW>
HALCYTE_AVX2 __m256i Times(__m256i v)
{
    if constexpr (kW == 1)
        return v;
    else if constexpr ((kW & (kW - 1)) == 0)
        return _mm256_slli_epi16(v, std::countr_zero(kW));
    else
    {
        // One multiply: the compiler would otherwise trade it for a shift and
        // an add, which compete with the shuffles and adds for the same ports.
        __m256i w = _mm256_set1_epi16(i16(kW));
        asm("" : "+x"(w));
        return _mm256_mullo_epi16(v, w);
    }
}

// (wa x A + wb x B) >> shift per plane, with the weights' common power of two
// taken out of both sides.
template <u32 kWa, u32 kWb, u32 kShift>
HALCYTE_AVX2 Planes Vertical(const Planes& a, const Planes& b)
{
    if constexpr (kWb == 0)
        return a;
    else
    {
        constexpr u32 common = std::countr_zero(kWa | kWb);
        Planes v;
#pragma GCC unroll 3
        for (u32 c = 0; c < 3; ++c)
            v.c[c] = _mm256_srli_epi16(
                _mm256_add_epi16(Times<(kWa >> common)>(a.c[c]), Times<(kWb >> common)>(b.c[c])), kShift - common);
        return v;
    }
}

// A strip's planes as output pixels. A 32-bit target's planes hold outputs
// 0-3, 8-11 | 4-7, 12-15 (the unpacks' order) unless kNatural: then 0-7 | 8-15,
// and the unpacked halves cross lanes.
template <Target T, bool kNatural>
HALCYTE_AVX2 void StoreStrip(u8* dst, const Planes& v)
{
    if constexpr (T == Target::Bgrx32)
    {
        const __m256i bg = _mm256_or_si256(v.c[0], _mm256_slli_epi16(v.c[1], 8));
        __m256i lo = _mm256_unpacklo_epi16(bg, v.c[2]);
        __m256i hi = _mm256_unpackhi_epi16(bg, v.c[2]);
        if constexpr (kNatural)
        {
            const __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20);
            hi = _mm256_permute2x128_si256(lo, hi, 0x31);
            lo = first;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), hi);
    }
    else
    {
        const __m256i bg = _mm256_or_si256(v.c[0], _mm256_slli_epi16(v.c[1], 5));
        const __m256i r = _mm256_slli_epi16(v.c[2], T == Target::Rgb565 ? 11 : 10);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_or_si256(bg, r));
    }
}

// The output rows whose later source row is `r`, from its horizontal results
// `cur` and those of the row before, `prev`.
template <Target T, const Ratio& R, bool kNatural, u32 kRow, u32 kOut = 0>
HALCYTE_AVX2 void EmitRows(const Planes& prev, const Planes& cur, u8* const* rowOut, std::size_t at)
{
    if constexpr (kOut < R.out)
    {
        constexpr Phase p = R.phase[kOut];
        if constexpr ((p.ia > p.ib ? p.ia : p.ib) == kRow)
            StoreStrip<T, kNatural>(rowOut[kOut] + at,
                          Vertical<p.wa, p.wb, R.shift>(p.ia == kRow ? cur : prev, p.ib == kRow ? cur : prev));
        EmitRows<T, R, kNatural, kRow, kOut + 1>(prev, cur, rowOut, at);
    }
}

// The horizontal results of one source row for one strip, from the row's
// byte planes.
template <u32 kShift>
struct PlaneReader
{
    const PlaneRow* planes;
    u32 at;
    __m256i pick, weight;

    HALCYTE_AVX2 Planes operator()(u32 row) const
    {
        return Horizontal<kShift>(planes[row], at, pick, weight);
    }
};

// Where a group of source samples and its outputs fit one 128-bit load of the
// source row (8 pixels of 16 bits; for 5 to 8, 5 pixels of 24 bits), the
// horizontal results come straight from the row, without planes: each lane
// loads its own window and picks its samples' bytes out of it.
constexpr bool Direct(Source s, const Ratio& r)
{
    return s == Source::Rgb565 || s == Source::Rgb555 || (s == Source::Bgr24 && r.out == 8);
}

// One strip of a whole row read straight from it: the byte offset of each
// lane's window in the row and, per plane, the bytes of s[ia] and s[ib]
// (16-bit pixels: the low byte of the field, once split; 24-bit pixels: the
// channel's byte).
struct DirectStrip
{
    u32 at[2];
    alignas(32) u8 pick[3][32];
    alignas(32) i8 weight[32];
};

template <Source S, const Ratio& R>
struct DirectRow
{
    DirectStrip strip[kMaxOutputWidth / 16];
};

template <Source S, const Ratio& R>
constexpr DirectRow<S, R> MakeDirect()
{
    constexpr u32 bytes = S == Source::Bgr24 ? 3 : 2;
    constexpr u32 rowBytes = kSourceWidth * bytes;
    DirectRow<S, R> d{};
    for (u32 s = 0; s < R.outWidth / 16; ++s)
    {
        DirectStrip& st = d.strip[s];
        for (u32 lane = 0; lane < 2; ++lane)
        {
            u32 first = ~0u;
            for (u32 e = 0; e < 8; ++e)
            {
                const u32 m = 16 * s + 8 * lane + e;
                const u32 ia = m / R.out * R.in + R.phase[m % R.out].ia;
                first = ia < first ? ia : first;
            }
            // The window never reaches past the row's last byte.
            st.at[lane] = first * bytes < rowBytes - 16 ? first * bytes : rowBytes - 16;
            for (u32 e = 0; e < 8; ++e)
            {
                const u32 m = 16 * s + 8 * lane + e;
                const Phase& p = R.phase[m % R.out];
                const u32 base = m / R.out * R.in;
                for (u32 c = 0; c < 3; ++c)
                {
                    const u32 channel = S == Source::Bgr24 ? c : 0;
                    const u32 a = (base + p.ia) * bytes + channel - st.at[lane];
                    const u32 b = (base + p.ib) * bytes + channel - st.at[lane];
                    if (a > 15 || b > 15)
                        throw "window wider than 16 bytes";
                    st.pick[c][16 * lane + 2 * e] = u8(a);
                    st.pick[c][16 * lane + 2 * e + 1] = u8(b);
                }
                st.weight[16 * lane + 2 * e] = i8(p.wa);
                st.weight[16 * lane + 2 * e + 1] = i8(p.wb);
            }
        }
    }
    return d;
}

template <Source S, Target T, const Ratio& R>
struct DirectReader
{
    const u8* const* rows;
    const DirectStrip* strip;

    HALCYTE_AVX2 Planes operator()(u32 row) const
    {
        const u8* p = rows[row];
        const __m256i v = LoadPair(p + strip->at[0], p + strip->at[1]);
        const __m256i weight = _mm256_load_si256(reinterpret_cast<const __m256i*>(strip->weight));
        const auto pick = [&](u32 c) __attribute__((target("avx2"))) {
            return _mm256_load_si256(reinterpret_cast<const __m256i*>(strip->pick[c]));
        };
        const auto sum = [&](__m256i pairs) __attribute__((target("avx2"))) {
            return _mm256_srli_epi16(_mm256_maddubs_epi16(pairs, weight), R.shift);
        };
        Planes h;
        if constexpr (S == Source::Bgr24)
        {
            // Each channel's byte pairs, reduced to the target's fields first.
            const auto reduce = [&](__m256i pairs, int bits) __attribute__((target("avx2"))) {
                return _mm256_and_si256(_mm256_srli_epi16(pairs, bits), _mm256_set1_epi8(char(0xFF >> bits)));
            };
            __m256i b = _mm256_shuffle_epi8(v, pick(0));
            __m256i g = _mm256_shuffle_epi8(v, pick(1));
            __m256i r = _mm256_shuffle_epi8(v, pick(2));
            if constexpr (T != Target::Bgrx32)
            {
                b = reduce(b, 3);
                g = reduce(g, T == Target::Rgb565 ? 2 : 3);
                r = reduce(r, 3);
            }
            h.c[0] = sum(b);
            h.c[1] = sum(g);
            h.c[2] = sum(r);
        }
        else
        {
            // The 16-bit pixels split into their fields, one per 16-bit lane.
            const __m256i five = _mm256_set1_epi16(31);
            const __m256i b = _mm256_and_si256(v, five);
            const __m256i g = _mm256_and_si256(_mm256_srli_epi16(v, 5), _mm256_set1_epi16(S == Source::Rgb565 ? 63 : 31));
            const __m256i r =
                S == Source::Rgb565 ? _mm256_srli_epi16(v, 11) : _mm256_and_si256(_mm256_srli_epi16(v, 10), five);
            const __m256i at = pick(0);
            h.c[0] = sum(_mm256_shuffle_epi8(b, at));
            h.c[1] = sum(_mm256_shuffle_epi8(g, at));
            h.c[2] = sum(_mm256_shuffle_epi8(r, at));
        }
        return h;
    }
};

template <Target T, const Ratio& R, bool kNatural, u32 kRow = 0, typename Reader>
HALCYTE_AVX2 void StripDown(const Reader& read, u8* const* rowOut, std::size_t outAt, const Planes& prev)
{
    if constexpr (kRow < R.in)
    {
        const Planes cur = read(kRow);
        EmitRows<T, R, kNatural, kRow>(prev, cur, rowOut, outAt);
        StripDown<T, R, kNatural, kRow + 1>(read, rowOut, outAt, cur);
    }
}

template <Source S, Target T, const Ratio& R>
__attribute__((target("avx2"))) void EnlargeWide(const u8* in, u8* out, u32 groups, u32 dstPitch)
{
    constexpr std::size_t inBytes = S == Source::Bgr24 ? 3 : (S == Source::Bgrx32 ? 4 : 2);
    constexpr std::size_t outBytes = T == Target::Bgrx32 ? 4 : 2;
    if constexpr (Direct(S, R))
    {
        static constexpr DirectRow<S, R> kRow = MakeDirect<S, R>();
        for (u32 g = 0; g < groups; ++g)
        {
            const u8* rows[kMaxGroup];
            for (u32 r = 0; r < R.in; ++r)
                rows[r] = in + (std::size_t(g) * R.in + r) * kSourceWidth * inBytes;
            u8* rowOut[8];
            for (u32 k = 0; k < R.out; ++k)
                rowOut[k] = out + (std::size_t(g) * R.out + k) * dstPitch * outBytes;
            for (u32 i = 0; i < R.outWidth / 16; ++i)
                StripDown<T, R, true>(DirectReader<S, T, R>{rows, &kRow.strip[i]}, rowOut, 16 * i * outBytes, Planes{});
        }
        return;
    }
    static constexpr StripCycle kCycle = MakeStrips(R, T == Target::Bgrx32);
    WideScratch s;
    for (auto& row : s.plane) // the pad past each plane is read, never used
        for (auto& plane : row)
            std::memset(plane + kSourceWidth, 0, kPlaneStride - kSourceWidth);
    for (u32 g = 0; g < groups; ++g)
    {
        for (u32 r = 0; r < R.in; ++r)
        {
            const u8* row = in + (std::size_t(g) * R.in + r) * kSourceWidth * inBytes;
            if constexpr (S == Source::Bgrx32)
                Split32<T>(row, s.plane[r]);
            else
                Split24<T>(row, s.plane[r]);
        }
        u8* rowOut[8];
        for (u32 k = 0; k < R.out; ++k)
            rowOut[k] = out + (std::size_t(g) * R.out + k) * dstPitch * outBytes;
        for (u32 x = 0, base = 0; x < R.outWidth; base += kCycle.samples)
            for (u32 i = 0; i < kCycle.strips; ++i, x += 16)
            {
                const Strip& st = kCycle.strip[i];
                const PlaneReader<R.shift> read{s.plane, base + st.start,
                                                _mm256_load_si256(reinterpret_cast<const __m256i*>(st.pick)),
                                                _mm256_load_si256(reinterpret_cast<const __m256i*>(st.weight))};
                StripDown<T, R, false>(read, rowOut, x * outBytes, Planes{});
            }
    }
}

#undef HALCYTE_AVX2

// ------------------------------------------------------------ the driver

template <Source S, Target T, const Ratio& R>
void Enlarge(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    const u32 groups = rows / R.in;
    if (groups == 0)
        return;
    const u8* in = static_cast<const u8*>(src);
    u8* out = static_cast<u8*>(dst);
    if (PixelsUseAvx2())
    {
        EnlargeWide<S, T, R>(in, out, groups, dstPitch);
        return;
    }
    const u32 planes = PlaneCount(T);
    const std::size_t inBytes = S == Source::Bgr24 ? 3 : (S == Source::Bgrx32 ? 4 : 2);
    const std::size_t outBytes = T == Target::Bgrx32 ? 4 : 2;
    Scratch s;
    for (u32 g = 0; g < groups; ++g)
    {
        for (u32 r = 0; r < R.in; ++r)
        {
            UnpackRowPlain(in + (std::size_t(g) * R.in + r) * kSourceWidth * inBytes, S, T, s);
            for (u32 c = 0; c < planes; ++c)
                HorizontalPlain(s.in[c], s.rows[r][c], R, PlaneMask(T, c));
        }
        for (u32 k = 0; k < R.out; ++k)
            VerticalPlain(s, out + (std::size_t(g) * R.out + k) * dstPitch * outBytes, R.phase[k], R, T);
    }
}
} // namespace

void Upscale555To800MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge<Source::Rgb555, Target::Rgb555, k4To5>(src, dst, rows, dstPitch);
}

void Upscale565To800MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge<Source::Rgb565, Target::Rgb565, k4To5>(src, dst, rows, dstPitch);
}

void Upscale555To1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge<Source::Rgb555, Target::Rgb555, k5To8For16>(src, dst, rows, dstPitch);
}

void Upscale565To1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge<Source::Rgb565, Target::Rgb565, k5To8For16>(src, dst, rows, dstPitch);
}

void Upscale32To800MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge<Source::Bgrx32, Target::Bgrx32, k4To5>(src, dst, rows, dstPitch);
}

void Upscale32To1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge<Source::Bgrx32, Target::Bgrx32, k5To8For32>(src, dst, rows, dstPitch);
}

void Convert24To555W800MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge<Source::Bgr24, Target::Rgb555, k4To5>(src, dst, rows, dstPitch);
}

void Convert24To555W1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge<Source::Bgr24, Target::Rgb555, k5To8For16>(src, dst, rows, dstPitch);
}

void Convert24To565W800MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge<Source::Bgr24, Target::Rgb565, k4To5>(src, dst, rows, dstPitch);
}

void Convert24To565W1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge<Source::Bgr24, Target::Rgb565, k5To8For16>(src, dst, rows, dstPitch);
}

void Convert24To32W800MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge<Source::Bgr24, Target::Bgrx32, k4To5>(src, dst, rows, dstPitch);
}

void Convert24To32W1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge<Source::Bgr24, Target::Bgrx32, k5To8For32>(src, dst, rows, dstPitch);
}

void Upscale555Frame800MMX(const void* src, void* dst, u32 dstPitch)
{
    Upscale555To800MMX(src, dst, 480, dstPitch);
}

void Upscale565Frame800MMX(const void* src, void* dst, u32 dstPitch)
{
    Upscale565To800MMX(src, dst, 480, dstPitch);
}

void Upscale555Frame1024MMX(const void* src, void* dst, u32 dstPitch)
{
    Upscale555To1024MMX(src, dst, 480, dstPitch);
}

void Upscale565Frame1024MMX(const void* src, void* dst, u32 dstPitch)
{
    Upscale565To1024MMX(src, dst, 480, dstPitch);
}

#include "media/pixels/Upscale.h"

#include "media/pixels/PixelsCpu.h"

#include <immintrin.h>

#include <array>
#include <cstring>

// The enlargers work on planes of 16-bit samples. A 16-bit picture takes two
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
// The AVX2 horizontal pass reads 8 samples from each window start: the
// planes carry room past the 640th sample.
constexpr u32 kPlanePad = 16;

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

// The working area of one call: the horizontally enlarged rows of a group
// and one source row in planes (and, for 24-bit sources, widened to 32 bits).
struct Scratch
{
    alignas(32) u16 rows[kMaxGroup][kMaxPlanes][kMaxOutputWidth];
    alignas(32) u16 in[kMaxPlanes][kSourceWidth + kPlanePad];
    alignas(32) u32 wide[kSourceWidth];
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

// The horizontal pass takes 8 outputs from a window of at most 8 consecutive
// samples: two such blocks per 256-bit step, each gathered with a byte
// shuffle of its window. The blocks repeat every `cycle` blocks, which move
// on by `cycleIn` samples.
struct WideBlock
{
    u32 start;    // first sample of the block's window, from the cycle's start
    u8 p[16];     // shuffle of the window giving s[ia] for each output
    u8 q[16];     // ... and s[ib]
    u16 wa[8];
    u16 wb[8];
};

struct WideRatio
{
    u32 cycle;
    u32 cycleIn;
    WideBlock block[8];
};

constexpr WideRatio MakeWide(const Ratio& r)
{
    WideRatio w{};
    // The blocks of 8 outputs that make a whole number of groups.
    w.cycle = r.out == 8 ? 1 : r.out;
    w.cycleIn = w.cycle * 8 / r.out * r.in;
    for (u32 b = 0; b < w.cycle; ++b)
    {
        WideBlock& blk = w.block[b];
        blk.start = ~0u;
        for (u32 lane = 0; lane < 8; ++lane)
        {
            const u32 m = b * 8 + lane;
            const Phase& p = r.phase[m % r.out];
            const u32 ia = m / r.out * r.in + p.ia;
            blk.start = ia < blk.start ? ia : blk.start;
        }
        for (u32 lane = 0; lane < 8; ++lane)
        {
            const u32 m = b * 8 + lane;
            const Phase& p = r.phase[m % r.out];
            const u32 base = m / r.out * r.in;
            const u32 a = base + p.ia - blk.start;
            const u32 c = base + p.ib - blk.start;
            if (a > 7 || c > 7)
                throw "window wider than 8 samples";
            blk.p[2 * lane] = u8(2 * a);
            blk.p[2 * lane + 1] = u8(2 * a + 1);
            blk.q[2 * lane] = u8(2 * c);
            blk.q[2 * lane + 1] = u8(2 * c + 1);
            blk.wa[lane] = p.wa;
            blk.wb[lane] = p.wb;
        }
    }
    return w;
}

constexpr WideRatio kWide4To5 = MakeWide(k4To5);
constexpr WideRatio kWide5To8For16 = MakeWide(k5To8For16);
constexpr WideRatio kWide5To8For32 = MakeWide(k5To8For32);

__attribute__((target("avx2"))) inline __m256i LoadPair(const void* lo, const void* hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(lo))),
                                   _mm_loadu_si128(static_cast<const __m128i*>(hi)), 1);
}

// Two vectors of 32-bit lanes (each under 65536) as one of 16-bit lanes, in order.
__attribute__((target("avx2"))) inline __m256i Narrow(__m256i a, __m256i b)
{
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
}

// 32-bit pixels (blue, green, red, x) of 16 pixels into the target's planes.
__attribute__((target("avx2"))) inline void Unpack32Wide(__m256i lo, __m256i hi, Target t, Scratch& s, u32 x)
{
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i b = Narrow(_mm256_and_si256(lo, byte), _mm256_and_si256(hi, byte));
    const __m256i g =
        Narrow(_mm256_and_si256(_mm256_srli_epi32(lo, 8), byte), _mm256_and_si256(_mm256_srli_epi32(hi, 8), byte));
    const __m256i r =
        Narrow(_mm256_and_si256(_mm256_srli_epi32(lo, 16), byte), _mm256_and_si256(_mm256_srli_epi32(hi, 16), byte));
    if (t == Target::Bgrx32)
    {
        _mm256_store_si256(reinterpret_cast<__m256i*>(&s.in[0][x]), b);
        _mm256_store_si256(reinterpret_cast<__m256i*>(&s.in[1][x]), g);
        _mm256_store_si256(reinterpret_cast<__m256i*>(&s.in[2][x]), r);
        return;
    }
    const __m256i rb = _mm256_or_si256(_mm256_srli_epi16(b, 3), _mm256_slli_epi16(_mm256_srli_epi16(r, 3), 8));
    const __m256i g16 = t == Target::Rgb565 ? _mm256_srli_epi16(g, 2) : _mm256_srli_epi16(g, 3);
    _mm256_store_si256(reinterpret_cast<__m256i*>(&s.in[0][x]), rb);
    _mm256_store_si256(reinterpret_cast<__m256i*>(&s.in[1][x]), g16);
}

__attribute__((target("avx2"))) void UnpackRowWide(const u8* row, Source source, Target t, Scratch& s)
{
    switch (source)
    {
    case Source::Rgb565:
    case Source::Rgb555:
    {
        const bool six = source == Source::Rgb565;
        for (u32 x = 0; x < kSourceWidth; x += 16)
        {
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * x));
            const __m256i blue = _mm256_and_si256(p, _mm256_set1_epi16(31));
            const __m256i red = six ? _mm256_srli_epi16(p, 11) : _mm256_and_si256(_mm256_srli_epi16(p, 10),
                                                                                   _mm256_set1_epi16(31));
            const __m256i green = _mm256_and_si256(_mm256_srli_epi16(p, 5), _mm256_set1_epi16(six ? 63 : 31));
            _mm256_store_si256(reinterpret_cast<__m256i*>(&s.in[0][x]),
                               _mm256_or_si256(blue, _mm256_slli_epi16(red, 8)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(&s.in[1][x]), green);
        }
        break;
    }
    case Source::Bgrx32:
        for (u32 x = 0; x < kSourceWidth; x += 16)
            Unpack32Wide(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * x)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * x + 32)), t, s, x);
        break;
    case Source::Bgr24:
    {
        // Four pixels from each 16-byte load (12 bytes used): the last load
        // of a row would read past it, so the row's last 8 pixels are widened
        // one by one.
        const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3,
                                                4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        u32 x = 0;
        for (; x + 8 < kSourceWidth; x += 8)
            _mm256_store_si256(reinterpret_cast<__m256i*>(&s.wide[x]),
                               _mm256_shuffle_epi8(LoadPair(row + 3 * x, row + 3 * x + 12), spread));
        for (; x < kSourceWidth; ++x)
            s.wide[x] = u32(row[3 * x]) | u32(row[3 * x + 1]) << 8 | u32(row[3 * x + 2]) << 16;
        for (x = 0; x < kSourceWidth; x += 16)
            Unpack32Wide(_mm256_load_si256(reinterpret_cast<const __m256i*>(&s.wide[x])),
                         _mm256_load_si256(reinterpret_cast<const __m256i*>(&s.wide[x + 8])), t, s, x);
        break;
    }
    }
}

template <u32 kShift>
__attribute__((target("avx2"))) void HorizontalWide(const u16* in, u16* out, const Ratio& ratio,
                                                    const WideRatio& wide, u16 mask)
{
    const __m256i m = _mm256_set1_epi16(i16(mask));
    const u32 blocks = ratio.outWidth / 8;
    u32 b = 0, cycleStart = 0;
    for (u32 q = 0; q < blocks; q += 2)
    {
        const WideBlock& lo = wide.block[b];
        const u32 loStart = cycleStart + lo.start;
        if (++b == wide.cycle)
            b = 0, cycleStart += wide.cycleIn;
        const WideBlock& hi = wide.block[b];
        const u32 hiStart = cycleStart + hi.start;
        if (++b == wide.cycle)
            b = 0, cycleStart += wide.cycleIn;
        const __m256i window = LoadPair(in + loStart, in + hiStart);
        const __m256i p = _mm256_shuffle_epi8(window, LoadPair(lo.p, hi.p));
        const __m256i qv = _mm256_shuffle_epi8(window, LoadPair(lo.q, hi.q));
        const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(p, LoadPair(lo.wa, hi.wa)),
                                             _mm256_mullo_epi16(qv, LoadPair(lo.wb, hi.wb)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(out + 8 * q),
                           _mm256_and_si256(_mm256_srli_epi16(sum, kShift), m));
    }
}

template <u32 kShift>
__attribute__((target("avx2"))) inline __m256i Blend(const u16* a, const u16* b, u32 x, __m256i wa, __m256i wb,
                                                     __m256i mask, bool copy)
{
    const __m256i va = _mm256_load_si256(reinterpret_cast<const __m256i*>(a + x));
    if (copy)
        return va;
    const __m256i vb = _mm256_load_si256(reinterpret_cast<const __m256i*>(b + x));
    return _mm256_and_si256(
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(va, wa), _mm256_mullo_epi16(vb, wb)), kShift), mask);
}

template <u32 kShift>
__attribute__((target("avx2"))) void VerticalWide(const Scratch& s, u8* dst, const Phase& p, const Ratio& ratio,
                                                  Target t)
{
    const __m256i wa = _mm256_set1_epi16(p.wa);
    const __m256i wb = _mm256_set1_epi16(p.wb);
    const bool copy = p.wb == 0;
    const auto& A = s.rows[p.ia];
    const auto& B = s.rows[p.ib];
    if (t == Target::Bgrx32)
    {
        const __m256i m = _mm256_set1_epi16(0xFF);
        for (u32 x = 0; x < ratio.outWidth; x += 16)
        {
            const __m256i b = Blend<kShift>(A[0], B[0], x, wa, wb, m, copy);
            const __m256i g = Blend<kShift>(A[1], B[1], x, wa, wb, m, copy);
            const __m256i r = Blend<kShift>(A[2], B[2], x, wa, wb, m, copy);
            const __m256i bg = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
            const __m256i lo = _mm256_unpacklo_epi16(bg, r);
            const __m256i hi = _mm256_unpackhi_epi16(bg, r);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), _mm256_permute2x128_si256(lo, hi, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x + 32),
                                _mm256_permute2x128_si256(lo, hi, 0x31));
        }
        return;
    }
    const __m256i mrb = _mm256_set1_epi16(0x1F1F);
    const __m256i mg = _mm256_set1_epi16(t == Target::Rgb565 ? 0x3F : 0x1F);
    const __m256i blue = _mm256_set1_epi16(0x1F);
    const __m256i red = _mm256_set1_epi16(0x1F00);
    const bool six = t == Target::Rgb565;
    for (u32 x = 0; x < ratio.outWidth; x += 16)
    {
        const __m256i rb = Blend<kShift>(A[0], B[0], x, wa, wb, mrb, copy);
        const __m256i g = Blend<kShift>(A[1], B[1], x, wa, wb, mg, copy);
        const __m256i r = _mm256_and_si256(rb, red);
        const __m256i out =
            _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(rb, blue), _mm256_slli_epi16(g, 5)),
                            six ? _mm256_slli_epi16(r, 3) : _mm256_slli_epi16(r, 2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * x), out);
    }
}

// ------------------------------------------------------------ the driver

void Enlarge(const void* src, void* dst, u32 rows, u32 dstPitch, Source source, Target t, const Ratio& ratio)
{
    const u32 groups = rows / ratio.in;
    if (groups == 0)
        return;
    const bool wide = PixelsUseAvx2();
    const WideRatio& wideRatio =
        ratio.out == 5 ? kWide4To5 : (t == Target::Bgrx32 ? kWide5To8For32 : kWide5To8For16);
    const u32 planes = PlaneCount(t);
    const std::size_t inBytes = source == Source::Bgr24 ? 3 : (source == Source::Bgrx32 ? 4 : 2);
    const std::size_t outBytes = t == Target::Bgrx32 ? 4 : 2;
    const u8* in = static_cast<const u8*>(src);
    u8* out = static_cast<u8*>(dst);

    Scratch s;
    std::memset(s.in, 0, sizeof s.in); // the pad past each plane is read, never used
    for (u32 g = 0; g < groups; ++g)
    {
        for (u32 r = 0; r < ratio.in; ++r)
        {
            const u8* row = in + (std::size_t(g) * ratio.in + r) * kSourceWidth * inBytes;
            if (wide)
                UnpackRowWide(row, source, t, s);
            else
                UnpackRowPlain(row, source, t, s);
            for (u32 c = 0; c < planes; ++c)
            {
                if (!wide)
                    HorizontalPlain(s.in[c], s.rows[r][c], ratio, PlaneMask(t, c));
                else if (ratio.shift == 2)
                    HorizontalWide<2>(s.in[c], s.rows[r][c], ratio, wideRatio, PlaneMask(t, c));
                else
                    HorizontalWide<3>(s.in[c], s.rows[r][c], ratio, wideRatio, PlaneMask(t, c));
            }
        }
        for (u32 k = 0; k < ratio.out; ++k)
        {
            u8* row = out + (std::size_t(g) * ratio.out + k) * dstPitch * outBytes;
            const Phase& p = ratio.phase[k];
            if (!wide)
                VerticalPlain(s, row, p, ratio, t);
            else if (ratio.shift == 2)
                VerticalWide<2>(s, row, p, ratio, t);
            else
                VerticalWide<3>(s, row, p, ratio, t);
        }
    }
}
} // namespace

void Upscale555To800MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge(src, dst, rows, dstPitch, Source::Rgb555, Target::Rgb555, k4To5);
}

void Upscale565To800MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge(src, dst, rows, dstPitch, Source::Rgb565, Target::Rgb565, k4To5);
}

void Upscale555To1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge(src, dst, rows, dstPitch, Source::Rgb555, Target::Rgb555, k5To8For16);
}

void Upscale565To1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge(src, dst, rows, dstPitch, Source::Rgb565, Target::Rgb565, k5To8For16);
}

void Upscale32To800MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge(src, dst, rows, dstPitch, Source::Bgrx32, Target::Bgrx32, k4To5);
}

void Upscale32To1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge(src, dst, rows, dstPitch, Source::Bgrx32, Target::Bgrx32, k5To8For32);
}

void Convert24To555W800MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge(src, dst, rows, dstPitch, Source::Bgr24, Target::Rgb555, k4To5);
}

void Convert24To555W1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge(src, dst, rows, dstPitch, Source::Bgr24, Target::Rgb555, k5To8For16);
}

void Convert24To565W800MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge(src, dst, rows, dstPitch, Source::Bgr24, Target::Rgb565, k4To5);
}

void Convert24To565W1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge(src, dst, rows, dstPitch, Source::Bgr24, Target::Rgb565, k5To8For16);
}

void Convert24To32W800MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge(src, dst, rows, dstPitch, Source::Bgr24, Target::Bgrx32, k4To5);
}

void Convert24To32W1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch)
{
    Enlarge(src, dst, rows, dstPitch, Source::Bgr24, Target::Bgrx32, k5To8For32);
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

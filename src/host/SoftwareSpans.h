#pragma once
// The software device's spans and what they read: the pixel formats, the
// state of a draw, a triangle's set-up and its rows, the specialised spans
// (one pixel at a time, and four at a time with AVX2). The device
// (SoftwareDevice.cpp) sets up triangles and picks their spans; the
// specialised spans are compiled once each, in the files of softwarespans/
// (declared at the end of this file), so that those build side by side.
#include "host/Direct3DDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <limits>

namespace SoftwareSpans
{
constexpr u32 kStages = 2;
constexpr i32 kSubpixels = 16;

struct CColour
{
    i32 r = 0, g = 0, b = 0, a = 0;
};

inline __attribute__((always_inline)) i32 FloorToInt(double value)
{
    if (!(value > -1073741824.0 && value < 1073741823.0)) // NaN too
        return value > 0 ? 1073741823 : (value == value ? -1073741824 : 0);
    const i32 i = static_cast<i32>(value);
    return value < i ? i - 1 : i;
}

inline i32 RoundChannel(double value)
{
    if (!(value == value))
        return 0;
    return static_cast<i32>(std::clamp(value + 0.5, 0.0, 255.0));
}

struct CChannel
{
    u32 mask = 0;
    u32 shift = 0;
    u32 width = 0;

    void Set(u32 m)
    {
        mask = m;
        shift = 0;
        width = 0;
        if (!m)
            return;
        while (((m >> shift) & 1u) == 0)
            ++shift;
        for (u32 v = m >> shift; v & 1u; v >>= 1)
            ++width;
    }
    // 8 bits from the channel, the top bits repeated below.
    i32 Decode(u32 value) const
    {
        if (!width)
            return -1;
        u32 v = (value & mask) >> shift;
        if (width >= 8)
            return static_cast<i32>(v >> (width - 8));
        u32 out = 0;
        for (i32 filled = 0; filled < 8; filled += static_cast<i32>(width))
            out = (out << width) | v;
        return static_cast<i32>((out >> (((8 + width - 1) / width) * width - 8)) & 0xFF);
    }
    // The top bits of an 8-bit value.
    u32 Encode(i32 value8) const
    {
        if (!width)
            return 0;
        const u64 v = width >= 8 ? static_cast<u64>(value8) << (width - 8) : static_cast<u64>(value8) >> (8 - width);
        return static_cast<u32>((v << shift) & mask);
    }
};

struct CPixelCodec
{
    u32 bytes = 0;
    CChannel r, g, b, a;
    bool argb32 = false; // 8 bits a channel at 16, 8, 0 (and 24)

    explicit CPixelCodec(const DDPIXELFORMAT& f)
    {
        bytes = HostBitsPerPixel(f) / 8;
        r.Set(f.dwRBitMask);
        g.Set(f.dwGBitMask);
        b.Set(f.dwBBitMask);
        a.Set((f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0);
        argb32 = bytes == 4 && f.dwRBitMask == 0x00FF0000u && f.dwGBitMask == 0x0000FF00u &&
                 f.dwBBitMask == 0x000000FFu && (a.mask == 0 || a.mask == 0xFF000000u);
    }
    u32 Read(const u8* p) const
    {
        switch (bytes)
        {
        case 1:
            return *p;
        case 2:
        {
            u16 v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case 3:
            return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16);
        default:
        {
            u32 v;
            std::memcpy(&v, p, 4);
            return v;
        }
        }
    }
    void Write(u8* p, u32 v) const
    {
        switch (bytes)
        {
        case 1:
            *p = static_cast<u8>(v);
            break;
        case 2:
            std::memcpy(p, &v, 2);
            break;
        case 3:
            p[0] = static_cast<u8>(v);
            p[1] = static_cast<u8>(v >> 8);
            p[2] = static_cast<u8>(v >> 16);
            break;
        default:
            std::memcpy(p, &v, 4);
            break;
        }
    }
    CColour Unpack(u32 v) const
    {
        if (argb32)
            return CColour{static_cast<i32>((v >> 16) & 0xFF), static_cast<i32>((v >> 8) & 0xFF),
                           static_cast<i32>(v & 0xFF), a.mask ? static_cast<i32>(v >> 24) : 255};
        CColour c{std::max(0, r.Decode(v)), std::max(0, g.Decode(v)), std::max(0, b.Decode(v)), a.Decode(v)};
        if (c.a < 0)
            c.a = 255;
        return c;
    }
    u32 Pack(const CColour& c) const
    {
        if (argb32)
            return (static_cast<u32>(c.r) << 16) | (static_cast<u32>(c.g) << 8) | static_cast<u32>(c.b) |
                   (a.mask ? static_cast<u32>(c.a) << 24 : 0);
        return r.Encode(c.r) | g.Encode(c.g) | b.Encode(c.b) | a.Encode(c.a);
    }
};

inline i32 Address(i32 i, i32 n, DWORD mode)
{
    switch (mode)
    {
    case D3DTADDRESS_MIRROR:
    {
        const i32 period = 2 * n;
        i32 m = i % period;
        if (m < 0)
            m += period;
        return m < n ? m : period - 1 - m;
    }
    case D3DTADDRESS_CLAMP:
        return std::clamp(i, 0, n - 1);
    default:
    {
        if ((n & (n - 1)) == 0)
            return i & (n - 1);
        i32 m = i % n;
        return m < 0 ? m + n : m;
    }
    }
}

// The four texels around a sample point mixed with weights of 1/256.
inline CColour Bilinear(const CColour& c00, const CColour& c10, const CColour& c01, const CColour& c11, i32 wx,
                        i32 wy)
{
    auto mix = [&](i32 a, i32 b, i32 c, i32 d) {
        const i32 top = a * (256 - wx) + b * wx;
        const i32 bottom = c * (256 - wx) + d * wx;
        return (top * (256 - wy) + bottom * wy + 32768) >> 16;
    };
    return CColour{mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
                   mix(c00.a, c10.a, c01.a, c11.a)};
}

struct CTextureView
{
    const u8* pixels = nullptr;
    i32 pitch = 0;
    i32 width = 0;
    i32 height = 0;
    CPixelCodec codec{DDPIXELFORMAT{}};
    DWORD addressU = D3DTADDRESS_WRAP;
    DWORD addressV = D3DTADDRESS_WRAP;
    // 16-bit texels: every value decoded once, as 0xAARRGGBB.
    const u32* table = nullptr;

    CColour Texel(i32 x, i32 y) const
    {
        x = Address(x, width, addressU);
        y = Address(y, height, addressV);
        return codec.Unpack(codec.Read(pixels + static_cast<std::ptrdiff_t>(y) * pitch +
                                       static_cast<std::ptrdiff_t>(x) * codec.bytes));
    }
    // Texel centres lie at (i + 0.5) / size; linear: bilinear filtering.
    CColour Sample(double u, double v, bool linear) const
    {
        const double x = u * width, y = v * height;
        if (!linear)
            return Texel(FloorToInt(x), FloorToInt(y));
        const double fx = x - 0.5, fy = y - 0.5;
        const i32 x0 = FloorToInt(fx), y0 = FloorToInt(fy);
        const i32 wx = static_cast<i32>((fx - std::floor(fx)) * 256.0);
        const i32 wy = static_cast<i32>((fy - std::floor(fy)) * 256.0);
        return Bilinear(Texel(x0, y0), Texel(x0 + 1, y0), Texel(x0, y0 + 1), Texel(x0 + 1, y0 + 1), wx, wy);
    }
};

inline bool Compare(DWORD func, u32 value, u32 reference)
{
    switch (func)
    {
    case D3DCMP_NEVER:
        return false;
    case D3DCMP_LESS:
        return value < reference;
    case D3DCMP_EQUAL:
        return value == reference;
    case D3DCMP_LESSEQUAL:
        return value <= reference;
    case D3DCMP_GREATER:
        return value > reference;
    case D3DCMP_NOTEQUAL:
        return value != reference;
    case D3DCMP_GREATEREQUAL:
        return value >= reference;
    default:
        return true;
    }
}

inline i32 Mul(i32 a, i32 b)
{
    return (a * b + 127) / 255;
}

// Attribute slots of the interpolator.
enum : u32
{
    kZ,
    kQ,
    kR,
    kG,
    kB,
    kA,
    kSR,
    kSG,
    kSB,
    kU0,
    kV0,
    kU1,
    kV1,
    kSlots
};

inline CColour FromArgb(u32 v)
{
    return CColour{static_cast<i32>((v >> 16) & 0xFF), static_cast<i32>((v >> 8) & 0xFF), static_cast<i32>(v & 0xFF),
                   static_cast<i32>(v >> 24)};
}

// Draws the rows [fromY, toY] of triangle t (a span routine: what it
// computes once a triangle, it keeps for all of its rows).
struct CState;
struct CSetup;
using CSpan = void (*)(const CState& s, const CSetup& t, i64 fromY, i64 toY);

struct CState
{
    u8* target = nullptr;
    i32 targetPitch = 0;
    const CPixelCodec* targetCodec = nullptr;
    const u32* targetTable = nullptr; // 16-bit targets: decoded values, for blending
    u8* depth = nullptr;
    i32 depthPitch = 0;
    const CPixelCodec* depthCodec = nullptr;
    u32 depthMask = 0, depthShift = 0;
    double depthTop = 0.0;
    bool zTest = false, zWrite = false;
    DWORD zFunc = D3DCMP_LESSEQUAL;
    bool perspective = true, flat = false, specular = false;
    bool alphaTest = false;
    DWORD alphaFunc = D3DCMP_ALWAYS;
    u32 alphaRef = 0;
    bool blend = false;
    DWORD srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO;
    CColour factor;
    u32 stages = 0; // stages whose colour operation is not DISABLE
    DWORD colourOp[kStages]{}, colourArg1[kStages]{}, colourArg2[kStages]{};
    DWORD alphaOp[kStages]{}, alphaArg1[kStages]{}, alphaArg2[kStages]{};
    u32 texSet[kStages]{};
    bool hasTexture[kStages]{};
    CTextureView texture[kStages];
    RECT area{};
    // The states have a specialised span: stage 0 alone, texture and diffuse
    // as its arguments, no specular colour, 16- or 32-bit target, texture
    // and depth. The specialised spans give the generic span's pixels.
    bool fast = false;
    // The specialised spans of this draw's states, by the filter a
    // triangle samples with (point, bilinear).
    CSpan fastSpan[2]{};
};

// What a triangle's rows need: the edges, the attribute planes and the
// attributes stepped along a row.
struct CSetup
{
    i64 minX = 0, maxX = 0, minY = 0, maxY = 0;
    i64 A[3]{}, B[3]{}, C[3]{}, bias[3]{}, step[3]{};
    double x0 = 0.0, y0 = 0.0;
    double base[kSlots]{}, ddx[kSlots]{}, ddy[kSlots]{};
    u32 active[kSlots]{};
    u32 activeCount = 0;
    bool flatDiffuse = false, flatSpecularColour = false;
    CColour fixedDiffuse, fixedSpecular;
    bool linear[kStages]{}; // bilinear texels, stage by stage
    CSpan span = nullptr;
    // Every pixel's depth is finite, its q positive and its texel
    // coordinates well inside FloorToInt's exact range: the four-pixel spans
    // need not look for the values they cannot compute as the others do.
    bool wideSafe = false;
};

// The rows of a triangle one by one: each row's pixels inside all three
// edges, [lo, hi], the edge values at lo (e) and the active attributes at
// lo (at).
//
// An edge whose value e grows along the row (by step a pixel) bounds the
// row on the left: its first pixel inside is minX + ceil(-e / step), the
// floor of (-e + step - 1) / step; one whose value falls bounds it on the
// right, at minX + floor(e / -step). Both quotients are kept from row to
// row with their remainders, the numerator moving by the edge's change a
// row, so that the rows take no division; where the edge is inside from
// minX on (or out everywhere) the bound leaves lo (hi) as it is (empty).
struct CRowWalker
{
    const CSetup& t;
    i64 lo = 0, hi = 0;
    i64 e[3]{};
    double at[kSlots]{};

    explicit CRowWalker(const CSetup& triangle) : t(triangle) {}
    // Row py; false where no pixel of it is inside. Rows are taken in
    // order; any other row starts the walk anew.
    inline __attribute__((always_inline)) bool Row(i64 py)
    {
        if (py != m_Next)
            Start(py);
        else
            for (u32 k = 0; k < 3; ++k)
            {
                m_Row[k] += m_RowStep[k];
                m_Quotient[k] += m_QuotientStep[k];
                m_Remainder[k] += m_RemainderStep[k];
                if (m_Remainder[k] >= m_Divisor[k])
                {
                    m_Remainder[k] -= m_Divisor[k];
                    ++m_Quotient[k];
                }
            }
        m_Next = py + 1;
        lo = t.minX;
        hi = t.maxX;
        for (u32 k = 0; k < 3; ++k)
        {
            if (t.step[k] > 0)
                lo = std::max(lo, t.minX + m_Quotient[k]);
            else if (t.step[k] < 0)
                hi = std::min(hi, t.minX + m_Quotient[k]);
            else if (m_Row[k] < 0)
                hi = t.minX - 1;
        }
        if (lo > hi)
            return false;
        for (u32 k = 0; k < 3; ++k)
            e[k] = m_Row[k] + t.step[k] * (lo - t.minX);
        const double ry = static_cast<double>(py) - t.y0;
        const double rx0 = static_cast<double>(lo) - t.x0;
        for (u32 i = 0; i < t.activeCount; ++i)
        {
            const u32 slot = t.active[i];
            at[slot] = t.base[slot] + t.ddx[slot] * rx0 + t.ddy[slot] * ry;
        }
        return true;
    }

private:
    // The floor of n / d (d > 0) and its remainder, in [0, d).
    static void FloorDivide(i64 n, i64 d, i64& quotient, i64& remainder)
    {
        quotient = n / d;
        if (n % d != 0 && n < 0)
            --quotient;
        remainder = n - quotient * d;
    }
    void Start(i64 py)
    {
        for (u32 k = 0; k < 3; ++k)
        {
            m_Row[k] = t.A[k] * (t.minX * kSubpixels) + t.B[k] * (py * kSubpixels) + t.C[k] + t.bias[k];
            m_RowStep[k] = t.B[k] * kSubpixels;
            const i64 step = t.step[k];
            // The numerator and its change a row.
            i64 n = m_Row[k], dn = m_RowStep[k];
            if (step > 0)
            {
                n = -m_Row[k] + step - 1;
                dn = -m_RowStep[k];
            }
            m_Divisor[k] = step > 0 ? step : step < 0 ? -step : 1;
            FloorDivide(n, m_Divisor[k], m_Quotient[k], m_Remainder[k]);
            FloorDivide(dn, m_Divisor[k], m_QuotientStep[k], m_RemainderStep[k]);
        }
    }

    i64 m_Next = std::numeric_limits<i64>::min();
    i64 m_Row[3]{}, m_RowStep[3]{}; // each edge's value at minX on this row; its change a row
    i64 m_Divisor[3]{}, m_Quotient[3]{}, m_Remainder[3]{}, m_QuotientStep[3]{}, m_RemainderStep[3]{};
};

inline i32 Operate(DWORD op, i32 a, i32 b, i32 current)
{
    switch (op)
    {
    case D3DTOP_SELECTARG1:
        return a;
    case D3DTOP_SELECTARG2:
        return b;
    case D3DTOP_MODULATE:
        return Mul(a, b);
    case D3DTOP_MODULATE2X:
        return std::min(255, 2 * Mul(a, b));
    default:
        return current;
    }
}

inline i32 BlendFactor(DWORD blend, i32 srcChannel, i32 srcAlpha)
{
    switch (blend)
    {
    case D3DBLEND_ZERO:
        return 0;
    case D3DBLEND_SRCCOLOR:
        return srcChannel;
    case D3DBLEND_INVSRCCOLOR:
        return 255 - srcChannel;
    case D3DBLEND_SRCALPHA:
        return srcAlpha;
    case D3DBLEND_INVSRCALPHA:
        return 255 - srcAlpha;
    default:
        return 255;
    }
}

// The specialised spans: TB target bytes (2 or 4; 4 is "a8r8g8b8" or
// "x8r8g8b8"), XB texture bytes (0 without a texture, 2 through the decode
// table, 4 for "a8r8g8b8" or "x8r8g8b8"), Linear for bilinear texels. The
// arithmetic is the generic span's, step for step, without its choices per
// pixel, so both give the same pixels. Every pixel of [lo, hi] is inside the
// triangle (CRowWalker cut the row to its edges), so they test no coverage.
//
// What the specialised span reads of a texture, copied out of the state so
// that the compiler keeps it in registers across the pixel writes.
#define HALCYTE_INLINE inline __attribute__((always_inline))

// One texture axis addressed as Address does, without its division: CLAMP
// cuts the index to [0, n - 1]; WRAP and MIRROR take it modulo their period
// (n, 2n) by a mask where the period is a power of two, else by a
// multiplication (the remainder of a 32-bit word by the period, exact for
// every word, of the index moved up by a multiple of the period so that it
// is not negative), and MIRROR then reflects its second half. Indices lie
// within FloorToInt's range, +-2^30 (one more for a bilinear neighbour).
struct CFastAxis
{
    i32 n = 1;
    bool clamp = false, mirror = false;
    u32 period = 1;
    i32 mask = -1;   // period - 1 where the period is a power of two
    u64 inverse = 0; // 2^64 / period, rounded up
    u32 lift = 0;    // a multiple of the period near 2^31

    void Set(DWORD mode, i32 size)
    {
        n = size;
        clamp = mode == D3DTADDRESS_CLAMP;
        mirror = mode == D3DTADDRESS_MIRROR;
        period = static_cast<u32>(mirror ? 2 * n : n);
        mask = -1;
        if (clamp)
            return;
        if ((period & (period - 1)) == 0)
        {
            mask = static_cast<i32>(period - 1);
            return;
        }
        inverse = ~u64(0) / period + 1;
        lift = (0x80000000u / period) * period;
    }
    HALCYTE_INLINE i32 Index(i32 i) const
    {
        if (clamp)
            return std::clamp(i, 0, n - 1);
        u32 m;
        if (mask >= 0)
            m = static_cast<u32>(i) & static_cast<u32>(mask);
        else
        {
            const u64 low = inverse * (static_cast<u32>(i) + lift);
            m = static_cast<u32>((static_cast<unsigned __int128>(low) * period) >> 64);
        }
        return static_cast<i32>(mirror && m >= static_cast<u32>(n) ? period - 1 - m : m);
    }
    // Periods up to 2^29: the lifted index stays within 32 bits.
    static bool Fits(i32 size) { return size >= 1 && size <= (1 << 28); }
};

struct CFastTexture
{
    const u8* pixels = nullptr;
    std::ptrdiff_t pitch = 0;
    i32 width = 0, height = 0;
    i32 maskU = -1, maskV = -1; // wrap of a power of two: the index AND the mask
    DWORD addressU = D3DTADDRESS_WRAP, addressV = D3DTADDRESS_WRAP;
    const u32* table = nullptr;
    u32 alphaFill = 0; // ORed into 32-bit texels without alpha
    CFastAxis axisU, axisV;
    bool axes = false; // sizes that CFastAxis addresses; Address otherwise

    explicit CFastTexture(const CTextureView& t)
        : pixels(t.pixels), pitch(t.pitch), width(t.width), height(t.height), addressU(t.addressU),
          addressV(t.addressV), table(t.table), alphaFill(t.codec.a.mask ? 0u : 0xFF000000u)
    {
        if (addressU != D3DTADDRESS_MIRROR && addressU != D3DTADDRESS_CLAMP && (width & (width - 1)) == 0)
            maskU = width - 1;
        if (addressV != D3DTADDRESS_MIRROR && addressV != D3DTADDRESS_CLAMP && (height & (height - 1)) == 0)
            maskV = height - 1;
        axes = CFastAxis::Fits(width) && CFastAxis::Fits(height);
        if (axes && (maskU < 0 || maskV < 0))
        {
            axisU.Set(addressU, width);
            axisV.Set(addressV, height);
        }
    }
};

// A texel's four channels as two pairs of 32-bit lanes: (blue, red) and
// (green, alpha), so that the bilinear mix of two channels takes one
// multiplication with the same integer results as the channel-wise mix.
struct CTexelLanes
{
    u64 br, ga;
};
HALCYTE_INLINE CTexelLanes Lanes(u32 v)
{
    const u64 br = v & 0x00FF00FFu, ga = (v >> 8) & 0x00FF00FFu;
    return CTexelLanes{(br | br << 16) & 0x000000FF000000FFull, (ga | ga << 16) & 0x000000FF000000FFull};
}
HALCYTE_INLINE u64 MixLanes(u64 c00, u64 c10, u64 c01, u64 c11, u64 wx, u64 wy)
{
    const u64 top = c00 * (256 - wx) + c10 * wx;
    const u64 bottom = c01 * (256 - wx) + c11 * wx;
    return ((top * (256 - wy) + bottom * wy + 0x0000800000008000ull) >> 16) & 0x000000FF000000FFull;
}

template <u32 XB> HALCYTE_INLINE u32 FastTexelArgb(const CFastTexture& t, i32 x, i32 y)
{
    if (t.maskU >= 0 && t.maskV >= 0)
    {
        x &= t.maskU;
        y &= t.maskV;
    }
    else if (t.axes)
    {
        x = t.axisU.Index(x);
        y = t.axisV.Index(y);
    }
    else
    {
        x = Address(x, t.width, t.addressU);
        y = Address(y, t.height, t.addressV);
    }
    const u8* p = t.pixels + static_cast<std::ptrdiff_t>(y) * t.pitch + static_cast<std::ptrdiff_t>(x) * XB;
    if constexpr (XB == 2)
    {
        u16 v;
        std::memcpy(&v, p, 2);
        return t.table[v];
    }
    else
    {
        u32 v;
        std::memcpy(&v, p, 4);
        return v | t.alphaFill;
    }
}

// The texel at (u, v), as CTextureView::Sample gives it, as 0xAARRGGBB.
template <u32 XB, bool Linear> HALCYTE_INLINE u32 FastSampleArgb(const CFastTexture& t, double u, double v)
{
    const double x = u * t.width, y = v * t.height;
    if constexpr (!Linear)
        return FastTexelArgb<XB>(t, FloorToInt(x), FloorToInt(y));
    else
    {
        const double fx = x - 0.5, fy = y - 0.5;
        const i32 x0 = FloorToInt(fx), y0 = FloorToInt(fy);
        // Within FloorToInt's range its result is the floor, exactly.
        auto floorOf = [](double f, i32 i) {
            return f > -1073741824.0 && f < 1073741823.0 ? static_cast<double>(i) : std::floor(f);
        };
        const i32 wx = static_cast<i32>((fx - floorOf(fx, x0)) * 256.0);
        const i32 wy = static_cast<i32>((fy - floorOf(fy, y0)) * 256.0);
        const CTexelLanes c00 = Lanes(FastTexelArgb<XB>(t, x0, y0)), c10 = Lanes(FastTexelArgb<XB>(t, x0 + 1, y0)),
                          c01 = Lanes(FastTexelArgb<XB>(t, x0, y0 + 1)),
                          c11 = Lanes(FastTexelArgb<XB>(t, x0 + 1, y0 + 1));
        const u64 br = MixLanes(c00.br, c10.br, c01.br, c11.br, static_cast<u64>(wx), static_cast<u64>(wy));
        const u64 ga = MixLanes(c00.ga, c10.ga, c01.ga, c11.ga, static_cast<u64>(wx), static_cast<u64>(wy));
        return static_cast<u32>(ga >> 32) << 24 | static_cast<u32>(br >> 32) << 16 | static_cast<u32>(ga & 0xFF) << 8 |
               static_cast<u32>(br & 0xFF);
    }
}

HALCYTE_INLINE i32 FastOperate(DWORD op, i32 texel, i32 diffuse)
{
    if (op == D3DTOP_MODULATE)
        return Mul(texel, diffuse);
    if (op == D3DTOP_SELECTARG1)
        return texel;
    return Operate(op, texel, diffuse, diffuse);
}

// The stage gives the texel as it stands: its operations select it, or
// modulate it by a constant white (x × 255 / 255 rounds back to x).
inline bool PassesTexel(const CState& s, const CSetup& t)
{
    if (s.stages == 0)
        return false;
    const CColour& c = t.fixedDiffuse;
    const bool white = t.flatDiffuse && c.r == 255 && c.g == 255 && c.b == 255;
    const bool passColour = s.colourOp[0] == D3DTOP_SELECTARG1 || (s.colourOp[0] == D3DTOP_MODULATE && white);
    const bool passAlpha =
        s.alphaOp[0] == D3DTOP_SELECTARG1 || (s.alphaOp[0] == D3DTOP_MODULATE && t.flatDiffuse && c.a == 255);
    return passColour && passAlpha;
}

// Everything a specialised span reads per pixel, copied out of the state and
// the setup into one local of the span: the writes through the pixel
// pointers could otherwise alias the state.
struct CSpanInputs
{
    u8* row = nullptr;
    u8* depthRow = nullptr;
    const CPixelCodec* out = nullptr;
    const u32* targetTable = nullptr;
    bool zTest = false, zWrite = false, flatDiffuse = false, alphaTest = false, blend = false, staged = false;
    bool passTexel = false; // see PassesTexel
    u32 depthBytes = 0, depthMask = 0, depthShift = 0;
    double depthTop = 0.0;
    DWORD zFunc = D3DCMP_LESSEQUAL, alphaFunc = D3DCMP_ALWAYS, srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO;
    DWORD colourOp = D3DTOP_SELECTARG2, alphaOp = D3DTOP_SELECTARG2;
    u32 alphaRef = 0;
    u32 outAlpha = 0; // all ones when the target keeps alpha
    CColour fixedDiffuse;
    CFastTexture texture;
    // The attributes at the span's first pixel and their steps along the row.
    double z = 0, q = 0, u = 0, v = 0, r = 0, g = 0, b = 0, a = 0;
    double dz = 0, dq = 0, du = 0, dv = 0, dr = 0, dg = 0, db = 0, da = 0;

    CSpanInputs(const CState& s, const CSetup& t, u32 xb) : texture(s.texture[0])
    {
        out = s.targetCodec;
        targetTable = s.targetTable;
        zTest = s.zTest;
        zWrite = s.zWrite;
        flatDiffuse = t.flatDiffuse;
        alphaTest = s.alphaTest;
        blend = s.blend;
        staged = s.stages != 0;
        depthBytes = zTest ? s.depthCodec->bytes : 0;
        depthMask = s.depthMask;
        depthShift = s.depthShift;
        depthTop = s.depthTop;
        zFunc = s.zFunc;
        alphaFunc = s.alphaFunc;
        srcBlend = s.srcBlend;
        destBlend = s.destBlend;
        alphaRef = s.alphaRef;
        outAlpha = out->a.mask ? ~0u : 0u;
        colourOp = staged ? s.colourOp[0] : D3DTOP_SELECTARG2;
        alphaOp = staged ? s.alphaOp[0] : D3DTOP_SELECTARG2;
        fixedDiffuse = t.fixedDiffuse;
        passTexel = xb != 0 && PassesTexel(s, t);
        dz = t.ddx[kZ];
        dq = t.ddx[kQ];
        du = t.ddx[kU0];
        dv = t.ddx[kV0];
        dr = t.ddx[kR];
        dg = t.ddx[kG];
        db = t.ddx[kB];
        da = t.ddx[kA];
    }
    // Row py, whose first pixel's attributes are at.
    HALCYTE_INLINE void SetRow(const CState& s, i64 py, const double at[kSlots])
    {
        row = s.target + static_cast<std::ptrdiff_t>(py) * s.targetPitch;
        depthRow = s.depth ? s.depth + static_cast<std::ptrdiff_t>(py) * s.depthPitch : nullptr;
        z = at[kZ];
        q = at[kQ];
        u = at[kU0];
        v = at[kV0];
        r = at[kR];
        g = at[kG];
        b = at[kB];
        a = at[kA];
    }
};

// The depth bits replaced in the stored word, the other bits kept.
HALCYTE_INLINE void FastWriteDepth(const CSpanInputs& in, i64 px, u32 raw, u32 value)
{
    u8* pixel = in.depthRow + static_cast<std::ptrdiff_t>(px) * in.depthBytes;
    const u32 word = (raw & ~in.depthMask) | ((value << in.depthShift) & in.depthMask);
    if (in.depthBytes == 2)
    {
        const u16 d16 = static_cast<u16>(word);
        std::memcpy(pixel, &d16, 2);
    }
    else
        std::memcpy(pixel, &word, 4);
}

// Everything after the depth test and the texel: the stage, the alpha test,
// the blend and the writes of pixel px.
template <u32 TB, u32 XB>
HALCYTE_INLINE void FastShade(const CSpanInputs& in, i64 px, u32 texelArgb, const CColour& diffuse, u32 depthRaw,
                              u32 depthValue)
{
    u8* pixel = in.row + static_cast<std::ptrdiff_t>(px) * TB;
    if constexpr (TB == 4 && XB != 0)
    {
        if (in.passTexel && !in.blend)
        {
            if (in.alphaTest && !Compare(in.alphaFunc, texelArgb >> 24, in.alphaRef))
                return;
            const u32 packed = (texelArgb & 0x00FFFFFFu) | (texelArgb & 0xFF000000u & in.outAlpha);
            std::memcpy(pixel, &packed, 4);
            if (in.zWrite)
                FastWriteDepth(in, px, depthRaw, depthValue);
            return;
        }
    }
    CColour current = diffuse;
    if (in.staged)
    {
        const CColour texel = XB != 0 ? FromArgb(texelArgb) : CColour{255, 255, 255, 255};
        if (in.passTexel)
            current = texel;
        else
        {
            current.r = FastOperate(in.colourOp, texel.r, diffuse.r);
            current.g = FastOperate(in.colourOp, texel.g, diffuse.g);
            current.b = FastOperate(in.colourOp, texel.b, diffuse.b);
            current.a = FastOperate(in.alphaOp, texel.a, diffuse.a);
        }
    }
    if (in.alphaTest && !Compare(in.alphaFunc, static_cast<u32>(current.a), in.alphaRef))
        return;
    if (in.blend)
    {
        CColour dest;
        if constexpr (TB == 2)
        {
            u16 d16;
            std::memcpy(&d16, pixel, 2);
            dest = FromArgb(in.targetTable[d16]);
        }
        else
            dest = in.out->Unpack(in.out->Read(pixel));
        auto mix = [&](i32 src, i32 dst) {
            const i32 f = BlendFactor(in.srcBlend, src, current.a);
            const i32 gf = BlendFactor(in.destBlend, src, current.a);
            return std::min(255, (src * f + dst * gf + 127) / 255);
        };
        current =
            CColour{mix(current.r, dest.r), mix(current.g, dest.g), mix(current.b, dest.b), mix(current.a, dest.a)};
    }
    if constexpr (TB == 2)
    {
        const u16 packed = static_cast<u16>(in.out->Pack(current));
        std::memcpy(pixel, &packed, 2);
    }
    else
    {
        const u32 packed = static_cast<u32>(current.r) << 16 | static_cast<u32>(current.g) << 8 |
                           static_cast<u32>(current.b) | ((static_cast<u32>(current.a) << 24) & in.outAlpha);
        std::memcpy(pixel, &packed, 4);
    }
    if (in.zWrite)
        FastWriteDepth(in, px, depthRaw, depthValue);
}

// Pixel px, the k-th of its span, one at a time.
template <u32 TB, u32 XB, bool Linear> HALCYTE_INLINE void FastPixel(const CSpanInputs& in, i64 px, double k)
{
    u32 depthValue = 0, depthRaw = 0;
    if (in.zTest)
    {
        const u8* depthPixel = in.depthRow + static_cast<std::ptrdiff_t>(px) * in.depthBytes;
        const double zc = std::clamp(in.z + in.dz * k, 0.0, 1.0);
        depthValue = static_cast<u32>(zc * in.depthTop + 0.5);
        if (in.depthBytes == 2)
        {
            u16 d16;
            std::memcpy(&d16, depthPixel, 2);
            depthRaw = d16;
        }
        else
            std::memcpy(&depthRaw, depthPixel, 4);
        const u32 stored = (depthRaw & in.depthMask) >> in.depthShift;
        const bool pass = in.zFunc == D3DCMP_LESSEQUAL ? depthValue <= stored : Compare(in.zFunc, depthValue, stored);
        if (!pass)
            return;
    }
    const CColour diffuse = in.flatDiffuse ? in.fixedDiffuse
                                           : CColour{RoundChannel(in.r + in.dr * k), RoundChannel(in.g + in.dg * k),
                                                     RoundChannel(in.b + in.db * k), RoundChannel(in.a + in.da * k)};
    u32 texel = 0;
    if constexpr (XB != 0)
    {
        if (in.staged)
        {
            const double q = in.q + in.dq * k;
            const double invQ = q != 0.0 ? 1.0 / q : 0.0;
            texel = FastSampleArgb<XB, Linear>(in.texture, (in.u + in.du * k) * invQ, (in.v + in.dv * k) * invQ);
        }
    }
    FastShade<TB, XB>(in, px, texel, diffuse, depthRaw, depthValue);
}

template <u32 TB, u32 XB, bool Linear> void FastSpan(const CState& s, const CSetup& t, i64 fromY, i64 toY)
{
    CSpanInputs in(s, t, XB);
    CRowWalker row(t);
    for (i64 py = fromY; py <= toY; ++py)
        if (row.Row(py))
        {
            in.SetRow(s, py, row.at);
            for (i64 px = row.lo; px <= row.hi; ++px)
                FastPixel<TB, XB, Linear>(in, px, static_cast<double>(px - row.lo));
        }
}

// The same spans four pixels at a time with AVX2 where the processor has it:
// each lane computes its pixel's values with the same operations on the same
// doubles as FastPixel (no fused multiply-add, floor and truncation in place
// of FloorToInt within its exact range). A group with a value outside that
// range (NaN, huge coordinates) is drawn by FastPixel.
#define HALCYTE_WIDE inline __attribute__((target("avx2"), always_inline))

// A compare function as the three outcomes it accepts (less, equal,
// greater), all ones or none each, made once a span: the lanes of a where
// the comparison of a with b holds take no branch on the function. The
// values lie in the signed range (depth values are offset by 2^31 for that).
struct CWideCompare
{
    __m128i less, equal, greater;

    HALCYTE_WIDE void Set(DWORD func)
    {
        const bool l = Compare(func, 0, 1), e = Compare(func, 1, 1), g = Compare(func, 1, 0);
        less = _mm_set1_epi32(l ? -1 : 0);
        equal = _mm_set1_epi32(e ? -1 : 0);
        greater = _mm_set1_epi32(g ? -1 : 0);
    }
};
HALCYTE_WIDE __m128i WideCompare(const CWideCompare& c, __m128i a, __m128i b)
{
    const __m128i greater = _mm_cmpgt_epi32(a, b), equal = _mm_cmpeq_epi32(a, b), less = _mm_cmpgt_epi32(b, a);
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(greater, c.greater), _mm_and_si128(equal, c.equal)),
                        _mm_and_si128(less, c.less));
}

// The plane value start + step * k of four pixels.
HALCYTE_WIDE __m256d WidePlane(double start, double step, __m256d k)
{
    return _mm256_add_pd(_mm256_set1_pd(start), _mm256_mul_pd(_mm256_set1_pd(step), k));
}

HALCYTE_WIDE __m128i WideFloor(__m256d x)
{
    return _mm256_cvttpd_epi32(_mm256_round_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

// The four texels at byte offsets of base (not negative: see WideWraps),
// each offset taken out of its lane and the word loaded straight into the
// lane of the result. Scalar loads: the gather instructions were no faster
// on the processors at hand.
HALCYTE_WIDE i32 WideTexelAt(const u8* base, i32 offset)
{
    i32 word;
    std::memcpy(&word, base + static_cast<u32>(offset), sizeof word);
    return word;
}
HALCYTE_WIDE __m128i WideLoad32(const u8* base, __m128i offsets)
{
    __m128i v = _mm_cvtsi32_si128(WideTexelAt(base, _mm_cvtsi128_si32(offsets)));
    v = _mm_insert_epi32(v, WideTexelAt(base, _mm_extract_epi32(offsets, 1)), 1);
    v = _mm_insert_epi32(v, WideTexelAt(base, _mm_extract_epi32(offsets, 2)), 2);
    return _mm_insert_epi32(v, WideTexelAt(base, _mm_extract_epi32(offsets, 3)), 3);
}

// Two neighbouring texels a word, loaded as WideLoad32 loads one. As
// unsigned, the offsets reach the address without a sign extension.
HALCYTE_WIDE long long WideWordAt(const u8* base, i32 offset)
{
    long long word;
    std::memcpy(&word, base + static_cast<u32>(offset), sizeof word);
    return word;
}
HALCYTE_WIDE __m256i WideLoad64(const u8* base, __m128i offsets)
{
    const __m128i low = _mm_insert_epi64(_mm_cvtsi64_si128(WideWordAt(base, _mm_cvtsi128_si32(offsets))),
                                         WideWordAt(base, _mm_extract_epi32(offsets, 1)), 1);
    const __m128i high = _mm_insert_epi64(_mm_cvtsi64_si128(WideWordAt(base, _mm_extract_epi32(offsets, 2))),
                                          WideWordAt(base, _mm_extract_epi32(offsets, 3)), 1);
    return _mm256_setr_m128i(low, high);
}

// Four texels at integer coordinates, lane by lane as FastTexelArgb gives
// them (any addressing, 16-bit texels through the decode table).
template <u32 XB> HALCYTE_WIDE __m128i WideTexels(const CFastTexture& t, __m128i x, __m128i y)
{
    alignas(16) i32 xs[4], ys[4];
    alignas(16) u32 texels[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), x);
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), y);
    for (u32 i = 0; i < 4; ++i)
        texels[i] = FastTexelArgb<XB>(t, xs[i], ys[i]);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(texels));
}

// The texels at (x, y) and (x + 1, y) of four pixels, as one 64-bit word a
// pixel (the first texel low), lane by lane.
template <u32 XB> HALCYTE_WIDE __m256i WideTexelPairs(const CFastTexture& t, __m128i x, __m128i y)
{
    const __m128i first = WideTexels<XB>(t, x, y);
    const __m128i second = WideTexels<XB>(t, _mm_add_epi32(x, _mm_set1_epi32(1)), y);
    return _mm256_setr_m128i(_mm_unpacklo_epi32(first, second), _mm_unpackhi_epi32(first, second));
}

// One texture axis addressed in the lanes as Address addresses it, for any
// mode and size, without a division: the index taken modulo the period (n
// for WRAP, 2n for MIRROR, none for CLAMP) through the period's reciprocal
// and one step of correction, then reflected (MIRROR: m < n ? m : 2n - 1 -
// m) and cut to [0, n - 1] (CLAMP); each step leaves the other modes'
// indices as they are.
struct CWideAxis
{
    __m256d period, inverse;  // 0 for CLAMP
    __m128i periodI, periodLess1;
    __m128i reflect;  // n for MIRROR, above every index otherwise
    __m128i last;     // n - 1
    __m128i lastPair; // n - 2: the last index whose right-hand neighbour is in the row; far below for n = 1
    __m128i mask;     // a period of a power of two: p - 1; CLAMP: all ones

    HALCYTE_WIDE void Set(DWORD mode, i32 n)
    {
        const i32 p = mode == D3DTADDRESS_MIRROR ? 2 * n : mode == D3DTADDRESS_CLAMP ? 0 : n;
        period = _mm256_set1_pd(static_cast<double>(p));
        inverse = _mm256_set1_pd(p ? 1.0 / static_cast<double>(p) : 0.0);
        periodI = _mm_set1_epi32(p);
        periodLess1 = _mm_set1_epi32(p - 1);
        reflect = _mm_set1_epi32(mode == D3DTADDRESS_MIRROR ? n : 0x7FFFFFFF);
        last = _mm_set1_epi32(n - 1);
        lastPair = _mm_set1_epi32(n >= 2 ? n - 2 : static_cast<i32>(0x80000000u));
        mask = _mm_set1_epi32(p - 1);
    }
    // The period is a power of two, or there is none: the modulo is a mask.
    static bool Masked(DWORD mode, i32 n)
    {
        return mode == D3DTADDRESS_CLAMP || (n & (n - 1)) == 0;
    }
};

// The indices of texels i and i + 1 of four lanes, i a whole number below
// 2^30 in size held as a double.
HALCYTE_WIDE __m128i WideReflect(const CWideAxis& a, __m128i m)
{
    const __m128i kept = _mm_blendv_epi8(_mm_sub_epi32(a.periodLess1, m), m, _mm_cmpgt_epi32(a.reflect, m));
    return _mm_min_epi32(_mm_max_epi32(kept, _mm_setzero_si128()), a.last);
}
template <bool Divided> HALCYTE_WIDE __m128i WideModulo(const CWideAxis& a, __m256d i)
{
    if constexpr (!Divided)
        return _mm_and_si128(_mm256_cvttpd_epi32(i), a.mask);
    // The quotient's floor may be one off either way where i is near a
    // multiple of the period: the remainder is brought back into [0, p).
    const __m256d q = _mm256_round_pd(_mm256_mul_pd(i, a.inverse), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    __m256d m = _mm256_sub_pd(i, _mm256_mul_pd(q, a.period));
    m = _mm256_add_pd(m, _mm256_and_pd(_mm256_cmp_pd(m, _mm256_setzero_pd(), _CMP_LT_OQ), a.period));
    m = _mm256_sub_pd(m, _mm256_and_pd(_mm256_cmp_pd(m, a.period, _CMP_GE_OQ), a.period));
    return _mm256_cvttpd_epi32(m);
}
template <bool Divided> HALCYTE_WIDE __m128i WideAddress(const CWideAxis& a, __m256d i)
{
    return WideReflect(a, WideModulo<Divided>(a, i));
}
template <bool Divided>
HALCYTE_WIDE void WideAddressPair(const CWideAxis& a, __m256d i, __m128i& first, __m128i& second)
{
    const __m128i m = WideModulo<Divided>(a, i);
    // m + 1 reaches the period only where m is its last index.
    const __m128i next = _mm_add_epi32(m, _mm_set1_epi32(1));
    first = WideReflect(a, m);
    second = WideReflect(a, _mm_andnot_si128(_mm_cmpeq_epi32(next, a.periodI), next));
}

// Four 16-bit texels at byte offsets of base, decoded through the table.
HALCYTE_WIDE i32 WideTexel16At(const u8* base, const u32* table, i32 offset)
{
    u16 v;
    std::memcpy(&v, base + static_cast<u32>(offset), 2);
    return static_cast<i32>(table[v]);
}
HALCYTE_WIDE __m128i WideLoad16(const u8* base, const u32* table, __m128i offsets)
{
    return _mm_setr_epi32(WideTexel16At(base, table, _mm_cvtsi128_si32(offsets)),
                          WideTexel16At(base, table, _mm_extract_epi32(offsets, 1)),
                          WideTexel16At(base, table, _mm_extract_epi32(offsets, 2)),
                          WideTexel16At(base, table, _mm_extract_epi32(offsets, 3)));
}

// Two neighbouring 16-bit texels at each of four byte offsets, decoded
// through the table, as WideLoad64 gives 32-bit ones (the first texel low).
HALCYTE_WIDE __m256i WidePairs16(const u8* base, const u32* table, __m128i offsets)
{
    const __m256i indices = _mm256_cvtepu16_epi32(WideLoad32(base, offsets));
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), indices, 4);
}

// The integer constants of the four-pixel groups, made once a span and kept
// in registers or read as operands, where the compiler would otherwise build
// each of them anew in every group through a general register.
struct CWideConstants
{
    __m128i sign, one, ones;
    __m256i w256, flip, round;
    __m256d oneD, halfD, two31D, w256D;
    __m256d steps; // 0, 1, 2, 3: the lanes' pixels in a group

    HALCYTE_WIDE void Set()
    {
        sign = _mm_set1_epi32(static_cast<i32>(0x80000000u));
        one = _mm_set1_epi32(1);
        ones = _mm_set1_epi32(-1);
        w256 = _mm256_set1_epi32(256);
        flip = _mm256_set1_epi32(static_cast<i32>(0x80008000u));
        round = _mm256_set1_epi32(32768 * 256 + 32768);
        oneD = _mm256_set1_pd(1.0);
        halfD = _mm256_set1_pd(0.5);
        two31D = _mm256_set1_pd(2147483648.0);
        w256D = _mm256_set1_pd(256.0);
        steps = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
        // Opaque from here on: the compiler cannot fold them back into
        // immediates.
        __asm__("" : "+x"(sign), "+x"(one), "+x"(ones), "+x"(w256), "+x"(flip), "+x"(round));
        __asm__("" : "+x"(oneD), "+x"(halfD), "+x"(two31D), "+x"(w256D));
    }
};

// The bilinear mix of four pixels' texels, channel by channel as Bilinear
// does: top = c00 (256 - wx) + c10 wx and bottom alike in pairs of 16 bits,
// then (top (256 - wy) + bottom wy + 32768) >> 16, with top and bottom taken
// 32768 lower (their top bit flipped) so that they fit in 16 signed bits and
// 32768 × 256 added back. The rows are pairs of texels as WideTexelPairs
// gives them; no step crosses the halves of a register but the weights'.
HALCYTE_WIDE __m128i WideMix(const CWideConstants& c, __m256i topRow, __m256i bottomRow, __m128i wx,
                             __m128i wy)
{
    // (256 - w, w) as 16-bit pairs, pixels 0 and 1 in the low half (wx0,
    // wx1, wy0, wy1), 2 and 3 in the high one, so that each weight reaches
    // its four lanes within its half.
    const __m256i weights = _mm256_setr_m128i(_mm_unpacklo_epi64(wx, wy), _mm_unpackhi_epi64(wx, wy));
    const __m256i pairs = _mm256_or_si256(_mm256_sub_epi32(c.w256, weights), _mm256_slli_epi32(weights, 16));
    // Pixels 0 and 2 in the halves of the even registers, 1 and 3 in the odd.
    const __m256i wxEven = _mm256_shuffle_epi32(pairs, 0x00);
    const __m256i wxOdd = _mm256_shuffle_epi32(pairs, 0x55);
    const __m256i wyEven = _mm256_shuffle_epi32(pairs, 0xAA);
    const __m256i wyOdd = _mm256_shuffle_epi32(pairs, 0xFF);
    // A pixel's two texels as 16-bit pairs channel by channel (-1: zero).
    const __m256i even = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4, -1, 1, -1,
                                          5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i odd = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, 8, -1, 12, -1, 9,
                                         -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
    const __m256i topEven = _mm256_madd_epi16(_mm256_shuffle_epi8(topRow, even), wxEven);
    const __m256i topOdd = _mm256_madd_epi16(_mm256_shuffle_epi8(topRow, odd), wxOdd);
    const __m256i bottomEven = _mm256_madd_epi16(_mm256_shuffle_epi8(bottomRow, even), wxEven);
    const __m256i bottomOdd = _mm256_madd_epi16(_mm256_shuffle_epi8(bottomRow, odd), wxOdd);
    const __m256i flip = c.flip;
    const __m256i pairEven =
        _mm256_xor_si256(_mm256_blend_epi16(topEven, _mm256_slli_epi32(bottomEven, 16), 0xAA), flip);
    const __m256i pairOdd = _mm256_xor_si256(_mm256_blend_epi16(topOdd, _mm256_slli_epi32(bottomOdd, 16), 0xAA), flip);
    const __m256i round = c.round;
    const __m256i mixEven = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairEven, wyEven), round), 16);
    const __m256i mixOdd = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairOdd, wyOdd), round), 16);
    // Per half: the even pixel's channels, then the odd one's.
    const __m256i words = _mm256_packs_epi32(mixEven, mixOdd);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08));
}

// RoundChannel of four pixels' plane values: the maximum with 0 first,
// which also takes NaN to 0.
HALCYTE_WIDE void WideChannel(double start, double step, __m256d k, i32* out)
{
    const __m256d c = _mm256_add_pd(WidePlane(start, step, k), _mm256_set1_pd(0.5));
    const __m256d clamped = _mm256_min_pd(_mm256_max_pd(c, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
    _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(clamped));
}

// What the four-pixel groups of a span read, as vectors made once a span
// (constants broadcast once, kept where the loop can use them as operands).
struct CWideSpan : CWideConstants
{
    __m256d z, dz, q, dq, u, du, v, dv, width, height, depthTop;
    __m256d invQ; // 1 / q where q does not vary along the span
    bool affine;  // dq is 0
    __m128i depthMask, depthShift, maskU, maskV, pitch, alphaFill, alphaRef, alphaKept;
    __m128i alphaBits;   // 0xFF000000 in each lane
    __m128i alphaOpaque; // ORed into a 32-bit target's words without alpha, as Unpack reads them
    __m256i alphaFill256;
    // 16-bit targets: each channel's top bits of 0xAARRGGBB moved to the
    // target's bits (left, then right) and masked, as CChannel::Encode does.
    __m128i encodeLeft[4], encodeRight[4], encodeMask[4];
    u8* row;
    u8* depthRow;
    const u8* texels;
    const u8* below; // texels + pitch: the next row's
    const u32* table; // 16-bit texels: their decoded values
    CWideAxis axisU, axisV; // addressing in the lanes (see kLanesMasked)
    bool wraps;   // 32-bit texels wrapping at powers of two, loaded by offset
    CWideCompare zCompare, alphaCompare;
    __m128i zWrite; // all ones with the depth write
    // The stage of a span that does not take the texel as it stands: which
    // result each 16-bit channel lane takes (see WideStage), and the
    // diffuse colour of a triangle whose colour does not vary.
    __m256i stageMul, stageMul2x, stageTexel, stageDiffuse;
    __m128i fixedDiffuse; // 0xAARRGGBB
    bool asIs;            // the texel as it stands: no stage to compute
    u32 blend;            // kBlendSourceAlpha ...
    bool opaqueBlendsAsIs; // an opaque texel blends to itself (the two blends by source alpha)
    bool flatDiffuse;
};

// The lanes of the channels an operation gives (16-bit lanes of four
// pixels, blue, green, red, alpha each), all ones where colourOp or
// alphaOp is op.
HALCYTE_WIDE __m256i WideStageLanes(DWORD colourOp, DWORD alphaOp, bool (*gives)(DWORD))
{
    const i16 c = gives(colourOp) ? -1 : 0, a = gives(alphaOp) ? -1 : 0;
    return _mm256_setr_epi16(c, c, c, a, c, c, c, a, c, c, c, a, c, c, c, a);
}

// Stage 0 of four pixels as FastShade computes it from the texels and the
// diffuse colours (both 0xAARRGGBB): each channel the texel's, the diffuse
// one's, Mul of both ((t d + 127) / 255, in 16-bit lanes below 65153 where
// the division is (x + 1 + (x >> 8)) >> 8 exactly) or twice that up to 255,
// as the colour and alpha operations choose.
HALCYTE_WIDE __m128i WideStage(const CWideSpan& w, __m128i texels, __m128i diffuse)
{
    const __m256i t = _mm256_cvtepu8_epi16(texels), d = _mm256_cvtepu8_epi16(diffuse);
    const __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(t, d), _mm256_set1_epi16(127));
    const __m256i mul =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)), 8);
    const __m256i mul2x = _mm256_min_epu16(_mm256_add_epi16(mul, mul), _mm256_set1_epi16(255));
    const __m256i out = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(mul, w.stageMul),
                                                        _mm256_and_si256(mul2x, w.stageMul2x)),
                                        _mm256_or_si256(_mm256_and_si256(t, w.stageTexel),
                                                        _mm256_and_si256(d, w.stageDiffuse)));
    const __m256i bytes = _mm256_packus_epi16(out, out);
    return _mm_unpacklo_epi64(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
}

// The diffuse colours of four pixels, RoundChannel of their planes, as
// 0xAARRGGBB.
HALCYTE_WIDE __m128i WideDiffuse(const CSpanInputs& in, __m256d k)
{
    alignas(16) i32 r[4], g[4], b[4], a[4];
    WideChannel(in.r, in.dr, k, r);
    WideChannel(in.g, in.dg, k, g);
    WideChannel(in.b, in.db, k, b);
    WideChannel(in.a, in.da, k, a);
    auto lanes = [](const i32* c) { return _mm_load_si128(reinterpret_cast<const __m128i*>(c)); };
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(lanes(a), 24), _mm_slli_epi32(lanes(r), 16)),
                        _mm_or_si128(_mm_slli_epi32(lanes(g), 8), lanes(b)));
}

// How a span addresses its texels: both axes wrap at powers of two, through
// their masks (32-bit texels loaded by offset, the others lane by lane); or
// in the lanes for any mode (CWideAxis), the modulo a mask where each axis'
// period is a power of two or there is none (CLAMP), a multiplication by
// the period's reciprocal otherwise.
enum : u32
{
    kWrapMasks,
    kLanesMasked,
    kLanesDivided
};

// What a span that shades in the lanes does after the stage: the alpha
// test, the blend (by source alpha, or of premultiplied texels).
enum : u32
{
    kShadeAlphaTest = 1,
    kShadeBlend = 2
};

// How a span tests depth: not at all, the engine's less-or-equal on a 16-bit
// z-buffer of depth alone, or any other function on 16 or 32 bits.
enum : u32
{
    kNoDepth,
    kDepth16LessEqual,
    kDepthAny
};

// 32-bit texels of a texture that wraps at powers of two: loaded at offsets
// made in the lanes (not negative, the pitch being positive).
template <u32 XB> HALCYTE_WIDE bool WideWraps(const CFastTexture& t)
{
    return XB == 4 && t.maskU >= 0 && t.maskV >= 0 && t.pitch > 0;
}
HALCYTE_WIDE __m128i WideOffsets(const CWideSpan& w, __m128i x, __m128i y)
{
    return _mm_add_epi32(_mm_mullo_epi32(_mm_and_si128(y, w.maskV), w.pitch),
                         _mm_slli_epi32(_mm_and_si128(x, w.maskU), 2));
}

// The source-alpha blend of four pixels' texels (0xAARRGGBB) over what the
// target holds (decoded alike), each channel as FastShade mixes it with the
// factors alpha and 255 - alpha: (src a + dst (255 - a) + 127) / 255, in
// 16-bit lanes (the sum stays below 65153, where the division by 255 is
// (x + 1 + (x >> 8)) >> 8 exactly, and the result below 256).
HALCYTE_WIDE __m128i WideBlendSourceAlpha(__m128i texels, __m128i dest)
{
    const __m256i src = _mm256_cvtepu8_epi16(texels), dst = _mm256_cvtepu8_epi16(dest);
    // Each pixel's alpha (its fourth channel) in its four lanes.
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0xFF), 0xFF);
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), alpha);
    const __m256i sum = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(src, alpha), _mm256_mullo_epi16(dst, inverse)), _mm256_set1_epi16(127));
    const __m256i mixed = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(1)), _mm256_srli_epi16(sum, 8)), 8);
    const __m256i bytes = _mm256_packus_epi16(mixed, mixed);
    return _mm_unpacklo_epi64(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
}

// The blends that the four-pixel spans compute in the lanes (source factor,
// destination factor): SRCALPHA, INVSRCALPHA (the engine's); ONE,
// INVSRCALPHA (premultiplied texels); ONE, ONE (additive); ZERO,
// INVSRCCOLOR (subtractive).
enum : u32
{
    kBlendSourceAlpha,
    kBlendPremultiplied,
    kBlendAdd,
    kBlendInverseColour,
    kBlendNone // any other pair: not blended in the lanes
};

// The lanes' blend for a source and a destination factor.
inline u32 LaneBlend(DWORD src, DWORD dest)
{
    if (dest == D3DBLEND_INVSRCALPHA)
        return src == D3DBLEND_SRCALPHA ? kBlendSourceAlpha : src == D3DBLEND_ONE ? kBlendPremultiplied : kBlendNone;
    if (src == D3DBLEND_ONE && dest == D3DBLEND_ONE)
        return kBlendAdd;
    if (src == D3DBLEND_ZERO && dest == D3DBLEND_INVSRCCOLOR)
        return kBlendInverseColour;
    return kBlendNone;
}

// The blend of premultiplied texels: factors one and 255 - alpha. As the
// source's factor is 255, (s 255 + d (255 - a) + 127) / 255 is s + (d (255
// - a) + 127) / 255 exactly, that sum cut to 255 by the pack. Opaque
// texels blend to themselves here too.
HALCYTE_WIDE __m128i WideBlendOne(__m128i texels, __m128i dest)
{
    const __m256i src = _mm256_cvtepu8_epi16(texels), dst = _mm256_cvtepu8_epi16(dest);
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0xFF), 0xFF);
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), alpha);
    const __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(dst, inverse), _mm256_set1_epi16(127));
    const __m256i scaled =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)), 8);
    const __m256i mixed = _mm256_add_epi16(src, scaled);
    const __m256i bytes = _mm256_packus_epi16(mixed, mixed);
    return _mm_unpacklo_epi64(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
}

// The subtractive blend: factors zero and 255 - source, channel by channel
// (alpha too), (d (255 - s) + 127) / 255, in 16-bit lanes as
// WideBlendSourceAlpha divides.
HALCYTE_WIDE __m128i WideBlendInverseColour(__m128i texels, __m128i dest)
{
    const __m256i src = _mm256_cvtepu8_epi16(texels), dst = _mm256_cvtepu8_epi16(dest);
    const __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(dst, _mm256_sub_epi16(_mm256_set1_epi16(255), src)),
                                       _mm256_set1_epi16(127));
    const __m256i mixed =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)), 8);
    const __m256i bytes = _mm256_packus_epi16(mixed, mixed);
    return _mm_unpacklo_epi64(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
}

// The texels at four byte offsets, as 0xAARRGGBB.
template <u32 XB> HALCYTE_WIDE __m128i WideSingles(const CWideSpan& w, __m128i offsets)
{
    if constexpr (XB == 4)
        return _mm_or_si128(WideLoad32(w.texels, offsets), w.alphaFill);
    else
        return WideLoad16(w.texels, w.table, offsets);
}

// The texels of four pixels at texel coordinates (x, y) under the general
// addressing, as FastSampleArgb gives them. Bilinear: the texels of columns
// x0 and x0 + 1 are a pair side by side in memory (in either order, or the
// same texel twice) except at a wrap's seam, where they are loaded one by
// one; the pair's weights are chosen so that the mix is the same integer
// sum, c00 (256 - wx) + c10 wx.
template <u32 XB, bool Linear, bool Divided>
HALCYTE_WIDE __m128i WideTexelsAddressed(const CWideSpan& w, __m256d x, __m256d y)
{
    constexpr i32 kShift = XB == 4 ? 2 : 1;
    if constexpr (!Linear)
    {
        const __m256d floorX = _mm256_round_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m256d floorY = _mm256_round_pd(y, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m128i column = WideAddress<Divided>(w.axisU, floorX), row = WideAddress<Divided>(w.axisV, floorY);
        return WideSingles<XB>(w, _mm_add_epi32(_mm_mullo_epi32(row, w.pitch), _mm_slli_epi32(column, kShift)));
    }
    else
    {
        const __m256d half = w.halfD;
        const __m256d fx = _mm256_sub_pd(x, half), fy = _mm256_sub_pd(y, half);
        const __m256d floorX = _mm256_round_pd(fx, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m256d floorY = _mm256_round_pd(fy, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m256d w256 = w.w256D;
        const __m128i wx = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(fx, floorX), w256));
        const __m128i wy = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(fy, floorY), w256));
        __m128i x0, x1, y0, y1;
        WideAddressPair<Divided>(w.axisU, floorX, x0, x1);
        WideAddressPair<Divided>(w.axisV, floorY, y0, y1);
        const __m128i top = _mm_mullo_epi32(y0, w.pitch), bottom = _mm_mullo_epi32(y1, w.pitch);
        // The pair from column `first`: x0 and x1 are first or first + 1.
        const __m128i first = _mm_min_epi32(_mm_min_epi32(x0, x1), w.axisU.lastPair);
        const __m128i s0 = _mm_sub_epi32(x0, first), s1 = _mm_sub_epi32(x1, first);
        if (_mm_testz_si128(_mm_or_si128(s0, s1), _mm_xor_si128(w.one, w.ones)))
        {
            const __m128i one = w.one;
            const __m128i pairWeight =
                _mm_add_epi32(_mm_and_si128(_mm_cmpeq_epi32(s0, one), _mm_sub_epi32(_mm256_castsi256_si128(w.w256), wx)),
                              _mm_and_si128(_mm_cmpeq_epi32(s1, one), wx));
            const __m128i column = _mm_slli_epi32(first, kShift);
            if constexpr (XB == 4)
            {
                const __m256i fill = w.alphaFill256;
                return WideMix(w, _mm256_or_si256(WideLoad64(w.texels, _mm_add_epi32(top, column)), fill),
                               _mm256_or_si256(WideLoad64(w.texels, _mm_add_epi32(bottom, column)), fill),
                               pairWeight, wy);
            }
            else
                return WideMix(w, WidePairs16(w.texels, w.table, _mm_add_epi32(top, column)),
                               WidePairs16(w.texels, w.table, _mm_add_epi32(bottom, column)), pairWeight, wy);
        }
        const __m128i c0 = _mm_slli_epi32(x0, kShift), c1 = _mm_slli_epi32(x1, kShift);
        const __m128i t00 = WideSingles<XB>(w, _mm_add_epi32(top, c0)), t10 = WideSingles<XB>(w, _mm_add_epi32(top, c1));
        const __m128i t01 = WideSingles<XB>(w, _mm_add_epi32(bottom, c0)), t11 = WideSingles<XB>(w, _mm_add_epi32(bottom, c1));
        return WideMix(w, _mm256_setr_m128i(_mm_unpacklo_epi32(t00, t10), _mm_unpackhi_epi32(t00, t10)),
                       _mm256_setr_m128i(_mm_unpacklo_epi32(t01, t11), _mm_unpackhi_epi32(t01, t11)), wx, wy);
    }
}

// The four pixels px .. px + 3, whose indices in the span are k, of a
// triangle whose values the lanes compute as FastPixel does (wideSafe).
// Pass: the stage computed in the lanes (the texel as it stands where
// asIs, else WideStage), its colour written as the target's word (as it is
// on 32 bits, encoded on 16), unblended or blended by source alpha as Shade
// says, alpha-tested where it says so; otherwise each lane is shaded by
// FastShade. Lanes: how the texels are addressed (see
// kLanesMasked). The compare functions and the depth write are masks of
// the span (CWideSpan), so that nothing of the state is tested per group.
template <u32 TB, u32 XB, bool Linear, u32 Depth, bool Pass, u32 Shade, u32 Lanes>
HALCYTE_WIDE void WideGroup(const CSpanInputs& in, const CWideSpan& w, i64 px, __m256d k, __m128i lanes)
{
    const __m128i sign = w.sign;
    __m128i pass = lanes, depthValue = _mm_setzero_si128(), depthRaw = _mm_setzero_si128();
    u8* const depthPixel = Depth != kNoDepth ? w.depthRow + static_cast<std::ptrdiff_t>(px) *
                                                                (Depth == kDepth16LessEqual ? 2 : in.depthBytes)
                                             : nullptr;
    if constexpr (Depth != kNoDepth)
    {
        const __m256d z = _mm256_add_pd(w.z, _mm256_mul_pd(w.dz, k));
        const __m256d zc = _mm256_min_pd(_mm256_max_pd(z, _mm256_setzero_pd()), w.oneD);
        // The truncation of a value in [0, 2^32) as its floor, taken 2^31
        // lower: the u32 conversion, offset for the signed comparison.
        const __m256d scaled = _mm256_add_pd(_mm256_mul_pd(zc, w.depthTop), w.halfD);
        const __m128i value = _mm256_cvttpd_epi32(
            _mm256_sub_pd(_mm256_round_pd(scaled, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), w.two31D));
        if (Depth == kDepth16LessEqual || in.depthBytes == 2)
            depthRaw = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(depthPixel)));
        else
            depthRaw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depthPixel));
        // The engine's 16-bit z-buffer holds the depth alone.
        const __m128i stored =
            Depth == kDepth16LessEqual ? depthRaw : _mm_srl_epi32(_mm_and_si128(depthRaw, w.depthMask), w.depthShift);
        if constexpr (Depth == kDepth16LessEqual)
            pass = _mm_andnot_si128(_mm_cmpgt_epi32(value, _mm_xor_si128(stored, sign)), pass);
        else
            pass = _mm_and_si128(WideCompare(w.zCompare, value, _mm_xor_si128(stored, sign)), pass);
        if (_mm_testz_si128(pass, pass))
            return;
        depthValue = _mm_xor_si128(value, sign);
    }
    // Without a texture the stage sees a white texel.
    __m128i texels = XB == 0 ? w.ones : _mm_setzero_si128();
    if constexpr (XB != 0)
    {
        if (Pass || in.staged)
        {
            // Rows along which q does not vary (sprites, the screen's
            // quads, level floors) divide once a span: q + 0 k is q.
            const __m256d invQ =
                w.affine ? w.invQ : _mm256_div_pd(w.oneD, _mm256_add_pd(w.q, _mm256_mul_pd(w.dq, k)));
            const __m256d x = _mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(w.u, _mm256_mul_pd(w.du, k)), invQ), w.width);
            const __m256d y = _mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(w.v, _mm256_mul_pd(w.dv, k)), invQ), w.height);
            const bool wraps = w.wraps;
            if constexpr (Lanes != kWrapMasks)
                texels = WideTexelsAddressed<XB, Linear, Lanes == kLanesDivided>(w, x, y);
            else if constexpr (!Linear)
            {
                const __m128i xi = WideFloor(x), yi = WideFloor(y);
                texels = wraps ? _mm_or_si128(WideLoad32(w.texels, WideOffsets(w, xi, yi)), w.alphaFill)
                               : WideTexels<XB>(in.texture, xi, yi);
            }
            else
            {
                const __m256d half = w.halfD;
                const __m256d fx = _mm256_sub_pd(x, half), fy = _mm256_sub_pd(y, half);
                const __m256d floorX = _mm256_round_pd(fx, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
                const __m256d floorY = _mm256_round_pd(fy, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
                const __m128i x0 = _mm256_cvttpd_epi32(floorX), y0 = _mm256_cvttpd_epi32(floorY);
                const __m256d w256 = w.w256D;
                const __m128i wx = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(fx, floorX), w256));
                const __m128i wy = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(fy, floorY), w256));
                const __m128i y1 = _mm_add_epi32(y0, w.one);
                // The texels at x0 and x0 + 1 lie side by side in memory
                // unless x0 is the last column, and those of row y0 + 1 one
                // pitch further unless y0 is the last row.
                const __m128i column = _mm_and_si128(x0, w.maskU), row = _mm_and_si128(y0, w.maskV);
                const __m128i edge =
                    _mm_or_si128(_mm_cmpeq_epi32(column, w.maskU), _mm_cmpeq_epi32(row, w.maskV));
                if (wraps && _mm_testz_si128(edge, w.ones))
                {
                    const __m256i fill = w.alphaFill256;
                    const __m128i offsets = WideOffsets(w, x0, y0);
                    texels = WideMix(w, _mm256_or_si256(WideLoad64(w.texels, offsets), fill),
                                     _mm256_or_si256(WideLoad64(w.below, offsets), fill), wx, wy);
                }
                else
                    texels = WideMix(w, WideTexelPairs<XB>(in.texture, x0, y0),
                                     WideTexelPairs<XB>(in.texture, x0, y1), wx, wy);
            }
        }
    }
    if constexpr (Pass)
    {
        if (!w.asIs)
            texels = WideStage(w, texels, w.flatDiffuse ? w.fixedDiffuse : WideDiffuse(in, k));
        if constexpr ((Shade & kShadeAlphaTest) != 0)
            pass = _mm_and_si128(pass, WideCompare(w.alphaCompare, _mm_srli_epi32(texels, 24), w.alphaRef));
        u8* const pixel = w.row + static_cast<std::ptrdiff_t>(px) * TB;
        // The lanes that fail keep what the target holds.
        // An opaque texel (alpha 255) blends to itself exactly, every
        // channel: (s 255 + d 0 + 127) / 255 = s. Groups of opaque texels
        // (most of a panorama's) read nothing of the target.
        const __m128i alphaBits = w.alphaBits;
        if constexpr ((Shade & kShadeBlend) != 0)
            if (!w.opaqueBlendsAsIs || !_mm_testc_si128(texels, alphaBits))
            {
                __m128i dest;
                if constexpr (TB == 2)
                    dest = _mm_i32gather_epi32(reinterpret_cast<const int*>(in.targetTable),
                                               _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel))),
                                               4);
                else
                    dest = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel)), w.alphaOpaque);
                switch (w.blend)
                {
                case kBlendSourceAlpha:
                    texels = WideBlendSourceAlpha(texels, dest);
                    break;
                case kBlendPremultiplied:
                    texels = WideBlendOne(texels, dest);
                    break;
                case kBlendAdd:
                    // (s 255 + d 255 + 127) / 255 is s + d, cut to 255.
                    texels = _mm_adds_epu8(texels, dest);
                    break;
                default:
                    texels = WideBlendInverseColour(texels, dest);
                    break;
                }
            }
        if constexpr (TB == 2)
        {
            __m128i packed = _mm_setzero_si128();
#pragma GCC unroll 4
            for (u32 c = 0; c < 4; ++c)
                packed = _mm_or_si128(
                    packed, _mm_and_si128(_mm_srl_epi32(_mm_sll_epi32(texels, w.encodeLeft[c]), w.encodeRight[c]),
                                          w.encodeMask[c]));
            // Where every lane passes, the target's words are not read.
            __m128i kept = packed;
            if (!_mm_test_all_ones(pass))
                kept = _mm_blendv_epi8(
                    _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel))), packed, pass);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pixel), _mm_packus_epi32(kept, kept));
        }
        else
        {
            const __m128i packed = _mm_and_si128(texels, w.alphaKept);
            if (_mm_test_all_ones(pass))
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel), packed);
            else
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel),
                                 _mm_blendv_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel)), packed, pass));
        }
        if constexpr (Depth != kNoDepth)
        {
            const __m128i word =
                Depth == kDepth16LessEqual
                    ? depthValue
                    : _mm_or_si128(_mm_andnot_si128(w.depthMask, depthRaw),
                                   _mm_and_si128(_mm_sll_epi32(depthValue, w.depthShift), w.depthMask));
            // Without the depth write every word is stored as it was read.
            const __m128i kept = _mm_blendv_epi8(depthRaw, word, _mm_and_si128(pass, w.zWrite));
            if (Depth == kDepth16LessEqual || in.depthBytes == 2)
                _mm_storel_epi64(reinterpret_cast<__m128i*>(depthPixel), _mm_packus_epi32(kept, kept));
            else
                _mm_storeu_si128(reinterpret_cast<__m128i*>(depthPixel), kept);
        }
    }
    else
    {
        alignas(16) i32 passes[4], r[4] = {}, g[4] = {}, b[4] = {}, a[4] = {};
        alignas(16) u32 argb[4], raws[4], values[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(passes), pass);
        _mm_store_si128(reinterpret_cast<__m128i*>(argb), texels);
        _mm_store_si128(reinterpret_cast<__m128i*>(raws), depthRaw);
        _mm_store_si128(reinterpret_cast<__m128i*>(values), depthValue);
        if (!in.flatDiffuse)
        {
            WideChannel(in.r, in.dr, k, r);
            WideChannel(in.g, in.dg, k, g);
            WideChannel(in.b, in.db, k, b);
            WideChannel(in.a, in.da, k, a);
        }
        for (u32 i = 0; i < 4; ++i)
            if (passes[i])
                FastShade<TB, XB>(in, px + i, argb[i],
                                  in.flatDiffuse ? in.fixedDiffuse : CColour{r[i], g[i], b[i], a[i]}, raws[i],
                                  values[i]);
    }
}

template <u32 TB, u32 XB, bool Linear, u32 Depth, bool Pass, u32 Shade, u32 Lanes>
__attribute__((target("avx2"))) void WideSpan(const CState& s, const CSetup& t, i64 fromY, i64 toY)
{
    CSpanInputs in(s, t, XB);
    CRowWalker row(t);
    if (!t.wideSafe)
    {
        // Values the lanes would not compute as FastPixel does (NaN, q of
        // 0, coordinates past 2^30): pixel by pixel.
        for (i64 py = fromY; py <= toY; ++py)
            if (row.Row(py))
            {
                in.SetRow(s, py, row.at);
                for (i64 px = row.lo; px <= row.hi; ++px)
                    FastPixel<TB, XB, Linear>(in, px, static_cast<double>(px - row.lo));
            }
        return;
    }
    CWideSpan w;
    w.Set();
    w.dz = _mm256_set1_pd(in.dz);
    w.dq = _mm256_set1_pd(in.dq);
    // In a wideSafe span q is positive (1 without perspective): q + 0 k
    // is q itself, never -0.
    w.affine = in.dq == 0.0;
    w.du = _mm256_set1_pd(in.du);
    w.dv = _mm256_set1_pd(in.dv);
    w.width = _mm256_set1_pd(static_cast<double>(in.texture.width));
    w.height = _mm256_set1_pd(static_cast<double>(in.texture.height));
    w.depthTop = _mm256_set1_pd(in.depthTop);
    w.depthMask = _mm_set1_epi32(static_cast<i32>(in.depthMask));
    w.depthShift = _mm_cvtsi32_si128(static_cast<i32>(in.depthShift));
    w.maskU = _mm_set1_epi32(in.texture.maskU);
    w.maskV = _mm_set1_epi32(in.texture.maskV);
    w.pitch = _mm_set1_epi32(static_cast<i32>(in.texture.pitch));
    w.alphaFill = _mm_set1_epi32(static_cast<i32>(in.texture.alphaFill));
    w.alphaFill256 = _mm256_broadcastsi128_si256(w.alphaFill);
    w.alphaRef = _mm_set1_epi32(static_cast<i32>(in.alphaRef));
    w.alphaKept = _mm_set1_epi32(static_cast<i32>(0x00FFFFFFu | (0xFF000000u & in.outAlpha)));
    w.alphaBits = _mm_set1_epi32(static_cast<i32>(0xFF000000u));
    w.alphaOpaque = _mm_set1_epi32(static_cast<i32>(0xFF000000u & ~in.outAlpha));
    if constexpr (TB == 2 && Pass)
    {
        // Red, green, blue and alpha lie at bits 16, 8, 0 and 24; a channel's
        // top `width` bits go to its shift (widths of at most 8: see
        // Encodes16).
        const CChannel* channels[4] = {&in.out->r, &in.out->g, &in.out->b, &in.out->a};
        constexpr i32 kAt[4] = {16, 8, 0, 24};
        for (u32 c = 0; c < 4; ++c)
        {
            const CChannel& channel = *channels[c];
            const i32 move = static_cast<i32>(channel.shift) - (kAt[c] + 8 - static_cast<i32>(channel.width));
            w.encodeLeft[c] = _mm_cvtsi32_si128(std::max(move, 0));
            w.encodeRight[c] = _mm_cvtsi32_si128(std::max(-move, 0));
            w.encodeMask[c] = _mm_set1_epi32(channel.width ? static_cast<i32>(channel.mask) : 0);
        }
    }
    w.texels = in.texture.pixels;
    w.below = in.texture.pixels + in.texture.pitch;
    w.wraps = WideWraps<XB>(in.texture);
    w.table = in.texture.table;
    if constexpr (Lanes != kWrapMasks)
    {
        w.axisU.Set(in.texture.addressU, in.texture.width);
        w.axisV.Set(in.texture.addressV, in.texture.height);
    }
    w.zCompare.Set(in.zFunc);
    w.alphaCompare.Set(in.alphaFunc);
    w.zWrite = in.zWrite ? w.ones : _mm_setzero_si128();
    w.asIs = in.passTexel;
    w.flatDiffuse = in.flatDiffuse;
    // Read only by the blending spans, which PickFastSpan picks for the
    // lanes' blends alone.
    w.blend = LaneBlend(in.srcBlend, in.destBlend);
    w.opaqueBlendsAsIs = w.blend == kBlendSourceAlpha || w.blend == kBlendPremultiplied;
    if constexpr (Pass)
    {
        // FastOperate's choices; any other operation keeps the diffuse colour.
        auto mul = [](DWORD op) { return op == D3DTOP_MODULATE; };
        auto mul2x = [](DWORD op) { return op == D3DTOP_MODULATE2X; };
        auto texel = [](DWORD op) { return op == D3DTOP_SELECTARG1; };
        auto diffuse = [](DWORD op) {
            return op != D3DTOP_MODULATE && op != D3DTOP_MODULATE2X && op != D3DTOP_SELECTARG1;
        };
        w.stageMul = WideStageLanes(in.colourOp, in.alphaOp, mul);
        w.stageMul2x = WideStageLanes(in.colourOp, in.alphaOp, mul2x);
        w.stageTexel = WideStageLanes(in.colourOp, in.alphaOp, texel);
        w.stageDiffuse = WideStageLanes(in.colourOp, in.alphaOp, diffuse);
        const CColour& c = in.fixedDiffuse;
        w.fixedDiffuse = _mm_set1_epi32(static_cast<i32>(static_cast<u32>(c.a) << 24 | static_cast<u32>(c.r) << 16 |
                                                         static_cast<u32>(c.g) << 8 | static_cast<u32>(c.b)));
    }
    const __m256d four = _mm256_set1_pd(4.0);
    for (i64 py = fromY; py <= toY; ++py)
    {
        if (!row.Row(py))
            continue;
        const i64 lo = row.lo, hi = row.hi;
        in.SetRow(s, py, row.at);
        w.z = _mm256_set1_pd(in.z);
        w.q = _mm256_set1_pd(in.q);
        w.invQ = _mm256_set1_pd(1.0 / in.q);
        w.u = _mm256_set1_pd(in.u);
        w.v = _mm256_set1_pd(in.v);
        w.row = in.row;
        w.depthRow = in.depthRow;
        i64 px = lo;
        // Whole numbers: the sums are exact.
        __m256d k = w.steps;
        for (; px + 3 <= hi; px += 4, k = _mm256_add_pd(k, four))
            WideGroup<TB, XB, Linear, Depth, Pass, Shade, Lanes>(in, w, px, k, w.ones);
        if (px > hi)
            continue;
        if (hi - lo >= 3)
        {
            // The last pixels as the group of the row's last four, the lanes
            // of those drawn already left out: they keep what they hold.
            const i64 last = hi - 3;
            const __m128i left = _mm_cmpgt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(static_cast<i32>(px - last - 1)));
            WideGroup<TB, XB, Linear, Depth, Pass, Shade, Lanes>(
                in, w, last, _mm256_add_pd(_mm256_set1_pd(static_cast<double>(last - lo)), w.steps), left);
            continue;
        }
        for (; px <= hi; ++px)
            FastPixel<TB, XB, Linear>(in, px, static_cast<double>(px - lo));
    }
}

// The specialised spans that the device's pickers choose from, each compiled
// in one file of softwarespans/ named after what it holds: for a target, a
// texture and a filter, the one-pixel span and, by addressing (Lanes), the
// four-pixel spans of every depth test (Depth) and shade (Pass, Shade), those
// that blend in the lanes in a file of their own. Spans without a texture
// address their texels through the masks alone.
#define HALCYTE_FAST_SPAN(prefix, TB, XB, Linear)                                                                  \
    prefix template void FastSpan<TB, XB, Linear>(const CState&, const CSetup&, i64, i64)
// The four-pixel spans that shade in the lanes without a blend, and the one
// that shades lane by lane (every state of a fast span).
#define HALCYTE_WIDE_SPANS_UNBLENDED(prefix, TB, XB, Linear, Depth, Lanes)                                          \
    prefix template void WideSpan<TB, XB, Linear, Depth, true, 0, Lanes>(const CState&, const CSetup&, i64, i64);  \
    prefix template void WideSpan<TB, XB, Linear, Depth, true, kShadeAlphaTest, Lanes>(const CState&, const CSetup&, \
                                                                                        i64, i64);                \
    prefix template void WideSpan<TB, XB, Linear, Depth, false, 0, Lanes>(const CState&, const CSetup&, i64, i64)
// The four-pixel spans that blend in the lanes.
#define HALCYTE_WIDE_SPANS_BLENDED(prefix, TB, XB, Linear, Depth, Lanes)                                            \
    prefix template void WideSpan<TB, XB, Linear, Depth, true, kShadeBlend, Lanes>(const CState&, const CSetup&, i64, \
                                                                                    i64);                         \
    prefix template void WideSpan<TB, XB, Linear, Depth, true, kShadeAlphaTest | kShadeBlend, Lanes>(                \
        const CState&, const CSetup&, i64, i64)
// Those `spans` of every depth test.
#define HALCYTE_WIDE_SPANS_DEPTHS(spans, prefix, TB, XB, Linear, Lanes)                                              \
    spans(prefix, TB, XB, Linear, kNoDepth, Lanes);                                                                   \
    spans(prefix, TB, XB, Linear, kDepth16LessEqual, Lanes);                                                          \
    spans(prefix, TB, XB, Linear, kDepthAny, Lanes)
#define HALCYTE_WIDE_SPANS(prefix, TB, XB, Linear, Lanes)                                                            \
    HALCYTE_WIDE_SPANS_DEPTHS(HALCYTE_WIDE_SPANS_UNBLENDED, prefix, TB, XB, Linear, Lanes);                           \
    HALCYTE_WIDE_SPANS_DEPTHS(HALCYTE_WIDE_SPANS_BLENDED, prefix, TB, XB, Linear, Lanes)
#define HALCYTE_UNTEXTURED_SPANS(prefix, TB)                                                                         \
    HALCYTE_FAST_SPAN(prefix, TB, 0, false);                                                                          \
    HALCYTE_WIDE_SPANS(prefix, TB, 0, false, kWrapMasks)
// 16-bit texels are addressed in the lanes; 32-bit ones through the masks
// too.
#define HALCYTE_TEXTURE16_SPANS(prefix, TB, Linear)                                                                  \
    HALCYTE_FAST_SPAN(prefix, TB, 2, Linear);                                                                         \
    HALCYTE_WIDE_SPANS(prefix, TB, 2, Linear, kLanesMasked);                                                          \
    HALCYTE_WIDE_SPANS(prefix, TB, 2, Linear, kLanesDivided)
#define HALCYTE_TEXTURE32_SPANS(prefix, TB, Linear)                                                                  \
    HALCYTE_FAST_SPAN(prefix, TB, 4, Linear);                                                                         \
    HALCYTE_WIDE_SPANS(prefix, TB, 4, Linear, kWrapMasks);                                                            \
    HALCYTE_WIDE_SPANS(prefix, TB, 4, Linear, kLanesMasked);                                                          \
    HALCYTE_WIDE_SPANS(prefix, TB, 4, Linear, kLanesDivided)

// softwarespans/Target16Untextured.cpp and Target32Untextured.cpp
HALCYTE_UNTEXTURED_SPANS(extern, 2);
HALCYTE_UNTEXTURED_SPANS(extern, 4);
// softwarespans/Target16Texture16PointLanesMasked.cpp and its neighbours: a
// file a target, texture, filter and addressing (the one-pixel span in the
// first of them), and beside it the lanes' blends of the same (the file of
// that name ending in Blended).
HALCYTE_TEXTURE16_SPANS(extern, 2, false);
HALCYTE_TEXTURE16_SPANS(extern, 2, true);
HALCYTE_TEXTURE32_SPANS(extern, 2, false);
HALCYTE_TEXTURE32_SPANS(extern, 2, true);
HALCYTE_TEXTURE16_SPANS(extern, 4, false);
HALCYTE_TEXTURE16_SPANS(extern, 4, true);
HALCYTE_TEXTURE32_SPANS(extern, 4, false);
HALCYTE_TEXTURE32_SPANS(extern, 4, true);
} // namespace SoftwareSpans

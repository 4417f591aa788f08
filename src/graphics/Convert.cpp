#include "graphics/Convert.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace
{
// Pixels are read and written at their format's depth: one byte, or
// little-endian words of 16 and 32 bits, or three bytes lowest first.
template <int Bytes> struct PixelIo;

template <> struct PixelIo<1>
{
    static u32 Read(const u8* p) { return *p; }
    static void Write(u8* p, u32 v) { *p = u8(v); }
};

template <> struct PixelIo<2>
{
    static u32 Read(const u8* p)
    {
        u16 v;
        std::memcpy(&v, p, 2);
        return v;
    }
    static void Write(u8* p, u32 v)
    {
        const u16 w = u16(v);
        std::memcpy(p, &w, 2);
    }
};

template <> struct PixelIo<3>
{
    static u32 Read(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16); }
    static void Write(u8* p, u32 v)
    {
        p[0] = u8(v);
        p[1] = u8(v >> 8);
        p[2] = u8(v >> 16);
    }
};

template <> struct PixelIo<4>
{
    static u32 Read(const u8* p)
    {
        u32 v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static void Write(u8* p, u32 v) { std::memcpy(p, &v, 4); }
};

// One channel of the channel rule with its shift split into a right and a
// left part (one of them 0), so the inner loops shift by loop-invariant
// amounts and never test a sign.
struct Move
{
    Move() = default;
    Move(u32 srcMask_, u32 dstMask_)
    {
        if (srcMask_ == 0 || dstMask_ == 0)
            return;
        const ChannelMove rule(srcMask_, dstMask_);
        srcMask = srcMask_;
        dstMask = dstMask_;
        right = rule.shift > 0 ? u32(rule.shift) : 0;
        left = rule.shift < 0 ? u32(-rule.shift) : 0;
    }

    u32 Apply(u32 p) const { return (((p & srcMask) >> right) << left) & dstMask; }

    u32 srcMask = 0;
    u32 dstMask = 0;
    u32 right = 0;
    u32 left = 0;
};

struct Extent
{
    u32 w;
    u32 h;
};

Extent CommonExtent(const CImage* dst, const CImage* src)
{
    return {std::min(dst->width, src->width), std::min(dst->height, src->height)};
}

// The RGB rule, worked out once per call.
struct RgbRule
{
    RgbRule(const CPixelFormat& dst, const CPixelFormat& src, bool keyed_, u32 key_)
        : red(src.redMask, dst.redMask), green(src.greenMask, dst.greenMask),
          blue(src.blueMask, dst.blueMask), key(key_)
    {
        const bool srcAlpha = src.Has(kPixelFormatAlpha);
        const bool dstAlpha = dst.Has(kPixelFormatAlpha);
        if (srcAlpha && dstAlpha)
        {
            alpha = Move(src.alphaMask, dst.alphaMask);
            moveAlpha = true;
        }
        else if (!srcAlpha)
        {
            // An opaque source gives opaque pixels; only such a source is keyed.
            opaque = dst.alphaMask;
            keyed = keyed_;
        }
    }

    Move red, green, blue, alpha;
    u32 opaque = 0;
    bool moveAlpha = false;
    bool keyed = false;
    u32 key = 0;
};

template <int SrcBytes, int DstBytes, bool MoveAlpha, bool Keyed>
void RgbLoop(CImage* dst, const CImage* src, const RgbRule& rule, Extent e)
{
    const Move r = rule.red, g = rule.green, b = rule.blue, a = rule.alpha;
    const u32 opaque = rule.opaque;
    const u32 key = rule.key;
    for (u32 y = 0; y < e.h; ++y)
    {
        const u8* s = src->PixelAddress(0, i32(y));
        u8* d = dst->PixelAddress(0, i32(y));
        for (u32 x = 0; x < e.w; ++x)
        {
            const u32 p = PixelIo<SrcBytes>::Read(s + x * SrcBytes);
            u32 v = r.Apply(p) | g.Apply(p) | b.Apply(p) | opaque;
            if constexpr (MoveAlpha)
                v |= a.Apply(p);
            if constexpr (Keyed)
                v = p == key ? 0 : v;
            PixelIo<DstBytes>::Write(d + x * DstBytes, v);
        }
    }
}

template <int SrcBytes, int DstBytes> void ConvertRgb(CImage* dst, const CImage* src, bool keyed, u32 key)
{
    const RgbRule rule(dst->format, src->format, keyed, key);
    const Extent e = CommonExtent(dst, src);
    if (rule.moveAlpha)
        RgbLoop<SrcBytes, DstBytes, true, false>(dst, src, rule, e);
    else if (rule.keyed)
        RgbLoop<SrcBytes, DstBytes, false, true>(dst, src, rule, e);
    else
        RgbLoop<SrcBytes, DstBytes, false, false>(dst, src, rule, e);
}

// The palette rule turned into a table of 256 destination pixels, so that the
// pixel loop is one lookup per index.
template <int PalBytes, int DstBytes>
void ConvertPal(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key)
{
    const CPixelFormat& pf = palette->format;
    const CPixelFormat& df = dst->format;
    const bool raw = pf == df && !keyed;
    const Move r(pf.redMask, df.redMask), g(pf.greenMask, df.greenMask), b(pf.blueMask, df.blueMask);
    const u32 count = std::min<u32>(256, GetPaletteEntryCount(palette));

    u32 table[256] = {};
    for (u32 i = 0; i < count; ++i)
    {
        const u32 entry = PixelIo<PalBytes>::Read(palette->data + i * PalBytes);
        if (raw)
            table[i] = entry;
        else if (keyed && i == key)
            table[i] = 0;
        else
            table[i] = r.Apply(entry) | g.Apply(entry) | b.Apply(entry) | df.alphaMask;
    }

    const Extent e = CommonExtent(dst, src);
    for (u32 y = 0; y < e.h; ++y)
    {
        const u8* s = src->PixelAddress(0, i32(y));
        u8* d = dst->PixelAddress(0, i32(y));
        for (u32 x = 0; x < e.w; ++x)
            PixelIo<DstBytes>::Write(d + x * DstBytes, table[s[x]]);
    }
}

void CopySameFormat(CImage* dst, const CImage* src)
{
    const u32 bytes = src->format.BytesPerPixel();
    const Extent e = CommonExtent(dst, src);
    if (bytes == 0 || e.w == 0 || e.h == 0)
        return;
    const i32 w = i32(e.w);
    // One block only when the rows of both images follow each other without
    // gaps over the width copied.
    if (src->pitch == w && dst->pitch == w)
    {
        std::memcpy(dst->data, src->data, std::size_t(bytes) * e.w * e.h);
        return;
    }
    for (u32 y = 0; y < e.h; ++y)
        std::memcpy(dst->PixelAddress(0, i32(y)), src->PixelAddress(0, i32(y)), std::size_t(bytes) * e.w);
}

// Float to integer with the processor's answer for values out of range
// (and NaN): the lowest 64-bit value.
i64 TruncateToI64(double v)
{
    if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0))
        return std::numeric_limits<i64>::min();
    return i64(v);
}

float ReadFloat(const u8* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// The 16-bit float depth: from v = depth × 2^31, the index of v's top bit
// over the 11 bits below it.
u32 PackFloatDepth16(float depth)
{
    const u32 v = u32(TruncateToI64(double(depth) * 2147483648.0));
    if (v == 0)
        return 0;
    const u32 e = 31 - u32(std::countl_zero(v));
    const u32 mantissa = e >= 11 ? (v >> (e - 11)) & 0x7FF : (v << (11 - e)) & 0x7FF;
    return e * 2048 + mantissa;
}

using RgbRoutine = void (*)(CImage*, const CImage*, bool, u32);
using PalRoutine = void (*)(CImage*, const CImage*, const CImage*, bool, u32);

void ConvertRgb8To8Inline(CImage* dst, const CImage* src, bool keyed, u32 key)
{
    ConvertRgb<1, 1>(dst, src, keyed, key);
}

void ConvertPal16To8Inline(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key)
{
    ConvertPal<2, 1>(dst, src, palette, keyed, key);
}

// Index of a depth of 8, 16, 24 or 32 bits; -1 for any other.
int DepthIndex(u32 bits)
{
    switch (bits)
    {
    case 8:
        return 0;
    case 16:
        return 1;
    case 24:
        return 2;
    case 32:
        return 3;
    default:
        return -1;
    }
}

const RgbRoutine s_RgbFamily[4][4] = {
    {ConvertRgb8To8Inline, ConvertRgb8To16, ConvertRgb8To24, ConvertRgb8To32},
    {ConvertRgb16To8, ConvertRgb16To16, ConvertRgb16To24, ConvertRgb16To32},
    {ConvertRgb24To8, ConvertRgb24To16, ConvertRgb24To24, ConvertRgb24To32},
    {ConvertRgb32To8, ConvertRgb32To16, ConvertRgb32To24, ConvertRgb32To32},
};

// Rows: palette depths 16, 24 and 32.
const PalRoutine s_PalFamily[3][4] = {
    {ConvertPal16To8Inline, ConvertPal16To16, ConvertPal16To24, ConvertPal16To32},
    {ConvertPal24To8, ConvertPal24To16, ConvertPal24To24, ConvertPal24To32},
    {ConvertPal32To8, ConvertPal32To16, ConvertPal32To24, ConvertPal32To32},
};
} // namespace

u32 GetPaletteEntryCount(const CImage* palette)
{
    const u64 count = (palette->height <= 1 || palette->pitch == i32(palette->width))
                          ? u64(palette->width) * palette->height
                          : u64(palette->width);
    return u32(std::min<u64>(count, 0xFFFFFFFFu));
}

void ConvertImage(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key)
{
    const CPixelFormat& df = dst->format;
    const CPixelFormat& sf = src->format;

    if (df == sf && !keyed)
    {
        CopySameFormat(dst, src);
        return;
    }

    if (sf.Has(kPixelFormatRgb) && df.Has(kPixelFormatRgb))
    {
        const int s = DepthIndex(sf.bitsPerPixel), d = DepthIndex(df.bitsPerPixel);
        if (s >= 0 && d >= 0)
            s_RgbFamily[s][d](dst, src, keyed, key);
        return;
    }

    if (palette && palette->format.Has(kPixelFormatRgb) && sf.Has(kPixelFormatPaletted) &&
        df.Has(kPixelFormatRgb))
    {
        if (sf.bitsPerPixel != 8)
            return;
        const int p = DepthIndex(palette->format.bitsPerPixel), d = DepthIndex(df.bitsPerPixel);
        if (p >= 1 && d >= 0)
            s_PalFamily[p - 1][d](dst, src, palette, keyed, key);
        return;
    }

    if (sf.Has(kPixelFormatDepth) && df.Has(kPixelFormatDepth))
        ConvertDepth(dst, src);
}

// clang-format off
void ConvertRgb8To16(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<1, 2>(dst, src, keyed, key); }
void ConvertRgb8To24(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<1, 3>(dst, src, keyed, key); }
void ConvertRgb8To32(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<1, 4>(dst, src, keyed, key); }
void ConvertRgb16To8(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<2, 1>(dst, src, keyed, key); }
void ConvertRgb16To16(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<2, 2>(dst, src, keyed, key); }
void ConvertRgb16To24(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<2, 3>(dst, src, keyed, key); }
void ConvertRgb16To32(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<2, 4>(dst, src, keyed, key); }
void ConvertRgb24To8(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<3, 1>(dst, src, keyed, key); }
void ConvertRgb24To16(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<3, 2>(dst, src, keyed, key); }
void ConvertRgb24To24(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<3, 3>(dst, src, keyed, key); }
void ConvertRgb24To32(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<3, 4>(dst, src, keyed, key); }
void ConvertRgb32To8(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<4, 1>(dst, src, keyed, key); }
void ConvertRgb32To16(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<4, 2>(dst, src, keyed, key); }
void ConvertRgb32To24(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<4, 3>(dst, src, keyed, key); }
void ConvertRgb32To32(CImage* dst, const CImage* src, bool keyed, u32 key) { ConvertRgb<4, 4>(dst, src, keyed, key); }

void ConvertPal16To16(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<2, 2>(dst, src, palette, keyed, key); }
void ConvertPal16To24(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<2, 3>(dst, src, palette, keyed, key); }
void ConvertPal16To32(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<2, 4>(dst, src, palette, keyed, key); }
void ConvertPal24To8(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<3, 1>(dst, src, palette, keyed, key); }
void ConvertPal24To16(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<3, 2>(dst, src, palette, keyed, key); }
void ConvertPal24To24(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<3, 3>(dst, src, palette, keyed, key); }
void ConvertPal24To32(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<3, 4>(dst, src, palette, keyed, key); }
void ConvertPal32To8(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<4, 1>(dst, src, palette, keyed, key); }
void ConvertPal32To16(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<4, 2>(dst, src, palette, keyed, key); }
void ConvertPal32To24(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<4, 3>(dst, src, palette, keyed, key); }
void ConvertPal32To32(CImage* dst, const CImage* src, const CImage* palette, bool keyed, u32 key) { ConvertPal<4, 4>(dst, src, palette, keyed, key); }
// clang-format on

void ConvertDepth(CImage* dst, const CImage* src)
{
    const CPixelFormat& df = dst->format;
    const CPixelFormat& sf = src->format;
    const bool srcInteger = sf.Has(kPixelFormatInteger);
    const bool dstInteger = df.Has(kPixelFormatInteger);
    // Integer depths are never read as floats: an integer source gives
    // nothing, whatever the destination.
    if (srcInteger || sf.bitsPerPixel != 32)
        return;

    const Extent e = CommonExtent(dst, src);
    if (dstInteger && df.bitsPerPixel == 32)
    {
        for (u32 y = 0; y < e.h; ++y)
        {
            const u8* s = src->PixelAddress(0, i32(y));
            u8* d = dst->PixelAddress(0, i32(y));
            for (u32 x = 0; x < e.w; ++x)
                PixelIo<4>::Write(d + 4 * x, u32(TruncateToI64(double(ReadFloat(s + 4 * x)) * 2147483648.0)));
        }
    }
    else if (dstInteger && df.bitsPerPixel == 16)
    {
        for (u32 y = 0; y < e.h; ++y)
        {
            const u8* s = src->PixelAddress(0, i32(y));
            u8* d = dst->PixelAddress(0, i32(y));
            for (u32 x = 0; x < e.w; ++x)
                PixelIo<2>::Write(d + 2 * x, u32(TruncateToI64(double(ReadFloat(s + 4 * x)) * 65535.0)));
        }
    }
    else if (!dstInteger && df.bitsPerPixel == 16)
    {
        for (u32 y = 0; y < e.h; ++y)
        {
            const u8* s = src->PixelAddress(0, i32(y));
            u8* d = dst->PixelAddress(0, i32(y));
            for (u32 x = 0; x < e.w; ++x)
                PixelIo<2>::Write(d + 2 * x, PackFloatDepth16(ReadFloat(s + 4 * x)));
        }
    }
}

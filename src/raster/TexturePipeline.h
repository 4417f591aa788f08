#pragma once
// The one pixel pipeline of the textured C spans. Every textured C row is an
// instance of TextureSpan under its own name, its options fixed at compile
// time: the texel (32-bit, 16-bit in the target's layout, or an 8-bit index
// into the palette table), the target's bytes per pixel, the 32-bit depth
// test, Linear or FastPerspective stepping, the colour key, the shade and
// the combination with the target pixel.
//
// Per pixel, in this order: depth test (z >= stored, unsigned, so equality
// passes), texel fetch, key, shade, combination, writes (depth by the copy
// members only, never for a key texel). u, v, z and i step on every pixel,
// drawn or not. The 16-bit colour operations work on each channel in place
// with its mask M and saturation constant S (every bit above the channel):
// a sum whose upper 16 bits are not all ones overflowed and gives M, a
// difference with bit 31 set gives 0, signed products shift arithmetically.
//
// Kept limits: a shade level outside 0..31 (a negative intensity, or the
// clip's last row extrapolated by the set-up) is clamped to 0..31, which
// also keeps the palette rows read inside the 35-row table; a Var amount is
// read as a signed 16-bit value clamped to 0..32 (a colour component below 0
// or above 1 given to SetVarColor).
//
// Only the Texture*Spans.cpp sources include this header, and the class
// rows' pipeline (ClassSpanPipeline.h) for its ECombine.
#include "raster/SpanContract.h"

#include <cstring>

namespace TexturePipeline
{
enum class ETexel : u8
{
    Texel32,  // u32 texels, 24- and 32-bit targets
    Texel16,  // u16 texels in the 16-bit target's layout
    Palette8, // u8 index into the palette table of u16 colours
};

enum class ECombine : u8
{
    Copy,
    Add,
    SrcSubDest,
    DestSubSrc,
    AddVar,
    SrcSubDestVar,
    DestSubSrcVar,
    Var, // blend: d + (s - d) x A / 32
};

struct CSpanOptions
{
    ETexel texel;
    u32 targetBytes; // 2, 3 or 4
    bool zi32;
    bool perspective;
    bool opacity;
    bool shade;
    ECombine combine;
};

// The twelve variants of the 16-bit families, in the table's order (1 to
// 12): key, shade, combination.
struct CVariant
{
    bool opacity;
    bool shade;
    ECombine combine;
};
inline constexpr CVariant kVariants[13] = {
    {false, false, ECombine::Copy}, // unused: variants count from 1
    {false, false, ECombine::Copy},
    {true, false, ECombine::Copy},
    {false, true, ECombine::Copy},
    {true, true, ECombine::Copy},
    {false, false, ECombine::Add},
    {false, false, ECombine::SrcSubDest},
    {false, false, ECombine::DestSubSrc},
    {false, false, ECombine::AddVar},
    {false, false, ECombine::SrcSubDestVar},
    {false, false, ECombine::DestSubSrcVar},
    {false, true, ECombine::Var},
    {true, true, ECombine::Var},
};

constexpr CSpanOptions Variant16(ETexel texel, bool zi32, bool perspective, int variant)
{
    const CVariant& v = kVariants[variant];
    return {texel, 2, zi32, perspective, v.opacity, v.shade, v.combine};
}

constexpr CSpanOptions Variant32(u32 targetBytes, bool zi32, bool perspective, bool opacity, bool shade)
{
    return {ETexel::Texel32, targetBytes, zi32, perspective, opacity, shade, ECombine::Copy};
}

// One channel of a 16-bit pixel: mask and saturation constant.
struct CChannel
{
    u32 m;
    u32 sat;
};

inline u32 Saturated(u32 sum, u32 m)
{
    return (sum >> 16) == 0xFFFFu ? sum : m;
}
inline u32 Floored(u32 difference)
{
    return difference & 0x80000000u ? 0u : difference;
}

template <ECombine C> inline u32 CombineChannel(u32 s, u32 d, CChannel c, u32 a)
{
    const u32 sm = s & c.m, dm = d & c.m;
    if constexpr (C == ECombine::Add)
        return Saturated(dm + (s | c.sat), c.m);
    else if constexpr (C == ECombine::SrcSubDest)
        return Floored(sm - dm);
    else if constexpr (C == ECombine::DestSubSrc)
        return Floored(dm - sm);
    else if constexpr (C == ECombine::Var)
        return u32((i32(sm - dm) * i32(a)) >> 5) + dm;
    else if constexpr (C == ECombine::AddVar)
        return Saturated((dm | c.sat) + ((sm * a) >> 4), c.m);
    else if constexpr (C == ECombine::SrcSubDestVar)
        return Floored((Saturated(((sm * a) >> 4) + c.sat, c.m) & c.m) - dm);
    else if constexpr (C == ECombine::DestSubSrcVar)
        return Floored(dm - ((sm * a) >> 4));
    else
        return s;
}

inline u32 VarAmount(u16 amount)
{
    const i32 a = i16(amount);
    return u32(a < 0 ? 0 : a > 32 ? 32 : a);
}

// The render state a span reads, copied to locals once per span so that the
// pixel loop keeps it in registers (its stores could otherwise alias it).
struct CSpanState
{
    CSpanState()
    {
        const RasterStateRecord& s = RasterState;
        texels = s.textureData;
        palette = s.palette;
        uMask = s.uMask[0];
        vMask = s.vMask[0];
        texShift = s.texShift;
        key = s.colorKey;
        red = {s.redMask, s.redSat};
        green = {s.greenMaskLow, s.greenSat};
        varRed = VarAmount(s.varRed);
        varGreen = VarAmount(s.varGreen);
        varBlue = VarAmount(s.varBlue);
        dz = u32(s.dwdxFixed);
        di = u32(s.didxFixed);
    }
    const u8* texels;
    const u8* palette;
    u32 uMask, vMask, texShift, key;
    CChannel red, green;
    static constexpr CChannel blue = {0x001Fu, 0xFFFFFFE0u};
    u32 varRed, varGreen, varBlue;
    u32 dz, di;
};

// The stepped values of a span: target and depth addresses, z and i.
struct CSpanCursor
{
    u8* dst;
    u8* zp;
    u32 z;
    u32 i;
};

inline u32 ShadeLevel(u32 i)
{
    return SpanContract::ShadeLevel(i32(i));
}

// The 16-bit source colour combined with the target pixel d.
template <ECombine C> inline u32 Combine16(const CSpanState& st, u32 s, u32 d)
{
    return (CombineChannel<C>(s, d, st.red, st.varRed) & st.red.m) |
           (CombineChannel<C>(s, d, st.green, st.varGreen) & st.green.m) |
           (CombineChannel<C>(s, d, CSpanState::blue, st.varBlue) & CSpanState::blue.m);
}

inline u32 Shade16(const CSpanState& st, u32 s, u32 level)
{
    return ((((s & st.red.m) * level) >> 5) & st.red.m) | ((((s & st.green.m) * level) >> 5) & st.green.m) |
           ((((s & 0x1Fu) * level) >> 5) & 0x1Fu);
}

// Bytes 0 to 2 each times level / 32, byte 3 cleared.
inline u32 Shade32(u32 t, u32 level)
{
    return ((((t & 0x00FF00FFu) * level) >> 5) & 0x00FF00FFu) |
           ((((t & 0x0000FF00u) * level) >> 5) & 0x0000FF00u);
}

// n pixels from the cursor with the packed coordinates u, v and their steps.
template <CSpanOptions O>
[[gnu::always_inline]] inline void Run(const CSpanState& st, CSpanCursor& c, i32 n, u32 u, u32 v, u32 du,
                                       u32 dv)
{
    u8* dst = c.dst;
    u8* zp = c.zp;
    u32 z = c.z, i = c.i;
    const u32 uMask = st.uMask, vMask = st.vMask, texShift = st.texShift;
    for (i32 k = 0; k < n; ++k)
    {
        bool pass = true;
        if constexpr (O.zi32)
            pass = z >= SpanContract::Load32(zp);
        if (pass)
        {
            const u32 index = ((u & uMask) | (v & vMask)) >> texShift;
            u32 t;
            if constexpr (O.texel == ETexel::Texel32)
                t = SpanContract::Load32(st.texels + std::size_t(index) * 4);
            else if constexpr (O.texel == ETexel::Texel16)
                t = SpanContract::Load16(st.texels + std::size_t(index) * 2);
            else
                t = st.texels[index];
            if (!O.opacity || t != st.key)
            {
                if constexpr (O.texel == ETexel::Texel32)
                {
                    if constexpr (O.shade)
                        t = Shade32(t, ShadeLevel(i));
                    if constexpr (O.targetBytes == 4)
                        SpanContract::Store32(dst, t);
                    else
                        std::memcpy(dst, &t, 3);
                }
                else
                {
                    u32 s;
                    if constexpr (O.texel == ETexel::Palette8)
                    {
                        // Row 0 plain, row level + 3 shaded: the table holds the
                        // shaded colours.
                        const u32 row = O.shade ? (ShadeLevel(i) + 3) << 8 : 0;
                        s = SpanContract::Load16(st.palette + std::size_t(row + t) * 2);
                    }
                    else
                    {
                        s = t;
                        if constexpr (O.shade)
                            s = Shade16(st, s, ShadeLevel(i));
                    }
                    if constexpr (O.combine != ECombine::Copy)
                        s = Combine16<O.combine>(st, s, SpanContract::Load16(dst));
                    SpanContract::Store16(dst, s);
                }
                if constexpr (O.zi32 && O.combine == ECombine::Copy)
                    SpanContract::Store32(zp, z);
            }
        }
        dst += O.targetBytes;
        if constexpr (O.zi32)
        {
            zp += 4;
            z += st.dz;
        }
        if constexpr (O.shade)
            i += st.di;
        u = (u & uMask) + du;
        v += dv;
    }
    c.dst = dst;
    c.zp = zp;
    c.z = z;
    c.i = i;
}

// The span [spanFirstX, spanEndX) of the current row.
template <CSpanOptions O> [[gnu::always_inline]] inline void TextureSpan()
{
    const RasterStateRecord& s = RasterState;
    const CSpanState st;
    const i32 n = s.spanEndX - s.spanFirstX;
    CSpanCursor c{s.targetLine + std::ptrdiff_t(s.spanFirstX) * O.targetBytes,
                  O.zi32 ? s.depthLine + std::ptrdiff_t(s.spanFirstX) * 4 : nullptr, 0, 0};
    const double d = SpanContract::Distance();
    if constexpr (O.shade)
        c.i = u32(SpanContract::Intensity(d));
    if constexpr (!O.perspective)
    {
        if constexpr (O.zi32)
            c.z = SpanContract::LinearDepth(d);
        u32 u, v;
        SpanContract::LinearStart(d, u, v);
        Run<O>(st, c, n, u, v, s.dudxFixed, s.dvdxFixed);
    }
    else
    {
        SpanContract::CPerspectiveWalk walk;
        walk.Begin(d, n);
        if constexpr (O.zi32)
            c.z = walk.Depth();
        u32 u, v, du, dv;
        for (i32 b = walk.Blocks(); b > 0; --b)
        {
            walk.NextBlock(u, v, du, dv);
            Run<O>(st, c, 32, u, v, du, dv);
        }
        if (walk.Rest())
        {
            walk.Tail(u, v, du, dv);
            Run<O>(st, c, walk.Rest(), u, v, du, dv);
        }
    }
}
} // namespace TexturePipeline

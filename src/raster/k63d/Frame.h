#pragma once
// The frame of the 3DNow! class: one set-up and one scan loop per
// interpolated attribute set, instantiated under the class's names in
// Setups.cpp. Include only from sources built with -frounding-math.
//
// The set-up prepares each fan entry once (x, y + 0.5; u, v times the
// texture scale, and times z for perspective; the intensity min(i, 1) x
// 32767; z x 2^31 for linear depth), keeps trunc(y) of the current
// triangle's slots in SetupState.row0..2, classifies the triangle by those
// line indices, rejects and clamps it by lines, builds its edges sampled at
// the centre of their first line and hands the first part to the scan loop
// (RasterState.scan) through SetupState.leftEdge, rightEdge and partEndRow.
// The scan loop derives the gradients once per triangle and calls
// RasterState.span per line whose clamped range [spanLeft, spanRight) is not
// empty, with the left edge in SetupState.leftEdge. A line is drawn when its
// centre lies in (top y, bottom y], a pixel when its centre lies in (left x,
// right x]. All arithmetic is f32, rounded to nearest.
#include "raster/ClassFrame.h"
#include "raster/SetupState.h"
#include "raster/TriangleSetup.h"
#include "raster/k63d/Numerics.h"

#include <cstddef>
#include <cstdint>
#include <xmmintrin.h>

namespace K63D
{
enum : u32
{
    kTexture = 0x1,     // u, v
    kPerspective = 0x2, // z = 1/w interpolated, u and v times z
    kIntensity = 0x4,   // the vertex's blue, min(blue, 1) x 32767
    kDepth = 0x8,       // "Zi32": a 32-bit depth line and zStep
    kDepthOnly = 0x10,  // x and z alone, no target line
    kShadow = 0x20,     // x alone, both lines and the shadow row values
};

template <u32 K> struct Kind
{
    static constexpr bool texture = (K & kTexture) != 0;
    static constexpr bool perspective = (K & kPerspective) != 0;
    static constexpr bool intensity = (K & kIntensity) != 0;
    static constexpr bool depth = (K & (kDepth | kDepthOnly)) != 0;
    static constexpr bool z = perspective || depth;
    static constexpr bool zScaled = depth && !perspective;
    static constexpr bool shadow = (K & kShadow) != 0;
    static constexpr bool targetLine = (K & kDepthOnly) == 0;
    static constexpr bool depthLine = depth || shadow;
    // The depth and shadow images are checked as the processor-class frame
    // checks them.
    static constexpr u32 frameKind = (depth ? u32(ClassFrame::kDepth) : 0u) | (shadow ? u32(ClassFrame::kShadow) : 0u);
};

template <u32 K> void Prepare(CRasterVertex& v, i32& line)
{
    using T = Kind<K>;
    const RasterStateRecord& s = RasterState;
    v.x = v.x + 0.5f;
    v.y = v.y + 0.5f;
    if constexpr (T::texture)
    {
        v.u = v.u * s.uScale;
        v.v = v.v * s.vScale;
        if constexpr (T::perspective)
        {
            v.u = v.u * v.w;
            v.v = v.v * v.w;
        }
    }
    if constexpr (T::intensity)
        v.c2 = (v.c2 > 1.0f ? 1.0f : v.c2) * 32767.0f; // not raised below 0
    if constexpr (T::zScaled)
        v.w = Scale31(v.w);
    line = Cvt(v.y);
}

// The edge from the upper vertex a to the lower vertex b, active from line
// `first` (already clamped) to `end`, sampled at the centre of line first.
// An edge that can only be a right edge gets x and dxdy alone; the other
// fields keep what an earlier triangle left.
template <u32 K>
void BuildEdge(const CRasterVertex& a, const CRasterVertex& b, i32 first, i32 end, EdgeRecord& e, bool xOnly)
{
    using T = Kind<K>;
    e.firstRow = first;
    e.endRow = end;
    const float r = Rcp(b.y - a.y);
    const float t = float(first + 1) - a.y;
    e.dxdy = (b.x - a.x) * r;
    e.x = a.x + e.dxdy * t;
    if (xOnly)
        return;
    if constexpr (T::z)
    {
        e.dqdy = (b.w - a.w) * r;
        e.q = a.w + e.dqdy * t;
    }
    if constexpr (T::texture)
    {
        e.dudy = (b.u - a.u) * r;
        e.dvdy = (b.v - a.v) * r;
        e.u = a.u + e.dudy * t;
        e.v = a.v + e.dvdy * t;
    }
    if constexpr (T::intensity)
    {
        e.didy = (b.c2 - a.c2) * r;
        e.intensity = a.c2 + e.didy * t;
    }
}

template <u32 K> void StepLeft(EdgeRecord& e)
{
    using T = Kind<K>;
    e.x = e.x + e.dxdy;
    if constexpr (T::z)
        e.q = e.q + e.dqdy;
    if constexpr (T::texture)
    {
        e.u = e.u + e.dudy;
        e.v = e.v + e.dvdy;
    }
    if constexpr (T::intensity)
        e.intensity = e.intensity + e.didy;
}

// One triangle of the fan: slots 0, 1, 2 with their line indices.
template <u32 K> void DrawOne(CRasterVertex* p0, CRasterVertex* p1, CRasterVertex* p2)
{
    using T = Kind<K>;
    RasterStateRecord& s = RasterState;
    CSetupState& ss = SetupState;
    CRasterVertex* p[3] = {p0, p1, p2};
    const i32 y[3] = {ss.row0, ss.row1, ss.row2};
    if (y[0] == y[1] && y[1] == y[2])
        return;
    const i32 clipTop = s.clipTop, clipBottom = s.clipBottom1;
    EdgeRecord& eLong = ss.edgeA;
    EdgeRecord& eUpper = ss.edgeB;
    EdgeRecord& eLower = ss.edgeC;
    EdgeRecord *left = nullptr, *right = nullptr;
    ss.nextLeftEdge = nullptr;
    ss.nextRightEdge = nullptr;
    i32 partEnd = 0;
    const bool distinct = y[0] != y[1] && y[1] != y[2] && y[0] != y[2];
    if (distinct)
    {
        // Distinct indices: top, middle and bottom by order.
        int t = 0, b = 0;
        for (int i = 1; i < 3; ++i)
        {
            if (y[i] < y[t])
                t = i;
            if (y[i] > y[b])
                b = i;
        }
        const int m = 3 - t - b;
        const i32 top = y[t], middle = y[m], bottom = y[b];
        if (top >= clipBottom || bottom <= clipTop)
            return;
        const i32 first = std::max(top, clipTop);
        const i32 bottomEnd = std::min(bottom, clipBottom);
        BuildEdge<K>(*p[t], *p[b], first, bottomEnd, eLong, false);
        if (middle <= clipTop)
        {
            // The upper part lies above the window: one part from clipTop,
            // the lower edge sampled there.
            BuildEdge<K>(*p[m], *p[b], clipTop, bottomEnd, eUpper, false);
            const bool longRight = Greater(eLong.x, eUpper.x);
            left = longRight ? &eUpper : &eLong;
            right = longRight ? &eLong : &eUpper;
            partEnd = bottomEnd;
        }
        else
        {
            const i32 middleEnd = std::min(middle, clipBottom);
            BuildEdge<K>(*p[t], *p[m], first, middleEnd, eUpper, false);
            const bool longRight = Greater(eLong.dxdy, eUpper.dxdy);
            left = longRight ? &eUpper : &eLong;
            right = longRight ? &eLong : &eUpper;
            partEnd = middleEnd;
            if (middleEnd != clipBottom)
            {
                // The lower edge carries the attributes only as a left edge.
                BuildEdge<K>(*p[m], *p[b], middleEnd, bottomEnd, eLower, !longRight);
                ss.nextLeftEdge = longRight ? &eLower : &eLong;
                ss.nextRightEdge = longRight ? &eLong : &eLower;
            }
        }
    }
    else
    {
        // Two indices equal: the odd one out is the apex (flat bottom, when
        // it is the top) or the bottom (flat top). P is the vertex of the
        // pair with the higher slot, Q the other.
        int odd, pSlot, qSlot;
        if (y[0] == y[1])
            odd = 2, pSlot = 1, qSlot = 0;
        else if (y[0] == y[2])
            odd = 1, pSlot = 2, qSlot = 0;
        else
            odd = 0, pSlot = 2, qSlot = 1;
        const bool flatTop = y[odd] > y[pSlot];
        const i32 top = flatTop ? y[pSlot] : y[odd], bottom = flatTop ? y[odd] : y[pSlot];
        if (top >= clipBottom || bottom <= clipTop)
            return;
        const i32 first = std::max(top, clipTop);
        partEnd = std::min(bottom, clipBottom);
        bool pRight;
        if (flatTop)
        {
            // Both edges run down to the apex; the one with the greater x
            // at the first line is right, a being P's.
            BuildEdge<K>(*p[pSlot], *p[odd], first, partEnd, eLong, false);
            BuildEdge<K>(*p[qSlot], *p[odd], first, partEnd, eUpper, false);
            pRight = Greater(eLong.x, eUpper.x);
        }
        else
        {
            // Both edges leave the apex: the greater slope is right, also
            // when P and Q lie at different heights within their line.
            BuildEdge<K>(*p[odd], *p[pSlot], first, partEnd, eLong, false);
            BuildEdge<K>(*p[odd], *p[qSlot], first, partEnd, eUpper, false);
            pRight = Greater(eLong.dxdy, eUpper.dxdy);
        }
        left = pRight ? &eUpper : &eLong;
        right = pRight ? &eLong : &eUpper;
    }
    ss.leftEdge = left;
    ss.rightEdge = right;
    ss.partEndRow = partEnd;
    const i32 y0 = left->firstRow;
    if constexpr (T::targetLine)
        ss.destLine = s.targetData + std::ptrdiff_t(y0) * s.targetRowBytes;
    if constexpr (T::depthLine)
        ss.depthLine = s.depthData + std::ptrdiff_t(y0) * s.depthRowBytes;
    s.scan();
    ss.nextLeftEdge = nullptr;
}

// The bytes of the texels that the current row's span reads: 4 for
// Texture32, 1 for Texture8 (indices into the shade table in front of the
// texels, which selection requires), 2 otherwise.
inline u32 RowTexelBytes()
{
    const u32 f = RasterState.currentFlags;
    return (f & 0x4000) ? 4u : (f & 0x8000) ? 1u : 2u;
}

// Texture rows read texels of their own size over the whole index space of
// the bound texture (rows 2^lw texels apart, pitch = width): a texture of
// smaller texels, or none, draws nothing.
template <u32 K> bool TextureCovers()
{
    using T = Kind<K>;
    if constexpr (T::texture)
    {
        const RasterStateRecord& s = RasterState;
        const u32 bytes = s.texelBytes;
        if (!s.textureData || s.texWidth == 0 || s.texturePitch != i32(s.texWidth) || bytes < RowTexelBytes() ||
            !std::has_single_bit(bytes) ||
            s.texPitchShift != u32(std::countr_zero(s.texWidth)) + u32(std::countr_zero(bytes)))
            return false;
    }
    return true;
}

// The whole fan, vertex 0 shared. A fan of fewer than three entries or an
// empty clip draws nothing; the caller's MXCSR and x87 word are unchanged.
template <u32 K> void Setup()
{
    using T = Kind<K>;
    const RasterStateRecord& s = RasterState;
    if (!CanDraw() || !ClassFrame::ImagesCover<T::frameKind>() || !TextureCovers<K>() ||
        s.clipBottom1 <= s.clipTop || s.clipRight1 <= s.clipLeft)
        return;
    const std::ptrdiff_t count = FanCount();
    if (count < 3)
        return;
    CNearestMode mode;
    CSetupState& ss = SetupState;
    Prepare<K>(RasterVertex[0], ss.row0);
    Prepare<K>(RasterVertex[1], ss.row1);
    for (std::ptrdiff_t c = 2; c < count; ++c)
    {
        Prepare<K>(RasterVertex[c], ss.row2);
        DrawOne<K>(&RasterVertex[0], &RasterVertex[c - 1], &RasterVertex[c]);
        ss.row1 = ss.row2;
    }
}

template <u32 K> void Gradients(const EdgeRecord& l, const EdgeRecord& r)
{
    using T = Kind<K>;
    RasterStateRecord& s = RasterState;
    CSetupState& ss = SetupState;
    const float rx = Rcp(r.dxdy - l.dxdy);
    if constexpr (T::texture)
    {
        s.dudx = (r.dudy - l.dudy) * rx;
        s.dvdx = (r.dvdy - l.dvdy) * rx;
        if constexpr (T::perspective)
        {
            s.dudx32 = s.dudx * 32.0f;
            s.dvdx32 = s.dvdx * 32.0f;
        }
        else
        {
            ss.dudxFixed = i32(u32(Cvt(s.dudx)) << 6);
            ss.dvdxFixed = i32(u32(Cvt(s.dvdx)) << 6);
            ss.dudxPair[0] = ss.dudxPair[1] = i32(u32(ss.dudxFixed) * 2u);
            ss.dvdxPair[0] = ss.dvdxPair[1] = i32(u32(ss.dvdxFixed) * 2u);
        }
    }
    if constexpr (T::z)
    {
        s.dwdx = (r.dqdy - l.dqdy) * rx;
        if constexpr (T::perspective)
            s.dwdx32 = s.dwdx * 32.0f;
        if constexpr (T::depth)
            ss.dqdxFixed = T::perspective ? Cvt(Scale31(s.dwdx)) : Cvt(s.dwdx);
    }
    if constexpr (T::intensity)
    {
        s.didx = (r.didy - l.didy) * rx;
        ss.didxFixed = Cvt(s.didx) & 0xFFFF;
        const u16 pair = u16(u32(ss.didxFixed) * 2u);
        for (u16& lane : ss.didxPair)
            lane = pair;
    }
}

inline void StepShadowRow()
{
    RasterStateRecord& s = RasterState;
    const float* m = s.shadowMatrix;
    s.shadowRowC = s.shadowRowC + m[0];
    s.shadowRowA = s.shadowRowA + m[2];
    s.shadowRowB = s.shadowRowB + m[3];
}

template <u32 K> void Scan()
{
    using T = Kind<K>;
    RasterStateRecord& s = RasterState;
    CSetupState& ss = SetupState;
    EdgeRecord* left = ss.leftEdge;
    EdgeRecord* right = ss.rightEdge;
    if constexpr (T::shadow)
    {
        // The row values of the first line, at its integer index.
        const float* m = s.shadowMatrix;
        const float y0 = float(left->firstRow);
        s.shadowRowC = m[0] * y0 + m[8];
        s.shadowRowA = m[2] * y0 + m[10];
        s.shadowRowB = m[3] * y0 + m[11];
    }
    else
        Gradients<K>(*left, *right);
    const float firstColumn = s.clipLeftF, endColumn = s.clipRight1F[0];
    ss.rowsLeft = ss.partEndRow - left->firstRow;
    for (;;)
    {
        while (ss.rowsLeft > 0)
        {
            // The clamp first, so that the conversion stays inside the window
            // whatever the edges hold (a NaN clamps to the window's side).
            const float xl = left->x > firstColumn ? left->x : firstColumn;
            const float xr = right->x < endColumn ? right->x : endColumn;
            ss.spanLeft = Cvt(xl);
            ss.spanRight = Cvt(xr);
            ss.leftEdge = left;
            if constexpr (T::depthLine && T::targetLine)
            {
                // The next line's first depth cells (4 bytes each), fetched
                // while this line is drawn: a triangle's lines lie in other
                // cache lines, and the span waits on each one's first read.
                const std::uintptr_t next = std::uintptr_t(ss.depthLine) + std::uintptr_t(s.depthRowBytes) +
                                            std::uintptr_t(std::intptr_t(ss.spanLeft) * 4);
                _mm_prefetch(reinterpret_cast<const char*>(next), _MM_HINT_T0);
            }
            if (ss.spanLeft < ss.spanRight)
                s.span();
            if constexpr (T::targetLine)
                ss.destLine += s.targetRowBytes;
            if constexpr (T::depthLine)
                ss.depthLine += s.depthRowBytes;
            if (--ss.rowsLeft <= 0)
                break;
            right->x = right->x + right->dxdy;
            StepLeft<K>(*left);
            if constexpr (T::shadow)
                StepShadowRow();
        }
        right->x = right->x + right->dxdy;
        if (!ss.nextLeftEdge)
            return;
        if (ss.nextLeftEdge == left)
        {
            StepLeft<K>(*left);
            right = ss.nextRightEdge;
        }
        else
            left = ss.nextLeftEdge;
        if constexpr (T::shadow)
            StepShadowRow();
        ss.leftEdge = left;
        ss.rightEdge = right;
        ss.nextLeftEdge = nullptr;
        ss.rowsLeft = right->endRow - ss.partEndRow;
    }
}
} // namespace K63D

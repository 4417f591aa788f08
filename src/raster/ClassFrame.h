#pragma once
// The frame that the MMX and Pentium II set-ups and row walkers share: one
// template per interpolated attribute set, instantiated under the names of
// the routine table's rows (mmx/SetupsMX.cpp, pii/SetupsII.cpp). Include it
// only from sources built with -frounding-math: it computes in the mode that
// CTowardZeroMode holds.
//
// The set-up prepares each fan entry once (x, y + 0.5; the attribute
// scalings), orders each triangle by integer row (trunc of the biased y),
// rejects and clips it by rows, pre-steps its edges to the centre of their
// first row and calls the row walker (RasterState.scan). The walker derives
// the x gradients with one division, then for each row forms the clipped
// span [max(trunc(left.x), clipLeft), min(trunc(right.x), clipRight)) and
// calls RasterState.span when it is not empty. A row r is drawn when
// yTop < r + 0.5 <= yBottom, a column c when xLeft < c + 0.5 <= xRight.
#include "raster/SetupState.h"
#include "raster/TriangleSetup.h"

#include <algorithm>
#include <cstddef>

namespace ClassFrame
{
enum : u32
{
    kTexture = 0x1,     // u, v
    kPerspective = 0x2, // q interpolated, u and v times q
    kIntensity = 0x4,   // the vertex's blue x 32767
    kDepth = 0x8,       // "Zi32": a 32-bit depth line and step
    kDepthOnly = 0x10,  // depth alone; no target line
    kShadow = 0x20,     // x alone; the shadow lanes per row
    kPentiumII = 0x100, // the Pentium II forms of the side decisions
};

template <u32 K> struct Kind
{
    static constexpr bool texture = (K & kTexture) != 0;
    static constexpr bool perspective = (K & kPerspective) != 0;
    static constexpr bool intensity = (K & kIntensity) != 0;
    static constexpr bool depth = (K & (kDepth | kDepthOnly)) != 0;
    static constexpr bool q = perspective || depth;
    // Linear depth: q x 2^31 at preparation, so that q is the depth value.
    static constexpr bool qScaled = depth && !perspective;
    static constexpr bool destLine = (K & kDepthOnly) == 0;
    static constexpr bool depthLine = depth || (K & kShadow) != 0;
    static constexpr bool shadow = (K & kShadow) != 0;
    static constexpr bool pentiumII = (K & kPentiumII) != 0;
};

template <u32 K> void Prepare(CRasterVertex& v, i32& row)
{
    using T = Kind<K>;
    const RasterStateRecord& s = RasterState;
    v.x = float(double(v.x) + 0.5);
    v.y = float(double(v.y) + 0.5);
    if constexpr (T::texture)
    {
        // One rounding, at the store.
        if constexpr (T::perspective)
        {
            v.u = float(double(v.u) * double(s.uScale) * double(v.w));
            v.v = float(double(v.v) * double(s.vScale) * double(v.w));
        }
        else
        {
            v.u = float(double(v.u) * double(s.uScale));
            v.v = float(double(v.v) * double(s.vScale));
        }
    }
    if constexpr (T::qScaled)
        v.w = ScaleExponent31(v.w);
    if constexpr (T::intensity)
        v.c2 = float(double(v.c2) * 32767.0); // not clamped
    row = ClassTrunc(v.y);
}

// The edge from its upper vertex p to its lower vertex b, pre-stepped to the
// centre of row f. Each slope is stored as f32; the first-row values come
// from the unrounded slope.
template <u32 K>
void BuildEdge(const CRasterVertex& p, const CRasterVertex& b, i32 f, i32 end, EdgeRecord& e, bool xOnly)
{
    using T = Kind<K>;
    e = EdgeRecord{};
    e.firstRow = f;
    e.endRow = end;
    const double inv = 1.0 / (double(b.y) - double(p.y));
    const double prestep = (double(f) + 1.0) - double(p.y);
    const auto attribute = [&](float top, float bottom, float& value, float& slope)
    {
        const double d = (double(bottom) - double(top)) * inv;
        slope = float(d);
        value = float(double(top) + d * prestep);
    };
    attribute(p.x, b.x, e.x, e.dxdy);
    if (xOnly)
        return;
    if constexpr (T::q)
        attribute(p.w, b.w, e.q, e.dqdy);
    if constexpr (T::texture)
    {
        attribute(p.u, b.u, e.u, e.dudy);
        attribute(p.v, b.v, e.v, e.dvdy);
    }
    if constexpr (T::intensity)
        attribute(p.c2, b.c2, e.intensity, e.didy);
}

template <u32 K> void StepLeft(EdgeRecord& e)
{
    using T = Kind<K>;
    e.x += e.dxdy;
    if constexpr (T::q)
        e.q += e.dqdy;
    if constexpr (T::texture)
    {
        e.u += e.dudy;
        e.v += e.dvdy;
    }
    if constexpr (T::intensity)
        e.intensity += e.didy;
}

inline void StepShadowLanes()
{
    RasterStateRecord& s = RasterState;
    s.shadowRowC += s.shadowMatrix[0];
    s.shadowRowA += s.shadowMatrix[2];
    s.shadowRowB += s.shadowMatrix[3];
}

template <u32 K> void DrawOne(CRasterVertex* a, CRasterVertex* b, CRasterVertex* c, i32 ra, i32 rb, i32 rc)
{
    using T = Kind<K>;
    RasterStateRecord& s = RasterState;
    CSetupState& ss = SetupState;
    // Ascending integer rows; equal rows keep their fan order.
    CRasterVertex* v[3] = {a, b, c};
    i32 r[3] = {ra, rb, rc};
    const auto order = [&](int i, int j)
    {
        if (r[j] < r[i])
        {
            std::swap(r[i], r[j]);
            std::swap(v[i], v[j]);
        }
    };
    order(0, 1);
    order(1, 2);
    order(0, 1);
    if (r[0] == r[2])
        return;
    const i32 clipTop = s.clipTop, clipBottom = s.clipBottom1;
    if (r[0] >= clipBottom || r[2] <= clipTop)
        return;
    const i32 first = std::max(r[0], clipTop);
    EdgeRecord& eA = ss.edgeA;
    EdgeRecord& eB = ss.edgeB;
    EdgeRecord& eC = ss.edgeC;
    EdgeRecord *left = nullptr, *right = nullptr, *nextLeft = nullptr, *nextRight = nullptr;
    i32 partEnd = 0;
    if (r[0] < r[1] && r[1] < r[2])
    {
        const i32 bottomEnd = std::min(r[2], clipBottom);
        if (r[1] > clipTop)
        {
            const i32 middleEnd = std::min(r[1], clipBottom);
            BuildEdge<K>(*v[0], *v[2], first, bottomEnd, eA, false); // long
            BuildEdge<K>(*v[0], *v[1], first, middleEnd, eB, false); // upper
            const bool longRight = eA.dxdy > eB.dxdy;
            left = longRight ? &eB : &eA;
            right = longRight ? &eA : &eB;
            partEnd = middleEnd;
            if (middleEnd != clipBottom)
            {
                // The lower edge; a right edge needs x alone.
                BuildEdge<K>(*v[1], *v[2], r[1], bottomEnd, eC, !longRight);
                nextLeft = longRight ? &eC : &eA;
                nextRight = longRight ? &eA : &eC;
            }
        }
        else
        {
            // The upper part lies above the clip: one part from clipTop,
            // the lower edge pre-stepped from the middle vertex.
            BuildEdge<K>(*v[0], *v[2], clipTop, bottomEnd, eA, false);
            BuildEdge<K>(*v[1], *v[2], clipTop, bottomEnd, eB, false);
            // The edges meet at the bottom vertex: the right one has the
            // larger x at the first row, that is the smaller slope.
            bool longRight;
            if constexpr (T::pentiumII)
                longRight = eA.dxdy < eB.dxdy;
            else
                longRight = eA.x > eB.x;
            left = longRight ? &eB : &eA;
            right = longRight ? &eA : &eB;
            partEnd = bottomEnd;
        }
    }
    else if (r[0] == r[1])
    {
        // Flat top: the edge with the larger x at the first row is right.
        partEnd = std::min(r[2], clipBottom);
        BuildEdge<K>(*v[0], *v[2], first, partEnd, eA, false);
        BuildEdge<K>(*v[1], *v[2], first, partEnd, eB, false);
        left = eA.x > eB.x ? &eB : &eA;
        right = eA.x > eB.x ? &eA : &eB;
    }
    else
    {
        // Flat bottom: the two edges leave the top vertex, so the one with
        // the larger slope is right. (Going by the bottom vertices' x would
        // swap the sides of a sliver whose bottom vertices lie on one
        // integer row but at different heights, and draw nothing.)
        partEnd = std::min(r[1], clipBottom);
        BuildEdge<K>(*v[0], *v[1], first, partEnd, eA, false);
        BuildEdge<K>(*v[0], *v[2], first, partEnd, eB, false);
        left = eA.dxdy > eB.dxdy ? &eB : &eA;
        right = eA.dxdy > eB.dxdy ? &eA : &eB;
    }
    ss.leftEdge = left;
    ss.rightEdge = right;
    ss.nextLeftEdge = nextLeft;
    ss.nextRightEdge = nextRight;
    ss.partEndRow = partEnd;
    if constexpr (T::destLine)
        ss.destLine = s.targetData + std::ptrdiff_t(first) * s.targetRowBytes;
    if constexpr (T::depthLine)
        ss.depthLine = s.depthData + std::ptrdiff_t(first) * s.depthRowBytes;
    s.scan();
    ss.nextLeftEdge = nullptr;
}

// The bound images hold every entry the spans may reach: depth entries of
// 4 bytes (2 for the 16-bit depth-only pass) across the clip, and, for the
// shadow spans, a map of at least 2-byte texels.
template <u32 K> bool ImagesCover()
{
    using T = Kind<K>;
    const RasterStateRecord& s = RasterState;
    if constexpr (T::depthLine)
    {
        const i64 entry = (s.currentFlags & 0x800) ? 2 : 4;
        if (!s.depthData || i64(s.clipRight1) * entry > i64(s.depthRowBytes))
            return false;
    }
    if constexpr (T::shadow)
    {
        // Row r of the map starts at r << texPitchShift; with texels of 2
        // bytes or more that stays inside rows of pitch texels.
        if (!s.textureData || s.texturePitch <= 0 ||
            (u64(1) << (s.texPitchShift & 63)) < 2 * std::bit_floor(u64(s.texturePitch)))
            return false;
    }
    return true;
}

template <u32 K> void Setup()
{
    const RasterStateRecord& s = RasterState;
    if (!CanDraw() || !ImagesCover<K>() || s.clipBottom1 <= s.clipTop || s.clipRight1 <= s.clipLeft)
        return;
    const std::ptrdiff_t count = FanCount();
    if (count < 3)
        return;
    CTowardZeroMode mode;
    CSetupState& ss = SetupState;
    Prepare<K>(RasterVertex[0], ss.row0);
    Prepare<K>(RasterVertex[1], ss.row1);
    for (std::ptrdiff_t c = 2; c < count; ++c)
    {
        Prepare<K>(RasterVertex[c], ss.row2);
        DrawOne<K>(&RasterVertex[0], &RasterVertex[c - 1], &RasterVertex[c], ss.row0, ss.row1, ss.row2);
        ss.row1 = ss.row2;
    }
}

template <u32 K> void Gradients(const EdgeRecord& left, const EdgeRecord& right)
{
    using T = Kind<K>;
    RasterStateRecord& s = RasterState;
    CSetupState& ss = SetupState;
    const double inv = 1.0 / (double(right.dxdy) - double(left.dxdy));
    if constexpr (T::texture)
    {
        const double dudx = (double(right.dudy) - double(left.dudy)) * inv;
        const double dvdx = (double(right.dvdy) - double(left.dvdy)) * inv;
        s.dudx = float(dudx);
        s.dvdx = float(dvdx);
        if constexpr (T::perspective)
        {
            s.dudx32 = float(dudx * 32.0);
            s.dvdx32 = float(dvdx * 32.0);
        }
        else
        {
            ss.dudxFixed = i32(u32(ClassTrunc(dudx)) << 6);
            ss.dvdxFixed = i32(u32(ClassTrunc(dvdx)) << 6);
            ss.dudxPair[0] = ss.dudxPair[1] = i32(u32(ss.dudxFixed) * 2u);
            ss.dvdxPair[0] = ss.dvdxPair[1] = i32(u32(ss.dvdxFixed) * 2u);
        }
    }
    if constexpr (T::q)
    {
        const double dqdx = (double(right.dqdy) - double(left.dqdy)) * inv;
        s.dwdx = float(dqdx);
        if constexpr (T::perspective)
            s.dwdx32 = float(dqdx * 32.0);
        if constexpr (T::depth)
        {
            ss.dqdxFixed = T::perspective ? ClassTrunc(dqdx * 2147483648.0) : ClassTrunc(dqdx);
            ss.dqdxRotated = RotateLeft16(ss.dqdxFixed);
        }
    }
    if constexpr (T::intensity)
    {
        const double didx = (double(right.didy) - double(left.didy)) * inv;
        s.didx = float(didx);
        ss.didxFixed = ClassTrunc(didx) & 0xFFFF;
        const u16 pair = u16(u32(ss.didxFixed) * 2u);
        for (u16& lane : ss.didxPair)
            lane = pair;
    }
}

template <u32 K> void Walk()
{
    using T = Kind<K>;
    RasterStateRecord& s = RasterState;
    CSetupState& ss = SetupState;
    EdgeRecord* left = ss.leftEdge;
    EdgeRecord* right = ss.rightEdge;
    if constexpr (T::shadow)
    {
        // The lanes at the first row (its integer index, no half pixel).
        const float* m = s.shadowMatrix;
        const double f = double(left->firstRow);
        s.shadowRowC = float(double(m[0]) * f + double(m[8]));
        s.shadowRowA = float(double(m[2]) * f + double(m[10]));
        s.shadowRowB = float(double(m[3]) * f + double(m[11]));
    }
    else
        Gradients<K>(*left, *right);
    ss.rowsLeft = ss.partEndRow - left->firstRow;
    for (;;)
    {
        if (ss.rowsLeft <= 0)
            return;
        for (;;)
        {
            ss.spanRight = std::min(ClassTrunc(right->x), s.clipRight1);
            if constexpr (T::pentiumII)
            {
                // The float clamp first; the integer clamp after it keeps a
                // left edge beyond the 32-bit range (which converts to
                // -2^31) at clipLeft, where the float clamp alone would let
                // the span start at column -2^31.
                const float x = left->x > s.clipLeftF ? left->x : s.clipLeftF;
                ss.spanLeft = std::max(ClassTrunc(x), s.clipLeft);
            }
            else
                ss.spanLeft = std::max(ClassTrunc(left->x), s.clipLeft);
            ss.leftEdge = left;
            if (ss.spanLeft < ss.spanRight)
                s.span();
            if constexpr (T::destLine)
                ss.destLine += s.targetRowBytes;
            if constexpr (T::depthLine)
                ss.depthLine += s.depthRowBytes;
            if (--ss.rowsLeft <= 0)
                break;
            right->x += right->dxdy;
            StepLeft<K>(*left);
            if constexpr (T::shadow)
                StepShadowLanes();
        }
        right->x += right->dxdy;
        if (!ss.nextLeftEdge)
            return;
        if (ss.nextLeftEdge == left)
            StepLeft<K>(*left);
        if constexpr (T::shadow)
            StepShadowLanes();
        right = ss.nextRightEdge;
        left = ss.nextLeftEdge;
        ss.rightEdge = right;
        ss.leftEdge = left;
        ss.nextLeftEdge = nullptr;
        ss.rowsLeft = right->endRow - ss.partEndRow;
        ss.partEndRow = right->endRow;
    }
}
} // namespace ClassFrame

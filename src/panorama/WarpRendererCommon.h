#pragma once
// What the warp renderers of every family share: truncation, the texel
// fetches and pixel writes, the triangle set-up and the row scan as templates
// over the arithmetic of a family. Internal to the panorama renderers.
#include "host/FloatConvert.h"
#include "panorama/WarpRenderers.h"
#include "raster/UnalignedPixels.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace WarpDetail
{
inline i32 Trunc(double value)
{
    return TruncateToInt32(value);
}

// The 3DNow! reciprocal approximation: about 14 correct bits, no refinement.
inline float Reciprocal14(float value)
{
    const float r = 1.0f / value;
    return std::bit_cast<float>(std::bit_cast<u32>(r) & ~0x1FFu);
}

// Wrapping 32-bit arithmetic on fixed-point coordinates.
inline i32 Sub(i32 a, i32 b)
{
    return i32(u32(a) - u32(b));
}
inline i32 Add(i32 a, i32 b)
{
    return i32(u32(a) + u32(b));
}

using UnalignedPixels::Load16;
using UnalignedPixels::Load32;
using UnalignedPixels::Store16;
using UnalignedPixels::Store32;
inline void Store24(u8* p, u32 v)
{
    p[0] = u8(v);
    p[1] = u8(v >> 8);
    p[2] = u8(v >> 16);
}

// The arithmetic of a family's set-up and scan.
enum class SortRule
{
    Float,         // the C decision tree on y
    TruncatedRows, // the same tree on the truncated rows (x87)
    MinMax,        // minimum and maximum by conditional moves (CMOV)
};

template <typename Real, bool approximateReciprocal> Real Inverse(Real value)
{
    if constexpr (approximateReciprocal)
        return Reciprocal14(float(value));
    else
        return Real(1) / value;
}

// The edge between a and b (either order), clipped to the clip rows.
template <typename Real, bool approximateReciprocal>
void EdgeSetup(const CRasterVertex& a, const CRasterVertex& b, WarpEdge& out, bool xOnly)
{
    const RasterStateRecord& s = RasterState;
    out.dx = kWarpEmptyEdge;
    if (Trunc(a.y) == Trunc(b.y))
        return;
    const CRasterVertex& p = b.y < a.y ? b : a;
    const CRasterVertex& q = b.y < a.y ? a : b;
    const i32 top = Trunc(p.y);
    const i32 bottom = Trunc(q.y);
    if (top >= s.clipBottom1 || bottom <= s.clipTop)
        return;
    const Real inv = Inverse<Real, approximateReciprocal>(Real(q.y) - Real(p.y));
    const Real dx = (Real(q.x) - Real(p.x)) * inv;
    out.firstRow = std::max(top, s.clipTop);
    out.endRow = std::min(bottom, s.clipBottom1);
    const Real distance = Real(out.firstRow + 1) - Real(p.y);
    out.dx = float(dx);
    out.x = float(dx * distance + Real(p.x));
    if (xOnly)
        return;
    const Real dw = (Real(q.w) - Real(p.w)) * inv;
    const Real du = (Real(q.u) - Real(p.u)) * inv;
    const Real dv = (Real(q.v) - Real(p.v)) * inv;
    out.dw = float(dw);
    out.w = float(dw * distance + Real(p.w));
    out.du = float(du);
    out.u = float(du * distance + Real(p.u));
    out.dv = float(dv);
    out.v = float(dv * distance + Real(p.v));
}

inline bool IsEmpty(const WarpEdge& e)
{
    return e.dx == kWarpEmptyEdge;
}

// The corners of a triangle from top to bottom.
template <SortRule rule>
void SortCorners(CRasterVertex* a, CRasterVertex* b, CRasterVertex* c, CRasterVertex*& top,
                 CRasterVertex*& middle, CRasterVertex*& bottom)
{
    if constexpr (rule == SortRule::MinMax)
    {
        // Ascending y; equal y keep their order a, b, c.
        CRasterVertex* p[3] = {a, b, c};
        const auto order = [&](int i, int j)
        {
            const bool swap = p[j]->y < p[i]->y;
            CRasterVertex* lo = swap ? p[j] : p[i];
            CRasterVertex* hi = swap ? p[i] : p[j];
            p[i] = lo;
            p[j] = hi;
        };
        order(0, 1);
        order(1, 2);
        order(0, 1);
        top = p[0];
        middle = p[1];
        bottom = p[2];
    }
    else
    {
        const auto key = [](const CRasterVertex* v)
        {
            if constexpr (rule == SortRule::TruncatedRows)
                return double(Trunc(v->y));
            else
                return double(v->y);
        };
        const double ay = key(a), by = key(b), cy = key(c);
        if (ay <= by)
        {
            if (cy <= by)
            {
                bottom = b;
                if (ay <= cy)
                    top = a, middle = c;
                else
                    top = c, middle = a;
            }
            else
                top = a, middle = b, bottom = c;
        }
        else if (by <= cy)
        {
            top = b;
            if (cy <= ay)
                middle = c, bottom = a;
            else
                middle = a, bottom = c;
        }
        else
            top = c, middle = b, bottom = a;
    }
    const auto sameRow = [](const CRasterVertex* p, const CRasterVertex* q)
    {
        if constexpr (rule == SortRule::TruncatedRows)
            return Trunc(p->y) == Trunc(q->y);
        else
            return p->y == q->y;
    };
    if (sameRow(middle, top) && middle->x < top->x)
        std::swap(middle, top);
    if (sameRow(middle, bottom) && middle->x < bottom->x)
        std::swap(middle, bottom);
}

// One triangle of the fan: sorts, sets up its edges and calls the scan.
template <typename Real, bool approximateReciprocal, SortRule rule>
void DrawTriangle(CRasterVertex* a, CRasterVertex* b, CRasterVertex* c)
{
    CRasterVertex *top = nullptr, *middle = nullptr, *bottom = nullptr;
    SortCorners<rule>(a, b, c, top, middle, bottom);
    WarpEdge e1{}, e2{}, e3{};
    EdgeSetup<Real, approximateReciprocal>(*top, *bottom, e1, false);
    if (IsEmpty(e1))
        return;
    EdgeSetup<Real, approximateReciprocal>(*top, *middle, e2, false);
    RasterStateRecord& s = RasterState;
    s.left2 = s.right2 = nullptr;
    if (IsEmpty(e2))
    {
        EdgeSetup<Real, approximateReciprocal>(*middle, *bottom, e3, false);
        const bool e3Left = e3.x <= e1.x;
        s.left1 = e3Left ? &e3 : &e1;
        s.right1 = e3Left ? &e1 : &e3;
    }
    else
    {
        const bool e2Left = e2.dx <= e1.dx;
        s.left1 = e2Left ? &e2 : &e1;
        s.right1 = e2Left ? &e1 : &e2;
        const bool xOnly = middle->x > top->x && middle->x > bottom->x;
        EdgeSetup<Real, approximateReciprocal>(*middle, *bottom, e3, xOnly);
        if (!IsEmpty(e3))
        {
            if (s.right1->endRow < s.left1->endRow)
            {
                s.left2 = s.left1;
                s.right2 = &e3;
            }
            else
            {
                s.left2 = &e3;
                s.right2 = s.right1;
            }
        }
    }
    s.scan();
    s.left1 = s.right1 = s.left2 = s.right2 = nullptr;
}

// x += 0.5, y += 0.5 (row and pixel centres fall on whole numbers), u and v
// scaled to fixed point and multiplied by w.
template <typename Real> void Prepare(CRasterVertex& v)
{
    const RasterStateRecord& s = RasterState;
    v.x = float(Real(v.x) + Real(0.5));
    v.y = float(Real(v.y) + Real(0.5));
    v.u = float(Real(v.u) * Real(s.uScale) * Real(v.w));
    v.v = float(Real(v.v) * Real(s.vScale) * Real(v.w));
}

// The polygon in the vertex array as a fan around entry 0.
template <typename Real, bool approximateReciprocal, SortRule rule> void SetupPolygon()
{
    CRasterVertex* v = RasterVertex;
    const std::ptrdiff_t count = RasterState.vertexEnd - v;
    if (count < 3 || count > std::ptrdiff_t(kRasterVertexCount))
        return;
    Prepare<Real>(v[0]);
    Prepare<Real>(v[1]);
    for (std::ptrdiff_t i = 2; i < count; ++i)
    {
        Prepare<Real>(v[i]);
        DrawTriangle<Real, approximateReciprocal, rule>(&v[0], &v[i - 1], &v[i]);
    }
}

// Calls the span for [first, end) of `row`, cut to the runs of marked block
// columns of the row's region mask.
inline void SpanInRegion(i32 row, i32 first, i32 end)
{
    RasterStateRecord& s = RasterState;
    if (!s.regionMasks || row < 0)
        return;
    const u64 mask = s.regionMasks[row];
    if (!mask)
        return;
    const u32 shift = s.regionBlockShift;
    i32 column = first >> shift;
    const i32 lastColumn = std::min((end - 1) >> shift, 63);
    while (column <= lastColumn)
    {
        if (!(mask >> (63 - column) & 1))
        {
            ++column;
            continue;
        }
        i32 runEnd = column;
        while (runEnd + 1 <= lastColumn && (mask >> (63 - (runEnd + 1)) & 1))
            ++runEnd;
        const i32 from = std::max(first, i32(u32(column) << shift));
        const i32 to = std::min(end, i32(u32(runEnd + 1) << shift));
        if (from < to)
        {
            s.spanFirstX = from;
            s.spanEndX = to;
            s.span();
        }
        column = runEnd + 1;
    }
}

// The rows of the published triangle. integerClip: x is clamped to the
// integer clip values (the processor families) instead of the float left.
template <typename Real, bool integerClip, bool region> void ScanTriangle()
{
    RasterStateRecord& s = RasterState;
    WarpEdge* left = s.left1;
    WarpEdge* right = s.right1;
    if (!left || !right)
        return;
    s.targetLine = s.targetData ? s.targetData + std::ptrdiff_t(left->firstRow) * s.targetRowBytes : nullptr;
    s.depthLine = s.depthData ? s.depthData + std::ptrdiff_t(left->firstRow) * s.depthRowBytes : nullptr;
    const Real k = Real(1) / (Real(right->dx) - Real(left->dx));
    const Real dwdx = (Real(right->dw) - Real(left->dw)) * k;
    const Real dudx = (Real(right->du) - Real(left->du)) * k;
    const Real dvdx = (Real(right->dv) - Real(left->dv)) * k;
    s.dwdx = float(dwdx);
    s.dudx = float(dudx);
    s.dvdx = float(dvdx);
    s.dwdx32 = float(Real(s.dwdx) * Real(32));
    s.dudx32 = float(Real(s.dudx) * Real(32));
    s.dvdx32 = float(Real(s.dvdx) * Real(32));
    s.dwdxFixed = Trunc(double(s.dwdx) * 2147483648.0);
    const bool depthLines = (s.currentFlags & 0x6) != 0;
    const i32 clipLeft = integerClip ? s.clipLeft : Trunc(s.clipLeftF);
    i32 row = left->firstRow;
    const auto rows = [&](WarpEdge* l, WarpEdge* r, i32 end)
    {
        s.currentLeft = l;
        for (; row < end; ++row)
        {
            const i32 first = std::max(clipLeft, Trunc(l->x));
            const i32 last = std::min(Trunc(r->x), s.clipRight1);
            if (first < last)
            {
                if constexpr (region)
                    SpanInRegion(row, first, last);
                else
                {
                    s.spanFirstX = first;
                    s.spanEndX = last;
                    s.span();
                }
            }
            if (s.targetLine)
                s.targetLine += s.targetRowBytes;
            r->x += r->dx;
            l->x += l->dx;
            if (depthLines && s.depthLine)
                s.depthLine += s.depthRowBytes;
            l->w += l->dw;
            l->u += l->du;
            l->v += l->dv;
        }
    };
    rows(left, right, std::min(left->endRow, right->endRow));
    if (s.left2 && s.right2)
        rows(s.left2, s.right2, s.left2->endRow);
}

// The start of a span: w, u and v at the centre of its first pixel.
struct SpanStart
{
    i32 first;
    i32 count;
    double w;
    double u;
    double v;
};

inline SpanStart StartOfSpan()
{
    const RasterStateRecord& s = RasterState;
    const WarpEdge& l = *s.currentLeft;
    SpanStart start;
    start.first = s.spanFirstX;
    start.count = s.spanEndX - s.spanFirstX;
    const double d = double(start.first + 1) - double(l.x);
    start.w = float(double(l.w) + d * double(s.dwdx));
    start.u = float(double(l.u) + d * double(s.dudx));
    start.v = float(double(l.v) + d * double(s.dvdx));
    return start;
}

// w, u and v at the next block end, 32 pixels on.
inline void StepBlock(float& w, float& u, float& v)
{
    const RasterStateRecord& s = RasterState;
    w = float(double(w) + double(s.dwdx32));
    u = float(double(u) + double(s.dudx32));
    v = float(double(v) + double(s.dvdx32));
}

// The depth spans' writes of a z-buffer texel t at depth d: 32-bit targets
// take (t >> 16, signed) x d; 16-bit targets ((t >> 16) x d) >> 16 plus the
// depth offset; each with the depth plane of its width.
struct DepthWrite32
{
    static constexpr i32 kBytes = 4;
    static const float* Plane() { return RasterState.depthPlane32; }
    static void Write(u8* p, u32 t, i32 d) { Store32(p, u32(i32(t) >> 16) * u32(d)); }
};
struct DepthWrite16
{
    static constexpr i32 kBytes = 2;
    static const float* Plane() { return RasterState.depthPlane16; }
    static void Write(u8* p, u32 t, i32 d)
    {
        Store16(p, u32((u64(t >> 16) * u32(d)) >> 16) + u32(RasterState.depthOffset16));
    }
};

// D = trunc(1 / (a V + b U + c)) for the unrounded texel coordinates.
inline i32 DepthAt(const float plane[3], double uf, double vf)
{
    return Trunc(1.0 / (double(plane[0]) * vf + double(plane[1]) * uf + double(plane[2])));
}

// n as a float, and 1/n (0 for n = 0), for the end pieces.
inline float CountOf(i32 n)
{
    return float(n);
}
inline float InverseOf(i32 n)
{
    return n > 0 ? 1.0f / float(n) : 0.0f;
}
} // namespace WarpDetail

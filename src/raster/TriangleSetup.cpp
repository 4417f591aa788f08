#include "raster/TriangleSetup.h"

#include "graphics/Draw.h"
#include "host/FloatConvert.h"
#include "raster/Rasterizer.h"
#include "raster/ShadeTable.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr float kDepthScale = 2147483648.0f; // 2^31

bool IsFastPerspective(u32 features)
{
    return (features & (RF_PERSPECTIVE | RF_DEPTH)) == (RF_PERSPECTIVE | RF_DEPTH);
}
} // namespace

std::ptrdiff_t FanCount()
{
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(RasterVertex);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(RasterState.vertexEnd);
    if (end < begin || end > begin + sizeof RasterVertex || (end - begin) % sizeof(CRasterVertex) != 0)
        return 0;
    return std::ptrdiff_t((end - begin) / sizeof(CRasterVertex));
}

// The bits per pixel of a target that the mode word's depth byte names.
static u32 TargetBitsOf(u32 mode)
{
    if (mode & DEPTH_8)
        return 8;
    if (mode & (DEPTH_15 | DEPTH_16 | DEPTH_OTHER16))
        return 16;
    if (mode & DEPTH_24)
        return 24;
    if (mode & DEPTH_32)
        return 32;
    return 0;
}

bool CanDraw()
{
    const RasterStateRecord& s = RasterState;
    if (!s.target || !s.targetData || s.target->format.bitsPerPixel != TargetBitsOf(s.currentMode))
        return false;
    if ((s.currentFlags & (RF_ZBUFFER | RF_ZI32 | RF_ZB15)) && !s.depthData)
        return false;
    // A row's depth cells (4 bytes for Zi32, 2 for the 15-bit depth-only
    // row) in an image of another cell size would be read and written past
    // its rows.
    const u32 cell = s.currentFlags & RF_ZB15 ? 2 : s.currentFlags & RF_ZI32 ? 4 : 0;
    if (cell && s.depthCellBytes != cell)
        return false;
    // A texture or palette narrower than the row's spans read (a 24-bit
    // texture under a Texture32 row, an 8-bit one under a Texture1516 row, a
    // palette without the 35 rows of a shading Texture8 row, or one bound
    // after the selection) would be read past its end: nothing is drawn.
    if (s.currentFlags & RF_TEXTURE)
    {
        const u32 f = s.currentFlags;
        const u32 texel = f & RF_TEXEL32 ? 4 : f & RF_PALETTE ? 1 : 2;
        if (s.texelBytes < texel || !s.textureData)
            return false;
        if ((f & RF_PALETTE) && (!s.palette || s.paletteEntries < (f & RF_GOURAUDMONO ? 35u * 256 : 256u)))
            return false;
        // A class Texture8 row reads the shade table in front of the texels.
        if (ReadsShadeTable(f, s.setup) && !s.textureShadeTable)
            return false;
    }
    return s.scan && s.span;
}

namespace
{
void Prepare(CRasterVertex& v, u32 features)
{
    const RasterStateRecord& s = RasterState;
    v.x += 0.5f;
    v.y += 0.5f;
    v.u *= s.uScale;
    v.v *= s.vScale;
    if (IsFastPerspective(features))
    {
        v.u *= v.w;
        v.v *= v.w;
    }
    else
        v.w *= kDepthScale;
    if (features & RF_GOURAUDMONO)
    {
        // 0 to 1; a NaN becomes 0.
        v.c2 = v.c2 > 1.0f ? 1.0f : v.c2 >= 0.0f ? v.c2 : 0.0f;
        v.c0 *= 32767.0f;
        v.c1 *= 32767.0f;
        v.c2 *= 32767.0f;
        v.c3 *= 32767.0f;
    }
}

bool IsEmpty(const CRasterEdge& e)
{
    return e.dx == kRasterEmptyEdge;
}

// One row between the two edges, then both stepped (the right one in x only).
void Row(CRasterEdge* left, CRasterEdge* right)
{
    RasterStateRecord& s = RasterState;
    const u32 f = s.currentFlags;
    s.spanFirstX = std::max(TruncateToInt32(s.clipLeftF), TruncateToInt32(left->x));
    s.spanEndX = std::min(TruncateToInt32(right->x), s.clipRight1);
    if (s.spanFirstX < s.spanEndX)
        s.span();
    s.targetLine += s.targetRowBytes;
    right->x += right->dx;
    left->x += left->dx;
    if ((f & (RF_DEPTH | RF_ZBUFFER)) && s.depthLine)
        s.depthLine += s.depthRowBytes;
    if (f & RF_DEPTH)
        left->w += left->dw;
    if (f & RF_TEXTURE)
    {
        left->u += left->du;
        left->v += left->dv;
    }
    if (f & RF_GOURAUDMONO)
        left->i += left->di;
    if (f & RF_SHADOW)
    {
        s.shadowRowC += s.shadowMatrix[0];
        s.shadowRowA += s.shadowMatrix[2];
        s.shadowRowB += s.shadowMatrix[3];
    }
}

// Ascending y; equal y keep the order a, b, c. Then the left one of a flat
// top becomes top, the right one of a flat bottom becomes middle.
void Sort(CRasterVertex*& top, CRasterVertex*& middle, CRasterVertex*& bottom)
{
    if (middle->y < top->y)
        std::swap(top, middle);
    if (bottom->y < middle->y)
        std::swap(middle, bottom);
    if (middle->y < top->y)
        std::swap(top, middle);
    if (top->y == middle->y && middle->x < top->x)
        std::swap(top, middle);
    if (middle->y == bottom->y && middle->x < bottom->x)
        std::swap(middle, bottom);
}

void DrawOne(CRasterVertex* a, CRasterVertex* b, CRasterVertex* c)
{
    RasterStateRecord& s = RasterState;
    CRasterVertex *top = a, *middle = b, *bottom = c;
    Sort(top, middle, bottom);
    CRasterEdge e1{}, e2{}, e3{};
    EdgeSetupC(*top, *bottom, e1, false);
    if (IsEmpty(e1))
        return;
    EdgeSetupC(*top, *middle, e2, false);
    CRasterEdge *left = nullptr, *right = nullptr, *nextLeft = nullptr, *nextRight = nullptr;
    if (IsEmpty(e2))
    {
        EdgeSetupC(*middle, *bottom, e3, false);
        if (IsEmpty(e3))
            return;
        left = e1.x < e3.x ? &e1 : &e3;
        right = e1.x < e3.x ? &e3 : &e1;
    }
    else
    {
        left = e1.dx < e2.dx ? &e1 : &e2;
        right = e1.dx < e2.dx ? &e2 : &e1;
        EdgeSetupC(*middle, *bottom, e3, top->x < middle->x && bottom->x < middle->x);
        if (!IsEmpty(e3))
        {
            if (left->endRow > right->endRow)
                nextLeft = left, nextRight = &e3;
            else
                nextLeft = &e3, nextRight = right;
        }
    }
    s.left1 = left;
    s.right1 = right;
    s.left2 = nextLeft;
    s.right2 = nextRight;
    s.scan();
    // The edges die with this frame.
    s.left1 = s.right1 = s.left2 = s.right2 = s.currentLeft = nullptr;
}
} // namespace

void EdgeSetupC(const CRasterVertex& a, const CRasterVertex& b, CRasterEdge& edge, bool xOnly)
{
    const RasterStateRecord& s = RasterState;
    edge.dx = kRasterEmptyEdge;
    if (TruncateToInt32(a.y) == TruncateToInt32(b.y))
        return;
    const CRasterVertex& top = b.y < a.y ? b : a;
    const CRasterVertex& bottom = b.y < a.y ? a : b;
    const i32 y0 = TruncateToInt32(top.y);
    // A top on the clip's last row draws nothing: kept, the row below it is
    // the first one the edge could sample.
    if (i64(y0) >= i64(s.clipBottom1) - 1)
        return;
    const i32 y1 = TruncateToInt32(bottom.y);
    if (y1 <= s.clipTop)
        return;
    const float k = 1.0f / (bottom.y - top.y);
    edge.firstRow = std::max(y0, s.clipTop);
    edge.endRow = i64(y1) >= i64(s.clipBottom1) - 1 ? s.clipBottom1 : y1;
    const float d = float(edge.firstRow + 1) - top.y;
    edge.dx = (bottom.x - top.x) * k;
    edge.x = top.x + edge.dx * d;
    if (xOnly)
        return;
    const u32 f = s.currentFlags;
    if (f & RF_DEPTH)
    {
        edge.dw = (bottom.w - top.w) * k;
        edge.w = top.w + edge.dw * d;
    }
    if (f & RF_TEXTURE)
    {
        edge.du = (bottom.u - top.u) * k;
        edge.u = top.u + edge.du * d;
        edge.dv = (bottom.v - top.v) * k;
        edge.v = top.v + edge.dv * d;
    }
    if (f & RF_GOURAUDMONO)
    {
        edge.di = (bottom.c2 - top.c2) * k;
        edge.i = top.c2 + edge.di * d;
    }
}

void TriangleSetupC()
{
    RasterStateRecord& s = RasterState;
    const std::ptrdiff_t count = FanCount();
    if (count < 3 || !CanDraw())
        return;
    const u32 f = s.currentFlags;
    Prepare(RasterVertex[0], f);
    Prepare(RasterVertex[1], f);
    for (std::ptrdiff_t c = 2; c < count; ++c)
    {
        Prepare(RasterVertex[c], f);
        DrawOne(&RasterVertex[0], &RasterVertex[c - 1], &RasterVertex[c]);
    }
}

void TriangleFillC()
{
    RasterStateRecord& s = RasterState;
    CRasterEdge* left = s.left1;
    CRasterEdge* right = s.right1;
    const u32 f = s.currentFlags;
    s.currentLeft = left;
    const i32 y = left->firstRow;
    s.targetLine = s.targetData + std::ptrdiff_t(y) * s.targetRowBytes;
    s.depthLine = s.depthData ? s.depthData + std::ptrdiff_t(y) * s.depthRowBytes : nullptr;
    // The edges of the first part share their top or their bottom vertex, so
    // the difference of their row steps over the difference of their x steps
    // is the gradient over the whole triangle: one division.
    const float k = 1.0f / (right->dx - left->dx);
    const bool perspective = IsFastPerspective(f);
    if (f & RF_DEPTH)
    {
        s.dwdx = (right->dw - left->dw) * k;
        s.dwdx32 = s.dwdx * 32.0f;
        s.dwdxFixed = TruncateToInt32(perspective ? double(s.dwdx) * 2147483648.0 : double(s.dwdx));
    }
    if (f & RF_TEXTURE)
    {
        s.dudx = (right->du - left->du) * k;
        s.dvdx = (right->dv - left->dv) * k;
        if (perspective)
        {
            s.dudx32 = s.dudx * 32.0f;
            s.dvdx32 = s.dvdx * 32.0f;
        }
        else
        {
            s.dudxFixed = u32(TruncateToInt32(s.dudx)) << 6;
            s.dvdxFixed = u32(TruncateToInt32(s.dvdx)) << 6;
        }
    }
    if (f & RF_GOURAUDMONO)
    {
        s.didx = (right->di - left->di) * k;
        s.didxFixed = TruncateToInt32(s.didx);
    }
    if (f & RF_SHADOW)
    {
        const float* m = s.shadowMatrix;
        s.shadowRowC = float(y) * m[0] + m[8];
        s.shadowRowA = float(y) * m[2] + m[10];
        s.shadowRowB = float(y) * m[3] + m[11];
    }
    const i32 end = std::min(left->endRow, right->endRow);
    for (i32 row = y; row < end; ++row)
        Row(left, right);
    if (s.left2)
    {
        s.currentLeft = s.left2;
        TriangleRowsC(std::max(end, y), s.left2->endRow, s.left2, s.right2);
    }
}

void TriangleRowsC(i32 first, i32 end, CRasterEdge* left, CRasterEdge* right)
{
    for (i32 row = first; row < end; ++row)
        Row(left, right);
}

void WireframeSetupC()
{
    const RasterStateRecord& s = RasterState;
    const std::ptrdiff_t count = FanCount();
    CImage* target = s.target;
    if (count < 3 || !target || !target->data)
        return;
    const CRect clip(TruncateToInt32(s.clipLeftF), s.clipTop, i32(u32(s.clipRight1) - 1),
                     i32(u32(s.clipBottom1) - 1));
    const CColor white(0xFFFFFFFFu);
    const auto point = [](const CRasterVertex& v)
    { return C2DPoint(TruncateToInt32(v.x), TruncateToInt32(v.y)); };
    const C2DPoint a = point(RasterVertex[0]);
    for (std::ptrdiff_t c = 2; c < count; ++c)
    {
        const C2DPoint b = point(RasterVertex[c - 1]);
        const C2DPoint p = point(RasterVertex[c]);
        DrawLine(target, &a, &b, &clip, &white);
        DrawLine(target, &b, &p, &clip, &white);
        DrawLine(target, &p, &a, &clip, &white);
    }
}

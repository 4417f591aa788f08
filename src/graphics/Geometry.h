#pragma once
// Geometry helpers of the 3D side that the scene items share: the hit test
// of a clickable zone, the rectangles two cameras see of each other, the
// rectangle copy of the sprite drawing and the closest points of a segment
// and a triangle. All arithmetic is in 32-bit floats; nothing allocates.
#include "graphics/Camera.h"
#include "graphics/Rect.h"
#include "graphics/Vector.h"
#include "host/Types.h"

#include <utility>

// The result of a triangle hit test: the point hit, or the query's start
// point when nothing was hit (code 0). A hit inside a face has the code of
// the facing bit that allowed it (1 front, 2 back) ORed with 8.
struct CHitPoint
{
    C3DVector point;
    u32 code = 0;
};

constexpr u32 kHitFront = 0x1;
constexpr u32 kHitBack = 0x2;
constexpr u32 kHitInsideFace = 0x8;

// The segment from p to q against the triangle v0 v1 v2 (a face is front
// when the segment runs against its winding's normal side, by the sign of
// the determinant); facingMask allows front (1) and back (2) faces. Every
// comparison is inclusive: a segment ending exactly on the triangle or
// crossing exactly an edge hits. A determinant within the float epsilon of
// 0 (a segment parallel to the plane) misses.
CHitPoint IntersectRayTriangle(const C3DVector& p, const C3DVector& q, const C3DVector& v0, const C3DVector& v1,
                               const C3DVector& v2, u32 facingMask);
// The same test on the whole line through p and q (no range on its
// parameter): the point where the line meets the triangle.
CHitPoint IntersectLineTriangle(const C3DVector& p, const C3DVector& q, const C3DVector& v0, const C3DVector& v1,
                                const C3DVector& v2, u32 facingMask);
// Whether the line through p0 and p1 meets the triangle.
bool LineCrossesTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& v0, const C3DVector& v1,
                         const C3DVector& v2, u32 facingMask);
// Whether the segment from p0 to p1 meets the triangle.
bool SegmentCrossesTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& v0, const C3DVector& v1,
                            const C3DVector& v2, u32 facingMask);

// The rectangle `rect` of `source`'s screen as `viewer` sees it, in the
// viewer's screen pixels: its corners (left, top), (right, top), (right,
// bottom), (left, bottom) are lifted through `source` to depth 10,000
// (1/z = 0.0001), carried into the viewer's camera space, and those in front
// of the viewer's near plane projected; an edge that crosses that plane adds
// its crossing point. Each coordinate is truncated toward zero, a projection
// beyond 32 bits held at the 32-bit limit, and the bounds come back one pixel
// larger on every side (inclusive edges; the margin saturates at the limit),
// so a result is at least three pixels wide and high. When no corner lies in
// front of the viewer the result has all four fields 0. Only the near plane
// is applied: the result may reach far beyond the viewer's screen. Both
// cameras' frames are brought up to date first.
CRect ProjectCameraRect(const C3DCamera& viewer, const C3DCamera& source, const CRect& rect);

// The part of a's clip rectangle that b sees, in a's screen pixels and cut
// to a's clip rectangle: a's clip rectangle carried onto b's screen, cut to
// b's clip rectangle, and that part carried back onto a's screen. second is
// true when some of it shows; otherwise first is the rectangle with all
// fields 0. A rectangle that lies wholly behind the other camera's near
// plane shows nothing.
std::pair<CRect, bool> VisibleCameraRect(const C3DCamera& a, const C3DCamera& b);

// Copies the four fields of src into dest, in storage order.
void RectCopy(CRect* dest, const CRect* src);

// The closest points of the segment a0 a1 and the triangle b0 b1 b2: first
// the point on the segment, then the point on the triangle. The triangle has
// a non-zero area.
std::pair<C3DVector, C3DVector> ClosestPointsSegmentTriangle(const C3DVector& a0, const C3DVector& a1,
                                                             const C3DVector& b0, const C3DVector& b1,
                                                             const C3DVector& b2);

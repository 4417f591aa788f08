#pragma once
// Geometry helpers of the 3D side that the scene items share.
#include "graphics/Vector.h"
#include "host/Types.h"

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

#pragma once
// Oriented boxes with their bounding spheres, and the bounding-volume tests
// on them: points, spheres, segments and swept spheres against a box, box
// against box (also across two frames), segments against axis-aligned boxes,
// and convex volumes given as lists of planes. Every box test starts with the
// cheap sphere rejection that the stored radius allows.
#include "graphics/BoundingBox.h"
#include "graphics/CollisionMesh.h"
#include "graphics/GeometryQueries.h"
#include "graphics/Matrix.h"
#include "graphics/Plane.h"

#include <list>

class C3DFrame;

class COrientedBox
{
public:
    // Every field 0.
    COrientedBox() = default;
    // The radius is that of the bounding sphere: sqrt(ex² + ey² + ez²).
    COrientedBox(const C3DVector& centre_, const C3DVector& axis0_, const C3DVector& axis1_, const C3DVector& axis2_,
                 float ex_, float ey_, float ez_);

    const C3DVector& Axis(int i) const { return i == 0 ? axis0 : (i == 1 ? axis1 : axis2); }
    float Extent(int i) const { return i == 0 ? ex : (i == 1 ? ey : ez); }

    // The fields, in this order.
    C3DVector centre;
    float radius = 0.0f;
    C3DVector axis0, axis1, axis2; // unit
    float ex = 0.0f, ey = 0.0f, ez = 0.0f;
};

// Codes of the box contacts.
constexpr u32 kHitInsideBox = 0x20;   // the centre (or start) already inside
constexpr u32 kHitBoxEdge = 0x5;      // touching an edge
constexpr u32 kHitBoxFace = 0x9;      // touching a face
constexpr u32 kSweptContact = 0x8;    // met on the way
constexpr u32 kSweptOverlapping = 0x80; // already within the sphere's reach

// Inside the box's slabs, inclusive, and strictly inside its bounding
// sphere: a box corner, which lies on that sphere, is outside.
bool PointInBox(const C3DVector& p, const COrientedBox& box);
// The whole sphere within the slabs.
bool SphereInsideBox(const C3DVector& p, float r, const COrientedBox& box);
// The sphere within the slabs grown by r: it may touch the box.
bool SphereMayTouchBox(const C3DVector& p, float r, const COrientedBox& box);
// The sphere against the box: kHitInsideBox when its centre is inside,
// kHitBoxEdge with the nearest point of an edge (mask 4), kHitBoxFace with
// the centre projected on a face (mask 8), else code 0 and the centre.
CHitPoint SphereBoxContact(const C3DVector& p, float r, const COrientedBox& box, u32 mask);
// The box's extreme point toward the sphere's centre along the line of
// centres, when the sphere reaches that far.
CPointResult BoxSupportTowardSphere(const C3DVector& p, float r, const COrientedBox& box);
// Where the segment from a first enters the box through a face.
CPointResult SegmentEntersBox(const C3DVector& a, const C3DVector& b, const COrientedBox& box);
// The part of the segment inside the box.
CPointPair ClipSegmentToBox(const C3DVector& a, const C3DVector& b, const COrientedBox& box);
// Whether the segment touches the axis-aligned box (exact: no tolerance).
bool SegmentTouchesAxisBox(const C3DVector& a0, const C3DVector& a1, const CBoundingBox& box);
bool SegmentTouchesBox(const C3DVector& a0, const C3DVector& a1, const COrientedBox& box);
// The separating-axis test of two boxes: half-extents a of box A and b of
// box B, B's axes in A's axes as the columns of rotation, B's centre t in
// A's axes. Only a strictly greater distance separates: touching boxes
// overlap.
bool BoxesOverlap(const C3DVector& a, const C3DVector& b, const C3DMatrix& rotation, const C3DVector& t);
// Box a in frame fa's space against box b in frame fb's space.
bool FrameBoxesOverlap(const C3DFrame* fa, const COrientedBox& a, const C3DFrame* fb, const COrientedBox& b);
// A sphere of radius r moving from s0 to s1 against the box: centre and
// contact point (on the box) and kHitInsideBox (s0 inside the box),
// kSweptOverlapping (s0 within r of it), kSweptContact (met on the way), or
// code 0 with s1 twice.
CSweptContact SweptSphereBox(const C3DVector& s0, const C3DVector& s1, float r, const COrientedBox& box);

// Convex volumes: each stops at the first plane that fails; an empty list
// is true.
bool PointInPlanes(const C3DVector& p, const std::list<CPlane>& planes);
bool SphereInsidePlanes(const C3DVector& p, float r, const std::list<CPlane>& planes);
bool SphereTouchesPlanes(const C3DVector& p, float r, const std::list<CPlane>& planes);

#pragma once
// The lowest layer of the geometry library: closest points, projections,
// distances and intersections of points, infinite lines, segments, planes and
// spheres. All arithmetic is in 32-bit floats; a comparison with 0 is exact
// unless a threshold is named. Nothing allocates and nothing fails loudly: a
// query without an answer gives its first point with found false. Division by
// zero on degenerate input (coincident line points, a zero segment in
// ClosestPointsSegmentSegment, a triangle flat in every coordinate plane)
// gives non-finite floats, never a trap.
#include "graphics/Vector.h"

#include <utility>

// The float epsilon, the library's named threshold.
inline constexpr float kGeometryEpsilon = 1.1920929e-07f;

// A point and whether it was found.
using CPointResult = std::pair<C3DVector, bool>;

// Two points (one on each object, or exit then entry) and whether found.
struct CPointPair
{
    C3DVector first;
    C3DVector second;
    bool found = true;
};

// a × b.
inline C3DVector CrossProduct(const C3DVector& a, const C3DVector& b)
{
    return C3DVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// low if x < low, else high if x > high, else x.
inline float Clamp(float x, float low, float high) { return x < low ? low : (x > high ? high : x); }

// (u, v) with P - A = u·(B - A) + v·(C - A), solved in the (x, z) plane, or
// when its determinant is exactly 0 the (x, y) plane, or then the (z, y)
// plane.
C2DVector ComputeBarycentric(const C3DVector& p, const C3DVector& a, const C3DVector& b, const C3DVector& c);

// The foot of P on the line through A and B (no guard for A = B).
C3DVector ClosestPointOnLine(const C3DVector& p, const C3DVector& a, const C3DVector& b);
// The nearest point of the segment AB; A when A = B.
C3DVector ClosestPointOnSegment(const C3DVector& p, const C3DVector& a, const C3DVector& b);
// P projected on the plane of normal N through Q; P itself when N·N = 0.
C3DVector ProjectPointOnPlane(const C3DVector& p, const C3DVector& n, const C3DVector& q);
// The same for the plane N·X = d.
C3DVector ProjectPointOnPlaneEq(const C3DVector& p, const C3DVector& n, float d);

float DistancePointLine(const C3DVector& p, const C3DVector& a, const C3DVector& b);
float DistancePointLineSquared(const C3DVector& p, const C3DVector& a, const C3DVector& b);
float DistancePointSegment(const C3DVector& p, const C3DVector& a, const C3DVector& b);
float DistancePointSegmentSquared(const C3DVector& p, const C3DVector& a, const C3DVector& b);
// Strictly within r.
bool PointNearLine(const C3DVector& a, const C3DVector& b, const C3DVector& p, float r);
bool PointNearSegment(const C3DVector& a, const C3DVector& b, const C3DVector& p, float r);

// The closest points of line A (through a0, a1) and line B (b0, b1): on A,
// then on B; found is always true. Lines whose squared cross product is at
// most the float epsilon count as parallel and give a0 twice.
CPointPair ClosestPointsLineLine(const C3DVector& a0, const C3DVector& a1, const C3DVector& b0,
                                 const C3DVector& b1);
// The closest points of segment A and segment B: on A, then on B. Segments
// whose directions' squared sine is at most 1e-5 are taken as parallel.
CPointPair ClosestPointsSegmentSegment(const C3DVector& a0, const C3DVector& a1, const C3DVector& b0,
                                       const C3DVector& b1);

// The line through l0 and l1 against the plane of normal n through p; a
// direction exactly parallel to the plane misses.
CPointResult IntersectLinePlane(const C3DVector& l0, const C3DVector& l1, const C3DVector& n, const C3DVector& p);
// The same for the plane N·X = d; a |(l1 - l0)·N| of 0.001 or less misses.
CPointResult IntersectLinePlaneEq(const C3DVector& l0, const C3DVector& l1, const C3DVector& n, float d);
// Segments whose ends lie strictly on opposite sides only: an end on the
// plane misses.
CPointResult IntersectSegmentPlane(const C3DVector& s0, const C3DVector& s1, const C3DVector& n,
                                   const C3DVector& p);
CPointResult IntersectSegmentPlaneEq(const C3DVector& s0, const C3DVector& s1, const C3DVector& n, float d);

// The entry point of the line from a toward b into the sphere; a tangent
// line (distance exactly r) misses.
CPointResult IntersectLineSphereFirst(const C3DVector& a, const C3DVector& b, const C3DVector& c, float r);
// The exit point first, then the entry point.
CPointPair IntersectLineSphere(const C3DVector& a, const C3DVector& b, const C3DVector& c, float r);

// depth = (r0 + r1) - |c1 - c0|, found when depth > 0.
std::pair<float, bool> SphereOverlapDepth(const C3DVector& c0, float r0, const C3DVector& c1, float r1);
// r² - |c - p|² > 0.
bool PointInSphere(const C3DVector& p, const C3DVector& c, float r);
// (ra + rb)² - |b - a|² > 0: touching spheres do not overlap.
bool SpheresOverlap(const C3DVector& a, float ra, const C3DVector& b, float rb);

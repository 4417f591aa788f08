#pragma once
// Distances between points, segments and triangles, with the parameters of
// the two closest points so that a caller can rebuild them. Each query sets
// up the squared distance Q as a quadratic in its parameters, finds its
// unconstrained minimum without dividing (numerators over a determinant) and
// then either takes it or searches the boundary of the parameter domain, case
// by case. A result is sqrt(|Q|) of the case taken, never negative, and every
// path writes every output parameter, each in its domain up to rounding:
// segment parameters in [0, 1], triangle parameters s, t >= 0 with s + t <= 1.
//
// Beyond the plain cases:
// - a first segment of zero length is measured as a point against the
//   second segment;
// - a triangle of zero area (its edges parallel within rounding) is measured
//   by its edges (which hold its vertices);
// - "parallel" is judged relative to the lengths involved, so that a scaled
//   copy of a configuration takes the same case: two segments are parallel
//   when det <= 1e-5 a00 a11 (the squared sine of their angle is below
//   1e-5), a segment is parallel to a triangle's plane when |det| <= 1e-5
//   A00 C00 (the squared cosine of its angle with the normal).
#include "graphics/Vector.h"

// The points origin + u·direction, 0 <= u <= 1.
struct C3DSegment
{
    C3DVector origin;
    C3DVector direction; // second end point minus the first
};

// The points origin + s·edge0 + t·edge1, s >= 0, t >= 0, s + t <= 1. Its
// edges as segments: t = 0 (origin, edge0), s = 0 (origin, edge1) and
// s + t = 1 (origin + edge0, edge1 - edge0; v along it is s = 1 - v, t = v).
struct C3DTriangle
{
    C3DVector origin; // V0
    C3DVector edge0;  // V1 - V0
    C3DVector edge1;  // V2 - V0
};

// The closest point of the triangle is origin + s·edge0 + t·edge1.
float PointTriangleDistance(const C3DVector* point, const C3DTriangle* triangle, float* s, float* t);

// s on segment 0, t on segment 1.
float SegmentSegmentDistance(const C3DSegment* segment0, const C3DSegment* segment1, float* s, float* t);

// r on the segment; s and t on the triangle. Where several boundary
// candidates are measured, a later one wins only when strictly nearer.
float SegmentTriangleDistance(const C3DSegment* segment, const C3DTriangle* triangle, float* r, float* s, float* t);

// The same query giving |Q|, the squared distance, in place of its root:
// s on the segment, (t0, t1) on the triangle.
float SegmentTriangleDistanceSquared(const C3DSegment* segment, const C3DTriangle* triangle, float* s, float* t0,
                                     float* t1);

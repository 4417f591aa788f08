/*
 * Answers overlap, containment and contact questions between oriented boxes and points, spheres,
 * segments, other boxes and lists of planes. Most box tests project onto the box's axes and
 * compare with the half-extents, often after a cheap rejection by the bounding sphere. Segment and
 * sweep tests look for a crossing from the outer to the inner side of a face, while the overlap
 * tests search for a separating axis. The axes must be perpendicular unit vectors, or the
 * projections are not distances.
 */
#include "graphics/OrientedBox.h"

#include "graphics/Frame.h"
#include "graphics/Quaternion.h"

#include <cmath>

COrientedBox::COrientedBox(const C3DVector& centre_, const C3DVector& axis0_, const C3DVector& axis1_,
                           const C3DVector& axis2_, float ex_, float ey_, float ez_)
    : centre(centre_), axis0(axis0_), axis1(axis1_), axis2(axis2_), ex(ex_), ey(ey_), ez(ez_)
{
    // Half the diagonal, the distance from the centre to a corner: extents 1, 2 and 2 give 3.
    // Whoever changes an extent later must renew it, because the quick rejections depend on it.
    radius = std::sqrt(ex * ex + ey * ey + ez * ez);
}

namespace
{
// The box's coordinates of p: (p - centre)·axis_i.
float Along(const C3DVector& p, const COrientedBox& box, int i) { return DotProduct(p - box.centre, box.Axis(i)); }

// p moved along axis i onto the plane at `offset` from the centre.
C3DVector OntoFace(const C3DVector& p, const COrientedBox& box, int i, float offset)
{
    return p - box.Axis(i) * (Along(p, box, i) - offset);
}

// Going through the constructor renews the radius as well. The grown box keeps square corners, so
// near an edge it reaches further than r from the original.
COrientedBox Grown(const COrientedBox& box, float r)
{
    return COrientedBox(box.centre, box.axis0, box.axis1, box.axis2, box.ex + r, box.ey + r, box.ez + r);
}

// The crossing of the segment a b with the plane through f of normal n.
C3DVector Crossing(const C3DVector& a, const C3DVector& b, const C3DVector& f, const C3DVector& n)
{
    const C3DVector ab = b - a;
    // Callers make sure that a and b lie strictly on opposite sides, so the divisor is not zero.
    // With a 3 above the plane and b 1 below, the factor is 1 / -4 and the point lies a quarter of
    // the way back from b.
    return b + ab * (DotProduct(f - b, n) / DotProduct(ab, n));
}

// |(x - centre)·axis_j| within the half-extent for both axes other than i.
bool WithinOtherSlabs(const C3DVector& x, const COrientedBox& box, int i)
{
    // Axis i is left out because x was computed to lie on that face's plane, where rounding could
    // put it just outside. The negated comparison makes a NaN count as outside.
    for (int j = 0; j < 3; ++j)
        if (j != i && !(std::fabs(Along(x, box, j)) <= box.Extent(j)))
            return false;
    return true;
}
} // namespace

bool PointInBox(const C3DVector& p, const COrientedBox& box)
{
    if (!PointInSphere(p, box.centre, box.radius))
        return false;
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(Along(p, box, i)) <= box.Extent(i)))
            return false;
    return true;
}

bool SphereInsideBox(const C3DVector& p, float r, const COrientedBox& box)
{
    if (!PointInSphere(p, box.centre, box.radius))
        return false;
    // The sphere must fit in every slab with its radius: for an extent of 4 and r = 1, the centre
    // may be up to 3 from the middle.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(Along(p, box, i)) + r <= box.Extent(i)))
            return false;
    return true;
}

// True means possible contact. With half-extents 1 and r = 1, a sphere at (1.8, 1.8, 0) passes
// although the nearest edge is about 1.13 away.
bool SphereMayTouchBox(const C3DVector& p, float r, const COrientedBox& box)
{
    if (!PointInSphere(p, box.centre, box.radius + r))
        return false;
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(Along(p, box, i)) <= box.Extent(i) + r))
            return false;
    return true;
}

// The centre's position decides the case: inside all slabs is an inside hit whatever the mask,
// outside one slab is a face, outside two or more is an edge. A miss returns p with no flags.
CHitPoint SphereBoxContact(const C3DVector& p, float r, const COrientedBox& box, u32 mask)
{
    const CHitPoint miss{p, 0};
    if (!SpheresOverlap(p, r, box.centre, box.radius))
        return miss;
    float along[3], sign[3];
    for (int i = 0; i < 3; ++i)
    {
        along[i] = Along(p, box, i);
        sign[i] = along[i] < 0.0f ? -1.0f : 1.0f;
    }
    int k = -1; // the first axis outside; the axes after it are not checked for reach
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(along[i]) - r > box.Extent(i))
            return miss;
        if (std::fabs(along[i]) > box.Extent(i))
        {
            k = i;
            break;
        }
    }
    if (k < 0)
        return {p, kHitInsideBox};
    for (int j = 0; j < 3; ++j)
    {
        // Axes before k were found inside, so this picks the first axis after k that is also
        // outside.
        if (j == k || !(std::fabs(along[j]) > box.Extent(j)))
            continue;
        // Outside a second axis: only the edge between the two faces.
        if (!(mask & kAllowEdges) || !(std::fabs(along[j]) < box.Extent(j) + r))
            return miss;
        // The three axis numbers add up to 3, so this is the remaining one, along which the edge
        // runs: k = 0 and j = 1 give 2.
        const int m = 3 - j - k;
        const C3DVector mid =
            box.centre + box.Axis(j) * (sign[j] * box.Extent(j)) + box.Axis(k) * (sign[k] * box.Extent(k));
        const C3DVector half = box.Axis(m) * box.Extent(m);
        // The closest point is clamped to the edge's ends, so a centre beyond the third slab too
        // is measured against the corner and still reported as an edge.
        const C3DVector q = ClosestPointOnSegment(p, mid - half, mid + half);
        return (q - p).SquaredLength() < r * r ? CHitPoint{q, kHitBoxEdge} : miss;
    }
    if (!(mask & kAllowFaces))
        return miss;
    // The first loop has already established that this face is within r, so no distance test is
    // needed.
    return {OntoFace(p, box, k, sign[k] * box.Extent(k)), kHitBoxFace};
}

// Tests a single axis, the line from the sphere's centre to the box's, so p must differ from the
// box's centre. For half-extents 1, p = (3, 0, 0) and r = 2.5, reach is 1 and 3.5² exceeds 9,
// which gives the point (1, 0, 0). In a slanted direction the returned point can lie outside the
// box, since reach is the extent of its projection.
CPointResult BoxSupportTowardSphere(const C3DVector& p, float r, const COrientedBox& box)
{
    const C3DVector v = box.centre - p;
    const float v2 = v.SquaredLength();
    const C3DVector u = v * (1.0f / std::sqrt(v2));
    float reach = 0.0f;
    for (int i = 0; i < 3; ++i)
        reach += std::fabs(DotProduct(u, box.Axis(i) * box.Extent(i)));
    if ((reach + r) * (reach + r) - v2 > 0.0f)
        return {box.centre - u * reach, true};
    return {p, false};
}

// Finds where a segment that starts outside passes into the box. A start inside finds no face to
// cross inwards and yields false, so ClipSegmentToBox looks for exits by swapping the ends.
CPointResult SegmentEntersBox(const C3DVector& a, const C3DVector& b, const COrientedBox& box)
{
    for (int i = 0; i < 3; ++i)
    {
        const C3DVector& axis = box.Axis(i);
        const C3DVector top = box.centre + axis * box.Extent(i);
        const float sa = DotProduct(a - top, axis);
        const float sb = DotProduct(b - top, axis);
        if (sa > 0.0f && sb < 0.0f)
        {
            const C3DVector x = Crossing(a, b, top, axis);
            if (WithinOtherSlabs(x, box, i))
                return {x, true};
            continue; // the negative face of this axis is not tried
        }
        // With a beyond the positive face and b not below it, the whole segment is outside that
        // face and no other axis can change the answer.
        if (sa >= 0.0f)
            return {a, false};
        const C3DVector bottom = box.centre - axis * box.Extent(i);
        const C3DVector out = axis * -1.0f;
        if (DotProduct(a - bottom, out) > 0.0f && DotProduct(b - bottom, out) < 0.0f)
        {
            const C3DVector x = Crossing(a, b, bottom, out);
            if (WithinOtherSlabs(x, box, i))
                return {x, true};
        }
    }
    return {a, false};
}

CPointPair ClipSegmentToBox(const C3DVector& a, const C3DVector& b, const COrientedBox& box)
{
    const CPointPair fail{a, b, false};
    const bool inA = PointInBox(a, box), inB = PointInBox(b, box);
    if (inA && inB)
        return {a, b, true};
    if (inA)
    {
        // The exit is the entry of the reversed segment: from the centre of a box with
        // half-extents 1 to (3, 0, 0), this finds (1, 0, 0).
        const CPointResult x = SegmentEntersBox(b, a, box);
        return x.second ? CPointPair{a, x.first, true} : fail;
    }
    const CPointResult e = SegmentEntersBox(a, b, box);
    if (inB)
        return e.second ? CPointPair{e.first, b, true} : fail;
    const CPointResult x = SegmentEntersBox(b, a, box);
    // With both ends outside, the segment has to enter from either side; otherwise the original
    // ends come back with false.
    return e.second && x.second ? CPointPair{e.first, x.first, true} : fail;
}

bool SegmentTouchesAxisBox(const C3DVector& a0, const C3DVector& a1, const CBoundingBox& box)
{
    const float p0[3] = {a0.x, a0.y, a0.z}, p1[3] = {a1.x, a1.y, a1.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z}, hi[3] = {box.max.x, box.max.y, box.max.z};
    u32 code0 = 0, code1 = 0;
    for (int i = 0; i < 3; ++i)
    {
        // Two bits per axis, below then above: 1 and 2 for x, 4 and 8 for y, 16 and 32 for z. A
        // bit set in both codes means that both ends lie beyond the same face, which settles the
        // box's own axes.
        const u32 below = 1u << (2 * i), above = 2u << (2 * i);
        if (p0[i] < lo[i])
            code0 |= below;
        if (p1[i] < lo[i])
            code1 |= below;
        if (code0 & code1)
            return false;
        if (p0[i] > hi[i])
            code0 |= above;
        if (p1[i] > hi[i])
            code1 |= above;
        if (code0 & code1)
            return false;
    }
    if (code0 == 0 && code1 == 0)
        return true;
    // Separating axes on doubled quantities: the segment's midpoint and half
    // length and the box's centre and half size, all times two.
    const C3DVector d = a1 - a0;
    const C3DVector w = box.max - box.min;
    const C3DVector t = a0 + a1 - (box.min + box.max);
    constexpr float eps = 0.0f;
    // The axis is x crossed with d. The segment projects to a single point on it, so only the
    // box's size appears on the right. The next two tests do the same for y and z.
    if (std::fabs(t.z * d.y - t.y * d.z) > std::fabs(w.y * d.z) + std::fabs(w.z * d.y) + eps)
        return false;
    if (std::fabs(d.z * t.x - t.z * d.x) > std::fabs(w.z * d.x) + std::fabs(d.z * w.x) + eps)
        return false;
    if (std::fabs(t.y * d.x - d.y * t.x) > std::fabs(w.y * d.x) + std::fabs(d.y * w.x) + eps)
        return false;
    // The last axis is the segment's own direction, where its doubled half length contributes d·d.
    return std::fabs(DotProduct(t, d)) <=
           std::fabs(w.x * d.x) + std::fabs(w.y * d.y) + std::fabs(w.z * d.z) + DotProduct(d, d);
}

bool SegmentTouchesBox(const C3DVector& a0, const C3DVector& a1, const COrientedBox& box)
{
    const C3DVector d = a1 - a0;
    const C3DVector t = a0 + a1 - box.centre * 2.0f;
    // Each vector is a full box edge, to match t, which is twice the distance between the
    // midpoints. The other two edges drop out of the first test because the axes are
    // perpendicular.
    const C3DVector a[3] = {box.axis0 * (2.0f * box.ex), box.axis1 * (2.0f * box.ey), box.axis2 * (2.0f * box.ez)};
    for (int i = 0; i < 3; ++i)
        if (std::fabs(DotProduct(t, a[i])) > std::fabs(DotProduct(a[i], d)) + DotProduct(a[i], a[i]))
            return false;
    for (int i = 0; i < 3; ++i)
    {
        // If the segment is parallel to this axis, l is zero and the comparison 0 > 0 separates
        // nothing. The axis needs no normalising, as both sides scale with its length.
        const C3DVector l = CrossProduct(d, a[i]);
        if (std::fabs(DotProduct(t, l)) >
            std::fabs(DotProduct(a[0], l)) + std::fabs(DotProduct(a[1], l)) + std::fabs(DotProduct(a[2], l)))
            return false;
    }
    return true;
}

// a and b are half-extents, t is B's centre in A's axes, and rotation(i, j) is A's axis i dotted
// with B's axis j. The axes tried are A's three, B's three and the nine cross products of one from
// each. Boxes that merely touch overlap.
bool BoxesOverlap(const C3DVector& a, const C3DVector& b, const C3DMatrix& rotation, const C3DVector& t)
{
    const float ea[3] = {a.x, a.y, a.z}, eb[3] = {b.x, b.y, b.z}, tc[3] = {t.x, t.y, t.z};
    float abs[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            abs[i][j] = std::fabs(rotation.m[i][j]);
    // Comparing squares spares taking the absolute value of distance; reach is not negative as
    // long as the extents are not.
    const auto separates = [](float distance, float reach) { return distance * distance > reach * reach; };
    const float(&r)[3][3] = rotation.m;
    for (int i = 0; i < 3; ++i)
        if (separates(tc[i], ea[i] + eb[0] * abs[i][0] + eb[1] * abs[i][1] + eb[2] * abs[i][2]))
            return false;
    for (int j = 0; j < 3; ++j)
    {
        const float distance = tc[0] * r[0][j] + tc[1] * r[1][j] + tc[2] * r[2][j];
        if (separates(distance, ea[0] * abs[0][j] + ea[1] * abs[1][j] + ea[2] * abs[2][j] + eb[j]))
            return false;
    }
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // This is t dotted with A's axis i crossed with B's axis j, written in A's
            // coordinates, so the components along i vanish. For parallel edges both sides are
            // zero and nothing is separated.
            const float distance = tc[i2] * r[i1][j] - tc[i1] * r[i2][j];
            const float reach = ea[i1] * abs[i2][j] + ea[i2] * abs[i1][j] + eb[j1] * abs[i][j2] + eb[j2] * abs[i][j1];
            if (separates(distance, reach))
                return false;
        }
    }
    return true;
}

bool FrameBoxesOverlap(const C3DFrame* fa, const COrientedBox& a, const C3DFrame* fb, const COrientedBox& b)
{
    // Both world transforms must be current before any world rotation, position or scale below is
    // read.
    fa->UpdateWorldTransform();
    fb->UpdateWorldTransform();
    const C3DMatrix ma(&a.axis0, &a.axis1, &a.axis2);
    const C3DMatrix mb(&b.axis0, &b.axis1, &b.axis2);
    // Carries B's box axes through B's frame and the world into A's frame; the transposed product
    // then expresses them in A's box axes.
    const CQuaternion q = fa->worldRotation.ConjugateMultiply(fb->worldRotation * CQuaternion(mb));
    const C3DMatrix rotation = ma.TransposeMultiply(C3DMatrix(&q));

    // B's centre into world space, then into A's frame, relative to A's
    // centre and in A's axes.
    C3DVector world;
    const C3DVector scaled = b.centre * fb->worldScale;
    QuaternionRotate(&world, &fb->worldRotation, &scaled);
    world = world + fb->worldPosition;
    C3DVector local;
    const C3DVector offset = world - fa->worldPosition;
    QuaternionInverseRotate(&local, &fa->worldRotation, &offset);
    float inverseScale = 1.0f;
    const float one = 1.0f;
    RelativeScale(&inverseScale, &fa->worldScale, &one);
    const C3DVector relative = local * inverseScale - a.centre;
    C3DVector t;
    TransformVectorMatrix3(&t, &ma, &relative);

    float s = 1.0f;
    // Everything is measured in A's local units, so B's sizes are multiplied by the ratio of the
    // scales: 2 for A and 6 for B turn an extent of 1 into 3.
    RelativeScale(&s, &fa->worldScale, &fb->worldScale);
    if (!SpheresOverlap(C3DVector(), a.radius, t, b.radius * s))
        return false;
    return BoxesOverlap(C3DVector(a.ex, a.ey, a.ez), C3DVector(b.ex * s, b.ey * s, b.ez * s), rotation, t);
}

// Shrinks the sphere to its centre and grows the box by r, so the sweep becomes a segment against
// a box. With half-extents 1 and r = 0.5, moving from (3, 0, 0) to the centre stops at (1.5, 0, 0)
// and touches (1, 0, 0). The result holds the sphere's centre, the point on the box's face plane
// and the kind of contact.
CSweptContact SweptSphereBox(const C3DVector& s0, const C3DVector& s1, float r, const COrientedBox& box)
{
    const COrientedBox grown = Grown(box, r);
    if (PointInBox(s0, grown))
    {
        if (PointInBox(s0, box))
            return {s0, s0, kHitInsideBox};
        for (int i = 0; i < 3; ++i)
        {
            const float p = Along(s0, box, i);
            if (p > box.Extent(i) || p < -box.Extent(i))
            {
                // An overlapping start is pushed out along the first axis on which it lies outside
                // the box, until the sphere just touches that face.
                const float side = p > 0.0f ? 1.0f : -1.0f;
                return {OntoFace(s0, grown, i, side * grown.Extent(i)), OntoFace(s0, box, i, side * box.Extent(i)),
                        kSweptOverlapping};
            }
        }
        // Within every slab yet not in the box: s0 is one of its corners,
        // which lie on its bounding sphere. It touches the box already.
        return {s0, s0, kHitInsideBox};
    }
    for (int i = 0; i < 3; ++i)
    {
        const C3DVector& axis = grown.Axis(i);
        for (const float side : {1.0f, -1.0f})
        {
            const C3DVector normal = axis * side;
            const C3DVector face = grown.centre + normal * grown.Extent(i);
            const float d0 = DotProduct(s0 - face, normal);
            const float d1 = DotProduct(s1 - face, normal);
            if (d0 > 0.0f && d1 < 0.0f)
            {
                const C3DVector x = Crossing(s0, s1, face, normal);
                if (WithinOtherSlabs(x, grown, i))
                    return {x, OntoFace(x, box, i, side * box.Extent(i)), kSweptContact};
                // Across the positive face's plane outside the face: the
                // sweep may still enter through another axis's face; the
                // negative face of this axis cannot be reached.
                if (side > 0.0f)
                    break;
                continue;
            }
            // Starting at or beyond the positive face without crossing it inwards rules out a hit
            // on any axis, so the sweep reaches s1 freely.
            if (side > 0.0f && d0 >= 0.0f)
                return {s1, s1, 0};
        }
    }
    return {s1, s1, 0};
}

namespace
{
// Stops at the first plane that fails. An empty list passes, so without planes every point and
// sphere counts as inside.
template <typename Test> bool AllPlanes(const std::list<CPlane>& planes, Test test)
{
    for (const CPlane& plane : planes)
        if (!test(plane))
            return false;
    return true;
}
} // namespace

bool PointInPlanes(const C3DVector& p, const std::list<CPlane>& planes)
{
    return AllPlanes(planes, [&](const CPlane& plane) { return plane.SignedDistance(p) >= 0.0f; });
}

// The sign convention is that the inner side is positive. At distance 2 from a plane, a sphere of
// radius 3 fails here, as 2 < 3, but passes SphereTouchesPlanes, as 2 ≥ -3.
bool SphereInsidePlanes(const C3DVector& p, float r, const std::list<CPlane>& planes)
{
    return AllPlanes(planes, [&](const CPlane& plane) { return plane.SignedDistance(p) >= r; });
}

// Each plane is judged alone, so a sphere just outside a corner where planes meet can pass without
// reaching the enclosed space.
bool SphereTouchesPlanes(const C3DVector& p, float r, const std::list<CPlane>& planes)
{
    return AllPlanes(planes, [&](const CPlane& plane) { return plane.SignedDistance(p) >= -r; });
}

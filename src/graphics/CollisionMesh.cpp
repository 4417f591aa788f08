#include "graphics/CollisionMesh.h"

#include <cmath>

namespace
{
// One face's records, read through the mesh's spans.
struct Face
{
    const CPlane* plane;
    const CPlane* edges; // three
    const C3DVector* corner[3];
};

// Face `index` by its low 16 bits; false when the face lies past the count
// or its records (or a corner's position) lie past the spans.
bool ReadFace(const CCollisionMesh& mesh, u32 index, Face* out)
{
    const size_t f = index & 0xFFFFu;
    if (f >= mesh.faceCount || f >= mesh.facePlanes.size() || 3 * f + 2 >= mesh.corners.size() ||
        3 * f + 2 >= mesh.edgePlanes.size())
        return false;
    for (int i = 0; i < 3; ++i)
    {
        const u16 v = mesh.corners[3 * f + i];
        if (v >= mesh.positions.size())
            return false;
        out->corner[i] = &mesh.positions[v];
    }
    out->plane = &mesh.facePlanes[f];
    out->edges = &mesh.edgePlanes[3 * f];
    return true;
}

CHitPoint Miss(const C3DVector& p)
{
    CHitPoint miss;
    miss.point = p;
    return miss;
}

// R strictly between s0 and s1, in the sense of the squared distances.
bool Between(const C3DVector& s0, const C3DVector& s1, const C3DVector& r)
{
    return (s1 - s0).SquaredLength() > (s0 - r).SquaredLength() + (s1 - r).SquaredLength();
}

// Steps shared by the edge-cylinder tests: the closest point on the sweep
// line, the contact plane's normal and the offset to the cylinder. False
// when the sweep line passes r or more from the edge line.
bool EdgeCylinderPlane(const C3DVector& s0, const C3DVector& s1, const C3DVector& e0, const C3DVector& e1, float r,
                       C3DVector* onSweep, C3DVector* normal, C3DVector* offset)
{
    const CPointPair closest = ClosestPointsLineLine(s0, s1, e0, e1);
    const C3DVector between = closest.second - closest.first;
    const float d2 = DotProduct(between, between);
    if (d2 >= r * r)
        return false;
    const C3DVector edge = e1 - e0;
    // Lines that meet have no direction between them: the plane then holds
    // the edge and faces along the sweep.
    const C3DVector n = d2 <= kGeometryEpsilon ? CrossProduct(edge, CrossProduct(edge, s0 - s1))
                                               : CrossProduct(edge, between);
    *normal = n.GetNormalized();
    *offset = *normal * std::sqrt(r * r - d2);
    *onSweep = closest.first;
    return true;
}
} // namespace

CHitPoint SphereMeshFace(const C3DVector& p, float r, const CCollisionMesh& mesh, u32 face, u32 mask,
                         float tolerance)
{
    Face f;
    if (!ReadFace(mesh, face, &f))
        return Miss(p);
    const float dist = f.plane->SignedDistance(p);
    const float upper = (mask & kHitFront) ? r : 0.0f;
    const float lower = (mask & kHitBack) ? -r : 0.0f;
    if (!(lower < dist && dist < upper))
        return Miss(p);
    const u32 side = dist < 0.0f ? kHitBack : kHitFront;
    for (int i = 0; i < 3; ++i)
    {
        const float e = f.edges[i].SignedDistance(p);
        if (!(e < tolerance))
            continue;
        // Outside this edge: only it is looked at.
        if ((mask & kAllowEdges) && e * e + dist * dist < r * r)
        {
            const C3DVector q = ClosestPointOnSegment(p, *f.corner[i], *f.corner[(i + 1) % 3]);
            if ((q - p).SquaredLength() < r * r)
                return CHitPoint{q, side | kHitOnEdge};
        }
        return Miss(p);
    }
    if (!(mask & kAllowFaces))
        return Miss(p);
    return CHitPoint{ProjectPointOnPlaneEq(p, f.plane->Normal(), f.plane->d), side | kHitInsideFace};
}

CHitPoint SegmentMeshFace(const C3DVector& a, const C3DVector& b, const CCollisionMesh& mesh, u32 face, u32 mask)
{
    Face f;
    if (!ReadFace(mesh, face, &f))
        return Miss(a);
    const float da = f.plane->SignedDistance(a);
    const u32 allowed = da <= 0.0f ? (mask & kHitBack) : (mask & kHitFront);
    if (!allowed)
        return Miss(a);
    const float db = f.plane->SignedDistance(b);
    if (!(da * db < 0.0f))
        return Miss(a);
    const C3DVector x = b - (b - a) * (db / (db - da));
    for (int i = 0; i < 3; ++i)
        if (f.edges[i].SignedDistance(x) < -kGeometryEpsilon)
            return Miss(a);
    return CHitPoint{x, allowed | kHitInsideFace};
}

CPointResult SweptSphereEdge(const C3DVector& s0, const C3DVector& s1, const C3DVector& e0, const C3DVector& e1,
                             float r)
{
    C3DVector onSweep, n, o;
    if (!EdgeCylinderPlane(s0, s1, e0, e1, r, &onSweep, &n, &o))
        return {s0, false};
    const C3DVector planePoint = DotProduct(s0 - e1, n) <= 0.0f ? onSweep - o : onSweep + o;
    // Found whatever the plane call says: a sweep parallel to that plane
    // gives its start point.
    return {IntersectLinePlane(s0, s1, n, planePoint).first, true};
}

CPointPair LineEdgeCylinder(const C3DVector& s0, const C3DVector& s1, const C3DVector& e0, const C3DVector& e1,
                            float r)
{
    C3DVector onSweep, n, o;
    if (!EdgeCylinderPlane(s0, s1, e0, e1, r, &onSweep, &n, &o))
        return {s0, s0, false};
    return {IntersectLinePlane(s0, s1, n, onSweep + o).first, IntersectLinePlane(s0, s1, n, onSweep - o).first, true};
}

CSweptContact SweptSphereMeshFace(const C3DVector& s0, const C3DVector& s1, float r, const CCollisionMesh& mesh,
                                  u32 face)
{
    const CSweptContact none{s0, s0, 0};
    Face f;
    if (!ReadFace(mesh, face, &f))
        return none;
    const float d0 = f.plane->SignedDistance(s0);
    const float d1 = f.plane->SignedDistance(s1);
    const float delta = d1 - d0;
    if (!(d0 > 0.0f && d1 < r && delta < 0.0f))
        return none;
    const float t = (r - d0) / delta;
    const C3DVector c = s0 + (s1 - s0) * t;
    for (int i = 0; i < 3; ++i)
    {
        if (!(f.edges[i].SignedDistance(c) < -0.01f))
            continue;
        // Outside this edge: the edge or one of its corners decides.
        const C3DVector& va = *f.corner[i];
        const C3DVector& vb = *f.corner[(i + 1) % 3];
        const CPointResult onEdge = SweptSphereEdge(s0, s1, va, vb, r);
        if (!onEdge.second)
            return none;
        const C3DVector x = ClosestPointOnLine(onEdge.first, va, vb);
        const C3DVector ab = vb - va;
        const C3DVector u = ab * (1.0f / std::sqrt(ab.SquaredLength()));
        const float s = DotProduct(x - va, u);
        if (s >= 0.0f && ab.SquaredLength() >= s * s)
            return Between(s0, s1, onEdge.first) ? CSweptContact{onEdge.first, x, kHitOnEdge} : none;
        const C3DVector& corner = s >= 0.0f ? vb : va;
        const CPointResult k = IntersectLineSphereFirst(s0, s1, corner, r);
        if (!k.second)
            return none;
        return Between(s0, s1, k.first) ? CSweptContact{k.first, corner, kHitCorner} : none;
    }
    if (t >= 0.0f && t <= 1.0f)
        return {c, ProjectPointOnPlaneEq(c, f.plane->Normal(), f.plane->d), kHitInsideFace};
    return none;
}

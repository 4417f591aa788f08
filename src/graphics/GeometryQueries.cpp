#include "graphics/GeometryQueries.h"

#include <algorithm>
#include <cmath>

C2DVector ComputeBarycentric(const C3DVector& p, const C3DVector& a, const C3DVector& b, const C3DVector& c)
{
    const C3DVector pa = p - a, ba = b - a, ca = c - a;
    // The two coordinates of the plane the triangle is solved in.
    float ap, aq, bp, bq, cp, cq;
    float det = ba.x * ca.z - ca.x * ba.z;
    if (det != 0.0f)
        ap = pa.x, aq = pa.z, bp = ba.x, bq = ba.z, cp = ca.x, cq = ca.z;
    else
    {
        det = ba.x * ca.y - ca.x * ba.y;
        if (det != 0.0f)
            ap = pa.x, aq = pa.y, bp = ba.x, bq = ba.y, cp = ca.x, cq = ca.y;
        else
        {
            det = ba.z * ca.y - ca.z * ba.y;
            ap = pa.z, aq = pa.y, bp = ba.z, bq = ba.y, cp = ca.z, cq = ca.y;
        }
    }
    return C2DVector((ap * cq - cp * aq) / det, (bp * aq - ap * bq) / det);
}

C3DVector ClosestPointOnLine(const C3DVector& p, const C3DVector& a, const C3DVector& b)
{
    const C3DVector d = a - b;
    return a + d * (DotProduct(p - a, d) / DotProduct(d, d));
}

C3DVector ClosestPointOnSegment(const C3DVector& p, const C3DVector& a, const C3DVector& b)
{
    const C3DVector d = b - a;
    const float length = std::sqrt(d.SquaredLength());
    if (length == 0.0f)
        return a;
    float t = DotProduct(p - a, d) / length;
    if (t < 0.0f)
        t = 0.0f;
    else if (t > length)
        t = length;
    return a + d * (t / length);
}

C3DVector ProjectPointOnPlane(const C3DVector& p, const C3DVector& n, const C3DVector& q)
{
    const float nn = DotProduct(n, n);
    if (nn == 0.0f)
        return p;
    return p - n * (DotProduct(p - q, n) / nn);
}

C3DVector ProjectPointOnPlaneEq(const C3DVector& p, const C3DVector& n, float d)
{
    const float nn = DotProduct(n, n);
    if (nn == 0.0f)
        return p;
    return p - n * ((DotProduct(p, n) - d) / nn);
}

float DistancePointLineSquared(const C3DVector& p, const C3DVector& a, const C3DVector& b)
{
    return (p - ClosestPointOnLine(p, a, b)).SquaredLength();
}

float DistancePointLine(const C3DVector& p, const C3DVector& a, const C3DVector& b)
{
    return std::sqrt(DistancePointLineSquared(p, a, b));
}

float DistancePointSegmentSquared(const C3DVector& p, const C3DVector& a, const C3DVector& b)
{
    return (p - ClosestPointOnSegment(p, a, b)).SquaredLength();
}

float DistancePointSegment(const C3DVector& p, const C3DVector& a, const C3DVector& b)
{
    return std::sqrt(DistancePointSegmentSquared(p, a, b));
}

bool PointNearLine(const C3DVector& a, const C3DVector& b, const C3DVector& p, float r)
{
    return DistancePointLineSquared(p, a, b) < r * r;
}

bool PointNearSegment(const C3DVector& a, const C3DVector& b, const C3DVector& p, float r)
{
    return DistancePointSegmentSquared(p, a, b) < r * r;
}

CPointPair ClosestPointsLineLine(const C3DVector& a0, const C3DVector& a1, const C3DVector& b0,
                                 const C3DVector& b1)
{
    const C3DVector da = a0 - a1, db = b0 - b1;
    const C3DVector n = CrossProduct(da, db);
    if (DotProduct(n, n) <= kGeometryEpsilon)
        return {a0, a0, true};
    // Each line against the plane that holds the other and the common normal;
    // their found flags are not consulted.
    const C3DVector onB = IntersectLinePlane(b0, b1, CrossProduct(da, n), a0).first;
    const C3DVector onA = IntersectLinePlane(a0, a1, CrossProduct(db, n), b0).first;
    return {onA, onB, true};
}

CPointPair ClosestPointsSegmentSegment(const C3DVector& a0, const C3DVector& a1, const C3DVector& b0,
                                       const C3DVector& b1)
{
    const float la = std::sqrt((a1 - a0).SquaredLength());
    const C3DVector da = (a1 - a0) * (1.0f / la);
    const float lb = std::sqrt((b1 - b0).SquaredLength());
    const C3DVector db = (b1 - b0) * (1.0f / lb);
    const float c = DotProduct(da, db);
    const C3DVector w = b0 - a0;
    // k is the squared sine of the angle between the unit directions, taken
    // from their cross product: 1 - c^2 loses the small angles to the rounding
    // of c (0.05 degrees gives 7.6e-7 give or take 1.2e-7). A direction is only
    // as good as its end points: each is off by about epsilon x S / L, S the
    // largest coordinate and L the segment's length. Directions closer than
    // a few times that noise are parallel (the lines' closest points would
    // divide by noise); anything wider crosses where it crosses, however long
    // the segments. A scaled copy takes the same case.
    const C3DVector cross = CrossProduct(da, db);
    const float k = cross.SquaredLength();
    float scale = 0.0f;
    for (const C3DVector* p : {&a0, &a1, &b0, &b1})
        scale = std::max({scale, std::fabs(p->x), std::fabs(p->y), std::fabs(p->z)});
    const float noise = 16.0f * kGeometryEpsilon * scale * (1.0f / la + 1.0f / lb);

    if (k > noise * noise)
    {
        // The lines' closest points, w.(dA - c dB) / k and -(w.(dB - c dA)) / k
        // taken through the cross products: 1 - c^2 inside the dot products
        // would lose the small angles again.
        const float sa = DotProduct(CrossProduct(w, db), cross) / k;
        const float sb = DotProduct(CrossProduct(w, da), cross) / k;
        if (sa >= 0.0f && sa <= la && sb >= 0.0f && sb <= lb)
            return {a0 + da * sa, b0 + db * sb, true};

        CPointPair answer{a0, b0, true};
        float best = -1.0f; // none yet
        if (sa < 0.0f || sa > la)
        {
            const C3DVector& end = sa < 0.0f ? a0 : a1;
            const float tb = Clamp(DotProduct(end - b0, db), 0.0f, lb);
            answer = {end, b0 + db * tb, true};
            best = (answer.second - answer.first).SquaredLength();
        }
        if (sb < 0.0f || sb > lb)
        {
            const C3DVector& end = sb < 0.0f ? b0 : b1;
            const float ta = Clamp(DotProduct(end - a0, da), 0.0f, la);
            const CPointPair pair{a0 + da * ta, end, true};
            // On a tie the pair from A's end stays.
            if (best < 0.0f || (pair.second - pair.first).SquaredLength() < best)
                answer = pair;
        }
        return answer;
    }

    // Parallel (within the bound above): where each segment's ends fall
    // along the other.
    const float sigma = c >= 0.0f ? 1.0f : -1.0f;
    const float a = DotProduct(a0 - b0, db);
    const float b = a + sigma * la;
    const float e = DotProduct(b0 - a0, da);
    const float f = e + sigma * lb;
    float ua = -1.0f, ub = -1.0f; // unsettled
    if (a <= 0.0f)
    {
        if (b <= 0.0f)
            ub = 0.0f;
        else if (b >= lb)
            ub = lb * 0.5f;
    }
    else if (a >= lb)
    {
        if (b <= 0.0f)
            ub = lb * 0.5f;
        else if (b >= lb)
            ub = lb;
    }
    if (e <= 0.0f)
    {
        if (f <= 0.0f)
            ua = 0.0f;
        else if (f >= la)
            ua = la * 0.5f;
    }
    else if (e >= la)
    {
        if (f <= 0.0f)
            ua = la * 0.5f;
        else if (f >= la)
            ua = la;
    }
    if (ua == -1.0f && ub == -1.0f)
    {
        // Partial overlap: the middle of the overlap on A.
        if (e >= 0.0f && e <= la)
            ua = f < 0.0f ? e * 0.5f : (e + la) * 0.5f;
        else if (e > la)
            ua = (f + la) * 0.5f;
        else
            ua = f * 0.5f;
        ub = ua * sigma + a;
    }
    else if (ub == -1.0f)
        ub = ua * sigma + a;
    else if (ua == -1.0f)
        ua = ub * sigma + e;

    const C3DVector pa = ua <= 0.0f ? a0 : (ua >= la ? a1 : a0 + da * ua);
    const C3DVector pb = ub <= 0.0f ? b0 : (ub >= lb ? b1 : b0 + db * ub);
    return {pa, pb, true};
}

CPointResult IntersectLinePlane(const C3DVector& l0, const C3DVector& l1, const C3DVector& n, const C3DVector& p)
{
    const C3DVector e = l0 - l1;
    const float denom = DotProduct(n, e);
    if (denom == 0.0f)
        return {l0, false};
    return {l0 + e * (DotProduct(n, p - l0) / denom), true};
}

CPointResult IntersectLinePlaneEq(const C3DVector& l0, const C3DVector& l1, const C3DVector& n, float d)
{
    const C3DVector e = l1 - l0;
    const float denom = DotProduct(e, n);
    if (std::fabs(denom) <= 0.001f)
        return {l0, false};
    const float t = (d - DotProduct(l0, n)) / denom;
    return {l0 + e * t, true};
}

CPointResult IntersectSegmentPlane(const C3DVector& s0, const C3DVector& s1, const C3DVector& n,
                                   const C3DVector& p)
{
    if (DotProduct(s0 - p, n) * DotProduct(s1 - p, n) < 0.0f)
        return IntersectLinePlane(s0, s1, n, p);
    return {s0, false};
}

CPointResult IntersectSegmentPlaneEq(const C3DVector& s0, const C3DVector& s1, const C3DVector& n, float d)
{
    if ((DotProduct(s1, n) - d) * (DotProduct(s0, n) - d) < 0.0f)
        return IntersectLinePlaneEq(s0, s1, n, d);
    return {s0, false};
}

namespace
{
// The foot X of the centre on the line, the unit direction u from a toward b
// and the half chord h, when the line passes strictly within r.
bool LineSphereChord(const C3DVector& a, const C3DVector& b, const C3DVector& c, float r, C3DVector* x,
                     C3DVector* u, float* h)
{
    *x = ClosestPointOnLine(c, a, b);
    const float d2 = (*x - c).SquaredLength();
    if (!(d2 < r * r))
        return false;
    const C3DVector ab = b - a;
    *u = ab * (1.0f / std::sqrt(ab.SquaredLength()));
    *h = std::sqrt(r * r - d2);
    return true;
}
} // namespace

CPointResult IntersectLineSphereFirst(const C3DVector& a, const C3DVector& b, const C3DVector& c, float r)
{
    C3DVector x, u;
    float h;
    if (!LineSphereChord(a, b, c, r, &x, &u, &h))
        return {a, false};
    return {x - u * h, true};
}

CPointPair IntersectLineSphere(const C3DVector& a, const C3DVector& b, const C3DVector& c, float r)
{
    C3DVector x, u;
    float h;
    if (!LineSphereChord(a, b, c, r, &x, &u, &h))
        return {a, a, false};
    return {x + u * h, x - u * h, true};
}

std::pair<float, bool> SphereOverlapDepth(const C3DVector& c0, float r0, const C3DVector& c1, float r1)
{
    const float depth = (r0 + r1) - std::sqrt((c1 - c0).SquaredLength());
    return {depth, depth > 0.0f};
}

bool PointInSphere(const C3DVector& p, const C3DVector& c, float r) { return r * r - (c - p).SquaredLength() > 0.0f; }

bool SpheresOverlap(const C3DVector& a, float ra, const C3DVector& b, float rb)
{
    return (ra + rb) * (ra + rb) - (b - a).SquaredLength() > 0.0f;
}

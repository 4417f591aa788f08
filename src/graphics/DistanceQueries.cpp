/*
 * Computes the shortest distance between a point and a triangle, between two segments, and between
 * a segment and a triangle, with the parameters of the nearest points. Each query writes the
 * squared distance as a quadratic Q in those parameters and finds its unconstrained minimum; when
 * that lies outside the shapes, or the directions are nearly parallel, it falls back to their
 * boundaries. The segment-triangle query uses the other two for this and keeps the nearest result
 * in a CBest. The helpers work with squares, and the public functions at the end take the root
 * where a plain distance is wanted.
 */
#include "graphics/DistanceQueries.h"

#include <cmath>
#include <initializer_list>

namespace
{
// Relative thresholds, see the header.
constexpr float kParallel = 1e-5f;
// ac - b² of a triangle below this share of ac is rounding noise: its edges
// are parallel.
constexpr float kFlatTriangle = 1e-6f;

// The minimum of Q = k x² + 2 m x + q0 over x in [0, 1].
float EdgeRule(float k, float m, float q0, float* x)
{
    // m is half the slope at x = 0, so with m >= 0 Q never falls from there. This test and the
    // next also keep k = 0 away from the division, since then either m >= 0 or -m >= k holds.
    if (m >= 0.0f)
    {
        *x = 0.0f;
        return q0;
    }
    if (-m >= k)
    {
        *x = 1.0f;
        return k + 2.0f * m + q0;
    }
    *x = -m / k;
    // At x = -m / k the terms k x² + 2 m x fold into m x. For k = 4, m = -2, q0 = 3 this gives x =
    // 0.5 and Q = -1 + 3 = 2.
    return m * *x + q0;
}

// A point against a segment: |Q| and the parameter u on the segment.
float PointSegmentQ(const C3DVector& point, const C3DSegment& segment, float* u)
{
    const C3DVector D = point - segment.origin;
    const float a11 = DotProduct(segment.direction, segment.direction);
    const float b1 = -DotProduct(D, segment.direction);
    const float c = DotProduct(D, D);
    // Rounding can push a Q near zero slightly below it, and the result later goes into a square
    // root, so the sign is dropped.
    return std::fabs(EdgeRule(a11, b1, c, u));
}

// A triangle of zero area, by its three edges in order; a later edge wins
// only when strictly nearer.
float FlatTriangleQ(const C3DVector& point, const C3DTriangle& tri, float* outS, float* outT)
{
    float u = 0.0f;
    float best = PointSegmentQ(point, C3DSegment{tri.origin, tri.edge0}, &u);
    *outS = u;
    *outT = 0.0f;
    float q = PointSegmentQ(point, C3DSegment{tri.origin, tri.edge1}, &u);
    // Comparing roots rather than squares lets two squares that differ only in the last bit count
    // as equal, and then the earlier edge stays.
    if (std::sqrt(q) < std::sqrt(best))
    {
        best = q;
        *outS = 0.0f;
        *outT = u;
    }
    // This edge runs from the end of edge0 to the end of edge1, so u = 0.25 means s = 0.75 and t =
    // 0.25.
    q = PointSegmentQ(point, C3DSegment{tri.origin + tri.edge0, tri.edge1 - tri.edge0}, &u);
    if (std::sqrt(q) < std::sqrt(best))
    {
        best = q;
        *outS = 1.0f - u;
        *outT = u;
    }
    return best;
}

// The point-triangle region past the edge s + t = 1 with u < 0, the other
// parameter w; the region with t < 0 is the same with s and t, a and c, d
// and e exchanged (the full form is symmetric in them, term by term).
float BeyondWithOneNegative(float a, float b, float c, float d, float e, float f, float denom, float* u, float* w)
{
    // p0 and p1 are half the slopes of Q in u and w at the corner u = 0, w = 1. Q falls from there
    // along u + w = 1 exactly when p1 > p0; otherwise the minimum is on the edge u = 0.
    const float p0 = b + d;
    const float p1 = c + e;
    if (p1 > p0)
    {
        const float numer = p1 - p0;
        // numer is positive here, so a denom of 0 is also caught by this test and never divides.
        if (numer >= denom)
        {
            *u = 1.0f;
            *w = 0.0f;
            return a + 2.0f * d + f;
        }
        // These locals follow the helper's own parameter order: in the exchanged call, s here is
        // the caller's t.
        const float s = numer / denom;
        const float t = 1.0f - s;
        *u = s;
        *w = t;
        return s * (a * s + b * t + 2.0f * d) + t * (b * s + c * t + 2.0f * e) + f;
    }
    *u = 0.0f;
    // p1 is half the slope at w = 1 on the edge u = 0, so p1 <= 0 means Q still falls, or is
    // level, on reaching that end.
    if (p1 <= 0.0f)
    {
        *w = 1.0f;
        return c + 2.0f * e + f;
    }
    if (e >= 0.0f)
    {
        *w = 0.0f;
        return f;
    }
    *w = -e / c;
    return e * *w + f;
}

float PointTriangleQ(const C3DVector& point, const C3DTriangle& tri, float* outS, float* outT)
{
    // D points from the point to the triangle, which gives Q = a s² + 2 b s t + c t² + 2 d s + 2 e
    // t + f.
    const C3DVector D = tri.origin - point;
    const float a = DotProduct(tri.edge0, tri.edge0);
    const float b = DotProduct(tri.edge0, tri.edge1);
    const float c = DotProduct(tri.edge1, tri.edge1);
    const float d = DotProduct(tri.edge0, D);
    const float e = DotProduct(tri.edge1, D);
    const float f = DotProduct(D, D);
    const float det = std::fabs(a * c - b * b);
    // det / (a c) is the squared sine of the angle between the edges, so the limit is about 0.06
    // degrees. An edge of zero length makes this 0 > 0, which fails, so it also takes the flat
    // path and never reaches the division by det.
    if (!(det > kFlatTriangle * a * c))
        return FlatTriangleQ(point, tri, outS, outT);
    // s and t are the minimum's weights times det, so the regions are told apart without dividing.
    // With a = c = 1, b = 0, d = -0.25, e = -0.5, det is 1 and s = 0.25, t = 0.5, inside the
    // triangle.
    float s = b * e - c * d;
    float t = b * d - a * e;
    float Q;
    // Reads s and t by reference, so they must hold their final, divided values when it is called.
    const auto full = [&] { return s * (a * s + b * t + 2.0f * d) + t * (b * s + c * t + 2.0f * e) + f; };
    const auto denomOf = [&] { return a - 2.0f * b + c; };

    if (s + t <= det)
    {
        if (s < 0.0f)
        {
            // With both weights negative, either edge at the origin may hold the minimum. d is
            // half the slope along edge0 there, so d < 0 selects edge0.
            if (t < 0.0f && d < 0.0f)
            {
                t = 0.0f;
                Q = EdgeRule(a, d, f, &s);
            }
            else
            {
                s = 0.0f;
                Q = EdgeRule(c, e, f, &t);
            }
        }
        else if (t < 0.0f)
        {
            t = 0.0f;
            Q = EdgeRule(a, d, f, &s);
        }
        else
        {
            const float inv = 1.0f / det;
            s *= inv;
            t *= inv;
            Q = full();
        }
    }
    else if (s < 0.0f)
        Q = BeyondWithOneNegative(a, b, c, d, e, f, denomOf(), &s, &t);
    else if (t < 0.0f)
        Q = BeyondWithOneNegative(c, b, a, e, d, f, denomOf(), &t, &s);
    else
    {
        // On the edge s + t = 1, Q is least at s = numer / denom. With a = c = 1, b = 0, d = e =
        // -1, numer is 1 and denom 2, so s = t = 0.5.
        const float numer = c + e - b - d;
        if (numer <= 0.0f)
        {
            s = 0.0f;
            t = 1.0f;
            Q = c + 2.0f * e + f;
        }
        else
        {
            const float denom = a - 2.0f * b + c;
            if (numer >= denom)
            {
                s = 1.0f;
                t = 0.0f;
                Q = a + 2.0f * d + f;
            }
            else
            {
                s = numer / denom;
                t = 1.0f - s;
                Q = full();
            }
        }
    }
    *outS = s;
    *outT = t;
    return std::fabs(Q);
}

float SegmentSegmentQ(const C3DSegment& seg0, const C3DSegment& seg1, float* outS, float* outT)
{
    // Here Q = a00 s² + 2 a01 s t + a11 t² + 2 b0 s + 2 b1 t + c, with s on the first segment and
    // t on the second.
    const C3DVector D = seg0.origin - seg1.origin;
    const float a00 = DotProduct(seg0.direction, seg0.direction);
    const float a01 = -DotProduct(seg0.direction, seg1.direction);
    const float a11 = DotProduct(seg1.direction, seg1.direction);
    const float b0 = DotProduct(D, seg0.direction);
    const float b1 = -DotProduct(D, seg1.direction);
    const float c = DotProduct(D, D);
    const float det = std::fabs(a00 * a11 - a01 * a01);
    float s;
    float t;
    float Q;

    // The branches below divide by a00. A second segment of zero length needs no such exit: its
    // det and a01 are 0, and the last parallel branch then sets t without dividing.
    if (a00 == 0.0f)
    {
        // A point: measured against the second segment.
        *outS = 0.0f;
        return std::fabs(EdgeRule(a11, b1, c, outT));
    }

    // s = 1, the best t.
    const auto atEndOfFirst = [&] {
        // This lambda and the next two apply the steps of EdgeRule to one side of the unit square
        // of (s, t). They return Q and also set both s and t through the captured references.
        s = 1.0f;
        const float n = a01 + b1;
        if (n >= 0.0f)
        {
            t = 0.0f;
            return a00 + 2.0f * b0 + c;
        }
        if (-n >= a11)
        {
            t = 1.0f;
            return a00 + a11 + c + 2.0f * (b0 + n);
        }
        t = -n / a11;
        return n * t + a00 + 2.0f * b0 + c;
    };
    // t = 1, the best s.
    const auto atEndOfSecond = [&] {
        t = 1.0f;
        const float n = a01 + b0;
        if (n >= 0.0f)
        {
            s = 0.0f;
            return a11 + 2.0f * b1 + c;
        }
        if (-n >= a00)
        {
            s = 1.0f;
            return a00 + a11 + c + 2.0f * (b1 + n);
        }
        s = -n / a00;
        return n * s + a11 + 2.0f * b1 + c;
    };
    // s = 0, the best t.
    const auto atStartOfFirst = [&] {
        s = 0.0f;
        return EdgeRule(a11, b1, c, &t);
    };

    // det / (a00 a11) is the squared sine of the angle between the directions, so those within
    // about 0.18 degrees count as parallel.
    if (det > kParallel * a00 * a11)
    {
        // Both are still multiplied by det, so the unit square is 0 to det in each. Outside it,
        // one side is searched directly, while past a corner a slope decides between the two sides
        // that meet there.
        s = a01 * b1 - a11 * b0;
        t = a01 * b0 - a00 * b1;
        if (s >= 0.0f && s <= det)
        {
            if (t >= 0.0f && t <= det)
            {
                const float inv = 1.0f / det;
                s *= inv;
                t *= inv;
                Q = s * (a00 * s + a01 * t + 2.0f * b0) + t * (a01 * s + a11 * t + 2.0f * b1) + c;
            }
            else if (t > det)
                Q = atEndOfSecond();
            else
            {
                t = 0.0f;
                Q = EdgeRule(a00, b0, c, &s);
            }
        }
        else if (s > det)
        {
            if (t >= 0.0f && t <= det)
                Q = atEndOfFirst();
            else if (t > det)
            {
                // Past the corner (1, 1), a00 + n is half the slope in s. If it is not negative
                // the minimum is on the side t = 1, otherwise on s = 1.
                const float n = a01 + b0;
                if (-n <= a00)
                {
                    t = 1.0f;
                    if (n >= 0.0f)
                    {
                        s = 0.0f;
                        Q = a11 + 2.0f * b1 + c;
                    }
                    else
                    {
                        s = -n / a00;
                        Q = n * s + a11 + 2.0f * b1 + c;
                    }
                }
                else
                    Q = atEndOfFirst();
            }
            else
            {
                // Past the corner (1, 0), half the slope in s is a00 + b0; when positive, Q falls
                // on going back along t = 0.
                if (-b0 < a00)
                {
                    t = 0.0f;
                    if (b0 >= 0.0f)
                    {
                        s = 0.0f;
                        Q = c;
                    }
                    else
                    {
                        s = -b0 / a00;
                        Q = b0 * s + c;
                    }
                }
                else
                    Q = atEndOfFirst();
            }
        }
        else
        {
            if (t >= 0.0f && t <= det)
                Q = atStartOfFirst();
            else if (t > det)
            {
                // Past the corner (0, 1), half the slope in s is a01 + b0; when negative, Q falls
                // along the side t = 1.
                if (a01 + b0 < 0.0f)
                    Q = atEndOfSecond();
                else
                    Q = atStartOfFirst();
            }
            else
            {
                // Past the corner (0, 0), half the slope in s is b0, and a negative one selects
                // the side t = 0.
                if (b0 < 0.0f)
                {
                    t = 0.0f;
                    if (-b0 >= a00)
                    {
                        s = 1.0f;
                        Q = a00 + 2.0f * b0 + c;
                    }
                    else
                    {
                        s = -b0 / a00;
                        Q = b0 * s + c;
                    }
                }
                else
                    Q = atStartOfFirst();
            }
        }
    }
    else if (a01 > 0.0f)
    {
        // Parallel, the directions against each other.
        if (b0 >= 0.0f)
        {
            // The first segment starts level with or ahead of the second's origin, and the two run
            // apart, so the origins are a nearest pair.
            s = 0.0f;
            t = 0.0f;
            Q = c;
        }
        else if (-b0 <= a00)
        {
            s = -b0 / a00;
            t = 0.0f;
            Q = b0 * s + c;
        }
        else
        {
            s = 1.0f;
            // The first segment ends short of the second's origin, so t moves toward that end.
            // From (0, 0) by (4, 0) against (5, 3) by (-2, 0): a00 = 16, b0 = -20, a01 = 8, so n =
            // -4, t = 0.5 and Q = 9.
            const float n = a00 + b0;
            if (-n >= a01)
            {
                t = 1.0f;
                Q = a00 + a11 + c + 2.0f * (a01 + b0 + b1);
            }
            else
            {
                t = -n / a01;
                Q = a00 + 2.0f * b0 + c + t * (a11 * t + 2.0f * (a01 + b1));
            }
        }
    }
    else
    {
        // Parallel, the directions alike.
        if (-b0 >= a00)
        {
            s = 1.0f;
            t = 0.0f;
            Q = a00 + 2.0f * b0 + c;
        }
        else if (b0 <= 0.0f)
        {
            s = -b0 / a00;
            t = 0.0f;
            Q = b0 * s + c;
        }
        else
        {
            s = 0.0f;
            if (b0 >= -a01)
            {
                t = 1.0f;
                Q = a11 + 2.0f * b1 + c;
            }
            else
            {
                // Here 0 < b0 < -a01, so a01 is not zero and t lies between 0 and 1.
                t = -b0 / a01;
                Q = c + t * (2.0f * b1 + a11 * t);
            }
        }
    }
    *outS = s;
    *outT = t;
    return std::fabs(Q);
}

// The best of the boundary candidates so far.
struct CBest
{
    bool any = false;
    float q = 0.0f;
    float r = 0.0f, s = 0.0f, t = 0.0f;

    void Offer(float candidateQ, float r_, float s_, float t_)
    {
        // A tie keeps the earlier candidate, so the order of the candidates decides which
        // parameters are reported when two edges share the nearest vertex.
        if (any && !(std::sqrt(candidateQ) < std::sqrt(q)))
            return;
        any = true;
        q = candidateQ;
        r = r_;
        s = s_;
        t = t_;
    }
};

// The boundary candidates: the segment against each edge, and each end
// point against the triangle.
enum ECandidate
{
    // kE0 is the edge t = 0, kE1 the edge s = 0 and kE2 the edge s + t = 1; kP0 and kP1 are the
    // segment's ends r = 0 and r = 1.
    kE0,
    kE1,
    kE2,
    kP0,
    kP1,
};

// Measures one candidate and offers it to the best so far.
void RunCandidate(ECandidate which, const C3DSegment& seg, const C3DTriangle& tri, CBest& best)
{
    float u = 0.0f;
    float v = 0.0f;
    switch (which)
    {
    case kE0:
    {
        // The query segment goes first, so u is its parameter r and v runs along the triangle's
        // edge.
        const float q = SegmentSegmentQ(seg, C3DSegment{tri.origin, tri.edge0}, &u, &v);
        best.Offer(q, u, v, 0.0f);
        break;
    }
    case kE1:
    {
        const float q = SegmentSegmentQ(seg, C3DSegment{tri.origin, tri.edge1}, &u, &v);
        best.Offer(q, u, 0.0f, v);
        break;
    }
    case kE2:
    {
        const float q = SegmentSegmentQ(seg, C3DSegment{tri.origin + tri.edge0, tri.edge1 - tri.edge0}, &u, &v);
        best.Offer(q, u, 1.0f - v, v);
        break;
    }
    case kP0:
    {
        const float q = PointTriangleQ(seg.origin, tri, &u, &v);
        best.Offer(q, 0.0f, u, v);
        break;
    }
    case kP1:
    {
        const float q = PointTriangleQ(seg.origin + seg.direction, tri, &u, &v);
        best.Offer(q, 1.0f, u, v);
        break;
    }
    }
}

float SegmentTriangleQ(const C3DSegment& seg, const C3DTriangle& tri, float* outR, float* outS, float* outT)
{
    // Q is the squared length of D + s edge0 + t edge1 - r g; the A terms are its quadratic part,
    // and the B terms are half its linear part.
    const C3DVector D = tri.origin - seg.origin;
    const C3DVector& g = seg.direction;
    const float A00 = DotProduct(g, g);
    const float A01 = -DotProduct(g, tri.edge0);
    const float A02 = -DotProduct(g, tri.edge1);
    const float A11 = DotProduct(tri.edge0, tri.edge0);
    const float A12 = DotProduct(tri.edge0, tri.edge1);
    const float A22 = DotProduct(tri.edge1, tri.edge1);
    const float B0 = -DotProduct(D, g);
    const float B1 = DotProduct(D, tri.edge0);
    const float B2 = DotProduct(D, tri.edge1);
    const float C00 = A11 * A22 - A12 * A12;
    const float C01 = A02 * A12 - A01 * A22;
    const float C02 = A01 * A12 - A02 * A11;
    const float det = A00 * C00 + A01 * C01 + A02 * C02;

    CBest best;
    // Overwrites the three outputs, including any unclamped solution already stored in them.
    const auto run = [&](std::initializer_list<ECandidate> order) {
        for (ECandidate c : order)
            RunCandidate(c, seg, tri, best);
        *outR = best.r;
        *outS = best.s;
        *outT = best.t;
        return best.q;
    };

    // det is (g · n)² and C00 is |n|², n = edge0 × edge1; the parallel test
    // takes them in that form, since the sum above cancels to rounding noise
    // when the segment runs along the plane.
    const bool flat = !(C00 > kFlatTriangle * A11 * A22);
    const C3DVector n(tri.edge0.y * tri.edge1.z - tri.edge0.z * tri.edge1.y,
                      tri.edge0.z * tri.edge1.x - tri.edge0.x * tri.edge1.z,
                      tri.edge0.x * tri.edge1.y - tri.edge0.y * tri.edge1.x);
    const float gn = DotProduct(g, n);
    // The limit is again about 0.18 degrees, now between segment and plane. A segment of zero
    // length gives 0 <= 0 and also lands here. No region can be picked from a solution, so every
    // candidate is tried.
    if (flat || gn * gn <= kParallel * A00 * DotProduct(n, n))
        return run({kE0, kE1, kE2, kP0, kP1});

    // Solves A x = -B with the cofactors over det. The resulting r, s and t are not clamped: they
    // mark where the segment's line crosses the triangle's plane.
    const float inv = 1.0f / det;
    const float h0 = -B0 * inv;
    const float h1 = -B1 * inv;
    const float h2 = -B2 * inv;
    const float C11 = A00 * A22 - A02 * A02;
    const float C12 = A02 * A01 - A00 * A12;
    const float C22 = A00 * A11 - A01 * A01;
    const float r = C00 * h0 + C01 * h1 + C02 * h2;
    const float s = C01 * h0 + C11 * h1 + C12 * h2;
    const float t = C02 * h0 + C12 * h1 + C22 * h2;
    *outR = r;
    *outS = s;
    *outT = t;

    const bool within = r >= 0.0f && r <= 1.0f;
    // Meaningful only when r is out of range: the end nearer to the crossing.
    const ECandidate P = r < 0.0f ? kP0 : kP1;
    // Q is convex, so its constrained minimum lies on a limit that the crossing breaks, and the
    // other boundaries can be left out. For r = 1.5, s = 0.25, t = -0.5 only kE0 and kP1 are
    // tried.
    if (s + t <= 1.0f)
    {
        if (s >= 0.0f && t >= 0.0f)
        {
            if (within)
            {
                // The segment passes through the triangle, so Q is zero apart from rounding, which
                // may leave it negative.
                const float Q = r * (A00 * r + A01 * s + A02 * t + 2.0f * B0) +
                                s * (A01 * r + A11 * s + A12 * t + 2.0f * B1) +
                                t * (A02 * r + A12 * s + A22 * t + 2.0f * B2) + DotProduct(D, D);
                return std::fabs(Q);
            }
            return run({P});
        }
        if (s >= 0.0f)
            return within ? run({kE0}) : run({kE0, P});
        if (t >= 0.0f)
            return within ? run({kE1}) : run({kE1, P});
        return within ? run({kE1, kE0}) : run({kE1, kE0, P});
    }
    if (s < 0.0f)
        return within ? run({kE1, kE2}) : run({kE1, kE2, P});
    if (t >= 0.0f)
        return within ? run({kE2}) : run({kE2, P});
    return within ? run({kE0, kE2}) : run({kE0, kE2, P});
}
} // namespace

// The pointers are used unchecked, and s and t are always written: the weights of edge0 and edge1
// at the nearest point.
float PointTriangleDistance(const C3DVector* point, const C3DTriangle* triangle, float* s, float* t)
{
    return std::sqrt(PointTriangleQ(*point, *triangle, s, t));
}

// s runs along segment0 and t along segment1, both from 0 to 1.
float SegmentSegmentDistance(const C3DSegment* segment0, const C3DSegment* segment1, float* s, float* t)
{
    return std::sqrt(SegmentSegmentQ(*segment0, *segment1, s, t));
}

// r is the position along the segment; s and t are the weights of edge0 and edge1.
float SegmentTriangleDistance(const C3DSegment* segment, const C3DTriangle* triangle, float* r, float* s, float* t)
{
    return std::sqrt(SegmentTriangleQ(*segment, *triangle, r, s, t));
}

// The names shift here: s is the position along the segment, and t0 and t1 are the weights that
// SegmentTriangleDistance calls s and t.
float SegmentTriangleDistanceSquared(const C3DSegment* segment, const C3DTriangle* triangle, float* s, float* t0,
                                     float* t1)
{
    return SegmentTriangleQ(*segment, *triangle, s, t0, t1);
}

/*
 * Checks the point-triangle, segment-segment and segment-triangle distance queries in two ways.
 * Tables of hand-worked cases fix the exact distance and the parameters of the closest points,
 * including ties and shapes of zero length or area. Seeded random shapes at three scales are then
 * compared with slower reference functions in double, which build on one another from
 * point-segment upwards. The references give only a distance, so the sampling test also rebuilds
 * both closest points from the returned parameters and measures between them.
 */
#include "graphics/DistanceQueries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
// ---------------------------------------------------------------- references in double

struct V
{
    double x, y, z;
};
V D(const C3DVector& v) { return {v.x, v.y, v.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator*(V a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Len(V a) { return std::sqrt(Dot(a, a)); }

// Projects p onto the line and clamps the parameter to 0..1, so a point past an end is measured to
// that end. A segment of zero length has dd = 0 and is measured as its origin, without a division
// by zero.
double PointSegment(V p, V o, V d)
{
    const double dd = Dot(d, d);
    const double u = dd > 0 ? std::clamp(Dot(p - o, d) / dd, 0.0, 1.0) : 0.0;
    return Len(p - (o + d * u));
}

// The nearest pair either includes an end of one segment or lies inside both. The four end
// distances cover the first case, and also parallel segments, so they are the starting minimum.
double SegmentSegment(V o0, V d0, V o1, V d1)
{
    double best = std::min({PointSegment(o0, o1, d1), PointSegment(o0 + d0, o1, d1), PointSegment(o1, o0, d0),
                            PointSegment(o1 + d1, o0, d0)});
    const V r = o0 - o1;
    // Setting both derivatives of the squared distance to zero gives a*s - b*t = -d and b*s - c*t
    // = -e, solved below. For the "Crossing" case a = 4, b = 0, c = 4, d = -2, e = 2, so det = 16
    // and s = t = 8 / 16 = 0.5.
    const double a = Dot(d0, d0), b = Dot(d0, d1), c = Dot(d1, d1), d = Dot(d0, r), e = Dot(d1, r);
    const double det = a * c - b * b;
    // det / (a * c) is the squared sine of the angle between the segments, so the limit does not
    // depend on their lengths. The strict comparison also turns away a segment of zero length,
    // where both sides are 0.
    if (det > 1e-12 * a * c)
    {
        const double s = (b * e - c * d) / det, t = (a * e - b * d) / det;
        if (s >= 0 && s <= 1 && t >= 0 && t <= 1)
            best = std::min(best, Len((o0 + d0 * s) - (o1 + d1 * t)));
    }
    return best;
}

// Starts from the distance to the three edges and improves on it only if p projects inside the
// triangle. A triangle without area has nn = 0 and keeps the edge answer.
double PointTriangle(V p, V o, V e0, V e1)
{
    const V n = Cross(e0, e1);
    const double nn = Dot(n, n);
    double best = std::min({PointSegment(p, o, e0), PointSegment(p, o, e1), PointSegment(p, o + e0, e1 - e0)});
    if (nn > 0)
    {
        const V q = p - n * (Dot(p - o, n) / nn);
        const V w = q - o;
        // With w = s * e0 + t * e1, the product of w and e1 is s * n and that of e0 and w is t *
        // n. The dot product with n, divided by nn, therefore gives each parameter.
        const double s = Dot(Cross(w, e1), n) / nn, t = Dot(Cross(e0, w), n) / nn;
        if (s >= 0 && t >= 0 && s + t <= 1)
            best = std::min(best, std::fabs(Dot(p - o, n)) / std::sqrt(nn));
    }
    return best;
}

// Returns 0 if the segment pierces the triangle. Otherwise some nearest pair has an end of the
// segment or a point on an edge of the triangle, so two point tests and three edge tests are
// enough.
double SegmentTriangle(V o, V d, V to, V e0, V e1)
{
    const V n = Cross(e0, e1);
    const double dn = Dot(d, n);
    // dn is 0 for a segment parallel to the plane, a segment of zero length or a triangle without
    // area. None of these has a single crossing point, and the minimum below handles them all.
    if (dn != 0)
    {
        const double u = Dot(to - o, n) / dn;
        if (u >= 0 && u <= 1)
        {
            const V w = (o + d * u) - to;
            const double nn = Dot(n, n);
            const double s = Dot(Cross(w, e1), n) / nn, t = Dot(Cross(e0, w), n) / nn;
            if (s >= 0 && t >= 0 && s + t <= 1)
                return 0.0;
        }
    }
    return std::min({PointTriangle(o, to, e0, e1), PointTriangle(o + d, to, e0, e1), SegmentSegment(o, d, to, e0),
                     SegmentSegment(o, d, to, e1), SegmentSegment(o, d, to + e0, e1 - e0)});
}

// Turns the parameters a query returned back into a point: s runs along edge0 and u along edge1.
V OnTriangle(const C3DTriangle& t, float s, float u) { return D(t.origin) + D(t.edge0) * s + D(t.edge1) * u; }
V OnSegment(const C3DSegment& g, float r) { return D(g.origin) + D(g.direction) * r; }

constexpr float kSlack = 1e-5f; // parameter domains up to rounding

// A point belongs to the triangle when s and t are not negative and their sum is at most 1;
// checking each against 1 alone would accept the whole parallelogram.
void ExpectTriangleParameters(float s, float t)
{
    EXPECT_GE(s, -kSlack);
    EXPECT_GE(t, -kSlack);
    EXPECT_LE(s + t, 1.0f + kSlack);
}

// The fields are an origin and two edge vectors, not three corners. On this triangle s equals x
// and t equals y, so expected parameters can be read straight from the closest point's
// coordinates.
const C3DTriangle kUnit{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// ---------------------------------------------------------------- point and triangle

struct PointCase
{
    const char* name;
    C3DTriangle triangle;
    C3DVector point;
    float distance, s, t;
};

class PointTriangleQuery : public testing::TestWithParam<PointCase>
{
};

TEST_P(PointTriangleQuery, GivesTheDistanceAndTheClosestPointsParameters)
{
    const PointCase& c = GetParam();
    // -9 lies outside the valid range, so a query that leaves an output unwritten fails the checks
    // below.
    float s = -9, t = -9;
    EXPECT_NEAR(PointTriangleDistance(&c.point, &c.triangle, &s, &t), c.distance, 1e-6f);
    EXPECT_NEAR(s, c.s, 1e-6f);
    EXPECT_NEAR(t, c.t, 1e-6f);
}

// Each expected value follows from the nearest point. For "BeyondACorner" the point (3, -1, 0) is
// nearest to (1, 0, 0), giving the square root of 4 + 1 with s = 1, t = 0. In "FlatAbove" the foot
// at x = 0.5 could also be written s = 0, t = 0.25; the case fixes the answer along edge0. The
// names become test names, so they must stay unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, PointTriangleQuery,
    testing::Values(PointCase{"Above", kUnit, {0.25f, 0.25f, 3}, 3, 0.25f, 0.25f},
                    PointCase{"BeyondACorner", kUnit, {3, -1, 0}, std::sqrt(5.0f), 1, 0},
                    PointCase{"BeyondTheLongEdge", kUnit, {1, 1, 0}, std::sqrt(0.5f), 0.5f, 0.5f},
                    PointCase{"BehindTheOrigin", kUnit, {-1, -2, 0}, std::sqrt(5.0f), 0, 0},
                    PointCase{"BesideEdgeS0", kUnit, {-1, 0.5f, 0}, 1, 0, 0.5f},
                    PointCase{"BesideEdgeT0", kUnit, {0.5f, -1, 0}, 1, 0.5f, 0},
                    PointCase{"BeyondV2", kUnit, {-0.5f, 2, 0}, std::sqrt(1.25f), 0, 1},
                    // Zero area: measured by its edges, never not a number.
                    PointCase{"FlatAbove", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0.5f, 1, 0}, 1, 0.5f, 0},
                    PointCase{"FlatBeyond", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {3, 0, 0}, 1, 0, 1},
                    PointCase{"FlatPoint", {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}}, {1, 1, 3}, 2, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- segment and segment

struct SegmentCase
{
    const char* name;
    // Each segment is an origin and a direction whose length is the segment's own, so the far end
    // is origin + direction. s belongs to a and t to b.
    C3DSegment a, b;
    float distance, s, t;
};

class SegmentSegmentQuery : public testing::TestWithParam<SegmentCase>
{
};

TEST_P(SegmentSegmentQuery, GivesTheDistanceAndBothParameters)
{
    const SegmentCase& c = GetParam();
    float s = -9, t = -9;
    EXPECT_NEAR(SegmentSegmentDistance(&c.a, &c.b, &s, &t), c.distance, 1e-6f);
    EXPECT_NEAR(s, c.s, 1e-6f);
    EXPECT_NEAR(t, c.t, 1e-6f);
}

// Parallel segments have many nearest pairs, and the two parallel cases fix which one is returned.
// In "ParallelAgainst" a covers x from 0 to 2 and b runs from 1 back to -1, so every x from 0 to 1
// is at distance 1; the expected pair is b's origin, t = 0, against s = 0.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentSegmentQuery,
    testing::Values(SegmentCase{"Crossing", {{0, 0, 0}, {2, 0, 0}}, {{1, -1, 0}, {0, 2, 0}}, 0, 0.5f, 0.5f},
                    SegmentCase{"ParallelAlike", {{0, 0, 0}, {2, 0, 0}}, {{1, 0, 1}, {2, 0, 0}}, 1, 0.5f, 0},
                    SegmentCase{"ParallelAgainst", {{0, 0, 0}, {2, 0, 0}}, {{1, 0, 1}, {-2, 0, 0}}, 1, 0.5f, 0},
                    SegmentCase{"SecondAPoint", {{0, 0, 0}, {2, 0, 0}}, {{1, 1, 0}, {0, 0, 0}}, 1, 0.5f, 0},
                    // A first segment of zero length is a point against the second.
                    SegmentCase{"FirstAPoint", {{1, 1, 0}, {0, 0, 0}}, {{0, 0, 0}, {2, 0, 0}}, 1, 0, 0.5f},
                    SegmentCase{"FirstAPointPastTheEnd", {{3, 1, 0}, {0, 0, 0}}, {{0, 0, 0}, {2, 0, 0}},
                                std::sqrt(2.0f), 0, 1},
                    SegmentCase{"BothPoints", {{0, 0, 0}, {0, 0, 0}}, {{0, 3, 4}, {0, 0, 0}}, 5, 0, 0},
                    // A scaled-down copy of the crossing takes the same case.
                    SegmentCase{"CrossingSmall", {{0, 0, 0}, {2e-3f, 0, 0}}, {{1e-3f, -1e-3f, 0}, {0, 2e-3f, 0}},
                                0, 0.5f, 0.5f},
                    SegmentCase{"SkewEnds", {{0, 0, 0}, {1, 0, 0}}, {{2, 1, 1}, {0, 1, 0}}, std::sqrt(3.0f), 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- segment and triangle

struct SegmentTriangleCase
{
    const char* name;
    C3DSegment segment;
    C3DTriangle triangle;
    // r runs along the segment, s and t along the triangle's edge0 and edge1.
    float distance, r, s, t;
};

class SegmentTriangleQuery : public testing::TestWithParam<SegmentTriangleCase>
{
};

TEST_P(SegmentTriangleQuery, GivesTheDistanceAndAllThreeParameters)
{
    const SegmentTriangleCase& c = GetParam();
    float r = -9, s = -9, t = -9;
    // The tolerance grows with the distance, to 4e-6 at a distance of 3, as rounding in single
    // precision does.
    EXPECT_NEAR(SegmentTriangleDistance(&c.segment, &c.triangle, &r, &s, &t), c.distance, 1e-6f * (1 + c.distance));
    EXPECT_NEAR(r, c.r, 1e-6f);
    EXPECT_NEAR(s, c.s, 1e-6f);
    EXPECT_NEAR(t, c.t, 1e-6f);
    float r2 = -9, s2 = -9, t2 = -9;
    const float squared = SegmentTriangleDistanceSquared(&c.segment, &c.triangle, &r2, &s2, &t2);
    // This call writes r, s and t again, so the exact comparisons below set the plain query
    // against the squared one. Both must settle on the same pair, even in a tie.
    EXPECT_FLOAT_EQ(std::sqrt(squared), SegmentTriangleDistance(&c.segment, &c.triangle, &r, &s, &t));
    EXPECT_EQ(r2, r);
    EXPECT_EQ(s2, s);
    EXPECT_EQ(t2, t);
}

// "Piercing" starts at z = 1 and moves by -2, so it meets the plane at r = 0.5, at (0.2, 0.3, 0).
// "FarEndAbove" ends at z = 5 - 2 = 3, so its nearest point is the far end, r = 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentTriangleQuery,
    testing::Values(
        SegmentTriangleCase{"Piercing", {{0.2f, 0.3f, 1}, {0, 0, -2}}, kUnit, 0, 0.5f, 0.2f, 0.3f},
        // Parallel above the inside: both ends at 2, the first end wins the tie.
        SegmentTriangleCase{"ParallelTieGoesToTheFirstEnd", {{0.1f, 0.1f, 2}, {0.2f, 0.1f, 0}}, kUnit, 2, 0, 0.1f,
                            0.1f},
        SegmentTriangleCase{"APoint", {{0.25f, 0.25f, 3}, {0, 0, 0}}, kUnit, 3, 0, 0.25f, 0.25f},
        SegmentTriangleCase{"EndAbove", {{0.25f, 0.25f, 3}, {0, 0, 2}}, kUnit, 3, 0, 0.25f, 0.25f},
        SegmentTriangleCase{"FarEndAbove", {{0.25f, 0.25f, 5}, {0, 0, -2}}, kUnit, 3, 1, 0.25f, 0.25f},
        SegmentTriangleCase{"PassingBesideEdgeS0", {{-1, 0.5f, -1}, {0, 0, 2}}, kUnit, 1, 0.5f, 0, 0.5f},
        SegmentTriangleCase{"PassingBeyondTheLongEdge", {{1, 1, -1}, {0, 0, 2}}, kUnit, std::sqrt(0.5f), 0.5f,
                            0.5f, 0.5f},
        // Scaled-down piercing: the same case, not the parallel rule.
        SegmentTriangleCase{"PiercingSmall", {{2e-4f, 3e-4f, 1e-3f}, {0, 0, -2e-3f}},
                            {{0, 0, 0}, {1e-3f, 0, 0}, {0, 1e-3f, 0}}, 0, 0.5f, 0.2f, 0.3f},
        // A flat triangle: its edges answer.
        SegmentTriangleCase{"FlatTriangle", {{0.5f, 1, -1}, {0, 0, 2}}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1, 0.5f,
                            0.5f, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- seeded sampling

C3DVector RandomPoint(std::mt19937& random, float scale)
{
    std::uniform_real_distribution<float> u(-scale, scale);
    return C3DVector(u(random), u(random), u(random));
}

class DistanceSampling : public testing::TestWithParam<float>
{
};

// Q is a sum of terms of the size of the squared lengths involved, so in
// single precision its rounding is of the order of 1e-7 of them: the
// distances agree in their squares.
// Directions within the parallel threshold are answered as parallel, which
// is off by up to the length times the sine of their angle (below 0.0032):
// `nearParallel` allows for that.
::testing::AssertionResult Close(double got, double want, float scale, bool nearParallel = false)
{
    // The slack follows the square of the scale, as squared distances do. At scale 1 it is 3.2e-4:
    // a distance of 2 may be off by about 8e-5, while a true 0 may come back as up to about 0.018.
    const double slack = 2e-5 * 16.0 * double(scale) * double(scale);
    if (std::fabs(got * got - want * want) <= slack)
        return ::testing::AssertionSuccess();
    if (nearParallel && std::fabs(got - want) <= 0.0035 * 7.0 * double(scale))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " against " << want;
}

// Squared sine of the angle between two vectors, whatever their lengths. A zero vector gives 0 and
// so counts as parallel.
double SquaredSine(V a, V b)
{
    const double ab = Dot(a, a) * Dot(b, b);
    return ab > 0 ? Dot(Cross(a, b), Cross(a, b)) / ab : 0.0;
}

// Against references in double, at several scales: the same configurations
// scaled down keep their answers (scaled) and their parameters.
TEST_P(DistanceSampling, AgreesWithTheReferencesAndRebuildsItsPoints)
{
    const float scale = GetParam();
    // The seed is fixed and starts afresh for each scale, so a failing index can be reproduced.
    std::mt19937 random(1207);
    for (int i = 0; i < 3000; ++i)
    {
        const C3DTriangle tri{RandomPoint(random, scale), RandomPoint(random, scale), RandomPoint(random, scale)};
        const C3DVector p = RandomPoint(random, 2 * scale);
        C3DSegment seg{RandomPoint(random, 2 * scale), RandomPoint(random, 2 * scale)};
        if (i % 10 == 0) // parallel to the plane
        {
            const V n = Cross(D(tri.edge0), D(tri.edge1));
            const V d = D(seg.direction);
            // Takes away the part of d along the normal, which leaves the direction within the
            // triangle's plane. Dividing by n's squared length requires a triangle with area.
            const V along = d - n * (Dot(d, n) / Dot(n, n));
            seg.direction = C3DVector(float(along.x), float(along.y), float(along.z));
        }
        // Read only now, because every tenth sample has just had its direction replaced.
        const V e0 = D(tri.edge0), e1 = D(tri.edge1), g = D(seg.direction);
        // 2e-5 is a sine of about 0.0045, a little wider than the 0.0032 named above, so pairs
        // close to the threshold get the allowance too.
        const bool edgeParallel = SquaredSine(g, e0) < 2e-5;
        // One minus the squared sine to the normal is the squared sine to the plane itself, so the
        // last term catches segments nearly parallel to the triangle.
        const bool anyParallel = edgeParallel || SquaredSine(g, e1) < 2e-5 || SquaredSine(g, e1 - e0) < 2e-5 ||
                                 1.0 - SquaredSine(g, Cross(e0, e1)) < 2e-5;

        float s, t, r;
        const float dp = PointTriangleDistance(&p, &tri, &s, &t);
        EXPECT_TRUE(Close(dp, PointTriangle(D(p), D(tri.origin), e0, e1), scale)) << i;
        ExpectTriangleParameters(s, t);
        EXPECT_TRUE(Close(dp, Len(D(p) - OnTriangle(tri, s, t)), scale)) << i;

        const C3DSegment edge{tri.origin, tri.edge0};
        const float dss = SegmentSegmentDistance(&seg, &edge, &s, &t);
        EXPECT_TRUE(Close(dss, SegmentSegment(D(seg.origin), g, D(tri.origin), e0), scale, edgeParallel))
            << i;
        // No parallel allowance here: even where the chosen pair is not quite the nearest, the
        // distance must belong to the parameters returned with it.
        EXPECT_TRUE(Close(dss, Len(OnSegment(seg, s) - OnSegment(edge, t)), scale)) << i;
        EXPECT_TRUE(s >= -kSlack && s <= 1 + kSlack && t >= -kSlack && t <= 1 + kSlack) << i;

        const float dst = SegmentTriangleDistance(&seg, &tri, &r, &s, &t);
        EXPECT_TRUE(Close(dst, SegmentTriangle(D(seg.origin), g, D(tri.origin), e0, e1), scale, anyParallel)) << i;
        EXPECT_TRUE(Close(dst, Len(OnSegment(seg, r) - OnTriangle(tri, s, t)), scale)) << i;
        EXPECT_TRUE(r >= -kSlack && r <= 1 + kSlack) << i;
        ExpectTriangleParameters(s, t);
        // Stops at the first bad sample instead of reporting up to 3000 of them.
        if (HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, DistanceSampling, testing::Values(1.0f, 1e-3f, 1e3f));
} // namespace

#include "graphics/GeometryQueries.h"

#include "graphics/MathTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>

namespace
{
const C3DVector O(0.0f, 0.0f, 0.0f);

TEST(Barycentric, FallsBackThroughTheCoordinatePlanes)
{
    // In the plane y = 2 the (x, z) determinant solves it.
    C2DVector uv = ComputeBarycentric({1, 2, 1}, {0, 2, 0}, {4, 2, 0}, {0, 2, 4});
    EXPECT_FLOAT_EQ(uv.u, 0.25f);
    EXPECT_FLOAT_EQ(uv.v, 0.25f);
    // In z = 3 the (x, z) determinant is 0: the (x, y) plane.
    uv = ComputeBarycentric({2, 1, 3}, {0, 0, 3}, {4, 0, 3}, {0, 4, 3});
    EXPECT_FLOAT_EQ(uv.u, 0.5f);
    EXPECT_FLOAT_EQ(uv.v, 0.25f);
    // In x = 5 both are 0: the (z, y) plane, z first.
    uv = ComputeBarycentric({5, 1, 3}, {5, 0, 0}, {5, 0, 4}, {5, 4, 0});
    EXPECT_FLOAT_EQ(uv.u, 0.75f);
    EXPECT_FLOAT_EQ(uv.v, 0.25f);
    // Flat in every plane: no trap, non-finite answers.
    uv = ComputeBarycentric({1, 1, 1}, O, {1, 1, 1}, {2, 2, 2});
    EXPECT_FALSE(std::isfinite(uv.u));
}

TEST(PointQueries, ClosestPointsAndProjections)
{
    const C3DVector a(0, 0, 0), b(4, 0, 0);
    EXPECT_TRUE(VectorNear(ClosestPointOnLine({7, 3, 0}, a, b), {7, 0, 0}, 1e-6f));
    EXPECT_TRUE(VectorNear(ClosestPointOnSegment({7, 3, 0}, a, b), b, 1e-6f));
    EXPECT_TRUE(VectorNear(ClosestPointOnSegment({-2, 3, 0}, a, b), a, 0.0f));
    EXPECT_TRUE(VectorNear(ClosestPointOnSegment({1, 3, 0}, a, b), {1, 0, 0}, 1e-6f));
    // A zero segment is its first point, exactly.
    EXPECT_TRUE(VectorNear(ClosestPointOnSegment({1, 3, 0}, {2, 2, 2}, {2, 2, 2}), {2, 2, 2}, 0.0f));

    EXPECT_TRUE(VectorNear(ProjectPointOnPlane({1, 5, 2}, {0, 2, 0}, {9, 1, 9}), {1, 1, 2}, 1e-6f));
    EXPECT_TRUE(VectorNear(ProjectPointOnPlane({1, 5, 2}, O, {9, 1, 9}), {1, 5, 2}, 0.0f));
    EXPECT_TRUE(VectorNear(ProjectPointOnPlaneEq({1, 5, 2}, {0, 2, 0}, 2.0f), {1, 1, 2}, 1e-6f));

    EXPECT_FLOAT_EQ(DistancePointLine({7, 3, 0}, a, b), 3.0f);
    EXPECT_FLOAT_EQ(DistancePointSegmentSquared({7, 4, 0}, a, b), 25.0f);
    EXPECT_FLOAT_EQ(DistancePointSegment({7, 4, 0}, a, b), 5.0f);
    // Strictly within the radius.
    EXPECT_FALSE(PointNearLine(a, b, {7, 3, 0}, 3.0f));
    EXPECT_TRUE(PointNearLine(a, b, {7, 3, 0}, 3.001f));
    EXPECT_FALSE(PointNearSegment(a, b, {7, 3, 0}, 3.001f));
}

TEST(LineLine, CrossingSkewAndParallelLines)
{
    // The x axis and the line y = 0... z = 2 along y: closest (3,0,0), (3,0,2).
    CPointPair r = ClosestPointsLineLine({0, 0, 0}, {1, 0, 0}, {3, -1, 2}, {3, 5, 2});
    EXPECT_TRUE(VectorNear(r.first, {3, 0, 0}, 1e-5f));
    EXPECT_TRUE(VectorNear(r.second, {3, 0, 2}, 1e-5f));
    // Parallel lines give A0 twice.
    r = ClosestPointsLineLine({1, 2, 3}, {2, 2, 3}, {0, 5, 0}, {7, 5, 0});
    EXPECT_TRUE(VectorNear(r.first, {1, 2, 3}, 0.0f));
    EXPECT_TRUE(VectorNear(r.second, {1, 2, 3}, 0.0f));
    // A squared cross product at the epsilon still counts as parallel; just
    // above it does not.
    const float eps = std::sqrt(kGeometryEpsilon);
    r = ClosestPointsLineLine({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1 + eps * 0.5f, 0});
    EXPECT_TRUE(VectorNear(r.second, O, 0.0f));
}

struct SegSegCase
{
    const char* name;
    C3DVector a0, a1, b0, b1;
    C3DVector onA, onB;
};

class SegmentSegment : public ::testing::TestWithParam<SegSegCase>
{
};

TEST_P(SegmentSegment, ClosestPoints)
{
    const SegSegCase& c = GetParam();
    const CPointPair r = ClosestPointsSegmentSegment(c.a0, c.a1, c.b0, c.b1);
    EXPECT_TRUE(VectorNear(r.first, c.onA, 1e-5f));
    EXPECT_TRUE(VectorNear(r.second, c.onB, 1e-5f));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentSegment,
    ::testing::Values(
        SegSegCase{"CrossingInside", {0, 0, 0}, {4, 0, 0}, {1, -1, 1}, {1, 3, 1}, {1, 0, 0}, {1, 0, 1}},
        SegSegCase{"BeforeAStart", {0, 0, 0}, {4, 0, 0}, {-2, -1, 1}, {-2, 3, 1}, {0, 0, 0}, {-2, 0, 1}},
        SegSegCase{"PastAEndAndBEnd", {0, 0, 0}, {4, 0, 0}, {6, 2, 0}, {6, 5, 0}, {4, 0, 0}, {6, 2, 0}},
        // The B end candidate is strictly nearer than the A end one.
        SegSegCase{"BEndNearer", {0, 0, 0}, {4, 0, 0}, {2, 1, 0}, {-3, 9, 0}, {2, 0, 0}, {2, 1, 0}},
        SegSegCase{"CollinearOverlap", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, {1.5f, 0, 0}, {1.5f, 0, 0}},
        SegSegCase{"CollinearOppositeOverlap", {0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1, 0, 0}, {1.5f, 0, 0}, {1.5f, 0, 0}},
        SegSegCase{"ParallelApartAhead", {0, 0, 0}, {2, 0, 0}, {5, 1, 0}, {7, 1, 0}, {2, 0, 0}, {5, 1, 0}},
        SegSegCase{"ParallelBInsideA", {0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {2, 1, 0}, {1.5f, 0, 0}, {1.5f, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The true distance of two segments, in double: the lines' closest points
// when both lie inside (and the lines are not parallel), else the nearest of
// the four end points against the other segment.
double SegmentDistance(const C3DVector& a0, const C3DVector& a1, const C3DVector& b0, const C3DVector& b1)
{
    using D3 = std::array<double, 3>;
    const auto d3 = [](const C3DVector& v) { return D3{v.x, v.y, v.z}; };
    const auto sub = [](const D3& a, const D3& b) { return D3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    const auto dot = [](const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const auto pointSegment = [&](const D3& p, const D3& s0, const D3& s1)
    {
        const D3 d = sub(s1, s0);
        const double t = std::clamp(dot(sub(p, s0), d) / dot(d, d), 0.0, 1.0);
        const D3 q = sub(p, D3{s0[0] + d[0] * t, s0[1] + d[1] * t, s0[2] + d[2] * t});
        return std::sqrt(dot(q, q));
    };
    const D3 p0 = d3(a0), p1 = d3(a1), q0 = d3(b0), q1 = d3(b1);
    double best = std::min({pointSegment(p0, q0, q1), pointSegment(p1, q0, q1), pointSegment(q0, p0, p1),
                            pointSegment(q1, p0, p1)});
    const D3 u = sub(p1, p0), v = sub(q1, q0), w = sub(p0, q0);
    const double a = dot(u, u), b = dot(u, v), c = dot(v, v), d = dot(u, w), e = dot(v, w);
    const double den = a * c - b * b;
    if (den > 1e-12 * a * c)
    {
        const double s = (b * e - c * d) / den, t = (a * e - b * d) / den;
        if (s >= 0 && s <= 1 && t >= 0 && t <= 1)
        {
            const D3 g{w[0] + u[0] * s - v[0] * t, w[1] + u[1] * s - v[1] * t, w[2] + u[2] * s - v[2] * t};
            best = std::min(best, std::sqrt(dot(g, g)));
        }
    }
    return best;
}

// Segments parallel but for float rounding, and nearly parallel ones: the
// answer's points lie on their segments and are as far apart as the
// segments truly are.
TEST(SegmentSegmentTolerance, NearlyParallelPairsGiveTheTrueDistance)
{
    std::mt19937 random(20261218);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f), length(0.5f, 8.0f), unit(-1.0f, 1.0f);
    int far = 0;
    for (int k = 0; k < 400; ++k)
    {
        C3DVector dir(unit(random), unit(random), unit(random));
        dir *= 1.0f / std::sqrt(dir.SquaredLength() + 1e-6f);
        const C3DVector a0(coordinate(random), coordinate(random), coordinate(random));
        const C3DVector a1 = a0 + dir * length(random);
        // B: a shifted copy of A's direction (sometimes reversed), tilted by
        // nothing or by a tiny angle (taken as parallel: within 2.4e-4 of
        // the truth over these lengths).
        const C3DVector b0 = a0 + C3DVector(unit(random), unit(random), unit(random)) * 4.0f;
        const float tilt = k % 3 == 0 ? 0.0f : 2e-5f * unit(random);
        C3DVector bdir = dir + C3DVector(tilt, -tilt, 0.5f * tilt);
        if (k % 2)
            bdir *= -1.0f;
        const C3DVector b1 = b0 + bdir * length(random);
        const CPointPair r = ClosestPointsSegmentSegment(a0, a1, b0, b1);
        const double truth = SegmentDistance(a0, a1, b0, b1);
        const double found = std::sqrt(double((r.second - r.first).SquaredLength()));
        // Within rounding of the segments they lie on.
        const bool onA = DistancePointSegment(r.first, a0, a1) < 1e-3f,
                   onB = DistancePointSegment(r.second, b0, b1) < 1e-3f;
        if (std::fabs(found - truth) > 1e-3 || !onA || !onB)
        {
            ++far;
            ADD_FAILURE() << "pair " << k << ": distance " << found << " against " << truth << " on A " << onA
                          << " on B " << onB;
            if (far > 5)
                break;
        }
    }
    EXPECT_EQ(far, 0);
}

// Long segments crossing at a very small angle still find their crossing:
// only directions parallel but for the rounding of their end points take the
// parallel branch. A crosses B at 0.05 degrees, at x = 300 or in B's middle.
struct ShallowCrossingCase
{
    const char* name;
    float crossingX; // where the segments cross, on the x axis
    float angleDegrees;
};

class ShallowCrossing : public ::testing::TestWithParam<ShallowCrossingCase>
{
};

TEST_P(ShallowCrossing, FindsTheCrossing)
{
    const ShallowCrossingCase& c = GetParam();
    const double angle = c.angleDegrees * 3.14159265358979 / 180.0;
    const C3DVector a0(-1000, 0, 0), a1(1000, 0, 0);
    const float dx = float(1000.0 * std::cos(angle)), dy = float(1000.0 * std::sin(angle));
    const C3DVector b0(c.crossingX - dx, -dy, 0), b1(c.crossingX + dx, dy, 0);
    const CPointPair r = ClosestPointsSegmentSegment(a0, a1, b0, b1);
    // The crossing is only as sharp as the directions' rounding allows
    // along the segments (a few hundredths here); across, they meet.
    EXPECT_NEAR(r.first.x, c.crossingX, 0.5f);
    EXPECT_NEAR(r.second.x, c.crossingX, 0.5f);
    EXPECT_LT(std::sqrt((r.second - r.first).SquaredLength()), 1e-3f);
    EXPECT_LT(DistancePointSegment(r.second, b0, b1), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Angles, ShallowCrossing,
                         ::testing::Values(ShallowCrossingCase{"AtTwentiethOfADegree", 300.0f, 0.05f},
                                           ShallowCrossingCase{"AtTwentiethOfADegreeNegative", -420.0f, -0.05f},
                                           ShallowCrossingCase{"AtTenthOfADegree", 0.0f, 0.1f},
                                           ShallowCrossingCase{"AtHundredthOfADegree", 150.0f, 0.01f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LinePlane, PointAndConstantFormsDifferInThreshold)
{
    // (L1 - L0)·N = 0.0005: the constant form misses, the point form finds it.
    const C3DVector l0(0, 1, 0), l1(1, 1.0005f, 0), n(0, 1, 0);
    const float dot = (l1 - l0).y;
    ASSERT_LT(std::fabs(dot), 0.001f);
    const CPointResult eq = IntersectLinePlaneEq(l0, l1, n, 0.0f);
    EXPECT_FALSE(eq.second);
    EXPECT_TRUE(VectorNear(eq.first, l0, 0.0f));
    const CPointResult pt = IntersectLinePlane(l0, l1, n, O);
    EXPECT_TRUE(pt.second);
    EXPECT_NEAR(pt.first.y, 0.0f, 1e-3f);
    // Exactly parallel: the point form misses too.
    EXPECT_FALSE(IntersectLinePlane({0, 1, 0}, {1, 1, 0}, n, O).second);
    // A well-inclined line: both forms agree.
    const CPointResult a = IntersectLinePlane({0, 2, 0}, {2, -2, 0}, n, {0, 1, 0});
    const CPointResult b = IntersectLinePlaneEq({0, 2, 0}, {2, -2, 0}, n, 1.0f);
    EXPECT_TRUE(a.second && b.second);
    EXPECT_TRUE(VectorNear(a.first, {0.5f, 1, 0}, 1e-6f));
    EXPECT_TRUE(VectorNear(b.first, {0.5f, 1, 0}, 1e-6f));
}

TEST(SegmentPlane, EndsStrictlyOnOppositeSides)
{
    const C3DVector n(0, 0, 1), p(0, 0, 1);
    CPointResult r = IntersectSegmentPlane({1, 1, 0}, {1, 1, 3}, n, p);
    EXPECT_TRUE(r.second);
    EXPECT_TRUE(VectorNear(r.first, {1, 1, 1}, 1e-6f));
    // An end on the plane does not count.
    r = IntersectSegmentPlane({1, 1, 1}, {1, 1, 3}, n, p);
    EXPECT_FALSE(r.second);
    EXPECT_TRUE(VectorNear(r.first, {1, 1, 1}, 0.0f));
    EXPECT_FALSE(IntersectSegmentPlane({1, 1, 2}, {1, 1, 3}, n, p).second);
    EXPECT_TRUE(IntersectSegmentPlaneEq({1, 1, 0}, {1, 1, 3}, n, 1.0f).second);
    EXPECT_FALSE(IntersectSegmentPlaneEq({1, 1, 0}, {1, 1, 1}, n, 1.0f).second);
}

TEST(LineSphere, StrictWithExitThenEntry)
{
    const C3DVector c(0, 0, 0);
    const CPointPair r = IntersectLineSphere({-5, 0, 0}, {5, 0, 0}, c, 2.0f);
    EXPECT_TRUE(r.found);
    EXPECT_TRUE(VectorNear(r.first, {2, 0, 0}, 1e-6f));   // exit
    EXPECT_TRUE(VectorNear(r.second, {-2, 0, 0}, 1e-6f)); // entry
    const CPointResult first = IntersectLineSphereFirst({5, 0, 0}, {-5, 0, 0}, c, 2.0f);
    EXPECT_TRUE(first.second);
    EXPECT_TRUE(VectorNear(first.first, {2, 0, 0}, 1e-6f));
    // Tangent: exactly r away is no crossing.
    const CPointPair t = IntersectLineSphere({-5, 2, 0}, {5, 2, 0}, c, 2.0f);
    EXPECT_FALSE(t.found);
    EXPECT_TRUE(VectorNear(t.first, {-5, 2, 0}, 0.0f));
    EXPECT_TRUE(VectorNear(t.second, {-5, 2, 0}, 0.0f));
    EXPECT_FALSE(IntersectLineSphereFirst({-5, 2, 0}, {5, 2, 0}, c, 2.0f).second);
}

TEST(Spheres, TouchingIsNoOverlap)
{
    const std::pair<float, bool> touch = SphereOverlapDepth(O, 1.0f, {3, 0, 0}, 2.0f);
    EXPECT_EQ(touch.first, 0.0f);
    EXPECT_FALSE(touch.second);
    const std::pair<float, bool> deep = SphereOverlapDepth(O, 1.0f, {2, 0, 0}, 2.0f);
    EXPECT_FLOAT_EQ(deep.first, 1.0f);
    EXPECT_TRUE(deep.second);
    EXPECT_FALSE(SpheresOverlap(O, 1.0f, {3, 0, 0}, 2.0f));
    EXPECT_TRUE(SpheresOverlap(O, 1.0f, {2.9f, 0, 0}, 2.0f));
    EXPECT_FALSE(PointInSphere({2, 0, 0}, O, 2.0f));
    EXPECT_TRUE(PointInSphere({1.9f, 0, 0}, O, 2.0f));
    EXPECT_EQ(Clamp(-1.0f, 0.0f, 2.0f), 0.0f);
    EXPECT_EQ(Clamp(3.0f, 0.0f, 2.0f), 2.0f);
    EXPECT_EQ(Clamp(1.5f, 0.0f, 2.0f), 1.5f);
}
} // namespace

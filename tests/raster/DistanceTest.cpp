/*
 * Runs five closest-distance routines for pairs of lines, rays and segments, all through one
 * function pointer type. A table of hand-worked placements fixes the exact distance and both
 * parameters. A second test draws random pairs and compares each result with a slow
 * double-precision minimiser that clamps to the same parameter ranges. Both tests are
 * parameterised, so a new routine needs a table row and no new test body.
 */
#include "raster/Distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace
{
using DistanceFn = float (*)(const CLinearComponent*, const CLinearComponent*, float*, float*);

// The expected s and t count in multiples of each component's own direction, which need not be of
// unit length. In CrossingLines, t = -1 gives (0, 1, 1) - (0, 0, 1) = (0, 1, 0), at distance 1
// from the origin, where s = 0.
struct DistanceCase
{
    const char* name;
    DistanceFn routine;
    CLinearComponent first, second;
    float distance, s, t;
};

const float kRoot2 = std::sqrt(2.0f);

// Some parallel rows have many equally near pairs, and the table pins the one expected. For
// ParallelLines any s = 4 + 2t gives distance 3, and the row demands t = 0, s = 4.
const DistanceCase kCases[] = {
    {"CrossingLines", LineLineDistance, {{0, 0, 0}, {1, 0, 0}}, {{0, 1, 1}, {0, 0, 1}}, 1.0f, 0.0f, -1.0f},
    {"LineAndRayClampedAtItsOrigin",
     LineRayDistance,
     {{0, 0, 0}, {1, 0, 0}},
     {{0, 1, 1}, {0, 0, 1}},
     kRoot2,
     0.0f,
     0.0f},
    {"ParallelSegmentSameDirection",
     RaySegmentDistance,
     {{0, 0, 0}, {1, 0, 0}},
     {{0, 1, 0}, {1, 0, 0}},
     1.0f,
     1.0f,
     1.0f},
    {"ParallelSegmentOppositeDirection",
     RaySegmentDistance,
     {{0, 0, 0}, {1, 0, 0}},
     {{0, 1, 0}, {-1, 0, 0}},
     1.0f,
     0.0f,
     0.0f},
    {"SegmentBehindTheRay",
     RaySegmentDistance,
     {{0, 0, 0}, {1, 0, 0}},
     {{-3, 1, 0}, {0, 1, 0}},
     std::sqrt(10.0f),
     0.0f,
     0.0f},
    {"MinimumBeyondTheSegmentEnd",
     RaySegmentDistance,
     {{0, 0, 0}, {1, 0, 0}},
     {{2, 1, -3}, {0, 0, 1}},
     std::sqrt(5.0f),
     2.0f,
     1.0f},
    {"LineAndSegmentEnd",
     LineSegmentDistance,
     {{0, 0, 0}, {1, 0, 0}},
     {{2, 1, -3}, {0, 0, 1}},
     std::sqrt(5.0f),
     2.0f,
     1.0f},
    {"LineAndSegmentStart",
     LineSegmentDistance,
     {{0, 0, 0}, {1, 0, 0}},
     {{2, 1, 3}, {0, 0, 1}},
     std::sqrt(10.0f),
     2.0f,
     0.0f},
    {"RaysMeetingAhead", RayRayDistance, {{0, 0, 0}, {1, 0, 0}}, {{3, -2, 1}, {0, 1, 0}}, 1.0f, 3.0f, 2.0f},
    {"RayPointingAwayFromARay",
     RayRayDistance,
     {{0, 0, 0}, {1, 0, 0}},
     {{-3, 2, 0}, {0, 1, 0}},
     std::sqrt(13.0f),
     0.0f,
     0.0f},
    {"ParallelRaysSameDirectionAhead",
     RayRayDistance,
     {{5, 0, 0}, {1, 0, 0}},
     {{0, 1, 0}, {1, 0, 0}},
     1.0f,
     0.0f,
     5.0f},
    {"ParallelLines", LineLineDistance, {{0, 0, 0}, {1, 0, 0}}, {{4, 3, 0}, {2, 0, 0}}, 3.0f, 4.0f, 0.0f},
};

class Distances : public testing::TestWithParam<DistanceCase>
{
};

TEST_P(Distances, GivesTheDistanceAndParameters)
{
    const DistanceCase& c = GetParam();
    // Starting from NaN makes the checks below fail if a routine leaves either output unwritten,
    // since NaN is near nothing.
    float s = std::numeric_limits<float>::quiet_NaN(), t = s;
    EXPECT_NEAR(c.routine(&c.first, &c.second, &s, &t), c.distance, 1e-5f);
    EXPECT_NEAR(s, c.s, 1e-5f);
    EXPECT_NEAR(t, c.t, 1e-5f);
}

// The row names become test name suffixes, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Distances, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Against a double-precision minimum of the convex squared distance over the
// allowed parameters (coordinate descent with clamping).
struct Ranges
{
    const char* name;
    DistanceFn routine;
    // Lines are open both ways, rays start at 0 and segments run from 0 to 1.
    double sLow, sHigh, tLow, tHigh;
};

constexpr double kFar = 1e6;

const Ranges kRanges[] = {
    {"LineLine", LineLineDistance, -kFar, kFar, -kFar, kFar},
    {"LineRay", LineRayDistance, -kFar, kFar, 0, kFar},
    {"LineSegment", LineSegmentDistance, -kFar, kFar, 0, 1},
    {"RayRay", RayRayDistance, 0, kFar, 0, kFar},
    {"RaySegment", RaySegmentDistance, 0, kFar, 0, 1},
};

class DistanceMinimum : public testing::TestWithParam<Ranges>
{
};

TEST_P(DistanceMinimum, MatchesTheClampedMinimumOnRandomComponents)
{
    const Ranges& r = GetParam();
    // The fixed seed repeats the sequence from run to run, so a reported case number can be found
    // again.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-4.0f, 4.0f);
    for (int k = 0; k < 500; ++k)
    {
        CLinearComponent first, second;
        for (CLinearComponent* c : {&first, &second})
        {
            c->origin = C3DVector(coordinate(random), coordinate(random), coordinate(random));
            // Short directions are redrawn because the minimiser divides by their squared length.
            do
                c->direction = C3DVector(coordinate(random), coordinate(random), coordinate(random));
            while (c->direction.SquaredLength() < 0.5f);
        }
        auto point = [](const CLinearComponent& c, double u, int i)
        {
            const double o[3] = {c.origin.x, c.origin.y, c.origin.z},
                         d[3] = {c.direction.x, c.direction.y, c.direction.z};
            return o[i] + u * d[i];
        };
        auto squared = [&](double s, double t)
        {
            double sum = 0;
            for (int i = 0; i < 3; ++i)
                sum +=
                    (point(first, s, i) - point(second, t, i)) * (point(first, s, i) - point(second, t, i));
            return sum;
        };
        // Each step minimises exactly along one parameter, then clamps.
        double s = std::clamp(0.0, r.sLow, r.sHigh), t = std::clamp(0.0, r.tLow, r.tHigh);
        const C3DVector &d0 = first.direction, &d1 = second.direction;
        // Unclamped, a round shrinks the parameter error by the squared cosine of the angle
        // between the directions, so nearly parallel pairs converge slowly and need many rounds.
        for (int step = 0; step < 2000; ++step)
        {
            double num = 0;
            // Indexing from the address of x relies on x, y and z being consecutive floats.
            for (int i = 0; i < 3; ++i)
                num += (point(second, t, i) - point(first, 0, i)) * (&d0.x)[i];
            s = std::clamp(num / double(d0.SquaredLength()), r.sLow, r.sHigh);
            num = 0;
            for (int i = 0; i < 3; ++i)
                num += (point(first, s, i) - point(second, 0, i)) * (&d1.x)[i];
            t = std::clamp(num / double(d1.SquaredLength()), r.tLow, r.tHigh);
        }
        float gotS, gotT;
        const float got = r.routine(&first, &second, &gotS, &gotT);
        const double want = std::sqrt(squared(s, t));
        // The tolerance is absolute up to distance 1 and relative beyond it: 0.01 at distance 5.
        ASSERT_NEAR(got, want, 2e-3 * std::max(1.0, want)) << "case " << k;
        ASSERT_GE(gotS, r.sLow);
        ASSERT_LE(gotS, r.sHigh);
        ASSERT_GE(gotT, r.tLow);
        ASSERT_LE(gotT, r.tHigh);
        // The returned parameters are judged by the distance they produce, not against s and t,
        // because nearly parallel components have far-apart parameters with almost equal
        // distances.
        ASSERT_NEAR(std::sqrt(squared(gotS, gotT)), got, 2e-3 * std::max(1.0, want)) << "case " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Routines, DistanceMinimum, testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

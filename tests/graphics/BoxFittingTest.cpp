#include "graphics/BoxFitting.h"

#include "graphics/MathTestUtil.h"
#include "graphics/Quaternion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265f;

TEST(EigenSystem, DiagonalStopsAtOnce)
{
    const float m[9] = {3, 0, 0, 0, -1, 0, 0, 0, 7};
    const CEigenSystem e = ComputeEigenSystem(m);
    EXPECT_EQ(e.values, (std::vector<float>{3, -1, 7}));
    EXPECT_TRUE(VectorNear(e.vectors[0], {1, 0, 0}, 0.0f));
    EXPECT_TRUE(VectorNear(e.vectors[1], {0, 1, 0}, 0.0f));
    EXPECT_TRUE(VectorNear(e.vectors[2], {0, 0, 1}, 0.0f));
}

TEST(EigenSystem, VectorKBelongsToValueK)
{
    const float m[9] = {2, 1, 0.5f, 1, 3, -0.25f, 0.5f, -0.25f, 1};
    const CEigenSystem e = ComputeEigenSystem(m);
    ASSERT_EQ(e.values.size(), 3u);
    for (int k = 0; k < 3; ++k)
    {
        const C3DVector& v = e.vectors[k];
        const C3DVector mv(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                           m[6] * v.x + m[7] * v.y + m[8] * v.z);
        EXPECT_TRUE(VectorNear(mv, v * e.values[k], 1e-5f)) << k;
        EXPECT_NEAR(v.SquaredLength(), 1.0f, 1e-5f);
        for (int j = k + 1; j < 3; ++j)
            EXPECT_NEAR(DotProduct(v, e.vectors[j]), 0.0f, 1e-5f);
    }
    // Not sorted: the values come in the order the rotations leave them.
    EXPECT_FALSE(std::is_sorted(e.values.begin(), e.values.end()));
}

TEST(HullTriangles, ATetrahedronGivesItsFourFaces)
{
    const std::vector<C3DVector> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::vector<std::array<u32, 3>> triangles = BuildHullTriangles(points);
    std::set<std::array<u32, 3>> faces;
    for (std::array<u32, 3> t : triangles)
    {
        std::sort(t.begin(), t.end());
        faces.insert(t);
    }
    const std::set<std::array<u32, 3>> expected = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    EXPECT_EQ(faces, expected);
}

// Points on a sphere, then its centre: every inner tetrahedron's
// circumsphere holds the centre, and the cavity outgrows 450 faces.
TEST(HullTriangles, AnOversizedCavityAbandonsTheTriangulation)
{
    std::vector<C3DVector> points;
    for (int i = 0; i < 260; ++i)
    {
        // A spiral over the sphere of radius 10.
        const float z = 1.0f - 2.0f * (float(i) + 0.5f) / 260.0f;
        const float r = std::sqrt(1.0f - z * z);
        const float a = 2.39996323f * float(i);
        points.emplace_back(10.0f * r * std::cos(a), 10.0f * r * std::sin(a), 10.0f * z);
    }
    ASSERT_FALSE(BuildHullTriangles(points).empty());
    points.emplace_back(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(BuildHullTriangles(points).empty());
    // The fitted box then falls back to the axis-aligned one.
    const COrientedBox fitted = FitOrientedBox(points);
    const COrientedBox aligned = FitAxisAlignedBox(points);
    EXPECT_EQ(std::memcmp(&fitted, &aligned, sizeof fitted), 0);
}

std::vector<C3DVector> TurnedBoxCorners(const CQuaternion& q, const C3DVector& centre, float ex, float ey, float ez)
{
    std::vector<C3DVector> out;
    for (int i = 0; i < 8; ++i)
    {
        const C3DVector local((i & 1) ? ex : -ex, (i & 2) ? ey : -ey, (i & 4) ? ez : -ez);
        C3DVector turned;
        QuaternionRotate(&turned, &q, &local);
        out.push_back(turned + centre);
    }
    // Some points inside too.
    out.push_back(centre);
    out.push_back(centre + C3DVector(0.1f, 0.2f, -0.1f));
    return out;
}

// The covariance weighs the inner faces of the triangulation too, so the
// fitted box is near the turned box, not exactly it; it holds every point and
// beats the axis-aligned box.
TEST(BoxFit, ATurnedBoxIsFoundNearItsAxes)
{
    const CQuaternion q(C3DVector(0.3f, 1.0f, 0.2f).GetNormalized(), 0.6f);
    const C3DVector centre(5, -2, 1);
    const std::vector<C3DVector> points = TurnedBoxCorners(q, centre, 4, 2, 1);
    const COrientedBox box = ComputeOrientedBox(points);
    EXPECT_NEAR(box.ex * box.ey * box.ez, 8.0f, 1.0f);
    EXPECT_TRUE(VectorNear(box.centre, centre, 0.1f));
    std::vector<float> extents = {box.ex, box.ey, box.ez};
    std::sort(extents.begin(), extents.end());
    EXPECT_NEAR(extents[0], 1.0f, 0.1f);
    EXPECT_NEAR(extents[1], 2.0f, 0.1f);
    EXPECT_NEAR(extents[2], 4.0f, 0.1f);
    EXPECT_NEAR(DotProduct(box.axis0, box.axis1), 0.0f, 1e-5f);
    EXPECT_NEAR(DotProduct(box.axis1, box.axis2), 0.0f, 1e-5f);
    for (const C3DVector& p : points)
        for (int i = 0; i < 3; ++i)
            EXPECT_LE(std::fabs(DotProduct(p - box.centre, box.Axis(i))), box.Extent(i) + 1e-4f);
    // The axis-aligned box of the same points is much larger: the fit won.
    const COrientedBox aligned = FitAxisAlignedBox(points);
    EXPECT_GT(aligned.ex * aligned.ey * aligned.ez, 20.0f);
}

TEST(BoxFit, TwoFittingsAreBitIdenticalAndLeaveTheRuntimeGeneratorAlone)
{
    const CQuaternion q(C3DVector(1, 1, 0).GetNormalized(), 1.1f);
    std::vector<C3DVector> points = TurnedBoxCorners(q, {1, 2, 3}, 3, 1.5f, 0.5f);
    for (int i = 0; i < 20; ++i)
        points.emplace_back(std::sin(float(i)) * 2.0f, std::cos(float(i) * 1.7f), float(i % 5) * 0.3f);
    std::srand(5);
    const int expected = std::rand();
    std::srand(5);
    const COrientedBox a = ComputeOrientedBox(points);
    const COrientedBox b = ComputeOrientedBox(points);
    EXPECT_EQ(std::rand(), expected);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(BuildHullTriangles(points), BuildHullTriangles(points));
}

TEST(BoxFit, PointsAlongALineGiveTheAxisAlignedBox)
{
    // Every triangle has zero area: no covariance to take.
    const std::vector<C3DVector> line = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0.5f, 0.5f, 0.5f}};
    const COrientedBox fitted = FitOrientedBox(line);
    EXPECT_TRUE(VectorNear(fitted.centre, {1.5f, 1.5f, 1.5f}, 0.0f));
    EXPECT_EQ(fitted.ex, 1.5f);
    EXPECT_TRUE(VectorNear(fitted.axis0, {1, 0, 0}, 0.0f));
    // Along the x axis the aligned box has zero extent on two axes.
    const std::vector<C3DVector> xs = {{0, 0, 0}, {1, 0, 0}, {4, 0, 0}, {2, 0, 0}};
    const COrientedBox box = ComputeOrientedBox(xs);
    EXPECT_TRUE(VectorNear(box.centre, {2, 0, 0}, 0.0f));
    EXPECT_EQ(box.ex, 2.0f);
    EXPECT_EQ(box.ey, 0.0f);
    EXPECT_EQ(box.ez, 0.0f);
}

TEST(BoxFit, DegenerateSetsGiveDefinedBoxes)
{
    EXPECT_EQ(ComputeOrientedBox({}).radius, 0.0f);
    const COrientedBox one = ComputeOrientedBox({C3DVector(1, 2, 3)});
    EXPECT_TRUE(VectorNear(one.centre, {1, 2, 3}, 0.0f));
    EXPECT_EQ(one.radius, 0.0f);
    const COrientedBox same = ComputeOrientedBox({C3DVector(1, 2, 3), C3DVector(1, 2, 3), C3DVector(1, 2, 3)});
    EXPECT_TRUE(VectorNear(same.centre, {1, 2, 3}, 0.0f));
    // A flat square: the fit keeps it flat.
    const std::vector<C3DVector> square = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}};
    const COrientedBox flat = ComputeOrientedBox(square);
    EXPECT_TRUE(std::isfinite(flat.radius));
    EXPECT_NEAR(flat.ex * flat.ey * flat.ez, 0.0f, 1e-6f);
}
} // namespace

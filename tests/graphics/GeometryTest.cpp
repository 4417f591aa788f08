#include "graphics/Geometry.h"

#include "graphics/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// A triangle in the plane z = 5; from the origin its winding faces away
// (the determinant is negative), so it is a back face unless reversed.
const C3DVector kV0(0.0f, 0.0f, 5.0f), kV1(10.0f, 0.0f, 5.0f), kV2(0.0f, 10.0f, 5.0f);

struct HitCase
{
    const char* name;
    C3DVector p, q;
    bool reversed;
    u32 mask;
    u32 code;
    C3DVector point; // the hit point, or p on a miss
};

class RayTriangle : public ::testing::TestWithParam<HitCase>
{
};

TEST_P(RayTriangle, HitsInclusivelyWithTheAllowedFacing)
{
    const HitCase& c = GetParam();
    const CHitPoint hit = c.reversed ? IntersectRayTriangle(c.p, c.q, kV0, kV2, kV1, c.mask)
                                     : IntersectRayTriangle(c.p, c.q, kV0, kV1, kV2, c.mask);
    EXPECT_EQ(hit.code, c.code);
    EXPECT_FLOAT_EQ(hit.point.x, c.point.x);
    EXPECT_FLOAT_EQ(hit.point.y, c.point.y);
    EXPECT_FLOAT_EQ(hit.point.z, c.point.z);
}

const C3DVector O(0.0f, 0.0f, 0.0f);

INSTANTIATE_TEST_SUITE_P(
    Cases, RayTriangle,
    ::testing::Values(
        HitCase{"BackFaceBothAllowed", O, {1.0f, 1.0f, 10.0f}, false, 3, 10, {0.5f, 0.5f, 5.0f}},
        HitCase{"BackFaceFrontOnly", O, {1.0f, 1.0f, 10.0f}, false, 1, 0, O},
        HitCase{"FrontFace", O, {1.0f, 1.0f, 10.0f}, true, 1, 9, {0.5f, 0.5f, 5.0f}},
        HitCase{"FrontFaceBackOnly", O, {1.0f, 1.0f, 10.0f}, true, 2, 0, O},
        HitCase{"EndsShort", O, {0.1f, 0.1f, 1.0f}, false, 3, 0, O},
        HitCase{"EndsExactlyOnIt", O, {0.5f, 0.5f, 5.0f}, false, 3, 10, {0.5f, 0.5f, 5.0f}},
        HitCase{"CrossesAnEdge", O, {0.0f, 1.0f, 10.0f}, false, 3, 10, {0.0f, 0.5f, 5.0f}},
        HitCase{"Outside", O, {20.0f, 20.0f, 10.0f}, false, 3, 0, O},
        HitCase{"ParallelInThePlane", {-1.0f, 1.0f, 5.0f}, {20.0f, 1.0f, 5.0f}, false, 3, 0, {-1.0f, 1.0f, 5.0f}},
        HitCase{"StartsBeyond", {1.0f, 1.0f, 6.0f}, {2.0f, 2.0f, 20.0f}, false, 3, 0, {1.0f, 1.0f, 6.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

// A NaN anywhere (a damaged corner, a ray from NaN) makes u, v, t or the
// determinant NaN: every comparison with it is a miss, in all four tests.
struct NanCase
{
    const char* name;
    int corner;     // the NaN corner 0..2, or -1: the ray's start
    int coordinate; // 0..2
};

class TriangleNan : public ::testing::TestWithParam<NanCase>
{
};

TEST_P(TriangleNan, IsAMissInEveryTest)
{
    const NanCase& c = GetParam();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    C3DVector v[3] = {kV0, kV1, kV2};
    C3DVector p = O;
    const C3DVector q(1.0f, 1.0f, 10.0f);
    float* spoiled = c.corner < 0 ? &p.x : &v[c.corner].x;
    spoiled[c.coordinate] = nan;
    // Both windings, both facings allowed: any hit would be taken.
    for (bool reversed : {false, true})
    {
        const C3DVector& v1 = reversed ? v[2] : v[1];
        const C3DVector& v2 = reversed ? v[1] : v[2];
        EXPECT_EQ(IntersectRayTriangle(p, q, v[0], v1, v2, 3).code, 0u) << reversed;
        EXPECT_EQ(IntersectLineTriangle(p, q, v[0], v1, v2, 3).code, 0u) << reversed;
        EXPECT_FALSE(LineCrossesTriangle(p, q, v[0], v1, v2, 3)) << reversed;
        EXPECT_FALSE(SegmentCrossesTriangle(p, q, v[0], v1, v2, 3)) << reversed;
    }
    // The same ray meets the undamaged triangle.
    EXPECT_EQ(IntersectRayTriangle(O, q, kV0, kV1, kV2, 3).code, 10u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TriangleNan,
                         ::testing::Values(NanCase{"FirstCornerX", 0, 0}, NanCase{"FirstCornerZ", 0, 2},
                                           NanCase{"SecondCornerX", 1, 0}, NanCase{"SecondCornerY", 1, 1},
                                           NanCase{"ThirdCornerY", 2, 1}, NanCase{"ThirdCornerZ", 2, 2},
                                           NanCase{"RayStartX", -1, 0}, NanCase{"RayStartZ", -1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- camera rectangles

constexpr float kPi = 3.14159265f;

// A camera over a w x h screen with its clip rectangle the whole screen,
// turned `yaw` radians from +z towards +x.
void Camera(C3DCamera& camera, i32 w, i32 h, float fieldOfView, float nearPlane, float yaw)
{
    const float centre[2] = {float(w) / 2.0f, float(h) / 2.0f};
    camera.SetProjectionCenter(centre);
    const CRect clip(0, 0, w - 1, h - 1);
    camera.SetClipRect(&clip);
    camera.SetFieldOfView(fieldOfView, w, h, w, h);
    camera.SetNearPlane(nearPlane);
    const CQuaternion turn(C3DVector(0.0f, 1.0f, 0.0f), yaw);
    camera.frame.SetRotation(GetRootFrame(), &turn);
}

TEST(CameraRects, IdenticalCamerasSeeTheWholeClipRectangle)
{
    C3DCamera a, b;
    Camera(a, 640, 480, 1.3f, 1.5f, 0.4f);
    Camera(b, 640, 480, 1.3f, 1.5f, 0.4f);
    const std::pair<CRect, bool> seen = VisibleCameraRect(a, b);
    EXPECT_TRUE(seen.second);
    EXPECT_EQ(seen.first, a.clipRect);
    // Carried onto the same screen, a rectangle keeps its place within the
    // margin of a pixel each side.
    const CRect r(100, 50, 300, 200);
    const CRect onB = ProjectCameraRect(b, a, r);
    EXPECT_NEAR(onB.left, 99, 1);
    EXPECT_NEAR(onB.top, 49, 1);
    EXPECT_NEAR(onB.right, 301, 1);
    EXPECT_NEAR(onB.bottom, 201, 1);
}

TEST(CameraRects, ARectangleWhollyBehindTheViewerShowsNothing)
{
    C3DCamera viewer, source;
    Camera(viewer, 640, 480, 1.3f, 1.5f, 0.0f);
    Camera(source, 512, 512, kPi * 0.50124586f, 1.0f, kPi);
    EXPECT_EQ(ProjectCameraRect(viewer, source, source.clipRect), CRect(0, 0, 0, 0));
    // That rectangle would overlap the viewer's pixel (0, 0); it is not taken
    // for a part that shows.
    const std::pair<CRect, bool> seen = VisibleCameraRect(source, viewer);
    EXPECT_FALSE(seen.second);
    EXPECT_EQ(seen.first, CRect(0, 0, 0, 0));
}

// A square camera turned a right angle from the viewer: the far half of its
// rectangle lies behind the viewer, and the two edges that cross the near
// plane reach the bounds through their crossing points, far off the screen.
TEST(CameraRects, EdgesCrossingTheNearPlaneWidenTheBounds)
{
    C3DCamera viewer, source;
    Camera(viewer, 640, 480, kPi * 0.42222222f, 1.5f, 0.0f);
    Camera(source, 512, 512, kPi * 0.50124586f, 1.0f, kPi / 2);
    const CRect r = ProjectCameraRect(viewer, source, source.clipRect);
    // The near corners lie at x = z: 320 + 409.6 pixels.
    EXPECT_NEAR(r.left, 320 + 409 - 1, 2);
    // The crossing points lie at z = 1.5, x and |y| about 10,000 × 1.004.
    const double far = 409.6 * 10038.5 / 1.5;
    EXPECT_NEAR(r.right, 320 + far, far * 0.01);
    EXPECT_NEAR(r.top, 240 - far, far * 0.01);
    EXPECT_NEAR(r.bottom, 240 + far, far * 0.01);

    // That view sees 38 degrees each side: nothing of it. A 120-degree view
    // sees 15 degrees of it, its columns from the near edge to
    // 256 - 255.02 × tan 30°, the whole height.
    EXPECT_FALSE(VisibleCameraRect(source, viewer).second);
    Camera(viewer, 640, 480, 2.0f * kPi / 3.0f, 1.5f, 0.0f);
    const std::pair<CRect, bool> seen = VisibleCameraRect(source, viewer);
    ASSERT_TRUE(seen.second);
    EXPECT_EQ(seen.first.top, 0);
    EXPECT_EQ(seen.first.bottom, 511);
    EXPECT_EQ(seen.first.left, 0);
    EXPECT_NEAR(seen.first.right, 256 - 255.02 * std::tan(kPi / 6.0), 3);
}

// Near the plane the projection grows without bound: a near plane of 1 and
// a viewer of enormous scale keep the figures defined, bounded in 32 bits.
TEST(CameraRects, HugeProjectionsStayInsideThirtyTwoBits)
{
    C3DCamera viewer, source;
    Camera(viewer, 640, 480, 1.0e-6f, 1.0f, 0.0f);
    Camera(source, 512, 512, kPi * 0.50124586f, 1.0f, kPi / 2);
    const CRect r = ProjectCameraRect(viewer, source, source.clipRect);
    EXPECT_LT(r.left, r.right);
    EXPECT_LT(r.top, r.bottom);
    EXPECT_GT(r.right, 1 << 29);
    EXPECT_LT(r.top, -(1 << 29));
    // The crossings project some 6e12 pixels out: held at the 32-bit limit,
    // the one-pixel margin saturating there rather than wrapping.
    EXPECT_EQ(r.right, std::numeric_limits<i32>::max());
    EXPECT_EQ(r.top, std::numeric_limits<i32>::min());
    EXPECT_EQ(r.bottom, std::numeric_limits<i32>::max());
}

TEST(RectCopy, CopiesEveryField)
{
    const CRect src(-3, 7, 1000, 2000);
    CRect dest(1, 2, 3, 4);
    RectCopy(&dest, &src);
    EXPECT_EQ(dest, src);
}

// ---------------------------------------------------------------- segment and triangle

struct SegmentTriangleCase
{
    const char* name;
    C3DVector a0, a1;
    C3DVector onSegment, onTriangle;
};

class SegmentTriangle : public ::testing::TestWithParam<SegmentTriangleCase>
{
};

// The triangle (0,0,0) (4,0,0) (0,4,0) in the plane z = 0.
TEST_P(SegmentTriangle, GivesTheClosestPointsOfEach)
{
    const SegmentTriangleCase& c = GetParam();
    const auto [p, q] = ClosestPointsSegmentTriangle(c.a0, c.a1, C3DVector(0.0f, 0.0f, 0.0f),
                                                     C3DVector(4.0f, 0.0f, 0.0f), C3DVector(0.0f, 4.0f, 0.0f));
    EXPECT_NEAR(p.x, c.onSegment.x, 1e-5f);
    EXPECT_NEAR(p.y, c.onSegment.y, 1e-5f);
    EXPECT_NEAR(p.z, c.onSegment.z, 1e-5f);
    EXPECT_NEAR(q.x, c.onTriangle.x, 1e-5f);
    EXPECT_NEAR(q.y, c.onTriangle.y, 1e-5f);
    EXPECT_NEAR(q.z, c.onTriangle.z, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentTriangle,
    ::testing::Values(
        SegmentTriangleCase{"ThroughTheInside", {1, 1, -2}, {1, 1, 2}, {1, 1, 0}, {1, 1, 0}},
        SegmentTriangleCase{"EndAboveTheInside", {1, 1, 3}, {1, 1, 1}, {1, 1, 1}, {1, 1, 0}},
        // Parallel to the hypotenuse: every point of the segment is as near
        // (sqrt 3); the distance query answers with the segment's far end.
        SegmentTriangleCase{"ParallelOverTheHypotenuse", {3, 3, 1}, {5, 1, 1}, {5, 1, 1}, {4, 0, 0}},
        SegmentTriangleCase{"InThePlaneBeyondTheLongEdge", {6, 6, 0}, {5, 5, 0}, {5, 5, 0}, {2, 2, 0}},
        SegmentTriangleCase{"PastACorner", {-1, -1, 5}, {-3, -1, 5}, {-1, -1, 5}, {0, 0, 0}},
        SegmentTriangleCase{"SkewUnderAnEdge", {2, -1, -1}, {2, -1, 1}, {2, -1, 0}, {2, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

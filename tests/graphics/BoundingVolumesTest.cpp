#include "graphics/BoundingVolumes.h"

#include "graphics/Frame.h"
#include "graphics/MathTestUtil.h"
#include "graphics/Quaternion.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace
{
constexpr float kPi = 3.14159265f;
const C3DVector X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);

void Place(C3DFrame& f, const C3DVector& position, const CQuaternion& rotation, float scale)
{
    f.SetPosition(GetRootFrame(), &position);
    f.SetRotation(GetRootFrame(), &rotation);
    f.SetScale(GetRootFrame(), &scale);
}

// A 640 by 480 camera at the origin looking along +z, near plane 1.
void Camera(C3DCamera& camera)
{
    const float centre[2] = {320.0f, 240.0f};
    camera.SetProjectionCenter(centre);
    const CRect clip(0, 0, 639, 479);
    camera.SetClipRect(&clip);
    camera.SetFieldOfView(kPi / 2.0f, 640, 480, 640, 480);
    camera.SetNearPlane(1.0f);
}

TEST(BoundingVolumes, AxisBoxesBetweenFrames)
{
    C3DFrame f(*GetRootFrame()), same(*GetRootFrame());
    Place(f, {10, 0, 0}, CQuaternion(Z, kPi / 2.0f), 2.0f);
    const CBoundingBox box{{0, 0, 0}, {1, 2, 3}};
    // Doubled, turned a quarter about z ((x, y) -> (-y, x)), moved by 10.
    const CBoundingBox world = BoundingBoxToWorld(&f, box);
    EXPECT_TRUE(VectorNear(world.min, {6, 0, 0}, 1e-5f));
    EXPECT_TRUE(VectorNear(world.max, {10, 2, 6}, 1e-5f));
    const CBoundingBox back = BoundingBoxToLocal(&f, world);
    EXPECT_TRUE(VectorNear(back.min, box.min, 1e-5f));
    EXPECT_TRUE(VectorNear(back.max, box.max, 1e-5f));
    // Two frames with the same world transform: the box itself.
    Place(same, {10, 0, 0}, CQuaternion(Z, kPi / 2.0f), 2.0f);
    const CBoundingBox carried = TransformBoundingBox(&same, &f, box);
    EXPECT_TRUE(VectorNear(carried.min, box.min, 1e-5f));
    EXPECT_TRUE(VectorNear(carried.max, box.max, 1e-5f));
}

TEST(BoundingVolumes, OrientedBoxesBetweenFramesCountAZeroExtentAsOne)
{
    C3DFrame a(*GetRootFrame()), b(*GetRootFrame());
    Place(a, {0, 0, 0}, CQuaternion(0, 0, 0, 1), 0.5f);
    Place(b, {1, 0, 0}, CQuaternion(Z, kPi / 2.0f), 2.0f);
    const COrientedBox box({1, 0, 0}, X, Y, Z, 0.0f, 1.0f, 3.0f);
    const COrientedBox out = TransformOrientedBox(&a, &b, box);
    // The scale ratio is 4: the zero extent becomes 4, not 0.
    EXPECT_FLOAT_EQ(out.ex, 4.0f);
    EXPECT_FLOAT_EQ(out.ey, 4.0f);
    EXPECT_FLOAT_EQ(out.ez, 12.0f);
    EXPECT_FLOAT_EQ(out.radius, std::sqrt(16.0f + 16.0f + 144.0f));
    EXPECT_TRUE(VectorNear(out.axis0, Y, 1e-6f));
    EXPECT_TRUE(VectorNear(out.axis1, X * -1.0f, 1e-6f));
    // The centre (1, 0, 0) of b: world (1, 2, 0), in a's space (2, 4, 0).
    EXPECT_TRUE(VectorNear(out.centre, {2, 4, 0}, 1e-5f));

    const COrientedBox world = OrientedBoxToWorld(&b, box);
    EXPECT_FLOAT_EQ(world.ex, 2.0f);
    EXPECT_TRUE(VectorNear(world.centre, {1, 2, 0}, 1e-5f));
    const COrientedBox local = OrientedBoxToLocal(&a, world);
    EXPECT_FLOAT_EQ(local.ex, 4.0f);
    EXPECT_TRUE(VectorNear(local.centre, {2, 4, 0}, 1e-5f));
}

TEST(BoundingVolumes, ProjectFramePoint)
{
    C3DCamera camera;
    Camera(camera);
    C3DFrame f(*GetRootFrame());
    Place(f, {0, 0, 10}, CQuaternion(0, 0, 0, 1), 1.0f);
    CPointResult r = ProjectFramePoint(camera, &f, {0, 0, 0});
    EXPECT_TRUE(r.second);
    EXPECT_TRUE(VectorNear(r.first, {320, 240, 0.1f}, 1e-5f));
    r = ProjectFramePoint(camera, &f, {5, 0, 0});
    EXPECT_NEAR(r.first.x, 320 + camera.scaleX * 0.5f, 1e-3f);
    // Nearer than the near plane: the point itself.
    r = ProjectFramePoint(camera, &f, {0, 0, -9.5f});
    EXPECT_FALSE(r.second);
    EXPECT_TRUE(VectorNear(r.first, {0, 0, -9.5f}, 0.0f));
}

TEST(BoundingVolumes, BoxRectangles)
{
    C3DCamera camera;
    Camera(camera);
    C3DFrame f(*GetRootFrame());
    Place(f, {0, 0, 0}, CQuaternion(0, 0, 0, 1), 1.0f);

    // In front: the bounds of the eight projected corners, one pixel more.
    const COrientedBox inFront({0, 0, 10}, X, Y, Z, 1, 1, 1);
    CScreenExtent e = ProjectBoxRectDepth(camera, &f, inFront);
    ASSERT_TRUE(e.visible);
    const float s = camera.scaleX;
    EXPECT_EQ(e.rect.left, int(320 - s / 9.0f) - 1);
    EXPECT_EQ(e.rect.right, int(320 + s / 9.0f) + 1);
    EXPECT_EQ(e.rect.top, int(240 - camera.scaleY / 9.0f) - 1);
    EXPECT_EQ(e.rect.bottom, int(240 + camera.scaleY / 9.0f) + 1);
    EXPECT_FLOAT_EQ(e.depth, 1.0f / 9.0f);
    EXPECT_EQ(ProjectBoxRect(camera, &f, inFront).first, e.rect);

    // Wholly behind the camera: rejected.
    e = ProjectBoxRectDepth(camera, &f, COrientedBox({0, 0, -10}, X, Y, Z, 1, 1, 1));
    EXPECT_FALSE(e.visible);
    EXPECT_EQ(e.rect, CRect(0, 0, 0, 0));
    EXPECT_EQ(e.depth, -FLT_MAX);
    EXPECT_FALSE(ProjectBoxRect(camera, &f, COrientedBox({0, 0, -10}, X, Y, Z, 1, 1, 1)).second);

    // Across the near plane: the depth is 1/near whatever the corners, and
    // the near-plane crossings of the edges (z = 1, x = ±0.5) widen the
    // bounds beyond the front corners' own (x/z = ±0.5/3).
    const COrientedBox across({0, 0, 2}, X, Y, Z, 0.5f, 0.5f, 1.5f);
    e = ProjectBoxRectDepth(camera, &f, across);
    ASSERT_TRUE(e.visible);
    EXPECT_EQ(e.depth, 1.0f);
    EXPECT_EQ(e.rect.left, int(320 - s * 0.5f) - 1);
    EXPECT_EQ(e.rect.right, int(320 + s * 0.5f) + 1);
    EXPECT_EQ(e.rect.top, int(240 - camera.scaleY * 0.5f) - 1);
    EXPECT_EQ(e.rect.bottom, int(240 + camera.scaleY * 0.5f) + 1);
}

TEST(BoundingVolumes, ClipEdgeToNearPlaneWidensByTheCrossing)
{
    C3DCamera camera;
    Camera(camera);
    float bounds[4] = {300, 340, 220, 260};
    // From (2, 0, 0.5) behind to (0, 0, 1.5) in front: the crossing at z = 1
    // is x = 1.
    ClipEdgeToNearPlane(camera, bounds, {2, 0, 0.5f}, {0, 0, 1.5f});
    EXPECT_FLOAT_EQ(bounds[1], 320 + camera.scaleX);
    EXPECT_EQ(bounds[0], 300.0f);
    EXPECT_EQ(bounds[2], 220.0f);
    EXPECT_EQ(bounds[3], 260.0f);
}

TEST(BoundingVolumes, SphereViewCosine)
{
    std::pair<float, bool> c = SphereViewCosineAt({0, 0, 0}, {2, 0, 0}, 2.0f); // on the sphere
    EXPECT_EQ(c.first, 0.0f);
    EXPECT_FALSE(c.second);
    EXPECT_FALSE(SphereViewCosineAt({1, 0, 0}, {2, 0, 0}, 2.0f).second);
    c = SphereViewCosineAt({0, 0, 0}, {4, 0, 0}, 2.0f);
    EXPECT_TRUE(c.second);
    EXPECT_FLOAT_EQ(c.first, std::sqrt(3.0f) / 2.0f);

    // Through a frame of scale 2: a radius 1 (and a radius 0, counted as 1)
    // becomes 2 at distance 4.
    C3DCamera camera;
    Camera(camera);
    C3DFrame f(*GetRootFrame());
    Place(f, {0, 0, 4}, CQuaternion(0, 0, 0, 1), 2.0f);
    c = SphereViewCosine(camera, &f, CSphere{{0, 0, 0}, 1.0f});
    EXPECT_TRUE(c.second);
    EXPECT_FLOAT_EQ(c.first, std::sqrt(3.0f) / 2.0f);
    EXPECT_EQ(SphereViewCosine(camera, &f, CSphere{{0, 0, 0}, 0.0f}).first, c.first);
}

TEST(BoundingVolumes, ClearRect)
{
    CRect r(1, 2, 3, 4);
    ClearRect(&r);
    EXPECT_EQ(r, CRect(0, 0, 0, 0));
}
} // namespace

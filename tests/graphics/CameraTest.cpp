#include "graphics/Camera.h"

#include "assets3d/DbCamera.h"
#include "graphics/MathTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace
{

constexpr float kPi = 3.14159265358979323846f;

// A 640 by 480 screen with its centre and its clip rectangle set, as the
// engine sets them up.
class ScreenCamera : public testing::Test
{
protected:
    ScreenCamera()
    {
        const float centre[2] = {320.0f, 240.0f};
        camera.SetProjectionCenter(centre);
        const CRect clip(0, 0, 639, 479);
        camera.SetClipRect(&clip);
    }

    // A camera-space point at depth z whose projection falls on (sx, sy) in
    // mode 1.
    C3DVector OnScreen(float sx, float sy, float z) const
    {
        return C3DVector((sx - 320.0f) / camera.scaleX * z, (sy - 240.0f) / camera.scaleY * z, z);
    }

    C3DCamera camera;
};

} // namespace

TEST(Camera, DefaultsAre76DegreesOver640By480)
{
    C3DCamera camera;
    const float expected = 640.0f / (2.0f * std::tan(38.0f * kPi / 180.0f));
    EXPECT_NEAR(camera.scaleX, 409.6f, 0.05f);
    EXPECT_NEAR(camera.scaleX, expected, 0.01f);
    EXPECT_EQ(camera.scaleY, camera.scaleX);
    EXPECT_FLOAT_EQ(camera.inverseScaleX, 1.0f / camera.scaleX);
    EXPECT_EQ(camera.nearPlane, 1.0f);
    EXPECT_EQ(camera.farPlane, 32000.0f);
    EXPECT_EQ(camera.mode, 1);
    EXPECT_EQ(camera.viewportWidth, 640);
    EXPECT_EQ(camera.viewportHeight, 480);
    EXPECT_EQ(camera.aspectWidth, 4);
    EXPECT_EQ(camera.aspectHeight, 3);
    EXPECT_EQ(camera.clipRect, CRect(0, 0, 0, 0));
    EXPECT_TRUE(camera.name.empty());
    EXPECT_EQ(camera.frame.parent, GetRootFrame());
    EXPECT_FLOAT_EQ(camera.depthA, 32000.0f / 31999.0f);
    EXPECT_FLOAT_EQ(camera.depthB, camera.depthA);
}

TEST(Camera, NearPlaneNeverBelowOneAndDepthFactorsSpanZeroToOne)
{
    C3DCamera camera;
    camera.SetNearPlane(0.5f);
    EXPECT_EQ(camera.nearPlane, 1.0f);
    camera.SetNearPlane(4.0f);
    camera.SetFarPlane(1000.0f);
    EXPECT_EQ(camera.farDistance, 1000.0f);
    EXPECT_NEAR(camera.depthA - camera.depthB / 4.0f, 0.0f, 1e-6f);
    EXPECT_NEAR(camera.depthA - camera.depthB / 1000.0f, 1.0f, 1e-6f);
}

TEST(Camera, FieldOfViewWithWidthMinusOneKeepsTheViewport)
{
    C3DCamera camera;
    const CRect clip(0, 0, 639, 479);
    camera.SetClipRect(&clip);
    camera.SetFieldOfView(kPi / 2, -1, 7, 7, 7);
    EXPECT_EQ(camera.fieldOfView, kPi / 2);
    EXPECT_EQ(camera.viewportWidth, 640);
    EXPECT_EQ(camera.viewportHeight, 480);
    EXPECT_EQ(camera.aspectWidth, 4);
    EXPECT_EQ(camera.aspectHeight, 3);
    EXPECT_NEAR(camera.scaleX, 320.0f, 1e-3f);
    EXPECT_EQ(camera.scaleY, camera.scaleX);
    EXPECT_EQ(camera.clipRect, clip);

    // A viewport whose proportions differ from the display's stretches y.
    camera.SetFieldOfView(kPi / 2, 640, 400, 4, 3);
    EXPECT_NEAR(camera.scaleY, camera.scaleX * (1.6f / (4.0f / 3.0f)), 1e-3f);
    // Orthographic: one camera unit fills 1 / (2 tan(fov/2)) screen units.
    camera.SetMode(2);
    EXPECT_NEAR(camera.scaleX, 0.5f, 1e-6f);
}

struct ClipCodeCase
{
    std::string name;
    int mode;
    float sx, sy; // where the point projects (mode 1) or lies on screen (mode 2)
    float z;
    u32 code;
};

std::ostream& operator<<(std::ostream& os, const ClipCodeCase& c) { return os << c.name; }

class ClipCodes : public ScreenCamera, public testing::WithParamInterface<ClipCodeCase>
{
};

TEST_P(ClipCodes, FollowTheTable)
{
    const ClipCodeCase& c = GetParam();
    camera.SetMode(c.mode);
    C3DVector p = OnScreen(c.sx, c.sy, c.z);
    if (c.mode == 2)
        p = C3DVector((c.sx - 320.0f) / camera.scaleX, (c.sy - 240.0f) / camera.scaleY, c.z);
    EXPECT_EQ(camera.GetClipCode(&p), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipCodes,
    testing::Values(
        // Mode 1 tests against the clip rectangle grown by one pixel.
        ClipCodeCase{"InsideCentre", 1, 320, 240, 10, 0}, ClipCodeCase{"HalfPixelLeftIsIn", 1, -0.5f, 240, 10, 0},
        ClipCodeCase{"PixelAndAHalfLeftIsOut", 1, -1.5f, 240, 10, kClipLeft},
        ClipCodeCase{"HalfPixelRightIsIn", 1, 639.5f, 240, 10, 0},
        ClipCodeCase{"RightOfTheGrownEdge", 1, 640.5f, 240, 10, kClipRight},
        ClipCodeCase{"AboveTheTop", 1, 320, -1.5f, 10, kClipTop},
        ClipCodeCase{"BelowTheBottom", 1, 320, 480.5f, 10, kClipBottom},
        ClipCodeCase{"Corner", 1, -5, -5, 10, kClipLeft | kClipTop},
        ClipCodeCase{"NearWhateverXY", 1, 320, 240, 0.5f, kClipNear},
        ClipCodeCase{"NearAndLeft", 1, -100, 240, 0.5f, kClipNear | kClipLeft},
        ClipCodeCase{"BeyondFarNeverNear", 1, 320, 240, 40000, kClipFar},
        ClipCodeCase{"OnTheNearPlaneIsIn", 1, 320, 240, 1, 0},
        // Mode 2 tests the projected point against the clip rectangle itself.
        ClipCodeCase{"OrthoInside", 2, 0.25f, 478.75f, 10, 0}, ClipCodeCase{"OrthoHalfPixelLeft", 2, -0.5f, 240, 10, kClipLeft},
        ClipCodeCase{"OrthoRight", 2, 639.5f, 240, 10, kClipRight},
        ClipCodeCase{"OrthoBottomNear", 2, 320, 480, 0.5f, kClipBottom | kClipNear},
        // Unknown modes clip nothing, depth included.
        ClipCodeCase{"OtherModeNothing", 3, -100, -100, 0.5f, 0}),
    [](const testing::TestParamInfo<ClipCodeCase>& info) { return info.param.name; });

TEST_F(ScreenCamera, ProjectAndUnprojectRoundTripInBothModes)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> xy(-50.0f, 50.0f);
    std::uniform_real_distribution<float> depth(1.0f, 500.0f);
    for (int mode : {1, 2})
    {
        camera.SetMode(mode);
        for (int n = 0; n < 500; ++n)
        {
            const C3DVector p(xy(rng), xy(rng), depth(rng));
            C3DVector s, back;
            camera.Project(&s, &p);
            EXPECT_FLOAT_EQ(s.z, 1.0f / p.z);
            camera.Unproject(&back, &s);
            ASSERT_TRUE(VectorNear(back, p, 1e-4f * (1.0f + p.z))) << "mode " << mode << " " << p;
        }
    }
    // Project in place.
    camera.SetMode(1);
    C3DVector p(1.0f, -2.0f, 4.0f);
    camera.Project(&p, &p);
    EXPECT_NEAR(p.x, 320.0f + camera.scaleX / 4.0f, 1e-3f);
    EXPECT_NEAR(p.y, 240.0f - camera.scaleY / 2.0f, 1e-3f);
    EXPECT_EQ(p.z, 0.25f);
}

TEST_F(ScreenCamera, EyePointModesProjectThroughThePlaneZeroAndOtherModesGiveZeros)
{
    const float eye[3] = {0.0f, 0.0f, -10.0f};
    camera.SetEyePoint(eye);
    const float scale[2] = {100.0f, 100.0f};
    // Mode 8 first: mode 4 rewrites the far plane.
    for (int mode : {8, 4})
    {
        camera.SetMode(mode);
        camera.SetScale(scale);
        // A point on the plane z = 0 stays where it is; one behind it on the
        // same ray from the eye lands on the same spot.
        C3DVector s;
        const C3DVector onPlane(1.0f, 2.0f, 0.0f), behind(2.0f, 4.0f, 10.0f);
        camera.Project(&s, &onPlane);
        EXPECT_NEAR(s.x, 420.0f, 1e-3f);
        EXPECT_NEAR(s.y, 440.0f, 1e-3f);
        camera.Project(&s, &behind);
        EXPECT_NEAR(s.x, 420.0f, 1e-3f);
        EXPECT_NEAR(s.y, 440.0f, 1e-3f);
        EXPECT_EQ(s.z, 0.1f);
        // Clip codes: the projected point against the clip rectangle itself.
        const C3DVector left(-8.0f, 0.0f, 10.0f);
        EXPECT_EQ(camera.GetClipCode(&left), mode == 4 ? kClipLeft | kClipFar : kClipLeft);
        C3DVector u;
        camera.Unproject(&u, &s);
        EXPECT_TRUE(VectorNear(u, C3DVector(), 0.0f));
    }
    // Mode 4 puts the far plane at the eye's depth minus the far distance.
    camera.SetMode(4);
    camera.SetFarPlane(5.0f);
    EXPECT_EQ(camera.farPlane, -15.0f);

    camera.SetMode(3); // not a mode
    C3DVector s(9, 9, 9);
    const C3DVector p(1, 2, 3);
    camera.Project(&s, &p);
    EXPECT_TRUE(VectorNear(s, C3DVector(), 0.0f));
    camera.Unproject(&s, &p);
    EXPECT_TRUE(VectorNear(s, C3DVector(), 0.0f));
    EXPECT_EQ(camera.ClassifySphere(&p, 100.0f), 0u);
    // The low four bits choose: 0x11 is perspective.
    camera.SetMode(0x11);
    camera.Project(&s, &p);
    EXPECT_NEAR(s.z, 1.0f / 3.0f, 1e-7f);
}

struct SphereCase
{
    std::string name;
    int mode;
    C3DVector centre;
    float radius;
    u32 code;
};

std::ostream& operator<<(std::ostream& os, const SphereCase& c) { return os << c.name; }

class SphereClasses : public ScreenCamera, public testing::WithParamInterface<SphereCase>
{
};

TEST_P(SphereClasses, FollowThePlanes)
{
    const SphereCase& c = GetParam();
    camera.SetMode(c.mode);
    // Left edge at depth 10, from the grown clip rectangle.
    const float leftX = camera.leftSlope * 10.0f;
    C3DVector centre = c.centre;
    float radius = c.radius;
    if (centre.x == -1000.0f)
        centre.x = leftX;
    if (c.mode == 2)
    {
        // Orthographic cases are written in screen units.
        centre = C3DVector((centre.x - 320.0f) / camera.scaleX, (centre.y - 240.0f) / camera.scaleY, centre.z);
        radius /= camera.scaleX;
    }
    EXPECT_EQ(camera.ClassifySphere(&centre, radius), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SphereClasses,
    testing::Values(SphereCase{"Inside", 1, {0, 0, 10}, 1, 0},
                    SphereCase{"OnTheLeftPlane", 1, {-1000.0f, 0, 10}, 1, kClipLeft},
                    SphereCase{"WhollyLeft", 1, {-20, 0, 10}, 1, kClipOutside},
                    SphereCase{"WhollyBehind", 1, {0, 0, -5}, 1, kClipOutside},
                    SphereCase{"AcrossTheNearPlane", 1, {0, 0, 1.05f}, 0.1f, kClipNear},
                    SphereCase{"AcrossTheFarPlane", 1, {0, 0, 32000}, 10, kClipFar},
                    SphereCase{"BeyondFar", 1, {0, 0, 32100}, 10, kClipOutside},
                    SphereCase{"Huge", 1, {0, 0, 10}, 100000, kClipNear | kClipFar | 15},
                    // Orthographic: the projected centre against the clip
                    // rectangle, the radius in screen units.
                    SphereCase{"OrthoInside", 2, {320, 240, 10}, 2, 0},
                    SphereCase{"OrthoAcrossRight", 2, {639, 240, 10}, 5, kClipRight},
                    SphereCase{"OrthoWhollyAbove", 2, {320, -20, 10}, 5, kClipOutside}),
    [](const testing::TestParamInfo<SphereCase>& info) { return info.param.name; });

// In the eye-point modes the side planes pass through the eye and the edges
// of the clip rectangle on the plane z = 0: a point is outside one of them
// exactly when its projection leaves the clip rectangle.
TEST_F(ScreenCamera, EyePointPlanesAgreeWithTheProjection)
{
    const float eye[3] = {1.0f, -2.0f, -10.0f};
    camera.SetEyePoint(eye);
    const float scale[2] = {100.0f, 100.0f};
    std::mt19937 rng(6);
    std::uniform_real_distribution<float> xy(-20.0f, 20.0f);
    std::uniform_real_distribution<float> depth(1.5f, 30.0f);
    for (int mode : {4, 8})
    {
        camera.SetMode(mode);
        camera.SetScale(scale);
        camera.SetFarPlane(mode == 4 ? -1000.0f : 1000.0f); // mode 4: far = eye z + 1000
        int outside = 0;
        for (int n = 0; n < 2000; ++n)
        {
            const C3DVector p(xy(rng), xy(rng), depth(rng));
            C3DVector s;
            camera.Project(&s, &p);
            if (std::fmin(std::fmin(std::fabs(s.x), std::fabs(s.x - 639.0f)),
                          std::fmin(std::fabs(s.y), std::fabs(s.y - 479.0f))) < 0.5f)
                continue; // too close to an edge to tell
            const bool clipped = (camera.GetClipCode(&p) & 15u) != 0;
            const u32 cls = camera.ClassifySphere(&p, 1e-4f);
            ASSERT_EQ(cls == kClipOutside, clipped) << "mode " << mode << " " << p;
            ASSERT_TRUE(cls == kClipOutside || cls == 0) << "mode " << mode << " " << p;
            outside += clipped;
        }
        EXPECT_GT(outside, 100);
        EXPECT_LT(outside, 1900);
        // On the ray from the eye through the left edge: straddles the left
        // plane only.
        const C3DVector onLeft(2.0f * (-320.0f / 100.0f) - eye[0], 2.0f * 0.0f - eye[1], 10.0f);
        EXPECT_EQ(camera.ClassifySphere(&onLeft, 0.5f), kClipLeft) << "mode " << mode;
    }
}

TEST_F(ScreenCamera, BoxesAreTighterThanTheirSpheres)
{
    const float identity[13] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1};
    // A long thin box along z from 0.5 to 10.5: across the near plane only.
    const float box[16] = {0, 0, 5.5f, 5.0f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.1f, 0.1f, 5.0f};
    EXPECT_EQ(camera.ClassifyBox(identity, box), kClipNear);
    const C3DVector centre(0, 0, 5.5f);
    EXPECT_EQ(camera.ClassifySphere(&centre, 5.0f), kClipNear | 15);

    // Moved by the transform: translation and matrix (a half turn about y
    // puts it behind the eye).
    const float moved[13] = {0, 0, 20, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1};
    EXPECT_EQ(camera.ClassifyBox(moved, box), 0u);
    const float turned[13] = {0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0, -1, 1};
    EXPECT_EQ(camera.ClassifyBox(turned, box), kClipOutside);

    // Mode 2 tests the sphere of the bounding radius times the scale; a
    // zero scale counts as 1.
    camera.SetMode(2);
    const float small[16] = {0, 0, 10, 0.5f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.3f, 0.3f, 0.3f};
    float scaled[13] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    EXPECT_EQ(camera.ClassifyBox(scaled, small), 0u);
    scaled[12] = 10000.0f;
    EXPECT_EQ(camera.ClassifyBox(scaled, small), kClipNear | 15);
}

TEST_F(ScreenCamera, FrameVolumesGoThroughBothWorldTransforms)
{
    // The camera at the origin looking along world +x.
    const CQuaternion quarterY(C3DVector(0, 1, 0), kPi / 2);
    camera.frame.SetRotation(GetRootFrame(), &quarterY);
    C3DFrame object;
    const float box[16] = {0, 0, 0, 0.9f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f};
    const float corners[6] = {-1, -1, -1, 1, 1, 1};

    const C3DVector ahead(10, 0, 0), behind(-10, 0, 0), close(1.2f, 0, 0);
    object.SetPosition(GetRootFrame(), &ahead);
    EXPECT_EQ(camera.ClassifyFrameBox(&object, box), 0u);
    EXPECT_EQ(camera.ClassifyFrameBounds(&object, corners), 0u);
    object.SetPosition(GetRootFrame(), &behind);
    EXPECT_EQ(camera.ClassifyFrameBox(&object, box), kClipOutside);
    EXPECT_EQ(camera.ClassifyFrameBounds(&object, corners), kClipOutside);
    object.SetPosition(GetRootFrame(), &close);
    EXPECT_NE(camera.ClassifyFrameBox(&object, box) & kClipNear, 0u);
    EXPECT_NE(camera.ClassifyFrameBounds(&object, corners) & kClipNear, 0u);

    // The object's world scale grows the volume: a box that fitted now
    // reaches the near plane.
    const C3DVector nearish(3, 0, 0);
    object.SetPosition(GetRootFrame(), &nearish);
    EXPECT_EQ(camera.ClassifyFrameBox(&object, box), 0u);
    const float five = 5.0f;
    object.SetScale(GetRootFrame(), &five);
    EXPECT_EQ(camera.ClassifyFrameBox(&object, box) & kClipNear, kClipNear);
}

TEST(Camera, SetFromRecordPlacesTheCameraInWorldSpace)
{
    CDbCamera record;
    EXPECT_EQ(record.rotation, CQuaternion());
    EXPECT_EQ(record.flags, 1u);
    record.name = "Camera01";
    record.secondName = "unused";
    record.rotation = CQuaternion(C3DVector(0, 1, 0), 0.5f);
    record.position = C3DVector(10, 20, 30);
    record.fieldOfView = kPi / 3;
    record.nearPlane = 0.25f;
    record.farPlane = 5000.0f;

    // The camera's frame hangs under a moved parent: the record still places
    // it in world space.
    const C3DVector offset(1, 1, 1);
    const CQuaternion turn(C3DVector(1, 0, 0), 1.0f);
    const float two = 2.0f;
    C3DFrame holder(nullptr, &offset, &turn, &two);
    C3DCamera camera;
    camera.frame.SetParent(&holder, false);
    camera.SetFieldOfView(1.0f, 320, 240, 4, 3);

    C3DCamera::SetFromRecord(&record, &camera);
    EXPECT_EQ(camera.name, "Camera01");
    EXPECT_EQ(camera.fieldOfView, kPi / 3);
    EXPECT_EQ(camera.viewportWidth, 320);
    EXPECT_NEAR(camera.scaleX, 160.0f / std::tan(kPi / 6), 1e-3f);
    EXPECT_EQ(camera.nearPlane, 1.0f);
    EXPECT_EQ(camera.farPlane, 5000.0f);
    C3DVector p;
    CQuaternion q;
    EXPECT_TRUE(VectorNear(*camera.frame.GetPosition(&p, GetRootFrame()), record.position, 1e-4f));
    EXPECT_TRUE(SameRotation(*camera.frame.GetRotation(&q, GetRootFrame()), record.rotation, 1e-6f));
}

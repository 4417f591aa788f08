// Where a face of the panorama cube lands on the screen of a camera at the
// cube's centre.
#include "render3d/FaceScreenRect.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr float kPi = 3.14159265f;

struct FaceCase
{
    const char* label;
    float yaw;         // turn of the face about the vertical axis, radians
    float pitch;       // then about the horizontal axis
    float fieldOfView; // of the camera
    bool visible;
};

class FaceScreenRectTest : public ::testing::TestWithParam<FaceCase>
{
protected:
    void SetUp() override
    {
        const float center[2] = {320.0f, 240.0f};
        camera.SetProjectionCenter(center);
        const CRect clip(0, 0, 639, 479);
        camera.SetClipRect(&clip);
    }
    std::pair<CRect, bool> Face(float yaw, float pitch, float fieldOfView)
    {
        camera.SetFieldOfView(fieldOfView, 640, 480, 640, 480);
        const CQuaternion turn =
            CQuaternion(C3DVector(0.0f, 1.0f, 0.0f), yaw) * CQuaternion(C3DVector(1.0f, 0.0f, 0.0f), pitch);
        C3DFrame face;
        face.SetRotation(GetRootFrame(), &turn);
        std::pair<CRect, bool> out;
        EXPECT_EQ(ComputeFaceScreenRect(&out, &face, &camera), &out);
        return out;
    }
    C3DCamera camera;
};

TEST_P(FaceScreenRectTest, VisibleWhenSomeOfTheFaceIsOnTheScreen)
{
    const FaceCase& c = GetParam();
    const std::pair<CRect, bool> out = Face(c.yaw, c.pitch, c.fieldOfView);
    EXPECT_EQ(out.second, c.visible);
    if (!c.visible)
    {
        EXPECT_EQ(out.first, CRect());
        return;
    }
    EXPECT_FALSE(out.first.IsEmpty());
    EXPECT_GE(out.first.left, 0);
    EXPECT_LE(out.first.right, 639);
    EXPECT_GE(out.first.top, 0);
    EXPECT_LE(out.first.bottom, 479);
}

INSTANTIATE_TEST_SUITE_P(Faces, FaceScreenRectTest,
                         ::testing::Values(FaceCase{"Front", 0.0f, 0.0f, 1.3f, true},
                                           FaceCase{"Back", kPi, 0.0f, 1.3f, false},
                                           FaceCase{"SideOfANarrowView", kPi / 2, 0.0f, 1.3f, false},
                                           FaceCase{"SideOfAWideView", kPi / 2, 0.0f, 2.1f, true},
                                           FaceCase{"OtherSideOfAWideView", -kPi / 2, 0.0f, 2.1f, true},
                                           FaceCase{"TurnedHalfway", kPi / 4, 0.0f, 1.3f, true},
                                           FaceCase{"AboveAndBehind", kPi, kPi / 2, 1.3f, false}),
                         [](const ::testing::TestParamInfo<FaceCase>& info)
                         { return std::string(info.param.label); });

TEST_F(FaceScreenRectTest, TheFrontFaceCoversTheWholeNarrowView)
{
    // 76 degrees across 640 pixels: the face's 90 degrees reach beyond every
    // edge of the screen.
    const std::pair<CRect, bool> out = Face(0.0f, 0.0f, kPi * 0.42222222f);
    ASSERT_TRUE(out.second);
    EXPECT_EQ(out.first, CRect(0, 0, 639, 479));
}

TEST_F(FaceScreenRectTest, ASideFaceShowsBeyondItsEdgeAtFortyFiveDegrees)
{
    // A 120-degree view: the side faces start 45 degrees off the axis, at
    // 320 × tan 45° / tan 60° ≈ 184.75 pixels from the centre.
    const float wide = 2.0f * kPi / 3.0f;
    const std::pair<CRect, bool> one = Face(kPi / 2, 0.0f, wide);
    const std::pair<CRect, bool> other = Face(-kPi / 2, 0.0f, wide);
    ASSERT_TRUE(one.second);
    ASSERT_TRUE(other.second);
    const CRect& right = one.first.left > 320 ? one.first : other.first;
    const CRect& left = one.first.left > 320 ? other.first : one.first;
    EXPECT_NEAR(right.left, 320 + 185, 1);
    EXPECT_EQ(right.right, 639);
    EXPECT_EQ(left.left, 0);
    EXPECT_NEAR(left.right, 320 - 185, 1);
    EXPECT_EQ(right.top, 0);
    EXPECT_EQ(right.bottom, 479);
}

TEST_F(FaceScreenRectTest, NothingWithoutAFaceOrACamera)
{
    std::pair<CRect, bool> out{CRect(1, 2, 3, 4), true};
    C3DFrame face;
    ComputeFaceScreenRect(&out, nullptr, &camera);
    EXPECT_FALSE(out.second);
    out.second = true;
    ComputeFaceScreenRect(&out, &face, nullptr);
    EXPECT_FALSE(out.second);
}
} // namespace

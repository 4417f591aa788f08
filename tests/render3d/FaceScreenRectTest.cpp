// The part of a panorama cube face that a view camera at the cube's centre
// shows, in the face's own pixels (where the sprite worlds draw and mark).
#include "render3d/FaceScreenRect.h"

#include "graphics/Quaternion.h"
#include "panorama/DirtyRegion.h"
#include "panorama/WarpItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr float kPi = 3.14159265f;
constexpr float kDegree = kPi / 180.0f;

// The panorama's face camera set of faces of `side` pixels, turned to `face`.
const C3DCamera& FaceCamera(CWarpFaceCameras& set, int face)
{
    return *SelectCachedMatrix(set, face);
}

// The panorama's view camera over a 640 x 480 screen, turned `yaw` degrees
// from +z towards +x and then `pitch` degrees up (towards -y).
void ViewCamera(C3DCamera& camera, float yaw, float pitch, float fieldOfView)
{
    const float centre[2] = {320.0f, 240.0f};
    camera.SetProjectionCenter(centre);
    const CRect clip(0, 0, 639, 479);
    camera.SetClipRect(&clip);
    camera.SetFieldOfView(fieldOfView * kDegree, 640, 480, 640, 480);
    camera.SetNearPlane(1.5f);
    camera.SetFarPlane(100000.0f);
    const float y = yaw * kDegree, p = pitch * kDegree;
    const C3DVector direction(std::sin(y) * std::cos(p), -std::sin(p), std::cos(y) * std::cos(p));
    const C3DVector up = C3DVector(0.0f, -1.0f, 0.0f);
    CQuaternion turn;
    turn.SetFromDirection(&direction, &up);
    camera.frame.SetRotation(GetRootFrame(), &turn);
}

// The box of face pixels whose lines of sight land inside the view's clip
// rectangle, found pixel by pixel (a line of sight is linear in the pixel's
// column and row) without the rectangle code.
struct Shown
{
    bool any = false;
    i32 left = 0, top = 0, right = 0, bottom = 0;
};

Shown ShownPixels(const C3DCamera& face, const C3DCamera& view)
{
    face.frame.UpdateWorldTransform();
    view.frame.UpdateWorldTransform();
    auto inView = [&](float x, float y, float z)
    {
        const C3DVector local(x, y, z);
        C3DVector world, seen;
        QuaternionRotate(&world, &face.frame.worldRotation, &local);
        QuaternionInverseRotate(&seen, &view.frame.worldRotation, &world);
        return seen;
    };
    const float c = face.centerX, s = face.scaleX;
    const C3DVector origin = inView(-c / s, -c / s, 1.0f);
    const C3DVector perColumn = inView(1.0f / s, 0.0f, 0.0f);
    const C3DVector perRow = inView(0.0f, 1.0f / s, 0.0f);
    const CRect& clip = view.clipRect;
    Shown out;
    const i32 side = face.clipRect.right + 1;
    for (i32 v = 0; v < side; ++v)
        for (i32 u = 0; u < side; ++u)
        {
            const C3DVector p = origin + perColumn * float(u) + perRow * float(v);
            if (p.z <= 0.0f)
                continue;
            const float x = view.centerX + view.scaleX * p.x / p.z;
            const float y = view.centerY + view.scaleY * p.y / p.z;
            if (x < float(clip.left) || x > float(clip.right) || y < float(clip.top) ||
                y > float(clip.bottom))
                continue;
            if (!out.any)
                out = {true, u, v, u, v};
            out.left = std::min(out.left, u);
            out.right = std::max(out.right, u);
            out.top = std::min(out.top, v);
            out.bottom = std::max(out.bottom, v);
        }
    return out;
}

struct FaceCase
{
    const char* name;
    i32 side;
    int face;
    float yaw, pitch, fieldOfView; // of the view, degrees
    bool visible;
    // How far the answer may reach beyond the pixels shown: a pixel or two
    // of margin; more when the view is turned about two axes, where the
    // part of the view's screen that sees the face, carried back onto the
    // face, is a slanted quadrilateral whose box holds more than it shows.
    i32 slack;
};

class FaceScreenRectTest : public ::testing::TestWithParam<FaceCase>
{
};

// Every face pixel that the view shows lies in the record (so that a sprite
// world there is drawn and marked whole), and the record holds little more.
TEST_P(FaceScreenRectTest, HoldsTheFacePixelsTheViewShows)
{
    const FaceCase& c = GetParam();
    CWarpFaceCameras set(c.side);
    const C3DCamera& face = FaceCamera(set, c.face);
    C3DCamera view;
    ViewCamera(view, c.yaw, c.pitch, c.fieldOfView);
    std::pair<CRect, bool> out{CRect(1, 2, 3, 4), !c.visible};
    ASSERT_EQ(ComputeFaceScreenRect(&out, &face, &view), &out);
    const Shown shown = ShownPixels(face, view);
    ASSERT_EQ(shown.any, c.visible) << "the case's own expectation";
    EXPECT_EQ(out.second, c.visible);
    const CRect& r = out.first;
    if (!c.visible)
    {
        EXPECT_EQ(r, CRect(0, 0, 0, 0));
        return;
    }
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, c.side - 1);
    EXPECT_LE(r.bottom, c.side - 1);
    EXPECT_LE(r.left, shown.left);
    EXPECT_LE(r.top, shown.top);
    EXPECT_GE(r.right, shown.right);
    EXPECT_GE(r.bottom, shown.bottom);
    EXPECT_GE(r.left, shown.left - c.slack);
    EXPECT_GE(r.top, shown.top - c.slack);
    EXPECT_LE(r.right, shown.right + c.slack);
    EXPECT_LE(r.bottom, shown.bottom + c.slack);
}

INSTANTIATE_TEST_SUITE_P(
    Views, FaceScreenRectTest,
    ::testing::Values(FaceCase{"Front", 512, 0, 0.0f, 0.0f, 76.0f, true, 3},
                      FaceCase{"FrontOf1024", 1024, 0, 0.0f, 0.0f, 76.0f, true, 3},
                      FaceCase{"Back", 512, 1, 0.0f, 0.0f, 76.0f, false, 0},
                      FaceCase{"SideOfANarrowView", 512, 5, 0.0f, 0.0f, 76.0f, false, 0},
                      FaceCase{"SideOfAWideView", 512, 5, 0.0f, 0.0f, 120.0f, true, 3},
                      FaceCase{"OtherSideOfAWideView", 512, 4, 0.0f, 0.0f, 120.0f, true, 3},
                      FaceCase{"FrontTurnedHalfway", 512, 0, 45.0f, 0.0f, 76.0f, true, 3},
                      FaceCase{"RightTurnedHalfway", 512, 5, 45.0f, 0.0f, 76.0f, true, 3},
                      FaceCase{"FrontNearlyTurnedAway", 512, 0, 80.0f, 0.0f, 76.0f, true, 3},
                      FaceCase{"RightNearlyAhead", 512, 5, 80.0f, 0.0f, 76.0f, true, 3},
                      FaceCase{"TopLookingUp", 768, 2, 0.0f, 40.0f, 76.0f, true, 3},
                      FaceCase{"FrontLookingUp", 768, 0, 0.0f, 40.0f, 76.0f, true, 3},
                      FaceCase{"BottomLookingDownAndLeft", 1024, 3, -30.0f, -50.0f, 76.0f, true, 3},
                      FaceCase{"LeftLookingDownAndLeft", 1024, 4, -30.0f, -50.0f, 76.0f, true, 160},
                      FaceCase{"FrontAtACorner", 512, 0, 45.0f, 35.0f, 76.0f, true, 24},
                      FaceCase{"RightAtACorner", 512, 5, 45.0f, 35.0f, 76.0f, true, 24},
                      FaceCase{"TopAtACorner", 512, 2, 45.0f, 35.0f, 76.0f, true, 3},
                      FaceCase{"BottomAtACorner", 512, 3, 45.0f, 35.0f, 76.0f, false, 0},
                      FaceCase{"BackLookingStraightUp", 512, 1, 0.0f, 90.0f, 76.0f, false, 0}),
    [](const ::testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.name); });

// The records in figures, for views turned about the vertical only.
struct FigureCase
{
    const char* name;
    i32 side;
    float yaw;
    i32 left, top, right, bottom;
};

class FaceScreenRectFigures : public ::testing::TestWithParam<FigureCase>
{
};

TEST_P(FaceScreenRectFigures, FrontFace)
{
    const FigureCase& c = GetParam();
    CWarpFaceCameras set(c.side);
    C3DCamera view;
    ViewCamera(view, c.yaw, 0.0f, 76.0f);
    std::pair<CRect, bool> out;
    ComputeFaceScreenRect(&out, &FaceCamera(set, 0), &view);
    ASSERT_TRUE(out.second);
    // A pixel of margin, the truncation and the face angle's excess over 90
    // degrees.
    EXPECT_NEAR(out.first.left, c.left, 3);
    EXPECT_NEAR(out.first.top, c.top, 3);
    EXPECT_NEAR(out.first.right, c.right, 3);
    EXPECT_NEAR(out.first.bottom, c.bottom, 3);
}

// 76 degrees across 640 pixels see 38 degrees each side and 240 rows over
// 409.6 pixels a unit: the face's centre ± 255.02 × tan 38° (or 0.586) on
// 512-pixel faces, ± 510.04 times that on 1024-pixel ones, where the view
// reaches well past column 640. Turned 45 degrees, the view sees from 7
// degrees on and the face's edge 1.414 units deep (rows ± 0.586 × 1.414);
// turned 80 degrees, from 42 degrees on, the edge 1.158 deep.
INSTANTIATE_TEST_SUITE_P(
    Views, FaceScreenRectFigures,
    ::testing::Values(FigureCase{"Straight", 512, 0.0f, 57, 107, 455, 405},
                      FigureCase{"StraightOn1024", 1024, 0.0f, 114, 213, 910, 811},
                      FigureCase{"Halfway", 512, 45.0f, 287, 45, 511, 467},
                      FigureCase{"NearlyTurnedAway", 512, 80.0f, 486, 83, 511, 429}),
    [](const ::testing::TestParamInfo<FigureCase>& info) { return std::string(info.param.name); });

TEST(FaceScreenRect, NothingWithoutAFaceOrACamera)
{
    std::pair<CRect, bool> out{CRect(1, 2, 3, 4), true};
    C3DCamera camera;
    ComputeFaceScreenRect(&out, nullptr, &camera);
    EXPECT_FALSE(out.second);
    EXPECT_EQ(out.first, CRect(0, 0, 0, 0));
    out.second = true;
    ComputeFaceScreenRect(&out, &camera, nullptr);
    EXPECT_FALSE(out.second);
}
} // namespace

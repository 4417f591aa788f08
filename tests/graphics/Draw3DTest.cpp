/*
 * Draws wireframe shapes, text and markers through a 3D camera into a small image and compares the
 * result with stored pictures. Each table entry pairs a label with a function that sets up a fresh
 * scene and draws into it; one parameterised test runs them all and finds the picture by the
 * label. A separate test checks that shapes behind the camera leave the image untouched.
 */
#include "graphics/Draw3D.h"

#include "ImageTestUtil.h"
#include "host/GoldenImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr float kPi = 3.14159265358979323846f;
constexpr u32 kWidth = 48;
constexpr u32 kHeight = 36;

// A camera at the world's origin looking along +z over a 48 by 36 screen,
// with a 90-degree field of view; a frame of its own for the shapes.
struct CScene
{
    CScene()
    {
        // Half of 48 by 36, so a point straight ahead of the camera lands in the middle of the
        // image.
        const float centre[2] = {24.0f, 18.0f};
        camera.SetProjectionCenter(centre);
        // The rectangle names the last column and row, 47 and 35, not the width and height.
        const CRect clip(0, 0, kWidth - 1, kHeight - 1);
        camera.SetClipRect(&clip);
        camera.SetFieldOfView(kPi / 2, kWidth, kHeight, 4, 3);
    }

    std::vector<u32> Pixels() const { return image.Pixels(); }

    C3DCamera camera;
    // Shapes are given in this frame's coordinates. Until a case moves it, they are also world
    // coordinates.
    C3DFrame frame;
    CTestImage image{kWidth, kHeight, kPixelFormatX8R8G8B8};
    CColor yellow{0xFFFFFF00};
};

// Rotation about the axis (x, y, z), with the angle in degrees; the quaternion itself takes
// radians.
CQuaternion Turn(float x, float y, float z, float degrees)
{
    return CQuaternion(C3DVector(x, y, z), degrees * kPi / 180.0f);
}

struct Draw3DCase
{
    // Used both as the test's name and, after "draw3d-", as the picture's name. Changing a label
    // therefore makes the test look for another picture.
    const char* label;
    std::function<void(CScene&)> draw;
};

class Draw3DGoldenTest : public testing::TestWithParam<Draw3DCase>
{
};
} // namespace

TEST_P(Draw3DGoldenTest, MatchesItsPicture)
{
    // Built anew for each case, so a frame or camera moved by one case cannot affect the next.
    CScene scene;
    GetParam().draw(scene);
    EXPECT_TRUE(scene.image.GuardsIntact());
    EXPECT_TRUE(golden::Matches(std::string("draw3d-") + GetParam().label, scene.Pixels(), kWidth, kHeight));
}

namespace
{
const Draw3DCase kCases[] = {
    {"points",
     [](CScene& s)
     {
         // Three points, and one nearer than the near plane: skipped.
         for (const C3DVector& p :
              {C3DVector(0, 0, 10), C3DVector(-10, -5, 20), C3DVector(8, 6, 12), C3DVector(0.1f, 0.1f, 0.5f)})
             DrawPoint3D(&s.image, &s.camera, &s.frame, &p, &s.yellow);
     }},
    {"segments",
     [](CScene& s)
     {
         const CRect clip(0, 0, kWidth - 1, kHeight - 1);
         const C3DVector a(-20, -10, 30), b(15, 12, 25), c(-5, 4, 10), behind(-2, -6, -4);
         DrawLine3D(&s.image, &s.camera, &s.frame, &a, &b, &clip, &s.yellow);
         // One end behind the camera: the whole segment is skipped, not cut.
         DrawLine3D(&s.image, &s.camera, &s.frame, &c, &behind, &clip, &s.yellow);
         // From a frame moved 10 to the right to the world's frame.
         C3DFrame moved;
         // Puts the line's start, (0, -10, 20) in the moved frame, at (10, -10, 20) in the world.
         // The end is given in the scene's own frame, which has not moved, so the picture shows
         // whether each end uses its own frame.
         const C3DVector shift(10, 0, 0);
         moved.SetPosition(GetRootFrame(), &shift);
         const C3DVector from(0, -10, 20), to(-20, 10, 40);
         const CColor cyan(0xFF00FFFF);
         DrawLineBetweenFrames(&s.image, &s.camera, &moved, &from, &s.frame, &to, &cyan);
     }},
    {"box",
     [](CScene& s)
     {
         const C3DVector at(0, 0, 30);
         const CQuaternion turn = Turn(0, 1, 0, 30) * Turn(1, 0, 0, 20);
         s.frame.SetPosition(GetRootFrame(), &at);
         s.frame.SetRotation(GetRootFrame(), &turn);
         // Least x, y, z, then greatest x, y, z, in the frame's coordinates. The corners are about
         // 11.2 from the centre, so at a depth of 30 the whole box stays in front of the camera
         // however it is turned.
         const float box[6] = {-8, -6, -5, 8, 6, 5};
         DrawBox3D(&s.image, &s.camera, &s.frame, box, &s.yellow);
     }},
    {"box_clipped",
     [](CScene& s)
     {
         const C3DVector at(0, 0, 20);
         s.frame.SetPosition(GetRootFrame(), &at);
         const float box[6] = {-12, -9, -4, 12, 9, 4};
         // Smaller than the screen on every side, so the picture depends on the clip rectangle
         // given to the call and not only on the image's borders.
         const CRect clip(10, 6, 37, 29);
         DrawBox3D(&s.image, &s.camera, &s.frame, box, &clip, &s.yellow);
     }},
    {"oriented_box",
     [](CScene& s)
     {
         // Both are about 0.707, which makes the axes (c, n, 0) and (-n, c, 0) perpendicular and
         // of unit length. The radius of 12 encloses the corners, which lie about 11.5 from the
         // centre.
         const float c = std::cos(kPi / 4), n = std::sin(kPi / 4);
         // Centre, radius, axes (turned 45 degrees about z), half-extents.
         const float box[16] = {0, 0, 25, 12, c, n, 0, -n, c, 0, 0, 0, 1, 9, 4, 6};
         DrawOrientedBox3D(&s.image, &s.camera, &s.frame, box, &s.yellow);
     }},
    {"polygons",
     [](CScene& s)
     {
         // Seven vertices of three floats each; the line break falls inside the fourth, (-4, -2,
         // 12). Valid indices are 0 to 6, so the 9 in the last polygon is out of range.
         const float vertices[] = {-10, -8, 20, 10, -8, 20, 0,  8,  20, -4, -2,
                                   12,  4,  -2, 12, 4,  4,  12, -4, 4,  12};
         // A triangle, a quad and a list with a bad index (left out).
         const std::vector<std::vector<u32>> polygons = {{0, 1, 2}, {3, 4, 5, 6}, {0, 9, 1}};
         DrawPolygons3D(&s.image, &s.camera, &s.frame, vertices, 7, polygons, &s.yellow);
     }},
    {"sphere",
     [](CScene& s)
     {
         const C3DVector centre(0, 0, 25);
         const CQuaternion tilt = Turn(1, 0, 0, -70);
         s.frame.SetRotation(GetRootFrame(), &tilt);
         C3DVector local;
         // The frame is tilted about the world's origin, which would swing the sphere away.
         // Rotating the centre back first cancels this: the sphere stays at (0, 0, 25) and only
         // the lines drawn on it tilt.
         QuaternionInverseRotate(&local, &tilt, &centre);
         DrawSphere3D(&s.image, &s.camera, &s.frame, &local, 12.0f, &s.yellow);
     }},
    {"text",
     [](CScene& s)
     {
         // The second anchor has a z of -5, behind the camera, where a text has no place on the
         // screen.
         const C3DVector at(-15, -10, 20), hidden(0, 0, -5);
         DrawText3D(&s.image, &s.camera, &s.frame, &at, "3D", &s.yellow);
         DrawText3D(&s.image, &s.camera, &s.frame, &hidden, "no", &s.yellow);
     }},
    {"frame_axes",
     [](CScene& s)
     {
         const C3DVector at(-4, 4, 20);
         const CQuaternion turn = Turn(0, 1, 0, -35) * Turn(1, 0, 0, 25);
         s.frame.SetPosition(GetRootFrame(), &at);
         s.frame.SetRotation(GetRootFrame(), &turn);
         DrawFrameAxes(&s.image, &s.camera, &s.frame, "F");
     }},
    {"arrows",
     [](CScene& s)
     {
         // The first two are directions and the last two starting points. The calls take the
         // direction before the origin, and both are vectors, so swapping them would still
         // compile.
         const C3DVector up(0, -1, 0), along(1, 0, 0.5f), o1(-8, 8, 20), o2(-6, -2, 25);
         DrawArrow3D(&s.image, &s.camera, &s.frame, &up, &o1, &s.yellow);
         DrawArrow3D(&s.image, &s.camera, &s.frame, &along, &o2, &s.yellow);
         // Two planes of four floats, each a unit normal followed by its offset; the count passed
         // below is in planes, not floats.
         const float planes[8] = {0, 0, -1, -40, 0.6f, 0.8f, 0, 8};
         const CColor magenta(0xFFFF00FF);
         DrawPlaneNormals(&s.image, &s.camera, &s.frame, planes, 2, &magenta);
     }},
    {"frustum",
     [](CScene& s)
     {
         // The viewing camera stands to the right and looks back along -x at
         // another camera whose volume runs from 4 to 36 along its z.
         const C3DVector eye(45, -5, 20);
         const CQuaternion look = Turn(0, 1, 0, -90);
         s.camera.frame.SetPosition(GetRootFrame(), &eye);
         s.camera.frame.SetRotation(GetRootFrame(), &look);
         // Its frame is left where it starts, at the world's origin looking along +z; only the
         // viewing camera is moved.
         C3DCamera other;
         const float centre[2] = {16.0f, 12.0f};
         other.SetProjectionCenter(centre);
         const CRect clip(0, 0, 31, 23);
         other.SetClipRect(&clip);
         other.SetFieldOfView(kPi / 3, 32, 24, 4, 3);
         other.SetNearPlane(4.0f);
         other.SetFarPlane(36.0f);
         DrawFrustum(&s.image, &s.camera, &other, &s.yellow);
     }},
};
} // namespace

INSTANTIATE_TEST_SUITE_P(Shapes, Draw3DGoldenTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Draw3DCase>& info)
                         { return std::string(info.param.label); });

// A shape wholly behind the camera draws nothing, and neither does another
// camera's volume in a mode without an unprojection.
TEST(Draw3D, NothingBehindTheCameraIsDrawn)
{
    CScene s;
    // Both shapes lie fully behind the camera: the box from z = -20 to -10 and the sphere from -35
    // to -25.
    const float box[6] = {-5, -5, -20, 5, 5, -10};
    DrawBox3D(&s.image, &s.camera, &s.frame, box, &s.yellow);
    const C3DVector centre(0, 0, -30);
    DrawSphere3D(&s.image, &s.camera, &s.frame, &centre, 5.0f, &s.yellow);
    C3DCamera other;
    other.SetMode(4);
    const C3DVector back(0, 0, -50);
    other.frame.SetPosition(GetRootFrame(), &back);
    DrawFrustum(&s.image, &s.camera, &other, &s.yellow);
    // Relies on a new image starting as all zeros. Yellow is not zero, so one drawn pixel is
    // enough to fail, and the test stops there.
    for (u32 p : s.Pixels())
        ASSERT_EQ(p, 0u);
}

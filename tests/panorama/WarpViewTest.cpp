// The panorama's view control: the mouse, smooth views, the effects, driven
// by fixed time steps and injected cursor positions.
#include "WarpItemFixture.h"

#include "graphics/Matrix.h"

#include <cmath>
#include <limits>

namespace
{
// Drives one CWarpItem with chosen times and cursor positions, then checks the frames, steps and
// notifications that come out. A test sets CursorX and CursorY or starts an effect, calls Step to
// run one update, and reads the result from the item and from the static members of CWarpItem.
// Input turns s_TargetFrame, and in plain mouse steering s_Camera.frame follows half-way per
// update, so the two are checked apart. Expected rotations are built from axis and angle and
// compared as quaternions. TakeNotifications must be called before a step whose notifications are
// to be checked alone.
constexpr float kPi = 3.14159265f;

// Goes through a matrix, because the axis-angle form is offered there and the quaternion is built
// from the result. Angles are in radians.
CQuaternion Turn(const C3DVector& axis, float angle)
{
    C3DMatrix m;
    m.FromAxisAngle(&axis, angle);
    return CQuaternion(m);
}

// Reads the rotation relative to the root frame, so frames can be compared whatever their parent
// is.
CQuaternion Rotation(const C3DFrame& frame)
{
    CQuaternion q;
    frame.GetRotation(&q, GetRootFrame());
    return q;
}

// Quaternions are equal up to their sign.
::testing::AssertionResult SameRotation(const CQuaternion& a, const CQuaternion& b, float tolerance = 1e-5f)
{
    // For unit quaternions the dot product is the cosine of half the angle between the rotations,
    // and q and -q give 1 and -1 for the same rotation. The tolerance applies to that cosine, not
    // to the angle: 1e-5 still accepts about 0.009 radians, and 1e-4 about 0.028. A NaN component
    // fails the comparison.
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (std::fabs(std::fabs(dot) - 1.0f) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// The angle between the frame's y axis and the world's, in degrees.
float Lean(const C3DFrame& frame)
{
    // Turning about the world y axis leaves this at 0; 90 means the frame's y axis is level, and
    // more than 90 means it points downwards.
    const CQuaternion q = Rotation(frame);
    C3DVector up;
    const C3DVector y(0.0f, 1.0f, 0.0f);
    QuaternionRotate(&up, &q, &y);
    // Rounding can push up.y slightly past 1 or -1, where acos would give NaN, so it is clamped
    // first.
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, up.y))) * 180.0f / kPi;
}

// Gives a test an item that has already had its first update, with a 640 x 480 screen and an empty
// notification list. Elapsed times are therefore exactly what the test passes to Step.
class WarpViewTest : public WarpTest
{
protected:
    void SetUp() override
    {
        WarpTest::SetUp();
        StartUpScreens();
        item = std::make_unique<CWarpItem>();
        item->SetScript(3);
        item->SetNotify(true, 0);
        // The nine numbers are all different, so a notification identifies the zone. In order they
        // stand for centre, top, bottom, left, right, top left, top right, bottom left and bottom
        // right, as the edge cases below show.
        item->SetCursors(8, 1, 5, 7, 3, 0, 2, 6, 4);
        CWarpItem::s_ScreenWidth = 640;
        CWarpItem::s_ScreenHeight = 480;
        item->Update(1000); // the first update: elapsed 0
        TakeNotifications();
    }
    void TearDown() override
    {
        // The item goes first, while what the base fixture set up is still in place.
        item.reset();
        WarpTest::TearDown();
    }
    // Update takes an absolute time, so the clock is advanced first and the item sees ms as
    // elapsed. Step(0) repeats the last time and gives an update with no time passed.
    void Step(u32 ms)
    {
        now += ms;
        item->Update(now);
    }

    std::unique_ptr<CWarpItem> item;
    // Must equal the time of the first update in SetUp, or the first Step would measure a wrong
    // interval.
    u32 now = 1000;
};

// One cursor position with the turn it should cause. The margins in dead are fractions of the
// screen in the order left, right, top, bottom. A negative yaw belongs to the left side and a
// negative pitch to the top.
struct EdgeCase
{
    // Becomes the suffix of the test name, so it must be unique and made of letters and digits.
    const char* name;
    float dead[4];
    i32 x, y;
    float yaw;   // x max step
    float pitch; // x max step
    const char* cursor;
};

class WarpEdgeTest : public WarpViewTest, public ::testing::WithParamInterface<EdgeCase>
{
};

// 100 ms at speed 1: a max step of pi/2 x 0.1. Both sides scale by the left
// and top margins of the dead screen.
TEST_P(WarpEdgeTest, TurnsByTheOffsetBeyondTheDeadScreen)
{
    const EdgeCase& c = GetParam();
    CWarpItem::SetCameraDeadScreen(c.dead);
    CursorX = c.x;
    CursorY = c.y;
    Step(100);
    // About 0.157 radians. With a left margin of 0.2 and a right edge at 0.9, a cursor at x = 640
    // lies 0.1 beyond the dead screen; 0.1 / 0.2 gives half of that, about 0.079.
    const float maxStep = kPi * 0.5f * 100.0f * 0.001f;
    EXPECT_NEAR(item->m_YawStep, c.yaw * maxStep, 1e-5f);
    EXPECT_NEAR(item->m_PitchStep, c.pitch * maxStep, 1e-5f);
    EXPECT_EQ(TakeNotifications(), std::vector<std::string>{c.cursor});
    // The target frame: the yaw about the world y axis, then minus the pitch
    // about its own x axis; the camera frame went half-way.
    const CQuaternion yaw = Turn(C3DVector(0.0f, 1.0f, 0.0f), item->m_YawStep);
    // Built from the item's own steps, which were checked above, so what follows tests the order
    // and sign of the turns rather than their size.
    const CQuaternion pitch = Turn(C3DVector(1.0f, 0.0f, 0.0f), -item->m_PitchStep);
    C3DFrame expected;
    // The order matters: yaw about the world axis and then pitch about the frame's own axis keeps
    // the horizon level, while the reverse would tilt it.
    expected.Rotate(GetRootFrame(), &yaw);
    expected.Rotate(&expected, &pitch);
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_TargetFrame), Rotation(expected)));
    CQuaternion half;
    const CQuaternion identity, target = Rotation(expected);
    // The camera frame starts unturned, so after one update it should be midway between identity
    // and the target.
    QuaternionSlerp(&half, &identity, &target, 0.5f);
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_Camera.frame), half));
}

// Positions of 640 and 480 lie one past the last pixel, which makes the fraction exactly 1.0. With
// margins of 0.1 the offset then equals the margin and gives a full step.
INSTANTIATE_TEST_SUITE_P(
    Cursor, WarpEdgeTest,
    ::testing::Values(EdgeCase{"LeftEdge", {0.1f, 0.9f, 0.1f, 0.9f}, 0, 240, -1.0f, 0.0f, "SetCursor 0 7"},
                      EdgeCase{"TopLeftCorner", {0.1f, 0.9f, 0.1f, 0.9f}, 0, 0, -1.0f, -1.0f, "SetCursor 0 0"},
                      EdgeCase{"BottomLeft", {0.1f, 0.9f, 0.1f, 0.9f}, 0, 480, -1.0f, 1.0f, "SetCursor 0 6"},
                      EdgeCase{"Top", {0.1f, 0.9f, 0.1f, 0.9f}, 320, 0, 0.0f, -1.0f, "SetCursor 0 1"},
                      EdgeCase{"Bottom", {0.1f, 0.9f, 0.1f, 0.9f}, 320, 480, 0.0f, 1.0f, "SetCursor 0 5"},
                      EdgeCase{"TopRight", {0.1f, 0.9f, 0.1f, 0.9f}, 640, 0, 1.0f, -1.0f, "SetCursor 0 2"},
                      EdgeCase{"BottomRight", {0.1f, 0.9f, 0.1f, 0.9f}, 640, 480, 1.0f, 1.0f, "SetCursor 0 4"},
                      // A right margin of 0.1 against a left one of 0.2 turns at half speed.
                      EdgeCase{"RightScaledByTheLeftMargin", {0.2f, 0.9f, 0.1f, 0.9f}, 640, 240, 0.5f, 0.0f,
                               "SetCursor 0 3"},
                      // Up and down scale by the top margin, not the left one.
                      EdgeCase{"TopScaledByTheTopMargin", {0.1f, 0.9f, 0.2f, 0.9f}, 320, 0, 0.0f, -1.0f,
                               "SetCursor 0 1"},
                      EdgeCase{"BottomScaledByTheTopMargin", {0.1f, 0.9f, 0.2f, 0.9f}, 320, 480, 0.0f, 0.5f,
                               "SetCursor 0 5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WarpViewTest, ADeadScreenEdgeCountsAsInside)
{
    const CQuaternion turned = Turn(C3DVector(0.0f, 1.0f, 0.0f), 0.4f);
    // Only the target is turned, leaving the camera frame behind at identity, so that following
    // shows up as a change from 0 to 0.2.
    CWarpItem::s_TargetFrame.SetRotation(GetRootFrame(), &turned);
    CursorX = 64; // 0.1 of 640
    CursorY = 48;
    Step(100);
    EXPECT_EQ(TakeNotifications(), std::vector<std::string>{"SetCursor 0 8"});
    // Nothing turns; the camera frame follows half-way.
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_TargetFrame), turned));
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_Camera.frame), Turn(C3DVector(0.0f, 1.0f, 0.0f), 0.2f)));
}

TEST_F(WarpViewTest, TheMessageBoxCameraScreenLeavesOnlyTheFirstPixel)
{
    // With all four borders at 0, pixel (5, 5) is outside the camera screen and causes neither a
    // turn nor a cursor notification. Pixel (0, 0) lies on the border, counts as inside, and gets
    // the top left cursor.
    const float none[4] = {};
    CWarpItem::SetCameraScreen(none);
    CursorX = 5;
    CursorY = 5;
    Step(100);
    EXPECT_TRUE(TakeNotifications().empty());
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_TargetFrame), CQuaternion()));
    CursorX = 0;
    CursorY = 0;
    Step(100);
    EXPECT_EQ(TakeNotifications(), std::vector<std::string>{"SetCursor 0 0"});
}

TEST_F(WarpViewTest, TheHiddenCursorChoosesTheCentreCursor)
{
    // A cursor at x = 0 would otherwise turn the view left. Later tests hide the cursor in the
    // same way to keep the mouse out of their results.
    core->m_CursorState.SetVisible(false);
    CursorX = 0;
    Step(100);
    EXPECT_EQ(TakeNotifications(), std::vector<std::string>{"SetCursor 0 8"});
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_TargetFrame), CQuaternion()));
}

TEST_F(WarpViewTest, LockWarpTwiceThenUnlockOnceLeavesTheScreenDead)
{
    CWarpItem::LockWarp();
    CWarpItem::LockWarp();
    // One unlock does not undo two locks: the dead screen still spans 0 to 1 on both axes, so the
    // cursor at x = 0 counts as inside.
    CWarpItem::UnlockWarp();
    const float whole[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(CWarpItem::GetCameraDeadScreen()[i], whole[i]);
    CursorX = 0;
    Step(100);
    EXPECT_EQ(TakeNotifications(), std::vector<std::string>{"SetCursor 0 8"});
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_TargetFrame), CQuaternion()));

    // A dead screen set while locked is also what the unlock restores.
    CWarpItem::LockWarp();
    const float other[4] = {0.2f, 0.8f, 0.3f, 0.7f};
    CWarpItem::SetCameraDeadScreen(other);
    // Locking again after the change must not lose the new margins; the single unlock brings back
    // these and not the ones from before the first lock.
    CWarpItem::LockWarp();
    CWarpItem::UnlockWarp();
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(CWarpItem::GetCameraDeadScreen()[i], other[i]);
}

TEST_F(WarpViewTest, TheCameraLockStopsTurningAndFollowing)
{
    const CQuaternion turned = Turn(C3DVector(0.0f, 1.0f, 0.0f), 0.4f);
    CWarpItem::s_TargetFrame.SetRotation(GetRootFrame(), &turned);
    CWarpItem::LockCamera(1);
    // The first position would turn the target and the second would let the camera follow it. With
    // the lock both frames stay where they were, and no cursor is chosen either.
    for (i32 x : {0, 320}) // beyond the dead screen, then inside it
    {
        CursorX = x;
        Step(100);
        EXPECT_TRUE(TakeNotifications().empty()) << x;
        EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_TargetFrame), turned)) << x;
        EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_Camera.frame), CQuaternion())) << x;
    }
}

TEST_F(WarpViewTest, CentreMouseModeSteersByTheMovementAndRecentresTheCursor)
{
    CWarpItem::s_CenterMouse = 1;
    CWarpItem::LockWarp(); // the movement still turns the view
    // Away from the centre on both axes, so that the recentring to (320, 240) can be seen.
    CursorX = 10;
    CursorY = 400;
    MouseDeltaX = 64;
    MouseDeltaY = -48;
    Step(16);
    // The movement as a fraction of the screen, doubled: 64 / 640 x 2 = 0.2, and -0.2 for the
    // pitch. The 16 ms of the step do not enter.
    EXPECT_FLOAT_EQ(item->m_YawStep, 64.0f / 640.0f * 2.0f);
    EXPECT_FLOAT_EQ(item->m_PitchStep, -48.0f / 480.0f * 2.0f);
    EXPECT_EQ(CursorX, 320);
    EXPECT_EQ(CursorY, 240);
    EXPECT_EQ(TakeNotifications(), std::vector<std::string>{"SetCursor 0 8"});
}

TEST_F(WarpViewTest, ATippedFrameIsTurnedBackUpright)
{
    // Tipped 120 degrees about x; centre-mouse mode with no movement turns
    // nothing by itself.
    const CQuaternion tipped = Turn(C3DVector(1.0f, 0.0f, 0.0f), 120.0f * kPi / 180.0f);
    CWarpItem::s_TargetFrame.SetRotation(GetRootFrame(), &tipped);
    ASSERT_NEAR(Lean(CWarpItem::s_TargetFrame), 120.0f, 1e-3f);
    CWarpItem::s_CenterMouse = 1;
    Step(16);
    // The frame is brought back to the limit of 90 degrees, not to fully upright.
    EXPECT_NEAR(Lean(CWarpItem::s_TargetFrame), 90.0f, 1e-3f);
    EXPECT_EQ(item->m_OffsetY, 0.0f);
    // Upright frames are left alone.
    const CQuaternion slight = Turn(C3DVector(1.0f, 0.0f, 0.0f), 0.3f);
    CWarpItem::s_TargetFrame.SetRotation(GetRootFrame(), &slight);
    Step(16);
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_TargetFrame), slight));
}

// ---------------------------------------------------------------- SetView

TEST_F(WarpViewTest, SetViewAtOnceSetsRotationPositionAndFieldOfView)
{
    CViewRecord view;
    view.rotation = Turn(C3DVector(0.0f, 1.0f, 0.0f), 1.0f);
    view.position = C3DVector(1.0f, 2.0f, 3.0f);
    view.fieldOfView = 0.9f;
    // No Step is needed: both frames and the field of view are set by the call itself, without the
    // half-way following.
    EXPECT_TRUE(item->SetView(&view, false));
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_TargetFrame), view.rotation));
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_Camera.frame), view.rotation));
    C3DVector at;
    CWarpItem::s_TargetFrame.GetPosition(&at, GetRootFrame());
    EXPECT_FLOAT_EQ(at.z, 3.0f);
    EXPECT_FLOAT_EQ(CWarpItem::s_Camera.fieldOfView, 0.9f);
    EXPECT_EQ(item->m_SmoothChange, 0);
}

TEST_F(WarpViewTest, ASmoothViewGlidesAndNotifiesWhenItReachesOne)
{
    core->m_CursorState.SetVisible(false); // the mouse plays no part
    // The stored time is a sixth of the one given, in whole numbers: 600 becomes 100.
    ASSERT_TRUE(CWarpItem::SetSmoothViewTime(600)); // 100 ms
    EXPECT_EQ(CWarpItem::s_SmoothViewTime, 100);
    CViewRecord view;
    view.rotation = Turn(C3DVector(0.0f, 1.0f, 0.0f), 1.0f);
    view.position = C3DVector(5.0f, 0.0f, 0.0f);
    view.fieldOfView = 0.5f;
    // Taken before SetView, to show later that a smooth view leaves the field of view as it was.
    const float fieldOfView = CWarpItem::s_Camera.fieldOfView;
    ASSERT_TRUE(item->SetView(&view, true));
    EXPECT_EQ(item->m_SmoothChange, 1);
    Step(50);
    // Half-way in time: slerp by cos(pi/4).
    CQuaternion expected;
    const CQuaternion identity;
    // The 0.5 is the share of the time still left. The weight runs from cos(pi/2) = 0 at the start
    // to cos(0) = 1 at the end, so half the time covers about 0.71 of the turn, and the glide
    // slows towards its end.
    QuaternionSlerp(&expected, &identity, &view.rotation, std::cos(0.5f * kPi / 2.0f));
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_TargetFrame), expected));
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_Camera.frame), expected));
    // Drops what the first half sent, so the next list holds just the arrival, with SmoothView
    // ahead of the cursor.
    TakeNotifications();
    Step(50);
    EXPECT_EQ(item->m_SmoothChange, 0);
    EXPECT_EQ(TakeNotifications(), (std::vector<std::string>{"SmoothView 0 1", "SetCursor 0 8"}));
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_Camera.frame), view.rotation));
    // Only the rotation glides.
    C3DVector at;
    CWarpItem::s_TargetFrame.GetPosition(&at, GetRootFrame());
    EXPECT_FLOAT_EQ(at.x, 0.0f);
    EXPECT_FLOAT_EQ(CWarpItem::s_Camera.fieldOfView, fieldOfView);
}

TEST_F(WarpViewTest, SmoothViewTimesOfOneToFiveEndAtOnceAndZeroIsRefused)
{
    core->m_CursorState.SetVisible(false);
    // Both divide by six to 0, and the view must then be reached by an update in which no time
    // passes.
    for (i32 ms : {1, 5})
    {
        ASSERT_TRUE(CWarpItem::SetSmoothViewTime(ms));
        EXPECT_EQ(CWarpItem::s_SmoothViewTime, 0);
        CViewRecord view;
        view.rotation = Turn(C3DVector(0.0f, 1.0f, 0.0f), 0.7f);
        item->SetView(&view, true);
        Step(0);
        EXPECT_EQ(item->m_SmoothChange, 0) << ms;
        EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_Camera.frame), view.rotation));
    }
    for (i32 ms : {0, -3})
    {
        // Cleared so that Traced counts the message of this call alone.
        host.system.debugCalls.clear();
        EXPECT_FALSE(CWarpItem::SetSmoothViewTime(ms));
        EXPECT_EQ(Traced("Erreur( CWarpItem \\ SetSmoothViewTime ) : Time invalide( > 0 )  !"), 1);
    }
    EXPECT_EQ(CWarpItem::s_SmoothViewTime, 0);
}

// ---------------------------------------------------------------- effects

TEST_F(WarpViewTest, TheShakeOfAmplitude07StaysInsideTheScreen)
{
    CWarpItem::StartShake(0.7f, 100.0f);
    CWarpItem::StartShake(0.1f, 1.0f); // running: ignored
    std::vector<float> centres;
    for (int i = 0; i < 4; ++i)
    {
        Step(100);
        // Each step adds or takes 0.7 from the held value, not from the overshoot: 0.5 to 1.2,
        // held at 1; 1 to 1.7, limited to 1.2, turned round and held at 1 again; then 1 - 0.7 =
        // 0.3.
        centres.push_back(CWarpItem::s_ViewCenterY);
    }
    // Up to 1.2, held at 1; turning at 1.7 (1.2); down to 0.3, then -0.4 held at 0.
    ASSERT_EQ(centres.size(), 4u);
    EXPECT_FLOAT_EQ(centres[0], 1.0f);
    EXPECT_FLOAT_EQ(centres[1], 1.0f);
    EXPECT_NEAR(centres[2], 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(centres[3], 0.0f);
    EXPECT_FLOAT_EQ(CWarpItem::s_Camera.centerY, 0.0f);
    CWarpItem::StopShake();
    EXPECT_FLOAT_EQ(CWarpItem::s_ViewCenterY, 0.5f);
    // The camera's centre is in pixels: 0.5 x 480 = 240.
    EXPECT_FLOAT_EQ(CWarpItem::s_Camera.centerY, 240.0f);
}

TEST_F(WarpViewTest, TheRollRunsAsATriangleWaveAndStopsUnwound)
{
    core->m_CursorState.SetVisible(false); // each update: one roll step
    CWarpItem::StartRool(0.3f, 100.0f);
    // Steps of 35 ms: 0.105 a step, held at 0.3 and -0.3.
    const float expected[] = {0.105f, 0.21f, 0.3f, 0.195f, 0.09f, -0.015f, -0.12f, -0.225f, -0.3f, -0.195f};
    float sum = 0.0f;
    for (float angle : expected)
    {
        Step(35);
        EXPECT_NEAR(CWarpItem::s_RollAngle, angle, 1e-5f);
        // Each update turns the target by the whole current angle, not by its change, so the frame
        // ends at the sum of the angles, 0.045.
        sum += angle;
    }
    // The steps add up on the target frame.
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_TargetFrame), Turn(C3DVector(0.0f, 0.0f, 1.0f), sum), 1e-4f));
    CWarpItem::StopRool();
    EXPECT_EQ(CWarpItem::s_RollAngle, 0.0f);
    // Stopping takes back the last angle alone: 0.045 + 0.195 = 0.24. The second stop must not
    // take it back again.
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_TargetFrame),
                             Turn(C3DVector(0.0f, 0.0f, 1.0f), sum - expected[9]), 1e-4f));
    CWarpItem::StopRool(); // not running: nothing
    EXPECT_EQ(CWarpItem::s_RollRunning, 0);
}

TEST_F(WarpViewTest, RefreshTakesTheRollStepOut)
{
    CWarpItem::StartRool(0.3f, 100.0f);
    // Set by hand while the target is still unturned, so the rotation afterwards is purely what
    // Refresh took out.
    CWarpItem::s_RollAngle = 0.2f;
    item->Refresh();
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_TargetFrame), Turn(C3DVector(0.0f, 0.0f, 1.0f), -0.2f)));
}

TEST_F(WarpViewTest, TheSpaceMovementDriftsByTheDivisor)
{
    core->m_CursorState.SetVisible(false);
    core->m_FullScreen = 0;
    CWarpItem::StartSpaceMovement(2);
    CWarpItem::StartSpaceMovement(50); // running: ignored
    // The drift follows the absolute time, not the elapsed one: at 1500 ms s is 1.5, giving a yaw
    // of sin(1.5) / 8, about 0.125, and a pitch of about -0.009.
    const u32 time = now + 500;
    Step(500);
    // In a window the divisor counts four times.
    const float s = static_cast<float>(time) * 0.001f;
    C3DFrame expected;
    const CQuaternion yaw = Turn(C3DVector(0.0f, 1.0f, 0.0f), std::sin(s) / 8.0f);
    const CQuaternion pitch = Turn(C3DVector(1.0f, 0.0f, 0.0f), -std::cos(s) / 8.0f);
    expected.Rotate(GetRootFrame(), &yaw);
    expected.Rotate(&expected, &pitch);
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_TargetFrame), Rotation(expected)));
    CWarpItem::StopSpaceMovement();
    const CQuaternion before = Rotation(CWarpItem::s_TargetFrame);
    Step(500);
    EXPECT_TRUE(SameRotation(Rotation(CWarpItem::s_TargetFrame), before));
}

// A script's divisor of any size: in a window four times it is a number,
// not an integer that wraps (to 0 for the two lower ones, to -4 for the
// largest), so the drift stays as small as the divisor says.
TEST_F(WarpViewTest, TheSpaceMovementOfAHugeDivisorInAWindowBarelyDrifts)
{
    core->m_CursorState.SetVisible(false);
    core->m_FullScreen = 0;
    // The first two would wrap to a division by zero, which the finite check catches. The last
    // would wrap to -4 and could turn the view by up to a quarter radian, far beyond the tolerance
    // of SameRotation.
    for (const i32 divisor : {std::numeric_limits<i32>::min(), 0x40000000, std::numeric_limits<i32>::max()})
    {
        SCOPED_TRACE(divisor);
        const CQuaternion before = Rotation(CWarpItem::s_TargetFrame);
        CWarpItem::StartSpaceMovement(divisor);
        Step(500);
        CWarpItem::StopSpaceMovement();
        const CQuaternion after = Rotation(CWarpItem::s_TargetFrame);
        // An assertion, since a rotation that is not finite would stay in the static target frame
        // and spoil the remaining divisors.
        ASSERT_TRUE(std::isfinite(after.x) && std::isfinite(after.y) && std::isfinite(after.z) &&
                    std::isfinite(after.w));
        EXPECT_TRUE(SameRotation(after, before));
    }
}

TEST_F(WarpViewTest, ASpaceMovementOfDivisorZeroIsRefusedAndTheViewKeepsItsRotation)
{
    core->m_CursorState.SetVisible(false);
    // Both modes are tried because the window multiplies the divisor and full screen does not.
    for (const u8 fullScreen : {u8{0}, u8{1}})
    {
        SCOPED_TRACE(int(fullScreen));
        core->m_FullScreen = fullScreen;
        host.system.debugCalls.clear();
        const CQuaternion before = Rotation(CWarpItem::s_TargetFrame);
        CWarpItem::StartSpaceMovement(0);
        EXPECT_EQ(Traced("Erreur( CWarpItem \\ StartSpaceMovement ) : diviseur invalide( != 0 )  !"), 1);
        Step(500);
        const CQuaternion after = Rotation(CWarpItem::s_TargetFrame);
        ASSERT_TRUE(std::isfinite(after.x) && std::isfinite(after.y) && std::isfinite(after.z) &&
                    std::isfinite(after.w));
        EXPECT_TRUE(SameRotation(after, before));
        // A later start with a real divisor is not taken as one already running.
        CWarpItem::StartSpaceMovement(2);
        Step(500);
        CWarpItem::StopSpaceMovement();
        EXPECT_FALSE(SameRotation(Rotation(CWarpItem::s_TargetFrame), before));
    }
}

TEST_F(WarpViewTest, TheMouseEffectRunsTheRecorderInEchoMode)
{
    CWarpItem::StartMouseEffect(250, 0);
    // Had this call counted, the delay would be 10 and m_KeepLiveCursor would be 1, so the checks
    // below tell the two calls apart.
    CWarpItem::StartMouseEffect(10, 1); // running: ignored
    // Echo mode means recording and playing at the same time; stopping has to end both.
    EXPECT_EQ(CWarpItem::s_MouseRecorder.m_Recording, 1);
    EXPECT_EQ(CWarpItem::s_MouseRecorder.m_Playing, 1);
    EXPECT_EQ(CWarpItem::s_MouseRecorder.m_EchoDelay, 250u);
    EXPECT_EQ(CWarpItem::s_MouseRecorder.m_KeepLiveCursor, 0);
    CWarpItem::StopMouseEffect();
    EXPECT_EQ(CWarpItem::s_MouseRecorder.m_Recording, 0);
    EXPECT_EQ(CWarpItem::s_MouseRecorder.m_Playing, 0);
}
} // namespace

/*
 * Tests how polling turns device events into the program's input state, over a null DirectInput
 * whose devices take scripted presses, motion and failures. A test queues events on a null device,
 * calls ReadKeyboard or ReadMouse, then checks the global key, button, cursor and wheel state.
 * Listeners installed by the tests write to a shared log, which shows the calls and their order.
 * Because that state is global, the fixture resets it before and after each of its tests, and the
 * tests without the fixture manage their own DirectInput.
 */
#include "host/DirectInput.null.h"
#include "platform/DirectInput.h"
#include "platform/Exception.h"
#include "platform/Input.h"
#include "platform/KeyTables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_Log;

// Values are logged as upper-case hexadecimal without padding, and the expected strings in the
// tests depend on that form.
void Log(const char* what, u32 value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s %X", what, value);
    s_Log.emplace_back(text);
}

void OnKeyDown(void*)
{
    // Packs the key and its state as the listener sees it: the last hex digit is KeyState, the
    // digits before it the key. Key 0x1E while down gives 0x1E * 16 + 1, logged as "down 1E1".
    Log("down", LastKey * 16 + KeyState[LastKey]);
}
void OnKeyUp(void*)
{
    // The last digit can be 1 even in a release, because KeyState may still show the key as down
    // while this listener runs.
    Log("up", LastKey * 16 + KeyState[LastKey]);
}
void OnButtonDown(void*)
{
    Log("bdown", LastMouseButton);
}
void OnButtonUp(void*)
{
    Log("bup", LastMouseButton);
}
void OnMove(void*)
{
    // The cast makes a negative motion appear in two's complement: -2 is logged as FFFFFFFE.
    Log("move", static_cast<u32>(MouseDeltaX));
}

// The keyboard and the mouse of a null DirectInput, opened as the display
// window opens them (mouse non-exclusive), on a 640 by 480 screen.
class InputPump : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetInputState();
        s_Log.clear();
        OpenKeyboardDevice(nullptr, kOpenMouseNonExclusive);
        OpenMouseDevice(nullptr, kOpenMouseNonExclusive);
        CursorBounds = CursorRect{0, 0, 639, 479};
    }
    void TearDown() override
    {
        // The wrappers let go of their devices before DirectInput itself is reset.
        Keyboard.Release();
        Mouse.Release();
        CDirectInput::Reset();
        ResetInputState();
        // Opening the keyboard leaves KeyCodeMode at 1. It goes back to 0 here, the value the test
        // without a keyboard expects.
        SetKeyCodeMode(0);
    }

    // Declared before the two references, which are initialised from it. As a member it outlives
    // TearDown, so the null devices still exist when the wrappers release them.
    CScopedNullDirectInput scoped;
    CNullDirectInputDevice& keyboard = scoped.input.Keyboard();
    CNullDirectInputDevice& mouse = scoped.input.Mouse();
};
} // namespace

TEST_F(InputPump, OpeningSetsTheDevicesUpOnce)
{
    ASSERT_TRUE(Keyboard);
    ASSERT_TRUE(Mouse);
    EXPECT_EQ(keyboard.GetDataFormat(), &c_dfDIKeyboard);
    EXPECT_EQ(keyboard.GetCooperativeLevel(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    EXPECT_EQ(keyboard.GetBufferSize(), 256u);
    EXPECT_TRUE(keyboard.IsAcquired());
    EXPECT_EQ(KeyCodeMode, 1u);
    EXPECT_EQ(mouse.GetDataFormat(), &c_dfDIMouse);
    EXPECT_EQ(mouse.GetCooperativeLevel(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    EXPECT_TRUE(mouse.IsAcquired());
    EXPECT_EQ(scoped.input.version, 0x0700u);
    EXPECT_EQ(scoped.input.enumCalls, 1);
    EXPECT_EQ(scoped.input.createDeviceCalls, 2);
    // One reference each: the first interface was released after the query.
    EXPECT_EQ(keyboard.GetReferenceCount(), 1u);
    EXPECT_EQ(mouse.GetReferenceCount(), 1u);

    // Opening again while the devices are open creates nothing and ignores the new flags: the
    // mouse stays non-exclusive although flag 0x4 is now absent.
    OpenKeyboardDevice(nullptr, 0);
    OpenMouseDevice(nullptr, 0);
    EXPECT_EQ(scoped.input.createDeviceCalls, 2);
    EXPECT_EQ(mouse.GetCooperativeLevel(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);

    // Without flag 0x4 the mouse is exclusive.
    Mouse.Release();
    EXPECT_EQ(mouse.GetReferenceCount(), 0u);
    EXPECT_FALSE(mouse.IsAcquired());
    OpenMouseDevice(nullptr, 0);
    EXPECT_EQ(mouse.GetCooperativeLevel(), DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    EXPECT_EQ(scoped.input.enumCalls, 1); // the list is made once
}

// A key pressed and released between two reads must not be missed by code that only looks at
// KeyState. The press therefore holds the state at 1 for the whole read, and the following read
// clears it without calling a listener again.
TEST_F(InputPump, APressAndAReleaseInOnePoll)
{
    KeyDownListener = CInputFunctionHandler(OnKeyDown);
    KeyUpListener = CInputFunctionHandler(OnKeyUp);
    keyboard.PressKey(0x1E);
    keyboard.ReleaseKey(0x1E);
    ReadKeyboard();
    // Both listeners, and the key down through the read that saw its press.
    EXPECT_EQ(KeyState[0x1E], 1);
    EXPECT_EQ(LastKey, 0x1Eu);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"down 1E1", "up 1E1"}));

    s_Log.clear();
    ReadKeyboard(); // nothing new: the release shows
    EXPECT_TRUE(s_Log.empty());
    EXPECT_EQ(KeyState[0x1E], 0);
    EXPECT_EQ(LastKey, 0x1Eu);
}

namespace
{
// One key's events between reads, and what KeyState says of it after each
// read.
struct TapCase
{
    const char* name;
    std::vector<std::vector<bool>> reads; // the presses (true) and releases before each read
    // Needs one entry for each element of reads; the test asserts equal sizes before it indexes
    // both.
    std::vector<u8> states;               // KeyState after each read
};

class KeyTaps : public InputPump, public testing::WithParamInterface<TapCase>
{
};
} // namespace

// After a read, the state is 1 if the key was pressed at any point since the previous read or is
// still held, and 0 otherwise.
TEST_P(KeyTaps, APressSinceTheLastReadReadsAsDownInThatRead)
{
    const TapCase& c = GetParam();
    ASSERT_EQ(c.reads.size(), c.states.size());
    for (std::size_t r = 0; r < c.reads.size(); ++r)
    {
        for (bool down : c.reads[r])
            down ? keyboard.PressKey(0x39) : keyboard.ReleaseKey(0x39);
        ReadKeyboard();
        EXPECT_EQ(KeyState[0x39], c.states[r]) << "after read " << r;
    }
}

// In TapThenHeld the first read sees down, up, down and gives 1; the second has no events but the
// key is held, so 1 again; the third sees the release and gives 0. In ReleasedAndTappedAgain the
// second read ends with the key up but contains a press, so it still gives 1, and the empty third
// read gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyTaps,
    testing::Values(TapCase{"Tap", {{true, false}, {}, {}}, {1, 0, 0}},
                    TapCase{"TwoTaps", {{true, false, true, false}, {}}, {1, 0}},
                    TapCase{"TapThenHeld", {{true, false, true}, {}, {false}}, {1, 1, 0}},
                    TapCase{"TapInEachRead", {{true, false}, {true, false}, {}}, {1, 1, 0}},
                    TapCase{"HeldThenReleased", {{true}, {}, {false}, {}}, {1, 1, 0, 0}},
                    TapCase{"ReleasedAndPressedAgain", {{true}, {false, true}, {}}, {1, 1, 1}},
                    TapCase{"ReleasedAndTappedAgain", {{true}, {false, true, false}, {}}, {1, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace
{
// Alt+F4 as the core's listener tests it: F4 released while Alt is down.
bool s_AltF4 = false;
void OnAltF4(void*)
{
    // LastKey is a native code and must be translated before it is compared with a key code.
    // KeyState is indexed by native codes, so Alt is translated the other way.
    if (NativeToKeyCode[LastKey] == kKeyCodeF4 && KeyState[KeyCodeToNative[kKeyCodeAlt]])
        s_AltF4 = true;
}
} // namespace

// Alt+F4 as a desktop's shortcut sender taps it (Alt down, F4 down, Alt up,
// F4 up), the reads falling between its events in different places: it
// holds whenever Alt's release comes in the read of F4's release or after a
// read that saw Alt pressed; Alt let go in a read of its own before F4's
// release, after a read where it was already held, does nothing (as a slow
// release of Alt first does nothing).
struct ChordCase
{
    const char* name;
    std::vector<std::vector<std::pair<u32, bool>>> reads; // the events before each read
    bool quits;
};

class AltF4Taps : public InputPump, public testing::WithParamInterface<ChordCase>
{
};

TEST_P(AltF4Taps, HoldInTheListenerWhenTappedTogether)
{
    KeyUpListener = CInputFunctionHandler(OnAltF4);
    // The listener only ever sets the flag, so each case has to clear it first.
    s_AltF4 = false;
    for (const auto& events : GetParam().reads)
    {
        for (const auto& [key, down] : events)
            down ? keyboard.PressKey(key) : keyboard.ReleaseKey(key);
        ReadKeyboard();
    }
    EXPECT_EQ(s_AltF4, GetParam().quits);
    // A release that shares a read with its press shows only in the read after it. The extra reads
    // let both keys settle at 0 in every case, including the one where all four events come
    // together.
    ReadKeyboard();
    ReadKeyboard();
    EXPECT_EQ(KeyState[0x38], 0);
    EXPECT_EQ(KeyState[0x3E], 0);
}

constexpr std::pair<u32, bool> kAltDown{0x38, true}, kAltUp{0x38, false}, kF4Down{0x3E, true}, kF4Up{0x3E, false};

// The outcome depends on KeyState for Alt at the moment F4's release is handled. In
// AltPressedAReadBefore, Alt is released earlier in the same read, yet the listener still sees 1,
// since the state is cleared only after the listener has run. In F4ReleasedInTheNextRead, Alt's
// press and release share the first read, so it still counts as down when F4 comes up in the
// second. In AltReleasedFirstInAReadOfItsOwn, the third read has already set Alt to 0, so the
// fourth finds no chord.
INSTANTIATE_TEST_SUITE_P(
    Cases, AltF4Taps,
    testing::Values(ChordCase{"AllInOneRead", {{kAltDown, kF4Down, kAltUp, kF4Up}}, true},
                    ChordCase{"ReleasesInTheNextRead", {{kAltDown, kF4Down}, {kAltUp, kF4Up}}, true},
                    ChordCase{"F4ReleasedInTheNextRead", {{kAltDown, kF4Down, kAltUp}, {kF4Up}}, true},
                    ChordCase{"AltPressedAReadBefore", {{kAltDown}, {kF4Down, kAltUp, kF4Up}}, true},
                    ChordCase{"F4ReleasedFirst", {{kAltDown}, {kF4Down}, {kF4Up}, {kAltUp}}, true},
                    ChordCase{"AltReleasedFirstInAReadOfItsOwn", {{kAltDown}, {kF4Down}, {kAltUp}, {kF4Up}}, false},
                    ChordCase{"AltHeldAndReleasedFirst", {{kAltDown}, {}, {kF4Down}, {kAltUp}, {kF4Up}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputPump, KeyStateHoldsOneWhileDownAndLastKeyNamesTheKeyCode)
{
    keyboard.PressKey(0x1D); // left Control
    keyboard.PressKey(0xCB); // left arrow
    ReadKeyboard();
    EXPECT_EQ(KeyState[0x1D], 1); // never 0x80
    EXPECT_EQ(KeyState[0xCB], 1);
    // LastKey holds the native code of the latest event, not the translated one; the table lookup
    // below turns 0xCB into 111.
    EXPECT_EQ(LastKey, 0xCBu);
    EXPECT_EQ(KeyState[KeyCodeToNative[kKeyCodeControl]], 1);
    EXPECT_EQ(KeyState[KeyCodeToNative[29]], 1);
    EXPECT_EQ(NativeToKeyCode[0x1D], kKeyCodeControl);
    EXPECT_EQ(NativeToKeyCode[LastKey], 111u); // "left"
}

namespace
{
// Replaces the listener while it is itself being called. The new one takes effect from the next
// event of the same read: 0x10 is logged by this function, and 0x11 by OnKeyDown, as "down 111".
void SwitchingDown(void*)
{
    Log("first", LastKey);
    KeyDownListener = CInputFunctionHandler(OnKeyDown);
}
} // namespace

TEST_F(InputPump, AListenerMayReplaceTheListeners)
{
    KeyDownListener = CInputFunctionHandler(SwitchingDown);
    keyboard.PressKey(0x10);
    keyboard.PressKey(0x11);
    ReadKeyboard();
    EXPECT_EQ(s_Log, (std::vector<std::string>{"first 10", "down 111"}));
}

TEST_F(InputPump, LostInputIsAcquiredAgainAndRead)
{
    keyboard.PressKey(0x02);
    keyboard.readFailures = {DIERR_INPUTLOST, DIERR_NOTACQUIRED};
    // Opening the keyboard has already acquired it, so the test counts from here. Each of the two
    // queued failures costs one Acquire and one more read, and the third read delivers the key.
    const int acquired = keyboard.acquireCalls;
    ReadKeyboard();
    EXPECT_EQ(keyboard.acquireCalls, acquired + 2);
    EXPECT_EQ(KeyState[0x02], 1);

    mouse.MoveMouse(4, 0);
    mouse.readFailures = {DIERR_INPUTLOST};
    ReadMouse();
    EXPECT_EQ(MouseDeltaX, 4);
    EXPECT_EQ(CursorX, 4);
}

TEST_F(InputPump, ADeviceThatStaysLostIsGivenUpForThePoll)
{
    mouse.MoveMouse(9, 9);
    ReadMouse();
    ASSERT_EQ(MouseDeltaX, 9);
    mouse.SetButton(0, true);
    ReadMouse();
    ASSERT_EQ(MouseButtons, 1u);

    // Now the input is lost and acquiring fails as well, so retrying cannot succeed. Each read
    // function must stop after kMaxDeviceReads attempts rather than loop, and it does so without
    // an exception.
    keyboard.LoseInput();
    mouse.LoseInput();
    keyboard.acquireResult = DIERR_OTHERAPPHASPRIO;
    mouse.acquireResult = DIERR_OTHERAPPHASPRIO;
    keyboard.readCalls = mouse.readCalls = 0;
    // Set to a non-zero value so that the 0 checked below can only come from the failed poll.
    // Motion is cleared when the mouse is given up, while buttons and cursor keep their last
    // values.
    MouseDeltaX = 9;
    ReadKeyboard();
    ReadMouse();
    EXPECT_EQ(keyboard.readCalls, kMaxDeviceReads);
    EXPECT_EQ(mouse.readCalls, kMaxDeviceReads);
    EXPECT_EQ(MouseDeltaX, 0);
    EXPECT_EQ(MouseDeltaY, 0);
    EXPECT_EQ(MouseButtons, 1u); // as it was
    EXPECT_EQ(CursorX, 9);

    // Once the device can be acquired again, the next poll reads it.
    keyboard.acquireResult = DI_OK;
    // This read gets the device back; the key is pressed only afterwards and arrives with the next
    // read.
    ReadKeyboard();
    keyboard.PressKey(0x03);
    ReadKeyboard();
    EXPECT_EQ(KeyState[0x03], 1);
}

TEST_F(InputPump, AFullBufferIsNoFailure)
{
    KeyDownListener = CInputFunctionHandler(OnKeyDown);
    KeyUpListener = CInputFunctionHandler(OnKeyUp);
    // 301 events into a buffer of 256: the device drops the last 45 and
    // tells of the overflow, which is no failure.
    for (int i = 0; i < 150; ++i)
    {
        keyboard.PressKey(0x10);
        keyboard.ReleaseKey(0x10);
    }
    keyboard.PressKey(0x11);
    EXPECT_NO_THROW(ReadKeyboard());
    // The 256 events kept are 128 press and release pairs of 0x10, each calling one listener. The
    // last one kept is a release, but KeyState stays 1 until the next read because the key was
    // also pressed in this one.
    EXPECT_EQ(s_Log.size(), kKeyboardBufferSize);
    EXPECT_EQ(LastKey, 0x10u);
    EXPECT_EQ(KeyState[0x10], 1); // pressed in this read
    EXPECT_EQ(KeyState[0x11], 0); // dropped, never seen
    ReadKeyboard();
    EXPECT_EQ(KeyState[0x10], 0);
}

TEST_F(InputPump, AFailedReadIsReported)
{
    // Unlike lost or unacquired input, this result is not retried: it leaves the read as an
    // exception that carries the DirectInput result and names the handler in its text.
    keyboard.readFailures = {DIERR_GENERIC};
    try
    {
        ReadKeyboard();
        FAIL() << "no exception";
    }
    catch (const Halcyte::CDirectInputException& e)
    {
        EXPECT_EQ(e.GetResult(), DIERR_GENERIC);
        EXPECT_NE(std::string(e.what()).find("DXDispatch, keyboard handling"), std::string::npos) << e.what();
    }
    mouse.readFailures = {DIERR_INVALIDPARAM};
    try
    {
        ReadMouse();
        FAIL() << "no exception";
    }
    catch (const Halcyte::CDirectInputException& e)
    {
        EXPECT_EQ(e.GetResult(), DIERR_INVALIDPARAM);
        EXPECT_NE(std::string(e.what()).find("DXDispatch, mouse handling"), std::string::npos) << e.what();
    }
}

// One speed and motion, with the cursor movement expected from them: the product cut toward zero,
// not rounded down. For example 0.5 * -3 = -1.5 gives -1, and 1.5 * 3 = 4.5 gives 4.
struct SpeedCase
{
    const char* name;
    float speed;
    i32 motion;
    i32 step;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const SpeedCase& c, std::ostream* os)
{
    *os << c.name;
}

class MouseSpeed : public InputPump, public testing::WithParamInterface<SpeedCase>
{
};

TEST_P(MouseSpeed, ScalesTheMotionAndTruncatesTowardZero)
{
    const SpeedCase& c = GetParam();
    MouseSpeedX = MouseSpeedY = c.speed;
    // Starts far enough from the edges that clamping cannot change a result: the largest step, 80,
    // ends at 220 and 280. Y moves by the opposite motion, so each case covers both signs.
    CursorX = 300;
    CursorY = 200;
    mouse.MoveMouse(c.motion, -c.motion);
    ReadMouse();
    EXPECT_EQ(MouseDeltaX, c.motion); // the motion itself is not scaled
    EXPECT_EQ(MouseDeltaY, -c.motion);
    EXPECT_EQ(CursorX, 300 + c.step);
    EXPECT_EQ(CursorY, 200 - c.step);
}

INSTANTIATE_TEST_SUITE_P(Cases, MouseSpeed,
                         testing::Values(SpeedCase{"OneMinusThree", 1.0f, -3, -3}, SpeedCase{"HalfThree", 0.5f, 3, 1},
                                         SpeedCase{"HalfMinusThree", 0.5f, -3, -1},
                                         SpeedCase{"OneAndHalfThree", 1.5f, 3, 4}, SpeedCase{"Zero", 0.0f, 7, 0},
                                         SpeedCase{"TwoMinusForty", 2.0f, -40, -80}),
                         [](const testing::TestParamInfo<SpeedCase>& info) { return std::string(info.param.name); });

TEST_F(InputPump, TheCursorStaysInsideItsBounds)
{
    CursorBounds = CursorRect{10, 20, 30, 40};
    CursorX = 15;
    CursorY = 25;
    // The bounds are inclusive: both axes stop exactly on an edge, at 30 and 20.
    mouse.MoveMouse(1000000, -1000000);
    ReadMouse();
    EXPECT_EQ(CursorX, 30);
    EXPECT_EQ(CursorY, 20);
    EXPECT_EQ(MouseDeltaX, 1000000); // stored unclamped
    EXPECT_EQ(MouseDeltaY, -1000000);

    // Movement continues from the clamped position, not from where the large motion would have
    // led: 30 - 25 = 5 stops at 10, and 20 + 25 = 45 stops at 40.
    mouse.MoveMouse(-25, 25);
    ReadMouse();
    EXPECT_EQ(CursorX, 10);
    EXPECT_EQ(CursorY, 40);

    // Motions and speeds at the ends of the ranges still land on an edge.
    MouseSpeedX = 1e30f;
    MouseSpeedY = -1e30f;
    // The scaled motion lies far outside the range of a 32-bit integer, and converting such a
    // float to an integer is undefined in C++, so the limit has to apply before the conversion.
    // The negative Y speed turns the positive motion toward the top edge.
    mouse.MoveMouse(INT32_MAX, INT32_MAX);
    ReadMouse();
    EXPECT_EQ(CursorX, 30);
    EXPECT_EQ(CursorY, 20);
    mouse.MoveMouse(INT32_MIN, 0);
    ReadMouse();
    EXPECT_EQ(CursorX, 10);
}

TEST_F(InputPump, ButtonEdgesComeInButtonOrder)
{
    MouseButtonDownListener = CInputFunctionHandler(OnButtonDown);
    MouseButtonUpListener = CInputFunctionHandler(OnButtonUp);
    mouse.SetButton(0, true);
    mouse.SetButton(1, true);
    ReadMouse();
    // LastMouseButton is a bit mask, not an index: button 0 is 1, button 1 is 2 and button 2 is 4.
    // MouseButtons combines the bits, here 1 + 2 = 3.
    EXPECT_EQ(s_Log, (std::vector<std::string>{"bdown 1", "bdown 2"}));
    EXPECT_EQ(LastMouseButton, 2u); // the higher button
    EXPECT_EQ(MouseButtons, 3u);
    EXPECT_EQ(PreviousMouseButtons, 3u);

    s_Log.clear();
    mouse.SetButton(0, false);
    mouse.SetButton(2, true);
    ReadMouse();
    // Edges are reported by button number whatever their direction, so button 0's release precedes
    // button 2's press. Button 1 is unchanged and makes no call, leaving 2 + 4 = 6.
    EXPECT_EQ(s_Log, (std::vector<std::string>{"bup 1", "bdown 4"}));
    EXPECT_EQ(LastMouseButton, 4u);
    EXPECT_EQ(MouseButtons, 6u);

}

// A click shorter than a poll (a touchpad tap: its press and release come
// together) is one click: the press in the poll after it, the release in
// the next one.
TEST_F(InputPump, AClickBetweenTwoPollsIsOneClick)
{
    MouseButtonDownListener = CInputFunctionHandler(OnButtonDown);
    MouseButtonUpListener = CInputFunctionHandler(OnButtonUp);
    mouse.SetButton(1, true); // held throughout
    ReadMouse();
    s_Log.clear();

    mouse.SetButton(3, true);
    mouse.SetButton(3, false);
    ReadMouse();
    // Only the press is reported here, unlike a key tap, whose two listeners both run in one read.
    // The mask 0xA is the held button's 2 plus the click's 8; the next poll reports the release
    // and returns to 2.
    EXPECT_EQ(s_Log, (std::vector<std::string>{"bdown 8"}));
    EXPECT_EQ(MouseButtons, 0xAu);
    ReadMouse();
    EXPECT_EQ(s_Log, (std::vector<std::string>{"bdown 8", "bup 8"}));
    EXPECT_EQ(MouseButtons, 2u);
    EXPECT_EQ(PreviousMouseButtons, 2u);
    ReadMouse();
    EXPECT_EQ(s_Log.size(), 2u) << "one click only";
}

TEST_F(InputPump, WheelAddsUpAndMotionCallsTheMoveListener)
{
    MouseMoveListener = CInputFunctionHandler(OnMove);
    mouse.MoveMouse(0, 0, 120);
    ReadMouse();
    mouse.MoveMouse(0, 0, 240);
    ReadMouse();
    // WheelDelta covers the latest poll alone, while WheelPosition keeps the sum, 120 + 240 = 360.
    // Turning the wheel also calls the move listener, which is why "move 0" is logged twice.
    EXPECT_EQ(WheelDelta, 240);
    EXPECT_EQ(WheelPosition, 360);
    ReadMouse(); // no motion: no call, the deltas read 0
    EXPECT_EQ(WheelDelta, 0);
    EXPECT_EQ(WheelPosition, 360);
    mouse.MoveMouse(-2, 0);
    ReadMouse();
    EXPECT_EQ(s_Log, (std::vector<std::string>{"move 0", "move 0", "move FFFFFFFE"}));
}

TEST(InputDevices, WithoutAKeyboardNothingIsOpenedOrRead)
{
    ResetInputState();
    CScopedNullDirectInput scoped;
    // Detached before opening, which is why this test does without the fixture, whose set-up would
    // already have opened the keyboard.
    scoped.input.Keyboard().attached = false;
    OpenKeyboardDevice(nullptr, 0);
    EXPECT_FALSE(Keyboard);
    EXPECT_EQ(KeyCodeMode, 0u);
    ReadKeyboard(); // no device: nothing happens
    EXPECT_EQ(scoped.input.Keyboard().readCalls, 0);
    CDirectInput::Reset();
}

TEST(InputDevices, DirectInputFailuresAreReported)
{
    CScopedNullDirectInput scoped;
    scoped.input.initializeResult = DIERR_OLDDIRECTINPUTVERSION;
    try
    {
        CDirectInput::DriverBegin();
        FAIL() << "no exception";
    }
    catch (const Halcyte::CDirectInputException& e)
    {
        EXPECT_EQ(e.GetResult(), DIERR_OLDDIRECTINPUTVERSION);
        EXPECT_NE(std::string(e.what()).find("CDirectInput::DriverBegin"), std::string::npos) << e.what();
    }
    // A failed initialisation must leave nothing behind: no current DirectInput and no reference
    // held, so that the next DriverBegin can start afresh.
    EXPECT_EQ(CDirectInput::GetDirectInput(), nullptr);
    EXPECT_EQ(scoped.input.references, 0u);

    scoped.input.initializeResult = DI_OK;
    ASSERT_NE(CDirectInput::DriverBegin(), CDirectInput::DriverEnd());
    CNullDirectInputDevice& keyboard = scoped.input.Keyboard();
    // Creating the device succeeds but the query for the newer interface fails. The wrapper must
    // stay empty and give back the first interface, or the reference count below would not be 0.
    keyboard.queryInterfaceResult = DIERR_NOINTERFACE;
    CDirectInputDevice device;
    try
    {
        device.Driver(keyboard.instance);
        FAIL() << "no exception";
    }
    catch (const Halcyte::CDirectInputException& e)
    {
        EXPECT_EQ(e.GetResult(), DIERR_NOINTERFACE);
        EXPECT_NE(std::string(e.what()).find("CDirectInputDevice::Driver"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(device);
    EXPECT_EQ(keyboard.GetReferenceCount(), 0u); // the first interface was released

    scoped.input.createDeviceResult = DIERR_OUTOFMEMORY;
    EXPECT_THROW(device.Driver(keyboard.instance), Halcyte::CDirectInputException);
    CDirectInput::Reset();
    EXPECT_EQ(scoped.input.references, 0u);
}

TEST(InputDevices, TheWrapperUnacquiresAndReleasesItsDevice)
{
    CScopedNullDirectInput scoped;
    CNullDirectInputDevice& mouse = scoped.input.Mouse();
    {
        // The inner block ends the wrapper's life before the checks: its destructor must unacquire
        // the device once and drop the only reference.
        CDirectInputDevice device;
        CDirectInput::DriverBegin();
        device.Driver(mouse.instance);
        ASSERT_TRUE(device);
        device->SetDataFormat(&c_dfDIMouse);
        device->Acquire();
        EXPECT_EQ(mouse.GetReferenceCount(), 1u);
    }
    EXPECT_EQ(mouse.unacquireCalls, 1);
    EXPECT_FALSE(mouse.IsAcquired());
    EXPECT_EQ(mouse.GetReferenceCount(), 0u);
    // Resets DirectInput while the null one is still alive; scoped is destroyed only when the test
    // returns.
    CDirectInput::Reset();
}

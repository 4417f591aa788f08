/*
 * Checks what one DXDispatch call does and in which order: it reads the keyboard, then the mouse,
 * and then dispatches the waiting window messages. Null devices supply the input, while a
 * recording window and two listeners write to one log, s_Log, whose order shows the order of the
 * work. Input is read only if a display window exists, is active and is not opening; messages go
 * out even without one. Two death tests cover the quit message, which ends the process.
 */
#include "host/DirectInput.null.h"
#include "host/Display.null.h"
#include "host/Window.h"
#include "platform/Application.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectInput.h"
#include "platform/Input.h"
#include "platform/KeyTables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_Log;

// Messages below WM_USER go to DefWindowProcA and stay out of the log, since creating a window
// sends several and needs proper answers to them. WM_USER + 2 is logged as "message 2".
LRESULT RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_USER)
    {
        s_Log.push_back("message " + std::to_string(message - WM_USER));
        // The death tests run in a child process whose s_Log the parent can't see, so they match
        // this text on stderr.
        std::fprintf(stderr, "message %u\n", message - WM_USER);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void OnKey(void*)
{
    s_Log.push_back("key");
}
void OnButton(void*)
{
    s_Log.push_back("button");
}

HWND CreateRecordingWindow()
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RecordingProcedure;
    windowClass.lpszClassName = "MessagePumpTest";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, "MessagePumpTest", "MessagePumpTest", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr,
                           nullptr, nullptr, nullptr);
}

// A display window that is never opened (only its activity is looked at),
// a window of our own that records its messages, and the null devices
// opened as the display opens them.
class MessagePump : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetInputState();
        s_Log.clear();
        OpenKeyboardDevice(nullptr, kWindowMouseNonExclusive);
        OpenMouseDevice(nullptr, kWindowMouseNonExclusive);
        CursorBounds = CursorRect{0, 0, 639, 479};
        window = CreateRecordingWindow();
        ASSERT_NE(window, nullptr);
    }
    // The devices are released before the DirectInput object is reset and while the null
    // DirectInput, a member, still exists. Mode 0 comes back because the key table tests expect to
    // start in it.
    void TearDown() override
    {
        Keyboard.Release();
        Mouse.Release();
        CDirectInput::Reset();
        ResetInputState();
        SetKeyCodeMode(0);
    }

    CScopedNullDisplay display;
    CScopedNullDirectInput input;
    CDirectDrawWindow displayWindow;
    HWND window = nullptr;
    CNullDirectInputDevice& keyboard = input.input.Keyboard();
    CNullDirectInputDevice& mouse = input.input.Mouse();
};
} // namespace

TEST_F(MessagePump, ReadsInputOnlyWhileTheWindowIsActiveAndNotOpening)
{
    mouse.SetButton(0, true);
    displayWindow.m_Active = true;
    DXDispatch(nullptr);
    ASSERT_EQ(MouseButtons, 1u);

    displayWindow.m_Active = false;
    keyboard.PressKey(0x1E);
    mouse.SetButton(0, false);
    mouse.MoveMouse(5, 0);
    PostMessageA(window, WM_USER, 0, 0);
    keyboard.readCalls = mouse.readCalls = 0;
    DXDispatch(nullptr);
    EXPECT_EQ(keyboard.readCalls, 0);
    EXPECT_EQ(mouse.readCalls, 0);
    EXPECT_EQ(KeyState[0x1E], 0);
    EXPECT_EQ(MouseButtons, 1u); // keeps its last value
    EXPECT_EQ(s_Log, std::vector<std::string>{"message 0"}); // messages still go

    displayWindow.m_Active = true;
    displayWindow.m_Opening = true;
    DXDispatch(nullptr);
    EXPECT_EQ(keyboard.readCalls, 0);

    displayWindow.m_Opening = false;
    DXDispatch(nullptr);
    EXPECT_EQ(KeyState[0x1E], 1);
    EXPECT_EQ(MouseButtons, 0u);
    EXPECT_EQ(CursorX, 5);
}

TEST_F(MessagePump, KeyboardThenMouseThenMessages)
{
    displayWindow.m_Active = true;
    KeyDownListener = CInputFunctionHandler(OnKey);
    MouseButtonDownListener = CInputFunctionHandler(OnButton);
    // The messages are posted first and the mouse button is set before the key, the reverse of the
    // expected log, so the order comes from DXDispatch and not from the order of arrival.
    PostMessageA(window, WM_USER, 0, 0);
    PostMessageA(window, WM_USER + 1, 0, 0);
    mouse.SetButton(1, true);
    keyboard.PressKey(0x39);
    DXDispatch(nullptr);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"key", "button", "message 0", "message 1"}));
    MSG left;
    EXPECT_FALSE(PeekMessageA(&left, nullptr, 0, 0, PM_NOREMOVE)); // every message was taken
}

// Doesn't use the fixture, whose displayWindow member would be the instance that must be missing
// here, and so does its own reset and clean-up.
TEST(MessagePumpWithoutWindow, ReadsNoInputButDispatches)
{
    ResetInputState();
    CScopedNullDisplay display;
    CScopedNullDirectInput input;
    OpenKeyboardDevice(nullptr, 0);
    ASSERT_EQ(CDirectDrawWindow::GetInstance(), nullptr);
    s_Log.clear();
    const HWND window = CreateRecordingWindow();
    PostMessageA(window, WM_USER + 2, 0, 0);
    input.input.Keyboard().PressKey(0x10);
    DXDispatch(nullptr);
    EXPECT_EQ(input.input.Keyboard().readCalls, 0);
    EXPECT_EQ(s_Log, std::vector<std::string>{"message 2"});
    Keyboard.Release();
    CDirectInput::Reset();
    SetKeyCodeMode(0);
}

namespace
{
void StopHandler(CApplication&)
{
    std::fprintf(stderr, "stop\n");
}
} // namespace

// WM_QUIT posted with PostMessageA keeps its place in the queue, so message 0 is dispatched and
// message 1, behind it, is not. If DXDispatch returned, the child would leave with code 5 and fail
// the check for 0.
TEST(MessagePumpDeathTest, QuitEndsTheProgramThroughTheQuitFunction)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CScopedNullDisplay display;
            const CApplicationFunctionHandler stop(StopHandler);
            SetStopHandler(&stop);
            const HWND window = CreateRecordingWindow();
            PostMessageA(window, WM_USER, 0, 0);
            PostMessageA(nullptr, WM_QUIT, 0, 0);
            PostMessageA(window, WM_USER + 1, 0, 0); // behind the quit message: never dispatched
            DXDispatch(nullptr);
            std::fprintf(stderr, "returned\n");
            std::exit(5);
        },
        testing::ExitedWithCode(0), "^message 0\nstop\n$");
}

// PostQuitMessage only sets a flag, and WM_QUIT is produced once no posted message is left.
// Message 3 is therefore dispatched first although it was posted after the quit.
TEST(MessagePumpDeathTest, PostedQuitComesAfterThePostedMessages)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CScopedNullDisplay display;
            const CApplicationFunctionHandler stop(StopHandler);
            SetStopHandler(&stop);
            const HWND window = CreateRecordingWindow();
            PostQuitMessage(0);
            PostMessageA(window, WM_USER + 3, 0, 0);
            DXDispatch(nullptr);
            std::exit(5);
        },
        testing::ExitedWithCode(0), "^message 3\nstop\n$");
}

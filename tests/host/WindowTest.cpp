// The window records, the message queue and the default procedure.
#include "host/Display.null.h"
#include "host/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Shared by both window procedures and cleared by SetUp. Tests clear it again after their
// preparation, so that each comparison covers one action.
std::vector<std::string> s_Log;

// Messages without a name here are logged as decimal numbers; the close test builds its
// WM_SYSCOMMAND entry the same way.
std::string Name(UINT message)
{
    switch (message)
    {
    case WM_CREATE:
        return "create";
    case WM_DESTROY:
        return "destroy";
    case WM_MOVE:
        return "move";
    case WM_SIZE:
        return "size";
    case WM_ACTIVATE:
        return "activate";
    case WM_ACTIVATEAPP:
        return "activateapp";
    case WM_PAINT:
        return "paint";
    case WM_CLOSE:
        return "close";
    case WM_USER:
        return "user";
    default:
        return std::to_string(message);
    }
}

// The entry is made before the default procedure runs, so messages sent from inside that call are
// logged after the one that caused them.
LRESULT Logging(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    s_Log.push_back(Name(message) + ":" + std::to_string(wParam));
    return DefWindowProcA(window, message, wParam, lParam);
}

// Receives the procedure that SetWindowLongPtrA replaced. Subclass forwards through it, so it must
// be set before the next message is sent to the window.
WNDPROC s_Previous = nullptr;
LRESULT Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER)
        s_Log.push_back("subclass");
    return CallWindowProcA(s_Previous, window, message, wParam, lParam);
}

class WindowTest : public ::testing::Test
{
protected:
    // A second registration of the same name returns 0, so this assertion also requires that no
    // class is left over from the test before.
    void SetUp() override
    {
        s_Log.clear();
        WNDCLASSA c{};
        c.lpfnWndProc = &Logging;
        // Room for two pointers: the usable offsets are 0 and sizeof(LONG_PTR).
        c.cbWndExtra = 2 * sizeof(LONG_PTR);
        c.lpszClassName = "Halcyte Test";
        ASSERT_NE(RegisterClassA(&c), 0);
    }
    // The class name is spelled in lower case on purpose, so every window made here also depends
    // on the lookup ignoring case.
    HWND Create(DWORD style = WS_OVERLAPPEDWINDOW)
    {
        return CreateWindowExA(WS_EX_APPWINDOW, "halcyte test", "title", style, CW_USEDEFAULT, CW_USEDEFAULT, 320, 200,
                               nullptr, nullptr, nullptr, nullptr);
    }
    // Must stay above display, which is bound to a member of it; members are initialised in
    // declaration order.
    CScopedNullDisplay scoped;
    CNullHostDisplay& display = scoped.display;
};
} // namespace

TEST_F(WindowTest, ClassesAreFoundWithoutRegardToCaseAndRegisteredOnce)
{
    WNDCLASSA found{};
    EXPECT_TRUE(GetClassInfoA(nullptr, "HALCYTE TEST", &found));
    // The name comes back as it was registered, not as it was asked for.
    EXPECT_STREQ(found.lpszClassName, "Halcyte Test");
    WNDCLASSA again{};
    again.lpfnWndProc = &Logging;
    again.lpszClassName = "halcyte test";
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_EQ(CreateWindowExA(0, "nothing", "x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowTest, FramesStylesAndRectangles)
{
    HWND w = Create();
    ASSERT_NE(w, nullptr);
    // Creation logs no size or move message, only the create.
    EXPECT_EQ(s_Log, std::vector<std::string>{"create:0"});
    ASSERT_EQ(display.windows.size(), 1u);
    // The rectangle starts as the wanted client area and grows outwards, so left and top turn
    // negative by the thickness of the frame.
    RECT r{0, 0, 640, 480};
    ASSERT_TRUE(AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0));
    EXPECT_LT(r.left, 0);
    EXPECT_LT(r.top, r.left); // the caption
    s_Log.clear();
    // The full width and height of the adjusted rectangle are the outer size, which should leave a
    // client area of 640 by 480. SWP_NOMOVE keeps a move message out of the log.
    ASSERT_TRUE(SetWindowPos(w, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_EQ(s_Log, std::vector<std::string>{"size:0"});
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    POINT p{0, 0};
    ClientToScreen(w, &p);
    RECT outer{};
    GetWindowRect(w, &outer);
    // The distance from the window's corner to the client origin must equal the frame that
    // AdjustWindowRectEx added, so both calculations have to agree.
    EXPECT_EQ(p.x - outer.left, -r.left);
    EXPECT_EQ(p.y - outer.top, -r.top);
    // A popup has no frame: its client area is the window.
    SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(WS_POPUP));
    // Without SWP_NOMOVE the window also goes to 0, 0, which is why the client rectangle of the
    // native window must then start at 0.
    SetWindowPos(w, nullptr, 0, 0, 100, 100, SWP_NOZORDER);
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 100);
    EXPECT_EQ(display.windows.front().clientRect.left, 0);
    // Extra bytes hold pointers.
    int marker = 0;
    // The call returns the former value, so 0 shows that the extra bytes start cleared. This
    // offset is the second and last slot.
    EXPECT_EQ(SetWindowLongPtrA(w, sizeof(LONG_PTR), reinterpret_cast<LONG_PTR>(&marker)), 0);
    EXPECT_EQ(GetWindowLongPtrA(w, sizeof(LONG_PTR)), reinterpret_cast<LONG_PTR>(&marker));
    EXPECT_EQ(GetWindowLongPtrA(w, 2 * sizeof(LONG_PTR)), 0); // past the class's bytes
}

TEST_F(WindowTest, TheQueueKeepsWindowsOrder)
{
    HWND w = Create();
    s_Log.clear();
    PostMessageA(w, WM_USER, 1, 0);
    // Posted between the two user messages, yet it must be delivered after both.
    PostQuitMessage(3);
    PostMessageA(w, WM_USER, 2, 0);
    MSG m{};
    // Posted messages come before the quit message.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    // PM_NOREMOVE leaves the message queued, so the next GetMessageA returns this same one.
    EXPECT_EQ(m.wParam, 1u);
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    DispatchMessageA(&m);
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    DispatchMessageA(&m);
    // The quit message makes the call return FALSE, carries the exit code in wParam and is used
    // up, so the following call finds an empty queue.
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), -1); // empty: never waits
    EXPECT_EQ(s_Log, (std::vector<std::string>{"user:1", "user:2"}));

    s_Previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass)));
    EXPECT_EQ(s_Previous, &Logging);
    s_Log.clear();
    // Sending calls the procedure directly, without the queue. Subclass logs first and then
    // forwards to Logging, which gives the two entries in this order.
    SendMessageA(w, WM_USER, 7, 0);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"subclass", "user:7"}));
}

TEST_F(WindowTest, ShowingActivatesAndPaintsUntilValidated)
{
    HWND w = Create();
    s_Log.clear();
    ShowWindow(w, SW_SHOWNORMAL);
    EXPECT_TRUE(HostIsApplicationActive());
    // The application is told before the window, and showing alone does not paint: the paint entry
    // appears only after UpdateWindow.
    EXPECT_EQ(s_Log, (std::vector<std::string>{"activateapp:1", "activate:1"}));
    s_Log.clear();
    UpdateWindow(w);
    EXPECT_EQ(s_Log, std::vector<std::string>{"paint:0"});
    MSG m{};
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)); // validated by the default procedure

    HostSetWindowMinimized(w, true);
    EXPECT_TRUE(IsIconic(w));
    HostSetWindowMinimized(w, false);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)); // restored: painted again
    EXPECT_EQ(m.message, WM_PAINT);
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    DispatchMessageA(&m);
    // On Windows, taking WM_PAINT from the queue does not end it; the window must be validated.
    // Dispatching does that through DefWindowProcA, which Logging calls.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));

    s_Log.clear();
    HostSetApplicationActive(false);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"activateapp:0", "activate:0"}));
}

TEST_F(WindowTest, CloseDestroysAndTheCursorFollowsSetCursor)
{
    HWND w = Create();
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_TRUE(HostIsCursorVisible());
    SetCursor(nullptr);
    EXPECT_FALSE(display.cursorVisible);
    s_Log.clear();
    // One dispatch is enough for the whole chain: the default procedure turns the command into a
    // close, and the close into a destroy, by direct calls rather than further posts.
    PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    MSG m{};
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    DispatchMessageA(&m);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(s_Log, (std::vector<std::string>{std::to_string(WM_SYSCOMMAND) + ":" + std::to_string(SC_CLOSE),
                                                "close:0", "destroy:0"}));
    // The native window must go together with the record that IsWindow looks up.
    EXPECT_TRUE(display.windows.empty());
}

TEST_F(WindowTest, TheTitleReachesTheNativeWindowAndNullClearsIt)
{
    HWND w = Create();
    ASSERT_TRUE(SetWindowTextA(w, "Halcyte"));
    ASSERT_EQ(display.windows.size(), 1u);
    EXPECT_EQ(display.windows.front().title, "Halcyte");
    char buffer[4] = {};
    // A buffer of four holds three characters and the terminator; the returned length leaves the
    // terminator out.
    EXPECT_EQ(GetWindowTextA(w, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "Hal");
    ASSERT_TRUE(SetWindowTextA(w, nullptr));
    EXPECT_EQ(display.windows.front().title, "");
    // A null title is accepted as empty, but a null window is a failure.
    EXPECT_FALSE(SetWindowTextA(nullptr, "x"));
    EXPECT_EQ(GetWindowTextA(nullptr, buffer, sizeof buffer), 0);
}

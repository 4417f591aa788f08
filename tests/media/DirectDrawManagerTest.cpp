// The DirectDraw library on the null display: the version check, devices,
// opening and closing, the display, surfaces and records, colour
// conversion, restore, bitmaps and the flat interface.
#include "host/Display.null.h"
#include "host/FileVersion.h"
#include "host/Gdi.null.h"
#include "host/MemorySurface.h"
#include "host/MessageBox.null.h"
#include "host/System.null.h"
#include "media/ddraw/DirectDrawFlat.h"

#include "files/TempFolder.h"
#include "media/BitmapFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Adds no behaviour of its own; its address is what the tests compare against to see whether the
// manager has subclassed the window or given it back.
LRESULT TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// A visible window of TestProc's class, its client area `w` x `h`.
HWND MakeWindow(int w, int h)
{
    // The result of RegisterClassA is ignored, as each call registers the same name. A failure
    // that matters shows as a null window, which the fixtures' SetUp asserts.
    WNDCLASSA c{};
    c.lpfnWndProc = &TestProc;
    c.lpszClassName = "DDMTest";
    RegisterClassA(&c);
    return CreateWindowExA(0, "DDMTest", "ddm", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr,
                           nullptr, nullptr);
}

// Tests leave their manager in the raw pointer `manager`, and TearDown deletes it while the null
// host, box and display still exist. A test that deletes it earlier has to set the pointer to
// null.
class DirectDrawManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = MakeWindow(200, 100);
        ASSERT_NE(window, nullptr);
    }
    // The order matters: the manager goes first, as closing it gives the window its procedure back
    // and releases its surfaces. The windows follow, and the check for live DirectDraw objects
    // comes last, so surfaces a test creates itself must be released before it ends.
    void TearDown() override
    {
        delete manager;
        manager = nullptr;
        ResetHostFileVersions();
        HostResetWindows();
        EXPECT_TRUE(CMemoryDirectDraw::LiveObjects().empty()) << "a DirectDraw object or surface was left alive";
    }

    // Gives a manager with its devices listed, so GetDevice(0) can be used. The 0 leaves out the
    // check of ddraw.dll's file version, which DirectDrawVersionTest covers with 1. It overwrites
    // `manager`, so an earlier one has to be deleted before a second call.
    DirectDrawManager& Checked()
    {
        manager = new DirectDrawManager;
        EXPECT_EQ(manager->CheckVersion(kDirectDrawLibraryVersion, 0), 1u);
        return *manager;
    }
    // Opens device 0 on the fixture's window. It uses EXPECT and returns the manager even if Open
    // failed, because a fatal assertion cannot be used in a function returning a value.
    DirectDrawManager& Opened(i32 mode = kDDModeWindow, u32 flags = 0)
    {
        DirectDrawManager& m = Checked();
        EXPECT_EQ(m.Open(window, m.GetDevice(0), mode, flags), 1u) << m.LastErrorText();
        return m;
    }

    CScopedNullHost host;
    CScopedNullMessageBox box;
    CScopedNullDisplay null;
    // Refers into `null`, so it has to stay declared after it; members are initialised in the
    // order of their declaration.
    CNullHostDisplay& display = null.display;
    HWND window = nullptr;
    DirectDrawManager* manager = nullptr;
};

// A differing version number shows a box but is no failure: CheckVersion still answers 1, and the
// devices and their modes are listed afterwards.
TEST_F(DirectDrawManagerTest, VersionBoxOnlyForAnotherHeaderAndTheCheckGoesOn)
{
    DirectDrawManager a;
    EXPECT_EQ(a.CheckVersion(kDirectDrawLibraryVersion, 0), 1u);
    EXPECT_TRUE(box.box.Boxes().empty());
    DirectDrawManager b;
    EXPECT_EQ(b.CheckVersion(102027, 0), 1u);
    ASSERT_EQ(box.box.Boxes().size(), 1u);
    EXPECT_EQ(box.box.Boxes()[0].caption, "WARNING...");
    EXPECT_NE(box.box.Boxes()[0].text.find("version 102026\nand LIBRARY indicates version 102027."), std::string::npos);
    EXPECT_EQ(b.GetDeviceCount(), 1);
    EXPECT_GT(b.GetDeviceModeCount(b.GetDevice(0)), 0);
}

// One run of CheckVersion with the file version check on: the text and fault given to ddraw.dll,
// then the return value, the error code and its detail.
struct CVersionCase
{
    const char* name;
    const char* text;
    EHostVersionFault fault;
    u32 result;
    i32 code;
    u32 detail;
};

class DirectDrawVersionTest : public DirectDrawManagerTest, public ::testing::WithParamInterface<CVersionCase>
{
};

TEST_P(DirectDrawVersionTest, ReadsTheFileVersion)
{
    const CVersionCase& c = GetParam();
    // Has to come before CheckVersion, which reads the version during the call.
    SetHostFileVersion("ddraw.dll", c.text, c.fault);
    manager = new DirectDrawManager;
    EXPECT_EQ(manager->CheckVersion(kDirectDrawLibraryVersion, 1), c.result);
    EXPECT_EQ(manager->GetErrorCode(), c.code);
    EXPECT_EQ(manager->GetErrorDetail(), c.detail);
}

// The second field decides: 4.06 passes, while 4.05 is refused with that field, 5, as the detail.
// A single field is an error of its own, and a second field of twenty digits still passes. A
// missing resource and a missing text give different codes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectDrawVersionTest,
    ::testing::Values(CVersionCase{"DirectX6", "4.06.00.0318", EHostVersionFault::None, 1, 0, 0},
                      CVersionCase{"DirectX5", "4.05.00.0155", EHostVersionFault::None, 0, kDDErrUnsupportedVersion, 5},
                      CVersionCase{"OneField", "4", EHostVersionFault::None, 0, kDDErrBadVersionDetail, 1},
                      CVersionCase{"Huge", "4.99999999999999999999", EHostVersionFault::None, 1, 0, 0},
                      CVersionCase{"NoResource", "4.06", EHostVersionFault::NoResource, 0, kDDErrNoDirectDraw, 0},
                      CVersionCase{"NoText", "4.06", EHostVersionFault::NoText, 0, kDDErrWindow, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// After a refused Open the manager is closed, holds no DirectDraw object and has not touched the
// window's procedure, so a proper Open still works afterwards. A second Open on an open manager is
// refused with kDDErrOpenTwice.
TEST_F(DirectDrawManagerTest, OpenRefusesBadCallsAndUndoesAFailure)
{
    DirectDrawManager& m = Checked();
    // A copy with the same contents but another address. Open refuses it, so callers have to pass
    // the pointer that GetDevice returned and not a record of their own.
    DDDeviceRecord foreign = *m.GetDevice(0);
    EXPECT_EQ(m.Open(window, &foreign, kDDModeWindow, 0), 0u);
    EXPECT_EQ(m.GetErrorCode(), kDDErrDeviceId);
    EXPECT_EQ(m.IsOpen(), 0u);
    EXPECT_EQ(m.GetDirectDraw(), nullptr);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&TestProc));
    EXPECT_EQ(m.Open(window, m.GetDevice(0), 3, 0), 0u);
    EXPECT_EQ(m.GetErrorDetail(), 3u);
    // The size field serves as the record's tag; with a wrong value the mode lookup gives null.
    foreign.size = 40;
    EXPECT_EQ(m.GetDeviceMode(&foreign, 0), nullptr);
    EXPECT_EQ(m.GetDevice(-1), nullptr);
    EXPECT_EQ(m.GetDevice(m.GetDeviceCount()), nullptr);
    ASSERT_EQ(m.Open(window, m.GetDevice(0), kDDModeWindow, 0), 1u);
    EXPECT_EQ(m.Open(window, m.GetDevice(0), kDDModeWindow, 0), 0u);
    EXPECT_EQ(m.GetErrorCode(), kDDErrOpenTwice);
}

// The window starts with 200 x 100 and Open resizes its client area to 640 x 480. The depth is the
// desktop's 32 bits in a window and 16 bits in exclusive mode. Close has to put TestProc back
// before the second Open.
TEST_F(DirectDrawManagerTest, WindowTakesTheDesktopDepthAndExclusiveTheAskedMode)
{
    DirectDrawManager& m = Opened(kDDModeWindow);
    EXPECT_EQ(m.GetWidth(), 640u);
    EXPECT_EQ(m.GetHeight(), 480u);
    EXPECT_EQ(m.GetBitDepth(), 32u);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&DirectDrawManager::SubclassWindowProc));
    m.Close();
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&TestProc));
    ASSERT_EQ(m.Open(window, m.GetDevice(0), kDDModeExclusive, 0), 1u);
    EXPECT_EQ(m.GetBitDepth(), 16u);
    EXPECT_EQ(m.HasSeparateBackSurface(), 0u);
    // 0x13 is DDSCL_EXCLUSIVE (0x10), DDSCL_ALLOWREBOOT (0x2) and DDSCL_FULLSCREEN (0x1).
    EXPECT_EQ(display.CallsOf("SetCooperativeLevel").back().Arg(1), 0x13u);
}

// Asking for the mode already set succeeds without creating a surface, whereas GoFullScreen on an
// exclusive manager answers 0. Leaving exclusive mode does rebuild the surfaces, which the growing
// CreateSurface count shows.
TEST_F(DirectDrawManagerTest, RedundantModeChangesNothingUnlessForced)
{
    DirectDrawManager& m = Opened(kDDModeExclusive);
    const std::size_t creates = display.Count("CreateSurface");
    EXPECT_EQ(m.SetDisplayMode(640, 480, 16, 0), 1u);
    EXPECT_EQ(display.Count("CreateSurface"), creates);
    EXPECT_EQ(m.GoFullScreen(), 0u);
    EXPECT_EQ(m.GoWindowed(), 1u);
    EXPECT_EQ(m.IsExclusive(), 0u);
    EXPECT_GT(display.Count("CreateSurface"), creates);
    EXPECT_EQ(m.IsForcedModeChange(), 0u);
}

// Asked for 1024 x 768 on a desktop of 800 x 600, a windowed manager answers success and runs at
// 640 x 480. Callers therefore have to read the size back instead of relying on the one they asked
// for.
TEST_F(DirectDrawManagerTest, SmallDesktopTakesTheLargestStrictlySmallerMode)
{
    display.desktopWidth = 800;
    display.desktopHeight = 600;
    DirectDrawManager& m = Opened(kDDModeWindow);
    EXPECT_EQ(m.SetDisplayMode(1024, 768, 16, 0), 1u);
    EXPECT_EQ(m.GetWidth(), 640u);
    EXPECT_EQ(m.GetHeight(), 480u);
}

// With two back buffers refused, a chain with one is still a flipping chain and needs no separate
// back surface. With one refused as well, the primary stands alone beside a separate back surface,
// and Present copies with BltFast instead of flipping.
TEST_F(DirectDrawManagerTest, ChainsFallBackToOneBufferThenToASinglePrimary)
{
    display.RefuseBackBufferCount(2);
    DirectDrawManager& m = Opened(kDDModeExclusive);
    EXPECT_EQ(m.HasSeparateBackSurface(), 0u);
    m.Close();
    display.RefuseBackBufferCount(2);
    display.RefuseBackBufferCount(1);
    ASSERT_EQ(m.Open(window, m.GetDevice(0), kDDModeExclusive, 0), 1u);
    EXPECT_EQ(m.HasSeparateBackSurface(), 1u);
    display.ClearCalls();
    EXPECT_EQ(m.Present(), 1u);
    EXPECT_EQ(display.Count("BltFast"), 1u);
}

TEST_F(DirectDrawManagerTest, PresentInAWindowIsRelativeToTheMonitor)
{
    // The monitor is set before Opened, so the device already has this rectangle when the manager
    // is created and opened.
    display.machine.drivers[0].monitor = 1;
    display.machine.drivers[0].monitorRect = RECT{1280, 0, 2560, 1024};
    DirectDrawManager& m = Opened(kDDModeWindow);
    SetWindowPos(window, nullptr, 1300, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    display.ClearCalls();
    ASSERT_EQ(m.Present(), 1u);
    const auto blts = display.CallsOf("Blt");
    ASSERT_FALSE(blts.empty());
    POINT corner{0, 0};
    ClientToScreen(window, &corner);
    // The primary's coordinates start at the monitor's corner, so its left edge, 1280, is taken
    // off the screen position: a client corner at screen x 1300 would be drawn at 20. The
    // monitor's top is 0, so y stays the same.
    EXPECT_EQ(static_cast<i32>(blts.back().Arg(0)), corner.x - 1280);
    EXPECT_EQ(static_cast<i32>(blts.back().Arg(1)), corner.y);
}

// A period ends when more than 1,000 ms have passed. The frame at exactly 1,000 leaves the rate at
// 0; the one at 1,001 closes the period and gives 5 + 1 + 1 = 7 frames.
TEST_F(DirectDrawManagerTest, FrameRateCountsPeriodsOfMoreThanOneSecond)
{
    DirectDrawManager& m = Opened(kDDModeWindow);
    const DWORD start = host.system.milliseconds;
    for (int i = 0; i < 5; ++i)
        m.Present();
    host.system.milliseconds = start + 1000;
    m.Present();
    EXPECT_EQ(m.GetFrameRate(), 0u);
    host.system.milliseconds = start + 1001;
    m.Present();
    EXPECT_EQ(m.GetFrameRate(), 7u);
}

// A window whose procedure keeps it alive through WM_CLOSE and counts the
// messages it is given.
int s_KeptMessages = 0;
// Answering WM_CLOSE without DefWindowProcA keeps the window alive, as the default handling would
// destroy it.
LRESULT KeepOpenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ++s_KeptMessages;
    return message == WM_CLOSE ? 0 : DefWindowProcA(window, message, wParam, lParam);
}

// One way for the manager to lose track of its window between Open and Close, tried in both
// display modes.
struct SurvivingWindowCase
{
    const char* name;
    i32 mode;
    bool closeMessage;   // the window is sent WM_CLOSE, which it ignores
    bool subclassingOff; // DDM_SetSubclassWindow(0) between Open and Close
};

// Gives GoogleTest a readable name for the parameter; without it the struct would be printed as
// raw bytes. It is found through the argument's namespace, so it has to stay in the same one as
// the struct.
void PrintTo(const SurvivingWindowCase& c, std::ostream* os) { *os << c.name; }

class DirectDrawSurvivingWindowTest : public DirectDrawManagerTest,
                                      public ::testing::WithParamInterface<SurvivingWindowCase>
{
};

// Close gives the window back its own procedure, user data and styles
// whatever became of the manager's window field, so that a message after
// the manager is gone reaches the window's procedure alone, and a manager
// opened on it later finds that procedure.
TEST_P(DirectDrawSurvivingWindowTest, CloseGivesTheWindowBackWhole)
{
    const SurvivingWindowCase& c = GetParam();
    WNDCLASSA kind{};
    kind.lpfnWndProc = &KeepOpenProc;
    kind.lpszClassName = "DDMKeepOpen";
    RegisterClassA(&kind);
    HWND kept = CreateWindowExA(0, "DDMKeepOpen", "kept", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(kept, nullptr);
    // A marker value the window owns before Open, to show that Close restores the user data and
    // does not merely clear it.
    SetWindowLongPtrA(kept, GWLP_USERDATA, 1234);
    // Read before Open, since the styles to be restored are the ones from before the manager
    // changed the window.
    const LONG style = GetWindowLongA(kept, GWL_STYLE), exStyle = GetWindowLongA(kept, GWL_EXSTYLE);

    DirectDrawManager& m = Checked();
    ASSERT_EQ(m.Open(kept, m.GetDevice(0), c.mode, 0), 1u) << m.LastErrorText();
    if (c.closeMessage)
    {
        // Passes through the manager's procedure, which drops its window field, and then reaches
        // KeepOpenProc, which ignores it. The window lives on while GetWindow answers null, and
        // Close still has to restore it.
        SendMessageA(kept, WM_CLOSE, 0, 0);
        ASSERT_TRUE(IsWindow(kept));
        EXPECT_EQ(m.GetWindow(), nullptr);
    }
    if (c.subclassingOff)
        DDM_SetSubclassWindow(&m, 0);
    m.Close();
    // These two end the test on failure: the manager is deleted next, and a message sent to a
    // window still using its procedure or user data would reach a destroyed object.
    ASSERT_EQ(GetWindowLongPtrA(kept, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&KeepOpenProc));
    ASSERT_EQ(GetWindowLongPtrA(kept, GWLP_USERDATA), 1234);
    EXPECT_EQ(GetWindowLongA(kept, GWL_STYLE), style);
    EXPECT_EQ(GetWindowLongA(kept, GWL_EXSTYLE), exStyle);

    // The pointer is cleared because Checked stores a new manager in it below and TearDown deletes
    // whatever it holds.
    delete manager;
    manager = nullptr;
    // Set to zero after Open and Close, which send messages of their own, so that just the WM_USER
    // message is counted. A count of 1 shows that it reached the procedure once.
    s_KeptMessages = 0;
    SendMessageA(kept, WM_USER + 1, 0, 0);
    EXPECT_EQ(s_KeptMessages, 1);

    DirectDrawManager& again = Checked();
    ASSERT_EQ(again.Open(kept, again.GetDevice(0), c.mode, 0), 1u) << again.LastErrorText();
    again.Close();
    EXPECT_EQ(GetWindowLongPtrA(kept, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&KeepOpenProc));
    EXPECT_EQ(GetWindowLongA(kept, GWL_STYLE), style);
}

// The subclassed window destroyed while the manager is open: a window made
// later under the same handle value keeps its own procedure, user data and
// styles when the manager closes (it remembered the old window by its handle).
struct DestroyedWindowCase
{
    const char* name;
    i32 mode;
};

class DirectDrawDestroyedWindowTest : public DirectDrawManagerTest,
                                      public ::testing::WithParamInterface<DestroyedWindowCase>
{
};

// A handle value alone does not identify a window: after DestroyWindow it may belong to another
// one. Close must notice this and not write the old window's saved state onto the new window.
TEST_P(DirectDrawDestroyedWindowTest, AWindowUnderTheSameHandleIsLeftAlone)
{
    DirectDrawManager& m = Checked();
    const LONG oldStyle = GetWindowLongA(window, GWL_STYLE), oldExStyle = GetWindowLongA(window, GWL_EXSTYLE);
    ASSERT_EQ(m.Open(window, m.GetDevice(0), GetParam().mode, 0), 1u) << m.LastErrorText();
    const HWND gone = window;
    ASSERT_TRUE(DestroyWindow(gone));
    // The window record's memory comes back with the next window of the
    // same kind (the handle is its address), but under the address
    // sanitizer, which holds freed memory back.
    std::vector<HWND> made;
    // Up to 16 windows are made and kept, so each attempt gets a different handle until the old
    // value comes back. The first pass always runs, so made.back() is valid after the loop.
    for (int i = 0; i < 16 && (made.empty() || made.back() != gone); ++i)
        made.push_back(MakeWindow(300, 200));
    if (made.back() != gone)
        GTEST_SKIP() << "no window came back under the destroyed one's handle";
    const HWND again = made.back();
    // The new window differs from the old one in everything the manager
    // would put back (the old procedure, user data and styles), so that
    // putting them back onto it shows.
    SetWindowLongPtrA(again, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&KeepOpenProc));
    SetWindowLongPtrA(again, GWLP_USERDATA, 77);
    SetWindowLongA(again, GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE));
    SetWindowLongA(again, GWL_EXSTYLE, LONG(WS_EX_APPWINDOW));
    // If the new styles equalled the old ones, a wrong restore would go unnoticed, so the test
    // stops here.
    ASSERT_NE(GetWindowLongA(again, GWL_STYLE), oldStyle);
    ASSERT_NE(GetWindowLongA(again, GWL_EXSTYLE), oldExStyle);
    m.Close();
    EXPECT_EQ(GetWindowLongPtrA(again, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&KeepOpenProc));
    EXPECT_EQ(GetWindowLongPtrA(again, GWLP_USERDATA), 77);
    EXPECT_EQ(GetWindowLongA(again, GWL_STYLE), LONG(WS_POPUP | WS_VISIBLE));
    EXPECT_EQ(GetWindowLongA(again, GWL_EXSTYLE), LONG(WS_EX_APPWINDOW));
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectDrawDestroyedWindowTest,
                         ::testing::Values(DestroyedWindowCase{"Windowed", kDDModeWindow},
                                           DestroyedWindowCase{"Exclusive", kDDModeExclusive}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectDrawSurvivingWindowTest,
    ::testing::Values(SurvivingWindowCase{"WindowedIgnoresClose", kDDModeWindow, true, false},
                      SurvivingWindowCase{"ExclusiveIgnoresClose", kDDModeExclusive, true, false},
                      SurvivingWindowCase{"SubclassingTurnedOffWhileOpen", kDDModeWindow, false, true},
                      SurvivingWindowCase{"ExclusiveSubclassingTurnedOff", kDDModeExclusive, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameter is the name of the DirectDraw method to fail.
class DirectDrawFailedExclusiveOpenTest : public DirectDrawManagerTest,
                                          public ::testing::WithParamInterface<const char*>
{
};

// An exclusive Open that fails in its cooperative level or its first display
// mode leaves the window as it was and the manager closed and not exclusive;
// it opens again afterwards.
TEST_P(DirectDrawFailedExclusiveOpenTest, LeavesTheWindowAndTheModeAsTheyWere)
{
    const LONG style = GetWindowLongA(window, GWL_STYLE), exStyle = GetWindowLongA(window, GWL_EXSTYLE);
    DirectDrawManager& m = Checked();
    // No count is given, and the second Open below succeeds without a reset, so the failure is
    // used up by the first Open.
    display.Fail(GetParam(), DDERR_GENERIC);
    EXPECT_EQ(m.Open(window, m.GetDevice(0), kDDModeExclusive, 0), 0u);
    EXPECT_EQ(m.IsOpen(), 0u);
    EXPECT_EQ(m.IsExclusive(), 0u);
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE), style);
    EXPECT_EQ(GetWindowLongA(window, GWL_EXSTYLE), exStyle);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&TestProc));
    // Opening again shows that the failed attempt left neither an open state nor a leftover
    // exclusive flag behind.
    ASSERT_EQ(m.Open(window, m.GetDevice(0), kDDModeExclusive, 0), 1u) << m.LastErrorText();
    EXPECT_EQ(m.IsExclusive(), 1u);
    m.Close();
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE), style);
    EXPECT_EQ(GetWindowLongA(window, GWL_EXSTYLE), exStyle);
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectDrawFailedExclusiveOpenTest,
                         ::testing::Values("SetCooperativeLevel", "SetDisplayMode"),
                         [](const auto& info) { return std::string(info.param); });

// One pattern of failures for Flip or Lock, with the number of calls the display should record.
// Three busy answers and then a success make 4 calls; a surface busy for good makes 1 + 1,000 =
// 1,001.
struct StillDrawingCase
{
    const char* name;
    const char* method;
    HRESULT result;
    int times; // -1: every call
    u32 done;  // what the manager's call answers
    std::size_t calls;
};

// Prints the case by its name in GoogleTest's messages instead of as raw bytes.
void PrintTo(const StillDrawingCase& c, std::ostream* os) { *os << c.name; }

class DirectDrawStillDrawingTest : public DirectDrawManagerTest,
                                   public ::testing::WithParamInterface<StillDrawingCase>
{
};

// Flip (Present of a flipping chain) and LockSurface try again while the
// surface is busy, 0x887601AE, up to 1,000 more times; any other failure ends
// the call at once.
TEST_P(DirectDrawStillDrawingTest, FlipAndLockRetryWhileTheSurfaceIsBusy)
{
    const StillDrawingCase& c = GetParam();
    DirectDrawManager& m = Opened(kDDModeExclusive);
    ASSERT_EQ(DDERR_SURFACEBUSY, static_cast<HRESULT>(0x887601AE));
    // Drops the calls recorded while opening, so the count below covers the one Present or
    // LockSurface under test.
    display.ClearCalls();
    display.Fail(c.method, c.result, c.times);
    const bool flip = std::string(c.method) == "Flip";
    DDSURFACEDESC2 description{};
    description.dwSize = kDDSurfaceDesc2Size;
    // The locked surface is the back surface, and the description needs its size filled in. For
    // Flip the description goes unused.
    EXPECT_EQ(flip ? m.Present() : m.LockSurface(m.GetBackSurface(), nullptr, &description, 0), c.done);
    EXPECT_EQ(display.Count(c.method), c.calls);
    if (!c.done)
    {
        EXPECT_EQ(m.GetErrorCode(), flip ? kDDErrFlip : kDDErrLock);
        // The detail is the HRESULT of the last attempt as an unsigned number, so a caller can
        // tell a busy surface from a lost one.
        EXPECT_EQ(m.GetErrorDetail(), static_cast<u32>(c.result));
    }
    else if (!flip)
    {
        // Gives back the lock taken by the successful call, so the surface is not still locked
        // when the manager closes.
        EXPECT_EQ(m.UnlockSurface(m.GetBackSurface(), nullptr), 1u);
    }
}

// DDERR_WASSTILLDRAWING is not treated as busy despite its name: Flip gives up after one call.
// DDERR_SURFACEBUSY is the code that is tried again.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectDrawStillDrawingTest,
    ::testing::Values(StillDrawingCase{"FlipBusyThrice", "Flip", DDERR_SURFACEBUSY, 3, 1, 4},
                      StillDrawingCase{"FlipBusyForGood", "Flip", DDERR_SURFACEBUSY, -1, 0, 1001},
                      StillDrawingCase{"FlipOtherFailure", "Flip", DDERR_WASSTILLDRAWING, 1, 0, 1},
                      StillDrawingCase{"LockBusyThrice", "Lock", DDERR_SURFACEBUSY, 3, 1, 4},
                      StillDrawingCase{"LockBusyForGood", "Lock", DDERR_SURFACEBUSY, -1, 0, 1001},
                      StillDrawingCase{"LockOtherFailure", "Lock", DDERR_SURFACELOST, 1, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A WINDOWPOS naming another window, here null, is handed on to the previous procedure. The output
// pointers are checked as well: a null callPrevious is refused, and the detail 5 is its place
// among the arguments.
TEST_F(DirectDrawManagerTest, DisplayChangeWhileBusyAndForeignWindowsChangeNothing)
{
    DirectDrawManager& m = Opened(kDDModeWindow);
    u32 callPrevious = 0;
    LRESULT result = 0;
    WINDOWPOS other{nullptr, nullptr, 0, 0, 10, 10, 0};
    EXPECT_EQ(m.HandleWindowMessage(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&other), &callPrevious,
                                    &result),
              1u);
    EXPECT_EQ(callPrevious, 1u);
    EXPECT_EQ(m.HandleWindowMessage(window, WM_DISPLAYCHANGE, 0, 0, &callPrevious, &result), 1u);
    EXPECT_EQ(m.HandleWindowMessage(window, WM_DISPLAYCHANGE, 0, 0, nullptr, &result), 0u);
    EXPECT_EQ(m.GetErrorDetail(), 5u);
}

// Both failures are used up before a surface is created in system memory. The call succeeds, yet
// the error code stays at kDDErrCreateSurface from the failed attempts, so callers have to test
// the returned pointer and not the code.
TEST_F(DirectDrawManagerTest, PlainSurfaceFallsBackToSystemMemory)
{
    DirectDrawManager& m = Opened();
    display.Fail("CreateSurface", DDERR_OUTOFVIDEOMEMORY, 2);
    // The fallback is reported through the trace, which is silent unless switched on.
    m.SetTrace(1);
    IDirectDrawSurface4* s = m.CreatePlainSurface(32, 16, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(m.GetErrorCode(), kDDErrCreateSurface);
    EXPECT_EQ(m.HasCaps(s, DDSCAPS_SYSTEMMEMORY), 1u);
    EXPECT_NE(host.system.DebugText().find("created in system memory"), std::string::npos);
    s->Release();
    // With DDSCAPS_TEXTURE given, the surface is not marked as an offscreen plain one as well.
    IDirectDrawSurface4* texture = m.CreatePlainSurface(8, 8, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(m.HasCaps(texture, DDSCAPS_OFFSCREENPLAIN), 0u);
    texture->Release();
}

// Deleting the middle record frees its slot, and the next record created takes slot 1, so the
// count stays at 3. The remaining records are not deleted here; closing the manager has to release
// their surfaces, which TearDown checks.
TEST_F(DirectDrawManagerTest, RecordsReuseFreeSlotsAndDeleteOnce)
{
    DirectDrawManager& m = Opened();
    CDDSURFACE* a = m.CreateSurfaceRecord(8, 8, DDSCAPS_SYSTEMMEMORY);
    CDDSURFACE* b = m.CreateSurfaceRecord(8, 8, DDSCAPS_SYSTEMMEMORY);
    CDDSURFACE* c = m.CreateSurfaceRecord(8, 8, DDSCAPS_SYSTEMMEMORY);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(m.DeleteSurfaceRecord(b), 1u);
    // Clears the error, so the 0 read after the second delete shows that deleting twice answers 0
    // without recording an error.
    m.SetError(0, 0);
    EXPECT_EQ(m.DeleteSurfaceRecord(b), 0u);
    EXPECT_EQ(m.GetErrorCode(), 0);
    CDDSURFACE* d = m.CreateSurfaceRecord(8, 8, DDSCAPS_SYSTEMMEMORY);
    EXPECT_EQ(m.GetSurfaceRecordCount(), 3);
    EXPECT_EQ(m.GetSurfaceRecordSlot(1), d);
    // A copy with a wrong size is not accepted as a record. The two flat calls differ in how they
    // say so: the lookup returns null and leaves the error at 0, while the clear records
    // kDDErrBadParameter.
    CDDSURFACE wrong = *a;
    wrong.size = 41;
    EXPECT_EQ(DDM_GetRecordSurface(&m, &wrong), nullptr);
    EXPECT_EQ(m.GetErrorCode(), 0);
    EXPECT_EQ(DDM_ClearSurfaceRecord(&m, &wrong), 0u);
    EXPECT_EQ(m.GetErrorCode(), kDDErrBadParameter);
}

TEST_F(DirectDrawManagerTest, BltScaledTargetsUnsignedPercentages)
{
    DirectDrawManager& m = Opened();
    IDirectDrawSurface4* s = m.CreatePlainSurface(320, 200, DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(s, nullptr);
    display.ClearCalls();
    EXPECT_EQ(m.BltScaled(10, 20, s, 150, 50, 0), 1u);
    const auto blts = display.CallsOf("Blt");
    ASSERT_EQ(blts.size(), 1u);
    // The arguments are left, top, right, bottom, source and flags. The width is 320 * 150 / 100 =
    // 480, so right is 490; the height is 200 * 50 / 100 = 100, so bottom is 120.
    EXPECT_EQ(blts[0].args, (std::vector<u64>{10, 20, 490, 120, HostArg(s), DDBLT_WAIT, 0}));
    s->Release();
}

// A pixel format and a colour, the pixel expected for them, and whether the trace reports a
// differing bit count.
struct CPixelCase
{
    const char* name;
    DDPIXELFORMAT format;
    u32 red, green, blue;
    u32 pixel;
    bool warns;
};

class DirectDrawPixelTest : public DirectDrawManagerTest, public ::testing::WithParamInterface<CPixelCase>
{
};

TEST_P(DirectDrawPixelTest, ColorToPixel)
{
    const CPixelCase& c = GetParam();
    DirectDrawManager& m = Opened();
    // The warning looked for below goes through the trace, so this has to be on before the
    // conversion.
    m.SetTrace(1);
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = d.dwHeight = 4;
    d.ddpfPixelFormat = c.format;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface4* s = m.CreateSurface(&d);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(m.ColorToPixel(s, c.red, c.green, c.blue, 0), c.pixel);
    EXPECT_EQ(host.system.DebugText().find("count differs") != std::string::npos, c.warns);
    s->Release();
}

// A warning is expected where the colour masks hold fewer bits than the pixel: 555 has 15 of 16
// and Xrgb has 24 of 32, while 565 fills all 16. Full red in 565 is 31 << 11 = 0xF800, and full
// green is 63 << 5 = 0x07E0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectDrawPixelTest,
    ::testing::Values(CPixelCase{"Rgb565", HostRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0), 255, 0, 0, 0xF800, false},
                      CPixelCase{"Rgb555", HostRgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0), 255, 0, 0, 0x7C00, true},
                      CPixelCase{"Xrgb", HostRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0), 255, 0, 0, 0xFF0000, true},
                      CPixelCase{"Green565", HostRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0), 0, 255, 0, 0x07E0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DirectDrawManagerTest, PixelToColorAndPaletteSearch)
{
    DirectDrawManager& m = Opened();
    DDPixelFormatDesc f{};
    // The size field has to carry this tag before the call, even though the structure is otherwise
    // output.
    f.size = kDDPixelFormatDescTag;
    IDirectDrawSurface4* s = m.CreatePlainSurface(4, 4, DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(m.GetPixelFormat(s, &f), 1u);
    s->Release();
    // A hand-made 565 description: masks, then the shifts 11, 5 and 0, then the bit counts 5, 6
    // and 5, with no alpha.
    f = DDPixelFormatDesc{kDDPixelFormatDescTag, 16, 0xF800, 0x07E0, 0x001F, 0, 11, 5, 0, 0, 5, 6, 5, 0};
    u32 r, g, b, a;
    ASSERT_EQ(m.PixelToColor(0xF800, &f, &r, &g, &b, &a), 1u);
    // The field is shifted up and not stretched to the full range: 0xF800 >> 11 = 31, and 31 << 3
    // = 248, not 255.
    EXPECT_EQ(r, 248u);
    EXPECT_EQ(g, 0u);
    EXPECT_EQ(b, 0u);

    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = d.dwHeight = 4;
    d.ddpfPixelFormat = HostPixelFormat(8);
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface4* indexed = m.CreateSurface(&d);
    ASSERT_NE(indexed, nullptr);
    PALETTEENTRY entries[256]{};
    // The one coloured entry among 256 black ones, so the search for pure red can find nothing but
    // index 17.
    entries[17] = PALETTEENTRY{255, 0, 0, 0};
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(m.CreatePalette(DDPCAPS_8BIT, entries, &palette), 1u);
    ASSERT_EQ(m.SetPalette(indexed, palette), 1u);
    EXPECT_EQ(m.ColorToPixel(indexed, 255, 0, 0, 0), 17u);
    // The colour 1, 2, 3 is not in the palette; the answer is 0, which is also the index of a
    // black entry here.
    EXPECT_EQ(m.ColorToPixel(indexed, 1, 2, 3, 0), 0u);
    palette->Release();
    indexed->Release();
}

TEST_F(DirectDrawManagerTest, KeyedBlitLeavesTheKeyColourAlone)
{
    DirectDrawManager& m = Opened();
    CDDSURFACE* source = m.CreateSurfaceRecord(2, 1, DDSCAPS_SYSTEMMEMORY);
    CDDSURFACE* target = m.CreateSurfaceRecord(2, 1, DDSCAPS_SYSTEMMEMORY);
    ASSERT_TRUE(source && target);
    // Reaches the pixels in memory behind the interface. Reading them as u32 works because the
    // surfaces take the 32-bit depth of the window mode.
    auto pixels = [](CDDSURFACE* r) { return reinterpret_cast<u32*>(CMemorySurface::FromInterface(r->surface)->Pixels()); };
    pixels(source)[0] = 0x0000FF; // blue: the key
    pixels(source)[1] = 0x00FF00;
    pixels(target)[0] = 0x123456;
    ASSERT_EQ(m.SetColorKeyColorRecord(source, DDCKEY_SRCBLT, 0, 0, 255, 0), 1u);
    EXPECT_EQ(source->colorKeyDefined, 1u);
    // The flags are 0: BltRecord applies the source's colour key without DDBLT_KEYSRC, as the
    // source record is marked with colorKeyDefined. The blue pixel is skipped and the target keeps
    // 0x123456 there.
    ASSERT_EQ(m.BltRecord(source, target, nullptr, nullptr, 0), 1u) << m.LastErrorText();
    EXPECT_EQ(pixels(target)[0], 0x123456u);
    EXPECT_EQ(pixels(target)[1], 0x00FF00u);
}

// A surface made without a record gives the manager nothing to rebuild it from, so the decision
// goes to the restore function. With none set, the trace lists what the caller has to do.
TEST_F(DirectDrawManagerTest, LostSurfaceWithoutRecordAsksThePolicy)
{
    DirectDrawManager& m = Opened();
    IDirectDrawSurface4* s = m.CreatePlainSurface(4, 4, DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(s, nullptr);
    // Static, since the restore function is a plain function pointer, and just a lambda without
    // captures converts to one.
    static u32 s_Needs = 0;
    m.SetRestoreFunction([](DirectDrawManager*, IDirectDrawSurface4*, u32 needs) -> u32 {
        s_Needs = needs;
        return 1;
    });
    display.LoseSurfaces();
    EXPECT_EQ(m.RestoreSurface(s), 1u);
    EXPECT_EQ(s_Needs, kDDNeedsReload);
    m.SetRestoreFunction(nullptr);
    m.SetTrace(1);
    host.system.debugCalls.clear();
    // Makes Restore itself fail, which leads to the longer list of needs: recreating the surface,
    // loading the bitmap again and setting the colour key again.
    display.Fail("Restore", DDERR_WRONGMODE);
    CMemorySurface::FromInterface(s)->SetLost(true);
    m.RestoreSurface(s);
    const std::string text = host.system.DebugText();
    EXPECT_NE(text.find("\tIt's not a CDDSURFACE can't recreate and reload bitmap"), std::string::npos);
    EXPECT_NE(text.find("\tSurface need to be deleted, recreated and bitmap reloaded"), std::string::npos);
    EXPECT_NE(text.find("\tSurface need color key to be redefined if any was defined before"), std::string::npos);
    s->Release();
}

// System memory surfaces are not lost, but after a change of depth their pixels have the wrong
// format, so their reload function has to run. It runs once per change, and the flag is clear
// again afterwards.
TEST_F(DirectDrawManagerTest, SystemMemoryRecordIsRebuiltOnceAfterADepthChange)
{
    DirectDrawManager& m = Opened();
    static int s_Rebuilt;
    s_Rebuilt = 0; // each run of the test counts its own (--gtest_repeat)
    CDDSURFACE* r = m.CreateSurfaceRecord(4, 4, DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(r, nullptr);
    // Answers a new surface for reason 2 and null for other reasons, so a call with another reason
    // would leave the record without a surface and fail the check below.
    r->reload = [](DirectDrawManager* manager, CDDSURFACE*, const char*, u32 reason, u32) -> IDirectDrawSurface4* {
        ++s_Rebuilt;
        return reason == 2 ? manager->CreatePlainSurface(4, 4, DDSCAPS_SYSTEMMEMORY) : nullptr;
    };
    ASSERT_EQ(m.RestoreAllSurfaces(), 1u);
    EXPECT_EQ(m.IsBitDepthChanged(), 0u);
    EXPECT_EQ(s_Rebuilt, 0);
    ASSERT_EQ(m.GoFullScreen(), 1u); // the same 32 bits: nothing to rebuild
    EXPECT_EQ(s_Rebuilt, 0);
    // Goes from 32 to 16 bits, the first real change of depth in this test, so the counter moves
    // from 0 to 1.
    ASSERT_EQ(m.SetDisplayMode(640, 480, 16, 0), 1u);
    EXPECT_EQ(s_Rebuilt, 1);
    EXPECT_NE(r->surface, nullptr);
    EXPECT_EQ(m.IsBitDepthChanged(), 0u);
}

// The detail is left out when it is 0, written in decimal when small and in hexadecimal when it is
// an HRESULT. The texts need no opened or checked manager.
TEST_F(DirectDrawManagerTest, ErrorTexts)
{
    DirectDrawManager m;
    EXPECT_STREQ(m.ErrorText(-2650, 0), "Direct Draw Manager Error -2650\tUndefined error.");
    EXPECT_STREQ(m.ErrorText(-2360, 2), "Direct Draw Manager Error -2360\tBad parameter. (2)");
    EXPECT_STREQ(m.ErrorText(-2560, 0x887601AE), "Direct Draw Manager Error -2560\tCan't blitfast. (887601ae)");
}

TEST_F(DirectDrawManagerTest, TraceIsSilentWhenOffAndCutWhenLong)
{
    DirectDrawManager m;
    m.CheckVersion(kDirectDrawLibraryVersion, 0);
    EXPECT_TRUE(host.system.debugCalls.empty());
    m.SetTrace(1);
    // Longer than one trace line can hold: the text is cut to 4,095 characters, and the newline
    // goes out as a separate call, so it survives the cut.
    const std::string longText(5000, 'x');
    m.Trace("%s", longText.c_str());
    ASSERT_EQ(host.system.debugCalls.size(), 2u);
    EXPECT_EQ(host.system.debugCalls[0].size(), 4095u);
    EXPECT_EQ(host.system.debugCalls[1], "\n");
}

// Close sets the current device to -1. Both enumerations work on the current device, so after
// Close they record kDDErrBadParameter instead of listing anything.
TEST_F(DirectDrawManagerTest, EnumerationWithoutCurrentDeviceRecordsBadParameter)
{
    DirectDrawManager& m = Opened();
    m.Close();
    EXPECT_EQ(m.GetCurrentDevice(), -1);
    EXPECT_EQ(m.EnumerateDisplayModes(), 0u);
    EXPECT_EQ(m.GetErrorCode(), kDDErrBadParameter);
    EXPECT_EQ(m.EnumerateDevices3D(nullptr), 0u);
    EXPECT_EQ(m.GetErrorCode(), kDDErrBadParameter);
}

TEST_F(DirectDrawManagerTest, DeleteOfAnOpenManagerClosesIt)
{
    // Kept in a local and not in the fixture's `manager`, since DDM_Delete destroys it here and
    // TearDown would delete it a second time.
    DirectDrawManager* m = DDM_Create();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(DDM_CheckVersion(m, kDirectDrawLibraryVersion, 0), 1u);
    ASSERT_EQ(DDM_Open(m, window, DDM_GetDevice(m, 0), kDDModeWindow, 0), 1u);
    EXPECT_EQ(DDM_GetWidth(m), 640u);
    DDM_Delete(m);
    // Deleting null has to be accepted without effect.
    DDM_Delete(nullptr);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&TestProc));
}

// A 24-bit BMP: the left half red, the right half blue.
std::vector<u8> MakeBmp(u32 w, u32 h)
{
    // Blue starts at column w / 2: in a bitmap 64 wide, columns 0 to 31 are red and 32 to 63 are
    // blue.
    return MakeBitmapFile(w, h, 24, {}, [w](u32 x, u32) { return x < w / 2 ? 0xFF0000u : 0x0000FFu; });
}

TEST_F(DirectDrawManagerTest, BitmapStretchesOverTheWholeSurface)
{
    DirectDrawManager& m = Opened();
    const std::vector<u8> file = MakeBmp(64, 32);
    HBITMAP bitmap = HostReadBitmapFile(file.data(), file.size());
    ASSERT_NE(bitmap, nullptr);
    IDirectDrawSurface4* s = m.CreatePlainSurface(128, 128, DDSCAPS_SYSTEMMEMORY);
    // The four zeros ask for the whole bitmap. Its 64 x 32 pixels are stretched over 128 x 128, so
    // the border between the colours moves from column 32 to column 64.
    ASSERT_EQ(m.CopyBitmapToSurface(s, bitmap, 0, 0, 0, 0), 1u);
    const auto* p = reinterpret_cast<const u32*>(CMemorySurface::FromInterface(s)->Pixels());
    // The pitch is in bytes; divided by 4 it counts u32 pixels, which the row offsets below need.
    const i32 pitch = CMemorySurface::FromInterface(s)->Pitch() / 4;
    EXPECT_EQ(p[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(p[63] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(p[64] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(p[127 * pitch + 127] & 0xFFFFFF, 0x0000FFu);
    DeleteObject(bitmap);
    s->Release();
}

// BMP files read from disk by name: the data name through the path
// resolver (any letter case, backslashes), and the palette's file road.
class BitmapFileTest : public DirectDrawManagerTest
{
protected:
    // The base comes first, as it makes the window. The working directory then moves into the
    // temporary folder, so the tests can use relative names.
    void SetUp() override
    {
        DirectDrawManagerTest::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.path);
    }
    void TearDown() override
    {
        // Leaves the temporary folder before the folder object is destroyed, as it is a member and
        // goes after TearDown.
        std::filesystem::current_path(previous);
        DirectDrawManagerTest::TearDown();
    }
    // Builds the string from iterators, so zero bytes in the bitmap do not end it early.
    void Write(const char* relative, const std::vector<u8>& bytes)
    {
        folder.Write(relative, std::string(bytes.begin(), bytes.end()));
    }

    CTempFolder folder;
    std::filesystem::path previous;
};

// 8 x 4 at 4 bits: columns 0-3 index 1 (green), 4-7 index 2 (blue); the top
// row index 3 (white).
std::vector<u8> PalettedBmp()
{
    return MakeBitmapFile(8, 4, 4, {0x000000, 0x00FF00, 0x0000FF, 0xFFFFFF},
                          [](u32 x, u32 y) { return y == 0 ? 3u : x < 4 ? 1u : 2u; });
}

TEST_F(BitmapFileTest, ADataNameLoadsThroughTheResolver)
{
    DirectDrawManager& m = Opened();
    // Stored under one spelling and asked for below with other letter cases and a backslash, so a
    // plain open on a case-sensitive file system would not find it.
    Write("Pic/Intro.bmp", PalettedBmp());
    IDirectDrawSurface4* s = m.LoadBitmapSurface(nullptr, "pic\\INTRO.BMP", DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(s, nullptr) << m.LastErrorText();
    CMemorySurface* memory = CMemorySurface::FromInterface(s);
    EXPECT_EQ(memory->Width(), 8u);
    EXPECT_EQ(memory->Height(), 4u);
    const auto* p = reinterpret_cast<const u32*>(memory->Pixels());
    const i32 pitch = memory->Pitch() / 4;
    EXPECT_EQ(p[0] & 0xFFFFFF, 0xFFFFFFu) << "the file's rows run bottom-up";
    EXPECT_EQ(p[pitch + 3] & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(p[3 * pitch + 4] & 0xFFFFFF, 0x0000FFu);
    s->Release();

    CDDSURFACE* record = m.LoadBitmapRecord(nullptr, "Pic\\Intro.bmp", DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(record, nullptr) << m.LastErrorText();
    EXPECT_EQ(m.DeleteSurfaceRecord(record), 1u);
}

TEST_F(BitmapFileTest, ADamagedFileLoadsNothing)
{
    DirectDrawManager& m = Opened();
    std::vector<u8> file = PalettedBmp();
    // One byte short is enough: the loader refuses the whole file instead of giving a bitmap with
    // a partial last row. The surface and the record loader then answer null as well.
    file.resize(file.size() - 1); // the last row ends outside the file
    Write("bad.bmp", file);
    EXPECT_EQ(LoadImageA(nullptr, "bad.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_NE(host.system.DebugText().find("LoadImageA: bad bitmap file bad.bmp"), std::string::npos);
    EXPECT_EQ(m.LoadBitmapSurface(nullptr, "bad.bmp", DDSCAPS_SYSTEMMEMORY), nullptr);
    EXPECT_EQ(m.LoadBitmapRecord(nullptr, "bad.bmp", DDSCAPS_SYSTEMMEMORY), nullptr);
    EXPECT_EQ(m.LoadBitmapSurface(nullptr, "missing.bmp", DDSCAPS_SYSTEMMEMORY), nullptr);
}

// The file has four colours, so entries 1 to 3 come from it and the later ones keep the default
// cube. Entry 224 is binary 11100000: full red, no green, no blue.
TEST_F(BitmapFileTest, PaletteFromAFileKeepsTheCubeBeyondItsColours)
{
    DirectDrawManager& m = Opened();
    Write("Pal.bmp", PalettedBmp());
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(m.LoadPaletteFromBitmap("pal.BMP", &palette), 1u) << m.LastErrorText();
    PALETTEENTRY e[256];
    ASSERT_EQ(m.GetPaletteEntries(palette, 0, 256, e), 1u);
    EXPECT_EQ((std::vector<int>{e[1].peRed, e[1].peGreen, e[1].peBlue}), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ((std::vector<int>{e[2].peRed, e[2].peGreen, e[2].peBlue}), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ((std::vector<int>{e[3].peRed, e[3].peGreen, e[3].peBlue}), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ((std::vector<int>{e[224].peRed, e[224].peGreen, e[224].peBlue}), (std::vector<int>{255, 0, 0}));
    palette->Release();
}

// A colour table shorter than 256 entries in a file long enough for 256: the
// bytes after the table are pixels, not colours, and the entries past the
// table keep the 3-3-2 cube.
TEST_F(BitmapFileTest, PaletteFromAShortTableKeepsTheCubeOverThePixels)
{
    DirectDrawManager& m = Opened();
    const std::vector<u8> file = MakeBitmapFile(32, 40, 8, {0x102030, 0x405060, 0x708090, 0xA0B0C0},
                                                [](u32 x, u32 y) { return (x + y) % 4; });
    // A precondition of the test: the 32 x 40 pixels take 1,280 bytes, so the file is long enough
    // for a full table. A loader judging by the length alone would then read pixels as colours.
    ASSERT_GE(file.size(), kDDPaletteFileBytes);
    Write("short.bmp", file);
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(m.LoadPaletteFromBitmap("short.bmp", &palette), 1u) << m.LastErrorText();
    PALETTEENTRY e[256];
    ASSERT_EQ(m.GetPaletteEntries(palette, 0, 256, e), 1u);
    palette->Release();
    EXPECT_EQ((std::vector<int>{e[3].peRed, e[3].peGreen, e[3].peBlue}), (std::vector<int>{0xA0, 0xB0, 0xC0}));
    for (u32 i = 4; i < 256; ++i)
    {
        // The top three bits of the index are red, the next three green and the last two blue,
        // each stretched to 0 to 255. Entry 4 has green 1, which gives 1 * 255 / 7 = 36 and no red
        // or blue.
        const std::vector<int> cube = {int((i >> 5) * 255 / 7), int(((i >> 2) & 7) * 255 / 7), int((i & 3) * 255 / 3)};
        ASSERT_EQ((std::vector<int>{e[i].peRed, e[i].peGreen, e[i].peBlue}), cube) << "entry " << i;
    }
}

TEST(BitmapFilePalette, ReadsOnlyWhatTheBytesHold)
{
    const std::vector<u8> file = PalettedBmp();
    PALETTEENTRY e[256];
    // Fills the palette with 7s, a value the bitmaps do not use, so an entry that was left alone
    // can be told from one that was written. It has to run again before a check that depends on
    // untouched entries.
    auto reset = [&] {
        for (PALETTEENTRY& entry : e)
            entry = PALETTEENTRY{7, 7, 7, 7};
    };
    reset();
    // The two headers take 14 + 40 = 54 bytes. Entries 0 and 1 follow whole, and three of the four
    // bytes of entry 2; a partial entry must not be written at all.
    DDReadBitmapFilePalette(file.data(), 54 + 2 * 4 + 3, e); // two whole entries and part of a third
    EXPECT_EQ(e[1].peGreen, 255);
    EXPECT_EQ(e[2].peRed, 7) << "a cut entry keeps its value";
    reset();
    std::vector<u8> deep = MakeBmp(2, 2);
    DDReadBitmapFilePalette(deep.data(), deep.size(), e);
    EXPECT_EQ(e[0].peRed, 7) << "a 24-bit file has no table";
    reset();
    std::vector<u8> lying = file;
    // Byte 14 is the low byte of the info header's size. With 255 the table would start at 14 +
    // 255 = 269, beyond the 86 bytes of this file, so nothing may be read.
    lying[14] = 0xFF; // a header larger than the bytes
    DDReadBitmapFilePalette(lying.data(), lying.size(), e);
    EXPECT_EQ(e[1].peGreen, 7);
    // Null data is ignored whatever length is given, and 14 bytes hold the file header alone. Both
    // calls run without a reset, so the entries must still be the 7s from before.
    DDReadBitmapFilePalette(nullptr, 100, e);
    DDReadBitmapFilePalette(file.data(), 14, e);
    EXPECT_EQ(e[0].peRed, 7);
}

// Fonts and text on the null font engine: boxes 8 pixels wide, cells 16
// high with the box's 13 rows above the baseline.
class TextTest : public DirectDrawManagerTest
{
protected:
    // The base fixture comes first, then the fixed metrics: cell height 16, ascent 13, width 8.
    // The positions checked in the tests below follow from these three numbers.
    void SetUp() override
    {
        DirectDrawManagerTest::SetUp();
        fonts.engine.metrics.Boxes(16, 13, 8);
    }
    // A valid description that the tests vary in one field. The size has to be the tag, or SetFont
    // and DrawTextAt refuse it. The face is a string literal, so the pointer stays valid after the
    // return.
    static DDFontDescription Font(i32 height = 16)
    {
        static const char* const kFace = "Arial";
        DDFontDescription d{};
        d.size = kDDFontDescriptionTag;
        d.height = height;
        d.weight = 400;
        d.face = kFace;
        return d;
    }
    CScopedNullFontEngine fonts;
};

// SetFont compares the description with the current one and creates a font when they differ. A
// failed creation must not be remembered; otherwise the same description would next be taken as
// already set, with no font behind it.
TEST_F(TextTest, AnEqualDescriptionMakesNoFontAndAFailureIsTriedAgain)
{
    DirectDrawManager& m = Opened();
    const DDFontDescription d = Font();
    ASSERT_EQ(m.SetFont(&d), 1u);
    ASSERT_EQ(m.SetFont(&d), 1u);
    EXPECT_EQ(fonts.engine.created.size(), 1u);
    const DDFontDescription taller = Font(20);
    ASSERT_EQ(m.SetFont(&taller), 1u);
    ASSERT_EQ(fonts.engine.created.size(), 2u);
    EXPECT_EQ(fonts.engine.created[1].height, 20);
    EXPECT_EQ(fonts.engine.created[1].face, "Arial");

    fonts.engine.failCreate = true;
    EXPECT_EQ(m.SetFont(&d), 0u);
    EXPECT_EQ(m.GetErrorCode(), kDDErrFont);
    fonts.engine.failCreate = false;
    EXPECT_EQ(m.SetFont(&d), 1u) << "the failed description is not kept";
    ASSERT_EQ(fonts.engine.created.size(), 3u);
    EXPECT_EQ(fonts.engine.created[2].height, 16);

    // An empty size and the two neighbours of 60 are refused: the tag has to match exactly, and a
    // larger structure is not accepted either. The detail 1 names the first argument.
    for (u32 size : {0u, 59u, 61u})
    {
        DDFontDescription wrong = Font();
        wrong.size = size;
        EXPECT_EQ(m.SetFont(&wrong), 0u) << size;
        EXPECT_EQ(m.GetErrorCode(), kDDErrBadParameter);
        EXPECT_EQ(m.GetErrorDetail(), 1u);
    }
    EXPECT_EQ(m.SetFont(nullptr), 0u);
}

TEST_F(TextTest, ATextSurfaceIsTheTextsSizeAndItsKeyLeavesTheBackground)
{
    DirectDrawManager& m = Opened();
    const DDFontDescription d = Font();
    u32 w = 0, h = 0;
    ASSERT_EQ(m.GetTextExtent("Hello", &w, &h, &d), 1u) << m.LastErrorText();
    // Five characters of 8 pixels make 40; the height is that of the cell, 16.
    EXPECT_EQ(w, 40u);
    EXPECT_EQ(h, 16u);
    const COLORREF background = RGB(0, 0, 255), text = RGB(255, 255, 0);
    // The 1 asks for transparency: the background colour becomes the surface's source colour key.
    // The text is drawn OPAQUE, so the pixels around the glyphs really hold that colour and are
    // left out by the keyed Blt below.
    IDirectDrawSurface4* s = m.CreateTextSurface(&d, "Hello", background, text, 1, DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(s, nullptr) << m.LastErrorText();
    u32 sw = 0, sh = 0;
    ASSERT_EQ(m.GetSurfaceSize(s, &sw, &sh, nullptr), 1u);
    EXPECT_EQ(sw, w);
    EXPECT_EQ(sh, h);
    ASSERT_FALSE(fonts.engine.textOuts.empty());
    EXPECT_EQ(fonts.engine.textOuts.back().text, "Hello");
    EXPECT_EQ(fonts.engine.textOuts.back().bkMode, OPAQUE);

    IDirectDrawSurface4* target = m.CreatePlainSurface(64, 32, DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(target, nullptr);
    auto* t = reinterpret_cast<u32*>(CMemorySurface::FromInterface(target)->Pixels());
    const i32 pitch = CMemorySurface::FromInterface(target)->Pitch() / 4;
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 64; ++x)
            t[y * pitch + x] = 0x123456;
    // The same size as the text surface, so nothing is stretched and the pixel positions can be
    // compared one to one.
    RECT place{0, 0, 40, 16};
    ASSERT_EQ(m.Blt(s, target, nullptr, &place, DDBLT_KEYSRC), 1u) << m.LastErrorText();
    EXPECT_EQ(t[0] & 0xFFFFFF, 0xFFFF00u) << "a glyph's box";
    // Column 7 is the last of the first 8-pixel cell and lies outside the glyph's box. Row 15
    // further down is below the 13 rows of the box.
    EXPECT_EQ(t[7] & 0xFFFFFF, 0x123456u) << "between the boxes: the keyed background";
    EXPECT_EQ(t[15 * pitch + 0] & 0xFFFFFF, 0x123456u) << "below the boxes";
    s->Release();
    target->Release();

    IDirectDrawSurface4* opaque = m.CreateTextSurface(&d, "Hi", background, text, 0, DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(opaque, nullptr);
    DDCOLORKEY key{};
    EXPECT_TRUE(FAILED(opaque->GetColorKey(DDCKEY_SRCBLT, &key))) << "no key unless transparent";
    opaque->Release();
}

TEST_F(TextTest, TextIsDrawnOntoTheBackSurface)
{
    DirectDrawManager& m = Opened();
    const DDFontDescription d = Font();
    // Drawn at 10, 20 with 100 percent in both directions, so the first cell covers columns 10 to
    // 17 and the second 18 to 25.
    ASSERT_EQ(m.DrawTextAt(&d, 10, 20, "AB", RGB(0, 0, 0), RGB(255, 0, 0), 0, 100, 100, DDSCAPS_SYSTEMMEMORY), 1u)
        << m.LastErrorText();
    CMemorySurface* back = CMemorySurface::FromInterface(m.GetBackSurface());
    const auto* p = reinterpret_cast<const u32*>(back->Pixels());
    const i32 pitch = back->Pitch() / 4;
    EXPECT_EQ(p[20 * pitch + 10] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(p[20 * pitch + 17] & 0xFFFFFF, 0u) << "between the boxes";
    // Row 32 = 20 + 12 is the last of the box's 13 rows, and column 24 = 18 + 6 is the last column
    // of the second glyph's box. One step further, column 25 or row 33, is background.
    EXPECT_EQ(p[32 * pitch + 24] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(p[20 * pitch + 25] & 0xFFFFFF, 0u);
    EXPECT_EQ(p[33 * pitch + 10] & 0xFFFFFF, 0u) << "below the boxes: the opaque background";
    EXPECT_EQ(p[20 * pitch + 9] & 0xFFFFFF, 0u);

    const DDFontDescription wrong = [] {
        DDFontDescription w = Font();
        w.size = 41;
        return w;
    }();
    // The detail gives the place of the refused argument: 1 for the description, 4 for the null
    // text below.
    EXPECT_EQ(m.DrawTextAt(&wrong, 0, 0, "AB", 0, 0, 0, 100, 100, 0), 0u);
    EXPECT_EQ(m.GetErrorDetail(), 1u);
    EXPECT_EQ(m.DrawTextAt(&d, 0, 0, nullptr, 0, 0, 0, 100, 100, 0), 0u);
    EXPECT_EQ(m.GetErrorDetail(), 4u);
}

// Textures: the staging copy and IDirect3DTexture2::Load.
class TextureTest : public BitmapFileTest
{
};

// A null texture pointer has LoadTexture create the texture, while an existing one is loaded again
// in place. The staging copy belongs to the call and has to be gone afterwards, also when Load
// fails; TearDown would report it as a live object.
TEST_F(TextureTest, FromASurfaceThroughAStagingCopy)
{
    DirectDrawManager& m = Opened();
    IDirectDrawSurface4* source = m.CreatePlainSurface(8, 8, DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(source, nullptr);
    auto* src = reinterpret_cast<u32*>(CMemorySurface::FromInterface(source)->Pixels());
    src[0] = 0x00FF00;
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    // Takes the size and pixel format from the source. The next two lines then narrow the flags to
    // the fields needed for creating a surface and replace the source's caps by those of a texture
    // in video memory.
    ASSERT_EQ(source->GetSurfaceDesc(&d), DD_OK);
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface4* texture = nullptr;
    ASSERT_EQ(m.LoadTexture(source, &d, &texture), 1u) << m.LastErrorText();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(reinterpret_cast<const u32*>(CMemorySurface::FromInterface(texture)->Pixels())[0] & 0xFFFFFF,
              0x00FF00u);
    // Again into the same texture: nothing new is created.
    src[0] = 0x0000FF;
    IDirectDrawSurface4* same = texture;
    ASSERT_EQ(m.LoadTexture(source, &d, &same), 1u);
    EXPECT_EQ(same, texture);
    EXPECT_EQ(reinterpret_cast<const u32*>(CMemorySurface::FromInterface(texture)->Pixels())[0] & 0xFFFFFF,
              0x0000FFu);

    // The texture is created before Load fails, so the call has to release it again and leave the
    // caller's pointer null. The detail is the HRESULT from Load.
    display.Fail("Load", D3DERR_TEXTURE_LOAD_FAILED);
    IDirectDrawSurface4* none = nullptr;
    EXPECT_EQ(m.LoadTexture(source, &d, &none), 0u);
    EXPECT_EQ(m.GetErrorCode(), kDDErrTexture);
    EXPECT_EQ(m.GetErrorDetail(), static_cast<u32>(D3DERR_TEXTURE_LOAD_FAILED));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(m.LoadTexture(nullptr, &d, &none), 0u);
    EXPECT_EQ(m.GetErrorDetail(), 1u);
    texture->Release();
    source->Release();
}

// Pairs a device's colour model with the memory its textures are expected in.
struct CTextureDeviceCase
{
    const char* name;
    u32 colourModel;
    DWORD placement;
};

class TextureFromBitmap : public TextureTest, public ::testing::WithParamInterface<CTextureDeviceCase>
{
};

TEST_P(TextureFromBitmap, PlacedByTheDevice)
{
    DirectDrawManager& m = Opened();
    Write("tex.bmp", MakeBmp(16, 8));
    DD3DDeviceRecord device{};
    // The record is otherwise zero apart from the hardware colour model; that field alone decides
    // the placement in the cases below.
    device.size = kDD3DDeviceRecordTag;
    device.hardware.dcmColorModel = GetParam().colourModel;
    IDirectDrawSurface4* texture = nullptr;
    ASSERT_EQ(m.LoadTextureFromBitmap("TEX.bmp", &texture, &device), 1u) << m.LastErrorText();
    ASSERT_NE(texture, nullptr);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(texture->GetSurfaceDesc(&d), DD_OK);
    EXPECT_EQ(d.dwWidth, 16u);
    EXPECT_EQ(d.dwHeight, 8u);
    // The texture has 16 bits in 565 although the file has 24 and the desktop 32, so the load
    // converts the colours: red becomes 0xF800 and blue 0x001F.
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u);
    EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, 0xF800u);
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_TEXTURE);
    EXPECT_EQ(d.ddsCaps.dwCaps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY), GetParam().placement);
    const auto* p = reinterpret_cast<const u16*>(CMemorySurface::FromInterface(texture)->Pixels());
    EXPECT_EQ(p[0], 0xF800u) << "the left half red, in 565";
    EXPECT_EQ(p[15], 0x001Fu);
    texture->Release();

    EXPECT_EQ(m.LoadTextureFromBitmap("missing.bmp", &texture, &device), 0u);
    EXPECT_EQ(m.LoadTextureFromBitmap("tex.bmp", &texture, nullptr), 0u);
    // The detail 3 is the place of the null device among the arguments.
    EXPECT_EQ(m.GetErrorDetail(), 3u);
}

// A hardware colour model of 0 puts the texture into system memory, and D3DCOLOR_RGB puts it into
// video memory.
INSTANTIATE_TEST_SUITE_P(Devices, TextureFromBitmap,
                         ::testing::Values(CTextureDeviceCase{"Software", 0, DDSCAPS_SYSTEMMEMORY},
                                           CTextureDeviceCase{"Hardware", D3DCOLOR_RGB, DDSCAPS_VIDEOMEMORY}),
                         [](const auto& info) { return std::string(info.param.name); });

// One damaged byte: its offset in the file and its new value. Offset 0 stands for cutting the file
// short instead, so the first signature byte cannot be tested through this table.
struct CBadBmpCase
{
    const char* name;
    std::size_t at;
    u8 value;
};

class BadBitmapTest : public ::testing::TestWithParam<CBadBmpCase>
{
};

TEST_P(BadBitmapTest, LoadsNothing)
{
    // A valid bitmap of 8 x 8, so the one change made below is the sole reason for the refusal.
    // The cut to 60 bytes leaves the 54 bytes of headers and 6 of pixels.
    std::vector<u8> file = MakeBmp(8, 8);
    const CBadBmpCase& c = GetParam();
    if (c.at == 0)
        file.resize(60); // pixels beyond the end
    else
        file[c.at] = c.value;
    EXPECT_EQ(HostReadBitmapFile(file.data(), file.size()), nullptr);
}

// The offsets follow the BMP headers, whose numbers are little-endian. Offset 21 is the top byte
// of the width, so 0x7F turns 8 into 0x7F000008, a size whose row length can overflow 32 bits.
// Offset 47 is the second byte of the colour count, so 2 gives 512 colours, more than a table of
// 256.
INSTANTIATE_TEST_SUITE_P(Cases, BadBitmapTest,
                         ::testing::Values(CBadBmpCase{"Truncated", 0, 0}, CBadBmpCase{"Signature", 1, 'X'},
                                           CBadBmpCase{"HeaderSize", 14, 12}, CBadBmpCase{"Bits", 28, 7},
                                           CBadBmpCase{"Compression", 30, 1}, CBadBmpCase{"Colours", 47, 2},
                                           CBadBmpCase{"Huge", 21, 0x7F}),
                         [](const auto& info) { return std::string(info.param.name); });

// A bitmap that cannot be found is no failure for a palette, unlike for LoadBitmapSurface: the
// call answers 1 and gives the 3-3-2 cube, with black at 0, red at 224 and white at 255.
TEST_F(DirectDrawManagerTest, PaletteDefaultsToTheColourCube)
{
    DirectDrawManager& m = Opened();
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(m.LoadPaletteFromBitmap("no such bitmap", &palette), 1u);
    PALETTEENTRY e[256];
    ASSERT_EQ(m.GetPaletteEntries(palette, 0, 256, e), 1u);
    EXPECT_EQ((std::vector<int>{e[0].peRed, e[0].peGreen, e[0].peBlue}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ((std::vector<int>{e[224].peRed, e[224].peGreen, e[224].peBlue}), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ((std::vector<int>{e[255].peRed, e[255].peGreen, e[255].peBlue}), (std::vector<int>{255, 255, 255}));
    palette->Release();
}
} // namespace

// On the real display over SDL's dummy video driver: a windowed manager
// presents its back surface into the window, and the frame reads back.
class DirectDrawManagerSdlTest : public ::testing::Test
{
protected:
    // The driver has to be chosen before the display is first used; the 1 replaces a value already
    // in the environment. Windows left from earlier tests are cleared before this one is made.
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        HostResetWindows();
        window = MakeWindow(640, 480);
        ASSERT_NE(window, nullptr);
    }
    // The manager is a local of the test and is already destroyed here, so DirectDraw objects
    // still alive at this point have leaked.
    void TearDown() override
    {
        HostResetWindows();
        EXPECT_TRUE(CMemoryDirectDraw::LiveObjects().empty()) << "a DirectDraw object or surface was left alive";
    }
    CScopedNullMessageBox box;
    HWND window = nullptr;
};

TEST_F(DirectDrawManagerSdlTest, AWindowedDisplayPresentsItsBackSurface)
{
    DirectDrawManager m;
    ASSERT_EQ(m.CheckVersion(kDirectDrawLibraryVersion, 0), 1u) << m.LastErrorText();
    ASSERT_EQ(m.Open(window, m.GetDevice(0), kDDModeWindow, 0), 1u) << m.LastErrorText();
    IDirectDrawSurface4* back = m.GetBackSurface();
    ASSERT_NE(back, nullptr);
    // Clears the whole back surface first, so the pixels outside the filled corner are known to be
    // 0 when the frame is compared.
    ASSERT_EQ(m.ClearSurface(back), 1u);
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0xFF0000;
    // The right and bottom edges are exclusive: columns and rows 0 to 9 are filled, so pixel 9, 9
    // is red and its right neighbour at column 10 is still black.
    RECT corner{0, 0, 10, 10};
    ASSERT_EQ(back->Blt(&corner, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    ASSERT_EQ(m.Present(), 1u) << m.LastErrorText();

    std::vector<u32> pixels;
    u32 w = 0, h = 0;
    // Reads what reached the window and not the back surface, so the checks below cover the copy
    // made by Present as well.
    ASSERT_TRUE(GetHostDisplay().ReadPresentedFrame(window, pixels, w, h));
    ASSERT_EQ(w, 640u);
    ASSERT_EQ(h, 480u);
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[9 * w + 9] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[9 * w + 10] & 0xFFFFFF, 0u);
    EXPECT_EQ(pixels[479 * w + 639] & 0xFFFFFF, 0u);
    EXPECT_EQ(m.Close(), 1u);
}

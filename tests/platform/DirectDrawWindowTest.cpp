/*
 * Follows a display window from opening to destruction on the recording host: the calls that build
 * the display in each mode, how a frame is presented, and what activation, loss and desktop
 * changes do. Open may alter the flags it was given, and the surfaces it makes are globals that
 * choosing a driver releases again. A flip either flips the chain or copies the back surface,
 * depending on those flags. An activation may outlast its message, in which case later calls of
 * TestCooperativeLevel finish it.
 */
#include "DisplayFixture.h"

#include "platform/DirectXErrors.h"

#include <functional>

namespace
{
const char* const kTitle = "Halcyte";
// Shared between tests, so a test that counts activations sets it back to zero before it opens the
// window.
int s_Activations = 0;

void CountActivation(CDirectDrawWindow*)
{
    ++s_Activations;
}

// The calls that build a display.
const std::vector<std::string> kOpenMethods = {
    "SetCooperativeLevel", "SetDisplayMode", "CreateSurface",       "GetAttachedSurface",
    "AddAttachedSurface",  "CreateDevice",   "EnumTextureFormats",  "CreateViewport",
    "AddViewport",         "SetCurrentViewport", "SetViewport2",    "DirectDrawCreateClipper",
    "SetHWnd",             "SetClipper",     "Clear2",              "Blt"};

// One way of opening the display: the request, the change to the machine, and the exact calls,
// surfaces and flags that must come of it.
struct OpenCase
{
    const char* name;
    u32 flags;
    bool device;
    // Run before the driver is chosen, since the choice reads the driver and device capabilities
    // that this may alter.
    std::function<void(CNullHostDisplay&)> set;
    std::vector<std::string> calls;
    // Caps and back buffer count of each CreateSurface.
    std::vector<std::pair<u64, u64>> surfaces;
    // What Open makes of the requested flags: it may drop Direct3D, switch to full screen or add
    // the system back surface.
    u32 finalFlags;
};

void Nothing(CNullHostDisplay&)
{
}

// Base caps of a flipping primary; its back buffers come from the same CreateSurface and are then
// fetched by GetAttachedSurface.
constexpr u64 kChain = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;

// A window cannot flip the desktop, so it gets a primary for the whole screen, a back surface in
// system memory, and a clipper that keeps the copy inside the window. The last Blt clears the back
// surface.
const std::vector<std::string> kWindowedSoftware = {
    "DirectDraw.SetCooperativeLevel", "DirectDraw.CreateSurface", "DirectDraw.CreateSurface",
    "ddraw.DirectDrawCreateClipper",  "Clipper.SetHWnd",          "Primary.SetClipper",
    "Surface.Blt"};

// The order follows Direct3D's demands: the Z-buffer is attached to the render target before a
// device is created on it, and the viewport is added to the device before it can be made current
// or given its values.
const std::vector<std::string> kDirect3DSteps = {
    "DirectDraw.CreateSurface",     "Back.AddAttachedSurface", "Direct3D.CreateDevice", "Device.EnumTextureFormats",
    "Direct3D.CreateViewport",      "Device.AddViewport",      "Device.SetCurrentViewport",
    "Viewport.SetViewport2"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Full-screen software asks for two back buffers, on refusal for one, and at last for a lone
// primary with a back surface in system memory, which adds kWindowSystemBackSurface to the flags.
// Direct3D asks for one. The memory follows the device: video memory for hardware, system memory
// when its hardware description has no flags. In a window the Z-buffer is attached to a separate
// surface, in full screen to the back buffer of the chain.
const OpenCase kOpenCases[] = {
    {"WindowedSoftware", 0, false, Nothing, kWindowedSoftware,
     {{DDSCAPS_PRIMARYSURFACE, 0}, {DDSCAPS_SYSTEMMEMORY, 0}}, 0},
    {"WindowedDirect3DWithoutADeviceDropsTheFlag", kWindowDirect3D, false, Nothing, kWindowedSoftware,
     {{DDSCAPS_PRIMARYSURFACE, 0}, {DDSCAPS_SYSTEMMEMORY, 0}}, 0},
    {"WindowedDirect3D", kWindowDirect3D, true, Nothing,
     Join(Join({"DirectDraw.SetCooperativeLevel", "DirectDraw.CreateSurface", "DirectDraw.CreateSurface"},
               {"DirectDraw.CreateSurface", "Surface.AddAttachedSurface", "Direct3D.CreateDevice",
                "Device.EnumTextureFormats", "Direct3D.CreateViewport", "Device.AddViewport",
                "Device.SetCurrentViewport", "Viewport.SetViewport2"}),
          {"ddraw.DirectDrawCreateClipper", "Clipper.SetHWnd", "Primary.SetClipper", "Viewport.Clear2"}),
     {{DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY, 0},
      {DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY, 0},
      {DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, 0}},
     kWindowDirect3D},
    {"FullScreenDirect3D", kWindowFullScreen | kWindowDirect3D, true, Nothing,
     Join(Join({"DirectDraw.SetCooperativeLevel", "DirectDraw.SetDisplayMode", "DirectDraw.CreateSurface",
                "Primary.GetAttachedSurface"},
               kDirect3DSteps),
          {"Viewport.Clear2"}),
     {{kChain | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY, 1}, {DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, 0}},
     kWindowFullScreen | kWindowDirect3D},
    {"FullScreenSoftwareDeviceInSystemMemory", kWindowFullScreen | kWindowDirect3D, true,
     [](CNullHostDisplay& d) { d.machine.devices[0].hardware.dwFlags = 0; },
     Join(Join({"DirectDraw.SetCooperativeLevel", "DirectDraw.SetDisplayMode", "DirectDraw.CreateSurface",
                "Primary.GetAttachedSurface"},
               kDirect3DSteps),
          {"Viewport.Clear2"}),
     {{kChain | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY, 1}, {DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY, 0}},
     kWindowFullScreen | kWindowDirect3D},
    {"FullScreenTwoBackBuffers", kWindowFullScreen, false, Nothing,
     {"DirectDraw.SetCooperativeLevel", "DirectDraw.SetDisplayMode", "DirectDraw.CreateSurface",
      "Primary.GetAttachedSurface", "Back.Blt"},
     {{kChain, 2}},
     kWindowFullScreen},
    {"FullScreenOneBackBufferWhenTwoAreRefused", kWindowFullScreen, false,
     [](CNullHostDisplay& d) { d.RefuseBackBufferCount(2); },
     {"DirectDraw.SetCooperativeLevel", "DirectDraw.SetDisplayMode", "DirectDraw.CreateSurface",
      "DirectDraw.CreateSurface", "Primary.GetAttachedSurface", "Back.Blt"},
     {{kChain, 2}, {kChain, 1}},
     kWindowFullScreen},
    {"FullScreenSystemBackSurfaceWhenChainsAreRefused", kWindowFullScreen, false,
     [](CNullHostDisplay& d) {
         d.RefuseBackBufferCount(2);
         d.RefuseBackBufferCount(1);
     },
     {"DirectDraw.SetCooperativeLevel", "DirectDraw.SetDisplayMode", "DirectDraw.CreateSurface",
      "DirectDraw.CreateSurface", "DirectDraw.CreateSurface", "DirectDraw.CreateSurface", "Surface.Blt"},
     {{kChain, 2}, {kChain, 1}, {DDSCAPS_PRIMARYSURFACE, 0}, {DDSCAPS_SYSTEMMEMORY, 0}},
     kWindowFullScreen | kWindowSystemBackSurface},
    {"FullScreenSystemBackSurfaceAskedFor", kWindowFullScreen | kWindowSystemBackSurface, false, Nothing,
     {"DirectDraw.SetCooperativeLevel", "DirectDraw.SetDisplayMode", "DirectDraw.CreateSurface",
      "DirectDraw.CreateSurface", "Surface.Blt"},
     {{DDSCAPS_PRIMARYSURFACE, 0}, {DDSCAPS_SYSTEMMEMORY, 0}},
     kWindowFullScreen | kWindowSystemBackSurface},
    {"ADriverThatCannotRenderWindowedGoesFullScreen", 0, false,
     [](CNullHostDisplay& d) { d.machine.drivers[0].hardware.dwCaps2 = 0; },
     {"DirectDraw.SetCooperativeLevel", "DirectDraw.SetDisplayMode", "DirectDraw.CreateSurface",
      "Primary.GetAttachedSurface", "Back.Blt"},
     {{kChain, 2}},
     kWindowFullScreen},
    {"ADeviceWithoutZBufferNeedsNone", kWindowFullScreen | kWindowDirect3D, true,
     [](CNullHostDisplay& d) { d.machine.devices[0].hardware.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_ZBUFFERLESSHSR; },
     {"DirectDraw.SetCooperativeLevel", "DirectDraw.SetDisplayMode", "DirectDraw.CreateSurface",
      "Primary.GetAttachedSurface", "Direct3D.CreateDevice", "Device.EnumTextureFormats", "Direct3D.CreateViewport",
      "Device.AddViewport", "Device.SetCurrentViewport", "Viewport.SetViewport2", "Viewport.Clear2"},
     {{kChain | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY, 1}},
     kWindowFullScreen | kWindowDirect3D},
};

class WindowOpen : public DisplayFixture, public ::testing::WithParamInterface<OpenCase>
{
};
} // namespace

TEST_P(WindowOpen, BuildsTheDisplay)
{
    const OpenCase& c = GetParam();
    c.set(display);
    Choose(c.device);
    display.ClearCalls();
    const CPixelFormat screen(kPixelFormatR5G6B5), depth(kPixelFormatD16);
    Window().Open(640, 480, &screen, c.flags, &depth, kTitle);
    EXPECT_EQ(Calls(kOpenMethods), c.calls);
    std::vector<std::pair<u64, u64>> surfaces;
    for (const CHostCall& call : display.CallsOf("CreateSurface"))
        surfaces.push_back({call.Arg(1), call.Arg(5)});
    EXPECT_EQ(surfaces, c.surfaces);
    EXPECT_EQ(Window().GetFlags(), c.finalFlags);
    ASSERT_NE(PrimarySurface, nullptr);
    ASSERT_NE(BackBuffer, nullptr);
    EXPECT_EQ(BackSurface.surface, BackBuffer);
    EXPECT_EQ(BackSurface.width, 640u);
    EXPECT_EQ((Direct3DDevice != nullptr), (c.finalFlags & kWindowDirect3D) != 0);
    EXPECT_FALSE(Window().IsOpening());
    // The bounds are inclusive: 640 - 1 here and 480 - 1 below.
    EXPECT_EQ(CursorBounds.right, 639);
    EXPECT_EQ(CursorBounds.bottom, 479);
    if (c.finalFlags & kWindowFullScreen)
    {
        const CHostCall level = display.CallsOf("SetCooperativeLevel").front();
        EXPECT_EQ(level.Arg(1), static_cast<u64>(DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE));
        const CHostCall mode = display.CallsOf("SetDisplayMode").front();
        // The 16 bits come from R5G6B5, and a refresh rate of 0 leaves the rate to the driver.
        EXPECT_EQ(mode.args, (std::vector<u64>{640, 480, 16, 0}));
        EXPECT_TRUE(GetWindowLongA(Window().GetWindow(), GWL_STYLE) & WS_POPUP);
    }
    // The keyboard and the mouse were opened.
    EXPECT_TRUE(Keyboard);
    EXPECT_TRUE(Mouse);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowOpen, ::testing::ValuesIn(kOpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& i) { return std::string(i.param.name); });

TEST_F(DisplayFixture, OpeningWithoutADriverIsReported)
{
    const CPixelFormat screen(kPixelFormatR5G6B5);
    // No Choose came before, so there is no DirectDraw object to open with; the opening state must
    // be left on this path too.
    EXPECT_THROW(Window().Open(640, 480, &screen, 0, nullptr, kTitle), Halcyte::CDirectDrawException);
    EXPECT_FALSE(Window().IsOpening());
}

TEST_F(DisplayFixture, AFailingCallDuringOpenIsReportedWithItsName)
{
    Choose();
    display.Fail("SetDisplayMode", DDERR_INVALIDMODE);
    const CPixelFormat screen(kPixelFormatR5G6B5);
    try
    {
        Window().Open(640, 480, &screen, kWindowFullScreen, nullptr, kTitle);
        FAIL();
    }
    catch (const Halcyte::CDirectDrawException& e)
    {
        EXPECT_STREQ(e.what(), "Direct Draw (DDERR_INVALIDMODE) : CDirectDrawWindow::Open\n");
    }
    EXPECT_FALSE(Window().IsOpening());
}

TEST_F(DisplayFixture, ASecondOpenReconfiguresTheSameWindow)
{
    Choose(false);
    const CPixelFormat screen(kPixelFormatR5G6B5);
    Window().Open(640, 480, &screen, 0, nullptr, kTitle);
    const HWND first = Window().GetWindow();
    EXPECT_TRUE(WindowEvent.IsQueued());
    // Remembered to show that the second Open does not queue the event again or move its time.
    const double next = WindowEvent.m_NextTime;
    // The display creation chooses the driver again, which releases the
    // surfaces, then opens again, now full screen.
    Choose(false);
    // The surfaces are gone but the window is not: the second Open has to rebuild them around the
    // same handle.
    EXPECT_EQ(PrimarySurface, nullptr);
    EXPECT_EQ(BackSurface.surface, nullptr);
    Window().Open(800, 600, &screen, kWindowFullScreen, nullptr, kTitle);
    EXPECT_EQ(Window().GetWindow(), first);
    EXPECT_EQ(display.windows.size(), 1u);
    EXPECT_EQ(WindowEvent.m_NextTime, next);
    EXPECT_EQ(BackSurface.width, 800u);
    EXPECT_TRUE(Window().IsFullScreen());
}

TEST_F(DisplayFixture, TheWindowedWindowKeepsItsSizeAndStaysInTheWorkArea)
{
    // The work area starts at 50,40, so a window placed at the screen's origin would fail the
    // checks of the outer rectangle.
    display.workArea = RECT{50, 40, 1024, 738};
    Choose(false);
    const CPixelFormat screen(kPixelFormatR5G6B5);
    Window().Open(320, 240, &screen, 0, nullptr, kTitle);
    const HWND w = Window().GetWindow();
    const DWORD style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0u);
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_EQ(style & WS_POPUP, 0u);
    RECT client{}, outer{};
    ::GetClientRect(w, &client);
    GetWindowRect(w, &outer);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    EXPECT_GE(outer.left, 50);
    EXPECT_GE(outer.top, 40);
    // This rectangle is in screen coordinates, so the width is a difference and not simply the
    // right edge.
    const RECT& screenClient = Window().GetClientRect();
    EXPECT_EQ(screenClient.right - screenClient.left, 320);

    // The largest width and the smallest height are both those of the present outer size, which
    // keeps the user from resizing the window.
    MINMAXINFO info{};
    SendMessageA(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMaxTrackSize.x, outer.right - outer.left);
    EXPECT_EQ(info.ptMinTrackSize.y, outer.bottom - outer.top);
    EXPECT_EQ(SendMessageA(w, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(SendMessageA(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    // The system uses the low four bits of this command itself, so they have to be masked off
    // before comparing; the added 2 checks that.
    EXPECT_EQ(SendMessageA(w, WM_SYSCOMMAND, SC_MONITORPOWER | 2, 0), 0);
    EXPECT_TRUE(IsWindow(w));

    // The system cursor is hidden over the active window.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    // Set by hand in place of an activation, since the cursor is hidden over an active window. The
    // 1 passed next is HTCLIENT, the pointer over the client area.
    Window().m_Active = true;
    SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), 1);
    EXPECT_FALSE(HostIsCursorVisible());
}

namespace
{
class WindowFlip : public DisplayFixture
{
protected:
    void Open(u32 flags)
    {
        Choose(false);
        const CPixelFormat screen(kPixelFormatR5G6B5);
        Window().Open(640, 480, &screen, flags, nullptr, kTitle);
        display.ClearCalls();
    }
};
} // namespace

TEST_F(WindowFlip, WindowedBlitsIntoTheClientArea)
{
    Open(0);
    Clear(&BackSurface, CColor(0xFF00FF00));
    Window().Flip();
    const auto blits = display.CallsOf("Blt");
    // The first is the fill made by Clear, the second the copy to the primary.
    ASSERT_EQ(blits.size(), 2u);
    const RECT& client = Window().GetClientRect();
    EXPECT_EQ(blits[1].object.substr(0, 7), "Primary");
    // The primary covers the whole desktop, so the target rectangle is the client area in screen
    // coordinates.
    EXPECT_EQ(blits[1].Arg(0), static_cast<u64>(client.left));
    EXPECT_EQ(blits[1].Arg(3), static_cast<u64>(client.bottom));
    EXPECT_EQ(display.lastFrame.width, 640u);
    // Pure green keeps its full 0xFF because the windowed surfaces have the desktop's 32 bits and
    // not the 16 asked for.
    EXPECT_EQ(display.lastFrame.pixels[0], 0x00FF00u);
    // A paint presents the last frame again; minimized, nothing happens.
    display.ClearCalls();
    SendMessageA(Window().GetWindow(), WM_PAINT, 0, 0);
    EXPECT_EQ(display.Count("Blt"), 1u);
    HostSetWindowMinimized(Window().GetWindow(), true);
    EXPECT_TRUE(Window().IsMinimized());
    display.ClearCalls();
    Window().Flip();
    EXPECT_EQ(display.Count("Blt"), 0u);
}

TEST_F(WindowFlip, FullScreenFlipsAndRetriesAfterALoss)
{
    Open(kWindowFullScreen);
    // The failures are used up in turn: one loss, then two busy answers. The loss alone calls for
    // a restore; each failure costs a further Flip, four in all, and the frame is presented once.
    display.Fail("Flip", DDERR_SURFACELOST, 1);
    display.Fail("Flip", DDERR_SURFACEBUSY, 2);
    Window().Flip();
    EXPECT_EQ(Calls({"Flip", "RestoreAllSurfaces"}),
              (std::vector<std::string>{"Primary.Flip", "DirectDraw.RestoreAllSurfaces", "Primary.Flip", "Primary.Flip",
                                        "Primary.Flip"}));
    EXPECT_EQ(display.presents, 1u);
}

TEST_F(WindowFlip, LossesThatDoNotEndDropTheFrameAfterBoundedRetries)
{
    Open(kWindowFullScreen);
    CaptureTrace();
    display.Fail("Flip", DDERR_SURFACELOST, kFlipRestoreTries); // lost at every try of this Flip
    Window().Flip();
    EXPECT_EQ(display.Count("Flip"), static_cast<std::size_t>(kFlipRestoreTries));
    // One fewer than the flips, since after the last try there is no flip left for a restore to
    // serve.
    EXPECT_EQ(display.Count("RestoreAllSurfaces"), static_cast<std::size_t>(kFlipRestoreTries - 1));
    EXPECT_NE(host.system.DebugText().find("frame dropped"), std::string::npos);
    display.ClearCalls();
    // With -1 the failure does not end, so the bound alone stops the retries. A busy surface is
    // not lost, hence no restore.
    display.Fail("Flip", DDERR_SURFACEBUSY, -1);
    EXPECT_NO_THROW(Window().Flip());
    EXPECT_EQ(display.Count("Flip"), static_cast<std::size_t>(kFlipBusyTries));
    EXPECT_EQ(display.Count("RestoreAllSurfaces"), 0u);
}

TEST_F(WindowFlip, OtherFailuresAreReported)
{
    Open(kWindowFullScreen | kWindowSystemBackSurface);
    // Limited to the primary: with a system back surface the frame is copied there and not
    // flipped, so the failure hits the copy made by Flip.
    display.Fail("Blt", DDERR_GENERIC, 1, "Primary");
    try
    {
        Window().Flip();
        FAIL();
    }
    catch (const Halcyte::CDirectDrawException& e)
    {
        EXPECT_STREQ(e.what(), "Direct Draw (DDERR_GENERIC) : CDirectDrawWindow::Flip\n");
    }
    // With its own back surface a full-screen display copies it whole.
    display.ClearCalls();
    Window().Flip();
    const auto blits = display.CallsOf("Blt");
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].Arg(2), 640u);
}

TEST_F(DisplayFixture, ClearUsesTheViewportWhenThereIsOne)
{
    Choose();
    const CPixelFormat screen(kPixelFormatR5G6B5), depth(kPixelFormatD16);
    Window().Open(320, 240, &screen, kWindowDirect3D, &depth, kTitle);
    display.ClearCalls();
    Window().Clear(CColor(0xFF123456), false);
    // True clears the depth alone and keeps the picture, so the pixel read at the end still has
    // the colour of the first clear.
    Window().Clear(CColor(0), true);
    const auto clears = display.CallsOf("Clear2");
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0].Arg(0), 1u);
    EXPECT_EQ(clears[0].Arg(1), static_cast<u64>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    EXPECT_EQ(clears[0].Arg(2), 0xFF123456u);
    EXPECT_EQ(clears[0].Arg(3), 0x3F800000u); // z 1.0
    EXPECT_EQ(clears[1].Arg(1), static_cast<u64>(D3DCLEAR_ZBUFFER));
    // The recording device clears the memory too (a windowed display has the
    // desktop's 32 bits).
    BackSurface.flags |= kImageLockRead;
    BackSurface.Lock(0);
    EXPECT_EQ(*reinterpret_cast<const u32*>(BackSurface.PixelAddress(5, 5)) & 0xFFFFFF, 0x123456u);
    BackSurface.flags &= kImageUnlockMask;
    BackSurface.Unlock();
}

namespace
{
class WindowActivation : public DisplayFixture
{
protected:
    // The listener is installed before the opening and the program activated after it, so a test
    // starts active, with one activation counted and an empty call list.
    void Open(u32 flags)
    {
        Choose(false);
        s_Activations = 0;
        const CWindowFunctionListener listener(&CountActivation);
        ActivationListener = listener;
        const CPixelFormat screen(kPixelFormatR5G6B5);
        Window().Open(640, 480, &screen, flags, nullptr, kTitle);
        HostSetApplicationActive(true);
        display.ClearCalls();
    }
    CNullDirectInputDevice& keyboard = input.input.Keyboard();
    CNullDirectInputDevice& mouse = input.input.Mouse();
};
} // namespace

TEST_F(WindowActivation, LeavingAndComingBack)
{
    Open(kWindowFullScreen);
    ASSERT_EQ(s_Activations, 1);
    EXPECT_TRUE(Window().IsActive());
    EXPECT_TRUE(Window().TestCooperativeLevel());
    // The opening acquires the keyboard too, so the later count is compared with this one.
    const int acquired = keyboard.acquireCalls;
    HostSetApplicationActive(false);
    EXPECT_FALSE(Window().IsActive());
    EXPECT_EQ(s_Activations, 2);
    EXPECT_EQ(keyboard.unacquireCalls, 1);
    EXPECT_EQ(mouse.unacquireCalls, 1);
    display.ClearCalls();
    EXPECT_FALSE(Window().TestCooperativeLevel());
    EXPECT_EQ(display.Count("TestCooperativeLevel"), 0u) << "not asked while inactive";

    // Lost while away, as happens when another program takes the screen. Coming back tests the
    // level, restores the surfaces and clears the back buffer, in that order, since a restored
    // surface does not get its old picture back.
    display.LoseSurfaces();
    HostSetApplicationActive(true);
    EXPECT_EQ(keyboard.acquireCalls, acquired + 1);
    EXPECT_EQ(Calls({"TestCooperativeLevel", "RestoreAllSurfaces", "Blt"}),
              (std::vector<std::string>{"DirectDraw.TestCooperativeLevel", "DirectDraw.RestoreAllSurfaces",
                                        "Back.Blt"}));
    EXPECT_EQ(s_Activations, 3);
    EXPECT_EQ(PrimarySurface->IsLost(), DD_OK);
}

TEST_F(WindowActivation, AnUnavailableLevelIsWaitedForBoundedAndFinishedByALaterTest)
{
    Open(kWindowFullScreen);
    HostSetApplicationActive(false);
    const int before = s_Activations;
    display.ClearCalls();
    // The activation itself uses up kActivationTries of the refusals and then gives in, which
    // leaves three for the later tests.
    display.Fail("TestCooperativeLevel", DDERR_NOEXCLUSIVEMODE, kActivationTries + 3);
    HostSetApplicationActive(true);
    EXPECT_EQ(display.Count("TestCooperativeLevel"), static_cast<std::size_t>(kActivationTries));
    EXPECT_EQ(display.Count("RestoreAllSurfaces"), 0u);
    EXPECT_EQ(s_Activations, before);
    // While this is true the restore and the call of the listener are still owed; the first test
    // that succeeds does both, once.
    EXPECT_TRUE(Window().IsActivationPending());
    // The frames' tests carry on: three more refusals, then the level is back.
    EXPECT_FALSE(Window().TestCooperativeLevel());
    EXPECT_FALSE(Window().TestCooperativeLevel());
    EXPECT_FALSE(Window().TestCooperativeLevel());
    EXPECT_TRUE(Window().TestCooperativeLevel());
    EXPECT_EQ(display.Count("RestoreAllSurfaces"), 1u);
    EXPECT_EQ(s_Activations, before + 1);
    EXPECT_FALSE(Window().IsActivationPending());
    EXPECT_TRUE(Window().TestCooperativeLevel());
    EXPECT_EQ(display.Count("RestoreAllSurfaces"), 1u);
}

TEST_F(WindowActivation, AnotherAnswerEndsTheActivationWithoutARestore)
{
    Open(0);
    HostSetApplicationActive(false);
    const int before = s_Activations;
    // A wrong mode is not waited for: one such answer drops the activation, with no restore, no
    // call of the listener and nothing left pending.
    display.Fail("TestCooperativeLevel", DDERR_WRONGMODE, 1);
    HostSetApplicationActive(true);
    EXPECT_EQ(display.Count("RestoreAllSurfaces"), 0u);
    EXPECT_EQ(s_Activations, before);
    EXPECT_FALSE(Window().IsActivationPending());
}

TEST_F(WindowActivation, TheOtherModesWaitingAnswerEndsTheActivationToo)
{
    // Only the answer of the display's own mode is waited for: a windowed
    // display is not waiting for the exclusive mode, nor a full-screen one
    // for the desktop.
    const struct
    {
        u32 flags;
        HRESULT answer;
    } cases[] = {{0, DDERR_NOEXCLUSIVEMODE}, {kWindowFullScreen, DDERR_EXCLUSIVEMODEALREADYSET}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        Open(c.flags);
        HostSetApplicationActive(false);
        const int before = s_Activations;
        display.ClearCalls();
        display.Fail("TestCooperativeLevel", c.answer, 1);
        HostSetApplicationActive(true);
        EXPECT_EQ(display.Count("TestCooperativeLevel"), 1u);
        EXPECT_FALSE(Window().IsActivationPending());
        // The level is available by now, but with nothing pending the test just answers and does
        // not make up for the restore.
        EXPECT_TRUE(Window().TestCooperativeLevel());
        EXPECT_EQ(display.Count("RestoreAllSurfaces"), 0u);
        EXPECT_EQ(s_Activations, before);
        // Each round takes the whole display down and leaves the program inactive, so the next
        // Open does not inherit its state.
        window.reset();
        ShutdownDirectX();
        HostSetApplicationActive(false);
    }
}

TEST_F(DisplayFixture, ActivationWhileOpeningTouchesNoDevice)
{
    Choose(false);
    CNullDirectInputDevice& keyboard = input.input.Keyboard();
    s_Activations = 0;
    const CWindowFunctionListener listener(&CountActivation);
    ActivationListener = listener;
    // The program is activated in the middle of the opening.
    display.answer = [](const CHostCall& c) -> std::optional<HRESULT> {
        // CreateSurface falls inside Open, so the activation arrives when the display is half
        // built; the nullopt then lets the call go on as usual.
        if (c.method == "CreateSurface")
            HostSetApplicationActive(true);
        return std::nullopt;
    };
    const CPixelFormat screen(kPixelFormatR5G6B5);
    Window().Open(320, 240, &screen, 0, nullptr, kTitle);
    display.answer = nullptr;
    EXPECT_TRUE(Window().IsActive());
    // The window notes that it is active, but neither tells the listener nor acquires the input
    // devices, since the opening has not finished with them.
    EXPECT_EQ(s_Activations, 0);
    EXPECT_EQ(keyboard.acquireCalls, 1); // only the opening's own
}

TEST_F(DisplayFixture, TheDestructorShutsDirectXDownAndDestroysTheWindow)
{
    Choose();
    const CPixelFormat screen(kPixelFormatR5G6B5), depth(kPixelFormatD16);
    Window().Open(640, 480, &screen, kWindowFullScreen | kWindowDirect3D, &depth, kTitle);
    const HWND w = Window().GetWindow();
    EXPECT_EQ(CDirectDrawWindow::GetInstance(), window.get());
    window.reset();
    EXPECT_EQ(CDirectDrawWindow::GetInstance(), nullptr);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(DirectDrawObject, nullptr);
    EXPECT_EQ(Direct3DObject, nullptr);
    EXPECT_EQ(Direct3DDevice, nullptr);
    EXPECT_EQ(Direct3DViewport, nullptr);
    EXPECT_EQ(PrimarySurface, nullptr);
    EXPECT_EQ(ZBuffer, nullptr);
    EXPECT_EQ(CDirect3D::GetCurrentDevice(), nullptr);
    EXPECT_TRUE(CMemoryDirectDraw::LiveObjects().empty());
    // WM_DESTROY posted the quit message.
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
}

TEST_F(DisplayFixture, ADesktopChangeUnderAWindowedDisplayIsTold)
{
    Choose(false);
    int changes = 0;
    // The listener takes a lambda without captures, so the local counter is reached through this
    // static pointer, which is valid while the test runs.
    static int* s_Changes;
    s_Changes = &changes;
    const CWindowFunctionListener listener([](CDirectDrawWindow*) { ++*s_Changes; });
    DisplayChangeListener = listener;
    const CPixelFormat screen(kPixelFormatR5G6B5);
    Window().Open(320, 240, &screen, 0, nullptr, kTitle);
    // Set after the opening so that the first WM_DISPLAYCHANGE meets it: that message asks for the
    // level, learns of the wrong mode and tells the listener. The second gets the normal answer
    // and tells nobody.
    display.Fail("TestCooperativeLevel", DDERR_WRONGMODE, 1);
    display.ClearCalls();
    SendMessageA(Window().GetWindow(), WM_DISPLAYCHANGE, 32, 0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(display.Count("Blt"), 1u);
    SendMessageA(Window().GetWindow(), WM_DISPLAYCHANGE, 32, 0);
    EXPECT_EQ(changes, 1);
}

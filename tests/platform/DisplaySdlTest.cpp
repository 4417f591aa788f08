// The display window on the real display, over SDL's dummy video driver: it
// opens, clears, draws, flips, and the presented frame reads back.
#include "graphics/Draw.h"
#include "host/DirectInput.null.h"
#include "host/Display.h"
#include "platform/Direct3D.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectInput.h"
#include "platform/DirectXVersion.h"
#include "platform/DisplayReport.h"
#include "platform/Input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
class DisplaySdlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        HostResetWindows();
        SetDirectXVersion(0x700, 2);
        CDirectDraw::ResetDrivers();
        window = std::make_unique<CDirectDrawWindow>();
    }
    void TearDown() override
    {
        window.reset();
        ShutdownDirectX();
        CDirectDraw::ResetDrivers();
        WindowEvent.Stop();
        Keyboard.Release();
        Mouse.Release();
        CDirectInput::Reset();
        ResetInputState();
        HostResetWindows();
    }
    bool Read(std::vector<u32>& pixels, u32& w, u32& h)
    {
        return GetHostDisplay().ReadPresentedFrame(window->GetWindow(), pixels, w, h);
    }
    // The native window of the display window: the newest SDL window (the
    // set-up destroyed those of the tests before).
    static SDL_Window* Native()
    {
        SDL_Window* newest = nullptr;
        for (Uint32 id = 1; id < 4096; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id))
                newest = w;
        return newest;
    }
    // A windowed 64 x 48 software display, shown (the tests' program starts
    // hidden); its native window in `native`.
    void OpenShown(SDL_Window*& native)
    {
        ASSERT_TRUE(ReportDisplayMode("display", 64, 48));
        const CPixelFormat screen(kPixelFormatR5G6B5);
        window->Open(64, 48, &screen, 0, nullptr, "Halcyte");
        ShowWindow(window->GetWindow(), SW_SHOW);
        native = Native();
        ASSERT_NE(native, nullptr);
        ASSERT_TRUE(SDL_GetWindowFlags(native) & SDL_WINDOW_SHOWN);
    }
    // A window event as the desktop sends it, then one pass of the pump.
    static void Desktop(SDL_Window* native, Uint8 event)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(native);
        e.window.event = event;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        DispatchMessages();
    }
    // The back surface filled with one colour, flipped, and the middle of
    // the presented frame (all ones when none was ever presented).
    u32 FlipColour(u32 argb)
    {
        window->Clear(CColor(argb), false);
        window->Flip();
        std::vector<u32> pixels;
        u32 w = 0, h = 0;
        if (!Read(pixels, w, h) || pixels.empty())
            return 0xFFFFFFFFu;
        return pixels[(h / 2) * w + w / 2];
    }
    CScopedNullDirectInput input;
    std::unique_ptr<CDirectDrawWindow> window;
};
} // namespace

TEST_F(DisplaySdlTest, AWindowedSoftwareDisplayShowsItsBackSurface)
{
    ASSERT_TRUE(ReportDisplayMode("display", 64, 48));
    const CPixelFormat screen(kPixelFormatR5G6B5);
    window->Open(64, 48, &screen, 0, nullptr, "Halcyte");
    EXPECT_FALSE(window->IsFullScreen());
    // A windowed display takes the desktop's format.
    EXPECT_EQ(BackSurface.format.bitsPerPixel, 32u);
    window->Clear(CColor(0xFF3366CC), false);
    BackSurface.flags |= kImageLockOuter | kImageLockWrite;
    BackSurface.Lock(0);
    const CRect corner(0, 0, 9, 9);
    const CColor red(0xFFFF0000);
    FillRect(&BackSurface, &corner, &red);
    BackSurface.flags &= kImageUnlockMask;
    BackSurface.Unlock();
    window->Flip();

    std::vector<u32> pixels;
    u32 w = 0, h = 0;
    ASSERT_TRUE(Read(pixels, w, h));
    ASSERT_EQ(w, 64u);
    ASSERT_EQ(h, 48u);
    EXPECT_EQ(pixels[0], 0xFF0000u);
    EXPECT_EQ(pixels[9 * w + 9], 0xFF0000u);
    EXPECT_EQ(pixels[9 * w + 10], 0x3366CCu);
    EXPECT_EQ(pixels[47 * w + 63], 0x3366CCu);
}

TEST_F(DisplaySdlTest, AFullScreenDirect3DDisplayDrawsWithTheSoftwareDevice)
{
    ASSERT_TRUE(ReportZBufferFormats("display", "Direct3D HAL"));
    const CPixelFormat screen(kPixelFormatX8R8G8B8), depth(kPixelFormatD16);
    window->Open(640, 480, &screen, kWindowFullScreen | kWindowDirect3D, &depth, "Halcyte");
    ASSERT_NE(Direct3DDevice, nullptr);
    ASSERT_NE(ZBuffer, nullptr);
    window->Clear(CColor(0xFF000000), false);
    Direct3DDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    Direct3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    Direct3DDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    D3DTLVERTEX2 v[3] = {{320, 40, 0.5f, 1, 0xFF00FF00, 0, 0, 0, 0, 0},
                         {600, 440, 0.5f, 1, 0xFF00FF00, 0, 0, 0, 0, 0},
                         {40, 440, 0.5f, 1, 0xFF00FF00, 0, 0, 0, 0, 0}};
    ASSERT_EQ(Direct3DDevice->BeginScene(), 0);
    ASSERT_EQ(Direct3DDevice->DrawPrimitive(D3DPT_TRIANGLELIST, kEngineVertexFormat, v, 3,
                                            D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT),
              0);
    ASSERT_EQ(Direct3DDevice->EndScene(), 0);
    window->Flip();

    std::vector<u32> pixels;
    u32 w = 0, h = 0;
    ASSERT_TRUE(Read(pixels, w, h));
    ASSERT_GT(w, 0u);
    ASSERT_GT(h, 0u);
    // The mode is scaled onto the screen: the middle of the triangle is in
    // the middle of the screen, the top corners are outside it.
    EXPECT_EQ(pixels[(h * 6 / 10) * w + w / 2], 0x00FF00u);
    EXPECT_EQ(pixels[2 * w + 2], 0u);
    EXPECT_EQ(pixels[2 * w + w - 3], 0u);
}

// A minimised window comes back. The desktop hides the native window as it
// minimises it; nothing of that is pushed back to SDL (no show, no second
// minimise), and the first sign that it is back (shown, exposed, focused or
// restored: a desktop without a window manager sends no restored event)
// makes the window restored, so that the next Flip presents again.
class MinimisedDisplay : public DisplaySdlTest, public ::testing::WithParamInterface<Uint8>
{
};

TEST_P(MinimisedDisplay, ComesBackAndTheNextFlipPresents)
{
    SDL_Window* native = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShown(native));
    EXPECT_EQ(FlipColour(0xFFFF0000), 0xFF0000u);

    SDL_HideWindow(native); // as the desktop unmaps it
    Desktop(native, SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_TRUE(window->IsMinimized());
    EXPECT_TRUE(IsIconic(window->GetWindow()));
    EXPECT_FALSE(SDL_GetWindowFlags(native) & SDL_WINDOW_SHOWN) << "SDL's own report pushed back";
    EXPECT_EQ(FlipColour(0xFF00FF00), 0xFF0000u) << "a minimised window presents nothing";

    // As the desktop maps it again. SDL queues its own shown event for
    // that, which is dropped: each row tests its own sign alone.
    SDL_ShowWindow(native);
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
    DispatchMessages();
    ASSERT_TRUE(window->IsMinimized()) << "back without a sign";
    Desktop(native, GetParam());
    EXPECT_FALSE(window->IsMinimized());
    EXPECT_FALSE(IsIconic(window->GetWindow()));
    EXPECT_EQ(FlipColour(0xFF0000FF), 0x0000FFu);
}

INSTANTIATE_TEST_SUITE_P(Signs, MinimisedDisplay,
                         ::testing::Values(Uint8(SDL_WINDOWEVENT_RESTORED), Uint8(SDL_WINDOWEVENT_SHOWN),
                                           Uint8(SDL_WINDOWEVENT_EXPOSED), Uint8(SDL_WINDOWEVENT_FOCUS_GAINED)),
                         [](const auto& info) {
                             switch (info.param)
                             {
                             case SDL_WINDOWEVENT_RESTORED:
                                 return std::string("Restored");
                             case SDL_WINDOWEVENT_SHOWN:
                                 return std::string("Shown");
                             case SDL_WINDOWEVENT_EXPOSED:
                                 return std::string("Exposed");
                             default:
                                 return std::string("Focused");
                             }
                         });

// The program's own minimise and restore: the window is minimised and comes
// back shown, and the next Flip presents.
TEST_F(DisplaySdlTest, TheProgramsOwnMinimiseReachesTheNativeWindow)
{
    SDL_Window* native = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShown(native));
    // The dummy driver cannot minimise: the window stays as SDL has it,
    // and the program's record follows the program.
    ShowWindow(window->GetWindow(), SW_MINIMIZE);
    EXPECT_TRUE(window->IsMinimized());
    EXPECT_EQ(FlipColour(0xFFFF0000), 0xFFFFFFFFu) << "nothing presented while minimised";
    ShowWindow(window->GetWindow(), SW_RESTORE);
    EXPECT_FALSE(window->IsMinimized());
    EXPECT_TRUE(SDL_GetWindowFlags(native) & SDL_WINDOW_SHOWN);
    EXPECT_EQ(FlipColour(0xFF00FF00), 0x00FF00u);
}

// SDL's queue never fills with input: the input devices take it through
// their watch, and the pump drops what they have seen. After more motion
// than the queue holds, the desktop's quit request still reaches the window
// procedure as WM_CLOSE.
namespace
{
bool s_Closed = false;
WNDPROC s_Previous = nullptr;
LRESULT WatchClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
    {
        s_Closed = true;
        return 0;
    }
    return CallWindowProcA(s_Previous, window, message, wParam, lParam);
}
} // namespace

TEST_F(DisplaySdlTest, AfterSeventyThousandMotionsTheQuitRequestArrives)
{
    SDL_Window* native = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShown(native));
    s_Closed = false;
    s_Previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window->GetWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchClose)));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(native);
    motion.motion.xrel = 1;
    // A few minutes of moving the mouse, a frame's worth between pumps.
    for (int frame = 0; frame < 700; ++frame)
    {
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(SDL_PushEvent(&motion), 1) << "refused at frame " << frame;
        DispatchMessages();
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    DispatchMessages();
    EXPECT_TRUE(s_Closed);
    SetWindowLongPtrA(window->GetWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_Previous));
}

// Full screen on a desktop that does not grant the full-screen request (a
// bare X server: no window manager): the window itself covers the screen,
// so the screen-sized picture is presented whole, not its top-left part in a
// window still of its windowed size.
TEST_F(DisplaySdlTest, AFullScreenWindowCoversTheScreenWithoutTheDesktopsGrant)
{
    SDL_Window* native = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShown(native));
    SDL_Rect bounds{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    ASSERT_GT(bounds.w, 64);
    // The display made again, full screen, as the core re-creates it.
    ShutdownDirectX();
    ASSERT_TRUE(ReportDisplayMode("display", 640, 480));
    const CPixelFormat screen(kPixelFormatR5G6B5);
    window->Open(640, 480, &screen, kWindowFullScreen, nullptr, "Halcyte");
    ASSERT_TRUE(window->IsFullScreen());

    SDL_SetWindowFullscreen(native, 0); // the desktop's answer: not granted
    int x = -1, y = -1, w = 0, h = 0;
    SDL_GetWindowPosition(native, &x, &y);
    SDL_GetWindowSize(native, &w, &h);
    EXPECT_EQ(x, bounds.x);
    EXPECT_EQ(y, bounds.y);
    EXPECT_EQ(w, bounds.w);
    EXPECT_EQ(h, bounds.h);
}

// The player's own window on the null display: playback through a DIB
// section (output mode 1) or the DirectDraw library, the display switch and
// its restore, the presentation thread, failures, and the DirectX level check.
#include "host/Display.null.h"
#include "host/MessageBox.null.h"
#include "host/Module.h"
#include "host/Print.h"
#include "host/System.h"
#include "host/Timers.null.h"
#include "host/Window.h"
#include "media/ddraw/DirectDrawManager.h"
#include "media/video/HnmFile.h"
#include "media/video/HnmPlayer.h"
#include "media/HnmTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Frames with a one-byte "IX" chunk each.
std::vector<u8> MakeVideo(u16 width, u16 height, u32 frames)
{
    CHnmWriter writer;
    writer.header.width = width;
    writer.header.height = height;
    writer.header.frameDuration = 8; // 25 frames a second
    for (u32 n = 0; n < frames; ++n)
    {
        const u8 byte = u8(n);
        writer.BeginFrame();
        writer.AddChunk("IX", 0, &byte, 1);
        writer.EndFrame();
    }
    return writer.Bytes();
}

class HnmPlayerWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSA c{};
        c.lpfnWndProc = &Procedure;
        c.lpszClassName = "Game Window";
        ASSERT_NE(RegisterClassA(&c), 0);
        parent = CreateWindowExA(0, "Game Window", "game", WS_OVERLAPPEDWINDOW, 20, 10, 700, 560, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        ShowWindow(parent, SW_SHOW);
    }
    void TearDown() override { player.Destroy(); }

    i32 PlayMemory(const std::vector<u8>& bytes, i32 frameLimit = 0)
    {
        file = bytes;
        EXPECT_TRUE(player.SetSource(kHnmSourceMemory, nullptr, file.size()));
        return player.PlayInWindow(reinterpret_cast<const char*>(file.data()), parent, frameLimit);
    }
    // One frame step, and the presentation thread's answer to it.
    bool TickAndPresent()
    {
        const u32 before = display.presentCount.load();
        timers.timers.Advance(player.GetTimerPeriod());
        return WaitUntil([&] { return display.presentCount.load() > before; });
    }
    // The first tick after a start only clears the skip mark.
    void SkipFirstTick() { timers.timers.Advance(player.GetTimerPeriod()); }

    CScopedNullMessageBox box;
    CScopedNullDisplay scoped;
    CNullHostDisplay& display = scoped.display;
    CScopedNullTimers timers;
    HWND parent = nullptr;
    CHnmPlayer player;
    std::vector<u8> file;
};
} // namespace

TEST_F(HnmPlayerWindowTest, AFileThatFailsToOpenGivesTwoWithoutAWindow)
{
    EXPECT_EQ(player.PlayInWindow("/no/such/video.hnm", parent, 0), kHnmErrOpen);
    EXPECT_EQ(player.GetLastError(), kHnmErrOpen); // Open's own
    EXPECT_EQ(display.windows.size(), 1u);
    EXPECT_FALSE(player.IsOpen());

    // A header cut short: Open's code stays the last error, PlayInWindow says 2.
    std::vector<u8> cut = MakeVideo(16, 8, 2);
    cut.resize(20);
    EXPECT_EQ(PlayMemory(cut), kHnmErrOpen);
    EXPECT_EQ(player.GetLastError(), kHnmErrRead);
    EXPECT_EQ(display.windows.size(), 1u);
}

struct GdiCase
{
    const char* name;
    u16 width, height;
    bool windowed;      // asked for before playing
    bool displayRefuses;
    bool switched;      // the display takes the video's size while it plays
};

class HnmPlayerGdiTest : public HnmPlayerWindowTest, public ::testing::WithParamInterface<GdiCase>
{
};

TEST_P(HnmPlayerGdiTest, PlaysThroughADibSectionInAChildWindow)
{
    const GdiCase& c = GetParam();
    if (c.windowed)
    {
        ASSERT_TRUE(player.SetWindowed(true, 3, 4));
    }
    if (c.displayRefuses)
        display.Fail("ChangeDisplaySettingsA", DISP_CHANGE_FAILED);
    // No DirectDraw library given: the automatic choice is GDI.
    ASSERT_EQ(PlayMemory(MakeVideo(c.width, c.height, 20)), kHnmOk);
    EXPECT_EQ(player.GetLastError(), kHnmOk);
    EXPECT_EQ(player.GetUseDirectX(), 0);

    HWND window = player.GetWindow();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(GetParent(window), parent);
    EXPECT_NE(GetWindowLongA(window, GWL_STYLE) & WS_CHILD, 0);
    EXPECT_NE(GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_NE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    char name[32];
    GetClassNameA(window, name, sizeof name);
    EXPECT_STREQ(name, "Game Window");
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, c.width);
    EXPECT_EQ(client.bottom, c.height);
    EXPECT_EQ(GetFocus(), parent);

    HBITMAP dib = player.GetDibSection();
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->bitsPerPixel, 16u);
    EXPECT_TRUE(dib->topDown);
    EXPECT_EQ(dib->width, c.width);
    EXPECT_EQ(dib->height, c.height);

    EXPECT_EQ(player.IsWindowed(), !c.switched);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.switched ? c.width : 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.switched ? c.height : 768);

    // A picture written under the output lock reaches the window with the
    // next frame.
    {
        std::lock_guard<std::mutex> hold(player.GetOutputLock());
        for (u32 y = 0; y < dib->height; ++y)
            for (u32 x = 0; x < dib->width; ++x)
                reinterpret_cast<u16*>(dib->Row(y))[x] = y == 0 && x == 0 ? 0x7C00 : 0x001F;
    }
    SkipFirstTick();
    ASSERT_TRUE(TickAndPresent());

    player.Close();
    EXPECT_FALSE(IsWindow(window)); // the presentation thread's last act
    EXPECT_EQ(player.GetWindow(), nullptr);
    EXPECT_EQ(player.GetDibSection(), nullptr);
    EXPECT_EQ(display.lastFrame.window, window);
    ASSERT_EQ(display.lastFrame.width, c.width);
    ASSERT_EQ(display.lastFrame.height, c.height);
    EXPECT_EQ(display.lastFrame.pixels[0], 0xFF0000u);
    EXPECT_EQ(display.lastFrame.pixels.back(), 0x0000FFu);
    // The desktop's size is back, whether or not it was switched.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_FALSE(display.fullScreen);
    // The parent has its place back.
    RECT parentRect{};
    GetWindowRect(parent, &parentRect);
    EXPECT_EQ(parentRect.left, 20);
    EXPECT_EQ(parentRect.top, 10);
}

const GdiCase kGdiCases[] = {
    {"SwitchedToTheVideosSize", 640, 480, false, false, true},
    {"ASizeTheDisplayHasNotPlaysWindowed", 16, 8, false, false, false},
    {"ARefusedSwitchPlaysWindowed", 640, 480, false, true, false},
    {"WindowedAskedFor", 640, 480, true, false, false},
};
INSTANTIATE_TEST_SUITE_P(Gdi, HnmPlayerGdiTest, ::testing::ValuesIn(kGdiCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HnmPlayerWindowTest, AWindowedPlayerSitsAtItsPositionInTheParent)
{
    ASSERT_TRUE(player.SetWindowed(true, 3, 4));
    ASSERT_EQ(PlayMemory(MakeVideo(16, 8, 4)), kHnmOk);
    POINT p{0, 0}, c{0, 0};
    ClientToScreen(parent, &p);
    ClientToScreen(player.GetWindow(), &c);
    EXPECT_EQ(c.x, p.x + 3);
    EXPECT_EQ(c.y, p.y + 4);
    EXPECT_EQ(display.Count("ChangeDisplaySettingsA"), 0u);
}

TEST_F(HnmPlayerWindowTest, CloseWhilePlayingEndsThePresentationThreadAndRestoresTheDisplay)
{
    ASSERT_TRUE(player.SetLoop(true));
    ASSERT_EQ(PlayMemory(MakeVideo(640, 480, 4)), kHnmOk);
    HWND window = player.GetWindow();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    // One frame shown: the thread is in its loop, waiting for the next.
    SkipFirstTick();
    ASSERT_TRUE(TickAndPresent());
    // No other frame comes: the thread sees "hRun" reset after its bounded
    // wait.
    player.Close();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    const auto changes = display.CallsOf("ChangeDisplaySettingsA");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].Arg(0), 640u);
    EXPECT_EQ(changes[1].Arg(0), 1024u);
    EXPECT_EQ(changes[1].Arg(1), 768u);
    // A second Close restores nothing more.
    player.Close();
    EXPECT_EQ(display.Count("ChangeDisplaySettingsA"), 2u);
}

TEST_F(HnmPlayerWindowTest, TheFrameLimitIsApplied)
{
    ASSERT_EQ(PlayMemory(MakeVideo(16, 8, 10), 3), kHnmOk);
    EXPECT_EQ(player.GetFrameCount(), 3);
}

// ---- the DirectDraw road --------------------------------------------------

TEST_F(HnmPlayerWindowTest, TheDirectDrawRoadOpensTheScreenAndPresentsTheSurfaceRecord)
{
    ASSERT_EQ(player.Init(kHnmPlayerVersion, 2, nullptr, nullptr), kHnmOk);
    DirectDrawManager* dd = player.GetDirectDrawManager();
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(PlayMemory(MakeVideo(640, 480, 20)), kHnmOk) << player.GetLastError();
    EXPECT_EQ(player.GetUseDirectX(), 1);
    EXPECT_EQ(dd->IsOpen(), 1u);
    EXPECT_EQ(dd->GetWaitVerticalBlank(), 0u);
    HWND window = player.GetWindow();
    ASSERT_TRUE(IsWindow(window));
    // Full screen: a window of no style bits, the screen set to the video's
    // size in 16 bits, on the parent.
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & WS_CHILD, 0);
    const auto levels = display.CallsOf("SetCooperativeLevel");
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.back().Arg(0), u64(reinterpret_cast<std::uintptr_t>(parent)));
    const auto modes = display.CallsOf("SetDisplayMode");
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.back().args, (std::vector<u64>{640, 480, 16, 0}));
    EXPECT_EQ(player.GetDibSection(), nullptr);

    SkipFirstTick();
    display.ClearCalls();
    ASSERT_TRUE(TickAndPresent());
    player.Close();
    // The record's surface was blitted to the back surface, then presented.
    const std::vector<std::string> methods = display.Methods();
    const auto blt = std::find_if(methods.begin(), methods.end(),
                                  [](const std::string& m) { return m.find(".Blt") != std::string::npos; });
    ASSERT_NE(blt, methods.end());
    EXPECT_NE(std::find_if(blt, methods.end(),
                           [](const std::string& m) { return m.find(".Flip") != std::string::npos; }),
              methods.end());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(dd->IsOpen(), 0u); // the library the player made is closed with it
}

TEST_F(HnmPlayerWindowTest, ADirectDrawFailureGivesSevenAndLeavesNoWindow)
{
    ASSERT_EQ(player.Init(kHnmPlayerVersion, 2, nullptr, nullptr), kHnmOk);
    display.Fail("SetDisplayMode", DDERR_INVALIDMODE, -1);
    EXPECT_EQ(PlayMemory(MakeVideo(640, 480, 4)), kHnmErrDirectDraw);
    EXPECT_EQ(player.GetLastError(), kHnmErrDirectDraw);
    EXPECT_EQ(display.windows.size(), 1u); // only the parent
    EXPECT_EQ(player.GetWindow(), nullptr);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(player.IsPlaying());
}

TEST_F(HnmPlayerWindowTest, UsingDirectXWithoutALibraryTakesTheGdiRoad)
{
    ASSERT_TRUE(player.SetUseDirectX(1));
    ASSERT_EQ(PlayMemory(MakeVideo(16, 8, 4)), kHnmOk);
    EXPECT_EQ(player.GetUseDirectX(), 0);
    EXPECT_NE(player.GetDibSection(), nullptr);
    // The style was chosen for DirectX before the library was found missing:
    // a window of its own, no child, which the section is still shown in.
    EXPECT_EQ(GetWindowLongA(player.GetWindow(), GWL_STYLE) & WS_CHILD, 0);
    SkipFirstTick();
    ASSERT_TRUE(TickAndPresent());
    EXPECT_EQ(display.lastFrame.width, 16u);
}

// ---- the DirectX level ----------------------------------------------------

TEST_F(HnmPlayerWindowTest, TheDirectXLevelCheckWantsDirectXSix)
{
    EXPECT_TRUE(CheckDirectXVersion());
    SetHostModuleHidden("DDRAW.DLL", true);
    EXPECT_FALSE(CheckDirectXVersion());
    SetHostModuleHidden("DDRAW.DLL", false);
    EXPECT_EQ(box.box.Boxes().size(), 0u); // the library's own header: no box
}

// Play's set-up holds the lock that a Close from another thread takes, and
// waits there for the reader's first frames. That Close resets "hRun" (here
// before Play's wait can see it set) while the reader waits with a full ring
// for a slot that only the running playback frees (here: it is held once it
// has filled the ring of 4 with 4 of 12 frames). Play's wait ends on the
// close: Play returns while the reader is still held, then the Close.
// Forced: the display switch inside the set-up, after the reader started and
// before Play's wait, waits for the held reader, starts the Close and goes on
// once the Close has reset "hRun".
TEST_F(HnmPlayerWindowTest, CloseFromAnotherThreadWhilePlayWaitsForAFullRingReturnsBoth)
{
    CThreadedNullSystem system;
    CHostSystem* const previousSystem = SetHostSystem(&system);
    file = MakeVideo(16, 8, 12);
    ASSERT_TRUE(player.SetSource(kHnmSourceMemory, nullptr, file.size()));
    ASSERT_EQ(player.Open(reinterpret_cast<const char*>(file.data()), 16), kHnmOk);
    ASSERT_TRUE(player.SetWindowed(false, 0, 0));

    const std::thread::id owner = std::this_thread::get_id();
    std::atomic<std::thread::id> closerId{};
    CLatch readerHeld, releaseReader, played;
    system.onSleep = [&]
    {
        // The reader sleeps once after each frame it reads.
        const std::thread::id self = std::this_thread::get_id();
        if (self == owner || self == closerId.load() || player.GetFramesRead() < 4 || readerHeld.IsSet())
            return;
        readerHeld.Set();
        releaseReader.Wait();
    };
    std::thread closer;
    display.answer = [&](const CHostCall& call) -> std::optional<HRESULT>
    {
        if (call.method != "ChangeDisplaySettingsA" || closer.joinable())
            return std::nullopt;
        EXPECT_TRUE(readerHeld.Wait());
        closer = std::thread(
            [&]
            {
                closerId = std::this_thread::get_id();
                player.Close();
            });
        EXPECT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
        return std::nullopt;
    };
    // Lets the reader go once Play has returned; when Play does not return,
    // after the bound, so that the test ends.
    std::thread watcher(
        [&]
        {
            played.Wait();
            releaseReader.Set();
        });
    player.Play(parent, kHnmOutputWindow, reinterpret_cast<std::uintptr_t>(parent), 4);
    const bool returnedWhileTheReaderWasHeld = !releaseReader.IsSet();
    played.Set();
    watcher.join();
    ASSERT_TRUE(closer.joinable());
    closer.join();
    display.answer = nullptr;
    system.onSleep = nullptr;
    SetHostSystem(previousSystem);

    EXPECT_TRUE(returnedWhileTheReaderWasHeld);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.IsTimerActive());
    // The player opens and plays again.
    ASSERT_EQ(player.Open(reinterpret_cast<const char*>(file.data()), 16), kHnmOk);
    EXPECT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 4), kHnmOk);
}

// Child windows in their parent's client area, DIB sections of 16 and 32
// bits shown in a window with BitBlt, and the screen mode of
// ChangeDisplaySettingsA, on the null display.
#include "host/Display.null.h"
#include "host/Print.h"
#include "host/Window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A window procedure has no access to the fixture, so what it sees goes through this shared list;
// SetUp clears it for each test.
std::vector<std::string> s_Log;

// The entry says "child" when the window still has a parent at the time of WM_DESTROY. The label
// therefore also shows that the link to the parent is intact while the message is handled.
LRESULT Logging(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
        s_Log.push_back(std::string("destroy ") + (GetParent(window) ? "child" : "parent"));
    return DefWindowProcA(window, message, wParam, lParam);
}

class ChildWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Log.clear();
        WNDCLASSA c{};
        c.lpfnWndProc = &Logging;
        c.lpszClassName = "Halcyte Parent";
        ASSERT_NE(RegisterClassA(&c), 0);
        // The class is registered as "Halcyte Parent" and asked for in lower case: class names are
        // matched without regard to case.
        parent = CreateWindowExA(0, "halcyte parent", "main", WS_OVERLAPPEDWINDOW, 40, 30, 328, 228, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        // Showing the parent makes it the foreground window, which a later test relies on when it
        // shows a child as well.
        ShowWindow(parent, SW_SHOW);
    }
    // The child has no border style, so w and h are also the size of its client area, and (x, y)
    // is measured from the parent's client area.
    HWND Child(int x, int y, int w, int h)
    {
        return CreateWindowExA(0, "Halcyte Parent", nullptr, WS_CHILD, x, y, w, h, parent, nullptr, nullptr, nullptr);
    }
    // Turns the client area's (0, 0) into screen coordinates, so positions of parent and child can
    // be compared by subtraction.
    POINT ClientOrigin(HWND window)
    {
        POINT p{0, 0};
        ClientToScreen(window, &p);
        return p;
    }
    // Must be declared before `display`, which is a reference into it; members are initialized in
    // the order of declaration.
    CScopedNullDisplay scoped;
    CNullHostDisplay& display = scoped.display;
    HWND parent = nullptr;
};
} // namespace

TEST_F(ChildWindowTest, AChildLivesInItsParentsClientAreaAndMovesWithIt)
{
    HWND child = Child(10, 20, 64, 32);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    const POINT p = ClientOrigin(parent);
    const POINT c = ClientOrigin(child);
    EXPECT_EQ(c.x, p.x + 10);
    EXPECT_EQ(c.y, p.y + 20);
    RECT client{};
    ASSERT_TRUE(GetClientRect(child, &client));
    EXPECT_EQ(client.right, 64);
    EXPECT_EQ(client.bottom, 32);
    // The display is told the child's parent, so that it draws the child
    // inside the parent's window.
    ASSERT_EQ(display.windows.size(), 2u);
    EXPECT_EQ(display.windows[1].parent, parent);

    // The parent moves: the child keeps its place in the client area.
    ASSERT_TRUE(SetWindowPos(parent, nullptr, 100, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    const POINT p2 = ClientOrigin(parent);
    const POINT c2 = ClientOrigin(child);
    // The parent went from x = 40 to x = 100. The zero width and height of the call are ignored
    // because of SWP_NOSIZE.
    EXPECT_EQ(p2.x - p.x, 60);
    EXPECT_EQ(c2.x, p2.x + 10);
    EXPECT_EQ(c2.y, p2.y + 20);
    // The child itself is placed from the parent's client area.
    ASSERT_TRUE(SetWindowPos(child, nullptr, 1, 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    const POINT c3 = ClientOrigin(child);
    EXPECT_EQ(c3.x, p2.x + 1);
    EXPECT_EQ(c3.y, p2.y + 2);

    // A child is no top-level window: the foreground stays the parent.
    ShowWindow(child, SW_SHOW);
    EXPECT_EQ(GetForegroundWindow(), parent);
}

TEST_F(ChildWindowTest, AChildNeedsAParentAndDiesBeforeIt)
{
    EXPECT_EQ(CreateWindowExA(0, "Halcyte Parent", nullptr, WS_CHILD, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // The address of the log is a value that is not null and belongs to no window, so a parent
    // handle has to be looked up and not just compared with null.
    EXPECT_EQ(CreateWindowExA(0, "Halcyte Parent", nullptr, WS_CHILD, 0, 0, 8, 8, reinterpret_cast<HWND>(&s_Log),
                              nullptr, nullptr, nullptr),
              nullptr);
    HWND child = Child(0, 0, 8, 8);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(DestroyWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    // The child goes first, while its parent still exists. In the other order, or with the link
    // already cut, the list would read differently.
    EXPECT_EQ(s_Log, (std::vector<std::string>{"destroy child", "destroy parent"}));
    // The display has to be told of both removals, not only of the one that DestroyWindow was
    // called for.
    EXPECT_TRUE(display.windows.empty());
}

TEST_F(ChildWindowTest, GetClassNameGivesTheRegisteredNameCutToTheBuffer)
{
    HWND child = Child(0, 0, 8, 8);
    char name[256];
    // Filled with 'x' so that the terminating zero found by the string comparison must have been
    // written by the call.
    std::memset(name, 'x', sizeof name);
    // The result counts the characters without the terminating zero: "Halcyte Parent" has 14.
    EXPECT_EQ(GetClassNameA(child, name, sizeof name), 14);
    EXPECT_STREQ(name, "Halcyte Parent");
    char small[5];
    // Five bytes hold four characters and the zero. The parent was created with the lower-case
    // name, yet the name given back is the registered one.
    EXPECT_EQ(GetClassNameA(parent, small, sizeof small), 4);
    EXPECT_STREQ(small, "Halc");
    EXPECT_EQ(GetClassNameA(reinterpret_cast<HWND>(&s_Log), name, sizeof name), 0);
    // With no room even for the terminating zero the call fails and gives 0.
    EXPECT_EQ(GetClassNameA(parent, name, 0), 0);
}

// ---- DIB sections ---------------------------------------------------------

struct DibCase
{
    const char* name;
    WORD bits;
    LONG width, height;
    DWORD compression;
    // When false, the handle and the pixel pointer must both be null, and the pitch of the case is
    // not looked at.
    bool made;
    // Bytes from one row to the next, which is the row's size rounded up to a multiple of four.
    u32 pitch;
};

class DibSectionTest : public ::testing::TestWithParam<DibCase>
{
};

TEST_P(DibSectionTest, DepthsAndRefusals)
{
    const DibCase& c = GetParam();
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = c.width;
    info.bmiHeader.biHeight = c.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = c.bits;
    info.bmiHeader.biCompression = c.compression;
    // Starts as something other than null, so that finding null after a refusal proves that the
    // call cleared it.
    void* bits = reinterpret_cast<void*>(1);
    HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_EQ(b != nullptr, c.made);
    if (!c.made)
    {
        EXPECT_EQ(bits, nullptr);
        return;
    }
    // The pixels belong to the bitmap object, so the pointer is good only until DeleteObject.
    EXPECT_EQ(bits, b->bits.data());
    EXPECT_EQ(b->bitsPerPixel, c.bits);
    EXPECT_EQ(b->pitch, c.pitch);
    // A negative height in the header means that the first row in memory is the top one.
    EXPECT_EQ(b->topDown, c.height < 0);
    BITMAP described{};
    EXPECT_EQ(GetObjectA(b, sizeof described, &described), int(sizeof described));
    EXPECT_EQ(described.bmBitsPixel, c.bits);
    DeleteObject(static_cast<HGDIOBJ>(b));
}

// Five pixels of 16 bits take 10 bytes and are padded to 12, while six take 12 and need no
// padding; five of 24 bits take 15 and are padded to 16. The refused rows are 8 bits, a
// compression other than BI_RGB, and a width or height of zero.
const DibCase kDibCases[] = {
    {"Sixteen_TopDown", 16, 5, -3, BI_RGB, true, 12},
    {"Sixteen_BottomUp", 16, 6, 3, BI_RGB, true, 12},
    {"ThirtyTwo_TopDown", 32, 5, -3, BI_RGB, true, 20},
    {"TwentyFour", 24, 5, 3, BI_RGB, true, 16},
    {"Eight", 8, 5, 3, BI_RGB, false, 0},
    {"BitFields", 16, 5, -3, BI_BITFIELDS, false, 0},
    {"NoWidth", 32, 0, -3, BI_RGB, false, 0},
    {"NoHeight", 32, 4, 0, BI_RGB, false, 0},
};
INSTANTIATE_TEST_SUITE_P(Dib, DibSectionTest, ::testing::ValuesIn(kDibCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace
{
// The compression stays 0, BI_RGB, from the empty initializer. The pixel pointer is dropped
// because the tests reach the pixels through Row or `bits`. The caller deletes the bitmap.
HBITMAP MakeDib(WORD bits, LONG width, LONG height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    void* pixels = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
}

// Blits the whole bitmap from (sx, sy) to (x, y) of the window's context.
BOOL Show(HWND window, HBITMAP b, int x, int y, int w, int h, int sx = 0, int sy = 0)
{
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    // BitBlt reads from the bitmap selected into the memory context, so this has to come first.
    // Deleting the context afterwards leaves the bitmap to the caller, who can show it again.
    SelectObject(memory, static_cast<HGDIOBJ>(b));
    const BOOL shown = BitBlt(dc, x, y, w, h, memory, sx, sy, SRCCOPY);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    return shown;
}
} // namespace

TEST_F(ChildWindowTest, ASixteenBitSectionIsShownAs555InTheChild)
{
    HWND child = Child(4, 4, 3, 2);
    HBITMAP b = MakeDib(16, 3, -2);
    ASSERT_NE(b, nullptr);
    // Rows are reached through Row because three 16-bit pixels take 6 bytes but the next row
    // starts after 8.
    auto* row0 = reinterpret_cast<u16*>(b->Row(0));
    auto* row1 = reinterpret_cast<u16*>(b->Row(1));
    row0[0] = 0x7C00; // red in 555 (in 565 it would read as a dark red-green)
    row0[1] = 0x03E0; // green
    row0[2] = 0x001F; // blue
    row1[0] = 0x7FFF;
    row1[1] = 0x0000;
    // Each of the three colours is 16 of 31. Widened to eight bits by repeating the top bits this
    // is 16 * 8 + 16 / 4 = 132, or 0x84.
    row1[2] = 0x4210;
    ASSERT_TRUE(Show(child, b, 0, 0, 3, 2));
    ASSERT_EQ(display.presentCount.load(), 1u);
    EXPECT_EQ(display.lastFrame.window, child);
    ASSERT_EQ(display.lastFrame.width, 3u);
    ASSERT_EQ(display.lastFrame.height, 2u);
    EXPECT_EQ(display.lastFrame.pixels,
              (std::vector<u32>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x848484}));
    // It reads back from the child's context, as the child's frame.
    std::vector<u32> pixels;
    u32 w = 0, h = 0;
    ASSERT_TRUE(display.ReadPresentedFrame(child, pixels, w, h));
    EXPECT_EQ(pixels, display.lastFrame.pixels);
    // Frames are kept by window: the parent contains the child, but nothing was blitted to the
    // parent itself.
    EXPECT_FALSE(display.ReadPresentedFrame(parent, pixels, w, h));
    DeleteObject(static_cast<HGDIOBJ>(b));
}

TEST_F(ChildWindowTest, APartOfASectionIsShownAtItsPlaceAndCutToTheClientArea)
{
    HWND child = Child(0, 0, 4, 3);
    HBITMAP b = MakeDib(32, 3, 3); // bottom-up: the last row in memory is the top one
    ASSERT_NE(b, nullptr);
    // Each pixel names its own place, with row + 1 in the high byte and column + 1 in the low one.
    // None is 0, so blitted pixels stand out from the empty background.
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 3; ++x)
            reinterpret_cast<u32*>(b->Row(y))[x] = 0x010000 * (y + 1) + x + 1;
    // Source (1, 1) onward at (2, 1): two columns and two rows reach the
    // client area, cut at its right and bottom edges.
    ASSERT_TRUE(Show(child, b, 2, 1, 3, 3, 1, 1));
    // The frame has the size of the whole client area, not of the blitted part; what the blit did
    // not reach is 0.
    ASSERT_EQ(display.lastFrame.width, 4u);
    ASSERT_EQ(display.lastFrame.height, 3u);
    // The pixel at (2, 1) comes from source (1, 1), which is 0x020002. Row 2 of the source follows
    // below it, which shows that Row counts from the top of the picture for a bottom-up section
    // too.
    EXPECT_EQ(display.lastFrame.pixels, (std::vector<u32>{0, 0, 0, 0,        //
                                                          0, 0, 0x020002, 0x020003, //
                                                          0, 0, 0x030002, 0x030003}));
    // Wholly outside: nothing is shown, and that is no failure.
    EXPECT_TRUE(Show(child, b, 9, 9, 3, 3));
    // Still the one frame from before: a blit that is cut away completely succeeds without
    // presenting.
    EXPECT_EQ(display.presentCount.load(), 1u);
    DeleteObject(static_cast<HGDIOBJ>(b));
}

TEST_F(ChildWindowTest, ABlitOntoAWindowNeedsABitmapAndCopy)
{
    HWND child = Child(0, 0, 4, 4);
    HBITMAP b = MakeDib(32, 4, -4);
    HDC dc = GetDC(child);
    HDC empty = CreateCompatibleDC(dc);
    // Nothing has been selected into this context yet, so there is no source picture.
    EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 4, empty, 0, 0, SRCCOPY));
    SelectObject(empty, static_cast<HGDIOBJ>(b));
    // The bitmap is now selected, so the raster operation is the only thing left to refuse.
    EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 4, empty, 0, 0, 0x00EE0086));
    DeleteDC(empty);
    ReleaseDC(child, dc);
    // A refused blit must not present an empty or half-made frame.
    EXPECT_EQ(display.presentCount.load(), 0u);
    // A 32-bit section takes no 24-bit rows: printing and SetDIBits take
    // 24-bit bitmaps only.
    HBITMAP back = MakeDib(24, 4, 4);
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 4;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    EXPECT_EQ(SetDIBits(nullptr, b, 0, 4, back->bits.data(), &info, DIB_RGB_COLORS), 0);
    // The result is the number of rows set, here all four. The same header and rows gave 0 for the
    // 32-bit target, so the depth of the target decides.
    EXPECT_EQ(SetDIBits(nullptr, back, 0, 4, back->bits.data(), &info, DIB_RGB_COLORS), 4);
    DeleteObject(static_cast<HGDIOBJ>(b));
    DeleteObject(static_cast<HGDIOBJ>(back));
}

// ---- the screen mode ------------------------------------------------------

namespace
{
// Both size fields are flagged because a size counts only with both; a test for an incomplete mode
// has to replace dmFields afterwards.
DEVMODEA Mode(DWORD width, DWORD height)
{
    DEVMODEA m{};
    m.dmSize = 148;
    m.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    m.dmPelsWidth = width;
    m.dmPelsHeight = height;
    return m;
}
} // namespace

TEST_F(ChildWindowTest, AChangedModeCoversTheScreenAndTheDesktopsModeGivesTheWindowBack)
{
    HWND child = Child(5, 6, 8, 8);
    RECT before{};
    GetWindowRect(parent, &before);
    DEVMODEA mode = Mode(800, 600);
    ASSERT_EQ(ChangeDisplaySettingsA(&mode, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    EXPECT_TRUE(display.fullScreen);
    EXPECT_EQ(display.fullScreenWidth, 800u);
    RECT covering{};
    GetWindowRect(parent, &covering);
    EXPECT_EQ(covering.left, 0);
    EXPECT_EQ(covering.top, 0);
    EXPECT_EQ(covering.right, 800);
    EXPECT_EQ(covering.bottom, 600);
    // The parent was moved and resized without a call from the test, and the child must still
    // follow its client area.
    EXPECT_EQ(ClientOrigin(child).x, ClientOrigin(parent).x + 5);

    // A second change keeps the first place to give back.
    DEVMODEA other = Mode(640, 480);
    // The place to return to is stored at the first change only. If this call stored it again, the
    // window would come back as the 800 by 600 one that covered the screen.
    ASSERT_EQ(ChangeDisplaySettingsA(&other, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);

    // This is the size of the null display's desktop, so asking for it means leaving full screen,
    // not entering another mode.
    DEVMODEA desktop = Mode(1024, 768);
    ASSERT_EQ(ChangeDisplaySettingsA(&desktop, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_FALSE(display.fullScreen);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    RECT after{};
    GetWindowRect(parent, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);

    // A null mode is the desktop's too.
    ASSERT_EQ(ChangeDisplaySettingsA(&mode, 0), DISP_CHANGE_SUCCESSFUL);
    ASSERT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_FALSE(display.fullScreen);
}

struct RefusedModeCase
{
    const char* name;
    DWORD width, height, fields, flags;
    // Makes the display itself fail the request, in contrast to the cases where the arguments
    // decide the result.
    bool displayRefuses;
    LONG result;
};

class RefusedModeTest : public ChildWindowTest, public ::testing::WithParamInterface<RefusedModeCase>
{
};

TEST_P(RefusedModeTest, ChangesNothing)
{
    const RefusedModeCase& c = GetParam();
    // Has to be set up before the call that is meant to fail.
    if (c.displayRefuses)
        display.Fail("ChangeDisplaySettingsA", DISP_CHANGE_FAILED);
    RECT before{};
    GetWindowRect(parent, &before);
    DEVMODEA mode = Mode(c.width, c.height);
    mode.dmFields = c.fields;
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, c.flags), c.result);
    // The metrics must still be those of the desktop, so they may change only after the display
    // has accepted the mode.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_FALSE(display.fullScreen);
    RECT after{};
    GetWindowRect(parent, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
}

// Not each of these is an error: WidthOnly succeeds, but it asks for the desktop's mode while that
// mode is already on, so the screen and the window stay as they were.
const RefusedModeCase kRefusedModes[] = {
    {"DisplayRefuses", 800, 600, DM_PELSWIDTH | DM_PELSHEIGHT, 0, true, DISP_CHANGE_FAILED},
    {"UnknownSize", 16, 8, DM_PELSWIDTH | DM_PELSHEIGHT, 0, false, DISP_CHANGE_BADMODE},
    {"Flags", 800, 600, DM_PELSWIDTH | DM_PELSHEIGHT, 4, false, DISP_CHANGE_BADFLAGS},
    // A size whose fields are not both flagged is no size: the desktop's mode.
    {"WidthOnly", 800, 600, DM_PELSWIDTH, 0, false, DISP_CHANGE_SUCCESSFUL},
};
INSTANTIATE_TEST_SUITE_P(Modes, RefusedModeTest, ::testing::ValuesIn(kRefusedModes),
                         [](const auto& info) { return std::string(info.param.name); });

// The real display on SDL's dummy video driver: a window presents what
// DirectDraw puts on the primary surface, and the frame reads back.
#include "host/Display.h"
#include "host/Print.h"
#include "host/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
// Both the fixture's window and the child window of the last test use this procedure, since they
// share one window class.
LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Holds the window, the DirectDraw object and the surfaces of one test. The window must exist
// first, because the tests bind DirectDraw to it, and it goes last, after the surfaces and the
// DirectDraw object.
class SdlDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SDL reads this variable when its video starts, so it has to be set before the first
        // window is made. The 1 replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        HostResetWindows();
        WNDCLASSA c{};
        c.lpfnWndProc = &Procedure;
        c.lpszClassName = "sdl test";
        ASSERT_NE(RegisterClassA(&c), 0);
        window = CreateWindowExA(0, "sdl test", "Halcyte", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 100, 80,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        IDirectDraw* first = nullptr;
        ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
        void* fourth = nullptr;
        ASSERT_EQ(first->QueryInterface(IID_IDirectDraw4, &fourth), S_OK);
        // QueryInterface gave a reference of its own, so the first interface can go while dd keeps
        // the object alive.
        first->Release();
        dd = static_cast<IDirectDraw4*>(fourth);
    }
    void TearDown() override
    {
        // Surfaces go in reverse order of creation, and before the DirectDraw object that made
        // them.
        for (auto it = owned.rbegin(); it != owned.rend(); ++it)
            (*it)->Release();
        // dd is still null when an assertion in SetUp failed, since TearDown runs even then.
        if (dd)
            dd->Release();
        HostResetWindows();
    }
    // DirectDraw reads only the fields that flags names, so a size or back buffer count left at 0
    // is ignored without its flag. The fixture owns the surface returned, and a test must not
    // release it. The result is null if creation failed.
    IDirectDrawSurface4* Surface(DWORD flags, DWORD caps, u32 w = 0, u32 h = 0, u32 back = 0)
    {
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        d.dwFlags = flags;
        d.ddsCaps.dwCaps = caps;
        d.dwWidth = w;
        d.dwHeight = h;
        d.dwBackBufferCount = back;
        IDirectDrawSurface4* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
        if (s)
            owned.push_back(s);
        return s;
    }
    // The value is in the surface's own pixel format, and a null rectangle fills the whole
    // surface. A failed assertion here ends only this helper, not the calling test.
    static void Fill(IDirectDrawSurface4* s, u32 value, RECT* r = nullptr)
    {
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = value;
        ASSERT_EQ(s->Blt(r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    }

    HWND window = nullptr;
    IDirectDraw4* dd = nullptr;
    std::vector<IDirectDrawSurface4*> owned;
};
} // namespace

TEST_F(SdlDisplayTest, WindowedFrameReadsBack)
{
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    IDirectDrawSurface4* primary = Surface(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(DirectDrawCreateClipper(0, &clipper, nullptr), DD_OK);
    clipper->SetHWnd(0, window);
    primary->SetClipper(clipper);
    // The primary surface keeps its own reference to the clipper.
    clipper->Release();
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    // The primary surface is addressed in screen coordinates, so the client area's corner has to
    // be translated before it can serve as the blit's target.
    ClientToScreen(window, &origin);
    const u32 w = static_cast<u32>(client.right), h = static_cast<u32>(client.bottom);
    // The same size as the client area, so the blit does not stretch and single pixels can be
    // compared.
    IDirectDrawSurface4* back = Surface(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_SYSTEMMEMORY, w, h);
    Fill(back, 0x3366CC);
    // Right and bottom are exclusive: (9, 9) is the last red pixel on the diagonal and (10, 10)
    // already has the background colour.
    RECT corner{0, 0, 10, 10};
    Fill(back, 0xFF0000, &corner);
    RECT target{origin.x, origin.y, origin.x + static_cast<LONG>(w), origin.y + static_cast<LONG>(h)};
    ASSERT_EQ(primary->Blt(&target, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);

    std::vector<u32> pixels;
    u32 fw = 0, fh = 0;
    ASSERT_TRUE(GetHostDisplay().ReadPresentedFrame(window, pixels, fw, fh));
    ASSERT_EQ(fw, w);
    ASSERT_EQ(fh, h);
    EXPECT_EQ(pixels[0], 0xFF0000u);
    EXPECT_EQ(pixels[9 * fw + 9], 0xFF0000u);
    EXPECT_EQ(pixels[10 * fw + 10], 0x3366CCu);
    EXPECT_EQ(pixels.back(), 0x3366CCu);
}

TEST_F(SdlDisplayTest, FullScreenSixteenBitFlipIsScaledOntoTheScreen)
{
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    IDirectDrawSurface4* primary =
        Surface(DDSD_CAPS | DDSD_BACKBUFFERCOUNT, DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX, 0, 0, 1);
    ASSERT_NE(primary, nullptr);
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    IDirectDrawSurface4* back = nullptr;
    ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
    // GetAttachedSurface added a reference. The back buffer belongs to the primary's flip chain,
    // so the pointer stays usable while the fixture holds the primary.
    back->Release();
    Fill(back, 0x07E0); // green in r5g6b5
    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    std::vector<u32> pixels;
    u32 fw = 0, fh = 0;
    ASSERT_TRUE(GetHostDisplay().ReadPresentedFrame(window, pixels, fw, fh));
    ASSERT_GT(fw, 0u);
    // The frame has the screen's size, not necessarily 640 by 480, so the middle is computed from
    // what was read. Full green, 63 of 63 in six bits, becomes 255 in eight.
    EXPECT_EQ(pixels[(fh / 2) * fw + fw / 2], 0x00FF00u);
    ASSERT_EQ(dd->RestoreDisplayMode(), DD_OK);
}

// A child window has no native window: a DIB section blitted onto it is drawn
// over its parent's frame at the child's place, and reads back from there.
TEST_F(SdlDisplayTest, AChildsSectionIsDrawnInsideItsParent)
{
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    HWND child = CreateWindowExA(0, "sdl test", nullptr, WS_CHILD, 8, 6, 20, 10, window, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    ShowWindow(child, SW_SHOW);
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = 20;
    // A negative height makes the section top-down, with row 0 as the top row.
    info.bmiHeader.biHeight = -10;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 16;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    for (u32 y = 0; y < 10; ++y)
        for (u32 x = 0; x < 20; ++x)
            reinterpret_cast<u16*>(section->Row(y))[x] = x < 10 ? 0x7C00 : 0x001F; // red, then blue (555)
    HDC dc = GetDC(child);
    HDC memory = CreateCompatibleDC(dc);
    SelectObject(memory, static_cast<HGDIOBJ>(section));
    ASSERT_TRUE(BitBlt(dc, 0, 0, 20, 10, memory, 0, 0, SRCCOPY));
    // The memory DC goes before the section is deleted below, because GDI does not delete a bitmap
    // that is still selected into a DC.
    DeleteDC(memory);
    ReleaseDC(child, dc);

    std::vector<u32> pixels;
    u32 fw = 0, fh = 0;
    ASSERT_TRUE(GetHostDisplay().ReadPresentedFrame(child, pixels, fw, fh));
    ASSERT_EQ(fw, 20u);
    ASSERT_EQ(fh, 10u);
    EXPECT_EQ(pixels[0], 0xFF0000u);
    // Column 9 of the bottom row is the last red one; index 10 below is the first blue pixel of
    // the top row.
    EXPECT_EQ(pixels[9 * fw + 9], 0xFF0000u);
    EXPECT_EQ(pixels[10], 0x0000FFu);
    EXPECT_EQ(pixels.back(), 0x0000FFu);
    // The parent's window shows it at (8, 6) of its client area, on black.
    ASSERT_TRUE(GetHostDisplay().ReadPresentedFrame(window, pixels, fw, fh));
    RECT client{};
    GetClientRect(window, &client);
    ASSERT_EQ(fw, u32(client.right));
    // The child's first pixel is at column 8, row 6 of the parent, and its last at column 8 + 20 -
    // 1 = 27, row 6 + 10 - 1 = 15. The pixels directly above and to the left of the first lie
    // outside the child.
    EXPECT_EQ(pixels[6 * fw + 8], 0xFF0000u);
    EXPECT_EQ(pixels[15 * fw + 27], 0x0000FFu);
    EXPECT_EQ(pixels[5 * fw + 8], 0u);
    EXPECT_EQ(pixels[6 * fw + 7], 0u);
    DeleteObject(static_cast<HGDIOBJ>(section));
}

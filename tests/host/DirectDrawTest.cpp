// The memory DirectDraw on the null display: chains, blits, loss, locks,
// presentation, the call record and the injected failures.
#include "host/Display.null.h"
#include "host/Module.h"
#include "host/System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The window only has to exist and have a client area, so each message goes to the default
// handler.
LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Each test gets its own display, window and IDirectDraw4. Surfaces made through Surface() go into
// owned and are released by TearDown, so a test must not release them itself.
class DirectDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSA c{};
        c.lpfnWndProc = &Procedure;
        c.lpszClassName = "test";
        ASSERT_NE(RegisterClassA(&c), 0);
        window = CreateWindowExA(0, "test", "test", WS_OVERLAPPEDWINDOW, 100, 50, 200, 150, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(window, nullptr);
        // DirectDrawCreate gives only the first interface version, and the fourth is reached by
        // QueryInterface. Each pointer holds its own reference, so the first can be released once
        // the fourth is held.
        IDirectDraw* first = nullptr;
        ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
        void* fourth = nullptr;
        ASSERT_EQ(first->QueryInterface(IID_IDirectDraw4, &fourth), S_OK);
        first->Release();
        dd = static_cast<IDirectDraw4*>(fourth);
    }
    void TearDown() override
    {
        // Surfaces go in reverse order of creation and before dd, whose count must then reach
        // zero. A reference leaked on dd by a test fails here.
        for (auto it = owned.rbegin(); it != owned.rend(); ++it)
            (*it)->Release();
        // GoogleTest runs TearDown even after a failed assertion in SetUp, and dd is then still
        // null.
        if (dd)
        {
            EXPECT_EQ(dd->Release(), 0u);
        }
    }

    // Creates a surface, checks the result against expected and returns null when creation is
    // refused. The sizes and counts are always written, but the caller must name them in flags for
    // them to count; only a pixel format adds its own flag.
    IDirectDrawSurface4* Surface(DWORD flags, DWORD caps, u32 w = 0, u32 h = 0, u32 backBuffers = 0,
                                 HRESULT expected = DD_OK, const DDPIXELFORMAT* format = nullptr, u32 mips = 0)
    {
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        d.dwFlags = flags;
        d.ddsCaps.dwCaps = caps;
        d.dwWidth = w;
        d.dwHeight = h;
        d.dwBackBufferCount = backBuffers;
        d.dwMipMapCount = mips;
        if (format)
        {
            d.dwFlags |= DDSD_PIXELFORMAT;
            d.ddpfPixelFormat = *format;
        }
        IDirectDrawSurface4* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), expected);
        // A refused creation leaves s null, and a null entry would break the release loop in
        // TearDown.
        if (s)
            owned.push_back(s);
        return s;
    }

    // Fills the whole surface, or only r. The value is a raw pixel in the surface's own format,
    // not a general colour: red is 0xF800 on a 16-bit surface. A failed assertion here ends only
    // this helper, not the calling test.
    static void Fill(IDirectDrawSurface4* s, u32 value, RECT* r = nullptr)
    {
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = value;
        ASSERT_EQ(s->Blt(r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    }

    // Returns one raw pixel by locking the whole surface for the moment of the read. The surface
    // must be lockable, so not lost, not already locked and not held by a device context.
    static u32 Read(IDirectDrawSurface4* s, u32 x, u32 y)
    {
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        u32 v = 0;
        const u32 bytes = d.ddpfPixelFormat.dwRGBBitCount / 8;
        // Rows are lPitch bytes apart, which may be more than width times pixel size. Pixel (3, 3)
        // at 16 bits lies at 3 * lPitch + 6. The copy fills the low bytes of v on a little-endian
        // machine, and the zero start keeps the rest clear.
        std::memcpy(&v, static_cast<u8*>(d.lpSurface) + y * d.lPitch + x * bytes, bytes);
        s->Unlock(nullptr);
        return v;
    }

    // Gives the attached surface with these caps, or null if there is none. GetAttachedSurface
    // adds a reference that is dropped at once, so the result is borrowed: it lives as long as its
    // chain and must not be put in owned.
    static IDirectDrawSurface4* Attached(IDirectDrawSurface4* s, DWORD caps)
    {
        DDSCAPS2 c{};
        c.dwCaps = caps;
        IDirectDrawSurface4* a = nullptr;
        if (FAILED(s->GetAttachedSurface(&c, &a)))
            return nullptr;
        a->Release();
        return a;
    }

    // Declared first, because display refers into it and because members are destroyed in reverse
    // order, which keeps the display alive longest.
    CScopedNullDisplay scoped;
    CNullHostDisplay& display = scoped.display;
    HWND window = nullptr;
    IDirectDraw4* dd = nullptr;
    std::vector<IDirectDrawSurface4*> owned;
};
} // namespace

TEST_F(DirectDrawTest, FullScreenFlipChainRotatesThePixelsAndPresents)
{
    // The exclusive level comes first, since both the mode change and the flip chain are refused
    // without it.
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    EXPECT_TRUE(display.fullScreen);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    RECT placed{};
    GetWindowRect(window, &placed);
    EXPECT_EQ(placed.right - placed.left, 640); // the window covers the mode

    // No size is given: the primary takes it from the display mode. Two back buffers make a chain
    // of three surfaces, of which only the front is held in owned.
    IDirectDrawSurface4* front =
        Surface(DDSD_CAPS | DDSD_BACKBUFFERCOUNT, DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX, 0, 0, 2);
    ASSERT_NE(front, nullptr);
    IDirectDrawSurface4* back1 = Attached(front, DDSCAPS_BACKBUFFER);
    ASSERT_NE(back1, nullptr);
    IDirectDrawSurface4* back2 = Attached(back1, DDSCAPS_FLIP);
    ASSERT_NE(back2, nullptr);
    // The walk ends with null at the last buffer and does not go round to the front.
    EXPECT_EQ(Attached(back2, DDSCAPS_FLIP), nullptr);

    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    ASSERT_EQ(back1->GetSurfaceDesc(&d), DD_OK);
    EXPECT_EQ(d.dwWidth, 640u);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u);
    // Green has the six bits 5 to 10, so the layout is 5-6-5.
    EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, 0x07E0u);

    Fill(front, 0x1111);
    Fill(back1, 0xF800); // red
    Fill(back2, 0x001F); // blue
    // Counted after the fills, so that a presentation caused by filling the front buffer is not
    // taken for the flip's.
    const u32 before = display.presents;
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(display.presents, before + 1);
    // The pixels move while the pointers keep their places: the front gets red from back1, back1
    // gets blue from back2, and back2 gets the old front's 0x1111.
    EXPECT_EQ(Read(front, 3, 3), 0xF800u);
    EXPECT_EQ(Read(back1, 3, 3), 0x001Fu);
    EXPECT_EQ(Read(back2, 3, 3), 0x1111u);
    EXPECT_EQ(display.lastFrame.width, 640u);
    // A presented frame is widened to 0xRRGGBB. The red field of 0xF800 is 31 of 31, which becomes
    // 0xFF.
    EXPECT_EQ(display.lastFrame.pixels[0], 0xFF0000u);

    // A chain cannot be flipped from a back buffer, nor by a second primary.
    EXPECT_EQ(back1->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);
    Surface(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE, 0, 0, 0, DDERR_PRIMARYSURFACEALREADYEXISTS);
    // The level is exclusive here, so the refusal is about the width of 641 and not about the
    // level.
    EXPECT_EQ(dd->SetDisplayMode(641, 480, 16, 0, 0), DDERR_INVALIDMODE);
}

TEST_F(DirectDrawTest, ChainsNeedTheExclusiveLevel)
{
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    // The same kind of chain is accepted at the exclusive level, so only the level can be the
    // cause of this refusal.
    Surface(DDSD_CAPS | DDSD_BACKBUFFERCOUNT, DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX, 0, 0, 1,
            DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
    // Full screen must come together with exclusive, and the pair also needs a window.
    EXPECT_EQ(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
}

TEST_F(DirectDrawTest, WindowedBlitIsClippedToTheWindowAndPresentsItsClientArea)
{
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    IDirectDrawSurface4* primary = Surface(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE);
    ASSERT_NE(primary, nullptr);
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    primary->GetSurfaceDesc(&d);
    // At the normal level the primary spans the whole desktop, not the window.
    EXPECT_EQ(d.dwWidth, display.desktopWidth);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(DirectDrawCreateClipper(0, &clipper, nullptr), DD_OK);
    ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
    ASSERT_EQ(primary->SetClipper(clipper), DD_OK);
    clipper->Release(); // the primary keeps it

    RECT client{};
    GetClientRect(window, &client);
    // The primary is addressed in screen coordinates, so the client area's corner has to be
    // converted before it can serve as a blit target.
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const u32 cw = static_cast<u32>(client.right), ch = static_cast<u32>(client.bottom);
    // No pixel format is given. The blit below refuses unequal formats, so its success shows that
    // the default matches the primary's.
    IDirectDrawSurface4* back = Surface(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_SYSTEMMEMORY, cw, ch);
    Fill(back, 0x00FF00);
    // Twice as wide as the client area: the part outside the window is cut.
    RECT target{origin.x, origin.y, origin.x + static_cast<LONG>(cw) * 2, origin.y + static_cast<LONG>(ch)};
    ASSERT_EQ(primary->Blt(&target, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(Read(primary, origin.x, origin.y), 0x00FF00u);
    // Column cw is the first one right of the client area. The target reaches to 2 * cw, so
    // without the clipper this pixel would be green too.
    EXPECT_EQ(Read(primary, origin.x + cw, origin.y), 0u);
    EXPECT_EQ(display.lastFrame.window, window);
    // The frame handed to the window holds just the client area, although the blit went to a
    // desktop-sized surface.
    EXPECT_EQ(display.lastFrame.width, cw);
    EXPECT_EQ(display.lastFrame.height, ch);
    EXPECT_EQ(display.lastFrame.pixels.back(), 0x00FF00u);

    // Without a clipper a rectangle must lie inside.
    RECT outside{-1, 0, 10, 10};
    // This surface has no clipper, so the column at -1 makes the whole call fail instead of being
    // cut off.
    EXPECT_EQ(back->Blt(&outside, back, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
}

TEST_F(DirectDrawTest, StretchingBlitTakesTheNearestPixel)
{
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    const DDPIXELFORMAT f = HostPixelFormat(32);
    IDirectDrawSurface4* small = Surface(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_SYSTEMMEMORY, 2, 2, 0, DD_OK, &f);
    IDirectDrawSurface4* big = Surface(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_SYSTEMMEMORY, 4, 4, 0, DD_OK, &f);
    // Right and bottom are exclusive, so r is the single pixel (1, 0). The source rows become {1,
    // 2} and {1, 1}.
    RECT r{1, 0, 2, 1};
    Fill(small, 0x000001);
    Fill(small, 0x000002, &r);
    ASSERT_EQ(big->Blt(nullptr, small, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Going from 2 x 2 to 4 x 4, target (x, y) takes source (x / 2, y / 2): (1, 1) reads (0, 0),
    // (2, 0) and (3, 1) read (1, 0), and (3, 2) reads (1, 1).
    EXPECT_EQ(Read(big, 1, 1), 1u);
    EXPECT_EQ(Read(big, 2, 0), 2u);
    EXPECT_EQ(Read(big, 3, 1), 2u);
    EXPECT_EQ(Read(big, 3, 2), 1u);
    const DDPIXELFORMAT other = HostPixelFormat(16);
    IDirectDrawSurface4* wrong =
        Surface(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_SYSTEMMEMORY, 2, 2, 0, DD_OK, &other);
    // A blit may stretch but does not convert, so both surfaces must have the same pixel format.
    EXPECT_EQ(big->Blt(nullptr, wrong, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPIXELFORMAT);
}

TEST_F(DirectDrawTest, LostSurfacesRefuseWorkUntilRestored)
{
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    IDirectDrawSurface4* s = Surface(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_VIDEOMEMORY, 8, 8);
    // The loss is a lasting state: Lock and GetDC both refuse until RestoreAllSurfaces is called.
    display.LoseSurfaces();
    EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    HDC dc = nullptr;
    EXPECT_EQ(s->GetDC(&dc), DDERR_SURFACELOST);
    ASSERT_EQ(dd->RestoreAllSurfaces(), DD_OK);
    EXPECT_EQ(s->IsLost(), DD_OK);
    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    // The host's HDC points to a structure, so the size of the surface behind it can be read
    // directly.
    EXPECT_EQ(dc->width, 8u);
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY); // the device context holds it
    EXPECT_EQ(s->ReleaseDC(dc), DD_OK);
    // The refused locks took no hold on the surface, so there is nothing to unlock.
    EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
}

TEST_F(DirectDrawTest, MipChainHalvesDownToOnePixel)
{
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    const DDPIXELFORMAT f = HostPixelFormat(16);
    IDirectDrawSurface4* top = Surface(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_MIPMAPCOUNT,
                                       DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, 16, 4, 0, DD_OK, &f, 5);
    ASSERT_NE(top, nullptr);
    // Each side halves but stops at 1, so the height reaches 1 at the third level while the width
    // still goes 4, 2, 1. That makes five levels for a width of 16.
    const u32 sizes[][2] = {{16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
    IDirectDrawSurface4* level = top;
    for (const auto& size : sizes)
    {
        ASSERT_NE(level, nullptr);
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        level->GetSurfaceDesc(&d);
        EXPECT_EQ(d.dwWidth, size[0]);
        EXPECT_EQ(d.dwHeight, size[1]);
        // Each step goes down one level. Null after the fifth pass shows that the chain has
        // exactly the five levels asked for.
        level = Attached(level, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP);
    }
    EXPECT_EQ(level, nullptr);
    // A sixth level would have to follow 1 x 1, so the count is refused.
    Surface(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_MIPMAPCOUNT, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX,
            16, 4, 0, DDERR_INVALIDPARAMS, &f, 6);

    // A texture loaded from another copies level by level.
    IDirectDrawSurface4* source = Surface(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY,
                                          16, 4, 0, DD_OK, &f);
    Fill(source, 0x7BEF);
    void* to = nullptr;
    void* from = nullptr;
    // Each QueryInterface adds a reference besides the one in owned, so both are released at the
    // end of the test.
    ASSERT_EQ(top->QueryInterface(IID_IDirect3DTexture2, &to), S_OK);
    ASSERT_EQ(source->QueryInterface(IID_IDirect3DTexture2, &from), S_OK);
    EXPECT_EQ(static_cast<IDirect3DTexture2*>(to)->Load(static_cast<IDirect3DTexture2*>(from)), DD_OK);
    // (15, 3) is the last pixel of the 16 x 4 top level, so a copy that stops short would show.
    EXPECT_EQ(Read(top, 15, 3), 0x7BEFu);
    static_cast<IUnknown*>(to)->Release();
    static_cast<IUnknown*>(from)->Release();
}

TEST_F(DirectDrawTest, CompressedSurfacesGiveALinearSize)
{
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    DDPIXELFORMAT f{};
    f.dwSize = kDDPixelFormatSize;
    f.dwFlags = DDPF_FOURCC;
    f.dwFourCC = 0x31545844u; // "DXT1"
    IDirectDrawSurface4* s = Surface(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_TEXTURE, 16, 8, 0, DD_OK, &f);
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // Compressed data has no rows of single pixels. The descriptor gives a total size in the place
    // shared with lPitch, and this flag says which of the two is meant.
    EXPECT_TRUE(d.dwFlags & DDSD_LINEARSIZE);
    EXPECT_EQ(d.dwLinearSize, 4u * 2u * 8u); // 4 x 2 blocks of 8 bytes
    s->Unlock(nullptr);
}

TEST_F(DirectDrawTest, TheNullDisplayRecordsCallsAndInjectsFailures)
{
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    IDirectDrawSurface4* s = Surface(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_SYSTEMMEMORY, 4, 4);
    // Drops the calls made during the setup, so that calls[0] is the first Lock below.
    display.ClearCalls();
    // The next two locks fail and the third goes through. DDLOCK_WAIT does not wait out an
    // injected failure.
    display.BusyLocks(2);
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(s->Unlock(nullptr), DD_OK);
    // Refused calls are recorded as well, so two failures and one success count as three.
    ASSERT_EQ(display.Count("Lock"), 3u);
    EXPECT_EQ(display.calls[0].ToString(), "Surface#1.Lock(0x0, 0x1, 0x800)");
    EXPECT_EQ(display.Methods(), (std::vector<std::string>{"Surface#1.Lock", "Surface#1.Lock", "Surface#1.Lock",
                                                           "Surface#1.Unlock"}));

    // Only a chain with two back buffers is refused, so a caller can fall back to one. The refused
    // attempt must leave no primary behind, or the second creation would answer that one already
    // exists.
    display.RefuseBackBufferCount(2);
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    Surface(DDSD_CAPS | DDSD_BACKBUFFERCOUNT, DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX, 0, 0, 2,
            DDERR_OUTOFVIDEOMEMORY);
    EXPECT_NE(Surface(DDSD_CAPS | DDSD_BACKBUFFERCOUNT, DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX, 0,
                      0, 1),
              nullptr);

    // The identifier is taken from machine when asked for, so a change made after dd was created
    // still shows.
    display.machine.vendorId = 0x10DE;
    DDDEVICEIDENTIFIER id{};
    ASSERT_EQ(dd->GetDeviceIdentifier(&id, 0), DD_OK);
    EXPECT_EQ(id.dwVendorId, 0x10DEu);
}

TEST_F(DirectDrawTest, TexturesCanRefuseDirectLocks)
{
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    display.RefuseDirectTextureLocks();
    IDirectDrawSurface4* video = Surface(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_TEXTURE, 4, 4);
    // The two textures differ only in DDSCAPS_SYSTEMMEMORY, and the refusal spares the one that
    // has it.
    IDirectDrawSurface4* system =
        Surface(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, 4, 4);
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    EXPECT_EQ(video->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), E_NOTIMPL);
    EXPECT_EQ(system->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    system->Unlock(nullptr);
}

TEST_F(DirectDrawTest, DriversModesAndLibraries)
{
    std::vector<std::string> names;
    // A lambda without captures converts to the plain function pointer the API wants, so the
    // results travel through context. The suffix marks a driver with a GUID; the expected
    // "display" therefore also shows that the GUID was null.
    auto callback = [](GUID* guid, LPSTR, LPSTR name, void* context, HMONITOR) -> BOOL {
        static_cast<std::vector<std::string>*>(context)->push_back(std::string(name) + (guid ? "+guid" : ""));
        return DDENUMRET_OK;
    };
    ASSERT_EQ(DirectDrawEnumerateExA(callback, &names, 0), DD_OK);
    EXPECT_EQ(names, std::vector<std::string>{"display"});

    display.machine.modes = {{640, 480, 16, 60}, {640, 480, 16, 75}, {800, 600, 32, 60}};
    std::vector<std::pair<u32, u32>> seen;
    auto collect = [](DDSURFACEDESC2* m, void* context) -> HRESULT {
        static_cast<std::vector<std::pair<u32, u32>>*>(context)->push_back({m->dwWidth, m->dwRefreshRate});
        return DDENUMRET_OK;
    };
    // With the flag, each refresh rate counts as a mode of its own. Without it, the 60 and 75 Hz
    // entries of 640 x 480 fold into one, and the rate is given as 0.
    ASSERT_EQ(dd->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, &seen, collect), DD_OK);
    EXPECT_EQ(seen, (std::vector<std::pair<u32, u32>>{{640, 60}, {640, 75}, {800, 60}}));
    seen.clear();
    ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &seen, collect), DD_OK);
    EXPECT_EQ(seen, (std::vector<std::pair<u32, u32>>{{640, 0}, {800, 0}}));

    HMODULE ddraw = LoadLibraryA("ddraw.dll");
    ASSERT_NE(ddraw, nullptr);
    EXPECT_NE(GetProcAddress(ddraw, "DirectDrawCreateEx"), nullptr);
    EXPECT_NE(GetProcAddress(GetModuleHandleA(nullptr), "DirectDrawEnumerateExA"), nullptr);
    // The module was loaded as "ddraw.dll" and is hidden as "DDRAW.DLL", so the case of the name
    // does not matter. Hiding also works on a handle that is already held.
    SetHostExportHidden("DDRAW.DLL", "DirectDrawCreateEx", true);
    EXPECT_EQ(GetProcAddress(ddraw, "DirectDrawCreateEx"), nullptr);
    // Shown again first, so that the failure below comes from hiding the module alone.
    SetHostExportHidden("DDRAW.DLL", "DirectDrawCreateEx", false);
    SetHostModuleHidden("DDRAW.DLL", true);
    // The module was loaded above and not freed, yet a new load must still fail while it is
    // hidden.
    EXPECT_EQ(LoadLibraryA("DDRAW.DLL"), nullptr);
    SetHostModuleHidden("DDRAW.DLL", false);
}

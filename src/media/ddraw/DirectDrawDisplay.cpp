// The display half of the manager: cooperative level and window styles, the
// display mode, the primary and back surfaces with their clippers,
// presentation and the frame rate, switching, and the window's messages.
#include "media/ddraw/DirectDrawManager.h"

#include "host/System.h"

namespace
{
// SetCooperativeLevel applies these two masks to the saved window styles when it goes exclusive:
// the first names the style bits that stay, the second the extended bits that go.
constexpr u32 kStyleKept = 0x6F00FFFF;
constexpr u32 kExStyleDropped = 0x00060791;
// Presentation's retries of a flip that finds the surface still drawing
// (DDERR_SURFACEBUSY, 0x887601AE, what the host answers for a busy surface):
// bounded, so that a driver that never finishes cannot hold the presentation
// thread.
constexpr int kStillDrawingRetries = 1000;
} // namespace

// Guard for the public operations. It returns true when the manager is not open and records the
// error itself, so callers just return 0.
bool DirectDrawManager::Closed()
{
    if (m_Open)
        return false;
    SetError(kDDErrNotOpen, 0);
    return true;
}

// Sets exclusive or window mode and moves the window's styles along with it. Styles change only on
// a real transition: asking for exclusive mode twice does not save or set them again.
u32 DirectDrawManager::SetCooperativeLevel(HWND window, i32 mode)
{
    if (Closed())
        return 0;
    if (MissingArgument(window, 1) || MissingArgument(m_DirectDraw4, 0))
        return 0;
    const u32 wasExclusive = m_Exclusive;
    DWORD flags = 0;
    if (mode == kDDModeExclusive)
    {
        // DirectDraw accepts exclusive mode only together with the full-screen flag.
        flags = DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT;
        m_Exclusive = 1;
    }
    else if (mode == kDDModeWindow)
    {
        flags = DDSCL_NORMAL;
        m_Exclusive = 0;
    }
    else
    {
        SetError(kDDErrBadParameter, 2);
        return 0;
    }
    // Lets Direct3D keep the floating-point unit set up for itself instead of switching it around
    // its calls.
    if (m_OpenFlags & kDDOpen3D)
        flags |= DDSCL_FPUSETUP;
    const HRESULT result = m_DirectDraw4->SetCooperativeLevel(window, flags);
    if (FAILED(result))
    {
        SetError(kDDErrCooperativeLevel, static_cast<u32>(result));
        return 0;
    }
    if (wasExclusive && !m_Exclusive)
    {
        RestoreWindowStyles();
    }
    else if (!wasExclusive && m_Exclusive)
    {
        // Saved once: a window still styled (a switch back that failed) keeps
        // the styles it had before it was first styled.
        if (m_StyledWindow != window)
        {
            // Another window may still carry the full-screen styles. It gets its own back before
            // the single pair of saved values is overwritten.
            RestoreWindowStyles();
            m_SavedStyle = static_cast<u32>(GetWindowLongA(window, GWL_STYLE));
            m_SavedExStyle = static_cast<u32>(GetWindowLongA(window, GWL_EXSTYLE));
            m_StyledWindow = window;
        }
        // Computed from the saved styles, not from the window's present ones, so styling the same
        // window again gives the same result.
        SetWindowLongA(window, GWL_STYLE, static_cast<LONG>((m_SavedStyle & kStyleKept) | WS_VISIBLE));
        SetWindowLongA(window, GWL_EXSTYLE, static_cast<LONG>((m_SavedExStyle & ~kExStyleDropped) | WS_EX_TOPMOST));
    }
    // A change of level can cost surfaces their memory, so they are restored before anyone draws
    // again.
    RestoreAllSurfaces();
    return 1;
}

// Gives the styled window its saved styles back and forgets it. A second call does nothing, as
// m_StyledWindow is null by then.
void DirectDrawManager::RestoreWindowStyles()
{
    if (!m_StyledWindow)
        return;
    if (!IsWindow(m_StyledWindow))
    {
        m_StyledWindow = nullptr; // gone: nothing to give back
        return;
    }
    SetWindowLongA(m_StyledWindow, GWL_STYLE, static_cast<LONG>(m_SavedStyle));
    SetWindowLongA(m_StyledWindow, GWL_EXSTYLE, static_cast<LONG>(m_SavedExStyle));
    m_StyledWindow = nullptr;
}

// Changes the real display mode in exclusive mode. In window mode the desktop stays as it is and
// the method adapts to it: depth comes from the desktop, and a size that does not fit is replaced.
// In both cases the display surfaces are released first and created again at the new size.
u32 DirectDrawManager::SetDisplayMode(u32 width, u32 height, u32 bitDepth, u32 refreshRate)
{
    if (Closed())
        return 0;
    if (MissingArgument(m_DirectDraw4, 0))
        return 0;
    // Changing the mode makes Windows send WM_DISPLAYCHANGE, which HandleWindowMessage ignores
    // while this flag is set. Every way out below has to clear it again.
    m_ModeChangeBusy = 1;
    // An unchanged mode returns at once. SwitchMode and the WM_DISPLAYCHANGE handler pass the
    // current values on purpose and set m_ForcedModeChange to get past this test.
    if (!m_ForcedModeChange && width == m_DisplayWidth && height == m_DisplayHeight && bitDepth == m_DisplayBitDepth &&
        refreshRate == m_DisplayRefreshRate)
    {
        m_ModeChangeBusy = 0;
        return 1;
    }
    ReleaseDisplaySurfaces();
    if (m_Exclusive)
    {
        const HRESULT result = m_DirectDraw4->SetDisplayMode(width, height, bitDepth, refreshRate, 1);
        if (FAILED(result))
        {
            m_ModeChangeBusy = 0;
            SetError(kDDErrDisplayMode, static_cast<u32>(result));
            return 0;
        }
        // The depth is compared before m_DisplayBitDepth takes the new value. The size fields in
        // turn must be set before CreateDisplaySurfaces, which reads them.
        m_BitDepthChanged = bitDepth != m_DisplayBitDepth ? 1 : 0;
        m_DisplayWidth = width;
        m_DisplayHeight = height;
        m_DisplayBitDepth = bitDepth;
        m_DisplayRefreshRate = refreshRate;
        CreateDisplaySurfaces();
        RestoreAllSurfaces();
    }
    else
    {
        DDSURFACEDESC2 desktop{};
        desktop.dwSize = kDDSurfaceDesc2Size;
        IDirectDrawSurface4* primary = m_PrimarySurface;
        bool created = false;
        if (!primary)
        {
            // The desktop's size and format are read from a primary surface. One made just for
            // this is released again below, before CreateDisplaySurfaces asks for its own.
            DDSURFACEDESC2 d{};
            d.dwSize = kDDSurfaceDesc2Size;
            d.dwFlags = DDSD_CAPS;
            d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
            const HRESULT result = m_DirectDraw4->CreateSurface(&d, &primary, nullptr);
            if (FAILED(result) || !primary)
            {
                m_ModeChangeBusy = 0;
                SetError(kDDErrCreateSurface, static_cast<u32>(result));
                return 0;
            }
            created = true;
        }
        primary->GetSurfaceDesc(&desktop);
        if (created)
            primary->Release();
        // The requested depth is dropped, since a window has to live with the desktop's.
        bitDepth = desktop.ddpfPixelFormat.dwRGBBitCount;
        // A request that exceeds the desktop in either direction is replaced by a listed mode
        // smaller than the desktop in both. On a 1024x768 desktop, a request for 1280x1024 becomes
        // 800x600 if that is the next mode down.
        if (desktop.dwWidth < width || desktop.dwHeight < height)
        {
            u32 w = 0, h = 0, b = 0;
            if (!FindDisplayMode(desktop.dwWidth, desktop.dwHeight, bitDepth, &w, &h, &b))
            {
                m_ModeChangeBusy = 0;
                SetError(kDDErrDisplayMode, 1);
                return 0;
            }
            width = w;
            height = h;
        }
        m_BitDepthChanged = bitDepth != m_DisplayBitDepth ? 1 : 0;
        m_DisplayWidth = width;
        m_DisplayHeight = height;
        m_DisplayBitDepth = bitDepth;
        m_DisplayRefreshRate = refreshRate;
        CreateDisplaySurfaces();
        RestoreAllSurfaces();
        // Resizing comes last, when the surfaces match the new size. It can send
        // WM_WINDOWPOSCHANGED, which HandleWindowMessage answers with a Resize unless a forced
        // change is under way.
        FitWindow(m_Window, width, height);
    }
    m_ModeChangeBusy = 0;
    return 1;
}

// The size field must hold the record tag, so a null or unfilled record is refused before its
// values are used.
u32 DirectDrawManager::SetDisplayModeFromRecord(DDModeRecord* mode)
{
    if (!mode || mode->size != kDDModeRecordTag)
    {
        SetError(kDDErrBadParameter, 1);
        return 0;
    }
    return SetDisplayMode(mode->width, mode->height, mode->bitDepth, mode->refreshRate);
}

u32 DirectDrawManager::SetDisplaySize(u32 width, u32 height)
{
    return SetDisplayMode(width, height, m_DisplayBitDepth, m_DisplayRefreshRate);
}

// Rebuilds the display surfaces at a new size without touching the display mode; the window's move
// and size message leads here.
u32 DirectDrawManager::Resize(u32 width, u32 height)
{
    if (Closed())
        return 0;
    // A minimised window has an empty client area. The existing surfaces are kept then, since none
    // can be made with a zero side.
    if (width == 0 || height == 0)
        return 0;
    ReleaseDisplaySurfaces();
    m_DisplayWidth = width;
    m_DisplayHeight = height;
    CreateDisplaySurfaces();
    RestoreAllSurfaces();
    return 1;
}

// Finds the largest listed mode of the given depth that is strictly smaller than the given size in
// both directions.
u32 DirectDrawManager::FindDisplayMode(u32 width, u32 height, u32 bitDepth, u32* widthOut, u32* heightOut,
                                       u32* bitDepthOut)
{
    if (Closed())
        return 0;
    if (!widthOut || !heightOut || !bitDepthOut)
    {
        SetError(kDDErrBadParameter, !widthOut ? 4 : !heightOut ? 5 : 6);
        return 0;
    }
    *widthOut = *heightOut = *bitDepthOut = 0;
    const i32 count = GetDeviceModeCount(nullptr);
    // The outputs start at 0 and serve as the running maximum. With 640x480, 800x600 and 1024x768
    // listed and a limit of 1024x768, they go to 640x480, then 800x600, and the last is refused
    // because 1024 is not below 1024. If no mode qualifies they stay 0 and the return value is
    // still 1.
    for (i32 i = 0; i < count; ++i)
    {
        const DDModeRecord* m = GetDeviceMode(nullptr, i);
        if (m->bitDepth == bitDepth && m->width > *widthOut && m->width < width && m->height > *heightOut &&
            m->height < height)
        {
            *widthOut = m->width;
            *heightOut = m->height;
            *bitDepthOut = m->bitDepth;
        }
    }
    return 1;
}

// Creates the primary and back surfaces for the current mode and size, then the clippers, and
// shows a cleared picture. m_SeparateBackSurface records how the back surface came about; Present
// and ReleaseDisplaySurfaces depend on it.
u32 DirectDrawManager::CreateDisplaySurfaces()
{
    if (Closed())
        return 0;
    if (MissingArgument(m_DirectDraw4, 0))
        return 0;
    // Both open flags are needed: the surfaces become 3D render targets only if 3D and render
    // target were asked for together.
    const bool renderTarget = (m_OpenFlags & (kDDOpen3D | kDDOpenRenderTarget)) == (kDDOpen3D | kDDOpenRenderTarget);
    HRESULT result = DD_OK;
    if (m_Exclusive)
    {
        m_SeparateBackSurface = 0;
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        d.dwBackBufferCount = (m_OpenFlags & kDDOpen3D) ? 1 : 2;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | (renderTarget ? DDSCAPS_3DDEVICE : 0);
        result = m_DirectDraw4->CreateSurface(&d, &m_PrimarySurface, nullptr);
        // Each failure asks for less: first a flip chain with the preferred number of back
        // buffers, then one with a single back buffer, and at last a lone primary with an
        // off-screen back surface that Present copies.
        if (FAILED(result))
        {
            d.dwBackBufferCount = 1;
            result = m_DirectDraw4->CreateSurface(&d, &m_PrimarySurface, nullptr);
        }
        if (FAILED(result))
        {
            DDSURFACEDESC2 single{};
            single.dwSize = kDDSurfaceDesc2Size;
            single.dwFlags = DDSD_CAPS;
            single.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
            result = m_DirectDraw4->CreateSurface(&single, &m_PrimarySurface, nullptr);
            if (FAILED(result))
            {
                m_PrimarySurface = nullptr;
                SetError(kDDErrCreateSurface, static_cast<u32>(result));
                return 0;
            }
            m_SeparateBackSurface = 1;
        }
        else
        {
            DDSCAPS2 caps{};
            caps.dwCaps = DDSCAPS_BACKBUFFER;
            // GetAttachedSurface adds a reference, which is given back below. The pointer stays
            // valid for as long as the primary that owns the chain.
            result = m_PrimarySurface->GetAttachedSurface(&caps, &m_BackSurface);
            if (FAILED(result))
            {
                m_BackSurface = nullptr;
                SetError(kDDErrAttachedSurface, static_cast<u32>(result));
                return 0;
            }
            // The chain's back buffer goes with its primary.
            m_BackSurface->Release();
        }
    }
    else
    {
        // A window shares the primary with the desktop, so it cannot flip; its back surface is a
        // separate one that gets copied.
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        result = m_DirectDraw4->CreateSurface(&d, &m_PrimarySurface, nullptr);
        if (FAILED(result))
        {
            m_PrimarySurface = nullptr;
            SetError(kDDErrCreateSurface, static_cast<u32>(result));
            return 0;
        }
        m_SeparateBackSurface = 1;
    }
    if (m_SeparateBackSurface)
    {
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        // An off-screen surface needs an explicit size, whereas a primary and its chain take
        // theirs from the display mode.
        d.dwWidth = m_DisplayWidth;
        d.dwHeight = m_DisplayHeight;
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | (renderTarget ? DDSCAPS_3DDEVICE : 0);
        result = m_DirectDraw4->CreateSurface(&d, &m_BackSurface, nullptr);
        if (FAILED(result))
        {
            m_BackSurface = nullptr;
            SetError(kDDErrCreateSurface, static_cast<u32>(result));
            return 0;
        }
    }
    // The clippers need both surfaces, so they come after them. Clearing precedes Present, so that
    // the leftover contents of new memory do not reach the screen.
    CreateClippers(m_Window);
    ClearSurface(m_BackSurface);
    Present();
    // The callback runs last and finds surfaces that are ready for use. It is called again on each
    // rebuild, such as after a resize.
    if (m_SurfacesCreated)
        m_SurfacesCreated(this);
    return 1;
}

u32 DirectDrawManager::ReleaseDisplaySurfaces()
{
    // The clippers go first: ReleaseClippers detaches them from the surfaces and refuses to work
    // once either pointer is null.
    ReleaseClippers();
    if (m_PrimarySurface)
        m_PrimarySurface->Release();
    // A chained back buffer holds no reference of ours, so releasing it here would be one release
    // too many. m_SeparateBackSurface must therefore still describe the present surfaces.
    if (m_BackSurface && m_SeparateBackSurface)
        m_BackSurface->Release();
    m_PrimarySurface = nullptr;
    m_BackSurface = nullptr;
    return 1;
}

// Gives the back surface a clipper with a fixed rectangle and, in window mode, the primary one
// that follows the window.
u32 DirectDrawManager::CreateClippers(HWND window)
{
    if (Closed())
        return 0;
    if (!window || !m_BackSurface || !m_PrimarySurface)
    {
        SetError(kDDErrBadParameter, 0);
        return 0;
    }
    // Drops the clippers of an earlier call, so repeated calls do not pile them up.
    ReleaseClippers();
    HRESULT result = m_DirectDraw4->CreateClipper(0, &m_BackClipper, nullptr);
    if (FAILED(result))
    {
        m_BackClipper = nullptr;
        SetError(kDDErrCreateClipper, static_cast<u32>(result));
        return 0;
    }
    const LONG w = static_cast<LONG>(m_DisplayWidth), h = static_cast<LONG>(m_DisplayHeight);
    // The region data has a 32-byte header and one rectangle, which is also its bounds: at 640x480
    // both are 0, 0, 640, 480. With this list, blits that reach over the edge are cut instead of
    // failing.
    m_ClipRegion.rdh = RGNDATAHEADER{32, RDH_RECTANGLES, 1, 0, RECT{0, 0, w, h}};
    m_ClipRegion.Buffer[0] = RECT{0, 0, w, h};
    result = m_BackClipper->SetClipList(&m_ClipRegion, 0);
    if (FAILED(result))
    {
        SetError(kDDErrClipList, static_cast<u32>(result));
        return 0;
    }
    result = m_BackSurface->SetClipper(m_BackClipper);
    if (FAILED(result))
    {
        SetError(kDDErrSetClipper, static_cast<u32>(result));
        return 0;
    }
    // The primary covers the whole desktop. A clipper tied to the window keeps the copy inside its
    // visible part, also when other windows overlap it or it is moved.
    if (!m_Exclusive)
    {
        result = m_DirectDraw4->CreateClipper(0, &m_WindowClipper, nullptr);
        if (FAILED(result))
        {
            m_WindowClipper = nullptr;
            SetError(kDDErrCreateClipper, static_cast<u32>(result));
            return 0;
        }
        m_WindowClipper->SetHWnd(0, window);
        result = m_PrimarySurface->SetClipper(m_WindowClipper);
        if (FAILED(result))
        {
            SetError(kDDErrSetClipper, static_cast<u32>(result));
            return 0;
        }
    }
    return 1;
}

// Detaches each clipper from its surface before giving up the manager's reference, since the
// surface holds one of its own.
u32 DirectDrawManager::ReleaseClippers()
{
    if (Closed())
        return 0;
    if (!m_BackSurface || !m_PrimarySurface)
    {
        SetError(kDDErrBadParameter, 0);
        return 0;
    }
    if (m_BackClipper)
    {
        m_BackSurface->SetClipper(nullptr);
        m_BackClipper->Release();
        m_BackClipper = nullptr;
    }
    if (m_WindowClipper)
    {
        m_PrimarySurface->SetClipper(nullptr);
        m_WindowClipper->Release();
        m_WindowClipper = nullptr;
    }
    return 1;
}

// Blocks until the next vertical blank begins. Without a DirectDraw object it returns an error
// code at once.
HRESULT DirectDrawManager::WaitVerticalBlank()
{
    return m_DirectDraw4 ? m_DirectDraw4->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr) : DDERR_NOTINITIALIZED;
}

// Shows the back surface in one of three ways: a copy to the whole screen, a copy to the window's
// place on the desktop, or a flip of the chain. A frame is counted only after that has succeeded.
u32 DirectDrawManager::Present()
{
    if (!m_PrimarySurface || !m_DirectDraw4 || !m_BackSurface || !m_Devices)
    {
        SetError(kDDErrBadParameter, 0);
        return 0;
    }
    const LONG w = static_cast<LONG>(m_DisplayWidth), h = static_cast<LONG>(m_DisplayHeight);
    if (m_SeparateBackSurface && m_Exclusive)
    {
        RECT source{0, 0, w, h};
        // BltFast does not work on a destination with a clipper. It can be used here because
        // CreateClippers gives the primary one in window mode only.
        const HRESULT result = m_PrimarySurface->BltFast(0, 0, m_BackSurface, &source, DDBLTFAST_WAIT);
        if (FAILED(result))
        {
            SetError(kDDErrBltFast, static_cast<u32>(result));
            return 0;
        }
    }
    else if (m_SeparateBackSurface)
    {
        RECT client{};
        GetClientRect(m_Window, &client);
        POINT corner{client.left, client.top};
        ClientToScreen(m_Window, &corner);
        // Screen coordinates span all monitors, but the primary surface starts at its own
        // monitor's corner. A client corner at 2020, 150 on a monitor whose left edge is 1920
        // becomes 100, 150; with a 640x480 picture the destination is then 100, 150, 740, 630.
        const DDDeviceRecord* device = GetDevice(m_CurrentDevice);
        if (device && device->monitorInfo)
        {
            corner.x -= device->monitorInfo->rcMonitor.left;
            corner.y -= device->monitorInfo->rcMonitor.top;
        }
        RECT destination{corner.x, corner.y, corner.x + w, corner.y + h};
        RECT source{0, 0, w, h};
        if (m_WaitVerticalBlank)
            WaitVerticalBlank();
        // Source and destination have the same size, so nothing is stretched, and the window's
        // clipper cuts off what is covered.
        const HRESULT result = m_PrimarySurface->Blt(&destination, m_BackSurface, &source, DDBLT_WAIT, nullptr);
        if (FAILED(result))
        {
            SetError(kDDErrBltFast, static_cast<u32>(result));
            return 0;
        }
    }
    else
    {
        const DWORD flags = m_WaitVerticalBlank ? DDFLIP_NOVSYNC : DDFLIP_WAIT;
        HRESULT result = m_PrimarySurface->Flip(nullptr, flags);
        // Counting the first attempt, a busy surface is asked at most 1001 times; after that the
        // busy code is reported like any other failure.
        for (int retry = 0; result == DDERR_SURFACEBUSY && retry < kStillDrawingRetries; ++retry)
            result = m_PrimarySurface->Flip(nullptr, flags);
        if (FAILED(result))
        {
            SetError(kDDErrFlip, static_cast<u32>(result));
            return 0;
        }
    }
    ++m_FrameCounter;
    const u32 now = timeGetTime();
    // The unsigned difference survives the wrap of the millisecond counter: from 0xFFFFFF00 to
    // 0x300 it is 0x400, or 1024. The rate is the number of frames since the period began, so 61
    // frames in 1016 ms are reported as 61.
    if (now - m_RatePeriodStart > 1000)
    {
        m_FrameRate = m_FrameCounter;
        m_FrameCounter = 0;
        m_RatePeriodStart = now;
    }
    return 1;
}

// Sizes the window so that its client area is width by height, then moves it if its corner lies
// outside the work area.
u32 DirectDrawManager::FitWindow(HWND window, u32 width, u32 height)
{
    if (Closed())
        return 0;
    if (MissingArgument(window, 1))
        return 0;
    // The rectangle starts as the client area and grows by frame, title and menu, usually to a
    // negative corner. If it becomes -4, -23, 644, 484, the window is 648 by 507, which is why the
    // differences are used.
    RECT r{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), GetMenu(window) != nullptr,
                       static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Topmost order set for exclusive mode is not undone by changing the style bits alone; it
    // takes this call.
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    RECT work{}, placed{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(window, &placed);
    // Only the left and top edges are corrected, so the title bar stays in reach. A window larger
    // than the work area may still extend past its right or bottom edge.
    if (placed.left < work.left)
        placed.left = work.left;
    if (placed.top < work.top)
        placed.top = work.top;
    SetWindowPos(window, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 1;
}

// Switches between exclusive and window mode at the current size, depth and rate. It returns 0
// without doing anything when the manager is in the requested mode already.
u32 DirectDrawManager::SwitchMode(i32 mode)
{
    if (Closed())
        return 0;
    if ((mode == kDDModeExclusive) == (m_Exclusive != 0))
        return 0;
    // The flag makes SetDisplayMode rebuild although no value changes. It also keeps
    // HandleWindowMessage from resizing or rebuilding in answer to the messages this switch
    // causes.
    m_ForcedModeChange = 1;
    // The surfaces belong to the old cooperative level, so they go before it changes.
    // SetDisplayMode creates the new ones and has to come after SetCooperativeLevel, because it
    // branches on m_Exclusive.
    ReleaseDisplaySurfaces();
    SetCooperativeLevel(m_Window, mode);
    SetDisplayMode(m_DisplayWidth, m_DisplayHeight, m_DisplayBitDepth, m_DisplayRefreshRate);
    m_ForcedModeChange = 0;
    return 1;
}

u32 DirectDrawManager::GoFullScreen()
{
    return SwitchMode(kDDModeExclusive);
}

u32 DirectDrawManager::GoWindowed()
{
    return SwitchMode(kDDModeWindow);
}

// The return value tells only that the manager is open, not how the switch went.
u32 DirectDrawManager::ToggleFullScreen()
{
    if (Closed())
        return 0;
    if (m_Exclusive)
        GoWindowed();
    else
        GoFullScreen();
    return 1;
}

// Reacts to the messages that concern the display. The return value tells whether the message was
// acted on; *callPrevious tells a caller with its own window procedure whether to pass it on, and
// *result is the answer when it should not.
u32 DirectDrawManager::HandleWindowMessage(HWND window, u32 message, WPARAM wParam, LPARAM lParam,
                                           u32* callPrevious, LRESULT* result)
{
    if (MissingArgument(callPrevious, 5) || MissingArgument(result, 6))
        return 0;
    *callPrevious = 1;
    switch (message)
    {
    case WM_PAINT:
        // In window mode the uncovered area is filled by copying the back surface again, without
        // the application drawing a new frame.
        if (m_Open && !m_Exclusive)
        {
            Present();
            return 1;
        }
        return 0;
    case WM_CLOSE:
        // The surfaces are released while the window still exists. Clearing m_Window then keeps
        // later position and display messages from rebuilding them.
        if (window == m_Window)
        {
            ReleaseDisplaySurfaces();
            m_Window = nullptr;
        }
        return 1;
    case WM_ACTIVATEAPP:
        m_ApplicationActive = wParam ? 1 : 0;
        // Full-screen surfaces lose their memory while another application is in front, so they
        // are restored on the way back.
        if (m_ApplicationActive)
            RestoreAllSurfaces();
        return 1;
    case WM_WINDOWPOSCHANGED:
    {
        const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
        // In exclusive mode the size follows the display mode, and during a forced change
        // SetDisplayMode does the rebuilding, so both cases are left out.
        if (m_Open && position && position->hwnd == m_Window && !m_Exclusive && !m_ForcedModeChange)
        {
            RECT client{};
            GetClientRect(m_Window, &client);
            Resize(static_cast<u32>(client.right), static_cast<u32>(client.bottom));
            *callPrevious = 0;
            *result = 0;
        }
        return 1;
    }
    case WM_DISPLAYCHANGE:
        // Mode changes started by the manager are already being dealt with by SetDisplayMode; only
        // those from outside go on.
        if (m_ModeChangeBusy || !m_Window || m_ForcedModeChange)
            return 0;
        // Present subtracts the monitor's corner from the window's position, and a new desktop
        // layout can move that corner.
        for (i32 i = 0; i < m_DeviceCount; ++i)
            ReadMonitorInfo(&m_Devices[i]);
        if (!m_Exclusive)
        {
            // Size and depth passed in are the old ones, so the change must be forced;
            // SetDisplayMode then reads the desktop's new depth by itself.
            m_ForcedModeChange = 1;
            SetDisplayMode(m_DisplayWidth, m_DisplayHeight, m_DisplayBitDepth, m_DisplayRefreshRate);
            m_ForcedModeChange = 0;
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

// Puts SubclassWindowProc in front of the window's own procedure and keeps the old procedure and
// user data for UnsubclassWindow.
void DirectDrawManager::SubclassWindow(HWND window)
{
    // One window at a time: the saved procedure is that window's.
    if (m_SubclassedWindow)
        UnsubclassWindow(m_SubclassedWindow);
    m_PreviousWindowProc = GetWindowLongPtrA(window, GWLP_WNDPROC);
    m_PreviousUserData = GetWindowLongPtrA(window, GWLP_USERDATA);
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassWindowProc));
    // SubclassWindowProc finds the manager through the user data, so nobody else may change that
    // slot while the window is subclassed.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_SubclassedWindow = window;
}

void DirectDrawManager::UnsubclassWindow(HWND window)
{
    // Only the window subclassed gets the saved procedure and user data back,
    // and only while it is still that window: a window made since under the
    // same handle value (the subclassed one destroyed before its destruction
    // reached the procedure below) is not ours to change.
    if (!window || window != m_SubclassedWindow)
        return;
    // The user data identifies the window: it points to this manager only if SubclassWindow put it
    // there.
    const bool same = IsWindow(window) && GetWindowLongPtrA(window, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this);
    if (same && m_PreviousWindowProc)
        SetWindowLongPtrA(window, GWLP_WNDPROC, m_PreviousWindowProc);
    if (same)
        SetWindowLongPtrA(window, GWLP_USERDATA, m_PreviousUserData);
    // The saved values are cleared even if the window was not restored, since they belonged to the
    // one that is gone.
    m_PreviousWindowProc = 0;
    m_PreviousUserData = 0;
    m_SubclassedWindow = nullptr;
}

// Static entry point that Windows calls: it fetches the manager from the window, lets it react
// first and then forwards the message.
LRESULT DirectDrawManager::SubclassWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<DirectDrawManager*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Without a manager there is no saved procedure to call either, so the message gets the
    // default treatment.
    if (!self)
        return DefWindowProcA(window, message, wParam, lParam);
    u32 callPrevious = 1;
    LRESULT result = 0;
    self->HandleWindowMessage(window, message, wParam, lParam, &callPrevious, &result);
    // The message always goes on to the saved procedure: the outputs are for
    // users that call HandleWindowMessage from their own procedure.
    const LONG_PTR previous = self->m_PreviousWindowProc;
    const LRESULT answer = previous
                               ? CallWindowProcA(reinterpret_cast<WNDPROC>(previous), window, message, wParam, lParam)
                               : DefWindowProcA(window, message, wParam, lParam);
    // Tested after the message was forwarded, so the old procedure has seen WM_DESTROY before its
    // address is forgotten.
    if (message == WM_DESTROY && window == self->m_SubclassedWindow)
    {
        // The window goes: its handle value may come back with another
        // window, which must not get this one's procedure or styles.
        self->m_SubclassedWindow = nullptr;
        self->m_PreviousWindowProc = 0;
        self->m_PreviousUserData = 0;
        if (self->m_StyledWindow == window)
            self->m_StyledWindow = nullptr;
    }
    // The answer is that of the forwarded procedure, whatever HandleWindowMessage put into result.
    return answer;
}

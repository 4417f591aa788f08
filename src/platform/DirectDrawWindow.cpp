/*
 * Creates the program window, builds the DirectDraw surfaces behind it and presents finished
 * frames. Open configures the plain window first, then the input devices, then the primary
 * surface, back surface and, for Direct3D, z-buffer, device and viewport. Drawing goes to
 * BackSurface, and Flip brings it to the screen by a page flip or a copy, as m_Flags decides. The
 * window procedure finds its objects through two pointers in the window's extra bytes and keeps
 * the client rectangle, the minimized state and the active state current for Flip and
 * TestCooperativeLevel. Surfaces lost while another program had the display are restored by Flip
 * or when an activation finishes.
 */
#include "platform/DirectDrawWindow.h"

#include "platform/Application.h"
#include "platform/Direct3D.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectInput.h"
#include "platform/DirectXErrors.h"
#include "platform/Exception.h"
#include "platform/Input.h"
#include "platform/Trace.h"

#include <algorithm>

IDirectDrawSurface4* PrimarySurface = nullptr;
IDirectDrawSurface4* BackBuffer = nullptr;
CDirectDrawSurface& BackSurface = *new CDirectDrawSurface;
IDirectDrawSurface4* ZBuffer = nullptr;
CDirectDrawSurface& ZBufferSurface = *new CDirectDrawSurface;
CHandlerHolder<CDirectDrawWindow*> ActivationListener;
CHandlerHolder<CDirectDrawWindow*> DisplayChangeListener;
CSchedulerEvent WindowEvent;

namespace
{
// Limits the trace to one line per run of dropped frames; the next frame that is shown resets it.
bool s_FrameDropTraced = false;

void Check(HRESULT result, const char* context)
{
    if (FAILED(result))
        ReportDirectDrawError(context, result);
}

void CheckOpen(HRESULT result)
{
    Check(result, "CDirectDrawWindow::Open");
}

// The client area in screen coordinates.
RECT ScreenClientRect(HWND window)
{
    RECT client{};
    ::GetClientRect(window, &client);
    // Both corners are mapped, and right and bottom stay exclusive: a 640 by 480 client area whose
    // origin lies at (100, 120) gives {100, 120, 740, 600}.
    POINT a{client.left, client.top}, b{client.right, client.bottom};
    ClientToScreen(window, &a);
    ClientToScreen(window, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

// Hands the result back instead of raising, so that Open can try a smaller request after a
// failure. The returned surface is null whenever the result is a failure.
IDirectDrawSurface4* CreateSurface(DWORD flags, DWORD caps, u32 width, u32 height, u32 backBuffers, HRESULT* result)
{
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    // The flags tell DirectDraw which fields to read, so the zero sizes and counts that callers
    // pass without the matching DDSD bit have no effect.
    d.dwFlags = flags;
    d.ddsCaps.dwCaps = caps;
    d.dwWidth = width;
    d.dwHeight = height;
    d.dwBackBufferCount = backBuffers;
    IDirectDrawSurface4* surface = nullptr;
    *result = DirectDrawObject->CreateSurface(&d, &surface, nullptr);
    return SUCCEEDED(*result) ? surface : nullptr;
}

IDirectDrawSurface4* AttachedBackBuffer()
{
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    IDirectDrawSurface4* back = nullptr;
    CheckOpen(PrimarySurface->GetAttachedSurface(&caps, &back));
    return back;
}

// Clears `m_Opening` when Open leaves, by return or by exception.
struct COpeningScope
{
    bool& opening;
    explicit COpeningScope(bool& flag) : opening(flag) { opening = true; }
    ~COpeningScope() { opening = false; }
};
} // namespace

// ---------------------------------------------------------------------------
// The window base class

CMSWindowBase::~CMSWindowBase()
{
    Close();
}

void CMSWindowBase::Open(u32 width, u32 height, const CPixelFormat*, u32 flags, WNDPROC procedure, CWindowTick tick,
                         const char* title)
{
    // Only the first call registers the class, creates the window and starts the pump; a later
    // call restyles and resizes the window that exists.
    const bool first = !m_Opened;
    m_Title = title;
    m_Flags = flags;
    if (first)
    {
        const HINSTANCE instance = GetApplicationInstance();
        // A class already registered under this title is taken as it is, including its window
        // procedure.
        if (!GetClassInfoA(instance, title, &m_WindowClass))
        {
            m_WindowClass = WNDCLASSA{};
            m_WindowClass.style = CS_HREDRAW | CS_VREDRAW;
            m_WindowClass.lpfnWndProc = procedure;
            m_WindowClass.cbClsExtra = 0;
            m_WindowClass.cbWndExtra = kWindowExtraBytes;
            m_WindowClass.hInstance = instance;
            m_WindowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
            m_WindowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
            m_WindowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
            m_WindowClass.lpszMenuName = title;
            m_WindowClass.lpszClassName = title;
            if (!RegisterClassA(&m_WindowClass))
                throw Halcyte::CException("CMSWindowBase::Open, window class registration impossible");
        }
        m_Window = CreateWindowExA(WS_EX_APPWINDOW, title, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                   GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                   instance, nullptr);
        if (!m_Window)
            throw Halcyte::CException("CMSWindowBase::Open, cannot create window");
        WindowEvent.OnTick = CSchedulerFunctionHandler(tick);
        WindowEvent.Start();
    }

    // With both slots null the window procedure ignores the moves, size changes and activations
    // that the restyling below sends. It also leaves WM_GETMINMAXINFO to the default handling,
    // which would otherwise pin the window to its old size.
    SetWindowLongPtrA(m_Window, kWindowWordBase, 0);
    SetWindowLongPtrA(m_Window, kWindowWordDirectDraw, 0);
    const DWORD frame = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    DWORD style = static_cast<DWORD>(GetWindowLongA(m_Window, GWL_STYLE));
    if (flags & kWindowFullScreen)
    {
        style = (style & ~frame) | WS_POPUP;
        SetWindowLongA(m_Window, GWL_STYLE, static_cast<LONG>(style));
        SetWindowPos(m_Window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    else
    {
        // The maximize box is removed with the rest of the frame bits and not put back, so the
        // framed window cannot be maximized from its caption.
        style = (style & ~(WS_POPUP | frame)) | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
        SetWindowLongA(m_Window, GWL_STYLE, static_cast<LONG>(style));
        // The requested size is that of the client area, so the frame is added around it. If the
        // frame takes 8 pixels at each side and below and 31 above, 640 by 480 becomes {-8, -31,
        // 648, 488}, a window of 656 by 519.
        RECT r{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(m_Window, GWL_STYLE)),
                           GetMenu(m_Window) != nullptr ? TRUE : FALSE,
                           static_cast<DWORD>(GetWindowLongA(m_Window, GWL_EXSTYLE)));
        SetWindowPos(m_Window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Takes away a topmost state, which full-screen exclusive mode can leave on the window.
        SetWindowPos(m_Window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
        RECT work{}, placed{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        GetWindowRect(m_Window, &placed);
        // Only the left and top edges are pulled into the work area, which keeps the caption
        // reachable below a taskbar at the top. With a work area starting at (0, 40), a window at
        // (-8, 100) moves to (0, 100).
        if (placed.left < work.left || placed.top < work.top)
            SetWindowPos(m_Window, nullptr, std::max(placed.left, work.left), std::max(placed.top, work.top), 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Set before the window is shown, so that the activation and size messages sent by ShowWindow
    // reach this object.
    SetWindowLongPtrA(m_Window, kWindowWordBase, reinterpret_cast<LONG_PTR>(this));
    if (first)
    {
        SetFocus(m_Window);
        ShowWindow(m_Window, GetApplicationShowCommand());
        UpdateWindow(m_Window);
    }
    m_Opened = true;
    m_ClientRect = ScreenClientRect(m_Window);
}

void CMSWindowBase::Close()
{
    if (!m_Window)
        return;
    // The slot is cleared first, so messages sent during destruction no longer reach this object.
    // WM_DESTROY needs no object and still posts the quit message.
    SetWindowLongPtrA(m_Window, kWindowWordBase, 0);
    DestroyWindow(m_Window);
    m_Window = nullptr;
}

// ---------------------------------------------------------------------------
// The DirectDraw window

CDirectDrawWindow::CDirectDrawWindow()
{
    s_Instance = this;
}

CDirectDrawWindow::~CDirectDrawWindow()
{
    // From here on, paint, activation and display-change messages find no display window and
    // cannot present surfaces that are being released.
    if (m_Window)
        SetWindowLongPtrA(m_Window, kWindowWordDirectDraw, 0);
    InitDirectXLists();
    ShutdownDirectX();
    ReleaseDirectXLists();
    // Cleared only after the shutdown, because ReleaseSurfaces reads the instance's flags to
    // decide whether the back buffer has to be released by itself.
    if (s_Instance == this)
        s_Instance = nullptr;
}

void CDirectDrawWindow::Open(u32 width, u32 height, const CPixelFormat* displayFormat, u32 flags,
                             const CPixelFormat* zBufferFormat, const char* title)
{
    // While this is set, the window procedure records an activation but neither acquires input nor
    // restores surfaces, since the mode switch below can send WM_ACTIVATEAPP with the display half
    // built.
    COpeningScope opening(m_Opening);
    const DirectDrawDriverInfo* driver = CDirectDraw::GetCurrentDriver();
    // The display creation always chooses the driver first; without one
    // there is nothing to open.
    if (!DirectDrawObject || !driver)
        ReportDirectDrawError("CDirectDrawWindow::Open", DDERR_NOTINITIALIZED);
    // A driver that cannot render in a window gets full screen whatever the caller asked for. The
    // change is made before the base Open, which stores the flags that Flip and ReleaseSurfaces go
    // by.
    if ((driver->hardwareCaps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED) == 0)
        flags |= kWindowFullScreen;
    const Direct3DDeviceInfo* device = CDirect3D::GetCurrentDevice();
    // Without a Direct3D device the window falls back to plain surfaces, with no z-buffer or
    // viewport.
    if (!device)
        flags &= ~kWindowDirect3D;

    CMSWindowBase::Open(width, height, displayFormat, flags, &DirectDrawWindowProc, &DXDispatch, title);
    // The base Open has cleared this slot, so it has to be set again after every call.
    SetWindowLongPtrA(m_Window, kWindowWordDirectDraw, reinterpret_cast<LONG_PTR>(this));
    OpenKeyboard(flags);
    OpenMouse(flags);
    // The bounds are inclusive: a width of 640 gives a largest x of 639.
    CursorBounds = CursorRect{0, 0, static_cast<i32>(width) - 1, static_cast<i32>(height) - 1};

    // A hardware device needs its surfaces in video memory, while a software device renders into
    // system memory.
    const DWORD memory = (device && device->IsHardware()) ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
    HRESULT result = DD_OK;
    if (flags & kWindowFullScreen)
    {
        CheckOpen(DirectDrawObject->SetCooperativeLevel(m_Window, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE));
        // Without a display format the mode is 16 bits per pixel. The first zero leaves the
        // refresh rate to the driver.
        CheckOpen(DirectDrawObject->SetDisplayMode(width, height, displayFormat ? displayFormat->bitsPerPixel : 16, 0, 0));
        const DWORD chain = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        if (flags & kWindowDirect3D)
        {
            // The z-buffer is made before the device, because Direct3D expects it to be attached
            // to the render target when the device is created.
            PrimarySurface = CreateSurface(DDSD_CAPS | DDSD_BACKBUFFERCOUNT, chain | DDSCAPS_3DDEVICE | memory, 0, 0, 1,
                                           &result);
            CheckOpen(result);
            BackBuffer = AttachedBackBuffer();
            BackSurface.Initialize(BackBuffer);
            CreateZBuffer(width, height, zBufferFormat);
            CreateD3DDevice();
            CreateViewport(width, height);
        }
        else
        {
            if ((flags & kWindowSystemBackSurface) == 0)
            {
                // Two back buffers are tried first, then one. A failure is not raised here, as a
                // system-memory back surface is the last resort.
                PrimarySurface = CreateSurface(DDSD_CAPS | DDSD_BACKBUFFERCOUNT, chain, 0, 0, 2, &result);
                if (!PrimarySurface)
                    PrimarySurface = CreateSurface(DDSD_CAPS | DDSD_BACKBUFFERCOUNT, chain, 0, 0, 1, &result);
                if (!PrimarySurface)
                {
                    flags |= kWindowSystemBackSurface;
                    // The stored flags must follow the fallback: Flip then copies instead of
                    // flipping, and ReleaseSurfaces releases the back buffer separately.
                    m_Flags = flags;
                }
                else
                    BackBuffer = AttachedBackBuffer();
            }
            if (flags & kWindowSystemBackSurface)
            {
                PrimarySurface = CreateSurface(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE, 0, 0, 0, &result);
                CheckOpen(result);
                // This back surface is not attached to the primary surface, so it needs its own
                // size and its own release.
                BackBuffer = CreateSurface(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH, DDSCAPS_SYSTEMMEMORY, width, height, 0,
                                           &result);
                CheckOpen(result);
            }
            BackSurface.Initialize(BackBuffer);
        }
    }
    else
    {
        CheckOpen(DirectDrawObject->SetCooperativeLevel(m_Window, DDSCL_NORMAL));
        if (flags & kWindowDirect3D)
        {
            // In windowed mode the primary surface is the whole desktop, and the back surface has
            // the size of the client area only.
            PrimarySurface = CreateSurface(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE | memory, 0, 0, 0, &result);
            CheckOpen(result);
            BackBuffer = CreateSurface(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH,
                                       DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | memory, width, height, 0, &result);
            CheckOpen(result);
            BackSurface.Initialize(BackBuffer);
            CreateZBuffer(width, height, zBufferFormat);
            CreateD3DDevice();
            CreateViewport(width, height);
        }
        else
        {
            PrimarySurface = CreateSurface(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE, 0, 0, 0, &result);
            CheckOpen(result);
            BackBuffer = CreateSurface(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH, DDSCAPS_SYSTEMMEMORY, width, height, 0,
                                       &result);
            CheckOpen(result);
            BackSurface.Initialize(BackBuffer);
        }
        // Needed only in windowed mode, where the copy to the desktop must not paint over windows
        // lying in front.
        CreateClipper();
    }
    m_Opening = false;
    Clear(CColor(0), false);
}

void CDirectDrawWindow::CreateClipper()
{
    IDirectDrawClipper* clipper = nullptr;
    CheckOpen(DirectDrawCreateClipper(0, &clipper, nullptr));
    // The result is held until the clipper has been released, so a failure of either call does not
    // leak it.
    HRESULT result = clipper->SetHWnd(0, m_Window);
    if (SUCCEEDED(result))
        result = PrimarySurface->SetClipper(clipper);
    clipper->Release(); // the primary surface keeps it
    CheckOpen(result);
}

void CDirectDrawWindow::OpenKeyboard(u32 flags)
{
    OpenKeyboardDevice(m_Window, flags);
}

void CDirectDrawWindow::OpenMouse(u32 flags)
{
    OpenMouseDevice(m_Window, flags);
}

// Presents by one of three ways: a copy of a separate back surface to the full screen, a page
// flip, or a copy into the client area. Nothing happens while the window is minimized or before
// the surfaces exist.
void CDirectDrawWindow::Flip()
{
    if (m_Minimized || !PrimarySurface || !BackBuffer)
        return;
    for (int round = 1;; ++round)
    {
        HRESULT result = DD_OK;
        if (IsFullScreen() && (m_Flags & kWindowSystemBackSurface))
            result = PrimarySurface->Blt(nullptr, BackBuffer, nullptr, DDBLT_WAIT, nullptr);
        else if (IsFullScreen())
        {
            result = PrimarySurface->Flip(nullptr, DDFLIP_WAIT);
            // The first call counts as a try, so a busy chain is asked to flip at most 64 times in
            // one round.
            for (int tries = 1; result == DDERR_SURFACEBUSY && tries < kFlipBusyTries; ++tries)
                result = PrimarySurface->Flip(nullptr, DDFLIP_WAIT);
        }
        else
        {
            // The destination is in desktop coordinates, which WM_MOVE and WM_SIZE keep current.
            // If the client area and the back buffer differ in size, Blt stretches the image.
            RECT client = m_ClientRect;
            result = PrimarySurface->Blt(&client, BackBuffer, nullptr, DDBLT_WAIT, nullptr);
        }
        // With kFlipRestoreTries at 4, rounds 1 to 3 restore and present again, and a loss in
        // round 4 drops the frame.
        if (result == DDERR_SURFACELOST && round < kFlipRestoreTries)
        {
            RestoreAllSurfaces();
            continue;
        }
        if (result == DDERR_SURFACELOST || result == DDERR_SURFACEBUSY)
        {
            // Still lost or busy: this frame is not shown; the next Flip
            // tries again.
            if (!s_FrameDropTraced)
                DebugTrace("CDirectDrawWindow::Flip : %s, frame dropped\n",
                           result == DDERR_SURFACELOST ? "DDERR_SURFACELOST" : "DDERR_SURFACEBUSY");
            s_FrameDropTraced = true;
            return;
        }
        if (FAILED(result))
            ReportDirectDrawError("CDirectDrawWindow::Flip", result);
        s_FrameDropTraced = false;
        return;
    }
}

void CDirectDrawWindow::Clear(CColor colour, bool zOnly)
{
    if (Direct3DViewport)
    {
        // The rectangle holds two corners, not a size: a viewport at x 10 with width 640 spans 10
        // to 650.
        D3DRECT whole{static_cast<LONG>(ViewportData.dwX), static_cast<LONG>(ViewportData.dwY),
                      static_cast<LONG>(ViewportData.dwX + ViewportData.dwWidth),
                      static_cast<LONG>(ViewportData.dwY + ViewportData.dwHeight)};
        DWORD what = zOnly ? 0 : D3DCLEAR_TARGET;
        if (ZBuffer)
            what |= D3DCLEAR_ZBUFFER;
        // A z-only clear without a z-buffer has nothing to do.
        if (what == 0)
            return;
        // Depth 1.0 is the far end of the range, so whatever is drawn next passes the usual
        // nearer-than test.
        Check(Direct3DViewport->Clear2(1, &whole, what, colour.value, 1.0f, 0), "CDirectDrawWindow::Clear");
        return;
    }
    ::Clear(&BackSurface, colour);
}

bool CDirectDrawWindow::TestCooperativeLevel()
{
    // An inactive program gets false without DirectDraw being asked, and a pending activation
    // stays pending.
    if (!m_Active || !DirectDrawObject)
        return false;
    if (DirectDrawObject->TestCooperativeLevel() != DD_OK)
        return false;
    if (m_ActivationPending)
        FinishActivation();
    return true;
}

void CDirectDrawWindow::RestoreAllSurfaces()
{
    if (DirectDrawObject)
        DirectDrawObject->RestoreAllSurfaces();
}

void CDirectDrawWindow::ReleaseSurfaces()
{
    // The wrappers let go of their surfaces before the surfaces themselves are released.
    BackSurface.Release();
    ZBufferSurface.Release();
    const CDirectDrawWindow* window = GetInstance();
    // Without an instance the flags count as windowed, so the back buffer is released. Flags of
    // 0x1 leave it to the flipping chain, and 0x21 releases it as a separate surface.
    const u32 flags = window ? window->m_Flags : 0;
    // In a flipping chain the back buffer belongs to the primary surface.
    if (BackBuffer && ((flags & kWindowFullScreen) == 0 || (flags & kWindowSystemBackSurface) != 0))
        BackBuffer->Release();
    if (ZBuffer)
        ZBuffer->Release();
    if (PrimarySurface)
        PrimarySurface->Release();
    BackBuffer = nullptr;
    ZBuffer = nullptr;
    PrimarySurface = nullptr;
}

HRESULT CDirectDrawWindow::WaitingAnswer() const
{
    return IsFullScreen() ? DDERR_NOEXCLUSIVEMODE : DDERR_EXCLUSIVEMODEALREADYSET;
}

HRESULT CDirectDrawWindow::WaitForCooperativeLevel()
{
    if (!DirectDrawObject)
        return DDERR_NOTINITIALIZED;
    const HRESULT waiting = WaitingAnswer();
    HRESULT result = DirectDrawObject->TestCooperativeLevel();
    // The tries follow each other without a pause, and the first answer other than the waiting one
    // ends them. The caller may still get the waiting answer after the last try.
    for (int tries = 1; result == waiting && tries < kActivationTries; ++tries)
        result = DirectDrawObject->TestCooperativeLevel();
    return result;
}

void CDirectDrawWindow::FinishActivation()
{
    // Cleared before the listener runs, so a TestCooperativeLevel called from there does not
    // finish the activation a second time.
    m_ActivationPending = false;
    // Restoring returns the memory but not the contents of a surface, so it has to come before the
    // listener, which can then fill surfaces again.
    RestoreAllSurfaces();
    ActivationListener.Invoke(this);
    if (IsFullScreen())
        Clear(CColor(0), false);
}

// ---------------------------------------------------------------------------
// The window procedure

LRESULT DirectDrawWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Either pointer can be null: both during window creation and restyling, and the second also
    // while the display is being shut down.
    auto* base = reinterpret_cast<CMSWindowBase*>(GetWindowLongPtrA(hwnd, kWindowWordBase));
    auto* window = reinterpret_cast<CDirectDrawWindow*>(GetWindowLongPtrA(hwnd, kWindowWordDirectDraw));
    switch (message)
    {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_MOVE:
    case WM_SIZE:
        if (!base)
            return 0;
        if (message == WM_SIZE)
        {
            if (wParam == SIZE_MINIMIZED)
                base->m_Minimized = true;
            else if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED)
                base->m_Minimized = false;
        }
        base->m_ClientRect = ScreenClientRect(hwnd);
        return 0;
    case WM_ACTIVATE:
        // Bypasses the default handling, which would set the keyboard focus.
        return 0;
    case WM_PAINT:
        if (window && !window->IsFullScreen())
            window->Flip();
        // The default handling validates the update region; without it Windows would keep sending
        // WM_PAINT.
        DefWindowProcA(hwnd, message, wParam, lParam);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased, so the class brush does not flash up before the next
        // copy.
        return 1;
    case WM_ACTIVATEAPP:
    {
        if (!base)
            return 0;
        const bool active = wParam != 0;
        // Repeated messages with the same state are dropped, so devices and listener see changes
        // only.
        if (active == base->m_Active)
            return 0;
        base->m_Active = active;
        if (!window || window->m_Opening)
            return 0;
        if (active)
        {
            // DirectInput takes foreground devices away when the program loses the foreground, so
            // they must be acquired again on each return.
            if (Keyboard)
                Keyboard->Acquire();
            if (Mouse)
                Mouse->Acquire();
            const HRESULT result = window->WaitForCooperativeLevel();
            if (result == DD_OK)
                window->FinishActivation();
            else if (result == window->WaitingAnswer())
                window->m_ActivationPending = true; // finished by a later cooperative-level test
            // Any other answer ends the activation without a restore.
        }
        else
        {
            // An activation that was still waiting is void now; the next one starts afresh.
            window->m_ActivationPending = false;
            if (Keyboard)
                Keyboard->Unacquire();
            if (Mouse)
                Mouse->Unacquire();
            ActivationListener.Invoke(window);
        }
        return 0;
    }
    case WM_SETCURSOR:
        if (base && base->m_Active)
            SetCursor(nullptr);
        // Skipping the default handling keeps the class's arrow cursor from being set again.
        return 0;
    case WM_GETMINMAXINFO:
        if (base && !base->m_Minimized && lParam)
        {
            RECT r{};
            GetWindowRect(hwnd, &r);
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            // Minimum and maximum are both the current window size, so the user cannot resize the
            // window despite its sizing frame. A minimized window is left out, as its rectangle is
            // not the normal size.
            const POINT size{r.right - r.left, r.bottom - r.top};
            info->ptMaxSize = size;
            info->ptMinTrackSize = size;
            info->ptMaxTrackSize = size;
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_DISPLAYCHANGE:
        if (window && !window->IsFullScreen())
        {
            // In this state the surfaces no longer match the desktop mode, so the listener gets
            // its turn before the frame is presented again.
            if (DirectDrawObject && DirectDrawObject->TestCooperativeLevel() == DDERR_WRONGMODE)
                DisplayChangeListener.Invoke(window);
            window->Flip();
        }
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command itself, so they are masked off: 0xF142
        // becomes 0xF140, SC_SCREENSAVE. Returning 0 keeps the screen saver and monitor power-down
        // from starting.
        if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER)
            return 0;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// The player's own window: playback in a window made over the caller's, the
// presentation thread that shows each decoded frame there (through the
// DirectDraw library, or a DIB section blitted with GDI), the DIB section and
// the display switch of output mode 1, and the DirectX level check.
#include "media/video/HnmPlayer.h"

#include "host/Print.h"
#include "host/System.h"
#include "host/Window.h"
#include "media/ddraw/DXInfo.h"
#include "media/ddraw/DirectDrawManager.h"

#include <cstring>

namespace
{
// The DEVMODEA size that display changes give.
constexpr WORD kDisplayModeSize = 148;
// System memory, for the off-screen surface of the DirectDraw road.
constexpr u32 kSystemMemoryCaps = 0x800;
// The presentation thread's wait for a frame: bounded, so that it sees "hRun"
// reset even when no frame event comes (a Close between two frames), and the
// Close that waits for it cannot hang.
constexpr DWORD kPresentWaitMs = 50;
constexpr i32 kWindowSlots = 16;
} // namespace

bool CheckDirectXVersion()
{
    DXInfo info;
    info.CheckVersion(kDXInfoVersion);
    const i32 level = info.GetDirectXLevel();
    info.Release();
    return level >= 5;
}

void* CHnmPlayer::CreateDibSection(HWND window, CHnmPlayer* player, HBITMAP* bitmap, u32 bytesPerPixel)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = static_cast<LONG>(player->m_OutputWidth);
    info.bmiHeader.biHeight = -static_cast<LONG>(player->m_OutputHeight); // rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bytesPerPixel == 2 ? 16 : 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(window);
    void* bits = nullptr;
    HBITMAP made = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(window, dc);
    if (bitmap)
        *bitmap = made;
    return bits;
}

i32 CHnmPlayer::PrepareWindowOutput()
{
    // The target given to Play is the window whose context the section is
    // made on; the argument is the window it is shown in.
    m_DibBits = CreateDibSection(static_cast<HWND>(m_Target), this, &m_DibSection, m_BytesPerPixel);
    if (!m_DibBits)
    {
        if (m_DibSection)
            DeleteObject(static_cast<HGDIOBJ>(m_DibSection));
        m_DibSection = nullptr;
        return kHnmErrWindow;
    }
    m_Target = m_DibBits;
    m_Window = reinterpret_cast<HWND>(m_TargetArgument);
    if (!m_Windowed)
    {
        m_SavedScreenWidth = GetSystemMetrics(SM_CXSCREEN);
        m_SavedScreenHeight = GetSystemMetrics(SM_CYSCREEN);
        m_DisplayMode = DEVMODEA{};
        m_DisplayMode.dmSize = kDisplayModeSize;
        m_DisplayMode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        m_DisplayMode.dmPelsWidth = m_OutputWidth;
        m_DisplayMode.dmPelsHeight = m_OutputHeight;
        if (ChangeDisplaySettingsA(&m_DisplayMode, 0) == DISP_CHANGE_SUCCESSFUL)
            m_DisplaySwitched = true;
        else
            m_Windowed = 1; // plays in the current mode; nothing to restore
    }
    // A 16-bit BI_RGB section is 555.
    if (m_GreenBits == 6)
        if (const i32 code = SetOutputFormat(15); code != kHnmOk)
            return code;
    return kHnmOk;
}

void CHnmPlayer::RestoreDisplay()
{
    // Only a switch this player made is undone, and once.
    if (m_OutputMode != kHnmOutputWindow || m_Windowed || !m_DisplaySwitched)
        return;
    m_DisplaySwitched = false;
    m_DisplayMode = DEVMODEA{};
    m_DisplayMode.dmSize = kDisplayModeSize;
    m_DisplayMode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    m_DisplayMode.dmPelsWidth = static_cast<DWORD>(m_SavedScreenWidth);
    m_DisplayMode.dmPelsHeight = static_cast<DWORD>(m_SavedScreenHeight);
    ChangeDisplaySettingsA(&m_DisplayMode, 0);
}

void CHnmPlayer::JoinPresentThread()
{
    if (!m_PresentationThread)
        return;
    WaitForSingleObject(m_PresentationThread, INFINITE);
    DWORD exitCode = 0;
    if (m_LastError.load() == 0 && GetExitCodeThread(m_PresentationThread, &exitCode))
        m_LastError = static_cast<i32>(exitCode);
    CloseHandle(m_PresentationThread);
    m_PresentationThread = nullptr;
}

void CHnmPlayer::ReleaseWindowOutput()
{
    if ((m_OwnManagers & 2) && m_DirectDrawManager && m_DirectDrawManager->IsOpen())
        m_DirectDrawManager->Close();
    if (m_DibSection)
        DeleteObject(static_cast<HGDIOBJ>(m_DibSection));
    m_DibSection = nullptr;
    m_DibBits = nullptr;
}

i32 CHnmPlayer::OutputPictureLocked(HnmFrameSlot* slot)
{
    std::lock_guard<std::mutex> hold(m_OutputLock);
    return OutputPicture(slot);
}

DWORD CHnmPlayer::PresentThread(void* object)
{
    auto* self = static_cast<CHnmPlayer*>(object);
    while (self->Running())
    {
        Sleep(1);
        if (WaitForSingleObject(self->m_FrameEvent, kPresentWaitMs) != WAIT_OBJECT_0)
            continue;
        std::lock_guard<std::mutex> hold(self->m_OutputLock);
        if (self->m_OutputMode == kHnmOutputSurface && self->Running())
        {
            DirectDrawManager* dd = self->m_DirectDrawManager;
            if (self->m_ScaledWidth != 0)
                dd->Present(); // the frame was decoded into the back surface
            else if (self->m_SurfaceRecord &&
                     dd->BltScaled(0, 0, self->m_SurfaceRecord->surface, 100, 100, 0) != 0)
                dd->Present();
        }
        if (self->m_DibSection && self->Running())
        {
            HDC windowDc = GetDC(self->m_Window);
            HDC memory = CreateCompatibleDC(windowDc);
            SelectObject(memory, static_cast<HGDIOBJ>(self->m_DibSection));
            BitBlt(windowDc, 0, 0, static_cast<int>(self->m_OutputWidth), static_cast<int>(self->m_OutputHeight),
                   memory, 0, 0, SRCCOPY);
            DeleteDC(memory);
            ReleaseDC(self->m_Window, windowDc);
        }
    }
    if (self->m_OutputMode == kHnmOutputSurface && self->m_ScaledWidth == 0 && self->m_SurfaceRecord)
    {
        self->m_DirectDrawManager->DeleteSurfaceRecord(self->m_SurfaceRecord);
        self->m_SurfaceRecord = nullptr;
    }
    if (self->m_Window)
    {
        DestroyWindow(self->m_Window);
        self->m_Window = nullptr;
    }
    return static_cast<DWORD>(self->m_LastError.load());
}

i32 CHnmPlayer::PlayInWindow(const char* path, HWND parent, i32 frameLimit)
{
    if (Open(path, 16) != kHnmOk)
        return kHnmErrOpen; // Open keeps its own last error
    if (m_FrameEvent)
        CloseHandle(m_FrameEvent);
    m_FrameEvent = nullptr;
    CreateFrameEvent();
    if (m_UseDirectX == 0xFF)
        m_UseDirectX = m_DirectDrawManager ? 1 : 0;
    const DWORD style = (m_UseDirectX && !m_Windowed) ? 0 : WS_CHILD;
    if (frameLimit != 0)
        SetFrameCount(frameLimit);
    char className[256] = {};
    GetClassNameA(parent, className, sizeof className);
    m_Window = CreateWindowExA(0, className, nullptr, style, m_WindowX, m_WindowY, static_cast<int>(m_OutputWidth),
                               static_cast<int>(m_OutputHeight), parent, nullptr, nullptr, nullptr);
    if (!m_Window)
    {
        // The player is left closed, so that another file can be played.
        Close();
        return kHnmErrWindow;
    }

    i32 code = kHnmOk;
    if (m_UseDirectX && m_DirectDrawManager)
    {
        DirectDrawManager* dd = m_DirectDrawManager;
        if (m_OwnManagers & 2)
        {
            const u32 opened = m_Windowed ? dd->Open(m_Window, dd->GetDevice(0), kDDModeWindow, 0)
                                          : dd->Open(parent, dd->GetDevice(0), kDDModeExclusive, 0);
            if (!opened)
                code = kHnmErrDirectDraw;
            dd->SetWaitVerticalBlank(0);
        }
        if (!dd->SetDisplayMode(m_OutputWidth, m_OutputHeight, 16, 0))
            code = kHnmErrDirectDraw;
        if (m_ScaledWidth != 0)
        {
            if (code == kHnmOk)
                code = Play(dd->GetBackSurface(), kHnmOutputSurface, reinterpret_cast<std::uintptr_t>(m_Window),
                            kWindowSlots);
        }
        else
        {
            m_SurfaceRecord = dd->CreateSurfaceRecord(m_OutputWidth, m_OutputHeight, kSystemMemoryCaps);
            if (!m_SurfaceRecord)
                code = kHnmErrDirectDraw;
            if (code == kHnmOk)
                code = Play(m_SurfaceRecord->surface, kHnmOutputSurface,
                            reinterpret_cast<std::uintptr_t>(m_Window), kWindowSlots);
        }
    }
    else
    {
        m_UseDirectX = 0;
        code = Play(m_Window, kHnmOutputWindow, reinterpret_cast<std::uintptr_t>(m_Window), kWindowSlots);
    }

    if (code == kHnmOk)
    {
        ShowWindow(m_Window, 1);
        SetWindowPos(m_Window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
        SetFocus(parent);
        DWORD id = 0;
        m_PresentationThread = CreateThread(nullptr, 0, &PresentThread, this, 0, &id);
        if (!m_PresentationThread)
            code = kHnmErrThread;
    }
    if (code != kHnmOk)
    {
        // Without a presentation thread nothing else would free the surface
        // record or the window.
        if (m_SurfaceRecord && m_DirectDrawManager)
            m_DirectDrawManager->DeleteSurfaceRecord(m_SurfaceRecord);
        m_SurfaceRecord = nullptr;
        Close();
        if (m_Window)
            DestroyWindow(m_Window);
        m_Window = nullptr;
    }
    m_LastError = code;
    return code;
}

// The display creation: the screen size and pixel formats chosen from the
// settings, the hardware (Direct3D) or software path, the window opened on
// it, and the core's window procedure in front of the display window's own.
#include "core/Core.h"

#include "host/Window.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Direct3D.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DisplayReport.h"
#include "platform/Trace.h"
#include "script/LuaDebuggerServer.h"

#include <cstdlib>
#include <string>

namespace
{
// Picks the screen size, pixel format and drawing path from the settings, opens the display window
// with them and puts the core's procedure in front of the window's own. CreateWindow runs at
// start-up and again from Create, so it reads the settings afresh each time but installs
// WindowProc only while no previous procedure is stored. WindowProc holds the engine's time still
// while the application is inactive, by way of SavedEngineTime, and hands on the messages it does
// not swallow.
constexpr const char* kDisplayDriver = "display";
constexpr const char* kDisplayDevice = "Direct3D HAL";
// The window's title, also the name of its class.
constexpr const char* kWindowTitle = "Halcyte";

// Only the exact text "1" is on: "01" and "true" are off.
bool OptionIsOne(CCore& core, const char* key)
{
    std::string value;
    core.GetOption(key, value);
    return value == "1";
}

// The engine's screen for the mode report: the core's, once it chose one.
void CoreScreenSize(u32& width, u32& height)
{
    // Without a core, or before it has a size, both outputs keep the values the caller gave them.
    if (CCore* core = CCore::PeekInstance(); core && core->m_ScreenWidth && core->m_ScreenHeight)
    {
        width = core->m_ScreenWidth;
        height = core->m_ScreenHeight;
    }
}

// A new device starts from Direct3D's defaults, so CreateWindow calls this after each Open on the
// hardware path.
void SetFixedDeviceStates()
{
    IDirect3DDevice3* device = Direct3DDevice;
    if (!device)
        return;
    device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    // The stage gives its first argument alone, the texture's colour. The diffuse colour set as
    // second argument counts only once other code selects an operation that uses it.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    // Coordinates beyond the edge are reflected: 1.25 samples the texture at 0.75.
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_MIRROR);
}

} // namespace

bool CCore::CreateWindow()
{
    // Stays 0 until the window is ready and cleared.
    m_Active = 0;

    std::string resolution;
    GetOption("bScreenResolution", resolution);
    // atoi gives 0 for empty or non-numeric text, which lands in the default, 640 x 480.
    switch (std::atoi(resolution.c_str()))
    {
    case 1:
        m_ScreenWidth = 800, m_ScreenHeight = 600, m_HighResolution = 1;
        break;
    case 2:
        m_ScreenWidth = 1024, m_ScreenHeight = 768, m_HighResolution = 1;
        break;
    case 3:
        m_ScreenWidth = 1280, m_ScreenHeight = 1024, m_HighResolution = 1;
        break;
    default:
        m_ScreenWidth = 640, m_ScreenHeight = 480;
        break;
    }

    m_HardwareDisplay = OptionIsOne(*this, "bUseHardware") ? 1 : 0;
    m_SoftBilinear = OptionIsOne(*this, "bSoftBilinear") ? 1 : 0;
    m_Use32BitsSprites = OptionIsOne(*this, "bUse32BitsSprites") ? 1 : 0;
    m_ScreenFormat =
        CPixelFormat(OptionIsOne(*this, "bUse32BitsScreen") ? kPixelFormatX8R8G8B8 : kPixelFormatR5G6B5);

    // The size is already chosen at this point, so a report that calls back gets the new one.
    SetDisplayReportScreen(&CoreScreenSize);
    const bool fullScreen = m_FullScreen != 0;
    // Called whatever the hardware option says; the option is combined with the result only
    // afterwards.
    const bool deviceFound = ReportZBufferFormats(kDisplayDriver, kDisplayDevice);
    if (deviceFound && m_HardwareDisplay)
    {
        const CPixelFormat zBuffer(kPixelFormatD16);
        m_Window.Open(m_ScreenWidth, m_ScreenHeight, &m_ScreenFormat, fullScreen ? 0x3u : 0x2u, &zBuffer, kWindowTitle);
        // The format asked for is replaced by the one the back surface really has.
        m_ScreenFormat = BackSurface.format;
        SetFixedDeviceStates();
    }
    else
    {
        // Cleared even if the option asked for hardware, because ShadeRect, the square surfaces
        // and the texture format below all choose their path by this flag.
        m_HardwareDisplay = 0;
        if (!ReportDisplayMode(kDisplayDriver))
        {
            DebugTrace("Erreur( CCore \\ CreateWindow ) : Erreur initialisation Direct Draw.");
            CApplication().QuitApplication(0);
        }
        const CPixelFormat none;
        m_Window.Open(m_ScreenWidth, m_ScreenHeight, &m_ScreenFormat, fullScreen ? 0x21u : 0x0u, &none, kWindowTitle);
        if (!fullScreen)
            m_ScreenFormat = BackSurface.format;
    }

    m_WindowHandle = m_Window.GetWindow();
    m_InstanceHandle = GetApplicationInstance();

    // Done once. Hooking the same window again would store WindowProc as its own predecessor, and
    // every forwarded message would call it without end.
    if (!m_PreviousWindowProc)
    {
        m_PreviousWindowProc = reinterpret_cast<void*>(
            SetWindowLongPtrA(m_WindowHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CCore::WindowProc)));
        SetWindowLongA(m_WindowHandle, GWL_STYLE,
                       static_cast<LONG>(static_cast<DWORD>(GetWindowLongA(m_WindowHandle, GWL_STYLE)) | WS_SYSMENU));
        if (!fullScreen)
            SetClassLongPtrA(m_WindowHandle, GCLP_HCURSOR,
                             reinterpret_cast<LONG_PTR>(LoadCursorA(nullptr, IDC_ARROW)));
        if (!m_Icon)
        {
            m_Icon = LoadIconA(m_InstanceHandle, MAKEINTRESOURCEA(101));
            SetClassLongPtrA(m_WindowHandle, GCLP_HICON, reinterpret_cast<LONG_PTR>(m_Icon));
            SetClassLongPtrA(m_WindowHandle, GCLP_HICONSM, reinterpret_cast<LONG_PTR>(m_Icon));
        }
    }

    // The system's cursor, not the engine's own (CCore::ShowCursor): the
    // engine draws its cursor over the full screen.
    if (fullScreen)
        ::ShowCursor(FALSE);
    m_Window.Clear(CColor(0), false);
    m_Active = 1;

    if (!fullScreen)
    {
        // The settings follow the desktop's depth in windowed mode.
        const u32 bits = m_ScreenFormat.bitsPerPixel;
        // The next CreateWindow then asks for a matching format. At another depth, such as 24, the
        // setting is left alone.
        if (bits == 15 || bits == 16)
            SetOption("bUse32BitsScreen", "0");
        else if (bits == 32)
            SetOption("bUse32BitsScreen", "1");
    }

    // Hardware textures carry eight bits of alpha whatever the screen's depth; software ones share
    // the screen's format.
    if (m_HardwareDisplay)
        m_TextureFormat = m_SecondTextureFormat = CPixelFormat(kPixelFormatA8R8G8B8);
    else
        m_TextureFormat = m_SecondTextureFormat = m_ScreenFormat;
    return true;
}

LRESULT CCore::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Never makes a core: at teardown the window outlives it.
    CCore* core = PeekInstance();
    if (!core)
        return DefWindowProcA(window, message, wParam, lParam);

    switch (message)
    {
    case WM_ACTIVATEAPP:
        if (wParam)
        {
            // Picks up where the other branch stopped. With 4000 saved and a return at clock 9000,
            // the offset is 4000 and the base 9000, so at 9100 the same formula gives 4100 and the
            // absence is not counted.
            core->m_TimeOffset = SavedEngineTime;
            core->m_TimeBase = GetClockTime();
            core->m_Active = 1;
        }
        else
        {
            // Time since the base plus the earlier offset: leaving at clock 5000 with base 1000
            // and offset 0 saves 4000.
            SavedEngineTime = GetClockTime() - core->m_TimeBase + core->m_TimeOffset;
            core->m_Active = 0;
        }
        break;
    case WM_SETCURSOR:
        // Ending the message here keeps the default handling from putting the class cursor back
        // over the full screen.
        if (core->m_FullScreen)
            return 0;
        break;
    // The structure behind lParam is valid only during this message, so the receiver must copy
    // what it wants to keep.
    case WM_COPYDATA:
        // The debugger link exists only when the DEBUGGER setting is on.
        if (core->m_Debugger)
            if (CLuaDebuggerServer* link = CLuaDebuggerServer::Instance())
                link->OnClientMessage(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        break;
    case WM_SYSCOMMAND:
        // Swallowed so that a press of Alt does not enter the system's menu loop.
        if (wParam == SC_KEYMENU)
            return 0;
        break;
    default:
        break;
    }
    auto previous = reinterpret_cast<WNDPROC>(core->m_PreviousWindowProc);
    // Still null for messages that arrive while CreateWindow is installing this procedure, before
    // the old one has been stored.
    if (!previous)
        return DefWindowProcA(window, message, wParam, lParam);
    // The stored value may be a handle rather than a plain address, so it has to go through
    // CallWindowProcA.
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

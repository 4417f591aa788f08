#pragma once
// The program's one top-level window, which is also the DirectDraw display.
// CMSWindowBase is the plain window: class, window, full-screen popup or
// framed window of a given client size, and the message pump hooked into the
// scheduler. CDirectDrawWindow owns the display: cooperative level, display
// mode, primary surface, the back surface every drawing routine targets, the
// clipper, and the Direct3D z-buffer, device and viewport.
#include "host/Direct3D.h"
#include "host/Window.h"
#include "platform/Handler.h"
#include "platform/Scheduler.h"

class CColor;
class CPixelFormat;
class CDirectDrawSurface;
class CDirectDrawWindow;

// Open flags.
inline constexpr u32 kWindowFullScreen = 0x1;        // popup over the screen, exclusive, mode switched
inline constexpr u32 kWindowDirect3D = 0x2;          // surfaces for a Direct3D device, with z-buffer and viewport
inline constexpr u32 kWindowMouseNonExclusive = 0x4; // the mouse is opened non-exclusive
inline constexpr u32 kWindowSystemBackSurface = 0x20; // a separate system-memory back surface, copied by Flip

// The window's extra bytes: the CMSWindowBase, then the CDirectDrawWindow,
// each in a pointer-sized slot.
inline constexpr int kWindowWordBase = 0;
inline constexpr int kWindowWordDirectDraw = static_cast<int>(sizeof(LONG_PTR));
inline constexpr int kWindowExtraBytes = 2 * static_cast<int>(sizeof(LONG_PTR));

// Bounds of the waits that the display would otherwise repeat without end:
// an activation asks the cooperative level this many times and, when it is
// still not available, the next cooperative-level test (each frame) carries
// on; a Flip restores lost surfaces and retries this many times, and a busy
// page flip is repeated this many times, and then the frame is dropped.
inline constexpr int kActivationTries = 16;
inline constexpr int kFlipRestoreTries = 4;
inline constexpr int kFlipBusyTries = 64;

using CWindowTick = void (*)(CSchedulerEvent*);
using CWindowListener = CHandler<CDirectDrawWindow*>;
using CWindowFunctionListener = CFunctionHandler<CDirectDrawWindow*>;

class CMSWindowBase
{
public:
    CMSWindowBase() = default;
    virtual ~CMSWindowBase() = 0;
    CMSWindowBase(const CMSWindowBase&) = delete;
    CMSWindowBase& operator=(const CMSWindowBase&) = delete;

    // Creates the window on the first call and (re)configures it on every
    // call: the client size of the framed form, the style, the position.
    // Raises Halcyte::CException when the class cannot be registered or the
    // window cannot be created.
    void Open(u32 width, u32 height, const CPixelFormat* displayFormat, u32 flags, WNDPROC procedure,
              CWindowTick tick, const char* title);
    // Destroys the window, when there is one.
    void Close();

    HWND GetWindow() const { return m_Window; }
    bool IsOpened() const { return m_Opened; }
    bool IsMinimized() const { return m_Minimized; }
    bool IsActive() const { return m_Active; }
    bool IsFullScreen() const { return (m_Flags & kWindowFullScreen) != 0; }
    u32 GetFlags() const { return m_Flags; }
    const RECT& GetClientRect() const { return m_ClientRect; }

    const char* m_Title = nullptr; // not owned; also the class and menu name
    bool m_Opened = false;
    bool m_Minimized = false;
    bool m_Active = false;
    u32 m_Flags = 0;
    HWND m_Window = nullptr;
    WNDCLASSA m_WindowClass{};
    RECT m_ClientRect{}; // screen coordinates
};

class CDirectDrawWindow : public CMSWindowBase
{
public:
    // Records itself as the instance.
    CDirectDrawWindow();
    // Shuts DirectX down (viewport, device, surfaces, Direct3D, DirectDraw)
    // and destroys the window.
    ~CDirectDrawWindow() override;

    // The one display window, or null.
    static CDirectDrawWindow* GetInstance() { return s_Instance; }

    // Sets up the window, the input devices and the display. The DirectDraw
    // object and the current driver must have been chosen (CDirectDraw::
    // Driver); DirectX failures raise Halcyte::CDirectDrawException with
    // "CDirectDrawWindow::Open".
    void Open(u32 width, u32 height, const CPixelFormat* displayFormat, u32 flags, const CPixelFormat* zBufferFormat,
              const char* title);
    // Presents the back surface. Lost surfaces are restored and the
    // presentation retried, a busy page flip repeated, both a bounded number
    // of times; then the frame is dropped.
    void Flip();
    // Clears the back surface (and the z-buffer).
    void Clear(CColor colour, bool zOnly);
    // True when the program is active and DirectDraw's cooperative level is
    // available. When an activation found it unavailable, the first test
    // that finds it again finishes that activation (surfaces restored,
    // activation listener, full-screen clear).
    bool TestCooperativeLevel();
    void RestoreAllSurfaces();
    // Releases the back and z-buffer wrappers and the display's surfaces.
    static void ReleaseSurfaces();

    void CreateZBuffer(u32 width, u32 height, const CPixelFormat* zBufferFormat);
    void CreateD3DDevice();
    void CreateViewport(u32 width, u32 height);
    void OpenKeyboard(u32 flags);
    void OpenMouse(u32 flags);
    void CreateClipper();

    bool IsOpening() const { return m_Opening; }
    // An activation waits for the cooperative level.
    bool IsActivationPending() const { return m_ActivationPending; }

    bool m_Opening = false;
    bool m_ActivationPending = false;

private:
    friend LRESULT DirectDrawWindowProc(HWND, UINT, WPARAM, LPARAM);
    inline static CDirectDrawWindow* s_Instance = nullptr;
    // The end of an activation once DirectDraw answers DD_OK.
    void FinishActivation();
    // The answer an activation waits through: the exclusive mode coming
    // back (full screen) or the desktop being given back (windowed).
    HRESULT WaitingAnswer() const;
    // Asks the cooperative level up to kActivationTries times while it gives
    // the waiting answer.
    HRESULT WaitForCooperativeLevel();
};

// The display window's procedure.
LRESULT DirectDrawWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The display, process-wide (one window exists).
extern IDirectDrawSurface4* PrimarySurface;
extern IDirectDrawSurface4* BackBuffer;
// The target image of every drawing routine; it never owns BackBuffer. The
// two wrappers are never destroyed, so that a shutdown run by a static
// destructor at exit still finds them.
extern CDirectDrawSurface& BackSurface;
extern IDirectDrawSurface4* ZBuffer;
extern CDirectDrawSurface& ZBufferSurface;
// Invoked when the program is activated (after the surfaces were restored)
// and when it is deactivated.
extern CHandlerHolder<CDirectDrawWindow*> ActivationListener;
// Invoked when the desktop mode changed under a windowed display.
extern CHandlerHolder<CDirectDrawWindow*> DisplayChangeListener;
// Endless, period 0; its tick runs the message pump.
extern CSchedulerEvent WindowEvent;

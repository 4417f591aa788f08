#pragma once
// The display: what the window, DirectDraw and Direct3D stand-ins ask of the
// machine they run on. One form is current at a time, chosen once:
// - the real one (host/Display.sdl.cpp): native windows and presentation
//   through SDL2, the desktop and its modes from SDL, the software Direct3D
//   device;
// - the null one (host/Display.null.h), for tests: no native window, a machine
//   described by the test, a record of every DirectDraw and Direct3D call, a
//   recording Direct3D device, and failures injected by the test.
#include "host/Direct3D.h"

#include <optional>
#include <string>
#include <vector>

// One call made on a DirectDraw or Direct3D object, as the null display
// records it. `object` names the object ("DirectDraw", "Primary#1",
// "Surface#3", "Device", ...), `args` holds the call's numbers in the order of
// its parameters, `data` a copy of the vertices of a DrawPrimitive.
struct CHostCall
{
    std::string object;
    std::string method;
    std::vector<u64> args;
    std::vector<u8> data;

    u64 Arg(std::size_t index) const { return index < args.size() ? args[index] : 0; }
    // "Primary#1.Flip(0x0, 0x1)": the object, the method and the arguments in
    // hexadecimal.
    std::string ToString() const;
};

struct CHostDriver
{
    bool hasGuid = false; // the primary display driver comes without one
    GUID guid{};
    std::string description;
    std::string name;
    DDCAPS hardware{};
    DDCAPS emulation{};
    bool creatable = true; // false: DirectDrawCreate fails for it
    // The monitor the enumeration names (0: none) and its screen rectangle.
    std::uintptr_t monitor = 0;
    RECT monitorRect{};
    // GetAvailableVidMem of video memory: the total and what is free.
    DWORD videoMemoryTotal = 16u << 20;
    DWORD videoMemoryFree = 16u << 20;
};

struct CHostDevice
{
    GUID guid{};
    std::string description;
    std::string name;
    D3DDEVICEDESC hardware{};
    D3DDEVICEDESC software{};
    std::vector<DDPIXELFORMAT> zBufferFormats;
};

struct CHostDisplayMode
{
    u32 width = 0;
    u32 height = 0;
    u32 bitsPerPixel = 0;
    u32 refreshRate = 0;
};

// What DirectDraw and Direct3D report about the machine.
struct CHostMachine
{
    std::vector<CHostDriver> drivers;
    std::vector<CHostDisplayMode> modes;
    std::vector<CHostDevice> devices;
    std::vector<DDPIXELFORMAT> textureFormats;
    DWORD vendorId = 0;
    DWORD deviceId = 0;
    std::string adapterDescription;
};

// A pixel format of this port's displays by bit count: 8 palette, 16
// r5g6b5, 24 r8g8b8, 32 x8r8g8b8.
DDPIXELFORMAT HostPixelFormat(u32 bitsPerPixel);
DDPIXELFORMAT HostDepthFormat(u32 bitsPerPixel);
DDPIXELFORMAT HostRgbFormat(u32 bitsPerPixel, u32 red, u32 green, u32 blue, u32 alpha);
// The machine of the software device: the primary display driver "display"
// (which renders into windows), the device "Direct3D HAL" (the software
// rasterizer, described as a hardware device), z-buffers of 16 and 32 bits,
// and the texture formats the rasterizer reads.
CHostMachine MakeSoftwareMachine(const std::vector<CHostDisplayMode>& modes);

// Pixels to show: a rectangle of a primary surface.
struct CHostFrame
{
    const u8* pixels = nullptr; // the rectangle's first pixel
    i32 pitch = 0;              // bytes between rows
    u32 width = 0;
    u32 height = 0;
    DDPIXELFORMAT format{};
};

// An icon drawn by this port: width x height pixels, 0xAARRGGBB, row by row
// from the top.
struct CHostIcon
{
    u32 width = 0;
    u32 height = 0;
    std::vector<u32> pixels;
};

struct CHostWindowInfo
{
    HWND handle = nullptr;
    // A WS_CHILD window's parent: it has no native window of its own and is
    // shown inside the parent's client area (its rectangles stay in screen
    // coordinates).
    HWND parent = nullptr;
    std::string title;
    const CHostIcon* icon = nullptr; // the class's icon when it has pixels
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT windowRect{}; // screen coordinates
    RECT clientRect{}; // screen coordinates
    bool visible = false;
    bool minimized = false;
};

class CHostDisplay
{
public:
    virtual ~CHostDisplay() = default;

    // The desktop: its size and bit depth, and the part not taken by task bars.
    virtual void GetDesktopMode(u32& width, u32& height, u32& bitsPerPixel) = 0;
    virtual RECT GetWorkArea() = 0;
    virtual const CHostMachine& GetMachine() = 0;

    // Native windows follow the window records.
    virtual void WindowCreated(const CHostWindowInfo&) {}
    virtual void WindowChanged(const CHostWindowInfo&) {}
    virtual void WindowDestroyed(HWND) {}
    virtual void SetCursorVisible(bool) {}
    // Turns the platform's pending events into window messages.
    virtual void PumpEvents() {}

    // The exclusive full-screen mode of a window, and its end.
    virtual HRESULT EnterFullScreen(HWND window, u32 width, u32 height, u32 bitsPerPixel) = 0;
    virtual void LeaveFullScreen(HWND window) = 0;
    // Shows a frame in a window (the client area of a windowed display, the
    // whole screen of a full-screen one).
    virtual void Present(HWND window, const CHostFrame& frame) = 0;
    // The last frame shown in the window, read back as 0x00RRGGBB pixels row
    // by row; false when none was shown.
    virtual bool ReadPresentedFrame(HWND window, std::vector<u32>& pixels, u32& width, u32& height) = 0;

    // The Direct3D device on a render target (AddRef'd by the device).
    virtual HRESULT CreateDevice(const CHostDevice& device, IDirectDrawSurface4* target,
                                 IDirect3DDevice3** created) = 0;

    // Shows a message box (host/MessageBox.h styles) over `owner`, or over
    // the program's window when `owner` is null and there is one, and answers
    // the button chosen; 0 when this display cannot show one (no display
    // server, a driver without windows), and never blocks then.
    virtual int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type)
    {
        (void)owner;
        (void)text;
        (void)caption;
        (void)type;
        return 0;
    }

    // Pixels added to the end of every surface row (tests of pitch handling).
    virtual u32 SurfacePitchPadding() const { return 0; }

    // Every DirectDraw and Direct3D call passes here first when the display
    // records calls: a result ends the call with that result.
    virtual bool RecordsCalls() const { return false; }
    virtual std::optional<HRESULT> OnCall(const CHostCall&) { return std::nullopt; }
};

// The current display: the real one unless a test installed another.
CHostDisplay& GetHostDisplay();
// Installs `display` (null restores the real one); returns the previous one.
CHostDisplay* SetHostDisplay(CHostDisplay* display);

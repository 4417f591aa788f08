#pragma once
// The null display for tests: no native window, a machine the test
// describes (by default the software machine with modes of 640 x 480,
// 800 x 600 and 1024 x 768 in 16 and 32 bits on a 1024 x 768 desktop of 32
// bits), a record of every DirectDraw and Direct3D call, a recording
// Direct3D device (or the software one), the frames presented, and failures
// injected by the test.
#include "host/Display.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class CNullHostDisplay : public CHostDisplay
{
public:
    CNullHostDisplay();

    u32 desktopWidth = 1024;
    u32 desktopHeight = 768;
    u32 desktopBits = 32;
    RECT workArea{0, 0, 1024, 738};
    CHostMachine machine;
    u32 pitchPadding = 0;
    // CreateDevice makes the software device when set, else a device that
    // only records.
    bool softwareDevice = false;

    // The record.
    bool recordCalls = true;
    std::vector<CHostCall> calls;
    // "Object.Method" of every recorded call whose method is `method` (all
    // when empty), in order.
    std::vector<std::string> Methods(const std::string& method = "") const;
    // The calls of one method, in order.
    std::vector<CHostCall> CallsOf(const std::string& method) const;
    std::size_t Count(const std::string& method) const;
    void ClearCalls() { calls.clear(); }

    // Failures. The next `times` calls (every one when `times` is negative)
    // of `method` on an object whose name starts with `objectPrefix` (any
    // when empty) and for which `when` holds (always when empty) answer
    // `result` without doing anything.
    void Fail(const std::string& method, HRESULT result, int times = 1, const std::string& objectPrefix = "",
              std::function<bool(const CHostCall&)> when = {});
    // Asked first, for anything the rules do not express.
    std::function<std::optional<HRESULT>(const CHostCall&)> answer;

    // A flipping chain of `count` back buffers cannot be created.
    void RefuseBackBufferCount(u32 count, HRESULT result = DDERR_OUTOFVIDEOMEMORY);
    // Every surface of every DirectDraw object is lost (until restored).
    void LoseSurfaces();
    // The next `times` locks of surfaces named `objectPrefix`... answer
    // DDERR_SURFACEBUSY.
    void BusyLocks(int times, const std::string& objectPrefix = "");
    // Textures outside system memory cannot be locked (E_NOTIMPL).
    void RefuseDirectTextureLocks();
    // The machine has no Direct3D device.
    void RemoveDevices() { machine.devices.clear(); }

    // Presentation.
    struct CFrame
    {
        HWND window = nullptr;
        u32 width = 0;
        u32 height = 0;
        std::vector<u32> pixels; // 0x00RRGGBB
    };
    CFrame lastFrame;
    u32 presents = 0;
    // Every Present as well, for a test waiting on a frame that another
    // thread presents (read lastFrame once that thread has ended).
    std::atomic<u32> presentCount{0};
    bool fullScreen = false;
    u32 fullScreenWidth = 0, fullScreenHeight = 0, fullScreenBits = 0;
    std::vector<CHostWindowInfo> windows; // the live windows as last notified
    bool cursorVisible = true;

    void GetDesktopMode(u32& width, u32& height, u32& bitsPerPixel) override;
    RECT GetWorkArea() override { return workArea; }
    const CHostMachine& GetMachine() override { return machine; }
    void WindowCreated(const CHostWindowInfo& info) override;
    void WindowChanged(const CHostWindowInfo& info) override;
    void WindowDestroyed(HWND window) override;
    void SetCursorVisible(bool visible) override { cursorVisible = visible; }
    HRESULT EnterFullScreen(HWND window, u32 width, u32 height, u32 bitsPerPixel) override;
    void LeaveFullScreen(HWND window) override;
    void Present(HWND window, const CHostFrame& frame) override;
    bool ReadPresentedFrame(HWND window, std::vector<u32>& pixels, u32& width, u32& height) override;
    HRESULT CreateDevice(const CHostDevice& device, IDirectDrawSurface4* target, IDirect3DDevice3** created) override;
    u32 SurfacePitchPadding() const override { return pitchPadding; }
    bool RecordsCalls() const override { return true; }
    std::optional<HRESULT> OnCall(const CHostCall& call) override;

private:
    struct CRule
    {
        std::string method;
        std::string objectPrefix;
        HRESULT result;
        int remaining;
        std::function<bool(const CHostCall&)> when;
    };
    std::vector<CRule> m_Rules;
};

// Installs a null display for the lifetime of the scope; at its end every
// window and class is forgotten and the previous display comes back.
class CScopedNullDisplay
{
public:
    CScopedNullDisplay();
    ~CScopedNullDisplay();
    CScopedNullDisplay(const CScopedNullDisplay&) = delete;
    CScopedNullDisplay& operator=(const CScopedNullDisplay&) = delete;
    CNullHostDisplay display;

private:
    CHostDisplay* m_Previous;
};

// 0x00RRGGBB of a pixel of a frame.
u32 HostFramePixel(const CHostFrame& frame, u32 x, u32 y);

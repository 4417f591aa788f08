// The fuzz targets have no display. Windows are records of the host's window
// layer only: nothing is shown, no platform event is pumped, and no message
// box can be shown (the host's box then answers at once without one). The
// targets that use no window never reach it. This satisfies the link without
// SDL.
#include "host/Com.h"
#include "host/Display.h"

namespace
{
class CNoDisplay : public CHostDisplay
{
public:
    void GetDesktopMode(u32& width, u32& height, u32& bitsPerPixel) override
    {
        width = 640;
        height = 480;
        bitsPerPixel = 32;
    }
    RECT GetWorkArea() override { return RECT{0, 0, 640, 480}; }
    const CHostMachine& GetMachine() override { return m_Machine; }
    HRESULT EnterFullScreen(HWND, u32, u32, u32) override { return E_FAIL; }
    void LeaveFullScreen(HWND) override {}
    void Present(HWND, const CHostFrame&) override {}
    bool ReadPresentedFrame(HWND, std::vector<u32>&, u32&, u32&) override { return false; }
    HRESULT CreateDevice(const CHostDevice&, IDirectDrawSurface4*, IDirect3DDevice3**) override
    {
        return E_FAIL;
    }

private:
    CHostMachine m_Machine;
};
} // namespace

CHostDisplay& GetHostDisplay()
{
    static CNoDisplay display;
    return display;
}

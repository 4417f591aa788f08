/*
 * Holds which display is current and builds the pixel formats and the machine description that
 * displays report. GetHostDisplay falls back to the real display while s_Current is null, and
 * SetHostDisplay swaps the pointer without taking ownership. MakeSoftwareMachine assembles its
 * driver, device and texture entries from the format helpers, so masks and flags are worked out in
 * one place.
 */
#include "host/Display.h"

void ResetHostObjectSerial(); // DirectDraw.cpp
CHostDisplay& CreateRealHostDisplay(); // Display.sdl.cpp

namespace
{
CHostDisplay* s_Current = nullptr;
}

CHostDisplay& GetHostDisplay()
{
    return s_Current ? *s_Current : CreateRealHostDisplay();
}

CHostDisplay* SetHostDisplay(CHostDisplay* display)
{
    // Read through GetHostDisplay before the switch, so the result is never null: with nothing
    // installed it is the real display, and passing it back later restores that one.
    CHostDisplay* previous = &GetHostDisplay();
    s_Current = display;
    ResetHostObjectSerial();
    return previous;
}

DDPIXELFORMAT HostRgbFormat(u32 bitsPerPixel, u32 red, u32 green, u32 blue, u32 alpha)
{
    DDPIXELFORMAT f{};
    f.dwSize = kDDPixelFormatSize;
    // A zero alpha mask means the format has no alpha, so the flag is left out and the two always
    // agree.
    f.dwFlags = DDPF_RGB | (alpha ? DDPF_ALPHAPIXELS : 0);
    f.dwRGBBitCount = bitsPerPixel;
    f.dwRBitMask = red;
    f.dwGBitMask = green;
    f.dwBBitMask = blue;
    f.dwRGBAlphaBitMask = alpha;
    return f;
}

DDPIXELFORMAT HostPixelFormat(u32 bitsPerPixel)
{
    switch (bitsPerPixel)
    {
    case 8:
    {
        DDPIXELFORMAT f{};
        f.dwSize = kDDPixelFormatSize;
        f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
        f.dwRGBBitCount = 8;
        return f;
    }
    case 16:
        return HostRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0);
    case 24:
        return HostRgbFormat(24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    // Any other count, zero included, gets the 32-bit format.
    default:
        return HostRgbFormat(32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    }
}

DDPIXELFORMAT HostDepthFormat(u32 bitsPerPixel)
{
    DDPIXELFORMAT f{};
    f.dwSize = kDDPixelFormatSize;
    f.dwFlags = DDPF_ZBUFFER;
    f.dwZBufferBitDepth = bitsPerPixel;
    // Shifting a 32-bit value by 32 is undefined, so full depth has its own case. For 16 bits, (1
    // << 16) - 1 gives 0xFFFF.
    f.dwZBitMask = bitsPerPixel >= 32 ? 0xFFFFFFFFu : ((1u << bitsPerPixel) - 1u);
    return f;
}

CHostMachine MakeSoftwareMachine(const std::vector<CHostDisplayMode>& modes)
{
    CHostMachine m;
    CHostDriver driver;
    driver.hasGuid = false;
    driver.description = "Halcyte display";
    driver.name = "display";
    driver.hardware.dwSize = kDDCapsSize;
    driver.hardware.dwCaps = DDCAPS_3D | DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_BLTCOLORFILL;
    driver.hardware.dwCaps2 = DDCAPS2_CANRENDERWINDOWED;
    // Copies the capabilities as they stand here, so anything set on the hardware side after this
    // line would be missing from emulation.
    driver.emulation = driver.hardware;
    m.drivers.push_back(driver);
    m.modes = modes;

    CHostDevice device;
    device.guid = IID_IDirect3DHALDevice;
    device.description = "Halcyte software rasterizer";
    device.name = "Direct3D HAL";
    // This refers into the local device, which push_back copies below, so every field must be
    // filled before then.
    D3DDEVICEDESC& d = device.hardware;
    d.dwSize = kD3DDeviceDescSize;
    d.dwFlags = D3DDD_COLORMODEL | D3DDD_DEVCAPS | D3DDD_TRICAPS | D3DDD_DEVICERENDERBITDEPTH |
                D3DDD_DEVICEZBUFFERBITDEPTH;
    d.dcmColorModel = D3DCOLOR_RGB;
    d.dwDevCaps = D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX |
                  D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_HWRASTERIZATION;
    d.dpcTriCaps.dwSize = 56;
    d.dpcTriCaps.dwRasterCaps = D3DPRASTERCAPS_ZTEST;
    d.dpcTriCaps.dwZCmpCaps = 0xFF;
    d.dpcTriCaps.dwAlphaCmpCaps = 0xFF;
    d.dpcTriCaps.dwSrcBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR |
                                  D3DPBLENDCAPS_INVSRCCOLOR | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA |
                                  D3DPBLENDCAPS_BOTHSRCALPHA;
    d.dpcTriCaps.dwDestBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR |
                                   D3DPBLENDCAPS_INVSRCCOLOR | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA;
    d.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    // Must name the same depths as zBufferFormats below, 16 and 32.
    d.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_32;
    d.dwMaxTextureWidth = 4096;
    d.dwMaxTextureHeight = 4096;
    d.wMaxTextureBlendStages = 2;
    d.wMaxSimultaneousTextures = 2;
    // Only the size is set: the zero flags and capabilities offer nothing in the software
    // description.
    device.software.dwSize = kD3DDeviceDescSize;
    device.zBufferFormats = {HostDepthFormat(16), HostDepthFormat(32)};
    m.devices.push_back(device);

    m.textureFormats = {
        HostRgbFormat(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000),
        HostRgbFormat(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0),
        HostRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0),
        HostRgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000),
        HostRgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000),
        HostRgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0),
    };
    m.adapterDescription = "Halcyte software display";
    return m;
}

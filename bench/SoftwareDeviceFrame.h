#pragma once
// The host software device's frame that the 3D benchmarks draw into: on a
// null display, a 1024 x 768 x 32 target with a 16-bit z-buffer cleared to
// the far plane once (so that every frame passes a less-or-equal test and
// writes its depth), the 256 x 256 texture of BenchQuad::QuadTexel in system
// memory, and the software device over the target. Everything is released
// in reverse order at the end.
#include "host/Display.null.h"
#include "host/SoftwareDevice.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectXVersion.h"

#include "PerspectiveQuad.h"

#include <cstring>

struct CBenchDeviceFrame
{
    // textureAlpha: the texture's alpha mask (0 for none).
    explicit CBenchDeviceFrame(u32 textureAlpha)
    {
        scoped.display.recordCalls = false;
        IDirectDraw* first = nullptr;
        DirectDrawCreate(nullptr, &first, nullptr);
        void* fourth = nullptr;
        first->QueryInterface(IID_IDirectDraw4, &fourth);
        first->Release();
        dd = static_cast<IDirectDraw4*>(fourth);
        dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        target = Create(BenchQuad::kWidth, BenchQuad::kHeight, HostPixelFormat(32),
                        DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
        depth = Create(BenchQuad::kWidth, BenchQuad::kHeight, HostDepthFormat(16), DDSCAPS_ZBUFFER);
        target->AddAttachedSurface(depth);
        DDBLTFX fill{};
        fill.dwSize = sizeof fill;
        fill.dwFillColor = 0xFFFF;
        depth->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fill);
        texture = Create(256, 256, HostRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, textureAlpha),
                         DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        DDSURFACEDESC2 locked{};
        locked.dwSize = kDDSurfaceDesc2Size;
        texture->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr);
        for (u32 y = 0; y < 256; ++y)
            for (u32 x = 0; x < 256; ++x)
            {
                const u32 v = BenchQuad::QuadTexel(x, y);
                std::memcpy(static_cast<u8*>(locked.lpSurface) + y * locked.lPitch + x * 4, &v, 4);
            }
        texture->Unlock(nullptr);
        void* t = nullptr;
        texture->QueryInterface(IID_IDirect3DTexture2, &t);
        d3dTexture = static_cast<IDirect3DTexture2*>(t);
        CreateSoftwareDevice(target, scoped.display.machine.devices.front(), &device);
    }
    ~CBenchDeviceFrame()
    {
        static_cast<IUnknown*>(d3dTexture)->Release();
        device->Release();
        texture->Release();
        depth->Release();
        target->Release();
        dd->Release();
    }
    CBenchDeviceFrame(const CBenchDeviceFrame&) = delete;
    CBenchDeviceFrame& operator=(const CBenchDeviceFrame&) = delete;

    CScopedNullDisplay scoped;
    IDirectDraw4* dd = nullptr;
    IDirectDrawSurface4* target = nullptr;
    IDirectDrawSurface4* depth = nullptr;
    IDirectDrawSurface4* texture = nullptr;
    IDirect3DTexture2* d3dTexture = nullptr; // counted: released before the texture
    IDirect3DDevice3* device = nullptr;

private:
    IDirectDrawSurface4* Create(u32 w, u32 h, const DDPIXELFORMAT& format, DWORD caps)
    {
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = w;
        d.dwHeight = h;
        d.ddpfPixelFormat = format;
        d.ddsCaps.dwCaps = caps;
        IDirectDrawSurface4* s = nullptr;
        dd->CreateSurface(&d, &s, nullptr);
        return s;
    }
};

#pragma once
// The display of the panorama's Direct3D path on the null display: a
// DirectDraw object, a screen surface in system memory and a Direct3D device
// on it (the recording one, or the software rasterizer), installed as the
// global device; face textures managed by Direct3D.
#include "host/Display.null.h"
#include "platform/Direct3D.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectX.h"
#include "platform/DirectXVersion.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

class CPanoramaDisplay
{
public:
    CPanoramaDisplay()
    {
        SetDirectXVersion(0x700, 2);
        CDirectDraw::ResetDrivers();
        CDirectDraw::Driver(*CDirectDraw::DriverBegin());
        DirectDrawObject->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    }
    ~CPanoramaDisplay()
    {
        faces.clear();
        screen.Release();
        ShutdownDirectX(); // releases the device
        CDirectDraw::ResetDrivers();
    }
    CPanoramaDisplay(const CPanoramaDisplay&) = delete;
    CPanoramaDisplay& operator=(const CPanoramaDisplay&) = delete;

    // A w x h screen in the format with a device on it.
    bool Open(u32 w, u32 h, u32 formatId, bool rasterize)
    {
        format = CPixelFormat(formatId);
        screen.Initialize(w, h, &format, kSurfaceSystemMemory);
        if (!screen.surface)
            return false;
        display.softwareDevice = rasterize;
        IDirect3DDevice3* device = nullptr;
        if (GetHostDisplay().CreateDevice(display.machine.devices.front(), screen.surface, &device) != DD_OK)
            return false;
        Direct3DDevice = device;
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        display.ClearCalls();
        return true;
    }

    // A managed texture of w x h texels in the format, filled by texel(x, y).
    CDirectDrawSurface* AddFace(u32 w, u32 h, u32 formatId, const std::function<u32(u32, u32)>& texel)
    {
        const CPixelFormat f(formatId);
        faces.push_back(std::make_unique<CDirectDrawSurface>());
        CDirectDrawSurface* face = faces.back().get();
        face->Initialize(w, h, &f, kSurfaceTexture | kSurfaceManaged);
        if (!face->surface)
            return nullptr;
        face->flags |= kImageLockWrite;
        face->Lock(0);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
            {
                const u32 v = texel(x, y);
                std::memcpy(face->PixelAddress(i32(x), i32(y)), &v, f.BytesPerPixel());
            }
        face->flags &= kImageUnlockMask;
        face->Unlock();
        return face;
    }

    // The screen's pixels, row by row.
    std::vector<u32> Pixels()
    {
        std::vector<u32> out;
        screen.flags |= kImageLockRead;
        screen.Lock(0);
        for (u32 y = 0; y < screen.height; ++y)
            for (u32 x = 0; x < screen.width; ++x)
            {
                u32 v = 0;
                std::memcpy(&v, screen.PixelAddress(i32(x), i32(y)), screen.format.BytesPerPixel());
                out.push_back(v);
            }
        screen.flags &= kImageUnlockMask;
        screen.Unlock();
        return out;
    }

    CScopedNullDisplay scoped;
    CNullHostDisplay& display = scoped.display;
    CPixelFormat format;
    CDirectDrawSurface screen;
    std::vector<std::unique_ptr<CDirectDrawSurface>> faces;
};

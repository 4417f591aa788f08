#pragma once
// A core over the null display: a DirectDraw object, and a small screen
// whose back surface is a system-memory surface of the chosen format, so
// that what transitions and shading draw can be read back pixel by pixel.
#include "CoreTestUtil.h"

#include "host/Display.null.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectX.h"
#include "platform/DirectXVersion.h"

#include <cstring>

class DisplayCoreTest : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // The core first: its window shuts DirectX down when it goes.
        core = NewCore();
        CCore::SetInstance(core);
        SetDirectXVersion(0x700, 2);
        CDirectDraw::ResetDrivers();
        CDirectDraw::Driver(*CDirectDraw::DriverBegin());
        DirectDrawObject->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    }
    virtual CCore* NewCore() { return new CCore(); }
    void TearDown() override
    {
        CCore::SetInstance(nullptr);
        BackSurface.Release();
        screen.Release();
        ShutdownDirectX();
        CDirectDraw::ResetDrivers();
        CoreTest::TearDown();
    }

    // A screen of w x h pixels in the format; the back surface wraps it.
    void MakeScreen(u32 w, u32 h, u32 formatId)
    {
        core->m_ScreenWidth = static_cast<u16>(w);
        core->m_ScreenHeight = static_cast<u16>(h);
        core->m_ScreenFormat = CPixelFormat(formatId);
        screen.Initialize(w, h, &core->m_ScreenFormat, kSurfaceSystemMemory);
        ASSERT_NE(screen.surface, nullptr);
        BackSurface.Initialize(screen.surface);
    }

    static void Paint(CDirectDrawSurface& surface, u32 pixel)
    {
        Access(surface, [&](u8* p, u32 bytes) { std::memcpy(p, &pixel, bytes); });
    }
    static u32 Pixel(CDirectDrawSurface& surface, i32 x = 0, i32 y = 0)
    {
        u32 v = 0;
        const bool wasLocked = surface.IsLocked();
        if (!wasLocked)
        {
            surface.flags |= kImageLockRead;
            surface.Lock(0);
        }
        std::memcpy(&v, surface.PixelAddress(x, y), surface.format.BytesPerPixel());
        if (!wasLocked)
        {
            surface.flags &= kImageUnlockMask;
            surface.Unlock();
        }
        return v;
    }
    // Runs `f` on every pixel's bytes of a surface locked for writing.
    template <typename F>
    static void Access(CDirectDrawSurface& surface, F f)
    {
        surface.flags |= kImageLockWrite;
        surface.Lock(0);
        for (u32 y = 0; y < surface.height; ++y)
            for (u32 x = 0; x < surface.width; ++x)
                f(surface.PixelAddress(static_cast<i32>(x), static_cast<i32>(y)), surface.format.BytesPerPixel());
        surface.flags &= kImageUnlockMask;
        surface.Unlock();
    }

    CScopedNullDisplay scoped;
    CNullHostDisplay& display = scoped.display;
    CCore* core = nullptr;
    CDirectDrawSurface screen;
};

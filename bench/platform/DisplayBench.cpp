// The display's frame costs, in milliseconds per frame (the Time column):
// CDirectDrawWindow::Flip of a full-screen display at 640 x 480, 800 x 600
// and 1024 x 768 in 16 and 32 bits on SDL's dummy video driver (the frame is
// uploaded and scaled onto the dummy desktop by SDL's renderer), and the
// software Direct3D device drawing one textured quad over the whole screen,
// with point and with bilinear filtering.
#include "host/DirectInput.null.h"
#include "host/Display.null.h"
#include "host/SoftwareDevice.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectInput.h"
#include "platform/DirectXVersion.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Before SDL starts: the benchmark needs no screen.
const bool s_Dummy = (setenv("SDL_VIDEODRIVER", "dummy", 0), true);

void Flip(benchmark::State& state)
{
    (void)s_Dummy;
    const u32 width = static_cast<u32>(state.range(0)), height = static_cast<u32>(state.range(1));
    const CPixelFormat format(state.range(2) == 16 ? kPixelFormatR5G6B5 : kPixelFormatX8R8G8B8);
    CScopedNullDirectInput input;
    HostResetWindows();
    SetDirectXVersion(0x700, 2);
    CDirectDraw::ResetDrivers();
    {
        CDirectDrawWindow window;
        CDirectDraw::Driver(*CDirectDraw::DriverBegin());
        window.Open(width, height, &format, kWindowFullScreen, nullptr, "Halcyte");
        Clear(&BackSurface, CColor(0xFF204060));
        for (auto _ : state)
            window.Flip();
    }
    WindowEvent.Stop();
    Keyboard.Release();
    Mouse.Release();
    CDirectInput::Reset();
    HostResetWindows();
    CDirectDraw::ResetDrivers();
}

void SoftwareQuad(benchmark::State& state)
{
    const u32 width = static_cast<u32>(state.range(0)), height = static_cast<u32>(state.range(1));
    const bool bilinear = state.range(2) != 0;
    CScopedNullDisplay scoped;
    scoped.display.recordCalls = false;
    IDirectDraw* first = nullptr;
    DirectDrawCreate(nullptr, &first, nullptr);
    void* fourth = nullptr;
    first->QueryInterface(IID_IDirectDraw4, &fourth);
    first->Release();
    auto* dd = static_cast<IDirectDraw4*>(fourth);
    dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    auto create = [&](u32 w, u32 h, DWORD caps) {
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = w;
        d.dwHeight = h;
        d.ddpfPixelFormat = HostRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, (caps & DDSCAPS_TEXTURE) ? 0xFF000000u : 0);
        d.ddsCaps.dwCaps = caps;
        IDirectDrawSurface4* s = nullptr;
        dd->CreateSurface(&d, &s, nullptr);
        return s;
    };
    IDirectDrawSurface4* target = create(width, height, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    IDirectDrawSurface4* texture = create(256, 256, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    DDSURFACEDESC2 locked{};
    locked.dwSize = kDDSurfaceDesc2Size;
    texture->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x)
        {
            const u32 v = 0xFF000000u | (x << 16) | (y << 8) | ((x ^ y) & 0xFF);
            std::memcpy(static_cast<u8*>(locked.lpSurface) + y * locked.lPitch + x * 4, &v, 4);
        }
    texture->Unlock(nullptr);
    void* t = nullptr;
    texture->QueryInterface(IID_IDirect3DTexture2, &t);
    IDirect3DDevice3* device = nullptr;
    CreateSoftwareDevice(target, scoped.display.machine.devices.front(), &device);
    device->SetTexture(0, static_cast<IDirect3DTexture2*>(t));
    static_cast<IUnknown*>(t)->Release();
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, bilinear ? D3DTFG_LINEAR : D3DTFG_POINT);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, bilinear ? D3DTFN_LINEAR : D3DTFN_POINT);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    D3DTLVERTEX2 quad[6] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0}, {w, 0, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0, 0, 0},
                            {0, h, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1, 0, 0}, {w, 0, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0, 0, 0},
                            {w, h, 0.5f, 1, 0xFFFFFFFF, 0, 1, 1, 0, 0}, {0, h, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1, 0, 0}};
    for (auto _ : state)
    {
        device->BeginScene();
        device->DrawPrimitive(D3DPT_TRIANGLELIST, kEngineVertexFormat, quad, 6, D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT);
        device->EndScene();
    }
    device->Release();
    texture->Release();
    target->Release();
    dd->Release();
}
} // namespace

BENCHMARK(Flip)
    ->ArgNames({"width", "height", "bits"})
    ->Args({640, 480, 16})
    ->Args({800, 600, 16})
    ->Args({1024, 768, 16})
    ->Args({640, 480, 32})
    ->Args({800, 600, 32})
    ->Args({1024, 768, 32})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(SoftwareQuad)
    ->ArgNames({"width", "height", "bilinear"})
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({800, 600, 0})
    ->Args({1024, 768, 0})
    ->Args({1024, 768, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

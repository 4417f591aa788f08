// The display's frame costs, in milliseconds per frame (the Time column):
// CDirectDrawWindow::Flip of a full-screen display at 640 x 480, 800 x 600
// and 1024 x 768 in 16 and 32 bits on SDL's dummy video driver (the frame is
// uploaded and scaled onto the dummy desktop by SDL's renderer), and the
// software Direct3D device's frame: one perspective-textured quad over a
// 1024 x 768 x 32 target with the z test and write on (16-bit z-buffer,
// 256 x 256 texture), point-sampled and bilinear, on one thread and with the
// row bands shared out to threads, and through the device's generic span;
// the texture wrapped (its four repeats) and mirrored (the game window's
// addressing: repeats reflected in turn);
// beside it, in the same run, a memcpy of the frame's 3 MiB and, where
// OSMesa is installed, Mesa's llvmpipe drawing the same quad. The counter
// x_memcpy is the quad's time over the memcpy's.
#include "host/DirectInput.null.h"
#include "host/Display.null.h"
#include "host/SoftwareDevice.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectInput.h"
#include "platform/DirectXVersion.h"

#include <benchmark/benchmark.h>

#include "../MemcpyTime.h"
#include "../PerspectiveQuad.h"
#include "../SoftwareDeviceFrame.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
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

// The software device's frame.
using BenchQuad::CQuadVertex;
using BenchQuad::kHeight;
using BenchQuad::kQuad;
using BenchQuad::kWidth;
using BenchQuad::QuadTexel;

// Seconds per memcpy of one frame, the best of a few timed runs.
double MemcpySeconds()
{
    static const double seconds = BestMemcpySeconds(std::size_t(kWidth) * kHeight * 4);
    return seconds;
}

void FrameMemcpy(benchmark::State& state)
{
    std::vector<u8> from(kWidth * kHeight * 4, 1), to(kWidth * kHeight * 4);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * static_cast<i64>(to.size()));
}

void SoftwareQuad(benchmark::State& state)
{
    const bool bilinear = state.range(0) != 0;
    const bool threads = state.range(1) != 0;
    const bool generic = state.range(2) != 0;
    const bool mirror = state.range(3) != 0;
    SetSoftwareDeviceThreads(threads);
    SetSoftwareDeviceFastSpans(!generic);
    CBenchDeviceFrame frame(0xFF000000);
    IDirect3DDevice3* device = frame.device;
    device->SetTexture(0, frame.d3dTexture);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, bilinear ? D3DTFG_LINEAR : D3DTFG_POINT);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, bilinear ? D3DTFN_LINEAR : D3DTFN_POINT);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, mirror ? D3DTADDRESS_MIRROR : D3DTADDRESS_WRAP);
    D3DTLVERTEX2 quad[6];
    for (u32 i = 0; i < 6; ++i)
        quad[i] = {kQuad[i].x, kQuad[i].y, kQuad[i].z, kQuad[i].rhw, 0xFFFFFFFF, 0, kQuad[i].u,
                   kQuad[i].v, 0,          0};
    for (auto _ : state)
    {
        device->BeginScene();
        device->DrawPrimitive(D3DPT_TRIANGLELIST, kEngineVertexFormat, quad, 6,
                              D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT);
        device->EndScene();
    }
    state.counters["x_memcpy"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * MemcpySeconds(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    SetSoftwareDeviceThreads(true);
    SetSoftwareDeviceFastSpans(true);
}

#ifdef HALCYTE_BENCH_OSMESA
void LlvmpipeQuad(benchmark::State& state)
{
    BenchQuad::LlvmpipeQuad(state, state.range(0) != 0, MemcpySeconds());
}
#endif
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

BENCHMARK(FrameMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(SoftwareQuad)
    ->ArgNames({"bilinear", "threads", "generic", "mirror"})
    ->Args({0, 0, 0, 0})
    ->Args({1, 0, 0, 0})
    ->Args({0, 0, 0, 1})
    ->Args({1, 0, 0, 1})
    ->Args({0, 1, 0, 0})
    ->Args({1, 1, 0, 0})
    ->Args({0, 1, 0, 1})
    ->Args({1, 1, 0, 1})
    ->Args({0, 0, 1, 0})
    ->Args({1, 0, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#ifdef HALCYTE_BENCH_OSMESA
BENCHMARK(LlvmpipeQuad)->ArgNames({"bilinear"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK_MAIN();

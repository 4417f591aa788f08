// One 1024 x 768 panorama frame (1024-pixel faces, three of them in view) in
// 16 and 32 bits: through this machine's warp renderer, point-sampled and
// bilinear, beside a memcpy of the frame's bytes and beside the same frame
// through the Direct3D cube on the host's software device with the matching
// filter. Run by hand:
//   build/bench/panorama/warp_bench
// The goals: point-sampled <= 15 x the memcpy, bilinear <= 30 x, and no
// slower than the software device.
#include "graphics/PixelFormat.h"
#include "graphics/Quaternion.h"
#include "host/Display.null.h"
#include "panorama/WarpCube.h"
#include "panorama/WarpItem.h"
#include "panorama/WarpRasterizer.h"
#include "platform/Direct3D.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectX.h"
#include "platform/DirectXVersion.h"
#include "raster/MipmapImage.h"
#include "raster/RasterState.h"
#include "render3d/VertexBatch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr u32 kWidth = 1024, kHeight = 768, kSide = 1024;

// At 32 bits the target has no alpha (X8R8G8B8) while the faces drawn into it are A8R8G8B8; at 16
// bits both are 5-6-5.
u32 FormatOf(int bits)
{
    return bits == 16 ? kPixelFormatR5G6B5 : kPixelFormatX8R8G8B8;
}

// A textured face: smooth gradients with noise, different per face.
u32 Texel(u32 face, u32 x, u32 y, int bits)
{
    // The u32 products wrap, and the top five bits of the sum make a noise of 0 to 31.
    const u32 n = (x * 1103515245u + y * 12345u + face * 2654435761u) >> 27;
    // The wave stays between 28 and 228, so the cast to unsigned never meets a negative value.
    // With the noise the sum can reach 259, which is why red and green are held to 255 when
    // packed.
    const u32 r = u32(128 + 100 * std::sin(x * 0.02 + face)) + n;
    const u32 g = u32(128 + 100 * std::cos(y * 0.015 + face)) + n;
    const u32 b = (x ^ y ^ (face * 40)) & 0xFF;
    // Packs 5-6-5 by dropping low bits: r = 255, g = 128, b = 64 gives 31 << 11 | 32 << 5 | 8 =
    // 0xFC08.
    if (bits == 16)
        return (std::min(r, 255u) >> 3) << 11 | (std::min(g, 255u) >> 2) << 5 | b >> 3;
    return 0xFF000000u | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | b;
}

void Fill(CImage& image, u32 face, int bits)
{
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = 0; x < image.width; ++x)
        {
            const u32 v = Texel(face, x, y, bits);
            // Copies the first two or four bytes of v, which hold the whole pixel on a
            // little-endian machine.
            std::memcpy(image.PixelAddress(i32(x), i32(y)), &v, image.format.BytesPerPixel());
        }
}

// The panorama camera of a 1024 x 768 screen, 76 degrees across, turned so
// that faces 0, 5 and 3 share the view.
const C3DCamera& Camera()
{
    // Built once, on the first call, so that the warp renderer and the Direct3D cube draw the very
    // same view.
    static const C3DCamera camera = []
    {
        C3DCamera c;
        const float centre[2] = {kWidth / 2.0f, kHeight / 2.0f};
        c.SetProjectionCenter(centre);
        const CRect clip(0, 0, kWidth - 1, kHeight - 1);
        c.SetClipRect(&clip);
        c.SetFieldOfView(76.0f * 3.14159265f / 180, kWidth, kHeight, kWidth, kHeight);
        // The direction leans about 40 degrees off the z axis, with parts along both x and y,
        // which turns the view towards a corner of the cube where three faces meet.
        const C3DVector direction(0.7f, 0.45f, 1.0f), up(0, -1, 0);
        CQuaternion q;
        q.SetFromDirection(&direction, &up);
        c.frame.SetRotation(GetRootFrame(), &q);
        return c;
    }();
    return camera;
}

// Six software faces (pitch 1056, as the panorama item makes them).
struct SoftwareFaces
{
    explicit SoftwareFaces(int bits)
    {
        const CPixelFormat format(bits == 16 ? kPixelFormatR5G6B5 : kPixelFormatA8R8G8B8);
        for (u32 f = 0; f < 6; ++f)
        {
            faces[f] = std::make_unique<CMipmapImage>(kSide, kSide, &format, kSide + 32, 1);
            Fill(*faces[f], f, bits);
            // The table holds bare pointers and the faces array owns the images, so this object
            // must outlive any draw through its table.
            table.m_Faces[f] = faces[f].get();
        }
    }
    std::unique_ptr<CMipmapImage> faces[6];
    CWarpFaceTable table;
};

SoftwareFaces& Faces(int bits)
{
    // Both sets are made on the first call, whichever depth is asked for, and live to the end of
    // the run; Warp fetches its set before the timed loop to keep the filling out of the frame
    // times.
    static SoftwareFaces faces16(16), faces32(32);
    return bits == 16 ? faces16 : faces32;
}

void Memcpy(benchmark::State& state)
{
    const int bits = int(state.range(0));
    const std::size_t bytes = std::size_t(kWidth) * kHeight * u32(bits / 8);
    // Both vectors are written when made, so their pages are mapped before the first timed copy.
    std::vector<u8> from(bytes, 1), to(bytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(bytes));
}

void Warp(benchmark::State& state)
{
    const int bits = int(state.range(0));
    const bool bilinear = state.range(1) != 0;
    SoftwareFaces& faces = Faces(bits);
    const CPixelFormat format(FormatOf(bits));
    CMipmapImage target(kWidth, kHeight, &format, 0, 1);
    CWarpRasterizer context;
    context.SetClipRect(CRect(0, 0, kWidth - 1, kHeight - 1));
    context.SetTarget(&target);
    context.SetDepthTarget(nullptr);
    CWarpCube cube(&context);
    cube.SetRequest(kWarpRequestFace | (bilinear ? u32(kWarpRequestBilinear) : 0u));
    for (auto _ : state)
    {
        context.BeginDraw();
        cube.Draw(&Camera(), &faces.table);
        context.EndDraw();
        benchmark::DoNotOptimize(target.data);
        benchmark::ClobberMemory();
    }
    state.SetLabel(RasterState.rendererName ? RasterState.rendererName : "none");
}

// The Direct3D cube on the software device of the null display.
void SoftwareDevice(benchmark::State& state)
{
    const int bits = int(state.range(0));
    const bool bilinear = state.range(1) != 0;
    CScopedNullDisplay scoped;
    scoped.display.recordCalls = false;
    scoped.display.softwareDevice = true;
    SetDirectXVersion(0x700, 2);
    // The driver list is built afresh after the null display is set up, and its first entry is
    // taken.
    CDirectDraw::ResetDrivers();
    CDirectDraw::Driver(*CDirectDraw::DriverBegin());
    DirectDrawObject->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    {
        // The surfaces and the cube live in this inner block so that they are gone before
        // ShutdownDirectX runs below it.
        const CPixelFormat format(FormatOf(bits));
        CDirectDrawSurface screen;
        screen.Initialize(kWidth, kHeight, &format, kSurfaceSystemMemory);
        IDirect3DDevice3* device = nullptr;
        // The surface is tested first, so CreateDevice is never handed a null one.
        if (!screen.surface ||
            GetHostDisplay().CreateDevice(scoped.display.machine.devices.front(), screen.surface, &device) != DD_OK)
        {
            state.SkipWithError("no software device");
            return;
        }
        // The cube's Draw takes only a camera and a face table, so the device is handed over
        // through this global.
        Direct3DDevice = device;
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        // The magnify and minify enumerations number point and linear alike (1 and 2), so one
        // value serves both states.
        const DWORD filter = bilinear ? D3DTFG_LINEAR : D3DTFG_POINT;
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
        const CPixelFormat textureFormat(bits == 16 ? kPixelFormatR5G6B5 : kPixelFormatA8R8G8B8);
        CDirectDrawSurface faces[6];
        CWarpFaceTable table;
        for (u32 f = 0; f < 6; ++f)
        {
            faces[f].Initialize(kSide, kSide, &textureFormat, kSurfaceTexture | kSurfaceManaged);
            // Fill writes through pixel addresses, so the surface is locked around it: the write
            // flag goes in before Lock, and the lock flags are masked off before Unlock.
            faces[f].flags |= kImageLockWrite;
            faces[f].Lock(0);
            Fill(faces[f], f, bits);
            faces[f].flags &= kImageUnlockMask;
            faces[f].Unlock();
            table.m_Faces[f] = &faces[f];
        }
        CWarpCubeD3D cube;
        for (auto _ : state)
        {
            device->BeginScene();
            cube.Draw(&Camera(), &table);
            device->EndScene();
        }
        // The table still points at these surfaces, so they are released only after the last draw.
        for (CDirectDrawSurface& f : faces)
            f.Release();
        screen.Release();
    }
    ShutdownDirectX();
    // The library calls this function again for each argument pair and while it settles the
    // iteration count, so each call leaves the driver list reset for the next.
    CDirectDraw::ResetDrivers();
}
} // namespace

BENCHMARK(Memcpy)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
// The arguments are the bits and then the filter, 1 for bilinear. Compare lines of equal bits:
// with Memcpy/32 at 0.2 ms, the goals allow Warp/32/0 3 ms and Warp/32/1 6 ms.
BENCHMARK(Warp)->Args({16, 0})->Args({32, 0})->Args({16, 1})->Args({32, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(SoftwareDevice)->Args({16, 0})->Args({32, 0})->Args({16, 1})->Args({32, 1})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// The software Direct3D device on memory surfaces of the null display.
#include "GoldenImage.h"

#include "host/Display.null.h"
#include "host/SoftwareDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

namespace
{
D3DTLVERTEX2 V(float x, float y, D3DCOLOR colour, float u = 0, float v = 0, float z = 0.5f, float rhw = 1.0f)
{
    return D3DTLVERTEX2{x, y, z, rhw, colour, 0, u, v, 0, 0};
}

class SoftwareDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display.recordCalls = false;
        IDirectDraw* first = nullptr;
        ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
        void* fourth = nullptr;
        ASSERT_EQ(first->QueryInterface(IID_IDirectDraw4, &fourth), S_OK);
        first->Release();
        directDraw = static_cast<IDirectDraw4*>(fourth);
        ASSERT_EQ(directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    }

    void TearDown() override
    {
        if (device)
            device->Release();
        for (IDirectDrawSurface4* s : surfaces)
            s->Release();
        if (directDraw)
            directDraw->Release();
    }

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
        EXPECT_EQ(directDraw->CreateSurface(&d, &s, nullptr), DD_OK);
        surfaces.push_back(s);
        return s;
    }

    // The diffuse colour added to the target (ONE, ONE): drawn in 0x010101,
    // each pixel counts how often it is written.
    void CountWrites()
    {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    }
    // The render target, its device and, on request, a z-buffer. A device
    // an earlier Open made is released first (with the viewports it holds);
    // its surfaces stay in the list until the end of the test.
    void Open(u32 w, u32 h, u32 bits = 32, bool depth = false)
    {
        if (device)
            device->Release();
        device = nullptr;
        width = w;
        height = h;
        target = Create(w, h, HostPixelFormat(bits), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
        if (depth)
        {
            IDirectDrawSurface4* z = Create(w, h, HostDepthFormat(16), DDSCAPS_ZBUFFER);
            ASSERT_EQ(target->AddAttachedSurface(z), DD_OK);
        }
        ASSERT_EQ(CreateSoftwareDevice(target, display.machine.devices.front(), &device), 0);
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    }

    void Fill(u32 colour)
    {
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = colour;
        ASSERT_EQ(target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    }

    // A viewport of the device at (x, y), w x h, made current; the caller
    // releases it and the Direct3D object.
    void CurrentViewport(IDirect3D3*& direct3D, IDirect3DViewport3*& viewport, u32 x, u32 y, u32 w, u32 h)
    {
        void* d3d = nullptr;
        ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D3, &d3d), S_OK);
        direct3D = static_cast<IDirect3D3*>(d3d);
        ASSERT_EQ(direct3D->CreateViewport(&viewport, nullptr), 0);
        ASSERT_EQ(device->AddViewport(viewport), 0);
        D3DVIEWPORT2 data{kD3DViewport2Size, x, y, w, h, -1, 1, 2, 2, 0, 1};
        ASSERT_EQ(viewport->SetViewport2(&data), 0);
        ASSERT_EQ(device->SetCurrentViewport(viewport), 0);
    }

    // A 32-bit texture whose pixel (x, y) is texel(x, y).
    IDirect3DTexture2* Texture(u32 w, u32 h, const std::function<u32(u32, u32)>& texel)
    {
        IDirectDrawSurface4* s = Create(w, h, HostRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
                                        DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
            {
                const u32 v = texel(x, y);
                std::memcpy(static_cast<u8*>(d.lpSurface) + y * d.lPitch + x * 4, &v, 4);
            }
        s->Unlock(nullptr);
        void* t = nullptr;
        EXPECT_EQ(s->QueryInterface(IID_IDirect3DTexture2, &t), S_OK);
        auto* texture = static_cast<IDirect3DTexture2*>(t);
        texture->Release(); // the surface list keeps it
        return texture;
    }

    void Draw(const std::vector<D3DTLVERTEX2>& vertices)
    {
        ASSERT_EQ(device->BeginScene(), 0);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kEngineVertexFormat,
                                        const_cast<D3DTLVERTEX2*>(vertices.data()), static_cast<DWORD>(vertices.size()),
                                        D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT),
                  0);
        ASSERT_EQ(device->EndScene(), 0);
    }

    // Two triangles over the whole target.
    void DrawFullQuad(D3DCOLOR colour, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1)
    {
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        Draw({V(0, 0, colour, u0, v0), V(w, 0, colour, u1, v0), V(0, h, colour, u0, v1), V(w, 0, colour, u1, v0),
              V(w, h, colour, u1, v1), V(0, h, colour, u0, v1)});
    }

    // The target as 0x00RRGGBB.
    std::vector<u32> Pixels()
    {
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        EXPECT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        CHostFrame frame;
        frame.pixels = static_cast<const u8*>(d.lpSurface);
        frame.pitch = d.lPitch;
        frame.width = width;
        frame.height = height;
        frame.format = d.ddpfPixelFormat;
        std::vector<u32> out(static_cast<std::size_t>(width) * height);
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x)
                out[y * width + x] = HostFramePixel(frame, x, y);
        target->Unlock(nullptr);
        return out;
    }

    u32 At(u32 x, u32 y) { return Pixels()[y * width + x]; }

    CScopedNullDisplay scoped;
    CNullHostDisplay& display = scoped.display;
    IDirectDraw4* directDraw = nullptr;
    std::vector<IDirectDrawSurface4*> surfaces;
    IDirectDrawSurface4* target = nullptr;
    IDirect3DDevice3* device = nullptr;
    u32 width = 0, height = 0;
};
} // namespace

TEST_F(SoftwareDeviceTest, GouraudTriangleMatchesItsGoldenAndHitsTheVertexColours)
{
    Open(16, 16);
    Fill(0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    Draw({V(1, 1, 0xFFFF0000), V(14, 1, 0xFF00FF00), V(2, 14, 0xFF0000FF)});
    EXPECT_EQ(At(1, 1), 0xFF0000u);  // the top-left vertex is covered and exact
    EXPECT_EQ(At(0, 0), 0x000000u);  // outside
    EXPECT_EQ(At(15, 15), 0x000000u);
    EXPECT_TRUE(golden::Matches("gouraud", Pixels(), width, height));
}

TEST_F(SoftwareDeviceTest, TexturedTriangleMatchesItsGolden)
{
    Open(16, 16);
    Fill(0x202020);
    // A 4 x 4 texture of distinct colours, magnified four times.
    IDirect3DTexture2* texture = Texture(4, 4, [](u32 x, u32 y) { return 0xFF000000u | (x * 60) << 16 | (y * 60) << 8 | 0x80; });
    device->SetTexture(0, texture);
    Draw({V(0, 0, 0xFFFFFFFF, 0, 0), V(16, 0, 0xFFFFFFFF, 1, 0), V(0, 16, 0xFFFFFFFF, 0, 1)});
    EXPECT_EQ(At(1, 1), 0x000080u);   // texel (0, 0), white diffuse: unchanged
    EXPECT_EQ(At(5, 1), 0x3C0080u);   // texel (1, 0)
    EXPECT_EQ(At(1, 9), 0x007880u);   // texel (0, 2)
    EXPECT_EQ(At(15, 15), 0x202020u); // beyond the hypotenuse
    EXPECT_TRUE(golden::Matches("textured", Pixels(), width, height));
}

TEST_F(SoftwareDeviceTest, AlphaBlendedTriangleMixesWithTheTarget)
{
    Open(16, 16);
    Fill(0x0000FF);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Draw({V(2, 2, 0x80FF0000), V(14, 2, 0x80FF0000), V(8, 14, 0x80FF0000)});
    // 0x80 / 255 of red over 0x7F / 255 of blue.
    EXPECT_EQ(At(8, 6), 0x80007Fu);
    EXPECT_EQ(At(0, 15), 0x0000FFu);
    EXPECT_TRUE(golden::Matches("alpha-blend", Pixels(), width, height));
}

TEST_F(SoftwareDeviceTest, SharedEdgesAreDrawnOnce)
{
    // Additive blending counts how often each pixel is written: a quad made
    // of two triangles, and a fan of triangles around a centre, must cover
    // every pixel inside exactly once.
    Open(24, 24);
    Fill(0);
    CountWrites();
    const D3DCOLOR one = 0xFF010101;
    Draw({V(2, 2, one), V(10.5f, 2, one), V(2, 9.25f, one), V(10.5f, 2, one), V(10.5f, 9.25f, one), V(2, 9.25f, one)});
    const float cx = 17.3f, cy = 16.6f;
    const float ring[][2] = {{13, 12}, {21, 12.5f}, {22, 20}, {14.5f, 22}, {12, 17}};
    std::vector<D3DTLVERTEX2> fan;
    for (int i = 0; i < 5; ++i)
    {
        fan.push_back(V(cx, cy, one));
        fan.push_back(V(ring[i][0], ring[i][1], one));
        fan.push_back(V(ring[(i + 1) % 5][0], ring[(i + 1) % 5][1], one));
    }
    Draw(fan);
    const std::vector<u32> p = Pixels();
    int quad = 0;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
        {
            EXPECT_LE(p[y * width + x], 0x010101u) << x << ", " << y;
            if (x < 12 && y < 11 && p[y * width + x] == 0x010101u)
                ++quad;
        }
    // Pixel centres x 2..10 and y 2..9 lie inside the quad.
    EXPECT_EQ(quad, 9 * 8);
}

// A rectangle tiled by a jittered mesh of triangles of either winding, thin
// and steep ones among them, each drawn with additive blending: every pixel
// whose centre lies inside the rectangle is written exactly once, every
// other pixel never, on one thread and in bands over the threads (bands
// begin and end inside triangles).
TEST_F(SoftwareDeviceTest, TiledRectangleIsCoveredExactlyOnce)
{
    Open(320, 240);
    CountWrites();
    const D3DCOLOR one = 0xFF010101;
    const float left = 3.5f, top = 2.75f, right = 316.25f, bottom = 237.5f;
    constexpr u32 kColumns = 9, kRows = 31;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> jitter(-0.15f, 0.15f);
    // Corners on the rectangle's border stay on it; the others move by up to
    // 0.15 of a cell, so that every cell stays convex.
    float cornerX[kRows + 1][kColumns + 1], cornerY[kRows + 1][kColumns + 1];
    for (u32 j = 0; j <= kRows; ++j)
        for (u32 i = 0; i <= kColumns; ++i)
        {
            const float cellW = (right - left) / kColumns, cellH = (bottom - top) / kRows;
            const bool edgeX = i == 0 || i == kColumns, edgeY = j == 0 || j == kRows;
            cornerX[j][i] = left + cellW * (float(i) + (edgeX ? 0.0f : jitter(random)));
            cornerY[j][i] = top + cellH * (float(j) + (edgeY ? 0.0f : jitter(random)));
        }
    std::vector<D3DTLVERTEX2> mesh;
    for (u32 j = 0; j < kRows; ++j)
        for (u32 i = 0; i < kColumns; ++i)
        {
            auto c = [&](u32 di, u32 dj) { return V(cornerX[j + dj][i + di], cornerY[j + dj][i + di], one); };
            // Either diagonal, either winding.
            const u32 kind = random() % 4;
            if (kind < 2)
                mesh.insert(mesh.end(), {c(0, 0), c(1, 0), c(0, 1), c(1, 0), c(1, 1), c(0, 1)});
            else
                mesh.insert(mesh.end(), {c(0, 0), c(1, 1), c(0, 1), c(0, 0), c(1, 0), c(1, 1)});
            if (kind & 1)
                for (std::size_t v = mesh.size() - 6; v < mesh.size(); v += 3)
                    std::swap(mesh[v + 1], mesh[v + 2]);
        }
    for (const bool threads : {false, true})
    {
        SetSoftwareDeviceThreads(threads);
        Fill(0);
        Draw(mesh);
        const std::vector<u32> p = Pixels();
        std::size_t wrong = 0;
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x)
            {
                const bool inside = float(x) > left && float(x) < right && float(y) > top && float(y) < bottom;
                wrong += p[y * width + x] != (inside ? 0x010101u : 0u);
            }
        EXPECT_EQ(wrong, 0u) << (threads ? "in bands" : "on one thread");
    }
    SetSoftwareDeviceThreads(true);
}

// The band threads start with the first draw that shares work out: a
// process whose draws all stay small (a quad, a few triangles) starts none.
// Run in a fresh process, where no earlier test has started them.
TEST_F(SoftwareDeviceTest, BandThreadsStartWithTheFirstDrawSharedOut)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The device's own count: the process may run threads of its
            // own beside them (the thread sanitizer's, for one).
            Open(256, 256);
            auto threads = [] { return static_cast<long>(SoftwareDeviceBandThreads()); };
            const long before = threads();
            Draw({V(0, 0, 0xFFFFFFFF), V(16, 0, 0xFFFFFFFF), V(0, 16, 0xFFFFFFFF)});
            const long small = threads() - before;
            DrawFullQuad(0xFF808080); // 65536 pixels over 256 rows: banded
            const long large = threads() - before;
            const long workers = std::min(std::max(1u, std::thread::hardware_concurrency()), 16u) - 1;
            std::fprintf(stderr, "small draw %ld, large draw %ld of %ld\n", small, large, workers);
            std::exit(small == 0 && large == workers ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Fills write their rectangle and nothing else, at every pixel size: a
// colour fill of surfaces of 1 to 4 bytes a pixel, and a device's clear of a
// screen's target and z-buffer, large enough to be shared out in bands, with
// the bands and without.
TEST_F(SoftwareDeviceTest, FillsAndClearsWriteTheirRectangleOnly)
{
    auto pixel = [](IDirectDrawSurface4* s, u32 x, u32 y, u32* value, bool write) {
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        const u32 bytes = d.ddpfPixelFormat.dwRGBBitCount ? d.ddpfPixelFormat.dwRGBBitCount / 8
                                                          : d.ddpfPixelFormat.dwZBufferBitDepth / 8;
        u8* p = static_cast<u8*>(d.lpSurface) + y * d.lPitch + x * bytes;
        if (write)
            std::memcpy(p, value, bytes);
        else
            *value = 0, std::memcpy(value, p, bytes);
        s->Unlock(nullptr);
    };
    // Every pixel of `s` (w x h): `inside` within r, its own old value
    // (x * 7 + y * 13) outside.
    auto check = [&](IDirectDrawSurface4* s, u32 w, u32 h, const RECT& r, u32 inside, u32 mask, const char* what) {
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
            {
                u32 v = 0;
                pixel(s, x, y, &v, false);
                const bool in = LONG(x) >= r.left && LONG(x) < r.right && LONG(y) >= r.top && LONG(y) < r.bottom;
                ASSERT_EQ(v, (in ? inside : x * 7 + y * 13) & mask) << what << " at " << x << "," << y;
            }
    };
    auto mark = [&](IDirectDrawSurface4* s, u32 w, u32 h) {
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
            {
                u32 v = x * 7 + y * 13;
                pixel(s, x, y, &v, true);
            }
    };
    for (const u32 bits : {8u, 16u, 24u, 32u})
    {
        IDirectDrawSurface4* s = Create(37, 9, HostPixelFormat(bits), DDSCAPS_OFFSCREENPLAIN);
        mark(s, 37, 9);
        RECT r{3, 2, 34, 8};
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = 0x89ABCDEF;
        ASSERT_EQ(s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
        const u32 mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        check(s, 37, 9, r, 0x89ABCDEF, mask, ("colour fill of " + std::to_string(bits) + " bits").c_str());
    }
    for (const bool threads : {true, false})
    {
        SetSoftwareDeviceThreads(threads);
        Open(1024, 768, 32, true);
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_ZBUFFER;
        IDirectDrawSurface4* z = nullptr;
        ASSERT_EQ(target->GetAttachedSurface(&caps, &z), DD_OK);
        mark(target, 1024, 768);
        mark(z, 1024, 768);
        IDirect3D3* direct3D = nullptr;
        IDirect3DViewport3* viewport = nullptr;
        CurrentViewport(direct3D, viewport, 0, 0, 1024, 768);
        D3DRECT area{5, 3, 1019, 761};
        ASSERT_EQ(viewport->Clear2(1, &area, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF123456, 0.5f, 0), 0);
        const RECT r{5, 3, 1019, 761};
        // The target has no alpha channel: the colour keeps its three bytes.
        check(target, 1024, 768, r, 0x123456, 0xFFFFFFFF, threads ? "clear in bands" : "clear on one thread");
        check(z, 1024, 768, r, 0x8000, 0xFFFF, threads ? "z clear in bands" : "z clear on one thread");
        z->Release();
        viewport->Release();
        direct3D->Release();
    }
    SetSoftwareDeviceThreads(true);
}

TEST_F(SoftwareDeviceTest, QuadSeenAtASteepAngleIsPerspectiveCorrect)
{
    // A floor square x in [-1, 1], z in [1, 4] seen from y = -1, projected
    // with focal length 40 about (32, 6): the far edge is four times shorter
    // than the near one.
    Open(64, 64);
    Fill(0);
    const u32 cell = 8;
    IDirect3DTexture2* texture =
        Texture(64, 64, [&](u32 x, u32 y) { return ((x / cell + y / cell) & 1) ? 0xFFFFFFFFu : 0xFF000000u; });
    device->SetTexture(0, texture);
    const double f = 40.0, cx = 32.0, cy = 6.0;
    auto corner = [&](double x, double z, float u, float v) {
        return V(static_cast<float>(cx + f * x / z), static_cast<float>(cy + f * 1.0 / z), 0xFFFFFFFF, u, v,
                 static_cast<float>(z / 8.0), static_cast<float>(1.0 / z));
    };
    const D3DTLVERTEX2 nearLeft = corner(-1, 1, 0, 1), nearRight = corner(1, 1, 1, 1);
    const D3DTLVERTEX2 farLeft = corner(-1, 4, 0, 0), farRight = corner(1, 4, 1, 0);
    Draw({farLeft, farRight, nearLeft, farRight, nearRight, nearLeft});

    const std::vector<u32> p = Pixels();
    int compared = 0, wrong = 0, affineWrong = 0;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
        {
            // Back from the pixel to the floor: its depth from the row, then
            // x from the column.
            const double z = f / (y - cy);
            const double wx = (x - cx) * z / f;
            if (!(z > 1.02 && z < 3.95 && wx > -0.98 && wx < 0.98))
                continue;
            const double u = (wx + 1) / 2 * 64 / cell, v = (4 - z) / 3 * 64 / cell;
            if (std::abs(u - std::round(u)) < 0.08 || std::abs(v - std::round(v)) < 0.08)
                continue; // too near a cell edge to call
            const u32 expected = ((static_cast<int>(u) + static_cast<int>(v)) & 1) ? 0xFFFFFFu : 0u;
            ++compared;
            if (p[y * width + x] != expected)
                ++wrong;
            // What an affine (screen-linear) interpolation would show, within
            // the near triangle (below the diagonal from far right to near
            // left) and the far one.
            const double px = x, py = y;
            const D3DTLVERTEX2* t[3];
            if ((px - nearLeft.sx) * (farRight.sy - nearLeft.sy) - (py - nearLeft.sy) * (farRight.sx - nearLeft.sx) < 0)
                t[0] = &farRight, t[1] = &nearRight, t[2] = &nearLeft;
            else
                t[0] = &farLeft, t[1] = &farRight, t[2] = &nearLeft;
            const double det = (t[1]->sx - t[0]->sx) * (t[2]->sy - t[0]->sy) - (t[2]->sx - t[0]->sx) * (t[1]->sy - t[0]->sy);
            const double l1 = ((px - t[0]->sx) * (t[2]->sy - t[0]->sy) - (t[2]->sx - t[0]->sx) * (py - t[0]->sy)) / det;
            const double l2 = ((t[1]->sx - t[0]->sx) * (py - t[0]->sy) - (px - t[0]->sx) * (t[1]->sy - t[0]->sy)) / det;
            const double l0 = 1 - l1 - l2;
            const double au = (l0 * t[0]->tu0 + l1 * t[1]->tu0 + l2 * t[2]->tu0) * 64 / cell;
            const double av = (l0 * t[0]->tv0 + l1 * t[1]->tv0 + l2 * t[2]->tv0) * 64 / cell;
            const u32 affine = ((static_cast<int>(au) + static_cast<int>(av)) & 1) ? 0xFFFFFFu : 0u;
            if (affine != expected)
                ++affineWrong;
        }
    EXPECT_GT(compared, 600);
    EXPECT_EQ(wrong, 0);
    // The angle is steep enough that interpolating in screen space would be
    // visibly wrong.
    EXPECT_GT(affineWrong, compared / 10);
}

TEST_F(SoftwareDeviceTest, DepthTestKeepsTheNearestSurface)
{
    Open(8, 8, 32, true);
    IDirect3D3* direct3D = nullptr;
    IDirect3DViewport3* viewport = nullptr;
    CurrentViewport(direct3D, viewport, 0, 0, 8, 8);
    D3DRECT all{0, 0, 8, 8};
    ASSERT_EQ(viewport->Clear2(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), 0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    auto quad = [&](D3DCOLOR c, float z) {
        Draw({V(0, 0, c, 0, 0, z), V(8, 0, c, 0, 0, z), V(0, 8, c, 0, 0, z), V(8, 0, c, 0, 0, z), V(8, 8, c, 0, 0, z),
              V(0, 8, c, 0, 0, z)});
    };
    quad(0xFFFF0000, 0.8f);
    quad(0xFF00FF00, 0.2f);
    quad(0xFF0000FF, 0.5f); // behind the green one
    EXPECT_EQ(At(4, 4), 0x00FF00u);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    quad(0xFFFFFF00, 0.1f); // in front, but leaves the depth as it was
    quad(0xFF00FFFF, 0.15f);
    EXPECT_EQ(At(4, 4), 0x00FFFFu);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
    quad(0xFFFFFFFF, 0.9f);
    EXPECT_EQ(At(4, 4), 0xFFFFFFu);
    viewport->Release();
    direct3D->Release();
}

namespace
{
struct StateCase
{
    const char* name;
    std::function<void(IDirect3DDevice3*, IDirect3DTexture2*)> set;
    D3DCOLOR diffuse;
    u32 background;
    u32 expected;
};

// A texel of 0xC08040 with alpha 0x80 under a diffuse colour.
const StateCase kStateCases[] = {
    {"ModulateIsTheDefault", [](IDirect3DDevice3*, IDirect3DTexture2*) {}, 0xFF808080, 0, 0x604020},
    {"SelectTexture",
     [](IDirect3DDevice3* d, IDirect3DTexture2*) { d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1); },
     0xFF000000, 0, 0xC08040},
    {"Modulate2xSaturates",
     [](IDirect3DDevice3* d, IDirect3DTexture2*) { d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X); },
     0xFFC0C0C0, 0, 0xFFC060},
    {"TextureFactor",
     [](IDirect3DDevice3* d, IDirect3DTexture2*) {
         d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
         d->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0xFF00FF80);
     },
     0xFFFFFFFF, 0, 0x008020},
    {"ComplementedDiffuse",
     [](IDirect3DDevice3* d, IDirect3DTexture2*) {
         d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
         d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE | D3DTA_COMPLEMENT);
     },
     0xFF102030, 0, 0xEFDFCF},
    {"AlphaTestRejects",
     [](IDirect3DDevice3* d, IDirect3DTexture2*) {
         d->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
         d->SetRenderState(D3DRENDERSTATE_ALPHAREF, 0x81);
         d->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
     },
     0xFFFFFFFF, 0x123456, 0x123456},
    {"AlphaTestPasses",
     [](IDirect3DDevice3* d, IDirect3DTexture2*) {
         d->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
         d->SetRenderState(D3DRENDERSTATE_ALPHAREF, 0x80);
         d->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
     },
     0xFFFFFFFF, 0x123456, 0xC08040},
    {"BlendBothSourceAlpha",
     [](IDirect3DDevice3* d, IDirect3DTexture2*) {
         d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
         d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
     },
     0xFFFFFFFF, 0x0000FF, 0x60409F},
    {"BlendInverseSourceColour",
     [](IDirect3DDevice3* d, IDirect3DTexture2*) {
         d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
         d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO);
         d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR);
     },
     0xFFFFFFFF, 0xFFFFFF, 0x3F7FBF},
    {"NoTextureIsWhite",
     [](IDirect3DDevice3* d, IDirect3DTexture2*) { d->SetTexture(0, nullptr); }, 0xFF336699, 0, 0x336699},
    {"SpecularIsAdded",
     [](IDirect3DDevice3* d, IDirect3DTexture2*) {
         d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         d->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
     },
     0xFFFFFFFF, 0, 0xF0A070},
};

class SoftwareDeviceStates : public SoftwareDeviceTest, public ::testing::WithParamInterface<StateCase>
{
};
} // namespace

TEST_P(SoftwareDeviceStates, CentrePixel)
{
    const StateCase& c = GetParam();
    Open(8, 8);
    Fill(c.background);
    IDirect3DTexture2* texture = Texture(2, 2, [](u32, u32) { return 0x80C08040u; });
    device->SetTexture(0, texture);
    c.set(device, texture);
    const float w = 8, h = 8;
    std::vector<D3DTLVERTEX2> q = {V(0, 0, c.diffuse), V(w, 0, c.diffuse), V(0, h, c.diffuse),
                                   V(w, 0, c.diffuse), V(w, h, c.diffuse), V(0, h, c.diffuse)};
    for (D3DTLVERTEX2& v : q)
        v.specular = 0x00302030;
    Draw(q);
    EXPECT_EQ(At(4, 4), c.expected) << std::hex << At(4, 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoftwareDeviceStates, ::testing::ValuesIn(kStateCases),
                         [](const ::testing::TestParamInfo<StateCase>& i) { return std::string(i.param.name); });

TEST_F(SoftwareDeviceTest, BilinearFilteringBlendsNeighbouringTexels)
{
    Open(8, 1);
    Fill(0);
    // Two texels, black and white, stretched over eight pixels with clamping.
    IDirect3DTexture2* texture = Texture(2, 1, [](u32 x, u32) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    // Pixel x samples u = x / 8: texel coordinate x / 4 - 0.5.
    Draw({V(0, -1, 0xFFFFFFFF, 0, 0), V(8, -1, 0xFFFFFFFF, 1, 0), V(0, 3, 0xFFFFFFFF, 0, 0), V(8, -1, 0xFFFFFFFF, 1, 0),
          V(8, 3, 0xFFFFFFFF, 1, 0), V(0, 3, 0xFFFFFFFF, 0, 0)});
    const std::vector<u32> p = Pixels();
    EXPECT_EQ(p[0], 0x000000u); // clamped to the black texel
    EXPECT_EQ(p[2], 0x000000u); // exactly on its centre
    EXPECT_EQ(p[4], 0x808080u); // halfway
    EXPECT_EQ(p[6], 0xFFFFFFu);
    EXPECT_EQ(p[7], 0xFFFFFFu);
    for (int x = 1; x < 8; ++x)
        EXPECT_GE(p[x] & 0xFF, p[x - 1] & 0xFF);
}

TEST_F(SoftwareDeviceTest, SixteenBitTargetAndWrapAddressing)
{
    Open(8, 8, 16);
    Fill(0);
    IDirect3DTexture2* texture = Texture(2, 2, [](u32 x, u32 y) { return (x ^ y) ? 0xFFFF0000u : 0xFF0000FFu; });
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // u and v from 0 to 2: the 2 x 2 texture repeats twice each way.
    DrawFullQuad(0xFFFFFFFF, 0, 0, 2, 2);
    EXPECT_EQ(At(0, 0), 0x0000FFu);
    EXPECT_EQ(At(2, 0), 0xFF0000u);
    EXPECT_EQ(At(4, 0), 0x0000FFu); // wrapped
    EXPECT_EQ(At(6, 6), 0x0000FFu);
}

TEST_F(SoftwareDeviceTest, ViewportCutsDrawingAndCullingFollowsWinding)
{
    Open(8, 8);
    Fill(0);
    IDirect3D3* direct3D = nullptr;
    IDirect3DViewport3* viewport = nullptr;
    CurrentViewport(direct3D, viewport, 2, 2, 4, 4);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    DrawFullQuad(0xFFFFFFFF);
    EXPECT_EQ(At(1, 1), 0u);
    EXPECT_EQ(At(2, 2), 0xFFFFFFu);
    EXPECT_EQ(At(5, 5), 0xFFFFFFu);
    EXPECT_EQ(At(6, 6), 0u);

    // The default culling drops counter-clockwise triangles (as seen with y
    // going down) and keeps clockwise ones.
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
    Draw({V(0, 0, 0xFFFF0000), V(0, 8, 0xFFFF0000), V(8, 0, 0xFFFF0000)});
    EXPECT_EQ(At(3, 3), 0xFFFFFFu);
    Draw({V(0, 0, 0xFFFF0000), V(8, 0, 0xFFFF0000), V(0, 8, 0xFFFF0000)});
    EXPECT_EQ(At(3, 3), 0xFF0000u);
    viewport->Release();
    direct3D->Release();
}

TEST_F(SoftwareDeviceTest, DrawPrimitiveChecksItsCall)
{
    Open(4, 4);
    D3DTLVERTEX2 v[3] = {V(0, 0, 0), V(4, 0, 0), V(0, 4, 0)};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kEngineVertexFormat, v, 3, 0), D3DERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(device->BeginScene(), 0);
    EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
    EXPECT_EQ(device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(5), kEngineVertexFormat, v, 3, 0),
              D3DERR_INVALIDPRIMITIVETYPE);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_DIFFUSE, v, 3, 0), D3DERR_INVALIDVERTEXTYPE);
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    ASSERT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kEngineVertexFormat, v, 3, 0), DDERR_SURFACEBUSY);
    target->Unlock(nullptr);
    // Two vertices short of a triangle draw nothing and are no error.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kEngineVertexFormat, v, 2, 0), 0);
    EXPECT_EQ(device->EndScene(), 0);
    DWORD value = 0;
    EXPECT_EQ(device->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &value), 0);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_MIRROR), 0);
    EXPECT_EQ(device->GetTextureStageState(0, D3DTSS_ADDRESSV, &value), 0);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_MIRROR));
    EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(300), 1), DDERR_INVALIDPARAMS);
}

// ---------------------------------------------------------------- specialised spans

namespace
{
struct SpanCase
{
    const char* name;
    u32 targetBits;
    u32 textureBits; // 0: no texture
    bool linear;
    DWORD colourOp;
    DWORD alphaOp;
    DWORD srcBlend; // 0: no blending
    DWORD destBlend;
    bool alphaTest;
    u32 depthBits; // 0: no z-buffer
    // Addressing and size of the texture: the wide spans load texels of a
    // texture that wraps at powers of two themselves, the others lane by lane.
    DWORD address = D3DTADDRESS_WRAP;
    u32 textureWidth = 16, textureHeight = 8;
    DWORD zFunc = D3DCMP_LESSEQUAL;
    // Vertices whose rhw may be 0 or negative and texel coordinates up to
    // 10^8: coordinates near and past the limits of the integer conversions.
    bool wild = false;
    // Seven texels in eight opaque (alpha 255), as a panorama's: groups of
    // four wholly opaque, which blend to themselves, beside groups that mix.
    bool mostlyOpaque = false;
    bool zWrite = true; // with a z-buffer: the test, and the write unless false
};

// Surfaces of any depth, random textures and draws compared byte for byte.
class SpanFixture : public SoftwareDeviceTest
{
protected:
    void TearDown() override
    {
        SetSoftwareDeviceFastSpans(true);
        SetSoftwareDeviceWideSpans(true);
        SetSoftwareDeviceThreads(true);
        SoftwareDeviceTest::TearDown();
    }
    void OpenWithDepth(u32 w, u32 h, u32 bits, u32 depthBits)
    {
        width = w;
        height = h;
        target = Create(w, h, HostPixelFormat(bits), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
        if (depthBits)
        {
            depth = Create(w, h, HostDepthFormat(depthBits), DDSCAPS_ZBUFFER);
            ASSERT_EQ(target->AddAttachedSurface(depth), DD_OK);
        }
        ASSERT_EQ(CreateSoftwareDevice(target, display.machine.devices.front(), &device), 0);
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    }
    IDirect3DTexture2* TextureOf(u32 bits, u32 w, u32 h, std::mt19937& random, bool mostlyOpaque = false)
    {
        const DDPIXELFORMAT format = bits == 16 ? HostRgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000)
                                                : HostRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
        IDirectDrawSurface4* s = Create(w, h, format, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x)
            {
                u32 v = random();
                if (mostlyOpaque && (v & 0x700) != 0)
                    v |= bits == 16 ? 0xF000u : 0xFF000000u;
                std::memcpy(static_cast<u8*>(d.lpSurface) + y * d.lPitch + x * (bits / 8), &v, bits / 8);
            }
        s->Unlock(nullptr);
        void* t = nullptr;
        EXPECT_EQ(s->QueryInterface(IID_IDirect3DTexture2, &t), S_OK);
        auto* texture = static_cast<IDirect3DTexture2*>(t);
        texture->Release();
        return texture;
    }
    static std::vector<u8> Bytes(IDirectDrawSurface4* surface)
    {
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        EXPECT_EQ(surface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        const u8* p = static_cast<const u8*>(d.lpSurface);
        std::vector<u8> out(p, p + static_cast<std::size_t>(d.lPitch) * d.dwHeight);
        surface->Unlock(nullptr);
        return out;
    }
    void Reset(IDirectDrawSurface4* surface, u32 value)
    {
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = value;
        ASSERT_EQ(surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    }
    // Draws the triangles over a known target (and depth) and gives what
    // both hold afterwards.
    std::vector<u8> Render(const std::vector<D3DTLVERTEX2>& triangles)
    {
        Reset(target, 0x12345678);
        if (depth)
            Reset(depth, 0xC000C000);
        Draw(triangles);
        std::vector<u8> out = Bytes(target);
        if (depth)
        {
            const std::vector<u8> z = Bytes(depth);
            out.insert(out.end(), z.begin(), z.end());
        }
        return out;
    }
    static std::vector<D3DTLVERTEX2> RandomTriangles(std::mt19937& random, u32 count, float w, float h,
                                                     bool wild = false)
    {
        std::uniform_real_distribution<float> x(-8.0f, w + 8.0f), y(-8.0f, h + 8.0f),
            uv(wild ? -1.0e8f : -1.0f, wild ? 1.0e8f : 2.0f), z(0.0f, 1.0f), rhw(wild ? -0.5f : 0.2f, 2.0f);
        std::vector<D3DTLVERTEX2> out;
        for (u32 i = 0; i < 3 * count; ++i)
            out.push_back(D3DTLVERTEX2{x(random), y(random), z(random), rhw(random), static_cast<D3DCOLOR>(random()), 0,
                                       uv(random), uv(random), 0, 0});
        return out;
    }

    // A 320 x 240 target with its depth, large enough for bands over the
    // threads, and a texture (bilinear where magnified) modulated by the
    // diffuse colours.
    void OpenBandedScene(std::mt19937& random)
    {
        OpenWithDepth(320, 240, 32, 16);
        device->SetTexture(0, TextureOf(32, 64, 64, random));
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
        device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    }
    // The draws, one after the other through the same device, give the same
    // bytes banded over the threads, on one thread, pixel by pixel and
    // through the generic span.
    void ExpectEveryRouteDrawsAlike(const std::vector<std::vector<D3DTLVERTEX2>>& draws)
    {
        std::vector<std::vector<u8>> banded;
        for (const std::vector<D3DTLVERTEX2>& triangles : draws)
            banded.push_back(Render(triangles));
        SetSoftwareDeviceThreads(false);
        for (std::size_t i = 0; i < draws.size(); ++i)
            EXPECT_EQ(banded[i], Render(draws[i])) << "draw " << i << ", one thread";
        SetSoftwareDeviceWideSpans(false);
        for (std::size_t i = 0; i < draws.size(); ++i)
            EXPECT_EQ(banded[i], Render(draws[i])) << "draw " << i << ", pixel by pixel";
        SetSoftwareDeviceFastSpans(false);
        for (std::size_t i = 0; i < draws.size(); ++i)
            EXPECT_EQ(banded[i], Render(draws[i])) << "draw " << i << ", generic";
        EXPECT_NE(banded[0], Render(std::vector<D3DTLVERTEX2>(3, draws[0][0]))) << "the first draw drew something";
    }

    IDirectDrawSurface4* depth = nullptr;
};

class SoftwareDeviceSpans : public SpanFixture, public ::testing::WithParamInterface<SpanCase>
{
};

TEST_P(SoftwareDeviceSpans, GiveTheGenericPathsPixels)
{
    const SpanCase& c = GetParam();
    OpenWithDepth(64, 48, c.targetBits, c.depthBits);
    std::mt19937 random(1234);
    if (c.textureBits)
        device->SetTexture(0, TextureOf(c.textureBits, c.textureWidth, c.textureHeight, random, c.mostlyOpaque));
    device->SetTextureStageState(0, D3DTSS_ADDRESS, c.address);
    const DWORD filter = c.linear ? D3DTFG_LINEAR : D3DTFG_POINT;
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, c.colourOp);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, c.srcBlend != 0);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, c.srcBlend ? c.srcBlend : D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, c.destBlend ? c.destBlend : D3DBLEND_ZERO);
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, c.alphaTest);
    device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 63);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, c.depthBits != 0);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, c.depthBits != 0 && c.zWrite);
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, c.zFunc);
    std::vector<D3DTLVERTEX2> triangles = RandomTriangles(random, 40, 64.0f, 48.0f, c.wild);
    if (c.wild)
        triangles[4].rhw = triangles[7].rhw = 0.0f;

    // Four pixels at a time (where the processor can), one at a time, and
    // through the generic span.
    const std::vector<u8> wide = Render(triangles);
    SetSoftwareDeviceWideSpans(false);
    const std::vector<u8> fast = Render(triangles);
    SetSoftwareDeviceFastSpans(false);
    const std::vector<u8> generic = Render(triangles);
    ASSERT_EQ(fast.size(), generic.size());
    ASSERT_EQ(wide.size(), generic.size());
    std::size_t differing = 0, differingWide = 0;
    for (std::size_t i = 0; i < fast.size(); ++i)
    {
        differing += fast[i] != generic[i];
        differingWide += wide[i] != generic[i];
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(differingWide, 0u);
    EXPECT_NE(fast, Render(std::vector<D3DTLVERTEX2>(3, triangles[0]))) << "the triangles drew something";
}

INSTANTIATE_TEST_SUITE_P(
    States, SoftwareDeviceSpans,
    ::testing::Values(
        SpanCase{"Target32Texture32Point", 32, 32, false, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, 0, 0, false, 16},
        SpanCase{"Target32Texture32Linear", 32, 32, true, D3DTOP_MODULATE, D3DTOP_MODULATE, 0, 0, false, 16},
        SpanCase{"Target16Texture16Point", 16, 16, false, D3DTOP_MODULATE, D3DTOP_SELECTARG2, 0, 0, false, 16},
        SpanCase{"Target16Texture32Linear", 16, 32, true, D3DTOP_MODULATE2X, D3DTOP_MODULATE, 0, 0, false, 0},
        SpanCase{"Target32Texture16Blended", 32, 16, false, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DBLEND_SRCALPHA,
                 D3DBLEND_INVSRCALPHA, false, 16},
        SpanCase{"Target16Additive", 16, 32, true, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, D3DBLEND_ONE, D3DBLEND_ONE,
                 false, 0},
        SpanCase{"Target32AlphaTested", 32, 32, false, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, 0, 0, true, 16},
        SpanCase{"Target32DiffuseOnly", 32, 0, false, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2, 0, 0, false, 16},
        SpanCase{"Target16NoTextureModulated", 16, 0, false, D3DTOP_MODULATE, D3DTOP_MODULATE, D3DBLEND_SRCALPHA,
                 D3DBLEND_INVSRCALPHA, true, 16},
        SpanCase{"Target32LinearAlphaTested32BitDepth", 32, 32, true, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, 0, 0, true,
                 32},
        SpanCase{"Target32LinearClampedOddSize", 32, 32, true, D3DTOP_MODULATE, D3DTOP_SELECTARG1, 0, 0, false, 16,
                 D3DTADDRESS_CLAMP, 12, 6},
        SpanCase{"Target32PointMirroredGreaterDepth", 32, 32, false, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, 0, 0, false,
                 16, D3DTADDRESS_MIRROR, 8, 8, D3DCMP_GREATER},
        SpanCase{"Target16Texture16LinearWrappedOddSize", 16, 16, true, D3DTOP_MODULATE2X, D3DTOP_MODULATE, 0, 0, true,
                 32, D3DTADDRESS_WRAP, 10, 4, D3DCMP_LESS},
        SpanCase{"Target32Texture32LinearWildRhw", 32, 32, true, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, 0, 0, false, 16,
                 D3DTADDRESS_WRAP, 16, 8, D3DCMP_LESSEQUAL, true},
        SpanCase{"Target16Texture16PointWildRhw", 16, 16, false, D3DTOP_MODULATE, D3DTOP_MODULATE, 0, 0, false, 16,
                 D3DTADDRESS_WRAP, 16, 8, D3DCMP_LESSEQUAL, true},
        // Texel indices out to FloorToInt's limits under every mode, the
        // sizes' periods not powers of two.
        SpanCase{"Target32Texture32LinearMirroredOddSizeWildRhw", 32, 32, true, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, 0,
                 0, false, 16, D3DTADDRESS_MIRROR, 12, 6, D3DCMP_LESSEQUAL, true},
        SpanCase{"Target16Texture16PointMirroredOddSizeWildRhw", 16, 16, false, D3DTOP_MODULATE, D3DTOP_MODULATE, 0, 0,
                 false, 16, D3DTADDRESS_MIRROR, 11, 5, D3DCMP_LESSEQUAL, true},
        SpanCase{"Target32Texture16LinearWrappedOddSizeWildRhw", 32, 16, true, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, 0,
                 0, false, 0, D3DTADDRESS_WRAP, 10, 7, D3DCMP_LESSEQUAL, true},
        SpanCase{"Target32Texture32LinearClampedWildRhw", 32, 32, true, D3DTOP_MODULATE, D3DTOP_MODULATE, 0, 0, false,
                 16, D3DTADDRESS_CLAMP, 12, 6, D3DCMP_LESSEQUAL, true},
        // The texel as it stands on a 16-bit target.
        SpanCase{"Target16Texture16PointSelectedAlphaTested", 16, 16, false, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, 0, 0,
                 true, 16},
        SpanCase{"Target16Texture32LinearSelected", 16, 32, true, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, 0, 0, false,
                 16},
        SpanCase{"Target16Texture16LinearSelectedNoDepth", 16, 16, true, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, 0, 0,
                 false, 0},
        SpanCase{"Target16Texture32PointSelectedGreaterDepth", 16, 32, false, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, 0,
                 0, true, 32, D3DTADDRESS_WRAP, 16, 8, D3DCMP_GREATER},
        // The texel blended by its alpha (the panorama cube's states among them).
        SpanCase{"Target16Texture16LinearSourceAlphaBlended", 16, 16, true, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1,
                 D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, 0},
        SpanCase{"Target16Texture32PointSourceAlphaBlended", 16, 32, false, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1,
                 D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, 16},
        SpanCase{"Target32Texture32PointSourceAlphaBlended", 32, 32, false, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1,
                 D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, 16},
        SpanCase{"Target32Texture16LinearSourceAlphaBlended", 32, 16, true, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1,
                 D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, 0},
        // A panorama face as the cube draws it: mirrored, blended and
        // alpha-tested, most texels opaque.
        SpanCase{"Target16Texture32LinearMirroredMostlyOpaqueBlended", 16, 32, true, D3DTOP_SELECTARG1,
                 D3DTOP_SELECTARG1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, 0, D3DTADDRESS_MIRROR, 16, 8,
                 D3DCMP_LESSEQUAL, false, true},
        SpanCase{"Target32Texture32PointMostlyOpaqueBlended", 32, 32, false, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1,
                 D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, 16, D3DTADDRESS_WRAP, 16, 8, D3DCMP_LESSEQUAL, false,
                 true},
        SpanCase{"Target16Texture16LinearClampedMostlyOpaqueBlended", 16, 16, true, D3DTOP_SELECTARG1,
                 D3DTOP_SELECTARG1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, 0, D3DTADDRESS_CLAMP, 12, 6,
                 D3DCMP_LESSEQUAL, false, true},
        // Premultiplied texels (source factor one over 255 - alpha), their
        // sums past 255 cut; the sample's models draw so, mirrored and
        // depth-tested.
        SpanCase{"Target32Texture32LinearMirroredPremultipliedAlphaTested", 32, 32, true, D3DTOP_SELECTARG1,
                 D3DTOP_SELECTARG1, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, true, 16, D3DTADDRESS_MIRROR, 16, 8,
                 D3DCMP_LESSEQUAL, false, true},
        SpanCase{"Target16Texture32LinearPremultiplied", 16, 32, true, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1,
                 D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, false, 16},
        SpanCase{"Target32Texture32LinearModulated2xPremultipliedClamped", 32, 32, true, D3DTOP_MODULATE2X,
                 D3DTOP_MODULATE, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, false, 0, D3DTADDRESS_CLAMP, 12, 6},
        // The texel modulated by a varying diffuse colour and blended.
        SpanCase{"Target16Texture16PointModulatedSourceAlphaBlendedAlphaTested", 16, 16, false, D3DTOP_MODULATE,
                 D3DTOP_SELECTARG2, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, 16},
        SpanCase{"Target32Texture16LinearMirroredModulated2xSelectedAlpha", 32, 16, true, D3DTOP_MODULATE2X,
                 D3DTOP_SELECTARG1, 0, 0, false, 32, D3DTADDRESS_MIRROR, 12, 6, D3DCMP_GREATEREQUAL},
        // The 3D meshes' materials: additive (ONE, ONE) and subtractive
        // (ZERO, INVSRCCOLOR) blends, the texel selected or modulated (2x
        // too) by the diffuse colour, depth tested without its write; the
        // diffuse colour selected beside a bound texture; colour-keyed
        // texels alpha-tested with the depth write.
        SpanCase{"Target32Texture32LinearModulated2xAdditiveNoDepthWrite", 32, 32, true, D3DTOP_MODULATE2X,
                 D3DTOP_MODULATE, D3DBLEND_ONE, D3DBLEND_ONE, false, 16, D3DTADDRESS_WRAP, 16, 8, D3DCMP_LESSEQUAL,
                 false, false, false},
        SpanCase{"Target16Texture32LinearModulatedAdditiveAlphaTested", 16, 32, true, D3DTOP_MODULATE,
                 D3DTOP_MODULATE, D3DBLEND_ONE, D3DBLEND_ONE, true, 16, D3DTADDRESS_WRAP, 16, 8, D3DCMP_LESSEQUAL,
                 false, false, false},
        SpanCase{"Target16Texture16PointSelectedAdditive", 16, 16, false, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1,
                 D3DBLEND_ONE, D3DBLEND_ONE, false, 0},
        SpanCase{"Target32Texture32LinearSelectedSubtractiveNoDepthWrite", 32, 32, true, D3DTOP_SELECTARG1,
                 D3DTOP_SELECTARG1, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, false, 16, D3DTADDRESS_WRAP, 16, 8,
                 D3DCMP_LESSEQUAL, false, false, false},
        SpanCase{"Target16Texture16LinearModulated2xSubtractive", 16, 16, true, D3DTOP_MODULATE2X, D3DTOP_MODULATE,
                 D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, false, 32, D3DTADDRESS_MIRROR, 12, 6},
        SpanCase{"Target32Texture32LinearMirroredSelectArg2", 32, 32, true, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2, 0, 0,
                 false, 16, D3DTADDRESS_MIRROR, 16, 8},
        SpanCase{"Target16Texture16PointSelectArg2AdditiveNoDepthWrite", 16, 16, false, D3DTOP_SELECTARG2,
                 D3DTOP_SELECTARG2, D3DBLEND_ONE, D3DBLEND_ONE, false, 16, D3DTADDRESS_WRAP, 16, 8, D3DCMP_LESSEQUAL,
                 false, false, false},
        SpanCase{"Target32NoTextureSelectArg2Subtractive", 32, 0, false, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2,
                 D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, false, 16},
        SpanCase{"Target32Texture32LinearModulatedAlphaTestedDepthWritten", 32, 32, true, D3DTOP_MODULATE,
                 D3DTOP_MODULATE, 0, 0, true, 16, D3DTADDRESS_WRAP, 16, 8, D3DCMP_LESSEQUAL, false, true},
        SpanCase{"Target16Texture32LinearModulatedDepthTestedNoWrite", 16, 32, true, D3DTOP_MODULATE,
                 D3DTOP_SELECTARG2, 0, 0, false, 16, D3DTADDRESS_WRAP, 16, 8, D3DCMP_LESSEQUAL, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoftwareDeviceSpans, BandsOverThreadsDrawTheSinglePassPixels)
{
    std::mt19937 random(99);
    OpenBandedScene(random);
    // Large overlapping triangles, most of them banded.
    ExpectEveryRouteDrawsAlike({RandomTriangles(random, 12, 320.0f, 240.0f)});
}

// A mesh of many small triangles, as the 3D loops send them in one call:
// set up in chunks over the threads and drawn band by band, each band taking
// only the triangles that reach it, half of them culled. Then a smaller draw
// through the same device, which reuses the first draw's slots.
TEST_F(SoftwareDeviceSpans, ManySmallTrianglesOverThreadsDrawTheSinglePassPixels)
{
    std::mt19937 random(7);
    OpenBandedScene(random);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    // A grid of 24 x 18 cells over (and past) the target, each cell two
    // triangles of either winding, its corners jittered so that triangles
    // overlap across the bands' edges.
    std::uniform_real_distribution<float> jitter(-6.0f, 6.0f), z(0.0f, 1.0f), uv(-1.0f, 2.0f);
    std::vector<D3DTLVERTEX2> mesh;
    for (u32 j = 0; j < 18; ++j)
        for (u32 i = 0; i < 24; ++i)
        {
            auto corner = [&](u32 ci, u32 cj) {
                return D3DTLVERTEX2{float(ci) * 14.0f - 8.0f + jitter(random), float(cj) * 14.0f - 6.0f + jitter(random),
                                    z(random), 1.0f, static_cast<D3DCOLOR>(random()), 0, uv(random), uv(random), 0, 0};
            };
            const D3DTLVERTEX2 a = corner(i, j), b = corner(i + 1, j), c = corner(i, j + 1), d = corner(i + 1, j + 1);
            const bool flipped = random() & 1;
            mesh.insert(mesh.end(), {a, flipped ? c : b, flipped ? b : c, b, d, c});
        }
    ExpectEveryRouteDrawsAlike({mesh, std::vector<D3DTLVERTEX2>(mesh.begin(), mesh.begin() + 3 * 40)});
}

// A draw of few rows across the target, as a floor's far end: shared out in
// bands thinner than the usual ones (down to one row), so that every thread
// takes part, each band starting its triangles' walk at its own row. Then a
// draw of the usual bands through the same device, and the strip again.
TEST_F(SoftwareDeviceSpans, AStripOfFewRowsOverThreadsDrawsTheSinglePassPixels)
{
    std::mt19937 random(23);
    OpenBandedScene(random);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    // 24 rows (100 to 123) of overlapping triangles, past both sides.
    std::vector<D3DTLVERTEX2> strip = RandomTriangles(random, 200, 320.0f, 24.0f);
    for (D3DTLVERTEX2& v : strip)
        v.sy = std::clamp(v.sy, 0.0f, 23.5f) + 100.0f;
    ExpectEveryRouteDrawsAlike({strip, RandomTriangles(random, 12, 320.0f, 240.0f), strip});
}
} // namespace

// ---------------------------------------------------------------- texel addressing in the lanes

namespace
{
struct AddressCase
{
    const char* name;
    u32 targetBits, textureBits;
    bool linear;
    DWORD addressU, addressV;
    u32 textureWidth, textureHeight;
    DWORD colourOp = D3DTOP_SELECTARG1; // SELECTARG1: the texel as it stands; MODULATE: by the diffuse colour
};

class SoftwareDeviceAddressing : public SpanFixture, public ::testing::WithParamInterface<AddressCase>
{
};

// Texel coordinates from -3n to 3n on both axes, over a quad seen flat and
// in perspective and over triangles at random: every mode at its edges and
// past them, drawn four pixels at a time against the pixel-by-pixel route
// and the generic span.
TEST_P(SoftwareDeviceAddressing, GivesTheScalarRoutesPixelsFromMinusThreeToThreeTextures)
{
    const AddressCase& c = GetParam();
    OpenWithDepth(97, 61, c.targetBits, 0);
    std::mt19937 random(4321);
    device->SetTexture(0, TextureOf(c.textureBits, c.textureWidth, c.textureHeight, random));
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, c.addressU);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, c.addressV);
    const DWORD filter = c.linear ? D3DTFG_LINEAR : D3DTFG_POINT;
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_COLOROP, c.colourOp);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.colourOp);
    const float w = 97.0f, h = 61.0f;
    auto vertex = [](float x, float y, float u, float v, float rhw, D3DCOLOR colour) {
        return D3DTLVERTEX2{x, y, 0.5f, rhw, colour, 0, u, v, 0, 0};
    };
    const std::vector<std::vector<D3DTLVERTEX2>> draws = {
        // Flat: each pixel a little over a sixteenth of the range, so that
        // the samples fall at every distance from the texel centres.
        {vertex(0, 0, -3, -3, 1, 0xFFFFFFFF), vertex(w, 0, 3, -3, 1, 0xFF8040C0), vertex(0, h, -3, 3, 1, 0x80FFFFFF),
         vertex(w, 0, 3, -3, 1, 0xFF8040C0), vertex(w, h, 3, 3, 1, 0xC0204080), vertex(0, h, -3, 3, 1, 0x80FFFFFF)},
        // In perspective and turned.
        {vertex(-5, 3, -3, 3, 0.25f, 0xFFFFFFFF), vertex(w + 4, -6, 3, 3, 1.0f, 0xFF00FF00),
         vertex(2, h + 7, -3, -3, 0.5f, 0xFFFF0000), vertex(w + 4, -6, 3, 3, 1.0f, 0xFF00FF00),
         vertex(w - 3, h + 2, 3, -3, 0.3f, 0x400000FF), vertex(2, h + 7, -3, -3, 0.5f, 0xFFFF0000)},
        // In perspective down the screen only: q constant along each row.
        {vertex(0, 0, -3, -3, 0.25f, 0xFFFFFFFF), vertex(w, 0, 3, -3, 0.25f, 0xFF8040C0),
         vertex(0, h, -3, 3, 1.0f, 0x80FFFFFF), vertex(w, 0, 3, -3, 0.25f, 0xFF8040C0),
         vertex(w, h, 3, 3, 1.0f, 0x80FFFFFF), vertex(0, h, -3, 3, 1.0f, 0x80FFFFFF)},
    };
    std::vector<D3DTLVERTEX2> scattered;
    std::uniform_real_distribution<float> x(-4.0f, w + 4.0f), y(-4.0f, h + 4.0f), uv(-3.0f, 3.0f), rhw(0.2f, 2.0f);
    for (u32 i = 0; i < 3 * 24; ++i)
        scattered.push_back(vertex(x(random), y(random), uv(random), uv(random), rhw(random), random()));
    for (const std::vector<D3DTLVERTEX2>& triangles : {draws[0], draws[1], draws[2], scattered})
    {
        SetSoftwareDeviceFastSpans(true);
        SetSoftwareDeviceWideSpans(true);
        const std::vector<u8> wide = Render(triangles);
        SetSoftwareDeviceWideSpans(false);
        const std::vector<u8> scalar = Render(triangles);
        SetSoftwareDeviceFastSpans(false);
        const std::vector<u8> generic = Render(triangles);
        ASSERT_EQ(wide.size(), generic.size());
        std::size_t differing = 0, differingScalar = 0;
        for (std::size_t i = 0; i < wide.size(); ++i)
        {
            differing += wide[i] != generic[i];
            differingScalar += scalar[i] != generic[i];
        }
        EXPECT_EQ(differing, 0u) << "draw of " << triangles.size() << " vertices";
        EXPECT_EQ(differingScalar, 0u) << "draw of " << triangles.size() << " vertices";
    }
}

constexpr DWORD kWrap = D3DTADDRESS_WRAP, kMirror = D3DTADDRESS_MIRROR, kClamp = D3DTADDRESS_CLAMP;

INSTANTIATE_TEST_SUITE_P(
    Modes, SoftwareDeviceAddressing,
    ::testing::Values(AddressCase{"Mirror32PowerOfTwoLinear", 32, 32, true, kMirror, kMirror, 16, 8},
                      AddressCase{"Mirror32PowerOfTwoPoint", 32, 32, false, kMirror, kMirror, 16, 8},
                      AddressCase{"Mirror32OddLinear", 32, 32, true, kMirror, kMirror, 12, 6},
                      AddressCase{"Mirror32OddPointModulated", 32, 32, false, kMirror, kMirror, 11, 5,
                                  D3DTOP_MODULATE},
                      AddressCase{"Clamp32PowerOfTwoLinear", 32, 32, true, kClamp, kClamp, 8, 16},
                      AddressCase{"Clamp32OddPoint", 32, 32, false, kClamp, kClamp, 7, 3},
                      AddressCase{"Wrap32OddLinear", 32, 32, true, kWrap, kWrap, 10, 6},
                      AddressCase{"Wrap32OddPoint", 32, 32, false, kWrap, kWrap, 10, 7},
                      AddressCase{"Wrap32PowerOfTwoLinearModulated", 32, 32, true, kWrap, kWrap, 16, 4,
                                  D3DTOP_MODULATE},
                      AddressCase{"MirrorAcrossClampDown32Linear", 32, 32, true, kMirror, kClamp, 9, 8},
                      AddressCase{"WrapAcrossMirrorDown32Linear", 32, 32, true, kWrap, kMirror, 16, 5},
                      AddressCase{"Mirror16PowerOfTwoLinear", 16, 16, true, kMirror, kMirror, 16, 16},
                      AddressCase{"Mirror16PowerOfTwoPoint", 16, 16, false, kMirror, kMirror, 8, 8},
                      AddressCase{"Mirror16OddLinearModulated", 16, 16, true, kMirror, kMirror, 13, 7,
                                  D3DTOP_MODULATE},
                      AddressCase{"Clamp16OddLinear", 16, 16, true, kClamp, kClamp, 5, 9},
                      AddressCase{"Wrap16PowerOfTwoLinear", 16, 16, true, kWrap, kWrap, 16, 8},
                      AddressCase{"Wrap16OddPoint", 16, 16, false, kWrap, kWrap, 6, 10},
                      AddressCase{"Target16Texture32ClampAcrossWrapDownLinear", 16, 32, true, kClamp, kWrap, 12, 8},
                      AddressCase{"Target32Texture16MirrorAcrossWrapDownLinear", 32, 16, true, kMirror, kWrap, 8, 6},
                      // One texel across or down: no pair of neighbours in a row.
                      AddressCase{"MirrorOneTexelAcross32Linear", 32, 32, true, kMirror, kMirror, 1, 8},
                      AddressCase{"WrapOneTexelAcross16Linear", 16, 16, true, kWrap, kWrap, 1, 4},
                      AddressCase{"ClampOneTexel32Linear", 32, 32, true, kClamp, kClamp, 1, 1},
                      AddressCase{"MirrorTwoTexels16Linear", 16, 16, true, kMirror, kMirror, 2, 2},
                      AddressCase{"MirrorOneTexelDown32Point", 32, 32, false, kMirror, kMirror, 4, 1}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

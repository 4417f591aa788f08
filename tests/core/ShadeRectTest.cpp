#include "DisplayCoreTest.h"

#include "platform/Direct3D.h"
#include "render3d/3DRenderer.h"

#include <cstring>
#include <string>

namespace
{
class ShadeRectTest : public DisplayCoreTest
{
protected:
    void Shade(const CRect& rect, u32 colour) { core->ShadeRect(&BackSurface, &rect, &colour); }
};

struct SoftwareCase
{
    const char* name;
    u32 format;
    u32 before;
    u32 colour;
    u32 once;
    u32 twice;
};

class SoftwareShadeTest : public ShadeRectTest, public ::testing::WithParamInterface<SoftwareCase>
{
};

// The area is (right - left) x (bottom - top) from (left, top): on a 4 x 3
// screen, (1, 0)-(3, 2) shades columns 1 and 2 of rows 0 and 1.
TEST_P(SoftwareShadeTest, HalvesTowardsTheColourInsideTheExclusiveArea)
{
    const SoftwareCase& c = GetParam();
    MakeScreen(4, 3, c.format);
    Paint(BackSurface, c.before);
    const CRect area(1, 0, 3, 2);
    Shade(area, c.colour);
    for (i32 y = 0; y < 3; ++y)
        for (i32 x = 0; x < 4; ++x)
        {
            const bool inside = x >= 1 && x < 3 && y < 2;
            EXPECT_EQ(Pixel(BackSurface, x, y), inside ? c.once : c.before) << x << "," << y;
        }
    Shade(area, c.colour);
    EXPECT_EQ(Pixel(BackSurface, 2, 1), c.twice);
    EXPECT_FALSE(BackSurface.IsLocked());
}

// Rows long enough for the shading's groups of sixteen bytes, with pixels
// left over on either side: every pixel inside is shaded alike.
TEST_P(SoftwareShadeTest, LongRowsShadeEveryPixelAlike)
{
    const SoftwareCase& c = GetParam();
    MakeScreen(40, 2, c.format);
    Paint(BackSurface, c.before);
    Shade(CRect(1, 0, 38, 1), c.colour);
    for (i32 y = 0; y < 2; ++y)
        for (i32 x = 0; x < 40; ++x)
        {
            const bool inside = x >= 1 && x < 38 && y < 1;
            EXPECT_EQ(Pixel(BackSurface, x, y), inside ? c.once : c.before) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SoftwareShadeTest,
    ::testing::Values(
        // Black twice leaves a quarter; the alpha byte plays no part.
        SoftwareCase{"BlackOn32Bits", kPixelFormatX8R8G8B8, 0x00C08040, 0x78000000, 0x00604020, 0x00302010},
        // White moves each channel halfway up, less its lowest bit.
        SoftwareCase{"WhiteOn32Bits", kPixelFormatX8R8G8B8, 0x00C08040, 0x00FFFFFF, 0x00DFBF9F, 0x00EEDECE},
        SoftwareCase{"BlackOn565", kPixelFormatR5G6B5, 0xFFFF, 0xFF000000, 0x7BEF, 0x39E7},
        // 5-5-5 halves inside its own channels (0x3DEF), never into the
        // neighbour's lowest bit.
        SoftwareCase{"BlackOn555", kPixelFormatR5G5B5, 0x7FFF, 0xFF000000, 0x3DEF, 0x1CE7},
        SoftwareCase{"WhiteOn555", kPixelFormatR5G5B5, 0x0000, 0x00FFFFFF, 0x3DEF, 0x5AD6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShadeRectTest, EmptyAndOutlyingAreasAndTheCallersLock)
{
    MakeScreen(4, 2, kPixelFormatX8R8G8B8);
    Paint(BackSurface, 0x00FFFFFF);
    Shade(CRect(1, 0, 1, 2), 0);  // zero width
    Shade(CRect(0, 1, 4, 1), 0);  // zero height
    Shade(CRect(2, 0, 0, 2), 0);  // right before left
    EXPECT_EQ(Pixel(BackSurface, 1, 0), 0x00FFFFFFu);
    EXPECT_EQ(Pixel(BackSurface, 0, 1), 0x00FFFFFFu);

    // An area beyond the screen is cut to it.
    Shade(CRect(-10, -10, 100, 100), 0);
    EXPECT_EQ(Pixel(BackSurface, 0, 0), 0x007F7F7Fu);
    EXPECT_EQ(Pixel(BackSurface, 3, 1), 0x007F7F7Fu);

    // A target the caller holds locked stays locked.
    BackSurface.flags |= kImageLockWrite | kImageLockOuter;
    BackSurface.Lock(0);
    Shade(CRect(0, 0, 1, 1), 0);
    EXPECT_TRUE(BackSurface.IsLocked());
    EXPECT_EQ(Pixel(BackSurface, 0, 0), 0x003F3F3Fu);
    BackSurface.flags &= kImageUnlockMask;
    BackSurface.Unlock();
}

TEST_F(ShadeRectTest, FillRectClampedLimitsTheRectangleToTheScreen)
{
    MakeScreen(4, 2, kPixelFormatX8R8G8B8);
    Paint(BackSurface, 0);
    const CRect rect(2, -3, 9, 0);
    core->FillRectClamped(&rect, 0xFF00FF00, &BackSurface, false);
    EXPECT_EQ(Pixel(BackSurface, 1, 0), 0u);
    EXPECT_EQ(Pixel(BackSurface, 2, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Pixel(BackSurface, 3, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Pixel(BackSurface, 3, 1), 0u);

    // With relock, around a lock the caller holds, which it gets back.
    BackSurface.flags |= kImageLockWrite;
    BackSurface.Lock(0);
    const CRect all(0, 0, 3, 1);
    core->FillRectClamped(&all, 0xFFFF0000, &BackSurface, true);
    EXPECT_TRUE(BackSurface.IsLocked());
    EXPECT_EQ(Pixel(BackSurface, 0, 1) & 0xFFFFFF, 0xFF0000u);
    BackSurface.flags &= kImageUnlockMask;
    BackSurface.Unlock();
}

class HardwareShadeTest : public ShadeRectTest
{
protected:
    void Open(bool rasterize)
    {
        MakeScreen(8, 4, kPixelFormatX8R8G8B8);
        core->m_HardwareDisplay = 1;
        core->m_Renderer = new C3DRenderer(); // its vertex batch carries the quad
        display.softwareDevice = rasterize;
        IDirect3DDevice3* device = nullptr;
        ASSERT_EQ(GetHostDisplay().CreateDevice(display.machine.devices.front(), screen.surface, &device), DD_OK);
        Direct3DDevice = device; // released with DirectX
        // The fan's second triangle turns the other way: the 3D renderer's
        // set-up draws with culling off.
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        display.ClearCalls();
    }
};

TEST_F(HardwareShadeTest, TheQuadReachesTheDeviceAsTwoTrianglesBetweenItsStates)
{
    Open(false);
    Shade(CRect(1, 2, 5, 3), 0x78000000);

    std::vector<std::string> calls;
    for (const CHostCall& c : display.calls)
        if (c.object.rfind("Device", 0) == 0)
            calls.push_back(c.method + "(" + std::to_string(c.Arg(0)) + "," + std::to_string(c.Arg(1)) +
                            (c.method == "SetTextureStageState" ? "," + std::to_string(c.Arg(2)) : "") + ")");
    const std::vector<std::string> expected = {
        "SetTextureStageState(0,1,2)", // colour: SELECTARG1
        "SetTextureStageState(0,4,2)", // alpha: SELECTARG1
        "SetRenderState(27,1)",        // blending on
        "SetRenderState(14,0)",        // no depth writes
        "SetRenderState(19,2)",        // ONE
        "SetRenderState(20,6)",        // INVSRCALPHA
        "SetTextureStageState(0,16,2)",
        "SetTextureStageState(0,17,2)",
        "SetTexture(0,",
        "BeginScene(0,0)",
        "DrawPrimitive(4,708)",
        "EndScene(0,0)",
        "SetRenderState(27,0)",
        "SetRenderState(14,1)",
        "SetTexture(0,0)",
    };
    ASSERT_EQ(calls.size(), expected.size()) << ::testing::PrintToString(calls);
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].rfind(expected[i], 0), 0u) << calls[i];

    const auto draws = display.CallsOf("DrawPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Arg(2), 6u);    // vertices
    EXPECT_EQ(draws[0].Arg(3), 0x18u); // flags
    ASSERT_EQ(draws[0].data.size(), 6u * 40u);
    struct V
    {
        float x, y, z, rhw;
        u32 diffuse, specular;
        float u0, v0, u1, v1;
    } v[6];
    std::memcpy(v, draws[0].data.data(), sizeof v);
    const float want[6][4] = {{1, 2, 0, 0}, {5, 2, 1, 0}, {5, 3, 1, 1}, {5, 3, 1, 1}, {1, 2, 0, 0}, {1, 3, 0, 1}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(v[i].x, want[i][0]) << i;
        EXPECT_EQ(v[i].y, want[i][1]) << i;
        EXPECT_EQ(v[i].u0, want[i][2]) << i;
        EXPECT_EQ(v[i].v0, want[i][3]) << i;
        EXPECT_EQ(v[i].z, 0.9f);
        EXPECT_EQ(v[i].rhw, 0.1f);
        EXPECT_EQ(v[i].diffuse, 0x78000000u);
    }
}

TEST_F(HardwareShadeTest, TheSoftwareDeviceDarkensByTheAlphaInsideTheArea)
{
    Open(true);
    Paint(BackSurface, 0x00C08040);
    Shade(CRect(2, 1, 6, 3), 0x78000000); // black, alpha 120
    for (i32 y = 0; y < 4; ++y)
        for (i32 x = 0; x < 8; ++x)
        {
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
            const u32 p = Pixel(BackSurface, x, y) & 0xFFFFFF;
            if (!inside)
            {
                EXPECT_EQ(p, 0xC08040u) << x << "," << y;
                continue;
            }
            // colour + destination x (255 - 120) / 255, channel by channel.
            EXPECT_NEAR(static_cast<int>(p >> 16), 192 * 135 / 255.0, 1.0) << x << "," << y;
            EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 128 * 135 / 255.0, 1.0);
            EXPECT_NEAR(static_cast<int>(p & 0xFF), 64 * 135 / 255.0, 1.0);
        }
    // A colour of alpha 0 and black channels leaves the picture as it is.
    Paint(BackSurface, 0x00C08040);
    Shade(CRect(0, 0, 8, 4), 0x00000000);
    EXPECT_EQ(Pixel(BackSurface, 4, 2) & 0xFFFFFF, 0xC08040u);
}
} // namespace

// The display window on the real display, over SDL's dummy video driver: it
// opens, clears, draws, flips, and the presented frame reads back.
#include "graphics/Draw.h"
#include "host/DirectInput.null.h"
#include "host/Display.h"
#include "platform/Direct3D.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectInput.h"
#include "platform/DirectXVersion.h"
#include "platform/DisplayReport.h"
#include "platform/Input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
class DisplaySdlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        HostResetWindows();
        SetDirectXVersion(0x700, 2);
        CDirectDraw::ResetDrivers();
        window = std::make_unique<CDirectDrawWindow>();
    }
    void TearDown() override
    {
        window.reset();
        ShutdownDirectX();
        CDirectDraw::ResetDrivers();
        WindowEvent.Stop();
        Keyboard.Release();
        Mouse.Release();
        CDirectInput::Reset();
        ResetInputState();
        HostResetWindows();
    }
    bool Read(std::vector<u32>& pixels, u32& w, u32& h)
    {
        return GetHostDisplay().ReadPresentedFrame(window->GetWindow(), pixels, w, h);
    }
    CScopedNullDirectInput input;
    std::unique_ptr<CDirectDrawWindow> window;
};
} // namespace

TEST_F(DisplaySdlTest, AWindowedSoftwareDisplayShowsItsBackSurface)
{
    ASSERT_TRUE(ReportDisplayMode("display", 64, 48));
    const CPixelFormat screen(kPixelFormatR5G6B5);
    window->Open(64, 48, &screen, 0, nullptr, "Halcyte");
    EXPECT_FALSE(window->IsFullScreen());
    // A windowed display takes the desktop's format.
    EXPECT_EQ(BackSurface.format.bitsPerPixel, 32u);
    window->Clear(CColor(0xFF3366CC), false);
    BackSurface.flags |= kImageLockOuter | kImageLockWrite;
    BackSurface.Lock(0);
    const CRect corner(0, 0, 9, 9);
    const CColor red(0xFFFF0000);
    FillRect(&BackSurface, &corner, &red);
    BackSurface.flags &= kImageUnlockMask;
    BackSurface.Unlock();
    window->Flip();

    std::vector<u32> pixels;
    u32 w = 0, h = 0;
    ASSERT_TRUE(Read(pixels, w, h));
    ASSERT_EQ(w, 64u);
    ASSERT_EQ(h, 48u);
    EXPECT_EQ(pixels[0], 0xFF0000u);
    EXPECT_EQ(pixels[9 * w + 9], 0xFF0000u);
    EXPECT_EQ(pixels[9 * w + 10], 0x3366CCu);
    EXPECT_EQ(pixels[47 * w + 63], 0x3366CCu);
}

TEST_F(DisplaySdlTest, AFullScreenDirect3DDisplayDrawsWithTheSoftwareDevice)
{
    ASSERT_TRUE(ReportZBufferFormats("display", "Direct3D HAL"));
    const CPixelFormat screen(kPixelFormatX8R8G8B8), depth(kPixelFormatD16);
    window->Open(640, 480, &screen, kWindowFullScreen | kWindowDirect3D, &depth, "Halcyte");
    ASSERT_NE(Direct3DDevice, nullptr);
    ASSERT_NE(ZBuffer, nullptr);
    window->Clear(CColor(0xFF000000), false);
    Direct3DDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    Direct3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    Direct3DDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    D3DTLVERTEX2 v[3] = {{320, 40, 0.5f, 1, 0xFF00FF00, 0, 0, 0, 0, 0},
                         {600, 440, 0.5f, 1, 0xFF00FF00, 0, 0, 0, 0, 0},
                         {40, 440, 0.5f, 1, 0xFF00FF00, 0, 0, 0, 0, 0}};
    ASSERT_EQ(Direct3DDevice->BeginScene(), 0);
    ASSERT_EQ(Direct3DDevice->DrawPrimitive(D3DPT_TRIANGLELIST, kEngineVertexFormat, v, 3,
                                            D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT),
              0);
    ASSERT_EQ(Direct3DDevice->EndScene(), 0);
    window->Flip();

    std::vector<u32> pixels;
    u32 w = 0, h = 0;
    ASSERT_TRUE(Read(pixels, w, h));
    ASSERT_GT(w, 0u);
    ASSERT_GT(h, 0u);
    // The mode is scaled onto the screen: the middle of the triangle is in
    // the middle of the screen, the top corners are outside it.
    EXPECT_EQ(pixels[(h * 6 / 10) * w + w / 2], 0x00FF00u);
    EXPECT_EQ(pixels[2 * w + 2], 0u);
    EXPECT_EQ(pixels[2 * w + w - 3], 0u);
}

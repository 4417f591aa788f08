#pragma once
// A renderer on the Direct3D path of the null display (640 x 480, 16 bits,
// the recording device), probed; the calls recorded so far are cleared.
#include "platform/DisplayFixture.h"

#include "core/Core.h"
#include "render3d/3DRenderer.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The render and texture-stage states among `calls`, in order, as
// "RS state=value" and "TSS stage:state=value"; with `all`, also the texture
// bindings ("TEX stage") and the draws ("DRAW vertex count").
inline std::vector<std::string> DeviceCallLog(const std::vector<CHostCall>& calls, bool all)
{
    std::vector<std::string> out;
    for (const CHostCall& c : calls)
    {
        if (c.method == "SetRenderState")
            out.push_back("RS " + std::to_string(c.Arg(0)) + "=" + std::to_string(c.Arg(1)));
        else if (c.method == "SetTextureStageState")
            out.push_back("TSS " + std::to_string(c.Arg(0)) + ":" + std::to_string(c.Arg(1)) + "=" +
                          std::to_string(c.Arg(2)));
        else if (all && c.method == "SetTexture")
            out.push_back("TEX " + std::to_string(c.Arg(0)));
        else if (all && c.method == "DrawPrimitive")
            out.push_back("DRAW " + std::to_string(c.Arg(2)));
    }
    return out;
}

// Runs `f` on each pixel of the surface's rows, the pitch's padding
// included (x up to the pitch), with the surface locked for both uses.
inline void EachPixel(CDirectDrawSurface& s, const std::function<void(u8*, i32 x, i32 y)>& f)
{
    s.flags |= kImageLockRead | kImageLockWrite;
    s.Lock(0);
    ASSERT_NE(s.data, nullptr);
    for (i32 y = 0; y < i32(s.height); ++y)
        for (i32 x = 0; x < s.pitch; ++x)
            f(s.PixelAddress(x, y), x, y);
    s.flags &= kImageUnlockMask;
    s.Unlock();
}

inline u32 ReadPixel(const u8* p, u32 bytes)
{
    u32 v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

class HwRendererFixture : public DisplayFixture
{
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        CCore::SetInstance(nullptr);
        CCore::SetInstance(new CCore);
        core = CCore::PeekInstance();
        core->m_HardwareDisplay = 1;
        Choose();
        const CPixelFormat screen(kPixelFormatR5G6B5), depth(kPixelFormatD16);
        core->m_Window.Open(640, 480, &screen, kWindowDirect3D, &depth, "Halcyte");
        renderer = std::make_unique<C3DRenderer>();
        renderer->CheckDeviceCaps();
        display.ClearCalls();
    }
    void TearDown() override
    {
        if (screen.surface)
        {
            BackSurface.Release();
            screen.Release();
        }
        for (CNamedSurface* t : m_Textures)
            t->m_Surface.m_Surface.Release();
        renderer.reset();
        CCore::SetInstance(nullptr);
        DisplayFixture::TearDown();
    }

    C3DRenderContext& context() { return renderer->hwContext; }

    // Replaces the back surface by a system-memory screen of that size and
    // format whose rows are `padding` pixels longer; the core's screen takes
    // the same size and format. renderImage keeps the display's 640 x 480.
    void MakeScreen(u32 w, u32 h, u32 formatId, u32 padding)
    {
        display.pitchPadding = padding;
        core->m_ScreenWidth = u16(w);
        core->m_ScreenHeight = u16(h);
        core->m_ScreenFormat = CPixelFormat(formatId);
        screen.Initialize(w, h, &core->m_ScreenFormat, kSurfaceSystemMemory);
        display.pitchPadding = 0;
        ASSERT_NE(screen.surface, nullptr);
        BackSurface.Initialize(screen.surface);
        ASSERT_EQ(BackSurface.pitch, i32(w + padding));
    }

    // A 16 x 16 managed texture of that format, released at the end.
    void MakeTexture(CNamedSurface& texture, u32 formatId)
    {
        const CPixelFormat format(formatId);
        texture.m_Surface.m_Surface.Initialize(16, 16, &format, kSurfaceTexture | kSurfaceManaged);
        ASSERT_NE(texture.m_Surface.m_Surface.texture, nullptr);
        m_Textures.push_back(&texture);
    }

    // A texture surface the fixture keeps until after its teardown, which
    // releases what MakeTexture and its kin made of it: one in the test's
    // body would be gone by then.
    CNamedSurface& KeptTexture() { return *m_Kept.emplace_back(std::make_unique<CNamedSurface>()); }

    // Every vertex drawn, list after list.
    std::vector<std::vector<C3DTLVertex>> Drawn() const
    {
        std::vector<std::vector<C3DTLVertex>> out;
        for (const CHostCall& c : display.CallsOf("DrawPrimitive"))
        {
            EXPECT_EQ(c.Arg(0), u64(D3DPT_TRIANGLELIST));
            EXPECT_EQ(c.Arg(1), u64(kTLVertexFormat));
            std::vector<C3DTLVertex> list(c.Arg(2));
            EXPECT_EQ(c.data.size(), list.size() * sizeof(C3DTLVertex));
            std::memcpy(list.data(), c.data.data(),
                        std::min(c.data.size(), list.size() * sizeof(C3DTLVertex)));
            out.push_back(list);
        }
        return out;
    }

    CCore* core = nullptr;
    std::unique_ptr<C3DRenderer> renderer;
    CDirectDrawSurface screen;

private:
    std::vector<CNamedSurface*> m_Textures;
    std::vector<std::unique_ptr<CNamedSurface>> m_Kept;
};

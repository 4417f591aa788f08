#pragma once
// A renderer on the Direct3D path of the null display (640 x 480, 16 bits,
// the recording device), probed; the calls recorded so far are cleared.
#include "platform/DisplayFixture.h"

#include "core/Core.h"
#include "render3d/3DRenderer.h"

#include <cstring>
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
        for (CNamedSurface* t : m_Textures)
            t->m_Surface.m_Surface.Release();
        renderer.reset();
        CCore::SetInstance(nullptr);
        DisplayFixture::TearDown();
    }

    C3DRenderContext& context() { return renderer->hwContext; }

    // A 16 x 16 managed texture of that format, released at the end.
    void MakeTexture(CNamedSurface& texture, u32 formatId)
    {
        const CPixelFormat format(formatId);
        texture.m_Surface.m_Surface.Initialize(16, 16, &format, kSurfaceTexture | kSurfaceManaged);
        ASSERT_NE(texture.m_Surface.m_Surface.texture, nullptr);
        m_Textures.push_back(&texture);
    }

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
            std::memcpy(list.data(), c.data.data(), std::min(c.data.size(), list.size() * sizeof(C3DTLVertex)));
            out.push_back(list);
        }
        return out;
    }

    CCore* core = nullptr;
    std::unique_ptr<C3DRenderer> renderer;

private:
    std::vector<CNamedSurface*> m_Textures;
};

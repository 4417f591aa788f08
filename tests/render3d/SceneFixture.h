/*
 * Builds, for each test, a core with its window open and a renderer created on top of it, and
 * takes them down in reverse order. Scenes pass through PutScene, which serializes them, to
 * PutBytes, which stores the bytes where db files are looked up.
 */
#pragma once
// The renderer inside a core on the null display (640 x 480, 16 bits, a
// Direct3D device), probed, with a data folder whose db\ and tga\ files the
// tests write.
#include "CoreFixture.h"

#include "assets3d/DbFile.h"
#include "core/Core.h"
#include "host/Paths.h"
#include "render3d/3DRenderer.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

class SceneFixture : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        std::filesystem::create_directories(root / "data/CMN/CMN/db");
        std::filesystem::create_directories(root / "data/CMN/CMN/tga");
        core->m_DevMode = 1;
        core->m_FileManager.SetRootPath((root / "data").string().c_str());
        // A failure here returns with renderer still null; the test body is then skipped, but
        // TearDown runs.
        ASSERT_TRUE(core->m_FileManager.ReadInstallDescription(nullptr));
        core->m_TextureFormat = CPixelFormat(kPixelFormatX8R8G8B8);
        core->m_ScreenWidth = 640;
        core->m_ScreenHeight = 480;
        Choose();
        const CPixelFormat screen(kPixelFormatR5G6B5), depth(kPixelFormatD16);
        core->m_Window.Open(640, 480, &screen, kWindowDirect3D, &depth, "Halcyte");
        renderer = std::make_unique<C3DRenderer>();
        renderer->CheckDeviceCaps();
    }
    void TearDown() override
    {
        // Null after an early exit from SetUp, or when a test has reset the renderer itself.
        if (renderer)
            renderer->ReleaseDeviceObjects();
        renderer.reset();
        CoreFixture::TearDown();
    }

    void PutScene(const std::string& fileName, const CDbScene& scene)
    {
        // A failed Write leaves this helper before PutBytes, so no file is stored, but the calling
        // test carries on.
        std::ostringstream out(std::ios::binary);
        ASSERT_TRUE(scene.Write(out));
        PutBytes(fileName, out.str());
    }
    void PutBytes(const std::string& fileName, const std::string& bytes)
    {
        std::ofstream(root / "data/CMN/CMN/db" / fileName, std::ios::binary) << bytes;
        // Cleared after the write, so that later lookups don't rest on paths cached before it.
        HostClearPathCache();
    }

    std::unique_ptr<C3DRenderer> renderer;
};

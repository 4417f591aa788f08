#pragma once
// The 3D layer's file loaders on the null host's display: a core with a
// data folder of its own (under a temporary folder) whose db\ and tga\ files
// a target writes, a 64 x 48 Direct3D window, and a way to run each input on
// both paths (the core's hardware-display setting off, then on).
#include "FuzzFolder.h"
#include "core/Core.h"
#include "host/Display.null.h"
#include "host/Paths.h"
#include "host/System.null.h"
#include "platform/Direct3D.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectX.h"
#include "platform/DirectXVersion.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace scene3d_fuzz
{
struct Host
{
    Host()
    {
        folder = FuzzProcessFolder("scene3d").string();
        std::filesystem::create_directories(folder + "/CMN/CMN/db");
        std::filesystem::create_directories(folder + "/CMN/CMN/tga");
        CCore::SetInstance(core);
        core->m_DevMode = 1;
        core->m_FileManager.SetRootPath((folder + "/").c_str());
        core->m_FileManager.ReadInstallDescription(nullptr);
        core->m_ScreenWidth = 64;
        core->m_ScreenHeight = 48;
        core->m_TextureFormat = CPixelFormat(kPixelFormatX8R8G8B8);
        SetDirectXVersion(0x700, 2);
        CDirectDraw::ResetDrivers();
        CDirectDraw::Driver(*CDirectDraw::DriverBegin());
        CDirect3D::SetCurrentDevice(&DeviceList().front());
        const CPixelFormat screen(kPixelFormatR5G6B5), depth(kPixelFormatD16);
        core->m_Window.Open(64, 48, &screen, kWindowDirect3D, &depth, "Halcyte");
    }
    // Writes the bytes as the data file `name` ("db/x.db", "tga/x.tga").
    void Put(const std::string& name, const u8* data, std::size_t size)
    {
        if (std::FILE* f = std::fopen((folder + "/CMN/CMN/" + name).c_str(), "wb"))
        {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        HostClearPathCache();
    }
    CScopedNullHost host;
    CScopedNullDisplay display;
    CCore* core = new CCore();
    std::string folder;
};
} // namespace scene3d_fuzz

// A player's files on any bytes: the first two bytes give the length of the
// settings file (config.ini), the rest is the media list (Media.ini). The
// profile is selected, single settings are read and a media name is added,
// on the null host in a folder of its own. The profile stays current, a
// value read fits its buffer, and the name added is listed afterwards.
#include "SeedCheck.h"
#include "FuzzFolder.h"
#include "game/GameApp.h"
#include "host/Paths.h"
#include "host/System.null.h"
#include "game/GameModule.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

void Write(const fs::path& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fs::path root = FuzzProcessFolder("profile") / "root";
    if (size < 2)
        return 0;
    const size_t settingsSize = std::min<size_t>(size - 2, data[0] | data[1] << 8);
    const fs::path profile = root / "Users" / "Profile1";
    fs::remove_all(root);
    fs::create_directories(profile);
    fs::create_directories(root / "Datas");
    Write(profile / "config.ini", data + 2, settingsSize);
    Write(profile / "Media.ini", data + 2 + settingsSize, size - 2 - settingsSize);
    HostClearPathCache();

    CScopedNullHost host;
    host.system.modulePath = (root / "halcyte").string();
    {
        CGameApp app;
        app.m_FileManager.SetRootPath((root / "Datas").string().c_str());
        CModuleInterface ui(1024, 768);
        app.m_SecondInterface = &ui;
        app.SetProfile("Profile1");
        if (app.GetProfileName() != "Profile1")
            std::abort();
        for (const char* key : {"bSubtitle", "nVolume", "nWarpSpeed", "sName", ""})
        {
            std::string value;
            if (!app.GetProfileVar("Profile1", key, value))
                continue;
            if (value.empty() || value.size() >= kProfileValueSize)
                std::abort();
            FuzzInputRead(); // a setting found in the file
        }
        app.ExecuteCommand("GetProfileVar", "nVolume");
        app.MediaView("avi\\Intro.avi");
        const std::string list = Read(profile / "Media.ini");
        if (list.find("avi\\Intro.avi") == std::string::npos)
            std::abort();
        app.m_SecondInterface = nullptr;
        app.m_CurrentInterface = nullptr;
    }
    fs::remove_all(root);
    HostClearPathCache();
    return 0;
}

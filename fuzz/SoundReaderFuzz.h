#pragma once
// The engine's sound readers on fuzzed bytes: a file manager in direct mode
// over a game folder of the temporary directory, the bytes written as the
// data file CMN/CMN/<name> that the readers open.
#include "FuzzFolder.h"
#include "files/FileManager.h"
#include "host/Paths.h"
#include "media/sound/SoundFiles.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class FuzzSoundFolder
{
public:
    explicit FuzzSoundFolder(const char* name) : m_Name(name)
    {
        m_Root = FuzzProcessFolder("sound");
        std::filesystem::create_directories(m_Root / "CMN" / "CMN");
        m_Files.SetEngine(&m_Engine);
        m_Files.SetRootPath(m_Root.string().c_str());
        m_Files.ReadInstallDescription(nullptr);
        SetSoundFileManager(&m_Files);
    }
    // Writes the bytes as the data file; its name for the readers.
    const char* Put(const std::uint8_t* data, std::size_t size)
    {
        std::ofstream(m_Root / "CMN" / "CMN" / m_Name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        HostClearPathCache();
        return m_Name.c_str();
    }

private:
    struct Engine : CFileManagerEngine
    {
        bool IsDevMode() const override { return true; }
        void SetGameVersion(std::int32_t, std::int32_t, std::int32_t) override {}
    };
    std::string m_Name;
    std::filesystem::path m_Root;
    Engine m_Engine;
    CFileManager m_Files;
};

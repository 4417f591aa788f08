#pragma once
// A file manager in direct mode over a temporary game folder: a data name
// "x" is the loose file CMN/CMN/x under it. Also JPEG pictures of one colour
// for the readers' tests.
#include "files/FileManager.h"
#include "files/TempFolder.h"
#include "host/Jpeg.h"
#include "host/Paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class CDirectFiles
{
public:
    CDirectFiles()
    {
        HostClearPathCache();
        std::filesystem::create_directories(temp.path / "CMN/CMN");
        manager.SetEngine(&engine);
        manager.SetRootPath(temp.path.string().c_str());
        manager.ReadInstallDescription(nullptr);
    }
    ~CDirectFiles() { HostClearPathCache(); }

    std::filesystem::path Path(const std::string& name) const { return temp.path / "CMN/CMN" / name; }
    void Put(const std::string& name, const std::vector<u8>& bytes) const
    {
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        HostClearPathCache();
    }
    std::vector<u8> Get(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    u32 Open(const std::string& name)
    {
        u32 handle = 0;
        EXPECT_TRUE(manager.Open(&handle, name.c_str(), "rb")) << name;
        return handle;
    }

    struct DevEngine : CFileManagerEngine
    {
        bool IsDevMode() const override { return true; }
        void SetGameVersion(i32, i32, i32) override {}
    };
    CTempFolder temp;
    DevEngine engine;
    CFileManager manager;
};

// A JPEG of width × height pixels of one colour 0xRRGGBB.
inline std::vector<u8> SolidJpeg(u32 width, u32 height, u32 rgb, i32 quality = 95)
{
    std::vector<u8> bgr(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < bgr.size(); i += 3)
    {
        bgr[i] = u8(rgb);
        bgr[i + 1] = u8(rgb >> 8);
        bgr[i + 2] = u8(rgb >> 16);
    }
    std::vector<u8> out;
    EXPECT_TRUE(HostEncodeJpeg(bgr.data(), width, height, 3, width * 3, quality, out));
    return out;
}

// True when the blue-green-red pixel at p is within `tolerance` of 0xRRGGBB.
inline bool NearColour(const u8* p, u32 rgb, int tolerance = 8)
{
    auto near = [&](u8 got, u32 want) { return std::abs(int(got) - int(want & 0xFF)) <= tolerance; };
    return near(p[0], rgb) && near(p[1], rgb >> 8) && near(p[2], rgb >> 16);
}

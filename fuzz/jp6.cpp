// The panorama loader on any bytes, read as a file through the file manager
// and decoded by the real JPEG library: a file opens or is refused with its
// handle closed, an open one gives six faces at most, and every decode stays
// inside its image.
#include "SeedCheck.h"
#include "FuzzFolder.h"
#include "files/FileManager.h"
#include "host/Paths.h"
#include "panorama/JP6Loader.h"
#include "raster/MipmapImage.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
struct DevEngine : CFileManagerEngine
{
    bool IsDevMode() const override { return true; }
    void SetGameVersion(i32, i32, i32) override {}
};

// A game folder of its own per fuzzing process.
struct Folder
{
    Folder()
    {
        root = FuzzProcessFolder("jp6");
        std::filesystem::create_directories(root / "CMN/CMN");
        files.SetEngine(&engine);
        files.SetRootPath(root.string().c_str());
        files.ReadInstallDescription(nullptr);
    }
    ~Folder()
    {
        files.Clear();
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    std::filesystem::path root;
    DevEngine engine;
    CFileManager files;
};

// Faces beyond this many pixels are opened but not decoded, to keep runs short.
constexpr u32 kMaxFacePixels = 256 * 256;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    static Folder folder;
    const std::filesystem::path path = folder.root / "CMN/CMN/in.jp6";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    HostClearPathCache();

    CJP6Loader loader(&folder.files);
    loader.CheckVersion("v2.00.00");
    if (!loader.Open("in.jp6"))
    {
        if (loader.m_Handle != 0 || loader.m_Reader)
            __builtin_trap();
        return 0;
    }
    FuzzInputRead();
    const u32 width = loader.m_Header.width, height = loader.m_Header.height;
    if (width == 0 || height == 0)
        __builtin_trap(); // Open checks the face size
    if (width * height <= kMaxFacePixels)
    {
        const CPixelFormat bgr(kPixelFormatR8G8B8), argb(kPixelFormatA8R8G8B8);
        CMipmapImage face(width, height, &bgr, 0, 1);
        CMipmapImage alpha(width, height, &argb, 0, 1);
        for (u32 k = 0; k < kJP6FaceCount; ++k)
        {
            loader.ReadFace(&face);
            loader.ReadExtra(&alpha, kJP6ChunkAlpha);
            loader.ReadExtra(&alpha, kJP6ChunkDepth);
        }
        if (loader.m_CurrentFace == kJP6FaceCount && loader.ReadFace(&face))
            __builtin_trap(); // there is no seventh face
    }
    loader.Close();
    if (loader.m_Handle != 0)
        __builtin_trap();
    return 0;
}

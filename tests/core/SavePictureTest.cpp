// The save picture on the null display: the capture from the back surface,
// the kept copy that refills the surfaces after a display change, and the
// picture block written from it.
#include "core/RecordingSaveSide.h"
#include "core/SaveManager.h"
#include "platform/DisplayFixture.h"

#include "core/Core.h"
#include "host/Locale.null.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

// The fixture puts an 800 by 600 back surface and a temporary game folder under a save manager, so
// a test can paint the screen, capture it and read the resulting file.
class SavePictureTest : public DisplayFixture
{
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        Choose(false);
        DirectDrawObject->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        // The process id in the name keeps test programs running at the same time out of each
        // other's folder.
        folder = std::filesystem::temp_directory_path() / ("halcyte-savepic-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "game");
        std::filesystem::create_directories(folder / "Users" / "Bob");
        core = new CCore;
        CCore::SetInstance(core);
        core->m_FileManager.SetRootPath((folder / "game").string().c_str());
        // The screen size and format are set before the back surface is made, because Initialize
        // takes the format from the core.
        core->m_ScreenWidth = 800;
        core->m_ScreenHeight = 600;
        core->m_ScreenFormat = CPixelFormat(kPixelFormatR5G6B5);
        saves.SetScriptSide(&side);
        BackSurface.Initialize(800, 600, &core->m_ScreenFormat, kSurfaceSystemMemory);
        locale.locale.time = SYSTEMTIME{2025, 6, 0, 1, 12, 0, 0, 0};
    }
    void TearDown() override
    {
        // The save manager is a member and outlives TearDown, so its surfaces are released here
        // while the display still exists.
        saves.ReleaseSurfaces();
        BackSurface.Release();
        CCore::SetInstance(nullptr);
        std::filesystem::remove_all(folder);
        DisplayFixture::TearDown();
    }
    // The image must have 16-bit pixels. It is locked for reading around the copy, and the flags
    // are masked again before Unlock.
    static u16 Pixel16(CImage& image, i32 x, i32 y)
    {
        image.flags |= kImageLockRead;
        image.Lock(0);
        u16 v = 0;
        std::memcpy(&v, image.PixelAddress(x, y), 2);
        image.flags &= kImageUnlockMask;
        image.Unlock();
        return v;
    }
    // Reads four bytes without a lock, which suits the kept copy with its 32-bit pixels.
    static u32 Pixel32(const CImage& image, i32 x, i32 y)
    {
        u32 v = 0;
        std::memcpy(&v, image.PixelAddress(x, y), 4);
        return v;
    }

    CScopedNullLocale locale;
    std::filesystem::path folder;
    CCore* core = nullptr;
    CSaveManager saves;
    RecordingSaveSide side;
};

TEST_F(SavePictureTest, TheCaptureIsKeptWrittenAndRestoredAfterADisplayChange)
{
    // A hundredth of 800 by 600 gives 8 by 6, hence the divisor of 100.
    saves.SetPictureSize(0, 0.01f);
    ASSERT_EQ(saves.m_PictureWidth, 8u);
    ASSERT_EQ(saves.m_PictureHeight, 6u);
    EXPECT_EQ(saves.m_PictureDivisor, 100u);
    ASSERT_NE(saves.m_CapturePicture.surface, nullptr);
    ASSERT_NE(saves.m_LoadedPicture.surface, nullptr);

    Clear(&BackSurface, CColor(0xFFFF0000));
    saves.CaptureThumbnail();
    const u32 kept = Pixel32(saves.m_KeepingImage, 3, 2);
    EXPECT_EQ(kept & 0xFF00FFFFu, 0xFF000000u); // opaque, no green or blue
    // Five bits of red widen to at least 31 * 8 = 0xF8. The exact low bits depend on the
    // conversion, so only the lower bound is checked.
    EXPECT_GE((kept >> 16) & 0xFF, 0xF8u);

    // The surfaces go with the display and come back filled from the copy.
    saves.ReleaseSurfaces();
    EXPECT_EQ(saves.m_CapturePicture.surface, nullptr);
    // The screen turns blue before the restore, so a red pixel afterwards can only come from the
    // kept copy.
    Clear(&BackSurface, CColor(0xFF0000FF));
    saves.RestoreSurfaces();
    ASSERT_NE(saves.m_CapturePicture.surface, nullptr);
    EXPECT_EQ(Pixel16(saves.m_CapturePicture, 7, 5), 0xF800);

    saves.ScanSaves("Bob");
    ASSERT_TRUE(saves.Save(1, "red", 0));
    std::ifstream in(folder / "Users" / "Bob" / "Save.001", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The sum is 38, where the picture block begins. Its first 8 bytes come before the pixels, so
    // the first pixel is at 46, and 8 * 6 * 4 = 192 bytes of pixels need a file of at least 238
    // bytes.
    const std::size_t block = 3 + 1 + 4 + 4 + 3 + 4 + 19;
    ASSERT_GE(bytes.size(), block + 8 + 8 * 6 * 4);
    EXPECT_EQ(static_cast<u8>(bytes[block + 8 + 0]), 0x00); // blue
    EXPECT_EQ(static_cast<u8>(bytes[block + 8 + 1]), 0x00); // green
    EXPECT_GE(static_cast<u8>(bytes[block + 8 + 2]), 0xF8); // red
    EXPECT_EQ(static_cast<u8>(bytes[block + 8 + 3]), 0xFF); // alpha

    // The picture read back reaches the loaded-picture surface.
    saves.ScanSaves("Bob");
    ASSERT_TRUE(saves.LoadPicture(1));
    EXPECT_EQ(Pixel16(saves.m_LoadedPicture, 0, 0), 0xF800);
    // The loaded picture must survive a display change as well, so it is released, restored and
    // read again.
    saves.ReleaseSurfaces();
    saves.RestoreSurfaces();
    EXPECT_EQ(Pixel16(saves.m_LoadedPicture, 4, 4), 0xF800);
}

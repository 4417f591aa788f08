#include "graphics/Image.h"
#include "ImageTestUtil.h"
#include "graphics/Blit.h"
#include "graphics/Draw.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Image, InitializeChoosesThePitch)
{
    const CPixelFormat f(kPixelFormatA8R8G8B8);
    CTestImage image(1, 1, f);

    image.Initialize(256, 128, &f, 1000, 0x40000000, 2);
    EXPECT_EQ(image.pitch, 256); // mip levels have no gap at a row's end
    EXPECT_EQ(image.levels, 2u);
    EXPECT_EQ(image.width, 256u);
    EXPECT_EQ(image.height, 128u);
    EXPECT_EQ(image.flags, 0x40000000u);
    EXPECT_EQ(image.format, f);
    EXPECT_EQ(image.data, nullptr);

    image.Initialize(256, 128, &f, 0, 0, 1);
    EXPECT_EQ(image.pitch, 256);
    image.Initialize(256, 128, &f, 300, 0, 1);
    EXPECT_EQ(image.pitch, 300);
    image.Initialize(256, 128, &f, 300, 0, 0); // levels 0 behaves as 1
    EXPECT_EQ(image.pitch, 300);
    image.Initialize(256, 128, &f, -256, 0, 1);
    EXPECT_EQ(image.pitch, -256);

    image.flags = 0x40000123;
    image.data = image.lockedData;
    image.Reset();
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(image.pitch, 0);
    EXPECT_EQ(image.flags, 0u);
    EXPECT_EQ(image.width, 256u);
    EXPECT_EQ(image.height, 128u);
    EXPECT_EQ(image.format, f);
}

TEST(Image, PixelAddressCountsThePitchInPixels)
{
    CTestImage image(3, 4, kPixelFormatR8G8B8, 5);
    EXPECT_EQ(image.PixelAddress(2, 3) - image.data, (3 * 5 + 2) * 3);
    CTestImage bottomUp(3, 4, kPixelFormatR5G6B5, -3);
    EXPECT_EQ(bottomUp.PixelAddress(1, 2) - bottomUp.data, (2 * -3 + 1) * 2);
    EXPECT_EQ(bottomUp.PixelAddress(0, 3), bottomUp.storage.data() + CTestImage::kGuard);
}

// The lock rule: an image without lock bits gets the bit of its use and is
// locked at level 0, then released with the bits cleared; the ownership bit
// and the derived class's bits stay.
TEST(Image, RoutinesLockAndUnlockWhatIsFree)
{
    CTestImage image(4, 4, kPixelFormatR5G6B5);
    image.flags = kImageOwnsStorage | 0x5;
    image.HideDataUntilLocked();
    const CRect r(0, 0, 1, 1);
    const CColor c(0xFFFFFFFF);
    FillRect(&image, &r, &c);
    ASSERT_EQ(image.lockFlags.size(), 1u);
    EXPECT_EQ(image.lockFlags[0], kImageOwnsStorage | kImageLockWrite | 0x5);
    EXPECT_EQ(image.lockLevels[0], 0u);
    ASSERT_EQ(image.unlockFlags.size(), 1u);
    EXPECT_EQ(image.unlockFlags[0], kImageOwnsStorage | 0x5);
    EXPECT_EQ(image.flags, kImageOwnsStorage | 0x5);
    EXPECT_EQ(image.Get(1, 1), 0xFFFFu);
}

TEST(Image, AnImageHeldByAnOuterCallerIsNeitherLockedNorUnlocked)
{
    for (u32 held : {kImageLockOuter, kImageLockOuter | kImageLockWrite, kImageLockRead, kImageLockWrite})
    {
        CTestImage dst(4, 4, kPixelFormatR5G6B5), src(4, 4, kPixelFormatR5G6B5, 0, 0x12);
        dst.flags = held;
        src.flags = held;
        const CColor c(0);
        Fill(&dst, &c);
        SoftwareBlit(&dst, &src);
        const CRect r(0, 0, 3, 3);
        ColorKeyBlit(&dst, &r, &src, &r, CColor(0));
        EXPECT_TRUE(dst.lockFlags.empty());
        EXPECT_TRUE(dst.unlockFlags.empty());
        EXPECT_TRUE(src.lockFlags.empty());
        EXPECT_EQ(dst.flags, held);
        EXPECT_EQ(dst.Get(3, 3), 0x1212u);
    }
}

namespace
{
// Records the order in which images are locked and unlocked.
std::vector<const char*> s_Events;

class COrderedImage : public CTestImage
{
public:
    COrderedImage(const char* name_, u32 w, u32 h, u32 id) : CTestImage(w, h, id), name(name_) {}
    void Lock(u32 level) override
    {
        CTestImage::Lock(level);
        s_Events.push_back(name);
    }
    void Unlock() override
    {
        CTestImage::Unlock();
        s_Events.push_back(name);
    }
    const char* name;
};
} // namespace

TEST(Image, DestinationThenSourceThenPaletteInBothDirections)
{
    COrderedImage dst("dst", 2, 2, kPixelFormatX8R8G8B8), src("src", 2, 2, kPixelFormatPalette8),
        pal("pal", 256, 1, kPixelFormatX8R8G8B8);
    s_Events.clear();
    SoftwareBlitPalette(&dst, &src, &pal);
    EXPECT_EQ(s_Events, (std::vector<const char*>{"dst", "src", "pal", "dst", "src", "pal"}));
    EXPECT_EQ(src.lockFlags[0], kImageLockRead);
    EXPECT_EQ(pal.lockFlags[0], kImageLockRead);
    EXPECT_EQ(dst.lockFlags[0], kImageLockWrite);
    EXPECT_EQ(dst.flags | src.flags | pal.flags, 0u);

    // The same image as source and destination is locked once.
    s_Events.clear();
    SoftwareBlit(&dst, &dst);
    EXPECT_EQ(s_Events, (std::vector<const char*>{"dst", "dst"}));
}

// Routines that unlock on every path: an unsupported pair still releases.
TEST(Image, UnsupportedWorkStillUnlocks)
{
    CTestImage dst(2, 2, kPixelFormatL8), src(2, 2, kPixelFormatDxt1);
    SoftwareBlit(&dst, &src);
    EXPECT_EQ(dst.lockFlags.size(), 1u);
    EXPECT_EQ(dst.unlockFlags.size(), 1u);
    EXPECT_EQ(src.unlockFlags.size(), 1u);
    EXPECT_EQ(dst.flags | src.flags, 0u);
}

// An image whose storage was released (data null, size kept) takes part in
// nothing: no routine writes through the null pointer.
TEST(Image, ImagesWithoutPixelsAreLeftAlone)
{
    CTestImage empty(8, 8, kPixelFormatR5G6B5), full(8, 8, kPixelFormatR5G6B5, 0, 0x11);
    empty.data = nullptr;
    empty.lockedData = nullptr;
    const CColor c(0xFFFFFFFF);
    const CRect r(0, 0, 7, 7);
    const C2DPoint a(0, 0), b(7, 7);
    FillRect(&empty, &r, &c);
    Fill(&empty, &c);
    SetPixel(&empty, &a, &c);
    DrawLine(&empty, &a, &b, &c);
    DrawRect(&empty, &r, &c);
    DrawText(&empty, &a, "AB", &c);
    DrawCheckerboard(&empty, 2);
    SoftwareBlit(&empty, &full);
    SoftwareBlit(&full, &empty);
    ColorKeyBlit(&full, &r, &empty, &r, CColor(0));
    ColorKeyBlit(&empty, &r, &full, &r, CColor(0));
    EXPECT_EQ(full.Get(3, 3), 0x1111u);

    // Blitting an image onto itself leaves it as it was.
    SoftwareBlit(&full, &full);
    EXPECT_EQ(full.Get(7, 7), 0x1111u);
}

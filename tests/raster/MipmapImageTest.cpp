/*
 * Checks the storage and addressing of two image classes. CMipmapImage keeps its levels one after
 * another in one block; Lock points data, width, height and pitch at a level and Unlock puts the
 * top level back, so a caller reads those fields between the two calls. CBufferImage holds a
 * single level in memory it either owns or borrows, which kImageOwnsStorage tells apart. Pitch is
 * counted in pixels, so the byte sizes below multiply it by 4 for kArgb and by 2 for kRgb565.
 * Several tests fill whole images so that a short block shows as an overrun.
 */
#include "raster/MipmapImage.h"
#include "raster/BufferImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Integer form of a pointer, so that alignment can be tested with a remainder.
std::uintptr_t Address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

const CPixelFormat kArgb(kPixelFormatA8R8G8B8);
const CPixelFormat kRgb565(kPixelFormatR5G6B5);
} // namespace

TEST(MipmapImage, DefaultIsEmpty)
{
    CMipmapImage image;
    EXPECT_EQ(image.flags, 0u);
    EXPECT_EQ(image.levels, 0u);
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.pitch, 0);
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(image.format, CPixelFormat());
    EXPECT_EQ(image.GetBlock(), nullptr);
    EXPECT_EQ(image.GetPlane().data, nullptr);
}

TEST(MipmapImage, NineLevelsOf256)
{
    // A pitch argument of 0 asks for the width, here 256 pixels.
    CMipmapImage image(256, 256, &kArgb, 0, 9);
    EXPECT_EQ(image.flags, kImageOwnsStorage);
    EXPECT_EQ(image.pitch, 256);
    u8* start = image.GetLevelStart();
    EXPECT_EQ(Address(start) % 64, 0u);
    // The levels start on a 64-byte boundary, so the start may lie up to 63 bytes past the block's
    // own address.
    EXPECT_GE(start, image.GetBlock());
    EXPECT_LT(start, image.GetBlock() + 64);
    EXPECT_EQ(image.data, start);

    // 262144 + 65536 + ... + 4 + 1 = 349524 bytes of levels; writing all of
    // them stays inside the block (the sanitizer build checks).
    std::memset(start, 0xCD, 349524);

    struct Level
    {
        u32 level, size;
        std::size_t offset;
    };
    // An offset is the sum of the levels before it: level 2 starts at 262144 + 65536 = 327680, and
    // level 8 fills the last 4 of the 349524 bytes.
    for (const Level& l : {Level{0, 256, 0}, Level{1, 128, 262144}, Level{2, 64, 327680}, Level{7, 2, 349504},
                           Level{8, 1, 349520}})
    {
        // Lock and Unlock do not maintain the lock bits, so the caller sets them before the one
        // and clears them before the other.
        image.flags |= kImageLockRead;
        image.Lock(l.level);
        EXPECT_EQ(image.data, start + l.offset) << l.level;
        EXPECT_EQ(image.width, l.size);
        EXPECT_EQ(image.height, l.size);
        EXPECT_EQ(image.pitch, i32(l.size));
        EXPECT_EQ(image.flags, kImageOwnsStorage | kImageLockRead); // Lock leaves the flags alone
        image.flags &= kImageUnlockMask;
        image.Unlock();
        EXPECT_EQ(image.data, start);
        EXPECT_EQ(image.width, 256u);
        EXPECT_EQ(image.height, 256u);
        EXPECT_EQ(image.pitch, 256);
    }
}

TEST(MipmapImage, LevelsAreQuarteredNotRecomputed)
{
    CMipmapImage image(6, 6, &kArgb, 0, 3);
    u8* start = image.GetLevelStart();
    // 6 × 6 × 4 = 144 bytes, then a quarter each time: 36 and 9. Level 2 is 1 × 1 and needs 4
    // bytes, yet it is given 9.
    std::memset(start, 0, 144 + 36 + 9);
    image.Lock(1);
    EXPECT_EQ(image.data, start + 144);
    EXPECT_EQ(image.width, 3u);
    image.Unlock();
    image.Lock(2);
    EXPECT_EQ(image.data, start + 180);
    EXPECT_EQ(image.width, 1u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(image.pitch, 1);
    image.Unlock();
    // The full size cannot be got back by shifting the level's size up, since 1 << 2 is 4, not 6.
    EXPECT_EQ(image.width, 6u);

    // A level beyond the chain shows the deepest level instead of leaving
    // the block.
    image.Lock(5);
    EXPECT_EQ(image.data, start + 180);
    image.Unlock();
}

TEST(MipmapImage, OneLevelLocksChangeNothing)
{
    CMipmapImage image(10, 4, &kRgb565, 13, 1);
    EXPECT_EQ(image.pitch, 13);
    u8* data = image.data;
    // With a single level there is nothing to step to, so even level 3 keeps the padded pitch of
    // 13.
    image.Lock(3);
    EXPECT_EQ(image.data, data);
    EXPECT_EQ(image.width, 10u);
    EXPECT_EQ(image.pitch, 13);
    image.Unlock();
    EXPECT_EQ(image.data, data);
    EXPECT_EQ(image.width, 10u);
    EXPECT_EQ(image.height, 4u);
    EXPECT_EQ(image.pitch, 13);
}

TEST(MipmapImage, PitchRules)
{
    CMipmapImage bottomUp(640, 480, &kRgb565, -640, 1);
    // A negative pitch puts data at the last row in memory, 479 rows of 1280 bytes past the start,
    // and rows then run downwards.
    EXPECT_EQ(bottomUp.data, bottomUp.GetLevelStart() + 640 * 2 * 479);
    // The first row lies last in memory; the last row at the start.
    EXPECT_EQ(bottomUp.PixelAddress(0, 479), bottomUp.GetLevelStart());
    // The fill must begin at row 479, the lowest address; begun at data it would run past the
    // block.
    std::memset(bottomUp.PixelAddress(0, 479), 1, 640 * 480 * 2);

    CMipmapImage zero(20, 10, &kRgb565, 0, 1);
    EXPECT_EQ(zero.pitch, 20);
    // A chain of two levels drops the requested pitch of 33 for the width; a single level keeps
    // it.
    CMipmapImage forced(20, 10, &kRgb565, 33, 2);
    EXPECT_EQ(forced.pitch, 20);
    CMipmapImage kept(20, 10, &kRgb565, 33, 1);
    EXPECT_EQ(kept.pitch, 33);
    std::memset(kept.data, 0, 33 * 10 * 2);
}

TEST(MipmapImage, ReleaseKeepsTheDescriptionAndCreateAllocatesAfresh)
{
    CMipmapImage image(32, 16, &kArgb, 0, 2);
    image.Release();
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(image.GetBlock(), nullptr);
    EXPECT_EQ(image.pitch, 0);
    EXPECT_EQ(image.flags, 0u);
    EXPECT_EQ(image.width, 32u);
    EXPECT_EQ(image.height, 16u);
    EXPECT_EQ(image.levels, 2u);
    EXPECT_EQ(image.format, kArgb);

    image.Create(8, 8, &kRgb565, 0, 4);
    EXPECT_NE(image.GetBlock(), nullptr);
    EXPECT_EQ(image.flags, kImageOwnsStorage);
    EXPECT_EQ(image.width, 8u);
    EXPECT_EQ(image.format, kRgb565);
    EXPECT_EQ(Address(image.data) % 64, 0u);
    // Four levels of 2-byte pixels: 8 × 8 × 2 = 128 bytes, then 32, 8 and 2.
    std::memset(image.data, 0, 128 + 32 + 8 + 2);

    // Create again on a held block frees the old one first.
    image.Create(100, 3, &kArgb, 0, 1);
    EXPECT_EQ(image.width, 100u);
    // These 1200 bytes would overrun the earlier block, whose levels took 170, if it were still in
    // use.
    std::memset(image.data, 0, 100 * 3 * 4);
}

TEST(MipmapImage, ZeroLevels)
{
    CMipmapImage image(4, 4, &kArgb, 0, 0);
    EXPECT_NE(image.GetBlock(), nullptr);
    EXPECT_EQ(image.data, image.GetLevelStart());
    image.Lock(0);
    image.Unlock();
    EXPECT_EQ(image.data, image.GetLevelStart());
}

TEST(MipmapImage, ThePlaneComesFirstInTheBlock)
{
    const CPixelFormat l8(kPixelFormatL8);
    // The plane is 7 × 3 at one byte a pixel, 21 bytes. The main image follows directly at offset
    // 21, without the 64-byte alignment of a plain Create.
    CMipmapImage image(10, 5, &kRgb565, 7, 3, &l8);
    EXPECT_EQ(image.levels, 1u);
    EXPECT_EQ(image.pitch, 10);
    EXPECT_EQ(image.flags, kImageOwnsStorage);
    CBufferImage& plane = image.GetPlane();
    EXPECT_EQ(plane.data, image.GetBlock());
    EXPECT_EQ(plane.width, 7u);
    EXPECT_EQ(plane.height, 3u);
    EXPECT_EQ(plane.format, l8);
    // The plane borrows its part of the block. If it claimed ownership too, the same memory would
    // be freed twice.
    EXPECT_EQ(plane.flags & kImageOwnsStorage, 0u);
    EXPECT_EQ(image.data, image.GetBlock() + 21);
    std::memset(plane.data, 1, 21);
    std::memset(image.data, 2, 10 * 5 * 2);

    image.CreateWithPlane(4, 4, &kArgb, 2, 2, &kRgb565);
    EXPECT_EQ(image.GetPlane().data, image.GetBlock());
    // The plane now takes 2 × 2 × 2 = 8 bytes.
    EXPECT_EQ(image.data, image.GetBlock() + 8);
    EXPECT_EQ(image.GetPlane().format, kRgb565);

    // A plain Create frees the block the plane lived in: the plane is let go
    // with it rather than left pointing at freed memory.
    image.Create(4, 4, &kArgb, 0, 1);
    EXPECT_EQ(image.GetPlane().data, nullptr);

    image.CreateWithPlane(4, 4, &kArgb, 2, 2, &kRgb565);
    image.Release();
    EXPECT_EQ(image.GetPlane().data, nullptr);
    EXPECT_EQ(image.GetBlock(), nullptr);
}

TEST(BufferImage, OwningAndBorrowing)
{
    CBufferImage owning(5, 3, &kRgb565);
    EXPECT_EQ(owning.flags, kImageOwnsStorage);
    EXPECT_EQ(owning.pitch, 5);
    EXPECT_EQ(owning.levels, 1u);
    ASSERT_NE(owning.data, nullptr);
    std::memset(owning.data, 0, 5 * 3 * 2);
    u8* before = owning.data;
    // A buffer image has one level, so the level number changes nothing.
    owning.Lock(2);
    owning.Unlock();
    EXPECT_EQ(owning.data, before);
    EXPECT_EQ(owning.width, 5u);

    // Borrowed memory is never freed: by Attach, Create, Release or the
    // destructor (a wrong free of a vector's storage shows under the
    // sanitizer build, and as heap damage otherwise).
    std::vector<u8> memory(64, 0x42);
    {
        CBufferImage borrowing(4, 4, &kArgb, memory.data());
        EXPECT_EQ(borrowing.flags, 0u);
        EXPECT_EQ(borrowing.data, memory.data());
        // 2 × 2 pixels of 4 bytes take bytes 16 to 31 of the 64.
        borrowing.Attach(2, 2, &kArgb, memory.data() + 16);
        EXPECT_EQ(borrowing.data, memory.data() + 16);
        borrowing.Create(2, 2, &kArgb);
        EXPECT_EQ(borrowing.flags, kImageOwnsStorage);
        EXPECT_NE(borrowing.data, memory.data() + 16);
        // Attaching over an owned block turns the image back into a borrower.
        borrowing.Attach(4, 4, &kArgb, memory.data());
        EXPECT_EQ(borrowing.flags, 0u);
        borrowing.Release();
        EXPECT_EQ(borrowing.data, nullptr);
        EXPECT_EQ(borrowing.width, 4u);
        // Left attached on purpose at the end of the scope, so that the destructor also meets
        // borrowed memory.
        borrowing.Attach(4, 4, &kArgb, memory.data());
    }
    EXPECT_EQ(memory[0], 0x42);

    owning.Release();
    EXPECT_EQ(owning.data, nullptr);
    EXPECT_EQ(owning.flags, 0u);
    owning.Create(2, 2, &kArgb);
    EXPECT_NE(owning.data, nullptr);
}

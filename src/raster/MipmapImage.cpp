/*
 * Keeps an image's pixels in one heap block, holding either a chain of mip levels or a second
 * plane followed by a single image. The constructors and Create functions set up the base image
 * first, because the allocators read pitch, format, height and levels from it. Lock points the
 * image's own fields at one level and Unlock puts them back, so the two must be paired: a second
 * Lock in between would save the level's view as the original.
 */
#include "raster/MipmapImage.h"

#include <cstdint>
#include <new>

namespace
{
// Widening to 64 bits before negating keeps the lowest i32 value from overflowing.
std::size_t AbsPitch(i32 pitch)
{
    return std::size_t(pitch < 0 ? -i64(pitch) : i64(pitch));
}
} // namespace

CMipmapImage::CMipmapImage(u32 width_, u32 height_, const CPixelFormat* format_, i32 pitch_, u32 levels_)
    : CImage(width_, height_, format_, pitch_, kImageOwnsStorage, levels_)
{
    AllocateLevels();
}

CMipmapImage::CMipmapImage(u32 width_, u32 height_, const CPixelFormat* format_, u32 planeWidth,
                           u32 planeHeight, const CPixelFormat* planeFormat)
    : CImage(width_, height_, format_, 0, kImageOwnsStorage, 1)
{
    AllocateWithPlane(planeWidth, planeHeight, planeFormat);
}

CMipmapImage::~CMipmapImage()
{
    FreeBlock();
}

void CMipmapImage::FreeBlock()
{
    // A plane attached over the block must not outlive it.
    if (plane.data != nullptr && block != nullptr)
        plane.Release();
    ::operator delete(block);
    // Null lets this run again without a second delete, as it does when Create is followed by
    // AllocateLevels.
    block = nullptr;
}

void CMipmapImage::Create(u32 width_, u32 height_, const CPixelFormat* format_, i32 pitch_, u32 levels_)
{
    FreeBlock();
    Initialize(width_, height_, format_, pitch_, kImageOwnsStorage, levels_);
    AllocateLevels();
}

void CMipmapImage::CreateWithPlane(u32 width_, u32 height_, const CPixelFormat* format_, u32 planeWidth,
                                   u32 planeHeight, const CPixelFormat* planeFormat)
{
    FreeBlock();
    Initialize(width_, height_, format_, 0, kImageOwnsStorage, 1);
    AllocateWithPlane(planeWidth, planeHeight, planeFormat);
}

// Does not free an earlier block, so the caller must have done so. A 64 x 32 plane of 2-byte
// pixels takes the first 4096 bytes, and the image data starts right behind it.
void CMipmapImage::AllocateWithPlane(u32 planeWidth, u32 planeHeight, const CPixelFormat* planeFormat)
{
    const std::size_t planeSize = std::size_t(planeWidth) * planeHeight * planeFormat->BytesPerPixel();
    const std::size_t imageSize = std::size_t(format.BytesPerPixel()) * AbsPitch(pitch) * height;
    block = static_cast<u8*>(::operator new(planeSize + imageSize));
    plane.Attach(planeWidth, planeHeight, planeFormat, block);
    data = block + planeSize;
}

void CMipmapImage::AllocateLevels()
{
    FreeBlock();
    std::size_t size = AbsPitch(pitch) * format.BytesPerPixel() * height;
    std::size_t total = 0;
    for (u32 level = 0; level < levels; ++level)
    {
        total += size;
        // Halving both sides quarters the size: 512 bytes with three levels total 512 + 128 + 32 =
        // 672. The 63 bytes added below leave room to align the start.
        size >>= 2;
    }
    block = static_cast<u8*>(::operator new(total + 63));
    u8* start = GetLevelStart();
    if (pitch > 0)
        data = start;
    else
        data = start + AbsPitch(pitch) * format.BytesPerPixel() * (height > 0 ? height - 1 : 0);
}

void CMipmapImage::Release()
{
    // The plane may lie over the block, so it goes first.
    plane.Release();
    ::operator delete(block);
    block = nullptr;
    Reset();
}

u8* CMipmapImage::GetLevelStart() const
{
    if (block == nullptr)
        return nullptr;
    // Rounds up to a multiple of 64: 0x1010 becomes 0x1040. The shift is at most 63 bytes, the
    // spare that AllocateLevels adds.
    const std::uintptr_t address = (reinterpret_cast<std::uintptr_t>(block) + 63) & ~std::uintptr_t(63);
    return block + (address - reinterpret_cast<std::uintptr_t>(block));
}

void CMipmapImage::Lock(u32 level)
{
    // Saved even for a single level, because Unlock restores these fields unconditionally.
    savedData = data;
    savedWidth = width;
    savedHeight = height;
    if (levels <= 1)
        return;
    // A level beyond the chain would leave the block: the last level is the
    // deepest that can be shown.
    if (level >= levels)
        level = levels - 1;
    // Uses the same quartering as AllocateLevels, with rows of width pixels: for 16 x 16 at 2
    // bytes, level 2 starts at 512 + 128 = 640.
    std::size_t size = std::size_t(format.BytesPerPixel()) * width * height;
    std::size_t offset = 0;
    for (u32 k = 0; k < level; ++k)
    {
        offset += size;
        size >>= 2;
    }
    data = GetLevelStart() + offset;
    // Shifting a 32-bit value by 32 or more is undefined, hence the guard.
    width = level < 32 ? width >> level : 0;
    height = level < 32 ? height >> level : 0;
    pitch = i32(width);
}

void CMipmapImage::SetFlagsAndLevel(u32 lockBits, u32 level)
{
    // Bits outside kImageLockBits are dropped, so a caller cannot set other flags here.
    flags |= lockBits & kImageLockBits;
    Lock(level);
}

void CMipmapImage::Unlock()
{
    data = savedData;
    width = savedWidth;
    height = savedHeight;
    if (levels > 1)
        pitch = i32(width);
}

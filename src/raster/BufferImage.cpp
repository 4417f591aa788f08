/*
 * Manages the pixel block behind an image, with the ownership flag alone deciding whether
 * FreeOwned deletes it.
 */
#include "raster/BufferImage.h"

#include <new>

namespace
{
// Bytes in the block, whatever the pitch's sign: 4 bytes per pixel, pitch -640 and height 480 give
// 1,228,800.
std::size_t BlockSize(const CImage& image)
{
    return std::size_t(image.format.BytesPerPixel()) *
           u32(image.pitch < 0 ? -i64(image.pitch) : image.pitch) * image.height;
}
} // namespace

CBufferImage::CBufferImage(u32 width_, u32 height_, const CPixelFormat* format_)
{
    Create(width_, height_, format_);
}

CBufferImage::CBufferImage(u32 width_, u32 height_, const CPixelFormat* format_, void* data_)
{
    Attach(width_, height_, format_, data_);
}

CBufferImage::~CBufferImage()
{
    FreeOwned();
}

void CBufferImage::FreeOwned()
{
    if (flags & kImageOwnsStorage)
        ::operator delete(data);
    // Null makes a repeated call harmless, as when the destructor follows Release.
    data = nullptr;
}

void CBufferImage::Create(u32 width_, u32 height_, const CPixelFormat* format_)
{
    // Must precede Initialize, which is given the new ownership flag while this call needs the old
    // one.
    FreeOwned();
    Initialize(width_, height_, format_, 0, kImageOwnsStorage, 1);
    data = static_cast<u8*>(::operator new(BlockSize(*this)));
}

void CBufferImage::Attach(u32 width_, u32 height_, const CPixelFormat* format_, void* data_)
{
    FreeOwned();
    Initialize(width_, height_, format_, 0, 0, 1);
    data = static_cast<u8*>(data_);
}

void CBufferImage::Release()
{
    FreeOwned();
    Reset();
}

void CBufferImage::Lock(u32) {}

void CBufferImage::Unlock() {}

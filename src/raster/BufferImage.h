#pragma once
// An image over a plain block of memory that it either owns (the ownership
// flag set: it allocated the block and frees it) or borrows from somebody
// else. Its pixels are always addressable: Lock and Unlock do nothing.
#include "graphics/Image.h"

class CBufferImage : public CImage
{
public:
    CBufferImage() = default;
    // Owning: a new block of width × height pixels.
    CBufferImage(u32 width_, u32 height_, const CPixelFormat* format_);
    // Borrowing: the pixels at data_ stay the caller's.
    CBufferImage(u32 width_, u32 height_, const CPixelFormat* format_, void* data_);
    ~CBufferImage() override;

    // Frees owned memory first, then owns a new block.
    void Create(u32 width_, u32 height_, const CPixelFormat* format_);
    // Frees owned memory first, then borrows data_.
    void Attach(u32 width_, u32 height_, const CPixelFormat* format_, void* data_);
    // Frees owned memory, then CImage::Reset.
    void Release();

    void Lock(u32 level) override;
    void Unlock() override;

private:
    void FreeOwned();
};

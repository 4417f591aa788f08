#pragma once
// The engine's software image in system memory: one block that it always
// owns, holding a chain of mip levels from a 64-byte-aligned start, each level
// a quarter of the bytes of the one before. A second plane, a borrowing
// CBufferImage, can share the block.
#include "graphics/Image.h"
#include "raster/BufferImage.h"

class CMipmapImage : public CImage
{
public:
    CMipmapImage() = default;
    // A pitch of 0 means the width; more than one level forces pitch = width.
    CMipmapImage(u32 width_, u32 height_, const CPixelFormat* format_, i32 pitch_, u32 levels_);
    // One level with a second plane: the plane's pixels first at the block's
    // own address, the image's pixels directly after them.
    CMipmapImage(u32 width_, u32 height_, const CPixelFormat* format_, u32 planeWidth, u32 planeHeight,
                 const CPixelFormat* planeFormat);
    ~CMipmapImage() override;

    // Frees the current block, describes the image anew and allocates.
    void Create(u32 width_, u32 height_, const CPixelFormat* format_, i32 pitch_, u32 levels_);
    void CreateWithPlane(u32 width_, u32 height_, const CPixelFormat* format_, u32 planeWidth,
                         u32 planeHeight, const CPixelFormat* planeFormat);
    // Allocates the block for the current description and sets data: the
    // aligned start, or for a bottom-up image (pitch negative) the first row,
    // which lies last in memory.
    void AllocateLevels();
    // Releases the plane and the block; the size, level count and format stay.
    void Release();

    // Describes mip level `level` (0 is the full image). The lock bits are
    // the caller's; locks do not nest.
    void Lock(u32 level) override;
    // Describes level 0 again.
    void Unlock() override;
    // ORs the lock bits of `lockBits` (kImageLockBits) into the flags, then
    // locks `level`: one call for a caller that holds the image for a draw.
    void SetFlagsAndLevel(u32 lockBits, u32 level);

    CBufferImage& GetPlane() { return plane; }
    const u8* GetBlock() const { return block; }
    // The 64-byte-aligned start of the level chain.
    u8* GetLevelStart() const;

private:
    void FreeBlock();
    void AllocateWithPlane(u32 planeWidth, u32 planeHeight, const CPixelFormat* planeFormat);

    u8* block = nullptr;
    CBufferImage plane;
    u8* savedData = nullptr;
    u32 savedWidth = 0;
    u32 savedHeight = 0;
};

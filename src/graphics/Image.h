#pragma once
// The descriptor of every block of pixels: size, row pitch, first pixel and
// pixel format. Derived classes supply the storage and how to reach it through
// Lock and Unlock.
#include "graphics/PixelFormat.h"
#include "host/Types.h"

#include <cstddef>

// Bits of CImage::flags. The lock bits are no thread lock: they say who holds
// the image's pixels addressable on the main thread.
inline constexpr u32 kImageLockRead = 0x10000000;
inline constexpr u32 kImageLockWrite = 0x20000000;
inline constexpr u32 kImageOwnsStorage =
    0x40000000;                                    // set by derived classes that allocate; unlocking keeps it
inline constexpr u32 kImageLockOuter = 0x80000000; // held by a caller for a whole pass, with kImageLockWrite
inline constexpr u32 kImageLockBits = 0xB0000000;
inline constexpr u32 kImageUnlockMask = 0x4FFFFFFF; // clears the lock bits, keeps everything else

class CImage
{
public:
    CImage() = default;
    CImage(u32 width_, u32 height_, const CPixelFormat* format_, i32 pitch_, u32 flags_, u32 levels_);
    virtual ~CImage() = 0;

    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Stores the description and clears data. The pitch becomes the width
    // when levels > 1 (mip levels have no gap at a row's end) or when the
    // given pitch is 0.
    void Initialize(u32 width_, u32 height_, const CPixelFormat* format_, i32 pitch_, u32 flags_,
                    u32 levels_);
    // data null, pitch 0, flags 0; the size, level count and format stay.
    void Reset();

    // The caller sets the lock bits of its intent first. Afterwards data,
    // width, height and pitch describe the mip level asked for (0 is the full
    // image).
    virtual void Lock(u32 level) = 0;
    // Puts back the description of level 0; callers clear the lock bits first.
    virtual void Unlock() = 0;

    bool IsLocked() const { return (flags & kImageLockBits) != 0; }

    // Byte address of pixel (x, y): (y × pitch + x) × bytes per pixel from
    // data, with signed arithmetic so that a bottom-up image (negative pitch)
    // addresses its rows correctly.
    u8* PixelAddress(i32 x, i32 y) const
    {
        return data + (std::ptrdiff_t(y) * pitch + x) * std::ptrdiff_t(format.BytesPerPixel());
    }

    u32 flags = 0;
    u32 levels = 0;
    u32 width = 0;
    u32 height = 0;
    i32 pitch = 0; // pixels, not bytes; negative for a bottom-up image
    u8* data = nullptr;
    CPixelFormat format;
};

// The lock rule, for the images one routine uses. Add them in the order
// destination, sources, palette: an image without any lock bit gets the bit
// of its use and is locked at level 0; an image with a lock bit is held by an
// outer caller and is used as it is. At the end of the scope the images this
// scope locked are released in the order they were added: lock bits cleared,
// then Unlock.
class CImageLockScope
{
public:
    CImageLockScope() = default;
    ~CImageLockScope();

    CImageLockScope(const CImageLockScope&) = delete;
    CImageLockScope& operator=(const CImageLockScope&) = delete;

    void Add(CImage* image, u32 lockBit);
    void AddForWriting(CImage* image) { Add(image, kImageLockWrite); }
    void AddForReading(const CImage* image);

private:
    CImage* m_Locked[4] = {};
    u32 m_Count = 0;
};

// The RGB conversions and the fills run 8 to 32 bytes at a time on processors
// with AVX2, with the same results as the plain loops (the baseline is SSE2).
// On by default; tests turn it off to check the plain loops too.
void SetWidePixelLoops(bool on);
bool UseWidePixelLoops();

// Without the wide loops, the RGB conversions between the formats the engine
// uses most have loops of their own, with the same results as the general
// loop, which reads the channels' shifts at run time: SSE2 (the baseline), and
// SSSE3 for 24- and 32-bit sources into 16 bits on processors that have it. The
// fastest by default; tests choose each to compare them.
enum class EPlainPixelLoops
{
    kGeneral, // every pair through the general loop
    kSse2,    // the pairs' own loops, SSE2 only
    kFastest, // the pairs' own loops, SSSE3 where the processor has it
};
void SetPlainPixelLoops(EPlainPixelLoops loops);
EPlainPixelLoops GetPlainPixelLoops();

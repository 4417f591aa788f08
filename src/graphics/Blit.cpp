/*
 * Copies pixels between images in two ways. The SoftwareBlit functions lock whole images and leave
 * the work to ConvertImage, with an optional key and palette. ColorKeyBlit copies one rectangle
 * itself: it locks, picks a function by the two depths, and ends in KeyedCopy, which skips pixels
 * equal to the key. The four depth functions take no locks, so a direct caller must have made the
 * pixel data available first.
 */
#include "graphics/Blit.h"

#include "graphics/Convert.h"

#include <algorithm>
#include <cstring>

void SoftwareBlit(CImage* dst, CImage* src)
{
    SoftwareBlitEx(dst, src, false, 0);
}

void SoftwareBlitEx(CImage* dst, CImage* src, bool keyed, u32 key)
{
    CImageLockScope locks;
    locks.AddForWriting(dst);
    locks.AddForReading(src);
    ConvertImage(dst, src, nullptr, keyed, key);
}

void SoftwareBlitKeyed(CImage* dst, CImage* src, u32 key)
{
    SoftwareBlitEx(dst, src, true, key);
}

void SoftwareBlitPaletteEx(CImage* dst, CImage* src, CImage* palette, bool keyed, u32 key)
{
    // Declared before the conversion and alive until the function returns, so it spans the whole
    // copy. The palette is an image too and is locked for reading.
    CImageLockScope locks;
    locks.AddForWriting(dst);
    locks.AddForReading(src);
    locks.AddForReading(palette);
    ConvertImage(dst, src, palette, keyed, key);
}

void SoftwareBlitPaletteKeyed(CImage* dst, CImage* src, CImage* palette, u32 key)
{
    SoftwareBlitPaletteEx(dst, src, palette, true, key);
}

void SoftwareBlitPalette(CImage* dst, CImage* src, CImage* palette)
{
    SoftwareBlitPaletteEx(dst, src, palette, false, 0);
}

void ColorKeyBlit(CImage* dst, const CRect* dstRect, CImage* src, const CRect* srcRect, CColor key)
{
    CImageLockScope locks;
    locks.AddForWriting(dst);
    locks.AddForReading(src);
    if (!dst->format.Has(kPixelFormatRgb) || !src->format.Has(kPixelFormatRgb))
        return;
    // A depth other than 16 or 32 on either side matches no branch, and nothing is drawn.
    const u32 s = src->format.bitsPerPixel, d = dst->format.bitsPerPixel;
    if (s == 16 && d == 16)
        ColorKeyBlit16To16(dst, dstRect, src, srcRect, key);
    else if (s == 16 && d == 32)
        ColorKeyBlit16To32(dst, dstRect, src, srcRect, key);
    else if (s == 32 && d == 16)
        ColorKeyBlit32To16(dst, dstRect, src, srcRect, key);
    else if (s == 32 && d == 32)
        ColorKeyBlit32To32(dst, dstRect, src, srcRect, key);
}

namespace
{
CRect Bounds(const CImage* image)
{
    // Right and bottom are inclusive: a 640 by 480 image gives 0, 0, 639, 479.
    return CRect(0, 0, i32(image->width) - 1, i32(image->height) - 1);
}

// The part of the copy that lies inside both images: offsets (i, j) from the
// two rectangles' top-left corners, i in [i0, i1) and j in [j0, j1).
struct KeyedSpan
{
    i64 i0, i1, j0, j1;
};

template <typename Pixel>
void KeyedCopy(CImage* dst, const CRect& dr, const CImage* src, const CRect& sr, Pixel key)
{
    // Nothing is scaled; the smaller size wins. Columns 10 to 19 against 0 to 7 give min(10, 8) =
    // 8. The 64-bit sums cannot overflow for extreme coordinates.
    const i64 w = std::min<i64>(i64(dr.right) - dr.left + 1, i64(sr.right) - sr.left + 1);
    const i64 h = std::min<i64>(i64(dr.bottom) - dr.top + 1, i64(sr.bottom) - sr.top + 1);
    // One offset serves both images, so clipping one side moves the other equally. With dr.left =
    // -3 and sr.left = 0, i0 is 3: source column 3 lands in destination column 0.
    const KeyedSpan span{
        std::max<i64>({0, -i64(dr.left), -i64(sr.left)}),
        std::min<i64>({w, i64(dst->width) - dr.left, i64(src->width) - sr.left}),
        std::max<i64>({0, -i64(dr.top), -i64(sr.top)}),
        std::min<i64>({h, i64(dst->height) - dr.top, i64(src->height) - sr.top}),
    };
    for (i64 j = span.j0; j < span.j1; ++j)
    {
        const u8* s = src->PixelAddress(i32(sr.left + span.i0), i32(sr.top + j));
        u8* d = dst->PixelAddress(i32(dr.left + span.i0), i32(dr.top + j));
        for (i64 i = span.i0; i < span.i1; ++i, s += sizeof(Pixel), d += sizeof(Pixel))
        {
            Pixel p;
            // Copying through memcpy asks no alignment of the pixel addresses.
            std::memcpy(&p, s, sizeof p);
            if (p != key)
                std::memcpy(d, &p, sizeof p);
        }
    }
}

template <typename Pixel>
void ColorKeyBlitDepth(CImage* dst, const CRect* dstRect, const CImage* src, const CRect* srcRect, CColor key)
{
    // The clipped rectangles are dropped; only the yes or no counts here, and KeyedCopy does its
    // own clipping from the full ones.
    if (dst->data == nullptr || src->data == nullptr || !ClipRect(*dstRect, Bounds(dst)).second ||
        !ClipRect(*srcRect, Bounds(src)).second)
        return;
    // The key is packed in the source's format, so it can be compared with raw source pixels.
    // These are then stored unconverted, hence the equal formats required next.
    const u32 packed = PackColor(&src->format, &key);
    if (!(dst->format == src->format))
        return;
    KeyedCopy<Pixel>(dst, *dstRect, src, *srcRect, Pixel(packed));
}
} // namespace

void ColorKeyBlit16To16(CImage* dst, const CRect* dstRect, const CImage* src, const CRect* srcRect,
                        CColor key)
{
    ColorKeyBlitDepth<u16>(dst, dstRect, src, srcRect, key);
}

// Formats of different depths never match, so these two stop at the format
// test and draw nothing.
void ColorKeyBlit16To32(CImage* dst, const CRect* dstRect, const CImage* src, const CRect* srcRect,
                        CColor key)
{
    ColorKeyBlitDepth<u16>(dst, dstRect, src, srcRect, key);
}

void ColorKeyBlit32To16(CImage* dst, const CRect* dstRect, const CImage* src, const CRect* srcRect,
                        CColor key)
{
    ColorKeyBlitDepth<u32>(dst, dstRect, src, srcRect, key);
}

void ColorKeyBlit32To32(CImage* dst, const CRect* dstRect, const CImage* src, const CRect* srcRect,
                        CColor key)
{
    // All 32 bits are compared, so a pixel differing from the packed key only in its top byte is
    // still copied.
    ColorKeyBlitDepth<u32>(dst, dstRect, src, srcRect, key);
}

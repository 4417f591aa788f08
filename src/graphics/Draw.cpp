/*
 * Writes packed pixel values straight into an image's memory, with one loop for each pixel size.
 * The public calls that take a colour pack it with PackColor and branch on DrawnBytes, where 0
 * means that the depth is not drawn. Pixels, rectangles, lines and text first cut their rectangle
 * through CutToImage and then form addresses without testing the image's size again, while the
 * checkerboard walks the whole image. Lines also pass through ClipLine before they are stepped in
 * integers; text is tested pixel by pixel. Nothing is kept from one call to the next.
 */
#include "graphics/Draw.h"

#include "graphics/Font.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace
{
// Bytes a pixel of an image that drawing handles: 1 to 4 for rgb and other
// formats of 8 to 32 bits, 1 or 2 for paletted formats; 0 for anything else.
u32 DrawnBytes(const CImage* image)
{
    const u32 bits = image->format.bitsPerPixel;
    if (image->format.Has(kPixelFormatPaletted))
        return (bits == 8 || bits == 16) ? bits / 8 : 0;
    return (bits == 8 || bits == 16 || bits == 24 || bits == 32) ? bits / 8 : 0;
}

// The edges are inclusive, so an image of 640 by 480 gives 0, 0, 639, 479. A width of 0 gives a
// right edge of -1; CutToImage tests for that before it calls this.
CRect Bounds(const CImage* image)
{
    return CRect(0, 0, i32(image->width) - 1, i32(image->height) - 1);
}

// The clip cut to the image; false when nothing of it is left.
bool CutToImage(const CImage* image, const CRect* clip, CRect* out)
{
    // Tested before a caller forms an address, as an image without pixels has nothing to point
    // into. On false, out keeps its old value and must not be used.
    if (image->data == nullptr || image->width == 0 || image->height == 0 || clip->IsEmpty())
        return false;
    const std::pair<CRect, bool> cut = ClipRect(*clip, Bounds(image));
    if (!cut.second)
        return false;
    *out = cut.first;
    return true;
}

// Writes exactly Bytes bytes, so the last pixel of a row does not spill into what follows it. The
// copies go through memcpy because p need not be aligned: in a 24-bit row pixel 1 starts at byte
// 3.
template <u32 Bytes> void Put(u8* p, u32 v)
{
    if constexpr (Bytes == 1)
    {
        *p = u8(v);
    }
    else if constexpr (Bytes == 2)
    {
        const u16 w = u16(v);
        std::memcpy(p, &w, 2);
    }
    else if constexpr (Bytes == 3)
    {
        // The low 16 bits, then bits 16 to 23.
        const u16 w = u16(v);
        std::memcpy(p, &w, 2);
        p[2] = u8(v >> 16);
    }
    else
    {
        std::memcpy(p, &v, 4);
    }
}

// Picks the size at run time. Anything but 1, 2 or 3 is written as 4 bytes, so a caller has to
// turn away a DrawnBytes of 0 first.
void PutAny(u8* p, u32 bytes, u32 v)
{
    switch (bytes)
    {
    case 1:
        Put<1>(p, v);
        break;
    case 2:
        Put<2>(p, v);
        break;
    case 3:
        Put<3>(p, v);
        break;
    default:
        Put<4>(p, v);
        break;
    }
}

// A run of one pixel value: 96 bytes hold a whole number of pixels of every
// depth and of 32-byte stores.
struct FillPattern
{
    // 96 is the least common multiple of 32 and 3, and 2 and 4 divide it too, so no pixel is split
    // where the pattern repeats. The aligned loads in FillRowsAvx2 need the alignment.
    alignas(32) u8 bytes[96];
};

// Fills n bytes from the pattern, block by block.
void FillRow(u8* row, std::size_t n, const FillPattern& pattern)
{
    // A block ends on a pixel boundary, so the tail can start again at the pattern's first byte. A
    // row of 35 pixels of 3 bytes is 105 bytes: one block of 96, then 9 bytes, which are three
    // whole pixels.
    for (; n >= 96; n -= 96, row += 96)
        std::memcpy(row, pattern.bytes, 96);
    std::memcpy(row, pattern.bytes, n);
}

#if defined(__x86_64__) || defined(__i386__)
// The same with the pattern held in three 32-byte registers, on processors
// with AVX2 (the baseline stays SSE2).
__attribute__((target("avx2"))) void FillRowsAvx2(CImage* image, const CRect& r, std::size_t rowBytes,
                                                  const FillPattern& pattern)
{
    // The caller must have checked the processor for AVX2, as these instructions fault without it.
    const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern.bytes));
    const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern.bytes + 32));
    const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern.bytes + 64));
    for (i32 y = r.top; y <= r.bottom; ++y)
    {
        u8* p = image->PixelAddress(r.left, y);
        std::size_t n = rowBytes;
        for (; n >= 96; n -= 96, p += 96)
        {
            // Unaligned stores, since a row can start at any pixel address; only the pattern is
            // known to be aligned.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), b);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 64), c);
        }
        std::memcpy(p, pattern.bytes, n);
    }
}
#endif

void FillRectBytes(CImage* image, const CRect* rect, u32 pixel, u32 bytes)
{
    CRect r;
    if (!CutToImage(image, rect, &r))
        return;
    const std::size_t rowBytes = std::size_t(r.right - r.left + 1) * bytes;
    if (bytes == 1)
    {
        for (i32 y = r.top; y <= r.bottom; ++y)
            std::memset(image->PixelAddress(r.left, y), int(pixel & 0xFF), rowBytes);
        return;
    }
    // Built once for all rows, for example as 32 copies of a 3-byte value. Each size that gets
    // here divides 96, so i ends at exactly 96 and the last pixel fits.
    FillPattern pattern;
    for (u32 i = 0; i < 96; i += bytes)
        PutAny(pattern.bytes + i, bytes, pixel);
#if defined(__x86_64__) || defined(__i386__)
    // Both paths write the same bytes, so a change to one has to be made in the other.
    if (UseWidePixelLoops() && __builtin_cpu_supports("avx2"))
    {
        FillRowsAvx2(image, r, rowBytes, pattern);
        return;
    }
#endif
    for (i32 y = r.top; y <= r.bottom; ++y)
        FillRow(image->PixelAddress(r.left, y), rowBytes, pattern);
}

template <u32 Bytes>
void DrawTextDepth(CImage* image, int x, int y, const char* text, const CRect* clip, u32 pixel,
                   int glyphWidth, int glyphHeight)
{
    CRect c;
    if (text == nullptr || *text == 0 || !CutToImage(image, clip, &c))
        return;
    // A glyph has 16 rows of 8 bits; larger sizes add empty rows and columns.
    const int rows = glyphHeight < 16 ? glyphHeight : 16;
    const int bits = glyphWidth < 8 ? glyphWidth : 8;
    const u8* glyphs = GetBitmapFontGlyphs();
    // 64 bits wide, so that a start near the limits of int cannot overflow as the pen advances.
    // Only coordinates that have passed the clip test are narrowed to i32.
    i64 pen = x;
    for (const char* t = text; *t; ++t, pen += glyphWidth)
    {
        // The cast to u8 comes first because char may be signed: byte 0xE9 has to give glyph 233,
        // not a negative index.
        const u8* glyph = glyphs + 16 * u32(u8(*t));
        for (int r = 0; r < rows; ++r)
        {
            const i64 py = i64(y) + r;
            if (py < c.top || py > c.bottom || glyph[r] == 0)
                continue;
            for (int k = 0; k < bits; ++k)
            {
                // Bit 0 is the rightmost column. With a glyph width of 10, bit 0 falls on pen + 10
                // and bit 7 on pen + 3.
                const i64 px = pen + glyphWidth - k;
                if ((glyph[r] >> k) & 1 && px >= c.left && px <= c.right)
                    Put<Bytes>(image->PixelAddress(i32(px), i32(py)), pixel);
            }
        }
    }
}

template <u32 Bytes>
void DrawLineDepth(CImage* image, int x0, int y0, int x1, int y1, const CRect* clip, u32 pixel)
{
    CRect c;
    // Must come before the differences below are taken. Once both ends lie in c, the pixels
    // between them do too, so plot needs no test of its own.
    if (!CutToImage(image, clip, &c) || !ClipLine(&c, &x0, &y0, &x1, &y1))
        return;
    auto plot = [&](int x, int y) { Put<Bytes>(image->PixelAddress(x, y), pixel); };

    // Steps along the axis with the larger difference, so that the line has no gaps. Exact
    // diagonals and single points take the second branch.
    if (std::abs(x1 - x0) < std::abs(y1 - y0))
    {
        // Rows are walked downwards in either case, so an unclipped line covers the same pixels
        // whichever end is given first.
        if (y0 > y1)
        {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        // A vertical line gets -1 here but never uses it: a is 0, so error stays at -n, below
        // zero.
        const int step = x1 > x0 ? 1 : -1;
        const int a = std::abs(x1 - x0);
        const int n = y1 - y0;
        // Holds 2n times the distance by which the true x on the next row lies past the midpoint
        // between the current column and the next one. Its sign alone decides the step, without a
        // division, and a tie steps sideways.
        int error = 2 * a - n;
        int x = x0;
        plot(x0, y0);
        for (int y = y0 + 1; y <= y1; ++y)
        {
            if (error >= 0)
            {
                x += step;
                error += 2 * (a - n);
            }
            else
            {
                error += 2 * a;
            }
            plot(x, y);
        }
    }
    else
    {
        if (x0 > x1)
        {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const int step = y1 > y0 ? 1 : -1;
        const int a = std::abs(y1 - y0);
        const int n = x1 - x0;
        // For (0, 0) to (5, 2), a is 2, n is 5 and error starts at -1. It then runs 3, -3, 1, -5,
        // -1, and y takes the values 0, 0, 1, 1, 2, 2.
        int error = 2 * a - n;
        int y = y0;
        plot(x0, y0);
        for (int x = x0 + 1; x <= x1; ++x)
        {
            if (error >= 0)
            {
                y += step;
                error += 2 * (a - n);
            }
            else
            {
                error += 2 * a;
            }
            plot(x, y);
        }
    }
}

// Region code of a point: 2 left, 1 right, 4 above, 8 below.
int RegionCode(const CRect& c, int x, int y)
{
    int code = 0;
    if (x < c.left)
        code |= 2;
    if (x > c.right)
        code |= 1;
    if (y < c.top)
        code |= 4;
    if (y > c.bottom)
        code |= 8;
    return code;
}

// Adds 0.5 and truncates toward zero; a value beyond the integers gives the
// processor's answer, the lowest int, which lies on no border.
int RoundCrossing(double v)
{
    v += 0.5;
    // The lower bound is one below the lowest int because truncation brings -2147483648.5 back to
    // -2147483648, which still fits. The test comes first since converting a double out of range
    // is undefined.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return std::numeric_limits<int>::min();
    return int(v);
}

// Moves the end point (*ex, *ey) of the line from (fx, fy) onto the border of
// the rectangle: to the crossing with the vertical edge it lies beyond, then
// to the crossing with the horizontal edge instead, each when it lies on the
// border. False when neither does.
bool ClipEnd(const CRect& c, int fx, int fy, int* ex, int* ey)
{
    // A double holds the difference of any two ints exactly, where subtracting them as ints could
    // overflow.
    const double dx = double(*ex) - fx;
    const double dy = double(*ey) - fy;

    bool vertical = false, horizontal = false;
    int edgeX = 0, crossY = 0, edgeY = 0, crossX = 0;
    if (*ex > c.right || *ex < c.left)
    {
        vertical = true;
        edgeX = *ex > c.right ? c.right : c.left;
        // -1 stands for no crossing and lies off a rectangle whose top is 0 or more. ClipLine does
        // not get here with dx at 0, since both ends would then lie beyond the same side and be
        // rejected.
        crossY = dx == 0.0 ? -1 : RoundCrossing(fy + (edgeX - double(fx)) * dy / dx);
    }
    if (*ey > c.bottom || *ey < c.top)
    {
        horizontal = true;
        edgeY = *ey > c.bottom ? c.bottom : c.top;
        crossX = dy == 0.0 ? -1 : RoundCrossing(fx + (edgeY - double(fy)) * dx / dy);
    }

    bool moved = false;
    if (vertical && crossY >= c.top && crossY <= c.bottom)
    {
        *ex = edgeX;
        *ey = crossY;
        moved = true;
    }
    if (horizontal && crossX >= c.left && crossX <= c.right)
    {
        *ex = crossX;
        *ey = edgeY;
        moved = true;
    }
    return moved;
}
} // namespace

// Works in place. After true both points lie in the rectangle; after false the end may already
// have been moved, so neither point should be used.
bool ClipLine(const CRect* clip, int* x0, int* y0, int* x1, int* y1)
{
    const int start = RegionCode(*clip, *x0, *y0);
    const int end = RegionCode(*clip, *x1, *y1);
    if (start == 0 && end == 0)
        return true;
    // A shared bit puts both ends beyond the same edge, so the line cannot reach the rectangle.
    // Ends with different bits may still miss it, which ClipEnd finds out.
    if (start & end)
        return false;
    // With a clip of 0 to 9 both ways, (5, 5) to (15, 10) ends beyond the right and the bottom. At
    // x = 9 the crossing is y = 7, on the border; at y = 9 it is x = 13, off it. The end becomes
    // (9, 7).
    if (end != 0 && !ClipEnd(*clip, *x0, *y0, x1, y1))
        return false;
    if (start == 0)
        return true;
    // Cuts along the line to the end as it now stands. That end may have been rounded to a pixel,
    // so the crossing can differ slightly from the one on the line as given.
    return ClipEnd(*clip, *x1, *y1, x0, y0);
}

void SetPixel(CImage* image, const C2DPoint* point, const CRect* clip, const CColor* colour)
{
    const u32 bytes = DrawnBytes(image);
    CRect c;
    if (bytes == 0 || !CutToImage(image, clip, &c))
        return;
    const u32 pixel = PackColor(&image->format, colour);
    if (point->y >= c.top && point->y <= c.bottom && point->x >= c.left && point->x <= c.right)
        PutAny(image->PixelAddress(point->x, point->y), bytes, pixel);
}

void SetPixel(CImage* image, const C2DPoint* point, const CColor* colour)
{
    const CRect bounds = Bounds(image);
    SetPixel(image, point, &bounds, colour);
}

void FillRect32(CImage* image, const CRect* rect, u32 pixel)
{
    FillRectBytes(image, rect, pixel, 4);
}

void FillRect(CImage* image, const CRect* rect, const CColor* colour)
{
    CImageLockScope lock;
    lock.AddForWriting(image);
    const u32 bytes = DrawnBytes(image);
    if (bytes == 0)
        return;
    const u32 pixel = PackColor(&image->format, colour);
    if (bytes == 4)
        FillRect32(image, rect, pixel);
    else
        FillRectBytes(image, rect, pixel, bytes);
}

void Fill(CImage* image, const CColor* colour)
{
    CImageLockScope lock;
    lock.AddForWriting(image);
    // The pitch is compared with the width, so both count pixels; a wider pitch would leave a gap
    // that one block clear must not touch. The size comes from BytesPerPixel rather than
    // DrawnBytes, so this path does not depend on the depth being one that drawing handles.
    if (colour->value == 0 && image->pitch == i32(image->width))
    {
        if (image->data)
            std::memset(image->data, 0,
                        std::size_t(image->format.BytesPerPixel()) * image->height * image->width);
        return;
    }
    const CRect bounds = Bounds(image);
    // FillRect opens its own lock scope on the same image while the one above is still open, so
    // the lock has to allow nesting.
    FillRect(image, &bounds, colour);
}

void DrawLine8(CImage* image, int x0, int y0, int x1, int y1, const CRect* clip, u32 pixel)
{
    DrawLineDepth<1>(image, x0, y0, x1, y1, clip, pixel);
}
void DrawLine16(CImage* image, int x0, int y0, int x1, int y1, const CRect* clip, u32 pixel)
{
    DrawLineDepth<2>(image, x0, y0, x1, y1, clip, pixel);
}
void DrawLine24(CImage* image, int x0, int y0, int x1, int y1, const CRect* clip, u32 pixel)
{
    DrawLineDepth<3>(image, x0, y0, x1, y1, clip, pixel);
}
void DrawLine32(CImage* image, int x0, int y0, int x1, int y1, const CRect* clip, u32 pixel)
{
    DrawLineDepth<4>(image, x0, y0, x1, y1, clip, pixel);
}

void DrawLine(CImage* image, const C2DPoint* from, const C2DPoint* to, const CRect* clip,
              const CColor* colour)
{
    const u32 pixel = PackColor(&image->format, colour);
    switch (DrawnBytes(image))
    {
    case 1:
        DrawLine8(image, from->x, from->y, to->x, to->y, clip, pixel);
        break;
    case 2:
        DrawLine16(image, from->x, from->y, to->x, to->y, clip, pixel);
        break;
    case 3:
        DrawLine24(image, from->x, from->y, to->x, to->y, clip, pixel);
        break;
    case 4:
        DrawLine32(image, from->x, from->y, to->x, to->y, clip, pixel);
        break;
    default:
        break;
    }
}

void DrawLine(CImage* image, const C2DPoint* from, const C2DPoint* to, const CColor* colour)
{
    const CRect bounds = Bounds(image);
    DrawLine(image, from, to, &bounds, colour);
}

void DrawRect(CImage* image, const CRect* rect, const CRect* clip, const CColor* colour)
{
    // The four lines form a closed loop and each includes both its ends, so a visible corner is
    // written twice, with the same value.
    const C2DPoint bottomLeft(rect->left, rect->bottom), bottomRight(rect->right, rect->bottom);
    const C2DPoint topRight(rect->right, rect->top), topLeft(rect->left, rect->top);
    DrawLine(image, &bottomLeft, &bottomRight, clip, colour);
    DrawLine(image, &bottomRight, &topRight, clip, colour);
    DrawLine(image, &topRight, &topLeft, clip, colour);
    DrawLine(image, &topLeft, &bottomLeft, clip, colour);
}

void DrawRect(CImage* image, const CRect* rect, const CColor* colour)
{
    const CRect bounds = Bounds(image);
    DrawRect(image, rect, &bounds, colour);
}

void DrawText16(CImage* image, int x, int y, const char* text, const CRect* clip, u32 pixel, int glyphWidth,
                int glyphHeight)
{
    DrawTextDepth<2>(image, x, y, text, clip, pixel, glyphWidth, glyphHeight);
}
void DrawText24(CImage* image, int x, int y, const char* text, const CRect* clip, u32 pixel, int glyphWidth,
                int glyphHeight)
{
    DrawTextDepth<3>(image, x, y, text, clip, pixel, glyphWidth, glyphHeight);
}
void DrawText32(CImage* image, int x, int y, const char* text, const CRect* clip, u32 pixel, int glyphWidth,
                int glyphHeight)
{
    DrawTextDepth<4>(image, x, y, text, clip, pixel, glyphWidth, glyphHeight);
}

void DrawText(CImage* image, const C2DPoint* at, const char* text, const CRect* clip, const CColor* colour)
{
    const u32 pixel = PackColor(&image->format, colour);
    const int w = GetBitmapFontWidth(), h = GetBitmapFontHeight();
    switch (DrawnBytes(image))
    {
    case 1:
        DrawTextDepth<1>(image, at->x, at->y, text, clip, pixel, w, h);
        break;
    case 2:
        DrawText16(image, at->x, at->y, text, clip, pixel, w, h);
        break;
    case 3:
        DrawText24(image, at->x, at->y, text, clip, pixel, w, h);
        break;
    case 4:
        DrawText32(image, at->x, at->y, text, clip, pixel, w, h);
        break;
    default:
        break;
    }
}

void DrawText(CImage* image, const C2DPoint* at, const char* text, const CColor* colour)
{
    const CRect bounds = Bounds(image);
    DrawText(image, at, text, &bounds, colour);
}

void DrawCheckerboard(CImage* image, u32 size)
{
    const u32 bytes = DrawnBytes(image);
    if (bytes == 0 || image->data == nullptr)
        return;
    // Keeps the divisions below from dividing by zero.
    if (size == 0)
        size = 1;
    const CColor black(0xFF000000), white(0xFFFFFFFF);
    const u32 dark = PackColor(&image->format, &black);
    const u32 light = PackColor(&image->format, &white);
    for (u32 y = 0; y < image->height; ++y)
    {
        // Taken anew for each row, so a gap between rows is skipped rather than painted. With a
        // size of 8, pixel (8, 0) has the sum 1 and is dark, while (8, 8) has the sum 2 and is
        // light.
        u8* row = image->PixelAddress(0, i32(y));
        for (u32 x = 0; x < image->width; ++x)
            PutAny(row + std::size_t(x) * bytes, bytes, ((x / size + y / size) & 1) ? dark : light);
    }
}

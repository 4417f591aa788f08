#pragma once
// Row converters from decoded pictures into display pixels, and the plain
// 16-bit and 32-bit copies of software-rendered pictures.
//
// Every routine takes (source, destination, width in pixels, height in rows,
// destination pitch in destination pixels, signed). The source rows follow
// each other with no gap; the destination rows are pitch pixels apart. Any
// width and height work; 0 converts nothing.
//
// Layouts, little-endian: 24-bit sources are bytes blue, green, red; 32-bit
// pixels are 0xAARRGGBB; 5-6-5 is red 15-11, green 10-5, blue 4-0; 5-5-5
// the same with 5 green bits and bit 15 zero.
//
// The 16-bit targets of 24-bit and 32-bit pictures are dithered: table row
// k mod 4 for the row with k rows still to convert (the first row has k =
// height, so the rows count down through the table), table column the
// pixel's place in its group of 2 (ConvertRgb24To565Mmx) or of 4 (the
// others) from the row's first pixel. Each channel c with table value d
// becomes max(min(c + d, 255) - 3, 0) and is then cut to its field.
#include "graphics/PixelFormat.h"
#include "host/Types.h"

// Opaque 32-bit pixels: alpha 0xFF.
void ConvertRgb24To32Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch);
void ConvertRgb24To565Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch);
void ConvertRgb24To555Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch);
// Each channel moved to the top of its byte; the low bits and alpha are 0.
void ConvertRgb565To32Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch);
// Unchanged.
void CopyPixels16Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch);
// Alpha forced to 0xFF.
void CopyPixels32Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch);
// The source's alpha byte is ignored.
void ConvertRgb32To555Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch);
void ConvertRgb32To565Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch);
//
// With a negative pitch, CopyPixels16Mmx, CopyPixels32Mmx and
// ConvertRgb24To32Mmx store the picture bottom-up: the first source row goes
// (height - 1) x |pitch| pixels after dst and each next row to the row above.
// The other routines add the signed pitch row by row.

// The names the 3D decor layer knows them by.
inline void ConvertXrgb8888To565Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch)
{
    ConvertRgb32To565Mmx(src, dst, width, height, pitch);
}
inline void ConvertRgb565ToXrgb8888Mmx(const void* src, void* dst, u32 width, u32 height, i32 pitch)
{
    ConvertRgb565To32Mmx(src, dst, width, height, pitch);
}

// The 32-bit to 32-bit and 16-bit conversions over source rows srcPitch
// bytes apart, for a part of a larger picture; dithering and the pitch rules
// are those of the routines above.
void CopyPixels32Rows(const void* src, i32 srcPitch, void* dst, u32 width, u32 height, i32 pitch);
void ConvertRgb32To555Rows(const void* src, i32 srcPitch, void* dst, u32 width, u32 height, i32 pitch);
void ConvertRgb32To565Rows(const void* src, i32 srcPitch, void* dst, u32 width, u32 height, i32 pitch);

using PixelConverter = void (*)(const void* src, void* dst, u32 width, u32 height, i32 pitch);

// The converter of 24-bit pictures into a target, chosen by the bit count of
// its green mask: 5 ConvertRgb24To555Mmx, 6 ConvertRgb24To565Mmx, 8
// ConvertRgb24To32Mmx; null for any other count.
PixelConverter ChooseRgb24Converter(const CPixelFormat& target);

#pragma once
// A JPEG picture's decoded planes (luma at full size, the two chroma planes
// at half width and half height, the 2 x 2 layout) to pixels, in the
// arithmetic of libjpeg-turbo's own output with its defaults (the smooth
// "fancy" enlargement of the chroma, then its integer YCbCr conversion),
// pixel for pixel, so that the planes drawn here look as the library's
// 32-bit or 24-bit output does:
//
//   chroma of a row: near = the chroma row holding it, far = the row above
//   (upper output row) or below (lower output row), clamped to the plane;
//   column sums s = 3 near + far; output column 2j is (3 s[j] + s[j - 1] + 8)
//   >> 4, column 2j + 1 is (3 s[j] + s[j + 1] + 7) >> 4, with s clamped to
//   the plane's columns;
//   x = cb - 128, z = cr - 128 (16-bit fixed point, F(a) = a 2^16 rounded):
//   red   = clamp(y + ((F(1.402) z + 2^15) >> 16))
//   green = clamp(y + ((-F(0.34414) x - F(0.71414) z + 2^15) >> 16))
//   blue  = clamp(y + ((F(1.772) x + 2^15) >> 16))
//
// with arithmetic shifts and clamp to 0..255. The library uses the plain
// enlargement (each chroma sample repeated) for chroma planes of 2 columns
// or fewer: such planes are not drawn here (JpegYccDrawable).
//
// Pixels: 4 bytes blue, green, red, 0xFF, or 3 bytes blue, green, red; with
// `swap` red and blue change places (the pictures decoded as R, G, B). The
// picture is `width` x `height` pixels with chroma planes of (width + 1) / 2
// x (height + 1) / 2 samples; `rows` of its first rows are written, `outStride`
// bytes apart. Strides are in bytes. Sixteen pixels a step over SSE2 (over
// AVX2 where the processor has it), the rest one by one; the values are the
// same.
#include "host/Types.h"

#include <cstddef>

bool JpegYccDrawable(u32 width, u32 height);

void ConvertJpegYcc420(const u8* y, std::size_t yStride, const u8* cb, const u8* cr, std::size_t cStride,
                       u32 width, u32 height, u32 rows, u8* out, std::ptrdiff_t outStride, u32 pixelBytes,
                       bool swap);

// The AVX2 steps on (only where the processor has them) or off; returns
// whether they were on. For the tests, which hold both forms to the same
// values.
bool JpegYccUseAvx2(bool on);

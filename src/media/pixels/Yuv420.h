#pragma once
// 4:2:0 planar pictures (the XviD decoder's planes) to 32-bit pixels, in the
// arithmetic of xvidcore's converter as it runs with the processor's
// extensions (what XVID_GBL_CONVERT and the decoder's own BGRA output give
// on this machine), pixel for pixel:
//
//   y' = y - 16, u' = u - 128, v' = v - 128 (u, v of the pixel's 2 x 2 block)
//   blue  = clamp((74 y' + 129 u') >> 6)
//   green = clamp((74 y' - 25 u' - 52 v') >> 6)
//   red   = clamp((74 y' + 102 v') >> 6)
//
// with arithmetic shifts and clamp to 0..255; the fourth byte is 0. Bytes in
// memory: blue, green, red, 0.
//
// Strides are in bytes. The picture is `width` x `height` pixels with chroma
// planes of (width + 1) / 2 x (height + 1) / 2 samples; any size works, 0
// writes nothing. Sixteen pixels a step over SSE2, the rest one by one; the
// values are the same.
#include "host/Types.h"

void ConvertYuv420ToBgra(const u8* y, int yStride, const u8* u, const u8* v, int uvStride, u8* out,
                         int outStride, int width, int height);

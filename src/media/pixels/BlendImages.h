#pragma once
// Image blends and dithered conversions. Every routine reads a source whose
// rows lie back to back (width pixels each) and writes width x height pixels
// of a destination whose rows are dstPitch destination pixels apart. Any
// width from 1 follows the same rule (the SIMD steps end in a pixel-by-pixel
// tail). Integer arithmetic, truncating, bit-exact.
//
// Cross-fades (the screen transitions call them every frame): each channel
// becomes (d x (256 - f) + s x f) >> 8, f = the factor's low 16 bits, a value
// above 256 counted as 256 (0 keeps the destination, 256 gives the source).
// - 32 bits: every byte, the fourth included.
// - 5-6-5: blue and red on their 5-bit fields; green at 5-bit precision,
//   ((d x (256 - f) + s x f) >> 9) << 1 on the 6-bit field, so bit 5 of
//   every result is 0 (0x1234 at f = 0 gives 0x1214).
// - 5-5-5: the three 5-bit fields; bit 15 of the result is clear.
//
// Alpha blends, a = the source pixel's fourth byte (0 to 255):
// - BlendAlpha32MMX: the destination's fourth byte is taken as 0, then every
//   byte (d x (256 - a) + s x a) >> 8; the fourth comes out as (a x a) >> 8.
// - BlendAlpha32To565MMX: the destination widened to 8 bits a channel (blue
//   and red << 3, green << 2), then (d8 x (256 - a) + s x a) >> 11 for each
//   channel, green at 5-bit precision as in the 5-6-5 cross-fade.
//
// Dithered conversions: the pixel of row y, column x takes the offsets of
// column x & 3 of dither row (height - y) & 3; each channel c becomes
// max(0, min(255, c + o) - 3) and then loses its low bits (3, or 2 for
// 5-6-5 green). Black stays black and white stays white.
#include "host/Types.h"

void BlendImages32MMX(const u32* src, u32* dst, u32 factor, u32 width, u32 height, u32 dstPitch);
void BlendImages565MMX(const u16* src, u16* dst, u32 factor, u32 width, u32 height, u32 dstPitch);
void BlendImages555MMX(const u16* src, u16* dst, u32 factor, u32 width, u32 height, u32 dstPitch);

void BlendAlpha32MMX(const u32* src, u32* dst, u32 width, u32 height, u32 dstPitch);
void BlendAlpha32To565MMX(const u32* src, u16* dst, u32 width, u32 height, u32 dstPitch);

void Dither32To555MMX(const u32* src, u16* dst, u32 width, u32 height, u32 dstPitch);
void Dither32To565MMX(const u32* src, u16* dst, u32 width, u32 height, u32 dstPitch);

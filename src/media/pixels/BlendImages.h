#pragma once
// Packed-pixel cross-fades of two images of the same size and pitch, used by
// the screen transitions every frame. Each colour channel of every destination
// pixel becomes destination + (source - destination) x factor / 256, the
// quotient rounded down (an arithmetic shift of the signed product, as the
// packed multiply-and-shift computes it): factor 0 keeps the destination,
// factor 255 reaches the source to within one step of the channel. Rows are
// `pitch` pixels apart; `width` pixels of each of `height` rows are blended.
//
// 5-5-5 keeps the destination's top bit; the 32-bit form blends all four
// bytes (the fourth, unused by the screen formats, goes along).
#include "host/Types.h"

void BlendImages555MMX(const u16* source, u16* destination, u32 factor, u32 width, u32 height, i32 pitch);
void BlendImages565MMX(const u16* source, u16* destination, u32 factor, u32 width, u32 height, i32 pitch);
void BlendImages32MMX(const u32* source, u32* destination, u32 factor, u32 width, u32 height, i32 pitch);

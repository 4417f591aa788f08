#pragma once
// 16-bit frames widened to x8r8g8b8 for the display: each channel's bits
// moved to the top of its byte and repeated below (r5 -> r5 r5 >> 2, g6 ->
// g6 g6 >> 4), so that full white stays full white; the top byte is 0.
#include "host/Types.h"

// `count` pixels of 5-6-5 (green6) or 5-5-5 (bit 15 ignored) from `from`
// into `to`. The rows may have any length and alignment.
void WidenRgb16Row(const u16* from, u32* to, u32 count, bool green6);

// Sixteen pixels at a time through AVX2 where the processor has it, unless
// switched off (the tests draw both ways); the same values either way.
void SetWidenAvx2(bool on);

// One pixel, as WidenRgb16Row makes it.
inline u32 WidenRgb16(u32 v, bool green6)
{
    const u32 r = green6 ? (v >> 11) & 31 : (v >> 10) & 31;
    const u32 g = green6 ? (v >> 5) & 63 : (v >> 5) & 31;
    const u32 b = v & 31;
    const u32 r8 = (r << 3) | (r >> 2);
    const u32 g8 = green6 ? ((g << 2) | (g >> 4)) : ((g << 3) | (g >> 2));
    const u32 b8 = (b << 3) | (b >> 2);
    return (r8 << 16) | (g8 << 8) | b8;
}

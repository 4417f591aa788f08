#pragma once
// Packing four colour channels into one CColor.
#include "graphics/PixelFormat.h"
#include "host/Types.h"

// 0xAARRGGBB from four channel values; any value above 255 counts as 255.
inline CColor PackColorARGB(u32 r, u32 g, u32 b, u32 a)
{
    auto channel = [](u32 v) { return v > 255 ? 255u : v; };
    return CColor(channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b));
}

#include "graphics/3DColor.h"

u32* C3DColorToARGB(u32* out, const C3DColor& colour)
{
    auto channel = [](float c) -> u32 {
        const double v = double(c) * 255.0;
        if (!(v < 256.0))
            return 255; // above the range (or not a number)
        if (v <= -1.0)
            return 0; // negative; -0.999 still truncates to 0
        return static_cast<u32>(static_cast<i32>(v));
    };
    *out = channel(colour.a) << 24 | channel(colour.r) << 16 | channel(colour.g) << 8 | channel(colour.b);
    return out;
}

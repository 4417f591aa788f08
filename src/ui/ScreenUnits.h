#pragma once
// The widget items' units: positions and sizes are fractions of the screen,
// whose size in pixels the engine core holds; a fraction's pixel is
// trunc(fraction x size + 0.5).
#include "host/Types.h"

i32 FractionToPixel(float fraction, u32 size);
// pixels / size; 0 for a size of 0.
float PixelToFraction(i32 pixels, u32 size);
// The core's screen size; 0 by 0 without a core.
void GetScreenSize(u32& width, u32& height);

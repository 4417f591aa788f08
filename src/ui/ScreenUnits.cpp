/*
 * Converts between screen fractions and pixels and reads the screen's size from the core.
 */
#include "ui/ScreenUnits.h"

#include "core/Core.h"
#include "host/FloatConvert.h"

i32 FractionToPixel(float fraction, u32 size)
{
    // The 0.5 rounds to nearest: 0.3336 x 800 + 0.5 is 267.38, so 267.
    return TruncateToInt32(static_cast<double>(fraction * static_cast<float>(size) + 0.5f));
}

float PixelToFraction(i32 pixels, u32 size)
{
    return size ? static_cast<float>(pixels) / static_cast<float>(size) : 0.0f;
}

void GetScreenSize(u32& width, u32& height)
{
    const CCore* core = CCore::GetInstance();
    width = core ? core->m_ScreenWidth : 0;
    height = core ? core->m_ScreenHeight : 0;
}

#pragma once
// A colour of four floats, red, green, blue, alpha, in that order. Two scales
// are in use and nothing marks which one a value is in: materials and lights
// keep 0 to 1; the lighting stages accumulate per-vertex colours on 0 to 255
// before packing them. Packed colours are 0xAARRGGBB words.
#include "host/Types.h"

class C3DColor
{
public:
    C3DColor() = default;
    C3DColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    void Clear() { r = g = b = a = 0.0f; }
    // This colour times the factor, channel by channel; this one is unchanged.
    C3DColor Scale(float factor) const { return C3DColor(r * factor, g * factor, b * factor, a * factor); }
    // The same into out; gives out.
    C3DColor* Scale(C3DColor* out, float factor) const
    {
        *out = Scale(factor);
        return out;
    }
    C3DColor& operator+=(const C3DColor& o)
    {
        r += o.r;
        g += o.g;
        b += o.b;
        a += o.a;
        return *this;
    }
    C3DColor operator+(const C3DColor& o) const { return C3DColor(r + o.r, g + o.g, b + o.b, a + o.a); }
    C3DColor operator-(const C3DColor& o) const { return C3DColor(r - o.r, g - o.g, b - o.b, a - o.a); }
    bool operator==(const C3DColor&) const = default;

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// 1/255 as the float whose bits are 0x3B808081: a byte channel times it gives
// the 0 to 1 scale.
inline constexpr float kByteToUnit = 1.0f / 255.0f;

// A packed colour on the 0 to 1 scale: each byte times kByteToUnit.
inline C3DColor ColorARGBToC3DColor(u32 c)
{
    return C3DColor(float((c >> 16) & 0xFF) * kByteToUnit, float((c >> 8) & 0xFF) * kByteToUnit,
                    float(c & 0xFF) * kByteToUnit, float(c >> 24) * kByteToUnit);
}

// Packs a colour on the 0 to 1 scale: each channel × 255 truncated toward
// zero; a value above 255 (or not a number) gives 255 and a negative one 0.
// Writes a << 24 | r << 16 | g << 8 | b to `out` and gives `out`.
u32* C3DColorToARGB(u32* out, const C3DColor& colour);

#pragma once
// A colour of four floats, each channel nominally 0 to 1; what the 3D layer
// interpolates and lights before packing colours into vertices.
#include "host/Types.h"

class C3DColor
{
public:
    C3DColor() = default;
    C3DColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    void Clear() { r = g = b = a = 0.0f; }
    // out = this × factor, channel by channel; gives out.
    C3DColor* Scale(C3DColor* out, float factor) const
    {
        *out = C3DColor(r * factor, g * factor, b * factor, a * factor);
        return out;
    }
    C3DColor operator+(const C3DColor& o) const { return C3DColor(r + o.r, g + o.g, b + o.b, a + o.a); }
    C3DColor operator-(const C3DColor& o) const { return C3DColor(r - o.r, g - o.g, b - o.b, a - o.a); }

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

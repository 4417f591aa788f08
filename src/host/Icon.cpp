// The program's icon, drawn by code: a faceted crystal, light from the top
// left, on a transparent ground, 32 by 32 pixels.
#include "host/Display.h"
#include "host/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr u32 kSize = 32;

u32 Argb(u32 a, float r, float g, float b)
{
    auto c = [](float v) { return static_cast<u32>(std::clamp(v, 0.0f, 255.0f)); };
    return (a << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

CHostIcon DrawCrystal()
{
    CHostIcon icon;
    icon.width = kSize;
    icon.height = kSize;
    icon.pixels.assign(kSize * kSize, 0);
    const float centre = (kSize - 1) * 0.5f;
    for (u32 y = 0; y < kSize; ++y)
        for (u32 x = 0; x < kSize; ++x)
        {
            // A diamond, taller than wide: |dx| / 11 + |dy| / 15 <= 1.
            const float dx = static_cast<float>(x) - centre;
            const float dy = static_cast<float>(y) - centre;
            const float d = std::fabs(dx) / 11.0f + std::fabs(dy) / 15.0f;
            if (d > 1.0f)
                continue;
            // Four facets: the upper left one catches the light.
            const float facet = (dx < 0 ? 0.0f : 0.35f) + (dy < 0 ? 0.0f : 0.3f);
            const float shade = 1.0f - facet - 0.25f * d;
            const bool edge = d > 0.9f || std::fabs(dx) < 0.6f || std::fabs(dy) < 0.6f;
            const float light = edge ? 0.45f : shade;
            icon.pixels[y * kSize + x] =
                Argb(255, 60.0f + 120.0f * light, 150.0f + 100.0f * light, 200.0f + 55.0f * light);
        }
    return icon;
}

const CHostIcon& ProgramIcon()
{
    static const CHostIcon icon = DrawCrystal();
    return icon;
}
} // namespace

HICON HostProgramIcon()
{
    return const_cast<CHostIcon*>(&ProgramIcon());
}

const CHostIcon* HostGetIcon(HICON icon)
{
    return icon && icon == HostProgramIcon() ? &ProgramIcon() : nullptr;
}

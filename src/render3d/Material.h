#pragma once
// The render material record, shared by the 3D layer's meshes and the sprite
// drawing. A plain value: copying copies every field, the name included.
#include "graphics/3DColor.h"

#include <string>

struct CNamedSurface;

// Flag bits.
inline constexpr u32 kMaterialColourKey = 0x1; // colour-keyed texture (alpha test)
inline constexpr u32 kMaterialAdditive = 0x2;
inline constexpr u32 kMaterialSubtractive = 0x4;
inline constexpr u32 kMaterialTranslucent = 0x8000;  // colours[1]'s alpha through the texture factor
inline constexpr u32 kMaterialFrameCopy = 0x1000000; // the render pass copies it for the frame
inline constexpr u32 kMaterialColoured = 0x2000000;  // the colour tints the texture

struct CMaterial
{
    std::string name;
    // The first colour's alpha is the opacity. The draw list's material
    // states read the second as the material colour (the tint of coloured
    // additive materials, the factor of translucent ones).
    C3DColor colours[4];
    float floats[2] = {0.0f, 0.0f};
    u32 flags = 0;
    u32 alphaLevel = 127;
    u32 value = 0;
    CNamedSurface* texture = nullptr; // a texture record of the renderer, not owned
};

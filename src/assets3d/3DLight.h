#pragma once
// A light of a 3D scene, as the lighting stage of the mesh pipeline reads it.
// The pipeline keeps pointers to lights, never copies.
#include "graphics/3DColor.h"
#include "graphics/Frame.h"
#include "host/Types.h"

#include <string>

struct CDbLight;

// Light type bits. The low five bits give the kind.
inline constexpr u32 kLightKindMask = 0x1F;
inline constexpr u32 kLightKindSpot = 0x8;  // kind-8 terms of the lighting stage
inline constexpr u32 kLightKindOmni = 0x10; // kind-16 terms
inline constexpr u32 kLightRange0 = 0x1000; // constant term of the attenuation
inline constexpr u32 kLightRange1 = 0x2000; // linear term
inline constexpr u32 kLightRange2 = 0x4000; // quadratic term
inline constexpr u32 kLightRanges = 0x20000000; // the range terms of kinds 8 and 16

class C3DLight
{
public:
    // Type 1, identity frame under the root, black colours, range0 1,
    // cosAngle 1, factor 1, everything else zero.
    C3DLight() = default;
    // Copies every field; the frame copy is linked under the source frame's
    // parent.
    C3DLight(const C3DLight&) = default;
    C3DLight& operator=(const C3DLight&) = default;
    ~C3DLight() = default;

    // Sets `light` from a scene-file light record: name, type bits, the three
    // colours, angle and its cosine, factor 4, the frame's orientation and
    // position in world space; range0 only by a positive record value, range1
    // and range2 only by non-negative ones (otherwise the light keeps its own).
    static void Set(const CDbLight* record, C3DLight* light);

    u32 type = 1;
    C3DFrame frame;
    C3DColor colour0;
    C3DColor colour1;
    C3DColor colour2;
    float range0 = 1.0f;
    float range1 = 0.0f;
    float range2 = 0.0f;
    float angle = 0.0f; // radians
    float cosAngle = 1.0f;
    float factor = 1.0f;
    u32 reserved = 0;
    std::string name;
};

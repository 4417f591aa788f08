#pragma once
// What a mesh draw loop instance carries with every vertex, fixed by its mode
// at build time: the loops, their clip routines and their deferred faces are
// one template over the mode, and no instance tests a mode bit at run time.
//
// Of the mode word (ERenderMode & kMeshLoopModeMask) four bits matter:
//   0x20000  per-vertex diffuse colour (the pipeline's colours)
//   0x40000  per-vertex specular colour, its alpha the fog factor
//   0x1      the first texture-coordinate pair (three per face)
//   0x2      the second pair; the dispatchers have instances for it only
//            together with 0x1
// Every other masked value takes the generic instance (mode 0 here), which
// carries positions only.
#include "host/Types.h"
#include "render3d/DrawList.h"

#include <array>

inline constexpr u32 kMeshLoopModeMask = 0x60eff;
inline constexpr u32 kMeshModeDiffuse = 0x20000;
inline constexpr u32 kMeshModeSpecular = 0x40000;
inline constexpr u32 kMeshModeTexCoords0 = 0x1;
inline constexpr u32 kMeshModeTexCoords1 = 0x2;

// The masked mode words that have an instance of their own, in the
// dispatchers' order; any other word runs the generic instance.
inline constexpr std::array<u32, 11> kMeshLoopModes = {0x20000, 0x40000, 0x60000, 0x1,     0x20001, 0x40001,
                                                       0x60001, 0x3,     0x20003, 0x40003, 0x60003};

// True when `maskedMode` (already masked with kMeshLoopModeMask) has an
// instance of its own.
constexpr bool HasMeshLoopInstance(u32 maskedMode)
{
    for (u32 mode : kMeshLoopModes)
        if (mode == maskedMode)
            return true;
    return false;
}

template <u32 Mode>
struct CMeshModeTraits
{
    static constexpr u32 kMode = Mode;
    static constexpr bool kDiffuse = (Mode & kMeshModeDiffuse) != 0;
    static constexpr bool kSpecular = (Mode & kMeshModeSpecular) != 0;
    static constexpr bool kTexCoords0 = (Mode & kMeshModeTexCoords0) != 0;
    static constexpr bool kTexCoords1 = (Mode & kMeshModeTexCoords1) != 0;
    // The corner output vertices (indices into the colour arrays) are read
    // and walked only by the instances that carry a colour.
    static constexpr bool kColourIndices = kDiffuse || kSpecular;
    // The attribute word of the instance's deferred faces: 1 diffuse,
    // 2 specular, 4 the first pair, 8 the second.
    static constexpr u32 kAttributes = (kDiffuse ? kDrawListDiffuse : 0u) | (kSpecular ? kDrawListSpecular : 0u) |
                                       (kTexCoords0 ? kDrawListTexCoords0 : 0u) |
                                       (kTexCoords1 ? kDrawListTexCoords1 : 0u);

    static_assert(Mode == 0 || HasMeshLoopInstance(Mode), "a mesh loop mode is one of kMeshLoopModes, or 0 (generic)");
};

// The generic instance: positions only, attribute word 0.
using CGenericMeshModeTraits = CMeshModeTraits<0>;

static_assert(CMeshModeTraits<0x60003>::kAttributes == 0xf);
static_assert(CMeshModeTraits<0x40001>::kAttributes == 0x6);
static_assert(CMeshModeTraits<0x3>::kAttributes == 0xc && !CMeshModeTraits<0x3>::kColourIndices);
static_assert(CGenericMeshModeTraits::kAttributes == 0);

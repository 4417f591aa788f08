#pragma once
// The transform of one frame's space into another's, as the pipeline stages
// and the sprite drawing use it: a point p of the source frame lands at
// rotation·p + translation in the reference frame.
#include "graphics/Matrix.h"
#include "graphics/Vector.h"

class C3DFrame;

struct C3DViewTransform
{
    C3DVector translation;
    // Row by row, the relative scale folded in.
    C3DMatrix rotation;
    float scale = 1.0f;

    // rotation·p + translation.
    C3DVector Apply(const C3DVector& p) const
    {
        C3DVector out;
        rotation.Transform(&out, &p);
        return out + translation;
    }
};

// What ComputeViewTransform computes.
inline constexpr u32 kViewRotation = 2; // the relative rotation only
inline constexpr u32 kViewFull = 7;     // rotation, translation and scale

// Maps `frame`'s space into `reference`'s space; both world transforms are
// brought up to date first. kViewRotation gives the relative rotation alone
// (translation 0, scale 1); kViewFull also the translation and the relative
// scale (a world scale of 0 counts as 1); any other value the identity.
// Gives out.
C3DViewTransform* ComputeViewTransform(C3DViewTransform* out, const C3DFrame* reference,
                                       const C3DFrame* frame, u32 what);

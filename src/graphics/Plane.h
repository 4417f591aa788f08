#pragma once
// A plane as four floats {N.x, N.y, N.z, d}: the plane N·X = d, whose signed
// distance N·X - d is positive on its front (inner) side. Collision faces,
// their edges and convex volumes are lists of them.
#include "graphics/Vector.h"

struct CPlane
{
    float nx = 0.0f;
    float ny = 0.0f;
    float nz = 0.0f;
    float d = 0.0f;

    C3DVector Normal() const { return C3DVector(nx, ny, nz); }
    // N·X - d.
    float SignedDistance(const C3DVector& x) const { return nx * x.x + ny * x.y + nz * x.z - d; }
};

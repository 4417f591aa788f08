/*
 * Tightens an inverted box around the points in one pass, each axis on its own. Minimum and
 * maximum are tested separately because the first point has to set both corners.
 */
#include "graphics/BoundingBox.h"

#include <cfloat>

CBoundingBox ComputeBoundingBox(const std::vector<C3DVector>& points)
{
    CBoundingBox box;
    box.min = C3DVector(FLT_MAX, FLT_MAX, FLT_MAX);
    box.max = C3DVector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const C3DVector& p : points)
    {
        if (p.x > box.max.x)
            box.max.x = p.x;
        if (p.y > box.max.y)
            box.max.y = p.y;
        if (p.z > box.max.z)
            box.max.z = p.z;
        if (p.x < box.min.x)
            box.min.x = p.x;
        if (p.y < box.min.y)
            box.min.y = p.y;
        if (p.z < box.min.z)
            box.min.z = p.z;
    }
    return box;
}

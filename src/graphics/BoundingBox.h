#pragma once
// Axis-aligned bounds of a set of points, as the collision-tree builders take
// them from a mesh's vertex positions.
#include "graphics/Vector.h"

#include <vector>

// Minimum corner first, then maximum corner: six floats in all.
struct CBoundingBox
{
    C3DVector min;
    C3DVector max;
};

// The box of the points, by strict comparisons in order. No point (an empty
// vector) gives the inverted box: min 3.4028235e38 and max -3.4028235e38 on
// every axis, which callers read as "nothing inside".
CBoundingBox ComputeBoundingBox(const std::vector<C3DVector>& points);

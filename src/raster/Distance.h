#pragma once
// Shortest distances between two linear components in 3D (lines, rays and
// segments) with the parameters of the two closest points. Free functions
// without state. Directions are not checked: a zero first direction gives
// IEEE results where a routine divides by its squared length.
#include "graphics/Vector.h"

// The points origin + u direction: any u for a line, u >= 0 for a ray,
// 0 <= u <= 1 for a segment (direction runs from its start to its end).
struct CLinearComponent
{
    C3DVector origin;
    C3DVector direction;
};

// Each returns the distance between first(s) and second(t) and always writes
// s and t. Components closer to parallel than a determinant of 1e-5 are
// treated as parallel.
float LineLineDistance(const CLinearComponent* line0, const CLinearComponent* line1, float* s, float* t);
float LineRayDistance(const CLinearComponent* line, const CLinearComponent* ray, float* s, float* t);
float LineSegmentDistance(const CLinearComponent* line, const CLinearComponent* segment, float* s, float* t);
float RayRayDistance(const CLinearComponent* ray0, const CLinearComponent* ray1, float* s, float* t);
float RaySegmentDistance(const CLinearComponent* ray, const CLinearComponent* segment, float* s, float* t);

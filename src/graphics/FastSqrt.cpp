/*
 * Scales a vector to about unit length with one table lookup.
 */
#include "graphics/FastSqrt.h"

C3DVector NormalizeFast(const C3DVector& v) { return v * FastInvSqrt(v.SquaredLength()); }

#pragma once
// Table-driven square roots of the lighting and texture-coordinate stages:
// 16-bit table entries read from the start-up tables of MathTables and
// used as they are (no refinement step). The index keeps 11 mantissa bits of
// the argument, so a result is within 2^-12 of the exact one. Arguments are
// finite and >= 0.
#include "graphics/Vector.h"
#include "host/Types.h"

// 0 for 0; else sqrt(x) (exact for powers of four).
float FastSqrt(float x);
// 0 for 0; else 1/sqrt(x). For a power of four the exact
// result lies just outside the binade the exponent formula assumes; the
// table's entry for mantissa 0 holds 0xFFFF, so 1.0 gives 0x3F7FFF80 and 4.0
// gives 0.5 - 2^-18, never half the root.
float FastInvSqrt(float x);
// v × FastInvSqrt(|v|²); the zero vector stays zero, a unit vector stays unit
// to the table step.
C3DVector NormalizeFast(const C3DVector& v);

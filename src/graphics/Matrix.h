#pragma once
// A 3 by 3 rotation matrix, nine floats row by row (m00 m01 m02 m10 ...),
// acting on column vectors: Transform gives M·v. The matrix of a quaternion
// rotates a vector exactly as the quaternion does.
#include "graphics/Vector.h"

class CQuaternion;

class C3DMatrix
{
public:
    // The identity.
    C3DMatrix();
    C3DMatrix(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);
    // The three vectors become the columns.
    C3DMatrix(const C3DVector* c0, const C3DVector* c1, const C3DVector* c2);
    explicit C3DMatrix(const CQuaternion* q);

    // Rotation by angle about axis. The axis is normalised first; an axis
    // shorter than FLT_EPSILON gives the identity.
    C3DMatrix& FromAxisAngle(const C3DVector* axis, float angle);
    // Rz(c)·Ry(b)·Rx(a).
    C3DMatrix& FromEulerAngles(float a, float b, float c);
    // Columns r, v, d: local z maps to the unit direction d, local x to
    // r = d × up normalised and local y to d × r (the part of up
    // perpendicular to d, reversed). When up is nearly parallel to d, its
    // components rotated by one place stand in for it.
    C3DMatrix& LookAtBasis(const C3DVector* direction, const C3DVector* up);

    // out = M·in; out may be in.
    void Transform(C3DVector* out, const C3DVector* in) const;
    // Mᵀ·other: element (r, c) is the sum over k of M(k, r)·other(k, c). With
    // unit axes as columns, element (r, c) is this matrix's axis r dotted
    // with other's axis c.
    C3DMatrix TransposeMultiply(const C3DMatrix& other) const;

    float m[3][3];
};

// out = v·M, the vector as a row times the matrix: for a rotation matrix the
// inverse rotation. out may be v.
void TransformVectorMatrix3(C3DVector* out, const C3DMatrix* matrix, const C3DVector* v);

// The zero guards of the frame hierarchy: a product or quotient that comes
// out exactly 0.0 is replaced by 1.0.
void ComposeScale(float* out, const float* a, const float* b);
void RelativeScale(float* out, const float* a, const float* b);

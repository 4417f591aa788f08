#pragma once
// Rotation quaternions (x, y, z, w), w being the scalar part. Products are
// Hamilton products; a vector v is rotated by q as the vector part of
// q·(v, 0)·conj(q). Rotations are expected to be unit quaternions and are
// inverted by conjugation; nothing here normalises. Angles are in radians.
#include "graphics/Vector.h"

class C3DMatrix;

class CQuaternion
{
public:
    // The identity (0, 0, 0, 1).
    CQuaternion() = default;
    CQuaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    CQuaternion(const C3DVector& axis, float angle) { SetAxisAngle(axis, angle); }
    explicit CQuaternion(const C3DMatrix& m) { SetFromMatrix(m); }
    // The matrix given row by row, m00 first.
    CQuaternion(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                float m22);
    // The matrix given by its three columns.
    CQuaternion(const C3DVector& c0, const C3DVector& c1, const C3DVector& c2);

    void Set(float x_, float y_, float z_, float w_)
    {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }

    // this·b.
    CQuaternion operator*(const CQuaternion& b) const;
    // conj(this)·b.
    CQuaternion ConjugateMultiply(const CQuaternion& b) const;

    // An axis shorter than FLT_EPSILON gives the identity; the axis need not
    // be of unit length.
    void SetAxisAngle(const C3DVector& axis, float angle);
    void SetFromMatrix(const C3DMatrix& m);
    // The rotation whose local z axis points along direction, with up as in
    // C3DMatrix::LookAtBasis.
    void SetFromDirection(const C3DVector* direction, const C3DVector* up);
    // qz(c)·qy(b)·qx(a): about x first, then y, then z.
    void FromEulerAngles(float a, float b, float c);

    bool operator==(const CQuaternion&) const = default;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

inline CQuaternion Conjugate(const CQuaternion& q) { return CQuaternion(-q.x, -q.y, -q.z, q.w); }

// out = q·v·conj(q), both products in full, q not normalised.
void QuaternionRotate(C3DVector* out, const CQuaternion* q, const C3DVector* v);
// out = conj(q)·v·q.
void QuaternionInverseRotate(C3DVector* out, const CQuaternion* q, const C3DVector* v);

// Spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc;
// the result is not renormalised.
void QuaternionSlerp(CQuaternion* out, const CQuaternion* a, const CQuaternion* b, float t);
// As QuaternionSlerp, with spin extra half turns along the way.
void QuaternionSlerpSpin(CQuaternion* out, const CQuaternion* a, const CQuaternion* b, float t, int spin);
// Exponential of the pure quaternion (v.x, v.y, v.z, 0); v.w is ignored.
void QuaternionExp(CQuaternion* out, const CQuaternion* v);
// Logarithm of a unit quaternion: a pure quaternion.
void QuaternionLog(CQuaternion* out, const CQuaternion* q);

/*
 * Builds 3 by 3 rotation matrices from quaternions, axis and angle, Euler angles or a viewing
 * direction, and applies them to vectors. Column-vector and row-vector products are both provided;
 * for a rotation the second undoes the first, so no inverse is ever computed. The builders that
 * can meet a degenerate direction fall back to the identity, and two scale helpers replace a zero
 * result with 1.
 */
#include "graphics/Matrix.h"

#include "graphics/Quaternion.h"

#include <cfloat>
#include <cmath>

namespace
{

C3DVector Cross(const C3DVector& a, const C3DVector& b)
{
    return C3DVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

} // namespace

C3DMatrix::C3DMatrix() : m{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}} {}

C3DMatrix::C3DMatrix(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                     float m22)
    : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}
{
}

C3DMatrix::C3DMatrix(const C3DVector* c0, const C3DVector* c1, const C3DVector* c2)
    : m{{c0->x, c1->x, c2->x}, {c0->y, c1->y, c2->y}, {c0->z, c1->z, c2->z}}
{
}

// Expects a unit quaternion, since the diagonal relies on x² + y² + z² + w² = 1. A quarter turn
// about z has z = w = √½: m[0][0] is 1 - 2 × ½ = 0, m[0][1] is -1 and m[1][0] is 1, so x turns
// into y.
C3DMatrix::C3DMatrix(const CQuaternion* q)
{
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    m[0][1] = 2.0f * (x * y - w * z);
    m[0][2] = 2.0f * (x * z + w * y);
    m[1][0] = 2.0f * (x * y + w * z);
    m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    m[1][2] = 2.0f * (y * z - w * x);
    m[2][0] = 2.0f * (x * z - w * y);
    m[2][1] = 2.0f * (y * z + w * x);
    m[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

C3DMatrix& C3DMatrix::FromAxisAngle(const C3DVector* axis, float angle)
{
    const float len = std::sqrt(axis->SquaredLength());
    if (len < FLT_EPSILON)
    {
        // A zero axis would give a matrix of NaNs; no rotation is the answer
        // the quaternion form gives too.
        *this = C3DMatrix();
        return *this;
    }
    // The formula below holds for a unit axis. For z and a quarter turn, c = 0, s = 1 and t = 1,
    // which gives m[0][1] = -1, m[1][0] = 1 and m[2][2] = 1.
    const float x = axis->x / len, y = axis->y / len, z = axis->z / len;
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    m[0][0] = x * x * t + c;
    m[0][1] = x * y * t - z * s;
    m[0][2] = x * z * t + y * s;
    m[1][0] = x * y * t + z * s;
    m[1][1] = y * y * t + c;
    m[1][2] = y * z * t - x * s;
    m[2][0] = x * z * t - y * s;
    m[2][1] = y * z * t + x * s;
    m[2][2] = z * z * t + c;
    return *this;
}

// The angles are in radians. Acting on a column vector, the turn about x comes first, then y, then
// z; swapping the products changes the result.
C3DMatrix& C3DMatrix::FromEulerAngles(float a, float b, float c)
{
    const float ca = std::cos(a), sa = std::sin(a);
    const float cb = std::cos(b), sb = std::sin(b);
    const float cc = std::cos(c), sc = std::sin(c);
    const C3DMatrix rx(1.0f, 0.0f, 0.0f, 0.0f, ca, -sa, 0.0f, sa, ca);
    const C3DMatrix ry(cb, 0.0f, sb, 0.0f, 1.0f, 0.0f, -sb, 0.0f, cb);
    const C3DMatrix rz(cc, -sc, 0.0f, sc, cc, 0.0f, 0.0f, 0.0f, 1.0f);
    C3DMatrix zy;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            zy.m[r][k] = rz.m[r][0] * ry.m[0][k] + rz.m[r][1] * ry.m[1][k] + rz.m[r][2] * ry.m[2][k];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            m[r][k] = zy.m[r][0] * rx.m[0][k] + zy.m[r][1] * rx.m[1][k] + zy.m[r][2] * rx.m[2][k];
    return *this;
}

C3DMatrix& C3DMatrix::LookAtBasis(const C3DVector* direction, const C3DVector* up)
{
    const float dlen = std::sqrt(direction->SquaredLength());
    // Written as a negated comparison so that a NaN length also takes this branch.
    if (!(dlen >= FLT_EPSILON))
    {
        // No direction to look along: keep the identity rather than NaNs.
        *this = C3DMatrix();
        return *this;
    }
    const C3DVector d = *direction * (1.0f / dlen);
    C3DVector r = Cross(d, *up);
    if (r.SquaredLength() < 1e-5f)
        r = Cross(d, C3DVector(up->y, up->z, up->x));
    if (r.SquaredLength() < 1e-5f)
    {
        // Both forms of up lie along d (up zero, or up and d both along
        // (1, 1, 1)): any perpendicular will do; take the one from the world
        // axis least aligned with d.
        const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
        const C3DVector axis = ax <= ay && ax <= az ? C3DVector(1.0f, 0.0f, 0.0f)
                               : ay <= az           ? C3DVector(0.0f, 1.0f, 0.0f)
                                                    : C3DVector(0.0f, 0.0f, 1.0f);
        // The smallest component of a unit d is at most 1/√3, so this product has a squared length
        // of at least 2/3 and the division below is sound.
        r = Cross(d, axis);
    }
    r *= 1.0f / std::sqrt(r.SquaredLength());
    // d and r are perpendicular unit vectors, so v needs no normalising. r × v gives d again,
    // which makes the basis a pure rotation without mirroring.
    const C3DVector v = Cross(d, r);
    *this = C3DMatrix(&r, &v, &d);
    return *this;
}

void C3DMatrix::Transform(C3DVector* out, const C3DVector* in) const
{
    const C3DVector v = *in;
    *out = C3DVector(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, //
                     m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z, //
                     m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

// For a rotation the transpose is the inverse, so this gives other as seen from this matrix's
// axes.
C3DMatrix C3DMatrix::TransposeMultiply(const C3DMatrix& other) const
{
    C3DMatrix out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = m[0][r] * other.m[0][c] + m[1][r] * other.m[1][c] + m[2][r] * other.m[2][c];
    return out;
}

// When the matrix has unit axes as columns, each output component is v dotted with one of them,
// that is v's coordinates in that basis.
void TransformVectorMatrix3(C3DVector* out, const C3DMatrix* matrix, const C3DVector* v)
{
    const C3DVector a = *v;
    const float(&m)[3][3] = matrix->m;
    *out = C3DVector(a.x * m[0][0] + a.y * m[1][0] + a.z * m[2][0], //
                     a.x * m[0][1] + a.y * m[1][1] + a.z * m[2][1], //
                     a.x * m[0][2] + a.y * m[1][2] + a.z * m[2][2]);
}

void ComposeScale(float* out, const float* a, const float* b)
{
    // The guard also catches a product too small for a float: 1e-30 × 1e-30 underflows to 0 and
    // becomes 1.
    const float s = *a * *b;
    *out = s == 0.0f ? 1.0f : s;
}

void RelativeScale(float* out, const float* a, const float* b)
{
    // The quotient is b / a: 2 and 6 give 3. The guard looks at the result alone, so a must not be
    // zero.
    const float s = (1.0f / *a) * *b;
    *out = s == 0.0f ? 1.0f : s;
}

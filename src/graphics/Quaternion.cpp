/*
 * Builds rotation quaternions from axes, matrices and Euler angles, then rotates vectors and
 * interpolates with them. Input given as a matrix or a direction ends in SetFromMatrix, while the
 * Euler form goes through SetAxisAngle and the Hamilton product. The free functions keep no state,
 * and both slerps share Dot4 and Blend. Inverting by conjugation holds for unit quaternions, so
 * callers must keep their inputs at unit length.
 */
#include "graphics/Quaternion.h"

#include "graphics/Matrix.h"

#include <cfloat>
#include <cmath>

CQuaternion::CQuaternion(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                         float m22)
{
    SetFromMatrix(C3DMatrix(m00, m01, m02, m10, m11, m12, m20, m21, m22));
}

CQuaternion::CQuaternion(const C3DVector& c0, const C3DVector& c1, const C3DVector& c2)
{
    SetFromMatrix(C3DMatrix(&c0, &c1, &c2));
}

CQuaternion CQuaternion::operator*(const CQuaternion& b) const
{
    return CQuaternion(w * b.x + x * b.w + y * b.z - z * b.y, //
                       w * b.y - x * b.z + y * b.w + z * b.x, //
                       w * b.z + x * b.y - y * b.x + z * b.w, //
                       w * b.w - x * b.x - y * b.y - z * b.z);
}

// For unit quaternions this is the turn that leads from this to b: this multiplied by the result
// gives b back.
CQuaternion CQuaternion::ConjugateMultiply(const CQuaternion& b) const { return Conjugate(*this) * b; }

void CQuaternion::SetAxisAngle(const C3DVector& axis, float angle)
{
    const float len = std::sqrt(axis.SquaredLength());
    if (len < FLT_EPSILON)
    {
        Set(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    const float h = angle * 0.5f;
    // Dividing by the length lets the axis come unnormalised. Axis (0, 0, 2) with angle pi/2 gives
    // h = 0.785 and k = 0.707 / 2 = 0.354, hence z = 0.707 and w = 0.707.
    const float k = std::sin(h) / len;
    Set(axis.x * k, axis.y * k, axis.z * k, std::cos(h));
}

void CQuaternion::SetFromMatrix(const C3DMatrix& matrix)
{
    const auto& m = matrix.m;
    const float tr = m[0][0] + m[1][1] + m[2][2];
    // For a rotation the trace is 4w² - 1, so a positive trace means |w| > 0.5 and dividing by it
    // is accurate; s is 2w and f is 1/(4w).
    if (tr > 0.0f)
    {
        const float s = std::sqrt(tr + 1.0f);
        w = s * 0.5f;
        const float f = 0.5f / s;
        x = (m[2][1] - m[1][2]) * f;
        y = (m[0][2] - m[2][0]) * f;
        z = (m[1][0] - m[0][1]) * f;
        return;
    }
    // The largest diagonal element picks the component computed from the
    // square root; ties keep the lower index.
    int i = 0;
    if (m[1][1] > m[0][0])
        i = 1;
    if (m[2][2] > m[i][i])
        i = 2;
    // j and k follow i cyclically, which keeps the sign of the difference for w right. A half turn
    // about x, diagonal (1, -1, -1), has trace -1 and i = 0: s = sqrt(1 + 2 + 1) = 2, so x = 1 and
    // w = 0, which could not have served as divisor.
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    float q[3];
    const float s = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0f);
    q[i] = s * 0.5f;
    const float f = 0.5f / s;
    q[j] = (m[j][i] + m[i][j]) * f;
    q[k] = (m[k][i] + m[i][k]) * f;
    w = (m[k][j] - m[j][k]) * f;
    x = q[0];
    y = q[1];
    z = q[2];
}

void CQuaternion::SetFromDirection(const C3DVector* direction, const C3DVector* up)
{
    C3DMatrix m;
    m.LookAtBasis(direction, up);
    SetFromMatrix(m);
}

void CQuaternion::FromEulerAngles(float a, float b, float c)
{
    const CQuaternion qx(C3DVector(1.0f, 0.0f, 0.0f), a);
    const CQuaternion qy(C3DVector(0.0f, 1.0f, 0.0f), b);
    const CQuaternion qz(C3DVector(0.0f, 0.0f, 1.0f), c);
    *this = qz * qy * qx;
}

void QuaternionRotate(C3DVector* out, const CQuaternion* q, const C3DVector* v)
{
    // The scalar part of r is zero up to rounding and is dropped. A q of length L scales the
    // result by L².
    const CQuaternion r = (*q * CQuaternion(v->x, v->y, v->z, 0.0f)) * Conjugate(*q);
    *out = C3DVector(r.x, r.y, r.z);
}

void QuaternionInverseRotate(C3DVector* out, const CQuaternion* q, const C3DVector* v)
{
    const CQuaternion r = (Conjugate(*q) * CQuaternion(v->x, v->y, v->z, 0.0f)) * *q;
    *out = C3DVector(r.x, r.y, r.z);
}

namespace
{

float Dot4(const CQuaternion& a, const CQuaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

void Blend(CQuaternion* out, const CQuaternion& a, float wa, const CQuaternion& b, float wb)
{
    out->Set(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w);
}

constexpr float kPi = 3.14159265358979323846f;

} // namespace

void QuaternionSlerp(CQuaternion* out, const CQuaternion* a, const CQuaternion* b, float t)
{
    float c = Dot4(*a, *b);
    // q and -q are the same rotation; a negative dot product means -b is nearer to a, so b's
    // weight is negated below. With c no longer negative, theta is at most pi/2.
    const bool flip = c < 0.0f;
    if (flip)
        c = -c;
    float wa;
    float wb;
    // Near c = 1 the divisor sin(theta) vanishes, so the weights turn linear; a c rounded above 1,
    // outside the domain of acos, lands there too. For theta = pi/4 and t = 0.5 both weights are
    // 0.383 / 0.707 = 0.541.
    if (1.0f - c > FLT_EPSILON)
    {
        const float theta = std::acos(c);
        const float s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    else
    {
        wa = 1.0f - t;
        wb = t;
    }
    if (flip)
        wb = -wb;
    const CQuaternion qa = *a;
    const CQuaternion qb = *b;
    Blend(out, qa, wa, qb, wb);
}

void QuaternionSlerpSpin(CQuaternion* out, const CQuaternion* a, const CQuaternion* b, float t, int spin)
{
    float c = Dot4(*a, *b);
    const bool flip = c < 0.0f;
    if (flip)
        c = -c;
    float wa;
    float wb;
    if (1.0f - c >= 1e-7f)
    {
        const float theta = std::acos(c);
        const float s = std::sin(theta);
        // Spin 0 gives the plain slerp weights. At t = 1 with spin 1, wa is sin(-pi) / s, about 0,
        // and wb is sin(theta + pi) / s = -1: the path ends at -b, the same rotation as b. The
        // linear branch below ignores spin.
        const float phi = theta + static_cast<float>(spin) * kPi;
        wa = std::sin(theta - t * phi) / s;
        wb = std::sin(t * phi) / s;
    }
    else
    {
        wa = 1.0f - t;
        wb = t;
    }
    if (flip)
        wb = -wb;
    const CQuaternion qa = *a;
    const CQuaternion qb = *b;
    Blend(out, qa, wa, qb, wb);
}

void QuaternionExp(CQuaternion* out, const CQuaternion* v)
{
    // theta is half the rotation angle: v = (pi/4, 0, 0) gives x = w = 0.707, a quarter turn about
    // x. The factor 1 is the limit of sin(theta) / theta at zero.
    const float theta = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    const float f = theta > FLT_EPSILON ? std::sin(theta) / theta : 1.0f;
    out->Set(v->x * f, v->y * f, v->z * f, std::cos(theta));
}

void QuaternionLog(CQuaternion* out, const CQuaternion* q)
{
    const float r = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z);
    // atan2 depends on the ratio of r to w, so a w rounded slightly above 1 does no harm, as it
    // would with acos. Both (0, 0, 0, 1) and (0, 0, 0, -1) give the zero quaternion.
    const float f = r > 0.0f ? std::atan2(r, q->w) / r : 0.0f;
    out->Set(q->x * f, q->y * f, q->z * f, 0.0f);
}

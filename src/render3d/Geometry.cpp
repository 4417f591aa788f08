#include "render3d/Geometry.h"

#include <cmath>

namespace
{
C3DVector Cross(const C3DVector& a, const C3DVector& b)
{
    return C3DVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

constexpr float kFloatEpsilon = 1.1920929e-07f;

} // namespace

CHitPoint IntersectRayTriangle(const C3DVector& p, const C3DVector& q, const C3DVector& v0, const C3DVector& v1,
                               const C3DVector& v2, u32 facingMask)
{
    CHitPoint miss;
    miss.point = p;
    const C3DVector e1 = v1 - v0;
    const C3DVector e2 = v2 - v0;
    const C3DVector d = q - p;
    const C3DVector pv = Cross(d, e2);
    const float det = DotProduct(pv, e1);
    const u32 allowed = det <= 0.0f ? (facingMask & kHitBack) : (facingMask & kHitFront);
    if (!allowed)
        return miss;
    if (std::fabs(det) <= kFloatEpsilon)
        return miss;
    const float inv = 1.0f / det;
    const C3DVector s = p - v0;
    const float u = DotProduct(s, pv) * inv;
    if (u < 0.0f || u > 1.0f)
        return miss;
    const C3DVector qv = Cross(s, e1);
    const float v = DotProduct(d, qv) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return miss;
    const float t = DotProduct(e2, qv) * inv;
    if (t < 0.0f || t > 1.0f)
        return miss;
    CHitPoint hit;
    hit.point = p + d * t;
    hit.code = allowed | kHitInsideFace;
    return hit;
}

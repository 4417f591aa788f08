#include "render3d/Geometry.h"

#include "graphics/ViewTransform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
C3DVector Cross(const C3DVector& a, const C3DVector& b)
{
    return C3DVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

constexpr float kFloatEpsilon = 1.1920929e-07f;

// Rectangle corners are lifted to this 1/z: depth 10,000.
constexpr float kLiftRhw = 0.0001f;

// Screen coordinates near a camera's near plane can reach any size; they
// are bounded here, well inside 32 bits, so that the truncation and the
// one-pixel margin stay defined.
constexpr float kScreenLimit = 1073741824.0f; // 2^30

i32 TruncateScreen(float v)
{
    if (!(v > -kScreenLimit)) // NaN too
        return -static_cast<i32>(kScreenLimit);
    if (v > kScreenLimit)
        return static_cast<i32>(kScreenLimit);
    return static_cast<i32>(v);
}

// Integer bounds of projected points.
struct ScreenBounds
{
    i32 minX = std::numeric_limits<i32>::max();
    i32 maxX = -std::numeric_limits<i32>::max();
    i32 minY = std::numeric_limits<i32>::max();
    i32 maxY = -std::numeric_limits<i32>::max();

    void Add(const C3DCamera& camera, const C3DVector& p)
    {
        C3DVector screen;
        camera.Project(&screen, &p);
        const i32 x = TruncateScreen(screen.x);
        const i32 y = TruncateScreen(screen.y);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
};

// Edges inclusive, as the cameras' clip rectangles are.
bool Overlap(const CRect& a, const CRect& b)
{
    return !(b.top > a.bottom || b.bottom < a.top || b.right < a.left || b.left > a.right);
}

CRect Intersection(const CRect& a, const CRect& b)
{
    return CRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom));
}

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

CRect ProjectCameraRect(const C3DCamera& viewer, const C3DCamera& source, const CRect& rect)
{
    C3DViewTransform transform;
    ComputeViewTransform(&transform, &viewer.frame, &source.frame, kViewFull);
    const float left = static_cast<float>(rect.left), top = static_cast<float>(rect.top);
    const float right = static_cast<float>(rect.right), bottom = static_cast<float>(rect.bottom);
    const C3DVector screen[4] = {C3DVector(left, top, kLiftRhw), C3DVector(right, top, kLiftRhw),
                                 C3DVector(right, bottom, kLiftRhw), C3DVector(left, bottom, kLiftRhw)};
    C3DVector corners[4];
    bool front[4];
    bool anyFront = false;
    ScreenBounds bounds;
    for (int k = 0; k < 4; ++k)
    {
        C3DVector lifted;
        source.Unproject(&lifted, &screen[k]);
        corners[k] = transform.Apply(lifted);
        front[k] = (viewer.GetClipCode(&corners[k]) & kClipNear) == 0;
        if (front[k])
        {
            bounds.Add(viewer, corners[k]);
            anyFront = true;
        }
    }
    if (!anyFront)
        return CRect(0, 0, 0, 0);

    // Each edge from a corner in front to one behind adds the point where it
    // meets the near plane.
    const float nearZ = viewer.nearPlane;
    for (int k = 0; k < 4; ++k)
    {
        if (front[k])
            continue;
        const C3DVector& behind = corners[k];
        for (const int n : {(k + 3) % 4, (k + 1) % 4})
        {
            if (!front[n])
                continue;
            const C3DVector& inFront = corners[n];
            const float t = (nearZ - inFront.z) / (behind.z - inFront.z);
            C3DVector crossing = inFront + (behind - inFront) * t;
            crossing.z = nearZ;
            bounds.Add(viewer, crossing);
        }
    }
    return CRect(bounds.minX - 1, bounds.minY - 1, bounds.maxX + 1, bounds.maxY + 1);
}

std::pair<CRect, bool> VisibleCameraRect(const C3DCamera& a, const C3DCamera& b)
{
    const std::pair<CRect, bool> none{CRect(0, 0, 0, 0), false};
    // The all-zero rectangle is the answer for a rectangle wholly behind the
    // viewer (any projected one is at least three pixels wide): read as a
    // pixel at (0, 0) it would make a face behind the view count as shown.
    const CRect zero(0, 0, 0, 0);
    const CRect onB = ProjectCameraRect(b, a, a.clipRect);
    if (onB == zero || !Overlap(onB, b.clipRect))
        return none;
    const CRect seen = Intersection(onB, b.clipRect);
    const CRect onA = ProjectCameraRect(a, b, seen);
    if (onA == zero || !Overlap(onA, a.clipRect))
        return none;
    return {Intersection(onA, a.clipRect), true};
}

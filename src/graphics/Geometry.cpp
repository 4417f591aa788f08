/*
 * Tests lines and segments against a triangle, and works out which part of one camera's clip
 * rectangle another camera sees. The four public triangle queries share TriangleTest and differ in
 * the range they allow for t and in whether they build a point. The rectangle queries lift corners
 * through the source camera, move them into the viewer's space, cut edges at the near plane and
 * gather integer bounds of the projections. VisibleCameraRect makes that trip twice, there and
 * back, cutting to a clip rectangle after each. No state is kept between calls.
 */
#include "graphics/Geometry.h"

#include "graphics/DistanceQueries.h"

#include "graphics/GeometryQueries.h"
#include "graphics/ViewTransform.h"
#include "graphics/ScreenBounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Rectangle corners are lifted to this 1/z: depth 10,000.
constexpr float kLiftRhw = 0.0001f;

// Integer bounds of projected points.
struct ScreenBounds
{
    // Starts inverted, min above max, so the fields mean nothing until Add has run.
    // ProjectCameraRectIfInFront returns early when no corner is in front, and so never reads them
    // in that state.
    i32 minX = std::numeric_limits<i32>::max();
    i32 maxX = -std::numeric_limits<i32>::max();
    i32 minY = std::numeric_limits<i32>::max();
    i32 maxY = -std::numeric_limits<i32>::max();

    void Add(const C3DCamera& camera, const C3DVector& p)
    {
        C3DVector screen;
        camera.Project(&screen, &p);
        const i32 x = TruncateScreenCoordinate(screen.x);
        const i32 y = TruncateScreenCoordinate(screen.y);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
};

// Edges inclusive, as the cameras' clip rectangles are.
bool Overlap(const CRect& a, const CRect& b)
{
    // Sharing one edge pixel is enough: a.right = 10 with b.left = 10 passes, and Intersection
    // then gives left = right = 10.
    return !(b.top > a.bottom || b.bottom < a.top || b.right < a.left || b.left > a.right);
}

// Rectangles that do not overlap would come out with left greater than right or top greater than
// bottom, so VisibleCameraRect calls Overlap first.
CRect Intersection(const CRect& a, const CRect& b)
{
    return CRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom));
}

} // namespace

namespace
{
// What the triangle tests measure on the line p + d·t.
enum class TriangleRange
{
    Line,       // any t, the point computed
    LineNoPoint, // stop after the u and v tests
    Segment,    // 0 <= t <= 1
};

// The facing bit that allowed the hit (0 for none), and t. Every test is
// written so that a NaN (a damaged corner or ray) fails it: a miss.
u32 TriangleTest(const C3DVector& p, const C3DVector& d, const C3DVector& v0, const C3DVector& v1,
                 const C3DVector& v2, u32 facingMask, TriangleRange range, float* tOut)
{
    const C3DVector e1 = v1 - v0;
    const C3DVector e2 = v2 - v0;
    // Solves p + d·t = v0 + e1·u + e2·v by Cramer's rule. With v0 (0,0,0), v1 (1,0,0), v2 (0,1,0),
    // p (0.25,0.25,-1) and d (0,0,2), pv is (-2,0,0) and det is -2, a back face; then u = v = 0.25
    // and t = 0.5, so the point is (0.25,0.25,0).
    const C3DVector pv = CrossProduct(d, e2);
    const float det = DotProduct(pv, e1);
    // The sign of det alone picks the face, so the mask can reject it before the division. A NaN
    // det takes the front branch and is stopped by the epsilon test.
    const u32 allowed = det <= 0.0f ? (facingMask & kHitBack) : (facingMask & kHitFront);
    if (!allowed)
        return 0;
    if (!(std::fabs(det) > kGeometryEpsilon))
        return 0;
    const float inv = 1.0f / det;
    const C3DVector s = p - v0;
    const float u = DotProduct(s, pv) * inv;
    if (!(u >= 0.0f && u <= 1.0f))
        return 0;
    const C3DVector qv = CrossProduct(s, e1);
    const float v = DotProduct(d, qv) * inv;
    // v needs no upper test of its own, because u is already known to be at least 0.
    if (!(v >= 0.0f && u + v <= 1.0f))
        return 0;
    // tOut stays unwritten on this path; LineCrossesTriangle passes an uninitialised t and never
    // reads it.
    if (range == TriangleRange::LineNoPoint)
        return allowed;
    const float t = DotProduct(e2, qv) * inv;
    // The whole line accepts t below 0 or above 1, so only NaN has to be refused there; the
    // negated range test refuses it for segments.
    if (range == TriangleRange::Segment ? !(t >= 0.0f && t <= 1.0f) : std::isnan(t))
        return 0;
    *tOut = t;
    return allowed;
}

CHitPoint TriangleHit(const C3DVector& p, const C3DVector& q, const C3DVector& v0, const C3DVector& v1,
                      const C3DVector& v2, u32 facingMask, TriangleRange range)
{
    // Left unnormalised so that t = 0 is p and t = 1 is q, which the Segment range depends on.
    const C3DVector d = q - p;
    float t = 0.0f;
    const u32 allowed = TriangleTest(p, d, v0, v1, v2, facingMask, range, &t);
    CHitPoint hit;
    hit.point = p;
    if (allowed)
    {
        hit.point = p + d * t;
        hit.code = allowed | kHitInsideFace;
    }
    return hit;
}
} // namespace

CHitPoint IntersectRayTriangle(const C3DVector& p, const C3DVector& q, const C3DVector& v0, const C3DVector& v1,
                               const C3DVector& v2, u32 facingMask)
{
    return TriangleHit(p, q, v0, v1, v2, facingMask, TriangleRange::Segment);
}

CHitPoint IntersectLineTriangle(const C3DVector& p, const C3DVector& q, const C3DVector& v0, const C3DVector& v1,
                                const C3DVector& v2, u32 facingMask)
{
    return TriangleHit(p, q, v0, v1, v2, facingMask, TriangleRange::Line);
}

bool LineCrossesTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& v0, const C3DVector& v1,
                         const C3DVector& v2, u32 facingMask)
{
    float t;
    return TriangleTest(p0, p1 - p0, v0, v1, v2, facingMask, TriangleRange::LineNoPoint, &t) != 0;
}

bool SegmentCrossesTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& v0, const C3DVector& v1,
                            const C3DVector& v2, u32 facingMask)
{
    float t;
    return TriangleTest(p0, p1 - p0, v0, v1, v2, facingMask, TriangleRange::Segment, &t) != 0;
}

namespace
{
// ProjectCameraRect, and whether some corner lay in front of the viewer's
// near plane (when none did the rectangle has all fields 0).
std::pair<CRect, bool> ProjectCameraRectIfInFront(const C3DCamera& viewer, const C3DCamera& source,
                                                  const CRect& rect)
{
    C3DViewTransform transform;
    ComputeViewTransform(&transform, &viewer.frame, &source.frame, kViewFull);
    const float left = static_cast<float>(rect.left), top = static_cast<float>(rect.top);
    const float right = static_cast<float>(rect.right), bottom = static_cast<float>(rect.bottom);
    // Listed in order round the rectangle, so that neighbours in the array share an edge; the
    // near-plane loop relies on this. The third component carries 1/z, not a depth.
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
        return {CRect(0, 0, 0, 0), false};

    // Each edge from a corner in front to one behind adds the point where it
    // meets the near plane.
    const float nearZ = viewer.nearPlane;
    for (int k = 0; k < 4; ++k)
    {
        if (front[k])
            continue;
        const C3DVector& behind = corners[k];
        // The two neighbours of corner k, wrapping round: for k = 0 they are 1 and 3. Starting
        // only from corners behind the plane visits each crossing edge once.
        for (const int n : {(k + 1) % 4, (k + 3) % 4})
        {
            if (!front[n])
                continue;
            const C3DVector& inFront = corners[n];
            // The fraction of the way from the front corner to the one behind: with nearZ 1,
            // inFront.z 5 and behind.z -3, t is -4 / -8 = 0.5.
            const float t = (nearZ - inFront.z) / (behind.z - inFront.z);
            C3DVector crossing = inFront + (behind - inFront) * t;
            // The interpolation can round slightly off the plane, so z is set to the exact value
            // before projecting.
            crossing.z = nearZ;
            bounds.Add(viewer, crossing);
        }
    }
    return {CRect(WidenSaturating(bounds.minX, -1), WidenSaturating(bounds.minY, -1), WidenSaturating(bounds.maxX, 1), WidenSaturating(bounds.maxY, 1)),
            true};
}

} // namespace

CRect ProjectCameraRect(const C3DCamera& viewer, const C3DCamera& source, const CRect& rect)
{
    return ProjectCameraRectIfInFront(viewer, source, rect).first;
}

std::pair<CRect, bool> VisibleCameraRect(const C3DCamera& a, const C3DCamera& b)
{
    const std::pair<CRect, bool> none{CRect(0, 0, 0, 0), false};
    // A rectangle wholly behind the other camera shows nothing: its all-zero
    // answer, read as the pixel (0, 0), would make a face behind the view
    // count as shown.
    const auto [onB, onBInFront] = ProjectCameraRectIfInFront(b, a, a.clipRect);
    if (!onBInFront || !Overlap(onB, b.clipRect))
        return none;
    const CRect seen = Intersection(onB, b.clipRect);
    // The roles swap here, since seen is in b's pixels. Each trip returns a bounding box with a
    // margin, which can reach past a's clip rectangle, hence the second cut.
    const auto [onA, onAInFront] = ProjectCameraRectIfInFront(a, b, seen);
    if (!onAInFront || !Overlap(onA, a.clipRect))
        return none;
    return {Intersection(onA, a.clipRect), true};
}

void RectCopy(CRect* dest, const CRect* src)
{
    dest->top = src->top;
    dest->bottom = src->bottom;
    dest->right = src->right;
    dest->left = src->left;
}

std::pair<C3DVector, C3DVector> ClosestPointsSegmentTriangle(const C3DVector& a0, const C3DVector& a1,
                                                             const C3DVector& b0, const C3DVector& b1,
                                                             const C3DVector& b2)
{
    const C3DSegment seg{a0, a1 - a0};
    const C3DTriangle tri{b0, b1 - b0, b2 - b0};
    float r = 0.0f, s = 0.0f, t = 0.0f;
    SegmentTriangleDistanceSquared(&seg, &tri, &r, &s, &t);
    // The query reports parameters rather than points: r runs from a0 to a1, while s and t run
    // along the triangle's edges from b0 to b1 and b0 to b2.
    return {a0 + (a1 - a0) * r, b0 + (b1 - b0) * s + (b2 - b0) * t};
}

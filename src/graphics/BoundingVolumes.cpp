/*
 * Carries boxes, points and spheres between frame spaces through world space, and projects them on
 * a camera's screen. The public functions first update the frames' world transforms, since the
 * helpers read the world scale, rotation and position as they stand. Axis-aligned boxes travel as
 * eight corners that are bounded again, oriented boxes as a centre, three turned axes and rescaled
 * half-extents. The screen rectangle is built from projected corners, with the near-plane
 * crossings of box edges standing in for corners that lie too close.
 */
#include "graphics/BoundingVolumes.h"

#include "graphics/Frame.h"
#include "graphics/Matrix.h"
#include "graphics/Quaternion.h"
#include "graphics/ScreenBounds.h"
#include "graphics/ViewTransform.h"

#include <cfloat>
#include <cmath>

namespace
{
// Scale, then rotation, then translation. ToLocal undoes them in the opposite order, so a change
// to one must be mirrored in the other. The frame's world transform must already be up to date.
C3DVector ToWorld(const C3DFrame* f, const C3DVector& p)
{
    const C3DVector scaled = p * f->worldScale;
    C3DVector out;
    QuaternionRotate(&out, &f->worldRotation, &scaled);
    return out + f->worldPosition;
}

// Divides by the world scale, which must therefore not be zero.
C3DVector ToLocal(const C3DFrame* f, const C3DVector& p)
{
    const C3DVector offset = p - f->worldPosition;
    C3DVector out;
    QuaternionInverseRotate(&out, &f->worldRotation, &offset);
    return out * (1.0f / f->worldScale);
}

// A half-extent or radius times a scale factor, by the frames' zero rule.
float CarryLength(float length, float factor)
{
    float out;
    // A zero length enters as 1, so a flat box side carried with factor 2 comes out as 2 and not
    // 0.
    const float base = length == 0.0f ? 1.0f : length;
    ComposeScale(&out, &base, &factor);
    return out;
}

// The bounds of the eight corners of box, each carried by `carry`.
template <typename Carry> CBoundingBox CarryCorners(const CBoundingBox& box, Carry carry)
{
    C3DVector corners[8];
    // The bits of i pick the side per axis: i = 5 (binary 101) is max x, min y, max z. Bounding
    // the carried corners again can enlarge the box: a unit cube turned 45 degrees about z becomes
    // about 1.414 wide in x and y, and carrying it back does not shrink it.
    for (int i = 0; i < 8; ++i)
        corners[i] = carry(C3DVector((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                     (i & 4) ? box.max.z : box.min.z));
    return BoundingBoxOfPoints(corners);
}

// The box with its axes turned by `turn`, its half-extents times `factor`
// (the zero rule each time) and its centre carried by `carry`.
template <typename Turn, typename Carry>
COrientedBox CarryBox(const COrientedBox& box, Turn turn, float factor, Carry carry)
{
    // The axes are turned but not scaled, so they keep their length; the scale goes into the
    // half-extents alone.
    return COrientedBox(carry(box.centre), turn(box.axis0), turn(box.axis1), turn(box.axis2),
                        CarryLength(box.ex, factor), CarryLength(box.ey, factor), CarryLength(box.ez, factor));
}

C3DVector Rotated(const CQuaternion& q, const C3DVector& v)
{
    C3DVector out;
    QuaternionRotate(&out, &q, &v);
    return out;
}

C3DVector InverseRotated(const CQuaternion& q, const C3DVector& v)
{
    C3DVector out;
    QuaternionInverseRotate(&out, &q, &v);
    return out;
}

void Widen(float bounds[4], float x, float y)
{
    if (x < bounds[0])
        bounds[0] = x;
    if (x > bounds[1])
        bounds[1] = x;
    if (y < bounds[2])
        bounds[2] = y;
    if (y > bounds[3])
        bounds[3] = y;
}
} // namespace

CBoundingBox TransformBoundingBox(const C3DFrame* a, const C3DFrame* b, const CBoundingBox& box)
{
    a->UpdateWorldTransform();
    b->UpdateWorldTransform();
    return CarryCorners(box, [&](const C3DVector& p) { return ToLocal(a, ToWorld(b, p)); });
}

CBoundingBox BoundingBoxToWorld(const C3DFrame* frame, const CBoundingBox& box)
{
    frame->UpdateWorldTransform();
    return CarryCorners(box, [&](const C3DVector& p) { return ToWorld(frame, p); });
}

CBoundingBox BoundingBoxToLocal(const C3DFrame* frame, const CBoundingBox& box)
{
    frame->UpdateWorldTransform();
    return CarryCorners(box, [&](const C3DVector& p) { return ToLocal(frame, p); });
}

COrientedBox TransformOrientedBox(const C3DFrame* a, const C3DFrame* b, const COrientedBox& box)
{
    a->UpdateWorldTransform();
    b->UpdateWorldTransform();
    // The scale is applied in two steps because the zero rule acts at each one. With b's scale 2
    // and a's scale 4, a half-extent of 0 becomes 2 here and 0.5 below.
    COrientedBox out = CarryBox(
        box, [&](const C3DVector& v) { return InverseRotated(a->worldRotation, Rotated(b->worldRotation, v)); },
        b->worldScale, [&](const C3DVector& p) { return ToLocal(a, ToWorld(b, p)); });
    // Then the destination's 1/scale, by the same rule on the scaled values.
    return COrientedBox(out.centre, out.axis0, out.axis1, out.axis2, CarryLength(out.ex, 1.0f / a->worldScale),
                        CarryLength(out.ey, 1.0f / a->worldScale), CarryLength(out.ez, 1.0f / a->worldScale));
}

COrientedBox OrientedBoxToWorld(const C3DFrame* frame, const COrientedBox& box)
{
    frame->UpdateWorldTransform();
    return CarryBox(
        box, [&](const C3DVector& v) { return Rotated(frame->worldRotation, v); }, frame->worldScale,
        [&](const C3DVector& p) { return ToWorld(frame, p); });
}

COrientedBox OrientedBoxToLocal(const C3DFrame* frame, const COrientedBox& box)
{
    frame->UpdateWorldTransform();
    return CarryBox(
        box, [&](const C3DVector& v) { return InverseRotated(frame->worldRotation, v); }, 1.0f / frame->worldScale,
        [&](const C3DVector& p) { return ToLocal(frame, p); });
}

CPointResult ProjectFramePoint(const C3DCamera& camera, const C3DFrame* frame, const C3DVector& p)
{
    frame->UpdateWorldTransform();
    camera.frame.UpdateWorldTransform();
    const C3DVector inCamera = ToLocal(&camera.frame, ToWorld(frame, p));
    // Tests the near plane alone: a point beyond the far plane or off the sides is still
    // projected. The rejected result is the point in its own frame's space, not in camera space.
    if (camera.GetClipCode(&inCamera) & kClipNear)
        return {p, false};
    C3DVector screen;
    camera.Project(&screen, &inCamera);
    return {screen, true};
}

void ClipEdgeToNearPlane(const C3DCamera& camera, float bounds[4], const C3DVector& behind, const C3DVector& inFront)
{
    const float nearZ = camera.nearPlane;
    // The fraction of the way from inFront to behind. With the near plane at 1, inFront at z = 3
    // and behind at z = -1, t = -2 / -4 = 0.5. The two depths lie on different sides of the plane,
    // so the divisor is not zero.
    const float t = (nearZ - inFront.z) / (behind.z - inFront.z);
    C3DVector crossing = inFront + (behind - inFront) * t;
    // Interpolation can round z slightly off the plane; setting it keeps the projection's divisor
    // exact.
    crossing.z = nearZ;
    C3DVector screen;
    camera.Project(&screen, &crossing);
    Widen(bounds, screen.x, screen.y);
}

CScreenExtent ProjectBoxRectDepth(const C3DCamera& camera, const C3DFrame* frame, const COrientedBox& box)
{
    C3DViewTransform m;
    ComputeViewTransform(&m, &camera.frame, frame, kViewFull);
    // Packed as ClassifyBox reads it: translation, nine matrix entries row by row, then the scale.
    float transform[13] = {m.translation.x, m.translation.y, m.translation.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            transform[3 + 3 * r + c] = m.rotation.m[r][c];
    transform[12] = m.scale;
    const float record[16] = {box.centre.x, box.centre.y, box.centre.z, box.radius,  box.axis0.x, box.axis0.y,
                              box.axis0.z,  box.axis1.x,  box.axis1.y,  box.axis1.z, box.axis2.x, box.axis2.y,
                              box.axis2.z,  box.ex,       box.ey,       box.ez};
    const u32 code = camera.ClassifyBox(transform, record);
    if (code & kClipOutside)
        return {CRect(0, 0, 0, 0), -FLT_MAX, false};

    // Corner i takes the + side of axis k when bit k of i is set: the three
    // edge neighbours of corner i are i ^ 1, i ^ 2 and i ^ 4.
    C3DVector corners[8];
    bool behind[8] = {};
    float normalised[4] = {FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};
    float depth = -FLT_MAX;
    for (int i = 0; i < 8; ++i)
    {
        const C3DVector local = box.centre + box.axis0 * ((i & 1) ? box.ex : -box.ex) +
                                box.axis1 * ((i & 2) ? box.ey : -box.ey) + box.axis2 * ((i & 4) ? box.ez : -box.ez);
        corners[i] = m.Apply(local);
        // A code of 0 means the whole box lies inside the volume, so the near test for each corner
        // can be skipped.
        if (code != 0)
            behind[i] = (camera.GetClipCode(&corners[i]) & kClipNear) != 0;
        if (behind[i])
            continue;
        const float w = 1.0f / corners[i].z;
        // Bounds are gathered as x/z and y/z; the camera's scale and centre are applied once,
        // after the loop.
        Widen(normalised, corners[i].x * w, corners[i].y * w);
        if (w > depth)
            depth = w;
    }
    float bounds[4] = {camera.scaleX * normalised[0] + camera.centerX, camera.scaleX * normalised[1] + camera.centerX,
                       camera.scaleY * normalised[2] + camera.centerY, camera.scaleY * normalised[3] + camera.centerY};
    if (code & kClipNear)
    {
        // Where the box crosses the near plane its nearest visible point lies on that plane, so
        // this replaces the corners' maximum.
        depth = 1.0f / camera.nearPlane;
        for (int i = 0; i < 8; ++i)
        {
            if (!behind[i])
                continue;
            // Starting from the hidden end alone handles each crossing edge once; an edge with
            // both ends hidden adds nothing.
            for (const int n : {i ^ 1, i ^ 2, i ^ 4})
                if (!behind[n])
                    ClipEdgeToNearPlane(camera, bounds, corners[i], corners[n]);
        }
    }
    // The bounds hold the x pair and then the y pair, while the rectangle takes left, top, right,
    // bottom, hence the index order 0, 2, 1, 3.
    const CRect rect(WidenSaturating(TruncateScreenCoordinate(bounds[0]), -1),
                     WidenSaturating(TruncateScreenCoordinate(bounds[2]), -1),
                     WidenSaturating(TruncateScreenCoordinate(bounds[1]), 1),
                     WidenSaturating(TruncateScreenCoordinate(bounds[3]), 1));
    return {rect, depth, true};
}

std::pair<CRect, bool> ProjectBoxRect(const C3DCamera& camera, const C3DFrame* frame, const COrientedBox& box)
{
    const CScreenExtent extent = ProjectBoxRectDepth(camera, frame, box);
    return {extent.rect, extent.visible};
}

std::pair<float, bool> SphereViewCosineAt(const C3DVector& eye, const C3DVector& centre, float radius)
{
    const float d2 = (centre - eye).SquaredLength();
    // The squared length of the tangent from the eye. For distance 5 and radius 3 it is 16, so the
    // cosine is 4 / 5 = 0.8. A positive value also means d2 is positive, which keeps the division
    // below valid.
    const float rest = d2 - radius * radius;
    if (rest <= 0.0f)
        return {0.0f, false};
    return {std::sqrt(rest) / std::sqrt(d2), true};
}

std::pair<float, bool> SphereViewCosine(const C3DCamera& camera, const C3DFrame* frame, const CSphere& sphere)
{
    frame->UpdateWorldTransform();
    camera.frame.UpdateWorldTransform();
    const C3DVector centre = ToLocal(&camera.frame, ToWorld(frame, sphere.centre));
    // The zero rule applies at both steps, so a sphere of radius 0 is measured as one of radius 1
    // before scaling.
    const float radius = CarryLength(CarryLength(sphere.radius, frame->worldScale), 1.0f / camera.frame.worldScale);
    return SphereViewCosineAt(C3DVector(0, 0, 0), centre, radius);
}

void ClearRect(CRect* rect)
{
    rect->top = 0;
    rect->bottom = 0;
    rect->right = 0;
    rect->left = 0;
}

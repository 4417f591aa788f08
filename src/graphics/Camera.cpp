/*
 * Keeps a camera's projection values in step with its settings, and uses them to project points
 * and to test points, spheres and boxes against the view volume. Setters store their fields and
 * then call UpdateScale, which ends in UpdateProjection, or UpdateProjection directly; writing a
 * field without its setter leaves the derived scales, slopes and normals stale. The low four bits
 * of the mode choose the projection in each calculation. The tests return 0 for inside, bits for
 * the planes crossed or passed, and, for volumes, kClipOutside when one plane rejects them.
 */
#include "graphics/Camera.h"

#include "assets3d/DbCamera.h"
#include "graphics/Matrix.h"
#include "graphics/Quaternion.h"

#include <cmath>

namespace
{

constexpr float kDefaultFieldOfView = 3.14159265358979323846f * 0.42222223f; // 76 degrees

float Guard(float s) { return s == 0.0f ? 1.0f : s; }

// A vector of zero length is returned as it is, which avoids a division by zero.
C3DVector Normalized(const C3DVector& v)
{
    const float len = std::sqrt(v.SquaredLength());
    return len > 0.0f ? v * (1.0f / len) : v;
}

C3DVector Cross(const C3DVector& a, const C3DVector& b)
{
    return C3DVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

int BaseMode(i32 mode)
{
    // The low four bits must hold exactly one mode bit, and higher bits are ignored: 0x12 gives 2,
    // while 3 gives 0, the mode in which nothing is projected or clipped.
    const int m = mode & 0xF;
    return m == 1 || m == 2 || m == 4 || m == 8 ? m : 0;
}

} // namespace

C3DCamera::C3DCamera() { SetFieldOfView(kDefaultFieldOfView, 640, 480, 4, 3); }

void C3DCamera::SetNearPlane(float value)
{
    // Values below 1 are raised to 1, which keeps the near plane in front of the eye and 1/z at
    // that plane no larger than 1.
    nearPlane = value < 1.0f ? 1.0f : value;
    UpdateProjection();
}

void C3DCamera::SetFarPlane(float value)
{
    farPlane = value;
    // Kept apart from farPlane because UpdateProjection overwrites farPlane in mode 4 and needs
    // the requested distance each time.
    farDistance = value;
    UpdateProjection();
}

void C3DCamera::SetProjectionCenter(const float center[2])
{
    centerX = center[0];
    centerY = center[1];
    UpdateProjection();
}

void C3DCamera::SetFieldOfView(float fov, int width, int height, int aspectWidth_, int aspectHeight_)
{
    fieldOfView = fov;
    // A width of -1 changes the field of view alone; the other three arguments are then ignored.
    if (width != -1)
    {
        viewportWidth = width;
        viewportHeight = height;
        aspectWidth = aspectWidth_;
        aspectHeight = aspectHeight_;
    }
    UpdateScale();
}

void C3DCamera::SetClipRect(const CRect* rect)
{
    clipRect = *rect;
    UpdateScale();
}

void C3DCamera::SetMode(int mode_)
{
    mode = mode_;
    UpdateScale();
}

void C3DCamera::SetViewportWidth(int value)
{
    viewportWidth = value;
    UpdateScale();
}

void C3DCamera::SetViewportHeight(int value)
{
    viewportHeight = value;
    UpdateScale();
}

void C3DCamera::SetAspectWidth(int value)
{
    aspectWidth = value;
    UpdateScale();
}

void C3DCamera::SetAspectHeight(int value)
{
    aspectHeight = value;
    UpdateScale();
}

// Skips UpdateScale, which in modes 1 and 2 would replace these values from the field of view. A
// later call to a setter that runs UpdateScale does so. Both scales must be non-zero, as they are
// used as divisors.
void C3DCamera::SetScale(const float scale[2])
{
    scaleX = scale[0];
    scaleY = scale[1];
    UpdateProjection();
}

void C3DCamera::SetEyePoint(const float eye[3])
{
    eyePoint = C3DVector(eye[0], eye[1], eye[2]);
    UpdateProjection();
}

void C3DCamera::UpdateScale()
{
    const int m = BaseMode(mode);
    if (m == 1 || m == 2)
    {
        // Despite the name, this is the full width of the view at distance 1. With a field of view
        // of 90 degrees and a viewport 640 wide, it is 2 and scaleX is 320.
        const float halfTan = 2.0f * std::tan(fieldOfView * 0.5f);
        scaleX = m == 1 ? static_cast<float>(viewportWidth) / halfTan : 1.0f / halfTan;
        const float viewport = static_cast<float>(viewportWidth) / static_cast<float>(viewportHeight);
        const float display = static_cast<float>(aspectWidth) / static_cast<float>(aspectHeight);
        // Corrects for pixels that are not square. A 640 by 400 viewport on a 4:3 display gives
        // 1.6 / 1.3333 = 1.2, so a scaleX of 320 goes with a scaleY of 384.
        scaleY = (viewport / display) * scaleX;
    }
    UpdateProjection();
}

// Derives the inverse scales, the side planes and the depth factors from the current fields. The
// side normals point out of the view volume, so a positive dot product means outside; PlaneTest
// relies on that sign.
void C3DCamera::UpdateProjection()
{
    inverseScaleX = 1.0f / scaleX;
    inverseScaleY = 1.0f / scaleY;
    const int m = BaseMode(mode);
    const float left = static_cast<float>(clipRect.left);
    const float right = static_cast<float>(clipRect.right);
    const float top = static_cast<float>(clipRect.top);
    const float bottom = static_cast<float>(clipRect.bottom);
    if (m == 1)
    {
        // The clip rectangle grown by one pixel on every side.
        leftSlope = (left - centerX - 1.0f) / scaleX;
        rightSlope = (right - centerX + 1.0f) / scaleX;
        topSlope = (top - centerY - 1.0f) / scaleY;
        bottomSlope = (bottom - centerY + 1.0f) / scaleY;
        leftNormal = Normalized(C3DVector(-1.0f, 0.0f, leftSlope));
        rightNormal = Normalized(C3DVector(1.0f, 0.0f, -rightSlope));
        topNormal = Normalized(C3DVector(0.0f, -1.0f, topSlope));
        bottomNormal = Normalized(C3DVector(0.0f, 1.0f, -bottomSlope));
    }
    else if (m == 4 || m == 8)
    {
        // Each side plane holds the eye point and one edge of the clip
        // rectangle as it lies on the plane z = 0.
        const float xl = (left - centerX) / scaleX;
        const float xr = (right - centerX) / scaleX;
        const float yt = (top - centerY) / scaleY;
        const float yb = (bottom - centerY) / scaleY;
        const C3DVector& e = eyePoint;
        const C3DVector inside((xl + xr) * 0.5f, (yt + yb) * 0.5f, 0.0f);
        auto outward = [&](const C3DVector& edgeDirection, const C3DVector& edgePoint) {
            C3DVector n = Cross(edgeDirection, e - edgePoint);
            // The cross product's direction depends on which side of z = 0 the eye lies. The
            // middle of the clip rectangle is known to be inside, so a normal facing it is
            // flipped.
            if (DotProduct(n, inside - e) > 0.0f)
                n *= -1.0f;
            return Normalized(n);
        };
        leftNormal = outward(C3DVector(0.0f, 1.0f, 0.0f), C3DVector(xl, 0.0f, 0.0f));
        rightNormal = outward(C3DVector(0.0f, 1.0f, 0.0f), C3DVector(xr, 0.0f, 0.0f));
        topNormal = outward(C3DVector(1.0f, 0.0f, 0.0f), C3DVector(0.0f, yt, 0.0f));
        bottomNormal = outward(C3DVector(1.0f, 0.0f, 0.0f), C3DVector(0.0f, yb, 0.0f));
        // Computed from farDistance rather than from farPlane itself, so repeated updates give the
        // same result.
        if (m == 4)
            farPlane = eyePoint.z - farDistance;
    }
    // These make depthA - depthB / z run from 0 at the near plane to 1 at the far plane. For
    // planes at 10 and 110 they are 1.1 and 11. The planes must differ, or the division fails.
    depthA = farPlane / (farPlane - nearPlane);
    depthB = depthA * nearPlane;
}

C3DVector* C3DCamera::Project(C3DVector* out, const C3DVector* in) const
{
    // Copied first so that out and in may be the same vector.
    const C3DVector p = *in;
    // The third result is 1/z in each projecting mode, including the orthographic one. A z of 0
    // gives infinity, so callers need to clip against the near plane beforehand.
    const float w = 1.0f / p.z;
    switch (BaseMode(mode))
    {
    case 1:
        *out = C3DVector(p.x * scaleX * w + centerX, p.y * scaleY * w + centerY, w);
        break;
    case 2:
        *out = C3DVector(p.x * scaleX + centerX, p.y * scaleY + centerY, w);
        break;
    case 4:
    case 8:
    {
        // Where the line from the eye through p meets the plane z = 0.
        const float t = p.z / (p.z - eyePoint.z);
        const float u = 1.0f - t;
        *out = C3DVector((eyePoint.x * t + p.x * u) * scaleX + centerX,
                         (eyePoint.y * t + p.y * u) * scaleY + centerY, w);
        break;
    }
    default:
        *out = C3DVector();
        break;
    }
    return out;
}

// Reverses Project for modes 1 and 2, reading the input's z as 1/z. With centre 320 and scale 320,
// a screen x of 480 and a third value of 0.5 give z = 2 and x = 1. Other modes yield a default
// vector.
C3DVector* C3DCamera::Unproject(C3DVector* out, const C3DVector* in) const
{
    const C3DVector s = *in;
    switch (BaseMode(mode))
    {
    case 1:
    {
        const float z = 1.0f / s.z;
        *out = C3DVector((s.x - centerX) * inverseScaleX * z, (s.y - centerY) * inverseScaleY * z, z);
        break;
    }
    case 2:
        *out = C3DVector((s.x - centerX) / scaleX, (s.y - centerY) / scaleY, 1.0f / s.z);
        break;
    default:
        *out = C3DVector();
        break;
    }
    return out;
}

u32 C3DCamera::GetClipCode(const C3DVector* point) const
{
    const int m = BaseMode(mode);
    if (m == 0)
        return 0;
    const C3DVector& p = *point;
    u32 code = 0;
    // The comparisons are strict, so a point exactly on a plane counts as inside.
    if (p.z < nearPlane)
        code |= kClipNear;
    else if (p.z > farPlane)
        code |= kClipFar;
    if (m == 1)
    {
        // Multiplying the slope by z avoids a division and so tolerates z = 0. For negative z the
        // side limits trade places, so the side bits mean something only for points in front of
        // the eye.
        if (p.x < p.z * leftSlope)
            code |= kClipLeft;
        else if (p.x > p.z * rightSlope)
            code |= kClipRight;
        if (p.y < p.z * topSlope)
            code |= kClipTop;
        else if (p.y > p.z * bottomSlope)
            code |= kClipBottom;
        return code;
    }
    // The other modes compare the projected point with the clip rectangle itself, without the
    // one-pixel margin of mode 1.
    C3DVector s;
    Project(&s, &p);
    if (s.x < static_cast<float>(clipRect.left))
        code |= kClipLeft;
    else if (s.x > static_cast<float>(clipRect.right))
        code |= kClipRight;
    if (s.y < static_cast<float>(clipRect.top))
        code |= kClipTop;
    else if (s.y > static_cast<float>(clipRect.bottom))
        code |= kClipBottom;
    return code;
}

namespace
{

// One plane test: d is the signed distance of the centre outside the plane,
// r the volume's extent along the plane's normal.
bool PlaneTest(float d, float r, u32 bit, u32* code)
{
    // With r = 2, a distance of 3 is wholly outside, 1 or -1 sets the bit, and -2 touches from
    // inside and sets nothing.
    if (d > r)
        return true;
    if (-d < r)
        *code |= bit;
    return false;
}

} // namespace

u32 C3DCamera::ClassifyCameraSpace(const C3DVector& c, const C3DVector axes[3], float radius, bool isBox) const
{
    const int m = BaseMode(mode);
    if (m == 0)
        return 0;
    u32 code = 0;
    auto extentAlong = [&](const C3DVector& n) {
        // A sphere reaches equally far in each direction. It must be handled before the axes are
        // read, since ClassifySphere passes a null pointer for them.
        if (!isBox)
            return radius;
        // The reach of a box along a unit normal is the sum of its half-axes' projections, so axes
        // must already be multiplied by the half-extents.
        return std::fabs(DotProduct(n, axes[0])) + std::fabs(DotProduct(n, axes[1])) +
               std::fabs(DotProduct(n, axes[2]));
    };
    const float rz = extentAlong(C3DVector(0.0f, 0.0f, 1.0f));
    if (PlaneTest(nearPlane - c.z, rz, kClipNear, &code) || PlaneTest(c.z - farPlane, rz, kClipFar, &code))
        return kClipOutside;
    if (m == 2)
    {
        // Orthographic: compare on the screen, the extent scaled alike.
        const float px = c.x * scaleX + centerX;
        const float py = c.y * scaleY + centerY;
        const float rx = extentAlong(C3DVector(1.0f, 0.0f, 0.0f)) * scaleX;
        const float ry = extentAlong(C3DVector(0.0f, 1.0f, 0.0f)) * scaleY;
        if (PlaneTest(static_cast<float>(clipRect.left) - px, rx, kClipLeft, &code) ||
            PlaneTest(px - static_cast<float>(clipRect.right), rx, kClipRight, &code) ||
            PlaneTest(static_cast<float>(clipRect.top) - py, ry, kClipTop, &code) ||
            PlaneTest(py - static_cast<float>(clipRect.bottom), ry, kClipBottom, &code))
            return kClipOutside;
        return code;
    }
    // The side planes meet at the origin in mode 1 and at the eye point in modes 4 and 8, so the
    // centre is measured from there.
    const C3DVector rel = m == 1 ? c : c - eyePoint;
    const C3DVector* normals[4] = {&leftNormal, &rightNormal, &topNormal, &bottomNormal};
    const u32 bits[4] = {kClipLeft, kClipRight, kClipTop, kClipBottom};
    for (int i = 0; i < 4; ++i)
        if (PlaneTest(DotProduct(*normals[i], rel), extentAlong(*normals[i]), bits[i], &code))
            return kClipOutside;
    return code;
}

u32 C3DCamera::ClassifySphere(const C3DVector* centre, float radius) const
{
    return ClassifyCameraSpace(*centre, nullptr, radius, false);
}

u32 C3DCamera::ClassifyBox(const float transform[13], const float box[16]) const
{
    const int m = BaseMode(mode);
    if (m == 0)
        return 0;
    const C3DVector translation(transform[0], transform[1], transform[2]);
    const C3DMatrix matrix(transform[3], transform[4], transform[5], transform[6], transform[7], transform[8],
                           transform[9], transform[10], transform[11]);
    const C3DVector boxCentre(box[0], box[1], box[2]);
    C3DVector centre;
    matrix.Transform(&centre, &boxCentre);
    centre = centre + translation;
    // Mode 2 tests the box's enclosing sphere instead of its axes, which can report a crossing for
    // a box that is really outside. The scale entry is used here alone.
    if (m == 2)
        return ClassifySphere(&centre, Guard(box[3] * transform[12]));
    C3DVector axes[3];
    for (int i = 0; i < 3; ++i)
    {
        // The half-axes get their scale from the matrix, so its entries must already include it.
        const C3DVector halfAxis = C3DVector(box[4 + 3 * i], box[5 + 3 * i], box[6 + 3 * i]) * box[13 + i];
        matrix.Transform(&axes[i], &halfAxis);
    }
    return ClassifyCameraSpace(centre, axes, 0.0f, true);
}

u32 C3DCamera::ClassifyFrameBox(const C3DFrame* source, const float box[16]) const
{
    source->UpdateWorldTransform();
    frame.UpdateWorldTransform();
    // Frame space to camera space: rotation conj(C.wr)·F.wr, scale
    // F.ws / C.ws, translation the frame's origin seen from the camera.
    const CQuaternion q = Conjugate(frame.worldRotation) * source->worldRotation;
    const float s = source->worldScale / frame.worldScale;
    const C3DVector offset = source->worldPosition - frame.worldPosition;
    C3DVector t;
    QuaternionInverseRotate(&t, &frame.worldRotation, &offset);
    t *= 1.0f / frame.worldScale;
    const C3DMatrix r(&q);
    float transform[13] = {t.x, t.y, t.z};
    // Multiplies the scale into the rotation, as ClassifyBox expects, and also passes it
    // separately for the sphere's radius.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            transform[3 + 3 * row + col] = r.m[row][col] * s;
    transform[12] = s;
    return ClassifyBox(transform, box);
}

u32 C3DCamera::ClassifyFrameBounds(const C3DFrame* source, const float corners[6]) const
{
    source->UpdateWorldTransform();
    frame.UpdateWorldTransform();
    const C3DVector a(corners[0], corners[1], corners[2]);
    const C3DVector b(corners[3], corners[4], corners[5]);
    const C3DVector mid = (a + b) * 0.5f;
    const C3DVector diagonal = b - a;
    // Tests the sphere around the box, half its diagonal in radius: corners (0,0,0) and (2,4,4)
    // give 3 before scaling. The zero rule is applied after each scale step. Swapping the two
    // corners changes nothing.
    const float radius = Guard(Guard(std::sqrt(diagonal.SquaredLength()) * 0.5f * source->worldScale) /
                               frame.worldScale);
    C3DVector world;
    const C3DVector scaled = mid * source->worldScale;
    QuaternionRotate(&world, &source->worldRotation, &scaled);
    world = world + source->worldPosition;
    const C3DVector offset = world - frame.worldPosition;
    C3DVector centre;
    QuaternionInverseRotate(&centre, &frame.worldRotation, &offset);
    centre *= 1.0f / frame.worldScale;
    return ClassifySphere(&centre, radius);
}

void C3DCamera::SetFromRecord(const CDbCamera* record, C3DCamera* camera)
{
    // Keeps the camera's viewport and aspect, which the record does not supply. Mode, clip
    // rectangle and projection centre also stay as they were, so the same record can give
    // different scales on different cameras.
    camera->SetFieldOfView(record->fieldOfView, -1, 0, 0, 0);
    camera->SetNearPlane(record->nearPlane);
    camera->SetFarPlane(record->farPlane);
    camera->frame.SetRotation(GetRootFrame(), &record->rotation);
    camera->frame.SetPosition(GetRootFrame(), &record->position);
    camera->name = record->name;
}

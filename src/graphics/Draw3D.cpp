/*
 * Draws wireframe shapes, points and labels by taking each point from a frame's space into camera
 * space, projecting it to a pixel and handing it to the 2D calls DrawLine, SetPixel and DrawText.
 * CToCamera holds the combined transform of one frame and one camera, ToScreen does the near test
 * and the projection, and Segment and Pixel put these results on the image. Nothing here compares
 * depths, so a later shape covers an earlier one whatever their distance. No lock is taken either:
 * the caller holds it. Overloads without a clip rectangle use the image's bounds.
 */
#include "graphics/Draw3D.h"

#include "graphics/Quaternion.h"
#include "host/FloatConvert.h"

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979323846f;

// For an image of width 0 the right edge is -1; the 2D calls check the size themselves and draw
// nothing.
CRect Bounds(const CImage* image)
{
    return CRect(0, 0, i32(image->width) - 1, i32(image->height) - 1);
}

// Frame space to camera space: p_c = q (s p) + t, with q = conj(C.wr) F.wr,
// s = F.ws / C.ws and t the frame's origin seen from the camera.
class CToCamera
{
public:
    // Takes a snapshot: a frame or camera moved afterwards needs a new object. The camera's world
    // scale must not be 0, since it is divided by.
    CToCamera(const C3DCamera* camera, const C3DFrame* frame)
    {
        // Both updates come before the world fields are read, which could otherwise still describe
        // an earlier position.
        frame->UpdateWorldTransform();
        camera->frame.UpdateWorldTransform();
        const C3DFrame& c = camera->frame;
        m_Rotation = Conjugate(c.worldRotation) * frame->worldRotation;
        m_Scale = frame->worldScale / c.worldScale;
        // Without rotation, a frame of scale 2 at x = 10 and a camera of scale 1 at x = 4 give a
        // scale of 2 and an offset of 6, so the point x = 1 lands at 8. A camera of scale 2 halves
        // both, and the point lands at 4.
        const C3DVector offset = frame->worldPosition - c.worldPosition;
        QuaternionInverseRotate(&m_Offset, &c.worldRotation, &offset);
        m_Offset *= 1.0f / c.worldScale;
    }

    // The scale is applied before the rotation and the offset last. The offset is already in
    // camera units, so it must not be scaled again.
    C3DVector operator()(const C3DVector& p) const
    {
        const C3DVector scaled = p * m_Scale;
        C3DVector out;
        QuaternionRotate(&out, &m_Rotation, &scaled);
        return out + m_Offset;
    }

private:
    CQuaternion m_Rotation;
    float m_Scale = 1.0f;
    C3DVector m_Offset;
};

// The screen point of a camera-space point; false when it is nearer than the
// near plane.
bool ToScreen(const C3DCamera* camera, const C3DVector& p, C2DPoint* out)
{
    // The near test comes before the projection, so Project is not handed a point this close or
    // behind the camera. Points outside the other planes pass and are left to the 2D clip. On
    // false, out is not written.
    if (camera->GetClipCode(&p) & kClipNear)
        return false;
    C3DVector s;
    camera->Project(&s, &p);
    *out = C2DPoint(TruncateToInt32(s.x), TruncateToInt32(s.y));
    return true;
}

// A segment is drawn only when both ends pass the near test; it is not cut at the near plane, so
// one near end drops the whole segment.
void Segment(CImage* image, const C3DCamera* camera, const C3DVector& a, const C3DVector& b,
             const CRect* clip, const CColor* colour)
{
    C2DPoint from, to;
    if (ToScreen(camera, a, &from) && ToScreen(camera, b, &to))
        DrawLine(image, &from, &to, clip, colour);
}

void Pixel(CImage* image, const C3DCamera* camera, const C3DVector& p, const CRect* clip,
           const CColor* colour)
{
    C2DPoint at;
    if (ToScreen(camera, p, &at))
        SetPixel(image, &at, clip, colour);
}

// The twelve edges of the box whose corner i is corners[i], corner bits 1, 2
// and 4 standing for the three axes.
void BoxEdges(CImage* image, const C3DCamera* camera, const C3DVector corners[8], const CRect* clip,
              const CColor* colour)
{
    // An edge joins two corners that differ in one bit and is drawn from the one where that bit is
    // clear, so it comes up once: of 8 · 3 = 24 pairs, 12 qualify. Corner 1, for example, goes to
    // 3 and 5.
    for (u32 i = 0; i < 8; ++i)
        for (u32 bit = 1; bit < 8; bit <<= 1)
            if ((i & bit) == 0)
                Segment(image, camera, corners[i], corners[i | bit], clip, colour);
}

C3DVector Cross(const C3DVector& a, const C3DVector& b)
{
    return C3DVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The shaft grows with the direction but the head does not. A direction of (0, 0, 2) gives a shaft
// of 30 units, still with a head 5 long and 5 across. These are units of the frame, so its scale
// applies to both.
void Arrow(CImage* image, const C3DCamera* camera, const CToCamera& toCamera, const C3DVector& direction,
           const C3DVector& origin, const CRect* clip, const CColor* colour)
{
    const C3DVector tip = origin + direction * 15.0f;
    Segment(image, camera, toCamera(origin), toCamera(tip), clip, colour);
    // A zero direction has no sides to build a head from, and dividing by its length would spoil
    // the points. The test is written so that a NaN length returns as well.
    const float length = std::sqrt(direction.SquaredLength());
    if (!(length > 0.0f))
        return;
    const C3DVector along = direction * (1.0f / length);
    // A side perpendicular to the shaft, from the axis least along it.
    const float ax = std::fabs(along.x), ay = std::fabs(along.y), az = std::fabs(along.z);
    // The smallest component of a unit vector is at most about 0.58, so the cross product below
    // has a length of at least about 0.81 and can be divided by. For a shaft along z this picks
    // the x axis, and side becomes (0, 1, 0).
    const C3DVector axis = ax <= ay && ax <= az ? C3DVector(1, 0, 0)
                           : ay <= az           ? C3DVector(0, 1, 0)
                                                : C3DVector(0, 0, 1);
    C3DVector side = Cross(along, axis);
    side *= 1.0f / std::sqrt(side.SquaredLength());
    // Both strokes of the head start at the tip and end 5 units back along the shaft, 2.5 to
    // either side of it.
    const C3DVector back = tip - along * 5.0f;
    Segment(image, camera, toCamera(tip), toCamera(back + side * 2.5f), clip, colour);
    Segment(image, camera, toCamera(tip), toCamera(back - side * 2.5f), clip, colour);
}
} // namespace

// Updates both frames and builds the transform anew for one point; for many points of one frame, a
// single CToCamera does that work once.
C3DVector FrameToCameraSpace(const C3DCamera* camera, const C3DFrame* frame, const C3DVector& point)
{
    return CToCamera(camera, frame)(point);
}

void DrawPoint3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector* point,
                 const CRect* clip, const CColor* colour)
{
    Pixel(image, camera, CToCamera(camera, frame)(*point), clip, colour);
}

void DrawPoint3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector* point,
                 const CColor* colour)
{
    const CRect bounds = Bounds(image);
    DrawPoint3D(image, camera, frame, point, &bounds, colour);
}

void DrawLine3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector* from,
                const C3DVector* to, const CRect* clip, const CColor* colour)
{
    const CToCamera toCamera(camera, frame);
    Segment(image, camera, toCamera(*from), toCamera(*to), clip, colour);
}

void DrawLineBetweenFrames(CImage* image, const C3DCamera* camera, const C3DFrame* frameA,
                           const C3DVector* from, const C3DFrame* frameB, const C3DVector* to,
                           const CRect* clip, const CColor* colour)
{
    // Each end has its own transform, but both arrive in the same camera space, so they can be
    // joined there.
    Segment(image, camera, CToCamera(camera, frameA)(*from), CToCamera(camera, frameB)(*to), clip, colour);
}

void DrawLineBetweenFrames(CImage* image, const C3DCamera* camera, const C3DFrame* frameA,
                           const C3DVector* from, const C3DFrame* frameB, const C3DVector* to,
                           const CColor* colour)
{
    const CRect bounds = Bounds(image);
    DrawLineBetweenFrames(image, camera, frameA, from, frameB, to, &bounds, colour);
}

void DrawBox3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float box[6],
               const CRect* clip, const CColor* colour)
{
    const CToCamera toCamera(camera, frame);
    C3DVector corners[8];
    // A clear bit takes the coordinate from the first three floats and a set bit from the last
    // three. Corner 5 is (box[3], box[1], box[5]). This numbering is the one BoxEdges relies on.
    for (u32 i = 0; i < 8; ++i)
        corners[i] = toCamera(C3DVector(box[(i & 1) ? 3 : 0], box[(i & 2) ? 4 : 1], box[(i & 4) ? 5 : 2]));
    BoxEdges(image, camera, corners, clip, colour);
}

void DrawBox3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float box[6],
               const CColor* colour)
{
    const CRect bounds = Bounds(image);
    DrawBox3D(image, camera, frame, box, &bounds, colour);
}

void DrawOrientedBox3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float box[16],
                       const CRect* clip, const CColor* colour)
{
    const CToCamera toCamera(camera, frame);
    // The layout read here is the centre at 0 to 2, three axes at 4 to 12 and the half length
    // along each at 13 to 15; box[3] is not read. Axis 1, for example, is box[7] to box[9] times
    // box[14].
    const C3DVector centre(box[0], box[1], box[2]);
    C3DVector axes[3];
    for (u32 a = 0; a < 3; ++a)
        axes[a] = C3DVector(box[4 + 3 * a], box[5 + 3 * a], box[6 + 3 * a]) * box[13 + a];
    C3DVector corners[8];
    for (u32 i = 0; i < 8; ++i)
    {
        // Bit a of i chooses the side along axis a, as BoxEdges expects: corner 3 is the centre
        // plus axes 0 and 1, minus axis 2.
        C3DVector p = centre;
        for (u32 a = 0; a < 3; ++a)
            p = (i & (1u << a)) ? p + axes[a] : p - axes[a];
        corners[i] = toCamera(p);
    }
    BoxEdges(image, camera, corners, clip, colour);
}

void DrawOrientedBox3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float box[16],
                       const CColor* colour)
{
    const CRect bounds = Bounds(image);
    DrawOrientedBox3D(image, camera, frame, box, &bounds, colour);
}

void DrawPolygons3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float* vertices,
                    u32 vertexCount, const std::vector<std::vector<u32>>& polygons, const CRect* clip,
                    const CColor* colour)
{
    if (!vertices)
        return;
    const CToCamera toCamera(camera, frame);
    for (const std::vector<u32>& polygon : polygons)
    {
        // The whole polygon is checked before its first edge is drawn, so one bad index skips it
        // entirely rather than leaving part of an outline. The other polygons are still drawn.
        bool valid = !polygon.empty();
        for (u32 index : polygon)
            valid = valid && index < vertexCount;
        if (!valid)
            continue;
        auto at = [&](u32 index)
        {
            // Vertices are packed as three floats each. The index is widened first, so that the
            // product cannot wrap in 32 bits.
            const float* v = vertices + 3 * std::size_t(index);
            return toCamera(C3DVector(v[0], v[1], v[2]));
        };
        // The remainder closes the outline by joining the last vertex to the first. A polygon of
        // one vertex becomes a line from the point to itself, which is one pixel, and one of two
        // vertices draws its edge twice.
        for (std::size_t i = 0; i < polygon.size(); ++i)
            Segment(image, camera, at(polygon[i]), at(polygon[(i + 1) % polygon.size()]), clip, colour);
    }
}

void DrawPolygons3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float* vertices,
                    u32 vertexCount, const std::vector<std::vector<u32>>& polygons, const CColor* colour)
{
    const CRect bounds = Bounds(image);
    DrawPolygons3D(image, camera, frame, vertices, vertexCount, polygons, &bounds, colour);
}

void DrawSphere3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector* centre,
                  float radius, const CColor* colour)
{
    const CRect bounds = Bounds(image);
    const CToCamera toCamera(camera, frame);
    // The centre is marked in white whatever colour the caller passes for the surface points.
    const CColor white(0xFFFFFFFF);
    Pixel(image, camera, toCamera(*centre), &bounds, &white);
    // Whole degrees are counted so that no rounding builds up over the steps. 9 elevations by 18
    // azimuths make 162 points; the azimuth stops at 340 because 360 would repeat 0.
    for (int e = 0; e <= 160; e += 20)
    {
        const float elevation = float(e) * kPi / 180.0f;
        for (int a = 0; a <= 340; a += 20)
        {
            const float azimuth = float(a) * kPi / 180.0f;
            const C3DVector on(std::cos(elevation) * std::cos(azimuth),
                               std::cos(elevation) * std::sin(azimuth), std::sin(elevation));
            Pixel(image, camera, toCamera(*centre + on * radius), &bounds, colour);
        }
    }
}

void DrawText3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector* point,
                const char* text, const CRect* clip, const CColor* colour)
{
    // Only the pen position is projected, so the text keeps its size in pixels at any distance. A
    // point that fails the near test drops the text.
    C2DPoint pen;
    if (text && ToScreen(camera, CToCamera(camera, frame)(*point), &pen))
        DrawText(image, &pen, text, clip, colour);
}

void DrawText3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector* point,
                const char* text, const CColor* colour)
{
    const CRect bounds = Bounds(image);
    DrawText3D(image, camera, frame, point, text, &bounds, colour);
}

void DrawFrameAxes(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const char* label,
                   const CRect* clip)
{
    const CToCamera toCamera(camera, frame);
    // Shared by the three axes and the label: if it fails the near test, none of them is drawn.
    const C3DVector origin = toCamera(C3DVector());
    const CColor red(0xFFFF0000), green(0xFF00FF00), blue(0xFF0000FF), white(0xFFFFFFFF);
    Segment(image, camera, origin, toCamera(C3DVector(10, 0, 0)), clip, &red);
    Segment(image, camera, origin, toCamera(C3DVector(0, 10, 0)), clip, &green);
    Segment(image, camera, origin, toCamera(C3DVector(0, 0, 10)), clip, &blue);
    C2DPoint pen;
    if (label && ToScreen(camera, origin, &pen))
        DrawText(image, &pen, label, clip, &white);
}

void DrawFrameAxes(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const char* label)
{
    const CRect bounds = Bounds(image);
    DrawFrameAxes(image, camera, frame, label, &bounds);
}

void DrawArrow3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector* direction,
                 const C3DVector* origin, const CRect* clip, const CColor* colour)
{
    Arrow(image, camera, CToCamera(camera, frame), *direction, *origin, clip, colour);
}

void DrawArrow3D(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const C3DVector* direction,
                 const C3DVector* origin, const CColor* colour)
{
    const CRect bounds = Bounds(image);
    DrawArrow3D(image, camera, frame, direction, origin, &bounds, colour);
}

void DrawPlaneNormal(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float plane[4],
                     const CRect* clip, const CColor* colour)
{
    // Passes a single plane through the array version, so both draw the same arrow.
    DrawPlaneNormals(image, camera, frame, plane, 1, clip, colour);
}

void DrawPlaneNormal(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float plane[4],
                     const CColor* colour)
{
    const CRect bounds = Bounds(image);
    DrawPlaneNormals(image, camera, frame, plane, 1, &bounds, colour);
}

void DrawPlaneNormals(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float* planes,
                      u32 count, const CRect* clip, const CColor* colour)
{
    if (!planes)
        return;
    const CToCamera toCamera(camera, frame);
    for (u32 i = 0; i < count; ++i)
    {
        // The arrow starts at normal · plane[3], the point p with normal · p = plane[3] when the
        // normal has length 1. Plane (0, 0, 1, 5) gives a shaft from (0, 0, 5) to (0, 0, 20).
        const float* plane = planes + 4 * std::size_t(i);
        const C3DVector normal(plane[0], plane[1], plane[2]);
        Arrow(image, camera, toCamera, normal, normal * plane[3], clip, colour);
    }
}

void DrawPlaneNormals(CImage* image, const C3DCamera* camera, const C3DFrame* frame, const float* planes,
                      u32 count, const CColor* colour)
{
    const CRect bounds = Bounds(image);
    DrawPlaneNormals(image, camera, frame, planes, count, &bounds, colour);
}

void DrawFrustum(CImage* image, const C3DCamera* camera, const C3DCamera* other, const CRect* clip,
                 const CColor* colour)
{
    // Only the low four bits choose the mode, so higher bits of the field do not affect the test.
    const int mode = other->mode & 0xF;
    if (mode != 1 && mode != 2)
        return;
    // Maps from the space of other into that of the viewing camera. The points under builds go
    // through it, and Segment then projects them with camera, not with other.
    const CToCamera toCamera(camera, &other->frame);
    const CRect& r = other->clipRect;
    // The point of `other`'s space under its screen point (x, y) at depth z.
    auto under = [&](float x, float y, float z)
    {
        C3DVector out;
        // The third coordinate is the reciprocal of the depth, so a depth passed in must not be 0;
        // that includes the near plane of other.
        const C3DVector screen(x, y, 1.0f / z);
        other->Unproject(&out, &screen);
        return toCamera(out);
    };
    auto line = [&](const C3DVector& a, const C3DVector& b) { Segment(image, camera, a, b, clip, colour); };
    const float left = float(r.left), right = float(r.right), top = float(r.top), bottom = float(r.bottom);
    // The middle outline lies at the mean of the two depths: planes at 1 and 101 put it at 51.
    const float depths[3] = {other->nearPlane, (other->nearPlane + other->farPlane) * 0.5f, other->farPlane};
    C3DVector corners[3][4];
    for (int d = 0; d < 3; ++d)
    {
        // The corners go round the rectangle in order, so that k and (k + 1) % 4 are neighbours
        // and the outline has no diagonals.
        corners[d][0] = under(left, top, depths[d]);
        corners[d][1] = under(right, top, depths[d]);
        corners[d][2] = under(right, bottom, depths[d]);
        corners[d][3] = under(left, bottom, depths[d]);
        for (int k = 0; k < 4; ++k)
            line(corners[d][k], corners[d][(k + 1) % 4]);
    }
    // If the eye is nearer than the near plane of camera, as when both cameras share a position,
    // Segment drops the five lines that start from it.
    const C3DVector eye = toCamera(C3DVector());
    for (int k = 0; k < 4; ++k)
    {
        line(corners[0][k], corners[2][k]);
        line(eye, corners[0][k]);
    }
    // The line of sight, from the eye to the middle of the far rectangle.
    line(eye, under((left + right) * 0.5f, (top + bottom) * 0.5f, other->farPlane));
    // A step of 2 visits the near and far rectangles and passes over the middle one.
    for (int d = 0; d < 3; d += 2)
        for (int i = 1; i < 4; ++i)
        {
            // i runs from 1 to 3 because 0 and 4 would repeat the outline. With edges at 0 and 639
            // the lines fall at 159.75, 319.5 and 479.25.
            const float fx = left + (right - left) * float(i) / 4.0f;
            const float fy = top + (bottom - top) * float(i) / 4.0f;
            line(under(fx, top, depths[d]), under(fx, bottom, depths[d]));
            line(under(left, fy, depths[d]), under(right, fy, depths[d]));
        }
}

void DrawFrustum(CImage* image, const C3DCamera* camera, const C3DCamera* other, const CColor* colour)
{
    const CRect bounds = Bounds(image);
    DrawFrustum(image, camera, other, &bounds, colour);
}

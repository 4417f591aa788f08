#pragma once
// A camera turns points of its own space into screen positions and back.
// Camera space is the space of the camera's frame: x to the right, y down the
// screen, z forward along the line of sight. The camera keeps its projection
// parameters and every value derived from them, recomputed by each setter, so
// that projecting a point costs one division.
//
// Projection modes (low four bits of mode): 1 perspective, 2 orthographic, 4
// and 8 projection from the eye point onto the plane z = 0. Any other mode
// projects, unprojects and classifies to zeros.
//
// Outcode bits: 1 left, 2 top, 4 right, 8 bottom, 16 nearer than the near
// plane, 32 beyond the far plane. The Classify operations return 0x40 for a
// volume entirely outside one plane, else the OR of the bits of the planes it
// straddles. Main thread only.
#include "graphics/Frame.h"
#include "graphics/Rect.h"
#include "graphics/Vector.h"
#include "host/Types.h"

#include <string>

struct CDbCamera;

enum : u32
{
    kClipLeft = 1,
    kClipTop = 2,
    kClipRight = 4,
    kClipBottom = 8,
    kClipNear = 16,
    kClipFar = 32,
    kClipOutside = 0x40,
};

class C3DCamera
{
public:
    // Mode 1, near 1.0, far 32000.0, a 76-degree field of view over a 640 by
    // 480 viewport on a 4 by 3 display; the frame is a child of the root.
    C3DCamera();

    // Values below 1.0 become 1.0.
    void SetNearPlane(float value);
    void SetFarPlane(float value);
    void SetProjectionCenter(const float center[2]);
    // With width -1 only the angle changes; the viewport and aspect stay and
    // the last three arguments are ignored.
    void SetFieldOfView(float fov, int width, int height, int aspectWidth, int aspectHeight);
    void SetClipRect(const CRect* rect);
    void SetMode(int mode);
    void SetViewportWidth(int value);
    void SetViewportHeight(int value);
    void SetAspectWidth(int value);
    void SetAspectHeight(int value);
    void SetScale(const float scale[2]);
    void SetEyePoint(const float eye[3]);

    // Screen x, screen y and 1/z of a camera-space point; out may be in. A
    // point at z = 0 is not guarded: callers clip against the near plane.
    C3DVector* Project(C3DVector* out, const C3DVector* in) const;
    // The inverse of Project in modes 1 and 2: in holds screen x, screen y
    // and 1/z.
    C3DVector* Unproject(C3DVector* out, const C3DVector* in) const;
    u32 GetClipCode(const C3DVector* point) const;

    // A sphere in camera space.
    u32 ClassifySphere(const C3DVector* centre, float radius) const;
    // transform: 13 floats, a translation, a 3 by 3 matrix row by row and a
    // scale, taking box space into camera space. box: 16 floats, a centre, a
    // bounding radius, three unit axes and three half-extents.
    u32 ClassifyBox(const float transform[13], const float box[16]) const;
    // A box given in frame's space.
    u32 ClassifyFrameBox(const C3DFrame* frame, const float box[16]) const;
    // The sphere around the axis-aligned box of two opposite corners given in
    // frame's space.
    u32 ClassifyFrameBounds(const C3DFrame* frame, const float corners[6]) const;

    // Loads a scene-file camera: field of view (viewport kept), near and far
    // planes, world rotation and position, name.
    static void SetFromRecord(const CDbCamera* record, C3DCamera* camera);

    void UpdateScale();
    void UpdateProjection();

    // The fields, in this order; set them through the setters so that the
    // derived values follow.
    float scaleX = 0.0f;
    float scaleY = 0.0f;
    float centerX = 0.0f;
    float centerY = 0.0f;
    float inverseScaleX = 0.0f;
    float inverseScaleY = 0.0f;
    float nearPlane = 1.0f;
    float farPlane = 32000.0f;
    // x/z at the left and right edges, y/z at the top and bottom edges of the
    // clip rectangle grown by one pixel (mode 1).
    float leftSlope = 0.0f;
    float topSlope = 0.0f;
    float rightSlope = 0.0f;
    float bottomSlope = 0.0f;
    // Outward unit normals of the side planes (through the origin in mode 1,
    // through the eye point in modes 4 and 8).
    C3DVector leftNormal;
    C3DVector rightNormal;
    C3DVector topNormal;
    C3DVector bottomNormal;
    // A = far / (far - near), B = A × near: A - B/z is 0 at the near plane
    // and 1 at the far plane.
    float depthA = 0.0f;
    float depthB = 0.0f;
    C3DFrame frame;
    // Full horizontal angle, in radians.
    float fieldOfView = 0.0f;
    i32 viewportWidth = 0;
    i32 viewportHeight = 0;
    i32 aspectWidth = 0;
    i32 aspectHeight = 0;
    CRect clipRect;
    i32 mode = 1;
    std::string name;
    C3DVector eyePoint;
    // The value last given to SetFarPlane.
    float farDistance = 0.0f;

private:
    u32 ClassifyCameraSpace(const C3DVector& centre, const C3DVector axes[3], float radius, bool isBox) const;
};

#include "render3d/FaceScreenRect.h"

#include "graphics/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// A direction of the frame's space placed at the frame's position in world
// space (the face's size is the caller's choice, so the scale is left out).
C3DVector ToWorld(const C3DFrame& frame, const C3DVector& p)
{
    C3DVector rotated;
    QuaternionRotate(&rotated, &frame.worldRotation, &p);
    return rotated + frame.worldPosition;
}

// A world point in the frame's space.
C3DVector FromWorld(const C3DFrame& frame, const C3DVector& p)
{
    C3DVector offset = p - frame.worldPosition;
    C3DVector local;
    QuaternionInverseRotate(&local, &frame.worldRotation, &offset);
    const float scale = frame.worldScale != 0.0f ? frame.worldScale : 1.0f;
    return local * (1.0f / scale);
}
} // namespace

std::pair<CRect, bool>* ComputeFaceScreenRect(std::pair<CRect, bool>* out, const C3DFrame* face,
                                              const C3DCamera* camera)
{
    *out = {CRect(), false};
    if (!face || !camera)
        return out;
    face->UpdateWorldTransform();
    camera->frame.UpdateWorldTransform();

    // Seen from the cube's centre, where the camera is, the square projects
    // the same at any distance; far beyond the near plane, only what lies
    // behind the eye is cut away.
    const float d = 1000.0f * std::max(camera->nearPlane, 1.0f);
    const C3DVector corners[4] = {
        C3DVector(-d, -d, d),
        C3DVector(d, -d, d),
        C3DVector(d, d, d),
        C3DVector(-d, d, d),
    };
    C3DVector square[4];
    for (int i = 0; i < 4; ++i)
        square[i] = FromWorld(camera->frame, ToWorld(*face, corners[i]));

    // Keep the part at or beyond the near plane (one plane of the polygon
    // clip: each edge that crosses it gives its crossing point).
    const float nearZ = camera->nearPlane;
    std::vector<C3DVector> kept;
    for (int i = 0; i < 4; ++i)
    {
        const C3DVector& a = square[i];
        const C3DVector& b = square[(i + 1) % 4];
        const bool aIn = a.z >= nearZ;
        const bool bIn = b.z >= nearZ;
        if (aIn)
            kept.push_back(a);
        if (aIn != bIn)
        {
            const float t = (nearZ - a.z) / (b.z - a.z);
            kept.push_back(a + (b - a) * t);
        }
    }
    if (kept.empty())
        return out;

    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    for (std::size_t i = 0; i < kept.size(); ++i)
    {
        C3DVector screen;
        camera->Project(&screen, &kept[i]);
        if (i == 0)
        {
            minX = maxX = screen.x;
            minY = maxY = screen.y;
            continue;
        }
        minX = std::min(minX, screen.x);
        maxX = std::max(maxX, screen.x);
        minY = std::min(minY, screen.y);
        maxY = std::max(maxY, screen.y);
    }
    // Far outside the screen the values would not fit an integer; the clip
    // rectangle is all that matters there.
    const float limit = 1.0e8f;
    auto whole = [limit](float v) { return static_cast<i32>(std::clamp(v, -limit, limit)); };
    const CRect bounds(whole(std::floor(minX)), whole(std::floor(minY)), whole(std::ceil(maxX)),
                       whole(std::ceil(maxY)));
    *out = ClipRect(bounds, camera->clipRect);
    if (!out->second)
        out->first = CRect();
    return out;
}

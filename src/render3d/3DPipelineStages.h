#pragma once
// Small helpers shared by the pipeline's output stages (lighting, texture
// coordinates, fog). Private to render3d/.
#include "graphics/3DColor.h"
#include "graphics/Frame.h"
#include "graphics/Quaternion.h"
#include "graphics/Vector.h"
#include "platform/Clock.h"
#include "render3d/3DPipeline.h"

#include <cmath>

namespace PipelineStages
{

// Runs step() and adds its seconds to the record, its start kept.
template <class Step> decltype(auto) Timed(CStageTiming& timing, Step&& step)
{
    struct CStop
    {
        CStageTiming& t;
        ~CStop() { t.total += GetClockTime() - t.start; }
    } stop{timing};
    timing.start = GetClockTime();
    return step();
}

// One byte-scale channel, truncated toward zero into 0..255; not a number
// gives 0, +infinity 255.
inline u32 PackChannel(float x)
{
    if (!(x > 0.0f))
        return 0;
    if (x >= 255.0f)
        return 255;
    return u32(x);
}

// A byte-scale colour as 0xAARRGGBB.
inline u32 PackByteColour(const C3DColor& c)
{
    return PackChannel(c.a) << 24 | PackChannel(c.r) << 16 | PackChannel(c.g) << 8 | PackChannel(c.b);
}

inline C3DColor Modulate(const C3DColor& a, const C3DColor& b)
{
    return C3DColor(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// A world-space point in a frame's space (its world transform up to date): by
// the conjugate of its rotation, divided by its scale (0 counts as 1, as in
// ComputeViewTransform).
inline C3DVector WorldPointInFrame(const C3DFrame& frame, const C3DVector& world)
{
    const C3DVector offset = world - frame.worldPosition;
    C3DVector local;
    QuaternionInverseRotate(&local, &frame.worldRotation, &offset);
    const float scale = frame.worldScale != 0.0f ? frame.worldScale : 1.0f;
    return local * (1.0f / scale);
}

// A light frame's -z axis, rotated into a frame's space.
inline C3DVector LightAxisInFrame(const C3DFrame& light, const C3DFrame& frame)
{
    const C3DVector minusZ(0.0f, 0.0f, -1.0f);
    C3DVector world, local;
    QuaternionRotate(&world, &light.worldRotation, &minusZ);
    QuaternionInverseRotate(&local, &frame.worldRotation, &world);
    return local;
}

inline C3DVector CrossProduct3(const C3DVector& a, const C3DVector& b)
{
    return C3DVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

} // namespace PipelineStages

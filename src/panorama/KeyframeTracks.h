#pragma once
// Keyframe tracks: position, rotation and uniform scale keys stamped with
// times in the animation's frame units, and events by time. Evaluating a set
// at a time sets a frame's transform relative to its parent. A sprite world
// builds its set from the first animation of its .db scene and evaluates it
// at its current frame number.
//
// Two sets exist: the linear set (key values only: slerp for rotations,
// straight lines for positions and scales), which the sprite worlds use, and
// the spline set (control quaternions and tangents with ease values: squad
// and cubic Hermite), which nothing in the game reaches.
#include "graphics/Frame.h"
#include "graphics/Quaternion.h"
#include "graphics/Vector.h"
#include "host/Types.h"

#include <map>
#include <string>
#include <vector>

struct CDbAnimation;

struct PositionKey
{
    float time = 0.0f;
    C3DVector position;
};

struct RotationKey
{
    float time = 0.0f;
    CQuaternion rotation;
};

struct ScaleKey
{
    float time = 0.0f;
    float scale = 1.0f;
};

// Channel mask bits of Evaluate; a mask holding none of them means all.
constexpr u32 kKeyframeRotation = 0x1;
constexpr u32 kKeyframePosition = 0x2;
constexpr u32 kKeyframeScale = 0x4;

class CKeyframeTracks
{
public:
    // Appends the animation's keys and events (the owner empties the set
    // first): its spline arrays' leading time and value when any of them
    // holds keys, else its linear arrays; a scale of exactly 0 becomes 1.0;
    // an event at a time already present is dropped.
    static void BuildFromDb(const CDbAnimation* source, CKeyframeTracks* destination);
    // Sets the frame's local rotation, position and scale (mask bits 1, 2,
    // 4; none of them means all) relative to its parent, in that order. An
    // empty channel leaves the frame's value; before the first key and after
    // the last the end key holds.
    static void Evaluate(const CKeyframeTracks* tracks, float time, C3DFrame* frame, u32 mask);
    // As Evaluate, but the frame's current values move towards the
    // evaluated ones by the weight (0 keeps them, 1 takes them).
    static void EvaluateBlended(const CKeyframeTracks* tracks, float time, C3DFrame* frame, u32 mask, float weight);
    // The name of the last event whose time is not after `time`; empty when
    // there is none.
    std::string FindEvent(float time) const;

    void Clear();

    std::string name;
    u32 frameCount = 0;
    std::vector<PositionKey> positionKeys;
    std::vector<RotationKey> rotationKeys;
    std::vector<ScaleKey> scaleKeys;
    std::map<float, std::string> events;
};

// Lower bounds by time over [first, last): the first key whose time is not
// less than the search key's; `last` when there is none.
const RotationKey* FindRotationKey(const RotationKey* first, const RotationKey* last, const RotationKey& key);
const PositionKey* FindPositionKey(const PositionKey* first, const PositionKey* last, const PositionKey& key);
const ScaleKey* FindScaleKey(const ScaleKey* first, const ScaleKey* last, const ScaleKey& key);

void InterpolateRotationKey(RotationKey* out, const RotationKey* before, float time, const RotationKey* after);
void InterpolatePositionKey(PositionKey* out, const PositionKey* before, float time, const PositionKey* after);
void InterpolateScaleKey(ScaleKey* out, const ScaleKey* before, float time, const ScaleKey* after);

// Ease of a parameter u in [0, 1] by the ease values a (towards the end)
// and b (from the start): u itself when both are 0.
float EaseInOut(float u, float a, float b);

// ---------------------------------------------------------------- splines

struct SplineRotationKey
{
    float time = 0.0f;
    CQuaternion rotation;
    CQuaternion incoming; // control quaternions, ready-made by the .db reader
    CQuaternion outgoing;
    float easeTo = 0.0f;
    float easeFrom = 0.0f;
};

struct SplinePositionKey
{
    float time = 0.0f;
    C3DVector position;
    C3DVector incoming; // tangents
    C3DVector outgoing;
    float easeTo = 0.0f;
    float easeFrom = 0.0f;
};

class CSplineKeyframeTracks
{
public:
    // Copies the spline rotation and position keys (time and value, the
    // controls and the ease values) and the events; the scale keys stay
    // empty. Used when any of the source's spline arrays holds keys.
    static void BuildFromDb(const CDbAnimation* source, CSplineKeyframeTracks* destination);
    // Squad for rotations and the cubic Hermite basis for positions, on the
    // eased parameter; scales straight.
    static void Evaluate(const CSplineKeyframeTracks* tracks, float time, C3DFrame* frame, u32 mask);
    // Slerp and straight lines over the key values only.
    static void EvaluateLinear(const CSplineKeyframeTracks* tracks, float time, C3DFrame* frame, u32 mask);
    static void EvaluateBlended(const CSplineKeyframeTracks* tracks, float time, C3DFrame* frame, u32 mask,
                                float weight);
    std::string FindEvent(float time) const;

    std::string name;
    u32 frameCount = 0;
    std::vector<SplinePositionKey> positionKeys;
    std::vector<SplineRotationKey> rotationKeys;
    std::vector<ScaleKey> scaleKeys;
    std::map<float, std::string> events;
};

/*
 * Turns a loaded animation into per-channel key lists and samples them at a time to move a frame.
 * The build functions append keys and events. Evaluation then searches each channel by time,
 * gathers the results with a flag for each channel that had keys, and writes those to the frame
 * directly or blended with its current values. The linear and spline sets share the search, the
 * end-key handling and the frame writing, and differ in how they interpolate between two keys. The
 * search relies on each key list being in ascending time order, which nothing here sorts or
 * checks.
 */
#include "panorama/KeyframeTracks.h"

#include "assets3d/DbScene.h"

namespace
{
// A scale that comes out as exactly 0 would flatten the frame: it means 1.
float ScaleOrOne(float scale)
{
    return scale == 0.0f ? 1.0f : scale;
}

// Bisection for the first key whose time is not less than `time`.
template <typename Key>
const Key* LowerBound(const Key* first, const Key* last, float time)
{
    // The answer lies in the `count` keys from `first` on, or just past them. With keys at 0, 10,
    // 20 and time 15, the middle key 10 is less, so one key is left; 20 is not less, so the search
    // ends on it.
    std::size_t count = static_cast<std::size_t>(last - first);
    while (count > 0)
    {
        const std::size_t half = count / 2;
        const Key* middle = first + half;
        if (middle->time < time)
        {
            // The middle key is itself too early, so it is skipped along with the half before it;
            // that is the extra 1 taken from the count.
            first = middle + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

// One channel at time t: false for an empty channel; the end keys hold
// outside the keys and on an exact time; else `between` interpolates from
// the previous key to the found one.
template <typename Key, typename Value, typename Pick, typename Between>
bool EvaluateChannel(const std::vector<Key>& keys, float t, Value& out, Pick pick, Between between)
{
    // Must come first: with no keys, the end-key case below would read before the start of the
    // array. False also tells the caller to leave this channel of the frame alone.
    if (keys.empty())
        return false;
    const Key* first = keys.data();
    const Key* last = first + keys.size();
    const Key* k = LowerBound(first, last, t);
    // The end test has to precede the next one, which reads `k`. Once both have failed, the
    // previous key is strictly before t and the found key strictly after, so the interpolators
    // never divide by a zero time span.
    if (k == last)
        out = pick(*(last - 1));
    else if (k->time == t || k == first)
        out = pick(*k);
    else
        out = between(*(k - 1), *k);
    return true;
}

// Bits outside the three channels are ignored, so a mask of 0x8 selects all the channels just as 0
// does.
bool WantsAll(u32 mask)
{
    return (mask & (kKeyframeRotation | kKeyframePosition | kKeyframeScale)) == 0;
}

// The evaluated values, and which channels gave one.
struct CEvaluated
{
    // These values mean something only when the matching flag below is set; a channel without keys
    // leaves its default here, and the flag keeps that default from reaching the frame.
    CQuaternion rotation;
    C3DVector position;
    float scale = 1.0f;
    bool hasRotation = false;
    bool hasPosition = false;
    bool hasScale = false;
};

void Apply(const CEvaluated& v, C3DFrame* frame, u32 mask)
{
    const bool all = WantsAll(mask);
    if (v.hasRotation && (all || (mask & kKeyframeRotation)))
        frame->SetRotation(frame->parent, &v.rotation);
    if (v.hasPosition && (all || (mask & kKeyframePosition)))
        frame->SetPosition(frame->parent, &v.position);
    if (v.hasScale && (all || (mask & kKeyframeScale)))
        frame->SetScale(frame->parent, &v.scale);
}

// Reads each current value from the frame just before overwriting it, so repeated calls build on
// one another: moving from 0 towards 8 at weight 0.5 gives 4, then 6.
void ApplyBlended(const CEvaluated& v, C3DFrame* frame, u32 mask, float weight)
{
    const bool all = WantsAll(mask);
    if (v.hasRotation && (all || (mask & kKeyframeRotation)))
    {
        CQuaternion current, blended;
        frame->GetRotation(&current, frame->parent);
        QuaternionSlerp(&blended, &current, &v.rotation, weight);
        frame->SetRotation(frame->parent, &blended);
    }
    if (v.hasPosition && (all || (mask & kKeyframePosition)))
    {
        C3DVector current;
        frame->GetPosition(&current, frame->parent);
        const C3DVector blended(current.x + (v.position.x - current.x) * weight,
                                current.y + (v.position.y - current.y) * weight,
                                current.z + (v.position.z - current.z) * weight);
        frame->SetPosition(frame->parent, &blended);
    }
    if (v.hasScale && (all || (mask & kKeyframeScale)))
    {
        float current = 1.0f;
        frame->GetScale(&current, frame->parent);
        // The blend can itself land on 0, for example from 1 towards -1 at weight 0.5, so the
        // result is checked again even though the stored keys were already corrected.
        const float blended = ScaleOrOne(current + (v.scale - current) * weight);
        frame->SetScale(frame->parent, &blended);
    }
}

C3DVector Lerp(const C3DVector& a, const C3DVector& b, float t, float pTime, float kTime)
{
    // In single precision: the difference times (t - p) times 1 / (k - p).
    const float along = t - pTime;
    const float inverse = 1.0f / (kTime - pTime);
    return C3DVector(a.x + (b.x - a.x) * along * inverse, a.y + (b.y - a.y) * along * inverse,
                     a.z + (b.z - a.z) * along * inverse);
}

// Position of t between two keys, 0 at the earlier and 1 at the later; the two times must differ.
float Parameter(float t, float pTime, float kTime)
{
    return (t - pTime) / (kTime - pTime);
}

// `more` is the total number of keys wanted, not the number to add, so callers pass the present
// size plus the new keys.
template <typename Key>
void ReserveFor(std::vector<Key>& keys, std::size_t more)
{
    if (keys.capacity() < more)
        keys.reserve(more);
}

template <typename Map, typename Events>
void AddEvents(Map& events, const Events& source)
{
    // Events are keyed by float, so source times that convert to the same float count as one
    // event.
    for (const CDbEventKey& e : source)
        events.emplace(static_cast<float>(e.time), e.text); // a time already present keeps its name
}

template <typename Map>
std::string LastEventNotAfter(const Map& events, float time)
{
    // Finds the first event strictly later than `time`, so the one before it is the answer and an
    // event exactly at `time` counts. Being at the beginning covers both an empty map and a time
    // before the first event; stepping back from there would be invalid.
    auto at = events.upper_bound(time);
    if (at == events.begin())
        return std::string();
    return std::prev(at)->second;
}

// A channel of plain keys: the key's value (a member), interpolated by the
// channel's own operation between two keys.
template <typename Key, typename Value>
bool EvaluateKeys(const std::vector<Key>& keys, float t, Value& out, Value Key::*value,
                  void (*interpolate)(Key*, const Key*, float, const Key*))
{
    return EvaluateChannel(
        keys, t, out, [&](const Key& k) { return k.*value; },
        [&](const Key& p, const Key& k) {
            // The interpolation functions fill a whole key, so a temporary one takes the result
            // and just the wanted member is passed on.
            Key between;
            interpolate(&between, &p, t, &k);
            return between.*value;
        });
}

CEvaluated EvaluateLinearSet(const CKeyframeTracks& tracks, float t)
{
    CEvaluated v;
    v.hasRotation = EvaluateKeys(tracks.rotationKeys, t, v.rotation, &RotationKey::rotation, &InterpolateRotationKey);
    v.hasPosition = EvaluateKeys(tracks.positionKeys, t, v.position, &PositionKey::position, &InterpolatePositionKey);
    v.hasScale = EvaluateKeys(tracks.scaleKeys, t, v.scale, &ScaleKey::scale, &InterpolateScaleKey);
    return v;
}

// With `spline` false, the controls, tangents and ease values are all ignored. Scale keys carry
// none of these, so they go through the same path as the linear set either way.
CEvaluated EvaluateSplineSet(const CSplineKeyframeTracks& tracks, float t, bool spline)
{
    CEvaluated v;
    v.hasRotation = EvaluateChannel(
        tracks.rotationKeys, t, v.rotation, [](const SplineRotationKey& k) { return k.rotation; },
        [&](const SplineRotationKey& p, const SplineRotationKey& k) {
            CQuaternion out;
            if (!spline)
            {
                QuaternionSlerp(&out, &p.rotation, &k.rotation, Parameter(t, p.time, k.time));
                return out;
            }
            // The segment leaves the earlier key and arrives at the later one, so it takes
            // `easeFrom` of the first and `easeTo` of the second.
            const float u = EaseInOut(Parameter(t, p.time, k.time), k.easeTo, p.easeFrom);
            CQuaternion keys, controls;
            QuaternionSlerp(&keys, &p.rotation, &k.rotation, u);
            QuaternionSlerp(&controls, &p.outgoing, &k.incoming, u);
            // The pull towards the controls is 0 at both keys, so the curve passes through the key
            // rotations, and peaks at 0.5 when u is 0.5.
            QuaternionSlerp(&out, &keys, &controls, 2.0f * u * (1.0f - u));
            return out;
        });
    v.hasPosition = EvaluateChannel(
        tracks.positionKeys, t, v.position, [](const SplinePositionKey& k) { return k.position; },
        [&](const SplinePositionKey& p, const SplinePositionKey& k) {
            if (!spline)
                return Lerp(p.position, k.position, t, p.time, k.time);
            const float u = EaseInOut(Parameter(t, p.time, k.time), k.easeTo, p.easeFrom);
            const float u2 = u * u, u3 = u2 * u;
            // Hermite weights: h1 and h2 for the two positions, h3 and h4 for the tangents. At u =
            // 0 only h1 is 1, at u = 1 only h2, so the keys are met exactly; at u = 0.5 they are
            // 0.5, 0.5, 0.125 and -0.125.
            const float h1 = 2.0f * u3 - 3.0f * u2 + 1.0f;
            const float h2 = -2.0f * u3 + 3.0f * u2;
            const float h3 = u3 - 2.0f * u2 + u;
            const float h4 = u3 - u2;
            auto hermite = [&](float a, float b, float ta, float tb) { return h1 * a + h2 * b + h3 * ta + h4 * tb; };
            return C3DVector(hermite(p.position.x, k.position.x, p.outgoing.x, k.incoming.x),
                             hermite(p.position.y, k.position.y, p.outgoing.y, k.incoming.y),
                             hermite(p.position.z, k.position.z, p.outgoing.z, k.incoming.z));
        });
    v.hasScale = EvaluateKeys(tracks.scaleKeys, t, v.scale, &ScaleKey::scale, &InterpolateScaleKey);
    return v;
}

} // namespace

// ---------------------------------------------------------------- linear set

void CKeyframeTracks::BuildFromDb(const CDbAnimation* source, CKeyframeTracks* destination)
{
    if (!source || !destination)
        return;
    destination->name = source->name;
    destination->frameCount = static_cast<u32>(source->frameCount);
    // One filled spline array switches all three channels: the linear arrays are then not read,
    // even for a channel whose spline array is empty.
    const bool spline = !source->tcbRotations.empty() || !source->tcbPositions.empty() || !source->tcbScales.empty();
    auto& rotations = destination->rotationKeys;
    auto& positions = destination->positionKeys;
    auto& scales = destination->scaleKeys;
    if (spline)
    {
        // Keys go after those already present. Building into a set that still holds keys can put
        // times out of order and break the search.
        ReserveFor(rotations, rotations.size() + source->tcbRotations.size());
        for (const auto& k : source->tcbRotations)
            rotations.push_back({static_cast<float>(k.time), k.value});
        ReserveFor(positions, positions.size() + source->tcbPositions.size());
        for (const auto& k : source->tcbPositions)
            positions.push_back({static_cast<float>(k.time), k.value});
        ReserveFor(scales, scales.size() + source->tcbScales.size());
        // The channel is uniform, so the x component stands for the whole scale.
        for (const auto& k : source->tcbScales)
            scales.push_back({static_cast<float>(k.time), ScaleOrOne(k.value.x)});
    }
    else
    {
        ReserveFor(rotations, rotations.size() + source->rotations.size());
        for (const auto& k : source->rotations)
            rotations.push_back({static_cast<float>(k.time), k.value});
        ReserveFor(positions, positions.size() + source->positions.size());
        for (const auto& k : source->positions)
            positions.push_back({static_cast<float>(k.time), k.value});
        ReserveFor(scales, scales.size() + source->scales.size());
        for (const auto& k : source->scales)
            scales.push_back({static_cast<float>(k.time), ScaleOrOne(k.value.x)});
    }
    AddEvents(destination->events, source->events);
}

void CKeyframeTracks::Evaluate(const CKeyframeTracks* tracks, float time, C3DFrame* frame, u32 mask)
{
    if (!tracks || !frame)
        return;
    Apply(EvaluateLinearSet(*tracks, time), frame, mask);
}

void CKeyframeTracks::EvaluateBlended(const CKeyframeTracks* tracks, float time, C3DFrame* frame, u32 mask,
                                      float weight)
{
    if (!tracks || !frame)
        return;
    ApplyBlended(EvaluateLinearSet(*tracks, time), frame, mask, weight);
}

std::string CKeyframeTracks::FindEvent(float time) const
{
    return LastEventNotAfter(events, time);
}

// Clearing the vectors keeps their capacity, so a rebuild of similar size need not allocate again.
void CKeyframeTracks::Clear()
{
    name.clear();
    frameCount = 0;
    positionKeys.clear();
    rotationKeys.clear();
    scaleKeys.clear();
    events.clear();
}

// Just the time of `key` is read; its rotation plays no part. The range must be ascending by time.
const RotationKey* FindRotationKey(const RotationKey* first, const RotationKey* last, const RotationKey& key)
{
    return LowerBound(first, last, key.time);
}

const PositionKey* FindPositionKey(const PositionKey* first, const PositionKey* last, const PositionKey& key)
{
    return LowerBound(first, last, key.time);
}

const ScaleKey* FindScaleKey(const ScaleKey* first, const ScaleKey* last, const ScaleKey& key)
{
    return LowerBound(first, last, key.time);
}

// `out` must be a separate key from `before` and `after`: its time is written first, and the
// parameter is then computed from theirs. The two keys' times must differ.
void InterpolateRotationKey(RotationKey* out, const RotationKey* before, float time, const RotationKey* after)
{
    out->time = time;
    QuaternionSlerp(&out->rotation, &before->rotation, &after->rotation, Parameter(time, before->time, after->time));
}

void InterpolatePositionKey(PositionKey* out, const PositionKey* before, float time, const PositionKey* after)
{
    out->time = time;
    out->position = Lerp(before->position, after->position, time, before->time, after->time);
}

void InterpolateScaleKey(ScaleKey* out, const ScaleKey* before, float time, const ScaleKey* after)
{
    out->time = time;
    const float u = Parameter(time, before->time, after->time);
    // Scales of opposite sign can cross 0 between keys, as 1 and -1 do halfway, and that point
    // becomes 1.
    out->scale = ScaleOrOne(before->scale + (after->scale - before->scale) * u);
}

// Speeds up over the first b of the range, runs evenly, then slows over the last a. With a = b =
// 0.5, c is 1 and u = 0.25 gives 1 / 0.5 * 0.0625 = 0.125, while u = 0.5 stays 0.5.
float EaseInOut(float u, float a, float b)
{
    float s = a + b;
    if (s == 0.0f)
        return u;
    // Ramps that together exceed the whole range would overlap, so they are shrunk in proportion
    // to sum to 1: 1 and 1 become 0.5 and 0.5.
    if (s > 1.0f)
    {
        a /= s;
        b /= s;
    }
    // This slope factor makes the three pieces meet: at u = b both the first and the second give c
    // * b.
    const float c = 1.0f / (2.0f - a - b);
    // When b is 0 this test fails for u from 0 up, so the division by b is not reached; likewise
    // an a of 0 sends every u up to 1 to the middle piece.
    if (u < b)
        return c / b * u * u;
    if (u <= 1.0f - a)
        return c * (2.0f * u - b);
    const float rest = 1.0f - u;
    return 1.0f - c / a * rest * rest;
}

// ---------------------------------------------------------------- spline set

void CSplineKeyframeTracks::BuildFromDb(const CDbAnimation* source, CSplineKeyframeTracks* destination)
{
    if (!source || !destination)
        return;
    destination->name = source->name;
    destination->frameCount = static_cast<u32>(source->frameCount);
    auto& rotations = destination->rotationKeys;
    ReserveFor(rotations, rotations.size() + source->tcbRotations.size());
    // The braces fill the key in its declared member order, so the fourth parameter becomes
    // `easeTo` and the fifth `easeFrom`; reordering the struct would silently change this.
    for (const auto& k : source->tcbRotations)
        rotations.push_back({static_cast<float>(k.time), k.value, k.inTangent, k.outTangent, k.params.fourth,
                             k.params.fifth});
    auto& positions = destination->positionKeys;
    ReserveFor(positions, positions.size() + source->tcbPositions.size());
    for (const auto& k : source->tcbPositions)
        positions.push_back({static_cast<float>(k.time), k.value, k.inTangent, k.outTangent, k.params.fourth,
                             k.params.fifth});
    AddEvents(destination->events, source->events);
}

void CSplineKeyframeTracks::Evaluate(const CSplineKeyframeTracks* tracks, float time, C3DFrame* frame, u32 mask)
{
    if (!tracks || !frame)
        return;
    Apply(EvaluateSplineSet(*tracks, time, true), frame, mask);
}

void CSplineKeyframeTracks::EvaluateLinear(const CSplineKeyframeTracks* tracks, float time, C3DFrame* frame,
                                           u32 mask)
{
    if (!tracks || !frame)
        return;
    Apply(EvaluateSplineSet(*tracks, time, false), frame, mask);
}

void CSplineKeyframeTracks::EvaluateBlended(const CSplineKeyframeTracks* tracks, float time, C3DFrame* frame,
                                            u32 mask, float weight)
{
    if (!tracks || !frame)
        return;
    ApplyBlended(EvaluateSplineSet(*tracks, time, true), frame, mask, weight);
}

std::string CSplineKeyframeTracks::FindEvent(float time) const
{
    return LastEventNotAfter(events, time);
}

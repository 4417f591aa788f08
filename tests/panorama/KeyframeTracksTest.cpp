/*
 * Builds keyframe tracks from hand-made database animations, evaluates them at chosen times and
 * compares the local fields of a frame with values worked out by hand. Most tests run the same
 * path: fill a CDbAnimation, pass it to BuildFromDb, then let Evaluate or EvaluateBlended write
 * position, rotation and scale to the child in Frames. The key search and the ease curve are
 * called directly, without tracks. The last test takes the same route through the spline set,
 * where tangents shape the curve between two keys.
 */
#include "panorama/KeyframeTracks.h"

#include "assets3d/DbScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A frame under a parent that is itself moved, so that "relative to the
// parent" is visible in the local fields.
struct Frames
{
    // The parent stands at x = 100 under the root, so a result written in root space would be off
    // by 100 from the expected local values.
    Frames()
    {
        parent.SetParent(GetRootFrame(), false);
        const C3DVector away(100.0f, 0.0f, 0.0f);
        parent.SetPosition(GetRootFrame(), &away);
        frame.SetParent(&parent, false);
    }
    // Declared before frame, so the child is destroyed first and its parent outlives it.
    C3DFrame parent;
    C3DFrame frame;
};

CDbAnimation LinearAnimation()
{
    CDbAnimation a;
    a.name = "Walk";
    a.frameCount = 20;
    // Between the two keys x grows by 0.8, y falls by 0.4 and z grows by 0.2 per unit of time.
    a.positions = {{0, C3DVector(0.0f, 0.0f, 0.0f)}, {10, C3DVector(8.0f, -4.0f, 2.0f)}};
    a.rotations = {{0, CQuaternion()}, {10, CQuaternion(C3DVector(0.0f, 0.0f, 1.0f), 3.14159265f / 2.0f)}};
    // Only the x of a scale vector is used. The run from 2 to -2 passes through 0 at time 5, which
    // the half-way scale test relies on.
    a.scales = {{0, C3DVector(2.0f, 0.0f, 0.0f)}, {10, C3DVector(-2.0f, 0.0f, 0.0f)}};
    return a;
}

struct TimeCase
{
    // Becomes the suffix of the generated test's name, so it must be unique in the list and made
    // of letters and digits.
    const char* name;
    float time;
    float x; // the position's x
};

class KeyframeTimes : public ::testing::TestWithParam<TimeCase>
{
};

// Before the first key the first holds, after the last the last; between
// them the line at (t - p) / (k - p).
TEST_P(KeyframeTimes, PositionFollowsTheKeysAndHoldsAtTheEnds)
{
    const TimeCase& c = GetParam();
    CKeyframeTracks tracks;
    const CDbAnimation source = LinearAnimation();
    CKeyframeTracks::BuildFromDb(&source, &tracks);
    Frames f;
    CKeyframeTracks::Evaluate(&tracks, c.time, &f.frame, 0x1f);
    EXPECT_FLOAT_EQ(f.frame.localPosition.x, c.x);
}

// A quarter of the way, (2.5 - 0) / (10 - 0) = 0.25, gives 0.25 * 8 = 2. Time 20 is the
// animation's frameCount but lies past the last key at 10, so x stays 8.
INSTANTIATE_TEST_SUITE_P(Times, KeyframeTimes,
                         ::testing::Values(TimeCase{"BeforeTheFirst", -5.0f, 0.0f}, TimeCase{"OnTheFirst", 0.0f, 0.0f},
                                           TimeCase{"AQuarter", 2.5f, 2.0f}, TimeCase{"OnTheLast", 10.0f, 8.0f},
                                           TimeCase{"AfterTheLast", 20.0f, 8.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyframeTracks, BuildsFromTheLinearArraysWithScaleZeroAsOne)
{
    CDbAnimation source = LinearAnimation();
    // The x of 0 must become a scale of 1, while the 5s in y and z must not show up in the key.
    source.scales.push_back({12, C3DVector(0.0f, 5.0f, 5.0f)});
    // Two events share time 3, so three source entries leave two in the track.
    source.events = {{3, "Step"}, {3, "Other"}, {7, "Land"}};
    CKeyframeTracks tracks;
    CKeyframeTracks::BuildFromDb(&source, &tracks);
    EXPECT_EQ(tracks.name, "Walk");
    EXPECT_EQ(tracks.frameCount, 20u);
    // ASSERT ends the test here on a wrong size, before index 2 is read below.
    ASSERT_EQ(tracks.scaleKeys.size(), 3u);
    EXPECT_FLOAT_EQ(tracks.scaleKeys[2].scale, 1.0f);
    EXPECT_FLOAT_EQ(tracks.scaleKeys[2].time, 12.0f);
    ASSERT_EQ(tracks.events.size(), 2u);
    EXPECT_EQ(tracks.events.at(3.0f), "Step"); // the first at a time wins
    EXPECT_EQ(tracks.FindEvent(2.0f), "");
    // The latest event at or before the asked time is found: 5 falls back to the one at 3, and 7
    // matches its own time exactly.
    EXPECT_EQ(tracks.FindEvent(5.0f), "Step");
    EXPECT_EQ(tracks.FindEvent(7.0f), "Land");
}

TEST(KeyframeTracks, AnySplineArrayTakesTheSplineKeysAndIgnoresTheLinearOnes)
{
    CDbAnimation source = LinearAnimation();
    CDbTcbRotationKey r;
    r.time = 4;
    r.value = CQuaternion(0.0f, 1.0f, 0.0f, 0.0f);
    // One spline rotation is enough to switch the whole build: the linear positions and scales are
    // dropped too, although no spline keys replace them.
    source.tcbRotations.push_back(r);
    CKeyframeTracks tracks;
    CKeyframeTracks::BuildFromDb(&source, &tracks);
    ASSERT_EQ(tracks.rotationKeys.size(), 1u);
    EXPECT_FLOAT_EQ(tracks.rotationKeys[0].time, 4.0f);
    EXPECT_TRUE(tracks.positionKeys.empty());
    EXPECT_TRUE(tracks.scaleKeys.empty());
}

TEST(KeyframeTracks, ScaleHalfWayBetweenTwoAndMinusTwoIsOne)
{
    const CDbAnimation source = LinearAnimation();
    CKeyframeTracks tracks;
    CKeyframeTracks::BuildFromDb(&source, &tracks);
    Frames f;
    // A mask of 0 selects all channels, not none. The line from 2 to -2 gives 2 + 0.5 * (-4) = 0
    // at time 5, and a scale of 0 is applied as 1.
    CKeyframeTracks::Evaluate(&tracks, 5.0f, &f.frame, 0);
    EXPECT_FLOAT_EQ(f.frame.localScale, 1.0f);
}

TEST(KeyframeTracks, RotationTakesTheShorterArc)
{
    CKeyframeTracks tracks;
    // The second key is the same turn as the first, written negated: the
    // shorter arc does not move at all.
    const CQuaternion q(C3DVector(0.0f, 1.0f, 0.0f), 0.5f);
    // Keys are set directly, without BuildFromDb. Mixing q and -q half and half without flipping a
    // sign would cancel to a zero quaternion.
    tracks.rotationKeys = {{0.0f, q}, {10.0f, CQuaternion(-q.x, -q.y, -q.z, -q.w)}};
    Frames f;
    CKeyframeTracks::Evaluate(&tracks, 5.0f, &f.frame, kKeyframeRotation);
    const CQuaternion& r = f.frame.localRotation;
    // The absolute value accepts r close to q or to -q, since both are the same turn.
    const float dot = std::fabs(r.x * q.x + r.y * q.y + r.z * q.z + r.w * q.w);
    EXPECT_NEAR(dot, 1.0f, 1e-5f);
}

TEST(KeyframeTracks, MaskChoosesTheChannelsAndEmptyChannelsKeepTheFrame)
{
    const CDbAnimation source = LinearAnimation();
    CKeyframeTracks tracks;
    CKeyframeTracks::BuildFromDb(&source, &tracks);
    Frames f;
    const float three = 3.0f;
    // A scale of 3 matches none of the keys, so a write to the unselected channel would show.
    f.frame.SetScale(&f.parent, &three);
    CKeyframeTracks::Evaluate(&tracks, 10.0f, &f.frame, kKeyframePosition);
    EXPECT_FLOAT_EQ(f.frame.localPosition.x, 8.0f);
    EXPECT_FLOAT_EQ(f.frame.localScale, 3.0f);   // not selected
    EXPECT_FLOAT_EQ(f.frame.localRotation.w, 1.0f); // not selected

    tracks.positionKeys.clear();
    const C3DVector elsewhere(1.0f, 2.0f, 3.0f);
    f.frame.SetPosition(&f.parent, &elsewhere);
    // With mask 0 the scale channel is written again and takes its last key, -2; negative scales
    // pass through, only 0 is replaced.
    CKeyframeTracks::Evaluate(&tracks, 10.0f, &f.frame, 0);
    EXPECT_FLOAT_EQ(f.frame.localPosition.y, 2.0f); // empty channel left alone
    EXPECT_FLOAT_EQ(f.frame.localScale, -2.0f);
}

// The keys must be sorted by time. Only the time of the probe counts, so its scale of 0 still
// finds the key holding 2. Time 6 gives the next later key, and a time after the last key gives
// the end pointer, which must not be dereferenced.
TEST(KeyframeTracks, LowerBoundGivesTheFirstOfEqualTimes)
{
    const ScaleKey keys[] = {{0.0f, 1.0f}, {5.0f, 2.0f}, {5.0f, 3.0f}, {9.0f, 4.0f}};
    EXPECT_EQ(FindScaleKey(keys, keys + 4, {5.0f, 0.0f}), keys + 1);
    EXPECT_EQ(FindScaleKey(keys, keys + 4, {6.0f, 0.0f}), keys + 3);
    EXPECT_EQ(FindScaleKey(keys, keys + 4, {10.0f, 0.0f}), keys + 4);
    EXPECT_EQ(FindScaleKey(keys, keys + 4, {-1.0f, 0.0f}), keys);
}

TEST(KeyframeTracks, BlendedEvaluationMovesPartWay)
{
    const CDbAnimation source = LinearAnimation();
    CKeyframeTracks tracks;
    CKeyframeTracks::BuildFromDb(&source, &tracks);
    Frames f;
    // The frame starts at its local origin, so a weight of 0.25 towards the key (8, -4, 2) gives x
    // = 2 and y = -1.
    CKeyframeTracks::EvaluateBlended(&tracks, 10.0f, &f.frame, kKeyframePosition, 0.25f);
    EXPECT_FLOAT_EQ(f.frame.localPosition.x, 2.0f);
    EXPECT_FLOAT_EQ(f.frame.localPosition.y, -1.0f);
}

struct EaseCase
{
    const char* name;
    // Here b is the length of the slow start and a that of the slow end, both as fractions of the
    // range of u.
    float u, a, b, expected;
};

class KeyframeEase : public ::testing::TestWithParam<EaseCase>
{
};

// For "Start", c = 1 and 1 / 0.5 * 0.01 = 0.02. For "Scaled", a and b of 1 are first halved to
// 0.5; unscaled, 2 - a - b would be 0 and c a division by zero.
TEST_P(KeyframeEase, EaseInOut)
{
    const EaseCase& c = GetParam();
    EXPECT_NEAR(EaseInOut(c.u, c.a, c.b), c.expected, 1e-6f);
}

// c = 1 / (2 - a - b); below b: c / b u^2; up to 1 - a: c (2u - b); above:
// 1 - c / a (1 - u)^2. Ease values over 1 in sum are scaled down first.
INSTANTIATE_TEST_SUITE_P(Cases, KeyframeEase,
                         ::testing::Values(EaseCase{"NoEase", 0.3f, 0.0f, 0.0f, 0.3f},
                                           EaseCase{"Start", 0.1f, 0.5f, 0.5f, 0.02f},
                                           EaseCase{"Middle", 0.5f, 0.5f, 0.5f, 0.5f},
                                           EaseCase{"End", 0.9f, 0.5f, 0.5f, 0.98f},
                                           EaseCase{"Scaled", 0.5f, 1.0f, 1.0f, 0.5f},
                                           EaseCase{"OneSided", 0.25f, 0.0f, 0.5f, 1.0f / 1.5f / 0.5f * 0.0625f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SplineKeyframeTracks, HermitePositionsAndSquadRotationsMeetTheKeys)
{
    CDbAnimation source;
    source.name = "Fly";
    // Only the tangents facing the segment are set, p0's outgoing and p1's incoming one, as they
    // alone shape the curve between the two keys.
    CDbTcbPositionKey p0, p1;
    p0.time = 0;
    p0.value = C3DVector(0.0f, 0.0f, 0.0f);
    p0.outTangent = C3DVector(0.0f, 0.0f, 0.0f);
    p1.time = 10;
    p1.value = C3DVector(10.0f, 0.0f, 0.0f);
    p1.inTangent = C3DVector(0.0f, 0.0f, 0.0f);
    source.tcbPositions = {p0, p1};
    CDbTcbRotationKey r0, r1;
    r0.time = 0;
    r1.time = 10;
    // Tangents equal to the key's own value add no bend of their own at this end; r0 keeps its
    // defaults.
    r1.value = r1.inTangent = r1.outTangent = CQuaternion(C3DVector(0.0f, 0.0f, 1.0f), 1.0f);
    source.tcbRotations = {r0, r1};
    source.scales = {{0, C3DVector(5.0f, 0.0f, 0.0f)}};

    CSplineKeyframeTracks tracks;
    CSplineKeyframeTracks::BuildFromDb(&source, &tracks);
    EXPECT_TRUE(tracks.scaleKeys.empty()); // the spline set takes no scale keys
    Frames f;
    // With zero tangents the Hermite curve is the smoothstep 3u^2 - 2u^3.
    CSplineKeyframeTracks::Evaluate(&tracks, 2.5f, &f.frame, kKeyframePosition);
    // At u = 0.25 this is 10 * (0.1875 - 0.03125) = 1.5625, well apart from the 2.5 that
    // EvaluateLinear gives below from the same keys.
    EXPECT_NEAR(f.frame.localPosition.x, 10.0f * (3.0f * 0.0625f - 2.0f * 0.015625f), 1e-4f);
    CSplineKeyframeTracks::EvaluateLinear(&tracks, 2.5f, &f.frame, kKeyframePosition);
    EXPECT_NEAR(f.frame.localPosition.x, 2.5f, 1e-5f);
    CSplineKeyframeTracks::Evaluate(&tracks, 10.0f, &f.frame, kKeyframeRotation);
    EXPECT_NEAR(f.frame.localRotation.z, r1.value.z, 1e-6f);
}

} // namespace

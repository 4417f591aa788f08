/*
 * Checks the oriented-box queries, mostly against one shared box whose axes match the world's, so
 * that expected points can be read from its spans: x from -1 to 3, y from 1 to 3, z from 2.5 to
 * 3.5. Tables of cases cover sphere contact, segment entry, segment touch and swept spheres. The
 * later tests turn to box against box, first with an explicit relative rotation and offset and
 * then through two frames, and to convex volumes given as lists of planes. Queries that find
 * nothing hand back an input point, which the tables check too.
 */
#include "graphics/OrientedBox.h"

#include "graphics/Frame.h"
#include "graphics/MathTestUtil.h"
#include "graphics/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
const C3DVector X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);

// Centre (1, 2, 3), half-extents 2, 1, 0.5 along x, y, z.
COrientedBox Box() { return COrientedBox({1, 2, 3}, X, Y, Z, 2.0f, 1.0f, 0.5f); }

TEST(OrientedBox, ClearedOrWithTheRadiusOfItsExtents)
{
    const COrientedBox cleared;
    EXPECT_EQ(cleared.radius, 0.0f);
    EXPECT_EQ(cleared.ex, 0.0f);
    EXPECT_TRUE(VectorNear(cleared.axis0, {0, 0, 0}, 0.0f));
    const COrientedBox box = Box();
    // The radius is the half diagonal, sqrt(5.25) or about 2.291, derived by the constructor from
    // the three half-extents.
    EXPECT_FLOAT_EQ(box.radius, std::sqrt(4.0f + 1.0f + 0.25f));
}

TEST(OrientedBox, PointAndSphereContainment)
{
    const COrientedBox box = Box();
    EXPECT_TRUE(PointInBox({3, 2, 3}, box));   // on a face: inclusive
    EXPECT_TRUE(PointInBox({1, 2, 3}, box));
    EXPECT_FALSE(PointInBox({3.01f, 2, 3}, box));
    // A corner lies on the bounding sphere, which is strict.
    EXPECT_FALSE(PointInBox({3, 3, 3.5f}, box));

    // The thinnest direction decides: z has a half-extent of 0.5, so a centred sphere of exactly
    // 0.5 still fits and 0.51 does not.
    EXPECT_TRUE(SphereInsideBox({1, 2, 3}, 0.5f, box));
    EXPECT_FALSE(SphereInsideBox({1, 2, 3}, 0.51f, box));
    // Along x the limit is 2 + 1 = 3 from the centre, and the offsets are 2.9 and 3.1. The
    // bounding sphere alone would accept both, as its limit is about 3.291, so the second needs
    // the test along the box's own axis.
    EXPECT_TRUE(SphereMayTouchBox({3.9f, 2, 3}, 1.0f, box));
    EXPECT_FALSE(SphereMayTouchBox({4.1f, 2, 3}, 1.0f, box));
}

struct ContactCase
{
    const char* name;
    C3DVector p;
    float r;
    // The mask says which kinds of contact may be reported: the cases use 8 for a face and 4 for
    // an edge, and a hit returns that bit together with 1. A result of 0 is no contact, and 0x20
    // is a centre inside the box.
    u32 mask, code;
    C3DVector point;
};

class BoxContact : public ::testing::TestWithParam<ContactCase>
{
};

TEST_P(BoxContact, Answers)
{
    const ContactCase& c = GetParam();
    const CHitPoint hit = SphereBoxContact(c.p, c.r, Box(), c.mask);
    EXPECT_EQ(hit.code, c.code);
    EXPECT_TRUE(VectorNear(hit.point, c.point, 1e-6f));
}

// The contact point is the centre clamped to the box. On the XY edge the centre is 0.5 past both
// faces, a distance of 0.707, within radius 1. In NearTheEdgeButNotTouching it is 0.6 past each,
// within 0.8 on either axis alone, but the true distance is 0.849. Without an allowed contact the
// point stays the sphere's centre.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxContact,
    ::testing::Values(
        ContactCase{"InsideWhateverTheMask", {1.5f, 2, 3}, 0.1f, 0, 0x20, {1.5f, 2, 3}},
        ContactCase{"OnTheXFace", {3.5f, 2.5f, 3}, 1, 8, 9, {3, 2.5f, 3}},
        ContactCase{"OnTheNegativeYFace", {0, 0.5f, 3}, 1, 8, 9, {0, 1, 3}},
        ContactCase{"FaceNotAllowed", {3.5f, 2.5f, 3}, 1, 4, 0, {3.5f, 2.5f, 3}},
        ContactCase{"OnTheXYEdge", {3.5f, 3.5f, 3.2f}, 1, 4, 5, {3, 3, 3.2f}},
        ContactCase{"EdgeNotAllowed", {3.5f, 3.5f, 3.2f}, 1, 8, 0, {3.5f, 3.5f, 3.2f}},
        ContactCase{"NearTheEdgeButNotTouching", {3.6f, 3.6f, 3}, 0.8f, 4, 0, {3.6f, 3.6f, 3}},
        ContactCase{"TooFar", {4.5f, 2, 3}, 1, 0xC, 0, {4.5f, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrientedBox, SupportTowardASphere)
{
    const COrientedBox box = Box();
    // From +x the box reaches 2 toward the sphere.
    CPointResult s = BoxSupportTowardSphere({4, 2, 3}, 1.5f, box);
    // The centres are 3 apart and the reach is 2 + 1.5 = 3.5, so they overlap, and the point is
    // the box centre moved 2 along x.
    EXPECT_TRUE(s.second);
    EXPECT_TRUE(VectorNear(s.first, {3, 2, 3}, 1e-6f));
    s = BoxSupportTowardSphere({4, 2, 3}, 1.0f, box); // exactly touching
    // Here the reach is 2 + 1 = 3, equal to the distance. The comparison is strict, and on failure
    // the sphere's centre comes back.
    EXPECT_FALSE(s.second);
    EXPECT_TRUE(VectorNear(s.first, {4, 2, 3}, 0.0f));
}

struct EnterCase
{
    const char* name;
    C3DVector a, b;
    bool found;
    // Where the segment crosses into the box, or its start a when there is no entry.
    C3DVector point;
};

class EntersBox : public ::testing::TestWithParam<EnterCase>
{
};

TEST_P(EntersBox, Answers)
{
    const EnterCase& c = GetParam();
    const CPointResult r = SegmentEntersBox(c.a, c.b, Box());
    EXPECT_EQ(r.second, c.found);
    EXPECT_TRUE(VectorNear(r.first, c.point, 1e-6f));
}

// An entry needs a face plane crossed from outside and the crossing within that face.
// ThroughNegativeY goes from y = -2 to 2 and meets y = 1 at 3/4 of the way, where x = 1 and z =
// 3.25 lie inside the face.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntersBox,
    ::testing::Values(
        EnterCase{"ThroughPositiveX", {5, 2.5f, 3}, {1, 2.5f, 3}, true, {3, 2.5f, 3}},
        EnterCase{"ThroughNegativeY", {1, -2, 3.25f}, {1, 2, 3.25f}, true, {1, 1, 3.25f}},
        EnterCase{"ThroughPositiveZ", {0, 2, 9}, {0, 2, 0}, true, {0, 2, 3.5f}},
        // Starts exactly on the positive x face and leaves: not an entry.
        EnterCase{"StartsOnTheFaceAndLeaves", {3, 2, 3}, {5, 2, 3}, false, {3, 2, 3}},
        EnterCase{"Misses", {5, 9, 3}, {-5, 9, 3}, false, {5, 9, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// Ends already inside stay as they are and outside ends move to the surface. The order of the ends
// is kept, so first is the entry point whichever way the segment runs.
TEST(OrientedBox, ClipSegment)
{
    const COrientedBox box = Box();
    CPointPair c = ClipSegmentToBox({0, 2, 3}, {2, 2, 3}, box);
    EXPECT_TRUE(c.found);
    EXPECT_TRUE(VectorNear(c.first, {0, 2, 3}, 0.0f));
    EXPECT_TRUE(VectorNear(c.second, {2, 2, 3}, 0.0f));
    c = ClipSegmentToBox({0, 2, 3}, {6, 2, 3}, box);
    EXPECT_TRUE(c.found);
    EXPECT_TRUE(VectorNear(c.second, {3, 2, 3}, 1e-6f));
    c = ClipSegmentToBox({6, 2, 3}, {0, 2, 3}, box);
    EXPECT_TRUE(VectorNear(c.first, {3, 2, 3}, 1e-6f));
    // Both ends lie outside, so both move: x runs from -4 to 6 and is cut at -1 and 3, 0.3 and 0.7
    // of the way along.
    c = ClipSegmentToBox({-4, 2, 3}, {6, 2, 3}, box);
    EXPECT_TRUE(c.found);
    EXPECT_TRUE(VectorNear(c.first, {-1, 2, 3}, 1e-6f));
    EXPECT_TRUE(VectorNear(c.second, {3, 2, 3}, 1e-6f));
    // On a miss the two ends come back unclipped, so callers must look at found before using the
    // points.
    c = ClipSegmentToBox({-4, 9, 3}, {6, 9, 3}, box);
    EXPECT_FALSE(c.found);
    EXPECT_TRUE(VectorNear(c.first, {-4, 9, 3}, 0.0f));
    EXPECT_TRUE(VectorNear(c.second, {6, 9, 3}, 0.0f));
}

struct TouchCase
{
    const char* name;
    C3DVector a0, a1;
    bool touches;
};

class SegmentTouches : public ::testing::TestWithParam<TouchCase>
{
};

// The axis-aligned and the oriented forms agree on the same box.
TEST_P(SegmentTouches, BothForms)
{
    const TouchCase& c = GetParam();
    // Given as minimum and maximum corners; this must stay the same box as Box(), or the shared
    // expectations no longer apply to both forms.
    const CBoundingBox aabb{{-1, 1, 2.5f}, {3, 3, 3.5f}};
    EXPECT_EQ(SegmentTouchesAxisBox(c.a0, c.a1, aabb), c.touches);
    EXPECT_EQ(SegmentTouchesBox(c.a0, c.a1, Box()), c.touches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentTouches,
    ::testing::Values(TouchCase{"BothEndsInside", {0, 2, 3}, {1, 2, 3}, true},
                      TouchCase{"Through", {-5, 2, 3}, {5, 2, 3}, true},
                      TouchCase{"BothBeyondOneFace", {4, 0, 0}, {5, 9, 9}, false},
                      // Across the corner's diagonal, outside it: only a
                      // cross-product axis separates it.
                      TouchCase{"PastACorner", {2.5f, 4, 3}, {4, 2.5f, 3}, false},
                      TouchCase{"ClippingACorner", {2.5f, 3.4f, 3}, {3.4f, 2.5f, 3}, true},
                      TouchCase{"EndingShort", {5, 2, 3}, {3.5f, 2, 3}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Matrix, TransposeMultiply)
{
    const C3DMatrix t(1, 2, 3, 4, 5, 6, 7, 8, 10);
    const C3DMatrix m(2, 0, 1, 1, 3, 0, 0, 1, 4);
    const C3DMatrix r = t.TransposeMultiply(m);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
        {
            float e = 0.0f;
            for (int k = 0; k < 3; ++k)
                e += t.m[k][row] * m.m[k][col];
            // Small whole numbers add and multiply exactly in float, so the results can be
            // compared for equality.
            EXPECT_EQ(r.m[row][col], e) << row << "," << col;
        }
    // Worked by hand as a check on the loop: column 0 of t, (1, 4, 7), with column 1 of m, (0, 3,
    // 1), gives 19. Without the transpose, row 0 of t would give 9.
    EXPECT_EQ(r.m[0][1], 1 * 0 + 4 * 3 + 7 * 1);
}

TEST(BoxesOverlap, TouchingOverlapsAndEachAxisFamilySeparates)
{
    const C3DMatrix identity;
    const C3DVector half(1, 1, 1);
    // Face to face exactly: only a strictly greater distance separates.
    EXPECT_TRUE(BoxesOverlap(half, half, identity, {2, 0, 0}));
    EXPECT_FALSE(BoxesOverlap(half, half, identity, {2.001f, 0, 0}));
    // B turned 45 degrees about z, off A's corner: A's own axes do not
    // separate them, B's diagonal axis does.
    const CQuaternion turn(Z, 3.14159265f / 4.0f);
    const C3DMatrix r(&turn);
    // Along A's x the reaches sum to 1 + 1.414 = 2.414, more than 2.3, so there is no gap. Along
    // B's diagonal axis the distance is 2.3 × 1.414 = 3.253 against the same 2.414, which
    // separates them. At 1.6 that distance drops to 2.263 and they overlap.
    EXPECT_FALSE(BoxesOverlap(half, half, r, {2.3f, 2.3f, 0}));
    EXPECT_TRUE(BoxesOverlap(half, half, r, {1.6f, 1.6f, 0}));
    // Two long thin bars crossing skew, one above the other: separated only
    // by the cross product of their long axes.
    const C3DVector bar(5, 0.1f, 0.1f);
    const CQuaternion quarter(Z, 3.14159265f / 2.0f);
    const C3DMatrix rq(&quarter);
    // The half-thicknesses along z add up to 0.1 + 0.1 = 0.2, so a gap of 0.25 separates the bars
    // and 0.19 does not.
    EXPECT_FALSE(BoxesOverlap(bar, bar, rq, {0, 0, 0.25f}));
    EXPECT_TRUE(BoxesOverlap(bar, bar, rq, {0, 0, 0.19f}));
}

TEST(BoxesOverlap, AcrossTwoFrames)
{
    C3DFrame fa(*GetRootFrame()), fb(*GetRootFrame());
    const C3DVector pa(10, 0, 0), pb(13, 0, 0);
    fa.SetPosition(GetRootFrame(), &pa);
    fb.SetPosition(GetRootFrame(), &pb);
    const CQuaternion turn(Z, 3.14159265f / 2.0f);
    fb.SetRotation(GetRootFrame(), &turn);
    const float two = 2.0f;
    fb.SetScale(GetRootFrame(), &two);
    // A: the unit cube at fa's origin. B: half-extents (0.5, 1, 1) at fb's
    // origin, doubled by fb's scale and turned: in world space it reaches
    // 2 along x, from 11 to 15, against A's 9 to 11.
    const COrientedBox a({0, 0, 0}, X, Y, Z, 1, 1, 1);
    const COrientedBox b({0, 0, 0}, X, Y, Z, 0.5f, 1, 1);
    EXPECT_TRUE(FrameBoxesOverlap(&fa, a, &fb, b));
    // B now starts at 11.1, past A's end at 11, whereas before they just touched.
    const C3DVector further(13.1f, 0, 0);
    fb.SetPosition(GetRootFrame(), &further);
    EXPECT_FALSE(FrameBoxesOverlap(&fa, a, &fb, b));
    // Unturned, B reaches only 1 along x: 12.1 to 14.1.
    const CQuaternion none(0, 0, 0, 1);
    fb.SetRotation(GetRootFrame(), &none);
    // With a reach of 1 B starts at 10.9 and overlaps A again. The setters replace the earlier
    // position and rotation; the scale of 2 is still in force.
    const C3DVector nearer(11.9f, 0, 0);
    fb.SetPosition(GetRootFrame(), &nearer);
    EXPECT_TRUE(FrameBoxesOverlap(&fa, a, &fb, b));
}

struct SweptBoxCase
{
    const char* name;
    C3DVector s0, s1;
    u32 code;
    // Where the sphere's centre stops and where it meets the box; on a miss both are the end of
    // the path, s1.
    C3DVector centre, contact;
};

class SweptBox : public ::testing::TestWithParam<SweptBoxCase>
{
};

TEST_P(SweptBox, Answers)
{
    const SweptBoxCase& c = GetParam();
    const CSweptContact hit = SweptSphereBox(c.s0, c.s1, 0.5f, Box());
    EXPECT_EQ(hit.code, c.code);
    EXPECT_TRUE(VectorNear(hit.centre, c.centre, 1e-6f));
    EXPECT_TRUE(VectorNear(hit.contact, c.contact, 1e-6f));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SweptBox,
    ::testing::Values(
        SweptBoxCase{"StartsInside", {1, 2, 3}, {9, 2, 3}, 0x20, {1, 2, 3}, {1, 2, 3}},
        SweptBoxCase{"StartsWithinReach", {3.2f, 2.5f, 3}, {9, 2, 3}, 0x80, {3.5f, 2.5f, 3}, {3, 2.5f, 3}},
        SweptBoxCase{"IntoPositiveX", {6, 2.5f, 3}, {0, 2.5f, 3}, 8, {3.5f, 2.5f, 3}, {3, 2.5f, 3}},
        SweptBoxCase{"IntoNegativeZ", {1, 2, -4}, {1, 2, 3}, 8, {1, 2, 2}, {1, 2, 2.5f}},
        // Across the positive x plane above the face, then down through the
        // top (+y) face: found on the next axis.
        SweptBoxCase{"PastThePositiveXPlaneIntoTop", {4.5f, 6, 3}, {2.5f, 2, 3}, 8, {3.25f, 3.5f, 3}, {3.25f, 3, 3}},
        SweptBoxCase{"StopsShort", {6, 2.5f, 3}, {4, 2.5f, 3}, 0, {4, 2.5f, 3}, {4, 2.5f, 3}},
        SweptBoxCase{"MovingAway", {6, 2.5f, 3}, {9, 2.5f, 3}, 0, {9, 2.5f, 3}, {9, 2.5f, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConvexVolumes, StopAtTheFirstFailureAndEmptyIsTrue)
{
    const std::list<CPlane> none;
    EXPECT_TRUE(PointInPlanes({9, 9, 9}, none));
    EXPECT_TRUE(SphereInsidePlanes({9, 9, 9}, 5, none));
    EXPECT_TRUE(SphereTouchesPlanes({9, 9, 9}, 5, none));
    // The slab 0 <= x <= 2.
    const std::list<CPlane> slab = {{1, 0, 0, 0}, {-1, 0, 0, -2}};
    EXPECT_TRUE(PointInPlanes({0, 5, 5}, slab)); // on a plane
    EXPECT_TRUE(PointInPlanes({2, 5, 5}, slab));
    EXPECT_FALSE(PointInPlanes({2.1f, 5, 5}, slab));
    // With radius 0 the sphere test must agree with the point test outside, on and between the
    // planes.
    for (const float x : {-0.5f, 0.0f, 1.0f, 2.0f, 2.5f})
        EXPECT_EQ(SphereInsidePlanes({x, 0, 0}, 0.0f, slab), PointInPlanes({x, 0, 0}, slab)) << x;
    EXPECT_TRUE(SphereInsidePlanes({1, 0, 0}, 1.0f, slab));
    EXPECT_FALSE(SphereInsidePlanes({1, 0, 0}, 1.1f, slab));
    // Touching allows the centre to lie up to one radius outside a plane, inclusive: -0.5 passes
    // with radius 0.5 and -0.6 fails. Being inside asks for at least one radius on the inner side
    // instead.
    EXPECT_TRUE(SphereTouchesPlanes({-0.5f, 0, 0}, 0.5f, slab));
    EXPECT_FALSE(SphereTouchesPlanes({-0.6f, 0, 0}, 0.5f, slab));
}
} // namespace

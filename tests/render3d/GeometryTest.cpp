/*
 * Runs one table of segments against a single triangle, in either winding, and checks the returned
 * code and point, so that facing, inclusive limits and misses are covered by the same test body.
 */
#include "render3d/Geometry.h"

#include <gtest/gtest.h>

namespace
{
// A triangle in the plane z = 5; from the origin its winding faces away
// (the determinant is negative), so it is a back face unless reversed.
const C3DVector kV0(0.0f, 0.0f, 5.0f), kV1(10.0f, 0.0f, 5.0f), kV2(0.0f, 10.0f, 5.0f);

struct HitCase
{
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    C3DVector p, q;
    bool reversed;
    // Facings allowed to hit: 1 front, 2 back, 3 both.
    u32 mask;
    // 0 on a miss, otherwise 8 plus the facing's mask bit: 9 front, 10 back.
    u32 code;
    C3DVector point; // the hit point, or p on a miss
};

class RayTriangle : public ::testing::TestWithParam<HitCase>
{
};

TEST_P(RayTriangle, HitsInclusivelyWithTheAllowedFacing)
{
    const HitCase& c = GetParam();
    // Swapping the last two vertices flips the winding but keeps the same area.
    const CHitPoint hit = c.reversed ? IntersectRayTriangle(c.p, c.q, kV0, kV2, kV1, c.mask)
                                     : IntersectRayTriangle(c.p, c.q, kV0, kV1, kV2, c.mask);
    EXPECT_EQ(hit.code, c.code);
    EXPECT_FLOAT_EQ(hit.point.x, c.point.x);
    EXPECT_FLOAT_EQ(hit.point.y, c.point.y);
    EXPECT_FLOAT_EQ(hit.point.z, c.point.z);
}

const C3DVector O(0.0f, 0.0f, 0.0f);

// q is the segment's end, not a direction: O to (1, 1, 10) meets z = 5 halfway, at (0.5, 0.5, 5),
// while an end at z = 1 falls short.
INSTANTIATE_TEST_SUITE_P(
    Cases, RayTriangle,
    ::testing::Values(
        HitCase{"BackFaceBothAllowed", O, {1.0f, 1.0f, 10.0f}, false, 3, 10, {0.5f, 0.5f, 5.0f}},
        HitCase{"BackFaceFrontOnly", O, {1.0f, 1.0f, 10.0f}, false, 1, 0, O},
        HitCase{"FrontFace", O, {1.0f, 1.0f, 10.0f}, true, 1, 9, {0.5f, 0.5f, 5.0f}},
        HitCase{"FrontFaceBackOnly", O, {1.0f, 1.0f, 10.0f}, true, 2, 0, O},
        HitCase{"EndsShort", O, {0.1f, 0.1f, 1.0f}, false, 3, 0, O},
        HitCase{"EndsExactlyOnIt", O, {0.5f, 0.5f, 5.0f}, false, 3, 10, {0.5f, 0.5f, 5.0f}},
        HitCase{"CrossesAnEdge", O, {0.0f, 1.0f, 10.0f}, false, 3, 10, {0.0f, 0.5f, 5.0f}},
        HitCase{"Outside", O, {20.0f, 20.0f, 10.0f}, false, 3, 0, O},
        HitCase{"ParallelInThePlane", {-1.0f, 1.0f, 5.0f}, {20.0f, 1.0f, 5.0f}, false, 3, 0, {-1.0f, 1.0f, 5.0f}},
        HitCase{"StartsBeyond", {1.0f, 1.0f, 6.0f}, {2.0f, 2.0f, 20.0f}, false, 3, 0, {1.0f, 1.0f, 6.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

#include "graphics/CollisionMesh.h"

#include "graphics/MathTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// A collision mesh built here as the collision-mesh builder lays it out: unit
// face normals, edge planes through each edge facing into the face.
struct TestMesh
{
    std::vector<C3DVector> positions;
    std::vector<u16> corners;
    std::vector<CPlane> facePlanes;
    std::vector<CPlane> edgePlanes;

    TestMesh(std::vector<C3DVector> p, std::vector<u16> c) : positions(std::move(p)), corners(std::move(c))
    {
        for (size_t f = 0; f * 3 < corners.size(); ++f)
        {
            const C3DVector& v0 = positions[corners[3 * f]];
            const C3DVector& v1 = positions[corners[3 * f + 1]];
            const C3DVector& v2 = positions[corners[3 * f + 2]];
            const C3DVector n = CrossProduct(v1 - v0, v2 - v0).GetNormalized();
            facePlanes.push_back({n.x, n.y, n.z, DotProduct(n, v0)});
            const C3DVector* v[3] = {&v0, &v1, &v2};
            for (int i = 0; i < 3; ++i)
            {
                const C3DVector e = CrossProduct(n, *v[(i + 1) % 3] - *v[i]).GetNormalized();
                edgePlanes.push_back({e.x, e.y, e.z, DotProduct(e, *v[i])});
            }
        }
    }

    CCollisionMesh Spans() const
    {
        return {positions, corners, facePlanes, edgePlanes, static_cast<u32>(corners.size() / 3)};
    }
};

// Face 0: (0,0,0) (4,0,0) (0,4,0), its front toward +z.
const TestMesh& Triangle()
{
    static const TestMesh mesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {0, 1, 2});
    return mesh;
}

TEST(TriangleTests, LineAndSegmentForms)
{
    const C3DVector v0(0, 0, 5), v1(0, 10, 5), v2(10, 0, 5); // front from the origin
    // The segment stops short; the line goes on through the triangle.
    const CHitPoint line = IntersectLineTriangle({1, 1, 0}, {1, 1, 1}, v0, v1, v2, 1);
    EXPECT_EQ(line.code, 9u);
    EXPECT_TRUE(VectorNear(line.point, {1, 1, 5}, 1e-5f));
    EXPECT_EQ(IntersectRayTriangle({1, 1, 0}, {1, 1, 1}, v0, v1, v2, 1).code, 0u);
    EXPECT_TRUE(LineCrossesTriangle({1, 1, 0}, {1, 1, 1}, v0, v1, v2, 1));
    EXPECT_FALSE(SegmentCrossesTriangle({1, 1, 0}, {1, 1, 1}, v0, v1, v2, 1));
    EXPECT_TRUE(SegmentCrossesTriangle({1, 1, 0}, {1, 1, 5}, v0, v1, v2, 1));
    // Behind the start the line still meets it; the facing still counts.
    EXPECT_EQ(IntersectLineTriangle({1, 1, 9}, {1, 1, 10}, v0, v1, v2, 1).code, 9u);
    EXPECT_FALSE(LineCrossesTriangle({1, 1, 0}, {1, 1, 1}, v0, v1, v2, 2));
    // Outside the triangle, and parallel to its plane.
    EXPECT_FALSE(LineCrossesTriangle({9, 9, 0}, {9, 9, 1}, v0, v1, v2, 3));
    EXPECT_FALSE(LineCrossesTriangle({1, 1, 5}, {2, 1, 5}, v0, v1, v2, 3));
}

struct SphereFaceCase
{
    const char* name;
    C3DVector centre;
    float r;
    u32 mask;
    float tolerance;
    u32 code;
    C3DVector point;
};

class SphereFace : public ::testing::TestWithParam<SphereFaceCase>
{
};

TEST_P(SphereFace, Answers)
{
    const SphereFaceCase& c = GetParam();
    const CHitPoint hit = SphereMeshFace(c.centre, c.r, Triangle().Spans(), 0, c.mask, c.tolerance);
    EXPECT_EQ(hit.code, c.code);
    EXPECT_TRUE(VectorNear(hit.point, c.point, 1e-6f));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SphereFace,
    ::testing::Values(
        SphereFaceCase{"FrontInside", {1, 1, 0.5f}, 1, 0xF, 0, 9, {1, 1, 0}},
        SphereFaceCase{"BackInside", {1, 1, -0.5f}, 1, 0xF, 0, 10, {1, 1, 0}},
        SphereFaceCase{"BackNotAllowed", {1, 1, -0.5f}, 1, 0x9, 0, 0, {1, 1, -0.5f}},
        // 0 is not strictly above the lower bound 0.
        SphereFaceCase{"OnThePlaneFrontOnly", {1, 1, 0}, 1, 0x9, 0, 0, {1, 1, 0}},
        SphereFaceCase{"TooFar", {1, 1, 1}, 1, 0xF, 0, 0, {1, 1, 1}},
        SphereFaceCase{"FacesNotAllowed", {1, 1, 0.5f}, 1, 0x7, 0, 0, {1, 1, 0.5f}},
        SphereFaceCase{"OutsideEdge0", {2, -0.5f, 0.5f}, 1, 0xF, 0, 5, {2, 0, 0}},
        // Overlapping the face, but edges are not allowed.
        SphereFaceCase{"OutsideEdge0NoEdges", {2, -0.5f, 0.5f}, 1, 0xB, 0, 0, {2, -0.5f, 0.5f}},
        // Within the tolerance of edge 0 counts as outside it.
        SphereFaceCase{"ToleranceMovesToEdge", {1, 0.5f, 0.5f}, 1, 0xF, 0.6f, 5, {1, 0, 0}},
        // Every edge fails under this tolerance; edge 0 is far, and edge 1,
        // which the sphere touches, is never looked at.
        SphereFaceCase{"OnlyTheFirstFailingEdge", {1, 3, 0.5f}, 1, 0xF, 10, 0, {1, 3, 0.5f}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SegmentFaceCase
{
    const char* name;
    C3DVector a, b;
    u32 face, mask, code;
    C3DVector point;
};

class SegmentFace : public ::testing::TestWithParam<SegmentFaceCase>
{
};

TEST_P(SegmentFace, Answers)
{
    const SegmentFaceCase& c = GetParam();
    const CHitPoint hit = SegmentMeshFace(c.a, c.b, Triangle().Spans(), c.face, c.mask);
    EXPECT_EQ(hit.code, c.code);
    EXPECT_TRUE(VectorNear(hit.point, c.point, 1e-6f));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentFace,
    ::testing::Values(
        SegmentFaceCase{"FrontThrough", {1, 1, 1}, {1, 1, -1}, 0, 3, 9, {1, 1, 0}},
        SegmentFaceCase{"BackThroughFrontOnly", {1, 1, -1}, {1, 1, 1}, 0, 1, 0, {1, 1, -1}},
        SegmentFaceCase{"BackThrough", {1, 1, -1}, {1, 1, 1}, 0, 2, 10, {1, 1, 0}},
        SegmentFaceCase{"EndsOnThePlane", {1, 1, 1}, {1, 1, 0}, 0, 3, 0, {1, 1, 1}},
        SegmentFaceCase{"StartsOnThePlane", {1, 1, 0}, {1, 1, -1}, 0, 3, 0, {1, 1, 0}},
        SegmentFaceCase{"ExactlyOnEdge0", {2, 0, 1}, {2, 0, -1}, 0, 3, 9, {2, 0, 0}},
        SegmentFaceCase{"JustOutsideEdge0", {2, -0.001f, 1}, {2, -0.001f, -1}, 0, 3, 0, {2, -0.001f, 1}},
        // Only the low 16 bits address a face.
        SegmentFaceCase{"HighBitsIgnored", {1, 1, 1}, {1, 1, -1}, 0x10000, 3, 9, {1, 1, 0}},
        SegmentFaceCase{"PastTheFaceCount", {1, 1, 1}, {1, 1, -1}, 1, 3, 0, {1, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeshFaces, RecordsPastTheSpansAreMisses)
{
    const TestMesh& t = Triangle();
    // A face count that the arrays do not hold, and a corner past the
    // positions: no read outside them.
    CCollisionMesh mesh = t.Spans();
    mesh.faceCount = 5;
    EXPECT_EQ(SegmentMeshFace({1, 1, 1}, {1, 1, -1}, mesh, 3, 3).code, 0u);
    const std::vector<u16> badCorners = {0, 1, 7};
    mesh = t.Spans();
    mesh.corners = badCorners;
    EXPECT_EQ(SphereMeshFace({1, 1, 0.5f}, 1, mesh, 0, 0xF, 0).code, 0u);
    EXPECT_EQ(SweptSphereMeshFace({1, 1, 3}, {1, 1, -1}, 1, mesh, 0).code, 0u);
    EXPECT_EQ(SweptSphereMeshFace({1, 1, 3}, {1, 1, -1}, 1, CCollisionMesh{}, 0).code, 0u);
}

TEST(EdgeCylinder, SweptSphereAgainstAnEdge)
{
    const C3DVector e0(0, 0, 0), e1(4, 0, 0);
    // Passing exactly r from the edge line: no touch.
    CPointResult r = SweptSphereEdge({2, -3, 1}, {2, 3, 1}, e0, e1, 1.0f);
    EXPECT_FALSE(r.second);
    EXPECT_TRUE(VectorNear(r.first, {2, -3, 1}, 0.0f));
    // Coming down half a unit beside the edge: the centre touches at
    // height sqrt(0.75).
    r = SweptSphereEdge({2, 0.5f, 3}, {2, 0.5f, -3}, e0, e1, 1.0f);
    EXPECT_TRUE(r.second);
    EXPECT_TRUE(VectorNear(r.first, {2, 0.5f, std::sqrt(0.75f)}, 1e-5f));
    // Through the edge line itself.
    r = SweptSphereEdge({2, 0, 3}, {2, 0, -3}, e0, e1, 1.0f);
    EXPECT_TRUE(r.second);
    EXPECT_TRUE(VectorNear(r.first, {2, 0, 1}, 1e-5f));
    const CPointPair both = LineEdgeCylinder({2, 0, 3}, {2, 0, -3}, e0, e1, 1.0f);
    EXPECT_TRUE(both.found);
    EXPECT_TRUE(VectorNear(both.first, {2, 0, -1}, 1e-5f));
    EXPECT_TRUE(VectorNear(both.second, {2, 0, 1}, 1e-5f));
    EXPECT_FALSE(LineEdgeCylinder({2, -3, 1}, {2, 3, 1}, e0, e1, 1.0f).found);
}

struct SweptFaceCase
{
    const char* name;
    C3DVector s0, s1;
    u32 code;
    C3DVector centre, contact;
};

class SweptFace : public ::testing::TestWithParam<SweptFaceCase>
{
};

TEST_P(SweptFace, Answers)
{
    const SweptFaceCase& c = GetParam();
    const CSweptContact hit = SweptSphereMeshFace(c.s0, c.s1, 1.0f, Triangle().Spans(), 0);
    EXPECT_EQ(hit.code, c.code);
    EXPECT_TRUE(VectorNear(hit.centre, c.centre, 1e-5f));
    EXPECT_TRUE(VectorNear(hit.contact, c.contact, 1e-5f));
}

const float kH = std::sqrt(0.75f);
const float kC = std::sqrt(0.5f);

INSTANTIATE_TEST_SUITE_P(
    Cases, SweptFace,
    ::testing::Values(
        SweptFaceCase{"OntoTheFace", {1, 1, 3}, {1, 1, -1}, 8, {1, 1, 1}, {1, 1, 0}},
        SweptFaceCase{"StopsShort", {1, 1, 3}, {1, 1, 1.5f}, 0, {1, 1, 3}, {1, 1, 3}},
        SweptFaceCase{"ParallelToThePlane", {1, 1, 0.5f}, {2, 1, 0.5f}, 0, {1, 1, 0.5f}, {1, 1, 0.5f}},
        // Touching the plane already at the start: t < 0, and inside every
        // edge there is nothing else to find.
        SweptFaceCase{"AlreadyTouching", {1, 1, 0.5f}, {1, 1, -1}, 0, {1, 1, 0.5f}, {1, 1, 0.5f}},
        SweptFaceCase{"StartsBehind", {1, 1, -3}, {1, 1, -4}, 0, {1, 1, -3}, {1, 1, -3}},
        SweptFaceCase{"OntoEdge0", {2, -0.5f, 3}, {2, -0.5f, -3}, 4, {2, -0.5f, kH}, {2, 0, 0}},
        SweptFaceCase{"OntoCorner0", {-0.5f, -0.5f, 3}, {-0.5f, -0.5f, -3}, 16, {-0.5f, -0.5f, kC}, {0, 0, 0}},
        // The edge contact lies past the end of the sweep: not between.
        SweptFaceCase{"EdgeContactPastTheEnd", {2, -0.5f, 3}, {2, -0.5f, 0.9f}, 0, {2, -0.5f, 3}, {2, -0.5f, 3}}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

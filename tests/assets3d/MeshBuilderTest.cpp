#include "assets3d/3DMesh.h"
#include "assets3d/DbScene.h"
#include "assets3d/VertexSplit.h"
#include "graphics/CollisionMesh.h"
#include "host/System.null.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
u32 Bits(float f)
{
    u32 b;
    std::memcpy(&b, &f, 4);
    return b;
}

// A strip of `faces` triangles over faces + 2 vertices along x; face f uses
// vertices f, f + 1, f + 2 (every other one turned so that all face +z).
CDbMesh Strip(u32 faces)
{
    CDbMesh m;
    m.name = "strip";
    m.vertexCount = faces + 2;
    m.faceCount = faces;
    m.cornerCount = 3 * faces;
    for (u32 v = 0; v < m.vertexCount; ++v)
        m.positions.push_back(C3DVector(float(v / 2), float(v % 2), 1.0f));
    for (u32 f = 0; f < faces; ++f)
    {
        const bool even = f % 2 == 0;
        m.cornerVertices.insert(m.cornerVertices.end(),
                                {u16(f), u16(even ? f + 2 : f + 1), u16(even ? f + 1 : f + 2)});
    }
    return m;
}

TEST(MeshBuilder, EveryBuildCopiesTheGeometryWithItsEndMarks)
{
    CDbMesh source = Strip(2);
    source.box.centre = C3DVector(1, 2, 3);
    source.box.axis[0] = C3DVector(1, 0, 0);
    source.box.halfExtent[0] = 2.0f;
    source.secondU32s = {5, 6};
    // A third face with collinear corners.
    source.faceCount = 3;
    source.cornerCount = 9;
    source.cornerVertices.insert(source.cornerVertices.end(), {0, 0, 1});
    C3DMesh mesh;
    BuildCollisionMesh(&source, &mesh, 0);

    EXPECT_EQ(mesh.flags, 0u);
    EXPECT_EQ(mesh.name, "strip");
    ASSERT_EQ(mesh.positions.size(), 5u);
    EXPECT_EQ(Bits(mesh.positions[4].x), kMeshPlaneSentinel);
    ASSERT_EQ(mesh.indices.size(), 10u);
    EXPECT_EQ(mesh.indices.back(), kMeshIndexSentinel);
    EXPECT_EQ(mesh.secondU32s, (std::vector<u32>{5, 6}));
    ASSERT_EQ(mesh.facePlanes.size(), 4u);
    EXPECT_FLOAT_EQ(mesh.facePlanes[0].nz, 1.0f);
    EXPECT_FLOAT_EQ(mesh.facePlanes[1].nz, 1.0f);
    EXPECT_FLOAT_EQ(mesh.facePlanes[1].d, 1.0f);
    // The degenerate face: (0, 0, 1), d the z of its first corner.
    EXPECT_EQ(mesh.facePlanes[2].nx, 0.0f);
    EXPECT_EQ(mesh.facePlanes[2].nz, 1.0f);
    EXPECT_EQ(mesh.facePlanes[2].d, 1.0f);
    EXPECT_EQ(Bits(mesh.facePlanes[3].nx), kMeshPlaneSentinel);
    EXPECT_EQ(mesh.materialSlotCount, 0u);
    EXPECT_TRUE(mesh.faceSlots.empty());
    EXPECT_TRUE(mesh.texCoords.empty());

    // The box frame.
    EXPECT_EQ(mesh.boxColumns[0][0], 1.0f);
    EXPECT_EQ(mesh.boxColumns[0][1], 2.0f);
    EXPECT_EQ(mesh.boxColumns[2][0], 3.0f);
    EXPECT_EQ(mesh.boxRows[0][0], 2.0f);
    EXPECT_EQ(mesh.boxRows[3][1], 2.0f);
}

// A face's plane is its own at any size: whether its corners are collinear
// is a matter of its corner angle, not of its area (a fine grid of edges
// 0.018 once took (0, 0, 1) for every face and was culled from the front).
struct FacePlaneCase
{
    const char* name;
    float size;       // the right-angle sides' length
    C3DVector offset; // where the face lies
};

class MeshBuilderFacePlane : public ::testing::TestWithParam<FacePlaneCase>
{
};

TEST_P(MeshBuilderFacePlane, IsTheFacesOwnAtAnySize)
{
    const FacePlaneCase& c = GetParam();
    const float s = c.size;
    const C3DVector& o = c.offset;
    // Face 0 faces -z, face 1 faces +x, face 2 is a sliver (sides s and
    // s / 1000) facing +y; face 3 holds three points of one line.
    CDbMesh m;
    m.positions = {o,
                   o + C3DVector(0, s, 0),
                   o + C3DVector(s, 0, 0),
                   o + C3DVector(0, 0, s),
                   o + C3DVector(s, 0, 0.001f * s),
                   o + C3DVector(2 * s, 0, 0)};
    m.vertexCount = 6;
    m.faceCount = 4;
    m.cornerCount = 12;
    m.cornerVertices = {0, 1, 2, 0, 1, 3, 0, 4, 2, 0, 2, 5};
    C3DMesh mesh;
    BuildCollisionMesh(&m, &mesh, kMeshBuildCollision);
    ASSERT_EQ(mesh.facePlanes.size(), 5u);
    const C3DVector expected[4] = {C3DVector(0, 0, -1), C3DVector(1, 0, 0), C3DVector(0, 1, 0),
                                   C3DVector(0, 0, 1)};
    for (int f = 0; f < 4; ++f)
    {
        SCOPED_TRACE(f);
        const C3DMeshPlane& p = mesh.facePlanes[f];
        EXPECT_NEAR(p.nx, expected[f].x, 1e-3);
        EXPECT_NEAR(p.ny, expected[f].y, 1e-3);
        EXPECT_NEAR(p.nz, expected[f].z, 1e-3);
        EXPECT_NEAR(p.d, DotProduct(C3DVector(p.nx, p.ny, p.nz), o), 1e-3 * std::max(1.0f, std::fabs(o.z)));
    }
    // Its edge planes point into it.
    const C3DVector centroid = o + C3DVector(s / 3, s / 3, 0);
    for (int e = 0; e < 3; ++e)
    {
        const C3DMeshPlane& p = mesh.edgePlanes[e];
        EXPECT_GT(double(p.nx) * centroid.x + double(p.ny) * centroid.y + double(p.nz) * centroid.z - p.d, 0.0)
            << e;
    }
    // The collision tests read the built arrays: a segment through the middle
    // of faces 0 and 1 along their normals meets each from its front.
    static_assert(sizeof(C3DMeshPlane) == sizeof(CPlane));
    const CCollisionMesh collision{
        std::span<const C3DVector>(mesh.positions.data(), mesh.positions.size()),
        std::span<const u16>(mesh.indices.data(), mesh.indices.size()),
        std::span<const CPlane>(reinterpret_cast<const CPlane*>(mesh.facePlanes.data()), mesh.facePlanes.size()),
        std::span<const CPlane>(reinterpret_cast<const CPlane*>(mesh.edgePlanes.data()), mesh.edgePlanes.size()),
        mesh.faceCount};
    const C3DVector middles[2] = {o + C3DVector(s / 3, s / 3, 0), o + C3DVector(0, s / 3, s / 3)};
    for (u32 f = 0; f < 2; ++f)
    {
        const C3DVector along = expected[f] * s;
        const CHitPoint hit =
            SegmentMeshFace(middles[f] + along, middles[f] - along, collision, f, kHitFront | kAllowFaces);
        EXPECT_EQ(hit.code, kHitFront | kHitInsideFace) << "face " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, MeshBuilderFacePlane,
                         ::testing::Values(FacePlaneCase{"GridCell", 2.0f / 110, C3DVector()},
                                           FacePlaneCase{"Millimetre", 0.001f, C3DVector(0, 0, 3)},
                                           FacePlaneCase{"Micron", 1e-6f, C3DVector()},
                                           // Its cross product squared underflows a float.
                                           FacePlaneCase{"Underflowing", 1e-19f, C3DVector()},
                                           FacePlaneCase{"Unit", 1.0f, C3DVector(0, 0, -5)},
                                           FacePlaneCase{"Large", 1e4f, C3DVector(0, 0, 100)}),
                         [](const auto& info) { return std::string(info.param.name); });

// A face whose cross product squared is over the single-precision epsilon
// keeps its direction however thin it is: a sliver 2000 long and 0.0001 high
// in a wall (its first corner's angle 5e-8) faces out of the wall as it
// always has; three corners exactly on one line still take (0, 0, 1), and
// so does a face with a corner that is not a number (small or not).
TEST(MeshBuilder, ALongThinFaceKeepsItsPlane)
{
    CDbMesh m;
    m.positions = {C3DVector(0, 0, 0), C3DVector(1000, 0, 0), C3DVector(2000, 0, 1e-4f), C3DVector(3000, 0, 0),
                   C3DVector(0, 0, 2), C3DVector(1e-3f, 0, 2), C3DVector(std::nanf(""), 1e-3f, 2)};
    m.vertexCount = 7;
    m.faceCount = 3;
    m.cornerCount = 9;
    m.cornerVertices = {0, 1, 2, 0, 1, 3, 4, 5, 6};
    C3DMesh mesh;
    BuildCollisionMesh(&m, &mesh, kMeshBuildCollision);
    ASSERT_EQ(mesh.facePlanes.size(), 4u);
    EXPECT_EQ(mesh.facePlanes[0].nx, 0.0f);
    EXPECT_EQ(mesh.facePlanes[0].ny, -1.0f);
    EXPECT_EQ(mesh.facePlanes[0].nz, 0.0f);
    for (int f = 1; f < 3; ++f)
    {
        EXPECT_EQ(mesh.facePlanes[f].nx, 0.0f) << f;
        EXPECT_EQ(mesh.facePlanes[f].ny, 0.0f) << f;
        EXPECT_EQ(mesh.facePlanes[f].nz, 1.0f) << f;
        EXPECT_EQ(mesh.facePlanes[f].d, m.positions[m.cornerVertices[3 * f]].z) << f;
    }
}

TEST(MeshBuilder, CollisionArraysGiveFaceSlotsAndInwardEdgePlanes)
{
    CDbMesh source = Strip(5);
    source.materialFaceCounts = {2, 0, 3};
    C3DMesh mesh;
    BuildCollisionMesh(&source, &mesh, kMeshBuildCollision);
    EXPECT_EQ(mesh.flags, kMeshCollision);
    EXPECT_EQ(std::vector<u16>(mesh.faceSlots.begin(), mesh.faceSlots.end()), (std::vector<u16>{0, 0, 2, 2, 2}));
    ASSERT_EQ(mesh.edgePlanes.size(), 15u);
    // Face 0 is (0,0,1), (1,0,1), (0,1,1): its centroid is inside all three.
    const C3DVector centroid(1.0f / 3, 1.0f / 3, 1.0f);
    for (int e = 0; e < 3; ++e)
    {
        const C3DMeshPlane& p = mesh.edgePlanes[e];
        EXPECT_GT(p.nx * centroid.x + p.ny * centroid.y + p.nz * centroid.z - p.d, 0.0f) << e;
    }
}

TEST(MeshBuilder, VertexMarksTakeOnlyTheExactRedWord)
{
    CDbMesh source = Strip(1);
    source.cornerColours = {CColor(0xFFFF0000), CColor(0x00FF0000), CColor(0x00FF0001)};
    C3DMesh mesh;
    BuildCollisionMesh(&source, &mesh, kMeshBuildVertexMarks);
    EXPECT_EQ(std::vector<u8>(mesh.vertexFlags.begin(), mesh.vertexFlags.end()), (std::vector<u8>{0, 0, 1}));
    C3DMesh without;
    const CDbMesh plain = Strip(1);
    BuildCollisionMesh(&plain, &without, kMeshBuildVertexMarks);
    EXPECT_TRUE(without.vertexFlags.empty());
}

TEST(MeshBuilder, DrawingCountsFacesPerSlotAndSplitsVertices)
{
    // Two faces sharing the edge 1-2, materials 1 and 0.
    CDbMesh source = Strip(2);
    source.materialNames = {"a", "b"};
    source.faceMaterials = {1, 0};
    source.texCoords1.assign(6, C2DVector(0.5f, 0.5f));
    // Face 0's corners all face +z; face 1's corner at vertex 2 leans a
    // little (one group), its corner at vertex 3 much (a group of its own
    // would only matter at a shared vertex).
    source.cornerNormals = {C3DVector(0, 0, 1), C3DVector(0, 0, 1), C3DVector(0, 0, 1),
                            C3DVector(0, 0, 1), C3DVector(0, 0.02f, 1), C3DVector(0, 0, 1)};
    C3DMesh mesh;
    BuildCollisionMesh(&source, &mesh, kMeshBuildDrawing);
    EXPECT_EQ(mesh.flags, kMeshDrawing | kMeshOwnTexCoords | kMeshOwnerLit);
    EXPECT_EQ(std::vector<u16>(mesh.facesPerSlot.begin(), mesh.facesPerSlot.end()), (std::vector<u16>{1, 1}));
    EXPECT_EQ(mesh.materialSlotCount, 2u);
    // Material 0 (face 1: vertices 1, 2, 3) first, then material 1 (face 0:
    // vertices 0, 2, 1): the shared vertices 1 and 2 appear once per material.
    EXPECT_EQ(std::vector<u16>(mesh.outputPositions.begin(), mesh.outputPositions.end()),
              (std::vector<u16>{1, 2, 3, 0, 1, 2}));
    EXPECT_EQ(std::vector<u16>(mesh.materialOutputCounts.begin(), mesh.materialOutputCounts.end()),
              (std::vector<u16>{3, 3}));
    EXPECT_EQ(mesh.outputVertexCount, 6u);
    // One normal per (vertex, group): vertex 2's two corners share one.
    EXPECT_EQ(mesh.outputNormals[1], mesh.outputNormals[5]);
    EXPECT_EQ(mesh.normalCount, 6u);
    // Corner 1 (face 0, vertex 2) takes vertex 2's material-1 output.
    EXPECT_EQ(mesh.colourIndices[1], 5u);
    EXPECT_EQ(mesh.cornerNormals.size(), 7u);
    EXPECT_EQ(mesh.cornerNormals.back(), kMeshIndexSentinel);
}

TEST(MeshBuilder, NormalsGroupAgainstTheFirstNormalOfEachGroup)
{
    // Four faces all at vertex 0 (corner 3f), normals a, b, c, d.
    CDbMesh m;
    m.vertexCount = 9;
    m.faceCount = 4;
    m.cornerCount = 12;
    m.positions.assign(9, C3DVector());
    m.cornerVertices = {0, 1, 2, 0, 3, 4, 0, 5, 6, 0, 7, 8};
    m.faceMaterials = {0, 0, 0, 0};
    m.materialNames = {"only"};
    const C3DVector up(0, 0, 1);
    m.cornerNormals.assign(12, up);
    m.cornerNormals[0] = C3DVector(1, 0, 0);
    m.cornerNormals[3] = C3DVector(0.98f, 0, 0); // 0.0004 from the first: joins it
    m.cornerNormals[6] = C3DVector(0.96f, 0, 0); // 0.0016: a group of its own
    m.cornerNormals[9] = C3DVector(0.95f, 0, 0); // near the third, joins it
    C3DMesh mesh;
    BuildCollisionMesh(&m, &mesh, kMeshBuildDrawing);
    u32 atVertex0 = 0;
    for (u16 v : mesh.outputPositions)
        atVertex0 += v == 0;
    EXPECT_EQ(atVertex0, 2u);
    EXPECT_EQ(mesh.colourIndices[0], mesh.colourIndices[3]);
    EXPECT_EQ(mesh.colourIndices[6], mesh.colourIndices[9]);
    EXPECT_NE(mesh.colourIndices[0], mesh.colourIndices[6]);
}

TEST(MeshBuilder, AStoredSplitIsCopiedAndABadNormalIndexIsReportedAndGetsUp)
{
    CScopedNullHost host;
    CDbMesh source = Strip(1);
    source.materialNames = {"a"};
    source.faceMaterials = {0};
    source.cornerOutputVertices = {0, 1, 2};
    source.materialOutputCounts = {3};
    source.outputSourceVertices = {0, 1, 2};
    source.outputNormalIndices = {0, 1, 3}; // 3 is past the 3 normals
    source.normals = {C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1)};
    C3DMesh mesh;
    BuildCollisionMesh(&source, &mesh, kMeshBuildDrawing);
    EXPECT_EQ(host.system.DebugText(), "Error\n");
    EXPECT_EQ(mesh.outputVertexCount, 3u); // the bad output vertex still counts
    ASSERT_EQ(mesh.normals.size(), 3u);
    EXPECT_EQ(mesh.normals[1].v.y, 1.0f);
    EXPECT_EQ(mesh.normals[2].v.x, 0.0f);
    EXPECT_EQ(mesh.normals[2].v.z, 1.0f);
    for (const C3DMeshNormal& n : mesh.normals)
        EXPECT_EQ(n.w, 0.0f);
    EXPECT_EQ(mesh.cornerNormals[2], 3u); // the index itself is kept
}

// One build of a small source under given build flags, and what the record
// must then hold.
struct BuildCase
{
    const char* name;
    u32 build;
    CDbMesh (*source)();
    u32 flags; // the record flags expected
    void (*check)(const C3DMesh&);
};

class MeshBuild : public ::testing::TestWithParam<BuildCase>
{
};

bool IsAligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; }

TEST_P(MeshBuild, GivesTheRecordItsFlagsAndArrays)
{
    const BuildCase& c = GetParam();
    const CDbMesh source = c.source();
    C3DMesh mesh;
    BuildCollisionMesh(&source, &mesh, c.build);
    EXPECT_EQ(mesh.flags, c.flags);
    // End marks, whatever the flags: never counted.
    ASSERT_EQ(mesh.positions.size(), std::size_t(source.vertexCount) + 1);
    const C3DVector& endPosition = mesh.positions.back();
    EXPECT_EQ(Bits(endPosition.x), 0xFFFFFFFFu);
    EXPECT_EQ(Bits(endPosition.y), 0u);
    EXPECT_EQ(Bits(endPosition.z), 0u);
    ASSERT_EQ(mesh.facePlanes.size(), std::size_t(source.faceCount) + 1);
    const C3DMeshPlane& endPlane = mesh.facePlanes.back();
    EXPECT_EQ(Bits(endPlane.nx), 0xFFFFFFFFu);
    EXPECT_EQ(Bits(endPlane.ny), 0u);
    EXPECT_EQ(endPlane.nz, 1.0f);
    EXPECT_EQ(Bits(endPlane.d), 0u);
    ASSERT_EQ(mesh.indices.size(), std::size_t(source.cornerCount) + 1);
    EXPECT_EQ(mesh.indices.back(), 0xFFFF);
    EXPECT_EQ(mesh.vertexCount, source.vertexCount);
    EXPECT_EQ(mesh.faceCount, source.faceCount);
    EXPECT_EQ(mesh.materialSlotCount, mesh.facesPerSlot.size());
    EXPECT_FALSE(mesh.positionQuads.empty());
    EXPECT_FALSE(mesh.planeQuads.empty());
    for (const void* p : {(const void*)mesh.positions.data(), (const void*)mesh.facePlanes.data(),
                          (const void*)mesh.indices.data(), (const void*)mesh.positionQuads.data(),
                          (const void*)mesh.planeQuads.data()})
        EXPECT_TRUE(IsAligned(p));
    c.check(mesh);
}

CDbMesh NoFaces()
{
    CDbMesh m = Strip(0);
    m.name = "empty";
    return m;
}

CDbMesh Collinear()
{
    // (0, 0, 2), (1, 0, 2), (2, 0, 2), then a face with a zero-length edge.
    CDbMesh m;
    m.vertexCount = 3;
    m.faceCount = 2;
    m.cornerCount = 6;
    m.positions = {C3DVector(0, 0, 2), C3DVector(1, 0, 2), C3DVector(2, 0, 2)};
    m.cornerVertices = {0, 1, 2, 0, 0, 1};
    return m;
}

CDbMesh StoredPlanes()
{
    CDbMesh m = Strip(1);
    m.facePlanes = {CDbPlane{C3DVector(0.6f, 0.8f, 0), 7.0f}};
    m.edgePlanes = {CDbPlane{C3DVector(1, 0, 0), 1.0f}, CDbPlane{C3DVector(0, 1, 0), 2.0f},
                    CDbPlane{C3DVector(0, 0, 1), 3.0f}};
    return m;
}

CDbMesh RedCorners()
{
    // Vertex 2 has two corners: 1 (0xFFFF0000, alpha set) and 4 (0x00FF0000).
    CDbMesh m = Strip(2);
    m.cornerColours = {CColor(0x00FF0001), CColor(0xFFFF0000), CColor(0xFFFF0000),
                       CColor(0xFFFF0000), CColor(0x00FF0000), CColor(0x0000FF00)};
    return m;
}

CDbMesh CountsTwoZeroThree()
{
    CDbMesh m = Strip(5);
    m.materialFaceCounts = {2, 0, 3};
    return m;
}

CDbMesh BytesOneOneZero()
{
    CDbMesh m = Strip(3);
    m.materialNames = {"a", "b"};
    m.faceMaterials = {1, 1, 0};
    return m;
}

INSTANTIATE_TEST_SUITE_P(
    Flags, MeshBuild,
    ::testing::Values(
        BuildCase{"NoFaces", 0x3, NoFaces, kMeshCollision | kMeshDrawing,
                  [](const C3DMesh& m) {
                      EXPECT_EQ(m.name, "empty");
                      EXPECT_TRUE(m.edgePlanes.empty());
                      ASSERT_EQ(m.planeQuads.size(), 1u);
                      EXPECT_EQ(Bits(m.planeQuads[0].nx[0]), 0xFFFFFFFFu);
                  }},
        BuildCase{"CollinearCorners", 0x1, Collinear, kMeshCollision,
                  [](const C3DMesh& m) {
                      // (0, 0, 1) and the z of the first corner.
                      EXPECT_EQ(m.facePlanes[0].nx, 0.0f);
                      EXPECT_EQ(m.facePlanes[0].ny, 0.0f);
                      EXPECT_EQ(m.facePlanes[0].nz, 1.0f);
                      EXPECT_EQ(m.facePlanes[0].d, 2.0f);
                      ASSERT_EQ(m.edgePlanes.size(), 6u);
                      // Edge (P0, P1) along +x: (0, 0, 1) x (1, 0, 0) = (0, 1, 0).
                      EXPECT_EQ(m.edgePlanes[0].ny, 1.0f);
                      EXPECT_EQ(m.edgePlanes[0].d, 0.0f);
                      // Edge (P2, P0) along -x: (0, -1, 0).
                      EXPECT_EQ(m.edgePlanes[2].ny, -1.0f);
                      // The second face's first edge has zero length: not numbers, kept.
                      EXPECT_TRUE(std::isnan(m.edgePlanes[3].nx));
                      EXPECT_TRUE(std::isnan(m.edgePlanes[3].d));
                  }},
        BuildCase{"StoredPlanesCopied", 0x1, StoredPlanes, kMeshCollision,
                  [](const C3DMesh& m) {
                      EXPECT_EQ(m.facePlanes[0].nx, 0.6f);
                      EXPECT_EQ(m.facePlanes[0].d, 7.0f);
                      ASSERT_EQ(m.edgePlanes.size(), 3u); // no end mark
                      EXPECT_EQ(m.edgePlanes[2].nz, 1.0f);
                      EXPECT_EQ(m.edgePlanes[2].d, 3.0f);
                  }},
        BuildCase{"MarksTakeOnlyZeroAlphaRed", 0x10, RedCorners, 0,
                  [](const C3DMesh& m) {
                      // Corner 4 (vertex 2) is the only exact one.
                      EXPECT_EQ(std::vector<u8>(m.vertexFlags.begin(), m.vertexFlags.end()),
                                (std::vector<u8>{0, 0, 1, 0}));
                  }},
        BuildCase{"NoMarksWithoutColours", 0x10, [] { return Strip(2); }, 0,
                  [](const C3DMesh& m) { EXPECT_TRUE(m.vertexFlags.empty()); }},
        BuildCase{"FaceMaterialsFromCounts", 0x1, CountsTwoZeroThree, kMeshCollision,
                  [](const C3DMesh& m) {
                      EXPECT_EQ(std::vector<u16>(m.faceSlots.begin(), m.faceSlots.end()),
                                (std::vector<u16>{0, 0, 2, 2, 2}));
                      EXPECT_TRUE(m.facesPerSlot.empty()); // counts are render data
                      EXPECT_EQ(m.materialSlotCount, 0u);
                  }},
        BuildCase{"CountsFromFaceMaterials", 0x2, BytesOneOneZero, kMeshDrawing,
                  [](const C3DMesh& m) {
                      EXPECT_EQ(std::vector<u16>(m.facesPerSlot.begin(), m.facesPerSlot.end()),
                                (std::vector<u16>{1, 2}));
                      EXPECT_EQ(m.materialSlotCount, 2u);
                      EXPECT_TRUE(m.faceSlots.empty());
                  }},
        BuildCase{"NoNormalsNoSplit", 0x2, BytesOneOneZero, kMeshDrawing,
                  [](const C3DMesh& m) {
                      EXPECT_EQ(m.outputVertexCount, 0u);
                      EXPECT_TRUE(m.cornerNormals.empty());
                      EXPECT_TRUE(m.normals.empty());
                      EXPECT_EQ(m.normalCount, 0u);
                      EXPECT_TRUE(m.colourIndices.empty());
                  }},
        BuildCase{"NoFlagsStillPlanesAndBlocks", 0, CountsTwoZeroThree, 0,
                  [](const C3DMesh& m) {
                      EXPECT_EQ(m.materialSlotCount, 0u);
                      EXPECT_TRUE(m.faceSlots.empty());
                      EXPECT_TRUE(m.edgePlanes.empty());
                      EXPECT_EQ(m.facePlanes[4].nz, 1.0f);
                      EXPECT_EQ(m.positionQuads.size(), 3u); // 7 vertices: two blocks, the end mark
                      EXPECT_EQ(m.planeQuads.size(), 3u);
                  }},
        BuildCase{"EveryFlagAlignsEveryArray", 0x13, RedCorners, kMeshCollision | kMeshDrawing,
                  [](const C3DMesh& m) {
                      for (const void* p : {(const void*)m.vertexFlags.data(), (const void*)m.faceSlots.data(),
                                            (const void*)m.edgePlanes.data()})
                          EXPECT_TRUE(IsAligned(p));
                      EXPECT_EQ(m.vertexFlags.size(), 4u);
                      EXPECT_EQ(m.vertexFlags[2], 1u);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// A source whose vertex 0 is shared by face 0 (material 0) and face 1
// (material 1) with one normal: its group serves two materials.
CDbMesh SharedGroup()
{
    CDbMesh m;
    m.vertexCount = 5;
    m.faceCount = 2;
    m.cornerCount = 6;
    m.positions.assign(5, C3DVector());
    m.cornerVertices = {0, 1, 2, 0, 3, 4};
    m.materialNames = {"a", "b"};
    m.faceMaterials = {0, 1};
    m.cornerNormals = {C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 1, 0),
                       C3DVector(1, 0, 0), C3DVector(0, 0, 1), C3DVector(0, 0, 1)};
    return m;
}

TEST(VertexSplit, AGroupOfTwoMaterialsKeepsOneNormalIndexAndEachOutputItsOwnNormal)
{
    const CDbMesh source = SharedGroup();
    C3DMesh mesh;
    BuildCollisionMesh(&source, &mesh, kMeshBuildDrawing);
    // Material 0: vertices 0, 1, 2; material 1: vertices 0, 3, 4.
    ASSERT_EQ(mesh.outputVertexCount, 6u);
    EXPECT_EQ(std::vector<u16>(mesh.outputPositions.begin(), mesh.outputPositions.end()),
              (std::vector<u16>{0, 1, 2, 0, 3, 4}));
    EXPECT_EQ(std::vector<u16>(mesh.materialOutputCounts.begin(), mesh.materialOutputCounts.end()),
              (std::vector<u16>{3, 3}));
    EXPECT_EQ(mesh.outputNormals[0], mesh.outputNormals[3]);
    EXPECT_EQ(mesh.colourIndices[3], 3u); // face 1's corner at vertex 0: material 1's output
    ASSERT_EQ(mesh.normalCount, 6u);
    // normals[i] is output vertex i's normal; normals[outputNormals[i]] is
    // not once a group has served two materials.
    for (u32 i = 0; i < 6; ++i)
    {
        const C3DVector& expected = source.cornerNormals[i];
        EXPECT_EQ(mesh.normals[i].v.x, expected.x) << i;
        EXPECT_EQ(mesh.normals[i].v.y, expected.y) << i;
        EXPECT_EQ(mesh.normals[i].v.z, expected.z) << i;
    }
    EXPECT_EQ(mesh.cornerNormals[3], mesh.outputNormals[3]);
}

TEST(VertexSplit, AFaceOfAMaterialPastTheCountIsNumberedNowhere)
{
    CDbMesh source = SharedGroup();
    source.faceMaterials = {0, 5}; // one material name... and a byte past the count
    source.materialNames = {"a"};
    C3DMesh mesh;
    BuildCollisionMesh(&source, &mesh, kMeshBuildDrawing);
    EXPECT_EQ(std::vector<u16>(mesh.outputPositions.begin(), mesh.outputPositions.end()),
              (std::vector<u16>{0, 1, 2}));
    EXPECT_EQ(std::vector<u16>(mesh.colourIndices.begin(), mesh.colourIndices.end()),
              (std::vector<u16>{0, 1, 2, 0, 0, 0}));
    // Vertices 3 and 4 (all their corners unnumbered) get no normal.
    EXPECT_EQ(mesh.normalCount, 3u);
}

TEST(VertexSplit, AStoredSplitWithoutNormalsIsComputedAgain)
{
    CDbMesh source = SharedGroup();
    source.cornerOutputVertices = {0, 0, 0, 0, 0, 0};
    source.outputSourceVertices = {0};
    source.outputNormalIndices = {0};
    source.materialOutputCounts = {1};
    C3DMesh mesh;
    BuildCollisionMesh(&source, &mesh, kMeshBuildDrawing);
    EXPECT_EQ(mesh.outputVertexCount, 6u);
    source.cornerNormals.clear();
    C3DMesh none;
    BuildCollisionMesh(&source, &none, kMeshBuildDrawing);
    EXPECT_EQ(none.outputVertexCount, 0u);
    EXPECT_TRUE(none.outputPositions.empty());
}

// The split's corner indexes are 16 bits: at kSplitMaxFaces faces (65535
// corners) every corner's output vertex is its own vertex's (one normal,
// one material); one face more is left unsplit rather than numbered wrong
// (its corners past 65535 would have wrapped onto the first ones).
class VertexSplitBound : public ::testing::TestWithParam<u32>
{
};

TEST_P(VertexSplitBound, NumbersEveryCornerOrNone)
{
    const CDbMesh source = Strip(GetParam());
    const std::vector<C3DVector> normals(source.cornerCount, C3DVector(0, 0, 1));
    const std::vector<i32> materials(source.faceCount, 0);
    CVertexSplit split;
    split.normals = {C3DVector()}; // replaced
    SplitVertices(source.vertexCount, source.faceCount, source.cornerVertices.data(), normals.data(),
                  materials.data(), 1, &split);
    if (GetParam() > kSplitMaxFaces)
    {
        EXPECT_TRUE(split.cornerOutputVertices.empty());
        EXPECT_TRUE(split.outputSourceVertices.empty());
        EXPECT_TRUE(split.normals.empty());
        return;
    }
    ASSERT_EQ(split.cornerOutputVertices.size(), source.cornerCount);
    ASSERT_EQ(split.outputSourceVertices.size(), source.vertexCount);
    u32 wrong = 0;
    for (u32 c = 0; c < source.cornerCount; ++c)
        wrong += split.outputSourceVertices[split.cornerOutputVertices[c]] != source.cornerVertices[c];
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Faces, VertexSplitBound, ::testing::Values(kSplitMaxFaces, kSplitMaxFaces + 1));

TEST(VertexSplit, TheGroupDistanceIsComparedUnrounded)
{
    // Squared distance 0.0010000000324 in double, which rounds to at most
    // 0.001f in single precision: two groups all the same.
    CDbMesh source = SharedGroup();
    source.faceMaterials = {0, 0};
    source.materialNames = {"a"};
    source.cornerNormals[0] = C3DVector(0, 0, 1);
    source.cornerNormals[3] = C3DVector(0.0316227450966835f, 4.5000000682193786e-05f, 1);
    C3DMesh mesh;
    BuildCollisionMesh(&source, &mesh, kMeshBuildDrawing);
    EXPECT_NE(mesh.colourIndices[0], mesh.colourIndices[3]);
    EXPECT_EQ(mesh.outputVertexCount, 6u);
}

struct BlockCase
{
    const char* name;
    u32 vertices;
    std::vector<int> lanes; // vertex of each lane of the filled blocks, in order
};

class PositionBlocks : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P(PositionBlocks, RepeatTheLastVertexAndComeInPairs)
{
    const BlockCase& c = GetParam();
    C3DMesh mesh;
    mesh.vertexCount = c.vertices;
    for (u32 v = 0; v < c.vertices; ++v)
        mesh.positions.push_back(C3DVector(float(v), float(10 + v), float(20 + v)));
    mesh.positions.push_back(C3DVector(-1, -1, -1)); // the end-mark entry is never placed
    mesh.BuildPositionBlocks();
    const std::size_t blocks = c.lanes.size() / 4;
    ASSERT_GE(mesh.positionQuads.size(), blocks + 1);
    for (std::size_t i = 0; i < c.lanes.size(); ++i)
    {
        EXPECT_EQ(mesh.positionQuads[i / 4].x[i % 4], float(c.lanes[i])) << i;
        EXPECT_EQ(mesh.positionQuads[i / 4].z[i % 4], float(20 + c.lanes[i])) << i;
    }
    EXPECT_EQ(Bits(mesh.positionQuads[blocks].x[0]), kMeshPlaneSentinel);
    EXPECT_EQ(mesh.positionQuads[blocks].y[0], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, PositionBlocks,
    ::testing::Values(BlockCase{"None", 0, {}}, BlockCase{"Three", 3, {0, 1, 2, 2, 0, 0, 0, 0}},
                      BlockCase{"Four", 4, {0, 1, 2, 3, 0, 0, 0, 0}}, BlockCase{"Five", 5, {0, 1, 2, 3, 4, 4, 4, 4}},
                      BlockCase{"Eight", 8, {0, 1, 2, 3, 4, 5, 6, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlaneBlocks, APartialGroupRepeatsTheLastNormalWithAnUnreachableDistance)
{
    C3DMesh mesh;
    mesh.faceCount = 5;
    for (u32 f = 0; f < 5; ++f)
        mesh.facePlanes.push_back({float(f), 0.0f, 1.0f, float(100 + f)});
    mesh.facePlanes.push_back({-1, -1, -1, -1});
    mesh.BuildPlaneBlocks();
    ASSERT_GE(mesh.planeQuads.size(), 3u);
    EXPECT_EQ(mesh.planeQuads[0].d[3], 103.0f);
    EXPECT_EQ(mesh.planeQuads[1].nx[0], 4.0f);
    EXPECT_EQ(mesh.planeQuads[1].d[0], 104.0f);
    for (int lane = 1; lane < 4; ++lane)
    {
        EXPECT_EQ(mesh.planeQuads[1].nx[lane], 4.0f);
        EXPECT_EQ(mesh.planeQuads[1].nz[lane], 1.0f);
        EXPECT_EQ(mesh.planeQuads[1].d[lane], FLT_MAX);
    }
    EXPECT_EQ(Bits(mesh.planeQuads[2].nx[0]), kMeshPlaneSentinel);

    C3DMesh empty;
    empty.facePlanes.push_back({-1, -1, -1, -1});
    empty.BuildPlaneBlocks();
    ASSERT_EQ(empty.planeQuads.size(), 1u);
    EXPECT_EQ(Bits(empty.planeQuads[0].nx[0]), kMeshPlaneSentinel);
}

TEST(PlaneBlocks, FourFacesFillOneBlockThenTheEndMark)
{
    C3DMesh mesh;
    mesh.faceCount = 4;
    for (u32 f = 0; f < 4; ++f)
        mesh.facePlanes.push_back({0.0f, float(f), 1.0f, float(100 + f)});
    mesh.facePlanes.push_back({-1, -1, -1, -1}); // the end-mark plane is never placed
    mesh.BuildPlaneBlocks();
    ASSERT_EQ(mesh.planeQuads.size(), 2u); // plane blocks are not made even
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(mesh.planeQuads[0].ny[lane], float(lane));
        EXPECT_EQ(mesh.planeQuads[0].d[lane], float(100 + lane));
    }
    EXPECT_EQ(Bits(mesh.planeQuads[1].nx[0]), kMeshPlaneSentinel);
    EXPECT_EQ(mesh.planeQuads[1].d[3], 0.0f);
}

TEST(BoxFrame, ZeroHalfExtentsLeaveTheCentreAlone)
{
    C3DMesh mesh;
    mesh.header.centre = C3DVector(4, 5, 6);
    mesh.header.axes[0] = C3DVector(1, 0, 0);
    mesh.header.axes[1] = C3DVector(0, 1, 0);
    mesh.header.axes[2] = C3DVector(0, 0, 1);
    mesh.ComputeBoxFrame();
    const float centre[3] = {4, 5, 6};
    for (int row = 0; row < 3; ++row)
    {
        EXPECT_EQ(mesh.boxColumns[row][0], centre[row]);
        for (int k = 1; k < 4; ++k)
            EXPECT_EQ(mesh.boxColumns[row][k], 0.0f) << row << k;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(mesh.boxRows[row][k], 0.0f) << row << k;
        EXPECT_EQ(mesh.boxRows[3][row], centre[row]);
    }
}

struct FaultCase
{
    const char* name;
    void (*damage)(CDbMesh&);
    bool builderRefuses = true; // else only the scene set-up's check refuses it
};

// A stored split of one normal, every corner on output vertex 0.
void StoreSplit(CDbMesh& m, std::vector<u16> sources, std::vector<u16> normalIndices)
{
    m.normals = {C3DVector(0, 0, 1)};
    m.cornerOutputVertices.assign(m.cornerCount, 0);
    m.outputSourceVertices = std::move(sources);
    m.outputNormalIndices = std::move(normalIndices);
}

const FaultCase kFaults[] = {
    {"VertexCountPastPositions", [](CDbMesh& m) { m.vertexCount = 9; }},
    {"CornerCountNotThreePerFace", [](CDbMesh& m) { m.cornerCount = 5; }},
    {"CornerPastVertices", [](CDbMesh& m) { m.cornerVertices[4] = 4; }},
    {"ShortCornerNormals", [](CDbMesh& m) { m.cornerNormals.resize(2); }},
    {"ShortCornerColours", [](CDbMesh& m) { m.cornerColours.resize(7); }},
    {"ShortTexCoords", [](CDbMesh& m) { m.texCoords1.resize(1); }},
    {"ShortFaceMaterials", [](CDbMesh& m) { m.faceMaterials = {0}; }},
    {"ShortFacePlanes", [](CDbMesh& m) { m.facePlanes.resize(1); }},
    {"ShortVertexBytes", [](CDbMesh& m) { m.vertexBytes.assign(3, 0); }},
    {"MoreFacesByMaterial", [](CDbMesh& m) { m.materialFaceCounts = {2, 1}; }},
    {"VertexFrameWithoutName", [](CDbMesh& m) { m.vertexBytes.assign(4, 0); }, false},
    {"ShortEdgePlanes", [](CDbMesh& m) { m.edgePlanes.resize(2); }, false},
    {"StoredSplitPastOutputs",
     [](CDbMesh& m) {
         StoreSplit(m, {0}, {0});
         m.cornerOutputVertices[5] = 1;
     }},
    {"StoredSourcePastVertices", [](CDbMesh& m) { StoreSplit(m, {4}, {0}); }},
    {"StoredNormalIndicesShort", [](CDbMesh& m) { StoreSplit(m, {0, 1}, {0}); }},
    {"TooManyVertices",
     [](CDbMesh& m) {
         m.vertexCount = 70000;
         m.positions.resize(70000);
     }},
    {"TooManyFaces",
     [](CDbMesh& m) {
         m.faceCount = 70000;
         m.cornerCount = 210000;
         m.cornerVertices.assign(210000, 0);
     }},
    // No stored split (a file of another tool), so the drawing build would
    // number one past its 16-bit corners; the builder itself takes it (its
    // collision arrays are sound).
    {"UnsplitPastTheSplitsCorners",
     [](CDbMesh& m) {
         m = Strip(21846);
         m.name = "abime";
         m.cornerNormals.assign(m.cornerCount, C3DVector(0, 0, 1));
     },
     false},
};

class DbMeshCheck : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(DbMeshCheck, NamesTheFault)
{
    CDbMesh mesh = Strip(2);
    ASSERT_EQ(CheckDbMesh(mesh), nullptr);
    GetParam().damage(mesh);
    EXPECT_NE(CheckDbMesh(mesh), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Faults, DbMeshCheck, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The check's counts at their bounds and one past. The split numbers 16-bit
// corners: up to 21,845 faces (65,535 corners) a mesh with corner normals
// and no stored split is drawn whole, one face more would wrap its corners;
// positions and faces are 16-bit indices with 0xFFFF the end mark.
struct BoundCase
{
    const char* name;
    u32 faces;
    u32 vertices;
    bool normals;      // corner normals, no stored split
    const char* fault; // the check's answer, null for accepted
};

class DbMeshCheckBound : public ::testing::TestWithParam<BoundCase>
{
};

TEST_P(DbMeshCheckBound, TakesTheBoundRefusesOnePast)
{
    const BoundCase& c = GetParam();
    CDbMesh m;
    m.name = "bord";
    m.vertexCount = c.vertices;
    m.faceCount = c.faces;
    m.cornerCount = 3 * c.faces;
    for (u32 v = 0; v < c.vertices; ++v)
        m.positions.push_back(C3DVector(float(v / 2), float(v % 2), 1.0f));
    // Face f on the three vertices from 3f on, wrapping over the positions.
    for (u32 corner = 0; corner < m.cornerCount; ++corner)
        m.cornerVertices.push_back(u16(corner % c.vertices));
    if (c.normals)
    {
        m.cornerNormals.assign(m.cornerCount, C3DVector(0, 0, 1));
        m.materialNames = {"seul"};
        m.faceMaterials.assign(c.faces, 0);
    }
    const char* fault = CheckDbMesh(m);
    if (c.fault)
    {
        EXPECT_STREQ(fault, c.fault);
        return;
    }
    ASSERT_EQ(fault, nullptr) << fault;
    if (!c.normals)
        return;
    // Accepted with normals: the drawing build splits every corner onto an
    // output vertex of its own vertex.
    C3DMesh mesh;
    BuildCollisionMesh(&m, &mesh, kMeshBuildDrawing);
    ASSERT_EQ(mesh.colourIndices.size(), m.cornerCount);
    ASSERT_EQ(mesh.outputVertexCount, std::min(m.cornerCount, c.vertices));
    u32 wrong = 0;
    for (u32 corner = 0; corner < m.cornerCount; ++corner)
        wrong += mesh.outputPositions[mesh.colourIndices[corner]] != m.cornerVertices[corner];
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, DbMeshCheckBound,
    ::testing::Values(BoundCase{"SplitAtItsCorners", kSplitMaxFaces, 65535, true, nullptr},
                      BoundCase{"SplitPastItsCorners", kSplitMaxFaces + 1, 65535, true,
                                "trop de faces sans sommets de sortie"},
                      BoundCase{"FacesAtTheIndexRange", 65535, 3, false, nullptr},
                      BoundCase{"FacesPastTheIndexRange", 65536, 3, false, "trop de sommets ou de faces"},
                      BoundCase{"PositionsAtTheIndexRange", 1, 65535, false, nullptr},
                      BoundCase{"PositionsPastTheIndexRange", 1, 65536, false, "trop de sommets ou de faces"}),
    [](const auto& info) { return std::string(info.param.name); });

class DamagedMeshBuild : public ::testing::TestWithParam<FaultCase>
{
protected:
    void SetUp() override
    {
        SetDebugLogFlag(true);
        OpenDebugLog(nullptr, false, true);
    }
    void TearDown() override { SetDebugLogFlag(false); }
    CScopedNullHost host;
};

TEST_P(DamagedMeshBuild, LeavesADefaultRecordWithOneTraceLine)
{
    CDbMesh source = Strip(2);
    source.name = "abime";
    source.materialNames = {"a"};
    source.faceMaterials = {0, 0};
    source.cornerNormals.assign(6, C3DVector(0, 0, 1));
    source.cornerColours.assign(6, CColor(0x00FF0000));
    source.texCoords1.assign(6, C2DVector());
    source.facePlanes.assign(2, CDbPlane{C3DVector(0, 0, 1), 1.0f});
    GetParam().damage(source);
    C3DMesh mesh;
    BuildCollisionMesh(&source, &mesh, 0x13);
    const std::string trace = host.system.DebugText();
    if (!GetParam().builderRefuses)
    {
        EXPECT_EQ(trace, "");
        EXPECT_EQ(mesh.name, "abime");
        return;
    }
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 1) << trace;
    EXPECT_NE(trace.find("abime"), std::string::npos) << trace;
    EXPECT_NE(trace.find("BuildFromDbMesh"), std::string::npos) << trace;
    EXPECT_EQ(mesh.name, "");
    EXPECT_EQ(mesh.flags, 0u);
    EXPECT_EQ(mesh.vertexCount, 0u);
    EXPECT_EQ(mesh.faceCount, 0u);
    EXPECT_TRUE(mesh.positions.empty());
    EXPECT_TRUE(mesh.indices.empty());
    EXPECT_TRUE(mesh.planeQuads.empty());
    EXPECT_TRUE(mesh.positionQuads.empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, DamagedMeshBuild, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

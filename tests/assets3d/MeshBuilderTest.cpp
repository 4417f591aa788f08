#include "assets3d/3DMesh.h"
#include "assets3d/DbScene.h"

#include <gtest/gtest.h>

#include <cfloat>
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

TEST(MeshBuilder, AStoredSplitIsCopiedAndABadNormalIndexGetsAZeroNormal)
{
    CDbMesh source = Strip(1);
    source.materialNames = {"a"};
    source.faceMaterials = {0};
    source.cornerOutputVertices = {0, 1, 2};
    source.materialOutputCounts = {3};
    source.outputSourceVertices = {0, 1, 2};
    source.outputNormalIndices = {0, 1, 3}; // 3 is past the normals
    source.normals = {C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1)};
    C3DMesh mesh;
    BuildCollisionMesh(&source, &mesh, kMeshBuildDrawing);
    EXPECT_EQ(mesh.outputVertexCount, 3u);
    ASSERT_EQ(mesh.normals.size(), 3u);
    EXPECT_EQ(mesh.normals[1].v.y, 1.0f);
    EXPECT_EQ(mesh.normals[2].v.SquaredLength(), 0.0f);
    EXPECT_EQ(mesh.cornerNormals[2], 3u); // the index itself is kept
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

struct FaultCase
{
    const char* name;
    void (*damage)(CDbMesh&);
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

INSTANTIATE_TEST_SUITE_P(
    Faults, DbMeshCheck,
    ::testing::Values(FaultCase{"VertexCountPastPositions", [](CDbMesh& m) { m.vertexCount = 9; }},
                      FaultCase{"CornerCountNotThreePerFace", [](CDbMesh& m) { m.cornerCount = 5; }},
                      FaultCase{"CornerPastVertices", [](CDbMesh& m) { m.cornerVertices[4] = 4; }},
                      FaultCase{"ShortCornerNormals", [](CDbMesh& m) { m.cornerNormals.resize(2); }},
                      FaultCase{"ShortFaceMaterials", [](CDbMesh& m) { m.faceMaterials = {0}; }},
                      FaultCase{"MoreFacesByMaterial", [](CDbMesh& m) { m.materialFaceCounts = {2, 1}; }},
                      FaultCase{"VertexFrameWithoutName", [](CDbMesh& m) { m.vertexBytes.assign(4, 0); }},
                      FaultCase{"StoredSplitPastOutputs",
                                [](CDbMesh& m) {
                                    m.normals = {C3DVector(0, 0, 1)};
                                    m.cornerOutputVertices.assign(6, 0);
                                    m.cornerOutputVertices[5] = 1;
                                    m.outputSourceVertices = {0};
                                    m.outputNormalIndices = {0};
                                }},
                      FaultCase{"TooManyVertices",
                                [](CDbMesh& m) {
                                    m.vertexCount = 70000;
                                    m.positions.resize(70000);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

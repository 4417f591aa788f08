/*
 * Checks the steps that bring an old scene to the newest form: splitting vertices by normal and
 * material, grouping faces by material, dropping unused vertices, computing key tangents and
 * turning TCB keys into plain ones. Small meshes pass through SplitVertices, UpgradeDbMesh or
 * CDbScene::Upgrade, and the resulting index arrays are compared in full or followed corner by
 * corner. UpgradeDbMesh changes one mesh in place; Upgrade works on the scene, releases the source
 * arrays and sets the version. A mesh whose arrays contradict each other has to stay byte for byte
 * as it was. The tangent tests compare with closed formulas, within two units in the last place.
 */
#include "assets3d/DbFile.h"
#include "assets3d/DbUpgrade.h"
#include "assets3d/VertexSplit.h"
#include "host/System.null.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

namespace
{
// ---------------------------------------------------------------- helpers

std::string Bytes(const CDbMesh& m)
{
    // Meshes are compared through their written records, which saves a comparison field by field.
    std::ostringstream out(std::ios::binary);
    DbWrite(out, m);
    return out.str();
}

// A mesh of `faces` faces over `vertices` vertices at (v, 0, 0); every
// corner normal (0, 0, 1) and every face of material 0 unless changed.
CDbMesh Mesh(u32 vertices, std::vector<u16> corners, std::vector<std::string> materials = {"m0"})
{
    CDbMesh m;
    m.name = "mesh";
    m.vertexCount = vertices;
    // Both counts are taken before `corners` is moved from below, and the normals and face
    // materials are sized from them afterwards. The list must hold three corners per face, since
    // the division drops a remainder.
    m.faceCount = u32(corners.size() / 3);
    m.cornerCount = u32(corners.size());
    for (u32 v = 0; v < vertices; ++v)
        m.positions.emplace_back(float(v), 0.0f, 0.0f);
    m.cornerVertices = std::move(corners);
    m.cornerNormals.assign(m.cornerCount, C3DVector(0, 0, 1));
    m.faceMaterials.assign(m.faceCount, 0);
    m.materialNames = std::move(materials);
    return m;
}

// Captures the trace lines written while it lives.
class CTraceCapture
{
public:
    CTraceCapture()
    {
        // As a member, m_Host is built before this body runs, so the log opens on the null host,
        // whose debugCalls are searched later.
        SetDebugLogFlag(true);
        OpenDebugLog(nullptr, false, true);
    }
    // The body runs before m_Host is destroyed, so tracing is off by the time the host goes.
    ~CTraceCapture() { SetDebugLogFlag(false); }

    bool Traced(const std::string& part) const
    {
        // A match on part of a line is enough, so a test need not repeat the whole text.
        const auto& lines = m_Host.system.debugCalls;
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

private:
    CScopedNullHost m_Host;
};

// ---------------------------------------------------------------- grouping

struct GroupCase
{
    const char* name;
    std::vector<C3DVector> normals; // of the corners of vertex 0, in order
    // The number of output vertices expected for vertex 0.
    u32 groups;
    std::vector<u16> normalOfCorner; // normal index of each corner's output vertex
};

class VertexSplitGroups : public testing::TestWithParam<GroupCase>
{
};

// Vertex 0 is shared by one face per listed normal (corners 3f); the other
// corners use vertices of their own, all with normal (1, 0, 0).
TEST_P(VertexSplitGroups, JoinTheFirstGroupWithinTheThresholdOfItsFirstNormal)
{
    const GroupCase& c = GetParam();
    const u32 faces = u32(c.normals.size());
    std::vector<u16> corners;
    std::vector<C3DVector> normals;
    for (u32 f = 0; f < faces; ++f)
    {
        // With three faces the corners are 0 1 2, 0 3 4 and 0 5 6, and there are 7 vertices. Apart
        // from vertex 0 each vertex occurs once, so it forms a single group.
        corners.insert(corners.end(), {0, u16(1 + 2 * f), u16(2 + 2 * f)});
        normals.insert(normals.end(), {c.normals[f], C3DVector(1, 0, 0), C3DVector(1, 0, 0)});
    }
    // One material for all faces leaves the normals as the sole reason to split vertex 0.
    const std::vector<i32> materials(faces, 0);
    CVertexSplit split;
    SplitVertices(1 + 2 * faces, faces, corners.data(), normals.data(), materials.data(), 1, &split);

    u32 vertexZeroOutputs = 0;
    // With one material a group has one output vertex, so counting the outputs whose source is
    // vertex 0 counts its groups.
    for (u16 s : split.outputSourceVertices)
        vertexZeroOutputs += s == 0;
    EXPECT_EQ(vertexZeroOutputs, c.groups);
    for (u32 f = 0; f < faces; ++f)
    {
        const u16 out = split.cornerOutputVertices[3 * f];
        EXPECT_EQ(split.outputSourceVertices[out], 0);
        // The groups of vertex 0 hold the first normals, numbered in the order in which they were
        // founded; index 1 thus means the second group.
        EXPECT_EQ(split.outputNormalIndices[out], c.normalOfCorner[f]) << "face " << f;
    }
}

// Ordered comparisons with NaN are false. The case that uses it fixes the outcome: such a normal
// joins the group and does not found one.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The first two cases enclose the threshold: y = 0.03 joins, y = 0.04 does not. In the last case
// the third normal has to go back past group 1 to group 0, so comparing with the newest group
// alone would fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, VertexSplitGroups,
    testing::Values(GroupCase{"JustWithin", {{0, 0, 1}, {0, 0.03f, 0.9995f}}, 1, {0, 0}},
                    GroupCase{"JustBeyond", {{0, 0, 1}, {0, 0.04f, 0.9992f}}, 2, {0, 1}},
                    // C is within reach of B, not of A: the group keeps A's normal.
                    GroupCase{"NeverAveraged", {{0, 0, 1}, {0, 0.03f, 0.9995f}, {0, 0.06f, 0.998f}}, 2, {0, 0, 1}},
                    GroupCase{"NotANumberMatches", {{0, 0, 1}, {kNaN, 0, 1}}, 1, {0, 0}},
                    GroupCase{"ThirdJoinsTheFirstGroup", {{0, 0, 1}, {1, 0, 0}, {0, 0.01f, 1}}, 2, {0, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VertexSplit, OneGroupOfTwoMaterialsGivesTwoOutputVerticesMaterialZeroFirst)
{
    // Vertex 0 in a face of material 1, then a face of material 0.
    const std::vector<u16> corners = {0, 1, 2, 0, 3, 4};
    const std::vector<C3DVector> normals(6, C3DVector(0, 0, 1));
    const std::vector<i32> materials = {1, 0};
    CVertexSplit split;
    SplitVertices(5, 2, corners.data(), normals.data(), materials.data(), 2, &split);
    // Output vertices are laid out by material: 0 to 2 for the second face (material 0), 3 to 5
    // for the first (material 1). Vertex 0 is used by both and appears twice, as outputs 0 and 3.
    EXPECT_EQ(split.materialOutputCounts, (std::vector<u16>{3, 3}));
    EXPECT_EQ(split.outputSourceVertices, (std::vector<u16>{0, 3, 4, 0, 1, 2}));
    EXPECT_EQ(split.cornerOutputVertices, (std::vector<u16>{3, 4, 5, 0, 1, 2}));
    // Vertex 0's two output vertices share its group's normal.
    EXPECT_EQ(split.outputNormalIndices[0], split.outputNormalIndices[3]);
    // Five vertices with one group each give five normals; the second material adds an output
    // vertex for vertex 0 but no normal.
    EXPECT_EQ(split.normals.size(), 5u);
}

TEST(VertexSplit, FacesWithoutMaterialKeepOutputVertexZero)
{
    const std::vector<u16> corners = {0, 1, 2, 1, 2, 3};
    const std::vector<C3DVector> normals(6, C3DVector(0, 0, 1));
    // With one material, index 5 is past the end and -1 is before the start; both leave the second
    // face out of the split.
    for (const std::vector<i32>& materials : {std::vector<i32>{0, 5}, std::vector<i32>{0, -1}})
    {
        CVertexSplit split;
        SplitVertices(4, 2, corners.data(), normals.data(), materials.data(), 1, &split);
        // The left-out face's corners hold 0, and its vertex 3 gets no output vertex, so the count
        // stays at 3.
        EXPECT_EQ(split.cornerOutputVertices, (std::vector<u16>{0, 1, 2, 0, 0, 0}));
        EXPECT_EQ(split.materialOutputCounts, (std::vector<u16>{3}));
    }
}

TEST(VertexSplit, MaterialsFromCountsFollowTheGroupedFaces)
{
    // Two faces of material 0, none of material 1, one of material 2; the fourth face lies beyond
    // the counts and gets -1. A count larger than the number of faces, 5 for 2, stops at the last
    // face.
    EXPECT_EQ(FaceMaterialsFromCounts({2, 0, 1}, 4), (std::vector<i32>{0, 0, 2, -1}));
    EXPECT_EQ(FaceMaterialsFromCounts({}, 2), (std::vector<i32>{-1, -1}));
    EXPECT_EQ(FaceMaterialsFromCounts({5}, 2), (std::vector<i32>{0, 0}));
}

// ---------------------------------------------------------------- the mesh pass

TEST(DbUpgrade, AnEmptySceneOnlyGetsTheNewestVersion)
{
    CDbScene scene;
    scene.version = 3;
    scene.Upgrade(0);
    EXPECT_EQ(scene.version, 11u);
    EXPECT_TRUE(scene.meshes.empty() && scene.animations.empty());
}

TEST(DbUpgrade, CountsSplitsDropsUnusedVerticesAndReleasesTheSourceArrays)
{
    // Vertices 0 to 3, vertex 2 unused.
    CDbMesh m = Mesh(4, {0, 1, 3}, {"a", "b"});
    // The contents do not matter here; the arrays are filled so that their release can be seen.
    m.facePlanes.resize(1);
    m.edgePlanes.resize(3);
    m.vertexBytes = {10, 11, 12, 13};
    CDbScene scene;
    scene.meshes["mesh"] = m;
    scene.Upgrade(0);
    const CDbMesh& u = scene.meshes["mesh"];
    // There is an entry for each material name, even for "b", which has no face.
    EXPECT_EQ(u.materialFaceCounts, (std::vector<u16>{1, 0}));
    // Vertex 2 is dropped and vertex 3 becomes 2. The position with x = 3 and the byte 13 move
    // along, and the corners 0 1 3 become 0 1 2.
    EXPECT_EQ(u.vertexCount, 3u);
    ASSERT_EQ(u.positions.size(), 3u);
    EXPECT_EQ(u.positions[2].x, 3.0f);
    EXPECT_EQ(u.vertexBytes, (std::vector<u8>{10, 11, 13}));
    EXPECT_EQ(u.cornerVertices, (std::vector<u16>{0, 1, 2}));
    EXPECT_EQ(u.outputSourceVertices, (std::vector<u16>{0, 1, 2}));
    EXPECT_EQ(u.materialOutputCounts, (std::vector<u16>{3, 0}));
    EXPECT_EQ(u.cornerOutputVertices, (std::vector<u16>{0, 1, 2}));
    EXPECT_EQ(u.outputNormalIndices, (std::vector<u16>{0, 1, 2}));
    // Groups belong to a vertex, so the three equal normals are not merged across vertices.
    EXPECT_EQ(u.normals.size(), 3u);
    EXPECT_TRUE(u.faceMaterials.empty() && u.cornerNormals.empty() && u.facePlanes.empty() &&
                u.edgePlanes.empty());
}

TEST(DbUpgrade, AStoredSplitIsKeptButItsVerticesAreStillRenumbered)
{
    CDbMesh m = Mesh(4, {0, 1, 3});
    m.cornerOutputVertices = {0, 1, 2};
    // The sources name vertices by their old numbers, so the 3 must become 2. The corner outputs
    // index this array, not the vertices, and keep their values.
    m.outputSourceVertices = {0, 1, 3};
    m.materialFaceCounts = {7}; // disagrees with the face materials: kept all the same
    ASSERT_TRUE(UpgradeDbMesh(m));
    EXPECT_EQ(m.materialFaceCounts, (std::vector<u16>{7}));
    EXPECT_EQ(m.outputSourceVertices, (std::vector<u16>{0, 1, 2}));
    EXPECT_EQ(m.cornerOutputVertices, (std::vector<u16>{0, 1, 2}));
    EXPECT_FALSE(m.cornerNormals.empty()); // no split ran, and only the release empties them
    EXPECT_TRUE(m.materialOutputCounts.empty());
}

TEST(DbUpgrade, WithoutCornerNormalsThereIsNoSplit)
{
    CDbMesh m = Mesh(3, {0, 1, 2});
    // The split forms its groups from corner normals. Without them the output arrays stay empty,
    // but the faces are still counted by material.
    m.cornerNormals.clear();
    ASSERT_TRUE(UpgradeDbMesh(m));
    EXPECT_TRUE(m.cornerOutputVertices.empty() && m.outputSourceVertices.empty() && m.normals.empty());
    EXPECT_EQ(m.materialFaceCounts, (std::vector<u16>{1}));
}

TEST(DbUpgrade, WithoutFaceMaterialsTheCountsGiveThem)
{
    CDbMesh m = Mesh(4, {0, 1, 2, 1, 2, 3}, {"a", "b"});
    m.faceMaterials.clear();
    // One face for each material, so the first face gets material 0 and the second material 1.
    m.materialFaceCounts = {1, 1};
    ASSERT_TRUE(UpgradeDbMesh(m));
    // Vertices 1 and 2 are used by both faces and so by both materials. Each gets two output
    // vertices, and 4 vertices become 6 outputs.
    EXPECT_EQ(m.materialOutputCounts, (std::vector<u16>{3, 3}));
    EXPECT_EQ(m.cornerOutputVertices, (std::vector<u16>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(m.outputSourceVertices, (std::vector<u16>{0, 1, 2, 1, 2, 3}));
}

TEST(DbUpgrade, UngroupedFacesAreReorderedStablyByMaterialWithTheirCorners)
{
    CDbMesh m = Mesh(6, {0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5}, {"a", "b"});
    m.faceMaterials = {1, 0, 1, 0};
    // Each corner is marked with its old number, so the arrays show where it has gone after the
    // reorder.
    for (u32 c = 0; c < 12; ++c)
    {
        m.cornerColours.push_back(CColor(c));
        m.texCoords1.emplace_back(float(c), 0.0f);
    }
    ASSERT_TRUE(UpgradeDbMesh(m));
    // Faces 1, 3 (material 0), then 0, 2 (material 1).
    EXPECT_EQ(m.faceMaterials, (std::vector<u8>{0, 0, 1, 1}));
    EXPECT_EQ(m.cornerVertices, (std::vector<u16>{1, 2, 3, 3, 4, 5, 0, 1, 2, 2, 3, 4}));
    // New corner 0 is old corner 3, the first of old face 1. New corner 6 is old corner 0, and new
    // corner 5 is old corner 11, the last of old face 3.
    EXPECT_EQ(m.cornerColours[0].value, 3u);
    EXPECT_EQ(m.cornerColours[6].value, 0u);
    EXPECT_EQ(m.texCoords1[5].u, 11.0f);
    // With two faces per material, corners 0 to 5 belong to material 0 and corners 6 to 11 to
    // material 1. The loop below checks that the output indices are divided at the same point.
    EXPECT_EQ(m.materialFaceCounts, (std::vector<u16>{2, 2}));
    // Each corner's output vertex lies in its face's material range.
    for (u32 c = 0; c < 12; ++c)
        EXPECT_EQ(m.cornerOutputVertices[c] >= m.materialOutputCounts[0], c >= 6) << c;
}

// A seeded mesh with its faces and vertices shuffled: whatever the order,
// every corner's output vertex uses the corner's vertex, a normal within the
// threshold of the corner's, and a slot of the face's material.
TEST(DbUpgrade, AShuffledMeshKeepsEveryCornerOnItsVertexNormalAndMaterial)
{
    // The standard fixes the numbers this engine gives for a seed. Taking remainders of them
    // avoids the library distributions, whose results may differ between implementations.
    std::mt19937 random(60);
    const u32 vertices = 40;
    const u32 faces = 90;
    CDbMesh m;
    m.name = "shuffled";
    m.materialNames = {"a", "b", "c"};
    m.vertexCount = vertices + 5; // five unused
    m.faceCount = faces;
    m.cornerCount = 3 * faces;
    // x is the vertex's old number, which lets a vertex be recognised after it has been
    // renumbered.
    for (u32 v = 0; v < m.vertexCount; ++v)
        m.positions.emplace_back(float(v), float(v % 7), 0.0f);
    // The first and third normal are within the threshold of each other, the second is far from
    // both, so a used vertex gets one or two groups.
    const C3DVector choices[3] = {{0, 0, 1}, {0, 1, 0}, {0, 0.01f, 1}};
    std::vector<u8> originalMaterial;
    for (u32 c = 0; c < m.cornerCount; ++c)
    {
        m.cornerVertices.push_back(u16(random() % vertices));
        m.cornerNormals.push_back(choices[random() % 3]);
    }
    for (u32 f = 0; f < faces; ++f)
        m.faceMaterials.push_back(u8(random() % 3));
    // The pass works in place, so the checks need a copy of the old state.
    const CDbMesh before = m;

    ASSERT_TRUE(UpgradeDbMesh(m));
    // The random choice may miss some of the 40 vertices as well, so the expected number is taken
    // from the distinct indices in the corners.
    std::vector<u16> used = before.cornerVertices;
    std::sort(used.begin(), used.end());
    EXPECT_EQ(m.vertexCount, u32(std::unique(used.begin(), used.end()) - used.begin()));
    // The reorder is stable: rebuild the face order from the materials.
    std::vector<u32> order(faces);
    for (u32 f = 0; f < faces; ++f)
        order[f] = f;
    // The order the pass has to produce: by material, and by old position within a material. An
    // unstable sort could swap faces of one material, and `was` below would then point at the
    // wrong corner.
    std::stable_sort(order.begin(), order.end(),
                     [&](u32 a, u32 b) { return before.faceMaterials[a] < before.faceMaterials[b]; });
    // The first output index of each material as a running sum: counts of 50, 60 and 70 would give
    // 0, 50 and 110.
    std::vector<u16> start(3, 0);
    for (u32 k = 1; k < 3; ++k)
        start[k] = u16(start[k - 1] + m.materialOutputCounts[k - 1]);
    for (u32 f = 0; f < faces; ++f)
        for (u32 k = 0; k < 3; ++k)
        {
            // New face f was face order[f], and a corner keeps its place k within the face.
            const u32 was = 3 * order[f] + k;
            const u32 c = 3 * f + k;
            const u16 out = m.cornerOutputVertices[c];
            const u8 material = before.faceMaterials[order[f]];
            ASSERT_LT(out, m.outputSourceVertices.size());
            EXPECT_EQ(m.positions[m.outputSourceVertices[out]].x, before.positions[before.cornerVertices[was]].x);
            EXPECT_EQ(m.outputSourceVertices[out], m.cornerVertices[c]);
            // Tested with the grouping rule and not for equality, because a group keeps the normal
            // of its first corner.
            EXPECT_TRUE(SameNormalGroup(m.normals[m.outputNormalIndices[out]], before.cornerNormals[was]));
            EXPECT_GE(out, start[material]);
            EXPECT_LT(out, start[material] + m.materialOutputCounts[material]);
        }
}

struct BadMeshCase
{
    const char* name;
    // Gets a consistent mesh and breaks an agreement between its counts and arrays.
    void (*damage)(CDbMesh&);
    const char* trace;
};

class DbUpgradeBadMesh : public testing::TestWithParam<BadMeshCase>
{
};

TEST_P(DbUpgradeBadMesh, StaysAsItWasWithATraceLine)
{
    // With face materials {1, 0} the faces would have to be reordered. If any change were made
    // before a check failed, the bytes compared below would differ.
    CDbMesh m = Mesh(4, {0, 1, 2, 1, 2, 3});
    m.faceMaterials = {1, 0};
    m.materialNames = {"a", "b"};
    GetParam().damage(m);
    // Taken after the damage, since the damaged state is the one that has to be kept.
    const std::string was = Bytes(m);
    CDbScene scene;
    scene.meshes["mesh"] = m;
    // Has to exist before Upgrade runs, because the trace lines are recorded in its host.
    CTraceCapture capture;
    scene.Upgrade(0);
    EXPECT_EQ(Bytes(scene.meshes["mesh"]), was);
    EXPECT_TRUE(capture.Traced("Upgrade: mesh mesh left as it was: "));
    EXPECT_TRUE(capture.Traced(GetParam().trace));
    // A mesh that is left alone does not hold the scene back: the version is raised all the same.
    EXPECT_EQ(scene.version, 11u);
}

// The base mesh has vertices 0 to 3, two faces and six corners, so index 4 is already one too far.
// The corner colours matter because the faces must be reordered: two colours for six corners
// cannot be moved along with them.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbUpgradeBadMesh,
    testing::Values(
        BadMeshCase{"CornerPastTheVertices", [](CDbMesh& m) { m.cornerVertices[4] = 4; }, "past the last"},
        BadMeshCase{"CornerCount", [](CDbMesh& m) { m.cornerCount = 5; }, "three per face"},
        BadMeshCase{"Positions", [](CDbMesh& m) { m.positions.pop_back(); }, "positions disagree"},
        BadMeshCase{"CornerVertices", [](CDbMesh& m) { m.cornerVertices.pop_back(); }, "corner vertices"},
        BadMeshCase{"CornerNormals", [](CDbMesh& m) { m.cornerNormals.pop_back(); }, "corner normals"},
        BadMeshCase{"FaceMaterials", [](CDbMesh& m) { m.faceMaterials.push_back(0); }, "face materials"},
        BadMeshCase{"VertexBytes", [](CDbMesh& m) { m.vertexBytes = {1}; }, "vertex bytes"},
        BadMeshCase{"OutputSource", [](CDbMesh& m) { m.outputSourceVertices = {9}; }, "output vertex"},
        BadMeshCase{"TooManyFaces",
                    [](CDbMesh& m) {
                        // Output vertex indices are u16, and in the worst case each corner needs
                        // an output vertex of its own. 21845 faces have 65535 corners; one face
                        // more makes 65538, beyond what 16 bits can number.
                        m.faceCount = 21846;
                        m.cornerCount = 3 * 21846;
                    },
                    "21845 faces"},
        BadMeshCase{"CornerColoursCannotMove", [](CDbMesh& m) { m.cornerColours.resize(2); }, "corner arrays"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DbUpgrade, PlainKeysOnlyOnRequest)
{
    CDbAnimation a;
    a.tcbRotations.resize(2);
    a.tcbRotations[1].time = 10;
    CDbScene scene;
    scene.animations["a"] = a;
    // Without the flag the TCB keys stay. The second call converts them although the scene already
    // has the newest version, so the version does not switch the request off.
    scene.Upgrade(0);
    EXPECT_EQ(scene.animations["a"].tcbRotations.size(), 2u);
    EXPECT_TRUE(scene.animations["a"].rotations.empty());
    scene.Upgrade(kDbUpgradePlainKeys);
    EXPECT_TRUE(scene.animations["a"].tcbRotations.empty());
    EXPECT_EQ(scene.animations["a"].rotations.size(), 2u);
}

TEST(DbUpgrade, ASecondRunChangesNothing)
{
    CDbScene scene;
    // Vertex 2 is unused and vertex 3 has two different normals, so the first run both renumbers
    // and splits. The second run must find nothing left to do.
    CDbMesh m = Mesh(5, {0, 1, 3, 3, 1, 4}, {"a"});
    m.cornerNormals[3] = C3DVector(1, 0, 0);
    scene.meshes["mesh"] = m;
    scene.Upgrade(0);
    const std::string once = Bytes(scene.meshes["mesh"]);
    scene.Upgrade(0);
    EXPECT_EQ(Bytes(scene.meshes["mesh"]), once);
}

// ---------------------------------------------------------------- tangents

// |a - b| in units in the last place of b.
::testing::AssertionResult WithinUlps(float a, float b, int ulps)
{
    // Walks from b towards a, one representable float at a time. nextafter stays at a once it gets
    // there, so the walk cannot overshoot.
    float x = b;
    for (int i = 0; i < ulps; ++i)
        x = std::nextafter(x, a);
    // The test for equality lets 0 and -0 agree. If either number is NaN, all the comparisons are
    // false and the check fails.
    if (a == b || (b < a ? a <= x : a >= x))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " is more than " << ulps << " ulp from " << b;
}

// Compared by component, sign included: a quaternion and its negative describe the same rotation
// but do not pass as equal here.
void ExpectQuat(const CQuaternion& got, const CQuaternion& want)
{
    EXPECT_TRUE(WithinUlps(got.x, want.x, 2));
    EXPECT_TRUE(WithinUlps(got.y, want.y, 2));
    EXPECT_TRUE(WithinUlps(got.z, want.z, 2));
    EXPECT_TRUE(WithinUlps(got.w, want.w, 2));
}

void ExpectVector(const C3DVector& got, const C3DVector& want)
{
    EXPECT_TRUE(WithinUlps(got.x, want.x, 2));
    EXPECT_TRUE(WithinUlps(got.y, want.y, 2));
    EXPECT_TRUE(WithinUlps(got.z, want.z, 2));
}

CQuaternion Log(const CQuaternion& from, const CQuaternion& to)
{
    // The step is relative to `from`: for unit quaternions, `from` times the exponential of the
    // result gives `to` again.
    CQuaternion step = Conjugate(from) * to, out;
    QuaternionLog(&out, &step);
    return out;
}

CQuaternion TimesExp(const CQuaternion& q, const CQuaternion& g, float k)
{
    // The factor scales g before the exponential is taken, so a k of -0.25 goes a quarter of the
    // way in the opposite direction.
    CQuaternion v(g.x * k, g.y * k, g.z * k, g.w * k), e;
    QuaternionExp(&e, &v);
    return q * e;
}

CQuaternion Sum(const CQuaternion& a, const CQuaternion& b) { return CQuaternion(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }

CDbAnimation RotationTrack(std::vector<i32> times, float tension = 0.0f)
{
    CDbAnimation a;
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        CDbTcbRotationKey k;
        k.time = times[i];
        // The angles for i = 0 to 3 are 0, 0.5, 1.2 and 2.1. Since the steps grow, the logarithms
        // to the two neighbours of an inner key do not cancel.
        k.value = CQuaternion(C3DVector(0.3f, 1.0f, 0.2f), 0.4f * float(i) + 0.1f * float(i * i));
        k.params.tension = tension;
        // The nines mark tangents that have not been computed.
        k.inTangent = k.outTangent = CQuaternion(9, 9, 9, 9);
        a.tcbRotations.push_back(k);
    }
    return a;
}

// `values` needs at least as many elements as `times`. Continuity comes before tension in the
// parameters.
CDbAnimation PositionTrack(std::vector<i32> times, std::vector<C3DVector> values, float c = 0.0f, float t = 0.0f)
{
    CDbAnimation a;
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        CDbTcbPositionKey k;
        k.time = times[i];
        k.value = values[i];
        k.params.continuity = c;
        k.params.tension = t;
        k.inTangent = k.outTangent = C3DVector(9, 9, 9);
        a.tcbPositions.push_back(k);
    }
    return a;
}

TEST(DbTangents, TracksOfFewerThanTwoKeysAreLeftAlone)
{
    // A lone key has no neighbour to take a tangent from, so the nines must still be there
    // afterwards.
    CDbAnimation a = RotationTrack({5});
    a.tcbPositions = PositionTrack({5}, {{1, 2, 3}}).tcbPositions;
    ComputeDbAnimationTangents(a);
    EXPECT_EQ(a.tcbRotations[0].inTangent, CQuaternion(9, 9, 9, 9));
    EXPECT_EQ(a.tcbPositions[0].outTangent.x, 9.0f);
}

// With all parameters 0 and even spacing, and with neighbours of equal time
// (no spacing: both factors 1, which is what even spacing gives).
TEST(DbTangents, RotationsWithZeroParametersFollowTheClosedForms)
{
    for (const std::vector<i32>& times : {std::vector<i32>{0, 10, 20, 30}, std::vector<i32>{7, 7, 7, 7}})
    {
        CDbAnimation a = RotationTrack(times);
        ComputeDbAnimationTangents(a);
        const auto& k = a.tcbRotations;
        // At the first key the outgoing tangent is the key's own value and the step to the next
        // key goes into the incoming one; at the last key the roles are exchanged. Both tangents
        // of an end key are written, unlike in position tracks.
        ExpectQuat(k[0].outTangent, k[0].value);
        ExpectQuat(k[0].inTangent, TimesExp(k[0].value, Log(k[0].value, k[1].value), -1.0f));
        for (std::size_t i = 1; i + 1 < k.size(); ++i)
        {
            // At an inner key the two tangents coincide: the value times the exponential of minus
            // a quarter of the summed logarithms to both neighbours.
            const CQuaternion g = Sum(Log(k[i].value, k[i - 1].value), Log(k[i].value, k[i + 1].value));
            ExpectQuat(k[i].inTangent, TimesExp(k[i].value, g, -0.25f));
            ExpectQuat(k[i].outTangent, TimesExp(k[i].value, g, -0.25f));
        }
        ExpectQuat(k[3].inTangent, k[3].value);
        ExpectQuat(k[3].outTangent, TimesExp(k[3].value, Log(k[3].value, k[2].value), -1.0f));
    }
}

TEST(DbTangents, TensionOneFlipsOnlyTheInnerCoefficients)
{
    CDbAnimation a = RotationTrack({0, 10, 20}, 1.0f);
    a.tcbPositions = PositionTrack({0, 10, 20}, {{0, 0, 0}, {1, 2, 3}, {5, 5, 5}}, 0.0f, 1.0f).tcbPositions;
    ComputeDbAnimationTangents(a);
    const auto& k = a.tcbRotations;
    ExpectQuat(k[0].inTangent, k[0].value);
    ExpectQuat(k[0].outTangent, k[0].value);
    // With tension 0 both neighbours enter each tangent with -0.25. With tension 1 each side keeps
    // its own neighbour alone, with -0.5, while the tangents of the end keys shrink to the key's
    // value.
    ExpectQuat(k[1].inTangent, TimesExp(k[1].value, Log(k[1].value, k[0].value), -0.5f));
    ExpectQuat(k[1].outTangent, TimesExp(k[1].value, Log(k[1].value, k[2].value), -0.5f));
    ExpectQuat(k[2].inTangent, k[2].value);
    ExpectQuat(k[2].outTangent, k[2].value);
    for (const CDbTcbPositionKey& p : a.tcbPositions)
    {
        // The difference of addresses gives the key's index. The first key's incoming and the last
        // key's outgoing tangent are not written and keep their nines; the others are zero at
        // tension 1.
        ExpectVector(p.inTangent, i32(&p - &a.tcbPositions[0]) == 0 ? C3DVector(9, 9, 9) : C3DVector());
        ExpectVector(p.outTangent, i32(&p - &a.tcbPositions[0]) == 2 ? C3DVector(9, 9, 9) : C3DVector());
    }
}

struct PositionCase
{
    const char* name;
    std::vector<i32> times;
    std::vector<C3DVector> values;
    float continuity;
    // The first key's incoming and the last key's outgoing tangent have no field, because they are
    // expected to stay unchanged.
    C3DVector firstOut, middleIn, middleOut, lastIn;
};

class DbPositionTangents : public testing::TestWithParam<PositionCase>
{
};

TEST_P(DbPositionTangents, EndKeysTakeTwoMinusContinuityAndNoHalf)
{
    const PositionCase& c = GetParam();
    CDbAnimation a = PositionTrack(c.times, c.values, c.continuity);
    ComputeDbAnimationTangents(a);
    const auto& k = a.tcbPositions;
    ExpectVector(k[0].outTangent, c.firstOut);
    ExpectVector(k[0].inTangent, C3DVector(9, 9, 9)); // not changed
    ExpectVector(k[1].inTangent, c.middleIn);
    ExpectVector(k[1].outTangent, c.middleOut);
    ExpectVector(k[2].inTangent, c.lastIn);
    ExpectVector(k[2].outTangent, C3DVector(9, 9, 9));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DbPositionTangents,
    testing::Values(
        // Even spacing, no parameters: 2 (P1 - P0) at the ends, 0.5 (P2 - P0) inside.
        PositionCase{"Even", {0, 10, 20}, {{0, 0, 0}, {1, 2, 0}, {4, 2, 2}}, 0.0f,
                     {2, 4, 0}, {2, 1, 1}, {2, 1, 1}, {6, 0, 4}},
        // Times 0, 10, 40: a = 0.5, b = 1.5; C = 0.5: fa = 0.75, fb = 1.25,
        // k1 = k4 = 0.5, k2 = k3 = 1.5, ends × 0.5 × 1.5.
        PositionCase{"UnevenWithContinuity", {0, 10, 40}, {{0, 0, 0}, {10, 0, 0}, {40, 0, 0}}, 0.5f,
                     {7.5f, 0, 0}, {18.75f, 0, 0}, {18.75f, 0, 0}, {22.5f, 0, 0}},
        // Neighbours at one time: factors 1, finite tangents.
        PositionCase{"NoSpacing", {3, 3, 3}, {{0, 0, 0}, {1, 2, 0}, {4, 2, 2}}, 0.0f,
                     {2, 4, 0}, {2, 1, 1}, {2, 1, 1}, {6, 0, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DbPlainKeys, TcbTracksBecomePlainTracksAndMorphsAndEventsStay)
{
    CDbAnimation a = RotationTrack({0, 1, 2});
    // Rotations and scales have TCB keys, positions have none. Keys in some of the TCB tracks are
    // enough for all three plain tracks to be replaced, so the five plain positions set below
    // disappear.
    a.tcbScales.resize(2);
    a.tcbScales[1].time = 4;
    a.tcbScales[1].value = C3DVector(2, 2, 2);
    a.positions.resize(5); // rebuilt from the (empty) TCB positions
    a.morphs.resize(1);
    a.events.resize(2);
    ConvertDbAnimationToPlainKeys(a);
    ASSERT_EQ(a.rotations.size(), 3u);
    // A plain key takes over the time and the value of its TCB key; the value is compared with a
    // freshly built track because the source track has been emptied.
    EXPECT_EQ(a.rotations[2].time, 2);
    EXPECT_EQ(a.rotations[2].value, RotationTrack({0, 1, 2}).tcbRotations[2].value);
    ASSERT_EQ(a.scales.size(), 2u);
    EXPECT_EQ(a.scales[1].time, 4);
    EXPECT_EQ(a.scales[1].value.y, 2.0f);
    EXPECT_TRUE(a.positions.empty());
    EXPECT_TRUE(a.tcbRotations.empty() && a.tcbScales.empty() && a.tcbPositions.empty());
    EXPECT_EQ(a.morphs.size(), 1u);
    EXPECT_EQ(a.events.size(), 2u);
}

TEST(DbPlainKeys, AnAnimationWithoutTcbKeysKeepsItsPlainTracks)
{
    // With all three TCB tracks empty the plain tracks must be left alone, or rebuilding them from
    // nothing would delete keys that are already in the plain form.
    CDbAnimation a;
    a.rotations.resize(2);
    a.positions.resize(3);
    a.scales.resize(1);
    ConvertDbAnimationToPlainKeys(a);
    EXPECT_EQ(a.rotations.size(), 2u);
    EXPECT_EQ(a.positions.size(), 3u);
    EXPECT_EQ(a.scales.size(), 1u);
}
} // namespace

/*
 * Checks C3DPipeline, which transforms a mesh's positions, gives them clip codes, culls faces,
 * tests occlusion and projects to the screen. Meshes are built in code, a frame places them before
 * a camera at the origin, and a run leaves its results in the pipeline's arrays, which Outputs
 * copies for comparison. The path comparisons take a run under feature word 0 as the reference and
 * repeat it on a fresh pipeline under the words of kFeatureWordCases. Other tests call single
 * stages by hand, transform before cull, because later stages read the flags and positions the
 * earlier ones leave. Throughout, face code 0x40 means culled, vertex flag 0x80 means used by a
 * drawn face, and the low six bits (0x3F) name clip planes.
 */
#include "graphics/Camera.h"
#include "graphics/Frame.h"
#include "graphics/MathTables.h"
#include "graphics/Quaternion.h"
#include "raster/ForcedFeatures.h"
#include "raster/OcclusionBuffer.h"
#include "render3d/3DPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr u32 kGeometry = kModeGeometry | kModeBounds; // what the owners pass

// The mesh's groups of four positions and four planes, as the mesh builder
// lays them: a partial last group repeats its last element; the planes end
// with a terminator group.
void FillGroups(C3DMesh& mesh)
{
    // Rounds up to whole groups: 13 positions give (13 + 3) / 4 = 4 groups, or 16 slots.
    mesh.positionQuads.assign((mesh.vertexCount + 3) / 4, C3DMeshPositionQuad{});
    for (u32 i = 0; i < 4 * u32(mesh.positionQuads.size()); ++i)
    {
        // The clamp fills the spare slots with the last position, so slots 13 to 15 of a
        // 13-position mesh repeat position 12. With a count of zero there are no groups, so the
        // unsigned subtraction is not reached.
        const C3DVector& p = mesh.positions[std::min(i, mesh.vertexCount - 1)];
        C3DMeshPositionQuad& q = mesh.positionQuads[i / 4];
        q.x[i % 4] = p.x;
        q.y[i % 4] = p.y;
        q.z[i % 4] = p.z;
    }
    // One group more than the faces need, kept for the terminator: 12 faces give 3 groups of
    // planes plus 1.
    mesh.planeQuads.assign((mesh.faceCount + 3) / 4 + 1, C3DMeshPlaneQuad{});
    // Stops before the terminator group, which must not be filled with a repeated plane.
    for (u32 f = 0; f < 4 * (u32(mesh.planeQuads.size()) - 1); ++f)
    {
        const C3DMeshPlane& p = mesh.facePlanes[std::min(f, mesh.faceCount - 1)];
        C3DMeshPlaneQuad& q = mesh.planeQuads[f / 4];
        q.nx[f % 4] = p.nx;
        q.ny[f % 4] = p.ny;
        q.nz[f % 4] = p.nz;
        q.d[f % 4] = p.d;
    }
    // Copied as raw bytes, because the terminator is a bit pattern and an ordinary assignment
    // could convert its value. It starts at the first nx of the last group.
    std::memcpy(mesh.planeQuads.back().nx, &kMeshPlaneSentinel, sizeof kMeshPlaneSentinel);
}

// A mesh from triangles given counter-clockwise seen from their front: each
// plane is built from its winding, so model-space and camera-space culling
// agree on every face.
C3DMesh MakeMesh(const std::vector<C3DVector>& positions, const std::vector<std::array<u16, 3>>& faces)
{
    C3DMesh mesh;
    mesh.vertexCount = u32(positions.size());
    mesh.faceCount = u32(faces.size());
    mesh.cornerCount = 3 * mesh.faceCount;
    mesh.positions.assign(positions.begin(), positions.end());
    // One spare element past vertexCount. The counts were taken from the arguments, so neither the
    // bounds nor FillGroups see it.
    mesh.positions.push_back(C3DVector());
    mesh.vertexFlags.assign(positions.size(), 0);
    // The bounds start inverted, so the first position replaces both corners.
    C3DVector lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (const C3DVector& p : positions)
    {
        lo = C3DVector(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = C3DVector(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    for (const auto& f : faces)
    {
        const C3DVector a = positions[f[0]], b = positions[f[1]], c = positions[f[2]];
        const C3DVector u = b - a, v = c - a;
        // The cross product of two edges points to the side from which the corners run
        // counter-clockwise.
        C3DVector n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
        // A triangle without area has length zero here and ends with NaN in its plane. The tests
        // that pass all-zero positions therefore do not call CullFaces; they run the transforms
        // alone or set the face codes by hand.
        n *= 1.0f / std::sqrt(n.SquaredLength());
        // The fourth value is N·a, so a point p lies on the plane when N·p equals d, and in front
        // of it when N·p is greater.
        mesh.facePlanes.push_back(C3DMeshPlane{n.x, n.y, n.z, DotProduct(n, a)});
        mesh.indices.insert(mesh.indices.end(), f.begin(), f.end());
    }
    // Follows the 3 * faceCount corner indices and is not counted in cornerCount.
    mesh.indices.push_back(kMeshIndexSentinel);
    C3DMeshPlane sentinel;
    // Only nx carries the mark, written as bytes just as in the plane groups.
    std::memcpy(&sentinel.nx, &kMeshPlaneSentinel, sizeof kMeshPlaneSentinel);
    mesh.facePlanes.push_back(sentinel);
    // The box is aligned to the model axes, with half sizes as extents. For a cube of half side 2
    // the extents are 2 and the radius is sqrt(48) / 2, about 3.46, which reaches the corners.
    C3DMeshBounds& box = mesh.header;
    box.centre = (lo + hi) * 0.5f;
    box.axes[0] = C3DVector(1, 0, 0);
    box.axes[1] = C3DVector(0, 1, 0);
    box.axes[2] = C3DVector(0, 0, 1);
    box.extents[0] = (hi.x - lo.x) * 0.5f;
    box.extents[1] = (hi.y - lo.y) * 0.5f;
    box.extents[2] = (hi.z - lo.z) * 0.5f;
    box.radius = std::sqrt((hi - lo).SquaredLength()) * 0.5f;
    // Has to come after the counts, positions and planes are complete, since the groups are copied
    // from them.
    FillGroups(mesh);
    return mesh;
}

// An axis-aligned cube of half side h, outward faces.
C3DMesh MakeCube(float h)
{
    std::vector<C3DVector> p;
    // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is (h, -h,
    // h), and corners 0 to 3 form the side at z = -h.
    for (int i = 0; i < 8; ++i)
        p.push_back(C3DVector(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h));
    // Quads counter-clockwise seen from outside in a right-handed space.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<std::array<u16, 3>> faces;
    for (const auto& q : quads)
    {
        // Splits a quad along the diagonal from its first to its third corner. {0, 2, 3, 1}
        // becomes (0, 2, 3) and (0, 3, 1), both with the quad's winding, so faces 0 and 1 are the
        // side toward -z.
        faces.push_back({u16(q[0]), u16(q[1]), u16(q[2])});
        faces.push_back({u16(q[0]), u16(q[2]), u16(q[3])});
    }
    return MakeMesh(p, faces);
}

// Gives each test a new camera and pipeline. Within one test the pipeline's arrays and counters
// carry over from call to call, so tests that need untouched arrays build their own pipeline. The
// frame is empty until Place or a similar helper sets it and must not be dereferenced before.
struct PipelineFixture : ::testing::Test
{
    PipelineFixture()
    {
        // A view of 640 by 480 pixels with the projection centre in its middle. The occlusion
        // tests rely on it when they put a vertex at x = -50 to be off the rectangle.
        const CRect clip(0, 0, 639, 479);
        camera.SetClipRect(&clip);
        const float centre[2] = {320.0f, 240.0f};
        camera.SetProjectionCenter(centre);
    }

    C3DCamera camera; // perspective, near 1, at the origin looking along +z
    std::unique_ptr<C3DFrame> frame;
    C3DPipeline pipeline{2048, 2048, 16};

    // Puts the mesh's origin at the given camera-space point without turning it. Each call
    // destroys the previous frame, so pointers taken from frame.get() and view transforms computed
    // from it must be renewed.
    void Place(const C3DVector& position, float scale = 1.0f)
    {
        const CQuaternion identity(0.0f, 0.0f, 0.0f, 1.0f);
        frame = std::make_unique<C3DFrame>(nullptr, &position, &identity, &scale);
    }
};

// ---- capacities ----

TEST(PipelineCapacity, ConstructionSizesTheArraysAndTheState)
{
    C3DPipeline p(2048, 2048, 16);
    EXPECT_EQ(p.maxVertices, 2048u);
    EXPECT_EQ(p.maxFaces, 2048u);
    EXPECT_EQ(p.maxRenderVertices, 2048u);
    EXPECT_EQ(p.maxLights, 16u);
    EXPECT_EQ(p.viewPositions.size(), 2048u);
    EXPECT_EQ(p.colours.size(), 2048u);
    EXPECT_EQ(p.faceFlags.size(), 2048u);
    // Three texture coordinates for each of the 2048 faces, one per corner.
    EXPECT_EQ(p.generatedTexCoords[0].size(), 6144u);
    EXPECT_EQ(p.generatedTexCoords[1].size(), 6144u);
    EXPECT_EQ(p.lightRecords.size(), 16u);
    EXPECT_EQ(p.faceNormals[0].z, 1.0f);
    // The two modes start differently: the first at 0, the second at kUnsetMode.
    EXPECT_EQ(p.texCoordModes[0], 0u);
    EXPECT_EQ(p.texCoordModes[1], kUnsetMode);
    EXPECT_EQ(p.colourMode, kUnsetMode);
    EXPECT_EQ(p.fogMode, kUnsetMode);
    EXPECT_EQ(p.occlusionBuffer, nullptr);
    EXPECT_EQ(p.faceMask, nullptr);
    EXPECT_EQ(p.faceFlagResult, nullptr);
    EXPECT_EQ(p.processCount + p.acceptedCount + p.projectedCount, 0u);
    EXPECT_FLOAT_EQ(p.tolerance, 0.01f);
    EXPECT_TRUE(p.lights.empty());
}

// The stated capacity stays as given while the arrays round up. 13 vertices take 16 slots and 5
// faces take 8, so code working in whole groups can write a full last group. The generated
// coordinates follow the rounded face count: 3 * 8 = 24.
TEST(PipelineCapacity, ArraysHoldWholeGroupsOfEightVerticesAndFourFaces)
{
    C3DMeshView view(13, 5);
    EXPECT_EQ(view.maxVertices, 13u);
    EXPECT_EQ(view.viewPositions.size(), 16u);
    EXPECT_EQ(view.vertexFlags.size(), 16u);
    EXPECT_EQ(view.faceFlags.size(), 8u);
    EXPECT_EQ(view.generatedTexCoords[0].size(), 24u);
    EXPECT_EQ(view.maxLights, 0u);
    EXPECT_TRUE(view.lightRecords.empty());
    EXPECT_EQ(view.rasterContext, nullptr);
    EXPECT_EQ(view.viewObject, nullptr);
}

// One growth sequence: a first mesh that may exceed the capacities, then a tiny one that shows
// which capacities stay and which follow later.
struct CapacityCase
{
    const char* name;
    u32 positions, faces, renderVertices; // first mesh
    u32 vertexCap, faceCap, renderCap;    // after it
    u32 nextRenderVertices;               // a second mesh (1 position, 1 face)
    u32 nextRenderCap;
};

// Parameterised over CapacityCase; it needs no camera or frame because EnsureCapacity is given
// only a mesh with its counts filled in.
class PipelineCapacityGrowth : public ::testing::TestWithParam<CapacityCase>
{
};

// A count within the present capacity changes nothing, so 2048 stays 2048. A larger count goes to
// the next multiple strictly above it: 2049 and 3000 give 4096, while 4096 gives 6144 and not
// 4096.
TEST_P(PipelineCapacityGrowth, GrowsToTheNextMultipleOf2048)
{
    const CapacityCase& c = GetParam();
    C3DPipeline p(2048, 2048, 16);
    C3DMesh mesh;
    mesh.vertexCount = c.positions;
    mesh.faceCount = c.faces;
    mesh.outputVertexCount = c.renderVertices;
    p.EnsureCapacity(mesh);
    EXPECT_EQ(p.maxVertices, c.vertexCap);
    EXPECT_EQ(p.maxFaces, c.faceCap);
    EXPECT_EQ(p.maxRenderVertices, c.renderCap);
    EXPECT_EQ(p.viewPositions.size(), c.vertexCap);
    EXPECT_EQ(p.colours.size(), c.renderCap);
    EXPECT_EQ(p.faceFlags.size(), c.faceCap);
    // The second mesh fits everywhere, so a change after this call comes from the render vertices
    // following the vertex capacity.
    C3DMesh next;
    next.vertexCount = 1;
    next.faceCount = 1;
    next.outputVertexCount = c.nextRenderVertices;
    p.EnsureCapacity(next);
    EXPECT_EQ(p.maxRenderVertices, c.nextRenderCap);
    EXPECT_EQ(p.maxVertices, c.vertexCap); // never shrinks
    EXPECT_EQ(p.maxLights, 16u);
}

// In RenderVerticesShrinkBack, 3000 render vertices raise their capacity to 4096 while the vertex
// capacity stays 2048, so the next small mesh brings it back to 2048. In RenderVerticesCatchUp,
// 3000 positions raise the vertex capacity to 4096, but the render capacity was judged against the
// 2048 found on entry and reaches 4096 only on the second call.
INSTANTIATE_TEST_SUITE_P(
    Cases, PipelineCapacityGrowth,
    ::testing::Values(CapacityCase{"Fits", 2048, 2048, 2048, 2048, 2048, 2048, 10, 2048},
                      CapacityCase{"OneMore", 2049, 10, 10, 4096, 2048, 2048, 10, 4096},
                      CapacityCase{"Exactly4096", 4096, 10, 10, 6144, 2048, 2048, 10, 6144},
                      CapacityCase{"Faces", 10, 2049, 10, 2048, 4096, 2048, 10, 2048},
                      // Render vertices follow the vertex capacity on entry.
                      CapacityCase{"RenderVerticesShrinkBack", 1000, 10, 3000, 2048, 2048, 4096, 1000, 2048},
                      CapacityCase{"RenderVerticesCatchUp", 3000, 10, 1000, 4096, 2048, 2048, 1, 4096}),
    [](const auto& info) { return std::string(info.param.name); });

// Growing makes fresh zeroed arrays and copies nothing across, so flags from an earlier mesh do
// not survive it. Code that holds results must not grow the pipeline before it has read them.
TEST(PipelineCapacity, ResizingReplacesTheContents)
{
    C3DPipeline p(8, 4, 0);
    p.vertexFlags[3] = 0x80;
    p.faceFlags[1] = 0x40;
    p.Allocate(8, 4, 8, 0); // unchanged capacities keep their arrays
    EXPECT_EQ(p.vertexFlags[3], 0x80);
    // Vertices go from 8 to 16 and faces from 4 to 8, so both marked arrays are replaced.
    p.Allocate(16, 8, 8, 0);
    EXPECT_EQ(p.vertexFlags[3], 0);
    EXPECT_EQ(p.faceFlags[1], 0);
}

// The seventeenth light exceeds the capacity of 16 and raises it to 24. Unlike the mesh arrays,
// the list keeps its entries when it grows, and clearing it keeps the larger capacity.
TEST(PipelineLights, AFullListGrowsByEightAndKeepsItsLights)
{
    C3DPipeline p(8, 4, 16);
    // Only the addresses of these elements are compared, so no real lights are needed. The vector
    // has its final size from the start, which keeps the addresses stable.
    std::vector<int> storage(17);
    for (int i = 0; i < 17; ++i)
        p.AddLight(reinterpret_cast<C3DLight*>(&storage[i]));
    EXPECT_EQ(p.maxLights, 24u);
    EXPECT_EQ(p.lightRecords.size(), 24u);
    ASSERT_EQ(p.lights.size(), 17u);
    EXPECT_EQ(p.lights[0], reinterpret_cast<C3DLight*>(&storage[0]));
    EXPECT_EQ(p.lights[15], reinterpret_cast<C3DLight*>(&storage[15]));
    p.ClearLights();
    EXPECT_TRUE(p.lights.empty());
    EXPECT_EQ(p.maxLights, 24u);
}

// The flag depends on colourMode here, with 1 giving 0x20000 and the other modes tried giving 0.
// The second half fills the output fields and checks that ResetOutputs drops the pointers, which
// here refer to locals, and unsets the modes.
TEST(PipelineOutputs, ExtraFeatureFlagOnlyForColourModeOne)
{
    C3DPipeline p(8, 4, 0);
    for (u32 m : {0u, 2u, kUnsetMode})
    {
        p.colourMode = m;
        EXPECT_EQ(p.GetExtraFeatureFlag(nullptr, nullptr, nullptr, 0), 0u) << m;
    }
    p.colourMode = 1;
    EXPECT_EQ(p.GetExtraFeatureFlag(nullptr, nullptr, nullptr, 0), 0x20000u);
    const u32 word = 7;
    const C2DVector uv;
    p.colourSource = &word;
    p.secondColourSource = &word;
    p.texCoordModes[0] = 3;
    p.texCoordModes[1] = 4;
    p.texCoordSources[1] = &uv;
    p.fogMode = 1;
    p.ResetOutputs();
    EXPECT_EQ(p.colourSource, nullptr);
    EXPECT_EQ(p.secondColourSource, nullptr);
    // The OR is zero only if both modes are zero. After a reset the second mode is thus 0 as well,
    // although construction leaves it at kUnsetMode.
    EXPECT_EQ(p.texCoordModes[0] | p.texCoordModes[1], 0u);
    EXPECT_EQ(p.texCoordSources[1], nullptr);
    EXPECT_EQ(p.colourMode, kUnsetMode);
    EXPECT_EQ(p.fogMode, kUnsetMode);
}

// ---- the stages ----

// The stages' outputs that a draw loop reads, for comparing paths.
struct CPipelineOutputs
{
    // A bit in the AND code means all vertices lie outside that plane, so the mesh can be
    // rejected. A bit in the OR code means at least one does, so the mesh needs clipping there.
    u32 andCode, orCode;
    std::vector<u8> vertexFlags, faceFlags;
    std::vector<C3DViewPosition> view;
    std::vector<C3DScreenVertex> screen;
};

// Copies only as many entries as the mesh has, because the arrays are sized by capacity and their
// tails hold nothing of this mesh. The face codes come through faceFlagResult, which is null until
// a run has set it, so this must follow a Process or ProcessReduced call.
CPipelineOutputs Outputs(const C3DPipeline& p, const C3DMesh& mesh)
{
    CPipelineOutputs o{p.clipAndCode, p.clipOrCode, {}, {}, {}, {}};
    o.vertexFlags.assign(p.vertexFlags.begin(), p.vertexFlags.begin() + mesh.vertexCount);
    o.faceFlags.assign(p.faceFlagResult, p.faceFlagResult + mesh.faceCount);
    o.view.assign(p.viewPositions.begin(), p.viewPositions.begin() + mesh.vertexCount);
    o.screen.assign(p.screenVertices.begin(), p.screenVertices.begin() + mesh.vertexCount);
    return o;
}

// A fan of 12 triangles round a centre: 13 positions, one whole group of
// eight and a partial one.
C3DMesh MakeFan(float radius)
{
    std::vector<C3DVector> p{C3DVector()};
    for (int k = 0; k < 12; ++k)
    {
        // 0.5235988 is a twelfth of a full turn, so the twelve rim positions close the circle.
        // Their z runs through 0, 0.3 and 0.6, which tilts the triangles out of a common plane.
        const float a = float(k) * 0.5235988f;
        p.push_back(C3DVector(radius * std::cos(a), radius * std::sin(a), 0.3f * float(k % 3)));
    }
    std::vector<std::array<u16, 3>> faces;
    // The modulo closes the fan: for k = 11 the second corner is 1 + 12 % 12 = 1, the first rim
    // position, which gives the face (0, 1, 12).
    for (u16 k = 0; k < 12; ++k)
        faces.push_back({0, u16(1 + (k + 1) % 12), u16(1 + k)}); // facing -z, toward the camera
    return MakeMesh(p, faces);
}

// Chooses what MakeCaseMesh builds. The cube has 8 positions, exactly one group of eight, while
// the fan's 13 also exercise a partial group.
enum class EPathMesh
{
    Cube,
    Fan,
    FanWithoutGroups, // the pipeline makes the groups of positions; the reference's culling
};

// One placement of a mesh before the camera, with the mode to run and the least its clip codes
// must show.
struct PathCase
{
    const char* name;
    EPathMesh mesh;
    C3DVector position; // of the mesh's origin in camera space
    float turn;         // radians about the axis (1, 1, 0)
    float scale;
    u32 mode;
    // Further planes may be crossed too, since only these bits are checked; 0 demands none.
    u32 wantOr; // planes the reference must report crossed
};

// Takes the parameter through WithParamInterface, because PipelineFixture already derives from
// ::testing::Test and TestWithParam would bring in a second such base.
class PipelinePaths : public PipelineFixture, public ::testing::WithParamInterface<PathCase>
{
protected:
    C3DMesh MakeCaseMesh() const
    {
        if (GetParam().mesh == EPathMesh::Cube)
            return MakeCube(2.0f);
        C3DMesh fan = MakeFan(3.0f);
        if (GetParam().mesh == EPathMesh::FanWithoutGroups)
        {
            // The flat positions and planes remain, so the mesh is still complete for code that
            // does not need groups.
            fan.positionQuads.clear();
            fan.planeQuads.clear();
        }
        return fan;
    }

    void PlaceCase()
    {
        const PathCase& c = GetParam();
        // The axis has unit length, as 0.7071068 is 1 / sqrt(2) in both x and y, so the angle
        // alone sets the turn.
        const CQuaternion turn(C3DVector(0.7071068f, 0.7071068f, 0.0f), c.turn);
        frame = std::make_unique<C3DFrame>(nullptr, &c.position, &turn, &c.scale);
    }
};

// Compares a path's outputs with the reference's: codes equal, positions
// within float precision where the path writes them. The processor forms of
// a mesh wholly inside go straight to the screen and write no camera-space
// positions; the SSE blocked form leaves the camera-space positions of the
// used groups of four only.
void ExpectSameOutputs(const CPipelineOutputs& o, const CPipelineOutputs& reference, bool withView,
                       const std::string& name)
{
    // The codes and flags must be identical, since one differing bit would change which faces are
    // drawn or clipped. Positions are floats and are compared with a tolerance further down.
    EXPECT_EQ(o.andCode, reference.andCode) << name;
    EXPECT_EQ(o.orCode, reference.orCode) << name;
    EXPECT_EQ(o.vertexFlags, reference.vertexFlags) << name;
    EXPECT_EQ(o.faceFlags, reference.faceFlags) << name;
    for (size_t i = 0; i < o.vertexFlags.size(); ++i)
    {
        // Skips vertices that no drawn face uses; the paths may leave different values there.
        if (!(o.vertexFlags[i] & 0x80))
            continue;
        if (withView)
        {
            EXPECT_NEAR(o.view[i].x, reference.view[i].x, 1e-4f) << name << " " << i;
            EXPECT_NEAR(o.view[i].y, reference.view[i].y, 1e-4f) << name << " " << i;
            EXPECT_NEAR(o.view[i].z, reference.view[i].z, 1e-4f) << name << " " << i;
        }
        // Projected vertices have 0x80 set and the near bit 0x10 clear: 0x84 passes, 0x90 does
        // not. Near vertices have no screen position to compare.
        if ((o.vertexFlags[i] & 0x90) == 0x80)
        {
            // The tolerances follow the size of the values: screen coordinates run to hundreds,
            // while rhw is 1 / z and at most 1 for a vertex that is not nearer than the near
            // plane.
            EXPECT_NEAR(o.screen[i].x, reference.screen[i].x, 1e-2f) << name << " " << i;
            EXPECT_NEAR(o.screen[i].y, reference.screen[i].y, 1e-2f) << name << " " << i;
            EXPECT_NEAR(o.screen[i].depth, reference.screen[i].depth, 1e-5f) << name << " " << i;
            EXPECT_NEAR(o.screen[i].rhw, reference.screen[i].rhw, 1e-6f) << name << " " << i;
        }
    }
}

// Every processor path gives the reference's codes and positions, and leaves
// MXCSR as it found it (here a rounding mode no path uses).
TEST_P(PipelinePaths, EveryForcedPathMatchesTheReference)
{
    const PathCase& c = GetParam();
    const C3DMesh mesh = MakeCaseMesh();
    PlaceCase();
    // Filled inside the inner block, so that the forced word 0 ends with that block and does not
    // reach into the loop below.
    CPipelineOutputs reference;
    {
        CForcedFeatures forced(0);
        pipeline.Process(camera, *frame, mesh, c.mode);
        reference = Outputs(pipeline, mesh);
    }
    // Checks the case itself: a placement that no longer crosses the intended planes would let the
    // paths agree without testing them.
    EXPECT_EQ(reference.orCode & c.wantOr, c.wantOr);
    // The OR code could get left and right from two different vertices, so one vertex with both
    // bits is required. That happens behind the eye, where the planes change sides: with slopes -s
    // and s and z = -1, the point x = 0 is right of -s and left of s.
    if ((c.wantOr & (kClipLeft | kClipRight)) == (kClipLeft | kClipRight))
    {
        constexpr u8 kBoth = kClipLeft | kClipRight;
        EXPECT_TRUE(std::any_of(reference.vertexFlags.begin(), reference.vertexFlags.end(),
                                [](u8 f) { return (f & kBoth) == kBoth; }));
    }
    // A plane bit shared by all vertices means nothing of the mesh can be seen.
    const bool rejected = (reference.andCode & 0x3F) != 0;
    // Only the far-plane case may be rejected. The margin of 10 exceeds the radius of the meshes
    // used, at most about 5.2 for the cube scaled by 1.5.
    EXPECT_EQ(rejected, c.position.z > camera.farPlane + 10.0f);
    if (!rejected)
    {
        // Without a projected vertex the screen comparison would pass without comparing anything.
        EXPECT_GT(std::count_if(reference.vertexFlags.begin(), reference.vertexFlags.end(),
                                [](u8 f) { return (f & 0x90) == 0x80; }),
                  0); // some position is projected
    }
    // Marks the runs where a processor path writes screen positions directly and leaves no
    // camera-space ones to compare.
    const bool inside = !rejected && reference.orCode == 0 && !(c.mode & kModeCameraSpace);
    for (const FeatureWordCase& w : kFeatureWordCases)
    {
        CForcedFeatures forced(w.word);
        // Built anew after the word is forced, so construction and processing see the same
        // features and results of an earlier path cannot hide a missing write.
        C3DPipeline p(2048, 2048, 16);
        const CScopedSseControl caller(0x5F80); // round up, exceptions masked
        p.Process(camera, *frame, mesh, c.mode);
        // The low six bits are exception flags that ordinary arithmetic sets, so they are masked
        // off: 0x5FA0 after an inexact result still counts as 0x5F80. The rounding mode and
        // exception masks must come back unchanged.
        EXPECT_EQ(GetSseControl() & ~0x3Fu, 0x5F80u) << w.name; // the exception flags are sticky
        // After a rejection the later stages have not run, so their arrays hold nothing to
        // compare.
        if (rejected)
        {
            EXPECT_EQ(p.clipAndCode, reference.andCode) << w.name;
            continue;
        }
        // A word with none of these features runs the reference code, which does write the
        // camera-space positions, so they are compared even for a mesh wholly inside.
        const bool processorPath = (w.word & (kFeatureSse | kFeature3DNow | kFeatureCmov)) != 0;
        ExpectSameOutputs(Outputs(p, mesh), reference, !(inside && processorPath), w.name);
    }
}

// Most placements come twice, with and without kModeCameraSpace, to cover both ways of culling. In
// the fan at z = 0.9 the centre and every third rim position lie before the near plane at 1, while
// the others lie at 1.2 and 1.5, so both whole and partial groups mix near and visible vertices.
INSTANTIATE_TEST_SUITE_P(
    Cases, PipelinePaths,
    ::testing::Values(
        PathCase{"CrossesNearAndLeft", EPathMesh::Cube, C3DVector(-2.5f, 0.0f, 2.0f), 0.0f, 1.0f, kGeometry,
                 kClipNear | kClipLeft},
        PathCase{"CrossesNearAndLeftCameraSpace", EPathMesh::Cube, C3DVector(-2.5f, 0.0f, 2.0f), 0.0f, 1.0f,
                 kGeometry | kModeCameraSpace, kClipNear | kClipLeft},
        PathCase{"TurnedScaledCrossesRightAndBottom", EPathMesh::Cube, C3DVector(9.0f, 6.0f, 14.0f), 0.6f, 1.5f,
                 kGeometry, kClipRight | kClipBottom},
        PathCase{"TurnedScaledCrossesRightAndBottomCameraSpace", EPathMesh::Cube, C3DVector(9.0f, 6.0f, 14.0f),
                 0.6f, 1.5f, kGeometry | kModeCameraSpace, kClipRight | kClipBottom},
        PathCase{"FanOfThirteenCrossesTopAndNear", EPathMesh::Fan, C3DVector(0.0f, -3.0f, 0.9f), 0.0f, 1.0f,
                 kGeometry, kClipTop | kClipNear},
        PathCase{"FanOfThirteenWithoutGroups", EPathMesh::FanWithoutGroups, C3DVector(0.0f, -3.0f, 0.9f), 0.0f,
                 1.0f, kGeometry, kClipTop | kClipNear},
        PathCase{"FanOfThirteenCameraSpace", EPathMesh::Fan, C3DVector(0.0f, -3.0f, 0.9f), 0.0f, 1.0f,
                 kGeometry | kModeCameraSpace, kClipTop | kClipNear},
        // A corner behind the eye (z < 0) between the crossed left and right
        // planes: outside both, as the kernels test each plane on its own.
        PathCase{"CornerBehindTheEye", EPathMesh::Cube, C3DVector(0.0f, 3.0f, 1.5f), 0.8f, 1.0f, kGeometry,
                 kClipNear | kClipLeft | kClipRight},
        PathCase{"CornerBehindTheEyeCameraSpace", EPathMesh::Cube, C3DVector(0.0f, 3.0f, 1.5f), 0.8f, 1.0f,
                 kGeometry | kModeCameraSpace, kClipNear | kClipLeft | kClipRight},
        PathCase{"FanOfThirteenWhollyInside", EPathMesh::Fan, C3DVector(0.5f, 0.25f, 30.0f), 0.4f, 1.0f,
                 kGeometry, 0},
        PathCase{"FanOfThirteenWhollyInsideWithoutGroups", EPathMesh::FanWithoutGroups,
                 C3DVector(0.5f, 0.25f, 30.0f), 0.4f, 1.0f, kGeometry, 0},
        PathCase{"WhollyInside", EPathMesh::Cube, C3DVector(0.0f, 0.0f, 20.0f), 0.3f, 1.0f, kGeometry, 0},
        PathCase{"WhollyInsideCameraSpace", EPathMesh::Cube, C3DVector(0.0f, 0.0f, 20.0f), 0.3f, 1.0f,
                 kGeometry | kModeCameraSpace, 0},
        // The two-frame transform is the reference's on every path; the
        // processor culling and projection follow it (flat positions).
        PathCase{"TwoFramesCrossesNearAndLeft", EPathMesh::Cube, C3DVector(-2.5f, 0.0f, 2.0f), 0.2f, 1.0f,
                 kGeometry | kModeTwoFrames, kClipNear | kClipLeft},
        PathCase{"TwoFramesCameraSpace", EPathMesh::Cube, C3DVector(-2.5f, 0.0f, 2.0f), 0.2f, 1.0f,
                 kGeometry | kModeTwoFrames | kModeCameraSpace, kClipNear | kClipLeft},
        PathCase{"BeyondTheFarPlane", EPathMesh::Cube, C3DVector(0.0f, 0.0f, 40000.0f), 0.0f, 1.0f, kGeometry, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The reduced run, by frame groups, on every path.
TEST_F(PipelineFixture, ReducedRunsMatchTheReferenceOnEveryPath)
{
    C3DMesh cube = MakeCube(2.0f);
    // Positions 0 to 2 follow the first frame, none the second and 3 to 7 the third; the lengths
    // add up to the cube's 8 positions. The second frame sits at x = 100, so a path that used it
    // would be far off.
    cube.runLengths = {3, 0, 5};
    const CQuaternion turn(C3DVector(0.0f, 1.0f, 0.0f), 0.5f);
    const float one = 1.0f;
    const C3DVector a(-2.5f, 0.0f, 2.0f), b(100.0f, 0.0f, 0.0f), c(1.0f, 0.5f, 9.0f);
    C3DFrame fa(nullptr, &a, &turn, &one), fb(nullptr, &b, &turn, &one), fc(nullptr, &c, &turn, &one);
    const C3DFrame* frames[] = {&fa, &fb, &fc};
    for (const u32 mode : {kGeometry | kModeCameraSpace, u32(kGeometry)})
    {
        CPipelineOutputs reference;
        {
            CForcedFeatures forced(0);
            C3DPipeline p(2048, 2048, 16);
            p.ProcessReduced(camera, frames, cube, mode);
            reference = Outputs(p, cube);
        }
        // The mesh must not be rejected, or there would be no culled faces and projected positions
        // to compare.
        EXPECT_EQ(reference.andCode, 0u) << mode;
        for (const FeatureWordCase& w : kFeatureWordCases)
        {
            CForcedFeatures forced(w.word);
            C3DPipeline p(2048, 2048, 16);
            p.ProcessReduced(camera, frames, cube, mode);
            // The camera-space positions are compared in both modes, since the reduced run writes
            // them on every path.
            ExpectSameOutputs(Outputs(p, cube), reference, true, w.name + std::to_string(mode));
        }
    }
}

// A 16 x 16 occlusion buffer over the view, every depth 0x7FFF (1/z just
// under 1): anything beyond the near plane is hidden behind it.
struct COccluderWall
{
    COccluderWall() : buffer(16)
    {
        buffer.SetViewportSize(640, 480);
        for (u32 y = 0; y < 16; ++y)
            for (u32 x = 0; x < 16; ++x)
            {
                const u16 d = 0x7FFF;
                // The depths are 16 bits wide and the pitch counts texels, so the texel index is
                // doubled to give a byte offset.
                std::memcpy(buffer.levelData[0] + (size_t(y) * buffer.levelPitch[0] + x) * 2, &d, 2);
            }
        // The coarser levels are derived from level 0, so this has to follow the writes.
        buffer.BuildDepthPyramid();
    }

    COcclusionBuffer buffer;
};

// The box occlusion test rejects a hidden mesh on every path, and keeps it
// when the buffer is cleared.
TEST_F(PipelineFixture, BoxOcclusionRejectsAHiddenMeshOnEveryPath)
{
    const C3DMesh cube = MakeCube(1.0f);
    Place(C3DVector(0.5f, 0.0f, 12.0f));
    COccluderWall wall;
    // The hidden pass comes first because clearing changes the shared wall for good.
    for (const bool cleared : {false, true})
    {
        if (cleared)
        {
            wall.buffer.ClearDepth();
            // Without rebuilding, the coarser levels would still hold the wall after level 0 has
            // been cleared.
            wall.buffer.BuildDepthPyramid();
        }
        for (const FeatureWordCase& w : kFeatureWordCases)
        {
            CForcedFeatures forced(w.word);
            C3DPipeline p(2048, 2048, 16);
            p.occlusionBuffer = &wall.buffer;
            p.Process(camera, *frame, cube, kGeometry | kModeBoxOcclusion);
            // An occluded mesh reports all six plane bits, just like one outside the view, so
            // callers need one test for both. The cube lies inside the view, so with the buffer
            // cleared the bits are 0.
            EXPECT_EQ(p.clipAndCode & 0x3F, cleared ? 0u : 0x3Fu) << w.name << cleared;
            EXPECT_EQ(p.acceptedCount, cleared ? 1u : 0u) << w.name << cleared;
        }
    }
}

// Per-face occlusion: the kernels' wrappers against the reference, with the
// kernels' differences: SSE leaves a face off the clip rectangle as it is;
// CMOV also tests faces that touch the far plane.
TEST_F(PipelineFixture, FaceOcclusionWrappersMatchTheReference)
{
    // The positions do not matter here: the stages are called directly, with screen vertices and
    // face codes written by hand, and the mesh supplies the corner indices.
    const C3DMesh mesh = MakeMesh({C3DVector(), C3DVector(), C3DVector(), C3DVector(), C3DVector(), C3DVector()},
                                  {{0, 1, 2}, {3, 4, 5}});
    const C3DScreenVertex on{100.0f, 100.0f, 0.5f, 0.1f}, off{-50.0f, 100.0f, 0.5f, 0.1f};
    COccluderWall wall;
    pipeline.occlusionBuffer = &wall.buffer;
    struct Row
    {
        // The codes before the stage, then those wanted after it. Face 0 ends the same in all
        // three stages, so reference0 serves for them all; face 1 has a value for each.
        u8 face0, face1;
        u32 clipOr;
        u8 reference0, reference1, cmov1, sse1;
    };
    const Row rows[] = {
        {0x80, 0x81, 0x01, 0x40, 0x40, 0x40, 0x81}, // hidden; off the rectangle
        {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00}, // no clipping: the buffer only, which face 1 misses
        {0x90, 0xA1, 0x01, 0x90, 0xA1, 0x40, 0xA1}, // near faces are never tested, far ones but by CMOV
        {0x40, 0x40, 0x01, 0x40, 0x40, 0x40, 0x40},
    };
    using Stage = void (C3DPipeline::*)(const C3DCamera&, const C3DMesh&);
    // Member pointers let one loop run the three forms on the same rows.
    const std::pair<const char*, Stage> stages[] = {{"Reference", &C3DPipeline::CullOccludedFaces},
                                                   {"CMOV", &C3DPipeline::OccludeFacesCMOV},
                                                   {"SSE", &C3DPipeline::OccludeFacesSSE}};
    for (const auto& [name, stage] : stages)
        for (const Row& r : rows)
        {
            for (int i = 0; i < 3; ++i)
            {
                pipeline.screenVertices[i] = on;
                pipeline.screenVertices[3 + i] = off;
            }
            // The stages overwrite the face codes in place, so the inputs are set again for each
            // row.
            pipeline.faceFlags[0] = r.face0;
            pipeline.faceFlags[1] = r.face1;
            // Decides whether the clip rectangle is tested at all; with 0 the off-screen face 1
            // stays drawn.
            pipeline.clipOrCode = r.clipOr;
            (pipeline.*stage)(camera, mesh);
            // Converted to std::string so that the comparisons below look at the characters and
            // not at the pointers.
            const std::string n = name;
            const u8 want1 = n == "SSE" ? r.sse1 : n == "CMOV" ? r.cmov1 : r.reference1;
            EXPECT_EQ(pipeline.faceFlags[0], r.reference0) << name << std::hex << int(r.face0);
            EXPECT_EQ(pipeline.faceFlags[1], want1) << name << std::hex << int(r.face1);
        }
}

// A mesh whose face lists do not end at its counts is culled by the code that
// reads only the counts: the kernels, which walk to the terminators, never
// run past the lists.
TEST_F(PipelineFixture, ListsWithoutTerminatorsAreCulledByTheirCounts)
{
    C3DMesh cube = MakeCube(2.0f);
    Place(C3DVector(-2.5f, 0.0f, 2.0f));
    CPipelineOutputs reference;
    {
        CForcedFeatures forced(0);
        pipeline.Process(camera, *frame, cube, kGeometry);
        reference = Outputs(pipeline, cube);
    }
    // One more face in every list than the counts say, then the terminators.
    const C3DMeshPlane planeEnd = cube.facePlanes.back();
    // The real terminator becomes a copy of face 0 and moves one place on. faceCount stays 12
    // while the list now holds 13 planes before its terminator.
    cube.facePlanes.back() = cube.facePlanes[0];
    cube.facePlanes.push_back(planeEnd);
    cube.indices.back() = cube.indices[0];
    // The braced list copies the two indices before insert can move the storage, so reading from
    // the same vector is fine. There are now 39 indices before the terminator instead of 36.
    cube.indices.insert(cube.indices.end(), {cube.indices[1], cube.indices[2], kMeshIndexSentinel});
    const C3DMeshPlaneQuad groupEnd = cube.planeQuads.back();
    cube.planeQuads.back() = cube.planeQuads[0];
    // The groups grow by a whole group, from 12 plane slots to 16, before their terminator.
    cube.planeQuads.push_back(groupEnd);
    for (const u32 mode : {kGeometry, kGeometry | kModeCameraSpace})
        for (const FeatureWordCase& w : kFeatureWordCases)
        {
            CForcedFeatures forced(w.word);
            C3DPipeline p(2048, 2048, 16);
            // Marks the face codes, so that a write at index 12 or beyond shows up in the last
            // loop.
            std::fill(p.faceFlags.begin(), p.faceFlags.end(), u8(0x5A));
            p.Process(camera, *frame, cube, mode);
            // The reference was taken in this mode only, so the other mode is checked just for
            // writes past the count.
            if (mode == kGeometry)
            {
                EXPECT_EQ(Outputs(p, cube).faceFlags, reference.faceFlags) << w.name;
            }
            for (size_t f = cube.faceCount; f < p.faceFlags.size(); ++f)
                EXPECT_EQ(p.faceFlags[f], 0x5A) << w.name << " " << f;
        }
}

// A camera of another projection mode than perspective, given a mode word
// without its projection bits, gets the reference's codes on every path.
TEST_F(PipelineFixture, ProcessorPathsServeOnlyThePerspectiveCamera)
{
    const C3DMesh cube = MakeCube(2.0f);
    Place(C3DVector(0.0f, 0.0f, 12.0f)); // inside the perspective view, wider than the orthographic one
    // The mode word passed below carries no projection bits, so the paths must look at the camera
    // itself. A perspective kernel would find the cube wholly inside and report no codes, unlike
    // the reference.
    camera.SetMode(2);
    CPipelineOutputs reference;
    {
        CForcedFeatures forced(0);
        pipeline.Process(camera, *frame, cube, kGeometry);
        reference = Outputs(pipeline, cube);
    }
    for (const FeatureWordCase& w : kFeatureWordCases)
    {
        CForcedFeatures forced(w.word);
        C3DPipeline p(2048, 2048, 16);
        p.Process(camera, *frame, cube, kGeometry);
        const CPipelineOutputs o = Outputs(p, cube);
        EXPECT_EQ(o.andCode, reference.andCode) << w.name;
        EXPECT_EQ(o.orCode, reference.orCode) << w.name;
        EXPECT_EQ(o.vertexFlags, reference.vertexFlags) << w.name;
    }
}

// Follows one clipped mesh through all stages by the invariants that tie them together: vertex
// codes, face codes built from them, use marks, and no projection of near vertices.
TEST_F(PipelineFixture, ACubeCrossingNearAndSidePlanesIsClippedAndCulled)
{
    const C3DMesh cube = MakeCube(2.0f);
    Place(C3DVector(-2.5f, 0.0f, 2.0f)); // z from 0 to 4, x from -4.5 to -0.5
    CForcedFeatures forced(0);
    pipeline.Process(camera, *frame, cube, kGeometry);
    EXPECT_EQ(pipeline.clipAndCode & 0x3F, 0u);
    EXPECT_EQ(pipeline.clipOrCode & (kClipNear | kClipLeft), u32(kClipNear | kClipLeft));
    EXPECT_EQ(pipeline.processCount, 1u);
    EXPECT_EQ(pipeline.acceptedCount, 1u);
    // The frame neither turns nor scales, so the corners at model z = -2 land at 0, before the
    // near plane at 1, and those at +2 land at 4.
    for (u32 i = 0; i < cube.vertexCount; ++i)
        EXPECT_EQ((pipeline.vertexFlags[i] & kClipNear) != 0, cube.positions[i].z < 0.0f) << i;
    // Faces whose plane the eye is in front of are drawn; the rest are 0x40.
    for (u32 f = 0; f < cube.faceCount; ++f)
    {
        const u8 code = pipeline.faceFlagResult[f];
        if (code != 0x40)
        {
            // On the clipped path a drawn face has 0x80 set even if no plane bits are, which tells
            // it from the plain 0 of the unclipped path.
            EXPECT_TRUE(code & 0x80) << f; // a drawn face on the clipped path
            const u16* idx = &cube.indices[3 * f];
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(pipeline.vertexFlags[idx[k]] & 0x80) << f;
        }
    }
    // A near vertex used by a drawn face keeps 0x90 and is not projected.
    for (u32 i = 0; i < cube.vertexCount; ++i)
    {
        if ((pipeline.vertexFlags[i] & 0x90) == 0x90)
        {
            // Still the zero of the freshly built array. These vertices lie at z = 0, where 1 / z
            // has no finite value, so projection has to skip them.
            EXPECT_EQ(pipeline.screenVertices[i].rhw, 0.0f) << i;
        }
    }
}

// The odd AND code is a marker: its survival shows that the transform did not run. The call still
// counts as processed but not as accepted, and without a mask the result points at the pipeline's
// own face codes.
TEST_F(PipelineFixture, WithoutTheGeometryBitOnlyTheFaceMaskRuns)
{
    const C3DMesh cube = MakeCube(1.0f);
    Place(C3DVector(0.0f, 0.0f, 10.0f));
    pipeline.clipAndCode = 0x12345;
    pipeline.Process(camera, *frame, cube, kModeBounds);
    EXPECT_EQ(pipeline.clipAndCode, 0x12345u);
    EXPECT_EQ(pipeline.faceFlagResult, pipeline.faceFlags.data());
    EXPECT_EQ(pipeline.processCount, 1u);
    EXPECT_EQ(pipeline.acceptedCount, 0u);
}

TEST_F(PipelineFixture, AWhollyInsideMeshIsDrawnWithoutClipping)
{
    const C3DMesh cube = MakeCube(1.0f);
    Place(C3DVector(0.0f, 0.0f, 10.0f));
    CForcedFeatures forced(0);
    pipeline.Process(camera, *frame, cube, kGeometry);
    EXPECT_EQ(pipeline.clipAndCode, 0u);
    EXPECT_EQ(pipeline.clipOrCode, 0u);
    int drawn = 0;
    for (u32 f = 0; f < cube.faceCount; ++f)
    {
        // With no plane crossed a face code is 0 for drawn or 0x40 for culled, and 0x80 is not
        // used.
        EXPECT_TRUE(pipeline.faceFlagResult[f] == 0 || pipeline.faceFlagResult[f] == 0x40) << f;
        drawn += pipeline.faceFlagResult[f] == 0;
    }
    // The two triangles of the side at z = 9. The eye is behind the planes of the other five
    // sides.
    EXPECT_EQ(drawn, 2); // the face toward the eye
    // The four corners at z = 9 are used and projected.
    u32 projected = 0;
    // Exactly 0x80: used by a drawn face and outside no plane. The four corners at z = 11 belong
    // only to culled faces and are not projected.
    for (u32 i = 0; i < cube.vertexCount; ++i)
        if (pipeline.vertexFlags[i] == 0x80)
        {
            ++projected;
            EXPECT_NEAR(pipeline.screenVertices[i].rhw, 1.0f / 9.0f, 1e-6f);
        }
    EXPECT_EQ(projected, 4u);
    EXPECT_EQ(pipeline.projectedCount, 4u);
}

// The box is enough to reject this mesh, so its vertices are not touched; the marker written to
// the first position shows it. The rejected run reports all six plane bits and still leaves a face
// result that callers can read.
TEST_F(PipelineFixture, AMeshBeyondTheFarPlaneIsRejectedUntransformed)
{
    const C3DMesh cube = MakeCube(1.0f);
    Place(C3DVector(0.0f, 0.0f, 40000.0f));
    pipeline.viewPositions[0].z = -7.0f;
    pipeline.Process(camera, *frame, cube, kGeometry);
    EXPECT_EQ(pipeline.clipAndCode, 0x3Fu);
    EXPECT_EQ(pipeline.viewPositions[0].z, -7.0f);
    EXPECT_EQ(pipeline.acceptedCount, 0u);
    EXPECT_NE(pipeline.faceFlagResult, nullptr);
}

TEST_F(PipelineFixture, TheFaceMaskCullsForOneCallOnly)
{
    const C3DMesh cube = MakeCube(1.0f);
    Place(C3DVector(0.0f, 0.0f, 10.0f));
    // One byte per face, where 0 removes the face and 1 leaves its culling result alone.
    std::vector<u8> mask(cube.faceCount, 1);
    mask[0] = 0;
    mask[5] = 0;
    pipeline.faceMask = mask.data();
    pipeline.Process(camera, *frame, cube, kGeometry);
    // The pipeline drops the pointer after use, so the caller may free the mask and must set it
    // again for another masked run.
    EXPECT_EQ(pipeline.faceMask, nullptr);
    for (u32 f = 0; f < cube.faceCount; ++f)
        EXPECT_EQ(pipeline.faceFlagResult[f], mask[f] ? pipeline.faceFlags[f] : 0x40) << f;
    // With no mask the result points at the pipeline's own codes again, so nothing of the mask is
    // left over.
    pipeline.Process(camera, *frame, cube, kGeometry);
    EXPECT_EQ(pipeline.faceFlagResult, pipeline.faceFlags.data());
}

// A vertex exactly on a plane counts as inside. The identity frame at the origin keeps the
// coordinates unchanged, and without that the equalities tested here would not hold.
TEST_F(PipelineFixture, ClipCodesUseStrictComparisons)
{
    // One triangle: a vertex exactly at the near plane, one exactly on the
    // left side plane, one left of it.
    const float left = camera.leftSlope * 5.0f;
    const C3DMesh mesh = MakeMesh({C3DVector(0.0f, 0.0f, 1.0f), C3DVector(left, 0.0f, 5.0f),
                                   C3DVector(left - 1.0f, 0.0f, 5.0f)},
                                  {{0, 1, 2}});
    Place(C3DVector(0.0f, 0.0f, 0.0f));
    pipeline.TransformVertices(camera, *frame, mesh, kModeGeometry | kModeCameraSpace);
    EXPECT_EQ(pipeline.vertexFlags[0], 0);
    EXPECT_EQ(pipeline.vertexFlags[1], 0);
    EXPECT_EQ(pipeline.vertexFlags[2], kClipLeft);
    // Two of the three vertices have no bits, so the AND is empty although the OR has the left
    // bit.
    EXPECT_EQ(pipeline.clipAndCode, 0u);
    EXPECT_EQ(pipeline.clipOrCode, u32(kClipLeft));
}

// Faces 0 and 1 use the same corners with opposite windings, so one of them faces the camera. Both
// are culled, because corners that share a plane bit put the whole face outside that plane.
TEST_F(PipelineFixture, AFaceWithAllCornersLeftIsCulledEvenFacingTheCamera)
{
    const C3DMesh mesh = MakeMesh({C3DVector(-50.0f, -1.0f, 10.0f), C3DVector(-50.0f, 1.0f, 10.0f),
                                   C3DVector(-48.0f, -1.0f, 10.0f), C3DVector(1.0f, 0.0f, 0.5f)},
                                  {{0, 2, 1}, {0, 1, 2}, {0, 3, 1}});
    Place(C3DVector());
    pipeline.TransformVertices(camera, *frame, mesh, kModeGeometry | kModeCameraSpace);
    pipeline.CullFaces(camera, *frame, mesh, kModeCameraSpace);
    EXPECT_EQ(pipeline.faceFlags[0], 0x40); // left, left, left
    EXPECT_EQ(pipeline.faceFlags[1], 0x40);
    // Left and near corners: drawn with the OR of the codes and 0x80.
    const u8 mixed = pipeline.faceFlags[2];
    // Which way face 2 is turned is not settled here, so 0x40 is accepted as well. If it is drawn,
    // its code must be the OR of its corners, including whatever else vertex 3 at z = 0.5 lies
    // outside of.
    EXPECT_TRUE(mixed == 0x40 || mixed == (0x80 | kClipLeft | kClipNear | (pipeline.vertexFlags[3] & 0x3F)))
        << int(mixed);
}

// The plane passes through the eye, so N·eye equals d exactly. The comparison must count equality
// as culled in model and camera space, with and without clipping.
TEST_F(PipelineFixture, EdgeOnFacesAreCulledInEveryForm)
{
    // A face in the plane x = 0, seen edge-on from the eye.
    const C3DMesh mesh = MakeMesh({C3DVector(0.0f, 0.0f, 5.0f), C3DVector(0.0f, 1.0f, 5.0f),
                                   C3DVector(0.0f, 0.0f, 6.0f)},
                                  {{0, 1, 2}});
    Place(C3DVector());
    for (u32 selector : {0u, u32(kModeNoClip), u32(kModeCameraSpace), u32(kModeCameraSpace | kModeNoClip)})
    {
        // Transformed again for each selector, so no form starts from vertex flags left by the one
        // before.
        pipeline.TransformVertices(camera, *frame, mesh, kModeGeometry | kModeCameraSpace);
        pipeline.CullFaces(camera, *frame, mesh, selector);
        EXPECT_EQ(pipeline.faceFlags[0], 0x40) << std::hex << selector;
    }
    // Orthographic camera space: N.z = 0 is edge-on.
    const C3DMesh flat = MakeMesh({C3DVector(0.0f, 0.0f, 5.0f), C3DVector(1.0f, 0.0f, 5.0f),
                                   C3DVector(0.0f, 0.0f, 6.0f)},
                                  {{0, 1, 2}});
    pipeline.TransformVertices(camera, *frame, flat, kModeGeometry | kModeCameraSpace);
    pipeline.CullFaces(camera, *frame, flat, kModeCameraSpace | kModeOrthographic);
    EXPECT_EQ(pipeline.faceFlags[0], 0x40);
}

// The same faces are culled once from the eye brought into model space and once from camera-space
// positions; the turn, move and scale must not change the outcome.
TEST_F(PipelineFixture, ModelAndCameraSpaceCullingAgreeOnAScaledMovedFrame)
{
    const C3DMesh cube = MakeCube(1.0f);
    const C3DVector position(0.5f, -0.3f, 8.0f);
    const float scale = 2.0f;
    // A turn about y; the quaternion holds the half angle, so 0.4 here means 0.8 radians.
    const CQuaternion turn(0.0f, std::sin(0.4f), 0.0f, std::cos(0.4f));
    frame = std::make_unique<C3DFrame>(nullptr, &position, &turn, &scale);
    pipeline.TransformVertices(camera, *frame, cube, kModeGeometry | kModeCameraSpace);
    pipeline.CullFaces(camera, *frame, cube, 0);
    // Copied, because the second culling writes to the same array.
    const std::vector<u8> model(pipeline.faceFlags.begin(), pipeline.faceFlags.begin() + cube.faceCount);
    pipeline.TransformVertices(camera, *frame, cube, kModeGeometry | kModeCameraSpace);
    pipeline.CullFaces(camera, *frame, cube, kModeCameraSpace);
    const std::vector<u8> cameraSpace(pipeline.faceFlags.begin(), pipeline.faceFlags.begin() + cube.faceCount);
    EXPECT_EQ(model, cameraSpace);
    // The eye in model space: the camera origin brought into the frame.
    const C3DVector offset = C3DVector() - position;
    C3DVector expected;
    QuaternionInverseRotate(&expected, &turn, &offset);
    // The frame scales by 2, so going back into model space divides by 2 after undoing the move
    // and the turn.
    EXPECT_NEAR(pipeline.eyeInObject.x, expected.x / scale, 1e-5f);
    EXPECT_NEAR(pipeline.eyeInObject.z, expected.z / scale, 1e-5f);
}

// Vertices with bit 0x01 follow the parent frame, the others the child. All positions are the
// origin, so the results are the frame positions: (0, 0, 10) for the parent and (1, 0, 10) for the
// child moved within it.
TEST_F(PipelineFixture, TwoFrameTransformTestsOnlyBitOne)
{
    C3DMesh mesh = MakeMesh({C3DVector(0.0f, 0.0f, 0.0f), C3DVector(0.0f, 0.0f, 0.0f), C3DVector(0.0f, 0.0f, 0.0f)},
                            {{0, 1, 2}});
    // 0x03 and 0x02 differ only in bit 0x01, so a test for any non-zero flag would fail on the
    // third vertex.
    mesh.vertexFlags = {0x00, 0x03, 0x02};
    const C3DVector parentAt(0.0f, 0.0f, 10.0f), childAt(1.0f, 0.0f, 0.0f);
    const CQuaternion identity(0.0f, 0.0f, 0.0f, 1.0f);
    const float one = 1.0f;
    C3DFrame parent(nullptr, &parentAt, &identity, &one);
    C3DFrame child(&parent, &childAt, &identity, &one);
    pipeline.TransformVerticesTwoFrames(camera, child, mesh, kModeTwoFrames);
    EXPECT_FLOAT_EQ(pipeline.viewPositions[0].x, 1.0f);
    EXPECT_FLOAT_EQ(pipeline.viewPositions[1].x, 0.0f); // 0x03 follows the parent
    EXPECT_FLOAT_EQ(pipeline.viewPositions[2].x, 1.0f); // 0x02 does not
    EXPECT_FLOAT_EQ(pipeline.viewPositions[1].z, 10.0f);
}

TEST_F(PipelineFixture, FrameGroupsSkipEmptyRunsWithoutConsumingPositions)
{
    C3DMesh mesh = MakeMesh({C3DVector(0.0f, 0.0f, 0.0f), C3DVector(0.0f, 0.0f, 0.0f), C3DVector(0.0f, 0.0f, 0.0f)},
                            {{0, 1, 2}});
    // Position 0 takes the first frame at z = 5, and positions 1 and 2 the third at z = 7. A z of
    // 6 would mean that the empty run had used up a position.
    mesh.runLengths = {1, 0, 2};
    const CQuaternion identity(0.0f, 0.0f, 0.0f, 1.0f);
    const float one = 1.0f;
    const C3DVector a(0.0f, 0.0f, 5.0f), b(0.0f, 0.0f, 6.0f), c(0.0f, 0.0f, 7.0f);
    C3DFrame fa(nullptr, &a, &identity, &one), fb(nullptr, &b, &identity, &one), fc(nullptr, &c, &identity, &one);
    const C3DFrame* frames[] = {&fa, &fb, &fc};
    pipeline.TransformVerticesByFrames(camera, frames, mesh, 0);
    EXPECT_FLOAT_EQ(pipeline.viewPositions[0].z, 5.0f);
    EXPECT_FLOAT_EQ(pipeline.viewPositions[1].z, 7.0f);
    EXPECT_FLOAT_EQ(pipeline.viewPositions[2].z, 7.0f);
    EXPECT_EQ(pipeline.clipAndCode, 0u);
}

// The mode carries kModeCulled and kModeProjected, yet faces are culled and vertices projected all
// the same. The reduced run leaves the process and accepted counters alone.
TEST_F(PipelineFixture, ReducedRunsCameraSpaceCullingAndAlwaysProjects)
{
    C3DMesh cube = MakeCube(1.0f);
    // One run for the one frame, covering all 8 positions.
    cube.runLengths = {8};
    Place(C3DVector(0.0f, 0.0f, 10.0f));
    const C3DFrame* frames[] = {frame.get()};
    CForcedFeatures forced(0); // only the reference projection counts
    pipeline.ProcessReduced(camera, frames, cube, kModeGeometry | kModeCameraSpace | kModeCulled | kModeProjected);
    EXPECT_EQ(pipeline.processCount, 0u);
    EXPECT_EQ(pipeline.acceptedCount, 0u);
    int drawn = 0;
    for (u32 f = 0; f < cube.faceCount; ++f)
        drawn += pipeline.faceFlagResult[f] != 0x40;
    EXPECT_EQ(drawn, 2);
    EXPECT_GT(pipeline.projectedCount, 0u);
}

// Both answers come without reading depths. A box that reaches across the near plane, here z from
// 0.5 to 2.5, counts as visible, and one whose screen area misses the clip rectangle counts as
// occluded.
TEST_F(PipelineFixture, TheBoxTestKeepsNearBoxesAndCullsOffScreenOnes)
{
    const C3DMesh cube = MakeCube(1.0f);
    C3DViewTransform view;
    // The buffer is never read for these two boxes.
    pipeline.occlusionBuffer = reinterpret_cast<COcclusionBuffer*>(&view);
    Place(C3DVector(0.0f, 0.0f, 1.5f)); // straddles the near plane
    ComputeViewTransform(&view, &camera.frame, frame.get(), kViewFull);
    EXPECT_FALSE(pipeline.IsBoxOccluded(camera, view, cube.header));
    Place(C3DVector(-100.0f, 0.0f, 10.0f)); // wholly left of the clip rectangle
    // Computed again because Place has replaced the frame.
    ComputeViewTransform(&view, &camera.frame, frame.get(), kViewFull);
    EXPECT_TRUE(pipeline.IsBoxOccluded(camera, view, cube.header));
}

TEST_F(PipelineFixture, ProjectionFormsShareTheDepthFormula)
{
    const C3DMesh mesh = MakeMesh({C3DVector(2.0f, -1.0f, 4.0f), C3DVector(0.0f, 1.0f, 4.0f),
                                   C3DVector(1.0f, 0.0f, 8.0f)},
                                  {{0, 1, 2}});
    Place(C3DVector());
    pipeline.TransformVertices(camera, *frame, mesh, kModeGeometry | kModeCameraSpace);
    // Projection handles only vertices marked as used. Culling would normally set the mark, but it
    // is not run here.
    std::fill_n(pipeline.vertexFlags.begin(), 3, u8(0x80));
    const float eye[3] = {0.5f, 0.25f, -2.0f};
    camera.SetEyePoint(eye);
    for (u32 form : {0u, u32(kModeOrthographic), u32(kModeOblique)})
    {
        pipeline.ProjectVertices(camera, mesh, form);
        const C3DScreenVertex& s = pipeline.screenVertices[0];
        // The vertex lies at z = 4, so rhw is 0.25 in all three forms; only the screen x and y
        // differ between them.
        EXPECT_FLOAT_EQ(s.rhw, 0.25f) << form;
        EXPECT_FLOAT_EQ(s.depth, camera.depthA - 0.25f * camera.depthB) << form;
        float x = 2.0f;
        if (form == 0)
            x = 2.0f * 0.25f;
        else if (form == kModeOblique)
        {
            // The line from the vertex to the eye point meets z = 0 at t = 4 / (4 + 2) = 2/3,
            // where x = 0.5 * 2/3 + 2 * 1/3 = 1.
            const float t = 4.0f / (4.0f + 2.0f);
            x = 0.5f * t + 2.0f * (1.0f - t);
        }
        EXPECT_FLOAT_EQ(s.x, x * camera.scaleX + camera.centerX) << form;
    }
    // Three vertices in each of three forms; the counter adds up over calls and is not reset
    // between them.
    EXPECT_EQ(pipeline.projectedCount, 9u);
}

// Camera-space oblique culling, which has no kernel form, culls from the
// camera's eye point, and so rewrites every face code of the mesh.
TEST_F(PipelineFixture, CameraSpaceObliqueCullsFromTheEyePoint)
{
    // In the plane x = 1, facing -x: toward the origin, away from x = 2.
    const C3DMesh mesh = MakeMesh({C3DVector(1.0f, 0.0f, 5.0f), C3DVector(1.0f, 0.0f, 6.0f),
                                   C3DVector(1.0f, 1.0f, 5.0f)},
                                  {{0, 1, 2}});
    Place(C3DVector());
    pipeline.TransformVertices(camera, *frame, mesh, kModeGeometry | kModeCameraSpace);
    pipeline.CullFaces(camera, *frame, mesh, kModeCameraSpace);
    // From the origin the face is seen from its front, so ordinary camera-space culling keeps it.
    EXPECT_NE(pipeline.faceFlags[0], 0x40);
    for (const float eyeX : {2.0f, 0.0f})
    {
        const float eye[3] = {eyeX, 0.0f, 0.0f};
        camera.SetEyePoint(eye);
        pipeline.faceFlags[0] = 0x99; // left from another mesh
        pipeline.CullFaces(camera, *frame, mesh, kModeCameraSpace | kModeOblique | kModeNoClip);
        // The plane has N = (-1, 0, 0) and d = -1. An eye at x = 2 gives -2, behind the plane, so
        // the face is culled; an eye at 0 gives 0, in front. The drawn code is 0 because
        // kModeNoClip adds no 0x80, and in both cases the old 0x99 must be gone.
        EXPECT_EQ(pipeline.faceFlags[0], eyeX == 2.0f ? 0x40 : 0x00) << eyeX;
    }
}

// No occlusion buffer is set, so only the clip rectangle can cull. It is tested when clipOrCode is
// non-zero and only for faces without the near bit 0x10 or the far bit 0x20.
TEST_F(PipelineFixture, OccludedFaceCullingSkipsCulledAndDepthClippedFaces)
{
    // Two triangles: face 0 on screen, face 1 wholly left of the clip
    // rectangle.
    const C3DMesh mesh = MakeMesh({C3DVector(), C3DVector(), C3DVector(), C3DVector(), C3DVector(), C3DVector()},
                                  {{0, 1, 2}, {3, 4, 5}});
    const C3DScreenVertex on{100.0f, 100.0f, 0.5f, 0.1f}, off{-50.0f, 100.0f, 0.5f, 0.1f};
    for (int i = 0; i < 3; ++i)
    {
        pipeline.screenVertices[i] = on;
        pipeline.screenVertices[3 + i] = off;
    }
    struct Row
    {
        // The codes before the stage, followed by the OR code and the codes wanted after it.
        u8 face0, face1;
        u32 clipOr;
        u8 expect0, expect1;
    };
    const Row rows[] = {
        {0x80, 0x81, 0x01, 0x80, 0x40}, // off the rectangle with clipping on
        {0x00, 0x00, 0x00, 0x00, 0x00}, // no clipping: only the (absent) buffer
        {0x90, 0xA1, 0x01, 0x90, 0xA1}, // near or far faces are never tested
        {0x40, 0x40, 0x01, 0x40, 0x40},
    };
    for (const Row& r : rows)
    {
        // Set again for each row, because the stage overwrites the codes in place.
        pipeline.faceFlags[0] = r.face0;
        pipeline.faceFlags[1] = r.face1;
        pipeline.clipOrCode = r.clipOr;
        pipeline.CullOccludedFaces(camera, mesh);
        EXPECT_EQ(pipeline.faceFlags[0], r.expect0) << std::hex << int(r.face0);
        EXPECT_EQ(pipeline.faceFlags[1], r.expect1) << std::hex << int(r.face1);
    }
}

} // namespace

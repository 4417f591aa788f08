// The pipeline's output stages: light records, the diffuse and specular terms,
// vertex normals, texture-coordinate generation and fog.
#include "assets3d/3DLight.h"
#include "graphics/Camera.h"
#include "graphics/Frame.h"
#include "graphics/Quaternion.h"
#include "raster/ForcedFeatures.h"
#include "raster/GeometryKernels.h"
#include "render3d/3DPipeline.h"
#include "render3d/Material.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

// The components go x, y, z, w, so this is no rotation, and the (1, 0, 0, 0) that later tests
// build is half a turn about x.
const CQuaternion kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

// The frame gets no parent, so `p` is a world position; with no rotation and a scale of 1, a world
// point becomes a mesh point by subtracting `p` alone.
std::unique_ptr<C3DFrame> FrameAt(const C3DVector& p)
{
    const float one = 1.0f;
    return std::make_unique<C3DFrame>(nullptr, &p, &kIdentity, &one);
}

// ---- the diffuse term, key by key ----

struct LightCase
{
    // Becomes the suffix of the generated test's name, so it has to be unique in the table and
    // made of letters, digits and underscores.
    const char* name;
    u32 flags;
    C3DVector position;  // of the light
    C3DVector direction; // toward the light
    // The rows below fill these by position, and all six are floats, so changing the order here
    // shifts constants between fields without a compile error.
    float c0, c1, c2, exponent, k, cone;
    C3DVector N;
    float expected; // red, for a diffuse product of 100
};

// Needs no pipeline or mesh: each row is turned directly into a light record and handed to
// AccumulateLight, so the record's prepared form is tested apart from PrepareLights, which the
// fixture further down covers.
class AccumulateLightTable : public ::testing::TestWithParam<LightCase>
{
};

TEST_P(AccumulateLightTable, AddsTheKeysTerm)
{
    const LightCase& t = GetParam();
    C3DLightRecord r;
    r.flags = t.flags;
    r.position = t.position;
    r.direction = t.direction;
    // Six floats are assigned pairwise, so both lists must name the fields in the same order; a
    // swapped pair would still compile.
    std::tie(r.c0, r.c1, r.c2, r.exponent, r.k, r.coneCosine) = std::tie(t.c0, t.c1, t.c2, t.exponent, t.k, t.cone);
    // Only red carries light, and its product of 100 lets the expected column read as a percentage
    // of the full term.
    r.diffuseProduct = C3DColor(100.0f, 0.0f, 0.0f, 0.0f);
    // Green starts at 7 while the light adds nothing to it, so a function that assigned the colour
    // and did not add to it would leave 0 here.
    C3DColor c(0.0f, 7.0f, 0.0f, 0.0f);
    AccumulateLight(c, r, C3DVector(0, 0, 0), t.N);
    EXPECT_NEAR(c.r, t.expected, 0.05f);
    EXPECT_EQ(c.g, 7.0f); // the accumulator is added to, never reset
}

// kAbove puts the light at distance 4, squared 16, which gives most of the numbers below.
// Toward3004 is 100 / (1 + 4) = 20. Point 5008 keeps N·L unnormalised: 100 · 4 / ((16 + 1) · 4) =
// 400/68. For the range point at distance 2, t = (4 - 2) / 3 = 2/3, and t² · (3 - 2t) = 4/9 · 5/3
// = 20/27. The range spot between its cones is at distance 5: N·L/d and s are both 0.8, the cone
// gives (0.8 - 0.5) · 2.5 = 0.75, and the range 1 - 5/8 = 0.375.
const C3DVector kUp(0, 0, 1), kAbove(0, 0, 4);

// P is the origin; N is +z unless a case says otherwise.
INSTANTIATE_TEST_SUITE_P(
    Keys, AccumulateLightTable,
    ::testing::Values(
        LightCase{"Directional", 0x2, {}, kUp, 0, 0, 0, 0, 0, 0, kUp, 100.0f},
        LightCase{"DirectionalAmbientBitHasNoTerm", 0x3, {}, kUp, 0, 0, 0, 0, 0, 0, kUp, 0.0f},
        LightCase{"DirectionalFacingAway", 0x2, {}, kUp, 0, 0, 0, 0, 0, 0, {0, 0, -1}, 0.0f},
        LightCase{"SpecularBitKeepsTheTerm", 0x102, {}, kUp, 0, 0, 0, 0, 0, 0, kUp, 100.0f},
        LightCase{"AttenuatedDirectional3002AddsNothing", 0x3002, {}, kUp, 1, 0, 0, 0, 0, 0, kUp, 0.0f},
        LightCase{"CameraSpace1002AddsNothing", 0x1002, {}, kUp, 1, 0, 0, 0, 0, 0, kUp, 0.0f},
        LightCase{"CameraSpace1004AddsNothing", 0x1004, kAbove, kUp, 1, 0, 0, 0, 0, 0, kUp, 0.0f},
        // 1 / (c0 + c1·4 + c2·16), the square root exact.
        LightCase{"Toward3004", 0x3004, kAbove, kUp, 1, 1, 0, 0, 0, 0, kUp, 20.0f},
        LightCase{"Toward7004", 0x7004, kAbove, kUp, 1, 1, 1, 0, 0, 0, kUp, 100.0f / 21.0f},
        LightCase{"PointAtTheVertex", 0x8, {}, {}, 0, 0, 0, 0, 0, 0, kUp, 0.0f},
        LightCase{"Point", 0x8, kAbove, {}, 0, 0, 0, 0, 0, 0, kUp, 100.0f},
        LightCase{"PointBehind", 0x8, {0, 0, -4}, {}, 0, 0, 0, 0, 0, 0, kUp, 0.0f},
        LightCase{"PointAttenuated1008", 0x1008, kAbove, {}, 0, 1, 0, 0, 0, 0, kUp, 25.0f},
        // (c2·16 + c0)·4: the linear constant is not read.
        LightCase{"PointAttenuated5008", 0x5008, kAbove, {}, 1, 5, 1, 0, 0, 0, kUp, 400.0f / 68.0f},
        LightCase{"AttenuatedPointAtTheVertex", 0x7008, {}, {}, 0, 0, 0, 0, 0, 0, kUp, 0.0f},
        LightCase{"SpotInside", 0x10, kAbove, kUp, 0, 0, 0, 2, 0, 0.5f, kUp, 100.0f},
        // s = 4/5 against the cone cosine 0.9.
        LightCase{"SpotOutsideItsCone", 0x10, {3, 0, 4}, kUp, 0, 0, 0, 1, 0, 0.9f, kUp, 0.0f},
        // The attenuated spot's cone test takes dir·L unnormalised: 4 > 0.9.
        LightCase{"AttenuatedSpotUnnormalisedCone", 0x1010, kAbove, kUp, 0, 1, 0, 1, 0, 0.9f, kUp, 100.0f},
        LightCase{"AttenuatedSpot5010", 0x5010, kAbove, kUp, 1, 0, 1, 1, 0, 0.9f, kUp, 4.0f * 400.0f / 68.0f},
        // Range point c0 = 1, c1 = 4, c2 = 1/3.
        LightCase{"RangePointInsideStart", 0x20000008, {0, 0, 1}, {}, 1, 4, 1.0f / 3, 0, 0, 0, kUp, 100.0f},
        LightCase{"RangePointBetween", 0x20000008, {0, 0, 2}, {}, 1, 4, 1.0f / 3, 0, 0, 0, kUp,
                  100.0f * 20.0f / 27.0f},
        LightCase{"RangePointAtItsRange", 0x20000008, kAbove, {}, 1, 4, 1.0f / 3, 0, 0, 0, kUp, 0.0f},
        LightCase{"RangePointBeyond", 0x20000008, {0, 0, 8}, {}, 1, 4, 1.0f / 3, 0, 0, 0, kUp, 0.0f},
        LightCase{"RangePointWithAmbientBitHasNoTerm", 0x20000009, {0, 0, 1}, {}, 1, 4, 1.0f / 3, 0, 0, 0, kUp,
                  0.0f},
        // Range spot: range 8 (k = 1/8), inner cosine 0.9, outer 0.5,
        // exponent 1/(0.9 - 0.5).
        LightCase{"RangeSpotInnerCone", 0x20000010, kAbove, kUp, 0, 8, 0.9f, 2.5f, 0.125f, 0.5f, kUp, 50.0f},
        LightCase{"RangeSpotBetweenCones", 0x20000010, {3, 0, 4}, kUp, 0, 8, 0.9f, 2.5f, 0.125f, 0.5f, kUp,
                  100.0f * 0.8f * 0.75f * 0.8f * 0.375f},
        LightCase{"RangeSpotOutsideItsCone", 0x20000010, {4, 0, 3}, kUp, 0, 8, 0.9f, 2.5f, 0.125f, 0.7f, kUp,
                  0.0f},
        LightCase{"RangeSpotBeyondItsRange", 0x20000010, {0, 0, 8}, kUp, 0, 8, 0.9f, 2.5f, 0.125f, 0.5f, kUp,
                  0.0f},
        LightCase{"UnknownKind", 0x40, kAbove, kUp, 0, 0, 0, 0, 0, 0, kUp, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- records ----

struct LightsFixture : ::testing::Test
{
    // The bounds are a sphere of radius 1 about the mesh's own origin. Tests that compare a
    // light's reach with the mesh, or take a direction from its centre, rely on these two values.
    LightsFixture()
    {
        const CRect clip(0, 0, 639, 479);
        camera.SetClipRect(&clip);
        const float centre[2] = {320.0f, 240.0f};
        camera.SetProjectionCenter(centre);
        mesh.header.centre = C3DVector(0, 0, 0);
        mesh.header.radius = 1.0f;
    }

    // Creates a light with three distinct colours, registers it with the pipeline and returns it
    // for further settings. Tests change ranges, colours and rotation through the reference
    // afterwards, which works because the records are built only when PrepareLights runs.
    C3DLight& Light(u32 type, const C3DVector& at)
    {
        // `l` refers to the vector's element and would dangle once the vector grows. The function
        // therefore returns the light itself, which lives on the heap and stays put when later
        // lights are added.
        auto& l = owned.emplace_back(std::make_unique<C3DLight>());
        l->type = type;
        l->frame.SetPosition(l->frame.parent, &at);
        // The three colours end up in different terms: colour0 is the ambient part (0.1 · 255 =
        // 25.5 in the records), colour1 the diffuse part and colour2 the specular part.
        l->colour0 = C3DColor(0.1f, 0.1f, 0.1f, 0.0f);
        l->colour1 = C3DColor(1.0f, 0.5f, 0.0f, 1.0f);
        l->colour2 = C3DColor(0.0f, 1.0f, 0.0f, 0.0f);
        pipeline.AddLight(l.get());
        return *l;
    }

    C3DCamera camera; // at the origin looking along +z
    // At z = 10 in the world, so a light at world z = 14 lies at z = 4 in mesh space but stays at
    // 14 in camera space. Tests tell the two spaces apart by this offset.
    std::unique_ptr<C3DFrame> frame = FrameAt(C3DVector(0, 0, 10));
    C3DMesh mesh;
    C3DPipeline pipeline{64, 64, 16};
    // The pipeline is given bare pointers, so the lights are kept here for the length of a test.
    std::vector<std::unique_ptr<C3DLight>> owned;
};

// Three lights go in and two records come out, in the order in which the lights were added; the
// one with bit 0x10000000 leaves no gap between them.
TEST_F(LightsFixture, MeshSpaceRecordsSkipDisabledLightsAndFoldConstantAttenuation)
{
    // The only attenuation is the constant 2, so it can be divided into the colour once: 255 / 2 =
    // 127.5 for red and 127.5 / 2 = 63.75 for green. The record then needs neither the 0x1000 bit
    // nor c0.
    Light(0x1008, C3DVector(0, 0, 14)).range0 = 2.0f;
    Light(0x10000008, C3DVector(0, 0, 20));
    C3DLight& point = Light(0x3008, C3DVector(3, 0, 10));
    point.range0 = 1.0f, point.range1 = 2.0f, point.range2 = 3.0f;
    pipeline.PrepareLights(camera, *frame, mesh, 0);
    // An assertion, since the lines after it index the records and would otherwise check stale
    // ones.
    ASSERT_EQ(pipeline.lightRecordCount, 2u);
    const C3DLightRecord& folded = pipeline.lightRecords[0];
    EXPECT_EQ(folded.flags, 0x8u);
    EXPECT_FLOAT_EQ(folded.diffuse.r, 127.5f);
    EXPECT_FLOAT_EQ(folded.diffuse.g, 63.75f);
    EXPECT_EQ(folded.c0, 0.0f);
    EXPECT_FLOAT_EQ(folded.position.z, 4.0f); // in the mesh frame's space
    // The ambient part is not divided by the constant: it stays 0.1 · 255.
    EXPECT_FLOAT_EQ(folded.ambient.r, 25.5f);
    const C3DLightRecord& attenuated = pipeline.lightRecords[1];
    // This light also has a linear constant, which depends on the distance to each vertex, so
    // nothing can be folded and the flags and all three constants go through unchanged.
    EXPECT_EQ(attenuated.flags, 0x3008u);
    const std::array<float, 3> constants{attenuated.c0, attenuated.c1, attenuated.c2};
    EXPECT_EQ(constants, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_FLOAT_EQ(attenuated.position.x, 3.0f);
}

// The same first two lights as in the mesh-space test, with the opposite outcome: no folding, so
// red stays 255 and c0 stays 2, and the light with bit 0x10000000 gets a record too. Code that
// relies on either step must look at the mode.
TEST_F(LightsFixture, CameraSpaceKeepsEveryLightAndItsAttenuation)
{
    Light(0x1008, C3DVector(0, 0, 14)).range0 = 2.0f;
    Light(0x10000008, C3DVector(0, 0, 20));
    pipeline.PrepareLights(camera, *frame, mesh, kModeCameraSpace);
    ASSERT_EQ(pipeline.lightRecordCount, 2u);
    EXPECT_EQ(pipeline.lightRecords[0].flags, 0x1008u);
    EXPECT_FLOAT_EQ(pipeline.lightRecords[0].diffuse.r, 255.0f);
    EXPECT_FLOAT_EQ(pipeline.lightRecords[0].c0, 2.0f);
    EXPECT_FLOAT_EQ(pipeline.lightRecords[0].position.z, 14.0f);
    EXPECT_FLOAT_EQ(pipeline.lightRecords[1].position.z, 20.0f);
}

// PrepareLights replaces some ranges by reciprocals, so that the per-vertex code multiplies where
// it would divide. The expected values follow from the ranges set here.
TEST_F(LightsFixture, RangeAdjustments)
{
    C3DLight& point = Light(0x20000008, C3DVector(0, 0, 12));
    point.range0 = 1.0f, point.range1 = 5.0f, point.range2 = 9.0f;
    C3DLight& spot = Light(0x20000010, C3DVector(0, 0, 12));
    spot.range0 = 1.0f, spot.range1 = 4.0f, spot.range2 = 0.9f, spot.cosAngle = 0.5f;
    pipeline.PrepareLights(camera, *frame, mesh, 0);
    const C3DLightRecord& p = pipeline.lightRecords[0];
    // 1 / (5 - 1), the reciprocal of the fading distance. It takes the place of range2, whose
    // value of 9 must not reach the record.
    EXPECT_FLOAT_EQ(p.c2, 0.25f);
    const C3DLightRecord& s = pipeline.lightRecords[1];
    // 1 / (0.9 - 0.5), the reciprocal of the span between the inner and outer cone cosines.
    EXPECT_FLOAT_EQ(s.exponent, 2.5f);
    // 1 / 4, the reciprocal of the spot's range, range1.
    EXPECT_FLOAT_EQ(s.k, 0.25f);
    EXPECT_FLOAT_EQ(s.c2, 0.9f);
}

// Light and mesh frame share z = 10, so the direction is exactly +y if it starts from the mesh.
TEST_F(LightsFixture, TowardLightDirectionsPointFromTheMeshToTheLight)
{
    // Mesh space: from the bounds centre; camera space: from the mesh frame's
    // position, also for a light without attenuation.
    Light(0x4, C3DVector(0, 10, 10));
    mesh.header.centre = C3DVector(0, 0, 0);
    pipeline.PrepareLights(camera, *frame, mesh, 0);
    EXPECT_NEAR(pipeline.lightRecords[0].direction.y, 1.0f, 1e-3f);
    pipeline.PrepareLights(camera, *frame, mesh, kModeCameraSpace);
    // Light (0, 10, 10) less frame position (0, 0, 10) gives (0, 10, 0). Measured from the
    // camera's origin it would be (0, 0.71, 0.71), so the check on z shows which start was used.
    const C3DVector d = pipeline.lightRecords[0].direction;
    EXPECT_NEAR(d.x, 0.0f, 1e-3f);
    EXPECT_NEAR(d.y, 1.0f, 1e-3f);
    EXPECT_NEAR(d.z, 0.0f, 1e-3f);
}

// The record's direction points toward the light, and the frame of the mesh is not rotated, so the
// light frame's axis shows up in the record unchanged.
TEST_F(LightsFixture, DirectionalLightsTakeTheLightFramesMinusZ)
{
    C3DLight& l = Light(0x2, C3DVector(0, 0, 0));
    // Half a turn about x: -z becomes +z.
    const CQuaternion flip(1.0f, 0.0f, 0.0f, 0.0f);
    l.frame.SetRotation(l.frame.parent, &flip);
    pipeline.PrepareLights(camera, *frame, mesh, 0);
    EXPECT_NEAR(pipeline.lightRecords[0].direction.z, 1.0f, 1e-5f);
}

// ---- a one-triangle mesh with render vertices ----

struct TriangleFixture : LightsFixture
{
    // One triangle in the plane z = 0, with three normals along +z, and positions, normals and
    // render vertices that map one to one. No transform or culling pass runs in these tests, so
    // the fixture sets by hand the flags and materials that such passes would leave for lighting.
    TriangleFixture()
    {
        mesh.vertexCount = 3;
        mesh.faceCount = 1;
        mesh.cornerCount = 3;
        mesh.outputVertexCount = 3;
        mesh.normalCount = 3;
        mesh.materialSlotCount = 1;
        // The fourth position lies past vertexCount, and no index refers to it.
        mesh.positions = {C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector()};
        mesh.indices = {0, 1, 2, kMeshIndexSentinel};
        mesh.colourIndices = {0, 1, 2};
        // The end marker is not counted in cornerCount, yet the processor-specific normal code
        // depends on it, as KernelsNeedTheCornerSentinel shows.
        mesh.cornerNormals = {0, 1, 2, kMeshIndexSentinel};
        mesh.outputPositions = {0, 1, 2};
        mesh.outputNormals = {0, 1, 2};
        mesh.materialOutputCounts = {3};
        mesh.normals.assign(3, C3DMeshNormal{C3DVector(0, 0, 1), 0.0f});
        mesh.facePlanes = {C3DMeshPlane{0, 0, 1, 0}};
        material.colours[0] = C3DColor(1, 1, 1, 1);
        material.colours[1] = C3DColor(1, 1, 1, 1);
        // The specular exponent: LightSpecular raises N·h to the power 8.
        material.floats[0] = 8.0f;
        pipeline.slotMaterials = {&material, nullptr};
        // The lighting passes choose vertices by these codes. Without kOutcodeUsed they would skip
        // all three and leave the colour buffers as they were.
        pipeline.vertexFlags[0] = pipeline.vertexFlags[1] = pipeline.vertexFlags[2] = kOutcodeUsed;
        pipeline.faceFlags[0] = kOutcodeUsed;
    }

    // The pipeline keeps a pointer to it in slotMaterials, so a test can change the material after
    // the fixture is built and the next pass sees it.
    CMaterial material;
};

// No light is added, so PrepareLights leaves no records and the lighting passes take their
// shortcuts.
TEST_F(TriangleFixture, WithoutRecordsTheColourInputIsReturnedOrTheEmissiveFilled)
{
    const u32 input[3] = {1, 2, 3};
    pipeline.colourSource = input;
    pipeline.PrepareLights(camera, *frame, mesh, 0);
    // The caller's array itself comes back, not a copy in the pipeline's buffer, so it has to
    // outlive the use of the result.
    EXPECT_EQ(pipeline.LightVertices(camera, *frame, mesh, 0), input);
    pipeline.colourSource = nullptr;
    material.colours[3] = C3DColor(1.0f, 0.5f, 0.0f, 1.0f);
    const u32* out = pipeline.LightVertices(camera, *frame, mesh, 0);
    EXPECT_EQ(out, pipeline.colours.data());
    // The word is laid out as alpha, red, green, blue. Green is 0.5 · 255 = 127.5, and the
    // fraction is cut off, giving 0x7F and not 0x80.
    EXPECT_EQ(out[2], 0xFFFF7F00u);
    EXPECT_EQ(pipeline.LightSpecular(camera, *frame, mesh, kModeSpecular), pipeline.secondColours.data());
}

// The two lights separate the terms: the first has only the ambient bit, and the second has its
// ambient colour cleared and adds only diffuse light. Its components are chosen to land within the
// byte, above it and below zero.
TEST_F(TriangleFixture, DiffusePassSumsAmbientEmissiveInputAndLightsAndClamps)
{
    Light(0x1, C3DVector(0, 0, 0)).colour0 = C3DColor(0.5f, 0.5f, 0.5f, 0.5f);
    C3DLight& sun = Light(0x2, C3DVector(0, 0, 0));
    const CQuaternion flip(1.0f, 0.0f, 0.0f, 0.0f);
    sun.frame.SetRotation(sun.frame.parent, &flip);
    sun.colour0 = C3DColor();
    sun.colour1 = C3DColor(0.25f, 2.0f, -1.0f, 0.0f);
    material.colours[2] = C3DColor(0.4f, 0.0f, 0.0f, 1.0f);
    material.colours[3] = C3DColor(0.1f, 0.0f, 0.0f, 0.0f);
    pipeline.PrepareLights(camera, *frame, mesh, 0);
    // The code alone decides this. The marker colour written next must come through the pass
    // untouched.
    pipeline.vertexFlags[2] = kOutcodeLeft; // not selected: keeps its colour
    pipeline.colours[2] = 0x12345678;
    pipeline.LightVertices(camera, *frame, mesh, 0);
    // red: ambient 0.4·127.5 + emissive 25.5 + diffuse 63.75 = 140.25; green
    // above 255; blue negative; alpha 1·127.5.
    EXPECT_EQ(pipeline.colours[0], 0x7F8CFF00u);
    EXPECT_EQ(pipeline.colours[2], 0x12345678u);
    // With a colour input, its bytes replace the emissive term: red
    // 51 + 2 + 63.75, blue 4 - 255, alpha 127.5 + 1.
    const u32 input[3] = {0x01020304, 0x01020304, 0};
    // The records from PrepareLights are still valid, since neither the lights nor the mode
    // changed; only the source of the base colour does.
    pipeline.colourSource = input;
    pipeline.LightVertices(camera, *frame, mesh, 0);
    // 116.75 becomes 0x74 and 128.5 becomes 0x80, both cut off; blue is negative and becomes 0.
    EXPECT_EQ(pipeline.colours[0], 0x8074FF00u);
}

// The value must be settled before it becomes an integer, since converting a float that is not a
// number or lies out of range is undefined in C++. Expected are 0 for not-a-number, 255 for
// +infinity, 0 for -infinity, and 0x7F for the ordinary 127.5 in alpha.
TEST_F(TriangleFixture, NotANumberFromALightPacksAsZero)
{
    C3DLight& sun = Light(0x2, C3DVector(0, 0, 0));
    const CQuaternion flip(1.0f, 0.0f, 0.0f, 0.0f);
    sun.frame.SetRotation(sun.frame.parent, &flip);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    sun.colour1 = C3DColor(nan, inf, -inf, 0.5f);
    pipeline.PrepareLights(camera, *frame, mesh, 0);
    pipeline.LightVertices(camera, *frame, mesh, 0);
    EXPECT_EQ(pipeline.colours[0], 0x7F00FF00u);
}

// Light and eye stand at the same point, 4 above vertex 0, so there the half vector equals the
// normal and the term is full. At vertex 1, (1, 0, 0), N·h is 4/√17, and its eighth power is about
// 0.78, or 200 of 255, well below the 0xF0 checked.
TEST_F(TriangleFixture, SpecularPassLightsOnlyUsedVerticesWithTheMaterialPower)
{
    C3DLight& l = Light(0x108, C3DVector(0, 0, 14));
    l.colour2 = C3DColor(0.0f, 1.0f, 0.0f, 0.0f);
    pipeline.PrepareLights(camera, *frame, mesh, 0);
    // Set by hand because no transform pass runs here; in mesh space the specular pass takes the
    // viewer's position from this member.
    pipeline.eyeInObject = C3DVector(0, 0, 4); // straight above vertex 0
    // A vertex with the near code alone is not lit by this pass, so the marker in its second
    // colour must survive.
    pipeline.vertexFlags[2] = kOutcodeNear;
    pipeline.secondColours[2] = 0xABCDEF;
    EXPECT_EQ(pipeline.LightSpecular(camera, *frame, mesh, kModeSpecular), pipeline.secondColours.data());
    EXPECT_GE(pipeline.secondColours[0] & 0xFF00, 0xFE00u); // (N·h)^8 within the table step of 1
    EXPECT_LT(pipeline.secondColours[1] & 0xFF00, 0xF000u);
    EXPECT_EQ(pipeline.secondColours[2], 0xABCDEFu);
    // The power is an argument: the record keeps what PrepareLights left.
    EXPECT_EQ(pipeline.lightRecords[0].k, 0.0f);
}

// A range spot stores the reciprocal of its range in k. This runs the specular pass first and the
// diffuse pass second on the same records, the order in which a material power written into k
// would spoil the diffuse result.
TEST_F(TriangleFixture, RangeSpotKeepsItsRangeFactorAfterTheSpecularPass)
{
    C3DLight& spot = Light(0x20000110, C3DVector(0, 0, 12));
    spot.range1 = 4.0f, spot.range2 = 0.9f, spot.cosAngle = 0.5f;
    // The half turn makes the record's direction +z, so the triangle below the spot lies on the
    // axis of its cone.
    const CQuaternion flip(1.0f, 0.0f, 0.0f, 0.0f);
    spot.frame.SetRotation(spot.frame.parent, &flip);
    pipeline.PrepareLights(camera, *frame, mesh, 0);
    pipeline.LightSpecular(camera, *frame, mesh, kModeSpecular);
    EXPECT_FLOAT_EQ(pipeline.lightRecords[0].k, 0.25f);
    // At d = 2 inside the inner cone: (N·L)/d · s · (1 - d/4) = 0.5 of 255.
    pipeline.LightVertices(camera, *frame, mesh, 0);
    EXPECT_EQ((pipeline.colours[0] >> 16) & 0xFF, 127u);
}

// Camera and light are both at the origin and the normal points back at them, so the half vector
// equals the normal and green is nearly 255. In this mode the normals come from the pipeline's
// face normals, not from the mesh's stored ones.
TEST_F(TriangleFixture, CameraSpaceSpecularLooksFromTheCameraOrigin)
{
    // The triangle in camera space at z = 4, facing the camera.
    pipeline.viewPositions[0] = {0, 0, 4, 0};
    pipeline.viewPositions[1] = {1, 0, 4, 0};
    pipeline.viewPositions[2] = {0, 1, 4, 0};
    pipeline.faceNormals[0] = {0, 0, -1, 0};
    Light(0x108, C3DVector(0, 0, 0)).colour2 = C3DColor(0.0f, 1.0f, 0.0f, 0.0f);
    pipeline.PrepareLights(camera, *frame, mesh, kModeCameraSpace);
    // Far off to the side: if the pass used it, the half vector would tilt away from the normal
    // and the highlight would fall below the limit.
    pipeline.eyeInObject = C3DVector(100, 0, 4); // stale model-space eye
    for (const auto& word : kFeatureWordCases)
    {
        SCOPED_TRACE(word.name);
        CForcedFeatures forced(word.word);
        // Cleared on each turn, or a path that wrote nothing would pass on the previous path's
        // colour.
        pipeline.secondColours[0] = 0;
        pipeline.LightSpecular(camera, *frame, mesh, kModeCameraSpace | kModeSpecular);
        EXPECT_GE((pipeline.secondColours[0] >> 8) & 0xFF, 0xFEu);
    }
}

// ---- the four-lane passes against the reference ----

struct LightSpec
{
    // These members are filled by position in kPathCases; SetUp carries each one into a C3DLight.
    u32 type;
    C3DVector at; // world space; the mesh frame is at (0, 0, 10)
    bool flipped; // -z of the light frame along world +z
    float range0, range1, range2, cone, factor;
};

// One scene that is lit twice, once on each path. The last two members have defaults, so most rows
// leave them out and get ordinary red light in mesh space.
struct PathCase
{
    const char* name;
    std::vector<LightSpec> lights;
    float power;
    bool colourInput;
    float diffuseRed = 1.0f; // the light colours' red, for the not-a-number rows
    bool cameraSpace = false;
};

// SetUp builds the mesh and lights once, and Run lights it on the path that a feature word
// selects. Both runs share the same pipeline buffers, so Run refills them first and returns
// copies. The geometry is computed from indices, so a failing vertex number points to the same
// data every time.
class FourLanesMatchTheReference : public LightsFixture, public ::testing::WithParamInterface<PathCase>
{
protected:
    // 39 render vertices over 33 positions in two groups (20 and 19, so
    // that neither a group nor the mesh ends on a block of four), with
    // normals from facing the camera to facing away, a zero normal and
    // codes that select some vertices for one pass only.
    void SetUp() override
    {
        constexpr u32 kPositions = 33, kRender = 39;
        mesh.vertexCount = kPositions;
        mesh.outputVertexCount = kRender;
        mesh.normalCount = kRender;
        mesh.materialSlotCount = 2;
        mesh.materialOutputCounts = {20, 19};
        for (u32 i = 0; i < kPositions; ++i)
            mesh.positions.push_back(C3DVector(float(i % 7) * 0.6f - 1.8f, float(i / 7) * 0.7f - 1.4f,
                                               0.4f * std::sin(float(i) * 0.9f)));
        // There are more render vertices than positions, so some positions occur twice, each time
        // with a different normal. Code that mixed up the position index and the render index
        // would give different colours.
        for (u32 v = 0; v < kRender; ++v)
        {
            // A run of consecutive records first, then a scattered order.
            mesh.outputPositions.push_back(u16(v < 24 ? v : (v * 5) % kPositions));
            // Each render vertex has a normal of its own, so a wrong lane in a block of four shows
            // up as a wrong colour.
            mesh.outputNormals.push_back(u16(v));
            C3DVector n(0.6f * std::sin(float(v) * 1.3f), 0.5f * std::cos(float(v) * 0.7f),
                        -1.0f + 0.07f * float(v));
            // This one stays zero and skips the scaling, which would divide by its length of 0 and
            // turn it into not-a-number.
            if (v == 9)
                n = C3DVector();
            else
                n *= 1.0f / std::sqrt(n.SquaredLength());
            mesh.normals.push_back(C3DMeshNormal{n, 0.0f});
        }
        // Codes belong to positions, not to render vertices. Positions 3, 14 and 25 get the left
        // code, 5, 12, 19 and 26 the near code, and the rest count as used, so unselected vertices
        // fall inside blocks as well as between them.
        for (u32 i = 0; i < kPositions; ++i)
            pipeline.vertexFlags[i] = i % 11 == 3 ? kOutcodeLeft : i % 7 == 5 ? kOutcodeNear : kOutcodeUsed;
        material.colours[0] = C3DColor(0.8f, 0.7f, 0.6f, 1.0f);
        material.colours[1] = C3DColor(1.0f, 0.9f, 0.8f, 1.0f);
        material.colours[2] = C3DColor(0.2f, 0.3f, 0.1f, 1.0f);
        material.colours[3] = C3DColor(0.05f, 0.0f, 0.1f, 0.0f);
        // Differs from the first material only in colours[0], so a pass that failed to switch
        // materials at render vertex 20 would show it in the second group.
        second = material;
        second.colours[0] = C3DColor(0.3f, 1.0f, 0.9f, 0.5f);
        const PathCase& t = GetParam();
        material.floats[0] = second.floats[0] = t.power;
        pipeline.slotMaterials = {&material, &second};
        for (const LightSpec& spec : t.lights)
        {
            C3DLight& l = Light(spec.type, spec.at);
            if (spec.flipped)
            {
                const CQuaternion flip(1.0f, 0.0f, 0.0f, 0.0f);
                l.frame.SetRotation(l.frame.parent, &flip);
            }
            // Five floats are matched by position, so both lists must keep the same order.
            std::tie(l.range0, l.range1, l.range2, l.cosAngle, l.factor) =
                std::tie(spec.range0, spec.range1, spec.range2, spec.cone, spec.factor);
            // Only red takes the special value, so green and blue still check ordinary arithmetic
            // beside a lane that holds not-a-number or infinity.
            l.colour1.r = l.colour2.r = t.diffuseRed;
        }
        // The product wraps around in 32 bits from the sixteenth vertex on, which is well defined
        // for unsigned values and merely varies the bytes.
        for (u32 v = 0; v < kRender; ++v)
            input.push_back(0x10203040u * (v + 1));
        if (t.cameraSpace)
        {
            // Camera-space positions and smooth normals from 13 faces. The
            // corner list has no end marker, so that every path takes the
            // reference normals and only the lighting differs between them.
            mesh.faceCount = 13;
            for (u32 f = 0; f < mesh.faceCount; ++f)
                for (u32 k = 0; k < 3; ++k)
                {
                    mesh.indices.push_back(u16(f + k));
                    mesh.cornerNormals.push_back(u16((3 * f + k) % kRender));
                }
            for (u32 f = 0; f < mesh.faceCount; ++f)
            {
                // Not of unit length, and leaning a different way for each face, mostly toward the
                // camera along -z.
                pipeline.faceNormals[f] = {0.3f * std::sin(float(f)), 0.2f * std::cos(float(f)), -1.0f, 0};
                pipeline.faceFlags[f] = kOutcodeUsed;
            }
            for (u32 i = 0; i < kPositions; ++i)
            {
                const C3DVector& q = mesh.positions[i];
                // The mesh frame's offset of 10 along z is applied by hand, as no transform pass
                // runs; these positions therefore match where the frame puts the mesh.
                pipeline.viewPositions[i] = {q.x, q.y, q.z + 10.0f, 1.0f};
            }
        }
    }

    // Both passes on one path; vertices a pass does not select keep 0xDEADBEEF.
    std::pair<std::vector<u32>, std::vector<u32>> Run(u32 features)
    {
        // Declared first so that the feature word holds for PrepareLights and both passes.
        CForcedFeatures forced(features);
        const u32 mode = kModeDiffuse | kModeSpecular | (GetParam().cameraSpace ? kModeCameraSpace : 0u);
        const u32 count = mesh.outputVertexCount;
        // A marker in every word makes vertices that were skipped comparable too: a path that
        // lights one vertex too many or too few differs from the other.
        std::fill_n(pipeline.colours.begin(), count, 0xDEADBEEFu);
        std::fill_n(pipeline.secondColours.begin(), count, 0xDEADBEEFu);
        pipeline.PrepareLights(camera, *frame, mesh, mode);
        pipeline.eyeInObject = C3DVector(0.3f, -0.2f, -10.0f);
        const u32* second = pipeline.LightSpecular(camera, *frame, mesh, mode);
        // The colour source matters to the diffuse pass alone, and it is set or cleared on every
        // run so that nothing carries over from the run before.
        pipeline.colourSource = GetParam().colourInput ? input.data() : nullptr;
        const u32* first = pipeline.LightVertices(camera, *frame, mesh, mode);
        // Copied out because the second run writes to the same buffers; returning the pointers
        // would compare a buffer with itself.
        return {std::vector<u32>(first, first + count), std::vector<u32>(second, second + count)};
    }

    CMaterial material, second;
    std::vector<u32> input;
};

// Feature word 0 gives the reference. The comparison is exact, with no tolerance, so a change in
// the order of floating-point operations on one path can break it even if the result looks the
// same on screen.
TEST_P(FourLanesMatchTheReference, EveryWordEqual)
{
    const auto [referenceDiffuse, referenceSpecular] = Run(0);
    const auto [diffuse, specular] = Run(0x2C00000);
    EXPECT_EQ(diffuse, referenceDiffuse);
    EXPECT_EQ(specular, referenceSpecular);
    // The rows light something: a pass that wrote nothing would match too.
    EXPECT_NE(std::count(referenceDiffuse.begin(), referenceDiffuse.end(), 0xDEADBEEFu), 39);
}

// Each light is {type, position, flipped, range0, range1, range2, cone, factor}. After the lights
// come the specular power and whether a colour input is used. A row that mixes several keys also
// checks that one light's result is added to the next one's without disturbing it.
const std::vector<PathCase> kPathCases = {
    {"SunAndAttenuatedLamp", {{0x102, {0, 0, 0}, true, 0, 0, 0, 0, 0}, {0x3108, {2, 3, 5}, false, 0.5f, 0.1f, 0, 0, 0}},
     12.0f, false},
    {"PointKeys",
     {{0x8, {1, -1, 6}, false, 0, 0, 0, 0, 0}, {0x5008, {-2, 1, 7}, false, 1.0f, 5.0f, 0.2f, 0, 0},
      {0x7008, {0, 2, 4}, false, 0.3f, 0.2f, 0.1f, 0, 0}, {0x1008, {3, 0, 6}, false, 2.0f, 0, 0, 0, 0}},
     5.0f, true},
    {"TowardLights",
     {{0x4, {0, 0, 0}, false, 0, 0, 0, 0, 0}, {0x3004, {1, 1, 2}, false, 1.0f, 0.5f, 0, 0, 0},
      {0x7004, {-1, 0, 3}, false, 0.5f, 0.5f, 0.1f, 0, 0}, {0x5004, {0, -3, 3}, false, 0.2f, 0, 0.3f, 0, 0}},
     1.0f, false},
    {"SpotsAndRangesThroughTheReference",
     {{0x111, {0, 0, 4}, true, 0, 0, 0, 0.6f, 3.0f}, {0x3010, {1, 0, 3}, true, 0.5f, 0.2f, 0, 0.3f, 2.0f},
      {0x20000008, {0, 1, 6}, false, 1.0f, 6.0f, 0, 0, 0}, {0x20000110, {-1, 0, 5}, true, 0, 8.0f, 0.95f, 0.5f, 0}},
     2.5f, true},
    {"AttenuatedSpecularKeys",
     {{0x1108, {0, 0, 5}, false, 2.0f, 0, 0, 0, 0}, {0x3108, {1, 2, 6}, false, 0.5f, 0.3f, 0, 0, 0},
      {0x5108, {-2, -1, 6}, false, 0.4f, 0.3f, 0.2f, 0, 0}, {0x7108, {0, -2, 4}, false, 0.1f, 0.1f, 0.1f, 0, 0}},
     15.0f, false},
    // Exponents with no whole-number form take the runtime's pow.
    {"PowerZero", {{0x102, {0, 0, 0}, true, 0, 0, 0, 0, 0}, {0x108, {1, 1, 6}, false, 0, 0, 0, 0, 0}}, 0.0f, false},
    {"PowerAboveFifteen", {{0x102, {0, 0, 0}, true, 0, 0, 0, 0, 0}, {0x108, {1, 1, 6}, false, 0, 0, 0, 0, 0}},
     40.0f, false},
    {"NotANumberLights",
     {{0x102, {0, 0, 0}, true, 0, 0, 0, 0, 0}, {0x3108, {2, 3, 5}, false, 0.5f, 0.1f, 0, 0, 0}}, 12.0f, true,
     std::numeric_limits<float>::quiet_NaN()},
    {"InfiniteLights",
     {{0x102, {0, 0, 0}, true, 0, 0, 0, 0, 0}, {0x3108, {2, 3, 5}, false, 0.5f, 0.1f, 0, 0, 0}}, 12.0f, false,
     std::numeric_limits<float>::infinity()},
    {"CameraSpace",
     {{0x102, {0, 0, 0}, true, 0, 0, 0, 0, 0}, {0x3108, {2, 3, 5}, false, 0.5f, 0.1f, 0, 0, 0},
      {0x7004, {-1, 0, 3}, false, 0.5f, 0.5f, 0.1f, 0, 0}, {0x1108, {0, 0, 5}, false, 2.0f, 0, 0, 0, 0}},
     12.0f, true, 1.0f, true},
};

// The row's name becomes the test's suffix, so names must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, FourLanesMatchTheReference, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- vertex normals ----

struct NormalsFixture : ::testing::Test
{
    // Face 0 (drawn) on positions 0, 1, 2; face 1 (culled) on 1, 2, 3, so
    // position 3 is used by no drawn face. Normal index = position index.
    NormalsFixture()
    {
        // The faces share positions 1 and 2, which receive both normals, while 0 and 3 belong to
        // one face each. That separates what a drawn face contributes from what a culled one does.
        mesh.faceCount = 2;
        mesh.vertexCount = 4;
        mesh.normalCount = 4;
        mesh.indices = {0, 1, 2, 1, 2, 3, kMeshIndexSentinel};
        mesh.cornerNormals = {0, 1, 2, 1, 2, 3, kMeshIndexSentinel};
        // The two lengths differ, 2 and 3, on purpose for the checks: face normals must weigh the
        // same whatever their length.
        pipeline.faceNormals[0] = {0, 0, 2, 0};
        pipeline.faceNormals[1] = {0, 3, 0, 0};
        pipeline.faceFlags[0] = kOutcodeUsed;
        pipeline.faceFlags[1] = kOutcodeOutside;
        pipeline.vertexFlags[0] = pipeline.vertexFlags[1] = pipeline.vertexFlags[2] = kOutcodeUsed;
        pipeline.vertexFlags[3] = 0;
        // The nonzero marker matters most here: if it survived, this normal would look computed
        // though no drawn face uses it.
        pipeline.vertexNormals[3] = {9, 9, 9, 7}; // stale from an earlier mesh
    }

    C3DMesh mesh;
    C3DPipeline pipeline{64, 64, 4};
};

// A culled face still counts toward the corners it shares with a drawn one, which keeps the
// shading smooth at the edge of the visible part, but it does not bring its other corners into
// use.
TEST_F(NormalsFixture, CulledFaceReachesOnlyUsedCorners)
{
    pipeline.ComputeVertexNormals(mesh);
    const auto& n = pipeline.vertexNormals;
    EXPECT_NEAR(n[0].z, 1.0f, 1e-3f);
    EXPECT_EQ(n[0].marker, 1u);
    for (int i : {1, 2})
    {
        // Each face normal is brought to length 1 before the sum: (0, 0, 1) + (0, 1, 0) gives √0.5
        // in y and z. Summing the raw (0, 0, 2) and (0, 3, 0) would give 0.83 in y.
        EXPECT_NEAR(n[i].y, std::sqrt(0.5f), 1e-3f);
        EXPECT_NEAR(n[i].z, std::sqrt(0.5f), 1e-3f);
    }
    EXPECT_EQ(n[3].x, 0.0f);
    EXPECT_EQ(n[3].y, 0.0f);
    EXPECT_EQ(n[3].marker, 0u);
}

// Adds a feature word to the fixture, so the same two faces are run once for each word in
// kFeatureWordCases.
class NormalsByPath : public NormalsFixture, public ::testing::WithParamInterface<FeatureWordCase>
{
};

TEST_P(NormalsByPath, ProcessorFormsMatchTheReferenceOnUsedNormals)
{
    pipeline.ComputeVertexNormals(mesh);
    // A copy, since the pass below writes its normals into the same array.
    const std::vector<C3DNormal> reference(pipeline.vertexNormals.begin(), pipeline.vertexNormals.begin() + 4);
    // Spoilt deliberately, so that the comparison fails if the pass does not recompute the
    // normals.
    pipeline.vertexNormals[0] = {5, 5, 5, 0};
    {
        CForcedFeatures forced(GetParam().word);
        // Through a pass that runs them: camera-space texture mode 1.
        pipeline.texCoordModes[0] = 1;
        // The texture pass reads the faces' codes through this pointer, so it has to be set before
        // the call.
        pipeline.faceFlagResult = pipeline.faceFlags.data();
        mesh.colourIndices = {0, 1, 2, 1, 2, 3};
        C3DCamera camera;
        C3DFrame frame;
        pipeline.GenerateTexCoords(camera, frame, mesh, kModeCameraSpace);
    }
    // The kernels also hand a culled face's normal to its unused corner 3.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(pipeline.vertexNormals[i].x, reference[i].x, 1e-3f) << i;
        EXPECT_NEAR(pipeline.vertexNormals[i].y, reference[i].y, 1e-3f) << i;
        EXPECT_NEAR(pipeline.vertexNormals[i].z, reference[i].z, 1e-3f) << i;
    }
    // Normal 0 has y = 0, which maps to the middle of the texture. This shows that the pass went
    // on to use the normals it had just computed.
    EXPECT_NEAR(pipeline.generatedTexCoords[0][0].v, 0.5f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Paths, NormalsByPath, ::testing::ValuesIn(kFeatureWordCases),
                         [](const auto& info) { return FeatureWordName(info.param); });

// The marker of normal 3 tells which code ran: the reference clears it, whereas the
// processor-specific form would give that corner the culled face's normal.
TEST_F(NormalsFixture, KernelsNeedTheCornerSentinel)
{
    // Without the sentinel the wrappers fall back to the reference.
    mesh.cornerNormals.pop_back();
    pipeline.ComputeVertexNormalsSSE(mesh);
    EXPECT_EQ(pipeline.vertexNormals[3].marker, 0u);
    EXPECT_NEAR(pipeline.vertexNormals[0].z, 1.0f, 1e-3f);
}

// ---- texture coordinates ----

struct TexGenFixture : TriangleFixture
{
    // -7 is a value that none of the mappings below produce, so an entry that still holds it was
    // not written.
    TexGenFixture()
    {
        pipeline.faceFlagResult = pipeline.faceFlags.data();
        for (auto& c : pipeline.generatedTexCoords)
            std::fill(c.begin(), c.end(), C2DVector(-7.0f, -7.0f));
    }

    // Returns a mask with bit 0 for a result in stage 0 and bit 1 for one in stage 1. Tests that
    // look at one stage pass 7 for the other, which then gives no result.
    u32 Run(u32 mode0, u32 mode1, u32 mode = 0)
    {
        pipeline.texCoordModes[0] = mode0;
        pipeline.texCoordModes[1] = mode1;
        return pipeline.GenerateTexCoords(camera, *frame, mesh, mode);
    }
    // Reads the pipeline's own buffer, which is not where the result lies when a stage passes the
    // mesh's coordinates straight on.
    const C2DVector& Out(u32 s, u32 i) const { return pipeline.generatedTexCoords[s][i]; }
};

// The steps build on each other: nothing to read, then the flag without coordinates, then both.
// The flag alone must not be enough, or the result would point at an empty array.
TEST_F(TexGenFixture, StagesWithoutAnythingToReadHaveNoResult)
{
    EXPECT_EQ(Run(0, 0), 0u);
    EXPECT_EQ(pipeline.texCoords0, nullptr);
    EXPECT_EQ(Run(2, 5), 0u);
    EXPECT_EQ(pipeline.texCoords0, nullptr);
    EXPECT_EQ(pipeline.texCoords1, nullptr);
    // Own coordinates count once the flag is set and they cover the corners.
    mesh.flags = kMeshOwnTexCoords;
    EXPECT_EQ(Run(0, 0), 0u);
    mesh.texCoords.assign(3, C2DVector(0.25f, 0.5f));
    // Stage 0 hands on the mesh's array without copying it. Stage 1 has no source of its own and
    // takes the same coordinates as input, but writes its result to its generated buffer.
    EXPECT_EQ(Run(0, 2), 3u);
    EXPECT_EQ(pipeline.texCoords0, mesh.texCoords.data());
    EXPECT_EQ(pipeline.texCoords1, pipeline.generatedTexCoords[1].data());
}

TEST_F(TexGenFixture, ScaleAndOffsetSkipCulledFaces)
{
    const C2DVector source[3] = {{1, 2}, {3, 4}, {5, 6}};
    pipeline.texCoordSources[1] = source;
    pipeline.texScales[1] = C2DVector(2.0f, 0.5f);
    pipeline.texOffsets[1] = C2DVector(1.0f, 1.0f);
    EXPECT_EQ(Run(7, 2), 2u);
    // Scale first, then offset: (5 · 2 + 1, 6 · 0.5 + 1) = (11, 4).
    EXPECT_EQ(Out(1, 2), C2DVector(11.0f, 4.0f));
    pipeline.faceFlags[0] = kOutcodeOutside;
    // With a scale of 0 the pass would now write the offset (1, 1), so the old (11, 4) shows that
    // the culled face was skipped.
    pipeline.texScales[1] = C2DVector(0.0f, 0.0f);
    Run(7, 2);
    EXPECT_EQ(Out(1, 2), C2DVector(11.0f, 4.0f));
}

// Each coordinate is 0.5 + 0.5 times the normal's x or y, so x = 1 gives u = 1 and y = -1 gives v
// = 0. The sign of z has no influence: a normal along -z lands in the middle.
TEST_F(TexGenFixture, SphereMapRotatesTheNormalsIntoTheCamera)
{
    mesh.normals[0].v = C3DVector(1, 0, 0);
    mesh.normals[1].v = C3DVector(0, 0, -1);
    mesh.normals[2].v = C3DVector(0, -1, 0);
    EXPECT_EQ(Run(1, 7), 1u);
    EXPECT_EQ(Out(0, 0), C2DVector(1.0f, 0.5f));
    EXPECT_EQ(Out(0, 1), C2DVector(0.5f, 0.5f));
    EXPECT_EQ(Out(0, 2), C2DVector(0.5f, 0.0f));
    // A frame turned half about y maps +x to -x.
    const CQuaternion half(0.0f, 1.0f, 0.0f, 0.0f);
    frame->SetRotation(frame->parent, &half);
    Run(1, 7);
    // x is now -1, so u = 0.5 - 0.5 = 0.
    EXPECT_NEAR(Out(0, 0).u, 0.0f, 1e-6f);
}

TEST_F(TexGenFixture, FacePlanarFallsBackForFacesAlongZ)
{
    mesh.positions[1] = C3DVector(10, 20, 30);
    EXPECT_EQ(Run(16, 7), 1u);
    // For this face the result is -0.004 times x and y: -0.04 from 10 and -0.08 from 20. The z of
    // 30 does not enter.
    EXPECT_NEAR(Out(0, 1).u, -0.04f, 1e-6f);
    EXPECT_NEAR(Out(0, 1).v, -0.08f, 1e-6f);
    // A plane without a normal has no direction to project along. The pass must then give zeros,
    // not the outcome of a division by zero.
    mesh.facePlanes[0] = C3DMeshPlane{0, 0, 0, 0};
    Run(16, 7);
    EXPECT_EQ(Out(0, 1), C2DVector(0.0f, 0.0f));
}

// Without a light in reach the stage still reports a result and publishes its buffer; that nothing
// is to be drawn is told only by clipAndCode, which becomes 0x3F.
TEST_F(TexGenFixture, LightSpotNeedsALightNearTheMesh)
{
    pipeline.texScales[0] = C2DVector(2.0f, 0.0f);
    pipeline.clipAndCode = 0;
    EXPECT_EQ(Run(8, 7), 1u);
    EXPECT_EQ(pipeline.clipAndCode, 0x3Fu);
    EXPECT_EQ(pipeline.texCoords0, pipeline.generatedTexCoords[0].data());
    // The light's sphere of radius 2R = 4 and the mesh's of radius 1 touch at
    // distance 5: no overlap.
    Light(0x8, C3DVector(0, 0, 15));
    // Reset, or the value left by the first run would satisfy the check below.
    pipeline.clipAndCode = 0;
    Run(8, 7);
    EXPECT_EQ(pipeline.clipAndCode, 0x3Fu);
}

// The light's sphere, here with R = 2 from texScales[0].u, cuts the face's plane in a circle, and
// the texture is fitted to that circle with the offset as its centre. At height 1 the radius is
// √(4 - 1) = √3.
TEST_F(TexGenFixture, LightSpotProjectsOntoTheFace)
{
    Light(0x8, C3DVector(0, 0, 11)); // 1 above the face plane
    pipeline.texScales[0] = C2DVector(2.0f, 0.0f);
    pipeline.texOffsets[0] = C2DVector(0.5f, 0.5f);
    pipeline.clipAndCode = 0;
    EXPECT_EQ(Run(8, 7), 1u);
    EXPECT_EQ(pipeline.clipAndCode, 0u);
    EXPECT_EQ(pipeline.faceFlagResult[0], kOutcodeUsed);
    // r = √3, k = 0.5/√3; T = +x, B = T × N = -y.
    const float k = 0.5f / std::sqrt(3.0f);
    // Vertex 0 lies right below the light, so it gets the centre. Vertex 1, one unit along +x,
    // gets u = 0.5 + 0.289, and vertex 2, one unit along +y, gets v = 0.5 - 0.289.
    EXPECT_NEAR(Out(0, 0).u, 0.5f, 1e-6f);
    EXPECT_NEAR(Out(0, 1).u, 0.5f + k, 1e-3f);
    EXPECT_NEAR(Out(0, 2).v, 0.5f - k, 1e-3f);
}

// At a distance of exactly R the sphere only touches the plane, which counts as outside, so the
// face is culled and its coordinates are not written.
TEST_F(TexGenFixture, LightSpotCullsFacesAtTheSpheresEdge)
{
    Light(0x8, C3DVector(0, 0, 12)); // exactly R = 2 above the face
    pipeline.texScales[0] = C2DVector(2.0f, 0.0f);
    Run(8, 7);
    // This pass writes face codes as well as reading them, so whatever runs after it must read
    // them again through faceFlagResult.
    EXPECT_EQ(pipeline.faceFlagResult[0], kOutcodeOutside);
    EXPECT_EQ(Out(0, 0), C2DVector(-7.0f, -7.0f));
    // A masked publication is the one culled.
    pipeline.faceFlags[0] = kOutcodeUsed;
    // The first run culled the face in faceFlags, so both arrays start as used again. Only the
    // array that faceFlagResult points to may change.
    pipeline.maskedFaceFlags[0] = kOutcodeUsed;
    pipeline.faceFlagResult = pipeline.maskedFaceFlags.data();
    Run(8, 7);
    EXPECT_EQ(pipeline.maskedFaceFlags[0], kOutcodeOutside);
    EXPECT_EQ(pipeline.faceFlags[0], kOutcodeUsed);
}

TEST_F(TexGenFixture, LightSpotWithAZeroCircleCullsTheFace)
{
    // A radius whose square underflows: δ = 0 < R, yet R² - δ² is 0, so the
    // circle's radius is 0 and its scale would be infinite.
    Light(0x8, C3DVector(0, 0, 10));
    pipeline.texScales[0] = C2DVector(1e-25f, 0.0f);
    mesh.header.radius = 5.0f;
    pipeline.clipAndCode = 0;
    Run(8, 7);
    // Still 0, so the mesh as a whole was accepted and it was the test on the face that rejected
    // it.
    EXPECT_EQ(pipeline.clipAndCode, 0u);
    EXPECT_EQ(pipeline.faceFlagResult[0], kOutcodeOutside);
    EXPECT_EQ(Out(0, 0), C2DVector(-7.0f, -7.0f));
}

// ---- fog ----

struct FogCase
{
    const char* name;
    u8 code;
    // Stored as the vertex's rhw, the inverse depth: it is larger for nearer points, which is why
    // fogStart is smaller than fogEnd in the tests.
    float w;
    u32 expected;
};

// Changes position 1 alone, which render vertex 1 uses in the triangle fixture.
class FogTable : public TriangleFixture, public ::testing::WithParamInterface<FogCase>
{
};

TEST_P(FogTable, LinearFogByCodeAndInverseDepth)
{
    const FogCase& t = GetParam();
    pipeline.fogMode = 1;
    pipeline.fogStart = 0.25f;
    pipeline.fogEnd = 0.5f;
    pipeline.fogScale = 2000.0f;
    pipeline.vertexFlags[1] = t.code;
    pipeline.screenVertices[1].rhw = t.w;
    // The low bytes must not survive: every expected word has them at 0, so the pass writes the
    // whole word and not just the fog in the top byte.
    pipeline.secondColours[1] = 0x00123456;
    EXPECT_EQ(pipeline.ComputeFog(nullptr, nullptr, mesh, 0), u32(kModeSecondColours));
    EXPECT_EQ(pipeline.secondColourSource, pipeline.secondColours.data());
    EXPECT_EQ(pipeline.secondColours[1], t.expected);
}

// The top byte is 255 - n, where n = (fogEnd - rhw) · fogScale, so 255 means no fog and 0 full
// fog. The clip codes are looked at before the depth, and near before far. The block test below
// uses the same rows, so its number of cases follows this table.
const FogCase kFogCases[] = {
    {"NearCodeWins", kOutcodeNear | kOutcodeFar, 0.0f, 0xFF000000u},
    {"FarCode", kOutcodeFar, 1.0f, 0u},
    {"BelowStart", 0x80, 0.2f, 0u},
    // n = (0.5 - 0.25) × 2000 = 500, held to 255.
    {"AtStartHeldToAByte", 0x80, 0.25f, 0u},
    // n = 0.0625 × 2000 = 125.
    {"Between", 0x80, 0.4375f, u32(255 - 125) << 24},
    {"AtEnd", 0x80, 0.5f, 0xFF000000u},
    {"NotANumber", 0x80, NAN, 0xFF000000u},
};

// Names each test after its row, so the names must remain unique.
INSTANTIATE_TEST_SUITE_P(Cases, FogTable, ::testing::ValuesIn(kFogCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The table's cases over 31 render vertices, on every path: the SSE path's
// blocks of four, from consecutive and from scattered positions, and its
// tail give each case's word.
TEST_F(LightsFixture, FogBlocksGiveTheTablesWords)
{
    // 31 is seven blocks of four and a tail of three, so both the block loop and the remainder are
    // run.
    constexpr u32 kCases = std::size(kFogCases), kRender = 31;
    mesh.vertexCount = kCases;
    mesh.outputVertexCount = kRender;
    // The first 14 vertices run through the seven cases in order, twice. After that the step of 3,
    // which has no common factor with 7, still reaches every case but never from neighbouring
    // positions, and moves the cases to other lanes.
    for (u32 v = 0; v < kRender; ++v)
        mesh.outputPositions.push_back(u16(v < 2 * kCases ? v % kCases : (v * 3) % kCases));
    pipeline.fogMode = 1;
    pipeline.fogStart = 0.25f;
    pipeline.fogEnd = 0.5f;
    pipeline.fogScale = 2000.0f;
    for (u32 i = 0; i < kCases; ++i)
    {
        pipeline.vertexFlags[i] = kFogCases[i].code;
        // x, y and z hold values above fogEnd, so code that picked the wrong component as the
        // inverse depth would give other words than the table.
        pipeline.screenVertices[i] = {1.0f, 2.0f, 3.0f, kFogCases[i].w};
    }
    for (const auto& word : kFeatureWordCases)
    {
        SCOPED_TRACE(word.name);
        CForcedFeatures forced(word.word);
        // Refilled for each path, so no path can pass on the words of the one before it.
        std::fill_n(pipeline.secondColours.begin(), kRender, 0x00123456u);
        EXPECT_EQ(pipeline.ComputeFog(nullptr, nullptr, mesh, 0), u32(kModeSecondColours));
        for (u32 v = 0; v < kRender; ++v)
            EXPECT_EQ(pipeline.secondColours[v], kFogCases[mesh.outputPositions[v]].expected)
                << kFogCases[mesh.outputPositions[v]].name << " at " << v;
    }
    // Exactly at fog start the factor is computed, n = 0.25 × 200 = 50.
    pipeline.fogScale = 200.0f;
    // All positions now give the same factor, so one count over the 31 words checks every lane and
    // the tail at once.
    for (u32 i = 0; i < kCases; ++i)
    {
        pipeline.vertexFlags[i] = kOutcodeUsed;
        pipeline.screenVertices[i].rhw = 0.25f;
    }
    for (const auto& word : kFeatureWordCases)
    {
        SCOPED_TRACE(word.name);
        CForcedFeatures forced(word.word);
        pipeline.ComputeFog(nullptr, nullptr, mesh, 0);
        EXPECT_EQ(std::count(pipeline.secondColours.begin(), pipeline.secondColours.begin() + kRender, 205u << 24),
                  kRender);
    }
}

// The table's row at fog start cannot tell whether the limit belongs to the fogged side, since n
// is held to 255 and gives 0 either way. With a scale of 200 a computed factor gives 255 - 50 =
// 205, and treating the limit as beyond the fog would give 0.
TEST_F(TriangleFixture, FogAtExactlyFogStart)
{
    pipeline.fogMode = 1;
    pipeline.fogStart = 0.25f;
    pipeline.fogEnd = 0.5f;
    pipeline.fogScale = 200.0f; // n = 50
    pipeline.screenVertices[0].rhw = 0.25f;
    pipeline.ComputeFog(nullptr, nullptr, mesh, 0);
    EXPECT_EQ(pipeline.secondColours[0], u32(205) << 24);
    // (0.5 - 0.375) · 200 = 25, leaving 255 - 25 = 230.
    pipeline.screenVertices[0].rhw = 0.375f; // n = 25
    pipeline.ComputeFog(nullptr, nullptr, mesh, 0);
    EXPECT_EQ(pipeline.secondColours[0], u32(230) << 24);
}

// With the mode unset, which is how a pipeline starts, the pass reports no second colours and
// leaves both the buffer and its source pointer alone, so the return value has to be checked
// before the source is read.
TEST_F(TriangleFixture, UnsetFogWritesNothingAndModeTwoClearsTheFog)
{
    pipeline.secondColours[0] = 0x11223344;
    EXPECT_EQ(pipeline.fogMode, kUnsetMode);
    EXPECT_EQ(pipeline.ComputeFog(nullptr, nullptr, mesh, 0), 0u);
    EXPECT_EQ(pipeline.secondColours[0], 0x11223344u);
    EXPECT_EQ(pipeline.secondColourSource, nullptr);
    pipeline.fogMode = 2;
    EXPECT_EQ(pipeline.ComputeFog(nullptr, nullptr, mesh, 0), u32(kModeSecondColours));
    // All four bytes are set in this mode, unlike in mode 1, where the lower three become 0.
    EXPECT_EQ(pipeline.secondColours[0], 0xFFFFFFFFu);
    EXPECT_EQ(pipeline.secondColours[2], 0xFFFFFFFFu);
}

} // namespace

/*
 * Checks that copying a C3DMesh or a C3DLight gives an independent record, and that C3DLight::Set
 * turns a scene's CDbLight into a light. The mesh tests fill one record, copy it, and compare
 * scalars by value and arrays by size, capacity, address and alignment. The light tests look at
 * defaults and copying first, then at the flag bits, colours, ranges and frame position that Set
 * writes. Set can leave a range as it was, so the light is given known values before the call.
 */
#include "assets3d/3DLight.h"
#include "assets3d/3DMesh.h"
#include "assets3d/DbScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{
// A null pointer passes too, so the check means something only for arrays that hold elements, as
// those of FilledMesh do.
bool Aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; }

// A record with every array filled, each grown past its size so that a copy
// that keeps the capacity shows.
C3DMesh FilledMesh()
{
    C3DMesh m;
    m.name = "crate";
    m.header.centre = C3DVector(1, 2, 3);
    m.header.extents[2] = 4.0f;
    m.flags = 0x123;
    m.boxColumns[0][1] = 5.0f;
    m.boxRows[3][2] = 6.0f;
    m.clearedWord = 7;
    m.vertexCount = 3;
    m.faceCount = 1;
    m.cornerCount = 3;
    m.outputVertexCount = 3;
    m.normalCount = 3;
    m.materialSlotCount = 1;
    // assign leaves a larger capacity alone, so after reserve(n + 13) a vector of n elements still
    // has room for at least 13 more: 4 positions come with a capacity of 17 or higher.
    auto grow = [](auto& v, auto value, std::size_t n) {
        v.reserve(n + 13);
        v.assign(n, value);
    };
    // Some arrays are longer than the counts set above: 4 positions for vertexCount 3, 4 indices
    // for cornerCount 3, 2 face planes for faceCount 1. A copy that went by the counts instead of
    // each array's own size would lose the last elements.
    grow(m.positions, C3DVector(1, 1, 1), 4);
    grow(m.vertexFlags, u8{1}, 3);
    grow(m.vertexFrames, u8{0}, 3);
    grow(m.facesPerSlot, u16{1}, 1);
    grow(m.secondU32s, u32{8}, 2);
    grow(m.facePlanes, C3DMeshPlane{0, 0, 1, 2}, 2);
    grow(m.faceSlots, u16{0}, 1);
    grow(m.indices, u16{2}, 4);
    grow(m.colourIndices, u16{1}, 3);
    grow(m.cornerNormals, u16{1}, 4);
    grow(m.texCoords, C2DVector(0.5f, 0.25f), 3);
    grow(m.edgePlanes, C3DMeshPlane{1, 0, 0, 0}, 3);
    grow(m.materialOutputCounts, u16{3}, 1);
    grow(m.outputPositions, u16{0}, 3);
    grow(m.outputNormals, u16{0}, 3);
    grow(m.normals, C3DMeshNormal{C3DVector(0, 0, 1), 0.0f}, 3);
    grow(m.frameNames, std::string("root"), 1);
    grow(m.runLengths, u16{3}, 1);
    grow(m.positionQuads, C3DMeshPositionQuad{}, 1);
    grow(m.planeQuads, C3DMeshPlaneQuad{}, 2);
    return m;
}

template <class V>
void ExpectExactCopy(const V& copy, const V& source, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(copy.size(), source.size());
    EXPECT_EQ(copy.capacity(), copy.size());
    // Two empty vectors may both return null from data(), so addresses are compared only where
    // there are elements; there, different addresses show separate storage.
    if (!source.empty())
    {
        EXPECT_NE(copy.data(), source.data());
    }
}

TEST(C3DMeshRecord, CopyIsDeepAndExactSizedWithAlignedArrays)
{
    const C3DMesh source = FilledMesh();
    const C3DMesh copy(source);

    EXPECT_EQ(copy.name, "crate");
    EXPECT_EQ(copy.header.centre.y, 2.0f);
    EXPECT_EQ(copy.header.extents[2], 4.0f);
    EXPECT_EQ(copy.flags, 0x123u);
    EXPECT_EQ(copy.boxColumns[0][1], 5.0f);
    EXPECT_EQ(copy.boxRows[3][2], 6.0f);
    EXPECT_EQ(copy.clearedWord, 7u);
    EXPECT_EQ(copy.materialSlotCount, 1u);
    EXPECT_EQ(copy.texCoords[2].v, 0.25f);
    EXPECT_EQ(copy.frameNames[0], "root");

#define HALCYTE_EXACT(field) ExpectExactCopy(copy.field, source.field, #field)
    HALCYTE_EXACT(positions);
    HALCYTE_EXACT(vertexFlags);
    HALCYTE_EXACT(vertexFrames);
    HALCYTE_EXACT(facesPerSlot);
    HALCYTE_EXACT(secondU32s);
    HALCYTE_EXACT(facePlanes);
    HALCYTE_EXACT(faceSlots);
    HALCYTE_EXACT(indices);
    HALCYTE_EXACT(colourIndices);
    HALCYTE_EXACT(cornerNormals);
    HALCYTE_EXACT(texCoords);
    HALCYTE_EXACT(edgePlanes);
    HALCYTE_EXACT(materialOutputCounts);
    HALCYTE_EXACT(outputPositions);
    HALCYTE_EXACT(outputNormals);
    HALCYTE_EXACT(normals);
    HALCYTE_EXACT(frameNames);
    HALCYTE_EXACT(runLengths);
    HALCYTE_EXACT(positionQuads);
    HALCYTE_EXACT(planeQuads);
#undef HALCYTE_EXACT

    // Every numeric array but the plain u32 one starts on a 64-byte boundary.
    for (const void* p : {(const void*)copy.positions.data(), (const void*)copy.vertexFlags.data(),
                          (const void*)copy.vertexFrames.data(), (const void*)copy.facesPerSlot.data(),
                          (const void*)copy.facePlanes.data(), (const void*)copy.faceSlots.data(),
                          (const void*)copy.indices.data(), (const void*)copy.colourIndices.data(),
                          (const void*)copy.cornerNormals.data(), (const void*)copy.texCoords.data(),
                          (const void*)copy.edgePlanes.data(), (const void*)copy.materialOutputCounts.data(),
                          (const void*)copy.outputPositions.data(), (const void*)copy.outputNormals.data(),
                          (const void*)copy.normals.data(), (const void*)copy.runLengths.data(),
                          (const void*)copy.positionQuads.data(), (const void*)copy.planeQuads.data()})
        EXPECT_TRUE(Aligned(p));
}

TEST(C3DMeshRecord, EmptyStaysEmptyAndAssignmentCopiesLikeConstruction)
{
    const C3DMesh empty;
    const C3DMesh copy(empty);
    EXPECT_TRUE(copy.name.empty());
    EXPECT_EQ(copy.positions.capacity(), 0u);
    EXPECT_EQ(copy.planeQuads.capacity(), 0u);
    EXPECT_EQ(copy.secondU32s.capacity(), 0u);
    EXPECT_EQ(copy.flags, 0u);
    EXPECT_EQ(copy.boxRows[0][0], 0.0f);

    // The target starts full, so an assignment that skipped empty source arrays would leave the
    // old positions behind.
    C3DMesh assigned = FilledMesh();
    assigned = empty;
    EXPECT_TRUE(assigned.positions.empty());
    assigned = FilledMesh();
    // The reference makes source and target the same object. An assignment that cleared its arrays
    // before reading the source would end with 0 positions instead of 4.
    const C3DMesh& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.positions.size(), 4u);
    EXPECT_EQ(assigned.name, "crate");
}

TEST(C3DLightRecord, DefaultsAndCopyLinksUnderTheSourceParent)
{
    const C3DLight light;
    EXPECT_EQ(light.type, 1u);
    EXPECT_EQ(light.range0, 1.0f);
    EXPECT_EQ(light.range1, 0.0f);
    EXPECT_EQ(light.range2, 0.0f);
    EXPECT_EQ(light.angle, 0.0f);
    EXPECT_EQ(light.cosAngle, 1.0f);
    EXPECT_EQ(light.factor, 1.0f);
    EXPECT_EQ(light.reserved, 0u);
    EXPECT_EQ(light.colour2, C3DColor());
    EXPECT_TRUE(light.name.empty());

    C3DFrame parent;
    C3DLight source;
    source.frame.SetParent(&parent, false);
    const C3DVector at(1, 2, 3);
    source.frame.SetPosition(&parent, &at);
    source.name = "lamp";
    source.range2 = 0.5f;
    const C3DLight copy(source);
    EXPECT_EQ(copy.name, "lamp");
    EXPECT_EQ(copy.range2, 0.5f);
    // The copy's frame hangs under the same parent as the source's, so its position relative to
    // that parent is again (1, 2, 3).
    EXPECT_TRUE(parent.HasDescendant(&copy.frame, false));
    C3DVector got;
    copy.frame.GetPosition(&got, &parent);
    EXPECT_EQ(got.z, 3.0f);
}
} // namespace

namespace
{
struct LightFlagCase
{
    const char* name;
    u32 record;
    u32 light;
};

class C3DLightSetFlags : public ::testing::TestWithParam<LightFlagCase>
{
};

TEST_P(C3DLightSetFlags, RemapsTheRecordBits)
{
    CDbLight record;
    record.flags = GetParam().record;
    C3DLight light;
    C3DLight::Set(&record, &light);
    EXPECT_EQ(light.type, GetParam().light);
}

// In the first row 0x203 keeps its low 3 while 0x200 comes out as 0x3000; in the second, 0x400
// adds 0x4000 to that. In the third, two bits go in and one comes out: a bit without a counterpart
// disappears instead of passing through.
INSTANTIATE_TEST_SUITE_P(Flags, C3DLightSetFlags,
                         ::testing::Values(LightFlagCase{"KindsAndConstantAndLinear", 0x203, 0x3003},
                                           LightFlagCase{"LinearAndQuadratic", 0x600, 0x7000},
                                           LightFlagCase{"UnlistedBitDropped", 0x10000020, 0x20000000},
                                           LightFlagCase{"Bit40", 0x50, 0x110},
                                           LightFlagCase{"None", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(C3DLightSet, ColoursRangesAngleAndWorldFrame)
{
    CDbLight record;
    record.name = "spot";
    // The bytes run alpha, red, green, blue from the top: 0x80FF4020 gives a = 128/255 = 0.50196,
    // r = 1, g = 64/255 = 0.25098 and b = 32/255 = 0.12549.
    record.ambient = CColor(0x80FF4020);
    record.diffuse = CColor(0xFFFFFFFF);
    record.thirdColour = CColor(0x00FFFFFF);
    record.floats[0] = 0.0f;  // not positive: range0 kept
    record.floats[1] = 0.0f;  // not negative: range1 set
    record.floats[2] = -1.0f; // negative: range2 kept
    record.floats[3] = 0.5f;
    record.floats[4] = 0.5f;
    record.position = C3DVector(4, 5, 6);

    // The parent stands at x = 100 so that world and local positions differ: had Set taken the
    // record's position as relative to the parent, the world x below would be 104, not 4.
    C3DFrame parent;
    const C3DVector offset(100, 0, 0);
    parent.SetPosition(GetRootFrame(), &offset);
    C3DLight light;
    light.frame.SetParent(&parent, false);
    light.range0 = 7.0f;
    light.range1 = 3.0f;
    light.range2 = 2.0f;
    light.factor = 9.0f;
    C3DLight::Set(&record, &light);

    EXPECT_EQ(light.name, "spot");
    EXPECT_FLOAT_EQ(light.colour0.r, 1.0f);
    EXPECT_FLOAT_EQ(light.colour0.g, 0.2509804f);
    EXPECT_FLOAT_EQ(light.colour0.b, 0.1254902f);
    EXPECT_FLOAT_EQ(light.colour0.a, 0.5019608f);
    // White goes in and 0.5 comes out on all four channels, alpha included: this colour is halved,
    // while the other two are only scaled to 0 to 1.
    EXPECT_EQ(light.colour1, C3DColor(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(light.colour2, C3DColor(1.0f, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(light.range0, 7.0f);
    EXPECT_EQ(light.range1, 0.0f);
    EXPECT_EQ(light.range2, 2.0f);
    EXPECT_EQ(light.angle, 0.5f);
    EXPECT_FLOAT_EQ(light.cosAngle, 0.87758255f);
    EXPECT_EQ(light.factor, 4.0f);
    C3DVector world;
    light.frame.GetPosition(&world, GetRootFrame());
    EXPECT_FLOAT_EQ(world.x, 4.0f);
    EXPECT_FLOAT_EQ(world.z, 6.0f);

    // Comparisons with NaN are false, so a NaN does not count as positive either and range0 stays
    // at 7.
    record.floats[0] = std::nanf("");
    C3DLight::Set(&record, &light);
    EXPECT_EQ(light.range0, 7.0f);
}
} // namespace

// The Direct3D mesh draw loops on hand-filled pipeline arrays, on the null
// display's recording device: the material states, the faces drawn through
// the batch, the faces queued in the draw list and both clips.
#include "HwRendererFixture.h"

#include "graphics/Camera.h"
#include "render3d/MeshModeTraits.h"

#include <algorithm>
#include <bit>

namespace
{
// OR'd into a face's flags to have the loops skip that face. The skipped face still uses up its
// indices, colour indices and coordinate pairs, so in a group of three with the middle one marked,
// face 2 is still drawn from vertices 6 to 8.
constexpr u32 kFaceRejected = 0x40;

// The order within a test matters: SetVertex first, then MakeMesh, which derives the face flags
// from the vertex codes, and only then slot materials, tags or special colours, because MakeMesh
// overwrites materials and colours. The context keeps raw pointers into this fixture's vectors, so
// these must not be regrown between MakeMesh and the draw.
class MeshLoopsHwTest : public HwRendererFixture
{
protected:
    void SetUp() override
    {
        HwRendererFixture::SetUp();
        // With this set-up a point lands at (320 + 100 x / z, 240 + 50 y / z), its rhw is 1 / z,
        // and its depth runs from 0 at z = 10 to 1 at z = 100. A crossing is therefore
        // recognisable by its rhw: 0.1 on the near plane, 0.01 on the far one.
        const float centre[2] = {320.0f, 240.0f};
        camera.SetProjectionCenter(centre);
        const float scale[2] = {100.0f, 50.0f};
        camera.SetScale(scale);
        camera.SetNearPlane(10.0f);
        camera.SetFarPlane(100.0f);
    }

    // Vertex i at camera-space (x, y, z), projected by the camera when z > 0,
    // its clip code as the pipeline gives it.
    void SetVertex(u32 i, float x, float y, float z)
    {
        // The context's arrays are indexed but not grown, so i must lie within their allocated
        // size; a test with more vertices calls Allocate first.
        C3DRenderContext& c = context();
        c.viewPositions[i] = C3DViewPosition{x, y, z, 0.0f};
        u8 code = 0;
        // Both comparisons are strict: a vertex exactly at z = 10 or z = 100 counts as inside and
        // gets no code.
        if (z < camera.nearPlane)
            code |= kClipNear;
        if (z > camera.farPlane)
            code |= kClipFar;
        // Replaces the old code rather than adding to it, so a vertex can be set again. For z of
        // zero or less the screen vertex below keeps its former contents, and only the view
        // position and code are new.
        c.vertexFlags[i] = code;
        C3DScreenVertex& s = c.screenVertices[i];
        const C3DVector p(x, y, z);
        if (z > 0.0f)
            ProjectPoint(&camera, &s.x, &s.y, &s.depth, &s.rhw, &p);
    }

    // A mesh of `faces` faces over vertices 3f, 3f + 1, 3f + 2 (corner k of
    // face f is output vertex 3f + k and has the pairs (f, k) and (k, f)),
    // in groups of the given sizes. Face flags are the OR of the corners'
    // codes; colours are 0x01000000 × (corner + 1) + output vertex in the
    // diffuse, specular the diffuse's complement.
    void MakeMesh(std::vector<u16> groups)
    {
        // Indices are 16 bits wide, so three times the face count must stay within 65,536. No
        // groups at all is valid and leaves every array empty but for the sentinel.
        C3DRenderContext& c = context();
        u32 faces = 0;
        for (u16 n : groups)
            faces += n;
        mesh.faceCount = faces;
        mesh.materialSlotCount = static_cast<u32>(groups.size());
        mesh.facesPerSlot.assign(groups.begin(), groups.end());
        mesh.indices.clear();
        mesh.colourIndices.clear();
        texCoords0.clear();
        texCoords1.clear();
        // All vectors reach their final size before their data pointers go into the context below;
        // resizing one afterwards could leave the context pointing at freed memory.
        diffuse.assign(3 * std::size_t(faces), 0);
        specular.assign(3 * std::size_t(faces), 0);
        c.faceFlags.assign(faces, 0);
        for (u32 f = 0; f < faces; ++f)
            for (u32 k = 0; k < 3; ++k)
            {
                const u16 i = static_cast<u16>(3 * f + k);
                mesh.indices.push_back(i);
                mesh.colourIndices.push_back(i);
                // Example: corners coded near, none and far give a face flagged with both near and
                // far, even though no single corner has both.
                c.faceFlags[f] |= c.vertexFlags[i];
                // Every corner gets a colour of its own, so a wrong index shows up at once: face
                // 1, corner 2 is vertex 5, with diffuse 0x03000005 and specular 0xFCFFFFFA.
                diffuse[i] = 0x01000000u * (k + 1) + i;
                specular[i] = ~diffuse[i];
                texCoords0.emplace_back(float(f), float(k));
                texCoords1.emplace_back(float(k), float(f));
            }
        // Occupies the slot after the last index, which is where a full walk leaves indexCursor:
        // entry 15 for five faces.
        mesh.indices.push_back(kMeshIndexSentinel);
        c.faceFlagResult = c.faceFlags.data();
        c.colourSource = diffuse.data();
        c.secondColourSource = specular.data();
        c.texCoords0 = texCoords0.data();
        c.texCoords1 = texCoords1.data();
        // One null entry per group: until a test assigns materials, every group is drawn as one
        // without a material, in the rolling debug colour.
        c.slotMaterials.assign(groups.size(), nullptr);
        // The clips read the face at the cursors: the first one.
        c.indexCursor = mesh.indices.data();
        c.colourIndexCursor = mesh.colourIndices.data();
        c.faceFlagCursor = c.faceFlags.data();
    }

    // Faces drawn in front of the camera, all inside both planes.
    void MakeInsideMesh(std::vector<u16> groups)
    {
        u32 faces = 0;
        for (u16 n : groups)
            faces += n;
        // Depth grows by one per vertex from 20, so the faces stay inside the far plane only up to
        // vertex 80, at z = 100: 27 faces at most.
        for (u32 i = 0; i < 3 * faces; ++i)
            SetVertex(i, float(i % 7), float(i % 5), 20.0f + float(i));
        // Has to come after the loop above, since the face flags are gathered from the codes
        // SetVertex has just written.
        MakeMesh(std::move(groups));
    }

    // The device calls since the last clearing, in order.
    std::vector<std::string> Log() const { return DeviceCallLog(display.calls, true); }

    C3DCamera camera;
    C3DMesh mesh;
    // The context's colour and coordinate pointers refer to these four vectors, so a test may
    // change an element in place after MakeMesh and the next draw sees it.
    std::vector<u32> diffuse;
    std::vector<u32> specular;
    std::vector<C2DVector> texCoords0;
    std::vector<C2DVector> texCoords1;
    // MakeTexture records the address of each texture it fills and TearDown releases the surfaces
    // through it. As members these outlive TearDown, which a local of the test body would not.
    CNamedSurface alphaTexture; // eight bits of alpha
    CNamedSurface keyTexture;   // one bit
    CNamedSurface plainTexture; // none
};

// ---------------------------------------------------------------- material states

struct MaterialCase
{
    const char* name;
    int texture; // 0 none, 1 plain, 2 one-bit alpha, 3 eight-bit alpha; -1 no material
    u32 flags;
    // False clears kCapsDeferTranslucent before the call, so that a translucent material gets
    // device states instead of being left for the draw list.
    bool queueTranslucent;
    u8 zEnable;
    u8 modulate;
    // The answer of SetMaterialStateHw: 1 when the states are set and the faces go to the batch, 2
    // when the faces are to be queued and the device is left alone.
    u32 code;
    std::vector<std::string> log; // empty for code 2
    u8 useColour;
    u8 useAlphaOnly;
    // Compared only when useColour or useAlphaOnly is set; in the other rows the zero is a filler.
    u32 colour;
};

// GoogleTest prints a parameter through this operator, so a failing case shows its name instead of
// the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const MaterialCase& c) { return os << c.name; }

class MaterialStateTest : public MeshLoopsHwTest, public ::testing::WithParamInterface<MaterialCase>
{
};

// D3D values: ZENABLE 7, ZWRITEENABLE 14, ALPHATESTENABLE 15, SRCBLEND 19,
// DESTBLEND 20, ALPHAREF 24, ALPHAFUNC 25, ALPHABLENDENABLE 27; COLOROP 1,
// ALPHAOP 4; SELECTARG1 2, SELECTARG2 3, MODULATE 4, MODULATE2X 5; ZERO 1,
// ONE 2, INVSRCCOLOR 4; GREATEREQUAL 7.
const MaterialCase kMaterialCases[] = {
    {"NoMaterial", -1, 0, true, 1, 0, 1, {"TSS 0:1=3", "RS 15=0", "RS 27=0"}, 1, 0, 0x102030},
    {"TranslucentQueued", 1, kMaterialColoured, true, 1, 0, 2, {}, 0, 0, 0},
    {"EightBitAlphaQueued", 3, kMaterialAdditive, true, 1, 0, 2, {}, 0, 0, 0},
    {"Untextured", 0, 0, true, 1, 0, 1, {"TSS 0:1=3", "RS 27=0", "RS 15=0"}, 0, 0, 0},
    {"AdditiveTinted",
     1,
     kMaterialAdditive | kMaterialColoured,
     true,
     1,
     0,
     1,
     {"TEX 0", "TSS 0:1=5", "RS 27=1", "RS 19=2", "RS 20=2", "RS 14=0", "RS 7=1"},
     1,
     0,
     0x7FFF3F00},
    {"AdditiveAndSubtractiveIsAdditive",
     1,
     kMaterialAdditive | kMaterialSubtractive,
     true,
     0,
     0,
     1,
     {"TEX 0", "TSS 0:1=2", "RS 27=1", "RS 19=2", "RS 20=2", "RS 14=0", "RS 7=0"},
     0,
     0,
     0},
    {"Subtractive",
     1,
     kMaterialSubtractive,
     true,
     1,
     0,
     1,
     {"TEX 0", "TSS 0:1=2", "RS 27=1", "RS 19=1", "RS 20=4", "RS 14=0", "RS 7=1"},
     0,
     0,
     0},
    {"PlainModulated",
     1,
     0,
     true,
     1,
     1,
     1,
     {"TEX 0", "RS 27=0", "RS 14=1", "RS 7=1", "TSS 0:1=4", "RS 15=0"},
     0,
     0,
     0},
    {"PlainWithoutDepth", 1, 0, true, 0, 0, 1, {"TEX 0", "RS 27=0", "RS 14=0", "RS 7=0", "TSS 0:1=2", "RS 15=0"}, 0, 0,
     0},
    {"OneBitAlphaIsNone", 2, 0, true, 1, 0, 1, {"TEX 0", "RS 27=0", "RS 14=1", "RS 7=1", "TSS 0:1=2", "RS 15=0"}, 0, 0,
     0},
    {"ColourKeyed",
     2,
     kMaterialColourKey,
     true,
     1,
     0,
     1,
     {"TEX 0", "RS 27=0", "RS 14=1", "RS 7=1", "TSS 0:1=2", "RS 27=0", "TSS 0:4=4", "RS 15=1", "RS 24=1", "RS 25=7"},
     0,
     1,
     0xFFFFFFFF},
};

TEST_P(MaterialStateTest, SetsTheCaseStatesInOrderAndAnswersTheCode)
{
    const MaterialCase& p = GetParam();
    MakeTexture(plainTexture, kPixelFormatR5G6B5);
    MakeTexture(keyTexture, kPixelFormatA1R5G5B5);
    MakeTexture(alphaTexture, kPixelFormatA8R8G8B8);
    CNamedSurface* textures[] = {nullptr, &plainTexture, &keyTexture, &alphaTexture};
    CMaterial material;
    material.flags = p.flags;
    // The second colour is the one that tints. Converted with truncation, alpha 0.5 gives 127
    // (7F), red 1.0 gives FF and green 0.25 gives 63 (3F), hence 0x7FFF3F00 in the tinted additive
    // row.
    material.colours[1] = C3DColor(1.0f, 0.25f, 0.0f, 0.5f);
    material.texture = p.texture >= 0 ? textures[p.texture] : nullptr;
    CDeviceState& state = renderer->deviceState;
    if (!p.queueTranslucent)
        state.capsFlags &= ~kCapsDeferTranslucent;
    state.zEnable = p.zEnable;
    state.modulateTexture = p.modulate;
    CVertexBatch& batch = renderer->batch;
    // The flag starts at 1 for a queued case and must still be 1 afterwards. It starts at 0 for
    // the others, so a 1 found there was written by the call.
    batch.useColour = p.code == 2 ? 1 : 0; // a queued material changes nothing
    // Drops what creating the textures recorded, so that the log compared below holds this one
    // call's work alone.
    display.ClearCalls();

    EXPECT_EQ(state.SetMaterialStateHw(&batch, p.texture >= 0 ? &material : nullptr, 5, 6), p.code);
    // The whole sequence is compared, so order and repeats count: the colour-keyed row expects
    // blending switched off twice, once with the plain states and once with its own.
    EXPECT_EQ(Log(), p.log);
    if (p.code == 1)
    {
        EXPECT_EQ(batch.useColour, p.useColour);
        EXPECT_EQ(batch.useAlphaOnly, p.useAlphaOnly);
        if (p.useColour || p.useAlphaOnly)
        {
            EXPECT_EQ(batch.colour, p.colour);
        }
    }
    else
    {
        EXPECT_EQ(batch.useColour, 1);
    }
}

// GoogleTest needs the generated names to be unique and made of letters, digits and underscores,
// which binds the name field of every new row.
INSTANTIATE_TEST_SUITE_P(Cases, MaterialStateTest, ::testing::ValuesIn(kMaterialCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshLoopsHwTest, GroupsWithoutMaterialRollTheDebugColourAndWrap)
{
    MakeInsideMesh({1, 1});
    // The start is 0xFFEFDFDF. The step of 0x102030 is added before use and wraps past 32 bits, so
    // group 0 gets 0x0000000F and group 1 gets 0x0010203F. The mode carries vertex diffuse, yet
    // the debug colour replaces it.
    renderer->deviceState.debugColour = 0xFFFFFFFFu - 0x102030u + 0x10u;
    renderer->DrawMeshesHw<0x20001>(&camera, &mesh);
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    for (const C3DTLVertex& v : drawn[0])
        EXPECT_EQ(v.diffuse, 0x0000000Fu);
    for (const C3DTLVertex& v : drawn[1])
        EXPECT_EQ(v.diffuse, 0x0010203Fu);
}

TEST_F(MeshLoopsHwTest, TranslucentWithoutQueueingIsDrawnAfterTheTranslucentStates)
{
    MakeTexture(plainTexture, kPixelFormatR5G6B5);
    MakeInsideMesh({1});
    CMaterial material;
    material.flags = kMaterialColoured;
    material.texture = &plainTexture;
    // Assigned after MakeInsideMesh, which fills the slots with null; in the other order the group
    // would be drawn without a material.
    context().slotMaterials[0] = &material;
    renderer->deviceState.capsFlags &= ~kCapsDeferTranslucent;
    renderer->DrawMeshesHw<0x1>(&camera, &mesh);
    EXPECT_TRUE(context().drawListFaces.empty());
    ASSERT_EQ(Drawn().size(), 1u);
    // The translucent set-up ran first (its blend factors), then the plain
    // case switched blending off again.
    const auto log = Log();
    // Log() builds a new vector on each call, so both searches must run on this one copy for their
    // iterators to be comparable.
    const auto first = std::find(log.begin(), log.end(), "RS 27=1");
    const auto off = std::find(log.begin(), log.end(), "RS 27=0");
    EXPECT_NE(first, log.end());
    EXPECT_GT(off, first);
}

// ---------------------------------------------------------------- the twelve loops

class LoopModeTest : public MeshLoopsHwTest, public ::testing::WithParamInterface<u32>
{
protected:
    template <u32 Mode> void Run() { renderer->DrawMeshesHw<Mode>(&camera, &mesh); }
    void RunMode(u32 mode)
    {
        // The mode is a template argument, so a run-time parameter has to be mapped by hand. Mode
        // 0 takes the default branch; any other value added to the instantiation list needs its
        // own case, or the plain loop would run against expectations for other attributes.
        switch (mode)
        {
        case 0x20000: return Run<0x20000>();
        case 0x40000: return Run<0x40000>();
        case 0x60000: return Run<0x60000>();
        case 0x1: return Run<0x1>();
        case 0x20001: return Run<0x20001>();
        case 0x40001: return Run<0x40001>();
        case 0x60001: return Run<0x60001>();
        case 0x3: return Run<0x3>();
        case 0x20003: return Run<0x20003>();
        case 0x40003: return Run<0x40003>();
        case 0x60003: return Run<0x60003>();
        default: return renderer->DrawMeshesHw(&camera, &mesh);
        }
    }
};

TEST_P(LoopModeTest, CarriesTheModesAttributesDefaultsTheRestAndMovesItsCursors)
{
    const u32 mode = GetParam();
    // Example: 0x20001 carries the diffuse colour and the first coordinate pair, nothing else, and
    // its queued faces get attribute bits 1 and 4.
    const bool hasDiffuse = mode & kMeshModeDiffuse, hasSpecular = mode & kMeshModeSpecular;
    const bool has0 = mode & kMeshModeTexCoords0, has1 = mode & kMeshModeTexCoords1;
    // Group 0 drawn (untextured), three faces, the middle one rejected;
    // group 1 queued (translucent), two faces.
    MakeInsideMesh({3, 2});
    context().faceFlags[1] |= kFaceRejected;
    context().faceFlags[3] |= 0x3; // screen-side codes travel in the records
    CMaterial untextured, translucent;
    translucent.flags = kMaterialColoured;
    context().slotMaterials = {&untextured, &translucent};
    context().faceTag = 11;
    context().drawTag = 12;
    // Stale attributes in the batch slots must not reach the device.
    for (C3DTLVertex& v : renderer->batch.vertices)
        if (&v - renderer->batch.vertices < 16)
            v = C3DTLVertex{0, 0, 0, 0, 0x12345678, 0x9ABCDEF0, 7, 7, 7, 7};
    context().colourIndexCursor = nullptr; // set only by the colour loops
    // Modes with coordinates advance these context pointers themselves, so the starting values are
    // kept for the comparison at the end.
    const C2DVector* start0 = context().texCoords0;
    const C2DVector* start1 = context().texCoords1;

    RunMode(mode);

    const auto drawn = Drawn();
    // Both drawn faces arrive in a single draw call: a rejected face in the middle of a group does
    // not split the batch.
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].size(), 6u);
    const u32 facesDrawn[2] = {0, 2};
    for (u32 j = 0; j < 2; ++j)
        for (u32 k = 0; k < 3; ++k)
        {
            const C3DTLVertex& v = drawn[0][3 * j + k];
            // For the second drawn face f is 2, so its corners are vertices 6, 7 and 8; a loop
            // that failed to step over the rejected face would deliver 3, 4 and 5.
            const u32 f = facesDrawn[j], i = 3 * f + k;
            const C3DScreenVertex& s = context().screenVertices[i];
            EXPECT_EQ(v.x, s.x);
            EXPECT_EQ(v.rhw, s.rhw);
            // An attribute the mode does not carry must arrive as its default, opaque white here,
            // black specular and zero pairs below, and not as the stale values planted in the
            // batch.
            EXPECT_EQ(v.diffuse, hasDiffuse ? diffuse[i] : 0xFFFFFFFFu);
            EXPECT_EQ(v.specular, hasSpecular ? specular[i] : 0u);
            // The two sets hold the same numbers swapped, so mixing them up is visible: face 2,
            // corner 1 has (2, 1) in the first set and (1, 2) in the second.
            EXPECT_EQ(v.tu0, has0 ? float(f) : 0.0f);
            EXPECT_EQ(v.tv0, has0 ? float(k) : 0.0f);
            EXPECT_EQ(v.tu1, has1 ? float(k) : 0.0f);
            EXPECT_EQ(v.tv1, has1 ? float(f) : 0.0f);
        }
    const auto& faces = context().drawListFaces;
    ASSERT_EQ(faces.size(), 2u);
    for (u32 j = 0; j < 2; ++j)
    {
        const C3DDrawListFace& face = faces[j];
        // The queued group holds faces 3 and 4 of the mesh, while their records count vertices
        // from the start of the draw list: 0 and 3.
        const u32 f = 3 + j;
        // One bit for each attribute over whatever mode 0 has: 1 diffuse, 2 specular, 4 and 8 for
        // the two coordinate pairs. Mode 0x60003 adds all four.
        EXPECT_EQ(face.attributes, CMeshModeTraits<0>::kAttributes | (hasDiffuse ? 1u : 0u) |
                                       (hasSpecular ? 2u : 0u) | (has0 ? 4u : 0u) | (has1 ? 8u : 0u));
        EXPECT_EQ(face.faceFlags, f == 3 ? 0x3u : 0u);
        EXPECT_EQ(face.vertexCount, 3u);
        EXPECT_EQ(face.firstVertex, 3 * j);
        EXPECT_EQ(face.material, &translucent);
        EXPECT_EQ(face.faceTag, 11u);
        EXPECT_EQ(face.drawTag, 12u);
        for (u32 k = 0; k < 3; ++k)
        {
            const C3DDrawListVertex& v = context().drawListVertices[3 * j + k];
            const u32 i = 3 * f + k;
            EXPECT_EQ(v.z, context().screenVertices[i].depth);
            EXPECT_EQ(v.diffuse, hasDiffuse ? diffuse[i] : 0xFFFFFFFFu);
            EXPECT_EQ(v.specular, hasSpecular ? specular[i] : 0u);
            EXPECT_EQ(v.tu0, has0 ? float(f) : 0.0f);
            EXPECT_EQ(v.tv1, has1 ? float(f) : 0.0f);
        }
    }
    // Five faces of three indices: drawn, rejected and queued faces all move the cursors by the
    // same amount.
    EXPECT_EQ(context().indexCursor, mesh.indices.data() + 15);
    EXPECT_EQ(context().faceFlagCursor, context().faceFlags.data() + 5);
    // The cursor was set to null before the run, so 15 entries past the start shows that the loop
    // began from the mesh's own colour indices; a mode without colours must leave the null
    // untouched.
    EXPECT_EQ(context().colourIndexCursor,
              hasDiffuse || hasSpecular ? mesh.colourIndices.data() + 15 : nullptr);
    EXPECT_EQ(context().texCoords0, has0 ? start0 + 15 : start0);
    EXPECT_EQ(context().texCoords1, has1 ? start1 + 15 : start1);
}

INSTANTIATE_TEST_SUITE_P(Modes, LoopModeTest,
                         ::testing::Values(0u, 0x20000u, 0x40000u, 0x60000u, 0x1u, 0x20001u, 0x40001u, 0x60001u, 0x3u,
                                           0x20003u, 0x40003u, 0x60003u),
                         [](const auto& info)
                         {
                             // Room enough for any 32-bit mode: four letters, at most eight
                             // hexadecimal digits and the terminator make 13.
                             char name[16];
                             std::snprintf(name, sizeof name, "Mode%X", info.param);
                             return std::string(name);
                         });

TEST_F(MeshLoopsHwTest, NoGroupDrawsNothingAndLeavesTheBatchButAnEmptyGroupFlushes)
{
    MakeInsideMesh({});
    CVertexBatch& batch = renderer->batch;
    const float p[4] = {1, 2, 3, 4};
    // Leaves one vertex and a flag pending in the batch, by which the two draws below can be told
    // apart: the first must keep both, the second must flush them.
    batch.BeginPrimitive(0x8);
    batch.AddVertex(p);
    renderer->DrawMeshesHw<0x20001>(&camera, &mesh);
    EXPECT_EQ(batch.Count(), 1u);
    EXPECT_EQ(batch.primitiveFlags, 0x8u);

    // One group of zero faces, as opposed to no group at all. Entering the group is enough to
    // flush the batch, even though it adds no vertex.
    MakeInsideMesh({0});
    renderer->DrawMeshesHw<0x20001>(&camera, &mesh);
    EXPECT_EQ(batch.Count(), 0u);
    EXPECT_EQ(batch.primitiveFlags, 0u);
    // The recorded calls were not cleared between the two draws, so a count of one also shows that
    // the first draw sent nothing.
    ASSERT_EQ(Drawn().size(), 1u); // what the batch held
}

TEST_F(MeshLoopsHwTest, FaceTagsSplitADrawnGroupAndRekeyAQueuedOne)
{
    MakeInsideMesh({3, 3});
    CMaterial untextured, translucent;
    translucent.flags = kMaterialColoured;
    context().slotMaterials = {&untextured, &translucent};
    // Group 0 has tags 7, 7, 9: the change at face 2 flushes face 0 and sets the material states
    // once more. Group 1 has 5, 5, 7: its faces are queued, so a change there only alters the tag
    // that the next record stores.
    u32 tags[6] = {7, 7, 9, 5, 5, 7};
    context().faceTags = tags;
    context().faceFlags[1] |= kFaceRejected; // compared all the same
    context().faceFlags[4] |= kFaceRejected;
    renderer->DrawMeshesHw<0x1>(&camera, &mesh);

    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].size(), 3u); // face 0
    EXPECT_EQ(drawn[1].size(), 3u); // face 2, after the states again
    const auto log = Log();
    // Both come from the untextured group, one for each tag run; the queued group sets no state.
    EXPECT_EQ(std::count(log.begin(), log.end(), "RS 27=0"), 2);
    const auto& faces = context().drawListFaces;
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].faceTag, 5u);
    EXPECT_EQ(faces[1].faceTag, 7u);
    // The context would otherwise keep a pointer to this function's local array after it returns.
    context().faceTags = nullptr;
}

TEST_F(MeshLoopsHwTest, AQueuedFacesKeyIsTheSumTimesAThird)
{
    MakeInsideMesh({1});
    for (u32 i = 0; i < 3; ++i)
        context().screenVertices[i].rhw = 0.1f;
    CMaterial translucent;
    translucent.flags = kMaterialColoured;
    context().slotMaterials = {&translucent};
    renderer->DrawMeshesHw(&camera, &mesh);
    ASSERT_EQ(context().drawListFaces.size(), 1u);
    // Compared bit by bit, since EXPECT_FLOAT_EQ would accept the neighbouring value. The sum of
    // three 0.1f rounds to 0x3E99999A; times the float nearest to a third it gives 0x3DCCCCCE,
    // whereas dividing by 3 would give 0x3DCCCCCD.
    EXPECT_EQ(std::bit_cast<u32>(context().drawListFaces[0].depthKey), 0x3dccccceu);
}

TEST_F(MeshLoopsHwTest, AGroupLargerThanTheBatchDrawsEveryTriangle)
{
    // 30,000 faces over 3,000 vertices: 90,000 list vertices in one group.
    constexpr u32 kFaces = 30000, kVertices = 3000;
    C3DRenderContext& c = context();
    // Has to precede SetVertex, which writes into these arrays without growing them.
    c.Allocate(kVertices, kFaces, kVertices, 0);
    for (u32 i = 0; i < kVertices; ++i)
        SetVertex(i, float(i % 3), float(i / 3), 20.0f);
    mesh.faceCount = kFaces;
    mesh.materialSlotCount = 1;
    mesh.facesPerSlot = {static_cast<u16>(kFaces)};
    for (u32 f = 0; f < kFaces; ++f)
        for (u32 k = 0; k < 3; ++k)
        {
            // The remainder keeps the index within 16 bits and the vertex array: face 1000 uses
            // vertices 0 to 2 again. The coordinate pairs are stored per face corner instead, so
            // tu0 still names the face.
            mesh.indices.push_back(static_cast<u16>((3 * f + k) % kVertices));
            mesh.colourIndices.push_back(static_cast<u16>((3 * f + k) % kVertices));
            texCoords0.emplace_back(float(f), float(k));
        }
    diffuse.assign(kVertices, 0xFF336699u);
    c.faceFlags.assign(kFaces, 0);
    c.faceFlagResult = c.faceFlags.data();
    c.colourSource = diffuse.data();
    c.texCoords0 = texCoords0.data();
    c.slotMaterials.assign(1, nullptr);
    renderer->DrawMeshesHw<0x20001>(&camera, &mesh);
    std::size_t vertices = 0;
    for (const auto& list : Drawn())
    {
        // The batch may only be flushed between triangles; a split inside one would leave a list
        // whose length is no multiple of three.
        EXPECT_EQ(list.size() % 3, 0u);
        vertices += list.size();
        // Each triangle is one face: the pairs (f, 0), (f, 1), (f, 2).
        for (std::size_t t = 0; t + 2 < list.size(); t += 3)
        {
            EXPECT_EQ(list[t].tu0, list[t + 2].tu0);
            EXPECT_EQ(list[t + 2].tv0, 2.0f);
        }
    }
    // All 90,000 vertices must arrive across the draws, so none is lost where a full batch is
    // emptied.
    EXPECT_EQ(vertices, 3u * kFaces);
}

// ---------------------------------------------------------------- the immediate clip

TEST_F(MeshLoopsHwTest, ACrossingOfTheNearPlaneIsMeasuredFromThePreviousCorner)
{
    // Previous corner (0, 0, 5), current (30, -15, 20): t = 1/3, the point
    // (10, -5, 10) with rhw 0.1. Colours (255, 0, 0, 255) to (0, 255, 0, 0)
    // at t = 1/2 would be 127s; here at 1/3 they are checked by the rule.
    SetVertex(0, 30.0f, -15.0f, 20.0f);
    SetVertex(1, 0.0f, 30.0f, 20.0f);
    SetVertex(2, 0.0f, 0.0f, 5.0f);
    MakeMesh({1});
    // Set after MakeMesh, which writes its own colours. Corner 2 is the previous corner of the
    // first edge walked, corner 0 the current one.
    diffuse[2] = 0xFF0000FFu;
    diffuse[0] = 0x00FF0000u;
    renderer->ClipFaceToBatchHw<0x20000>(&camera);
    CVertexBatch& batch = renderer->batch;
    ASSERT_EQ(batch.Count(), 6u); // N20, c0, c1, N12 as two triangles
    const C3DTLVertex& n = batch.vertices[0];
    // The crossing (10, -5, 10) has x / z = 1 and y / z = -0.5, which puts it at 420 and 215 on
    // the screen.
    EXPECT_FLOAT_EQ(n.x, camera.scaleX + camera.centerX);
    EXPECT_FLOAT_EQ(n.y, camera.centerY - 0.5f * camera.scaleY);
    EXPECT_FLOAT_EQ(n.rhw, 0.1f);
    EXPECT_NEAR(n.z, 0.0f, 1e-6f);
    // 255 × 2/3 = 170 and 255 × 1/3 = 85, each truncated.
    const C3DColor c = ColorARGBToC3DColor(0xFF0000FFu) +
                       (ColorARGBToC3DColor(0x00FF0000u) - ColorARGBToC3DColor(0xFF0000FFu)).Scale(1.0f / 3.0f);
    // Computed with the same conversions rather than written out: 170 and 85 are whole numbers,
    // and a small float error before truncation could take either down by one.
    u32 expected = 0;
    C3DColorToARGB(&expected, c);
    EXPECT_EQ(n.diffuse, expected);
    EXPECT_EQ(batch.vertices[1].diffuse, 0x00FF0000u); // c0 copied
    EXPECT_EQ(batch.primitiveFlags, u32(kClipNear));
}

TEST_F(MeshLoopsHwTest, InterpolatedColoursAreTruncatedNotRounded)
{
    SetVertex(0, 0.0f, 0.0f, 15.0f); // current, inside
    SetVertex(1, 1.0f, 0.0f, 15.0f);
    SetVertex(2, 0.0f, 0.0f, 5.0f); // previous, nearer: t = 1/2
    MakeMesh({1});
    diffuse[2] = 0xFF0000FFu;
    diffuse[0] = 0x00FF0000u;
    specular[2] = 0xFF0000FFu;
    specular[0] = 0x00FF0000u;
    renderer->ClipFaceToBatchHw<0x60000>(&camera);
    // Halfway between 255 and 0 is 127.5, which truncates to 7F in alpha, red and blue; rounding
    // would give 80. Green is zero at both ends.
    EXPECT_EQ(renderer->batch.vertices[0].diffuse, 0x7F7F007Fu);
    EXPECT_EQ(renderer->batch.vertices[0].specular, 0x7F7F007Fu);
}

TEST_F(MeshLoopsHwTest, AFarCrossingGivesTwoTrianglesInTheFanOrder)
{
    SetVertex(0, 0.0f, 0.0f, 20.0f);
    SetVertex(1, 1.0f, 0.0f, 30.0f);
    SetVertex(2, 1.0f, 1.0f, 200.0f); // beyond
    MakeMesh({1});
    renderer->ClipFaceToBatchHw<0x1>(&camera);
    CVertexBatch& batch = renderer->batch;
    ASSERT_EQ(batch.Count(), 6u);
    const C3DTLVertex* v = batch.vertices;
    // (F20, c0, c1), (c1, F20, F12).
    EXPECT_FLOAT_EQ(v[0].rhw, 0.01f);
    // Exact equality, because a kept corner is copied from the screen vertices and not projected
    // again.
    EXPECT_EQ(v[1].x, context().screenVertices[0].x);
    EXPECT_EQ(v[2].x, context().screenVertices[1].x);
    // The second triangle starts with the corner added last, goes back to the fan's first and then
    // takes the new one; four corners become six list vertices this way.
    EXPECT_EQ(v[3].x, v[2].x);
    EXPECT_EQ(v[4].x, v[0].x);
    EXPECT_FLOAT_EQ(v[5].rhw, 0.01f);
    EXPECT_NEAR(v[5].z, 1.0f, 1e-5f);
    // The pairs interpolated from the previous corner: F20 from (0, 2)
    // toward (0, 0), t = (100 - 200) / (20 - 200).
    EXPECT_FLOAT_EQ(v[0].tv0, 2.0f + (0.0f - 2.0f) * (100.0f - 200.0f) / (20.0f - 200.0f));
}

TEST_F(MeshLoopsHwTest, ACornerEachSideGivesFiveCornersNearBeforeFar)
{
    SetVertex(0, 0.0f, 0.0f, 5.0f);   // nearer
    SetVertex(1, 1.0f, 0.0f, 50.0f);  // inside
    SetVertex(2, 1.0f, 1.0f, 200.0f); // beyond
    MakeMesh({1});
    renderer->ClipFaceToBatchHw<0x60003>(&camera);
    CVertexBatch& batch = renderer->batch;
    // The edge from corner 2 to corner 0 runs from z = 200 to z = 5 and so yields a point on each
    // plane. Five corners make three triangles, or nine list vertices, although only corner 1
    // itself survives.
    ASSERT_EQ(batch.Count(), 9u);
    // F20, N20, N01, c1, F12: (F20, N20, N01), (N01, F20, c1), (c1, F20, F12).
    const float expected[9] = {0.01f, 0.1f, 0.1f, 0.1f, 0.01f, 1.0f / 50.0f, 1.0f / 50.0f, 0.01f, 0.01f};
    for (u32 i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(batch.vertices[i].rhw, expected[i]) << i;
}

TEST_F(MeshLoopsHwTest, AFaceWhollyBeyondAddsNothingButItsFlags)
{
    for (u32 i = 0; i < 3; ++i)
        SetVertex(i, float(i), 0.0f, 500.0f);
    MakeMesh({1});
    renderer->ClipFaceToBatchHw<0x20001>(&camera);
    EXPECT_EQ(renderer->batch.Count(), 0u);
    // The flags are merged even when no triangle results, so an empty batch can still carry a clip
    // flag.
    EXPECT_EQ(renderer->batch.primitiveFlags, u32(kClipFar));
}

// ---------------------------------------------------------------- the deferred clip

struct QueueClipCase
{
    const char* name;
    // Measured against the near plane at 10 and the far plane at 100, one depth per corner.
    float z[3];
    // Per emitted vertex: -1 for a crossing, else the corner it copies.
    std::vector<int> order;
};

std::ostream& operator<<(std::ostream& os, const QueueClipCase& c) { return os << c.name; }

class QueueClipTest : public MeshLoopsHwTest, public ::testing::WithParamInterface<QueueClipCase>
{
};

// The walk starts with the edge from corner 2 to corner 0. With only corner 0 out it meets a
// crossing on 2-0, another on 0-1, then keeps corners 1 and 2. With corners 0 and 1 out, edge 0-1
// gives nothing and a triangle remains.
const QueueClipCase kQueueClipCases[] = {
    {"Corner0Out", {5, 20, 30}, {-1, -1, 1, 2}},
    {"Corner1Out", {20, 5, 30}, {0, -1, -1, 2}},
    {"Corner2Out", {20, 30, 5}, {-1, 0, 1, -1}},
    {"Corners0And1Out", {5, 6, 30}, {-1, -1, 2}},
    {"NearAndFarIsNearOnly", {5, 20, 500}, {-1, -1, 1, 2}},
};

TEST_P(QueueClipTest, CutsAtOnePlaneFromTheInsideCorner)
{
    const QueueClipCase& p = GetParam();
    for (u32 i = 0; i < 3; ++i)
        SetVertex(i, 10.0f * float(i), 1.0f, p.z[i]);
    MakeMesh({1});
    // Greys of 40, 110 and 180 under a fixed alpha: each fits in its byte, so the multiplication
    // carries nothing into the next one.
    for (u32 i = 0; i < 3; ++i)
        diffuse[i] = 0x80000000u | (0x010101u * (40u + 70u * i));
    CMaterial material;
    renderer->ClipNearFarHw<0x20001>(&camera, &material, 9);
    ASSERT_EQ(context().drawListFaces.size(), 1u);
    const C3DDrawListFace& face = context().drawListFaces[0];
    ASSERT_EQ(face.vertexCount, p.order.size());
    // Bit 1 for the diffuse colour and bit 4 for the first pair, as mode 0x20001 carries them.
    EXPECT_EQ(face.attributes, 0x5u);
    EXPECT_EQ(face.faceTag, 9u);
    EXPECT_EQ(face.material, &material);
    float sum = 0.0f;
    for (u32 j = 0; j < p.order.size(); ++j)
    {
        const C3DDrawListVertex& v = context().drawListVertices[j];
        sum += v.rhw;
        if (p.order[j] < 0)
        {
            // Each crossing lies on the near plane, also in the row that has a corner beyond the
            // far one.
            EXPECT_FLOAT_EQ(v.rhw, 0.1f) << j;
            EXPECT_NEAR(v.z, 0.0f, 1e-6f);
        }
        else
        {
            const u32 k = static_cast<u32>(p.order[j]);
            EXPECT_EQ(v.x, context().screenVertices[k].x) << j;
            EXPECT_EQ(v.z, context().screenVertices[k].depth) << j; // a far corner stays unclipped
            EXPECT_EQ(v.diffuse, diffuse[k]) << j;
            EXPECT_EQ(v.tv0, float(k));
        }
        EXPECT_EQ(v.specular, 0u); // not carried
    }
    // The key is the mean over the vertices left after the cut, three or four of them. For depths
    // 5, 20 and 30 it is (0.1 + 0.1 + 0.05 + 0.0333) / 4, about 0.0708.
    EXPECT_FLOAT_EQ(face.depthKey, sum / float(p.order.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, QueueClipTest, ::testing::ValuesIn(kQueueClipCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshLoopsHwTest, AnEdgeMetEitherWayGivesTheSameQueuedPoint)
{
    // Faces (0, 1, 2) and (3, 5, 4) share the crossing edge from an inside
    // corner to a nearer one, walked in opposite directions.
    SetVertex(0, 3.0f, 7.0f, 40.0f);
    SetVertex(1, -11.0f, 2.0f, 3.0f);
    SetVertex(2, 5.0f, 5.0f, 60.0f);
    SetVertex(3, 3.0f, 7.0f, 40.0f);
    SetVertex(4, -11.0f, 2.0f, 3.0f);
    SetVertex(5, 5.0f, 5.0f, 60.0f);
    MakeMesh({2});
    // Reversing the second face after MakeMesh leaves its flags valid, since they are the OR over
    // the same three vertices.
    mesh.indices = {0, 1, 2, 3, 5, 4, kMeshIndexSentinel};
    CMaterial translucent;
    translucent.flags = kMaterialColoured;
    context().slotMaterials = {&translucent};
    renderer->DrawMeshesHw(&camera, &mesh);
    const auto& v = context().drawListVertices;
    ASSERT_EQ(context().drawListFaces.size(), 2u);
    // Face 0: c0, I(0→1), I(2→1), c2; face 1: I(3→4), c3, c5, I(5→4). The
    // edge 0-1 is walked inward in face 0 and outward in face 1 (3-4).
    ASSERT_EQ(v.size(), 8u);
    // Exact equality holds because the queued clip measures each crossing from the inside corner,
    // so both faces do the same arithmetic. Measured from the previous corner, as in the immediate
    // clip, the two results could differ in the last bit and open a gap along the shared edge.
    EXPECT_EQ(v[1].x, v[4].x);
    EXPECT_EQ(v[1].y, v[4].y);
    EXPECT_EQ(v[2].x, v[7].x);
    EXPECT_EQ(v[2].y, v[7].y);
}

TEST_F(MeshLoopsHwTest, AQueuedFaceWhollyOutsideIsNotRecorded)
{
    for (u32 i = 0; i < 3; ++i)
        SetVertex(i, float(i), 0.0f, 2.0f);
    MakeMesh({1});
    renderer->ClipNearFarHw<0x60003>(&camera, nullptr, 0);
    // Neither a face record nor loose vertices may remain, as later records find their vertices by
    // position in the shared list.
    EXPECT_TRUE(context().drawListFaces.empty());
    EXPECT_TRUE(context().drawListVertices.empty());
}

TEST_F(MeshLoopsHwTest, KeptCornersKeepEveryColourByte)
{
    SetVertex(0, 0.0f, 0.0f, 5.0f);
    SetVertex(1, 1.0f, 0.0f, 20.0f);
    SetVertex(2, 1.0f, 1.0f, 30.0f);
    MakeMesh({1});
    CMaterial material;
    for (u32 b = 0; b < 256; ++b)
    {
        diffuse[1] = b * 0x01010101u;
        // Mixes the byte differently in each channel: 0x10 gives 0x10EF104A. Every channel thus
        // takes all 256 values over the loop, which would expose a kept colour altered by a trip
        // through floating point.
        specular[2] = (b << 24) | ((255 - b) << 16) | (b << 8) | (b ^ 0x5A);
        // Records are appended, so both lists are emptied to bring the kept corners back to
        // positions 2 and 3. The clip leaves the cursors in place, and each pass cuts the same
        // face.
        context().drawListFaces.clear();
        context().drawListVertices.clear();
        renderer->ClipNearFarHw<0x60000>(&camera, &material, 0);
        ASSERT_EQ(context().drawListVertices.size(), 4u);
        EXPECT_EQ(context().drawListVertices[2].diffuse, diffuse[1]);
        EXPECT_EQ(context().drawListVertices[3].specular, specular[2]);
    }
}

// ---------------------------------------------------------------- the renderer's maps

TEST_F(MeshLoopsHwTest, MapEntriesCopyAsTheRendererStoresThem)
{
    MakeTexture(plainTexture, kPixelFormatR5G6B5);
    plainTexture.m_Name = "wall";
    plainTexture.m_Value = 42;
    auto& textures = renderer->textures;
    // The map stores a copy: name and value come along, the Direct3D texture does not.
    const auto [entry, added] = textures.emplace("wall", plainTexture);
    ASSERT_TRUE(added);
    EXPECT_EQ(entry->second.m_Name, "wall");
    EXPECT_EQ(entry->second.m_Value, 42u);
    EXPECT_EQ(entry->second.m_Surface.m_Surface.texture, nullptr); // restored later from the name

    CMaterial material;
    material.name = "stone";
    material.flags = 0x2000000;
    material.texture = &plainTexture;
    renderer->materials.emplace("stone", material);
    // The copies are independent in their flags but share the texture pointer: changing the front
    // one must leave both its neighbour and the map's entry at 0x2000000.
    std::list<CMaterial> copies{material, material};
    copies.front().flags = 1;
    EXPECT_EQ(renderer->materials.at("stone").flags, 0x2000000u);
    EXPECT_EQ(copies.back().flags, 0x2000000u);
    EXPECT_EQ(copies.back().texture, &plainTexture);
    EXPECT_EQ(copies.back().name, "stone");

    C3DRenderMesh source;
    source.name = "rock";
    // Gives the source room for at least 16 slots although it uses two, so the capacity of 2
    // expected of the map's copy shows that spare room is not carried over.
    source.materialSlots.reserve(16);
    source.materialSlots = {&material, nullptr};
    const auto meshEntry = renderer->meshes.emplace("rock", source).first;
    EXPECT_EQ(meshEntry->second.name, "rock");
    EXPECT_EQ(meshEntry->second.materialSlots, source.materialSlots);
    EXPECT_EQ(meshEntry->second.materialSlots.capacity(), 2u);

    // Exact keys: case, prefixes and names past every key.
    EXPECT_EQ(renderer->materials.find("Stone"), renderer->materials.end());
    EXPECT_EQ(renderer->materials.find("ston"), renderer->materials.end());
    EXPECT_EQ(renderer->materials.find("zzz"), renderer->materials.end());
    EXPECT_NE(renderer->materials.find("stone"), renderer->materials.end());
}
} // namespace

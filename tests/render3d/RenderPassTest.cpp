// The render pass over a scene set up from a .db file, the frame begin and
// end on both paths, and the software draw list.
#include "HwRendererFixture.h"
#include "SceneFixture.h"

#include "assets3d/DbUpgrade.h"

#include <cstring>

namespace
{
// The scene fixture on the Direct3D path.
class PassTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        core->m_HardwareDisplay = 1;
    }

    // One mesh "tri": a triangle 20 in front of the default camera, given in
    // both windings so that exactly one face survives culling, with corner
    // pairs and colours; drawn by node "tri" and, with `twin`, by a second
    // node "tri2" of the same mesh. Material "mat" with `materialFlags`.
    static CDbScene Scene(u32 meshFlags, u32 materialFlags, bool light, bool twin = false)
    {
        CDbScene s;
        CDbMaterial mat;
        mat.strings[0] = "mat";
        mat.colours[3] = CColor(0xFF808080);
        mat.flags = materialFlags;
        s.materials["mat"] = mat;
        CDbMesh m;
        m.name = "tri";
        m.vertexCount = 3;
        m.faceCount = 2;
        m.cornerCount = 6;
        m.positions = {C3DVector(-5, -5, 0), C3DVector(5, -5, 0), C3DVector(0, 5, 0)};
        m.cornerVertices = {0, 1, 2, 0, 2, 1};
        m.faceMaterials = {0, 0};
        m.materialNames = {"mat"};
        m.cornerColours.assign(6, CColor(0xFF204060));
        m.cornerNormals.assign(6, C3DVector(0, 0, -1));
        m.texCoords1 = {{0, 0}, {1, 0}, {0.5f, 1}, {0, 0}, {0.5f, 1}, {1, 0}};
        EXPECT_TRUE(UpgradeDbMesh(m));
        s.meshes["tri"] = m;
        CDbNode node;
        node.name = "tri";
        node.meshName = "tri";
        node.position = C3DVector(0, 0, 20);
        node.flags = meshFlags;
        s.hierarchy["tri"] = node;
        if (twin)
        {
            node.name = "tri2";
            s.hierarchy["tri2"] = node;
        }
        if (light)
        {
            CDbLight l;
            l.name = "omni";
            l.flags = 0x8;
            l.diffuse = CColor(0xFFFFFFFF);
            l.position = C3DVector(0, 0, 0);
            l.floats[0] = 1.0f;
            s.lights["omni"] = l;
        }
        return s;
    }

    C3DScene* Load(const CDbScene& db)
    {
        const std::string file = "s" + std::to_string(++m_Files) + ".db";
        PutScene(file, db);
        C3DScene* scene = renderer->AddScene(file.c_str(), ("db\\" + file).c_str());
        EXPECT_NE(scene, nullptr);
        if (scene)
            scene->RegisterLights();
        return scene;
    }

    // Puts the scene's one instance behind the camera, so that the pipeline
    // rejects its mesh, and sets every per-mesh member of `c` that the pass
    // must clear after it.
    static void RejectWithOverrides(C3DScene& scene, C3DRenderContext& c, CMaterial& other, u32 (&tags)[2])
    {
        C3DMeshInstance& instance = scene.drawInstances.instances.front();
        const C3DVector behind(0, 0, -50);
        instance.frame.SetPosition(instance.frame.parent, &behind);
        c.materialOverride = &other;
        c.faceTag = 5;
        c.faceTags = tags;
        c.drawTag = 9;
    }
    static void ExpectReset(const C3DRenderContext& c)
    {
        EXPECT_TRUE(c.drawListFaces.empty());
        EXPECT_EQ(c.materialOverride, nullptr);
        EXPECT_EQ(c.faceTag, 0u);
        EXPECT_EQ(c.faceTags, nullptr);
        EXPECT_EQ(c.slotMaterialOverrides, nullptr);
        EXPECT_EQ(c.drawTag, 0u);
        EXPECT_EQ(c.colourMode, kUnsetMode);
        EXPECT_EQ(c.colourSource, nullptr);
    }

private:
    int m_Files = 0;
};

// The render mesh's flags 0x10 (camera space) and 0x20 (colour stages), as
// a test wants them.
void SetMeshFlags(C3DRenderer& r, u32 flags)
{
    u32& f = r.meshes.at("tri").flags;
    f = (f & ~0x30u) | flags;
}

struct CModeCase
{
    const char* name;
    bool flag;
    u32 meshFlags;
    int projection;
    bool light;
    u32 attributes; // of the queued face: the loop the mode chose
};

class PassModeTest : public PassTest, public ::testing::WithParamInterface<CModeCase>
{
protected:
    // A coloured material is queued, so the face record shows the loop the
    // row's mode chose on that path's context.
    void CheckRow(bool hardware)
    {
        const CModeCase& c = GetParam();
        core->m_HardwareDisplay = hardware ? 1 : 0; // the scene's lights go to that context
        C3DScene* scene = Load(Scene(0, kMaterialColoured, c.light));
        ASSERT_NE(scene, nullptr);
        SetMeshFlags(*renderer, c.meshFlags);
        scene->camera.SetMode(c.projection);
        renderer->BeginFrame();
        scene->Render(c.flag);
        const auto& faces = (hardware ? renderer->hwContext : renderer->swContext).drawListFaces;
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(faces[0].attributes, c.attributes);
        EXPECT_TRUE((hardware ? renderer->swContext : renderer->hwContext).drawListFaces.empty());
        renderer->EndFrame();
    }
};

TEST_P(PassModeTest, TheModeWordChoosesTheLoop) { CheckRow(true); }

// The software pass completes the mode word the same way and so runs the
// same loop for each row.
TEST_P(PassModeTest, TheSoftwarePassChoosesTheSameLoop) { CheckRow(false); }

INSTANTIATE_TEST_SUITE_P(
    Rows, PassModeTest,
    ::testing::Values(CModeCase{"Plain", false, 0, 1, false, 0x4},
                      CModeCase{"CameraFlag", true, 0, 1, false, 0x4},
                      CModeCase{"Orthographic", false, 0, 2, false, 0x0},
                      CModeCase{"LitWithLight", false, 0x20, 1, true, 0x5},
                      CModeCase{"LitWithoutLights", false, 0x20, 1, false, 0x4},
                      CModeCase{"LightButUnlitMesh", false, 0, 1, true, 0x4}),
    [](const auto& info) { return std::string(info.param.name); });

// On the software path too a rejected mesh runs no loop, leaves the draw
// time as it was and resets the context's outputs and overrides.
TEST_F(PassTest, ASoftwareRejectedMeshIsUntimedAndTheContextIsReset)
{
    C3DScene* scene = Load(Scene(0, kMaterialColoured, false));
    ASSERT_NE(scene, nullptr);
    core->m_HardwareDisplay = 0;
    C3DRenderContext& c = renderer->swContext;
    CMaterial other;
    u32 tags[2] = {1, 2};
    RejectWithOverrides(*scene, c, other, tags);
    c.drawTime = 0.0;
    renderer->BeginFrame();
    scene->Render(false);
    EXPECT_EQ(c.drawTime, 0.0);
    ExpectReset(c);
    renderer->EndFrame();
}

TEST_F(PassTest, ARejectedMeshDrawsNothingAndTheContextIsReset)
{
    C3DScene* scene = Load(Scene(0, 0, false));
    ASSERT_NE(scene, nullptr);
    C3DRenderContext& c = renderer->hwContext;
    CMaterial other;
    u32 tags[2] = {1, 2};
    RejectWithOverrides(*scene, c, other, tags);
    renderer->BeginFrame();
    display.ClearCalls();
    scene->Render(false);
    EXPECT_EQ(display.CallsOf("DrawPrimitive").size(), 0u);
    ExpectReset(c);
    renderer->EndFrame();
}

TEST_F(PassTest, TwoCollisionInstancesOfOneMeshDrawTheNamedInstanceTwice)
{
    C3DScene* scene = Load(Scene(0, kMaterialColoured, false, true));
    ASSERT_NE(scene, nullptr);
    renderer->BeginFrame();
    scene->RenderByCollisionNames(false);
    EXPECT_EQ(renderer->hwContext.drawListFaces.size(), 2u);
    renderer->hwContext.drawListFaces.clear();
    scene->Render(false); // both drawing instances
    EXPECT_EQ(renderer->hwContext.drawListFaces.size(), 2u);
    renderer->EndFrame();
}

TEST_F(PassTest, AnNvidiaCardGetsTheCameraTransformsUnlessNearIsNotBeforeFar)
{
    C3DScene* scene = Load(Scene(0, 0, false));
    ASSERT_NE(scene, nullptr);
    renderer->deviceState.isNvidia = 1;
    renderer->BeginFrame();
    display.ClearCalls();
    scene->Render(false);
    const auto transforms = display.CallsOf("SetTransform");
    ASSERT_EQ(transforms.size(), 3u);
    EXPECT_EQ(transforms[0].Arg(0), 1u);
    EXPECT_EQ(transforms[1].Arg(0), 2u);
    EXPECT_EQ(transforms[2].Arg(0), 3u);
    D3DMATRIX projection;
    ASSERT_EQ(transforms[2].data.size(), sizeof projection);
    std::memcpy(&projection, transforms[2].data.data(), sizeof projection);
    const float n = scene->camera.nearPlane, f = scene->camera.farPlane;
    EXPECT_FLOAT_EQ(projection.m[2][2], f / (f - n));
    EXPECT_FLOAT_EQ(projection.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(projection.m[3][2], -(f * n) / (f - n));
    EXPECT_FLOAT_EQ(projection.m[3][3], 0.0f);
    EXPECT_FLOAT_EQ(projection.m[0][1], 0.0f);
    // The default camera centres its projection: no shear.
    EXPECT_NEAR(projection.m[2][0], 0.0f, 1e-2f);
    EXPECT_GT(projection.m[0][0], 0.0f);
    EXPECT_GT(display.CallsOf("DrawPrimitive").size(), 0u);

    // A failing world transform stops the set-up there.
    display.ClearCalls();
    display.Fail("SetTransform", DDERR_GENERIC);
    scene->Render(false);
    EXPECT_EQ(display.CallsOf("SetTransform").size(), 1u);

    display.ClearCalls();
    // Every depth is then clipped, but the pass still runs the mesh.
    scene->camera.SetFarPlane(scene->camera.nearPlane);
    const u32 processed = renderer->hwContext.processCount;
    scene->Render(false);
    EXPECT_EQ(display.CallsOf("SetTransform").size(), 0u);
    EXPECT_EQ(renderer->hwContext.processCount, processed + 1);
    renderer->EndFrame();
}

TEST_F(PassTest, SlotMaterialsCopyFrameMaterialsAndEndWithANull)
{
    C3DRenderContext& c = renderer->hwContext;
    C3DRenderMesh mesh;
    mesh.materialSlotCount = 0;
    c.BuildSlotMaterials(&mesh, 0);
    EXPECT_EQ(c.slotMaterials, std::vector<const CMaterial*>{nullptr});

    CMaterial shared, plain;
    shared.flags = kMaterialFrameCopy;
    shared.name = "copied";
    mesh.materialSlotCount = 3;
    mesh.materialSlots = {&plain, &shared, nullptr};
    c.materialOverride = &shared;
    c.BuildSlotMaterials(&mesh, 0);
    ASSERT_EQ(c.materialCopies.size(), 1u);
    const CMaterial* copy = &c.materialCopies.back();
    EXPECT_EQ(copy->name, "copied");
    EXPECT_EQ(c.slotMaterials, (std::vector<const CMaterial*>{copy, copy, copy, nullptr}));

    c.materialOverride = nullptr;
    c.BuildSlotMaterials(&mesh, 0);
    ASSERT_EQ(c.materialCopies.size(), 2u);
    EXPECT_EQ(c.slotMaterials, (std::vector<const CMaterial*>{&plain, &c.materialCopies.back(), nullptr, nullptr}));

    CMaterial* overrides[3] = {&shared, &shared, &plain};
    c.slotMaterialOverrides = overrides;
    c.BuildSlotMaterials(&mesh, 0);
    ASSERT_EQ(c.materialCopies.size(), 4u); // one copy per slot
    EXPECT_NE(c.slotMaterials[0], c.slotMaterials[1]);
    EXPECT_EQ(c.slotMaterials[2], &plain);
    c.slotMaterialOverrides = nullptr;

    renderer->BeginFrame(); // the copies live until the next frame begin
    EXPECT_TRUE(c.materialCopies.empty());
    renderer->EndFrame();
}

TEST_F(PassTest, SoftwareModeMakesNoDeviceCall)
{
    C3DScene* scene = Load(Scene(0, 0, false));
    ASSERT_NE(scene, nullptr);
    core->m_HardwareDisplay = 0;
    renderer->deviceState.isNvidia = 1;
    renderer->BeginFrame();
    display.ClearCalls();
    scene->Render(false);
    EXPECT_EQ(display.CallsOf("SetTransform").size(), 0u);
    EXPECT_EQ(display.CallsOf("DrawPrimitive").size(), 0u);
    renderer->EndFrame();
}

TEST_F(PassTest, AMeshOverTheContextsCapacityIsLeftOutWithOneTrace)
{
    C3DScene* scene = Load(Scene(0, 0, false));
    ASSERT_NE(scene, nullptr);
    renderer->meshes.at("tri").vertexCount = C3DRenderer::kContextVertices + 1;
    host.system.debugCalls.clear();
    renderer->BeginFrame();
    display.ClearCalls();
    scene->Render(false);
    scene->Render(false);
    EXPECT_EQ(display.CallsOf("DrawPrimitive").size(), 0u);
    std::size_t traces = 0;
    for (const auto& line : host.system.debugCalls)
        traces += line.find("tri") != std::string::npos;
    EXPECT_EQ(traces, 1u);
    renderer->EndFrame();
}

// ---- the Direct3D frame

using FrameHwTest = HwRendererFixture;

TEST_F(FrameHwTest, BeginSetsTheDefaultsAndAnEmptyEndStillClosesWithZOff)
{
    renderer->deviceState.debugColour = 0x123;
    renderer->BeginFrame();
    EXPECT_EQ(display.CallsOf("BeginScene").size(), 1u);
    EXPECT_EQ(renderer->deviceState.debugColour, 0u);
    const std::vector<std::string> begin = DeviceCallLog(display.calls, false);
    const std::vector<std::string> defaults = {"TSS 0:13=1", "TSS 0:14=1", "RS 27=0", "TSS 0:2=2", "TSS 0:3=0",
                                               "TSS 0:1=3",  "TSS 0:5=2",  "TSS 0:6=0", "TSS 0:4=3", "RS 19=2",
                                               "RS 20=2",    "TSS 0:16=2", "TSS 0:17=2"};
    EXPECT_EQ(begin, defaults);
    display.ClearCalls();
    renderer->EndFrame();
    EXPECT_EQ(display.CallsOf("DrawPrimitive").size(), 0u);
    EXPECT_EQ(display.CallsOf("EndScene").size(), 1u);
    EXPECT_EQ(DeviceCallLog(display.calls, false), (std::vector<std::string>{"RS 14=0", "RS 7=0"}));
}

TEST_F(FrameHwTest, TheEndDrawsTheListFarthestFirstAndEqualKeysInOrder)
{
    renderer->BeginFrame();
    C3DRenderContext& c = context();
    CMaterial material;
    const float keys[3] = {0.2f, 0.1f, 0.1f};
    for (int i = 0; i < 3; ++i)
    {
        C3DDrawListFace face;
        face.vertexCount = 3;
        face.depthKey = keys[i];
        face.material = &material;
        face.firstVertex = u32(c.drawListVertices.size());
        for (int k = 0; k < 3; ++k)
        {
            C3DDrawListVertex v;
            v.x = float(100 * i + k);
            c.drawListVertices.push_back(v);
        }
        c.drawListFaces.push_back(face);
    }
    display.ClearCalls();
    renderer->EndFrame();
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u); // one material: one batch
    ASSERT_EQ(drawn[0].size(), 9u);
    EXPECT_EQ(drawn[0][0].x, 100.0f);
    EXPECT_EQ(drawn[0][3].x, 200.0f);
    EXPECT_EQ(drawn[0][6].x, 0.0f);
}

// A queued record's vertex parts that its attribute word leaves out reach
// the device as the loops give them (diffuse white, specular 0, pairs 0),
// not as the batch slot held them from an earlier draw: a coloured texture
// is modulated by the diffuse colour.
struct CQueuedPartsCase
{
    const char* name;
    u32 attributes;
};

class FrameHwPartsTest : public HwRendererFixture, public ::testing::WithParamInterface<CQueuedPartsCase>
{
};

TEST_P(FrameHwPartsTest, PartsARecordLacksAreDefaultsNotTheBatchSlots)
{
    const u32 attributes = GetParam().attributes;
    CNamedSurface& texture = KeptTexture();
    MakeTexture(texture, kPixelFormatR5G6B5);
    CMaterial material;
    material.flags = kMaterialColoured;
    material.colours[1] = C3DColor(1.0f, 1.0f, 1.0f, 1.0f);
    material.texture = &texture;
    renderer->BeginFrame();
    for (C3DTLVertex& slot : renderer->batch.vertices)
    {
        slot.diffuse = 0x80203040;
        slot.specular = 0x11223344;
        slot.tu0 = slot.tv0 = slot.tu1 = slot.tv1 = 0.7f;
    }
    C3DRenderContext& c = context();
    C3DDrawListFace face;
    face.attributes = attributes;
    face.vertexCount = 3;
    face.depthKey = 0.5f;
    face.material = &material;
    for (int k = 0; k < 3; ++k)
    {
        C3DDrawListVertex v;
        v.x = float(k);
        v.diffuse = 0xFF0000FF;
        v.specular = 0x00FF0000;
        v.tu0 = v.tv0 = 0.25f;
        v.tu1 = v.tv1 = 0.5f;
        c.drawListVertices.push_back(v);
    }
    c.drawListFaces.push_back(face);
    display.ClearCalls();
    renderer->EndFrame();
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].size(), 3u);
    for (const C3DTLVertex& v : drawn[0])
    {
        EXPECT_EQ(v.diffuse & 0xFFFFFF, (attributes & kDrawListDiffuse) ? 0x0000FFu : 0xFFFFFFu);
        EXPECT_EQ(v.specular, (attributes & kDrawListSpecular) ? 0x00FF0000u : 0u);
        EXPECT_EQ(v.tu0, (attributes & kDrawListTexCoords0) ? 0.25f : 0.0f);
        EXPECT_EQ(v.tv0, (attributes & kDrawListTexCoords0) ? 0.25f : 0.0f);
        EXPECT_EQ(v.tu1, (attributes & kDrawListTexCoords1) ? 0.5f : 0.0f);
        EXPECT_EQ(v.tv1, (attributes & kDrawListTexCoords1) ? 0.5f : 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Words, FrameHwPartsTest,
                         ::testing::Values(CQueuedPartsCase{"PositionsOnly", 0},
                                           CQueuedPartsCase{"FirstPairOnly", kDrawListTexCoords0},
                                           CQueuedPartsCase{"DiffuseOnly", kDrawListDiffuse},
                                           CQueuedPartsCase{"Everything", 0xf}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

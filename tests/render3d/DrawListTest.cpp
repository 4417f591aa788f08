// The Direct3D context's draw list on the null display's recording device:
// queueing polygons, the sorted drawing through the batch and the material
// states.
#include "HwRendererFixture.h"

#include "graphics/Frame.h"
#include "graphics/Quaternion.h"
#include "render3d/3DRenderer.h"

#include <cmath>
#include <cstring>
#include <set>

namespace
{
constexpr float kPi = 3.14159265358979323846f;

// Tests fill the list in two ways. AddDrawListPolygon projects real corners through the camera,
// while Queue writes faces and vertices straight into the context, so a test can pick depth keys
// and x values freely. DrawnXs and States then read back what the recording device was told.
class DrawListTest : public HwRendererFixture
{
protected:
    void SetUp() override
    {
        HwRendererFixture::SetUp();
        // The context holds the camera's address, not a copy, so each test can still change near
        // plane, far plane or scale afterwards and the next projection sees it.
        context().drawListCamera = &camera;
        const float centre[2] = {320.0f, 240.0f};
        camera.SetProjectionCenter(centre);
        const CRect clip(0, 0, 639, 479);
        camera.SetClipRect(&clip);
    }

    // A face of `count` vertices whose x are first, first + 1, ... (so that
    // the drawing order shows in the batch), with the given key.
    void Queue(float key, CMaterial* material, u32 count = 3, float first = 0.0f, u32 tag = 0)
    {
        // Nothing is projected or clipped here: the key goes into the face as given, and the flags
        // and the draw tag keep their defaults.
        C3DDrawListFace face;
        face.attributes = kDrawListTexCoords0;
        face.vertexCount = count;
        face.depthKey = key;
        face.material = material;
        face.faceTag = tag;
        // Taken before the vertices are pushed, so it is the index of this face's own first
        // vertex. Taken after the loop it would point past them.
        face.firstVertex = static_cast<u32>(context().drawListVertices.size());
        for (u32 i = 0; i < count; ++i)
        {
            C3DDrawListVertex v;
            v.x = first + float(i);
            v.rhw = key;
            // Ten times x, so a texture coordinate found in the batch also tells which vertex it
            // came from: vertex 3 carries 30.
            v.tu0 = 10.0f * (first + float(i));
            context().drawListVertices.push_back(v);
        }
        context().drawListFaces.push_back(face);
    }

    // The x of every vertex drawn, as digits, one group per list.
    std::vector<std::string> DrawnXs() const
    {
        std::vector<std::string> out;
        for (const auto& list : Drawn())
        {
            std::string s;
            // One character per vertex, so x has to stay within 0 to 9. Faces queued with larger
            // values would come out as other characters than digits.
            for (const C3DTLVertex& v : list)
                s += char('0' + int(v.x));
            out.push_back(s);
        }
        return out;
    }
    // The states set since the calls were cleared, as "RS state=value",
    // "TSS stage:state=value" and "TEX stage=texture".
    std::set<std::string> States() const
    {
        // A set drops order and repeats. A state set twice to the same value shows once, but one
        // set to two different values shows both, so an unwanted change does not hide behind a
        // later one.
        std::set<std::string> out;
        for (const CHostCall& c : display.calls)
        {
            if (c.method == "SetRenderState")
                out.insert("RS " + std::to_string(c.Arg(0)) + "=" + std::to_string(c.Arg(1)));
            else if (c.method == "SetTextureStageState")
                out.insert("TSS " + std::to_string(c.Arg(0)) + ":" + std::to_string(c.Arg(1)) + "=" +
                           std::to_string(c.Arg(2)));
            else if (c.method == "SetTexture")
                out.insert("TEX " + std::to_string(c.Arg(0)) + "=" + (c.Arg(1) ? "bound" : "none"));
        }
        return out;
    }

    // Lives in the fixture because the context points at it for the whole test.
    C3DCamera camera;
    // Both textures stay unmade until a test calls MakeTexture with the pixel format it needs.
    CNamedSurface argbTexture;
    CNamedSurface rgbTexture;
};

// ---------------------------------------------------------------- projection

TEST_F(DrawListTest, ProjectPointDividesByDepthAndMapsTheDepthRange)
{
    // Depth 2 has to map to z = 0 and depth 10 to z = 1, while rhw is the plain reciprocal of the
    // depth: 1 / 2 = 0.5 and 1 / 10 = 0.1.
    camera.SetNearPlane(2.0f);
    camera.SetFarPlane(10.0f);
    const float scale[2] = {100.0f, 50.0f};
    camera.SetScale(scale);
    float x, y, z, rhw;
    const C3DVector atNear(4.0f, -2.0f, 2.0f);
    ProjectPoint(&camera, &x, &y, &z, &rhw, &atNear);
    EXPECT_FLOAT_EQ(x, 4.0f * camera.scaleX / 2.0f + 320.0f);
    EXPECT_FLOAT_EQ(y, -2.0f * camera.scaleY / 2.0f + 240.0f);
    // An absolute tolerance, because a comparison in float steps around zero would allow next to
    // no rounding error.
    EXPECT_NEAR(z, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(rhw, 0.5f);
    const C3DVector atFar(0.0f, 0.0f, 10.0f);
    ProjectPoint(&camera, &x, &y, &z, &rhw, &atFar);
    EXPECT_FLOAT_EQ(x, 320.0f);
    EXPECT_FLOAT_EQ(z, 1.0f);
    EXPECT_FLOAT_EQ(rhw, 0.1f);
}

// ---------------------------------------------------------------- queueing

TEST_F(DrawListTest, APolygonIsMovedByTheViewProjectedAndKeyedByItsMeanDepth)
{
    CMaterial material;
    context().drawListMaterial = &material;
    // Moves every corner two units deeper before the projection, so a polygon projected without
    // the view would give other depths and another key.
    context().drawListView.translation = C3DVector(0.0f, 0.0f, 2.0f);
    context().drawListStaging.specular = 0x12345678;
    // With the list already holding two vertices and a face, the new face must start at vertex 2.
    // In an empty list a missing offset would go unnoticed.
    Queue(0.5f, nullptr, 2); // two vertices already in the list
    const C3DVector corners[3] = {{0.0f, 0.0f, 2.0f}, {-100.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 6.0f}};
    const C2DVector uv[3] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    ASSERT_TRUE(context().AddDrawListPolygon(corners, uv, 3, 0xF));

    // The queued face is number 0, so the polygon under test is number 1.
    ASSERT_EQ(context().drawListFaces.size(), 2u);
    const C3DDrawListFace& face = context().drawListFaces[1];
    EXPECT_EQ(face.vertexCount, 3u);
    EXPECT_EQ(face.firstVertex, 2u);
    EXPECT_EQ(face.attributes, 0xFu);
    EXPECT_EQ(face.material, &material);
    EXPECT_EQ(face.faceTag, 0u);
    EXPECT_EQ(face.drawTag, 0u);
    // Depths 4, 4 and 8 after the view's translation.
    EXPECT_FLOAT_EQ(face.depthKey, (0.25f + 0.25f + 0.125f) / 3.0f);
    // The second corner lies left of the view.
    EXPECT_EQ(face.faceFlags, u32(kClipLeft));
    // Vertex 4 is the third corner: first vertex 2 plus 2. Its x of 0 lands on the projection
    // centre, 320, and its depth 6 + 2 = 8 gives an rhw of 1 / 8.
    const C3DDrawListVertex& v = context().drawListVertices[4];
    EXPECT_FLOAT_EQ(v.x, 320.0f);
    EXPECT_FLOAT_EQ(v.rhw, 0.125f);
    EXPECT_FLOAT_EQ(v.tu0, 1.0f);
    EXPECT_FLOAT_EQ(v.tv0, 1.0f);
    EXPECT_EQ(v.specular, 0x12345678u); // the rest comes from the staging vertex
    EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
}

TEST_F(DrawListTest, ACornerBehindTheNearPlaneDropsThePolygon)
{
    // The third corner, at depth 1, fails against 1.5 only after two corners have been taken. This
    // shows what a rejection halfway leaves behind.
    camera.SetNearPlane(1.5f);
    const C3DVector corners[4] = {{0, 0, 5}, {1, 0, 5}, {1, 1, 1.0f}, {0, 1, 5}};
    const C2DVector uv[4] = {};
    EXPECT_FALSE(context().AddDrawListPolygon(corners, uv, 4, kDrawListTexCoords0));
    // A rejected polygon must leave no face, since a face with too few vertices of its own would
    // draw those of the next polygon.
    EXPECT_TRUE(context().drawListFaces.empty());
    // A corner exactly on the near plane is in front.
    const C3DVector onPlane[3] = {{0, 0, 1.5f}, {1, 0, 5}, {1, 1, 5}};
    EXPECT_TRUE(context().AddDrawListPolygon(onPlane, uv, 3, kDrawListTexCoords0));
    ASSERT_EQ(context().drawListFaces.size(), 1u);
    // The dropped polygon's first corners stay behind, unreferenced.
    EXPECT_EQ(context().drawListFaces[0].firstVertex, 2u);

    // Faces find their vertices by index, so the two leftover vertices are skipped and just the
    // three of the accepted polygon are drawn.
    context().DrawQueueHw();
    ASSERT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(Drawn()[0].size(), 3u);
}

// ---------------------------------------------------------------- drawing

TEST_F(DrawListTest, DrawsFarthestFirstAndEqualKeysInQueueingOrder)
{
    // Keys are reciprocal depths, so the smaller key is the farther face: 0.1 stands for depth 10
    // and 0.2 for depth 5. The first face queued is therefore drawn last.
    Queue(0.2f, nullptr, 3, 0.0f);
    Queue(0.1f, nullptr, 3, 3.0f);
    // Same key as the face before. The sort has to be stable for 345 to come before 678.
    Queue(0.1f, nullptr, 3, 6.0f);
    context().DrawQueueHw();
    // One material group (none), so one list: second, third, first.
    EXPECT_EQ(DrawnXs(), std::vector<std::string>({"345678012"}));
    // The list stays filled.
    EXPECT_EQ(context().drawListFaces.size(), 3u);
    // One entry for each face. Drawing sorts this order and leaves the faces where they were
    // queued.
    EXPECT_EQ(context().drawListOrder.size(), 3u);
    // Only the sign can be checked, because a drawing this short may measure as zero.
    EXPECT_GE(context().drawTime, 0.0);
}

TEST_F(DrawListTest, FacesBecomeTriangleListsWithTheirAttributes)
{
    // Both faces share a key and have no material, so they keep their queueing order and end up in
    // a single list.
    Queue(0.5f, nullptr, 4, 0.0f);
    Queue(0.5f, nullptr, 5, 4.0f);
    context().drawListFaces[0].faceFlags = 0x5;
    // The attributes tell which vertex fields are filled in. The quad keeps only its first texture
    // coordinates, while this face brings its own colours and second coordinates.
    context().drawListFaces[1].attributes = kDrawListDiffuse | kDrawListSpecular | kDrawListTexCoords1;
    // Vertices 4 to 8 belong to the pentagon. Adding the index makes each one recognisable: vertex
    // 8 gets diffuse 0x80000008 and specular 0x108.
    for (u32 i = 4; i < 9; ++i)
    {
        context().drawListVertices[i].diffuse = 0x80000000 + i;
        context().drawListVertices[i].specular = 0x100 + i;
        context().drawListVertices[i].tu1 = float(i);
    }
    // With both colour modes off, the diffuse values checked below are the vertices' own and not
    // the batch's colour.
    renderer->batch.useColour = 0;
    renderer->batch.useAlphaOnly = 0;
    // After the first triangle, each further corner k adds the previous corner, corner 0 and k.
    // That is a rotation of corner 0, previous, k, so the winding stays the same. A face of n
    // corners gives 3 × (n - 2) vertices: 6 for the quad and 9 for the pentagon, 15 in one list.
    context().DrawQueueHw();
    // A quad: 0 1 2, 2 0 3; a pentagon: 4 5 6, 6 4 7, 7 4 8.
    EXPECT_EQ(DrawnXs(), std::vector<std::string>({"012203456647748"}));
    const auto lists = Drawn();
    ASSERT_EQ(lists.size(), 1u);
    // The sixth entry is the quad's vertex 3, the end of its second triangle, hence 10 × 3 = 30.
    const C3DTLVertex& quadCorner = lists[0][5];
    EXPECT_FLOAT_EQ(quadCorner.tu0, 30.0f);
    const C3DTLVertex& last = lists[0][14];
    EXPECT_EQ(last.diffuse, 0x80000008u);
    EXPECT_EQ(last.specular, 0x108u);
    EXPECT_FLOAT_EQ(last.tu1, 8.0f);
    // Drawing has to flush what it gathered, or the last group would be left for a later draw.
    EXPECT_EQ(renderer->batch.Count(), 0u);
    EXPECT_EQ(renderer->batch.primitiveFlags, 0u); // cleared by the last flush
    EXPECT_EQ(display.CallsOf("DrawPrimitive")[0].Arg(3), u64(kBatchDrawFlags));
}

// One scene of three faces, where A and C share a material and B has another. The keys decide
// which faces end up side by side.
struct GroupCase
{
    const char* name;
    float keys[3]; // of faces A (material M), B (N) and C (M)
    // The tag of each face. A change of tag starts a new group even when the material stays the
    // same.
    u32 tags[3];
    // The x digits in drawing order, with a bar after each list.
    const char* order;
    u32 stateCalls;
};

class DrawListGroups : public DrawListTest, public ::testing::WithParamInterface<GroupCase>
{
};

TEST_P(DrawListGroups, StatesChangeOnlyBetweenGroups)
{
    const GroupCase& c = GetParam();
    CMaterial m, n;
    m.texture = &argbTexture;
    n.texture = &rgbTexture;
    MakeTexture(argbTexture, kPixelFormatA8R8G8B8);
    MakeTexture(rgbTexture, kPixelFormatR5G6B5);
    // Making the textures may call the device too, so the log is emptied afterwards to keep the
    // counts below to the drawing alone.
    display.ClearCalls();
    Queue(c.keys[0], &m, 3, 0.0f, c.tags[0]);
    Queue(c.keys[1], &n, 3, 3.0f, c.tags[1]);
    Queue(c.keys[2], &m, 3, 6.0f, c.tags[2]);
    context().DrawQueueHw();
    std::string order;
    for (const std::string& list : DrawnXs())
        order += list + "|";
    EXPECT_EQ(order, c.order);
    // Each material binding is one SetTexture, and one list follows it.
    EXPECT_EQ(display.Count("SetTexture"), c.stateCalls);
    EXPECT_EQ(display.Count("DrawPrimitive"), c.stateCalls);
}

// Keys 0.1, 0.2, 0.3 draw A, B, C: the material changes each time, which makes three groups. Keys
// 0.1, 0.3, 0.2 draw A, C, B: A and C merge, which makes two. With tag 7 on C the same keys give
// three again.
INSTANTIATE_TEST_SUITE_P(
    Orders, DrawListGroups,
    ::testing::Values(GroupCase{"InterleavedMakesThree", {0.1f, 0.2f, 0.3f}, {0, 0, 0}, "012|345|678|", 3},
                      GroupCase{"AdjacentMakesTwo", {0.1f, 0.3f, 0.2f}, {0, 0, 0}, "012678|345|", 2},
                      GroupCase{"ANewTagMakesANewGroup", {0.1f, 0.3f, 0.2f}, {0, 0, 7}, "012|678|345|", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawListTest, FacesWithoutMaterialTakeAGrowingFlatColour)
{
    CMaterial m;
    MakeTexture(argbTexture, kPixelFormatA8R8G8B8);
    m.texture = &argbTexture;
    // Each group without a material adds 0x00102030 to this colour before using it: 0x01102030 for
    // the first, 0x01204060 for the second.
    renderer->deviceState.debugColour = 0x01000000;
    Queue(0.1f, &m, 3, 0.0f);
    Queue(0.2f, nullptr, 3, 3.0f);
    Queue(0.3f, &m, 3, 6.0f);
    Queue(0.4f, nullptr, 3, 0.0f);
    context().DrawQueueHw();
    const auto lists = Drawn();
    ASSERT_EQ(lists.size(), 4u);
    for (const C3DTLVertex& v : lists[1])
        EXPECT_EQ(v.diffuse, 0x01102030u);
    for (const C3DTLVertex& v : lists[3])
        EXPECT_EQ(v.diffuse, 0x01204060u);
    // The sum stays in the device state, so a later drawing goes on from here instead of starting
    // over.
    EXPECT_EQ(renderer->deviceState.debugColour, 0x01204060u);
}

TEST_F(DrawListTest, AnEmptyListDrawsNothingAndSetsNoState)
{
    context().DrawQueueHw();
    // The log is not emptied in this test, so the check also relies on the fixture's set-up
    // leaving no calls in it.
    EXPECT_TRUE(display.calls.empty());
    EXPECT_EQ(context().drawTime, 0.0);
}

TEST_F(DrawListTest, ClearingEmptiesFacesVerticesAndNames)
{
    Queue(0.1f, nullptr);
    context().drawListNames.push_back("a");
    context().ClearDrawList();
    EXPECT_TRUE(context().drawListFaces.empty());
    EXPECT_TRUE(context().drawListVertices.empty());
    EXPECT_TRUE(context().drawListNames.empty());
}

// ---------------------------------------------------------------- material states

struct StateCase
{
    const char* name;
    bool hasMaterial;
    int texture; // 0 none, 1 a8r8g8b8, 2 r5g6b5
    u32 flags;
    // The complete set of states: a missing one fails the case, and so does an extra one.
    std::set<std::string> states;
    u8 useColour;    // 2: unchanged
    u8 useAlphaOnly; // 2: unchanged
    u32 colour;      // the batch colour afterwards
};

class MaterialStates : public DrawListTest, public ::testing::WithParamInterface<StateCase>
{
};

TEST_P(MaterialStates, SetTheCaseStatesAndTheBatchColourMode)
{
    const StateCase& c = GetParam();
    CMaterial material;
    // Differs from colours[1], so a result of 0xFFFF7F00 proves which of the two was used.
    material.colours[0] = C3DColor(0.0f, 0.0f, 0.0f, 1.0f);
    // 1.2 is clamped to 0xFF, and 0.5 × 255 = 127.5 is cut to 0x7F, not rounded up.
    material.colours[1] = C3DColor(1.2f, 0.5f, 0.0f, 1.0f); // packs to 0xFFFF7F00
    material.flags = c.flags;
    if (c.texture == 1)
        MakeTexture(argbTexture, kPixelFormatA8R8G8B8);
    if (c.texture == 2)
        MakeTexture(rgbTexture, kPixelFormatR5G6B5);
    material.texture = c.texture == 1 ? &argbTexture : c.texture == 2 ? &rgbTexture : nullptr;
    CVertexBatch& batch = renderer->batch;
    // 3 is a value no case expects, so a mode that was left alone can be told from one set to 0 or
    // 1.
    batch.useColour = 3;
    batch.useAlphaOnly = 3;
    batch.SetColor(0x11223344);
    // Only the case without a material uses this. 0x00010203 + 0x00102030 gives its expected batch
    // colour, 0x00112233.
    renderer->deviceState.debugColour = 0x00010203;
    display.ClearCalls();

    renderer->deviceState.ApplyMaterialRenderStates(&batch, c.hasMaterial ? &material : nullptr, 5, 6);

    EXPECT_EQ(States(), c.states);
    EXPECT_EQ(batch.useColour, c.useColour == 2 ? 3 : c.useColour);
    EXPECT_EQ(batch.useAlphaOnly, c.useAlphaOnly == 2 ? 3 : c.useAlphaOnly);
    EXPECT_EQ(batch.colour, c.colour);
    // The batch keeps the alpha byte of its colour separately as well, and the two must agree
    // after every change.
    EXPECT_EQ(batch.colourAlpha, c.colour & 0xFF000000u);
}

const std::set<std::string> kBoundTexture = {"TEX 0=bound"};
// Takes the first set by value, so the shared constants stay as they are and calls can be nested.
std::set<std::string> With(std::set<std::string> a, const std::set<std::string>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}
// Stage 0 selecting or modulating texture and argument 2, stages 1 and 2 off.
std::set<std::string> SingleStage(int op, int arg2)
{
    // Colour and alpha of stage 0 get the same operation and the same second argument. The
    // argument is set even for an operation that reads only the first.
    const std::string o = std::to_string(op), a = std::to_string(arg2);
    return {"TSS 0:2=2",    "TSS 0:1=" + o, "TSS 0:3=" + a, "TSS 0:5=2", "TSS 0:4=" + o,
            "TSS 0:6=" + a, "TSS 1:1=1",    "TSS 1:4=1",    "TSS 2:1=1", "TSS 2:4=1"};
}
// Shared by the two cases with a colour key. Their twins without the key expect only RS 15=0.
const std::set<std::string> kAlphaTestOn = {"RS 15=1", "RS 24=1", "RS 25=7"};
const std::set<std::string> kAdditive = {"RS 27=1", "RS 19=2", "RS 20=2", "RS 14=0"};

// The cases also fix which rule wins. Without a texture the additive flag has no effect; additive
// is handled before the texture's format matters; and the translucent cases put the material's
// colour into RS 60, leaving the batch colour at 0x11223344. Only with neither flag does the
// texture's alpha channel decide.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaterialStates,
    ::testing::Values(
        StateCase{"NoMaterial", false, 0, 0, {"TSS 0:1=3", "RS 15=0"}, 1, 2, 0x00112233},
        StateCase{"NoTexture", true, 0, kMaterialAdditive, {"TSS 0:1=3", "RS 15=0"}, 2, 2, 0x11223344},
        StateCase{"AdditiveColoured", true, 1, kMaterialAdditive | kMaterialColoured,
                  With(With(kBoundTexture, kAdditive), {"TSS 0:1=5"}), 1, 2, 0xFFFF7F00},
        StateCase{"Additive", true, 2, kMaterialAdditive, With(With(kBoundTexture, kAdditive), {"TSS 0:1=2"}),
                  0, 2, 0x11223344},
        StateCase{"Translucent", true, 1, kMaterialTranslucent,
                  With(With(kBoundTexture, SingleStage(D3DTOP_MODULATE, D3DTA_TFACTOR)),
                       {"RS 60=" + std::to_string(0xFFFF7F00u), "RS 27=1", "RS 19=12", "RS 20=6", "RS 15=0"}),
                  2, 2, 0x11223344},
        StateCase{"TranslucentColourKeyed", true, 2, kMaterialTranslucent | kMaterialColourKey,
                  With(With(With(kBoundTexture, SingleStage(D3DTOP_MODULATE, D3DTA_TFACTOR)), kAlphaTestOn),
                       {"RS 60=" + std::to_string(0xFFFF7F00u), "RS 27=1", "RS 19=12", "RS 20=6"}),
                  2, 2, 0x11223344},
        // The coloured bit means nothing without the additive one.
        StateCase{"AlphaChannel", true, 1, kMaterialColoured,
                  With(With(kBoundTexture, SingleStage(D3DTOP_SELECTARG1, D3DTA_CURRENT)),
                       {"RS 27=1", "RS 19=2", "RS 20=6"}),
                  0, 0, 0x11223344},
        StateCase{"NoAlphaChannel", true, 2, 0,
                  With(kBoundTexture, {"TSS 0:1=4", "TSS 0:4=3", "RS 27=1", "RS 19=5", "RS 20=6", "RS 15=0"}),
                  0, 1, 0xFFFF7F00},
        StateCase{"NoAlphaChannelColourKeyed", true, 2, kMaterialColourKey,
                  With(With(kBoundTexture, kAlphaTestOn),
                       {"TSS 0:1=4", "TSS 0:4=3", "RS 27=1", "RS 19=5", "RS 20=6"}),
                  0, 1, 0xFFFF7F00}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- view transforms

TEST(ViewTransform, AFrameSeenFromItselfIsTheIdentity)
{
    C3DFrame frame;
    // Rotation, position and scale are all different from their defaults, so the identity can come
    // out only if each of them is undone.
    const CQuaternion q(C3DVector(0.0f, 1.0f, 0.0f), 0.7f);
    frame.SetRotation(GetRootFrame(), &q);
    const C3DVector at(3.0f, -1.0f, 8.0f);
    frame.SetPosition(GetRootFrame(), &at);
    const float scale = 2.5f;
    frame.SetScale(GetRootFrame(), &scale);
    C3DViewTransform v;
    ComputeViewTransform(&v, &frame, &frame, kViewFull);
    const C3DVector p(1.0f, 2.0f, 3.0f);
    const C3DVector out = v.Apply(p);
    EXPECT_NEAR(out.x, 1.0f, 1e-5f);
    EXPECT_NEAR(out.y, 2.0f, 1e-5f);
    EXPECT_NEAR(out.z, 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(v.scale, 1.0f);
}

TEST(ViewTransform, MapsAPointOfOneFrameIntoAnother)
{
    C3DFrame a, b;
    const CQuaternion qa(C3DVector(0.0f, 1.0f, 0.0f), kPi / 2.0f);
    const C3DVector pa(1.0f, 2.0f, 3.0f), pb(5.0f, 2.0f, 3.0f);
    // Seen from a, lengths in b grow by 4 / 2 = 2, the scale expected below.
    const float sa = 2.0f, sb = 4.0f;
    a.SetRotation(GetRootFrame(), &qa);
    a.SetPosition(GetRootFrame(), &pa);
    a.SetScale(GetRootFrame(), &sa);
    b.SetPosition(GetRootFrame(), &pb);
    b.SetScale(GetRootFrame(), &sb);
    // A child of b at local (1, 0, 0): its position seen from a is what the
    // transform must give for b's point (1, 0, 0).
    C3DFrame child;
    child.SetParent(&b, false);
    const C3DVector local(1.0f, 0.0f, 0.0f);
    child.SetPosition(&b, &local);
    C3DVector expected;
    // The frames work this out through the parent chain, which gives a result to compare with that
    // does not come from ComputeViewTransform.
    child.GetPosition(&expected, &a);

    C3DViewTransform full;
    ComputeViewTransform(&full, &a, &b, kViewFull);
    const C3DVector out = full.Apply(local);
    EXPECT_NEAR(out.x, expected.x, 1e-5f);
    EXPECT_NEAR(out.y, expected.y, 1e-5f);
    EXPECT_NEAR(out.z, expected.z, 1e-5f);
    EXPECT_FLOAT_EQ(full.scale, 2.0f);

    // The rotation form leaves out the translation and the scale.
    C3DViewTransform rotation;
    ComputeViewTransform(&rotation, &a, &b, kViewRotation);
    EXPECT_FLOAT_EQ(rotation.translation.x, 0.0f);
    EXPECT_FLOAT_EQ(rotation.scale, 1.0f);
    const C3DVector turned = rotation.Apply(local);
    // A rotation keeps the unit vector's length. Had the scale of 2 been left in, the sum of
    // squares would be 4.
    EXPECT_NEAR(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z, 1.0f, 1e-5f);
    // Any other form is the identity.
    C3DViewTransform other;
    ComputeViewTransform(&other, &a, &b, 3);
    const C3DVector same = other.Apply(local);
    EXPECT_FLOAT_EQ(same.x, 1.0f);
    EXPECT_FLOAT_EQ(same.z, 0.0f);
    // Unhooks the child from b before the local frames go.
    child.SetParent(GetRootFrame(), false);
}
} // namespace

/*
 * Checks how the renderer loads scene databases: a test builds a scene in memory, writes it to
 * disk, loads it with AddScene and compares the renderer's shared maps and the scene's instances,
 * cameras and lights with the records. Most tests start from one common scene whose duplicates,
 * orphans and unknown names each exercise a loading rule; the others use small scenes of their
 * own, among them hierarchies that loop or multiply. Files must be in place before AddScene is
 * called, and tests that compare the whole trace clear it first, so that it holds just the lines
 * of the load under test.
 */
#include "SceneFixture.h"

#include "assets3d/DbFile.h"
#include "core/Core.h"
#include "graphics/Tga.h"
#include "host/Paths.h"
#include "render3d/3DRenderer.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
// The scene fixture with the tests' pictures, scenes and trace.
class SceneTest : public SceneFixture
{
protected:
    // Writes a 4 by 2 opaque red TGA where the texture lookup finds it. The directory must exist
    // already, since opening the stream does not create one. The return type stays void because
    // ASSERT_TRUE returns from the function on failure.
    void PutPicture(const std::string& name)
    {
        const CPixelFormat format(kPixelFormatA8R8G8B8);
        CMipmapImage image(4, 2, &format, 0, 1);
        for (u32 y = 0; y < 2; ++y)
            for (u32 x = 0; x < 4; ++x)
            {
                const u32 argb = 0xFFFF0000;
                std::memcpy(image.PixelAddress(i32(x), i32(y)), &argb, 4);
            }
        std::ofstream out(root / "data/CMN/CMN/tga" / name, std::ios::binary);
        ASSERT_TRUE(TgaSave(out, image));
        // The file has just appeared on disk, so path results cached earlier may no longer hold.
        HostClearPathCache();
    }
    // Splits the debug text at newlines, dropping them; an empty text gives an empty vector, not
    // one empty line.
    std::vector<std::string> TraceLines() const
    {
        std::vector<std::string> lines;
        std::istringstream text(host.system.DebugText());
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    // The smallest mesh that is consistent in itself: the three corners index the three positions,
    // and the one face uses entry 0 of the material names. So the list needs at least one name,
    // and further names fill slots that no face uses.
    static CDbMesh Triangle(const std::string& name, std::vector<std::string> materials)
    {
        CDbMesh m;
        m.name = name;
        m.vertexCount = 3;
        m.faceCount = 1;
        m.cornerCount = 3;
        m.positions = {C3DVector(0, 0, 0), C3DVector(1, 0, 0), C3DVector(0, 1, 0)};
        m.cornerVertices = {0, 1, 2};
        m.faceMaterials = {0};
        m.materialNames = std::move(materials);
        return m;
    }
    static CDbNode Node(const std::string& name, const std::string& parent, const std::string& mesh = "")
    {
        CDbNode n;
        n.name = name;
        n.parentName = parent;
        n.meshName = mesh;
        return n;
    }

    // Two meshes sharing a texture through two materials, a mesh naming an
    // unknown material, a second record of a mesh name, a duplicated node
    // name, an orphan chain, a meshless node, a camera and two lights.
    static CDbScene Fixture()
    {
        // Map keys and record names differ on purpose of the checks: "m1" holds "stone" and "a"
        // holds "box", so a lookup by key instead of by name shows up in the tests.
        CDbScene s;
        CDbMaterial stone;
        stone.strings[0] = "stone";
        stone.strings[2] = "wall.tga";
        stone.colours[0] = CColor(0xFF0000FF); // becomes the third colour
        stone.colours[1] = CColor(0xFFFF0000); // the first
        stone.colours[2] = CColor(0x8000FF00); // the fourth
        stone.colours[3] = CColor(0x40FFFFFF); // the second
        stone.firstFloat = 2.5f;
        stone.transparency = 0.5f;
        // The loaded material is expected to keep just 0x9, so the high bits 0x70000000 must be
        // dropped on the way.
        stone.flags = 0x70000009;
        stone.lastFloat = 0.75f;
        s.materials["m1"] = stone;
        CDbMaterial brick = stone;
        brick.strings[0] = "brick";
        // Same colours and texture as stone but fully opaque, which gives the opacity conversion a
        // second value to be checked against.
        brick.transparency = 0.0f;
        s.materials["m2"] = brick;
        CDbMaterial bare;
        bare.strings[0] = "bare";
        s.materials["m3"] = bare;

        s.meshes["a"] = Triangle("box", {"stone", "missing"});
        s.meshes["b"] = Triangle("box", {"brick"}); // a second record of the name
        s.meshes["c"] = Triangle("wall", {"brick"});

        s.hierarchy["child"] = Node("child", "root1", "wall");
        s.hierarchy["empty"] = Node("empty", "root1");
        s.hierarchy["gc"] = Node("gc", "twin", "box");
        // No record is named "nobody", so this node and orphan2 below it cannot be reached from
        // the top level and give no instances.
        s.hierarchy["orphan"] = Node("orphan", "nobody", "box");
        s.hierarchy["orphan2"] = Node("orphan2", "orphan", "box");
        s.hierarchy["root1"] = Node("root1", "", "box");
        s.hierarchy["root1"].position = C3DVector(10, 0, 0);
        // A turn of 1 radian about the z axis: a quaternion holds the sine and cosine of half the
        // angle, here 0.5.
        s.hierarchy["root1"].rotation = CQuaternion(0.0f, 0.0f, std::sin(0.5f), std::cos(0.5f));
        s.hierarchy["root1"].scale = 2.0f;
        s.hierarchy["root1"].flags = 0x55;
        // An empty parent name makes a top-level node. The next record has the same name under
        // root1, so the parent name "twin" of "gc" matches both.
        s.hierarchy["twinA"] = Node("twin", "");
        s.hierarchy["twinB"] = Node("twin", "root1");
        s.hierarchy["unknownmesh"] = Node("unknownmesh", "", "nomesh");

        CDbCamera camera;
        camera.name = "cam1";
        camera.fieldOfView = 1.0f;
        camera.nearPlane = 10.0f;
        camera.farPlane = 1000.0f;
        s.cameras["cam1"] = camera;

        CDbLight first;
        first.name = "l1";
        first.floats[0] = 7.0f;
        first.flags = 0x10;
        s.lights["l1"] = first;
        CDbLight second;
        second.name = "l2";
        // Zero here, after 7 in the first light, is the case that shows what a zero does to the
        // value already held.
        second.floats[0] = 0.0f;
        s.lights["l2"] = second;
        return s;
    }
};

// The process's open file descriptors.
std::size_t OpenFiles()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

std::vector<std::string> Names(const C3DInstanceList& list)
{
    std::vector<std::string> names;
    for (const C3DMeshInstance& i : list.instances)
        names.push_back(i.name);
    return names;
}

// Steps from the start of the list without a bounds check, so n must be below the number of
// instances. The reference points into the list, which lets callers compare addresses with what
// the scene's find methods return.
const C3DMeshInstance& Nth(const C3DInstanceList& list, std::size_t n)
{
    auto it = list.instances.begin();
    std::advance(it, n);
    return *it;
}

TEST_F(SceneTest, FillsTheSharedMapsByEachRecordsOwnName)
{
    PutPicture("wall.tga");
    PutScene("fixture.db", Fixture());
    C3DScene* scene = renderer->AddScene("decor", "db\\fixture.db");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(renderer->GetScene("decor"), scene);

    // One texture, read from its file.
    ASSERT_EQ(renderer->textures.size(), 1u);
    const CNamedSurface& texture = renderer->textures.at("wall.tga");
    EXPECT_EQ(texture.m_Name, "wall.tga");
    EXPECT_EQ(texture.m_Surface.m_Surface.width, 4u);

    // Materials by their own names.
    ASSERT_EQ(renderer->materials.size(), 3u);
    const CMaterial& stone = renderer->materials.at("stone");
    EXPECT_EQ(stone.name, "stone");
    // The record's colours change places: its colour 0, blue, lands in slot 2, and its colour 1,
    // red, in slot 0. The alpha bytes 0x80 and 0x40 arrive as 128 and 64 times the byte unit.
    EXPECT_EQ(stone.colours[2], C3DColor(0, 0, 1, 1));
    EXPECT_EQ(stone.colours[0], C3DColor(1, 0, 0, 0.5f)); // alpha is the opacity
    EXPECT_EQ(stone.colours[3], C3DColor(0, 1, 0, 128 * kByteToUnit));
    EXPECT_EQ(stone.colours[1], C3DColor(1, 1, 1, 64 * kByteToUnit));
    // 127 times the opacity, cut to an integer: 0.5 gives 63.5, hence 63. Half is its own
    // complement, so stone alone could not tell opacity from transparency; brick, with
    // transparency 0 and level 127, does.
    EXPECT_EQ(stone.alphaLevel, 63u);
    EXPECT_EQ(stone.floats[0], 2.5f);
    EXPECT_EQ(stone.floats[1], 0.75f);
    EXPECT_EQ(stone.flags, 0x9u);
    EXPECT_EQ(stone.texture, &texture);
    EXPECT_EQ(renderer->materials.at("brick").alphaLevel, 127u);
    EXPECT_EQ(renderer->materials.at("brick").texture, &texture);
    EXPECT_EQ(renderer->materials.at("bare").texture, nullptr);
    EXPECT_EQ(renderer->FindMaterial("brick"), &renderer->materials.at("brick"));
    // "m1" is the key of the stone record in the file, not a material name, so it finds nothing.
    EXPECT_EQ(renderer->FindMaterial("m1"), nullptr);
    EXPECT_EQ(renderer->FindMaterial(nullptr), nullptr);

    // Meshes by their own names; the first record of "box" wins in both maps.
    ASSERT_EQ(renderer->meshes.size(), 2u);
    const C3DRenderMesh& box = renderer->meshes.at("box");
    ASSERT_EQ(box.materialSlots.size(), 2u);
    EXPECT_EQ(box.materialSlots[0], &stone);
    // The unknown name "missing" keeps its slot as a null pointer rather than being removed, so a
    // face's material index still matches the mesh's name list. Code that uses the slots has to
    // expect null.
    EXPECT_EQ(box.materialSlots[1], nullptr);
    EXPECT_EQ(box.flags & kMeshCollision, 0u);
    ASSERT_EQ(renderer->collisionMeshes.size(), 2u);
    EXPECT_EQ(renderer->collisionMeshes.at("box").name, "box");
    std::vector<std::string> building;
    // Only lines that begin with the prefix count. One line per name shows that the second "box"
    // record is not built and then thrown away.
    for (const std::string& line : TraceLines())
        if (line.rfind("Building collision mesh: ", 0) == 0)
            building.push_back(line);
    EXPECT_EQ(building, (std::vector<std::string>{"Building collision mesh: box", "Building collision mesh: wall"}));
}

TEST_F(SceneTest, WalksTheHierarchyFromTheTopLevelDepthFirst)
{
    PutScene("fixture.db", Fixture());
    C3DScene* scene = renderer->AddScene("decor", "db\\fixture.db");
    ASSERT_NE(scene, nullptr);
    // The nine records give eight instances: the two orphans drop out, and "gc" appears twice
    // because it is walked under each "twin". Siblings follow the order of their keys, so root1
    // comes before the top-level twin, and root1's own twin is entry 3 while the top-level one is
    // entry 5.
    const std::vector<std::string> expected{"root1", "child", "empty", "twin", "gc", "twin", "gc", "unknownmesh"};
    EXPECT_EQ(Names(scene->drawInstances), expected);
    EXPECT_EQ(Names(scene->collisionInstances), expected);

    const C3DInstanceList& draw = scene->drawInstances;
    const C3DMeshInstance& root1 = Nth(draw, 0);
    EXPECT_EQ(root1.mesh, &renderer->meshes.at("box"));
    EXPECT_EQ(Nth(scene->collisionInstances, 0).mesh, &renderer->collisionMeshes.at("box"));
    EXPECT_EQ(root1.flags, 0x55u);
    EXPECT_EQ(root1.reserved, 0u);
    EXPECT_TRUE(draw.root.HasDescendant(&root1.frame, false));
    EXPECT_EQ(Nth(draw, 2).mesh, nullptr);       // meshless
    EXPECT_EQ(Nth(draw, 7).mesh, nullptr);       // unknown mesh name
    // Both "gc" go under the first "twin", the child of root1.
    EXPECT_TRUE(Nth(draw, 3).frame.HasDescendant(&Nth(draw, 4).frame, false));
    EXPECT_TRUE(Nth(draw, 3).frame.HasDescendant(&Nth(draw, 6).frame, false));
    EXPECT_FALSE(Nth(draw, 5).frame.HasDescendant(&Nth(draw, 6).frame, false));
    // The two searches divide the instances by whether they have a mesh: "twin" has none, so only
    // the empty search finds it. With several of one name, the first in walk order is returned.
    EXPECT_EQ(scene->FindMeshInstance("gc"), &Nth(draw, 4));
    EXPECT_EQ(scene->FindMeshInstance("twin"), nullptr);
    EXPECT_EQ(scene->FindEmptyInstance("twin"), &Nth(draw, 3));
    EXPECT_EQ(scene->FindEmptyInstance(nullptr), nullptr);

    // The local transform, the rotation through a matrix and back.
    C3DVector position;
    root1.frame.GetPosition(&position, &draw.root);
    EXPECT_FLOAT_EQ(position.x, 10.0f);
    float scale = 0.0f;
    root1.frame.GetScale(&scale, &draw.root);
    EXPECT_FLOAT_EQ(scale, 2.0f);
    CQuaternion rotation;
    root1.frame.GetRotation(&rotation, &draw.root);
    // Absolute values, because a quaternion and its negation describe the same rotation and the
    // way back from a matrix may give either sign.
    EXPECT_NEAR(std::fabs(rotation.z), std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(std::fabs(rotation.w), std::cos(0.5f), 1e-6f);
}

TEST_F(SceneTest, TheDefaultCameraComesFirstAndRecordsReuseIt)
{
    PutScene("fixture.db", Fixture());
    C3DScene* scene = renderer->AddScene("decor", "db\\fixture.db");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->cameras.size(), 2u);
    const C3DCamera& standard = scene->cameras[0];
    EXPECT_EQ(standard.name, "Default");
    EXPECT_EQ(standard.centerX, 320.0f);
    EXPECT_EQ(standard.centerY, 240.0f);
    EXPECT_EQ(standard.clipRect.left, 0);
    EXPECT_EQ(standard.clipRect.top, 0);
    EXPECT_EQ(standard.clipRect.right, 639);
    EXPECT_EQ(standard.clipRect.bottom, 479);
    EXPECT_EQ(standard.nearPlane, 5.0f);
    EXPECT_EQ(standard.farPlane, 50000.0f);
    // The field of view is 0.42222222 of pi, or 76 degrees across the 640 pixel width. Half of it
    // is 38 degrees, whose tangent is about 0.7813, so the scale comes to about 409.6 pixels.
    EXPECT_FLOAT_EQ(standard.scaleX, 640.0f / (2.0f * std::tan(3.14159265f * 0.42222222f / 2.0f)));
    EXPECT_FLOAT_EQ(standard.scaleY, standard.scaleX);

    const C3DCamera& recorded = scene->cameras[1];
    EXPECT_EQ(recorded.name, "cam1");
    EXPECT_EQ(recorded.nearPlane, 10.0f);
    // The record sets no centre or clip rectangle; these values carry over from the default
    // camera, which is why it has to be set up first.
    EXPECT_EQ(recorded.centerX, 320.0f);
    EXPECT_EQ(recorded.clipRect.right, 639);
    // Loading a recorded camera does not make it current: the scene still starts on the default
    // one.
    EXPECT_EQ(scene->camera.name, "Default");
}

TEST_F(SceneTest, LightsFollowTheRecordsOnOneReusedLight)
{
    PutScene("fixture.db", Fixture());
    C3DScene* scene = renderer->AddScene("decor", "db\\fixture.db");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->lights.size(), 2u);
    EXPECT_EQ(scene->lights[0].name, "l1");
    EXPECT_EQ(scene->lights[0].type, 0x10u);
    EXPECT_EQ(scene->lights[0].range0, 7.0f);
    EXPECT_EQ(scene->lights[1].name, "l2");
    EXPECT_EQ(scene->lights[1].range0, 7.0f); // 0 is not taken: the previous value stays
    EXPECT_EQ(scene->lights[1].range2, 0.0f);
    EXPECT_EQ(scene->lights[1].factor, 4.0f);

    // Registered once on the path of the moment; gone with the scene.
    core->m_HardwareDisplay = 1;
    scene->RegisterLights();
    scene->RegisterLights();
    EXPECT_EQ(renderer->hwContext.lights.size(), 2u);
    EXPECT_TRUE(renderer->swContext.lights.empty());
    core->m_HardwareDisplay = 0;
    scene->RegisterLights();
    EXPECT_EQ(renderer->swContext.lights.size(), 2u);
    EXPECT_TRUE(renderer->RemoveScene("decor"));
    EXPECT_TRUE(renderer->hwContext.lights.empty());
    EXPECT_TRUE(renderer->swContext.lights.empty());
    EXPECT_FALSE(renderer->RemoveScene("decor"));
    EXPECT_EQ(renderer->GetScene("decor"), nullptr);
}

TEST_F(SceneTest, WithoutCamerasOrLightsOnlyTheDefaultCamera)
{
    CDbScene empty;
    empty.hierarchy["only"] = Node("only", "");
    PutScene("bare.db", empty);
    C3DScene* scene = renderer->AddScene("bare", "db\\bare.db");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->cameras.size(), 1u);
    EXPECT_EQ(scene->camera.name, "Default");
    EXPECT_TRUE(scene->lights.empty());
    EXPECT_EQ(Names(scene->drawInstances), std::vector<std::string>{"only"});
}

TEST_F(SceneTest, AMissingOrDamagedFileChangesNothing)
{
    // Serialised to memory first, so that the same valid bytes can be cut in half for one file and
    // altered in a single byte for the other.
    std::ostringstream out(std::ios::binary);
    Fixture().Write(out);
    const std::string bytes = out.str();
    PutBytes("cut.db", bytes.substr(0, bytes.size() / 2));
    std::string future = bytes;
    future[4] = 12;
    PutBytes("future.db", future);

    host.system.debugCalls.clear();
    // Taken after the damaged files are written, so that just the loads lie between the two
    // counts.
    const std::size_t filesBefore = OpenFiles();
    EXPECT_EQ(renderer->AddScene("m", "db\\missing.db"), nullptr);
    // A file that is absent fails silently, while one that is present but unreadable must trace
    // exactly one error line.
    EXPECT_EQ(host.system.DebugText(), "");
    for (const char* name : {"cut", "future"})
    {
        host.system.debugCalls.clear();
        const std::string file = std::string("db\\") + name + ".db";
        EXPECT_EQ(renderer->AddScene(name, file.c_str()), nullptr) << name;
        EXPECT_EQ(TraceLines(), std::vector<std::string>{"Erreur( C3DScene \\ LoadScene ) : " + file +
                                                         " : Load, invalid .db file !"})
            << name;
    }
    EXPECT_TRUE(renderer->scenes.empty());
    EXPECT_TRUE(renderer->textures.empty());
    EXPECT_TRUE(renderer->materials.empty());
    EXPECT_TRUE(renderer->meshes.empty());
    EXPECT_TRUE(renderer->collisionMeshes.empty());
    EXPECT_EQ(OpenFiles(), filesBefore) << "a stream was left open";
}

TEST_F(SceneTest, AMeshTheBuilderCannotUseFailsTheWholeFile)
{
    CDbScene scene = Fixture();
    // Valid corner indices here are 0 to 2. The "box" meshes are sound, but nothing of the file
    // may be kept. The expected message names the record's key "c", not the mesh name "wall".
    scene.meshes["c"].cornerVertices[2] = 7; // past the three vertices
    PutScene("bad.db", scene);
    host.system.debugCalls.clear();
    EXPECT_EQ(renderer->AddScene("bad", "db\\bad.db"), nullptr);
    EXPECT_EQ(TraceLines(), std::vector<std::string>{
                                "Erreur( C3DScene \\ LoadScene ) : db\\bad.db : maillage c incoherent (sommet de coin) !"});
    EXPECT_TRUE(renderer->textures.empty());
    EXPECT_TRUE(renderer->meshes.empty());
    EXPECT_TRUE(renderer->collisionMeshes.empty());
}

TEST_F(SceneTest, AHeldKeyRefusesTheNewSceneAndAnotherReusesTheMaps)
{
    PutPicture("wall.tga");
    PutScene("fixture.db", Fixture());
    C3DScene* first = renderer->AddScene("decor", "db\\fixture.db");
    ASSERT_NE(first, nullptr);
    // The surface's address is kept as its identity: a reload into a new surface would normally
    // show as a different pointer after the second scene is added.
    const void* surface = renderer->textures.at("wall.tga").m_Surface.m_Surface.surface;
    host.system.debugCalls.clear();
    EXPECT_EQ(renderer->AddScene("decor", "db\\fixture.db"), nullptr);
    EXPECT_EQ(TraceLines(), std::vector<std::string>{"Erreur( C3DRenderer \\ AddScene ) : decor : la scene existe deja !"});
    EXPECT_EQ(renderer->GetScene("decor"), first);

    C3DScene* second = renderer->AddScene("other", "db\\fixture.db");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(renderer->scenes.size(), 2u);
    // Shared entries are reused, not reloaded or rebuilt.
    EXPECT_EQ(renderer->textures.at("wall.tga").m_Surface.m_Surface.surface, surface);
    EXPECT_EQ(Nth(second->drawInstances, 0).mesh, Nth(first->drawInstances, 0).mesh);
}

// Hostile hierarchies end: each case gives the instances it lists.
struct WalkCase
{
    const char* name;
    std::vector<std::pair<std::string, CDbNode>> nodes;
    // In walk order, parents before their children.
    std::vector<std::string> expected; // empty: only the count is checked
    std::size_t count;
    // Whether the load must trace that the hierarchy was cut. Loops end without that message;
    // reaching the instance limit gives it.
    bool traced;
};

class SceneWalkTest : public SceneTest, public ::testing::WithParamInterface<WalkCase>
{
};

// The load has to succeed even for these hierarchies: the walk is cut short, not refused. The
// count is checked for both lists, the names just for the drawn one.
TEST_P(SceneWalkTest, EndsWithTheSoundTree)
{
    const WalkCase& c = GetParam();
    CDbScene scene;
    for (const auto& [key, node] : c.nodes)
        scene.hierarchy[key] = node;
    PutScene("walk.db", scene);
    host.system.debugCalls.clear();
    C3DScene* loaded = renderer->AddScene("walk", "db\\walk.db");
    ASSERT_NE(loaded, nullptr);
    if (!c.expected.empty())
    {
        EXPECT_EQ(Names(loaded->drawInstances), c.expected);
    }
    EXPECT_EQ(loaded->drawInstances.instances.size(), c.count);
    EXPECT_EQ(loaded->collisionInstances.instances.size(), c.count);
    EXPECT_EQ(host.system.DebugText().find("hierarchie coupee") != std::string::npos, c.traced);
}

// Stands outside the test class, whose own node builder is protected and so out of reach for the
// case tables below.
CDbNode N(const std::string& name, const std::string& parent)
{
    CDbNode n;
    n.name = name;
    n.parentName = parent;
    return n;
}

// Two records per name on each of 17 levels: 2^17 + ... instances unbounded.
std::vector<std::pair<std::string, CDbNode>> DoublingLevels()
{
    std::vector<std::pair<std::string, CDbNode>> nodes;
    for (int level = 0; level < 17; ++level)
        for (int copy = 0; copy < 2; ++copy)
            nodes.push_back({"L" + std::to_string(100 + level) + "_" + std::to_string(copy),
                             N("n" + std::to_string(level), level ? "n" + std::to_string(level - 1) : "")});
    return nodes;
}

// A walk ends where the next record is already on its own path; a repeated name is not enough. In
// Cycle, record d is a second "x" below c, and its child would be c again, so the walk stops at
// four instances. In SelfParent, c is entered once under b, then would be its own child, which
// leaves three. The name of each case becomes part of the test name, so it must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Hostile, SceneWalkTest,
    ::testing::Values(
        // An empty-named top-level record would be its own parent's name.
        WalkCase{"EmptyName", {{"a", N("", "")}, {"b", N("top", "")}}, {"", "top"}, 2, false},
        // top -> x -> y -> x': x' has the child x, which is on the chain.
        WalkCase{"Cycle", {{"a", N("top", "")}, {"b", N("x", "top")}, {"c", N("y", "x")}, {"d", N("x", "y")}},
                 {"top", "x", "y", "x"}, 4, false},
        // A record naming itself as parent.
        WalkCase{"SelfParent", {{"a", N("top", "")}, {"b", N("me", "top")}, {"c", N("me", "me")}},
                 {"top", "me", "me"}, 3, false},
        WalkCase{"DuplicatesLevelAfterLevel", DoublingLevels(), {}, C3DScene::kMaxInstances, true}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

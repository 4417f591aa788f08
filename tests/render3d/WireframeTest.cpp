#include "render3d/Wireframe.h"

#include "graphics/ImageTestUtil.h"
#include "host/GoldenImage.h"
#include "platform/Processor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979323846f;
constexpr u32 kWidth = 48;
constexpr u32 kHeight = 36;

// An axis-aligned cube of half side h centred on the frame's origin, its
// triangles counter-clockwise seen from outside, planes from the winding.
C3DMesh MakeCube(float h)
{
    C3DMesh mesh;
    std::vector<C3DVector> p;
    for (int i = 0; i < 8; ++i)
        p.push_back(C3DVector(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h));
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    mesh.vertexCount = 8;
    mesh.positions.assign(p.begin(), p.end());
    mesh.positions.push_back(C3DVector());
    mesh.vertexFlags.assign(8, 0);
    for (const auto& q : quads)
        for (const std::array<int, 3> f : {std::array<int, 3>{q[0], q[1], q[2]}, std::array<int, 3>{q[0], q[2], q[3]}})
        {
            const C3DVector a = p[f[0]], b = p[f[1]], c = p[f[2]];
            const C3DVector u = b - a, v = c - a;
            C3DVector n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
            n *= 1.0f / std::sqrt(n.SquaredLength());
            mesh.facePlanes.push_back(C3DMeshPlane{n.x, n.y, n.z, DotProduct(n, a)});
            for (int k : f)
                mesh.indices.push_back(u16(k));
            ++mesh.faceCount;
        }
    mesh.cornerCount = 3 * mesh.faceCount;
    mesh.indices.push_back(kMeshIndexSentinel);
    C3DMeshBounds& box = mesh.header;
    box.axes[0] = C3DVector(1, 0, 0);
    box.axes[1] = C3DVector(0, 1, 0);
    box.axes[2] = C3DVector(0, 0, 1);
    box.extents[0] = box.extents[1] = box.extents[2] = h;
    box.radius = h * std::sqrt(3.0f);
    return mesh;
}

// A camera at the world's origin looking along +z over a 48 by 36 screen;
// the cube's frame placed and turned by each case.
struct CScene
{
    explicit CScene(int mode)
    {
        const float centre[2] = {24.0f, 18.0f};
        camera.SetProjectionCenter(centre);
        const CRect clip(0, 0, kWidth - 1, kHeight - 1);
        camera.SetClipRect(&clip);
        camera.SetFieldOfView(kPi / 2, kWidth, kHeight, 4, 3);
        camera.SetMode(mode);
    }

    std::vector<u32> Pixels() const { return image.Pixels(); }

    u32 LitPixels() const
    {
        u32 n = 0;
        for (u32 p : Pixels())
            n += (p & 0xFFFFFF) != 0;
        return n;
    }

    void Render(const C3DMesh& mesh)
    {
        const CColor white(0xFFFFFFFF);
        RenderWireframe(&image, &camera, &frame, &mesh, nullptr, &white);
    }

    // The reduced form with the mesh's positions all in this scene's frame.
    void RenderReduced(const C3DMesh& mesh)
    {
        C3DMesh byFrames = mesh;
        byFrames.runLengths.assign(1, mesh.vertexCount);
        const C3DFrame* frames[] = {&frame};
        const CColor white(0xFFFFFFFF);
        RenderWireframeReduced(&image, &camera, frames, &byFrames, nullptr, &white);
    }

    C3DCamera camera;
    C3DFrame frame;
    CTestImage image{kWidth, kHeight, kPixelFormatX8R8G8B8};
};

void Place(C3DFrame& frame, float x, float y, float z, float yawDegrees)
{
    const C3DVector at(x, y, z);
    const CQuaternion turn(C3DVector(0.3f, 1.0f, 0.2f), yawDegrees * kPi / 180.0f);
    frame.SetPosition(GetRootFrame(), &at);
    frame.SetRotation(GetRootFrame(), &turn);
}

struct WireframeCase
{
    const char* label;
    int cameraMode;
    float x, y, z, yaw;
    float scale;     // orthographic pixels per unit
    float nearPlane; // 0: the camera's own
};

class WireframeGoldenTest : public testing::TestWithParam<WireframeCase>
{
};

TEST_P(WireframeGoldenTest, MatchesItsPicture)
{
    const WireframeCase& c = GetParam();
    CScene scene(c.cameraMode);
    if (c.cameraMode == 2)
    {
        const float scale[2] = {c.scale, c.scale};
        scene.camera.SetScale(scale);
    }
    if (c.nearPlane > 0.0f)
        scene.camera.SetNearPlane(c.nearPlane);
    Place(scene.frame, c.x, c.y, c.z, c.yaw);
    scene.Render(MakeCube(1.0f));
    EXPECT_TRUE(scene.image.GuardsIntact());
    EXPECT_GT(scene.LitPixels(), 0u);
    EXPECT_TRUE(golden::Matches(std::string("wireframe-") + c.label, scene.Pixels(), kWidth, kHeight));
}

// The cube in front, turned; orthographic; and with its nearest corner (z
// about 1.6) nearer than a near plane at 2.0, so its edges are cut there.
const WireframeCase kCases[] = {
    {"perspective", 1, 0.0f, 0.0f, 5.0f, 30.0f, 0.0f, 0.0f},
    {"orthographic", 2, 0.0f, 0.0f, 5.0f, 30.0f, 8.0f, 0.0f},
    {"near-cut", 1, 0.0f, 0.0f, 3.0f, 50.0f, 0.0f, 2.0f},
};
INSTANTIATE_TEST_SUITE_P(Cube, WireframeGoldenTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label == std::string("near-cut") ? "NearCut" : info.param.label); });

TEST(WireframeTest, AMeshWhollyBehindTheCameraDrawsNothing)
{
    CScene scene(1);
    Place(scene.frame, 0.0f, 0.0f, -6.0f, 30.0f);
    scene.Render(MakeCube(1.0f));
    EXPECT_EQ(scene.LitPixels(), 0u);
    EXPECT_TRUE(scene.image.GuardsIntact());
}

TEST(WireframeTest, TheModeWordFollowsTheCameraAndTheMeshFlags)
{
    C3DCamera camera;
    C3DMesh mesh;
    const struct
    {
        int cameraMode;
        u32 meshFlags;
        u32 mode;
    } rows[] = {
        {1, 0, 0x6300000},
        {8, 0, 0x6300000},
        {2, 0, 0x6300200},
        {4, 0, 0x6300400},
        {1, kMeshFollowsParent, 0x7380000},
    };
    for (const auto& r : rows)
    {
        camera.SetMode(r.cameraMode);
        mesh.flags = r.meshFlags;
        EXPECT_EQ(WireframeMode(camera, mesh), r.mode) << r.cameraMode << " " << r.meshFlags;
    }
}

// Wholly inside, the processor paths project from model space and the
// outlines come from the projected vertices; cut at the near plane, from the
// camera-space positions. Every path draws the same either way.
TEST(WireframeTest, EveryProcessorPathDrawsTheSameOutlines)
{
    const u32 saved = ProcessorFeatures;
    const u32 paths[] = {0u, u32(kFeatureCmov), u32(kFeature3DNow | kFeatureMmx),
                         u32(kFeatureSse | kFeatureSse2 | kFeatureCmov)};
    for (const bool cut : {false, true})
    {
        std::vector<u32> first;
        for (u32 features : paths)
        {
            ProcessorFeatures = features;
            CScene scene(1);
            if (cut)
                scene.camera.SetNearPlane(2.0f);
            Place(scene.frame, 0.0f, 0.0f, cut ? 3.0f : 5.0f, cut ? 50.0f : 30.0f);
            scene.Render(MakeCube(1.0f));
            EXPECT_GT(scene.LitPixels(), 0u);
            if (first.empty())
                first = scene.Pixels();
            else
                EXPECT_EQ(scene.Pixels(), first) << std::hex << features << " cut " << cut;
        }
    }
    ProcessorFeatures = saved;
}

TEST(WireframeTest, TheTimeSpentAddsUpAndTheReducedFormIsNotTimed)
{
    CScene scene(1);
    Place(scene.frame, 0.0f, 0.0f, 5.0f, 30.0f);
    const double before = GetWireframeTime();
    scene.Render(MakeCube(1.0f));
    const double afterOne = GetWireframeTime();
    EXPECT_GE(afterOne, before);

    // The reduced stages take the positions in camera space by frames: one
    // frame, the cube's own, holding all eight.
    CScene reduced(1);
    Place(reduced.frame, 0.0f, 0.0f, 5.0f, 30.0f);
    reduced.RenderReduced(MakeCube(1.0f));
    EXPECT_EQ(GetWireframeTime(), afterOne);
    EXPECT_GT(reduced.LitPixels(), 0u);
    EXPECT_TRUE(reduced.image.GuardsIntact());
}

// The reduced form transforms into camera space by frames: its mode word
// carries the camera-space bit, so it culls and projects the mesh it is
// given and draws the outline the Process form draws, whatever the view
// drew before.
TEST(WireframeTest, TheReducedFormDrawsTheProcessFormsOutline)
{
    C3DCamera camera;
    camera.SetMode(1);
    EXPECT_EQ(WireframeReducedMode(camera), 0x7300000u);
    camera.SetMode(2);
    EXPECT_EQ(WireframeReducedMode(camera), 0x7300200u);

    const C3DMesh cube = MakeCube(1.0f);
    CScene reference(1);
    Place(reference.frame, 0.0f, 0.0f, 5.0f, 30.0f);
    reference.Render(cube);
    ASSERT_GT(reference.LitPixels(), 40u);

    // Another mesh drawn first leaves its face codes and screen vertices in
    // the static view.
    CScene before(1);
    Place(before.frame, 6.0f, 3.0f, 9.0f, 10.0f);
    before.Render(MakeCube(0.5f));

    CScene reduced(1);
    Place(reduced.frame, 0.0f, 0.0f, 5.0f, 30.0f);
    reduced.RenderReduced(cube);
    EXPECT_TRUE(reduced.image.GuardsIntact());
    EXPECT_EQ(reduced.Pixels(), reference.Pixels());
}

TEST(WireframeTest, TheStaticViewHasItsCapacitiesAndNoLights)
{
    CWireframeView& view = GetWireframeView();
    EXPECT_GE(view.maxVertices, 2048u);
    EXPECT_GE(view.maxFaces, 2048u);
    EXPECT_EQ(view.maxLights, 0u);
    EXPECT_TRUE(view.lights.empty());
}
} // namespace

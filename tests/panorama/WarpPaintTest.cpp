// The panorama item's drawing on both paths, and what keeps it drawing
// across scene changes and display re-creations.
#include "WarpItemFixture.h"
#include "LoggingDevice.h"

#include "core/Scene.h"
#include "core/Spr.h"
#include "host/GoldenImage.h"
#include "host/SpriteFiles.h"
#include "panorama/SpwItem.h"
#include "panorama/WarpCube.h"
#include "panorama/WarpRasterizer.h"
#include "platform/Direct3D.h"
#include "render3d/3DRenderer.h"
#include "render3d/VertexBatch.h"

#include <cmath>
#include <memory>
#include <sstream>

namespace
{
constexpr float kPi = 3.14159265f;

class WarpPaintTest : public WarpTest
{
protected:
    void SetUp() override
    {
        WarpTest::SetUp();
        StartUpScreens();
    }
    // A screen of the panorama's size, black.
    void Screen(u32 w, u32 h)
    {
        MakeScreen(w, h, kPixelFormatX8R8G8B8);
        core->m_TextureFormat = CPixelFormat(kPixelFormatX8R8G8B8);
        Paint(BackSurface, 0);
    }
    std::vector<u32> Frame()
    {
        std::vector<u32> pixels;
        for (u32 y = 0; y < BackSurface.height; ++y)
            for (u32 x = 0; x < BackSurface.width; ++x)
                pixels.push_back(Pixel(BackSurface, i32(x), i32(y)) & 0xFFFFFF);
        return pixels;
    }
    // Each software face drawn over with a checker of 2 x 2 texels in its
    // own colour and a darker one, so that the frame shows the texels.
    static void CheckerFaces()
    {
        for (int face = 0; face < 6; ++face)
        {
            CImage& image = CWarpItem::s_Faces[face].m_Image;
            image.flags |= kImageLockWrite;
            image.Lock(0);
            for (u32 y = 0; y < image.height; ++y)
                for (u32 x = 0; x < image.width; ++x)
                {
                    const u32 colour = ((x / 2 + y / 2) & 1) ? kFaceColours[face] : (kFaceColours[face] >> 1) & 0x7F7F7F;
                    std::memcpy(image.PixelAddress(i32(x), i32(y)), &colour, 4);
                }
            image.flags &= kImageUnlockMask;
            image.Unlock();
        }
    }
};

TEST_F(WarpPaintTest, Direct3DSetsTheFiltersAndDrawsEachFaceInFrontOnce)
{
    UsePath(true, kPixelFormatA8R8G8B8);
    PutPanorama("hall.jp6", 8);
    CWarpItem item;
    ASSERT_TRUE(item.Create("W", "hall.jp6", 0, 0, 640, 480)) << host.system.DebugText();
    LoggingDevice device;
    device.states[D3DRENDERSTATE_ZENABLE] = 1;
    device.states[D3DRENDERSTATE_ZWRITEENABLE] = 1;
    item.OnPaint();
    ASSERT_GE(device.calls.size(), 4u);
    EXPECT_EQ(device.calls[0], "TSS 0 16=2");
    EXPECT_EQ(device.calls[1], "TSS 0 17=2");
    EXPECT_EQ(device.calls[2], "BeginScene");
    EXPECT_EQ(device.calls.back(), "EndScene");
    // Looking along +z: the front face and the four around it, clipped at
    // z = 2; the back face is behind.
    std::vector<std::string> draws;
    for (const std::string& line : device.calls)
        if (line.rfind("Draw", 0) == 0)
            draws.push_back(line);
    EXPECT_EQ(draws, std::vector<std::string>(5, "Draw 4 0x2c4 0x18"));
    for (const auto& list : device.draws)
        EXPECT_EQ(list.size() % 3, 0u);
    // The front face covers the whole screen: its quad as two triangles.
    ASSERT_FALSE(device.draws.empty());
    EXPECT_EQ(device.draws[0].size(), 6u);
    // The z states come back after each face.
    EXPECT_EQ(device.states[D3DRENDERSTATE_ZENABLE], 1u);
    EXPECT_EQ(device.states[D3DRENDERSTATE_ZWRITEENABLE], 1u);

    // Hidden: nothing.
    device.calls.clear();
    item.SetVisible(false);
    item.OnPaint();
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(WarpPaintTest, TexturedFacesOf768PixelsStopAtThreeQuarters)
{
    UsePath(true, kPixelFormatA8R8G8B8);
    CWarpItem item;
    PutPanorama("small.jp6", 8);
    ASSERT_TRUE(item.Create("W", "small.jp6", 0, 0, 640, 480));
    // Other face sizes take the standard inset on both cubes.
    auto highest = [](const std::vector<C2DVector>& uv)
    {
        float hi = 0.0f;
        for (const C2DVector& c : uv)
            hi = std::max(hi, std::max(c.u, c.v));
        return hi;
    };
    EXPECT_FLOAT_EQ(highest(CWarpItem::s_CubeD3D.m_TexCoords), 0.998046875f);
    EXPECT_FLOAT_EQ(highest(CWarpItem::s_Cube.m_TexCoords), 0.998046875f);
    PutPanorama("hall.jp6", 768);
    ASSERT_TRUE(item.Loadpanorama("hall.jp6"));
    EXPECT_FLOAT_EQ(highest(CWarpItem::s_CubeD3D.m_TexCoords), 0.998046875f); // as the last load left it
    ASSERT_TRUE(item.Create("W", "hall.jp6", 0, 0, 640, 480));
    EXPECT_FLOAT_EQ(highest(CWarpItem::s_CubeD3D.m_TexCoords), 0.748046875f);
    EXPECT_FLOAT_EQ(highest(CWarpItem::s_Cube.m_TexCoords), 0.998046875f);
}

TEST_F(WarpPaintTest, SoftwareFrameMatchesItsGoldenPicture)
{
    Screen(40, 30);
    PutPanorama("hall.jp6", 8);
    CWarpItem item;
    ASSERT_TRUE(item.Create("W", "hall.jp6", 0, 0, 40, 30)) << host.system.DebugText();
    CheckerFaces();
    // Turned 30 degrees to the right and 10 up: the front face, the right
    // one and the top one share the frame.
    const CQuaternion yaw(C3DVector(0.0f, 1.0f, 0.0f), 30.0f * kPi / 180.0f);
    const CQuaternion pitch(C3DVector(1.0f, 0.0f, 0.0f), -10.0f * kPi / 180.0f);
    CWarpItem::s_Camera.frame.SetRotation(GetRootFrame(), &yaw);
    CWarpItem::s_Camera.frame.Rotate(&CWarpItem::s_Camera.frame, &pitch);
    item.OnPaint();
    EXPECT_FALSE(BackSurface.IsLocked());
    EXPECT_EQ(item.m_Target, &BackSurface);
    EXPECT_TRUE(golden::Matches("warp-software-frame", Frame(), 40, 30));
}

// An item built for the next scene before the old one goes keeps the face
// cameras and the rasterizer context; after a display re-creation the faces
// come back with the refresh.
TEST_F(WarpPaintTest, SceneChangesAndDisplayRecreationStillDraw)
{
    Screen(16, 12);
    PutPanorama("a.jp6", 8);
    PutPanorama("b.jp6", 8);
    auto old = std::make_unique<CWarpItem>();
    ASSERT_TRUE(old->Create("A", "a.jp6", 0, 0, 16, 12));
    auto next = std::make_unique<CWarpItem>();
    ASSERT_TRUE(next->Create("B", "b.jp6", 0, 0, 16, 12));
    old.reset();
    ASSERT_NE(CWarpItem::s_FaceCameras, nullptr);
    ASSERT_NE(CWarpItem::s_Rasterizer, nullptr);
    next->OnPaint();
    const u32 centre = Pixel(BackSurface, 8, 6) & 0xFFFFFF;
    EXPECT_TRUE(NearPixel(centre, kFaceColours[0])) << std::hex << centre;

    // The display goes and comes back.
    CWarpItem::ReleaseFaces();
    EXPECT_EQ(CWarpItem::s_Rasterizer, nullptr);
    Paint(BackSurface, 0);
    next->OnPaint(); // no faces: nothing drawn, nothing read
    EXPECT_EQ(Pixel(BackSurface, 8, 6) & 0xFFFFFF, 0u);
    next->Refresh();
    EXPECT_EQ(CWarpItem::s_FaceSize, 8);
    next->OnPaint();
    ASSERT_NE(CWarpItem::s_Rasterizer, nullptr);
    EXPECT_EQ(Pixel(BackSurface, 8, 6) & 0xFFFFFF, centre);

    next.reset();
    EXPECT_EQ(CWarpItem::s_FaceCameras, nullptr);
    EXPECT_EQ(CWarpItem::s_Rasterizer, nullptr);
}

// The display's hardware flag, as each display creation leaves it, chooses
// the faces and the drawing: a display re-created from Direct3D onto the
// software path (or the other way) draws the panorama on its new path. A
// Direct3D display without a device draws nothing and says so once.
TEST_F(WarpPaintTest, TheDisplaysFlagChoosesThePathAtEachCreation)
{
    Screen(16, 12);
    PutPanorama("a.jp6", 8);
    core->m_HardwareDisplay = 1;
    core->m_TextureFormat = CPixelFormat(kPixelFormatA8R8G8B8);
    CWarpItem item;
    ASSERT_TRUE(item.Create("W", "a.jp6", 0, 0, 16, 12)) << host.system.DebugText();
    {
        LoggingDevice device;
        item.OnPaint();
        EXPECT_NE(std::find(device.calls.begin(), device.calls.end(), "BeginScene"), device.calls.end());
        EXPECT_EQ(Pixel(BackSurface, 8, 6) & 0xFFFFFF, 0u); // nothing through memory
    }

    // Re-created on the software path.
    CWarpItem::ReleaseFaces();
    core->m_HardwareDisplay = 0;
    core->m_TextureFormat = CPixelFormat(kPixelFormatX8R8G8B8);
    item.Refresh();
    {
        LoggingDevice device;
        item.OnPaint();
        EXPECT_TRUE(device.calls.empty());
    }
    const u32 centre = Pixel(BackSurface, 8, 6) & 0xFFFFFF;
    EXPECT_TRUE(NearPixel(centre, kFaceColours[0])) << std::hex << centre;

    // And back on Direct3D, whose device is missing.
    CWarpItem::ReleaseFaces();
    core->m_HardwareDisplay = 1;
    core->m_TextureFormat = CPixelFormat(kPixelFormatA8R8G8B8);
    item.Refresh();
    Paint(BackSurface, 0);
    ASSERT_EQ(Direct3DDevice, nullptr);
    item.OnPaint();
    item.OnPaint();
    EXPECT_EQ(Pixel(BackSurface, 8, 6) & 0xFFFFFF, 0u);
    const std::string trace = host.system.DebugText();
    const std::string line = "Erreur( CWarpItem \\ OnPaint ) : Pas de device Direct3D, panorama non dessiné !";
    const auto first = trace.find(line);
    ASSERT_NE(first, std::string::npos) << trace;
    EXPECT_EQ(trace.find(line, first + 1), std::string::npos);
}

// A sprite world that marks the top-left 8 x 4 texels of face 0 and paints
// them white, as the sprite worlds draw into the faces.
class MarkingSprite : public CSpwItem
{
public:
    explicit MarkingSprite(CWarpItem* warp) : m_Warp(warp) {}
    bool PlayAnim(const char*, i32, i32) override { return true; }
    bool PlayAnimNoTimeReset(const char*, i32, i32) override { return true; }
    i32 StopAnim() override { return 0; }
    void ResetAnim() override {}
    void SaveAnimState(CDecor*) override {}
    bool RestoreAnimState(CDecor*) override { return true; }
    void PrePaint() override { m_Warp->m_DirtyRegions[0].AddRect(CRect(0, 0, 7, 3)); }
    void OnPaint() override
    {
        CImage& face = CWarpItem::s_Faces[0].m_Image;
        savedBuffer = CWarpItem::s_FaceTable.m_Buffer.size();
        face.flags |= kImageLockWrite;
        face.Lock(0);
        for (i32 y = 0; y < 4; ++y)
            std::memset(face.PixelAddress(0, y), 0xFF, 8 * 4);
        face.flags &= kImageUnlockMask;
        face.Unlock();
    }
    CWarpItem* m_Warp;
    std::size_t savedBuffer = 0;
};

// Software path: the marked texels are saved, the sprite world paints into
// the face, the panorama shows it, and the face is clean again after the
// frame with its region reset.
TEST_F(WarpPaintTest, SpriteWorldsDrawIntoTheFacesForOneFrame)
{
    Screen(16, 12);
    PutPanorama("hall.jp6", 8);
    core->m_HardwareDisplay = 0;
    CWarpItem item;
    ASSERT_TRUE(item.Create("W", "hall.jp6", 0, 0, 16, 12));
    const u32 clean = FacePixel(CWarpItem::s_Faces[0].m_Image, 0, 0);
    MarkingSprite sprite(&item);
    CWarpScene scene;
    scene.m_Type = 0;
    scene.m_ViewItem = &item;
    scene.m_SpriteWorlds.push_back(&sprite);
    scene.Draw();
    // The frame holds white where the face's top-left corner shows.
    bool white = false;
    for (u32 pixel : Frame())
        white = white || pixel == 0xFFFFFF;
    EXPECT_TRUE(white);
    EXPECT_EQ(sprite.savedBuffer, 4096u);
    EXPECT_EQ(FacePixel(CWarpItem::s_Faces[0].m_Image, 0, 0), clean);
    EXPECT_EQ(FacePixel(CWarpItem::s_Faces[0].m_Image, 7, 3), clean);
    for (const CDirtyRegion& region : item.m_DirtyRegions)
        EXPECT_EQ(region.m_Dirty, 0);
    // The scene filled the face records: the front face shows whole.
    EXPECT_TRUE(item.m_FaceRecords[0].visible);
    EXPECT_FALSE(item.m_FaceRecords[1].visible);
    scene.m_SpriteWorlds.clear();
    scene.m_ViewItem = nullptr;
}

// ---------------------------------------------------------------- sprite worlds in the frame

struct WorldViewCase
{
    const char* name;
    bool direct3D;
    i32 dataSet;  // 1: faces of 512 pixels, 3: of 1024
    CRect sprite; // on face 0, in face pixels
    float yaw;    // degrees from +z towards +x
    float pitch;  // degrees up
};

class WarpSpriteWorldTest : public WarpPaintTest, public ::testing::WithParamInterface<WorldViewCase>
{
protected:
    static constexpr u32 kW = 160, kH = 120;
    static constexpr u32 kSpriteColour = 0xFFFFFF;
    static constexpr float kMargin = 4.0f; // face pixels left alone at the sprite's edges

    void TearDown() override
    {
        ReleaseSprLib();
        for (CNamedSurface& square : core->m_SquareSurfaces)
            square.m_Surface.m_Surface.Release();
        core->m_Renderer = nullptr;
        renderer.reset();
        WarpPaintTest::TearDown();
    }

    // The screen, and on the Direct3D path the software device drawing into
    // it, the renderer and the square work textures, as the start-up leaves
    // them.
    void OpenDisplay(bool direct3D)
    {
        Screen(kW, kH);
        core->m_HardwareDisplay = direct3D ? 1 : 0;
        core->m_TextureFormat = CPixelFormat(direct3D ? kPixelFormatA8R8G8B8 : kPixelFormatX8R8G8B8);
        if (!direct3D)
            return;
        display.softwareDevice = true;
        IDirect3DDevice3* device = nullptr;
        ASSERT_EQ(GetHostDisplay().CreateDevice(display.machine.devices.front(), screen.surface, &device), DD_OK);
        Direct3DDevice = device;
        renderer = std::make_unique<C3DRenderer>();
        core->m_Renderer = renderer.get();
        renderer->CheckDeviceCaps();
        const u32 edges[] = {16, 32, 64, 128, 256};
        for (u32 i = 0; i < 5; ++i)
            core->m_SquareSurfaces[i].m_Surface.m_Surface.Initialize(edges[i], edges[i], &core->m_TextureFormat,
                                                                     kSurfaceTexture | kSurfaceManaged);
    }

    // The panorama camera turned as the case says.
    static void Turn(float yaw, float pitch)
    {
        const float y = yaw * kPi / 180.0f, p = pitch * kPi / 180.0f;
        const C3DVector direction(std::sin(y) * std::cos(p), -std::sin(p), std::cos(y) * std::cos(p));
        const C3DVector up(0.0f, -1.0f, 0.0f);
        CQuaternion turn;
        turn.SetFromDirection(&direction, &up);
        CWarpItem::s_Camera.frame.SetRotation(GetRootFrame(), &turn);
    }

    // Where the line of sight through the screen pixel (x, y) meets face 0,
    // in face pixels (the face looks along +z, its columns along +x and its
    // rows along +y); false when it meets another face.
    static bool OnFrontFace(u32 x, u32 y, float* u, float* v)
    {
        const C3DCamera& view = CWarpItem::s_Camera;
        const C3DCamera& face = CWarpItem::s_FaceCameras->m_Camera;
        view.frame.UpdateWorldTransform();
        const C3DVector local((float(x) - view.centerX) / view.scaleX, (float(y) - view.centerY) / view.scaleY,
                              1.0f);
        C3DVector d;
        QuaternionRotate(&d, &view.frame.worldRotation, &local);
        if (d.z <= std::fabs(d.x) || d.z <= std::fabs(d.y))
            return false;
        *u = face.centerX + face.scaleX * d.x / d.z;
        *v = face.centerY + face.scaleY * d.y / d.z;
        return true;
    }

    std::unique_ptr<C3DRenderer> renderer;
};

// A sprite world placed at chosen pixels of face 0, drawn by the scene at a
// view: every screen pixel whose line of sight lands well inside the
// sprite shows it, none well outside it does; on the software path the
// sprite was marked where it was drawn, so the face is clean after the
// frame and the dirty region covers every face pixel shown.
TEST_P(WarpSpriteWorldTest, DrawnWholeAndMarkedAtEveryView)
{
    const WorldViewCase& c = GetParam();
    core->m_DataSet = c.dataSet;
    const u16 side = c.dataSet == 3 ? 1024 : 512;
    OpenDisplay(c.direct3D);
    PutPanorama("hall.jp6", side);
    sprite_files::Picture picture =
        sprite_files::Solid(u32(c.sprite.GetWidth()), u32(c.sprite.GetHeight()), 0xFF000000u | kSpriteColour,
                            c.sprite.left, c.sprite.top);
    picture.face = 0;
    std::vector<u8> bytes;
    for (char ch : sprite_files::World({{picture}}))
        bytes.push_back(u8(ch));
    Put("w.spw", bytes);
    InitializeSprLib();

    CWarpItem item;
    ASSERT_TRUE(item.Create("W", "hall.jp6", 0, 0, float(kW), float(kH))) << host.system.DebugText();
    ASSERT_EQ(CWarpItem::s_FaceCameras->m_Camera.clipRect, CRect(0, 0, side - 1, side - 1));
    CSpwItem world;
    ASSERT_TRUE(world.SetWarp(&item));
    ASSERT_TRUE(world.LoadSprite("Cat", "w.spw", 0));
    SpwAnimation& idle = world.m_Animations["idle"];
    idle.name = "idle";
    idle.phase = 2;
    world.m_CurrentAnim = &idle;

    CWarpScene scene;
    scene.m_Type = 0;
    scene.m_ViewItem = &item;
    scene.m_SpriteWorlds.push_back(&world);
    Turn(c.yaw, c.pitch);
    const u32 clean = c.direct3D ? 0 : FacePixel(CWarpItem::s_Faces[0].m_Image, c.sprite.left, c.sprite.top);
    scene.Draw();

    const std::vector<u32> frame = Frame();
    if (c.direct3D)
    {
        // The world's quads go through the face camera, the cube through
        // its texture coordinates: compare with where the lines of sight
        // meet the face, a few face pixels clear of the sprite's edges.
        const CRect& s = c.sprite;
        u32 inside = 0, wrong = 0;
        for (u32 y = 0; y < kH; ++y)
            for (u32 x = 0; x < kW; ++x)
            {
                float u = 0.0f, v = 0.0f;
                const bool front = OnFrontFace(x, y, &u, &v);
                const bool within = front && u >= float(s.left) + kMargin && u <= float(s.right + 1) - kMargin &&
                                    v >= float(s.top) + kMargin && v <= float(s.bottom + 1) - kMargin;
                const bool beyond = !front || u < float(s.left) - kMargin || u > float(s.right + 1) + kMargin ||
                                    v < float(s.top) - kMargin || v > float(s.bottom + 1) + kMargin;
                const bool sprite = NearPixel(frame[y * kW + x], kSpriteColour);
                inside += within;
                if ((within && !sprite) || (beyond && sprite))
                {
                    if (wrong < 5)
                        ADD_FAILURE() << "screen (" << x << ", " << y << ") on face pixel (" << u << ", " << v
                                      << "): " << std::hex << frame[y * kW + x];
                    ++wrong;
                }
            }
        EXPECT_EQ(wrong, 0u);
        EXPECT_GT(inside, 20u) << "the case shows the sprite";
    }
    else
    {
        // The face is as it was after the frame, the sprite taken out again.
        CImage& face = CWarpItem::s_Faces[0].m_Image;
        EXPECT_EQ(FacePixel(face, c.sprite.left, c.sprite.top), clean);
        EXPECT_EQ(FacePixel(face, c.sprite.right, c.sprite.bottom), clean);
        // The records stay from the frame: mark again; the region holds the
        // whole sprite, cut to what the view shows of the face.
        world.PrePaint();
        const CWarpFaceRecord& record = item.m_FaceRecords[0];
        ASSERT_TRUE(record.visible);
        const CDirtyRegion& region = item.m_DirtyRegions[0];
        EXPECT_EQ(std::vector<i32>({region.m_Left, region.m_Top, region.m_Right, region.m_Bottom}),
                  std::vector<i32>({std::max(c.sprite.left, record.rect.left), std::max(c.sprite.top, record.rect.top),
                                    std::min(c.sprite.right, record.rect.right),
                                    std::min(c.sprite.bottom, record.rect.bottom)}));
        for (CDirtyRegion& r : item.m_DirtyRegions)
            r.Reset();

        // The same frame with the sprite's pixels painted into the face
        // itself: the world was drawn whole, not one pixel differs.
        scene.m_SpriteWorlds.clear();
        face.flags |= kImageLockWrite;
        face.Lock(0);
        for (i32 y = c.sprite.top; y <= c.sprite.bottom; ++y)
            for (i32 x = c.sprite.left; x <= c.sprite.right; ++x)
                std::memcpy(face.PixelAddress(x, y), &kSpriteColour, 4);
        face.flags &= kImageUnlockMask;
        face.Unlock();
        scene.Draw();
        const std::vector<u32> painted = Frame();
        u32 shown = 0, differing = 0;
        for (std::size_t i = 0; i < painted.size(); ++i)
        {
            shown += painted[i] == kSpriteColour;
            if (painted[i] != frame[i] && differing++ < 5)
                ADD_FAILURE() << "screen (" << i % kW << ", " << i / kW << "): " << std::hex << frame[i]
                              << " for " << painted[i];
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(shown, 20u) << "the case shows the sprite";
    }
    scene.m_SpriteWorlds.clear();
    scene.m_ViewItem = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Views, WarpSpriteWorldTest,
    ::testing::Values(
        WorldViewCase{"SoftwareStraight", false, 1, CRect(400, 200, 500, 260), 0.0f, 0.0f},
        WorldViewCase{"SoftwareHalfway", false, 1, CRect(400, 200, 500, 260), 45.0f, 0.0f},
        WorldViewCase{"SoftwareNearlyTurnedAway", false, 1, CRect(400, 200, 500, 260), 80.0f, 0.0f},
        WorldViewCase{"SoftwareTurnedAndUp", false, 1, CRect(400, 150, 500, 260), 40.0f, 25.0f},
        WorldViewCase{"SoftwareLeftAndDown", false, 1, CRect(60, 380, 200, 470), -30.0f, -30.0f},
        WorldViewCase{"SoftwareFacesOf1024", false, 3, CRect(700, 450, 850, 560), 0.0f, 0.0f},
        WorldViewCase{"Direct3DStraight", true, 1, CRect(400, 200, 500, 260), 0.0f, 0.0f},
        WorldViewCase{"Direct3DHalfway", true, 1, CRect(400, 200, 500, 260), 45.0f, 0.0f},
        WorldViewCase{"Direct3DNearlyTurnedAway", true, 1, CRect(400, 200, 500, 260), 80.0f, 0.0f},
        WorldViewCase{"Direct3DTurnedAndUp", true, 1, CRect(400, 150, 500, 260), 40.0f, 25.0f},
        WorldViewCase{"Direct3DLeftAndDown", true, 1, CRect(60, 380, 200, 470), -30.0f, -30.0f},
        WorldViewCase{"Direct3DFacesOf1024", true, 3, CRect(700, 450, 850, 560), 0.0f, 0.0f}),
    [](const ::testing::TestParamInfo<WorldViewCase>& info) { return std::string(info.param.name); });
} // namespace

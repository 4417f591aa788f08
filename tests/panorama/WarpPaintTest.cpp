// The panorama item's drawing on both paths, and what keeps it drawing
// across scene changes and display re-creations.
#include "WarpItemFixture.h"
#include "LoggingDevice.h"

#include "core/Scene.h"
#include "host/GoldenImage.h"
#include "panorama/SpwItem.h"
#include "panorama/WarpCube.h"
#include "panorama/WarpRasterizer.h"
#include "platform/Direct3D.h"
#include "render3d/VertexBatch.h"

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
} // namespace

// Sprite objects over the recording sprite library (what they ask of it and
// how they place the Direct3D quads), and one frame drawn on both paths
// through the port's library.
#include "common/TestFolder.h"
#include "platform/DisplayFixture.h"

#include "core/Core.h"
#include "core/Spr.h"
#include "graphics/ImageTestUtil.h"
#include "host/Paths.h"
#include "host/SoftwareDevice.h"
#include "host/SpriteFiles.h"
#include "host/SpriteLib.null.h"
#include "panorama/SpriteObject.h"
#include "panorama/SpwObjectList.h"
#include "panorama/WarpItem.h"
#include "render3d/3DRenderer.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
// The fixture installs this engine before it reads the install description, and SetUp then expects
// that read to succeed although the fresh root holds nothing but two empty folders. SetGameVersion
// drops its arguments, so a version handed over during the read changes nothing here.
class DevEngine : public CFileManagerEngine
{
public:
    bool IsDevMode() const override { return true; }
    void SetGameVersion(i32, i32, i32) override {}
};

// The core's camera set-up for a screen of w x h.
void SetUpCamera(C3DCamera& camera, u32 w, u32 h)
{
    const float centre[2] = {float(w) * 0.5f, float(h) * 0.5f};
    camera.SetProjectionCenter(centre);
    // The clip rectangle's right and bottom are inclusive while the centre is half the full size:
    // for 640 x 480 the clip runs from (0, 0) to (639, 479) and the centre is (320, 240).
    const CRect clip(0, 0, i32(w) - 1, i32(h) - 1);
    camera.SetClipRect(&clip);
    // The angle is pi * 0.42222222, which is 76 degrees. The full width and height go in here, not
    // the inclusive edges used for the clip.
    camera.SetFieldOfView(3.14159265f * 0.42222222f, i32(w), i32(h), i32(w), i32(h));
    // The Direct3D sprite tests rely on this depth range: their corners lie at depth 10000, inside
    // 1.5 to 100000, until one test moves the near plane to 20000.
    camera.SetNearPlane(1.5f);
    camera.SetFarPlane(100000.0f);
}

// The edges of the five work textures, in the order of the core's m_SquareSurfaces. OpenDirect3D
// walks both with one index, so its loop bound must stay in step with this list.
constexpr u32 kSquareEdges[] = {16, 32, 64, 128, 256};

class SpriteObjectTest : public DisplayFixture
{
protected:
    // The order matters. The display fixture comes first, the folder is emptied of an earlier
    // run's files, and the path cache is cleared before a file is looked up. The core is made the
    // instance before its file manager gets the engine and then the root, as the description is
    // read from that root.
    void SetUp() override
    {
        DisplayFixture::SetUp();
        root = TestFolder("halcyte-sprite");
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "CMN" / "CMN");
        HostClearPathCache();
        host.system.modulePath = (root / "halcyte").string();
        CCore::SetInstance(nullptr);
        core = new CCore;
        CCore::SetInstance(core);
        core->m_FileManager.SetEngine(&engine);
        core->m_FileManager.SetRootPath(root.string().c_str());
        ASSERT_TRUE(core->m_FileManager.ReadInstallDescription(nullptr));
        // A 32-bit texture format is the starting point of each test. Loads with the hardware
        // display on then ask for 32-bit palettes, and a test that needs 16-bit sprite pixels has
        // to replace this before it loads or draws.
        core->m_TextureFormat = CPixelFormat(kPixelFormatA8R8G8B8);
        // Both cameras start at the size of the default display. Tests that want to show that
        // positions do not depend on the interface camera give it another size afterwards.
        SetUpCamera(core->m_ScreenCamera, 640, 480);
        SetUpCamera(core->m_InterfaceCamera, 640, 480);
    }
    // Undoes SetUp in reverse: the sprite library is released while the core is still the
    // instance, the path cache is cleared as the folder goes away, and the display fixture is
    // taken down last because it was set up first.
    void TearDown() override
    {
        ReleaseSprLib();
        CCore::SetInstance(nullptr);
        HostClearPathCache();
        std::filesystem::remove_all(root);
        DisplayFixture::TearDown();
    }

    // Writes under the data folder that Load searches. The stream is a temporary, so the file is
    // flushed and closed before the next statement can load it. Missing subfolders are not made
    // and a failed write is not reported, so a test with a nested name creates the folders first.
    void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(root / "CMN" / "CMN" / name, std::ios::binary) << bytes;
    }

    // A Direct3D display of w x h in 32 bits with the renderer probed and
    // the square work textures made, as the core's start-up leaves them.
    void OpenDirect3D(u32 w = 640, u32 h = 480, bool softwareDevice = false)
    {
        // The choice of device must be set before Choose runs, and the hardware flag before the
        // window opens, since the steps below build on both. A caller with a size other than 640 x
        // 480 must also set the cameras again, as SetUp made them for that size.
        display.softwareDevice = softwareDevice;
        core->m_HardwareDisplay = 1;
        Choose();
        const CPixelFormat screen(kPixelFormatX8R8G8B8), depth(kPixelFormatD16);
        core->m_Window.Open(w, h, &screen, kWindowDirect3D, &depth, "Halcyte");
        core->m_Renderer = new C3DRenderer;
        core->m_Renderer->CheckDeviceCaps();
        const CPixelFormat argb(kPixelFormatA8R8G8B8);
        // Each texture has an alpha channel, unlike the X8R8G8B8 screen, so that see-through
        // sprite pixels can be kept apart when the quad is drawn.
        for (u32 i = 0; i < 5; ++i)
            core->m_SquareSurfaces[i].m_Surface.m_Surface.Initialize(kSquareEdges[i], kSquareEdges[i], &argb,
                                                                     kSurfaceTexture | kSurfaceManaged);
        // The set-up's own calls are dropped, so the counts of locks, scenes and primitives in a
        // test cover just what the test does itself.
        display.ClearCalls();
    }

    // A loaded sprite over the recording library: a file of 64 bytes and
    // `frames` frames.
    void LoadRecorded(CSpriteObject& sprite, i32 frames = 3)
    {
        Write("a.spr", std::string(64, 'x'));
        lib().loadResult = 0;
        lib().frameCount = frames;
        ASSERT_TRUE(sprite.Load("a.spr"));
        lib().calls.clear();
    }

    // A sprite as LoadRecorded makes it, on a Direct3D display, whose frames
    // the library boxes as `box`.
    void LoadOnDirect3D(CSpriteObject& sprite, SprBox box)
    {
        OpenDirect3D();
        LoadRecorded(sprite);
        lib().box = [box](const CNullSpriteLibrary::Call&) { return box; };
    }

    CNullSpriteLibrary& lib() { return library.library; }

    // The calls of the library with that name.
    std::vector<CNullSpriteLibrary::Call> Calls(const std::string& name) const
    {
        std::vector<CNullSpriteLibrary::Call> out;
        for (const auto& c : library.library.calls)
            if (c.name == name)
                out.push_back(c);
        return out;
    }

    // The vertices of every list drawn.
    std::vector<std::vector<C3DTLVertex>> Drawn() const
    {
        std::vector<std::vector<C3DTLVertex>> out;
        for (const CHostCall& c : display.CallsOf("DrawPrimitive"))
        {
            std::vector<C3DTLVertex> list(c.data.size() / sizeof(C3DTLVertex));
            std::memcpy(list.data(), c.data.data(), list.size() * sizeof(C3DTLVertex));
            out.push_back(list);
        }
        return out;
    }
    // The texture factor and the stage-0 colour operation set last.
    std::optional<u64> LastState(const std::string& method, u64 first, u64 second = ~0ull) const
    {
        std::optional<u64> value;
        for (const CHostCall& c : display.calls)
            if (c.method == method)
            {
                if (second == ~0ull && c.Arg(0) == first)
                    value = c.Arg(1);
                else if (second != ~0ull && c.Arg(0) == first && c.Arg(1) == second)
                    value = c.Arg(2);
            }
        return value;
    }

    // The core's file manager is given this object's address, so it has to live as long as the
    // core does. Members are destroyed after TearDown has run, which holds for the recording
    // library below too.
    DevEngine engine;
    std::filesystem::path root;
    CCore* core = nullptr;
    CScopedNullSpriteLibrary library{false};
};

// ---------------------------------------------------------------- loading

TEST_F(SpriteObjectTest, LoadReadsTheFileIntoABlockOfItsSize)
{
    std::filesystem::create_directories(root / "CMN" / "CMN" / "Spr");
    // The name on disk differs from the loaded one in case and in its separator, so the load also
    // shows that the host finds a file through a Windows-style path.
    Write("Spr/Cursor.SPR", std::string(100, 'x'));
    lib().loadResult = 0;
    lib().frameCount = 4;
    CSpriteObject sprite;
    // A level set before loading does not survive it: the check below finds 31, the opaque level,
    // not 12.
    sprite.SetTransparency(12);
    ASSERT_TRUE(sprite.Load("spr\\cursor.spr"));
    // The full list of calls shows that no texture palette is asked for here, as the hardware flag
    // has not been set.
    EXPECT_EQ(lib().Names(), (std::vector<std::string>{"Spr_Load", "Spr_GetNb"}));
    const auto load = Calls("Spr_Load").at(0);
    EXPECT_EQ(load.file, "spr\\cursor.spr");
    EXPECT_EQ(load.blockSize, 100u);
    // The library is handed the sprite's own block and the sprite keeps that block, so the
    // library's data must stay where it was loaded.
    EXPECT_EQ(load.block, sprite.m_Block.get());
    EXPECT_EQ(sprite.m_BlockSize, 100u);
    EXPECT_EQ(sprite.GetFrameCount(), 4u);
    EXPECT_EQ(sprite.m_Transparency, 31);
    EXPECT_STREQ(sprite.GetFileName(), "spr\\cursor.spr");

    // A second file replaces the first.
    Write("b.spr", std::string(40, 'y'));
    lib().frameCount = 2;
    ASSERT_TRUE(sprite.Load("b.spr"));
    EXPECT_EQ(sprite.m_BlockSize, 40u);
    EXPECT_EQ(sprite.GetFrameCount(), 2u);
    EXPECT_EQ(Calls("Spr_Load").at(1).block, sprite.m_Block.get());
}

TEST_F(SpriteObjectTest, LoadReadiesTexturesAtTheTextureDepthOnDirect3D)
{
    Write("a.spr", std::string(8, 'x'));
    lib().loadResult = 0;
    CSpriteObject sprite;
    // The flag alone is enough for this test; no window or device is opened. The palette call
    // follows the core's texture format at the time of the load, so changing the format between
    // two loads of one file changes the call.
    core->m_HardwareDisplay = 1;
    ASSERT_TRUE(sprite.Load("a.spr"));
    EXPECT_EQ(Calls("Spr_TexturePal32").size(), 1u);
    core->m_TextureFormat = CPixelFormat(kPixelFormatR5G6B5);
    ASSERT_TRUE(sprite.Load("a.spr"));
    EXPECT_EQ(Calls("Spr_TexturePal16").size(), 1u);
    EXPECT_EQ(Calls("Spr_TexturePal16").at(0).block, sprite.m_Block.get());
}

TEST_F(SpriteObjectTest, FailedLoadsLeaveTheObjectAsTheirCauseSays)
{
    CSpriteObject sprite;
    LoadRecorded(sprite, 3);
    const u8* block = sprite.m_Block.get();
    // Refused before the file is opened: nothing changes.
    EXPECT_FALSE(sprite.Load(nullptr));
    // One character over the limit: 260 characters leave no room for a terminator in 260 bytes,
    // while the 259 at the end of this test are accepted.
    EXPECT_FALSE(sprite.Load(std::string(260, 'a').c_str()));
    EXPECT_FALSE(sprite.Load("missing.spr"));
    Write("empty.spr", "");
    EXPECT_FALSE(sprite.Load("empty.spr"));
    EXPECT_TRUE(lib().calls.empty());
    // The early refusals keep the loaded sprite usable: its block, frame count and name are still
    // those of a.spr, and the library was not called.
    EXPECT_EQ(sprite.m_Block.get(), block);
    EXPECT_EQ(sprite.GetFrameCount(), 3u);
    EXPECT_STREQ(sprite.GetFileName(), "a.spr");
    // The library's refusal leaves it empty.
    lib().loadResult = kSprBadFile;
    // By the time the library refuses, the old sprite has already been given up, so the block, the
    // count and the name are all cleared even though the same file had loaded before.
    EXPECT_FALSE(sprite.Load("a.spr"));
    EXPECT_EQ(sprite.m_Block, nullptr);
    EXPECT_EQ(sprite.GetFrameCount(), 0u);
    EXPECT_STREQ(sprite.GetFileName(), "");
    // A name of 259 characters still fits.
    std::string folders;
    // 128 times "d/" is 256 characters and "b.s" adds 3, which makes exactly 259. The folders are
    // created with slashes and the name is turned to backslashes just for Load.
    for (int i = 0; i < 128; ++i)
        folders += "d/";
    std::filesystem::create_directories(root / "CMN" / "CMN" / folders);
    Write(folders + "b.s", std::string(8, 'x'));
    std::string longest = folders + "b.s";
    std::replace(longest.begin(), longest.end(), '/', '\\');
    ASSERT_EQ(longest.size(), 259u);
    lib().loadResult = 0;
    EXPECT_TRUE(sprite.Load(longest.c_str()));
}

TEST_F(SpriteObjectTest, SetTransparencyTakesOnlyZeroToThirtyOne)
{
    CSpriteObject sprite;
    // Of these 5, 0 and 31 are taken and the others ignored. Ending on 40 cannot tell ignoring
    // from clamping, since both leave 31; the second run does, because a clamped 32 would turn the
    // 0 into 31.
    for (const i32 level : {5, 32, -1, 0, 31, 40})
        sprite.SetTransparency(level);
    EXPECT_EQ(sprite.m_Transparency, 31);
    sprite.SetTransparency(0);
    sprite.SetTransparency(-1);
    sprite.SetTransparency(32);
    EXPECT_EQ(sprite.m_Transparency, 0);
}

// ---------------------------------------------------------------- memory drawing

TEST_F(SpriteObjectTest, MemoryDrawLocksUnlessTheCallerHoldsTheLock)
{
    CSpriteObject sprite;
    LoadRecorded(sprite);
    CTestImage image(40, 30, kPixelFormatA8R8G8B8);
    // The image gives out no pixels until it is locked, so a draw that skipped the lock would be
    // caught by the pointer check below.
    image.HideDataUntilLocked();
    sprite.Draw(&image, 3, 4, 2, false, 0);
    ASSERT_EQ(image.lockFlags.size(), 1u);
    // The lock asks for writing alone, and the unlock must see the lock bits already cleared from
    // the flags. The order is therefore to set the flag, lock, draw, clear the flag and unlock.
    EXPECT_EQ(image.lockFlags[0] & kImageLockBits, kImageLockWrite);
    ASSERT_EQ(image.unlockFlags.size(), 1u);
    EXPECT_EQ(image.unlockFlags[0] & kImageLockBits, 0u);
    EXPECT_FALSE(image.IsLocked());
    const auto aff = Calls("Spr_Aff").at(0);
    EXPECT_EQ(aff.target.pixels, image.lockedData);
    // The pitch is counted in pixels: a row of 40 pixels of 32 bits gives 40, not 160 bytes.
    EXPECT_EQ(aff.target.pitch, 40);
    EXPECT_EQ(aff.x, 3);
    EXPECT_EQ(aff.y, 4);
    EXPECT_EQ(aff.frame, 2);

    // Already locked: drawn as it stands, the lock left to the caller.
    image.flags |= kImageLockWrite;
    // The fifth argument says that the caller holds the lock. With it set, Draw takes the pixels
    // as they are and adds neither a lock nor an unlock, so both logs still have one entry.
    sprite.Draw(&image, 0, 0, 0, true, 0);
    EXPECT_EQ(image.lockFlags.size(), 1u);
    EXPECT_EQ(image.unlockFlags.size(), 1u);
    EXPECT_TRUE(image.IsLocked());
    EXPECT_EQ(Calls("Spr_Aff").size(), 2u);
}

TEST_F(SpriteObjectTest, AnUnlockedImageWithoutPixelsIsNotDrawn)
{
    CSpriteObject sprite;
    LoadRecorded(sprite);
    CTestImage image(8, 8, kPixelFormatA8R8G8B8);
    image.HideDataUntilLocked();
    // The caller claims to hold a lock that it does not, and the image has no pixels to offer.
    // Draw has to give up before it reaches the library.
    sprite.Draw(&image, 0, 0, 0, true, 0);
    EXPECT_TRUE(lib().calls.empty());
}

struct ClipCase
{
    const char* name;
    i32 clip[4]; // right, bottom, left, top
    i32 top, bottom, left, right;
};

class SpriteObjectClip : public SpriteObjectTest, public ::testing::WithParamInterface<ClipCase>
{
};

TEST_P(SpriteObjectClip, MemoryDrawClipsToTheRectangleWithinTheImage)
{
    const ClipCase& c = GetParam();
    CSpriteObject sprite;
    LoadRecorded(sprite);
    // The fields go in the object's own order of right, bottom, left, top, which is not the order
    // of the expected values. A negative field stands for the image's edge on that side.
    std::memcpy(sprite.m_Clip, c.clip, sizeof c.clip);
    CTestImage image(40, 30, kPixelFormatA8R8G8B8);
    // A level below 31 sends the draw to Spr_AffTrs instead of Spr_Aff, so this test covers the
    // clip of the translucent entry as well as its level.
    sprite.SetTransparency(9);
    sprite.Draw(&image, 0, 0, 0, false, 0);
    const auto trs = Calls("Spr_AffTrs").at(0);
    EXPECT_EQ(trs.level, 9);
    EXPECT_EQ(trs.target.top, c.top);
    EXPECT_EQ(trs.target.bottom, c.bottom);
    EXPECT_EQ(trs.target.left, c.left);
    EXPECT_EQ(trs.target.right, c.right);
}

// Right and bottom are exclusive: the whole 40 x 30 image is 0 to 40 by 0 to 30. In the last case
// right 500 and left 100 both come down to 40, and bottom 400 and top 90 to 30, which leaves an
// empty rectangle rather than a reversed one.
INSTANTIATE_TEST_SUITE_P(Rectangles, SpriteObjectClip,
                         ::testing::Values(ClipCase{"AsConstructed", {-1, -1, -1, -1}, 0, 30, 0, 40},
                                           ClipCase{"Inside", {30, 20, 5, 2}, 2, 20, 5, 30},
                                           ClipCase{
                                               "NegativeFieldsAreTheImage", {-7, 12, -3, -9}, 0, 12, 0, 40},
                                           ClipCase{"PastTheImage", {500, 400, 100, 90}, 30, 30, 40, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpriteObjectTest, FramesOutsideTheCountDoNothing)
{
    CSpriteObject sprite;
    CTestImage image(8, 8, kPixelFormatA8R8G8B8);
    // The values are markers: a refused query must leave the caller's box untouched, so they are
    // compared again at the end.
    SprBox box{1, 2, 3, 4};
    // Nothing loaded.
    sprite.Draw(&image, 0, 0, 0, false, 0);
    sprite.GetFrameBox(&image, 0, 0, 0, &box);
    EXPECT_FALSE(sprite.Collision(&image, 0, 0, 0, 0, 0));
    LoadRecorded(sprite, 2);
    // The library would report a hit if it were asked, so a false from Collision proves that the
    // frame was refused before the call.
    lib().collision = 1;
    // With two frames the valid ones are 0 and 1. Frame 2 is the first one past the end, and -1
    // would pass a check of the upper bound alone if it were compared as signed.
    for (const i32 frame : {2, -1, 1000})
    {
        sprite.Draw(&image, 0, 0, frame, false, 0);
        sprite.DrawCentred(&image, frame, false);
        sprite.DrawToScreen(0, 0, frame, 0);
        sprite.GetFrameBox(&image, 0, 0, frame, &box);
        EXPECT_FALSE(sprite.Collision(&image, 0, 0, 0, 0, frame));
    }
    EXPECT_TRUE(lib().calls.empty());
    EXPECT_TRUE(image.lockFlags.empty());
    EXPECT_EQ(box.x, 1);
    EXPECT_EQ(box.h, 4);
}

TEST_F(SpriteObjectTest, DrawCentredDrawsAtTheTruncatedMiddle)
{
    CSpriteObject sprite;
    LoadRecorded(sprite);
    CTestImage image(41, 31, kPixelFormatA8R8G8B8);
    sprite.DrawCentred(&image, 1, false);
    const auto aff = Calls("Spr_Aff").at(0);
    // 41 / 2 is 20 and 31 / 2 is 15 in integer division. Odd sizes are used because even ones
    // would not show the rounding.
    EXPECT_EQ(aff.x, 20);
    EXPECT_EQ(aff.y, 15);
    EXPECT_EQ(aff.frame, 1);
}

// ---------------------------------------------------------------- boxes and hits

TEST_F(SpriteObjectTest, FrameBoxesClipToTheImageGrownByTheFrame)
{
    CSpriteObject sprite;
    LoadRecorded(sprite);
    lib().frameSize = SprExtent{20, 10};
    // Echoing the position into the box makes a shift or scaling on the way to the library or back
    // visible in the result.
    lib().box = [](const CNullSpriteLibrary::Call& c) { return SprBox{c.x, c.y, 7, 8}; };
    CTestImage image(100, 50, kPixelFormatA8R8G8B8);
    SprBox box{};
    sprite.GetFrameBox(&image, -5, 6, 1, &box);
    EXPECT_EQ(lib().Names(), (std::vector<std::string>{"Spr_Gett", "Spr_GetzMem"}));
    // The clip is the 100 x 50 image widened on each side by the 20 x 10 frame: columns -20 to 120
    // and rows -10 to 60. A frame that is partly off the image, as at x = -5, thus keeps its full
    // box.
    const auto getz = Calls("Spr_GetzMem").at(0);
    EXPECT_EQ(getz.target.top, -10);
    EXPECT_EQ(getz.target.bottom, 60);
    EXPECT_EQ(getz.target.left, -20);
    EXPECT_EQ(getz.target.right, 120);
    EXPECT_EQ(Calls("Spr_Gett").at(0).frame, 1);
    EXPECT_EQ(box.x, -5);
    EXPECT_EQ(box.y, 6);
    EXPECT_EQ(box.w, 7);

    // On Direct3D the texture entry answers, at the same position: the
    // screen's pixels, whatever the interface camera's size.
    core->m_HardwareDisplay = 1;
    // Twice the screen's size, so that a position scaled by this camera would come back as
    // something other than (-5, 6).
    SetUpCamera(core->m_InterfaceCamera, 1280, 960);
    lib().calls.clear();
    sprite.GetFrameBox(&image, -5, 6, 1, &box);
    EXPECT_EQ(lib().Names(), (std::vector<std::string>{"Spr_Gett", "Spr_Getz"}));
    EXPECT_EQ(box.x, -5);
    EXPECT_EQ(box.y, 6);
}

TEST_F(SpriteObjectTest, CollisionIsTheLibrarysHitOfOne)
{
    CSpriteObject sprite;
    LoadRecorded(sprite);
    lib().collision = 1;
    // The arguments are the tested point, then the sprite's position, then the frame. No image is
    // needed for the question.
    EXPECT_TRUE(sprite.Collision(nullptr, 11, 12, 3, 4, 2));
    const auto hit = Calls("Spr_Collision").at(0);
    EXPECT_EQ(hit.point.x, 11);
    EXPECT_EQ(hit.point.y, 12);
    EXPECT_EQ(hit.x, 3);
    EXPECT_EQ(hit.y, 4);
    EXPECT_EQ(hit.frame, 2);
    // A result of 2 is non-zero and still not a hit, so the library's answer must be compared with
    // 1 and not used as a truth value.
    lib().collision = 2;
    EXPECT_FALSE(sprite.Collision(nullptr, 11, 12, 3, 4, 2));
}

// ---------------------------------------------------------------- the screen

struct ScreenCase
{
    const char* name;
    u32 bits;  // of the desktop, which the primary surface of a windowed display takes
    i32 pitch; // in pixels; 0: nothing drawn
    u32 spriteFormat = kPixelFormatA8R8G8B8; // the core's texture format, the library's layout
};

class SpriteObjectScreen : public SpriteObjectTest, public ::testing::WithParamInterface<ScreenCase>
{
};

TEST_P(SpriteObjectScreen, DrawToScreenTakesThePitchOfTheDisplayDepth)
{
    // The window is 32 x 24 but the primary surface is the whole 64 x 48 desktop, so the expected
    // limits are the desktop's. The sprite format is set before the load, as the format decides
    // whether sprite pixels fit the screen's rows.
    const ScreenCase& c = GetParam();
    display.desktopWidth = 64;
    display.desktopHeight = 48;
    display.desktopBits = c.bits;
    Choose(false);
    core->m_Window.Open(32, 24, nullptr, 0, nullptr, "Halcyte");
    core->m_TextureFormat = CPixelFormat(c.spriteFormat);
    CSpriteObject sprite;
    LoadRecorded(sprite);
    // Right is the first clip field. 100 is cut to the surface's 64, while bottom keeps its
    // constructed -1 and becomes 48.
    sprite.m_Clip[0] = 100; // past the surface
    sprite.SetTransparency(4);
    display.ClearCalls();
    sprite.DrawToScreen(5, 6, 1, 0);
    const auto trs = Calls("Spr_AffTrs");
    if (c.pitch == 0)
        EXPECT_TRUE(trs.empty());
    else
    {
        ASSERT_EQ(trs.size(), 1u);
        // Both depths that draw expect 64, because the pitch is in pixels of the display and not
        // in bytes.
        EXPECT_EQ(trs[0].target.pitch, c.pitch);
        EXPECT_NE(trs[0].target.pixels, nullptr);
        EXPECT_EQ(trs[0].target.right, 64);
        EXPECT_EQ(trs[0].target.bottom, 48);
        EXPECT_EQ(trs[0].x, 5);
        EXPECT_EQ(trs[0].level, 4);
    }
    // The primary surface is locked once and unlocked whatever its depth.
    EXPECT_EQ(display.Count("Lock"), 1u);
    EXPECT_EQ(display.Count("Unlock"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Depths, SpriteObjectScreen,
                         ::testing::Values(ScreenCase{"Bits16", 16, 64, kPixelFormatR5G6B5},
                                           ScreenCase{"Bits32", 32, 64}, ScreenCase{"Bits24", 24, 0},
                                           ScreenCase{"Bits8", 8, 0},
                                           // 32-bit sprite pixels (Direct3D's textures) do not
                                           // fit a 16-bit screen's rows, nor 16-bit ones a
                                           // 32-bit screen's pitch.
                                           ScreenCase{"Bits16Under32BitSprites", 16, 0},
                                           ScreenCase{"Bits32Under16BitSprites", 32, 0, kPixelFormatR5G6B5}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- Direct3D drawing

struct Part
{
    // Read together with the tile: the texture must be larger than the tile, or equal to it where
    // the frame had to be cut into tiles of 128.
    u32 edge; // of the work texture
    SprBox tile;
    i32 top, bottom, left, right; // the clip the texture is drawn with
};

struct TileCase
{
    const char* name;
    SprBox box;
    std::vector<Part> parts;
};

class SpriteObjectTiles : public SpriteObjectTest, public ::testing::WithParamInterface<TileCase>
{
};

// The library's box, not the position (7, 9), decides the tiles; the position is passed through
// unchanged to each texture draw. Every part goes through the whole cycle of texture, scene and
// quad by itself, so the counts of textures, lists and scenes must agree before the parts are
// compared.
TEST_P(SpriteObjectTiles, FramePartsGoThroughTheSmallestFittingTexture)
{
    const TileCase& c = GetParam();
    CSpriteObject sprite;
    LoadOnDirect3D(sprite, c.box);
    sprite.Draw(&BackSurface, 7, 9, 1, false, 0);

    const auto getz = Calls("Spr_Getz");
    ASSERT_EQ(getz.size(), 1u);
    // The frame's box is queried against the whole screen; the narrower clips apply to the texture
    // draws that follow.
    EXPECT_EQ(getz[0].target.top, 0);
    EXPECT_EQ(getz[0].target.bottom, 480);
    EXPECT_EQ(getz[0].target.left, 0);
    EXPECT_EQ(getz[0].target.right, 640);
    const auto textures = Calls("Spr_AffTexture");
    const auto lists = Drawn();
    ASSERT_EQ(textures.size(), c.parts.size());
    ASSERT_EQ(lists.size(), c.parts.size());
    EXPECT_EQ(display.Count("BeginScene"), c.parts.size());
    EXPECT_EQ(display.Count("EndScene"), c.parts.size());
    for (size_t k = 0; k < c.parts.size(); ++k)
    {
        const Part& p = c.parts[k];
        SCOPED_TRACE(k);
        // The texture's pitch tells which work surface took the part.
        EXPECT_EQ(textures[k].target.pitch, i32(p.edge));
        EXPECT_EQ(textures[k].x, 7);
        EXPECT_EQ(textures[k].y, 9);
        EXPECT_EQ(textures[k].frame, 1);
        EXPECT_EQ(textures[k].target.top, p.top);
        EXPECT_EQ(textures[k].target.bottom, p.bottom);
        EXPECT_EQ(textures[k].target.left, p.left);
        EXPECT_EQ(textures[k].target.right, p.right);
        // One quad (two triangles) over the part, texels from (0, 0).
        ASSERT_EQ(lists[k].size(), 6u);
        // Vertices 0 and 2 of the six are opposite corners of the quad, so they fix both its place
        // and its texture extent.
        const C3DTLVertex& topLeft = lists[k][0];
        const C3DTLVertex& bottomRight = lists[k][2];
        // Direct3D of this generation puts pixel centres on whole coordinates, so the quad is
        // moved by half a pixel to set each texel exactly on one pixel.
        EXPECT_NEAR(topLeft.x, float(p.tile.x) - 0.5f, 1e-3f);
        EXPECT_NEAR(topLeft.y, float(p.tile.y) - 0.5f, 1e-3f);
        EXPECT_NEAR(bottomRight.x, float(p.tile.x + p.tile.w) - 0.5f, 1e-3f);
        EXPECT_NEAR(bottomRight.y, float(p.tile.y + p.tile.h) - 0.5f, 1e-3f);
        EXPECT_FLOAT_EQ(topLeft.tu0, 0.0f);
        // The texels used are the tile's share of the texture: a width of 15 in the texture of 16
        // ends at u = 0.9375.
        EXPECT_FLOAT_EQ(bottomRight.tu0, float(p.tile.w) / float(p.edge));
        EXPECT_FLOAT_EQ(bottomRight.tv0, float(p.tile.h) / float(p.edge));
    }
}

// A box needs an edge strictly greater than both its sides: 15 fits 16, but 16 takes 32. From 128
// on it is tiled with textures of 128, not 256. The 300 x 130 box gives columns of 128, 128 and 44
// by rows of 128 and 2, walked column by column. A tile's clip spans the full 128 even where the
// tile is smaller, cut at the screen: 560 + 128 = 688 becomes 640.
INSTANTIATE_TEST_SUITE_P(
    Boxes, SpriteObjectTiles,
    ::testing::Values(TileCase{"Box15By15", {3, 4, 15, 15}, {{16, {3, 4, 15, 15}, 0, 480, 0, 640}}},
                      TileCase{"Box16By16", {3, 4, 16, 16}, {{32, {3, 4, 16, 16}, 0, 480, 0, 640}}},
                      TileCase{"Box127By40", {0, 0, 127, 40}, {{128, {0, 0, 127, 40}, 0, 480, 0, 640}}},
                      TileCase{
                          "Box128By128", {50, 60, 128, 128}, {{128, {50, 60, 128, 128}, 60, 188, 50, 178}}},
                      TileCase{"Box300By130",
                               {10, 20, 300, 130},
                               {{128, {10, 20, 128, 128}, 20, 148, 10, 138},
                                {128, {10, 148, 128, 2}, 148, 276, 10, 138},
                                {128, {138, 20, 128, 128}, 20, 148, 138, 266},
                                {128, {138, 148, 128, 2}, 148, 276, 138, 266},
                                {128, {266, 20, 44, 128}, 20, 148, 266, 394},
                                {128, {266, 148, 44, 2}, 148, 276, 266, 394}}},
                      // Tiles at the image's far edges keep the image as their limit.
                      TileCase{"TilesAtTheImageEdge",
                               {560, 300, 80, 180},
                               {{128, {560, 300, 80, 128}, 300, 428, 560, 640},
                                {128, {560, 428, 80, 52}, 428, 480, 560, 640}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct AlphaCase
{
    const char* name;
    i32 level;
    bool filter;
    u64 textureFactor; // 0: none set
    u64 colourOp;
    u32 batchColour; // with useColour, else 0
};

class SpriteObjectAlpha : public SpriteObjectTest, public ::testing::WithParamInterface<AlphaCase>
{
};

TEST_P(SpriteObjectAlpha, TheLevelAndTheColourFilterChooseTheMaterial)
{
    const AlphaCase& c = GetParam();
    CSpriteObject sprite;
    LoadOnDirect3D(sprite, SprBox{1, 1, 8, 8});
    // The filter and its colour are set in the core in each case, so the cases without a filter
    // show that the colour is ignored unless the switch is on.
    core->m_SpriteColorFilter = c.filter ? 1 : 0;
    core->m_SpriteColorFilterColour = 0x80FF4020;
    sprite.SetTransparency(c.level);
    sprite.Draw(&BackSurface, 0, 0, 0, false, 0);
    const auto lists = Drawn();
    ASSERT_EQ(lists.size(), 1u);
    // A missing texture factor counts as 0 here. No translucent case can be mistaken for it, as
    // even level 0 gives a factor with alpha 0x07.
    EXPECT_EQ(LastState("SetRenderState", D3DRENDERSTATE_TEXTUREFACTOR).value_or(0), c.textureFactor);
    EXPECT_EQ(LastState("SetTextureStageState", 0, D3DTSS_COLOROP), c.colourOp);
    EXPECT_EQ(LastState("SetTextureStageState", 0, D3DTSS_MAGFILTER), u64(D3DTFG_POINT));
    EXPECT_EQ(LastState("SetTextureStageState", 0, D3DTSS_MINFILTER), u64(D3DTFN_POINT));
    // The batch keeps the colour setting of the last draw, so it can still be read afterwards.
    // Cases without a colour check that the switch is off rather than the colour's value.
    const CVertexBatch& batch = core->m_Renderer->batch;
    if (c.batchColour)
    {
        EXPECT_EQ(batch.useColour, 1);
        EXPECT_EQ(batch.colour, c.batchColour);
        for (const C3DTLVertex& v : lists[0])
            EXPECT_EQ(v.diffuse, c.batchColour);
    }
    else
        EXPECT_EQ(batch.useColour, 0);
}

// The factor's alpha is level * 8 + 7 over white: level 30 gives 247 (0xF7), 15 gives 127 (0x7F)
// and 0 gives 7. Level 31 sets no factor. A level below 31 wins over the colour filter, so the
// last case has no batch colour although the filter is on.
INSTANTIATE_TEST_SUITE_P(
    Levels, SpriteObjectAlpha,
    ::testing::Values(AlphaCase{"Opaque", 31, false, 0, D3DTOP_SELECTARG1, 0},
                      AlphaCase{"Level30", 30, false, 0xF7FFFFFF, D3DTOP_MODULATE, 0},
                      AlphaCase{"Level0", 0, false, 0x07FFFFFF, D3DTOP_MODULATE, 0},
                      AlphaCase{"ColourFilter", 31, true, 0, D3DTOP_MODULATE2X, 0x80FF4020},
                      AlphaCase{"TranslucencyReplacesTheFilter", 15, true, 0x7FFFFFFF, D3DTOP_MODULATE, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpriteObjectTest, AQuadBehindTheNearPlaneIsNotDrawn)
{
    CSpriteObject sprite;
    LoadOnDirect3D(sprite, SprBox{1, 1, 8, 8});
    // The corners are lifted to depth 10000.
    core->m_ScreenCamera.SetNearPlane(20000.0f);
    // The clipping comes late: the work texture is still painted and the scene still begun and
    // ended, but no primitive is sent and no face is left in the draw list for a later flush.
    sprite.Draw(&BackSurface, 0, 0, 0, false, 0);
    EXPECT_EQ(Calls("Spr_AffTexture").size(), 1u);
    EXPECT_EQ(display.Count("DrawPrimitive"), 0u);
    EXPECT_EQ(display.Count("BeginScene"), 1u);
    EXPECT_EQ(display.Count("EndScene"), 1u);
    EXPECT_TRUE(core->m_Renderer->hwContext.drawListFaces.empty());
}

// The interface camera has the in-game interface's design size (1024 by
// 768), not the screen's: a frame is drawn where memory drawing puts it.
TEST_F(SpriteObjectTest, Direct3DPositionsAreTheScreensPixels)
{
    OpenDirect3D();
    // Neither camera matches the 640 x 480 display. The position must reach the library as (101,
    // -51) and the clip must be the display's size, so any use of a camera's size would show.
    SetUpCamera(core->m_ScreenCamera, 800, 600);
    SetUpCamera(core->m_InterfaceCamera, 1024, 768);
    CSpriteObject sprite;
    LoadRecorded(sprite);
    sprite.Draw(&BackSurface, 101, -51, 0, false, 0);
    const auto getz = Calls("Spr_Getz").at(0);
    EXPECT_EQ(getz.x, 101);
    EXPECT_EQ(getz.y, -51);
    EXPECT_EQ(getz.target.right, 640);
    EXPECT_EQ(getz.target.bottom, 480);
}

// ---------------------------------------------------------------- both paths

struct BothPathsCase
{
    const char* name;
    u32 w, h; // of the frame
    i32 x, y; // where it is drawn
    i32 level = 31;
};

class SpriteObjectBothPaths : public SpriteObjectTest, public ::testing::WithParamInterface<BothPathsCase>
{
};

// A frame of opaque and see-through pixels drawn through the port's library
// into a memory image and through the software Direct3D device onto the
// back surface gives the same pixels, the interface camera being of another
// size than the screen as in the game.
TEST_P(SpriteObjectBothPaths, OneFrameDrawsTheSamePixels)
{
    const BothPathsCase& c = GetParam();
    constexpr u32 kW = 200, kH = 160;
    constexpr u32 kBackground = 0x00336699;
    // Takes the recording library out, so that the draws below are done by the port's library and
    // real pixels can be compared.
    SetHostSpriteLibrary(nullptr);
    sprite_files::Picture frame;
    frame.x = 2; // its offset
    frame.y = -1;
    frame.w = c.w;
    frame.h = c.h;
    for (u32 y = 0; y < frame.h; ++y)
        for (u32 x = 0; x < frame.w; ++x)
        {
            // The pattern leaves out about one pixel in seven. At (0, 0) the sum is 0, so that
            // pixel is see-through, and at (1, 0) it is 3, so that one is visible; the placement
            // checks at the end depend on this pair.
            const bool visible = (x * 3 + y * 5) % 7 != 0;
            // The colours change with the column and the row, so a shift by one pixel or a swapped
            // tile gives a difference instead of passing unseen.
            const u32 r = (x * 12) & 0xFF, g = (y * 19) & 0xFF, b = ((x + y) * 5) & 0xFF;
            frame.pixels.push_back(visible ? 0xFF000000u | r << 16 | g << 8 | b : 0u);
            frame.hits.push_back(visible);
        }
    Write("f.spr", sprite_files::Sprite({frame}));

    // The software path, into an image of the display's size and format.
    core->m_TextureFormat = CPixelFormat(kPixelFormatX8R8G8B8);
    // The format is set before the library is started, and the library is released and started
    // again before the second path, because the two paths use different texture formats. Each path
    // also loads its own sprite under its own format.
    InitializeSprLib();
    CSpriteObject memorySprite;
    ASSERT_TRUE(memorySprite.Load("f.spr"));
    memorySprite.SetTransparency(c.level);
    CTestImage image(kW, kH, kPixelFormatX8R8G8B8);
    for (u32 y = 0; y < kH; ++y)
        for (u32 x = 0; x < kW; ++x)
            image.Put(i32(x), i32(y), kBackground);
    memorySprite.Draw(&image, c.x, c.y, 0, false, 0);
    // Shows that the clipped draw wrote nothing outside the image's pixels, which matters for the
    // cases that hang over its edges.
    EXPECT_TRUE(image.GuardsIntact());
    ReleaseSprLib();

    // The Direct3D path, on the software device.
    // The cameras as the game has them: the screen's, and the in-game
    // interface's design size.
    OpenDirect3D(kW, kH, true);
    SetUpCamera(core->m_ScreenCamera, kW, kH);
    SetUpCamera(core->m_InterfaceCamera, 1024, 768);
    core->m_TextureFormat = CPixelFormat(kPixelFormatA8R8G8B8);
    InitializeSprLib();
    CSpriteObject textureSprite;
    ASSERT_TRUE(textureSprite.Load("f.spr"));
    textureSprite.SetTransparency(c.level);
    // Both targets start from one background, so untouched pixels agree and translucent ones blend
    // with the same colour. Depth testing is then turned off, so the quads' depth cannot hide
    // them.
    core->m_Window.Clear(CColor(kBackground), false);
    Direct3DDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    textureSprite.Draw(&BackSurface, c.x, c.y, 0, false, 0);

    // The same protocol as in the sprite's own locking: the read flag is set before Lock, and
    // cleared through the mask before Unlock.
    BackSurface.flags |= kImageLockRead;
    BackSurface.Lock(0);
    u32 differing = 0, covered = 0;
    for (u32 y = 0; y < kH; ++y)
        for (u32 x = 0; x < kW; ++x)
        {
            u32 screen = 0;
            std::memcpy(&screen, BackSurface.PixelAddress(i32(x), i32(y)), 4);
            // The top byte is masked off on both sides, as it is unused in an X8R8G8B8 pixel and
            // may differ between the paths.
            const u32 expected = image.Get(i32(x), i32(y)) & 0xFFFFFF;
            // The counter goes up for each differing pixel, but a message is added for the first
            // five only, so a wholly wrong picture does not flood the log.
            if ((screen & 0xFFFFFF) != expected && differing++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << (screen & 0xFFFFFF)
                              << " for " << expected;
            covered += expected != kBackground;
        }
    BackSurface.flags &= kImageUnlockMask;
    BackSurface.Unlock();
    EXPECT_EQ(differing, 0u);
    // The frame was drawn at all, and placed with its offset.
    EXPECT_GT(covered, c.w * c.h / 3);
    // The frame's first row begins at (x + 2, y - 1) with a seen-through
    // pixel and a visible one.
    const i32 left = c.x + 2, top = c.y - 1;
    // Frames drawn past an edge have their first row off the image, so the placement checks below
    // are made just where the pixel to be read exists.
    const auto onImage = [&](i32 x, i32 y) { return x >= 0 && y >= 0 && x < i32(kW) && y < i32(kH); };
    if (onImage(left + 1, top))
    {
        EXPECT_EQ(image.Get(left, top), kBackground);
        EXPECT_NE(image.Get(left + 1, top), kBackground);
    }
    if (onImage(left + 1, top - 1))
    {
        // The row above the frame must still be background. With the visible pixel checked below
        // it, this fixes the vertical offset of -1 exactly.
        EXPECT_EQ(image.Get(left + 1, top - 1), kBackground);
    }
}

// The second case is wider than 128, so it is tiled; with the offset it starts at column -18 and
// ends at row 169 of 160, so it is cut at the left and the bottom. The third starts at (-7, -7).
// The last uses level 20, so the two paths must also blend alike.
INSTANTIATE_TEST_SUITE_P(Frames, SpriteObjectBothPaths,
                         ::testing::Values(BothPathsCase{"Small", 21, 13, 30, 20},
                                           BothPathsCase{"TiledAndCutByTheEdges", 150, 140, -20, 30},
                                           BothPathsCase{"PastTheTopLeft", 40, 30, -9, -6},
                                           BothPathsCase{"Translucent", 21, 13, 30, 20, 20}),
                         [](const auto& info) { return std::string(info.param.name); });
// ---------------------------------------------------------------- sprite worlds

struct FaceClipCase
{
    const char* name;
    i32 faceSize;
    SpwRect rect;
    SpwRect clipped;
    SprTarget target; // the clip's rows and columns after (from 0, 100, 0, 100)
};

class SpwClipToFaceTest : public ::testing::TestWithParam<FaceClipCase>
{
};

TEST_P(SpwClipToFaceTest, MarginOfFaceSizeOver512)
{
    const FaceClipCase& c = GetParam();
    // The fields are pixels, pitch, top, bottom, left and right. Rows and columns start at 0 to
    // 100, so each expected value directly shows how much was cut from a side.
    SprTarget target{nullptr, 0, 0, 100, 0, 100};
    SpwRect rect = c.rect;
    ClipToFace(&target, &rect, c.faceSize);
    EXPECT_EQ(std::vector<i32>({rect.x, rect.y, rect.w, rect.h}),
              std::vector<i32>({c.clipped.x, c.clipped.y, c.clipped.w, c.clipped.h}));
    EXPECT_EQ(std::vector<i32>({target.top, target.bottom, target.left, target.right}),
              std::vector<i32>({c.target.top, c.target.bottom, c.target.left, c.target.right}));
}

// The margin is the face size over 512 in whole numbers: 1 for 512 and 768, 2 for 1024. A cut at
// the left or top moves the rectangle's start and the target's start together. In the last case x
// goes from -50 to 1, a cut of 51, so the width 20 becomes -31; a caller must treat a width that
// is not positive as nothing to draw.
INSTANTIATE_TEST_SUITE_P(
    Faces, SpwClipToFaceTest,
    ::testing::Values(
        FaceClipCase{"Inside", 512, {10, 20, 30, 40}, {10, 20, 30, 40}, {nullptr, 0, 0, 100, 0, 100}},
        FaceClipCase{"TopLeft512", 512, {0, 0, 30, 40}, {1, 1, 29, 39}, {nullptr, 0, 1, 100, 1, 100}},
        FaceClipCase{"TopLeft768", 768, {0, 0, 30, 40}, {1, 1, 29, 39}, {nullptr, 0, 1, 100, 1, 100}},
        FaceClipCase{"TopLeft1024", 1024, {0, 0, 30, 40}, {2, 2, 28, 38}, {nullptr, 0, 2, 100, 2, 100}},
        FaceClipCase{
            "BottomRight512", 512, {500, 490, 12, 22}, {500, 490, 11, 21}, {nullptr, 0, 0, 99, 0, 99}},
        FaceClipCase{
            "BottomRight1024", 1024, {1000, 1010, 24, 14}, {1000, 1010, 22, 12}, {nullptr, 0, 0, 98, 0, 98}},
        FaceClipCase{"WhollyOff", 512, {-50, 5, 20, 5}, {1, 5, -31, 5}, {nullptr, 0, 0, 100, 51, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

// A sprite world over the recording library on a panorama whose face 0 is
// wholly visible, seen through a panorama camera of 640 x 480.
class SpwWorldTest : public SpriteObjectTest
{
protected:
    void SetUp() override
    {
        SpriteObjectTest::SetUp();
        core->m_DataSet = 1;
        warp = std::make_unique<CWarpItem>();
        // This camera is static and outlives the test, so every field that the tests depend on is
        // set here again and TearDown turns it back to the identity.
        C3DCamera& camera = CWarpItem::s_Camera;
        const float centre[2] = {320.0f, 240.0f};
        camera.SetProjectionCenter(centre);
        const CRect clip(0, 0, 639, 479);
        camera.SetClipRect(&clip);
        camera.SetFieldOfView(3.14159265f * 0.5f, 640, 480, 640, 480);
        camera.SetNearPlane(1.0f);
        Look(C3DVector(0.0f, 0.0f, 1.0f));
        // Face rectangles are inclusive, so 511 makes a full face of 512. Only face 0 is visible,
        // which lets the tests expect one query per draw.
        for (int face = 0; face < 6; ++face)
            warp->m_FaceRecords[face] = {CRect(0, 0, 511, 511), face == 0};
    }
    void TearDown() override
    {
        const CQuaternion identity;
        CWarpItem::s_Camera.frame.SetRotation(GetRootFrame(), &identity);
        // The world was given a plain pointer to the panorama, so it is destroyed before it, and
        // both go before the base fixture takes the core down.
        world.reset();
        warp.reset();
        SpriteObjectTest::TearDown();
    }
    void Look(const C3DVector& direction)
    {
        CQuaternion turn;
        // Y points down in this space, so up is (0, -1, 0). For a view close to the vertical that
        // vector would be nearly parallel to the direction and fix no turn, so the z axis is used
        // instead. The diagonal views, with y at about 0.707, stay below the limit.
        const C3DVector up =
            std::fabs(direction.y) > 0.9f ? C3DVector(0.0f, 0.0f, 1.0f) : C3DVector(0.0f, -1.0f, 0.0f);
        turn.SetFromDirection(&direction, &up);
        CWarpItem::s_Camera.frame.SetRotation(GetRootFrame(), &turn);
    }
    // Works like LoadRecorded, for a world of three frames already tied to the panorama. Tests
    // that draw through Direct3D open the display before they call it.
    void LoadWorld()
    {
        Write("w.spw", std::string(64, 'x'));
        lib().loadResult = 0;
        lib().frameCount = 3;
        world = std::make_unique<CSpwObjectList>();
        ASSERT_TRUE(world->Load("w.spw"));
        ASSERT_TRUE(world->SetWarp(warp.get()));
        lib().calls.clear();
    }
    std::vector<std::vector<i32>> TextureTargets() const
    {
        std::vector<std::vector<i32>> out;
        for (const auto& c : Calls("Spw_AffTexture"))
            out.push_back({c.target.left, c.target.top, c.target.right, c.target.bottom});
        return out;
    }

    std::unique_ptr<CWarpItem> warp;
    std::unique_ptr<CSpwObjectList> world;
};

struct WorldTileCase
{
    const char* name;
    SprBox extent;
    std::vector<std::vector<i32>> targets; // left, top, right, bottom of each texture draw
    float u;                               // of the first quad's right corners
};

class SpwTileTest : public SpwWorldTest, public ::testing::WithParamInterface<WorldTileCase>
{
};

TEST_P(SpwTileTest, SurfacesAndTiles)
{
    OpenDirect3D();
    LoadWorld();
    const SprBox extent = GetParam().extent;
    lib().box = [extent](const CNullSpriteLibrary::Call&) { return extent; };
    // Both depth states are set to 1 first and the log is cleared afterwards, so the trace begins
    // with the world's own zeroing and a restored 1 can be told from a default.
    Direct3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    Direct3DDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    display.ClearCalls();
    world->Draw(nullptr, 1, 0);
    EXPECT_EQ(TextureTargets(), GetParam().targets);
    EXPECT_EQ(Calls("Spw_Getz").size(), 1u) << "only the visible face";
    for (const auto& c : Calls("Spw_AffTexture"))
        EXPECT_EQ(std::vector<i32>({c.x, c.y, c.frame, c.face}), std::vector<i32>({0, 0, 1, 0}));
    // Both z states zeroed for the drawing and given back.
    std::vector<std::string> states;
    for (const CHostCall& c : display.CallsOf("SetRenderState"))
        states.push_back(std::to_string(c.Arg(0)) + "=" + std::to_string(c.Arg(1)));
    ASSERT_GE(states.size(), 4u);
    // State 14 is the depth write and 7 the depth test. They must be the first two states set and
    // the last two given back, in that order, so that all drawing lies between them.
    EXPECT_EQ(std::vector<std::string>(states.begin(), states.begin() + 2),
              std::vector<std::string>({"14=0", "7=0"}));
    EXPECT_EQ(std::vector<std::string>(states.end() - 2, states.end()),
              std::vector<std::string>({"14=1", "7=1"}));
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), GetParam().targets.size());
    // The case with an empty extent ends here, as there is no quad to read; the checks of the
    // depth states above still apply to it.
    if (drawn.empty())
        return;
    // World quads are seen in perspective and so use linear filtering, where the flat sprites of
    // the earlier tests use point filtering.
    EXPECT_EQ(LastState("SetTextureStageState", 0, D3DTSS_MAGFILTER), u64(D3DTFG_LINEAR));
    EXPECT_EQ(LastState("SetTextureStageState", 0, D3DTSS_MINFILTER), u64(D3DTFN_LINEAR));
    float u = 0.0f;
    for (const C3DTLVertex& v : drawn[0])
        u = std::max(u, v.tu0);
    EXPECT_FLOAT_EQ(u, GetParam().u);
}

// As with sprites, an extent needs an edge strictly above it, so 64 takes the texture of 128. From
// 128 on, the tiles step by 127 and not 128: the second column starts at 100 + 127 = 227, inside
// the first one's 100 to 228. A full tile ends at u = 127 / 128, which leaves one more texel for
// the linear filter to read. An extent of 254 is exactly two steps.
INSTANTIATE_TEST_SUITE_P(
    Extents, SpwTileTest,
    ::testing::Values(
        WorldTileCase{"Small", {100, 100, 20, 10}, {{0, 0, 512, 512}}, 20.0f / 32.0f},
        WorldTileCase{"SixtyFour", {100, 100, 64, 5}, {{0, 0, 512, 512}}, 64.0f / 128.0f},
        WorldTileCase{"OneTwentySeven", {100, 100, 127, 5}, {{0, 0, 512, 512}}, 127.0f / 128.0f},
        WorldTileCase{
            "TwoColumns", {100, 100, 128, 5}, {{100, 100, 228, 228}, {227, 100, 355, 228}}, 127.0f / 128.0f},
        WorldTileCase{
            "FourTiles",
            {100, 100, 254, 254},
            {{100, 100, 228, 228}, {100, 227, 228, 355}, {227, 100, 355, 228}, {227, 227, 355, 355}},
            127.0f / 128.0f},
        WorldTileCase{"None", {100, 100, 0, 5}, {}, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

struct NearCase
{
    const char* name;
    C3DVector look;
    SpwRect rect;
    size_t points;   // of the polygon queued
    size_t crossing; // of them at the plane near + 1
};

class SpwNearClipTest : public SpwWorldTest, public ::testing::WithParamInterface<NearCase>
{
};

TEST_P(SpwNearClipTest, QuadCutAtTheNearPlane)
{
    OpenDirect3D();
    LoadWorld();
    Look(GetParam().look);
    SpwRect rect = GetParam().rect;
    const SprTarget target{nullptr, 0, 0, 512, 0, 512};
    display.ClearCalls();
    // Calls the drawing of one quad directly with the 128 texture, so the rectangle is free of the
    // tiling and can reach across the near plane.
    world->DrawTextured(world->GetData(), &target, 0, 0, core->GetSquareSurface(128), &rect, 0, 0);
    const C3DRenderContext& context = core->m_Renderer->hwContext;
    EXPECT_EQ(context.drawListVertices.size(), GetParam().points);
    size_t crossing = 0;
    // The cut lies at near + 1, which is depth 2 for the near plane of 1. Points made by the cut
    // therefore have a reciprocal depth of 0.5, and counting them separates new points from
    // original corners.
    for (const C3DDrawListVertex& v : context.drawListVertices)
        crossing += std::fabs(v.rhw - 0.5f) < 1e-4f; // 1 / (near + 1)
    EXPECT_EQ(crossing, GetParam().crossing);
    EXPECT_EQ(display.CallsOf("BeginScene").size(), 1u) << "begun and ended even with nothing left";
    EXPECT_EQ(display.CallsOf("EndScene").size(), 1u);
    EXPECT_EQ(display.CallsOf("DrawPrimitive").size(), GetParam().points ? 1u : 0u);
}

const float kDiagonal = 0.70710678f;

// Measured from the face's middle at 256, HalfBehind spans x -206 to 194; looking along x, two
// corners are behind. On the diagonal the depth's sign is that of x + y: OneCornerBehind has just
// (-26, -56) negative, and losing one corner for two crossings gives 5 points. ThreeCornersBehind
// keeps just (26, 56), which with two crossings makes a triangle.
INSTANTIATE_TEST_SUITE_P(
    Views, SpwNearClipTest,
    ::testing::Values(
        NearCase{"InFront", C3DVector(0, 0, 1), {100, 100, 300, 300}, 4, 0},
        NearCase{"Behind", C3DVector(0, 0, -1), {100, 100, 300, 300}, 0, 0},
        NearCase{"HalfBehind", C3DVector(1, 0, 0), {50, 100, 400, 300}, 4, 2},
        NearCase{"OneCornerBehind", C3DVector(kDiagonal, kDiagonal, 0), {230, 200, 270, 270}, 5, 2},
        NearCase{"ThreeCornersBehind", C3DVector(kDiagonal, kDiagonal, 0), {12, 42, 270, 270}, 3, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpwWorldTest, WithoutAPanoramaOrAWorldNothingIsAsked)
{
    LoadWorld();
    EXPECT_FALSE(world->SetWarp(nullptr));
    world->Draw(nullptr, 0, 0);
    world->MarkDirty(0);
    EXPECT_TRUE(lib().calls.empty());
    world->SetWarp(warp.get());
    // The world has three frames, so 3 is the first one past the end. Both bad frames are refused
    // before the library is asked.
    world->Draw(nullptr, 3, 0);
    world->Draw(nullptr, -1, 0);
    EXPECT_TRUE(lib().calls.empty()) << "frames the world lacks";
    world->Release();
    world->Draw(nullptr, 0, 0);
    EXPECT_TRUE(lib().calls.empty());
    lib().loadResult = kSprBadFile;
    EXPECT_FALSE(world->Load("w.spw"));
    EXPECT_EQ(world->GetData(), nullptr) << "a refused world leaves it empty";
    EXPECT_EQ(world->GetSpriteCount(), 0u);
}

// The port's library paints a world into software faces: the frame's
// picture on face 0 inside the visible rectangle, its extent marked dirty
// first; face 2's picture lies partly outside its visible rectangle.
TEST_F(SpwWorldTest, SoftwareFacesGetThePicturesAndDirtyRectangles)
{
    SetHostSpriteLibrary(nullptr);
    core->m_TextureFormat = CPixelFormat(kPixelFormatX8R8G8B8);
    InitializeSprLib();
    // The arguments are width, height, colour and position: red covers columns 10 to 15 and rows
    // 12 to 15 of face 0. Blue covers 28 to 35 both ways on face 2 and will be cut there.
    sprite_files::Picture red = sprite_files::Solid(6, 4, 0xFFFF0000u, 10, 12);
    red.face = 0;
    sprite_files::Picture blue = sprite_files::Solid(8, 8, 0xFF0000FFu, 28, 28);
    blue.face = 2;
    blue.pixels[0] = 0; // see-through
    sprite_files::Picture other = sprite_files::Solid(2, 2, 0xFF00FF00u, 0, 0);
    // The outer list is the world's frames and the inner one the pictures of a frame. Frame 1
    // holds both red and blue, so drawing it touches two faces, and the green picture of frame 0
    // must not appear.
    Write("w.spw", sprite_files::World({{other}, {red, blue}}));
    world = std::make_unique<CSpwObjectList>();
    ASSERT_TRUE(world->Load("w.spw"));
    ASSERT_EQ(world->GetSpriteCount(), 2u);
    world->SetWarp(warp.get());

    std::vector<std::unique_ptr<CTestImage>> faces;
    for (int face = 0; face < 6; ++face)
    {
        faces.push_back(std::make_unique<CTestImage>(64, 64, kPixelFormatX8R8G8B8, 0, 0x11));
        // The face table is static and holds plain pointers to images owned by this test, so the
        // entries are set back to null before the images are destroyed.
        CWarpItem::s_FaceTable.m_Faces[face] = faces.back().get();
        warp->m_DirtyRegions[face].Create(64, 64);
        warp->m_FaceRecords[face] = {CRect(0, 0, 63, 63), face == 0 || face == 2};
    }
    warp->m_FaceRecords[2].rect = CRect(0, 0, 31, 31);

    world->MarkDirty(1);
    const CDirtyRegion& zero = warp->m_DirtyRegions[0];
    // Dirty edges are inclusive: 10 + 6 - 1 = 15 and 12 + 4 - 1 = 15.
    EXPECT_EQ(std::vector<i32>({zero.m_Left, zero.m_Top, zero.m_Right, zero.m_Bottom}),
              std::vector<i32>({10, 12, 15, 15}));
    const CDirtyRegion& two = warp->m_DirtyRegions[2];
    EXPECT_EQ(std::vector<i32>({two.m_Left, two.m_Top, two.m_Right, two.m_Bottom}),
              std::vector<i32>({28, 28, 31, 31}))
        << "cut to the visible rectangle";
    // A face without a picture in the frame keeps the marker for an empty region, so nothing is
    // redrawn there.
    EXPECT_EQ(warp->m_DirtyRegions[1].m_Top, CDirtyRegion::kNoneTop);

    world->Draw(nullptr, 1, 0);
    // Golden rows around the pictures: '.' background, 'R' red, 'B' blue.
    auto row = [&](int face, int y, int x0, int x1)
    {
        std::string out;
        for (int x = x0; x <= x1; ++x)
        {
            // The images are filled with the byte 0x11, so untouched pixels read 0x111111. Any
            // other colour, such as the green of frame 0 or a blend, turns into '?' and fails the
            // comparison.
            const u32 p = faces[size_t(face)]->Get(x, y) & 0xFFFFFF;
            out += p == 0xFF0000 ? 'R' : p == 0x0000FF ? 'B' : p == 0x111111 ? '.' : '?';
        }
        return out;
    };
    EXPECT_EQ(row(0, 11, 8, 17), "..........");
    EXPECT_EQ(row(0, 12, 8, 17), "..RRRRRR..");
    EXPECT_EQ(row(0, 15, 8, 17), "..RRRRRR..");
    EXPECT_EQ(row(0, 16, 8, 17), "..........");
    // The row starts at column 26: two background pixels, the see-through one at 28, blue at 29 to
    // 31, then background from 32 on, where the visible rectangle has ended.
    EXPECT_EQ(row(2, 28, 26, 35), "...BBB....") << "its first pixel seen through, cut at column 31";
    EXPECT_EQ(row(2, 31, 26, 35), "..BBBB....");
    EXPECT_EQ(row(2, 32, 26, 35), "..........");
    EXPECT_EQ(row(1, 12, 8, 17), "..........");
    for (const auto& face : faces)
        EXPECT_TRUE(face->GuardsIntact());
    for (int face = 0; face < 6; ++face)
        CWarpItem::s_FaceTable.m_Faces[face] = nullptr;
    ReleaseSprLib();
}

struct PickCase
{
    const char* name;
    C3DVector look; // the panorama camera's direction
    i32 face;
    i32 x, y; // the face pixel under the screen's centre, within a pixel
};

class SpwPickTest : public SpwWorldTest, public ::testing::WithParamInterface<PickCase>
{
};

TEST_P(SpwPickTest, CentreOfTheScreenOnTheCube)
{
    Look(GetParam().look);
    CWarpFaceCameras& set = *CWarpItem::s_FaceCameras;
    CubePick pick{};
    // The screen's centre is the camera's projection centre, so the picked ray is the view
    // direction itself and the expected face follows from the axis alone.
    PickCubeFace(set, &pick, CWarpItem::s_Camera, C2DPoint(320, 240));
    EXPECT_EQ(pick.face, GetParam().face);
    EXPECT_NEAR(pick.x, GetParam().x, 1);
    EXPECT_NEAR(pick.y, GetParam().y, 1);
    // The search turns the shared face cameras as it goes and stops at the first face that sees
    // the point, so the set is left on the picked face. Code that uses the set afterwards must
    // turn it to the face it needs.
    EXPECT_EQ(set.m_Face, GetParam().face) << "the set stays turned to the last face tried";
}

// Straight views meet the middle of a face of 512, at (256, 256). The diagonal one lies on the
// border between faces 0 and 5 and is found at column 511 of face 0.
INSTANTIATE_TEST_SUITE_P(Axes, SpwPickTest,
                         ::testing::Values(PickCase{"Front", C3DVector(0, 0, 1), 0, 256, 256},
                                           PickCase{"Back", C3DVector(0, 0, -1), 1, 256, 256},
                                           PickCase{"Up", C3DVector(0, -1, 0), 2, 256, 256},
                                           PickCase{"Down", C3DVector(0, 1, 0), 3, 256, 256},
                                           PickCase{"Left", C3DVector(-1, 0, 0), 4, 256, 256},
                                           PickCase{"Right", C3DVector(1, 0, 0), 5, 256, 256},
                                           // On the edge of faces 0 and 5 both see the point: the
                                           // lower-numbered one wins.
                                           PickCase{"EdgeOfFrontAndRight", C3DVector(kDiagonal, 0, kDiagonal),
                                                    0, 511, 256}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

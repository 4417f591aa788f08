/*
 * Checks how the 3D renderer probes a device, builds its images, loads scene files and textures,
 * and gives up and takes back its device objects. The fixtures stack: the first adds a renderer
 * and a way to open a display to the core, the next a data folder on disk, the last an open
 * display and pictures to load. A probe test edits the simulated device first, then chooses it,
 * opens the display, makes the renderer and runs the probe. Results are read from the recorded
 * device calls, the debug text and the renderer's own fields.
 */
#include "CoreFixture.h"
#include "HwRendererFixture.h"

#include "assets3d/DbFile.h"
#include "graphics/Tga.h"
#include "core/Core.h"
#include "host/Paths.h"
#include "render3d/3DRenderer.h"
#include "render3d/Texture.h"

#include <xmmintrin.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
// Reads the x87 control word, so that a test can compare it before and after renderer code runs.
u16 X87ControlWord()
{
    u16 cw = 0;
    // The instruction stores only to memory, hence the "=m" operand. Without volatile the compiler
    // could merge two reads into one, as the statement has no inputs, and a before and after
    // comparison would prove nothing.
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

// The renderer inside a core on the null display. The core is made first
// (it holds the display window) and destroyed before the display fixture
// checks that every DirectX object went.
class RendererTest : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // Needs the core, so it comes after the base SetUp. Fixtures further down may replace this
        // format.
        core->m_TextureFormat = CPixelFormat(kPixelFormatA8R8G8B8);
    }
    void TearDown() override
    {
        // Members of a fixture live until after TearDown, so without this reset the renderer would
        // outlive the core and still hold its surfaces when the display is checked.
        renderer.reset();
        CoreFixture::TearDown();
    }

    // Opens a 16-bit window with a 16-bit depth buffer. Whether a device comes with it depends on
    // the Choose call made before.
    void OpenDisplay(u32 width, u32 height)
    {
        const CPixelFormat screen(kPixelFormatR5G6B5), depth(kPixelFormatD16);
        core->m_Window.Open(width, height, &screen, kWindowDirect3D, &depth, "Halcyte");
    }
    // Replaces the renderer of the fixture. A reference from an earlier call dangles after this
    // one.
    C3DRenderer& Make()
    {
        renderer = std::make_unique<C3DRenderer>();
        return *renderer;
    }
    // The render and texture-stage states set since the calls were cleared,
    // as "RS state=value" and "TSS stage:state=value".
    std::vector<std::string> StateCalls() const { return DeviceCallLog(display.calls, false); }
    // Gives write access to the caps of the first simulated device. The tests change them before
    // Choose, so that the chosen device carries them.
    D3DPRIMCAPS& DeviceCaps() { return display.machine.devices.at(0).hardware.dpcTriCaps; }

    std::unique_ptr<C3DRenderer> renderer;
};

// ---------------------------------------------------------------- construction

TEST_F(RendererTest, ConstructionBuildsUnlinkedContextsAndEmptyImages)
{
    // Both control words are read before construction, so the comparison at the end covers the
    // constructor and the probe together: neither may leave rounding or exception settings
    // changed.
    const u32 mxcsr = _mm_getcsr();
    const u16 x87 = X87ControlWord();
    C3DRenderer& r = Make();
    EXPECT_EQ(static_cast<void*>(&r), static_cast<void*>(&r.batch)); // the batch is first
    for (C3DRenderContext* c : {&r.hwContext, &r.swContext})
    {
        EXPECT_EQ(c->target, nullptr);
        EXPECT_EQ(c->state, nullptr);
        EXPECT_EQ(c->maxVertices, 2048u);
        EXPECT_EQ(c->maxFaces, 2048u);
        EXPECT_EQ(c->maxLights, 16u);
        // Only a lower bound holds here, since reserving space in a vector may give more than was
        // asked for.
        EXPECT_GE(c->drawListVertices.capacity(), 2048u);
        EXPECT_GE(c->drawListFaces.capacity(), 2048u);
        EXPECT_GE(c->drawListOrder.capacity(), 2048u);
        EXPECT_EQ(c->materialOverride, nullptr);
        EXPECT_EQ(c->faceTags, nullptr);
        EXPECT_EQ(c->drawTag, 0u);
    }
    EXPECT_EQ(r.deviceState.isNvidia, 0);
    EXPECT_EQ(r.deviceState.zEnableValue, 1u);
    EXPECT_EQ(r.softwareState.frameWord, 0u);
    EXPECT_EQ(r.zBufferImage.data, nullptr);
    EXPECT_EQ(r.renderImage.data, nullptr);
    // The last vertex is the one to look at: a clear that stopped short of the whole array would
    // show here.
    EXPECT_EQ(r.batch.vertices[CVertexBatch::kCapacity - 1].diffuse, 0u);
    // No display has been opened at this point, so the probe must also run through without one.
    r.CheckDeviceCaps();
    EXPECT_EQ(_mm_getcsr(), mxcsr);
    EXPECT_EQ(X87ControlWord(), x87);
}

// The renderer owns the scenes its map points to: the test never deletes "b" itself. A null entry
// is allowed and must not be followed on destruction.
TEST_F(RendererTest, DestructionDestroysItsScenesAndSkipsANullOne)
{
    C3DRenderer& r = Make();
    r.scenes["a"] = nullptr;
    r.scenes["b"] = new C3DScene("b.db", &r); // leak-checked by the sanitizers
    renderer.reset();
}

// ---------------------------------------------------------------- the probe

TEST_F(RendererTest, TheProbeReportsTheBlendCapsInTableOrder)
{
    // The expected text is in the order of the probe's table, not of the bits: BOTHSRCALPHA is a
    // higher bit than SRCALPHA, yet its line comes first.
    DeviceCaps().dwSrcBlendCaps = D3DPBLENDCAPS_BOTHSRCALPHA | D3DPBLENDCAPS_BOTHINVSRCALPHA | D3DPBLENDCAPS_SRCALPHA |
                                  D3DPBLENDCAPS_INVSRCALPHA;
    DeviceCaps().dwDestBlendCaps = D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA;
    DeviceCaps().dwRasterCaps = D3DPRASTERCAPS_TRANSLUCENTSORTINDEPENDENT;
    // The vendor id alone decides the last line of the text and the isNvidia flag; the next test
    // changes it and gets neither.
    display.machine.vendorId = 0x10de;
    Choose();
    OpenDisplay(640, 480);
    C3DRenderer& r = Make();
    // Cleared after the display and the renderer are made, so the text compared below is the
    // probe's alone.
    host.system.debugCalls.clear();
    r.CheckDeviceCaps();
    EXPECT_EQ(host.system.DebugText(), "src D3DBLENDCAPS_BOTHSRCALPHA\n"
                                       "src D3DPBLENDCAPS_BOTHINVSRCALPHA\n"
                                       "src D3DPBLENDCAPS_SRCALPHA\n"
                                       "src D3DPBLENDCAPS_INVSRCALPHA\n"
                                       "dest D3DPBLENDCAPS_SRCALPHA\n"
                                       "dest D3DPBLENDCAPS_INVSRCALPHA\n"
                                       "D3DPRASTERCAPS_TRANSLUCENTSORTINDEPENDENT\n"
                                       "NVIDIA card\n");
    EXPECT_EQ(r.deviceState.isNvidia, 1);
}

// The device does have caps here, but none that the probe looks for, so silence shows that it
// tests single bits and not merely for a value other than zero.
TEST_F(RendererTest, ADeviceWithoutTheTestedCapsWritesNothing)
{
    DeviceCaps().dwSrcBlendCaps = D3DPBLENDCAPS_ONE;
    DeviceCaps().dwDestBlendCaps = D3DPBLENDCAPS_ZERO;
    DeviceCaps().dwRasterCaps = D3DPRASTERCAPS_ZTEST;
    display.machine.vendorId = 0x1002;
    Choose();
    OpenDisplay(640, 480);
    C3DRenderer& r = Make();
    host.system.debugCalls.clear();
    r.CheckDeviceCaps();
    EXPECT_EQ(host.system.DebugText(), "");
    EXPECT_EQ(r.deviceState.isNvidia, 0);
}

// One device and the flags expected of it. The name becomes the suffix of the test's name, so it
// may hold only letters and digits.
struct AlphaCase
{
    const char* name;
    DWORD alphaCaps;
    // The cases differ in bit 0x1 alone; 0x2 is set in all three.
    u32 capsFlags;
};

// Joins the renderer fixture with a parameter, so each case gets a fresh core, display and
// renderer.
class RendererAlphaTest : public RendererTest, public ::testing::WithParamInterface<AlphaCase>
{
};

// Compares the whole call log item by item: a state that is missing, extra or out of place fails
// the test.
TEST_P(RendererAlphaTest, SetsTheStatesInOrder)
{
    DeviceCaps().dwAlphaCmpCaps = GetParam().alphaCaps;
    Choose();
    OpenDisplay(640, 480);
    C3DRenderer& r = Make();
    // A value other than zero, so that the zero found afterwards proves the probe resets the
    // field.
    r.deviceState.debugColour = 0x123456;
    // Drops whatever was recorded while the display opened and the renderer was made.
    display.ClearCalls();
    r.CheckDeviceCaps();
    EXPECT_EQ(r.deviceState.capsFlags, GetParam().capsFlags);
    EXPECT_EQ(r.deviceState.modulateTexture, 0);
    EXPECT_EQ(r.deviceState.zEnable, 1);
    EXPECT_EQ(r.deviceState.zEnableValue, 1u);
    EXPECT_EQ(r.deviceState.debugColour, 0u);
    std::vector<std::string> expected;
    // The alpha test states are sent only when the flag is set, and then before all the others.
    if (GetParam().capsFlags & kCapsAlphaTest)
        expected = {"RS 25=5", "RS 24=63"};
    const std::vector<std::string> rest = {
        "RS 22=1", "RS 7=1", "RS 4=1", "RS 23=4", "TSS 1:1=1",
        // the default material states
        "TSS 0:13=1", "TSS 0:14=1", "RS 27=0", "TSS 0:2=2", "TSS 0:3=0", "TSS 0:1=3", "TSS 0:5=2", "TSS 0:6=0",
        "TSS 0:4=3", "RS 19=2", "RS 20=2", "TSS 0:16=2", "TSS 0:17=2"};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(StateCalls(), expected);
}

// Either NEVER or LESS is enough for 0x3. GREATER with ALWAYS gives 0x2, so having other
// comparisons does not count.
INSTANTIATE_TEST_SUITE_P(Caps, RendererAlphaTest,
                         ::testing::Values(AlphaCase{"Never", D3DPCMPCAPS_NEVER, 0x3},
                                           AlphaCase{"Less", D3DPCMPCAPS_LESS, 0x3},
                                           AlphaCase{"NeitherNeverNorLess", D3DPCMPCAPS_GREATER | D3DPCMPCAPS_ALWAYS,
                                                     0x2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The probe has two jobs, and only the first needs a device. Here it writes no text and finds no
// caps, but still links both contexts to their targets and states and allocates both images at the
// size of the display.
TEST_F(RendererTest, WithoutADeviceTheProbeStillLinksAndAllocates)
{
    Choose(false);
    OpenDisplay(640, 480);
    ASSERT_EQ(Direct3DDevice, nullptr);
    C3DRenderer& r = Make();
    // Stale flags, to show that the probe clears them even when there is no device to ask.
    r.deviceState.capsFlags = 0x7;
    host.system.debugCalls.clear();
    r.CheckDeviceCaps();
    EXPECT_EQ(host.system.DebugText(), "");
    EXPECT_EQ(r.deviceState.capsFlags, 0u);
    EXPECT_EQ(r.deviceState.isNvidia, 0);
    EXPECT_EQ(r.deviceState.zEnableValue, 1u);
    // The hardware context draws into the batch and the software context into the rasterizer. Both
    // pointers were null after construction.
    EXPECT_EQ(r.hwContext.target, &r.batch);
    EXPECT_EQ(r.hwContext.state, &r.deviceState);
    EXPECT_EQ(r.swContext.target, &r.rasterizer);
    EXPECT_EQ(r.swContext.state, &r.softwareState);
    EXPECT_EQ(r.softwareState.zEnable, 1);
    EXPECT_EQ(r.zBufferImage.format.GetId(), u32(kPixelFormatZ32));
    EXPECT_EQ(r.renderImage.format.GetId(), u32(kPixelFormatR5G6B5));
    for (const CMipmapImage* image : {&r.zBufferImage, &r.renderImage})
    {
        EXPECT_EQ(image->width, 640u);
        EXPECT_EQ(image->height, 480u);
        EXPECT_NE(image->data, nullptr);
    }
}

// ---------------------------------------------------------------- release and restore

TEST_F(RendererTest, ReleaseAndRestoreFollowADisplayOfANewSize)
{
    Choose();
    OpenDisplay(640, 480);
    C3DRenderer& r = Make();
    r.CheckDeviceCaps();
    CNamedSurface& texture = r.textures["wall"];
    texture.m_Name = "wall";
    // No picture named "wall" exists here, so the surface gets the fallback picture, 32 pixels
    // wide. That width is what the test looks for after the new display opens.
    LoadTexture(texture.m_Name, texture.m_Surface.m_Surface);
    ASSERT_NE(texture.m_Surface.m_Surface.surface, nullptr);
    // Kept to tell memory that was reused from memory allocated again: equal size alone would not
    // show the difference.
    const u8* depthBlock = r.zBufferImage.GetBlock();

    // Same size: the depth image keeps its memory.
    r.ReleaseDeviceObjects();
    EXPECT_EQ(texture.m_Surface.m_Surface.surface, nullptr);
    EXPECT_EQ(r.renderImage.data, nullptr);
    EXPECT_NE(r.zBufferImage.data, nullptr);
    r.RestoreDeviceObjects();
    // The same address as before the release: the depth image was neither freed nor moved.
    EXPECT_EQ(r.zBufferImage.GetBlock(), depthBlock);
    EXPECT_NE(texture.m_Surface.m_Surface.surface, nullptr);

    // A new size: both images follow it; the texture comes back.
    r.ReleaseDeviceObjects();
    // Comes after the release, since the surfaces belong to the display that is closed here.
    ShutdownDirectX();
    Choose();
    OpenDisplay(800, 600);
    r.RestoreDeviceObjects();
    EXPECT_EQ(texture.m_Surface.m_Surface.width, 32u);
    EXPECT_NE(texture.m_Surface.m_Surface.surface, nullptr);
    for (const CMipmapImage* image : {&r.zBufferImage, &r.renderImage})
    {
        EXPECT_EQ(image->width, 800u);
        EXPECT_EQ(image->height, 600u);
        EXPECT_NE(image->data, nullptr);
    }
    EXPECT_EQ(r.renderImage.format.GetId(), u32(kPixelFormatR5G6B5));
    EXPECT_EQ(r.zBufferImage.format.GetId(), u32(kPixelFormatZ32));
    r.ReleaseDeviceObjects(); // the surfaces go before the display does
}

// The same calls act on one path or the other according to m_HardwareDisplay, which is read at
// each call: the test flips it without making a new renderer or probing again.
TEST_F(RendererTest, TheSmallOperationsFollowThePathOfTheMoment)
{
    Choose();
    OpenDisplay(640, 480);
    C3DRenderer& r = Make();
    r.CheckDeviceCaps();
    // Only the address matters. An int is smaller than a light, so adding and clearing must not
    // read through the pointer.
    int light = 0;
    r.swContext.AddLight(reinterpret_cast<C3DLight*>(&light));
    // Both contexts hold a light, so that clearing one path can be seen to leave the other alone.
    r.hwContext.AddLight(reinterpret_cast<C3DLight*>(&light));

    core->m_HardwareDisplay = 0;
    r.SetModulateTexture(1);
    EXPECT_EQ(r.softwareState.modulateTexture, 1);
    EXPECT_EQ(r.deviceState.modulateTexture, 0);
    EXPECT_EQ(r.GetZBufferImage(), &r.zBufferImage);
    r.ClearLights();
    EXPECT_TRUE(r.swContext.lights.empty());
    EXPECT_EQ(r.hwContext.lights.size(), 1u);

    core->m_HardwareDisplay = 1;
    r.SetModulateTexture(1);
    EXPECT_EQ(r.deviceState.modulateTexture, 1);
    // With hardware the depth buffer is the global surface, not the renderer's own image. The cast
    // brings both to the base type the method returns.
    EXPECT_EQ(r.GetZBufferImage(), static_cast<CImage*>(&ZBufferSurface));
    r.ClearLights();
    EXPECT_TRUE(r.hwContext.lights.empty());
}

// ---------------------------------------------------------------- scene files

class LoadDbFileTest : public RendererTest
{
protected:
    // Points the file manager at a data folder under the test's root. Only a renderer is made and
    // no display is opened, so the scene tests run without a device.
    void SetUp() override
    {
        RendererTest::SetUp();
        core->m_DevMode = 1;
        core->m_FileManager.SetRootPath((root / "data").string().c_str());
        ASSERT_TRUE(core->m_FileManager.ReadInstallDescription(nullptr));
        std::filesystem::create_directories(root / "data/CMN/CMN/db");
        Make();
    }
    // The temporary stream closes at the end of its statement, so the bytes are on disk before the
    // path cache is cleared. Without the clearing, a remembered lookup could hide the new file.
    void Put(const std::string& fileName, const std::string& bytes)
    {
        std::ofstream(root / "data/CMN/CMN/db" / fileName, std::ios::binary) << bytes;
        HostClearPathCache();
    }
    // Gives the bytes of a scene as its own writer makes them, so the tests need no stored sample
    // file.
    static std::string Written(const CDbScene& scene)
    {
        std::ostringstream out(std::ios::binary);
        scene.Write(out);
        return out.str();
    }
    // A small scene with one hierarchy entry and one camera, enough to tell a loaded scene from an
    // empty one.
    static CDbScene Decor()
    {
        CDbScene scene;
        scene.hierarchy["frame"].name = "frame";
        scene.hierarchy["frame"].position = C3DVector(1, 2, 3);
        scene.cameras["view"].name = "view";
        scene.cameras["view"].fieldOfView = 1.25f;
        return scene;
    }
};

// The caller gives neither folder nor extension: "decor" is looked up as decor.db in the db
// folder.
TEST_F(LoadDbFileTest, ReadsTheSceneNamedInTheDbFolder)
{
    Put("decor.db", Written(Decor()));
    CDbScene scene;
    ASSERT_TRUE(renderer->LoadDbFile("decor", &scene));
    EXPECT_EQ(scene.version, 11u);
    EXPECT_FLOAT_EQ(scene.hierarchy.at("frame").position.z, 3.0f);
    EXPECT_FLOAT_EQ(scene.cameras.at("view").fieldOfView, 1.25f);
}

// The extension is added without looking at the name: "x.db" finds x.db.db, "x" looks for x.db and
// fails, and an empty name finds the file called just ".db".
TEST_F(LoadDbFileTest, TheNameIsUsedAsItIs)
{
    Put("x.db.db", Written(Decor()));
    Put(".db", Written(CDbScene()));
    CDbScene scene;
    EXPECT_TRUE(renderer->LoadDbFile("x.db", scene));
    EXPECT_EQ(scene.hierarchy.size(), 1u);
    EXPECT_FALSE(renderer->LoadDbFile("x", &scene));
    EXPECT_TRUE(renderer->LoadDbFile("", &scene));
    // The scene still held the entry from the first load, so its absence shows that a load
    // replaces the old content and does not add to it.
    EXPECT_TRUE(scene.hierarchy.empty());
}

// A file that cannot be found fails before the scene is touched. A damaged file, tested next,
// leaves it empty instead.
TEST_F(LoadDbFileTest, AMissingFileLeavesTheSceneAsItWas)
{
    CDbScene scene = Decor();
    // Differs from the version 11 that loading gives, so a reset of the scene would show.
    scene.version = 7;
    EXPECT_FALSE(renderer->LoadDbFile("missing", &scene));
    EXPECT_EQ(scene.version, 7u);
    EXPECT_EQ(scene.hierarchy.size(), 1u);
    EXPECT_EQ(scene.cameras.size(), 1u);
}

TEST_F(LoadDbFileTest, ADamagedFileFailsWithOneTraceLine)
{
    std::string bytes = Written(Decor());
    // Takes a copy without the last five bytes; the full bytes remain for the second file.
    Put("cut.db", bytes.substr(0, bytes.size() - 5));
    // The version is stored at byte 4, so this turns 11 into 12 and leaves the rest of the file
    // intact.
    bytes[4] = 12; // a version the reader does not know
    Put("future.db", bytes);
    for (const char* name : {"cut", "future"})
    {
        CDbScene scene = Decor();
        host.system.debugCalls.clear();
        EXPECT_FALSE(renderer->LoadDbFile(name, &scene)) << name;
        // The scene came in filled, so a failed read must clear it and not leave a mixture of old
        // and new entries.
        EXPECT_TRUE(scene.hierarchy.empty()) << name;
        const std::string text = host.system.DebugText();
        // An exact comparison, so it also proves that the line is written once and that the path
        // in it carries the folder and extension.
        EXPECT_EQ(text, std::string("Erreur( C3DRenderer \\ LoadDbFile ) : db\\") + name +
                            ".db : Load, invalid .db file !\n");
    }
}
} // namespace

// ---------------------------------------------------------------- textures

namespace
{
// Adds a folder of pictures, an open display with a device, and one surface that the tests load
// into, often several times.
class TextureTest : public LoadDbFileTest
{
protected:
    void SetUp() override
    {
        LoadDbFileTest::SetUp();
        std::filesystem::create_directories(root / "data/CMN/CMN/tga");
        Choose();
        OpenDisplay(640, 480);
        // Set to a format without alpha, so that an alpha surface can only come from the picture
        // itself and not from this setting.
        core->m_TextureFormat = CPixelFormat(kPixelFormatX8R8G8B8);
    }
    // A 4 x 2 picture saved in the format `id`: 32-bit pictures keep their
    // alpha, 16-bit ones have none.
    void PutPicture(const std::string& name, u32 id)
    {
        const CPixelFormat format(id);
        CMipmapImage image(4, 2, &format, 0, 1);
        for (u32 y = 0; y < 2; ++y)
            for (u32 x = 0; x < 4; ++x)
            {
                u8* p = image.PixelAddress(i32(x), i32(y));
                if (format.bitsPerPixel == 32)
                {
                    const u32 argb = 0x80FF0000; // half-transparent red
                    std::memcpy(p, &argb, 4);
                }
                else
                {
                    // The five red bits of a 5-5-5 pixel: 0x1F shifted left by 10.
                    const u16 red = 0x7C00;
                    std::memcpy(p, &red, 2);
                }
            }
        std::ofstream out(root / "data/CMN/CMN/tga" / name, std::ios::binary);
        // In a helper this ends only the helper, not the test that called it. The stream closes on
        // return, so the picture is complete before the caller loads it.
        ASSERT_TRUE(TgaSave(out, image));
        HostClearPathCache();
    }
    // A 16-bit picture written byte by byte: `alphaBits` in its descriptor,
    // red pixels, `width` x `height`, cut to `keep` bytes when asked.
    void PutRawPicture(const std::string& name, u8 alphaBits, u16 width, u16 height,
                       std::size_t keep = std::string::npos)
    {
        // The header of a TGA file is 18 bytes. Zeros mean no identification text and no colour
        // map, so the pixels follow directly.
        std::string bytes(18, '\0');
        bytes[2] = 2; // true colour
        // Sizes are stored low byte first: 0xFFFF becomes FF FF, and 4 becomes 04 00.
        bytes[12] = char(width & 0xFF);
        bytes[13] = char(width >> 8);
        bytes[14] = char(height & 0xFF);
        bytes[15] = char(height >> 8);
        bytes[16] = 16;
        bytes[17] = char(0x20 | alphaBits); // top row first
        // The stop at `keep` matters for the 0xFFFF x 0xFFFF picture, which would otherwise need
        // over 8 GB. Its 4294836225 pixels still fit in a u32. The length 2 is given because the
        // pixel starts with a zero byte, which would end a plain string.
        for (u32 i = 0; i < u32(width) * height && bytes.size() < keep; ++i)
            bytes += std::string("\x00\x7C", 2);
        // The loop adds whole pixels of two bytes, so an odd `keep` is reached only by this cut.
        std::ofstream(root / "data/CMN/CMN/tga" / name, std::ios::binary) << bytes.substr(0, keep);
        HostClearPathCache();
    }
    void TearDown() override
    {
        // The surface must go while its display still exists, so it comes before the base
        // TearDown.
        surface.Release();
        LoadDbFileTest::TearDown();
    }
    CDirectDrawSurface surface;
};

// The format a picture is saved in, the path that loads it, and the format its surface must end up
// with.
struct TextureCase
{
    const char* name;
    u8 hardware;
    u32 pictureId;
    u32 surfaceId;
};

class TextureFormatTest : public TextureTest, public ::testing::WithParamInterface<TextureCase>
{
};

// Loads one picture through one path, then checks size, format and a pixel in the far corner.
TEST_P(TextureFormatTest, TakesTheFormatOfItsPath)
{
    const TextureCase& c = GetParam();
    PutPicture("wall.tga", c.pictureId);
    core->m_HardwareDisplay = c.hardware;
    LoadTexture("wall.tga", surface);
    ASSERT_NE(surface.surface, nullptr);
    EXPECT_EQ(surface.width, 4u);
    EXPECT_EQ(surface.height, 2u);
    EXPECT_EQ(surface.format.GetId(), c.surfaceId);
    // The red survives the conversion.
    surface.flags |= kImageLockRead;
    surface.Lock(0);
    // Starts at zero because a 16-bit surface fills only two of the four bytes; the mask tests
    // below need the others clear.
    u32 pixel = 0;
    std::memcpy(&pixel, surface.PixelAddress(3, 1), surface.format.BytesPerPixel());
    surface.flags &= kImageUnlockMask;
    surface.Unlock();
    // Keeps the highest bit of the red mask: for 0xF800, shifting gives 0x7C00, and what remains
    // is 0x8000. One bit is enough, as the lower ones may differ after a change of depth.
    const u32 topRedBit = surface.format.redMask & ~(surface.format.redMask >> 1);
    EXPECT_NE(pixel & topRedBit, 0u);
    EXPECT_EQ(pixel & surface.format.greenMask, 0u);
}

// The software path gives R5G6B5 whatever the picture holds. The hardware path gives an alpha
// format only to a picture with alpha, and otherwise the format set in the core.
INSTANTIATE_TEST_SUITE_P(Paths, TextureFormatTest,
                         ::testing::Values(TextureCase{"Software", 0, kPixelFormatA8R8G8B8, kPixelFormatR5G6B5},
                                           TextureCase{"HardwareWithAlpha", 1, kPixelFormatA8R8G8B8,
                                                       kPixelFormatA8R8G8B8},
                                           TextureCase{"HardwareWithoutAlpha", 1, kPixelFormatR5G5B5,
                                                       kPixelFormatX8R8G8B8},
                                           TextureCase{"SoftwareWithoutAlpha", 0, kPixelFormatR5G5B5,
                                                       kPixelFormatR5G6B5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Loading never leaves the caller without a surface here: an empty name, an absent file and a file
// that is no picture each give the same replacement, 32 pixels wide.
TEST_F(TextureTest, AMissingOrUnreadablePictureGivesTheCheckerboard)
{
    std::ofstream(root / "data/CMN/CMN/tga/broken.tga", std::ios::binary) << "not a picture";
    HostClearPathCache();
    for (const char* name : {"", "missing.tga", "broken.tga"})
    {
        LoadTexture(name, surface);
        ASSERT_NE(surface.surface, nullptr) << name;
        EXPECT_EQ(surface.width, 32u) << name;
        EXPECT_EQ(surface.format.GetId(), u32(kPixelFormatX8R8G8B8)) << name;
        surface.flags |= kImageLockRead;
        surface.Lock(0);
        u32 a = 0, b = 0;
        std::memcpy(&a, surface.PixelAddress(0, 0), 4);
        std::memcpy(&b, surface.PixelAddress(2, 0), 4);
        surface.flags &= kImageUnlockMask;
        surface.Unlock();
        // The top byte of this format carries no colour, so it is masked off. Pixels 0 and 2 lie
        // in neighbouring cells and must differ.
        EXPECT_NE(a & 0xFFFFFF, b & 0xFFFFFF) << name << ": cells of 2 pixels";
    }
}

struct OneBitCase
{
    const char* name;
    u8 hardware;
    u32 surfaceId;
};

class OneAlphaBitTest : public TextureTest, public ::testing::WithParamInterface<OneBitCase>
{
};

// A picture whose alpha is one bit is not an alpha texture on either path.
TEST_P(OneAlphaBitTest, TakesThePathsOpaqueFormat)
{
    // One alpha bit in the descriptor of an otherwise plain 16-bit picture.
    PutRawPicture("one.tga", 1, 4, 2);
    core->m_HardwareDisplay = GetParam().hardware;
    LoadTexture("one.tga", surface);
    EXPECT_EQ(surface.width, 4u);
    EXPECT_EQ(surface.format.GetId(), GetParam().surfaceId);
}

INSTANTIATE_TEST_SUITE_P(Paths, OneAlphaBitTest,
                         ::testing::Values(OneBitCase{"Hardware", 1, kPixelFormatX8R8G8B8},
                                           OneBitCase{"Software", 0, kPixelFormatR5G6B5}),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture that exists but cannot be used leaves one line of trace, while one that is absent or
// has no name is replaced silently.
TEST_F(TextureTest, ADamagedPictureIsTracedOnceAndAMissingOneNot)
{
    PutRawPicture("cut.tga", 0, 4, 2, 18 + 10); // 5 of 8 pixels
    // Eight pixels of data under a header that claims billions: the loader must fall back to the
    // 32-pixel picture here too.
    PutRawPicture("huge.tga", 0, 0xFFFF, 0xFFFF, 18 + 16); // far more pixels than bytes
    // With a width of 0 the file is a valid header and nothing more.
    PutRawPicture("empty.tga", 0, 0, 2);
    for (const char* name : {"cut.tga", "huge.tga", "empty.tga"})
    {
        // Cleared for each picture, so that one picture's two lines cannot pass for one line each
        // from two.
        host.system.debugCalls.clear();
        LoadTexture(name, surface);
        EXPECT_EQ(surface.width, 32u) << name;
        std::istringstream text(host.system.DebugText());
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        EXPECT_EQ(lines.size(), 1u) << name << ": " << host.system.DebugText();
    }
    host.system.debugCalls.clear();
    LoadTexture("missing.tga", surface);
    LoadTexture("", surface);
    EXPECT_EQ(host.system.DebugText(), "");
}

// The software path addresses textures with power-of-two sides and a pitch
// of the width: other sizes are scaled, nearest texel.
TEST_F(TextureTest, SoftwareTexturesArePowersOfTwo)
{
    const CPixelFormat format(kPixelFormatA8R8G8B8);
    CMipmapImage image(100, 60, &format, 0, 1);
    for (u32 y = 0; y < 60; ++y)
        for (u32 x = 0; x < 100; ++x)
        {
            const u32 argb = x < 50 ? 0xFFFF0000 : 0xFF0000FF; // red left half, blue right
            std::memcpy(image.PixelAddress(i32(x), i32(y)), &argb, 4);
        }
    {
        // The inner block closes the stream, so that all the pixels are on disk before the picture
        // is loaded.
        std::ofstream out(root / "data/CMN/CMN/tga/wide.tga", std::ios::binary);
        ASSERT_TRUE(TgaSave(out, image));
    }
    HostClearPathCache();

    core->m_HardwareDisplay = 0;
    LoadTexture("wide.tga", surface);
    // Each side goes up to the next power of two: 100 to 128 and 60 to 64.
    EXPECT_EQ(surface.width, 128u);
    EXPECT_EQ(surface.height, 64u);
    // The pitch counts pixels, not bytes: a row of 128 pixels of 16 bits takes 256 bytes.
    EXPECT_EQ(surface.pitch, 128);
    surface.flags |= kImageLockRead;
    surface.Lock(0);
    u16 left = 0, right = 0;
    // Column 63 maps to 63 * 100 / 128 = 49.2, the last red texel, and column 64 to exactly 50,
    // the first blue one. Pure colours on both sides show that texels are picked and not blended.
    std::memcpy(&left, surface.PixelAddress(63, 63), 2);
    std::memcpy(&right, surface.PixelAddress(64, 0), 2);
    surface.flags &= kImageUnlockMask;
    surface.Unlock();
    EXPECT_EQ(left, 0xF800);  // x 63 reads texel 49
    EXPECT_EQ(right, 0x001F); // x 64 reads texel 50

    core->m_HardwareDisplay = 1;
    // Loaded into the same surface, which must take the new size: the hardware path keeps 100 x 60
    // unscaled.
    LoadTexture("wide.tga", surface);
    EXPECT_EQ(surface.width, 100u);
    EXPECT_EQ(surface.height, 60u);
}

// After a display rebuild every texture record gets its surface again.
TEST_F(TextureTest, ReleaseAndRestoreRefillEveryRecord)
{
    PutPicture("wall.tga", kPixelFormatA8R8G8B8);
    renderer->CheckDeviceCaps();
    renderer->textures["wall.tga"].m_Name = "wall.tga";
    renderer->textures["gone.tga"].m_Name = "gone.tga";
    // The records have never been loaded, so this first restore also fills records that had no
    // surface yet.
    renderer->RestoreDeviceObjects();
    renderer->ReleaseDeviceObjects();
    for (auto& [name, texture] : renderer->textures)
        EXPECT_EQ(texture.m_Surface.m_Surface.surface, nullptr) << name;
    renderer->RestoreDeviceObjects();
    // The widths tell the two apart: 4 is the picture read from disk again, and 32 the replacement
    // for the one that does not exist.
    EXPECT_EQ(renderer->textures.at("wall.tga").m_Surface.m_Surface.width, 4u);
    EXPECT_EQ(renderer->textures.at("gone.tga").m_Surface.m_Surface.width, 32u);
    for (auto& [name, texture] : renderer->textures)
        EXPECT_NE(texture.m_Surface.m_Surface.surface, nullptr) << name;
    renderer->ReleaseDeviceObjects();
}

// Copying a record does not copy its pixels: the copy starts with an empty image and no surface,
// and must be loaded on its own. This needs no core or display.
TEST(NamedSurfaceRecord, ACopyTakesTheNameAndValueWithEmptyImages)
{
    CNamedSurface source;
    source.m_Name = "wall.tga";
    source.m_Value = 9;
    const CPixelFormat format(kPixelFormatR5G6B5);
    // Gives the source a real image, so that the empty one in the copy results from copying and
    // not from an empty source.
    source.m_Surface.m_Image.Create(4, 4, &format, 0, 1);
    const CNamedSurface copy(source);
    EXPECT_EQ(copy.m_Name, "wall.tga");
    EXPECT_EQ(copy.m_Value, 9u);
    EXPECT_EQ(copy.m_Surface.m_Image.data, nullptr);
    EXPECT_EQ(copy.m_Surface.m_Image.width, 0u);
    EXPECT_EQ(copy.m_Surface.m_Surface.surface, nullptr);
}
} // namespace

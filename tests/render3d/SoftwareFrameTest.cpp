// The software frame over back surfaces of each display format and of a
// padded pitch, and the draw list drawn at its end by the rasterizer.
#include "HwRendererFixture.h"

#include "host/GoldenImage.h"
#include "raster/RasterState.h"
#include "render3d/Material.h"
#include "render3d/Texture.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
// Whether each channel of two r5g6b5 pixels differs by at most `steps` of
// its own field.
bool Near565(u16 a, u16 b, int steps)
{
    const auto near = [&](int shift, int mask)
    { return std::abs(((a >> shift) & mask) - ((b >> shift) & mask)) <= steps; };
    return near(11, 31) && near(5, 63) && near(0, 31);
}

// Whether each channel of two x8r8g8b8 pixels differs by at most `steps` of
// an r5g6b5 field (8 for red and blue, 4 for green).
bool Near8888(u32 a, u32 b, int steps)
{
    const auto near = [&](int shift, int unit)
    { return std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) <= steps * unit; };
    return near(16, 8) && near(8, 4) && near(0, 8) && (a >> 24) == (b >> 24);
}

// The software path of the fixture's core, its back surface replaced by a
// system-memory screen of the test's size and format; renderImage keeps the
// display's 640 x 480.
class SoftwareFrameTest : public HwRendererFixture
{
protected:
    void SetUp() override
    {
        HwRendererFixture::SetUp();
        core->m_HardwareDisplay = 0;
    }
    void TearDown() override
    {
        for (CDirectDrawSurface* s : m_Surfaces)
            s->Release();
        HwRendererFixture::TearDown();
    }
    u16 RenderPixel(i32 x, i32 y) const
    {
        return reinterpret_cast<const u16*>(renderer->renderImage.data)[y * renderer->renderImage.pitch + x];
    }
    // A software texture of w x h r5g6b5 texels given row by row.
    void MakeSoftwareTexture(CNamedSurface& t, u32 w, u32 h, const std::vector<u16>& texels)
    {
        const CPixelFormat format(kPixelFormatR5G6B5);
        CDirectDrawSurface& s = t.m_Surface.m_Surface;
        s.Initialize(w, h, &format, kSurfaceSystemMemory);
        ASSERT_NE(s.surface, nullptr);
        m_Surfaces.push_back(&s);
        EachPixel(s,
                  [&](u8* p, i32 x, i32 y)
                  {
                      if (x < i32(w))
                          std::memcpy(p, &texels[std::size_t(y) * w + x], 2);
                  });
    }

private:
    std::vector<CDirectDrawSurface*> m_Surfaces;
};

// ---- the back surface into renderImage and back

struct CFormatCase
{
    const char* name;
    u32 format;
    u32 width;
    std::vector<u32> back;   // a row's first pixels, in the back surface's format
    std::vector<u16> render; // the same pixels in renderImage (r5g6b5)
    int steps;               // the dither's reach, in r5g6b5 steps of each channel
};

class FrameFormatTest : public SoftwareFrameTest, public ::testing::WithParamInterface<CFormatCase>
{
};

TEST_P(FrameFormatTest, AnEmptyFrameCarriesThePixelsThroughAndKeepsThePadding)
{
    const CFormatCase& c = GetParam();
    const u32 kPadding = 3, kHeight = 3;
    const u32 kSentinel = 0xA5A5A5A5;
    MakeScreen(c.width, kHeight, c.format, kPadding);
    const u32 bytes = BackSurface.format.BytesPerPixel();
    const auto expected = [&](i32 x) -> u32
    {
        if (x >= i32(c.width))
            return kSentinel & (bytes == 4 ? 0xFFFFFFFF : 0xFFFF);
        return c.back[std::size_t(x) % c.back.size()];
    };
    EachPixel(BackSurface,
              [&](u8* p, i32 x, i32)
              {
                  const u32 v = expected(x);
                  std::memcpy(p, &v, bytes);
              });

    // renderImage's pixels start undefined: the one past the back surface's
    // columns gets a mark of its own.
    const bool narrower = c.width < renderer->renderImage.width;
    constexpr u16 kMark = 0x5A5A;
    if (narrower)
        reinterpret_cast<u16*>(renderer->renderImage.data)[c.width] = kMark;
    renderer->BeginFrame();
    const u32 shared = std::min(c.width, renderer->renderImage.width);
    for (i32 y = 0; y < i32(kHeight); ++y)
        for (i32 x = 0; x < i32(shared); ++x)
            ASSERT_TRUE(Near565(RenderPixel(x, y), c.render[std::size_t(x) % c.render.size()], c.steps))
                << x << "," << y << ": " << RenderPixel(x, y);
    // Past the back surface renderImage is not written: what is there
    // stays as it was.
    if (narrower)
    {
        EXPECT_EQ(RenderPixel(i32(c.width), 0), kMark);
    }
    renderer->EndFrame();

    EXPECT_EQ(BackSurface.flags & kImageLockBits, 0u);
    EXPECT_EQ(renderer->renderImage.flags & kImageLockBits, 0u);
    EachPixel(BackSurface,
              [&](u8* p, i32 x, i32 y)
              {
                  if (c.steps == 0 || x >= i32(c.width))
                      ASSERT_EQ(ReadPixel(p, bytes), expected(x)) << x << "," << y;
                  else
                      ASSERT_TRUE(Near8888(ReadPixel(p, bytes), expected(x), c.steps)) << x << "," << y;
              });
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FrameFormatTest,
    ::testing::Values(CFormatCase{"Rgb565",
                                  kPixelFormatR5G6B5,
                                  7,
                                  {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0820, 0x0000},
                                  {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0820, 0x0000},
                                  0},
                      // Green widens with its top bit repeated, so full green stays full.
                      CFormatCase{"Rgb555",
                                  kPixelFormatR5G5B5,
                                  7,
                                  {0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x0200, 0x0000},
                                  {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0420, 0x0000},
                                  0},
                      // Dithered on the way in (by up to one step of a channel, by
                      // position), widened on the way out.
                      CFormatCase{"Xrgb8888",
                                  kPixelFormatX8R8G8B8,
                                  7,
                                  {0xF8FCF8, 0xF80000, 0x00FC00, 0x0000F8, 0x081018, 0x000000},
                                  {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0883, 0x0000},
                                  1},
                      // Wider than renderImage: the columns past its width are not touched.
                      CFormatCase{"WiderThanTheRenderImage",
                                  kPixelFormatR5G6B5,
                                  645,
                                  {0x1234, 0x4321, 0x0F0F},
                                  {0x1234, 0x4321, 0x0F0F},
                                  0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the draw list at the frame end

// One queued face: a triangle of three screen points at 1/z `rhw`, with
// white diffuse and the texture's corners (0, 0), (1, 0), (0, 1).
void Queue(C3DRenderContext& c, CMaterial* material, float key, const float (&points)[3][2], float rhw = 0.5f)
{
    C3DDrawListFace face;
    face.attributes = kDrawListDiffuse | kDrawListTexCoords0;
    face.vertexCount = 3;
    face.depthKey = key;
    face.material = material;
    face.firstVertex = u32(c.drawListVertices.size());
    const float corners[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i)
    {
        C3DDrawListVertex v;
        v.x = points[i][0];
        v.y = points[i][1];
        v.rhw = rhw;
        v.tu0 = corners[i][0];
        v.tv0 = corners[i][1];
        c.drawListVertices.push_back(v);
    }
    c.drawListFaces.push_back(face);
}

TEST_F(SoftwareFrameTest, TheDrawListIsDrawnFarthestFirstEqualKeysInOrderAndLeavesNothingLocked)
{
    const u32 kWidth = 32, kHeight = 24;
    MakeScreen(kWidth, kHeight, kPixelFormatX8R8G8B8, 0);
    EachPixel(BackSurface, [](u8* p, i32, i32) { std::memset(p, 0, 4); });
    CNamedSurface &red = KeptTexture(), &green = KeptTexture(), &keyed = KeptTexture(), &yellow = KeptTexture();
    MakeSoftwareTexture(red, 2, 2, {0xF800, 0xF800, 0xF800, 0xF800});
    MakeSoftwareTexture(green, 2, 2, {0x07E0, 0x07E0, 0x07E0, 0x07E0});
    MakeSoftwareTexture(keyed, 2, 2, {0x001F, 0x0000, 0x0000, 0x001F}); // black texels are the key
    MakeSoftwareTexture(yellow, 2, 2, {0xFFE0, 0xFFE0, 0xFFE0, 0xFFE0});
    // Coloured materials, the ones the loops queue: each blends by its
    // second colour, the keyed one half over what is under it.
    CMaterial redMaterial, greenMaterial, keyedMaterial, yellowMaterial, flat;
    for (CMaterial* m : {&redMaterial, &greenMaterial, &keyedMaterial, &yellowMaterial})
    {
        m->flags = kMaterialColoured;
        m->colours[1] = C3DColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    redMaterial.texture = &red;
    greenMaterial.texture = &green;
    keyedMaterial.texture = &keyed;
    keyedMaterial.flags |= kMaterialColourKey;
    keyedMaterial.colours[1] = C3DColor(0.5f, 0.5f, 0.5f, 1.0f);
    yellowMaterial.texture = &yellow;

    renderer->BeginFrame();
    // The painter's order alone decides what covers what.
    renderer->softwareState.zEnable = 0;
    renderer->softwareState.mipLevel = 9; // past the texture's one level: level 0
    C3DRenderContext& c = renderer->swContext;
    Queue(c, &redMaterial, 0.2f, {{10, 6}, {22, 6}, {16, 18}}); // drawn third: on top
    Queue(c, &greenMaterial, 0.1f, {{2, 2}, {28, 2}, {2, 22}}); // drawn first
    Queue(c, &keyedMaterial, 0.1f, {{4, 4}, {30, 4}, {4, 22}}); // drawn second, green through its key
    // Records the loops never write are passed over: over the rasterizer's
    // 64 vertices, and past the end of the vertex list.
    Queue(c, &yellowMaterial, 0.3f, {{0, 0}, {32, 0}, {0, 24}});
    c.drawListFaces.back().vertexCount = 65;
    Queue(c, &yellowMaterial, 0.3f, {{0, 0}, {32, 0}, {0, 24}});
    const std::size_t pastTheEnd = c.drawListFaces.size() - 1;
    // A material without a texture draws flat; one with a face of two
    // vertices draws nothing.
    Queue(c, &flat, 0.05f, {{0, 23}, {1, 23}, {1, 23}});
    c.drawListFaces.back().vertexCount = 2;
    c.drawListFaces[pastTheEnd].firstVertex = u32(c.drawListVertices.size()) - 2;
    renderer->EndFrame();

    for (CNamedSurface* t : {&red, &green, &keyed, &yellow})
        EXPECT_EQ(t->m_Surface.m_Surface.flags & kImageLockBits, 0u);
    EXPECT_EQ(c.drawListFaces.size(), 6u); // the list stays until the next begin
    std::vector<u32> pixels;
    EachPixel(BackSurface, [&](u8* p, i32, i32) { pixels.push_back(ReadPixel(p, 4) & 0xFFFFFF); });
    ASSERT_EQ(pixels.size(), std::size_t(kWidth * kHeight));
    const auto at = [&](u32 x, u32 y) { return pixels[y * kWidth + x]; };
    // Full intensity shades by 31/32: red's 31 becomes 30.
    EXPECT_EQ(at(16, 8), 0xF00000u); // red over both
    EXPECT_EQ(at(0, 23), 0u);        // no yellow anywhere
    EXPECT_TRUE(golden::Matches("software-draw-list", pixels, kWidth, kHeight));
}

TEST_F(SoftwareFrameTest, ARendererGoneAfterAFrameLeavesTheRasterizerNoTarget)
{
    MakeScreen(8, 4, kPixelFormatR5G6B5, 0);
    renderer->BeginFrame();
    renderer->EndFrame();
    ASSERT_EQ(RasterState.target, &renderer->renderImage);
    renderer.reset();
    EXPECT_EQ(RasterState.target, nullptr);
    CRasterizer next;
    next.SetFlatColor(0xFF00FF00); // packs through the target when there is one
}

// A queued face of a colour-keyed material over a paletted texture asks for
// the keyed 8-bit routine, and after the list the texture and its palette
// are unlocked and unbound.
TEST_F(SoftwareFrameTest, APalettedKeyedTextureAsksForTheKeyedRoutineAndUnlocksItsPalette)
{
    MakeScreen(16, 16, kPixelFormatX8R8G8B8, 0);
    CNamedSurface texture;
    CDirectDrawSurface& s = texture.m_Surface.m_Surface;
    const CPixelFormat indexed(kPixelFormatPalette8);
    s.Initialize(2, 2, &indexed, kSurfaceSystemMemory);
    ASSERT_NE(s.surface, nullptr);
    ASSERT_TRUE(s.format.Has(kPixelFormatPaletted));
    s.palette.Initialize(256);

    CMaterial material;
    material.flags = kMaterialColoured | kMaterialColourKey;
    material.colours[1] = C3DColor(1.0f, 1.0f, 1.0f, 1.0f);
    material.texture = &texture;
    renderer->BeginFrame();
    renderer->softwareState.zEnable = 0;
    renderer->rasterizer.SetTransparency(7);
    Queue(renderer->swContext, &material, 0.5f, {{0, 0}, {32, 0}, {0, 32}});
    renderer->EndFrame();

    EXPECT_EQ(RasterState.colorKey, 0u); // palette index 0 is the key
    EXPECT_EQ(s.flags & kImageLockBits, 0u);
    EXPECT_EQ(s.palette.flags & kImageLockBits, 0u);
    EXPECT_EQ(RasterState.texelBytes, 0u);
    EXPECT_EQ(RasterState.paletteEntries, 0u);
    // The routine chosen last stays: 8-bit texels keyed on index 0, shaded,
    // blended by the Var amounts, perspective-correct.
    EXPECT_EQ(RasterState.currentFlags & (RF_PALETTE | RF_OPACITY), u32(RF_PALETTE | RF_OPACITY));
    EXPECT_EQ(RasterState.currentFlags & RF_ZBUFFER, 0u);
    s.Release();
}

// A queued face draws the same whatever was drawn before it: the raster
// fields its record does not carry get their defaults (red, green, blue 1.0;
// u, v 0), not what an earlier record (a dark one, here) left in the
// rasterizer's vertex array.
struct CMissingFieldCase
{
    const char* name;
    u32 attributes; // of the second record
};

class QueueMissingFieldTest : public SoftwareFrameTest, public ::testing::WithParamInterface<CMissingFieldCase>
{
};

TEST_P(QueueMissingFieldTest, ARecordWithoutAFieldDrawsAsIfAloneInTheList)
{
    const u32 kWidth = 32, kHeight = 16;
    MakeScreen(kWidth, kHeight, kPixelFormatX8R8G8B8, 0);
    CNamedSurface& texture = KeptTexture();
    // Texel (0, 0) white, the others blue: a default pair samples white.
    MakeSoftwareTexture(texture, 2, 2, {0xFFFF, 0x001F, 0x001F, 0x001F});
    CMaterial material;
    material.flags = kMaterialColoured;
    material.colours[1] = C3DColor(1.0f, 1.0f, 1.0f, 1.0f);
    material.texture = &texture;

    const auto draw = [&](bool dark)
    {
        EachPixel(BackSurface, [](u8* p, i32, i32) { std::memset(p, 0, 4); });
        renderer->BeginFrame();
        renderer->softwareState.zEnable = 0;
        C3DRenderContext& c = renderer->swContext;
        if (dark)
        {
            // Drawn first, on the left: dark diffuse, the texture's far corners.
            Queue(c, &material, 0.1f, {{0, 0}, {14, 0}, {0, 14}});
            for (std::size_t i = c.drawListVertices.size() - 3; i < c.drawListVertices.size(); ++i)
            {
                c.drawListVertices[i].diffuse = 0xFF202020;
                c.drawListVertices[i].tu0 = 0.5f;
                c.drawListVertices[i].tv0 = 0.5f;
            }
        }
        Queue(c, &material, 0.2f, {{16, 0}, {31, 0}, {16, 15}});
        c.drawListFaces.back().attributes = GetParam().attributes;
        renderer->EndFrame();
        std::vector<u32> pixels;
        EachPixel(BackSurface, [&](u8* p, i32, i32) { pixels.push_back(ReadPixel(p, 4) & 0xFFFFFF); });
        return pixels[2 * kWidth + 18];
    };
    const u32 alone = draw(false);
    EXPECT_NE(alone, 0u);
    EXPECT_EQ(draw(true), alone);
    // The set-up scales the pairs in place, so the dark record's would show
    // as huge values that wrap to some texel; the default pair stays 0.
    if (!(GetParam().attributes & kDrawListTexCoords0))
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(RasterVertex[i].u, 0.0f) << i;
            EXPECT_EQ(RasterVertex[i].v, 0.0f) << i;
        }
    EXPECT_EQ(texture.m_Surface.m_Surface.flags & kImageLockBits, 0u);
}

INSTANTIATE_TEST_SUITE_P(Fields, QueueMissingFieldTest,
                         ::testing::Values(CMissingFieldCase{"NoDiffuse", kDrawListTexCoords0},
                                           CMissingFieldCase{"NoPair", kDrawListDiffuse},
                                           CMissingFieldCase{"Neither", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A queued face whose material has no texture, or a texture record without
// pixels (never loaded, or released), is drawn flat in the rasterizer's flat
// colour, and nothing is left locked.
TEST_F(SoftwareFrameTest, AMaterialWithoutTexelsDrawsItsFacesFlat)
{
    MakeScreen(8, 4, kPixelFormatX8R8G8B8, 0);
    EachPixel(BackSurface, [](u8* p, i32, i32) { std::memset(p, 0, 4); });
    CNamedSurface empty; // no surface behind it
    CMaterial none, pixelless;
    pixelless.texture = &empty;
    for (CMaterial* material : {&none, &pixelless})
    {
        renderer->BeginFrame();
        renderer->rasterizer.SetFlatColor(0xFF00FF00);
        Queue(renderer->swContext, material, 0.5f, {{0, 0}, {8, 0}, {0, 8}});
        renderer->EndFrame();
        EXPECT_EQ(RasterState.currentFlags & RF_TEXTURE, 0u);
        EXPECT_EQ(empty.m_Surface.m_Surface.flags & kImageLockBits, 0u);
        std::vector<u32> pixels;
        EachPixel(BackSurface, [&](u8* p, i32, i32) { pixels.push_back(ReadPixel(p, 4) & 0xFFFFFF); });
        EXPECT_EQ(pixels[0], 0x00FC00u) << (material == &none ? "none" : "pixelless");
        EachPixel(BackSurface, [](u8* p, i32, i32) { std::memset(p, 0, 4); });
    }
}
} // namespace

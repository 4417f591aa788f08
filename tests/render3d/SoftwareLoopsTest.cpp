// The software path's material state and mesh draw loops, over a recording
// port (calls, routine words, the raster polygons as handed over) and, for
// the pixels, over the real rasterizer into a 16-bit image.
#include "render3d/SoftwareLoops.h"

#include "host/GoldenImage.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Upper case, without prefix or leading zeros, so 0 gives "0" and the expected log lines must be
// spelled the same way. A u32 has at most eight digits, which fit the buffer with the terminator.
std::string Hex(u32 v)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", v);
    return buffer;
}

// An image whose locks and unlocks go to a log, with the level asked for and
// the lock bits held at the call.
class CLoggingImage : public CImage
{
public:
    // The format is chosen per test, while the storage always has four bytes per texel, enough for
    // the 32-bit palette format; the 16-bit and 8-bit textures use only part of it. The log is
    // held by reference, so the port that owns it must be constructed before the image and outlive
    // it.
    CLoggingImage(std::vector<std::string>& log_, const char* name_, u32 formatId, u32 levels_)
        : log(log_), name(name_)
    {
        const CPixelFormat f(formatId);
        Initialize(16, 16, &f, 0, kImageOwnsStorage, levels_);
        pixels.resize(16 * 16 * 4);
    }
    // The flags are read inside the call, so the logged bits show what the caller set beforehand:
    // the expected lines have 10000000 for a texture and 20000000 for a palette. A failing lock is
    // logged like any other and differs only in leaving data null.
    void Lock(u32 level) override
    {
        log.push_back("lock " + name + " " + std::to_string(level) + " bits " + Hex(flags & kImageLockBits));
        data = failLock ? nullptr : pixels.data();
    }
    // The expected lines read "bits 0", which means the caller has to clear the lock bit before it
    // calls Unlock, not after.
    void Unlock() override
    {
        log.push_back("unlock " + name + " bits " + Hex(flags & kImageLockBits));
        data = nullptr;
    }

    // The port's own log, so that locks and rasterizer calls fall into one sequence and their
    // relative order can be compared.
    std::vector<std::string>& log;
    std::string name;
    std::vector<u8> pixels;
    bool failLock = false;
};

// The port of the tests: every rasterizer call goes to the log; a drawn
// polygon is copied out of the vertex array before anything can change it.
class CRecordingPort
{
public:
    // The port has no base class: the functions under test take it as readily as CRasterizerPort,
    // so the method names and signatures here have to fit the calls they make.
    void SetFlatColor(u32 c) { log.push_back("flat " + Hex(c)); }
    void SetBlendColor(u32 c) { log.push_back("blend " + Hex(c)); }
    void SetTransparency(u32 level) { log.push_back("transparency " + std::to_string(level)); }
    void SetVarColor(const C3DColor& c)
    {
        char buffer[64];
        // %g drops trailing zeros, so 0.25, 0.5, 0.75 is logged as "var 0.25 0.5 0.75".
        std::snprintf(buffer, sizeof buffer, "var %g %g %g", c.r, c.g, c.b);
        log.push_back(buffer);
    }
    void SetTexture(CImage* image) { log.push_back(std::string("texture ") + NameOf(image)); }
    void SetPalette(CImage* image) { log.push_back(std::string("palette ") + NameOf(image)); }
    void SelectRoutine(u32 word) { log.push_back("select " + Hex(word)); }
    // Kept apart from the log, so the expected call lists never mention it. Only the last code
    // survives; tests that care read the field after a single face.
    void SetFaceClipCode(u32 code) { faceClipCode = code; }
    void DrawPolygon()
    {
        // vertexEnd points one past the last vertex, so the range from the start of the shared
        // array is exactly the polygon. It must be copied here because the next face writes over
        // the same array.
        polygons.emplace_back(RasterVertex, RasterState.vertexEnd);
        log.push_back("draw " + std::to_string(polygons.back().size()));
    }
    // A record that was never registered gets an entry of two null pointers through operator[], so
    // it reads as having no image instead of failing.
    CImage* TextureImage(CNamedSurface& t) { return images[&t].first; }
    CImage* PaletteImage(CNamedSurface& t) { return images[&t].second; }

    static const char* NameOf(CImage* image)
    {
        // The cast is unchecked: every non-null image given to this port must be a CLoggingImage.
        return image ? static_cast<CLoggingImage*>(image)->name.c_str() : "null";
    }

    std::vector<std::string> log;
    std::vector<std::vector<CRasterVertex>> polygons;
    // Texture image first, palette image second, keyed by the address of the record. Nothing here
    // is owned; the tests keep the records and images on their own stack.
    std::map<CNamedSurface*, std::pair<CImage*, CImage*>> images;
    // Starts at a value no test expects, since the expected codes stay within 0x3F; a face drawn
    // without a code being set therefore shows up.
    u32 faceClipCode = 0xFFFFFFFF;
};

// ---- material state

enum class ETexture
{
    // The material has no texture record at all. In the other cases it has one, and the image
    // behind it decides what happens.
    None,
    Rgb16,
    // The palette image is locked after the texture is bound, with a lock bit of its own, and adds
    // 0x8000 to the routine word.
    Paletted,
    // An image with zero levels: no lock is attempted and the calls are those of an untextured
    // material.
    NoLevel,
    // The failed lock is still paired with an unlock, after which the untextured routine is
    // selected.
    FailedLock,
    // The texture is already locked and bound when the palette lock fails, so both steps are
    // undone: the palette is unlocked, then the texture, then the texture binding is set to null.
    // Without the last step the rasterizer would keep an unlocked image.
    FailedPaletteLock,
};

// One row of the rule table: the material and state going in, the returned value and the complete
// call list coming out. The rows are written positionally, so a field added or moved here changes
// the meaning of each of them.
struct StateCase
{
    const char* name;
    // kMaterialColoured alone, or with the colour key, defers the faces: result 2 and no calls.
    // Together with additive or subtractive the material is drawn at once, and when textured also
    // sets the variable colour from colours[1].
    u32 flags;
    ETexture texture;
    // Ignored for ETexture::NoLevel, where the image is built with zero levels whatever stands
    // here.
    u32 levels;
    // Clamped to the last level of the image: level 3 of a two-level texture locks level 1, as
    // does level 1 itself.
    u8 mipLevel;
    u8 zEnable;
    // Asks for shading, which adds 0x100000 to a textured word. The additive and subtractive rows
    // that set it show the bit missing, so blending takes precedence.
    u8 modulate;
    u32 result;
    // The whole log in order, not a subset: an extra or repeated call fails the row just as a
    // missing one does.
    std::vector<std::string> calls;
};

class SoftwareMaterialStateTest : public ::testing::TestWithParam<StateCase>
{
};

TEST_P(SoftwareMaterialStateTest, CallsAndWord)
{
    // The port comes first below because both images keep a reference to its log.
    const StateCase& c = GetParam();
    CRecordingPort port;
    CLoggingImage texture(port.log, "tex",
                          c.texture == ETexture::Paletted || c.texture == ETexture::FailedPaletteLock
                              ? kPixelFormatPalette8
                              : kPixelFormatR5G6B5,
                          c.texture == ETexture::NoLevel ? 0 : c.levels);
    // Built and registered for every row, including the 16-bit textures. Those rows expect no
    // "pal" line, so they also show that a palette is left alone when the texture format has no
    // use for it.
    CLoggingImage palette(port.log, "pal", kPixelFormatX8B8G8R8, 1);
    texture.failLock = c.texture == ETexture::FailedLock;
    palette.failLock = c.texture == ETexture::FailedPaletteLock;
    CNamedSurface record;
    port.images[&record] = {&texture, &palette};

    CMaterial material;
    material.flags = c.flags;
    // colours[0] becomes the flat colour and colours[1] the variable colour. They differ in their
    // components so that a mix-up of the two would show in the log.
    material.colours[0] = C3DColor(1.0f, 0.5f, 0.0f, 1.0f);
    material.colours[1] = C3DColor(0.25f, 0.5f, 0.75f, 1.0f);
    material.texture = c.texture == ETexture::None ? nullptr : &record;
    CSoftwareState state;
    state.mipLevel = c.mipLevel;
    state.zEnable = c.zEnable;
    state.modulateTexture = c.modulate;

    EXPECT_EQ(ApplyMaterialStateSw(state, port, &material), c.result);
    EXPECT_EQ(port.log, c.calls);
    // A state the rules did not leave textured ends with nothing to do.
    if (c.texture == ETexture::None || c.texture == ETexture::NoLevel || c.texture == ETexture::FailedLock ||
        c.texture == ETexture::FailedPaletteLock)
    {
        // In the failed and level-less rows material.texture is still set, yet ending the state
        // must log nothing. The end function therefore can't go by the pointer alone: what was
        // undone while setting the state must not be unlocked a second time.
        EXPECT_EQ(texture.flags & kImageLockBits, 0u);
        EXPECT_EQ(palette.flags & kImageLockBits, 0u);
        port.log.clear();
        EndMaterialStateSw(port, &material);
        EXPECT_TRUE(port.log.empty());
    }
}

// The half component shows the truncation: 0.5 × 255 = 127.5 becomes 7F, where rounding up would
// give 80.
const std::string kFlat = "flat FFFF7F00"; // colours[0] (1, 0.5, 0, 1), truncated

// The select words are sums of bits. A textured word is 20000A; zEnable adds 4, shading 100000,
// the colour key 400000, a palette 8000, additive 2000000, subtractive 8000000 and the coloured
// flag 10000000. PalettedColourKeyedShaded is thus 200000 + A + 4 + 100000 + 400000 + 8000 =
// 70800E. Untextured words are 1, or 100000 when shaded, and carry no 4 even with zEnable set. The
// colour key sets a blend colour for a 16-bit texture but a transparency of 0 for a paletted one.
INSTANTIATE_TEST_SUITE_P(
    Rules, SoftwareMaterialStateTest,
    ::testing::Values(
        StateCase{"Deferred", kMaterialColoured, ETexture::Rgb16, 1, 0, 1, 0, 2, {}},
        StateCase{
            "DeferredColourKeyed", kMaterialColoured | kMaterialColourKey, ETexture::None, 1, 0, 1, 1, 2, {}},
        StateCase{"UntexturedWithZBuffer", 0, ETexture::None, 1, 0, 1, 0, 1, {kFlat, "select 1"}},
        StateCase{"UntexturedShaded", 0, ETexture::None, 1, 0, 1, 1, 1, {kFlat, "select 100000"}},
        StateCase{"UntexturedColouredAdditive",
                  kMaterialColoured | kMaterialAdditive,
                  ETexture::None,
                  1,
                  0,
                  1,
                  0,
                  1,
                  {kFlat, "select 1"}},
        StateCase{"Textured",
                  0,
                  ETexture::Rgb16,
                  1,
                  0,
                  0,
                  0,
                  1,
                  {kFlat, "lock tex 0 bits 10000000", "texture tex", "select 20000A"}},
        StateCase{"TexturedShadedZ",
                  0,
                  ETexture::Rgb16,
                  1,
                  0,
                  1,
                  1,
                  1,
                  {kFlat, "lock tex 0 bits 10000000", "texture tex", "select 30000E"}},
        StateCase{"ColourKeyed",
                  kMaterialColourKey,
                  ETexture::Rgb16,
                  1,
                  0,
                  1,
                  0,
                  1,
                  {kFlat, "lock tex 0 bits 10000000", "texture tex", "blend FF000000", "select 60000E"}},
        StateCase{"PalettedColourKeyedShaded",
                  kMaterialColourKey,
                  ETexture::Paletted,
                  1,
                  0,
                  1,
                  1,
                  1,
                  {kFlat, "lock tex 0 bits 10000000", "texture tex", "lock pal 0 bits 20000000",
                   "palette pal", "transparency 0", "select 70800E"}},
        StateCase{"AdditiveWinsOverSubtractiveAndShading",
                  kMaterialAdditive | kMaterialSubtractive,
                  ETexture::Rgb16,
                  1,
                  0,
                  1,
                  1,
                  1,
                  {kFlat, "lock tex 0 bits 10000000", "texture tex", "select 220000E"}},
        StateCase{"ColouredAdditive",
                  kMaterialColoured | kMaterialAdditive,
                  ETexture::Rgb16,
                  1,
                  0,
                  1,
                  0,
                  1,
                  {kFlat, "lock tex 0 bits 10000000", "texture tex", "var 0.25 0.5 0.75", "select 1220000E"}},
        StateCase{"PalettedColouredSubtractive",
                  kMaterialColoured | kMaterialSubtractive,
                  ETexture::Paletted,
                  1,
                  0,
                  0,
                  1,
                  1,
                  {kFlat, "lock tex 0 bits 10000000", "texture tex", "lock pal 0 bits 20000000",
                   "palette pal", "var 0.25 0.5 0.75", "select 1820800A"}},
        StateCase{"MipThreeOfTwoLevels",
                  0,
                  ETexture::Rgb16,
                  2,
                  3,
                  0,
                  0,
                  1,
                  {kFlat, "lock tex 1 bits 10000000", "texture tex", "select 20000A"}},
        StateCase{"MipOneOfTwoLevels",
                  0,
                  ETexture::Rgb16,
                  2,
                  1,
                  0,
                  0,
                  1,
                  {kFlat, "lock tex 1 bits 10000000", "texture tex", "select 20000A"}},
        StateCase{"NoLevelDrawsUntextured", 0, ETexture::NoLevel, 0, 0, 1, 0, 1, {kFlat, "select 1"}},
        StateCase{"FailedLockDrawsUntextured",
                  0,
                  ETexture::FailedLock,
                  1,
                  0,
                  1,
                  0,
                  1,
                  {kFlat, "lock tex 0 bits 10000000", "unlock tex bits 0", "select 1"}},
        StateCase{"FailedPaletteLockDrawsUntextured",
                  0,
                  ETexture::FailedPaletteLock,
                  1,
                  0,
                  1,
                  1,
                  1,
                  {kFlat, "lock tex 0 bits 10000000", "texture tex", "lock pal 0 bits 20000000",
                   "unlock pal bits 0", "unlock tex bits 0", "texture null", "select 100000"}}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

// A slot without a material is legal and is drawn at once, with the word of an untextured,
// unshaded material. Both the set and the end function have to accept the null pointer.
TEST(SoftwareMaterialState, NullMaterialIsFlatWhiteAndEndsWithNothing)
{
    CRecordingPort port;
    CSoftwareState state;
    EXPECT_EQ(ApplyMaterialStateSw(state, port, nullptr), kMaterialDrawNow);
    EXPECT_EQ(port.log, (std::vector<std::string>{"flat FFFFFFFF", "select 1"}));
    port.log.clear();
    EndMaterialStateSw(port, nullptr);
    EXPECT_TRUE(port.log.empty());
}

TEST(SoftwareMaterialState, EndUnlocksAndUnbindsBothImagesKeepingTheOwnerBit)
{
    CRecordingPort port;
    CLoggingImage texture(port.log, "tex", kPixelFormatPalette8, 1);
    CLoggingImage palette(port.log, "pal", kPixelFormatX8B8G8R8, 1);
    CNamedSurface record;
    port.images[&record] = {&texture, &palette};
    CMaterial material;
    material.texture = &record;
    CSoftwareState state;
    // Setting the state must succeed first, since the end calls below only make sense for images
    // that are locked and bound. The log is then cleared to leave the end calls alone in it.
    ASSERT_EQ(ApplyMaterialStateSw(state, port, &material), kMaterialDrawNow);
    port.log.clear();
    EndMaterialStateSw(port, &material);
    // Each image is unlocked before its binding is cleared, and the texture goes before the
    // palette.
    EXPECT_EQ(port.log, (std::vector<std::string>{"unlock tex bits 0", "texture null", "unlock pal bits 0",
                                                  "palette null"}));
    // Compared with the full flag word, not just the lock bits: clearing a lock must mask out its
    // own bit and leave the ownership bit, which was set when the image was initialized.
    EXPECT_EQ(texture.flags, kImageOwnsStorage);
    EXPECT_EQ(palette.flags, kImageOwnsStorage);
}

// The engine's entry points over the real rasterizer: the same rules.
TEST(SoftwareMaterialState, SoftwareStateOverTheRasterizer)
{
    // No target is set and nothing is drawn; the test only reads back the state that the calls
    // leave in the rasterizer and in the global RasterState.
    CRasterizer rasterizer;
    rasterizer.SetCpuClass(0);
    CSoftwareState state;
    CMaterial material;
    material.colours[0] = C3DColor(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(state.SetMaterialStateSw(&rasterizer, &material, 7, 9), kMaterialDrawNow);
    u32 flat = 0;
    rasterizer.GetFlatColor(&flat);
    // Green 1.0 and alpha 1.0 become FF each, in ARGB order.
    EXPECT_EQ(flat, 0xFF00FF00u);
    EXPECT_EQ(RasterState.currentFlags & RF_FLAT, u32(RF_FLAT));
    state.EndMaterial(&rasterizer, &material, 7);
    // The previous state has been ended, so the same material can be changed and set again. A
    // deferred result needs no end call.
    material.flags = kMaterialColoured;
    EXPECT_EQ(state.SetMaterialStateSw(&rasterizer, &material, 0, 0), kMaterialDeferred);
}

// ---- one face clipped against the near and the far plane

constexpr float kNear = 1.0f;
// The planes lie at 1 and 10 so that 1 / z is exactly 1 on the near plane, and the depths used by
// the tests (0.5, 2, 4, 20) fall clearly on one side or the other.
constexpr float kFar = 10.0f;

// One face, corners 0, 1, 2 on vertices 0, 1, 2, and its context.
class FaceScene
{
public:
    FaceScene()
    {
        // Label repeats the scale of 100 and the centre 320, 240 as literals; changing them here
        // alone would turn every crossing into "?".
        camera.scaleX = 100.0f;
        camera.scaleY = 100.0f;
        camera.centerX = 320.0f;
        camera.centerY = 240.0f;
        camera.nearPlane = kNear;
        camera.farPlane = kFar;
        // With planes 1 and 10 both terms are 10/9, and depthA - depthB / z is then 0 at z = 1 and
        // 1 at z = 10.
        camera.depthA = kFar / (kFar - kNear);
        camera.depthB = camera.depthA * kNear;
        // The context points into arrays of this same object, so a scene must not be copied or
        // moved. Taking just the camera out of a temporary scene, as the other scenes do, is fine.
        c.indexCursor = indices;
        c.colourIndexCursor = colourIndices;
        c.faceFlagCursor = &faceFlag;
        c.colourSource = colours;
        c.texCoords0 = pairs;
        c.texCoords1 = pairs1;
    }

    // Corner k at camera-space (x, y, z) with its clip code; the screen
    // position as the pipeline would project it.
    void Corner(u32 k, float x, float y, float z, u8 code)
    {
        c.viewPositions[k] = {x, y, z, 0.0f};
        c.vertexFlags[k] = code;
        // The face flag gathers the bits of its corners and is never reset, so each corner is
        // meant to be placed once per scene.
        faceFlag |= code;
        const C3DVector p(x, y, z);
        C3DScreenVertex& s = c.screenVertices[k];
        // Done for outside corners as well, although Label compares a corner's screen position
        // only when its clip code is 0.
        ProjectPoint(&camera, &s.x, &s.y, &s.depth, &s.rhw, &p);
    }

    C3DRenderContext c;
    C3DCamera camera;
    u16 indices[3] = {0, 1, 2};
    u16 colourIndices[3] = {0, 1, 2};
    u8 faceFlag = 0;
    u32 colours[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    C2DVector pairs[3];
    C2DVector pairs1[3];
};

// Corner classes by letter: I inside, N nearer than the near plane, F beyond
// the far plane, B both bits (counts as nearer).
struct ClipCase
{
    const char* name;
    // One letter per corner, in corner order: "NIF" puts corner 0 before the near plane, corner 1
    // inside and corner 2 beyond the far plane.
    const char* classes;
    const char* expected; // vertex labels: c0, N20 (near crossing on the edge 2 -> 0), F01, ...
};

class SoftwareClipFaceTest : public ::testing::TestWithParam<ClipCase>
{
};

// Labels each drawn vertex by the candidate it stands on: a kept corner's
// projected position, or the projected crossing of an edge with a plane.
std::string Label(const FaceScene& s, const CRasterVertex& v)
{
    for (u32 k = 0; k < 3; ++k)
    {
        const C3DScreenVertex& p = s.c.screenVertices[k];
        // Exact comparison: a kept corner must arrive with its projected values untouched, not
        // recomputed. Corners with any clip bit are left out because they may not be emitted at
        // all.
        if (s.c.vertexFlags[k] == 0 && v.x == p.x && v.y == p.y && v.w == p.rhw)
            return "c" + std::to_string(k);
    }
    // Written as previous corner to current corner, starting with 2 -> 0, so the label names the
    // edge in the direction in which the clipper walks it.
    const u32 edges[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    for (const auto& e : edges)
        for (float d : {kNear, kFar})
        {
            const C3DViewPosition& P = s.c.viewPositions[e[0]];
            const C3DViewPosition& C = s.c.viewPositions[e[1]];
            // For the edge from depth 20 to depth 4, the far plane gives (10 - 20) / (4 - 20) =
            // 0.625, a crossing, and the near plane gives 1.1875, none.
            const double t = (double(d) - P.z) / (double(C.z) - P.z);
            // The negated form also rejects an edge of constant depth, where the division yields
            // an infinity or NaN; NaN would slip through a test for t <= 0 or t >= 1.
            if (!(t > 0.0 && t < 1.0))
                continue;
            // A crossing lies on the plane, so its depth is d itself and the projection divides by
            // d. The sum is done in double, hence the small tolerance below, while w must be
            // exactly 1 / d, which also tells near from far.
            const double x = (P.x + (C.x - P.x) * t) * 100.0 / d + 320.0;
            const double y = (P.y + (C.y - P.y) * t) * 100.0 / d + 240.0;
            if (std::abs(v.x - x) < 1e-3 && std::abs(v.y - y) < 1e-3 && v.w == 1.0f / d)
                return (d == kNear ? "N" : "F") + std::to_string(e[0]) + std::to_string(e[1]);
        }
    // Matches no expected label, so a vertex standing on no known candidate fails the comparison
    // visibly.
    return "?";
}

TEST_P(SoftwareClipFaceTest, VerticesInEdgeOrder)
{
    const ClipCase& cc = GetParam();
    FaceScene s;
    const float xy[3][2] = {{-2.0f, -1.0f}, {2.0f, -1.0f}, {0.0f, 2.0f}};
    for (u32 k = 0; k < 3; ++k)
    {
        const char cls = cc.classes[k];
        // N and B share the depth 0.5 and differ only in the clip code, so the B row tests the
        // choice made from the bits and not from the geometry.
        const float z = cls == 'I' ? 4.0f : cls == 'F' ? 20.0f : 0.5f;
        const u8 code = cls == 'I'   ? 0
                        : cls == 'F' ? kClipFar
                        : cls == 'N' ? kClipNear
                                     : kClipNear | kClipFar;
        // The x values become -2, 2.2 and 0, which keeps the triangle from being symmetric about
        // the centre.
        s.Corner(k, xy[k][0] * (1.0f + 0.1f * float(k)), xy[k][1], z, code);
    }
    CRecordingPort port;
    ClipFaceToRasterSw<0>(s.c, port, s.camera);
    EXPECT_EQ(port.faceClipCode, u32(s.faceFlag & 0x3F));
    // All polygons are joined into one string; an empty string means that no vertex was drawn.
    std::string labels;
    for (const auto& polygon : port.polygons)
        for (const CRasterVertex& v : polygon)
            labels += (labels.empty() ? "" : " ") + Label(s, v);
    EXPECT_EQ(labels, cc.expected);
    EXPECT_EQ(s.c.indexCursor, s.indices); // the caller moves the cursors
}

// The expected order follows from walking the edges 2 -> 0, 0 -> 1, 1 -> 2: each edge gives its
// crossings in the direction of travel, then its end corner if that is inside. For "FNI" the first
// edge leaves through the far plane (F20), the second passes both planes (F01 N01), and the third
// comes in through the near plane and ends inside (N12 c2). Up to five vertices result.
INSTANTIATE_TEST_SUITE_P(EdgeTable, SoftwareClipFaceTest,
                         ::testing::Values(ClipCase{"AllInside", "III", "c0 c1 c2"},
                                           ClipCase{"CornerTwoBeyond", "IIF", "F20 c0 c1 F12"},
                                           ClipCase{"OneOfEachKind", "NIF", "F20 N20 N01 c1 F12"},
                                           ClipCase{"AllNearer", "NNN", ""}, ClipCase{"AllBeyond", "FFF", ""},
                                           ClipCase{"TwoNearer", "INN", "N20 c0 N01"},
                                           ClipCase{"FarNearInside", "FNI", "F20 F01 N01 N12 c2"},
                                           ClipCase{"NearFarInside", "NFI", "N20 N01 F01 F12 c2"},
                                           ClipCase{"TwoBeyond", "IFF", "F20 c0 F01"},
                                           ClipCase{"BothBitsCountAsNearer", "BIF", "F20 N20 N01 c1 F12"}),
                         [](const ::testing::TestParamInfo<ClipCase>& info) { return info.param.name; });

// P inside at depth 2 with pair (0, 0), C nearer than the near plane at 0.5
// with pair (1, 1): t = 2/3 for the pair, red to blue halfway at t = 0.5.
TEST(SoftwareClipFace, CrossingInterpolatesPairAndColourWithTheEdgesT)
{
    FaceScene s;
    s.Corner(2, 0.0f, 0.0f, 2.0f, 0);         // P of the edge 2 -> 0
    s.Corner(0, 1.0f, 0.0f, 0.5f, kClipNear); // C
    s.Corner(1, 1.0f, 1.0f, 2.0f, 0);
    s.pairs[2] = C2DVector(0.0f, 0.0f);
    s.pairs[0] = C2DVector(1.0f, 1.0f);
    s.pairs[1] = C2DVector(0.5f, 0.25f);
    CRecordingPort port;
    ClipFaceToRasterSw<0x1>(s.c, port, s.camera);
    ASSERT_EQ(port.polygons.size(), 1u);
    const std::vector<CRasterVertex>& p = port.polygons[0];
    ASSERT_EQ(p.size(), 4u); // N20 N01 c1 c2
    // The same float expression as the clipper's is used on purpose, start plus difference times
    // t, so the pair can be compared with exact equality below.
    const float t = (1.0f - 2.0f) / (0.5f - 2.0f);
    EXPECT_FLOAT_EQ(t, 2.0f / 3.0f);
    EXPECT_EQ(p[0].u, 0.0f + (1.0f - 0.0f) * t);
    EXPECT_EQ(p[0].v, 0.0f + (1.0f - 0.0f) * t);
    EXPECT_EQ(p[0].w, 1.0f);
    // On the near plane the division is by 1: x is 2/3 × 100 + 320, about 386.67.
    EXPECT_FLOAT_EQ(p[0].x, (0.0f + 1.0f * t) * 100.0f + 320.0f);
    // Without the colour bit the colour is the default white.
    EXPECT_EQ(p[0].c0, 1.0f);
    EXPECT_EQ(p[0].c2, 1.0f);
    // Corner 1 is inside, so its pair, position and w are handed on without interpolation.
    EXPECT_EQ(p[2].u, 0.5f);
    EXPECT_EQ(p[2].v, 0.25f);
    EXPECT_EQ(p[2].x, s.c.screenVertices[1].x);
    EXPECT_EQ(p[2].w, s.c.screenVertices[1].rhw);
}

TEST(SoftwareClipFace, ColoursStayFloatsAtACrossing)
{
    FaceScene s;
    s.Corner(2, 0.0f, 0.0f, 2.0f, 0);         // P: alpha 255, pure blue
    s.Corner(0, 0.0f, 1.0f, 0.0f, kClipNear); // C: alpha 0, pure red; t = 0.5
    s.Corner(1, 1.0f, 1.0f, 2.0f, 0);
    s.colours[2] = 0xFF0000FF;
    s.colours[0] = 0x00FF0000;
    s.colours[1] = 0x80FF8000;
    CRecordingPort port;
    ClipFaceToRasterSw<0x20000>(s.c, port, s.camera);
    ASSERT_EQ(port.polygons.size(), 1u);
    const std::vector<CRasterVertex>& p = port.polygons[0];
    ASSERT_EQ(p.size(), 4u);
    // Halfway from blue (0, 0, 1) to red (1, 0, 0) gives 0.5, 0, 0.5. A mix made on bytes would
    // give 127 or 128 steps of 1/255 and miss one half.
    EXPECT_FLOAT_EQ(p[0].c0, 0.5f);
    EXPECT_EQ(p[0].c1, 0.0f);
    EXPECT_FLOAT_EQ(p[0].c2, 0.5f);
    // Corner 1 as it stands: 128 × the float 1/255; no pair in this mode.
    EXPECT_EQ(p[2].c0, 1.0f);
    EXPECT_EQ(p[2].c1, 128.0f * kByteToUnit);
    // A literal beside the formula above, so that a change to kByteToUnit can't move both sides
    // together.
    EXPECT_EQ(p[2].c1, 0.50196081f);
    EXPECT_EQ(p[2].c2, 0.0f);
    EXPECT_EQ(p[2].u, 0.0f);
    EXPECT_EQ(p[2].v, 0.0f);
}

// What the raster vertices carry depends on 0x1 and 0x20000 only.
TEST(SoftwareClipFace, SpecularAndSecondPairNeverReachARasterVertex)
{
    FaceScene s;
    // Near, inside, far: the arrangement that yields five vertices, with crossings of both planes
    // among them, so interpolated as well as copied values are compared.
    s.Corner(0, -1.0f, 0.0f, 0.5f, kClipNear);
    s.Corner(1, 1.0f, 0.0f, 4.0f, 0);
    s.Corner(2, 0.0f, 1.0f, 20.0f, kClipFar);
    s.colours[0] = 0xFF102030;
    s.colours[1] = 0xFF405060;
    s.colours[2] = 0xFF708090;
    for (u32 k = 0; k < 3; ++k)
    {
        s.pairs[k] = C2DVector(0.1f * float(k), 0.3f * float(k));
        // The second pair has values far from the first, so any use of it would change the
        // vertices.
        s.pairs1[k] = C2DVector(7.0f, 8.0f);
    }
    // The mode is a template argument, so each call comes wrapped in a lambda. The scene can be
    // reused between runs because the clipper leaves the cursors where they are; only the port is
    // new.
    auto run = [&](auto instance)
    {
        CRecordingPort port;
        instance(port);
        EXPECT_EQ(port.polygons.size(), 1u);
        return port.polygons.empty() ? std::vector<CRasterVertex>{} : port.polygons[0];
    };
    // Compares bit patterns, which is stricter than comparing floats: even 0 and -0 would count as
    // different.
    auto same = [](const std::vector<CRasterVertex>& a, const std::vector<CRasterVertex>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(CRasterVertex)) == 0;
    };
    const auto generic = run([&](CRecordingPort& p) { ClipFaceToRasterSw<0>(s.c, p, s.camera); });
    const auto specular = run([&](CRecordingPort& p) { ClipFaceToRasterSw<0x40000>(s.c, p, s.camera); });
    const auto oneSet = run([&](CRecordingPort& p) { ClipFaceToRasterSw<0x20001>(s.c, p, s.camera); });
    const auto everything = run([&](CRecordingPort& p) { ClipFaceToRasterSw<0x60003>(s.c, p, s.camera); });
    EXPECT_EQ(generic.size(), 5u);
    EXPECT_TRUE(same(generic, specular));
    EXPECT_TRUE(same(oneSet, everything));
    // Guards the two checks above: were colour and pair ignored altogether, those would pass as
    // well.
    EXPECT_FALSE(same(generic, oneSet));
}
} // namespace

// ---- the loops

namespace
{
template <u32... Modes> struct ModeList
{
};
// Expands to one call for each mode, from left to right. The mode is passed as a template
// argument, so the callable must be a lambda or object with a templated operator().
template <class F, u32... Modes> void ForEachMode(ModeList<Modes...>, F f)
{
    (f.template operator()<Modes>(), ...);
}
using AllModes =
    ModeList<0, 0x20000, 0x40000, 0x60000, 0x1, 0x20001, 0x40001, 0x60001, 0x3, 0x20003, 0x40003, 0x60003>;

// A processed mesh of `faces` faces in slots of the given sizes: face f on
// vertices 3f, 3f + 1, 3f + 2 (all inside, at depths 2, 4, 4), corner
// colours and pairs of their own.
class MeshScene
{
public:
    explicit MeshScene(std::vector<u16> slots)
    {
        camera = FaceScene().camera;
        mesh.materialSlotCount = u32(slots.size());
        for (u16 n : slots)
        {
            // The slots take consecutive faces: sizes 2 and 2 put faces 0 and 1 into slot 0 and
            // faces 2 and 3 into slot 1.
            mesh.facesPerSlot.push_back(n);
            faces += n;
        }
        for (u32 i = 0; i < 3 * faces; ++i)
        {
            mesh.indices.push_back(u16(i));
            // Reversed so that a loop using the vertex index for colours reads the wrong entry.
            // With four faces, corner 6 has colour index 12 - 1 - 6 = 5.
            mesh.colourIndices.push_back(u16(3 * faces - 1 - i)); // not the vertex index
            // The integer division is intended: y is the face number, while x runs -1, 0, 1 over
            // the corners, so no two vertices coincide.
            const C3DVector p(float(i % 3) - 1.0f, float(i / 3), i % 3 == 0 ? 2.0f : 4.0f);
            c.viewPositions[i] = {p.x, p.y, p.z, 0.0f};
            C3DScreenVertex& s = c.screenVertices[i];
            ProjectPoint(&camera, &s.x, &s.y, &s.depth, &s.rhw, &p);
            c.vertexFlags[i] = 0;
            // Corner i gets red i, green 2i and blue 3i, so corner 11 is FF0B1621. Each corner
            // differs and a swap of channels is visible.
            colours.push_back(0xFF000000u | (i * 0x10203u));
            speculars.push_back(0x80000000u | i);
            // Steps of 1/8 and 1/16 are exact in float, which allows exact comparison later. The
            // second pairs start at 10 and 20 to keep them apart from these.
            pairs.emplace_back(0.125f * float(i), 1.0f - 0.0625f * float(i));
            pairs1.emplace_back(10.0f + float(i), 20.0f + float(i));
        }
        // The sentinel closes the index list and is not counted in the number of faces.
        mesh.indices.push_back(kMeshIndexSentinel);
        mesh.faceCount = faces;
        flags.assign(faces, 0);
        // The pointers are taken only once the vectors are filled; growing one later, or copying
        // the scene, would leave the context pointing at the wrong storage. The index and face
        // flag cursors are not set here, since the draw call sets them at its start.
        c.faceFlagResult = flags.data();
        c.colourSource = colours.data();
        c.secondColourSource = speculars.data();
        c.texCoords0 = pairs.data();
        c.texCoords1 = pairs1.data();
    }

    // Marks face f rejected, or touching the near plane.
    void Reject(u32 f) { flags[f] = kFaceRejected | kClipLeft; }
    // Moves the first corner to depth 0.5 without projecting it again. That is enough, since an
    // outside corner's screen position isn't passed on; the crossings come from the view
    // positions. The face flag is overwritten, so an earlier Reject of the same face is lost.
    void TouchNear(u32 f)
    {
        flags[f] = kClipNear;
        c.viewPositions[3 * f].z = 0.5f;
        c.vertexFlags[3 * f] = kClipNear;
    }

    // Replaces the deferred clipper with a recorder, which keeps this scene's tests independent of
    // how deferred faces are cut.
    template <u32 Mode> void Draw(CRecordingPort& port)
    {
        DrawMeshesSwWith<Mode>(
            c, port, state, camera, mesh,
            [this](C3DRenderContext& context, const C3DCamera&, const CMaterial* m, u32 key)
            {
                // The clipper is called while the index cursor still stands at its face: for face
                // 3 the offset is 9, and 9 / 3 = 3.
                clipped.push_back(u32(context.indexCursor - mesh.indices.data()) / 3);
                clippedKeys.push_back(key);
                clippedMaterials.push_back(m);
            });
    }

    C3DRenderContext c;
    C3DCamera camera;
    C3DMesh mesh;
    CSoftwareState state;
    u32 faces = 0;
    std::vector<u8> flags;
    std::vector<u32> colours;
    std::vector<u32> speculars;
    std::vector<C2DVector> pairs;
    std::vector<C2DVector> pairs1;
    std::vector<u32> clipped; // faces handed to the deferred clipper
    std::vector<u32> clippedKeys;
    std::vector<const CMaterial*> clippedMaterials;
};

// The mode bits map one to one onto attribute bits: 20000 to 1, 40000 to 2, the first pair to 4,
// and the second pair adds 8. Mode 60003 therefore becomes F. The second pair never occurs without
// the first, hence twelve modes and not sixteen.
const std::map<u32, u32> kAttributeWords = {{0, 0x0},   {0x20000, 0x1}, {0x40000, 0x2}, {0x60000, 0x3},
                                            {0x1, 0x4}, {0x20001, 0x5}, {0x40001, 0x6}, {0x60001, 0x7},
                                            {0x3, 0xc}, {0x20003, 0xd}, {0x40003, 0xe}, {0x60003, 0xf}};

// A textured material drawn now and a coloured one deferred, on one texture.
struct TexturedAndDeferred
{
    TexturedAndDeferred()
    {
        // Both materials share the record, so any texture call made for the deferred one would
        // appear as extra lines in the log.
        port.images[&record] = {&image, nullptr};
        now.texture = &record;
        deferred.flags = kMaterialColoured;
        deferred.texture = &record;
    }
    // Declared before the image, whose initializer takes a reference to this port's log.
    CRecordingPort port;
    CLoggingImage image{port.log, "tex", kPixelFormatR5G6B5, 1};
    CNamedSurface record;
    CMaterial now;
    CMaterial deferred;
};
} // namespace

// Slot 0 (no material, drawn now): face 0 drawn, face 1 rejected; slot 1
// (deferred): face 2 appended, face 3 to the deferred clipper.
TEST(SoftwareLoops, EveryInstanceCarriesItsFieldsWordsAndCursors)
{
    ForEachMode(AllModes{},
                [&]<u32 Mode>()
                {
                    // Names the mode in the failure text; all instances run through the same
                    // lines, which would otherwise look alike.
                    SCOPED_TRACE("mode " + Hex(Mode));
                    using T = CMeshModeTraits<Mode>;
                    MeshScene s({2, 2});
                    s.Reject(1);
                    s.TouchNear(3);
                    CMaterial deferred;
                    deferred.flags = kMaterialColoured;
                    s.c.slotMaterials = {nullptr, &deferred};
                    s.c.faceTag = 5;
                    s.c.drawTag = 11;
                    // What an earlier polygon left in the array must not show through.
                    for (CRasterVertex& v : RasterVertex)
                        v = {99.0f, 99.0f, 99.0f, 99.0f, 99.0f, 99.0f, 99.0f, 99.0f, 99.0f};
                    CRecordingPort port;
                    s.Draw<Mode>(port);

                    ASSERT_EQ(port.polygons.size(), 1u);
                    for (u32 k = 0; k < 3; ++k)
                    {
                        const CRasterVertex& v = port.polygons[0][k];
                        const C3DScreenVertex& p = s.c.screenVertices[k];
                        EXPECT_EQ(v.x, p.x);
                        EXPECT_EQ(v.y, p.y);
                        EXPECT_EQ(v.w, p.rhw);
                        // Modes without a pair must write zeros, and modes without a colour white.
                        // Skipping the write would leave the 99s in place.
                        const C2DVector pair = T::kTexCoords0 ? s.pairs[k] : C2DVector(0.0f, 0.0f);
                        EXPECT_EQ(v.u, pair.u);
                        EXPECT_EQ(v.v, pair.v);
                        // The colour is looked up through the colour index: corner 0 takes entry
                        // 11, corner 1 entry 10, corner 2 entry 9.
                        const C3DColor colour = T::kDiffuse
                                                    ? ColorARGBToC3DColor(s.colours[s.mesh.colourIndices[k]])
                                                    : C3DColor(1.0f, 1.0f, 1.0f, 1.0f);
                        EXPECT_EQ(v.c0, colour.r);
                        EXPECT_EQ(v.c1, colour.g);
                        EXPECT_EQ(v.c2, colour.b);
                    }
                    // One set and one draw in total: the rejected face leaves no trace, ending the
                    // null material makes no call, and the deferred slot never reaches the port.
                    EXPECT_EQ(port.log, (std::vector<std::string>{"flat FFFFFFFF", "select 1", "draw 3"}));

                    ASSERT_EQ(s.c.drawListFaces.size(), 1u);
                    const C3DDrawListFace& face = s.c.drawListFaces[0];
                    EXPECT_EQ(face.attributes, kAttributeWords.at(Mode));
                    EXPECT_EQ(face.vertexCount, 3u);
                    EXPECT_EQ(face.firstVertex, 0u);
                    EXPECT_EQ(face.material, &deferred);
                    EXPECT_EQ(face.faceTag, 5u);
                    EXPECT_EQ(face.drawTag, 11u);
                    ASSERT_EQ(s.c.drawListVertices.size(), 3u);
                    for (u32 k = 0; k < 3; ++k)
                    {
                        const C3DDrawListVertex& v = s.c.drawListVertices[k];
                        // Face 2 is the first of slot 1, so its corners start at 6.
                        const u32 corner = 6 + k;
                        const C3DScreenVertex& p = s.c.screenVertices[corner];
                        EXPECT_EQ(v.x, p.x);
                        EXPECT_EQ(v.y, p.y);
                        EXPECT_EQ(v.z, p.depth);
                        EXPECT_EQ(v.rhw, p.rhw);
                        const u32 colourIndex = s.mesh.colourIndices[corner];
                        // Records keep the packed colour, unlike raster vertices, which get
                        // floats. An absent diffuse is white and an absent specular zero, which
                        // leave the colour neutral.
                        EXPECT_EQ(v.diffuse, T::kDiffuse ? s.colours[colourIndex] : 0xFFFFFFFFu);
                        EXPECT_EQ(v.specular, T::kSpecular ? s.speculars[colourIndex] : 0u);
                        EXPECT_EQ(v.tu0, T::kTexCoords0 ? s.pairs[corner].u : 0.0f);
                        EXPECT_EQ(v.tv0, T::kTexCoords0 ? s.pairs[corner].v : 0.0f);
                        EXPECT_EQ(v.tu1, T::kTexCoords1 ? s.pairs1[corner].u : 0.0f);
                        EXPECT_EQ(v.tv1, T::kTexCoords1 ? s.pairs1[corner].v : 0.0f);
                    }
                    EXPECT_EQ(s.clipped, std::vector<u32>{3});
                    // With no per-face list the key is the context's faceTag.
                    EXPECT_EQ(s.clippedKeys, std::vector<u32>{5});
                    EXPECT_EQ(s.clippedMaterials, std::vector<const CMaterial*>{&deferred});

                    // Every cursor stands a face past each face: 24 bytes of pairs each.
                    EXPECT_EQ(s.c.indexCursor, s.mesh.indices.data() + 12);
                    EXPECT_EQ(s.c.faceFlagCursor, s.flags.data() + 4);
                    // Modes that read no colours through indices make no promise about this
                    // cursor.
                    if (T::kColourIndices)
                    {
                        EXPECT_EQ(s.c.colourIndexCursor, s.mesh.colourIndices.data() + 12);
                    }
                    // Three pairs of two floats make 24 bytes a face, so 96 for the mesh; in a
                    // mode without the pair the pointer must not move at all.
                    EXPECT_EQ(reinterpret_cast<const u8*>(s.c.texCoords0) -
                                  reinterpret_cast<const u8*>(s.pairs.data()),
                              T::kTexCoords0 ? 24 * 4 : 0);
                    EXPECT_EQ(reinterpret_cast<const u8*>(s.c.texCoords1) -
                                  reinterpret_cast<const u8*>(s.pairs1.data()),
                              T::kTexCoords1 ? 24 * 4 : 0);
                });
}

TEST(SoftwareLoops, FaceTouchingAPlaneDrawnNowIsClippedAgainstBoth)
{
    MeshScene s({1});
    s.TouchNear(0);
    CRecordingPort port;
    s.Draw<0x1>(port);
    ASSERT_EQ(port.polygons.size(), 1u);
    // Corner 0 is nearer and the other two are inside, so the triangle becomes N20, N01, c1, c2.
    EXPECT_EQ(port.polygons[0].size(), 4u);
    EXPECT_EQ(port.polygons[0][0].w, 1.0f / kNear);
    EXPECT_EQ(port.faceClipCode, u32(kClipNear));
    // A slot drawn at once goes to the clipper that writes raster vertices; the one passed in is
    // for deferred slots only.
    EXPECT_TRUE(s.clipped.empty());
}

TEST(SoftwareLoops, NoSlotDrawsNothingAndLeavesTheCursorsAtTheStart)
{
    MeshScene s({});
    CRecordingPort port;
    s.Draw<0x60003>(port);
    EXPECT_TRUE(port.log.empty());
    // The scene's constructor does not set this cursor, so the check shows that the loop places it
    // even when there is no slot to draw.
    EXPECT_EQ(s.c.indexCursor, s.mesh.indices.data());
    EXPECT_EQ(s.c.texCoords0, s.pairs.data());
}

TEST(SoftwareLoops, EmptyGroupDrawnNowIsSetAndEndedADeferredOneNeverEnded)
{
    MeshScene s({0, 0});
    TexturedAndDeferred m;
    s.c.slotMaterials = {&m.now, &m.deferred};
    // No face is drawn, yet the state of the first group is set and ended in full, so its texture
    // is left neither locked nor bound. The 4 in the word comes from zEnable, which a default
    // state evidently has set.
    s.Draw<0>(m.port);
    EXPECT_EQ(m.port.log, (std::vector<std::string>{"flat 0", "lock tex 0 bits 10000000", "texture tex",
                                                    "select 20000E", "unlock tex bits 0", "texture null"}));
}

// Keys 7, 7, 9 in one group: the state set twice with the group's material
// (ended twice when drawn now); deferred faces carry their own keys.
TEST(SoftwareLoops, PerFaceKeysSetTheStateAgainWhereTheKeyChanges)
{
    MeshScene s({3, 3});
    TexturedAndDeferred m;
    s.c.slotMaterials = {&m.now, &m.deferred};
    // One key per face over both groups, in mesh order and not restarted per slot; the vector has
    // to live until the draw is over.
    std::vector<u32> keys = {7, 7, 9, 7, 7, 9};
    s.c.faceTags = keys.data();
    s.c.faceTag = 5; // not used on this path
    s.Draw<0x1>(m.port);
    const std::vector<std::string> set = {"flat 0", "lock tex 0 bits 10000000", "texture tex",
                                          "select 20000E"};
    std::vector<std::string> expected = set;
    // The change from 7 to 9 ends the running state before setting it again, so locks stay
    // balanced. The second 7 triggers nothing.
    expected.insert(expected.end(), {"draw 3", "draw 3", "unlock tex bits 0", "texture null"});
    expected.insert(expected.end(), set.begin(), set.end());
    expected.insert(expected.end(), {"draw 3", "unlock tex bits 0", "texture null"});
    EXPECT_EQ(m.port.log, expected);
    // The deferred group adds no lines to the log; its keys show up only in the records.
    ASSERT_EQ(s.c.drawListFaces.size(), 3u);
    EXPECT_EQ(s.c.drawListFaces[0].faceTag, 7u);
    EXPECT_EQ(s.c.drawListFaces[1].faceTag, 7u);
    EXPECT_EQ(s.c.drawListFaces[2].faceTag, 9u);
    // Two faces of three vertices come before it.
    EXPECT_EQ(s.c.drawListFaces[2].firstVertex, 6u);
}

// Runs the same mesh with and without a key list and turns everything observable into one string,
// so that a difference in any part fails the comparison. The four faces cover a whole face and a
// clipped one drawn at once, then a rejected and a queued one.
TEST(SoftwareLoops, MainPathEqualsTheKeyPathWithEveryKeyZero)
{
    auto run = [](bool keyed)
    {
        MeshScene s({2, 2});
        s.TouchNear(1);
        s.Reject(2);
        CMaterial deferred;
        deferred.flags = kMaterialColoured;
        s.c.slotMaterials = {nullptr, &deferred};
        std::vector<u32> keys(4, 0);
        // A list of zeros against no list at all. The records include faceTag, so the two agree
        // only if the context's own tag starts at zero.
        s.c.faceTags = keyed ? keys.data() : nullptr;
        CRecordingPort port;
        s.Draw<0x60001>(port);
        std::string out;
        for (const std::string& line : port.log)
            out += line + ";";
        for (const auto& polygon : port.polygons)
            for (const CRasterVertex& v : polygon)
                out += std::to_string(v.x) + "," + std::to_string(v.u) + "," + std::to_string(v.c1) + ";";
        for (const C3DDrawListFace& f : s.c.drawListFaces)
            out +=
                Hex(f.attributes) + "," + std::to_string(f.depthKey) + "," + std::to_string(f.faceTag) + ";";
        for (const C3DDrawListVertex& v : s.c.drawListVertices)
            out += Hex(v.diffuse) + "," + Hex(v.specular) + "," + std::to_string(v.tu0) + ";";
        for (u32 f : s.clipped)
            out += "clip " + std::to_string(f) + ";";
        return out;
    };
    EXPECT_EQ(run(false), run(true));
}

// 1/z 0.5, 0.25, 0.25: summed first, then times the float nearest a third.
TEST(SoftwareLoops, DeferredDepthKeyAndFirstVertex)
{
    MeshScene s({1});
    s.c.screenVertices[0].rhw = 0.5f;
    s.c.screenVertices[1].rhw = 0.25f;
    s.c.screenVertices[2].rhw = 0.25f;
    // Four vertices and one face are already there, so the new record must start at vertex 4 and
    // be appended, not written over the first.
    s.c.drawListVertices.resize(4);
    s.c.drawListFaces.resize(1);
    // Set by hand because the face is queued directly; usually the draw loop places both cursors.
    s.c.indexCursor = s.mesh.indices.data();
    s.c.faceFlagCursor = s.flags.data();
    QueueDrawListFace<0>(s.c, nullptr, 0);
    ASSERT_EQ(s.c.drawListFaces.size(), 2u);
    // The sum is exactly 1, so the key is the float constant itself, 0.33333334.
    EXPECT_EQ(s.c.drawListFaces[1].depthKey, 0.33333334f);
    EXPECT_EQ(s.c.drawListFaces[1].firstVertex, 4u);
    EXPECT_EQ(s.c.drawListFaces[1].vertexCount, 3u);
}

// ---- pixels: the real rasterizer, C class, into a 16-bit image

namespace
{
constexpr u32 kPixelWidth = 64;
constexpr u32 kPixelHeight = 48;

// The engine's port with textures from a map, as the recording port has
// them: the rasterizer calls are the engine's own.
class CImagePort : public CRasterizerPort
{
public:
    using CRasterizerPort::CRasterizerPort;
    // Unlike the recording port, at() throws for a record nobody registered, so a forgotten entry
    // can't pass as an untextured draw.
    CImage* TextureImage(CNamedSurface& t) { return images.at(&t); }
    CImage* PaletteImage(CNamedSurface&) { return nullptr; }
    std::map<CNamedSurface*, CImage*> images;
};

// A quad of two faces with its vertex 2 nearer than the near plane, and a
// face wholly inside behind it, lit (a colour per corner) and textured with
// an 8 by 8 checker; drawn now with shading and the z-buffer, or deferred.
class PixelScene
{
public:
    // The images take the addresses of the two format members, which must therefore stay declared
    // before them.
    PixelScene() : target(kPixelWidth, kPixelHeight, &targetFormat, 0, 1), texture(8, 8, &textureFormat, 0, 1)
    {
        // The clip planes come from the face scene; only scale and centre are adapted, placing the
        // view axis in the middle of the 64 by 48 image.
        camera = FaceScene().camera;
        camera.scaleX = camera.scaleY = 40.0f;
        camera.centerX = 32.0f;
        camera.centerY = 24.0f;
        rasterizer.SetCpuClass(0);
        // Built in the body because its format is asked of the rasterizer after the CPU class has
        // been chosen.
        depth =
            std::make_unique<CMipmapImage>(kPixelWidth, kPixelHeight, rasterizer.GetZBufferFormat(), 0, 1);
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 8; ++x)
            {
                // The | binds tighter than the conditional, so the second colour is 07FF, full
                // green plus full blue. Neither texel is zero.
                const u16 texel = ((x ^ y) & 1) ? 0xFFFF : 0x07E0 | 0x001F;
                std::memcpy(texture.PixelAddress(i32(x), i32(y)), &texel, 2);
            }
        const float positions[7][3] = {{-1.0f, -1.0f, 2.0f}, {1.0f, -1.0f, 2.0f},  {1.0f, 1.0f, 0.5f},
                                       {-1.0f, 1.0f, 3.0f},  {-1.5f, -0.8f, 5.0f}, {1.5f, -0.5f, 5.0f},
                                       {0.0f, 1.2f, 5.0f}};
        for (u32 i = 0; i < 7; ++i)
        {
            const C3DVector p(positions[i][0], positions[i][1], positions[i][2]);
            c.viewPositions[i] = {p.x, p.y, p.z, 0.0f};
            C3DScreenVertex& s = c.screenVertices[i];
            ProjectPoint(&camera, &s.x, &s.y, &s.depth, &s.rhw, &p);
            // Only the near code is ever set; all positions lie well before the far plane at 10.
            c.vertexFlags[i] = p.z < kNear ? u8(kClipNear) : u8(0);
        }
        const u16 faces[3][3] = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}};
        const u32 cornerColours[9] = {0xFFFFFFFF, 0xFFFF8040, 0xFF4080FF, 0xFFFFFFFF, 0xFF4080FF,
                                      0xFF80FF80, 0xFFC0C0C0, 0xFF808080, 0xFFFFFFFF};
        const C2DVector cornerPairs[9] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f},
                                          {0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f},
                                          {0.0f, 0.0f}, {2.0f, 0.0f}, {1.0f, 2.0f}};
        for (u32 f = 0; f < 3; ++f)
        {
            u8 flags = 0;
            for (u32 k = 0; k < 3; ++k)
            {
                mesh.indices.push_back(faces[f][k]);
                // A colour entry for each corner, so the vertices shared by the quad's two faces
                // can be lit differently in each.
                mesh.colourIndices.push_back(u16(3 * f + k));
                // Faces 0 and 1 both use vertex 2 and so both carry the near bit; face 2 carries
                // none.
                flags |= c.vertexFlags[faces[f][k]];
            }
            faceFlags.push_back(flags);
        }
        for (u32 k = 0; k < 9; ++k)
        {
            colours.push_back(cornerColours[k]);
            speculars.push_back(0x40000000u | k);
            pairs.push_back(cornerPairs[k]);
            pairs1.emplace_back(5.0f - float(k), float(k) * 0.5f);
        }
        mesh.materialSlotCount = 1;
        mesh.facesPerSlot.push_back(3);
        mesh.faceCount = 3;
        material.texture = &record;
        state.modulateTexture = 1;
        state.zEnable = 1;
        // The engine's entry point receives neither port nor state and finds both through the
        // context. The test's own path passes them as arguments.
        c.target = &rasterizer;
        c.state = &state;
        c.slotMaterials = {&material};
    }

    // Through the test's port (the texture from the map), or with `engine`
    // through the engine's instance on the context (no texture record can be
    // made without a display: the material must have none).
    template <u32 Mode> std::vector<u32> Draw(bool engine = false)
    {
        // Colour and depth are cleared for every draw, so results of successive calls can be
        // compared. The context's draw list is not emptied here.
        std::memset(target.data, 0, kPixelWidth * kPixelHeight * 2);
        std::memset(depth->data, 0, kPixelWidth * kPixelHeight * depth->format.BytesPerPixel());
        // Right and bottom are given as the last column and row, 63 and 47, not as the size.
        rasterizer.SetClipRect(CRect(0, 0, i32(kPixelWidth) - 1, i32(kPixelHeight) - 1));
        rasterizer.SetTarget(&target);
        rasterizer.SetDepthImage(depth.get());
        rasterizer.Begin();
        // Set anew each time because the loops advance the pair pointers; a second draw on the
        // same scene would otherwise start past the end of the mesh.
        c.faceFlagResult = faceFlags.data();
        c.colourSource = colours.data();
        c.secondColourSource = speculars.data();
        c.texCoords0 = pairs.data();
        c.texCoords1 = pairs1.data();
        CImagePort port(rasterizer);
        port.images[&record] = &texture;
        if (engine)
            DrawMeshesSw<Mode>(c, camera, mesh);
        else
            DrawMeshesSwWith<Mode>(
                c, port, state, camera, mesh,
                [](C3DRenderContext& context, const C3DCamera& cam, const CMaterial* m, u32 key)
                { ClipNearFarToDrawList<Mode>(context, &cam, const_cast<CMaterial*>(m), key); });
        std::vector<u32> pixels;
        for (u32 y = 0; y < kPixelHeight; ++y)
            for (u32 x = 0; x < kPixelWidth; ++x)
            {
                u16 p;
                std::memcpy(&p, target.PixelAddress(i32(x), i32(y)), 2);
                // Widens 5-6-5 to 0xRRGGBB by shifting only, so the low bits stay zero: full red
                // is F80000 and white F8FCF8.
                pixels.push_back(u32((p >> 11) << 3) << 16 | u32(((p >> 5) & 63) << 2) << 8 |
                                 u32((p & 31) << 3));
            }
        return pixels;
    }

    const CPixelFormat targetFormat{kPixelFormatR5G6B5};
    const CPixelFormat textureFormat{kPixelFormatR5G6B5};
    CRasterizer rasterizer;
    CMipmapImage target;
    std::unique_ptr<CMipmapImage> depth;
    CMipmapImage texture;
    CNamedSurface record;
    CMaterial material;
    CSoftwareState state;
    C3DRenderContext c;
    C3DCamera camera;
    C3DMesh mesh;
    std::vector<u8> faceFlags;
    std::vector<u32> colours;
    std::vector<u32> speculars;
    std::vector<C2DVector> pairs;
    std::vector<C2DVector> pairs1;
};

// The target is cleared to zero, so this counts pixels that were written with something other than
// black.
u32 LitPixels(const std::vector<u32>& pixels)
{
    u32 n = 0;
    for (u32 p : pixels)
        n += p != 0;
    return n;
}
} // namespace

TEST(SoftwareLoopPixels, LitTexturedMeshCrossingTheNearPlane)
{
    PixelScene scene;
    const std::vector<u32> pixels = scene.Draw<0x20001>();
    // Of 3072 pixels. It makes sure that something substantial was drawn before the image is
    // compared with the stored one.
    EXPECT_GT(LitPixels(pixels), 600u);
    EXPECT_TRUE(golden::Matches("software-lit-textured-near", pixels, kPixelWidth, kPixelHeight));
    // The state was ended: nothing stays locked or bound.
    EXPECT_FALSE(scene.texture.IsLocked());
    EXPECT_EQ(scene.rasterizer.GetTexture(), nullptr);
}

// The second pair never reaches a pixel: at once, the two-set modes draw the
// one-set image; deferred, their records are the one-set records with the
// second pair beside the first.
TEST(SoftwareLoopPixels, TwoSetModesGiveTheOneSetResults)
{
    // The two callables differ only in the mode, and each works on a scene of its own, so nothing
    // carries over from one to the other.
    auto check = [](auto oneSet, auto twoSet)
    {
        PixelScene a, b;
        EXPECT_EQ(oneSet(a), twoSet(b));
        a.material.flags = b.material.flags = kMaterialColoured;
        // Deferred faces go to the draw list alone; the cleared target must stay untouched.
        EXPECT_EQ(LitPixels(oneSet(a)), 0u);
        EXPECT_EQ(LitPixels(twoSet(b)), 0u);
        ASSERT_EQ(a.c.drawListFaces.size(), 3u); // the two clipped faces at the near plane, one whole
        ASSERT_EQ(a.c.drawListFaces.size(), b.c.drawListFaces.size());
        ASSERT_EQ(a.c.drawListVertices.size(), b.c.drawListVertices.size());
        for (std::size_t i = 0; i < a.c.drawListFaces.size(); ++i)
        {
            // The records may differ in just this bit; all other attributes have to agree.
            EXPECT_EQ(a.c.drawListFaces[i].attributes | kDrawListTexCoords1, b.c.drawListFaces[i].attributes);
            EXPECT_EQ(a.c.drawListFaces[i].depthKey, b.c.drawListFaces[i].depthKey);
            EXPECT_EQ(a.c.drawListFaces[i].vertexCount, b.c.drawListFaces[i].vertexCount);
        }
        bool secondPairs = false;
        for (std::size_t i = 0; i < a.c.drawListVertices.size(); ++i)
        {
            C3DDrawListVertex va = a.c.drawListVertices[i];
            const C3DDrawListVertex& vb = b.c.drawListVertices[i];
            // Without this the comparison could pass with a second pair that is zero throughout.
            secondPairs |= vb.tu1 != 0.0f;
            // Only the copy is changed: with the second pair made equal, the byte comparison
            // covers everything else in the vertex.
            va.tu1 = vb.tu1;
            va.tv1 = vb.tv1;
            EXPECT_EQ(std::memcmp(&va, &vb, sizeof va), 0) << "vertex " << i;
        }
        EXPECT_TRUE(secondPairs);
    };
    // Once for each combination of the diffuse and specular bits, always the first pair alone
    // against both pairs.
    check([](PixelScene& s) { return s.Draw<0x1>(); }, [](PixelScene& s) { return s.Draw<0x3>(); });
    check([](PixelScene& s) { return s.Draw<0x20001>(); }, [](PixelScene& s) { return s.Draw<0x20003>(); });
    check([](PixelScene& s) { return s.Draw<0x40001>(); }, [](PixelScene& s) { return s.Draw<0x40003>(); });
    check([](PixelScene& s) { return s.Draw<0x60001>(); }, [](PixelScene& s) { return s.Draw<0x60003>(); });
}

// The generic loop carries no colour and no pair: what it draws does not
// depend on the polygons drawn before it.
TEST(SoftwareLoopPixels, GenericLoopDrawsTheSameEachTime)
{
    PixelScene scene;
    // Fills the pair and colour fields as an earlier polygon might have left them. The two calls
    // use different values, so a leftover reaching a pixel would change the second image.
    auto leave = [](float colour, float pair)
    {
        for (CRasterVertex& v : RasterVertex)
            v = {0.0f, 0.0f, 0.0f, pair, pair, colour, colour, colour, 0.0f};
    };
    leave(0.25f, 0.375f);
    const std::vector<u32> first = scene.Draw<0>();
    EXPECT_GT(LitPixels(first), 0u);
    leave(0.75f, 0.625f);
    EXPECT_EQ(scene.Draw<0>(), first);
}

TEST(SoftwareLoopPixels, DrawLeavesTheFloatingPointControlWordsAlone)
{
    PixelScene scene;
    // MXCSR holds the sticky exception flags beside rounding and masks, so equality covers those
    // too. The x87 control word is separate and has no such intrinsic here, hence the inline
    // assembly in GCC syntax for x86.
    const u32 mxcsr = _mm_getcsr();
    u16 x87 = 0;
    asm volatile("fnstcw %0" : "=m"(x87));
    scene.Draw<0x60003>();
    u16 x87After = 0;
    asm volatile("fnstcw %0" : "=m"(x87After));
    EXPECT_EQ(_mm_getcsr(), mxcsr);
    EXPECT_EQ(x87After, x87);
}

// The engine's instance on a software context: its rasterizer and state come
// from the context, and the deferred faces touching a plane are clipped at
// the near plane into the context's own draw list; a face wholly nearer is
// not recorded.
TEST(SoftwareLoopPixels, EngineInstanceDrawsAndDefersOnItsContext)
{
    PixelScene scene;
    scene.material.texture = nullptr;
    scene.material.colours[0] = C3DColor(1.0f, 0.0f, 0.0f, 1.0f);
    scene.state.modulateTexture = 0; // the flat routine: no row has the shaded untextured word
    const std::vector<u32> pixels = scene.Draw<0x20001>(true);
    EXPECT_GT(LitPixels(pixels), 600u);
    // Full red in 5-6-5 is 31, and 31 << 3 is F8. The mode does carry a colour per corner, so any
    // other value would mean that those colours had reached the flat routine.
    for (u32 p : pixels)
        ASSERT_TRUE(p == 0 || p == 0xF80000) << std::hex << p; // flat red, unshaded
    // The engine's port and the test's port must give the same image when no texture is involved.
    EXPECT_EQ(scene.Draw<0x20001>(false), pixels);

    scene.material.flags = kMaterialColoured;
    scene.c.vertexFlags[0] = kClipNear; // the quad's second face, (0, 2, 3), keeps vertex 3 only
    scene.c.vertexFlags[1] = kClipNear; // the first face, (0, 1, 2), wholly nearer
    // The face flags need no change, as both faces of the quad already carry the near bit from
    // vertex 2.
    scene.c.viewPositions[0].z = scene.c.viewPositions[1].z = 0.5f;
    scene.Draw<0x20001>(true);
    ASSERT_EQ(scene.c.drawListFaces.size(), 2u);
    EXPECT_EQ(scene.c.drawListFaces[0].vertexCount, 3u); // a crossing, vertex 3, a crossing
    // Diffuse 1 plus first pair 4, the same word that a whole face of this mode gets.
    EXPECT_EQ(scene.c.drawListFaces[0].attributes, 0x5u);
    EXPECT_EQ(scene.c.drawListFaces[0].firstVertex, 0u);
    // The record starts with a crossing, which lies on the near plane and so has the reciprocal
    // depth 1.
    EXPECT_EQ(scene.c.drawListVertices[0].rhw, 1.0f / kNear);
    EXPECT_EQ(scene.c.drawListFaces[1].vertexCount, 3u); // the face behind, whole
    EXPECT_EQ(scene.c.drawListFaces[1].firstVertex, 3u);
}

// The sample game's 3D scenes as the engine takes them: every .db of the
// built game read by LoadDbFile and set up by AddScene through the game's
// own archives, and the hall's panorama faces drawn from its scene on both
// paths and under every processor class, the pictures agreeing.
#include "SceneFixture.h"

#include "hpano/Hpano.h"
#include "hpano/PngFile.h"
#include "hscene/Hscene.h"
#include "raster/ForcedFeatures.h"
#include "raster/RasterState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

const fs::path kGame = HALCYTE_SAMPLE_GAME_DIR;
const fs::path kModels = HALCYTE_SAMPLE_MODELS_DIR;
const fs::path kCommonTree = HALCYTE_SAMPLE_COMMON_TREE;
const fs::path kHallPanorama = HALCYTE_SAMPLE_HALL_PANORAMA;

// The .db files the install description lists, as their names in db\.
std::vector<std::string> DescribedScenes()
{
    std::ifstream in(kGame / "CMN/CMN/INS/Install.ins");
    std::vector<std::string> names;
    const std::regex line(R"re(AddFile\("db\\([^"\\]+)\.db",)re", std::regex::icase);
    for (std::string text; std::getline(in, text);)
        if (std::smatch m; std::regex_search(text, m, line))
            names.push_back(m[1]);
    return names;
}

// The frames each decor's source places (sample/Db/<decor>.txt), which the
// game's sprites and sounds find by name; every scene is checked for
// meshes, materials and lights whether it is listed here or not.
const std::map<std::string, std::vector<std::string>> kFrames = {
    {"Hall", {"Keeper"}}, {"Garden", {"bid", "Gate", "warp001"}}, {"Desk", {"dek"}}, {"Tower", {"Stairs"}}};

// The scenes and textures of the game's common archive, read loose from
// the tree the build packs into it (sample/work/cmn_cmn: db\ and tga\)
// through the core's file manager, as the fixture's data folder; that the
// archive itself gives every described file is the sample game folder's
// own test.
class SampleScenesTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        const fs::path common = root / "data/CMN/CMN";
        fs::remove_all(common);
        fs::create_directory_symlink(kCommonTree, common);
        HostClearPathCache();
    }
};

TEST_F(SampleScenesTest, EveryDecorSceneLoadsWithMeshesMaterialsAndLightsAndSetsUp)
{
    const std::vector<std::string> scenes = DescribedScenes();
    EXPECT_EQ(std::set<std::string>(scenes.begin(), scenes.end()),
              (std::set<std::string>{"Hall", "Garden", "Desk", "Tower"}));
    for (const std::string& name : scenes)
    {
        SCOPED_TRACE(name);
        CDbScene db;
        ASSERT_TRUE(renderer->LoadDbFile(name, db)) << host.system.DebugText();
        std::size_t faces = 0;
        for (const auto& [key, mesh] : db.meshes)
            faces += mesh.faceCount;
        EXPECT_GE(db.meshes.size(), 2u);
        EXPECT_GE(faces, 40u);
        EXPECT_GE(db.lights.size(), 1u);
        EXPECT_EQ(db.environnement["decor"], name);
        std::set<std::string> nodes;
        for (const auto& [key, node] : db.hierarchy)
            nodes.insert(node.name);
        if (const auto frames = kFrames.find(name); frames != kFrames.end())
        {
            for (const std::string& frame : frames->second)
                EXPECT_TRUE(nodes.count(frame)) << frame;
        }
        // Each material's texture is where the scene's set-up looks for it.
        u32 textured = 0;
        for (const auto& [key, material] : db.materials)
        {
            if (material.TextureName().empty())
                continue;
            ++textured;
            const std::string path = "tga\\" + material.TextureName();
            std::istream* in =
                core->m_FileManager.OpenStream(path.c_str(), std::ios_base::in | std::ios_base::binary);
            EXPECT_NE(in, nullptr) << path;
            if (in)
                core->m_FileManager.CloseStream(in);
        }
        EXPECT_GE(textured, 1u);

        const std::string file = "db\\" + name + ".db";
        C3DScene* scene = renderer->AddScene(name.c_str(), file.c_str());
        ASSERT_NE(scene, nullptr);
        u32 drawn = 0;
        for (const C3DMeshInstance& instance : scene->drawInstances.instances)
            drawn += instance.mesh ? 1 : 0;
        EXPECT_EQ(drawn, db.meshes.size());
        EXPECT_EQ(scene->lights.size(), db.lights.size());
        EXPECT_TRUE(renderer->RemoveScene(name.c_str()));
    }
    std::istringstream trace(host.system.DebugText());
    for (std::string line; std::getline(trace, line);)
        EXPECT_EQ(line.find("Erreur"), std::string::npos) << line;
}

// ---- the hall's faces --------------------------------------------------

// The six 90-degree views the build packs as the hall's panorama
// (sample/Models.cmake): yaw and pitch of each.
constexpr const char* kFaceViews[6][2] = {{"0", "0"},  {"180", "0"}, {"0", "-90"},
                                          {"0", "90"}, {"-90", "0"}, {"90", "0"}};
constexpr u32 kSide = 256;

struct Picture
{
    std::vector<u8> rgba;
    std::string renderer; // the software path's last span routine
};

// The face k of the hall drawn by hscene render on that path, in this
// process (under whatever processor feature word is in force).
Picture Face(u32 k, const char* path, const fs::path& folder)
{
    const fs::path png = folder / ("face" + std::to_string(k) + "-" + path + ".png");
    std::ostringstream out, err;
    RasterState.rendererName = nullptr;
    const int result = RunHscene({"render", (kModels / "hall/Hall.db").string(), png.string(), "--size",
                                  std::to_string(kSide) + "x" + std::to_string(kSide), "--path", path,
                                  "--yaw", kFaceViews[k][0], "--pitch", kFaceViews[k][1], "--fov", "90"},
                                 out, err);
    EXPECT_EQ(result, 0) << err.str();
    EXPECT_EQ(err.str(), "");
    Picture picture;
    if (RasterState.rendererName)
        picture.renderer = RasterState.rendererName;
    u32 w = 0, h = 0;
    std::string fault;
    EXPECT_TRUE(ReadPngFile(png, 4096, w, h, picture.rgba, fault)) << fault;
    EXPECT_EQ(w, kSide);
    EXPECT_EQ(h, kSide);
    return picture;
}

// How far two pictures of one face are apart: a pixel of `a` is apart
// when no pixel of `b` at its place or next to it (the 3 x 3 around it)
// comes within `step` in every channel, so that an edge or a texel
// boundary one pixel over is not counted. The share of such pixels, and
// the largest difference that remains.
struct Difference
{
    double share = 0;
    int largest = 0;
};

Difference Compare(const std::vector<u8>& a, const std::vector<u8>& b, int step)
{
    Difference d;
    const std::size_t pixels = std::size_t(kSide) * kSide;
    if (a.size() != pixels * 4 || b.size() != pixels * 4)
        return {1.0, 255};
    std::size_t apart = 0;
    for (i32 y = 0; y < i32(kSide); ++y)
        for (i32 x = 0; x < i32(kSide); ++x)
        {
            const u8* p = &a[(std::size_t(y) * kSide + x) * 4];
            int nearest = 255;
            for (i32 dy = -1; dy <= 1; ++dy)
                for (i32 dx = -1; dx <= 1; ++dx)
                {
                    const i32 qx = x + dx, qy = y + dy;
                    if (qx < 0 || qy < 0 || qx >= i32(kSide) || qy >= i32(kSide))
                        continue;
                    const u8* q = &b[(std::size_t(qy) * kSide + qx) * 4];
                    int worst = 0;
                    for (int c = 0; c < 3; ++c)
                        worst = std::max(worst, std::abs(int(p[c]) - int(q[c])));
                    nearest = std::min(nearest, worst);
                }
            d.largest = std::max(d.largest, nearest);
            apart += nearest > step ? 1 : 0;
        }
    d.share = double(apart) / double(pixels);
    return d;
}

class SampleHallFacesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("halcyte-hall-faces-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_TRUE(fs::exists(kModels / "hall/Hall.db")) << "build the sample_game target first";
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

// The two paths draw the same room. They differ where their rules differ:
// the software path's spans write the 16-bit render image (5 bits of red
// and blue: steps of 8) at the texture's first level, the Direct3D path's
// device samples at 32 bits and takes smaller mipmap levels where a surface
// shrinks (the ceiling's and the floor's far lines grow paler), and the two
// rasterizers put edges and texel boundaries a pixel apart. With a pixel's
// allowance, at most 4 pixels in 100 may differ by more than two steps; a
// face drawn wrong (a part missing, turned, another texture) differs over
// far more.
TEST_F(SampleHallFacesTest, BothPathsDrawTheSameFaces)
{
    for (u32 k = 0; k < 6; ++k)
    {
        SCOPED_TRACE("face " + std::to_string(k));
        const Picture software = Face(k, "software", folder), direct3d = Face(k, "direct3d", folder);
        const Difference d = Compare(software.rgba, direct3d.rgba, 16);
        EXPECT_LE(d.share, 0.04) << "largest difference " << d.largest;
    }
}

// Every processor class's span routines draw the software path's faces
// (the routine's name ends with its class) and give the C class's
// pictures: with a pixel's allowance, at most 1 pixel in 200 differs by
// more than one step of the 16-bit render image (the classes step the
// perspective division over spans of their own, which puts a few texels
// one over).
class SampleHallClassTest : public SampleHallFacesTest, public ::testing::WithParamInterface<FeatureWordCase>
{
};

// The suffix of the span routines of each class (the Pentium's textured
// spans are the C ones).
std::string ClassSuffix(const std::string& name)
{
    if (name == "K6_3DNow")
        return "K63D";
    if (name == "PentiumIII_SSE" || name == "PentiumII_CMOV")
        return "II";
    if (name == "PentiumMMX")
        return "MX";
    return "C";
}

TEST_P(SampleHallClassTest, EachClassDrawsTheSoftwareFacesAsTheCClassDoes)
{
    std::vector<Picture> reference;
    {
        CForcedFeatures forced(0);
        for (u32 k = 0; k < 6; ++k)
            reference.push_back(Face(k, "software", folder));
    }
    CForcedFeatures forced(GetParam().word);
    const std::string suffix = ClassSuffix(GetParam().name);
    for (u32 k = 0; k < 6; ++k)
    {
        SCOPED_TRACE("face " + std::to_string(k));
        const Picture picture = Face(k, "software", folder);
        const std::string& routine = picture.renderer;
        EXPECT_TRUE(routine.size() > suffix.size() &&
                    routine.compare(routine.size() - suffix.size(), suffix.size(), suffix) == 0)
            << routine;
        const Difference d = Compare(reference[k].rgba, picture.rgba, 8);
        EXPECT_LE(d.share, 0.005) << "largest difference " << d.largest;
    }
}

// The panorama the build packed from the faces, drawn by the panorama's
// warp renderers, shows the room as the scene drawn straight at the same
// view does: the faces are in the cube's order and turned as the cube
// takes them. A view between faces crosses their seams; the JPEG faces
// and the second resampling blur edges, so a pixel is apart beyond four
// steps with a pixel's allowance, and at most 2 in 100 may be; a face out
// of place or turned shows another part of the room over far more.
TEST_F(SampleHallFacesTest, ThePackedPanoramaShowsWhatTheSceneShows)
{
    ASSERT_TRUE(fs::exists(kHallPanorama));
    // Views that keep the room beyond the scene camera's near plane (5; the
    // floor is 6 below the eye, the ceiling 9 above): level, up, or
    // straight down turned.
    const char* views[][2] = {{"45", "-30"}, {"135", "-50"}, {"-100", "0"}, {"200", "-60"}, {"30", "90"}};
    for (const auto& view : views)
    {
        SCOPED_TRACE(std::string("yaw ") + view[0] + ", pitch " + view[1]);
        const std::string side = std::to_string(kSide) + "x" + std::to_string(kSide);
        const fs::path warped = folder / "warped.png", drawn = folder / "drawn.png";
        const std::string in = kHallPanorama.string(), out = warped.string();
        const char* argv[] = {"hpano", "render", in.c_str(), out.c_str(), "--size", side.c_str(),
                              "--yaw", view[0],  "--pitch",  view[1],     "--fov",  "90"};
        std::ostringstream log, err;
        ASSERT_EQ(RunHpano(int(std::size(argv)), argv, log, err), 0) << err.str();
        ASSERT_EQ(RunHscene({"render", (kModels / "hall/Hall.db").string(), drawn.string(), "--size", side,
                             "--yaw", view[0], "--pitch", view[1], "--fov", "90"},
                            log, err),
                  0)
            << err.str();
        std::vector<u8> a, b;
        u32 w = 0, h = 0;
        std::string fault;
        ASSERT_TRUE(ReadPngFile(warped, 4096, w, h, a, fault)) << fault;
        ASSERT_TRUE(ReadPngFile(drawn, 4096, w, h, b, fault)) << fault;
        const Difference d = Compare(a, b, 32);
        EXPECT_LE(d.share, 0.02) << "largest difference " << d.largest;
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, SampleHallClassTest, ::testing::ValuesIn(kFeatureWordCases),
                         [](const auto& info) { return FeatureWordName(info.param); });
} // namespace

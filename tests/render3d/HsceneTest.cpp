// hscene render over a flat-celled scene imported by hdata db-import: each
// path's picture against its golden one, and the two paths agreeing away
// from the cells' edges; bad input refused with one line.
#include "hscene/Hscene.h"
#include "assets3d/DbScene.h"
#include "files/PlantedLinks.h"
#include "hdata/DbImport.h"
#include "hdata/Hdata.h"
#include "hpano/PngFile.h"
#include "render3d/3DRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
const fs::path kFixtures = HALCYTE_HSCENE_FIXTURES;

class HsceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("hscene-test-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ostringstream err;
        ASSERT_EQ(ImportDbScene((kFixtures / "cells.obj").string(), (dir / "cells.db").string(), err), 0)
            << err.str();
    }
    void TearDown() override { fs::remove_all(dir); }

    int Run(const std::vector<std::string>& args)
    {
        out.str("");
        err.str("");
        return RunHscene(args, out, err);
    }
    static std::vector<u8> Pixels(const fs::path& file, u32& w, u32& h)
    {
        std::vector<u8> rgba;
        std::string fault;
        EXPECT_TRUE(ReadPngFile(file, 4096, w, h, rgba, fault)) << fault;
        return rgba;
    }

    // The scene `db`, a grid of the quad of cells.db, drawn on both paths as
    // that one quad is (see ExpectTheSameQuad).
    void ExpectDrawnAsTheQuad(const fs::path& db);

    fs::path dir;
    std::ostringstream out, err;
};

TEST_F(HsceneTest, EachPathMatchesItsGoldenPictureAndTheyAgreeInsideTheCells)
{
    std::vector<u8> frames[2];
    const char* paths[2] = {"software", "direct3d"};
    for (int i = 0; i < 2; ++i)
    {
        const fs::path png = dir / (std::string(paths[i]) + ".png");
        ASSERT_EQ(Run({"render", (dir / "cells.db").string(), png.string(), "--size", "160x120", "--path",
                       paths[i]}),
                  0)
            << err.str();
        EXPECT_EQ(out.str(), std::string("camera Default, path ") + paths[i] + "\n");
        u32 w = 0, h = 0, gw = 0, gh = 0;
        frames[i] = Pixels(png, w, h);
        const std::vector<u8> golden =
            Pixels(kFixtures / ("cells-" + std::string(paths[i]) + ".png"), gw, gh);
        ASSERT_EQ(w, 160u);
        ASSERT_EQ(h, 120u);
        EXPECT_EQ(frames[i], golden) << paths[i];
    }
    // Away from the cells' edges (two pixels) the paths give the same cell
    // colour within a step of the 16-bit render image.
    const auto edge = [](u32 v, u32 a, u32 b) { return v + 2 >= a && v <= b + 2; };
    int compared = 0;
    for (u32 y = 0; y < 120; ++y)
        for (u32 x = 0; x < 160; ++x)
        {
            if (edge(x, 40, 40) || edge(x, 80, 80) || edge(x, 120, 120) || edge(y, 30, 30) ||
                edge(y, 60, 60) || edge(y, 90, 90))
                continue;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(frames[0][(y * 160 + x) * 4 + c], frames[1][(y * 160 + x) * 4 + c], 8)
                    << x << "," << y;
            ++compared;
        }
    EXPECT_GT(compared, 15000);
}

TEST_F(HsceneTest, BadInputIsOneLineAndResultOne)
{
    const std::string db = (dir / "cells.db").string(), png = (dir / "x.png").string();
    std::ofstream(dir / "bad.db", std::ios::binary) << "not a scene";
    const std::vector<std::vector<std::string>> cases = {
        {"render", db, png, "--size", "0x10"},
        {"render", db, png, "--size", "4097x10"},
        {"render", db, png, "--size", "10x10", "--path", "opengl"},
        {"render", db, png, "--size", "10x10", "--camera", "nowhere"},
        {"render", (dir / "bad.db").string(), png, "--size", "10x10"},
        {"render", db, png, "--size", "10x10", "--yaw", "30"},
        {"render", db, png, "--size", "10x10", "--yaw", "30", "--pitch", "0"},
        {"render", db, png, "--size", "10x10", "--yaw", "up", "--pitch", "0", "--fov", "90"},
        {"render", db, png, "--size", "10x10", "--yaw", "0", "--pitch", "0", "--fov", "0"},
        {"render", db, png, "--size", "10x10", "--yaw", "0", "--pitch", "0", "--fov", "180"},
        {"render", db, png, "--size", "10x10", "--yaw", "0", "--pitch", "1e999", "--fov", "90"},
    };
    for (const auto& args : cases)
    {
        EXPECT_EQ(Run(args), 1) << args[4] << " " << args.back();
        const std::string e = err.str();
        EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
        EXPECT_FALSE(fs::exists(png));
    }
}

TEST_F(HsceneTest, AMissingTextureIsACheckerboardWithOneLine)
{
    fs::remove(dir / "cells.tga");
    const fs::path png = dir / "c.png";
    ASSERT_EQ(Run({"render", (dir / "cells.db").string(), png.string(), "--size", "32x24"}), 0);
    EXPECT_NE(err.str().find("cells.tga"), std::string::npos) << err.str();
    EXPECT_TRUE(fs::exists(png));
}

// Another user's links beside the picture (OUT.tmp, OUT.part, OUT itself)
// are never written through, and folders or links at the working folder's
// names of the former scheme (.hscene-PID-N) are not used: the picture
// takes OUT's place.
TEST_F(HsceneTest, WhatAnotherUserPlantsBesideThePictureIsNotUsed)
{
    const fs::path png = dir / "c.png";
    fs::create_directories(dir / "theirs");
    for (int n = 0; n < 64; ++n)
        fs::create_directory_symlink(dir / "theirs", dir / (".hscene-" + std::to_string(getpid()) + "-" +
                                                            std::to_string(n)));
    const CPlantedLinks links(png, dir / "victim");
    ASSERT_EQ(Run({"render", (dir / "cells.db").string(), png.string(), "--size", "32x24"}), 0) << err.str();
    links.ExpectUntouched();
    EXPECT_TRUE(fs::is_empty(dir / "theirs")) << "a folder made by someone else was used";
    u32 w = 0, h = 0;
    EXPECT_EQ(Pixels(png, w, h).size(), 32u * 24 * 4);
}

// The Direct3D path on the engine's display as hscene sets it up: the
// scene's opaque texture is an opaque one, so that its faces draw at once
// instead of waiting in the draw list as translucent ones.
TEST_F(HsceneTest, AnOpaqueTextureDrawsAtOnceOnTheDirect3DPath)
{
    const fs::path game = dir / "game";
    fs::create_directories(game / "CMN/CMN/db");
    fs::create_directories(game / "CMN/CMN/tga");
    fs::copy_file(dir / "cells.db", game / "CMN/CMN/db/in.db");
    // db-import's pictures are 32-bit with an alpha byte: each is written
    // again as the 24-bit picture an opaque texture comes in.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".tga")
        {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_GE(bytes.size(), 18u);
            ASSERT_EQ(u8(bytes[16]), 32);
            std::string opaque = bytes.substr(0, 18 + u8(bytes[0]));
            opaque[16] = 24;
            opaque[17] = char(bytes[17] & 0xF0);
            for (std::size_t i = opaque.size(); i + 4 <= bytes.size(); i += 4)
                opaque.append(bytes, i, 3);
            std::ofstream(game / "CMN/CMN/tga" / entry.path().filename(), std::ios::binary) << opaque;
        }
    CSceneDisplay display(game, 64, 48, true);
    ASSERT_EQ(display.SetUp("Default"), "");
    display.DrawFrame();
    EXPECT_TRUE(display.Renderer().hwContext.drawListFaces.empty());
}

// The quad of cells.obj (x from -8 to 8, y from -6 to 6 at z = -20, in
// front of the default camera once imported) as an OBJ of columns x rows
// cells of two triangles each, textured by `texture` over the whole quad;
// each triangle with vertices of its own when `separate` (as many exporters
// write them).
void WriteGridQuad(const fs::path& obj, u32 columns, u32 rows, const std::string& texture, bool separate = false)
{
    std::ofstream mtl(obj.parent_path() / (obj.stem().string() + ".mtl"));
    mtl << "newmtl grid\nKd 1 1 1\nmap_Kd " << texture << "\n";
    std::ofstream out(obj);
    out << "mtllib " << obj.stem().string() << ".mtl\n";
    const auto vertex = [&](u32 i, u32 j) {
        out << "v " << -8.0 + 16.0 * i / columns << " " << -6.0 + 12.0 * j / rows << " -20\nvt "
            << double(i) / columns << " " << double(j) / rows << "\n";
    };
    if (!separate)
        for (u32 j = 0; j <= rows; ++j)
            for (u32 i = 0; i <= columns; ++i)
                vertex(i, j);
    out << "usemtl grid\n";
    const auto at = [columns](u32 i, u32 j) { return std::to_string(j * (columns + 1) + i + 1); };
    const auto corner = [&](u32 i, u32 j) { return at(i, j) + "/" + at(i, j); };
    const auto face = [&](u32 i0, u32 j0, u32 i1, u32 j1, u32 i2, u32 j2) {
        if (!separate)
        {
            out << "f " << corner(i0, j0) << " " << corner(i1, j1) << " " << corner(i2, j2) << "\n";
            return;
        }
        vertex(i0, j0);
        vertex(i1, j1);
        vertex(i2, j2);
        out << "f -3/-3 -2/-2 -1/-1\n";
    };
    for (u32 j = 0; j < rows; ++j)
        for (u32 i = 0; i < columns; ++i)
        {
            face(i, j, i + 1, j, i + 1, j + 1);
            face(i, j, i + 1, j + 1, i, j + 1);
        }
}

void WriteGridQuad(const fs::path& obj, u32 n, const std::string& texture) { WriteGridQuad(obj, n, n, texture); }

// The frames of two scenes of the same quad against each other on one path:
// the quad lit, and the same but for the triangles' own edges.
void ExpectTheSameQuad(const std::vector<u8>& one, const std::vector<u8>& many)
{
    ASSERT_EQ(one.size(), many.size());
    u32 lit = 0, different = 0;
    for (std::size_t p = 0; p < one.size(); p += 4)
    {
        lit += many[p] + many[p + 1] + many[p + 2] > 24;
        different += std::abs(one[p] - many[p]) + std::abs(one[p + 1] - many[p + 1]) +
                         std::abs(one[p + 2] - many[p + 2]) >
                     24;
    }
    EXPECT_GT(lit, 4500u); // the quad covers about 82 x 62 pixels
    EXPECT_LT(different, 200u);
}

// A mesh of 20,000 triangles (60,000 vertices as the OBJ path gives them,
// far over the contexts' first 2,048) is drawn on both paths: the picture of
// the one-quad scene but for the triangles' own edges.
TEST_F(HsceneTest, AMeshOfTwentyThousandTrianglesIsDrawnOnBothPaths)
{
    fs::copy_file(kFixtures / "cells.png", dir / "cells.png");
    WriteGridQuad(dir / "grid.obj", 100, "cells.png");
    ASSERT_EQ(ImportDbScene((dir / "grid.obj").string(), (dir / "grid.db").string(), err), 0) << err.str();
    ExpectDrawnAsTheQuad(dir / "grid.db");
}

void HsceneTest::ExpectDrawnAsTheQuad(const fs::path& db)
{
    for (const char* path : {"software", "direct3d"})
    {
        SCOPED_TRACE(path);
        const fs::path quad = dir / "quad.png", grid = dir / "grid.png";
        ASSERT_EQ(
            Run({"render", (dir / "cells.db").string(), quad.string(), "--size", "160x120", "--path", path}),
            0)
            << err.str();
        ASSERT_EQ(Run({"render", db.string(), grid.string(), "--size", "160x120", "--path", path}), 0) << err.str();
        EXPECT_EQ(err.str(), "");
        u32 w = 0, h = 0;
        ExpectTheSameQuad(Pixels(quad, w, h), Pixels(grid, w, h));
    }
}

// A mesh over one stored mesh's limits (21,845 faces, 65,535 vertices),
// which the import splits: drawn whole on both paths, as the one quad.
struct LargeGridCase
{
    const char* name;
    u32 columns, rows;
    bool separate;
};

class HsceneLargeGridTest : public HsceneTest, public ::testing::WithParamInterface<LargeGridCase>
{
};

TEST_P(HsceneLargeGridTest, DrawsAsTheOneQuadOnBothPaths)
{
    const LargeGridCase& c = GetParam();
    fs::copy_file(kFixtures / "cells.png", dir / "cells.png");
    WriteGridQuad(dir / "grid.obj", c.columns, c.rows, "cells.png", c.separate);
    ASSERT_EQ(ImportDbScene((dir / "grid.obj").string(), (dir / "grid.db").string(), err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    ExpectDrawnAsTheQuad(dir / "grid.db");
}

INSTANTIATE_TEST_SUITE_P(Grids, HsceneLargeGridTest,
                         ::testing::Values(LargeGridCase{"ThirtyOneThousandTriangles", 125, 125, false},
                                           LargeGridCase{"TwentyFiveThousandSeparateTriangles", 125, 100, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sheet as an author models one: two units square (x and y from -1 to 1
// in the file, facing its +z, so the cameras at 0 0 -D see its front once
// imported), of cells x cells cells of two triangles, flat in z = 0 or a
// dome z = 0.3 (2 - x^2 - y^2); no normals, no material. Its vertices shared
// through a glTF's indices, or three of its own per triangle in an OBJ.
void WriteSheet(const fs::path& folder, const std::string& name, u32 cells, bool curved, bool shared)
{
    const auto at = [&](u32 i, u32 j) {
        const float x = -1.0f + 2.0f * float(i) / float(cells), y = -1.0f + 2.0f * float(j) / float(cells);
        return C3DVector(x, y, curved ? 0.3f * (2.0f - x * x - y * y) : 0.0f);
    };
    std::vector<std::array<u32, 3>> faces;
    for (u32 j = 0; j < cells; ++j)
        for (u32 i = 0; i < cells; ++i)
        {
            const u32 a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
            faces.push_back({a, b, d});
            faces.push_back({a, d, c});
        }
    const auto point = [&](u32 index) { return at(index % (cells + 1), index / (cells + 1)); };
    if (!shared)
    {
        std::ofstream obj(folder / (name + ".obj"));
        for (const auto& f : faces)
        {
            for (u32 index : f)
                obj << "v " << point(index).x << " " << point(index).y << " " << point(index).z << "\n";
            obj << "f -3 -2 -1\n";
        }
        return;
    }
    std::string buffer;
    const auto put = [&buffer](const auto& value) {
        buffer.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    const u32 vertices = (cells + 1) * (cells + 1);
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (u32 v = 0; v < vertices; ++v)
    {
        const C3DVector p = point(v);
        const float xyz[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k)
        {
            put(xyz[k]);
            lo[k] = std::min(lo[k], xyz[k]);
            hi[k] = std::max(hi[k], xyz[k]);
        }
    }
    const std::size_t positions = buffer.size();
    for (const auto& f : faces)
        for (u32 index : f)
            put(index);
    std::ofstream(folder / (name + ".bin"), std::ios::binary) << buffer;
    std::ostringstream gltf;
    gltf << R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "sheet", "mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
  "buffers": [{"byteLength": )"
         << buffer.size() << R"(, "uri": ")" << name << R"(.bin"}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )"
         << positions << R"(}, {"buffer": 0, "byteOffset": )" << positions << R"(, "byteLength": )"
         << buffer.size() - positions << R"(}],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": )"
         << vertices << R"(, "type": "VEC3", "min": [)" << lo[0] << ", " << lo[1] << ", " << lo[2] << "], \"max\": ["
         << hi[0] << ", " << hi[1] << ", " << hi[2] << R"(]},
    {"bufferView": 1, "componentType": 5125, "count": )"
         << 3 * faces.size() << R"(, "type": "SCALAR"}]})";
    std::ofstream(folder / (name + ".gltf")) << gltf.str();
}

// A sheet of 110 x 110 cells (24,200 triangles) is past one stored mesh's
// 21,845 faces and is imported in two pieces; the same sheet of 104 x 104
// cells (21,632) is one mesh. Seen from in front at each distance, on both
// paths, the pieces cover what the one mesh covers (their faces are under two
// hundredths of a unit across: small faces, not degenerate ones).
struct SheetCase
{
    const char* name;
    bool curved;
    bool shared;
};

class HsceneSplitSheetTest : public HsceneTest, public ::testing::WithParamInterface<SheetCase>
{
protected:
    // The sheet of `cells` imported, with cameras D3, D6, D10 and D20 at
    // 0 0 -D looking at it: the scene's file, and how many meshes it holds.
    fs::path Build(u32 cells, std::size_t& meshes)
    {
        const SheetCase& c = GetParam();
        const std::string name = "sheet" + std::to_string(cells);
        WriteSheet(dir, name, cells, c.curved, c.shared);
        const fs::path model = dir / (name + "-model.db"), built = dir / (name + ".db");
        EXPECT_EQ(ImportDbScene((dir / (name + (c.shared ? ".gltf" : ".obj"))).string(), model.string(), err), 0)
            << err.str();
        std::ofstream source(dir / (name + ".txt"));
        source << "base " << model.filename().string() << "\n";
        for (int d : kDistances)
            source << "camera D" << d << "\n  position 0 0 " << -d << "\n";
        source.close();
        const std::string sourcePath = (dir / (name + ".txt")).string(), builtPath = built.string();
        const char* const args[] = {"hdata", "db-build", sourcePath.c_str(), builtPath.c_str()};
        std::ostringstream buildOut, buildErr;
        EXPECT_EQ(RunHdata(4, args, buildOut, buildErr), 0) << buildErr.str();
        CDbScene scene;
        std::ifstream in(built, std::ios::binary);
        scene.Read(in);
        meshes = scene.meshes.size();
        return built;
    }
    // The picture of `db` from `camera` on `path`, RGBA.
    std::vector<u8> Frame(const fs::path& db, const std::string& camera, const char* path)
    {
        const fs::path png = dir / "sheet.png";
        EXPECT_EQ(Run({"render", db.string(), png.string(), "--size", "192x192", "--camera", camera, "--path",
                       path}),
                  0)
            << err.str();
        EXPECT_EQ(err.str(), "") << db.filename() << " " << camera;
        u32 w = 0, h = 0;
        return Pixels(png, w, h);
    }
    static constexpr int kDistances[] = {3, 6, 10, 20};
};

TEST_P(HsceneSplitSheetTest, ThePiecesCoverWhatTheOneMeshCovers)
{
    std::size_t pieces = 0, whole = 0;
    const fs::path split = Build(110, pieces), one = Build(104, whole);
    ASSERT_EQ(pieces, 2u);
    ASSERT_EQ(whole, 1u);
    for (int d : kDistances)
        for (const char* path : {"software", "direct3d"})
        {
            SCOPED_TRACE(std::string(path) + " at " + std::to_string(d));
            const std::string camera = "D" + std::to_string(d);
            const std::vector<u8> many = Frame(split, camera, path), single = Frame(one, camera, path);
            ASSERT_EQ(many.size(), single.size());
            const auto lit = [](const std::vector<u8>& rgba, std::size_t p) {
                return rgba[p] + rgba[p + 1] + rgba[p + 2] > 24;
            };
            u32 covered = 0, uncovered = 0, unequal = 0;
            for (std::size_t p = 0; p + 3 < many.size(); p += 4)
            {
                covered += lit(single, p);
                uncovered += lit(many, p) != lit(single, p);
                unequal += !std::equal(&many[p], &many[p] + 3, &single[p]);
            }
            // The sheet is about 350 / d pixels across.
            const double side = 350.0 / d;
            EXPECT_GT(covered, 0.8 * side * side);
            if (!GetParam().curved)
            {
                // The same outline, the same colour: the same picture.
                EXPECT_EQ(unequal, 0u);
                continue;
            }
            // At most a quarter of the pixels along its outline, where the
            // curved sheet's (chords of 1/110 or 1/104 of its side) may differ.
            EXPECT_LE(uncovered, side) << covered << " lit";
        }
}

INSTANTIATE_TEST_SUITE_P(Sheets, HsceneSplitSheetTest,
                         ::testing::Values(SheetCase{"FlatShared", false, true},
                                           SheetCase{"FlatSeparate", false, false},
                                           SheetCase{"CurvedShared", true, true},
                                           SheetCase{"CurvedSeparate", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The node a split mesh came from turned, moved and scaled: its pieces take
// its placement, and the scene draws on both paths as the one quad placed
// the same way.
TEST_F(HsceneTest, ASplitMeshTakesItsNodesPlacement)
{
    fs::copy_file(kFixtures / "cells.png", dir / "cells.png");
    WriteGridQuad(dir / "grid.obj", 125, 125, "cells.png");
    ASSERT_EQ(ImportDbScene((dir / "grid.obj").string(), (dir / "grid.db").string(), err), 0) << err.str();
    for (const char* name : {"cells", "grid"})
    {
        CDbScene scene;
        {
            std::ifstream in(dir / (std::string(name) + ".db"), std::ios::binary);
            scene.Read(in);
        }
        // The node that holds the geometry, or whose pieces hold it.
        std::set<std::string> placed;
        for (const auto& [key, node] : scene.hierarchy)
            if (!node.meshName.empty())
                placed.insert(key.rfind(node.parentName + ".part", 0) == 0 && !node.parentName.empty()
                                  ? node.parentName
                                  : key);
        ASSERT_EQ(placed.size(), 1u) << name;
        CDbNode& node = scene.hierarchy.at(*placed.begin());
        node.rotation = CQuaternion(0.0f, 0.0f, 0.173648f, 0.984808f); // 20 degrees about the view's axis
        node.position = C3DVector(1.0f, 0.5f, -2.0f); // the quad as far as before, so as large
        node.scale = 1.1f;
        std::ofstream out(dir / (std::string(name) + ".db"), std::ios::binary | std::ios::trunc);
        ASSERT_TRUE(scene.Write(out));
    }
    ExpectDrawnAsTheQuad(dir / "grid.db");
}

// A 1 x 1 texture (an author's solid colour) draws its texel over the whole
// face on both paths.
TEST_F(HsceneTest, AOneTexelTextureColoursTheWholeFaceOnBothPaths)
{
    ASSERT_TRUE(WritePngFile(dir / "one.png", 1, 1, 3,
                             [](u32, u8* row)
                             {
                                 row[0] = 200;
                                 row[1] = 40;
                                 row[2] = 96;
                             }));
    WriteGridQuad(dir / "one.obj", 1, "one.png");
    ASSERT_EQ(ImportDbScene((dir / "one.obj").string(), (dir / "one.db").string(), err), 0) << err.str();
    for (const char* path : {"software", "direct3d"})
    {
        SCOPED_TRACE(path);
        const fs::path png = dir / "one-drawn.png";
        ASSERT_EQ(
            Run({"render", (dir / "one.db").string(), png.string(), "--size", "160x120", "--path", path}), 0)
            << err.str();
        u32 w = 0, h = 0;
        const std::vector<u8> rgba = Pixels(png, w, h);
        ASSERT_EQ(w, 160u);
        u32 wrong = 0;
        // Inside the quad's projection (columns 39 to 121, rows 29 to 91).
        for (u32 y = 32; y < 88; ++y)
            for (u32 x = 42; x < 118; ++x)
            {
                const u8* p = &rgba[(y * w + x) * 4];
                wrong += std::abs(p[0] - 200) > 8 || std::abs(p[1] - 40) > 8 || std::abs(p[2] - 96) > 8;
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// A mesh the render pass leaves out (more positions than the loops' 16-bit
// indices reach) is named, and hscene render fails on it.
TEST_F(HsceneTest, AMeshLeftOutIsNamed)
{
    const fs::path game = dir / "game";
    fs::create_directories(game / "CMN/CMN/db");
    fs::copy_file(dir / "cells.db", game / "CMN/CMN/db/in.db");
    CSceneDisplay display(game, 32, 24, false);
    ASSERT_EQ(display.SetUp("Default"), "");
    EXPECT_EQ(display.DrawFrame(), "");
    ASSERT_FALSE(display.Renderer().meshes.empty());
    auto& [name, mesh] = *display.Renderer().meshes.begin();
    mesh.vertexCount = C3DRenderer::kMeshIndexRange + 1;
    const std::string fault = display.DrawFrame();
    EXPECT_NE(fault.find(name), std::string::npos) << fault;
    EXPECT_EQ(fault.find('\n'), std::string::npos) << fault;
}

// The quad of cells.db with positions no face uses added up to `count`:
// the engine takes 65535 positions and refuses a mesh of 65536, which the
// render names with its count, in one line, as the usage says.
class HscenePositionsTest : public HsceneTest, public ::testing::WithParamInterface<u32>
{
};

TEST_P(HscenePositionsTest, TheUsagesBoundIsTheRefusalsAndTheMeshIsNamed)
{
    CDbScene scene;
    {
        std::ifstream in(dir / "cells.db", std::ios::binary);
        scene.Read(in);
    }
    ASSERT_EQ(scene.meshes.size(), 1u);
    auto& [key, mesh] = *scene.meshes.begin();
    const std::string name = key;
    mesh.positions.resize(GetParam(), mesh.positions[0]);
    mesh.vertexCount = GetParam();
    {
        std::ofstream file(dir / "many.db", std::ios::binary);
        ASSERT_TRUE(scene.Write(file));
    }
    const fs::path png = dir / "many.png";
    const int result = Run({"render", (dir / "many.db").string(), png.string(), "--size", "32x24"});
    const std::string e = err.str();
    if (GetParam() <= 65535)
    {
        EXPECT_EQ(result, 0) << e;
        return;
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(e, "hscene: " + (dir / "many.db").string() + ": the mesh " + name + ": " + std::to_string(GetParam()) +
                     " positions, over the engine's 65535\n");
    EXPECT_FALSE(fs::exists(png));
    Run({});
    EXPECT_NE(err.str().find("over 65535 positions"), std::string::npos) << err.str();
}

INSTANTIATE_TEST_SUITE_P(Counts, HscenePositionsTest, ::testing::Values(65535u, 65536u));

// The camera turned by --yaw, --pitch and --fov: where the quad in front
// of the default camera (x from -8 to 8, y from -6 to 6 at z = 20) lands
// tells the angles' senses, on which the sample's panorama faces rely: a
// positive yaw turns towards +x (the quad moves left), a positive pitch
// looks down (+y: the quad moves up), a narrower field of view shows it
// bigger. The expected edges are the quad's corners turned and projected
// by hand (focal length 80 / tan(fov / 2), centre 80, 60).
struct TurnCase
{
    const char* name;
    const char* yaw;
    const char* pitch;
    const char* fov;
    double left, right, top, bottom; // the projected box; left -1: nothing drawn
};

class HsceneTurnTest : public HsceneTest, public ::testing::WithParamInterface<TurnCase>
{
};

TEST_P(HsceneTurnTest, TheQuadLandsWhereTheAnglesSay)
{
    const TurnCase& c = GetParam();
    const fs::path png = dir / "turned.png";
    const int result = Run({"render", (dir / "cells.db").string(), png.string(), "--size", "160x120", "--yaw",
                            c.yaw, "--pitch", c.pitch, "--fov", c.fov});
    // A view of nothing fails, its picture not written.
    if (c.left < 0)
    {
        EXPECT_EQ(result, 1) << err.str();
        EXPECT_NE(err.str().find("no mesh drew a pixel"), std::string::npos) << err.str();
        EXPECT_FALSE(fs::exists(png));
        return;
    }
    ASSERT_EQ(result, 0) << err.str();
    u32 w = 0, h = 0;
    const std::vector<u8> rgba = Pixels(png, w, h);
    ASSERT_EQ(w, 160u);
    int left = -1, right = -1, top = -1, bottom = -1;
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
        {
            const u8* p = &rgba[(y * w + x) * 4];
            if (p[0] + p[1] + p[2] < 24)
                continue;
            left = left < 0 ? int(x) : std::min(left, int(x));
            right = std::max(right, int(x));
            top = top < 0 ? int(y) : std::min(top, int(y));
            bottom = std::max(bottom, int(y));
        }
    // The lit pixels' edges: the first and one past the last.
    EXPECT_NEAR(left, c.left, 1.5);
    EXPECT_NEAR(right + 1, c.right, 1.5);
    EXPECT_NEAR(top, c.top, 1.5);
    EXPECT_NEAR(bottom + 1, c.bottom, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Angles, HsceneTurnTest,
                         ::testing::Values(TurnCase{"straight", "0", "0", "76", 39.0, 121.0, 29.3, 90.7},
                                           TurnCase{"yawRight", "10", "0", "76", 16.5, 101.4, 26.4, 93.6},
                                           TurnCase{"yawLeft", "-10", "0", "76", 58.6, 143.5, 26.4, 93.6},
                                           TurnCase{"pitchDown", "0", "10", "76", 36.1, 123.9, 8.5, 72.0},
                                           TurnCase{"narrower", "0", "0", "53.13", 16.0, 144.0, 12.0, 108.0},
                                           TurnCase{"behind", "180", "0", "76", -1, -1, -1, -1},
                                           TurnCase{"sideways", "90", "0", "76", -1, -1, -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A tilted quad of two triangles seen close, its near corners nearer than
// the default camera's near plane (5) so that the plane cuts both triangles,
// textured with one white stripe of texels 15 and 16 of 64 (u = 1/4) on dark
// blue: the stripe is a straight line in space, so its drawn centre stays
// within a pixel of a straight line, across the diagonal where the two
// triangles meet and across the cut. The Direct3D path interpolates exactly
// per pixel. The software path's perspective rows are exact only every 32
// pixels from each span's first pixel and linear between, and its spans
// start afresh at every triangle edge (the diagonal, and the edges of the
// fan a cut triangle becomes): on a floor, whose depth changes down the
// screen, the line stays within half a pixel; on a wall running away to the
// side, whose depth changes along the rows, those linear steps bend it by
// about two and a half pixels, so that case is held on Direct3D only.
// A quad's four corners in OBJ axes (db-import turns y and z round), drawn
// as the faces 1 2 3 and 1 3 4, with their texture coordinates.
struct CQuadCorner
{
    float x, y, z, u, v;
};
using CQuad = std::array<CQuadCorner, 4>;

// The floor lies 2 below the eye, 6 wide, from 1 to 60 ahead: the stripe
// (x = -1.5) crosses the diagonal about 16 ahead. The wall runs from 1 ahead
// at x = -1 to 20 ahead at x = 6, 6 high, u going down it: the stripe
// (1.5 below the eye) crosses the diagonal about 6 ahead, just past the cut.
constexpr CQuad kFloor = {{{-3, -2, -1, 0, 0}, {3, -2, -1, 1, 0}, {3, -2, -60, 1, 1}, {-3, -2, -60, 0, 1}}};
constexpr CQuad kWall = {{{-1, -3, -1, 0, 0}, {6, -3, -20, 0, 1}, {6, 3, -20, 1, 1}, {-1, 3, -1, 1, 0}}};

struct CloseQuadCase
{
    const char* name;
    const char* path;
    const CQuad* quad;
};

class HsceneCloseQuadTest : public HsceneTest, public ::testing::WithParamInterface<CloseQuadCase>
{
};

// The centres of the stripe's white pixels: one per row (byRows) or per
// column, where that row or column holds one run of them with the quad's
// dark blue on both sides (a run cut by the quad's edge or the picture's
// border is no centre).
std::vector<std::pair<double, double>> StripeCentres(const std::vector<u8>& rgba, u32 w, u32 h, bool byRows)
{
    std::vector<std::pair<double, double>> centres;
    const u32 lines = byRows ? h : w, length = byRows ? w : h;
    for (u32 a = 0; a < lines; ++a)
    {
        const auto at = [&](u32 b) { return &rgba[(byRows ? a * w + b : b * w + a) * 4]; };
        const auto white = [&](u32 b) { return at(b)[0] > 128 && at(b)[1] > 128; };
        const auto blue = [&](u32 b) { return at(b)[0] < 128 && at(b)[2] > 40; };
        u32 first = 0, count = 0, last = 0;
        for (u32 b = 0; b < length; ++b)
            if (white(b))
            {
                if (count == 0)
                    first = b;
                last = b;
                ++count;
            }
        if (count > 0 && last - first + 1 == count && first > 0 && last + 1 < length && blue(first - 1) &&
            blue(last + 1))
            centres.emplace_back(a, first + (count - 1) / 2.0);
    }
    return centres;
}

// The centres' least-squares line (b = b0 + slope x a), and their largest
// distance from it, measured square to it.
struct CStripeFit
{
    double slope = 0, bend = 0;
};

CStripeFit FitStripe(const std::vector<std::pair<double, double>>& centres)
{
    double ma = 0, mb = 0;
    for (const auto& [a, b] : centres)
    {
        ma += a;
        mb += b;
    }
    ma /= double(centres.size());
    mb /= double(centres.size());
    double saa = 0, sab = 0;
    for (const auto& [a, b] : centres)
    {
        saa += (a - ma) * (a - ma);
        sab += (a - ma) * (b - mb);
    }
    CStripeFit fit;
    fit.slope = sab / saa;
    for (const auto& [a, b] : centres)
        fit.bend = std::max(fit.bend, std::abs(b - (mb + fit.slope * (a - ma))));
    fit.bend /= std::sqrt(1.0 + fit.slope * fit.slope);
    return fit;
}

TEST_P(HsceneCloseQuadTest, AStraightTextureLineStaysStraightAcrossTheDiagonal)
{
    const CloseQuadCase& c = GetParam();
    ASSERT_TRUE(WritePngFile(dir / "stripe.png", 64, 64, 3,
                             [](u32, u8* row)
                             {
                                 for (u32 x = 0; x < 64; ++x)
                                 {
                                     const bool white = x == 15 || x == 16;
                                     row[x * 3] = white ? 255 : 0;
                                     row[x * 3 + 1] = white ? 255 : 0;
                                     row[x * 3 + 2] = white ? 255 : 80;
                                 }
                             }));
    std::ofstream(dir / "close.mtl") << "newmtl stripe\nKd 1 1 1\nmap_Kd stripe.png\n";
    {
        std::ofstream obj(dir / "close.obj");
        obj << "mtllib close.mtl\n";
        for (const CQuadCorner& k : *c.quad)
            obj << "v " << k.x << " " << k.y << " " << k.z << "\nvt " << k.u << " " << k.v << "\n";
        obj << "usemtl stripe\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
    }
    ASSERT_EQ(ImportDbScene((dir / "close.obj").string(), (dir / "close.db").string(), err), 0) << err.str();
    const fs::path png = dir / "close.png";
    ASSERT_EQ(
        Run({"render", (dir / "close.db").string(), png.string(), "--size", "320x240", "--path", c.path}), 0)
        << err.str();
    u32 w = 0, h = 0;
    const std::vector<u8> rgba = Pixels(png, w, h);
    ASSERT_EQ(w, 320u);
    // Sampled along the line's longer extent on the screen: one centre a row
    // for a line steeper than 45 degrees, one a column otherwise.
    const auto byRows = StripeCentres(rgba, w, h, true), byColumns = StripeCentres(rgba, w, h, false);
    ASSERT_GT(byRows.size(), 30u) << "the stripe is not drawn";
    ASSERT_GT(byColumns.size(), 20u) << "the stripe is not drawn";
    const CStripeFit rows = FitStripe(byRows), columns = FitStripe(byColumns);
    const CStripeFit& fit = std::abs(rows.slope) <= 1.0 ? rows : columns;
    EXPECT_LT(fit.bend, 1.0) << "slope " << fit.slope;
}

INSTANTIATE_TEST_SUITE_P(Quads, HsceneCloseQuadTest,
                         ::testing::Values(CloseQuadCase{"FloorSoftware", "software", &kFloor},
                                           CloseQuadCase{"FloorDirect3D", "direct3d", &kFloor},
                                           CloseQuadCase{"WallDirect3D", "direct3d", &kWall}),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame where no mesh drew a pixel fails the render: one line on the
// error stream says why, the result is 1 and no picture is written (a build
// would pack an empty face); a frame that shows the scene says nothing of
// the kind. The cells' quad lies at z = 20 in front
// of the origin; the cameras added through db-build stand 3 units before it
// with a near plane of 5, and behind it looking away.
struct NothingCase
{
    const char* name;
    std::vector<std::string> view; // the render's camera arguments
    const char* reason;            // part of the line, empty for none
};

class HsceneNothingTest : public HsceneTest, public ::testing::WithParamInterface<NothingCase>
{
};

TEST_P(HsceneNothingTest, SaysWhyInOneLine)
{
    std::ofstream(dir / "cameras.src") << "base cells.db\n"
                                          "camera Close\n  position 0 0 17\n  near 5\n"
                                          "camera Past\n  position 0 0 40\n";
    const std::string source = (dir / "cameras.src").string(), built = (dir / "cameras.db").string();
    const char* const build[] = {"hdata", "db-build", source.c_str(), built.c_str()};
    std::ostringstream buildOut, buildErr;
    ASSERT_EQ(RunHdata(4, build, buildOut, buildErr), 0) << buildErr.str();
    for (const char* path : {"software", "direct3d"})
    {
        std::vector<std::string> args = {"render", built, (dir / "n.png").string(), "--size", "64x48", "--path", path};
        args.insert(args.end(), GetParam().view.begin(), GetParam().view.end());
        const bool drawn = std::string(GetParam().reason).empty();
        ASSERT_EQ(Run(args), drawn ? 0 : 1) << err.str();
        EXPECT_EQ(fs::exists(dir / "n.png"), drawn) << path;
        const std::string e = err.str();
        if (drawn)
        {
            EXPECT_EQ(e.find("no mesh drew a pixel"), std::string::npos) << path << ": " << e;
            continue;
        }
        EXPECT_EQ(out.str(), "") << path;
        EXPECT_NE(e.find("nothing written"), std::string::npos) << path << ": " << e;
        EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << path << ": " << e;
        EXPECT_NE(e.find("no mesh drew a pixel"), std::string::npos) << path << ": " << e;
        EXPECT_NE(e.find(GetParam().reason), std::string::npos) << path << ": " << e;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, HsceneNothingTest,
    ::testing::Values(NothingCase{"InView", {}, ""},
                      NothingCase{"Behind", {"--yaw", "180", "--pitch", "0", "--fov", "76"}, "behind the camera"},
                      NothingCase{"PastIt", {"--camera", "Past"}, "every mesh lies behind the camera"},
                      NothingCase{"Sideways", {"--yaw", "90", "--pitch", "0", "--fov", "76"}, "outside its view"},
                      NothingCase{"FacingAway",
                                  {"--camera", "Past", "--yaw", "180", "--pitch", "0", "--fov", "76"},
                                  "every face ahead of the camera faces away from it"},
                      NothingCase{"TooNear", {"--camera", "Close"},
                                  "nearer than its near plane (5 units; a camera of hdata db-build's with a line "
                                  "\"  near N\", given by --camera NAME, draws nearer)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A room lower than 10 seen from its middle: the Default camera's near
// plane of 5 leaves its up and down faces empty, which fails the render
// with the line naming the camera line that mends it (and the usage names
// it too); a camera added by db-build at the same place, its near plane 1,
// draws both faces on both paths.
TEST_F(HsceneTest, TheUpAndDownFacesOfALowRoomAreDrawnFromACameraOfANearerPlane)
{
    // A ceiling and a floor 4 above and below the origin, 40 across, each
    // quad both ways round (the faces are drawn one-sided), in two greys.
    std::ofstream(dir / "room.mtl") << "newmtl light\nKd 0.9 0.9 0.9\nnewmtl dark\nKd 0.4 0.4 0.4\n";
    std::ofstream(dir / "room.obj") << "mtllib room.mtl\n"
                                       "v -20 4 -20\nv 20 4 -20\nv 20 4 20\nv -20 4 20\n"
                                       "v -20 -4 -20\nv 20 -4 -20\nv 20 -4 20\nv -20 -4 20\n"
                                       "usemtl light\nf 1 2 3 4\nf 4 3 2 1\nusemtl dark\nf 5 6 7 8\nf 8 7 6 5\n";
    ASSERT_EQ(ImportDbScene((dir / "room.obj").string(), (dir / "room-model.db").string(), err), 0) << err.str();
    std::ofstream(dir / "room.txt") << "base room-model.db\ncamera Middle\n  position 0 0 0\n";
    const std::string source = (dir / "room.txt").string(), built = (dir / "room.db").string();
    const char* const build[] = {"hdata", "db-build", source.c_str(), built.c_str()};
    std::ostringstream buildOut, buildErr;
    ASSERT_EQ(RunHdata(4, build, buildOut, buildErr), 0) << buildErr.str();
    EXPECT_EQ(Run({"render"}), 1);
    EXPECT_NE(err.str().find("\"  near N\""), std::string::npos) << err.str();

    const fs::path png = dir / "face.png";
    std::set<u32> greys;
    for (const char* path : {"software", "direct3d"})
        for (const char* pitch : {"-90", "90"})
        {
            const std::vector<std::string> face = {"render", built,   png.string(), "--size", "32x32", "--path", path,
                                                   "--yaw",  "0",     "--pitch",    pitch,    "--fov",  "90"};
            ASSERT_EQ(Run(face), 1) << path << " " << pitch;
            const std::string e = err.str();
            EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
            EXPECT_NE(e.find("no mesh drew a pixel from the camera \"Default\""), std::string::npos) << e;
            EXPECT_NE(e.find("nearer than its near plane (5 units; a camera of hdata db-build's with a line "
                             "\"  near N\", given by --camera NAME, draws nearer)"),
                      std::string::npos)
                << e;
            EXPECT_FALSE(fs::exists(png)) << path << " " << pitch;

            std::vector<std::string> middle = face;
            middle.insert(middle.end(), {"--camera", "Middle"});
            ASSERT_EQ(Run(middle), 0) << path << " " << pitch << ": " << err.str();
            EXPECT_EQ(err.str(), "");
            u32 w = 0, h = 0;
            const std::vector<u8> rgba = Pixels(png, w, h);
            ASSERT_EQ(rgba.size(), 32u * 32 * 4);
            // The whole picture is the one face: its grey in every pixel
            // (the software path dithers it by a step or two).
            u32 least = 255, most = 0;
            for (std::size_t i = 0; i < rgba.size(); i += 4)
            {
                least = std::min<u32>(least, rgba[i + 1]);
                most = std::max<u32>(most, rgba[i + 1]);
            }
            EXPECT_GT(least, 16u) << path << " " << pitch;
            EXPECT_LE(most - least, 12u) << path << " " << pitch;
            greys.insert(rgba[1] / 64);
            fs::remove(png);
        }
    // The ceiling and the floor, each in its own grey.
    EXPECT_EQ(greys.size(), 2u);
}
} // namespace

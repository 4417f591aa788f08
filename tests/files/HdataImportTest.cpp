#include "assets3d/DbScene.h"
#include "common/FileSteps.h"
#include "files/TempFolder.h"
#include "hdata/DbImport.h"
#include "hdata/Hdata.h"
#include "host/Jpeg.h"
#include "hpano/PngFile.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string Base64(const std::string& bytes)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3)
    {
        u32 v = u32(u8(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= u32(u8(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            v |= u32(u8(bytes[i + 2]));
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

void Floats(std::string& out, std::initializer_list<float> fs)
{
    for (float f : fs)
        out.append(reinterpret_cast<const char*>(&f), 4);
}

class HdataImportTest : public ::testing::Test
{
protected:
    int Import(const std::string& in)
    {
        const std::string inPath = (temp.path / in).string();
        const std::string outPath = (temp.path / "out" / "scene.db").string();
        std::filesystem::create_directories(temp.path / "out");
        const char* argv[] = {"hdata", "db-import", inPath.c_str(), outPath.c_str()};
        out.str("");
        err.str("");
        return RunHdata(4, argv, out, err);
    }
    CDbScene Read()
    {
        std::ifstream in(temp.path / "out" / "scene.db", std::ios::binary);
        CDbScene scene;
        scene.Read(in);
        return scene;
    }
    // A 2 x 2 picture, its last texel transparent.
    void Picture(const std::string& name)
    {
        ASSERT_TRUE(WritePngFile(temp.path / name, 2, 2, 4, [](u32 y, u8* row) {
            const u8 texels[2][8] = {{255, 0, 0, 255, 0, 255, 0, 255}, {0, 0, 255, 255, 9, 9, 9, 0}};
            std::copy(texels[y], texels[y] + 8, row);
        }));
    }

    CTempFolder temp;
    std::ostringstream out, err;
};

TEST_F(HdataImportTest, AnObjQuadComesOverTurnedWithItsMaterialAndPicture)
{
    temp.Write("quad.obj", "mtllib quad.mtl\n"
                           "o quad\n"
                           "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                           "vn 0 0 1\n"
                           "usemtl stone\n"
                           "f 1/1/1 2/2/1 3/3/1 4/4/1\n");
    temp.Write("quad.mtl", "newmtl stone\nKd 1 0.5 0.25\nNs 20\nd 0.75\nmap_Kd stone.png\n");
    Picture("stone.png");
    ASSERT_EQ(Import("quad.obj"), 0) << err.str();
    const CDbScene scene = Read();

    ASSERT_EQ(scene.meshes.size(), 1u);
    const CDbMesh& m = scene.meshes.begin()->second;
    EXPECT_EQ(m.faceCount, 2u); // triangulated
    EXPECT_EQ(m.vertexCount, 4u);
    EXPECT_EQ(m.materialFaceCounts, (std::vector<u16>{2}));
    ASSERT_EQ(m.positions.size(), 4u);
    bool turned = false;
    for (const C3DVector& p : m.positions)
        turned |= p.x == 0 && p.y == -1 && p.z == 0; // (0, 1, 0) in the engine's y-down space
    EXPECT_TRUE(turned);
    ASSERT_EQ(m.texCoords1.size(), 6u);
    for (std::size_t c = 0; c < 6; ++c)
    {
        const C3DVector& p = m.positions[m.cornerVertices[c]];
        EXPECT_EQ(m.texCoords1[c].u, p.x);
        EXPECT_EQ(m.texCoords1[c].v, 1.0f + p.y) << "v from the picture's top row";
    }
    ASSERT_EQ(m.normals.size(), 4u); // one per vertex's group
    for (const C3DVector& n : m.normals)
        EXPECT_EQ(n.z, -1.0f);
    // The winding keeps the face toward its normal.
    const C3DVector a = m.positions[m.cornerVertices[0]];
    const C3DVector e0 = m.positions[m.cornerVertices[1]] - a, e1 = m.positions[m.cornerVertices[2]] - a;
    EXPECT_LT(e0.x * e1.y - e0.y * e1.x, 0.0f);

    const CDbMaterial& stone = scene.materials.at("stone");
    EXPECT_EQ(m.materialNames, (std::vector<std::string>{"stone"}));
    EXPECT_EQ(stone.TextureName(), "stone.tga");
    EXPECT_EQ(stone.colours[1].value, 0xFFFF8040u);
    EXPECT_EQ(stone.firstFloat, 20.0f);
    EXPECT_FLOAT_EQ(stone.transparency, 0.25f);
    EXPECT_EQ(stone.flags, kDbMaterialTile | kDbMaterialMipmap | kDbMaterialOpacity);

    std::ifstream tga(temp.path / "out" / "stone.tga", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(tga)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 18u + 16u);
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[12], 2);
    EXPECT_EQ(bytes[14], 2);
    EXPECT_EQ(u8(bytes[17]), 0x28);
    EXPECT_EQ(u8(bytes[18 + 2]), 255); // the top-left texel, red, as blue green red alpha
    EXPECT_EQ(u8(bytes[18 + 15]), 0);
}

// A glTF scene with its buffer inside: a quad facing a camera, a point light
// brighter than 1 and a picture.
std::string GltfScene()
{
    std::string buffer;
    Floats(buffer, {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}); // positions, 48 bytes
    for (u16 i : {0, 1, 2, 0, 2, 3})
        buffer.append(reinterpret_cast<const char*>(&i), 2); // 12 bytes
    return R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0, 1, 2]}],
  "nodes": [
    {"name": "wall", "mesh": 0, "translation": [0, 2, 0]},
    {"name": "eye", "camera": 0, "translation": [0, 2, 5]},
    {"name": "lamp", "translation": [1, 3, 2], "extensions": {"KHR_lights_punctual": {"light": 0}}}
  ],
  "extensionsUsed": ["KHR_lights_punctual"],
  "extensions": {"KHR_lights_punctual": {"lights": [{"type": "point", "color": [1, 0.5, 0.25], "intensity": 2}]}},
  "cameras": [{"type": "perspective", "perspective": {"yfov": 0.8, "aspectRatio": 1.5, "znear": 0.5, "zfar": 100}}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
  "materials": [{"name": "paint", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
  "textures": [{"source": 0}],
  "images": [{"uri": "paint.png"}],
  "buffers": [{"byteLength": 60, "uri": "data:application/octet-stream;base64,)" +
           Base64(buffer) + R"("}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48}, {"buffer": 0, "byteOffset": 48, "byteLength": 12}],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [-1, -1, 0], "max": [1, 1, 0]},
    {"bufferView": 1, "componentType": 5123, "count": 6, "type": "SCALAR"}
  ]
})";
}

// The scene and its pictures that an import answered 0 for are whole after
// a power cut: each is synced before it is renamed into place, the pictures
// before the scene that names them, the folder after each; a sync that
// fails fails the import, the previous scene kept; a killed import's
// private folder goes with the next import there.
TEST_F(HdataImportTest, TheSceneAndItsPicturesAreSyncedBeforeTheirRenames)
{
    temp.Write("quad.obj", "mtllib quad.mtl\no quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                           "usemtl stone\nf 1/1 2/2 3/3\n");
    temp.Write("quad.mtl", "newmtl stone\nKd 1 1 1\nmap_Kd stone.png\n");
    Picture("stone.png");
    temp.Write("out/.hdata-import-Ab12Cd/scene.db", "torn");
    // Mode 0700, as a run makes its folder.
    std::filesystem::permissions(temp.path / "out/.hdata-import-Ab12Cd", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    {
        CFileSteps steps;
        ASSERT_EQ(Import("quad.obj"), 0) << err.str();
        EXPECT_EQ(steps.Steps(),
                  (std::vector<std::string>{"sync file stone.tga", "rename stone.tga", "sync folder out",
                                            "sync file scene.db", "rename scene.db", "sync folder out"}));
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path / "out"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"scene.db", "stone.tga"}))
        << "a killed import's folder stayed";

    std::ifstream in(temp.path / "out" / "scene.db", std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* failed : {"sync file stone.tga", "sync file scene.db"})
    {
        CFileSteps steps(failed);
        EXPECT_EQ(Import("quad.obj"), 1) << failed << ": an output not synced was answered for";
        EXPECT_NE(err.str().find("cannot write"), std::string::npos) << err.str();
        std::ifstream again(temp.path / "out" / "scene.db", std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
                  before);
    }
}

TEST_F(HdataImportTest, AGltfSceneBringsItsCameraLightAndPicture)
{
    temp.Write("scene.gltf", GltfScene());
    Picture("paint.png");
    ASSERT_EQ(Import("scene.gltf"), 0) << err.str();
    const CDbScene scene = Read();

    ASSERT_EQ(scene.cameras.size(), 1u);
    const CDbCamera& eye = scene.cameras.begin()->second;
    Assimp::Importer reference;
    const aiScene* s = reference.ReadFile((temp.path / "scene.gltf").string(), 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->mNumCameras, 1u);
    EXPECT_FLOAT_EQ(eye.fieldOfView, 2.0f * s->mCameras[0]->mHorizontalFOV);
    EXPECT_EQ(eye.nearPlane, 0.5f);
    EXPECT_EQ(eye.farPlane, 100.0f);
    EXPECT_NEAR(eye.position.y, -2.0f, 1e-6f);
    EXPECT_NEAR(eye.position.z, -5.0f, 1e-6f);
    // Looking along +z of its rotation: toward the wall at z = 0.
    C3DVector view;
    const C3DVector ahead(0, 0, 1);
    QuaternionRotate(&view, &eye.rotation, &ahead);
    EXPECT_NEAR(view.z, 1.0f, 1e-6f);

    // The wall's faces face the camera: n.p > d, n along (P1 - P0) x (P2 - P0).
    const CDbMesh& wall = scene.meshes.at("wall");
    const CDbNode& node = scene.hierarchy.at("wall");
    EXPECT_EQ(node.meshName, "wall");
    ASSERT_EQ(wall.faceCount, 2u);
    for (u32 f = 0; f < 2; ++f)
    {
        const C3DVector p0 = wall.positions[wall.cornerVertices[3 * f]] + node.position;
        const C3DVector p1 = wall.positions[wall.cornerVertices[3 * f + 1]] + node.position;
        const C3DVector p2 = wall.positions[wall.cornerVertices[3 * f + 2]] + node.position;
        const C3DVector u = p1 - p0, v = p2 - p0;
        const C3DVector n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
        EXPECT_GT(DotProduct(n, eye.position), DotProduct(n, p0)) << f;
    }

    ASSERT_EQ(scene.lights.size(), 1u);
    const CDbLight& lamp = scene.lights.begin()->second;
    EXPECT_EQ(lamp.flags, kDbLightPoint | 0x600u);
    EXPECT_FLOAT_EQ(lamp.floats[4], 2.0f); // the colour 2 x (1, 0.5, 0.25) scaled down by 2
    EXPECT_EQ(lamp.diffuse.value, 0xFFFF8040u);
    EXPECT_NEAR(lamp.position.x, 1.0f, 1e-6f);
    EXPECT_NEAR(lamp.position.y, -3.0f, 1e-6f);
    EXPECT_NEAR(lamp.position.z, -2.0f, 1e-6f);

    EXPECT_EQ(scene.materials.at("paint").TextureName(), "paint.tga");
    EXPECT_TRUE(std::filesystem::exists(temp.path / "out" / "paint.tga"));
}

// A TGA file the import wrote: its sides and its texels as blue, green,
// red, alpha, top row first.
struct CTga
{
    u32 width = 0, height = 0;
    std::string bgra;
};

CTga ReadTga(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CTga t;
    if (bytes.size() < 18)
        return t;
    t.width = u8(bytes[12]) | u32(u8(bytes[13])) << 8;
    t.height = u8(bytes[14]) | u32(u8(bytes[15])) << 8;
    t.bgra = bytes.substr(18);
    return t;
}

// A 16 x 8 JPEG picture, red on its left half and blue on its right.
std::string JpegPicture()
{
    std::vector<u8> bgr(16 * 8 * 3);
    for (u32 i = 0; i < 16 * 8; ++i)
    {
        const bool left = i % 16 < 8;
        bgr[3 * i] = left ? 0 : 255;
        bgr[3 * i + 2] = left ? 255 : 0;
    }
    std::vector<u8> jpeg;
    EXPECT_TRUE(HostEncodeJpeg(bgr.data(), 16, 8, 3, 16 * 3, 100, jpeg));
    return std::string(jpeg.begin(), jpeg.end());
}

// The picture of JpegPicture came over at its size and in its colours.
void ExpectJpegPicture(const std::filesystem::path& tga)
{
    const CTga t = ReadTga(tga);
    ASSERT_EQ(t.width, 16u);
    ASSERT_EQ(t.height, 8u);
    ASSERT_EQ(t.bgra.size(), 16u * 8u * 4u);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x : {0u, 3u, 5u, 10u, 13u, 15u})
        {
            const u8* texel = reinterpret_cast<const u8*>(t.bgra.data()) + 4 * (16 * y + x);
            const int blue = x < 8 ? 0 : 255, red = x < 8 ? 255 : 0;
            EXPECT_NEAR(texel[0], blue, 12) << x << "," << y;
            EXPECT_NEAR(texel[1], 0, 12) << x << "," << y;
            EXPECT_NEAR(texel[2], red, 12) << x << "," << y;
            EXPECT_EQ(texel[3], 255) << x << "," << y;
        }
}

// Wavefront models name JPEG pictures in their material files as often as
// PNG ones.
TEST_F(HdataImportTest, AJpegTextureOfAnObjComesOverAsTga)
{
    temp.Write("quad.obj", "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                           "usemtl brick\nf 1/1 2/2 3/3\n");
    temp.Write("quad.mtl", "newmtl brick\nmap_Kd brick.jpg\n");
    temp.Write("brick.jpg", JpegPicture());
    ASSERT_EQ(Import("quad.obj"), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    const CDbScene scene = Read();
    EXPECT_EQ(scene.materials.at("brick").TextureName(), "brick.tga");
    EXPECT_EQ(scene.materials.at("brick").flags, kDbMaterialTile | kDbMaterialMipmap);
    ExpectJpegPicture(temp.path / "out" / "brick.tga");
}

// A JPEG texture that does not decode whole is left out with a note, as
// every picture that does not decode is: one cut short (the JPEG library
// would fill its lower part with grey), a CMYK one (named as such).
struct BadJpegCase
{
    const char* name;
    std::string (*bytes)();
    const char* reason;
};

class HdataImportBadJpegTest : public HdataImportTest, public ::testing::WithParamInterface<BadJpegCase>
{
};

TEST_P(HdataImportBadJpegTest, LeavesTheMaterialWithoutTextureAndSaysWhy)
{
    temp.Write("quad.obj", "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                           "usemtl brick\nf 1/1 2/2 3/3\n");
    temp.Write("quad.mtl", "newmtl brick\nmap_Kd brick.jpg\n");
    temp.Write("brick.jpg", GetParam().bytes());
    ASSERT_EQ(Import("quad.obj"), 0) << err.str();
    EXPECT_EQ(err.str(), std::string("hdata: quad.obj: the texture brick.jpg of brick left out: ") +
                             GetParam().reason + "\n");
    EXPECT_EQ(Read().materials.at("brick").TextureName(), "");
    EXPECT_FALSE(std::filesystem::exists(temp.path / "out" / "brick.tga"));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, HdataImportBadJpegTest,
    ::testing::Values(
        BadJpegCase{"CutShort",
                    [] {
                        const std::string whole = JpegPicture();
                        return whole.substr(0, whole.size() - 40);
                    },
                    "a JPEG picture cut short or damaged (its data does not run to its end marker)"},
        BadJpegCase{"Cmyk",
                    [] {
                        std::vector<u8> cmyk(16 * 8 * 4, 128), jpeg;
                        EXPECT_TRUE(HostEncodeJpeg(cmyk.data(), 16, 8, 4, 16 * 4, 90, jpeg));
                        return std::string(jpeg.begin(), jpeg.end());
                    },
                    "a CMYK JPEG picture (grey and colour ones are read)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A glTF scene whose picture is a JPEG image inside the file, and one whose
// picture is a PNG image inside it.
std::string GltfWithEmbeddedPicture(const std::string& mimeType, const std::string& bytes)
{
    std::string scene = GltfScene();
    const std::string uri = "\"uri\": \"paint.png\"";
    scene.replace(scene.find(uri), uri.size(), "\"uri\": \"data:" + mimeType + ";base64," + Base64(bytes) + "\"");
    return scene;
}

TEST_F(HdataImportTest, AnEmbeddedJpegImageOfAGltfComesOverAsTga)
{
    temp.Write("scene.gltf", GltfWithEmbeddedPicture("image/jpeg", JpegPicture()));
    ASSERT_EQ(Import("scene.gltf"), 0) << err.str();
    EXPECT_EQ(Read().materials.at("paint").TextureName(), "paint.tga");
    ExpectJpegPicture(temp.path / "out" / "paint.tga");
}

// An embedded picture is decoded where it lies: no file of a name another
// user can guess (the temporary folder, the tool's name, its process id) is
// opened, so a link planted there leads nowhere.
TEST_F(HdataImportTest, AnEmbeddedPngImageIsReadWithoutATemporaryFile)
{
    Picture("paint.png");
    std::ifstream png(temp.path / "paint.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
    temp.Write("scene.gltf", GltfWithEmbeddedPicture("image/png", bytes));
    std::filesystem::remove(temp.path / "paint.png");

    const std::filesystem::path victim = temp.Write("victim.txt", "the user's own file");
    const std::filesystem::path planted =
        std::filesystem::temp_directory_path() / ("hdata-import-" + std::to_string(::getpid()) + ".png");
    std::filesystem::remove(planted);
    std::filesystem::create_symlink(victim, planted);
    const int result = Import("scene.gltf");
    const bool stillALink = std::filesystem::is_symlink(planted);
    std::filesystem::remove(planted);

    ASSERT_EQ(result, 0) << err.str();
    EXPECT_TRUE(stillALink);
    std::ifstream left(victim, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(left)), std::istreambuf_iterator<char>()),
              "the user's own file");
    const CTga t = ReadTga(temp.path / "out" / "paint.tga");
    ASSERT_EQ(t.width, 2u);
    ASSERT_EQ(t.bgra.size(), 16u);
    EXPECT_EQ(u8(t.bgra[2]), 255); // the top-left texel, red
    EXPECT_EQ(u8(t.bgra[15]), 0);  // the last one transparent
}

TEST_F(HdataImportTest, TexturesOutsideTheFolderAreReportedAndSkipped)
{
    temp.Write("quad.obj", "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl a\nf 1 2 3\nusemtl b\nf 1 3 2\n");
    temp.Write("quad.mtl", "newmtl a\nmap_Kd ../secret.png\nnewmtl b\nmap_Kd /etc/secret.png\n");
    ASSERT_EQ(Import("quad.obj"), 0) << err.str();
    EXPECT_NE(err.str().find("the texture ../secret.png of a left out"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("the texture /etc/secret.png of b left out"), std::string::npos) << err.str();
    const CDbScene scene = Read();
    EXPECT_EQ(scene.materials.at("a").TextureName(), "");
    EXPECT_EQ(scene.meshes.begin()->second.materialFaceCounts, (std::vector<u16>{1, 1}));
}

TEST_F(HdataImportTest, ADamagedSceneIsOneLineAndNothingWritten)
{
    temp.Write("bad.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"meshes\": [{\"primitives\": [{\"attributes\": ");
    temp.Write("bad.obj", "f 1 2 3\n");
    for (const char* file : {"bad.gltf", "missing.obj", "bad.obj"})
    {
        EXPECT_EQ(Import(file), 1) << file;
        const std::string message = err.str();
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_FALSE(std::filesystem::exists(temp.path / "out" / "scene.db")) << file;
    }
}

// A coordinate that is not a finite number would reach the .db and its
// boxes: the scene is refused with one line and nothing is written.
class HdataImportNotFiniteTest : public HdataImportTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(HdataImportNotFiniteTest, IsRefusedWithOneLine)
{
    temp.Write("bad.obj", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\n") + GetParam() + "\nvt 0 0\nvn 0 0 1" +
                              "\nf 1/1/1 2/1/1 3/1/1\nf 4/1/1 2/1/1 3/1/1\n");
    EXPECT_EQ(Import("bad.obj"), 1);
    const std::string message = err.str();
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(message.find("not a finite number"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(temp.path / "out" / "scene.db"));
}

INSTANTIATE_TEST_SUITE_P(Coordinates, HdataImportNotFiniteTest,
                         ::testing::Values("v nan nan nan", "v inf 0 0", "v 0 -inf 0", "v 0 0 1e39",
                                           "v 1 1 0\nvn nan 0 1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// A glTF node placed at an infinite translation.
TEST_F(HdataImportTest, ANodeAtAnInfinitePlaceIsRefused)
{
    std::string scene = GltfScene();
    const std::string place = "\"translation\": [0, 2, 0]";
    scene.replace(scene.find(place), place.size(), "\"translation\": [0, 2e39, 0]");
    temp.Write("scene.gltf", scene);
    EXPECT_EQ(Import("scene.gltf"), 1);
    EXPECT_EQ(err.str(), "hdata: " + (temp.path / "scene.gltf").string() +
                             ": a coordinate that is not a finite number in the placement of the node wall\n");
}

// A scene within the stored mesh's limits (two objects, one of two
// materials met in turn) comes out as the import has always written it.
TEST_F(HdataImportTest, ASceneWithinTheLimitsImportsByteForByte)
{
    const std::filesystem::path fixtures = HALCYTE_HDATA_FIXTURES;
    for (const char* file : {"two-objects.obj", "two-objects.mtl"})
        std::filesystem::copy_file(fixtures / file, temp.path / file);
    ASSERT_EQ(Import("two-objects.obj"), 0) << err.str();
    const auto bytes = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(bytes(temp.path / "out" / "scene.db"), bytes(fixtures / "two-objects.db"));
}

// A triangle as its three positions in the engine's space, rounded to
// thousandths so that a multiset of them compares.
using CTriangle = std::array<std::array<long, 3>, 3>;

CTriangle Rounded(const C3DVector& a, const C3DVector& b, const C3DVector& c)
{
    CTriangle t;
    const C3DVector* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k)
        t[k] = {std::lround(corners[k]->x * 1000), std::lround(corners[k]->y * 1000),
                std::lround(corners[k]->z * 1000)};
    return t;
}

// A node's geometry larger than one stored mesh: a glTF grid whose
// triangles share their vertices, separate triangles (three vertices each,
// as many exporters write them), materials too large together, more
// materials than a mesh can name.
struct LargeMeshCase
{
    const char* name;
    bool gltf;            // an indexed glTF grid, else OBJ triangles with their own vertices
    u32 columns, rows;    // cells of two triangles
    u32 materials;        // OBJ: the faces dealt out in runs, one run per material
    std::size_t pieces;   // the stored meshes expected
};

class HdataImportLargeMeshTest : public HdataImportTest, public ::testing::WithParamInterface<LargeMeshCase>
{
protected:
    // Writes the model; the triangles it holds, turned into the engine's
    // space, in `expected`.
    std::string Write(std::vector<CTriangle>& expected)
    {
        const LargeMeshCase& c = GetParam();
        const auto at = [&](u32 i, u32 j) { return C3DVector(float(i) / 8, float(j) / 8, 0.0f); };
        const auto turned = [](const C3DVector& v) { return C3DVector(v.x, -v.y, -v.z); };
        std::vector<std::array<std::pair<u32, u32>, 3>> cells;
        for (u32 j = 0; j < c.rows; ++j)
            for (u32 i = 0; i < c.columns; ++i)
            {
                cells.push_back({{{i, j}, {i + 1, j}, {i + 1, j + 1}}});
                cells.push_back({{{i, j}, {i + 1, j + 1}, {i, j + 1}}});
            }
        for (const auto& f : cells)
            expected.push_back(Rounded(turned(at(f[0].first, f[0].second)), turned(at(f[1].first, f[1].second)),
                                       turned(at(f[2].first, f[2].second))));
        if (!c.gltf)
        {
            std::string obj = "mtllib big.mtl\no big\n", mtl;
            const std::size_t run = (cells.size() + c.materials - 1) / c.materials;
            for (std::size_t f = 0; f < cells.size(); ++f)
            {
                if (f % run == 0)
                {
                    obj += "usemtl m" + std::to_string(f / run) + "\n";
                    mtl += "newmtl m" + std::to_string(f / run) + "\nKd 1 1 1\n";
                }
                for (const auto& [i, j] : cells[f])
                    obj += "v " + std::to_string(at(i, j).x) + " " + std::to_string(at(i, j).y) + " 0\n";
                obj += "f -3 -2 -1\n";
            }
            temp.Write("big.obj", obj);
            temp.Write("big.mtl", mtl);
            return "big.obj";
        }
        std::string buffer;
        for (u32 j = 0; j <= c.rows; ++j)
            for (u32 i = 0; i <= c.columns; ++i)
                Floats(buffer, {at(i, j).x, at(i, j).y, 0.0f});
        const std::size_t positions = buffer.size();
        for (const auto& f : cells)
            for (const auto& [i, j] : f)
            {
                const u32 index = j * (c.columns + 1) + i;
                buffer.append(reinterpret_cast<const char*>(&index), 4);
            }
        const std::string vertices = std::to_string((c.columns + 1) * (c.rows + 1));
        temp.Write("big.gltf",
                   R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "big", "mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
  "buffers": [{"byteLength": )" + std::to_string(buffer.size()) +
                       R"(, "uri": "data:application/octet-stream;base64,)" + Base64(buffer) + R"("}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" +
                       std::to_string(positions) + R"(}, {"buffer": 0, "byteOffset": )" + std::to_string(positions) +
                       R"(, "byteLength": )" + std::to_string(buffer.size() - positions) + R"(}],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": )" +
                       vertices + R"(, "type": "VEC3", "min": [0, 0, 0], "max": [)" +
                       std::to_string(at(c.columns, c.rows).x) + ", " + std::to_string(at(c.columns, c.rows).y) +
                       R"(, 0]},
    {"bufferView": 1, "componentType": 5125, "count": )" +
                       std::to_string(3 * cells.size()) + R"(, "type": "SCALAR"}
  ]})");
        return "big.gltf";
    }
};

TEST_P(HdataImportLargeMeshTest, IsSplitIntoStoredMeshesOnChildNodesWithEveryTriangle)
{
    std::vector<CTriangle> expected;
    const std::string file = Write(expected);
    ASSERT_EQ(Import(file), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    const CDbScene scene = Read();

    ASSERT_EQ(scene.meshes.size(), GetParam().pieces);
    const CDbNode& big = scene.hierarchy.at("big");
    EXPECT_EQ(big.meshName, "");
    std::vector<CTriangle> stored;
    std::map<std::string, int> materialPieces;
    for (const auto& [key, mesh] : scene.meshes)
    {
        SCOPED_TRACE(key);
        const CDbNode& node = scene.hierarchy.at(key);
        EXPECT_EQ(node.parentName, "big");
        EXPECT_EQ(node.meshName, key);
        EXPECT_EQ(key.rfind("big.part", 0), 0u);
        EXPECT_EQ(node.scale, 1.0f);
        EXPECT_EQ(node.position.x, 0.0f);
        EXPECT_EQ(node.rotation.w, 1.0f);
        EXPECT_LE(mesh.faceCount, 21845u);
        EXPECT_LE(mesh.vertexCount, 65535u);
        EXPECT_LE(mesh.materialNames.size(), 255u);
        // Only the vertices its faces use, and the split the upgrade stores.
        std::set<u16> used(mesh.cornerVertices.begin(), mesh.cornerVertices.end());
        EXPECT_EQ(used.size(), mesh.vertexCount);
        EXPECT_EQ(mesh.cornerOutputVertices.size(), mesh.cornerCount);
        for (const std::string& material : mesh.materialNames)
            ++materialPieces[material];
        for (u32 f = 0; f < mesh.faceCount; ++f)
            stored.push_back(Rounded(mesh.positions[mesh.cornerVertices[3 * f]],
                                     mesh.positions[mesh.cornerVertices[3 * f + 1]],
                                     mesh.positions[mesh.cornerVertices[3 * f + 2]]));
    }
    // A material that fits one piece is not cut.
    if (GetParam().materials > 1)
    {
        for (const auto& [material, pieces] : materialPieces)
            EXPECT_EQ(pieces, 1) << material;
    }
    std::sort(expected.begin(), expected.end());
    std::sort(stored.begin(), stored.end());
    EXPECT_TRUE(stored == expected) << stored.size() << " of " << expected.size() << " triangles";
}

INSTANTIATE_TEST_SUITE_P(Shapes, HdataImportLargeMeshTest,
                         ::testing::Values(LargeMeshCase{"SharedGrid", true, 125, 125, 1, 2},
                                           LargeMeshCase{"SeparateTriangles", false, 125, 100, 1, 2},
                                           LargeMeshCase{"TwoMaterials", false, 120, 100, 2, 2},
                                           LargeMeshCase{"ThreeHundredMaterials", false, 30, 10, 300, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A node's geometry at the stored mesh's limits and one past: at them it is
// one mesh on the node itself, as the import has always written it; one
// past, pieces on child nodes. A glTF node of `materials`
// primitives, each of `vertices` positions and `faces` triangles (faces
// that share their vertices, or with three of their own when `separate`).
struct LimitCase
{
    const char* name;
    u32 materials, vertices, faces;
    bool separate;
    std::size_t pieces; // 0: one mesh on the node itself
};

class HdataImportLimitTest : public HdataImportTest, public ::testing::WithParamInterface<LimitCase>
{
};

TEST_P(HdataImportLimitTest, AtTheLimitsOneMeshOnePastPieces)
{
    const LimitCase& c = GetParam();
    const u32 vertices = c.separate ? 3 * c.faces : c.vertices;
    // Vertex i of a primitive on a grid `width` wide; a shared face k takes
    // a cell's corners, (b, b + 1, b + width), none of them in a line.
    const u32 width = std::min(256u, (vertices - 1) / 2);
    const auto position = [&](u32 i) {
        if (c.separate)
        {
            const u32 cell = i / 3, corner = i % 3;
            return C3DVector(float(cell % 256 + (corner == 1)) / 8, float(cell / 256 + (corner == 2)) / 8, 0.0f);
        }
        return C3DVector(float(i % width) / 8, float(i / width) / 8, 0.0f);
    };
    const auto corner = [&](u32 k, u32 j) {
        if (c.separate)
            return 3 * k + j;
        const u32 b = k % (vertices - width - 1);
        return j == 0 ? b : j == 1 ? b + 1 : b + width;
    };
    std::vector<CTriangle> expected;
    std::string buffer, views, accessors, primitives, materials;
    for (u32 p = 0; p < c.materials; ++p)
    {
        const std::size_t at = buffer.size();
        C3DVector hi;
        for (u32 i = 0; i < vertices; ++i)
        {
            const C3DVector v = position(i);
            Floats(buffer, {v.x, v.y, v.z});
            hi = C3DVector(std::max(hi.x, v.x), std::max(hi.y, v.y), 0.0f);
        }
        const std::size_t indices = buffer.size();
        for (u32 k = 0; k < c.faces; ++k)
        {
            C3DVector t[3];
            for (u32 j = 0; j < 3; ++j)
            {
                const u32 index = corner(k, j);
                buffer.append(reinterpret_cast<const char*>(&index), 4);
                const C3DVector v = position(index);
                t[j] = C3DVector(v.x, -v.y, -v.z);
            }
            expected.push_back(Rounded(t[0], t[1], t[2]));
        }
        const std::string n = std::to_string(2 * p), s = std::string(p ? ", " : "");
        views += s + R"({"buffer": 0, "byteOffset": )" + std::to_string(at) + R"(, "byteLength": )" +
                 std::to_string(indices - at) + R"(}, {"buffer": 0, "byteOffset": )" + std::to_string(indices) +
                 R"(, "byteLength": )" + std::to_string(buffer.size() - indices) + "}";
        accessors += s + R"({"bufferView": )" + n + R"(, "componentType": 5126, "count": )" +
                     std::to_string(vertices) + R"(, "type": "VEC3", "min": [0, 0, 0], "max": [)" +
                     std::to_string(hi.x) + ", " + std::to_string(hi.y) + R"(, 0]}, {"bufferView": )" +
                     std::to_string(2 * p + 1) + R"(, "componentType": 5125, "count": )" +
                     std::to_string(3 * c.faces) + R"(, "type": "SCALAR"})";
        primitives += s + R"({"attributes": {"POSITION": )" + n + R"(}, "indices": )" + std::to_string(2 * p + 1) +
                      R"(, "material": )" + std::to_string(p) + "}";
        materials += s + R"({"name": "m)" + std::to_string(p) + R"("})";
    }
    temp.Write("big.gltf", R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "big", "mesh": 0}], "materials": [)" + materials +
                               R"(], "meshes": [{"primitives": [)" + primitives + R"(]}],
  "buffers": [{"byteLength": )" + std::to_string(buffer.size()) +
                               R"(, "uri": "data:application/octet-stream;base64,)" + Base64(buffer) +
                               R"("}], "bufferViews": [)" + views + R"(], "accessors": [)" + accessors + "]}");
    ASSERT_EQ(Import("big.gltf"), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    const CDbScene scene = Read();

    std::vector<CTriangle> stored;
    const CDbNode& big = scene.hierarchy.at("big");
    if (c.pieces == 0)
    {
        ASSERT_EQ(scene.meshes.size(), 1u);
        EXPECT_EQ(scene.hierarchy.size(), 1u);
        EXPECT_EQ(big.meshName, "big");
        const CDbMesh& mesh = scene.meshes.at("big");
        EXPECT_EQ(mesh.faceCount, c.materials * c.faces);
        EXPECT_EQ(mesh.materialNames.size(), c.materials);
    }
    else
    {
        EXPECT_EQ(scene.meshes.size(), c.pieces);
        EXPECT_EQ(scene.hierarchy.size(), c.pieces + 1);
        EXPECT_EQ(big.meshName, "");
    }
    for (const auto& [key, mesh] : scene.meshes)
    {
        SCOPED_TRACE(key);
        const CDbNode& node = scene.hierarchy.at(key);
        EXPECT_EQ(node.meshName, key);
        if (c.pieces)
        {
            EXPECT_EQ(node.parentName, "big");
            EXPECT_EQ(key.rfind("big.part", 0), 0u);
        }
        std::set<u16> used(mesh.cornerVertices.begin(), mesh.cornerVertices.end());
        EXPECT_EQ(used.size(), mesh.vertexCount); // the upgrade keeps only the vertices faces use
        EXPECT_LE(mesh.faceCount, 21845u);
        EXPECT_LE(mesh.vertexCount, 65535u);
        EXPECT_LE(mesh.materialNames.size(), 255u);
        EXPECT_EQ(mesh.cornerOutputVertices.size(), mesh.cornerCount); // the upgrade's split stored
        for (u32 f = 0; f < mesh.faceCount; ++f)
            stored.push_back(Rounded(mesh.positions[mesh.cornerVertices[3 * f]],
                                     mesh.positions[mesh.cornerVertices[3 * f + 1]],
                                     mesh.positions[mesh.cornerVertices[3 * f + 2]]));
    }
    std::sort(expected.begin(), expected.end());
    std::sort(stored.begin(), stored.end());
    EXPECT_TRUE(stored == expected) << stored.size() << " of " << expected.size() << " triangles";
}

INSTANTIATE_TEST_SUITE_P(
    Limits, HdataImportLimitTest,
    ::testing::Values(LimitCase{"SeparateFacesAtTheLimit", 1, 0, 21845, true, 0},
                      LimitCase{"SeparateFacesOnePast", 1, 0, 21846, true, 2},
                      LimitCase{"SharedFacesAtTheLimit", 1, 1000, 21845, false, 0},
                      LimitCase{"SharedFacesOnePast", 1, 1000, 21846, false, 2},
                      LimitCase{"VerticesAtTheLimit", 1, 65535, 10, false, 0},
                      LimitCase{"VerticesOnePast", 1, 65536, 10, false, 1},
                      LimitCase{"FacesOfThreeMaterialsOnePast", 3, 1000, 7282, false, 2},
                      LimitCase{"VerticesOfFiveMaterialsAtTheLimit", 5, 13107, 10, false, 0},
                      LimitCase{"MaterialsAtTheLimit", 255, 257, 10, false, 0},
                      LimitCase{"MaterialsOnePast", 256, 5, 2, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The file's own nodes keep their keys: a piece's name that one of them
// already has is the piece's to change, wherever that node comes in the
// file (here after the node whose geometry is cut).
TEST_F(HdataImportTest, APiecesNameGivesWayToAnAuthorsNode)
{
    std::string obj = "o big\n";
    for (u32 k = 0; k < 21846; ++k)
        obj += "v " + std::to_string(k) + " 0 0\nv " + std::to_string(k) + " 1 0\nv " + std::to_string(k + 1) +
               " 0 0\nf -3 -2 -1\n";
    obj += "o big.part1\nv 0 0 5\nv 1 0 5\nv 0 1 5\nf -3 -2 -1\n";
    temp.Write("big.obj", obj);
    ASSERT_EQ(Import("big.obj"), 0) << err.str();
    const CDbScene scene = Read();
    const CDbNode& author = scene.hierarchy.at("big.part1");
    EXPECT_EQ(author.parentName, scene.hierarchy.at("big").parentName);
    EXPECT_EQ(scene.meshes.at("big.part1").faceCount, 1u);
    for (const char* piece : {"big.part1_2", "big.part2"})
    {
        SCOPED_TRACE(piece);
        ASSERT_EQ(scene.hierarchy.count(piece), 1u);
        EXPECT_EQ(scene.hierarchy.at(piece).parentName, "big");
        EXPECT_EQ(scene.hierarchy.at(piece).meshName, piece);
    }
    EXPECT_EQ(scene.meshes.at("big.part1_2").faceCount + scene.meshes.at("big.part2").faceCount, 21846u);
}

// Nothing of a failed import is left beside the output: no scene, no
// picture, no folder of the import's own.
void ExpectNothingWritten(const std::filesystem::path& outFolder)
{
    for (const auto& entry : std::filesystem::directory_iterator(outFolder))
        ADD_FAILURE() << "left behind: " << entry.path().filename().string();
}

// What an import run in a process of its own said: its end and its lines.
struct CForkedImport
{
    int status = 0; // as waitpid gives it
    std::string err;
};

// An import started in a forked process: its id and the pipe its lines
// come up.
struct CStartedImport
{
    pid_t pid = -1;
    int lines = -1;
};

// Starts the import of `in` into OUT (temp/out/scene.db) in a forked
// process, `before` called there first (its limits, its signal actions).
// The process leads a group of its own (the import's child joins it), and
// starts from the default actions of the stop signals, whatever the suite
// was started with: a run in the background ignores SIGINT, which the tool
// keeps ignoring.
CStartedImport StartForkedImport(const CTempFolder& temp, const std::string& in, const std::function<void()>& before)
{
    std::filesystem::create_directories(temp.path / "out");
    int pipe[2];
    EXPECT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(pipe[0]);
        ::setpgid(0, 0);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        before();
        std::ostringstream err;
        const int result = ImportDbScene((temp.path / in).string(), (temp.path / "out" / "scene.db").string(), err);
        const std::string lines = err.str();
        [[maybe_unused]] const ssize_t n = ::write(pipe[1], lines.data(), lines.size());
        ::_exit(result);
    }
    ::close(pipe[1]);
    return {child, pipe[0]};
}

// Its lines and its end, once it has ended. An import that has not ended
// within the bound (a few of a quad's lines take milliseconds, even under
// a sanitizer) fails the test and is killed with its group.
CForkedImport FinishForkedImport(const CStartedImport& started)
{
    constexpr auto kBound = std::chrono::seconds(60);
    CForkedImport run;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    bool killed = false;
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!killed && left.count() <= 0)
        {
            ADD_FAILURE() << "the import did not end within " << kBound.count() << " s: killed";
            ::kill(-started.pid, SIGKILL);
            ::kill(started.pid, SIGKILL);
            killed = true;
        }
        pollfd lines = {started.lines, POLLIN, 0};
        const int ready = ::poll(&lines, 1, killed ? -1 : int(std::max<long long>(left.count(), 1)));
        if (ready <= 0)
        {
            if (ready < 0 && errno != EINTR)
                break;
            continue;
        }
        const ssize_t n = ::read(started.lines, buffer, sizeof buffer);
        if (n > 0)
            run.err.append(buffer, std::size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(started.lines);
    while (::waitpid(started.pid, &run.status, 0) < 0 && errno == EINTR)
    {
    }
    return run;
}

CForkedImport ImportForked(const CTempFolder& temp, const std::string& in, const std::function<void()>& before)
{
    return FinishForkedImport(StartForkedImport(temp, in, before));
}

// A quad OBJ of one material with a 16 x 16 picture (a TGA of 1,042 bytes).
void QuadWithPicture(const CTempFolder& temp)
{
    temp.Write("quad.obj", "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                           "usemtl stone\nf 1/1 2/2 3/3\n");
    temp.Write("quad.mtl", "newmtl stone\nmap_Kd stone.png\n");
    ASSERT_TRUE(WritePngFile(temp.path / "stone.png", 16, 16, 4, [](u32 y, u8* row) {
        for (u32 x = 0; x < 64; ++x)
            row[x] = u8(x * 4 + y);
    }));
}

// OUT naming a folder is refused before anything beside it changes: the
// picture there keeps its bytes.
TEST_F(HdataImportTest, AnOutThatIsAFolderIsRefusedBeforeAnythingIsWritten)
{
    QuadWithPicture(temp);
    std::filesystem::create_directories(temp.path / "out" / "scene.db");
    temp.Write("out/stone.tga", "the author's own picture");
    EXPECT_EQ(Import("quad.obj"), 1);
    const std::string message = err.str();
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(message.find("scene.db"), std::string::npos) << message;
    std::ifstream kept(temp.path / "out" / "stone.tga", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()),
              "the author's own picture");
    EXPECT_TRUE(std::filesystem::is_directory(temp.path / "out" / "scene.db"));
}

// A full disk (a file size limit stands in for it) is told with the file the
// author asked for, not the import's private folder.
struct FullDiskCase
{
    const char* name;
    bool picture;
    const char* named; // the file the line names, in OUT's folder
};

class HdataImportFullDiskTest : public HdataImportTest, public ::testing::WithParamInterface<FullDiskCase>
{
};

TEST_P(HdataImportFullDiskTest, NamesTheFileBesideOut)
{
    if (GetParam().picture)
        QuadWithPicture(temp);
    else
        temp.Write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    const CForkedImport run = ImportForked(temp, "quad.obj", [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size = {200, 200}; // under the picture and the scene
        ::setrlimit(RLIMIT_FSIZE, &size);
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.err, "hdata: cannot write " + (temp.path / "out" / GetParam().named).string() + "\n");
    ExpectNothingWritten(temp.path / "out");
}

INSTANTIATE_TEST_SUITE_P(Files, HdataImportFullDiskTest,
                         ::testing::Values(FullDiskCase{"Picture", true, "stone.tga"},
                                           FullDiskCase{"Scene", false, "scene.db"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A caller that ignores SIGCHLD (whose children's statuses then vanish)
// still hears why the import's child died.
TEST_F(HdataImportTest, TheChildsDeathIsToldWhenTheCallerIgnoresChildSignals)
{
    std::ifstream fixture(std::string(HALCYTE_HDATA_FIXTURES) + "/obj-map-pr-crash.bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
    const std::size_t split = bytes.find('\0', 1);
    ASSERT_NE(split, std::string::npos);
    // The OBJ without its last line, a vertex of one number that the import
    // refuses before the library reads: the library dies on the MTL.
    const std::string obj = bytes.substr(1, split - 1);
    temp.Write("scene.obj", obj.substr(0, obj.rfind('\n') + 1));
    temp.Write("scene.mtl", bytes.substr(split + 1));
    const CForkedImport run = ImportForked(temp, "scene.obj", [] { std::signal(SIGCHLD, SIG_IGN); });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.err, "hdata: " + (temp.path / "scene.obj").string() +
                           ": the scene library died reading it (Segmentation fault)\n");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Under a memory limit of 400 MB the reading thread takes a smaller stack,
// and the note says so with the lowered cap on the hierarchy. (The
// sanitizers' shadow memory needs more address space than that.)
TEST_F(HdataImportTest, UnderAMemoryLimitTheImportTakesASmallerStackAndSaysSo)
{
    temp.Write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    const CForkedImport run = ImportForked(temp, "quad.obj", [] {
        const rlimit memory = {rlim_t(400000) << 10, rlim_t(400000) << 10};
        ::setrlimit(RLIMIT_AS, &memory);
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("under the memory limit, a reading stack of"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::exists(temp.path / "out" / "scene.db"));
}
#endif

// A stop signal that reaches the import's child as it is made, before it
// has its own actions (raised there by a fork handler), ends the child
// alone: it is not taken for the tool's stop.
TEST_F(HdataImportTest, AStopSignalToTheChildAsItIsMadeEndsTheChildOnly)
{
    temp.Write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    const CForkedImport run =
        ImportForked(temp, "quad.obj", [] { ::pthread_atfork(nullptr, nullptr, [] { ::raise(SIGTERM); }); });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.err, "hdata: " + (temp.path / "quad.obj").string() +
                           ": the scene library died reading it (" + ::strsignal(SIGTERM) + ")\n");
    ExpectNothingWritten(temp.path / "out");
}

// SIGTERM or SIGINT while the import's child reads (held opening a
// material file that is a pipe no one opens to write: once one does, the
// library takes it for an empty file and the import ends at once): sent
// to the tool, the private folder goes and the tool ends by that signal;
// sent to the child alone, the tool says the import died, with exit 1, and
// its folder goes too.
struct StopCase
{
    const char* name;
    int signal;
    bool toChild;
};

class HdataImportStopTest : public HdataImportTest, public ::testing::WithParamInterface<StopCase>
{
};

// The import's child of the tool `tool`, once one of its threads waits in
// an open (of the pipe: the child's other files are plain ones); 0 when
// none comes, -1 when the threads' system calls cannot be seen.
pid_t ChildWaitingInAnOpen(pid_t tool)
{
    for (int tries = 0; tries < 60000; ++tries, ::usleep(1000))
    {
        pid_t child = 0;
        std::ifstream("/proc/" + std::to_string(tool) + "/task/" + std::to_string(tool) + "/children") >> child;
        if (child <= 0)
            continue;
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/task", ec))
        {
            std::ifstream call(task.path() / "syscall");
            std::string number;
            if (!call.is_open())
                return -1;
            if (call >> number && (number == std::to_string(SYS_openat)
#ifdef SYS_open
                                   || number == std::to_string(SYS_open)
#endif
                                       ))
                return child;
        }
    }
    return 0;
}

TEST_P(HdataImportStopTest, RemovesThePrivateFolder)
{
    temp.Write("scene.obj", "mtllib scene.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    const std::filesystem::path fifo = temp.path / "scene.mtl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const CStartedImport tool = StartForkedImport(temp, "scene.obj", [] {});
    // The child waits opening the pipe: the tool is then waiting, its
    // folder made.
    const pid_t child = ChildWaitingInAnOpen(tool.pid);
    if (child < 0)
    {
        ::kill(tool.pid, SIGKILL);
        FinishForkedImport(tool);
        GTEST_SKIP() << "the system calls of the import's child cannot be seen (/proc/PID/task/TID/syscall)";
    }
    bool folder = false;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path / "out"))
        folder |= entry.path().filename().string().rfind(".hdata-import-", 0) == 0;
    EXPECT_TRUE(folder);
    EXPECT_GT(child, 0) << "the import never opened its material file";
    ::kill(child > 0 ? (GetParam().toChild ? child : tool.pid) : tool.pid, child > 0 ? GetParam().signal : SIGKILL);
    const CForkedImport run = FinishForkedImport(tool);
    const int status = run.status;
    if (GetParam().toChild)
    {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(run.err, "hdata: " + (temp.path / "scene.obj").string() + ": the scene library died reading it (" +
                             ::strsignal(GetParam().signal) + ")\n");
    }
    else
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal) << status;
    ExpectNothingWritten(temp.path / "out");
}

INSTANTIATE_TEST_SUITE_P(Signals, HdataImportStopTest,
                         ::testing::Values(StopCase{"TermToTheTool", SIGTERM, false},
                                           StopCase{"InterruptToTheTool", SIGINT, false},
                                           StopCase{"TermToTheChild", SIGTERM, true},
                                           StopCase{"InterruptToTheChild", SIGINT, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the formats the tool names are read: another is one line, whatever
// the library would make of it, under its own name or one of theirs (the
// library would pick its reader by the contents).
TEST_F(HdataImportTest, AFileOfAnotherFormatIsRefusedWithOneLine)
{
    const std::string off = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    temp.Write("cube.off", off);
    EXPECT_EQ(Import("cube.off"), 1);
    EXPECT_EQ(err.str(), "hdata: " + (temp.path / "cube.off").string() +
                             ": not a file db-import reads (.obj, .gltf, .glb)\n");
    ExpectNothingWritten(temp.path / "out");

    temp.Write("cube.gltf", off);
    EXPECT_EQ(Import("cube.gltf"), 1);
    const std::string message = err.str();
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    ExpectNothingWritten(temp.path / "out");
}

// What is written must be finite, not only what is read: a finite node
// matrix whose scale decomposes to infinity, a material's specular power or
// opacity that is not a number.
struct WrittenCase
{
    const char* name;
    bool gltf;
    const char* text; // the glTF node's placement, or the OBJ's material statements
    const char* line; // the end of the one line
};

class HdataImportWrittenNotFiniteTest : public HdataImportTest, public ::testing::WithParamInterface<WrittenCase>
{
};

TEST_P(HdataImportWrittenNotFiniteTest, IsRefusedWithOneLine)
{
    std::string file = "scene.obj";
    if (GetParam().gltf)
    {
        std::string scene = GltfScene();
        const std::string place = "\"translation\": [0, 2, 0]";
        scene.replace(scene.find(place), place.size(), GetParam().text);
        temp.Write(file = "scene.gltf", scene);
    }
    else
    {
        temp.Write("scene.obj", "mtllib scene.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl a\nf 1 2 3\n");
        temp.Write("scene.mtl", std::string("newmtl a\n") + GetParam().text);
    }
    EXPECT_EQ(Import(file), 1);
    EXPECT_EQ(err.str(), "hdata: " + (temp.path / file).string() + ": " + GetParam().line + "\n");
    ExpectNothingWritten(temp.path / "out");
}

INSTANTIATE_TEST_SUITE_P(
    Values, HdataImportWrittenNotFiniteTest,
    ::testing::Values(WrittenCase{"HugeScale", true, "\"scale\": [3e19, 3e19, 3e19]",
                                  "a coordinate that is not a finite number in the placement of the node wall"},
                      WrittenCase{"PowerNotANumber", false, "Ns nan\n",
                                  "a value that is not a finite number in the material a"},
                      WrittenCase{"OpacityNotANumber", false, "d nan\n",
                                  "a value that is not a finite number in the material a"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two materials whose keys differ only in case ("Wood", "wood") keep their
// own pictures: the engine finds a picture by its name in any case, so the
// second is written under a name of its own.
TEST_F(HdataImportTest, MaterialsOfNamesDifferingInCaseKeepTheirOwnPictures)
{
    temp.Write("quad.obj", "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                           "usemtl Wood\nf 1/1 2/2 3/3\nusemtl wood\nf 1/1 3/3 2/2\n");
    temp.Write("quad.mtl", "newmtl Wood\nmap_Kd dark.png\nnewmtl wood\nmap_Kd light.png\n");
    for (const auto& [name, grey] : {std::pair<const char*, u8>{"dark.png", 20}, {"light.png", 230}})
    {
        const u8 value = grey;
        ASSERT_TRUE(WritePngFile(temp.path / name, 1, 1, 3, [value](u32, u8* row) { std::fill(row, row + 3, value); }));
    }
    ASSERT_EQ(Import("quad.obj"), 0) << err.str();
    const CDbScene scene = Read();
    const std::string dark = scene.materials.at("Wood").TextureName();
    const std::string light = scene.materials.at("wood").TextureName();
    EXPECT_EQ(dark, "Wood.tga");
    EXPECT_EQ(light, "wood_2.tga");
    EXPECT_EQ(u8(ReadTga(temp.path / "out" / dark).bgra[0]), 20);
    EXPECT_EQ(u8(ReadTga(temp.path / "out" / light).bgra[0]), 230);
}

// The scene library's quiet repairs are the file's faults or notes: faces
// whose indexes are out of range (it drops them), an OBJ vertex of two
// numbers (its read fails far from the line), a material file that is not
// there (its materials keep no texture).
//
// A face whose index is out of range: the line names its mesh (in one line
// whatever its name holds), wherever the indexes lie: inside the .gltf, in
// a file beside it, in a .glb's binary chunk; an index of the vertex count
// (one past the last vertex) as one far past it.
struct OutOfRangeCase
{
    const char* name;
    const char* meshName; // "" for none
    const char* form;     // "inside", "beside", "glb" or "glb-zeros" (its JSON padded with zero bytes)
    const char* mesh;     // as the line names it
    u16 index = 7;        // the last face's last index, of the quad's 4 vertices
};

class HdataImportOutOfRangeTest : public HdataImportTest, public ::testing::WithParamInterface<OutOfRangeCase>
{
};

TEST_P(HdataImportOutOfRangeTest, FacesOfIndexesOutOfRangeAreRefusedNamingTheMesh)
{
    const OutOfRangeCase& c = GetParam();
    std::string scene = GltfScene();
    std::string buffer;
    Floats(buffer, {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0});
    for (u16 i : {u16(0), u16(1), u16(2), u16(0), u16(2), c.index})
        buffer.append(reinterpret_cast<const char*>(&i), 2);
    const std::size_t uri = scene.find(", \"uri\": \"data:");
    scene.erase(uri, scene.find('"', scene.find("base64,")) + 1 - uri);
    const std::string form = c.form;
    if (form == "inside")
        scene.insert(uri, ", \"uri\": \"data:application/octet-stream;base64," + Base64(buffer) + "\"");
    if (form == "beside")
    {
        scene.insert(uri, ", \"uri\": \"wall.bin\"");
        temp.Write("wall.bin", buffer);
    }
    if (*c.meshName)
        scene.replace(scene.find("\"meshes\": [{"), 12, std::string("\"meshes\": [{\"name\": \"") + c.meshName + "\", ");
    std::string file = "scene.gltf";
    if (form == "glb" || form == "glb-zeros")
    {
        const auto chunk = [](std::string bytes, u32 type, char pad) {
            while (bytes.size() % 4)
                bytes += pad;
            std::string out;
            const u32 head[2] = {u32(bytes.size()), type};
            out.append(reinterpret_cast<const char*>(head), 8);
            return out + bytes;
        };
        const bool zeros = form == "glb-zeros";
        const std::string chunks = chunk(zeros ? scene + std::string(4, '\0') : scene, 0x4E4F534A, zeros ? '\0' : ' ') +
                                   chunk(buffer, 0x004E4942, '\0');
        const u32 head[3] = {0x46546C67, 2, u32(12 + chunks.size())};
        temp.Write(file = "scene.glb", std::string(reinterpret_cast<const char*>(head), 12) + chunks);
    }
    else
        temp.Write(file, scene);
    Picture("paint.png");
    EXPECT_EQ(Import(file), 1);
    EXPECT_EQ(err.str(), "hdata: " + (temp.path / file).string() + ": the mesh " + c.mesh +
                             ": faces whose vertex indexes are out of range\n");
    ExpectNothingWritten(temp.path / "out");
}

INSTANTIATE_TEST_SUITE_P(Buffers, HdataImportOutOfRangeTest,
                         ::testing::Values(OutOfRangeCase{"Inside", "", "inside", "0 (no name)"},
                                           OutOfRangeCase{"Beside", "wall\\n\\u00e9", "beside", "wall \xc3\xa9"},
                                           OutOfRangeCase{"Glb", "Wall", "glb", "Wall"},
                                           OutOfRangeCase{"GlbPaddedWithZeros", "Wall", "glb-zeros", "Wall"},
                                           OutOfRangeCase{"InsideAtTheCount", "", "inside", "0 (no name)", 4},
                                           OutOfRangeCase{"GlbAtTheCount", "Wall", "glb", "Wall", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The OBJ's lines are read before the scene library, which passes over
// what it does not read and names no line: each line it would misread is
// refused by its number and cause, and nothing is written.
struct ObjLineCase
{
    const char* name;
    std::string lines; // after three vertices (lines 1 to 3)
    const char* line;  // what follows "FILE: "
};

class HdataImportObjLineTest : public HdataImportTest, public ::testing::WithParamInterface<ObjLineCase>
{
};

TEST_P(HdataImportObjLineTest, IsRefusedNamingTheLineAndItsCause)
{
    temp.Write("bad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\n" + GetParam().lines);
    EXPECT_EQ(Import("bad.obj"), 1);
    EXPECT_EQ(err.str(), "hdata: " + (temp.path / "bad.obj").string() + ": " + GetParam().line + "\n");
    ExpectNothingWritten(temp.path / "out");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HdataImportObjLineTest,
    ::testing::Values(
        ObjLineCase{"AWordForACoordinate", "v 0 0 x\nf 1 2 3\n", "line 4: \"x\" is not a number"},
        ObjLineCase{"AVertexOfTwoNumbers", "v 1 0\nf 1 2 3\n",
                    "line 4: a vertex of 2 numbers (x y z, then w or r g b)"},
        ObjLineCase{"AVertexOfSevenNumbers", "v 1 0 0 1 1 1 1\nf 1 2 3\n",
                    "line 4: a vertex of 7 numbers (x y z, then w or r g b)"},
        ObjLineCase{"ANumberFromItsPoint", "v .5 0 0\nf 1 2 3\n",
                    "line 4: \".5\": the scene library reads no number that begins with its point (0.5)"},
        ObjLineCase{"ANumberPastAFloat", "vt 1e39 0\nf 1/1 2/1 3/1\n", "line 4: \"1e39\" is not a finite number"},
        ObjLineCase{"ATextureCoordinateOfOneNumber", "vt 0\nf 1/1 2/1 3/1\n",
                    "line 4: a texture coordinate of 1 number (u v, then w)"},
        ObjLineCase{"ANormalOfFourNumbers", "vn 0 0 1 1\nf 1//1 2//1 3//1\n",
                    "line 4: a normal of 4 numbers (x y z)"},
        ObjLineCase{"AFacePastTheVertices", "f 1 2 4\n", "line 4: a face names vertex 4, past the file's 3 vertices"},
        ObjLineCase{"AFaceBackPastTheVertices", "f -1 -2 -4\n",
                    "line 4: a face names vertex -4, back past the 3 vertices before it"},
        ObjLineCase{"AFaceOfVertexZero", "f 0 1 2\n",
                    "line 4: a face names vertex 0 (they count from 1, or back from -1)"},
        ObjLineCase{"AFacePastTheTextureCoordinates", "vt 0 0\nf 1/1 2/1 3/2\n",
                    "line 5: a face names texture coordinate 2, past the file's 1 texture coordinates"},
        ObjLineCase{"AFacePastTheNormals", "vn 0 0 1\nf 1//1 2//1 3//2\n",
                    "line 5: a face names normal 2, past the file's 1 normals"},
        ObjLineCase{"AFaceOfTwoVertices", "f 1 2\n", "line 4: a face of 2 vertices (3 or more)"},
        ObjLineCase{"AFaceOfASignedIndex", "f 1 2 +3\n",
                    "line 4: \"+3\" is no vertex of a face (v, v/vt, v//vn or v/vt/vn)"},
        ObjLineCase{"AFaceOfFourParts", "f 1/1/1/1 2 3\n",
                    "line 4: \"1/1/1/1\" is no vertex of a face (v, v/vt, v//vn or v/vt/vn)"},
        ObjLineCase{"ALineOfOneVertex", "f 1 2 3\nl 1\n", "line 5: a line of 1 vertex (2 or more)"},
        ObjLineCase{"AMistypedKeyword", "f 1 2 3\nfx 1 2 3\n", "line 5: \"fx\" is no OBJ statement"},
        ObjLineCase{"AKeywordInCapitals", "F 1 2 3\n", "line 4: \"F\" is no OBJ statement"},
        ObjLineCase{"AFreeFormStatementTheLibraryMisreads", "f 1 2 3\nlod 1\n",
                    "line 5: \"lod\" is a free-form statement db-import does not read (the scene library takes it "
                    "for a line)"},
        ObjLineCase{"AnIndentedStatement", "f 1 2 3\n  v 0 1 0\n",
                    "line 5: blanks before the statement (the scene library would pass over the line)"},
        // The library passes over a free-form block whole, up to the "end"
        // that opens a line: what the import reads is lost within one.
        ObjLineCase{"AFaceWithinAFreeFormBlock", "cstype bspline\ncurv 0 1 1 2\nf 1 2 3\nend\n",
                    "line 6: \"f\" within a free-form block (cstype to end), which the scene library passes over"},
        ObjLineCase{"AFreeFormBlockWithoutItsEnd", "f 1 2 3\ncstype bspline\ncurv 0 1 1 2\nusemtl a\nf 1 2 3\n",
                    "line 7: \"usemtl\" within a free-form block (cstype to end), which the scene library passes "
                    "over"},
        ObjLineCase{"AFreeFormBlockEndedAfterBlanks", "cstype bspline\n end\nf 1 2 3\n",
                    "line 5: blanks before the statement (the scene library would pass over the line)"},
        ObjLineCase{"AFreeFormStatementOutsideItsBlock", "cstype bspline\nend\nparm u 0 1\nf 1 2 3\n",
                    "line 6: \"parm\" is a free-form statement db-import does not read (the scene library takes "
                    "it for a point)"},
        // A statement that a backslash continues is named by its first line.
        ObjLineCase{"AContinuedFace", "f 1 2 \\\n 4\n", "line 4: a face names vertex 4, past the file's 3 vertices"},
        ObjLineCase{"AContinuedFaceAfterAContinuedOne", "f 1 \\\n2 3\nf 1 2 \\\n4\n",
                    "line 6: a face names vertex 4, past the file's 3 vertices"},
        // Lines end with LF, CR LF or a lone CR, as the library reads them.
        ObjLineCase{"LinesEndedByALoneCarriageReturn", "f 1 2 3\rf 1 \\\r2 4\r",
                    "line 5: a face names vertex 4, past the file's 3 vertices"},
        ObjLineCase{"LinesEndedByCarriageReturnAndLineFeed", "f 1 2 3\r\n\r\nf 1 2 4\r\n",
                    "line 6: a face names vertex 4, past the file's 3 vertices"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HdataImportTest, AByteOrderMarkBeforeAnObjIsNamed)
{
    temp.Write("bad.obj", "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    EXPECT_EQ(Import("bad.obj"), 1);
    EXPECT_EQ(err.str(), "hdata: " + (temp.path / "bad.obj").string() +
                             ": line 1: a UTF-8 byte-order mark, which the scene library does not read past\n");
}

// What the OBJ may hold that the library reads as written: indexes ahead
// of their vertices or counted back, empty texture and normal parts, the
// old face keyword, a continued line, comments and the statements it
// passes over.
TEST_F(HdataImportTest, ObjLinesTheLibraryReadsAsWrittenAreTaken)
{
    temp.Write("good.obj", "# a quad\r\nf 1 2 3\r\nv 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 0\r\nvt 0 0\r\n"
                           "vn 0 0 1\r\nfo -4/1/1 -2/-1/-1 \\\r\n -1// \r\ng a b\r\ns off\r\no quad\r\nvp 0.5\r\n"
                           "cstype bspline\r\ndeg 3\r\ncurv 0 1 1 2\r\nparm u 0 0 1 1\r\n  lod 1\r\nend\r\n"
                           "f\t1/\t2/1\t4/1/1\r\n");
    ASSERT_EQ(Import("good.obj"), 0) << err.str();
    auto faces = [&]
    {
        std::size_t count = 0;
        for (const auto& [name, mesh] : Read().meshes)
            count += mesh.faceCount;
        return count;
    };
    EXPECT_EQ(faces(), 3u);
    // Lines ended by a lone CR, as an old editor writes them.
    temp.Write("good.obj", "v 0 0 0\rv 1 0 0\rv 1 1 0\rf 1 2 3\r");
    ASSERT_EQ(Import("good.obj"), 0) << err.str();
    EXPECT_EQ(faces(), 1u);
    // A byte-order mark before a comment or an empty line: the library
    // passes over that line, as it would without the mark.
    for (const char* first : {"\xEF\xBB\xBF# exported\n", "\xEF\xBB\xBF\n"})
    {
        temp.Write("good.obj", std::string(first) + "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
        ASSERT_EQ(Import("good.obj"), 0) << err.str();
        EXPECT_EQ(faces(), 1u);
    }
}

// A glTF whose JSON does not read is named by its line and cause, not only
// as a file no reader takes.
struct GltfJsonCase
{
    const char* name;
    bool glb;
    std::string json;
    std::string line;
};

// "line N: " for the line the text ends on.
std::string LastLine(const std::string& text)
{
    return "line " + std::to_string(std::count(text.begin(), text.end(), '\n') + 1) + ": ";
}

class HdataImportGltfJsonTest : public HdataImportTest, public ::testing::WithParamInterface<GltfJsonCase>
{
};

TEST_P(HdataImportGltfJsonTest, IsNamedByItsLineAndCause)
{
    const GltfJsonCase& c = GetParam();
    std::string file = c.glb ? "bad.glb" : "bad.gltf";
    if (c.glb)
    {
        std::string json = c.json;
        while (json.size() % 4)
            json += ' ';
        const u32 head[5] = {0x46546C67, 2, u32(20 + json.size()), u32(json.size()), 0x4E4F534A};
        temp.Write(file, std::string(reinterpret_cast<const char*>(head), 20) + json);
    }
    else
        temp.Write(file, c.json);
    EXPECT_EQ(Import(file), 1);
    EXPECT_EQ(err.str(), "hdata: " + (temp.path / file).string() + ": " + c.line + "\n");
    ExpectNothingWritten(temp.path / "out");
}

INSTANTIATE_TEST_SUITE_P(
    Files, HdataImportGltfJsonTest,
    ::testing::Values(GltfJsonCase{"Cut", false, GltfScene().substr(0, GltfScene().find("\"accessors\"")),
                                   LastLine(GltfScene().substr(0, GltfScene().find("\"accessors\""))) +
                                       "the text ends inside an object"},
                      GltfJsonCase{"TextAfterTheValue", false, GltfScene() + "\nmore",
                                   LastLine(GltfScene() + "\n") + "text after the value"},
                      GltfJsonCase{"CutInABinaryFile", true, "{\"asset\": {\"version\": \"2.0\"}, \"scenes\": [",
                                   "the JSON chunk: line 1: the text ends inside an array"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HdataImportTest, AMissingMaterialFileIsNoted)
{
    temp.Write("quad.obj", "mtllib gone.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl a\nf 1 2 3\n");
    ASSERT_EQ(Import("quad.obj"), 0) << err.str();
    EXPECT_EQ(err.str(), "hdata: quad.obj: the material file gone.mtl left out: no such file (its materials keep no "
                         "texture)\n");

    // The scene library reads the OBJ's own name's material file instead.
    temp.Write("quad.mtl", "newmtl a\nKd 1 0 0\n");
    ASSERT_EQ(Import("quad.obj"), 0) << err.str();
    EXPECT_EQ(err.str(), "hdata: quad.obj: the material file gone.mtl left out: no such file (quad.mtl read in its "
                         "place)\n");
    EXPECT_EQ(Read().materials.at("a").colours[1].value, 0xFFFF0000u);
}

// A fuzz input (a form byte 0 for OBJ, the OBJ, a zero byte, its material
// file): an OBJ whose material file holds zero bytes and a "map_Pr"
// statement among "mtllib" lines, on which the scene library writes through
// a bad pointer. The library's death is a failed import of one line.
TEST_F(HdataImportTest, ASceneTheLibraryDiesReadingIsOneLineAndNothingWritten)
{
    std::ifstream fixture(std::string(HALCYTE_HDATA_FIXTURES) + "/obj-map-pr-crash.bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 2u);
    ASSERT_EQ(bytes[0], '\0');
    const std::size_t split = bytes.find('\0', 1);
    ASSERT_NE(split, std::string::npos);
    // The OBJ without its last line, a vertex of one number that the import
    // refuses before the library reads: the library dies on the MTL.
    const std::string obj = bytes.substr(1, split - 1);
    temp.Write("scene.obj", obj.substr(0, obj.rfind('\n') + 1));
    temp.Write("scene.mtl", bytes.substr(split + 1));
    EXPECT_EQ(Import("scene.obj"), 1);
    EXPECT_EQ(err.str(), "hdata: " + (temp.path / "scene.obj").string() +
                             ": the scene library died reading it (Segmentation fault)\n");
    ExpectNothingWritten(temp.path / "out");
}

// A glTF scene of one chain of `depth` nodes, the deepest holding a
// triangle.
std::string GltfChain(u32 depth)
{
    std::string buffer;
    Floats(buffer, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    std::string nodes;
    for (u32 i = 0; i + 1 < depth; ++i)
        nodes += "{\"children\": [" + std::to_string(i + 1) + "]},";
    nodes += "{\"name\": \"leaf\", \"mesh\": 0}";
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [)" + nodes +
           R"(], "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
  "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64,)" +
           Base64(buffer) + R"("}],
  "bufferViews": [{"buffer": 0, "byteLength": 36}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]}]
})";
}

// The import takes hierarchies of up to kMaxImportDepth levels; a deeper
// one (20,000 levels overflowed the stack in the library's recursion) is
// refused with one line.
class HdataImportDepthTest : public HdataImportTest, public ::testing::WithParamInterface<u32>
{
};

TEST_P(HdataImportDepthTest, AHierarchyUpToTheLimitIsTakenADeeperOneRefused)
{
    const u32 depth = GetParam();
    temp.Write("chain.gltf", GltfChain(depth));
    const int result = Import("chain.gltf");
    if (depth <= kMaxImportDepth)
    {
        ASSERT_EQ(result, 0) << err.str();
        const CDbScene scene = Read();
        EXPECT_EQ(scene.hierarchy.size(), depth);
        EXPECT_EQ(scene.hierarchy.at("leaf").meshName, "leaf");
        return;
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(err.str(), "hdata: " + (temp.path / "chain.gltf").string() + ": a hierarchy of more than " +
                             std::to_string(kMaxImportDepth) + " levels\n");
    ExpectNothingWritten(temp.path / "out");
}

INSTANTIATE_TEST_SUITE_P(Levels, HdataImportDepthTest, ::testing::Values(kMaxImportDepth, kMaxImportDepth + 1, 20000u));

TEST_F(HdataImportTest, UsageStatesTheDepthLimit)
{
    const char* argv[] = {"hdata", "db-import"};
    EXPECT_EQ(RunHdata(2, argv, out, err), 2);
    EXPECT_NE(err.str().find("more than " + std::to_string(kMaxImportDepth) + " levels is refused"), std::string::npos)
        << err.str();
}
} // namespace

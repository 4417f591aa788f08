#include "hpano/Hpano.h"

#include "files/TempFolder.h"
#include "graphics/DirectFiles.h"
#include "panorama/PanoramaFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace
{
class HpanoTest : public ::testing::Test
{
public:
    int Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "hpano");
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        out.str("");
        err.str("");
        return RunHpano(int(argv.size()), argv.data(), out, err);
    }
    void WriteFile(const std::string& relative, const std::vector<u8>& bytes)
    {
        temp.Write(relative, std::string(bytes.begin(), bytes.end()));
    }
    std::string Read(const std::string& relative)
    {
        std::ifstream in(temp.path / relative, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Six faces of 16 × 16 in cube-face order, one colour each.
    std::vector<std::string> Faces(u32 size = 16)
    {
        std::vector<std::string> names;
        for (u32 k = 0; k < 6; ++k)
        {
            const std::string name = "face" + std::to_string(k) + ".jpg";
            WriteFile(name, SolidJpeg(size, size, kFaceColours[k]));
            names.push_back(temp / name);
        }
        return names;
    }
    std::vector<std::string> PackArgs(const std::vector<std::string>& faces)
    {
        std::vector<std::string> args = {"pack", temp / "out/pano.jp6"};
        args.insert(args.end(), faces.begin(), faces.end());
        return args;
    }
    // Only the names given, nothing the tool left behind.
    std::vector<std::string> Listing(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(temp.path / folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    CTempFolder temp;
    std::ostringstream out, err;
};
} // namespace

TEST_F(HpanoTest, PackInfoAndUnpackGoRoundTheCube)
{
    std::filesystem::create_directories(temp.path / "out");
    ASSERT_EQ(Run(PackArgs(Faces())), 0) << err.str();
    EXPECT_EQ(Listing("out"), (std::vector<std::string>{"pano.jp6"}));

    ASSERT_EQ(Run({"info", temp / "out/pano.jp6"}), 0) << err.str();
    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "version 0x20001");
    std::getline(lines, line);
    EXPECT_EQ(line, "face size 16x16");
    const u32 positionOfCube[6] = {2, 0, 5, 1, 3, 4};
    for (u32 k = 0; k < 6; ++k)
    {
        std::getline(lines, line);
        const std::string start =
            "face " + std::to_string(k) + ": position " + std::to_string(positionOfCube[k]) + ", offset ";
        EXPECT_EQ(line.substr(0, start.size()), start) << line;
        const u32 bit = 1u << positionOfCube[k];
        char flags[32];
        std::snprintf(flags, sizeof flags, ", flags 0x%x", 0x40 | bit);
        EXPECT_NE(line.find(flags), std::string::npos) << line;
    }

    ASSERT_EQ(Run({"unpack", temp / "out/pano.jp6", temp / "faces"}), 0) << err.str();
    EXPECT_EQ(Listing("faces"), (std::vector<std::string>{"face0.ppm", "face1.ppm", "face2.ppm", "face3.ppm",
                                                          "face4.ppm", "face5.ppm"}));
    for (u32 k = 0; k < 6; ++k)
    {
        const std::string ppm = Read("faces/face" + std::to_string(k) + ".ppm");
        const std::string header = "P6\n16 16\n255\n";
        ASSERT_EQ(ppm.size(), header.size() + 16 * 16 * 3);
        EXPECT_EQ(ppm.substr(0, header.size()), header);
        const u8 rgb[3] = {u8(ppm[header.size()]), u8(ppm[header.size() + 1]), u8(ppm[header.size() + 2])};
        const u8 bgr[3] = {rgb[2], rgb[1], rgb[0]};
        EXPECT_TRUE(NearColour(bgr, kFaceColours[k])) << k;
    }
}

struct BadRun
{
    const char* name;
    std::function<std::vector<std::string>(HpanoTest&)> args;
};

class HpanoBadInputTest : public HpanoTest, public ::testing::WithParamInterface<BadRun>
{
};

// One line on the error stream, exit code 1, and nothing written.
TEST_P(HpanoBadInputTest, SaysWhyInOneLine)
{
    std::filesystem::create_directories(temp.path / "out");
    const std::vector<std::string> args = GetParam().args(*this);
    EXPECT_EQ(Run(args), 1) << err.str();
    const std::string text = err.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.rfind("hpano: ", 0), 0u) << text;
    EXPECT_TRUE(Listing("out").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HpanoBadInputTest,
    ::testing::Values(
        BadRun{"FacesOfTwoSizes",
               [](HpanoTest& t)
               {
                   auto faces = t.Faces();
                   t.WriteFile("face4.jpg", SolidJpeg(8, 8, 0));
                   return t.PackArgs(faces);
               }},
        BadRun{"NotSquare",
               [](HpanoTest& t)
               {
                   auto faces = t.Faces();
                   t.WriteFile("face0.jpg", SolidJpeg(16, 8, 0));
                   return t.PackArgs(faces);
               }},
        BadRun{"NotAJpeg",
               [](HpanoTest& t)
               {
                   auto faces = t.Faces();
                   t.WriteFile("face2.jpg", {'n', 'o', 'p', 'e'});
                   return t.PackArgs(faces);
               }},
        BadRun{"MissingFace",
               [](HpanoTest& t)
               {
                   auto faces = t.Faces();
                   faces[5] = t.temp / "absent.jpg";
                   return t.PackArgs(faces);
               }},
        BadRun{"UnpackDamaged",
               [](HpanoTest& t)
               {
                   t.WriteFile("bad.jp6", {'J', 'P', '6', 0, 1, 0, 2, 0});
                   return std::vector<std::string>{"unpack", t.temp / "bad.jp6", t.temp / "out"};
               }},
        BadRun{"UnpackFaceThatDoesNotDecode",
               [](HpanoTest& t)
               {
                   // Cube face 0 decodes; cube face 1 (position 0) is a
                   // JPEG of another size.
                   std::vector<std::vector<u8>> faces;
                   for (u32 p = 0; p < 6; ++p)
                       faces.push_back(SolidJpeg(p == 0 ? 8 : 16, p == 0 ? 8 : 16, 0x808080));
                   t.WriteFile("odd.jp6", BuildVersion2(0x20000, 16, 16, faces));
                   return std::vector<std::string>{"unpack", t.temp / "odd.jp6", t.temp / "out"};
               }},
        BadRun{"InfoMissing",
               [](HpanoTest& t) {
                   return std::vector<std::string>{"info", t.temp / "absent.jp6"};
               }}),
    [](const auto& info) { return std::string(info.param.name); });

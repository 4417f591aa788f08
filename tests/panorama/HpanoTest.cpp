/*
 * Drives the hpano command in the test process: a fixture hands an argument list to RunHpano,
 * catches both streams and keeps the files in a temporary folder. Solid-colour JPEG faces go
 * through pack, and the resulting panorama feeds info, unpack and render, so a colour in the
 * output tells which cube face it came from. Further suites take tables of cases whose builders
 * call back into the fixture to prepare files, covering the order of file steps, leftovers of
 * killed runs and refused input. The last part leaves the command aside and feeds small PNGs,
 * written through libpng, to the PNG reader directly.
 */
#include "hpano/Hpano.h"

#include "common/FileSteps.h"
#include "files/PlantedLinks.h"
#include "files/TempFolder.h"
#include "graphics/DirectFiles.h"
#include "host/Jpeg.h"
#include "panorama/PanoramaFiles.h"

#include "panorama/WarpRasterizer.h"
#include "platform/Processor.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>

namespace
{
// The members are public because the builders in the case tables are lambdas outside the class:
// they receive an HpanoTest& and call Faces, PackArgs or temp on it.
class HpanoTest : public ::testing::Test
{
public:
    // Takes the arguments by value so that the program name can go in front. Both streams are
    // emptied first, so out and err tell of the latest run only; a test has to check them before
    // it calls Run again.
    int Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "hpano");
        // The pointers borrow the text of args, which must not change once this loop has begun: a
        // reallocation would leave them dangling.
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        out.str("");
        err.str("");
        return RunHpano(int(argv.size()), argv.data(), out, err);
    }
    // The string is built from a pair of iterators, so zero bytes inside a JPEG or a header do not
    // end it early.
    void WriteFile(const std::string& relative, const std::vector<u8>& bytes)
    {
        temp.Write(relative, std::string(bytes.begin(), bytes.end()));
    }
    // A file that cannot be opened reads as an empty string, not as an error. A test that compares
    // two readings must therefore make sure that one of them is not empty.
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
        // The names depend on the face number alone, so a second call overwrites the same six
        // files, and a case may replace one of them afterwards while the returned list stays
        // valid.
        std::vector<std::string> names;
        for (u32 k = 0; k < 6; ++k)
        {
            const std::string name = "face" + std::to_string(k) + ".jpg";
            WriteFile(name, SolidJpeg(size, size, kFaceColours[k]));
            names.push_back(temp / name);
        }
        return names;
    }
    // The output comes first, then the faces in cube order. The out folder is not made here: each
    // test that packs into it creates it beforehand.
    std::vector<std::string> PackArgs(const std::vector<std::string>& faces)
    {
        std::vector<std::string> args = {"pack", temp / "out/pano.jp6"};
        args.insert(args.end(), faces.begin(), faces.end());
        return args;
    }
    // A panorama of Faces() beside the output folder.
    std::string PackBeside()
    {
        // The panorama stays outside out, so that a listing of out shows only what the run under
        // test wrote there. The check below is an EXPECT because an ASSERT cannot be used in a
        // function that returns a value.
        std::vector<std::string> args = {"pack", temp / "pano.jp6"};
        const std::vector<std::string> faces = Faces();
        args.insert(args.end(), faces.begin(), faces.end());
        EXPECT_EQ(Run(args), 0) << err.str();
        return temp / "pano.jp6";
    }
    // A render of IN into out/f.png; later options replace earlier ones.
    std::vector<std::string> RenderArgs(const std::string& in, std::vector<std::string> extra = {})
    {
        // The field of view stands last on purpose: a case that drops the final two strings gets a
        // command without it. Options in extra follow the defaults, so {"--fov", "180"} leaves
        // both 90 and 180 in the list and the later one counts.
        std::vector<std::string> args = {
            "render", in, temp / "out/f.png", "--size", "8x8", "--yaw", "0", "--pitch", "0", "--fov", "90"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // Only the names given, nothing the tool left behind.
    std::vector<std::string> Listing(const std::string& folder)
    {
        // A directory iterator gives no fixed order, hence the sort. Names with a leading dot are
        // listed too, so a forgotten work folder makes a comparison fail. A folder that does not
        // exist throws.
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
    // Pack is given an existing folder for its output; the folder that unpack writes to further
    // down is not prepared by the test.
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
    // Indexed by cube face, the value is the position in the file. Cube face 0 lies at position 2,
    // so its line must begin with "face 0: position 2, offset ".
    const u32 positionOfCube[6] = {2, 0, 5, 1, 3, 4};
    for (u32 k = 0; k < 6; ++k)
    {
        std::getline(lines, line);
        // Only the start of the line is compared, since the offset and size after it depend on how
        // long the encoded JPEGs are.
        const std::string start =
            "face " + std::to_string(k) + ": position " + std::to_string(positionOfCube[k]) + ", offset ";
        EXPECT_EQ(line.substr(0, start.size()), start) << line;
        // The face bit follows the position, not the cube face: cube face 2 at position 5 has the
        // bit 0x20, and with 0x40 for its JPEG the line shows flags 0x60.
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
        // The exact size proves that nothing follows the pixels: 13 bytes of header and 16 * 16 *
        // 3 = 768 of colour make 781. It also makes the indexing below valid, hence ASSERT.
        ASSERT_EQ(ppm.size(), header.size() + 16 * 16 * 3);
        EXPECT_EQ(ppm.substr(0, header.size()), header);
        const u8 rgb[3] = {u8(ppm[header.size()]), u8(ppm[header.size() + 1]), u8(ppm[header.size() + 2])};
        // A PPM holds red first, while NearColour is given blue first, as the pixels of a 24-bit
        // image lie in memory. The comparison is a near one because JPEG does not keep colours
        // exactly.
        const u8 bgr[3] = {rgb[2], rgb[1], rgb[0]};
        EXPECT_TRUE(NearColour(bgr, kFaceColours[k])) << k;
    }
}

// In a folder that another user can write to, what that user plants first
// is never used: links at the names beside each output (OUT.part, OUT.tmp,
// OUT itself) and folders or links at the working folder's names of the
// former scheme (.hpano-PID-N) are left alone, the outputs take their places.
TEST_F(HpanoTest, WhatAnotherUserPlantsBesideTheOutputsIsNotUsed)
{
    namespace fs = std::filesystem;
    fs::create_directories(temp.path / "out");
    fs::create_directories(temp.path / "theirs");
    // RunHpano runs inside this process, so getpid() here is the number that the tool itself would
    // see. The links cover N from 0 to 63, and each leads into theirs, where anything created
    // through them would show.
    for (int n = 0; n < 64; ++n)
        fs::create_directory_symlink(temp.path / "theirs",
                                     temp.path / "out" / (".hpano-" + std::to_string(getpid()) + "-" + std::to_string(n)));
    {
        // The links must be in place before the run and are checked right after it, within the
        // same scope; the two commands further down get links of their own.
        const CPlantedLinks links(temp.path / "out/pano.jp6", temp.path / "victim");
        ASSERT_EQ(Run(PackArgs(Faces())), 0) << err.str();
        links.ExpectUntouched();
    }
    EXPECT_TRUE(fs::is_empty(temp.path / "theirs")) << "a folder made by someone else was used";

    // The folder is made ahead of unpack here, since links can only be planted beside face0.ppm in
    // a folder that exists.
    fs::create_directories(temp.path / "faces");
    {
        const CPlantedLinks links(temp.path / "faces/face0.ppm", temp.path / "victim");
        ASSERT_EQ(Run({"unpack", temp / "out/pano.jp6", temp / "faces"}), 0) << err.str();
        links.ExpectUntouched();
        // Read follows links, so the full 781 bytes show that the name now leads to a complete
        // picture.
        EXPECT_EQ(Read("faces/face0.ppm").size(), std::string("P6\n16 16\n255\n").size() + 16 * 16 * 3);
    }
    const CPlantedLinks links(temp.path / "out/f.png", temp.path / "victim");
    ASSERT_EQ(Run(RenderArgs(temp / "out/pano.jp6")), 0) << err.str();
    links.ExpectUntouched();
}

// What a power cut leaves of an output the tool answered 0 for is whole:
// each output is synced before it is renamed into place and its folder
// after, and a sync that fails fails the tool, the previous output kept.
struct OutputCase
{
    // Becomes the last part of the test's name and is what PrintTo shows in a failure message.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the fixture
    // and the path of a ready panorama reach them as parameters.
    std::vector<std::string> (*args)(HpanoTest& t, const std::string& pano);
    const char* output; // beside temp
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OutputCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const OutputCase& c, std::ostream* os)
{
    *os << c.name;
}

class HpanoOutputTest : public HpanoTest, public ::testing::WithParamInterface<OutputCase>
{
};

// Runs the same command twice: once with its file steps recorded, to check their order around the
// rename, and once with the file sync failing, to check that the result of the first run survives.
TEST_P(HpanoOutputTest, IsSyncedBeforeItsRenameAndAFailedSyncFailsTheTool)
{
    const OutputCase& c = GetParam();
    const std::string pano = PackBeside();
    std::filesystem::create_directories(temp.path / "out");
    const std::vector<std::string> args = c.args(*this, pano);
    // The recorded steps name files and folders by their last component, so the expected names are
    // cut down likewise: "out/f.png" gives "f.png" and "out".
    const std::string output = std::filesystem::path(c.output).filename().string();
    const std::string folder = std::filesystem::path(temp / c.output).parent_path().filename().string();
    {
        // The recorder lives in a scope of its own, so that it is gone before the failing one
        // below is set up.
        CFileSteps steps;
        ASSERT_EQ(Run(args), 0) << err.str();
        const std::vector<std::string> seen = steps.Steps();
        const auto rename = std::find(seen.begin(), seen.end(), "rename " + output);
        ASSERT_NE(rename, seen.end()) << ::testing::PrintToString(seen);
        // The step before and the step after the rename are read next through rename[-1] and
        // rename[1], so the rename may be neither the first nor the last entry.
        ASSERT_TRUE(rename != seen.begin() && rename + 1 != seen.end()) << ::testing::PrintToString(seen);
        // Only the start of the step is compared, because the file synced is the temporary, whose
        // name the test does not know.
        EXPECT_EQ(rename[-1].rfind("sync file ", 0), 0u) << "not synced before its rename";
        EXPECT_EQ(rename[1], "sync folder " + folder) << "its folder not synced after the rename";
    }
    // Read gives an empty string for a missing file, so without the check for emptiness the last
    // comparison could hold with no output at all.
    const std::string before = Read(c.output);
    ASSERT_FALSE(before.empty());
    // From here on the step named "sync file" fails. The arguments are the same, so the run tries
    // to replace the output that was just read.
    CFileSteps failing("sync file");
    EXPECT_EQ(Run(args), 1) << "an output not synced was answered for";
    EXPECT_NE(err.str().find("cannot write"), std::string::npos) << err.str();
    EXPECT_EQ(Read(c.output), before);
}

// Pack ignores the ready panorama and makes its own faces, while the other two commands read it.
// Each entry names the one output whose rename is followed.
INSTANTIATE_TEST_SUITE_P(
    Commands, HpanoOutputTest,
    ::testing::Values(OutputCase{"Pack",
                                 [](HpanoTest& t, const std::string&) { return t.PackArgs(t.Faces()); },
                                 "out/pano.jp6"},
                      OutputCase{"Unpack",
                                 [](HpanoTest& t, const std::string& pano) {
                                     // Unpack writes six files and the test follows the last,
                                     // face5.ppm. The step right after its rename must still be
                                     // the sync of the folder.
                                     return std::vector<std::string>{"unpack", pano, t.temp / "out"};
                                 },
                                 "out/face5.ppm"},
                      OutputCase{"Render",
                                 [](HpanoTest& t, const std::string& pano) { return t.RenderArgs(pano); },
                                 "out/f.png"}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// A run killed half way leaves its work folder or its output's temporary
// beside the output: the next run of the tool there removes them (only
// its own kind: the names of their forms, not held by a live run).
TEST_F(HpanoTest, WhatAKilledRunLeftIsRemovedByTheNext)
{
    namespace fs = std::filesystem;
    // Lays out by hand what two kinds of interrupted run leave, a work folder and a temporary
    // file, together with one foreign file that only resembles an output, then runs pack and
    // render in that folder.
    const std::string pano = PackBeside();
    fs::create_directories(temp.path / "out/.hpano-Ab12Cd/CMN/CMN");
    temp.Write("out/.hpano-Ab12Cd/CMN/CMN/out.jp6", "torn");
    // Mode 0700, as a run makes its folder.
    fs::permissions(temp.path / "out/.hpano-Ab12Cd", fs::perms::owner_all, fs::perm_options::replace);
    temp.Write("out/~f.png.Xy34Zw", "torn");
    // Both times, of access and of modification, are set far back, so that the leftover does not
    // look like a file some run has just made.
    const timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (temp.path / "out/~f.png.Xy34Zw").c_str(), old, 0), 0);
    // The name begins like the output but does not have the form of a temporary, so the clean-up
    // must leave it alone.
    temp.Write("out/f.png.backup", "theirs");
    ASSERT_EQ(Run(PackArgs(Faces())), 0) << err.str();
    ASSERT_EQ(Run(RenderArgs(pano)), 0) << err.str();
    // The listing is taken after both runs and does not tell which of them removed which leftover.
    // The foreign file has to be in it.
    EXPECT_EQ(Listing("out"), (std::vector<std::string>{"f.png", "f.png.backup", "pano.jp6"}));
}

// An 8-bit RGB PNG read back through libpng: width, height and the rows.
struct Png
{
    u32 width = 0, height = 0;
    std::vector<u8> rgb;
    // 0xRRGGBB at (x, y).
    u32 At(u32 x, u32 y) const
    {
        // Rows lie one after the other without padding, three bytes a pixel: in an image 64 wide,
        // (32, 24) starts at (24 * 64 + 32) * 3 = 4704. The cast keeps the product from wrapping
        // in 32 bits. Nothing checks the range, so x and y must lie inside the picture.
        const u8* p = &rgb[(std::size_t(y) * width + x) * 3];
        return u32(p[0]) << 16 | u32(p[1]) << 8 | p[2];
    }
};

// Uses libpng's simplified reader, whose order is fixed: the version is set before the begin call,
// which fills in the size, and the format is chosen before the buffer is measured. A row stride of
// 0 asks for tightly packed rows, which At relies on. After a false result out may be partly
// filled.
bool ReadPng(const std::filesystem::path& path, Png& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    out.width = image.width;
    out.height = image.height;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

// Compares two 0xRRGGBB values channel by channel. With the default tolerance a red of 100 is near
// 112 but not 113. The channels become int before the subtraction, as an unsigned difference would
// wrap when b is the larger.
bool Near(u32 a, u32 b, int tolerance = 12)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs(int(a >> (8 * k) & 0xFF) - int(b >> (8 * k) & 0xFF)) > tolerance)
            return false;
    return true;
}

class HpanoRenderTest : public HpanoTest, public ::testing::WithParamInterface<const char*>
{
protected:
    // Packs faces of 32 x 32 for every test of this fixture and asks for no parameter, so a test
    // without one can use it too.
    void SetUp() override
    {
        std::filesystem::create_directories(temp.path / "out");
        ASSERT_EQ(Run(PackArgs(Faces(32))), 0) << err.str();
    }
    // The frame of a view, read back.
    Png Render(double yaw, double pitch, const char* renderer, const char* fov = "80")
    {
        // The numbers go through std::to_string, so -30 arrives as "-30.000000". A null renderer
        // leaves the option out altogether and the choice to the tool.
        std::vector<std::string> args = {"render",
                                         temp / "out/pano.jp6",
                                         temp / "frame.png",
                                         "--size",
                                         "64x48",
                                         "--yaw",
                                         std::to_string(yaw),
                                         "--pitch",
                                         std::to_string(pitch),
                                         "--fov",
                                         fov};
        if (renderer)
        {
            args.push_back("--renderer");
            args.push_back(renderer);
        }
        Png png;
        EXPECT_EQ(Run(args), 0) << err.str();
        EXPECT_TRUE(ReadPng(temp.path / "frame.png", png));
        return png;
    }
};

// Every renderer that draws pictures draws the cube: the face ahead at the
// centre of the view, the faces to the right and below when turned there.
TEST_P(HpanoRenderTest, DrawsTheFacesWhereTheViewLooks)
{
    const char* name = GetParam();
    // The wide angle is needed to see the neighbours. On a cube face that reaches from -1 to 1 at
    // distance 1, half the width at 120 degrees spans tan 60 = 1.73 and half the height 1.73 * 24
    // / 32 = 1.30, both past the edge. At the default 80 degrees tan 40 = 0.84 would show the
    // front face alone.
    Png ahead = Render(0, 0, name, "120");
    // Has to come before the next Render, whose run empties the stream.
    EXPECT_EQ(out.str(), std::string(name) + "\n");
    ASSERT_EQ(ahead.width, 64u);
    ASSERT_EQ(ahead.height, 48u);
    EXPECT_TRUE(Near(ahead.At(32, 24), kFaceColours[0])) << std::hex << ahead.At(32, 24);
    // 120 degrees across 64 x 48 pixels: the top row shows face 2 (y = -10),
    // the left column face 4 (x = -10).
    EXPECT_TRUE(Near(ahead.At(32, 0), kFaceColours[2])) << std::hex << ahead.At(32, 0);
    EXPECT_TRUE(Near(ahead.At(0, 24), kFaceColours[4])) << std::hex << ahead.At(0, 24);
    Png right = Render(90, 0, name);
    EXPECT_TRUE(Near(right.At(32, 24), kFaceColours[5])) << std::hex << right.At(32, 24);
    // Straight down, the yaw only turns the picture about its own centre, so the pixel checked
    // must show face 3 whatever the yaw is.
    Png down = Render(-30, 90, name);
    EXPECT_TRUE(Near(down.At(32, 24), kFaceColours[3])) << std::hex << down.At(32, 24);
}

INSTANTIATE_TEST_SUITE_P(Renderers, HpanoRenderTest,
                         ::testing::Values("warpC", "warp32C", "warp24C", "warp24BFC", "warp32BFC", "warpP5",
                                           "warpMMX", "warpPII", "warpBFPII", "warpBFPII(OnK7)", "warpK63D",
                                           "warp24K63D", "warp32K63D", "warp16PII", "warp16BFPII",
                                           "warp24PII", "warp32PII", "warp24BFPII", "warp32BFPII"),
                         [](const auto& info)
                         {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "warpBFPII(OnK7)" becomes "warpBFPII_OnK7_".
                             // The results must stay distinct.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A plain TEST_F on a fixture that also serves parameterised tests: this works as long as neither
// the body nor SetUp or Render calls GetParam, for there is no parameter here.
TEST_F(HpanoRenderTest, WithoutANameThisMachinesRendererForA32BitScreen)
{
    const Png png = Render(0, 0, nullptr);
    // The expected name is worked out from the processor the test runs on, so the result differs
    // between machines: class 8 or 128 expects warp32PII, 16 or 64 expects warp32K63D, anything
    // else the C version.
    const u32 cpuClass = CWarpRasterizer::CpuClassOf(ProcessorFeatures);
    const char* expected = cpuClass == 8 || cpuClass == 128   ? "warp32PII"
                           : cpuClass == 16 || cpuClass == 64 ? "warp32K63D"
                                                              : "warp32C";
    EXPECT_EQ(out.str(), std::string(expected) + "\n");
    EXPECT_TRUE(Near(png.At(32, 24), kFaceColours[0]));
}

struct BadRun
{
    const char* name;
    // Called inside the test, not when the table is built, because it writes its files into the
    // temporary folder of the fixture running at that time.
    std::function<std::vector<std::string>(HpanoTest&)> args;
};

class HpanoBadInputTest : public HpanoTest, public ::testing::WithParamInterface<BadRun>
{
};

// One line on the error stream, exit code 1, and nothing written.
TEST_P(HpanoBadInputTest, SaysWhyInOneLine)
{
    std::filesystem::create_directories(temp.path / "out");
    // The builder may run the tool itself, as PackBeside does. Run empties the streams each time,
    // so the text checked below belongs to the refused command alone.
    const std::vector<std::string> args = GetParam().args(*this);
    EXPECT_EQ(Run(args), 1) << err.str();
    const std::string text = err.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with the prefix.
    EXPECT_EQ(text.rfind("hpano: ", 0), 0u) << text;
    EXPECT_TRUE(Listing("out").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HpanoBadInputTest,
    ::testing::Values(
        BadRun{"FacesOfTwoSizes",
               [](HpanoTest& t)
               {
                   // Faces must be called before the replacement is written, otherwise it would
                   // overwrite the odd face with a good one. The same order matters in the cases
                   // that follow.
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
        // A CMYK face has a size, but the engine's reader refuses it.
        BadRun{"CmykFace",
               [](HpanoTest& t)
               {
                   auto faces = t.Faces();
                   // Four samples a pixel, 16 * 16 * 4 = 1024 bytes in rows of 64. Size and shape
                   // match the other faces, so only the colour format can be the reason for the
                   // refusal.
                   const std::vector<u8> cmyk(16 * 16 * 4, 0x40);
                   std::vector<u8> jpeg;
                   EXPECT_TRUE(HostEncodeJpeg(cmyk.data(), 16, 16, 4, 16 * 4, 90, jpeg));
                   t.WriteFile("face3.jpg", jpeg);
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
                   // The data ends right after the signature and the version, long before the
                   // table of faces.
                   t.WriteFile("bad.jp6", {'J', 'P', '6', 0, 1, 0, 2, 0});
                   return std::vector<std::string>{"unpack", t.temp / "bad.jp6", t.temp / "out"};
               }},
        BadRun{"UnpackFaceThatDoesNotDecode",
               [](HpanoTest& t)
               {
                   // Cube face 0 decodes; cube face 1 (position 0) is a
                   // JPEG of another size.
                   std::vector<std::vector<u8>> faces;
                   // The loop counts file positions, not cube faces. As cube face 0 is good,
                   // unpack gets past it before it fails, so the empty out folder also shows that
                   // no earlier face is left behind.
                   for (u32 p = 0; p < 6; ++p)
                       faces.push_back(SolidJpeg(p == 0 ? 8 : 16, p == 0 ? 8 : 16, 0x808080));
                   t.WriteFile("odd.jp6", BuildVersion2(0x20000, 16, 16, faces));
                   return std::vector<std::string>{"unpack", t.temp / "odd.jp6", t.temp / "out"};
               }},
        BadRun{"RenderADepthRenderer",
               [](HpanoTest& t) {
                   return t.RenderArgs(t.PackBeside(), {"--renderer", "warpZPII"});
               }},
        BadRun{"RenderAnUnknownRenderer",
               [](HpanoTest& t) {
                   return t.RenderArgs(t.PackBeside(), {"--renderer", "warp99"});
               }},
        BadRun{"RenderAnUnknownOption",
               [](HpanoTest& t) {
                   return t.RenderArgs(t.PackBeside(), {"--zoom", "2"});
               }},
        BadRun{"RenderWithoutTheFieldOfView",
               [](HpanoTest& t)
               {
                   auto args = t.RenderArgs(t.PackBeside());
                   // Cuts off the final pair, "--fov" and "90", and leaves the rest of a valid
                   // command.
                   args.resize(args.size() - 2);
                   return args;
               }},
        BadRun{"RenderAFlatFieldOfView",
               [](HpanoTest& t) {
                   // Half of 180 degrees is 90, whose tangent has no finite value, so no flat
                   // picture can span such a view.
                   return t.RenderArgs(t.PackBeside(), {"--fov", "180"});
               }},
        BadRun{"RenderABadSize",
               [](HpanoTest& t) {
                   return t.RenderArgs(t.PackBeside(), {"--size", "8x0"});
               }},
        BadRun{"RenderANumberThatIsNot",
               [](HpanoTest& t) {
                   // Begins like a number, but its exponent has no digits. Accepting the leading 1
                   // would hide the mistake, so the whole text has to be a number.
                   return t.RenderArgs(t.PackBeside(), {"--yaw", "1e"});
               }},
        BadRun{"RenderADamagedFile",
               [](HpanoTest& t)
               {
                   t.WriteFile("bad.jp6", {'J', 'P', '6', 0, 1, 0, 2, 0});
                   return t.RenderArgs(t.temp / "bad.jp6");
               }},
        BadRun{"InfoMissing",
               [](HpanoTest& t) {
                   return std::vector<std::string>{"info", t.temp / "absent.jp6"};
               }}),
    [](const auto& info) { return std::string(info.param.name); });

#include "hpano/PngFile.h"

namespace
{
// Called by libpng for each piece of output it has ready. The string to append to is the pointer
// given to png_set_write_fn, and it must outlive the writing.
void AppendPng(png_structp png, png_bytep data, png_size_t size)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

// A 2 x 1 PNG of `depth` bits a sample, grey and alpha or RGB: samples of
// `value` (scaled to the depth), the second texel's alpha a quarter; with a
// gAMA chunk of `gamma` when it is not 0. Written through libpng's plain
// writer, which adds no chunk of its own.
std::string SmallPng(int depth, bool greyAlpha, double gamma, u16 value)
{
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, AppendPng, nullptr);
    png_set_IHDR(png, info, 2, 1, depth, greyAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The chunk must be set before png_write_info, which writes out what comes ahead of the
    // pixels.
    if (gamma != 0)
        png_set_gAMA(png, info, gamma);
    png_write_info(png, info);
    const int samples = greyAlpha ? 2 : 3;
    std::vector<u16> row;
    for (int texel = 0; texel < 2; ++texel)
        for (int s = 0; s < samples; ++s)
        {
            // Only the second sample of a grey and alpha texel is alpha. At 16 bits a grey of 100
            // is stored as 100 * 257 = 25700, or 0x6464, which scales back to exactly 100. The
            // factor fits 16 bits only for values up to 255.
            const bool alpha = greyAlpha && s == 1;
            const u16 full = depth == 16 ? 0xFFFF : 0xFF;
            row.push_back(alpha ? (texel == 0 ? full : u16(full / 4)) : depth == 16 ? u16(value * 257) : value);
        }
    std::vector<u8> packed;
    for (u16 v : row)
    {
        // PNG stores a 16-bit sample with its high byte first; at 8 bits the low byte is the whole
        // sample.
        if (depth == 16)
            packed.push_back(u8(v >> 8));
        packed.push_back(u8(v));
    }
    png_write_row(png, packed.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// A 16-bit PNG that names no colour space keeps its samples (scaled to 8
// bits), as an 8-bit one does; one with a gAMA chunk is converted by it, as
// an 8-bit one is. Alpha is never multiplied in.
struct PngDepthCase
{
    const char* name;
    int depth;
    bool greyAlpha;
    // 0 leaves the gAMA chunk out; 1.0 marks the samples as linear light.
    double gamma;
    bool kept; // the grey 100 comes out as 100
};

class PngDepthTest : public ::testing::TestWithParam<PngDepthCase>
{
};

TEST_P(PngDepthTest, ReadsTheSamplesAsThePngRulesSay)
{
    const PngDepthCase& c = GetParam();
    const std::string bytes = SmallPng(c.depth, c.greyAlpha, c.gamma, 100);
    u32 width = 0, height = 0;
    std::vector<u8> rgba;
    std::string fault;
    ASSERT_TRUE(ReadPngBytes(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), 16, width, height, rgba, fault))
        << fault;
    ASSERT_EQ(width, 2u);
    // Two texels of four channels each: the reader delivers RGBA even when the PNG is grey or has
    // no alpha.
    ASSERT_EQ(rgba.size(), 8u);
    for (int channel = 0; channel < 3; ++channel)
    {
        if (c.kept)
        {
            EXPECT_EQ(rgba[channel], 100) << channel;
        }
        else
        {
            // A linear 100 / 255 = 0.39 is about 0.66 in sRGB, roughly 168. The bound of 110 only
            // tells converted from unconverted and leaves room for rounding.
            EXPECT_GT(rgba[channel], 110) << channel;
        }
    }
    EXPECT_EQ(rgba[3], 255);
    if (c.greyAlpha)
    {
        // At 16 bits a quarter is 65535 / 4 = 16383, and 16383 / 257 = 63.7 rounds to 64.
        EXPECT_EQ(rgba[7], c.depth == 16 ? 64 : 63);
        if (c.kept)
        {
            EXPECT_EQ(rgba[4], 100); // not multiplied by its alpha
        }
    }

    // The file reader reads the same.
    CTempFolder temp;
    // The stream is a temporary, destroyed at the end of this statement, so the file is complete
    // and closed before it is read.
    std::ofstream(temp.path / "p.png", std::ios::binary) << bytes;
    std::vector<u8> fromFile;
    ASSERT_TRUE(ReadPngFile(temp.path / "p.png", 16, width, height, fromFile, fault)) << fault;
    EXPECT_EQ(fromFile, rgba);
}

INSTANTIATE_TEST_SUITE_P(Depths, PngDepthTest,
                         ::testing::Values(PngDepthCase{"EightBits", 8, false, 0, true},
                                           PngDepthCase{"SixteenBits", 16, false, 0, true},
                                           PngDepthCase{"SixteenBitsGreyAlpha", 16, true, 0, true},
                                           PngDepthCase{"SixteenBitsLinear", 16, false, 1.0, false},
                                           PngDepthCase{"EightBitsLinear", 8, false, 1.0, false}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

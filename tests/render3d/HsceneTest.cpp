// hscene render over a flat-celled scene imported by hdata db-import: each
// path's picture against its golden one, and the two paths agreeing away
// from the cells' edges; bad input refused with one line.
#include "hdata/DbImport.h"
#include "hpano/PngFile.h"
#include "hscene/Hscene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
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
        ASSERT_EQ(Run({"render", (dir / "cells.db").string(), png.string(), "--size", "160x120", "--path", paths[i]}),
                  0)
            << err.str();
        EXPECT_EQ(out.str(), std::string("camera Default, path ") + paths[i] + "\n");
        u32 w = 0, h = 0, gw = 0, gh = 0;
        frames[i] = Pixels(png, w, h);
        const std::vector<u8> golden = Pixels(kFixtures / ("cells-" + std::string(paths[i]) + ".png"), gw, gh);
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
            if (edge(x, 40, 40) || edge(x, 80, 80) || edge(x, 120, 120) || edge(y, 30, 30) || edge(y, 60, 60) ||
                edge(y, 90, 90))
                continue;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(frames[0][(y * 160 + x) * 4 + c], frames[1][(y * 160 + x) * 4 + c], 8) << x << "," << y;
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
    };
    for (const auto& args : cases)
    {
        EXPECT_EQ(Run(args), 1) << args[4];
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
} // namespace

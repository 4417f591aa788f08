#include "assets3d/DbScene.h"
#include "files/TempFolder.h"
#include "assets3d/DbDump.h"
#include "hdata/Hdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace
{
class HdataDbTest : public ::testing::Test
{
protected:
    int Build(const std::string& source)
    {
        temp.Write("scene.txt", source);
        const std::string in = (temp.path / "scene.txt").string();
        const std::string outPath = (temp.path / "scene.db").string();
        const char* argv[] = {"hdata", "db-build", in.c_str(), outPath.c_str()};
        out.str("");
        err.str("");
        return RunHdata(4, argv, out, err);
    }
    int Dump(const std::string& file)
    {
        const std::string path = (temp.path / file).string();
        const char* argv[] = {"hdata", "db-dump", path.c_str()};
        out.str("");
        err.str("");
        return RunHdata(3, argv, out, err);
    }
    CDbScene Read()
    {
        std::ifstream in(temp.path / "scene.db", std::ios::binary);
        CDbScene scene;
        scene.Read(in);
        return scene;
    }

    CTempFolder temp;
    std::ostringstream out, err;
};

TEST_F(HdataDbTest, BuildsFramesCamerasAndTracks)
{
    ASSERT_EQ(Build("# the decor of the hall\n"
                    "environnement author  the sample game \n"
                    "frame door\n"
                    "  position 1 2.5 -3\n"
                    "  rotation 0 0.6 0 0.8\n"
                    "  scale 2\n"
                    "  parent hall\n"
                    "frame hall\r\n"
                    "camera view   # the first view\n"
                    "  position 0 1.7 0\n"
                    "  fov 1.2\n"
                    "  far 500\n"
                    "animation fly\n"
                    "  frames 48\n"
                    "  target door\n"
                    "  position-key 0 0 0 0\n"
                    "  position-key 24 1 0 0\n"
                    "  rotation-key 0 0 0 0 1\n"
                    "  scale-key 12 1 1 1\n"
                    "  spline-position-key 0 0 0 0 1 0 0 1 0 0\n"
                    "  spline-rotation-key 0 0 0 0 1 0 0 0 1 0 0 0 1\n"
                    "  event 24 door opens\n"),
              0)
        << err.str();
    const CDbScene scene = Read();
    EXPECT_EQ(scene.version, 11u);
    EXPECT_EQ(scene.environnement.at("author"), "the sample game");
    const CDbNode& door = scene.hierarchy.at("door");
    EXPECT_EQ(door.name, "door");
    EXPECT_FLOAT_EQ(door.position.y, 2.5f);
    EXPECT_FLOAT_EQ(door.rotation.w, 0.8f);
    EXPECT_FLOAT_EQ(door.scale, 2.0f);
    EXPECT_EQ(door.parentName, "hall");
    EXPECT_FLOAT_EQ(scene.hierarchy.at("hall").scale, 1.0f);
    const CDbCamera& view = scene.cameras.at("view");
    EXPECT_FLOAT_EQ(view.fieldOfView, 1.2f);
    EXPECT_FLOAT_EQ(view.nearPlane, 1.0f);
    EXPECT_FLOAT_EQ(view.farPlane, 500.0f);
    const CDbAnimation& fly = scene.animations.at("fly");
    EXPECT_EQ(fly.frameCount, 48);
    EXPECT_EQ(fly.targetName, "door");
    ASSERT_EQ(fly.positions.size(), 2u);
    EXPECT_EQ(fly.positions[1].time, 24);
    EXPECT_FLOAT_EQ(fly.positions[1].value.x, 1.0f);
    EXPECT_EQ(fly.rotations.size(), 1u);
    EXPECT_EQ(fly.scales.at(0).time, 12);
    EXPECT_FLOAT_EQ(fly.tcbPositions.at(0).outTangent.x, 1.0f);
    EXPECT_FLOAT_EQ(fly.tcbRotations.at(0).outTangent.w, 1.0f);
    EXPECT_EQ(fly.events.at(0).text, "door opens");
}

TEST_F(HdataDbTest, ABadSourceIsRefusedWithItsLine)
{
    struct Case
    {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"frame a\n  position 1 2\n", "line 2: position takes 3 values"},
        {"frame a\n  position 1 2 x\n", "line 2: bad number x"},
        {"  position 1 2 3\n", "line 1: unknown statement position"},
        {"camera c\n  scale 2\n", "line 2: unknown camera property scale"},
        {"frame a\nframe a\n", "line 2: the frame a is given twice"},
        {"animation a\n  position-key 1.5 0 0 0\n", "line 2: position-key needs a whole frame time first"},
        {"wall w\n", "line 1: unknown statement wall"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Build(c.source), 1) << c.source;
        const std::string message = err.str();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << "one line";
    }
}

TEST_F(HdataDbTest, UsageNamesTheCommand)
{
    const char* argv[] = {"hdata", "db-build", "only-one"};
    EXPECT_EQ(RunHdata(3, argv, out, err), 2);
    EXPECT_NE(err.str().find("hdata db-build SOURCE OUT"), std::string::npos);
}
TEST_F(HdataDbTest, DbDumpPrintsExactlyTheSceneDump)
{
    ASSERT_EQ(Build("frame hall\n  mesh wall\ncamera view\n"), 0) << err.str();
    std::ostringstream want;
    want << Read();
    ASSERT_EQ(Dump("scene.db"), 0) << err.str();
    EXPECT_EQ(out.str(), want.str());
    EXPECT_NE(out.str().find("Hierarchy :\n\nhall : wall : "), std::string::npos);
    EXPECT_EQ(err.str(), "");
}

TEST_F(HdataDbTest, DbDumpOfADamagedFileIsOneLineAndExitOne)
{
    ASSERT_EQ(Build("frame hall\n"), 0) << err.str();
    std::ifstream in(temp.path / "scene.db", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    temp.Write("cut.db", bytes.substr(0, bytes.size() - 3));
    for (const char* file : {"cut.db", "missing.db"})
    {
        EXPECT_EQ(Dump(file), 1) << file;
        EXPECT_EQ(out.str(), "") << "nothing on standard output";
        const std::string message = err.str();
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
    EXPECT_EQ(Dump("cut.db"), 1);
    EXPECT_NE(err.str().find("Load, invalid .db file"), std::string::npos) << err.str();
}
} // namespace

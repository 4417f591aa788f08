/*
 * Runs the hdata tool's db-build and db-dump inside the test process and checks their exit codes,
 * their text and the scene they leave. Most tests go one way: Build writes a source text and has
 * it turned into scene.db, then Read loads that file back as a CDbScene, or Dump prints it. The
 * tests of the dump's bounds skip the source, write their scenes with CDbScene::Write and send the
 * output to counting stream buffers. The output streams belong to the fixture, and Build and Dump
 * empty them first, so a check on out or err must come before the next run.
 */
#include "assets3d/DbScene.h"
#include "files/TempFolder.h"
#include "assets3d/DbDump.h"
#include "assets3d/SyncCounter.h"
#include "hdata/Hdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace
{
// GoogleTest makes a new fixture for each test, so no scene or message passes from one test to
// another. Within one test, scene.txt and scene.db are reused by each Build.
class HdataDbTest : public ::testing::Test
{
protected:
    // Gives the tool's exit code, 0 for a scene built. The two path strings are named locals
    // because argv holds only pointers into them, which must stay valid until RunHdata returns.
    int Build(const std::string& source)
    {
        temp.Write("scene.txt", source);
        const std::string in = (temp.path / "scene.txt").string();
        const std::string outPath = (temp.path / "scene.db").string();
        const char* argv[] = {"hdata", "db-build", in.c_str(), outPath.c_str()};
        // Without this, a second run in the same test would add to the first one's text, and the
        // count of lines in ExpectRefused would be wrong.
        out.str("");
        err.str("");
        return RunHdata(4, argv, out, err);
    }
    // Takes a file name within the temporary folder, so a test can dump scene.db, a damaged copy
    // or a name that does not exist.
    int Dump(const std::string& file)
    {
        const std::string path = (temp.path / file).string();
        const char* argv[] = {"hdata", "db-dump", path.c_str()};
        out.str("");
        err.str("");
        return RunHdata(3, argv, out, err);
    }
    // The source fails with one line naming the fault.
    void ExpectRefused(const std::string& source, const std::string& fault)
    {
        EXPECT_EQ(Build(source), 1) << source;
        // Kept in one string because each call of str() returns a new copy: begin() and end()
        // taken from two calls would not belong together.
        const std::string message = err.str();
        EXPECT_NE(message.find(fault), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << "one line";
    }
    // Does not report a failed read, so tests first assert that the build gave 0.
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
    // The text also covers the reader's leniency: door names its parent hall before hall is
    // declared, one line ends in CR LF, one has a comment after its statement, and the author's
    // value has blanks at both ends that must not be stored.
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
    // The source gives hall no properties, so this is the default scale, as the near plane of 1
    // below is a default of the camera.
    EXPECT_FLOAT_EQ(scene.hierarchy.at("hall").scale, 1.0f);
    const CDbCamera& view = scene.cameras.at("view");
    EXPECT_FLOAT_EQ(view.fieldOfView, 1.2f);
    EXPECT_FLOAT_EQ(view.nearPlane, 1.0f);
    EXPECT_FLOAT_EQ(view.farPlane, 500.0f);
    const CDbAnimation& fly = scene.animations.at("fly");
    EXPECT_EQ(fly.frameCount, 48);
    EXPECT_EQ(fly.targetName, "door");
    // An assertion that stops the test, since the next lines index the second key.
    ASSERT_EQ(fly.positions.size(), 2u);
    EXPECT_EQ(fly.positions[1].time, 24);
    EXPECT_FLOAT_EQ(fly.positions[1].value.x, 1.0f);
    EXPECT_EQ(fly.rotations.size(), 1u);
    EXPECT_EQ(fly.scales.at(0).time, 12);
    // Spline keys are stored in the tcb lists. The position key is a time and three triples, 0,
    // then 0 0 0, 1 0 0 and 1 0 0; the rotation key is a time and three quaternions, thirteen
    // numbers in all.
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
    // Lines count from 1. An indented property with no record open before it is taken for a
    // statement, hence "unknown statement position" in the third case; within a record the fault
    // is an unknown property of that kind of record.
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
        ExpectRefused(c.source, c.message);
}

TEST_F(HdataDbTest, UsageNamesTheCommand)
{
    const char* argv[] = {"hdata", "db-build", "only-one"};
    // A wrong count of arguments ends with 2, apart from the 1 of a source that is refused.
    EXPECT_EQ(RunHdata(3, argv, out, err), 2);
    EXPECT_NE(err.str().find("hdata db-build SOURCE OUT"), std::string::npos);
}
TEST_F(HdataDbTest, AByteOrderMarkBeforeTheFirstLineIsReadPast)
{
    // The literal is split after the mark because a hex escape takes every hex digit that follows:
    // the f of frame would otherwise become part of \xBF.
    ASSERT_EQ(Build("\xEF\xBB\xBF" "frame hall\r\n  mesh wall\r\n"), 0) << err.str();
    const CDbScene scene = Read();
    ASSERT_EQ(scene.hierarchy.size(), 1u);
    EXPECT_EQ(scene.hierarchy.begin()->first, "hall");
    // Anywhere else it is a word like any other.
    ExpectRefused("frame hall\n\xEF\xBB\xBF" "frame door\n", "line 2: unknown frame property \xEF\xBB\xBF" "frame");
}

TEST_F(HdataDbTest, DbDumpPrintsExactlyTheSceneDump)
{
    ASSERT_EQ(Build("frame hall\n  mesh wall\ncamera view\n"), 0) << err.str();
    std::ostringstream want;
    want << Read();
    ASSERT_EQ(Dump("scene.db"), 0) << err.str();
    EXPECT_EQ(out.str(), want.str());
    // The comparison above would also hold for two empty texts, so this pins down a piece of the
    // real dump.
    EXPECT_NE(out.str().find("Hierarchy :\n\nhall : wall : "), std::string::npos);
    EXPECT_EQ(err.str(), "");
}

TEST_F(HdataDbTest, DbDumpOfADamagedFileIsOneLineAndExitOne)
{
    ASSERT_EQ(Build("frame hall\n"), 0) << err.str();
    std::ifstream in(temp.path / "scene.db", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the last 3 bytes are missing, so the fault shows at the end of the file. As standard
    // output must still be empty, nothing may be printed until the whole file has been read.
    temp.Write("cut.db", bytes.substr(0, bytes.size() - 3));
    for (const char* file : {"cut.db", "missing.db"})
    {
        EXPECT_EQ(Dump(file), 1) << file;
        EXPECT_EQ(out.str(), "") << "nothing on standard output";
        const std::string message = err.str();
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
    // The loop ended with missing.db, whose message is now in err, so the cut file is dumped again
    // to look at its own.
    EXPECT_EQ(Dump("cut.db"), 1);
    EXPECT_NE(err.str().find("Load, invalid .db file"), std::string::npos) << err.str();
}

// Files a few kilobytes long whose parent names would print without end:
// records named as their parent, and levels of two same-named records.
TEST_F(HdataDbTest, DbDumpOfAHostileHierarchyIsBoundedAndWrittenAsItGoes)
{
    // The map's key tells records apart, while parents are found by name. All thirteen records are
    // named x and twelve have the parent x, so each of those would be its own child without end.
    CDbScene loop;
    loop.version = 11;
    loop.hierarchy["root"].name = "x";
    for (int i = 0; i < 12; ++i)
    {
        CDbNode& n = loop.hierarchy["r" + std::to_string(i)];
        n.name = "x";
        n.parentName = "x";
    }
    CDbScene twins;
    twins.version = 11;
    // Both records of a level are children of both records above, so level k would print 2^(k+1)
    // lines: 2, 4, 8 and so on, 33,554,430 lines in all from 48 records.
    for (int level = 0; level < 24; ++level)
        for (const char* twin : {"a", "b"})
        {
            CDbNode& n = twins.hierarchy["n" + std::to_string(level) + twin];
            n.name = "level" + std::to_string(level);
            n.parentName = level ? "level" + std::to_string(level - 1) : "";
        }
    {
        // The two streams live only in this block, so their bytes are flushed and the files closed
        // before the dumps read them.
        std::ofstream file(temp.path / "loop.db", std::ios::binary);
        ASSERT_TRUE(loop.Write(file));
        std::ofstream second(temp.path / "twins.db", std::ios::binary);
        ASSERT_TRUE(twins.Write(second));
    }
    ASSERT_EQ(Dump("loop.db"), 0) << err.str();
    EXPECT_NE(out.str().find("Hierarchy :\n\nroot :  :  \n"), std::string::npos) << out.str().substr(0, 400);
    EXPECT_EQ(out.str().find("\n  r"), std::string::npos) << "no record named x below x";

    const std::string path = (temp.path / "twins.db").string();
    const char* argv[] = {"hdata", "db-dump", path.c_str()};
    CSyncCounter buffer;
    std::ostream counted(&buffer);
    ASSERT_EQ(RunHdata(3, argv, counted, err), 0) << err.str();
    const std::string text = buffer.str();
    const std::size_t hierarchy = text.find("Hierarchy :\n\n");
    ASSERT_NE(hierarchy, std::string::npos);
    // 13 is the length of the heading with its two line ends. After it come 65536 lines of records
    // and the one that tells of the cut, and nothing else, so the hierarchy must stay the last
    // part of the dump.
    EXPECT_EQ(std::count(text.begin() + std::ptrdiff_t(hierarchy) + 13, text.end(), '\n'), 65536 + 1);
    EXPECT_NE(text.find("\n(the hierarchy is cut here: more than 65536 lines)\n"), std::string::npos);
    EXPECT_GT(buffer.syncs, 65536) << "flushed line by line";
}

// A stream that counts what it is given and keeps only its last bytes.
class CTailCounter : public std::streambuf
{
public:
    std::size_t bytes = 0;
    // Holds at most 4096 characters between calls, however long the output is.
    std::string tail;

protected:
    // The buffer sets up no put area, so characters written singly arrive here. An eof argument
    // carries no character, and the result must differ from eof or the stream would take the write
    // for failed.
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof())
            Take(static_cast<char>(c), 1);
        return traits_type::not_eof(c);
    }
    // Blocks of characters arrive here. Returning less than n would set the stream's bad bit and
    // the rest of the dump would be lost.
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        for (std::streamsize i = 0; i < n; ++i)
            Take(s[i], 1);
        return n;
    }

private:
    void Take(char c, std::size_t)
    {
        ++bytes;
        tail += c;
        // Trimming by half keeps the cost low: at 4097 characters the oldest 2048 go and 2049
        // stay, so once the output is that long the last 2049 characters are always at hand.
        if (tail.size() > 4096)
            tail.erase(0, 2048);
    }
};

// A chain of 12,000 nodes indents its lines two spaces a level: 144 MB of
// lines in all, though far fewer than the line cap. The dump stops at its
// byte bound with a line that says so.
TEST_F(HdataDbTest, DbDumpOfADeepChainIsBoundedInBytes)
{
    CDbScene chain;
    chain.version = 11;
    // Node i lies i levels deep and is indented by 2i blanks, so the last line alone has 23,998 of
    // them.
    for (int i = 0; i < 12000; ++i)
    {
        CDbNode& n = chain.hierarchy["n" + std::to_string(i)];
        n.name = "n" + std::to_string(i);
        n.parentName = i ? "n" + std::to_string(i - 1) : "";
    }
    {
        std::ofstream file(temp.path / "chain.db", std::ios::binary);
        ASSERT_TRUE(chain.Write(file));
    }
    const std::string path = (temp.path / "chain.db").string();
    const char* argv[] = {"hdata", "db-dump", path.c_str()};
    CTailCounter counter;
    std::ostream counted(&counter);
    ASSERT_EQ(RunHdata(3, argv, counted, err), 0) << err.str();
    // The extra 1,048,576 bytes leave room for what is printed besides the capped lines, such as
    // the line that tells of the cut.
    EXPECT_LE(counter.bytes, kMaxDumpedBytes + (std::size_t(1) << 20));
    // The cut must be told near the end of the output, as the counter keeps no more than that. The
    // failure text checks the tail's size first, because subtracting 300 from a shorter one would
    // wrap around.
    EXPECT_NE(counter.tail.find("\n(the hierarchy is cut here: more than " + std::to_string(kMaxDumpedBytes) +
                                " bytes)\n"),
              std::string::npos)
        << counter.tail.substr(counter.tail.size() > 300 ? counter.tail.size() - 300 : 0);
}

TEST_F(HdataDbTest, BuildsMaterialsAndLightsWithEveryField)
{
    ASSERT_EQ(Build("material stone\n"
                    "  texture stone.tga\n"
                    "  string 5 a note  \n"
                    "  ambient 0xFF101010\n"
                    "  diffuse 0x80FF8040\n"
                    "  emissive 0\n"
                    "  specular 0xFFFFFFFF\n"
                    "  power 12\n"
                    "  transparency 0.25\n"
                    "  flags tile mipmap 0x80\n"
                    "material plain\n"
                    "light sun\n"
                    "  second-name target\n"
                    "  position 1 2 3\n"
                    "  rotation 0 0 0.6 0.8\n"
                    "  ambient 0xFF202020\n"
                    "  diffuse 0xFFFFFF00\n"
                    "  third 0x00FFFFFF\n"
                    "  floats 1 2 3 0.5 1.5\n"
                    "  flags spot linear quadratic ranges\n"),
              0)
        << err.str();
    const CDbScene scene = Read();
    const CDbMaterial& m = scene.materials.at("stone");
    EXPECT_EQ(m.Name(), "stone");
    EXPECT_EQ(m.TextureName(), "stone.tga");
    EXPECT_EQ(m.strings[5], "a note");
    // The four colours are stored in the order ambient, diffuse, emissive, specular, whatever
    // statement sets them.
    EXPECT_EQ(m.colours[0].value, 0xFF101010u);
    EXPECT_EQ(m.colours[1].value, 0x80FF8040u);
    EXPECT_EQ(m.colours[2].value, 0u);
    EXPECT_EQ(m.colours[3].value, 0xFFFFFFFFu);
    EXPECT_EQ(m.firstFloat, 12.0f);
    EXPECT_EQ(m.transparency, 0.25f);
    // Flag names and plain numbers can stand on one line and are combined into one word.
    EXPECT_EQ(m.flags, kDbMaterialTile | kDbMaterialMipmap | 0x80);
    EXPECT_EQ(m.lastFloat, 1.0f);
    EXPECT_EQ(scene.materials.at("plain").flags, 0u);
    const CDbLight& l = scene.lights.at("sun");
    EXPECT_EQ(l.secondName, "target");
    EXPECT_EQ(l.position.z, 3.0f);
    EXPECT_EQ(l.rotation.w, 0.8f);
    EXPECT_EQ(l.ambient.value, 0xFF202020u);
    EXPECT_EQ(l.diffuse.value, 0xFFFFFF00u);
    EXPECT_EQ(l.thirdColour.value, 0x00FFFFFFu);
    EXPECT_EQ(l.floats[3], 0.5f);
    EXPECT_EQ(l.floats[4], 1.5f);
    EXPECT_EQ(l.flags, 0x10000610u);
}

TEST_F(HdataDbTest, TcbKeysGetTheirTangentsComputed)
{
    // A tcb key is a time, its value, then tension, continuity and bias: 7 numbers for a position
    // or scale, 8 for a rotation. The single scale key has no neighbour to take a tangent from and
    // must still build.
    ASSERT_EQ(Build("animation walk\n"
                    "  tcb-position-key 0 0 0 0 0 0 0\n"
                    "  tcb-position-key 10 1 2 0 0 0 0\n"
                    "  tcb-position-key 20 4 2 2 0 0 0\n"
                    "  tcb-rotation-key 0 0 0 0 1 0.5 0.25 -0.5\n"
                    "  tcb-rotation-key 10 0 0 0.6 0.8 0 0 0\n"
                    "  tcb-scale-key 5 2 2 2 1 0 0\n"),
              0)
        << err.str();
    const CDbScene scene = Read();
    const CDbAnimation& a = scene.animations.at("walk");
    ASSERT_EQ(a.tcbPositions.size(), 3u);
    EXPECT_EQ(a.tcbPositions[0].outTangent.x, 2.0f); // 2 (P1 - P0) at the first key
    EXPECT_EQ(a.tcbPositions[0].outTangent.y, 4.0f);
    EXPECT_EQ(a.tcbPositions[1].inTangent.x, 2.0f); // (P2 - P0) / 2 inside
    // The last key mirrors the first: 2 (P2 - P1) = 2 ((4, 2, 2) - (1, 2, 0)) = (6, 0, 4), so z is
    // 4.
    EXPECT_EQ(a.tcbPositions[2].inTangent.z, 4.0f);
    ASSERT_EQ(a.tcbRotations.size(), 2u);
    EXPECT_EQ(a.tcbRotations[0].params.tension, 0.5f);
    EXPECT_EQ(a.tcbRotations[0].params.continuity, 0.25f);
    EXPECT_EQ(a.tcbRotations[0].params.bias, -0.5f);
    EXPECT_NE(a.tcbRotations[0].inTangent, CQuaternion()); // computed, not left at the identity
    ASSERT_EQ(a.tcbScales.size(), 1u);
    EXPECT_EQ(a.tcbScales[0].params.tension, 1.0f);
}

TEST_F(HdataDbTest, ABaseSceneIsAddedToAndItsRecordsReplaced)
{
    ASSERT_EQ(Build("frame hall\nmaterial stone\n  transparency 0.5\n"), 0) << err.str();
    std::ifstream in(temp.path / "scene.db", std::ios::binary);
    // The first scene is copied under another name because the next Build writes its result to
    // scene.db.
    temp.Write("base.db", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    // stone is in the base and given again here without being refused: the rule against a record
    // given twice holds among the source's own records.
    ASSERT_EQ(Build("# add to an import\n"
                    "base base.db\n"
                    "material stone\n"
                    "  power 3\n"
                    "light lamp\n"),
              0)
        << err.str();
    const CDbScene scene = Read();
    EXPECT_EQ(scene.hierarchy.count("hall"), 1u);
    EXPECT_EQ(scene.lights.count("lamp"), 1u);
    EXPECT_EQ(scene.materials.at("stone").firstFloat, 3.0f);
    EXPECT_EQ(scene.materials.at("stone").transparency, 0.0f); // a new record, not the base's
}

TEST_F(HdataDbTest, BadMaterialLightKeyAndBaseLinesAreRefused)
{
    // This file exists but is no scene, while missing.db is never written: the two base faults
    // have messages of their own.
    temp.Write("broken.db", "not a scene");
    struct Case
    {
        const char* source;
        const char* message;
    };
    // Spline and tcb keys are tried in both orders, as the refusal must not depend on which came
    // first. other.db does not exist either, yet the message is about the place of the base line,
    // so that is checked before the file is read.
    const Case cases[] = {
        {"material m\n  flags tile shiny\n", "line 2: unknown flag shiny"},
        {"material m\n  diffuse red\n", "line 2: diffuse takes one colour word 0xAARRGGBB"},
        {"material m\n  string 7 x\n", "line 2: string takes an index 1 to 6 and a text"},
        {"light l\n  floats 1 2 3\n", "line 2: floats takes 5 values"},
        {"light l\n  power 2\n", "line 2: unknown light property power"},
        {"light l\nlight l\n", "line 2: the light l is given twice"},
        {"animation a\n  tcb-scale-key 0 1 1 1 0 0\n", "line 2: tcb-scale-key takes 7 values"},
        {"animation a\n  spline-position-key 0 0 0 0 0 0 0 0 0 0\n  tcb-position-key 5 1 1 1 0 0 0\n",
         "line 3: an animation takes spline keys or tcb keys, not both"},
        {"animation a\n  tcb-position-key 5 1 1 1 0 0 0\n  spline-position-key 0 0 0 0 0 0 0 0 0 0\n",
         "line 3: an animation takes spline keys or tcb keys, not both"},
        {"frame f\nbase other.db\n", "line 2: base comes before every record"},
        {"base missing.db\n", "line 1: cannot read the base missing.db"},
        {"base broken.db\n", "line 1: the base broken.db: Load, invalid .db file"},
    };
    for (const Case& c : cases)
        ExpectRefused(c.source, c.message);
}
} // namespace

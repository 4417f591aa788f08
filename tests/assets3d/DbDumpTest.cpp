#include "assets3d/DbDump.h"
#include "assets3d/SyncCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace
{
const std::string kSep = "\n" + std::string(80, '-') + "\n";

std::string Dump(const CDbScene& scene)
{
    std::ostringstream out;
    out << scene;
    return out.str();
}

CDbNode Node(const std::string& name, const std::string& parent, const std::string& mesh = "",
             const std::string& fourth = "")
{
    CDbNode n;
    n.name = name;
    n.parentName = parent;
    n.meshName = mesh;
    n.fourthName = fourth;
    return n;
}

TEST(DbDump, AnEmptySceneIsTheEnvironmentHeadingAndTheVersion)
{
    CDbScene scene;
    scene.version = 11;
    EXPECT_EQ(Dump(scene), kSep + "Environnement :\n\n.db version : 11\n\n");
}

// Every section, character by character.
TEST(DbDump, GoldenDumpOfEverySection)
{
    CDbScene s;
    s.version = 7;
    s.environnement["sky"] = "blue";
    s.environnement["fog"] = "";

    CDbMaterial plain;
    plain.strings[2] = "rock.tga";
    plain.transparency = 0.5f;
    s.materials["plain"] = plain;
    CDbMaterial all;
    all.flags = 0x3F | kDbMaterialMipmap | 0x80; // 0x80 prints nothing
    all.transparency = 1.0f;
    s.materials["all"] = all;

    s.meshes["rock"].vertexCount = 8;
    s.meshes["rock"].faceCount = 12;
    s.meshes["tree"].vertexCount = 20;
    s.meshes["tree"].faceCount = 30;

    s.hierarchy["a"] = Node("root", "", "rock", "four");
    s.hierarchy["a"].flags = 1;
    s.hierarchy["b"] = Node("child", "root", "tree");
    s.hierarchy["c"] = Node("g1", "child");
    s.hierarchy["d"] = Node("g2", "g1", "m");
    s.hierarchy["e"] = Node("lost", "nobody");
    s.hierarchy["f"] = Node("second", "");

    CDbAnimation tcb;
    tcb.frameCount = -3;
    tcb.tcbScales.resize(2);
    tcb.rotations.resize(9); // not counted: a TCB track holds keys
    tcb.morphs.resize(1);
    tcb.events.resize(4); // never counted
    s.animations["tcb"] = tcb;
    CDbAnimation plainKeys;
    plainKeys.frameCount = 30;
    plainKeys.rotations.resize(1);
    plainKeys.positions.resize(2);
    plainKeys.scales.resize(3);
    s.animations["plain"] = plainKeys;

    s.cameras["cam"];
    s.lights["sun"].ambient = CColor(0x80FF4020);
    s.lights["sun"].diffuse = CColor(0xFF010203);
    s.lights["sun"].thirdColour = CColor(0x12345678); // not printed

    const std::string want = kSep + "Environnement :\n\n.db version : 7\n\n"
                                    "fog : \n"
                                    "sky : blue\n" +
                             kSep + "Materials :\n\n"
                                    "all :  tile clamp mirror opacity additive substractive mipmap 1\n"
                                    "plain : rock.tga 0.5\n" +
                             kSep + "Meshes :\n\n"
                                    "rock : 8 vertices, 12 faces\n"
                                    "tree : 20 vertices, 30 faces\n"
                                    "\n"
                                    "28 vertices, 42 faces\n" +
                             kSep + "Hierarchy :\n\n"
                                    "a : rock (s)  : four \n"
                                    "  b : tree :  \n"
                                    "    c :  :  \n"
                                    "      d : m :  \n"
                                    "f :  :  \n" +
                             kSep + "Animations :\n\n"
                                    "plain : 30 frames, 1 r, 2 p, 3 s, 0 m\n"
                                    "tcb : -3 frames, 0 r, 0 p, 2 s, 1 m\n" +
                             kSep + "Cameras :\n\n"
                                    "cam\n" +
                             kSep + "Lights :\n\n"
                                    "sun - a : 255 64 32 128 - d : 1 2 3 255 - s : 64\n";
    EXPECT_EQ(Dump(s), want);
}

TEST(DbDump, ASingleMeshStillGetsItsTotalsAfterAnEmptyLine)
{
    CDbScene s;
    s.meshes["m"].vertexCount = 3;
    s.meshes["m"].faceCount = 1;
    EXPECT_NE(Dump(s).find("Meshes :\n\nm : 3 vertices, 1 faces\n\n3 vertices, 1 faces\n"), std::string::npos);
}

TEST(DbDump, TotalsPastTheSigned32BitRangePrintSigned)
{
    CDbScene s;
    s.meshes["a"].vertexCount = 0x80000000u;
    s.meshes["b"].faceCount = 0xFFFFFFFFu;
    EXPECT_NE(Dump(s).find("\n-2147483648 vertices, -1 faces\n"), std::string::npos);
    EXPECT_NE(Dump(s).find("a : 2147483648 vertices, 0 faces\n"), std::string::npos);
}

TEST(DbDump, ChildrenComeByTheNameFieldNotTheKey)
{
    CDbScene s;
    s.hierarchy["key"] = Node("field", "");
    s.hierarchy["x"] = Node("x", "field");
    s.hierarchy["y"] = Node("y", "key"); // the key names no parent
    std::ostringstream out;
    DumpDbHierarchy(out, s, "", 0);
    EXPECT_EQ(out.str(), "key :  :  \n  x :  :  \n");
}

// A loop of parent names ends: an entry named as one of the entries printed
// above it is not printed there.
TEST(DbDump, ALoopOfParentNamesEnds)
{
    CDbScene s;
    s.hierarchy["r"] = Node("r", "");
    s.hierarchy["s"] = Node("r", "r"); // its own parent by name
    s.hierarchy["t"] = Node("u", "r");
    s.hierarchy["u"] = Node("r", "u"); // back to r
    s.hierarchy["v"] = Node("w", "u");
    std::ostringstream out;
    DumpDbHierarchy(out, s, "", 0);
    EXPECT_EQ(out.str(), "r :  :  \n"
                         "  t :  :  \n"
                         "    v :  :  \n");
}

std::size_t Lines(const std::string& text) { return std::size_t(std::count(text.begin(), text.end(), '\n')); }

// One root "x" and records named "x" whose parent is "x": each would be the
// parent of all the others (n! lines); none is printed below the root.
TEST(DbDump, RecordsNamedAsTheirParentPrintOnce)
{
    CDbScene s;
    s.hierarchy["a"] = Node("x", "");
    for (char c = 'b'; c <= 'k'; ++c)
        s.hierarchy[std::string(1, c)] = Node("x", "x");
    std::ostringstream out;
    DumpDbHierarchy(out, s, "", 0);
    EXPECT_EQ(out.str(), "a :  :  \n");
}

// Levels of two records of one name, each the parent of both records of the
// next level: 2 + 4 + ... lines, cut after kMaxDumpedNodes.
TEST(DbDump, AHierarchyOfTooManyLinesIsCutWithALastLine)
{
    CDbScene s;
    for (int level = 0; level < 17; ++level)
        for (const char* twin : {"a", "b"})
            s.hierarchy["n" + std::to_string(level) + twin] =
                Node("level" + std::to_string(level), level ? "level" + std::to_string(level - 1) : "");
    const std::string text = Dump(s);
    const std::string tail = "\n(the hierarchy is cut here: more than 65536 lines)\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    const std::size_t hierarchy = text.find("Hierarchy :\n\n") + std::string("Hierarchy :\n\n").size();
    EXPECT_EQ(Lines(text.substr(hierarchy)), kMaxDumpedNodes + 1);
    // Depth first, the first twin's subtree first.
    const std::string first = "n0a :  :  \n  n1a :  :  \n    n2a :  :  \n";
    EXPECT_EQ(text.substr(hierarchy, first.size()), first);
}

// A wide forest comes whole, with nothing cut.
TEST(DbDump, AForestOfExactlyTheLimitIsNotCut)
{
    CDbScene s;
    s.hierarchy["root"] = Node("root", "");
    for (std::size_t i = 1; i < kMaxDumpedNodes; ++i)
        s.hierarchy["c" + std::to_string(i)] = Node("c" + std::to_string(i), "root");
    std::ostringstream out;
    DumpDbHierarchy(out, s, "", 0);
    EXPECT_EQ(Lines(out.str()), kMaxDumpedNodes);
    EXPECT_EQ(out.str().find("cut"), std::string::npos);
}

// Many roots named "x" and many records named "x" below "x": every root is
// printed and every record below it is looked at and left out, so the walk
// looks at roots x records entries for a few lines (under a megabyte of
// records made thousands of millions of looks). The walk is cut once it has
// looked at kMaxDumpedVisits entries, with a last line.
TEST(DbDump, AWalkThatLooksAtTooManyEntriesIsCutWithALastLine)
{
    CDbScene s;
    constexpr std::size_t kEach = 1100; // 1100 x 1100 entries looked at, more than kMaxDumpedVisits
    static_assert(kEach * kEach > kMaxDumpedVisits && kEach * 2 < kMaxDumpedNodes);
    for (std::size_t i = 0; i < kEach; ++i)
    {
        s.hierarchy["r" + std::to_string(i)] = Node("x", "");
        s.hierarchy["s" + std::to_string(i)] = Node("x", "x");
    }
    std::ostringstream out;
    DumpDbHierarchy(out, s, "", 0);
    const std::string text = out.str();
    const std::string tail =
        "(the hierarchy is cut here: more than " + std::to_string(kMaxDumpedVisits) + " entries looked at)\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_LT(Lines(text), kEach + 1);
    EXPECT_EQ(text.rfind("r0 :  :  \nr1 :  :  \n", 0), 0u);
}

// The stream's settings are used and left as they were; every line is
// flushed.
TEST(DbDump, UsesTheStreamsFlagsKeepsThemAndFlushesEachLine)
{
    CDbScene s;
    s.version = 255;
    s.cameras["c"];
    CSyncCounter buffer;
    std::ostream out(&buffer);
    out << std::hex;
    const auto flags = out.flags();
    out << s << "after";
    EXPECT_EQ(out.flags(), flags);
    EXPECT_EQ(buffer.str(), kSep + "Environnement :\n\n.db version : ff\n\n" + kSep + "Cameras :\n\nc\nafter");
    EXPECT_EQ(buffer.syncs, 3); // the version line, the empty line, the camera
}
} // namespace

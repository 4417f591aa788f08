/*
 * Builds binary scene data field by field in memory, reads it into a CDbScene and checks what
 * arrives, then checks the bytes the scene writes. The record helpers take a record version r and
 * append just the fields that version stores, so one helper supplies old, new, cut and oversized
 * input. Several tests place a second entry behind the record in question: if a field were skipped
 * or read at the wrong width, that later entry would come out wrong. A file of version 11 is two
 * header words and seven counted sections, and RichFile is both input for the reader and expected
 * output of the writer.
 */
#include "DbBytes.h"

#include "assets3d/DbFile.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
// ---------------------------------------------------------------- records by version

void Quat(DbBytes& b, float x, float y, float z, float w) { b.Floats({x, y, z, w}); }
// Five different values, so that a mix-up among the parameters shows: the tests expect 0.1 as the
// continuity and 0.5 as the fifth.
void Params(DbBytes& b) { b.Floats({0.1f, 0.2f, 0.3f, 0.4f, 0.5f}); }

// One triangle at z = 2 with a face normal (0, 0, 1); the dropped arrays of
// the older versions are filled so that a reader that skips them wrongly
// loses its place.
void MeshRecord(DbBytes& b, u32 r)
{
    // The record's own version comes first and is independent of the file's version. With r = 0
    // none of the blocks below applies and the record is these four bytes alone.
    b.U32(r);
    if (r >= 1)
    {
        b.Str("mesh").Str("second");
        b.Floats({1, 2, 3, 1, 0, 0, 3, 0, 1, 0, 4, 0, 0, 1, 12}); // box: half-extents 3, 4, 12
        // The middle number is the face count. The positions and corner indices below are sized to
        // agree with one triangle of three vertices.
        b.U32(3).U32(1).U32(3);
        b.U32(1).Str("mat");
        b.U32(3).Floats({0, 0, 2, 1, 0, 2, 0, 1, 2});
        // This 7 and the 8 further down fill two arrays of the same element type; the different
        // values expose a reader that swaps them, since secondU32s must be {8}.
        b.U32(1).U32(7);
        if (r < 8)
            b.Junk(2, 2);
        b.U32(1).U8(0);
        if (r < 6)
            b.U32(1).Floats({0, 0, 1}); // face normals
        b.U32(1).U32(8);
        // The first corner refers to vertex 0 at (0, 0, 2), the point through which the plane of
        // an old record is laid when it is rebuilt.
        b.U32(3).U16(0).U16(1).U16(2);
        b.U32(1).U32(0xFF102030);
        b.U32(1).Floats({0, 0, 1});
        // One pair in the first set of texture coordinates, then two empty arrays, whose counts
        // still have to be present.
        b.U32(1).Floats({0.5f, 0.25f}).U32(0).U32(0);
        b.U32(0);
        if (r < 6)
            b.Junk(1, 12);
    }
    if (r >= 4)
    {
        // Two u16 arrays in a row with different values: the 1 is what comes back as
        // materialFaceCounts, the 9 belongs to the array before it.
        b.U32(1).U16(9).U32(1).U16(1);
        if (r < 6)
            b.Junk(2, 4);
        b.U32(1).Str("frame");
        b.U32(3).U8(0).U8(0).U8(0);
        // Three indices, then the single count 3 that is expected in materialOutputCounts, then
        // two empty arrays.
        b.U32(3).U16(0).U16(1).U16(2).U32(1).U16(3).U32(0).U32(0);
        b.U32(1).Floats({0, 0, 1});
        // Present in version 5 alone: neither version 4 nor the versions from 6 on have this
        // array, so the test is for equality and not for a range.
        if (r == 5)
            b.Junk(3, 2);
    }
    if (r >= 6)
    {
        // The stored plane (0, 0, -1, 5) differs from the (0, 0, 1, 2) that normal and vertex
        // would give, so a test can tell a plane that was read from one that was rebuilt.
        b.U32(1).Floats({0, 0, -1, 5});
        b.U32(3).Floats({1, 0, 0, 0, 0, 1, 0, 0, -1, -1, 0, -1});
    }
}

// The name can be set because tests that put a node behind another record look for it there. The
// steps are at versions 1, 7, 9 and 10; a record of version 6 therefore ends after the scale.
void NodeRecord(DbBytes& b, u32 r, const std::string& name = "node")
{
    b.U32(r);
    if (r >= 1)
    {
        b.Str(name).Str("fourth").Str("mesh").Str("parent");
        Quat(b, 0, 0, 0.6f, 0.8f);
        // Three floats and then the scale, which the tests expect to be 2.
        b.Floats({1, 2, 3, 2});
    }
    if (r >= 7)
        b.U32(5);
    if (r >= 9)
        b.U32(1).U32(0x11223344);
    // The indices 4 and 5 are the last bytes of the record, so finding them right shows that
    // nothing before them was misread.
    if (r >= 10)
        b.U32(1).Floats({1, 2}).U32(1).Str("n").U32(2).U16(4).U16(5);
}

// Seven numbered strings make the stored order testable: m0 is expected from Name() and m2 from
// TextureName().
void MaterialRecord(DbBytes& b, u32 r)
{
    b.U32(r);
    if (r >= 1)
    {
        for (int i = 0; i < 7; ++i)
            b.Str("m" + std::to_string(i));
        b.U32(0xFF000001).U32(0xFF000002).U32(0xFF000003).U32(0xFF000004);
        b.Floats({0.5f, 0.25f}).U32(kDbMaterialOpacity | kDbMaterialMipmap);
    }
    // Below version 4 this float is not stored and the reader has to supply 1. The 3 written here
    // cannot be mistaken for that default.
    if (r >= 4)
        b.F32(3.0f);
}

// Below record version 9 the rotation, scale and position keys carry one more value right behind
// their own. It is filled with nines, so a reader that keeps it or fails to skip it shows nines in
// the tangents or parameters that follow.
void AnimationRecord(DbBytes& b, u32 r)
{
    const bool old = r < 9;
    b.U32(r);
    if (r >= 1)
    {
        b.Str("anim").Str("target").U32(30);
        b.U32(1).U32(5);
        Quat(b, 0, 0, 0.6f, 0.8f);
        if (old)
            Quat(b, 9, 9, 9, 9);
        // The incoming tangent (0, 0, 0, 1) comes before the outgoing one (1, 0, 0, 0); as they
        // differ, a swap is noticed.
        Quat(b, 0, 0, 0, 1);
        Quat(b, 1, 0, 0, 0);
        b.U32(7);
        Params(b);
        b.U32(1).U32(6).Floats({2, 2, 2});
        if (old)
            b.Floats({9, 9, 9});
        Params(b);
        b.U32(1).U32(7).Floats({1, 2, 3});
        if (old)
            b.Floats({9, 9, 9});
        // The incoming tangent is (4, 5, 6) and the outgoing one (7, 8, 9).
        b.Floats({4, 5, 6, 7, 8, 9});
        Params(b);
        b.U32(1).Str("mesh").U32(3).U32(1).Floats({1, 1, 1});
        Params(b);
    }
    if (r >= 4)
        b.U32(1).U32(9).Str("evt");
    if (r >= 11)
    {
        // The plain tracks for rotation, scale and position hold a time and a value per key,
        // without tangents or parameters. Records of versions 4 to 10 stop after the events, so
        // these tracks stay empty for them.
        b.U32(1).U32(1);
        Quat(b, 0, 0, 0, 1);
        b.U32(1).U32(2).Floats({1, 1, 1});
        b.U32(1).U32(3).Floats({4, 5, 6});
    }
}

// Cameras and lights have no record version of their own, so their layout is the same in each file
// version that has these sections. The last float is the far plane and the last word the flags.
void CameraRecord(DbBytes& b)
{
    b.Str("cam").Str("cam2");
    Quat(b, 0, 0.6f, 0, 0.8f);
    b.Floats({1, 2, 3, 1.2f, 1.0f, 500.0f}).U32(3);
}

// The low bytes of the three colours run from 01 to 09 without a repeat, so a mix-up of colours or
// channels shows. The fifth float, 5, is the one checked as floats[4].
void LightRecord(DbBytes& b)
{
    b.Str("light").Str("light2");
    Quat(b, 0, 0, 0, 1);
    b.Floats({4, 5, 6}).U32(0xFF010203).U32(0xFF040506).U32(0xFF070809);
    b.Floats({1, 2, 3, 4, 5}).U32(0x10000040);
}

// A file of version 11 with one entry of every kind, keys in order: exactly
// what the writer writes for the scene it reads into.
std::string RichFile()
{
    // Sections follow in the order environnement, meshes, hierarchy, materials, animations,
    // cameras, lights. Within a section the keys must ascend ("a" before "key", "child" before
    // "root"), because the scene's ordered maps write them sorted and the round trip compares
    // whole files. There are 2 + 1 + 2 + 1 + 1 + 1 + 1 = 9 entries, a number the Clear test relies
    // on.
    DbBytes b;
    b.U32(255).U32(11);
    b.U32(2).Str("a").Str("").Str("key").Str("value");
    b.U32(1).Str("m");
    MeshRecord(b, 11);
    b.U32(2).Str("child");
    NodeRecord(b, 11, "child");
    b.Str("root");
    NodeRecord(b, 11, "root");
    b.U32(1).Str("mat");
    MaterialRecord(b, 11);
    b.U32(1).Str("anim");
    AnimationRecord(b, 11);
    b.U32(1).Str("cam");
    CameraRecord(b);
    b.U32(1).Str("light");
    LightRecord(b);
    return b.bytes;
}

// Version 11 with nothing but the given Meshes and Hierarchy sections.
std::string FileWith(const std::string& meshes, const std::string& hierarchy, const std::string& animations = "")
{
    DbBytes b;
    b.U32(255).U32(11).U32(0);
    // A section without entries still needs its count, so an empty argument becomes four zero
    // bytes, which read as 0. An argument that is not empty has to bring its own count.
    b.Raw(meshes.empty() ? std::string(4, '\0') : meshes);
    b.Raw(hierarchy.empty() ? std::string(4, '\0') : hierarchy);
    b.U32(0);
    b.Raw(animations.empty() ? std::string(4, '\0') : animations);
    b.U32(0).U32(0);
    return b.bytes;
}

void ReadBytes(CDbScene& scene, const std::string& bytes)
{
    // An exception from Read passes on to the caller; the tests of damaged files depend on that.
    std::istringstream in(bytes, std::ios::binary);
    scene.Read(in);
}

std::string WriteBytes(const CDbScene& scene)
{
    // Success is checked here, so callers can compare the returned bytes without a check of their
    // own.
    std::ostringstream out(std::ios::binary);
    EXPECT_TRUE(scene.Write(out));
    return out.str();
}

// Sizes cannot be negative, so a total of 0 means that all seven maps are empty.
std::size_t EntryCount(const CDbScene& s)
{
    return s.environnement.size() + s.meshes.size() + s.hierarchy.size() + s.materials.size() +
           s.animations.size() + s.cameras.size() + s.lights.size();
}

// ---------------------------------------------------------------- file versions

struct VersionCase
{
    const char* name;
    u32 version;
    bool throws;
    // Expected entry counts. The number for cameras is used for the lights as well, since both
    // sections come in with version 2.
    std::size_t environnement, hierarchy, cameras;
};

class DbFileVersion : public ::testing::TestWithParam<VersionCase>
{
};

// Each version's sections, one entry each, followed by bytes that no
// version reads.
TEST_P(DbFileVersion, ReadsTheSectionsItsVersionHas)
{
    const VersionCase& c = GetParam();
    DbBytes b;
    b.U32(0x12345678).U32(c.version); // any header word is accepted
    if (c.version >= 1)
    {
        b.U32(1).Str("k").Str("v").U32(0);
        b.U32(1).Str("n");
        // A record of version 11 in a file that may be of version 1: the file version decides
        // which sections exist, the record's own number decides which fields it has.
        NodeRecord(b, 11);
        b.U32(0).U32(0);
    }
    if (c.version >= 2)
    {
        b.U32(1).Str("c");
        CameraRecord(b);
        b.U32(1).Str("l");
        LightRecord(b);
    }
    if (c.version >= 3 && c.version <= 8)
        b.U32(1).Str("colours").U32(2).U32(0xFF0000FF).U32(0xFF00FF00);
    b.Raw("trailing bytes that are never read");

    CDbScene scene;
    // Read has to drop old contents even when it reads no section. For version 0 and for the
    // refused version 12 the expected size is 0, so this entry must be gone.
    scene.environnement["stale"] = "entry";
    if (c.throws)
    {
        // A try block instead of EXPECT_THROW, because the message is compared too.
        try
        {
            ReadBytes(scene, b.bytes);
            FAIL() << "no exception";
        }
        catch (const Halcyte::CException& e)
        {
            EXPECT_STREQ(e.what(), "Load, invalid .db file");
        }
    }
    else
        ReadBytes(scene, b.bytes);
    // Holds for the refused file as well: the version found, 12, stays in the scene after the
    // exception.
    EXPECT_EQ(scene.version, c.version);
    EXPECT_EQ(scene.environnement.size(), c.environnement);
    EXPECT_EQ(scene.hierarchy.size(), c.hierarchy);
    EXPECT_EQ(scene.cameras.size(), c.cameras);
    EXPECT_EQ(scene.lights.size(), c.cameras);
    EXPECT_TRUE(scene.meshes.empty());
    if (c.cameras)
    {
        const CDbCamera& cam = scene.cameras.at("c");
        EXPECT_EQ(cam.secondName, "cam2");
        EXPECT_FLOAT_EQ(cam.rotation.y, 0.6f);
        EXPECT_FLOAT_EQ(cam.farPlane, 500.0f);
        EXPECT_EQ(cam.flags, 3u);
        const CDbLight& light = scene.lights.at("l");
        EXPECT_EQ(light.thirdColour.value, 0xFF070809u);
        EXPECT_FLOAT_EQ(light.floats[4], 5.0f);
        EXPECT_EQ(light.flags, 0x10000040u);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, DbFileVersion,
                         ::testing::Values(VersionCase{"V0_HeaderOnly", 0, false, 0, 0, 0},
                                           VersionCase{"V1_FiveSections", 1, false, 1, 1, 0},
                                           VersionCase{"V2_CamerasAndLights", 2, false, 1, 1, 1},
                                           VersionCase{"V5_ColourSectionDropped", 5, false, 1, 1, 1},
                                           VersionCase{"V8_ColourSectionDropped", 8, false, 1, 1, 1},
                                           VersionCase{"V11_Newest", 11, false, 1, 1, 1},
                                           VersionCase{"V12_Refused", 12, true, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DbFile, TheColourSectionIsReadOnlyByVersionsThreeToEight)
{
    // A colour section cut short: versions 3 to 8 read it (and fail), 9 never
    // looks at it.
    auto file = [](u32 version) {
        // Seven empty sections lead up to the colours, where 100 values are announced and one is
        // present. A reader that takes this section must run out of bytes.
        DbBytes b;
        b.U32(255).U32(version).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
        b.U32(1).Str("colours").U32(100).U32(1);
        return b.bytes;
    };
    // One scene serves all three reads, so the last one also shows that a failed read does not
    // spoil the next.
    CDbScene scene;
    EXPECT_THROW(ReadBytes(scene, file(3)), Halcyte::CException);
    EXPECT_THROW(ReadBytes(scene, file(8)), Halcyte::CException);
    EXPECT_NO_THROW(ReadBytes(scene, file(9)));
    EXPECT_EQ(scene.version, 9u);
}

// ---------------------------------------------------------------- strings

struct StringCase
{
    const char* name;
    std::string stored; // the n bytes
    std::string text;
};

class DbString : public ::testing::TestWithParam<StringCase>
{
};

TEST_P(DbString, EndsAtTheFirstZeroByte)
{
    DbBytes b;
    // RawStr stores the bytes behind their count and adds no zero byte. The 16 zero bytes are the
    // counts of the four other sections of version 1: meshes, hierarchy, materials and animations.
    b.U32(255).U32(1).U32(1).Str("key").RawStr(GetParam().stored).Raw(std::string(16, '\0'));
    CDbScene scene;
    ReadBytes(scene, b.bytes);
    EXPECT_EQ(scene.environnement.at("key"), GetParam().text);
}

// The explicit lengths are needed: a std::string built from a literal alone stops at the first
// zero byte, so the inner-zero case would lose its tail before the reader saw it.
INSTANTIATE_TEST_SUITE_P(Strings, DbString,
                         ::testing::Values(StringCase{"Empty_n0", "", ""},
                                           StringCase{"Empty_n1", std::string(1, '\0'), ""},
                                           StringCase{"CutAtInnerZero", std::string("ab\0cd", 5), "ab"},
                                           StringCase{"NoZeroTakesAll", "abc", "abc"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- record versions

class DbMeshVersion : public ::testing::TestWithParam<u32>
{
};

TEST_P(DbMeshVersion, ReadsItsStepsAndKeepsItsPlace)
{
    // The mesh is followed by a node in the next section. That node's name and indices come out
    // right only if the mesh reader consumed exactly the bytes of its record.
    const u32 r = GetParam();
    DbBytes meshes;
    meshes.U32(1).Str("m");
    MeshRecord(meshes, r);
    DbBytes nodes;
    nodes.U32(1).Str("after");
    NodeRecord(nodes, 11, "after");
    CDbScene scene;
    ReadBytes(scene, FileWith(meshes.bytes, nodes.bytes));

    const CDbMesh& m = scene.meshes.at("m");
    EXPECT_EQ(m.name, "mesh");
    EXPECT_EQ(m.secondName, "second");
    EXPECT_FLOAT_EQ(m.box.centre.z, 3.0f);
    EXPECT_FLOAT_EQ(m.box.halfExtent[2], 12.0f);
    // sqrt(3 × 3 + 4 × 4 + 12 × 12) = sqrt(169) = 13.
    EXPECT_FLOAT_EQ(m.box.radius, 13.0f); // computed, never stored
    EXPECT_FLOAT_EQ(m.box.axis[1].y, 1.0f);
    EXPECT_EQ(m.faceCount, 1u);
    ASSERT_EQ(m.positions.size(), 3u);
    EXPECT_EQ(m.secondU32s, std::vector<u32>{8});
    EXPECT_EQ(m.cornerVertices, (std::vector<u16>{0, 1, 2}));
    EXPECT_EQ(m.cornerColours.at(0).value, 0xFF102030u);
    EXPECT_FLOAT_EQ(m.texCoords1.at(0).v, 0.25f);
    if (r >= 4)
    {
        EXPECT_EQ(m.nameList, std::vector<std::string>{"frame"});
        EXPECT_EQ(m.materialOutputCounts, std::vector<u16>{3});
    }
    else
    {
        // Version 3 ends before the name list and the outputs.
        EXPECT_TRUE(m.nameList.empty());
        EXPECT_TRUE(m.materialOutputCounts.empty());
    }
    ASSERT_EQ(m.facePlanes.size(), 1u);
    if (r < 6)
    {
        // Rebuilt from the face normal through the first corner's vertex.
        EXPECT_FLOAT_EQ(m.facePlanes[0].normal.z, 1.0f);
        // d is the dot product of normal and vertex: (0, 0, 1) · (0, 0, 2) = 2.
        EXPECT_FLOAT_EQ(m.facePlanes[0].d, 2.0f);
        EXPECT_TRUE(m.edgePlanes.empty());
    }
    else
    {
        EXPECT_FLOAT_EQ(m.facePlanes[0].normal.z, -1.0f);
        EXPECT_FLOAT_EQ(m.facePlanes[0].d, 5.0f);
        EXPECT_EQ(m.edgePlanes.size(), 3u);
    }
    // Every dropped array was consumed: the next section reads right.
    EXPECT_EQ(scene.hierarchy.at("after").name, "after");
    EXPECT_EQ(scene.hierarchy.at("after").indices, (std::vector<u16>{4, 5}));
}

// Chosen around the steps of MeshRecord: 3 lacks the name list, 4 and 5 differ by the array that
// version 5 alone has, and 8 and 11 have stored planes and no dropped arrays.
INSTANTIATE_TEST_SUITE_P(Records, DbMeshVersion, ::testing::Values(3u, 4u, 5u, 8u, 11u),
                         [](const auto& info) { return "R" + std::to_string(info.param); });

struct NodeCase
{
    const char* name;
    u32 r;
    // A record too old to store flags must show 0, as in the version 6 case.
    u32 flags;
    std::size_t colours, pairs;
};

class DbNodeVersion : public ::testing::TestWithParam<NodeCase>
{
};

TEST_P(DbNodeVersion, ReadsTheArraysOfItsVersion)
{
    const NodeCase& c = GetParam();
    DbBytes nodes;
    nodes.U32(2).Str("a");
    NodeRecord(nodes, c.r);
    // The second node follows directly, so its name shows that the first record ended where its
    // version says.
    nodes.Str("z");
    NodeRecord(nodes, 11, "z");
    CDbScene scene;
    ReadBytes(scene, FileWith("", nodes.bytes));
    const CDbNode& n = scene.hierarchy.at("a");
    EXPECT_EQ(n.name, "node");
    EXPECT_EQ(n.fourthName, "fourth");
    EXPECT_EQ(n.meshName, "mesh");
    EXPECT_EQ(n.parentName, "parent");
    EXPECT_FLOAT_EQ(n.rotation.w, 0.8f);
    EXPECT_FLOAT_EQ(n.scale, 2.0f);
    EXPECT_EQ(n.flags, c.flags);
    EXPECT_EQ(n.colours.size(), c.colours);
    EXPECT_EQ(n.pairs.size(), c.pairs);
    EXPECT_EQ(scene.hierarchy.at("z").name, "z");
}

INSTANTIATE_TEST_SUITE_P(Records, DbNodeVersion,
                         ::testing::Values(NodeCase{"R6_NoFlags", 6, 0, 0, 0}, NodeCase{"R9_Colours", 9, 5, 1, 0},
                                           NodeCase{"R10_AllArrays", 10, 5, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

class DbAnimationVersion : public ::testing::TestWithParam<u32>
{
};

TEST_P(DbAnimationVersion, ReadsKeysInTheFormOfItsRecord)
{
    const u32 r = GetParam();
    DbBytes anims;
    anims.U32(2).Str("a");
    AnimationRecord(anims, r);
    anims.Str("b");
    AnimationRecord(anims, 11); // read after, with its own key form
    CDbScene scene;
    ReadBytes(scene, FileWith("", "", anims.bytes));
    // Both entries have to pass the same checks: an old record yields the same tangents and
    // parameters as a new one.
    for (const char* key : {"a", "b"})
    {
        const CDbAnimation& a = scene.animations.at(key);
        EXPECT_EQ(a.name, "anim");
        EXPECT_EQ(a.targetName, "target");
        EXPECT_EQ(a.frameCount, 30);
        ASSERT_EQ(a.tcbRotations.size(), 1u);
        const CDbTcbRotationKey& k = a.tcbRotations[0];
        EXPECT_EQ(k.time, 5);
        EXPECT_FLOAT_EQ(k.value.z, 0.6f);
        EXPECT_FLOAT_EQ(k.inTangent.w, 1.0f); // the dropped quaternion is not here
        EXPECT_FLOAT_EQ(k.outTangent.x, 1.0f);
        EXPECT_EQ(k.keyInteger, 7);
        EXPECT_FLOAT_EQ(k.params.fifth, 0.5f);
        EXPECT_FLOAT_EQ(a.tcbScales.at(0).value.x, 2.0f);
        EXPECT_FLOAT_EQ(a.tcbScales.at(0).params.continuity, 0.1f);
        EXPECT_FLOAT_EQ(a.tcbPositions.at(0).inTangent.x, 4.0f);
        EXPECT_FLOAT_EQ(a.tcbPositions.at(0).outTangent.z, 9.0f);
        EXPECT_EQ(a.morphs.at(0).meshName, "mesh");
        EXPECT_EQ(a.morphs.at(0).positions.size(), 1u);
        EXPECT_EQ(a.events.at(0).text, "evt");
    }
    // Plain tracks are stored from record version 11 on, so "a" has none when it is older, while
    // "b" has them in both runs.
    const std::size_t plain = r >= 11 ? 1 : 0;
    EXPECT_EQ(scene.animations.at("a").rotations.size(), plain);
    EXPECT_EQ(scene.animations.at("a").positions.size(), plain);
    EXPECT_FLOAT_EQ(scene.animations.at("b").positions.at(0).value.z, 6.0f);
}

INSTANTIATE_TEST_SUITE_P(Records, DbAnimationVersion, ::testing::Values(8u, 11u),
                         [](const auto& info) { return "R" + std::to_string(info.param); });

TEST(DbFile, AMaterialOlderThanFourGetsLastFloatOne)
{
    DbBytes b;
    // Version 1 with three empty sections, two materials and the empty animations section. The old
    // record comes second, so a value left over from the new one, 3, would show in place of the 1.
    b.U32(255).U32(1).U32(0).U32(0).U32(0).U32(2).Str("new");
    MaterialRecord(b, 11);
    b.Str("old");
    MaterialRecord(b, 3);
    b.U32(0);
    CDbScene scene;
    ReadBytes(scene, b.bytes);
    EXPECT_FLOAT_EQ(scene.materials.at("old").lastFloat, 1.0f);
    EXPECT_FLOAT_EQ(scene.materials.at("new").lastFloat, 3.0f);
    const CDbMaterial& m = scene.materials.at("old");
    EXPECT_EQ(m.Name(), "m0");
    EXPECT_EQ(m.TextureName(), "m2");
    EXPECT_EQ(m.colours[3].value, 0xFF000004u);
    EXPECT_FLOAT_EQ(m.transparency, 0.25f);
    EXPECT_EQ(m.flags, kDbMaterialOpacity | kDbMaterialMipmap);
}

TEST(DbFile, ADuplicateKeyIsReadOverItsEntry)
{
    // The second record (version 1) carries no edge planes and no name list:
    // those of the first stay; what it carries replaces.
    DbBytes meshes;
    // The count is 2 although both records have the key "m"; the map must end with one entry.
    meshes.U32(2).Str("m");
    MeshRecord(meshes, 11);
    meshes.Str("m");
    meshes.U32(1).Str("again").Str("").Floats({0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    // The zeros follow MeshRecord for r = 1: three numbers, then empty arrays, with the dropped
    // arrays in their places. With one zero too few, the hierarchy count would be taken for part
    // of the mesh.
    meshes.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).Junk(0, 2).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    meshes.U32(0).U32(0).U32(0).U32(0).Junk(0, 12);
    CDbScene scene;
    ReadBytes(scene, FileWith(meshes.bytes, ""));
    ASSERT_EQ(scene.meshes.size(), 1u);
    const CDbMesh& m = scene.meshes.at("m");
    EXPECT_EQ(m.name, "again");
    EXPECT_TRUE(m.positions.empty());
    EXPECT_TRUE(m.facePlanes.empty()); // rebuilt for face count 0
    EXPECT_EQ(m.edgePlanes.size(), 3u);  // the first record's
    EXPECT_EQ(m.nameList, std::vector<std::string>{"frame"});
}

TEST(DbFile, EntriesOutOfOrderBuildTheSameOrderedMaps)
{
    DbBytes b;
    b.U32(255).U32(1).U32(4).Str("b").Str("1").Str("a").Str("2").Str("B").Str("3").Str("ab").Str("4");
    b.U32(0).U32(0).U32(0).U32(0);
    CDbScene scene;
    ReadBytes(scene, b.bytes);
    std::vector<std::string> keys;
    for (const auto& [k, v] : scene.environnement)
        keys.push_back(k);
    // The order is by byte value: the capital letter comes before the small ones, and a key comes
    // before a longer key that starts with it.
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "b"}));
}

// ---------------------------------------------------------------- damaged files

TEST(DbFile, EveryCutOfAFileFailsWithTheSceneEmpty)
{
    const std::string file = RichFile();
    // From 8 bytes on the header is complete and the cut falls inside a section; the last cut is
    // one byte short of the whole file.
    for (std::size_t size = 8; size < file.size(); ++size)
    {
        CDbScene scene;
        // An entry from before the read, which must not survive the failure either.
        scene.meshes["kept?"] = CDbMesh();
        EXPECT_THROW(ReadBytes(scene, file.substr(0, size)), Halcyte::CException) << "cut at " << size;
        EXPECT_EQ(EntryCount(scene), 0u) << "cut at " << size;
    }
    for (std::size_t size = 0; size < 8; ++size)
    {
        CDbScene scene;
        EXPECT_THROW(ReadBytes(scene, file.substr(0, size)), Halcyte::CException);
    }
}

TEST(DbFile, CountsTheFileCannotHoldAreRefusedBeforeAllocating)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // The auto return type makes a copy of the builder, so each case extends a header of its own.
    auto header = [] { return DbBytes().U32(255).U32(11); };
    const Case cases[] = {
        {"section count", header().U32(0xFFFFFFFF).bytes},
        {"string length", header().U32(1).U32(0xFFFFFFF0).bytes},
        {"plain array", [&] {
             DbBytes b = header();
             b.U32(0).U32(1).Str("m").U32(11).Str("").Str("").Floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
             // After an empty name list, 0x40000000 positions of 12 bytes each are announced. In
             // 32 bits that product wraps round to 0, so a size check on a 32-bit product would
             // let the count through.
             b.U32(0).U32(0).U32(0).U32(0).U32(0x40000000);
             return b.bytes;
         }()},
        {"key track", [&] {
             DbBytes b = header();
             // Announces 0x10000000 rotation keys. In record version 11 such a key takes 76 bytes
             // (a time, three quaternions, an integer and five floats), which makes 19 GiB.
             b.U32(0).U32(0).U32(0).U32(0).U32(1).Str("a").U32(11).Str("").Str("").U32(0).U32(0x10000000);
             return b.bytes;
         }()},
    };
    for (const Case& c : cases)
    {
        CDbScene scene;
        // The type matters: a std::bad_alloc from an attempted allocation would fail the case.
        EXPECT_THROW(ReadBytes(scene, c.bytes), Halcyte::CException) << c.name;
    }
}

// Counts of short records that the bytes can hold but whose records cost
// far more memory than the file's size fail as damaged files; files that the
// writer makes, at their most memory per byte, still load.
struct MemoryBudgetCase
{
    const char* name;
    // A function and not a string, so a large file is built when its case runs and not when the
    // cases are listed.
    std::string (*file)();
    bool loads;
};

// Version 11 whose section `index` (0 Environnement to 6 Lights) holds
// `count` records of version 0 under the empty key, 8 bytes each.
std::string EmptyRecordsIn(u32 index, u32 count)
{
    // With a count of 100000 the file has 8 + 7 × 4 + 800000 = 800036 bytes.
    DbBytes b;
    b.U32(255).U32(11);
    for (u32 section = 0; section < 7; ++section)
    {
        if (section != index)
        {
            b.U32(0);
            continue;
        }
        b.U32(count);
        // The records share one key, so the map could hold a single entry at most; a refusal
        // cannot come from a map that has grown large.
        for (u32 i = 0; i < count; ++i)
            b.RawStr("").U32(0);
    }
    return b.bytes;
}

// Starts from a default scene, so the file holds what `fill` puts in and nothing else. A plain
// function pointer is enough because the lambdas passed here capture nothing.
std::string WrittenBy(void (*fill)(CDbScene&))
{
    CDbScene scene;
    fill(scene);
    return WriteBytes(scene);
}

class DbMemoryBudget : public ::testing::TestWithParam<MemoryBudgetCase>
{
};

TEST_P(DbMemoryBudget, ShortRecordsCannotAskForMoreMemoryThanTheFileCanHold)
{
    const MemoryBudgetCase& c = GetParam();
    const std::string bytes = c.file();
    // For a smaller file the fixed floor alone would decide, and the allowance per byte would not
    // be tested.
    ASSERT_GT(bytes.size(), kDbMemoryFloor / kDbMemoryPerFileByte) << "past the floor";
    CDbScene scene;
    if (c.loads)
    {
        ReadBytes(scene, bytes);
        EXPECT_GT(EntryCount(scene), 0u);
        EXPECT_EQ(WriteBytes(scene), bytes) << "read whole";
        return;
    }
    try
    {
        ReadBytes(scene, bytes);
        ADD_FAILURE() << "read";
    }
    catch (const Halcyte::CException& e)
    {
        EXPECT_STREQ(e.what(), kDbInvalidFile);
    }
    EXPECT_EQ(EntryCount(scene), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DbMemoryBudget,
    ::testing::Values(
        MemoryBudgetCase{"EmptyMeshes", [] { return EmptyRecordsIn(1, 100000); }, false},
        MemoryBudgetCase{"EmptyNodes", [] { return EmptyRecordsIn(2, 100000); }, false},
        MemoryBudgetCase{"EmptyMaterials", [] { return EmptyRecordsIn(3, 100000); }, false},
        MemoryBudgetCase{"EmptyAnimations", [] { return EmptyRecordsIn(4, 100000); }, false},
        MemoryBudgetCase{"WrittenEnvironnementOfShortKeys",
                         [] {
                             return WrittenBy([](CDbScene& scene) {
                                 // An entry takes 11 to 15 bytes in the file (two lengths, one to
                                 // five digits, two zero bytes) but a whole map node in memory.
                                 for (int i = 0; i < 20000; ++i)
                                     scene.environnement[std::to_string(i)] = "";
                             });
                         },
                         true},
        MemoryBudgetCase{"WrittenEmptyRecords",
                         [] {
                             return WrittenBy([](CDbScene& scene) {
                                 for (int i = 0; i < 2000; ++i)
                                 {
                                     const std::string key = std::to_string(i);
                                     // operator[] alone creates a default entry, so the loop gives
                                     // six maps 2000 entries each.
                                     scene.meshes[key];
                                     scene.hierarchy[key];
                                     scene.materials[key];
                                     scene.animations[key];
                                     scene.cameras[key];
                                     scene.lights[key];
                                 }
                             });
                         },
                         true},
        MemoryBudgetCase{"WrittenEmptyTexts",
                         [] {
                             return WrittenBy([](CDbScene& scene) {
                                 CDbMesh& mesh = scene.meshes["m"];
                                 // An empty text takes 5 bytes in the file, a length of 1 and the
                                 // zero byte, but a whole std::string object in memory.
                                 mesh.materialNames.assign(50000, "");
                                 mesh.nameList.assign(50000, "");
                                 CDbAnimation& animation = scene.animations["a"];
                                 animation.events.assign(20000, CDbEventKey{});
                             });
                         },
                         true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DbFile, AFaceCountBeyondItsNormalsRebuildsOnlyThePlanesItHas)
{
    // Version 5 with face count 1000 but one normal and no corners.
    DbBytes meshes;
    meshes.U32(1).Str("m").U32(5).Str("").Str("").Floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The second number is the face count. The zeros after it are empty arrays in the order of
    // MeshRecord for r = 5.
    meshes.U32(0).U32(1000).U32(0).U32(0).U32(0).U32(0).Junk(0, 2).U32(0);
    meshes.U32(1).Floats({0, 1, 0});
    meshes.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).Junk(0, 12);
    meshes.U32(0).U32(0).Junk(0, 4).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).Junk(0, 2);
    CDbScene scene;
    ReadBytes(scene, FileWith(meshes.bytes, ""));
    const CDbMesh& m = scene.meshes.at("m");
    // The number of normals limits the planes, not the face count. Without a corner there is no
    // vertex to lay the plane through, and d is expected to be 0.
    ASSERT_EQ(m.facePlanes.size(), 1u);
    EXPECT_FLOAT_EQ(m.facePlanes[0].normal.y, 1.0f);
    EXPECT_FLOAT_EQ(m.facePlanes[0].d, 0.0f);
}

// ---------------------------------------------------------------- writer

TEST(DbWriter, AnEmptySceneIs36Bytes)
{
    CDbScene scene;
    scene.version = 4; // not used by the writer
    // Nine words of four bytes: the header word, version 11 and seven counts of 0.
    EXPECT_EQ(WriteBytes(scene), DbBytes().U32(255).U32(11).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).bytes);
}

TEST(DbWriter, AnEnvironnementEntryIsKeyThenValue)
{
    CDbScene scene;
    scene.environnement["a"] = "";
    const std::string bytes = WriteBytes(scene);
    // Behind the 8 header bytes come the entry count, the key's length 2 with "a" and a zero byte,
    // and the value's length 1 with its zero byte: 4 + 4 + 2 + 4 + 1 = 15. The length is passed
    // because the literal contains zero bytes.
    EXPECT_EQ(bytes.substr(8, 15), std::string("\x01\0\0\0\x02\0\0\0a\0\x01\0\0\0\0", 15));
}

TEST(DbWriter, WritesBackTheNewestFormByteForByte)
{
    const std::string file = RichFile();
    CDbScene scene;
    ReadBytes(scene, file);
    EXPECT_EQ(scene.version, 11u);
    const std::string written = WriteBytes(scene);
    EXPECT_EQ(written, file);
    CDbScene again;
    ReadBytes(again, written);
    EXPECT_EQ(WriteBytes(again), file);
}

TEST(DbWriter, AnOldMeshComesBackInTheNewestFormWithItsRebuiltPlanes)
{
    DbBytes meshes;
    meshes.U32(1).Str("m");
    MeshRecord(meshes, 5);
    DbBytes b;
    // Six counts follow the meshes, one more than in version 11, because version 5 has the colour
    // section after the lights.
    b.U32(255).U32(5).U32(0).Raw(meshes.bytes).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    CDbScene scene;
    ReadBytes(scene, b.bytes);
    CDbScene back;
    ReadBytes(back, WriteBytes(scene));
    EXPECT_EQ(back.version, 11u);
    const CDbMesh& m = back.meshes.at("m");
    ASSERT_EQ(m.facePlanes.size(), 1u);
    // The plane was rebuilt while the old form was read, then written as a stored plane and read
    // back unchanged.
    EXPECT_FLOAT_EQ(m.facePlanes[0].d, 2.0f);
    EXPECT_TRUE(m.edgePlanes.empty());
    EXPECT_EQ(m.materialFaceCounts, std::vector<u16>{1});
}

TEST(DbWriter, AFailedStreamIsReported)
{
    CDbScene scene;
    scene.environnement["a"] = "b";
    std::ostringstream out;
    // With the bad bit set in advance no output can succeed. Write is called directly because
    // WriteBytes expects success.
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(scene.Write(out));
}

TEST(DbScene, ClearKeepsTheVersion)
{
    CDbScene scene;
    ReadBytes(scene, RichFile());
    EXPECT_EQ(EntryCount(scene), 9u);
    scene.Clear();
    EXPECT_EQ(scene.version, 11u);
    EXPECT_EQ(EntryCount(scene), 0u);
}
} // namespace

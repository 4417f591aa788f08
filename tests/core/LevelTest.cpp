// Reading level files: decors, scenes, item entries and ambiance lists, from
// files written by the test's own encoder; damaged files; the decor's frames
// and cameras from its .db file; the lookups and their letter-case rules.
#include "core/LevelTestUtil.h"

#include <cmath>
#include <functional>

namespace
{
// One well-formed file: its encoded bytes, and the checks to run on the level read from them.
struct GoodLevel
{
    const char* label;
    Bytes file;
    std::function<void(CLevel&)> check;
};

// LevelTest already derives from the gtest Test class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class GoodLevelTest : public LevelTest, public ::testing::WithParamInterface<GoodLevel>
{
};

// Looks up with find, since operator[] on the maps would insert a null entry for a missing name.
// Returns null when either the decor or the scene is absent.
CScene* SceneOf(CLevel& level, const std::string& decor, const std::string& scene)
{
    auto d = level.m_Decors.find(decor);
    if (d == level.m_Decors.end())
        return nullptr;
    auto s = d->second->m_Scenes.find(scene);
    return s == d->second->m_Scenes.end() ? nullptr : s->second;
}

TEST_P(GoodLevelTest, ReadsAsTheFileSays)
{
    WriteData("level.lvl", GetParam().file.data);
    std::string name;
    CLevel* level = nullptr;
    // The file on disk is level.lvl, so opening it ignores letter case, while GetFileName keeps
    // the spelling the caller passed.
    ASSERT_TRUE(CLevel::Create("Level.LVL", name, level));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetFileName(), "Level.LVL");
    EXPECT_EQ(level->GetName(), name);
    // Reading a level selects no decor; that takes a later SetCurDecor.
    EXPECT_EQ(level->m_HasCurDecor, 0);
    GetParam().check(*level);
    delete level;
}

INSTANTIATE_TEST_SUITE_P(
    Files, GoodLevelTest,
    ::testing::Values(
        GoodLevel{"ZeroDecors", LevelRecord("Empty", {}),
                  [](CLevel& level)
                  {
                      EXPECT_EQ(level.GetName(), "Empty");
                      EXPECT_TRUE(level.m_Decors.empty());
                      // With no current decor both names are null pointers, not empty strings, so
                      // a caller must test them before use.
                      EXPECT_EQ(level.GetCurDecorName(), nullptr);
                      EXPECT_EQ(level.GetCurSceneName(), nullptr);
                  }},
        // A type-1 scene has no ambiance list: the next scene record follows
        // its items directly.
        // A record its loader refuses (its string would cross the record's
        // end) is skipped by its header's length; the scene keeps the rest.
        GoodLevel{
            "RecordCutInsideItsLengthIsSkipped",
            LevelRecord("L", {DecorRecord("D", {SceneRecord(0, "S", 1.0f,
                                                            {ItemOf("CZoneItem", "A"),
                                                             Bytes().Name("B").Name("CZoneItem").I32(3).Text("abc"),
                                                             ItemOf("CZoneItem", "C")})})}),
            [](CLevel& level)
            {
                // B's header announces 3 bytes, fewer than the 4-byte string length that
                // LoadTestRecord reads first, so its loader fails. Reading goes on after those 3
                // bytes, at C's header.
                CScene* scene = SceneOf(level, "D", "S");
                ASSERT_NE(scene, nullptr);
                ASSERT_EQ(scene->m_Entries.size(), 2u);
                EXPECT_EQ(scene->m_Entries[0]->name, "A");
                EXPECT_EQ(scene->m_Entries[1]->name, "C");
            }},
        GoodLevel{
            "TypeOneThenAnotherScene",
            LevelRecord("L", {DecorRecord("Rue",
                                          {SceneRecord(1, "Menu", 50.0f, {ItemOf("CZoneItem", "Z1")}),
                                           SceneRecord(0, "Warp_1", 80.0f, {ItemOf("CWarpItem", "W")},
                                                       Bytes().I32(1).Sound("Rain.WAV", 90, -10, 5, 30, 2))},
                                          "", Bytes().I32(1).Sound("Wind.wav", 100, 0, 0, 100, 0))}),
            [](CLevel& level)
            {
                // If the reader expected a sound count after Menu's items, it would take Warp_1's
                // type 0 for an empty list and then the name length 6 for the scene type. Finding
                // Warp_1 intact shows that it stays in step.
                CScene* menu = SceneOf(level, "Rue", "Menu");
                CScene* warp = SceneOf(level, "Rue", "Warp_1");
                ASSERT_NE(menu, nullptr);
                ASSERT_NE(warp, nullptr);
                EXPECT_NE(dynamic_cast<CWarpScene*>(menu), nullptr);
                EXPECT_EQ(menu->m_Type, 1u);
                EXPECT_TRUE(menu->m_Ambiance.m_Sounds.empty());
                ASSERT_EQ(menu->m_Entries.size(), 1u);
                EXPECT_EQ(menu->m_Entries[0]->name, "Z1");
                EXPECT_EQ(menu->m_Entries[0]->kind, "CZoneItem");
                EXPECT_EQ(menu->m_Entries[0]->item, nullptr); // built only when active
                EXPECT_FLOAT_EQ(menu->m_Volume, 50.0f);
                EXPECT_EQ(menu->m_Decor, level.m_Decors["Rue"]);
                ASSERT_EQ(warp->m_Ambiance.m_Sounds.size(), 1u);
                const CAmbianceSound& rain = warp->m_Ambiance.m_Sounds.at(0);
                // The file says Rain.WAV: sound names are stored in lower case.
                EXPECT_EQ(rain.name, "rain.wav");
                EXPECT_EQ(rain.volume, 90);
                EXPECT_EQ(rain.panning, -10);
                EXPECT_EQ(rain.pitch, 5);
                EXPECT_EQ(rain.probability, 30);
                EXPECT_EQ(rain.delay, 2);
                // Not part of the file's sound record, which ends with the delay; it starts at -1.
                EXPECT_EQ(rain.last, -1);
                const CDecor& decor = *level.m_Decors["Rue"];
                // The decor's own list comes after its last scene in the file, so it reads
                // correctly only if both scenes were consumed to their exact end.
                ASSERT_EQ(decor.m_Ambiance.m_Sounds.size(), 1u);
                EXPECT_EQ(decor.m_Ambiance.m_Sounds.at(0).name, "wind.wav");
                EXPECT_EQ(decor.m_Level, &level);
            }},
        GoodLevel{
            "TypeSevenIsAPanoramaWithAnAmbiance",
            LevelRecord("L", {DecorRecord("D", {SceneRecord(7, "Odd", 10.0f, {},
                                                            Bytes().I32(1).Sound("a.wav", 1, 2, 3, 4, 5))})}),
            [](CLevel& level)
            {
                CScene* odd = SceneOf(level, "D", "Odd");
                ASSERT_NE(odd, nullptr);
                // The type number is kept as read, and 7 gives the same class as type 1. Unlike
                // type 1, it is followed by an ambiance list.
                EXPECT_NE(dynamic_cast<CWarpScene*>(odd), nullptr);
                EXPECT_EQ(odd->m_Type, 7u);
                EXPECT_EQ(odd->m_Ambiance.m_Sounds.size(), 1u);
                EXPECT_TRUE(odd->m_Entries.empty());
            }},
        GoodLevel{"NegativeVolumeAndACameraScene",
                  LevelRecord("L", {DecorRecord("D", {SceneRecord(2, "Cam", -4.5f, {}),
                                                      SceneRecord(0, "Zero", 0.0f, {})})}),
                  [](CLevel& level)
                  {
                      CScene* cam = SceneOf(level, "D", "Cam");
                      ASSERT_NE(cam, nullptr);
                      EXPECT_NE(dynamic_cast<CCameraScene*>(cam), nullptr);
                      // The file holds -4.5: a negative volume is raised to 0.
                      EXPECT_EQ(cam->m_Volume, 0.0f);
                      EXPECT_EQ(cam->m_ScriptHandle, -1); // no script file, no script
                      EXPECT_EQ(SceneOf(level, "D", "Zero")->m_Volume, 0.0f);
                  }},
        GoodLevel{
            "AnUnknownKindBetweenTwoItemsIsSkipped",
            LevelRecord("L", {DecorRecord("D", {SceneRecord(0, "S", 1.0f,
                                                            {ItemOf("CZoneItem", "Before"),
                                                             Bytes().Item("Odd", "CFlareItem", "0123456789"),
                                                             ItemOf("CZoneItem", "After")})})}),
            [](CLevel& level)
            {
                CScene* scene = SceneOf(level, "D", "S");
                ASSERT_NE(scene, nullptr);
                // CFlareItem is not among the kinds RegisterTestKinds adds. Its 10 record bytes
                // are passed over using the length in its header, which keeps the following item
                // readable.
                ASSERT_EQ(scene->m_Entries.size(), 2u);
                EXPECT_EQ(scene->m_Entries[0]->name, "Before");
                EXPECT_EQ(scene->m_Entries[1]->name, "After");
            }}),
    [](const ::testing::TestParamInfo<GoodLevel>& info) { return std::string(info.param.label); });

// One malformed file and a text its trace must contain, which may be just a part of the whole
// message.
struct DamagedLevel
{
    const char* label;
    Bytes file;
    const char* trace;
};

class DamagedLevelTest : public LevelTest, public ::testing::WithParamInterface<DamagedLevel>
{
};

TEST_P(DamagedLevelTest, FailsWithATraceAndKeepsNothing)
{
    WriteData("level.lvl", GetParam().file.data);
    std::string name;
    // Starts as a non-null junk pointer that is never dereferenced, so the null found afterwards
    // proves that Create wrote it.
    CLevel* level = reinterpret_cast<CLevel*>(1);
    EXPECT_FALSE(CLevel::Create("level.lvl", name, level));
    EXPECT_EQ(level, nullptr);
    // At least once, not exactly once, as the same text may be traced more than one time for a
    // file.
    EXPECT_GE(Traced(GetParam().trace), 1) << GetParam().trace;
    // Every record a Loader made was given back.
    EXPECT_EQ(Logged("free ").size(), Logged("load").size());
}

// Valid by itself, so in the duplicate cases the repeated name is the only thing wrong. Its item
// also gives the failing load a record that has to be freed.
const Bytes kOneItemScene = SceneRecord(0, "S", 1.0f, {ItemOf("CZoneItem", "Z")});

// The sizes are picked to hit one check each. A name claims 50 bytes where 5 follow; another
// really has its 65536 bytes, so the end of the file cannot be what refuses it. Three scenes are
// announced with 8 bytes left, while one scene needs at least 20: type, two string lengths, volume
// and item count. The 20 zero bytes form one such empty scene of type 0, leaving a single byte
// where its 4-byte sound count should be. The last file ends just before the decor's frames name.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedLevelTest,
    ::testing::Values(
        DamagedLevel{"DuplicateDecor",
                     LevelRecord("L", {DecorRecord("D", {kOneItemScene}), DecorRecord("D", {kOneItemScene})}),
                     "Erreur decor D existant"},
        DamagedLevel{"DuplicateScene", LevelRecord("L", {DecorRecord("D", {kOneItemScene, kOneItemScene})}),
                     "Erreur( CDecor \\ AddScene ) : Erreur scene S existant !"},
        DamagedLevel{"LevelNamePastTheEnd", Bytes().I32(50).Text("short"), "Longueur de nom invalide (50)"},
        DamagedLevel{"NameBeyondTheNameBuffer", Bytes().I32(65536).Text(std::string(65536, 'n')).I32(0),
                     "Longueur de nom invalide (65536)"},
        DamagedLevel{"DecorCountPastTheEnd", Bytes().Name("L").I32(100000),
                     "Nombre d'enregistrements invalide"},
        DamagedLevel{"DecorCountNegative", Bytes().Name("L").I32(-1).Raw(DecorRecord("D", {})),
                     "Nombre d'enregistrements invalide"},
        DamagedLevel{"SceneCountPastTheEnd", Bytes().Name("L").I32(1).Name("D").I32(3).I32(0).I32(0),
                     "Nombre d'enregistrements invalide"},
        DamagedLevel{"ItemCountPastTheEnd",
                     LevelRecord("L", {Bytes().Name("D").I32(1).I32(0).Name("S").Name("").F32(1).I32(9999)}),
                     "Nombre d'enregistrements invalide"},
        DamagedLevel{"AmbianceCountPastTheEnd",
                     LevelRecord("L", {DecorRecord("D", {SceneRecord(0, "S", 1.0f, {}, Bytes().I32(2))})}),
                     "Nombre d'enregistrements invalide"},
        DamagedLevel{"CutInTheSceneAmbiance",
                     Bytes().Name("L").I32(1).Name("D").I32(1).Text(std::string(20, '\0')).Text("\x01"),
                     "Erreur( CAmbianceList \\ Read ) : Erreur lecture d'un nombre d'enregistrements !"},
        DamagedLevel{
            "CutInTheVolume",
            Bytes().Name("L").I32(1).Name("D").I32(1).I32(0).Name("LongSceneName").Name("").Text("\x01\x02"),
            "Erreur( CScene \\ Create ):Erreur lecture volume d'ambiance !"},
        DamagedLevel{
            "AmbianceNameOf240Bytes",
            LevelRecord("L", {DecorRecord("D", {kOneItemScene}, "",
                                          Bytes().I32(1).Sound(std::string(240, 'a'), 1, 1, 1, 1, 1))}),
            "Nom de son trop long"},
        DamagedLevel{"MissingFramesFile", Bytes().Name("L").I32(1).Name("Decor12345").I32(0).I32(0),
                     "Erreur( CDecor \\ Create ) : Erreur lecture de chaine !"}),
    [](const ::testing::TestParamInfo<DamagedLevel>& info) { return std::string(info.param.label); });

// Differs from a damaged file, where the pointer comes back null. After a false result the caller
// must look at the pointer to know whether there is a level to delete.
TEST_F(LevelTest, AFileThatDoesNotOpenFailsWithoutAMessage)
{
    std::string name;
    CLevel* level = nullptr;
    EXPECT_FALSE(CLevel::Create("missing.lvl", name, level));
    // The empty level is the caller's, as it was handed out before reading.
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->m_Decors.empty());
    delete level;
}

// The longest name accepted; the damaged files include one of 240 bytes, which is refused. The
// capital letters check that lower-casing reaches the last character.
TEST_F(LevelTest, AnAmbianceNameOf239BytesIsKept)
{
    const std::string longName(239, 'B');
    WriteData(
        "level.lvl",
        LevelRecord("L", {DecorRecord("D", {}, "", Bytes().I32(1).Sound(longName, 1, 1, 1, 1, 1))}).data);
    std::string name;
    CLevel* level = nullptr;
    ASSERT_TRUE(CLevel::Create("level.lvl", name, level));
    EXPECT_EQ(level->m_Decors["D"]->m_Ambiance.m_Sounds.at(0).name, std::string(239, 'b'));
    delete level;
}

// ---------------------------------------------------------------- frames

class FramesTest : public LevelTest
{
protected:
    // Writes and reads a level with one decor, Rue, whose frames come from the named .db file.
    // That file must be written first, since the frames are loaded during Create. The caller gets
    // the level. A fatal ASSERT cannot be used in a function that returns a value, so the tests
    // check for null themselves.
    CLevel* Read(const std::string& frames)
    {
        WriteData("level.lvl", LevelRecord("L", {DecorRecord("Rue",
                                                             {SceneRecord(0, "Warp_7", 1.0f, {}),
                                                              SceneRecord(0, "Other", 1.0f, {})},
                                                             frames)})
                                   .data);
        std::string name;
        CLevel* level = nullptr;
        EXPECT_TRUE(CLevel::Create("level.lvl", name, level));
        return level;
    }
};

TEST_F(FramesTest, FramesAndCamerasComeFromTheDbFile)
{
    // The two cameras differ only in the case of one letter and must both survive. WriteDb derives
    // y and z from x, so x = 10 gives the position (10, 20, 30).
    WriteDb("Rue", {{"Warp007", 10.0f, 2.0f}, {"Lamp", 1.0f, 1.0f}},
            {{"Cam1", 1.0f, 5.0f, 900.0f}, {"cam1", 0.5f, 5.0f, 900.0f}});
    std::unique_ptr<CLevel> level(Read("Rue"));
    ASSERT_NE(level, nullptr);
    CDecor& decor = *level->m_Decors["Rue"];
    EXPECT_EQ(decor.m_FramesFile, "Rue");

    // Frame names ignore letter case, unlike camera names, but must match in full: "Lam" does not
    // find "Lamp".
    auto [found, frame] = decor.GetFrame("WARP007");
    ASSERT_TRUE(found);
    C3DVector position;
    frame.GetPosition(&position, GetRootFrame());
    EXPECT_FLOAT_EQ(position.x, 10.0f);
    EXPECT_FLOAT_EQ(position.y, 20.0f);
    EXPECT_FLOAT_EQ(position.z, 30.0f);
    float scale = 0.0f;
    frame.GetScale(&scale, GetRootFrame());
    EXPECT_FLOAT_EQ(scale, 2.0f);
    EXPECT_TRUE(decor.GetFrame("lamp").first);
    EXPECT_FALSE(decor.GetFrame("Lam").first);

    ASSERT_EQ(decor.m_Cameras.size(), 2u);
    C3DCamera* camera = decor.FindCamera("Cam1");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->name, "Cam1");
    EXPECT_NE(decor.FindCamera("cam1"), camera); // camera names compare exactly
    EXPECT_EQ(decor.FindCamera("CAM1"), nullptr);
    EXPECT_FLOAT_EQ(camera->nearPlane, 50.0f);   // the record's 5 replaced
    EXPECT_FLOAT_EQ(camera->farPlane, 50000.0f); // and its 900
    EXPECT_FLOAT_EQ(camera->fieldOfView, 1.0f);  // the record's own angle
    // The viewport matches the 640 by 480 screen that LevelTest::SetUp gives the core. The centre
    // is half of it, and the clip rectangle names the last pixel inside, hence 639 and 479.
    EXPECT_EQ(camera->viewportWidth, 640);
    EXPECT_EQ(camera->viewportHeight, 480);
    EXPECT_FLOAT_EQ(camera->centerX, 320.0f);
    EXPECT_FLOAT_EQ(camera->centerY, 240.0f);
    EXPECT_EQ(camera->clipRect, CRect(0, 0, 639, 479));
}

// A .db file that cannot be found does not fail the level: Read still expects Create to succeed,
// and the scenes are there.
TEST_F(FramesTest, AMissingDbFileLeavesAUsableDecorWithoutFrames)
{
    std::unique_ptr<CLevel> level(Read("Nowhere"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(Traced("Erreur( CDecor \\ LoadFrames ) : probleme de chargement de db ! (Nowhere)"), 1);
    CDecor& decor = *level->m_Decors["Rue"];
    EXPECT_FALSE(decor.GetFrame("warp007").first);
    EXPECT_TRUE(decor.m_Cameras.empty());
    EXPECT_EQ(decor.m_Scenes.size(), 2u);
}

TEST_F(FramesTest, ADbFileTheReaderRejectsIsAFailedLoad)
{
    WriteDb("Rue", {{"Lamp", 1.0f, 1.0f}}, {{"Cam1", 1.0f, 5.0f, 900.0f}});
    std::unique_ptr<CLevel> level(Read("Rue"));
    ASSERT_NE(level, nullptr);
    CDecor& decor = *level->m_Decors["Rue"];
    ASSERT_EQ(decor.m_Cameras.size(), 1u);

    // Replaces the valid file written above, so the second LoadFrames runs on a decor that already
    // holds frames and cameras.
    WriteData("db/Rue.db", std::string("\xFF\xFF\xFF\x7F", 4)); // a version no reader knows
    decor.LoadFrames();
    // Two traces are expected, one from the .db reader and one from the decor that called it.
    EXPECT_EQ(Traced("Load, invalid .db file"), 1);
    EXPECT_EQ(Traced("probleme de chargement de db ! (Rue)"), 1);
    // A failed reload drops the frames of the earlier load, so callers must be ready for a lookup
    // that finds nothing.
    EXPECT_FALSE(decor.GetFrame("Lamp").first);
    EXPECT_EQ(decor.m_Cameras.size(), 1u); // the cameras stay
}

TEST_F(FramesTest, TheWarpFrameFollowsTheCurrentScenesNumber)
{
    WriteDb("Rue", {{"warp007", 7.0f, 1.0f}, {"warp012", 12.0f, 1.0f}});
    CLevel* level = Read("Rue");
    ASSERT_NE(level, nullptr);
    // Makes the level the core's current one by hand; the iterator and the flag on the next line
    // belong together. The core's table holds the level from here on, so the test does not delete
    // it.
    core->m_CurLevel = core->m_Levels.emplace("L", level).first;
    core->m_HasCurLevel = 1;
    CDecor& decor = *level->m_Decors["Rue"];
    // Reads x relative to the root frame. Each warp node's x equals its number, so the result
    // tells which frame was chosen, and 0 means neither.
    auto positionX = [](const C3DFrame& frame)
    {
        C3DVector p;
        frame.GetPosition(&p, GetRootFrame());
        return p.x;
    };
    ASSERT_TRUE(level->SetCurDecor("Rue"));
    EXPECT_EQ(positionX(decor.GetWarpFrame()), 0.0f); // no current scene
    ASSERT_TRUE(level->SetCurScene("Warp_7"));
    EXPECT_STREQ(level->GetCurSceneName(), "Warp_7");
    // The 7 of Warp_7 is padded to three digits to find the frame warp007.
    EXPECT_EQ(positionX(decor.GetWarpFrame()), 7.0f);
    ASSERT_TRUE(level->SetCurScene("Other"));
    // Other carries no warp number, so the result goes back to a frame at the origin and does not
    // stay on the previous scene's.
    EXPECT_EQ(positionX(decor.GetWarpFrame()), 0.0f);
}

// One scene name and the expected outcome; the number is compared only when the name parses.
struct WarpName
{
    const char* name;
    bool parses;
    int number;
};

TEST(WarpNameTest, ReadsTheNumberAsTheCLibraryDoesWithoutOverflow)
{
    // Leading spaces, a sign and trailing text are accepted, and a leading zero does not mean
    // octal: Warp_012 is 12. The prefix must match in case and at least one digit must follow.
    // 2147483647 is the largest 32-bit int and still parses; the longer number is refused, not
    // wrapped or clamped.
    const WarpName cases[] = {
        {"Warp_7", true, 7},
        {"Warp_012", true, 12},
        {"Warp_ 3", true, 3},
        {"Warp_-2", true, -2},
        {"Warp_5b", true, 5},
        {"Warp_", false, 0},
        {"warp_7", false, 0},
        {"Warp_x", false, 0},
        {"Warp_2147483647", true, 2147483647},
        {"Warp_99999999999999999999", false, 0},
    };
    for (const WarpName& c : cases)
    {
        int number = 0;
        EXPECT_EQ(ParseWarpNumber(c.name, number), c.parses) << c.name;
        if (c.parses)
        {
            EXPECT_EQ(number, c.number) << c.name;
        }
    }
}

TEST_F(LevelTest, LookupsAndNames)
{
    auto* level = new CLevel();
    auto* decor = new CDecor();
    // Initialised with an empty name but added under the key Rue: lookups go by the key, while
    // GetCurDecorName returns the decor's own name.
    decor->Init(level, "");
    // Once added, the decor belongs to the level, which is why the test deletes the level and the
    // refused decor but not this one.
    ASSERT_TRUE(level->AddDecor("Rue", decor));
    auto* refused = new CDecor();
    EXPECT_FALSE(level->AddDecor("Rue", refused)); // the caller keeps the refused decor
    delete refused;
    EXPECT_EQ(level->GetName(), "");
    EXPECT_EQ(level->GetCurDecorName(), nullptr);
    EXPECT_FALSE(level->SetCurDecor("rue")); // decor names compare exactly
    // With no current decor, choosing a scene or a view simply returns false, and the scene
    // pointer is null.
    EXPECT_FALSE(level->SetCurScene("S"));
    EXPECT_FALSE(level->View("V", false));
    EXPECT_EQ(level->GetCurScenePtr(), nullptr);
    ASSERT_TRUE(level->SetCurDecor("Rue"));
    EXPECT_STREQ(level->GetCurDecorName(), ""); // unnamed
    EXPECT_EQ(level->GetCurSceneName(), nullptr);
    // The level now has a current decor, but the decor has no scenes. Each call below must stop at
    // its check of the scene iterator and leave its own trace.
    EXPECT_FALSE(decor->SetCurScene("S"));
    EXPECT_EQ(Traced("Erreur( CDecor \\ SetCurScene ) : Erreur scene S inexistant !"), 1);
    EXPECT_FALSE(decor->ActiveCurScene());
    EXPECT_EQ(Traced("Erreur( CDecor \\ ActiveCurScene ) : Erreur iterateur de scene invalide !"), 1);
    EXPECT_FALSE(decor->UnActiveCurScene());
    EXPECT_EQ(Traced("Erreur( CDecor \\ UnActiveCurScene ) : Erreur iterateur de scene invalide !"), 1);
    decor->SetCurCamera(nullptr, nullptr, 1.0f);
    EXPECT_EQ(Traced("Erreur( CDecor \\ SetCurCamera ) : Erreur iterateur de scene invalide !"), 1);
    decor->Update(5);
    EXPECT_EQ(Traced("Erreur( CDecor \\ Update ) : Erreur iterateur de scene invalide !"), 1);
    // Passes when there is no sound manager, or when its last update time is still -1: Update(5)
    // stopped before it reached the sounds.
    EXPECT_EQ(decor->m_SoundManager ? decor->m_SoundManager->m_LastUpdateTime : -1, -1); // no sounds updated
    // Succeeds even though the decor had no scene to deactivate, where the decor's own
    // UnActiveCurScene returned false, and leaves no decor current.
    EXPECT_TRUE(level->UnActiveCurDecor());
    EXPECT_EQ(level->GetCurDecorPtr(), nullptr);
    delete level;
}
} // namespace

#include "core/SaveManager.h"
#include "core/CoreTestUtil.h"
#include "core/RecordingSaveSide.h"
#include "core/SaveFileBytes.h"
#include "host/ChildProcess.h"
#include "host/FifoWatchdog.h"
#include "host/LockHolder.h"
#include "host/Locale.null.h"
#include "script/api/ScriptFunction.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace
{
std::string Header(u32 count, const std::string& name = "n", const std::string& date = "01/02/2003 04:05:06")
{
    return std::string("SAV") + '\x01' + U32(count) + Text(name) + Text(date);
}
} // namespace

class SaveManagerTest : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        core = new CCore;
        CCore::SetInstance(core);
        std::filesystem::create_directories(root / "game");
        std::filesystem::create_directories(root / "install");
        std::filesystem::create_directories(Player());
        core->m_FileManager.SetRootPath((root / "game").string().c_str());
        core->m_InstallPath = (root / "install").string() + "/";
        core->m_ScreenWidth = 800;
        core->m_ScreenHeight = 600;
        locale.locale.time = SYSTEMTIME{2024, 3, 0, 9, 14, 7, 5, 0};
        saves.SetScriptSide(&side);
    }
    std::filesystem::path Player() const { return root / "Users" / "Alice"; }

    CScopedNullLocale locale;
    CCore* core = nullptr;
    CSaveManager saves;
    RecordingSaveSide side;
};

TEST_F(SaveManagerTest, RoundTripRestoresVariablesArraysAndExactlyTheSavedInventory)
{
    ASSERT_TRUE(saves.AddVariable("zNumber", kSaveNumber));
    ASSERT_TRUE(saves.AddVariable("unset", kSaveNumber));
    ASSERT_TRUE(saves.AddVariable("label", kSaveString));
    ASSERT_TRUE(saves.AddVariable("flag", kSaveBoolean));
    ASSERT_TRUE(saves.AddVariable("bag", kSaveInventory));
    ASSERT_TRUE(saves.AddVariable("doors", kSaveArray));
    EXPECT_FALSE(saves.AddVariable("flag", kSaveNumber));
    side.numbers["zNumber"] = 2.5f;
    side.strings["label"] = "quai";
    side.bools["flag"] = true;
    side.inventory = {"Key", "Map"};
    side.arrays["doors"] = {1.0f, 0.0f, 1.0f};

    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Save(1, "Second", 0));

    // The count in the header is the records that follow: four variables,
    // two inventory items, one array.
    const std::string bytes = ReadFile(Player() / "Save.001");
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("SAV\x01", 4));
    EXPECT_EQ(bytes.substr(4, 4), U32(7));

    side = RecordingSaveSide{};
    side.numbers["unset"] = 9.0f;
    side.inventory = {"Lamp"};
    side.bools["flag"] = false;
    saves.ScanSaves("Alice");
    ASSERT_EQ(saves.m_SaveNames.size(), 2u);
    EXPECT_STREQ(saves.GetText(1), "Second");
    ASSERT_TRUE(saves.Load(1, 0));
    EXPECT_EQ(side.inventory, (std::vector<std::string>{"Key", "Map"}));
    EXPECT_EQ(side.numbers["zNumber"], 2.5f);
    EXPECT_EQ(side.numbers["unset"], 0.0f);
    EXPECT_EQ(side.strings["label"], "quai");
    EXPECT_TRUE(side.bools["flag"]);
    EXPECT_EQ(side.arrays["doors"], (std::vector<float>{1.0f, 0.0f, 1.0f}));
    // The inventory is emptied once, at the first inventory record.
    EXPECT_EQ(std::count(side.log.begin(), side.log.end(), "clear inventory"), 1);
}

TEST_F(SaveManagerTest, SaveWritesTheFieldsInTheirOrder)
{
    saves.AddVariable("b", kSaveBoolean);
    saves.AddVariable("a", kSaveNumber);
    side.numbers["a"] = 0.1f;
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Save(-4, nullptr, 0)); // a temporary save: no picture
    const std::string expected = Header(2, "temporaire", "03/09/2024 14:07:05") + '\x01' + Text("a") +
                                 Float(0.1f) + '\x03' + Text("b") + '\x00';
    EXPECT_EQ(ReadFile(Player() / "Save004.tmp"), expected);
}

TEST_F(SaveManagerTest, QuickSaveGoesToTheInstallFolderWithoutPicture)
{
    saves.SetPictureSize(0, 0.32f);
    saves.AddVariable("a", kSaveNumber);
    side.numbers["a"] = 3.0f;
    ASSERT_TRUE(saves.Save(5, nullptr, 0));
    EXPECT_EQ(ReadFile(root / "install" / "Save.tmp"),
              Header(1, "temporaire", "03/09/2024 14:07:05") + '\x01' + Text("a") + Float(3.0f));
    side.numbers["a"] = 0.0f;
    EXPECT_TRUE(saves.Load(-1, 0));
    EXPECT_EQ(side.numbers["a"], 3.0f);
}

struct RecordCase
{
    const char* label;
    std::string bytes;
    i32 result;
    long consumed;
    std::vector<std::string> applied;
};

class SaveRecordTest : public ::testing::TestWithParam<RecordCase>
{
};

TEST_P(SaveRecordTest, ReadsOneRecord)
{
    const RecordCase& c = GetParam();
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), file);
    std::rewind(file);
    RecordingSaveSide side;
    side.known = {"Key"};
    u8 reset = 1;
    EXPECT_EQ(ReadSaveRecord(file, side, reset), c.result);
    if (c.consumed >= 0)
    {
        EXPECT_EQ(std::ftell(file), c.consumed);
    }
    EXPECT_EQ(side.log, c.applied);
    if (c.label == std::string("BooleanTwoIsFalse"))
    {
        EXPECT_FALSE(side.bools["b"]);
    }
    std::fclose(file);
}

INSTANTIATE_TEST_SUITE_P(
    Records, SaveRecordTest,
    ::testing::Values(
        RecordCase{"Number", '\x01' + Text("x") + Float(1.5f), 1, 10, {"number x"}},
        RecordCase{"EmptyString", '\x02' + Text("s") + Text(""), 2, 10, {"string s"}},
        RecordCase{"BooleanTwoIsFalse", '\x03' + Text("b") + '\x02', 3, 7, {"bool b"}},
        RecordCase{"InventoryFirstEmpties", '\x04' + Text("Key"), 4, 8, {"clear inventory", "add Key"}},
        RecordCase{"UnknownItemFails", '\x04' + Text("Ghost"), -1, -1, {"clear inventory", "add Ghost"}},
        RecordCase{"TypeSevenUnread", std::string("\x07\x01\x02", 3), 7, 1, {}},
        // A saved array: its reader must stop where its records end.
        RecordCase{"ArrayReadWhole",
                   "\x05ts" + U32(1) + "v" + 'n' + Float(1) + 'n' + Float(2) + '\x01',
                   5,
                   18,
                   {"array v"}},
        RecordCase{"ArrayReadShortOfItsRecords",
                   "\x05ts" + U32(1) + "v" + 'n' + Float(1) + 'n' + Float(2) + 'n' + Float(3),
                   -1,
                   -1,
                   {"array v"}},
        RecordCase{"ArrayReadPastItsRecords",
                   "\x05ts" + U32(1) + "v" + 'n' + Float(2) + 'n' + Float(2) + '\x01',
                   -1,
                   -1,
                   {}},
        RecordCase{"NameTooLong", '\x01' + Text(std::string(256, 'a')) + Float(1.0f), -1, -1, {}},
        RecordCase{"LengthBeyondTheFile", '\x02' + U32(100) + "abc", -1, -1, {}},
        RecordCase{"ValueCut", '\x01' + Text("x") + "\x01\x02", -1, -1, {}},
        RecordCase{"Empty", std::string(), -1, -1, {}}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.label); });

TEST_F(SaveManagerTest, WriteFailuresCloseAndReportMinusOne)
{
    struct Case
    {
        const char* label;
        u32 type;
        bool reachable;
        bool arrays;
    };
    for (const Case& c :
         {Case{"TypeOutsideTheRange", 6, true, true}, Case{"GlobalsUnreachable", 1, false, true},
          Case{"ArrayWriterMissing", 5, true, false}})
    {
        SCOPED_TRACE(c.label);
        CSaveManager manager;
        RecordingSaveSide recording;
        recording.reachable = c.reachable;
        recording.arrays_available = c.arrays;
        recording.arrays["v"] = {};
        manager.SetScriptSide(&recording);
        manager.AddVariable("v", c.type);
        std::FILE* file = std::tmpfile();
        EXPECT_EQ(manager.WriteVariables(file), -1); // the file is closed by the failure
    }
}

TEST_F(SaveManagerTest, AFailedSaveKeepsTheListedSave)
{
    saves.AddVariable("a", kSaveNumber);
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Save(1, "First", 0));
    saves.ScanSaves("Alice");
    const std::string before = ReadFile(Player() / "Save.001");
    saves.AddVariable("broken", 9);
    EXPECT_FALSE(saves.Save(1, "Second", 0));
    EXPECT_EQ(ReadFile(Player() / "Save.001"), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Player()), {}), 1);
}

TEST_F(SaveManagerTest, ScanListsTheUnbrokenRunAndNamesInvalidFilesEmpty)
{
    const std::string noPicture = U32(0) + U32(0);
    WriteFile(Player() / "Save.001", Header(0, "one") + noPicture);
    WriteFile(Player() / "Save.002", "junk");
    WriteFile(Player() / "Save.003", Header(0, "three") + noPicture);
    WriteFile(Player() / "Save.005", Header(0, "five"));
    saves.ScanSaves("Alice");
    EXPECT_EQ(saves.m_SaveNames, (std::vector<std::string>{"", "one", "", "three"}));
    ASSERT_EQ(saves.m_SavePaths.size(), 4u);
    EXPECT_TRUE(std::filesystem::equivalent(saves.m_SavePaths[3], Player() / "Save.003"));
    EXPECT_EQ(saves.m_TempSavePresent, 0);
    EXPECT_EQ(saves.GetText(4), nullptr);
    EXPECT_FALSE(saves.Load(2, 0));
    EXPECT_TRUE(saves.Load(3, 0));
    EXPECT_FALSE(saves.Load(4, 0));

    // ReadSaveInfo answers true where there is no valid save.
    EXPECT_TRUE(saves.ReadSaveInfo(0)); // no Save.000
    EXPECT_FALSE(saves.ReadSaveInfo(1));
    EXPECT_TRUE(saves.ReadSaveInfo(2));
    EXPECT_TRUE(saves.ReadSaveInfo(4));
    EXPECT_TRUE(saves.ReadSaveInfo(-1));
    EXPECT_TRUE(saves.ReadSaveInfo(-2));
    WriteFile(Player() / "Save002.tmp", Header(0));
    EXPECT_FALSE(saves.ReadSaveInfo(-2));
}

TEST_F(SaveManagerTest, ScanWithAGapListsOnlyWhatComesBeforeIt)
{
    WriteFile(Player() / "Save.000", Header(0, "zero"));
    WriteFile(Player() / "Save.001", Header(0, "one"));
    WriteFile(Player() / "Save.003", Header(0, "three"));
    saves.ScanSaves("Alice");
    EXPECT_EQ(saves.m_SaveNames, (std::vector<std::string>{"", "one"}));
    EXPECT_EQ(saves.m_TempSavePresent, 1);
    EXPECT_FALSE(saves.ReadSaveInfo(0));
}

class SaveFolderTest : public SaveManagerTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(SaveFolderTest, FolderTextOtherThanOnePlainNameIsRefused)
{
    std::filesystem::create_directories(root / "Users" / "x");
    saves.AddVariable("a", kSaveNumber);
    saves.ScanSaves(GetParam());
    EXPECT_TRUE(saves.m_SaveNames.empty());
    EXPECT_TRUE(saves.m_SavePaths.empty());
    EXPECT_FALSE(saves.Save(2, "escape", 0));
    EXPECT_FALSE(saves.Save(-2, "escape", 0));
    EXPECT_FALSE(saves.Load(-2, 0));
    EXPECT_EQ(Traced("nom de dossier refus"), 1);
    EXPECT_FALSE(std::filesystem::exists(root / "Users" / "Save.002"));
    EXPECT_FALSE(std::filesystem::exists(root / "Save.002"));
}

INSTANTIATE_TEST_SUITE_P(Names, SaveFolderTest,
                         ::testing::Values("", ".", "..", "..\\game", "x/..", "Alice\\..\\..", "C:", "a:b",
                                           "line\nbreak", "tab\there"));

class SaveDamageTest : public SaveManagerTest, public ::testing::WithParamInterface<RecordCase>
{
};

// Each file is damaged behind a first good record: the load fails and
// applies nothing, not even that record.
TEST_P(SaveDamageTest, ADamagedSaveFailsAndAppliesNothing)
{
    saves.SetPictureSize(0, 0.005f); // 4 x 3 pixels
    ASSERT_EQ(saves.m_PictureWidth, 4u);
    const std::string picture = U32(4) + U32(3) + std::string(48, '\x7f');
    WriteFile(Player() / "Save.001",
              GetParam().bytes.empty() ? Header(1) + picture + '\x01' + Text("x") : GetParam().bytes);
    saves.ScanSaves("Alice");
    EXPECT_FALSE(saves.Load(1, 0));
    EXPECT_TRUE(side.log.empty());
    EXPECT_EQ(saves.m_PictureLoaded, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveDamageTest,
    ::testing::Values(
        RecordCase{"RecordCut", "", 0, 0, {}}, RecordCase{"Signature", "SAW" + Header(0).substr(3), 0, 0, {}},
        RecordCase{"HeaderCut", Header(0).substr(0, 12), 0, 0, {}},
        RecordCase{"NameTooLong",
                   std::string("SAV\x01", 4) + U32(0) + Text(std::string(300, 'n')) + Text("d"),
                   0,
                   0,
                   {}},
        RecordCase{"PictureOtherSize", Header(0) + U32(5) + U32(3) + std::string(60, '\0'), 0, 0, {}},
        RecordCase{"PictureCut", Header(0) + U32(4) + U32(3) + std::string(47, '\0'), 0, 0, {}},
        RecordCase{"CountBeyondTheRecords",
                   Header(3) + U32(4) + U32(3) + std::string(48, '\0') + '\x01' + Text("x") + Float(1),
                   0,
                   0,
                   {}},
        RecordCase{"TypeZero",
                   Header(2) + U32(4) + U32(3) + std::string(48, '\0') + '\x01' + Text("x") + Float(1) + '\0',
                   0,
                   0,
                   {}},
        RecordCase{"ArrayStringCut",
                   Header(2) + U32(4) + U32(3) + std::string(48, '\0') + '\x01' + Text("x") + Float(1) +
                       "\x05t" + "s" + U32(10) + "abc",
                   0,
                   0,
                   {}},
        // Longer than the reader keeps is no fault; longer than the file is.
        RecordCase{"ArrayStringPastTheEnd",
                   Header(2) + U32(4) + U32(3) + std::string(48, '\0') + '\x01' + Text("x") + Float(1) +
                       "\x05t" + "s" + U32(5000) + std::string(4999, 'a'),
                   0,
                   0,
                   {}}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.label); });

struct SlotCase
{
    const char* label;
    i32 slot;
    const char* name;
    bool picture;
};

class SaveSlotTest : public SaveManagerTest, public ::testing::WithParamInterface<SlotCase>
{
};

// Save, play on, load the same slot: the saved value comes back, with the
// picture for the slots that carry one.
TEST_P(SaveSlotTest, ALoadGivesBackWhatTheSlotSaved)
{
    const SlotCase& c = GetParam();
    saves.SetPictureSize(0, 0.005f); // 4 x 3 pixels
    saves.AddVariable("score", kSaveNumber);
    side.numbers["score"] = 4.0f;
    std::memset(saves.m_KeepingImage.data, 0x5A, 4 * 3 * 4);
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Save(c.slot, c.name, 0));
    side.numbers["score"] = 1.0f;
    std::memset(saves.m_KeepingImage.data, 0, 4 * 3 * 4);
    saves.ScanSaves("Alice");
    EXPECT_TRUE(saves.Load(c.name ? c.slot : -1, 0)) << host.system.DebugText();
    EXPECT_EQ(side.numbers["score"], 4.0f);
    EXPECT_EQ(saves.m_PictureLoaded, c.picture ? 1 : 0);
    EXPECT_EQ(saves.m_KeepingImage.data[0], c.picture ? 0x5A : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, SaveSlotTest,
    ::testing::Values(SlotCase{"Temporary", -3, "t", false}, SlotCase{"Quick", 4, nullptr, false},
                      SlotCase{"Zero", 0, "zero", true}, SlotCase{"Listed", 1, "one", true}),
    [](const ::testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.label); });

struct RefusedCase
{
    const char* label;
    // Damage the check of the whole file cannot see: only reading the
    // records finds it.
    std::string from;
    std::string to;
};

class SaveRefusedPartWayTest : public SaveManagerTest, public ::testing::WithParamInterface<RefusedCase>
{
};

// A record refused after others were applied puts back everything the load
// had replaced: globals, arrays and inventory are as before, and the picture
// is not taken.
TEST_P(SaveRefusedPartWayTest, EverythingGoesBack)
{
    saves.SetPictureSize(0, 0.005f); // 4 x 3 pixels
    saves.AddVariable("a_count", kSaveNumber);
    saves.AddVariable("bag", kSaveInventory);
    saves.AddVariable("doors", kSaveArray);
    saves.AddVariable("label", kSaveString);
    saves.AddVariable("zflag", kSaveBoolean);
    side.numbers["a_count"] = 3.0f;
    side.inventory = {"Key", "Map"};
    side.arrays["doors"] = {1.0f, 0.0f, 1.0f};
    side.strings["label"] = "quai";
    side.bools["zflag"] = true;
    std::memset(saves.m_KeepingImage.data, 0x5A, 4 * 3 * 4);
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Save(1, "s", 0));
    std::string bytes = ReadFile(Player() / "Save.001");
    const std::size_t at = bytes.find(GetParam().from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, GetParam().from.size(), GetParam().to);
    WriteFile(Player() / "Save.001", bytes);

    side.numbers = {{"a_count", 8.0f}};
    side.inventory = {"Lamp"};
    side.arrays = {{"doors", {5.0f}}, {"other", {}}};
    side.strings = {{"label", "gare"}};
    side.bools = {};
    side.known = {"Key", "Lamp"};
    std::memset(saves.m_KeepingImage.data, 0, 4 * 3 * 4);
    const RecordingSaveSide before = side;
    saves.ScanSaves("Alice");
    EXPECT_FALSE(saves.Load(1, 0));
    EXPECT_EQ(side.numbers, before.numbers);
    EXPECT_EQ(side.inventory, before.inventory);
    EXPECT_EQ(side.arrays, before.arrays);
    EXPECT_EQ(side.strings, before.strings);
    EXPECT_EQ(side.bools, before.bools);
    EXPECT_EQ(saves.m_PictureLoaded, 0);
    EXPECT_EQ(saves.m_KeepingImage.data[0], 0);
    EXPECT_EQ(Traced("non appliqu"), 1);
}

INSTANTIATE_TEST_SUITE_P(Damage, SaveRefusedPartWayTest,
                         ::testing::Values(
                             // The array reader reads one number more: the first byte of the next
                             // record.
                             RefusedCase{"ArrayCountRaised", "n" + Float(3.0f), "n" + Float(4.0f)},
                             // It reads one number fewer and leaves one behind.
                             RefusedCase{"ArrayCountLowered", "n" + Float(3.0f), "n" + Float(2.0f)},
                             // The second inventory object is no run-time item any more.
                             RefusedCase{"UnknownItem", Text("Map"), Text("Gem")}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info)
                         { return std::string(info.param.label); });

// A load whose copy of the script globals cannot be taken (the script
// state at its memory cap) could not undo a failed record: it is refused
// before its first record, traced, and nothing changes.
TEST_F(SaveManagerTest, ALoadThatCannotKeepTheGlobalsAppliesNothing)
{
    saves.AddVariable("a_count", kSaveNumber);
    saves.AddVariable("bag", kSaveInventory);
    saves.AddVariable("doors", kSaveArray);
    side.numbers["a_count"] = 3.0f;
    side.inventory = {"Key"};
    side.arrays["doors"] = {1.0f};
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Save(1, "s", 0));

    side.numbers = {{"a_count", 8.0f}};
    side.inventory = {"Lamp"};
    side.arrays = {{"doors", {5.0f}}};
    side.known = {"Key", "Lamp"};
    side.log.clear();
    side.refuseKeep = true;
    const RecordingSaveSide before = side;
    saves.ScanSaves("Alice");
    EXPECT_FALSE(saves.Load(1, 0));
    EXPECT_EQ(side.numbers, before.numbers);
    EXPECT_EQ(side.inventory, before.inventory);
    EXPECT_EQ(side.arrays, before.arrays);
    EXPECT_EQ(side.log, before.log); // not one record applied
    EXPECT_EQ(Traced("non chargée, état courant non copié"), 1);
    EXPECT_EQ(Traced("non appliqu"), 0);

    side.refuseKeep = false;
    EXPECT_TRUE(saves.Load(1, 0));
    EXPECT_EQ(side.numbers["a_count"], 3.0f);
}

// A hook of a running save or load (the arrays' writer and reader, which
// the scripts write) that starts another save or load. Inside a load both
// are refused, traced, and change nothing in the game or in the files; so is
// a save inside a save. The running one goes on and answers for itself. A
// load from a save's hook is the game's: it applies, and the save, whose
// records would hold two games, writes nothing.
TEST_F(SaveManagerTest, ASaveOrALoadStartedFromTheHookOfARunningOneMixesNoGames)
{
    class HookedSide : public RecordingSaveSide
    {
    public:
        bool SaveGlobalArray(std::FILE* file, const char* name) override
        {
            Hook();
            return RecordingSaveSide::SaveGlobalArray(file, name);
        }
        bool LoadGlobalArray(std::FILE* file) override
        {
            Hook();
            return RecordingSaveSide::LoadGlobalArray(file);
        }
        void Hook()
        {
            if (auto run = std::exchange(hook, nullptr))
                run();
        }
        std::function<void()> hook;
    };
    HookedSide hooked;
    saves.SetScriptSide(&hooked);
    saves.AddVariable("a_first", kSaveNumber);
    saves.AddVariable("doors", kSaveArray);
    saves.AddVariable("z_last", kSaveNumber);
    saves.ScanSaves("Alice");
    auto state = [&](float v)
    {
        hooked.numbers = {{"a_first", v}, {"z_last", v}};
        hooked.arrays = {{"doors", {v}}};
    };
    for (const int slot : {1, 2})
    {
        state(static_cast<float>(slot));
        ASSERT_TRUE(saves.Save(slot, "s", 0));
    }
    const std::string second = ReadFile(Player() / "Save.002");
    const struct
    {
        const char* name;
        bool outerLoads;
        bool innerLoads;
        bool innerDone;
        bool outerDone;
        float game; // every value of the game afterwards
        const char* traced;
    } cases[] = {
        {"load in a load", true, true, false, true, 1.0f, "une sauvegarde ou un chargement est déjà en cours"},
        {"save in a load", true, false, false, true, 1.0f, "une sauvegarde ou un chargement est déjà en cours"},
        {"load in a save", false, true, true, false, 2.0f, "non écrite, une partie chargée pendant la sauvegarde"},
        {"save in a save", false, false, false, true, 9.0f, "une sauvegarde ou un chargement est déjà en cours"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        saves.ScanSaves("Alice");
        state(9.0f);
        bool inner = !c.innerDone;
        hooked.hook = [&] { inner = c.innerLoads ? saves.Load(2, 0) : saves.Save(2, "inner", 0); };
        host.system.debugCalls.clear();
        const bool outer = c.outerLoads ? saves.Load(1, 0) : saves.Save(3, "outer", 0);
        EXPECT_EQ(outer, c.outerDone) << host.system.DebugText();
        EXPECT_EQ(inner, c.innerDone);
        EXPECT_EQ(hooked.numbers, (std::map<std::string, float>{{"a_first", c.game}, {"z_last", c.game}}));
        EXPECT_EQ(hooked.arrays["doors"], std::vector<float>{c.game});
        EXPECT_EQ(ReadFile(Player() / "Save.002"), second);
        EXPECT_EQ(std::filesystem::exists(Player() / "Save.003"), !c.outerLoads && c.outerDone);
        EXPECT_EQ(Traced(c.traced), 1);
    }
    // A restart asked for from the hook (its clearing would pull the
    // variables from under the save) waits, whole, for the next frame.
    core->m_SaveManager = &saves;
    TestInterface game;
    core->m_SecondInterface = &game;
    int restart = 1;
    hooked.hook = [&] { restart = CScriptFunction::ReInitGame(); };
    saves.ScanSaves("Alice");
    EXPECT_TRUE(saves.Save(4, "restart", 0));
    EXPECT_EQ(restart, 0);
    EXPECT_EQ(saves.m_Variables.size(), 3u);
    EXPECT_TRUE(core->IsReInitGamePending());
    core->m_ReInitGamePending = CCore::kReInitNone;
    core->m_SecondInterface = nullptr;
    core->m_SaveManager = nullptr;
    // The outer save holds its own game.
    state(0.0f);
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Load(3, 0));
    EXPECT_EQ(hooked.numbers["z_last"], 9.0f);
    saves.SetScriptSide(&side);
}

// A save made before any picture was captured writes black pixels, never
// what the picture's allocation held (blocks of the pictures' size are
// filled and freed first, so that the allocator hands them back).
TEST_F(SaveManagerTest, ASaveBeforeAnyCaptureWritesABlackPicture)
{
    for (int i = 0; i < 4; ++i)
    {
        std::vector<u8*> blocks;
        for (int j = 0; j < 4; ++j)
            blocks.push_back(static_cast<u8*>(::operator new(4 * 3 * 4)));
        for (u8* block : blocks)
        {
            std::memset(block, 0xAB, 4 * 3 * 4);
            ::operator delete(block);
        }
    }
    saves.SetPictureSize(0, 0.005f); // 4 x 3 pixels
    ASSERT_EQ(saves.m_PictureWidth, 4u);
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Save(1, "pic", 0));
    const std::string bytes = ReadFile(Player() / "Save.001");
    const std::size_t block = Header(0, "pic").size() + 8;
    ASSERT_GE(bytes.size(), block + 4 * 3 * 4);
    EXPECT_EQ(bytes.substr(block, 4 * 3 * 4), std::string(4 * 3 * 4, '\0'));
}

TEST_F(SaveManagerTest, ThePictureTravelsWithTheSave)
{
    saves.SetPictureSize(7, 0.32f);
    EXPECT_EQ(saves.m_PictureWidth, 256u);
    EXPECT_EQ(saves.m_PictureHeight, 192u);
    EXPECT_EQ(saves.m_PictureDivisor, 3u);
    EXPECT_EQ(saves.m_PictureValue, 7u);
    for (u32 y = 0; y < 192; ++y)
        for (u32 x = 0; x < 256; ++x)
        {
            const u32 pixel = 0xFF000000u | (x << 16) | (y << 8) | ((x + y) & 0xFF);
            std::memcpy(saves.m_KeepingImage.PixelAddress(i32(x), i32(y)), &pixel, 4);
        }
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Save(1, "pic", 0));
    const std::string bytes = ReadFile(Player() / "Save.001");
    const std::size_t block = Header(0, "pic").size();
    ASSERT_GE(bytes.size(), block + 8 + 256 * 192 * 4);
    EXPECT_EQ(bytes.substr(block, 8), U32(256) + U32(192));
    // Pixel (1, 2) is stored blue, green, red, alpha.
    EXPECT_EQ(bytes.substr(block + 8 + (2 * 256 + 1) * 4, 4), std::string("\x03\x02\x01\xff", 4));

    std::memset(saves.m_KeepingImage.data, 0, 256 * 192 * 4);
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.LoadPicture(1));
    EXPECT_EQ(saves.m_PictureLoaded, 1);

    const CPixelFormat format(kPixelFormatA8R8G8B8);
    CBufferImage target(300, 200, &format);
    std::memset(target.data, 0, 300 * 200 * 4);
    saves.DrawThumbnail(100, 50, &target);
    u32 pixel = 0;
    std::memcpy(&pixel, target.PixelAddress(101, 52), 4);
    EXPECT_EQ(pixel, 0xFF010203u);
    std::memcpy(&pixel, target.PixelAddress(99, 52), 4);
    EXPECT_EQ(pixel, 0u);
    std::memcpy(&pixel, target.PixelAddress(299, 199), 4);
    EXPECT_EQ(pixel, 0xFFC7955Cu); // picture pixel (199, 149), clipped at the target's edge

    EXPECT_FALSE(saves.LoadPicture(9));
    EXPECT_EQ(saves.m_PictureLoaded, 0);
}

struct DateCase
{
    const char* label;
    WORD language;
    const char* date;
    const char* shortDate;
};

class SaveDateTest : public ::testing::TestWithParam<DateCase>
{
};

TEST_P(SaveDateTest, DayComesFirstForTheFrenchLayouts)
{
    CScopedNullLocale locale;
    locale.locale.language = GetParam().language;
    locale.locale.time = SYSTEMTIME{2009, 2, 0, 7, 8, 3, 9, 500};
    EXPECT_EQ(CSaveManager::FormatSaveDate(), GetParam().date);
    EXPECT_STREQ(CSaveManager::FormatSaveTime(), GetParam().shortDate);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SaveDateTest,
    ::testing::Values(DateCase{"France", 0x040C, "07/02/2009 08:03:09", "07/02/2009 08:03"},
                      DateCase{"Belgium", 0x080C, "07/02/2009 08:03:09", "07/02/2009 08:03"},
                      DateCase{"Switzerland", 0x100C, "07/02/2009 08:03:09", "07/02/2009 08:03"},
                      DateCase{"Luxembourg", 0x140C, "07/02/2009 08:03:09", "07/02/2009 08:03"},
                      DateCase{"Monaco", 0x180C, "07/02/2009 08:03:09", "07/02/2009 08:03"},
                      DateCase{"Canada", 0x0C0C, "02/07/2009 08:03:09", "02/07/2009 08:03"},
                      DateCase{"UnitedStates", 0x0409, "02/07/2009 08:03:09", "02/07/2009 08:03"},
                      DateCase{"Germany", 0x0407, "02/07/2009 08:03:09", "02/07/2009 08:03"}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return std::string(info.param.label); });

TEST_F(SaveManagerTest, TheEngineSideSavesTheInGameInterfacesInventory)
{
    auto* game = new TestInterface();
    core->m_SecondInterface = game; // the core deletes it
    for (const char* name : {"Key", "Map", "Lamp"})
        core->AddItem(new TestItem(name));
    ASSERT_TRUE(game->AddInventoryItem(core->FindItemPtr("Key")));
    ASSERT_TRUE(game->AddInventoryItem(core->FindItemPtr("Map")));
    EXPECT_FALSE(game->AddInventoryItem(core->FindItemPtr("map"))); // listed already, ignoring case
    EXPECT_FALSE(game->AddInventoryItem(nullptr));

    CSaveManager engine; // no script side of its own: the engine's
    engine.AddVariable("bag", kSaveInventory);
    engine.ScanSaves("Alice");
    ASSERT_TRUE(engine.Save(1, "bag", 0));
    game->ClearInventory();
    ASSERT_TRUE(game->AddInventoryItem(core->FindItemPtr("Lamp")));
    engine.ScanSaves("Alice");
    ASSERT_TRUE(engine.Load(1, 0));
    ASSERT_EQ(game->m_Inventory.size(), 2u);
    EXPECT_EQ(game->m_Inventory[0]->m_Name, "Key");
    EXPECT_EQ(game->m_Inventory[1]->m_Name, "Map");

    // A saved item that is no run-time item any more fails the load.
    core->DestroyItemByName("Map");
    game->ClearInventory();
    EXPECT_FALSE(engine.Load(1, 0));
}

TEST(InterfaceInventoryTest, HoldsEightItemsAndListsThemFromTheStart)
{
    TestInterface game;
    std::vector<std::unique_ptr<TestItem>> items;
    for (int i = 0; i < 9; ++i)
        items.push_back(std::make_unique<TestItem>(("item" + std::to_string(i)).c_str()));
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(game.AddInventoryItem(items[i].get()));
    EXPECT_FALSE(game.AddInventoryItem(items[8].get()));
    EXPECT_STREQ(game.GetInventoryItemName(true), "item0");
    EXPECT_STREQ(game.GetInventoryItemName(false), "item1");
    EXPECT_STREQ(game.GetInventoryItemName(true), "item0");
    for (int i = 1; i < 8; ++i)
        EXPECT_NE(game.GetInventoryItemName(false), nullptr);
    EXPECT_EQ(game.GetInventoryItemName(false), nullptr);
}

// Two game processes saving into one player folder at once, each its own
// slot: every read of either file finds a whole save of its own slot's
// game, never the other's and never a torn one, and each slot ends with
// its own game. The saves' temporaries are never listed as saves.
TEST_F(SaveManagerTest, TwoProcessesSavingIntoOneFolderNeverMixTheirSaves)
{
    constexpr int kRounds = 150;
    for (int v = 0; v < 30; ++v) // several stdio buffers' worth
        saves.AddVariable(("game" + std::to_string(v)).c_str(), kSaveString);
    saves.ScanSaves("Alice");
    auto saving = [&](i32 slot, const char* name)
    {
        return [&, slot, name]
        {
            for (int v = 0; v < 30; ++v)
                side.strings["game" + std::to_string(v)] = std::string(200, name[0]);
            int failed = 0;
            for (int i = 0; i < kRounds; ++i)
                failed += saves.Save(slot, name, 0) ? 0 : 1;
            return failed == 0 ? 0 : 1;
        };
    };
    CChildProcess a(saving(1, "A")), b(saving(2, "B"));
    a.Start();
    b.Start();

    int reads = 0, wrong = 0;
    auto check = [&](const char* file, const char* name)
    {
        std::FILE* f = std::fopen((Player() / file).c_str(), "rb");
        if (!f)
            return; // not written yet
        SaveHeader header;
        const bool whole = ReadSaveHeader(f, header) &&
                           SkipPictureBlock(f, saves.m_PictureWidth, saves.m_PictureHeight) &&
                           CheckSaveRecords(f, header.recordCount);
        std::fclose(f);
        ++reads;
        if (!whole || header.name != name)
            ++wrong;
    };
    while (!a.Ended() || !b.Ended())
    {
        check("Save.001", "A");
        check("Save.002", "B");
    }
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    EXPECT_EQ(wrong, 0) << "of " << reads << " reads, torn or of the other slot's game";
    check("Save.001", "A");
    check("Save.002", "B");
    EXPECT_EQ(wrong, 0);
    saves.ScanSaves("Alice");
    EXPECT_EQ(saves.m_SaveNames.size(), 3u) << "Save.000 (none), Save.001, Save.002 and nothing else";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Player()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Save.001", "Save.002"})) << "no temporary is left";
}

// A save's temporary is a file of its own: a link that someone planted at
// the former fixed name ("~Save.part") is not written through.
TEST_F(SaveManagerTest, ALinkAtTheFormerTemporaryNameIsNotWrittenThrough)
{
    saves.AddVariable("a", kSaveNumber);
    saves.ScanSaves("Alice");
    std::ofstream(root / "victim") << "theirs";
    std::filesystem::create_symlink(root / "victim", Player() / "~Save.part");
    ASSERT_TRUE(saves.Save(1, "First", 0));
    EXPECT_EQ(ReadFile(root / "victim"), "theirs");
    EXPECT_EQ(ReadFile(Player() / "Save.001").substr(0, 4), std::string("SAV\x01", 4));
}

// A save that fails while its header or picture is written (a name longer
// than a save's text holds, a disk that is full) says so in the trace and
// keeps the previous save.
TEST_F(SaveManagerTest, ASaveThatFailsInItsHeaderIsTracedAndKeepsThePreviousSave)
{
    saves.AddVariable("a", kSaveNumber);
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Save(1, "First", 0));
    const std::string before = ReadFile(Player() / "Save.001");
    const std::string longName(300, 'n');
    EXPECT_FALSE(saves.Save(1, longName.c_str(), 0));
    EXPECT_EQ(Traced("Erreur ( CSaveManager \\ Save ) : écriture de"), 1);
    EXPECT_EQ(ReadFile(Player() / "Save.001"), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Player()), {}), 1);
}

// What saves killed on the way left beside the player's saves and the quick
// save goes when the saves are listed, once it can be no one's only copy:
// empty, or older than the save it was for. One newer than its save or
// without one (a whole save whose rename a power cut undid looks just like
// it) stays, and so does a save that another process is writing (its
// temporary is locked), another name and a link.
TEST_F(SaveManagerTest, StaleSaveTemporariesGoWhenTheSavesAreListed)
{
    saves.AddVariable("a", kSaveNumber);
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Save(1, "First", 0));
    ASSERT_TRUE(saves.Save(-1, nullptr, 0));
    const std::vector<std::filesystem::path> stale = {Player() / "~Save.001.a1B2c3", Player() / "~Save.003.empty1",
                                                      root / "install" / "~Save.tmp.x1y2z3"};
    const std::vector<std::filesystem::path> kept = {Player() / "~Save.002.ZZZZZZ", Player() / "~Save001.tmp.q9w8e7",
                                                     Player() / "~Save.part",       Player() / "~Save.001.abcdefg",
                                                     Player() / "~Save.001.ab-d12", Player() / "Save.001.abcdef"};
    for (const auto& path : stale)
        std::ofstream(path) << (path.filename() == "~Save.003.empty1" ? "" : "torn");
    for (const auto& path : kept)
        std::ofstream(path) << "kept";
    const timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    for (const auto& path : stale)
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    for (const auto& path : kept)
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    std::filesystem::create_symlink(root / "install", Player() / "~Save.004.link12");
    std::ofstream(Player() / "~Save.005.live12") << "being written";
    ASSERT_EQ(utimensat(AT_FDCWD, (Player() / "~Save.005.live12").c_str(), old, 0), 0);
    CLockHolder writer((Player() / "~Save.005.live12").string());
    ASSERT_TRUE(writer.Holds());

    saves.ScanSaves("Alice");
    for (const auto& path : stale)
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    for (const auto& path : kept)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_TRUE(std::filesystem::is_symlink(Player() / "~Save.004.link12"));
    EXPECT_TRUE(std::filesystem::exists(Player() / "~Save.005.live12")) << "a live writer's temporary";
    EXPECT_EQ(saves.m_SaveNames.size(), 2u);
    EXPECT_EQ(ReadFile(Player() / "Save.001").substr(0, 4), std::string("SAV\x01", 4));

    // Its writer is gone: it may be the only copy of save 5, until save 5
    // is written again.
    writer.Kill();
    saves.ScanSaves("Alice");
    EXPECT_TRUE(std::filesystem::exists(Player() / "~Save.005.live12")) << "the only copy of save 5";
    std::ofstream(Player() / "Save.005") << "SAV";
    saves.ScanSaves("Alice");
    EXPECT_FALSE(std::filesystem::exists(Player() / "~Save.005.live12")) << "save 5 was written since";
}

// A FIFO named like a save (or at the quick save's name) is no save: the
// listing stops before it, its load fails, and nothing waits on it (the
// menus list the saves at every start). A watchdog opens each FIFO's other
// end should the listing hang, so that the test fails instead.
TEST_F(SaveManagerTest, AFifoNamedLikeASaveIsNotListedNorWaitedOn)
{
    const std::string noPicture = U32(0) + U32(0);
    WriteFile(Player() / "Save.001", Header(0, "one") + noPicture);
    const std::vector<std::string> fifos = {(Player() / "Save.000").string(), (Player() / "Save.002").string(),
                                            (root / "install" / "Save.tmp").string()};
    for (const std::string& fifo : fifos)
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0) << fifo;
    CFifoWatchdog watchdog(fifos);
    saves.ScanSaves("Alice");
    EXPECT_EQ(saves.m_SaveNames, (std::vector<std::string>{"", "one"}));
    EXPECT_EQ(saves.m_TempSavePresent, 0);
    EXPECT_FALSE(saves.Load(0, 0));
    EXPECT_FALSE(saves.Load(-1, 0));
    EXPECT_TRUE(saves.ReadSaveInfo(0));
    EXPECT_FALSE(saves.LoadPicture(0));
    EXPECT_TRUE(saves.Load(1, 0));
    EXPECT_FALSE(watchdog.Hung()) << "the saves' list or a load waited on a FIFO";
}

/*
 * Builds save files byte by byte and checks that the save manager writes those bytes and reads
 * them back. A test fills the game's globals (inventory, journal, told subjects, cards) and the
 * script variables, calls ScanSaves to choose the player and list the slots, saves, changes the
 * state and loads. A recording script side stands behind the variables, except in two tests that
 * switch to a live Lua state through LiveScripts. Clock, date and folders come from the test host,
 * so ages, dates and file names are fixed. Refused loads and failed saves are checked for leaving
 * the game and the older file as they were.
 */
#include "core/Core.h"
#include "core/CoreTestUtil.h"
#include "core/RecordingSaveSide.h"
#include "core/SaveFileBytes.h"
#include "game/Dialog.h"
#include "game/GameModule.h"
#include "game/Journal.h"
#include "game/MainInterface.h"
#include "game/SaveGameManager.h"
#include "host/Locale.null.h"
#include "host/Paths.h"
#include "script/Lua40.h"
#include "script/SaveArraysScript.h"
#include "script/api/ScriptFunction.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <fstream>

namespace
{
// The count is the number of tagged records after the picture: a save with just the journal and
// the state says 2. The std::string around the signature matters, since a bare literal plus a char
// would move a pointer instead of appending. With a name of n bytes and a 19 character date the
// header takes 8 + 4 + n + 4 + 19 bytes.
std::string Header(u32 count, const std::string& name, const std::string& date)
{
    return std::string("SAV") + '\x01' + U32(count) + Text(name) + Text(date);
}

// Seven bytes that a file may leave out. When the letters are absent, what follows the date is
// taken as the picture and the slot's user number reads as -1.
std::string User(u32 number)
{
    return "USR" + U32(number);
}

// No entries, then page 1 of 1, which is the state ClearJournal leaves. The two page numbers come
// after the entries, not before them.
std::string EmptyJournal()
{
    return '\x07' + U32(0) + U32(1) + U32(1);
}

// Tag 8 holds three counted lists in this order: inventory entries, told subjects, cards. It has
// to be the last record of a file.
std::string EmptyState()
{
    return '\x08' + U32(0) + U32(0) + U32(0);
}

// The in-game interface as the save sees it: its UndoDrag gives back the
// object held, when there is one, at the end of the inventory list.
class HandInterface : public CModuleInterface
{
public:
    HandInterface() : CModuleInterface(1024, 768) {}
    // The object goes in with value -1 and the present time, so a save that calls this first
    // writes it with age 0. The call is counted even when the hand is empty, and the hand is
    // cleared so that a second call adds nothing.
    void UndoDrag() override
    {
        ++undoDrags;
        if (!held.empty())
            g_Inventory.push_back(CInventoryEntry{held, -1, timeGetTime()});
        held.clear();
    }
    std::string held;
    int undoDrags = 0;
};
} // namespace

// Gives a test a fresh core, two separate folders for game and install files, a player folder for
// Alice and a save manager. The inventory, the journal and the told subjects are globals that
// outlive a test, so they are emptied both before and after it.
class SaveGameManagerTest : public CoreTest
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
        // The picture's size is a share of these: 0.32 of 800 by 600 gives the 256 by 192 that
        // Picture() writes.
        core->m_ScreenWidth = 800;
        core->m_ScreenHeight = 600;
        // The fields run year, month, weekday, day, so the 5 is the weekday and the 31 is the day
        // of the month.
        locale.locale.time = SYSTEMTIME{2004, 12, 5, 31, 23, 59, 58, 0};
        saves.SetScriptSide(&side);
        core->m_SecondInterface = &ui;
        g_Inventory.clear();
        ClearJournal();
        g_Dialog.ResetSubjectsTold();
        // Saved ages are this clock less an entry's addTime, so an entry stamped 9000 is written
        // with age 1000.
        host.system.milliseconds = 10000;
    }
    void TearDown() override
    {
        // The interface is a member of the fixture, so the core's pointer to it is taken back
        // before the base class tears down.
        core->m_SecondInterface = nullptr;
        g_Inventory.clear();
        ClearJournal();
        g_Dialog.ResetSubjectsTold();
        CoreTest::TearDown();
    }
    std::filesystem::path Player() const { return root / "Users" / "Alice"; }
    // The engine's own script side over a live script state, with the
    // scripts' writer and reader of arrays; null when it does not open.
    lua_State* LiveScripts()
    {
        if (!core->m_ScriptManager.Create(nullptr))
            return nullptr;
        saves.SetScriptSide(nullptr);
        lua_State* L = core->m_ScriptManager.m_LuaState;
        return lua_dostring(L, kSaveArraysScript) == 0 ? L : nullptr;
    }
    // Numbers come back as text too, so a score of 9 is compared with "9".
    static std::string Global(const char* name)
    {
        std::string value;
        CScriptFunction::GetGlobalString(name, value);
        return value;
    }
    // Width, height, then four bytes a pixel: 8 + 196608 bytes for 256 by 192.
    std::string Picture() const { return U32(256) + U32(192) + std::string(256u * 192u * 4u, '\0'); }

    CScopedNullLocale locale;
    CCore* core = nullptr;
    CSaveGameManager saves;
    RecordingSaveSide side;
    HandInterface ui;
};

TEST_F(SaveGameManagerTest, SaveWritesTheGoldenBytesAndLoadsThemBack)
{
    saves.SetPictureSize(0, 0.32f); // 256 by 192
    // Registered before bag, yet bag's record comes first in the file: the variables are written
    // in name order.
    saves.AddVariable("score", kSaveNumber);
    saves.AddVariable("bag", kSaveInventory);
    side.numbers["score"] = 2.0f;
    side.inventory = {"Key"};
    // Ages are taken modulo 2^32: the empty slot entry was stamped just
    // before the clock wrapped. The torch in the hand is given back first
    // and saved last.
    g_Inventory = {{"Key", -1, 9000}, {"", 3, 0xFFFFFF9Cu}};
    ui.held = "Torch";
    g_Journal.push_back(CJournalEntry{1, 42, "pic.spr", "clip.avi"});
    g_nJournalPage = 2;
    g_nJournalPageCount = 3;
    // The file lists "Zed" before "hello", in byte order, where capitals sort ahead of small
    // letters, whatever order the subjects were added in.
    g_Dialog.m_SubjectsTold["hello"] = true;
    g_Dialog.m_SubjectsTold["Zed"] = true;

    ASSERT_TRUE(core->m_DataBase.AddChapter(1, 1));
    ASSERT_TRUE(core->m_DataBase.AddSubChapter(1, 2, 2));
    CDataBaseCard card;
    card.m_ChapterHandle = 1;
    card.m_SubChapterHandle = 2;
    ASSERT_TRUE(core->m_DataBase.AddCard(4, &card));
    ASSERT_TRUE(core->m_DataBase.AddCard(5, &card));
    // The expected state names card 4 with a 1 byte and has no entry for card 5, which is off at
    // the time of the save.
    core->m_DataBase.EnableCard(5, 0);

    // The scan sets whose folder the following Save writes to, so it comes first even though there
    // is nothing to list yet.
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Save(1, "First", 12));
    EXPECT_EQ(ui.undoDrags, 1);
    // The records come as objects held, variables, journal, state. The ages are worked from a
    // clock of 10000: 10000 - 9000 = 1000 for Key, and 10000 - 0xFFFFFF9C wraps to 10100 for the
    // empty name. The torch is stamped during the save itself and gets 0.
    const std::string expected =
        Header(4, "First", "12/31/2004 23:59:58") + User(12) + Picture() + '\x04' + Text("Key") + '\x01' +
        Text("score") + Float(2.0f) + '\x07' + U32(1) + U32(1) + U32(42) + Text("pic.spr") + Text("clip.avi") +
        U32(2) + U32(3) + '\x08' + U32(3) + Text("Key") + U32(1000) + U32(0xFFFFFFFF) + Text("") + U32(10100) +
        U32(3) + Text("Torch") + U32(0) + U32(0xFFFFFFFF) + U32(2) + Text("Zed") + Text("hello") + U32(1) + U32(4) +
        '\x01';
    // The pixels are whatever the capture surface holds: compared apart.
    const std::string bytes = ReadFile(Player() / "Save.001");
    const std::size_t pixels = 256u * 192u * 4u;
    // Stops the test when the lengths differ, because the offsets used below are taken from the
    // expected bytes and would cut the real file in the wrong places.
    ASSERT_EQ(bytes.size(), expected.size());
    // Finds the picture's size and steps over its 8 bytes to the first pixel. Here that is 40
    // bytes of header, 7 of user number and 8 of size, so 55.
    const std::size_t start = expected.find(U32(256) + U32(192)) + 8;
    EXPECT_EQ(bytes.substr(0, start), expected.substr(0, start));
    EXPECT_EQ(bytes.substr(start + pixels), expected.substr(start + pixels));

    // Play on, then load: everything comes back, ages continue.
    side = RecordingSaveSide{};
    side.inventory = {"Lamp"};
    g_Inventory = {{"Lamp", 1, 1}};
    ClearJournal();
    g_Dialog.ResetSubjectsTold();
    // Turned off so that only the load can turn it on again. Card 5 is still off from before the
    // save and must stay so.
    core->m_DataBase.EnableCard(4, 0);
    // The clock is moved on to show that the file keeps ages and not times: Key, of age 1000, must
    // come back stamped 49000, not 9000.
    host.system.milliseconds = 50000;
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Load(1, 0));
    EXPECT_EQ(side.numbers["score"], 2.0f);
    EXPECT_EQ(side.inventory, (std::vector<std::string>{"Key"}));
    ASSERT_EQ(g_Inventory.size(), 3u);
    EXPECT_EQ(g_Inventory[0].name, "Key");
    EXPECT_EQ(50000 - g_Inventory[0].addTime, 1000u);
    EXPECT_EQ(g_Inventory[0].value, -1);
    EXPECT_EQ(g_Inventory[1].name, "");
    EXPECT_EQ(50000 - g_Inventory[1].addTime, 10100u);
    EXPECT_EQ(g_Inventory[1].value, 3);
    EXPECT_EQ(g_Inventory[2].name, "Torch");
    EXPECT_TRUE(core->m_DataBase.IsCardEnabled(4));
    EXPECT_FALSE(core->m_DataBase.IsCardEnabled(5));
    ASSERT_EQ(g_Journal.size(), 1u);
    EXPECT_EQ(g_Journal[0].m_Video, "clip.avi");
    EXPECT_EQ(g_nJournalPage, 2);
    EXPECT_EQ(g_nJournalPageCount, 3);
    EXPECT_TRUE(g_Dialog.IsSubjectTold("hello"));
    EXPECT_TRUE(g_Dialog.IsSubjectTold("Zed"));
    EXPECT_EQ(saves.m_Loading, 0); // cleared by the inventory record
}

// Negative slots below -1 are temporary files in the player's folder, with the slot in three
// digits and the user number in two: -4 and 12 give Save004_12.tmp. The quick save is one file in
// the install folder, shared by all players.
TEST_F(SaveGameManagerTest, TemporaryAndQuickSavesHaveTheirNamesAndNoPicture)
{
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Save(-4, "t", 12));
    EXPECT_EQ(ReadFile(Player() / "Save004_12.tmp"),
              Header(2, "t", "12/31/2004 23:59:58") + User(12) + EmptyJournal() + EmptyState());
    // A null name makes this a quick save whatever the slot says. The next call writes the same
    // file through slot -1, so the bytes compared below carry the name "named".
    ASSERT_TRUE(saves.Save(3, nullptr, 0));
    ASSERT_TRUE(saves.Save(-1, "named", 0)); // the quick save, not entry -1 of the list
    EXPECT_EQ(ReadFile(root / "install" / "Save.tmp"),
              Header(2, "named", "12/31/2004 23:59:58") + User(0) + EmptyJournal() + EmptyState());
    EXPECT_TRUE(saves.Load(-1, 0));
    EXPECT_TRUE(saves.Load(-4, 12));
    // The user number is part of the file's name, so number 11 looks for a file that was not
    // written.
    EXPECT_FALSE(saves.Load(-4, 11));
    // The slot test keeps its own temporary name.
    EXPECT_TRUE(saves.IsSlotEmpty(-4));
    // The name without a user number is what IsSlotEmpty looks for, so the slot counted as empty
    // although Save004_12.tmp was there. A header with no records is enough to fill it.
    WriteFile(Player() / "Save004.tmp", Header(0, "x", "d"));
    EXPECT_FALSE(saves.IsSlotEmpty(-4));
}

// 0x40C, 0x180C and 0xC0C share the same primary language bits, yet the last puts the month first.
// The choice therefore rests on the whole layout number and not on its language part.
TEST_F(SaveGameManagerTest, DatesFollowTheKeyboardLayout)
{
    struct Case
    {
        WORD layout;
        const char* date;
    };
    saves.ScanSaves("Alice");
    for (const Case& c : {Case{0x40C, "31/12/2004 23:59:58"}, Case{0x180C, "31/12/2004 23:59:58"},
                          Case{0x409, "12/31/2004 23:59:58"}, Case{0xC0C, "12/31/2004 23:59:58"}})
    {
        locale.locale.language = c.layout;
        ASSERT_TRUE(saves.Save(-2, "d", 0));
        // Skips 8 bytes of signature and count and the 5 bytes of Text("d"), then takes the date's
        // length and its 19 characters.
        EXPECT_EQ(ReadFile(Player() / "Save002_00.tmp").substr(8 + 5, 4 + 19), Text(c.date)) << c.layout;
    }
}

// The scan goes up from Save.001 and ends at the first number with no file. Save.003 exists but
// cannot be read, so it keeps its place with an empty name and number -1; Save.004 is missing, so
// Save.005 is not reached.
TEST_F(SaveGameManagerTest, ScanListsTheRunFromOneWithUserNumbers)
{
    saves.SetPictureSize(0, 0.32f);
    WriteFile(Player() / "Save.001", Header(0, "one", "d") + User(7) + Picture());
    WriteFile(Player() / "Save.002", Header(0, "two", "d") + Picture()); // no "USR"
    WriteFile(Player() / "Save.003", "garbage");
    WriteFile(Player() / "Save.005", Header(0, "five", "d") + User(5));
    saves.ScanSaves("Alice");
    // The names have an entry for slot 0 and the user numbers do not, so slot n is name n but user
    // number n - 1. That is why GetUserNumber refuses slot 0.
    ASSERT_EQ(saves.m_SaveNames, (std::vector<std::string>{"", "one", "two", ""}));
    EXPECT_EQ(saves.m_UserNumbers, (std::vector<i32>{7, -1, -1}));
    i32 number = 0;
    EXPECT_FALSE(saves.GetUserNumber(0, &number));
    EXPECT_TRUE(saves.GetUserNumber(1, &number));
    EXPECT_EQ(number, 7);
    EXPECT_TRUE(saves.GetUserNumber(2, &number));
    EXPECT_EQ(number, -1);
    EXPECT_FALSE(saves.GetUserNumber(4, &number));

    EXPECT_TRUE(saves.SelectSave(1));
    EXPECT_TRUE(saves.SelectSave(2)); // the picture follows the date directly
    EXPECT_FALSE(saves.SelectSave(3));
    EXPECT_FALSE(saves.SelectSave(4));
    // The refused selections leave no picture selected, although slots 1 and 2 had been selected
    // before them.
    EXPECT_EQ(saves.m_PictureSelected, 0);
    EXPECT_FALSE(saves.IsSlotEmpty(1));
    EXPECT_TRUE(saves.IsSlotEmpty(3));
    EXPECT_TRUE(saves.IsSlotEmpty(4));
    // Slot 0: empty unless some "Save.*" exists; here Save.001 does, but
    // Save.000 does not open.
    EXPECT_EQ(saves.m_SavesExist, 1);
    EXPECT_TRUE(saves.IsSlotEmpty(0));

    // Rewritten without a new scan: slot 1 is already listed, and Load reads the file as it is
    // now.
    WriteFile(Player() / "Save.001", Header(2, "one", "d") + Picture() + EmptyJournal() + EmptyState());
    EXPECT_TRUE(saves.Load(1, 0)); // a file without "USR" loads
}

TEST_F(SaveGameManagerTest, TheScanStopsAtTheFirstGapAndSavingListsNothingUntilTheNext)
{
    saves.SetPictureSize(0, 0.32f);
    const std::filesystem::path bob = root / "Users" / "Bob";
    std::filesystem::create_directories(bob);
    WriteFile(bob / "Save.001", Header(0, "one", "d") + User(1) + Picture());
    WriteFile(bob / "Save.003", Header(0, "three", "d") + User(3) + Picture());
    saves.ScanSaves("Bob");
    EXPECT_EQ(saves.m_SaveNames, (std::vector<std::string>{"", "one"}));
    EXPECT_EQ(saves.m_UserNumbers, (std::vector<i32>{1}));
    EXPECT_FALSE(saves.Load(3, 0)); // not listed

    // Fills the gap, so the next scan runs on through Save.003 and lists three saves besides the
    // entry for slot 0.
    WriteFile(bob / "Save.002", Header(0, "two", "d") + User(2) + Picture());
    saves.ScanSaves("Bob");
    ASSERT_EQ(saves.m_SaveNames.size(), 4u);
    // Slot 4 is past the list: Save.004 is made, listed at the next scan.
    ASSERT_TRUE(saves.Save(4, "four", 4));
    EXPECT_TRUE(std::filesystem::exists(bob / "Save.004"));
    EXPECT_EQ(saves.m_SaveNames.size(), 4u);
    EXPECT_TRUE(saves.IsSlotEmpty(4));
    saves.ScanSaves("Bob");
    EXPECT_EQ(saves.m_SaveNames, (std::vector<std::string>{"", "one", "two", "three", "four"}));
    EXPECT_EQ(saves.m_UserNumbers, (std::vector<i32>{1, 2, 3, 4}));
    EXPECT_FALSE(saves.IsSlotEmpty(4));
    // No "Save.*" in the folder: slot 0 is empty without a look.
    saves.ScanSaves("Alice");
    EXPECT_EQ(saves.m_SavesExist, 0);
    EXPECT_TRUE(saves.IsSlotEmpty(0));
    // Both spellings count as an existing save and open as slot 0, even where the disk tells
    // capitals from small letters. The file is removed at the end of a pass so that the second
    // spelling is tried alone.
    for (const char* name : {"Save.000", "save.000"})
    {
        WriteFile(Player() / name, Header(0, "zero", "d") + User(0));
        saves.ScanSaves("Alice");
        EXPECT_EQ(saves.m_SavesExist, 1) << name;
        EXPECT_FALSE(saves.IsSlotEmpty(0)) << name;
        std::filesystem::remove(Player() / name);
    }
}

// One good file is damaged in a different way for each case, and the load must refuse it with
// nothing changed in the variables, the inventories, the journal, the subjects, the cards or the
// kept picture. The good file is loaded last, which shows that the refusals come from the damage
// and not from the file they share.
TEST_F(SaveGameManagerTest, ADamagedFileLeavesTheGameUntouched)
{
    saves.SetPictureSize(0, 0.32f); // 256 by 192
    saves.AddVariable("score", kSaveNumber);
    saves.AddVariable("bag", kSaveInventory);
    ASSERT_TRUE(core->m_DataBase.AddChapter(1, 1));
    ASSERT_TRUE(core->m_DataBase.AddSubChapter(1, 2, 2));
    CDataBaseCard card;
    card.m_ChapterHandle = 1;
    card.m_SubChapterHandle = 2;
    ASSERT_TRUE(core->m_DataBase.AddCard(4, &card));
    // Filled with 0x77 where the loop below fills the kept picture with 0x11, so a single pixel
    // tells whether the file's picture was taken over.
    const std::string picture = U32(256) + U32(192) + std::string(256u * 192u * 4u, '\x77');
    const std::string records = '\x04' + Text("Key") + '\x01' + Text("score") + Float(5.0f);
    const std::string journal = '\x07' + U32(1) + U32(0) + U32(9) + Text("") + Text("") + U32(1) + U32(1);
    // The good file disables card 4.
    const std::string state =
        '\x08' + U32(1) + Text("Key") + U32(5) + U32(1) + U32(1) + Text("s") + U32(1) + U32(4) + '\x00';
    const std::string top = Header(4, "g", "d") + User(0);
    const std::string good = top + picture + records + journal + state;
    const std::string head = top + picture + records;
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // The first cut drops 3 of the last 5 bytes, which leaves two bytes of the card's number and
    // no flag. The large counts stand where a reader would size its list, far beyond the bytes
    // that follow. The 128 by 96 picture is complete in itself and is refused for its size.
    const Case cases[] = {
        {"cut in the state", good.substr(0, good.size() - 3)},
        {"cut in the picture", top + picture.substr(0, 5000)},
        {"picture of another size", top + U32(128) + U32(96) + std::string(128u * 96u * 4u, '\x77') + records +
                                        journal + state},
        {"bytes after tag 8", good + "x"},
        {"tag 6", Header(5, "g", "d") + User(0) + picture + records + std::string(1, '\x06') + Text("p") + journal +
                      state},
        {"journal type 3", head + '\x07' + U32(1) + U32(3) + U32(9) + Text("") + Text("") + U32(1) + U32(1) + state},
        {"journal count past the end", head + '\x07' + U32(0x7FFFFFFF) + state},
        {"text over 255", head + journal + '\x08' + U32(1) + U32(256) + std::string(256, 'a') + U32(0) + U32(0) +
                              U32(0) + U32(0)},
        {"card count past the end", head + journal + '\x08' + U32(0) + U32(0) + U32(1000)},
        {"tag 8 not last", Header(5, "g", "d") + User(0) + picture + records + state + journal},
        {"record count short", Header(3, "g", "d") + User(0) + picture + records + journal + state},
        {"bad signature", "SAW" + good.substr(3)},
        // Refused only as the records are applied, after the journal and
        // the engine's records before it replaced what they hold.
        {"array read past its records", Header(5, "g", "d") + User(0) + picture + journal + records + '\x05' +
                                            "ts" + U32(1) + "v" + 'n' + Float(2) + 'n' + Float(1) + state},
        {"array read short of its records", Header(5, "g", "d") + User(0) + picture + journal + records +
                                                '\x05' + "ts" + U32(1) + "v" + 'n' + Float(1) + 'n' +
                                                Float(1) + 'n' + Float(1) + state},
        {"object no run-time item",
         Header(5, "g", "d") + User(0) + picture + journal + records + '\x04' + Text("Gem") + state},
    };
    // Copies the pixel out of the surface's bytes. Its four bytes are equal in both fills, so
    // their order does not matter to the comparison.
    auto keptPixel = [this] {
        u32 pixel = 0;
        std::memcpy(&pixel, saves.m_KeepingImage.PixelAddress(10, 10), 4);
        return pixel;
    };
    for (const Case& c : cases)
    {
        WriteFile(Player() / "Save.001", c.bytes);
        saves.ScanSaves("Alice");
        side = RecordingSaveSide{};
        // The names the recording side accepts as objects. "Gem" is not among them, which is what
        // makes the last case fail.
        side.known = {"Key", "Lamp"};
        side.numbers["score"] = 1.0f;
        side.inventory = {"Lamp"};
        g_Inventory = {{"Lamp", 2, 1}};
        g_Journal = {CJournalEntry{0, 1, "", ""}};
        g_Dialog.m_SubjectsTold = {{"kept", true}};
        core->m_DataBase.EnableCard(4, 1);
        // Fills row by row through PixelAddress, so nothing is assumed about the distance between
        // rows.
        for (u32 y = 0; y < 192; ++y)
            std::memset(saves.m_KeepingImage.PixelAddress(0, static_cast<i32>(y)), 0x11, 256u * 4u);

        EXPECT_FALSE(saves.Load(1, 0)) << c.what;
        EXPECT_EQ(side.numbers["score"], 1.0f) << c.what;
        EXPECT_EQ(side.inventory, (std::vector<std::string>{"Lamp"})) << c.what;
        ASSERT_EQ(g_Inventory.size(), 1u) << c.what;
        EXPECT_EQ(g_Inventory[0].name, "Lamp") << c.what;
        ASSERT_EQ(g_Journal.size(), 1u) << c.what;
        EXPECT_EQ(g_Journal[0].m_Id, 1u) << c.what;
        EXPECT_TRUE(g_Dialog.IsSubjectTold("kept")) << c.what;
        EXPECT_FALSE(g_Dialog.IsSubjectTold("s")) << c.what;
        EXPECT_TRUE(core->m_DataBase.IsCardEnabled(4)) << c.what;
        EXPECT_EQ(keptPixel(), 0x11111111u) << c.what;
    }
    // The known names and the played-on state left by the last case are still in place, so the
    // values checked below can only come from this file.
    WriteFile(Player() / "Save.001", good);
    saves.ScanSaves("Alice");
    EXPECT_TRUE(saves.Load(1, 0));
    EXPECT_EQ(side.numbers["score"], 5.0f);
    EXPECT_EQ(side.inventory, (std::vector<std::string>{"Key"}));
    ASSERT_EQ(g_Inventory.size(), 1u);
    EXPECT_EQ(g_Inventory[0].name, "Key");
    ASSERT_EQ(g_Journal.size(), 1u);
    EXPECT_EQ(g_Journal[0].m_Id, 9u);
    EXPECT_TRUE(g_Dialog.IsSubjectTold("s"));
    EXPECT_FALSE(g_Dialog.IsSubjectTold("kept"));
    EXPECT_FALSE(core->m_DataBase.IsCardEnabled(4));
    EXPECT_EQ(keptPixel(), 0x77777777u);
}

// Covers the four kinds of file: temporary, quick, slot 0 and a numbered slot. The last two carry
// a picture, and m_PictureLoaded is cleared before the load so that it tells whether one was read.
TEST_F(SaveGameManagerTest, EachSlotLoadsBackWhatItSaved)
{
    struct Case
    {
        const char* what;
        i32 slot;
        const char* name;
        i32 user;
        bool picture;
    };
    saves.SetPictureSize(0, 0.32f);
    saves.AddVariable("score", kSaveNumber);
    for (const Case& c : {Case{"temporary", -4, "t", 12, false}, Case{"quick", 3, nullptr, 0, false},
                          Case{"zero", 0, "zero", 0, true}, Case{"listed", 1, "one", 5, true}})
    {
        side.numbers["score"] = 4.0f;
        saves.ScanSaves("Alice");
        ASSERT_TRUE(saves.Save(c.slot, c.name, c.user)) << c.what;
        side.numbers["score"] = 1.0f;
        saves.m_PictureLoaded = 0;
        // Needed by the numbered slot: a save is not listed until the next scan, and a slot that
        // is not listed does not load.
        saves.ScanSaves("Alice");
        // The quick save was written by way of a null name with slot 3, but it is read back as
        // slot -1.
        EXPECT_TRUE(saves.Load(c.name ? c.slot : -1, c.user)) << c.what << "\n" << host.system.DebugText();
        EXPECT_EQ(side.numbers["score"], 4.0f) << c.what;
        EXPECT_EQ(saves.m_PictureLoaded, c.picture ? 1 : 0) << c.what;
    }
}

// The engine's own script side over a live script state, the arrays written
// and read by the scripts' own functions: a save whose array no longer reads
// as written leaves every global, the place, the inventory and the journal
// of the running game.
TEST_F(SaveGameManagerTest, AnArrayReadOtherwiseThanWrittenLeavesTheRunningGame)
{
    lua_State* L = LiveScripts();
    ASSERT_NE(L, nullptr);
    for (const char* name : {"Key", "Lamp"})
        core->AddItem(new TestItem(name));
    saves.SetPictureSize(0, 0.32f);
    // In name order: the place, the inventory, the array, a number and a
    // boolean after it.
    saves.AddVariable("CurScene", kSaveString);
    saves.AddVariable("bag", kSaveInventory);
    saves.AddVariable("g_Visits", kSaveArray);
    saves.AddVariable("score", kSaveNumber);
    saves.AddVariable("zDone", kSaveBoolean);
    // The place and the bag are applied before the array and the score and zDone after it. A load
    // that fails on the array thus has two changes to take back and two it must not make.
    ASSERT_EQ(
        lua_dostring(L, "CurScene = 'Hall_1' score = 2 zDone = 1 g_Visits = {Hall_1 = 2, Garden_1 = 1}"), 0);
    ASSERT_TRUE(ui.AddInventoryItem(core->FindItemPtr("Key")));
    g_Journal = {CJournalEntry{0, 7, "", ""}};
    g_Inventory = {{"Key", -1, 9000}};
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Save(1, "s", 0));
    const std::string good = ReadFile(Player() / "Save.001");
    // The array's name, its table header, its pair count.
    const std::string pairs = std::string("s") + U32(8) + "g_Visits" + "tn";
    // Searches with the count of 2 included, one for each pair of g_Visits, so that the 4 bytes at
    // the end of the match are sure to be the count changed below.
    const std::size_t at = good.find(pairs + Float(2.0f));
    ASSERT_NE(at, std::string::npos);

    struct Case
    {
        const char* what;
        float pairs;
    };
    for (const Case& c : {Case{"pair count raised", 3.0f}, Case{"pair count lowered", 1.0f}})
    {
        std::string bytes = good;
        // Four bytes replace four, so the file keeps its length and the rest of its layout. With 3
        // the reader wants a pair that is not there; with 1 a pair is left over.
        bytes.replace(at + pairs.size(), 4, Float(c.pairs));
        WriteFile(Player() / "Save.001", bytes);
        // Played on since: another place, values, inventory and journal.
        ASSERT_EQ(lua_dostring(L, "CurScene = 'Garden_1' score = 9 zDone = 0 g_Visits = {Tower_1 = 1}"), 0);
        ui.ClearInventory();
        ASSERT_TRUE(ui.AddInventoryItem(core->FindItemPtr("Lamp")));
        g_Journal = {CJournalEntry{0, 8, "", ""}};
        g_Inventory = {{"Lamp", 1, 1}};
        saves.ScanSaves("Alice");
        EXPECT_FALSE(saves.Load(1, 0)) << c.what;
        EXPECT_EQ(Global("CurScene"), "Garden_1") << c.what;
        EXPECT_EQ(Global("score"), "9") << c.what;
        EXPECT_EQ(Global("zDone"), "0") << c.what;
        // A missing key is nil, which Lua cannot join to a string, hence the "or 0". The running
        // game's table must give 1 for Tower_1 and 0 for Hall_1.
        ASSERT_EQ(lua_dostring(L, "r = (g_Visits.Tower_1 or 0) .. ',' .. (g_Visits.Hall_1 or 0)"), 0);
        EXPECT_EQ(Global("r"), "1,0") << c.what;
        ASSERT_EQ(ui.m_Inventory.size(), 1u) << c.what;
        EXPECT_EQ(ui.m_Inventory[0]->GetName(), "Lamp") << c.what;
        ASSERT_EQ(g_Journal.size(), 1u) << c.what;
        EXPECT_EQ(g_Journal[0].m_Id, 8u) << c.what;
        ASSERT_EQ(g_Inventory.size(), 1u) << c.what;
        EXPECT_EQ(g_Inventory[0].name, "Lamp") << c.what;
        EXPECT_EQ(saves.m_PictureLoaded, 0) << c.what;
    }

    // The file as it was saved loads whole.
    WriteFile(Player() / "Save.001", good);
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Load(1, 0)) << host.system.DebugText();
    EXPECT_EQ(Global("CurScene"), "Hall_1");
    EXPECT_EQ(Global("score"), "2");
    EXPECT_EQ(Global("zDone"), "1");
    ASSERT_EQ(
        lua_dostring(L, "r = (g_Visits.Tower_1 or 0) .. ',' .. g_Visits.Hall_1 .. ',' .. g_Visits.Garden_1"),
        0);
    // Tower_1 is gone: the loaded table replaces the running one and is not merged into it.
    EXPECT_EQ(Global("r"), "0,2,1");
    ASSERT_EQ(ui.m_Inventory.size(), 1u);
    EXPECT_EQ(ui.m_Inventory[0]->GetName(), "Key");
    ASSERT_EQ(g_Journal.size(), 1u);
    EXPECT_EQ(g_Journal[0].m_Id, 7u);
    EXPECT_EQ(saves.m_PictureLoaded, 1);
}

// LoadGame called from the load hook (the scripts' LoadGlobalArray) of a
// running load: the inner load is refused, traced, and changes nothing; the
// running one loads its own save whole and answers for itself.
TEST_F(SaveGameManagerTest, ALoadCalledFromTheLoadHookIsRefusedAndTheRunningLoadIsWhole)
{
    lua_State* L = LiveScripts();
    ASSERT_NE(L, nullptr);
    core->m_SaveManager = &saves; // the script functions' manager
    saves.SetPictureSize(0, 0.32f);
    saves.AddVariable("g_Visits", kSaveArray); // read before score
    saves.AddVariable("score", kSaveNumber);
    // The two saves differ in score, array and journal, so a value of 2 after the load would show
    // that the inner load had come through.
    for (const int slot : {1, 2})
    {
        const std::string state = "score = " + std::to_string(slot) + " g_Visits = {Hall_1 = " +
                                  std::to_string(slot) + "}";
        ASSERT_EQ(lua_dostring(L, state.c_str()), 0);
        g_Journal = {CJournalEntry{0, static_cast<u32>(slot), "", ""}};
        saves.ScanSaves("Alice");
        ASSERT_TRUE(saves.Save(slot, "s", 0));
    }
    // The wrapper calls the inner load once, while inner is still 'none', and then hands over to
    // the real reader so that the outer load can finish its array.
    ASSERT_EQ(lua_dostring(L, "inner = 'none' local load = LoadGlobalArray "
                              "LoadGlobalArray = function(f) if inner == 'none' then inner = RestaureGameSav(2) end "
                              "return load(f) end "
                              "score = 9 g_Visits = {Tower_1 = 1}"),
              0);
    g_Journal = {CJournalEntry{0, 9, "", ""}};
    // Lists slot 2 as well, so the inner load cannot be refused merely because its slot is
    // unknown.
    saves.ScanSaves("Alice");
    host.system.debugCalls.clear();
    EXPECT_TRUE(saves.Load(1, 0)) << host.system.DebugText();
    EXPECT_EQ(Global("inner"), "-1");
    EXPECT_EQ(Traced("Erreur ( CSaveManager \\ Load ) : une sauvegarde ou un chargement est déjà en cours !"), 1);
    EXPECT_EQ(Global("score"), "1");
    ASSERT_EQ(lua_dostring(L, "r = (g_Visits.Tower_1 or 0) .. ',' .. (g_Visits.Hall_1 or 0)"), 0);
    EXPECT_EQ(Global("r"), "0,1");
    ASSERT_EQ(g_Journal.size(), 1u);
    EXPECT_EQ(g_Journal[0].m_Id, 1u);
    // The manager is a member of the fixture, so the core gives up its pointer before the test
    // ends.
    core->m_SaveManager = nullptr;
}

// The player's folder gone after the profile was chosen (or the whole users
// folder, as in a game folder copied without it): a save makes it again and
// is written where a load finds it. When the folder cannot be made, the
// trace names it.
TEST_F(SaveGameManagerTest, ASaveMakesAMissingPlayerFolder)
{
    saves.AddVariable("score", kSaveNumber);
    for (const std::filesystem::path& gone : {Player(), root / "Users"})
    {
        SCOPED_TRACE(gone.string());
        for (i32 slot : {-4, 0})
        {
            // The folder is there while the profile is scanned and is removed afterwards, which is
            // the order of events the test is about.
            std::filesystem::create_directories(Player());
            saves.ScanSaves("Alice");
            std::filesystem::remove_all(gone);
            // The folder was removed behind the host's back, so what it remembers of paths is
            // dropped.
            HostClearPathCache();
            side.numbers["score"] = 4.0f;
            ASSERT_TRUE(saves.Save(slot, "kept", 2)) << slot << "\n" << host.system.DebugText();
            EXPECT_TRUE(std::filesystem::exists(Player() / (slot < 0 ? "Save004_02.tmp" : "Save.000"))) << slot;
            side.numbers["score"] = 1.0f;
            saves.ScanSaves("Alice");
            EXPECT_TRUE(saves.Load(slot, 2)) << slot << "\n" << host.system.DebugText();
            EXPECT_EQ(side.numbers["score"], 4.0f) << slot;
        }
    }
    // A file where the users folder should be: nothing can be made there.
    std::filesystem::remove_all(root / "Users");
    std::ofstream(root / "Users") << "not a folder";
    HostClearPathCache();
    host.system.debugCalls.clear();
    for (i32 slot : {0, 2})
    {
        // Slot 0 is listed by the last scan, slot 2 is not.
        EXPECT_FALSE(saves.Save(slot, "lost", 2)) << slot;
        const std::string text = host.system.DebugText();
        // The folder's name is looked for after the start of this message, so a path in an earlier
        // line of the trace does not count. The trace is cleared after each slot for the same
        // reason.
        const std::size_t at = text.find("création du dossier ");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_NE(text.find("Users/Alice impossible !", at), std::string::npos) << text;
        host.system.debugCalls.clear();
    }
}

TEST_F(SaveGameManagerTest, AFailedSaveKeepsThePreviousFile)
{
    saves.ScanSaves("Alice");
    ASSERT_TRUE(saves.Save(-3, "old", 1));
    const std::string before = ReadFile(Player() / "Save003_01.tmp");
    // A text over 255 bytes stops the save mid-way.
    g_Dialog.m_SubjectsTold[std::string(300, 'x')] = true;
    EXPECT_FALSE(saves.Save(-3, "new", 1));
    EXPECT_EQ(ReadFile(Player() / "Save003_01.tmp"), before);
    EXPECT_FALSE(saves.Save(-3, std::string(256, 'n').c_str(), 1));
    EXPECT_EQ(ReadFile(Player() / "Save003_01.tmp"), before);
    g_Dialog.ResetSubjectsTold();

    // The disk refuses bytes in the middle of the picture block: the
    // listed save stays as it was and no partial file is left.
    saves.SetPictureSize(0, 0.32f);
    ASSERT_TRUE(saves.Save(1, "one", 0));
    saves.ScanSaves("Alice");
    const std::string first = ReadFile(Player() / "Save.001");
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write fails instead, and the save can report it.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = limit;
    // 64 KB falls inside the picture's 196608 bytes. Just the soft limit is lowered, so the old
    // value can be set again afterwards.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, so that the limit and the signal handler are restored
    // before any assertion can report or leave the test.
    const bool saved = saves.Save(1, "two", 0);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(Player() / "Save.001"), first);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Player()))
        names.push_back(entry.path().filename().string());
    // A directory is walked in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Save.001", "Save003_01.tmp"}));
}

// The item header of level files, read from a loose file and from an entry
// of an archive (the patch archive), both through the core's file manager.
#include "core/CoreTestUtil.h"
#include "core/LevelTestUtil.h"
#include "files/TestArchive.h"

#include <cstring>

namespace
{
// The Loader of the test kind: a 4-byte record, copied.
bool LoadWord(u32 handle, void** record)
{
    // The pointer goes into *record before the read, so the word stays reachable for freeing even
    // when the read is short. Only a full 4 bytes count as success.
    auto* word = new u32(0);
    *record = word;
    return CCore::GetInstance()->m_FileManager.Read(handle, word, 4) == 4;
}
CItem* CreateNothing(void*, CScene*)
{
    return nullptr;
}
// The cast must name the type LoadWord allocated, since deleting through a void pointer is
// undefined.
void FreeWord(void* record, CScene*)
{
    delete static_cast<u32*>(record);
}

bool AskNoDisc(u8, void*)
{
    return false;
}

// The bool parameter picks the source: false reads a loose file, true an archive entry. Each test
// body runs once for both, so its expectations must hold for either source.
class ItemHeaderTest : public CoreTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // Loaders are registered through static functions and are not tied to the fixture, so the
        // table is emptied before and after each test.
        CItem::ClearLoaders();
        WriteConfig(GetParam() ? "" : "[OPTION]\nDEVMODE=1\n");
        core = CCore::GetInstance();
        core->m_FileManager.SetRootPath(Folder().c_str());
        core->m_FileManager.SetAskDiscCallback(&AskNoDisc, nullptr);
        CItem::AddLoader("CWarpItem", &LoadWord, &CreateNothing, &FreeWord, 0x20);
    }
    void TearDown() override
    {
        // Records are freed here because the tests keep them in their entries. FreeWord fits them
        // all, as LoadWord is the only loader here that makes records; skipped or failed items
        // leave a null record.
        for (CItemEntry& entry : entries)
            if (entry.record)
                FreeWord(entry.record, nullptr);
        if (handle)
            core->m_FileManager.Close(handle);
        CItem::ClearLoaders();
        CoreTest::TearDown();
    }
    // Puts the level file where the file manager finds it: a loose file in
    // developer mode, else an entry of the patch archive.
    void Open(const std::string& content)
    {
        if (GetParam())
        {
            CTestArchive archive;
            archive.root = {TestArchiveEntry::File("LEVEL.BIN", content)};
            std::filesystem::create_directories(root / "LOC" / "FR");
            archive.Save(root / "LOC" / "FR" / "patch.bf");
            std::filesystem::create_directories(root / "CMN" / "CMN" / "INS");
            std::ofstream(root / "CMN" / "CMN" / "INS" / "Install.ins", std::ios::binary)
                << "AddFile(\"level.bin\",254,0)\n";
            // The files are written first and the path cache cleared after, before the file
            // manager looks for them.
            HostClearPathCache();
            ASSERT_TRUE(core->m_FileManager.ReadInstallDescription("INS\\Install.ins"));
        }
        else
        {
            std::filesystem::create_directories(root / "CMN" / "CMN");
            std::ofstream(root / "CMN" / "CMN" / "level.bin", std::ios::binary) << content;
            HostClearPathCache();
            ASSERT_TRUE(core->m_FileManager.ReadInstallDescription(nullptr));
        }
        ASSERT_TRUE(core->m_FileManager.Open(&handle, "level.bin", "rb"));
        FileRecord* record = core->m_FileManager.GetFileRecord(handle);
        ASSERT_NE(record, nullptr);
        // Proves that the parameter took effect; otherwise both runs could pass while reading from
        // the same source.
        ASSERT_EQ(record->archive != nullptr, GetParam());
    }
    // Adds an entry for each attempt, failed ones included, so entries.back() is the latest
    // attempt. Adding may move the vector, so a reference to an earlier entry must not be used
    // after another call.
    bool Read()
    {
        entries.emplace_back();
        return CItem::Create(handle, &entries.back());
    }
    // Consumes what it counts, and counts no more than 64 bytes; use it as the last step of a test
    // with a small file.
    u32 Rest()
    {
        char buffer[64];
        return core->m_FileManager.Read(handle, buffer, sizeof buffer);
    }

    CCore* core = nullptr;
    // Zero means that no file is open.
    u32 handle = 0;
    std::vector<CItemEntry> entries;
};

TEST_P(ItemHeaderTest, ReadsTheHeaderAndHandsTheRecordToTheKindsLoader)
{
    Open(Bytes().Item("Warp01", "CWarpItem", "\x11\x22\x33\x44").data);
    ASSERT_TRUE(Read());
    const CItemEntry& e = entries.back();
    EXPECT_EQ(e.name, "Warp01");
    EXPECT_EQ(e.kind, "CWarpItem");
    EXPECT_EQ(e.recordLength, 4u);
    EXPECT_EQ(e.creater, &CreateNothing);
    ASSERT_NE(e.record, nullptr);
    // The bytes 11 22 33 44 are read as a little-endian word, lowest byte first, giving
    // 0x44332211.
    EXPECT_EQ(*static_cast<u32*>(e.record), 0x44332211u);
    EXPECT_EQ(e.item, nullptr);
    EXPECT_EQ(Rest(), 0u);
}

// A loader that reads less than its record: the next item is read from
// after the record, by the header's length.
TEST_P(ItemHeaderTest, ARecordLongerThanItsLoaderReadsIsSteppedOver)
{
    Open(Bytes().Item("Long", "CWarpItem", "ABCDEFGH").Item("Next", "CWarpItem", "WXYZ").data);
    ASSERT_TRUE(Read());
    EXPECT_EQ(entries.back().recordLength, 8u);
    EXPECT_EQ(*static_cast<u32*>(entries.back().record), 0x44434241u);
    // LoadWord took only "ABCD" of the 8 bytes. Without the step over "EFGH", those four bytes
    // would be read as the next name's length.
    ASSERT_TRUE(Read());
    EXPECT_EQ(entries.back().name, "Next");
    EXPECT_EQ(*static_cast<u32*>(entries.back().record), 0x5A595857u);
    EXPECT_EQ(Rest(), 0u);
}

TEST_P(ItemHeaderTest, AnUnknownKindIsSkippedByItsRecordLength)
{
    Open(Bytes()
             .Item("Zone1", "CZoneItem", std::string(37, 'z'))
             .Item("Warp", "cwarpitem", "abcd") // kinds compare with their case
             .Item("Warp", "CWarpItem", "WXYZ")
             .data);
    // A skipped item returns false like a damaged one, but the name stays filled in and the file
    // is left at the next header, so reading can go on.
    EXPECT_FALSE(Read());
    EXPECT_EQ(Traced("Erreur( CItem \\ Create ) : Erreur loader item CZoneItem introuvable !"), 1);
    EXPECT_EQ(entries.back().name, "Zone1");
    EXPECT_EQ(entries.back().creater, nullptr);
    EXPECT_FALSE(Read());
    EXPECT_EQ(Traced("Erreur loader item cwarpitem introuvable !"), 1);
    ASSERT_TRUE(Read());
    EXPECT_EQ(*static_cast<u32*>(entries.back().record), 0x5A595857u);
}

TEST_P(ItemHeaderTest, ANameLengthOfZeroOrLessIsTheEmptyName)
{
    Open(Bytes()
             .I32(0)
             .Name("CWarpItem")
             .I32(4)
             .Text("aaaa")
             .I32(-5)
             .Name("CWarpItem")
             .I32(4)
             .Text("bbbb")
             .data);
    ASSERT_TRUE(Read());
    EXPECT_EQ(entries.back().name, "");
    ASSERT_TRUE(Read());
    EXPECT_EQ(entries.back().name, "");
    EXPECT_EQ(*static_cast<u32*>(entries.back().record), 0x62626262u);
}

TEST_P(ItemHeaderTest, AnEmptyKindIsNotFoundAndSkipped)
{
    // Here the kind's length is -1, so the record length 2 follows at once and "xx" is skipped.
    Open(Bytes().Name("Item").I32(-1).I32(2).Text("xx").Item("W", "CWarpItem", "1234").data);
    EXPECT_FALSE(Read());
    EXPECT_EQ(entries.back().kind, "");
    ASSERT_TRUE(Read());
    EXPECT_EQ(entries.back().name, "W");
}

struct DamagedCase
{
    const char* label;
    std::string content;
};

// A separate suite over the same fixture; it needs its own instantiation below to run.
class DamagedHeaderTest : public ItemHeaderTest
{
};

TEST_P(DamagedHeaderTest, FailsWithATraceAndReadsNoFurther)
{
    const DamagedCase cases[] = {
        {"Truncated length", std::string("\x05\x00", 2)},
        {"Name longer than the file", Bytes().I32(100).Text("short").data},
        {"Name beyond the name buffer", Bytes().I32(65536).Text(std::string(70000, 'n')).data},
        {"Kind longer than the file", Bytes().Name("A").I32(50).Text("CWarp").data},
        {"Record longer than the file", Bytes().Name("A").Name("CZoneItem").I32(1000).Text("zz").data},
        {"Missing record length", Bytes().Name("A").Name("CWarpItem").Text("\x01").data},
        {"Huge record length", Bytes().Name("A").Name("CZoneItem").I32(-1).Text("zz").data},
    };
    for (const DamagedCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Traces are cleared for each case, so the count of 1 below belongs to this case alone. It
        // also means a CZoneItem case, with both an unknown kind and a bad length, traces once.
        host.system.debugCalls.clear();
        if (handle)
            core->m_FileManager.Close(handle);
        // Reset after closing, so that neither the next round nor TearDown closes the same handle
        // again.
        handle = 0;
        CItem::ClearLoaders();
        CItem::AddLoader("CWarpItem", &LoadWord, &CreateNothing, &FreeWord, 0x20);
        // Clearing comes after the handle is closed; the root path and callback are then set again
        // as in SetUp, before Open needs them.
        core->m_FileManager.Clear();
        core->m_FileManager.SetRootPath(Folder().c_str());
        core->m_FileManager.SetAskDiscCallback(&AskNoDisc, nullptr);
        Open(c.content);
        EXPECT_FALSE(Read());
        EXPECT_EQ(Traced("Erreur( CItem \\ Create )"), 1);
        EXPECT_EQ(entries.back().record, nullptr);
    }
}

TEST_P(ItemHeaderTest, WithoutAnyLoaderNothingIsRead)
{
    CItem::ClearLoaders();
    Open(Bytes().Item("W", "CWarpItem", "1234").data);
    EXPECT_FALSE(Read());
    EXPECT_EQ(Traced("Erreur( CItem \\ Create ) : Aucun loader de disponible !"), 1);
    // Name 4 + 1, kind 4 + 9, record 4 + 4 bytes: 26 in all, so the failed call consumed nothing.
    EXPECT_EQ(Rest(), 26u); // the whole header is still there
}

TEST_P(ItemHeaderTest, AKindWithoutALoaderIsSkipped)
{
    // The kind is registered, but with a null load function. The item fails, yet its 6 record
    // bytes are passed over and the next item loads.
    CItem::AddLoader("CViewItem", nullptr, &CreateNothing, &FreeWord, 0x30);
    Open(Bytes().Item("V", "CViewItem", "123456").Item("W", "CWarpItem", "1234").data);
    EXPECT_FALSE(Read());
    ASSERT_TRUE(Read());
    EXPECT_EQ(entries.back().name, "W");
}

INSTANTIATE_TEST_SUITE_P(Sources, ItemHeaderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "ArchiveEntry" : "LooseFile"); });
INSTANTIATE_TEST_SUITE_P(Sources, DamagedHeaderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "ArchiveEntry" : "LooseFile"); });
} // namespace

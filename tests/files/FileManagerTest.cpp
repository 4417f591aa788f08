/*
 * Runs a file manager over a real temporary tree: a game folder, a second disc mapped to a drive,
 * small archives, and an install description that says where each name lives. A fixture builds the
 * tree and feeds the description to the manager, and a callback plays the engine that is asked for
 * a disc. A parameter table checks which copy of a name wins and which disc requests that costs.
 * The remaining tests cover handles, streams, full paths, archive replacement, threads and FIFOs.
 * The root path must be set before the description is read, since its name is relative to the
 * candidate folders.
 */
#include "files/FileManager.h"

#include "files/BigFileStream.h"
#include "files/TempFolder.h"
#include "files/TestArchive.h"
#include "host/Drives.h"
#include "host/FifoWatchdog.h"
#include "host/Paths.h"
#include "host/System.null.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <thread>

namespace
{
using E = TestArchiveEntry;

// The engine's side of a disc request: records the locations asked for and
// answers as told, setting the disc's drive when told to.
struct CDiscAnswer
{
    CFileManager* manager = nullptr;
    // Locations count from 0 here, so a request for disc 2 is recorded as 1. The order and the
    // repeats are kept, which lets a test count requests as well as see them.
    std::vector<u8> asked;
    bool answer = true;
    int drive = -1; // the drive to give the disc, -1 none
    static bool Ask(u8 location, void* context)
    {
        // The context is the pointer handed over with the callback, so the CDiscAnswer must stay
        // alive as long as a manager may ask.
        auto* self = static_cast<CDiscAnswer*>(context);
        self->asked.push_back(location);
        // SetDiscDrive counts discs from 1 while the request counts from 0: location 1 with drive
        // 4 becomes SetDiscDrive(2, 4). A refusal leaves the manager's drive as it was, whatever
        // the drive field holds.
        if (self->answer && self->drive >= 0)
            self->manager->SetDiscDrive(static_cast<u8>(location + 1), static_cast<u8>(self->drive));
        // The answer is independent of the drive: true with drive -1 says the disc was found but
        // tells the manager no drive, which the DiscFoundWithoutADrive case expects to end in no
        // file.
        return self->answer;
    }
};

// Makes the parent folders before saving, so a test can name an archive in a folder that does not
// exist yet, such as cd1. An archive already at the path is the caller's concern.
void SaveArchive(const std::filesystem::path& path, std::vector<TestArchiveEntry> root)
{
    CTestArchive a;
    a.root = std::move(root);
    std::filesystem::create_directories(path.parent_path());
    a.Save(path);
}

// The game folder (the root) and two discs, of which disc 2 holds data.
class FileManagerTest : public ::testing::Test
{
protected:
    // The drive map and path cache are reached through free functions and outlive a fixture, so
    // they are reset before the tree is built. Otherwise a drive or a cached name of an earlier
    // test could answer for this one.
    void SetUp() override
    {
        // Two tests search the host's debug text for a message, so the log is switched on before
        // anything is opened.
        SetDebugLogFlag(true);
        OpenDebugLog(nullptr, false, true);
        HostClearPathCache();
        HostUnmapAllDrives();
        root = temp.path / "game";
        temp.Write("game/LOC/FR/MED/a.txt", "loc fr med");
        temp.Write("game/LOC/FR/MED/Scp/Global.scp", "global");
        temp.Write("game/LOC/FR/CMN/b.txt", "loc fr cmn");
        temp.Write("game/CMN/MED/c.txt", "cmn med");
        temp.Write("game/CMN/CMN/d.txt", "cmn cmn");
        // The same name is also written to disc 2 with other content, so the text that comes back
        // tells which copy was opened.
        temp.Write("game/CMN/CMN/both.txt", "on the root");
        // Files in two candidate folders each: the earlier folder wins.
        temp.Write("game/LOC/FR/MED/f.txt", "f loc fr med");
        temp.Write("game/LOC/FR/CMN/f.txt", "f loc fr cmn");
        temp.Write("game/LOC/FR/CMN/e.txt", "e loc fr cmn");
        temp.Write("game/CMN/MED/e.txt", "e cmn med");
        temp.Write("game/CMN/CMN/e.txt", "e cmn cmn");
        temp.Write("game/CMN/MED/g.txt", "g cmn med");
        temp.Write("game/CMN/CMN/g.txt", "g cmn cmn");
        // The entry is in capitals, the description lists it in lower case and the table asks for
        // a third spelling, so a match has to ignore case at both steps.
        SaveArchive(root / "LOC/FR/patch.bf", {E::File("PATCHED.TXT", "patched")});
        SaveArchive(root / "cd1/cmn_cmn.bf", {E::Folder("LVL", {E::File("Packed1.txt", "packed on disc 1")})});
        temp.Write("disc2/Datas/CMN/CMN/ondisc2.txt", "loose on disc 2");
        temp.Write("disc2/Datas/CMN/CMN/both.txt", "on disc 2");
        SaveArchive(temp.path / "disc2/Datas/loc_FR_med.bf",
                    {E::File("packed2.txt", "packed on disc 2"),
                     E::Packed("Squeezed.txt", std::string(3000, 'q'), CompressedQ())});
        SaveArchive(temp.path / "disc2/Datas/cmn_cmn.bf", {E::File("common2.txt", "common on disc 2")});
        // The second argument is the location: 0 and up for a disc, 255 for the game folder, 254
        // for the patch archive. In AddFile a last argument of 1 means the file is packed in an
        // archive; in AddBigFile it means the archive is installed under the root, here in cd1.
        // Thus packed1.txt with 0,1 comes from cd1/cmn_cmn.bf without a disc request. The names
        // disc3.txt, nowhere.txt and packedroot.txt are listed on purpose with no file behind
        // them.
        temp.Write("game/CMN/CMN/INS/Install.ins", "SetGameVersion(1.0.0)\n"
                                                   "AddBigFile(\"cmn_cmn.bf\",0,1)\n"
                                                   "AddBigFile(\"loc_FR_med.bf\",1,0)\n"
                                                   "AddBigFile(\"cmn_cmn.bf\",1,0)\n"
                                                   "AddFile(\"a.txt\",255,0)\n"
                                                   "AddFile(\"b.txt\",255,0)\n"
                                                   "AddFile(\"c.txt\",255,0)\n"
                                                   "AddFile(\"d.txt\",255,0)\n"
                                                   "AddFile(\"e.txt\",255,0)\n"
                                                   "AddFile(\"f.txt\",255,0)\n"
                                                   "AddFile(\"g.txt\",255,0)\n"
                                                   "AddFile(\"scp\\global.scp\",255,0)\n"
                                                   "AddFile(\"patched.txt\",254,0)\n"
                                                   "AddFile(\"both.txt\",0,0)\n"
                                                   "AddFile(\"both.txt\",255,0)\n"
                                                   "AddFile(\"lvl\\packed1.txt\",0,1)\n"
                                                   "AddFile(\"packed2.txt\",1,1)\n"
                                                   "AddFile(\"squeezed.txt\",1,1)\n"
                                                   "AddFile(\"common2.txt\",1,1)\n"
                                                   "AddFile(\"ondisc2.txt\",1,0)\n"
                                                   "AddFile(\"disc3.txt\",2,0)\n"
                                                   "AddFile(\"nowhere.txt\",255,0)\n"
                                                   "AddFile(\"packedroot.txt\",255,1)\n");
        // Drives are numbered from A as 0, so E is the drive 4 that the tests give as the answer
        // for disc 2.
        HostMapDrive('E', (temp.path / "disc2").c_str(), "DISC_2");
        disc.manager = &manager;
        manager.SetAskDiscCallback(&CDiscAnswer::Ask, &disc);
        manager.SetDataPath("datas");
        manager.SetRootPath(root.c_str());
        // The description lies in CMN/CMN/INS under the root, so it is found through the fourth
        // candidate folder. A failed assertion here makes the test body be skipped, so no test
        // runs on a half-filled manager.
        ASSERT_TRUE(manager.ReadInstallDescription("INS\\Install.ins"));
    }
    void TearDown() override
    {
        HostUnmapAllDrives();
        SetDebugLogFlag(false);
    }
    // The packed form must come from the same 3000 letters that SetUp gives as the entry's plain
    // content; change one and the other must follow.
    static std::vector<u8> CompressedQ()
    {
        std::vector<u8> stream;
        const std::string q(3000, 'q');
        CompressBuffer(q.data(), static_cast<u32>(q.size()), stream);
        return stream;
    }
    std::string ReadAll(u32 handle)
    {
        std::string out;
        char buffer[100];
        // Read returns 0 at the end of the file and also for an unknown or emptied handle, so an
        // empty result does not tell these apart. A 3000-byte entry takes 30 full reads of 100 and
        // a last one of 0. The count is passed to append because the buffer has no terminator.
        while (u32 got = manager.Read(handle, buffer, sizeof buffer))
            out.append(buffer, got);
        return out;
    }
    // The content of a file opened by name, or "<none>".
    std::string Content(const char* name)
    {
        u32 h = 0;
        if (!manager.Open(&h, name, "rb"))
        {
            manager.Close(h);
            return "<none>";
        }
        std::string out = ReadAll(h);
        manager.Close(h);
        return out;
    }

    // Members are destroyed in reverse order, so this order matters: the manager goes first, while
    // the CDiscAnswer it points to, the folder its open files lie in and the host are still there.
    CScopedNullHost host;
    CTempFolder temp;
    std::filesystem::path root;
    CDiscAnswer disc;
    CFileManager manager;
};

struct ResolutionCase
{
    // Used as the test's name by the generator at the end of the table, so it must be unique there
    // and made of letters and digits.
    const char* label;
    const char* name;
    int drive; // what the disc request answers: a drive, or -1 for none
    bool answer;
    std::string expected;
    // The locations expected in the callback, in order. An empty list also proves that the name
    // was settled without any disc request.
    std::vector<u8> asked;
};

class FileManagerResolutionTest : public FileManagerTest, public ::testing::WithParamInterface<ResolutionCase>
{
};
} // namespace

TEST_P(FileManagerResolutionTest, FindsEachFileWhereTheDescriptionSays)
{
    const ResolutionCase& c = GetParam();
    // SetUp leaves the disc saying yes with no drive, so both answers are set before the open that
    // may ask.
    disc.drive = c.drive;
    disc.answer = c.answer;
    EXPECT_EQ(Content(c.name), c.expected);
    EXPECT_EQ(disc.asked, c.asked);
}

// The candidate order is LOC/FR/MED, LOC/FR/CMN, CMN/MED, CMN/CMN, and the cases with "Before" in
// their label hold a copy in a later folder that must lose. For packed2.txt the path is: listed at
// location 1, drive unknown, one request with 1, disc 2 gets drive 4, then loc_FR_med.bf is read
// under Datas. For common2.txt that archive has no such entry, so the search goes on to the disc's
// cmn_cmn.bf.
INSTANTIATE_TEST_SUITE_P(
    Table, FileManagerResolutionTest,
    ::testing::Values(
        ResolutionCase{"FirstCandidate", "a.txt", -1, true, "loc fr med", {}},
        ResolutionCase{"SecondCandidate", "B.TXT", -1, true, "loc fr cmn", {}},
        ResolutionCase{"ThirdCandidate", "c.Txt", -1, true, "cmn med", {}},
        ResolutionCase{"FourthCandidate", "d.txt", -1, true, "cmn cmn", {}},
        ResolutionCase{"FirstBeforeSecond", "f.txt", -1, true, "f loc fr med", {}},
        ResolutionCase{"SecondBeforeThird", "e.txt", -1, true, "e loc fr cmn", {}},
        ResolutionCase{"ThirdBeforeFourth", "g.txt", -1, true, "g cmn med", {}},
        ResolutionCase{"MixedCaseAndSlashes", "SCP/GLOBAL.scp", -1, true, "global", {}},
        ResolutionCase{"PatchArchive", "Patched.txt", -1, true, "patched", {}},
        ResolutionCase{"InstalledAfterADiscLine", "both.txt", -1, true, "on the root", {}},
        ResolutionCase{"InstalledArchive", "LVL\\packed1.TXT", -1, true, "packed on disc 1", {}},
        ResolutionCase{"ArchiveOnADisc", "packed2.txt", 4, true, "packed on disc 2", {1}},
        ResolutionCase{"CompressedOnADisc", "squeezed.txt", 4, true, std::string(3000, 'q'), {1}},
        ResolutionCase{"FourthArchiveName", "common2.txt", 4, true, "common on disc 2", {1}},
        ResolutionCase{"LooseOnADisc", "ondisc2.txt", 4, true, "loose on disc 2", {1}},
        ResolutionCase{"DiscRefused", "ondisc2.txt", 4, false, "<none>", {1}},
        ResolutionCase{"DiscFoundWithoutADrive", "ondisc2.txt", -1, true, "<none>", {1}},
        ResolutionCase{"DiscThreeMissing", "disc3.txt", -1, false, "<none>", {2}},
        ResolutionCase{"ListedButMissing", "nowhere.txt", -1, true, "<none>", {}},
        ResolutionCase{"PackedUnderTheRoot", "packedroot.txt", -1, true, "<none>", {}},
        ResolutionCase{"NotListed", "unknown.txt", -1, true, "<none>", {}},
        ResolutionCase{"Refused", "..\\..\\game\\LOC\\FR\\MED\\a.txt", -1, true, "<none>", {}}),
    [](const ::testing::TestParamInfo<ResolutionCase>& info) { return std::string(info.param.label); });

TEST_F(FileManagerTest, HandlesCountEveryOpenFailedOnesIncluded)
{
    u32 h = 0;
    ASSERT_TRUE(manager.Open(&h, "a.txt", "rb"));
    EXPECT_EQ(h, 1u);
    // The handle is written even though the open fails, so callers cannot take a nonzero handle as
    // a sign of success; they need the return value.
    EXPECT_FALSE(manager.Open(&h, "unknown.txt", "rb"));
    EXPECT_EQ(h, 2u);
    // The failed handle keeps no record: it reads as an unknown handle.
    EXPECT_EQ(manager.GetFileRecord(2), nullptr);
    char buffer[8];
    EXPECT_EQ(manager.Read(2, buffer, 8), 0u);
    EXPECT_EQ(manager.Write(2, "x", 1), -1);
    manager.Close(2); // harmless
    ASSERT_NE(manager.GetFileRecord(1), nullptr);
    EXPECT_NE(manager.GetFileRecord(1)->file, nullptr);
    ASSERT_TRUE(manager.Open(&h, "lvl\\packed1.txt", "rb"));
    EXPECT_EQ(h, 3u);
    FileRecord* record = manager.GetFileRecord(3);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->archive, nullptr);
    // The entry index and its archive together identify a packed file, where a loose one has its
    // file pointer set. The size is the length of "packed on disc 1", 16 bytes.
    EXPECT_EQ(record->archive->GetSize(static_cast<u32>(record->entry)), 16u);
    EXPECT_FALSE(manager.Open(&h, nullptr, "rb"));
    EXPECT_FALSE(manager.Open(&h, "a.txt", nullptr));
    EXPECT_EQ(h, 3u); // no handle for a null name or mode
    // Clear drops the records and starts the handle numbers again at 1, so a handle kept from
    // before could later name another file. The root path survives: it is not set again, yet a.txt
    // opens below.
    manager.Clear();
    EXPECT_EQ(manager.GetFileRecord(1), nullptr);
    manager.SetAskDiscCallback(&CDiscAnswer::Ask, &disc);
    manager.AddFile("a.txt", 255, 0);
    ASSERT_TRUE(manager.Open(&h, "a.txt", "rb"));
    EXPECT_EQ(h, 1u);
}

TEST_F(FileManagerTest, ReadWriteAndPutChar)
{
    u32 h = 0;
    ASSERT_TRUE(manager.Open(&h, "a.txt", "rb"));
    char buffer[4];
    EXPECT_EQ(manager.Read(h, buffer, 0), 0u);
    EXPECT_EQ(manager.Read(h, nullptr, 4), 0u);
    EXPECT_EQ(manager.Read(99, buffer, 4), 0u);
    EXPECT_EQ(manager.Read(h, buffer, 4), 4u);
    // The results differ: -1 means that the handle is unknown, 0 that the handle exists but
    // nothing was written, as for a zero count, a null buffer or an archive entry.
    EXPECT_EQ(manager.Write(99, "x", 1), -1);
    EXPECT_EQ(manager.Write(h, "x", 0), 0);
    EXPECT_FALSE(manager.PutChar(99, 'x'));
    manager.Close(h);

    ASSERT_TRUE(manager.AddFile("save.dat", 255, 0));
    ASSERT_TRUE(manager.Open(&h, "SAVE.DAT", "wb"));
    EXPECT_EQ(manager.Write(h, "hello", 5), 5);
    EXPECT_EQ(manager.Write(h, nullptr, 5), 0);
    EXPECT_TRUE(manager.PutChar(h, '!'));
    manager.Close(h);
    EXPECT_EQ(Content("save.dat"), "hello!");
    // A file that does not exist yet is created in the first candidate folder, under the spelling
    // given to Open and not the one given to AddFile.
    EXPECT_TRUE(std::filesystem::exists(root / "LOC/FR/MED/SAVE.DAT"));

    ASSERT_TRUE(manager.Open(&h, "patched.txt", "wb")); // entries are read in binary mode whatever the mode says
    EXPECT_EQ(manager.Write(h, "x", 1), 0);
    EXPECT_FALSE(manager.PutChar(h, 'x'));
    EXPECT_EQ(ReadAll(h), "patched");
    manager.Close(h);
}

TEST_F(FileManagerTest, ADiscRequestEmptiesTheOtherHandles)
{
    u32 a = 0, p = 0, d = 0;
    ASSERT_TRUE(manager.Open(&a, "a.txt", "rb"));
    ASSERT_TRUE(manager.Open(&p, "patched.txt", "rb"));
    disc.answer = false;
    EXPECT_FALSE(manager.Open(&d, "ondisc2.txt", "rb"));
    EXPECT_EQ(disc.asked, std::vector<u8>{1});
    char buffer[4];
    EXPECT_EQ(manager.Read(a, buffer, 4), 0u);
    EXPECT_EQ(manager.Read(p, buffer, 4), 0u);
    ASSERT_NE(manager.GetFileRecord(a), nullptr);
    // The records outlive the request but lose their file or archive, so a pointer taken from a
    // record before an open that may ask for a disc must not be used after it. The handles still
    // have to be closed.
    EXPECT_EQ(manager.GetFileRecord(a)->file, nullptr);
    EXPECT_EQ(manager.GetFileRecord(p)->archive, nullptr);
    manager.Close(a);
    manager.Close(p);

    // Once the drive is known, no more requests.
    disc.answer = true;
    disc.drive = 4;
    EXPECT_EQ(Content("ondisc2.txt"), "loose on disc 2");
    EXPECT_EQ(Content("packed2.txt"), "packed on disc 2");
    // One request is the refused one above and one is for ondisc2.txt. That second one set the
    // drive, so packed2.txt on the same disc added none.
    EXPECT_EQ(disc.asked, (std::vector<u8>{1, 1}));
    EXPECT_EQ(manager.GetDiscDrive(2), 4);
}

TEST_F(FileManagerTest, AnArchiveThatCannotBeOpenedIsTriedAgainLater)
{
    std::filesystem::rename(root / "cd1/cmn_cmn.bf", root / "cd1/moved.bf");
    EXPECT_EQ(Content("lvl\\packed1.txt"), "<none>");
    std::filesystem::rename(root / "cd1/moved.bf", root / "cd1/cmn_cmn.bf");
    EXPECT_EQ(Content("lvl\\packed1.txt"), "packed on disc 1");
    // The stream is a temporary, closed at the end of the statement, so the text is on the disk
    // before the open. A fresh manager is used because it cannot hold patch.bf open from earlier.
    std::ofstream(root / "LOC/FR/patch.bf") << "not an archive at all, but long enough to have a header";
    CFileManager other;
    other.SetAskDiscCallback(&CDiscAnswer::Ask, &disc);
    other.SetRootPath(root.c_str());
    other.AddFile("patched.txt", 254, 0);
    u32 h = 0;
    EXPECT_FALSE(other.Open(&h, "patched.txt", "rb"));
    EXPECT_NE(host.system.DebugText().find("OpenBigFile"), std::string::npos);
}

TEST_F(FileManagerTest, WithoutACallbackNothingIsFound)
{
    CFileManager bare;
    bare.SetRootPath(root.c_str());
    bare.AddFile("a.txt", 255, 0);
    u32 h = 0;
    EXPECT_FALSE(bare.Open(&h, "a.txt", "rb"));
    bare.SetAskDiscCallback(nullptr, nullptr); // ignored
    EXPECT_FALSE(bare.Open(&h, "a.txt", "rb"));
    EXPECT_EQ(bare.OpenStream("a.txt", std::ios_base::binary), nullptr);
}

TEST_F(FileManagerTest, DirectModeLooksInTheCandidateFolders)
{
    CFileManager direct;
    struct Dev : CFileManagerEngine
    {
        bool IsDevMode() const override { return true; }
        void SetGameVersion(i32, i32, i32) override {}
    } dev;
    direct.SetEngine(&dev);
    direct.SetRootPath(root.c_str());
    // In development mode a null description name is accepted, and files then need neither an
    // AddFile line nor a disc callback: this manager is given neither.
    ASSERT_TRUE(direct.ReadInstallDescription(nullptr));
    u32 h = 0;
    ASSERT_TRUE(direct.Open(&h, "Scp\\Global.scp", "rb"));
    char buffer[16];
    EXPECT_EQ(direct.Read(h, buffer, sizeof buffer), 6u);
    EXPECT_FALSE(direct.Open(&h, "patched.txt", "rb")); // archives are not looked into
    EXPECT_FALSE(direct.Open(&h, "\\etc\\passwd", "rb"));
    EXPECT_NE(host.system.DebugText().find("refusé"), std::string::npos);
    char path[MAX_PATH];
    ASSERT_TRUE(direct.GetFullPath(path, "c.txt"));
    // Both sides are normalised because the paths are compared as text and the manager may join
    // its parts with redundant separators.
    EXPECT_EQ(std::filesystem::path(path).lexically_normal(), (root / "CMN/MED/c.txt").lexically_normal());
    EXPECT_FALSE(direct.GetFullPath(path, "missing.txt"));
    std::istream* s = direct.OpenStream("d.txt", std::ios_base::binary);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(dynamic_cast<std::ifstream*>(s), nullptr);
    std::string text;
    std::getline(*s, text);
    EXPECT_EQ(text, "cmn cmn");
    EXPECT_TRUE(direct.CloseStream(s));
    EXPECT_EQ(direct.OpenStream("missing.txt", std::ios_base::binary), nullptr);
    EXPECT_EQ(direct.OpenStream("missing.txt", std::ios_base::in), nullptr);
}

// Without the binary flag a loose file is read in text mode: the carriage
// return of each line end is dropped, a lone one kept, and positions stay
// those of the file's bytes. With the flag every byte comes as it is.
TEST_F(FileManagerTest, ALooseStreamWithoutTheBinaryFlagDropsTheCarriageReturns)
{
    const std::string raw = "one\r\ntwo\r\rthree\r\n";
    temp.Write("game/CMN/MED/lines.txt", raw);
    manager.AddFile("lines.txt", 255, 0);
    auto all = [](std::istream& s) { return std::string(std::istreambuf_iterator<char>(s), {}); };

    std::istream* text = manager.OpenStream("LINES.TXT", std::ios_base::in);
    ASSERT_NE(text, nullptr);
    std::string line;
    std::getline(*text, line);
    EXPECT_EQ(line, "one");
    // Only four characters were delivered, "one" and the line end, but the position is 5 because
    // it counts the dropped carriage return too. Positions from tellg can thus be used on the raw
    // file.
    EXPECT_EQ(text->tellg(), 5);
    EXPECT_EQ(text->peek(), 't');
    char block[64] = {};
    text->read(block, sizeof block);
    // Both carriage returns in the middle stay, since neither stands directly before a line feed;
    // only the one of the final line end goes. The 12 bytes left in the file become 11 characters.
    EXPECT_EQ(std::string(block, static_cast<std::size_t>(text->gcount())), "two\r\rthree\n");
    // The 64-byte read ran past the end and set the failure flag, and seekg does nothing on a
    // failed stream, so the flags are cleared first.
    text->clear();
    text->seekg(0);
    EXPECT_EQ(all(*text), "one\ntwo\r\rthree\n");
    EXPECT_TRUE(manager.CloseStream(text));

    std::istream* binary = manager.OpenStream("lines.txt", std::ios_base::in | std::ios_base::binary);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(all(*binary), raw);
    EXPECT_TRUE(manager.CloseStream(binary));
}

TEST_F(FileManagerTest, GetFullPathFindsLooseFilesOnly)
{
    char path[MAX_PATH];
    ASSERT_TRUE(manager.GetFullPath(path, "b.txt"));
    EXPECT_EQ(std::filesystem::path(path).lexically_normal(), (root / "LOC/FR/CMN/b.txt").lexically_normal());
    EXPECT_FALSE(manager.GetFullPath(path, "patched.txt"));
    EXPECT_FALSE(manager.GetFullPath(path, "lvl\\packed1.txt"));
    EXPECT_FALSE(manager.GetFullPath(path, "ondisc2.txt")); // its drive is not known
    // With the drive unknown GetFullPath gives up without a request, unlike Open, which asks for
    // the disc.
    EXPECT_TRUE(disc.asked.empty());
    manager.SetDiscDrive(2, 4);
    ASSERT_TRUE(manager.GetFullPath(path, "ONDISC2.TXT"));
    EXPECT_EQ(std::filesystem::path(path).lexically_normal(),
              (temp.path / "disc2/Datas/CMN/CMN/ondisc2.txt").lexically_normal());
    EXPECT_EQ(disc.asked, std::vector<u8>{1}); // asked even though the drive was known
    disc.answer = false; // a callback that never says yes is asked a bounded number of times
    EXPECT_FALSE(manager.GetFullPath(path, "ondisc2.txt"));
    EXPECT_GT(disc.asked.size(), 2u);
}

// A folder of the wanted name in an earlier candidate folder is no file:
// the search goes on to the candidate that holds one.
TEST_F(FileManagerTest, AFolderDoesNotHideTheFileOfALaterCandidate)
{
    // One folder differs from the listed name in case and the other matches it exactly, so both
    // ways of finding a name have to skip folders. The handle, the full path and the stream are
    // each checked.
    std::filesystem::create_directories(root / "LOC/FR/MED/D.TXT");
    std::filesystem::create_directories(root / "CMN/MED/d.txt");
    EXPECT_EQ(Content("d.txt"), "cmn cmn");
    char path[MAX_PATH];
    ASSERT_TRUE(manager.GetFullPath(path, "D.txt"));
    EXPECT_EQ(std::filesystem::path(path).lexically_normal(), (root / "CMN/CMN/d.txt").lexically_normal());
    std::istream* s = manager.OpenStream("d.txt", std::ios_base::in | std::ios_base::binary);
    ASSERT_NE(s, nullptr);
    std::string text;
    std::getline(*s, text);
    EXPECT_EQ(text, "cmn cmn");
    EXPECT_TRUE(manager.CloseStream(s));
}

// A second AddBigFile of an archive in use: the archive is opened afresh
// when next used, while what was opened before reads on.
TEST_F(FileManagerTest, AnArchiveAddedAgainIsReopenedWhenNextUsed)
{
    u32 before = 0;
    ASSERT_TRUE(manager.Open(&before, "lvl\\packed1.txt", "rb"));
    std::istream* stream = manager.OpenStream("LVL\\PACKED1.TXT", std::ios_base::in | std::ios_base::binary);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(manager.FindInstallBigFile(0, "cmn_cmn.bf")->archive, nullptr);

    // The archive on the disk replaced by a new file (a new inode, as an
    // update writes it).
    SaveArchive(root / "cd1/new.bf", {E::Folder("LVL", {E::File("Packed1.txt", "the second edition")})});
    // The rename puts a new file at the old name while the archive already open keeps reading the
    // old one. Writing over the old file in place would change the bytes under the open handle and
    // stream.
    std::filesystem::rename(root / "cd1/new.bf", root / "cd1/cmn_cmn.bf");
    ASSERT_TRUE(manager.AddBigFile("cmn_cmn.bf", 0, 1));
    // Adding the line again lets go of the shared archive at once, but the handle and the stream
    // opened earlier must still have theirs until they are closed.
    EXPECT_EQ(manager.FindInstallBigFile(0, "cmn_cmn.bf")->archive, nullptr);

    EXPECT_EQ(ReadAll(before), "packed on disc 1");
    std::string text;
    std::getline(*stream, text);
    EXPECT_EQ(text, "packed on disc 1");
    EXPECT_TRUE(manager.CloseStream(stream));
    manager.Close(before);
    EXPECT_EQ(Content("lvl\\packed1.txt"), "the second edition");
    EXPECT_NE(manager.FindInstallBigFile(0, "cmn_cmn.bf")->archive, nullptr);
}

// setbuf buffers the archive file with the size asked for, in memory of the
// archive's own; seeking from the end has the standard meaning.
TEST_F(FileManagerTest, AnEntryStreamBuffersItsArchiveAndSeeksFromTheEnd)
{
    std::istream* s = manager.OpenStream("lvl\\packed1.txt", std::ios_base::in | std::ios_base::binary);
    ASSERT_NE(s, nullptr);
    std::FILE* archiveFile = manager.FindInstallBigFile(0, "cmn_cmn.bf")->archive->GetArchiveFile();
    ASSERT_NE(archiveFile, nullptr);
    char first[3];
    // Three bytes are read before the buffer is changed, so the test also shows that the change
    // keeps the read position: 3, 3 and 10 bytes make up the 16 of the entry.
    s->read(first, 3);
    char caller[100];
    EXPECT_EQ(s->rdbuf()->pubsetbuf(caller, sizeof caller), s->rdbuf());
    EXPECT_EQ(__fbufsize(archiveFile), sizeof caller);
    char next[3];
    s->read(next, 3);
    std::memset(caller, 'Z', sizeof caller); // the caller's memory is not the archive's buffer
    std::string rest(10, '\0');
    s->read(rest.data(), 10);
    EXPECT_EQ(std::string(first, 3) + std::string(next, 3) + rest, "packed on disc 1");

    // The end is that of the entry, not of the archive file: 16 - 3 gives 13, and 16 - 17 below
    // gives -1, which fails.
    s->seekg(-3, std::ios_base::end);
    EXPECT_EQ(s->tellg(), 13);
    std::string last(3, '\0');
    s->read(last.data(), 3);
    EXPECT_EQ(last, "c 1");
    s->seekg(0, std::ios_base::end);
    EXPECT_EQ(s->tellg(), 16);
    s->seekg(-17, std::ios_base::end);
    EXPECT_TRUE(s->fail()); // before the start
    EXPECT_TRUE(manager.CloseStream(s));
}

TEST_F(FileManagerTest, PathsAndDrives)
{
    CFileManager m;
    m.SetRootPath("C:\\Game");
    // The root is kept with one backslash at its end, added when absent. A null path changes
    // nothing, but an empty one is accepted and leaves just the backslash.
    EXPECT_EQ(m.GetRootPath(), "C:\\Game\\");
    m.SetRootPath(nullptr);
    EXPECT_EQ(m.GetRootPath(), "C:\\Game\\");
    m.SetRootPath("");
    EXPECT_EQ(m.GetRootPath(), "\\");
    m.SetDataPath("datas\\");
    EXPECT_EQ(m.GetDataPath(), "datas\\");
    m.SetDiscDrive(1, 3);
    m.SetDiscDrive(2, 3);
    // A drive belongs to one disc at a time: giving drive 3 to disc 2 takes it away from disc 1.
    EXPECT_EQ(m.GetDiscDrive(1), kDriveUnknown);
    EXPECT_EQ(m.GetDiscDrive(2), 3);
    m.SetDiscDrive(4, 5); // no such disc
    m.SetDiscDrive(3, 40); // no such drive
    EXPECT_EQ(m.GetDiscDrive(3), kDriveUnknown);
    EXPECT_EQ(m.GetNameBuffer()[0], '\0');
}

TEST_F(FileManagerTest, StreamsOverLooseFilesAndEntries)
{
    EXPECT_EQ(manager.OpenStream("unknown.txt", std::ios_base::in | std::ios_base::binary), nullptr);
    // Streams do not reach into the patch archive, though Open does for the same name, so the two
    // ways of opening are not interchangeable.
    EXPECT_EQ(manager.OpenStream("patched.txt", std::ios_base::in | std::ios_base::binary), nullptr);
    EXPECT_FALSE(manager.CloseStream(nullptr));

    std::istream* loose = manager.OpenStream("a.txt", std::ios_base::in | std::ios_base::binary);
    ASSERT_NE(loose, nullptr);
    EXPECT_NE(dynamic_cast<std::ifstream*>(loose), nullptr);
    EXPECT_TRUE(manager.CloseStream(loose));

    std::istream* s = manager.OpenStream("lvl\\packed1.txt", std::ios_base::in | std::ios_base::binary);
    ASSERT_NE(s, nullptr);
    auto* entry = dynamic_cast<CBigFileIStream*>(s);
    ASSERT_NE(entry, nullptr);
    char buffer[6];
    s->read(buffer, 6);
    EXPECT_EQ(std::string(buffer, 6), "packed");
    EXPECT_EQ(s->tellg(), 6);
    s->seekg(-1, std::ios_base::end);
    EXPECT_EQ(s->tellg(), 15);
    EXPECT_EQ(s->peek(), '1'); // the last byte, and the position stays before it
    EXPECT_EQ(s->tellg(), 15);
    EXPECT_EQ(s->get(), '1');
    // Reading past the entry must give end of file here, although the archive file itself may have
    // more bytes after it.
    EXPECT_EQ(s->peek(), std::char_traits<char>::eof());
    s->clear();
    s->seekg(0);
    std::string all(100, '\0');
    s->read(all.data(), 100); // a short read: end of file and failure, as standard streams
    EXPECT_EQ(s->gcount(), 16);
    EXPECT_TRUE(s->eof());
    EXPECT_TRUE(s->fail());
    // Writing through the buffer always fails.
    EXPECT_EQ(entry->GetBuffer()->sputc('x'), std::char_traits<char>::eof());
    EXPECT_EQ(entry->GetBuffer()->pubsync(), 0);
    EXPECT_TRUE(manager.CloseStream(s));

    // A compressed entry cannot be opened in text mode: no stream.
    disc.drive = 4;
    // The drive is set first so that this open gets as far as the entry; without it the missing
    // disc would give the same null. The binary open below shows that the entry can be read.
    EXPECT_EQ(manager.OpenStream("squeezed.txt", std::ios_base::in), nullptr);
    s = manager.OpenStream("squeezed.txt", std::ios_base::in | std::ios_base::binary);
    ASSERT_NE(s, nullptr);
    std::string q(3000, '\0');
    s->read(q.data(), 3000);
    EXPECT_EQ(q, std::string(3000, 'q'));
    EXPECT_TRUE(manager.CloseStream(s));
}

TEST_F(FileManagerTest, ThreadsOpenAndReadThroughOneManager)
{
    disc.drive = 4;
    // One open before the threads start makes the drive known. A disc request inside them would
    // empty the handles of the other threads and write to the callback's list from several threads
    // at once.
    EXPECT_EQ(Content("squeezed.txt"), std::string(3000, 'q'));
    std::atomic<int> mismatches{0};
    auto reader = [&] {
        for (int i = 0; i < 50; ++i)
        {
            // Each thread keeps its own handle and buffer, so the manager and its archives are
            // what is shared. The mix covers a compressed entry on a disc, a loose file and an
            // entry of an installed archive.
            if (Content("squeezed.txt") != std::string(3000, 'q') || Content("a.txt") != "loc fr med" ||
                Content("lvl\\packed1.txt") != "packed on disc 1")
                ++mismatches;
        }
    };
    std::thread t1(reader), t2(reader), t3(reader);
    t1.join();
    t2.join();
    t3.join();
    EXPECT_EQ(mismatches, 0);
}

// A FIFO at a data file's name (a loose file, or an archive's) is no file:
// a handle, a stream in either mode and an archive open are refused without
// waiting on it. A watchdog opens its ends should one wait, so that the
// test fails instead of hanging.
TEST_F(FileManagerTest, AFifoAtADataFilesNameIsRefusedWithoutWaiting)
{
    const std::filesystem::path fifo = root / "LOC" / "FR" / "MED" / "a.txt";
    // mkfifo fails on a name that exists, so the plain file goes first. No other candidate folder
    // holds an a.txt that could be opened in its place.
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::filesystem::path archive = root / "pipe.big";
    ASSERT_EQ(mkfifo(archive.c_str(), 0644), 0);
    // The name now stands for something other than when it was written, so cached lookups are
    // dropped before the opens.
    HostClearPathCache();
    CFifoWatchdog watchdog({fifo.string(), archive.string()});
    u32 h = 0;
    EXPECT_FALSE(manager.Open(&h, "a.txt", "rb"));
    EXPECT_EQ(manager.OpenStream("a.txt", std::ios_base::in | std::ios_base::binary), nullptr);
    EXPECT_EQ(manager.OpenStream("a.txt", std::ios_base::in), nullptr);
    // No description line names pipe.big, so it is opened straight through the host's function
    // instead of through the manager.
    EXPECT_EQ(HostOpenPath(archive.c_str(), "rb"), nullptr);
    EXPECT_FALSE(watchdog.Hung()) << "an open waited on a FIFO";
}

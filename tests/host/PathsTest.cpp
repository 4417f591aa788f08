#include "common/TestFolder.h"
#include "host/Drives.h"
#include "host/FifoWatchdog.h"
#include "host/FileTrace.h"
#include "host/MessageBox.null.h"
#include "host/Paths.h"
#include "host/Profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class PathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = TestFolder("halcyte-paths");
        fs::remove_all(root);
        fs::create_directories(root);
        HostClearPathCache();
    }
    void TearDown() override
    {
        HostUnmapAllDrives();
        HostClearPathCache();
        fs::remove_all(root);
    }
    void Write(const fs::path& relative, const std::string& content)
    {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << content;
    }
    std::string Base() const { return root.string() + "/"; }
    std::string ReadAll(std::FILE* f)
    {
        std::string text;
        char buffer[7];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        return text;
    }
    fs::path root;
};

struct NameCase
{
    const char* label;
    const char* name;
    EHostPath expected;
    const char* resolved; // relative to the root, when found
};

class PathsNameTest : public PathsTest, public ::testing::WithParamInterface<NameCase>
{
};
} // namespace

TEST_P(PathsNameTest, ResolvesUnderTheBase)
{
    Write("Scp/Global.scp", "g");
    Write("LOC/FR/MED/Menu.TXT", "m");
    Write("data/x.bin", "x");
    const NameCase& c = GetParam();
    std::string path;
    EXPECT_EQ(HostResolvePath(Base().c_str(), c.name, path), c.expected);
    if (c.expected == EHostPath::Found)
    {
        EXPECT_EQ(fs::path(path).lexically_normal(), (root / c.resolved).lexically_normal());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, PathsNameTest,
    ::testing::Values(NameCase{"Backslashes", "Scp\\Global.scp", EHostPath::Found, "Scp/Global.scp"},
                      NameCase{"AnyCase", "scp\\GLOBAL.SCP", EHostPath::Found, "Scp/Global.scp"},
                      NameCase{"Slashes", "loc/fr/med/menu.txt", EHostPath::Found, "LOC/FR/MED/Menu.TXT"},
                      NameCase{"DoubledAndDotSeparators", "LOC\\\\fr\\.\\Med\\MENU.txt", EHostPath::Found,
                               "LOC/FR/MED/Menu.TXT"},
                      NameCase{"MissingFile", "Scp\\Other.scp", EHostPath::Missing, ""},
                      NameCase{"MissingFolder", "Nothing\\Global.scp", EHostPath::Missing, ""},
                      NameCase{"FileUsedAsFolder", "data\\x.bin\\y", EHostPath::Missing, ""},
                      NameCase{"Empty", "", EHostPath::Missing, ""},
                      NameCase{"AbsoluteBackslash", "\\etc\\passwd", EHostPath::Refused, ""},
                      NameCase{"AbsoluteSlash", "/etc/passwd", EHostPath::Refused, ""},
                      NameCase{"Drive", "C:\\Windows\\win.ini", EHostPath::Refused, ""},
                      NameCase{"DriveRelative", "c:Global.scp", EHostPath::Refused, ""},
                      NameCase{"StreamColon", "Scp\\Global.scp:x", EHostPath::Refused, ""},
                      NameCase{"ParentComponent", "Scp\\..\\..\\x", EHostPath::Refused, ""},
                      NameCase{"ParentAtEnd", "data\\..", EHostPath::Refused, ""}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

namespace
{
struct BaseNameCase
{
    const char* label;
    const char* base;
    const char* name;
    bool begins;
    const char* rest;
};

class PathsBaseNameTest : public ::testing::TestWithParam<BaseNameCase>
{
};
} // namespace

TEST_P(PathsBaseNameTest, ANameBuiltOnTheBaseGivesTheRestBack)
{
    const BaseNameCase& c = GetParam();
    std::string rest = "stale";
    EXPECT_EQ(HostNameBeginsWithBase(c.base, c.name, rest), c.begins);
    EXPECT_EQ(rest, c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Bases, PathsBaseNameTest,
    ::testing::Values(
        BaseNameCase{"AbsoluteRoot", "/opt/game/bin/..\\..\\Datas\\", "/opt/game/bin/..\\..\\Datas\\CMN\\CMN\\a.scp",
                     true, "CMN\\CMN\\a.scp"},
        BaseNameCase{"AnyCaseAndSeparator", "/Opt/Game\\", "/opt//GAME/./Scp\\a.scp", true, "Scp\\a.scp"},
        BaseNameCase{"CurrentFolder", ".\\", ".\\CMN\\CMN\\a.scp", true, "CMN\\CMN\\a.scp"},
        BaseNameCase{"CurrentFolderTakesAnyRelativeName", ".\\", "Scp\\a.scp", true, "Scp\\a.scp"},
        BaseNameCase{"DriveRoot", "D:\\Datas\\", "d:\\datas\\a.scp", true, "a.scp"},
        BaseNameCase{"TheBaseItself", "/opt/game/", "/opt/game", true, ""},
        // What follows is left for the resolver to refuse.
        BaseNameCase{"RestClimbsOut", "/opt/game/", "/opt/game/CMN/../../x", true, "CMN\\..\\..\\x"},
        BaseNameCase{"ANeighbourWithTheSameLetters", "/opt/game/Datas\\", "/opt/game/DatasX\\a.scp", false, ""},
        BaseNameCase{"AbsoluteNameRelativeBase", ".\\", "/etc/passwd", false, ""},
        BaseNameCase{"RelativeNameAbsoluteBase", "/opt/game/", "opt/game/a.scp", false, ""},
        BaseNameCase{"ShorterThanTheBase", "/opt/game/", "/opt", false, ""}),
    [](const ::testing::TestParamInfo<BaseNameCase>& info) { return std::string(info.param.label); });

TEST_F(PathsTest, AnExactMatchWinsOverOtherCases)
{
    Write("a/File.txt", "upper");
    Write("a/file.txt", "lower");
    std::string path;
    ASSERT_EQ(HostResolvePath(Base().c_str(), "A\\file.txt", path), EHostPath::Found);
    EXPECT_EQ(fs::path(path).filename(), "file.txt");
    ASSERT_EQ(HostResolvePath(Base().c_str(), "A\\File.txt", path), EHostPath::Found);
    EXPECT_EQ(fs::path(path).filename(), "File.txt");
    // Neither exact: the first in byte order.
    ASSERT_EQ(HostResolvePath(Base().c_str(), "A\\FILE.TXT", path), EHostPath::Found);
    EXPECT_EQ(fs::path(path).filename(), "File.txt");
}

TEST_F(PathsTest, TheCacheFollowsChangesOfTheFolder)
{
    Write("Sub/one.txt", "1");
    std::string path;
    ASSERT_EQ(HostResolvePath(Base().c_str(), "SUB\\ONE.TXT", path), EHostPath::Found);
    EXPECT_EQ(HostResolvePath(Base().c_str(), "sub\\two.txt", path), EHostPath::Missing);
    Write("Sub/Two.TXT", "2");
    ASSERT_EQ(HostResolvePath(Base().c_str(), "sub\\two.txt", path), EHostPath::Found);
    EXPECT_EQ(fs::path(path).filename(), "Two.TXT");

    // A cached name that has gone: the open reads the folder afresh.
    fs::remove(root / "Sub/one.txt");
    Write("Sub/ONE.txt", "again");
    std::FILE* f = HostOpenFile(Base().c_str(), "sub\\one.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(f), "again");
    std::fclose(f);
}

TEST_F(PathsTest, WritingCreatesTheLastComponentInAnExistingFolder)
{
    fs::create_directories(root / "Saves");
    EHostPath status{};
    std::FILE* f = HostOpenFile(Base().c_str(), "saves\\New.dat", "wb", &status);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(status, EHostPath::Found);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(root / "Saves/New.dat"));
    // Writing an existing file in another case writes that file.
    f = HostOpenFile(Base().c_str(), "SAVES\\NEW.DAT", "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("y", f);
    std::fclose(f);
    std::ifstream in(root / "Saves/New.dat");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "xy");
    EXPECT_EQ(HostOpenFile(Base().c_str(), "nofolder\\x.dat", "wb", &status), nullptr);
    EXPECT_EQ(status, EHostPath::Missing);
    EXPECT_EQ(HostOpenFile(Base().c_str(), "..\\x.dat", "wb", &status), nullptr);
    EXPECT_EQ(status, EHostPath::Refused);
}

TEST_F(PathsTest, ADriveBaseStandsForItsMappedFolder)
{
    Write("disc1/DATAS/Cmn/Cmn/Intro.avi", "v");
    std::string path;
    EXPECT_EQ(HostResolvePath("D:\\datas\\", "cmn\\cmn\\intro.avi", path), EHostPath::Missing);
    ASSERT_TRUE(HostMapDrive('d', (root / "disc1").c_str(), "DISC_1"));
    ASSERT_EQ(HostResolvePath("D:\\datas\\", "cmn\\cmn\\intro.avi", path), EHostPath::Found);
    EXPECT_EQ(fs::path(path).lexically_normal(), (root / "disc1/DATAS/Cmn/Cmn/Intro.avi").lexically_normal());

    EXPECT_EQ(GetDriveTypeA("D:\\"), DRIVE_CDROM);
    EXPECT_EQ(GetDriveTypeA("d:"), DRIVE_CDROM);
    EXPECT_EQ(GetDriveTypeA("E:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveTypeA("D:\\datas"), DRIVE_NO_ROOT_DIR);
    char label[5];
    ASSERT_TRUE(GetVolumeInformationA("D:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_STREQ(label, "DISC");
    EXPECT_FALSE(GetVolumeInformationA("E:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(HostMapDrive('1', "/tmp", "x"));

    HostUnmapDrive('D');
    EXPECT_EQ(GetDriveTypeA("D:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(HostResolvePath("D:\\datas\\", "cmn\\cmn\\intro.avi", path), EHostPath::Missing);
}

TEST_F(PathsTest, ABaseIsFoundWithoutRegardToCaseAndTakesBackslashes)
{
    Write("Game/Data/f.txt", "f");
    std::string path;
    std::string base = root.string() + "\\game\\DATA\\";
    ASSERT_EQ(HostResolvePath(base.c_str(), "F.TXT", path), EHostPath::Found);
    EXPECT_EQ(fs::path(path).lexically_normal(), (root / "Game/Data/f.txt").lexically_normal());
}

TEST_F(PathsTest, TextModeRemovesTheCarriageReturnOfEachLineEnd)
{
    const std::string raw = "one\r\ntwo\r\r\nthree\rfour\r\n\r\nend\r";
    Write("t.txt", raw);
    const std::string text = "one\ntwo\r\nthree\rfour\n\nend\r";
    for (const char* mode : {"rt", "r"})
    {
        std::FILE* f = HostOpenFile(Base().c_str(), "T.TXT", mode);
        ASSERT_NE(f, nullptr) << mode;
        EXPECT_EQ(ReadAll(f), text) << mode; // 7-byte reads split several pairs
        std::fclose(f);
    }
    std::FILE* f = HostOpenFile(Base().c_str(), "t.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(f), raw);
    std::fclose(f);

    // Lines, and positions that stay those of the file.
    f = HostOpenFile(Base().c_str(), "t.txt", "rt");
    ASSERT_NE(f, nullptr);
    char line[64];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "one\n");
    EXPECT_EQ(std::ftell(f), 5);
    ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(f), static_cast<long>(raw.size()));
    std::fclose(f);
}

namespace
{
struct TextWriteCase
{
    const char* label;
    const char* mode;
    const char* before;  // the file's bytes before the open (null: no file)
    const char* written; // what the caller writes
    const char* stored;  // the file's bytes after the close
};

class PathsTextWriteTest : public PathsTest, public ::testing::WithParamInterface<TextWriteCase>
{
};
} // namespace

TEST_P(PathsTextWriteTest, TextModeStoresEachLineFeedAfterACarriageReturn)
{
    const TextWriteCase& c = GetParam();
    if (c.before)
        Write("w.txt", c.before);
    // An existing file is found without regard to case; a new one is made
    // as named.
    std::FILE* f = HostOpenFile(Base().c_str(), c.before ? "W.txt" : "w.txt", c.mode);
    ASSERT_NE(f, nullptr);
    const std::string written = c.written;
    // Byte by byte and in one block: both go through the translation.
    const std::size_t half = written.size() / 2;
    for (std::size_t i = 0; i < half; ++i)
        ASSERT_NE(std::fputc(written[i], f), EOF);
    ASSERT_EQ(std::fwrite(written.data() + half, 1, written.size() - half, f), written.size() - half);
    EXPECT_EQ(std::ftell(f), static_cast<long>(std::strlen(c.stored))); // positions of the file's bytes
    ASSERT_EQ(std::fclose(f), 0);

    std::ifstream in(root / "w.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.stored);
    f = HostOpenFile(Base().c_str(), "w.txt", "rt");
    ASSERT_NE(f, nullptr);
    const std::string before = c.before && c.mode[0] == 'a' ? c.before : "";
    EXPECT_EQ(ReadAll(f), before + written); // read back in text mode
    std::fclose(f);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PathsTextWriteTest,
    ::testing::Values(TextWriteCase{"Wt", "wt", nullptr, "a\nb", "a\r\nb"},
                      TextWriteCase{"WithoutLetter", "w", "old", "\n\nx\n", "\r\n\r\nx\r\n"},
                      TextWriteCase{"AppendUpdate", "a+t", "one", "\ntwo\n", "one\r\ntwo\r\n"},
                      TextWriteCase{"Append", "at", "one", "two\n", "onetwo\r\n"},
                      TextWriteCase{"Binary", "wb", nullptr, "a\nb", "a\nb"}),
    [](const ::testing::TestParamInfo<TextWriteCase>& info) { return std::string(info.param.label); });

// A name reached without links holds its folder open: a folder or the file
// swapped for a link after the reach (another user's hand in a shared game
// folder) is never written through.
TEST_F(PathsTest, AReachedNameIsNotWrittenThroughALinkPutThereAfterIt)
{
    Write("Game/Sub/kept.txt", "kept");
    Write("Outside/kept.txt", "outside");
    CHostReach inFolder;
    ASSERT_EQ(HostReachPath((Base() + "Game").c_str(), "sub\\KEPT.TXT", true, inFolder), EHostPath::Found);
    EXPECT_TRUE(inFolder.exists);
    CHostReach last;
    ASSERT_EQ(HostReachPath((Base() + "Game").c_str(), "Sub/new.txt", true, last), EHostPath::Found);
    EXPECT_FALSE(last.exists);
    // The folder moves away and a link to the outside takes its name; the
    // new file's name becomes a link too.
    fs::rename(root / "Game" / "Sub", root / "Game" / "Moved");
    fs::create_directory_symlink(root / "Outside", root / "Game" / "Sub");
    fs::create_symlink(root / "Outside" / "made.txt", root / "Game" / "Moved" / "new.txt");

    std::FILE* file = HostOpenReached(inFolder, "w");
    ASSERT_NE(file, nullptr);
    std::fputs("written", file);
    std::fclose(file);
    EXPECT_EQ(HostOpenReached(last, "w"), nullptr);
    EXPECT_EQ(errno, ELOOP);
    std::ifstream outside(root / "Outside" / "kept.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(outside), {}), "outside");
    std::ifstream moved(root / "Game" / "Moved" / "kept.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), "written");
    EXPECT_FALSE(fs::exists(root / "Outside" / "made.txt"));

    // Reached afresh, the link is refused, and so is a link as the last
    // component, dangling or not.
    CHostReach again;
    EXPECT_EQ(HostReachPath((Base() + "Game").c_str(), "Sub/kept.txt", false, again), EHostPath::Refused);
    EXPECT_EQ(again.folder, -1);
    EXPECT_EQ(HostReachPath((Base() + "Game").c_str(), "Moved/new.txt", true, again), EHostPath::Refused);
    EXPECT_EQ(HostReachPath((Base() + "Game").c_str(), "Sub", false, again), EHostPath::Refused);
    EXPECT_EQ(HostReachPath((Base() + "Game").c_str(), "Moved/none.txt", false, again), EHostPath::Missing);
}

TEST_F(PathsTest, AFolderIsNotOpenedAsAFile)
{
    fs::create_directories(root / "Scp/Global.scp");
    std::string path;
    ASSERT_EQ(HostResolvePath(Base().c_str(), "scp\\global.scp", path), EHostPath::Found);
    for (const char* mode : {"rb", "rt", "r", "r+b"})
    {
        errno = 0;
        EXPECT_EQ(HostOpenPath(path.c_str(), mode), nullptr) << mode;
        EXPECT_EQ(errno, EISDIR) << mode;
        EXPECT_EQ(HostOpenFile(Base().c_str(), "SCP\\GLOBAL.SCP", mode), nullptr) << mode;
    }
}

namespace
{
// The folder stamps of a file system whose ticks are coarse: the folder's
// real device and inode, its times held still across every write; and a
// clock at a chosen distance after them.
constexpr std::int64_t kHeldTime = 1'700'000'000'000'000'000;
std::int64_t s_ClockTime = 0;

bool HeldStamp(const char* folder, HostFolderStamp& stamp)
{
    if (!HostReadFolderStamp(folder, stamp))
        return false;
    stamp.modified = stamp.changed = kHeldTime;
    return true;
}

std::int64_t TestClock()
{
    return s_ClockTime;
}

class HeldStampTest : public PathsTest
{
protected:
    void SetUp() override
    {
        PathsTest::SetUp();
        s_ClockTime = kHeldTime + kHostFolderStampTick / 4;
        HostSetFolderStampSource(HeldStamp);
        HostSetPathClock(TestClock);
    }
    void TearDown() override
    {
        HostSetFolderStampSource(nullptr);
        HostSetPathClock(nullptr);
        PathsTest::TearDown();
    }
    std::string Content(const char* name)
    {
        std::FILE* f = HostOpenFile(Base().c_str(), name, "rb");
        if (!f)
            return "<none>";
        std::string text = ReadAll(f);
        std::fclose(f);
        return text;
    }
    void Create(const char* name, const char* content)
    {
        std::FILE* f = HostOpenFile(Base().c_str(), name, "wb");
        ASSERT_NE(f, nullptr) << name;
        std::fputs(content, f);
        std::fclose(f);
    }
};

struct ClockCase
{
    const char* label;
    std::int64_t afterStamp; // how long after the held stamp the cache reads
};

class WriteThroughTest : public HeldStampTest, public ::testing::WithParamInterface<ClockCase>
{
protected:
    void SetUp() override
    {
        HeldStampTest::SetUp();
        s_ClockTime = kHeldTime + GetParam().afterStamp;
    }
};
} // namespace

// A file listed and then changed within one stamp tick: read afresh, never
// reported missing.
TEST_F(HeldStampTest, AFileWrittenBesideTheResolverIsFoundWithinATick)
{
    Write("Saves/First.sav", "1");
    std::string path;
    ASSERT_EQ(HostResolvePath(Base().c_str(), "saves\\first.sav", path), EHostPath::Found);
    Write("Saves/Second.sav", "2");
    ASSERT_EQ(HostResolvePath(Base().c_str(), "saves\\SECOND.SAV", path), EHostPath::Found);
    EXPECT_EQ(fs::path(path).filename(), "Second.sav");
    fs::remove(root / "Saves/First.sav");
    EXPECT_EQ(HostResolvePath(Base().c_str(), "saves\\first.sav", path), EHostPath::Missing);
}

// Creates, renames and removes through the resolver are seen at once,
// whether or not the cached listing is trusted.
TEST_P(WriteThroughTest, WritesThroughTheResolverAreSeenAtOnce)
{
    fs::create_directories(root / "Saves");
    Write("Old/Inner/f.txt", "f");
    const std::string profile = (root / "Saves/Profile.ini").string();
    char value[16];
    GetPrivateProfileStringA("Memo", "Chapter", "default", value, sizeof value, profile.c_str());
    EXPECT_STREQ(value, "default");
    ASSERT_TRUE(WritePrivateProfileStringA("Memo", "Chapter", "4", profile.c_str()));
    GetPrivateProfileStringA("Memo", "Chapter", "default", value, sizeof value, profile.c_str());
    EXPECT_STREQ(value, "4");
    // Found in another case too, through the folder's listing.
    GetPrivateProfileStringA("Memo", "Chapter", "default", value, sizeof value,
                             (root / "Saves/PROFILE.INI").string().c_str());
    EXPECT_STREQ(value, "4");

    // One file, whatever case it is written in.
    EXPECT_EQ(Content("saves\\save1.sav"), "<none>");
    Create("saves\\Save1.sav", "first");
    Create("SAVES\\SAVE1.SAV", "second");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root / "Saves"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // (and the lock file that the settings' writers take beside them)
    EXPECT_EQ(names, (std::vector<std::string>{"Profile.ini", "Profile.ini.lock", "Save1.sav"}));
    EXPECT_EQ(Content("saves\\save1.sav"), "second");

    std::string from, to;
    ASSERT_EQ(HostResolvePath(Base().c_str(), "saves\\save1.sav", from), EHostPath::Found);
    ASSERT_EQ(HostResolvePath(Base().c_str(), "saves\\Slot2.sav", to, true), EHostPath::Found);
    ASSERT_TRUE(HostRenamePath(from.c_str(), to.c_str()));
    EXPECT_EQ(Content("saves\\save1.sav"), "<none>");
    EXPECT_EQ(Content("saves\\SLOT2.SAV"), "second");
    ASSERT_TRUE(HostRemovePath(to.c_str()));
    EXPECT_EQ(Content("saves\\slot2.sav"), "<none>");
    EXPECT_FALSE(HostRemovePath(to.c_str()));
    EXPECT_EQ(errno, ENOENT);

    // A folder renamed away takes the listings below it.
    EXPECT_EQ(Content("old\\inner\\f.txt"), "f");
    ASSERT_TRUE(HostRenamePath((root / "Old").c_str(), (root / "New").c_str()));
    EXPECT_EQ(Content("old\\inner\\f.txt"), "<none>");
    EXPECT_EQ(Content("NEW\\INNER\\F.TXT"), "f");
}

INSTANTIATE_TEST_SUITE_P(Clocks, WriteThroughTest,
                         ::testing::Values(ClockCase{"WithinATick", kHostFolderStampTick / 4},
                                           ClockCase{"LongAfter", 30 * kHostFolderStampTick}),
                         [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.label); });

// The cache's point: a folder listed long after its last change is read
// once however often it is searched; one listed within a tick of it is read
// again until a tick has passed.
TEST_F(HeldStampTest, RepeatedLookUpsReadEachFolderOnce)
{
    Write("Data/a.txt", "a");
    Write("Data/B.txt", "b");
    std::string path;
    auto lookUps = [&](int times)
    {
        const std::uint64_t before = HostGetFolderReadCount();
        for (int i = 0; i < times; ++i)
        {
            EXPECT_EQ(HostResolvePath(Base().c_str(), "data\\A.TXT", path), EHostPath::Found);
            EXPECT_EQ(HostResolvePath(Base().c_str(), "DATA\\b.txt", path), EHostPath::Found);
            EXPECT_EQ(HostResolvePath(Base().c_str(), "data\\none.txt", path), EHostPath::Missing);
        }
        return HostGetFolderReadCount() - before;
    };

    s_ClockTime = kHeldTime + 30 * kHostFolderStampTick;
    EXPECT_EQ(lookUps(50), 2u); // the root and Data, once each

    HostClearPathCache();
    s_ClockTime = kHeldTime + kHostFolderStampTick / 2;
    EXPECT_EQ(lookUps(2), 2u * 3 * 2); // every look-up reads both again
    s_ClockTime = kHeldTime + kHostFolderStampTick;
    EXPECT_EQ(lookUps(50), 2u); // trusted from the first reading past the tick
}

TEST(HostMessageBox, TheNullBoxRecordsAndAnswersFromItsScript)
{
    CScopedNullMessageBox scoped;
    scoped.box.Answer(IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "again", nullptr, MB_OK), IDOK);
    auto boxes = scoped.box.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "text");
    EXPECT_EQ(boxes[0].caption, "caption");
    EXPECT_EQ(boxes[0].type, MB_OKCANCEL);
    EXPECT_EQ(boxes[1].caption, "");
}

// What the engine opens of files it did not make never waits on what it
// finds: a FIFO (a save's name in a player's folder, a settings file, a
// data file) or a device is refused at once, in every mode, with a trace
// naming it, and by every opener (host paths, resolved names, reached
// names, the settings); a plain file opens as before, its descriptor
// blocking again. A watchdog opens each FIFO's other end should an open
// hang, so that the test fails instead of holding the suite.
TEST_F(PathsTest, AFifoOrADeviceIsRefusedAtOnceByEveryOpener)
{
    const std::string fifo = (root / "Save.002").string();
    const std::string settings = (root / "config.ini").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(settings.c_str(), 0644), 0);
    fs::create_symlink("/dev/null", root / "device.bin");
    Write("plain.txt", "a\r\nb");
    {
        const CFileTrace trace;
        CFifoWatchdog watchdog({fifo, settings});
        for (const char* mode : {"rb", "rt", "r+b", "wb", "ab", "a+t"})
        {
            CFileTrace::Text().clear();
            errno = 0;
            std::FILE* file = HostOpenPath(fifo.c_str(), mode);
            EXPECT_EQ(file, nullptr) << mode;
            if (file)
                std::fclose(file);
            EXPECT_EQ(errno, EINVAL) << mode;
            EXPECT_TRUE(trace.Names("Save.002")) << mode << ": " << CFileTrace::Text();
        }
        EXPECT_EQ(HostOpenPath((root / "device.bin").c_str(), "rb"), nullptr);
        EXPECT_EQ(HostOpenFile(Base().c_str(), "SAVE.002", "rb"), nullptr);
        CHostReach reach;
        EXPECT_EQ(HostReachPath(Base().c_str(), "save.002", false, reach), EHostPath::Refused);
        char value[16] = {};
        EXPECT_EQ(GetPrivateProfileStringA("A", "K", "none", value, sizeof value, settings.c_str()), 4u);
        EXPECT_STREQ(value, "none");
        EXPECT_FALSE(WritePrivateProfileStringA("A", "K", "1", settings.c_str()));
        EXPECT_FALSE(watchdog.Hung()) << "an open waited on a FIFO";
    }
    EXPECT_TRUE(fs::is_fifo(fifo)) << "what was refused is left as it is";

    std::FILE* plain = HostOpenPath((root / "plain.txt").c_str(), "rt");
    ASSERT_NE(plain, nullptr);
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, plain), 3u);
    EXPECT_STREQ(text, "a\nb");
    std::fclose(plain);
    std::FILE* binary = HostOpenPath((root / "plain.txt").c_str(), "rb");
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(fcntl(fileno(binary), F_GETFL) & O_NONBLOCK, 0) << "a plain file is read blocking, as before";
    std::fclose(binary);
}

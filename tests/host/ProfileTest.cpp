#include "common/TestFolder.h"
#include "host/Profile.h"
#include "host/ChildProcess.h"
#include "host/LockHolder.h"
#include "host/FileTrace.h"
#include "host/Paths.h"
#include "host/Print.null.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace
{
class ProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = TestFolder("halcyte-profile");
        fs::remove_all(root);
        fs::create_directories(root);
        HostClearPathCache();
        file = (root / "config.ini").string();
    }
    void TearDown() override
    {
        HostClearPathCache();
        fs::remove_all(root);
    }
    void WriteFile(const std::string& content, const std::string& name = "config.ini")
    {
        std::ofstream(root / name, std::ios::binary) << content;
    }
    std::string ReadFile(const std::string& name = "config.ini")
    {
        std::ifstream in(root / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Get(const char* section, const char* key, const char* fallback = "", DWORD size = 260)
    {
        char buffer[300];
        DWORD n = GetPrivateProfileStringA(section, key, fallback, buffer, size, file.c_str());
        EXPECT_EQ(n, std::strlen(buffer));
        return buffer;
    }
    fs::path root;
    std::string file;
};

struct ReadCase
{
    const char* label;
    std::string content; // may hold NUL bytes
    const char* section;
    const char* key;
    const char* fallback;
    const char* expected;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.label;
}

class ProfileReadTest : public ProfileTest, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(ProfileReadTest, ReadsByTheProfileRules)
{
    const ReadCase& c = GetParam();
    WriteFile(c.content);
    EXPECT_EQ(Get(c.section, c.key, c.fallback), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileReadTest,
    ::testing::Values(
        ReadCase{"Plain", "[OPTION]\r\nLOG=1\r\n", "OPTION", "LOG", "x", "1"},
        ReadCase{"SectionAndKeyIgnoreCase", "[Option]\nlog=1\n", "OPTION", "LOG", "", "1"},
        ReadCase{"BlanksAroundNamesAndValue", "  [ OPTION ]  \n  LOG  =   on  \n", "OPTION", "LOG", "", "on"},
        ReadCase{"QuotedValueKeepsItsBlanks", "[OPTION]\nLOG=\" 1\"\n", "OPTION", "LOG", "", " 1"},
        ReadCase{"SingleQuotes", "[OPTION]\nLOG=' a '\n", "OPTION", "LOG", "", " a "},
        ReadCase{"UnmatchedQuoteStays", "[OPTION]\nLOG=\"1\n", "OPTION", "LOG", "", "\"1"},
        ReadCase{"EmptyValueIsNotTheDefault", "[OPTION]\nLOG=\n", "OPTION", "LOG", "d", ""},
        ReadCase{"MissingKeyGivesDefault", "[OPTION]\nLOG=1\n", "OPTION", "DEVMODE", "0", "0"},
        ReadCase{"MissingSectionGivesDefault", "[OPTION]\nLOG=1\n", "INSTALL", "LOG", "0", "0"},
        ReadCase{"DefaultLosesTrailingBlanks", "", "OPTION", "LOG", "ab  ", "ab"},
        ReadCase{"KeyInAnotherSectionIsNotFound", "[A]\nK=1\n[B]\nX=2\n", "B", "K", "none", "none"},
        ReadCase{"FirstKeyWins", "[A]\nK=1\nK=2\n", "A", "K", "", "1"},
        ReadCase{"FirstSectionWins", "[A]\nK=1\n[a]\nK=2\nJ=3\n", "A", "J", "no", "no"},
        ReadCase{"CommentIsNoKey", "[A]\n;K=1\n", "A", ";K", "no", "no"},
        ReadCase{"ValueKeepsLaterEquals", "[A]\nK=a=b\n", "A", "K", "", "a=b"},
        ReadCase{"KeysBeforeAnySectionAreIgnored", "K=1\n[A]\n", "A", "K", "no", "no"},
        ReadCase{"LastLineWithoutLineEnd", "[A]\nK=tail", "A", "K", "", "tail"},
        // A NUL byte ends the text of its line: the count is the length seen.
        ReadCase{"ValueOfNulBytesIsEmpty", "[OPTIONS]\r\nnWarpSpeed=\0\0\r\n"s, "OPTIONS", "nWarpSpeed", "d",
                 ""},
        ReadCase{"ValueIsTheTextBeforeANul", "[A]\nK= 12\0 34\n"s, "A", "K", "", "12"},
        ReadCase{"LinesAfterANulAreRead", "[A]\nK=\0\n[B]\nJ=2\n"s, "B", "J", "", "2"},
        // A UTF-8 byte-order mark that an editor put first is not part of
        // the first line's header; anywhere else it is text.
        ReadCase{"ByteOrderMarkBeforeTheFirstHeader", "\xEF\xBB\xBF[OPTION]\r\nLOG=1\r\n", "OPTION", "LOG", "0",
                 "1"},
        ReadCase{"ByteOrderMarkBeforeBlanksAndTheHeader", "\xEF\xBB\xBF  [A]\nK=2\n", "A", "K", "", "2"},
        ReadCase{"ByteOrderMarkOnALaterLineIsText", "[B]\nJ=1\n\xEF\xBB\xBF[A]\nK=2\n", "A", "K", "no", "no"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

TEST_F(ProfileTest, MissingFileGivesTheDefault)
{
    EXPECT_EQ(Get("OPTION", "LOG", "0"), "0");
    EXPECT_EQ(Get("OPTION", "LOG", nullptr), "");
    file = (root / "nowhere" / "config.ini").string();
    EXPECT_EQ(Get("OPTION", "LOG", "z"), "z");
}

TEST_F(ProfileTest, ValueIsCutToTheBuffer)
{
    WriteFile("[A]\nK=abcdefgh\n");
    EXPECT_EQ(Get("A", "K", "", 4), "abc");
    EXPECT_EQ(Get("A", "Missing", "12345", 3), "12");
    char buffer[2] = {'x', 'x'};
    EXPECT_EQ(GetPrivateProfileStringA("A", "K", "", buffer, 1, file.c_str()), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(GetPrivateProfileStringA("A", "K", "", buffer, 0, file.c_str()), 0u);
}

// The default printer's entry in the system profile: its count, too, is the
// length of the text copied, even for a device entry holding a NUL byte.
TEST_F(ProfileTest, PrinterEntryCountIsTheLengthCopied)
{
    CScopedNullPrinter nullPrinter;
    char buffer[120];
    nullPrinter.printer.device = "Null Printer\0,nullspool,LPT1:"s;
    EXPECT_EQ(GetProfileStringA("windows", "device", ",,,", buffer, sizeof buffer), 12u);
    EXPECT_STREQ(buffer, "Null Printer");
    nullPrinter.printer.device = "Null Printer,nullspool,LPT1:";
    EXPECT_EQ(GetProfileStringA("windows", "device", ",,,", buffer, 5), 4u);
    EXPECT_STREQ(buffer, "Null");
}

TEST_F(ProfileTest, FileNameIsFoundWithoutRegardToCase)
{
    WriteFile("[A]\nK=1\n", "Config.INI");
    EXPECT_EQ(Get("A", "K"), "1");
    ASSERT_TRUE(WritePrivateProfileStringA("A", "K", "2", file.c_str()));
    EXPECT_EQ(ReadFile("Config.INI"), "[A]\r\nK=2\r\n");
    EXPECT_FALSE(fs::exists(root / "config.ini"));
}

TEST_F(ProfileTest, WriteCreatesTheFileAndTheSection)
{
    ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "LOG", "1", file.c_str()));
    EXPECT_EQ(ReadFile(), "[OPTION]\r\nLOG=1\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("INSTALL", "PATH", "C:\\game", file.c_str()));
    EXPECT_EQ(ReadFile(), "[OPTION]\r\nLOG=1\r\n[INSTALL]\r\nPATH=C:\\game\r\n");
    EXPECT_EQ(Get("install", "path"), "C:\\game");
}

TEST_F(ProfileTest, WriteReplacesInPlaceAndAppendsAfterTheSectionsLastKey)
{
    WriteFile("; settings\n[option]\nLog=0\nDEVMODE=1\n\n[INSTALL]\nPATH=x\n");
    ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "LOG", "1", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "FLAGS", "7", file.c_str()));
    EXPECT_EQ(ReadFile(),
              "; settings\r\n[option]\r\nLog=1\r\nDEVMODE=1\r\nFLAGS=7\r\n\r\n[INSTALL]\r\nPATH=x\r\n");
}

// A write into a file that opens with a byte-order mark finds its first
// section (a second section of the name would hide every later write) and
// keeps the mark.
TEST_F(ProfileTest, WriteAfterAByteOrderMarkChangesTheFirstSectionAndKeepsTheMark)
{
    WriteFile("\xEF\xBB\xBF[OPTION]\r\nLOG=1\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "nProfiles", "2", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "LOG", "0", file.c_str()));
    EXPECT_EQ(ReadFile(), "\xEF\xBB\xBF[OPTION]\r\nLOG=0\r\nnProfiles=2\r\n");
    EXPECT_EQ(Get("OPTION", "nProfiles"), "2");
}

TEST_F(ProfileTest, NamesGivenWithBlanksAreTheNamesWithout)
{
    WriteFile("[A]\r\nK=1\r\n");
    EXPECT_EQ(Get(" A ", "\tK "), "1");
    ASSERT_TRUE(WritePrivateProfileStringA(" A", "K ", "2", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA(" B ", " J ", "3", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA(" B ", " J ", "4", file.c_str()));
    EXPECT_EQ(ReadFile(), "[A]\r\nK=2\r\n[B]\r\nJ=4\r\n");
    EXPECT_EQ(Get(" B ", " J "), "4");
}

TEST_F(ProfileTest, NullValueRemovesTheKeyAndNullKeyTheSection)
{
    WriteFile("[A]\r\nK=1\r\nJ=2\r\n[B]\r\nX=3\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("a", "k", nullptr, file.c_str()));
    EXPECT_EQ(ReadFile(), "[A]\r\nJ=2\r\n[B]\r\nX=3\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("A", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(ReadFile(), "[B]\r\nX=3\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("Missing", "K", nullptr, file.c_str()));
    EXPECT_EQ(ReadFile(), "[B]\r\nX=3\r\n");
}

TEST_F(ProfileTest, RefusesTextThatWouldReadBackAsOtherLines)
{
    WriteFile("[A]\r\nK=1\r\n");
    EXPECT_FALSE(WritePrivateProfileStringA("A", "K", "1\r\n[INSTALL]", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("A", "K\nX", "1", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("A]x", "K", "1", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("A", "DEBUGGER=1", "", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("A", "[INSTALL", "1", file.c_str())); // a section line
    EXPECT_FALSE(WritePrivateProfileStringA("A", " ;K", "1", file.c_str()));      // a comment
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "K", "1", file.c_str()));
    EXPECT_EQ(ReadFile(), "[A]\r\nK=1\r\n");
}

TEST_F(ProfileTest, FailedWriteKeepsThePreviousFileAndLeavesNoTemporary)
{
    WriteFile("[A]\r\nK=1\r\n");
    chmod(root.c_str(), 0500); // no new file can be made beside it
    bool refused = !WritePrivateProfileStringA("A", "K", "2", file.c_str());
    chmod(root.c_str(), 0700);
    if (geteuid() != 0)
    {
        EXPECT_TRUE(refused);
    }
    if (refused)
    {
        EXPECT_EQ(ReadFile(), "[A]\r\nK=1\r\n");
    }
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().filename() != "config.ini.lock") // the writers' lock file stays
            ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(ProfileTest, WriteKeepsTheFilesPermissions)
{
    WriteFile("[A]\r\nK=1\r\n");
    chmod(file.c_str(), 0640);
    ASSERT_TRUE(WritePrivateProfileStringA("A", "K", "2", file.c_str()));
    struct stat st
    {
    };
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ProfileTest, WriteIntoAMissingFolderFails)
{
    file = (root / "nowhere" / "config.ini").string();
    EXPECT_FALSE(WritePrivateProfileStringA("A", "K", "1", file.c_str()));
}
} // namespace


// Two processes writing keys into one settings file at once: every key of
// both is in the file at the end, none lost to the other's copy.
TEST_F(ProfileTest, TwoProcessesWritingOneFileKeepEachOthersKeys)
{
    constexpr int kKeys = 200;
    auto writer = [this](char who)
    {
        return [this, who]
        {
            int failed = 0;
            for (int i = 0; i < kKeys; ++i)
            {
                const std::string key = std::string(1, who) + std::to_string(i);
                if (!WritePrivateProfileStringA("MEMO", key.c_str(), std::to_string(i).c_str(), file.c_str()))
                    ++failed;
            }
            return failed == 0 ? 0 : 1;
        };
    };
    CChildProcess a(writer('a')), b(writer('b'));
    a.Start();
    b.Start();
    ASSERT_EQ(a.Wait(), 0);
    ASSERT_EQ(b.Wait(), 0);
    HostClearPathCache();
    int missing = 0;
    for (char who : {'a', 'b'})
        for (int i = 0; i < kKeys; ++i)
            if (Get("MEMO", (std::string(1, who) + std::to_string(i)).c_str(), "none") != std::to_string(i))
                ++missing;
    EXPECT_EQ(missing, 0) << "keys lost of " << 2 * kKeys;
}

// The temporaries that killed writes left beside the file are removed at
// start: only names of the temporary's own form ("~config.ini.XXXXXX") that
// are files, empty or older than the file they were for, and none that a
// live writer holds. A player's config.ini.backup, and names of the
// earlier form config.ini.XXXXXX, are never taken.
TEST_F(ProfileTest, StaleTemporariesAreRemovedButNotALiveWritersOrOtherFiles)
{
    const std::vector<std::string> stale = {"~config.ini.a1B2c3", "~config.ini.ZZZZZZ"};
    const std::vector<std::string> kept = {"config.ini.backup", "config.ini.a1B2c3", "config.ini.tmp",
                                           "~config.ini.abcdefg", "~config.ini.ab-d12", "~other.ini.a1B2c3"};
    for (const std::string& name : stale)
        WriteFile("[A]\r\nK=2\r\n", name);
    for (const std::string& name : kept)
        WriteFile("x", name);
    for (const std::string& name : stale)
    {
        const timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (root / name).c_str(), old, 0), 0);
    }
    WriteFile("[A]\r\nK=1\r\n");
    fs::create_directory(root / "~config.ini.folder");
    fs::create_symlink(root / "elsewhere", root / "~config.ini.lnk123");
    // A live writer's temporary: locked by it, it stays.
    CHostReplacement live(file, "~config.ini.");
    ASSERT_TRUE(live.Ok());
    ASSERT_TRUE(live.Write("[A]\r\nK=3\r\n", 10));

    HostRemoveStaleProfileTemporaries(file.c_str());
    for (const std::string& name : stale)
        EXPECT_FALSE(fs::exists(root / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(root / name)) << name;
    EXPECT_TRUE(fs::exists(live.TemporaryPath())) << "a live writer's temporary was removed";
    EXPECT_TRUE(fs::is_directory(root / "~config.ini.folder"));
    EXPECT_TRUE(fs::is_symlink(root / "~config.ini.lnk123"));
    EXPECT_FALSE(fs::exists(file + ".lock")) << "no lock file is made for a clean-up";
    EXPECT_EQ(Get("A", "K"), "1");
    // A write leaves no temporary of the earlier form (which the clean-up
    // no longer takes).
    ASSERT_TRUE(WritePrivateProfileStringA("A", "K", "4", file.c_str()));
    std::vector<std::string> added;
    for (const auto& entry : fs::directory_iterator(root))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind("config.ini.", 0) == 0 && name != "config.ini.lock" &&
            std::find(kept.begin(), kept.end(), name) == kept.end())
            added.push_back(name);
    }
    EXPECT_TRUE(added.empty()) << added.front();
}

namespace
{
int s_WaitingPipe = -1;
// In a writer's process: tells the test, once, that the write found the
// lock held and waits.
bool TellWaiting(EHostFileStep step, const char*)
{
    if (step == EHostFileStep::LockWait && s_WaitingPipe >= 0)
    {
        [[maybe_unused]] const ssize_t n = write(s_WaitingPipe, "w", 1);
        close(s_WaitingPipe);
        s_WaitingPipe = -1;
    }
    return true;
}
} // namespace

// A write that finds another writer holding the file's lock waits for it,
// then writes: it is not refused because someone else was writing.
TEST_F(ProfileTest, AWriteWaitsForAnotherWritersLockThenWrites)
{
    WriteFile("[A]\r\nK=1\r\n");
    CLockHolder other(file + ".lock");
    ASSERT_TRUE(other.Holds());
    int waiting[2];
    ASSERT_EQ(pipe(waiting), 0);
    CChildProcess writer([&] {
        alarm(60);
        close(waiting[0]);
        s_WaitingPipe = waiting[1];
        // Past the time a loaded machine may take to free the lock (the
        // alarm still bounds the child).
        HostSetFileLockWait(50'000);
        HostSetFileStepHook(&TellWaiting);
        return WritePrivateProfileStringA("A", "K", "2", file.c_str()) ? 0 : 1;
    });
    close(waiting[1]);
    writer.Start();
    char c = 0;
    EXPECT_EQ(read(waiting[0], &c, 1), 1) << "the write did not wait for the lock";
    close(waiting[0]);
    other.Kill();
    EXPECT_EQ(writer.Wait(), 0) << "the write failed once the lock was free";
    HostClearPathCache();
    EXPECT_EQ(Get("A", "K"), "2");
}

// Another game writing its settings in a row holds the lock nearly all the
// time and frees it only between two writes, for microseconds that a waiting
// writer rarely catches. While it keeps replacing the file it is making
// progress: the waiting write goes on waiting past the bound, and writes once
// the other is done, instead of being refused after the bound. The other
// keeps writing until the waiting write has waited past its bound by its own
// clock, however slowly a loaded machine runs either; the bound is a hundred
// times the other's pause under the lock.
namespace
{
int s_PastPipe = -1;
std::chrono::steady_clock::time_point s_FirstWait;
bool TellPastTheBound(EHostFileStep step, const char*)
{
    if (step != EHostFileStep::LockWait || s_PastPipe < 0)
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (s_FirstWait == std::chrono::steady_clock::time_point())
        s_FirstWait = now;
    else if (now - s_FirstWait > std::chrono::milliseconds(HostGetFileLockWait()) * 5 / 4)
    {
        [[maybe_unused]] const ssize_t n = write(s_PastPipe, "p", 1);
        close(s_PastPipe);
        s_PastPipe = -1;
    }
    return true;
}
} // namespace

TEST_F(ProfileTest, AWriterThatKeepsReplacingTheFileIsWaitedForPastTheBound)
{
    WriteFile("[A]\r\nK=1\r\n");
    int started[2], past[2];
    ASSERT_EQ(pipe(started), 0);
    ASSERT_EQ(pipe(past), 0);
    CChildProcess other([&] {
        alarm(60);
        close(started[0]);
        close(past[1]);
        const int lock = open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0)
            return 1;
        // Each round a replacement of the file under the lock, the lock
        // given back for an instant; until the waiting write says it has
        // waited past its bound.
        for (int round = 0;; ++round)
        {
            if (flock(lock, LOCK_EX) != 0)
                return 2;
            const std::string temporary = file + ".other";
            {
                std::ofstream out(temporary, std::ios::binary);
                out << "[A]\r\nK=1\r\nRound=" << round << "\r\n";
            }
            if (rename(temporary.c_str(), file.c_str()) != 0)
                return 3;
            if (round == 0)
            {
                [[maybe_unused]] const ssize_t n = write(started[1], "s", 1);
                close(started[1]);
            }
            usleep(20'000);
            pollfd told = {past[0], POLLIN, 0};
            const bool done = poll(&told, 1, 0) == 1;
            flock(lock, LOCK_UN);
            if (done)
                return 0;
        }
    });
    close(started[1]);
    close(past[0]);
    other.Start();
    char c = 0;
    ASSERT_EQ(read(started[0], &c, 1), 1);
    close(started[0]);
    HostSetFileLockWait(2000);
    s_PastPipe = past[1];
    s_FirstWait = {};
    HostSetFileStepHook(&TellPastTheBound);
    const bool written = WritePrivateProfileStringA("B", "K", "2", file.c_str());
    HostSetFileStepHook(nullptr);
    HostSetFileLockWait(5000);
    // (A write that caught the lock in one of its instants free is done
    // early: the other stops at its next round.)
    if (s_PastPipe >= 0)
        close(s_PastPipe);
    s_PastPipe = -1;
    EXPECT_EQ(other.Wait(), 0);
    EXPECT_TRUE(written) << "refused while the other writer was still writing";
    HostClearPathCache();
    EXPECT_EQ(Get("B", "K"), "2");
}

// Another user's process can hold the lock for ever: a write waits a
// bounded time, then is refused with a trace naming the lock file; a write
// that changes nothing does not wait at all and leaves the file as it is.
TEST_F(ProfileTest, AWriteHeldUpPastItsBoundIsRefusedAndAnUnchangedOneIsNotMade)
{
    WriteFile("[A]\r\nK=1\r\n");
    struct stat before = {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    CLockHolder other(file + ".lock");
    ASSERT_TRUE(other.Holds());
    CChildProcess writer([&] {
        alarm(60);
        HostSetFileLockWait(200);
        const CFileTrace trace;
        if (!WritePrivateProfileStringA("A", "K", "1", file.c_str()) ||
            !WritePrivateProfileStringA("A", "Missing", nullptr, file.c_str()) ||
            !WritePrivateProfileStringA("Missing", nullptr, nullptr, file.c_str()))
            return 1; // an unchanged setting was refused
        if (!CFileTrace::Text().empty())
            return 2; // it waited for the lock
        if (WritePrivateProfileStringA("A", "K", "2", file.c_str()))
            return 3;
        return trace.Names(file + ".lock") ? 0 : 4;
    });
    EXPECT_EQ(writer.Wait(), 0) << "1: unchanged refused, 2: waited, 3: written, 4: no trace of the lock file";
    struct stat after = {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was rewritten";
    HostClearPathCache();
    EXPECT_EQ(Get("A", "K"), "1");
}

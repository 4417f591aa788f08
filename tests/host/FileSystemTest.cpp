// Folder creation and the replacement of a player's file through a
// temporary file.
#include "host/FileSystem.h"
#include "common/FileSteps.h"
#include "host/ChildProcess.h"
#include "host/FileTrace.h"
#include "host/LockHolder.h"
#include "host/Profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class FileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() / ("halcyte-fs-" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    void TearDown() override
    {
        std::filesystem::permissions(root, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(root);
    }
    std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::path root;
};
} // namespace

TEST_F(FileSystemTest, CreateDirectoryFailsWhenTheFolderExistsOrHasNoParent)
{
    const std::string folder = (root / "Users").string();
    EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA((root / "a" / "b").string().c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA("", nullptr));
    EXPECT_FALSE(CreateDirectoryA(nullptr, nullptr));
}

TEST_F(FileSystemTest, ReplacingKeepsThePermissionsAndLeavesNoTemporaryFile)
{
    const std::filesystem::path file = root / "Media.ini";
    ASSERT_TRUE(HostReplaceFile(file.string(), "a\n"));
    EXPECT_EQ(Read(file), "a\n");
    chmod(file.c_str(), 0600);
    ASSERT_TRUE(HostReplaceFile(file.string(), "a\nb\n"));
    EXPECT_EQ(Read(file), "a\nb\n");
    struct stat info = {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(FileSystemTest, AFailedRenameLeavesNoTemporaryFile)
{
    // A folder in the way: the rename fails after the temporary was written.
    const std::filesystem::path target = root / "Media.ini";
    std::filesystem::create_directories(target / "inside");
    EXPECT_FALSE(HostReplaceFile(target.string(), "lost\n"));
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// The temporary cannot be made in a read-only folder. Root writes into any
// folder: as root, the write is made by a child as another user, who owns
// the folder and the file.
TEST_F(FileSystemTest, AFailedReplacementLeavesThePreviousFileWhole)
{
    const std::filesystem::path file = root / "Media.ini";
    ASSERT_TRUE(HostReplaceFile(file.string(), "kept\n"));
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0)
    {
        ASSERT_EQ(chown(root.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    }
    CChildProcess writer([&] {
        alarm(60);
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
            return 2;
        if (chmod(root.c_str(), 0500) != 0)
            return 3;
        return HostReplaceFile(file.string(), "lost\n") ? 1 : 0;
    });
    EXPECT_EQ(writer.Wait(), 0) << "1: the write answered true, 2: no other user, 3: the folder kept its mode";
    EXPECT_EQ(Read(file), "kept\n");
}

TEST_F(FileSystemTest, FindFirstFileMatchesThePatternIgnoringCase)
{
    for (const char* name : {"save.001", "Save.000", "SAVE003.tmp", "Saves", "config.ini"})
        std::ofstream(root / name) << "x";
    std::filesystem::create_directories(root / "Save.dir");
    struct Case
    {
        const char* pattern;
        const char* first; // null: no match
    };
    const Case cases[] = {
        {"\\Save.*", "Save.000"},     {"/SAVE.*", "Save.000"},   {"/save.0?1", "save.001"},
        {"/Save???.tmp", "SAVE003.tmp"}, {"/*.INI", "config.ini"}, {"/Save.00", nullptr},
        {"/*x*", nullptr},            {"/", nullptr},            {"/Save.d*", "Save.dir"},
    };
    for (const Case& c : cases)
    {
        const std::string pattern = root.string() + c.pattern;
        WIN32_FIND_DATAA data;
        HANDLE search = FindFirstFileA(pattern.c_str(), &data);
        if (!c.first)
        {
            EXPECT_EQ(search, INVALID_HANDLE_VALUE) << c.pattern;
            continue;
        }
        ASSERT_NE(search, INVALID_HANDLE_VALUE) << c.pattern;
        EXPECT_STREQ(data.cFileName, c.first) << c.pattern;
        EXPECT_EQ(data.dwFileAttributes, std::string(c.first) == "Save.dir" ? FILE_ATTRIBUTE_DIRECTORY
                                                                               : FILE_ATTRIBUTE_NORMAL);
        EXPECT_TRUE(FindClose(search));
    }
    EXPECT_EQ(FindFirstFileA((root / "missing" / "*").string().c_str(), nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstFileA(nullptr, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
    EXPECT_TRUE(HostMatchesPattern("a*b*c", "aXbYbZc"));
    EXPECT_FALSE(HostMatchesPattern("a*b", "aXbY"));
}

// The replacement's temporary is a new file of its own beside the target:
// a prefix names it apart from the target's name (a save list's pattern
// never takes it), an object that goes uncommitted removes it, and a link
// at the target is replaced, never written through.
TEST_F(FileSystemTest, AReplacementWritesAFileOfItsOwnBesideTheTarget)
{
    const std::filesystem::path target = root / "Save.001";
    {
        CHostReplacement file(target.string(), "~Save.001.");
        ASSERT_TRUE(file.Ok());
        EXPECT_EQ(std::filesystem::path(file.TemporaryPath()).parent_path(), root);
        EXPECT_EQ(std::filesystem::path(file.TemporaryPath()).filename().string().substr(0, 10), "~Save.001.");
        struct stat info = {};
        ASSERT_EQ(lstat(file.TemporaryPath().c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "no one else reads it while it is written";
        ASSERT_TRUE(file.Write("abc", 3));
        ASSERT_GE(std::fputs("def", file.Stream()), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(target)) << "uncommitted";
    EXPECT_TRUE(std::filesystem::is_empty(root)) << "the temporary is removed";

    std::ofstream(root / "victim") << "theirs";
    chmod((root / "victim").c_str(), 0666);
    std::filesystem::create_symlink(root / "victim", target);
    CHostReplacement file(target.string());
    ASSERT_TRUE(file.Write("new", 3));
    ASSERT_TRUE(file.Commit());
    EXPECT_FALSE(std::filesystem::is_symlink(target));
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Read(root / "victim"), "theirs");
    struct stat info = {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask) << "the link's target lends none of its bits";
}

// A new file takes the bits a file created by name would (0666 less the
// umask), as the tools' outputs and the saves did when they were written in
// place; a file replaced keeps its own.
struct ModeCase
{
    const char* name;
    mode_t umask;
    mode_t expected;
};

class ReplacementModeTest : public FileSystemTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(ReplacementModeTest, ANewFileTakesTheUmasksBitsAndAReplacedOneKeepsItsOwn)
{
    const mode_t previous = umask(GetParam().umask);
    const std::filesystem::path fresh = root / "new.bin", kept = root / "kept.bin";
    std::ofstream(kept) << "old";
    chmod(kept.c_str(), 0751);
    const bool written = HostReplaceFile(fresh.string(), "new") && HostReplaceFile(kept.string(), "new");
    umask(previous);
    ASSERT_TRUE(written);
    struct stat info = {};
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, GetParam().expected);
    ASSERT_EQ(stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0751u);
}

INSTANTIATE_TEST_SUITE_P(Umasks, ReplacementModeTest,
                         ::testing::Values(ModeCase{"Usual", 022, 0644}, ModeCase{"Private", 077, 0600},
                                           ModeCase{"GroupShared", 002, 0664}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// A replacement's temporary is locked from its creation to its rename: the
// clean-up of stale temporaries leaves a live writer's, and of the others
// removes only what can be no one's only copy: an empty one, or one whose
// target was written after it. A whole one newer than its target (a rename
// that a power cut undid) or without a target stays, and so do a link and
// another name.
struct StaleCase
{
    const char* name;
    const char* content; // of the temporary
    int target;          // -1: no target; else the target's age against the temporary's (s)
    bool removed;
};

void PrintTo(const StaleCase& c, std::ostream* os)
{
    *os << c.name;
}

class StaleTemporaryTest : public FileSystemTest, public ::testing::WithParamInterface<StaleCase>
{
};

TEST_P(StaleTemporaryTest, OnlyWhatCanBeNoOnesOnlyCopyGoes)
{
    const StaleCase& c = GetParam();
    const std::filesystem::path target = root / "Save.001";
    std::string left;
    CChildProcess killed([&] {
        auto* file = new CHostReplacement(target.string(), "~Save.001."); // never committed nor removed
        return file->Write(c.content, std::strlen(c.content)) && std::fflush(file->Stream()) == 0 ? 0 : 1;
    });
    ASSERT_EQ(killed.Wait(), 0);
    for (const auto& entry : std::filesystem::directory_iterator(root))
        left = entry.path().string();
    ASSERT_FALSE(left.empty());
    const timespec written[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, left.c_str(), written, 0), 0);
    if (c.target != -1)
    {
        std::ofstream(target) << "SAV";
        const timespec replaced[2] = {{1'700'000'000 + c.target, 0}, {1'700'000'000 + c.target, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), replaced, 0), 0);
    }
    HostRemoveStaleTemporaries(root.string(), [](const char* name) { return std::strncmp(name, "~Save", 5) == 0; });
    EXPECT_EQ(!std::filesystem::exists(left), c.removed) << left;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StaleTemporaryTest,
    ::testing::Values(StaleCase{"TornWithoutTarget", "torn", -1, false},
                      StaleCase{"WholeAndNewerThanItsTarget", "SAV whole", -5, false},
                      StaleCase{"AsOldAsItsTarget", "SAV whole", 0, false},
                      StaleCase{"OlderThanItsTarget", "torn", 5, true},
                      StaleCase{"EmptyWithoutTarget", "", -1, true}, StaleCase{"EmptyBesideItsTarget", "", -5, true}),
    [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

TEST_F(FileSystemTest, StaleTemporariesGoButALiveWritersStays)
{
    const auto isTemporary = [](const char* name) { return std::string(name).rfind("~out.bin.", 0) == 0; };
    const std::string target = (root / "out.bin").string();
    std::ofstream(root / "~out.bin.empty1").flush();
    std::ofstream(root / "victim") << "theirs";
    std::filesystem::create_symlink(root / "victim", root / "~out.bin.link12");
    std::ofstream(root / "~other.bin.abcdef").flush();
    std::ofstream(root / "out.bin.abcdef").flush();

    CHostReplacement live(target, HostAsidePrefix(target).c_str());
    ASSERT_TRUE(live.Ok());
    std::vector<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        before.push_back(entry.path().filename().string());
    ASSERT_EQ(before.size(), 6u);

    HostRemoveStaleTemporaries(root.string(), isTemporary);
    std::vector<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        after.push_back(entry.path().filename().string());
    std::sort(after.begin(), after.end());
    std::vector<std::string> expected = {"out.bin.abcdef", "~other.bin.abcdef", "~out.bin.link12", "victim",
                                         std::filesystem::path(live.TemporaryPath()).filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected) << "the empty temporary goes, nothing else (a live writer's empty one stays)";
    EXPECT_EQ(Read(root / "victim"), "theirs");
    ASSERT_TRUE(live.Write("live", 4));
    ASSERT_TRUE(live.Commit());
    EXPECT_EQ(Read(target), "live");
}

// What a power cut leaves is decided by the order of the steps: the
// temporary synced, renamed, then its folder synced (a write that answered
// true is on the disk); a folder sync that fails fails the write. So for
// every writer of a player's file and for a new folder (whose entry in its
// parent must be on the disk before anything renamed into it counts).
struct StepCase
{
    const char* name;
    bool (*write)(const std::filesystem::path& root);
    std::vector<std::string> steps; // the temporary's name shown as "~"
};

void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileStepTest : public FileSystemTest, public ::testing::WithParamInterface<StepCase>
{
};

TEST_P(FileStepTest, TheFolderIsSyncedAfterTheRenameAndItsFailureFailsTheWrite)
{
    const StepCase& c = GetParam();
    const std::string folder = root.filename().string();
    CFileSteps steps;
    EXPECT_TRUE(c.write(root));
    std::vector<std::string> expected;
    for (const std::string& step : c.steps)
        expected.push_back(step == "sync folder" ? step + " " + folder : step);
    EXPECT_EQ(steps.Steps(), expected);

    // The same write again, its folder's sync failing: the write fails.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    steps.Clear("sync folder " + folder);
    EXPECT_FALSE(c.write(root)) << "a write whose folder was not synced answered true";
}

INSTANTIATE_TEST_SUITE_P(
    Writers, FileStepTest,
    ::testing::Values(StepCase{"ReplaceFile",
                               [](const std::filesystem::path& root) {
                                   return HostReplaceFile((root / "out.bin").string(), "new",
                                                          HostAsidePrefix("out.bin").c_str());
                               },
                               {"make ~", "sync file ~", "rename out.bin", "sync folder"}},
                      StepCase{"SaveThroughItsStream",
                               [](const std::filesystem::path& root)
                               {
                                   CHostReplacement save((root / "Save.001").string(), "~Save.001.");
                                   return std::fputs("SAV", save.Stream()) >= 0 && save.Commit();
                               },
                               {"make ~", "sync file ~", "rename Save.001", "sync folder"}},
                      StepCase{"Settings",
                               [](const std::filesystem::path& root) {
                                   return WritePrivateProfileStringA("A", "K", "1",
                                                                     (root / "config.ini").c_str()) != FALSE;
                               },
                               {"make ~", "sync file ~", "rename config.ini", "sync folder"}},
                      StepCase{"NewFolder",
                               [](const std::filesystem::path& root) {
                                   return CreateDirectoryA((root / "Player").string().c_str(), nullptr) !=
                                          FALSE;
                               },
                               {"sync folder"}}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// A lock held by another process is busy to a try and taken once that
// process dies: the kernel lets it go, so a crash never leaves it held.
TEST_F(FileSystemTest, AFileLockIsBusyWhileAnotherProcessHoldsItAndFreeOnceItDies)
{
    const std::string path = (root / "in.lock").string();
    CLockHolder other(path);
    ASSERT_TRUE(other.Holds());
    {
        const CHostFileLock busy(path, false);
        EXPECT_FALSE(busy.Held());
        EXPECT_TRUE(busy.Busy());
    }
    other.Kill();
    const CHostFileLock free(path, false);
    EXPECT_TRUE(free.Held());
    EXPECT_FALSE(free.Busy());

    // Never through a link: a lock file planted as a link is refused.
    std::filesystem::create_symlink(root / "elsewhere", root / "link.lock");
    const CHostFileLock linked((root / "link.lock").string(), false);
    EXPECT_FALSE(linked.Held());
    EXPECT_FALSE(std::filesystem::exists(root / "elsewhere"));

    // Nor a FIFO planted at the name: refused, not waited on for ever (in
    // a child, so that a start that hangs fails the test instead of it).
    ASSERT_EQ(mkfifo((root / "fifo.lock").c_str(), 0644), 0);
    CChildProcess fifo([&] {
        alarm(30);
        const CHostFileLock planted((root / "fifo.lock").string(), true);
        return planted.Held() || planted.Busy() ? 1 : 0;
    });
    EXPECT_EQ(fifo.Wait(), 0) << "a FIFO at the lock file's name is no lock";
}

// A lock held by someone else is waited for a bounded time only (anyone
// who can read the lock file can hold it), then the wait gives up with a
// trace naming the lock file; a lock file that does not open (another
// user's, made 0600) is traced by its name too. In children, so that a
// wait without end fails the test instead of holding the suite.
TEST_F(FileSystemTest, AWaitForALockEndsAtItsBoundWithATraceNamingTheFile)
{
    const std::string path = (root / "config.ini.lock").string();
    CLockHolder other(path);
    ASSERT_TRUE(other.Holds());
    CChildProcess waiter([&] {
        alarm(60);
        HostSetFileLockWait(200);
        const CFileTrace trace;
        const CHostFileLock lock(path, true);
        return !lock.Held() && lock.Busy() && trace.Names(path) ? 0 : 1;
    });
    EXPECT_EQ(waiter.Wait(), 0) << "the wait did not end at its bound with a trace naming " << path;
}

namespace
{
// 0 when a try for the lock on `path` by another local user (as root,
// nobody: root opens any file; otherwise this user, the caller having taken
// the file's bits away) neither holds it nor finds it busy, with a trace
// naming the file.
int StrangersTry(const std::string& path)
{
    CChildProcess stranger([&] {
        alarm(60);
        if (geteuid() == 0 && setuid(65534) != 0)
            return 2;
        const CFileTrace trace;
        const CHostFileLock lock(path, false);
        return !lock.Held() && !lock.Busy() && trace.Names(path) ? 0 : 1;
    });
    return stranger.Wait();
}
} // namespace

TEST_F(FileSystemTest, ALockFileThatDoesNotOpenIsTracedByItsName)
{
    const std::string path = (root / "halcyte.lock").string();
    std::ofstream(path).flush();
    chmod(path.c_str(), 0600);
    if (geteuid() != 0)
        chmod(path.c_str(), 0);
    EXPECT_EQ(StrangersTry(path), 0) << "no trace named " << path;
}

// A clean-up may run in the moment between a writer's making of its
// temporary and its lock, and take the new file (empty, unlocked, of a
// killed writer's form): the writer then makes another, and its write lands.
namespace
{
std::string s_CleanedFolder;
int s_Cleanups = 0;
bool CleanUpOnFirstMake(EHostFileStep step, const char* path)
{
    if (step == EHostFileStep::MakeTemporary && s_Cleanups++ == 0)
    {
        const std::string name = std::filesystem::path(path).filename().string();
        HostRemoveStaleTemporaries(s_CleanedFolder, [&](const char* entry) { return name == entry; });
        EXPECT_FALSE(std::filesystem::exists(path)) << "the clean-up left the unlocked temporary";
    }
    return true;
}
} // namespace

TEST_F(FileSystemTest, ACleanUpBetweenATemporarysMakingAndItsLockIsMadeGoodByAnother)
{
    const std::string target = (root / "Save.001").string();
    s_CleanedFolder = root.string();
    s_Cleanups = 0;
    HostSetFileStepHook(&CleanUpOnFirstMake);
    const bool written = HostReplaceFile(target, "SAV new");
    HostSetFileStepHook(nullptr);
    EXPECT_EQ(s_Cleanups, 2) << "the writer did not make a second temporary";
    EXPECT_TRUE(written);
    EXPECT_EQ(Read(target), "SAV new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), std::filesystem::directory_iterator()),
              1)
        << "a temporary was left";
}

// What killed writers left is kept only where it may be someone's only
// copy; of several whole ones for one target, only the newest can be, so
// the older go (with or without a target older than them), and once a write
// of that target is in place none of them can be. A live writer's, another
// target's and the earlier form of name always stay.
TEST_F(FileSystemTest, OfTheWholeTemporariesOfOneTargetOnlyTheNewestStays)
{
    const auto leave = [&](const std::string& name, long age)
    {
        std::ofstream(root / name) << "SAV whole";
        const timespec at[2] = {{1'700'000'000 + age, 0}, {1'700'000'000 + age, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (root / name).c_str(), at, 0), 0);
    };
    leave("~Save.001.aaaaa1", 1);
    leave("~Save.001.aaaaa2", 3);
    leave("~Save.001.aaaaa3", 2);
    leave("Save.002", 0); // older than its temporaries
    leave("~Save.002.bbbbb1", 5);
    leave("~Save.002.bbbbb2", 4);
    leave("~Save.003.ccccc1", 1);
    const auto listing = [&]
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto isSave = [](const char* name) { return std::strncmp(name, "~Save.", 6) == 0; };
    HostRemoveStaleTemporaries(root.string(), isSave);
    EXPECT_EQ(listing(), (std::vector<std::string>{"Save.002", "~Save.001.aaaaa2", "~Save.002.bbbbb1",
                                                   "~Save.003.ccccc1"}));

    // A write of Save.001 in place: its kept temporary goes with it, a live
    // writer's and what is not of its form stay.
    std::ofstream(root / "Save.001.abcdef") << "theirs";
    CHostReplacement live((root / "Save.001").string());
    ASSERT_TRUE(live.Ok());
    const std::string liveName = std::filesystem::path(live.TemporaryPath()).filename().string();
    EXPECT_EQ(liveName.substr(0, 10), "~Save.001.") << "a temporary of the form the clean-up knows";
    ASSERT_TRUE(HostReplaceFile((root / "Save.001").string(), "SAV new"));
    std::vector<std::string> expected = {"Save.001",         "Save.001.abcdef",  "Save.002",
                                         "~Save.002.bbbbb1", "~Save.003.ccccc1", liveName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(), expected);
}

// A tool's private folder that a killed run left is removed by the next
// run's: only folders of its own form, this user's, real folders, that no
// live run holds (another process's stays, and so do a link, another
// tool's folder and a name that is not of the form).
TEST_F(FileSystemTest, APrivateFolderAKilledRunLeftGoesWithTheNextRunsButALiveOnesStays)
{
    const std::string beside = root.string();
    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t running = fork();
    if (running == 0)
    {
        close(ready[0]);
        close(hold[1]);
        CHostPrivateFolder live(beside, ".htool-");
        const std::string name = std::filesystem::path(live.Path()).filename().string();
        [[maybe_unused]] ssize_t n = write(ready[1], name.data(), name.size());
        close(ready[1]);
        char until;
        n = read(hold[0], &until, 1); // until the test closes it
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char name[64] = {};
    ASSERT_GT(read(ready[0], name, sizeof name - 1), 0);
    close(ready[0]);
    const std::string liveName = name;
    // Killed beside the live one (whose folder its clean-up leaves).
    const pid_t killed = fork();
    if (killed == 0)
    {
        auto* left = new CHostPrivateFolder(beside, ".htool-"); // never removed
        std::ofstream(std::filesystem::path(left->Path()) / "out.part") << "torn";
        _exit(left->Ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        before.push_back(entry.path().filename().string());
    ASSERT_EQ(before.size(), 2u);
    std::filesystem::create_directory(root / "elsewhere");
    std::filesystem::create_directory_symlink(root / "elsewhere", root / ".htool-link12");
    std::filesystem::create_directory(root / ".other-abcdef");
    std::filesystem::create_directory(root / ".htool-12-345");
    // The user's own folder of the same form, as folders are made (0755).
    std::filesystem::create_directory(root / ".htool-backup");
    ASSERT_EQ(chmod((root / ".htool-backup").c_str(), 0755), 0);
    std::ofstream(root / ".htool-backup" / "mine") << "kept";

    {
        CHostPrivateFolder next(beside, ".htool-");
        ASSERT_TRUE(next.Ok());
        std::vector<std::string> after;
        for (const auto& entry : std::filesystem::directory_iterator(root))
            after.push_back(entry.path().filename().string());
        const auto has = [&](const std::string& name)
        { return std::find(after.begin(), after.end(), name) != after.end(); };
        EXPECT_TRUE(has(liveName)) << "the live run's folder went";
        EXPECT_TRUE(has(".htool-link12") && has("elsewhere") && has(".other-abcdef") && has(".htool-12-345"));
        EXPECT_TRUE(std::filesystem::exists(root / ".htool-backup" / "mine")) << "the user's own folder went";
        EXPECT_TRUE(has(std::filesystem::path(next.Path()).filename().string()));
        EXPECT_EQ(after.size(), 7u) << "the killed run's folder stayed";
    }
    close(hold[1]);
    ASSERT_EQ(waitpid(running, &status, 0), running);
}

// A lock file is made 0600 and opened for writing: only who may write it
// can hold it (a flock is taken through a file open for reading too). One
// an earlier version left 0644 is made private by its first use.
class LockFileModeTest : public FileSystemTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(LockFileModeTest, ALockFileIsMadePrivateAndOnlyItsWritersHoldIt)
{
    const std::string path = (root / "config.ini.lock").string();
    if (GetParam())
    {
        std::ofstream(path).flush();
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    }
    {
        const CHostFileLock lock(path, false);
        ASSERT_TRUE(lock.Held());
    }
    struct stat info = {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Not another user's to hold; nor, made read-only, this user's.
    if (geteuid() != 0)
        chmod(path.c_str(), 0400);
    EXPECT_EQ(StrangersTry(path), 0) << "held through a lock file it may only read, or no trace named it";
}

INSTANTIATE_TEST_SUITE_P(Lock, LockFileModeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "LeftReadableByAnOlderVersion" : "New"; });

// Another user's file of a temporary's form in a shared folder is theirs:
// the clean-up, even when it could remove it, leaves it.
TEST_F(FileSystemTest, TheCleanUpNeverTakesAnotherUsersFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs to give a file to another user";
    std::ofstream(root / "out.png") << "new";
    std::ofstream(root / "~out.png.abc123") << "theirs";
    std::ofstream(root / "~out.png.abc124"); // empty
    const timespec old[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    for (const char* name : {"~out.png.abc123", "~out.png.abc124"})
    {
        ASSERT_EQ(utimensat(AT_FDCWD, (root / name).c_str(), old, 0), 0);
        ASSERT_EQ(chown((root / name).c_str(), 65534, 65534), 0);
    }
    HostRemoveStaleTemporaries(root.string(), [](const char*) { return true; });
    EXPECT_TRUE(std::filesystem::exists(root / "~out.png.abc123"));
    EXPECT_TRUE(std::filesystem::exists(root / "~out.png.abc124"));
    ASSERT_TRUE(HostReplaceFile((root / "out.png").string(), std::string("newer")));
    EXPECT_TRUE(std::filesystem::exists(root / "~out.png.abc123")) << "a commit's clean-up took it";
}

// The waits of one frame or one script call take one bound together: once
// a wait has spent it, the next lock held by someone else is refused at
// once; a new budget waits again, and without one each wait has its own.
TEST_F(FileSystemTest, TheLockWaitsOfOneBudgetTakeOneBoundTogether)
{
    const std::string path = (root / "config.ini.lock").string();
    CLockHolder other(path);
    ASSERT_TRUE(other.Holds());
    HostSetFileLockWait(200);
    const auto waits = [&]
    {
        CFileSteps steps;
        const CHostFileLock lock(path, true);
        EXPECT_TRUE(lock.Busy());
        return steps.Named("lock wait").size();
    };
    std::size_t first = 0, second = 0, again = 0;
    {
        const CHostFileLockBudget frame;
        first = waits();
        {
            const CHostFileLockBudget call; // a script call within the frame
            second = waits();
        }
    }
    {
        const CHostFileLockBudget frame;
        again = waits();
    }
    const std::size_t alone = waits();
    HostSetFileLockWait(5000);
    EXPECT_GT(first, 0u);
    EXPECT_EQ(second, 0u) << "the second wait of the frame took a bound of its own";
    EXPECT_GT(again, 0u);
    EXPECT_GT(alone, 0u);
}

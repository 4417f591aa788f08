// Folder creation and the replacement of a player's file through a
// temporary file.
#include "host/FileSystem.h"
#include "host/ChildProcess.h"
#include "host/LockHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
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

TEST_F(FileSystemTest, AFailedReplacementLeavesThePreviousFileWhole)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const std::filesystem::path file = root / "Media.ini";
    ASSERT_TRUE(HostReplaceFile(file.string(), "kept\n"));
    std::filesystem::permissions(root, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(HostReplaceFile(file.string(), "lost\n"));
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
// clean-up of stale temporaries leaves a live writer's and removes what a
// killed writer left (a process that ended without committing or removing
// it), and never an empty one, a link or another name.
TEST_F(FileSystemTest, StaleTemporariesGoButALiveWritersStays)
{
    const auto isTemporary = [](const char* name) { return std::string(name).rfind("out.bin.", 0) == 0; };
    const std::string target = (root / "out.bin").string();
    CChildProcess killed([&] {
        CHostReplacement* left = new CHostReplacement(target); // never committed nor removed
        return left->Write("torn", 4) && std::fflush(left->Stream()) == 0 ? 0 : 1;
    });
    ASSERT_EQ(killed.Wait(), 0);
    std::ofstream(root / "out.bin.empty1").flush();
    std::ofstream(root / "victim") << "theirs";
    std::filesystem::create_symlink(root / "victim", root / "out.bin.link12");
    std::ofstream(root / "other.bin.abcdef") << "x";

    CHostReplacement live(target);
    ASSERT_TRUE(live.Write("live", 4));
    ASSERT_GE(std::fflush(live.Stream()), 0);
    std::vector<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        before.push_back(entry.path().filename().string());
    ASSERT_EQ(before.size(), 6u);

    HostRemoveStaleTemporaries(root.string(), isTemporary);
    std::vector<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        after.push_back(entry.path().filename().string());
    std::sort(after.begin(), after.end());
    std::vector<std::string> expected = {"other.bin.abcdef", "out.bin.empty1", "out.bin.link12", "victim",
                                         std::filesystem::path(live.TemporaryPath()).filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected) << "the killed writer's temporary goes, nothing else";
    EXPECT_EQ(Read(root / "victim"), "theirs");
    ASSERT_TRUE(live.Commit());
    EXPECT_EQ(Read(target), "live");
}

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

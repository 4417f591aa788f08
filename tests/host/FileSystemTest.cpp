// Folder creation and the replacement of a player's file through a
// temporary file.
#include "host/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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

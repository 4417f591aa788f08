#include "host/Profile.h"
#include "host/Paths.h"
#include "host/Print.null.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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
        root = fs::temp_directory_path() / ("halcyte-profile-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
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
    {
        (void)entry;
        ++entries;
    }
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

/*
 * Writes small install descriptions into a temporary folder, has a CFileManager read them, and
 * compares what it then holds with what each text should give. One test body runs over a table of
 * cases: ReadInstallDescription parses the text, the version goes to the fake engine, and file and
 * archive rows are looked up by name. Plain tests on the same fixture cover the choice of folder,
 * development mode and direct adds. Each test gets a new manager, because a manager accepts one
 * description.
 */
#include "files/FileManager.h"

#include "files/TempFolder.h"
#include "host/Paths.h"
#include "host/System.null.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
// Keeps each reported version in call order, so an empty list proves that the reading made no
// SetGameVersion call.
struct CFakeEngine : CFileManagerEngine
{
    bool devMode = false;
    std::vector<std::array<i32, 3>> versions;
    bool IsDevMode() const override { return devMode; }
    void SetGameVersion(i32 a, i32 b, i32 c) override { versions.push_back({a, b, c}); }
};

struct FileRow
{
    std::string name;
    // Settled when the name first appears: DiscsAccumulate adds x with 0 and then with 1, and 0
    // stays. A name first seen with location 254 is packed even though its line says 0.
    u8 packed;
    // Compared in order. Discs append, so 0 then 1 gives {0, 1}; 255 clears the discs gathered
    // before it but is dropped after 254; 254 clears everything. A disc after either of them is
    // appended, as in {254, 2}.
    std::vector<u8> locations;
};

struct ArchiveRow
{
    u8 disc;
    // Keeps its case, so A.bf and a.bf are two rows; file names are upper-cased and their slashes
    // turned into backslashes.
    std::string name;
    // Reduced to 0 or 1, so 5 is expected as 1. A repeated line for the same disc and name
    // overwrites it.
    u8 installed;
};

struct GrammarCase
{
    const char* label;
    std::string text;
    // An unrecognised line, an empty one included, ends the reading with true; a location or disc
    // of 3, or a name of 260 characters, ends it with false. Rows read before that point stay in
    // both cases.
    bool result;
    // Parts missing from the line count as zero, so SetGameVersion(7) gives {7, 0, 0}. The line is
    // accepted at the top of the text; after an AddBigFile line it ends the reading.
    std::vector<std::array<i32, 3>> versions;
    std::vector<FileRow> files;     // every file of the table
    std::vector<ArchiveRow> archives; // archives that must be there
    std::vector<std::string> absent;  // archive names that must not
};

class InstallGrammarTest : public ::testing::TestWithParam<GrammarCase>
{
protected:
    void SetUp() override
    {
        SetDebugLogFlag(true);
        // Tracing has to be on before the reading, since failing cases search the null host's
        // debug text.
        OpenDebugLog(nullptr, false, true);
        HostClearPathCache();
        manager.SetEngine(&engine);
        manager.SetRootPath(temp.path.c_str());
    }
    void TearDown() override { SetDebugLogFlag(false); }
    CScopedNullHost host;
    CTempFolder temp;
    CFakeEngine engine;
    // Declared last so that it is destroyed first, while the engine it points to still exists.
    CFileManager manager;
};
} // namespace

TEST_P(InstallGrammarTest, ReadsTheDescription)
{
    const GrammarCase& c = GetParam();
    temp.Write("CMN/CMN/INS/Install.ins", c.text);
    EXPECT_EQ(manager.ReadInstallDescription("INS\\Install.ins"), c.result);
    EXPECT_EQ(engine.versions, c.versions);
    // The lookups below prove that the expected rows exist; the count proves that there are no
    // others.
    EXPECT_EQ(manager.GetInstallFileCount(), c.files.size());
    for (const FileRow& row : c.files)
    {
        const InstallFile* file = manager.FindInstallFile(row.name.c_str());
        ASSERT_NE(file, nullptr) << row.name;
        EXPECT_EQ(file->packed, row.packed) << row.name;
        EXPECT_EQ(file->locations, row.locations) << row.name;
    }
    for (const ArchiveRow& row : c.archives)
    {
        const InstallBigFile* archive = manager.FindInstallBigFile(row.disc, row.name.c_str());
        ASSERT_NE(archive, nullptr) << row.name;
        EXPECT_EQ(archive->installed, row.installed) << row.name;
        EXPECT_EQ(archive->archive, nullptr);
    }
    // Discs 0 to 2 are all tried, so a refused archive filed under a different disc would also
    // show up, such as b.bf given for disc 3.
    for (const std::string& name : c.absent)
        for (u8 disc = 0; disc < 3; ++disc)
            EXPECT_EQ(manager.FindInstallBigFile(disc, name.c_str()), nullptr) << name;
    if (!c.result)
    {
        EXPECT_NE(host.system.DebugText().find("ReadInstallDescription"), std::string::npos);
    }
}

// Numbers keep their low eight bits: disc 258 is 2 and location 511 is 255, while a packed value
// of -3 becomes 1. A field absent from a line keeps its value from the line before, across both
// line kinds. In UnreadFieldsKeepThePreviousLine, first gets the starting values 255 and 0, x sets
// 1 and 1, y inherits both, and z changes the location to 0 but keeps packed 1.
INSTANTIATE_TEST_SUITE_P(
    Grammar, InstallGrammarTest,
    ::testing::Values(
        GrammarCase{"Full",
                    "SetGameVersion(1.2.3)\n"
                    "AddBigFile(\"cmn_cmn.bf\",0,1)\n"
                    "AddBigFile(\"loc_FR_med.bf\",1,0)\n"
                    "AddFile(\"Scp\\Global.scp\",255,0)\n"
                    "AddFile(\"lvl\\intro.lvl\",0,1)\n",
                    true,
                    {{1, 2, 3}},
                    {{"SCP\\GLOBAL.SCP", 0, {255}}, {"LVL\\INTRO.LVL", 1, {0}}},
                    {{0, "cmn_cmn.bf", 1}, {1, "loc_FR_med.bf", 0}},
                    {}},
        GrammarCase{"NoVersionLine", "AddBigFile(\"a.bf\",2,1)\nAddFile(\"x\",2,1)\n", true, {},
                    {{"X", 1, {2}}}, {{2, "a.bf", 1}}, {}},
        GrammarCase{"PartialVersion", "SetGameVersion(7)\nAddFile(\"x\",255,0)\n", true, {{7, 0, 0}},
                    {{"X", 0, {255}}}, {}, {}},
        GrammarCase{"VersionElsewhereEndsIt",
                    "AddBigFile(\"a.bf\",0,0)\nSetGameVersion(1.2.3)\nAddFile(\"x\",255,0)\n", true, {}, {},
                    {{0, "a.bf", 0}}, {}},
        GrammarCase{"EmptyLineEndsIt", "AddFile(\"x\",255,0)\n\nAddFile(\"y\",255,0)\n", true, {},
                    {{"X", 0, {255}}}, {}, {}},
        GrammarCase{"CommentEndsIt", "AddFile(\"x\",255,0)\n// more\nAddFile(\"y\",255,0)\n", true, {},
                    {{"X", 0, {255}}}, {}, {}},
        GrammarCase{"ArchiveAfterAFileEndsIt", "AddFile(\"x\",255,0)\nAddBigFile(\"a.bf\",0,0)\n", true, {},
                    {{"X", 0, {255}}}, {}, {"a.bf"}},
        GrammarCase{"LastLineWithoutLineFeed", "AddFile(\"x\",255,0)\nAddFile(\"y\",1,1)", true, {},
                    {{"X", 0, {255}}, {"Y", 1, {1}}}, {}, {}},
        GrammarCase{"WindowsLineEnds", "SetGameVersion(2.0.1)\r\nAddBigFile(\"a.bf\",0,1)\r\nAddFile(\"x\",0,1)\r\n",
                    true, {{2, 0, 1}}, {{"X", 1, {0}}}, {{0, "a.bf", 1}}, {}},
        GrammarCase{"SpacesBeforeNumbers", "AddFile(\"x\", 2,  1)\n", true, {}, {{"X", 1, {2}}}, {}, {}},
        GrammarCase{"LowEightBitsAndFlags", "AddBigFile(\"a.bf\",258,5)\nAddFile(\"x\",511,-3)\n", true, {},
                    {{"X", 1, {255}}}, {{2, "a.bf", 1}}, {}},
        GrammarCase{"UnreadFieldsKeepThePreviousLine",
                    "AddFile(\"first\")\nAddFile(\"x\",1,1)\nAddFile(\"y\")\nAddFile(\"z\",0)\n", true, {},
                    {{"FIRST", 0, {255}}, {"X", 1, {1}}, {"Y", 1, {1}}, {"Z", 1, {0}}}, {}, {}},
        GrammarCase{"UnreadFieldsCrossForms", "AddBigFile(\"a.bf\",1,1)\nAddFile(\"x\")\n", true, {},
                    {{"X", 1, {1}}}, {{1, "a.bf", 1}}, {}},
        GrammarCase{"LocationThreeFails", "AddFile(\"x\",255,0)\nAddFile(\"y\",3,0)\nAddFile(\"z\",255,0)\n", false,
                    {}, {{"X", 0, {255}}}, {}, {}},
        GrammarCase{"DiscThreeFails", "AddBigFile(\"a.bf\",0,0)\nAddBigFile(\"b.bf\",3,0)\n", false, {}, {},
                    {{0, "a.bf", 0}}, {"b.bf"}},
        GrammarCase{"NameTooLongFails", "AddFile(\"" + std::string(260, 'n') + "\",255,0)\n", false, {}, {}, {}, {}},
        GrammarCase{"PatchLineIsPacked", "AddFile(\"x\",254,0)\n", true, {}, {{"X", 1, {254}}}, {}, {}},
        GrammarCase{"DiscsAccumulate", "AddFile(\"x\",0,0)\nAddFile(\"x\",1,1)\n", true, {}, {{"X", 0, {0, 1}}}, {},
                    {}},
        GrammarCase{"InstalledReplacesDiscs", "AddFile(\"x\",0,0)\nAddFile(\"x\",1,0)\nAddFile(\"x\",255,0)\n",
                    true, {}, {{"X", 0, {255}}}, {}, {}},
        GrammarCase{"PatchStaysBeforeInstalled", "AddFile(\"x\",254,0)\nAddFile(\"x\",255,0)\n", true, {},
                    {{"X", 1, {254}}}, {}, {}},
        GrammarCase{"DiscAfterPatchAppends", "AddFile(\"x\",254,0)\nAddFile(\"x\",2,0)\n", true, {},
                    {{"X", 1, {254, 2}}}, {}, {}},
        GrammarCase{"PatchReplacesEverything", "AddFile(\"x\",0,0)\nAddFile(\"x\",255,0)\nAddFile(\"x\",254,0)\n",
                    true, {}, {{"X", 0, {254}}}, {}, {}},
        GrammarCase{"ArchiveTwiceKeepsTheSecondFlag", "AddBigFile(\"a.bf\",1,0)\nAddBigFile(\"a.bf\",1,1)\n", true,
                    {}, {}, {{1, "a.bf", 1}}, {}},
        GrammarCase{"ArchiveNamesKeepTheirCase", "AddBigFile(\"A.bf\",0,0)\nAddBigFile(\"a.bf\",0,1)\n", true, {},
                    {}, {{0, "A.bf", 0}, {0, "a.bf", 1}}, {}},
        GrammarCase{"SlashesAreBackslashes", "AddFile(\"scp/x.scp\",255,0)\nAddFile(\"SCP\\X.SCP\",0,0)\n", true,
                    {}, {{"SCP\\X.SCP", 0, {255, 0}}}, {}, {}},
        GrammarCase{"EmptyFile", "", true, {}, {}, {}, {}},
        // An editor's UTF-8 byte-order mark before the first line is read
        // past; anywhere else it is text like any other.
        GrammarCase{"ByteOrderMarkBeforeTheVersion",
                    "\xEF\xBB\xBFSetGameVersion(1.2.3)\r\nAddBigFile(\"a.bf\",0,1)\r\nAddFile(\"x\",255,0)\r\n", true,
                    {{1, 2, 3}}, {{"X", 0, {255}}}, {{0, "a.bf", 1}}, {}},
        GrammarCase{"ByteOrderMarkBeforeAFileLine", "\xEF\xBB\xBF" "AddFile(\"x\",255,0)\n", true, {},
                    {{"X", 0, {255}}}, {}, {}},
        GrammarCase{"ByteOrderMarkOnTheSecondLineEndsIt",
                    "AddFile(\"x\",255,0)\n\xEF\xBB\xBF" "AddFile(\"y\",255,0)\n", true, {}, {{"X", 0, {255}}},
                    {}, {}}),
    [](const ::testing::TestParamInfo<GrammarCase>& info) { return std::string(info.param.label); });

TEST_F(InstallGrammarTest, IsReadOnceFromTheFirstCandidateFolder)
{
    temp.Write("CMN/CMN/INS/Install.ins", "AddFile(\"common\",255,0)\n");
    // FR is the language a new manager starts with, and its folder wins over CMN/CMN. The
    // different letter case of the name shows that the lookup ignores case.
    temp.Write("LOC/FR/CMN/INS/install.INS", "AddFile(\"french\",255,0)\n");
    // A failed attempt does not use up the single reading: the valid call after these two still
    // succeeds.
    EXPECT_FALSE(manager.ReadInstallDescription("INS\\Missing.ins"));
    EXPECT_FALSE(manager.ReadInstallDescription(nullptr));
    ASSERT_TRUE(manager.ReadInstallDescription("ins\\Install.ins"));
    EXPECT_NE(manager.FindInstallFile("french"), nullptr);
    EXPECT_EQ(manager.FindInstallFile("common"), nullptr);
    // A second reading is refused and changes nothing.
    temp.Write("LOC/FR/CMN/INS/install.INS", "AddFile(\"other\",255,0)\n");
    EXPECT_FALSE(manager.ReadInstallDescription("ins\\Install.ins"));
    EXPECT_EQ(manager.GetInstallFileCount(), 1u);
    EXPECT_FALSE(manager.IsDirectMode());
}

TEST_F(InstallGrammarTest, DevelopmentModeReadsNothingAndLooksDirectly)
{
    engine.devMode = true;
    // Development mode answers without needing the file, so null and a missing path both succeed,
    // and a second call is not refused.
    EXPECT_TRUE(manager.ReadInstallDescription(nullptr));
    EXPECT_TRUE(manager.IsDirectMode());
    EXPECT_TRUE(manager.ReadInstallDescription("INS\\Missing.ins"));
    EXPECT_EQ(manager.GetInstallFileCount(), 0u);
}

TEST_F(InstallGrammarTest, FoldersAndArchiveNamesFollowTheIndices)
{
    EXPECT_STREQ(manager.GetQualityFolder(), "MED\\");
    EXPECT_STREQ(manager.GetLanguageFolder(), "FR\\");
    manager.SetQualityIndex(3);
    manager.SetLanguageIndex(8);
    EXPECT_STREQ(manager.GetQualityFolder(), "HIG\\");
    EXPECT_STREQ(manager.GetLanguageFolder(), "HU\\");
    manager.SetQualityIndex(9);
    EXPECT_STREQ(manager.GetQualityFolder(), "CMN\\");
    EXPECT_FALSE(manager.AddFile(nullptr, 255, 0));
    EXPECT_FALSE(manager.AddBigFile(nullptr, 0, 0));
    // Together with the table's cases this marks out the locations: 0 to 2, 254 and 255 are
    // accepted, 3 and 253 refused.
    EXPECT_FALSE(manager.AddFile("x", 253, 0));
    EXPECT_TRUE(manager.AddFile("x", 2, 0));
}

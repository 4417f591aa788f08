/*
 * Pins down what CCore makes of config.ini, which writes to it are accepted, and how the engine's
 * random numbers behave. The constructor reads the settings, so a test that needs a file writes it
 * before building the core, then checks members, values read back or the exact bytes of the file.
 * Tables of cases feed the parameterised tests, and a case's label becomes its test name. The
 * random tests seed the generator before drawing, because the seed is set outside the core and
 * core.Random draws from the same sequence.
 */
#include "core/CoreTestUtil.h"
#include "core/Random.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

namespace
{
// What the constructor makes of a config.ini.
struct SettingsCase
{
    const char* label;
    const char* content; // null: no file
    u8 demo;
    u8 dev;
    u8 debugger;
    u8 fullScreen;
    // Signed, as the file may hold a negative number.
    i32 flags;
    const char* installPath; // "@" stands for the executable's folder
    const char* language;
};

class SettingsTest : public CoreTest, public ::testing::WithParamInterface<SettingsCase>
{
};

TEST_P(SettingsTest, ConstructorReadsEachKeyByItsOwnRule)
{
    const SettingsCase& c = GetParam();
    // No file and an empty file are separate cases, though both must give the defaults.
    if (c.content)
        WriteConfig(c.content);
    CCore core;
    EXPECT_EQ(core.m_SettingsPath, Folder() + "config.ini");
    EXPECT_EQ(core.m_DemoMode, c.demo);
    EXPECT_EQ(core.m_DevMode, c.dev);
    EXPECT_EQ(core.m_Debugger, c.debugger);
    EXPECT_EQ(core.m_FullScreen, c.fullScreen);
    EXPECT_EQ(core.m_DebugFlags, c.flags);
    // With DEVMODE=1 the install path is the executable's folder even if PATH is /elsewhere/.
    // Otherwise it is PATH as written, or empty if the key is absent from its section.
    EXPECT_EQ(core.m_InstallPath, std::string(c.installPath) == "@" ? Folder() : c.installPath);
    EXPECT_EQ(core.m_Language, c.language);
}

// The same text can mean different things by key: DEMOMODE=2 is off, but DEBUGGER=2 is on, because
// any leading number other than zero counts there. For DEBUGGER=" 3x" the quotes go, the blank is
// skipped and 3 switches it on. FLAGS keeps its number: -12abc gives -12, x12 gives 0, and
// 99999999999 is held at 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsTest,
    ::testing::Values(
        SettingsCase{"NoFileGivesTheDefaults", nullptr, 0, 0, 0, 0, 0, "", ""},
        SettingsCase{"EmptyFile", "", 0, 0, 0, 0, 0, "", ""},
        SettingsCase{"DemoModeOne", "[OPTION]\nDEMOMODE=1\n", 1, 0, 0, 0, 0, "", ""},
        SettingsCase{"DemoModeTwoIsOff", "[OPTION]\nDEMOMODE=2\n", 0, 0, 0, 0, 0, "", ""},
        SettingsCase{"DemoModeYesIsOff", "[OPTION]\nDEMOMODE=yes\n", 0, 0, 0, 0, 0, "", ""},
        SettingsCase{"SectionAndKeysIgnoreCase", "[option]\ndevmode=1\ndemoMode=1\n", 1, 1, 0, 0, 0, "@", ""},
        SettingsCase{"DevModeIgnoresPath", "[OPTION]\nDEVMODE=1\n[INSTALL]\nPATH=/elsewhere/\n", 0, 1, 0, 0,
                     0, "@", ""},
        SettingsCase{"PathReadWithoutDevMode", "[OPTION]\nDEVMODE=0\n[INSTALL]\nPATH=/game/\nLANGUAGE=FR\n",
                     0, 0, 0, 0, 0, "/game/", "FR"},
        SettingsCase{"PathInTheWrongSectionIsNotRead", "[OPTION]\nPATH=/game/\n", 0, 0, 0, 0, 0, "", ""},
        SettingsCase{"DebuggerTwoIsOn", "[OPTION]\nDEBUGGER=2\n", 0, 0, 1, 0, 0, "", ""},
        SettingsCase{"DebuggerLeadingNumberCounts", "[OPTION]\nDEBUGGER=\" 3x\"\n", 0, 0, 1, 0, 0, "", ""},
        SettingsCase{"DebuggerWordIsOff", "[OPTION]\nDEBUGGER=on\n", 0, 0, 0, 0, 0, "", ""},
        SettingsCase{"DebuggerZeroIsOff", "[OPTION]\nDEBUGGER=00\n", 0, 0, 0, 0, 0, "", ""},
        SettingsCase{"FullScreenMinusOneIsOn", "[OPTION]\nbFullScreen=-1\n", 0, 0, 0, 1, 0, "", ""},
        SettingsCase{"FullScreenZeroIsOff", "[OPTION]\nbFullScreen=0\n", 0, 0, 0, 0, 0, "", ""},
        SettingsCase{"FlagsSignedLeadingNumber", "[OPTION]\nFLAGS=-12abc\n", 0, 0, 0, 0, -12, "", ""},
        SettingsCase{"FlagsNotANumberIsZero", "[OPTION]\nFLAGS=x12\n", 0, 0, 0, 0, 0, "", ""},
        SettingsCase{"FlagsOverflowIsHeld", "[OPTION]\nFLAGS=99999999999\n", 0, 0, 0, 0, 2147483647, "", ""}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.label); });

// The constructor's data set: the setting plus one, held below the largest
// number (the sanitizer build stopped on 2147483647 + 1).
TEST_F(CoreTest, TheConstructorsDataSetIsTheSettingPlusOneAndNeverOverflows)
{
    // The setting is held to the 32-bit range before one is added: 99999999999 becomes 2147483647
    // and stays there, while -2147483648 has room and becomes -2147483647.
    const std::pair<const char*, i32> cases[] = {{"0", 1},           {"2", 3},
                                                 {"2147483646", 2147483647}, {"2147483647", 2147483647},
                                                 {"99999999999", 2147483647}, {"-2147483648", -2147483647}};
    for (const auto& [setting, dataSet] : cases)
    {
        // The file is rewritten and a new core built for each setting, as the value is taken in
        // the constructor.
        WriteConfig(std::string("[OPTION]\ndataset=") + setting + "\n");
        CCore core;
        EXPECT_EQ(core.m_DataSet, dataSet) << setting;
    }
}

// The options that count only when their whole value is exactly "1".
struct ExactOneCase
{
    const char* label;
    const char* value; // as written in the file; null: absent
    bool on;
};

class ExactOneTest : public CoreTest, public ::testing::WithParamInterface<ExactOneCase>
{
};

TEST_P(ExactOneTest, LogIsOnOnlyForExactlyOne)
{
    const ExactOneCase& c = GetParam();
    // One value goes under two keys, so that IsOptionSet and ReadLogFlag are held to the same
    // rule. A null value writes an empty file.
    WriteConfig(c.value ? std::string("[OPTION]\nLOG=") + c.value + "\nbCenterMouse=" + c.value + "\n" : "");
    CCore core;
    EXPECT_EQ(core.IsOptionSet("bCenterMouse"), c.on);
    core.ReadLogFlag();
    EXPECT_EQ(core.m_LogFlag, c.on ? 1 : 0);
    // ReadLogFlag also passes its result on to the debug log, outside the core.
    EXPECT_EQ(GetDebugLogFlag(), c.on);
}

// The text is compared, not its number: 01 is off. The quotes keep the blanks in the value, so "
// 1" is two characters long and off as well.
INSTANTIATE_TEST_SUITE_P(
    Values, ExactOneTest,
    ::testing::Values(ExactOneCase{"One", "1", true}, ExactOneCase{"Absent", nullptr, false},
                      ExactOneCase{"BlankThenOne", "\" 1\"", false},
                      ExactOneCase{"OneThenBlank", "\"1 \"", false}, ExactOneCase{"LeadingZero", "01", false},
                      ExactOneCase{"Two", "2", false}),
    [](const ::testing::TestParamInfo<ExactOneCase>& info) { return std::string(info.param.label); });

TEST_F(CoreTest, GetConfigStringIsFalseForMissingAndEmptyValuesAndCutsAt259)
{
    const std::string longValue(300, 'v');
    WriteConfig("[GAME]\nEmpty=\nLong=" + longValue + "\n");
    CCore core;
    // The old text shows that a failed read empties the caller's string instead of leaving it as
    // it was.
    std::string value = "stale";
    EXPECT_FALSE(core.GetConfigString("GAME", "Missing", value));
    EXPECT_EQ(value, "");
    value = "stale";
    EXPECT_FALSE(core.GetConfigString("game", "empty", value));
    EXPECT_EQ(value, "");
    // A value that is too long still counts as found: of 300 characters the first 259 come back.
    EXPECT_TRUE(core.GetConfigString("GAME", "Long", value));
    EXPECT_EQ(value, longValue.substr(0, 259));
    // GetOption looks in the OPTION section, and this key stands under GAME.
    EXPECT_FALSE(core.GetOption("Long", value));
}

TEST_F(CoreTest, SettingsWrittenByScriptsReadBack)
{
    CCore core;
    EXPECT_TRUE(core.SetOption("bUseHardware", "1"));
    EXPECT_TRUE(core.SetConfigString("Memo", "Chapter", "3"));
    // The second write replaces the first, so the file below holds a single Chapter line.
    EXPECT_TRUE(core.SetConfigString("Memo", "Chapter", "4"));
    std::string value;
    EXPECT_TRUE(core.GetOption("BUSEHARDWARE", value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(core.GetConfigString("memo", "chapter", value));
    EXPECT_EQ(value, "4");
    // Sections stand in the order of their first write and names keep the case they were written
    // in, though the reads above found them in another case.
    EXPECT_EQ(ReadConfig(), "[OPTION]\r\nbUseHardware=1\r\n[Memo]\r\nChapter=4\r\n");
}

// Writes that would change how the engine runs, or that would read back as
// other lines or keys, are refused and leave the file alone.
struct RefusedCase
{
    const char* label;
    const char* section;
    const char* key;
    const char* value;
};

class RefusedSettingTest : public CoreTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(RefusedSettingTest, IsRefusedAndNothingIsWritten)
{
    const RefusedCase& c = GetParam();
    const std::string before = "[OPTION]\r\nDEVMODE=0\r\n[INSTALL]\r\nPATH=/game/\r\n";
    WriteConfig(before);
    CCore core;
    EXPECT_FALSE(core.SetConfigString(c.section, c.key, c.value));
    // Comparing the whole file also catches a refused write that merely rewrites or reorders it.
    EXPECT_EQ(ReadConfig(), before);
    EXPECT_EQ(Traced("Erreur( CCore \\ SetConfigString ) : Ecriture refusée"), 1);
}

// The refusals fall into three groups: anything in INSTALL, certain keys of OPTION, and text that
// is null, empty or would change the file's structure. Case and surrounding blanks do not get a
// protected name through. The key "DEBUGGER=1" with an empty value would make the line
// DEBUGGER=1=, which reads back as DEBUGGER with a leading 1, and so as on. A value holding a line
// break and [INSTALL] would open a new section.
INSTANTIATE_TEST_SUITE_P(
    Writes, RefusedSettingTest,
    ::testing::Values(RefusedCase{"InstallPath", "INSTALL", "PATH", "/tmp/"},
                      RefusedCase{"InstallAnyKeyAnyCase", " install ", "Other", "1"},
                      RefusedCase{"DevMode", "OPTION", "DEVMODE", "1"},
                      RefusedCase{"DemoModeAnyCase", "option", "demomode", "1"},
                      RefusedCase{"Debugger", "OPTION", "DEBUGGER", "1"},
                      RefusedCase{"LogWithBlanks", "OPTION", " LOG ", "1"},
                      RefusedCase{"Flags", "OPTION", "FLAGS", "7"},
                      RefusedCase{"ScriptMemory", "OPTION", "ScriptMemory", "100000"},
                      RefusedCase{"KeyHoldingEquals", "OPTION", "DEBUGGER=1", ""},
                      RefusedCase{"ValueWithLineBreak", "GAME", "K", "1\r\n[INSTALL]"},
                      RefusedCase{"KeyOpeningWithBracket", "GAME", " [K]", "1"},
                      RefusedCase{"KeyOpeningWithSemicolon", "GAME", ";K", "1"},
                      RefusedCase{"SectionWithClosingBracket", "GA]ME", "K", "1"},
                      RefusedCase{"KeyWithLineFeed", "GAME", "K\nDEVMODE", "1"},
                      RefusedCase{"SectionWithBracket", "GAME]\n[OPTION", "DEVMODE", "1"},
                      RefusedCase{"EmptyKey", "GAME", " ", "1"}, RefusedCase{"EmptySection", "", "K", "1"},
                      RefusedCase{"NullValue", "GAME", "K", nullptr},
                      RefusedCase{"NullKey", "GAME", nullptr, "1"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.label); });

// Brackets that cannot read back as a section or a comment are a script's
// text like any other.
struct BracketCase
{
    const char* label;
    const char* section; // null: through SetOption and GetOption
    const char* key;
    const char* value;
};

class BracketSettingTest : public CoreTest, public ::testing::WithParamInterface<BracketCase>
{
};

TEST_P(BracketSettingTest, IsWrittenAndReadsBack)
{
    const BracketCase& c = GetParam();
    CCore core;
    std::string value;
    if (c.section)
    {
        EXPECT_TRUE(core.SetConfigString(c.section, c.key, c.value));
        // A second entry written afterwards shows that the brackets did not upset the lines that
        // follow them.
        EXPECT_TRUE(core.SetConfigString("Memo", "After", "next"));
        EXPECT_TRUE(core.GetConfigString(c.section, c.key, value));
    }
    else
    {
        EXPECT_TRUE(core.SetOption(c.key, c.value));
        EXPECT_TRUE(core.SetConfigString("Memo", "After", "next"));
        EXPECT_TRUE(core.GetOption(c.key, value));
    }
    EXPECT_EQ(value, c.value);
    EXPECT_TRUE(core.GetConfigString("Memo", "After", value));
    EXPECT_EQ(value, "next");
    // The search is for the refusal's text alone, so a refusal from either way of writing would be
    // counted.
    EXPECT_EQ(Traced("Ecriture refusée"), 0);
}

// A bracket matters only where it could open or close a section line. In slot[2]=sword the line
// starts with a letter, and in K=;a=b] the first equals sign ends the key, so the rest is plain
// value.
INSTANTIATE_TEST_SUITE_P(
    Writes, BracketSettingTest,
    ::testing::Values(BracketCase{"ValueInBrackets", nullptr, "Name", "[Bob]"},
                      BracketCase{"ValueOpeningWithBracket", "GAME", "K", "[x"},
                      BracketCase{"KeyWithIndex", nullptr, "slot[2]", "sword"},
                      BracketCase{"KeyEndingWithBracket", "GAME", "a]", "1"},
                      BracketCase{"SectionOpeningWithBracket", "[Saves", "Last", "3"},
                      BracketCase{"ValueWithSemicolonAndEquals", "GAME", "K", ";a=b]"}),
    [](const ::testing::TestParamInfo<BracketCase>& info) { return std::string(info.param.label); });

TEST_F(CoreTest, OptionRefusalsGoThroughSetOptionToo)
{
    CCore core;
    EXPECT_FALSE(core.SetOption("LOG", "1"));
    // A refused write must not leave even an empty file behind, and neither may the constructor.
    EXPECT_FALSE(std::filesystem::exists(root / "config.ini"));
}

TEST_F(CoreTest, FlagsAreSavedAndLoadedByTheEngineItself)
{
    WriteConfig("[OPTION]\r\nFLAGS=5\r\n");
    CCore core;
    EXPECT_EQ(core.m_DebugFlags, 5);
    core.m_DebugFlags = -3;
    // SaveFlags writes the very key that SetConfigString refuses to scripts.
    core.SaveFlags();
    EXPECT_EQ(ReadConfig(), "[OPTION]\r\nFLAGS=-3\r\n");
    // Cleared first, so that the -3 can only have come from the file.
    core.m_DebugFlags = 0;
    core.LoadFlags();
    EXPECT_EQ(core.m_DebugFlags, -3);
}

TEST_F(CoreTest, ConfigIsFoundBesideTheExecutableWithoutRegardToCase)
{
    std::ofstream(root / "CONFIG.INI", std::ios::binary) << "[OPTION]\r\nDEMOMODE=1\r\n";
    // The file was written without the engine's file layer, so remembered path lookups are dropped
    // before the core searches for it.
    HostClearPathCache();
    CCore core;
    EXPECT_EQ(core.m_DemoMode, 1);
}

// A settings temporary that a killed write left beside config.ini
// ("~config.ini.XXXXXX", older than config.ini) is removed when the engine
// starts; the settings and other files stay: a player's config.ini.backup
// and the earlier form config.ini.XXXXXX too.
TEST_F(CoreTest, TheStartRemovesStaleSettingsTemporaries)
{
    std::ofstream(root / "~config.ini.x9Y8z7", std::ios::binary) << "[OPTION]\r\nDEMOMODE=0\r\n";
    // Access and modification time, in seconds since 1970. The config.ini written below gets the
    // present time, which makes the temporary the older of the two.
    const timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root / "~config.ini.x9Y8z7").c_str(), old, 0), 0);
    WriteConfig("[OPTION]\r\nDEMOMODE=1\r\n");
    // The last name lacks only the leading tilde of the temporary, so it shows that the tilde is
    // what marks a file for removal.
    for (const char* name : {"config.ini.bak", "config.ini.backup", "config.ini.x9Y8z7"})
        std::ofstream(root / name, std::ios::binary) << "kept";
    HostClearPathCache();
    CCore core;
    // The temporary said 0, so the 1 shows that its content was not taken up.
    EXPECT_EQ(core.m_DemoMode, 1);
    EXPECT_FALSE(std::filesystem::exists(root / "~config.ini.x9Y8z7"));
    for (const char* name : {"config.ini.bak", "config.ini.backup", "config.ini.x9Y8z7"})
        EXPECT_TRUE(std::filesystem::exists(root / name)) << name;
}

// ---------------------------------------------------------------- random

TEST(EngineRandom, FollowsTheClassicRule)
{
    SeedEngineRandom(1);
    // The sample generator of the C standard gives these values. From seed 1, 1 * 1103515245 +
    // 12345 = 1103527590, and dividing by 65536 leaves 16838.
    EXPECT_EQ(EngineRandom(), 16838);
    EXPECT_EQ(EngineRandom(), 5758);
    EXPECT_EQ(EngineRandom(), 10113);
    EXPECT_EQ(EngineRandom(), 17515);
    SeedEngineRandom(1);
    EXPECT_EQ(EngineRandom(), 16838);
}

TEST_F(CoreTest, RandomOfOneIsAlwaysZeroAndTheRangeHolds)
{
    CCore core;
    SeedEngineRandom(7);
    // Both start outside the range 0 to 9, so the first draw replaces them. A fixed seed makes the
    // 20000 draws the same in every run, and they must touch both ends.
    int lowest = 100, highest = -1;
    for (int i = 0; i < 20000; ++i)
    {
        EXPECT_EQ(core.Random(1), 0);
        EXPECT_EQ(core.Random(0), 0);
        const i32 r = core.Random(10);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 9);
}

TEST_F(CoreTest, RandomAtTheGeneratorsTopGivesNMinusOne)
{
    CCore core;
    u32 seed = 0;
    // Looks for a seed whose first draw is the generator's largest number, the case in which
    // scaling could round up to n. The limit makes the search fail instead of running on for ever.
    for (;; ++seed)
    {
        SeedEngineRandom(seed);
        if (EngineRandom() == kEngineRandMax)
            break;
        ASSERT_LT(seed, 1000000u);
    }
    for (i32 n : {1, 2, 1000, 1000000})
    {
        // Each call to Random uses up a draw, so the seed is set again for each n.
        SeedEngineRandom(seed);
        EXPECT_EQ(core.Random(n), n - 1) << n;
    }
    SeedEngineRandom(seed);
    // For a negative n the result is cut towards zero: just short of -5 becomes -4, not n - 1.
    EXPECT_EQ(core.Random(-5), -4);
}
} // namespace

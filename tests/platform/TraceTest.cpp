/*
 * Checks the debug trace end to end: what reaches the log file, what reaches the debugger output,
 * and how the two agree. The trace keeps its state for the whole process (the flag, the opened
 * file, the last message and its count of repeats), so a test sets the flag first, then opens the
 * log, then traces, and the fixture turns the flag off again. A null host records the debugger
 * calls, and the log is read back from disk to compare. The last tests cover the debug stream and
 * its hook, the printf form, and the default path of the log.
 */
#include "common/TestFolder.h"
#include "host/System.null.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Reads the file byte for byte, so line feeds are compared as written. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class TraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = TestFolder("halcyte-trace");
        std::filesystem::create_directories(dir);
        log = dir / "report.log";
    }
    void TearDown() override
    {
        // Turning the flag off writes any repeats still pending, so it comes while the folder and
        // the null host both exist. It also keeps the flag from staying on for the next test.
        SetDebugLogFlag(false);
        std::filesystem::remove_all(dir);
    }
    CScopedNullHost host;
    std::filesystem::path dir, log;
};
} // namespace

TEST_F(TraceTest, SilentWhileTheLogFlagIsOff)
{
    SetDebugLogFlag(false);
    // Opening reports success even with the flag off, yet it creates no file and sends no banner.
    EXPECT_TRUE(OpenDebugLog(log.c_str(), true, true));
    DebugTrace("hello %d", 1);
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_TRUE(host.system.debugCalls.empty());
}

TEST_F(TraceTest, OpenEmptiesTheLogAndWritesTheBanner)
{
    {
        // The temporary stream closes at the end of this statement, so the old text is on disk
        // before the trace opens the file.
        std::ofstream(log) << "a previous run\n";
    }
    // The flag must be on before the open: with it off the banner would not be written.
    SetDebugLogFlag(true);
    ASSERT_TRUE(OpenDebugLog(log.c_str(), true, true));
    const std::string text = ReadFile(log);
    EXPECT_EQ(text.find("a previous run"), std::string::npos);

    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    const std::string separator = "//=========================================//";
    EXPECT_EQ(lines[0], separator);
    // The title line has the same length as the separators round it, whatever text it carries.
    EXPECT_EQ(lines[1].size(), separator.size());
    EXPECT_TRUE(lines[1].starts_with("// "));
    EXPECT_TRUE(lines[1].ends_with("=//"));
    EXPECT_NE(lines[1].find("Orbix"), std::string::npos);
    EXPECT_EQ(lines[2], separator);
    EXPECT_TRUE(lines[3].starts_with("// Debugging : "));
    EXPECT_EQ(lines[4], separator);
    // The debugger saw the same five lines.
    EXPECT_EQ(host.system.DebugText(), text);
}

TEST_F(TraceTest, EachMessageEndsWithExactlyOneLineFeedInBothOutputs)
{
    SetDebugLogFlag(true);
    OpenDebugLog(log.c_str(), true, true);
    // Drops the banner from the recorded calls; the file's banner is cut off by its length below,
    // so both comparisons see the messages alone.
    host.system.debugCalls.clear();
    const std::string banner = ReadFile(log);

    DebugTrace("Erreur( %s ) : %d", "CItem \\ AddLoader", 3);
    DebugTrace("done\n");
    DebugTrace("%s", "");
    const char* empty = "";
    DebugTrace(empty);
    DebugTrace(nullptr);

    EXPECT_EQ(ReadFile(log).substr(banner.size()), "Erreur( CItem \\ AddLoader ) : 3\ndone\n\n");
    // A message without a line feed reaches the debugger as two calls, the text and then "\n",
    // while "done\n" goes in one. The last three traces together add a single empty line.
    EXPECT_EQ(host.system.debugCalls,
              (std::vector<std::string>{"Erreur( CItem \\ AddLoader ) : 3", "\n", "done\n", "", "\n"}));
}

// A message that repeats the one before it back to back is written once,
// and the number of further times follows it as one line when another
// message comes: a call failing every frame writes two lines, not millions.
TEST_F(TraceTest, ARepeatedLineIsWrittenOnceThenCounted)
{
    SetDebugLogFlag(true);
    OpenDebugLog(log.c_str(), true, true);
    host.system.debugCalls.clear();
    const std::string banner = ReadFile(log);
    for (int i = 0; i < 10000; ++i)
        DebugTrace("GetCurScenePtr : Erreur iterateur de scene invalide !");
    // One call is written and 9999 are held back: the count is not in the file until something
    // else forces it out.
    EXPECT_EQ(ReadFile(log).substr(banner.size()), "GetCurScenePtr : Erreur iterateur de scene invalide !\n");
    DebugTrace("Erreur scene %s inexistant !", "Cave_9");
    DebugTrace("Erreur scene %s inexistant !\n", "Cave_9"); // with its own line feed: the same line
    DebugTrace("a");
    DebugTrace("b");
    DebugTrace("a");
    const std::string expected = "GetCurScenePtr : Erreur iterateur de scene invalide !\n"
                                 "(ligne précédente répétée 9999 fois de plus)\n"
                                 "Erreur scene Cave_9 inexistant !\n"
                                 "(ligne précédente répétée 1 fois de plus)\n"
                                 "a\nb\na\n";
    EXPECT_EQ(ReadFile(log).substr(banner.size()), expected);
    EXPECT_EQ(host.system.DebugText(), expected);

    // Repeats still pending are written when the trace is turned off.
    DebugTrace("a");
    // The "a" just traced follows the "a" that ended the first part, so it is a repeat held back
    // with a count of 1, and this call writes that count.
    SetDebugLogFlag(false);
    EXPECT_EQ(ReadFile(log).substr(banner.size()), expected + "(ligne précédente répétée 1 fois de plus)\n");
    // Or opened anew (into the previous file), after which nothing repeats.
    SetDebugLogFlag(true);
    OpenDebugLog(log.c_str(), true, true);
    DebugTrace("c");
    DebugTrace("c");
    const std::string second = dir / "second.log";
    // The pending count belongs to the first log, so it must be written there before the output
    // moves to the second file.
    OpenDebugLog(second.c_str(), true, true);
    EXPECT_TRUE(ReadFile(log).ends_with("c\n(ligne précédente répétée 1 fois de plus)\n"));
    // The same text as the last line of the first log, yet written in full: opening a log forgets
    // the previous message.
    DebugTrace("c");
    EXPECT_TRUE(ReadFile(second).ends_with("\nc\n"));
}

TEST_F(TraceTest, NullPathTurnsFileOutputOffAndWritesNoBanner)
{
    SetDebugLogFlag(true);
    EXPECT_TRUE(OpenDebugLog(nullptr, true, true));
    EXPECT_TRUE(host.system.debugCalls.empty());
    DebugTrace("only the debugger");
    EXPECT_EQ(host.system.DebugText(), "only the debugger\n");
    EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(TraceTest, AnUnwritableLogLosesOnlyTheFile)
{
    SetDebugLogFlag(true);
    // The parent folder does not exist, so the file cannot be created. The open still returns
    // true, since the debugger output goes on working.
    EXPECT_TRUE(OpenDebugLog((dir / "missing" / "report.log").c_str(), true, true));
    host.system.debugCalls.clear();
    DebugTrace("still here");
    EXPECT_EQ(host.system.DebugText(), "still here\n");
}

// What lies at the log's place when the trace opens: anything but a plain
// file of one name is refused, left as it is, and the trace goes to the
// debugger output (standard error) alone, with a line that says why.
struct RefusedLogCase
{
    const char* label;
    // Puts the case's obstacle at the log's path. It is a plain function pointer, so the lambdas
    // in the table capture nothing and receive both paths as arguments.
    void (*plant)(const std::filesystem::path& log, const std::filesystem::path& victim);
    // The reason expected between the brackets of the refusal line, for example "report.log refusé
    // (lien symbolique)".
    const char* why;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the case
// type; without it a failure would print the struct's raw bytes.
void PrintTo(const RefusedLogCase& c, std::ostream* os)
{
    *os << c.label;
}

class RefusedLogTest : public TraceTest, public ::testing::WithParamInterface<RefusedLogCase>
{
};

TEST_P(RefusedLogTest, LeavesWhatIsThereAndTracesToTheDebuggerOutput)
{
    // The victim is written before the obstacle is planted, because a hard link needs an existing
    // target.
    const std::filesystem::path victim = dir / "victim.txt";
    {
        std::ofstream(victim) << "the player's notes\n";
    }
    GetParam().plant(log, victim);
    SetDebugLogFlag(true);
    // Asked for the file alone: the debugger output takes the trace instead.
    EXPECT_TRUE(OpenDebugLog(log.c_str(), true, false));
    DebugTrace("Erreur Lua : %s", "a script's line");
    EXPECT_EQ(ReadFile(victim), "the player's notes\n");
    const std::string told = host.system.DebugText();
    EXPECT_NE(told.find("// Debugging : "), std::string::npos) << told;
    EXPECT_NE(told.find("Erreur Lua : a script's line\n"), std::string::npos) << told;
    EXPECT_NE(told.find(std::string("report.log refusé (") + GetParam().why + ")"), std::string::npos) << told;
}

INSTANTIATE_TEST_SUITE_P(
    Places, RefusedLogTest,
    ::testing::Values(
        RefusedLogCase{"ALinkToAFile",
                       [](const std::filesystem::path& log, const std::filesystem::path& victim) {
                           std::filesystem::create_symlink(victim, log);
                       },
                       "lien symbolique"},
        RefusedLogCase{"ADanglingLink",
                       [](const std::filesystem::path& log, const std::filesystem::path& victim) {
                           std::filesystem::create_symlink(victim.parent_path() / "made-through-the-link", log);
                       },
                       "lien symbolique"},
        RefusedLogCase{"AFolder",
                       [](const std::filesystem::path& log, const std::filesystem::path&) {
                           std::filesystem::create_directory(log);
                       },
                       "pas un fichier ordinaire"},
        // No reader: opening it for writing must not wait for one.
        RefusedLogCase{"AFifo",
                       [](const std::filesystem::path& log, const std::filesystem::path&) {
                           // A fatal assertion needs a function returning void, which this lambda
                           // is; a failure leaves the lambda only, not the test that called it.
                           ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
                       },
                       "pas un fichier ordinaire"},
        RefusedLogCase{"AHardLinkToAFile",
                       [](const std::filesystem::path& log, const std::filesystem::path& victim) {
                           // A hard link is itself a regular file, so a check of the file type
                           // alone would let it through; what sets it apart is its number of
                           // names.
                           std::filesystem::create_hard_link(victim, log);
                       },
                       "fichier à plusieurs noms"}),
    [](const ::testing::TestParamInfo<RefusedLogCase>& info) { return std::string(info.param.label); });

TEST_F(TraceTest, ADanglingLinkMakesNoFileAtItsTarget)
{
    std::filesystem::create_symlink(dir / "made-through-the-link", log);
    SetDebugLogFlag(true);
    OpenDebugLog(log.c_str(), true, true);
    DebugTrace("a line");
    // This would be true if the open had followed the link and created its target. The next check
    // looks at the link itself, since exists() follows links and reports a dangling one as absent.
    EXPECT_FALSE(std::filesystem::exists(dir / "made-through-the-link"));
    EXPECT_TRUE(std::filesystem::is_symlink(log));
}

// The log is opened once: a link put at its place afterwards (or the file
// renamed away) is never written through; every line reaches the file that
// was opened, and no descriptor of it passes to a program started later.
TEST_F(TraceTest, EveryLineGoesThroughTheOneDescriptorOpenedAtStart)
{
    const std::filesystem::path victim = dir / "victim.txt";
    {
        std::ofstream(victim) << "kept\n";
    }
    SetDebugLogFlag(true);
    ASSERT_TRUE(OpenDebugLog(log.c_str(), true, true));
    DebugTrace("first");
    // Starts as false, so the check also fails when no descriptor of the log is found.
    bool closedOnExec = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        std::error_code error;
        // Each entry of /proc/self/fd links to the file it has open. An entry that cannot be read
        // gives an empty path through the error overload, which matches nothing, instead of
        // throwing.
        if (std::filesystem::read_symlink(entry.path(), error) == log)
            closedOnExec = (fcntl(std::stoi(entry.path().filename().string()), F_GETFD) & FD_CLOEXEC) != 0;
    }
    EXPECT_TRUE(closedOnExec);
    const std::filesystem::path moved = dir / "moved.log";
    // A rename keeps the file's identity, so the open descriptor follows it to moved.log. A trace
    // that opened the path again for each line would now write "second" into the victim through
    // the link.
    std::filesystem::rename(log, moved);
    std::filesystem::create_symlink(victim, log);
    DebugTrace("second");
    EXPECT_EQ(ReadFile(victim), "kept\n");
    const std::string text = ReadFile(moved);
    EXPECT_TRUE(text.ends_with("\nfirst\nsecond\n")) << text;
}

TEST_F(TraceTest, AnOverlongMessageIsCut)
{
    SetDebugLogFlag(true);
    // With no path there is no banner, so the recorded calls are the message's own.
    OpenDebugLog(nullptr, false, true);
    const std::string big(70000, 'x');
    DebugTrace("%s", big.c_str());
    // The 70000 characters are cut to 65535, and the line feed still follows as a second call.
    ASSERT_EQ(host.system.debugCalls.size(), 2u);
    EXPECT_EQ(host.system.debugCalls[0].size(), 65535u);
}

namespace
{
std::vector<std::string> g_Hooked;
void Hook(const char* text)
{
    // Stores a copy, so the text need only stay valid during the call.
    g_Hooked.emplace_back(text);
}
} // namespace

TEST(DebugStream, EmitsWholeLinesAndLongLinesInPiecesOf1023)
{
    g_Hooked.clear();
    DebugOutputHookFunction previous = SetDebugOutputHook(&Hook);
    EXPECT_EQ(GetDebugOutputHook(), &Hook);
    DebugOut << "abc";
    DebugOut.flush();
    // An explicit flush does not send an unfinished line; the hook is called once the line feed
    // arrives.
    EXPECT_TRUE(g_Hooked.empty());
    DebugOut << "\n";
    ASSERT_EQ(g_Hooked, std::vector<std::string>{"abc\n"});

    g_Hooked.clear();
    DebugOut << std::string(2500, 'y') << '\n';
    ASSERT_EQ(g_Hooked.size(), 3u);
    EXPECT_EQ(g_Hooked[0].size(), 1023u);
    EXPECT_EQ(g_Hooked[1].size(), 1023u);
    // The line is 2501 characters with its line feed: two pieces of 1023 leave 455, that is 454
    // letters and the line feed.
    EXPECT_EQ(g_Hooked[2], std::string(454, 'y') + "\n");
    SetDebugOutputHook(previous);
}

TEST(DebugStream, DebugPrintfGoesThroughTheHookAndIsCut)
{
    g_Hooked.clear();
    DebugOutputHookFunction previous = SetDebugOutputHook(&Hook);
    DebugPrintf("%d-%s", 5, std::string(600, 'z').c_str());
    // The earlier hook is put back before the assertions, so a fatal failure cannot leave this one
    // installed.
    SetDebugOutputHook(previous);
    ASSERT_EQ(g_Hooked.size(), 1u);
    // The full text would be 602 characters, "5-" and 600 letters; 511 of them are kept, from the
    // start.
    EXPECT_EQ(g_Hooked[0].size(), 511u);
    EXPECT_TRUE(g_Hooked[0].starts_with("5-zzz"));
}

TEST(DefaultLogPath, SitsBesideTheExecutable)
{
    CScopedNullHost host;
    // The null host supplies the executable's path; its folder is kept and the file name gives way
    // to report.log.
    host.system.modulePath = "/opt/game/bin/halcyte";
    EXPECT_EQ(GetDefaultLogPath(), "/opt/game/bin/report.log");
}

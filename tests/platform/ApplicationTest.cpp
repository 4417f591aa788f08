/*
 * Checks the splitting of a command line, the argument lookups, and the order in which the start,
 * stop and error handlers run. The process-level tests end their process, so they run as death
 * tests: a child process installs handlers and enters the program, and the parent matches its exit
 * code and the marks on standard error. Their patterns end in $, so a handler that runs after the
 * last expected mark makes the test fail.
 */
#include "host/System.null.h"
#include "platform/Application.h"
#include "platform/Exception.h"
#include "platform/Scheduler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Split(const std::string& line, int maxArguments = kMaxArguments)
{
    // One byte more than the line is enough: an argument's terminator takes the place of a blank
    // or quote that is not copied, and only the last may need the extra byte. "a b" needs four
    // bytes for three characters.
    std::vector<char> buffer(line.size() + 1);
    std::vector<char*> table(static_cast<std::size_t>(maxArguments));
    const int count = SplitCommandLine(line.c_str(), buffer.data(), buffer.size(), table.data(), maxArguments);
    return std::vector<std::string>(table.begin(), table.begin() + count);
}

struct SplitCase
{
    const char* name;
    const char* line;
    std::vector<std::string> arguments;
};

class CommandLineSplit : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(CommandLineSplit, GivesTheArgumentTable)
{
    EXPECT_EQ(Split(GetParam().line), GetParam().arguments);
}

// A quote that starts an argument makes the next quote end it, so "ab"cd gives two arguments. A
// quote inside an argument begun without one is just dropped, so ab"cd"ef gives one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineSplit,
    ::testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"BlanksOnly", " \t  ", {}},
                      SplitCase{"QuotedMiddle", "a \"b c\" d", {"a", "b c", "d"}},
                      SplitCase{"QuotesInsideUnquotedAreDropped", "ab\"cd\"ef", {"abcdef"}},
                      SplitCase{"ClosingQuoteEndsTheArgument", "\"ab\"cd", {"ab", "cd"}},
                      SplitCase{"TwoQuotesAreOneEmptyArgument", "\"\"", {""}},
                      SplitCase{"UnclosedQuoteTakesTheRest", "x \"a b  c", {"x", "a b  c"}},
                      SplitCase{"TabsSeparateAndTrailingBlanksAddNothing", "a\tb \t c \t", {"a", "b", "c"}},
                      SplitCase{"ProgramPathFirst", "/opt/halcyte/halcyte -w", {"/opt/halcyte/halcyte", "-w"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(CommandLine, ArgumentsBeyondTheTableAreCut)
{
    // Of x0 to x299 the last one kept is x255, so the table holds 256 and the rest are dropped.
    std::string line;
    for (int i = 0; i < 300; ++i)
        line += "x" + std::to_string(i) + " ";
    const std::vector<std::string> arguments = Split(line);
    ASSERT_EQ(arguments.size(), static_cast<std::size_t>(kMaxArguments));
    EXPECT_EQ(arguments.back(), "x255");
}

TEST(CommandLine, ASmallBufferIsNeverOverrun)
{
    // Only 4 of the 6 bytes are offered. "abc" and its terminator fill them, "ij" finds no room
    // and is not counted, and the '#' behind them must survive.
    char buffer[6];
    std::memset(buffer, '#', sizeof buffer);
    char* table[8];
    const int count = SplitCommandLine("abcdefgh ij", buffer, 4, table, 8);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(table[0], "abc");
    EXPECT_EQ(buffer[4], '#');
}

// Handlers for the process-level tests; each leaves a mark on standard error
// that the death-test matcher reads.
void StartThrows(CApplication&)
{
    std::fprintf(stderr, "[start]");
    // The %s has to reach the error mark unchanged, which shows that the message is not used as a
    // format.
    throw Halcyte::CException("boom %s");
}
void StartQuits(CApplication& app)
{
    // With three arguments the indices are 0 to 2, so argument 3 prints as nothing and leaves two
    // colons together in the expected mark.
    std::fprintf(stderr, "[start:%d:%s:%s:%d]", GetArgumentCount(), GetArgument(1).c_str(), GetArgument(3).c_str(),
                 FindArgument("biteapot.db"));
    app.QuitApplication(7);
}
void StartReturns(CApplication&)
{
    std::fprintf(stderr, "[start]");
}
void Stop(CApplication&)
{
    std::fprintf(stderr, "[stop]");
}
void Error(std::exception& e)
{
    std::fprintf(stderr, "[error:%s]", e.what());
}

void Install(void (*start)(CApplication&), void (*stop)(CApplication&))
{
    const CApplicationFunctionHandler s(start);
    SetStartHandler(start ? &s : nullptr);
    const CApplicationFunctionHandler t(stop);
    SetStopHandler(stop ? &t : nullptr);
    // Installed in every case, so an unexpected exception leaves a mark that breaks the match.
    const CErrorFunctionHandler e(&Error);
    SetErrorHandler(&e);
}
} // namespace

using ApplicationDeathTest = ::testing::Test;

TEST_F(ApplicationDeathTest, AnExceptionGoesToTheErrorHandlerWithoutTheStopHandler)
{
    EXPECT_EXIT(
        {
            Install(&StartThrows, &Stop);
            TestMain();
        },
        ::testing::ExitedWithCode(0), "\\[start\\]\\[error:boom %s\\]$");
}

TEST_F(ApplicationDeathTest, QuitRunsTheStopHandlerAndExitsWithItsCode)
{
    EXPECT_EXIT(
        {
            Install(&StartQuits, &Stop);
            TestMain();
        },
        ::testing::ExitedWithCode(7), "\\[start:3:biteapot.db::1\\]\\[stop\\]$");
}

TEST_F(ApplicationDeathTest, QuitWithoutAStopHandlerEndsAtOnce)
{
    EXPECT_EXIT(
        {
            Install(nullptr, nullptr);
            std::fprintf(stderr, "[quit]");
            CApplication().QuitApplication(3);
        },
        ::testing::ExitedWithCode(3), "\\[quit\\]$");
}

TEST_F(ApplicationDeathTest, AnEmptyMainLoopRunsStartThenStopAndExitsZero)
{
    EXPECT_EXIT(
        {
            CScopedNullHost host;
            host.system.commandLine = "halcyte \"a b\" c";
            Install(&StartReturns, &Stop);
            WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
        },
        ::testing::ExitedWithCode(0), "\\[start\\]\\[stop\\]$");
}

// The -1 for an argument not found can be passed on to GetArgument, which answers with an empty
// string.
TEST(Application, ArgumentLookupsOutsideTheTableAreEmpty)
{
    EXPECT_EQ(GetArgument(-1), "");
    EXPECT_EQ(GetArgument(100000), "");
    EXPECT_EQ(FindArgument("nothing-like-this"), -1);
    EXPECT_EQ(GetEnvironmentString("HALCYTE_SURELY_UNSET_VARIABLE"), "");
}

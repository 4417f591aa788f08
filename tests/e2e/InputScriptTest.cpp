// The test input player's own faults, as an author meets them writing a
// script: an unknown command, whose line lists the commands; a key name
// that is no key's (a mouse button's, "left", is not the Left arrow; a
// key's name in another case is not it). Each fails the run at its line
// with the exit code 3, before the lines after it run. The keys that the
// script names rightly, and the letters that `type` presses in either
// case, play on to the end.
#include "e2e/GameRun.h"

#include <gtest/gtest.h>

namespace
{
using e2e::GameRun;

struct ScriptCase
{
    const char* name;
    const char* lines; // line 2 on
    const char* trace; // the line the run leaves; empty for a script that plays to its end
};

void PrintTo(const ScriptCase& c, std::ostream* out)
{
    *out << c.name;
}

class InputScriptTest : public ::testing::TestWithParam<ScriptCase>
{
};

TEST_P(InputScriptTest, AFaultEndsTheRunAtItsLineNamingIt)
{
    const ScriptCase& c = GetParam();
    GameRun run(std::string("input-") + c.name);
    const int code = run.Run(std::string("frames 2\n") + c.lines + "log still running\nquit\n");
    if (!*c.trace)
    {
        EXPECT_EQ(code, 0) << run.Describe();
        EXPECT_TRUE(run.LogHas("Input script: still running")) << run.Describe();
        EXPECT_FALSE(run.LogHas("Input script: line")) << run.Describe();
        return;
    }
    EXPECT_EQ(code, e2e::kScriptFailed) << run.Describe();
    EXPECT_EQ(run.LogLines("Input script: line").size(), 1u) << run.Describe();
    EXPECT_TRUE(run.LogHas(c.trace)) << run.Describe();
    EXPECT_FALSE(run.LogHas("Input script: still running")) << run.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, InputScriptTest,
    ::testing::Values(
        ScriptCase{"UnknownCommand", "clik\n",
                   "Input script: line 2: unknown command clik (the commands: frames, wait, timeout, until, "
                   "untillua, key, down, up, type, move, moveto, press, release, click, wheel, random, close, "
                   "quit, lua, closemark, budget, check, log, shot)"},
        ScriptCase{"MouseButtonAsAKey", "down left\nup left\n",
                   "Input script: line 2: no key is named left (the desktop's names, in their case: \"A\", "
                   "\"Escape\", \"Left\", \"Left Alt\", \"F4\" ...; the mouse buttons are press, release and click)"},
        ScriptCase{"KeyInAnotherCase", "key Left\nframes 1\nkey escape\n", "Input script: line 4: no key is named escape"},
        ScriptCase{"KeysByTheirNames", "down Left\nup Left\ndown Left Shift\nup Left Shift\ntype Ab 1\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

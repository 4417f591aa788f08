// Quitting: Alt+F4, the window's close button and the menus' Quit each end
// the program with the exit code 0 through the one quit function, whose stop
// handler tears the engine down: the script state is closed, which a marker object's
// finaliser tells on the standard output (the script API is gone by then).
#include "e2e/GameRun.h"

#include <gtest/gtest.h>

namespace
{
using e2e::GameRun;

// Waits for the first screen (the menus), then leaves a marker whose
// finaliser runs when the game's script state is closed.
const std::string kStart = R"(timeout 10000
player 1
closemark e2e: script state closed
frames 5
)";
// Reached only when the quit did not end the program.
const std::string kStillRunning = R"(frames 300
log still running
)";

struct QuitCase
{
    const char* name;
    const char* input;
};

void PrintTo(const QuitCase& c, std::ostream* out)
{
    *out << c.name;
}

class QuitTest : public ::testing::TestWithParam<QuitCase>
{
};

TEST_P(QuitTest, EndsWithCodeZeroThroughTheQuitFunction)
{
    GameRun run(std::string("quit-") + GetParam().name);
    const int code = run.Run(kStart + GetParam().input + kStillRunning);
    EXPECT_EQ(code, 0) << run.Describe();
    EXPECT_FALSE(run.LogHas("Input script: still running")) << run.Describe();
    EXPECT_NE(run.Output().find("e2e: script state closed"), std::string::npos) << run.Describe();
    // The teardown lets every script go once, each while its owner still
    // holds it.
    EXPECT_FALSE(run.LogHas("Script introuvable")) << run.Describe();
}

INSTANTIATE_TEST_SUITE_P(Quit, QuitTest,
                         ::testing::Values(QuitCase{"AltF4", "down Left Alt\ndown F4\nup F4\nup Left Alt\n"},
                                           QuitCase{"WindowClose", "close\n"},
                                           // The menus' Quit clicked (the last of the main page's
                                           // buttons), and the message box's Yes answered through
                                           // its handler.
                                           QuitCase{"MenusQuit", "wait 800\nmoveto 320 419\nframes 3\nclick\n"
                                                                 "untillua GetPuzzle() == \"MsgBox\"\n"
                                                                 "lua MENUSINTERFACE.ActionNotify(\"MsgBox_Button1\", "
                                                                 "\"Clic\", 0, 0)\n"}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

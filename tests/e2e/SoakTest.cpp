// The soak: random mouse motion, clicks, wheel and keys for a bounded number
// of steps on every screen of the game (the menus, the profiles, the credits,
// the journal, the encyclopedia, the game in its first panorama, the in-game
// menu and a message box), each screen opened through the game's own script
// calls. The program must not crash, must end with the exit code 0 when its
// window is closed at the end, and must trace no failed load that the sample
// does not cause on purpose. Its scripts' ExitGame and exit are replaced for
// the run, so that a random click on a quit button does not end it early;
// a sanitizer build (HALCYTE_SANITIZE) runs the same test.
#include "e2e/Failures.h"
#include "e2e/GameRun.h"

#include <gtest/gtest.h>

namespace
{
using e2e::GameRun;

// Steps of random input a screen.
constexpr int kSteps = 300;

struct Screen
{
    const char* name;
    const char* open; // Lua, run in the game's script state
    const char* close;
};

const Screen kScreens[] = {
    {"Menus", "", ""},
    {"Profiles", "StartPuzzle(\"Profiles\")", "StopPuzzle()"},
    {"Credits", "StartPuzzle(\"Credits\")", "StopPuzzle()"},
    {"Journal", "StartPuzzle(\"Journal\")", "StopPuzzle()"},
    {"Encyclopedia", "StartPuzzle(\"BaseDoc\")", "StopPuzzle()"},
    {"Game", "StopPuzzle() bInGame = 1 NewGame()", ""},
    {"InGameMenu", "DisplayMenu(1)", "DisplayMenu(0)"},
    {"MessageBox", "ShowMessageHBox(1, nil, 38, 1, 1)", "CloseMessageBox()"},
};

std::string SoakScript()
{
    std::string script = R"(timeout 10000
player 1
lua ExitGame = function() Log("e2e: ExitGame refused during the soak") end
lua exit = ExitGame
)";
    int seed = 38;
    for (const Screen& screen : kScreens)
    {
        if (*screen.open)
            script += std::string("lua ") + screen.open + "\nwait 300\n";
        script += std::string("log soak: ") + screen.name + "\n";
        script += "random " + std::to_string(kSteps) + " " + std::to_string(seed++) + "\n";
        if (*screen.close)
            script += std::string("lua ") + screen.close + "\nframes 10\n";
    }
    return script + "log soak: done\nclose\nframes 300\nlog still running\n";
}

TEST(SoakTest, RandomInputOnEveryScreen)
{
    GameRun run("soak");
    const int code = run.Run(SoakScript(), 60);
    ASSERT_EQ(code, 0) << run.Describe();
    for (const Screen& screen : kScreens)
        EXPECT_TRUE(run.LogHas(std::string("Input script: soak: ") + screen.name)) << screen.name;
    EXPECT_TRUE(run.LogHas("Input script: soak: done")) << run.Describe();
    EXPECT_FALSE(run.LogHas("Input script: still running"));
    // A sanitizer build reports on the standard error.
    EXPECT_EQ(run.Output().find("runtime error:"), std::string::npos) << run.Output();
    EXPECT_EQ(run.Output().find("Sanitizer"), std::string::npos) << run.Output();
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}
} // namespace

// The soak: random mouse motion, clicks, wheel and keys for a bounded number
// of steps on every screen of the game (the menus, the profiles, the credits,
// the journal, the encyclopedia, the game in its first panorama, the in-game
// menu and a message box), each screen opened through the game's own script
// calls. The program must not crash, must end with the exit code 0 when its
// window is closed at the end, and must trace no failed load that the sample
// does not cause on purpose. Its scripts' ExitGame and exit are replaced for
// the run, so that a random click on a quit button does not end it early;
// a sanitizer build (HALCYTE_SANITIZE) runs the same test, and the start's
// road through the players' screen.
#include "e2e/Failures.h"
#include "e2e/GameRun.h"
#include "e2e/MenuInput.h"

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

// A sanitizer build reports on the standard error (and ends the program at
// the first undefined behaviour).
void ExpectNoSanitizerReport(const GameRun& run)
{
    EXPECT_EQ(run.Output().find("runtime error:"), std::string::npos) << run.Output();
    EXPECT_EQ(run.Output().find("Sanitizer"), std::string::npos) << run.Output();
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
    ExpectNoSanitizerReport(run);
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}

// The sample's start as a player meets it: the players' screen it opens on
// (a new player chosen, whose folder is made), the menus, the players'
// screen again from their Players button (row 7) and the first player, the
// menus, the window closed. Each players' screen goes as it is left, its
// interface with it; in a sanitizer build the run is clean to its end (the
// interface read its destroyed screen as it went: every start stopped
// there).
TEST(SoakTest, TheStartPassesThePlayersScreenCleanly)
{
    GameRun run("start-players");
    const std::string script = std::string("timeout 10000\nplayer 2\n") + e2e::kMenuReady +
                               e2e::Click(320, e2e::MenuRow(7)) + "player 1\n" + e2e::kMenuReady +
                               R"(check SendCommand("GetProfile", "") == "Profile1"
log start: the players chosen
close
frames 300
log still running
)";
    ASSERT_EQ(run.Run(script, 40), 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: start: the players chosen")) << run.Describe();
    EXPECT_FALSE(run.LogHas("Input script: still running"));
    EXPECT_TRUE(std::filesystem::exists(run.Users() / "Profile2" / "config.ini"));
    ExpectNoSanitizerReport(run);
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}
} // namespace

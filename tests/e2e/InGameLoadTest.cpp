// Saving and loading from the in-game menu, played by the mouse on the
// menu's buttons: a game saved in one place and loaded from the menu that
// Escape opens in another place goes back to the place of the save, with the
// script variables of the save. The level stays current behind the menu,
// so the place comes back through the sample's LoadGame, and a save made
// from the menu's Save page holds the place the game was in when the menu
// opened (not the place of an earlier save).
//
// The menus' buttons are clicked by their rows (e2e/MenuInput.h). In the
// game the main page's rows are Resume, New game, Load, Save ...; the Load
// and Save pages list slots 1 to 3 in rows 1 to 3 and Back in row 5.
#include "e2e/Failures.h"
#include "e2e/GameRun.h"
#include "e2e/MenuInput.h"

#include <gtest/gtest.h>

namespace
{
using e2e::GameRun;

// Escape in the game, then the in-game menu's main page ready for the mouse.
const std::string kInGameMenu = std::string(e2e::kEscape) + R"(untillua GetPuzzle() == "Menus"
check nMenu == 2
untillua SendCommandInterface("IsMenuReady", "") == "1"
)";

// A click on the button of row `row`, then the page it opens ready.
std::string ClickRow(int row, const char* page)
{
    return e2e::Click(320, e2e::MenuRow(row)) + "frames 5\n" +
           (page ? std::string("untillua nMenuPage == ") + page +
                       " and SendCommandInterface(\"IsMenuReady\", \"\") == \"1\"\n"
                 : std::string());
}

TEST(InGameLoadTest, LoadFromTheInGameMenuGoesBackToThePlaceOfTheSave)
{
    std::string script = R"(timeout 10000
player 1
wait 800
moveto 320 127
click
untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
check SaveGame(1, "hall") == 0
log load: saved in the hall
lua GotoVillage()
untillua GetCurSceneName() == "Warp_1"
untillua IsTransitionRunning() == 0
lua g_Talked = 2
)";
    // The garden saved in slot 2 by the menu's Save page.
    script += kInGameMenu;
    script += ClickRow(3, "MENU_SAVE");
    script += ClickRow(2, nullptr);
    script += "until Menus: saved slot 2\n";
    script += "untillua SendCommandInterface(\"IsMenuReady\", \"\") == \"1\"\n";
    script += ClickRow(5, "MENU_MAIN");
    // Slot 1 loaded from the garden: back in the hall, as saved.
    script += ClickRow(2, "MENU_LOAD");
    script += ClickRow(1, nullptr);
    script += R"(until Menus: loaded slot 1
check g_Talked == 0
untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
check GetPuzzle() == ""
check g_Talked == 0
check g_Visits["Warp_1"] == nil
check g_Visits["Hall_1"] == 2
log load: slot 1 in the hall
lua GotoTower()
untillua GetCurSceneName() == "Tower_1"
untillua IsTransitionRunning() == 0
)";
    // Slot 2 loaded from the tower, the other level: back in the garden.
    script += kInGameMenu;
    script += ClickRow(2, "MENU_LOAD");
    script += ClickRow(2, nullptr);
    script += R"(until Menus: loaded slot 2
untillua GetCurSceneName() == "Warp_1"
untillua IsTransitionRunning() == 0
check GetCurLevelName() == "Village"
check GetPuzzle() == ""
check g_Talked == 2
check g_Visits["Warp_1"] == 2
check g_Visits["Hall_1"] == 1
check g_Visits["Tower_1"] == nil
log load: slot 2 in the garden
close
frames 300
log still running
)";

    GameRun run("in-game-load");
    ASSERT_EQ(run.Run(script, 40), 0) << run.Describe();
    for (const char* step : {"saved in the hall", "slot 1 in the hall", "slot 2 in the garden"})
        EXPECT_TRUE(run.LogHas(std::string("Input script: load: ") + step)) << step << "\n" << run.Describe();
    EXPECT_TRUE(std::filesystem::exists(run.Users() / "Profile1" / "Save.002"));
    EXPECT_FALSE(run.LogHas("Input script: still running"));
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}
} // namespace

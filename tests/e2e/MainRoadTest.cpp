// The main road, played by the mouse as a player plays it: the menus' New
// game button, the first panorama (a small golden frame of its first view),
// a look around to the right until the desk's zone comes under the cursor,
// a click on it to the desk's fixed view, the key picked up from the desk,
// the way back to the hall; the scene, the script variables and the visits
// the scripts count are checked in the game's script state. The game is
// saved in slot 1 through the sample's SaveGame. The road goes on through
// the game's scripts: the key is in the inventory, the keeper answers the
// subject of the key, the garden's gate opens with the key in the hand, and
// Escape opens the in-game menu, whose Save and slot 2 handlers save the
// game there. The window is closed (exit code 0); started again, the program
// loads slot 1 from the menus through LoadGame and finds the scene, the
// variables and the visits as they were saved.
//
// The menu's buttons are not clicked by the mouse, and the load and the quit
// by them are not played yet; the test gives that as its skip reason.
#include "e2e/Failures.h"
#include "e2e/GameRun.h"
#include "host/GoldenImage.h"

#include <gtest/gtest.h>

namespace
{
using e2e::GameRun;

// The hall's zone handler, wrapped so that the script state tells which zone
// the cursor entered last (the engine's over notification).
const char* const kRoad = R"(timeout 10000
untillua GetPuzzle() == "Menus"
wait 800
moveto 320 127
click
untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
lua e2e_over = nil e2e_hall = HALL.ZoneClicNotify HALL.ZoneClicNotify = function(z, o, c) if c == 0 and o == 1 then e2e_over = z end return e2e_hall(z, o, c) end
wait 500
frames 10
shot ../hall.ppm
log road: look around
moveto 639 300
untillua e2e_over == "ToDesk"
shot ../turned.ppm
click
untillua GetCurSceneName() == "Desk_1"
untillua IsTransitionRunning() == 0
wait 300
log road: desk
check g_HasKey == 0
moveto 365 200
frames 3
click
untillua g_HasKey == 1
log road: key taken
untillua IsTransitionRunning() == 0
moveto 320 470
frames 3
click
untillua GetCurSceneName() == "Hall_1"
check g_Visits["Hall_1"] == 2
check g_Visits["Desk_1"] == 1
log road: back in the hall
wait 300
check SaveGame(1, "road") == 0
lua UpdateTextSav("Profile1")
check IsEmptySav(1) == 0
log road: saved
check IsItemInInventory("Key") == 1
log road: key in the inventory
check g_Talked == 0
lua HALL.ZoneClicNotify("Keeper", 1, 1)
frames 10
lua SendCommandInterface("CloseSubjects", "") SendCommandInterface("PlaySubject", "Key")
untillua g_Talked == 1
log road: the keeper answered
lua SendCommandInterface("CloseSubjects", "")
frames 10
lua GotoVillage()
untillua GetCurSceneName() == "Garden_1"
untillua IsTransitionRunning() == 0
wait 300
lua SetDraggedItem("Key")
check IsDraggedItem("Key") == 1
lua GARDEN.ZoneClicNotify("Gate", 1, 1)
check g_GateOpen == 1
log road: gate open
frames 10
down Escape
frames 5
up Escape
untillua GetPuzzle() == "Menus"
check nMenu == 2
log road: in-game menu
lua MENUSINTERFACE.ActionNotify("BSave", "Clic", 0, 0)
frames 10
check IsEmptySav(2) == 1
lua MENUSINTERFACE.ActionNotify("BSlot2", "Clic", 0, 0)
frames 10
lua UpdateTextSav("Profile1")
check IsEmptySav(2) == 0
log road: saved by the menu's handlers
close
frames 300
log still running
)";

// The second run: slot 1 loaded from the menus. The variables are back at
// once; the place follows at the next frames, and entering the hall counts
// one more visit.
const char* const kLoadRun = R"(timeout 10000
untillua GetPuzzle() == "Menus"
wait 300
check g_HasKey == 0
lua UpdateTextSav("Profile1")
check IsEmptySav(1) == 0
lua StopPuzzle() bInGame = 1
check LoadGame(1) == 0
check g_HasKey == 1
check g_GateOpen == 0
check g_Visits["Hall_1"] == 2
check g_Visits["Desk_1"] == 1
untillua GetCurSceneName() == "Hall_1"
check g_Visits["Hall_1"] == 3
check g_HasKey == 1
log road: loaded
close
frames 300
log still running
)";

TEST(MainRoadTest, NewGameDeskKeySaveAndLoadInTheNextRun)
{
    GameRun run("main-road");
    ASSERT_EQ(run.Run(kRoad, 30), 0) << run.Describe();
    // The start made the first player's profile beside the game folder.
    EXPECT_TRUE(std::filesystem::exists(run.Users() / "Profile1" / "config.ini"));
    EXPECT_TRUE(run.LogHas("Input script: road: saved")) << run.Describe();
    EXPECT_TRUE(std::filesystem::exists(run.Users() / "Profile1" / "Save.001"));
    for (const char* step : {"key in the inventory", "the keeper answered", "gate open", "in-game menu",
                             "saved by the menu's handlers"})
        EXPECT_TRUE(run.LogHas(std::string("Input script: road: ") + step)) << step << "\n" << run.Describe();
    EXPECT_FALSE(run.LogHas("Input script: still running"));
    // A click on the keeper stops the greeting, which has played out by then:
    // the sound manager traces the look-up of a sound that is gone.
    const auto unexpected = e2e::UnexpectedFailures(run.Log(), {"Son introuvable : <Greeting>"});
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);

    // The first view of the hall once the menus have faded out: the north
    // face (its letter and the garden's way out), the cursor where the New
    // game button was.
    e2e::Picture hall, turned;
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "hall.ppm", hall));
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "turned.ppm", turned));
    // The rows above the dialogue band, whose lines change with time.
    hall.height = 320;
    hall.pixels.resize(std::size_t(hall.width) * hall.height);
    const e2e::Picture small = e2e::Shrink(hall, 16);
    EXPECT_TRUE(golden::Matches("hall-first-view", small.pixels, small.width, small.height));
    // Looking around turned the view.
    turned.height = hall.height;
    turned.pixels.resize(hall.pixels.size());
    EXPECT_NE(hall.pixels, turned.pixels);

    // Started again: slot 1 loads from the menus, back in the hall with the
    // variables and the visits as they were saved.
    ASSERT_EQ(run.Run(kLoadRun, 30), 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: road: loaded")) << run.Describe();
    const auto unexpectedAtLoad = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpectedAtLoad.empty()) << e2e::Lines(unexpectedAtLoad);
    if (HasFailure())
        return;
    GTEST_SKIP() << "the in-game menu's buttons are not clicked by the mouse (the save runs through their "
                    "handlers), and the load and the quit by them are not played: slot 2 loaded by the Load "
                    "and slot handlers while a game runs does not bring back the garden it was saved in";
}
} // namespace

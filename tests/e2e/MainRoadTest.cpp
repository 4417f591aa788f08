// The main road, played by the mouse as a player plays it: the menus' New
// game button, the first panorama (a small golden frame of its first view),
// a look around to the right until the desk's zone comes under the cursor,
// a click on it to the desk's fixed view, the key picked up from the desk,
// the way back to the hall; the scene, the script variables and the visits
// the scripts count are checked in the game's script state, and the window
// is closed (exit code 0).
//
// The rest of the road waits for the parts of the game that do not answer
// yet; the test lists them as its skip reason: the key in the inventory and
// used on the garden's gate, the keeper's dialogue, the in-game menu on
// Escape, the save in slot 1 (the sample makes no player folder, which the
// save-game manager needs), the quit by the menu's Quit button and its
// message box, and the second run that loads slot 1 and finds the same
// scene, inventory and variables.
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
moveto 300 215
click
untillua GetCurSceneName() == "Hall_1"
lua e2e_over = nil e2e_hall = HALL.ZoneClicNotify HALL.ZoneClicNotify = function(z, o, c) if c == 0 and o == 1 then e2e_over = z end return e2e_hall(z, o, c) end
wait 500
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
close
frames 300
log still running
)";

TEST(MainRoadTest, NewGameLookAroundDeskKeyAndBack)
{
    GameRun run("main-road");
    ASSERT_EQ(run.Run(kRoad, 30), 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: road: back in the hall")) << run.Describe();
    EXPECT_FALSE(run.LogHas("Input script: still running"));
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);

    // The first view of the hall: the north face (its letter and the
    // garden's way out), the cursor where the New game button was.
    e2e::Picture hall, turned;
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "hall.ppm", hall));
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "turned.ppm", turned));
    const e2e::Picture small = e2e::Shrink(hall, 16);
    EXPECT_TRUE(golden::Matches("hall-first-view", small.pixels, small.width, small.height));
    // Looking around turned the view.
    EXPECT_NE(hall.pixels, turned.pixels);

    GTEST_SKIP() << "the rest of the main road waits for the game: the key in the inventory and used on "
                    "the garden's gate, the keeper's dialogue, the in-game menu on Escape, the save in "
                    "slot 1 by the menu (no player folder is made), the quit by the menu, and the second "
                    "run that loads slot 1 by the menu";
}

// The save and the load of the road, through the game's save functions in
// place of the menu's buttons (which the sample cannot drive yet): the
// player's folder as an installed game with one player has it; the first
// run walks to the desk, takes the key, comes back to the hall and saves in
// slot 1; the second run loads slot 1 from the menus and finds the script
// variables and the visits as they were saved. The saved scene is the
// game's scripts' to go back to (the sample keeps no record of it yet):
// the skip reason says so.
const char* const kSaveRun = R"(timeout 10000
untillua GetPuzzle() == "Menus"
wait 800
moveto 300 215
click
untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
lua e2e_over = nil e2e_hall = HALL.ZoneClicNotify HALL.ZoneClicNotify = function(z, o, c) if c == 0 and o == 1 then e2e_over = z end return e2e_hall(z, o, c) end
wait 300
moveto 639 300
untillua e2e_over == "ToDesk"
click
untillua GetCurSceneName() == "Desk_1"
untillua IsTransitionRunning() == 0
wait 300
moveto 365 200
frames 3
click
untillua g_HasKey == 1
untillua IsTransitionRunning() == 0
moveto 320 470
frames 3
click
untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
wait 300
lua UpdateTextSav("Profile1")
check SaveGameSav(1, "road") == 0
lua UpdateTextSav("Profile1")
check IsEmptySav(1) == 0
log road: saved
close
frames 300
log still running
)";

const char* const kLoadRun = R"(timeout 10000
untillua GetPuzzle() == "Menus"
wait 300
check g_HasKey == 0
lua UpdateTextSav("Profile1")
check IsEmptySav(1) == 0
lua StopPuzzle() bInGame = 1
check RestaureGameSav(1) == 0
frames 5
check g_HasKey == 1
check g_GateOpen == 0
check g_Visits["Hall_1"] == 2
check g_Visits["Desk_1"] == 1
log road: loaded
close
frames 300
log still running
)";

TEST(MainRoadTest, SaveInSlotOneAndLoadItInTheNextRun)
{
    GameRun run("save-load");
    std::filesystem::create_directories(run.Users() / "Profile1");
    ASSERT_EQ(run.Run(kSaveRun, 30), 0) << run.Describe();
    ASSERT_TRUE(run.LogHas("Input script: road: saved")) << run.Describe();
    EXPECT_TRUE(std::filesystem::exists(run.Users() / "Profile1" / "Save.001"));

    ASSERT_EQ(run.Run(kLoadRun, 30), 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: road: loaded")) << run.Describe();
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
    if (!HasFailure())
        GTEST_SKIP() << "the variables came back; the saved scene and inventory wait for the sample's load "
                        "script (after the load no level is set up again)";
}
} // namespace

// Around the menus and the game's restart, played on the halcyte program.
// The in-game menus closed by a script before their opening ends (as a
// StopPuzzle or a load may): the player has the cursor on the screen, its
// zones answer and Escape opens the menus again. And the restart followed,
// in the same call, by a load or a new game, as an author's Restart button
// does: the game that goes on is the loaded one or the new one, with its
// state, its inventory and its place.
#include "e2e/Failures.h"
#include "e2e/GameRun.h"
#include "e2e/MenuInput.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using e2e::GameRun;

// New game from the menus, in the hall once its transition ends.
const char* const kNewGameInTheHall = R"(timeout 10000
player 1
)";
const char* const kInTheHall = R"(untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
wait 300
)";

// The hall's zone handler, wrapped once: e2e_over is the zone under the
// cursor, nil when none.
const char* const kWatchHall =
    "lua e2e_over = nil if HALL.e2e == nil then HALL.e2e = HALL.ZoneClicNotify HALL.ZoneClicNotify = "
    "function(z, o, c) if c == 0 then if o == 1 then e2e_over = z else e2e_over = nil end end "
    "return HALL.e2e(z, o, c) end end\n";

const u32 kBlack = 0x000000;
const u32 kWhite = 0xFFFFFF;

// Whether the picture shows the arrow cursor (sample/art: a black left edge
// 24 pixels high with white inside it) with its edge within `reach` pixels
// of (x, y).
bool ShowsTheArrow(const e2e::Picture& p, int x, int y, int reach)
{
    auto at = [&](int px, int py) -> u32
    {
        if (px < 0 || py < 0 || px >= static_cast<int>(p.width) || py >= static_cast<int>(p.height))
            return 0xFF000000u; // no colour of the picture
        return p.pixels[static_cast<std::size_t>(py) * p.width + static_cast<std::size_t>(px)];
    };
    for (int ey = y - reach; ey <= y + reach; ++ey)
        for (int ex = x - reach; ex <= x + reach; ++ex)
        {
            bool edge = true;
            for (int dy = 4; dy < 22 && edge; ++dy)
                edge = at(ex, ey + dy) == kBlack && at(ex + 1, ey + dy) == kWhite;
            if (edge)
                return true;
        }
    return false;
}

TEST(MenusClosedAndRestartTest, MenusClosedDuringTheirOpeningGiveTheCursorBack)
{
    std::string script = kNewGameInTheHall;
    script += e2e::MenuClick("", 0, "");
    script += kInTheHall;
    // The in-game menus, closed by a script at once.
    script += e2e::kEscape;
    script += R"(untillua GetPuzzle() == "Menus"
check SendCommandInterface("IsMenuReady", "") == "0"
lua StopPuzzle()
untillua GetPuzzle() == ""
untillua IsTransitionRunning() == 0
log closed: early
moveto 200 150
frames 10
shot ../cursor-here.ppm
moveto 440 330
frames 10
shot ../cursor-there.ppm
)";
    // The zones answer: the view turned to the keeper, who comes under it.
    script += kWatchHall;
    script += R"(moveto 500 240
frames 5
moveto 40 240
untillua e2e_over == "Keeper"
moveto 320 240
frames 10
log closed: zones
)";
    // Escape opens the menus again.
    script += e2e::kEscape;
    script += R"(untillua GetPuzzle() == "Menus"
log closed: escape
close
frames 300
log still running
)";

    GameRun run("menus-closed-early");
    ASSERT_EQ(run.Run(script, 40), 0) << run.Describe();
    for (const char* step : {"early", "zones", "escape"})
        EXPECT_TRUE(run.LogHas(std::string("Input script: closed: ") + step)) << step << "\n" << run.Describe();
    e2e::Picture here, there;
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "cursor-here.ppm", here));
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "cursor-there.ppm", there));
    EXPECT_TRUE(ShowsTheArrow(here, 200, 150, 40));
    EXPECT_FALSE(ShowsTheArrow(there, 200, 150, 40)) << "the hall itself shows no arrow there";
    EXPECT_TRUE(ShowsTheArrow(there, 440, 330, 40));
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}

// ReInitGame then, in the same call, LoadGame or a new game: the game that
// runs is that one, with its state, its inventory and its place; nothing of
// the restart comes after it.
TEST(MenusClosedAndRestartTest, ALoadOrANewGameAfterTheRestartIsTheGameThatRuns)
{
    std::string script = kNewGameInTheHall;
    script += e2e::MenuClick("", 0, "");
    script += kInTheHall;
    script += R"(lua SendCommandInterface("AddItemToInventory", "Key") g_HasKey = 1
check IsItemInInventory("Key") == 1
check SaveGame(1, "key") == 0
lua GotoVillage()
untillua GetCurSceneName() == "Warp_1"
untillua IsTransitionRunning() == 0
lua e2e_restart = ReInitGame() e2e_load = LoadGame(1)
check e2e_restart == 0 and e2e_load == 0
untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
frames 30
check g_Running == 1
check g_HasKey == 1
check IsItemInInventory("Key") == 1
check g_Visits["Hall_1"] == 2
check g_Visits["Warp_1"] == nil
log restart: loaded
lua e2e_restart = ReInitGame() bInGame = 1 NewGame()
check e2e_restart == 0
untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
frames 30
check g_Running == 1
check bInGame == 1
check g_HasKey == 0
check IsItemInInventory("Key") == 0
check g_Visits["Hall_1"] == 1
log restart: new game
close
frames 300
log still running
)";

    GameRun run("restart-then-load");
    ASSERT_EQ(run.Run(script, 40), 0) << run.Describe();
    for (const char* step : {"loaded", "new game"})
        EXPECT_TRUE(run.LogHas(std::string("Input script: restart: ") + step)) << step << "\n" << run.Describe();
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}
} // namespace

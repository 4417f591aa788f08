// What the game still points at after a script frees it: the scripts' own
// calls, in orders the sample's scripts never use. A spoken line whose
// decor's sound manager goes with a decor change or a level load; the key
// deleted while the Taken corner shows it; a list box of the menus deleted
// while they show it; the menus closed at once from their own update;
// the cursors' sprites deleted by their names. Each run goes on and ends
// with the exit code 0 (under the address sanitizer, a read of freed memory
// ends it at once with another code).
#include "e2e/GameRun.h"
#include "e2e/MenuInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace
{
using e2e::GameRun;

// A new game from the players' screen, in the hall once its transition ends.
const char* const kInTheHall = R"(timeout 15000
player 1
wait 300
lua StopPuzzle() bInGame = 1 NewGame()
untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
)";

// The player's skips (Space, the left button), then the end.
const char* const kSkipsAndEnd = R"(key Space
frames 5
click
frames 5
check SendCommandInterface("IsVoiceSilent", "") == "0"
log freed: done
close
frames 300
log still running
)";

const char* const kEnd = R"(log freed: done
close
frames 300
log still running
)";

struct FreedCase
{
    const char* name;
    std::string steps; // after kInTheHall
    // Sample scripts read loose from the game's folder, each with the
    // handlers appended: a script hears a notice only when the function
    // was there when it was created (the steps may then replace it).
    std::vector<std::pair<std::string, std::string>> loose = {};
};

void PrintTo(const FreedCase& c, std::ostream* out)
{
    *out << c.name;
}

class FreedObjectsTest : public ::testing::TestWithParam<FreedCase>
{
};

TEST_P(FreedObjectsTest, TheGameGoesOnAndEndsWithCodeZero)
{
    GameRun run(std::string("freed-") + GetParam().name);
    for (const auto& [file, extra] : GetParam().loose)
        run.MakeLoose(file, extra);
    const int code = run.Run(kInTheHall + GetParam().steps, 40);
    EXPECT_EQ(code, 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: freed: done")) << run.Describe();
    EXPECT_FALSE(run.LogHas("Input script: still running"));
}

INSTANTIATE_TEST_SUITE_P(
    Freed, FreedObjectsTest,
    ::testing::Values(
        // The keeper's line on the hall decor's manager, then the garden
        // (another decor of the level) before any StopDialog.
        FreedCase{"LineThenDecorChange", std::string(R"(check PlayDialog("Keeper", -1, 42, 255, 255, 200) == 0
check SendCommandInterface("IsVoiceSilent", "") == "0"
lua SetStateLevel("Village", "Garden", "Warp_1", "")
untillua GetCurSceneName() == "Warp_1"
)") + kSkipsAndEnd},
        // The same line, then the tower's level.
        FreedCase{"LineThenLevelLoad", std::string(R"(check PlayDialog("Keeper", -1, 44, 255, 255, 200) == 0
lua GotoTower()
untillua GetCurLevelName() == "Tower"
untillua IsTransitionRunning() == 0
)") + kSkipsAndEnd},
        // The key taken and shown in the Taken corner, deleted there; then
        // shown again once deleted.
        FreedCase{"TakenKeyDeleted", std::string(R"(lua TakeKey()
lua SendCommandInterface("DisplayTakenObject", "")
frames 10
lua DestroyItemByName("Key")
moveto 60 60
frames 10
lua SendCommandInterface("DisplayTakenObject", "")
frames 10
)") + kEnd},
        // The in-game menus: a list box of theirs deleted while they show it.
        FreedCase{"MenusListDeleted",
                  std::string(e2e::kEscape) + e2e::kMenuReady +
                      R"(lua SendCommandInterface("AddList", "Liste Spr\\arrow.spr 0 100 100 300 200")
frames 5
check DestroyItemByName("LST_Liste") == 0
moveto 150 150
frames 10
)" + kEnd},
        // The in-game menus closed at once from their own update: back in
        // the hall.
        FreedCase{"MenusClosedFromTheirUpdate", std::string(e2e::kEscape) + e2e::kMenuReady +
                                                    R"(lua MENUSINTERFACE.Update = function(t) StopPuzzleIm() return 1 end
untillua GetPuzzle() == ""
frames 20
check GetCurSceneName() == "Hall_1"
)" + kEnd},
        // The same, and opened again by that update: the new menus come up
        // while the closed ones are still inside their call, and go as any.
        FreedCase{"MenusClosedAndOpenedAgainFromTheirUpdate",
                  std::string(e2e::kEscape) + e2e::kMenuReady +
                      R"(lua MENUSINTERFACE.Update = function(t) MENUSINTERFACE.Update = nil StopPuzzleIm() StartPuzzle("Menus") return 1 end
untillua GetPuzzle() == "Menus"
frames 30
lua StopPuzzle()
untillua GetPuzzle() == ""
frames 20
)" + kEnd},
        // The keeper's line, then the menus over the game: the tower's level
        // loaded from them takes the line's manager while the game's
        // interface is not the current one; back in the game, the skips.
        FreedCase{"LineThenLevelLoadUnderTheMenus", std::string(R"(check PlayDialog("Keeper", -1, 42, 255, 255, 200) == 0
lua StartPuzzle("Menus")
untillua GetPuzzle() == "Menus"
frames 30
lua GotoTower()
untillua GetCurLevelName() == "Tower"
lua StopPuzzle()
untillua GetPuzzle() == ""
frames 30
)") + kSkipsAndEnd},
        // The key shown in the Taken corner, deleted while the menus are
        // the current interface; back in the game, the corner again.
        FreedCase{"TakenKeyDeletedUnderTheMenus", std::string(R"(lua TakeKey()
lua SendCommandInterface("DisplayTakenObject", "")
frames 10
)") + e2e::kEscape + e2e::kMenuReady + R"(lua DestroyItemByName("Key")
lua StopPuzzle()
untillua GetPuzzle() == ""
moveto 60 60
frames 10
lua SendCommandInterface("DisplayTakenObject", "")
frames 10
)" + kEnd},
        // The game restarted from the click on the way to the garden: the
        // zone, its scene and the decor's sounds go with the restart's
        // second half, which waits for the next frame; the way to the garden
        // that the handler answered for after ReInitGame is taken after the
        // restart. Then a new game again.
        FreedCase{"RestartFromAZonesClick", std::string(R"(lua HALL.e2e = HALL.ZoneClicNotify HALL.ZoneClicNotify = function(z, o, c) if c == 1 and z == "ToGarden" then e2e_restart = ReInitGame() return 1 end if c == 0 then if o == 1 then e2e_over = z else e2e_over = nil end end return HALL.e2e(z, o, c) end
moveto 500 240
frames 5
moveto 610 240
untillua e2e_over == "ToGarden"
click
untillua e2e_restart == 0
check g_Running == 0
untillua GetCurSceneName() == "Warp_1"
lua StopPuzzle() bInGame = 1 NewGame()
untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
)") + kEnd},
        // A line of no retort announced at once while the menus run, the
        // first handler closing them: the menus' interface goes before the
        // second handler is looked for.
        FreedCase{"ImmediateLineEndClosesTheMenus",
                  std::string(e2e::kEscape) + e2e::kMenuReady +
                      R"(lua e2e_heard = 0 HALL.SoundNotify = function(n, r, e, k) if n == "-1" then e2e_heard = e2e_heard + 1 StopPuzzleIm() end end
check PlayDialog("Keeper", -1, -1, 255, 255, 255) == 0
untillua GetPuzzle() == ""
frames 20
check e2e_heard == 1
check GetCurSceneName() == "Hall_1"
)" + kEnd,
                  {{"Scp\\Hall.scp", "function HALL.SoundNotify(n, r, e, k) end"},
                   {"scp\\MenusInterface.scp", "function MENUSINTERFACE.SoundNotify(n, r, e, k) end"}}},
        // The in-game interface's own sounds, stopped at start-up by the
        // menu's building (StopAllSounds), restart the game from their end
        // notice: the interface's sound manager goes with the restart's
        // reload, at the next frame. Then the usual way into the hall.
        FreedCase{"RestartFromTheInterfacesSoundAtStartUp", std::string(R"(check e2e_restarts == 2
)") + kEnd,
                  {{"Scp\\Interface.scp", R"(function INTERFACE.SoundNotify(n, r, e, k)
	if e2e_restarts == nil then e2e_restarts = 0 end
	if e2e_restarts < 2 then e2e_restarts = e2e_restarts + 1 ReInitGame() end
end)"}}},
        // The cursor's own sprite deleting itself from its notice, then set
        // again.
        FreedCase{"CursorSpriteDeletedFromItsNotice",
                  std::string(e2e::kEscape) + e2e::kMenuReady +
                      R"(lua e2e_gone = 0 MENUSINTERFACE.SpriteNotify = function(n, o, c) if n == "Spr\\arrow.spr" and e2e_gone == 0 then e2e_gone = DestroyItemByName(n) + 1 end end
lua SetScriptItem("Spr\\arrow.spr", GetCurScript()) SetNotifyItem("Spr\\arrow.spr", GetMenuPtr(), 1)
moveto 200 200
untillua e2e_gone == 1
moveto 300 300
frames 10
lua SetCursor(CUR_ARROW, "Spr\\arrow.spr")
moveto 200 250
frames 10
)" + kEnd,
                  {{"scp\\MenusInterface.scp", "function MENUSINTERFACE.SpriteNotify(n, o, c) end"}}},
        // The cursors' sprites deleted by their names, the mouse moving;
        // then set again.
        FreedCase{"CursorSpritesDeleted", std::string(R"(lua DestroyItemByName("Spr\\arrow.spr")
lua DestroyItemByName("Spr\\hand.spr")
moveto 200 200
frames 10
moveto 400 300
frames 10
lua SetCursor(CUR_ARROW, "Spr\\arrow.spr")
frames 10
)") + kEnd}),
    [](const ::testing::TestParamInfo<FreedCase>& info) { return std::string(info.param.name); });
} // namespace

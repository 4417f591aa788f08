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

#include <string>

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

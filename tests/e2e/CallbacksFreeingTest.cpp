// Every place the engine calls into a script, against every script function
// that frees, replaces or reloads something: an author's handler may call
// any of them from any notice, and the engine must neither free the object
// whose code is still on the stack nor touch it after the call returns.
//
// The sample game's own scripts are copied as loose files (listed again in
// the copy's Install.ins, after the archive's entries, so that the loose
// copy is read) with hooks appended: each hook calls PairAt(road, caller)
// with its road's name, which runs the freeing function that the input
// script armed for that road, once. One program run per group of a few
// roads (each run well inside the suite's two minutes a test on a loaded
// machine): their pairs in sequence, each introduced by "pair: <road> x <function>" in the trace,
// the road's trigger, the state the function should leave (waited for),
// and a new game from the hall before the next pair. Each run ends with
// "log ...: done", "close" and the exit code 0 (under the address
// sanitizer, a read of freed memory ends it at once with another code).
#include "e2e/GameRun.h"
#include "e2e/MenuInput.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace
{
using e2e::GameRun;

// The harness, appended to the start script (which ReInitGame runs again:
// the armed pair is spent before that).
const char* const kHarness = R"(
-- Pairs of a notice and a freeing function: PairArm(road, name, run) arms
-- `run` for the next notice of `road` (a hook's name); the hook calls
-- PairAt(road, caller), which runs it once, traced under the pair's `name`.
PAIR = { road = "", name = "", run = nil }

-- 1 in the saves that the runs load (kStart), 0 in the game.
g_PairMark = 0
AddVariableSav("g_PairMark")

function PairArm(road, name, run)
	PAIR.road = road
	PAIR.name = name
	PAIR.run = run
end

-- 1 while the game is where each pair starts: the hall of a game that runs.
function PairInPlace()
	if GetCurLevelName() == "Village" and GetCurSceneName() == "Hall_1" and g_Running == 1 then
		return 1
	end
	return 0
end

function PairAt(road, caller)
	if PAIR.road ~= road then
		return 0
	end
	local name = PAIR.name
	local run = PAIR.run
	PAIR.road = ""
	PAIR.run = nil
	Log("pair run: " .. name)
	run(caller)
	Log("pair back: " .. name)
	return 1
end
)";

// A sample script copied loose with hooks appended.
struct LooseScript
{
    const char* name; // as Install.ins names it
    const char* hooks;
};

const LooseScript kLooseScripts[] = {
    {"Scp\\Global.scp", kHarness},
    {"Scp\\Hall.scp", R"(
HALL.PairZone = HALL.ZoneClicNotify
function HALL.ZoneClicNotify(zone, over, clic)
	local original = HALL.PairZone
	if clic == 1 then
		PairAt("zone click", zone)
	elseif over == 1 then
		PairAt("zone over", zone)
	else
		PairAt("zone leave", zone)
	end
	return original(zone, over, clic)
end

HALL.PairAction = HALL.ActionNotify
function HALL.ActionNotify(item, action, value1, value2)
	local original = HALL.PairAction
	if action == "End" then
		PairAt("video end", item)
	elseif action == "LeaveGame" then
		PairAt("leave game", item)
	else
		PairAt("scene action", item)
	end
	return original(item, action, value1, value2)
end

function HALL.SoundNotify(sound, restarted, ended, category)
	if ended == 1 then
		PairAt("scene sound end", sound)
	end
end

function HALL.UnInitialize()
	PairAt("scene uninitialize", "Hall_1")
	return 1
end
)"},
    {"Scp\\Interface.scp", R"(
INTERFACE.PairUpdate = INTERFACE.Update
function INTERFACE.Update(time)
	local original = INTERFACE.PairUpdate
	PairAt("interface update", "")
	return original(time)
end

INTERFACE.PairAction = INTERFACE.ActionNotify
function INTERFACE.ActionNotify(item, action, value1, value2)
	local original = INTERFACE.PairAction
	PairAt("interface action", item)
	return original(item, action, value1, value2)
end

function INTERFACE.SoundNotify(sound, restarted, ended, category)
	if ended == 1 then
		PairAt("interface sound end", sound)
	end
end
)"},
    {"scp\\BUILDMENU.scp", R"(
function BUILDMENU.SpriteNotify(sprite, over, clic)
	if over == 1 then
		PairAt("sprite over", sprite)
	end
end
)"},
    {"scp\\Menus.scp", R"(
MENUS.PairInitialize = MENUS.Initialize
function MENUS.Initialize()
	local original = MENUS.PairInitialize
	local result = original()
	PairAt("module start", "Menus")
	return result
end

function MENUS.UnInitialize()
	PairAt("module stop", "Menus")
	return 1
end

)"},
    {"scp\\MenusInterface.scp", R"(
function MENUSINTERFACE.Update(time)
	PairAt("module update", "Menus")
	return 1
end

function MENUSINTERFACE.SoundNotify(sound, restarted, ended, category)
	if ended == 1 then
		PairAt("menus sound end", sound)
	end
end

MENUSINTERFACE.PairAction = MENUSINTERFACE.ActionNotify
function MENUSINTERFACE.ActionNotify(widget, event, value1, value2)
	local original = MENUSINTERFACE.PairAction
	if event == "Clic" then
		PairAt("menu command", widget)
	end
	return original(widget, event, value1, value2)
end
)"},
    {"Scp\\Desk.scp", R"(
DESK.PairInitialize = DESK.Initialize
function DESK.Initialize()
	local original = DESK.PairInitialize
	local result = original()
	PairAt("scene initialize", "Desk_1")
	return result
end
)"},
    {"scp\\savearrays.scp", R"(
PairSaveArray = SaveGlobalArray
function SaveGlobalArray(file, name)
	local original = PairSaveArray
	PairAt("save hook", name)
	return original(file, name)
end

PairLoadArray = LoadGlobalArray
function LoadGlobalArray(file)
	local original = PairLoadArray
	PairAt("load hook", "")
	return original(file)
end
)"},
};

// Every loose copy made in the run's game folder.
void MakeLooseScripts(GameRun& run)
{
    for (const LooseScript& script : kLooseScripts)
        run.MakeLoose(script.name, script.hooks);
}

// A new game from the players' screen; slot 1 and the quick save made in
// the desk (their loads go back there); then the hall, its transition over,
// the cursor off the zones.
const char* const kStart = R"(timeout 15000
player 1
wait 300
lua StopPuzzle() bInGame = 1 NewGame()
untillua GetCurSceneName() == "Hall_1"
lua SetStateLevel("Village", "Desk", "Desk_1", "")
untillua GetCurSceneName() == "Desk_1"
untillua IsTransitionRunning() == 0
lua g_PairMark = 1
check SaveGame(1, "Desk") == 0
check QuickSaveSav() == 0
lua g_PairMark = 0 NewGame()
untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
moveto 500 240
frames 5
)";

// Back to a known state after a pair: nothing armed, no conversation, no
// screen, no engine menu, the cursors as the start script sets them and notifying nobody, the
// game's cursor shown (a restart asked from the menus' command, whose
// handler then opens the menus again, leaves it hidden, and Escape with
// it), a new game in the hall (unless `keep` and the game is still there),
// the cursor off the zones.
std::string BackInTheHall(bool keep)
{
    return std::string(
               R"(lua PairArm("", "", nil) SendCommandInterface("CancelRunningDialog", "") StopPuzzle() DisplayMenu(0) CloseMessageBox() ShowCursor(1)
lua SetNotifyItem("Spr\\arrow.spr", GetMenuPtr(), 0) SetCursor(0, "Spr\\arrow.spr") SetCursor(CUR_ARROW, "Spr\\arrow.spr") SetCursor(CUR_SCREEN, "Spr\\arrow.spr")
untillua GetPuzzle() == ""
lua if )") +
           (keep ? "PairInPlace() == 0" : "1") +
           R"( then bInGame = 1 NewGame() end
lua g_PairMark = 0
untillua GetCurSceneName() == "Hall_1"
untillua GetCurLevelName() == "Village"
untillua IsTransitionRunning() == 0
moveto 500 240
frames 5
)";
}

// A freeing function: its name in the trace, the Lua body of the armed
// function (`caller` is the notice's object: zone, sound, sprite, widget),
// and the state it should leave, waited for.
struct Freeing
{
    const char* name;
    const char* body;
    const char* state;
    // The game in the hall is left fit for the next pair once the
    // conversation, the screens, the engine menu, the message box, the
    // cursors and g_PairMark are reset (a save's variables, restored, do
    // not matter to the pairs).
    bool keepsTheGame = false;
};

// The start script runs again: g_Running is 0 until a game starts.
const Freeing kReInitGame{"ReInitGame", "ReInitGame()", "g_Running == 0"};
const Freeing kDecorChange{"SetStateLevel", R"(SetStateLevel("Village", "Garden", "Warp_1", ""))",
                           R"(GetCurSceneName() == "Warp_1")"};
const Freeing kGotoTower{"GotoTower", "GotoTower()", R"(GetCurLevelName() == "Tower")"};
const Freeing kDestroyLevel{"DestroyLevel", R"(DestroyLevel("Village"))", "GetCurLevelName() == nil"};
const Freeing kDestroyAllLevel{"DestroyAllLevel", "DestroyAllLevel()", "GetCurLevelName() == nil"};
const Freeing kStopPuzzleIm{"StopPuzzleIm", "StopPuzzleIm()", R"(GetPuzzle() == "")", true};
const Freeing kStopPuzzle{"StopPuzzle", "StopPuzzle()", R"(GetPuzzle() == "")", true};
// The music that NewGame starts.
// (A second DestroySnd finds nothing of it.)
const Freeing kDestroyTheme{"DestroySnd", R"(DestroySnd("Theme"))", R"(DestroySnd("Theme") == -1)"};
// The engine's menu over everything (BUILDMENU's page): nothing of the
// script state tells; the next pair's new game under it (DisplayMenu(0)
// first) shows the game went on.
const Freeing kDisplayMenu{"DisplayMenu", "DisplayMenu(1)", "1", true};
const Freeing kCloseMessageBox{"CloseMessageBox", "CloseMessageBox()", "1", true};
// Slot 1 and the quick save were made in the desk with g_PairMark 1
// (kStart); LoadGame goes back there too.
const Freeing kLoadGame{"LoadGame", "LoadGame(1)", R"(GetCurSceneName() == "Desk_1" and g_PairMark == 1)"};
const Freeing kRestaureGameSav{"RestaureGameSav", "RestaureGameSav(1)", "g_PairMark == 1", true};
const Freeing kQuickLoadSav{"QuickLoadSav", "QuickLoadSav()", "g_PairMark == 1", true};
// The notice's own object: the click's sound that ended, the cursor's
// sprite.
const Freeing kDestroyCallerSound{"DestroySnd of the caller", "DestroySnd(caller)",
                                  R"(DestroySnd("Click") == -1)"};
const Freeing kDestroyItemByNameCaller{"DestroyItemByName of the caller", "DestroyItemByName(caller)",
                                       R"(DestroyItemByName("Spr\\arrow.spr") == -1)", true};
const Freeing kDestroyItemCaller{"DestroyItem of the caller", "DestroyItem(PairItem)",
                                 R"(DestroyItemByName("Spr\\arrow.spr") == -1)", true};

// What every road is paired with.
std::vector<Freeing> Everything(std::vector<Freeing> more = {})
{
    std::vector<Freeing> all = {kReInitGame,      kDecorChange,     kGotoTower,  kDestroyLevel,
                                kDestroyAllLevel, kStopPuzzleIm,    kStopPuzzle, kDestroyTheme,
                                kDisplayMenu,     kCloseMessageBox, kLoadGame,   kRestaureGameSav,
                                kQuickLoadSav};
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// `all` with the entries of `by` in place of those of their names: a road
// whose own work, after the notice, leaves another state.
std::vector<Freeing> Replaced(std::vector<Freeing> all, const std::vector<Freeing>& by)
{
    for (Freeing& f : all)
        for (const Freeing& b : by)
            if (std::string(f.name) == b.name)
                f = b;
    return all;
}

const char* const kInTheDesk = R"(GetCurSceneName() == "Desk_1")";
const char* const kMenusShown = R"(GetPuzzle() == "Menus")";

// A callback road: its name (the hooks' PairAt), what the input script does
// before arming (`setup`), and the trigger that makes the engine call it.
struct Road
{
    const char* name;
    const char* hook; // the hooks' PairAt road
    std::string setup;
    std::string trigger;
    std::vector<Freeing> functions;
};

// Roads run in one program, one after the other.
struct Group
{
    const char* name;
    std::vector<Road> roads;
};

void PrintTo(const Group& group, std::ostream* out)
{
    *out << group.name;
}

std::string PairSteps(const Road& road, const Freeing& f)
{
    const std::string pair = std::string(road.name) + " x " + f.name;
    return "log pair: " + pair + "\n" + road.setup + "lua PairArm(\"" + road.hook + "\", \"" + pair +
           "\", function(caller) " + f.body + " end)\n" + road.trigger + "until pair back: " + pair +
           "\nframes 5\nuntillua " + f.state + "\n" + BackInTheHall(f.keepsTheGame);
}

// The last "pair:" line of the trace, for a failure message.
std::string LastPair(const GameRun& run)
{
    const auto lines = run.LogLines("Input script: pair: ");
    return lines.empty() ? std::string("(before the first pair)") : lines.back();
}

class CallbacksFreeingTest : public ::testing::TestWithParam<Group>
{
};

TEST_P(CallbacksFreeingTest, EachPairLeavesItsStateAndTheGameEndsWithCodeZero)
{
    const Group& group = GetParam();
    GameRun run(std::string("callbacks-") + group.name);
    MakeLooseScripts(run);
    if (HasFatalFailure())
        return;
    std::string script = kStart;
    std::size_t pairs = 0;
    for (const Road& road : group.roads)
        for (const Freeing& f : road.functions)
            script += PairSteps(road, f), ++pairs;
    script += "log pairs: done\nclose\nframes 300\nlog still running\n";
    // The start, then a few seconds a pair at most on the sanitizer's build
    // on a loaded machine (about one on the plain build).
    const int code = run.Run(script, 60 + 4 * static_cast<int>(pairs));
    EXPECT_EQ(code, 0) << "last " << LastPair(run) << "\n" << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: pairs: done")) << "last " << LastPair(run) << "\n"
                                                         << run.Describe();
    EXPECT_FALSE(run.LogHas("Input script: still running"));
}

// The in-game menus open over the game; their buttons ready for a click
// (a moment more: kMenuReady).
const std::string kMenusOpen = std::string(e2e::kEscape) + "untillua GetPuzzle() == \"Menus\"\n" +
                               "untillua SendCommandInterface(\"IsMenuReady\", \"\") == \"1\"\n";
const std::string kMenusReady = std::string(e2e::kEscape) + e2e::kMenuReady;

// The cursor's arrow (a sprite item named after its file) notifying the
// engine menu's script, which GetCurScript answers in the game; PairItem is
// the item itself (CreateSprItem gives the item of that name).
const char* const kArrowNotifies =
    R"(lua PairItem = CreateSprItem("Spr\\arrow.spr", "Spr\\arrow.spr", 0, 0, 0, 1) SetScriptItem("Spr\\arrow.spr", GetCurScript()) SetNotifyItem("Spr\\arrow.spr", GetMenuPtr(), 1)
)";

// The keeper's line on the hall decor's sound manager, cut short.
const char* const kLineSkipped = R"(lua PlayDialog("Keeper", -1, 42, 255, 255, 200)
frames 10
key Space
)";

// Left out, as no author reaches them on the sample: timers (the script
// functions have none); a level's own Initialize and UnInitialize (the
// sample's levels have no script); the garden's bird (a sprite world whose
// glides are random: no input script can wait for it under the cursor).
// DestroyItem and DestroyItemByName are paired only where the caller is a
// run-time item (the cursor's sprite): the scene's zones are not, and those
// functions leave them alone. UnloadSound and StopAllSounds have no script
// function of their own: DestroySnd stands for the first, DisplayMenu (whose
// page building stops every sound) for the second.
INSTANTIATE_TEST_SUITE_P(
    Roads, CallbacksFreeingTest,
    ::testing::Values(
        Group{"Zones",
              {Road{"zone over", "zone over", "", "moveto 320 240\nframes 5\n", Everything()},
               Road{"zone click", "zone click", "", "moveto 320 240\nframes 3\nclick\n", Everything()},
               Road{"zone leave", "zone leave", "moveto 320 240\nframes 5\n", "moveto 500 240\nframes 5\n",
                    Everything()},
               Road{"cursor sprite", "sprite over", kArrowNotifies, "frames 3\n",
                    Everything({kDestroyItemByNameCaller, kDestroyItemCaller})}}},
        Group{"ScenesAndSaves",
              {Road{"scene initialize", "scene initialize", "",
                    "lua SetStateLevel(\"Village\", \"Desk\", \"Desk_1\", \"\")\n", Everything()},
               Road{"scene uninitialize", "scene uninitialize", "",
                    "lua SetStateLevel(\"Village\", \"Desk\", \"Desk_1\", \"\")\n", Everything()},
               Road{"save hook", "save hook", "", "lua SaveGame(2, \"Pair\")\n", Everything()},
               // LoadGame goes on to the saved place (the desk, its level loaded
               // again) once the hook returns: its requests come after the hook's.
               Road{"load hook", "load hook", "", "lua LoadGame(1)\n",
                    Replaced(Everything(), {{"SetStateLevel", kDecorChange.body, kInTheDesk},
                                            {"GotoTower", kGotoTower.body, kInTheDesk},
                                            {"DestroyLevel", kDestroyLevel.body, kInTheDesk},
                                            {"DestroyAllLevel", kDestroyAllLevel.body, kInTheDesk}})}}},
        Group{"LinesEnding",
              {Road{"line end to the scene", "scene sound end", "", kLineSkipped, Everything()},
               Road{"line end to the interface", "interface sound end", "", kLineSkipped, Everything()}}},
        Group{"LinesAtOnceInTheGame",
              {Road{"line at once to the scene", "scene sound end", "",
                    "lua PlayDialog(\"Keeper\", -1, -1, 255, 255, 200)\n", Everything()},
               Road{"line at once to the interface", "interface sound end", "",
                    "lua PlayDialog(\"Keeper\", -1, -1, 255, 255, 200)\n", Everything()}}},
        // The menus current: the line's end goes first to the hall decor's
        // sound manager's script (the scene's), then to the menus' interface.
        Group{"LinesAtOnceUnderTheMenus",
              {Road{"line at once under the menus to the scene", "scene sound end", kMenusOpen,
                    "lua PlayDialog(\"Keeper\", -1, -1, 255, 255, 200)\n", Everything()},
               Road{"line at once under the menus to their interface", "menus sound end", kMenusOpen,
                    "lua PlayDialog(\"Keeper\", -1, -1, 255, 255, 200)\n", Everything()}}},
        Group{"SoundsVideosAndActions",
              {Road{"sound end", "interface sound end", "", "lua Sound(\"Click\", 1)\n",
                    Everything({kDestroyCallerSound})},
               Road{"video end", "video end", "",
                    "lua StartVideo(\"vid\\\\film.hnm\", \"\")\nuntillua IsVideoPlaying() == 1\nframes "
                    "5\nkey Space\n",
                    Everything()},
               Road{"subject start", "scene action", "lua DialogKeeper()\n",
                    "lua SendCommandInterface(\"PlaySubjectId\", \"41\")\n", Everything()},
               Road{"action queue", "interface action", "", "lua ChangeCursor(CUR_HAND)\n", Everything()}}},
        Group{"InterfaceAndEscape",
              {Road{"interface update", "interface update", "", "frames 3\n", Everything()},
               // Escape: the in-game interface tells the scene ("LeaveGame") at
               // once, then opens the menus, which a close from the notice
               // does not reach.
               Road{"leave game", "leave game", "", e2e::kEscape,
                    Replaced(Everything(), {{"StopPuzzleIm", kStopPuzzleIm.body, kMenusShown, true},
                                            {"StopPuzzle", kStopPuzzle.body, kMenusShown, true}})}}},
        Group{"MenuCommandAndModuleStart",
              {Road{"menu command", "menu command", kMenusReady, e2e::Click(320, e2e::MenuRow(4)),
                    Everything()},
               Road{"module start", "module start", "", "lua OpenMenus()\n", Everything()}}},
        Group{"ModuleUpdate",
              {Road{"module update", "module update", kMenusOpen, "frames 3\n", Everything()}}},
        Group{"ModuleStop",
              {Road{"module stop", "module stop", kMenusOpen, "lua StopPuzzle()\n", Everything()}}}),
    [](const ::testing::TestParamInfo<Group>& info) { return std::string(info.param.name); });
} // namespace

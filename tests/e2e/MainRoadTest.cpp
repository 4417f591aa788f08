// The main road, played by the mouse and the keyboard as a player plays it.
// First run: the second player's line on the players' screen that the game
// opens on (a new player: the profile's folder is made), New game,
// the first panorama (a small golden frame of its first view), a look
// around to the right until the desk's zone comes under the cursor, a click
// on it to the desk's fixed view, the key picked up from the desk, the way
// back to the hall, a look to the left to the keeper, a click on him, a
// click on the subject of the key in the dialogue band and, once he has
// answered, on Goodbye; Escape to the in-game menu, Save and slot 1's
// button, Back and Resume; a look to the right to the garden's way out, a
// click to the garden, a look to the gate, the right button to open the
// inventory bar, a click on the key's slot to take it into the hand, a click
// on the gate with it; Escape, Quit and the message box's Yes: the program
// ends with code 0. Second run: the second player again, Load and slot
// 1's button; the hall is back with the key in the inventory, the
// script variables and the visits as they were saved, and the loaded key
// opens the gate. Two more small golden frames: the profiles screen and the
// quit message box over the in-game menu.
//
// Lua lines only check the game's state, and wrap the scenes' zone handlers
// so that the script state tells which zone the cursor is over (the engine's
// over notification): the player sees that on the screen.
#include "e2e/Failures.h"
#include "e2e/GameRun.h"
#include "e2e/MenuInput.h"
#include "host/GoldenImage.h"

#include <gtest/gtest.h>

namespace
{
using e2e::Click;
using e2e::GameRun;
using e2e::kEscape;
using e2e::kMenuReady;
using e2e::MenuClick;
using e2e::MenuRow;

// Screen positions, in pixels of the game's 640 by 480 screen.
// - The menus' buttons (sample/Scp/Menus.scp: left edge 352, top 180 + 52 x
//   row of a 1024 by 768 screen, sprite 200 by 28 of the screen's pixels):
//   x 320, y 127 + 32.5 x row. The main page without a game: New game 0,
//   Load 1, Players 7; with a game behind it: Resume 0, Save 3, Quit 10.
//   The slots' pages: slot 1 on row 1, Back on row 5.
// - The profiles screen's names (src/game/ProfilesScreen.cpp: left 0.31125,
//   top 0.358333 + 0.1 x row, 0.34625 by 0.083 of the screen): the second
//   player at (310, 240).
// - The dialogue band's list (font 1, centred from design y 609): the key's
//   subject at (320, 391), Goodbye at (320, 433).
// - The inventory bar's first slot (src/game/MainInterface.cpp: x 0.1895,
//   y 0.8854, 64 by 64 design pixels): (141, 445).
// - The quit message box's Yes (sprite I_popup_H centred, its first button
//   at the bottom left): (254, 310).
// - The desk's key (sample/Scp/Desk.scp, zone KeySpot) at (365, 200), its
//   way back (zone Back) at (320, 470).
// - The panorama turns while the cursor is out of the middle 80 % of the
//   screen, the faster the further out: x 40 turns left and x 590 or 610
//   right, slowly enough for a zone to pass under the cursor.

// The hall's and the garden's zone handlers, wrapped once: e2e_over is the
// zone under the cursor, nil when none.
const char* const kWatchHall =
    "lua e2e_over = nil if HALL.e2e == nil then HALL.e2e = HALL.ZoneClicNotify HALL.ZoneClicNotify = "
    "function(z, o, c) if c == 0 then if o == 1 then e2e_over = z else e2e_over = nil end end "
    "return HALL.e2e(z, o, c) end end\n";
const char* const kWatchGarden =
    "lua e2e_over = nil if GARDEN.e2e == nil then GARDEN.e2e = GARDEN.ZoneClicNotify GARDEN.ZoneClicNotify = "
    "function(z, o, c) if c == 0 then if o == 1 then e2e_over = z else e2e_over = nil end end "
    "return GARDEN.e2e(z, o, c) end end\n";

// In the hall: the view turned to the keeper, a click on him, then on the
// key's subject in the list.
std::string KeepersKeySubject()
{
    return std::string(kWatchHall) + R"(wait 300
moveto 40 240
untillua e2e_over == "Keeper"
click
frames 20
)" + Click(320, 391);
}

// The players' screen the game opens on, after its opening videos: the
// second player chosen.
const char* const kSecondPlayer = R"(untillua GetPuzzle() == "Profiles"
wait 300
moveto 310 240
frames 5
shot ../profiles.ppm
click
untillua SendCommand("GetProfile", "") == "Profile2"
)";

// Each run's start: the players' screen, the second player chosen, then
// the menus.
std::string SecondPlayerChosen()
{
    return std::string("timeout 10000\n") + e2e::kOpeningVideosOver + kSecondPlayer + kMenuReady;
}

// From the hall to the garden, the key taken from the bar and used on the
// gate. `hallLook` and `gardenLook` are where the cursor waits for the way
// out and for the gate: the middle of the screen when the view faces them,
// the right side (the view turning) when they are to the right.
std::string KeyOnTheGate(const char* hallLook, const char* gardenLook)
{
    // The cursor leaves the zones in the middle first: the watch only hears
    // of a zone that the cursor enters.
    std::string s = kWatchHall;
    s += "moveto 500 240\nframes 5\n";
    s += std::string("moveto ") + hallLook + "\n";
    s += R"(untillua e2e_over == "ToGarden"
click
untillua GetCurSceneName() == "Warp_1"
moveto 320 240
untillua IsTransitionRunning() == 0
)";
    s += kWatchGarden;
    s += "wait 300\nmoveto 500 240\nframes 5\n";
    s += std::string("moveto ") + gardenLook + "\n";
    s += R"(untillua e2e_over == "Gate"
click right
wait 800
moveto 141 445
frames 3
click
untillua IsDraggedItem("Key") == 1
log road: key in hand
)";
    s += std::string("moveto ") + gardenLook + "\n";
    s += R"(untillua e2e_over == "Gate"
click
untillua g_GateOpen == 1
log road: gate open
)";
    return s;
}

std::string RoadScript()
{
    std::string s = SecondPlayerChosen();
    s += R"(log road: player chosen
moveto 320 127
click
untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
)";
    s += kWatchHall;
    s += R"(wait 500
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
)" + Click(365, 200) +
         R"(untillua g_HasKey == 1
log road: key taken
untillua IsTransitionRunning() == 0
)" + Click(320, 470) +
         R"(moveto 320 240
untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
check g_Visits["Hall_1"] == 2
check g_Visits["Desk_1"] == 1
check IsItemInInventory("Key") == 1
log road: back in the hall
)";
    s += KeepersKeySubject() +
         R"(untillua g_Talked == 1
log road: the keeper answered
frames 10
)" + Click(320, 433) +
         R"(untillua g_Talked == 2
log road: farewell
frames 20
)";
    s += kEscape;
    s += MenuClick("check nMenuPage == 1\nlog road: in-game menu\n", 3, "untillua nMenuPage == 4\n");
    s += MenuClick("check IsEmptySav(1) == 1\n", 1, "until Menus: saved slot 1\n");
    s += MenuClick("check IsEmptySav(1) == 0\nlog road: saved\n", 5, "untillua nMenuPage == 1\n");
    s += MenuClick("", 0,
                   "untillua GetPuzzle() == \"\"\nuntillua IsTransitionRunning() == 0\nlog road: resumed\n");
    // Resumed facing the keeper (west): the garden (north) is to the right.
    s += KeyOnTheGate("610 240", "590 240");
    s += "wait 300\n";
    s += kEscape;
    s += MenuClick("", 10, "untillua GetPuzzle() == \"MsgBox\"\n");
    // The box's buttons open over half a second once its fade has ended.
    s += R"(untillua IsTransitionRunning() == 0
wait 1000
shot ../quit.ppm
log road: quit asked
moveto 254 310
frames 5
click
frames 300
log still running
)";
    return s;
}

// The second run: slot 1 loaded from the menus, back in the hall and turned
// to the keeper as saved (the view's turn read back through SaveWarpState
// matches the saved one, which is not the hall's first view); entering it
// counts one more visit. The loaded key opens the gate.
std::string LoadScript()
{
    std::string s = SecondPlayerChosen();
    s += "check g_HasKey == 0\n" + Click(320, MenuRow(1)) + "untillua nMenuPage == 2\n";
    s += MenuClick("check IsEmptySav(1) == 0\n", 1, "until Menus: loaded slot 1\n");
    s += R"(untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
check g_HasKey == 1
check g_GateOpen == 0
check g_Talked == 2
check g_Visits["Hall_1"] == 3
check g_Visits["Desk_1"] == 1
check IsItemInInventory("Key") == 1
lua e2e_q = { CurViewQuaternion0, CurViewQuaternion1, CurViewQuaternion2, CurViewQuaternion3 } SaveWarpState()
check e2e_q[4] * e2e_q[4] < 0.9
check (CurViewQuaternion0 - e2e_q[1]) ^ 2 + (CurViewQuaternion1 - e2e_q[2]) ^ 2 + (CurViewQuaternion2 - e2e_q[3]) ^ 2 + (CurViewQuaternion3 - e2e_q[4]) ^ 2 < 0.0001
log road: loaded
)";
    // The loaded place faces the keeper (west), as it was saved: the
    // garden (north) is to the right.
    s += KeyOnTheGate("610 240", "590 240");
    s += R"(check IsItemInInventory("Key") == 0
close
frames 300
log still running
)";
    return s;
}

// The golden frame `name` of the picture `file` of the run's root, made 16
// times smaller; `rows` keeps only its top rows (0: all).
void ExpectGolden(const GameRun& run, const char* file, const char* name, u32 rows = 0)
{
    e2e::Picture picture;
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / file, picture)) << file;
    if (rows != 0)
    {
        picture.height = rows;
        picture.pixels.resize(std::size_t(picture.width) * rows);
    }
    const e2e::Picture small = e2e::Shrink(picture, 16);
    EXPECT_TRUE(golden::Matches(name, small.pixels, small.width, small.height)) << name;
}

TEST(MainRoadTest, PlayedByInputAndLoadedInTheNextRun)
{
    GameRun run("main-road");
    // Quit by the menu's message box: code 0 through the one quit function.
    ASSERT_EQ(run.Run(RoadScript(), 40), 0) << run.Describe();
    // The start made the first player's profile; the second was made when
    // chosen, and the game was saved in that player's folder.
    EXPECT_TRUE(std::filesystem::exists(run.Users() / "Profile1" / "config.ini"));
    EXPECT_TRUE(std::filesystem::exists(run.Users() / "Profile2" / "config.ini"));
    EXPECT_TRUE(std::filesystem::exists(run.Users() / "Profile2" / "Save.001"));
    EXPECT_FALSE(std::filesystem::exists(run.Users() / "Profile1" / "Save.001"));
    for (const char* step : {"player chosen", "back in the hall", "the keeper answered", "farewell",
                             "in-game menu", "saved", "resumed", "key in hand", "gate open", "quit asked"})
        EXPECT_TRUE(run.LogHas(std::string("Input script: road: ") + step)) << step << "\n" << run.Describe();
    EXPECT_FALSE(run.LogHas("Input script: still running"));
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);

    // The first view of the hall once the menus have faded out: the north
    // face (its letter and the garden's way out), the cursor where the New
    // game button was; the rows above the dialogue band, whose lines change
    // with time.
    ExpectGolden(run, "hall.ppm", "hall-first-view", 320);
    // Looking around turned the view.
    e2e::Picture hall, turned;
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "hall.ppm", hall));
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "turned.ppm", turned));
    EXPECT_NE(hall.pixels, turned.pixels);
    // The second player's name lit under the cursor; the quit question over
    // the in-game menu.
    ExpectGolden(run, "profiles.ppm", "profiles-second-player");
    ExpectGolden(run, "quit.ppm", "quit-message-box");

    // Started again: slot 1 loads from the menus.
    ASSERT_EQ(run.Run(LoadScript(), 40), 0) << run.Describe();
    for (const char* step : {"loaded", "key in hand", "gate open"})
        EXPECT_TRUE(run.LogHas(std::string("Input script: road: ") + step)) << step << "\n" << run.Describe();
    const auto unexpectedAtLoad = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpectedAtLoad.empty()) << e2e::Lines(unexpectedAtLoad);
}

// A keeper's line whose voice file is missing (a typo in the text table's
// sound column, no fallback voice in the sample) ends as if spoken: the
// sample's driver goes on, the next subject plays its voice, Goodbye ends
// the talk, and the game is the player's again (a save and the desk).
TEST(MainRoadTest, AKeepersLineWithoutItsVoiceEndsAndTheTalkGoesOn)
{
    GameRun run("mainroad-voiceless");
    {
        std::string strings =
            GameRun::ReadFile(std::filesystem::path(HALCYTE_SAMPLE_CONFIG).parent_path() / "Txt" / "Strings.txt");
        const auto at = strings.find("42\tdlg_042\t");
        ASSERT_NE(at, std::string::npos);
        strings.replace(at, 10, "42\tdlg_o42");
        const auto source = run.Root() / "Strings.txt";
        GameRun::WriteFile(source, strings);
        const std::string command = std::string("'") + HALCYTE_HDATA + "' strings-build '" + source.string() +
                                    "' '" + (run.Game() / "LOC" / "UK" / "CMN" / "Txt" / "Ambrine.bin").string() +
                                    "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::string s = std::string("timeout 15000\nplayer 1\n") + kMenuReady + Click(320, MenuRow(0)) +
                    "untillua GetCurSceneName() == \"Hall_1\"\nuntillua IsTransitionRunning() == 0\n";
    s += KeepersKeySubject() +
         R"(untillua g_Talked == 1
check INTERFACE.line == -1
log voiceless: the key's line is over
frames 10
)" + Click(320, 412) +
         R"(untillua g_Talked == 2
log voiceless: the tower's line spoken
frames 10
)" + Click(320, 433) +
         R"(untillua g_Talked == 3
frames 20
check SendCommandInterface("WhoHasToTalk", "") == "NoDial"
check SendCommandInterface("IsVoiceSilent", "") == "0"
log voiceless: farewell
)";
    s += kEscape;
    s += MenuClick("check nMenuPage == 1\n", 3, "untillua nMenuPage == 4\n");
    s += MenuClick("", 1, "until Menus: saved slot 1\n");
    s += MenuClick("", 5, "untillua nMenuPage == 1\n");
    s += MenuClick("", 0, "untillua GetPuzzle() == \"\"\nuntillua IsTransitionRunning() == 0\n");
    s += R"(moveto 500 240
frames 5
moveto 639 300
untillua e2e_over == "ToDesk"
click
untillua GetCurSceneName() == "Desk_1"
log voiceless: at the desk
quit
)";
    ASSERT_EQ(run.Run(s, 40), 0) << run.Describe();
    EXPECT_EQ(run.LogLines("Erreur ( CMainInterface \\ PlayCurrentRetort ) : réplique 42 injouable : <OGG\\dlg_o42.ogg> !")
                  .size(),
              1u)
        << run.Describe();
    const auto unexpected =
        e2e::UnexpectedFailures(run.Log(), {"réplique 42 injouable", "dlg_o42", "Blabla"});
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}
} // namespace

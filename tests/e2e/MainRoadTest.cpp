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

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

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

// In the hall: the view turned to the keeper, a click on him, then (after
// `inTheList`, script lines run while his subjects show) on the key's
// subject in the list.
std::string KeepersKeySubject(const std::string& inTheList = "")
{
    return std::string(kWatchHall) + R"(wait 300
moveto 40 240
untillua e2e_over == "Keeper"
click
frames 20
)" + inTheList + Click(320, 391);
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

// ---------------------------------------------------------------- the conversation heard and seen

namespace conversation
{
namespace fs = std::filesystem;

// The rate and layout the sound device is opened with (host/DirectSound.sdl.cpp).
constexpr u32 kDeviceRate = 44100;
constexpr u32 kDeviceChannels = 2;

// 16-bit PCM samples, channels interleaved.
struct Pcm
{
    u32 rate = 0;
    u32 channels = 0;
    std::vector<i16> samples;
};

u32 LittleEndian(const std::string& bytes, std::size_t at, int count)
{
    u32 value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | static_cast<u8>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

void Samples(const std::string& bytes, std::size_t at, std::size_t size, Pcm& pcm)
{
    pcm.samples.resize(size / 2);
    for (std::size_t i = 0; i < pcm.samples.size(); ++i)
        pcm.samples[i] = static_cast<i16>(LittleEndian(bytes, at + 2 * i, 2));
}

// A 16-bit PCM WAV file (the sample's voices before they were coded).
bool ReadWav(const fs::path& path, Pcm& pcm)
{
    const std::string bytes = GameRun::ReadFile(path);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    u32 bits = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::size_t size = LittleEndian(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        if (size > bytes.size() - body)
            return false;
        if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16)
        {
            pcm.channels = LittleEndian(bytes, body + 2, 2);
            pcm.rate = LittleEndian(bytes, body + 4, 4);
            bits = LittleEndian(bytes, body + 14, 2);
        }
        else if (bytes.compare(at, 4, "data") == 0)
        {
            Samples(bytes, body, size, pcm);
            return bits == 16 && pcm.channels > 0 && pcm.rate > 0;
        }
        at = body + size + (size & 1);
    }
    return false;
}

// Seconds from a voice's first loud sample to its last (above 1000, as the
// engine tells speech from silence).
double SpeechSeconds(const Pcm& voice)
{
    std::size_t first = voice.samples.size(), last = 0;
    for (std::size_t i = 0; i < voice.samples.size(); ++i)
        if (std::abs(int(voice.samples[i])) > 1000)
        {
            first = std::min(first, i);
            last = i;
        }
    return first > last ? 0.0 : double((last - first) / voice.channels) / voice.rate;
}

// A stretch of the recording where something is heard, in seconds from the
// recording's start.
struct Heard
{
    double start;
    double end;
    double Length() const { return end - start; }
};

// The stretches heard in a recording of the device: 10 ms windows whose
// loudness (root mean square) is above 300, joined across pauses shorter
// than 0.3 s (a speaker's breath within a line).
std::vector<Heard> HeardStretches(const Pcm& recording)
{
    const std::size_t window = recording.rate / 100 * recording.channels;
    std::vector<Heard> heard;
    for (std::size_t at = 0; at + window <= recording.samples.size(); at += window)
    {
        double sum = 0.0;
        for (std::size_t i = at; i < at + window; ++i)
            sum += double(recording.samples[i]) * recording.samples[i];
        if (std::sqrt(sum / double(window)) <= 300.0)
            continue;
        const double start = double(at / recording.channels) / recording.rate;
        const double end = start + 0.01;
        if (!heard.empty() && start - heard.back().end < 0.3)
            heard.back().end = end;
        else
            heard.push_back(Heard{start, end});
    }
    return heard;
}

std::string Describe(const std::vector<Heard>& heard)
{
    std::string text;
    for (const Heard& h : heard)
        text += std::to_string(h.start) + " s for " + std::to_string(h.Length()) + " s\n";
    return text;
}

// Pixels of the dialogue band (from design y 609 of 768 down) drawn in
// `colour` (0xRRGGBB, each component within 12 of it: the 16-bit screen
// keeps 5 or 6 bits of each).
std::size_t BandPixels(const e2e::Picture& frame, u32 colour)
{
    std::size_t count = 0;
    const u32 top = frame.height * 609 / 768;
    for (u32 y = top; y < frame.height; ++y)
        for (u32 x = 0; x < frame.width; ++x)
        {
            const u32 p = frame.pixels[std::size_t(y) * frame.width + x];
            bool near = true;
            for (int shift : {16, 8, 0})
                near = near && std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= 12;
            count += near ? 1 : 0;
        }
    return count;
}

// The keeper's lines are drawn in his colour (Interface.scp's AddSpeaker).
constexpr u32 kKeeperColour = 0xFFFFC8;
// The subjects' list is drawn in green (the link text's colour for a link).
constexpr u32 kListColour = 0x00FF00;
// A line of ShowLine (Global.scp) is drawn in (255, 255, 220).
constexpr u32 kLineColour = 0xFFFFDC;
// A line's text covers some hundreds of pixels of the band.
constexpr std::size_t kTextPixels = 200;

// New game, the hall shown.
std::string InTheHall()
{
    return std::string("timeout 15000\nplayer 1\n") + kMenuReady + Click(320, MenuRow(0)) +
           "untillua GetCurSceneName() == \"Hall_1\"\nuntillua IsTransitionRunning() == 0\n";
}

// Each retort's voice is heard to its end, with its line under it: the key's
// subject, then the tower's, then Goodbye. Once in the hall every sound is
// turned down (the music, the wind, the effects, the greeting and the
// farewell); the voices are turned up again for the two retorts only, after
// a mark (a click played as a voice) once the keeper's list shows. The
// player waits a moment after the mark and between subjects, so that the
// last three stretches heard in the recording are the mark and the two
// voices, whatever was heard before the hall went quiet (the menus, the
// music as the hall opens: a stretch as long as the way there, which may be
// as long as a voice). Before the fixes the click that picked a subject
// skipped its line at once, and the sample's driver took the voice's first
// pause for its end: no retort was heard, nor its line seen.
TEST(MainRoadTest, EachRetortIsHeardToItsEndUnderItsLine)
{
    GameRun run("mainroad-heard");
    const fs::path recording = run.Root() / "device.raw";
    run.RecordSound(recording);
    std::string s = InTheHall();
    s += R"(lua SetVolumeAmbient(0) SetVolumeSfx(0) SetVolumeSfx3d(0) e2e_voice = GetVolumeVoice() SetVolumeVoice(0)
untillua g_LineUntil == 0
)";
    const char* const mark = R"(lua SetVolumeVoice(e2e_voice) CreateSnd("e2e_mark", "Snd\\click.wav", 0, SND_VOICE)
lua PlaySnd("e2e_mark", 1)
wait 1000
)";
    // Once a subject is clicked: a shot of its line once it plays (or,
    // before the fixes, once the subject is over already), the subject's
    // end and how long the line lasted on the game's clock, a moment's
    // pause.
    const auto line = [](int talked, const std::string& shot)
    {
        const std::string over = "g_Talked == " + std::to_string(talked);
        return "untillua " + over + " or SendCommandInterface(\"WhoHasToTalk\", \"\") == \"Running\"\n" +
               "lua e2e_start = GetTime()\nframes 5\nshot ../" + shot + "\nuntillua " + over +
               "\nlua Log(format(\"e2e: line lasted %d ms\", GetTime() - e2e_start))\nwait 1000\n";
    };
    s += KeepersKeySubject(mark) + line(1, "key-line.ppm") + Click(320, 412) + line(2, "tower-line.ppm") +
         "lua SetVolumeVoice(0)\n" + Click(320, 433) + R"(untillua g_Talked == 3
wait 300
quit
)";
    ASSERT_EQ(run.Run(s, 40), 0) << run.Describe();
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);

    for (const char* shot : {"key-line.ppm", "tower-line.ppm"})
    {
        e2e::Picture frame;
        ASSERT_TRUE(e2e::ReadPpm(run.Root() / shot, frame)) << shot;
        EXPECT_GE(BandPixels(frame, kKeeperColour), kTextPixels) << shot << ": the line is not drawn";
    }

    Pcm device;
    device.rate = kDeviceRate;
    device.channels = kDeviceChannels;
    Samples(GameRun::ReadFile(recording), 0, fs::file_size(recording), device);
    const std::vector<Heard> heard = HeardStretches(device);
    // The mark, then each voice as it was spoken (coded in Ogg Vorbis from
    // these files), the last stretches heard. Each line lasts as long as
    // its voice: not shorter (the voice's first pause taken for its end),
    // with some room for a sound device that takes its samples a little
    // faster than the game's clock runs.
    const std::vector<std::string> lasted = run.LogLines("e2e: line lasted ");
    ASSERT_EQ(lasted.size(), 2u) << run.Describe();
    const char* const voices[] = {"dlg_042.wav", "dlg_044.wav"};
    ASSERT_GE(heard.size(), std::size(voices) + 1) << "heard:\n" << Describe(heard);
    std::size_t next = heard.size() - std::size(voices);
    EXPECT_LT(heard[next - 1].Length(), 0.2) << "the mark is not heard before the voices; heard:\n"
                                             << Describe(heard);
    for (std::size_t i = 0; i < std::size(voices); ++i)
    {
        const char* voice = voices[i];
        Pcm spoken;
        ASSERT_TRUE(ReadWav(fs::path(HALCYTE_SAMPLE_WORK_DIR) / "art" / voice, spoken)) << voice;
        const double length = SpeechSeconds(spoken);
        ASSERT_GT(length, 1.0) << voice;
        const std::string& ms = lasted[i];
        EXPECT_GE(std::atof(ms.c_str() + ms.find("lasted ") + 7), 800.0 * length) << voice << ": " << ms;
        EXPECT_NEAR(heard[next].Length(), length, 0.15) << voice << " is not heard to its end; heard:\n"
                                                       << Describe(heard);
        ++next;
    }
}

// A keeper clicked while the greeting's line still shows (ShowLine's time
// runs on): when that time runs out the subjects' list stays, a subject
// clicked plays, and Escape opens the menus once the talk is over. Before
// the fix the line's end emptied the band under the list, and the choice
// stayed open with nothing to click.
TEST(MainRoadTest, TheKeeperClickedDuringTheGreetingKeepsHisSubjects)
{
    GameRun run("mainroad-greeting");
    std::string s = InTheHall() + kWatchHall + R"(moveto 40 240
untillua e2e_over == "Keeper"
lua ShowLine(40, 1000) e2e_until = g_LineUntil
click
untillua GetTime() > e2e_until
frames 10
shot ../list.ppm
)" + Click(320, 391) +
                    R"(untillua g_Talked == 1
log greeting: the key's subject told
frames 10
)" + Click(320, 433) +
                    R"(untillua g_Talked == 2
frames 20
)" + kEscape + R"(untillua GetPuzzle() == "Menus"
log greeting: menus
quit
)";
    const int code = run.Run(s, 40);
    e2e::Picture frame;
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "list.ppm", frame)) << run.Describe();
    EXPECT_GE(BandPixels(frame, kListColour), kTextPixels) << "the subjects' list is not drawn";
    ASSERT_EQ(code, 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: greeting: menus")) << run.Describe();
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}
// A line shown while the keeper's subjects show (a scene's hint, the
// sample's ShowLine from a script): the line takes the band for its time,
// the list waits under it, and once the interface's update has cleared the
// line the list is drawn again and a subject clicked plays. Before the fix
// the list stayed hidden with its choice open: nothing to click.
TEST(MainRoadTest, ALineShownOverTheKeepersSubjectsGivesThemBack)
{
    GameRun run("mainroad-line-over-list");
    const std::string overTheList = R"(lua ShowLine(40, 800) e2e_until = g_LineUntil
frames 10
shot ../line.ppm
untillua g_LineUntil == 0
frames 10
shot ../list.ppm
)";
    std::string s = InTheHall() + "untillua g_LineUntil == 0\n" + KeepersKeySubject(overTheList) +
                    R"(untillua g_Talked == 1
log line over list: the key's subject told
quit
)";
    const int code = run.Run(s, 40);
    e2e::Picture line, list;
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "line.ppm", line) && e2e::ReadPpm(run.Root() / "list.ppm", list))
        << run.Describe();
    EXPECT_GE(BandPixels(line, kLineColour), kTextPixels) << "the line is not drawn";
    EXPECT_LT(BandPixels(line, kListColour), kTextPixels / 4) << "the list is drawn under the line";
    EXPECT_GE(BandPixels(list, kListColour), kTextPixels) << "the subjects' list is not drawn again";
    ASSERT_EQ(code, 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: line over list: the key's subject told")) << run.Describe();
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}
} // namespace conversation

// ---------------------------------------------------------------- the music of a loaded game

namespace music
{
namespace fs = std::filesystem;
using conversation::Heard;
using conversation::Pcm;

// The stretches of the recording where the game's music is heard: it is
// the sample's one stereo sound (its tune a little louder on the left,
// sampleart music); every other sound of the hall and the tower is mono and
// centred, the same on both sides. So the music is what tells the channels
// apart: 10 ms windows where the difference of the two is louder (root mean
// square) than 20, joined across pauses shorter than 0.3 s (the notes fade
// within their quarter of a second).
std::vector<Heard> MusicStretches(const Pcm& recording)
{
    const std::size_t window = recording.rate / 100;
    std::vector<Heard> heard;
    for (std::size_t frame = 0; (frame + window) * 2 <= recording.samples.size(); frame += window)
    {
        double sum = 0.0;
        for (std::size_t i = frame; i < frame + window; ++i)
        {
            const double d = double(recording.samples[2 * i]) - recording.samples[2 * i + 1];
            sum += d * d;
        }
        if (std::sqrt(sum / double(window)) <= 20.0)
            continue;
        const double start = double(frame) / recording.rate;
        if (!heard.empty() && start - heard.back().end < 0.3)
            heard.back().end = start + 0.01;
        else
            heard.push_back(Heard{start, start + 0.01});
    }
    return heard;
}

// A place of the sample saved in the first run, and loaded from the start's
// menus in a run of its own: its slot and the scene it goes back to.
struct SavedPlace
{
    int slot;
    const char* scene;
};
constexpr SavedPlace kPlaces[] = {{1, "Hall_1"}, {2, "Tower_1"}};

// A game loaded from the start's menus (Load, then its slot) plays its
// music, as a new game does: the menus' music goes as they close over the
// game, and the theme is heard in the loaded place to the end of the run,
// once (the menus' tune is the same one, and their copy is gone: the
// channels differ as one copy makes them). Before the fix a load started no
// music: after the menus' music the place was heard without any.
TEST(MainRoadTest, AGameLoadedFromTheStartsMenusPlaysItsMusic)
{
    GameRun run("mainroad-loaded-music");
    std::string s = std::string("timeout 15000\nplayer 1\n") + e2e::kMenuReady + e2e::Click(320, MenuRow(0)) +
                    R"(untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
check SaveGame(1, "hall") == 0
lua GotoTower()
untillua GetCurSceneName() == "Tower_1"
untillua IsTransitionRunning() == 0
check SaveGame(2, "tower") == 0
quit
)";
    ASSERT_EQ(run.Run(s, 40), 0) << run.Describe();
    for (const SavedPlace& place : kPlaces)
    {
        SCOPED_TRACE(place.scene);
        const fs::path recording = run.Root() / ("loaded-" + std::to_string(place.slot) + ".raw");
        run.RecordSound(recording);
        const std::string slot = std::to_string(place.slot);
        std::string load = std::string("timeout 15000\nplayer 1\n") + e2e::kMenuReady +
                           e2e::Click(320, MenuRow(1)) + "untillua nMenuPage == 2\n" +
                           MenuClick("", place.slot, ("until Menus: loaded slot " + slot + "\n").c_str()) +
                           "untillua GetCurSceneName() == \"" + place.scene + "\"\n" +
                           "untillua IsTransitionRunning() == 0\n"
                           "log music: loaded\n"
                           "wait 4000\n"
                           "quit\n";
        ASSERT_EQ(run.Run(load, 40), 0) << run.Describe();
        const auto unexpected = e2e::UnexpectedFailures(run.Log());
        EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);

        Pcm device;
        device.rate = conversation::kDeviceRate;
        device.channels = conversation::kDeviceChannels;
        conversation::Samples(GameRun::ReadFile(recording), 0, fs::file_size(recording), device);
        const double length = double(device.samples.size() / 2) / device.rate;
        const std::vector<Heard> heard = MusicStretches(device);
        ASSERT_FALSE(heard.empty()) << "no music heard at all in " << length << " s";
        // The program ends a second after the run's last line (its stop
        // waits that long): the music plays to the quit.
        EXPECT_GT(heard.back().end, length - 2.0) << "the music ended before the run, of " << length
                                                  << " s; heard:\n"
                                                  << conversation::Describe(heard);
    }
}
} // namespace music

// ---------------------------------------------------------------- the open bar holds the view

namespace bar
{
using conversation::InTheHall;

// The view's turn as SaveWarpState gives it, kept in e2e_q; e2e_moved is
// how far the view has turned since (the squared distance of the two
// quaternions, 0 for none).
const char* const kKeepView =
    "lua SaveWarpState() e2e_q = { CurViewQuaternion0, CurViewQuaternion1, CurViewQuaternion2, CurViewQuaternion3 } "
    "function e2e_moved() SaveWarpState() return (CurViewQuaternion0 - e2e_q[1]) ^ 2 + (CurViewQuaternion1 - "
    "e2e_q[2]) ^ 2 + (CurViewQuaternion2 - e2e_q[3]) ^ 2 + (CurViewQuaternion3 - e2e_q[4]) ^ 2 end\n";
// True once the view has stopped (it no longer moves from one look to the
// next): the camera eases onto the turn it was given, half the way a frame.
const char* const kDefineSettled =
    "lua function e2e_settled() local d = e2e_moved() e2e_q = { CurViewQuaternion0, CurViewQuaternion1, "
    "CurViewQuaternion2, CurViewQuaternion3 } return d < 1e-12 end\n";

// The panorama's rows above the open bar (the bar's band starts at about
// row 381 of the 480) that differ between two frames.
std::size_t RowsAboveTheBarThatDiffer(const e2e::Picture& a, const e2e::Picture& b)
{
    std::size_t differ = 0;
    for (u32 y = 0; y < 370 && y < a.height; ++y)
        differ += !std::equal(a.pixels.begin() + std::ptrdiff_t(y) * a.width,
                              a.pixels.begin() + std::ptrdiff_t(y + 1) * a.width,
                              b.pixels.begin() + std::ptrdiff_t(y) * b.width);
    return differ;
}

// The view turning down (the cursor at the screen's bottom edge, in the
// panorama's turn zone), the right button opens the bar: once it is open
// the view holds while the mouse rests on the bar, at its bottom edge and
// at its corners, frame after frame, in the game's state and on the screen.
// Once the right button has closed the bar again, the same bottom edge turns
// the view down: the measure sees a turn.
TEST(MainRoadTest, TheOpenBarHoldsTheViewWhileTheMouseRestsOnIt)
{
    GameRun run("mainroad-bar-holds");
    std::string s = InTheHall() + R"(moveto 320 240
wait 300
)" + kKeepView + R"(moveto 320 479
untillua e2e_moved() > 0.0001
click right
wait 1000
)" + kDefineSettled + "untillua e2e_settled()\n" + kKeepView + R"(shot ../bar-a.ppm
moveto 320 450
frames 30
moveto 320 479
frames 30
moveto 0 479
frames 30
moveto 639 470
frames 30
moveto 320 440
frames 30
shot ../bar-b.ppm
check e2e_moved() < 0.000001
log bar: held
click right
moveto 320 479
untillua e2e_moved() > 0.0001
log bar: turning once closed
quit
)";
    const int code = run.Run(s, 40);
    ASSERT_EQ(code, 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: bar: held")) << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: bar: turning once closed")) << run.Describe();
    e2e::Picture a, b;
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "bar-a.ppm", a) && e2e::ReadPpm(run.Root() / "bar-b.ppm", b))
        << run.Describe();
    ASSERT_EQ(a.width, b.width);
    EXPECT_EQ(RowsAboveTheBarThatDiffer(a, b), 0u) << "the panorama moved above the open bar";
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}
} // namespace bar
} // namespace

// The sample's videos in the running game: the players' screen's two opening
// videos, the garden gate's travel video to the tower, the tower's film with
// its subtitles in a window and full screen, the journal's video entry, a
// video skipped, and a damaged video of each codec.
//
// Every frame of a sample video tells which frame it is (sampleart movie): a
// strip of sixteen cells along the top, cells 0 to k white on frame k; the
// band along the bottom is plain dark, and the video item's subtitle line is
// the only light there. The shots are read back for both.
#include "e2e/Failures.h"
#include "e2e/GameRun.h"
#include "e2e/MenuInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
using e2e::GameRun;

// What a shot shows, read back: the video frame (-1: no video frame, the
// strip's cells are not there) and the light pixels of the bottom band.
struct Seen
{
    int frame = -1;
    u32 bandLight = 0;
    u32 bandLeft = 0, bandRight = 0; // the light's extent, in pixels
    u32 middle = 0;                  // the picture's colour at (320, 380)
};

u32 Luma(u32 p)
{
    return (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
}

Seen Read(const e2e::Picture& p)
{
    Seen seen;
    auto at = [&](u32 x, u32 y) { return p.pixels[std::size_t(y) * p.width + x]; };
    // A video frame has its first cell white and its cells' gaps (x 0 to 3)
    // the frame's colour; the cells lit are 0 to k, none after a dark one.
    int lit = 0;
    bool gap = false;
    for (u32 cell = 0; cell < 16; ++cell)
    {
        const u32 l = Luma(at(cell * 40 + 20, 24));
        if (l > 200 && !gap)
            ++lit;
        else if (l < 50)
            gap = true;
        else
            return seen; // neither white nor black: not a video frame
    }
    seen.frame = lit - 1;
    seen.middle = at(320, 380);
    seen.bandLeft = p.width;
    for (u32 y = 400; y < p.height; ++y)
        for (u32 x = 0; x < p.width; ++x)
            if (Luma(at(x, y)) > 128)
            {
                ++seen.bandLight;
                seen.bandLeft = std::min(seen.bandLeft, x);
                seen.bandRight = std::max(seen.bandRight, x);
            }
    return seen;
}

// A shot is of the presented frame: in a window the 640 by 480 screen
// itself, full screen the display's size that it was scaled to (4:3 on
// SDL's dummy display). The screen's pixels are read back from the middles
// of theirs.
Seen ReadShot(const GameRun& run, const std::string& file)
{
    e2e::Picture picture;
    EXPECT_TRUE(e2e::ReadPpm(run.Root() / file, picture)) << file;
    if (picture.width < 640 || picture.height < 480 || picture.width * 3 != picture.height * 4)
        return Seen{};
    if (picture.width == 640)
        return Read(picture);
    e2e::Picture screen;
    screen.width = 640, screen.height = 480;
    screen.pixels.resize(640 * 480);
    for (u32 y = 0; y < 480; ++y)
        for (u32 x = 0; x < 640; ++x)
            screen.pixels[y * 640 + x] =
                picture.pixels[std::size_t((2 * y + 1) * picture.height / 960) * picture.width +
                               (2 * x + 1) * picture.width / 1280];
    return Read(screen);
}

// A colour near another, each channel within `slack` (lossy codecs).
bool Near(u32 a, u32 b, u32 slack = 24)
{
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > int(slack) || d < -int(slack))
            return false;
    }
    return true;
}

// The share of two pictures' pixels that are the same, each channel within
// 8 (0 for pictures of other sizes).
double SameShare(const e2e::Picture& a, const e2e::Picture& b)
{
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 0.0;
    std::size_t same = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        same += Near(a.pixels[i], b.pixels[i], 8) ? 1 : 0;
    return double(same) / double(a.pixels.size());
}

// From the start to the hall: the opening videos and the first player (the
// line "player 1"), `inTheMenus` (once they are ready), New game.
std::string ToTheHall(const std::string& inTheMenus = "")
{
    return std::string("timeout 15000\nplayer 1\n") + e2e::kMenuReady + inTheMenus +
           e2e::Click(320, e2e::MenuRow(0)) +
           "untillua GetCurSceneName() == \"Hall_1\"\nuntillua IsTransitionRunning() == 0\n";
}

// From the hall to the tower by the script's own way (the road there is the
// main road's), facing its north wall and the film.
std::string ToTheTower(const std::string& inTheMenus = "")
{
    return ToTheHall(inTheMenus) + R"(lua GotoTower()
untillua GetCurSceneName() == "Tower_1"
untillua IsTransitionRunning() == 0
wait 300
moveto 500 240
frames 5
moveto 320 240
frames 10
)";
}

// `count` shots, one each scheduler step, as SHOT0.ppm ...
std::string Shots(const std::string& name, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "frames 1\nshot ../" + name + std::to_string(i) + ".ppm\n";
    return s;
}

// The route from the start to the garden's travel video, played.
std::string TravelRoute()
{
    return ToTheHall() + R"(lua g_GateOpen = 1
moveto 500 240
frames 5
moveto 320 240
frames 10
click
untillua GetCurSceneName() == "Warp_1"
untillua IsTransitionRunning() == 0
wait 300
moveto 500 240
frames 5
moveto 320 240
frames 10
click
)";
}

TEST(VideoTest, OpeningVideosPlayAndEndThenThePlayersScreenShows)
{
    GameRun run("video-opening");
    const std::string script = R"(timeout 10000
untillua IsVideoPlaying() == 1
frames 2
shot ../first.ppm
untillua IsVideoPlaying() == 0
untillua IsVideoPlaying() == 1
frames 2
shot ../second.ppm
untillua IsVideoPlaying() == 0
untillua GetPuzzle() == "Profiles"
frames 20
shot ../players.ppm
log videos: players shown
wait 300
moveto 310 240
frames 5
click
untillua GetPuzzle() == "Menus"
log videos: player chosen
quit
)";
    ASSERT_EQ(run.Run(script, 30), 0) << run.Describe();
    const Seen first = ReadShot(run, "first.ppm"), second = ReadShot(run, "second.ppm");
    // vid\vum.hnm (IX, blue) then vid\talvor.hnm (JP, red), each a frame of
    // its own; the players' screen after them is no video frame.
    EXPECT_GE(first.frame, 0);
    EXPECT_TRUE(Near(first.middle, 0x305080)) << std::hex << first.middle;
    EXPECT_GE(second.frame, 0);
    EXPECT_TRUE(Near(second.middle, 0x803050)) << std::hex << second.middle;
    EXPECT_EQ(ReadShot(run, "players.ppm").frame, -1);
    EXPECT_TRUE(run.LogHas("Input script: videos: player chosen")) << run.Describe();
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}

// A missing opening video is traced with its reason, as a missing picture
// is, and the players' screen comes all the same: the first video plays,
// the second is skipped, a name clicked opens the menus.
TEST(VideoTest, AMissingOpeningVideoIsTracedWithItsReason)
{
    GameRun run("video-missing");
    ASSERT_TRUE(std::filesystem::remove(run.Game() / "CMN" / "CMN" / "Vid" / "talvor.hnm"));
    const std::string script = R"(timeout 15000
untillua IsVideoPlaying() == 1
untillua IsVideoPlaying() == 0
until Erreur lecture video VID\TALVOR.HNM impossible
untillua GetPuzzle() == "Profiles"
wait 300
moveto 310 192
frames 5
click
untillua GetPuzzle() == "Menus"
log videos: went on
quit
)";
    ASSERT_EQ(run.Run(script, 40), 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: videos: went on")) << run.Describe();
    const auto lines = run.LogLines("Erreur lecture video VID\\TALVOR.HNM");
    ASSERT_EQ(lines.size(), 1u) << run.Describe();
    EXPECT_NE(lines[0].find("Erreur( CVideoItem \\ Open ) : Erreur lecture video VID\\TALVOR.HNM impossible ! (not found)"),
              std::string::npos)
        << lines[0];
}

TEST(VideoTest, TravelVideoPlaysBetweenTheGardenAndTheTower)
{
    GameRun run("video-travel");
    const std::string script = TravelRoute() + R"(untillua IsVideoPlaying() == 1
frames 2
shot ../travel.ppm
check GetCurLevelName() == "Village"
untillua IsVideoPlaying() == 0
untillua GetCurSceneName() == "Tower_1"
untillua IsTransitionRunning() == 0
check g_Visits["Tower_1"] == 1
log videos: tower reached
quit
)";
    ASSERT_EQ(run.Run(script, 40), 0) << run.Describe();
    const Seen travel = ReadShot(run, "travel.ppm");
    EXPECT_GE(travel.frame, 0);
    EXPECT_TRUE(Near(travel.middle, 0x307040)) << std::hex << travel.middle;
    EXPECT_TRUE(run.LogHas("Input script: videos: tower reached")) << run.Describe();
    // The go-to's turn to the gate's view places the panorama at the
    // garden's warp frame (its scene Warp_1, the frame warp001) untraced.
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}

// The share of a picture's pixels that lie between two others, each channel
// within `slack` of the range the two span: a cross-fade of the two passes,
// a third picture (the garden) does not.
double BetweenShare(const e2e::Picture& p, const e2e::Picture& a, const e2e::Picture& b, int slack = 12)
{
    if (p.pixels.size() != a.pixels.size() || p.pixels.size() != b.pixels.size() || p.pixels.empty())
        return 0.0;
    std::size_t between = 0;
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
    {
        bool inside = true;
        for (int shift = 0; shift <= 16 && inside; shift += 8)
        {
            const int v = int((p.pixels[i] >> shift) & 0xFF), x = int((a.pixels[i] >> shift) & 0xFF),
                      y = int((b.pixels[i] >> shift) & 0xFF);
            inside = v >= std::min(x, y) - slack && v <= std::max(x, y) + slack;
        }
        between += inside ? 1 : 0;
    }
    return double(between) / double(p.pixels.size());
}

// After the travel video the game goes from the video's last frame straight
// to the tower: every frame shown between them is a blend of the two, none
// shows the garden again.
TEST(VideoTest, TheTravelVideosLastFrameFadesStraightIntoTheTower)
{
    GameRun run("video-travel-fade");
    constexpr int kShots = 30;
    const std::string script = TravelRoute() + "untillua IsVideoPlaying() == 1\nuntillua IsVideoPlaying() == 0\n" +
                               Shots("after", kShots) + R"(untillua GetCurSceneName() == "Tower_1"
untillua IsTransitionRunning() == 0
frames 3
shot ../tower.ppm
quit
)";
    ASSERT_EQ(run.Run(script, 40), 0) << run.Describe();
    e2e::Picture tower;
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "tower.ppm", tower));
    std::vector<e2e::Picture> after(kShots);
    int lastVideo = -1;
    for (int i = 0; i < kShots; ++i)
    {
        const std::string name = "after" + std::to_string(i) + ".ppm";
        ASSERT_TRUE(e2e::ReadPpm(run.Root() / name, after[i])) << name;
        if (ReadShot(run, name).frame >= 0)
            lastVideo = i;
    }
    // The first shot after the end still shows the video's last frame.
    ASSERT_GE(lastVideo, 0) << "no video frame after the video's end";
    const e2e::Picture& video = after[lastVideo];
    for (int i = lastVideo + 1; i < kShots; ++i)
        EXPECT_GE(BetweenShare(after[i], video, tower), 0.97) << "shot " << i << " after the video";
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}

// The garden reached by the other roads stays the garden: the tower's
// stairs, a garden save loaded, a new game. The open gate's click marks the
// travel to the tower until the garden shows again; a click whose travel
// the player cut short (Escape during the turn to the gate, then Load or
// New game in the menus) must not carry the next garden to the tower.
TEST(VideoTest, TheGardenReachedByOtherRoadsStaysTheGarden)
{
    GameRun run("video-garden-roads");
    const std::string face = "moveto 500 240\nframes 5\nmoveto 320 240\nframes 10\n";
    // The garden, and still the garden once any video is over. The wait
    // outlasts the in-game bar's slide that follows the menus' closing (a
    // load, a new game): 500 ms of the clock with the cursor hidden, when a
    // click reaches no zone. On a quick machine the frames before it pass in
    // less.
    const std::string inGarden = R"(untillua GetCurSceneName() == "Warp_1"
untillua IsTransitionRunning() == 0
frames 60
untillua IsVideoPlaying() == 0
frames 30
check GetCurSceneName() == "Warp_1"
check GetCurLevelName() == "Village"
wait 700
)";
    const std::string menus = std::string(e2e::kEscape) +
                              "untillua GetPuzzle() == \"Menus\"\n"
                              "untillua SendCommandInterface(\"IsMenuReady\", \"\") == \"1\"\n";
    std::string script = ToTheHall() + "lua g_GateOpen = 1\n" + face + "click\n" + inGarden +
                         "check SaveGame(1, \"garden\") == 0\n" + face +
                         // Through the gate, the video skipped: the tower.
                         R"(click
untillua IsVideoPlaying() == 1
frames 3
key Space
untillua GetCurSceneName() == "Tower_1"
untillua IsTransitionRunning() == 0
check g_ToTower == 0
frames 30
check GetCurSceneName() == "Tower_1"
lua TOWER.ZoneClicNotify("Stairs", 1, 1)
)" + inGarden +
                         "log roads: down the stairs\n";
    // The gate clicked, the menus opened before the video, the garden's
    // save loaded.
    script += face + "click\nframes 2\ncheck g_ToTower == 1\n" + menus + e2e::Click(320, e2e::MenuRow(2)) +
              "frames 5\nuntillua nMenuPage == MENU_LOAD and SendCommandInterface(\"IsMenuReady\", \"\") == \"1\"\n" +
              e2e::Click(320, e2e::MenuRow(1)) + "frames 5\nuntil Menus: loaded slot 1\nuntillua GetPuzzle() == \"\"\n" +
              inGarden + "log roads: the garden loaded\n";
    // Again, then a new game: the hall, and its door to the garden.
    script += face + "click\nframes 2\ncheck g_ToTower == 1\n" + menus + e2e::Click(320, e2e::MenuRow(1)) +
              R"(untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
wait 300
)" + face + "click\n" +
              inGarden + "log roads: a new game's garden\nquit\n";
    ASSERT_EQ(run.Run(script, 60), 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: roads: a new game's garden")) << run.Describe();
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}

// The film's subtitles (sample/Vid/film.srt), in seconds of the film: the
// video frame k is shown from k / 8 s.
struct Line
{
    double start, end;
};
constexpr Line kLines[3] = {{0.125, 0.625}, {0.75, 1.25}, {1.375, 1.875}};
constexpr double kFrame = 1.0 / 8;

// The film in the game's two display modes, its settings' bFullScreen: the
// 640 by 480 window, and full screen at the same size.
struct Mode
{
    const char* name;
    bool fullScreen;
};

class FilmTest : public ::testing::TestWithParam<Mode>
{
};

// The film clicked in the tower (reached with `inTheMenus` played first),
// `kFilmShots` shots of it as film0.ppm ..., the tower back; then `after`.
constexpr int kFilmShots = 40;
std::string FilmScript(const std::string& inTheMenus = "", const std::string& after = "")
{
    return ToTheTower(inTheMenus) + "click\nuntillua IsVideoPlaying() == 1\n" + Shots("film", kFilmShots) +
           "untillua IsVideoPlaying() == 0\nuntillua GetCurSceneName() == \"Tower_1\"\n" + after +
           "log videos: film over\nquit\n";
}

// The film's shots that show a frame of it.
std::vector<Seen> FilmFrames(const GameRun& run)
{
    std::vector<Seen> frames;
    for (int i = 0; i < kFilmShots; ++i)
        if (const Seen s = ReadShot(run, "film" + std::to_string(i) + ".ppm"); s.frame >= 0)
            frames.push_back(s);
    return frames;
}

TEST_P(FilmTest, ShowsItsSubtitleLinesAtTheirTimes)
{
    const Mode& mode = GetParam();
    GameRun run(std::string("video-film-") + mode.name);
    if (mode.fullScreen)
    {
        const auto settings = run.Game() / "config.ini";
        std::string text = GameRun::ReadFile(settings);
        const auto at = text.find("bFullScreen=0");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen("bFullScreen=0"), "bFullScreen=1");
        GameRun::WriteFile(settings, text);
    }
    ASSERT_EQ(run.Run(FilmScript(), 40), 0) << run.Describe();
    // Full screen, the frame was presented at the display's size.
    e2e::Picture first;
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "film0.ppm", first));
    EXPECT_EQ(first.width != 640, mode.fullScreen) << first.width;
    // Each line seen, by the width of its text (the second is the longest,
    // the third the shortest), and only near its times: a shot's picture may
    // be the frame before or after the one whose time the line was chosen
    // at.
    bool seen[3] = {}, due[3] = {};
    u32 widths[3] = {};
    const std::vector<Seen> frames = FilmFrames(run);
    for (const Seen& s : frames)
    {
        EXPECT_TRUE(Near(s.middle, 0x504060)) << s.frame;
        const double t = s.frame * kFrame;
        bool near[3] = {};
        bool inside = false;
        for (int l = 0; l < 3; ++l)
        {
            near[l] = t > kLines[l].start - 2 * kFrame && t < kLines[l].end + 2 * kFrame;
            const bool in = t > kLines[l].start + kFrame && t < kLines[l].end - kFrame;
            due[l] = due[l] || in;
            inside = inside || in;
        }
        if (s.bandLight == 0)
        {
            EXPECT_FALSE(inside) << "no subtitle on frame " << s.frame;
            continue;
        }
        // Which line: the nearest in time.
        int line = -1;
        for (int l = 0; l < 3; ++l)
            if (near[l])
                line = line == -1 || std::abs(t - kLines[l].start) < std::abs(t - kLines[line].start) ? l : line;
        ASSERT_NE(line, -1) << "a subtitle on frame " << s.frame << ", no line due";
        seen[line] = true;
        widths[line] = std::max(widths[line], s.bandRight - s.bandLeft);
    }
    // The shots begin a few frames into the film (the first line may be
    // over by then): each line that was due in a shot was seen.
    EXPECT_GE(frames.size(), 8u);
    for (int l = 0; l < 3; ++l)
        EXPECT_TRUE(seen[l] || !due[l]) << "line " << l;
    EXPECT_TRUE(seen[1] && seen[2]);
    EXPECT_GT(widths[1], widths[2]);
    if (seen[0])
    {
        EXPECT_GT(widths[1], widths[0]);
    }
    EXPECT_TRUE(run.LogHas("Input script: videos: film over")) << run.Describe();
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}

INSTANTIATE_TEST_SUITE_P(Modes, FilmTest,
                         ::testing::Values(Mode{"Window", false}, Mode{"FullScreen", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Subtitles turned off on the options page (its switch on row 3 of the
// column at x 500, Back on row 6), then New game: the film plays without a
// line, and the player's profile still says off. Before the fix the new
// game's script switched them on again.
TEST(VideoTest, SubtitlesTurnedOffStayOffInANewGame)
{
    GameRun run("video-film-no-subtitles");
    using e2e::Click;
    using e2e::MenuRow;
    const std::string options =
        Click(320, MenuRow(3)) + "untillua nMenuPage == 3\n" + e2e::kMenuReady + Click(500, MenuRow(3)) +
        "untillua SendCommand(\"GetProfileVar\", \"bSubtitle\") == \"0\"\n" + e2e::kMenuReady +
        Click(500, MenuRow(6)) + "untillua nMenuPage == 1\n" + e2e::kMenuReady;
    const std::string script =
        FilmScript(options, "check SendCommand(\"GetProfileVar\", \"bSubtitle\") == \"0\"\n");
    ASSERT_EQ(run.Run(script, 40), 0) << run.Describe();
    const std::vector<Seen> frames = FilmFrames(run);
    for (const Seen& s : frames)
        EXPECT_EQ(s.bandLight, 0u) << "a subtitle on frame " << s.frame;
    // The lines are due from the film's second frame to its fifteenth.
    EXPECT_GE(frames.size(), 8u);
    EXPECT_TRUE(run.LogHas("Input script: videos: film over")) << run.Describe();
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}

TEST(VideoTest, SkippedVideoLeavesTheGameWhereItWas)
{
    GameRun run("video-skip");
    // Space, as the player skips: the film ends at once, the tower is back
    // as it was left (its scene, its torch lit, the cursor shown and
    // moving), and the film can be played again.
    const std::string script = ToTheTower() + R"(shot ../before.ppm
click
untillua IsVideoPlaying() == 1
frames 3
shot ../playing.ppm
key Space
untillua IsVideoPlaying() == 0
untillua IsTransitionRunning() == 0
check GetCurSceneName() == "Tower_1"
check GetCurLevelName() == "Tower"
frames 20
moveto 330 250
frames 5
moveto 320 240
frames 10
shot ../after.ppm
log videos: skipped
click
untillua IsVideoPlaying() == 1
log videos: played again
quit
)";
    ASSERT_EQ(run.Run(script, 40), 0) << run.Describe();
    EXPECT_GE(ReadShot(run, "playing.ppm").frame, 0);
    // Only a few frames of the sixteen played.
    EXPECT_LT(ReadShot(run, "playing.ppm").frame, 12);
    e2e::Picture before, after;
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "before.ppm", before));
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "after.ppm", after));
    // The same view of the tower; the torch's flame flickers, the line
    // shown on arrival has gone: most of the picture is the same.
    EXPECT_GT(SameShare(before, after), 0.75);
    EXPECT_TRUE(run.LogHas("Input script: videos: played again")) << run.Describe();
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}

// The journal's video entry of the tower (its JournalWVid widget, the panel
// "The film" under the notes of the last page, centred at (161, 318)): a
// click plays
// vid\news.hnm (JP, olive), and the journal is there again after it, on the
// same page.
TEST(VideoTest, TheJournalsVideoEntryPlaysAndTheJournalComesBack)
{
    GameRun run("video-journal");
    const std::string script = ToTheTower() + e2e::kEscape +
                               e2e::MenuClick("", 5, "untillua GetPuzzle() == \"Journal\"\nwait 300\n") +
                               R"(shot ../journal.ppm
check IsVideoPlaying() == 0
moveto 161 318
frames 5
click
untillua IsVideoPlaying() == 1
frames 2
shot ../news.ppm
untillua IsVideoPlaying() == 0
frames 20
check GetPuzzle() == "Journal"
shot ../after.ppm
log videos: journal again
quit
)";
    ASSERT_EQ(run.Run(script, 40), 0) << run.Describe();
    // The panel is where the click went (its colour, from sampleart panel).
    e2e::Picture journal, after;
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "journal.ppm", journal));
    ASSERT_EQ(journal.width, 640u);
    EXPECT_TRUE(Near(journal.pixels[296 * 640 + 124], 0x605020, 40)) << std::hex << journal.pixels[296 * 640 + 124];
    const Seen news = ReadShot(run, "news.ppm");
    EXPECT_GE(news.frame, 0);
    EXPECT_TRUE(Near(news.middle, 0x605020)) << std::hex << news.middle;
    // The same page as before the video.
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "after.ppm", after));
    EXPECT_GT(SameShare(journal, after), 0.9);
    EXPECT_TRUE(run.LogHas("Input script: videos: journal again")) << run.Describe();
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}

// A damaged video of each codec: its bytes overwritten past the header and
// the first frame's length. The player traces it, the video ends, and the
// game goes on: the players' screen after a damaged opening video, the
// tower after a damaged travel video.
struct Damage
{
    const char* name;
    const char* file;  // under CMN/CMN/Vid
    const char* trace; // part of the trace it gives
    bool travel;       // the travel video (else an opening one)
};

class DamagedVideoTest : public ::testing::TestWithParam<Damage>
{
};

TEST_P(DamagedVideoTest, IsTracedSkippedAndTheGameGoesOn)
{
    const Damage& d = GetParam();
    GameRun run(std::string("video-damaged-") + d.name);
    const auto path = run.Game() / "CMN" / "CMN" / "Vid" / d.file;
    std::string bytes = GameRun::ReadFile(path);
    ASSERT_GT(bytes.size(), 4096u);
    for (std::size_t i = 72; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919u) >> 3);
    GameRun::WriteFile(path, bytes);
    // The opening videos: the players' screen shows its names once both
    // have ended, the damaged one at once or after what it could show.
    const std::string script =
        d.travel ? TravelRoute() + "untillua GetCurSceneName() == \"Tower_1\"\n"
                 : "timeout 15000\nuntillua GetPuzzle() == \"Profiles\"\nplayer 1\n";
    ASSERT_EQ(run.Run(script + "log videos: went on\nquit\n", 40), 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: videos: went on")) << run.Describe();
    EXPECT_TRUE(run.LogHas(d.trace)) << run.Describe();
}

INSTANTIATE_TEST_SUITE_P(EachCodec, DamagedVideoTest,
                         ::testing::Values(Damage{"ix", "vum.hnm", "CHnmPlayer", false},
                                           Damage{"jp", "talvor.hnm", "CHnmPlayer", false},
                                           Damage{"xv", "travel.hnm", "CHnmPlayer", true}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

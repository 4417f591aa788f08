// The sample's videos in the running game: the players' screen's two opening
// videos, the garden gate's travel video to the tower, the tower's film with
// its subtitles, a video skipped, and a damaged video of each codec.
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

Seen ReadShot(const GameRun& run, const std::string& file)
{
    e2e::Picture picture;
    EXPECT_TRUE(e2e::ReadPpm(run.Root() / file, picture)) << file;
    if (picture.width != 640 || picture.height != 480)
        return Seen{};
    return Read(picture);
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

// From the start to the hall: the opening videos and the first player (the
// line "player 1"), New game.
std::string ToTheHall()
{
    return std::string("timeout 15000\nplayer 1\n") + e2e::kMenuReady +
           e2e::Click(320, e2e::MenuRow(0)) +
           "untillua GetCurSceneName() == \"Hall_1\"\nuntillua IsTransitionRunning() == 0\n";
}

// From the hall to the tower by the script's own way (the road there is the
// main road's), facing its north wall and the film.
std::string ToTheTower()
{
    return ToTheHall() + R"(lua GotoTower()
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
untillua GetCurSceneName() == "Garden_1"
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
    // The go-to's turn to the gate's view finds no warp frame of the garden
    // (an open fault, traced, the turn is made without it).
    const auto unexpected = e2e::UnexpectedFailures(run.Log(), {"Erreur( CScene \\ SetView ):frame du warp introuvable"});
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

TEST(VideoTest, ScriptedVideoShowsItsSubtitleLinesAtTheirTimes)
{
    GameRun run("video-film");
    constexpr int kShots = 40;
    const std::string script = ToTheTower() + "click\nuntillua IsVideoPlaying() == 1\n" + Shots("film", kShots) +
                               "untillua IsVideoPlaying() == 0\nuntillua GetCurSceneName() == \"Tower_1\"\n"
                               "log videos: film over\nquit\n";
    ASSERT_EQ(run.Run(script, 40), 0) << run.Describe();
    // Each line seen, by the width of its text (the second is the longest,
    // the third the shortest), and only near its times: a shot's picture may
    // be the frame before or after the one whose time the line was chosen
    // at.
    bool seen[3] = {}, due[3] = {};
    u32 widths[3] = {};
    int frames = 0;
    for (int i = 0; i < kShots; ++i)
    {
        const Seen s = ReadShot(run, "film" + std::to_string(i) + ".ppm");
        if (s.frame < 0)
            continue;
        ++frames;
        EXPECT_TRUE(Near(s.middle, 0x504060)) << i;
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
    EXPECT_GE(frames, 8);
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
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    // The same view of the tower; the torch's flame flickers, the line
    // shown on arrival has gone: most of the picture is the same.
    std::size_t same = 0;
    for (std::size_t i = 0; i < before.pixels.size(); ++i)
        same += Near(before.pixels[i], after.pixels[i], 8) ? 1 : 0;
    EXPECT_GT(same, before.pixels.size() * 3 / 4);
    EXPECT_TRUE(run.LogHas("Input script: videos: played again")) << run.Describe();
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

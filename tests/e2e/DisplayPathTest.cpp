// The drawing path, as the settings and the players' profiles choose it:
// whichever way bUseHardware reaches the display (the game's config.ini, a
// player's own, a value other than "1"), the hall is drawn on the display's
// path; and the menus, the cursor and the in-game interface's bar are drawn
// the same on the Direct3D path as on the software path.
#include "e2e/Failures.h"
#include "e2e/GameRun.h"
#include "e2e/MenuInput.h"
#include "host/GoldenImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <regex>

namespace
{
using e2e::GameRun;
using e2e::kMenuReady;

// The game's own setting of bUseHardware.
void SetGameHardware(GameRun& run, const std::string& value)
{
    const auto config = run.Game() / "config.ini";
    const std::string settings =
        std::regex_replace(GameRun::ReadFile(config), std::regex("bUseHardware=0"), "bUseHardware=" + value);
    GameRun::WriteFile(config, settings);
}

// The first player's profile, as an earlier run with that setting made it.
void MakeFirstPlayer(GameRun& run, const std::string& hardware)
{
    GameRun::WriteFile(run.Users() / "Profile1" / "config.ini",
                       "[OPTIONS]\r\nbSubtitle=1\r\nbUseHardware=" + hardware +
                           "\r\nbUse32=1\r\nnWarpSpeed=2\r\nnResolution=0\r\nnVolume=100\r\n");
}

// Player `player` chosen on the players' screen, a shot of the menus, New
// game, a shot of the hall's first view once the menus have faded out (the
// cursor where the New game button was), then the right button's bar and a
// shot of it. `hardware` is what IsRenderHardware must answer in the hall.
std::string HallScript(int player, bool hardware)
{
    return "timeout 10000\nplayer " + std::to_string(player) + "\n" + kMenuReady +
           "frames 5\nshot ../menus.ppm\n" + e2e::Click(320, e2e::MenuRow(0)) +
           R"(untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
wait 500
frames 10
shot ../hall.ppm
)" + "check IsRenderHardware() == " +
           (hardware ? "1" : "0") + R"(
log path: hall
moveto 320 240
frames 5
click right
wait 800
frames 5
shot ../bar.ppm
quit
)";
}

e2e::Picture Shot(const GameRun& run, const char* file)
{
    e2e::Picture picture;
    EXPECT_TRUE(e2e::ReadPpm(run.Root() / file, picture)) << file;
    return picture;
}

// The hall's first view, 16 times smaller, its rows above the dialogue band
// (whose lines change with time), against the golden frame `name`.
void ExpectHall(const GameRun& run, const char* name)
{
    e2e::Picture hall = Shot(run, "hall.ppm");
    ASSERT_EQ(hall.width, 640u);
    hall.height = 320;
    hall.pixels.resize(std::size_t(hall.width) * hall.height);
    const e2e::Picture small = e2e::Shrink(hall, 16);
    EXPECT_TRUE(golden::Matches(name, small.pixels, small.width, small.height)) << name;
}

void Play(GameRun& run, int player, bool hardware)
{
    ASSERT_EQ(run.Run(HallScript(player, hardware), 40), 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: path: hall")) << run.Describe();
    const auto unexpected = e2e::UnexpectedFailures(run.Log());
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);
}

struct PathCase
{
    const char* name;
    const char* gameSetting;  // bUseHardware of the game's config.ini
    const char* firstPlayer;  // bUseHardware of the first player's profile, or null: none yet
    int player;               // the player chosen
    bool hardware;            // the display's path in the hall
    const char* golden;
};

void PrintTo(const PathCase& c, std::ostream* out)
{
    *out << c.name;
}

class DisplayPathTest : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(DisplayPathTest, TheHallIsDrawnOnTheDisplaysPath)
{
    const PathCase& c = GetParam();
    GameRun run(std::string("display-path-") + c.name);
    SetGameHardware(run, c.gameSetting);
    if (c.firstPlayer)
        MakeFirstPlayer(run, c.firstPlayer);
    Play(run, c.player, c.hardware);
    ExpectHall(run, c.golden);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DisplayPathTest,
    ::testing::Values(
        // The first player was made on the software path, then the game set
        // to Direct3D: a new player takes the software path from the first
        // one's settings.
        PathCase{"new-player-after-software", "1", "0", 2, false, "hall-first-view"},
        // Only "1" chooses Direct3D.
        PathCase{"two-is-software", "2", nullptr, 2, false, "hall-first-view"},
        PathCase{"new-player-direct3d", "1", nullptr, 2, true, "hall-first-view-direct3d"}),
    [](const ::testing::TestParamInfo<PathCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

// The largest difference of the channels of two 0x00RRGGBB pixels.
int ChannelDistance(u32 p, u32 q)
{
    int most = 0;
    for (u32 shift : {0u, 8u, 16u})
        most = std::max(most, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
    return most;
}

bool Light(u32 p)
{
    return ((p >> 16) & 0xFF) > 190 && ((p >> 8) & 0xFF) > 190 && (p & 0xFF) > 190;
}

// The pixels of `drawn` in rows [top, bottom) that are light in `reference`
// (every channel above 190) are the reference's, within 2 in a channel;
// there are at least `least` of them. With no rule on the others, this
// holds where what lies under a translucent part differs; the whole
// picture when `least` is 0. Off by 1 or 2 is allowed anywhere: the
// Direct3D path blends a translucent sprite by the device's rounding, the
// software path by its own (the menus' light buttons come out 1 apart in a
// channel), while a sprite at another size or place is far off.
void ExpectSamePixels(const e2e::Picture& drawn, const e2e::Picture& reference, u32 top, u32 bottom, u32 least,
                      const char* what)
{
    ASSERT_EQ(drawn.width, reference.width) << what;
    ASSERT_EQ(drawn.height, reference.height) << what;
    ASSERT_LE(bottom, reference.height) << what;
    u32 compared = 0, far = 0;
    for (u32 y = top; y < bottom; ++y)
        for (u32 x = 0; x < reference.width; ++x)
        {
            const std::size_t at = std::size_t(y) * reference.width + x;
            const u32 p = drawn.pixels[at], q = reference.pixels[at];
            if (least != 0 && !Light(q))
                continue;
            ++compared;
            const int distance = ChannelDistance(p, q);
            if (distance > 2 && far++ < 5)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") " << std::hex << p << " for " << q;
        }
    EXPECT_EQ(far, 0u) << what;
    EXPECT_GE(compared, least) << what;
}

// The first player's own Direct3D setting over the game's software one: the
// menus (their buttons, the cursor) and the in-game interface's bar are the
// software path's pixels; only the panorama is drawn otherwise.
TEST(DisplayPathSprites, SpritesAndWidgetsDrawTheSameOnBothPaths)
{
    GameRun software("display-path-software");
    Play(software, 1, false);
    ExpectHall(software, "hall-first-view");

    GameRun direct3D("display-path-direct3d");
    MakeFirstPlayer(direct3D, "1");
    Play(direct3D, 1, true);
    ExpectHall(direct3D, "hall-first-view-direct3d");

    ExpectSamePixels(Shot(direct3D, "menus.ppm"), Shot(software, "menus.ppm"), 0, 480, 0, "menus");
    // The bar's band is translucent over the panorama, which each path
    // draws its own way: its light pixels, the labels and the lit edges.
    ExpectSamePixels(Shot(direct3D, "bar.ppm"), Shot(software, "bar.ppm"), 384, 472, 1000, "bar");
}
} // namespace

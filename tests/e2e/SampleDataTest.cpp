// What the sample's data give the program as it runs: the desk's fixed view
// is drawn and its zones (in the picture's pixels, as fixed views have them)
// meet the picture at the game's resolution and at a larger one, where the
// picture keeps its own size in the top-left corner; the patch archive's
// garden script is the one the garden runs.
#include "e2e/Failures.h"
#include "e2e/GameRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace
{
using e2e::GameRun;

// The first player chosen, then a new game in the hall, its fade ended.
const std::string kNewGameInTheHall = R"(timeout 10000
player 1
wait 300
lua StopPuzzle() NewGame()
untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
)";

// A new game, straight to the desk; a shot of it with the cursor out of the
// way, the key's spot clicked, then the way back along the bottom band.
const std::string kDesk = kNewGameInTheHall + R"(lua SetStateLevel("Village", "Desk", "Desk_1", "")
untillua GetCurSceneName() == "Desk_1"
untillua IsTransitionRunning() == 0
moveto 20 300
wait 300
frames 5
shot ../desk.ppm
check g_HasKey == 0
moveto 365 200
frames 3
click
untillua g_HasKey == 1
log data: key taken
moveto 320 470
frames 3
click
untillua GetCurSceneName() == "Hall_1"
log data: back in the hall
close
frames 300
)";

// Each channel of `pixel` within `tolerance` of `rgb` (the screen may be of
// 16 bits, the picture a JPEG).
bool Near(u32 pixel, u32 rgb, int tolerance = 24)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

struct Resolution
{
    const char* name;
    int setting; // bScreenResolution
    u32 width;
    u32 height;
    // The line a desk's picture not made for the screen gives ("" none).
    const char* traced;
};

void PrintTo(const Resolution& r, std::ostream* out)
{
    *out << r.name;
}

class DeskTest : public ::testing::TestWithParam<Resolution>
{
};

TEST_P(DeskTest, TheFixedViewIsDrawnAndItsZonesMeetThePicture)
{
    const Resolution& r = GetParam();
    GameRun run(std::string("desk-") + r.name);
    const auto config = run.Game() / "config.ini";
    const std::string settings = std::regex_replace(GameRun::ReadFile(config), std::regex("bScreenResolution=0"),
                                                    "bScreenResolution=" + std::to_string(r.setting));
    GameRun::WriteFile(config, settings);
    ASSERT_EQ(run.Run(kDesk, 30), 0) << run.Describe();
    EXPECT_TRUE(run.LogHas("Resolution : " + std::to_string(r.width) + " " + std::to_string(r.height)))
        << run.Describe();
    EXPECT_TRUE(run.LogHas("Input script: data: back in the hall")) << run.Describe();
    if (*r.traced)
    {
        EXPECT_TRUE(run.LogHas(r.traced)) << run.Describe();
    }
    const auto unexpected =
        e2e::UnexpectedFailures(run.Log(), *r.traced ? std::vector<std::string>{r.traced} : std::vector<std::string>{});
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);

    e2e::Picture desk;
    ASSERT_TRUE(e2e::ReadPpm(run.Root() / "desk.ppm", desk));
    ASSERT_EQ(desk.width, r.width);
    ASSERT_EQ(desk.height, r.height);
    const auto at = [&](u32 x, u32 y) { return desk.pixels[std::size_t(y) * desk.width + x]; };
    // The picture's wall, the desk and the floor (sampleart's view).
    EXPECT_TRUE(Near(at(100, 100), 0x405878)) << std::hex << at(100, 100);
    EXPECT_TRUE(Near(at(250, 250), 0x806040)) << std::hex << at(250, 250);
    EXPECT_TRUE(Near(at(600, 350), 0x705030)) << std::hex << at(600, 350);
}

INSTANTIATE_TEST_SUITE_P(Desk, DeskTest,
                         ::testing::Values(Resolution{"640x480", 0, 640, 480, ""},
                                           // The sample's 640 x 480 picture, drawn at its size.
                                           Resolution{"1024x768", 2, 1024, 768,
                                                      "Erreur( CFixedViewItem \\ Create ) : image Pic\\desk.jpg "
                                                      "de 640x480 dessinée en 640x480 sur un écran de 1024x768 !"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The garden's script comes from the patch archive, which overrides the one
// of the common archive: only the patched script traces its start.
TEST(PatchTest, TheGardenRunsThePatchArchivesScript)
{
    GameRun run("patch");
    const std::string garden = kNewGameInTheHall + R"(lua GotoVillage()
untillua GetCurSceneName() == "Warp_1"
frames 5
close
frames 300
)";
    ASSERT_EQ(run.Run(garden, 30), 0) << run.Describe();
    EXPECT_EQ(run.LogLines("Garden: patched").size(), 1u) << run.Describe();
}
} // namespace

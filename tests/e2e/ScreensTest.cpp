// The files the screens write, played by input on the halcyte program: the
// menus' "Print the key's card" writes a PDF document into the player's
// folder; once the tower has been reached, the credits open on the score's
// card and write the score file there, and a click ends them once that card
// has gone by (eight seconds from the end of its fade), back to the in-game
// menu, which stays: the cursor is over its Credits button, and the click's
// release is not heard again there while the credits fade out.
//
// Screen positions are those of the main road (MainRoadTest.cpp): the
// menus' buttons at x 320, y 127 + 32.5 x row; without a game Print is on
// row 8, New game on row 0; with a game behind them Credits is on row 7.
#include "e2e/Failures.h"
#include "e2e/GameRun.h"

#include <gtest/gtest.h>

namespace
{
namespace fs = std::filesystem;
using e2e::GameRun;

const char* const kScript = R"(timeout 10000
player 1
untillua SendCommandInterface("IsMenuReady", "") == "1"
wait 200
moveto 320 387
frames 3
click
frames 20
log screens: printed
moveto 320 127
frames 3
click
untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
lua GotoTower()
untillua GetCurSceneName() == "Tower_1"
untillua IsTransitionRunning() == 0
wait 300
down Escape
frames 5
up Escape
untillua GetPuzzle() == "Menus"
untillua SendCommandInterface("IsMenuReady", "") == "1"
wait 200
moveto 320 354
frames 3
click
untillua GetPuzzle() == "Credits"
until Credits: score saved
log screens: credits
wait 11000
moveto 320 354
frames 3
press
frames 3
release
untillua GetPuzzle() == "Menus"
log screens: credits ended
wait 1500
check GetPuzzle() == "Menus"
close
frames 300
log still running
)";

TEST(ScreensTest, PrintAndCreditsWriteThePlayersFiles)
{
    GameRun run("screens");
    ASSERT_EQ(run.Run(kScript, 40), 0) << run.Describe();
    for (const char* step : {"printed", "credits", "credits ended"})
        EXPECT_TRUE(run.LogHas(std::string("Input script: screens: ") + step)) << step << "\n"
                                                                               << run.Describe();
    EXPECT_FALSE(run.LogHas("Input script: still running"));
    EXPECT_EQ(run.LogLines("Credits: start").size(), 1u) << run.Describe();
    // The credits' tune (four seconds, played once) has ended and gone when
    // they are left, so their fade-out finds no sound to fade.
    const auto unexpected =
        e2e::UnexpectedFailures(run.Log(), {"GetNameSnd ) : Son introuvable : <Credits>"});
    EXPECT_TRUE(unexpected.empty()) << e2e::Lines(unexpected);

    const fs::path player = run.Users() / "Profile1";
    std::vector<fs::path> documents;
    for (const fs::directory_entry& entry : fs::directory_iterator(player))
        if (entry.path().extension() == ".pdf")
            documents.push_back(entry.path());
    ASSERT_EQ(documents.size(), 1u);
    const std::string pdf = GameRun::ReadFile(documents[0]);
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);

    // The score file: its 26 bytes, always the first player's.
    EXPECT_EQ(GameRun::ReadFile(player / "score.dat").size(), 26u);
}
} // namespace

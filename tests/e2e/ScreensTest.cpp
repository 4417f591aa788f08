// The files the screens write, played by input on the halcyte program: the
// menus' "Print the key's card" writes a PDF document into the player's
// folder; once the tower has been reached, the credits open on the score's
// card and write the score file there, and a click ends them once that card
// has gone by (eight seconds from the end of its fade), back to the in-game
// menu, which stays: the cursor is over its Credits button, and the click's
// release is not heard again there while the credits fade out.
//
// The menus' buttons are clicked by their rows (e2e/MenuInput.h): without a
// game Print is on row 8, New game on row 0; with a game behind them
// Credits is on row 7.
#include "e2e/Failures.h"
#include "e2e/GameRun.h"
#include "e2e/MenuInput.h"

#include <gtest/gtest.h>

namespace
{
namespace fs = std::filesystem;
using e2e::GameRun;

// Print, New game, the tower, the in-game menu's Credits; the credits left
// by a press and a release over that button once their first card has gone.
std::string Script()
{
    using e2e::Click;
    using e2e::MenuClick;
    using e2e::MenuRow;
    std::string s = "timeout 10000\nplayer 1\n";
    s += MenuClick("", 8, "frames 20\nlog screens: printed\n");
    s += Click(320, MenuRow(0));
    s += R"(untillua GetCurSceneName() == "Hall_1"
untillua IsTransitionRunning() == 0
lua GotoTower()
untillua GetCurSceneName() == "Tower_1"
untillua IsTransitionRunning() == 0
wait 300
)";
    s += e2e::kEscape;
    s += MenuClick("", 7, R"(untillua GetPuzzle() == "Credits"
until Credits: score saved
log screens: credits
wait 11000
)");
    s += "moveto 320 " + std::to_string(MenuRow(7)) + "\nframes 3\npress\nframes 3\nrelease\n";
    return s + R"(untillua GetPuzzle() == "Menus"
log screens: credits ended
wait 1500
check GetPuzzle() == "Menus"
close
frames 300
log still running
)";
}

TEST(ScreensTest, PrintAndCreditsWriteThePlayersFiles)
{
    GameRun run("screens");
    ASSERT_EQ(run.Run(Script(), 40), 0) << run.Describe();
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

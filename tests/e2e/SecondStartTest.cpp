// A second start on a game folder in use: the first process holds the
// folder's lock (halcyte.lock beside the program), the second is refused
// with a message before it opens anything of the folder, and once the first
// is gone (killed: the kernel lets its lock go) the game starts again.
#include "e2e/GameRun.h"
#include "host/LockHolder.h"

#include <gtest/gtest.h>

namespace
{
using e2e::GameRun;

// The menus reached, then the window closed: a start that succeeds.
const std::string kStartAndClose = "timeout 10000\nplayer 1\nframes 5\nclose\n";

TEST(SecondStartTest, IsRefusedWhileTheFirstHoldsTheFolderAndStartsOnceItDied)
{
    GameRun run("second-start");
    const std::string settings = GameRun::ReadFile(run.Game() / "config.ini");

    // The first process: it holds the folder's lock until it is killed.
    CLockHolder first((run.Game() / "halcyte.lock").string());
    ASSERT_TRUE(first.Holds());

    EXPECT_EQ(run.Run(kStartAndClose), 1) << run.Describe();
    EXPECT_NE(run.Output().find("Le jeu est déjà lancé depuis ce dossier."), std::string::npos) << run.Describe();
    // Nothing of the first process's folder was touched: no trace begun,
    // no settings written, no players' folder made.
    EXPECT_EQ(run.Log(), "") << run.Describe();
    EXPECT_EQ(GameRun::ReadFile(run.Game() / "config.ini"), settings);
    EXPECT_FALSE(std::filesystem::exists(run.Users()));

    first.Kill();
    EXPECT_EQ(run.Run(kStartAndClose), 0) << run.Describe();
    EXPECT_TRUE(std::filesystem::exists(run.Users())) << run.Describe();
}
} // namespace

namespace
{
// A folder lock that cannot be taken (another user's 0600 halcyte.lock, or
// here a folder at its name, which root cannot lock either) leaves the
// folder unguarded: the game starts, and its trace says which file was not
// locked instead of turning the refusal off silently.
TEST(SecondStartTest, ALockFileThatCannotBeTakenIsNamedInTheTrace)
{
    GameRun run("unclaimed-lock");
    std::filesystem::create_directory(run.Game() / "halcyte.lock");
    EXPECT_EQ(run.Run(kStartAndClose), 0) << run.Describe();
    const std::string log = run.Log();
    EXPECT_NE(log.find("halcyte.lock impossible à prendre"), std::string::npos) << run.Describe();
}
} // namespace

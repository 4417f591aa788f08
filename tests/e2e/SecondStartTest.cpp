// A second start on a game folder in use: the first process holds the
// folder's lock (halcyte.lock beside the program), the second is refused
// with a message before it opens anything of the folder, and once the first
// is gone (killed: the kernel lets its lock go) the game starts again.
#include "e2e/GameRun.h"
#include "host/FileSystem.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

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
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t first = fork();
    if (first == 0)
    {
        const CHostFileLock lock((run.Game() / "halcyte.lock").string(), true);
        const char c = lock.Held() ? 'y' : 'n';
        if (write(ready[1], &c, 1) == 1)
            pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    EXPECT_EQ(run.Run(kStartAndClose), 1) << run.Describe();
    EXPECT_NE(run.Output().find("Le jeu est déjà lancé depuis ce dossier."), std::string::npos) << run.Describe();
    // Nothing of the first process's folder was touched: no trace begun,
    // no settings written, no players' folder made.
    EXPECT_EQ(run.Log(), "") << run.Describe();
    EXPECT_EQ(GameRun::ReadFile(run.Game() / "config.ini"), settings);
    EXPECT_FALSE(std::filesystem::exists(run.Users()));

    kill(first, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(run.Run(kStartAndClose), 0) << run.Describe();
    EXPECT_TRUE(std::filesystem::exists(run.Users())) << run.Describe();
}
} // namespace

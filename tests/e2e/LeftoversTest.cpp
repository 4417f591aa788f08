// What a test's copy of the game leaves in TMPDIR: nothing when it passes,
// only its traces and frames when it fails or when ctest kills it at its time
// limit (its destructor never runs then; the next start sweeps it).
#include "e2e/GameRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using e2e::GameRun;

// A root as a run leaves it: a trace and a frame at its top, a player's
// folder beside the game's copy. The helpers below are run, one a child
// process, by the test further down; they are disabled in the suite's run.
void LeaveARun(GameRun& run)
{
    GameRun::WriteFile(run.Root() / "report1.log", "trace\n");
    GameRun::WriteFile(run.Root() / "frame.ppm", "P6\n1 1\n255\nabc");
    GameRun::WriteFile(run.Users() / "Player" / "save.sav", "save");
}

TEST(GameRunEnds, DISABLED_Passes)
{
    GameRun run("ends");
    LeaveARun(run);
}

TEST(GameRunEnds, DISABLED_Fails)
{
    GameRun run("ends");
    LeaveARun(run);
    ADD_FAILURE() << "on purpose";
}

TEST(GameRunEnds, DISABLED_IsKilled)
{
    GameRun run("ends");
    LeaveARun(run);
    std::raise(SIGKILL);
}

struct EndCase
{
    const char* helper;
    bool killed;             // ended by a signal (the sweep of a later start tidies it)
    std::set<std::string> kept; // what stays of the root; empty: no root
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.helper; }

class GameRunEndsTest : public ::testing::TestWithParam<EndCase>
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("halcyte-ends-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // The names in the child's root (halcyte-e2e-ends-<pid>); empty when
    // there is no root.
    std::set<std::string> Root(const fs::path& root) const
    {
        std::set<std::string> names;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(root, error))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path folder;
};

TEST_P(GameRunEndsTest, LeavesOnlyTheTracesAndFrames)
{
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const std::string command = "TMPDIR='" + folder.string() + "' '" + self.string() +
                                "' --gtest_also_run_disabled_tests --gtest_filter=GameRunEnds." +
                                GetParam().helper + " >'" + (folder / "output.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_NE(status, -1);
    EXPECT_EQ(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL),
              GetParam().killed)
        << GameRun::ReadFile(folder / "output.txt");
    fs::path root;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("halcyte-e2e-ends-", 0) == 0)
            root = entry.path();
    if (GetParam().killed)
    {
        ASSERT_FALSE(root.empty());
        EXPECT_TRUE(fs::exists(root / "game" / "halcyte")) << "the killed test's copy is still there";
        GameRun::SweepRootsOfEndedRuns(folder);
    }
    EXPECT_EQ(root.empty() ? std::set<std::string>{} : Root(root), GetParam().kept)
        << GameRun::ReadFile(folder / "output.txt");
}

INSTANTIATE_TEST_SUITE_P(Ends, GameRunEndsTest,
                         ::testing::Values(EndCase{"DISABLED_Passes", false, {}},
                                           EndCase{"DISABLED_Fails", false, {"frame.ppm", "report1.log"}},
                                           EndCase{"DISABLED_IsKilled", true, {"frame.ppm", "report1.log"}}),
                         [](const ::testing::TestParamInfo<EndCase>& info)
                         { return std::string(info.param.helper).substr(sizeof("DISABLED_") - 1); });

// A root of a process still running is not swept, whatever it holds: only
// the ended ones are.
TEST(GameRunSweep, LeavesTheRootsOfLiveProcessesAndOtherFolders)
{
    const fs::path folder = fs::temp_directory_path() / ("halcyte-sweep-" + std::to_string(getpid()));
    fs::remove_all(folder);
    const fs::path live = folder / ("halcyte-e2e-live-" + std::to_string(getppid()) + "/game");
    const fs::path other = folder / "halcyte-other-1/game";
    fs::create_directories(live);
    fs::create_directories(other);
    GameRun::SweepRootsOfEndedRuns(folder);
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
    fs::remove_all(folder);
}
} // namespace

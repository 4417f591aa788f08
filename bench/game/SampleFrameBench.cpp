// The sample game's whole frame on its first panorama (the hall), at
// 640 x 480, 800 x 600 and 1024 x 768: one step of the engine's main loop (the message pump, then
// the frame: the scene, its sprites, the in-game interface, the cursor and
// the flip onto SDL's dummy video driver), on the software path and on the
// Direct3D path (the software device), in 16 and 32 bits. Beside each, in
// the same process, a memcpy of the frame's bytes (width x height x 2 or 4,
// by the size and depth the frame is drawn in):
// the counter x_memcpy is the frame's real time over the memcpy's,
// x_memcpy_cpu the processor time of the whole process per frame over it.
//
// Each of the twelve set-ups runs in a child process of its own (the engine
// is one per process), on a copy of the built game folder whose config.ini
// asks for that display: the game folder's files are linked, config.ini
// and the players' folder are the copy's own. The game goes from its menus
// to a new game as the menus' "New game" button does, then the frame is
// measured once the first panorama shows and its fade is over.
//
//   game_sample_frame_bench [--game=FOLDER] [--setup=NAME] [benchmark options]
//
// FOLDER is the built game folder (build/sample/game by default); NAME runs
// the set-ups whose names begin with it (software/16/1024x768,
// direct3d/32/640x480, direct3d/ for the four of the Direct3D path, ...).
#include "core/Scene.h"
#include "sample/SampleGame.h"

#include <benchmark/benchmark.h>

#include "../MemcpyTime.h"
#include "../ProcessCpuTime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace SampleGame;

struct CSetup
{
    const char* name;
    bool hardware; // the Direct3D path
    u32 bits;
    u32 resolution; // the game's bScreenResolution: 0 640 x 480, 1 800 x 600, 2 1024 x 768
};
const CSetup kSetups[] = {
    {"software/16/640x480", false, 16, 0},  {"software/32/640x480", false, 32, 0},
    {"direct3d/16/640x480", true, 16, 0},   {"direct3d/32/640x480", true, 32, 0},
    {"software/16/800x600", false, 16, 1},  {"software/32/800x600", false, 32, 1},
    {"direct3d/16/800x600", true, 16, 1},   {"direct3d/32/800x600", true, 32, 1},
    {"software/16/1024x768", false, 16, 2}, {"software/32/1024x768", false, 32, 2},
    {"direct3d/16/1024x768", true, 16, 2},  {"direct3d/32/1024x768", true, 32, 2},
};

// The set-up's display: full screen at the set-up's size (a window takes
// the desktop's depth, whatever the depth asked for), the path and depth
// asked for, the trace on. The label says the size and depth the frame is
// drawn in.
std::string Options(const CSetup& setup)
{
    return "bScreenResolution=" + std::to_string(setup.resolution) + "\nbFullScreen=1\nLOG=1\nbUseHardware=" +
           (setup.hardware ? "1" : "0") + "\nbUse32BitsScreen=" + (setup.bits == 32 ? "1" : "0");
}

// The game from its start to the first panorama; false, with a line on
// standard error, when it does not get there.
bool StartGame(const fs::path& copy)
{
    if (!Start(copy))
    {
        std::fprintf(stderr, "the game does not start in %s (see its report.log)\n", copy.c_str());
        return false;
    }
    // The players' screen opens over the menus: the first player is chosen
    // as a click on the name does, then "New game" as its button plays it.
    if (!StepUntil([] { return Module() == "Profiles"; }, 10.0) ||
        !Run("PROFILESINTERFACE.ActionNotify(\"Profile1\", \"Profile\", 0, 0)") ||
        !StepUntil([] { return Module() == "Menus"; }, 10.0))
    {
        std::fprintf(stderr, "the players' screen and then the menus did not open\n");
        return false;
    }
    StepFor(1.0);
    if (!Run("StopPuzzle() bInGame = 1 NewGame()"))
    {
        std::fprintf(stderr, "the sample's NewGame does not run\n");
        return false;
    }
    CCore* core = CCore::GetInstance();
    if (!StepUntil([core]
                   { return core->GetCurScenePtr() && !core->IsTransitionRunning() && Module().empty(); },
                   20.0))
    {
        std::fprintf(stderr, "the first panorama did not show within 20 s\n");
        return false;
    }
    // The fade and the first second of the scene go by.
    StepFor(1.0);
    return true;
}

void Frame(benchmark::State& state)
{
    CCore* core = CCore::GetInstance();
    const u32 bits = core->m_ScreenFormat.bitsPerPixel;
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state)
        StepScheduler();
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const double memcpy =
        BestMemcpySeconds(std::size_t(core->m_ScreenWidth) * std::size_t(core->m_ScreenHeight) * (bits / 8));
    // The frame's real time over the memcpy's; and its processor time (of
    // every thread of the process: the device's row bands, the sound) over
    // it, which a loaded machine changes less.
    state.counters["x_memcpy"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * memcpy,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_memcpy_cpu"] = cpu / static_cast<double>(state.iterations()) / memcpy;
    CScene* scene = core->GetCurScenePtr();
    state.SetLabel(std::string(scene ? scene->GetName() : "no scene") + " " +
                   std::to_string(core->m_ScreenWidth) + "x" + std::to_string(core->m_ScreenHeight) + " " +
                   std::to_string(core->m_ScreenFormat.bitsPerPixel) + " bits");
}

int RunSetup(const fs::path& game, const CSetup& setup, int argc, char** argv)
{
    const fs::path copy = CopyGame(game, "frame-bench", Options(setup));
    if (!StartGame(copy))
        return 1;
    benchmark::RegisterBenchmark((std::string("SampleFrame/") + setup.name).c_str(),
                                 [](benchmark::State& state) { Frame(state); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(nullptr);
    // The engine is not torn down: the process ends here, and the copy
    // with it.
    fs::remove_all(copy.parent_path());
    std::_Exit(0);
}
} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    fs::path game = HALCYTE_SAMPLE_GAME;
    std::string only;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--game=", 7) == 0)
            game = argv[i] + 7;
        else if (std::strncmp(argv[i], "--setup=", 8) == 0)
            only = argv[i] + 8;
        else
            rest.push_back(argv[i]);
    }
    if (!fs::exists(game / "config.ini"))
    {
        std::fprintf(stderr, "no game folder at %s: build the sample_game target first\n", game.c_str());
        return 1;
    }
    int failed = 0;
    for (const CSetup& setup : kSetups)
    {
        if (std::strncmp(setup.name, only.c_str(), only.size()) != 0)
            continue;
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0)
            return 1;
        if (child == 0)
            return RunSetup(game, setup, int(rest.size()), rest.data());
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            std::fprintf(stderr, "%s: failed\n", setup.name);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}

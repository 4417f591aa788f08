#pragma once
// One run of the halcyte program on a copy of the sample game's folder. The
// copy lives in a temporary root of its own, laid out as an installed game:
// root/game (the program, config.ini, the data) and root/Users (the players'
// folders, which the game makes beside its folder). The program runs from
// inside root/game on SDL's dummy drivers with the test input player reading
// the script given (main/InputScript.h), bounded by a time limit after which
// it is killed.
#include "host/Types.h"

#include <filesystem>
#include <string>
#include <vector>

namespace e2e
{
// The exit code of a run that did not end by itself within its time limit.
constexpr int kKilled = -1;
// The input player's exit code for a failed command.
constexpr int kScriptFailed = 3;

class GameRun
{
public:
    // A fresh copy of the sample game under a root named after the test.
    explicit GameRun(const std::string& name);
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    // Runs the program with `script` as its input; the exit code, or
    // kKilled. The trace of the run is kept (Log) before the next run
    // empties it. A line "player N" of the script stands for the players'
    // screen that the game opens on (over the menus): player N's name
    // clicked there (N from 1 to 5), then the menus again.
    int Run(const std::string& script, int seconds = 20);

    // From the next run on, what the game sends to its sound device goes
    // to `file` (SDL's disk audio driver in place of the dummy one: 16-bit
    // stereo samples at the device's rate, as the mixer made them, paced
    // as a sound card takes them); an empty path goes back to the dummy.
    void RecordSound(const std::filesystem::path& file) { m_SoundFile = file; }

    // The trace (report.log) and the standard output and error of the last run.
    const std::string& Log() const { return m_Log; }
    const std::string& Output() const { return m_Output; }
    // The trace and the output, for a failure message.
    std::string Describe() const;

    // Lines of the trace holding `text`.
    std::vector<std::string> LogLines(const std::string& text) const;
    bool LogHas(const std::string& text) const { return m_Log.find(text) != std::string::npos; }

    // `file` (as Install.ins names it, e.g. "Scp\\Hall.scp") read loose
    // from CMN/CMN/Scp: the sample's source text with `extra` after it. A
    // script hears a notice only when its function was there when the
    // script was created: handlers go in this way.
    void MakeLoose(const std::string& file, const std::string& extra);

    const std::filesystem::path& Root() const { return m_Root; }
    std::filesystem::path Game() const { return m_Root / "game"; }
    std::filesystem::path Users() const { return m_Root / "Users"; }

    // A test that ctest ends at its time limit is killed: its destructor
    // never runs. The roots in `folder` of a process that is gone get what
    // a failed test's root gets: the folders under them go, the traces and
    // frames at their top stay. The first run of a process sweeps TMPDIR.
    static void SweepRootsOfEndedRuns(const std::filesystem::path& folder);

    static std::string ReadFile(const std::filesystem::path& path);
    static void WriteFile(const std::filesystem::path& path, const std::string& bytes);

private:
    std::filesystem::path m_Root;
    std::string m_Log;
    std::string m_Output;
    std::filesystem::path m_SoundFile;
    int m_Runs = 0;
};

// A picture read from a binary PPM (P6), as 0x00RRGGBB pixels.
struct Picture
{
    u32 width = 0;
    u32 height = 0;
    std::vector<u32> pixels;
};
bool ReadPpm(const std::filesystem::path& path, Picture& picture);
// The picture made `factor` times smaller, each pixel the mean of its block.
Picture Shrink(const Picture& picture, u32 factor);
} // namespace e2e

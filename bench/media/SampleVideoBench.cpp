// The sample game's videos (build/sample/game/CMN/CMN/Vid) played as the game
// plays them, in real time: the Hnm movie on the host's own timers and sound
// device (SDL's; run with SDL_AUDIODRIVER=dummy on a machine without one), each
// new frame drawn into a 640 x 480 32-bit image as the video item presents
// it. One playback of the whole video per iteration:
//   cpu_share  the process's CPU time over the playback (the player's reader,
//              decoding and sound threads, and the drawing here) per frame,
//              as a share of the frame period (goal: at most 0.1)
//   late       frames drawn more than one period after their time (the first
//              frame's time plus the frame's number of periods; goal: 0)
//   dropped    frame numbers never drawn (goal: 0)
//   interval   the mean time between two frames drawn, in seconds
// The sample's videos are eight frames a second (sample/Videos.cmake):
// IX with APC sound (vum), JP without sound (talvor), XV with sound (travel).
// Run by hand after building the sample_game target:
//   SDL_AUDIODRIVER=dummy build/bench/media/media_sample_video_bench
#include "raster/MipmapImage.h"
#include "media/video/HnmMovie.h"
#include "media/video/HnmPlayer.h"

#include <benchmark/benchmark.h>

#include "../ProcessCpuTime.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

namespace
{
constexpr int kW = 640;
constexpr int kH = 480;
constexpr double kPeriod = 1.0 / 8;

void BM_SampleVideo(benchmark::State& state, const char* file)
{
    const std::string path = std::string(HALCYTE_SAMPLE_GAME) + "/CMN/CMN/Vid/" + file;
    if (!std::filesystem::exists(path))
    {
        state.SkipWithError(("no " + path + ": build the sample_game target").c_str());
        return;
    }
    const CPixelFormat format(kPixelFormatA8R8G8B8);
    CMipmapImage target(kW, kH, &format, 0, 1);
    double cpu = 0.0, intervals = 0.0;
    i64 frames = 0, late = 0, dropped = 0, gaps = 0;
    for (auto _ : state)
    {
        CHnmMovie movie;
        movie.Open(path.c_str());
        const double cpuStart = ProcessCpuSeconds();
        movie.Play();
        CHnmPlayer* player = movie.GetPlayer();
        using Clock = std::chrono::steady_clock;
        Clock::time_point first{}, previous{};
        int firstFrame = -1, lastFrame = 0;
        // Each frame the player reached is drawn once as the video item
        // would, after the wait that hands it to Draw (the first may be
        // there as Play returns, its sound's pre-roll decoded it; the wait
        // then returns at once); the last may come as the playback ends.
        for (bool playing = true; playing;)
        {
            movie.WaitFrame();
            const int frame = player ? player->GetCurrentFrame() : 0;
            if (frame > lastFrame)
            {
                movie.Draw(&target, CRect(0, 0, kW - 1, kH - 1), false);
                benchmark::DoNotOptimize(target.data[0]);
                const Clock::time_point now = Clock::now();
                if (firstFrame < 0)
                    first = now, firstFrame = frame;
                else
                {
                    intervals += std::chrono::duration<double>(now - previous).count();
                    ++gaps;
                    const double due = double(frame - firstFrame) * kPeriod;
                    late += std::chrono::duration<double>(now - first).count() > due + kPeriod ? 1 : 0;
                }
                dropped += frame - lastFrame - 1;
                previous = now;
                lastFrame = frame;
                ++frames;
            }
            playing = player && player->IsPlaying();
        }
        cpu += ProcessCpuSeconds() - cpuStart;
        if (player)
            dropped += std::max(0, player->GetFrameCount() - lastFrame);
        movie.Close();
    }
    if (frames == 0)
    {
        state.SkipWithError("no frame was drawn");
        return;
    }
    state.counters["cpu_share"] = cpu / double(frames) / kPeriod;
    state.counters["late"] = double(late);
    state.counters["dropped"] = double(dropped);
    state.counters["frames"] = double(frames);
    state.counters["interval"] = gaps ? intervals / double(gaps) : 0.0;
}

BENCHMARK_CAPTURE(BM_SampleVideo, IxWithSound, "vum.hnm")->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SampleVideo, Jp, "talvor.hnm")->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SampleVideo, XvWithSound, "travel.hnm")->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();

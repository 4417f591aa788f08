// Videos played by the Hnm movie: each frame through the player's frame step
// (the timer's tick, on this thread) and the movie's Draw into a 32-bit
// image, against the decoder's own loop writing 32-bit pixels.
// MovieXvid / XvidOwnLoop: 64 frames of 640 x 480 (a gradient with moving
// discs), XviD at quantiser 4, a key frame first and every 32nd; the figure
// is the ratio of the two times per frame (goal: at most 1.05).
// MovieJpeg / LibjpegToBgra: the same pictures as JPEGs of quality 85; the
// peer is libjpeg-turbo decoding each to 32-bit pixels (goal: at most 1.0);
// MovieJpegOverLibjpeg runs the two in turn, its movie_over_peer the figure.
// One core: the player's reader thread only copies frames from memory.
// Run by hand: build/bench/media/media_movie_bench
#include "host/DirectSound.null.h"
#include "host/Jpeg.h"
#include "host/Timers.null.h"
#include "media/video/HnmFile.h"
#include "media/video/HnmMovie.h"
#include "media/video/HnmPlayer.h"
#include "media/video/HnmXvidEncoder.h"

#include <benchmark/benchmark.h>
#include <xvid.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../LibjpegDecode.h"

namespace
{
constexpr int kW = 640;
constexpr int kH = 480;
constexpr int kFrames = 64;

// Blue, green, red and a fourth byte: frame n of the clip.
std::vector<u8> Picture(int n)
{
    std::vector<u8> p(std::size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            const double d1 = std::hypot(x - (150.0 + n * 4), y - 200.0), d2 = std::hypot(x - 450.0, y - (100.0 + n * 3));
            int r = 40 + x * 180 / kW, g = 60 + y * 150 / kH, b = 200 - (x + y) * 150 / (kW + kH);
            if (d1 < 90)
                r = 230, g = 200 - int(d1), b = 40;
            if (d2 < 60)
                r = 30, g = 90, b = 220 - int(d2);
            u8* q = &p[(std::size_t(y) * kW + x) * 4];
            q[0] = u8(b), q[1] = u8(g), q[2] = u8(r), q[3] = 0;
        }
    return p;
}

struct Clip
{
    std::string path;
    std::vector<std::vector<u8>> chunks;
};

Clip MakeClip(bool xvid)
{
    Clip clip;
    CHnmXvidEncoder encoder;
    if (xvid)
        encoder.Create(kW, kH, 15.0, 4);
    CHnmWriter writer;
    writer.header.width = kW;
    writer.header.height = kH;
    for (int n = 0; n < kFrames; ++n)
    {
        const std::vector<u8> p = Picture(n);
        std::vector<u8> chunk;
        if (xvid)
        {
            encoder.Encode(p.data(), n % 32 == 0, chunk);
        }
        else
        {
            std::vector<u8> bgr;
            for (std::size_t i = 0; i < p.size(); i += 4)
                bgr.insert(bgr.end(), {p[i], p[i + 1], p[i + 2]});
            HostEncodeJpeg(bgr.data(), kW, kH, 3, kW * 3, 85, chunk);
        }
        writer.BeginFrame();
        writer.AddChunk(xvid ? "XV" : "JP", 0, chunk.data(), chunk.size());
        writer.EndFrame();
        clip.chunks.push_back(std::move(chunk));
    }
    clip.path = (std::filesystem::temp_directory_path() / (xvid ? "halcyte-bench-xv.hnm" : "halcyte-bench-jp.hnm"))
                    .string();
    const std::vector<u8> bytes = writer.Bytes();
    std::ofstream(clip.path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     std::streamsize(bytes.size()));
    return clip;
}

const Clip& XvidClip()
{
    static const Clip clip = MakeClip(true);
    return clip;
}

const Clip& JpegClip()
{
    static const Clip clip = MakeClip(false);
    return clip;
}

// With a peer, each iteration times the movie's frame and then the peer's
// work on a frame (given its index) in turn, so that what the machine does
// at the moment weighs on both alike; movie_over_peer is the ratio.
void PlayMovie(benchmark::State& state, const Clip& clip, const std::function<void(std::size_t)>& peer = {})
{
    CScopedNullTimers timers;
    CScopedNullSound sound;
    const CPixelFormat format(kPixelFormatA8R8G8B8);
    CMipmapImage target(kW, kH, &format, 0, 1);
    CHnmMovie movie;
    auto start = [&] {
        movie.Open(clip.path.c_str());
        movie.Play();
        // The first tick after a start decodes nothing.
        timers.timers.Advance(movie.GetPlayer()->GetTimerPeriod());
    };
    start();
    std::size_t n = 0;
    double movieSeconds = 0.0, peerSeconds = 0.0;
    for (auto _ : state)
    {
        if (movie.GetPlayer()->GetCurrentFrame() >= kFrames - 1)
        {
            state.PauseTiming();
            movie.Close();
            start();
            state.ResumeTiming();
        }
        const auto a = std::chrono::steady_clock::now();
        timers.timers.Advance(movie.GetPlayer()->GetTimerPeriod());
        movie.WaitFrame();
        movie.Draw(&target, CRect(0, 0, kW - 1, kH - 1), false);
        benchmark::DoNotOptimize(target.data[0]);
        if (!peer)
            continue;
        const auto b = std::chrono::steady_clock::now();
        peer(n);
        const auto c = std::chrono::steady_clock::now();
        n = (n + 1) % clip.chunks.size();
        movieSeconds += std::chrono::duration<double>(b - a).count();
        peerSeconds += std::chrono::duration<double>(c - b).count();
    }
    if (peer && peerSeconds > 0.0)
        state.counters["movie_over_peer"] = movieSeconds / peerSeconds;
}

void BM_MovieXvid(benchmark::State& state)
{
    PlayMovie(state, XvidClip());
}

void BM_XvidOwnLoop(benchmark::State& state)
{
    const Clip& clip = XvidClip();
    std::vector<u8> out(std::size_t(kW) * kH * 4);
    xvid_gbl_init_t init{};
    init.version = XVID_VERSION;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    xvid_dec_create_t create{};
    create.version = XVID_VERSION;
    xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr);
    std::size_t n = 0;
    for (auto _ : state)
    {
        if (n == clip.chunks.size())
        {
            state.PauseTiming();
            xvid_decore(create.handle, XVID_DEC_DESTROY, nullptr, nullptr);
            xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr);
            n = 0;
            state.ResumeTiming();
        }
        const std::vector<u8>& chunk = clip.chunks[n++];
        const u8* at = chunk.data();
        int left = int(chunk.size());
        while (left > 0)
        {
            xvid_dec_frame_t frame{};
            frame.version = XVID_VERSION;
            frame.bitstream = const_cast<u8*>(at);
            frame.length = left;
            frame.output.csp = XVID_CSP_BGRA;
            frame.output.plane[0] = out.data();
            frame.output.stride[0] = kW * 4;
            const int used = xvid_decore(create.handle, XVID_DEC_DECODE, &frame, nullptr);
            if (used <= 0)
                break;
            at += used;
            left -= used;
        }
        benchmark::DoNotOptimize(out[0]);
    }
    xvid_decore(create.handle, XVID_DEC_DESTROY, nullptr, nullptr);
}

void BM_MovieJpeg(benchmark::State& state)
{
    PlayMovie(state, JpegClip());
}

void BM_LibjpegToBgra(benchmark::State& state)
{
    const Clip& clip = JpegClip();
    std::vector<u8> out(std::size_t(kW) * kH * 4);
    std::size_t n = 0;
    for (auto _ : state)
    {
        LibjpegDecode(clip.chunks[n], JCS_EXT_BGRA, kW * 4, out.data());
        n = (n + 1) % clip.chunks.size();
        benchmark::DoNotOptimize(out[0]);
    }
}

// The two above in turn in each iteration: movie_over_peer is the figure.
void MovieJpegOverLibjpeg(benchmark::State& state)
{
    const Clip& clip = JpegClip();
    std::vector<u8> out(std::size_t(kW) * kH * 4);
    PlayMovie(state, clip,
              [&](std::size_t n)
              {
                  LibjpegDecode(clip.chunks[n], JCS_EXT_BGRA, kW * 4, out.data());
                  benchmark::DoNotOptimize(out[0]);
              });
}
} // namespace

BENCHMARK(BM_MovieXvid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XvidOwnLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegToBgra)->Unit(benchmark::kMillisecond);
BENCHMARK(MovieJpegOverLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

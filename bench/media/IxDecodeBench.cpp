// Decoding IX pictures into 32-bit pixels.
// IxKeyFrame and JpegSameSize: a 640 x 480 picture drawn here (gradients,
// discs, stripes and a little noise) coded as one IX key frame at quality 75
// and as a JPEG of libjpeg-turbo of about the same size (the JPEG quality is
// searched so that the sizes differ by 10 % at most), each decoded into
// 32-bit pixels; the figure is the ratio of the two times (goal: IX at most
// 1.5 x the JPEG), which IxOverJpeg also measures with the two in turn.
// IxVideo: 150 frames of 640 x 480 at 15 frames a second (discs and boxes
// moving over a still gradient), a key frame first and every 32nd, all
// decoded in turn; the figure is the real-time factor, the time to decode
// one second of the video, in seconds (goal: at most 0.05 on one core).
// Run by hand: build/bench/media/media_ix_bench
#include "host/Jpeg.h"
#include "media/ix/Ix.h"
#include "media/ix/IxEncoder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../LibjpegDecode.h"

namespace
{
constexpr int kW = 640;
constexpr int kH = 480;
constexpr int kFrames = 150;
constexpr double kFps = 15.0;
constexpr int kQuality = 75;

u32 Rgb(int r, int g, int b)
{
    auto c = [](int v) { return u32(v < 0 ? 0 : v > 255 ? 255 : v); };
    return (c(r) << 16) | (c(g) << 8) | c(b);
}

std::vector<u32> StillPicture()
{
    std::vector<u32> p(std::size_t(kW) * kH);
    u32 noise = 2463534242u;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            const int n = int(noise & 7) - 4;
            int r = 40 + x * 180 / kW + n, g = 60 + y * 150 / kH + n, b = 200 - (x + y) * 150 / (kW + kH) + n;
            const double d1 = std::hypot(x - 200.0, y - 180.0), d2 = std::hypot(x - 470.0, y - 300.0);
            if (d1 < 110.0)
                r = 230 - int(d1), g = 120 + int(40 * std::sin(d1 * 0.2)), b = 40;
            if (d2 < 80.0)
                r = 30, g = 180 - int(d2), b = 220;
            if (y > 380 && ((x / 12) & 1))
                r = g = b = 240;
            p[std::size_t(y) * kW + x] = Rgb(r, g, b);
        }
    return p;
}

// Frame n of the video: a gradient that stays, two discs and a box that move.
std::vector<u32> VideoFrame(int n)
{
    std::vector<u32> p(std::size_t(kW) * kH);
    const double ax = 80 + 3.0 * n, ay = 240 + 120 * std::sin(n * 0.05);
    const double bx = 560 - 2.0 * n, by = 120 + 1.5 * n;
    const int boxX = (n * 5) % (kW - 96), boxY = 360;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            u32 c = Rgb(x * 255 / kW, y * 255 / kH, 128 + (x - y) / 8);
            if (std::hypot(x - ax, y - ay) < 60)
                c = Rgb(230, 200, 40);
            if (std::hypot(x - bx, y - by) < 45)
                c = Rgb(40 + (x & 31) * 4, 60, 200);
            if (x >= boxX && x < boxX + 96 && y >= boxY && y < boxY + 64)
                c = ((x - boxX) / 8 + (y - boxY) / 8) & 1 ? Rgb(250, 250, 250) : Rgb(20, 20, 20);
            p[std::size_t(y) * kW + x] = c;
        }
    return p;
}

struct KeyFrame
{
    std::vector<u8> ix;
    std::vector<u8> jpeg;
    int jpegQuality = 0;
    KeyFrame()
    {
        const std::vector<u32> picture = StillPicture();
        ix = IxEncodeFrame({kW, kH, picture.data()}, nullptr, kQuality, true);
        std::vector<u8> bgr(std::size_t(kW) * kH * 3);
        for (std::size_t i = 0; i < picture.size(); ++i)
        {
            bgr[3 * i] = u8(picture[i]);
            bgr[3 * i + 1] = u8(picture[i] >> 8);
            bgr[3 * i + 2] = u8(picture[i] >> 16);
        }
        // The JPEG quality whose size is nearest the IX frame's.
        double bestGap = 1e9;
        for (int q = 1; q <= 100; ++q)
        {
            std::vector<u8> candidate;
            HostEncodeJpeg(bgr.data(), kW, kH, 3, kW * 3, q, candidate);
            const double gap = std::fabs(double(candidate.size()) - double(ix.size()));
            if (gap < bestGap)
                bestGap = gap, jpeg.swap(candidate), jpegQuality = q;
        }
    }
};

const KeyFrame& TheKeyFrame()
{
    static const KeyFrame frame;
    return frame;
}

struct Video
{
    std::vector<std::vector<u8>> payloads;
    Video()
    {
        CIxEncoder encoder;
        encoder.SetSize(kW, kH);
        for (int n = 0; n < kFrames; ++n)
        {
            const std::vector<u32> picture = VideoFrame(n);
            payloads.emplace_back();
            encoder.EncodeFrame(picture.data(), encoder.Reconstruction().data(), kQuality, n % 32 == 0,
                                payloads.back());
        }
    }
};

const Video& TheVideo()
{
    static const Video video;
    return video;
}

void IxKeyFrame(benchmark::State& state)
{
    const KeyFrame& frame = TheKeyFrame();
    CIxDecoder decoder;
    decoder.SetOutput32(kW, kH);
    std::vector<u32> output(std::size_t(kW) * kH);
    for (auto _ : state)
    {
        if (!decoder.DecodeFrame(frame.ix.data(), frame.ix.size(), nullptr, output.data()))
        {
            state.SkipWithError("the key frame did not decode");
            break;
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["bytes"] = double(frame.ix.size());
}
BENCHMARK(IxKeyFrame)->Unit(benchmark::kMillisecond);

void DecodeJpeg(const std::vector<u8>& jpeg, std::vector<u8>& output)
{
    LibjpegDecode(jpeg, JCS_EXT_BGRX, std::size_t(kW) * 4, output.data());
}

void JpegSameSize(benchmark::State& state)
{
    const KeyFrame& frame = TheKeyFrame();
    std::vector<u8> output(std::size_t(kW) * kH * 4);
    for (auto _ : state)
    {
        DecodeJpeg(frame.jpeg, output);
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["bytes"] = double(frame.jpeg.size());
    state.counters["quality"] = frame.jpegQuality;
    state.counters["size_vs_ix"] = double(frame.jpeg.size()) / double(TheKeyFrame().ix.size());
}
BENCHMARK(JpegSameSize)->Unit(benchmark::kMillisecond);

// Both decoders in turn in each iteration, so that a busy machine slows
// both alike; ix_over_jpeg is the figure.
void IxOverJpeg(benchmark::State& state)
{
    const KeyFrame& frame = TheKeyFrame();
    CIxDecoder decoder;
    decoder.SetOutput32(kW, kH);
    std::vector<u32> ixOut(std::size_t(kW) * kH);
    std::vector<u8> jpegOut(std::size_t(kW) * kH * 4);
    double ix = 0.0, jpeg = 0.0;
    for (auto _ : state)
    {
        const auto a = std::chrono::steady_clock::now();
        decoder.DecodeFrame(frame.ix.data(), frame.ix.size(), nullptr, ixOut.data());
        const auto b = std::chrono::steady_clock::now();
        DecodeJpeg(frame.jpeg, jpegOut);
        const auto c = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ixOut.data());
        benchmark::DoNotOptimize(jpegOut.data());
        ix += std::chrono::duration<double>(b - a).count();
        jpeg += std::chrono::duration<double>(c - b).count();
    }
    state.counters["ix_over_jpeg"] = ix / jpeg;
}
BENCHMARK(IxOverJpeg)->Unit(benchmark::kMillisecond);

void IxVideo(benchmark::State& state)
{
    const Video& video = TheVideo();
    CIxDecoder decoder;
    decoder.SetOutput32(kW, kH);
    std::vector<u32> a(std::size_t(kW) * kH), b(a.size());
    double seconds = 0.0;
    std::size_t bytes = 0;
    for (const auto& p : video.payloads)
        bytes += p.size();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        u32* previous = a.data();
        u32* output = b.data();
        for (const std::vector<u8>& payload : video.payloads)
        {
            if (!decoder.DecodeFrame(payload.data(), payload.size(), previous, output))
            {
                state.SkipWithError("a frame did not decode");
                return;
            }
            std::swap(previous, output);
        }
        benchmark::DoNotOptimize(previous);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["realtime_factor"] = seconds / double(state.iterations()) / (kFrames / kFps);
    state.counters["bytes_per_frame"] = double(bytes) / kFrames;
}
BENCHMARK(IxVideo)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();

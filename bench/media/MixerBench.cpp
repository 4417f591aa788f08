// The software mixer of the DirectSound stand-in: 32 playing 16-bit mono
// buffers at 22,050 Hz (half of them 3D) mixed into 44,100 Hz stereo, their
// volume, pan, frequency and positions changed every 10 ms. The figure is
// the real-time factor: the time to mix one second of sound, in seconds.
#include "host/DirectSound.null.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Each iteration mixes 100 blocks of 441 frames, 100 x 441 = 44,100 frames, which is one second of
// output, so the mean time of an iteration is itself the real-time factor.
void MixThirtyTwoBuffers(benchmark::State& state)
{
    CScopedNullSound sound;
    CNullSoundDevice& device = sound.system.Default();
    IDirectSound* ds = nullptr;
    DirectSoundCreate(nullptr, &ds, nullptr);
    ds->SetCooperativeLevel(reinterpret_cast<HWND>(1), DSSCL_EXCLUSIVE);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    std::vector<i16> samples(22050);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<i16>(8000 * std::sin(static_cast<double>(i) * 0.05));
    std::vector<IDirectSoundBuffer*> buffers;
    std::vector<IDirectSound3DBuffer*> placed;
    for (int i = 0; i < 32; ++i)
    {
        // Odd buffers are 3D and even ones have a pan control. DirectSound does not take both
        // controls on one buffer, so the flags exclude each other and SetPan below goes to even
        // indexes only.
        const bool is3D = i % 2 == 1;
        DSBUFFERDESC d{sizeof(DSBUFFERDESC),
                       DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | (is3D ? DSBCAPS_CTRL3D : DSBCAPS_CTRLPAN),
                       static_cast<DWORD>(samples.size() * 2), 0, &f, DS3DALG_DEFAULT};
        IDirectSoundBuffer* b = nullptr;
        ds->CreateSoundBuffer(&d, &b, nullptr);
        void* p1 = nullptr;
        DWORD n1 = 0;
        b->Lock(0, d.dwBufferBytes, &p1, &n1, nullptr, nullptr, 0);
        std::memcpy(p1, samples.data(), n1);
        b->Unlock(p1, n1, nullptr, 0);
        // Each buffer holds one second of sound, so it must loop to stay audible through all the
        // blocks.
        b->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(b);
        if (is3D)
        {
            IDirectSound3DBuffer* b3 = nullptr;
            // QueryInterface adds a reference of its own, so the 3D interface is released
            // separately from its buffer at the end.
            b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3));
            placed.push_back(b3);
        }
    }
    std::vector<i16> out(441 * 2);
    double seconds = 0;
    std::size_t mixed = 0;
    // Runs on across iterations, so the settings keep changing instead of starting over each
    // second.
    int step = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int block = 0; block < 100; ++block, ++step)
        {
            for (std::size_t i = 0; i < buffers.size(); ++i)
            {
                // From 0 down to -1999 hundredths of a decibel: step 5 and buffer 2 give 5 + 74 =
                // 79, so -79. The cast comes before the minus because the sum is unsigned.
                buffers[i]->SetVolume(-static_cast<LONG>((step + i * 37) % 2000));
                buffers[i]->SetFrequency(static_cast<DWORD>(20000 + (step * 13 + i * 101) % 5000));
                if (i % 2 == 0)
                    buffers[i]->SetPan(static_cast<LONG>((step * 7 + i * 50) % 4000) - 2000);
            }
            // x goes from -10 to 9. DS3D_IMMEDIATE applies the move at once, without waiting for a
            // commit of deferred settings.
            for (std::size_t i = 0; i < placed.size(); ++i)
                placed[i]->SetPosition(static_cast<float>((step + i) % 20) - 10.0f, 0.0f, 5.0f, DS3D_IMMEDIATE);
            device.Mixer().Mix(out.data(), 441);
            benchmark::DoNotOptimize(out.data());
        }
        // The time covers the setting changes as well as the mixing.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++mixed;
    }
    state.counters["real_time_factor"] = seconds / static_cast<double>(mixed);
    for (auto* b3 : placed)
        b3->Release();
    for (auto* b : buffers)
        b->Release();
    ds->Release();
}
BENCHMARK(MixThirtyTwoBuffers)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();

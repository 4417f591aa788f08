// Decoding sound files through the engine's readers over the file manager.
// Ogg Vorbis: SoundOggOpen/SoundOggRead side by side with libvorbisfile's own
// ov_read loop on the same file (the figure is the ratio of the two times).
// APC: the stream reader's real-time factor, the time to decode one second
// of sound, in seconds. Both read 8,192 bytes a call, as the stream refills
// do; the files (10 s of 44,100 Hz stereo, 22,050 Hz stereo for APC) are
// made here, the Ogg file by libvorbisenc.
#include "OggFixture.h"
#include "hpano/ToolFolder.h"
#include "media/sound/ApcOggReader.h"
#include "media/sound/SoundFiles.h"
#include "media/soundlib/Adpcm.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <vector>

namespace
{
// A whole number of 16-bit stereo frames: 8,192 / 4 = 2,048.
constexpr u32 kChunk = 8192;

struct Files
{
    // Writes both files before handing the folder's file manager to the sound readers. Each stream
    // is a temporary that closes at the end of its statement, so the data is flushed before a
    // benchmark opens the file.
    Files() : folder(std::filesystem::temp_directory_path(), "sound-bench")
    {
        const std::string ogg = EncodeOgg(441000, 44100, 2);
        std::ofstream(folder.PathOf("music.ogg"), std::ios::binary).write(ogg.data(), std::streamsize(ogg.size()));
        Adpcm_Init(kAdpcmVersion);
        const u32 frames = 220500;
        std::vector<i16> pcm(static_cast<std::size_t>(frames) * 2);
        // The samples are interleaved: i / 2 is the frame and i % 2 the channel, each with its own
        // pitch. For i = 5 that is frame 2 on the right, 9000 x sin(0.062), stored as 557.
        for (std::size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<i16>(9000.0 * std::sin(static_cast<double>(i / 2) * (i % 2 ? 0.031 : 0.017)));
        const u32 bytes = static_cast<u32>(pcm.size() * 2);
        u32 size = 0;
        // Asks for the encoded size first, so that the output buffer can be allocated to fit.
        Adpcm_GetEncodedSize(bytes, &size, true);
        std::vector<u8> apc(size);
        Adpcm_Encode(pcm.data(), bytes, apc.data(), size, 22050, true);
        std::ofstream(folder.PathOf("voice.apc"), std::ios::binary)
            .write(reinterpret_cast<const char*>(apc.data()), std::streamsize(apc.size()));
        SetSoundFileManager(&folder.Files());
    }
    // The destructor's body runs before the members are destroyed, so the readers lose their
    // pointer while the folder still exists.
    ~Files() { SetSoundFileManager(nullptr); }
    CToolFolder folder;
};

// Built on the first call and shared by the benchmarks, which call it ahead of their loops to keep
// the encoding out of the timing.
Files& TheFiles()
{
    static Files files;
    return files;
}

void OggThroughTheEngine(benchmark::State& state)
{
    TheFiles();
    std::vector<u8> buffer(kChunk);
    u64 total = 0;
    for (auto _ : state)
    {
        OggReaderContext context;
        u32 size = 0, rate = 0, bits = 0, channels = 0;
        if (!SoundOggOpen("music.ogg", &size, &rate, &bits, &channels, &context))
        {
            state.SkipWithError("open failed");
            break;
        }
        // Counts down the decoded bytes reported by the open. For 1,764,000 bytes that makes 215
        // full reads and a last one of 2,720.
        for (u32 left = size; left > 0;)
        {
            const u32 n = std::min(left, kChunk);
            if (!SoundOggRead(buffer.data(), n, &context))
                break;
            left -= n;
            total += n;
        }
        SoundOggClose(&context);
    }
    state.SetBytesProcessed(static_cast<i64>(total));
}
BENCHMARK(OggThroughTheEngine)->Unit(benchmark::kMillisecond);

// The peer also opens and closes the file in each iteration, so both sides pay for the header
// parsing.
void OggThroughVorbisfile(benchmark::State& state)
{
    const std::string path = TheFiles().folder.PathOf("music.ogg").string();
    std::vector<char> buffer(kChunk);
    u64 total = 0;
    for (auto _ : state)
    {
        OggVorbis_File file;
        if (ov_fopen(path.c_str(), &file) != 0)
        {
            state.SkipWithError("open failed");
            break;
        }
        int section = 0;
        for (;;)
        {
            // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. ov_read may
            // return less than a full buffer; it gives 0 at the end and a negative value on an
            // error, and both end the loop.
            const long got = ov_read(&file, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1, &section);
            if (got <= 0)
                break;
            total += static_cast<u64>(got);
        }
        ov_clear(&file);
    }
    state.SetBytesProcessed(static_cast<i64>(total));
}
BENCHMARK(OggThroughVorbisfile)->Unit(benchmark::kMillisecond);

// Open and close are inside the measured time. A failed open leaves before either sum grows.
void ApcStream(benchmark::State& state)
{
    TheFiles();
    std::vector<u8> buffer(kChunk);
    double seconds = 0.0, sound = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        ApcReaderContext context;
        u32 size = 0, rate = 0, bits = 0, channels = 0;
        if (!SoundApcOpenStream("voice.apc", &size, &rate, &bits, &channels, &context))
        {
            state.SkipWithError("open failed");
            break;
        }
        for (u32 left = size; left > 0;)
        {
            const u32 n = std::min(left, kChunk);
            if (!SoundApcReadStream(buffer.data(), n, &context))
                break;
            left -= n;
        }
        SoundApcClose(&context);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Decoded bytes over bytes per second: 882,000 / (22,050 x 2 x 2) = 10 seconds.
        sound += static_cast<double>(size) / (rate * (bits / 8.0) * channels);
    }
    // No sound was decoded if the first open failed, hence the guard against dividing by zero.
    state.counters["realtime_factor"] = sound > 0.0 ? seconds / sound : 0.0;
}
BENCHMARK(ApcStream)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();

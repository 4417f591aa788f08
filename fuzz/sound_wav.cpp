// WAV files through the engine's mmio procedure "FAST" and the WAV reader:
// open, the whole data, a seek back and a second read, close.
#include "SeedCheck.h"
#include "SoundReaderFuzz.h"
#include "media/sound/WavReader.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzSoundFolder folder("fuzz.wav");
    const char* name = folder.Put(data, size);
    WavReaderContext context;
    u32 bytes = 0, rate = 0, bits = 0, channels = 0;
    if (SoundWavOpen(name, &bytes, &rate, &bits, &channels, &context))
    {
        FuzzInputRead();
        const i32 start = SoundWavSeek(0, 2, &context);
        std::vector<u8> buffer(bytes);
        SoundWavRead(buffer.data(), bytes, &context);
        if (start >= 0 && SoundWavSeek(start, 1, &context) == start)
            SoundWavRead(buffer.data(), bytes / 2, &context);
        SoundWavClose(&context);
    }
    return 0;
}

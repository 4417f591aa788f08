// APC files through the engine's APC reader: the sample path (the whole
// file decoded at once) and the stream path (block by block, then again
// after a rewind).
#include "SeedCheck.h"
#include "SoundReaderFuzz.h"
#include "media/sound/ApcOggReader.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzSoundFolder folder("fuzz.apc");
    const char* name = folder.Put(data, size);
    u32 bytes = 0, rate = 0, bits = 0, channels = 0;
    {
        ApcReaderContext context;
        if (SoundApcOpenSample(name, &bytes, &rate, &bits, &channels, &context))
        {
            FuzzInputRead();
            std::vector<u8> buffer(bytes);
            SoundApcReadSample(buffer.data(), bytes, &context);
            SoundApcClose(&context);
        }
    }
    ApcReaderContext context;
    if (SoundApcOpenStream(name, &bytes, &rate, &bits, &channels, &context))
    {
        std::vector<u8> block(4096);
        for (int pass = 0; pass < 2; ++pass)
        {
            for (u32 at = 0; at < bytes && at < (1u << 20); at += 4096)
                if (!SoundApcReadStream(block.data(), 4096, &context))
                    break;
            SoundApcSeek(32, 1, &context);
        }
        SoundApcClose(&context);
    }
    return 0;
}

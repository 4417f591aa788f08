// Ogg Vorbis files through vorbisfile with the engine's I/O callbacks over
// the file manager: open, reads up to a bounded size, a raw seek, close.
#include "SeedCheck.h"
#include "SoundReaderFuzz.h"
#include "media/sound/ApcOggReader.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzSoundFolder folder("fuzz.ogg");
    const char* name = folder.Put(data, size);
    OggReaderContext context;
    u32 bytes = 0, rate = 0, bits = 0, channels = 0;
    if (SoundOggOpen(name, &bytes, &rate, &bits, &channels, &context))
    {
        FuzzInputRead();
        std::vector<u8> buffer(std::min<u32>(bytes, 1u << 20));
        SoundOggRead(buffer.data(), static_cast<u32>(buffer.size()), &context);
        if (SoundOggSeek(0, 1, &context) == 0)
            SoundOggRead(buffer.data(), std::min<u32>(4096, static_cast<u32>(buffer.size())), &context);
        SoundOggClose(&context);
    }
    return 0;
}

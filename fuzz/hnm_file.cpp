// Hnm video files on any bytes, read as the player reads them: the header,
// then each frame through the memory source (which knows the file's length),
// then every chunk of the frame walked and the picture and sound chunks
// looked up. The first byte picks the stream looked for. Nothing may be read
// outside the input or a frame's block, and no frame may claim more memory
// than the input holds.
#include "SeedCheck.h"
#include "media/video/HnmPlayer.h"

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const u8 stream = data[0] & 3;
    // The file alone in its own block, so that a read past it is seen.
    std::unique_ptr<u8[]> file(new u8[size - 1 ? size - 1 : 1]);
    std::copy(data + 1, data + size, file.get());
    CHnmSource source;
    source.kind = kHnmSourceMemory;
    source.memoryLength = size - 1;
    if (!source.Open(reinterpret_cast<const char*>(file.get())))
        std::abort();
    u8 bytes[kHnmHeaderSize];
    if (!source.Read(bytes, kHnmHeaderSize))
        return 0;
    const HnmFileHeader header = HnmFileHeader::Parse(bytes);
    if (header.FrameRate() <= 0.0f || header.StreamCount() == 0)
        std::abort();
    for (u32 n = 0; n < header.frameCount; ++n)
    {
        std::unique_ptr<HnmFrameSlot> slot;
        if (HnmReadFrame(source, i32(n), slot) != kHnmOk)
            break;
        FuzzInputRead(); // a frame read
        if (slot->size > size)
            std::abort();
        u64 walked = 0;
        CHnmChunkWalk walk(slot->data.get(), slot->size);
        HnmChunk chunk;
        while (walk.Next(chunk))
        {
            walked += chunk.paddedSize;
            if (chunk.data + chunk.dataSize > slot->data.get() + slot->size || walked > slot->size)
                std::abort();
            volatile u8 sink = 0;
            for (u32 i = 0; i < chunk.dataSize; i += 64)
                sink = sink + chunk.data[i];
        }
        u32 found = 0;
        for (const char* tag : {"IX", "JP", "XV", "AL", "BB"})
            if (const u8* at = CHnmPlayer::FindChunk(slot.get(), tag, &found, 0))
                if (at + found > slot->data.get() + slot->size)
                    std::abort();
        if (const u8* at = CHnmPlayer::FindChunk(slot.get(), "AA", &found, stream))
            if (at + found > slot->data.get() + slot->size)
                std::abort();
        // A looping file goes back to its first frame.
        if (n + 1 == header.frameCount && (data[0] & 4) && !source.Seek(kHnmHeaderSize))
            std::abort();
    }
    return 0;
}

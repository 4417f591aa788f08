#pragma once
// APC (the engine's ADPCM) and Ogg Vorbis readers over the engine's file
// manager, on the sound library's reader protocol: open answers the decoded
// size in bytes and the format (rate, 16 bits, channels), read fills exactly
// the bytes asked for (1) or fails (0).
#include "host/Types.h"
#include "media/soundlib/Adpcm.h"

#include <vorbis/vorbisfile.h>

struct ApcReaderContext
{
    u32 file = 0;         // file manager handle; 0 when closed
    u32 size = 0;         // the whole file's size (samples)
    u8* data = nullptr;   // samples: the file in memory until close
    u16 bitsPerSample = 16;
    u16 channels = 1;
    ApcStreamState state{};
    u8 header[kApcHeaderSize]{};
    u8 firstBlock = 0;    // the next stream read starts a new decode from the header
    bool open = false;

    ApcReaderContext() = default;
    ~ApcReaderContext();
    ApcReaderContext(const ApcReaderContext&) = delete;
    ApcReaderContext& operator=(const ApcReaderContext&) = delete;
};

struct OggReaderContext
{
    u32 file = 0; // file manager handle; 0 = closed
    OggVorbis_File vorbis{};
    bool held = false; // vorbisfile holds the file (ov_clear closes it)

    OggReaderContext() = default;
    ~OggReaderContext();
    OggReaderContext(const OggReaderContext&) = delete;
    OggReaderContext& operator=(const OggReaderContext&) = delete;
};

int SoundApcOpenSample(const char* path, u32* dataSize, u32* rate, u32* bits, u32* channels, void* context);
int SoundApcReadSample(void* buffer, u32 bytes, void* context);
int SoundApcOpenStream(const char* path, u32* dataSize, u32* rate, u32* bits, u32* channels, void* context);
int SoundApcReadStream(void* buffer, u32 bytes, void* context);
// origin 1 start, 2 current, 4 end: 1 when the file's seek succeeded, 0 on
// failure or without context, -1 for another origin.
i32 SoundApcSeek(i32 offset, u32 origin, void* context);
int SoundApcClose(void* context);

int SoundOggOpen(const char* path, u32* dataSize, u32* rate, u32* bits, u32* channels, void* context);
int SoundOggRead(void* buffer, u32 bytes, void* context);
// origin 1 only: a raw byte position of the Ogg file; the offset on success,
// 0 on failure or without context, -1 for another origin.
i32 SoundOggSeek(i32 offset, u32 origin, void* context);
int SoundOggClose(void* context);

// vorbisfile's I/O over the file manager; the data source is an OggReaderContext.
size_t OggFileRead(void* buffer, size_t size, size_t count, void* source);
int OggFileSeek(void* source, ogg_int64_t offset, int whence);
int OggFileClose(void* source);
long OggFileTell(void* source);

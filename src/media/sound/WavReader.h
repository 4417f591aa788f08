#pragma once
// WAV sounds parsed with mmio over the engine's file manager. The I/O
// procedure "FAST" routes the compound name "dir\name.FAST+wav" to the file
// manager's "dir\name.wav"; it is installed while at least one
// WavReaderContext lives. The callbacks follow the sound library's reader
// protocol (open answers the data size and format and leaves the file at the
// data; read answers 1 only for the full count).
#include "host/DirectSound.h"
#include "host/Mmio.h"

#include <string>

// The sample rates every reader accepts (Hz, both bounds included): a
// header outside them names a rate that no buffer can play.
constexpr u32 kSoundRateMin = 100;
constexpr u32 kSoundRateMax = 100000;
inline bool IsPlayableSoundRate(u32 rate)
{
    return rate >= kSoundRateMin && rate <= kSoundRateMax;
}

struct WavReaderContext
{
    WavReaderContext();
    ~WavReaderContext();
    WavReaderContext(const WavReaderContext&) = delete;
    WavReaderContext& operator=(const WavReaderContext&) = delete;

    HMMIO file = nullptr;
    MMCKINFO riff{};
    MMCKINFO chunk{};
    u32 formatSize = 0;
    u32 dataSize = 0;
    // Room for at most 32 bytes of "fmt " chunk.
    union
    {
        WAVEFORMATEX format;
        u8 formatBytes[32];
    };
};

void InstallFastIOProc();
void ReleaseFastIOProc();
// The number of live uses of the "FAST" procedure.
int GetFastIOProcUses();
LRESULT FastIOProc(LPSTR info, UINT message, LPARAM parameter1, LPARAM parameter2);
// "dir\name.ext" -> "dir\name.FAST+ext".
std::string MakeFastName(const char* path);

int SoundWavOpen(const char* path, u32* dataSize, u32* rate, u32* bits, u32* channels, void* context);
int SoundWavRead(void* buffer, u32 bytes, void* context);
// origin 1 start, 2 current, 4 end: the new position; -1 on failure or for
// another origin; 0 without context.
i32 SoundWavSeek(i32 offset, u32 origin, void* context);
int SoundWavClose(void* context);

/*
 * Opens, checks and reads uncompressed WAV files through the Windows multimedia file calls, while
 * the bytes come from sound_files. SoundWavOpen rewrites the path with a special extension, which
 * makes those calls go to FastIOProc. It then walks the RIFF chunks and leaves the file at the
 * first byte of sample data, ready for SoundWavRead. The open, read, seek and close functions
 * share a WavReaderContext handed over as the user pointer; a living context keeps the procedure
 * installed through a shared use count.
 */
#include "media/sound/WavReader.h"

#include "media/sound/SoundFiles.h"
#include "media/sound/SoundPath.h"

#include "platform/Trace.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
// The multimedia calls pick an installed procedure by the extension in front of a "+", so this
// code must match the ".FAST+" that MakeFastName writes.
constexpr FOURCC kFastCode = mmioFOURCC('F', 'A', 'S', 'T');
std::mutex g_UsesLock;
int g_Uses = 0;

MMIOINFO* InfoOf(LPSTR info)
{
    return reinterpret_cast<MMIOINFO*>(info);
}

// The file manager handle lives in the first word of the procedure data.
u32 HandleOf(const MMIOINFO* info)
{
    // Stored there by the open message; the read, seek and close messages depend on it.
    return static_cast<u32>(info->adwInfo[0]);
}
} // namespace

WavReaderContext::WavReaderContext() : formatBytes{}
{
    InstallFastIOProc();
}

WavReaderContext::~WavReaderContext()
{
    // Closing still goes through FastIOProc, so it comes before this context gives up its use of
    // the procedure.
    if (file)
        mmioClose(file, 0);
    ReleaseFastIOProc();
}

void InstallFastIOProc()
{
    std::lock_guard guard(g_UsesLock);
    // Only the first use installs the procedure; later ones just raise the count. The lock covers
    // both, so no caller returns before the installation has been tried.
    if (g_Uses == 0)
        mmioInstallIOProcA(kFastCode, &FastIOProc, MMIO_INSTALLPROC);
    ++g_Uses;
}

void ReleaseFastIOProc()
{
    std::lock_guard guard(g_UsesLock);
    // A release without a matching install is ignored, so the count does not go below 0.
    if (g_Uses <= 0)
        return;
    if (--g_Uses == 0)
        mmioInstallIOProcA(kFastCode, nullptr, MMIO_REMOVEPROC);
}

int GetFastIOProcUses()
{
    std::lock_guard guard(g_UsesLock);
    return g_Uses;
}

// "snd\door.wav" becomes "snd\door.FAST+wav"; a path without an extension ends in ".FAST+".
// FastIOProc turns the name back when it opens the file.
std::string MakeFastName(const char* path)
{
    const SoundPathParts parts = SplitSoundPath(path);
    std::string extension = parts.extension.empty() ? std::string() : parts.extension.substr(1);
    return parts.folder + parts.name + ".FAST+" + extension;
}

// Answers the open, read, seek and close messages by way of sound_files. After each successful
// operation lDiskOffset takes the file's real position, which the multimedia calls expect the
// procedure to keep up to date.
LRESULT FastIOProc(LPSTR text, UINT message, LPARAM parameter1, LPARAM parameter2)
{
    MMIOINFO* info = InfoOf(text);
    switch (message)
    {
    case MMIOM_OPEN:
    {
        // "dir\name.FAST+ext": the extension part loses ".FAST+" and gets its dot back.
        const SoundPathParts parts = SplitSoundPath(reinterpret_cast<const char*>(parameter1));
        // ".FAST+" is 6 characters long, so ".FAST+wav" leaves "wav".
        const std::string extension = parts.extension.size() > 6 ? parts.extension.substr(6) : std::string();
        const std::string path = parts.folder + parts.name + "." + extension;
        u32 handle = 0;
        if (!sound_files::Open(&handle, path.c_str()))
            return MMIOERR_CANNOTOPEN;
        info->lDiskOffset = sound_files::Tell(handle);
        info->adwInfo[0] = handle;
        return 0;
    }
    case MMIOM_READ:
    {
        const u32 handle = HandleOf(info);
        u32 read = 0;
        if (parameter2 > 0 && parameter1 != 0)
            read = sound_files::Read(handle, reinterpret_cast<void*>(parameter1), static_cast<u32>(parameter2));
        info->lDiskOffset = sound_files::Tell(handle);
        // Once the file reports its end the answer is 0 bytes, whatever `read` holds.
        if (sound_files::IsEof(handle))
            return 0;
        return static_cast<LRESULT>(read);
    }
    case MMIOM_SEEK:
    {
        const u32 handle = HandleOf(info);
        // The origins 0, 1 and 2 are the start, the current position and the end.
        if (parameter2 < 0 || parameter2 > 2)
            return -1;
        if (!sound_files::HasRecord(handle) ||
            !sound_files::Seek(handle, static_cast<i32>(parameter1), static_cast<int>(parameter2)))
            return -1;
        info->lDiskOffset = sound_files::Tell(handle);
        return info->lDiskOffset;
    }
    case MMIOM_CLOSE:
    {
        const u32 handle = HandleOf(info);
        // Read before the close, while the handle is still valid.
        info->lDiskOffset = sound_files::Tell(handle);
        sound_files::Close(handle);
        return 0;
    }
    default:
        // Writing and renaming end here too: the procedure serves reading only.
        return -1;
    }
}

// Returns 1 with the file at the start of its sample data, or 0 with no file left open in the
// context. The output pointers may be null and are written only on success.
int SoundWavOpen(const char* path, u32* dataSize, u32* rate, u32* bits, u32* channels, void* user)
{
    auto* context = static_cast<WavReaderContext*>(user);
    if (!context || !path)
        return 0;
    // A context can be used for one file after another; the previous file is closed first.
    if (context->file)
    {
        mmioClose(context->file, 0);
        context->file = nullptr;
    }
    std::string name = MakeFastName(path);
    context->file = mmioOpenA(name.data(), nullptr, 0);
    if (!context->file)
        return 0;
    // Any refusal below closes what was opened.
    auto refuse = [context] {
        mmioClose(context->file, 0);
        context->file = nullptr;
        return 0;
    };
    context->riff = {};
    context->riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(context->file, &context->riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
        return refuse();
    context->chunk = {};
    context->chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(context->file, &context->chunk, &context->riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return refuse();
    context->formatSize = context->chunk.cksize;
    // Checked before the read, which would otherwise run past the fixed buffer.
    if (context->formatSize > sizeof(context->formatBytes))
        return refuse();
    // A plain 16-byte format chunk is shorter than WAVEFORMATEX; the zeros give the fields it does
    // not fill a known value.
    std::memset(context->formatBytes, 0, sizeof(context->formatBytes));
    if (mmioRead(context->file, reinterpret_cast<char*>(context->formatBytes), static_cast<LONG>(context->formatSize)) <
        static_cast<LONG>(context->formatSize))
        return refuse();
    // Leaves the format chunk, so that the next search starts behind it and skips other chunks on
    // its way to the data.
    mmioAscend(context->file, &context->chunk, 0);
    context->chunk = {};
    context->chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(context->file, &context->chunk, &context->riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return refuse();
    context->dataSize = context->chunk.cksize;
    if (context->dataSize == 0)
        return refuse();
    const WAVEFORMATEX& format = context->format;
    // Tag 1 is uncompressed PCM; it must be 8 or 16 bits, mono or stereo, at a rate
    // IsPlayableSoundRate accepts.
    if (format.wFormatTag != 1 || (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) ||
        format.nChannels < 1 || format.nChannels > 2 || !IsPlayableSoundRate(format.nSamplesPerSec))
    {
        DebugTrace("Erreur( SoundWavOpen ) : format non supporte (%s) !\n", path);
        return refuse();
    }
    // The data must be there: a chunk claiming more than the bytes left is damaged.
    const LONG at = mmioSeek(context->file, 0, SEEK_CUR);
    const LONG end = mmioSeek(context->file, 0, SEEK_END);
    // The seek back is part of the test, so success leaves the file at the sample data. With data
    // at byte 44 of a 1000-byte file, a chunk may claim up to 956 bytes.
    if (at < 0 || end < at || mmioSeek(context->file, at, SEEK_SET) != at ||
        context->dataSize > static_cast<u32>(end - at))
    {
        DebugTrace("Erreur( SoundWavOpen ) : donnees tronquees (%s) !\n", path);
        return refuse();
    }
    if (dataSize)
        *dataSize = context->dataSize;
    if (rate)
        *rate = context->format.nSamplesPerSec;
    if (bits)
        *bits = context->format.wBitsPerSample;
    if (channels)
        *channels = context->format.nChannels;
    return 1;
}

// All or nothing: 1 only when exactly `bytes` bytes arrived. The end of the data chunk is not
// checked, so the caller must keep count against the size given by SoundWavOpen.
int SoundWavRead(void* buffer, u32 bytes, void* user)
{
    auto* context = static_cast<WavReaderContext*>(user);
    if (!context || !buffer || !context->file)
        return 0;
    return mmioRead(context->file, static_cast<char*>(buffer), static_cast<LONG>(bytes)) == static_cast<LONG>(bytes)
               ? 1
               : 0;
}

// Positions count from the start of the file, headers included, not from the first sample. Returns
// the new position, -1 for a bad origin, a closed file or a failed seek, and 0 without a context.
i32 SoundWavSeek(i32 offset, u32 origin, void* user)
{
    auto* context = static_cast<WavReaderContext*>(user);
    if (!context)
        return 0;
    const int whence = sound_files::OriginOf(origin);
    if (whence < 0 || !context->file)
        return -1;
    return mmioSeek(context->file, offset, whence);
}

// Closing twice does no harm: with no file open it still returns 1. The context itself is not
// freed.
int SoundWavClose(void* user)
{
    auto* context = static_cast<WavReaderContext*>(user);
    if (!context)
        return 0;
    if (context->file)
        mmioClose(context->file, 0);
    context->file = nullptr;
    return 1;
}

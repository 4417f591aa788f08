// WAV files through mmio, and the mmio I/O procedure "CBFM" that reads files
// out of a big-file archive.
#include "media/soundlib/SoundManager.h"

#include "files/BigFile.h"
#include "host/Mmio.h"
#include "platform/Trace.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
// mmio picks an installed I/O procedure by matching the file name's extension against this code,
// so the ".CBFM+" that MakeBigFileName writes and BigFileIOProc strips must keep the same four
// letters.
constexpr FOURCC kBigFileCode = mmioFOURCC('C', 'B', 'F', 'M');

// One big-file object for the whole library (every manager).
CBigFile* s_BigFile = nullptr;
// Recursive because a reopen in WaveInfoProc holds it across mmioOpenA, which calls BigFileIOProc
// on the same thread, and that locks it again; a plain mutex would deadlock there. Where
// m_NamesLock is also taken, it is entered first and left last, and new code must keep that order.
std::recursive_mutex s_BigFileLock;

// State of one sound's file, passed as the user pointer to the Wave procedures. It outlives a
// single open: WaveCloseProc closes the file but keeps the context, so WaveInfoProc can open the
// file again with it.
struct WaveFileContext
{
    HMMIO file;
    MMCKINFO riff;
    MMCKINFO chunk;
    // Size the fmt chunk declares, which may be larger than the bytes kept in the format array.
    u32 formatSize;
    u32 dataSize;
    // The fmt chunk: tag, channels, rate, bytes per second, block align,
    // bits, and room for 4 more bytes.
    u8 format[20];
    SoundManager* manager;
    // The big-file object current at the first open, null if there was none. It is not owned, and
    // must stay alive as long as the sound may be reopened.
    CBigFile* bigFile;
    int firstOpen;
};

u16 U16At(const u8* p)
{
    return static_cast<u16>(p[0] | (p[1] << 8));
}

// The top byte is widened to u32 before its shift, so a value of 0x80 or more is not shifted into
// the sign bit of an int. Bytes 44 AC 00 00 give 0xAC44, which is 44100.
u32 U32At(const u8* p)
{
    return static_cast<u32>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<u32>(p[3]) << 24);
}

// Where the file name's extension starts (its dot), or the end.
std::size_t ExtensionAt(const std::string& name)
{
    const std::size_t separator = name.find_last_of("\\/:");
    const std::size_t dot = name.rfind('.');
    // A dot before the last separator belongs to a directory: "a.b\c" has its dot at 1 and its
    // separator at 3, so the result is 5, the end of the name.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return name.size();
    return dot;
}

WaveFileContext* NewContext(SoundManager* manager)
{
    // Zeroed memory leaves the file handle null, which WaveReadProc and WaveCloseProc test for.
    // The callers below release a context with std::free, so it has to come from the C allocator.
    auto* context = static_cast<WaveFileContext*>(std::calloc(1, sizeof(WaveFileContext)));
    if (context)
    {
        context->firstOpen = 1;
        context->manager = manager;
    }
    return context;
}

// Traces the reason and closes the file; the false it returns becomes the 0 by which WaveInfoProc
// reports failure.
bool Fails(HMMIO file, const char* why, const char* name)
{
    DebugTrace("Erreur( SoundManager \\ WaveInfoProc ) : %s (%s) !\n", why, name);
    mmioClose(file, 0);
    return false;
}
} // namespace

bool SoundManager::InstallBigFileIOProc()
{
    if (!mmioInstallIOProcA(kBigFileCode, &BigFileIOProc, MMIO_INSTALLPROC))
        return Fail(kSoundErrIOProc, 1);
    return true;
}

bool SoundManager::RemoveBigFileIOProc()
{
    if (!mmioInstallIOProcA(kBigFileCode, nullptr, MMIO_REMOVEPROC))
        return Fail(kSoundErrIOProc, 0);
    return true;
}

// Null turns the archive off, and later names then pass through MakeBigFileName unchanged. The
// object is only borrowed. Files already open keep using the object that opened them, through
// adwInfo[1], so replacing it here does not make it free to destroy.
bool SoundManager::SetBigFile(CBigFile* bigFile)
{
    if (m_LocksMade)
        EnterCriticalSection(&m_NamesLock);
    {
        std::lock_guard guard(s_BigFileLock);
        s_BigFile = bigFile;
    }
    if (m_LocksMade)
        LeaveCriticalSection(&m_NamesLock);
    return true;
}

// Moves the real extension behind a '+' so that mmio sees CBFM as the extension: "snd\boom.wav"
// has its dot at 8 and becomes "snd\boom.CBFM+wav". With no big file set, the name is copied as it
// is and mmio opens an ordinary file. The result grows by at most 6 characters, so out needs room
// for the name's length plus 7, terminator included.
bool SoundManager::MakeBigFileName(const char* name, char* out)
{
    if (m_LocksMade)
        EnterCriticalSection(&m_NamesLock);
    std::string result = name;
    {
        std::lock_guard guard(s_BigFileLock);
        if (s_BigFile)
        {
            const std::size_t dot = ExtensionAt(result);
            const std::string extension = dot < result.size() ? result.substr(dot + 1) : "";
            result = result.substr(0, dot) + ".CBFM+" + extension;
        }
    }
    if (m_LocksMade)
        LeaveCriticalSection(&m_NamesLock);
    std::memcpy(out, result.c_str(), result.size() + 1);
    return true;
}

// mmio calls this for each operation on a CBFM file. The open stores the archive handle in
// adwInfo[0] and the object in adwInfo[1], and later messages work from those two alone, without
// the shared pointer or its lock. lDiskOffset is brought up to date after each successful
// operation, because mmio relies on it for the current file position.
LRESULT SoundManager::BigFileIOProc(LPSTR text, UINT message, LPARAM parameter1, LPARAM parameter2)
{
    auto* info = reinterpret_cast<MMIOINFO*>(text);
    auto* bigFile = reinterpret_cast<CBigFile*>(info->adwInfo[1]);
    const u32 handle = static_cast<u32>(info->adwInfo[0]);
    switch (message)
    {
    case MMIOM_OPEN:
    {
        // "dir\name.CBFM+ext" back to "dir\name.ext".
        std::string name = reinterpret_cast<const char*>(parameter1);
        const std::size_t dot = ExtensionAt(name);
        // The marker ".CBFM+" is 6 characters long: in "snd\boom.CBFM+wav" the dot is at 8, so the
        // extension starts at 14. The length test keeps substr from throwing on a shorter name.
        const std::string extension = dot + 6 <= name.size() ? name.substr(dot + 6) : "";
        name = name.substr(0, dot) + "." + extension;
        std::lock_guard guard(s_BigFileLock);
        if (!s_BigFile)
            return MMIOERR_CANNOTOPEN;
        u32 opened = 0;
        if (!s_BigFile->Open(name.c_str(), &opened, kBigFileModeBinary))
            return MMIOERR_CANNOTOPEN;
        info->lDiskOffset = static_cast<LONG>(s_BigFile->Tell(opened));
        info->adwInfo[0] = opened;
        info->adwInfo[1] = reinterpret_cast<DWORD_PTR>(s_BigFile);
        return 0;
    }
    case MMIOM_CLOSE:
        info->lDiskOffset = static_cast<LONG>(bigFile->Tell(handle));
        return bigFile->Close(handle) ? 0 : 1;
    case MMIOM_READ:
    {
        if (parameter2 < 0)
            return -1;
        u32 read = 0;
        if (!bigFile->Read(handle, reinterpret_cast<void*>(parameter1), static_cast<u32>(parameter2), &read))
            return -1;
        info->lDiskOffset = static_cast<LONG>(bigFile->Tell(handle));
        return bigFile->IsEof(handle) ? 0 : static_cast<LRESULT>(read);
    }
    case MMIOM_SEEK:
        // The origins 0, 1 and 2 are SEEK_SET, SEEK_CUR and SEEK_END, handed to the big file
        // unchanged.
        if (parameter2 < 0 || parameter2 > 2)
            return -1;
        if (!bigFile->Seek(handle, static_cast<i32>(parameter1), static_cast<u32>(parameter2)))
            return -1;
        info->lDiskOffset = static_cast<LONG>(bigFile->Tell(handle));
        return info->lDiskOffset;
    default:
        return -1;
    }
}

// Opens the file, walks its RIFF chunks, and leaves the file positioned on the first sample byte,
// where WaveReadProc continues. Returns 1 on success and 0 on failure; the four outputs are
// written only once all checks have passed.
int SoundManager::WaveInfoProc(const char* name, u32* dataSize, u32* rate, u32* bits, u32* channels, void* user)
{
    auto* context = static_cast<WaveFileContext*>(user);
    std::string path = name;
    if (context->firstOpen)
    {
        {
            std::lock_guard guard(s_BigFileLock);
            // Remembered so that later opens of this sound use the same archive, even after
            // SetBigFile has changed the shared one.
            context->bigFile = s_BigFile;
        }
        context->firstOpen = 0;
        context->file = mmioOpenA(path.data(), nullptr, 0);
    }
    else
    {
        // A reopen reads through the big-file object of the first open,
        // whatever the library uses now; the shared one is put back after.
        SoundManager* manager = context->manager;
        if (manager->m_LocksMade)
            EnterCriticalSection(&manager->m_NamesLock);
        {
            std::lock_guard guard(s_BigFileLock);
            CBigFile* previous = s_BigFile;
            // BigFileIOProc finds its archive only through the shared pointer, so it is swapped
            // for the length of the open. Both locks stay held meanwhile, so that no other thread
            // opens through, or replaces, the temporary value.
            s_BigFile = context->bigFile;
            context->file = mmioOpenA(path.data(), nullptr, 0);
            s_BigFile = previous;
        }
        if (manager->m_LocksMade)
            LeaveCriticalSection(&manager->m_NamesLock);
    }
    HMMIO file = context->file;
    if (!file)
        return 0;
    context->riff = MMCKINFO{};
    context->riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(file, &context->riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
        return Fails(file, "pas de RIFF WAVE", name);
    context->chunk = MMCKINFO{};
    context->chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(file, &context->chunk, &context->riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return Fails(file, "pas de format", name);
    context->formatSize = context->chunk.cksize;
    // The format area holds 20 bytes: a longer fmt chunk is read cut to them.
    const LONG wanted = static_cast<LONG>(context->formatSize < 20 ? context->formatSize : 20);
    // The 16 bytes required are those up to and including the bits field at offset 14, the last
    // one read below.
    if (wanted < 16 || mmioRead(file, reinterpret_cast<char*>(context->format), wanted) != wanted)
        return Fails(file, "format illisible", name);
    // Leaves the fmt chunk by its declared size, skipping whatever was not read, so that the
    // search for data starts at the next chunk. The search only goes forward, so a data chunk
    // placed before fmt is not found.
    if (mmioAscend(file, &context->chunk, 0) != MMSYSERR_NOERROR)
        return Fails(file, "format illisible", name);
    context->chunk = MMCKINFO{};
    context->chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(file, &context->chunk, &context->riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return Fails(file, "pas de donnees", name);
    context->dataSize = context->chunk.cksize;
    if (context->dataSize == 0)
        return Fails(file, "donnees vides", name);
    // The samples must be in the file, and their block (size + 16) must be
    // countable.
    const LONG at = mmioSeek(file, 0, SEEK_CUR);
    // Seeking to the end gives the file length, and the last seek in the test below returns to the
    // samples. With samples at 44 and an end at 1044, a declared size of up to 1000 passes.
    const LONG end = mmioSeek(file, 0, SEEK_END);
    if (at < 0 || end < at || static_cast<u64>(context->dataSize) > static_cast<u64>(end - at) ||
        context->dataSize > 0xFFFFFFFFu - 16 || mmioSeek(file, at, SEEK_SET) != at)
        return Fails(file, "taille des donnees invalide", name);
    *dataSize = context->dataSize;
    *channels = U16At(context->format + 2);
    *rate = U32At(context->format + 4);
    *bits = U16At(context->format + 14);
    return 1;
}

// All or nothing: a short read counts as failure, just like an error. The size limit keeps the
// count positive as a LONG, so it can never equal the -1 that mmioRead returns on error.
int SoundManager::WaveReadProc(void* destination, u32 bytes, void* user)
{
    auto* context = static_cast<WaveFileContext*>(user);
    if (!context->file || bytes > 0x7FFFFFFFu)
        return 0;
    return mmioRead(context->file, static_cast<char*>(destination), static_cast<LONG>(bytes)) ==
           static_cast<LONG>(bytes);
}

// Translates the library's modes 1, 2 and 4 to start, current position and end. Returns the new
// position, or -1 for an unknown mode or a failed seek. Offsets count from the start of the file,
// header included, not from the first sample.
i32 SoundManager::WaveSeekProc(i32 offset, u32 mode, void* user)
{
    auto* context = static_cast<WaveFileContext*>(user);
    int origin;
    switch (mode)
    {
    case 1:
        origin = SEEK_SET;
        break;
    case 2:
        origin = SEEK_CUR;
        break;
    case 4:
        origin = SEEK_END;
        break;
    default:
        return -1;
    }
    return mmioSeek(context->file, offset, origin);
}

int SoundManager::WaveCloseProc(void* user)
{
    auto* context = static_cast<WaveFileContext*>(user);
    if (context->file)
        mmioClose(context->file, 0);
    // Makes a second close harmless and makes WaveReadProc fail until the next open.
    context->file = nullptr;
    return 1;
}

bool SoundManager::LoadSoundFile(const char* name, SoundRecord* sound, u32 flags)
{
    ClearError();
    if (!m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    if (!name)
        return Fail(kSoundErrArgument, 1);
    if (!sound)
        return Fail(kSoundErrArgument, 2);
    WaveFileContext* context = NewContext(this);
    if (!context)
        return Fail(kSoundErrMemory, 0);
    // The 16 spare bytes cover the longest rewrite, 6 added characters and the terminator.
    std::string rewritten(std::strlen(name) + 16, '\0');
    MakeBigFileName(name, rewritten.data());
    if (!LoadSoundUser(rewritten.c_str(), sound, &WaveInfoProc, &WaveReadProc, &WaveCloseProc, context, flags))
    {
        std::free(context);
        return false;
    }
    // From here the sound owns the context; before this point a failure has to free it, as above.
    sound->flags |= kSoundOwnsUser;
    return true;
}

// Common path of the four stream openers. Null callbacks or params are passed on as given, which
// is how the plain variants ask for a stream without them. Unlike the loading functions it also
// supplies WaveSeekProc. On failure the context is freed here; on success the handle is flagged as
// its owner.
bool SoundManager::OpenWaveStream(const StreamNotifyCallbacks* callbacks, const char* name,
                                  const Sound3DParams* params, u32 flags, SoundHandle** out)
{
    ClearError();
    if (!name)
        return Fail(kSoundErrArgument, 1);
    if (!out)
        return Fail(kSoundErrArgument, 3);
    *out = nullptr;
    WaveFileContext* context = NewContext(this);
    if (!context)
        return Fail(kSoundErrMemory, 0);
    std::string rewritten(std::strlen(name) + 16, '\0');
    MakeBigFileName(name, rewritten.data());
    if (!OpenStreamCommon(callbacks, rewritten.c_str(), params, flags, out, &WaveInfoProc, &WaveReadProc,
                          &WaveSeekProc, &WaveCloseProc, context))
    {
        std::free(context);
        return false;
    }
    (*out)->flags |= kSoundOwnsUser;
    return true;
}

bool SoundManager::OpenStreamFile(const char* name, u32 flags, SoundHandle** out)
{
    return OpenWaveStream(nullptr, name, nullptr, flags, out);
}

bool SoundManager::OpenStream3DFile(const char* name, const Sound3DParams* params, u32 flags, SoundHandle** out)
{
    // Checked here because OpenWaveStream takes null params as valid, and the call would otherwise
    // go through without any 3D parameters.
    if (!params)
        return Fail(kSoundErrArgument, 2);
    return OpenWaveStream(nullptr, name, params, flags, out);
}

bool SoundManager::OpenStreamFileEx(const StreamNotifyCallbacks* callbacks, const char* name, u32 flags,
                                    SoundHandle** out)
{
    return OpenWaveStream(callbacks, name, nullptr, flags, out);
}

bool SoundManager::OpenStream3DFileEx(const StreamNotifyCallbacks* callbacks, const char* name,
                                      const Sound3DParams* params, u32 flags, SoundHandle** out)
{
    if (!params)
        return Fail(kSoundErrArgument, 2);
    return OpenWaveStream(callbacks, name, params, flags, out);
}

// Playing can fail after loading has succeeded, so ownership of the context follows the loaded
// flag and not the result. The owner flag is passed in with the call, since no sound record comes
// back here to set it on.
bool SoundManager::PlayOnceFile(const char* name)
{
    ClearError();
    if (!name)
        return Fail(kSoundErrArgument, 1);
    WaveFileContext* context = NewContext(this);
    if (!context)
        return Fail(kSoundErrMemory, 0);
    std::string rewritten(std::strlen(name) + 16, '\0');
    MakeBigFileName(name, rewritten.data());
    bool loaded = false;
    const bool played = PlayOnceWith(rewritten.c_str(), &WaveInfoProc, &WaveReadProc, &WaveCloseProc, context,
                                     kSoundOwnsUser, loaded);
    if (!loaded)
        std::free(context); // once loaded, the sound owns the context
    return played;
}

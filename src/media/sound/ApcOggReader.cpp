/*
 * Supplies open, read, seek and close callbacks for two compressed formats, all working on a
 * context passed as the user pointer. An APC sound is either loaded whole and decoded in one call,
 * or streamed, with the decoder state carried in the context from block to block. Ogg data is
 * pulled by vorbisfile through the four OggFile callbacks, which find the file handle in the same
 * context. Opening first releases whatever the context held, and a failed open leaves nothing
 * held, so a context can be reused; reads need a successful open before them.
 */
#include "media/sound/ApcOggReader.h"

#include "host/ByteOrder.h"
#include "media/sound/SoundFiles.h"
#include "media/sound/WavReader.h"
#include "platform/Trace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
// What the sound library adds to a decoded size when it allocates the data.
constexpr u64 kLibrarySpareBytes = 16;

// Can be called repeatedly: the open flag guards the file and free accepts null. Every APC failure
// path during opening, the close callback and the destructor rely on this.
void CloseApc(ApcReaderContext* context)
{
    if (context->open)
        sound_files::Close(context->file);
    context->open = false;
    context->file = 0;
    std::free(context->data);
    context->data = nullptr;
}

// Checks a header and answers its format. `fileSize` (0: not known) bounds
// the ADPCM data that the frames need.
bool ReadApcInfo(ApcReaderContext* context, const u8* header, u32 fileSize, const char* path, u32* dataSize, u32* rate,
                 u32* bits, u32* channels)
{
    Adpcm_Init(kAdpcmVersion);
    u32 decoded = 0, samplesPerSecond = 0, stereo = 0;
    if (Adpcm_GetInfo(header, &decoded, &samplesPerSecond, &stereo) != kAdpcmOk)
        return false;
    const u32 flags = LoadLe32(header + 28);
    const u64 frames = LoadLe32(header + 12);
    // A frame decodes to 2 bytes in mono and 4 in stereo. The product is 64-bit so that the limit
    // below sees its true size: 0x40000000 stereo frames make 2^32 bytes, which 32 bits would hold
    // as 0.
    const u64 wide = frames * (stereo ? 4u : 2u);
    // The whole-file decoder reads any nonzero flags word as stereo: only 0
    // and 1 say the same to both.
    if (flags > 1 || wide + kLibrarySpareBytes > std::numeric_limits<u32>::max())
    {
        DebugTrace("Erreur( SoundApcOpen ) : en-tete invalide (%s) !\n", path);
        return false;
    }
    if (!IsPlayableSoundRate(samplesPerSecond))
    {
        DebugTrace("Erreur( SoundApcOpen ) : format non supporte (%s) !\n", path);
        return false;
    }
    if (fileSize != 0)
    {
        // Each sample takes 4 bits, rounded up to a whole byte: 5 mono frames need 3 bytes, 5
        // stereo frames need 5.
        const u64 adpcmBytes = (frames * (stereo ? 2u : 1u) + 1) / 2;
        // The header size is tested first because the unsigned subtraction would wrap for a
        // shorter file.
        if (fileSize < kApcHeaderSize || adpcmBytes > fileSize - kApcHeaderSize)
        {
            DebugTrace("Erreur( SoundApcOpen ) : donnees tronquees (%s) !\n", path);
            return false;
        }
    }
    // Context and outputs are written only once every check has passed, so a rejected header
    // changes none of them. Each output pointer may be null.
    context->bitsPerSample = 16;
    context->channels = stereo ? 2 : 1;
    if (dataSize)
        *dataSize = decoded;
    if (rate)
        *rate = samplesPerSecond;
    if (bits)
        *bits = 16;
    if (channels)
        *channels = context->channels;
    return true;
}
// Opens the file of an APC context (closing what it held).
bool OpenApcFile(ApcReaderContext* context, const char* path)
{
    CloseApc(context);
    if (!sound_files::Open(&context->file, path))
        return false;
    context->open = true;
    return true;
}
} // namespace

ApcReaderContext::~ApcReaderContext()
{
    CloseApc(this);
}

OggReaderContext::~OggReaderContext()
{
    SoundOggClose(this);
}

// Keeps the whole file in memory, owned by the context until it is closed or reopened; the header
// is checked in that same copy.
int SoundApcOpenSample(const char* path, u32* dataSize, u32* rate, u32* bits, u32* channels, void* user)
{
    auto* context = static_cast<ApcReaderContext*>(user);
    if (!context)
        return 0;
    if (!OpenApcFile(context, path))
        return 0;
    context->size = sound_files::GetSize(context->file);
    // The header check reads words at fixed offsets, so a file shorter than a header must be
    // refused before it.
    if (context->size < kApcHeaderSize)
    {
        CloseApc(context);
        return 0;
    }
    context->data = static_cast<u8*>(std::malloc(context->size));
    if (!context->data || sound_files::Read(context->file, context->data, context->size) != context->size ||
        !ReadApcInfo(context, context->data, context->size, path, dataSize, rate, bits, channels))
    {
        CloseApc(context);
        return 0;
    }
    return 1;
}

// The byte count is ignored: the length comes from the header in memory, so the buffer must hold
// the full decoded size answered at open. A context opened for streaming fails here, as its data
// pointer is null between reads.
int SoundApcReadSample(void* buffer, u32 /*bytes*/, void* user)
{
    auto* context = static_cast<ApcReaderContext*>(user);
    if (!context || !buffer || !context->data)
        return 0;
    return Adpcm_Decode(context->data, static_cast<i16*>(buffer)) == kAdpcmOk ? 1 : 0;
}

// Reads just the header and keeps it in the context. The file is left at the first data byte,
// where the first stream read continues.
int SoundApcOpenStream(const char* path, u32* dataSize, u32* rate, u32* bits, u32* channels, void* user)
{
    auto* context = static_cast<ApcReaderContext*>(user);
    if (!context)
        return 0;
    if (!OpenApcFile(context, path))
        return 0;
    const u32 size = sound_files::GetSize(context->file);
    if (sound_files::Read(context->file, context->header, kApcHeaderSize) != kApcHeaderSize ||
        !ReadApcInfo(context, context->header, size, path, dataSize, rate, bits, channels))
    {
        CloseApc(context);
        return 0;
    }
    context->firstBlock = 1;
    return 1;
}

int SoundApcReadStream(void* buffer, u32 bytes, void* user)
{
    auto* context = static_cast<ApcReaderContext*>(user);
    if (!context || !buffer || !context->open)
        return 0;
    // With 16-bit samples the shift equals the channel count: 4096 bytes are 2048 mono frames or
    // 1024 stereo ones.
    const u32 frames = bytes >> (context->bitsPerSample / 8 + context->channels - 2);
    // Four decoded bytes come from one ADPCM byte, rounded up. As each block starts on a fresh
    // byte, requests before the last should be multiples of 4: 6 mono bytes use 3 samples but
    // consume 2 bytes, which hold 4. The sum is 64-bit so that it cannot wrap.
    const u32 adpcmBytes = static_cast<u32>((static_cast<u64>(bytes) + 3) / 4);
    // The first block leaves space in front for the saved header, because the decoder is
    // initialised from a header with the data right behind it.
    const u32 room = context->firstBlock ? kApcHeaderSize : 0;
    u8* block = static_cast<u8*>(std::malloc(static_cast<std::size_t>(adpcmBytes) + room));
    if (!block)
        return 0;
    // A short read means the file lacks the data its header announced.
    if (sound_files::Read(context->file, block + room, adpcmBytes) != adpcmBytes)
    {
        std::free(block);
        return 0;
    }
    if (context->firstBlock)
    {
        std::memcpy(block, context->header, kApcHeaderSize);
        if (Adpcm_DecodeInit(block, &context->state) != kAdpcmOk)
        {
            std::free(block);
            return 0;
        }
        context->firstBlock = 0;
    }
    else
    {
        // Later blocks replace just the input position; the rest of the state continues from the
        // previous block.
        context->state.data = block;
        context->state.phase = 0;
    }
    context->data = block;
    i16* out = static_cast<i16*>(buffer);
    u32 missing = 0;
    const int result = Adpcm_DecodeBlock(&out, &context->state, frames, &missing);
    // Cleared before the block is freed, otherwise CloseApc would free it a second time.
    context->data = nullptr;
    std::free(block);
    if (result != kAdpcmOk)
        return 0;
    // Once all frames are decoded, the next read starts afresh from the saved header. The file is
    // not moved, so a caller that loops must first seek to the byte after the header.
    if (context->state.framesLeft == 0)
        context->firstBlock = 1;
    return 1;
}

// Moves the file alone; firstBlock and the decoder state stay as they were. An unknown origin
// gives -1 even when no file is open, since it is tested first.
i32 SoundApcSeek(i32 offset, u32 origin, void* user)
{
    auto* context = static_cast<ApcReaderContext*>(user);
    if (!context)
        return 0;
    const int whence = sound_files::OriginOf(origin);
    if (whence < 0)
        return -1;
    return context->open && sound_files::Seek(context->file, offset, whence) ? 1 : 0;
}

int SoundApcClose(void* user)
{
    auto* context = static_cast<ApcReaderContext*>(user);
    if (!context)
        return 0;
    CloseApc(context);
    return 1;
}

// Follows fread's contract, with errno telling vorbisfile the difference when nothing is returned:
// 0 means end of file, nonzero a read error.
size_t OggFileRead(void* buffer, size_t size, size_t count, void* source)
{
    auto* context = static_cast<OggReaderContext*>(source);
    const u64 wanted = static_cast<u64>(size) * count;
    if (!context || size == 0 || !sound_files::HasRecord(context->file) || wanted > 0xFFFFFFFFu)
    {
        errno = 1;
        return 0;
    }
    const u32 read = sound_files::Read(context->file, buffer, static_cast<u32>(wanted));
    if (read > 0)
    {
        errno = 0;
        return read / size;
    }
    errno = sound_files::IsEof(context->file) ? 0 : 1;
    return 0;
}

int OggFileSeek(void* source, ogg_int64_t offset, int whence)
{
    auto* context = static_cast<OggReaderContext*>(source);
    if (!context || !sound_files::HasRecord(context->file))
        return -1;
    // vorbisfile passes standard whence values, so they need no OriginOf translation as the sound
    // library's origins do.
    return sound_files::Seek(context->file, static_cast<i32>(offset), whence) ? 0 : -1;
}

// Leaves the handle in the context; SoundOggClose zeroes it after ov_clear returns.
int OggFileClose(void* source)
{
    auto* context = static_cast<OggReaderContext*>(source);
    if (context)
        sound_files::Close(context->file);
    return 0;
}

long OggFileTell(void* source)
{
    auto* context = static_cast<OggReaderContext*>(source);
    return context ? sound_files::Tell(context->file) : -1;
}

namespace
{
// libvorbis does not check its allocations: a decoder refused memory while it
// reads its headers or readies itself to decode writes through a null
// pointer. Before either, room for a decoder is made sure of (a block larger
// than a decoder's, taken and given back), so that at the end of the
// process's memory (an address-space limit) the stream fails to open or to
// read instead.
constexpr std::size_t kDecoderRoom = std::size_t{8} << 20;
bool RoomForDecoder()
{
    void* room = std::malloc(kDecoderRoom);
    std::free(room);
    return room != nullptr;
}
} // namespace

int SoundOggOpen(const char* path, u32* dataSize, u32* rate, u32* bits, u32* channels, void* user)
{
    auto* context = static_cast<OggReaderContext*>(user);
    if (!context)
        return 0;
    SoundOggClose(context);
    if (!RoomForDecoder())
    {
        DebugTrace("Erreur( SoundOggOpen ) : mémoire insuffisante pour le décodeur (%s) !\n", path);
        return 0;
    }
    if (!sound_files::Open(&context->file, path))
        return 0;
    const ov_callbacks callbacks{&OggFileRead, &OggFileSeek, &OggFileClose, &OggFileTell};
    // The context itself is the data source, so it must stay at the same address while the stream
    // is open.
    if (ov_open_callbacks(context, &context->vorbis, nullptr, 0, callbacks) < 0)
    {
        // A failed open leaves the file to us (vorbisfile does not close it).
        sound_files::Close(context->file);
        context->file = 0;
        return 0;
    }
    // From here ov_clear is responsible for closing the file, so later failures must go through
    // SoundOggClose.
    context->held = true;
    // The total is negative when it cannot be determined, as for an unseekable stream, and is then
    // refused below along with an empty one. One second of 44100 Hz stereo gives 44100 * 2 * 2 =
    // 176400 bytes.
    const ogg_int64_t samples = ov_pcm_total(&context->vorbis, -1);
    const vorbis_info* info = ov_info(&context->vorbis, -1);
    const u64 decoded = info && samples > 0 ? static_cast<u64>(samples) * static_cast<u64>(info->channels) * 2u : 0;
    if (!info || info->channels < 1 || info->channels > 2 || samples <= 0 ||
        decoded + kLibrarySpareBytes > std::numeric_limits<u32>::max())
    {
        DebugTrace("Erreur( SoundOggOpen ) : format non supporte (%s) !\n", path);
        SoundOggClose(context);
        return 0;
    }
    if (rate)
        *rate = static_cast<u32>(info->rate);
    if (bits)
        *bits = 16;
    if (channels)
        *channels = static_cast<u32>(info->channels);
    if (dataSize)
        *dataSize = static_cast<u32>(decoded);
    return 1;
}

// Loops because ov_read may return far less than asked. End of stream or an error before the
// buffer is full fails the whole call, with part of the buffer possibly written, so callers must
// not ask beyond the decoded size.
int SoundOggRead(void* buffer, u32 bytes, void* user)
{
    auto* context = static_cast<OggReaderContext*>(user);
    if (!context || !buffer || !context->held)
        return 0;
    char* out = static_cast<char*>(buffer);
    u32 done = 0;
    while (done < bytes)
    {
        // A read readies the decoder first (the first read, and a read after
        // a seek or at a new chained stream).
        if (context->vorbis.ready_state != INITSET && !RoomForDecoder())
            return 0;
        int bitstream = 0;
        const u32 want = bytes - done;
        // Asks for little-endian, 2-byte, signed samples. The length parameter is an int, hence
        // the cap.
        const long got = ov_read(&context->vorbis, out + done, static_cast<int>(want > 0x7FFFFFFFu ? 0x7FFFFFFFu : want),
                                 0, 2, 1, &bitstream);
        if (got <= 0)
            return 0;
        done += static_cast<u32>(got);
    }
    return 1;
}

i32 SoundOggSeek(i32 offset, u32 origin, void* user)
{
    auto* context = static_cast<OggReaderContext*>(user);
    if (!context)
        return 0;
    if (origin != 1)
        return -1;
    if (!context->held)
        return 0;
    // A successful seek to 0 also answers 0, the same value as a failure.
    return ov_raw_seek(&context->vorbis, offset) == 0 ? offset : 0;
}

int SoundOggClose(void* user)
{
    auto* context = static_cast<OggReaderContext*>(user);
    if (!context)
        return 0;
    // The handle must still be in the context during ov_clear, as the close callback reads it
    // there. Clearing both fields afterwards lets the destructor call this again without effect.
    if (context->held)
        ov_clear(&context->vorbis); // closes the file through OggFileClose
    else if (context->file != 0)
        sound_files::Close(context->file);
    context->held = false;
    context->file = 0;
    return 1;
}

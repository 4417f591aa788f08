// The player's sound: when a file has sound, the sound is its clock. 32
// buffers of one frame's sound each stay in flight, and each time one has
// played the next frame is decoded (picture and sound) and its buffer handed
// over, so that the picture of frame f shows as its sound starts. The sound
// goes to the sound library as a stream with callbacks (when the player has
// a library and may use DirectX) or to waveOut through the player's own
// writer thread.
#include "media/video/HnmPlayer.h"

#include "host/System.h"
#include "media/soundlib/SoundManager.h"
#include "platform/Trace.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// The stream flags of the library road: start with the play defaults just
// set, loop, use the manager's portion count and size.
constexpr u32 kHnmStreamFlags = 0x2A;
// The library's open flags: 2D, streams serviced by a started multimedia timer.
constexpr u32 kHnmSoundOpenFlags = 0xC2;

int StreamPositionCallback(i32, u32, void*)
{
    return 1;
}

int StreamCloseCallback(void*)
{
    return 1;
}

// The player whose stream fill runs on this thread (null: none).
thread_local const CHnmPlayer* t_FillOf = nullptr;
} // namespace

u8* CHnmPlayer::FindSoundChunk(HnmFrameSlot* frame, u32* dataSize) const
{
    if (u8* data = FindChunk(frame, "AA", dataSize, m_Stream))
        return data;
    if (u8* data = FindChunk(frame, "AA", dataSize, 0))
        return data;
    return FindChunk(frame, "BB", dataSize, 0);
}

bool CHnmPlayer::InsideOwnFill() const
{
    return t_FillOf == this;
}

// Sets the sound up once frame 0 is in the ring. A failure that leaves the
// picture playable clears has-sound (the timer then paces the playback); one
// that ends the playback closes and returns its code. The playback runs
// while the sound is set up: these answer for their own steps only, never
// with the last error, which a reader failing meanwhile sets (Play would then
// report a running playback as refused).
i32 CHnmPlayer::StartSound(std::uintptr_t window)
{
    HnmFrameSlot* first = FindFrame(0);
    u32 size = 0;
    const u8* chunk = FindSoundChunk(first, &size);
    if (!chunk)
    {
        m_HasSound = 0;
        return kHnmOk;
    }
    if (size < kApcHeaderSize || Adpcm_DecodeInit(chunk, &m_Apc) != kAdpcmOk)
    {
        DebugTrace("Erreur( CHnmPlayer \\ Play ) : %s : the sound cannot be decoded (%d)\n", m_Path.c_str(),
                   kHnmErrApc);
        m_HasSound = 0;
        return Fail(kHnmErrApc);
    }
    u32 pcmBytes = 0;
    Adpcm_GetInfo(chunk, &pcmBytes, &m_SampleRate, &m_Stereo);
    m_Stereo = m_Stereo ? 1 : 0;
    // b ADPCM bytes per frame, P = 4b PCM bytes.
    const u32 b = (size - kApcHeaderSize) / 32;
    m_BufferBytes = 4 * b;
    m_TotalPcmBytes = u32(m_FrameCount + 32) * m_BufferBytes;
    if (b == 0)
    {
        // A chunk of no more than its header holds no sound to pace by.
        m_HasSound = 0;
        return kHnmOk;
    }
    if (m_SoundManager && m_UseDirectX != 0)
    {
        m_TargetArgument = window;
        return StartLibrarySound();
    }
    return StartWaveOutSound();
}

i32 CHnmPlayer::StartLibrarySound()
{
    if (m_OwnManagers & 1)
    {
        if (!m_SoundManager->Open(reinterpret_cast<HWND>(m_TargetArgument), m_SoundManager->GetDevice(0),
                                  kHnmSoundOpenFlags))
        {
            WriteDebugString(m_SoundManager->GetLastErrorText());
            m_LastError = kHnmErrSound;
            Close();
            return kHnmErrSound;
        }
    }
    if (!m_SoundManager->SetPlayDefaults(0, m_StartVolume, 0, 0) ||
        !m_SoundManager->SetStreamParams(kHnmWaveBuffers, m_BufferBytes))
    {
        m_LastError = kHnmErrSound;
        Close();
        return kHnmErrSound;
    }
    m_SoundThroughLibrary = 1;
    // The library starts serving the stream before it hands the handle
    // back: a frame callback's Close may come on its service meanwhile,
    // and finds no stream yet.
    const u32 closes = m_Closes.load();
    SoundHandle* stream = nullptr;
    if (!m_SoundManager->OpenStream("", kHnmStreamFlags, &stream, &StreamFormatCallback, &StreamFillCallback,
                                    &StreamPositionCallback, &StreamCloseCallback, this))
    {
        m_LastError = kHnmErrSound;
        Close();
        return kHnmErrSound;
    }
    {
        std::lock_guard guard(m_SoundLock);
        m_SoundStream = stream;
    }
    // The stream's open decoded frame 0 and its pre-roll: a failed step made
    // the open fail above. A frame callback there or on the service since may
    // have closed the player before the stream was known: it is stopped, and
    // goes at the next Close.
    if (!IsOpen() || m_Closes.load() != closes)
        m_SoundManager->Stop(stream);
    return kHnmOk;
}

i32 CHnmPlayer::StartWaveOutSound()
{
    m_WaveFormat = WAVEFORMATEX{};
    m_WaveFormat.wFormatTag = WAVE_FORMAT_PCM;
    m_WaveFormat.nChannels = WORD(m_Stereo + 1);
    m_WaveFormat.nSamplesPerSec = m_SampleRate;
    m_WaveFormat.nBlockAlign = WORD(2 * m_WaveFormat.nChannels);
    m_WaveFormat.nAvgBytesPerSec = m_SampleRate * m_WaveFormat.nBlockAlign;
    m_WaveFormat.wBitsPerSample = 16;
    i32 code = kHnmOk;
    HWAVEOUT output = nullptr;
    if (waveOutOpen(&output, WAVE_MAPPER, &m_WaveFormat, reinterpret_cast<std::uintptr_t>(&WaveOutCallback),
                    reinterpret_cast<std::uintptr_t>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
    {
        // The picture goes on, paced by the timer; the writer still starts
        // and waits for the close.
        output = nullptr;
        m_HasSound = 0;
        m_LastError = code = kHnmErrWaveOut;
    }
    {
        std::lock_guard guard(m_SoundLock);
        m_WaveOut = output;
    }
    // The finished buffers' count exists before the first buffer goes out.
    m_BuffersDone = CreateSemaphoreA(nullptr, 0, LONG(kHnmWaveBuffers), nullptr);
    if (!m_BuffersDone)
    {
        m_LastError = kHnmErrThread;
        Close();
        return kHnmErrThread;
    }
    bool presented = false;
    if (m_HasSound.load())
    {
        if (!WritePreRoll(&code, &presented))
        {
            m_LastError = kHnmErrMemory;
            Close();
            return kHnmErrMemory;
        }
    }
    // The writer starts once the pre-roll is settled: a pre-roll given up
    // part way has let its output go (its buffers came back as done), and
    // the writer finds no records to refill; it then waits for nothing.
    m_SoundThread = CreateThread(nullptr, 0, &SoundThread, this, 0, &m_SoundThreadId);
    if (!m_SoundThread)
    {
        m_LastError = kHnmErrThread;
        Close();
        return kHnmErrThread;
    }
    // Frame 0 is shown from here, as the timer hands over each frame it
    // decodes. A frame callback may close the player: nothing of it is
    // touched after.
    if (presented)
        HandOverFrame();
    return code;
}

// Frame 0's picture is presented, its 32 buffers' worth of sound decoded
// and written; false when memory fails (the caller closes). `code` receives
// the frame step's own failure (the buffers still go out; a reader's failure
// the step gives back as the last error is not the answer), or 13 when the
// output refused a buffer: any refusal, at the first buffer or a later one,
// gives the sound up at once. The output is let go with what was queued,
// has-sound is cleared and the timer paces the picture from frame 1.
bool CHnmPlayer::WritePreRoll(i32* code, bool* presented)
{
    const u32 p = m_BufferBytes;
    m_WaveBuffers.reset(new (std::nothrow) HnmWaveBuffer[kHnmWaveBuffers]);
    // Zeroed: what the step does not decode (it stops before the sound on a
    // frame without a picture, or finds the playback ended) goes out silent.
    std::unique_ptr<u8[]> preRoll(m_WaveBuffers ? new (std::nothrow) u8[std::size_t(p) * kHnmWaveBuffers]()
                                                : nullptr);
    if (!preRoll)
        return false;
    const u32 decoded = m_FramesDecoded.load();
    const i32 step = DecodeFrame(m_CurrentFrame.load(), preRoll.get(), p * kHnmWaveBuffers);
    *presented = m_FramesDecoded.load() != decoded;
    if (step != kHnmOk)
        *code = step;
    m_NextBuffer = 0;
    for (u32 i = 0; i < kHnmWaveBuffers; ++i)
    {
        HnmWaveBuffer& record = m_WaveBuffers[i];
        record.device = m_WaveOut;
        record.data.reset(new (std::nothrow) u8[p]);
        if (!record.data)
            return false;
        record.header.lpData = reinterpret_cast<char*>(record.data.get());
        record.header.dwBufferLength = p;
        std::memcpy(record.data.get(), preRoll.get() + std::size_t(i) * p, p);
        if (waveOutPrepareHeader(m_WaveOut, &record.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
            waveOutWrite(m_WaveOut, &record.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        {
            // The records after this one would go to the writer unprepared,
            // and the playback would end after the buffers that went out.
            CloseWaveOut();
            m_HasSound = 0;
            m_LastError = *code = kHnmErrWaveOut;
            break;
        }
    }
    return true;
}

void CHnmPlayer::WaveOutCallback(HWAVEOUT, UINT message, std::uintptr_t player, std::uintptr_t, std::uintptr_t)
{
    if (message == WOM_DONE)
        ReleaseSemaphore(reinterpret_cast<CHnmPlayer*>(player)->m_BuffersDone, 1, nullptr);
}

DWORD CHnmPlayer::SoundThread(void* parameter)
{
    auto* player = static_cast<CHnmPlayer*>(parameter);
    i32 result = kHnmOk;
    while (player->Running() && result == kHnmOk)
    {
        WaitForSingleObject(player->m_BuffersDone, INFINITE);
        if (!player->Running() || !player->m_WaveBuffers)
            break;
        HnmWaveBuffer& record = player->m_WaveBuffers[player->m_NextBuffer];
        const u32 decoded = player->m_FramesDecoded.load();
        result = player->DecodeFrame(player->m_CurrentFrame.load(), record.data.get(), player->m_BufferBytes);
        // A step that decoded nothing (the end has come) leaves the buffer
        // as it was: it goes out silent, never again with an old frame's sound.
        if (player->m_FramesDecoded.load() == decoded)
            std::memset(record.data.get(), 0, player->m_BufferBytes);
        if (waveOutWrite(record.device, &record.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            result = kHnmErrWaveOut;
        player->m_NextBuffer = (player->m_NextBuffer + 1) % kHnmWaveBuffers;
        // A step that found no frame (the last one has passed) tells no one
        // of a frame. The callback may close the player: the loop's look at
        // "hRun" is all that follows it.
        if (result == kHnmOk && player->m_FramesDecoded.load() != decoded)
            player->HandOverFrame();
    }
    if (result != kHnmOk && player->Running())
    {
        // Nothing paces the frames any more: the playback ends here, as on
        // the timer when a step fails, and whoever waits for a frame wakes.
        player->m_LastError = result;
        ResetEvent(player->m_Run);
        player->SignalFrame();
    }
    return DWORD(result);
}

int CHnmPlayer::StreamFormatCallback(const char*, u32* total, u32* rate, u32* bits, u32* channels, void* parameter)
{
    auto* player = static_cast<CHnmPlayer*>(parameter);
    *total = player->m_TotalPcmBytes;
    *rate = player->m_SampleRate;
    *bits = 16;
    *channels = player->m_Stereo + 1;
    return 1;
}

int CHnmPlayer::StreamFillCallback(void* buffer, u32 size, void* parameter)
{
    auto* player = static_cast<CHnmPlayer*>(parameter);
    std::memset(buffer, 0, size);
    const i32 result = player->DecodeFrame(player->m_CurrentFrame.load(), buffer, size);
    // The frame callback may close the player: that Close leaves the stream
    // to the next one, which waits for this fill (the library goes on using
    // the stream once it returns).
    const CHnmPlayer* outer = t_FillOf;
    t_FillOf = player;
    player->HandOverFrame();
    t_FillOf = outer;
    return result == kHnmOk ? 1 : 0;
}

// The sound of frame `frame` into the n bytes at `buffer`. Reads stay inside
// the chunk they start in: a short chunk decodes what it holds, the rest of
// the buffer is silence.
i32 CHnmPlayer::DecodeSound(HnmFrameSlot* slot, i32 frame, u8* buffer, u32 n)
{
    const u8* data = nullptr;
    u32 available = 0;
    const u8 loop = m_Loop.load();
    // The saved pre-roll chunk from `offset` past its APC header.
    auto fromSaved = [&](u64 offset) {
        const u64 room = m_SavedChunkSize > kApcHeaderSize ? m_SavedChunkSize - kApcHeaderSize : 0;
        data = m_SavedChunk.get() + kApcHeaderSize + std::min(offset, room);
        available = u32(room - std::min(offset, room));
    };
    const i32 left = m_FrameCount - frame;
    const bool fromPreRoll = loop == 2 && left < 32 && m_SavedChunk;
    if (fromPreRoll)
    {
        // The last 31 frames of a pass play the pre-roll's first 31 buffers,
        // which the next pass's frame 0 then skips.
        if (left == 31 && Adpcm_DecodeInit(m_SavedChunk.get(), &m_Apc) != kAdpcmOk)
            m_LastError = kHnmErrApc;
        fromSaved((u64(frame - m_FrameCount + 31) * n) / 4);
    }
    else
    {
        data = FindSoundChunk(slot, &available);
    }
    if (!data)
    {
        std::memset(buffer, 0, n);
        return kHnmOk;
    }
    const u32 channels = m_Stereo + 1;
    u32 wanted = n / (2 * channels);
    if (wanted > m_Apc.framesLeft)
    {
        std::memset(buffer, 0, n);
        wanted = m_Apc.framesLeft;
    }
    if (wanted == 0)
        return kHnmOk;
    if (frame == 0 && !fromPreRoll)
    {
        if (loop == 2 && m_SavedChunk)
        {
            fromSaved((u64(31) * n) / 4);
        }
        else
        {
            if (loop == 1)
            {
                m_SavedChunk.reset(new (std::nothrow) u8[available]);
                if (!m_SavedChunk)
                    return Fail(kHnmErrMemory);
                std::memcpy(m_SavedChunk.get(), data, available);
                m_SavedChunkSize = available;
                m_Loop = 2;
            }
            const u32 skip = std::min(available, kApcHeaderSize);
            data += skip;
            available -= skip;
        }
    }
    // What the chunk holds: one byte a stereo frame, a nibble a mono one.
    const u64 held = m_Stereo ? u64(available) : 2 * u64(available) + (m_Apc.phase ? 1 : 0);
    const u32 decoded = u32(std::min<u64>(wanted, held));
    if (decoded < wanted)
    {
        std::memset(buffer, 0, n);
        if (!m_SoundTraced)
        {
            m_SoundTraced = 1;
            DebugTrace("Erreur( CHnmPlayer \\ DecodeFrame ) : %s : frame %d : short sound chunk\n", m_Path.c_str(),
                       frame);
        }
    }
    m_Apc.data = data;
    i16* out = reinterpret_cast<i16*>(buffer);
    if (decoded && Adpcm_DecodeBlock(&out, &m_Apc, decoded, nullptr) != kAdpcmOk)
        return Fail(kHnmErrApc);
    return kHnmOk;
}

// Inside Close, in this order: the queued buffers come back, the writer
// ends, then the stream or the output is let go.
void CHnmPlayer::StopSound()
{
    if (const HWAVEOUT output = GetWaveOut(); m_WaveBuffers && output)
        waveOutReset(output);
    if (m_SoundThread)
    {
        ReleaseSemaphore(m_BuffersDone, 1, nullptr);
        // A Close from the frame callback runs on the writer itself, inside
        // its step: the writer ends once Close has returned, and touches
        // nothing of the sound after its callback, but it still looks at
        // "hRun". Its handle stays for the next Close (the owner's, the
        // destructor's, Open's), which waits for that end.
        if (GetCurrentThreadId() != m_SoundThreadId)
        {
            WaitForSingleObject(m_SoundThread, INFINITE);
            CloseHandle(m_SoundThread);
            m_SoundThread = nullptr;
            m_SoundThreadId = 0;
        }
    }
    // A Close from the frame callback of the stream's own fill only stops
    // the stream: the library still uses it once the fill has returned (a
    // close there freed it under the library). It goes, with the manager's
    // close, at the next Close (the owner's, the destructor's, Open's),
    // which waits for the fill to end. The library is called outside the
    // sound lock: its end of the stream waits for the stream's service,
    // whose frame callback may be in one of the owner's calls.
    const bool insideFill = InsideOwnFill();
    if (m_SoundThroughLibrary.load() && m_SoundManager)
    {
        SoundHandle* stream = nullptr;
        {
            std::lock_guard guard(m_SoundLock);
            stream = m_SoundStream;
            if (!insideFill)
            {
                m_SoundStream = nullptr;
                m_SoundThroughLibrary = 0;
            }
        }
        if (insideFill)
        {
            if (stream)
                m_SoundManager->Stop(stream);
        }
        else
        {
            if (stream)
                m_SoundManager->CloseSound(stream);
            if (m_OwnManagers & 1)
                m_SoundManager->Close();
        }
    }
    CloseWaveOut();
    // After the output's close, whose last WOM_DONE are delivered before it
    // returns: a late one read the semaphore as it was closed.
    if (m_BuffersDone)
    {
        CloseHandle(m_BuffersDone);
        m_BuffersDone = nullptr;
    }
    if (!insideFill)
        m_SoundThroughLibrary = 0;
    m_HasSound = 0;
}

// The output is closed whenever it was opened, buffers or not; the records
// go with it.
void CHnmPlayer::CloseWaveOut()
{
    // Taken away first, under the sound lock: an owner's call in flight on
    // the output ends before, and none begins on it after.
    HWAVEOUT output = nullptr;
    {
        std::lock_guard guard(m_SoundLock);
        output = m_WaveOut;
        m_WaveOut = nullptr;
    }
    if (output)
    {
        waveOutReset(output);
        if (m_WaveBuffers)
            for (u32 i = 0; i < kHnmWaveBuffers; ++i)
                if (m_WaveBuffers[i].header.dwFlags & WHDR_PREPARED)
                    waveOutUnprepareHeader(output, &m_WaveBuffers[i].header, sizeof(WAVEHDR));
        waveOutClose(output);
    }
    m_WaveBuffers.reset();
}

bool CHnmPlayer::SetVolume(i32 v)
{
    if (v >= 100)
        return false;
    if (m_HasSound.load() && IsPlaying())
    {
        std::lock_guard guard(m_SoundLock);
        if (m_SoundThroughLibrary.load())
        {
            if (m_SoundStream)
                m_SoundManager->SetVolume(m_SoundStream, v);
        }
        else if (m_WaveOut)
            waveOutSetVolume(m_WaveOut, DWORD(v) * 0x028F028Fu);
        return true;
    }
    m_StartVolume = v;
    return true;
}

bool CHnmPlayer::GetSoundFormat(u32* stereo, u32* sampleRate) const
{
    if (!m_HasSound.load() || !IsPlaying())
        return false;
    if (stereo)
        *stereo = m_Stereo;
    if (sampleRate)
        *sampleRate = m_SampleRate;
    return true;
}

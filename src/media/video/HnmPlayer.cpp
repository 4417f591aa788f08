#include "media/video/HnmPlayer.h"

#include "host/System.h"
#include "host/Timers.h"
#include "media/ddraw/DirectDrawManager.h"
#include "media/soundlib/Adpcm.h"
#include "media/soundlib/SoundManager.h"
#include "platform/Trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

CHnmPlayer::CHnmPlayer()
{
    m_Close = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_Run = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_NoClose = CreateEventA(nullptr, TRUE, TRUE, nullptr);
}

CHnmPlayer::~CHnmPlayer()
{
    Destroy();
}

bool CHnmPlayer::Running() const
{
    return m_Run && WaitForSingleObject(m_Run, 0) == WAIT_OBJECT_0;
}

bool CHnmPlayer::Closing() const
{
    return m_Close && WaitForSingleObject(m_Close, 0) == WAIT_OBJECT_0;
}

bool CHnmPlayer::IsPlaying() const
{
    return Running();
}

i32 CHnmPlayer::Fail(i32 code)
{
    m_LastError = code;
    return code;
}

// Everything the constructor sets, but the two events (which live as long as
// the player) and the frame event (which belongs to whoever asked for it).
void CHnmPlayer::Reset()
{
    std::fill(std::begin(m_Header), std::end(m_Header), u8(0));
    m_Width = m_Height = 0;
    m_FrameCount = 0;
    m_FrameRate = kHnmDefaultFrameRate;
    m_StreamCount = m_Stream = m_JpegColourOrder = 0;
    m_OutputMode = kHnmOutputMemory;
    m_BytesPerPixel = 2;
    m_RedBits = m_GreenBits = m_BlueBits = 5;
    m_RedMask = 0x7C00, m_GreenMask = 0x03E0, m_BlueMask = 0x001F;
    m_OutputWidth = m_OutputHeight = 0;
    m_ScaledWidth = 0;
    m_PositionX = m_PositionY = 0;
    m_Windowed = 0;
    m_WindowX = m_WindowY = 0;
    m_UseDirectX = 0xFF;
    m_Target = nullptr;
    m_TargetArgument = 0;
    m_ReadPosition = m_CurrentFrame = m_LoopCount = m_FramesRead = 0;
    m_FramesDecoded = 0;
    m_JpegReady = m_XvidReady = 0;
    m_JpegPlanesWanted = 0;
    FreePictureBuffers();
    m_Blit = HnmBlitDesc{};
    m_XvidImage = xvid_image_t{};
    m_XvidWidth = m_XvidHeight = 0;
    m_PictureTraced = 0;
    m_LastPicture = EPicture::None;
    m_Loop = 0;
    m_HasSound = 0;
    m_SoundThroughLibrary = 0;
    m_SampleRate = m_Stereo = m_TotalPcmBytes = m_BufferBytes = 0;
    m_Apc = ApcStreamState{};
    m_SavedChunk.reset();
    m_SavedChunkSize = 0;
    m_SoundTraced = 0;
    m_StartVolume = 100;
    m_OwnManagers = 0;
    m_FrameCallback = nullptr;
    m_ChunkCallback = nullptr;
    m_AlphaCallback = nullptr;
    m_User = nullptr;
    m_TimerPeriod = 0;
    m_SoundManager = nullptr;
    m_DirectDrawManager = nullptr;
    m_Source.kind = kHnmSourceFile;
    m_Source.bigFile = nullptr;
    m_Source.memoryLength = 0;
    m_LastError = 0;
}

i32 CHnmPlayer::Init(i32 version, u32 flags, SoundManager* sound, DirectDrawManager* directDraw)
{
    if (version != kHnmPlayerVersion)
        return kHnmErrVersion;
    Close();
    ReleaseOwnManagers();
    Reset();
    m_SoundManager = sound;
    m_DirectDrawManager = directDraw;
    if (!sound && (flags & 1))
    {
        m_SoundManager = new (std::nothrow) SoundManager;
        if (m_SoundManager)
        {
            m_OwnManagers |= 1;
            m_SoundManager->Init(kHnmSoundLibraryVersion, true); // its result is not looked at
        }
    }
    if (!directDraw && (flags & 2))
    {
        m_DirectDrawManager = new (std::nothrow) DirectDrawManager;
        if (m_DirectDrawManager)
        {
            m_OwnManagers |= 2;
            // The library's own header version: an older number would show its
            // mismatch box at every start of a video. The result is not looked at.
            m_DirectDrawManager->CheckVersion(kHnmDirectDrawVersion, 0);
        }
    }
    return kHnmOk;
}

// Deletes the managers that Init made (never those it was given).
void CHnmPlayer::ReleaseOwnManagers()
{
    if (m_OwnManagers & 1)
        delete m_SoundManager;
    if (m_OwnManagers & 2)
        delete m_DirectDrawManager;
    m_SoundManager = nullptr;
    m_DirectDrawManager = nullptr;
    m_OwnManagers = 0;
}

void CHnmPlayer::Destroy()
{
    Close();
    ReleaseOwnManagers();
    for (HANDLE* h : {&m_Close, &m_Run, &m_NoClose, &m_FrameEvent})
    {
        if (*h)
            CloseHandle(*h);
        *h = nullptr;
    }
}

bool CHnmPlayer::SetLoop(bool loop)
{
    if (IsPlaying())
        return false;
    m_Loop = loop ? 1 : 0;
    return true;
}

bool CHnmPlayer::SetFrameCount(i32 n)
{
    if (IsPlaying() || n <= 0 || n >= m_FrameCount)
        return false;
    m_FrameCount = n;
    return true;
}

bool CHnmPlayer::SelectSoundStream(i32 n)
{
    const i32 count = m_StreamCount;
    if (count == 0)
        return true;
    if (n < 0 || n >= count)
        return false;
    m_Stream = u8(count - 1 - n);
    return true;
}

bool CHnmPlayer::SetScaledOutput(i32 width)
{
    if (IsPlaying())
        return false;
    if (width != 0 && width != 800 && width != 1024)
    {
        m_LastError = kHnmErrArgument;
        return false;
    }
    m_ScaledWidth = width;
    if (width)
    {
        m_OutputWidth = u32(width);
        m_OutputHeight = width == 800 ? 600u : 768u;
    }
    return true;
}

bool CHnmPlayer::SetWindowed(bool windowed, i32 x, i32 y)
{
    if (IsPlaying())
        return false;
    m_Windowed = windowed ? 1 : 0;
    if (windowed)
        m_WindowX = x, m_WindowY = y;
    return true;
}

bool CHnmPlayer::SetUseDirectX(u8 use)
{
    if (IsPlaying())
        return false;
    m_UseDirectX = use;
    return true;
}

void CHnmPlayer::SetPosition(i32 x, i32 y)
{
    m_PositionX = x;
    m_PositionY = y;
}

bool CHnmPlayer::SetChunkCallback(ChunkCallback callback, void* user)
{
    if (IsPlaying())
        return false;
    m_ChunkCallback = callback;
    m_User = user;
    return true;
}

bool CHnmPlayer::SetFrameCallback(FrameCallback callback, void* user)
{
    if (IsPlaying())
        return false;
    m_FrameCallback = callback;
    m_User = user;
    if (m_FrameEvent)
        CloseHandle(m_FrameEvent);
    m_FrameEvent = nullptr;
    return true;
}

HANDLE CHnmPlayer::CreateFrameEvent()
{
    if (IsPlaying())
        return nullptr;
    if (m_FrameEvent)
        CloseHandle(m_FrameEvent);
    m_FrameEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_FrameCallback = nullptr;
    return m_FrameEvent;
}

void CHnmPlayer::SetAlphaCallback(AlphaCallback callback, void* user)
{
    m_AlphaCallback = callback;
    if (callback)
        BuildAlphaTables();
    m_User = user;
}

i32 CHnmPlayer::Open(const char* path, i32 depth)
{
    if (IsPlaying() || IsOpen())
        return Fail(kHnmErrOpen);
    while (Closing())
        Sleep(0);
    Close();
    if (m_Source.kind == kHnmSourceMemory)
        m_Path = "(memory)";
    else
        m_Path = path ? path : "";
    if (!m_Source.Open(path))
    {
        DebugTrace("Erreur( CHnmPlayer \\ Open ) : %s : the file cannot be opened (%d)\n", m_Path.c_str(),
                   kHnmErrOpen);
        return Fail(kHnmErrOpen);
    }
    m_Open = 1;
    if (ReadHeader(depth) != kHnmOk)
    {
        Close();
        return m_LastError;
    }
    m_Jpeg = IjlCoreProperties{};
    m_JpegReady = ijlInit(&m_Jpeg) == kIjlOk ? 1 : 0;
    CreateXvidDecoder(true);
    return m_LastError;
}

i32 CHnmPlayer::ReadHeader(i32 depth)
{
    m_LastError = 0;
    m_ReaderResult = kHnmOk;
    if (!m_Source.Read(m_Header, kHnmHeaderSize))
    {
        DebugTrace("Erreur( CHnmPlayer \\ ReadHeader ) : %s : the header cannot be read (%d)\n",
                   m_Path.c_str(), kHnmErrRead);
        return Fail(kHnmErrRead);
    }
    const HnmFileHeader header = HnmFileHeader::Parse(m_Header);
    m_Width = header.width;
    m_Height = header.height;
    m_FrameCount = header.frameCount;
    if (header.hasSound)
    {
        m_HasSound = 1;
        if (Adpcm_Init(kAdpcmVersion) != kAdpcmOk)
        {
            m_HasSound = 0;
            m_LastError = kHnmErrApc;
        }
        m_StreamCount = u8(header.StreamCount());
        m_Stream = u8(m_StreamCount - 1);
    }
    else
    {
        m_HasSound = 0;
    }
    m_JpegColourOrder = header.jpegColourOrder;
    // The rate belongs to this header: a duration of 0 is the default rate,
    // never the rate of the file opened before.
    m_FrameRate = header.frameDuration != 0 ? header.FrameRate() : kHnmDefaultFrameRate;
    SetOutputFormat(depth);
    m_OutputWidth = m_ScaledWidth ? m_OutputWidth : m_Width;
    m_OutputHeight = m_ScaledWidth ? m_OutputHeight : m_Height;
    return m_LastError;
}

i32 CHnmPlayer::Play(void* target, i32 mode, std::uintptr_t argument, i32 slots)
{
    // The set-up is held against a Close from another thread, which waits
    // for it rather than free the ring under it. A close under way finishes
    // first (it takes the lock only after it has begun).
    std::unique_lock hold(m_PlayLock);
    while (Closing())
    {
        hold.unlock();
        Sleep(0);
        hold.lock();
    }
    // The set-up's thread, while it holds the lock: a Close that another
    // thread has begun waits for it, so a Close called from here then (Play's
    // own failures, a frame callback) returns at once.
    m_PlayThread = GetCurrentThreadId();
    struct LeaveSetUp
    {
        std::atomic<DWORD>& thread;
        ~LeaveSetUp() { thread = 0; }
    } leaveSetUp{m_PlayThread};
    m_LastError = 0;
    if (IsPlaying() || !IsOpen())
        return Fail(kHnmErrRead);
    if (slots < 1)
        return Fail(kHnmErrArgument);
    m_Ring.reset(new (std::nothrow) std::atomic<HnmFrameSlot*>[std::size_t(slots)]);
    m_RingFrames.reset(m_Ring ? new (std::nothrow) std::atomic<i32>[std::size_t(slots)] : nullptr);
    if (!m_Ring || !m_RingFrames)
    {
        m_Ring.reset();
        return Fail(kHnmErrMemory);
    }
    for (i32 i = 0; i < slots; ++i)
    {
        m_Ring[i].store(nullptr);
        m_RingFrames[i].store(-1);
    }
    m_RingSize = std::min(slots, m_FrameCount);
    m_OutputMode = mode;
    m_Target = target;
    m_TargetArgument = argument;
    // A semaphore needs a maximum of at least 1; a file of no frames never
    // waits on it.
    m_FreeSlots = CreateSemaphoreA(nullptr, m_RingSize, std::max(m_RingSize, 1), nullptr);
    if (!m_FreeSlots)
    {
        m_LastError = kHnmErrMemory;
        Close();
        return kHnmErrMemory;
    }
    m_CurrentFrame = m_ReadPosition = m_LoopCount = m_FramesRead = 0;
    m_ReaderResult = kHnmOk;
    m_StepBusy = 0;

    m_ReaderThread = CreateThread(nullptr, 0, &ReaderThread, this, 0, &m_ReaderThreadId);
    if (!m_ReaderThread || !m_ReaderThreadId)
    {
        char text[128];
        std::snprintf(text, sizeof text, "Erreur Thread no %d,%d,%d\n", errno,
                      int(reinterpret_cast<std::uintptr_t>(m_ReaderThread)), int(m_ReaderThreadId));
        WriteDebugString(text);
        m_LastError = kHnmErrThread;
        Close();
        return kHnmErrThread;
    }

    switch (mode)
    {
    case kHnmOutputSurface:
    case kHnmOutputMemory:
        break; // the picture half prepares its buffers and descriptor
    case kHnmOutputWindow:
        if (const i32 code = PrepareWindowOutput(); code != kHnmOk)
        {
            m_LastError = code;
            Close();
            return code;
        }
        break;
    default:
        m_LastError = kHnmErrArgument;
        Close();
        return kHnmErrArgument;
    }

    // Every wait here ends on a close as well: a Close from another thread
    // resets "hRun" (maybe before this wait could see it set) and waits for
    // this set-up, while the reader it started may wait for a slot that only
    // the running playback frees. Such a Close finishes the work once Play
    // has returned (the Close called here returns at once).
    HANDLE started[] = {m_Run, m_ReaderThread, m_Close};
    WaitForMultipleObjects(3, started, FALSE, INFINITE);
    const auto ended = [this] { return !Running() || Closing(); };
    HnmFrameSlot* first = nullptr;
    while (!(first = m_Ring[0].load(std::memory_order_acquire)))
    {
        if (ended())
        {
            const i32 code = m_LastError;
            Close();
            return code;
        }
        Sleep(0);
    }
    while (first->busy.load(std::memory_order_acquire))
    {
        if (ended())
        {
            const i32 code = m_LastError;
            Close();
            return code;
        }
        Sleep(1);
    }
    if (ended())
    {
        const i32 code = m_LastError;
        Close();
        return code;
    }
    // The playback runs from here: Play answers for its own steps only. A
    // reader failing from now on ends the playback and leaves its error as
    // the last error; reading m_LastError here reported such a playback as
    // refused while it still ran.
    i32 code = kHnmOk;
    if (m_HasSound.load())
    {
        code = StartSound(argument);
        if (!IsOpen())
            return code; // the sound's failure closed the player
    }
    // Without sound (or when its set-up failed) the timer paces the frames.
    if (!m_HasSound.load())
        StartTimer(u32(1000 / m_FrameRate), m_Closes.load());
    return code;
}

i32 CHnmPlayer::DecodeFrame(i32 frame, void* soundBuffer, u32 soundBufferSize)
{
    if (m_StepBusy.exchange(1) != 0)
        return kHnmOk; // another caller is inside
    struct Leave
    {
        std::atomic<u8>& busy;
        ~Leave() { busy = 0; }
    } leave{m_StepBusy};
    // The step clears the last error as it begins. A reader that failed, before
    // this step or during it (it sets its result, then the last error), keeps
    // its error as the last error: the step gives it back on every way out
    // where it found no fault of its own.
    struct KeepReaderError
    {
        CHnmPlayer& player;
        ~KeepReaderError()
        {
            if (const i32 reader = player.m_ReaderResult.load();
                reader != kHnmOk && player.m_LastError.load() == 0)
                player.m_LastError = reader;
        }
    };
    m_LastError = 0;
    KeepReaderError keep{*this};
    if (!Running())
        return kHnmOk;
    // The step after the last frame of a playback that does not loop: with
    // sound it comes as the last frame's buffer has been heard, and the
    // playback ends there, the queued sound beyond it never meant to be
    // heard. Bounded by design: no frame past the last is waited for.
    if (m_Loop.load() == 0 && frame >= m_FrameCount)
    {
        ResetEvent(m_Run);
        SignalFrame();
        return kHnmOk;
    }
    HnmFrameSlot* slot = nullptr;
    while (!(slot = FindFrame(frame)))
    {
        // Closing, or the reader has ended: the frame will not come.
        if (Closing() || !Running())
            return kHnmOk;
        Sleep(1);
    }
    while (slot->busy.load(std::memory_order_acquire) && Running())
        Sleep(0);
    if (!Running() && slot->busy.load(std::memory_order_acquire))
        return Fail(kHnmErrRead);
    m_StepFrame = frame;
    const i32 picture = OutputPictureLocked(slot);
    if (picture != kHnmOk)
    {
        DebugTrace("Erreur( CHnmPlayer \\ DecodeFrame ) : %s : frame %d holds no picture (%d)\n",
                   m_Path.c_str(), frame, picture);
        return Fail(picture);
    }
    if (m_HasSound.load() && soundBuffer)
    {
        const i32 sound = DecodeSound(slot, frame, static_cast<u8*>(soundBuffer), soundBufferSize);
        if (sound != kHnmOk)
            return sound;
    }
    if (m_ChunkCallback)
        PassUserChunks(slot);
    const i32 current = m_CurrentFrame.load();
    if (!(m_Loop.load() != 0 && m_RingSize >= m_FrameCount))
        RemoveFrame(current);
    i32 next = current + 1;
    ReleaseSemaphore(m_FreeSlots, 1, nullptr);
    if (m_Loop.load() != 0 && next >= m_FrameCount)
    {
        next = 0;
        ++m_LoopCount;
    }
    m_CurrentFrame = next;
    ++m_FramesDecoded;
    return kHnmOk;
}

u8* CHnmPlayer::FindChunk(HnmFrameSlot* frame, const char tag[2], u32* dataSize, u8 stream)
{
    if (!frame || !frame->data)
        return nullptr;
    return HnmFindChunk(frame->data.get(), frame->size, tag, stream, dataSize);
}

void CHnmPlayer::PassUserChunks(HnmFrameSlot* slot)
{
    CHnmChunkWalk walk(slot->data.get(), slot->size);
    HnmChunk chunk;
    while (walk.Next(chunk))
    {
        const bool used = (chunk.tag[0] == 'I' && chunk.tag[1] == 'X') ||
                          (chunk.tag[0] == 'A' && chunk.tag[1] == 'A') ||
                          (chunk.tag[0] == 'B' && chunk.tag[1] == 'B');
        if (!used)
            m_ChunkCallback(chunk.header, chunk.data, chunk.dataSize, m_User);
    }
}

void CHnmPlayer::SignalFrame()
{
    if (m_FrameEvent)
        SetEvent(m_FrameEvent);
}

namespace
{
// The player whose frame callback runs on this thread (null: none).
thread_local const CHnmPlayer* t_CallbackOf = nullptr;
} // namespace

void CHnmPlayer::HandOverFrame()
{
    SignalFrame();
    if (!m_FrameCallback)
        return;
    const CHnmPlayer* outer = t_CallbackOf;
    t_CallbackOf = this;
    m_FrameCallback(m_User);
    t_CallbackOf = outer; // thread-local: the player may be closed by now
}

bool CHnmPlayer::StartTimer(u32 period, u32 closes)
{
    // A Close from a tick's frame callback takes no lock: one that came
    // while the caller waited in the kill of the old timer has closed the
    // player (a new timer would tick a closed player), and one whose tick is
    // still in its callback (the kill below then waits for nothing) keeps
    // its busy flag.
    if (m_Closes.load() != closes)
        return false;
    StopTimer();
    if (m_Closes.load() != closes)
        return false;
    m_SkipFirstTick = 1;
    m_TimerPeriod = period;
    m_TickBusy = 0;
    timeBeginPeriod(period);
    // The ticks may begin before timeSetEvent has returned here, and a
    // Close from a tick's frame callback (which takes no lock) then finds
    // no timer to stop: a Close begun since this start stops it here, or the
    // closed (or deleted) player would go on being ticked.
    m_TimerId = timeSetEvent(period, 0, &TimerTick, reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
    if (m_TimerId == 0)
        return false;
    m_TimerActive = 1;
    if (m_Closes.load() != closes)
    {
        StopTimer();
        return false;
    }
    return true;
}

// Once for a start: the start above and a tick's Close may both stop it.
void CHnmPlayer::StopTimer()
{
    if (!m_TimerActive.exchange(0))
        return;
    timeKillEvent(m_TimerId);
    timeEndPeriod(m_TimerPeriod);
}

void CHnmPlayer::TimerTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    reinterpret_cast<CHnmPlayer*>(user)->RunTick();
}

void CHnmPlayer::RunTick()
{
    if (m_TickBusy.load() || !Running())
        return;
    m_TickThread = GetCurrentThreadId();
    m_TickBusy = 1;
    if (m_SkipFirstTick.exchange(0) == 0)
    {
        const u32 decoded = m_FramesDecoded.load();
        const i32 result = DecodeFrame(m_CurrentFrame.load(), nullptr, 0);
        if (result != kHnmOk)
            ResetEvent(m_Run); // the playback ends here, as a frame without a picture does
        // A tick that found no frame to decode (the last one has passed, or a
        // close is under way) tells no one of a frame.
        if (result != kHnmOk || m_FramesDecoded.load() != decoded)
            HandOverFrame();
    }
    // The tick's last touch of the player: a Close (or the destructor) on
    // another thread waits for it, the frame callback's Close included.
    m_TickBusy = 0;
}

i32 CHnmPlayer::Pause()
{
    if (!IsPlaying())
        return kHnmOk;
    if (m_HasSound.load())
    {
        std::lock_guard guard(m_SoundLock);
        if (m_SoundThroughLibrary.load())
        {
            if (m_SoundStream)
                m_SoundManager->Pause(m_SoundStream);
        }
        else if (m_WaveOut)
            waveOutPause(m_WaveOut);
    }
    else
    {
        StopTimer();
    }
    return kHnmOk;
}

i32 CHnmPlayer::Resume()
{
    const u32 closes = m_Closes.load();
    if (m_HasSound.load())
    {
        std::lock_guard guard(m_SoundLock);
        if (m_SoundThroughLibrary.load())
        {
            if (m_SoundStream)
                m_SoundManager->Resume(m_SoundStream);
        }
        else if (m_WaveOut)
            waveOutRestart(m_WaveOut);
    }
    else if (IsPlaying())
    {
        StartTimer(u32(1000 / m_FrameRate), closes);
    }
    return kHnmOk;
}

i32 CHnmPlayer::SetFrameRate(i32 fps)
{
    const u32 closes = m_Closes.load();
    if (m_HasSound.load())
    {
        // The sound's rate moves with the frames': sample rate x fps / the
        // file's rate.
        const double rate = m_FrameRate != 0 ? double(m_SampleRate) * fps / m_FrameRate : double(fps);
        std::lock_guard guard(m_SoundLock);
        if (m_SoundThroughLibrary.load())
        {
            if (m_SoundStream)
                m_SoundManager->SetFrequency(m_SoundStream, u32(rate));
        }
        else if (m_WaveOut && m_SampleRate)
        {
            // 16.16: the integer part in the high word.
            waveOutSetPlaybackRate(m_WaveOut, DWORD(rate / m_SampleRate * 65536.0));
        }
    }
    else if (fps != 0 && IsPlaying())
    {
        StopTimer();
        StartTimer(u32(1000 / fps), closes);
    }
    return kHnmOk;
}

void CHnmPlayer::Close()
{
    if (Running())
        ResetEvent(m_Run);
    const DWORD self = GetCurrentThreadId();
    for (DWORD under = 0; !m_CloseThread.compare_exchange_strong(under, self); under = 0)
    {
        // Another Close is under way. One that waits for this thread (a
        // frame callback's, Play's set-up) or that is this thread's own
        // returns at once. Any other waits until it has finished, then closes
        // what it left: the tick or the writer whose frame callback ran it,
        // which go on to their end after it (the owner may delete the player
        // once this Close has returned).
        if (under == self || t_CallbackOf == this || m_PlayThread.load() == self)
            return;
        // Asleep until that one has ended: it waits for the threads it ends,
        // and a polling wait would take a core from them meanwhile.
        if (WaitForSingleObject(m_NoClose, INFINITE) != WAIT_OBJECT_0)
            Sleep(1); // no event (the player destroyed): look again
    }
    ResetEvent(m_NoClose);
    ++m_Closes;
    SetEvent(m_Close);
    // A Play on another thread ends its set-up first (its waits end, "hRun"
    // being reset); the reader it started may have set "hRun" again as it
    // began. A Close from the frame callback of a tick or of the sound
    // library's fill takes no lock: the timer and the stream are the set-up's
    // last steps, so no set-up is left to wait for, and the timer or the
    // library may hold its own lock around the callback (which Play's start
    // of the timer or of the stream takes under this one, and this Close's
    // end of the stream under this one).
    const bool insideTick = m_TickBusy.load() && m_TickThread.load() == self;
    std::unique_lock hold(m_PlayLock, std::defer_lock);
    if (!insideTick && !InsideOwnFill())
        hold.lock();
    if (Running())
        ResetEvent(m_Run);
    while (m_StepBusy.load())
        Sleep(0);
    JoinPresentThread();
    // A Close from the frame callback runs inside a tick, on the timer's
    // thread: that tick ends once Close has returned, and the timer may be
    // killed from its own callback. Elsewhere a tick in flight is waited for,
    // the timer stopped or not (a tick's Close stops it and then returns into
    // the tick).
    while (!insideTick && m_TickBusy.load())
        Sleep(0);
    StopTimer();
    StopSound();
    RestoreDisplay();
    if (m_ReaderThread && self != m_ReaderThreadId)
    {
        ReleaseSemaphore(m_FreeSlots, 1, nullptr); // wakes a reader waiting for a slot
        WaitForSingleObject(m_ReaderThread, INFINITE);
        CloseHandle(m_ReaderThread);
        m_ReaderThread = nullptr;
        m_ReaderThreadId = 0;
    }
    if (m_FreeSlots && !m_ReaderThread)
    {
        CloseHandle(m_FreeSlots);
        m_FreeSlots = nullptr;
    }
    ReleaseWindowOutput();
    if (m_Ring)
    {
        for (i32 i = 0; i < m_RingSize; ++i)
            delete m_Ring[i].exchange(nullptr);
        m_Ring.reset();
    }
    m_RingFrames.reset();
    m_RingSize = 0;
    m_Source.Close();
    if (m_Loop.load() > 1)
        m_Loop = 1;
    if (m_JpegReady)
        ijlFree(&m_Jpeg);
    DestroyXvidDecoder();
    {
        // The buffers have the closed file's size: the next file makes its own.
        std::lock_guard guard(m_PictureLock);
        FreePictureBuffers();
        m_LastPicture = EPicture::None;
    }
    m_JpegReady = m_XvidReady = 0;
    m_JpegPlanesWanted = 0;
    m_PictureTraced = 0;
    m_Open = 0;
    ResetEvent(m_Close);
    if (hold.owns_lock())
        hold.unlock();
    // A waiting Close wakes, and goes on once the thread is cleared: that is
    // the last touch of the player (the owner may delete it from there).
    SetEvent(m_NoClose);
    m_CloseThread = 0;
}

// Streaming through a looping buffer cut into portions, the position
// service that fires a callback as the play cursor passes each portion's end
// (a multimedia timer or a thread per buffer), and the one-shot play.
#include "media/soundlib/SoundManager.h"

#include "host/System.h"
#include "host/Timers.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

int SoundManager::ComparePortions(const void* a, const void* b)
{
    const i32 pa = static_cast<const StreamPortion*>(a)->position;
    const i32 pb = static_cast<const StreamPortion*>(b)->position;
    return pa < pb ? -1 : pa > pb ? 1 : 0;
}

bool SoundManager::StartService(SoundBufferRecord* instance, int count, StreamPortion* portions)
{
    ClearError();
    if (!ValidInstance(instance))
        return Fail(kSoundErrArgument, 1);
    if (!portions)
        return Fail(kSoundErrArgument, 3);
    if (count <= 0)
        return Fail(kSoundErrArgument, 2);
    const CallHold hold(*this);
    if (!hold || m_Closing)
        return Fail(kSoundErrNotOpen, 0); // Close would not stop it
    std::qsort(portions, static_cast<std::size_t>(count), sizeof(StreamPortion), &ComparePortions);
    instance->serviceActive = 1;
    instance->portionCount = static_cast<u32>(count);
    instance->portions = static_cast<StreamPortion*>(std::malloc(sizeof(StreamPortion) * static_cast<std::size_t>(count)));
    if (!instance->portions)
    {
        instance->serviceActive = 0;
        instance->portionCount = 0;
        return Fail(kSoundErrFatal, 0);
    }
    std::memcpy(instance->portions, portions, sizeof(StreamPortion) * static_cast<std::size_t>(count));
    auto abandon = [&](i32 code, u32 detail) {
        std::free(instance->portions);
        instance->portions = nullptr;
        instance->portionCount = 0;
        instance->serviceActive = 0;
        return Fail(code, detail);
    };
    for (int i = 0; i < count; ++i)
    {
        StreamPortion& p = instance->portions[i];
        p.value = static_cast<u32>(p.position);
        if ((p.flags & kPortionPercent) && p.position > 0)
        {
            if (!ValidSound(instance->sound))
                return abandon(kSoundErrPercent, 0);
            const SoundRecord* sound = instance->sound;
            const u32 align = sound->desc.lpwfxFormat ? sound->desc.lpwfxFormat->nBlockAlign : 0;
            p.position = static_cast<i32>(
                static_cast<u32>(static_cast<u64>(sound->desc.dwBufferBytes) * static_cast<u32>(p.position) / 100) - align);
            p.flags &= ~kPortionBytes;
        }
    }
    instance->currentPortion = 0;
    instance->serviceEnding = false;
    instance->manager = this;
    // Manual reset: the event says "a stop was asked for" to every reader
    // (the step, the thread's loop) until the service ends and closes it.
    instance->stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!instance->stopEvent)
        return abandon(kSoundErrNotify, 0);
    // A timer started past a Close's mark (the caller holds the manager, so
    // the records have not gone) ticks into refused holds until the Close
    // kills it with the record's release.
    if (m_OpenFlags & kSoundOpenTimerService)
    {
        instance->timer = 0;
        if (m_OpenFlags & kSoundOpenStartTimer)
            instance->timer = timeSetEvent(m_ServicePeriod, 0, &ServiceTimerProc, reinterpret_cast<DWORD_PTR>(instance),
                                           TIME_PERIODIC);
        return true;
    }
    // Manual reset: every caller of EndService that waits for the thread
    // wakes, not only the first.
    instance->doneEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!instance->doneEvent)
    {
        CloseHandle(instance->stopEvent);
        instance->stopEvent = nullptr;
        return abandon(kSoundErrNotify, 0);
    }
    DWORD id = 0;
    instance->serviceThread = 0;
    // The handle is stored under the service lock: the thread reads it (to
    // close it when it frees its own record) only under that lock. The
    // thread's hold is counted before it exists (a Close's wait never misses
    // it); a thread started past a Close's mark ends at its first look.
    EnterService();
    {
        std::lock_guard guard(m_HoldLock);
        ++m_Holds;
    }
    instance->thread = CreateThread(nullptr, 0, &ServiceThreadProc, instance, 0, &id);
    if (!instance->thread)
    {
        std::lock_guard guard(m_HoldLock);
        --m_Holds;
        m_HoldsChanged.notify_all();
    }
    LeaveService();
    if (!instance->thread)
    {
        CloseHandle(instance->doneEvent);
        CloseHandle(instance->stopEvent);
        instance->doneEvent = instance->stopEvent = nullptr;
        return abandon(kSoundErrNotify, 0);
    }
    DWORD expected = 0;
    instance->serviceThread.compare_exchange_strong(expected, id);
    return true;
}

namespace
{
// The managers the calling thread holds, each with the number of its holds
// (a step, a service thread, a call; nested calls add up).
struct ThreadHold
{
    const SoundManager* manager;
    int depth;
};
thread_local std::vector<ThreadHold> t_Holds;
// The record whose step runs on this thread.
thread_local const SoundBufferRecord* t_Stepping = nullptr;
// A manager destroyed from inside one of its own steps on this thread (a
// stream's callback deleted it): the step leaves it alone from there.
thread_local const SoundManager* t_DestroyedHere = nullptr;

ThreadHold* FindHold(const SoundManager* manager)
{
    for (ThreadHold& hold : t_Holds)
        if (hold.manager == manager)
            return &hold;
    return nullptr;
}

void AddOwnHold(const SoundManager* manager)
{
    if (ThreadHold* hold = FindHold(manager))
        ++hold->depth;
    else
        t_Holds.push_back(ThreadHold{manager, 1});
}

void RemoveOwnHold(const SoundManager* manager)
{
    for (std::size_t i = 0; i < t_Holds.size(); ++i)
        if (t_Holds[i].manager == manager)
        {
            if (--t_Holds[i].depth == 0)
                t_Holds.erase(t_Holds.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// Never destroyed: a manager may be destroyed by the destructor of a static,
// after the statics built later are gone.
CRITICAL_SECTION& ServiceLock()
{
    static CRITICAL_SECTION* const section = [] {
        auto* made = new CRITICAL_SECTION;
        InitializeCriticalSection(made);
        return made;
    }();
    return *section;
}
std::atomic<DWORD> g_ServiceOwner{0};
int g_ServiceDepth = 0; // touched by the owner only
} // namespace

void SoundManager::EnterService()
{
    EnterCriticalSection(&ServiceLock());
    if (g_ServiceDepth++ == 0)
        g_ServiceOwner = GetCurrentThreadId();
}

void SoundManager::LeaveService()
{
    if (--g_ServiceDepth == 0)
        g_ServiceOwner = 0;
    LeaveCriticalSection(&ServiceLock());
}

int SoundManager::LeaveServiceForWait()
{
    if (g_ServiceOwner != GetCurrentThreadId())
        return 0;
    const int depth = g_ServiceDepth;
    for (int i = 0; i < depth; ++i)
        LeaveService();
    return depth;
}

void SoundManager::ReenterService(int depth)
{
    for (int i = 0; i < depth; ++i)
        EnterService();
}

bool SoundManager::DestroyedHere(const SoundManager* manager)
{
    return manager && t_DestroyedHere == manager;
}

bool SoundManager::SteppingHere(const SoundBufferRecord* instance)
{
    return instance && t_Stepping == instance;
}

void SoundManager::NoteDestroyed(const SoundManager* manager)
{
    if (FindHold(manager))
        t_DestroyedHere = manager;
}

// What Drop does on this thread, for a hold whose manager has gone (its
// count went with it).
void SoundManager::ForgetService(const SoundManager* manager)
{
    RemoveOwnHold(manager);
    if (t_DestroyedHere == manager && !FindHold(manager))
        t_DestroyedHere = nullptr;
}

int SoundManager::OwnHolds() const
{
    const ThreadHold* hold = FindHold(this);
    return hold ? hold->depth : 0;
}

bool SoundManager::HoldsAnyManager()
{
    return !t_Holds.empty();
}

bool SoundManager::Hold()
{
    {
        std::lock_guard guard(m_HoldLock);
        if (m_Closing != kClosingNone && OwnHolds() == 0)
            return false;
        ++m_Holds;
    }
    AddOwnHold(this);
    return true;
}

void SoundManager::AdoptThreadHold()
{
    AddOwnHold(this); // counted by StartService
}

void SoundManager::Drop()
{
    if (DestroyedHere(this))
    {
        ForgetService(this);
        return;
    }
    RemoveOwnHold(this);
    // The last touch of the manager by this holder unless the records are
    // left to it: once the count is down, a Close may free them, or the
    // destructor the manager.
    bool freeHere = false;
    {
        std::lock_guard guard(m_HoldLock);
        --m_Holds;
        if (m_Holds == 0 && m_Closing == kClosingLast)
        {
            m_Closing = kClosingFree;
            freeHere = true;
        }
        m_HoldsChanged.notify_all();
    }
    if (freeHere)
        FreeClosed();
}

bool SoundManager::AwaitHolders(int own)
{
    const int held = LeaveServiceForWait();
    bool freeHere = false;
    {
        std::unique_lock guard(m_HoldLock);
        m_HoldsChanged.wait(guard, [&] { return m_Holds <= own && m_Closing != kClosingFree; });
        if (m_Closing == kClosingWait || m_Closing == kClosingLast)
        {
            m_Closing = kClosingFree;
            freeHere = true;
        }
    }
    ReenterService(held);
    return freeHere;
}

SoundManager::EStep SoundManager::StepOnce(SoundBufferRecord* instance)
{
    if (!instance->serviceActive)
        return EStep::Stopped;
    if (m_Closing)
        return EStep::Stopped; // queued before the manager's Close: fires nothing
    if (instance->serviceEnding)
        return EStep::Idle; // EndService is waiting for this step to pass
    if (!instance->buffer || !instance->portions || instance->portionCount == 0)
        return EStep::Idle;
    DWORD cursor = 0;
    if (FAILED(instance->buffer->GetCurrentPosition(&cursor, nullptr)))
        return EStep::Idle;
    const u32 k = instance->currentPortion;
    const u32 count = instance->portionCount;
    if (k >= count)
        return EStep::Idle;
    const i32 previous = instance->portions[k == 0 ? count - 1 : k - 1].position;
    const StreamPortion portion = instance->portions[k];
    const i32 length = portion.position - previous;
    const i32 distance = portion.position - static_cast<i32>(cursor);
    if (!(distance < 0 || (distance > length && length > 0)))
        return EStep::Idle;
    if (portion.callback)
        portion.callback(this, instance, portion.value);
    // Let go by its callback (which may have destroyed the manager too): the
    // record was left to this step, and nothing else is touched.
    if (instance->freeAfterService)
        return EStep::Dispose;
    if (DestroyedHere(this))
        return EStep::Stopped;
    if (!instance->serviceActive)
        return EStep::Stopped; // the callback ended the service
    instance->currentPortion = k + 1;
    if (instance->currentPortion >= count)
    {
        if ((instance->flags & kInstanceLoop) && WaitForSingleObject(instance->stopEvent, 0) != WAIT_OBJECT_0)
            instance->currentPortion = 0;
        else if (m_OpenFlags & kSoundOpenTimerService)
        {
            StopService(instance);
            return EStep::Stopped;
        }
    }
    return EStep::Idle;
}

void SoundManager::ServiceStep(SoundBufferRecord* instance)
{
    if (!instance)
        return;
    // Refused once a Close has begun: the record is not touched (a tick in
    // flight is awaited by the kill of its timer before the record goes).
    if (!Hold())
        return;
    EnterService();
    // While the step runs, a release of the record from one of its callbacks
    // leaves the free to the step.
    const DWORD previous = instance->serviceThread;
    const bool timer = previous == 0;
    if (timer)
        instance->serviceThread = GetCurrentThreadId();
    t_Stepping = instance;
    const EStep step = StepOnce(instance);
    t_Stepping = nullptr;
    if (DestroyedHere(this))
    {
        // A callback destroyed the manager, which left this record to us.
        LeaveService();
        if (instance->freeAfterService)
            delete instance;
        ForgetService(this);
        return;
    }
    if (step == EStep::Dispose)
    {
        LeaveService();
        delete instance;
        Drop();
        return;
    }
    if (timer)
        instance->serviceThread = 0;
    LeaveService();
    Drop(); // last: it may free every record of a closing manager
}

void SoundManager::ServiceTimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* instance = reinterpret_cast<SoundBufferRecord*>(user);
    instance->manager->ServiceStep(instance);
}

DWORD SoundManager::ServiceThreadProc(void* parameter)
{
    auto* instance = static_cast<SoundBufferRecord*>(parameter);
    SoundManager* self = instance->manager;
    // Counted in by StartService before the thread was made: whoever lets
    // the record go waits for the done event below, which comes after this,
    // and a Close waits for this hold.
    self->AdoptThreadHold();
    instance->serviceThread = GetCurrentThreadId();
    HANDLE done = nullptr;
    for (;;)
    {
        self->EnterService();
        const bool more = instance->serviceActive && instance->currentPortion != instance->portionCount;
        const bool stopAsked = !instance->stopEvent || WaitForSingleObject(instance->stopEvent, 0) == WAIT_OBJECT_0 ||
                               self->m_Closing;
        EStep step = EStep::Idle;
        if (more && !stopAsked)
        {
            t_Stepping = instance;
            step = self->StepOnce(instance);
            t_Stepping = nullptr;
        }
        if (DestroyedHere(self))
        {
            // A callback destroyed the manager: its Close ended this service
            // (without waiting for this thread) and let the record go.
            HANDLE thread = instance->thread;
            LeaveService();
            if (instance->freeAfterService)
                delete instance;
            if (thread)
                CloseHandle(thread);
            ForgetService(self);
            return 0;
        }
        if (step == EStep::Dispose)
        {
            // The record was let go from inside its own callback: this
            // thread frees it, with its own handle.
            HANDLE thread = instance->thread;
            self->LeaveService();
            delete instance;
            if (thread)
                CloseHandle(thread);
            self->Drop();
            return 0;
        }
        if (!more || stopAsked || step == EStep::Stopped)
        {
            // Ended by a stop request (an end, a failed refill, a close) or
            // past its last portion: the looping buffer must not go on
            // repeating what it holds.
            if (instance->serviceActive && instance->buffer)
                instance->buffer->Stop();
            done = instance->doneEvent;
            self->LeaveService();
            break;
        }
        self->LeaveService();
        Sleep(self->m_ServicePeriod);
    }
    // After the done event the record may be freed at once: nothing of it is
    // touched past that point.
    SetEvent(done);
    self->Drop(); // last: it may free every record of a closing manager
    return 0;
}

void SoundManager::KillServiceTimer(SoundBufferRecord* instance)
{
    if (const UINT id = instance->timer.exchange(0))
        timeKillEvent(id);
}

void SoundManager::StopService(SoundBufferRecord* instance)
{
    if (!instance || !instance->serviceActive.exchange(0))
        return; // acts once
    KillServiceTimer(instance);
    if (instance->stopEvent)
        CloseHandle(instance->stopEvent);
    instance->stopEvent = nullptr;
    if (instance->buffer)
        instance->buffer->Stop();
    std::free(instance->portions);
    instance->portions = nullptr;
    instance->portionCount = 0;
    instance->flags &= ~kInstanceNotify;
}

bool SoundManager::EndService(SoundBufferRecord* instance)
{
    if (!ValidInstance(instance))
        return Fail(kSoundErrArgument, 1);
    const CallHold hold(*this); // not refused: the caller may be the Close that frees it
    EnterService();
    instance->serviceEnding = true;
    if (instance->stopEvent)
        SetEvent(instance->stopEvent);
    // Read under the lock: a second caller may be closing it.
    const HANDLE done = instance->doneEvent;
    LeaveService();
    // The waits below are for a step of this instance, which needs the
    // service lock: they are made outside it. A callback of another
    // instance's step (which holds the lock) leaves it for their time; a
    // callback ending its own instance waits for nothing.
    const bool own = instance->serviceThread == GetCurrentThreadId();
    const int held = own ? 0 : LeaveServiceForWait();
    KillServiceTimer(instance);
    if (done && !own)
        WaitForSingleObject(done, INFINITE); // closed meanwhile: the thread is done
    ReenterService(held);
    EnterService();
    if (instance->doneEvent)
        CloseHandle(instance->doneEvent);
    instance->doneEvent = nullptr;
    if (instance->thread)
        CloseHandle(instance->thread);
    instance->thread = nullptr;
    StopService(instance);
    LeaveService();
    return true;
}

bool SoundManager::SetStreamParams(u32 count, u32 bytes)
{
    m_StreamPortionCount = count;
    m_StreamPortionBytes = bytes;
    return true;
}

bool SoundManager::ResetStreamParams()
{
    return SetStreamParams(32, 8192);
}

SoundBufferRecord* SoundManager::CreateStreamInstance(u32 bytes, u32 rate, u32 bits, u32 channels, u32 type)
{
    ClearError();
    if (!m_Opened || m_Closing)
    {
        Fail(kSoundErrNotOpen, 0);
        return nullptr;
    }
    DSBUFFERDESC desc{};
    if (!BuildBufferDesc(&desc, bytes, rate, bits, channels))
        return nullptr;
    // Made whole off the list: listed bare, it is idle to another thread's
    // pool, which would release its buffer while the stream is built on it.
    auto* instance = new (std::nothrow) SoundBufferRecord;
    if (!instance)
    {
        std::free(desc.lpwfxFormat);
        Fail(kSoundErrFatal, 2);
        return nullptr;
    }
    InitInstanceRecord(instance);
    const bool made = CreateInstanceBuffer(&desc, instance, type);
    std::free(desc.lpwfxFormat);
    if (made)
        instance->flags |= kInstanceStream | kInstanceReserved;
    if (!made || !RegisterInstance(instance))
        return AbandonUnlisted(instance);
    return instance;
}

void SoundManager::DiscardStreamInstance(SoundBufferRecord* instance)
{
    {
        std::lock_guard guard(m_ListLock);
        for (u32 i = 0; i < m_InstanceSlots; ++i)
            if (m_Instances[i] == instance)
                m_Instances[i] = nullptr;
    }
    ReleaseInstance(instance);
    FreeInstanceRecord(instance);
}

bool SoundManager::ValidHandle(const SoundHandle* handle) const
{
    return handle && handle->size == kSoundHandleTag;
}

bool SoundManager::OpenStreamCommon(const StreamNotifyCallbacks* callbacks, const char* name,
                                    const Sound3DParams* params, u32 flags, SoundHandle** out, SoundInfoProc info,
                                    SoundReadProc read, SoundPositionProc position, SoundCloseProc close, void* user)
{
    ClearError();
    if (!name)
        return Fail(kSoundErrArgument, 1);
    if (!out)
        return Fail(kSoundErrArgument, 3);
    if (!info || !read || !position || !close)
        return Fail(kSoundErrArgument, 4);
    *out = nullptr;
    const CallHold hold(*this);
    if (!hold)
        return Fail(kSoundErrNotOpen, 0);
    const bool is3D = params != nullptr;
    if (is3D && !ParamsReady(params))
        return false;
    auto* handle = static_cast<SoundHandle*>(std::calloc(1, sizeof(SoundHandle)));
    if (!handle)
        return Fail(kSoundErrMemory, 0);
    handle->size = kSoundHandleTag;
    handle->opening = m_Opening;
    u32 size = 0, rate = 0, bits = 0, channels = 0;
    if (!info(name, &size, &rate, &bits, &channels, user))
    {
        std::free(handle);
        return Fail(kSoundErrUserInfo, 0);
    }
    const u32 frame = bits / 8 * channels;
    const u64 perSecond = static_cast<u64>(frame) * rate;
    if (frame == 0 || perSecond == 0)
    {
        close(user);
        std::free(handle);
        return Fail(kSoundErrUserInfo, 0);
    }
    u32 count = 32;
    u64 portion = ((perSecond + 31) / 32 + 3) & ~u64{3};
    if (flags & kStreamManagerPortions)
    {
        count = m_StreamPortionCount;
        portion = m_StreamPortionBytes;
    }
    const u64 bufferBytes = static_cast<u64>(count) * portion;
    if (count == 0 || portion == 0 || bufferBytes > DSBSIZE_MAX)
    {
        close(user);
        std::free(handle);
        return Fail(kSoundErrArgument, 2);
    }
    handle->dataSize = size;
    handle->bufferTime = static_cast<u32>(bufferBytes * 1000 / perSecond);
    handle->flags = flags;
    handle->info = info;
    handle->read = read;
    handle->position = position;
    handle->close = close;
    handle->user = user;
    if (callbacks)
    {
        handle->end = callbacks->end;
        handle->loop = callbacks->loop;
        handle->portion = callbacks->portion;
    }
    if (bufferBytes > size)
    {
        // Short enough to be played whole.
        close(user);
        auto* sound = static_cast<SoundRecord*>(std::calloc(1, sizeof(SoundRecord)));
        if (!sound)
        {
            std::free(handle);
            return Fail(kSoundErrMemory, 0);
        }
        if (!LoadSoundUser(name, sound, info, read, close, user, 0))
        {
            std::free(sound);
            std::free(handle);
            return false;
        }
        const u32 playFlags = (flags & kStreamLoopToo) ? (flags | kStreamLoop) : flags;
        const bool played = is3D ? PlaySound3D(sound, params, playFlags) : PlaySound2D(sound, playFlags);
        if (!played)
        {
            const i32 code = m_LastError;
            const u32 detail = m_ErrorDetail;
            UnloadSound(sound);
            std::free(sound);
            std::free(handle);
            return Fail(code, detail);
        }
        handle->sound = sound;
        *out = handle;
        return true;
    }
    const u32 type = is3D ? ((m_OpenFlags & kSoundOpenEmulate3D) ? (kSoundType2D | kSoundTypeEmulated | kSoundTypeNotify)
                                                               : (kSoundType3D | kSoundTypeNotify))
                          : (kSoundType2D | kSoundTypeNotify);
    SoundBufferRecord* instance = CreateStreamInstance(static_cast<u32>(bufferBytes), rate, bits, channels, type);
    if (!instance)
    {
        close(user); // the source was opened by info
        std::free(handle);
        return false;
    }
    handle->instance = instance;
    u8* block = nullptr;
    StreamPortion* portions = nullptr;
    auto fail = [&](i32 code, u32 detail) {
        close(user);
        const i32 keep = code ? code : m_LastError.load();
        const u32 keepDetail = code ? detail : m_ErrorDetail.load();
        std::free(block);
        std::free(portions);
        std::free(handle->staging);
        DiscardStreamInstance(instance);
        std::free(handle);
        return Fail(keep, keepDetail);
    };
    block = static_cast<u8*>(std::malloc(static_cast<std::size_t>(bufferBytes)));
    if (!block)
        return fail(kSoundErrMemory, 0);
    handle->dataStart = static_cast<u32>(position(0, 2, user));
    if (!read(block, static_cast<u32>(bufferBytes), user))
        return fail(kSoundErrRead, 0);
    handle->readPosition = static_cast<u32>(bufferBytes);
    handle->portionCount = count;
    handle->portionBytes = static_cast<u32>(portion);
    handle->staging = static_cast<u8*>(std::malloc(static_cast<std::size_t>(portion)));
    if (!handle->staging)
        return fail(kSoundErrMemory, 0);
    portions = static_cast<StreamPortion*>(std::calloc(count + 1u, sizeof(StreamPortion)));
    if (!portions)
        return fail(kSoundErrMemory, 0);
    for (u32 i = 0; i < count; ++i)
        portions[i] = StreamPortion{kPortionBytes, static_cast<i32>(portion * (i + 1) - 1), &StreamRefillProc, handle, 0};
    i32 end = static_cast<i32>(size % bufferBytes);
    handle->lapsLeft = static_cast<i32>(size / bufferBytes);
    // An end in the same sample frame as a refill's end would be passed in
    // the same step: it moves one frame earlier.
    const i32 endFrame = end / static_cast<i32>(frame);
    for (u32 i = 0; i < count; ++i)
        if (portions[i].position / static_cast<i32>(frame) == endFrame)
        {
            end = (endFrame - 1) * static_cast<i32>(frame);
            break;
        }
    portions[count] = StreamPortion{kPortionBytes, end, &StreamEndProc, handle, 0};
    if (!WriteInstance(instance, 0, static_cast<u32>(bufferBytes), block))
        return fail(0, 0);
    if (!StartService(instance, static_cast<int>(count + 1), portions))
        return fail(0, 0);
    if (flags & kStreamLoop)
    {
        handle->flags |= kStreamLoopToo;
        instance->flags |= kInstanceStreamLoop;
    }
    handle->lastRefill = timeGetTime();
    if (is3D)
    {
        CommitListener();
        ApplyInstance3D(instance, params);
    }
    if (!StartInstance(instance, flags | kInstanceLoop, 0))
        return fail(0, 0);
    std::free(block);
    std::free(portions);
    *out = handle;
    Trace("Streaming file %s : %p", name, static_cast<void*>(instance));
    return true;
}

bool SoundManager::OpenStream(const char* name, u32 flags, SoundHandle** out, SoundInfoProc info, SoundReadProc read,
                              SoundPositionProc position, SoundCloseProc close, void* user)
{
    return OpenStreamCommon(nullptr, name, nullptr, flags, out, info, read, position, close, user);
}

bool SoundManager::OpenStream3D(const char* name, const Sound3DParams* params, u32 flags, SoundHandle** out,
                                SoundInfoProc info, SoundReadProc read, SoundPositionProc position,
                                SoundCloseProc close, void* user)
{
    if (!params)
        return Fail(kSoundErrArgument, 2);
    return OpenStreamCommon(nullptr, name, params, flags, out, info, read, position, close, user);
}

bool SoundManager::OpenStreamEx(const StreamNotifyCallbacks* callbacks, const char* name, u32 flags,
                                SoundHandle** out, SoundInfoProc info, SoundReadProc read, SoundPositionProc position,
                                SoundCloseProc close, void* user)
{
    return OpenStreamCommon(callbacks, name, nullptr, flags, out, info, read, position, close, user);
}

bool SoundManager::OpenStream3DEx(const StreamNotifyCallbacks* callbacks, const char* name,
                                  const Sound3DParams* params, u32 flags, SoundHandle** out, SoundInfoProc info,
                                  SoundReadProc read, SoundPositionProc position, SoundCloseProc close, void* user)
{
    if (!params)
        return Fail(kSoundErrArgument, 2);
    return OpenStreamCommon(callbacks, name, params, flags, out, info, read, position, close, user);
}

void SoundManager::StreamRefillProc(SoundManager* manager, SoundBufferRecord* instance, u32 value)
{
    auto* handle = static_cast<SoundHandle*>(instance->portions[instance->currentPortion].context);
    // A notification or the source's read may close the stream, close the
    // manager (a handle of it closed from then on is only forgotten: this one
    // may be gone) or destroy it: the refill then stops there.
    const auto gone = [&] {
        return DestroyedHere(manager) || instance->freeAfterService || manager->m_Closing != kClosingNone;
    };
    if (handle->portion)
        handle->portion(manager, handle, handle->user);
    if (gone())
        return;
    const DWORD now = timeGetTime();
    // Late by more than a whole buffer: the cursor moves to the end of the
    // portion being refilled, so that what is written is what plays next.
    if (now - handle->lastRefill > handle->bufferTime)
        manager->SetInstancePosition(instance, value);
    handle->lastRefill = now;
    const u32 bytes = handle->portionBytes;
    u32 n = bytes;
    const u32 offset = value - bytes + 1;
    if (static_cast<u64>(handle->readPosition) + bytes > handle->dataSize)
        n = handle->dataSize - handle->readPosition;
    if (n != 0 && !handle->read(handle->staging, n, handle->user))
    {
        SetEvent(instance->stopEvent);
        return;
    }
    if (gone())
        return; // the source's read closed the stream or destroyed the manager
    if (n < bytes)
    {
        if (handle->flags & kStreamLoopToo)
        {
            if (handle->loop)
                handle->loop(manager, handle, handle->user);
            if (gone())
                return;
            handle->position(static_cast<i32>(handle->dataStart), 1, handle->user);
            if (!handle->read(handle->staging + n, bytes - n, handle->user))
            {
                SetEvent(instance->stopEvent);
                return;
            }
            if (gone())
                return;
            handle->readPosition = bytes - n;
        }
        else
        {
            handle->readPosition += n;
            std::memset(handle->staging + n, 0, bytes - n);
        }
    }
    else
        handle->readPosition += n;
    if (!manager->WriteInstance(instance, offset, bytes, handle->staging))
        SetEvent(instance->stopEvent);
}

void SoundManager::StreamEndProc(SoundManager* manager, SoundBufferRecord* instance, u32)
{
    auto* handle = static_cast<SoundHandle*>(instance->portions[instance->currentPortion].context);
    if (handle->flags & kStreamLoopToo)
        return;
    if (--handle->lapsLeft < 0)
    {
        SetEvent(instance->stopEvent);
        instance->buffer->Stop();
        if (handle->end)
            handle->end(manager, handle, handle->user);
    }
}

bool SoundManager::HandleReady(const SoundHandle* handle)
{
    if (!m_Opened || m_Closing)
        return Fail(kSoundErrNotOpen, 0);
    if (!ValidHandle(handle))
        return Fail(kSoundErrArgument, 1);
    if (handle->opening != m_Opening)
        return Fail(kSoundErrNotOpen, 0);
    return true;
}

bool SoundManager::ForgetHandle(SoundHandle* handle)
{
    if (handle->sound)
    {
        // Its instances went with the close; the record's own blocks stay.
        UnloadSound(handle->sound);
        std::free(handle->sound);
    }
    else if (handle->instance)
    {
        handle->close(handle->user); // the service ended with the close
    }
    std::free(handle->staging);
    if (handle->flags & kSoundOwnsUser)
        std::free(handle->user);
    handle->size = 0;
    std::free(handle);
    return Fail(kSoundErrNotOpen, 0);
}

bool SoundManager::CloseSound(SoundHandle* handle)
{
    ClearError();
    if (!ValidHandle(handle))
        return Fail(kSoundErrArgument, 1);
    // Held to its end, so that its instance is freed here or by the Close,
    // never under it. Decided under the service lock, which a Close takes
    // to mark the manager: a handle of the current opening goes the whole
    // way; once a Close has begun (its instance goes with the Close), or
    // kept past it (a second free of its instance, or the end of a later
    // stream that was given the same record), the call fails and frees only
    // what is the handle's own.
    const CallHold hold(*this);
    EnterService();
    const bool current = hold && m_Opened && !m_Closing && handle->opening == m_Opening;
    LeaveService();
    if (!current)
        return ForgetHandle(handle);
    Stop(handle);
    if (handle->sound)
    {
        UnloadSound(handle->sound);
        std::free(handle->sound);
    }
    else if (SoundBufferRecord* instance = handle->instance)
    {
        EndService(instance);
        handle->close(handle->user);
        DiscardStreamInstance(instance);
    }
    std::free(handle->staging);
    if (handle->flags & kSoundOwnsUser)
        std::free(handle->user);
    handle->size = 0;
    std::free(handle);
    ClearError();
    return true;
}

bool SoundManager::GetStreamSize(SoundHandle* handle, u32* out)
{
    ClearError();
    if (!HandleReady(handle))
        return false;
    if (!out)
        return Fail(kSoundErrArgument, 2);
    *out = handle->dataSize;
    return true;
}

bool SoundManager::GetStreamReadPosition(SoundHandle* handle, u32* out)
{
    ClearError();
    if (!HandleReady(handle))
        return false;
    if (!out)
        return Fail(kSoundErrArgument, 2);
    *out = handle->readPosition;
    return true;
}

bool SoundManager::SetStreamState(SoundHandle* handle, const SoundStreamState* state)
{
    if (!handle || !state)
        return true;
    handle->dataStart = state->dataStart;
    handle->dataSize = state->dataSize;
    handle->readPosition = state->readPosition;
    handle->info = state->info;
    handle->read = state->read;
    handle->position = state->position;
    handle->close = state->close;
    handle->end = state->end;
    handle->loop = state->loop;
    handle->portion = state->portion;
    handle->user = state->user;
    return true;
}

bool SoundManager::PlayOnce(const char* name, SoundInfoProc info, SoundReadProc read, SoundCloseProc close,
                            void* user)
{
    bool loaded = false;
    return PlayOnceWith(name, info, read, close, user, 0, loaded);
}

bool SoundManager::PlayOnceWith(const char* name, SoundInfoProc info, SoundReadProc read, SoundCloseProc close,
                                void* user, u32 flags, bool& loaded)
{
    ClearError();
    loaded = false;
    if (!name)
        return Fail(kSoundErrArgument, 1);
    if (!info)
        return Fail(kSoundErrArgument, 2);
    if (!read)
        return Fail(kSoundErrArgument, 3);
    if (!close)
        return Fail(kSoundErrArgument, 4);
    const CallHold hold(*this);
    if (!hold)
        return Fail(kSoundErrNotOpen, 0);
    auto* sound = static_cast<SoundRecord*>(std::calloc(1, sizeof(SoundRecord)));
    if (!sound)
        return Fail(kSoundErrMemory, 0);
    if (!LoadSoundUser(name, sound, info, read, close, user, flags))
    {
        std::free(sound);
        return false;
    }
    loaded = true;
    SoundBufferRecord* instance = nullptr;
    auto fail = [&] {
        const i32 code = m_LastError;
        const u32 detail = m_ErrorDetail;
        if (instance)
            instance->taken = false;
        UnloadSound(sound);
        std::free(sound);
        return Fail(code, detail);
    };
    instance = TakeReadyInstance(sound, kSoundType2D | kSoundTypeNotify);
    if (!instance)
        return fail();
    StreamPortion end{kPortionPercent, 100, &PlayOnceEnd, nullptr, 0};
    if (!StartService(instance, 1, &end))
        return fail();
    // Serviced from here: the pool leaves it alone until its end has fired.
    instance->taken = false;
    if (!StartInstance(instance, 0, 0))
        return fail();
    return true;
}

void SoundManager::PlayOnceEnd(SoundManager* manager, SoundBufferRecord* instance, u32)
{
    // The sound and all of its buffers go; the record of this instance is
    // freed by the service once this callback has returned.
    SoundRecord* sound = instance->sound;
    manager->UnloadSound(sound);
    std::free(sound);
}

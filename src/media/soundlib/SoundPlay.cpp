// Playing sounds on 2D instances and controlling them at four levels: one
// instance, every instance of a sound, a stream handle, and an instance
// index handed out by the reserved plays.
#include "media/soundlib/SoundManager.h"

#include "host/System.h"

// Takes an instance from the pool, applies the 3D settings if params is given, starts it, and
// notes its list index in m_LastInstance. The hold spans all of these steps. A null params means a
// 2D play.
bool SoundManager::PlayFromPool(SoundRecord* sound, u32 type, u32 flags, u32 keep, const Sound3DParams* params)
{
    const CallHold hold(*this);
    if (!hold)
        return Fail(kSoundErrNotOpen, 0);
    SoundBufferRecord* instance = TakeReadyInstance(sound, type);
    if (!instance)
        return false;
    // Not idle to another thread's pool until it plays (or is given up).
    struct Release
    {
        SoundBufferRecord* instance;
        // Runs at the failed returns below as well as at the good one. A record left taken would
        // be passed over by FindOwnInstance and FindOldestIdleInstance from then on, so it could
        // be neither played from the pool nor recycled.
        ~Release() { instance->taken = false; }
    } release{instance};
    // Applied before the start, so that the first samples heard already use the new 3D settings.
    if (params)
    {
        if (!ApplyInstance3D(instance, params) || !CommitListener())
            return false;
    }
    if (!StartInstance(instance, flags, keep))
        return false;
    // The index is the slot in m_Instances; PlaySound2DReserved reads it back right after its
    // play.
    m_LastInstance = GetInstanceIndex(instance);
    Trace(params ? "Playing DS 3D sound buffer at %p. Sound instance=%d" : "Playing DS 2D sound buffer at %p. Sound instance=%d",
          static_cast<void*>(instance->buffer), m_LastInstance);
    return true;
}

// The sound is checked here, before the trace reads its name. The keep value of 0 makes
// StartInstance put pan and volume back to 0 and 100 unless the flags ask for the defaults.
bool SoundManager::PlaySound2D(SoundRecord* sound, u32 flags)
{
    ClearError();
    if (!m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    if (!ValidSound(sound))
        return Fail(kSoundErrArgument, 1);
    Trace("Playing 2D sound %s", sound->name);
    return PlayFromPool(sound, kSoundType2D, flags, 0, nullptr);
}

// Plays like PlaySound2D with two more flags: kInstanceReserved makes the pool pass the instance
// over after it has ended, and kInstanceByIndex lets FreeAllInstaces collect it. The index stays 0
// on failure, and 0 is also a real slot, so the caller must go by the return value.
bool SoundManager::PlaySound2DReserved(SoundRecord* sound, u32 flags, int* index)
{
    ClearError();
    if (!index)
        return Fail(kSoundErrArgument, 3);
    *index = 0;
    if (!PlaySound2D(sound, flags | kInstanceReserved | kInstanceByIndex))
        return false;
    *index = m_LastInstance;
    return true;
}

int SoundManager::GetLastInstanceIndex()
{
    return m_LastInstance;
}

// Sets up the buffer before Play, since a pooled one still has the pan, volume, frequency and
// cursor of its last use. The keep bits spare pan (0x01) and volume (0x02) from the reset; they
// have no effect when the flags carry kInstanceDefaults.
bool SoundManager::StartInstance(SoundBufferRecord* instance, u32 flags, u32 keep)
{
    ClearError();
    if (!m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    if (!ValidInstance(instance) || !instance->buffer)
        return Fail(kSoundErrArgument, 1);
    // The play bits are this play's own: a pooled instance that looped
    // before must not resume looping after a pause of a play that does not.
    instance->flags = (instance->flags & ~(kInstanceLoop | kInstanceDefaults)) | flags;
    // The setters' failures do not stop the start.
    if (flags & kInstanceDefaults)
    {
        // A default pan or volume out of range is refused by its setter and the buffer keeps the
        // value it had, while frequency and position are clamped.
        SetInstancePan(instance, m_DefaultPan);
        SetInstanceVolume(instance, m_DefaultVolume);
        SetInstanceFrequency(instance, m_DefaultFrequency);
        SetInstancePosition(instance, m_DefaultPosition);
    }
    else
    {
        if (!(keep & 0x01))
            SetInstancePan(instance, 0);
        if (!(keep & 0x02))
            SetInstanceVolume(instance, 100);
        // Frequency 0 is DirectSound's value for the buffer's original rate, and position 0
        // rewinds a buffer that was stopped midway.
        SetInstanceFrequency(instance, 0);
        SetInstancePosition(instance, 0);
    }
    // Drops what a setter may have recorded, so that a start that works leaves no setter's error
    // behind.
    ClearError();
    const HRESULT result = instance->buffer->Play(0, 0, (flags & kInstanceLoop) ? DSBPLAY_LOOPING : 0);
    if (FAILED(result))
        return Fail(kSoundErrPlay, static_cast<u32>(result));
    // FindOldestIdleInstance measures an instance's age from this moment.
    instance->startTime = timeGetTime();
    return true;
}

// The same values that StartInstance uses for a play without kInstanceDefaults and with no keep
// bits.
bool SoundManager::ResetPlayDefaults()
{
    return SetPlayDefaults(0, 100, 0, 0);
}

// Stored without a range check: the values are looked at only when StartInstance hands them to the
// setters, on a play flagged with kInstanceDefaults. Instances already playing do not change.
bool SoundManager::SetPlayDefaults(int pan, int volume, u32 frequency, u32 position)
{
    m_DefaultPan = pan;
    m_DefaultVolume = volume;
    m_DefaultFrequency = frequency;
    m_DefaultPosition = position;
    return true;
}

// Opens each instance-level method: the old error is cleared, the manager is held until the method
// returns, and an instance without its tag or its buffer is refused. It declares hold in the
// method's own scope, so it must stand as a plain statement at the top and not as the body of an
// if.
#define SOUND_INSTANCE_CHECKS()                                                                                        \
    ClearError();                                                                                                      \
    const CallHold hold(*this);                                                                                        \
    if (!m_Opened || !hold)                                                                                            \
        return Fail(kSoundErrNotOpen, 0);                                                                              \
    if (!ValidInstance(instance) || !instance->buffer)                                                                 \
    return Fail(kSoundErrArgument, 1)

// Clears the paused bit too, so a stopped instance cannot be resumed and the pool may use it again
// unless it is reserved. When the buffer's Stop fails, the bit and the service are left as they
// were.
bool SoundManager::StopInstance(SoundBufferRecord* instance)
{
    SOUND_INSTANCE_CHECKS();
    const HRESULT result = instance->buffer->Stop();
    if (FAILED(result))
        return Fail(kSoundErrStop, static_cast<u32>(result));
    instance->flags &= ~kInstancePaused;
    if (instance->serviceActive)
        EndService(instance);
    return true;
}

bool SoundManager::PauseInstance(SoundBufferRecord* instance)
{
    SOUND_INSTANCE_CHECKS();
    // Only what plays is paused: an instance that has ended stays ended (a
    // resume played it again from where it had stopped).
    const bool playing = !IsInstanceReady(instance);
    // The playing state has to be read before this call, because a stopped buffer reports itself
    // as not playing.
    const HRESULT result = instance->buffer->Stop();
    if (FAILED(result))
        return Fail(kSoundErrPause, static_cast<u32>(result));
    // A second pause finds nothing playing and leaves the bit from the first one set, so a single
    // resume is still enough.
    if (playing)
        instance->flags |= kInstancePaused;
    return true;
}

// Play goes on from the cursor where the pause left it. The paused bit is cleared only after Play
// has worked, so a failed resume can be tried again.
bool SoundManager::ResumeInstance(SoundBufferRecord* instance)
{
    SOUND_INSTANCE_CHECKS();
    if (!(instance->flags & kInstancePaused))
        return Fail(kSoundErrResume, 0);
    // A stream is resumed as looping whether or not kInstanceLoop is set; without that, its
    // playing would end with the end of the buffer.
    const bool loop = (instance->flags & (kInstanceLoop | kInstanceStream)) != 0;
    const HRESULT result = instance->buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
    if (FAILED(result))
        return Fail(kSoundErrResume, static_cast<u32>(result));
    instance->flags &= ~kInstancePaused;
    return true;
}

// A paused instance reads as not playing, since its buffer is stopped.
bool SoundManager::IsInstancePlaying(SoundBufferRecord* instance)
{
    SOUND_INSTANCE_CHECKS();
    return !IsInstanceReady(instance);
}

bool SoundManager::SetInstanceVolume(SoundBufferRecord* instance, int volume)
{
    SOUND_INSTANCE_CHECKS();
    if (volume < 0 || volume > 100)
        return Fail(kSoundErrArgument, 2);
    const int level = PercentToVolume(0, 100, volume) * m_VolumeScale / 100;
    const HRESULT result = instance->buffer->SetVolume(level);
    if (FAILED(result))
        return Fail(kSoundErrVolume, static_cast<u32>(result));
    return true;
}

bool SoundManager::SetInstancePan(SoundBufferRecord* instance, int pan)
{
    SOUND_INSTANCE_CHECKS();
    if (pan < -100 || pan > 100)
        return Fail(kSoundErrArgument, 2);
    // Negated after the range check; the range is symmetric, so the new value is within it too.
    if (m_ReversePan)
        pan = -pan;
    // Moves pan to 0..200 with the centre at 100, so that both sides use the same conversion. Pan
    // -30 gives q 70 and PercentToPan(0, 100, 70); pan 30 gives q 130 and the negative of the same
    // call, since 200 - 130 is 70. The centre leaves level at 0.
    const int q = pan + 100;
    int level = 0;
    if (q < 100)
        level = PercentToPan(0, 100, q);
    else if (q > 100)
        level = -PercentToPan(0, 100, 200 - q);
    const HRESULT result = instance->buffer->SetPan(level);
    if (FAILED(result))
        return Fail(kSoundErrPan, static_cast<u32>(result));
    return true;
}

bool SoundManager::SetInstanceFrequency(SoundBufferRecord* instance, u32 frequency)
{
    SOUND_INSTANCE_CHECKS();
    // Zero is let through because DirectSound takes it as the original rate. Other values are
    // clamped rather than refused: a request of 40 becomes DSBFREQUENCY_MIN, which is 100.
    if (frequency != 0)
        frequency = frequency < DSBFREQUENCY_MIN ? DSBFREQUENCY_MIN : frequency > DSBFREQUENCY_MAX ? DSBFREQUENCY_MAX : frequency;
    const HRESULT result = instance->buffer->SetFrequency(frequency);
    if (FAILED(result))
        return Fail(kSoundErrFrequency, static_cast<u32>(result));
    return true;
}

bool SoundManager::SetInstancePosition(SoundBufferRecord* instance, u32 position)
{
    SOUND_INSTANCE_CHECKS();
    // A position past the end is moved to the last byte: in a sound of 1000 bytes, 1500 becomes
    // 999. An instance with no valid sound has no size to compare with here, so its position goes
    // to DirectSound as given.
    if (ValidSound(instance->sound) && position >= instance->sound->desc.dwBufferBytes)
        position = instance->sound->desc.dwBufferBytes - 1;
    const HRESULT result = instance->buffer->SetCurrentPosition(position);
    if (FAILED(result))
        return Fail(kSoundErrSetPosition, static_cast<u32>(result));
    return true;
}

// Gives the play cursor as a byte offset into the buffer. On failure *position is not written.
bool SoundManager::GetInstancePosition(SoundBufferRecord* instance, u32* position)
{
    SOUND_INSTANCE_CHECKS();
    if (!position)
        return Fail(kSoundErrArgument, 2);
    DWORD play = 0;
    const HRESULT result = instance->buffer->GetCurrentPosition(&play, nullptr);
    if (FAILED(result))
        return Fail(kSoundErrGetPosition, static_cast<u32>(result));
    *position = play;
    return true;
}

bool SoundManager::GetInstanceFormat(SoundBufferRecord* instance, SoundInstanceFormat* out)
{
    SOUND_INSTANCE_CHECKS();
    if (!out)
        return Fail(kSoundErrArgument, 2);
    HRESULT result = instance->buffer->GetFormat(&out->format, sizeof(WAVEFORMATEX), nullptr);
    if (FAILED(result))
        return Fail(kSoundErrFormat, static_cast<u32>(result));
    out->caps = DSBCAPS{};
    // GetCaps refuses a structure whose dwSize has not been filled in.
    out->caps.dwSize = sizeof(DSBCAPS);
    result = instance->buffer->GetCaps(&out->caps);
    if (FAILED(result))
        return Fail(kSoundErrBufferCaps, static_cast<u32>(result));
    return true;
}

#undef SOUND_INSTANCE_CHECKS

// Takes no hold of its own, unlike the instance checks; the instance methods called for each
// instance take theirs.
#define SOUND_SOUND_CHECKS()                                                                                           \
    ClearError();                                                                                                      \
    if (!m_Opened)                                                                                                     \
        return Fail(kSoundErrNotOpen, 0);                                                                              \
    if (!ValidSound(sound))                                                                                            \
    return Fail(kSoundErrArgument, 1)

bool SoundManager::StopSound(SoundRecord* sound)
{
    SOUND_SOUND_CHECKS();
    return ForEachInstanceOf(sound, [&](SoundBufferRecord* i) { return StopInstance(i); });
}

bool SoundManager::PauseSound(SoundRecord* sound)
{
    SOUND_SOUND_CHECKS();
    return ForEachInstanceOf(sound, [&](SoundBufferRecord* i) { return PauseInstance(i); });
}

bool SoundManager::ResumeSound(SoundRecord* sound)
{
    SOUND_SOUND_CHECKS();
    // The instances that a pause stopped; those that had ended stay as they are.
    return ForEachInstanceOf(sound, [&](SoundBufferRecord* i) {
        // An instance that is not paused answers true here, because ResumeInstance would fail it
        // with kSoundErrResume.
        return !(i->flags & kInstancePaused) || ResumeInstance(i);
    });
}

bool SoundManager::IsSoundPlaying(SoundRecord* sound)
{
    SOUND_SOUND_CHECKS();
    bool playing = false;
    ForEachInstanceOf(sound, [&](SoundBufferRecord* i) {
        // Once one instance is found playing, the rest are not asked for their status.
        playing = playing || !IsInstanceReady(i);
        return true;
    });
    return playing;
}

bool SoundManager::SetSoundVolume(SoundRecord* sound, int volume)
{
    SOUND_SOUND_CHECKS();
    // Checked here as well as in SetInstanceVolume, so a bad volume fails even when the sound has
    // no instance to refuse it.
    if (volume < 0 || volume > 100)
        return Fail(kSoundErrArgument, 2);
    return ForEachInstanceOf(sound, [&](SoundBufferRecord* i) { return SetInstanceVolume(i, volume); });
}

bool SoundManager::SetSoundPan(SoundRecord* sound, int pan)
{
    SOUND_SOUND_CHECKS();
    if (pan < -100 || pan > 100)
        return Fail(kSoundErrArgument, 2);
    return ForEachInstanceOf(sound, [&](SoundBufferRecord* i) { return SetInstancePan(i, pan); });
}

// No range check is needed at this level, since SetInstanceFrequency clamps the value for each
// instance.
bool SoundManager::SetSoundFrequency(SoundRecord* sound, u32 frequency)
{
    SOUND_SOUND_CHECKS();
    return ForEachInstanceOf(sound, [&](SoundBufferRecord* i) { return SetInstanceFrequency(i, frequency); });
}

bool SoundManager::SetSoundPosition(SoundRecord* sound, u32 position)
{
    SOUND_SOUND_CHECKS();
    return ForEachInstanceOf(sound, [&](SoundBufferRecord* i) { return SetInstancePosition(i, position); });
}

#undef SOUND_SOUND_CHECKS

// One hold covers both the check of the handle and the call that follows. A handle stands for a
// whole sound when handle->sound is set and for one instance otherwise, and only the chosen call
// is evaluated.
#define SOUND_HANDLE_LEVEL(soundCall, instanceCall)                                                                    \
    ClearError();                                                                                                      \
    const CallHold hold(*this);                                                                                        \
    if (!hold || !HandleReady(handle))                                                                                 \
        return hold ? false : Fail(kSoundErrNotOpen, 0);                                                               \
    return handle->sound ? soundCall : instanceCall

bool SoundManager::Stop(SoundHandle* handle)
{
    SOUND_HANDLE_LEVEL(StopSound(handle->sound), StopInstance(handle->instance));
}

bool SoundManager::Pause(SoundHandle* handle)
{
    SOUND_HANDLE_LEVEL(PauseSound(handle->sound), PauseInstance(handle->instance));
}

bool SoundManager::Resume(SoundHandle* handle)
{
    SOUND_HANDLE_LEVEL(ResumeSound(handle->sound), ResumeInstance(handle->instance));
}

bool SoundManager::IsPlaying(SoundHandle* handle)
{
    SOUND_HANDLE_LEVEL(IsSoundPlaying(handle->sound), IsInstancePlaying(handle->instance));
}

bool SoundManager::SetVolume(SoundHandle* handle, int volume)
{
    SOUND_HANDLE_LEVEL(SetSoundVolume(handle->sound, volume), SetInstanceVolume(handle->instance, volume));
}

bool SoundManager::SetPan(SoundHandle* handle, int pan)
{
    SOUND_HANDLE_LEVEL(SetSoundPan(handle->sound, pan), SetInstancePan(handle->instance, pan));
}

bool SoundManager::SetFrequency(SoundHandle* handle, u32 frequency)
{
    SOUND_HANDLE_LEVEL(SetSoundFrequency(handle->sound, frequency), SetInstanceFrequency(handle->instance, frequency));
}

#undef SOUND_HANDLE_LEVEL

// A handle on a whole sound names no single instance, so one of the sound's instances answers for
// it. A sound that has none fails with kSoundErrArgument.
bool SoundManager::GetHandleFormat(SoundHandle* handle, SoundInstanceFormat* out)
{
    ClearError();
    const CallHold hold(*this);
    if (!hold)
        return Fail(kSoundErrNotOpen, 0);
    if (!HandleReady(handle))
        return false;
    SoundBufferRecord* instance = handle->instance;
    if (handle->sound)
    {
        instance = nullptr;
        ForEachInstanceOf(handle->sound, [&](SoundBufferRecord* i) {
            instance = i;
            return false;
        });
    }
    if (!instance)
        return Fail(kSoundErrArgument, 1);
    return GetInstanceFormat(instance, out);
}

// Tells two misses apart: an index outside the list records kSoundErrArgument, while an empty
// slot, such as one left by an unloaded sound, gives a plain false with no error.
bool SoundManager::IndexedInstance(int index, SoundBufferRecord*& instance)
{
    ClearError();
    if (!m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    bool empty = false;
    instance = InstanceAt(index, empty);
    if (!instance)
        return empty ? false : Fail(kSoundErrArgument, 1);
    return true;
}

// Reads under the list's lock because RegisterInstance may move the array when it grows.
SoundBufferRecord* SoundManager::InstanceAt(int index, bool& empty)
{
    std::lock_guard guard(m_ListLock);
    empty = false;
    if (index < 0 || static_cast<u32>(index) >= m_InstanceSlots)
        return nullptr;
    empty = m_Instances[index] == nullptr;
    return m_Instances[index];
}

// The index is given up even when the stop fails. With kSoundOpenKeepReserved it is kept, until
// ReleaseInstanceIndex or FreeAllInstaces gives it up.
bool SoundManager::StopByIndex(int index)
{
    const CallHold hold(*this);
    if (!hold)
        return Fail(kSoundErrNotOpen, 0);
    SoundBufferRecord* instance = nullptr;
    if (!IndexedInstance(index, instance))
        return false;
    const bool stopped = StopInstance(instance);
    if (!(m_OpenFlags & kSoundOpenKeepReserved))
        ReleaseInstanceIndex(index);
    return stopped;
}

bool SoundManager::PauseByIndex(int index)
{
    return ByIndex(index, [&](SoundBufferRecord* i) { return PauseInstance(i); });
}

bool SoundManager::ResumeByIndex(int index)
{
    return ByIndex(index, [&](SoundBufferRecord* i) { return ResumeInstance(i); });
}

bool SoundManager::IsPlayingByIndex(int index)
{
    const CallHold hold(*this);
    if (!hold)
        return Fail(kSoundErrNotOpen, 0);
    SoundBufferRecord* instance = nullptr;
    if (!IndexedInstance(index, instance))
        return false;
    if (!IsInstanceReady(instance))
        return true;
    // A paused instance only looks ended, so it keeps its reservation and gives a plain false. One
    // that has really ended is released and reported with kSoundErrUnavailable; its index should
    // not be used again, since the pool may now play something else there.
    if (!(m_OpenFlags & kSoundOpenKeepReserved) && !(instance->flags & kInstancePaused))
    {
        ReleaseInstanceIndex(index);
        return Fail(kSoundErrUnavailable, 0);
    }
    return false;
}

bool SoundManager::SetVolumeByIndex(int index, int volume)
{
    return ByIndex(index, [&](SoundBufferRecord* i) { return SetInstanceVolume(i, volume); });
}

bool SoundManager::SetPanByIndex(int index, int pan)
{
    return ByIndex(index, [&](SoundBufferRecord* i) { return SetInstancePan(i, pan); });
}

bool SoundManager::SetFrequencyByIndex(int index, u32 frequency)
{
    return ByIndex(index, [&](SoundBufferRecord* i) { return SetInstanceFrequency(i, frequency); });
}

bool SoundManager::SetPositionByIndex(int index, u32 position)
{
    return ByIndex(index, [&](SoundBufferRecord* i) { return SetInstancePosition(i, position); });
}

bool SoundManager::GetPositionByIndex(int index, u32* position)
{
    return ByIndex(index, [&](SoundBufferRecord* i) { return GetInstancePosition(i, position); });
}

bool SoundManager::GetFormatByIndex(int index, SoundInstanceFormat* out)
{
    return ByIndex(index, [&](SoundBufferRecord* i) { return GetInstanceFormat(i, out); });
}

// Drops the reservation only: a playing instance plays on and its record stays in its slot. The
// pool can hand it out again once it has ended.
bool SoundManager::ReleaseInstanceIndex(int index)
{
    const CallHold hold(*this);
    if (!hold)
        return Fail(kSoundErrNotOpen, 0);
    bool empty = false;
    SoundBufferRecord* instance = InstanceAt(index, empty);
    if (!instance)
        return false;
    instance->flags &= ~(kInstanceReserved | kInstanceByIndex);
    return true;
}

// Collects the by-index instances that have ended, writes their slots to indices and drops their
// reservations. It works only under kSoundOpenKeepReserved, the mode in which StopByIndex and
// IsPlayingByIndex leave reservations in place.
bool SoundManager::FreeAllInstaces(int* indices, int* count, int capacity)
{
    ClearError();
    if (!indices)
        return Fail(kSoundErrArgument, 1);
    if (!count)
        return Fail(kSoundErrArgument, 2);
    *count = 0;
    if (!(m_OpenFlags & kSoundOpenKeepReserved))
        return false;
    const u32 slots = GetInstanceSlotCount();
    for (u32 i = 0; i < slots; ++i)
    {
        SoundBufferRecord* instance = GetInstanceSlot(i);
        if (!instance || !(instance->flags & kInstanceByIndex) || (instance->flags & kInstancePaused) ||
            !IsInstanceReady(instance))
            continue;
        // With room for 2 and 3 ended instances, the first two are released and the third stays
        // reserved, so a later call can still find it. The result is true either way.
        if (*count < capacity)
        {
            indices[(*count)++] = static_cast<int>(i);
            ReleaseInstanceIndex(static_cast<int>(i));
        }
        else
            Trace("FreeAllInstaces : No enough memory to store freed instances");
    }
    return true;
}

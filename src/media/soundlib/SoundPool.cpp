// Sound records, loading through the caller's callbacks, and the pool of
// buffer instances.
#include "media/soundlib/SoundManager.h"

#include "host/System.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Taken from malloc because AbandonLoad and UnloadSound give it back with free. The caller owns
// the copy; null means that there was no memory.
char* CopyName(const char* name)
{
    const std::size_t n = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, name, n);
    return copy;
}

// A type with both bits is refused just like one with neither.
bool ExactlyOneKind(u32 type)
{
    return ((type & kSoundType2D) != 0) != ((type & kSoundType3D) != 0);
}

// A data size with its 16 bytes of slack, or 0 when that does not fit.
std::size_t DataBlockSize(u32 dataSize)
{
    // Added in 64 bits, since in 32 bits a size of 0xFFFFFFF8 plus 16 would wrap round to 8 and
    // give a block far too small. The largest size that passes is 0xFFFFFFEF.
    const u64 total = static_cast<u64>(dataSize) + 16;
    return total > 0xFFFFFFFFu ? 0 : static_cast<std::size_t>(total);
}
} // namespace

// The size field serves as a tag that InitInstanceRecord sets. Null is refused, but any other
// pointer must still lead to readable memory.
bool SoundManager::ValidInstance(const SoundBufferRecord* instance) const
{
    return instance && instance->size == kSoundBufferRecordTag;
}

// BeginLoad sets the tag, and AbandonLoad and UnloadSound zero it, so a record that failed to load
// or was unloaded is turned away here.
bool SoundManager::ValidSound(const SoundRecord* sound) const
{
    return sound && sound->size == kSoundRecordTag;
}

// A release passes a negative count. The sum is signed and held at 0: 1000 bytes less 1500 gives
// 0, and not a huge unsigned number that TakeReadyInstance would take for a spent budget.
void SoundManager::AddBufferMemory(i64 bytes)
{
    std::lock_guard guard(m_ListLock);
    const i64 total = static_cast<i64>(m_BufferMemory) + bytes;
    m_BufferMemory = total < 0 ? 0 : static_cast<u32>(total);
}

// The format gets a block of its own because desc points to it for as long as the sound is loaded;
// AbandonLoad or UnloadSound frees it. When that allocation fails, desc is not written.
bool SoundManager::BuildBufferDesc(DSBUFFERDESC* desc, u32 bytes, u32 rate, u32 bits, u32 channels)
{
    if (!desc)
        return Fail(kSoundErrArgument, 0);
    auto* format = static_cast<WAVEFORMATEX*>(std::calloc(1, sizeof(WAVEFORMATEX)));
    if (!format)
        return Fail(kSoundErrMemory, 1);
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = static_cast<WORD>(channels);
    format->nSamplesPerSec = rate;
    // For 16 bits and 2 channels a block is 16 / 8 * 2 = 4 bytes, which at 22050 Hz makes 88200
    // bytes per second.
    format->nBlockAlign = static_cast<WORD>(bits / 8 * channels);
    format->nAvgBytesPerSec = static_cast<DWORD>(format->nBlockAlign) * rate;
    format->wBitsPerSample = static_cast<WORD>(bits);
    format->cbSize = 18;
    *desc = DSBUFFERDESC{};
    desc->dwSize = sizeof(DSBUFFERDESC);
    // DirectSound refuses SetFrequency, SetPan and SetVolume on a buffer made without the matching
    // control bit, so the instance setters depend on these.
    desc->dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                    DSBCAPS_GETCURRENTPOSITION2;
    desc->dwBufferBytes = bytes;
    desc->lpwfxFormat = format;
    desc->guid3DAlgorithm = DS3DALG_DEFAULT;
    return true;
}

// The start that both loads share: the checks, the record's fields, the
// source's format and the buffer description. On failure the record is left
// with its size field 0 and no owned block.
bool SoundManager::BeginLoad(const char* name, SoundRecord* sound, SoundInfoProc info, SoundReadProc read,
                             SoundCloseProc close, SoundFillProc fill, bool needFill, void* user, u32 flags)
{
    // The arguments are checked before the record is touched. The second number given to Fail is
    // the position of the bad argument, from 1 for name to 6 for fill.
    ClearError();
    if (!name)
        return Fail(kSoundErrArgument, 1);
    if (!sound)
        return Fail(kSoundErrArgument, 2);
    if (!info)
        return Fail(kSoundErrArgument, 3);
    if (!read)
        return Fail(kSoundErrArgument, 4);
    if (!close)
        return Fail(kSoundErrArgument, 5);
    if (needFill && !fill)
        return Fail(kSoundErrArgument, 6);
    *sound = SoundRecord{};
    // The record has just been zeroed, so AbandonLoad can free fields that were not set yet: free
    // takes null.
    sound->size = kSoundRecordTag;
    sound->name = CopyName(name);
    if (!sound->name)
    {
        sound->size = 0;
        return Fail(kSoundErrMemory, 2);
    }
    sound->info = info;
    sound->read = read;
    sound->close = close;
    sound->fill = fill;
    sound->user = user;
    sound->flags = flags;
    u32 bytes = 0, rate = 0, bits = 0, channels = 0;
    if (!info(name, &bytes, &rate, &bits, &channels, user))
    {
        // Recorded here because AbandonLoad sets no error itself.
        Fail(kSoundErrUserInfo, 0);
        return AbandonLoad(sound);
    }
    if (!BuildBufferDesc(&sound->desc, bytes, rate, bits, channels))
        return AbandonLoad(sound);
    return true;
}

// Returns false so that a failing load can end with this call. The samples need no freeing here,
// as LoadSoundData stores them only when it succeeds.
bool SoundManager::AbandonLoad(SoundRecord* sound)
{
    std::free(sound->desc.lpwfxFormat);
    sound->desc.lpwfxFormat = nullptr;
    std::free(sound->name);
    sound->name = nullptr;
    sound->size = 0;
    return false;
}

// With kSoundDeferred only the description is kept, and FillInstance reads the samples each time
// it fills a buffer. Otherwise they are read now and stay in memory until the unload, in a block
// that may be shared.
bool SoundManager::LoadSoundUser(const char* name, SoundRecord* sound, SoundInfoProc info, SoundReadProc read,
                                 SoundCloseProc close, void* user, u32 flags)
{
    if (!BeginLoad(name, sound, info, read, close, nullptr, false, user, flags))
        return false;
    if (flags & kSoundDeferred)
    {
        close(user); // the samples are read again for each new buffer
        return true;
    }
    // False, because BeginLoad has already called info for this source.
    if (!LoadSoundData(sound, false))
        return AbandonLoad(sound);
    // Comes after the read, since sharing compares the samples themselves.
    if (flags & kSoundShareSamples)
        ShareSamples(sound);
    return true;
}

namespace
{
// Compared field by field; cbSize takes no part.
bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b)
{
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign &&
           a.wBitsPerSample == b.wBitsPerSample;
}
} // namespace

// The bytes are compared, so that a file changed on disk between two loads
// gives a block of its own.
void SoundManager::ShareSamples(SoundRecord* sound)
{
    const u32 bytes = sound->desc.dwBufferBytes;
    const WAVEFORMATEX& format = *sound->desc.lpwfxFormat;
    std::lock_guard guard(m_SharedSamplesLock);
    // Size, name and format are tested before the bytes, so memcmp runs only on blocks of equal
    // length and only for likely matches.
    for (SharedSamples& held : m_SharedSamples)
        if (held.bytes == bytes && held.name == sound->name && SameFormat(held.format, format) &&
            std::memcmp(held.block, sound->data, bytes) == 0)
        {
            // The fresh copy goes and the record uses the held block from now on. Two equal loads
            // leave one block with users at 2.
            std::free(sound->data);
            sound->data = held.block;
            ++held.users;
            return;
        }
    // Nothing equal is held: the block enters the list with one user, and ReleaseSamples frees it
    // when the count falls to 0.
    m_SharedSamples.push_back(SharedSamples{sound->name, bytes, format, sound->data, 1});
}

// Finds the entry by the block's address. With two users, the first release brings the count to 1
// and keeps the samples; the second frees them and drops the entry. The caller clears sound->data.
void SoundManager::ReleaseSamples(SoundRecord* sound)
{
    std::lock_guard guard(m_SharedSamplesLock);
    for (auto it = m_SharedSamples.begin(); it != m_SharedSamples.end(); ++it)
        if (it->block == sound->data)
        {
            if (--it->users == 0)
            {
                std::free(it->block);
                m_SharedSamples.erase(it);
            }
            return;
        }
    std::free(sound->data); // not held (never shared): its own
}

// Gives 0 for a record that does not share, has no samples in memory, or has a block that is not
// in the list.
u32 SoundManager::GetSampleUsers(const SoundRecord* sound)
{
    if (!sound || !sound->data || !(sound->flags & kSoundShareSamples))
        return 0;
    std::lock_guard guard(m_SharedSamplesLock);
    for (const SharedSamples& held : m_SharedSamples)
        if (held.block == sound->data)
            return held.users;
    return 0;
}

// Reads the samples into a fresh block and sets sound->data only when the read works. Past the
// info step, close is called once on each way out, whether the allocation fails, the read fails or
// both succeed.
bool SoundManager::LoadSoundData(SoundRecord* sound, bool callInfo)
{
    if (!ValidSound(sound))
        return Fail(kSoundErrArgument, 1);
    const u32 bytes = sound->desc.dwBufferBytes;
    // A deferred sound was closed after its load, so info is called again ahead of the read. The
    // numbers it reports are dropped: the size still comes from the description made at load time.
    if (callInfo)
    {
        u32 size = 0, rate = 0, bits = 0, channels = 0;
        if (!sound->info(sound->name, &size, &rate, &bits, &channels, sound->user))
            return Fail(kSoundErrUserInfo, 0);
    }
    const std::size_t blockSize = DataBlockSize(bytes);
    // calloc leaves the slack zeroed, and a sound of 0 bytes still gets a block of 16. A size that
    // did not fit counts as no memory.
    u8* block = blockSize ? static_cast<u8*>(std::calloc(1, blockSize)) : nullptr;
    if (!block)
    {
        sound->close(sound->user);
        return Fail(kSoundErrMemory, 1);
    }
    if (!sound->read(block, bytes, sound->user))
    {
        std::free(block);
        sound->close(sound->user);
        return Fail(kSoundErrUserRead, 2);
    }
    sound->close(sound->user);
    sound->data = block;
    return true;
}

// Adds kSoundUserFill, which makes FillInstance pass the loaded samples to the fill callback as
// its source instead of copying them into the buffer.
bool SoundManager::LoadSoundUserFill(const char* name, SoundRecord* sound, SoundInfoProc info, SoundReadProc read,
                                     SoundCloseProc close, SoundFillProc fill, void* user, u32 flags)
{
    if (!BeginLoad(name, sound, info, read, close, fill, true, user, flags | kSoundUserFill))
        return false;
    if (!LoadSoundData(sound, false))
        return AbandonLoad(sound);
    Trace("\tSound (%s) just loaded...", sound->name);
    return true;
}

bool SoundManager::UnloadSound(SoundRecord* sound)
{
    ClearError();
    if (!ValidSound(sound))
        return Fail(kSoundErrArgument, 1);
    // Not refused while the manager closes: the record is the caller's, and
    // an instance of it taken out of the list here is not the Close's.
    const CallHold hold(*this);
    // Taken out of the list first; released outside the list's lock, since
    // ending a service waits for the service lock.
    std::vector<SoundBufferRecord*> mine;
    {
        std::lock_guard guard(m_ListLock);
        // Matched on the sound pointer rather than through sound->indices. Slots are emptied and
        // not closed up, so the indices of other instances stay true.
        for (u32 i = 0; i < m_InstanceSlots; ++i)
            if (m_Instances[i] && m_Instances[i]->sound == sound)
            {
                mine.push_back(m_Instances[i]);
                m_Instances[i] = nullptr;
            }
    }
    for (SoundBufferRecord* instance : mine)
    {
        ReleaseInstance(instance);
        FreeInstanceRecord(instance);
    }
    // Errors from releasing single instances are dropped; the unload itself goes on to the end.
    ClearError();
    std::free(sound->indices);
    sound->indices = nullptr;
    sound->indexSlots = 0;
    sound->instanceCount = 0;
    // The user block is given back with free, so a caller that sets kSoundOwnsUser must have got
    // it from malloc or its kin.
    if (sound->flags & kSoundOwnsUser)
    {
        std::free(sound->user);
        sound->user = nullptr;
    }
    // A shared block may still serve other records, so it only loses one user here. A deferred
    // sound holds no samples between fills.
    if (sound->flags & kSoundShareSamples)
    {
        if (sound->data)
            ReleaseSamples(sound);
    }
    else if (!(sound->flags & kSoundDeferred))
        std::free(sound->data);
    sound->data = nullptr;
    std::free(sound->desc.lpwfxFormat);
    sound->desc.lpwfxFormat = nullptr;
    std::free(sound->name);
    sound->name = nullptr;
    // Without its tag, a second unload of the record is refused by ValidSound.
    sound->size = 0;
    return true;
}

// Has to run before a new record goes to other methods: ValidInstance looks for the tag, and the
// null fields tell ReleaseInstance what to skip.
void SoundManager::InitInstanceRecord(SoundBufferRecord* instance)
{
    instance->size = kSoundBufferRecordTag;
    instance->buffer = nullptr;
    instance->flags = 0;
    instance->sound = nullptr;
    instance->buffer3D = nullptr;
    instance->propertySet = nullptr;
    instance->serviceActive = 0;
    instance->currentPortion = 0;
    instance->portionCount = 0;
    instance->portions = nullptr;
    instance->thread = nullptr;
    instance->params = Sound3DParams{};
    instance->startTime = 0;
    instance->doneEvent = nullptr;
    instance->stopEvent = nullptr;
    instance->manager = nullptr;
    instance->timer = 0;
    instance->serviceThread = 0;
    instance->freeAfterService = false;
    instance->serviceEnding = false;
    instance->taken = false;
    instance->duplicate = false;
}

// Frees the record only; ReleaseInstance must have let go of its buffer and events before.
void SoundManager::FreeInstanceRecord(SoundBufferRecord* instance)
{
    if (!instance)
        return;
    // Let go from inside one of its own service callbacks: the service frees
    // it once the callback has returned.
    if (SteppingHere(instance))
    {
        instance->freeAfterService = true;
        return;
    }
    delete instance;
}

// Puts the record in the first empty slot, or grows the list by one. A record keeps its slot while
// it is listed, which is what lets sounds and callers hold indices. A null instance asks for a
// fresh record. On failure a record passed in stays the caller's.
SoundBufferRecord* SoundManager::RegisterInstance(SoundBufferRecord* instance)
{
    ClearError();
    // Closing: a record registered now (a stream opened by a callback while
    // Close walks the list) would be ended and freed by nobody.
    if (!m_Opened || m_Closing)
    {
        Fail(kSoundErrNotOpen, 0);
        return nullptr;
    }
    std::lock_guard guard(m_ListLock);
    u32 slot = 0;
    while (slot < m_InstanceSlots && m_Instances[slot])
        ++slot;
    if (slot == m_InstanceSlots)
    {
        auto* grown = static_cast<SoundBufferRecord**>(
            std::realloc(m_Instances, sizeof(SoundBufferRecord*) * (static_cast<std::size_t>(m_InstanceSlots) + 1)));
        // A failed realloc leaves the old array whole, so m_Instances is replaced only after this
        // check.
        if (!grown)
        {
            Fail(kSoundErrFatal, 1);
            return nullptr;
        }
        m_Instances = grown;
        m_Instances[m_InstanceSlots++] = nullptr;
    }
    if (!instance)
    {
        instance = new (std::nothrow) SoundBufferRecord;
        if (!instance)
        {
            Fail(kSoundErrFatal, 2);
            return nullptr;
        }
        InitInstanceRecord(instance);
    }
    m_Instances[slot] = instance;
    return instance;
}

int SoundManager::GetInstanceIndex(SoundBufferRecord* instance)
{
    std::lock_guard guard(m_ListLock);
    // The null test is needed because an empty slot also compares equal to null; without it a null
    // instance would get a real index.
    for (u32 i = 0; i < m_InstanceSlots; ++i)
        if (m_Instances[i] == instance && instance)
            return static_cast<int>(i);
    return -1;
}

// The indices array holds list slots, with -1 for a gap. The first gap is filled, so {3, -1, 7}
// given slot 9 becomes {3, 9, 7}, and only a full array grows. The instance must be listed first,
// or the index stored would be -1 and read as a gap.
bool SoundManager::AddInstanceToSound(SoundBufferRecord* instance, SoundRecord* sound)
{
    const int index = GetInstanceIndex(instance);
    u32 entry = 0;
    while (entry < sound->indexSlots && sound->indices[entry] != -1)
        ++entry;
    if (entry == sound->indexSlots)
    {
        auto* grown = static_cast<i32*>(std::realloc(sound->indices, sizeof(i32) * (sound->indexSlots + 1u)));
        if (!grown)
            return Fail(kSoundErrFatal, 2);
        sound->indices = grown;
        sound->indices[sound->indexSlots++] = -1;
    }
    sound->indices[entry] = index;
    ++sound->instanceCount;
    Trace("Adding buffer %d for sound %s (current=%d,max=%d)", index, sound->name,
          static_cast<int>(sound->instanceCount), static_cast<int>(sound->indexSlots));
    return true;
}

// Must run while the instance is still listed, because its index is looked up there. The entry
// becomes a gap for the next AddInstanceToSound; the array does not shrink.
bool SoundManager::RemoveInstanceFromSound(SoundBufferRecord* instance, SoundRecord* sound)
{
    const int index = GetInstanceIndex(instance);
    if (index < 0 || !ValidSound(sound))
        return false;
    for (u32 entry = 0; entry < sound->indexSlots; ++entry)
        if (sound->indices[entry] == index)
        {
            --sound->instanceCount;
            Trace("Suppressing buffer %d for sound %s (current=%d,max=%d)", index, sound->name,
                  static_cast<int>(sound->instanceCount), static_cast<int>(sound->indexSlots));
            sound->indices[entry] = -1;
            return true;
        }
    return false;
}

// Ready means not sounding: there is no buffer, or it is neither playing nor looping. A paused or
// reserved instance can be ready too, so code that looks for one to reuse has to test those bits
// itself.
bool SoundManager::IsInstanceReady(SoundBufferRecord* instance)
{
    if (!ValidInstance(instance) || !instance->buffer)
        return true;
    DWORD status = 0;
    const HRESULT result = instance->buffer->GetStatus(&status);
    if (FAILED(result))
        return Fail(kSoundErrStatus, static_cast<u32>(result));
    return (status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)) == 0;
}

// True for a DirectSound 3D interface as well as for the flag of the emulated kind.
bool SoundManager::IsInstance3D(SoundBufferRecord* instance)
{
    return ValidInstance(instance) && (instance->buffer3D || (instance->flags & kInstanceEmulated3D));
}

namespace
{
// A 3D type is judged by the 3D interface alone. For 2D the emulated bit works one way: a type
// that asks for it needs an instance with the flag, and a type that does not accepts either.
bool MatchesType(const SoundBufferRecord* instance, u32 type)
{
    if ((type & kSoundType3D) != 0)
        return instance->buffer3D != nullptr;
    if (instance->buffer3D)
        return false;
    return !(type & kSoundTypeEmulated) || (instance->flags & kInstanceEmulated3D);
}
} // namespace

// The sound's instances in the order of its index array: the first that is
// neither paused nor reserved, was made with notification exactly when the
// type asks for it, is of the type, and (when asked) is not playing.
SoundBufferRecord* SoundManager::FindOwnInstance(SoundRecord* sound, u32 type, bool ready)
{
    for (u32 entry = 0; entry < sound->indexSlots; ++entry)
    {
        if (sound->indices[entry] < 0)
            continue;
        SoundBufferRecord* instance = GetInstanceSlot(static_cast<u32>(sound->indices[entry]));
        if (!instance || (instance->flags & (kInstancePaused | kInstanceReserved)))
            continue;
        if (ready && instance->taken)
            continue; // another thread's play has it, not yet started
        if (((instance->flags & kInstanceNotify) != 0) != ((type & kSoundTypeNotify) != 0))
            continue;
        if ((ready && !IsInstanceReady(instance)) || !MatchesType(instance, type))
            continue;
        return instance;
    }
    return nullptr;
}

SoundBufferRecord* SoundManager::FindReadyInstance(SoundRecord* sound, u32 type)
{
    return FindOwnInstance(sound, type, true);
}

// Accepts an instance that is playing or taken, since TakeReadyInstance uses it only as the source
// of a duplicate.
SoundBufferRecord* SoundManager::FindInstance(SoundRecord* sound, u32 type)
{
    return FindOwnInstance(sound, type, false);
}

// A static buffer is written once, at its fill, and never after: one filled
// from the same shared samples holds what this record's own would.
SoundBufferRecord* SoundManager::FindSharedInstance(SoundRecord* sound, u32 type)
{
    // A deferred sound has no samples in memory here, and its null would match the null of other
    // deferred records.
    if (!sound->data)
        return nullptr;
    std::lock_guard guard(m_ListLock);
    for (u32 i = 0; i < m_InstanceSlots; ++i)
    {
        SoundBufferRecord* instance = m_Instances[i];
        // Equal data pointers mean that ShareSamples joined both records to one block, so size and
        // format agree too. The sound's own instances are left out, as FindInstance has already
        // searched them.
        if (!instance || !instance->buffer || !instance->sound || instance->sound == sound ||
            !(instance->sound->flags & kSoundShareSamples) || instance->sound->data != sound->data)
            continue;
        if (((instance->flags & kInstanceNotify) != 0) != ((type & kSoundTypeNotify) != 0) ||
            !MatchesType(instance, type))
            continue;
        return instance;
    }
    return nullptr;
}

// Age counts from the last start and not from the end of the sound, so a long sound that has just
// ended may be chosen before a short one started later.
SoundBufferRecord* SoundManager::FindOldestIdleInstance()
{
    const DWORD now = timeGetTime();
    std::lock_guard guard(m_ListLock);
    SoundBufferRecord* oldest = nullptr;
    DWORD age = 0;
    for (u32 i = 0; i < m_InstanceSlots; ++i)
    {
        SoundBufferRecord* instance = m_Instances[i];
        if (!instance || instance->taken || (instance->flags & (kInstancePaused | kInstanceReserved)) ||
            !IsInstanceReady(instance))
            continue;
        // Still serviced (a one-shot that has played out and whose end is
        // still to fire): its service frees it, maybe right now, on its own
        // thread; it is never taken for another sound.
        if (instance->serviceActive)
            continue;
        // Unsigned subtraction stays right when the millisecond clock wraps: a start at 0xFFFFFF00
        // and a time of 0x100 give 0x200, or 512 ms.
        const DWORD idle = now - instance->startTime;
        if (!oldest || idle > age)
        {
            oldest = instance;
            age = idle;
        }
    }
    return oldest;
}

// Gives the first listed record of the kind whatever it is doing; playing, paused and reserved
// ones count too.
SoundBufferRecord* SoundManager::FindAnyInstance(u32 type)
{
    std::lock_guard guard(m_ListLock);
    for (u32 i = 0; i < m_InstanceSlots; ++i)
    {
        SoundBufferRecord* instance = m_Instances[i];
        if (instance && ((type & kSoundType3D) ? instance->buffer3D != nullptr : instance->buffer3D == nullptr))
            return instance;
    }
    return nullptr;
}

// The mark is taken off again before the return, so the instance is ready but not set aside.
// PlayFromPool calls TakeReadyInstance itself, to keep the mark until after the start.
SoundBufferRecord* SoundManager::GetReadyInstance(SoundRecord* sound, u32 type)
{
    // Held like every call that lists a record: a Close waits for it.
    const CallHold hold(*this);
    if (!hold)
    {
        ClearError();
        Fail(kSoundErrNotOpen, 0);
        return nullptr;
    }
    SoundBufferRecord* instance = TakeReadyInstance(sound, type);
    if (instance)
        instance->taken = false;
    return instance;
}

// Tries in turn an idle instance of the sound, a duplicate of a similar buffer, the longest idle
// record when memory is short, and a new record. The last two need a new DirectSound buffer and a
// fill. What it returns has taken set, and the caller must clear that.
SoundBufferRecord* SoundManager::TakeReadyInstance(SoundRecord* sound, u32 type)
{
    ClearError();
    if (!m_Opened || m_Closing)
    {
        Fail(kSoundErrNotOpen, 0);
        return nullptr;
    }
    if (!ValidSound(sound))
    {
        Fail(kSoundErrArgument, 1);
        return nullptr;
    }
    if (!ExactlyOneKind(type))
    {
        Fail(kSoundErrArgument, 2);
        return nullptr;
    }
    {
        // Marked under the list's lock, which another thread's pool takes to
        // find an idle record: a ready one is never both played here and
        // recycled there.
        std::lock_guard guard(m_ListLock);
        if (SoundBufferRecord* ready = FindReadyInstance(sound, type))
        {
            ready->taken = true;
            return ready;
        }
    }
    Trace("Can't find ready VSM buffer of specified type with that sound");
    {
        // Found and duplicated under the list's lock: the buffer of another
        // record may otherwise go with its sound's unload from a callback.
        std::lock_guard guard(m_ListLock);
        SoundBufferRecord* similar = FindInstance(sound, type);
        if (!similar && (sound->flags & kSoundShareSamples))
            similar = FindSharedInstance(sound, type);
        if (similar)
        {
            auto* copy = new (std::nothrow) SoundBufferRecord;
            if (!copy)
                return nullptr;
            InitInstanceRecord(copy);
            // Marked before it is listed, so that no other play can pick it up first.
            copy->taken = true;
            // A duplicate uses the sample memory of its source and needs no fill. If duplicating
            // fails, the code goes on to create a separate buffer below.
            if (DuplicateInstance(copy, similar, type))
            {
                Trace("Duplicating similar buffer.");
                // RegisterInstance and AddInstanceToSound lock m_ListLock again on this thread, so
                // that lock has to be a recursive one.
                if (!RegisterInstance(copy))
                {
                    ReleaseInstance(copy);
                    delete copy;
                    return nullptr;
                }
                copy->sound = sound;
                AddInstanceToSound(copy, sound);
                return copy;
            }
            delete copy;
        }
    }
    // Made ready off the list, and put in it with its sound under the
    // list's lock: listed bare, a record is idle to another thread's pool
    // (a callback's one-shot), and its sound is read there.
    SoundBufferRecord* instance = nullptr;
    // The budget decides when to look for a record to recycle; it is no hard limit, as a new one
    // is made when none is idle. With a budget of 1000000 and 950000 in use, a sound of 60000
    // bytes comes to 1010000 and starts the search.
    if (static_cast<u32>(sound->desc.dwBufferBytes + GetBufferMemory()) >= m_BufferBudget)
    {
        instance = TakeOldestIdleInstance();
        if (instance)
            Trace("Founded other VSM 2D/3D buffer no more used %p", static_cast<void*>(instance));
    }
    if (!instance)
    {
        Trace("cannot find another VSM 2D/3D buffer");
        instance = new (std::nothrow) SoundBufferRecord;
        if (!instance)
        {
            Fail(kSoundErrFatal, 2);
            return nullptr;
        }
        InitInstanceRecord(instance);
        Trace("Creating new VSM buffer of specified type at %p (%d)", static_cast<void*>(instance),
              static_cast<int>(GetInstanceSlotCount()));
    }
    const auto abandon = [&] { return AbandonUnlisted(instance); };
    if (!CreateSoundBuffer(sound, instance, type))
        return abandon();
    Trace("DS Sound buffer of specified type created at %p", static_cast<void*>(instance->buffer));
    if (!FillInstance(instance, sound))
        return abandon();
    instance->taken = true;
    std::lock_guard guard(m_ListLock);
    if (!RegisterInstance(instance))
        return abandon();
    instance->sound = sound;
    AddInstanceToSound(instance, sound);
    return instance;
}

// The release may change the error that led here, so its code and detail are kept and set again
// afterwards. The record is in no list, so it is deleted directly.
SoundBufferRecord* SoundManager::AbandonUnlisted(SoundBufferRecord* instance)
{
    const i32 code = m_LastError;
    const u32 detail = m_ErrorDetail;
    ReleaseInstance(instance);
    delete instance;
    Fail(code, detail);
    return nullptr;
}

SoundBufferRecord* SoundManager::TakeOldestIdleInstance()
{
    SoundBufferRecord* instance = nullptr;
    {
        std::lock_guard guard(m_ListLock);
        instance = FindOldestIdleInstance();
        if (!instance)
            return nullptr;
        // Done before the slot is emptied, since the removal finds the index through the list.
        if (instance->sound)
            RemoveInstanceFromSound(instance, instance->sound);
        instance->sound = nullptr;
        for (u32 i = 0; i < m_InstanceSlots; ++i)
            if (m_Instances[i] == instance)
                m_Instances[i] = nullptr;
    }
    // The old buffer's bytes come off the memory count here, before the caller creates the next
    // one. The record keeps its tag, so CreateSoundBuffer accepts it.
    ReleaseInstance(instance);
    return instance;
}

// The 3D interface is required, and the call fails without it. The property set is optional and
// stays null when the buffer has none.
bool SoundManager::QueryInstanceInterfaces(SoundBufferRecord* instance)
{
    const HRESULT result =
        instance->buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&instance->buffer3D));
    if (FAILED(result))
    {
        instance->buffer3D = nullptr;
        return Fail(kSoundErr3DBuffer, static_cast<u32>(result));
    }
    if (FAILED(instance->buffer->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&instance->propertySet))))
        instance->propertySet = nullptr;
    if (m_ReverbCaps & 1)
        QueryReverbSupport(instance);
    return true;
}

// Works only with software buffers. Otherwise it fails without recording an error, and
// TakeReadyInstance creates a buffer instead. Failures past the argument checks leave the copy
// without a buffer, so it can simply be deleted.
bool SoundManager::DuplicateInstance(SoundBufferRecord* instance, SoundBufferRecord* source, u32 type)
{
    if (!ValidInstance(instance))
        return Fail(kSoundErrArgument, 1);
    if (!ValidInstance(source))
        return Fail(kSoundErrArgument, 2);
    if (!ExactlyOneKind(type))
        return Fail(kSoundErrArgument, 3);
    if (!m_SoftwareBuffers || !m_DirectSound)
        return false;
    if (FAILED(m_DirectSound->DuplicateSoundBuffer(source->buffer, &instance->buffer)))
    {
        instance->buffer = nullptr;
        return false;
    }
    if ((type & kSoundType3D) && !QueryInstanceInterfaces(instance))
    {
        instance->buffer->Release();
        instance->buffer = nullptr;
        return false;
    }
    if (type & kSoundTypeNotify)
        instance->flags |= kInstanceNotify;
    if (type & kSoundTypeEmulated)
        instance->flags |= kInstanceEmulated3D;
    // Tells ReleaseInstance not to take the size off the memory count, since a duplicate was not
    // added to it.
    instance->duplicate = true;
    return true;
}

// The description is reused for the sound's later buffers, so the 3D and software bits set for
// this one are taken out again right after the call, before its result is looked at.
bool SoundManager::CreateBufferWithFlags(DSBUFFERDESC* desc, SoundBufferRecord* instance, u32 type)
{
    const bool is3D = (type & kSoundType3D) != 0;
    if (is3D)
    {
        desc->dwFlags |= DSBCAPS_CTRL3D;
        if (!(m_OpenFlags & kSoundOpenNoMuteAtMax))
            desc->dwFlags |= DSBCAPS_MUTE3DATMAXDISTANCE;
    }
    if (m_SoftwareBuffers)
    {
        desc->dwFlags &= ~DSBCAPS_STATIC;
        desc->dwFlags |= DSBCAPS_LOCSOFTWARE;
    }
    // The notification bit stays in the description, as it always has.
    if (type & kSoundTypeNotify)
        desc->dwFlags |= DSBCAPS_CTRLPOSITIONNOTIFY;
    const HRESULT result = m_DirectSound->CreateSoundBuffer(desc, &instance->buffer, nullptr);
    if (is3D)
        desc->dwFlags &= ~(DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE);
    if (m_SoftwareBuffers)
    {
        desc->dwFlags &= ~DSBCAPS_LOCSOFTWARE;
        desc->dwFlags |= DSBCAPS_STATIC;
    }
    if (FAILED(result))
    {
        instance->buffer = nullptr;
        return Fail(kSoundErrBuffer, static_cast<u32>(result));
    }
    if (is3D && !QueryInstanceInterfaces(instance))
    {
        instance->buffer->Release();
        instance->buffer = nullptr;
        return false;
    }
    if (type & kSoundTypeNotify)
        instance->flags |= kInstanceNotify;
    if (type & kSoundTypeEmulated)
        instance->flags |= kInstanceEmulated3D;
    instance->duplicate = false;
    // Counted only now, so a failed creation adds nothing. ReleaseInstance takes the size off
    // again.
    AddBufferMemory(desc->dwBufferBytes);
    return true;
}

// For a description that the caller supplies; its flags may differ afterwards, as
// CreateBufferWithFlags edits them in place.
bool SoundManager::CreateInstanceBuffer(DSBUFFERDESC* desc, SoundBufferRecord* instance, u32 type)
{
    ClearError();
    if (!desc)
        return Fail(kSoundErrArgument, 1);
    if (!ValidInstance(instance))
        return Fail(kSoundErrArgument, 2);
    if (!ExactlyOneKind(type))
        return Fail(kSoundErrArgument, 3);
    if (!m_DirectSound)
        return Fail(kSoundErrNotOpen, 0);
    return CreateBufferWithFlags(desc, instance, type);
}

// Uses the sound's own description but does not tie the instance to the sound; TakeReadyInstance
// does that when it lists the record.
bool SoundManager::CreateSoundBuffer(SoundRecord* sound, SoundBufferRecord* instance, u32 type)
{
    if (!m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    if (!ValidSound(sound))
        return Fail(kSoundErrArgument, 1);
    if (!ValidInstance(instance))
        return Fail(kSoundErrArgument, 2);
    if (!ExactlyOneKind(type))
        return Fail(kSoundErrArgument, 3);
    return CreateBufferWithFlags(&sound->desc, instance, type);
}

// A lost buffer is restored and locked once more. Restore brings back the memory but not the
// samples, so the caller has to write the range it locked. After a success, Unlock must follow
// with the same pointers.
bool SoundManager::LockBuffer(SoundBufferRecord* instance, u32 offset, u32 bytes, void** p1, DWORD* n1, void** p2,
                              DWORD* n2)
{
    HRESULT result = instance->buffer->Lock(offset, bytes, p1, n1, p2, n2, 0);
    if (result == DSERR_BUFFERLOST)
    {
        result = instance->buffer->Restore();
        if (FAILED(result))
            return Fail(kSoundErrLost, static_cast<u32>(result));
        result = instance->buffer->Lock(offset, bytes, p1, n1, p2, n2, 0);
        if (FAILED(result))
            return Fail(kSoundErrLost, static_cast<u32>(result));
    }
    else if (FAILED(result))
        return Fail(kSoundErrLock, static_cast<u32>(result));
    return true;
}

bool SoundManager::WriteInstance(SoundBufferRecord* instance, u32 offset, u32 bytes, const void* source)
{
    if (!m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    if (!ValidInstance(instance) || !instance->buffer)
        return Fail(kSoundErrArgument, 1);
    if (!source)
        return Fail(kSoundErrArgument, 4);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (!LockBuffer(instance, offset, bytes, &p1, &n1, &p2, &n2))
        return false;
    // A lock that runs past the end of the buffer comes back in two parts. With 1000 bytes, offset
    // 800 and 300 to write, n1 is 200 and n2 is 100, and the second copy starts 200 bytes into the
    // source.
    std::memcpy(p1, source, n1);
    if (p2 && n2)
        std::memcpy(p2, static_cast<const u8*>(source) + n1, n2);
    const HRESULT result = instance->buffer->Unlock(p1, n1, p2, n2);
    if (FAILED(result))
        return Fail(kSoundErrUnlock, static_cast<u32>(result));
    return true;
}

bool SoundManager::FillInstanceFromCallback(SoundBufferRecord* instance, SoundFillProc fill, u32 bytes,
                                            const void* source, void* user)
{
    if (!m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    if (!ValidInstance(instance) || !instance->buffer)
        return Fail(kSoundErrArgument, 1);
    if (!fill)
        return Fail(kSoundErrArgument, 2);
    if (!source)
        return Fail(kSoundErrArgument, 4);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (!LockBuffer(instance, 0, bytes, &p1, &n1, &p2, &n2))
        return false;
    // The callback writes straight into the locked memory. The lock starts at 0 and covers the
    // sound's whole size, so a single part is expected, and only that one is passed on.
    fill(p1, source, n1, user);
    if (p2)
        Trace("Problem : should not have two buffers portions");
    const HRESULT result = instance->buffer->Unlock(p1, n1, p2, n2);
    if (FAILED(result))
        return Fail(kSoundErrUnlock, static_cast<u32>(result));
    return true;
}

// Sounds with kSoundUserFill go through their callback, deferred ones are read for this fill
// alone, and the others are copied from the samples kept since the load.
bool SoundManager::FillInstance(SoundBufferRecord* instance, SoundRecord* sound)
{
    if (!m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    if (!ValidInstance(instance))
        return Fail(kSoundErrArgument, 1);
    if (!ValidSound(sound))
        return Fail(kSoundErrArgument, 2);
    if (sound->flags & kSoundUserFill)
        return FillInstanceFromCallback(instance, sound->fill, sound->desc.dwBufferBytes, sound->data, sound->user);
    const bool deferred = (sound->flags & kSoundDeferred) != 0;
    if (deferred)
        LoadSoundData(sound, true); // a failed read leaves no samples: the write below refuses them
    const bool written = WriteInstance(instance, 0, sound->desc.dwBufferBytes, sound->data);
    if (deferred)
    {
        // Has to happen here, because UnloadSound does not free the samples of a deferred sound.
        std::free(sound->data);
        sound->data = nullptr;
    }
    return written;
}

// Empties the record but neither deletes it nor takes it off the list. Null fields are skipped, so
// a half-made instance can be passed in, and an emptied record can be given a new buffer.
bool SoundManager::ReleaseInstance(SoundBufferRecord* instance)
{
    if (!m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    if (!ValidInstance(instance))
        return Fail(kSoundErrArgument, 1);
    // The size is asked of the buffer itself, so this works for a record that has no sound any
    // more. Duplicates were not counted and are left out.
    if (instance->buffer && !instance->duplicate)
    {
        DSBCAPS caps{};
        caps.dwSize = sizeof caps;
        if (SUCCEEDED(instance->buffer->GetCaps(&caps)))
            AddBufferMemory(-static_cast<i64>(caps.dwBufferBytes));
    }
    if (instance->propertySet)
        instance->propertySet->Release();
    instance->propertySet = nullptr;
    if (instance->buffer3D)
        instance->buffer3D->Release();
    instance->buffer3D = nullptr;
    // The service is ended while the events and the buffer still exist, since both are let go
    // right after.
    if (instance->serviceActive)
        EndService(instance);
    if (instance->doneEvent)
        CloseHandle(instance->doneEvent);
    if (instance->stopEvent)
        CloseHandle(instance->stopEvent);
    instance->doneEvent = nullptr;
    instance->stopEvent = nullptr;
    // Drops the notify, emulated, paused and reserved bits, so that a recycled record does not
    // carry them into its next sound.
    instance->flags = 0;
    if (instance->buffer)
        instance->buffer->Release();
    instance->buffer = nullptr;
    instance->duplicate = false;
    return true;
}

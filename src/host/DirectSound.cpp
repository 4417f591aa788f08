/*
 * Implements the DirectSound interfaces on top of a host sound device and its mixer.
 * DirectSoundCreate picks and acquires a device and wraps it in an object, which makes buffers
 * once a cooperative level is set. A secondary buffer registers a voice with the mixer and changes
 * it under the mixer's lock; the primary buffer holds no samples, only a reported format and
 * access to the mixer's listener. 3D settings exist twice, as last set and as applied, and
 * deferred ones wait for CommitDeferredSettings. Many calls first ask the device's Fault, which
 * can make them fail before they change anything.
 */
#include "host/DirectSound.h"
#include "host/SoundMixer.h"

#include "host/HeldBytes.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

// QueryInterface compares these ids whole, so a single changed digit would make the query answer
// E_NOINTERFACE.
const IID IID_IDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IDirectSound3DListener = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IDirectSoundNotify = {0xB0210783, 0x89CD, 0x11D0, {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};
const IID IID_IKsPropertySet = {0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};
const GUID DS3DALG_DEFAULT = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace
{
// Null means that the real system is used. The pointer is not owned, so a system set here must
// stay alive until it is replaced.
CHostSoundSystem* s_System = nullptr;

// Accepts mono or stereo PCM of 8 or 16 bits whose block size agrees with the other fields: 16-bit
// stereo needs nBlockAlign 2 * 16 / 8 = 4. Null is refused. nAvgBytesPerSec is not compared, so
// code that relies on it has to work it out itself.
bool ValidPcm(const WAVEFORMATEX* f)
{
    return f && f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
           (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && f->nSamplesPerSec >= DSBFREQUENCY_MIN &&
           f->nSamplesPerSec <= DSBFREQUENCY_MAX && f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

// Fields not named here stay zero, among them position and velocity. Cones of 360 degrees cover
// all directions, so the orientation has no effect until the angles are narrowed.
DS3DBUFFER Default3D()
{
    DS3DBUFFER p{};
    p.dwSize = sizeof(DS3DBUFFER);
    p.dwInsideConeAngle = 360;
    p.dwOutsideConeAngle = 360;
    p.vConeOrientation = {0.0f, 0.0f, 1.0f};
    p.flMinDistance = 1.0f;
    p.flMaxDistance = 1000000000.0f;
    p.dwMode = DS3DMODE_NORMAL;
    return p;
}

// The 3D settings of a buffer or of the listener: what was set last (and is
// read back), what is applied, and whether a deferred change waits.
template <typename S, typename T>
HRESULT GetLatest(CSoundMixer& mixer, const S& latest, T* out, T S::*field)
{
    if (!out)
        return DSERR_INVALIDPARAM;
    // A value such as a vector spans several words; the lock keeps a reader from seeing half of
    // another thread's change.
    std::lock_guard guard(mixer.Lock());
    *out = latest.*field;
    return DS_OK;
}

// Runs the change on the latest settings and, if it is immediate, on the applied ones too. A
// deferred position followed by an immediate velocity leaves both in latest but only the velocity
// in applied, so the position still waits. Since the change may run twice, it should write just
// its own fields and give the same result both times.
template <typename S, typename F>
HRESULT ChangeSettings(CSoundMixer& mixer, S& latest, S& applied, bool& pending, F change, DWORD apply)
{
    if (apply > DS3D_DEFERRED)
        return DSERR_INVALIDPARAM;
    std::lock_guard guard(mixer.Lock());
    change(latest);
    if (apply == DS3D_IMMEDIATE)
        change(applied);
    else
        pending = true;
    return DS_OK;
}

// With no output structure this is a size query and needs written. Otherwise a short size cuts the
// copy instead of failing: with room for 14 bytes, 14 of the 18 are copied and reported.
HRESULT CopyFormat(const WAVEFORMATEX& format, WAVEFORMATEX* out, DWORD size, DWORD* written)
{
    if (!out)
    {
        if (!written)
            return DSERR_INVALIDPARAM;
        *written = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    const DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
    std::memcpy(out, &format, n);
    if (written)
        *written = n;
    return DS_OK;
}

class CDirectSoundObject;

// A secondary buffer with its 3D, notification and property-set interfaces:
// one object, one reference count.
class CSecondaryBuffer final : public IDirectSoundBuffer,
                               public IDirectSound3DBuffer,
                               public IDirectSoundNotify,
                               public IKsPropertySet
{
public:
    CSecondaryBuffer(CHostSoundDevice& device, std::shared_ptr<std::vector<u8>> data, const WAVEFORMATEX& format,
                     DWORD flags)
        : m_Device(device), m_Mixer(device.Mixer())
    {
        m_Voice.data = std::move(data);
        m_Voice.format = format;
        // Only the plain structure is kept, without extra format bytes behind it, so the count of
        // such bytes must be 0.
        m_Voice.format.cbSize = 0;
        m_Voice.flags = flags;
        m_Voice.params = Default3D();
        // The getters read the deferred copy, so it must hold the defaults from the start and not
        // only after the first change.
        m_Voice.deferred = m_Voice.params;
        // Comes last, when the voice is filled in, because the mixer can use it from here on. It
        // gets the voice's address, so the object must stay in place until Release removes the
        // voice.
        m_Mixer.Add(&m_Voice);
    }

    // The copy shares the sample bytes through the shared pointer, so data written through either
    // buffer reaches both. Volume, pan, frequency and 3D settings are copied and then go separate
    // ways; the play position and the notifications are not taken over.
    CSecondaryBuffer* Duplicate()
    {
        std::lock_guard guard(m_Mixer.Lock());
        auto* copy = new CSecondaryBuffer(m_Device, m_Voice.data, m_Voice.format, m_Voice.flags);
        copy->m_Voice.volume = m_Voice.volume;
        copy->m_Voice.pan = m_Voice.pan;
        copy->m_Voice.frequency = m_Voice.frequency;
        copy->m_Voice.params = m_Voice.params;
        copy->m_Voice.deferred = m_Voice.deferred;
        return copy;
    }

    // Which interfaces are offered depends on the flags the buffer was created with. Each cast
    // picks a different base part of the same object, so the pointers can differ while they share
    // one reference count. A failure leaves *object null and the count untouched.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer)
            *object = static_cast<IDirectSoundBuffer*>(this);
        else if (iid == IID_IDirectSound3DBuffer && (m_Voice.flags & DSBCAPS_CTRL3D))
        {
            if (const HRESULT fault = m_Device.Fault(ESoundCall::Query3DBuffer); FAILED(fault))
                return fault;
            *object = static_cast<IDirectSound3DBuffer*>(this);
        }
        else if (iid == IID_IDirectSoundNotify && (m_Voice.flags & DSBCAPS_CTRLPOSITIONNOTIFY))
        {
            if (const HRESULT fault = m_Device.Fault(ESoundCall::QueryNotify); FAILED(fault))
                return fault;
            *object = static_cast<IDirectSoundNotify*>(this);
        }
        else if (iid == IID_IKsPropertySet && (m_Voice.flags & DSBCAPS_CTRL3D))
        {
            if (const HRESULT fault = m_Device.Fault(ESoundCall::QueryPropertySet); FAILED(fault))
                return fault;
            *object = static_cast<IKsPropertySet*>(this);
        }
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    u32 AddRef() override { return ++m_References; }
    u32 Release() override
    {
        // The result of the atomic decrement is kept and tested; reading the counter again could
        // let two threads both see 0.
        const u32 count = --m_References;
        if (count == 0)
        {
            // The mixer has to let go of the voice before the memory that holds it is freed.
            m_Mixer.Remove(&m_Voice);
            delete this;
        }
        return count;
    }

    // IDirectSoundBuffer
    HRESULT GetCaps(DSBCAPS* caps) override
    {
        if (!caps || caps->dwSize != sizeof(DSBCAPS))
            return DSERR_INVALIDPARAM;
        std::lock_guard guard(m_Mixer.Lock());
        // A buffer that did not ask for software mixing reports itself as placed in hardware.
        caps->dwFlags = m_Voice.flags | ((m_Voice.flags & DSBCAPS_LOCSOFTWARE) ? 0 : DSBCAPS_LOCHARDWARE);
        caps->dwBufferBytes = m_Voice.Bytes();
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override
    {
        if (const HRESULT fault = m_Device.Fault(ESoundCall::GetPosition); FAILED(fault))
            return fault;
        std::lock_guard guard(m_Mixer.Lock());
        // Both cursors come from one reading under the lock, so the write cursor belongs to the
        // play cursor returned with it.
        const DWORD cursor = m_Voice.PlayCursor();
        if (play)
            *play = cursor;
        if (write)
            *write = WriteCursor(cursor);
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override
    {
        return CopyFormat(m_Voice.format, format, size, written);
    }
    HRESULT GetVolume(LONG* volume) override
    {
        if (!volume)
            return DSERR_INVALIDPARAM;
        if (!(m_Voice.flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        *volume = m_Voice.volume;
        return DS_OK;
    }
    HRESULT GetPan(LONG* pan) override
    {
        if (!pan)
            return DSERR_INVALIDPARAM;
        if (!(m_Voice.flags & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        *pan = m_Voice.pan;
        return DS_OK;
    }
    HRESULT GetFrequency(DWORD* frequency) override
    {
        if (!frequency)
            return DSERR_INVALIDPARAM;
        // A stored 0 stands for the format's own rate: after SetFrequency(0), a 22050 Hz buffer
        // answers 22050 and not 0.
        if (!(m_Voice.flags & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        *frequency = m_Voice.frequency ? m_Voice.frequency : m_Voice.format.nSamplesPerSec;
        return DS_OK;
    }
    HRESULT GetStatus(DWORD* status) override
    {
        if (!status)
            return DSERR_INVALIDPARAM;
        if (const HRESULT fault = m_Device.Fault(ESoundCall::GetStatus); FAILED(fault))
            return fault;
        // Looping is reported only together with playing, so a stopped buffer does not show the
        // flag left from its last Play.
        std::lock_guard guard(m_Mixer.Lock());
        *status = (m_Voice.playing ? DSBSTATUS_PLAYING : 0) | (m_Voice.playing && m_Voice.looping ? DSBSTATUS_LOOPING : 0) |
                  (m_Voice.lost ? DSBSTATUS_BUFFERLOST : 0);
        return DS_OK;
    }
    HRESULT Initialize(IDirectSound*, const DSBUFFERDESC*) override { return DSERR_ALREADYINITIALIZED; }
    // Hands out a private copy of the range, which may wrap past the end; the buffer itself
    // changes only in Unlock. In a buffer of 1000 bytes, 300 bytes from offset 900 give a first
    // part of 100 bytes and a second of 200 that belongs at offset 0.
    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                 DWORD flags) override
    {
        if (!part1 || !bytes1)
            return DSERR_INVALIDPARAM;
        std::lock_guard guard(m_Mixer.Lock());
        if (const HRESULT fault = m_Device.Fault(ESoundCall::Lock); FAILED(fault))
            return fault;
        if (m_Voice.lost)
            return DSERR_BUFFERLOST;
        const DWORD size = m_Voice.Bytes();
        // The flags replace the caller's numbers and can be combined: the whole buffer starting at
        // the write cursor usually comes back in two parts.
        if (flags & DSBLOCK_FROMWRITECURSOR)
            offset = WriteCursor(m_Voice.PlayCursor());
        if (flags & DSBLOCK_ENTIREBUFFER)
            bytes = size;
        // Refusing an offset at or past the end also keeps size - offset below from wrapping, and
        // it rejects an empty buffer.
        if (offset >= size || bytes == 0 || bytes > size)
            return DSERR_INVALIDPARAM;
        const DWORD first = std::min(bytes, size - offset);
        const DWORD second = bytes - first;
        // A caller that gave no place for the second part could not fill it, so a wrapping range
        // is refused before anything is staged.
        if (second && (!part2 || !bytes2))
            return DSERR_INVALIDPARAM;
        Staging staging;
        staging.offset = offset;
        staging.first = first;
        staging.second = second;
        // The non-throwing form turns a failed allocation into a result code, as callers of this
        // interface expect no exception.
        staging.bytes.reset(new (std::nothrow) u8[bytes]);
        if (!staging.bytes)
            return DSERR_OUTOFMEMORY;
        // The copy starts with the current samples, so a caller that writes only some bytes but
        // unlocks them all leaves the rest as it was.
        std::memcpy(staging.bytes.get(), m_Voice.data->data() + offset, first);
        if (second)
            std::memcpy(staging.bytes.get() + first, m_Voice.data->data(), second);
        *part1 = staging.bytes.get();
        *bytes1 = first;
        if (part2)
            *part2 = second ? staging.bytes.get() + first : nullptr;
        if (bytes2)
            *bytes2 = second;
        // Moving the entry moves only the owner of the block. The pointers given to the caller
        // stay valid even when the vector grows for another lock.
        m_Locks.push_back(std::move(staging));
        return DS_OK;
    }
    HRESULT Play(DWORD, DWORD, DWORD flags) override
    {
        std::lock_guard guard(m_Mixer.Lock());
        if (const HRESULT fault = m_Device.Fault(ESoundCall::Play); FAILED(fault))
            return fault;
        if (m_Voice.lost)
            return DSERR_BUFFERLOST;
        // The position is left alone: Play goes on from where the cursor stands, and on a playing
        // buffer it just changes the looping choice.
        m_Voice.playing = true;
        m_Voice.looping = (flags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD position) override
    {
        std::lock_guard guard(m_Mixer.Lock());
        if (const HRESULT fault = m_Device.Fault(ESoundCall::SetPosition); FAILED(fault))
            return fault;
        if (position >= m_Voice.Bytes())
            return DSERR_INVALIDPARAM;
        // The upper 32 bits hold the frame number and the lower ones a fraction, which starts at
        // 0. A position inside a frame is rounded down: byte 1001 with 4-byte frames becomes frame
        // 250, that is byte 1000.
        m_Voice.position = static_cast<u64>(position / m_Voice.format.nBlockAlign) << 32;
        return DS_OK;
    }
    HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }
    HRESULT SetVolume(LONG volume) override
    {
        if (const HRESULT fault = m_Device.Fault(ESoundCall::SetVolume); FAILED(fault))
            return fault;
        if (!(m_Voice.flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        // Values outside the range are refused, not clamped, and the old volume stays in force.
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        std::lock_guard guard(m_Mixer.Lock());
        m_Voice.volume = volume;
        return DS_OK;
    }
    HRESULT SetPan(LONG pan) override
    {
        if (const HRESULT fault = m_Device.Fault(ESoundCall::SetPan); FAILED(fault))
            return fault;
        if (!(m_Voice.flags & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
            return DSERR_INVALIDPARAM;
        std::lock_guard guard(m_Mixer.Lock());
        m_Voice.pan = pan;
        return DS_OK;
    }
    HRESULT SetFrequency(DWORD frequency) override
    {
        if (const HRESULT fault = m_Device.Fault(ESoundCall::SetFrequency); FAILED(fault))
            return fault;
        if (!(m_Voice.flags & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        // 0 is let through although it lies below the minimum, because it selects the format's own
        // rate.
        if (frequency != 0 && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
            return DSERR_INVALIDPARAM;
        std::lock_guard guard(m_Mixer.Lock());
        m_Voice.frequency = frequency;
        return DS_OK;
    }
    HRESULT Stop() override
    {
        if (const HRESULT fault = m_Device.Fault(ESoundCall::Stop); FAILED(fault))
            return fault;
        std::lock_guard guard(m_Mixer.Lock());
        CSoundMixer::StopVoice(m_Voice);
        return DS_OK;
    }
    HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override
    {
        std::lock_guard guard(m_Mixer.Lock());
        if (const HRESULT fault = m_Device.Fault(ESoundCall::Unlock); FAILED(fault))
            return fault;
        // The lock is recognised by the address that Lock returned as its first part, so the
        // caller must pass back that very pointer. Null is refused below even if an entry could
        // match it.
        auto found = std::find_if(m_Locks.begin(), m_Locks.end(),
                                  [&](const Staging& s) { return s.bytes.get() == part1; });
        if (!part1 || found == m_Locks.end())
            return DSERR_INVALIDPARAM;
        // Only what the caller says it wrote is copied in; a buffer lost
        // meanwhile keeps nothing.
        if (!m_Voice.lost)
        {
            // The caller's count is capped by the locked length, so a too large number cannot
            // write past the range. After a lock of 100 and 200 bytes, unlocking with 100 and 50
            // copies 100 bytes at the offset and 50 at the start of the buffer.
            std::memcpy(m_Voice.data->data() + found->offset, found->bytes.get(), std::min(bytes1, found->first));
            if (part2 && found->second && part2 == found->bytes.get() + found->first)
                std::memcpy(m_Voice.data->data(), part2, std::min(bytes2, found->second));
        }
        // Frees the staging block, also for a lost buffer. The caller's pointers are dead from
        // here on, and a second Unlock with them answers DSERR_INVALIDPARAM.
        m_Locks.erase(found);
        return DS_OK;
    }
    HRESULT Restore() override
    {
        std::lock_guard guard(m_Mixer.Lock());
        if (m_Voice.lost)
        {
            // Restored memory holds silence, not the old sound, so the program has to fill it
            // again. Silence is 0x80 for 8-bit samples, which are unsigned, and 0 for 16-bit ones.
            std::fill(m_Voice.data->begin(), m_Voice.data->end(), m_Voice.format.wBitsPerSample == 8 ? 0x80 : 0);
            m_Voice.lost = false;
        }
        return DS_OK;
    }

    // IDirectSound3DBuffer
    HRESULT GetAllParameters(DS3DBUFFER* p) override
    {
        // The caller must set dwSize before the call even though the structure is only filled in.
        if (!p || p->dwSize != sizeof(DS3DBUFFER))
            return DSERR_INVALIDPARAM;
        std::lock_guard guard(m_Mixer.Lock());
        *p = m_Voice.deferred;
        return DS_OK;
    }
    HRESULT GetConeAngles(DWORD* inside, DWORD* outside) override
    {
        std::lock_guard guard(m_Mixer.Lock());
        if (inside)
            *inside = m_Voice.deferred.dwInsideConeAngle;
        if (outside)
            *outside = m_Voice.deferred.dwOutsideConeAngle;
        // Either angle may be left out, but asking for neither is an error.
        return inside || outside ? DS_OK : DSERR_INVALIDPARAM;
    }
    HRESULT GetConeOrientation(D3DVECTOR* v) override { return Get(v, &DS3DBUFFER::vConeOrientation); }
    HRESULT GetConeOutsideVolume(LONG* v) override { return Get(v, &DS3DBUFFER::lConeOutsideVolume); }
    HRESULT GetMaxDistance(float* v) override { return Get(v, &DS3DBUFFER::flMaxDistance); }
    HRESULT GetMinDistance(float* v) override { return Get(v, &DS3DBUFFER::flMinDistance); }
    HRESULT GetMode(DWORD* v) override { return Get(v, &DS3DBUFFER::dwMode); }
    HRESULT GetPosition(D3DVECTOR* v) override { return Get(v, &DS3DBUFFER::vPosition); }
    HRESULT GetVelocity(D3DVECTOR* v) override { return Get(v, &DS3DBUFFER::vVelocity); }
    HRESULT SetAllParameters(const DS3DBUFFER* p, DWORD apply) override
    {
        if (!p || p->dwSize != sizeof(DS3DBUFFER) || p->dwMode > DS3DMODE_DISABLE)
            return DSERR_INVALIDPARAM;
        return Change([&](DS3DBUFFER& b) { b = *p; }, apply);
    }
    HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply) override
    {
        // The inner cone may be as wide as the outer one but not wider: 90 within 180 passes, 180
        // within 90 is refused.
        if (inside > 360 || outside > 360 || inside > outside)
            return DSERR_INVALIDPARAM;
        return Change([&](DS3DBUFFER& b) { b.dwInsideConeAngle = inside, b.dwOutsideConeAngle = outside; }, apply);
    }
    HRESULT SetConeOrientation(float x, float y, float z, DWORD apply) override
    {
        return Change([&](DS3DBUFFER& b) { b.vConeOrientation = {x, y, z}; }, apply);
    }
    HRESULT SetConeOutsideVolume(LONG volume, DWORD apply) override
    {
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        return Change([&](DS3DBUFFER& b) { b.lConeOutsideVolume = volume; }, apply);
    }
    HRESULT SetMaxDistance(float d, DWORD apply) override
    {
        return Change([&](DS3DBUFFER& b) { b.flMaxDistance = d; }, apply);
    }
    HRESULT SetMinDistance(float d, DWORD apply) override
    {
        return Change([&](DS3DBUFFER& b) { b.flMinDistance = d; }, apply);
    }
    HRESULT SetMode(DWORD mode, DWORD apply) override
    {
        if (mode > DS3DMODE_DISABLE)
            return DSERR_INVALIDPARAM;
        return Change([&](DS3DBUFFER& b) { b.dwMode = mode; }, apply);
    }
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override
    {
        return Change([&](DS3DBUFFER& b) { b.vPosition = {x, y, z}; }, apply);
    }
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override
    {
        return Change([&](DS3DBUFFER& b) { b.vVelocity = {x, y, z}; }, apply);
    }

    // IDirectSoundNotify
    HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override
    {
        if (const HRESULT fault = m_Device.Fault(ESoundCall::SetNotify); FAILED(fault))
            return fault;
        if (count && !positions)
            return DSERR_INVALIDPARAM;
        std::lock_guard guard(m_Mixer.Lock());
        // The list can be replaced only while the buffer is stopped.
        if (m_Voice.playing)
            return DSERR_INVALIDCALL;
        // All offsets are checked before the list is touched, so one bad entry leaves the earlier
        // notifications in place. The stop marker is not a byte offset and is exempt from the
        // range. A count of 0 clears the list.
        for (DWORD i = 0; i < count; ++i)
            if (positions[i].dwOffset != DSBPN_OFFSETSTOP && positions[i].dwOffset >= m_Voice.Bytes())
                return DSERR_INVALIDPARAM;
        m_Voice.notify.assign(positions, positions + count);
        return DS_OK;
    }

    // IKsPropertySet
    HRESULT Get(REFGUID set, ULONG id, void*, ULONG, void* data, ULONG bytes, ULONG* returned) override
    {
        // Property sets are handled by the device, not by the voice; the instance data is ignored
        // here and in Set.
        return m_Device.PropertyGet(set, id, data, bytes, returned);
    }
    HRESULT Set(REFGUID set, ULONG id, void*, ULONG, void* data, ULONG bytes) override
    {
        return m_Device.PropertySet(set, id, data, bytes);
    }
    HRESULT QuerySupport(REFGUID set, ULONG id, ULONG* support) override
    {
        return m_Device.PropertyQuery(set, id, support);
    }

private:
    // One open lock. The block holds both parts back to back: first bytes that belong at offset,
    // then second bytes that belong at the start of the buffer; second is 0 if the range did not
    // wrap.
    struct Staging
    {
        DWORD offset = 0, first = 0, second = 0;
        std::unique_ptr<u8[]> bytes;
    };

    DWORD WriteCursor(DWORD play) const
    {
        // The mixer reads ahead of the play cursor by about 15 ms.
        if (!m_Voice.playing || m_Voice.Bytes() == 0)
            return play;
        // The lead is counted in whole frames before it is turned into bytes, so the cursor cannot
        // fall inside a frame. At 22050 Hz with 2-byte frames it is 330 frames or 660 bytes; from
        // play cursor 500 in a buffer of 1000 bytes, the write cursor wraps to 160.
        const DWORD lead = (m_Voice.format.nSamplesPerSec * 15 / 1000) * m_Voice.format.nBlockAlign;
        return static_cast<DWORD>((static_cast<u64>(play) + lead) % m_Voice.Bytes());
    }
    // Reads the last value set, even if it is deferred and not yet applied.
    template <typename T>
    HRESULT Get(T* out, T DS3DBUFFER::*field)
    {
        return GetLatest(m_Mixer, m_Voice.deferred, out, field);
    }
    // Gives ChangeSettings this voice's pair of settings and its own pending flag, so a deferred
    // change here marks no other voice.
    template <typename F>
    HRESULT Change(F change, DWORD apply)
    {
        return ChangeSettings(m_Mixer, m_Voice.deferred, m_Voice.params, m_Voice.hasDeferred, change, apply);
    }

    CHostSoundDevice& m_Device;
    CSoundMixer& m_Mixer;
    CMixVoice m_Voice;
    // Several locks can be open at once and may be unlocked in a different order.
    std::vector<Staging> m_Locks;
    // Starts at 1 for the creator, so a new buffer is returned without an extra AddRef.
    std::atomic<u32> m_References{1};
};

// The primary buffer: the device's output format and, with 3D control, the
// listener.
class CPrimaryBuffer final : public IDirectSoundBuffer, public IDirectSound3DListener
{
public:
    CPrimaryBuffer(CHostSoundDevice& device, DWORD flags, const DWORD* level)
        : m_Device(device), m_Mixer(device.Mixer()), m_Flags(flags), m_Level(level)
    {
        // Reports 8-bit stereo at 22050 Hz until SetFormat changes it: 2 bytes a frame and 22050 *
        // 2 = 44100 bytes a second.
        m_Format = {WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 8, 0};
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // The listener is offered only if the buffer was created with 3D control.
        if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer)
            *object = static_cast<IDirectSoundBuffer*>(this);
        else if (iid == IID_IDirectSound3DListener && (m_Flags & DSBCAPS_CTRL3D))
        {
            if (const HRESULT fault = m_Device.Fault(ESoundCall::QueryListener); FAILED(fault))
                return fault;
            *object = static_cast<IDirectSound3DListener*>(this);
        }
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    u32 AddRef() override { return ++m_References; }
    u32 Release() override
    {
        const u32 count = --m_References;
        // There is no voice to take out of the mixer here. The listener's settings live in the
        // mixer and outlast this buffer.
        if (count == 0)
            delete this;
        return count;
    }

    HRESULT GetCaps(DSBCAPS* caps) override
    {
        if (!caps || caps->dwSize != sizeof(DSBCAPS))
            return DSERR_INVALIDPARAM;
        caps->dwFlags = m_Flags | DSBCAPS_LOCHARDWARE;
        // The size given is a tenth of a second of the reported format, 4410 bytes for the initial
        // one.
        caps->dwBufferBytes = m_Format.nAvgBytesPerSec / 10;
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override
    {
        // With no samples of its own the buffer has no moving cursor; both positions read as 0.
        if (play)
            *play = 0;
        if (write)
            *write = 0;
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override
    {
        return CopyFormat(m_Format, format, size, written);
    }
    HRESULT GetVolume(LONG* volume) override
    {
        if (!volume)
            return DSERR_INVALIDPARAM;
        *volume = m_Volume;
        return DS_OK;
    }
    HRESULT GetPan(LONG* pan) override
    {
        if (!pan)
            return DSERR_INVALIDPARAM;
        *pan = 0;
        return DS_OK;
    }
    HRESULT GetFrequency(DWORD*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetStatus(DWORD* status) override
    {
        if (!status)
            return DSERR_INVALIDPARAM;
        *status = m_Playing ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
        return DS_OK;
    }
    HRESULT Initialize(IDirectSound*, const DSBUFFERDESC*) override { return DSERR_ALREADYINITIALIZED; }
    HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_PRIOLEVELNEEDED; }
    HRESULT Play(DWORD, DWORD, DWORD flags) override
    {
        if (!(flags & DSBPLAY_LOOPING))
            return DSERR_INVALIDPARAM; // the primary buffer only plays looping
        if (const HRESULT fault = m_Device.Fault(ESoundCall::Play); FAILED(fault))
            return fault;
        m_Playing = true;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT SetFormat(const WAVEFORMATEX* format) override
    {
        // The level is read through the pointer at the time of the call, so a SetCooperativeLevel
        // made after this buffer was created counts.
        if (*m_Level < DSSCL_PRIORITY)
            return DSERR_PRIOLEVELNEEDED;
        if (const HRESULT fault = m_Device.Fault(ESoundCall::SetFormat); FAILED(fault))
            return fault;
        if (!ValidPcm(format))
            return DSERR_INVALIDPARAM;
        // The device goes on mixing at its own rate; the format is what the
        // buffer reports.
        m_Format = *format;
        // Worked out afresh, because ValidPcm does not check the caller's figure and GetCaps
        // derives the buffer size from it.
        m_Format.nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
        m_Format.cbSize = 0;
        return DS_OK;
    }
    HRESULT SetVolume(LONG volume) override
    {
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        m_Volume = volume;
        return DS_OK;
    }
    HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT Stop() override
    {
        m_Playing = false;
        return DS_OK;
    }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT Restore() override { return DS_OK; }

    // IDirectSound3DListener
    HRESULT GetAllParameters(DS3DLISTENER* p) override
    {
        if (!p || p->dwSize != sizeof(DS3DLISTENER))
            return DSERR_INVALIDPARAM;
        std::lock_guard guard(m_Mixer.Lock());
        *p = m_Mixer.deferredListener;
        return DS_OK;
    }
    HRESULT GetDistanceFactor(float* v) override { return Get(v, &DS3DLISTENER::flDistanceFactor); }
    HRESULT GetDopplerFactor(float* v) override { return Get(v, &DS3DLISTENER::flDopplerFactor); }
    HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top) override
    {
        // Both vectors are required here, unlike the cone angles of a secondary buffer, where one
        // is enough.
        if (!front || !top)
            return DSERR_INVALIDPARAM;
        std::lock_guard guard(m_Mixer.Lock());
        *front = m_Mixer.deferredListener.vOrientFront;
        *top = m_Mixer.deferredListener.vOrientTop;
        return DS_OK;
    }
    HRESULT GetPosition(D3DVECTOR* v) override { return Get(v, &DS3DLISTENER::vPosition); }
    HRESULT GetRolloffFactor(float* v) override { return Get(v, &DS3DLISTENER::flRolloffFactor); }
    HRESULT GetVelocity(D3DVECTOR* v) override { return Get(v, &DS3DLISTENER::vVelocity); }
    HRESULT SetAllParameters(const DS3DLISTENER* p, DWORD apply) override
    {
        if (!p || p->dwSize != sizeof(DS3DLISTENER))
            return DSERR_INVALIDPARAM;
        return Change([&](DS3DLISTENER& l) { l = *p; }, apply);
    }
    HRESULT SetDistanceFactor(float f, DWORD apply) override
    {
        return Change([&](DS3DLISTENER& l) { l.flDistanceFactor = f; }, apply);
    }
    HRESULT SetDopplerFactor(float f, DWORD apply) override
    {
        return Change([&](DS3DLISTENER& l) { l.flDopplerFactor = f; }, apply);
    }
    HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply) override
    {
        // Front and top go in as one change, so a reader holding the lock does not meet a new
        // front with an old top.
        return Change([&](DS3DLISTENER& l) { l.vOrientFront = {fx, fy, fz}, l.vOrientTop = {tx, ty, tz}; }, apply);
    }
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override
    {
        return Change([&](DS3DLISTENER& l) { l.vPosition = {x, y, z}; }, apply);
    }
    HRESULT SetRolloffFactor(float f, DWORD apply) override
    {
        return Change([&](DS3DLISTENER& l) { l.flRolloffFactor = f; }, apply);
    }
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override
    {
        return Change([&](DS3DLISTENER& l) { l.vVelocity = {x, y, z}; }, apply);
    }
    // Buffers have no commit of their own: deferred changes to them wait for this call just like
    // those to the listener.
    HRESULT CommitDeferredSettings() override
    {
        m_Mixer.CommitDeferred();
        return DS_OK;
    }

private:
    template <typename T>
    HRESULT Get(T* out, T DS3DLISTENER::*field)
    {
        return GetLatest(m_Mixer, m_Mixer.deferredListener, out, field);
    }
    // The listener's settings belong to the mixer, so primary buffers made on the same device read
    // and change the same ones.
    template <typename F>
    HRESULT Change(F change, DWORD apply)
    {
        return ChangeSettings(m_Mixer, m_Mixer.deferredListener, m_Mixer.listener, m_Mixer.hasDeferredListener,
                              change, apply);
    }

    CHostSoundDevice& m_Device;
    CSoundMixer& m_Mixer;
    DWORD m_Flags;
    const DWORD* m_Level;
    WAVEFORMATEX m_Format{};
    LONG m_Volume = 0;
    bool m_Playing = false;
    std::atomic<u32> m_References{1};
};

// The object a program gets from DirectSoundCreate. It is built only after the device was
// acquired, and its last Release gives the device back, so the two calls stay paired.
class CDirectSoundObject final : public IDirectSound
{
public:
    explicit CDirectSoundObject(CHostSoundDevice& device) : m_Device(device) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown || iid == IID_IDirectSound))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDirectSound*>(this);
        return S_OK;
    }
    u32 AddRef() override { return ++m_References; }
    u32 Release() override
    {
        const u32 count = --m_References;
        if (count == 0)
        {
            m_Device.Unacquire();
            delete this;
        }
        return count;
    }

    // Makes either kind of buffer. The result pointer is cleared first, so it is null after a
    // later refusal. The flags decide which rules apply: a primary buffer must come without size
    // and format, a secondary one needs both.
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* d, IDirectSoundBuffer** buffer, IUnknown* outer) override
    {
        if (!buffer)
            return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (outer)
            return DSERR_NOAGGREGATION;
        if (!d || d->dwSize != sizeof(DSBUFFERDESC))
            return DSERR_INVALIDPARAM;
        // The level is 0 until SetCooperativeLevel succeeds, so that call has to come first.
        if (m_Level == 0)
            return DSERR_PRIOLEVELNEEDED;
        if (const HRESULT fault = m_Device.Fault(ESoundCall::CreateBuffer); FAILED(fault))
            return fault;
        if (d->dwFlags & DSBCAPS_PRIMARYBUFFER)
        {
            if (d->dwBufferBytes != 0 || d->lpwfxFormat)
                return DSERR_INVALIDPARAM;
            *buffer = new CPrimaryBuffer(m_Device, d->dwFlags, &m_Level);
            return DS_OK;
        }
        const WAVEFORMATEX* f = d->lpwfxFormat;
        if (!ValidPcm(f) || d->dwBufferBytes < DSBSIZE_MIN || d->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        if ((d->dwFlags & DSBCAPS_CTRL3D) && f->nChannels != 1)
            return DSERR_INVALIDPARAM; // 3D sources are mono
        std::shared_ptr<std::vector<u8>> data;
        // The size is the program's choice, up to DSBSIZE_MAX, so running out of memory here is
        // answered with a result code.
        try
        {
            // The samples are counted in HostHeldBytes while a buffer (or
            // a duplicate) holds them.
            auto* samples = new std::vector<u8>(d->dwBufferBytes, f->wBitsPerSample == 8 ? 0x80 : 0);
            HostHoldBytes(samples->size());
            // The deleter runs when the last buffer sharing the samples is gone, and takes off the
            // same number of bytes as was added, since the vector is not resized in between.
            data = std::shared_ptr<std::vector<u8>>(samples,
                                                    [](std::vector<u8>* held)
                                                    {
                                                        HostFreeBytes(held->size());
                                                        delete held;
                                                    });
        }
        catch (const std::bad_alloc&)
        {
            return DSERR_OUTOFMEMORY;
        }
        *buffer = new CSecondaryBuffer(m_Device, std::move(data), *f, d->dwFlags);
        return DS_OK;
    }
    HRESULT GetCaps(DSCAPS* caps) override
    {
        if (!caps || caps->dwSize != sizeof(DSCAPS))
            return DSERR_INVALIDPARAM;
        if (const HRESULT fault = m_Device.Fault(ESoundCall::GetCaps); FAILED(fault))
            return fault;
        m_Device.GetCaps(*caps);
        // Written again in case the device filled the structure as a whole and changed the size
        // the caller had set.
        caps->dwSize = sizeof(DSCAPS);
        return DS_OK;
    }
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override
    {
        if (!original || !duplicate)
            return DSERR_INVALIDPARAM;
        *duplicate = nullptr;
        if (const HRESULT fault = m_Device.Fault(ESoundCall::Duplicate); FAILED(fault))
            return fault;
        // Only secondary buffers of this port can be duplicated; the primary
        // one refuses the query of its 3D buffer interface below only if 3D.
        auto* secondary = dynamic_cast<CSecondaryBuffer*>(original);
        // The cast gives null for a primary buffer, which has no voice to copy.
        if (!secondary)
            return DSERR_INVALIDCALL;
        *duplicate = secondary->Duplicate();
        return DS_OK;
    }
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override
    {
        // The lowest level accepted is above 0, so a successful call always lifts the block in
        // CreateSoundBuffer.
        if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
            return DSERR_INVALIDPARAM;
        if (const HRESULT fault = m_Device.Fault(ESoundCall::CooperativeLevel); FAILED(fault))
            return fault;
        m_Level = level;
        return DS_OK;
    }
    HRESULT Compact() override { return m_Level >= DSSCL_PRIORITY ? DS_OK : DSERR_PRIOLEVELNEEDED; }
    HRESULT GetSpeakerConfig(DWORD* config) override
    {
        if (!config)
            return DSERR_INVALIDPARAM;
        if (const HRESULT fault = m_Device.Fault(ESoundCall::SpeakerConfig); FAILED(fault))
            return fault;
        *config = m_Speakers;
        return DS_OK;
    }
    HRESULT SetSpeakerConfig(DWORD config) override
    {
        if (const HRESULT fault = m_Device.Fault(ESoundCall::SpeakerConfig); FAILED(fault))
            return fault;
        // Only the low byte, which names the speaker layout, is checked; the higher bits are
        // stored as given and read back by GetSpeakerConfig.
        if ((config & 0xFF) == 0 || (config & 0xFF) > DSSPEAKER_SURROUND)
            return DSERR_INVALIDPARAM;
        m_Speakers = config;
        return DS_OK;
    }
    HRESULT Initialize(const GUID*) override { return DSERR_ALREADYINITIALIZED; }

private:
    CHostSoundDevice& m_Device;
    DWORD m_Level = 0;
    DWORD m_Speakers = DSSPEAKER_STEREO;
    std::atomic<u32> m_References{1};
};
} // namespace

CHostSoundSystem& CreateRealHostSoundSystem(); // DirectSound.sdl.cpp

CHostSoundSystem& GetHostSoundSystem()
{
    return s_System ? *s_System : CreateRealHostSoundSystem();
}

// Returns the system in use before, which is the real one if none was set, so a caller can put it
// back later. Passing null returns to the real system.
CHostSoundSystem* SetHostSoundSystem(CHostSoundSystem* system)
{
    CHostSoundSystem* previous = &GetHostSoundSystem();
    s_System = system;
    return previous;
}

// Calls back once for each device in index order until the callback answers false; stopping early
// still counts as success.
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context)
{
    if (!callback)
        return DSERR_INVALIDPARAM;
    CHostSoundSystem& system = GetHostSoundSystem();
    const int count = system.DeviceCount();
    for (int i = 0; i < count; ++i)
    {
        CHostSoundDevice* device = system.Device(i);
        GUID guid{};
        GUID* pointer = nullptr;
        // The callback gets a pointer to a local copy, so it cannot change the device's own id and
        // must not keep the pointer. A device without an id is reported with null.
        if (const GUID* own = device->Guid())
        {
            guid = *own;
            pointer = &guid;
        }
        if (!callback(pointer, device->Description(), device->Module(), context))
            break;
    }
    return DS_OK;
}

HRESULT DirectSoundCreate(const GUID* guid, IDirectSound** sound, IUnknown* outer)
{
    if (!sound)
        return DSERR_INVALIDPARAM;
    *sound = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    CHostSoundSystem& system = GetHostSoundSystem();
    CHostSoundDevice* found = nullptr;
    for (int i = 0; i < system.DeviceCount() && !found; ++i)
    {
        CHostSoundDevice* device = system.Device(i);
        const GUID* own = device->Guid();
        // Null asks for the default device, which is the one at index 0. Otherwise the id must
        // match, and a device without one cannot be found this way.
        if (guid == nullptr ? i == 0 : (own && *own == *guid))
            found = device;
    }
    if (!found)
        return DSERR_NODRIVER;
    // Acquired before the object exists: on failure there is nothing to undo and *sound stays
    // null. On success the object's last Release does the matching Unacquire.
    if (const HRESULT result = found->Acquire(); FAILED(result))
        return result;
    *sound = new CDirectSoundObject(*found);
    return DS_OK;
}

// Capture is not offered: the answer is the same as for a machine without a recording driver, and
// the result pointer, if given, is cleared.
HRESULT DirectSoundCaptureCreate(const GUID*, IDirectSoundCapture** capture, IUnknown*)
{
    if (capture)
        *capture = nullptr;
    return DSERR_NODRIVER;
}

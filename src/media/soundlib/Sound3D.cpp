// 3D sound: the listener, the 3D parameters of a play, their emulation by
// pan and volume on 2D buffers, and the EAX reverb property sets.
#include "media/soundlib/SoundManager.h"

#include "host/SoundMixer.h"

#include <cmath>
#include <cstring>

// EAX 1.0: the listener's reverb and the buffers' reverb mix.
const GUID DSPROPSETID_EAX_ReverbProperties = {0x4A4E6FC1, 0xC341, 0x11D1, {0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID DSPROPSETID_EAXBUFFER_ReverbProperties = {0x4A4E6FC0, 0xC341, 0x11D1, {0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace
{
constexpr ULONG kReverbAll = 0;
constexpr ULONG kReverbMix = 1;
} // namespace

// Puts a neutral listener in the record: at the origin, at rest, facing +z with +y up, all factors
// 1. The listener interface pointer is not touched. Both dirty flags go up, so the next
// CommitListener treats the parameters and the reverb as changed.
void SoundManager::ResetListenerRecord()
{
    m_Listener.size = kSoundListenerTag;
    DS3DLISTENER& l = m_Listener.ds;
    l = DS3DLISTENER{};
    l.dwSize = sizeof(DS3DLISTENER);
    l.vOrientFront = {0.0f, 0.0f, 1.0f};
    l.vOrientTop = {0.0f, 1.0f, 0.0f};
    l.flDistanceFactor = 1.0f;
    l.flRolloffFactor = 1.0f;
    l.flDopplerFactor = 1.0f;
    m_Listener.reverb = EaxReverbProperties{2, 0.417f, 0.4f, 0.666f};
    m_ListenerDirty = true;
    m_ReverbDirty = true;
}

// The first failing check decides the error. The tag shows that ResetListenerRecord has filled the
// record. Emulated mode needs the interface pointer too, though CommitListener does not call it
// there.
bool SoundManager::ListenerReady()
{
    if (!m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    if (!(m_OpenFlags & kSoundOpen3D))
        return Fail(kSoundErrNot3D, 0);
    if (m_Listener.size != kSoundListenerTag || !m_Listener.listener)
        return Fail(kSoundErrNoListener, 0);
    return true;
}

// Get3DDefaults writes the tag, so a caller's block must start there, or as a copy of such a
// block, before a setter or a play accepts it.
bool SoundManager::ParamsReady(const Sound3DParams* params)
{
    if (!m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    if (!(m_OpenFlags & kSoundOpen3D))
        return Fail(kSoundErrNot3D, 0);
    if (!params || params->size != kSound3DParamsTag)
        return Fail(kSoundErrArgument, 1);
    return true;
}

// Setters only change the record and mark it; nothing reaches DirectSound until CommitListener, so
// several changes go out together. The macro returns, so it must be the last statement. A body
// with commas needs its own parentheses, as braces do not stop the preprocessor from splitting
// arguments.
#define SOUND_LISTENER_SETTER(body)                                                                                    \
    ClearError();                                                                                                      \
    if (!ListenerReady())                                                                                              \
        return false;                                                                                                  \
    body;                                                                                                              \
    m_ListenerDirty = true;                                                                                            \
    return true

bool SoundManager::SetDistanceFactor(float factor)
{
    SOUND_LISTENER_SETTER(m_Listener.ds.flDistanceFactor = factor);
}

bool SoundManager::SetRolloffFactor(float factor)
{
    SOUND_LISTENER_SETTER(m_Listener.ds.flRolloffFactor = factor);
}

bool SoundManager::SetDopplerFactor(float factor)
{
    SOUND_LISTENER_SETTER(m_Listener.ds.flDopplerFactor = factor);
}

bool SoundManager::SetListenerPosition(float x, float y, float z)
{
    SOUND_LISTENER_SETTER((m_Listener.ds.vPosition = {x, y, z}));
}

// The vector is copied first so that Convert works on the copy, not on the caller's data; the x,
// y, z form stores its numbers without Convert. A null pointer is reported before the manager's
// state is looked at.
bool SoundManager::SetListenerPositionV(const D3DVECTOR* position)
{
    if (!position)
        return Fail(kSoundErrArgument, 1);
    D3DVECTOR v = *position;
    Convert(v);
    SOUND_LISTENER_SETTER(m_Listener.ds.vPosition = v);
}

bool SoundManager::SetListenerVelocity(float x, float y, float z)
{
    SOUND_LISTENER_SETTER((m_Listener.ds.vVelocity = {x, y, z}));
}

bool SoundManager::SetListenerVelocityV(const D3DVECTOR* velocity)
{
    if (!velocity)
        return Fail(kSoundErrArgument, 1);
    D3DVECTOR v = *velocity;
    Convert(v);
    SOUND_LISTENER_SETTER(m_Listener.ds.vVelocity = v);
}

bool SoundManager::SetListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz)
{
    SOUND_LISTENER_SETTER((m_Listener.ds.vOrientFront = {fx, fy, fz}, m_Listener.ds.vOrientTop = {tx, ty, tz}));
}

bool SoundManager::SetListenerOrientationV(const D3DVECTOR* front, const D3DVECTOR* top)
{
    if (!front || !top)
        return Fail(kSoundErrArgument, 1);
    D3DVECTOR f = *front;
    D3DVECTOR t = *top;
    Convert(f);
    Convert(t);
    SOUND_LISTENER_SETTER((m_Listener.ds.vOrientFront = f, m_Listener.ds.vOrientTop = t));
}

#undef SOUND_LISTENER_SETTER

// Takes effect with the next CommitListener, like the setters. The interface pointer is carried
// across the reset, as ListenerReady fails without it.
bool SoundManager::ResetListener()
{
    ClearError();
    if (!ListenerReady())
        return false;
    IDirectSound3DListener* listener = m_Listener.listener;
    ResetListenerRecord();
    m_Listener.listener = listener;
    return true;
}

bool SoundManager::CommitListener()
{
    ClearError();
    if (!ListenerReady())
        return false;
    // Emulation recomputes the emulated instances on every commit, whatever the dirty flags say,
    // and sends neither listener parameters nor reverb to DirectSound.
    if (m_OpenFlags & kSoundOpenEmulate3D)
    {
        Emulate3DAll();
        return true;
    }
    if (m_ListenerDirty)
    {
        m_Listener.listener->SetAllParameters(&m_Listener.ds, DS3D_IMMEDIATE);
        m_ListenerDirty = false;
    }
    // Bit 0 of the caps means that support is not settled yet, bit 1 that the listener's reverb
    // set is usable. If either stands in the way, m_ReverbDirty stays up for a later commit.
    if (!(m_ReverbCaps & 1) && (m_ReverbCaps & 2) && m_ReverbDirty)
    {
        // EAX reaches the listener's reverb through a buffer's property set, so some 3D instance
        // must exist. With none, the commit still succeeds and the flag stays up, so a commit
        // after one exists sends the values.
        SoundBufferRecord* first = FindAnyInstance(kSoundType3D);
        if (first && first->propertySet)
        {
            const HRESULT result = first->propertySet->Set(DSPROPSETID_EAX_ReverbProperties, kReverbAll, nullptr, 0,
                                                           &m_Listener.reverb, sizeof(EaxReverbProperties));
            if (FAILED(result))
                return Fail(kSoundErrPropertySet, static_cast<u32>(result));
            m_ReverbDirty = false;
        }
    }
    return true;
}

// Full 360-degree cones make the source sound alike in each direction. Volume starts to fall
// beyond distance 1, and the huge maximum keeps it falling over any practical distance. Position
// and velocity start at zero.
bool SoundManager::Get3DDefaults(Sound3DParams* params)
{
    ClearError();
    if (!m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    if (!(m_OpenFlags & kSoundOpen3D))
        return Fail(kSoundErrNot3D, 0);
    if (!params)
        return Fail(kSoundErrArgument, 1);
    params->size = kSound3DParamsTag;
    DS3DBUFFER& b = params->ds;
    b = DS3DBUFFER{};
    b.dwSize = sizeof(DS3DBUFFER);
    b.dwInsideConeAngle = 360;
    b.dwOutsideConeAngle = 360;
    b.lConeOutsideVolume = 0;
    b.flMinDistance = 1.0f;
    b.flMaxDistance = 1000000000.0f;
    b.dwMode = DS3DMODE_NORMAL;
    return true;
}

// Both cones shrink to nothing along +x, so a listener off that axis is outside. The outside
// volume is still 0, meaning no attenuation, so direction is heard only once
// Set3DConeOutsideVolume or its Db form lowers it.
bool SoundManager::Get3DDefaultsDirectional(Sound3DParams* params)
{
    if (!Get3DDefaults(params))
        return false;
    params->ds.dwInsideConeAngle = 0;
    params->ds.dwOutsideConeAngle = 0;
    params->ds.vConeOrientation = {1.0f, 0.0f, 0.0f};
    return true;
}

// Changes the caller's block only; a sound already playing follows after Apply3D or one of its
// variants.
#define SOUND_PARAMS_SETTER(body)                                                                                      \
    ClearError();                                                                                                      \
    if (!ParamsReady(params))                                                                                          \
        return false;                                                                                                  \
    body;                                                                                                              \
    return true

bool SoundManager::Set3DPosition(Sound3DParams* params, float x, float y, float z)
{
    SOUND_PARAMS_SETTER((params->ds.vPosition = {x, y, z}));
}

bool SoundManager::Set3DPositionV(Sound3DParams* params, const D3DVECTOR* position)
{
    if (!position)
        return Fail(kSoundErrArgument, 2);
    D3DVECTOR v = *position;
    Convert(v);
    SOUND_PARAMS_SETTER(params->ds.vPosition = v);
}

bool SoundManager::Set3DVelocity(Sound3DParams* params, float x, float y, float z)
{
    SOUND_PARAMS_SETTER((params->ds.vVelocity = {x, y, z}));
}

bool SoundManager::Set3DVelocityV(Sound3DParams* params, const D3DVECTOR* velocity)
{
    if (!velocity)
        return Fail(kSoundErrArgument, 2);
    D3DVECTOR v = *velocity;
    Convert(v);
    SOUND_PARAMS_SETTER(params->ds.vVelocity = v);
}

bool SoundManager::Set3DConeOrientation(Sound3DParams* params, float x, float y, float z)
{
    D3DVECTOR v{x, y, z};
    Convert(v);
    SOUND_PARAMS_SETTER(params->ds.vConeOrientation = v);
}

bool SoundManager::Set3DConeOrientationV(Sound3DParams* params, const D3DVECTOR* orientation)
{
    if (!orientation)
        return Fail(kSoundErrArgument, 2);
    D3DVECTOR v = *orientation;
    Convert(v);
    SOUND_PARAMS_SETTER(params->ds.vConeOrientation = v);
}

bool SoundManager::Set3DConeAngles(Sound3DParams* params, u32 inside, u32 outside)
{
    SOUND_PARAMS_SETTER((params->ds.dwInsideConeAngle = inside, params->ds.dwOutsideConeAngle = outside));
}

// In hundredths of a decibel, 0 for no attenuation: -600 is 6 dB quieter outside the cone.
bool SoundManager::Set3DConeOutsideVolumeDb(Sound3DParams* params, i32 hundredths)
{
    SOUND_PARAMS_SETTER(params->ds.lConeOutsideVolume = hundredths);
}

bool SoundManager::Set3DConeOutsideVolume(Sound3DParams* params, int percent)
{
    SOUND_PARAMS_SETTER(params->ds.lConeOutsideVolume = PercentToVolume(0, 100, percent));
}

// Closer than this the sound grows no louder. With rolloff factor 1, DirectSound takes off about 6
// dB per doubling beyond it: a minimum of 2 gives -6 dB at distance 4.
bool SoundManager::Set3DMinDistance(Sound3DParams* params, float distance)
{
    SOUND_PARAMS_SETTER(params->ds.flMinDistance = distance);
}

bool SoundManager::Set3DMaxDistance(Sound3DParams* params, float distance)
{
    SOUND_PARAMS_SETTER(params->ds.flMaxDistance = distance);
}

bool SoundManager::Set3DMode(Sound3DParams* params, u32 mode)
{
    SOUND_PARAMS_SETTER(params->ds.dwMode = mode);
}

#undef SOUND_PARAMS_SETTER

bool SoundManager::ApplyInstance3D(SoundBufferRecord* instance, const Sound3DParams* params)
{
    ClearError();
    // A public call on a record: held like every other (re-entered by the
    // calls above that hold already).
    const CallHold hold(*this);
    if (!hold || !m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    if (!(m_OpenFlags & kSoundOpen3D))
        return Fail(kSoundErrNot3D, 0);
    if (!ValidInstance(instance))
        return Fail(kSoundErrArgument, 1);
    if (!params || params->size != kSound3DParamsTag)
        return Fail(kSoundErrArgument, 2);
    if (m_OpenFlags & kSoundOpenEmulate3D)
    {
        // The copy lets CommitListener place the instance again when the listener moves, even
        // after the caller's block is gone.
        instance->params = *params;
        Emulate3D(instance);
    }
    else if (instance->buffer3D)
        instance->buffer3D->SetAllParameters(&params->ds, DS3D_IMMEDIATE);
    return true;
}

// A handle stands for either a whole sound, with its instances, or one instance; the sound wins
// when set. The hold is taken before the handle is looked at, and ApplyInstance3D takes it again.
bool SoundManager::Apply3D(SoundHandle* handle, const Sound3DParams* params)
{
    ClearError();
    const CallHold hold(*this);
    if (!hold)
        return Fail(kSoundErrNotOpen, 0);
    if (!HandleReady(handle))
        return false;
    if (handle->sound)
        return Apply3DToSound(handle->sound, params);
    return ApplyInstance3D(handle->instance, params);
}

bool SoundManager::Apply3DToSound(SoundRecord* sound, const Sound3DParams* params)
{
    ClearError();
    if (!ValidSound(sound))
        return Fail(kSoundErrArgument, 1);
    // IsInstance3D is asked first, so for a plain 2D instance the callback answers false without
    // ApplyInstance3D being called.
    return ForEachInstanceOf(sound, [&](SoundBufferRecord* instance) {
        return IsInstance3D(instance) && ApplyInstance3D(instance, params);
    });
}

bool SoundManager::Apply3DByIndex(int index, const Sound3DParams* params)
{
    return ByIndex(index, [&](SoundBufferRecord* instance) {
        return IsInstance3D(instance) && ApplyInstance3D(instance, params);
    });
}

// Argument errors are reported before a missing 3D mode. The mode decides which kind of buffer the
// pool is asked for: a true 3D one, or a 2D one marked emulated, whose pan and volume stand in for
// the position.
bool SoundManager::PlaySound3D(SoundRecord* sound, const Sound3DParams* params, u32 flags)
{
    ClearError();
    if (!m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    if (!ValidSound(sound))
        return Fail(kSoundErrArgument, 1);
    if (!params || params->size != kSound3DParamsTag)
        return Fail(kSoundErrArgument, 2);
    if (!(m_OpenFlags & kSoundOpen3D))
        return Fail(kSoundErrNot3D, 0);
    Trace("Playing 3D sound %s", sound->name);
    const bool emulated = (m_OpenFlags & kSoundOpenEmulate3D) != 0;
    return PlayFromPool(sound, emulated ? (kSoundType2D | kSoundTypeEmulated) : kSoundType3D, flags,
                        emulated ? 0x03 : 0, params);
}

// The caller's index is zeroed before the play is tried, so a failed play does not leave an old
// value there.
bool SoundManager::PlaySound3DReserved(SoundRecord* sound, const Sound3DParams* params, u32 flags, int* index)
{
    ClearError();
    if (!index)
        return Fail(kSoundErrArgument, 4);
    *index = 0;
    // The two extra flags ask for a reserved instance addressed by index. m_LastInstance is read
    // right after the play, as a later one can replace it.
    if (!PlaySound3D(sound, params, flags | kInstanceReserved | kInstanceByIndex))
        return false;
    *index = m_LastInstance;
    return true;
}

// Turns geometry into the two controls a 2D buffer has. The listener's position and front vector
// enter, but not its top vector, velocity or factors, so setting those changes nothing here. The
// casts drop the fraction: -350.9 becomes -350.
void SoundManager::Emulate3D(SoundBufferRecord* instance)
{
    if (!ValidInstance(instance))
        return;
    const CMixPlacement placement =
        MixerPlace(m_Listener.ds.vPosition, m_Listener.ds.vOrientFront, instance->params.ds);
    const float volume = placement.volume;
    const float pan = placement.pan;
    SetInstanceVolume(instance, static_cast<int>(volume));
    SetInstancePan(instance, static_cast<int>(pan));
}

// Pointers are gathered under m_ListLock, and the volume and pan calls run after it is released,
// which keeps the lock short. Emulate3D tests each pointer with ValidInstance, as the list may
// have changed in between.
void SoundManager::Emulate3DAll()
{
    std::vector<SoundBufferRecord*> emulated;
    {
        std::lock_guard guard(m_ListLock);
        for (u32 i = 0; i < m_InstanceSlots; ++i)
            if (m_Instances[i] && (m_Instances[i]->flags & kInstanceEmulated3D))
                emulated.push_back(m_Instances[i]);
    }
    for (SoundBufferRecord* instance : emulated)
        Emulate3D(instance);
}

// Needs only an open manager, not 3D mode or a listener. The values wait in the record until
// CommitListener finds a 3D instance that can carry them.
bool SoundManager::SetReverbProperties(const EaxReverbProperties* properties)
{
    ClearError();
    if (!m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    if (!properties)
        return Fail(kSoundErrArgument, 1);
    m_Listener.reverb = *properties;
    m_ReverbDirty = true;
    return true;
}

// Same pattern as the listener setters but with the reverb's own flag, so a reverb change does not
// resend the listener's parameters, nor the reverse. Each setter changes one field, while the
// commit sends the whole structure.
#define SOUND_REVERB_SETTER(body)                                                                                      \
    ClearError();                                                                                                      \
    if (!m_Opened)                                                                                                     \
        return Fail(kSoundErrNotOpen, 0);                                                                              \
    body;                                                                                                              \
    m_ReverbDirty = true;                                                                                              \
    return true

bool SoundManager::SetReverbEnvironment(u32 environment)
{
    SOUND_REVERB_SETTER(m_Listener.reverb.environment = environment);
}

bool SoundManager::SetReverbVolume(float volume)
{
    SOUND_REVERB_SETTER(m_Listener.reverb.volume = volume);
}

bool SoundManager::SetReverbDecayTime(float seconds)
{
    SOUND_REVERB_SETTER(m_Listener.reverb.decayTime = seconds);
}

bool SoundManager::SetReverbDamping(float damping)
{
    SOUND_REVERB_SETTER(m_Listener.reverb.damping = damping);
}

#undef SOUND_REVERB_SETTER

// Apart from clearing bit 0, which marks the question as settled, this only takes support away:
// bits 1 and 2 must be set beforehand to survive. From 7, an instance whose listener set works but
// whose buffer set does not gives 6, then 2.
void SoundManager::QueryReverbSupport(SoundBufferRecord* instance)
{
    m_ReverbCaps &= ~1u;
    if (!instance || !instance->propertySet)
    {
        m_ReverbCaps &= ~6u;
        return;
    }
    // Both reading and writing must be offered; a set with only one of them counts as unusable.
    auto usable = [&](const GUID& set) {
        ULONG support = 0;
        return SUCCEEDED(instance->propertySet->QuerySupport(set, kReverbAll, &support)) &&
               (support & (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET)) ==
                   (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
    };
    if (!usable(DSPROPSETID_EAX_ReverbProperties))
        m_ReverbCaps &= ~2u;
    if (!usable(DSPROPSETID_EAXBUFFER_ReverbProperties))
        m_ReverbCaps &= ~4u;
}

// Answers -1 while support is unsettled, else how many of the two sets work, 0 to 2: caps 2 gives
// 1, caps 6 gives 2.
int SoundManager::GetReverbSupport()
{
    if (m_ReverbCaps & 1)
        return -1;
    return ((m_ReverbCaps & 2) ? 1 : 0) + ((m_ReverbCaps & 4) ? 1 : 0);
}

bool SoundManager::SetInstanceReverbMix(SoundBufferRecord* instance, float mix)
{
    ClearError();
    const CallHold hold(*this);
    if (!hold || !m_Opened)
        return Fail(kSoundErrNotOpen, 0);
    if (!ValidInstance(instance))
        return Fail(kSoundErrArgument, 1);
    // Without usable reverb this answers false but records no error of its own, so a caller can
    // tell it from a failed Set.
    if (!(m_ReverbCaps & 4) || (m_ReverbCaps & 1) || !instance->propertySet)
        return false;
    const HRESULT result = instance->propertySet->Set(DSPROPSETID_EAXBUFFER_ReverbProperties, kReverbMix, nullptr, 0,
                                                      &mix, sizeof mix);
    if (FAILED(result))
        return Fail(kSoundErrPropertySet, static_cast<u32>(result));
    return true;
}

bool SoundManager::SetSoundReverbMix(SoundRecord* sound, float mix)
{
    ClearError();
    if (!ValidSound(sound))
        return Fail(kSoundErrArgument, 1);
    // Reaches the instances the sound has now; one created later does not get the mix from this
    // call.
    return ForEachInstanceOf(sound, [&](SoundBufferRecord* instance) { return SetInstanceReverbMix(instance, mix); });
}

bool SoundManager::SetReverbMixByIndex(int index, float mix)
{
    return ByIndex(index, [&](SoundBufferRecord* instance) { return SetInstanceReverbMix(instance, mix); });
}

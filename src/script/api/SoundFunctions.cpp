// The sound functions: the sounds of the core's own sound manager, which the
// core creates and registers; the sounds of scenes, interfaces and screens
// live in their own managers and are out of reach here. Each per-sound
// function checks its texts, then its limits, then that the core has a sound
// manager, and answers -1 at the first failure without calling anything and
// without a trace; the manager traces its own failures.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "host/HeldBytes.h"
#include "media/SoundManagerEx.h"
#include "media/sound/Sound.h"
#include "media/sound/SoundDevice.h"
#include "script/Lua40.h"

#include <cstring>

namespace
{
CSoundManagerEx* Sounds()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_DefaultSoundManager : nullptr;
}

i32 Result(bool done)
{
    return done ? 0 : -1;
}

// Volumes and panning compare unsigned, so that a negative one is refused.
bool IsVolume(i32 value)
{
    return static_cast<u32>(value) <= 100;
}

// Play counts compare signed: -1 loops, below it is refused.
bool IsCount(i32 count)
{
    return count >= -1;
}

bool IsReleaseFlag(i32 flag)
{
    return flag == 0 || flag == 1;
}

// The per-sound operations that take only the name.
i32 ByName(const char* name, bool (CSoundManagerEx::*operation)(const char*))
{
    if (!name)
        return -1;
    CSoundManagerEx* sounds = Sounds();
    return sounds ? Result((sounds->*operation)(name)) : -1;
}

// The category setters pass through the core to every registered manager,
// whether or not the core has its own.
i32 SetCategory(i32 volume, void (CCore::*setter)(float))
{
    if (!IsVolume(volume))
        return -1;
    if (CCore* core = CCore::PeekInstance())
        (core->*setter)(static_cast<float>(volume));
    return 0;
}

float GetCategory(float (CSoundManagerEx::*getter)() const)
{
    CSoundManagerEx* sounds = Sounds();
    return sounds ? (sounds->*getter)() : -1.0f;
}
} // namespace

// The release flag is checked but the sound is always created to be
// released when stopped or ended: the scripts were written against that.
i32 CScriptFunction::CreateSnd(const char* name, const char* file, i32 releaseFlag, i32 category)
{
    if (!name || !file || !IsReleaseFlag(releaseFlag))
        return -1;
    CSoundManagerEx* sounds = Sounds();
    if (!sounds)
        return -1;
    // What the sound keeps counts against the scripts' memory cap while it
    // lives, by its own sizes: its decoded samples, the sound buffers made
    // for it (counted in HostHeldBytes), itself and its names. Past the cap
    // the sound goes again and the call fails as at the cap.
    const CHostHeldBytesMeter buffers;
    if (!sounds->CreateSound(name, file, category, true, true))
        return -1;
    auto found = sounds->m_Sounds.find(name);
    if (found == sounds->m_Sounds.end() || !found->second)
        return 0;
    CSound* sound = found->second;
    const SoundRecord* record = sound->GetSoundRecord();
    // Samples shared with a sound of the same file made before are that
    // sound's (its charge counts them once).
    SoundManager* library = CSoundManager::GetLibrary();
    const bool own = record->data && (!library || library->GetSampleUsers(record) <= 1);
    const size_t samples = own ? size_t{record->desc.dwBufferBytes} + 16 : 0;
    const size_t bytes = buffers.Grown() + samples +
                         sizeof(CSound) + std::strlen(name) + std::strlen(file) + 2;
    if (!Lua40Charge(CScriptFunction::GetState(), sound->m_ScriptCharge, bytes))
    {
        sounds->DestroySound(name);
        return -1;
    }
    return 0;
}

// Only the name must be given; a null file is the manager's to refuse.
i32 CScriptFunction::CreateStream(const char* name, const char* file, i32 releaseFlag, i32 category)
{
    if (!name || category < 0 || category > 2 || !IsReleaseFlag(releaseFlag))
        return -1;
    CSoundManagerEx* sounds = Sounds();
    if (!sounds || !sounds->CreateStream(name, file, category, true))
        return -1;
    // What it holds while it plays counts against the scripts' memory cap.
    auto found = sounds->m_Sounds.find(name);
    if (found != sounds->m_Sounds.end() && found->second)
        found->second->ChargeStreamFor([](CScriptMemoryCharge& charge, size_t bytes)
                                       { return Lua40Charge(CScriptFunction::GetState(), charge, bytes); });
    return 0;
}

i32 CScriptFunction::DestroySnd(const char* name)
{
    return ByName(name, &CSoundManagerEx::DestroySound);
}

i32 CScriptFunction::PlaySnd(const char* name, i32 count)
{
    if (!name || !IsCount(count))
        return -1;
    CSoundManagerEx* sounds = Sounds();
    return sounds ? Result(sounds->PlaySound(name, count, false)) : -1;
}

i32 CScriptFunction::PlaySnd3dEntity(const char* name, i32 count, const char* character, const char* part)
{
    if (!name || !character || !part || !IsCount(count))
        return -1;
    CSoundManagerEx* sounds = Sounds();
    return sounds ? Result(sounds->PlaySoundOnEntity(name, count, character, part)) : -1;
}

i32 CScriptFunction::StopSnd(const char* name)
{
    return ByName(name, &CSoundManagerEx::StopSound);
}

i32 CScriptFunction::PauseSound(const char* name)
{
    return ByName(name, &CSoundManagerEx::PauseSound);
}

i32 CScriptFunction::ResumeSnd(const char* name)
{
    return ByName(name, &CSoundManagerEx::ResumeSound);
}

// The fade time is the manager's (milliseconds), passed as it is.
i32 CScriptFunction::FadeInSnd(const char* name, i32 time, i32 startVolume, i32 endVolume, i32 count)
{
    if (!name || !IsVolume(startVolume) || !IsVolume(endVolume) || !IsCount(count))
        return -1;
    CSoundManagerEx* sounds = Sounds();
    return sounds ? Result(sounds->FadeInSound(name, time, static_cast<u32>(startVolume),
                                               static_cast<u32>(endVolume), count))
                  : -1;
}

i32 CScriptFunction::FadeOutSnd(const char* name, i32 time, i32 startVolume, i32 endVolume)
{
    if (!name || !IsVolume(startVolume) || !IsVolume(endVolume))
        return -1;
    CSoundManagerEx* sounds = Sounds();
    return sounds ? Result(sounds->FadeOutSound(name, time, static_cast<u32>(startVolume),
                                                static_cast<u32>(endVolume)))
                  : -1;
}

i32 CScriptFunction::SetVolumeSnd(const char* name, i32 volume)
{
    if (!name || !IsVolume(volume))
        return -1;
    CSoundManagerEx* sounds = Sounds();
    return sounds ? Result(sounds->SetSoundVolume(name, static_cast<u32>(volume))) : -1;
}

i32 CScriptFunction::SetFrequencySnd(const char* name, i32 frequency)
{
    if (!name || frequency < 1 || frequency > 44100)
        return -1;
    CSoundManagerEx* sounds = Sounds();
    // The unsigned overload is the frequency form (the signed one takes
    // semitones).
    return sounds ? Result(sounds->SetSoundPitch(name, static_cast<u32>(frequency))) : -1;
}

i32 CScriptFunction::SetPanSnd(const char* name, i32 panning)
{
    if (!name || !IsVolume(panning))
        return -1;
    CSoundManagerEx* sounds = Sounds();
    return sounds ? Result(sounds->SetSoundPanning(name, panning)) : -1;
}

u32 CScriptFunction::GetVolumeSnd(const char* name)
{
    CSoundManagerEx* sounds = name ? Sounds() : nullptr;
    return static_cast<u32>(sounds ? sounds->GetSoundVolume(name) : -1);
}

i32 CScriptFunction::GetPanSnd(const char* name)
{
    CSoundManagerEx* sounds = name ? Sounds() : nullptr;
    return sounds ? sounds->GetSoundPanning(name) : -1;
}

i32 CScriptFunction::SetVolumeSfx(i32 volume)
{
    return SetCategory(volume, &CCore::SetVolumeSfx);
}

i32 CScriptFunction::SetVolumeSfx3d(i32 volume)
{
    return SetCategory(volume, &CCore::SetVolumeSfx3d);
}

i32 CScriptFunction::SetVolumeVoice(i32 volume)
{
    return SetCategory(volume, &CCore::SetVolumeVoice);
}

i32 CScriptFunction::SetVolumeAmbient(i32 volume)
{
    return SetCategory(volume, &CCore::SetVolumeAmbient);
}

float CScriptFunction::GetVolumeSfx()
{
    return GetCategory(&CSoundManagerEx::GetSfxVolume);
}

float CScriptFunction::GetVolumeSfx3d()
{
    return GetCategory(&CSoundManagerEx::GetSfx3dVolume);
}

float CScriptFunction::GetVolumeVoice()
{
    return GetCategory(&CSoundManagerEx::GetVoiceVolume);
}

float CScriptFunction::GetVolumeAmbient()
{
    return GetCategory(&CSoundManagerEx::GetAmbientVolume);
}

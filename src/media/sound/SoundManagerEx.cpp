/*
 * Keeps sounds in a table by name and lets callers create, play, fade, stop and destroy them
 * through that name. Update drives the rest: it finds the sounds the library has finished playing,
 * moves the volume fades by the time gone by, then places the listener from the current scene.
 * Scripts are told of ends and restarts in the middle of this work and may call back into the
 * manager, so a walk or a stop that goes on after a notice looks its entry up again or starts
 * over. The table, the fades and the watched list share raw pointers, and DeleteSound keeps the
 * last two in step when a sound goes.
 */
#include "media/SoundManagerEx.h"

#include "core/Core.h"
#include "core/Scene.h"
#include "graphics/Frame.h"
#include "media/sound/Sound.h"
#include "media/sound/SoundDevice.h"
#include "media/sound/SoundVolumes.h"
#include "platform/Trace.h"
#include "ui/Interface.h"

#include <cmath>
#include <limits>
#include <new>

namespace
{
void TraceInvalid(const char* method)
{
    DebugTrace("Erreur( CSoundManagerEx \\ %s ) : Argument invalide !", method);
}

// ((final - initial) x 1000) / duration: the numerator as a signed 32-bit
// integer, the division in floating point, so that 0 ms gives an infinite
// rate and the fade ends at the next update. A negative duration counts as
// 0 (its rate would have the wrong sign: a fade in would stop its sound).
float FadeRate(u32 initial, u32 final, i32 duration)
{
    // The u32 subtraction wraps and the cast brings the sign back: 100 to 0 gives 4294867296,
    // which reads as -100000.
    const i32 numerator = static_cast<i32>((final - initial) * 1000u);
    if (duration <= 0)
    {
        // No change to make: a rate of 0, which never ends, as for any
        // fade between equal volumes.
        if (numerator == 0)
            return 0.0f;
        // With an elapsed time above 0 the volume AdvanceFades computes is infinite too, so it
        // counts as past the target and the target itself is set.
        return numerator > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    // The rate is in volume units per second: 0 to 80 in 2000 ms is 80000 / 2000 = 40. Its sign
    // tells a fade in from a fade out in AbandonFade and AdvanceFades.
    return static_cast<float>(numerator) / static_cast<float>(duration);
}
} // namespace

CSoundManagerEx::CSoundManagerEx() = default;

CSoundManagerEx::~CSoundManagerEx()
{
    ClearTable();
}

// Common body of CreateSound and CreateStream; `stream` picks the loader and the method name in
// the traces, and `loadNow` has no effect on a stream. The manager owns the sound once it is in
// the table. A name held by a live sound is refused without a trace.
bool CSoundManagerEx::Create(const char* name, const char* file, i32 category, bool autoDestroy, bool loadNow,
                             bool stream)
{
    const char* method = stream ? "CreateStream" : "CreateSound";
    // An empty file name is refused for streams only; CreateSample is handed it as it is.
    if (!name || !file || (stream && !*file))
    {
        TraceInvalid(method);
        return false;
    }
    auto existing = m_Sounds.find(name);
    // An entry that Update emptied counts as gone: the new sound fills it.
    if (existing != m_Sounds.end() && existing->second)
    {
        // A sound whose end or stop the scripts are hearing of, and that
        // goes when they have heard it (auto-destroy, not played again), is
        // gone already for a new sound of its name; any other keeps it.
        if (!IsGoingAfterItsNotice(existing->second))
            return false;
        // This marks the old sound as deleted in the watched list, so the StopSound or
        // EndDetection still waiting for its notice to return leaves the old pointer alone.
        DestroySound(name);
    }
    try
    {
        CSound* sound = new CSound();
        const bool created = stream ? sound->CreateStream(file, category, autoDestroy, CSoundManager::GetLibrary())
                                    : sound->CreateSample(file, category, autoDestroy, loadNow,
                                                          CSoundManager::GetLibrary());
        if (!created)
        {
            delete sound;
            return false;
        }
        // Adds an entry or fills an emptied one. The last pass of EndDetection erases only null
        // entries, so a sound put here during a notice survives it.
        m_Sounds[name] = sound;
        return true;
    }
    catch (const std::bad_alloc&)
    {
        DebugTrace("Erreur( CSoundManagerEx \\ %s ) : Erreur d'allocation mémoire !", method);
        return false;
    }
}

bool CSoundManagerEx::CreateSound(const char* name, const char* file, i32 category, bool autoDestroy, bool loadNow)
{
    return Create(name, file, category, autoDestroy, loadNow, false);
}

bool CSoundManagerEx::CreateStream(const char* name, const char* file, i32 category, bool autoDestroy)
{
    return Create(name, file, category, autoDestroy, false, true);
}

bool CSoundManagerEx::DestroySound(const char* name)
{
    if (!name)
    {
        DebugTrace("Erreur( CSoundManagerEx \\ DestroySound ) : Argument invalide( ptr ) !");
        return false;
    }
    if (!*name)
    {
        DebugTrace("Erreur( CSoundManagerEx \\ DestroySound ) : Argument invalide( vide ) !");
        return false;
    }
    auto found = m_Sounds.find(name);
    if (found == m_Sounds.end())
        return false;
    CSound* sound = found->second;
    // The entry goes before the object, so the table holds no pointer to a sound being deleted. An
    // emptied entry is erased as well, and the call returns true for it.
    m_Sounds.erase(found);
    DeleteSound(sound);
    return true;
}

// Deletes the object and cleans up the fades and the watched list, but not m_Sounds: the caller
// must have erased, emptied or swapped out the entry beforehand. Null is accepted, as an emptied
// entry gives it.
void CSoundManagerEx::DeleteSound(CSound* sound)
{
    if (!sound)
        return;
    RemoveFade(sound);
    // No stop at the first match: when a notice leads to another for the same sound, it is watched
    // more than once, and each waiting caller needs the mark.
    for (Watched& watched : m_Watched)
        if (watched.sound == sound)
            watched.deleted = true;
    delete sound;
}

// True when the sound is auto-destroyed, is not playing and has a notice under way that has not
// seen it deleted. This lets a script that hears the end of a sound create a new one under the
// same name at once.
bool CSoundManagerEx::IsGoingAfterItsNotice(const CSound* sound) const
{
    if (!sound || !sound->IsAutoDestroy() || sound->IsPlaying())
        return false;
    for (const Watched& watched : m_Watched)
        if (watched.sound == sound && !watched.deleted)
            return true;
    return false;
}

// Tells the scripts while keeping watch on the sound. False means it was deleted during the
// notice, and the caller must then not touch the pointer again.
bool CSoundManagerEx::NotifyWatched(CSound* sound, const std::string& name, bool restarted, bool ended,
                                    i32 category)
{
    m_Watched.push_back(Watched{sound, false});
    NotifyScripts(name.c_str(), restarted, ended, category);
    // Calls nested in the notice push and pop in pairs, so the last entry is this call's own
    // again.
    const bool deleted = m_Watched.back().deleted;
    m_Watched.pop_back();
    return !deleted;
}

// A null name gives null without a trace; Find is the variant that traces it.
CSound* CSoundManagerEx::GetNameSnd(const char* name)
{
    if (!name)
        return nullptr;
    auto found = m_Sounds.find(name);
    // An entry that Update emptied counts as gone.
    if (found == m_Sounds.end() || !found->second)
    {
        DebugTrace("Erreur( CSoundManagerEx \\ GetNameSnd ) : Son introuvable : <%s> !", name);
        return nullptr;
    }
    return found->second;
}

// A null name is traced under the calling method's name, an unknown one by GetNameSnd under its
// own.
CSound* CSoundManagerEx::Find(const char* name, const char* method)
{
    if (!name)
    {
        TraceInvalid(method);
        return nullptr;
    }
    return GetNameSnd(name);
}

bool CSoundManagerEx::IsSndPlaying(const char* name)
{
    CSound* sound = Find(name, "IsSndPlaying");
    return sound && sound->IsPlaying();
}

// Forgets the fade and leaves the volume as it is. Stopping at the first match is enough, since
// both fade methods remove the old fade before adding one.
void CSoundManagerEx::RemoveFade(const CSound* sound)
{
    for (auto it = m_Fades.begin(); it != m_Fades.end(); ++it)
        if (it->sound == sound)
        {
            m_Fades.erase(it);
            return;
        }
}

// For a sound played or stopped in the middle of a fade. A fade out from 80 caught at 30 puts 80
// back, so the next play is not left quiet; a fade in from 0 to 80 caught at 30 stays at 30.
void CSoundManagerEx::AbandonFade(CSound* sound)
{
    for (auto it = m_Fades.begin(); it != m_Fades.end(); ++it)
        if (it->sound == sound)
        {
            // A fade out gives the sound its starting volume back; a fade in
            // stays at the volume it reached.
            if (it->rate < 0.0f)
                sound->SetVolume(static_cast<float>(it->initial));
            m_Fades.erase(it);
            return;
        }
}

// Null `params` means a play without a position, which is why the public overload that takes
// parameters refuses null before coming here.
bool CSoundManagerEx::Play(const char* name, const Sound3DParams* params, i32 repetitions, bool loop,
                           const char* method)
{
    CSound* sound = Find(name, method);
    if (!sound)
        return false;
    // Without this, a fade out still in the list would go on through the new play and stop it at
    // its target.
    AbandonFade(sound);
    return params ? sound->Play3D(params, repetitions, loop) : sound->Play(repetitions, loop);
}

bool CSoundManagerEx::PlaySound(const char* name, i32 repetitions, bool loop)
{
    return Play(name, nullptr, repetitions, loop, "PlaySound");
}

bool CSoundManagerEx::PlaySound(const char* name, const Sound3DParams* params, i32 repetitions, bool loop)
{
    if (!params)
    {
        TraceInvalid("PlaySound");
        return false;
    }
    return Play(name, params, repetitions, loop, "PlaySound");
}

// The position is read once, when the sound starts. Nothing here makes the sound follow the entity
// afterwards; Update3DInfo is the way to move it.
bool CSoundManagerEx::PlaySoundOnEntity(const char* name, i32 repetitions, const char* entity, const char* anim)
{
    CCore* core = CCore::PeekInstance();
    CScene* scene = core ? core->GetCurScenePtr() : nullptr;
    if (!scene || !scene->FindEntityAnim(entity, anim))
        return false;
    // The sound plays at the sprite world's place in the world, with the
    // library's other 3D defaults.
    SoundManager* library = CSoundManager::GetLibrary();
    Sound3DParams params{};
    C3DVector at;
    // The order matters: the defaults fill `params` first and the position is written over them. A
    // failure at any step leaves the sound unplayed.
    if (!library->Get3DDefaults(&params) || !scene->GetEntityPosition(entity, &at) ||
        !library->Set3DPosition(&params, at.x, at.y, at.z))
        return false;
    return PlaySound(name, &params, repetitions, false);
}

// Stops the sound, tells the scripts, then destroys it if it is auto-destroyed and was not played
// again. The result is that of the stop itself, even when the sound is gone by the time of the
// return.
bool CSoundManagerEx::StopSound(const char* name)
{
    CSound* sound = Find(name, "StopSound");
    if (!sound)
        return false;
    AbandonFade(sound);
    const bool stopped = sound->Stop();
    const std::string key = name; // the scripts may destroy what `name` points into
    // With no entry left under the name after the stop, no notice is sent; `alive` is then true,
    // but the lookup below finds nothing to destroy.
    const bool alive = m_Sounds.count(key) ? NotifyWatched(sound, key, false, true, sound->GetCategory()) : true;
    auto found = m_Sounds.find(key);
    // Comparing pointers is not enough, because a sound created during the notice may get the
    // address of the deleted one; `alive` rules that out.
    if (alive && found != m_Sounds.end() && found->second == sound && sound->IsAutoDestroy() && !sound->IsPlaying())
        DestroySound(key.c_str());
    return stopped;
}

void CSoundManagerEx::StopAllSounds()
{
    // By name: a stop may erase this entry or others (auto-destroy, or the
    // scripts it notifies).
    for (auto it = m_Sounds.begin(); it != m_Sounds.end();)
    {
        const std::string name = it->first;
        if (it->second)
            StopSound(name.c_str());
        // Going on from the copied name works whether or not the entry still exists. The walk only
        // moves forward, so names added before this one meanwhile are not stopped.
        it = m_Sounds.upper_bound(name);
    }
}

bool CSoundManagerEx::Update3DInfo(const char* name, const Sound3DParams* params)
{
    CSound* sound = Find(name, "Update3DInfo");
    return sound && sound->Update3D(params);
}

bool CSoundManagerEx::PauseSound(const char* name)
{
    CSound* sound = Find(name, "PauseSound");
    return sound && sound->Pause();
}

bool CSoundManagerEx::ResumeSound(const char* name)
{
    CSound* sound = Find(name, "ResumeSound");
    return sound && sound->Resume();
}

bool CSoundManagerEx::SetSoundPitch(const char* name, i32 semitones)
{
    CSound* sound = Find(name, "SetSoundPitch");
    return sound && sound->SetPitch(semitones);
}

// The argument's type chooses the overload: a signed value is a shift in semitones, an unsigned
// one a frequency. Changing the type at a call changes its meaning.
bool CSoundManagerEx::SetSoundPitch(const char* name, u32 frequency)
{
    CSound* sound = Find(name, "SetSoundPitch");
    return sound && sound->SetFrequency(static_cast<i32>(frequency));
}

bool CSoundManagerEx::SetSoundPanning(const char* name, i32 pan)
{
    CSound* sound = Find(name, "SetSoundPanning");
    return sound && sound->SetPan(pan);
}

bool CSoundManagerEx::SetPlayPositionSnd(const char* name, i32 milliseconds)
{
    CSound* sound = Find(name, "SetPlayPositionSnd");
    return sound && sound->SetPlayPosition(milliseconds);
}

// A running fade is not cancelled: AdvanceFades reads the volume back at each step, so the fade
// goes on from the value set here.
bool CSoundManagerEx::SetSoundVolume(const char* name, u32 volume)
{
    CSound* sound = Find(name, "SetSoundVolume");
    return sound && sound->SetVolume(static_cast<float>(volume));
}

i32 CSoundManagerEx::GetSoundVolume(const char* name)
{
    CSound* sound = Find(name, "GetSoundVolume");
    // The fraction is cut, which shows during a fade: 49.9 gives 49. An unknown name gives -1.
    return sound ? static_cast<i32>(sound->GetVolume()) : -1;
}

i32 CSoundManagerEx::GetSoundPitch(const char* name)
{
    CSound* sound = Find(name, "GetSoundPitch");
    // 0 is the answer both for an unknown name and for a sound that is not shifted.
    return sound ? sound->GetSemitones() : 0;
}

i32 CSoundManagerEx::GetSoundPanning(const char* name)
{
    CSound* sound = Find(name, "GetSoundPanning");
    return sound ? sound->GetPan() : 0;
}

// Starts the sound and raises its volume to `final`. Equal volumes are allowed: the rate is then
// 0, and the fade stays in the list without changing anything until the sound is played, stopped,
// faded again or deleted.
bool CSoundManagerEx::FadeInSound(const char* name, i32 duration, u32 initial, u32 final, i32 repetitions)
{
    if (initial > final)
    {
        DebugTrace("Erreur( CSoundManagerEx \\ FadeInSound ) : Le volume initial doit être inférieur au volume final !");
        return false;
    }
    // Playing comes before the volume is set, since Play abandons an older fade and may put that
    // fade's starting volume back.
    if (!PlaySound(name, repetitions, false))
        return false;
    CSound* sound = GetNameSnd(name);
    if (!sound)
        return false;
    RemoveFade(sound);
    sound->SetVolume(static_cast<float>(initial));
    // The target stands before the starting volume in SoundFade. From 0 to 80 in 2000 ms, the
    // volume is 20 after 500 ms and the fade ends at 2000 ms.
    m_Fades.push_back(SoundFade{sound, final, initial, FadeRate(initial, final, duration)});
    return true;
}

// Lowers the volume of a sound without starting it; AdvanceFades stops the sound when the target
// is reached, even if that target is above 0.
bool CSoundManagerEx::FadeOutSound(const char* name, i32 duration, u32 initial, u32 final)
{
    if (initial < final)
    {
        // The method named is the fade in's, as the engine has always traced it.
        DebugTrace("Erreur( CSoundManagerEx \\ FadeInSound ) : Le volume initial doit être supérieur au volume final !");
        return false;
    }
    CSound* sound = GetNameSnd(name);
    if (!sound)
        return false;
    // AbandonFade is not needed here, as the volume it might restore would be overwritten on the
    // next line.
    RemoveFade(sound);
    sound->SetVolume(static_cast<float>(initial));
    m_Fades.push_back(SoundFade{sound, final, initial, FadeRate(initial, final, duration)});
    return true;
}

// Takes 0 to 100 and stores it as a factor, so 50 becomes 0.5. Out of range, nothing changes and
// the refusal is traced under `method`.
bool CSoundManagerEx::SetCategoryVolume(float volume, i32 category, const char* method)
{
    if (volume < 0.0f || volume > 100.0f)
    {
        TraceInvalid(method);
        return false;
    }
    const float factor = volume * 0.01f;
    switch (category)
    {
    case kSoundCategorySfx: SetSfxFactor(factor); break;
    case kSoundCategoryVoice: SetVoiceFactor(factor); break;
    case kSoundCategoryAmbient: SetAmbientFactor(factor); break;
    default: SetSfx3dFactor(factor); break;
    }
    // Setting each sound's own volume again makes it take up the new factor; the volume a caller
    // reads back stays the same.
    for (auto& [name, sound] : m_Sounds)
        if (sound && sound->GetCategory() == category)
            sound->SetVolume(sound->GetVolume());
    return true;
}

void CSoundManagerEx::SetSfxVolume(float volume)
{
    SetCategoryVolume(volume, kSoundCategorySfx, "SetSfxVolume");
}

void CSoundManagerEx::SetSfx3dVolume(float volume)
{
    SetCategoryVolume(volume, kSoundCategorySfx3d, "SetSfx3dVolume");
}

void CSoundManagerEx::SetAmbientVolume(float volume)
{
    SetCategoryVolume(volume, kSoundCategoryAmbient, "SetAmbientVolume");
}

void CSoundManagerEx::SetVoiceVolume(float volume)
{
    SetCategoryVolume(volume, kSoundCategoryVoice, "SetVoiceVolume");
}

// The factors are shared by the whole process, so this getter and the three below also show what
// was set outside this manager.
float CSoundManagerEx::GetSfxVolume() const
{
    return GetSfxFactor() * 100.0f;
}

float CSoundManagerEx::GetSfx3dVolume() const
{
    return GetSfx3dFactor() * 100.0f;
}

float CSoundManagerEx::GetAmbientVolume() const
{
    return GetAmbientFactor() * 100.0f;
}

float CSoundManagerEx::GetVoiceVolume() const
{
    return GetVoiceFactor() * 100.0f;
}

void CSoundManagerEx::ClearTable()
{
    // Emptied first, so that nothing the sounds' ends reach finds them.
    std::map<std::string, CSound*> sounds;
    sounds.swap(m_Sounds);
    m_Fades.clear();
    // DeleteSound rather than a plain delete, so that a notice under way learns that its sound is
    // gone.
    for (auto& [name, sound] : sounds)
        DeleteSound(sound);
    // -1 stands for no notify script; NotifyScripts then skips the manager's own call.
    m_NotifyScript = -1;
}

// Tells the manager's own script first, then that of the current interface. Either may change the
// table, so callers must not rely on iterators or sound pointers kept from before the call.
void CSoundManagerEx::NotifyScripts(const char* name, bool restarted, bool ended, i32 category)
{
    CCore* core = CCore::PeekInstance();
    if (!core)
        return;
    const u8 low = static_cast<u8>(category);
    // The handles are read before the first call: that script may change
    // this manager's notify script or the current interface.
    const i32 own = m_NotifyScript;
    CInterface* face = core->m_CurrentInterface;
    const i32 faceScript = face ? face->GetScriptHandle() : -1;
    if (own != -1)
        core->m_ScriptManager.SoundNotifyScript(own, name, restarted, ended, low);
    // A script that serves both roles hears the event once: handles 7 and 7 give one call, 7 and 9
    // give two.
    if (face && faceScript != own)
        core->m_ScriptManager.SoundNotifyScript(faceScript, name, restarted, ended, low);
}

// Only passes the news on: the sound is neither stopped nor destroyed here. An unknown name is
// ignored without the trace GetNameSnd would write.
void CSoundManagerEx::NotifyStopped(const char* name)
{
    if (!name)
        return;
    auto found = m_Sounds.find(name);
    if (found == m_Sounds.end() || !found->second)
        return;
    NotifyScripts(name, false, true, found->second->GetCategory());
}

void CSoundManagerEx::DestroyVoices()
{
    for (auto it = m_Sounds.begin(); it != m_Sounds.end();)
    {
        CSound* sound = it->second;
        if (!sound || sound->GetCategory() != kSoundCategoryVoice)
        {
            ++it;
            continue;
        }
        // Copied because the erase below destroys the key, while the notice still needs the name.
        const std::string name = it->first;
        sound->Release();
        it = m_Sounds.erase(it);
        DeleteSound(sound);
        // Without a script of the manager's own, no notice goes out at all, not even to the
        // interface, and the iterator from the erase stays good.
        if (m_NotifyScript != -1)
        {
            NotifyScripts(name.c_str(), false, true, kSoundCategoryVoice);
            // The script may have changed the table, so the walk starts over. It comes to an end
            // because the voices already handled are no longer in the table.
            it = m_Sounds.begin();
        }
    }
}

// A sound has ended when it still counts as playing here while the library no longer plays it. The
// repetitions left decide what follows: 0 ends it, a positive count plays it again and goes down
// by one, a negative one repeats without end. Paused sounds are passed over, so a pause is not
// taken for an end.
void CSoundManagerEx::EndDetection()
{
    SoundManager* library = CSoundManager::GetLibrary();
    std::vector<std::string> emptied;
    // The scripts notified below may create, destroy, play or stop sounds of
    // this manager: the walk goes by name, each entry is looked up again
    // after a notification, and the walk goes on after that name.
    for (auto it = m_Sounds.begin(); it != m_Sounds.end();)
    {
        const std::string name = it->first;
        CSound* sound = it->second;
        if (!sound)
            DebugTrace("Erreur ( CSoundManagerEx \\ Update ) : Le son scanné est NULL !");
        else if (sound->IsPlaying() && !sound->IsPaused())
        {
            const bool libraryPlays = sound->IsStream() ? library->IsPlaying(sound->GetStreamHandle())
                                                        : library->IsSoundPlaying(sound->GetSoundRecord());
            if (libraryPlays)
                sound->UpdateVoiceCursor();
            else
            {
                const i32 category = sound->GetCategory();
                const i32 left = sound->GetRepetitionsLeft();
                if (left == 0)
                {
                    // Stopped before the notice, so that IsPlaying afterwards tells whether a
                    // script has played it again.
                    sound->Stop();
                    const bool alive =
                        m_Sounds.count(name) ? NotifyWatched(sound, name, false, true, category) : true;
                    // Played again from its notice, it plays: it goes at
                    // the end of that play.
                    auto found = m_Sounds.find(name);
                    if (alive && found != m_Sounds.end() && found->second == sound &&
                        sound->IsAutoDestroy() && !sound->IsPlaying())
                    {
                        // Emptied instead of erased: lookups treat it as gone, Create may fill it
                        // during a later notice, and the last pass removes it if it is still
                        // empty.
                        found->second = nullptr;
                        DeleteSound(sound);
                        emptied.push_back(name);
                    }
                }
                else if (left > 0)
                {
                    sound->SetRepetitionsLeft(left - 1);
                    // Play stops it first, keeping what a stream is charged.
                    sound->Play(left, false);
                    // No watch is needed here, since nothing after the notice uses `sound`; the
                    // walk goes on by the copied name.
                    NotifyScripts(name.c_str(), true, false, category);
                }
                else
                {
                    sound->Play(-1, false);
                    NotifyScripts(name.c_str(), true, false, category);
                }
            }
        }
        it = m_Sounds.upper_bound(name);
    }
    // The entries emptied above go last; one that a script has filled again
    // under the same name stays.
    for (const std::string& name : emptied)
    {
        auto found = m_Sounds.find(name);
        if (found != m_Sounds.end() && !found->second)
            m_Sounds.erase(found);
    }
}

// Moves each fade by `elapsed` milliseconds. The index advances only when the fade stays, because
// an erase moves the next one into the same place.
void CSoundManagerEx::AdvanceFades(float elapsed)
{
    for (std::size_t i = 0; i < m_Fades.size();)
    {
        // A copy, since the record is erased below while its rate and sound are still needed.
        const SoundFade fade = m_Fades[i];
        CSound* sound = fade.sound;
        // A fade waits while its sound is paused, and the time of the pause is not made up later.
        if (sound->IsPaused())
        {
            ++i;
            continue;
        }
        // At a rate of -50, 20 ms take off 1: a volume of 80 becomes 79.
        const float v = sound->GetVolume() + elapsed * fade.rate * 0.001f;
        const float target = static_cast<float>(fade.target);
        const bool reached = (fade.rate > 0.0f && v >= target) || (fade.rate < 0.0f && v <= target);
        if (!reached)
        {
            sound->SetVolume(v);
            ++i;
            continue;
        }
        // The exact target, not `v`, which may have gone past it: a step from 0.4 to -0.6 ends at
        // 0.
        sound->SetVolume(target);
        // Removed before the sound can be deleted, so that RemoveFade finds nothing more to erase
        // in the list being walked.
        m_Fades.erase(m_Fades.begin() + static_cast<std::ptrdiff_t>(i));
        if (fade.rate < 0.0f)
        {
            // A fade out ends in silence without telling the scripts.
            sound->Stop();
            // The fade does not hold the sound's name, so the entry is searched by pointer; the
            // break is needed because the erase ends the iterator.
            if (sound->IsAutoDestroy())
                for (auto it = m_Sounds.begin(); it != m_Sounds.end(); ++it)
                    if (it->second == sound)
                    {
                        m_Sounds.erase(it);
                        DeleteSound(sound);
                        break;
                    }
        }
    }
}

// Puts the listener at the scene's view frame, with position and front both expressed relative to
// the root frame. With no core, scene or view, it stays where it was.
void CSoundManagerEx::PlaceListener()
{
    CCore* core = CCore::PeekInstance();
    CScene* scene = core ? core->GetCurScenePtr() : nullptr;
    if (!scene)
        return;
    C3DFrame* view = scene->GetWarpFrame();
    if (!view)
        return;
    SoundManager* library = CSoundManager::GetLibrary();
    const C3DFrame copy(*view);
    C3DFrame* root = GetRootFrame();
    C3DVector position;
    copy.GetPosition(&position, root);
    library->SetListenerPosition(position.x, position.y, position.z);
    // Both world rotations are read below, so they are brought up to date first. The view is
    // worked on through a copy, the root frame directly.
    copy.UpdateWorldTransform();
    root->UpdateWorldTransform();
    const C3DVector axis(0.0f, 0.0f, 1.0f);
    C3DVector turned;
    QuaternionRotate(&turned, &copy.worldRotation, &axis);
    C3DVector front;
    // Undoes the root's rotation, so that the front lies in the same space as the position.
    QuaternionInverseRotate(&front, &root->worldRotation, &turned);
    const D3DVECTOR frontVector{front.x, front.y, front.z};
    // The top is fixed, so a roll of the view does not reach the listener.
    const D3DVECTOR top{0.0f, 1.0f, 0.0f};
    library->SetListenerOrientationV(&frontVector, &top);
    library->CommitListener();
}

// `now` is a clock in milliseconds. Ends are looked for before the fades move, on the first update
// too.
void CSoundManagerEx::Update(u32 now)
{
    EndDetection();
    if (m_LastUpdateTime == -1)
    {
        // The first update of a manager only starts its clock.
        m_LastUpdateTime = static_cast<i32>(now);
        return;
    }
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const u32 elapsed = now - static_cast<u32>(m_LastUpdateTime);
    m_LastUpdateTime = static_cast<i32>(now);
    // At 0 ms an infinite rate would give infinity times 0, which is not a number; no comparison
    // with the target would hold, and it would be set as the volume.
    if (elapsed > 0)
        AdvanceFades(static_cast<float>(elapsed));
    PlaceListener();
}

#pragma once
// The table of named sounds of one owner: the core (the sounds that scripts
// create), each decor (used by its scenes), each interface and each menu
// screen. A sound is created under a name from a file, as a sample decoded
// into memory or as a stream, and afterwards addressed by that name only.
// Once per frame the owner calls Update with the engine time: the manager
// notices the sounds that ended, plays again those with repetitions left,
// tells the scripts (SoundNotify), advances the fades and moves the 3D
// listener to the current scene's view.
//
// Names compare byte by byte in ascending order, and that order is the order
// of every walk and so of the notifications. Operations return false on any
// failure with a trace naming the class and the method; play goes on. Main
// thread only: the sound library's service thread never calls in here, so
// the scripts hear of a sound's end only from Update.
#include "host/Types.h"

#include <map>
#include <string>
#include <vector>

class CSound;
struct Sound3DParams;

// One running fade (at most one per sound).
struct SoundFade
{
    CSound* sound; // not owned
    u32 target;    // volume at which the fade ends, 0..100
    u32 initial;   // volume at which it started
    float rate;    // volume units per second; negative for a fade out
};

class CSoundManagerEx
{
public:
    CSoundManagerEx();
    virtual ~CSoundManagerEx();
    CSoundManagerEx(const CSoundManagerEx&) = delete;
    CSoundManagerEx& operator=(const CSoundManagerEx&) = delete;

    bool IsReady() const { return true; }

    // Category: 0 effects, 1 voice, 2 ambient, 3 3D effects. A name that
    // exists already fails without a message and keeps its sound, except
    // an auto-destroy sound whose end or stop the scripts are hearing of
    // (and have not played again): it goes at once, for the new one.
    bool CreateSound(const char* name, const char* file, i32 category, bool autoDestroy, bool loadNow);
    bool CreateStream(const char* name, const char* file, i32 category, bool autoDestroy);
    bool DestroySound(const char* name);
    // Null (traced) when the name is not in the table.
    CSound* GetNameSnd(const char* name);
    bool IsSndPlaying(const char* name);

    // Repetitions: 0 and 1 play once, n > 1 n times in all (each replay made
    // by Update and reported), -1 until stopped; the loop flag matters only
    // with -1, when the library loops the buffer and the sound never ends.
    bool PlaySound(const char* name, i32 repetitions, bool loop);
    bool PlaySound(const char* name, const Sound3DParams* params, i32 repetitions, bool loop);
    // Plays in 3D at the sprite world whose entity id is `entity`, when it
    // has the animation `anim`; false without a current scene or animation.
    bool PlaySoundOnEntity(const char* name, i32 repetitions, const char* entity, const char* anim);
    // Stops, tells the scripts the sound ended, and destroys an auto-destroy
    // sound unless the scripts played it again meanwhile (the end of that
    // play destroys it). Its end found by Update goes the same way.
    bool StopSound(const char* name);
    void StopAllSounds();
    bool Update3DInfo(const char* name, const Sound3DParams* params);
    bool PauseSound(const char* name);
    bool ResumeSound(const char* name);
    // By semitones (-5..5), or by a frequency in Hz (1..44100): the two
    // overloads differ by signedness only, so a frequency is passed as u32.
    bool SetSoundPitch(const char* name, i32 semitones);
    bool SetSoundPitch(const char* name, u32 frequency);
    bool SetSoundPanning(const char* name, i32 pan);
    bool SetPlayPositionSnd(const char* name, i32 milliseconds);
    bool SetSoundVolume(const char* name, u32 volume);
    // -1, 0 and 0 for a null or absent name.
    i32 GetSoundVolume(const char* name);
    i32 GetSoundPitch(const char* name);
    i32 GetSoundPanning(const char* name);

    // A fade in starts the sound; a fade out does not, and ends with a stop
    // that the scripts are not told of. Durations in milliseconds (a
    // negative one counts as 0: the fade ends at the next update).
    bool FadeInSound(const char* name, i32 duration, u32 initial, u32 final, i32 repetitions);
    bool FadeOutSound(const char* name, i32 duration, u32 initial, u32 final);

    // The category volumes (0..100): the factors are process-wide, but only
    // this manager's sounds of the category get the new factor at once (the
    // core calls every registered manager).
    void SetSfxVolume(float volume);
    void SetSfx3dVolume(float volume);
    void SetAmbientVolume(float volume);
    void SetVoiceVolume(float volume);
    float GetSfxVolume() const;
    float GetSfx3dVolume() const;
    float GetAmbientVolume() const;
    float GetVoiceVolume() const;

    void SetNotifyScript(i32 handle) { m_NotifyScript = handle; }
    i32 GetNotifyScript() const { return m_NotifyScript; }
    // Deletes every sound, forgets the fades, notify script -1.
    void ClearTable();
    // Engine time in milliseconds.
    void Update(u32 now);
    // SoundNotify to the notify script, then to the current interface's
    // script when that is another one.
    void NotifyScripts(const char* name, bool restarted, bool ended, i32 category);
    void NotifyStopped(const char* name);
    void DestroyVoices();

    std::vector<SoundFade> m_Fades;
    // Owns the sounds. An entry is null only while Update runs, for a sound
    // it destroyed; it is erased before Update returns.
    std::map<std::string, CSound*> m_Sounds;
    i32 m_NotifyScript = -1;
    i32 m_LastUpdateTime = -1;

private:
    bool Create(const char* name, const char* file, i32 category, bool autoDestroy, bool loadNow, bool stream);
    bool Play(const char* name, const Sound3DParams* params, i32 repetitions, bool loop, const char* method);
    // Looks the name up with the operation's message for a null name.
    CSound* Find(const char* name, const char* method);
    // Play's handling of a running fade: a fade out gives the volume back.
    void AbandonFade(CSound* sound);
    void RemoveFade(const CSound* sound);
    bool SetCategoryVolume(float volume, i32 category, const char* method);
    void EndDetection();
    void AdvanceFades(float elapsed);
    void PlaceListener();
    // Deletes a sound that has left the table and its fade.
    void DeleteSound(CSound* sound);

    // Sounds whose end or stop the scripts are hearing of (innermost last),
    // each with whether the scripts deleted it meanwhile: a new sound may
    // take its address.
    struct Watched
    {
        const CSound* sound;
        bool deleted;
    };
    std::vector<Watched> m_Watched;
    // Runs the notification of a sound's end; true when the sound outlived it.
    bool NotifyWatched(CSound* sound, const std::string& name, bool restarted, bool ended, i32 category);
    // True for an auto-destroy sound that the scripts are hearing the end or
    // stop of and have not played again: it goes when they have heard it.
    bool IsGoingAfterItsNotice(const CSound* sound) const;
};

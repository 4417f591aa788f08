#pragma once
// The table of named sounds of one owner (the core, a decor, an interface, a
// screen). Declared here with what the engine core calls of it; the sounds
// and their playing belong to the audio library. The category volume setters
// are the ones that reach every registered manager when the player changes a
// volume (0 to 100).
//
// Until the audio library builds the sounds, a manager holds none: creating
// or playing a sound fails, no sound is playing, and destroying one finds
// nothing (each traced by the library once it exists).
#include "host/Types.h"

#include <map>
#include <string>

class CSound;

class CSoundManagerEx
{
public:
    CSoundManagerEx() = default;
    virtual ~CSoundManagerEx() = default;

    CSoundManagerEx(const CSoundManagerEx&) = delete;
    CSoundManagerEx& operator=(const CSoundManagerEx&) = delete;

    virtual void SetSfxVolume(float volume) { (void)volume; }
    virtual void SetVoiceVolume(float volume) { (void)volume; }
    virtual void SetAmbientVolume(float volume) { (void)volume; }
    virtual void SetSfx3dVolume(float volume) { (void)volume; }

    // Advances the sounds (fades, ends, end-of-sound notifications).
    virtual void Update(u32 timeMs) { m_LastUpdateTime = static_cast<i32>(timeMs); }
    // Stops every sound of the manager (the menu stops them all).
    virtual void StopAllSounds() {}
    // The script that receives this manager's end-of-sound notifications.
    virtual void SetNotifyScript(i32 handle) { m_NotifyScript = handle; }
    // A sound by name from a file; category 2 is the ambiance.
    virtual bool CreateSound(const char* soundName, const char* fileName, i32 category, i32 a, i32 b)
    {
        (void)soundName;
        (void)fileName;
        (void)category;
        (void)a;
        (void)b;
        return false;
    }
    virtual bool DestroySound(const char* name)
    {
        (void)name;
        return false;
    }
    virtual bool IsSndPlaying(const char* name)
    {
        (void)name;
        return false;
    }
    // repeat -1 loops without end, 1 plays once.
    virtual bool PlaySound(const char* name, i32 repeat, i32 flag)
    {
        (void)name;
        (void)repeat;
        (void)flag;
        return false;
    }
    virtual void SetSoundVolume(const char* name, i32 value)
    {
        (void)name;
        (void)value;
    }
    virtual void SetSoundPanning(const char* name, i32 value)
    {
        (void)name;
        (void)value;
    }
    virtual void SetSoundPitch(const char* name, i32 value)
    {
        (void)name;
        (void)value;
    }
    // By name; the ambiance lists look a name up here before creating it.
    std::map<std::string, CSound*> m_Sounds; // owned
    i32 m_NotifyScript = -1;
    i32 m_LastUpdateTime = -1;
};

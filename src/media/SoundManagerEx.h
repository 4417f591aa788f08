#pragma once
// The table of named sounds of one owner (the core, a decor, an interface, a
// screen). Declared here with what the engine core calls of it; the sounds
// and their playing belong to the audio library. The category volume setters
// are the ones that reach every registered manager when the player changes a
// volume (0 to 100).
#include "host/Types.h"

#include <map>
#include <string>

class CSound;

class CSoundManagerEx
{
public:
    virtual ~CSoundManagerEx() = default;

    virtual void SetSfxVolume(float volume) = 0;
    virtual void SetVoiceVolume(float volume) = 0;
    virtual void SetAmbientVolume(float volume) = 0;
    virtual void SetSfx3dVolume(float volume) = 0;
    // Advances the sounds to the engine time in ms and delivers the
    // end-of-sound notifications.
    virtual void Update(u32 timeMs) = 0;

    std::map<std::string, CSound*> m_Sounds; // owned
    i32 m_NotifyScript = -1;
    i32 m_LastUpdateTime = -1;
};

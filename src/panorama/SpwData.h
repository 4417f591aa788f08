#pragma once
// The sound set of one animation of a sprite item: sound names of which one,
// picked at random, plays as a 3D sound at the sprite's position, with a
// volume, a pitch, a chance in percent, hearing distances and a repeat
// interval. While the animation runs the item calls Update every frame: the
// set waits out its interval after the last sound ended, rolls its chance,
// plays and keeps the playing sound on the sprite. The sounds belong to the
// decor's sound manager; the set only names them. Main thread only.
#include "host/Types.h"
#include "media/soundlib/SoundManager.h"

#include <map>
#include <string>

class C3DVector;
class CSoundManagerEx;

// Whether the manager holds a sound of exactly that name.
bool HasSound(CSoundManagerEx* manager, const char* name);

class CSpwData
{
public:
    // Interval values of the level file.
    static constexpr i32 kPlayOnce = -1; // interval 0, at most one sound per reset
    static constexpr i32 kNoLoop = -2;   // interval 0, sounds chained back to back
    // Trigger times.
    static constexpr u32 kNotTriggered = 0xFFFFFFFEu;
    static constexpr u32 kRestartWait = 0xFFFFFFFFu;

    CSpwData() = default;
    virtual ~CSpwData() = default;

    // The block, little-endian: i32 volume, i32 pitch, i32 chance, f32
    // minimum and maximum distance, i32 interval (seconds; -1 play once, -2
    // no loop), u32 count N, N names (a 32-bit length, that many bytes).
    // False, with a trace, when a value cannot be read or the names cannot
    // fit the record.
    bool Read(u32 fileHandle);
    // Every name into the current scene's sound-name map, and into the
    // manager when it lacks it. True.
    bool CreateSounds(CSoundManagerEx* manager);
    // The 3D block: the library's defaults, no cone, at the origin. True.
    bool InitSound3DParams();
    // The per-frame step at the sprite's world position; now in ms. True.
    bool Update(CSoundManagerEx* manager, const C3DVector* position, u32 now);
    // Stops the set's playing sounds and resets the timer. True.
    bool StopSounds(CSoundManagerEx* manager, u32 now);
    bool ResetTimer();
    // ResetTimer, then Update.
    bool Restart(CSoundManagerEx* manager, const C3DVector* position, u32 now);
    // Destroys the sounds the set owns: none, as read and created; the
    // decor's manager keeps them. True.
    bool DestroySounds(CSoundManagerEx* manager);

    // Name -> owned mark (always 0).
    std::map<std::string, i32> m_Sounds;
    Sound3DParams m_Params{};
    i32 m_Volume = 100;
    i32 m_Pitch = 0;
    i32 m_Chance = 100; // percent
    float m_MinDistance = 100.0f;
    float m_MaxDistance = 1000.0f;
    i32 m_Interval = -1; // seconds
    u32 m_TriggerTime = kNotTriggered;
    u8 m_PlayOnce = 1;
    u8 m_Loop = 1;

private:
    void PlaceAt(const C3DVector* position);
};

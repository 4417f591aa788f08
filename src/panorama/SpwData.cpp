/*
 * Keeps the sounds of one animation going as timed, randomly picked 3D sounds. Read fills the set
 * from the level file, CreateSounds and InitSound3DParams ready the names and the 3D block, and
 * Update then starts one sound at a time and moves it with the sprite. m_TriggerTime ties the
 * calls together: it holds either the tick the wait is counted from or one of two marker values,
 * which tell the next Update how to begin.
 */
#include "panorama/SpwData.h"

#include "core/Core.h"
#include "core/LevelFile.h"
#include "core/Random.h"
#include "core/Scene.h"
#include "graphics/Vector.h"
#include "media/SoundManagerEx.h"
#include "media/sound/SoundDevice.h"
#include "platform/Trace.h"

namespace
{
constexpr const char* kContext = "Erreur( CSpwData \\ Read )";
// Each name takes its length at least.
constexpr u32 kSmallestName = 4;
} // namespace

bool HasSound(CSoundManagerEx* manager, const char* name)
{
    if (!manager || !name)
        return false;
    auto found = manager->m_Sounds.lower_bound(name);
    return found != manager->m_Sounds.end() && found->first == name;
}

bool CSpwData::Read(u32 fileHandle)
{
    CCore* core = CCore::GetInstance();
    if (!core)
        return false;
    CFileManager& files = core->m_FileManager;
    // Read into a local first, so that a failed read leaves m_Interval as it was, though the
    // values before it may already be replaced.
    i32 interval = m_Interval;
    if (!LevelFile::ReadI32(files, fileHandle, m_Volume) || !LevelFile::ReadI32(files, fileHandle, m_Pitch) ||
        !LevelFile::ReadI32(files, fileHandle, m_Chance) ||
        !LevelFile::ReadF32(files, fileHandle, m_MinDistance) ||
        !LevelFile::ReadF32(files, fileHandle, m_MaxDistance) ||
        !LevelFile::ReadI32(files, fileHandle, interval))
    {
        DebugTrace("%s : Erreur lecture des paramètres de son !", kContext);
        return false;
    }
    m_Interval = interval;
    m_PlayOnce = 0;
    m_Loop = 1;
    // Both special values end as interval 0 and live on in the flags: -2 clears m_Loop, -1 sets
    // m_PlayOnce, while 5 stays a wait of five seconds.
    if (m_Interval == kNoLoop)
    {
        m_Interval = 0;
        m_Loop = 0;
    }
    else if (m_Interval == kPlayOnce)
    {
        m_Interval = 0;
        m_PlayOnce = 1;
    }
    u32 count = 0;
    if (!LevelFile::ReadCount(files, fileHandle, count, kSmallestName, kContext))
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        std::string name;
        if (!LevelFile::ReadString(files, fileHandle, name, kContext))
            return false;
        // A name listed twice keeps one entry, so it is no likelier to be picked.
        m_Sounds.emplace(name, 0);
    }
    return true;
}

bool CSpwData::CreateSounds(CSoundManagerEx* manager)
{
    CCore* core = CCore::GetInstance();
    CScene* scene = core ? core->GetCurScenePtr() : nullptr;
    for (auto& [name, mark] : m_Sounds)
    {
        if (scene)
            scene->m_SpriteSounds[name] = name;
        if (manager && !HasSound(manager, name.c_str()))
            manager->CreateSound(name.c_str(), name.c_str(), 3, false, true);
        mark = 0;
    }
    return true;
}

bool CSpwData::InitSound3DParams()
{
    SoundManager* library = CSoundManager::GetLibrary();
    library->Get3DDefaults(&m_Params);
    library->Set3DConeAngles(&m_Params, 0, 0);
    library->Set3DConeOrientation(&m_Params, 0.0f, 0.0f, -m_MaxDistance);
    library->Set3DConeOutsideVolume(&m_Params, 100);
    library->Set3DMaxDistance(&m_Params, m_MaxDistance);
    library->Set3DMinDistance(&m_Params, m_MinDistance);
    library->Set3DPosition(&m_Params, 0.0f, 0.0f, 0.0f);
    return true;
}

void CSpwData::PlaceAt(const C3DVector* position)
{
    SoundManager* library = CSoundManager::GetLibrary();
    if (position)
        library->Set3DPosition(&m_Params, position->x, position->y, position->z);
    library->Set3DMaxDistance(&m_Params, m_MaxDistance);
    library->Set3DMinDistance(&m_Params, m_MinDistance);
}

bool CSpwData::Update(CSoundManagerEx* manager, const C3DVector* position, u32 now)
{
    if (!manager)
        return true;
    const std::string* playing = nullptr;
    for (const auto& entry : m_Sounds)
        if (manager->IsSndPlaying(entry.first.c_str()))
        {
            playing = &entry.first;
            break;
        }

    if (!playing)
    {
        // With an interval of 5 the wait is 5000, and the unsigned difference tested below comes
        // to 5001 on the first roll, even when now is under 5000 and the subtraction wraps.
        const u32 wait = static_cast<u32>(m_Interval) * 1000u;
        if (m_TriggerTime == kNotTriggered)
            m_TriggerTime = now - wait - 1u; // the first roll is due at once
        else
        {
            // The wait counts from the first update that finds the set silent, not from the start
            // of the sound. An interval of 0 is over at once.
            if (m_TriggerTime == kRestartWait)
                m_TriggerTime = now;
            // After its first roll, played or not, a play-once set stays silent until ResetTimer.
            if (m_PlayOnce)
                return true;
        }
        if (now - m_TriggerTime < wait)
            return true;
        // A chance of 30 lets 0 to 30 through, and 100 never fails. The empty test also keeps the
        // modulo below from dividing by zero.
        if (EngineRandom() % 101 > m_Chance || m_Sounds.empty())
        {
            m_TriggerTime = kRestartWait;
            return true;
        }
        auto pick = m_Sounds.begin();
        std::advance(pick, static_cast<u32>(EngineRandom()) % static_cast<u32>(m_Sounds.size()));
        playing = &pick->first;

        PlaceAt(position);
        manager->SetSoundVolume(playing->c_str(), static_cast<u32>(m_Volume));
        manager->SetSoundPitch(playing->c_str(), m_Pitch);
        // With no wait, a sure roll and looping allowed, the picked sound repeats by itself; no
        // other is picked until it stops.
        const bool endless = m_Interval == 0 && m_Chance == 100 && !m_PlayOnce && m_Loop;
        manager->PlaySound(playing->c_str(), &m_Params, endless ? -1 : 1, endless);
        m_TriggerTime = kRestartWait;
    }
    PlaceAt(position);
    manager->Update3DInfo(playing->c_str(), &m_Params);
    return true;
}

bool CSpwData::StopSounds(CSoundManagerEx* manager, u32)
{
    if (manager)
        for (const auto& entry : m_Sounds)
            if (manager->IsSndPlaying(entry.first.c_str()))
                manager->StopSound(entry.first.c_str());
    return ResetTimer();
}

bool CSpwData::ResetTimer()
{
    m_TriggerTime = kNotTriggered;
    return true;
}

bool CSpwData::Restart(CSoundManagerEx* manager, const C3DVector* position, u32 now)
{
    ResetTimer();
    return Update(manager, position, now);
}

bool CSpwData::DestroySounds(CSoundManagerEx* manager)
{
    if (manager)
        for (const auto& [name, mark] : m_Sounds)
            if (mark != 0)
                manager->DestroySound(name.c_str());
    return true;
}

/*
 * Loads a level's ambient sounds and plays them at intervals, subject to a random draw. Read fills
 * the list from a level file, Start registers it and prepares its sounds in the manager, Update is
 * then called repeatedly with the time, and Stop undoes the registration. Lists share a registry
 * that maps each lower-cased sound name to a stack of lists; only the list on top of a name's
 * stack drives that sound, so the latest started takes over and an earlier one resumes when it
 * stops.
 */
#include "core/AmbianceList.h"

#include "core/Core.h"
#include "core/LevelFile.h"
#include "core/Random.h"
#include "media/SoundManagerEx.h"
#include "platform/Trace.h"

#include <algorithm>

namespace
{
// Names are lower-cased in a 240-byte work area.
constexpr std::size_t kNameArea = 240;
// Name length, volume, panning, pitch, probability, delay.
constexpr u32 kSmallestSound = 24;
constexpr const char* kContext = "Erreur( CAmbianceList \\ Read )";
} // namespace

CAmbianceUsers& AmbianceUsers()
{
    // Lives until the process ends.
    static auto* users = new CAmbianceUsers();
    return *users;
}

void UpdateSoundsNow(CSoundManagerEx* manager, CAmbianceList& list)
{
    CCore* core = CCore::GetInstance();
    if (!core)
        return;
    // The engine time is updated before the manager is tested, so this happens even without a
    // manager.
    const u32 now = core->UpdateEngineTime();
    if (!manager)
        return;
    manager->Update(now);
    list.Update(manager, now);
}

// Replaces the previous contents. Each path that returns false leaves the list empty, never half
// filled.
bool CAmbianceList::Read(u32 fileHandle)
{
    m_Sounds.clear();
    CCore* core = CCore::GetInstance();
    if (!core)
        return false;
    CFileManager& files = core->m_FileManager;
    u32 count = 0;
    if (!LevelFile::ReadCount(files, fileHandle, count, kSmallestSound, kContext))
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        CAmbianceSound sound;
        if (!LevelFile::ReadString(files, fileHandle, sound.name, kContext))
        {
            m_Sounds.clear();
            return false;
        }
        if (sound.name.size() >= kNameArea)
        {
            DebugTrace("%s : Nom de son trop long (%s) !", kContext, sound.name.c_str());
            m_Sounds.clear();
            return false;
        }
        // The spelling in the file is kept apart, because name becomes the lower-case key for both
        // the registry and the manager.
        sound.read = sound.name;
        std::transform(sound.name.begin(), sound.name.end(), sound.name.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (!LevelFile::ReadI32(files, fileHandle, sound.volume) ||
            !LevelFile::ReadI32(files, fileHandle, sound.panning) ||
            !LevelFile::ReadI32(files, fileHandle, sound.pitch) ||
            !LevelFile::ReadI32(files, fileHandle, sound.probability) ||
            !LevelFile::ReadI32(files, fileHandle, sound.delay))
        {
            DebugTrace("%s : Erreur lecture son %s !", kContext, sound.name.c_str());
            m_Sounds.clear();
            return false;
        }
        // Keyed by position in the file, so a name listed twice keeps both entries.
        m_Sounds[i] = std::move(sound);
    }
    return true;
}

// The registry holds a bare pointer to this list until Stop removes it, so the list must outlive
// its entries.
void CAmbianceList::Start(CSoundManagerEx* manager)
{
    if (!manager)
        return;
    CAmbianceUsers& users = AmbianceUsers();
    for (auto& [key, sound] : m_Sounds)
    {
        auto& stack = users[sound.name];
        if (!stack)
            stack = std::make_unique<std::deque<CAmbianceList*>>();
        stack->push_back(this);
        const char* name = sound.name.c_str();
        if (!manager->m_Sounds.count(sound.name))
        {
            manager->CreateSound(name, name, 2, false, true);
            sound.created = 1;
        }
        else
            sound.created = 0;
        manager->SetSoundVolume(name, sound.volume);
        manager->SetSoundPanning(name, sound.panning);
        manager->SetSoundPitch(name, sound.pitch);
        // -1 means that no wait is running; Update starts one.
        sound.last = -1;
    }
}

void CAmbianceList::Update(CSoundManagerEx* manager, u32 timeMs)
{
    if (!manager)
        return;
    CAmbianceUsers& users = AmbianceUsers();
    for (auto& [key, sound] : m_Sounds)
    {
        auto found = users.find(sound.name);
        if (found == users.end() || !found->second || found->second->empty() || found->second->back() != this)
            continue;
        const char* name = sound.name.c_str();
        if (manager->IsSndPlaying(name))
            continue;
        // The wait starts at the first update that finds the sound silent, so playing time does
        // not count towards the delay.
        if (sound.last == -1)
            sound.last = static_cast<i32>(timeMs);
        // The delay is in seconds: 5 means 5000 ms. Unsigned subtraction survives a wrap of the
        // clock: from 4294967196 to 100 is 200 ms. With a delay of 0 the test passes in the same
        // update.
        if (timeMs - static_cast<u32>(sound.last) >= static_cast<u32>(sound.delay) * 1000u)
        {
            // The level data are tuned to this draw: 0 to 100, played when it
            // does not exceed the probability.
            const i32 r = EngineRandom() % 101;
            // A probability of 100 passes on any draw, while 0 still passes when the draw is 0.
            if (r <= sound.probability)
            {
                if (sound.probability == 100 && sound.delay == 0)
                    manager->PlaySound(name, -1, 1);
                else
                    manager->PlaySound(name, 1, 0);
            }
            // Reset after a failed draw as well, so the next draw comes only after another full
            // delay.
            sound.last = -1;
        }
    }
}

void CAmbianceList::Stop(CSoundManagerEx* manager)
{
    if (!manager)
        return;
    CAmbianceUsers& users = AmbianceUsers();
    for (auto& [key, sound] : m_Sounds)
    {
        auto found = users.find(sound.name);
        if (found != users.end() && found->second)
        {
            // This list's own entry (the newest one when the same list
            // names a sound twice), wherever it stands: lists stopped out
            // of order leave the others' entries in place.
            std::deque<CAmbianceList*>& stack = *found->second;
            auto mine = std::find(stack.rbegin(), stack.rend(), this);
            // A reverse iterator's base() lies one past its element, hence the step: for {A, this,
            // B}, mine.base() is at B and next(mine).base() at this.
            if (mine != stack.rend())
                stack.erase(std::next(mine).base());
            // Erasing the entry destroys the deque that stack refers to, so this must stay its
            // last use.
            if (stack.empty())
                users.erase(found);
        }
        if (sound.created)
            manager->DestroySound(sound.name.c_str());
    }
}

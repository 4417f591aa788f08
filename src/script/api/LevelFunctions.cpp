// Levels and scenes: the requests that the core carries out at its next
// frame, and the names of where the player is.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "host/Text.h"

namespace
{
struct LevelName
{
    const char* name;
    u32 textId;
};

// The display names (text-table ids) of the sample game's two levels and of
// its places, a level being free to carry the name of the place it shows.
const LevelName kLevelNames[] = {
    {"Village", 4529}, {"Hall", 4529},   {"Garden", 4529}, {"Tower", 4530},
    {"Tower_1", 4530}, {"Stairs", 4530}, {"Hall_1", 4531}, {"Warp_1", 4532},
    {"Gate", 4533},    {"Desk", 4534},   {"Desk_1", 4534},
};

// Objects that go back where they came from when the player leaves the
// level holding them: the sample game's key, and the names of its scenes'
// items, should a script make one of them draggable.
const char* const kDropBackItems[] = {
    "Key", "KeySpot", "Gate", "Stairs", "ToGarden", "ToDesk", "ToHall", "Back",
};

bool IsDropBackItem(const char* name)
{
    for (const char* item : kDropBackItems)
        if (EqualsIgnoringCase(item, name))
            return true;
    return false;
}
} // namespace

int CScriptFunction::LoadLevel(const char* file)
{
    CCore* core = CCore::PeekInstance();
    if (!core)
        return -1;
    core->RequestLoadLevel(file);
    if (HasDraggedItem() == 1)
        if (const char* dragged = GetDraggedItemName(); dragged && IsDropBackItem(dragged))
            UndoDrag();
    return 0;
}

int CScriptFunction::SetStateLevel(const char* level, const char* decor, const char* scene, const char* view)
{
    CCore* core = CCore::PeekInstance();
    if (!core)
        return -1;
    SendCommandInterface("SetHandleIsolatedZone", "1");
    core->RequestSetCurLevel(level, decor, scene, view);
    return 0;
}

// An empty name would ask the core to destroy every level: refused as null.
int CScriptFunction::DestroyLevel(const char* name)
{
    CCore* core = CCore::PeekInstance();
    if (!core || !name || !*name)
        return -1;
    return core->RequestDestroyLevel(name) ? 0 : -1;
}

int CScriptFunction::DestroyAllLevel()
{
    CCore* core = CCore::PeekInstance();
    return core && core->RequestDestroyAllLevel() ? 0 : -1;
}

int CScriptFunction::DestroyAllLevelIm()
{
    return -1;
}

int CScriptFunction::StartVideo(const char* file, const char* subtitles)
{
    CCore* core = CCore::PeekInstance();
    return core && core->StartVideo(file, -1, -1, -1, -1, subtitles) ? 0 : -1;
}

const char* CScriptFunction::GetCurLevelName()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->GetCurLevelName() : nullptr;
}

const char* CScriptFunction::GetCurLevelFileName()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->GetCurLevelFileName() : nullptr;
}

const char* CScriptFunction::GetCurDecorName()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->GetCurDecorName() : nullptr;
}

const char* CScriptFunction::GetCurSceneName()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->GetCurSceneName() : nullptr;
}

const char* CScriptFunction::GetLastDecorName()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_PreviousDecor.c_str() : "";
}

const char* CScriptFunction::GetLastSceneName()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_PreviousScene.c_str() : "";
}

const char* CScriptFunction::GetLevelName()
{
    CCore* core = CCore::PeekInstance();
    const char* level = core ? core->GetCurLevelName() : nullptr;
    if (!level)
        return nullptr;
    for (const LevelName& entry : kLevelNames)
        if (EqualsIgnoringCase(entry.name, level))
            return core->m_TextTable.GetText(entry.textId);
    return nullptr;
}

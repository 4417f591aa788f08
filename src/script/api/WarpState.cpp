// The warp state: where the player is and how the panorama view is turned,
// kept in thirteen script globals so that it outlives a module or a save;
// and the file test of the scripts.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "core/Scene.h"
#include "host/Paths.h"
#include "platform/Trace.h"
#include "script/Lua40.h"

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char* const kQuaternionNames[] = {"CurViewQuaternion0", "CurViewQuaternion1", "CurViewQuaternion2",
                                        "CurViewQuaternion3"};
const char* const kTranslationNames[] = {"CurViewTranslation0", "CurViewTranslation1", "CurViewTranslation2"};

void SetView(const CQuaternion& rotation, const C3DVector& position, float fieldOfView)
{
    const float q[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
    for (int i = 0; i < 4; ++i)
        CScriptFunction::SetGlobalNumber(kQuaternionNames[i], q[i]);
    const float p[3] = {position.x, position.y, position.z};
    for (int i = 0; i < 3; ++i)
        CScriptFunction::SetGlobalNumber(kTranslationNames[i], p[i]);
    CScriptFunction::SetGlobalNumber("CurViewFOV", fieldOfView);
}

// True when the global holds a text (or a number, which reads as one).
bool IsTextGlobal(const char* name)
{
    lua_State* L = CScriptFunction::GetState();
    if (!L)
        return false;
    lua_getglobal(L, name);
    const bool text = lua_isstring(L, -1) != 0;
    lua_pop(L, 1);
    return text;
}
} // namespace

int CScriptFunction::SaveWarpState()
{
    CCore* core = CCore::PeekInstance();
    if (!core)
        return 0;
    SetGlobalString("CurLevelFile", core->GetCurLevelFileName());
    SetGlobalString("CurLevel", core->GetCurLevelName());
    SetGlobalString("CurDecor", core->GetCurDecorName());
    SetGlobalString("CurScene", core->GetCurSceneName());

    CScene* scene = core->GetCurScenePtr();
    if (!scene)
    {
        DebugTrace("Bad scene ptr : savewarpstate");
        return 0;
    }
    if (scene->m_Type != kScenePanorama)
        return 0;
    CQuaternion rotation(0.0f, 0.0f, 0.0f, 1.0f);
    scene->GetViewRotation(&rotation);
    C3DVector position(0.0f, 0.0f, 0.0f);
    scene->GetViewPosition(&position);
    SetView(rotation, position, scene->GetFieldOfView());
    return 0;
}

int CScriptFunction::SaveWarpState(const char* levelFile, const char* level, const char* decor,
                                   const char* scene, const CQuaternion* rotation, const C3DVector* position,
                                   float fieldOfView)
{
    if (!rotation || !position)
        return -1;
    SetGlobalString("CurLevelFile", levelFile);
    SetGlobalString("CurLevel", level);
    SetGlobalString("CurDecor", decor);
    SetGlobalString("CurScene", scene);
    SetView(*rotation, *position, fieldOfView);
    return 0;
}

// Before any SaveWarpState there is no level to go back to: -1, nothing
// queued.
int CScriptFunction::RestaureWarpState()
{
    CCore* core = CCore::PeekInstance();
    if (!core || !IsTextGlobal("CurLevelFile"))
        return -1;
    std::string file, level, decor, scene;
    GetGlobalString("CurLevelFile", file);
    if (!core->RequestLoadLevel(file.c_str()))
        return -1;
    GetGlobalString("CurLevel", level);
    GetGlobalString("CurDecor", decor);
    GetGlobalString("CurScene", scene);
    core->RequestSetCurLevel(level.c_str(), decor.c_str(), scene.c_str(), "");
    return 0;
}

int CScriptFunction::RestaureOrientation()
{
    CCore* core = CCore::PeekInstance();
    if (!core)
        return 0;
    CScene* scene = core->GetCurScenePtr();
    if (!scene)
    {
        DebugTrace("Bad scene ptr : resaureorientation");
        return 0;
    }
    if (scene->m_Type != kScenePanorama)
        return 0;
    float q[4] = {};
    for (int i = 0; i < 4; ++i)
        GetGlobalNumber(kQuaternionNames[i], &q[i]);
    float p[3] = {};
    for (int i = 0; i < 3; ++i)
        GetGlobalNumber(kTranslationNames[i], &p[i]);
    float fieldOfView = 0.0f;
    GetGlobalNumber("CurViewFOV", &fieldOfView);
    core->SetCameraTarget(CQuaternion(q[0], q[1], q[2], q[3]), C3DVector(p[0], p[1], p[2]), fieldOfView);
    return 0;
}

// A loose file or folder under the root folder (archives are not looked
// into), reached as the file functions reach it: names that would leave the
// game's folders (a symbolic link on the way too) and the engine's settings
// file are refused, with their trace.
int CScriptFunction::IsFileExist(const char* name)
{
    CCore* core = CCore::PeekInstance();
    if (!core || !name)
        return 0;
    CHostReach reach;
    return Lua40ReachFile(name, std::strlen(name), false, reach) ? 1 : 0;
}

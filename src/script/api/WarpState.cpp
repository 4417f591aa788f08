#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "core/Level.h"
#include "core/Scene.h"
#include "platform/Trace.h"

#include <cstdio>

int CScriptFunction::SaveWarpState()
{
    CCore* core = CCore::GetInstance();
    CLevel* level = nullptr;
    if (core && core->m_HasCurLevel && core->m_CurLevel != core->m_Levels.end())
        level = core->m_CurLevel->second;
    SetGlobalString("CurLevelFile", level ? level->GetFileName().c_str() : nullptr);
    SetGlobalString("CurLevel", level ? level->GetName().c_str() : nullptr);
    SetGlobalString("CurDecor", level ? level->GetCurDecorName() : nullptr);
    SetGlobalString("CurScene", level ? level->GetCurSceneName() : nullptr);

    CScene* scene = core ? core->GetCurScenePtr() : nullptr;
    if (!scene)
    {
        DebugTrace("Bad scene ptr : savewarpstate");
        return 0;
    }
    if (scene->m_Type != kScenePanorama)
        return 0;
    CQuaternion rotation(0.0f, 0.0f, 0.0f, 1.0f);
    scene->GetViewRotation(&rotation);
    const float q[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
    char name[32];
    for (int i = 0; i < 4; ++i)
    {
        std::snprintf(name, sizeof name, "CurViewQuaternion%d", i);
        SetGlobalNumber(name, q[i]);
    }
    C3DVector position(0.0f, 0.0f, 0.0f);
    scene->GetViewPosition(&position);
    const float p[3] = {position.x, position.y, position.z};
    for (int i = 0; i < 3; ++i)
    {
        std::snprintf(name, sizeof name, "CurViewTranslation%d", i);
        SetGlobalNumber(name, p[i]);
    }
    SetGlobalNumber("CurViewFOV", scene->GetFieldOfView());
    return 0;
}

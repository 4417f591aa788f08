// The script functions that the engine core runs itself: after a video, when
// a module closes back to the level, when a camera restore is pending and
// when the insert-disc prompt is cancelled.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "graphics/Quaternion.h"
#include "platform/Input.h"

#include <string>

void CScriptFunction::CenterMouse()
{
    const CCore* core = CCore::PeekInstance();
    if (!core)
        return;
    CursorX = core->m_ScreenWidth / 2;
    CursorY = core->m_ScreenHeight / 2;
}

void CScriptFunction::RestaureWarpState()
{
    CCore* core = CCore::PeekInstance();
    if (!core)
        return;
    std::string file, level, decor, scene;
    GetGlobalString("CurLevelFile", file);
    core->RequestLoadLevel(file.c_str());
    GetGlobalString("CurLevel", level);
    GetGlobalString("CurDecor", decor);
    GetGlobalString("CurScene", scene);
    core->RequestSetCurLevel(level.c_str(), decor.c_str(), scene.c_str(), "");
}

void CScriptFunction::RestaureOrientation()
{
    CCore* core = CCore::PeekInstance();
    if (!core)
        return;
    float q[4] = {};
    for (int i = 0; i < 4; ++i)
        GetGlobalNumber(("CurViewQuaternion" + std::to_string(i)).c_str(), &q[i]);
    // The position and the value passed along stay those of the last target.
    core->SetCameraTarget(CQuaternion(q[0], q[1], q[2], q[3]), core->m_CameraTargetPosition,
                          core->m_CameraTargetValue);
}

void CScriptFunction::ExitGame()
{
    if (CCore* core = CCore::PeekInstance())
        core->ExitGame();
}

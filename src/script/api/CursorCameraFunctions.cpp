// The cursor, the mouse position and the panorama camera: thin forwards to
// the core, the input layer's cursor position and the panorama's
// class-wide view state.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "core/Scene.h"
#include "graphics/Frame.h"
#include "panorama/SpwItem.h"
#include "panorama/ViewItem.h"
#include "panorama/WarpItem.h"
#include "platform/Input.h"
#include "platform/Trace.h"
#include "ui/Interface.h"

namespace
{
CWarpItem* ScenePanorama(CScene* scene)
{
    return scene ? dynamic_cast<CWarpItem*>(scene->m_ViewItem) : nullptr;
}
} // namespace

int CScriptFunction::SetCursor(int cursor, const char* spriteFile)
{
    CCore* core = CCore::PeekInstance();
    return core && core->Cursor(cursor, spriteFile) ? 0 : -1;
}

void CScriptFunction::ReleaseCursor()
{
    if (CCore* core = CCore::PeekInstance())
        core->ReleaseCursor();
}

// The game's permanent interface hears of it at the next frame, as the
// action "SetCursor" of the item "dummy" with the cursor number.
int CScriptFunction::ChangeCursor(int cursor)
{
    CCore* core = CCore::PeekInstance();
    if (!core || !core->m_CurrentInterface || !core->m_SecondInterface)
        return -1;
    core->m_ScriptManager.PostActionNotify(core->m_SecondInterface->GetScriptHandle(), "dummy", "SetCursor", 0,
                                           cursor);
    return 0;
}

int CScriptFunction::ShowCursor(int flag)
{
    if (CCore* core = CCore::PeekInstance())
        core->ShowCursor(flag != 0);
    return 0;
}

void CScriptFunction::CenterView(int flag)
{
    if (CCore* core = CCore::PeekInstance())
        core->SetCenterMouse(flag == 1);
}

// The position the input layer reports, in pixels; the system pointer does
// not move.
int CScriptFunction::SetMousePos(int x, int y)
{
    CursorX = x;
    CursorY = y;
    return 0;
}

// The cursor at the centre of the screen (also after a video).
int CScriptFunction::CenterMouse()
{
    if (const CCore* core = CCore::PeekInstance())
    {
        CursorX = static_cast<i32>(core->m_ScreenWidth * 0.5);
        CursorY = static_cast<i32>(core->m_ScreenHeight * 0.5);
    }
    return 0;
}

void CScriptFunction::SetPosPlayer(float x, float y)
{
    CWarpItem::SetViewCenter(x, y);
}

void CScriptFunction::SetSpeed(float speed)
{
    CWarpItem::SetSpeed(speed);
}

int CScriptFunction::SetCurCamera(CScript* script, float rx, float ry, float rz, float rw, float px, float py,
                                  float pz, float fieldOfView)
{
    CCore* core = CCore::PeekInstance();
    if (!script || !core)
        return -1;
    core->SetCameraTarget(CQuaternion(rx, ry, rz, rw), C3DVector(px, py, pz), fieldOfView);
    return 0;
}

int CScriptFunction::SetCameraView(const char* view, int immediate)
{
    CCore* core = CCore::PeekInstance();
    return view && core && core->SetCameraView(view, immediate != 0) ? 0 : -1;
}

// Turns the panorama at once towards a sprite item of the current scene.
int CScriptFunction::CenterCameraOn(const char* name)
{
    CCore* core = CCore::PeekInstance();
    CScene* scene = core ? core->GetCurScenePtr() : nullptr;
    auto* target = scene ? dynamic_cast<CSpwItem*>(scene->FindItemPtr(name)) : nullptr;
    if (!target)
        return -1;
    C3DFrame camera(CWarpItem::s_Camera.frame);
    const C3DFrame placement = target->GetFrameCopy();
    C3DVector from;
    C3DVector to;
    camera.GetPosition(&from, GetRootFrame());
    placement.GetPosition(&to, GetRootFrame());
    const C3DVector direction = to - from;
    const C3DVector up(0.0f, -1.0f, 0.0f);
    CQuaternion rotation;
    rotation.SetFromDirection(&direction, &up);
    camera.SetRotation(GetRootFrame(), &rotation);

    CViewRecord view;
    camera.GetRotation(&view.rotation, GetRootFrame());
    camera.GetPosition(&view.position, GetRootFrame());
    // 76 degrees, in single precision.
    view.fieldOfView = 3.1415927f * 76.0f * 0.0055555557f;
    CWarpItem* panorama = ScenePanorama(core->GetCurScenePtr());
    if (panorama)
        panorama->SetView(&view, false);
    else
        DebugTrace("Bad scene ptr : setcameraon");
    return 0;
}

void CScriptFunction::LockCamera(int flag)
{
    CCore* core = CCore::PeekInstance();
    if (core && ScenePanorama(core->GetCurScenePtr()))
        CWarpItem::LockCamera(flag != 0 ? 1 : 0);
}

// The script gives left, top, right, bottom; the panorama keeps left, right,
// top, bottom.
void CScriptFunction::SetCameraScreen(float left, float top, float right, float bottom)
{
    const float screen[4] = {left, right, top, bottom};
    CWarpItem::SetCameraScreen(screen);
}

void CScriptFunction::SetCameraDeadScreen(float left, float top, float right, float bottom)
{
    const float screen[4] = {left, right, top, bottom};
    CWarpItem::SetCameraDeadScreen(screen);
}

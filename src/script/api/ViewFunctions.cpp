// The panorama view's effects and settings, the frame rates of sprites, the
// display settings and re-creation, the clock, the engine's modes and the
// game version.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "core/Item.h"
#include "core/Scene.h"
#include "core/ScriptObject.h"
#include "panorama/SpwItem.h"
#include "panorama/WarpItem.h"
#include "platform/Trace.h"
#include "script/Script.h"

#include <cstdio>
#include <string>

void CScriptFunction::LockWarp()
{
    CWarpItem::LockWarp();
}

void CScriptFunction::UnlockWarp()
{
    CWarpItem::UnlockWarp();
}

int CScriptFunction::SetTimeSmoothView(int ms)
{
    return CWarpItem::SetSmoothViewTime(ms) ? 0 : -1;
}

void CScriptFunction::StartShake(float amplitude, float period)
{
    CWarpItem::StartShake(amplitude, period);
}

void CScriptFunction::StopShake()
{
    CWarpItem::StopShake();
}

void CScriptFunction::StartRool(float maximumAngle, float period)
{
    CWarpItem::StartRool(maximumAngle, period);
}

void CScriptFunction::StopRool()
{
    CWarpItem::StopRool();
}

void CScriptFunction::StartMouseDelay(int ms)
{
    CWarpItem::StartMouseEffect(static_cast<u32>(ms), 0);
}

void CScriptFunction::StopMouseDelay()
{
    CWarpItem::StopMouseEffect();
}

void CScriptFunction::StartMouseEcho(int ms)
{
    CWarpItem::StartMouseEffect(static_cast<u32>(ms), 1);
}

void CScriptFunction::StopMouseEcho()
{
    CWarpItem::StopMouseEffect();
}

void CScriptFunction::StartSpaceMovement(int divisor)
{
    CWarpItem::StartSpaceMovement(divisor);
}

void CScriptFunction::StopSpaceMovement()
{
    CWarpItem::StopSpaceMovement();
}

void CScriptFunction::SetMouseVelocity(float velocity)
{
    CWarpItem::SetMouseVelocity(velocity);
}

float CScriptFunction::GetMouseVelocity()
{
    return CWarpItem::GetMouseVelocity();
}

void CScriptFunction::SetFocale(float degrees)
{
    CWarpItem::SetFocale(degrees);
}

// The shared frame rate of sprite worlds is a signed byte: only 1 to 127
// keep their meaning (281 would give 25).
void CScriptFunction::SetSpwFPS(int fps)
{
    if (fps < 1 || fps > 127)
    {
        DebugTrace("Erreur ( CScriptFunction \\ SetSpwFPS ) : fps invalide (%d) !", fps);
        return;
    }
    CSpwItem::SetFPS(static_cast<i8>(fps));
}

// 1 to 1000 frames per second; anything else leaves the sprite as it was
// (200 read as a signed byte gave a period of -17 ms, 0 divided by zero).
int CScriptFunction::SetFPS(CScript* script, const char* name, int fps)
{
    auto* owner = script ? static_cast<CScriptObject*>(script->GetOwner()) : nullptr;
    CScene* scene = dynamic_cast<CScene*>(owner);
    if (!scene)
        return -1;
    if (fps < 1 || fps > 1000)
        return -1;
    // Only a sprite item has a frame period; another item of that name is
    // left as it is, as a missing one.
    auto* sprite = dynamic_cast<CSpwItem*>(scene->FindItemPtr(name));
    if (!sprite)
        return 0;
    sprite->m_FrameTime = 1000u / static_cast<u32>(fps);
    return 0;
}

u32 CScriptFunction::GetTime()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_EngineTime : 0;
}

// A negative count skips nothing (the count is unsigned in the core).
void CScriptFunction::SkipFlips(int count)
{
    if (CCore* core = CCore::PeekInstance())
        core->m_FlipsToSkip = count > 0 ? static_cast<u32>(count) : 0;
}

int CScriptFunction::GfxEngineUpdate(int hardware, int sprites32, int screen32, int resolution, int unused)
{
    (void)unused;
    CCore* core = CCore::PeekInstance();
    if (!core)
        return 1;
    core->SetOption("bUseHardware", std::to_string(hardware).c_str());
    core->SetOption("bUse32BitsSprites", std::to_string(sprites32).c_str());
    core->SetOption("bUse32BitsScreen", std::to_string(screen32).c_str());
    core->SetOption("bScreenResolution", std::to_string(resolution).c_str());
    core->RequestRecreateDisplay();
    return 1;
}

int CScriptFunction::IsRenderHardware()
{
    CCore* core = CCore::PeekInstance();
    return core && core->m_HardwareDisplay ? 1 : 0;
}

int CScriptFunction::IsSmoothChangingView()
{
    CCore* core = CCore::PeekInstance();
    CScene* scene = core ? core->GetCurScenePtr() : nullptr;
    if (!scene)
    {
        DebugTrace("IsSmoothChangingView : bad scene ptr");
        return 0;
    }
    return scene->IsViewChangeDone() ? 0 : 1;
}

int CScriptFunction::IsDevMode()
{
    CCore* core = CCore::PeekInstance();
    return core && core->m_DevMode ? 1 : 0;
}

int CScriptFunction::IsDemoMode()
{
    CCore* core = CCore::PeekInstance();
    return core && core->m_DemoMode ? 1 : 0;
}

void CScriptFunction::SetGameVersion(int a, int b, int c)
{
    if (CCore* core = CCore::PeekInstance())
        core->SetGameVersion(a, b, c);
}

// "%1d" is a minimum width: two digits print both.
const char* CScriptFunction::GetGameVersion()
{
    CCore* core = CCore::PeekInstance();
    int version[3] = {};
    if (core)
        for (int i = 0; i < 3; ++i)
            version[i] = static_cast<int>(core->m_GameVersion[i]);
    char text[48];
    std::snprintf(text, sizeof text, "%1d.%1d.%1d", version[0], version[1], version[2]);
    s_SharedText = text;
    return s_SharedText.c_str();
}

void CScriptFunction::CreateColorFilter(int, int, int) {}

void CScriptFunction::DestroyColorFilter() {}

// The click of this frame is not seen by the items updated after the call.
void CScriptFunction::ClearInputEvent()
{
    if (CCore* core = CCore::PeekInstance())
        core->m_MouseButtons[0] = 0;
}

void CScriptFunction::ResetFocus()
{
    if (CCore* core = CCore::PeekInstance())
        core->m_FocusReset = 1;
}

// Sprite animations: the sprite worlds of a scene (reached through the
// scene that owns the calling script, or the current scene) and the widget
// sprites among the run-time items.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "core/Scene.h"
#include "core/ScriptObject.h"
#include "panorama/SpwItem.h"
#include "platform/Input.h"
#include "platform/Trace.h"
#include "script/Script.h"
#include "script/api/ItemLookup.h"
#include "ui/SprItem.h"

namespace
{
// The scene whose script is calling; null for a script owned by anything
// else (a page's menu, an interface) or by nothing. Owners are always
// script objects.
CScene* ScriptScene(CScript* script)
{
    auto* owner = script ? static_cast<CScriptObject*>(script->GetOwner()) : nullptr;
    return dynamic_cast<CScene*>(owner);
}

CSpwItem* SceneSprite(CScene* scene, const char* name)
{
    return scene && name ? dynamic_cast<CSpwItem*>(scene->FindItemPtr(name)) : nullptr;
}

CSpwItem* CurrentSceneSprite(const char* name)
{
    CCore* core = CCore::PeekInstance();
    return SceneSprite(core ? core->GetCurScenePtr() : nullptr, name);
}

// A run-time widget sprite first, else any item of that name.
CSprItem* WidgetSprite(const char* name)
{
    if (CSprItem* sprite = ScriptItems::RunTime<CSprItem>(name))
        return sprite;
    return ScriptItems::Anywhere<CSprItem>(name);
}

// A frame other than -1 counts from the start of the animation's only
// active phase; a start index of -1 (several phases, or none) is added as
// it is.
int PlayFrom(CScript* script, const char* sprite, const char* anim, int frame, bool resetTime)
{
    if (!script || !sprite || !anim)
        return -1;
    CScene* scene = ScriptScene(script);
    if (frame != -1)
    {
        if (!scene)
        {
            DebugTrace("Erreur ( CScriptFunction \\ PlayAnimSprite ) :  scene est invalide !");
            return -1;
        }
        CSpwItem* item = SceneSprite(scene, sprite);
        if (!item)
            return -1;
        if (!item->FindAnimation(anim))
        {
            DebugTrace("Erreur ( CScriptFunction \\ PlayAnimSprite ) : animation %s introuvable sur %s !", anim,
                       sprite);
            return -1;
        }
        // The sum is made wide: a frame near int's bounds is refused, not wrapped.
        const i64 from = static_cast<i64>(frame) + item->GetAnimStartIndex(anim);
        if (from < INT32_MIN || from > INT32_MAX)
        {
            DebugTrace("Erreur ( CScriptFunction \\ PlayAnimSprite ) : image %d hors limites !", frame);
            return -1;
        }
        frame = static_cast<int>(from);
    }
    if (!scene)
        return -1;
    const bool played = resetTime ? scene->PlayAnimSprite(sprite, anim, frame)
                                  : scene->PlayAnimSpriteNoTimeReset(sprite, anim, frame);
    return played ? 0 : -1;
}

// One phase only (1 start, 2 loop, 3 end), played from its own start.
int PlayPhase(CScript* script, const char* sprite, const char* anim, i32 mode)
{
    CSpwItem* item = anim ? SceneSprite(ScriptScene(script), sprite) : nullptr;
    if (!item)
        return -1;
    item->SetAnimMode(anim, mode);
    item->PlayAnim(anim, -1, 1);
    return 0;
}
} // namespace

int CScriptFunction::PlayAnimSprite(CScript* script, const char* sprite, const char* anim, int frame)
{
    return PlayFrom(script, sprite, anim, frame, true);
}

int CScriptFunction::PlayAnimSpriteNoTimeReset(CScript* script, const char* sprite, const char* anim, int frame)
{
    return PlayFrom(script, sprite, anim, frame, false);
}

int CScriptFunction::PlayAnimStart(CScript* script, const char* sprite, const char* anim)
{
    return PlayPhase(script, sprite, anim, 1);
}

int CScriptFunction::PlayAnimLoop(CScript* script, const char* sprite, const char* anim)
{
    return PlayPhase(script, sprite, anim, 2);
}

int CScriptFunction::PlayAnimEnd(CScript* script, const char* sprite, const char* anim)
{
    return PlayPhase(script, sprite, anim, 3);
}

int CScriptFunction::StopAnimSprite(CScript* script, const char* sprite)
{
    CScene* scene = ScriptScene(script);
    return scene ? scene->StopAnimSprite(sprite) : -1;
}

int CScriptFunction::PauseAnimSprite(CScript* script, const char* sprite, int flag)
{
    CScene* scene = ScriptScene(script);
    return scene && scene->PauseAnimSprite(sprite, flag != 0) ? 0 : -1;
}

int CScriptFunction::IsMouseCollision(const char* name)
{
    CSpwItem* item = CurrentSceneSprite(name);
    if (!item)
        return -1;
    return item->HitTestSprite(CursorX, CursorY) ? 1 : 0;
}

const char* CScriptFunction::GetEntityCurrentAnim(const char* name)
{
    CSpwItem* item = CurrentSceneSprite(name);
    return item && item->m_CurrentAnim ? item->m_CurrentAnim->name.c_str() : "failed";
}

int CScriptFunction::GetEntityCurrentAnimFrame(const char* name)
{
    CSpwItem* item = CurrentSceneSprite(name);
    return item ? item->GetCurrentAnimFrame() : -1;
}

int CScriptFunction::AnimSprite(const char* name, int flag)
{
    CSprItem* sprite = WidgetSprite(name);
    if (!sprite)
        return -1;
    sprite->SetAnimated(flag != 0);
    return 0;
}

// A frame outside the strip changes nothing and still answers 0.
int CScriptFunction::AnimPos(const char* name, int frame)
{
    CSprItem* sprite = WidgetSprite(name);
    if (!sprite)
        return -1;
    if (frame >= 0 && frame < sprite->m_FrameCount)
        sprite->m_CurrentFrame = frame;
    return 0;
}

int CScriptFunction::GetAnimPos(const char* name)
{
    CSprItem* sprite = WidgetSprite(name);
    return sprite ? sprite->m_CurrentFrame : -1;
}

int CScriptFunction::GetAnimNbFrames(const char* name)
{
    CSprItem* sprite = WidgetSprite(name);
    return sprite ? sprite->m_FrameCount : -1;
}

#pragma once
// The least interface the engine starts with: no widgets, no hints, no
// inventory display. It loads its script under the name "Interface" and
// runs the script's Initialize once the engine has made it.
#include "core/Core.h"
#include "ui/Interface.h"

class CPlainInterface : public CInterface
{
public:
    CPlainInterface(int width, int height) : CInterface(width, height) {}

    void SetDraggedFollowMouse(bool follow) override { (void)follow; }

    bool PreCreate(const char* scriptFile) override
    {
        (void)scriptFile;
        return true;
    }
    // An empty script file gives an interface without a script (handle -1).
    bool Create(const char* scriptFile) override
    {
        return CScriptObject::Create("Interface", scriptFile, 0.0f);
    }
    bool PostCreate(const char* scriptFile) override
    {
        (void)scriptFile;
        if (m_ScriptHandle != -1)
            CCore::GetInstance()->m_ScriptManager.InitializeScript(m_ScriptHandle);
        return true;
    }

    void Update(u32 timeMs) override { (void)timeMs; }
    void Draw() override {}
    void Refresh() override {}
    void Rebuild() override {}
    bool PlayAnimSprite(const char* sprite, const char* anim, i32 mode) override
    {
        (void)sprite, (void)anim, (void)mode;
        return false;
    }
    i32 StopAnimSprite(const char* sprite) override
    {
        (void)sprite;
        return 0;
    }
    bool PauseAnimSprite(const char* sprite, bool pause) override
    {
        (void)sprite, (void)pause;
        return false;
    }
};

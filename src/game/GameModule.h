#pragma once
// The game's screen modules: a screen with its own script and its own
// interface built from a second script. Starting one remembers the interface
// that was current; ending it deletes its interface and makes that one
// current again, so that screens stacked on each other (a message box over
// the menus over the game) come back in reverse order.
//
// CGameModule is the skeleton that the six screens derive from; until their
// own classes exist the factory (CGameApp::CreateModule) builds it for each
// of them, with a plain interface.
#include "ui/Interface.h"
#include "ui/Screen.h"

#include <string>

// The scriptable-object operations that a screen or an interface without
// sprites of its own answers with nothing.
template <class Base>
class CPlainScriptObject : public Base
{
public:
    using Base::Base;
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

// The interface of a module whose screen has no interface class of its own
// yet: a root with no widgets, driven by its script.
class CModuleInterface : public CInterface
{
public:
    using CInterface::CInterface;
};

class CCore;

// Steps the current decor's and scene's sounds by one frame: the ambiance
// that goes on behind a screen. Either may be missing.
void UpdateAmbianceSounds(CCore* core);

// The interface of a screen whose Create initialises its script itself:
// the module's PostCreate has nothing left to do.
class CSelfInitInterface : public CModuleInterface
{
public:
    using CModuleInterface::CModuleInterface;
    bool PostCreate(const char* scriptFile) override
    {
        (void)scriptFile;
        return true;
    }
};

class CGameModule : public CPlainScriptObject<CScreen>
{
public:
    // The name scripts open it by, its script and its interface's script.
    CGameModule(const char* name, const char* moduleScript, const char* interfaceScript);
    // Destroy, then the screen.
    ~CGameModule() override;

    // Creates the module's script (volume 100), remembers the current
    // interface, makes the own interface at the screen's size from its
    // script and makes it current, then runs the module script's
    // Initialize: its result. False at the first failure.
    bool Start() override;
    // The previous interface becomes current again (when the own one is
    // current) and the own interface is deleted; then the script goes. Safe
    // twice.
    void Destroy() override;

    CInterface* GetPreviousInterface() const { return m_PreviousInterface; }
    CInterface* GetOwnInterface() const { return m_OwnInterface; }

    // The "MsgBox" module's four numbers (the message box screen reads them).
    i32 m_MsgBoxValues[4] = {};

protected:
    // The first steps of Start: the module's script, the previous interface
    // remembered, the own interface made and created from its script (its
    // result not looked at) under the module's name; not yet current. False
    // at the first failure.
    bool OpenInterface();
    // The own interface, not yet created from its script; the screens that
    // have an interface class of their own make it here.
    virtual CInterface* NewInterface(int width, int height);

    std::string m_ModuleName;
    std::string m_ModuleScript;
    std::string m_InterfaceScript;
    CInterface* m_PreviousInterface = nullptr;
    CInterface* m_OwnInterface = nullptr; // owned
};

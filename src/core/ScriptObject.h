#pragma once
// The base class of everything that owns a script of its own: scenes,
// interfaces, screens and the game's modules. It keeps the object's name, its
// script file and the handle under which the script manager keeps the loaded
// script, a volume, the sound manager it plays through and the size of the
// area it covers, and declares the operations through which the core drives
// such objects.
#include "host/Types.h"

#include <string>

class CScriptManager;
class CSoundManagerEx;

class CScriptObject
{
public:
    CScriptObject() = default;
    // Runs the base Destroy.
    virtual ~CScriptObject();

    CScriptObject(const CScriptObject&) = delete;
    CScriptObject& operator=(const CScriptObject&) = delete;

    // False in the base; modules load their scripts and interface here.
    virtual bool Start() { return false; }
    // A null name keeps the old one; the script file (null reads as empty)
    // is always replaced; the size becomes the core's screen size. With an
    // empty script file the handle is -1 and the result true; otherwise a
    // fresh handle is taken and the result is the script manager's.
    virtual bool Create(const char* name, const char* scriptFile, float volume);
    // Destroys the script once (the handle value stays) and clears the
    // stopping flag.
    virtual void Destroy();
    virtual void Update(u32 timeMs) = 0;
    virtual void Draw() = 0;
    virtual void PreRefresh() {}
    virtual void Refresh() = 0;
    virtual void Rebuild() = 0;
    // Sprite-animation control; scenes implement it.
    virtual bool PlayAnimSpriteNoTimeReset(const char* sprite, const char* anim, i32 mode)
    {
        (void)sprite;
        (void)anim;
        (void)mode;
        return false;
    }
    virtual bool PlayAnimSprite(const char* sprite, const char* anim, i32 mode) = 0;
    virtual i32 StopAnimSprite(const char* sprite) = 0;
    virtual bool PauseAnimSprite(const char* sprite, bool pause) = 0;

    void SetStopping() { m_Stopping = 1; }
    const std::string& GetName() const { return m_Name; }
    i32 GetScriptHandle() const { return m_ScriptHandle; }

    CScriptManager* m_ScriptManager = nullptr;
    i32 m_ScriptHandle = -1;
    std::string m_ScriptFile;
    u8 m_Stopping = 0;
    std::string m_Name;
    float m_Volume = 100.0f;
    CSoundManagerEx* m_SoundManager = nullptr;
    u16 m_Width = 640;
    u16 m_Height = 480;
};

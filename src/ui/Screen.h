#pragma once
// A screen: a scriptable object with its own sound manager and music, base
// of the menu and of the game's screen modules. Declared here with what the
// engine core reads of it; the rest belongs to the interface toolkit.
#include "core/ScriptObject.h"

class CScreen : public CScriptObject
{
public:
    using CScriptObject::Create;
    // Its own sound manager, registered with the core, then the script;
    // with a music file the sound "Music" is made from it and played. False,
    // traced, on a failure. The base has no sound library: false.
    virtual bool Create(const char* name, const char* scriptFile, const char* musicFile, float volume)
    {
        (void)name, (void)scriptFile, (void)musicFile, (void)volume;
        return false;
    }

    // Set when the screen has been asked to close; the core tests it after
    // the flip.
    u8 m_Closing = 0;
};

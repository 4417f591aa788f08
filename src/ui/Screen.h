#pragma once
// A screen: a scriptable object with its own sound manager and, optionally,
// background music; base of the menu and of the game's screen modules, which
// supply its Update, Draw, Refresh and Rebuild.
#include "core/ScriptObject.h"

class CScreen : public CScriptObject
{
public:
    using CScriptObject::Create;
    // Its own sound manager, registered with the core, then the script;
    // with a music file the stream "Music" is made from it and faded in over
    // 1000 ms. False, traced, on a failure.
    virtual bool Create(const char* name, const char* scriptFile, const char* musicFile, float volume);

    // Set when the screen has been asked to close; the core tests it after
    // the flip.
    u8 m_Closing = 0;
};

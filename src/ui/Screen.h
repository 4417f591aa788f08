#pragma once
// A screen: a scriptable object with its own sound manager and music, base
// of the menu and of the game's screen modules. Declared here with what the
// engine core reads of it; the rest belongs to the interface toolkit.
#include "core/ScriptObject.h"

class CScreen : public CScriptObject
{
public:
    // Set when the screen has been asked to close; the core tests it after
    // the flip.
    u8 m_Closing = 0;
};

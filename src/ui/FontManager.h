#pragma once
// The engine's entry to the text library. Declared here with what the engine
// core calls of it; creating fonts and measuring and drawing text belong to
// the interface toolkit. A manager that has created no font releases nothing.
#include "host/Types.h"

class CFontManager
{
public:
    virtual ~CFontManager() { ReleaseFonts(); }

    void ReleaseFonts() { m_FontCount = 0; }

    u8 m_FontCount = 0;
};

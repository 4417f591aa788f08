#pragma once
// The menu screen. Declared here with what the engine core calls of it; its
// widgets, script and music belong to the game's screens. The core makes it
// through New, which the game layer (and tests) set; until one is set no menu
// screen can be made and building the menu fails.
#include "ui/Screen.h"

class CMenu : public CScreen
{
public:
    // Pause and resume one sound channel of the screen ("Music" while a
    // video plays).
    virtual void PauseSoundMenu(const char* channel) { (void)channel; }
    virtual void ResumeSoundMenu(const char* channel) { (void)channel; }

    using Maker = CMenu* (*)();
    // Installs the maker (null: none); returns the previous one.
    static Maker SetMaker(Maker maker)
    {
        Maker old = s_Maker;
        s_Maker = maker;
        return old;
    }
    // A new menu screen, or null.
    static CMenu* New() { return s_Maker ? s_Maker() : nullptr; }

private:
    inline static Maker s_Maker = nullptr;
};

#pragma once
// The engine side of the script functions over the menu and its pages. The
// menu value that scripts pass is the number that "GetMenuPtr" answered: it
// is compared with the engine's menu and never used as an address; any other
// value answers as "without a menu". The script API registers them under the
// same names.
#include "host/Types.h"

#include <cstdint>

class CMenu;
class CPage;

class CMenuFunctions
{
public:
    // The engine's menu as scripts hold it; 0 before it is built.
    static std::intptr_t GetMenuPtr();
    // A page made with the menu as owner and added under its name; when the
    // name is taken, the new page goes and the page already there is the
    // answer. Null without a menu or when the page cannot be made.
    static CPage* CreatePageMenu(std::intptr_t menu, const char* page, const char* backgroundFile,
                                 const char* buildScriptFile, const char* pageScriptFile);
    // 0, or -1 on failure or without a menu.
    static int ActivatePage(std::intptr_t menu, const char* page);
    // The engine's run-time item of that name (null when none) added to the
    // page: 0, or -1 without a menu or the page, or when it is refused.
    static int AddItemMenu(std::intptr_t menu, const char* page, const char* item);
    // 0 (also for a missing page), -1 without a menu.
    static int ChangeScriptPage(std::intptr_t menu, const char* page, const char* scriptFile);
    // The page script's handle; -1 without a menu or the page.
    static int GetScriptPage(std::intptr_t menu, const char* page);
    // 0, -1 without a menu or the page.
    static int RefreshPage(std::intptr_t menu, const char* page);
    // On the engine's menu: 0, -1 without one.
    static int PauseSoundMenu(const char* sound);
    static int ResumeSoundMenu(const char* sound);
    // 1 switches the engine's frame to the menu and has its screen cursor
    // drawn; anything else ends both. 0.
    static int DisplayMenu(int flag);

private:
    // The engine's menu when `menu` is its number, else null.
    static CMenu* Menu(std::intptr_t menu);
};

#pragma once
// The menu: the screen that the engine builds at start-up from
// "scp\BUILDMENU.scp", a set of named pages (names compared exactly) of which
// one is active, updated and drawn by the engine every frame while the menu
// is displayed. The menu owns its pages.
//
// A page change that a script asks while the active page updates (from an
// item's notification or the page script) is answered at once and carried
// out once the page's update has returned. Main thread only.
#include "ui/DeferredChanges.h"
#include "script/ScriptMemory.h"
#include "ui/Screen.h"

#include <cstdint>
#include <map>
#include <string>

class CItem;
class CPage;

class CMenu : public CScreen
{
public:
    CMenu();
    // Destroy.
    ~CMenu() override;

    // The sound manager and the pages go, then the script.
    void Destroy() override;
    // The sound manager, then the active page.
    void Update(u32 timeMs) override;
    // The active page's Draw, PreRefresh, Refresh or Reload.
    void Draw() override;
    void PreRefresh() override;
    void Refresh() override;
    void Rebuild() override;
    bool PlayAnimSprite(const char*, const char*, i32) override { return false; }
    i32 StopAnimSprite(const char*) override { return 0; }
    bool PauseAnimSprite(const char*, bool) override { return false; }

    // False, traced, when a page has that name (the page is not taken).
    bool AddPage(const char* name, CPage* page);
    // Deletes the page; false, traced, when none has that name.
    bool SupPage(const char* name);
    // Starts transition 30; false, traced, for an unknown page. Otherwise
    // the active page is hidden and the named one shown (activating the
    // active page again rebuilds it).
    bool ActivePage(const char* name);
    // Null, traced, when none.
    CPage* FindPagePtr(const char* name);
    // The page's ChangeScript; traced when there is no such page.
    void ChangeScriptPage(const char* pageName, const char* scriptFile);
    CPage* GetActivePage() const { return m_ActivePage; }
    // Every page stops listing `item`, which is being deleted.
    void ForgetItem(const CItem* item);

    // Pause and resume one sound of the screen ("Music" while a video
    // plays); nothing for a sound the menu does not hold.
    virtual void PauseSoundMenu(const char* sound);
    virtual void ResumeSoundMenu(const char* sound);

    // What the scripts hold for this menu: a number never given to another
    // menu (scripts never hold the menu's address).
    std::intptr_t GetId() const { return m_Id; }

    using Maker = CMenu* (*)();
    // Installs the maker (null: the plain menu); returns the previous one.
    static Maker SetMaker(Maker maker)
    {
        Maker old = s_Maker;
        s_Maker = maker;
        return old;
    }
    // A new menu screen: the maker's, or the plain menu.
    static CMenu* New() { return s_Maker ? s_Maker() : new CMenu(); }

    std::map<CScriptText, CPage*, std::less<>> m_Pages; // owned
    CPage* m_ActivePage = nullptr;

private:
    CPage* Find(const char* name);

    // The changes asked while the active page updates.
    CDeferredChanges m_Changes;
    std::intptr_t m_Id;

    inline static Maker s_Maker = nullptr;
    inline static std::intptr_t s_NextId = 1;
};

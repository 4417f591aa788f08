#pragma once
// A page of the menu: a full-screen JPEG background plus the items that its
// build script creates every time the page is shown, with a script of its
// own that is updated every frame while the page is active.
//
// Item names compare exactly (case included). The items are the engine's
// run-time items: hiding the page destroys them through the core. A change
// that a script asks while the page updates (from an item's notification or
// from the page script's Update) is answered at once and carried out when
// the update has returned: it would otherwise destroy the item or the script
// that is running. Main thread only.
#include "host/Types.h"
#include "script/ScriptMemory.h"
#include "ui/DeferredChanges.h"

#include <string>
#include <vector>

class CDirectDrawWindow;
class CItem;
class CJpegItem;
class CScriptManager;
class CScriptObject;

class CPage
{
public:
    CPage() = default;
    // Destroy.
    virtual ~CPage();

    CPage(const CPage&) = delete;
    CPage& operator=(const CPage&) = delete;

    // Every item's update, then the page script's.
    virtual void Update(u32 timeMs);
    // The background, then the items.
    virtual void Draw();
    virtual void Refresh();
    virtual void PreRefresh();
    // Destroy, then Create again from what was stored.
    virtual bool Reload();

    // False without a trace for a null name, background file or display.
    // The page script (when given) is loaded under a new handle and
    // initialised; false, traced, when it cannot be loaded.
    bool Create(const char* name, const char* backgroundFile, CDirectDrawWindow* display,
                const char* buildScriptFile, const char* pageScriptFile, CScriptObject* owner);
    // The background, then the items through the build script, run under a
    // temporary handle. False, traced, when one of them fails.
    bool Show();
    // The background goes, the items are destroyed through the core.
    void Hide();
    // As Hide, and the page script goes.
    void Destroy();
    // False, traced, when an item of that exact name is listed; the item may
    // be null.
    bool AddItem(const char* name, CItem* item);
    // Destroys the item of that exact name through the core; false, traced,
    // when none.
    bool SupItem(const char* name);
    // Null, traced, when none.
    CItem* FindItemPtr(const char* name);
    // The page no longer lists `item` (it is being deleted): its entries go,
    // or become null while the page updates, whose walk they are in.
    void ForgetItem(const CItem* item);
    i32 GetScriptHandle() const { return m_ScriptHandle; }
    // A new page script under the page's handle (a page without one draws a
    // new handle); an empty file leaves the page without a script handle.
    void ChangeScript(const char* scriptFile);
    bool IsShown() const { return m_Shown; }
    const std::string& GetName() const { return m_Name; }
    bool IsUpdating() const { return m_Changes.IsWalking(); }

    // The texts a script gave (CreatePageMenu, ChangeScriptPage) are its.
    CScriptText m_BackgroundFile;
    CJpegItem* m_Background = nullptr; // owned; null while not shown
    std::vector<CItem*> m_Items;       // entries may be null
    CScriptObject* m_Owner = nullptr;
    CScriptText m_Name;
    i32 m_ScriptHandle = -1;
    CScriptManager* m_ScriptManager = nullptr;
    CScriptText m_BuildScriptFile;
    CScriptText m_PageScriptFile;
    bool m_Shown = false;

private:
    void DestroyItems();

    // The changes asked while the page updates.
    CDeferredChanges m_Changes;
};

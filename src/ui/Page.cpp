/*
 * Takes one menu page through its life: Create stores the names and starts the page script, Show
 * makes the background and runs the build script for the items, Update and the drawing calls go
 * over them, and Hide or Destroy takes them down. Update runs inside m_Changes.Walk; Hide, Reload,
 * SupItem and ChangeScript offer themselves to Defer first and return if it takes them. The core
 * destroys the items, and ForgetItem can leave null entries in the list, so loops over it test for
 * null.
 */
#include "ui/Page.h"

#include "core/Core.h"
#include "core/Item.h"
#include "platform/Trace.h"
#include "script/ScriptManager.h"
#include "ui/JpegItem.h"

#include <algorithm>
#include <cstring>

namespace
{
// A null entry matches no name, not even the empty one, so a page can list several.
bool Named(const CItem* item, const char* name)
{
    return item && item->GetName() == name;
}
} // namespace

CPage::~CPage()
{
    CPage::Destroy();
}

bool CPage::Create(const char* name, const char* backgroundFile, CDirectDrawWindow* display,
                   const char* buildScriptFile, const char* pageScriptFile, CScriptObject* owner)
{
    if (!name || !backgroundFile || !display)
        return false;
    // Copies first: the arguments may be this page's own strings (Reload).
    const std::string newName = name, background = backgroundFile;
    const std::string build = buildScriptFile ? buildScriptFile : "";
    const std::string script = pageScriptFile ? pageScriptFile : "";
    // Must come before the fields change: it ends the old script through the handle and manager
    // still stored here.
    Destroy();
    m_Name = newName;
    m_BackgroundFile = background;
    m_BuildScriptFile = build;
    m_PageScriptFile = script;
    m_Owner = owner;
    m_ScriptManager = &CCore::GetInstance()->m_ScriptManager;
    if (!m_PageScriptFile.empty())
    {
        m_ScriptHandle = static_cast<i32>(CScriptManager::NewScriptHandle());
        if (!m_ScriptManager->CreateScript(m_Owner, m_ScriptHandle, m_PageScriptFile.c_str()))
        {
            DebugTrace("Erreur( CPage \\ Create ) : Erreur creation script !");
            // Back to -1, so that Update and Destroy leave the script alone.
            m_ScriptHandle = -1;
            return false;
        }
        m_ScriptManager->InitializeScript(m_ScriptHandle);
    }
    return true;
}

bool CPage::Show()
{
    CCore* core = CCore::GetInstance();
    // Stays false on every failing path below. Items of an earlier showing are not cleared here,
    // so Hide comes first; otherwise AddItem would refuse their names as already listed.
    m_Shown = false;
    delete m_Background;
    m_Background = new CJpegItem();
    if (!m_Background->Create("Background", m_BackgroundFile.c_str(), &core->m_Window, 0.0f, 0.0f))
    {
        DebugTrace("Erreur( CPage \\ Create ) : Erreur création item !");
        delete m_Background;
        m_Background = nullptr;
        return false;
    }
    const i32 handle = static_cast<i32>(CScriptManager::NewScriptHandle());
    if (handle == -1)
    {
        DebugTrace("Erreur( CPage \\ Create ) : Erreur handle de script invalide !");
        return false;
    }
    // The build script creates the items (and adds them with "AddItemMenu")
    // from its initialisation, and goes again.
    CScriptManager& scripts = core->m_ScriptManager;
    const bool built =
        scripts.CreateScript(nullptr, handle, m_BuildScriptFile.c_str()) && scripts.InitializeScript(handle);
    // Runs whether or not the build worked, since the handle serves this one run. After a failure
    // the background and the items added so far stay until Hide or Destroy.
    scripts.DestroyScript(handle);
    if (!built)
    {
        DebugTrace("Erreur( CPage \\ Show ) : Erreur construction page %s !", m_Name.c_str());
        return false;
    }
    m_Shown = true;
    core->m_ForcedCursorIndex = 14;
    return true;
}

void CPage::DestroyItems()
{
    std::vector<CItem*> items;
    // The list is emptied before any item is destroyed, so a ForgetItem call made meanwhile cannot
    // change the vector this loop walks.
    items.swap(m_Items);
    CCore* core = CCore::PeekInstance();
    for (CItem* item : items)
        if (item && core)
            core->DestroyItem(item);
}

void CPage::Hide()
{
    // During an update Defer keeps the lambda and answers true; once the update has returned, Hide
    // is called again and goes through.
    if (m_Changes.Defer([this] { Hide(); }))
        return;
    m_Shown = false;
    delete m_Background;
    m_Background = nullptr;
    DestroyItems();
}

// Acts at once, unlike Hide, so it must not be called from this page's own update. The stored
// names and owner stay, and a second call finds nothing left to free.
void CPage::Destroy()
{
    delete m_Background;
    m_Background = nullptr;
    if (m_ScriptManager && m_ScriptHandle != -1)
        m_ScriptManager->DestroyScript(m_ScriptHandle);
    m_ScriptHandle = -1;
    m_Shown = false;
    DestroyItems();
}

// True for a deferred call means only that it was accepted. The page comes back not shown: Create
// restarts the page script, but the background and items need another Show.
bool CPage::Reload()
{
    if (m_Changes.Defer([this] { Reload(); }))
        return true;
    const std::string name = m_Name, background = m_BackgroundFile, build = m_BuildScriptFile,
                      script = m_PageScriptFile;
    CScriptObject* owner = m_Owner;
    Destroy();
    return Create(name.c_str(), background.c_str(), &CCore::GetInstance()->m_Window, build.c_str(), script.c_str(),
                  owner);
}

// The name serves only for the duplicate test; later searches use the item's own name. Not
// deferred: an item added during an update is listed at once.
bool CPage::AddItem(const char* name, CItem* item)
{
    const char* wanted = name ? name : "";
    for (const CItem* listed : m_Items)
        if (Named(listed, wanted))
        {
            DebugTrace("Erreur( CPage \\ AddItem ) : Erreur item existant !");
            return false;
        }
    m_Items.push_back(item);
    return true;
}

bool CPage::SupItem(const char* name)
{
    const std::string wanted = name ? name : "";
    for (std::size_t i = 0; i < m_Items.size(); ++i)
        if (Named(m_Items[i], wanted.c_str()))
        {
            // Asked only once the item is found, so the script gets a true answer now. The lambda
            // searches again by its own copy of the name, because positions may have changed by
            // then.
            if (m_Changes.Defer([this, wanted] { SupItem(wanted.c_str()); }))
                return true;
            CItem* item = m_Items[i];
            // Unlisted before it is destroyed, so a ForgetItem for it finds no entry.
            m_Items.erase(m_Items.begin() + static_cast<std::ptrdiff_t>(i));
            CCore::GetInstance()->DestroyItem(item);
            return true;
        }
    DebugTrace("Erreur( CPage \\ SupItem ) : Erreur item inexistant !");
    return false;
}

CItem* CPage::FindItemPtr(const char* name)
{
    const char* wanted = name ? name : "";
    for (CItem* item : m_Items)
        if (Named(item, wanted))
            return item;
    DebugTrace("Erreur( CPage \\ FindItemPtr ) : Erreur item %s introuvable !", wanted);
    return nullptr;
}

void CPage::ForgetItem(const CItem* item)
{
    if (!item)
        return;
    // Erasing during the walk would shift the later entries: with A, B, C and A removed at index
    // 0, B would move to 0 and the walk would go on at 1 with C, missing B. A null keeps the
    // places.
    if (m_Changes.IsWalking())
        std::replace(m_Items.begin(), m_Items.end(), const_cast<CItem*>(item), static_cast<CItem*>(nullptr));
    else
        std::erase(m_Items, item);
}

void CPage::ChangeScript(const char* scriptFile)
{
    const std::string file = scriptFile ? scriptFile : "";
    if (m_Changes.Defer([this, file] { ChangeScript(file.c_str()); }))
        return;
    // Stored before loading, so a later Reload uses the new file.
    m_PageScriptFile = file;
    m_ScriptManager = &CCore::GetInstance()->m_ScriptManager;
    if (file.empty())
    {
        m_ScriptHandle = -1;
        return;
    }
    // A page made without a script has no handle to reuse: it draws one, as
    // Create does.
    if (m_ScriptHandle == -1)
        m_ScriptHandle = static_cast<i32>(CScriptManager::NewScriptHandle());
    else
        m_ScriptManager->DestroyScript(m_ScriptHandle);
    // The new script takes over the old one's number, so a handle that GetScriptPage gave earlier
    // still names this page's script.
    if (!m_ScriptManager->CreateScript(m_Owner, m_ScriptHandle, file.c_str()))
    {
        DebugTrace("Erreur( CPage \\ Create ) : Erreur creation script !");
        return;
    }
    m_ScriptManager->InitializeScript(m_ScriptHandle);
}

void CPage::Update(u32 timeMs)
{
    m_Changes.Walk([&] {
        // By index, with the size read on each turn: an item's update may add items, and the
        // vector's growth would invalidate iterators. Items added this way are updated in the same
        // frame.
        for (std::size_t i = 0; i < m_Items.size(); ++i)
            if (CItem* item = m_Items[i])
                item->Update(timeMs);
        if (m_ScriptHandle != -1 && m_ScriptManager)
            m_ScriptManager->ScriptUpdate(m_ScriptHandle, timeMs);
    });
}

void CPage::Draw()
{
    // Painted first, so that the items appear over it.
    if (m_Background)
        m_Background->OnPaint();
    for (CItem* item : m_Items)
        if (item)
            item->OnPaint();
}

void CPage::Refresh()
{
    if (m_Background)
        m_Background->Refresh();
    for (CItem* item : m_Items)
        if (item)
            item->Refresh();
}

void CPage::PreRefresh()
{
    if (m_Background)
        m_Background->PreRefresh();
    for (CItem* item : m_Items)
        if (item)
            item->PreRefresh();
}

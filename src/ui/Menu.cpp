/*
 * Keeps pages by name and passes the frame's calls to the one active page. Pages that were added
 * belong to the menu and are deleted on removal or in Destroy. While the active page updates,
 * removals, activations and script changes are put off through m_Changes, so that a page is not
 * deleted or switched in the middle of its own update.
 */
#include "ui/Menu.h"

#include "core/Core.h"
#include "core/Item.h"
#include "media/SoundManagerEx.h"
#include "platform/Trace.h"
#include "ui/Interface.h"
#include "ui/Page.h"

// The hook is one static pointer for all items, so every menu sets it to the same function.
CMenu::CMenu() : m_Id(s_NextId++)
{
    // A page keeps the items put on it until they are deleted.
    CItem::s_DeleteHook = &CInterface::ForgetItem;
}

void CMenu::ForgetItem(const CItem* item)
{
    // AddPage accepts a null page, hence the test.
    for (auto& [name, page] : m_Pages)
        if (page)
            page->ForgetItem(item);
}

CMenu::~CMenu()
{
    CMenu::Destroy();
}

void CMenu::Destroy()
{
    if (m_SoundManager)
    {
        m_SoundManager->ClearTable();
        // The core must let go of the manager before it is deleted, or it would keep a dangling
        // pointer.
        if (CCore* core = CCore::PeekInstance())
            core->UnRegisterSoundManager(m_SoundManager);
        delete m_SoundManager;
        m_SoundManager = nullptr;
    }
    std::map<CScriptText, CPage*, std::less<>> pages;
    // The map is emptied before the deletes, so that a lookup or ForgetItem set off by a dying
    // page finds none of the pages being deleted.
    pages.swap(m_Pages);
    m_ActivePage = nullptr;
    m_Changes.Clear();
    for (auto& [name, page] : pages)
        delete page;
    CScriptObject::Destroy();
}

CPage* CMenu::Find(const char* name)
{
    auto found = m_Pages.find(name ? name : "");
    return found == m_Pages.end() ? nullptr : found->second;
}

void CMenu::Update(u32 timeMs)
{
    if (m_SoundManager)
        m_SoundManager->Update(timeMs);
    if (!m_ActivePage)
        return;
    m_Changes.Walk([&] { m_ActivePage->Update(timeMs); });
}

void CMenu::Draw()
{
    if (m_ActivePage)
        m_ActivePage->Draw();
}

void CMenu::PreRefresh()
{
    if (m_ActivePage)
        m_ActivePage->PreRefresh();
}

void CMenu::Refresh()
{
    if (m_ActivePage)
        m_ActivePage->Refresh();
}

void CMenu::Rebuild()
{
    if (m_ActivePage)
        m_ActivePage->Reload();
}

bool CMenu::AddPage(const char* name, CPage* page)
{
    const std::string_view key = name ? name : "";
    // On a duplicate name the menu does not take the page; it stays with the caller.
    if (m_Pages.count(key))
    {
        DebugTrace("Erreur( CMenu \\ AddPage ) : Erreur page existant !");
        return false;
    }
    m_Pages.emplace(key, page);
    return true;
}

bool CMenu::SupPage(const char* name)
{
    const std::string key = name ? name : "";
    auto found = m_Pages.find(key);
    if (found == m_Pages.end())
    {
        DebugTrace("Erreur( CMenu \\ SupPage ) : Erreur page inexistant !");
        return false;
    }
    // The deferred call carries its own copy of the name, as the caller's pointer may be gone by
    // then, and searches again. True here means queued, not yet removed.
    if (m_Changes.Defer([this, key] { SupPage(key.c_str()); }))
        return true;
    CPage* page = found->second;
    // The page leaves the map and the active slot before its delete, so that nothing reached from
    // its destructor finds it through the menu.
    m_Pages.erase(found);
    if (page == m_ActivePage)
        m_ActivePage = nullptr;
    delete page;
    return true;
}

bool CMenu::ActivePage(const char* name)
{
    const std::string key = name ? name : "";
    // Only a known page is deferred; an unknown name goes on, so that the caller gets false at
    // once.
    if (m_Changes.IsWalking() && Find(key.c_str()))
        return m_Changes.Defer([this, key] { ActivePage(key.c_str()); });
    CCore::GetInstance()->StartTransition(30);
    CPage* page = Find(key.c_str());
    if (!page)
    {
        DebugTrace("Erreur( CMenu \\ ActivePage ) : Erreur page inexistant !");
        return false;
    }
    if (m_ActivePage && m_ActivePage->IsShown())
        m_ActivePage->Hide();
    // Set before Show, so that code run by the page's showing already finds it active.
    m_ActivePage = page;
    if (!page->IsShown())
        page->Show();
    return true;
}

CPage* CMenu::FindPagePtr(const char* name)
{
    CPage* page = Find(name);
    if (!page)
        DebugTrace("Erreur( CMenu \\ FindPagePtr ) : Erreur page %s inexistant !", name ? name : "");
    return page;
}

void CMenu::ChangeScriptPage(const char* pageName, const char* scriptFile)
{
    CPage* page = Find(pageName);
    if (!page)
    {
        DebugTrace("Erreur( CMenu \\ ChangeScriptPage ) : Erreur page inexistant !");
        return;
    }
    const std::string key = pageName, file = scriptFile ? scriptFile : "";
    // Name and file are copied into the deferred call for the same reason as in SupPage.
    if (m_Changes.Defer([this, key, file] { ChangeScriptPage(key.c_str(), file.c_str()); }))
        return;
    page->ChangeScript(file.c_str());
}

void CMenu::PauseSoundMenu(const char* sound)
{
    if (m_SoundManager && sound && m_SoundManager->m_Sounds.count(sound))
        m_SoundManager->StopSound(sound);
}

void CMenu::ResumeSoundMenu(const char* sound)
{
    if (m_SoundManager && sound && m_SoundManager->m_Sounds.count(sound))
    {
        // The volume returns to 100 whatever it was before the pause.
        m_SoundManager->SetSoundVolume(sound, 100);
        m_SoundManager->PlaySound(sound, -1, false);
    }
}

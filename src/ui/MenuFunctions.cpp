/*
 * Turns script calls into operations on the engine's menu and its pages. A call that takes a menu
 * number first matches it against the menu the core holds now, then works on a page by name; the
 * sound calls go straight to the core's menu. The menu is looked up again on each call, so no
 * pointer to it is kept between calls.
 */
#include "ui/MenuFunctions.h"

#include "core/Core.h"
#include "ui/Menu.h"
#include "ui/Page.h"

namespace
{
CMenu* EngineMenu()
{
    // Null covers three cases: no core, no menu screen yet, or a screen that is not a CMenu.
    CCore* core = CCore::PeekInstance();
    return core ? dynamic_cast<CMenu*>(core->m_MenuScreen) : nullptr;
}
} // namespace

CMenu* CMenuFunctions::Menu(std::intptr_t menu)
{
    CMenu* engine = EngineMenu();
    // Menu numbers are not reused, so one kept from an earlier menu fails here instead of reaching
    // the new menu.
    return engine && menu == engine->GetId() ? engine : nullptr;
}

std::intptr_t CMenuFunctions::GetMenuPtr()
{
    CMenu* engine = EngineMenu();
    return engine ? engine->GetId() : 0;
}

CPage* CMenuFunctions::CreatePageMenu(std::intptr_t menu, const char* page, const char* backgroundFile,
                                      const char* buildScriptFile, const char* pageScriptFile)
{
    CMenu* owner = Menu(menu);
    if (!owner)
        return nullptr;
    auto* made = new CPage();
    // Create already runs the page script's initialisation; the menu does not list this page until
    // AddPage below.
    if (!made->Create(page, backgroundFile, &CCore::GetInstance()->m_Window, buildScriptFile, pageScriptFile,
                      owner))
    {
        delete made;
        return nullptr;
    }
    // On success the menu owns the page; on refusal it is still ours to delete.
    if (owner->AddPage(page, made))
        return made;
    // The name is taken: the new page and its script go; the scripts get
    // the page that has the name.
    delete made;
    // The name cannot be null here, since Create has refused a null one.
    auto found = owner->m_Pages.find(std::string_view(page));
    return found == owner->m_Pages.end() ? nullptr : found->second;
}

int CMenuFunctions::ActivatePage(std::intptr_t menu, const char* page)
{
    CMenu* owner = Menu(menu);
    return owner && owner->ActivePage(page) ? 0 : -1;
}

int CMenuFunctions::AddItemMenu(std::intptr_t menu, const char* page, const char* item)
{
    CMenu* owner = Menu(menu);
    CPage* target = owner ? owner->FindPagePtr(page) : nullptr;
    if (!target)
        return -1;
    CItem* found = item ? CCore::GetInstance()->FindItemPtr(item) : nullptr;
    // An item the engine does not know is added as a null entry and still answers 0.
    return target->AddItem(item, found) ? 0 : -1;
}

int CMenuFunctions::ChangeScriptPage(std::intptr_t menu, const char* page, const char* scriptFile)
{
    CMenu* owner = Menu(menu);
    if (!owner)
        return -1;
    owner->ChangeScriptPage(page, scriptFile);
    return 0;
}

int CMenuFunctions::GetScriptPage(std::intptr_t menu, const char* page)
{
    CMenu* owner = Menu(menu);
    CPage* target = owner ? owner->FindPagePtr(page) : nullptr;
    // A page that has no script answers -1 too.
    return target ? target->GetScriptHandle() : -1;
}

int CMenuFunctions::RefreshPage(std::intptr_t menu, const char* page)
{
    CMenu* owner = Menu(menu);
    CPage* target = owner ? owner->FindPagePtr(page) : nullptr;
    if (!target)
        return -1;
    // Only queued when the page is updating; its result is not passed on.
    target->Reload();
    return 0;
}

int CMenuFunctions::PauseSoundMenu(const char* sound)
{
    CMenu* engine = EngineMenu();
    if (!engine)
        return -1;
    engine->PauseSoundMenu(sound);
    return 0;
}

int CMenuFunctions::ResumeSoundMenu(const char* sound)
{
    CMenu* engine = EngineMenu();
    if (!engine)
        return -1;
    engine->ResumeSoundMenu(sound);
    return 0;
}

int CMenuFunctions::DisplayMenu(int flag)
{
    CCore* core = CCore::GetInstance();
    // Any value but 1 counts as off, 2 included.
    const u8 on = flag == 1 ? 1 : 0;
    core->m_MenuShown = on;
    core->m_ForcedCursor = on;
    return 0;
}

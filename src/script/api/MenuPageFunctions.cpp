// The menu screen, its pages and their items, and the modules (the
// scripts' puzzles). The menu is named exactly by its screen's name, or
// passed as the value GetMenuPtr answered.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "core/Item.h"
#include "script/api/ItemLookup.h"
#include "ui/Interface.h"
#include "ui/LinkTextItem.h"
#include "ui/Menu.h"
#include "ui/MenuFunctions.h"
#include "ui/Page.h"
#include "ui/TxtItem.h"
#include "ui/VerticalSliderItem.h"

#include <cstring>

namespace
{
CMenu* EngineMenu()
{
    CCore* core = CCore::PeekInstance();
    return core ? dynamic_cast<CMenu*>(core->m_MenuScreen) : nullptr;
}

// The item of a page of a menu that is given checked (null for none), when
// it is a T; the page's look-ups trace what they miss.
template <typename T> T* PageItem(CMenu* menu, const char* page, const char* item)
{
    CPage* found = menu ? menu->FindPagePtr(page) : nullptr;
    return found ? dynamic_cast<T*>(found->FindItemPtr(item)) : nullptr;
}

// The same with the menu named: only the engine's menu, by its exact name.
template <typename T> T* NamedMenuItem(const char* menuName, const char* page, const char* item)
{
    CMenu* menu = EngineMenu();
    if (!menu || !menuName || menu->GetName() != menuName)
        return nullptr;
    return PageItem<T>(menu, page, item);
}
} // namespace

CMenu* CScriptFunction::GetMenuPtr()
{
    return EngineMenu();
}

int CScriptFunction::ActivatePage(void* menu, const char* page)
{
    auto* owner = static_cast<CMenu*>(menu);
    return owner ? CMenuFunctions::ActivatePage(owner->GetId(), page) : -1;
}

int CScriptFunction::ChangeScriptPage(void* menu, const char* page, const char* scriptFile)
{
    auto* owner = static_cast<CMenu*>(menu);
    return owner ? CMenuFunctions::ChangeScriptPage(owner->GetId(), page, scriptFile) : -1;
}

int CScriptFunction::SetTxtTxtItem(const char* menu, const char* page, const char* item, const char* text)
{
    CTxtItem* target = NamedMenuItem<CTxtItem>(menu, page, item);
    return target && target->SetText(text) ? 0 : -1;
}

int CScriptFunction::SetLinkTxtItem(const char* menu, const char* page, const char* item, const char* text)
{
    CLinkTextItem* target = NamedMenuItem<CLinkTextItem>(menu, page, item);
    return target && target->SetText(text, 3, 0) ? 0 : -1;
}

// The scroll offset becomes (full text height - item height) x level / 100:
// 100 shows the end of the text, 0 its top.
int CScriptFunction::SetLinkTextLevel(void* menu, const char* page, const char* item, int level)
{
    CLinkTextItem* target = PageItem<CLinkTextItem>(static_cast<CMenu*>(menu), page, item);
    if (!target)
        return -1;
    target->SetScrollLevel(static_cast<float>(level));
    return 0;
}

float CScriptFunction::GetSliderLevel(void* menu, const char* page, const char* item)
{
    CVerticalSliderItem* slider = PageItem<CVerticalSliderItem>(static_cast<CMenu*>(menu), page, item);
    return slider ? slider->m_Value : -1.0f;
}

// Clamped to the slider's range; "Scroll" is sent in every case.
int CScriptFunction::SetSliderLevel(void* menu, const char* page, const char* item, float level)
{
    CVerticalSliderItem* slider = PageItem<CVerticalSliderItem>(static_cast<CMenu*>(menu), page, item);
    if (!slider)
        return -1;
    if (level < slider->m_Minimum)
        slider->m_Value = slider->m_Minimum;
    else if (level > slider->m_Maximum)
        slider->m_Value = slider->m_Maximum;
    else
        slider->m_Value = level;
    slider->NotifyScript("Scroll", static_cast<std::intptr_t>(slider->m_Owner), 0);
    return 0;
}

int CScriptFunction::EnableItemMenu(const char* menu, const char* page, const char* item, int flag)
{
    CItem* target = NamedMenuItem<CItem>(menu, page, item);
    if (!target)
        return -1;
    target->SetEnable(flag == 1);
    return 0;
}

int CScriptFunction::ShowItemMenu(const char* menu, const char* page, const char* item, int flag)
{
    CItem* target = NamedMenuItem<CItem>(menu, page, item);
    if (!target)
        return -1;
    target->SetVisible(flag == 1);
    return 0;
}

void CScriptFunction::ShowItemGame() {}

int CScriptFunction::EnableItem(const char* name, int flag)
{
    CItem* item = ScriptItems::Anywhere(name);
    if (!item)
        return -1;
    item->SetEnable(flag == 1);
    return 0;
}

int CScriptFunction::DisplayMenu(int flag)
{
    return CMenuFunctions::DisplayMenu(flag);
}

// A running module with an interface answers for the interface's script,
// otherwise the menu's script answers.
int CScriptFunction::GetCurScript()
{
    CCore* core = CCore::PeekInstance();
    if (!core)
        return -1;
    if (core->m_CurrentModule && core->m_CurrentInterface)
        return core->m_CurrentInterface->GetScriptHandle();
    return core->m_MenuScreen ? core->m_MenuScreen->GetScriptHandle() : -1;
}

// 0 once the screen is queued; -1 when none of that name opens (the game
// layer traces the name it refused).
int CScriptFunction::StartPuzzle(const char* name)
{
    CCore* core = CCore::PeekInstance();
    return core && core->RequestModule(name ? name : "") ? 0 : -1;
}

const char* CScriptFunction::GetPuzzle()
{
    CCore* core = CCore::PeekInstance();
    return core && core->m_CurrentModule ? core->m_CurrentModule->GetName().c_str() : "";
}

int CScriptFunction::StopPuzzle()
{
    if (CCore* core = CCore::PeekInstance())
        core->RequestCloseModule();
    return 0;
}

int CScriptFunction::StopPuzzleIm()
{
    if (CCore* core = CCore::PeekInstance())
        core->CloseModule();
    return 0;
}

void CScriptFunction::PausePuzzle()
{
    if (CCore* core = CCore::PeekInstance())
        core->SuspendModuleFrame();
}

void CScriptFunction::ResumePuzzle()
{
    if (CCore* core = CCore::PeekInstance())
        core->ResumeModuleFrame();
}

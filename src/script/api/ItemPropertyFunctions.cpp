// Properties of named items (list-box lines, text colours, visibility, the
// script and notify targets, the location-description numbers), the menu's
// pages and sounds, and extra script files.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "core/Item.h"
#include "core/Scene.h"
#include "script/Lua40.h"
#include "script/ScriptManager.h"
#include "script/api/ItemLookup.h"
#include "ui/ButtonItem.h"
#include "ui/LinkTextItem.h"
#include "ui/LstBoxItem.h"
#include "ui/Menu.h"
#include "ui/MenuFunctions.h"
#include "ui/Page.h"

#include <cstdint>
#include <cstring>
#include <string>

using ScriptItems::Anywhere;
using ScriptItems::RunTime;

// The line's bytes (and its string's own) count against the scripts' memory
// cap while the box holds it: past the cap nothing is added and the call
// fails as at the cap.
int CScriptFunction::AddLstLine(const char* name, const char* text)
{
    CLstBoxItem* box = RunTime<CLstBoxItem>(name);
    if (!box)
        return -1;
    const char* line = text ? text : "";
    if (!Lua40Charge(s_State, box->m_LineCharge, std::strlen(line) + sizeof(std::string)))
        return -1;
    return box->AddLine(line);
}

int CScriptFunction::ClearLstLines(const char* name)
{
    CLstBoxItem* box = RunTime<CLstBoxItem>(name);
    if (!box)
        return -1;
    box->ClearLines();
    return 0;
}

// The box's current line even when it holds no line (0 after creation and
// after ClearLstLines); -1 for a missing box or one whose current line is -1.
int CScriptFunction::GetLstPos(const char* name)
{
    CLstBoxItem* box = RunTime<CLstBoxItem>(name);
    return box ? box->GetCurrent() : -1;
}

int CScriptFunction::SetLstPos(const char* name, int position)
{
    CLstBoxItem* box = RunTime<CLstBoxItem>(name);
    if (!box)
        return -1;
    box->SetPos(position);
    return 0;
}

int CScriptFunction::SetColorTxtButtonItem(const char* name, int r1, int g1, int b1, int r2, int g2, int b2, int r3,
                                           int g3, int b3)
{
    CButtonBase* button = RunTime<CButtonBase>(name);
    if (!button)
        return -1;
    const u32 normal = PackColour(r1, g1, b1);
    const u32 focus = PackColour(r2, g2, b2);
    const u32 disabled = PackColour(r3, g3, b3);
    button->SetTextColors(&normal, &focus, &disabled);
    return 0;
}

int CScriptFunction::SetColorLinkTextItem(const char* name, int r1, int g1, int b1, int r2, int g2, int b2, int r3,
                                          int g3, int b3)
{
    CLinkTextItem* text = RunTime<CLinkTextItem>(name);
    if (!text)
        return -1;
    const u32 plain = PackColour(r1, g1, b1);
    const u32 normal = PackColour(r2, g2, b2);
    const u32 hovered = PackColour(r3, g3, b3);
    text->SetColors(&plain, &normal, &hovered, 0);
    return 0;
}

int CScriptFunction::SetMemoSelectionLinkTextItem(const char* name, int flag)
{
    CLinkTextItem* text = RunTime<CLinkTextItem>(name);
    if (!text)
        return -1;
    text->SetMemoSelection(flag != 0);
    return 0;
}

int CScriptFunction::SetScriptItem(const char* name, int handle)
{
    CItem* item = RunTime(name);
    if (!item)
        return -1;
    item->SetScript(handle);
    return 0;
}

int CScriptFunction::SetNotifyItem(const char* name, CMenu* menu, int flag)
{
    CItem* item = RunTime(name);
    if (!item || !menu)
        return -1;
    item->SetNotify(flag == 1, reinterpret_cast<std::uintptr_t>(menu));
    return 0;
}

// A zone that stops notifying is disabled too, so it no longer reacts to
// the mouse.
int CScriptFunction::SetNotifyZone(const char* name, int flag)
{
    CCore* core = CCore::PeekInstance();
    CScene* scene = core ? core->GetCurScenePtr() : nullptr;
    CItem* item = scene ? scene->FindItemPtr(name) : nullptr;
    if (!item)
        return -1;
    item->SetNotify(flag == 1, reinterpret_cast<std::uintptr_t>(scene));
    item->SetEnable(flag == 1);
    return 0;
}

int CScriptFunction::SetVisibleItem(const char* name, int flag)
{
    CItem* item = Anywhere(name);
    if (!item)
        return -1;
    item->SetVisible(flag != 0);
    return 0;
}

int CScriptFunction::SetVisibleItemCond(const char* name, int flag)
{
    CItem* item = Anywhere(name);
    if (!item)
        return -1;
    const bool wanted = flag != 0;
    if ((item->m_Visible != 0) != wanted)
        item->SetVisible(wanted);
    return 0;
}

int CScriptFunction::IsVisibleItem(const char* name)
{
    CItem* item = Anywhere(name);
    return item ? (item->m_Visible ? 1 : 0) : -1;
}

int CScriptFunction::SetItemLocDescr(const char* name, int a, int b)
{
    return SetItemLocDescr2(name, a, b, -1);
}

int CScriptFunction::SetItemLocDescr2(const char* name, int a, int b, int c)
{
    CItem* item = RunTime(name);
    if (!item)
        return -1;
    item->m_Reserved[0] = a;
    item->m_Reserved[1] = b;
    item->m_Reserved[2] = c;
    return 0;
}

int CScriptFunction::GetItemLocDescr(const char* name)
{
    CItem* item = RunTime(name);
    return item ? item->m_Reserved[0] : -1;
}

const char* CScriptFunction::GetItemName(CItem* item)
{
    return item ? item->GetName().c_str() : nullptr;
}

// The menu arrives checked: null unless it is the engine's menu.
CPage* CScriptFunction::CreatePageMenu(void* menu, const char* page, const char* backgroundFile,
                                       const char* buildScriptFile, const char* pageScriptFile)
{
    auto* owner = static_cast<CMenu*>(menu);
    if (!owner)
        return nullptr;
    // A page whose name the menu has already is not kept: nil, the page
    // there stays.
    const bool taken = owner->m_Pages.count(std::string_view(page ? page : "")) != 0;
    CPage* made = CMenuFunctions::CreatePageMenu(owner->GetId(), page, backgroundFile, buildScriptFile,
                                                 pageScriptFile);
    return taken ? nullptr : made;
}

int CScriptFunction::RefreshPage(void* menu, const char* page)
{
    auto* owner = static_cast<CMenu*>(menu);
    return owner ? CMenuFunctions::RefreshPage(owner->GetId(), page) : -1;
}

int CScriptFunction::GetScriptPage(void* menu, const char* page)
{
    auto* owner = static_cast<CMenu*>(menu);
    return owner ? CMenuFunctions::GetScriptPage(owner->GetId(), page) : -1;
}

int CScriptFunction::PauseSoundMenu(const char* sound)
{
    return CMenuFunctions::PauseSoundMenu(sound);
}

int CScriptFunction::ResumeSoundMenu(const char* sound)
{
    return CMenuFunctions::ResumeSoundMenu(sound);
}

// The script has no owner and stays loaded for the rest of the run; how its
// initialisation went is not reported.
int CScriptFunction::ExecuteScript(const char* file)
{
    CCore* core = CCore::PeekInstance();
    if (!core || !file)
        return -1;
    const i32 handle = static_cast<i32>(CScriptManager::NewScriptHandle());
    if (!core->m_ScriptManager.CreateScript(nullptr, handle, file))
        return -1;
    core->m_ScriptManager.InitializeScript(handle);
    return 0;
}

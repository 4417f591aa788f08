// The game layer as scripts drive it: text commands, the inventory and the
// dragged item of the interfaces, the interface's widgets, the behaviour
// words of scene sprites, ignored items, the restart of a game, and small
// utilities.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "core/Level.h"
#include "core/SaveManager.h"
#include "core/Scene.h"
#include "host/FloatConvert.h"
#include "panorama/SpwItem.h"
#include "platform/Trace.h"
#include "ui/Interface.h"
#include "ui/InterfaceFunctions.h"
#include "ui/Widget.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
CScene* CurrentScene()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->GetCurScenePtr() : nullptr;
}

// The current scene's sprite-world item of that name, or null with the
// function's trace.
CSpwItem* BehaviourSprite(const char* function, const char* name)
{
    CScene* scene = CurrentScene();
    if (!scene)
    {
        DebugTrace("Erreur ( CScriptFunction \\ %s ) : la scene est invalide !", function);
        return nullptr;
    }
    auto* sprite = dynamic_cast<CSpwItem*>(scene->FindItemPtr(name));
    if (!sprite)
        DebugTrace("Erreur ( CScriptFunction \\ %s ) : le sprite est invalide !", function);
    return sprite;
}

int SetBehaviour(const char* function, const char* name, u32 word)
{
    CSpwItem* sprite = BehaviourSprite(function, name);
    if (!sprite)
        return -1;
    sprite->m_Behaviour = word;
    return 0;
}

// 1 takable, 2 examinable, 4 actionable, 8 talkable.
int SetBehaviourBit(const char* function, const char* name, u32 bit, int on)
{
    CSpwItem* sprite = BehaviourSprite(function, name);
    if (!sprite)
        return -1;
    sprite->m_Behaviour = on != 0 ? sprite->m_Behaviour | bit : sprite->m_Behaviour & ~bit;
    return 0;
}

// A script number truncated toward zero, with no negative zero.
double WholeNumber(double value)
{
    return std::trunc(value) + 0.0;
}
} // namespace

const char* CScriptFunction::SendCommand(const char* command, const char* argument)
{
    CCore* core = CCore::PeekInstance();
    return core ? core->CallGameScript(command ? command : "", argument ? argument : "") : nullptr;
}

const char* CScriptFunction::SendCommandInterface(const char* command, const char* argument)
{
    return CInterfaceFunctions::SendCommandInterface(command ? command : "", argument ? argument : "");
}

int CScriptFunction::AddInventoryItem(const char* name)
{
    return CInterfaceFunctions::AddInventoryItem(name);
}

int CScriptFunction::SupInventoryItem(const char* name)
{
    return CInterfaceFunctions::SupInventoryItem(name);
}

int CScriptFunction::IsItemInInventory(const char* name)
{
    return CInterfaceFunctions::IsItemInInventory(name);
}

int CScriptFunction::SetDraggedItem(const char* name)
{
    return CInterfaceFunctions::SetDraggedItem(name);
}

// The name is not used: whatever is dragged is dropped.
int CScriptFunction::RemDraggedItem(const char*)
{
    return CInterfaceFunctions::RemDraggedItem();
}

int CScriptFunction::IsDraggedItem(const char* name)
{
    return CInterfaceFunctions::IsDraggedItem(name);
}

int CScriptFunction::HasDraggedItem()
{
    return CInterfaceFunctions::HasDraggedItem();
}

const char* CScriptFunction::GetDraggedItemName()
{
    return CInterfaceFunctions::GetDraggedItemName();
}

void CScriptFunction::UndoDrag()
{
    CInterfaceFunctions::UndoDrag();
}

// Only the root container's own children are searched.
const char* CScriptFunction::GetWidgetItem(const char* name)
{
    CCore* core = CCore::PeekInstance();
    CInterface* face = core ? core->m_CurrentInterface : nullptr;
    CWidgetContainer* root = face ? face->GetRoot() : nullptr;
    if (!root || !name)
        return "";
    for (CWidget* child : root->m_Children)
        if (child && child->CWidget::FindWidget(name))
            return child->GetItem() ? child->GetItem()->GetName().c_str() : "";
    return "";
}

// Anywhere below the root; the item follows only a change of the flag.
int CScriptFunction::SetNotifyWidget(const char* name, int flag)
{
    CCore* core = CCore::PeekInstance();
    CInterface* face = core ? core->m_CurrentInterface : nullptr;
    CWidgetContainer* root = face ? face->GetRoot() : nullptr;
    CWidget* widget = root && name ? root->FindWidget(name) : nullptr;
    if (!widget)
        return -1;
    widget->CWidget::SetEnable(flag == 1);
    return 0;
}

int CScriptFunction::SetNoBehaviour(const char* name)
{
    return SetBehaviour("SetNoBehaviour", name, 0);
}

int CScriptFunction::SetExaminable(const char* name)
{
    return SetBehaviour("SetExaminable", name, 2);
}

int CScriptFunction::SetActionable(const char* name)
{
    return SetBehaviour("SetActionable", name, 4);
}

int CScriptFunction::TakableBehaviour(const char* name, int on)
{
    return SetBehaviourBit("TakableBehaviour", name, 1, on);
}

int CScriptFunction::ExaminableBehaviour(const char* name, int on)
{
    return SetBehaviourBit("ExaminableBehaviour", name, 2, on);
}

int CScriptFunction::ActionableBehaviour(const char* name, int on)
{
    return SetBehaviourBit("ActionableBehaviour", name, 4, on);
}

int CScriptFunction::TalkableBehaviour(const char* name, int on)
{
    return SetBehaviourBit("TalkableBehaviour", name, 8, on);
}

void CScriptFunction::ResetIgnoredItemsList()
{
    if (CCore* core = CCore::PeekInstance())
        core->ResetIgnoredItemsList();
}

void CScriptFunction::AddIgnoredItem(const char* name)
{
    if (CCore* core = CCore::PeekInstance())
        core->AddIgnoredItem(name ? name : "");
}

void CScriptFunction::RemoveIgnoredItem(const char* name)
{
    if (CCore* core = CCore::PeekInstance())
        core->RemoveIgnoredItem(name ? name : "");
}

int CScriptFunction::IsIgnoredItem(const char* name)
{
    CCore* core = CCore::PeekInstance();
    return core && core->IsIgnoredItem(name ? name : "") ? 1 : 0;
}

// Any kind of item: sprites, zones, panoramas.
int CScriptFunction::IsSpwInScene(const char* name)
{
    CScene* scene = CurrentScene();
    if (!scene)
        return -1;
    return scene->FindItemPtr(name) ? 1 : 0;
}

// The restart in two halves: the caller's next lines build on the new
// game's state, and nothing that its code may still be running in (the zone
// whose click called, the sound manager whose notice did, the interface's
// widget) is freed under it.
int CScriptFunction::ReInitGame()
{
    CCore* core = CCore::PeekInstance();
    if (!core || !core->m_SecondInterface)
    {
        DebugTrace("Erreur ( CScriptFunction \\ ReInitGame ) : Erreur rechargement interface !");
        return -1;
    }
    // Asked for inside a restart, or inside a save or a load (from their
    // hooks, whose records the restart's clearing would pull from under
    // them): the whole restart waits for the next frame.
    if (core->IsReInitGameRunning() || (core->m_SaveManager && core->m_SaveManager->IsRunning()))
    {
        core->RequestReInitGame(CCore::kReInitWhole);
        return 0;
    }
    const u8 objects = RestartGameState();
    core->RequestReInitGame(objects);
    return objects == CCore::kReInitObjects ? 0 : -1;
}

namespace
{
// The core's mark of a running restart, for the length of one half.
class CRestartScope
{
public:
    explicit CRestartScope(CCore& core) : m_Core(core), m_Outer(core.m_ReInitGameRunning)
    {
        core.m_ReInitGameRunning = 1;
    }
    ~CRestartScope() { m_Core.m_ReInitGameRunning = m_Outer; }
    CRestartScope(const CRestartScope&) = delete;
    CRestartScope& operator=(const CRestartScope&) = delete;

private:
    CCore& m_Core;
    u8 m_Outer;
};
} // namespace

u8 CScriptFunction::RestartGameState()
{
    CCore* core = CCore::PeekInstance();
    if (!core)
        return CCore::kReInitNone;
    const CRestartScope running(*core);
    if (core->m_SaveManager)
        core->m_SaveManager->ClearVariables();
    if (!core->m_ScriptManager.ReInit())
    {
        DebugTrace("Erreur ( CScriptFunction \\ ReInitGame ) : Erreur reinitialisation script !");
        return CCore::kReInitReload;
    }
    CSpwItem::GetSharedTransitions().clear();
    core->OnReset();
    return CCore::kReInitObjects;
}

void CScriptFunction::RestartGameObjects(bool leaveDecor)
{
    CCore* core = CCore::PeekInstance();
    if (!core)
        return;
    const CRestartScope running(*core);
    CInterface* game = core->m_SecondInterface;
    const i32 before = game ? game->GetScriptHandle() : -1;
    if (!game || !game->Reload())
        DebugTrace("Erreur ( CScriptFunction \\ ReInitGame ) : Erreur rechargement interface !");
    // The notices posted to the interface's script and not delivered yet
    // (they wait while a transition runs) are the script's made again.
    const i32 after = game ? game->GetScriptHandle() : -1;
    if (before != -1 && after != -1 && after != before)
        for (ActionNotifyRecord& record : core->m_ScriptManager.m_ActionQueue)
            if (record.handle == before)
                record.handle = after;
    if (leaveDecor && core->m_HasCurLevel && core->m_CurLevel != core->m_Levels.end() && core->m_CurLevel->second)
        core->m_CurLevel->second->UnActiveCurDecor();
}

// The common files' folder: the root path, "CMN\\" twice, the name.
const char* CScriptFunction::BuildCmnPath(const char* file)
{
    CCore* core = CCore::PeekInstance();
    s_SharedText = core ? core->m_FileManager.GetRootPath() : std::string();
    s_SharedText += "CMN\\CMN\\";
    s_SharedText += file ? file : "";
    return s_SharedText.c_str();
}

// The decimal number at the start of the text, truncated toward zero (a
// number, not an int: "10020000000" stays itself): digits with an optional
// sign, point and exponent. Anything else ends it, so "0x10" is 0 and a text
// without digits 0.
double CScriptFunction::tonumber(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    std::string number;
    if (*p == '+' || *p == '-')
        number += *p++;
    bool digits = false;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p, digits = true)
        number += *p;
    if (*p == '.')
        for (number += *p++; std::isdigit(static_cast<unsigned char>(*p)); ++p, digits = true)
            number += *p;
    if (!digits)
        return 0;
    if ((*p == 'e' || *p == 'E'))
    {
        std::string exponent(1, *p++);
        if (*p == '+' || *p == '-')
            exponent += *p++;
        if (std::isdigit(static_cast<unsigned char>(*p)))
        {
            for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
                exponent += *p;
            number += exponent;
        }
    }
    return WholeNumber(std::strtod(number.c_str(), nullptr));
}

// The value truncated toward zero, in decimal: -3.7 gives "-3", 10020000000
// itself (a number past int's range is not wrapped), -0.5 "0".
const char* CScriptFunction::tostring(double value)
{
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", WholeNumber(value));
    s_SharedText = text;
    return s_SharedText.c_str();
}

int CScriptFunction::And(int a, int b)
{
    return a & b;
}

int CScriptFunction::Or(int a, int b)
{
    return a | b;
}

// The script functions whose engine side is still to be written: each
// answers its failure value (-1, -1.0, nil, an empty text or nothing), so
// that a script calling one keeps running. The pure utilities, which have
// no failure, are whole.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "host/FloatConvert.h"
#include "platform/Input.h"

#include <cstdlib>
#include <string>

// ---- game commands, inventory, dragging, behaviours and utilities

const char* CScriptFunction::SendCommand(const char*, const char*)
{
    return nullptr;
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

int CScriptFunction::ReInitGame()
{
    return -1;
}

int CScriptFunction::AddInventoryItem(const char*)
{
    return -1;
}

int CScriptFunction::SupInventoryItem(const char*)
{
    return -1;
}

int CScriptFunction::IsItemInInventory(const char*)
{
    return -1;
}

int CScriptFunction::SetDraggedItem(const char*)
{
    return -1;
}

int CScriptFunction::RemDraggedItem(const char*)
{
    return -1;
}

int CScriptFunction::IsDraggedItem(const char*)
{
    return -1;
}

int CScriptFunction::HasDraggedItem()
{
    return -1;
}

const char* CScriptFunction::GetDraggedItemName()
{
    return nullptr;
}

void CScriptFunction::UndoDrag() {}

const char* CScriptFunction::GetWidgetItem(const char*)
{
    return "";
}

int CScriptFunction::SetNotifyWidget(const char*, int)
{
    return -1;
}

// The decimal number at the start of the text, truncated (0 without digits).
int CScriptFunction::tonumber(const char* text)
{
    return text ? TruncateToInt32(std::strtod(text, nullptr)) : 0;
}

const char* CScriptFunction::tostring(int value)
{
    s_SharedText = std::to_string(value);
    return s_SharedText.c_str();
}

const char* CScriptFunction::SendCommandInterface(const char*, const char*)
{
    return nullptr;
}

int CScriptFunction::SetNoBehaviour(const char*)
{
    return -1;
}

int CScriptFunction::SetExaminable(const char*)
{
    return -1;
}

int CScriptFunction::SetActionable(const char*)
{
    return -1;
}

int CScriptFunction::TalkableBehaviour(const char*, int)
{
    return -1;
}

int CScriptFunction::TakableBehaviour(const char*, int)
{
    return -1;
}

int CScriptFunction::ExaminableBehaviour(const char*, int)
{
    return -1;
}

int CScriptFunction::ActionableBehaviour(const char*, int)
{
    return -1;
}

void CScriptFunction::ResetIgnoredItemsList() {}

void CScriptFunction::AddIgnoredItem(const char*) {}

void CScriptFunction::RemoveIgnoredItem(const char*) {}

int CScriptFunction::IsIgnoredItem(const char*)
{
    return 0;
}

int CScriptFunction::And(int a, int b)
{
    return a & b;
}

int CScriptFunction::Or(int a, int b)
{
    return a | b;
}

int CScriptFunction::IsSpwInScene(const char*)
{
    return -1;
}

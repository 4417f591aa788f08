/*
 * Answers script calls by choosing one of the core's two interface pointers, forwarding the call
 * to it and turning the outcome into the value the script reads. The three inventory functions go
 * to m_SecondInterface and the others to m_CurrentInterface. Items arrive as names: adding and
 * dragging resolve the name to a run-time item first, while removing and testing hand the name on.
 * No state is kept here, so each call looks its interface up again.
 */
#include "ui/InterfaceFunctions.h"

#include "core/Core.h"
#include "host/Text.h"
#include "platform/Trace.h"
#include "ui/Interface.h"

#include <cstring>

namespace
{
CInterface* GameInterface()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_SecondInterface : nullptr;
}

CInterface* CurrentInterface()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_CurrentInterface : nullptr;
}

// The run-time item a script names; a name that finds none is traced with
// the function that asked, since the call then fails (or drops the held
// item) with nothing else to show.
CItem* RunTimeItem(const char* name, const char* method)
{
    CItem* item = name ? CCore::GetInstance()->FindItemPtr(name) : nullptr;
    if (!item)
        DebugTrace("Erreur( CInterfaceFunctions \\ %s ) : item <%s> introuvable !", method, name ? name : "");
    return item;
}
} // namespace

int CInterfaceFunctions::AddInventoryItem(const char* name)
{
    CInterface* face = GameInterface();
    // The interface is tested first, so without one nothing is looked up or traced. A name that
    // finds no item reaches the interface as null, which it refuses, giving -1.
    return face && face->AddInventoryItem(RunTimeItem(name, "AddInventoryItem")) ? 0 : -1;
}

int CInterfaceFunctions::SupInventoryItem(const char* name)
{
    CInterface* face = GameInterface();
    return face && face->SupInventoryItem(name) ? 0 : -1;
}

int CInterfaceFunctions::IsItemInInventory(const char* name)
{
    CInterface* face = GameInterface();
    if (!face)
        return -1;
    // The answer has three values, and -1 is nonzero too, so a script must compare with 1 to know
    // that the item is listed.
    return face->IsItemInInventory(name) ? 1 : 0;
}

int CInterfaceFunctions::SetDraggedItem(const char* name)
{
    CInterface* face = CurrentInterface();
    if (!face)
        return -1;
    // No name drops what is dragged, as a script may mean it: not traced.
    face->SetDraggedItem(name && *name ? RunTimeItem(name, "SetDraggedItem") : nullptr);
    // Also 0 when the name found no item: null was then passed on as if to end the drag, and the
    // trace is the only sign.
    return 0;
}

int CInterfaceFunctions::RemDraggedItem()
{
    CInterface* face = CurrentInterface();
    if (!face)
        return -1;
    face->SetDraggedItem(nullptr);
    return 0;
}

int CInterfaceFunctions::IsDraggedItem(const char* name)
{
    CInterface* face = CurrentInterface();
    if (!face)
        return -1;
    CItem* dragged = face->GetDraggedItem();
    // Nothing dragged or a null name answers 0; -1 is kept for a missing current interface.
    return dragged && name && EqualsIgnoringCase(dragged->GetName(), name) ? 1 : 0;
}

int CInterfaceFunctions::HasDraggedItem()
{
    CInterface* face = CurrentInterface();
    if (!face)
        return -1;
    return face->GetDraggedItem() ? 1 : 0;
}

const char* CInterfaceFunctions::GetDraggedItemName()
{
    CInterface* face = CurrentInterface();
    CItem* dragged = face ? face->GetDraggedItem() : nullptr;
    return dragged ? dragged->GetName().c_str() : nullptr;
}

void CInterfaceFunctions::UndoDrag()
{
    if (CInterface* face = CurrentInterface())
        face->UndoDrag();
}

int CInterfaceFunctions::CloseMessageBox()
{
    CInterface* face = CurrentInterface();
    if (!face)
        return -1;
    face->CloseMessageBox();
    return 0;
}

int CInterfaceFunctions::ShowBaseDoc(const char* kind, int id)
{
    // The position in this table is the kind number the interface receives, so the order matters:
    // "INDEX" is passed as 0 and "CARD" as 3. The loop bound below must follow the table's length.
    static const char* const kinds[] = {"INDEX", "CHAPTER", "SUBCHAPTER", "CARD"};
    CInterface* face = CurrentInterface();
    if (!face || !kind)
        return -1;
    for (int k = 0; k < 4; ++k)
        if (std::strcmp(kind, kinds[k]) == 0)
            return face->ShowBaseDoc(k, id) ? 0 : -1;
    return -1;
}

int CInterfaceFunctions::CloseBaseDoc()
{
    CInterface* face = CurrentInterface();
    return face && face->CloseBaseDoc() ? 0 : -1;
}

const char* CInterfaceFunctions::SendCommandInterface(const char* command, const char* argument)
{
    CInterface* face = CurrentInterface();
    // Null can also be the interface's own answer, as it is for every command in the base class.
    return face ? face->ExecuteCommand(command, argument) : nullptr;
}

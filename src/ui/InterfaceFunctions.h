#pragma once
// The engine side of the script functions over interfaces: the inventory
// and the dragged item, the message box's closing, the encyclopedia request
// and the interface's game commands. The in-game interface is the core's
// permanent interface, the current interface the one made current last;
// every function that answers a number answers -1 when that interface does
// not exist. The script API registers them under the same names.
#include "host/Types.h"

class CInterfaceFunctions
{
public:
    // With the run-time item of that name, on the in-game interface: 0, or
    // -1 when it is not added.
    static int AddInventoryItem(const char* name);
    // 0 removed, -1 not.
    static int SupInventoryItem(const char* name);
    // 1 listed, 0 not.
    static int IsItemInInventory(const char* name);
    // On the current interface with the run-time item of that name (none
    // ends the drag): 0.
    static int SetDraggedItem(const char* name);
    static int RemDraggedItem();
    // The dragged item's name equals the name ignoring case: 1, else 0.
    static int IsDraggedItem(const char* name);
    static int HasDraggedItem();
    // The dragged item's name (empty for an unnamed item); null when nothing
    // is dragged or there is no current interface.
    static const char* GetDraggedItemName();
    static void UndoDrag();
    // 0, or -1 without a current interface.
    static int CloseMessageBox();
    // Kind "INDEX", "CHAPTER", "SUBCHAPTER" or "CARD" (exactly): 0 when the
    // interface takes the request, -1 otherwise.
    static int ShowBaseDoc(const char* kind, int id);
    static int CloseBaseDoc();
    // The current interface's answer, null without one.
    static const char* SendCommandInterface(const char* command, const char* argument);
};

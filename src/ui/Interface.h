#pragma once
// The base class of every screen interface and of the in-game interface.
// Declared here with what the engine core calls and reads of it; widgets,
// mouse events, hints, the inventory and the message box belong to the
// interface toolkit.
#include "core/Item.h"
#include "core/ScriptObject.h"
#include "host/Text.h"

#include <vector>

class CSoundManagerEx;

class CInterface : public CScriptObject
{
public:
    // The size the interface is designed for.
    CInterface(int width, int height) : m_InterfaceWidth(width), m_InterfaceHeight(height) {}

    // The core's end-of-frame notice: true after a complete frame, false
    // after one that a stage stopped. Nothing in the base.
    virtual void OnFrameEnd(bool complete) { (void)complete; }
    // Whether the widget being dragged, if any, follows the mouse; the core
    // passes the cursor's visibility when it shows or hides the cursor and
    // when it makes the interface current.
    virtual void SetDraggedFollowMouse(bool follow) = 0;
    // The item being dragged, not owned; null while nothing is.
    CItem* m_DraggedItem = nullptr;

    // The inventory: items of the scenes or of the engine's run-time list,
    // listed, never owned, at most kInventoryCapacity of them.
    // False for null, for a name already listed (ignoring case) and when
    // the list is full.
    virtual bool AddInventoryItem(CItem* item)
    {
        if (!item || m_Inventory.size() >= kInventoryCapacity)
            return false;
        for (const CItem* listed : m_Inventory)
            if (EqualsIgnoringCase(listed->m_Name, item->m_Name))
                return false;
        m_Inventory.push_back(item);
        return true;
    }
    virtual void ClearInventory() { m_Inventory.clear(); }
    // With first, the cursor restarts at this interface's first item; each
    // call gives the name under the cursor (empty for an unnamed item) and
    // advances it; null once the list is exhausted. The cursor is one value
    // for all interfaces.
    virtual const char* GetInventoryItemName(bool first)
    {
        static std::size_t cursor = 0;
        if (first)
            cursor = 0;
        if (cursor >= m_Inventory.size())
            return nullptr;
        return m_Inventory[cursor++]->m_Name.c_str();
    }

    // Slot 21: the dialogue choices go (a video starts). Nothing in the base.
    virtual void HideChoices() {}
    // The hovered widget's hint, drawn after the cursor. Nothing in the base.
    void ShowHint() {}
    // The message box of that style, made visible in the root container:
    // (1, layout 0 or 1, text, 0.65, 0.2, closing callback, 0, script
    // handle that the box hands its answer to). Nothing in the base.
    virtual void ShowMessageHBox(i32 kind, i32 layout, const char* text, float width, float height,
                                 void (*closed)(), i32 flags, i32 script)
    {
        (void)kind, (void)layout, (void)text, (void)width, (void)height, (void)closed, (void)flags, (void)script;
    }
    virtual void ShowMessageTBox(i32 kind, i32 layout, const char* text, float width, float height,
                                 void (*closed)(), i32 flags, i32 script)
    {
        (void)kind, (void)layout, (void)text, (void)width, (void)height, (void)closed, (void)flags, (void)script;
    }
    // Takes the message box out of the root container.
    virtual void CloseMessageBox() {}

    static constexpr std::size_t kInventoryCapacity = 8;


    // Runs one command of the interface (the scene's progress bar:
    // "SetProgressBarRange", "UpdateProgressBar", "CloseProgressBar");
    // the base has no commands and answers null.
    virtual const char* ExecuteCommand(const char* command, const char* argument)
    {
        (void)command;
        (void)argument;
        return nullptr;
    }

    // Where the active decor keeps its sound manager: the interface plays
    // its sounds through it. Detaching clears it only when it is that slot.
    void AttachDecor(CSoundManagerEx** slot) { m_DecorSounds = slot; }
    void DetachDecor(CSoundManagerEx** slot)
    {
        if (m_DecorSounds == slot)
            m_DecorSounds = nullptr;
    }

    CSoundManagerEx** m_DecorSounds = nullptr;
    u8 m_MessageBoxOpen = 0;
    u8 m_Subtitles = 1;
    int m_InterfaceWidth;
    int m_InterfaceHeight;
    std::vector<CItem*> m_Inventory; // not owned
    CItem* m_HoveredWidget = nullptr;  // under the mouse; the core clears it
};

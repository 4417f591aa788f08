#pragma once
// The base class of every screen interface and of the in-game interface. An
// interface is a scriptable object with its own script, its own sound
// manager and one root container "Root" covering the screen. Every frame the
// core calls Update (which turns the mouse into widget events for the
// scripts), Draw and ShowHint on the current interface. The base also holds
// the inventory list, the dragged item that follows the mouse, the hosting
// of the message box, the dialogue hooks, the encyclopedia request and the
// hook for game commands; the game's interfaces override many of these.
//
// Widget event codes (OnWidgetEvent, CWidget::OnEvent): 0 drop (param: the
// dragged item's address), 1 enter, 2 leave, 3 click, 4 release (param 1
// left button, 2 right button). Main thread only.
#include "core/Item.h"
#include "core/ScriptObject.h"
#include "ui/MsgBox.h"

#include <cstdint>
#include <vector>

class CSoundManagerEx;
class CWidget;
class CWidgetContainer;

class CInterface : public CScriptObject
{
public:
    // The size the interface is designed for.
    CInterface(int width, int height);
    // Destroy; the interface leaves the list of live interfaces.
    ~CInterface() override;

    // ---- the scriptable object's slots
    using CScriptObject::Create;
    // The script, the sound manager, Root, the hint widget and the dragged
    // widget go; the inventory is emptied (its items are not deleted); the
    // message box is destroyed when this interface shows it (or when no
    // interface does).
    void Destroy() override;
    // The mouse events, the hint timing and the target's update.
    void Update(u32 timeMs) override;
    // Root, the dragged widget at the mouse, then the encyclopedia document.
    void Draw() override;
    void PreRefresh() override;
    void Refresh() override;
    void Rebuild() override {}
    bool PlayAnimSprite(const char*, const char*, i32) override { return false; }
    i32 StopAnimSprite(const char*) override { return 0; }
    bool PauseAnimSprite(const char*, bool) override { return false; }

    // ---- creation (slots 13 to 18)
    virtual bool PreCreate(const char* scriptFile);
    // False, traced, when the script cannot be loaded.
    virtual bool Create(const char* scriptFile);
    // The script's initialisation, when the interface has one.
    virtual bool PostCreate(const char* scriptFile);
    // The core's end-of-frame notice: true after a complete frame, false
    // after one that a stage stopped. Nothing in the base.
    virtual void OnFrameEnd(bool complete) { (void)complete; }
    virtual void Idle() {}
    // Destroy, then Create with the kept script file.
    virtual bool Reload();

    // ---- dialogue (slots 19 to 22); name, value and colour are for the
    // overriding interfaces
    // Plays the retort's voice through the sound manager, the cursor hidden;
    // false, traced, when it cannot, with the cursor shown again.
    virtual bool PlayDialog(const char* name, int value, int textId, const u32* colour,
                            CSoundManagerEx* soundManager);
    // Zones and scene sprites stop reacting to the mouse; the cursor shows.
    // The script's choice passes a1 = 0 (its name has no 32-bit form), its
    // five numbers as a2 to id4, and its two colours as ARGB values in a7
    // and a8.
    virtual bool ShowChoices(i32 a1, i32 a2, i32 id1, i32 id2, i32 id3, i32 id4, i32 a7, i32 a8);
    // Slot 21 (the core calls it when a video starts): out of the
    // dialogue, zones and sprites react again, the cursor shows.
    virtual void HideChoices();
    virtual bool IsInDialog() { return m_InDialog; }

    // ---- the inventory (slots 23 to 29): items of the scenes or of the
    // engine's run-time list, listed, never owned, at most kInventoryCapacity
    // The engine's run-time item of that name.
    virtual bool AddInventoryItemByName(const char* name);
    // False for null, for a name already listed (ignoring case) and when the
    // list is full.
    virtual bool AddInventoryItem(CItem* item);
    // The first item of that name ignoring case; false when none.
    virtual bool SupInventoryItem(const char* name);
    virtual void ClearInventory() { m_Inventory.clear(); }
    virtual CItem* IsItemInInventory(const char* name);
    // With first, the cursor restarts at this interface's first item; each
    // call gives the name under the cursor (empty for an unnamed item) and
    // advances it; null once the list is exhausted. The cursor is one value
    // for all interfaces.
    virtual const char* GetInventoryItemName(bool first);
    // That very pointer is listed.
    virtual bool HasInventoryItem(CItem* item);

    // ---- the dragged item (slots 30 to 32)
    // Null ends the drag (the item stays); an item while one is dragged
    // changes nothing; otherwise a widget "Dragged" carries it.
    virtual void SetDraggedItem(CItem* item);
    virtual CItem* GetDraggedItem();
    // Tells the scripts ("UndoDrag"), which put the item back themselves.
    virtual void UndoDrag();

    // ---- the encyclopedia request (slots 33 to 36)
    virtual bool ShowBaseDoc(int kind, int id);
    virtual bool UpdateBaseDoc(u32 timeMs)
    {
        (void)timeMs;
        return true;
    }
    virtual bool DrawBaseDoc() { return true; }
    virtual bool CloseBaseDoc();

    // Slot 37: one command of the interface (the scene's progress bar sends
    // "SetProgressBarRange", "UpdateProgressBar", "CloseProgressBar"); the
    // base has no commands and answers null.
    virtual const char* ExecuteCommand(const char* command, const char* argument)
    {
        (void)command;
        (void)argument;
        return nullptr;
    }
    // Slot 38: whether the dragged widget shows (it follows the mouse while
    // shown); the core passes the cursor's visibility when it shows or hides
    // the cursor and when it makes the interface current.
    virtual void SetDraggedFollowMouse(bool follow);
    // Slot 39: the message box first while it is open, then the widget.
    virtual void OnWidgetEvent(CWidget* widget, int code, std::intptr_t param);

    // ---- not in the table of slots
    // The hovered widget's hint, drawn after the cursor.
    void ShowHint();
    // Root's own enabled flag and its item's, not its children's.
    void EnableRoot(bool enable);
    // The message box in Root, modal, the panorama still. The H form's text
    // is the text-table id written in decimal (what the scripts pass).
    virtual void ShowMessageHBox(i32 boxId, i32 config, const char* textId, float w, float h,
                                 MsgBoxCallback callback, std::uintptr_t context, i32 script);
    virtual void ShowMessageTBox(i32 boxId, i32 config, const char* text, float w, float h,
                                 MsgBoxCallback callback, std::uintptr_t context, i32 script);
    // The box hidden, disabled and out of Root (kept built); the mouse turns
    // the panorama over the whole screen again. Nothing when no box is open.
    virtual void CloseMessageBox();
    // Where the active decor keeps its sound manager: the interface plays
    // its sounds through it. Detaching clears it only when it is that slot.
    void AttachDecor(CSoundManagerEx** slot) { m_DecorSounds = slot; }
    void DetachDecor(CSoundManagerEx** slot)
    {
        if (m_DecorSounds == slot)
            m_DecorSounds = nullptr;
    }
    // The interface camera's projection for a screen of that size: centre,
    // clip rectangle and a 76-degree field of view.
    void InitCameraProjection(int width, int height);
    CWidgetContainer* GetRoot() const { return m_Root; }

    // Every live interface drops the item from its inventory, its drag and
    // every widget that shows it without owning it (ItemDeleted), and the
    // menu screen's pages drop it; every item's deletion calls it.
    static void ForgetItem(CItem* item);
    // Every live interface lets go of the manager (SoundManagerGone); the
    // core's unregistration calls it, while the manager still exists.
    static void ForgetSoundManager(CSoundManagerEx* manager);
    // This interface's share of ForgetItem beyond the inventory and the
    // drag: the game's interfaces detach the item from the widgets that
    // show an item they do not own, and forget every pointer they keep to
    // it. Nothing in the base.
    virtual void ItemDeleted(CItem* item) { (void)item; }
    // The manager is about to be deleted: nothing this interface keeps may
    // point at it afterwards. Nothing in the base (its own manager goes
    // with it).
    virtual void SoundManagerGone(CSoundManagerEx* manager) { (void)manager; }
    // Every live interface stops hovering `gone` and what it holds, and
    // Update stops telling about them; called before they are deleted.
    static void ForgetWidgets(const CWidget* gone);

    static constexpr std::size_t kInventoryCapacity = 8;
    static constexpr u32 kHintDelay = 1000; // ms

    CWidgetContainer* m_Root = nullptr; // owned
    CWidget* m_HoveredWidget = nullptr; // under the mouse; the core clears it
    CSoundManagerEx** m_DecorSounds = nullptr;
    std::vector<CItem*> m_Inventory; // not owned
    std::size_t m_InventoryCapacity = kInventoryCapacity;
    u32 m_HintDelay = kHintDelay;
    u32 m_HintStart = 0; // engine time; 0 = not started
    bool m_HintDue = false;
    CWidget* m_HintWidget = nullptr; // owned
    u32 m_HintTextColor = 0xFFFFFFFF;
    u32 m_HintBackgroundColor = 0x80000000;
    u8 m_MessageBoxOpen = 0;
    CWidget* m_ModalWidget = nullptr; // the box's widget while it is open
    bool m_BaseDocOpen = false;
    int m_BaseDocKind = 0;
    int m_BaseDocId = -1;
    bool m_InDialog = false;
    bool m_RootEnabled = true;
    char m_RetortSoundName[16] = {};
    CWidget* m_DraggedWidget = nullptr; // owned, its item is not
    u8 m_Subtitles = 1;
    u8 m_CenterView = 0; // set with the core's centre-mouse flag by "SetCenterView"
    int m_InterfaceWidth;
    int m_InterfaceHeight;

protected:
    // The scene's script while a scene is current, else the interface's.
    i32 EventScript() const;
    // WidgetNotify to the event script, then to the interface's own script
    // when that is another one; the second only while `stillDue` holds.
    // Both hear the item's name as it was before the first call: that
    // handler may delete the item (the widget then shows none).
    template <typename Still>
    void Notify(i32 eventScript, const char* widget, const char* event, CItem* item, const char* extra,
                Still stillDue);
    void Notify(i32 eventScript, const char* widget, const char* event, CItem* item, const char* extra);

private:
    // Before a new box is built: the old one out of every Root.
    void TakeBoxBack();
    void ShowBox(CWidgetContainer* box);

    // The live interfaces, for ForgetItem.
    inline static CInterface* s_First = nullptr;
    CInterface* m_Next = nullptr;
    // The widgets that Update is telling the scripts about (the one left,
    // the one under the mouse); ForgetWidgets clears those it deletes.
    CWidget* m_Heard[2] = {};
    // The interface whose Root holds the message box, or null.
    inline static CInterface* s_BoxHost = nullptr;
    inline static std::size_t s_InventoryCursor = 0;
};

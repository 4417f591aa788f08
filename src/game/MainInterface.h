#pragma once
// The in-game interface: the permanent interface that the engine keeps
// beside the screens' interfaces. It shows the inventory bar at the bottom
// of the screen (ten slots, two scroll arrows, four buttons), the object in
// hand and the object just taken, the zoom picture and caption, the two
// dialogue text areas, a pop-up band, the torch, the painter's palette, three
// gauges, a quit button and two blinking reminders.
//
// Layout: every position and size is authored in pixels of a 1024 by 768
// design screen and stored as fractions (x / 1024, y / 768). The frame
// update, the widget events and the script commands drive the operations
// declared here. Main thread only; one instance.
#include "game/GameModule.h"
#include "panorama/ViewItem.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CItem;
class CSprItem;
class CWidget;
class CSoundManagerEx;

// One inventory object: its name (empty in a padding entry), the scripts'
// number (-1 when none) and when it was made (timeGetTime ms, -1 in an
// empty entry).
struct CInventoryEntry
{
    std::string name;
    i32 value = -1;
    u32 addTime = 0xFFFFFFFFu;
};

// The inventory list, in slot order; no size limit.
extern std::deque<CInventoryEntry> g_Inventory;
// The ten slot widgets (children of Root, owned there); slot i shows entry
// m_nFirstSlot + i.
extern std::vector<CWidget*> g_InventorySlots;
// The object in hand: its entry and its sprite (owned here; null when the
// hand is empty).
extern CInventoryEntry g_InHandEntry;
extern CSprItem* g_pInHandItem;
// The linked object: its entry, the dragged copy of its scene sprite (owned
// here), the item it was taken from (made visible again on undo) and the
// link's second word.
extern CInventoryEntry g_LinkedEntry;
extern CSprItem* g_pLinkedItem;
extern std::string g_LinkSource;
extern std::string g_LinkTarget;
// True while the hand holds an object or a linked item: nothing more is
// taken into it until it is given back.
bool IsHandFull();

// The voice file of a retort whose text entry names `soundFile`:
// "wav\Blabla.wav" for exactly "BLABLA.WAV", else "OGG\" + file + ".ogg".
std::string RetortVoicePath(const std::string& soundFile);
// Appends one choice-list line ("@" active, "_" told) for `id` with `text`
// to `list`, unless the whole line would take the list past 1024 bytes
// (then false and the list is unchanged).
bool AppendChoiceEntry(std::string& list, bool told, i32 id, const char* text);
// The longest start of `text` that is whole characters of the current code
// page and leaves room for a terminator in `bytes`.
std::string CutOnCharacter(const std::string& text, std::size_t bytes);

class CMainInterface : public CModuleInterface
{
public:
    // The reference size the interface is designed for (1024 by 768).
    CMainInterface(int width, int height);
    ~CMainInterface() override;

    // Stores the screen size and points the engine's main camera at it:
    // projection centre (width / 2, height / 2), clip rectangle (0, 0) to
    // (width - 1, height - 1), field of view 0.4222222 pi (76 degrees) with
    // the viewport width, height, width, height.
    void InitCameraProjection(int width, int height);

    // ---- life cycle
    // The base creation, then the 29 widgets and the ten slots, the bar laid
    // out hidden, the torch's three sounds. False only when the base fails.
    bool Create(const char* scriptFile) override;
    // The inventory list and the hand emptied, the cursor item gone, the
    // torch sounds destroyed, then the base destruction.
    void Destroy() override;
    // The base reload, then the registered inventory emptied.
    bool Reload() override;
    // The zoom's full-screen shade, the pop-up band's shade, then the base
    // drawing without the dragged widget (the core draws the held object at
    // the cursor).
    void Draw() override;
    // No capacity limit and no refusal of a name already listed; false for
    // null.
    bool AddInventoryItem(CItem* item) override;
    bool SupInventoryItem(const char* name) override;
    void ClearInventory() override;
    // The two corners (taken, in hand) show items they do not own, and
    // draw backgrounds that are the core's run-time items: a deleted one
    // leaves them, and the object taken last and the dragged item forget it.
    void ItemDeleted(CItem* item) override;
    // The voice's manager going ends the retort: its line stops, the
    // pointer goes and the dialogue is left as StopDialog leaves it.
    void SoundManagerGone(CSoundManagerEx* manager) override;

    // ---- the inventory list, the slots and the bar
    // "BranchesAllumees" -> "Branches", "LongueBrancheAllumee" ->
    // "LongueBranche" (exact); any other name unchanged.
    static std::string InventoryName(const std::string& name);
    // Appends (mapped name, value, now); the object's run-time item or null.
    CItem* AddToInventory(const char* name, i32 value);
    // The entry's name, with the value given (the undo passes -1).
    CItem* AddToInventory(const CInventoryEntry& entry, i32 value);
    // The first entry of exactly that name, or -1.
    i32 FindInventoryEntry(const char* name) const;
    // Erases the first entry of that name; false when none.
    bool RemoveInventoryEntry(const char* name);
    // The registered item when the name is listed or is the object in hand.
    CItem* IsItemInInventory(const char* name) override;
    // The registered item's description text id 1, 2 or 3; -1 without one.
    i32 GetObjDescrId(const char* name, i32 which);
    void ScrollInventoryRight();
    void ScrollInventoryLeft();
    void BuildInventorySlots();
    void RefreshInventorySlots();
    // A left click on a slot showing an object (the event's code and value
    // are those of the click).
    void ClickInventorySlot(CWidget* slot, int code = 3, std::intptr_t value = 1);
    // Puts the object in hand down in an empty slot.
    void ClickEmptySlot(CWidget* slot, int code = 3, std::intptr_t value = 1);
    void LayoutBar();
    // One step of the bar's state machine.
    void UpdateBar(u32 now);

    // ---- the hand
    // Makes the item the dragged item; unless keepHandWidget, "InHand"
    // shows it in hold mode.
    void DragItem(CItem* item, bool keepHandWidget);
    void TakeObjInHand(bool closeBar);
    void ClearObjInHand();
    // Workshop cursor and a "MouseLink" copy of the item at the cursor.
    void AttachToCursor(CItem* item);
    // Links the run-time item `name` to the cursor; nothing is linked when
    // no run-time item has that name.
    void LinkItemToCursor(const char* name, const char* source, const char* target, bool keepCurrent);
    // Gives the held object back and tells the scene's script "UndoDrag".
    void UndoDrag() override;
    // The held object is used up: the hand is emptied without giving it
    // back. True.
    bool LeaveDraggedItem();

    // ---- script commands (MainInterfaceCommands.cpp)
    // The sixty-two commands, tried in order by name without regard to
    // case; an unknown name does nothing and answers null.
    const char* ExecuteCommand(const char* command, const char* argument) override;
    // Adds an entry (value -1) and remembers the object's item as the one
    // taken last; with display, its first description shows for two
    // seconds. True when the object has an item.
    bool AddObject(const char* name, bool display);
    // Gives back what was held, then takes the inventory entry of that name
    // into the hand (out of the list). The scene hears "UndoDrag" first: an
    // object its handler puts in the hand stays there, and this one is not
    // taken (it stays in the list).
    void TakeInventoryObject(const char* name);
    // Gives back what was held, then puts a new entry of that name in the
    // hand, unless the scene's "UndoDrag" handler has filled the hand.
    void TakeNewObject(const char* name);
    // The hand takes `entry` with a sprite made from the registered
    // inventory item's file; false (traced, the hand as it was) without one
    // or when the hand is full.
    bool HoldNewSprite(const CInventoryEntry& entry);
    // The base's dragged-widget visibility, remembered in m_bCursorShown.
    void ShowCursor(bool flag);
    void SetDraggedFollowMouse(bool follow) override { ShowCursor(follow); }
    void PreRefresh() override;
    void Refresh() override;

    // ---- the torch
    void SetLightLevel(i32 level);
    // The torch's frame step of the frame update.
    void UpdateLight();
    // 1 shows the torch and plays its loop; anything else hides it.
    void DisplayLight(i32 number);
    void SoundLightOn();
    void SoundLightOff();
    // "ResetLight" to the interface script; true.
    bool NotifyResetLight();

    // ---- look-at, zooms, screens, reminders, palette, text mode
    void LookAt(const char* name, bool smooth);
    void OpenZooms();
    void ZoomItem(const char* name);
    void CloseZoom();
    bool IsSmallStoneZoomable();
    void OpenJournal();
    void OpenBaseDoc();
    void OpenMenus();
    void BlinkGoals(bool on);
    void BlinkEncyclo(bool on);
    void OpenPalette();
    void ClosePalette();
    void DropOnLight();
    void SetTextMode(i32 mode);
    i32 GetTextMode() const { return m_nTextMode; }
    void SoundEvent(const char* name, i32 value);
    // The hover hooks of the slots and three buttons: nothing.
    void OnInventorySlotHover(CWidget*, int) {}
    void OnEmptySlotHover(CWidget*, int) {}
    void OnEncyclopediaHover(CWidget*, int) {}
    void OnMenuHover(CWidget*, int) {}
    void OnGoalsHover(CWidget*, int) {}
    // Panorama locked against the mouse, zones and sprites off; once.
    void LockScene();
    // The panorama unlocked when this interface locked it; zones and sprites
    // on.
    void UnlockScene();

    static constexpr float kDesignWidth = 1024.0f;
    static constexpr float kDesignHeight = 768.0f;
    static constexpr float kBarHidden = 170.0f; // design pixels
    static constexpr float kBarSpeed = 0.34f;   // design pixels per ms
    static constexpr i32 kSlotCount = 10;

    int m_ProjectionWidth = 0;
    int m_ProjectionHeight = 0;

    // ---- dialogue band (MainInterfaceDialog.cpp)
    // Shows a text in the dialogue area (the choice list gives way to it):
    // centred across, `vAlign` down; an empty text hides the area. Any
    // timed text ends. A choice list that gives way to a line waits under
    // it, its choice open, and comes back when the line goes (its time
    // over, a ClearText, an empty text).
    void ShowText(const char* text, const u32* colour, i32 vAlign);
    void ShowTextId(i32 textId, const u32* colour, i32 vAlign);
    // ShowText centred, then hidden by the frame update once `durationMs`
    // have passed.
    void ShowTimedText(const char* text, u32 colour, u32 durationMs);
    // The script's text taken away (ShowText of nothing); a choice list
    // that shows stays, its choice still open.
    void ClearText();
    // A retort of a script: the cursor hidden, the scene locked, Root
    // disabled, the voice of `textId` played on `soundManager`. `p2` below
    // -1: no subtitle; -1: the subtitle shown here; above -1: shown by
    // PlayRetort. `a` is not used. When the voice cannot play, what this
    // call changed (cursor, scene lock, Root, in-dialogue flag) is put back
    // and the answer is false.
    bool PlayDialog(const char* a, int p2, int textId, const u32* colour, CSoundManagerEx* soundManager) override;
    bool PlayRetort(const char* a, i32 p2, i32 textId, const u32* colour, CSoundManagerEx* soundManager);
    // The dialogue proposes its subjects: the choice list of the subjects
    // not flagged 2, told ones (or flagged 4) as inactive links.
    void ShowSubjects();
    // The dialogue goes on to its current retort: plays its voice and, with
    // subtitles, shows its line in the speaker's colour. A retort whose
    // voice cannot play (no sound in the table, a missing or bad file) is
    // traced with what failed and ends as if its voice had played out: the
    // in-dialogue flag stays, IsVoiceSilent answers true and the voice's end
    // is announced at once (SoundNotify of the line's number, ended), so
    // that the scripts' driver ends it with EndCurrentRetort as any other.
    void PlayCurrentRetort();
    // Plays the voice of a text id on `soundManager`; false when the id has
    // no sound file, there is no manager, or neither the file nor the
    // fallback voice plays, with what failed in m_VoiceFault. Sets the
    // in-dialogue flag first.
    bool PlayRetortVoice(i32 textId, CSoundManagerEx* soundManager);
    // A script's choice list: ids id1 to id4 up to the first -1 (id1 -1
    // keeps the list shown before), the held cursor "spr\c_menu.spr".
    bool ShowChoices(i32 a1, i32 a2, i32 id1, i32 id2, i32 id3, i32 id4, i32 a7, i32 a8) override;
    // Ends the dialogue's display: the band hidden, the scene, cursor
    // position, centring and Root given back.
    void HideChoices() override;
    // The player's skip: stops the voice once (nothing while a stop is
    // under way or while the cursor shows) and clears the subtitle.
    void StopRetortVoice();
    // While in a dialogue: the retort's voice is in one of its silences at
    // its play position (its first and last ones too: a mouth to close, not
    // the line's end, which its end notice tells), or gone from its sound
    // manager. False out of a dialogue.
    bool IsVoiceSilent();
    // The two-line band: the texts of id1 and (when above 0) id2, cut at
    // 1023 bytes on a character boundary.
    void ShowPopup(i32 textId1, i32 textId2);
    void HidePopup();
    // The dialogue band's shade, drawn by the band's widgets before their
    // text while one of them is the current text widget.
    void DrawDialogShade();
    // Makes this interface the one whose band the band's widgets shade
    // (false: none, when it is this one).
    void InstallDialogShade(bool install);

    // ---- the frame (MainInterfaceUpdate.cpp)
    // The base's mouse routing, then the interface's own steps in order:
    // lit buttons, reminders, timed text, slots, skip, arrows, Escape, the
    // right button, the bar, the torch, blinks, the cursor, the script.
    void Update(u32 time) override;
    // Nothing while Root is disabled (a retort or a choice list); the slots
    // by name prefix (ignoring case) before the buttons by identity; then
    // the base's handling.
    void OnWidgetEvent(CWidget* widget, int code, std::intptr_t value) override;
    void UpdateTimedText();
    // A press of the left button or Space (an edge) skips the retort.
    void UpdateSkipInput();
    void SkipRetort();

    CWidget* m_pInventoryWidget = nullptr;
    CWidget* m_pMenuWidget = nullptr;
    CWidget* m_pGoalsWidget = nullptr;
    CWidget* m_pEncyclopediaWidget = nullptr;
    CWidget* m_pTakenWidget = nullptr;
    CWidget* m_pInHandWidget = nullptr;
    CWidget* m_pInvRightWidget = nullptr;
    CWidget* m_pInvLeftWidget = nullptr;
    CWidget* m_pZoomsWidget = nullptr;
    CWidget* m_pZoomGfxWidget = nullptr;
    CWidget* m_pZoomTxtWidget = nullptr;
    CWidget* m_pLightWidget = nullptr;
    CWidget* m_pBlinkEncycloWidget = nullptr;
    CWidget* m_pBlinkGoalsWidget = nullptr;
    u8 m_bBlinkEncyclo = 0;
    u8 m_bBlinkGoals = 0;
    u8 m_bGoalsLit = 0;
    u8 m_bEncyclopediaLit = 0;
    CWidget* m_pPaletteWidget = nullptr;
    CWidget* m_pPigmentRWidget = nullptr;
    CWidget* m_pPigmentNWidget = nullptr;
    CWidget* m_pPigmentJWidget = nullptr;
    CWidget* m_pTamponWidget = nullptr;
    CWidget* m_pCrayonWidget = nullptr;
    CWidget* m_pSarbacaneWidget = nullptr;
    CWidget* m_pPinceauWidget = nullptr;
    CWidget* m_pPaletteJaugeWidget = nullptr;
    CWidget* m_pPropulseurJaugeWidget = nullptr;
    CWidget* m_pNucleusJaugeWidget = nullptr;
    CWidget* m_pWarpQuitWidget = nullptr;
    u8 m_bPaletteOpen = 0;
    u8 m_bLithophoneEnabled = 0;
    u8 m_bInventoryEnabled = 1;
    u8 m_bHideObjInHand = 0;
    i32 m_nCursor = -1;
    CWidget* m_pCurrentTextWidget = nullptr;
    CWidget* m_pDialogWidget = nullptr;
    CWidget* m_pChoiceWidget = nullptr;
    CWidget* m_pPopupWidget = nullptr;
    u8 m_bPopupShown = 0;
    i32 m_nBarState = 2;
    float m_fBarOffset = kBarHidden;
    i32 m_nFirstSlot = 0;
    u8 m_bZoomOpen = 0;
    u8 m_bDialogShown = 0;
    u32 m_nBarStartTime = 0;
    u8 m_bCursorShown = 1;
    u8 m_bSceneLocked = 0;
    u8 m_bLightDisplayed = 0;
    i32 m_nLightLevel = 9;
    i32 m_nLightFirstFrame = 0;
    i32 m_nLightLastFrame = 0;
    i32 m_nLightFrame = 0;
    CItem* m_pDraggedItem = nullptr;
    CItem* m_pLastTaken = nullptr;
    i32 m_nSavedMouseX = 0;
    i32 m_nSavedMouseY = 0;
    // A retort saved the cursor's position (PlayDialog); the dialogue's end
    // puts the cursor back there once. Without it the cursor stays.
    bool m_bMouseSaved = false;
    // Why the last PlayRetortVoice failed, for the trace: the voice file
    // tried ("<OGG\\x.ogg>") or what was missing; empty after a voice played.
    std::string m_VoiceFault;
    i32 m_nTextMode = -1;
    u8 m_bInQCM = 0;
    // 1 while a line shown over the open choice list hides it (the list
    // comes back when the line goes).
    u8 m_bListUnderText = 0;
    u8 m_bChoicesOpen = 0;
    u8 m_bVoiceStopping = 0;
    u8 m_bSkipInputDown = 0;
    // The last time (timeGetTime, ms) a frame found the choice list up; 0:
    // never. A click of the left button this soon after it is the second
    // click of the one that picked a subject (a double click), not a skip.
    u32 m_nChoicesSeenTime = 0;
    u8 m_bChoicesSeen = 0;
    static constexpr u32 kDoubleClickMs = 500;
    CSoundManagerEx* m_pVoiceSoundManager = nullptr;
    CViewRecord m_View;
    u32 m_nTextStartTime = 0xFFFFFFFFu;
    u32 m_nTextDuration = 0xFFFFFFFFu;

private:
    // The slot's item: a clone of the object's scene sprite named `name`,
    // frame 1 when it has more than one; null without a scene sprite.
    CSprItem* CloneObject(const std::string& object, const std::string& name) const;
    // Slot i showing entry k (or nothing).
    void FillSlot(CWidget* slot, i32 index);
    void ShowBarWidgets(bool show);
    CSprItem* WidgetSprite(CWidget* widget) const;
    void Blink(CWidget* widget, u8& flag, u8& lit, bool on);
    // The palette and its pieces shown and enabled, or hidden and disabled.
    void ShowPalette(bool open);
};

/*
 * Runs the game's own interface over the scene: the sliding bar with its buttons and inventory
 * slots, the object in hand or linked to the cursor, the zooms, the torch gauge, the palette and
 * the texts. g_Inventory holds names and values, while the slots show clones of the scene's
 * sprites that FillSlot makes anew. UpdateBar moves the bar, one state per call, and other methods
 * close it by setting state 32. Sprites held in the globals are owned here: DragItem must let go
 * of one before it is deleted. UndoDrag gives the object back, LeaveDraggedItem does not.
 */
#include "game/MainInterface.h"

#include "core/Core.h"
#include "core/SaveManager.h"
#include "core/Scene.h"
#include "game/GameWidgets.h"
#include "graphics/Frame.h"
#include "graphics/Quaternion.h"
#include "graphics/Rect.h"
#include "host/System.h"
#include "platform/Trace.h"
#include "media/SoundManagerEx.h"
#include "panorama/SpwItem.h"
#include "panorama/WarpItem.h"
#include "panorama/ZoneItem.h"
#include "platform/DirectDrawWindow.h"
#include "script/api/ScriptFunction.h"
#include "ui/ButtonItem.h"
#include "ui/LinkTextItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <cmath>
#include <cstdio>

// Place k is shown by slot k - m_nFirstSlot. Entries with an empty name are gaps, left when an
// object is put down beyond the end of the list.
std::deque<CInventoryEntry> g_Inventory;
// Only pointers: Root owns the slots, so this list is emptied when the base destroys them.
std::vector<CWidget*> g_InventorySlots;
CInventoryEntry g_InHandEntry;
// Sprite and entry above belong together; the entry has left g_Inventory while they are set.
CSprItem* g_pInHandItem = nullptr;
CInventoryEntry g_LinkedEntry;
// A copy of a scene sprite, not an inventory object: undoing it plays g_LinkSource back into view
// instead of adding an entry.
CSprItem* g_pLinkedItem = nullptr;
std::string g_LinkSource;
std::string g_LinkTarget;

bool IsHandFull()
{
    // The name counts by itself too, so a hand with an entry but no sprite is full.
    return g_pInHandItem || g_pLinkedItem || !g_InHandEntry.name.empty();
}

namespace
{
constexpr float kW = CMainInterface::kDesignWidth;
constexpr float kH = CMainInterface::kDesignHeight;

const char* const kTorchLoop = "N_Mon_Torche_bc";
const char* const kTorchOn = "N_Mon_AllumerTorche";
const char* const kTorchOff = "N_Mon_EteindreTorche";
// A sound a script may make; the level's volume reaches it too.
const char* const kTorchScriptLoop = "M_Mon_Torche_bc";
const char* const kTakeSound = "AT_PrendreItem";
const char* const kBarClickSound = "AT_ClickMenu";

// The interface's own sounds, made with it and let go with it: the torch's
// three, and the two it plays itself for an object taken or put down and a
// press on the bar's Goals or Menu (no script reaches this manager, so
// nothing else could make those).
struct OwnSound
{
    const char* name;
    const char* file;
};
// Create and Destroy both walk this table, so a sound added here is also released.
const OwnSound kOwnSounds[] = {
    {kTorchLoop, "WAV\\N_Mon_Torche_bc.wav"},   {kTorchOn, "WAV\\N_Mon_AllumerTorche.wav"},
    {kTorchOff, "WAV\\N_Mon_EteindreTorche.wav"}, {kTakeSound, "WAV\\AT_PrendreItem.wav"},
    {kBarClickSound, "WAV\\AT_ClickMenu.wav"},
};

// The bar widgets' design positions (the offset is added to y).
struct BarPlace
{
    // A pointer to member lets one constant table serve whichever interface is alive; a null
    // widget is skipped by LayoutBar.
    CWidget* CMainInterface::*widget;
    float x;
    float y;
};
const BarPlace kBarPlaces[] = {
    {&CMainInterface::m_pInventoryWidget, 0, 610},   {&CMainInterface::m_pMenuWidget, 5, 697},
    {&CMainInterface::m_pZoomsWidget, 80, 697},      {&CMainInterface::m_pEncyclopediaWidget, 5, 623},
    {&CMainInterface::m_pGoalsWidget, 80, 623},      {&CMainInterface::m_pInvLeftWidget, 184, 639},
    {&CMainInterface::m_pInvRightWidget, 225, 639},  {&CMainInterface::m_pLightWidget, 0, 220},
};
// The widgets the bar shows and hides with the slots (not the light).
CWidget* CMainInterface::* const kBarWidgets[] = {
    &CMainInterface::m_pInventoryWidget, &CMainInterface::m_pZoomsWidget,  &CMainInterface::m_pMenuWidget,
    &CMainInterface::m_pGoalsWidget,     &CMainInterface::m_pEncyclopediaWidget,
    &CMainInterface::m_pInvLeftWidget,   &CMainInterface::m_pInvRightWidget,
};

// The torch's frames and loudness per level.
struct LightLevel
{
    i32 first;
    i32 last;
    u32 volume;
};
// Each level from 9 down to 2 owns 15 frames and loses 10 of loudness: level 9 is 0 to 14 at 100,
// level 5 is 60 to 74 at 60, level 2 is 105 to 119 at 30. Level 1 takes the last 15 frames in
// silence, and any level outside 1 to 9 rests on frame 134.
LightLevel LightLevelOf(i32 level)
{
    if (level < 1 || level > 9)
        return {134, 134, 0};
    if (level == 1)
        return {120, 134, 0};
    const i32 first = (9 - level) * 15;
    return {first, first + 14, static_cast<u32>(100 - (9 - level) * 10)};
}

CSprItem* AsSprite(CItem* item)
{
    // The kind is tested before the static cast, so null or another kind of item gives null and
    // callers need one check.
    return item && item->m_Kind == kItemSprite ? static_cast<CSprItem*>(item) : nullptr;
}

CTxtItem* AsText(CItem* item)
{
    return item && item->m_Kind == kItemText ? static_cast<CTxtItem*>(item) : nullptr;
}

CWarpItem* AsWarp(CItem* item)
{
    return item && item->m_Kind == kItemWarp ? static_cast<CWarpItem*>(item) : nullptr;
}

void SetFrame(CSprItem* sprite, i32 frame)
{
    if (sprite && frame >= 0 && frame < sprite->m_FrameCount)
        sprite->m_CurrentFrame = frame;
}

void SetShown(CWidget* widget, bool show)
{
    if (widget)
        widget->SetShow(show);
}

void SetItemVisible(CWidget* widget, bool visible)
{
    if (widget && widget->GetItem())
        widget->GetItem()->SetVisible(visible);
}

std::string SlotName(const std::string& object, i32 index)
{
    char buffer[300];
    // Object Torche in slot 2 gives "objinv(Torche 2)"; a name too long for the buffer is cut.
    std::snprintf(buffer, sizeof buffer, "objinv(%s %d)", object.c_str(), index);
    return buffer;
}

std::string EmptySlotName(i32 index)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "voidinv(%d)", index);
    return buffer;
}

// Deletes the core's cursor item when it holds one.
void DropCursorItem(CCore* core)
{
    if (core && core->m_MouseLinkItem)
    {
        // The item is deleted while the core still points to it, so the link must be cleared
        // straight after.
        delete core->m_MouseLinkItem;
        core->ClearMouseLink();
    }
}

void NotifyScene(CCore* core, const char* object, const char* action)
{
    CScene* scene = core ? core->GetCurScenePtr() : nullptr;
    // A scene without a script has handle -1 and hears nothing.
    if (scene && scene->GetScriptHandle() != -1)
        core->m_ScriptManager.ActionNotifyScript(scene->GetScriptHandle(), object, action, 0, 0);
}
} // namespace

CMainInterface::CMainInterface(int width, int height) : CModuleInterface(width, height) {}

CMainInterface::~CMainInterface()
{
    Destroy();
}

void CMainInterface::InitCameraProjection(int width, int height)
{
    // The size is kept even when there is no core yet to receive it.
    m_ProjectionWidth = width;
    m_ProjectionHeight = height;
    CCore* core = CCore::PeekInstance();
    if (!core)
        return;
    const float centre[2] = {static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f};
    core->m_ScreenCamera.SetProjectionCenter(centre);
    // The last column and row are width - 1 and height - 1: 800 by 600 gives 0 to 799 and 0 to
    // 599.
    const CRect clip(0, 0, width - 1, height - 1);
    core->m_ScreenCamera.SetClipRect(&clip);
    // 0.4222222 of pi is 76 degrees, the same field of view as LookAt uses.
    core->m_ScreenCamera.SetFieldOfView(3.14159265f * 0.4222222f, width, height, width, height);
}

// ---------------------------------------------------------------- life cycle

bool CMainInterface::Create(const char* scriptFile)
{
    // The base comes first: the steps below need Root and the script handle that it sets up.
    if (!CInterface::Create(scriptFile))
        return false;
    m_bZoomOpen = 0;
    m_nBarState = 2;
    m_bLightDisplayed = 0;

    const std::uintptr_t self = reinterpret_cast<std::uintptr_t>(this);
    const i32 script = m_ScriptHandle;
    // A widget in design pixels (-1: the item's size), added at the back.
    auto add = [&](CWidget* widget, CItem* item, bool shown, bool enabled) {
        widget->SetItem(item);
        widget->SetShow(shown);
        widget->SetEnable(enabled);
        m_Root->AddWidget(widget, false);
        return widget;
    };
    auto plain = [](const char* name, float x, float y, float w, float h, int textId) {
        // A negative size is passed on as exactly -1 rather than scaled, since a scaled one would
        // no longer mean the item's size.
        return new CWidget(name, x / kW, y / kH, w < 0 ? -1.0f : w / kW, h < 0 ? -1.0f : h / kH, 0, textId, true,
                           false);
    };
    auto sprite = [](const char* name, const char* file, i32 period) {
        CSprItem* item = new CSprItem();
        item->Create(name, file, period, 0.0f, 0.0f, 1024, 768, 1, 0);
        return item;
    };
    auto button = [&](const char* name, const char* file) {
        CButtonItem2* item = new CButtonItem2();
        item->Create(name, 0.0f, 0.0f, file, nullptr, 1, -1.0f, 0, 0, 0.0f, 0, 0, 1);
        item->SetScript(script);
        item->SetNotify(true, self);
        return item;
    };
    auto quiet = [&](CItem* item) {
        item->SetNotify(false, self);
        return item;
    };
    auto text = [&](const char* name, u32 colour, i32 horizontal, float x, float y, float w, float h) {
        CTxtItem* item = new CTxtItem();
        item->Create(name, "", 1, &colour, x / kW, y / kH, horizontal, 0, w / kW, h / kH);
        return item;
    };

    m_pInventoryWidget = add(plain("Inventory", 0, 610, 1024, 147, -1), sprite("SPR_Inventory", "Spr\\inventaire.SPR", -1),
                             false, false);
    m_pZoomsWidget = add(plain("Zooms", 80, 697, -1, -1, 1538), button("SPR_Zooms", "Spr\\boutonzoom.SPR"), false, true);
    m_pEncyclopediaWidget =
        add(plain("Encyclopedia", 5, 623, -1, -1, 1535), button("SPR_Encyclopedia", "Spr\\basedoc.SPR"), false, true);
    m_pMenuWidget = add(plain("Menu", 5, 697, -1, -1, 1537), button("SPR_Menu", "Spr\\retourmenu.SPR"), false, true);
    m_pGoalsWidget = add(plain("Goals", 80, 623, -1, -1, 1536), button("SPR_Goals", "Spr\\goal.SPR"), false, true);
    m_pInHandWidget = add(new CInHandWidget("InHand", 18 / kW, 15 / kH, 128 / kW, 128 / kH, 0, -1, true, false),
                          nullptr, false, false);
    m_pTakenWidget = add(new CInHandWidget("Taken", 18 / kW, 15 / kH, 128 / kW, 128 / kH, 0, -1, true, false),
                         nullptr, false, false);

    m_fBarOffset = kBarHidden;
    BuildInventorySlots();
    m_nFirstSlot = 0;

    m_pInvLeftWidget = add(plain("InvLeft", 184, 639, 40, 28, 1539),
                           button("SPR_Goals", "Spr\\i_inventaire_scroll_gauche.SPR"), true, true);
    m_pInvRightWidget = add(plain("InvRight", 225, 639, 39, 28, 1540),
                            button("SPR_Goals", "Spr\\i_inventaire_scroll_droite.SPR"), true, true);
    m_pZoomGfxWidget = add(plain("ZoomGfx", 0, 0, 1024, 550, -1), nullptr, false, false);
    CItem* zoomText = text("ZoomTxtArea", 0x00FFFFFF, 2, 0, 550, 1024, 70);
    zoomText->SetVisible(false);
    m_pZoomTxtWidget = add(plain("ZoomTxt", 0, 550, 1024, 70, -1), zoomText, false, false);

    CItem* dialogText = text("DialogArea", 0x00FFFFFF, 4, 0, 609, 1024, 160);
    dialogText->SetScript(script);
    dialogText->SetNotify(true, self);
    m_pDialogWidget = add(new CDialogAreaWidget("Dialogue1", 0, 609 / kH, 1, 160 / kH, 0, -1, true, false),
                          dialogText, true, false);
    CLinkTextFitItem* choices = new CLinkTextFitItem();
    choices->Create("MultipleChoiceArea", "", 1, 0.0f, 0.0f, 1.0f, 160.0f / kH);
    choices->SetScript(script);
    choices->SetNotify(true, self);
    m_pChoiceWidget = add(new CDialogAreaWidget("Dialogue3", 0, 609 / kH, 1, 160 / kH, 0, -1, true, false), choices,
                          true, false);
    // The band's widget stays out of the mouse's hit test (it lies over the
    // inventory bar's slots), but disabling it disabled its list too, which
    // then never answered a click: a player could not pick a subject. The
    // list is enabled again; it only acts while it is visible and holds
    // links, that is while a choice list shows.
    choices->SetEnable(true);
    // Needs both text widgets. Destroy leaves the mode at -1, so after a reload this call is not
    // taken for a repeat.
    SetTextMode(0);
    InstallDialogShade(true);

    CItem* popupText = text("TextPopupArea", 0, 1, 0, 600, 1024, 170);
    popupText->SetScript(script);
    popupText->SetNotify(false, self);
    popupText->SetVisible(false);
    m_pPopupWidget = add(plain("TextPopup", 0, 600, 1024, 170, -1), popupText, false, false);

    CSprItem* light = sprite("SPR_Light", "Spr\\m_jauge_s.spr", 66);
    // The countdown is reset only when the animation is started from rest, so a running one keeps
    // its timing. Blink and SetLightLevel do the same.
    if (!light->m_Animate)
        light->m_Countdown = -1;
    light->m_Animate = 1;
    light->m_Loop = 1;
    m_pLightWidget = add(plain("Light", 0, 220, -1, -1, -1), light, m_bLightDisplayed != 0, m_bLightDisplayed != 0);

    struct Piece
    {
        CWidget* CMainInterface::*field;
        const char* name;
        float x, y, w, h;
        const char* item;
        const char* file;
    };
    static const Piece kPieces[] = {
        {&CMainInterface::m_pPaletteWidget, "Palette", 9, 534, 383, 226, "SPR_Palette", "Spr\\HTL1014014.SPR"},
        {&CMainInterface::m_pPigmentRWidget, "PalettePigmentR", 262, 583, 64, 67, "SPR_PalettePigmentR",
         "Spr\\HYL1014014.SPR"},
        {&CMainInterface::m_pPigmentNWidget, "PalettePigmentN", 200, 686, 72, 38, "SPR_PalettePigmentN",
         "Spr\\HXL1014014.SPR"},
        {&CMainInterface::m_pPigmentJWidget, "PalettePigmentJ", 259, 642, 66, 49, "SPR_PalettePigmentJ",
         "Spr\\HZL1014014.SPR"},
        {&CMainInterface::m_pTamponWidget, "PaletteTampon", 182, 576, 56, 75, "SPR_PaletteTampon",
         "Spr\\HVL1014014.SPR"},
        {&CMainInterface::m_pPinceauWidget, "PalettePinceau", 56, 544, 76, 168, "SPR_PalettePinceau",
         "Spr\\HUL1014014.SPR"},
        {&CMainInterface::m_pSarbacaneWidget, "PaletteSarbacane", 134, 627, 41, 88, "SPR_PaletteSarbacane",
         "Spr\\HWL1014014.SPR"},
        {&CMainInterface::m_pCrayonWidget, "PaletteCrayon", 126, 545, 41, 60, "SPR_PaletteCrayon",
         "Spr\\HRL1014014.SPR"},
        {&CMainInterface::m_pPaletteJaugeWidget, "PaletteJauge", 540, 10, 475, 64, "SPR_PaletteJauge",
         "Spr\\L_palette_jauge_S.SPR"},
        {&CMainInterface::m_pPropulseurJaugeWidget, "PropulseurJauge", 540, 10, 475, 64, "SPR_PropulseurJauge",
         "Spr\\C_jauge_propulseur_S.SPR"},
        {&CMainInterface::m_pNucleusJaugeWidget, "NucleusJauge", 540, 10, 475, 64, "SPR_NucleusJauge",
         "Spr\\B_jauge_nucleus_S.SPR"},
        {&CMainInterface::m_pWarpQuitWidget, "BoutonWarpQuitter", 900, 700, 46, 42, "SPR_BoutonWarpQuitter",
         "Spr\\retourmenu.spr"},
    };
    // Each piece starts hidden and disabled. Two of the gauges also start with an invisible item,
    // so showing their widget alone is not enough to see them.
    for (const Piece& piece : kPieces)
    {
        CItem* item = quiet(sprite(piece.item, piece.file, -1));
        if (piece.field == &CMainInterface::m_pPropulseurJaugeWidget ||
            piece.field == &CMainInterface::m_pNucleusJaugeWidget)
            item->SetVisible(false);
        this->*piece.field = add(plain(piece.name, piece.x, piece.y, piece.w, piece.h, -1), item, false, false);
    }

    CSprItem* blinkEncyclo = sprite("SPR_BlinkEncyclo", "Spr\\ibd0.SPR", 142);
    CSprItem* blinkGoals = sprite("SPR_BlinkGoals", "Spr\\IGoal0.SPR", 142);
    // They stand still until Blink starts them.
    for (CSprItem* reminder : {blinkEncyclo, blinkGoals})
    {
        quiet(reminder);
        reminder->m_Animate = 0;
        reminder->m_Loop = 0;
    }
    m_pBlinkEncycloWidget =
        add(plain("BlinkEncyclo", 944, 10, -1, -1, -1), blinkEncyclo, m_bBlinkEncyclo != 0, false);
    m_pBlinkGoalsWidget = add(plain("BlinkGoals", 944, 10, -1, -1, -1), blinkGoals, m_bBlinkGoals != 0, false);

    // Brings the bar to rest at once. State 32 lays it out open and hides the cursor; forcing 128
    // skips the slide of state 64, hides the bar, shows the cursor and ends in state 2.
    m_nBarState = 32;
    UpdateBar(0);
    m_nBarState = 128;
    UpdateBar(0);

    if (m_SoundManager)
    {
        for (const OwnSound& sound : kOwnSounds)
            m_SoundManager->CreateSound(sound.name, sound.file, 0, false, true);
    }
    return true;
}

void CMainInterface::Destroy()
{
    CCore* core = CCore::PeekInstance();
    InstallDialogShade(false);
    // The interface goes with its own manager, which may carry the voice:
    // no dialogue is left to end then.
    m_pVoiceSoundManager = nullptr;
    // No mode at all, so that the next SetTextMode is taken as a change.
    m_nTextMode = -1;
    g_Inventory.clear();
    g_LinkSource.clear();
    g_LinkTarget.clear();
    if (g_pInHandItem)
    {
        // The widget and the base both hold this pointer, so they let go before the sprite is
        // deleted.
        DragItem(nullptr, false);
        delete g_pInHandItem;
        g_pInHandItem = nullptr;
        g_InHandEntry = CInventoryEntry();
    }
    // The linked copy is owned here too: it must not outlive the widgets
    // that drag it.
    if (g_pLinkedItem)
    {
        DragItem(nullptr, true);
        delete g_pLinkedItem;
        g_pLinkedItem = nullptr;
        g_LinkedEntry = CInventoryEntry();
    }
    DropCursorItem(core);
    if (m_SoundManager)
    {
        // Done before the base is destroyed, while the sound manager is still there.
        for (const OwnSound& sound : kOwnSounds)
            m_SoundManager->DestroySound(sound.name);
    }
    CInterface::Destroy();
    // The slots went with Root, so the list and the fields below hold dead pointers until they are
    // cleared. The checks for null elsewhere rely on this.
    g_InventorySlots.clear();
    for (CWidget** field : {&m_pInventoryWidget, &m_pMenuWidget, &m_pGoalsWidget, &m_pEncyclopediaWidget,
                            &m_pTakenWidget, &m_pInHandWidget, &m_pInvRightWidget, &m_pInvLeftWidget, &m_pZoomsWidget,
                            &m_pZoomGfxWidget, &m_pZoomTxtWidget, &m_pLightWidget, &m_pBlinkEncycloWidget,
                            &m_pBlinkGoalsWidget, &m_pPaletteWidget, &m_pPigmentRWidget, &m_pPigmentNWidget,
                            &m_pPigmentJWidget, &m_pTamponWidget, &m_pCrayonWidget, &m_pSarbacaneWidget,
                            &m_pPinceauWidget, &m_pPaletteJaugeWidget, &m_pPropulseurJaugeWidget,
                            &m_pNucleusJaugeWidget, &m_pWarpQuitWidget, &m_pCurrentTextWidget, &m_pDialogWidget,
                            &m_pChoiceWidget, &m_pPopupWidget})
        *field = nullptr;
    m_pDraggedItem = nullptr;
    m_pLastTaken = nullptr;
}

void CMainInterface::ItemDeleted(CItem* item)
{
    // The item is compared by address and not read, since it is on its way out.
    if (m_pLastTaken == item)
        m_pLastTaken = nullptr;
    if (m_pDraggedItem == item)
        m_pDraggedItem = nullptr;
    // Without Root the corners are gone (or going) with it.
    if (!m_Root)
        return;
    // dynamic_cast gives null for a null widget as for one of another type, so both are skipped.
    for (CWidget* widget : {m_pTakenWidget, m_pInHandWidget})
        if (auto* corner = dynamic_cast<CInHandWidget*>(widget))
        {
            if (corner->GetItem() == item)
                corner->SetItem(nullptr);
            if (corner->m_pFondHold == item)
                corner->m_pFondHold = nullptr;
            if (corner->m_pFondTake == item)
                corner->m_pFondTake = nullptr;
        }
}

// The restart's reload, a frame after the game's state started again
// (CGameApp::OnReset emptied the inventory then): what the inventory holds
// now a script gave it since, a load or a new game, and it is kept, found
// again by name (the interface's script makes its own items again). It is
// back before the new script's Initialize runs, so that what that gives (a
// load, which replaces it, an object added) is laid over it as over any
// inventory, and stays. What the script gives the interface as it is created
// (the objects it knows) stays too. The interface is made again as the
// engine made it at start, its script initialised: the items its script
// makes (and its Destroy deleted) are there again.
bool CMainInterface::Reload()
{
    // A copy, because Destroy empties g_Inventory.
    const std::deque<CInventoryEntry> entries = g_Inventory;
    std::vector<std::string> items;
    // Names, not pointers: Destroy may delete the items, and each is looked up again after Create.
    // One that no longer exists, or that the script has already added, is passed over.
    for (CItem* item : m_Inventory)
        items.push_back(item->GetName());
    const std::string file = m_ScriptFile;
    Destroy();
    // Create fills the slots from this list, so it has to be back by then.
    g_Inventory = entries;
    const bool result = Create(file.c_str()) && PostCreate(file.c_str());
    if (CCore* core = CCore::PeekInstance())
        for (const std::string& name : items)
            if (CItem* item = core->FindItemPtr(name.c_str()); item && !CInterface::IsItemInInventory(name.c_str()))
                AddInventoryItem(item);
    return result;
}

void CMainInterface::Draw()
{
    CCore* core = CCore::PeekInstance();
    if (core && m_bZoomOpen)
    {
        const u32 shade = 0xC0000000u;
        const CRect all(0, 0, core->m_ScreenWidth, core->m_ScreenHeight);
        core->ShadeRect(&BackSurface, &all, &shade);
    }
    // Cleared for the length of the base's drawing, so that the dragged widget is left out of it,
    // then restored.
    CWidget* dragged = m_DraggedWidget;
    m_DraggedWidget = nullptr;
    if (core && m_bPopupShown)
    {
        const u32 shade = 0x80000000u;
        const float sx = core->m_ScreenWidth / kW;
        const float sy = core->m_ScreenHeight / kH;
        // The band follows the screen: at twice the design size, 600 to 770 becomes 1200 to 1540.
        const CRect band(0, static_cast<i32>(std::lround(600 * sy)), static_cast<i32>(std::lround(1024 * sx)),
                         static_cast<i32>(std::lround(770 * sy)));
        core->ShadeRect(&BackSurface, &band, &shade);
    }
    CInterface::Draw();
    m_DraggedWidget = dragged;
}

bool CMainInterface::AddInventoryItem(CItem* item)
{
    if (!item)
        return false;
    // m_Inventory lists the items the interface knows, g_Inventory the names the player carries.
    // An item added twice is listed twice.
    m_Inventory.push_back(item);
    return true;
}

bool CMainInterface::SupInventoryItem(const char* name)
{
    return CInterface::SupInventoryItem(name);
}

void CMainInterface::ClearInventory()
{
    CInterface::ClearInventory();
}

// ---------------------------------------------------------------- inventory

std::string CMainInterface::InventoryName(const std::string& name)
{
    // The burning forms are stored under the name of the unlit ones, so "BranchesAllumees" is
    // listed as "Branches". Other names pass unchanged.
    if (name == "BranchesAllumees")
        return "Branches";
    if (name == "LongueBrancheAllumee")
        return "LongueBranche";
    return name;
}

CItem* CMainInterface::AddToInventory(const char* name, i32 value)
{
    CInventoryEntry entry;
    // A null name makes an empty entry that still takes a place. The entry is listed even if no
    // item of that name is found; then the result is null.
    entry.name = InventoryName(name ? name : "");
    entry.value = value;
    entry.addTime = timeGetTime();
    g_Inventory.push_back(entry);
    CCore* core = CCore::PeekInstance();
    return core && !entry.name.empty() ? core->FindItemPtr(entry.name.c_str()) : nullptr;
}

CItem* CMainInterface::AddToInventory(const CInventoryEntry& entry, i32 value)
{
    // Only the name is taken over: the value is the parameter's and the time is new.
    return AddToInventory(entry.name.c_str(), value);
}

i32 CMainInterface::FindInventoryEntry(const char* name) const
{
    if (!name)
        return -1;
    // Gives the first match, so with duplicates RemoveInventoryEntry takes out the one nearest the
    // start.
    for (std::size_t i = 0; i < g_Inventory.size(); ++i)
        if (g_Inventory[i].name == name)
            return static_cast<i32>(i);
    return -1;
}

bool CMainInterface::RemoveInventoryEntry(const char* name)
{
    const i32 index = FindInventoryEntry(name);
    if (index < 0)
        return false;
    // Later entries move one place towards the start; the slots show it after
    // RefreshInventorySlots.
    g_Inventory.erase(g_Inventory.begin() + index);
    return true;
}

CItem* CMainInterface::IsItemInInventory(const char* name)
{
    if (!name)
        return nullptr;
    // An object in hand has left g_Inventory but still counts as carried; a linked copy does not.
    // The base must know the item as well, or the result is null.
    if (FindInventoryEntry(name) < 0 && !(g_pInHandItem && g_InHandEntry.name == name))
        return nullptr;
    return CInterface::IsItemInInventory(name);
}

i32 CMainInterface::GetObjDescrId(const char* name, i32 which)
{
    // which runs from 1 to 3 and maps to m_Reserved 0 to 2; 1 is the slot's hint. The object need
    // not be carried, only known to the base.
    if (which < 1 || which > 3)
        return -1;
    CItem* item = CInterface::IsItemInInventory(name);
    return item ? item->m_Reserved[which - 1] : -1;
}

void CMainInterface::ScrollInventoryRight()
{
    // Stops when the last entry is in the last slot: with kSlotCount + 2 entries the first slot
    // goes up to 2. The number alone changes here; RefreshInventorySlots refills the slots.
    if (m_nFirstSlot + kSlotCount < static_cast<i32>(g_Inventory.size()))
        ++m_nFirstSlot;
}

void CMainInterface::ScrollInventoryLeft()
{
    if (m_nFirstSlot > 0)
        --m_nFirstSlot;
}

CSprItem* CMainInterface::CloneObject(const std::string& object, const std::string& name) const
{
    CCore* core = CCore::PeekInstance();
    CSprItem* source = core ? AsSprite(core->FindItemPtr(object.c_str())) : nullptr;
    if (!source)
        return nullptr;
    CSprItem* clone = source->Clone(name.c_str(), source->m_X, source->m_Y);
    // An object's sprite carries several looks: frame 1 for the slot, 2 for the zoom, 0 and 3 for
    // the cursor. With a single frame the clone keeps the one it has. The caller owns the clone.
    if (clone && clone->m_FrameCount > 1)
        clone->m_CurrentFrame = 1;
    return clone;
}

void CMainInterface::FillSlot(CWidget* slot, i32 index)
{
    // The old clone belongs to this slot and goes first; deleting null does nothing when the slot
    // was empty.
    delete slot->GetItem();
    slot->SetItem(nullptr);
    const std::size_t k = static_cast<std::size_t>(m_nFirstSlot + index);
    // The sign is tested on the integer sum, as a negative one would have become a huge k.
    if (m_nFirstSlot + index < 0 || k >= g_Inventory.size() || g_Inventory[k].name.empty())
    {
        slot->m_Name = EmptySlotName(index);
        slot->SetTextId(-1);
        return;
    }
    const std::string& object = g_Inventory[k].name;
    slot->m_Name = SlotName(object, index);
    // An object without scene sprite keeps its slot name but shows nothing
    // and has no hint.
    CSprItem* clone = CloneObject(object, slot->m_Name);
    slot->SetItem(clone);
    slot->SetTextId(clone ? GetObjDescrId(object.c_str(), 1) : -1);
    if (clone)
    {
        clone->SetScript(m_ScriptHandle);
        clone->SetNotify(true, reinterpret_cast<std::uintptr_t>(this));
    }
}

void CMainInterface::BuildInventorySlots()
{
    g_InventorySlots.clear();
    for (i32 i = 0; i < kSlotCount; ++i)
    {
        // Made at 0, 0; LayoutBar gives the slots their places.
        CWidget* slot = new CWidget(EmptySlotName(i).c_str(), 0.0f, 0.0f, 64 / kW, 64 / kH, 0, -1, true, false);
        FillSlot(slot, i);
        slot->SetShow(true);
        slot->SetEnable(true);
        g_InventorySlots.push_back(slot);
        m_Root->AddWidget(slot, false);
    }
}

void CMainInterface::RefreshInventorySlots()
{
    for (std::size_t i = 0; i < g_InventorySlots.size(); ++i)
        FillSlot(g_InventorySlots[i], static_cast<i32>(i));
}

void CMainInterface::ClickInventorySlot(CWidget* slot, int code, std::intptr_t value)
{
    (void)code, (void)value;
    // The slot's index comes from its place among the slots: its name is
    // written for the scripts only (a name holding a blank would not read
    // back).
    i32 index = -1;
    for (std::size_t i = 0; i < g_InventorySlots.size(); ++i)
        if (g_InventorySlots[i] == slot)
            index = static_cast<i32>(i);
    std::size_t k = static_cast<std::size_t>(m_nFirstSlot + index);
    if (index < 0 || k >= g_Inventory.size() || g_Inventory[k].name.empty())
        return;
    // A copy, not a reference: the UndoDrag below may change the inventory under it.
    const std::string object = g_Inventory[k].name;
    // With the zooms open a click shows the object and takes nothing.
    if (m_bZoomOpen)
    {
        ZoomItem(object.c_str());
        return;
    }
    if (!g_InHandEntry.name.empty())
        return;
    // This object opens its zoom straight from the slot while the script's global asks for it,
    // with the flag and cursor OpenZooms would set.
    if (object == "PetitePierre" && IsSmallStoneZoomable())
    {
        m_bZoomOpen = 1;
        m_nCursor = 13;
        ZoomItem(object.c_str());
        return;
    }
    CSprItem* shown = AsSprite(slot->GetItem());
    if (!shown)
    {
        DebugTrace("Erreur ( CMainInterface \\ ClickInventorySlot ) : objet %s sans sprite !", object.c_str());
        return;
    }
    // The hand holds one kind at a time: a linked object goes back first.
    // The scene's handler of that "UndoDrag" may change the inventory or
    // fill the hand: the object is looked up again by its name, and is not
    // taken when it is gone or the hand is no longer empty.
    if (g_pLinkedItem)
    {
        UndoDrag();
        const i32 found = FindInventoryEntry(object.c_str());
        if (found < 0 || IsHandFull())
            return;
        k = static_cast<std::size_t>(found);
    }
    // The entry is copied before the erase below removes it. The hand gets its own sprite, made
    // from the clone's file, as FillSlot deletes the clone when the slot is refilled.
    g_InHandEntry = g_Inventory[k];
    CSprItem* inHand = new CSprItem();
    inHand->Create(object.c_str(), shown->m_File.c_str(), -1, 0.0f, 0.0f, 800, 600, 0, 0);
    g_pInHandItem = inHand;
    // The bar stays open for the torch while its gauge is shown; DropOnLight closes it after the
    // torch is dropped there.
    TakeObjInHand(!(object == "Torche" && m_bLightDisplayed));
    g_Inventory.erase(g_Inventory.begin() + static_cast<std::ptrdiff_t>(k));
}

void CMainInterface::ClickEmptySlot(CWidget* slot, int code, std::intptr_t value)
{
    (void)code, (void)value;
    if (g_InHandEntry.name.empty())
        return;
    i32 index = -1;
    for (std::size_t i = 0; i < g_InventorySlots.size(); ++i)
        if (g_InventorySlots[i] == slot)
            index = static_cast<i32>(i);
    if (index < 0)
        return;
    // Putting an object in a slot past the end pads the list: with 3 entries, first slot 0 and
    // slot 5, three empty entries make 6 and the last one receives the object. The slot must be an
    // empty one, as whatever stands at that place is overwritten.
    const std::size_t k = static_cast<std::size_t>(m_nFirstSlot + index);
    while (g_Inventory.size() <= k)
        g_Inventory.push_back(CInventoryEntry());
    g_Inventory[k] = g_InHandEntry;
    FillSlot(slot, index);
    // "InHand" still shows the sprite (only the dragged widget went): it
    // lets go before the sprite is deleted.
    DragItem(nullptr, false);
    delete g_pInHandItem;
    g_pInHandItem = nullptr;
    ClearObjInHand();
}

void CMainInterface::LayoutBar()
{
    // An offset of 0 is the open bar and kBarHidden the closed one. The light moves along although
    // ShowBarWidgets leaves it alone.
    for (const BarPlace& place : kBarPlaces)
        if (CWidget* widget = this->*place.widget)
            widget->SetPosition(place.x / kW, (place.y + m_fBarOffset) / kH);
    // In 1024 by 768 pixels slot i lies at x = 194 + 83 * i and y = 680: slot 2 is at 360.
    for (std::size_t i = 0; i < g_InventorySlots.size(); ++i)
        g_InventorySlots[i]->SetPosition(0.189453125f + 0.0810546875f * static_cast<float>(i),
                                         m_fBarOffset / kH + 0.8854167f);
}

void CMainInterface::ShowBarWidgets(bool show)
{
    for (CWidget* CMainInterface::*field : kBarWidgets)
        SetShown(this->*field, show);
    for (CWidget* slot : g_InventorySlots)
        slot->SetShow(show);
}

void CMainInterface::LockScene()
{
    // The flag makes this interface lock the panorama once, however often this is called. Zones
    // and sprites are switched off on each call, in case they were switched on since.
    if (!m_bSceneLocked)
    {
        CWarpItem::LockWarp();
        CZoneItem::EnableZones(false);
        CSpwItem::EnableSprites(false);
        m_bSceneLocked = 1;
    }
    CZoneItem::EnableZones(false);
    CSpwItem::EnableSprites(false);
}

void CMainInterface::UnlockScene()
{
    // The panorama is released only if this interface locked it, while zones and sprites come back
    // in any case.
    if (m_bSceneLocked)
        CWarpItem::UnlockWarp();
    CZoneItem::EnableZones(true);
    CSpwItem::EnableSprites(true);
    m_bSceneLocked = 0;
}

void CMainInterface::UpdateBar(u32 now)
{
    // Opening runs 4, 8, 16 and rests in 1; closing runs 32, 64, 128 and rests in 2. Each call
    // handles one state, and now must come from the same clock throughout a slide, which is
    // measured from m_nBarStartTime.
    CCore* core = CCore::PeekInstance();
    switch (m_nBarState)
    {
    case 4:
        SetShown(m_pTakenWidget, false);
        SetShown(m_pCurrentTextWidget, false);
        SetItemVisible(m_pCurrentTextWidget, false);
        ShowBarWidgets(true);
        m_fBarOffset = kBarHidden;
        LayoutBar();
        CScriptFunction::ChangeCursor(8);
        if (core)
        {
            // The cursor stays hidden and the scene locked while the bar rises.
            core->SetCenterMouse(false);
            core->ShowCursor(false);
        }
        LockScene();
        m_nBarStartTime = now;
        m_nBarState = 8;
        break;
    case 8:
        // The position comes from the time passed, not from a step per frame, so a slow frame does
        // not lengthen the slide. The unsigned difference stays right if the clock wraps.
        m_fBarOffset = kBarHidden - kBarSpeed * static_cast<float>(now - m_nBarStartTime);
        if (m_fBarOffset < 0.0f)
        {
            m_fBarOffset = 0.0f;
            m_nBarState = 16;
        }
        LayoutBar();
        break;
    case 16:
        m_fBarOffset = 0.0f;
        LayoutBar();
        m_nBarState = 1;
        if (core)
        {
            core->SetCenterMouse(false);
            core->ShowCursor(true);
        }
        CZoneItem::EnableZones(false);
        CSpwItem::EnableSprites(false);
        break;
    case 32:
        // Closing starts from the fully open place, even if the bar was still rising.
        m_fBarOffset = 0.0f;
        LayoutBar();
        m_nBarState = 64;
        if (core)
            core->ShowCursor(false);
        m_nBarStartTime = now;
        break;
    case 64:
        m_fBarOffset = kBarSpeed * static_cast<float>(now - m_nBarStartTime);
        if (m_fBarOffset > kBarHidden)
        {
            m_fBarOffset = kBarHidden;
            m_nBarState = 128;
        }
        LayoutBar();
        break;
    case 128:
        // The scene stays locked until the bar is fully down. A bar closed without a lock leaves
        // zones and sprites as they are.
        if (m_bSceneLocked)
            UnlockScene();
        if (core)
        {
            core->SetCenterMouse(true);
            core->ShowCursor(true);
        }
        m_fBarOffset = kBarHidden;
        LayoutBar();
        ShowBarWidgets(false);
        m_nBarState = 2;
        if (core)
            core->m_FocusReset = 1;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- the hand

void CMainInterface::DragItem(CItem* item, bool keepHandWidget)
{
    // With keepHandWidget the "InHand" corner is left alone, as for linked copies. Otherwise it
    // takes the item too, or lets go of it when the item is null, so this must run before a held
    // sprite is deleted.
    CCore* core = CCore::PeekInstance();
    if (item != m_pDraggedItem && core)
        core->m_FocusReset = 1;
    SetDraggedItem(item);
    m_pDraggedItem = item;
    if (keepHandWidget)
        return;
    if (auto* hand = dynamic_cast<CInHandWidget*>(m_pInHandWidget))
    {
        hand->SetItem(item);
        hand->m_bHold = 1;
        hand->m_nTimeLeft = CInHandWidget::kShowTime;
        hand->m_bIdle = 0;
        hand->m_bNoPrevious = 1;
        hand->SetShow(!m_bHideObjInHand);
    }
}

void CMainInterface::ClearObjInHand()
{
    // Drops the pointer without deleting: the sprite has to be deleted by the caller first.
    g_pInHandItem = nullptr;
    g_InHandEntry = CInventoryEntry();
    m_nCursor = 8;
    if (m_SoundManager)
        m_SoundManager->PlaySound(kTakeSound, 1, false);
}

void CMainInterface::TakeObjInHand(bool closeBar)
{
    if (m_SoundManager)
        m_SoundManager->PlaySound(kTakeSound, 1, false);
    if (!g_pInHandItem)
        return;
    DragItem(g_pInHandItem, false);
    if (closeBar)
        m_nBarState = 32;
}

void CMainInterface::AttachToCursor(CItem* item)
{
    // The cursor changes even when the item is no sprite; then no copy hangs on it.
    CScriptFunction::SetCursor(15, "spr\\c_atelier.spr");
    m_nCursor = 15;
    CSprItem* source = AsSprite(item);
    CCore* core = CCore::PeekInstance();
    if (!source || !core)
        return;
    CSprItem* clone = source->Clone("MouseLink", source->m_X, source->m_Y);
    if (!clone)
        return;
    if (clone->m_FrameCount >= 1)
        clone->m_CurrentFrame = 0;
    clone->m_Animate = 0;
    // The core holds one cursor item, so the earlier copy is deleted before the new one replaces
    // it.
    DropCursorItem(core);
    core->SetMouseLink(clone, 0.5f, 0.5f);
}

void CMainInterface::LinkItemToCursor(const char* name, const char* source, const char* target, bool keepCurrent)
{
    if (!keepCurrent && (g_pInHandItem || g_pLinkedItem))
    {
        UndoDrag();
        // The scene's handler of that "UndoDrag" may have filled the hand:
        // what it put there stays, and nothing is linked over it.
        if (IsHandFull())
        {
            DebugTrace("Erreur ( CMainInterface \\ LinkItemToCursor ) : la main tient déjà %s, %s n'est pas lié !",
                       g_pLinkedItem ? g_LinkedEntry.name.c_str() : g_InHandEntry.name.c_str(), name ? name : "");
            return;
        }
    }
    CCore* core = CCore::PeekInstance();
    CSprItem* sceneSprite = core && name ? AsSprite(core->FindItemPtr(name)) : nullptr;
    if (!sceneSprite)
    {
        DebugTrace("Erreur ( CMainInterface \\ LinkItemToCursor ) : item %s introuvable !", name ? name : "(null)");
        return;
    }
    // Cloned before the kept copy is released: if the scene sprite is not found or cannot be
    // cloned, that copy is still there.
    CSprItem* linked = sceneSprite->Clone(name, sceneSprite->m_X, sceneSprite->m_Y);
    if (!linked)
        return;
    if (g_pLinkedItem)
    {
        // Kept on request: the previous copy gives way to the new one.
        DragItem(nullptr, true);
        delete g_pLinkedItem;
    }
    g_LinkedEntry.name = name;
    g_LinkedEntry.value = -1;
    g_LinkedEntry.addTime = timeGetTime();
    g_pLinkedItem = linked;
    AttachToCursor(g_pLinkedItem);
    // AttachToCursor set frame 0 and the centre; a link shows frame 3, if there are at least 4,
    // and hangs at 0, 0.
    if (CSprItem* cursorItem = AsSprite(core->m_MouseLinkItem))
    {
        if (cursorItem->m_FrameCount > 3)
            cursorItem->m_CurrentFrame = 3;
        core->SetMouseLink(cursorItem, 0.0f, 0.0f);
    }
    const std::string from = source ? source : "";
    // An empty source or "--" means nothing to bring back. The old names are cleared, or UndoDrag
    // would replay an earlier link.
    if (!from.empty() && from != "--")
    {
        g_LinkSource = from;
        g_LinkTarget = target ? target : "";
    }
    else
    {
        g_LinkSource.clear();
        g_LinkTarget.clear();
    }
    DragItem(g_pLinkedItem, true);
}

void CMainInterface::UndoDrag()
{
    CCore* core = CCore::PeekInstance();
    // Kept apart because the entries are cleared before the scene is told.
    std::string held;
    if (g_pInHandItem)
    {
        held = g_InHandEntry.name;
        DragItem(nullptr, false);
        // The object returns at the end of the list, not to its old place, and with value -1.
        AddToInventory(g_InHandEntry, -1);
        delete g_pInHandItem;
        ClearObjInHand();
    }
    else if (g_pLinkedItem)
    {
        held = g_LinkedEntry.name;
        DragItem(nullptr, true);
        g_LinkedEntry = CInventoryEntry();
        delete g_pLinkedItem;
        g_pLinkedItem = nullptr;
        DropCursorItem(core);
        if (!g_LinkSource.empty() && g_LinkSource != "--")
        {
            // What the link took from the scene is played and shown again.
            PlayAnimSprite(g_LinkSource.c_str(), g_LinkTarget.c_str(), -1);
            CScriptFunction::SetVisibleItem(g_LinkSource.c_str(), 1);
        }
    }
    // Sent last, once the hand is empty, and also when nothing was held, with an empty name. The
    // handler may fill the hand or change the inventory, so callers must look again.
    NotifyScene(core, held.c_str(), "UndoDrag");
}

bool CMainInterface::LeaveDraggedItem()
{
    CCore* core = CCore::PeekInstance();
    // Unlike UndoDrag this gives nothing back and tells no scene. The result is true even with
    // nothing held.
    if (g_pInHandItem)
    {
        DragItem(nullptr, false);
        delete g_pInHandItem;
        ClearObjInHand();
        return true;
    }
    if (g_pLinkedItem)
    {
        DragItem(nullptr, true);
        g_LinkedEntry = CInventoryEntry();
        delete g_pLinkedItem;
        g_pLinkedItem = nullptr;
        DropCursorItem(core);
    }
    return true;
}

void CMainInterface::ShowCursor(bool flag)
{
    CInterface::SetDraggedFollowMouse(flag);
    m_bCursorShown = flag ? 1 : 0;
}

void CMainInterface::PreRefresh()
{
    // Nothing is dragged across a refresh: the object goes back first.
    UndoDrag();
    if (CCore* core = CCore::PeekInstance())
    {
        core->ShowCursor(true);
        core->SelectCursor(14);
    }
    CInterface::PreRefresh();
}

void CMainInterface::Refresh()
{
    CInterface::Refresh();
    if (IsInDialog())
        HideChoices();
    // A lock held over the refresh is given back; without one, zones and sprites are left as they
    // are.
    if (m_bSceneLocked)
    {
        CWarpItem::UnlockWarp();
        CSpwItem::EnableSprites(true);
        CZoneItem::EnableZones(true);
    }
    m_bSceneLocked = 0;
}

// ---------------------------------------------------------------- the torch

CSprItem* CMainInterface::WidgetSprite(CWidget* widget) const
{
    return widget ? AsSprite(widget->GetItem()) : nullptr;
}

void CMainInterface::SetLightLevel(i32 level)
{
    m_nLightLevel = level;
    CSprItem* light = WidgetSprite(m_pLightWidget);
    if (light)
    {
        // Level 0 stands still on frame 134; the other levels animate.
        if (level == 0)
        {
            light->m_Animate = 0;
            light->m_Loop = 0;
        }
        else
        {
            if (!light->m_Animate)
                light->m_Countdown = -1;
            light->m_Animate = 1;
            light->m_Loop = 1;
        }
    }
    const LightLevel range = LightLevelOf(level);
    m_nLightFirstFrame = range.first;
    m_nLightLastFrame = range.last;
    m_nLightFrame = range.first;
    SetFrame(light, range.first);
    if (!m_SoundManager)
        return;
    // The loop is played whatever the level, and the volume alone silences it: 80 at level 7, 0 at
    // level 1.
    m_SoundManager->PlaySound(kTorchLoop, -1, false);
    // The loop this interface plays gets the level's loudness, and so does
    // the script's own torch sound when a script made one.
    m_SoundManager->SetSoundVolume(kTorchLoop, range.volume);
    // Asked first because a script need not have made that sound.
    if (m_SoundManager->m_Sounds.count(kTorchScriptLoop))
        m_SoundManager->SetSoundVolume(kTorchScriptLoop, range.volume);
}

void CMainInterface::UpdateLight()
{
    CSprItem* light = WidgetSprite(m_pLightWidget);
    // The sprite is stopped on each call while hidden; SetLightLevel is what starts it again.
    if (!m_bLightDisplayed)
    {
        if (light)
        {
            light->m_Animate = 0;
            light->m_Loop = 0;
        }
        SetShown(m_pLightWidget, false);
        return;
    }
    if (!light)
        return;
    m_nLightFrame = light->m_CurrentFrame;
    // The sprite's animation is not bound to a level, and this holds it there: at level 7 a frame
    // 45 goes back to 30. Level 1 burns once; when it leaves 120 to 134 the level falls to 0 and
    // stays on 134.
    if (m_nLightFrame > m_nLightLastFrame || m_nLightFrame < m_nLightFirstFrame)
    {
        if (m_nLightLevel == 1)
        {
            m_nLightLevel = 0;
            m_nLightFirstFrame = m_nLightLastFrame = 134;
            light->m_Animate = 0;
            light->m_Loop = 0;
        }
        m_nLightFrame = m_nLightFirstFrame;
    }
    SetFrame(light, m_nLightFrame);
}

void CMainInterface::DisplayLight(i32 number)
{
    // Any number but 1 hides the gauge and stops the loop.
    m_bLightDisplayed = number == 1 ? 1 : 0;
    if (m_pLightWidget)
    {
        m_pLightWidget->SetShow(m_bLightDisplayed != 0);
        m_pLightWidget->SetEnable(m_bLightDisplayed != 0);
    }
    if (!m_SoundManager)
        return;
    if (m_bLightDisplayed)
        m_SoundManager->PlaySound(kTorchLoop, -1, false);
    else
        m_SoundManager->StopSound(kTorchLoop);
}

void CMainInterface::SoundLightOn()
{
    if (m_SoundManager)
        m_SoundManager->PlaySound(kTorchOn, 1, false);
}

void CMainInterface::SoundLightOff()
{
    if (!m_SoundManager)
        return;
    m_SoundManager->PlaySound(kTorchOff, 1, false);
    m_SoundManager->StopSound(kTorchLoop);
}

bool CMainInterface::NotifyResetLight()
{
    // Goes to the interface's own script, not the scene's.
    if (CCore* core = CCore::PeekInstance())
        core->m_ScriptManager.ActionNotifyScript(m_ScriptHandle, "Interface", "ResetLight", 0, 0);
    return true;
}

// ---------------------------------------------------------------- look-at, zooms, screens

void CMainInterface::LookAt(const char* name, bool smooth)
{
    CCore* core = CCore::PeekInstance();
    CScene* scene = core ? core->GetCurScenePtr() : nullptr;
    if (!scene || !name)
        return;
    CItem* item = scene->FindItemPtr(name);
    // Only an item of this kind is cast and asked for its frame; others are ignored.
    if (!item || item->m_Kind != kItemSpw)
        return;
    C3DFrame* warpFrame = scene->GetWarpFrame();
    if (!warpFrame)
        return;
    // A copy, so that turning it does not turn the scene's own frame.
    C3DFrame camera = *warpFrame;
    const C3DFrame target = static_cast<CSpwItem*>(item)->GetFrameCopy();
    const C3DFrame* root = GetRootFrame();
    C3DVector itemPosition;
    C3DVector cameraPosition;
    target.GetPosition(&itemPosition, root);
    camera.GetPosition(&cameraPosition, root);
    const C3DVector direction = itemPosition - cameraPosition;
    // Up is negative y because the y axis points down here.
    const C3DVector up(0.0f, -1.0f, 0.0f);
    CQuaternion orientation;
    orientation.SetFromDirection(&direction, &up);
    camera.SetRotation(root, &orientation);
    camera.GetRotation(&m_View.rotation, root);
    camera.GetPosition(&m_View.position, root);
    m_View.fieldOfView = 3.14159265358979f * 76.0f / 180.0f;
    // m_View is filled either way, but only a panorama view item receives it.
    if (CWarpItem* warp = AsWarp(scene->m_ViewItem))
        warp->SetView(&m_View, smooth);
}

void CMainInterface::OpenZooms()
{
    // The object in hand goes back first, since ClickInventorySlot with the zooms open shows
    // objects and takes none.
    UndoDrag();
    LockScene();
    CWarpItem::LockCamera(1);
    m_bZoomOpen = 1;
    m_nCursor = 13;
}

void CMainInterface::ZoomItem(const char* name)
{
    CWarpItem::LockCamera(1);
    if (m_pZoomGfxWidget)
    {
        // The previous picture is a clone owned here, deleted before its replacement is made.
        delete m_pZoomGfxWidget->GetItem();
        m_pZoomGfxWidget->SetItem(nullptr);
    }
    CCore* core = CCore::PeekInstance();
    CSprItem* source = core && name ? AsSprite(core->FindItemPtr(name)) : nullptr;
    CSprItem* zoom = source ? source->Clone("ZoomItem", source->m_X, source->m_Y) : nullptr;
    // The zoom uses frame 2, so the sprite needs at least three; otherwise the clone keeps its own
    // frame.
    if (zoom && zoom->m_FrameCount > 2)
        zoom->m_CurrentFrame = 2;
    if (m_pZoomGfxWidget)
    {
        m_pZoomGfxWidget->SetItem(zoom);
        m_pZoomGfxWidget->SetShow(true);
    }
    // Without a scene sprite the picture stays empty and there is no text
    // (not the caption of the object zoomed before).
    CTxtItem* caption = m_pZoomTxtWidget ? AsText(m_pZoomTxtWidget->GetItem()) : nullptr;
    if (!source && caption)
    {
        caption->SetText("");
        caption->SetVisible(false);
        m_pZoomTxtWidget->SetShow(false);
    }
    if (source && caption && core)
    {
        const i32 first = source->m_Reserved[0];
        const i32 second = source->m_Reserved[1];
        std::string text = core->m_TextTable.GetText(static_cast<u32>(first));
        // Equal ids mean one text, which is shown once; different ids give two lines.
        if (first != second)
        {
            text += "\r\n";
            text += core->m_TextTable.GetText(static_cast<u32>(second));
        }
        caption->SetText(text.c_str());
        caption->SetVisible(true);
        m_pZoomTxtWidget->SetShow(true);
    }
    // Repeated here because a zoom can open from a slot without OpenZooms.
    LockScene();
}

void CMainInterface::CloseZoom()
{
    // Undoes both ways of opening. OpenMenus also calls it with no zoom open, when there may be no
    // picture to delete.
    UnlockScene();
    CWarpItem::LockCamera(0);
    if (CTxtItem* caption = m_pZoomTxtWidget ? AsText(m_pZoomTxtWidget->GetItem()) : nullptr)
    {
        caption->SetText("");
        caption->SetVisible(false);
    }
    SetShown(m_pZoomTxtWidget, false);
    if (m_pZoomGfxWidget)
    {
        m_pZoomGfxWidget->SetShow(false);
        delete m_pZoomGfxWidget->GetItem();
        m_pZoomGfxWidget->SetItem(nullptr);
    }
    m_bZoomOpen = 0;
    m_nCursor = 8;
}

bool CMainInterface::IsSmallStoneZoomable()
{
    float value = 0.0f;
    CScriptFunction::GetGlobalNumber("bPetitePierreAAgrandir", &value);
    // The value starts at 0, so a global that leaves it unwritten counts as no.
    return value == 1.0f;
}

void CMainInterface::OpenJournal()
{
    // Opening the journal counts as seeing the reminder, so the lit mark goes.
    m_bGoalsLit = 0;
    CScriptFunction::StartPuzzle("Journal");
}

void CMainInterface::OpenBaseDoc()
{
    m_bEncyclopediaLit = 0;
    CScriptFunction::StartPuzzle("BaseDoc");
}

void CMainInterface::OpenMenus()
{
    CCore* core = CCore::PeekInstance();
    // The object goes back before the thumbnail is captured, and both globals are set before
    // "Menus" starts so that its script can read them.
    UndoDrag();
    if (core && core->m_SaveManager)
        core->m_SaveManager->CaptureThumbnail();
    CWarpItem::LockCamera(0);
    CloseZoom();
    m_nCursor = 8;
    m_fBarOffset = 0.0f;
    m_nBarState = 32;
    CScriptFunction::CenterMouse();
    if (core)
        core->SetCenterMouse(true);
    UnlockScene();
    CScriptFunction::SetGlobalNumber("bInGame", 1.0f);
    CScriptFunction::SetGlobalNumber("nMenu", 2.0f);
    CScriptFunction::StartPuzzle("Menus");
}

void CMainInterface::Blink(CWidget* widget, u8& flag, u8& lit, bool on)
{
    // flag follows the blinking and ends with it; lit is set here and not cleared, and goes when
    // OpenJournal or OpenBaseDoc runs.
    flag = on ? 1 : 0;
    CSprItem* sprite = WidgetSprite(widget);
    if (on)
    {
        lit = 1;
        if (sprite)
        {
            if (sprite->m_FrameCount > 0)
                sprite->m_CurrentFrame = 0;
            if (!sprite->m_Animate)
                sprite->m_Countdown = -1;
            sprite->m_Animate = 1;
            sprite->m_Loop = 0;
        }
        SetShown(widget, true);
        return;
    }
    if (sprite)
    {
        if (sprite->m_FrameCount > 0)
            sprite->m_CurrentFrame = 0;
        sprite->m_Animate = 0;
        sprite->m_Loop = 0;
    }
    SetShown(widget, false);
}

void CMainInterface::BlinkGoals(bool on)
{
    Blink(m_pBlinkGoalsWidget, m_bBlinkGoals, m_bGoalsLit, on);
}

void CMainInterface::BlinkEncyclo(bool on)
{
    Blink(m_pBlinkEncycloWidget, m_bBlinkEncyclo, m_bEncyclopediaLit, on);
}

void CMainInterface::OpenPalette()
{
    ShowPalette(true);
}

void CMainInterface::ClosePalette()
{
    ShowPalette(false);
}

void CMainInterface::ShowPalette(bool open)
{
    m_bPaletteOpen = open ? 1 : 0;
    // The palette itself is shown but not enabled; its pieces are both shown and enabled.
    SetShown(m_pPaletteWidget, open);
    for (CWidget* piece : {m_pPigmentRWidget, m_pPigmentNWidget, m_pPigmentJWidget, m_pTamponWidget,
                           m_pCrayonWidget, m_pSarbacaneWidget, m_pPinceauWidget, m_pPaletteJaugeWidget})
        if (piece)
        {
            piece->SetShow(open);
            piece->SetEnable(open);
        }
}

void CMainInterface::DropOnLight()
{
    if (g_InHandEntry.name != "Torche")
        return;
    // The torch leaves the hand without returning to g_Inventory, then the script is told and the
    // bar closes.
    LeaveDraggedItem();
    NotifyResetLight();
    m_nBarState = 32;
}

void CMainInterface::SetTextMode(i32 mode)
{
    // Repeating the mode changes nothing, not even a running text's time.
    if (mode == m_nTextMode)
        return;
    // A text shown for a time always starts in mode 0 (ShowText): a change
    // of mode ends it, so that the list (mode 1) is never emptied by its end.
    m_nTextStartTime = 0xFFFFFFFFu;
    // The list shown again, or anew: no line waits over it any more.
    if (mode == 1)
        m_bListUnderText = 0;
    // Any mode but 1 uses the dialogue widget, which is set up first; mode 1 then swaps it for the
    // list. Widget and item are switched together, and both follow m_bDialogShown.
    m_pCurrentTextWidget = m_pDialogWidget;
    SetShown(m_pDialogWidget, m_bDialogShown != 0);
    SetItemVisible(m_pDialogWidget, m_bDialogShown != 0);
    SetShown(m_pChoiceWidget, false);
    SetItemVisible(m_pChoiceWidget, false);
    if (mode == 1)
    {
        m_pCurrentTextWidget = m_pChoiceWidget;
        SetShown(m_pDialogWidget, false);
        SetItemVisible(m_pDialogWidget, false);
        SetShown(m_pChoiceWidget, m_bDialogShown != 0);
        SetItemVisible(m_pChoiceWidget, m_bDialogShown != 0);
    }
    m_nTextMode = mode;
}

void CMainInterface::SoundEvent(const char* name, i32 value)
{
    // Passes the event to the interface's own script, with a null name sent as empty.
    if (CCore* core = CCore::PeekInstance())
        core->m_ScriptManager.ActionNotifyScript(m_ScriptHandle, name ? name : "", "SoundEvent", 0, value);
}

// The in-game interface's frame: what it does after the base has routed the
// mouse to the widgets, and the widget events it handles itself.
#include "core/Core.h"
#include "core/Scene.h"
#include "game/Dialog.h"
#include "game/MainInterface.h"
#include "host/System.h"
#include "media/SoundManagerEx.h"
#include "panorama/WarpItem.h"
#include "platform/Input.h"
#include "platform/KeyTables.h"
#include "script/api/ScriptFunction.h"
#include "ui/ButtonItem.h"
#include "ui/SprItem.h"
#include "ui/Widget.h"

#include <strings.h>

namespace {

constexpr u32 kKeyCodeEscape = 1;
constexpr u32 kKeyCodeSpace = 57;

bool KeyIsDown(u32 code)
{
    return KeyState[KeyCodeToNative[code] & 0xFF] != 0;
}

bool StartsWithIgnoringCase(const std::string& name, const char* prefix, std::size_t length)
{
    return name.size() >= length && strncasecmp(name.c_str(), prefix, length) == 0;
}

CSprItem* SpriteOf(CWidget* widget)
{
    CItem* item = widget ? widget->GetItem() : nullptr;
    if (!item)
        return nullptr;
    if (item->m_Kind == kItemSprite)
        return static_cast<CSprItem*>(item);
    if (item->m_Kind == kItemButton || item->m_Kind == kItemButton2)
        return static_cast<CButtonBase*>(item)->m_Picture;
    return nullptr;
}

bool Shown(const CWidget* widget)
{
    return widget && widget->m_Shown;
}

void EnableItem(CWidget* widget, bool enable)
{
    if (CItem* item = widget ? widget->GetItem() : nullptr)
        item->SetEnable(enable);
}

// The sprite's last frame is reached.
bool AtLastFrame(const CSprItem* sprite)
{
    return sprite && sprite->m_CurrentFrame >= sprite->m_FrameCount - 1;
}

} // namespace

void CMainInterface::Update(u32 time)
{
    CCore* core = CCore::GetInstance();
    CInterface::Update(time);

    // Lit buttons show their second frame.
    if (m_bGoalsLit)
        if (CSprItem* sprite = SpriteOf(m_pGoalsWidget); sprite && sprite->m_FrameCount > 1)
            sprite->m_CurrentFrame = 1;
    if (m_bEncyclopediaLit)
        if (CSprItem* sprite = SpriteOf(m_pEncyclopediaWidget); sprite && sprite->m_FrameCount > 1)
            sprite->m_CurrentFrame = 1;

    // The reminders go below a gauge that is shown.
    const float offset =
        Shown(m_pPropulseurJaugeWidget) || Shown(m_pNucleusJaugeWidget) || Shown(m_pPaletteJaugeWidget) ? 74.0f
                                                                                                          : 0.0f;
    if (m_pBlinkGoalsWidget)
        m_pBlinkGoalsWidget->SetPosition(944.0f / kDesignWidth, (10.0f + offset) / kDesignHeight);
    if (m_pBlinkEncycloWidget)
        m_pBlinkEncycloWidget->SetPosition((m_bBlinkGoals ? 856.0f : 944.0f) / kDesignWidth,
                                           (10.0f + offset) / kDesignHeight);

    UpdateTimedText();
    RefreshInventorySlots();
    UpdateSkipInput();

    EnableItem(m_pInvRightWidget, m_nFirstSlot + kSlotCount < static_cast<i32>(g_Inventory.size()));
    EnableItem(m_pInvLeftWidget, m_nFirstSlot > 0);

    const bool skipDown = core->m_MouseButtons[0] != 0 || KeyIsDown(kKeyCodeSpace);
    if (!m_bSkipInputDown && KeyIsDown(kKeyCodeEscape) && !IsInDialog() && !m_bInQCM && m_bCursorShown &&
        m_bInventoryEnabled)
    {
        if (CScene* scene = core->GetCurScenePtr())
            core->m_ScriptManager.ActionNotifyScript(scene->GetScriptHandle(), "", "LeaveGame", 0, 0);
        OpenMenus();
    }
    m_bSkipInputDown = skipDown ? 1 : 0;

    // The right button acts on its press only.
    if (core->m_MouseButtons[1] && !core->m_MouseButtons[4])
    {
        if (IsInDialog() || m_bInQCM)
        {
            if (m_bInQCM && m_bCursorShown)
            {
                HideChoices();
                g_Dialog.ProposeSubjects(false);
            }
        }
        else if (!m_bCursorShown)
        {
        }
        else if (m_bZoomOpen)
        {
            m_nBarState = 32;
            CloseZoom();
        }
        else if (g_pInHandItem || g_pLinkedItem || m_bPaletteOpen || m_bLithophoneEnabled || !m_bInventoryEnabled)
            UndoDrag();
        else if (m_nBarState == 2)
        {
            m_nBarState = 4;
            BlinkEncyclo(false);
            BlinkGoals(false);
        }
        else if (m_nBarState == 1)
        {
            CWarpItem::LockCamera(0);
            m_bZoomOpen = 0;
            m_nCursor = 8;
            m_nBarState = 32;
        }
    }

    UpdateBar(timeGetTime());
    UpdateLight();

    // A blink runs through its frames once.
    if (m_bBlinkEncyclo && AtLastFrame(SpriteOf(m_pBlinkEncycloWidget)))
        BlinkEncyclo(false);
    if (m_bBlinkGoals && AtLastFrame(SpriteOf(m_pBlinkGoalsWidget)))
        BlinkGoals(false);

    // Only the held-object cursor (15) keeps an item at the cursor.
    if (m_nCursor != 15 && core->m_MouseLinkItem)
    {
        delete core->m_MouseLinkItem;
        core->ClearMouseLink();
    }
    CScriptFunction::ChangeCursor(m_nCursor);
    if (m_ScriptManager && m_ScriptHandle != -1)
        m_ScriptManager->ScriptUpdate(m_ScriptHandle, time);
}

void CMainInterface::UpdateTimedText()
{
    if (m_nTextStartTime == 0xFFFFFFFFu || timeGetTime() - m_nTextStartTime <= m_nTextDuration)
        return;
    m_nTextStartTime = 0xFFFFFFFFu;
    m_nTextDuration = 0xFFFFFFFFu;
    const u32 colour = 0x00FFFFFFu;
    ShowText("", &colour, 2);
}

void CMainInterface::UpdateSkipInput()
{
    CCore* core = CCore::GetInstance();
    const bool left = core->m_MouseButtons[0] != 0;
    const bool space = KeyIsDown(kKeyCodeSpace);
    // A widget that takes a click (a subject picked in the list, which
    // starts its first line) clears the left button for the rest of that
    // frame: the button still held at the next frame is that click, not a
    // new press, and must not skip the line it started. The input's own
    // state of the previous frame tells a held button from a new press.
    const u32 now = timeGetTime();
    if (m_bInQCM)
    {
        m_nChoicesSeenTime = now;
        m_bChoicesSeen = 1;
    }
    // A double click on a subject: its first click picked the subject and
    // started the line, the second comes within the double-click time of the
    // list's going and belongs to the same gesture. Space is no gesture.
    const bool secondClick = m_bChoicesSeen && now - m_nChoicesSeenTime < kDoubleClickMs;
    const bool pressed = (left && core->m_MouseButtons[3] == 0 && !secondClick) || space;
    if (!m_bSkipInputDown && pressed)
        SkipRetort();
    m_bSkipInputDown = left || space ? 1 : 0;
}

void CMainInterface::SkipRetort()
{
    if (IsInDialog() && !m_bInQCM)
        StopRetortVoice();
}

void CMainInterface::OnWidgetEvent(CWidget* widget, int code, std::intptr_t value)
{
    if (!m_RootEnabled)
        return;
    const std::string name = widget ? widget->GetName() : std::string();
    const bool slot = StartsWithIgnoringCase(name, "objinv", 6);
    const bool emptySlot = !slot && StartsWithIgnoringCase(name, "voidinv", 7);
    switch (code)
    {
    case 0:
        if (widget && widget == m_pLightWidget)
            DropOnLight();
        break;
    case 1:
    case 2:
        if (slot)
            OnInventorySlotHover(widget, code);
        else if (emptySlot)
            OnEmptySlotHover(widget, code);
        else if (widget && widget == m_pEncyclopediaWidget)
            OnEncyclopediaHover(widget, code);
        else if (widget && widget == m_pMenuWidget)
            OnMenuHover(widget, code);
        else if (widget && widget == m_pGoalsWidget)
            OnGoalsHover(widget, code);
        break;
    case 3:
        if (value != 1)
            break;
        if (slot)
            ClickInventorySlot(widget, 3, 1);
        else if (emptySlot)
            ClickEmptySlot(widget, 3, 1);
        else if (widget && (widget == m_pGoalsWidget || widget == m_pMenuWidget) && m_SoundManager)
            m_SoundManager->PlaySound("AT_ClickMenu", 1, false);
        break;
    case 4:
        if (value != 1 || slot || emptySlot || !widget)
            break;
        if (widget == m_pGoalsWidget)
            OpenJournal();
        else if (widget == m_pMenuWidget)
            OpenMenus();
        else if (widget == m_pEncyclopediaWidget)
            OpenBaseDoc();
        else if (widget == m_pZoomsWidget)
            OpenZooms();
        else if (widget == m_pInvRightWidget)
            ScrollInventoryRight();
        else if (widget == m_pInvLeftWidget)
            ScrollInventoryLeft();
        break;
    default:
        break;
    }
    CInterface::OnWidgetEvent(widget, code, value);
}

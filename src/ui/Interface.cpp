/*
 * Runs one script-driven screen: a widget tree under m_Root, with a message box, a hint, a dragged
 * item and an inventory beside it. Create loads the script and builds the root, PostCreate
 * initializes that script, and Update turns cursor and button changes into script notifications
 * followed by widget events. Script handlers may delete widgets and items in the middle of a
 * frame, so live interfaces are chained from s_First, and the Forget functions clear their
 * pointers to whatever goes away. One message box is shared by the interfaces, and s_BoxHost tells
 * which one shows it.
 */
#include "ui/Interface.h"

#include "core/Core.h"
#include "core/Scene.h"
#include "host/Text.h"
#include "media/SoundManagerEx.h"
#include "panorama/SpwItem.h"
#include "panorama/WarpItem.h"
#include "panorama/ZoneItem.h"
#include "platform/Input.h"
#include "platform/Trace.h"
#include "ui/Menu.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr float kFieldOfView = 3.14159265358979f * 0.4222222f; // 76 degrees

const char* ItemName(const CItem* item)
{
    return item ? item->GetName().c_str() : "";
}

// The cursor position in screen fractions.
void MouseFractions(const CCore* core, float& x, float& y)
{
    x = static_cast<float>(CursorX) / static_cast<float>(core->m_ScreenWidth);
    y = static_cast<float>(CursorY) / static_cast<float>(core->m_ScreenHeight);
}

// `widget` is `tree` or lies under it.
bool Holds(const CWidget* tree, const CWidget* widget)
{
    // `widget` is only compared, never read; `tree` is walked, so it must still exist.
    if (!tree || !widget)
        return false;
    if (tree == widget)
        return true;
    if (const auto* container = dynamic_cast<const CWidgetContainer*>(tree))
        for (const CWidget* child : container->m_Children)
            if (Holds(child, widget))
                return true;
    return false;
}

void SetCameraScreen(float xFrom, float xTo, float yFrom, float yTo)
{
    const float area[4] = {xFrom, xTo, yFrom, yTo};
    CWarpItem::SetCameraScreen(area);
}
} // namespace

CInterface::CInterface(int width, int height) : m_InterfaceWidth(width), m_InterfaceHeight(height)
{
    m_Next = s_First;
    s_First = this;
    CItem::s_DeleteHook = &CInterface::ForgetItem;
}

CInterface::~CInterface()
{
    // Runs while this interface is still chained, so that ForgetItem reaches it for items deleted
    // with its widgets.
    CInterface::Destroy();
    for (CInterface** link = &s_First; *link; link = &(*link)->m_Next)
        if (*link == this)
        {
            *link = m_Next;
            break;
        }
}

void CInterface::ForgetItem(CItem* item)
{
    if (!item)
        return;
    for (CInterface* face = s_First; face; face = face->m_Next)
    {
        std::erase(face->m_Inventory, item);
        if (face->m_DraggedWidget && face->m_DraggedWidget->GetItem() == item)
            face->SetDraggedItem(nullptr);
        face->ItemDeleted(item);
    }
    // A menu page refers to the item it was given; once it is gone the page
    // must not.
    CCore* core = CCore::PeekInstance();
    if (CMenu* menu = core ? dynamic_cast<CMenu*>(core->m_MenuScreen) : nullptr)
        menu->ForgetItem(item);
}

void CInterface::ForgetSoundManager(CSoundManagerEx* manager)
{
    if (!manager)
        return;
    for (CInterface* face = s_First; face; face = face->m_Next)
        face->SoundManagerGone(manager);
}

// Must be called while the tree `gone` still stands, since Holds walks it. Clearing m_Heard is how
// Update learns that a widget it is reporting on was deleted by a handler.
void CInterface::ForgetWidgets(const CWidget* gone)
{
    for (CInterface* face = s_First; face; face = face->m_Next)
    {
        if (Holds(gone, face->m_HoveredWidget))
            face->m_HoveredWidget = nullptr;
        for (CWidget*& heard : face->m_Heard)
            if (Holds(gone, heard))
                heard = nullptr;
    }
}

// ---------------------------------------------------------------- creation

bool CInterface::PreCreate(const char* scriptFile)
{
    (void)scriptFile;
    return true;
}

bool CInterface::Create(const char* scriptFile)
{
    // A second Create needs a Destroy before it, as in Reload, because the pointers are
    // overwritten. After a failure the sound manager stays registered until Destroy.
    CCore* core = CCore::GetInstance();
    m_SoundManager = new CSoundManagerEx();
    core->RegisterSoundManager(m_SoundManager);
    if (!CScriptObject::Create("Interface", scriptFile, 0.0f))
    {
        DebugTrace("Erreur ( CInterface \\ Create ) : Erreur appel fonction de base !");
        return false;
    }
    m_ScriptFile = scriptFile ? scriptFile : "";
    m_Root = new CWidgetContainer("Root", 0.0f, 0.0f, 1.0f, 1.0f, 0, CWidget::kNoText, true, false);
    m_HintWidget = new CWidget("Hint", 0.0f, 0.0f, 0.0f, 0.0f, 0, CWidget::kNoText, false, false);
    m_ScriptManager = &core->m_ScriptManager;
    m_SoundManager->SetNotifyScript(m_ScriptHandle);
    return true;
}

bool CInterface::PostCreate(const char* scriptFile)
{
    (void)scriptFile;
    if (m_ScriptHandle != -1 && m_ScriptManager)
        m_ScriptManager->InitializeScript(m_ScriptHandle);
    return true;
}

void CInterface::Destroy()
{
    // Pointers are nulled as they are freed, because the destructor calls this again after an
    // explicit Destroy.
    CCore* core = CCore::PeekInstance();
    if (m_ScriptManager && m_ScriptHandle != -1)
        m_ScriptManager->DestroyScript(m_ScriptHandle);
    m_ScriptManager = nullptr;
    if (m_SoundManager)
    {
        m_SoundManager->ClearTable();
        if (core)
            core->UnRegisterSoundManager(m_SoundManager);
        delete m_SoundManager;
        m_SoundManager = nullptr;
    }
    m_Inventory.clear();
    // The box belongs to the message box, not to Root. It is destroyed only
    // when this interface shows it (or none does): another interface's Root
    // may hold it.
    const bool shows = m_MessageBoxOpen && s_BoxHost == this;
    if (m_Root && m_ModalWidget)
        m_Root->RemoveWidget(m_ModalWidget);
    if (m_Root)
        ForgetWidgets(m_Root);
    // Out of reach before it goes: the items its widgets delete reach
    // ItemDeleted, which must not walk a tree being deleted.
    CWidgetContainer* root = m_Root;
    m_Root = nullptr;
    delete root;
    delete m_HintWidget;
    m_HintWidget = nullptr;
    m_HintDue = false;
    if (shows || !s_BoxHost)
        CMsgBox::Destroy();
    if (s_BoxHost == this)
        s_BoxHost = nullptr;
    m_MessageBoxOpen = 0;
    if (m_DraggedWidget)
    {
        // Detached first, because a deleted widget takes its item with it and the dragged item is
        // not the drag widget's to delete.
        m_DraggedWidget->SetItem(nullptr);
        delete m_DraggedWidget;
        m_DraggedWidget = nullptr;
    }
    m_ModalWidget = nullptr;
    m_HoveredWidget = nullptr;
}

bool CInterface::Reload()
{
    // A copy, since Create assigns m_ScriptFile again from the pointer it is given.
    const std::string file = m_ScriptFile;
    Destroy();
    return Create(file.c_str());
}

// ---------------------------------------------------------------- per frame

i32 CInterface::EventScript() const
{
    // The current scene's script hears events first; without a core or a scene the interface's own
    // script takes its place.
    CCore* core = CCore::PeekInstance();
    if (CScene* scene = core ? core->GetCurScenePtr() : nullptr)
        return scene->GetScriptHandle();
    return m_ScriptHandle;
}

// Tells the event script, then the interface's own script when it is another one and stillDue,
// asked after the first handler has run, agrees. With event script 7 and own script 3, both hear
// in that order; with 3 and 3 the handler runs once.
template <typename Still>
void CInterface::Notify(i32 eventScript, const char* widget, const char* event, CItem* item, const char* extra,
                        Still stillDue)
{
    CCore* core = CCore::PeekInstance();
    if (!core)
        return;
    // Copied because the first handler may delete the item before the second call.
    const std::string itemName = ItemName(item);
    core->m_ScriptManager.WidgetNotifyScript(eventScript, widget, event, itemName, extra);
    if (m_ScriptHandle != eventScript && stillDue())
        core->m_ScriptManager.WidgetNotifyScript(m_ScriptHandle, widget, event, itemName, extra);
}

void CInterface::Notify(i32 eventScript, const char* widget, const char* event, CItem* item, const char* extra)
{
    Notify(eventScript, widget, event, item, extra, [] { return true; });
}

void CInterface::Update(u32 timeMs)
{
    CCore* core = CCore::GetInstance();
    if (m_SoundManager)
        m_SoundManager->Update(timeMs);
    // Taken once, so the frame's events go to the same script even if a handler changes the scene.
    const i32 script = EventScript();
    CWidget* target = m_Root;
    if (core->m_CursorState.m_Visible)
    {
        float px, py;
        MouseFractions(core, px, py);
        // With an open box the hit test sees only the box, so nothing under it is hovered or
        // clicked.
        if (m_MessageBoxOpen && m_ModalWidget)
            target = m_ModalWidget;
        CWidget* hit = target ? target->HitTest(px, py) : nullptr;
        // A handler called below may delete the widget it hears about (a new
        // message box deletes the old one): nothing more goes to a widget
        // that is gone.
        m_Heard[0] = m_HoveredWidget;
        m_Heard[1] = hit;
        // ForgetWidgets clears an m_Heard entry when the widget's tree goes, so a widget counts as
        // alive while it is still found there. The pointer is compared, never followed.
        auto alive = [this](const CWidget* w) { return w && (m_Heard[0] == w || m_Heard[1] == w); };
        auto hosted = [&alive](CWidget* w) { return [&alive, w] { return alive(w); }; };
        // The old widget's Leave comes before the new one's Enter, and for each the scripts hear
        // before the widget does.
        if (hit != m_HoveredWidget)
        {
            if (CWidget* left = m_HoveredWidget)
            {
                m_HintStart = 0;
                m_HintDue = false;
                Notify(script, left->GetName().c_str(), "Leave", left->GetItem(), "0", hosted(left));
                if (alive(left))
                    OnWidgetEvent(left, 2, 0);
            }
            if (hit && !alive(hit))
                hit = nullptr;
            if (hit)
            {
                m_HintStart = 0;
                m_HintDue = false;
                Notify(script, hit->GetName().c_str(), "Enter", hit->GetItem(), "0", hosted(hit));
                if (alive(hit))
                    OnWidgetEvent(hit, 1, 0);
                core->SelectCursor(kDefaultCursor);
            }
            // Stored only after the handlers, and only if the widget outlived its own Enter.
            m_HoveredWidget = alive(hit) ? hit : nullptr;
            hit = m_HoveredWidget;
        }

        const u8* buttons = core->m_MouseButtons;
        // Equal entries mean no event. Entry 0 set against a clear entry 3 gives "Clic", or "Drop"
        // during a drag; the reverse gives "Release", also during a drag.
        if (hit && buttons[0] != buttons[3])
        {
            // The copy outlives the widget, which the first handler may delete; for a Drop the
            // second script is told even then.
            const std::string name = hit->GetName();
            if (buttons[0] && m_DraggedWidget)
            {
                CItem* dragged = m_DraggedWidget->GetItem();
                const std::string target = ItemName(hit->GetItem());
                // The event script's handler may end the drag.
                Notify(script, name.c_str(), "Drop", dragged, target.c_str(),
                       [this] { return m_DraggedWidget != nullptr; });
                if (m_DraggedWidget && alive(hit))
                    OnWidgetEvent(hit, 0, reinterpret_cast<std::intptr_t>(dragged));
            }
            else if (buttons[0])
            {
                Notify(script, name.c_str(), "Clic", hit->GetItem(), "1", hosted(hit));
                if (alive(hit))
                    OnWidgetEvent(hit, 3, 1);
            }
            else
            {
                Notify(script, name.c_str(), "Release", hit->GetItem(), "1", hosted(hit));
                if (alive(hit))
                    OnWidgetEvent(hit, 4, 1);
            }
        }
        // The first button's handlers may have deleted the widget. The second button below works
        // the same way but never drops.
        if (hit && !alive(hit))
            hit = nullptr;
        if (hit && buttons[1] != buttons[4])
        {
            const std::string name = hit->GetName();
            if (buttons[1])
            {
                Notify(script, name.c_str(), "Clic", hit->GetItem(), "2", hosted(hit));
                if (alive(hit))
                    OnWidgetEvent(hit, 3, 2);
            }
            else
            {
                Notify(script, name.c_str(), "Release", hit->GetItem(), "2", hosted(hit));
                if (alive(hit))
                    OnWidgetEvent(hit, 4, 2);
            }
        }
        m_Heard[0] = m_Heard[1] = nullptr;

        // A start of 0 means that the wait begins with this frame. With a start of 1000 and a
        // delay of 500 the hint is due from 1501 on, and only if the hovered widget has text.
        if (m_HintStart == 0)
            m_HintStart = timeMs;
        else if (m_HoveredWidget && timeMs - m_HintStart > m_HintDelay)
            m_HintDue = m_HoveredWidget->m_HasText;
    }
    // A script above may have closed the box or destroyed the interface's
    // widgets: the target is taken again.
    target = (core->m_CursorState.m_Visible && m_MessageBoxOpen && m_ModalWidget) ? m_ModalWidget : m_Root;
    // While the box is open under a visible cursor, only the box is updated; with the cursor
    // hidden, Root is.
    if (target)
        target->Update(timeMs);
    if (m_BaseDocOpen)
        UpdateBaseDoc(timeMs);
}

void CInterface::Draw()
{
    if (m_Root)
        m_Root->Draw();
    if (m_DraggedWidget && m_DraggedWidget->m_Shown)
    {
        float x, y;
        MouseFractions(CCore::GetInstance(), x, y);
        m_DraggedWidget->SetPosition(x, y);
        m_DraggedWidget->Draw();
    }
    if (m_BaseDocOpen)
        DrawBaseDoc();
}

void CInterface::PreRefresh()
{
    if (m_Root)
        m_Root->PreRefresh();
    for (CItem* item : m_Inventory)
        item->PreRefresh();
}

void CInterface::Refresh()
{
    if (m_Root)
        m_Root->Refresh();
    for (CItem* item : m_Inventory)
        item->Refresh();
    if (m_BaseDocOpen)
        ShowBaseDoc(m_BaseDocKind, m_BaseDocId);
}

void CInterface::ShowHint()
{
    CCore* core = CCore::PeekInstance();
    CWidget* hovered = m_HoveredWidget;
    if (!core || !m_HintDue || !hovered || !hovered->m_HasText || !hovered->m_Shown ||
        !core->m_CursorState.m_Visible || !hovered->GetItem() || !hovered->GetItem()->m_Visible)
        return;
    // The hint is built anew at each call, since its size follows the hovered widget's text: the
    // text item is measured first and the widget made to fit.
    delete m_HintWidget;
    m_HintWidget = nullptr;
    auto* text = new CTxtItem();
    text->Create("Hint", hovered->m_Text.c_str(), 0, &m_HintTextColor, 0.0f, 0.0f, 4, 0, -1.0f, -1.0f);
    text->m_Background = 1;
    text->m_BackgroundColor = m_HintBackgroundColor;
    const float hw = text->GetWidth(), hh = text->GetHeight();
    m_HintWidget = new CWidget("Hint", 0.0f, 0.0f, hw, hh, 0, CWidget::kNoText, false, false);
    m_HintWidget->SetItem(text);

    float cw = 0.0f, ch = 0.0f;
    if (CSprItem* cursor = core->GetCurCursorSprite())
    {
        cw = cursor->GetWidth();
        ch = cursor->GetHeight();
    }
    float hx, hy;
    MouseFractions(core, hx, hy);
    hx += cw * 0.5f;
    hy += ch;
    if (hy > 1.0f)
        hy = 1.0f;
    // Pushed left to end at the right edge: at 0.9 with a width of 0.3 it moves to 0.7. A hint
    // wider than the screen starts at 0.
    if (hx + hw > 1.0f)
        hx = 1.0f - hw;
    if (hx < 0.0f)
        hx = 0.0f;
    // No room below puts it above the cursor: a cursor at 0.9, a cursor height of 0.05 and a hint
    // height of 0.1 give 0.95, which becomes 0.8, so the hint ends at 0.9.
    if (hy + hh > 1.0f)
        hy -= hh + ch;
    if (hy < 0.0f)
        hy = ch;
    m_HintWidget->SetPosition(hx, hy);
    m_HintWidget->Draw();
}

// ---------------------------------------------------------------- widgets

void CInterface::OnWidgetEvent(CWidget* widget, int code, std::intptr_t param)
{
    // The open box hears the event before the widget. Update's codes are 0 drop, 1 enter, 2 leave,
    // 3 press, 4 release; the parameter is the dragged item's pointer for a drop, the button
    // number for a press or release, else 0.
    if (m_MessageBoxOpen)
        CMsgBox::OnWidgetEvent(widget, code, static_cast<i32>(param));
    if (widget)
        widget->OnEvent(code, param);
}

void CInterface::SetDraggedFollowMouse(bool follow)
{
    if (m_DraggedWidget)
        m_DraggedWidget->SetShow(follow);
}

void CInterface::EnableRoot(bool enable)
{
    if (enable == m_RootEnabled)
        return;
    // The qualified call sets the enable state through CWidget's own version, bypassing any
    // override in the container.
    if (m_Root && m_Root->m_Enabled != enable)
        m_Root->CWidget::SetEnable(enable);
    m_RootEnabled = enable;
}

// ---------------------------------------------------------------- message box

void CInterface::TakeBoxBack()
{
    // Building the new box deletes the old one: no Root may keep it. The
    // interface that shows it elsewhere closes it first.
    if (s_BoxHost && s_BoxHost != this)
        s_BoxHost->CloseMessageBox();
    if (m_MessageBoxOpen && m_Root && m_ModalWidget)
        m_Root->RemoveWidget(m_ModalWidget);
    m_ModalWidget = nullptr;
}

void CInterface::ShowBox(CWidgetContainer* box)
{
    if (box && m_Root)
    {
        // Whatever ends the display must take the box out of Root again, or deleting Root would
        // delete the shared box too.
        m_Root->AddWidget(box, false);
        m_ModalWidget = box;
        box->SetShow(true);
        box->SetEnable(true);
        m_MessageBoxOpen = 1;
        s_BoxHost = this;
    }
    SetCameraScreen(0.0f, 0.0f, 0.0f, 0.0f);
}

void CInterface::ShowMessageHBox(i32 boxId, i32 config, const char* textId, float w, float h,
                                 MsgBoxCallback callback, std::uintptr_t context, i32 script)
{
    TakeBoxBack();
    char* end = nullptr;
    // The whole text must be a decimal number: "120" gives 120, while "12a", an empty text or null
    // gives -1.
    const long id = textId ? std::strtol(textId, &end, 10) : -1;
    const i32 text = (textId && end != textId && *end == '\0') ? static_cast<i32>(id) : -1;
    CMsgBox::ShowMessageHBox(boxId, config, text, w, h, callback, context, script);
    ShowBox(CMsgBox::GetWidget());
}

void CInterface::ShowMessageTBox(i32 boxId, i32 config, const char* text, float w, float h,
                                 MsgBoxCallback callback, std::uintptr_t context, i32 script)
{
    TakeBoxBack();
    CMsgBox::ShowMessageTBox(boxId, config, text, w, h, callback, context, script);
    ShowBox(CMsgBox::GetWidget());
}

void CInterface::CloseMessageBox()
{
    if (!m_MessageBoxOpen)
        return;
    m_MessageBoxOpen = 0;
    if (CWidget* box = m_ModalWidget)
    {
        box->SetShow(false);
        box->SetEnable(false);
        if (box->GetItem())
            box->GetItem()->SetEnable(false);
        // The box leaves the tree but is not deleted; it stays with CMsgBox until the next box is
        // built or it is destroyed.
        if (m_Root)
            m_Root->RemoveWidget(box);
    }
    m_ModalWidget = nullptr;
    if (s_BoxHost == this)
        s_BoxHost = nullptr;
    SetCameraScreen(0.0f, 1.0f, 0.0f, 1.0f);
}

// ---------------------------------------------------------------- dialogue

bool CInterface::PlayDialog(const char* name, int value, int textId, const u32* colour,
                            CSoundManagerEx* soundManager)
{
    (void)name, (void)value, (void)colour;
    CCore* core = CCore::GetInstance();
    // Set before the checks, so every failure below must leave through fail(), which undoes it.
    m_InDialog = true;
    core->ShowCursor(false);
    core->m_CursorState.SetHidden(false);
    // A retort that cannot play must not leave the interface in the
    // dialogue without a cursor.
    auto fail = [&] {
        m_InDialog = false;
        core->ShowCursor(true);
        return false;
    };
    std::string first, file;
    if (!core->m_TextTable.GetSoundFile(static_cast<u32>(textId), first, file))
    {
        DebugTrace("Error ( CInterface \\ PlayDialog ) : Invalide handle (%d) !", textId);
        return fail();
    }
    if (!soundManager)
    {
        DebugTrace("Erreur ( CInterface \\ PlayDialog ) : Erreur soundmanager de %d invalide !", textId);
        return fail();
    }
    // The sound is named by the text id, 1250 giving "1250", and that name is used both to create
    // and to play it.
    std::snprintf(m_RetortSoundName, sizeof m_RetortSoundName, "%d", textId);
    if (file == "Fichtest")
        file = "wav\\Fichtest.wav";
    if (!soundManager->CreateSound(m_RetortSoundName, file.c_str(), 1, true, true))
    {
        DebugTrace("Erreur ( CInterface \\ PlayDialog ) : Erreur création son %s pour réplique %d !", file.c_str(),
                   textId);
        return fail();
    }
    if (!soundManager->PlaySound(m_RetortSoundName, 1, false))
    {
        DebugTrace("Erreur ( CInterface \\ PlayDialog ) : Erreur lecture son %s pour réplique %d  !", file.c_str(),
                   textId);
        return fail();
    }
    // On success the dialogue state stays on and the cursor is not shown again here; HideChoices
    // resets both.
    return true;
}

bool CInterface::ShowChoices(i32, i32, i32, i32, i32, i32, i32, i32)
{
    // HideChoices must follow, or zones and sprites stay disabled; it also ends the dialogue,
    // which this leaves as it is.
    CZoneItem::EnableZones(false);
    CSpwItem::EnableSprites(false);
    CCore::GetInstance()->ShowCursor(true);
    return true;
}

void CInterface::HideChoices()
{
    CCore* core = CCore::GetInstance();
    m_InDialog = false;
    CZoneItem::EnableZones(true);
    CSpwItem::EnableSprites(true);
    core->ShowCursor(true);
    core->m_CursorState.SetHidden(false);
}

// ---------------------------------------------------------------- inventory

bool CInterface::AddInventoryItemByName(const char* name)
{
    CCore* core = CCore::GetInstance();
    return AddInventoryItem(name ? core->FindItemPtr(name) : nullptr);
}

bool CInterface::AddInventoryItem(CItem* item)
{
    // A namesake counts as a duplicate, whatever its case and even if it is another item. Missing
    // items and a full inventory are refused too.
    if (!item || IsItemInInventory(item->GetName().c_str()) || m_Inventory.size() >= m_InventoryCapacity)
        return false;
    m_Inventory.push_back(item);
    return true;
}

bool CInterface::SupInventoryItem(const char* name)
{
    if (!name)
        return false;
    for (auto it = m_Inventory.begin(); it != m_Inventory.end(); ++it)
        if (EqualsIgnoringCase((*it)->GetName(), name))
        {
            // The item itself is not deleted. Returning at once matters, because erase invalidates
            // the iterator.
            m_Inventory.erase(it);
            return true;
        }
    return false;
}

CItem* CInterface::IsItemInInventory(const char* name)
{
    if (!name)
        return nullptr;
    for (CItem* item : m_Inventory)
        if (EqualsIgnoringCase(item->GetName(), name))
            return item;
    return nullptr;
}

const char* CInterface::GetInventoryItemName(bool first)
{
    // Call with true for the first name, then with false until null. The place is an index, so a
    // removal during the walk can skip a name: after A of A, B, C, removing A makes the next
    // answer C.
    if (first)
        s_InventoryCursor = 0;
    if (s_InventoryCursor >= m_Inventory.size())
        return nullptr;
    return m_Inventory[s_InventoryCursor++]->GetName().c_str();
}

bool CInterface::HasInventoryItem(CItem* item)
{
    return std::find(m_Inventory.begin(), m_Inventory.end(), item) != m_Inventory.end();
}

// ---------------------------------------------------------------- dragged item

void CInterface::SetDraggedItem(CItem* item)
{
    if (!item)
    {
        if (CWidget* widget = m_DraggedWidget)
        {
            m_DraggedWidget = nullptr;
            widget->SetItem(nullptr);
            delete widget;
        }
        return;
    }
    // One drag at a time: a new item is ignored until the running drag is ended with null.
    if (m_DraggedWidget)
        return;
    m_DraggedWidget = new CWidget("Dragged", 0.0f, 0.0f, 0.0f, 0.0f, 0, CWidget::kNoText, false, false);
    m_DraggedWidget->SetItem(item);
}

CItem* CInterface::GetDraggedItem()
{
    return m_DraggedWidget ? m_DraggedWidget->GetItem() : nullptr;
}

void CInterface::UndoDrag()
{
    if (!m_DraggedWidget)
        return;
    // Only tells the scripts; the drag goes on until something calls SetDraggedItem with null.
    Notify(EventScript(), "", "UndoDrag", m_DraggedWidget->GetItem(), "1");
}

// ---------------------------------------------------------------- encyclopedia, camera

bool CInterface::ShowBaseDoc(int kind, int id)
{
    // Only records the request; Update and Draw act on it while m_BaseDocOpen is set.
    m_BaseDocKind = kind;
    m_BaseDocId = id;
    m_BaseDocOpen = true;
    return true;
}

bool CInterface::CloseBaseDoc()
{
    m_BaseDocOpen = false;
    return true;
}

void CInterface::InitCameraProjection(int width, int height)
{
    m_InterfaceWidth = width;
    m_InterfaceHeight = height;
    C3DCamera& camera = CCore::GetInstance()->m_InterfaceCamera;
    const float centre[2] = {static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f};
    camera.SetProjectionCenter(centre);
    // For 800 by 600 the centre is (400, 300) and the clip rectangle ends at (799, 599), the last
    // pixel.
    const CRect clip(0, 0, width - 1, height - 1);
    camera.SetClipRect(&clip);
    camera.SetFieldOfView(kFieldOfView, width, height, width, height);
}

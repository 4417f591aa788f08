/*
 * Runs a popup of up to three buttons over a screen that goes on being drawn. SetMsgBox stores
 * text numbers in the module, NewInterface hands the module and the covered interface to the
 * popup, and the popup's Create turns the numbers into widgets once, in BuildBox, so the numbers
 * must be set before the interface is created. Update then counts the opening time down and sets
 * m_Opened, without which OnWidgetEvent ignores the buttons. A release on a button goes to the
 * covered screen's script, so the popup itself takes no decision and does not close itself.
 */
#include "game/MsgBoxModule.h"

#include "core/Core.h"
#include "core/Level.h"
#include "core/Scene.h"
#include "host/System.h"
#include "media/SoundManagerEx.h"
#include "platform/DirectDrawWindow.h"
#include "script/ScriptManager.h"
#include "ui/ButtonItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <new>

namespace
{
constexpr u32 kFont = 9;
constexpr u32 kTextColour = 0xFF323232;
constexpr u32 kLabelNormal = 0xFF191919;
constexpr u32 kLabelFocus = 0xFFC4544B;
constexpr u32 kLabelDisabled = 0xFF808080;
constexpr float kLabelDrop = 0.002f;
constexpr u32 kDestroyWait = 100; // ms

// The row's index ties three things together: it is the slot in m_Buttons, the case in ButtonX
// and, plus one, the place of its text number in m_MsgBoxValues.
struct CBoxButton
{
    const char* widget;
    const char* item;
    const char* sprite;
};
// The widget names are what OnWidgetEvent posts, so the script underneath sees them: renaming one
// changes the message it receives.
const CBoxButton kButtons[3] = {
    {"MsgBox_Button1", "Button1", "Spr\\I_popup_oui.SPR"},
    {"MsgBox_Button2", "Button2", "Spr\\I_popup_oui.SPR"},
    {"MsgBox_Button3", "Button3", "Spr\\I_popup_non.SPR"},
};

// The button's left edge in the box from its width: the first two centred
// at 0.28 and 0.5, the third with its right edge at 0.9.
float ButtonX(int n, float w)
{
    // For w = 0.2 the three left edges are 0.18, 0.4 and 0.7, so the buttons cover 0.18 to 0.38,
    // 0.4 to 0.6 and 0.7 to 0.9.
    if (n == 0)
        return 0.28f - w / 2;
    if (n == 1)
        return 0.5f - w / 2;
    return 0.9f - w;
}

const char* TableText(CCore* core, i32 id)
{
    // The cast would turn -1 into 0xFFFFFFFF, so BuildBox filters out -1 before it calls this.
    return core->m_TextTable.GetText(static_cast<u32>(id));
}

// One update lays the widget's item out; the box then sizes the widget from
// it, in fractions of the box.
void AddLaidOut(CWidgetContainer* box, CWidget* widget)
{
    widget->Update(0);
    box->AddWidget(widget, false);
}
} // namespace

// ---------------------------------------------------------------- the module

CMsgBoxModule::CMsgBoxModule(const char* name, const char* moduleScript, const char* interfaceScript)
    : CGameModule(name, moduleScript, interfaceScript)
{
    SetMsgBox(-1, -1, -1, -1);
}

void CMsgBoxModule::SetMsgBox(i32 message, i32 button1, i32 button2, i32 button3)
{
    // Only stored here: a box that is already built keeps its texts, because nothing reads these
    // values after BuildBox.
    m_MsgBoxValues[0] = message;
    m_MsgBoxValues[1] = button1;
    m_MsgBoxValues[2] = button2;
    m_MsgBoxValues[3] = button3;
}

CInterface* CMsgBoxModule::NewInterface(int width, int height)
{
    // The covered interface is passed by pointer at this moment; a later change of the module's
    // m_PreviousInterface does not reach the popup.
    return new (std::nothrow) CMsgBoxInterface(width, height, this, m_PreviousInterface);
}

void CMsgBoxModule::Draw()
{
    if (m_PreviousInterface)
        m_PreviousInterface->Draw();
}

void CMsgBoxModule::PreRefresh()
{
    if (m_PreviousInterface)
        m_PreviousInterface->PreRefresh();
}

void CMsgBoxModule::Refresh()
{
    if (m_PreviousInterface)
        m_PreviousInterface->Refresh();
}

// ---------------------------------------------------------------- the interface

CMsgBoxInterface::CMsgBoxInterface(int width, int height, CMsgBoxModule* module, CInterface* previous)
    : CInterface(width, height), m_Module(module), m_PreviousInterface(previous)
{
}

CMsgBoxInterface::~CMsgBoxInterface()
{
    CMsgBoxInterface::Destroy();
}

void CMsgBoxInterface::BuildBox()
{
    CCore* core = CCore::GetInstance();
    const i32* numbers = m_Module ? m_Module->m_MsgBoxValues : nullptr;
    // Without a module each number reads as -1, which leaves the bare picture with no text and no
    // buttons.
    auto number = [numbers](int n) { return numbers ? numbers[n] : -1; };

    auto* picture = new CSprItem();
    picture->Create("SPR_MsgBox", "Spr\\I_popup_fond.SPR", -1, 0.0f, 0.0f, core->m_ScreenWidth,
                    core->m_ScreenHeight, 1, 0);
    m_Box = new CWidgetContainer("MessageBox", 0.0f, 0.0f, -1.0f, -1.0f, 0, CWidget::kNoText, true, false);
    m_Box->SetItem(picture);
    // The picture must have been created by now, since its size becomes the box's. A picture 0.5
    // wide and 0.4 high puts the box at 0.25, 0.3.
    const float bw = picture->GetWidth(), bh = picture->GetHeight();
    m_Box->SetSize(bw, bh);
    m_Box->SetPosition(0.5f - bw / 2, 0.5f - bh / 2);
    m_Box->SetEnable(false);

    const u32 normal = kLabelNormal, focus = kLabelFocus, disabled = kLabelDisabled;
    for (int n = 0; n < 3; ++n)
    {
        const i32 id = number(n + 1);
        // A skipped button leaves its slot null and the others do not move up: with the second one
        // absent, the middle of the box stays empty.
        if (id == -1)
            continue;
        auto* widget = new CWidget(kButtons[n].widget, 0.0f, 0.0f, -1.0f, -1.0f, 0, CWidget::kNoText, true, false);
        auto* button = new CButtonItem2();
        button->Create(kButtons[n].item, 0.0f, 0.0f, kButtons[n].sprite, TableText(core, id), kFont, -1.0f, 4, 0,
                       0.0f, 0, 0, 1);
        button->SetTextColors(&normal, &focus, &disabled);
        widget->SetItem(button);
        AddLaidOut(m_Box, widget);
        // The width and height are known only after AddLaidOut, so the place is set here. With a
        // height of 0.3 the top is at 0.8 and the bottom at 1.1: a third of the button hangs below
        // the box.
        widget->SetPosition(ButtonX(n, widget->m_W), 1.0f - widget->m_H * 2 / 3);
        if (CTxtItem* label = button->m_Label)
            label->SetPosition(label->GetPosX(), label->GetPosY() + kLabelDrop);
        m_Buttons[n] = widget;
    }
    if (const i32 id = number(0); id != -1)
    {
        auto* text = new CTxtItem();
        text->Create("TXT_MsgBox", TableText(core, id), kFont, &kTextColour, 0.0f, 0.0f, 2, 2, -1.0f, -1.0f);
        m_Text = new CWidget("MsgBox_Txt", 0.0f, 0.0f, -1.0f, -1.0f, 0, CWidget::kNoText, true, false);
        m_Text->SetItem(text);
        AddLaidOut(m_Box, m_Text);
        m_Text->SetSize(0.8f, 0.4f);
        // With the size of 0.8 by 0.4 just set, the left edge is 0.1 and the top (0.5 - 0.2) x 0.8
        // = 0.24, a little above the centred 0.3, which leaves room for the buttons.
        m_Text->SetPosition(0.5f - m_Text->m_W / 2, (0.5f - m_Text->m_H / 2) * 0.8f);
        m_Text->SetEnable(false);
    }
    m_Root->AddWidget(m_Box, false);
}

bool CMsgBoxInterface::Create(const char* scriptFile)
{
    // The base comes first because BuildBox hangs the box on m_Root and the sounds below go
    // through m_SoundManager.
    if (!CInterface::Create(scriptFile))
        return false;
    CCore* core = CCore::GetInstance();
    BuildBox();
    m_RemainingTime = kOpeningTime;
    m_PreviousFrameTime = core->UpdateEngineTime();
    m_Opened = 0;
    m_OpeningSoundPlayed = 0;
    core->m_ForcedCursorIndex = 14;
    core->m_ForcedCursor = 1;
    core->ShowCursor(true);
    m_SoundManager->CreateSound("Ouverture", "WAV\\ouverturemenu.wav", 0, false, true);
    m_SoundManager->CreateSound("Choix", "WAV\\choixmenu.wav", 0, false, true);
    // A popup without a script still counts as created.
    if (m_ScriptHandle == -1 || !m_ScriptManager)
        return true;
    return m_ScriptManager->InitializeScript(m_ScriptHandle);
}

void CMsgBoxInterface::Destroy()
{
    // With both gone there is nothing to release. The destructor's call after an explicit Destroy
    // then neither waits again nor clears a forced cursor that another screen has asked for since.
    if (!m_Root && !m_SoundManager)
        return;
    // The release's sound is given time to be heard.
    Sleep(kDestroyWait);
    if (m_SoundManager)
    {
        m_SoundManager->DestroySound("Ouverture");
        m_SoundManager->DestroySound("Choix");
    }
    // These only point into the tree under Root. They are cleared before the base takes it down,
    // so that Update, Draw and IsButton find null and not deleted widgets.
    m_Box = nullptr;
    m_Text = nullptr;
    for (CWidget*& button : m_Buttons)
        button = nullptr;
    CInterface::Destroy();
    if (CCore* core = CCore::PeekInstance())
        core->m_ForcedCursor = 0;
}

void CMsgBoxInterface::Update(u32 timeMs)
{
    CInterface::Update(timeMs);
    CCore* core = CCore::GetInstance();
    if (m_ScriptManager && m_ScriptHandle != -1)
        m_ScriptManager->ScriptUpdate(m_ScriptHandle, timeMs);
    UpdateAmbianceSounds(core);

    if (core->IsTransitionRunning())
    {
        // During a transition the countdown is held at its full 500 ms and the clock is moved
        // along, so the opening starts from the transition's end.
        m_RemainingTime = kOpeningTime;
        m_PreviousFrameTime = timeMs;
    }
    else
    {
        // The unsigned difference survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 it gives
        // 32 ms.
        m_RemainingTime -= static_cast<i32>(timeMs - m_PreviousFrameTime);
        m_PreviousFrameTime = timeMs;
        if (!m_OpeningSoundPlayed)
        {
            m_OpeningSoundPlayed = 1;
            if (m_SoundManager)
                m_SoundManager->PlaySound("Ouverture", 1, false);
        }
    }

    if (!m_Box)
        return;
    const bool open = m_RemainingTime < 0;
    if (open)
        m_Opened = 1;
    // Frames 4 to 15 over the opening, without labels; then frame 0 and the
    // label, every frame.
    const i32 frame = 4 + (11 * (kOpeningTime - m_RemainingTime)) / kOpeningTime;
    // With 250 ms left the frame is 4 + 11 x 250 / 500 = 9, by integer division; with 0 ms left it
    // is 15.
    for (CWidget* child : m_Box->m_Children)
    {
        CItem* item = child->GetItem();
        // The message text is a child of the box too. The kind test keeps it out and is what makes
        // the cast below valid.
        if (!item || item->GetKind() != kItemButton2 || !item->m_Visible)
            continue;
        auto* button = static_cast<CButtonItem2*>(item);
        CSprItem* picture = button->m_Picture;
        if (open)
        {
            if (picture && picture->m_FrameCount > 0)
                picture->m_CurrentFrame = 0;
        }
        else if (picture && frame < picture->m_FrameCount)
            picture->m_CurrentFrame = frame;
        if (button->m_Label)
            button->m_Label->SetVisible(open);
    }
}

void CMsgBoxInterface::Draw()
{
    // The box hangs under Root, so it is drawn here and then darkened with the rest; that is why
    // it is drawn once more after the shade.
    CInterface::Draw();
    CCore* core = CCore::GetInstance();
    const CRect whole(0, 0, core->m_ScreenWidth, core->m_ScreenHeight);
    const u32 colour = kDimColour;
    core->ShadeRect(&BackSurface, &whole, &colour);
    if (m_Box)
        m_Box->Draw();
}

bool CMsgBoxInterface::IsButton(const CWidget* widget) const
{
    // Absent buttons are null in the array, so without the test on widget a null widget would pass
    // for one of them.
    for (const CWidget* button : m_Buttons)
        if (widget && button == widget)
            return true;
    return false;
}

void CMsgBoxInterface::OnWidgetEvent(CWidget* widget, int code, std::intptr_t param)
{
    (void)param;
    if (!m_Opened || !IsButton(widget))
        return;
    if (code == 3)
    {
        if (m_SoundManager)
            m_SoundManager->PlaySound("Choix", 1, false);
    }
    else if (code == 4 && m_PreviousInterface)
    {
        // The handle is the covered interface's, not the popup's own. With no interface
        // underneath, a release does nothing.
        if (CCore* core = CCore::PeekInstance())
            core->m_ScriptManager.PostActionNotify(m_PreviousInterface->GetScriptHandle(),
                                                   widget->GetName().c_str(), "Clic", 0, 0);
    }
}

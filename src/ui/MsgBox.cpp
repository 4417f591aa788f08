/*
 * Builds and runs a single message box made of widgets. A Show call stores the request, picks up
 * to three configured slots and has Init replace the existing box with a new container of
 * background, text, buttons and labels. Widget events then come in through OnWidgetEvent, which
 * matches the released item against the stored button pointers and reports the button's position
 * to the callback. The container owns the widgets, so the button and label pointers are cleared
 * together with it.
 */
#include "ui/MsgBox.h"

#include "core/Core.h"
#include "ui/ButtonItem.h"
#include "ui/Interface.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

namespace
{
constexpr u32 kShadowColor = 0xFF808080;
constexpr i32 kRefWidth = 800;
constexpr i32 kRefHeight = 600;

const char* TableText(i32 id)
{
    CCore* core = CCore::PeekInstance();
    // Empty rather than null without the engine, so the result can go to an item as it is.
    return core ? core->m_TextTable.GetText(static_cast<u32>(id)) : "";
}
} // namespace

void CMsgBox::SetButtonSlot(i32 slot, i32 textId, const char* sprite)
{
    if (slot < 1 || slot > 4)
        return;
    // Callers count slots from 1, the array from 0: slot 4 is s_Slots[3]. A box already built is
    // not rebuilt; the next one uses the new values.
    s_Slots[slot - 1].textId = textId;
    s_Slots[slot - 1].sprite = sprite ? sprite : "";
}

void CMsgBox::Store(i32 boxId, MsgBoxCallback callback, std::uintptr_t context, i32 scriptHandle)
{
    s_BoxId = boxId;
    s_Callback = callback;
    s_Context = context;
    s_ScriptHandle = scriptHandle;
}

// Fills out with pointers into s_Slots, null for an absent button. The place in out, not the slot,
// becomes the number the callback gets: with configuration 1, slot 4's button reports 1 and slot
// 3's reports 2.
bool CMsgBox::Buttons(i32 config, bool textForm, const MsgBoxButtonSlot* out[3])
{
    out[0] = out[1] = out[2] = nullptr;
    switch (config)
    {
    case 0:
        // The text form still answers true, with three nulls: a box with text and no button, which
        // never calls the callback.
        if (!textForm)
            out[0] = &s_Slots[3];
        return true;
    case 1:
        out[0] = &s_Slots[3];
        out[1] = &s_Slots[2];
        return true;
    case 2:
        out[0] = &s_Slots[0];
        out[1] = &s_Slots[1];
        return true;
    case 3:
        out[0] = &s_Slots[0];
        out[1] = &s_Slots[1];
        out[2] = &s_Slots[2];
        return true;
    default: return false;
    }
}

void CMsgBox::Build(const char* text, i32 config, bool textForm)
{
    const MsgBoxButtonSlot* slots[3];
    // An unknown configuration ends here, before Init, so nothing is destroyed or built.
    if (!Buttons(config, textForm, slots))
        return;
    // A null slot becomes text id -1, which Init skips.
    auto id = [&](int n) { return slots[n] ? slots[n]->textId : -1; };
    auto sprite = [&](int n) { return slots[n] ? slots[n]->sprite.c_str() : ""; };
    Init(text, s_BackgroundSprite.c_str(), id(0), sprite(0), id(1), sprite(1), id(2), sprite(2));
}

void CMsgBox::ShowMessageHBox(i32 boxId, i32 config, i32 textId, float, float, MsgBoxCallback callback,
                              std::uintptr_t context, i32 scriptHandle)
{
    // Stored before building, because Init reads s_ScriptHandle for the buttons.
    Store(boxId, callback, context, scriptHandle);
    Build(TableText(textId), config, false);
}

void CMsgBox::ShowMessageTBox(i32 boxId, i32 config, const char* text, float, float, MsgBoxCallback callback,
                              std::uintptr_t context, i32 scriptHandle)
{
    Store(boxId, callback, context, scriptHandle);
    Build(text ? text : "", config, true);
}

void CMsgBox::Init(const char* text, const char* background, i32 id1, const char* sprite1, i32 id2,
                   const char* sprite2, i32 id3, const char* sprite3)
{
    CCore* core = CCore::PeekInstance();
    if (!core)
        return;
    // Only 0 is replaced by the current interface's handle; -1 is passed on as it is.
    if (s_ScriptHandle == 0 && core->m_CurrentInterface)
        s_ScriptHandle = core->m_CurrentInterface->GetScriptHandle();
    // The old box goes before s_Box and the button arrays are overwritten, or its pointer would be
    // lost.
    Destroy();

    auto* bg = new CSprItem();
    bg->Create("MsgBox_Bg", background ? background : "", -1, 0.0f, 0.0f, kRefWidth, kRefHeight, 1, 0);
    const float bw = bg->GetWidth();
    const float bh = bg->GetHeight();
    s_Box = new CWidgetContainer("MessageBox", 0.0f, 0.0f, bw, bh, 1, CWidget::kNoText, true, false);
    // Centres the box on a screen whose width and height are 1: a background 0.4 wide and 0.5 high
    // goes to (0.3, 0.25).
    s_Box->SetPosition((1.0f - bw) * 0.5f, (1.0f - bh) * 0.5f);
    s_Box->SetItem(bg);

    auto* textItem = new CTxtItem();
    textItem->Create("MsgBox_Txt", text ? text : "", 0, &s_TextColor, 0.0f, 0.0f, 2, 2, 0.9f * bw, 0.7f * bh);
    textItem->m_Shadow = 1;
    textItem->m_ShadowColor = kShadowColor;
    auto* textWidget =
        new CWidget("MsgBox_Txt", 0.05f, 0.0f, 0.9f * bw, 0.7f * bh, 0, CWidget::kNoText, false, false);
    textWidget->SetItem(textItem);
    textWidget->SetEnable(false);
    s_Box->AddWidget(textWidget, false);

    const i32 ids[3] = {id1, id2, id3};
    const char* sprites[3] = {sprite1, sprite2, sprite3};
    static const char* const names[3] = {"MsgBox_Button1", "MsgBox_Button2", "MsgBox_Button3"};
    for (int n = 0; n < 3; ++n)
    {
        // Cleared before the skip below, so OnWidgetEvent finds null for a button that is not
        // there.
        s_Buttons[n] = nullptr;
        s_Labels[n] = nullptr;
        if (ids[n] == -1)
            continue;
        // Three buttons get anchors 12, 3 and 13; two get 12 and 13; a first button alone gets 12.
        int anchor = 13;
        if (n == 0)
            anchor = 12;
        else if (n == 1 && ids[2] != -1)
            anchor = 3;
        auto* widget = new CWidget(names[n], 0.0f, 0.0f, -1.0f, -1.0f, anchor, CWidget::kNoText, true, false);
        auto* button = new CButtonItem();
        button->Create(names[n], sprites[n], nullptr, 1, 0.0f, 0.0f, 0.0f, kRefWidth, kRefHeight, 0.0f, 4);
        button->SetTextColors(&s_ButtonColors[0], &s_ButtonColors[1], &s_ButtonColors[2]);
        button->SetScript(s_ScriptHandle);
        button->SetNotify(true, 0);
        s_Buttons[n] = button;
        widget->SetItem(button);
        s_Box->AddWidget(widget, false);

        auto* label = new CTxtItem();
        label->Create("MsgBox_Txt1", TableText(ids[n]), 0, &s_TextColor, 0.0f, 0.0f, 2, 2, -1.0f, -1.0f);
        label->m_Shadow = 1;
        label->m_ShadowColor = kShadowColor;
        s_Labels[n] = label;
        // The label takes the button widget's anchor and size so that it lies over it. Its item is
        // not in s_Buttons, so an event from it would call nothing.
        auto* labelWidget = new CWidget("MsgBox_Txt1", 0.0f, 0.0f, widget->m_W, widget->m_H, anchor,
                                        CWidget::kNoText, true, false);
        labelWidget->SetItem(label);
        labelWidget->SetEnable(false);
        s_Box->AddWidget(labelWidget, false);
    }
}

void CMsgBox::OnWidgetEvent(CWidget* widget, i32 code, i32 param)
{
    (void)param;
    if (!s_Callback || code != 4 || !widget || !widget->GetItem())
        return;
    for (i32 n = 0; n < 3; ++n)
        if (s_Buttons[n] && widget->GetItem() == s_Buttons[n])
        {
            // Return at once afterwards: the callback may build or destroy a box, which changes
            // s_Buttons under this loop.
            s_Callback(s_BoxId, n + 1, s_Context);
            return;
        }
}

void CMsgBox::Destroy()
{
    // s_Box is cleared first, so code reached from the calls below already finds no box.
    // ForgetWidgets needs the box still alive, hence the delete comes last.
    CWidgetContainer* box = s_Box;
    s_Box = nullptr;
    for (int n = 0; n < 3; ++n)
        s_Buttons[n] = nullptr, s_Labels[n] = nullptr;
    if (box)
        CInterface::ForgetWidgets(box);
    delete box;
}

void CMsgBox::Update(u32 timeMs)
{
    if (s_Box)
        s_Box->Update(timeMs);
}

void CMsgBox::Draw()
{
    if (s_Box)
        s_Box->Draw();
}

void CMsgBox::PreRefresh()
{
    if (s_Box)
        s_Box->PreRefresh();
}

void CMsgBox::Refresh()
{
    if (s_Box)
        s_Box->Refresh();
}

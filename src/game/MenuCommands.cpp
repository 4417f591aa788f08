// The menu interface's commands: the scripts build and change the menu's
// pages with them (SendCommandInterface while the menu is current).
#include "core/Core.h"
#include "game/MenuWidget.h"
#include "game/Menus.h"
#include "host/Text.h"
#include "platform/Trace.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/LstBoxItem.h"
#include "ui/SaveItem.h"
#include "ui/SliderItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// ExecuteCommand refuses a longer argument whole, with a trace line; nothing is cut to fit.
constexpr std::size_t kArgumentMax = 255;
// The longest command form takes 11 words, so this only decides how a wrong count ends: 12 to 16
// words are dropped silently, 17 or more leave a trace line.
constexpr std::size_t kWordsMax = 16;
constexpr std::size_t kItemNameSize = 64; // with its terminator
// Positions and sizes are whole pixels of a 1024 by 768 reference screen.
constexpr float kPerPixelX = 1.0f / 1024.0f;
// 1/768, rounded: a y of 384 gives about 0.5.
constexpr float kPerPixelY = 0.0013020834f;

// The order counts: SelectAvatar stores the index here plus one, so Avatar3 is kept as 3.
const char* const kAvatars[5] = {"Avatar1", "Avatar2", "Avatar3", "Avatar4", "Avatar5"};

// Reads the leading digits and stops at the first other character; an empty word or one without
// digits gives 0, so a mistyped number is not reported.
i32 Int(const std::string& word)
{
    return std::atoi(word.c_str());
}
// A fraction of the reference width: "512" gives 0.5, whatever the real screen's size.
float PixelX(const std::string& word)
{
    return static_cast<float>(Int(word)) * kPerPixelX;
}
float PixelY(const std::string& word)
{
    return static_cast<float>(Int(word)) * kPerPixelY;
}

// The item's name: the prefix and the widget's name, cut to 63 characters.
std::string ItemName(const char* prefix, const std::string& name)
{
    char buffer[kItemNameSize];
    // The prefix counts towards the 63 characters, so "SAV_" leaves 59 for the widget's name. Two
    // long names that differ only after that end up with the same item name.
    std::snprintf(buffer, sizeof buffer, "%s%s", prefix, name.c_str());
    return buffer;
}

// Never null, so callers can hand the result straight to SetText or Create.
const char* Text(i32 id)
{
    const char* text = CCore::GetInstance()->m_TextTable.GetText(static_cast<u32>(id));
    return text ? text : "";
}

// The widget comes without an item and belongs to no container yet: the caller gives it one and
// passes it to AddToMenus.
CMenuWidget* NewWidget(const std::string& name, float x, float y)
{
    return new CMenuWidget(name.c_str(), x, y, -1.0f, -1.0f, 0, CWidget::kNoText, true, false);
}

// -1: not an alignment word of the list.
i32 Alignment(const std::string& word, const char* const* words, const i32* values, std::size_t count)
{
    // The two arrays run in parallel and must both hold at least `count` entries. The match is
    // exact, case included.
    for (std::size_t i = 0; i < count; ++i)
        if (word == words[i])
            return values[i];
    return -1;
}

u32 Component(const std::string& word)
{
    // The cast to unsigned turns a negative number into a huge one, so a single test limits both
    // ends: "300" and "-1" both give 255, and a word without digits gives 0.
    const u32 value = static_cast<u32>(std::strtol(word.c_str(), nullptr, 10));
    return value > 255 ? 255 : value;
}

// Null when the widget has no item or its item is not one of the two button kinds. The kind is
// tested before the cast, and `widget` itself must not be null.
CButtonBase* ButtonOf(CWidget* widget)
{
    CItem* item = widget->GetItem();
    return item && (item->m_Kind == kItemButton || item->m_Kind == kItemButton2) ? static_cast<CButtonBase*>(item)
                                                                                : nullptr;
}
} // namespace

// Cuts the text at runs of blanks. The list starts with one empty word and each run opens another,
// so an empty text gives one empty word, and a blank at either end gives an empty word there: "A
// B " becomes "A", "B" and "". ExecuteCommand compares the exact count, so such a stray blank
// makes a command fail.
std::vector<std::string> CMenuInterface::SplitWords(const std::string& text)
{
    std::vector<std::string> words(1);
    std::size_t i = 0;
    while (i < text.size())
    {
        if (text[i] != ' ')
        {
            words.back() += text[i++];
            continue;
        }
        while (i < text.size() && text[i] == ' ')
            ++i;
        words.emplace_back();
    }
    return words;
}

// Needs m_pMenus, which ExecuteCommand has checked before it calls any of the handlers that add a
// widget.
void CMenuInterface::AddToMenus(CWidget* widget)
{
    m_pMenus->AddWidget(widget, false);
}

// Finds the command in the table, checks the argument's length, the container and the word count
// in that order, then calls the handler. Only IsMenuReady answers, with "1" or "0"; every other
// path returns null, so a script cannot tell from the result whether a command was carried out.
const char* CMenuInterface::ExecuteCommand(const char* command, const char* argument)
{
    if (!command)
        return nullptr;
    const std::string text = argument ? argument : "";
    struct CCommand
    {
        const char* name;
        i32 words; // -1: the whole argument
    };
    // The handlers index their words without checking, so each count must cover the highest index
    // its handler reads: AddBouton reads up to w[10] and needs 11. A handler that reads one more
    // word needs its count raised here too.
    static const CCommand kCommands[] = {
        {"AddBouton", 11},       {"AddBouton2", 10},     {"ChgText", 2},         {"ChgTextButton", 2},
        {"ChgString", 2},        {"EnableItem", 2},      {"SaveItem", 3},        {"AddList", 7},
        {"AddText", 11},         {"AddImage", 4},        {"SetMenu", -1},        {"SetBackGround", -1},
        {"IsMenuReady", -1},     {"AddSprite", 9},       {"AddAnimSprite", 5},   {"HighlightAvatar", -1},
        {"HighlightAvatarBlockOthers", -1},              {"SelectAvatar", -1},
    };
    const CCommand* found = nullptr;
    for (const CCommand& entry : kCommands)
        if (EqualsIgnoringCase(command, entry.name))
        {
            found = &entry;
            break;
        }
    if (!found)
        return nullptr;
    // The table's spelling replaces the script's, because the comparisons below are exact while
    // the lookup ignores case.
    const std::string name = found->name;
    if (name == "IsMenuReady")
        return m_bOpened ? "1" : "0";
    if (text.size() > kArgumentMax)
    {
        DebugTrace("Erreur( CMenuInterface \\ ExecuteCommand ) : Argument trop long pour %s !", name.c_str());
        return nullptr;
    }
    // Handled before the container is tested, so the menu number can be set while m_pMenus is
    // still null.
    if (name == "SetMenu")
    {
        m_nMenu = std::atoi(text.c_str());
        return nullptr;
    }
    if (!m_pMenus)
        return nullptr;
    if (found->words < 0)
    {
        // SetMenu and IsMenuReady also have -1 in the table but have returned by now, so the last
        // branch gets only the two highlight commands. A new whole-argument command needs its own
        // test before it.
        if (name == "SetBackGround")
            SetBackGround(text);
        else if (name == "SelectAvatar")
            SelectAvatar(text);
        else
            HighlightAvatar(text, name == "HighlightAvatarBlockOthers");
        return nullptr;
    }
    const std::vector<std::string> w = SplitWords(text);
    if (w.size() > kWordsMax)
    {
        DebugTrace("Erreur( CMenuInterface \\ ExecuteCommand ) : Trop de mots pour %s !", name.c_str());
        return nullptr;
    }
    // Both too few and too many words end here without a trace.
    if (w.size() != static_cast<std::size_t>(found->words))
        return nullptr;
    if (name == "AddBouton")
        AddBouton(w);
    else if (name == "AddBouton2")
        AddBouton2(w);
    else if (name == "ChgText" || name == "ChgTextButton")
        ChgText(w, name == "ChgTextButton");
    else if (name == "ChgString")
        ChgString(w);
    else if (name == "EnableItem")
        EnableItem(w);
    else if (name == "SaveItem")
        SaveItem(w);
    else if (name == "AddList")
        AddList(w);
    else if (name == "AddText")
        AddText(w);
    else if (name == "AddImage")
        AddImage(w);
    else if (name == "AddSprite")
        AddSprite(w);
    else if (name == "AddAnimSprite")
        AddAnimSprite(w);
    return nullptr;
}

// name, sprite file, text id, x, y, font, gap, sprite reference width and
// height, label offset, widget text id
void CMenuInterface::AddBouton(const std::vector<std::string>& w)
{
    auto* button = new CButtonItem();
    const i32 textId = Int(w[2]);
    // -1 stands for a button without a label, passed as a null text rather than an empty one.
    const char* text = textId == -1 ? nullptr : Text(textId);
    if (!button->Create(ItemName("BT_", w[0]).c_str(), w[1].c_str(), text, static_cast<u32>(Int(w[5])),
                        static_cast<float>(Int(w[6])) * kPerPixelX, 0.0f, 0.0f, Int(w[7]), Int(w[8]),
                        static_cast<float>(Int(w[9])) * kPerPixelY, 3))
    {
        // No widget holds the button yet, so it is freed here and the menu stays as it was.
        delete button;
        return;
    }
    CMenuWidget* widget = NewWidget(w[0], PixelX(w[3]), PixelY(w[4]));
    widget->SetTextId(Int(w[10]));
    widget->SetItem(button);
    widget->SetEnable(true);
    AddToMenus(widget);
}

// name, sprite file, text id, x, y, font, enabled flag, widget text id,
// label dx, label dy
void CMenuInterface::AddBouton2(const std::vector<std::string>& w)
{
    auto* button = new CButtonItem2();
    const i32 textId = Int(w[2]);
    const char* text = textId == -1 ? nullptr : Text(textId);
    if (!button->Create(ItemName("BT_", w[0]).c_str(), 0.0f, 0.0f, w[1].c_str(), text, static_cast<u32>(Int(w[5])),
                        -1.0f, 4, 0, 0.0f, 0, 0, 1))
    {
        delete button;
        return;
    }
    const u32 normal = 0xFF191919, focus = 0xFFC4544B, disabled = 0xFF808080;
    button->SetTextColors(&normal, &focus, &disabled);
    CMenuWidget* widget = NewWidget(w[0], PixelX(w[3]), PixelY(w[4]));
    widget->SetTextId(Int(w[7]));
    widget->SetItem(button);
    // Only 1 enables; any other number, or a word without digits, leaves the button disabled.
    widget->SetEnable(Int(w[6]) == 1);
    if (button->m_Picture && button->m_Label)
    {
        CTxtItem* label = button->m_Label;
        // The label takes the picture's size and is then moved from where it already stands, so
        // offsets of 0 and 0 leave its position alone. Both parts are tested first, as a button
        // may lack either.
        label->SetSize(button->m_Picture->GetWidth(), button->m_Picture->GetHeight());
        label->SetPosition(label->m_X + static_cast<float>(Int(w[8])) * kPerPixelX,
                           label->m_Y + static_cast<float>(Int(w[9])) * (1.0f / 768.0f));
    }
    // Frame 4 is the fifth, hence the test for more than four frames; a shorter sprite keeps the
    // frame it has.
    if (w[0] == "Retour" && button->m_Picture && button->m_Picture->m_FrameCount > 4)
        button->m_Picture->m_CurrentFrame = 4;
    AddToMenus(widget);
}

// Serves ChgText, which wants a widget whose item is itself a text, and ChgTextButton, which wants
// a button and changes its label. The new text comes from the text table by its id. An unknown
// widget is ignored silently, a widget of the wrong kind leaves a trace line.
void CMenuInterface::ChgText(const std::vector<std::string>& w, bool button)
{
    CWidget* widget = FindMenuWidget(w[0].c_str());
    if (!widget)
        return;
    CItem* item = widget->GetItem();
    CTxtItem* target = nullptr;
    if (button)
    {
        CButtonBase* owner = ButtonOf(widget);
        target = owner ? owner->m_Label : nullptr;
    }
    else if (item && item->m_Kind == kItemText)
        target = static_cast<CTxtItem*>(item);
    if (!target)
    {
        DebugTrace("Erreur( CMenuInterface \\ ExecuteCommand ) : %s n'a pas de texte !", w[0].c_str());
        return;
    }
    target->SetText(Text(Int(w[1])));
}

void CMenuInterface::ChgString(const std::vector<std::string>& w)
{
    CWidget* widget = FindMenuWidget(w[0].c_str());
    if (!widget)
        return;
    CItem* item = widget->GetItem();
    if (!item || item->m_Kind != kItemText)
    {
        DebugTrace("Erreur( CMenuInterface \\ ExecuteCommand ) : %s n'a pas de texte !", w[0].c_str());
        return;
    }
    // The word is shown as it is, not looked up in the text table. As the argument is split at
    // blanks, it can hold none.
    static_cast<CTxtItem*>(item)->SetText(w[1].c_str());
}

void CMenuInterface::EnableItem(const std::vector<std::string>& w)
{
    CWidget* widget = FindMenuWidget(w[0].c_str());
    if (!widget)
        return;
    const i32 flag = Int(w[1]);
    // Any number but 0 enables here, whereas the commands that add a widget accept only 1.
    widget->SetEnable(flag != 0);
    if (w[0] != "B3DDepth")
        return;
    // For B3DDepth the flag also picks a state: 0 gives 1 and 1 gives 2. The time left, the sound
    // mark and the last time are reset with it, so repeating the command starts the wait over.
    m_nDepthState = flag + 1;
    m_nTimeLeft = 500;
    m_bOpeningSoundPlayed = 0;
    m_nLastTime = CCore::GetInstance()->m_EngineTime;
}

void CMenuInterface::SaveItem(const std::vector<std::string>& w)
{
    auto* save = new CSaveItem();
    save->Create(ItemName("SAV_", w[0]).c_str(), 0.0f, 0.0f);
    CMenuWidget* widget = NewWidget(w[0], PixelX(w[1]), PixelY(w[2]));
    widget->SetItem(save);
    widget->m_DebugFrame = false;
    widget->SetEnable(false);
    widget->SetShow(true);
    AddToMenus(widget);
}

// name, background sprite file, font, x, y, width, height
void CMenuInterface::AddList(const std::vector<std::string>& w)
{
    CCore* core = CCore::GetInstance();
    auto* box = new CLstBoxItem();
    if (!box->Create(ItemName("LST_", w[0]).c_str(), 0.0f, 0.0f, PixelX(w[5]), PixelY(w[6]),
                     static_cast<u8>(Int(w[2])), 0.035f, 0xFFC4544B, 0xFF191919, 0xFF808080, -1))
    {
        delete box;
        return;
    }
    // Made only once the box exists, so the early return above has nothing else to free.
    auto* back = new CSprItem();
    back->Create("lstspr", w[1].c_str(), 1, 0.0f, 0.0f, 1024, 768, 1, 0);
    box->SetBackSprite(back);
    box->SetMargins(0.107421875f, 0.0912647f, 0.146484375f, 0.0260756f);
    // The scroll bar stays where the reference layout has it (335, 56,
    // 10 by 380 pixels), wherever the list is.
    auto* bar = new CSliderItem();
    bar->Create("ScrollBar", 0.3271484375f, 0.0729167f, 0.009765625f, 0.4947917f, "Spr\\I_save_slide_top.SPR",
                "Spr\\I_save_slide_bas.SPR", "Spr\\I_save_slider.SPR");
    box->SetScrollBar(bar);
    // One owner: the engine's run-time items update and destroy the list;
    // its widget only shows it.
    core->AddItem(box);
    box->SetScript(m_ScriptHandle);
    // The address is that of the CInterface part, which can differ from `this` under multiple
    // inheritance. Code that turns the number back into a pointer must therefore cast it to
    // CInterface*, not to CMenuInterface*.
    box->SetNotify(true, reinterpret_cast<std::uintptr_t>(static_cast<CInterface*>(this)));
    CMenuWidget* widget = NewWidget(w[0], PixelX(w[3]), PixelY(w[4]));
    widget->SetEnable(true);
    // Borrowed, not set as in the other commands: the engine already owns the box, and a second
    // owner would destroy it twice.
    widget->BorrowItem(box);
    AddToMenus(widget);
}

// name, text id, font, x, y, red, green, blue, alignments, enabled flag
void CMenuInterface::AddText(const std::vector<std::string>& w)
{
    static const char* const kHorizontal[] = {"HA_LEFT", "HA_RIGHT", "HA_CENTER", "HA_JUSTIFY", "HA_DEFAULT"};
    static const i32 kHorizontalValues[] = {0, 1, 2, 3, 4};
    static const char* const kVertical[] = {"VA_DEFAULT", "VA_TOP", "VA_BOTTOM", "VA_CENTER", "VA_JUSTIFY"};
    static const i32 kVerticalValues[] = {0, 0, 1, 2, 3};
    // Both words are checked before anything is created, so an unknown one adds no widget and
    // leaves nothing to free.
    const i32 horizontal = Alignment(w[8], kHorizontal, kHorizontalValues, 5);
    const i32 vertical = Alignment(w[9], kVertical, kVerticalValues, 5);
    if (horizontal < 0 || vertical < 0)
    {
        DebugTrace("Erreur( CMenuInterface \\ ExecuteCommand ) : Alignement inconnu pour %s !", w[0].c_str());
        return;
    }
    // Opaque ARGB, one byte for each component: 255, 128, 0 gives 0xFFFF8000. The addition relies
    // on Component's limit of 255, as a larger value would carry into the next byte.
    const u32 colour = 0xFF000000u + Component(w[5]) * 65536u + Component(w[6]) * 256u + Component(w[7]);
    auto* text = new CTxtItem();
    text->Create(ItemName("TXT_", w[0]).c_str(), Text(Int(w[1])), static_cast<u32>(Int(w[2])), &colour, 0.0f,
                 0.0f, horizontal, vertical, 0.29f, -1.0f);
    text->m_Shadow = 1;
    text->m_ShadowColor = 0xFF808080;
    CMenuWidget* widget = NewWidget(w[0], PixelX(w[3]), PixelY(w[4]));
    widget->SetItem(text);
    widget->SetEnable(Int(w[10]) == 1);
    AddToMenus(widget);
}

// The words are name, picture file, x and y. The widget is shown but disabled.
void CMenuInterface::AddImage(const std::vector<std::string>& w)
{
    auto* picture = new CJpegItem();
    picture->Create(ItemName("JPG_", w[0]).c_str(), w[1].c_str(), &CCore::GetInstance()->m_Window, 0.0f, 0.0f);
    CMenuWidget* widget = NewWidget(w[0], PixelX(w[2]), PixelY(w[3]));
    widget->m_DebugFrame = false;
    widget->SetEnable(false);
    widget->SetItem(picture);
    widget->SetShow(true);
    widget->SetLeftEdge(true);
    AddToMenus(widget);
}

void CMenuInterface::SetBackGround(const std::string& file)
{
    auto* picture = new CJpegItem();
    picture->Create("FondUsers", file.c_str(), &CCore::GetInstance()->m_Window, 0.0f, 0.0f);
    picture->SetVisible(true);
    // The container's earlier picture goes with its replacement.
    delete m_pMenus->GetItem();
    // Has to come after the delete, which asks the container for its item and would otherwise get
    // the new picture.
    m_pMenus->SetItem(picture);
}

// name, sprite file, period, x, y, reference width and height, enabled
// flag, widget text id
void CMenuInterface::AddSprite(const std::vector<std::string>& w)
{
    auto* sprite = new CSprItem();
    sprite->Create(ItemName("SPR_", w[0]).c_str(), w[1].c_str(), Int(w[2]), 0.0f, 0.0f, Int(w[5]), Int(w[6]), 1, 0);
    CMenuWidget* widget = NewWidget(w[0], PixelX(w[3]), PixelY(w[4]));
    widget->SetTextId(Int(w[8]));
    widget->SetItem(sprite);
    widget->SetEnable(Int(w[7]) == 1);
    AddToMenus(widget);
    if (w[0] != "VolumeBT")
        return;
    // The knob shows the volume the profile gave.
    widget->SetSize(widget->m_W * 0.5f, widget->m_H);
    // The halved width is set before this layout, and m_AbsY is read only after it. The widget
    // must already be among the menu's children, hence the call after AddToMenus.
    m_pMenus->LayoutChild(widget);
    // The volume runs along the slider: with a start of 0.2, a length of 0.4 and a volume of 0.5
    // the knob goes to 0.4. This replaces the x the script gave.
    widget->SetPosition(m_fSliderStart + m_fSliderLength * m_fVolume, widget->m_AbsY);
}

// name, sprite file, x, y, loop flag
void CMenuInterface::AddAnimSprite(const std::vector<std::string>& w)
{
    CCore* core = CCore::GetInstance();
    auto* sprite = new CSprItem();
    // Here the sprite carries the position and the widget stays at 0, 0 with no size; in AddSprite
    // it is the other way round. The reference size is the current screen's, not one given by the
    // script.
    sprite->Create(ItemName("SPR_", w[0]).c_str(), w[1].c_str(), 60, PixelX(w[2]), PixelY(w[3]),
                   core->m_ScreenWidth, core->m_ScreenHeight, 1, 0);
    auto* widget = new CMenuWidget(w[0].c_str(), 0.0f, 0.0f, 0.0f, 0.0f, 0, CWidget::kNoText, true, false);
    widget->SetItem(sprite);
    widget->SetEnable(false);
    sprite->m_Loop = Int(w[4]) == 1 ? 1 : 0;
    AddToMenus(widget);
}

// First puts all five avatars in a common state, then the named one on frame 1 and enabled; the
// order matters, as the loop covers the named one too. Blocking with Avatar2 leaves the other four
// disabled on frame 2; without blocking they are enabled on frame 0. A name that no widget has
// still resets the five.
void CMenuInterface::HighlightAvatar(const std::string& name, bool blockOthers)
{
    auto frame = [&](CWidget* widget, bool enable, i32 wanted) {
        CSprItem* sprite = SpriteOf(widget);
        if (!sprite)
        {
            DebugTrace("Erreur( CMenuInterface \\ ExecuteCommand ) : %s n'est pas un sprite !",
                       widget->GetName().c_str());
            return;
        }
        widget->SetEnable(enable);
        // A sprite with too few frames keeps its current one, though its widget has been enabled
        // or disabled all the same.
        if (sprite->m_FrameCount > wanted)
            sprite->m_CurrentFrame = wanted;
    };
    for (const char* avatar : kAvatars)
        if (CWidget* widget = FindMenuWidget(avatar))
            frame(widget, !blockOthers, blockOthers ? 2 : 0);
    if (CWidget* widget = FindMenuWidget(name.c_str()))
        frame(widget, true, 1);
}

// Records the choice as 1 to 5, and only if the avatar's widget is in the menu. The name must
// match exactly; any other widget's name leaves the earlier choice in place. The picture does not
// change here: that is HighlightAvatar's work.
void CMenuInterface::SelectAvatar(const std::string& name)
{
    if (!FindMenuWidget(name.c_str()))
        return;
    for (i32 i = 0; i < 5; ++i)
        if (name == kAvatars[i])
            m_nSelectedAvatar = i + 1;
}

/*
 * Builds and runs a screen that shows database cards with text, picture and captions, under rows
 * of chapter and sub-chapter tabs. Create makes the widgets; OnWidgetEvent then turns tab events
 * into changes of m_CurChapter and m_CurSubChapter, and DisplayCard fills the page for one card.
 * Update carries out what waits for a frame: the opening card, the closing of the card list and
 * the slide of the sub-chapter bar. DisplayCard also keeps the history that GetBack and GoTo walk;
 * m_HistoryPosition counts from 1, so the card shown is m_History[m_HistoryPosition - 1].
 */
#include "game/BaseDocInterface.h"

#include "core/Core.h"
#include "core/Level.h"
#include "core/Scene.h"
#include "host/FloatConvert.h"
#include "platform/Trace.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/LinkTextItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace
{
// Design pixels of the 1024 x 768 screen as fractions of the screen.
constexpr float X(int pixels)
{
    return static_cast<float>(pixels) / 1024.0f;
}
constexpr float Y(int pixels)
{
    return static_cast<float>(pixels) / 768.0f;
}

struct CPlace
{
    float x, y, w, h;
};
constexpr CPlace kTitle = {X(77), Y(193), X(410), Y(60)};
constexpr CPlace kText = {X(77), Y(261), X(410), Y(387)};
constexpr CPlace kPicture = {X(578), Y(180), X(390), Y(425)};
constexpr CPlace kMask = {X(546), Y(143), X(459), Y(507)};
constexpr CPlace kCopyright = {X(593), Y(549), X(374), Y(54)};
constexpr CPlace kLegend = {X(593), Y(610), X(374), Y(24)};
constexpr CPlace kPopup = {X(0), Y(0), X(207), Y(378)};
// The buttons take their item's size.
constexpr CPlace kExit = {X(914), Y(674), -1.0f, -1.0f};
constexpr CPlace kBack = {X(73), Y(682), -1.0f, -1.0f};
constexpr CPlace kTo = {X(377), Y(682), -1.0f, -1.0f};
constexpr float kBarHeight = 0.05859375f; // 45 of 768

// Link colours: plain text and selected links, links, hovered links,
// inactive links.
constexpr u32 kCardTextColors[4] = {0xFFFFFFFF, 0xFFFFC05C, 0xFFFFD71D, 0xFFFF0000};
constexpr u32 kCardListColors[4] = {0xFFC8C8C8, 0xFF0A0A0A, 0xFFC80000, 0xFFC8C8C8};

constexpr u32 kCardTextFont = 4;
constexpr u32 kCardListFont = 6;
constexpr u32 kTabFont = 6;
constexpr i32 kCentred = 2;
constexpr u32 kWhite = 0xFFFFFFFF;
constexpr i32 kBarRest = 8; // the sub-chapter bar's anchor once it rests
constexpr int kExitHint = 189;
constexpr u32 kForwardHint = 206;
constexpr u32 kBackHint = 207;

CWidget* NewWidget(const char* name, const CPlace& at, CItem* item, int textId = CWidget::kNoText)
{
    auto* widget = new CWidget(name, at.x, at.y, at.w, at.h, 0, textId, true, false);
    widget->SetItem(item);
    return widget;
}

CTxtItem* NewLabel(const char* name, const char* text, u32 font, u32 colour, float w, float h)
{
    auto* label = new CTxtItem();
    label->Create(name, text, font, &colour, 0.0f, 0.0f, kCentred, kCentred, w, h);
    return label;
}

CSprItem* NewSprite(const char* name, const char* file, i32 refWidth, i32 refHeight)
{
    auto* sprite = new CSprItem();
    sprite->Create(name, file, -1, 0.0f, 0.0f, refWidth, refHeight, 1, 0);
    return sprite;
}

void SetLinkColors(CLinkTextItem* item, const u32 (&colors)[4])
{
    item->SetColors(&colors[0], &colors[1], &colors[2], colors[3]);
}

// Null for a null widget, for a widget without an item and for an item of another class, so the
// two setters below do nothing in those cases.
CTxtItem* Label(const CWidget* widget)
{
    return widget ? dynamic_cast<CTxtItem*>(widget->GetItem()) : nullptr;
}

void SetLabelColor(const CWidget* widget, u32 colour)
{
    if (CTxtItem* label = Label(widget))
        label->m_Color = colour;
}

void SetLabelText(const CWidget* widget, const char* text)
{
    if (CTxtItem* label = Label(widget))
        label->SetText(text);
}

const char* Text(u32 id)
{
    // GetText rather than GetTextOrTrace: an unknown id shows as an empty string and leaves no
    // trace line. The pointer leads into the table, so it must be used before the table changes.
    return CCore::GetInstance()->m_TextTable.GetText(id);
}
} // namespace

CInterface* CBaseDoc::NewInterface(int width, int height)
{
    // Gives null when there is no memory for the object, where a plain new would throw.
    return new (std::nothrow) CBaseDocInterface(width, height);
}

CBaseDocInterface::~CBaseDocInterface()
{
    // Named with its class: during destruction an override in a derived class is out of reach, so
    // this version is the one that runs.
    CBaseDocInterface::Destroy();
}

// Adds the children from back to front, since later ones are drawn over earlier ones, and runs the
// script's initialisation last, when the tabs, the list and the buttons exist. It fails only when
// the base class does, before any widget of this class is made.
bool CBaseDocInterface::Create(const char* scriptFile)
{
    if (!CSelfInitInterface::Create(scriptFile))
        return false;
    CCore* core = CCore::GetInstance();
    const auto self = reinterpret_cast<std::uintptr_t>(this);

    auto* page = new CWidgetContainer("Root2", 0.0f, 0.0f, 1.0f, 1.0f, 0, CWidget::kNoText, true, false);
    m_Root->AddWidget(page, false);

    m_pTitle = NewWidget("TitreFiche", kTitle, NewLabel("TitreFiche", "", 4, kWhite, 0.375f, 0.0183f));
    page->AddWidget(m_pTitle, false);

    // The card text is built for each card; here it only takes its colours
    // and its notification.
    CLinkTextItem::SetColorKey(kLinkColorKey);
    auto* text = new CLinkTextItem();
    SetLinkColors(text, kCardTextColors);
    text->SetVisible(false);
    text->SetScript(m_ScriptHandle);
    text->SetNotify(true, self);
    m_pText = NewWidget("TexteFiche", kText, text);
    page->AddWidget(m_pText, false);

    m_pPicture = NewWidget("ImageFiche", kPicture, nullptr);
    m_pCopyright = NewWidget("CopyrightImage", kCopyright, nullptr);
    m_pLegend = NewWidget("LegendeImage", kLegend, nullptr);
    m_pMaskSprite = NewSprite("SPR_MasqueImage", "Spr\\I_Fond_cadreimagecrop.SPR", 459, 507);
    m_pMask = NewWidget("MasqueImage", kMask, m_pMaskSprite);
    m_pMask->SetShow(true);
    m_pMask->SetEnable(false);
    // The mask after the picture: it is drawn over it.
    page->AddWidget(m_pPicture, false);
    page->AddWidget(m_pMask, false);
    m_pCopyright->SetItem(NewLabel("ImageCopyright", "", 4, kWhite, 0.375f, 0.0183f));
    m_pLegend->SetItem(NewLabel("ImageLegend", "", 3, kWhite, 0.375f, 0.0583f));
    page->AddWidget(m_pCopyright, false);
    page->AddWidget(m_pLegend, false);

    m_pPopup = NewWidget("Popup", kPopup, NewSprite("SPR_Popup", "SPR\\I_BD_popup.spr", 800, 600));
    m_pPopup->SetShow(false);
    m_pPopup->SetEnable(false);
    page->AddWidget(m_pPopup, false);

    m_pSubChaptersBar = new CWidgetContainer("SubChaptersBar", 0.0f, 0.0f, 1.0f, kBarHeight, 0,
                                             CWidget::kNoText, true, false);
    m_pSubChapterSprite = NewSprite("SPR_SSTitre", "SPR\\I_BD_Cartouche_Ss_Titre.SPR", 800, 600);
    m_pSubChaptersBar->SetItem(m_pSubChapterSprite);
    m_pChaptersBar =
        new CWidgetContainer("ChaptersBar", 0.0f, 0.0f, 1.0f, kBarHeight, 0, CWidget::kNoText, true, false);
    m_pChapterSprite = NewSprite("SPR_Titre", "SPR\\I_BD_Cartouche_Titre.SPR", 800, 600);
    m_pChaptersBar->SetItem(m_pChapterSprite);

    char name[32];
    for (int i = 0; i < kTabs; ++i)
    {
        std::snprintf(name, sizeof name, "Chap%d", i + 1);
        // The tabs past the database's last chapter stay empty.
        const bool held = static_cast<std::size_t>(i) < core->m_DataBase.GetChapterOrder().size();
        // Asked only for an index the database holds. A handle of -1 or a missing name leaves the
        // tab blank.
        const i32 handle = held ? core->m_DataBase.SetCurChapterByIndex(static_cast<u32>(i)) : -1;
        const char* chapter =
            handle == -1 ? nullptr : core->m_DataBase.GetChapterName(static_cast<u32>(handle));
        const CPlace tab = {0.2f * static_cast<float>(i), 0.0f, 0.2f, 1.0f};
        m_pChapterTabs[i] = NewWidget(
            name, tab, NewLabel(name, chapter ? chapter : "", kTabFont, kLabelColor, 0.19f, 0.082f));
        m_pChaptersBar->AddWidget(m_pChapterTabs[i], false);
    }
    for (int i = 0; i < kTabs; ++i)
    {
        // Numbered from 0, while the chapter tabs are numbered from 1: the first of each row are
        // SCWidget0 and Chap1. The labels stay empty until BuildSubChapterTabs fills them for a
        // chapter.
        std::snprintf(name, sizeof name, "SCWidget%d", i);
        const CPlace tab = {0.2f * static_cast<float>(i), 0.0f, 0.2f, 1.0f};
        m_pSubChapterTabs[i] = NewWidget(name, tab, NewLabel(name, "", kTabFont, kLabelColor, 0.19f, 0.075f));
        m_pSubChaptersBar->AddWidget(m_pSubChapterTabs[i], false);
    }
    m_pSubChaptersBar->SetEnable(false);
    // The chapter bar is drawn over the sub-chapter bar.
    page->AddWidget(m_pSubChaptersBar, false);
    page->AddWidget(m_pChaptersBar, false);

    // The background, drawn first.
    auto* background = new CJpegItem();
    background->Create("FondBaseDoc", "Jpg\\I_Fond_BaseDoc.jpg", &core->m_Window, 0.0f, 0.0f);
    background->SetVisible(true);
    page->SetItem(background);

    // The card list belongs to the interface, not to a widget.
    CLinkTextItem::SetColorKey(kLinkColorKey);
    // Since no widget holds it, Update, Draw, PreRefresh, Refresh and Destroy must each pass their
    // call on to the list by hand.
    m_pCardList = new CLinkTextFitItem();
    m_pCardList->Create("List", "", kCardListFont, 0.0f, 0.0f, 0.18f, 0.5f);
    SetLinkColors(m_pCardList, kCardListColors);
    m_pCardList->SetScript(m_ScriptHandle);
    m_pCardList->SetNotify(true, self);
    m_pCardList->SetVisible(false);
    m_pCardList->SetEnable(false);

    auto button = [&](const char* item, const char* sprite, float labelOffset, bool enabled)
    {
        auto* made = new CButtonItem();
        made->Create(item, sprite, "", 1, 0.1f, 0.0f, 0.0f, 1024, 768, labelOffset, 3);
        made->SetScript(m_ScriptHandle);
        made->SetNotify(true, self);
        made->SetEnable(enabled);
        return made;
    };
    m_pExit = button("Exit", "Spr\\i_bd_bouton.SPR", 0.1f, true);
    m_pExitWidget = NewWidget("Exit", kExit, m_pExit, kExitHint);
    page->AddWidget(m_pExitWidget, false);
    // Back and To start disabled because the history is empty; DisplayCard enables each one when
    // there is a card on its side.
    m_pBack = button("Back", "Spr\\I_BD_Bouton_back.SPR", 0.0f, false);
    m_pBackWidget = NewWidget("WBack", kBack, m_pBack);
    page->AddWidget(m_pBackWidget, false);
    m_pTo = button("To", "Spr\\I_BD_Bouton_To.SPR", 0.0f, false);
    m_pToWidget = NewWidget("WTo", kTo, m_pTo);
    page->AddWidget(m_pToWidget, false);

    core->ShowCursor(true);
    // Only a sprite item can be the cursor; without one the default shows.
    CItem* cursor = core->FindItemPtr("spr\\c_menu.spr");
    core->SetHoldCursor(cursor && cursor->GetKind() == kItemSprite ? static_cast<CSprItem*>(cursor)
                                                                   : nullptr);
    if (m_ScriptHandle != -1 && m_ScriptManager)
        m_ScriptManager->InitializeScript(m_ScriptHandle);
    return true;
}

// Frees what this class deletes itself while the widgets still exist, then lets the base class
// take down the rest. The pointers are cleared after that, so the null tests in the other methods
// hold once the interface is destroyed.
void CBaseDocInterface::Destroy()
{
    m_History.clear();
    m_HistoryPosition = 0;
    delete m_pCardList;
    m_pCardList = nullptr;
    if (m_pSubChapterSprite)
    {
        // The bar lets go of the sprite before it is deleted, or the base class would meet a
        // dangling item while it destroys the bar. The test leaves alone an item that has since
        // taken the sprite's place.
        if (m_pSubChaptersBar && m_pSubChaptersBar->GetItem() == m_pSubChapterSprite)
            m_pSubChaptersBar->SetItem(nullptr);
        delete m_pSubChapterSprite;
        m_pSubChapterSprite = nullptr;
    }
    CSelfInitInterface::Destroy();
    m_pTitle = m_pText = m_pPicture = m_pCopyright = m_pLegend = nullptr;
    m_pChaptersBar = m_pSubChaptersBar = nullptr;
    for (int i = 0; i < kTabs; ++i)
        m_pChapterTabs[i] = m_pSubChapterTabs[i] = nullptr;
    m_pBack = m_pTo = m_pExit = nullptr;
    m_pBackWidget = m_pToWidget = m_pExitWidget = m_pPopup = m_pMask = nullptr;
    m_pChapterSprite = m_pMaskSprite = nullptr;
}

void CBaseDocInterface::Draw()
{
    // The widgets are drawn first, so the card list lies over the popup and the page.
    CSelfInitInterface::Draw();
    if (m_pCardList)
        m_pCardList->OnPaint();
}

void CBaseDocInterface::PreRefresh()
{
    CSelfInitInterface::PreRefresh();
    // Only the content of the list is released; the object stays, and Refresh creates its content
    // again.
    if (m_pCardList)
        m_pCardList->Destroy();
}

void CBaseDocInterface::Refresh()
{
    CSelfInitInterface::Refresh();
    if (!m_pCardList)
        return;
    // Empty until a sub-chapter tab is clicked again; in the font it was
    // created with.
    CLinkTextItem::SetColorKey(kLinkColorKey);
    m_pCardList->Create("List", "", kCardListFont, 0.0f, 0.0f, 0.18f, 0.5f);
}

// ---------------------------------------------------------------- per frame

void CBaseDocInterface::Update(u32 timeMs)
{
    CSelfInitInterface::Update(timeMs);
    CCore* core = CCore::GetInstance();
    UpdateAmbianceSounds(core);

    if (m_OpenRequest)
    {
        // With no current chapter, DisplayCard sees the card's chapter as a change and starts the
        // slide, even when the same chapter was open before.
        m_CurChapter = m_CurSubChapter = -1;
        m_OpenRequest = 0;
        u32 type = 0;
        CScriptValue value{};
        const bool read = core->m_ScriptManager.GetValueWithName("nBaseDocCard", &type, &value);
        // -1 stands for no card. A script value of 12 opens card 12 and is written back unchanged;
        // a missing variable, a value of another type or -1 opens kFirstCard, and that number is
        // written back for the scripts to read.
        float card = read && type == 1 ? value.number : -1.0f;
        if (card != -1.0f)
            DisplayCard(static_cast<u32>(TruncateToInt32(card)), true);
        else
        {
            DisplayCard(kFirstCard, true);
            card = static_cast<float>(kFirstCard);
        }
        core->m_ScriptManager.SetValueWithName("nBaseDocCard", 1, &card);
    }

    // Its link clicks post "Goto".
    if (m_pCardList)
        m_pCardList->Update(timeMs);

    // The request stays set until the next widget event, so this block runs again each frame; the
    // test of m_Y keeps a popup that is already hidden from being moved again.
    if (m_ListCloseRequest)
    {
        if (m_pCardList)
            m_pCardList->SetVisible(false);
        if (m_pPopup && m_pPopup->m_Y != kPopupHidden && m_PopupTab >= 0 && m_PopupTab < kTabs)
            MovePopup(kTabX[m_PopupTab], kPopupHidden);
    }

    // Zero means that no frame has been timed yet: the first one counts as 0 ms instead of the
    // whole clock value.
    if (m_LastUpdate == 0)
        m_LastUpdate = timeMs;
    // The unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to
    // 0x10 it gives 32.
    const i32 elapsed = static_cast<i32>(timeMs - m_LastUpdate);
    if (m_SlideRemaining > 0)
    {
        // The place comes from the time used up before this frame. With frames of 100 ms the bar
        // stands at 0, 100 and 200 times kSlideRate, and the fourth frame falls through to the end
        // step below. Code added after this block does not run during a slide.
        if (m_pSubChaptersBar)
            m_pSubChaptersBar->m_Y = static_cast<float>(kSlideTime - m_SlideRemaining) * kSlideRate;
        m_SlideRemaining -= elapsed;
        // The frame's time is kept during the slide too: each frame takes
        // off only its own time, so that the slide lasts 300 ms at any
        // frame rate.
        m_LastUpdate = timeMs;
        return;
    }
    // Runs once for each slide, as m_SlideDone is set here and cleared only by a new start. The
    // popup becomes visible again at the hidden height that BuildSubChapterTabs gave it, so
    // nothing jumps onto the page.
    if (!m_SlideDone)
    {
        m_SlideRemaining = 0;
        m_SlideDone = 1;
        if (m_pSubChaptersBar)
        {
            m_pSubChaptersBar->m_Anchor = kBarRest;
            m_pSubChaptersBar->SetEnable(true);
        }
        if (m_pPopup)
            m_pPopup->SetShow(true);
    }
    m_LastUpdate = timeMs;
}

void CBaseDocInterface::OnWidgetEvent(CWidget* widget, int code, std::intptr_t param)
{
    (void)param;
    // Cleared before the tests, so an event with no widget or with another code also cancels a
    // close that is still pending.
    m_ListCloseRequest = 0;
    if (!widget || (code != 1 && code != 3))
        return;
    // Code 1 only previews a tab: it changes frames, list and popup but neither m_CurChapter nor
    // m_CurSubChapter. Code 3 is the click that selects.
    const i32 sub = FindSubChapterIndex(widget);
    const i32 chapter = FindChapterIndex(widget);
    if (code == 1)
    {
        if (sub != -1)
        {
            // Frame 0 of the bar's sprite marks no tab, so tab 2 is shown by frame 3.
            ShowFrame(m_pSubChapterSprite, sub + 1);
            if (m_pCardList)
                m_pCardList->SetVisible(false);
            MovePopup(kTabX[sub], kPopupHidden);
            if (m_pPopup)
                m_pPopup->SetShow(true);
            m_PopupTab = sub;
        }
        else if (chapter != -1)
        {
            ShowFrame(m_pChapterSprite, chapter + 1);
            if (m_pCardList)
                m_pCardList->SetVisible(false);
        }
        else
        {
            // The widget is no tab: the frames go back to the selected tabs, and a hidden popup
            // returns to the selected sub-chapter's column.
            ShowCurrentTabs();
            if (m_pPopup && m_pPopup->m_Y == kPopupHidden && m_CurSubChapter >= 0 && m_CurSubChapter < kTabs)
                MovePopup(kTabX[m_CurSubChapter], kPopupHidden);
        }
        return;
    }
    if (sub != -1)
    {
        if (sub != m_CurSubChapter && m_CurSubChapter != -1)
            ResetSubChapterColours();
        m_CurSubChapter = sub;
        // Must come before MovePopup: it measures the new list and stores the popup's height in
        // s_PopupHeight, which the next line reads.
        ShowSubChapterCards();
        MovePopup(kTabX[sub], s_PopupHeight);
        SetLabelColor(m_pSubChapterTabs[sub], kSelectedColor);
    }
    else if (chapter != -1)
    {
        if (chapter != m_CurChapter)
        {
            // Both indices are set before the tabs are built, because BuildSubChapterTabs reads
            // the chapter for the names and the sub-chapter for the popup's column. A click on the
            // chapter already open skips all this and keeps its sub-chapter.
            m_CurChapter = chapter;
            m_CurSubChapter = 0;
            BuildSubChapterTabs();
            StartSubChapterSlide();
        }
        // Coloured last, since BuildSubChapterTabs puts every chapter tab back to the plain
        // colour.
        SetLabelColor(m_pChapterTabs[chapter], kSelectedColor);
    }
    else
        // The list hides at the next update, after it has handled the click:
        // a click on a card both posts "Goto" and closes the list.
        m_ListCloseRequest = 1;
}

// ---------------------------------------------------------------- tabs

i32 CBaseDocInterface::FindChapterIndex(const CWidget* widget) const
{
    // The test of widget matters once Destroy has cleared the tabs: a null widget would otherwise
    // match the first null entry.
    for (int i = 0; i < kTabs; ++i)
        if (widget && m_pChapterTabs[i] == widget)
            return i;
    return -1;
}

int CBaseDocInterface::SubChapterCount() const
{
    if (m_CurChapter < 0 || m_CurChapter >= kTabs)
        return 0;
    const CDataBase& base = CCore::GetInstance()->m_DataBase;
    const std::vector<u32>& chapters = base.GetChapterOrder();
    if (static_cast<std::size_t>(m_CurChapter) >= chapters.size())
        return 0;
    const auto found = base.GetChapters().find(chapters[static_cast<std::size_t>(m_CurChapter)]);
    const int held = found == base.GetChapters().end() ? 0 : static_cast<int>(found->second.m_SubChapterOrder.size());
    // The smallest of three limits: a count of 4 in the class's table with 3 sub-chapters in the
    // database gives at most 3. The result is thus a valid bound for m_pSubChapterTabs and for the
    // database's order list.
    return std::min({m_SubChapterCounts[m_CurChapter], held, kTabs});
}

i32 CBaseDocInterface::FindSubChapterIndex(const CWidget* widget) const
{
    if (!widget)
        return -1;
    // Tabs past the count are blank and are not searched, so a click on one ends in OnWidgetEvent
    // like a click outside the tabs and closes the list.
    for (int i = 0; i < SubChapterCount(); ++i)
        if (m_pSubChapterTabs[i] == widget)
            return i;
    return -1;
}

void CBaseDocInterface::BuildSubChapterTabs()
{
    if (m_CurChapter < 0 || m_CurChapter >= kTabs)
        return;
    CDataBase& base = CCore::GetInstance()->m_DataBase;
    const i32 tab = m_CurSubChapter >= 0 && m_CurSubChapter < kTabs ? m_CurSubChapter : 0;
    MovePopup(kTabX[tab], kPopupHidden);
    if (m_pPopup)
        m_pPopup->SetShow(false);
    const std::vector<u32>& chapters = base.GetChapterOrder();
    const auto index = static_cast<std::size_t>(m_CurChapter);
    const int count = SubChapterCount();
    // Goes through all the tabs, not only those in use, so that names left from a chapter with
    // more sub-chapters are blanked.
    for (int j = 0; j < kTabs; ++j)
    {
        CTxtItem* label = Label(m_pSubChapterTabs[j]);
        if (!label)
            continue;
        const char* name = "";
        if (j < count)
        {
            // The index needs no check of its own here: SubChapterCount gives 0 for a chapter
            // outside the database's order, so j < count already proves that chapters[index]
            // exists.
            const i32 handle = base.GetSubChapterHandle(static_cast<u32>(m_CurChapter), static_cast<u32>(j));
            const char* found =
                handle == -1 ? nullptr : base.GetSubChapterName(chapters[index], static_cast<u32>(handle));
            name = found ? found : "";
        }
        // The label is rebuilt in place, so the widget keeps its item. It also returns to the
        // plain colour; a caller that wants a tab marked must colour it after this method.
        label->Destroy();
        label->Create(name, name, kTabFont, &kLabelColor, 0.0f, 0.0f, kCentred, kCentred, 0.2f, 0.082f);
    }
    ResetChapterColours();
}

void CBaseDocInterface::StartSubChapterSlide()
{
    if (m_pSubChaptersBar)
    {
        m_pSubChaptersBar->m_Anchor = 0;
        m_pSubChaptersBar->SetEnable(false);
    }
    // The full time is set even when a slide is under way, so a second chapter chosen in the
    // middle starts the movement over. Clearing m_SlideDone makes Update run its end step again.
    m_SlideRemaining = kSlideTime;
    m_SlideDone = 0;
    HideCardList();
    ShowFrame(m_pSubChapterSprite, 0);
    if (m_pPopup)
        m_pPopup->SetShow(false);
}

void CBaseDocInterface::ShowSubChapterCards()
{
    // This test and the lookups below come before the list is touched, so a sub-chapter without a
    // card text leaves the list as it was.
    if (!m_pCardList || m_CurSubChapter < 0 || m_CurSubChapter >= SubChapterCount())
        return;
    CDataBase& base = CCore::GetInstance()->m_DataBase;
    const std::vector<u32>& chapters = base.GetChapterOrder();
    if (static_cast<std::size_t>(m_CurChapter) >= chapters.size())
        return;
    const i32 sub =
        base.GetSubChapterHandle(static_cast<u32>(m_CurChapter), static_cast<u32>(m_CurSubChapter));
    std::string text;
    if (sub == -1 || !base.BuildCardLinkText(chapters[static_cast<std::size_t>(m_CurChapter)],
                                             static_cast<u32>(sub), text))
        return;
    const i32 tab = m_CurSubChapter < kTabs ? m_CurSubChapter : 0;
    m_pCardList->SetPosition(kTabX[tab] + 0.014f, 0.15f);
    m_pCardList->SetVisible(true);
    m_pCardList->SetEnable(true);
    m_pCardList->SetSize(0.18f, -1.0f);
    // The colour key is set on the class, not on one item, so it is set again right before each
    // link text is built: another user of the class may have left its own.
    CLinkTextItem::SetColorKey(kLinkColorKey);
    m_pCardList->SetTextFit(text.c_str());
    // Read only after SetTextFit, because SetSize passed -1 as the height and the text decides the
    // real one.
    s_PopupHeight = m_pCardList->GetHeight() - kPopupRaise;
}

void CBaseDocInterface::ResetChapterColours()
{
    for (CWidget* tab : m_pChapterTabs)
        SetLabelColor(tab, kLabelColor);
}

void CBaseDocInterface::ResetSubChapterColours()
{
    // Counts the sub-chapters of m_CurChapter, so a caller that changes the chapter must also have
    // the tabs built for it, or some of the old ones would keep their colour.
    for (int j = 0; j < SubChapterCount(); ++j)
        SetLabelColor(m_pSubChapterTabs[j], kLabelColor);
}

void CBaseDocInterface::ShowFrame(CSprItem* sprite, i32 frame)
{
    // A frame the sprite does not have is ignored and the present one stays, so callers may pass
    // an index without knowing how many frames were loaded.
    if (sprite && frame >= 0 && frame < sprite->m_FrameCount)
        sprite->m_CurrentFrame = frame;
}

void CBaseDocInterface::ShowCurrentTabs()
{
    // With no sub-chapter the index is -1 and frame 0 is shown, the one that marks no tab.
    ShowFrame(m_pSubChapterSprite, m_CurSubChapter + 1);
    if (m_CurChapter < kTabs)
        ShowFrame(m_pChapterSprite, m_CurChapter + 1);
}

void CBaseDocInterface::MovePopup(float x, float y)
{
    if (m_pPopup)
        m_pPopup->SetPosition(x, y);
}

void CBaseDocInterface::HideCardList()
{
    if (!m_pCardList)
        return;
    // Both flags go off here, while the previews in OnWidgetEvent only make the list invisible.
    // ShowSubChapterCards turns both on again.
    m_pCardList->SetVisible(false);
    m_pCardList->SetEnable(false);
}

// ---------------------------------------------------------------- cards

std::string CBaseDocInterface::HistoryTitle(u32 k)
{
    // k counts from 1 like m_HistoryPosition. Zero and a number past the end give an empty title,
    // so the subtraction below cannot wrap.
    if (k < 1 || k > m_History.size())
        return "";
    const CDataBaseCard* card = CCore::GetInstance()->m_DataBase.GetCardByHandle(m_History[k - 1]);
    return card ? Text(card->m_TitleId) : "";
}

void CBaseDocInterface::DisplayCard(u32 card, bool record)
{
    CCore* core = CCore::GetInstance();
    CDataBase& base = core->m_DataBase;
    // Looked up first: a handle of no card leaves the page and the history
    // as they are.
    const CDataBaseCard* found = base.GetCardByHandle(card);
    if (!found)
    {
        DebugTrace("Erreur( CBaseDocInterface \\ DisplayCard ) : la fiche %d n'existe pas !",
                   static_cast<i32>(card));
        return;
    }
    // A copy, so that the card's fields stay the same through the database calls made below.
    const CDataBaseCard shown = *found;

    // Entries beyond the position are cards the user went back from. With record false this is the
    // final answer, since GetBack and GoTo have already moved the position.
    bool forward = m_HistoryPosition < m_History.size();
    if (record)
    {
        if (m_HistoryPosition != m_History.size())
        {
            // A new card drops the entries ahead of it: with cards 5, 8, 9 and position 2,
            // recording 4 leaves 5, 8, 4 and position 3, and there is nothing to go forward to.
            m_History.resize(m_HistoryPosition);
            forward = false;
        }
        m_History.push_back(card);
        ++m_HistoryPosition;
    }
    const bool back = m_HistoryPosition > 1;
    if (m_pTo)
        m_pTo->SetEnable(forward);
    if (m_pBack)
        m_pBack->SetEnable(back);

    auto hint = [this](CWidget* widget, bool on, u32 textId, u32 entry)
    {
        if (!widget)
            return;
        if (!on)
        {
            widget->SetText("");
            return;
        }
        // "%s: %s" of the text and the card's title.
        widget->SetText(std::string(Text(textId)) + ": " + HistoryTitle(entry));
    };
    // The neighbours of the card shown, counted from 1: at position 2 of 3, To names entry 3 and
    // Back names entry 1.
    hint(m_pToWidget, forward, kForwardHint, m_HistoryPosition + 1);
    hint(m_pBackWidget, back, kBackHint, m_HistoryPosition - 1);

    const i32 chapter = base.GetChapterIndexByHandle(shown.m_ChapterHandle);
    // Compared before m_CurChapter is overwritten. A card of the same chapter gets its tabs
    // rebuilt without the bar sliding in again.
    const bool changed = chapter != m_CurChapter;
    m_CurChapter = chapter;
    m_CurSubChapter = base.GetSubChapterIndexByHandle(shown.m_ChapterHandle, shown.m_SubChapterHandle);
    BuildSubChapterTabs();
    if (changed)
        StartSubChapterSlide();
    // After StartSubChapterSlide, which sets the sub-chapter sprite to frame 0 and would wipe out
    // the mark of the current tab.
    ShowCurrentTabs();

    auto* text = m_pText ? dynamic_cast<CLinkTextItem*>(m_pText->GetItem()) : nullptr;
    if (text)
    {
        text->Destroy();
        CLinkTextItem::SetColorKey(kLinkColorKey);
        text->Create("CardText", Text(shown.m_TextId), kCardTextFont, 0.0f, 0.0f, m_pText->m_W, m_pText->m_H);
    }

    SetLabelText(m_pTitle, Text(shown.m_TitleId));

    if (m_pPicture)
    {
        CItem* old = m_pPicture->GetItem();
        // The widget lets go of the old picture before it is deleted, so it never holds a dead
        // item. A card without a picture file leaves the widget empty.
        m_pPicture->SetItem(nullptr);
        delete old;
        if (!shown.m_PictureFile.empty())
        {
            auto* picture = new CJpegItem();
            picture->Create("CardPicture", shown.m_PictureFile.c_str(), &core->m_Window, 0.0f, 0.0f);
            m_pPicture->SetItem(picture);
        }
    }
    const bool pictured = !shown.m_PictureFile.empty();
    // Without a picture both captions are blanked, whatever ids the card has, so those of the
    // previous card do not stay on the page.
    SetLabelText(m_pLegend, pictured ? Text(shown.m_LegendId) : "");
    SetLabelText(m_pCopyright, pictured ? Text(shown.m_CopyrightId) : "");

    // A card may be opened from the list itself, so the list and the popup are put away; the popup
    // keeps its column and only its height changes.
    HideCardList();
    if (m_pPopup)
        MovePopup(m_pPopup->m_X, kPopupHidden);
    if (text)
        text->SetVisible(true);

    // The colours come last because BuildSubChapterTabs has reset them. A chapter that is -1 or
    // beyond the last tab leaves every tab plain.
    ResetChapterColours();
    ResetSubChapterColours();
    if (m_CurChapter >= 0 && m_CurChapter < kTabs)
    {
        SetLabelColor(m_pChapterTabs[m_CurChapter], kSelectedColor);
        if (m_CurSubChapter >= 0 && m_CurSubChapter < SubChapterCount())
            SetLabelColor(m_pSubChapterTabs[m_CurSubChapter], kSelectedColor);
    }
}

void CBaseDocInterface::GetBack()
{
    if (m_HistoryPosition < 2)
        return;
    // The position moves before DisplayCard, which works out the buttons and their hints from it.
    // With record false the entries stay, so GoTo can return: from position 3 of 3 this shows
    // entry 2 and leaves entry 3 ahead.
    --m_HistoryPosition;
    DisplayCard(m_History[m_HistoryPosition - 1], false);
}

void CBaseDocInterface::GoTo()
{
    // At the newest entry the position equals the size, and there is nothing ahead; an empty
    // history, 0 of 0, stops here too.
    if (m_HistoryPosition >= m_History.size())
        return;
    ++m_HistoryPosition;
    DisplayCard(m_History[m_HistoryPosition - 1], false);
}

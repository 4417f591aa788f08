// The encyclopedia screen: its layout, the first card, the chapter and
// sub-chapter tabs with the bar's slide, the card list, the card page and
// the history with its Back and forward buttons.
#include "ScreenTestUtil.h"
#include "core/Spr.h"
#include "game/BaseDocInterface.h"
#include "host/SpriteFiles.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/LinkTextItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"

#include <algorithm>
#include <memory>

namespace
{
constexpr i32 kCounts[5] = {4, 3, 3, 5, 4}; // sub-chapters of each chapter
constexpr u32 kNormal = 0xFF0A0A0A;
constexpr u32 kSelected = 0xFFC80000;

// Chapter c (0 to 4) has handle 11 + c and name text 1 + c; its sub-chapter
// j has handle 100 (c + 1) + j and name text 100 + 10 c + j.
u32 Chapter(int c)
{
    return static_cast<u32>(11 + c);
}
u32 Sub(int c, int j)
{
    return static_cast<u32>(100 * (c + 1) + j);
}
std::string SubName(int c, int j)
{
    return "Sub " + std::to_string(c) + "." + std::to_string(j);
}

class BaseDocTest : public GameScreenTest
{
protected:
    void SetUp() override
    {
        GameScreenTest::SetUp();
        app->m_TextureFormat = app->m_ScreenFormat;
        InitializeSprLib();
        // The chapter tabs' sprite highlights each tab; the sub-chapter
        // tabs' has a single frame.
        SpriteFile("SPR/I_BD_Cartouche_Titre.SPR", 6);
        SpriteFile("SPR/I_BD_Cartouche_Ss_Titre.SPR", 1);
        std::map<u32, std::string> texts = {{206, "Next"}, {207, "Previous"}, {1579, "The text of card 35"}};
        for (int c = 0; c < 5; ++c)
        {
            texts[static_cast<u32>(1 + c)] = "Chapter " + std::to_string(c);
            for (int j = 0; j < kCounts[c]; ++j)
                texts[static_cast<u32>(100 + 10 * c + j)] = SubName(c, j);
        }
        for (u32 card : {12u, 13u, 35u, 40u, 41u, 50u})
            texts[2000 + card] = "Title " + std::to_string(card);
        texts[3001] = "Legend";
        texts[3002] = "Copyright";
        SetTexts(texts);
        for (int c = 0; c < 5; ++c)
        {
            ASSERT_TRUE(db().AddChapter(Chapter(c), static_cast<u32>(1 + c)));
            for (int j = 0; j < kCounts[c]; ++j)
                ASSERT_TRUE(db().AddSubChapter(Chapter(c), Sub(c, j), static_cast<u32>(100 + 10 * c + j)));
        }
        AddCard(35, 0, 0, 1579, "Jpg\\Card35.jpg");
        AddCard(12, 0, 1);
        AddCard(40, 3, 2);
        AddCard(41, 3, 0);
        AddCard(50, 1, 0);
        WriteInterfaceScript("BaseDocInterface.scp", "BASEDOCINTERFACE");
        host.system.milliseconds = 1000;
    }
    void TearDown() override
    {
        Close();
        ReleaseSprLib();
        CSprItem::ClearSharedSprites();
        GameScreenTest::TearDown();
    }
    void SpriteFile(const std::string& name, u32 frames)
    {
        std::vector<sprite_files::Picture> pictures;
        for (u32 i = 0; i < frames; ++i)
            pictures.push_back(sprite_files::Solid(40, 20, 0xFF102030 + i));
        WriteData(name, sprite_files::Sprite(pictures));
    }
    void AddCard(u32 handle, int c, int j, u32 text = 0, const char* picture = "")
    {
        const CDataBaseCard card = Card(Chapter(c), Sub(c, j), 2000 + handle, text, picture,
                                        picture[0] ? 3001 : 0, picture[0] ? 3002 : 0);
        ASSERT_TRUE(db().AddCard(handle, &card));
    }
    // Made and current as the module makes it, before its first update.
    void Open()
    {
        doc = std::make_unique<CBaseDocInterface>(1024, 768);
        ASSERT_TRUE(doc->Create("scp\\BaseDocInterface.scp"));
        app->SetInterface(doc.get());
    }
    // Opened on that card, its first slide over.
    void OpenOn(u32 card)
    {
        Run("nBaseDocCard = " + std::to_string(card));
        Open();
        Frame(0);
        Frame(500);
        Frame(500);
        ASSERT_TRUE(doc->m_SlideDone);
    }
    void Close()
    {
        if (app->m_CurrentInterface == doc.get())
            app->m_CurrentInterface = nullptr;
        doc.reset();
    }
    // One frame, that many milliseconds after the last one.
    void Frame(u32 ms)
    {
        host.system.milliseconds += ms;
        doc->Update(host.system.milliseconds);
    }
    static std::string LabelText(const CWidget* widget)
    {
        const auto* label = dynamic_cast<const CTxtItem*>(widget->GetItem());
        return label ? label->GetText() : "(none)";
    }
    static u32 LabelColor(const CWidget* widget)
    {
        return dynamic_cast<const CTxtItem*>(widget->GetItem())->m_Color;
    }
    std::vector<std::string> SubTabs() const
    {
        std::vector<std::string> names;
        for (const CWidget* tab : doc->m_pSubChapterTabs)
            names.push_back(LabelText(tab));
        return names;
    }
    std::string Title() const { return LabelText(doc->m_pTitle); }
    CLinkTextItem* CardText() const { return dynamic_cast<CLinkTextItem*>(doc->m_pText->GetItem()); }
    std::vector<u32> ListHandles() const
    {
        std::vector<u32> handles;
        for (const CLinkEntry& e : doc->m_pCardList->GetEntries())
            handles.push_back(e.handle);
        return handles;
    }

    std::unique_ptr<CBaseDocInterface> doc;
};

TEST_F(BaseDocTest, TheScreenIsLaidOutOnTheDesignScreen)
{
    Open();
    CWidgetContainer* root = doc->GetRoot();
    ASSERT_EQ(root->m_Children.size(), 1u);
    auto* page = dynamic_cast<CWidgetContainer*>(root->m_Children.front());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetName(), "Root2");
    ASSERT_NE(page->GetItem(), nullptr);
    EXPECT_EQ(page->GetItem()->GetKind(), kItemJpeg);
    std::vector<std::string> names;
    for (const CWidget* w : page->m_Children)
        names.push_back(w->GetName());
    // The mask after the picture, the chapter bar after the sub-chapter bar:
    // each is drawn over the one before.
    EXPECT_EQ(names, (std::vector<std::string>{"TitreFiche", "TexteFiche", "ImageFiche", "MasqueImage",
                                               "CopyrightImage", "LegendeImage", "Popup", "SubChaptersBar",
                                               "ChaptersBar", "Exit", "WBack", "WTo"}));
    EXPECT_FLOAT_EQ(doc->m_pTitle->m_X, 0.0751953125f);
    EXPECT_FLOAT_EQ(doc->m_pTitle->m_Y, 0.2513020833f);
    EXPECT_FALSE(doc->m_pMask->m_Enabled);
    EXPECT_TRUE(doc->m_pMask->m_Shown);
    EXPECT_FALSE(doc->m_pPopup->m_Shown);
    EXPECT_FALSE(doc->m_pSubChaptersBar->m_Enabled);
    EXPECT_EQ(doc->m_pExitWidget->m_TextId, 189);
    EXPECT_FALSE(doc->m_pBack->m_Enabled);
    EXPECT_FALSE(doc->m_pTo->m_Enabled);
    EXPECT_EQ(doc->m_pBack->GetScript(), doc->m_ScriptHandle);
    EXPECT_EQ(doc->m_pBack->m_Owner, reinterpret_cast<std::uintptr_t>(doc.get()));

    // The chapter names in database order on their tabs.
    for (int c = 0; c < 5; ++c)
    {
        EXPECT_EQ(doc->m_pChapterTabs[c]->GetName(), "Chap" + std::to_string(c + 1));
        EXPECT_EQ(LabelText(doc->m_pChapterTabs[c]), "Chapter " + std::to_string(c));
        EXPECT_EQ(LabelColor(doc->m_pChapterTabs[c]), kNormal);
        EXPECT_EQ(doc->m_pSubChapterTabs[c]->GetName(), "SCWidget" + std::to_string(c));
    }

    // The card text waits for its card, hidden, with its colours.
    CLinkTextItem* text = CardText();
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->m_Visible);
    EXPECT_EQ(text->m_ColorNormal, 0xFFFFC05Cu);
    EXPECT_EQ(text->m_ColorInactive, 0xFFFF0000u);
    EXPECT_EQ(text->m_Owner, reinterpret_cast<std::uintptr_t>(doc.get()));

    // The card list belongs to no widget.
    ASSERT_NE(doc->m_pCardList, nullptr);
    EXPECT_EQ(page->FindWidget("List"), nullptr);
    EXPECT_EQ(doc->m_pCardList->GetName(), "List");
    EXPECT_EQ(doc->m_pCardList->m_Font, 6u);
    EXPECT_EQ(doc->m_pCardList->m_ColorNormal, 0xFF0A0A0Au);
    EXPECT_EQ(doc->m_pCardList->m_ColorHovered, 0xFFC80000u);
    EXPECT_FALSE(doc->m_pCardList->m_Visible);
    EXPECT_FALSE(doc->m_pCardList->m_Enabled);
    EXPECT_EQ(CLinkTextItem::GetColorKey(), 0x001C544Eu);
    EXPECT_TRUE(app->m_CursorState.m_Visible);
}

TEST_F(BaseDocTest, TheMenuCursorIsHeldWhenTheRunTimeSpriteExists)
{
    ASSERT_TRUE(app->AllocTabCursor());
    auto* cursor = new CSprItem();
    cursor->CreateBase("spr\\c_menu.spr", 0, 0, 0, 0);
    ASSERT_TRUE(app->AddItem(cursor));
    Open();
    EXPECT_EQ(app->m_CurrentCursor, kHeldObjectCursor);
    EXPECT_EQ(app->GetCurCursorSprite(), cursor);
    Close();
    // Without it, the default cursor.
    app->DestroyItem(cursor);
    Open();
    EXPECT_EQ(app->m_CurrentCursor, kDefaultCursor);
}

TEST_F(BaseDocTest, TheFirstCardIsTheOneTheGlobalNames)
{
    struct Case
    {
        const char* global; // Lua value of nBaseDocCard
        u32 shown;
        const char* after;
    };
    const Case cases[] = {
        {"-1", 35, "35"},
        {"nil", 35, "35"},
        {"'twelve'", 35, "35"},
        {"12.5", 12, "12.5"}, // truncated to the card, the value kept
    };
    for (const Case& c : cases)
    {
        Run(std::string("nBaseDocCard = ") + c.global);
        Open();
        EXPECT_EQ(doc->m_CurChapter, -1);
        Frame(0);
        EXPECT_EQ(doc->m_History, std::vector<u32>{c.shown}) << c.global;
        EXPECT_EQ(Title(), "Title " + std::to_string(c.shown)) << c.global;
        EXPECT_EQ(Global("nBaseDocCard"), c.after) << c.global;
        // Only the first update opens a card.
        Frame(20);
        EXPECT_EQ(doc->m_History.size(), 1u);
        Close();
    }
}

// An encyclopedia of fewer than five chapters, and of fewer sub-chapters
// than the screen's tabs, opens, shows its cards and moves between them
// without a trace of the database: the tabs past its chapters and
// sub-chapters stay empty, ask it for nothing and take no click.
TEST_F(BaseDocTest, AnEncyclopediaOfTwoChaptersOpensWithoutATrace)
{
    db().Clear();
    const int subChapters[2] = {2, 1};
    for (int c = 0; c < 2; ++c)
    {
        ASSERT_TRUE(db().AddChapter(Chapter(c), static_cast<u32>(1 + c)));
        for (int j = 0; j < subChapters[c]; ++j)
            ASSERT_TRUE(db().AddSubChapter(Chapter(c), Sub(c, j), static_cast<u32>(100 + 10 * c + j)));
    }
    AddCard(35, 0, 0, 1579, "Jpg\\Card35.jpg");
    AddCard(50, 1, 0);
    host.system.debugCalls.clear();
    for (int round = 0; round < 2; ++round)
    {
        OpenOn(35);
        EXPECT_EQ(Title(), "Title 35");
        EXPECT_EQ(LabelText(doc->m_pChapterTabs[0]), "Chapter 0");
        EXPECT_EQ(LabelText(doc->m_pChapterTabs[1]), "Chapter 1");
        for (int i = 2; i < 5; ++i)
            EXPECT_EQ(LabelText(doc->m_pChapterTabs[i]), " ") << i;
        EXPECT_EQ(SubTabs(), (std::vector<std::string>{SubName(0, 0), SubName(0, 1), " ", " ", " "}));
        // A click on the third sub-chapter tab, which stands for none.
        doc->OnWidgetEvent(doc->m_pSubChapterTabs[2], 3, 1);
        doc->OnWidgetEvent(doc->m_pSubChapterTabs[1], 3, 1);
        EXPECT_EQ(doc->m_CurSubChapter, 1);
        doc->DisplayCard(50, true);
        Frame(500);
        Frame(500);
        EXPECT_EQ(Title(), "Title 50");
        EXPECT_EQ(SubTabs(), (std::vector<std::string>{SubName(1, 0), " ", " ", " ", " "}));
        Close();
    }
    EXPECT_EQ(Traced("CDataBase"), 0) << host.system.DebugText();
}

TEST_F(BaseDocTest, TheCardPageShowsTextPictureLegendAndCopyright)
{
    OpenOn(35);
    CLinkTextItem* text = CardText();
    EXPECT_EQ(text->GetName(), "CardText");
    // Text 1579 comes from the text table like every other.
    EXPECT_EQ(text->m_Markup, "The text of card 35");
    EXPECT_EQ(text->m_Font, 4u);
    EXPECT_TRUE(text->m_Visible);
    EXPECT_FLOAT_EQ(text->m_Width, 410.0f / 1024);
    auto* picture = dynamic_cast<CJpegItem*>(doc->m_pPicture->GetItem());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->m_File, "Jpg\\Card35.jpg");
    EXPECT_EQ(LabelText(doc->m_pLegend), "Legend");
    EXPECT_EQ(LabelText(doc->m_pCopyright), "Copyright");
    // The highlighted tabs: chapter 0 and its sub-chapter 0.
    EXPECT_EQ(LabelColor(doc->m_pChapterTabs[0]), kSelected);
    EXPECT_EQ(LabelColor(doc->m_pSubChapterTabs[0]), kSelected);
    EXPECT_EQ(doc->m_pChapterSprite->m_CurrentFrame, 1);

    // A card without picture shows none, and no legend or copyright.
    doc->DisplayCard(12, true);
    EXPECT_EQ(doc->m_pPicture->GetItem(), nullptr);
    EXPECT_EQ(LabelText(doc->m_pLegend), " ");
    EXPECT_EQ(LabelText(doc->m_pCopyright), " ");
    EXPECT_EQ(Title(), "Title 12");
    EXPECT_EQ(LabelColor(doc->m_pSubChapterTabs[0]), kNormal);
    EXPECT_EQ(LabelColor(doc->m_pSubChapterTabs[1]), kSelected);
}

TEST_F(BaseDocTest, AChapterClickSlidesItsSubChaptersOutIn300ms)
{
    OpenOn(35);
    EXPECT_EQ(doc->m_pSubChaptersBar->m_Anchor, 8);
    struct Case
    {
        int chapter;
        std::vector<std::string> tabs;
    };
    const Case cases[] = {
        {3, {SubName(3, 0), SubName(3, 1), SubName(3, 2), SubName(3, 3), SubName(3, 4)}},
        {1, {SubName(1, 0), SubName(1, 1), SubName(1, 2), " ", " "}},
    };
    for (const Case& c : cases)
    {
        doc->OnWidgetEvent(doc->m_pChapterTabs[c.chapter], 3, 1);
        EXPECT_EQ(doc->m_CurChapter, c.chapter);
        EXPECT_EQ(doc->m_CurSubChapter, 0);
        EXPECT_EQ(SubTabs(), c.tabs) << c.chapter;
        EXPECT_EQ(LabelColor(doc->m_pChapterTabs[c.chapter]), kSelected);
        EXPECT_EQ(LabelColor(doc->m_pChapterTabs[0]), kNormal);
        // The bar leaves its rest and slides down, each frame by its own
        // time, until 300 ms are over; it rests at the next frame.
        EXPECT_EQ(doc->m_pSubChaptersBar->m_Anchor, 0);
        EXPECT_FALSE(doc->m_pSubChaptersBar->m_Enabled);
        EXPECT_FALSE(doc->m_pPopup->m_Shown);
        for (int ms = 0; ms < 300; ms += 60)
        {
            Frame(60);
            EXPECT_FLOAT_EQ(doc->m_pSubChaptersBar->m_Y, static_cast<float>(ms) / 5120) << ms;
            EXPECT_EQ(doc->m_SlideRemaining, 300 - ms - 60);
            EXPECT_EQ(doc->m_pSubChaptersBar->m_Anchor, 0);
            EXPECT_FALSE(doc->m_pSubChaptersBar->m_Enabled);
        }
        Frame(60);
        EXPECT_EQ(doc->m_pSubChaptersBar->m_Anchor, 8);
        EXPECT_TRUE(doc->m_pSubChaptersBar->m_Enabled);
        EXPECT_TRUE(doc->m_pPopup->m_Shown);
        EXPECT_TRUE(doc->m_SlideDone);
    }
    // A click on the current chapter does not slide again.
    doc->OnWidgetEvent(doc->m_pChapterTabs[1], 3, 1);
    EXPECT_TRUE(doc->m_SlideDone);
}

TEST_F(BaseDocTest, ACardOfTheSameChapterDoesNotSlide)
{
    OpenOn(41);
    EXPECT_EQ(doc->m_CurChapter, 3);
    doc->DisplayCard(40, true);
    EXPECT_TRUE(doc->m_SlideDone);
    EXPECT_EQ(doc->m_pSubChaptersBar->m_Anchor, 8);
    EXPECT_EQ(doc->m_CurSubChapter, 2);
    EXPECT_EQ(LabelColor(doc->m_pSubChapterTabs[0]), kNormal);
    EXPECT_EQ(LabelColor(doc->m_pSubChapterTabs[2]), kSelected);
    // Another chapter's card moves both highlights and slides.
    doc->DisplayCard(50, true);
    EXPECT_FALSE(doc->m_SlideDone);
    EXPECT_EQ(doc->m_pSubChaptersBar->m_Anchor, 0);
    EXPECT_EQ(LabelColor(doc->m_pChapterTabs[3]), kNormal);
    EXPECT_EQ(LabelColor(doc->m_pChapterTabs[1]), kSelected);
    EXPECT_EQ(LabelColor(doc->m_pSubChapterTabs[0]), kSelected);
    EXPECT_EQ(doc->m_pChapterSprite->m_CurrentFrame, 2);
    // The sub-chapter sprite has one frame: none is set beyond it.
    EXPECT_EQ(doc->m_pSubChapterSprite->m_CurrentFrame, 0);
}

TEST_F(BaseDocTest, TheHistoryDropsTheCardsAheadWhenANewOneIsShown)
{
    OpenOn(12);                 // A
    doc->DisplayCard(40, true); // B
    doc->DisplayCard(50, true); // C
    doc->GetBack();
    EXPECT_EQ(Title(), "Title 40");
    // Back from C to B: the forward hint names C, the Back hint A.
    EXPECT_EQ(doc->m_pToWidget->m_Text, "Next: Title 50");
    EXPECT_EQ(doc->m_pBackWidget->m_Text, "Previous: Title 12");
    EXPECT_TRUE(doc->m_pTo->m_Enabled);
    doc->GetBack();
    EXPECT_EQ(Title(), "Title 12");
    EXPECT_FALSE(doc->m_pBack->m_Enabled);
    EXPECT_EQ(doc->m_pBackWidget->m_Text, "");
    doc->GetBack(); // nothing before A
    EXPECT_EQ(doc->m_HistoryPosition, 1u);
    doc->DisplayCard(35, true); // D
    EXPECT_EQ(doc->m_History, (std::vector<u32>{12, 35}));
    EXPECT_EQ(doc->m_HistoryPosition, 2u);
    EXPECT_TRUE(doc->m_pBack->m_Enabled);
    EXPECT_FALSE(doc->m_pTo->m_Enabled);
    EXPECT_EQ(doc->m_pToWidget->m_Text, "");
    EXPECT_FALSE(doc->m_pToWidget->m_HasText);
    EXPECT_EQ(doc->m_pBackWidget->m_Text, "Previous: Title 12");

    // GoTo at the end changes nothing; after Back it comes forward again.
    doc->GoTo();
    EXPECT_EQ(doc->m_HistoryPosition, 2u);
    EXPECT_EQ(Title(), "Title 35");
    doc->GetBack();
    doc->GoTo();
    EXPECT_EQ(doc->m_HistoryPosition, 2u);
    EXPECT_EQ(Title(), "Title 35");
    EXPECT_EQ(doc->m_History, (std::vector<u32>{12, 35}));
}

TEST_F(BaseDocTest, AHandleOfNoCardChangesNothing)
{
    OpenOn(12);
    doc->DisplayCard(40, true);
    doc->GetBack();
    const int before = Traced("n'existe pas");
    doc->DisplayCard(999, true);
    EXPECT_EQ(Traced("n'existe pas"), before + 1);
    EXPECT_EQ(doc->m_History, (std::vector<u32>{12, 40}));
    EXPECT_EQ(doc->m_HistoryPosition, 1u);
    EXPECT_EQ(Title(), "Title 12");
    EXPECT_TRUE(doc->m_pTo->m_Enabled);
    EXPECT_EQ(doc->m_CurChapter, 0);
    // Through the game command as well.
    Send("DisplayCard", "998");
    EXPECT_EQ(doc->m_History.size(), 2u);
}

TEST_F(BaseDocTest, ASubChapterClickOpensItsCardListUnderTheTab)
{
    OpenOn(35);
    db().EnableCard(12, 0);
    AddCard(13, 0, 1);
    doc->OnWidgetEvent(doc->m_pSubChapterTabs[1], 1, 0);
    EXPECT_TRUE(doc->m_pPopup->m_Shown);
    EXPECT_FLOAT_EQ(doc->m_pPopup->m_X, CBaseDocInterface::kTabX[1]);
    EXPECT_EQ(doc->m_PopupTab, 1);
    doc->OnWidgetEvent(doc->m_pSubChapterTabs[1], 3, 1);
    EXPECT_EQ(doc->m_CurSubChapter, 1);
    EXPECT_EQ(LabelColor(doc->m_pSubChapterTabs[0]), kNormal);
    EXPECT_EQ(LabelColor(doc->m_pSubChapterTabs[1]), kSelected);
    CLinkTextFitItem* list = doc->m_pCardList;
    EXPECT_TRUE(list->m_Visible);
    EXPECT_TRUE(list->m_Enabled);
    // The disabled card stands as plain text; the enabled one is a link.
    EXPECT_EQ(list->m_Markup, "Title 12\r\n@13[Title 13]\r\n");
    EXPECT_EQ(ListHandles(), std::vector<u32>{13});
    EXPECT_FLOAT_EQ(list->m_X, CBaseDocInterface::kTabX[1] + 0.014f);
    EXPECT_FLOAT_EQ(list->m_Y, 0.15f);
    // The list as high as its laid-out text; the pop-up under it.
    EXPECT_FLOAT_EQ(list->m_Height, static_cast<float>(list->m_LaidOutHeight) / 768);
    EXPECT_FLOAT_EQ(doc->m_pPopup->m_Y, list->m_Height - 0.2604167f);

    // Hovering another sub-chapter tab closes the list.
    doc->OnWidgetEvent(doc->m_pSubChapterTabs[2], 1, 0);
    EXPECT_FALSE(list->m_Visible);
    EXPECT_FLOAT_EQ(doc->m_pPopup->m_Y, CBaseDocInterface::kPopupHidden);
    // A chapter click opens no list.
    doc->OnWidgetEvent(doc->m_pChapterTabs[2], 3, 1);
    EXPECT_FALSE(list->m_Visible);
}

TEST_F(BaseDocTest, AClickOnACardInTheListPostsGotoAndClosesIt)
{
    OpenOn(35);
    AddCard(13, 0, 1);
    doc->OnWidgetEvent(doc->m_pSubChapterTabs[1], 3, 1);
    CLinkTextFitItem* list = doc->m_pCardList;
    ASSERT_EQ(list->GetEntries().size(), 2u);
    const CLinkEntry& second = list->GetEntries()[1];
    // The real mouse path: the press lands on the page, not on a tab.
    CursorX = static_cast<i32>(list->m_X * 1024 + 0.5f) + second.left + 1;
    CursorY = static_cast<i32>(list->m_Y * 768 + 0.5f) + second.top + 1;
    app->m_MouseButtons[0] = 1;
    app->m_MouseButtons[3] = 0;
    app->m_ScriptManager.m_ActionQueue.clear();
    Frame(20);
    ASSERT_EQ(app->m_ScriptManager.m_ActionQueue.size(), 1u);
    const ActionNotifyRecord& posted = app->m_ScriptManager.m_ActionQueue.front();
    EXPECT_EQ(posted.itemName, "List");
    EXPECT_EQ(posted.actionName, "Goto");
    EXPECT_EQ(posted.value2, 13);
    EXPECT_FALSE(list->m_Visible);
    EXPECT_TRUE(doc->m_ListCloseRequest);
    EXPECT_FLOAT_EQ(doc->m_pPopup->m_Y, CBaseDocInterface::kPopupHidden);
}

TEST_F(BaseDocTest, ARefreshRebuildsTheCardListEmptyInFont6)
{
    OpenOn(35);
    doc->OnWidgetEvent(doc->m_pSubChapterTabs[1], 3, 1);
    ASSERT_FALSE(ListHandles().empty());
    doc->PreRefresh();
    doc->Refresh();
    EXPECT_EQ(doc->m_pCardList->m_Font, 6u);
    EXPECT_TRUE(ListHandles().empty());
    EXPECT_EQ(doc->m_pCardList->m_Markup, "");
    // The page stays as it was.
    EXPECT_EQ(Title(), "Title 35");
    EXPECT_EQ(CardText()->m_Markup, "The text of card 35");
    doc->Draw();
}

TEST_F(BaseDocTest, TheModuleOpensTheScreenAndGivesThePreviousOneBack)
{
    WriteData("scp/BaseDoc.scp", "BASEDOC = {}\nfunction BASEDOC.Initialize()\nreturn 1\nend\n");
    auto* previous = new CMainInterface(1024, 768);
    app->m_SecondInterface = app->m_CurrentInterface = previous;
    CScriptObject* module = app->CreateModule("BaseDoc");
    ASSERT_NE(dynamic_cast<CBaseDoc*>(module), nullptr);
    ASSERT_TRUE(module->Start());
    auto* opened = dynamic_cast<CBaseDocInterface*>(app->m_CurrentInterface);
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened->m_pCardList, nullptr);
    opened->Update(2000);
    EXPECT_EQ(opened->m_History, std::vector<u32>{35});
    module->Destroy();
    EXPECT_EQ(app->m_CurrentInterface, previous);
}
} // namespace

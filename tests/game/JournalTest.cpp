// The journal screen: whole pages of two columns laid out in list order,
// the page buttons, the page operations through the game commands, video
// entries and the panorama locked while it is open.
#include "ScreenTestUtil.h"
#include "panorama/WarpItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"

#include <memory>

namespace
{
// Six lines of the null font: 102 pixels, 0.2 of a column, so that four
// entries fit in a column and eight on a page. Forty lines are taller than
// a column.
std::string Lines(int n)
{
    std::string text = "line";
    for (int i = 1; i < n; ++i)
        text += "\r\nline";
    return text;
}
constexpr u32 kShort = 100;
constexpr u32 kTall = 101;
constexpr u32 kOneLine = 102;

class JournalTest : public GameScreenTest
{
protected:
    void SetUp() override
    {
        GameScreenTest::SetUp();
        SetTexts({{kShort, Lines(6)}, {kTall, Lines(40)}, {kOneLine, "one"}});
        WriteInterfaceScript("JournalInterface.scp", "JOURNALINTERFACE");
    }
    void TearDown() override
    {
        Close();
        GameScreenTest::TearDown();
    }
    void AddTexts(int count, u32 id = kShort)
    {
        for (int i = 0; i < count; ++i)
            g_Journal.push_back(CJournalEntry{0, id, "", ""});
    }
    // Opened as the current interface, as the module does.
    void OpenJournal()
    {
        journal = std::make_unique<CJournalInterface>(1024, 768);
        ASSERT_TRUE(journal->Create("scp\\JournalInterface.scp"));
        app->m_CurrentInterface = journal.get();
    }
    void Close()
    {
        if (app->m_CurrentInterface == journal.get())
            app->m_CurrentInterface = nullptr;
        journal.reset();
    }
    // The entry numbers in one column, read from their widgets' names.
    std::vector<int> Column(int c) const
    {
        std::vector<int> numbers;
        for (const CWidget* w : journal->m_pColumns[c]->m_Children)
        {
            int n = -1;
            if (std::sscanf(w->GetName().c_str(), "JournalWTxt%d", &n) != 1)
                std::sscanf(w->GetName().c_str(), "JournalWVid( %d", &n);
            numbers.push_back(n);
        }
        return numbers;
    }
    // Start, Previous, Next, End: whether each button reacts.
    std::vector<bool> Buttons() const
    {
        std::vector<bool> on;
        for (const CWidget* w : {journal->m_pStart, journal->m_pPrev, journal->m_pNext, journal->m_pEnd})
            on.push_back(w->GetItem()->m_Enabled != 0);
        return on;
    }
    static std::vector<int> Range(int from, int to)
    {
        std::vector<int> r;
        for (int i = from; i < to; ++i)
            r.push_back(i);
        return r;
    }
    std::unique_ptr<CJournalInterface> journal;
};

TEST_F(JournalTest, OpeningShowsTheLastPageOfTheCount)
{
    struct Case
    {
        int entries;
        i32 pages;
        std::vector<int> left, right;
        std::vector<bool> buttons;
    };
    const Case cases[] = {
        {0, 1, {}, {}, {false, false, false, false}},
        {3, 1, {0, 1, 2}, {}, {false, false, false, false}},
        {8, 1, Range(0, 4), Range(4, 8), {false, false, false, false}},
        {20, 3, Range(16, 20), {}, {true, true, false, false}},
    };
    for (const Case& c : cases)
    {
        ClearJournal();
        AddTexts(c.entries);
        OpenJournal();
        EXPECT_EQ(g_nJournalPageCount, c.pages) << c.entries;
        EXPECT_EQ(g_nJournalPage, c.pages) << c.entries;
        EXPECT_EQ(Column(0), c.left) << c.entries;
        EXPECT_EQ(Column(1), c.right) << c.entries;
        EXPECT_EQ(Buttons(), c.buttons) << c.entries;
        Close();
    }
}

// An entry whose text id the table lacks (or whose text is empty) makes no
// widget, as an entry of an unknown type makes none: the entries around it
// fill the pages as if it were not there, and the list keeps it.
TEST_F(JournalTest, EntriesWithoutTextTakeNoPlace)
{
    constexpr u32 kMissing = 999;
    SetTexts({{kShort, Lines(6)}, {kTall, Lines(40)}, {kOneLine, "one"}, {103, ""}});
    for (int i = 0; i < 22; ++i)
        g_Journal.push_back(CJournalEntry{0, i % 2 ? kMissing : (i % 4 ? 103u : kShort), "", ""});
    for (int i = 0; i < 8; ++i)
        g_Journal.push_back(CJournalEntry{0, kShort, "", ""});
    OpenJournal();
    // Six entries with a text among the first 22, then eight: 14 on two
    // pages, the last one ending with two.
    EXPECT_EQ(g_nJournalPageCount, 2);
    EXPECT_EQ(Column(0), (std::vector<int>{24, 25, 26, 27}));
    EXPECT_EQ(Column(1), (std::vector<int>{28, 29}));
    Send("JournalStart");
    EXPECT_EQ(Column(0), (std::vector<int>{0, 4, 8, 12}));
    EXPECT_EQ(Column(1), (std::vector<int>{16, 20, 22, 23}));
    EXPECT_EQ(g_Journal.size(), 30u);
}

TEST_F(JournalTest, TheWidgetsAreInRootWithTheirItems)
{
    AddTexts(1);
    OpenJournal();
    CWidgetContainer* root = journal->GetRoot();
    std::vector<std::string> names;
    for (const CWidget* w : root->m_Children)
        names.push_back(w->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Start", "Previous", "Next", "End", "", "Dummy", "Exit"}));
    EXPECT_EQ(journal->m_pPages->m_Children.front()->GetName(), "texts1");
    EXPECT_FALSE(journal->m_pPages->m_Enabled);
    EXPECT_FALSE(journal->m_pDummy->m_Enabled);
    EXPECT_EQ(journal->m_pDummy->m_Anchor, 11);
    EXPECT_EQ(journal->m_pExit->GetItem()->GetScript(), journal->m_ScriptHandle);
    EXPECT_EQ(journal->m_pNext->m_TextId, 206);
    ASSERT_NE(journal->m_pBackground, nullptr);
    EXPECT_FLOAT_EQ(journal->m_pColumns[0]->m_Spacing, 0.0260417f);

    CWidget* entry = journal->m_pColumns[0]->m_Children.front();
    EXPECT_EQ(entry->GetName(), "JournalWTxt0");
    EXPECT_FALSE(entry->m_Enabled);
    auto* text = dynamic_cast<CTxtItem*>(entry->GetItem());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetName(), "JournalTxt0");
    EXPECT_EQ(text->m_Font, 11u);
    EXPECT_EQ(text->m_Shadow, 1);
    EXPECT_EQ(text->m_ShadowColor, 0xff000000u);
    EXPECT_EQ(std::string(text->GetText()), Lines(6));
    // The widget takes the text's size: 102 of the column's 505 pixels.
    EXPECT_NEAR(entry->m_H, 102.0f / 505, 0.0001f);
}

TEST_F(JournalTest, PageCommandsMoveThroughThePagesAndStopAtTheEnds)
{
    AddTexts(20);
    OpenJournal();
    struct Step
    {
        const char* command;
        i32 page;
        std::vector<int> left, right;
        std::vector<bool> buttons;
    };
    const Step steps[] = {
        {"JournalNext", 3, Range(16, 20), {}, {true, true, false, false}},
        {"JournalStart", 1, Range(0, 4), Range(4, 8), {false, false, true, true}},
        {"JournalPrev", 1, Range(0, 4), Range(4, 8), {false, false, true, true}},
        {"JournalNext", 2, Range(8, 12), Range(12, 16), {true, true, true, true}},
        {"JournalEnd", 3, Range(16, 20), {}, {true, true, false, false}},
        {"JournalPrev", 2, Range(8, 12), Range(12, 16), {true, true, true, true}},
    };
    for (const Step& s : steps)
    {
        Send(s.command);
        EXPECT_EQ(g_nJournalPage, s.page) << s.command;
        EXPECT_EQ(Column(0), s.left) << s.command;
        EXPECT_EQ(Column(1), s.right) << s.command;
        EXPECT_EQ(Buttons(), s.buttons) << s.command;
    }
    EXPECT_EQ(g_nJournalPageCount, 3);
}

TEST_F(JournalTest, ClicksOnEnabledButtonsSendTheirCommand)
{
    AddTexts(20);
    OpenJournal();
    // On the last page "Next" does not react.
    journal->OnWidgetEvent(journal->m_pNext, 3, 1);
    EXPECT_EQ(g_nJournalPage, 3);
    journal->OnWidgetEvent(journal->m_pStart, 3, 1);
    EXPECT_EQ(g_nJournalPage, 1);
    // The right button, or a release, is not a click.
    journal->OnWidgetEvent(journal->m_pNext, 3, 2);
    journal->OnWidgetEvent(journal->m_pNext, 4, 1);
    EXPECT_EQ(g_nJournalPage, 1);
    journal->OnWidgetEvent(journal->m_pNext, 3, 1);
    EXPECT_EQ(g_nJournalPage, 2);
    EXPECT_EQ(Column(0), Range(8, 12));

    journal->OnWidgetEvent(journal->m_pExit, 3, 1);
    EXPECT_EQ(Queued(kCommandCloseModule), 0);
    journal->OnWidgetEvent(journal->m_pExit, 4, 1);
    EXPECT_EQ(Queued(kCommandCloseModule), 1);
}

TEST_F(JournalTest, ATallEntryStandsAloneInItsColumn)
{
    g_Journal.push_back(CJournalEntry{0, kShort, "", ""});
    g_Journal.push_back(CJournalEntry{0, kTall, "", ""});
    g_Journal.push_back(CJournalEntry{0, kShort, "", ""});
    OpenJournal();
    EXPECT_EQ(g_nJournalPageCount, 2);
    EXPECT_EQ(Column(0), std::vector<int>{2});
    EXPECT_EQ(Column(1), std::vector<int>{});
    Send("JournalStart");
    EXPECT_EQ(Column(0), std::vector<int>{0});
    EXPECT_EQ(Column(1), std::vector<int>{1});

    // Alone on its page: one page, nothing after it.
    ClearJournal();
    Close();
    AddTexts(1, kTall);
    OpenJournal();
    EXPECT_EQ(g_nJournalPageCount, 1);
    EXPECT_EQ(Column(0), std::vector<int>{0});
}

TEST_F(JournalTest, AVideoEntryPlaysTheFileItKeeps)
{
    ASSERT_EQ(Send("AddNewsText", "102"), "0");
    Send("AddNewsVideo", "102 Spr\\pic.spr other.avi");
    g_Journal.push_back(CJournalEntry{1, 103, "Spr\\pic.spr", "my video.avi"});
    g_Journal.push_back(CJournalEntry{7, 104, "", ""});
    ASSERT_EQ(g_Journal.size(), 3u);
    OpenJournal();
    ASSERT_EQ(Column(0), (std::vector<int>{0, 1}));
    CWidget* video = journal->m_pColumns[0]->m_Children.back();
    EXPECT_EQ(video->GetName(), "JournalWVid( 1 my video.avi )");
    EXPECT_NE(dynamic_cast<CSprItem*>(video->GetItem()), nullptr);
    EXPECT_TRUE(video->m_Enabled);
    EXPECT_EQ(video->m_TextId, 103);
    EXPECT_FLOAT_EQ(video->m_X, 0.2775f);

    // A text entry is disabled: the core never hears of it; told of a click
    // it does nothing.
    journal->OnWidgetEvent(journal->m_pColumns[0]->m_Children.front(), 3, 1);
    EXPECT_EQ(Queued(kCommandStartVideo), 0);
    journal->OnWidgetEvent(video, 3, 1);
    ASSERT_EQ(Queued(kCommandStartVideo), 1);
    const CEngineCommand& start = app->m_Commands.back();
    EXPECT_EQ(start.Arguments(),
              (std::vector<std::string>{"my video.avi", "-1", "-1", "640", "480", ""}));

    // No video item plays it yet: the next frame traces the start, and the
    // journal goes on as the current interface.
    app->m_Initialized = 1;
    app->m_Active = 1;
    app->m_Window.m_Active = true;
    // The video item refuses to start without a window, silently; with one,
    // it looks for the file and traces that it cannot play it.
    static char s_Window;
    HWND window = reinterpret_cast<HWND>(&s_Window);
    std::swap(app->m_WindowHandle, window);
    CCore::RunFrame(nullptr);
    std::swap(app->m_WindowHandle, window);
    EXPECT_EQ(Traced("Erreur lecture video MY VIDEO.AVI"), 1);
    EXPECT_EQ(app->m_VideoPlaying, 0);
    EXPECT_EQ(app->m_VideoItem, nullptr);
    EXPECT_TRUE(app->m_Commands.empty());
    EXPECT_EQ(app->m_CurrentInterface, journal.get());
    journal->OnWidgetEvent(journal->m_pExit, 4, 1);
    EXPECT_EQ(Queued(kCommandCloseModule), 1);
    app->m_Initialized = 0;
}

TEST_F(JournalTest, ThePanoramaIsLockedFromCreateToDestroy)
{
    float screen[4] = {0.1f, 0.9f, 0.1f, 0.9f};
    CWarpItem::SetCameraDeadScreen(screen);
    const std::vector<float> before(CWarpItem::GetCameraDeadScreen(), CWarpItem::GetCameraDeadScreen() + 4);
    OpenJournal();
    const std::vector<float> locked(CWarpItem::GetCameraDeadScreen(), CWarpItem::GetCameraDeadScreen() + 4);
    EXPECT_NE(locked, before);
    CursorX = CursorY = 0;
    journal->Destroy();
    EXPECT_EQ(std::vector<float>(CWarpItem::GetCameraDeadScreen(), CWarpItem::GetCameraDeadScreen() + 4), before);
    EXPECT_EQ(CursorX, 512);
    EXPECT_EQ(CursorY, 384);
    // Destroying again (the destructor) unlocks nothing more.
    Close();
    EXPECT_EQ(std::vector<float>(CWarpItem::GetCameraDeadScreen(), CWarpItem::GetCameraDeadScreen() + 4), before);
}

TEST_F(JournalTest, TheFactoryMakesTheJournalScreen)
{
    WriteData("scp/Journal.scp", "JOURNAL = {}\nfunction JOURNAL.Initialize()\nreturn 1\nend\n");
    CScriptObject* module = app->CreateModule("Journal");
    ASSERT_NE(dynamic_cast<CJournal*>(module), nullptr);
    ASSERT_TRUE(module->Start());
    EXPECT_NE(dynamic_cast<CJournalInterface*>(app->m_CurrentInterface), nullptr);
    module->Destroy();
}
} // namespace

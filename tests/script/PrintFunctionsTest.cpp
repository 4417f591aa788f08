// The printing functions over the core's print manager on the null printer,
// with a small database whose card has every text and a picture.
#include "host/Gdi.null.h"
#include "host/Jpeg.h"
#include "host/Print.null.h"
#include "script/api/ScriptFunction.h"
#include "ui/EncyclopediaTestUtil.h"
#include "ui/PrintManager.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using F = CScriptFunction;

// The tests call the script-facing printing functions directly, or through a Lua line where the
// call budget matters, and read the outcome from the calls the null printer recorded. The fixture
// builds one chapter, one sub-chapter and card 5, so each layout can be recognised by which texts
// and pictures come out. A print manager has to be created before a job or a setting is accepted.
// It keeps the grey and quality settings between jobs, while the printer keeps its list of
// finished documents until the test ends.
class PrintFunctionsTest : public EncyclopediaTest
{
protected:
    void SetUp() override
    {
        EncyclopediaTest::SetUp();
        Open();
        fonts.engine.metrics.Boxes(100, 80, 50);
        // Each text is distinct, so a printed line identifies the id it came from: 10 and 11
        // belong to the chapter and sub-chapter, 20, 30, 31 and 32 to the card.
        SetTexts({{10, "Flore"}, {11, "Arbres"}, {20, "Chene"}, {30, "Un arbre"}, {31, "Legende"}, {32, "Musee"}});
        // An 8 by 6 picture of 3 bytes a pixel, so a row is 24 bytes and the whole 144; it is
        // really encoded, so that the card has a true JPEG file to print.
        std::vector<u8> bgr(8 * 6 * 3, 0x80);
        std::vector<u8> jpeg;
        ASSERT_TRUE(HostEncodeJpeg(bgr.data(), 8, 6, 3, 8 * 3, 90, jpeg));
        // Written with a slash, while the card names it with a backslash: the picture counts below
        // also depend on both reaching the same file.
        WriteScript("Img/Chene.jpg", std::string(jpeg.begin(), jpeg.end()));
        db().AddChapter(1, 10);
        db().AddSubChapter(1, 2, 11);
        CDataBaseCard card = Card(1, 2, 20, 30, "Img\\Chene.jpg", 31, 32);
        ASSERT_TRUE(db().AddCard(5, &card));
    }
    CNullPrinter& printer() { return nullPrinter.printer; }
    // The lines printed, sorted (their order is the page layout's).
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const CNullPrintCall* c : nullPrinter.printer.Of("text"))
            out.push_back(c->text);
        std::sort(out.begin(), out.end());
        return out;
    }
    size_t Pictures() const { return nullPrinter.printer.Of("picture").size(); }

    CScopedNullFontEngine fonts;
    CScopedNullPrinter nullPrinter;
};

TEST_F(PrintFunctionsTest, WithoutAPrintManagerOnlyCreateAndDestroyAnswer)
{
    // Destroying what does not exist still answers 0, unlike the jobs and settings, which answer
    // -1.
    EXPECT_EQ(F::DestroyPrintManager(), 0);
    EXPECT_EQ(F::PrintCard(5, 2), -1);
    EXPECT_EQ(F::PrintChapter(1, 0), -1);
    EXPECT_EQ(F::PrintDatabase(0), -1);
    EXPECT_EQ(F::PrintScreenshot(), -1);
    EXPECT_EQ(F::SetGreyscale(1), -1);
    EXPECT_EQ(F::GetGreyscale(), -1);
    EXPECT_EQ(F::SetQuality(0), -1);
    EXPECT_EQ(F::GetQuality(), -1);
    EXPECT_TRUE(printer().calls.empty());

    // The grey tones asked for before are forgotten.
    ASSERT_EQ(F::CreatePrintManager(), 0);
    EXPECT_EQ(F::GetGreyscale(), 0);
    EXPECT_EQ(F::GetQuality(), 1);
    EXPECT_EQ(F::DestroyPrintManager(), 0);
    EXPECT_EQ(core->m_PrintManager, nullptr);
}

TEST_F(PrintFunctionsTest, QualitiesMapToThePrintersValuesAndBack)
{
    ASSERT_EQ(F::CreatePrintManager(), 0);
    // From 0 to 3 the stored value is the script's minus 4, so 2 is kept as -2 and read back as 2.
    // Anything outside that range, such as 7 or -1, is stored as -1 and therefore reads back as 3.
    const struct
    {
        i32 script;
        i32 stored;
        i32 read;
    } cases[] = {{0, -4, 0}, {1, -3, 1}, {2, -2, 2}, {3, -1, 3}, {7, -1, 3}, {-1, -1, 3}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(F::SetQuality(c.script), 0);
        EXPECT_EQ(core->m_PrintManager->m_Quality, c.stored) << c.script;
        EXPECT_EQ(F::GetQuality(), c.read) << c.script;
    }
    // Written straight into the field, past SetQuality: a value outside -4 to -1 reads as 0, where
    // adding 4 alone would give -1, 4 and 604.
    for (i32 stored : {-5, 0, 600})
    {
        core->m_PrintManager->m_Quality = stored;
        EXPECT_EQ(F::GetQuality(), 0) << stored;
    }
}

TEST_F(PrintFunctionsTest, GreyTonesReachTheNextDocument)
{
    ASSERT_EQ(F::CreatePrintManager(), 0);
    // Any value but 0 turns grey on, so 5 reads back as 1.
    EXPECT_EQ(F::SetGreyscale(5), 0);
    EXPECT_EQ(F::GetGreyscale(), 1);
    ASSERT_EQ(F::PrintCard(5, 0), 0);
    EXPECT_FALSE(printer().lastColour);
    EXPECT_EQ(F::SetGreyscale(0), 0);
    EXPECT_EQ(F::GetGreyscale(), 0);
    ASSERT_EQ(F::PrintCard(5, 0), 0);
    EXPECT_TRUE(printer().lastColour);
}

TEST_F(PrintFunctionsTest, PrintCardLayoutsLeaveOutTheirTexts)
{
    ASSERT_EQ(F::CreatePrintManager(), 0);
    ASSERT_EQ(F::PrintCard(5, 0), 0);
    // Layouts 0 and 1 share nothing: four texts without the picture, then the other two texts with
    // it. Layout 5 prints both sets, six texts and one picture.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Arbres", "Chene", "Flore", "Un arbre"}));
    EXPECT_EQ(Pictures(), 0u);

    // Clearing the calls makes the next counts cover one job only; the finished list is not
    // cleared, which is why it holds three names after the third job.
    printer().calls.clear();
    ASSERT_EQ(F::PrintCard(5, 1), 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Legende", "Musee"}));
    EXPECT_EQ(Pictures(), 1u);

    printer().calls.clear();
    ASSERT_EQ(F::PrintCard(5, 5), 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Arbres", "Chene", "Flore", "Legende", "Musee", "Un arbre"}));
    EXPECT_EQ(Pictures(), 1u);
    EXPECT_EQ(printer().finished, (std::vector<std::string>{"PrintCard", "PrintCard", "PrintCard"}));

    printer().calls.clear();
    EXPECT_EQ(F::PrintCard(6, 0), -1) << "no such card";
    EXPECT_TRUE(printer().calls.empty());
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ GetCardByHandle ) : Erreur card introuvable !"), 1);
}

TEST_F(PrintFunctionsTest, ChapterDatabaseAndScreenshotJobs)
{
    ASSERT_EQ(F::CreatePrintManager(), 0);
    EXPECT_EQ(F::PrintChapter(1, 0), 0);
    EXPECT_EQ(Pictures(), 0u);
    EXPECT_EQ(F::PrintChapter(1, 3), 0);
    EXPECT_EQ(Pictures(), 1u) << "a flag not 0 prints the pictures";
    EXPECT_EQ(F::PrintDatabase(1), 0);
    EXPECT_EQ(printer().finished, (std::vector<std::string>{"PrintChapter", "PrintChapter", "PrintDatabase"}));
    // No game window to take a picture of.
    EXPECT_EQ(F::PrintScreenshot(), -1);
    // With the printer refusing to start a document, the job that succeeded above now answers -1.
    printer().failStartDoc = true;
    EXPECT_EQ(F::PrintDatabase(0), -1);
}

// A job of many cards is one call of the script's: it ends between two cards
// once the call's budget is spent, its document aborted (nothing finished),
// and the line fails with the budget's trace. Printed whole, the cards below
// take many times the budget.
TEST_F(PrintFunctionsTest, AJobOfManyCardsEndsBetweenTwoOnceTheBudgetIsSpent)
{
    constexpr u32 kCards = 60000;
    // Handles start at 100, clear of the fixture's card 5, which is printed again at the end.
    for (u32 i = 0; i < kCards; ++i)
    {
        CDataBaseCard card = Card(1, 2, 20, 30);
        ASSERT_TRUE(db().AddCard(100 + i, &card));
    }
    ASSERT_EQ(F::CreatePrintManager(), 0);
    // The destructor restores the default budget even when an ASSERT leaves the test early, so
    // later tests don't inherit the 50 ms.
    struct CBudgetBack
    {
        ~CBudgetBack() { Lua40SetCallBudget(kLua40DefaultCallBudgetMs); }
    } back;
    Lua40SetCallBudget(50);
    for (const char* job : {"r = PrintDatabase(0)", "r = PrintChapter(1, 1)"})
    {
        printer().calls.clear();
        // The trace keeps the lines of the earlier job, so each job is checked for exactly one
        // more than before it ran.
        const int traced = Traced("runs too long (more than 50 ms in one call)");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Run(job)) << job;
        // A loose limit, 60 times the budget, leaves room for a slow machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000)) << job;
        EXPECT_EQ(Traced("runs too long (more than 50 ms in one call)"), traced + 1) << job;
        EXPECT_TRUE(printer().finished.empty()) << job;
        EXPECT_EQ(printer().Of("abort").size(), 1u) << job;
        EXPECT_LT(printer().Of("text").size(), std::size_t{2} * kCards) << job; // two a card printed
    }
    // The assignment happens only if the call returns, so r still being nil shows that neither job
    // came back with a value.
    EXPECT_EQ(Global("r"), "nil");
    // The print manager goes on: the next job, within its budget, prints.
    Lua40SetCallBudget(kLua40DefaultCallBudgetMs);
    ASSERT_TRUE(Run("r = PrintCard(5, 0)"));
    EXPECT_EQ(Global("r"), "0");
    EXPECT_EQ(printer().finished, (std::vector<std::string>{"PrintCard"}));
}

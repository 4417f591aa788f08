/*
 * Checks CPrintManager against two kinds of printer. Most tests swap in a null font engine with
 * fixed character cells and a null printer that records its calls, so a layout can be checked as
 * exact pixel positions, page counts and traces. The StripLinks tests feed the markup remover
 * plain strings and need no printer. The PDF tests print real documents into a folder set with
 * SetHostPrintFolder, read them back with command-line tools, and are skipped where those tools
 * are missing. Recorded calls pile up in the null printer during a test, so a test that counts a
 * second job's pages clears them first.
 */
#include "EncyclopediaTestUtil.h"
#include "host/Display.null.h"
#include "host/Gdi.null.h"
#include "host/Mbcs.h"
#include "host/Print.null.h"
#include "ui/PrintManager.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// `n` copies of `word` with single spaces between them and none at the ends: 3 gives "mot mot
// mot", 0 gives an empty string.
std::string Words(int n, const char* word = "mot")
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += (i ? " " : "") + std::string(word);
    return text;
}
} // namespace

// Fixture for the null printer. It adds a page size and a character cell of known size to the
// encyclopedia's core and database, so the expected positions can be worked out by hand.
class PrintManagerTest : public EncyclopediaTest
{
protected:
    void SetUp() override
    {
        EncyclopediaTest::SetUp();
        // The first value is the height of a text line and the last the width of a character. The
        // tests count on both: "Flore" is 5 * 50 = 250 pixels wide and 100 high.
        fonts.engine.metrics.Boxes(100, 80, 50);
        // Sizes that make round shares: 2 percent of 4800 is the side margin of 96, and 2 percent
        // of 6600 is the 132 at the top.
        printer().width = 4800;
        printer().height = 6600;
    }
    // Not const, which is why the const helper Texts goes to nullPrinter.printer directly.
    CNullPrinter& printer() { return nullPrinter.printer; }
    // Heights of the fonts created, in order.
    std::vector<int> FontHeights() const
    {
        std::vector<int> out;
        for (const CHostFontRequest& r : fonts.engine.created)
            out.push_back(r.height);
        return out;
    }
    // The texts drawn so far, in the order of the calls. They are copies, so the result stays
    // valid after a test clears the calls.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const CNullPrintCall* c : nullPrinter.printer.Of("text"))
            out.push_back(c->text);
        return out;
    }

    // The order of these three matters: members are built from top to bottom and destroyed in
    // reverse, so the manager is created after the null font engine and printer are in place and
    // goes before them.
    CScopedNullFontEngine fonts;
    CScopedNullPrinter nullPrinter;
    CPrintManager manager;
};

TEST_F(PrintManagerTest, ACardPageIsLaidOutInSharesOfThePrintableSize)
{
    ASSERT_TRUE(manager.PrintCard("Flore", "Arbres", "Chene", "Un arbre", nullptr, nullptr, nullptr));
    EXPECT_EQ(printer().finished, std::vector<std::string>{"PrintCard"});
    EXPECT_EQ(printer().Pages(), 1);
    // Chapter 237, sub-chapter 184, title 171, body 132 pixels high.
    EXPECT_EQ(FontHeights(), (std::vector<int>{237, 184, 171, 132}));
    // As many as were created above, so the job leaves no font behind.
    EXPECT_EQ(fonts.engine.deleted, 4);
    // The page: white fill, then its black frame.
    const auto fills = printer().Of("fill");
    ASSERT_GE(fills.size(), 5u);
    EXPECT_EQ(fills[0]->rect.right, 4800);
    EXPECT_EQ(fills[0]->colour, 0xFFFFFFu);
    const auto texts = printer().Of("text");
    ASSERT_EQ(texts.size(), 4u);
    // The chapter band is 132 to 369, the line centred in it (cell 100).
    EXPECT_EQ(texts[0]->text, "Flore");
    EXPECT_EQ(texts[0]->rect.top, 132 + (369 - 132 - 100) / 2);
    // Centred across the whole page, not between the margins: (4800 - 250) / 2 = 2275.
    EXPECT_EQ(texts[0]->rect.left, (4800 - 5 * 50) / 2);
    // Sub-chapter band 369 to 567; title at 567 + 264, left at the margin.
    EXPECT_EQ(texts[1]->rect.top, 369 + (198 - 100) / 2);
    EXPECT_EQ(texts[2]->text, "Chene");
    // 96 is the left margin, where the title starts instead of being centred.
    EXPECT_EQ(texts[2]->rect.left, 96);
    // 831 is 567 + 264, the top of the title's band. The band is as high as the title's font, 171,
    // which puts the line at 831 + 35 = 866.
    EXPECT_EQ(texts[2]->rect.top, 831 + (171 - 100) / 2);
    EXPECT_EQ(texts[3]->text, "Un arbre");
    // The body starts 132 pixels below the title's band, at 1134.
    EXPECT_EQ(texts[3]->rect.top, 831 + 171 + 132);
}

TEST_F(PrintManagerTest, ALongTextIsCutAfterTenPagesAndATallFirstWordPrintsNoText)
{
    // Lines of 4608 pixels hold two words of 4 letters; 6 lines a margin page.
    fonts.engine.metrics.Boxes(1000, 800, 500);
    // 2 words a line, 6 lines a page and 12 pages make 144 words. "mots mots" is 9 * 500 = 4500
    // pixels and fits in 4608, a third word does not. The text would need at least 12 pages, so
    // the 10 below come from the limit and not from the text's end.
    ASSERT_TRUE(manager.PrintCard(nullptr, nullptr, "Titre", Words(2 * 6 * 12, "mots").c_str(), nullptr, nullptr,
                                  nullptr));
    EXPECT_EQ(printer().Pages(), 10);

    printer().calls.clear();
    // A line of 7000 is higher than the whole page of 6600, so not even the first word of the body
    // has room. The job still succeeds, with the title alone on its page.
    fonts.engine.metrics.Boxes(7000, 6000, 50);
    ASSERT_TRUE(manager.PrintCard(nullptr, nullptr, "Titre", "Premier mot", nullptr, nullptr, nullptr));
    EXPECT_EQ(printer().Pages(), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Titre"});
}

TEST_F(PrintManagerTest, AChapterPrintsOnePagePerCardWithItsNamesOnTheFirstOfEachSubChapter)
{
    SetTexts({{10, "Flore"}, {11, "Arbres"}, {12, "Fleurs"}, {20, "Carte"}, {30, "Texte court"}});
    db().AddChapter(1, 10);
    // Added with handle 3 before handle 2, so that an order of insertion would put "Fleurs" first
    // and fail the check on "Arbres" below.
    db().AddSubChapter(1, 3, 12);
    db().AddSubChapter(1, 2, 11);
    for (u32 handle = 1; handle <= 6; ++handle)
    {
        // Cards 1 to 3 go to sub-chapter 2 and cards 4 to 6 to sub-chapter 3, which is why the
        // chapter's name is expected on pages 1 and 4.
        CDataBaseCard card = Card(1, handle <= 3 ? 2 : 3, 20, 30);
        ASSERT_TRUE(db().AddCard(handle, &card));
    }
    db().EnableAllCards(0); // the player's cards or not, all print
    ASSERT_TRUE(manager.PrintChapter(1, false));
    EXPECT_EQ(printer().Pages(), 6);
    std::vector<int> chapterPages;
    int page = 0;
    for (const CNullPrintCall& c : printer().calls)
    {
        // Counts the page starts met so far, so a text belongs to the page whose start was
        // recorded last before it.
        page += c.kind == "page";
        if (c.kind == "text" && c.text == "Flore")
            chapterPages.push_back(page);
    }
    EXPECT_EQ(chapterPages, (std::vector<int>{1, 4}));
    // Sub-chapters in handle order: "Arbres" (2) first.
    EXPECT_EQ(Texts()[1], "Arbres");

    printer().calls.clear();
    ASSERT_TRUE(manager.PrintDatabase(false));
    EXPECT_EQ(printer().Pages(), 6);
    // Only the last entry is compared, because clearing the calls does not clear the list of
    // finished documents, which still holds the chapter's.
    EXPECT_EQ(printer().finished.back(), "PrintDatabase");
}

// A chapter that holds no card (its sub-chapters empty, or none), or is not
// there, prints nothing: false with a trace, and no document is begun (an
// empty one came out of the printer as a blank page). So does a database of
// no card.
TEST_F(PrintManagerTest, AChapterOfNoCardIsRefusedWithoutADocument)
{
    SetTexts({{10, "Flore"}, {11, "Arbres"}});
    db().AddChapter(1, 10);
    db().AddSubChapter(1, 2, 11);
    db().AddChapter(4, 10);
    // The three ways to have no card: chapter 1 has an empty sub-chapter, chapter 4 has no
    // sub-chapter, and chapter 9 was never added.
    for (const u32 chapter : {1u, 4u, 9u})
    {
        EXPECT_FALSE(manager.PrintChapter(chapter, false)) << chapter;
        EXPECT_EQ(Traced("Erreur( CPrintManager \\ PrintChapter ) : le chapitre " + std::to_string(chapter) +
                         " n'a pas de fiche à imprimer !"),
                  1);
    }
    EXPECT_FALSE(manager.PrintDatabase(true));
    EXPECT_EQ(Traced("PrintDatabase ) : l'encyclopédie n'a pas de fiche"), 1);
    // Checked once at the end, so it covers the three chapters and the database together.
    EXPECT_TRUE(printer().calls.empty());
    EXPECT_TRUE(printer().finished.empty());
}

TEST_F(PrintManagerTest, FailingPrinterCallsEndTheJobWithFalse)
{
    // One step fails at a time, in the order of a job: document start, page start, page end,
    // document end. Each flag is taken back before the next is set, so that every false has a
    // single cause.
    printer().failStartDoc = true;
    EXPECT_FALSE(manager.PrintCard(nullptr, nullptr, "T", "x", nullptr, nullptr, nullptr));
    printer().failStartDoc = false;
    printer().failStartPage = true;
    EXPECT_FALSE(manager.PrintCard(nullptr, nullptr, "T", "x", nullptr, nullptr, nullptr));
    // The calls were not cleared since the first job, so this is the total of both: the two
    // failures together give one abort.
    EXPECT_EQ(printer().Of("abort").size(), 1u);
    printer().failStartPage = false;
    printer().failEndPage = true;
    EXPECT_FALSE(manager.PrintCard(nullptr, nullptr, "T", "x", nullptr, nullptr, nullptr));
    printer().failEndPage = false;
    printer().failEndDoc = true;
    EXPECT_FALSE(manager.PrintCard(nullptr, nullptr, "T", "x", nullptr, nullptr, nullptr));
    printer().failEndDoc = false;
    // Holds for all four jobs, including the last, whose page went through and whose document end
    // failed.
    EXPECT_TRUE(printer().finished.empty());

    // A picture that is not there: no page, false, nothing left behind.
    printer().calls.clear();
    EXPECT_FALSE(manager.PrintCard(nullptr, nullptr, nullptr, nullptr, nullptr, "(c)", "Img\\Absent.jpg"));
    EXPECT_EQ(printer().Pages(), 0);

    // An empty device string stands for a system without a default printer.
    printer().device = "";
    EXPECT_FALSE(manager.PrintCard(nullptr, nullptr, "T", "x", nullptr, nullptr, nullptr));
    EXPECT_EQ(Traced("CPrintManager \\ CreatePrinter : Aucune imprimante par défaut !"), 1);
    // The device is put back (name, driver and port, parted by commas) so that the next refusal
    // can come only from the missing raster capability.
    printer().device = "Null Printer,nullspool,LPT1:";
    printer().rasterCaps = 0;
    EXPECT_FALSE(manager.PrintCard(nullptr, nullptr, "T", "x", nullptr, nullptr, nullptr));
    EXPECT_EQ(Traced("L'imprimante par défaut n'est pas capable d'imprimer une image !"), 1);
    // After the refusals the manager must not keep a device context.
    EXPECT_EQ(manager.m_DeviceContext, nullptr);
}

TEST_F(PrintManagerTest, AScreenshotFillsThePageWidthCentredVertically)
{
    CScopedNullDisplay display; // before the windows, which it resets
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "PrintShot";
    RegisterClassA(&windowClass);
    HWND window =
        CreateWindowExA(0, "PrintShot", "game", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    core->m_WindowHandle = window;
    // The frame is handed to the null display directly, as if it had been presented once; nothing
    // is drawn.
    display.display.presents = 1;
    display.display.lastFrame = {window, 640, 480, std::vector<u32>(640 * 480, 0x00FF0000)}; // red
    display.display.lastFrame.pixels[0] = 0x000000FF;                                        // the top-left blue
    ASSERT_TRUE(manager.PrintScreenshot());
    const auto pictures = printer().Of("picture");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->rect.left, 0);
    EXPECT_EQ(pictures[0]->rect.right, 4800);
    // 640 pixels widened to 4800 is a factor of 7.5, so 480 rows become 3600. The 3000 pixels left
    // over are split evenly, 1500 above and 1500 below.
    EXPECT_EQ(pictures[0]->rect.top, 1500);
    EXPECT_EQ(pictures[0]->rect.bottom, 1500 + 3600);
    // Rows from the top: blue first, then red, as blue-green-red bytes.
    EXPECT_EQ(pictures[0]->rows[0], 0xFF);
    EXPECT_EQ(pictures[0]->rows[2], 0x00);
    // Three bytes a pixel: byte 5 is the third byte of the second pixel, its red. Bytes 0 to 2
    // belong to the blue pixel.
    EXPECT_EQ(pictures[0]->rows[5], 0xFF);
    EXPECT_EQ(printer().finished, std::vector<std::string>{"Screenshot"});

    // A window without height: traced, no document.
    HWND flat = CreateWindowExA(0, "PrintShot", "flat", WS_POPUP, 0, 0, 640, 0, nullptr, nullptr, nullptr, nullptr);
    core->m_WindowHandle = flat;
    EXPECT_FALSE(manager.PrintScreenshot());
    EXPECT_EQ(Traced("CPrintManager \\ PrintScreenshot"), 1);
    DestroyWindow(window);
    DestroyWindow(flat);
    // Both windows are destroyed by now and the core outlives this body, so it must not keep their
    // handle.
    core->m_WindowHandle = nullptr;
}

// One StripLinks call: the text before, the text after and the returned value. `name` becomes part
// of the test's name, so it must be unique and hold only letters and digits.
struct StripCase
{
    const char* name;
    const char* in;
    const char* out;
    bool result;
};

class StripLinksTest : public ::testing::TestWithParam<StripCase>
{
};

// StripLinks edits its argument in place, so the returned value and the text are both checked.
// Where false is expected, `out` equals `in`: a refused text is left as it was.
TEST_P(StripLinksTest, KeepsTheLinksTexts)
{
    std::string text = GetParam().in;
    EXPECT_EQ(CPrintManager::StripLinks(text), GetParam().result);
    EXPECT_EQ(text, GetParam().out);
}

// The limit lies between 15 digits, which are stripped, and 16, which refuse the whole text. In
// "@5x[abc]" the "@", the digit and the brackets go while the "x" stays, giving "xabc". A link
// that is never closed is still stripped and counts as a success.
INSTANTIATE_TEST_SUITE_P(
    Markup, StripLinksTest,
    ::testing::Values(StripCase{"Link", "@12[Caves] today", "Caves today", true},
                      StripCase{"Plain", "no markup", "no markup", true},
                      StripCase{"AtInsideLink", "@1[a@b]c", "abc", true},
                      StripCase{"DigitsOutsideLinks", "12 @3[x] 45", "12 x 45", true},
                      StripCase{"FifteenDigits", "@123456789012345[x]", "x", true},
                      StripCase{"SixteenDigits", "@1234567890123456[x] y", "@1234567890123456[x] y", false},
                      StripCase{"SeventeenDigits", "@12345678901234567[Caves]", "@12345678901234567[Caves]", false},
                      StripCase{"Unclosed", "a @5[b", "a b", true},
                      // Whatever is not markup stays, even between "@" and
                      // "[", and after an "@" that never opens a link.
                      StripCase{"TextBeforeBracket", "@5x[abc]", "xabc", true},
                      StripCase{"LoneAt", "a@b", "ab", true},
                      StripCase{"AddressAndLink", "@5x[abc] and mail@home.", "xabc and mailhome.", true},
                      StripCase{"LoneAtThenLink", "mail@home @3[Caves] today", "mailhome Caves today", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StripLinksDoubleByte, TrailBytesAreNeverMarkup)
{
    // Returns 0 on success. The test stops otherwise, since without code page 932 the bytes below
    // would not be read as pairs.
    ASSERT_EQ(_setmbcp(932), 0);
    // Trail bytes 0x40 ('@') and 0x5B ('[') of two Shift-JIS characters, one
    // between the "@" and the "[", one after a lone "@".
    std::string text = "@3\x81\x40[x] a@\x83\x5B" "b";
    EXPECT_TRUE(CPrintManager::StripLinks(text));
    // The code page is shared by the whole process, so it is changed back before the comparison.
    // The EXPECT above does not leave the test when it fails, so this line is still reached.
    _setmbcp(1252);
    // Only the "@" signs, the digit and the real brackets are gone; both pairs are whole. The
    // literal is split before "b" because "b" is a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(text, "\x81\x40" "x a\x83\x5B" "b");
}

// The real printer: a PDF document in the player's folder, read back with
// poppler's tools when they are installed.
class PdfPrintTest : public EncyclopediaTest
{
protected:
    // The shell's status is 0 only when both tools are found.
    static bool HaveTools() { return std::system("command -v pdfinfo >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") == 0; }
    // The page count that pdfinfo gives, -1 when it gives none.
    int Pages(const std::string& file)
    {
        // Error output is captured too, so a failed run gives a text without "Pages:" and ends as
        // -1 below.
        const std::string info = Run("pdfinfo '" + file + "' 2>&1");
        const size_t at = info.find("Pages:");
        // Skips the 6 characters of "Pages:"; atoi passes over the blanks before the number.
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }
    // Runs a shell command and returns what it writes to standard output, or an empty string when
    // it cannot be started. Callers put paths in single quotes so that the shell takes them as one
    // word.
    std::string Run(const std::string& command)
    {
        std::string out;
        if (std::FILE* p = ::popen(command.c_str(), "r"))
        {
            char buffer[512];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
                out.append(buffer, n);
            ::pclose(p);
        }
        return out;
    }
};

TEST_F(PdfPrintTest, ACardAndAChapterBecomeNumberedPdfDocuments)
{
    if (!HaveTools())
        GTEST_SKIP() << "pdfinfo and pdftotext (poppler-utils) are not installed";
    const std::string folder = Folder() + "Profile1";
    SetHostPrintFolder(folder);
    CPrintManager manager;
    // The body carries link markup on purpose: the word inside must reach the document, and the
    // checks below find neither "@" nor "[" in it.
    ASSERT_TRUE(manager.PrintCard("Flore", "Arbres", "Chene", "Un @12[arbre] des forets", nullptr, nullptr, nullptr));
    const std::string card = folder + "/PrintCard-001.pdf";
    ASSERT_TRUE(std::filesystem::exists(card));
    EXPECT_EQ(Pages(card), 1) << Run("pdfinfo '" + card + "' 2>&1");
    const std::string words = Run("pdftotext '" + card + "' -");
    for (const char* w : {"Flore", "Arbres", "Chene", "arbre", "forets"})
        EXPECT_NE(words.find(w), std::string::npos) << w;
    EXPECT_EQ(words.find('@'), std::string::npos);
    EXPECT_EQ(words.find('['), std::string::npos);

    SetTexts({{10, "Faune"}, {11, "Oiseaux"}, {20, "Merle"}, {30, "Chante le matin"}});
    db().AddChapter(1, 10);
    db().AddSubChapter(1, 2, 11);
    for (u32 handle : {1u, 2u})
    {
        CDataBaseCard c = Card(1, 2, 20, 30);
        db().AddCard(handle, &c);
    }
    ASSERT_TRUE(manager.PrintChapter(1, false));
    const std::string chapter = folder + "/PrintChapter-001.pdf";
    EXPECT_EQ(Pages(chapter), 2);
    EXPECT_NE(Run("pdftotext '" + chapter + "' -").find("Merle"), std::string::npos);
    ASSERT_TRUE(manager.PrintCard(nullptr, nullptr, "Chene", "x", nullptr, nullptr, nullptr));
    // The numbers run separately for each document name: the second card is 002 although a chapter
    // was printed between the two.
    EXPECT_TRUE(std::filesystem::exists(folder + "/PrintCard-002.pdf"));
    // Nothing is left but the documents.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++files;
    // Two cards and one chapter.
    EXPECT_EQ(files, 3u);
    SetHostPrintFolder("");
}

// The document's temporary is a file of its own: a link that someone else
// planted in the player's folder at a name it could foresee (".NAME-PID.tmp")
// is never written through, and the numbered document is whole.
TEST_F(PdfPrintTest, ALinkPlantedInThePrintFolderIsNotWrittenThrough)
{
    if (!HaveTools())
        GTEST_SKIP() << "pdfinfo and pdftotext (poppler-utils) are not installed";
    const std::string folder = Folder() + "Profile1";
    // The folder has to be there before the link can be put in it.
    std::filesystem::create_directories(folder);
    const std::string victim = Folder() + "victim";
    std::ofstream(victim) << "theirs";
    // Uses this process's own id, so the name is exactly the foreseeable one for the print below.
    const std::string planted = folder + "/.PrintCard-" + std::to_string(getpid()) + ".tmp";
    std::filesystem::create_symlink(victim, planted);
    SetHostPrintFolder(folder);
    CPrintManager manager;
    ASSERT_TRUE(manager.PrintCard("Flore", "Arbres", "Chene", "Un arbre", nullptr, nullptr, nullptr));
    EXPECT_EQ(Run("cat '" + victim + "'"), "theirs");
    // is_symlink looks at the link itself and does not follow it, so this proves that the link was
    // neither replaced nor removed.
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
    EXPECT_EQ(Pages(folder + "/PrintCard-001.pdf"), 1);
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 2u) << "the planted link and the document, no temporary";
    SetHostPrintFolder("");
}

// A card is printed in the character set of the game's language, as the
// screen shows it: the code page's own characters above 0x7F come back from
// the document as their Unicode characters.
TEST_F(PdfPrintTest, ACardPrintsTheCharactersOfTheGamesCodePage)
{
    if (!HaveTools())
        GTEST_SKIP() << "pdfinfo and pdftotext (poppler-utils) are not installed";
    // One language with a text in its code page's bytes and the pieces expected back. In the
    // French case byte 0x92 must come back as U+2019 and 0x80 as the euro sign. The Japanese text
    // holds the pair 0x81 0x5B, whose second byte is the code of "[" and must survive the
    // stripping of links.
    struct Case
    {
        const char* language;
        const char* text;
        std::vector<std::string> printed; // UTF-8
    };
    const Case cases[] = {
        {"FR", "l\x92" "arbre \x9C" "uvre 5\x80 ah\x85 \x93" "cit\xE9\x94",
         {"l\u2019arbre", "\u0153uvre", "5\u20AC", "ah\u2026", "\u201Ccit\u00E9\u201D"}},
        {"RU", "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0", {"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440"}},
        {"JP", "\x93\xFA\x96\x7B\x82\xCC \x83\x4A\x81\x5B\x83\x68", {"\u65E5\u672C\u306E \u30AB\u30FC\u30C9"}},
    };
    const std::string folder = Folder() + "Coded";
    SetHostPrintFolder(folder);
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.language);
        // Set before the manager is built, with a new manager for each language.
        core->m_Language = c.language;
        CPrintManager manager;
        ASSERT_TRUE(manager.PrintCard(nullptr, nullptr, "Titre", c.text, nullptr, nullptr, nullptr));
        char name[32];
        // All three documents share a name and a folder, so they are numbered 001 to 003 in the
        // order of the cases. This relies on a folder that no other test here prints into.
        std::snprintf(name, sizeof name, "/PrintCard-%03d.pdf", ++n);
        const std::string words = Run("pdftotext '" + folder + name + "' -");
        for (const std::string& w : c.printed)
            EXPECT_NE(words.find(w), std::string::npos) << w << " in:\n" << words;
    }
    core->m_Language.clear();
    SetHostPrintFolder("");
}

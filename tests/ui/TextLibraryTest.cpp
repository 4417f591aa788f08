/*
 * Runs the text library on a null font engine, message box and registry, from the version check
 * through renderer and rule choice, measuring, drawing and line breaking to installing a font
 * file. CheckVersion comes first where the platform matters: it takes the host's version, and a
 * later Select picks the renderer by that platform and by the character set or a forced language.
 * Select also sets the line break rule and reads the widths, so a changed width counts from the
 * next new font on. The parameterised tests that alter the platform hand CheckVersion an NT
 * version again before they end.
 */
#include "TextTestUtil.h"
#include "host/MessageBox.null.h"
#include "host/Module.h"
#include "host/Registry.h"

#include <filesystem>
#include <fstream>
#include <typeinfo>
#include <unistd.h>

namespace
{
TEST(TextManagerVersion, AMismatchWarnsAndCarriesOn)
{
    CScopedNullMessageBox boxes;
    TextManager text;
    // Equal versions raise no box; the banner shows the same number, 25801, as 2.58.01.
    EXPECT_TRUE(text.CheckVersion(kTextLibraryVersion));
    EXPECT_TRUE(boxes.box.Boxes().empty());
    EXPECT_STREQ(text.GetBanner(), "Velk Text Library Version 2.58.01");

    // 25700 against 25801 gives one box and still returns true, so a caller cannot learn of the
    // mismatch from the result.
    EXPECT_TRUE(text.CheckVersion(25700));
    ASSERT_EQ(boxes.box.Boxes().size(), 1u);
    EXPECT_EQ(boxes.box.Boxes()[0].caption, "WARNING...");
    EXPECT_EQ(boxes.box.Boxes()[0].text,
              "VELKTD.H reports to be at version 25700\nand LIBRARY indicates version "
              "25801.\nCheck out for updated library\nat technical direction offices.\n");
    EXPECT_EQ(boxes.box.Boxes()[0].type, MB_OK);

    // Without the system's version the check fails.
    SetHostVersion(0, 0, 0);
    EXPECT_FALSE(text.CheckVersion(kTextLibraryVersion));
    // The failure does not stick: once the host reports a version again, the same manager passes.
    ResetHostVersion();
    EXPECT_TRUE(text.CheckVersion(kTextLibraryVersion));
}

struct ErrorCase
{
    const char* name;
    int code;
    const char* text;
};

class TextErrors : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(TextErrors, MessageAfterTheNumberedPrefix)
{
    // Compared as whole strings. After one space the code is right-aligned in at least four
    // columns: 12 gets two more spaces, while -7425 needs five columns and takes them.
    EXPECT_STREQ(TextManager::GetErrorText(GetParam().code, 7), GetParam().text);
}

// The four negative codes have texts of their own; 12 stands for a code without one and gets the
// fallback text.
INSTANTIATE_TEST_SUITE_P(
    Codes, TextErrors,
    ::testing::Values(
        ErrorCase{"NoText", -7425, "VelkText Manager Error -7425\tNo text is defined to be displayed."},
        ErrorCase{"RunLength", -7430, "VelkText Manager Error -7430\tProblem with hline adding. Contact DT"},
        ErrorCase{"RangeLength", -7440,
                  "VelkText Manager Error -7440\tProblem with cap computing. Contact DT."},
        ErrorCase{"Measure", -7450,
                  "VelkText Manager Error -7450\tProblem with line size computaing. Contact DT."},
        ErrorCase{"Other", 12, "VelkText Manager Error   12\tUndefined error."}),
    [](const auto& info) { return std::string(info.param.name); });

// Shared by both KindOf overloads: the first three values name renderers, the other five name
// break rules.
enum class Kind
{
    Gdi,
    Placement,
    Extent,
    Western,
    Japanese,
    SimplifiedChinese,
    TraditionalChinese,
    Korean,
};

// Gdi is what remains when both casts fail, so a null pointer would also count as Gdi. The caller
// therefore asserts that the pointer is set before it compares kinds.
Kind KindOf(const TextRenderer* r)
{
    if (dynamic_cast<const PlacementTextRenderer*>(r))
        return Kind::Placement;
    if (dynamic_cast<const ExtentTextRenderer*>(r))
        return Kind::Extent;
    return Kind::Gdi;
}

// Western is the remainder here, with the same need for a pointer that is not null.
Kind KindOf(const LineBreakRule* r)
{
    if (dynamic_cast<const JapaneseBreakRule*>(r))
        return Kind::Japanese;
    if (dynamic_cast<const SimplifiedChineseBreakRule*>(r))
        return Kind::SimplifiedChinese;
    if (dynamic_cast<const TraditionalChineseBreakRule*>(r))
        return Kind::TraditionalChinese;
    if (dynamic_cast<const KoreanBreakRule*>(r))
        return Kind::Korean;
    return Kind::Western;
}

struct ChoiceCase
{
    const char* name;
    u8 charSet;
    // 0 lets the character set decide; another value picks renderer, rule and flags in its place.
    int forced;
    bool windowsNT;
    // Follows the character set even when a language is forced: both forced rows use ANSI_CHARSET
    // and expect 8, the value of the Ansi row.
    TextLanguage language;
    Kind renderer;
    Kind rule;
    // Flags set by Select: doubleByte is 1 in the rows with an East Asian rule, rightToLeft for
    // Hebrew and Arabic, strip for Thai.
    u8 doubleByte, rightToLeft, strip;
};

class TextChoice : public TextTest, public ::testing::WithParamInterface<ChoiceCase>
{
};

TEST_P(TextChoice, RendererAndRuleByLanguage)
{
    const ChoiceCase& c = GetParam();
    CScopedNullMessageBox boxes;
    // Both platforms get the numbers 4 and 10, so the platform identifier alone separates the two
    // Hebrew rows.
    SetHostVersion(c.windowsNT ? VER_PLATFORM_WIN32_NT : VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    ASSERT_TRUE(text.CheckVersion(kTextLibraryVersion));
    // The host's version goes back before the font is selected, so the renderer choice below rests
    // on what CheckVersion took earlier, not on the host's present answer.
    ResetHostVersion();
    // Must be set before Select, which reads it while choosing the renderer and the rule.
    text.m_Font.forcedLanguage = c.forced;
    text.m_Font.Select(dc, Font(c.charSet));
    EXPECT_EQ(text.m_Font.language, c.language);
    ASSERT_TRUE(text.m_Font.renderer && text.m_Font.breakRule);
    EXPECT_EQ(KindOf(text.m_Font.renderer.get()), c.renderer);
    EXPECT_EQ(KindOf(text.m_Font.breakRule.get()), c.rule);
    EXPECT_EQ(text.m_Font.doubleByte, c.doubleByte);
    EXPECT_EQ(text.m_Font.rightToLeft, c.rightToLeft);
    EXPECT_EQ(text.m_Font.stripBreaks, c.strip);
    // The cell height and box width that SetUp gave the null engine.
    EXPECT_EQ(text.m_Font.lineHeight, 16);
    EXPECT_EQ(text.m_Font.averageWidth, 8);
    // Makes an NT answer the last one CheckVersion took, so a row run as Windows before NT does
    // not leave its platform behind.
    SetHostVersion(VER_PLATFORM_WIN32_NT, 5, 1);
    text.CheckVersion(kTextLibraryVersion);
    ResetHostVersion();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, TextChoice,
    ::testing::Values(
        ChoiceCase{"Ansi", ANSI_CHARSET, 0, true, 8, Kind::Gdi, Kind::Western, 0, 0, 0},
        ChoiceCase{"EastEurope", EASTEUROPE_CHARSET, 0, true, 13, Kind::Gdi, Kind::Western, 0, 0, 0},
        ChoiceCase{"Russian", RUSSIAN_CHARSET, 0, true, 14, Kind::Gdi, Kind::Western, 0, 0, 0},
        ChoiceCase{"Japanese", SHIFTJIS_CHARSET, 0, true, 1, Kind::Gdi, Kind::Japanese, 1, 0, 0},
        ChoiceCase{"SimplifiedChinese", GB2312_CHARSET, 0, true, 2, Kind::Placement, Kind::SimplifiedChinese,
                   1, 0, 0},
        ChoiceCase{"TraditionalChinese", CHINESEBIG5_CHARSET, 0, true, 3, Kind::Placement,
                   Kind::TraditionalChinese, 1, 0, 0},
        ChoiceCase{"Korean", HANGUL_CHARSET, 0, true, 4, Kind::Placement, Kind::Korean, 1, 0, 0},
        ChoiceCase{"HebrewOnNT", HEBREW_CHARSET, 0, true, 5, Kind::Gdi, Kind::Western, 0, 1, 0},
        ChoiceCase{"HebrewBeforeNT", HEBREW_CHARSET, 0, false, 5, Kind::Extent, Kind::Western, 0, 1, 0},
        ChoiceCase{"Arabic", ARABIC_CHARSET, 0, true, 6, Kind::Placement, Kind::Western, 0, 1, 0},
        ChoiceCase{"Thai", THAI_CHARSET, 0, true, 7, Kind::Placement, Kind::Western, 0, 0, 1},
        // A forced language counts one above: 8 is Thai, whatever the font.
        ChoiceCase{"ForcedThai", ANSI_CHARSET, 8, true, 8, Kind::Placement, Kind::Western, 0, 0, 1},
        ChoiceCase{"ForcedJapanese", ANSI_CHARSET, 2, true, 8, Kind::Gdi, Kind::Japanese, 1, 0, 0},
        ChoiceCase{"Unknown", 77, 0, true, 0, Kind::Gdi, Kind::Western, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextTest, TheSameFontKeepsItsRendererWithoutPreparingAgain)
{
    HFONT font = Font();
    text.m_Font.Select(dc, font);
    auto* renderer = dynamic_cast<GdiTextRenderer*>(text.m_Font.renderer.get());
    ASSERT_NE(renderer, nullptr);
    // One entry for each value of a byte; with the engine's plain boxes the full 8 pixels are in
    // abcB.
    EXPECT_EQ(renderer->Widths().size(), 256u);
    EXPECT_EQ(renderer->Widths()['a'].abcB, 8u);

    // The widths change; selecting the same font does not read them again,
    // but the flags and the rule are set anew.
    fonts.engine.metrics.widths['a'] = 3;
    // Both are spoiled on purpose: finding 0 and a rule again afterwards proves that Select set
    // them, not that they had merely survived.
    text.m_Font.rightToLeft = 1;
    text.m_Font.breakRule.reset();
    // Select returns the font that was selected before, which here is the same handle.
    HGDIOBJ previous = text.m_Font.Select(dc, font);
    EXPECT_EQ(previous, font);
    EXPECT_EQ(text.m_Font.renderer.get(), renderer);
    EXPECT_EQ(renderer->Widths()['a'].abcB, 8u);
    EXPECT_EQ(text.m_Font.rightToLeft, 0);
    EXPECT_NE(text.m_Font.breakRule, nullptr);

    // Another font makes and prepares a new renderer.
    text.m_Font.Select(dc, Font());
    // The width of 3 is the proof of a new renderer. Comparing addresses would not do, because a
    // new object may be placed where the old one was.
    auto* fresh = dynamic_cast<GdiTextRenderer*>(text.m_Font.renderer.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Widths()['a'].abcB, 3u);
}

TEST(TextJustification, TenPixelsOverFourBreaks)
{
    const std::string s = "a b c d e";
    std::vector<int> advances(s.size(), 0);
    // 10 pixels over 4 spaces is 2.5 each. The fraction is carried on, so the running totals are
    // 2, 5, 7 and 10 and the spaces get 2, 3, 2 and 3; rounding each space alone would miss the
    // total of 10.
    SpreadJustification(reinterpret_cast<const u8*>(s.c_str()), s.size(), ' ', 10, 0.0, advances.data());
    EXPECT_EQ(advances, (std::vector<int>{0, 2, 0, 3, 0, 2, 0, 3, 0}));
    std::vector<int> none(s.size(), 0);
    // Without a break character there is nothing to widen: the 10 pixels go nowhere and the array
    // stays at 0.
    SpreadJustification(reinterpret_cast<const u8*>("abc"), 3, ' ', 10, 0.0, none.data());
    EXPECT_EQ(none, std::vector<int>(s.size(), 0));
}

TEST_F(TextTest, AdvancesTakeTheEndCorrectionsAndTheDoubleByteRule)
{
    // "A" overhangs: A 2, B 6, C -3, an advance of 5.
    fonts.engine.metrics.abc['A'] = ABC{2, 6, -3};
    // Comes after the change to "A", because the widths are read while the font is being selected.
    text.m_Font.Select(dc, Font());
    std::vector<int> adv(3);
    const auto* s = reinterpret_cast<const u8*>("AxA");
    text.m_Font.renderer->GetAdvances(dc, s, 3, false, 0, adv.data());
    // 5 - 2 = 3 for the first "A" and 5 - (-3) = 8 for the last; the "x" between them keeps its
    // plain 8.
    EXPECT_EQ(adv, (std::vector<int>{3, 8, 8})); // the first loses its A, the last gains its C
    text.m_Font.renderer->GetAdvances(dc, s, 3, true, 0, adv.data());
    EXPECT_EQ(adv, (std::vector<int>{8, 8, 3})); // the other ends, right to left
    SIZE size{-1, -1};
    // A count of -1 measures from the start index to the end. The width is the sum of the
    // corrected advances, 3 + 8 + 8 = 19, not the plain 5 + 8 + 5 = 18.
    ASSERT_TRUE(text.m_Font.renderer->Measure(dc, s, 3, &size, 0, 0, -1));
    EXPECT_EQ(size.cx, 19);
    EXPECT_EQ(size.cy, 16);
    // The -1 marks the size as unwritten, so the check below can tell "left alone" from "set to
    // 0". The call still succeeds.
    size = SIZE{-1, -1};
    ASSERT_TRUE(text.m_Font.renderer->Measure(dc, s, 3, &size, 0, 1, 0));
    EXPECT_EQ(size.cx, -1); // a count of 0 leaves the size as it is

    // _setmbcp returns 0 on success. TearDown puts 1252 back, so the code page does not reach the
    // next test.
    ASSERT_EQ(_setmbcp(932), 0);
    // The width of a double-byte character is filed under its two bytes joined, lead byte high.
    fonts.engine.metrics.widths[0x82A0] = 16;
    text.m_Font.Select(dc, Font(SHIFTJIS_CHARSET));
    std::vector<int> dbcs(3);
    // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part
    // of the \xA0 escape.
    text.m_Font.renderer->GetAdvances(dc,
                                      reinterpret_cast<const u8*>("\x82\xA0"
                                                                  "b"),
                                      3, false, 0, dbcs.data());
    // Advances are kept per byte: the lead byte gets 0 and the trail byte the whole 16, so the sum
    // is right and the indices still match the bytes.
    EXPECT_EQ(dbcs, (std::vector<int>{0, 16, 8}));
}

struct RendererCase
{
    const char* name;
    int forced; // the language that chooses the renderer
    bool windowsNT;
};

class TextRenderers : public TextTest, public ::testing::WithParamInterface<RendererCase>
{
};

// The renderers reach their widths in different ways, yet must give the same numbers for the same
// text.
TEST_P(TextRenderers, MeasureRangesAndDrawWithJustification)
{
    CScopedNullMessageBox boxes;
    SetHostVersion(GetParam().windowsNT ? VER_PLATFORM_WIN32_NT : VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    ASSERT_TRUE(text.CheckVersion(kTextLibraryVersion));
    ResetHostVersion();
    text.m_Font.forcedLanguage = GetParam().forced;
    text.m_Font.Select(dc, Font());
    TextRenderer& r = *text.m_Font.renderer;
    const auto* s = reinterpret_cast<const u8*>("ab cd ef");
    SIZE size{};
    ASSERT_TRUE(r.Measure(dc, s, 8, &size, 0, 0, -1));
    EXPECT_EQ(size.cx, 64);
    // Start 3 and count 2 pick "cd", two boxes of 8.
    ASSERT_TRUE(r.Measure(dc, s, 8, &size, 0, 3, 2));
    EXPECT_EQ(size.cx, 16);
    // Ten extra pixels over the two spaces: 5 each.
    ASSERT_TRUE(r.Measure(dc, s, 8, &size, 10, 0, -1));
    EXPECT_EQ(size.cx, 74);
    // "ab " is 24 pixels plus the 5 of the one space inside the range; the second space's share is
    // not counted.
    ASSERT_TRUE(r.Measure(dc, s, 8, &size, 10, 0, 3));
    EXPECT_EQ(size.cx, 29);
    // Emptied so that the single entry checked below can come only from this Draw.
    fonts.engine.textOuts.clear();
    r.Draw(dc, s, 8, POINT{4, 5}, false, 10);
    ASSERT_EQ(fonts.engine.textOuts.size(), 1u);
    EXPECT_EQ(fonts.engine.textOuts[0].x, 4);
    EXPECT_EQ(fonts.engine.textOuts[0].y, 5);
    SetHostVersion(VER_PLATFORM_WIN32_NT, 5, 1);
    text.CheckVersion(kTextLibraryVersion);
    ResetHostVersion();
}

// Forced values count one above the language: 7 gives Arabic and so the placement renderer, 6
// gives Hebrew, which takes the extent renderer only on a platform before NT.
INSTANTIATE_TEST_SUITE_P(Kinds, TextRenderers,
                         ::testing::Values(RendererCase{"Gdi", 0, true}, RendererCase{"Placement", 7, true},
                                           RendererCase{"Extent", 6, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Positions are counted in characters, so a row reads the same whether its code page uses one byte
// or two; the test turns them into byte offsets.
struct BreakCase
{
    const char* name;
    u8 charSet;
    std::u16string text;
    std::size_t overflow; // characters before the overflow position
    std::size_t expected; // characters before the break
    // Blanks dropped between the two lines: 3 for "hello   world", 0 where the next line starts
    // right at the break.
    int skip;
};

class TextBreaks : public TextTest, public ::testing::WithParamInterface<BreakCase>
{
};

TEST_P(TextBreaks, WhereALineEnds)
{
    const BreakCase& c = GetParam();
    const u32 codePage = HostCodePageOfCharSet(c.charSet);
    // Set to the font's own code page before the rule is made and used, since the text is passed
    // as bytes of that page.
    ASSERT_EQ(_setmbcp(static_cast<int>(codePage)), 0);
    text.m_Font.Select(dc, Font(c.charSet));
    const std::string bytes = HostFromUnicode(codePage, c.text);
    // Converting the part in front gives its length in bytes: four Japanese characters become
    // offset 8, while the four of "abc?" stay at 4.
    const std::size_t overflow = HostFromUnicode(codePage, c.text.substr(0, c.overflow)).size();
    const std::size_t expected = HostFromUnicode(codePage, c.text.substr(0, c.expected)).size();
    const auto* start = reinterpret_cast<const u8*>(bytes.c_str());
    // Starts at -1 so that an expected 0 must have been written by FindBreak.
    int skip = -1;
    // FindBreak is given no length. In two rows the overflow position is the end of the text, so
    // the terminator from c_str() has to be there.
    const u8* at = text.m_Font.breakRule->FindBreak(start, start + overflow, &skip);
    // An offset of 0 means that no break was found, as for "abcdef", and the returned pointer is
    // the start itself.
    EXPECT_EQ(static_cast<std::size_t>(at - start), expected);
    EXPECT_EQ(skip, c.skip);
}

// In the East Asian rows the plain break lies one character before the overflow position: 4 gives
// 3 for five ordinary characters. A mark that may hang stays on the line, giving 4. A mark that
// may not start a line, or a bracket that may not end one, moves the break back by one more,
// giving 2.
INSTANTIATE_TEST_SUITE_P(
    Rules, TextBreaks,
    ::testing::Values(
        // Overflowing inside a word breaks after the word before; the space is skipped.
        BreakCase{"WesternInsideAWord", ANSI_CHARSET, u"hello world", 8, 5, 1},
        BreakCase{"WesternSeveralSpaces", ANSI_CHARSET, u"hello   world", 10, 5, 3},
        // The space before "?" (or "!", ":") is no break: the one before the word is.
        BreakCase{"WesternQuestionMark", ANSI_CHARSET, u"Oui. Quoi ?", 11, 4, 1},
        BreakCase{"WesternAtTheSpaceBeforeColon", ANSI_CHARSET, u"Oui. Quoi :", 10, 4, 1},
        BreakCase{"WesternExclamationAlone", ANSI_CHARSET, u"Quoi !", 6, 0, 0},
        BreakCase{"WesternTab", ANSI_CHARSET, u"ab\tcd", 4, 2, 1},
        BreakCase{"WesternOneWord", ANSI_CHARSET, u"abcdef", 4, 0, 0},
        // The ideographic full stop hangs at the end of the line.
        BreakCase{"JapaneseFullStopStays", SHIFTJIS_CHARSET, u"あいう。え", 4, 4, 0},
        // An opening bracket does not end a line: it goes on with its word.
        BreakCase{"JapaneseBracketMovesOn", SHIFTJIS_CHARSET, u"あい「うえ", 4, 2, 0},
        // A prolonged sound mark does not start a line: the character before goes too.
        BreakCase{"JapaneseNoStart", SHIFTJIS_CHARSET, u"あいうーえ", 4, 2, 0},
        BreakCase{"JapaneseBetweenAnyTwo", SHIFTJIS_CHARSET, u"あいうえお", 4, 3, 0},
        BreakCase{"JapaneseAsciiQuestionMark", SHIFTJIS_CHARSET, u"abc?d", 4, 2, 0},
        BreakCase{"SimplifiedCommaHangs", GB2312_CHARSET, u"你好,世界", 3, 3, 0},
        BreakCase{"SimplifiedFullWidthCommaNoStart", GB2312_CHARSET, u"你好，世界", 3, 1, 0},
        BreakCase{"TraditionalBracket", CHINESEBIG5_CHARSET, u"你好「世界", 4, 2, 0},
        BreakCase{"KoreanNoStart", HANGUL_CHARSET, u"가나다)라", 4, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Every East Asian rule's lists convert whole to its code page; Big5's
// bullet (A1 45) and halfwidth ideographic comma (A1 4E) may not start a line.
TEST_F(TextTest, EveryBreakListConvertsWholeAndBig5MarksMayNotStartALine)
{
    for (u8 charSet : {SHIFTJIS_CHARSET, GB2312_CHARSET, CHINESEBIG5_CHARSET, HANGUL_CHARSET})
    {
        ASSERT_EQ(_setmbcp(static_cast<int>(HostCodePageOfCharSet(charSet))), 0);
        // Selecting with another character set makes that language's rule, and with it converts
        // the lists for the code page just set.
        text.m_Font.Select(dc, Font(charSet));
        ASSERT_NE(text.m_Font.breakRule, nullptr);
    }
    // Read once after the loop, so it speaks for the four rules together.
    EXPECT_EQ(LostLineBreakListEntries(), 0u);

    ASSERT_EQ(_setmbcp(950), 0);
    text.m_Font.Select(dc, Font(CHINESEBIG5_CHARSET));
    const std::string ni = HostFromUnicode(950, u"你"), hao = HostFromUnicode(950, u"好"),
                      shi = HostFromUnicode(950, u"世");
    for (const char* mark : {"\xA1\x45", "\xA1\x4E"})
    {
        SCOPED_TRACE(testing::PrintToString(mark));
        // Four characters of two bytes each: the mark lies at offset 4 and the last character at
        // 6. The plain break at 4 would put the mark first on the next line, hence 2.
        const std::string bytes = ni + hao + mark + shi;
        const auto* start = reinterpret_cast<const u8*>(bytes.c_str());
        int skip = -1;
        // Overflowing at the last character: the mark may not start the next
        // line, so the character before it goes with it.
        const u8* at = text.m_Font.breakRule->FindBreak(start, start + 6, &skip);
        EXPECT_EQ(at - start, 2);
        EXPECT_EQ(skip, 0);
    }
}

TEST(TextFontFiles, InstallAndUninstallThroughTheWindowsFolder)
{
    CScopedNullFontEngine fonts;
    HostResetRegistry();
    // The process id keeps test runs at the same time out of each other's folders.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("halcyte-fontfile-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "media");
    SetHostWindowsDirectory((root / "Windows").string());
    std::ofstream(root / "media" / "Face.ttf") << "font bytes";
    TextManager text;
    ASSERT_TRUE(text.CheckVersion(kTextLibraryVersion)); // Windows NT: the system folder

    // The first call has no path; the second has an existing file but a null third argument. Both
    // must return false.
    EXPECT_FALSE(InstallFontFile(nullptr, false, nullptr));
    EXPECT_FALSE(InstallFontFile((root / "media" / "Face.ttf").c_str(), true, nullptr));
    // The last separator is a backslash, as in a Windows path. The name after it, Face.ttf, is
    // used for the copy and as the registry value.
    const std::string source = (root / "media").string() + "\\Face.ttf";
    ASSERT_TRUE(InstallFontFile(source.c_str(), true, "Face (TrueType)"));
    EXPECT_TRUE(std::filesystem::exists(root / "Windows" / "system" / "Face.ttf"));
    // The engine has the copy in the system folder registered, not the source file.
    EXPECT_EQ(fonts.engine.fontFiles.count((root / "Windows" / "system" / "Face.ttf").string()), 1u);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    char value[32];
    // Holds the buffer's size on entry and is overwritten with the value's length, which is why it
    // is set again before the second query.
    DWORD size = sizeof value;
    EXPECT_EQ(
        RegQueryValueExA(key, "Face (TrueType)", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
        ERROR_SUCCESS);
    EXPECT_STREQ(value, "Face.ttf");
    MSG message{};
    // Installing announces the new font with WM_FONTCHANGE; PM_REMOVE takes the message out of the
    // queue.
    EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_FONTCHANGE, WM_FONTCHANGE, PM_REMOVE));

    // Takes the same source path as the install and finds the copy by its file name.
    EXPECT_TRUE(UninstallFontFile(source.c_str(), "Face (TrueType)"));
    EXPECT_FALSE(std::filesystem::exists(root / "Windows" / "system" / "Face.ttf"));
    EXPECT_TRUE(fonts.engine.fontFiles.empty());
    size = sizeof value;
    EXPECT_EQ(
        RegQueryValueExA(key, "Face (TrueType)", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
        ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    // Uninstalling again: the copy is gone.
    EXPECT_FALSE(UninstallFontFile(source.c_str(), "Face (TrueType)"));
    // The Windows folder and the registry are global to the host layer and outlive this test, so
    // they are put back by hand.
    HostResetWindows();
    SetHostWindowsDirectory("");
    HostResetRegistry();
    std::filesystem::remove_all(root);
}
} // namespace

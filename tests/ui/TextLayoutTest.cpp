#include "TextTestUtil.h"
#include "platform/RectList.h"
#include "ui/TextRenderer.h"

#include <memory>

namespace
{
class TextLayout : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        text.m_ExtraLineSpacing = 1;
        text.m_BreakWords = 1;
    }
};

TEST_F(TextLayout, LinesStepByTheirHeightSpacingAndPercent)
{
    // Three words, one a line: 17 pixels apart at 100 percent.
    ASSERT_TRUE(Show("aaa bbb ccc", 40));
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"aaa", "bbb", "ccc"}));
    EXPECT_EQ(DrawnY(), (std::vector<int>{0, 17, 34}));
    // At 150 percent 25 apart, the pixel lost to rounding given to the first line.
    text.m_LineSpacing = 150;
    ASSERT_TRUE(Show("aaa bbb ccc", 40));
    EXPECT_EQ(DrawnY(), (std::vector<int>{0, 26, 51}));
    CRectList lines;
    text.m_LineSpacing = 100;
    ASSERT_TRUE(Show("aaa bbb ccc", 40, 1000, &lines));
    ASSERT_EQ(lines.GetCount(), 3u);
    RECT r{};
    ASSERT_TRUE(lines.GetRect(1, &r));
    EXPECT_EQ(r.top, 17);
    EXPECT_EQ(r.bottom, 33);
    EXPECT_EQ(r.right - r.left, 24);
    u32 value = 0;
    ASSERT_TRUE(lines.GetValue(2, &value));
    EXPECT_EQ(value, 8u); // the byte offset where the line starts
}

struct ParagraphCase
{
    const char* name;
    int mode;
    std::string text;
    std::vector<std::string> lines;
};

class TextParagraphs : public TextLayout, public ::testing::WithParamInterface<ParagraphCase>
{
};

TEST_P(TextParagraphs, BreaksOfEachMode)
{
    text.m_Font.paragraphMode = GetParam().mode;
    CRectList rects;
    ASSERT_TRUE(Show(GetParam().text, 400, 1000, &rects));
    EXPECT_EQ(Drawn(), GetParam().lines);
    // Every line, an empty one too, is as tall as the font.
    for (u32 i = 0; i < rects.GetCount(); ++i)
    {
        RECT r{};
        ASSERT_TRUE(rects.GetRect(i, &r));
        EXPECT_EQ(r.bottom - r.top, 16);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TextParagraphs,
    ::testing::Values(ParagraphCase{"LineFeed", 1, "ab\ncd", {"ab", "cd"}},
                      ParagraphCase{"OneWordThenABreak", 1, "ab\n", {"ab", ""}},
                      ParagraphCase{"CarriageReturn", 0, "ab\r\ncd", {"ab", "\ncd"}},
                      ParagraphCase{"PairLoneReturnStays", 2, "ab\rcd\r\nef", {"ab\rcd", "ef"}},
                      ParagraphCase{"PairTwice", 2, "ab\r\n\r\nef", {"ab", "", "ef"}},
                      ParagraphCase{"TerminatorEnds", 1, std::string("ab\0cd", 5), {"ab"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextLayout, AWordWiderThanTheFrameIsCut)
{
    ASSERT_TRUE(Show("abcdefg hi", 30));
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"abc", "def", "g", "hi"}));
    // Narrower than one character: still one character a line.
    ASSERT_TRUE(Show("abc", 4));
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"a", "b", "c"}));
    // Without the break-words flag the word is cut all the same.
    text.m_BreakWords = 0;
    ASSERT_TRUE(Show("abcdefg", 30));
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"abc", "def", "g"}));
    // A zero average width, a negative frame.
    fonts.engine.metrics.averageWidth = 0;
    ASSERT_TRUE(Show("ab cd", -50));
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"a", "b", " ", "c", "d"}));
}

TEST_F(TextLayout, HorizontalAlignments)
{
    // "aaa" (24 pixels) over "bbbbbb" (48) in frames of 64 and 65 pixels.
    struct Row
    {
        const char* name;
        int mode;
        int width;
        std::vector<int> x;
    };
    const Row rows[] = {
        {"left", 0, 64, {0, 0}},
        {"right", 1, 64, {40, 16}},
        {"centred", 2, 64, {20, 8}},
        {"right with an odd gap", 1, 65, {41, 17}},
        // Half of an odd gap is rounded down: the spare pixel goes right.
        {"centred with an odd gap", 2, 65, {20, 8}},
    };
    for (const Row& row : rows)
    {
        text.m_HorizontalAlign = row.mode;
        ASSERT_TRUE(Show("aaa bbbbbb", row.width)) << row.name;
        EXPECT_EQ(DrawnX(), row.x) << row.name;
    }
    // Natural alignment follows the font's direction.
    text.m_HorizontalAlign = 4;
    ASSERT_TRUE(Show("aaa", 64));
    EXPECT_EQ(DrawnX(), (std::vector<int>{0}));
}

TEST_F(TextLayout, JustifiedLinesButTheLastOfEachParagraph)
{
    text.m_HorizontalAlign = 3;
    ASSERT_TRUE(Show("aa bb cc dd ee\nff gg", 64));
    ASSERT_EQ(Drawn(), (std::vector<std::string>{"aa bb cc", "dd ee", "ff gg"}));
    EXPECT_EQ(Sum(fonts.engine.textOuts[0].dx), 64); // extra 0: already full
    text.m_Font.paragraphMode = 1;
    ASSERT_TRUE(Show("aaa bb cc dd\nff gg", 60));
    ASSERT_EQ(Drawn(), (std::vector<std::string>{"aaa bb", "cc dd", "ff gg"}));
    EXPECT_EQ(Sum(fonts.engine.textOuts[0].dx), 60); // 48 + 12 spread over the space
    EXPECT_EQ(Sum(fonts.engine.textOuts[1].dx), 40); // the paragraph's last line
    EXPECT_EQ(Sum(fonts.engine.textOuts[2].dx), 40);
    text.m_JustifyLastLines = 1;
    ASSERT_TRUE(Show("aaa bb cc dd\nff gg", 60));
    EXPECT_EQ(Sum(fonts.engine.textOuts[1].dx), 60);
    EXPECT_EQ(Sum(fonts.engine.textOuts[2].dx), 60);
}

TEST_F(TextLayout, VerticalAlignments)
{
    // Two lines of 17 in a frame 100 high: 34 in all.
    const std::vector<int> expected[] = {{0, 17}, {66, 83}, {33, 50}, {0, 83}};
    for (int mode = 0; mode < 4; ++mode)
    {
        text.m_VerticalAlign = mode;
        ASSERT_TRUE(Show("aaa\nbbb", 100, 100));
        EXPECT_EQ(DrawnY(), expected[mode]) << mode;
    }
    // Spreading one line is top alignment (there is no gap to share).
    ASSERT_TRUE(Show("aaa", 100, 100));
    EXPECT_EQ(DrawnY(), (std::vector<int>{0}));
}

TEST_F(TextLayout, RunsBelowTheBottomMarginAreNeitherDrawnNorRecorded)
{
    CRectList lines;
    TextBlock block;
    const std::string s = "aaa bbb ccc";
    ASSERT_TRUE(block.AddSegment(s.c_str(), 0, 11, 5));
    ASSERT_TRUE(Show(s, 40, 30, &lines, &block));
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"aaa", "bbb"})); // the third starts at 34
    EXPECT_EQ(lines.GetCount(), 2u);
    int hits = 0;
    for (const TextHit* h = block.FirstHit(); h; h = block.NextHit())
        ++hits;
    EXPECT_EQ(hits, 2);
    // Whole lines only: the second (17 + 16 > 30) goes too.
    text.m_WholeLines = 1;
    lines.Clear();
    ASSERT_TRUE(Show(s, 40, 30, &lines, &block));
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"aaa"}));
    EXPECT_EQ(lines.GetCount(), 1u);
    // Drawing off: laid out and recorded, nothing drawn.
    text.m_WholeLines = 0;
    text.m_Draw = 0;
    lines.Clear();
    ASSERT_TRUE(Show(s, 40, 30, &lines, &block));
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(lines.GetCount(), 2u);
}

TEST_F(TextLayout, ASegmentOverALineBreakGivesTwoHits)
{
    const std::string s = "aaa bbb ccc";
    TextBlock block;
    ASSERT_TRUE(block.AddSegment(s.c_str(), 4, 7, 42)); // "bbb ccc"
    // Segments that overlap or touch are refused.
    EXPECT_FALSE(block.AddSegment(s.c_str(), 0, 4, 1));
    EXPECT_FALSE(block.AddSegment(s.c_str(), 8, 2, 1));
    ASSERT_TRUE(block.AddSegment(s.c_str(), 0, 2, 7)); // "aa"
    ASSERT_TRUE(Show(s, 40, 1000, nullptr, &block));
    struct Seen
    {
        std::size_t line, position, count;
        int left, top, right, bottom;
        u32 value;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const TextHit* h = block.FirstHit(); h; h = block.NextHit())
        seen.push_back(
            {h->line, h->position, h->count, h->left, h->top, h->right, h->bottom, h->segment->value});
    const std::vector<Seen> expected = {
        {0, 0, 2, 0, 0, 16, 16, 7},
        {1, 4, 3, 0, 17, 24, 33, 42},
        {2, 8, 3, 0, 34, 24, 50, 42},
    };
    EXPECT_EQ(seen, expected);
    block.Clear();
    EXPECT_EQ(block.FirstHit(), nullptr);
}

TEST_F(TextLayout, TheContextStateComesBackOnEveryReturn)
{
    text.m_Font.Select(dc, Font());
    HFONT mine = Font();
    for (const std::string s : {"some text", ""})
    {
        SelectObject(dc, mine);
        SetTextColor(dc, RGB(1, 2, 3));
        SetBkColor(dc, RGB(4, 5, 6));
        SetBkMode(dc, OPAQUE);
        SetTextAlign(dc, TA_BASELINE);
        SetMapMode(dc, 2);
        owned = s;
        text.m_Text = owned.c_str();
        text.m_TextLength = static_cast<int>(owned.size());
        text.m_FrameRight = 40;
        text.m_FrameBottom = 100;
        fonts.engine.textOuts.clear();
        EXPECT_EQ(text.Display(dc, nullptr, nullptr), !s.empty());
        EXPECT_EQ(fonts.engine.textOuts.size(), s.empty() ? 0u : 2u);
        EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
        EXPECT_EQ(GetBkColor(dc), RGB(4, 5, 6));
        EXPECT_EQ(GetBkMode(dc), OPAQUE);
        EXPECT_EQ(GetTextAlign(dc), TA_BASELINE);
        EXPECT_EQ(GetMapMode(dc), 2);
        EXPECT_EQ(SelectObject(dc, mine), mine);
    }
    EXPECT_EQ(text.GetErrorCode(), kTextErrorNoText);
    // While drawing: the run's colours, transparency, MM_TEXT and top-left alignment.
    text.m_TextColor = RGB(9, 9, 9);
    text.m_Transparent = 0;
    ASSERT_TRUE(Show("x", 40));
    ASSERT_EQ(fonts.engine.textOuts.size(), 1u);
    EXPECT_EQ(fonts.engine.textOuts[0].textColor, RGB(9, 9, 9));
    EXPECT_EQ(fonts.engine.textOuts[0].bkMode, OPAQUE);
}

TEST_F(TextLayout, DoubleByteTextIsNeverSplit)
{
    ASSERT_EQ(_setmbcp(932), 0);
    fonts.engine.metrics.widths[0x82A0] = 16;
    // Three hiragana of 16 in a frame of 40: two a line.
    const std::string a = "\x82\xA0";
    ASSERT_TRUE(Show(a + a + a, 40, 1000, nullptr, nullptr, SHIFTJIS_CHARSET));
    EXPECT_EQ(Drawn(), (std::vector<std::string>{a + a, a}));
    EXPECT_EQ(fonts.engine.textOuts[0].dx, (std::vector<int>{0, 16, 0, 16}));
    // A lead byte at the very end is one byte, nothing read past it.
    ASSERT_TRUE(Show("ab\x82", 400, 1000, nullptr, nullptr, SHIFTJIS_CHARSET));
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"ab\x82"}));
}

TEST_F(TextLayout, StrippedBreakCharactersAreLeftOutOfRuns)
{
    text.m_Font.forcedLanguage = 8; // Thai behaviour
    text.m_HorizontalAlign = 3;     // which becomes left
    const std::string s = "ab cd ef";
    TextBlock block;
    ASSERT_TRUE(block.AddSegment(s.c_str(), 3, 2, 1)); // "cd"
    ASSERT_TRUE(Show(s, 400, 1000, nullptr, &block));
    ASSERT_EQ(Drawn().size(), 1u);
    const CHostTextOut& out = fonts.engine.textOuts[0];
    EXPECT_EQ(out.options & ETO_GLYPH_INDEX, ETO_GLYPH_INDEX);
    EXPECT_EQ(out.text.size(), 6u * 2); // six glyphs
    const TextHit* hit = block.FirstHit();
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->position, 3u);
    EXPECT_EQ(hit->count, 2u);
    EXPECT_EQ(hit->left, 16);
    EXPECT_EQ(hit->right, 32);
}
// Blanks before "!", "?" or ":" are no break: a line may start with them,
// and a walk back over them that reaches the line's start goes on into the
// line before, so that no break is found and the line is cut where it
// overflows (a line is never left holding blanks alone).
struct BlankStartCase
{
    const char* name;
    const char* text;
    int width;
    std::vector<std::string> lines;
};

class LineStartingWithBlanks : public TextLayout, public ::testing::WithParamInterface<BlankStartCase>
{
};

TEST_P(LineStartingWithBlanks, IsCutWhereItOverflows)
{
    ASSERT_TRUE(Show(GetParam().text, GetParam().width));
    EXPECT_EQ(Drawn(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LineStartingWithBlanks,
    ::testing::Values(BlankStartCase{"Spaces", "a!   :cc", 28, {"a! ", "  :", "cc"}},
                      BlankStartCase{"SpacesTwice", "cca  ! !! ", 26, {"cca", "  !", " !!", ""}},
                      BlankStartCase{"TabsAndSpaces", "? b::! \t acc?\t ", 29, {"? b", "::!", "\t a", "cc?", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// The Western rule, recording how much text each break search may go back
// over.
class ReachRecordingRule : public LineBreakRule
{
public:
    explicit ReachRecordingRule(TextFontDesc* desc) : LineBreakRule(desc), m_Western(desc) {}
    const u8* FindBreak(const u8* start, const u8* overflow, int* skip) override
    {
        reach += static_cast<std::size_t>(overflow - start);
        return m_Western.FindBreak(start, overflow, skip);
    }
    std::size_t reach = 0;

private:
    WesternBreakRule m_Western;
};

// A word far longer than a line is cut line by line, each line's break
// search going back no further than that line's start (not to the start of
// the paragraph): a layout is linear in the text's length.
TEST_F(TextLayout, ALongWordCostsEachLineOnlyItsOwnText)
{
    const std::string word(4000, 'a');
    for (const std::string& s : {word, "ab " + word + " cd", "ab\t" + word})
    {
        ASSERT_TRUE(Show("x", 40)); // the font, and its rule, selected
        text.m_FrameBottom = 100000;  // every line drawn
        auto rule = std::make_unique<ReachRecordingRule>(&text.m_Font);
        const ReachRecordingRule* recorded = rule.get();
        text.m_Font.breakRule = std::move(rule);
        owned = s;
        text.m_Text = owned.c_str();
        text.m_TextLength = static_cast<int>(owned.size());
        fonts.engine.textOuts.clear();
        ASSERT_TRUE(text.Display(dc, nullptr, nullptr));
        // Five characters of 8 pixels a line.
        const std::vector<std::string> drawn = Drawn();
        ASSERT_GE(drawn.size(), 800u);
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "aaaaa"), 800) << s.substr(0, 3);
        EXPECT_LE(recorded->reach, 2 * s.size()) << s.substr(0, 3);
    }
}
} // namespace

/*
 * Checks link markup in two stages: a table drives the parser alone, from markup to shown text and
 * link ranges, and then items on a small screen show how those links are laid out, painted,
 * hovered and clicked. The item tests place the mouse, call Update and read the entry states and
 * posted actions; painting is judged by the texts and colours recorded during OnPaint, or by
 * pixels of the back surface in the keyed tests. The colour key and the code page outlive a single
 * item, so the code that changes them also sets them back.
 */
#include "ui/LinkText.h"
#include "ui/LinkTextItem.h"
#include "WidgetTestUtil.h"

#include "host/Mbcs.h"

#include <cstdint>

// Lets GoogleTest print a link readably when a comparison fails. It stands outside the unnamed
// namespace because the library looks it up through the namespaces of its arguments, where an
// operator hidden in there would be missed.
std::ostream& operator<<(std::ostream& out, const LinkTextLink& l)
{
    return out << "{" << l.handle << ", " << l.start << ", " << l.count << ", '" << l.marker << "'}";
}

namespace
{
// ---------------------------------------------------------------- the format

struct ParseCase
{
    const char* name;
    std::string markup;
    // When false, the parse must be refused, and the two expectations below are not compared.
    bool ok;
    std::string shown;
    // Start and count are positions in the shown text, after the markup is gone. They count
    // characters, not bytes: two double-byte characters, four bytes long, make a count of 2.
    std::vector<LinkTextLink> links;
};

class LinkTextParseTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(LinkTextParseTest, ShownTextAndLinks)
{
    const ParseCase& c = GetParam();
    LinkTextParse parsed;
    EXPECT_EQ(ParseLinkText(c.markup.c_str(), parsed), c.ok);
    // After a refused parse only the return value matters; what is left in the result is not part
    // of the contract.
    if (!c.ok)
        return;
    EXPECT_EQ(parsed.shown, c.shown);
    EXPECT_EQ(parsed.links, c.links);
}

// 300 characters in one link, more than an 8-bit length can hold: a count narrowed to a byte would
// come back as 44.
const std::string kLong(300, 'x');

// Digits gather from the marker up to the opening bracket, whatever stands between them: in
// "@1x@2[a@b_c[d]" the x is shown, the second marker drops, and 1 and 2 join to handle 12. The
// link then starts at 1, behind the x, and its four letters are a, b, c and d. Handles above
// 2147483647 are held at that value, while a sixteenth digit refuses the whole markup.
INSTANTIATE_TEST_SUITE_P(
    Markup, LinkTextParseTest,
    ::testing::Values(
        ParseCase{"Entry", "@12[Card]\r\n", true, "Card\r\n", {{12, 0, 4, '@'}}},
        ParseCase{"TextInTheHandleShows", "@5x[abc]", true, "xabc", {{5, 1, 3, '@'}}},
        ParseCase{"Inactive", "_7[Old]", true, "Old", {{7, 0, 3, '_'}}},
        ParseCase{"NeverClosed", "a@b", true, "ab", {}},
        ParseCase{"BracketsOutsideDrop", "[x]y]", true, "xy", {}},
        ParseCase{"NoDigitsIsZero", "@[a]", true, "a", {{0, 0, 1, '@'}}},
        ParseCase{"DigitsOutsideShow", "1@2[3]4", true, "134", {{2, 1, 1, '@'}}},
        ParseCase{"MarkersInsideDrop", "@1x@2[a@b_c[d]", true, "xabcd", {{12, 1, 4, '@'}}},
        ParseCase{"TwoLinks", "@1[a] and _2[bb]", true, "a and bb", {{1, 0, 1, '@'}, {2, 6, 2, '_'}}},
        ParseCase{"LeadingZeros", "@00042[a]", true, "a", {{42, 0, 1, '@'}}},
        ParseCase{"LargestHandle", "@2147483647[a]", true, "a", {{2147483647u, 0, 1, '@'}}},
        ParseCase{"BeyondTheLargestHandle", "@2147483648[a]", true, "a", {{2147483647u, 0, 1, '@'}}},
        ParseCase{"FifteenDigits", "@999999999999999[a]", true, "a", {{2147483647u, 0, 1, '@'}}},
        ParseCase{"SixteenDigits", "@1234567890123456[a]", false, "", {}},
        ParseCase{"LongerThan255", "@9[" + kLong + "]", true, kLong, {{9, 0, 300, '@'}}},
        ParseCase{"Empty", "", true, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkTextParse, DoubleByteCharactersAreNeverMarkup)
{
    // Which bytes count as lead bytes depends on the process-wide code page, so it must be set
    // before parsing. Under 1252 the bytes 0x40 and 0x5B here would be read as markup.
    _setmbcp(932);
    LinkTextParse parsed;
    // Trail bytes 0x40 ('@') and 0x5B ('[') of two Shift-JIS characters.
    ASSERT_TRUE(ParseLinkText("@3[\x81\x40\x83\x5B]z", parsed));
    EXPECT_EQ(parsed.shown, "\x81\x40\x83\x5Bz");
    EXPECT_EQ(parsed.links, (std::vector<LinkTextLink>{{3, 0, 2, '@'}}));
    // A lead byte just before the end is one character; nothing is read past it.
    ASSERT_TRUE(ParseLinkText("@3[a\x81", parsed));
    // The bracket is never closed, so the text is kept but no link comes of it.
    EXPECT_EQ(parsed.shown, "a\x81");
    EXPECT_TRUE(parsed.links.empty());
    _setmbcp(1252);
    // The result still holds the text of the previous parse, so this also shows that null markup
    // empties it.
    EXPECT_TRUE(ParseLinkText(nullptr, parsed));
    EXPECT_TRUE(parsed.shown.empty());
}

// ---------------------------------------------------------------- the item

// On a 200 x 100 screen an item at (0.1, 0.2) of 0.5 x 0.4 is 100 x 40
// pixels from (20, 20): twelve characters of 8 pixels a line, lines 17
// pixels apart.
class LinkTextItemTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        Screen(200, 100);
        // The key is set through the class, not through an item, so a value from an earlier test
        // would change how this one's surface is drawn.
        CLinkTextItem::SetColorKey(0);
        core->m_CursorState.m_Visible = 1;
    }
    void TearDown() override
    {
        // The keyed tests set another key; it is put back while the base fixture is still up.
        CLinkTextItem::SetColorKey(0);
        WidgetTest::TearDown();
    }
    bool Make(CLinkTextItem& item, const char* markup, float h = 0.4f)
    {
        // The notify value 77 is set even when the build fails, and it appears in the posted
        // actions: a click on handle 7 gives "Links:Goto:77:7".
        const bool made = item.Create("Links", markup, 0, 0.1f, 0.2f, 0.5f, h);
        item.SetNotify(true, 77);
        return made;
    }
    // The cursor over the middle of entry i as the item shows it.
    void Over(const CLinkTextItem& item, std::size_t i, bool press = false)
    {
        const CLinkEntry& e = item.GetEntries().at(i);
        // Entry rectangles are relative to the unscrolled text, so the item's corner (20, 20) is
        // added and the scroll offset taken away. In "see _7[Old]" the link spans x 32 to 56,
        // which puts the cursor at 20 + 44 = 64.
        Mouse(20 + (e.left + e.right) / 2, 20 + (e.top + e.bottom) / 2 - item.m_ScrollOffset, press, press);
    }
    static std::vector<i32> States(const CLinkTextItem& item)
    {
        std::vector<i32> out;
        for (const CLinkEntry& e : item.GetEntries())
            out.push_back(e.state);
        return out;
    }
    // The texts drawn by one paint and their colours.
    std::vector<std::pair<std::string, u32>> Painted(CLinkTextItem& item)
    {
        // Drops whatever was drawn earlier, so that the list holds this paint alone.
        TakeDrawn();
        item.OnPaint();
        std::vector<std::pair<std::string, u32>> out;
        for (const Drawn& d : TakeDrawn())
            out.push_back({d.text, d.colour});
        return out;
    }
    // GDI colours of the defaults.
    static constexpr u32 kPlain = 0xFFFFFF, kNormal = 0x00FF00, kInactive = 0x008000, kHovered = 0xDFCC63;
};

TEST_F(LinkTextItemTest, AnEntryShowsItsTextAsOneLinkWithoutItsDigits)
{
    CLinkTextItem item;
    ASSERT_TRUE(Make(item, "@12[Card]\r\nplain"));
    ASSERT_EQ(item.GetEntries().size(), 1u);
    const CLinkEntry& e = item.GetEntries()[0];
    EXPECT_EQ(e.text, "Card");
    EXPECT_EQ(e.handle, 12u);
    EXPECT_EQ(e.state, kLinkNormal);
    EXPECT_EQ(e.left, 0);
    EXPECT_EQ(e.top, 0);
    // Four characters of 8 pixels.
    EXPECT_EQ(e.right, 32);
    // The item is as wide as its surface; the text fits in its height.
    EXPECT_EQ(item.m_SurfaceWidth, 100);
    // Two lines need 17 + 16 = 33 pixels, less than the item's 40, so the item's own height is
    // used.
    EXPECT_EQ(item.m_LaidOutHeight, 40);
    EXPECT_EQ(Painted(item), (std::vector<std::pair<std::string, u32>>{
                                 {"Card", kPlain}, {"plain", kPlain}, {"Card", kNormal}}));
    // Later frames draw only the links again.
    EXPECT_EQ(Painted(item), (std::vector<std::pair<std::string, u32>>{{"Card", kNormal}}));
}

TEST_F(LinkTextItemTest, AnInactiveLinkHoversAndClicksLikeAnyOther)
{
    CLinkTextItem item;
    ASSERT_TRUE(Make(item, "see _7[Old]"));
    // The first paint also draws the plain text; it is used up here so that the next one shows the
    // links alone.
    Painted(item);
    EXPECT_EQ(Painted(item), (std::vector<std::pair<std::string, u32>>{{"Old", kInactive}}));
    Over(item, 0);
    item.Update(0);
    EXPECT_EQ(States(item), std::vector<i32>{kLinkHovered});
    EXPECT_EQ(Painted(item), (std::vector<std::pair<std::string, u32>>{{"Old", kHovered}}));
    EXPECT_TRUE(Posted().empty());

    Over(item, 0, true);
    item.Update(0);
    EXPECT_EQ(States(item), std::vector<i32>{kLinkSelected});
    EXPECT_EQ(Posted(), std::vector<std::string>{"Links:Goto:77:7"});
    // Update clears the button, so an item updated later in the same frame does not see the click
    // again.
    EXPECT_EQ(core->m_MouseButtons[0], 0) << "the click is used once";

    Mouse(0, 0);
    item.Update(0);
    // Without memo selection the clicked state ends when the cursor leaves, and the link goes back
    // to inactive, the state its marker gave it, not to normal.
    EXPECT_EQ(States(item), std::vector<i32>{kLinkInactive});
    // A hidden cursor leaves the states as they are.
    Over(item, 0);
    core->m_CursorState.m_Visible = 0;
    item.Update(0);
    EXPECT_EQ(States(item), std::vector<i32>{kLinkInactive});
}

TEST_F(LinkTextItemTest, ALinkOverTwoLinesLightsUpAsAWhole)
{
    CLinkTextItem item;
    // The shown text "aaaa bbbb cccc dd" has 14 characters up to the end of cccc, over the twelve
    // a line holds. It breaks before cccc, and the one link becomes two entries.
    ASSERT_TRUE(Make(item, "aaaa @3[bbbb cccc] dd"));
    ASSERT_EQ(item.GetEntries().size(), 2u);
    EXPECT_EQ(item.GetEntries()[0].top, 0);
    EXPECT_EQ(item.GetEntries()[1].top, 17);
    EXPECT_EQ(item.GetEntries()[1].text, "cccc");
    for (std::size_t piece : {0u, 1u})
    {
        Over(item, piece);
        item.Update(0);
        EXPECT_EQ(States(item), (std::vector<i32>{kLinkHovered, kLinkHovered})) << "over piece " << piece;
        // Outside the item, which ends at x 120 and y 60.
        Mouse(199, 99);
        item.Update(0);
        EXPECT_EQ(States(item), (std::vector<i32>{kLinkNormal, kLinkNormal}));
    }
    Over(item, 0, true);
    item.Update(0);
    EXPECT_EQ(States(item), (std::vector<i32>{kLinkSelected, kLinkSelected}));
    // Both pieces turn selected, yet the click is posted once.
    EXPECT_EQ(Posted(), std::vector<std::string>{"Links:Goto:77:3"});
}

TEST_F(LinkTextItemTest, NeighbouringLinksOfOneHandleAreOneLink)
{
    CLinkTextItem item;
    // The second takes the first one's marker.
    ASSERT_TRUE(Make(item, "@4[ab] x _4[cd] @5[ef]"));
    EXPECT_EQ(States(item), (std::vector<i32>{kLinkNormal, kLinkNormal, kLinkNormal}));
    // Hovering the second entry must light the first too, as both have handle 4, and leave handle
    // 5 alone.
    Over(item, 1);
    item.Update(0);
    EXPECT_EQ(States(item), (std::vector<i32>{kLinkHovered, kLinkHovered, kLinkNormal}));
}

TEST_F(LinkTextItemTest, MemoSelectionKeepsTheClickedLinkOverHoverAndRebuild)
{
    CLinkTextItem item;
    item.SetMemoSelection(true);
    ASSERT_TRUE(Make(item, "@1[one] @2[two] @3[six]"));
    Over(item, 1, true);
    item.Update(0);
    // The cursor moves on to the first link without a press: hover follows it while the selection
    // stays behind.
    Over(item, 0);
    item.Update(0);
    EXPECT_EQ(States(item), (std::vector<i32>{kLinkHovered, kLinkSelected, kLinkNormal}));
    Painted(item);
    EXPECT_EQ(Painted(item), (std::vector<std::pair<std::string, u32>>{
                                 {"one", kHovered}, {"two", kPlain}, {"six", kNormal}}));
    // Kept by index over a new text of as many pieces.
    ASSERT_TRUE(item.SetText("@7[a] @8[b] @9[c] @10[d]", 3, 0));
    // The selection is remembered as index 1, not as a handle: it now marks b with handle 8, where
    // the clicked link had handle 2.
    EXPECT_EQ(States(item), (std::vector<i32>{kLinkNormal, kLinkSelected, kLinkNormal, kLinkNormal}));
    // A click elsewhere moves the selection.
    Over(item, 3, true);
    item.Update(0);
    EXPECT_EQ(States(item), (std::vector<i32>{kLinkNormal, kLinkNormal, kLinkNormal, kLinkSelected}));
    // Index 3 no longer exists in a text with one link, so nothing is selected.
    ASSERT_TRUE(item.SetText("@7[a]", 3, 0));
    EXPECT_EQ(States(item), std::vector<i32>{kLinkNormal});
}

TEST_F(LinkTextItemTest, TheScrollOffsetMovesTheLinksWithTheText)
{
    CLinkTextItem item;
    std::string markup;
    for (int i = 0; i < 6; ++i)
        markup += "line\r\n";
    markup += "@9[end]";
    ASSERT_TRUE(Make(item, markup.c_str(), 0.4f));
    EXPECT_EQ(item.m_LaidOutHeight, 7 * 16 + 6);
    const CLinkEntry& e = item.GetEntries().at(0);
    EXPECT_EQ(e.top, 102);
    item.m_ScrollOffset = 80;
    // Shown at 20 + 102 - 80 = 42 on the screen.
    Mouse(24, 42 + 8);
    item.Update(0);
    EXPECT_EQ(States(item), std::vector<i32>{kLinkHovered});
    // Where the link would be if the offset were ignored, 20 + 102 + 8 = 130; it must not react
    // there.
    Mouse(24, 42 + 80 + 8);
    item.Update(0);
    EXPECT_EQ(States(item), std::vector<i32>{kLinkNormal});
}

TEST_F(LinkTextItemTest, TheLevelScrollsThroughTheTextBelowTheItem)
{
    Screen(200, 1000);
    CLinkTextItem item;
    std::string markup;
    for (int i = 0; i < 35; ++i)
        markup += "line\r\n";
    // The item is 0.2 x 1000 = 200 pixels high. The 35 lines lay out to 35 x 17 - 1 = 594 pixels,
    // which the next line rounds up to 600 for a scroll range of 400.
    ASSERT_TRUE(item.Create("Links", markup.c_str(), 0, 0.0f, 0.0f, 0.5f, 0.2f));
    item.m_LaidOutHeight = 600; // as a text of 600 pixels lays out
    item.SetScrollLevel(50.0f);
    EXPECT_EQ(item.m_ScrollOffset, 200);
    item.SetScrollLevel(100.0f);
    EXPECT_EQ(item.m_ScrollOffset, 400) << "the last 200 pixels";
    item.SetScrollLevel(33.3f);
    // 33.3 percent of 400 is 133.2, and the offset is a whole pixel.
    EXPECT_EQ(item.m_ScrollOffset, 133);
}

TEST_F(LinkTextItemTest, FailedBuildsTraceAndLeaveNoLinks)
{
    ClearTrace();
    CLinkTextItem item;
    EXPECT_FALSE(Make(item, "@1234567890123456[a]"));
    EXPECT_EQ(Traced("Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur parsing card index de fiche > 16 chiffres !"), 1);
    // Fifteen digits still build, although the handle is then beyond the largest value and is held
    // there.
    EXPECT_TRUE(Make(item, "@123456789012345[a]"));
    ASSERT_EQ(item.GetEntries().size(), 1u);

    // Two links that touch: the text shows, no link reacts.
    ClearTrace();
    EXPECT_FALSE(item.SetText("@1[ab]@2[cd]", 3, 0));
    EXPECT_EQ(Traced("CLinkTextItem \\ BuildTextLink"), 1);
    // The build reports failure but keeps its surface, so the text can still be painted; the links
    // are dropped as a whole.
    EXPECT_TRUE(item.GetEntries().empty());
    EXPECT_EQ(Painted(item), (std::vector<std::pair<std::string, u32>>{{"abcd", kPlain}}));

    // A text too tall for a surface.
    std::string tall;
    // 1100 lines come to 1100 x 17 - 1 = 18699 pixels. When no surface can be made, painting draws
    // nothing, not even the text before.
    for (int i = 0; i < 1100; ++i)
        tall += "a\r\n";
    ClearTrace();
    EXPECT_FALSE(item.SetText(tall.c_str(), 3, 0));
    EXPECT_EQ(Traced("Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur createur surface !"), 1);
    EXPECT_TRUE(Painted(item).empty());
}

TEST_F(LinkTextItemTest, TheFitItemTakesItsTextsHeight)
{
    CLinkTextFitItem item;
    ASSERT_TRUE(item.Create("Fit", "@1[a]\r\n@2[b]\r\n@3[c]", 0, 0.0f, 0.0f, 0.5f, -1.0f));
    ASSERT_TRUE(item.SetTextFit("@1[a]\r\n@2[b]\r\n@3[c]"));
    // Three lines take 3 x 17 - 1 = 50 of the screen's 100 pixels. This replaces the -1, so the
    // next text, though it is one line, leaves the height at 0.5.
    EXPECT_FLOAT_EQ(item.m_Height, 50.0f / 100.0f);
    // Only a height of exactly -1 follows.
    ASSERT_TRUE(item.SetTextFit("@1[a]"));
    EXPECT_FLOAT_EQ(item.m_Height, 0.5f);
}

TEST_F(LinkTextItemTest, RefreshBuildsTheSurfaceAgain)
{
    CLinkTextItem item;
    ASSERT_TRUE(Make(item, "x @5[y]"));
    Painted(item);
    item.PreRefresh();
    EXPECT_EQ(item.m_Surface.surface, nullptr);
    // Between PreRefresh and Refresh there is no surface, and a paint must get through that gap
    // without drawing.
    EXPECT_TRUE(Painted(item).empty());
    item.Refresh();
    EXPECT_NE(item.m_Surface.surface, nullptr);
    // The new surface is blank, so the plain text is drawn once more along with the link, as on a
    // first paint.
    EXPECT_EQ(Painted(item), (std::vector<std::pair<std::string, u32>>{{"x y", kPlain}, {"y", kNormal}}));
}

struct KeyedCase
{
    const char* name;
    u32 format;
    u32 background; // the screen's pixel
    u32 normal;     // colour B packed
};

class LinkTextKeyedTest : public LinkTextItemTest, public ::testing::WithParamInterface<KeyedCase>
{
};

// The surface is copied from (0, offset) without its key pixels: the
// screen shows through around the glyphs, the links in their colour.
TEST_P(LinkTextKeyedTest, TheSurfaceIsCopiedWithoutItsKey)
{
    const KeyedCase& c = GetParam();
    Screen(200, 100, c.format, c.background);
    CLinkTextItem::SetColorKey(0xFF00FF00 ^ 0x00FF00FF); // magenta
    CLinkTextItem item;
    ASSERT_TRUE(Make(item, "@1[ab]\r\nzz\r\n@2[cd]"));
    item.OnPaint();
    // Glyph boxes of 8 pixels at the item's corner (20, 20).
    EXPECT_EQ(Pixel(BackSurface, 23, 27), c.normal);
    EXPECT_EQ(Pixel(BackSurface, 19, 27), c.background);
    EXPECT_EQ(Pixel(BackSurface, 100, 27), c.background) << "right of the text";
    EXPECT_EQ(Pixel(BackSurface, 23, 61), c.background) << "below the item";
    // Scrolled by two lines, the third line's link is at the top.
    Paint(BackSurface, c.background);
    item.m_ScrollOffset = 34;
    item.OnPaint();
    EXPECT_EQ(Pixel(BackSurface, 23, 27), c.normal);
    // The text has three lines. Scrolled by 2 x 17 = 34 pixels, nothing is left below the first
    // row, and the screen must show there.
    EXPECT_EQ(Pixel(BackSurface, 23, 27 + 17), c.background);
}

// The link colour 0x00FF00 packs to the full green channel: six bits in 565 give 0x07E0, five bits
// in 555 give 0x03E0.
INSTANTIATE_TEST_SUITE_P(Formats, LinkTextKeyedTest,
                         ::testing::Values(KeyedCase{"X8R8G8B8", kPixelFormatX8R8G8B8, 0x00102030, 0x0000FF00},
                                           KeyedCase{"R5G6B5", kPixelFormatR5G6B5, 0x1234, 0x07E0},
                                           KeyedCase{"R5G5B5", kPixelFormatR5G5B5, 0x1234, 0x03E0}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

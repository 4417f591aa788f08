/*
 * Creates text items on a 100 x 80 screen and checks their measured sizes, the recorded text
 * output and the pixels of the box behind them. Positions and sizes go in as fractions of the
 * screen; a negative size asks the item to measure its text instead. TakeDrawn hands over the
 * recorded output and empties it, so tests call it just before painting to drop what came earlier.
 */
#include "ui/TxtItem.h"
#include "WidgetTestUtil.h"

namespace
{
class TxtItemTest : public WidgetTest
{
protected:
    // On a 100 x 80 screen: fractions of 1/100 and 1/80 are whole pixels.
    void SetUp() override
    {
        // The base class sets up first; its screen is then replaced by the one these tests count
        // on.
        WidgetTest::SetUp();
        Screen(100, 80);
    }
    const u32 white = 0xFFFFFFFF;
};

TEST_F(TxtItemTest, NegativeSizesFollowTheTextAndOthersStay)
{
    CTxtItem item;
    ASSERT_TRUE(item.Create("T", "abc", 0, &white, 0.1f, 0.25f, 0, 0, -0.5f, 0.1f));
    EXPECT_STREQ(item.GetText(), "abc");
    EXPECT_EQ(item.m_TextOwned, 1);
    // Three boxes of 8, plus the measure's one pixel.
    EXPECT_FLOAT_EQ(item.m_Width, 25.0f / 100.0f);
    EXPECT_FLOAT_EQ(item.m_Height, 0.1f);
    EXPECT_FLOAT_EQ(item.m_Right, 0.1f + 0.25f);

    CTxtItem both;
    // The amount of a negative size does not matter, just its sign: -0.5 above and -1 here both
    // mean "measure".
    ASSERT_TRUE(both.Create("T", "abc\r\nd", 0, &white, 0.0f, 0.0f, 0, 0, -1.0f, -1.0f));
    EXPECT_FLOAT_EQ(both.m_Height, 34.0f / 80.0f); // two lines of 16, one between, plus one

    // The layout follows a new text.
    ASSERT_TRUE(both.SetText("abcdef"));
    // The item remembers that its sizes were negative, so they follow the new text: 6 x 8 + 1 = 49
    // wide, 16 + 1 = 17 high.
    ASSERT_TRUE(both.ReCalcLayout(false));
    EXPECT_FLOAT_EQ(both.m_Width, 49.0f / 100.0f);
    EXPECT_FLOAT_EQ(both.m_Height, 17.0f / 80.0f);
}

TEST_F(TxtItemTest, AnEmptyTextIsOneSpaceAndHasNoBox)
{
    for (const char* text : {"", " x"})
    {
        CTxtItem item;
        ASSERT_TRUE(item.Create("T", text, 0, &white, 0.0f, 0.0f, 0, 0, 0.5f, 0.5f));
        item.m_Background = 1;
        // Opaque white, so a box would show at once at (45, 35), which lies inside the 50 x 40
        // item and away from the text.
        item.m_BackgroundColor = 0xFFFFFFFF;
        item.OnPaint();
        EXPECT_EQ(Pixel(BackSurface, 45, 35), 0u) << "no box behind \"" << text << "\"";
    }
    CTxtItem empty;
    ASSERT_TRUE(empty.Create("T", "", 0, &white, 0.0f, 0.0f, 0, 0, -1.0f, -1.0f));
    EXPECT_STREQ(empty.GetText(), " ");
    EXPECT_FLOAT_EQ(empty.m_Width, 9.0f / 100.0f);
    // SetText turns null into one space, while Create refuses it.
    ASSERT_TRUE(empty.SetText(nullptr));
    EXPECT_STREQ(empty.GetText(), " ");

    ClearTrace();
    CTxtItem none;
    EXPECT_FALSE(none.Create("T", nullptr, 0, &white, 0.0f, 0.0f, 0, 0, -1.0f, -1.0f));
    EXPECT_EQ(Traced("Erreur ( CTxtItem \\ Create ) : Erreur argument invalide !"), 1);
    // An unknown font cannot be measured.
    EXPECT_FALSE(none.Create("T", "a", 7, &white, 0.0f, 0.0f, 0, 0, -1.0f, -1.0f));
    // The negative sizes are what make Create measure, and so fail, here.
    EXPECT_EQ(Traced("Erreur ( CTxtItem \\ Create ) : Erreur calcule dimension texte !"), 1);
}

TEST_F(TxtItemTest, TheShadowIsOnePixelToTheRightAndDrawnFirst)
{
    CTxtItem item;
    const u32 red = 0xFFFF0000;
    ASSERT_TRUE(item.Create("T", "ab", 0, &red, 0.1f, 0.25f, 0, 0, -1.0f, -1.0f));
    item.m_Shadow = 1;
    item.m_ShadowColor = 0xFF0000FF;
    TakeDrawn();
    item.OnPaint();
    // The recorded colours have red in the lowest byte: the blue shadow 0xFF0000FF becomes
    // 0x00FF0000 and the red text 0x000000FF.
    EXPECT_EQ(TakeDrawn(), (std::vector<Drawn>{{"ab", 11, 20, 0x00FF0000}, {"ab", 10, 20, 0x000000FF}}));
    item.SetVisible(false);
    item.OnPaint();
    EXPECT_TRUE(TakeDrawn().empty());
}

TEST_F(TxtItemTest, TheFirstLineToDrawScrollsTheText)
{
    CTxtItem item;
    ASSERT_TRUE(item.Create("T", "one\r\ntwo\r\nsix\r\nten", 0, &white, 0.0f, 0.125f, 0, 0, 0.5f, 0.75f));
    item.UpdateLineRects();
    EXPECT_EQ(item.m_LineCount, 4);
    EXPECT_EQ(item.m_LineRects.GetCount(), 4u);
    // Counted from 0, so 2 skips "one" and "two".
    item.m_FirstLine = 2;
    TakeDrawn();
    item.OnPaint();
    const std::vector<Drawn> drawn = TakeDrawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].text, "six");
    EXPECT_EQ(drawn[0].y, 10) << "the third line at the item's top";
    EXPECT_EQ(drawn[1].text, "ten");

    // Returns pixels, four lines and three gaps of one, and stores the same height as a fraction
    // over the 0.75 given to Create. Lines scrolled away still count.
    EXPECT_EQ(item.ComputeHeight(false), 16 * 4 + 3);
    EXPECT_FLOAT_EQ(item.m_Height, 67.0f / 80.0f);
}

struct BoxCase
{
    const char* name;
    u32 format;
    u32 before;
    u32 shaded; // the background halfway to black
};

class TxtItemBoxTest : public TxtItemTest, public ::testing::WithParamInterface<BoxCase>
{
};

// The box spans the item's rectangle in pixels, right and bottom edges not
// included, and halves the screen towards the background colour.
TEST_P(TxtItemBoxTest, TheBoxShadesTheItemsRectangle)
{
    const BoxCase& c = GetParam();
    Screen(100, 80, c.format, c.before);
    CTxtItem item;
    // Covers columns 50 to 79 and rows 40 to 59. The samples stay clear of the single letter,
    // which takes up 8 x 16 pixels at the top left.
    ASSERT_TRUE(item.Create("T", "a", 0, &white, 0.5f, 0.5f, 0, 0, 0.3f, 0.25f));
    item.m_Background = 1;
    item.m_BackgroundColor = 0x80000000;
    item.OnPaint();
    EXPECT_EQ(Pixel(BackSurface, 79, 59), c.shaded);
    EXPECT_EQ(Pixel(BackSurface, 60, 45), c.shaded);
    EXPECT_EQ(Pixel(BackSurface, 80, 59), c.before);
    EXPECT_EQ(Pixel(BackSurface, 79, 60), c.before);
    EXPECT_EQ(Pixel(BackSurface, 49, 50), c.before);
    EXPECT_FALSE(BackSurface.IsLocked());
}

// Each channel is halved separately and rounded down: 0xFE gives 0x7F, 31 gives 15 and the 6-bit
// green 63 gives 31.
INSTANTIATE_TEST_SUITE_P(Formats, TxtItemBoxTest,
                         ::testing::Values(BoxCase{"X8R8G8B8", kPixelFormatX8R8G8B8, 0x00FEFEFE, 0x007F7F7F},
                                           BoxCase{"R5G6B5", kPixelFormatR5G6B5, 0xFFFF, 0x7BEF},
                                           BoxCase{"R5G5B5", kPixelFormatR5G5B5, 0x7FFF, 0x3DEF}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

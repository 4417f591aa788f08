/*
 * Tests text layout and drawing over a null display and a null font engine that records the fonts
 * made and the text put out. Each test creates fonts, then measures or draws on the fixture's
 * surface, and the expected positions follow from the box size and one pixel between lines.
 * Measuring and drawing share the text manager's draw flag, and a line list filled by
 * ComputeHeight can steer a later DrawText.
 */
#include "ui/FontManager.h"
#include "TextTestUtil.h"
#include "core/Core.h"
#include "host/MessageBox.null.h"
#include "platform/DisplayFixture.h"
#include "platform/RectList.h"

namespace
{
// The font manager over a surface of the null display and the null fonts
// (boxes 8 wide, cells 16 high).
class FontManagerTest : public DisplayFixture
{
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        // Dropping the core here and in TearDown keeps changes such as the screen size set by one
        // test from reaching the next.
        CCore::SetInstance(nullptr);
        Choose();
        DirectDrawObject->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        fonts.engine.metrics.Boxes(16, 13, 8);
        surface = std::make_unique<CDirectDrawSurface>(128, 96, &format, 0);
    }
    // Manager and surface are let go by hand because fixture members otherwise live until the
    // destructor, which runs after DisplayFixture::TearDown.
    void TearDown() override
    {
        manager.reset();
        surface.reset();
        CCore::SetInstance(nullptr);
        DisplayFixture::TearDown();
    }
    bool Create(u8 count = 2)
    {
        static const FontDescription table[] = {{"Arial", 16, 700, 0}, {"Arial", 12, 400, 1}};
        return manager->Create(count, table, ANSI_CHARSET);
    }

    CScopedNullMessageBox boxes;
    CScopedNullFontEngine fonts;
    const CPixelFormat format{kPixelFormatX8R8G8B8};
    std::unique_ptr<CDirectDrawSurface> surface;
    std::unique_ptr<CFontManager> manager = std::make_unique<CFontManager>();
};

TEST_F(FontManagerTest, CreateMakesOneFontPerEntry)
{
    ASSERT_TRUE(Create());
    EXPECT_EQ(manager->m_FontCount, 2);
    ASSERT_EQ(fonts.engine.created.size(), 2u);
    const CHostFontRequest& r = fonts.engine.created[1];
    EXPECT_EQ(r.height, 12);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.weight, 400);
    EXPECT_EQ(r.italic, 1u);
    EXPECT_EQ(r.quality, ANTIALIASED_QUALITY);
    EXPECT_EQ(r.pitchAndFamily, VARIABLE_PITCH);
    EXPECT_EQ(r.face, "Arial");
    EXPECT_NE(manager->GetFont(1), nullptr);
    EXPECT_EQ(manager->GetFont(2), nullptr);
    const TextManager& t = manager->m_TextManager;
    EXPECT_EQ(t.m_ExtraLineSpacing, 1);
    EXPECT_EQ(t.m_HorizontalAlign, 4);
    EXPECT_EQ(t.m_BreakWords, 1);
    EXPECT_EQ(t.m_Font.paragraphMode, 2);
    manager->ReleaseFonts();
    EXPECT_EQ(fonts.engine.deleted, 2);
    EXPECT_EQ(manager->GetFont(0), nullptr);

    fonts.engine.failCreate = true;
    EXPECT_FALSE(Create());
}

TEST_F(FontManagerTest, NoFontsRefusesEveryCall)
{
    ASSERT_TRUE(Create(0));
    TextRectangle rect{0, 0, -1, -1};
    std::vector<LinkPiece> pieces;
    EXPECT_FALSE(manager->MeasureText(&rect, surface.get(), "a", 0, 0, 0, false));
    EXPECT_FALSE(manager->MeasureLinks(&rect, surface.get(), "a", pieces, 0, 0, 0, false));
    EXPECT_EQ(manager->ComputeHeight(100, surface.get(), "a", 0, 0, 0, false, nullptr), 0);
    EXPECT_FALSE(manager->DrawText(surface.get(), "a", 0, 0xFFFFFFFF, 0, 0, 10, 10, 0, 0, false));
    // With one font in place, the two refusals below come from the null rectangle and the null
    // text alone.
    ASSERT_TRUE(Create(1));
    EXPECT_FALSE(manager->MeasureText(nullptr, surface.get(), "a", 0, 0, 0, false));
    EXPECT_FALSE(manager->DrawText(surface.get(), nullptr, 0, 0, 0, 0, 10, 10, 0, 0, false));
}

TEST_F(FontManagerTest, MeasureTextGivesTheBoxOfTheDrawnText)
{
    ASSERT_TRUE(Create());
    TextRectangle rect{10, 20, -1, -1};
    ASSERT_TRUE(manager->MeasureText(&rect, surface.get(), "aaa\r\nbb", 0, 0, 0, false));
    EXPECT_EQ(rect.x, 10);
    EXPECT_EQ(rect.y, 20);
    EXPECT_EQ(rect.width, 25);  // to 10 + 24, plus one
    EXPECT_EQ(rect.height, 34); // two lines of 16, one pixel between, plus one
    EXPECT_TRUE(fonts.engine.textOuts.empty()) << "measuring draws nothing";
    // A width of -1, or one beyond the screen, lays out to the screen's edge.
    CCore::GetInstance()->m_ScreenWidth = 40;
    CCore::GetInstance()->m_ScreenHeight = 300;
    // Forty pixels hold five boxes of 8, while "aaa bbb" needs 56, so it breaks after "aaa" into
    // two lines: 16 + 1 + 16 + 1 = 34.
    for (i32 width : {-1, 1000})
    {
        TextRectangle wrapped{0, 0, width, -1};
        ASSERT_TRUE(manager->MeasureText(&wrapped, surface.get(), "aaa bbb", 0, 0, 0, false));
        EXPECT_EQ(wrapped.height, 34) << width;
    }
    // Measuring runs the layout with drawing switched off; were the flag left at 0, the next
    // DrawText would put out nothing.
    EXPECT_EQ(manager->m_TextManager.m_Draw, 1);
    // A failing measure sets the draw flag again too.
    TextRectangle empty{0, 0, -1, -1};
    EXPECT_FALSE(manager->MeasureText(&empty, surface.get(), "", 0, 0, 0, false));
    EXPECT_EQ(manager->m_TextManager.m_Draw, 1);
}

TEST_F(FontManagerTest, ComputeHeightCountsLinesAndTheirSpacing)
{
    ASSERT_TRUE(Create());
    EXPECT_EQ(manager->ComputeHeight(100, surface.get(), "one line", 0, 0, 0, false, nullptr), 16);
    EXPECT_EQ(manager->m_LineCount, 1);
    CRectList lines;
    // Two lines of 16 with one pixel between make 33. The extra pixel that MeasureText adds to its
    // height is not counted here.
    EXPECT_EQ(manager->ComputeHeight(100, surface.get(), "first\r\nsecond", 0, 0, 0, false, &lines), 33);
    EXPECT_EQ(manager->m_LineCount, 2);
    EXPECT_EQ(lines.GetCount(), 2u);
    EXPECT_TRUE(fonts.engine.textOuts.empty());
}

TEST_F(FontManagerTest, ALinkOverTwoLinesComesBackAsTwoPieces)
{
    ASSERT_TRUE(Create());
    const char* text = "see big link now";
    // The vector goes in as character ranges and comes back as laid-out pieces, so it can grow:
    // here from two to three, both halves of the split link keeping value 77.
    std::vector<LinkPiece> pieces(2);
    pieces[0].offset = 4; // "big link"
    pieces[0].length = 8;
    pieces[0].value = 77;
    pieces[1].offset = 13; // "now"
    pieces[1].length = 3;
    pieces[1].value = 5;
    // A width of 64 holds eight boxes, giving the lines "see big" and "link now". "big" starts at
    // character 4 and ends before 7, so 32 to 56; "link" lies at top 16 + 1 = 17; "now" starts at
    // character 5 of its line, so at 40.
    const TextRectangle rect{0, 0, 64, 200};
    ASSERT_TRUE(manager->MeasureLinks(&rect, surface.get(), text, pieces, 0, 0, 0, false));
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].value, 77u);
    EXPECT_EQ(pieces[0].text, "big");
    EXPECT_EQ(pieces[0].length, 3u);
    EXPECT_EQ(pieces[0].left, 32);
    EXPECT_EQ(pieces[0].right, 56);
    EXPECT_EQ(pieces[1].value, 77u);
    EXPECT_EQ(pieces[1].text, "link");
    EXPECT_EQ(pieces[1].top, 17);
    EXPECT_EQ(pieces[2].text, "now");
    EXPECT_EQ(pieces[2].left, 40);
    // Touching pieces are refused.
    std::vector<LinkPiece> touching(2);
    touching[0].offset = 0;
    touching[0].length = 3;
    touching[1].offset = 3;
    touching[1].length = 2;
    EXPECT_FALSE(manager->MeasureLinks(&rect, surface.get(), text, touching, 0, 0, 0, false));
    EXPECT_EQ(manager->m_TextManager.m_Draw, 1);
}

TEST_F(FontManagerTest, DrawTextFromTheFirstLineToDraw)
{
    ASSERT_TRUE(Create());
    const char* text = "aaa bbb ccc ddd";
    CRectList lines;
    // Only one three-letter word fits in 40 pixels, which makes four lines and three gaps, 67 in
    // all.
    ASSERT_EQ(manager->ComputeHeight(40, surface.get(), text, 0, 0, 0, false, &lines), 16 * 4 + 3);
    // m_ScrollLines points at the local list, so it is reset below before the list goes out of
    // scope. m_FirstLine counts from 0: 2 skips "aaa" and "bbb", and "ccc" is drawn at the box's
    // own top, 6.
    manager->m_ScrollLines = &lines;
    manager->m_FirstLine = 2;
    ASSERT_TRUE(manager->DrawText(surface.get(), text, 0, 0x80FF8000, 5, 6, 40, 80, 0, 0, false));
    ASSERT_EQ(fonts.engine.textOuts.size(), 2u);
    EXPECT_EQ(fonts.engine.textOuts[0].text, "ccc");
    EXPECT_EQ(fonts.engine.textOuts[0].x, 5);
    EXPECT_EQ(fonts.engine.textOuts[0].y, 6);
    // The colour goes in as 0xAARRGGBB; the alpha byte 0x80 does not reach the text colour, and
    // RGB orders the rest for GDI.
    EXPECT_EQ(fonts.engine.textOuts[0].textColor, RGB(0xFF, 0x80, 0x00));
    EXPECT_EQ(fonts.engine.textOuts[0].bkMode, TRANSPARENT);

    // A first line whose offset lies past a shorter text draws that text from its start.
    fonts.engine.textOuts.clear();
    ASSERT_TRUE(manager->DrawText(surface.get(), "xy", 0, 0, 0, 0, 40, 80, 0, 0, false));
    ASSERT_EQ(fonts.engine.textOuts.size(), 1u);
    EXPECT_EQ(fonts.engine.textOuts[0].text, "xy");
    manager->m_ScrollLines = nullptr;
    manager->m_FirstLine = 0;

    // The pixels reach the surface.
    fonts.engine.textOuts.clear();
    ASSERT_TRUE(manager->DrawText(surface.get(), "a", 0, 0xFFFFFFFF, 1, 1, 40, 40, 0, 0, false));
    surface->flags |= kImageLockRead;
    surface->Lock(0);
    u32 pixel = 0;
    std::memcpy(&pixel, surface->PixelAddress(2, 2), 4);
    EXPECT_EQ(pixel & 0xFFFFFF, 0xFFFFFFu);
    surface->flags &= kImageUnlockMask;
    surface->Unlock();
}

TEST_F(FontManagerTest, ALockedImageIsUnlockedAroundTheCallAndLockedAgain)
{
    ASSERT_TRUE(Create());
    surface->flags |= kImageLockWrite;
    surface->Lock(0);
    ASSERT_NE(surface->data, nullptr);
    // DirectDraw gives no device context for a locked surface, so the call has to unlock it first.
    // Afterwards the write lock must stand as before, because the caller still relies on data and
    // does its own Unlock.
    ASSERT_TRUE(manager->DrawText(surface.get(), "abc", 0, 0xFFFFFFFF, 0, 0, 100, 40, 0, 0, true));
    EXPECT_EQ(fonts.engine.textOuts.size(), 1u) << "the device context was had";
    EXPECT_EQ(surface->flags & kImageLockBits, kImageLockWrite);
    EXPECT_NE(surface->data, nullptr);
    TextRectangle rect{0, 0, -1, -1};
    ASSERT_TRUE(manager->MeasureText(&rect, surface.get(), "abc", 0, 0, 0, true));
    EXPECT_EQ(rect.width, 25);
    EXPECT_EQ(surface->flags & kImageLockBits, kImageLockWrite);
    surface->flags &= kImageUnlockMask;
    surface->Unlock();

    // Without a device context nothing is laid out.
    display.Fail("GetDC", DDERR_CANTCREATEDC, 1);
    TextRectangle unchanged{3, 4, -1, -1};
    // The call still returns true: x keeps its value, while the width of -1 becomes 0 since no
    // text was placed.
    EXPECT_TRUE(manager->MeasureText(&unchanged, surface.get(), "abc", 0, 0, 0, false));
    EXPECT_EQ(unchanged.x, 3);
    EXPECT_EQ(unchanged.width, 0);
}
} // namespace

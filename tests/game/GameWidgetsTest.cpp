#include "game/GameWidgets.h"
#include "ui/SpriteWidgetTestUtil.h"
#include "ui/TextTableBytes.h"

#include "host/Jpeg.h"
#include "host/System.h"
#include "panorama/SpriteObject.h"
#include "ui/JpegItem.h"
#include "ui/TxtItem.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace
{
constexpr u32 kBackground = 0xFF204060;
constexpr u32 kObject = 0xFFC00000; // frame i is kObject + i

// The game's widgets on a 256 x 192 screen, the sprites' reference size, so
// that a sprite's size in pixels is its size on the screen; the corner's
// background is a 16 x 16 sprite, the object a strip of three 8 x 8 frames.
// Two fonts: the text widgets write in font 1.
class GameWidgetsTest : public SpriteWidgetTest
{
protected:
    void SetUp() override
    {
        SpriteWidgetTest::SetUp();
        UseScreen(256, 192);
        core->m_FontManager.ReleaseFonts();
        static const FontDescription table[] = {{"Arial", 16, 400, 0}, {"Arial", 16, 700, 0}};
        ASSERT_TRUE(core->m_FontManager.Create(2, table, ANSI_CHARSET));
        SpriteFile("spr\\objetenmain.SPR", 1, 16, 16, kBackground);
        SpriteFile("spr\\object.spr", 3, 8, 8, kObject);
        host.system.milliseconds = 50000;
    }
    // The object's scene sprite, as the scripts make it.
    CSprItem* NewObject()
    {
        CSprItem* item = new CSprItem();
        EXPECT_TRUE(item->Create("Object", "spr\\object.spr", 0, 0.0f, 0.0f, 256, 192, 1, 0));
        return item;
    }
    // The widget shows the object the way the in-game interface activates it.
    static void Activate(CInHandWidget& widget, CItem* object, bool hold)
    {
        widget.SetItem(object);
        widget.m_bHold = hold ? 1 : 0;
        widget.m_nTimeLeft = CInHandWidget::kShowTime;
        widget.m_bIdle = 0;
        widget.m_bNoPrevious = 1;
        widget.SetShow(true);
    }
    // One frame of the game loop, `ms` after the previous one, on the null
    // host's clock.
    u32 Tick(CWidget& widget, u32 ms)
    {
        host.system.milliseconds += ms;
        widget.Update(timeGetTime());
        return host.system.milliseconds;
    }
    // The distinct pixels of the screen.
    std::set<u32> Colours()
    {
        std::set<u32> out;
        for (const auto& row : Rows(BackSurface))
            out.insert(row.begin(), row.end());
        return out;
    }
    static u32 Packed(u32 argb) { return argb & 0x00FFFFFFu; }
};

TEST_F(GameWidgetsTest, InHandBackgroundsAreRunTimeItemsBesideTheCorner)
{
    auto* widget = new CInHandWidget("InHand", 0.25f, 0.5f, 0.125f, 0.125f, 0, -1, true, false);
    ASSERT_NE(widget->m_pFondHold, nullptr);
    ASSERT_NE(widget->m_pFondTake, nullptr);
    EXPECT_EQ(core->FindItemPtr("InHandFondHold"), widget->m_pFondHold);
    EXPECT_EQ(core->FindItemPtr("InHandFondTake"), widget->m_pFondTake);
    for (CSprItem* background : {widget->m_pFondHold, widget->m_pFondTake})
    {
        EXPECT_FLOAT_EQ(background->m_X, 0.25f + 67.0f / 256);
        EXPECT_FLOAT_EQ(background->m_Y, 0.5f + 67.5f / 192);
        EXPECT_EQ(background->m_Period, 0);
        EXPECT_EQ(background->m_RefWidth, 1024);
        EXPECT_EQ(background->m_RefHeight, 768);
    }
    EXPECT_TRUE(widget->m_bIdle);

    // Its end destroys the backgrounds and leaves the object to its owner.
    std::unique_ptr<CSprItem> object(NewObject());
    Activate(*widget, object.get(), true);
    delete widget;
    EXPECT_EQ(core->FindItemPtr("InHandFondHold"), nullptr);
    EXPECT_EQ(core->FindItemPtr("InHandFondTake"), nullptr);
    EXPECT_EQ(object->m_FrameCount, 3);
    object->Update(timeGetTime());
}

TEST_F(GameWidgetsTest, TakeModeFadesInAndOutAndLetsGoAfterTwoSeconds)
{
    CInHandWidget widget("Taken", 0.0f, 0.0f, 0.125f, 0.125f, 0, -1, true, false);
    std::unique_ptr<CSprItem> object(NewObject());
    Activate(widget, object.get(), false);
    widget.Update(timeGetTime());
    EXPECT_EQ(widget.m_nLevel, 0);
    // Frames 1 ms apart: each frame's level is that of the time shown so far
    // at the frame before it.
    struct Point
    {
        u32 shown; // ms of the display at the previous frame
        i32 level;
    };
    const Point points[] = {{0, 0},     {32, 0},    {33, 1},    {500, 15}, {999, 30},
                            {1000, 31}, {1001, 30}, {1500, 15}, {1999, 0}};
    std::map<u32, i32> levels;
    for (u32 shown = 0; shown < 2000; ++shown)
    {
        Tick(widget, 1);
        levels[shown] = widget.m_nLevel;
        ASSERT_EQ(widget.GetItem(), object.get()) << shown;
    }
    for (const Point& p : points)
        EXPECT_EQ(levels[p.shown], p.level) << p.shown;
    EXPECT_TRUE(std::is_sorted(levels.begin(), levels.find(1000),
                               [](const auto& a, const auto& b) { return a.second < b.second; }));
    // 2000 ms shown: the time is out, and the next frame lets the object go.
    EXPECT_EQ(widget.m_nTimeLeft, 0);
    EXPECT_FALSE(widget.m_bIdle);
    Tick(widget, 1);
    EXPECT_EQ(widget.GetItem(), nullptr);
    EXPECT_TRUE(widget.m_bIdle);
    EXPECT_FALSE(widget.m_bNoPrevious);
    EXPECT_EQ(widget.m_nLevel, 0);
}

TEST_F(GameWidgetsTest, ALongFrameCountsWholeAgainstTheTimeLeft)
{
    CInHandWidget widget("Taken", 0.0f, 0.0f, 0.125f, 0.125f, 0, -1, true, false);
    std::unique_ptr<CSprItem> object(NewObject());
    Activate(widget, object.get(), false);
    widget.Update(timeGetTime());
    const struct
    {
        u32 step;
        i32 level;
        i32 left;
    } frames[] = {{999, 0, 1001}, {1, 30, 1000}, {999, 31, 1}, {1, 0, 0}};
    for (const auto& f : frames)
    {
        Tick(widget, f.step);
        EXPECT_EQ(widget.m_nLevel, f.level) << f.step;
        EXPECT_EQ(widget.m_nTimeLeft, f.left) << f.step;
    }
    Tick(widget, 5000);
    EXPECT_EQ(widget.GetItem(), nullptr);
}

TEST_F(GameWidgetsTest, HoldModeStaysOpaqueWithoutLimit)
{
    CInHandWidget widget("InHand", 0.0f, 0.0f, 0.125f, 0.125f, 0, -1, true, false);
    std::unique_ptr<CSprItem> object(NewObject());
    Activate(widget, object.get(), true);
    widget.Update(timeGetTime());
    for (int i = 0; i < 20; ++i)
        Tick(widget, 500);
    EXPECT_EQ(widget.m_nLevel, 31);
    EXPECT_EQ(widget.m_nTimeLeft, 2000);
    EXPECT_EQ(widget.GetItem(), object.get());
    EXPECT_TRUE(widget.m_bNoPrevious);
    // The object's own update runs with the frame.
    EXPECT_EQ(object->m_LastUpdate, timeGetTime());
}

TEST_F(GameWidgetsTest, InHandDrawsNothingWithoutAnObject)
{
    CInHandWidget widget("InHand", 0.0f, 0.0f, 0.125f, 0.125f, 0, -1, true, true);
    widget.m_bHold = 1;
    widget.Draw();
    EXPECT_EQ(Colours(), std::set<u32>{0u}); // neither the background nor the debug frame
}

TEST_F(GameWidgetsTest, InHandDrawsFrameZeroOverTheBackgroundAndPutsTheObjectBack)
{
    CInHandWidget widget("InHand", 0.0f, 0.0f, 0.125f, 0.125f, 0, -1, true, false);
    std::unique_ptr<CSprItem> object(NewObject());
    object->m_CurrentFrame = 2;
    object->SetTransparency(12);

    // Hold mode: opaque frame 0 whatever the object showed.
    Activate(widget, object.get(), true);
    widget.Update(timeGetTime());
    widget.Draw();
    std::set<u32> seen = Colours();
    EXPECT_TRUE(seen.count(Packed(kBackground)));
    EXPECT_TRUE(seen.count(Packed(kObject)));
    EXPECT_FALSE(seen.count(Packed(kObject + 2)));
    EXPECT_EQ(object->m_CurrentFrame, 2);
    EXPECT_EQ(object->m_Sprite->m_Transparency, 12);

    // Take mode at its first frame: level 0, the object does not show over
    // its background yet.
    Paint(BackSurface, 0);
    Activate(widget, object.get(), false);
    widget.m_nLastTime = 0;
    widget.Update(timeGetTime());
    widget.Draw();
    seen = Colours();
    EXPECT_TRUE(seen.count(Packed(kBackground)));
    EXPECT_FALSE(seen.count(Packed(kObject)));
    EXPECT_EQ(object->m_CurrentFrame, 2);
    EXPECT_EQ(object->m_Sprite->m_Transparency, 12);

    // A hidden corner draws nothing.
    Paint(BackSurface, 0);
    widget.SetShow(false);
    widget.Draw();
    EXPECT_EQ(Colours(), std::set<u32>{0u});
}

TEST_F(GameWidgetsTest, DialogAreaShadesTheBandBeforeItsTextAndUpdatesOnlyTheItem)
{
    static std::vector<std::string>* calls = nullptr;
    std::vector<std::string> recorded;
    calls = &recorded;
    struct Hook
    {
        Hook()
        {
            CDialogAreaWidget::s_DrawDialogShade = [] { calls->push_back("shade"); };
        }
        ~Hook() { CDialogAreaWidget::s_DrawDialogShade = nullptr; }
    } hook;

    CDialogAreaWidget area("Dialogue1", 0.0f, 0.75f, 1.0f, 0.25f, 0, -1, true, false);
    CSprItem* sprite = NewObject();
    sprite->SetPosition(0.5f, 0.5f);
    area.SetItem(sprite);
    area.Draw();
    EXPECT_EQ(recorded, std::vector<std::string>{"shade"});
    EXPECT_TRUE(Colours().count(Packed(kObject)));

    area.SetShow(false);
    area.Draw();
    EXPECT_EQ(recorded.size(), 1u);

    // No centring as a plain widget does for sprites: only the item's update.
    sprite->SetPosition(0.5f, 0.5f);
    area.Update(1234);
    EXPECT_EQ(sprite->m_LastUpdate, 1234u);
    EXPECT_FLOAT_EQ(sprite->m_X, 0.5f);
    EXPECT_FLOAT_EQ(sprite->m_Y, 0.5f);
}

TEST_F(GameWidgetsTest, FrameWidgetShowsFrameThreeWhileStill)
{
    SpriteFile("spr\\frames.spr", 5, 8, 8, kObject);
    CFrameWidget widget("Frame", 0.0f, 0.0f, 0.25f, 0.25f, 0, -1, true, false);
    auto* sprite = new CSprItem();
    ASSERT_TRUE(sprite->Create("F", "spr\\frames.spr", 10, 0.0f, 0.0f, 256, 192, 1, 0));
    widget.SetItem(sprite);
    sprite->m_CurrentFrame = 1;

    widget.Update(100);
    widget.Update(200);
    EXPECT_EQ(sprite->m_LastUpdate, 0xFFFFFFFFu); // still: not updated
    widget.Draw();
    EXPECT_TRUE(Colours().count(Packed(kObject + 3)));
    EXPECT_FALSE(Colours().count(Packed(kObject + 1)));
    EXPECT_EQ(sprite->m_CurrentFrame, 1);

    // Animated: the item steps and draws its own frame.
    Paint(BackSurface, 0);
    widget.m_bAnimate = 1;
    widget.Update(100);
    widget.Update(110);
    EXPECT_EQ(sprite->m_CurrentFrame, 2);
    widget.Draw();
    EXPECT_TRUE(Colours().count(Packed(kObject + 2)));
    EXPECT_FALSE(Colours().count(Packed(kObject + 3)));
}

TEST_F(GameWidgetsTest, FrameWidgetDrawsAShortStripAsItIs)
{
    CFrameWidget widget("Frame", 0.0f, 0.0f, 0.25f, 0.25f, 0, -1, true, false);
    CSprItem* sprite = NewObject(); // three frames
    sprite->m_CurrentFrame = 2;
    widget.SetItem(sprite);
    widget.Draw();
    EXPECT_TRUE(Colours().count(Packed(kObject + 2)));
    EXPECT_EQ(sprite->m_CurrentFrame, 2);
}

TEST_F(GameWidgetsTest, TextWidgetAccumulatesParagraphsInFontOne)
{
    const std::vector<u8> table = TextTableBytes({{10, {"Alpha", ""}}, {11, {"Beta", ""}}});
    ASSERT_TRUE(core->m_TextTable.LoadFromMemory(table.data(), table.size()));
    CTextWidget widget("Text", 0.0f, 0.0f, 0.5f, 0.25f, 0, -1, true, false);
    CTxtItem* item = widget.GetTextItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetName(), "Text");
    EXPECT_EQ(item->m_Font, 1u);
    EXPECT_EQ(item->m_Color, 0xFF000000u);
    EXPECT_EQ(item->m_HorizontalAlign, 4);
    EXPECT_EQ(item->m_VerticalAlign, 0);
    EXPECT_FLOAT_EQ(item->m_Width, 0.5f);

    widget.AddText(10, false);
    EXPECT_EQ(widget.m_Text, "Alpha\r\n");
    widget.AddText(11, true);
    EXPECT_EQ(widget.m_Text, "Alpha\r\n\r\nBeta\r\n");
    EXPECT_EQ(std::string(item->GetText()), widget.m_Text);
    // Four lines 17 pixels apart (the trailing CR LF ends in an empty
    // line), the last one 16 high; drawn in black at the widget's corner.
    EXPECT_FLOAT_EQ(item->m_Height, 67.0f / 192);
    widget.Draw();
    const std::vector<Drawn> expected = {
        {"Alpha", 0, 0, 0}, {"", 0, 17, 0}, {"Beta", 0, 34, 0}, {"", 0, 51, 0}};
    EXPECT_EQ(TakeDrawn(), expected);

    widget.ResetText();
    widget.AddText(11, false);
    EXPECT_EQ(widget.m_Text, "Beta\r\n");
}

TEST_F(GameWidgetsTest, TextPictureSizesThePictureAndLaysTheTwoSideBySide)
{
    std::vector<u8> bgr(32 * 16 * 3, 0x80);
    std::vector<u8> jpeg;
    ASSERT_TRUE(HostEncodeJpeg(bgr.data(), 32, 16, 3, 32 * 3, 100, jpeg));
    WriteFile("pict\\page.jpg", jpeg);

    CTextPictureWidget widget("Page", 0.0f, 0.0f, 0.5f, 0.5f, 0, -1, true, false);
    ASSERT_EQ(widget.m_Children.size(), 2u);
    EXPECT_EQ(widget.m_Children[0]->GetName(), "WText");
    EXPECT_EQ(widget.m_Children[0]->m_Anchor, 8);
    EXPECT_EQ(widget.m_Children[1]->GetName(), "WPicture");
    EXPECT_EQ(widget.m_Children[1]->GetItem()->GetKind(), kItemJpeg);

    widget.SetPicture("pict\\page.jpg");
    CJpegItem* picture = widget.m_pPictureItem;
    EXPECT_EQ(picture->GetName(), "Picture");
    EXPECT_EQ(picture->m_PictureWidth, 32u);
    // "WPicture" is the picture's size, in fractions of the container.
    const float pw = 32.0f / 256 / 0.5f, ph = 16.0f / 192 / 0.5f;
    // Mode 0: both as tall as the tallest; mode 4: side by side with equal
    // gaps.
    CWidget* text = widget.m_pText;
    EXPECT_FLOAT_EQ(widget.m_pPicture->m_W, pw);
    EXPECT_FLOAT_EQ(widget.m_pPicture->m_H, ph);
    EXPECT_FLOAT_EQ(text->m_H, ph);
    const float gap = (1.0f - 0.65f - pw) / 3.0f;
    EXPECT_FLOAT_EQ(text->m_X, gap);
    EXPECT_FLOAT_EQ(widget.m_pPicture->m_X, gap + 0.65f + gap);
    EXPECT_EQ(widget.m_pText->GetTextItem()->m_HorizontalAlign, 4);
    EXPECT_EQ(widget.m_pText->GetTextItem()->m_VerticalAlign, 2);
}
} // namespace

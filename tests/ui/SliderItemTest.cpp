#include "ui/SliderItem.h"
#include "SpriteWidgetTestUtil.h"

#include "ui/VerticalSliderItem.h"

namespace
{
constexpr u32 kUp = 0xFF100000, kDown = 0xFF200000, kThumb = 0xFF300000;

// A slider on an 800 x 600 screen, where the parts' reference size makes
// their sizes whole pixels: the up arrow covers 80..100 x 60..80, the down
// arrow 80..100 x 260..280; the thumb (20 x 10) starts at y 80. The drag's
// track is 180 pixels, the thumb's 170.
class SliderTest : public SpriteWidgetTest
{
protected:
    void SetUp() override
    {
        SpriteWidgetTest::SetUp();
        UseScreen(800, 600);
        SpriteFile("spr\\up.spr", 3, 20, 20, kUp);
        SpriteFile("spr\\down.spr", 3, 20, 20, kDown);
        SpriteFile("spr\\thumb.spr", 3, 20, 10, kThumb);
        CSliderItem::LastUpdateTime = 0;
        ASSERT_TRUE(slider.Create("S", 0.1f, 0.1f, 20.0f / 800, 220.0f / 600, "spr\\up.spr", "spr\\down.spr",
                                  "spr\\thumb.spr"));
    }
    float ThumbTop() { return slider.m_Thumb->GetPosY() * 600; }
    // One frame at `time` with the cursor at (x, y).
    void Frame(u32 time, i32 x, i32 y, bool down)
    {
        RawMouse(x, y, down);
        slider.Update(time);
    }

    CSliderItem slider;
};

TEST_F(SliderTest, CreatePlacesThePartsAndFailsForAMissingPicture)
{
    EXPECT_EQ(slider.GetKind(), kItemSlider);
    EXPECT_NEAR(slider.m_UpArrow->GetPosY() * 600, 60.0f, 1e-3);
    EXPECT_NEAR(slider.m_DownArrow->GetPosY() * 600, 260.0f, 1e-3);
    EXPECT_NEAR(ThumbTop(), 80.0f, 1e-3);
    EXPECT_EQ(slider.m_UpArrow->m_Animate, 0);
    EXPECT_EQ(slider.GetPos(), 0);

    // Moving and resizing carry the parts along.
    slider.SetPosition(0.2f, 0.2f);
    EXPECT_NEAR(slider.m_UpArrow->GetPosX() * 800, 160.0f, 1e-3);
    EXPECT_NEAR(slider.m_DownArrow->GetPosY() * 600, 320.0f, 1e-3);
    slider.SetRange(0, 10);
    slider.SetPos(10);
    slider.SetSize(20.0f / 800, 320.0f / 600);
    EXPECT_NEAR(slider.m_DownArrow->GetPosY() * 600, 120.0f + 300.0f, 1e-3);
    EXPECT_NEAR(ThumbTop(), 120.0f + 20.0f + 270.0f, 1e-2);

    for (const char* missing : {"up", "down", "thumb"})
    {
        const std::string up = std::string(missing) == "up" ? "spr\\none.spr" : "spr\\up.spr";
        const std::string down = std::string(missing) == "down" ? "spr\\none.spr" : "spr\\down.spr";
        const std::string thumb = std::string(missing) == "thumb" ? "spr\\none.spr" : "spr\\thumb.spr";
        CSliderItem other;
        EXPECT_FALSE(other.Create("S", 0.1f, 0.1f, 0.1f, 0.3f, up.c_str(), down.c_str(), thumb.c_str())) << missing;
    }
}

TEST_F(SliderTest, RatioRangeAndPositionBounds)
{
    struct Case
    {
        i32 minimum, maximum, position;
        float ratio;
    };
    // The ratio counts from the minimum; an empty range reads 0.
    for (const Case& c : {Case{0, 10, 5, 0.5f}, Case{2, 12, 7, 0.5f}, Case{-10, 10, 5, 0.75f}, Case{4, 4, 4, 0.0f}})
    {
        slider.SetRange(c.minimum, c.maximum);
        slider.SetPos(c.position);
        EXPECT_FLOAT_EQ(slider.GetRatio(), c.ratio) << c.minimum << ".." << c.maximum;
    }
    // The thumb follows the ratio on its 170-pixel track.
    slider.SetRange(2, 12);
    slider.SetPos(7);
    EXPECT_NEAR(ThumbTop(), 80.0f + 85.0f, 1e-2);
    slider.SetPos(-3);
    EXPECT_EQ(slider.GetPos(), 2);
    slider.SetPos(40);
    EXPECT_EQ(slider.GetPos(), 12);
    EXPECT_NEAR(ThumbTop(), 250.0f, 1e-2);
    // A maximum below the minimum is raised to it; the position stays.
    slider.SetRange(20, 5);
    EXPECT_EQ(slider.m_Maximum, 20);
    EXPECT_EQ(slider.GetPos(), 12);
}

TEST_F(SliderTest, AnArrowStepsAtOnceThenEachTimeMoreThan200MsHaveGathered)
{
    slider.SetRange(0, 10);
    slider.SetPos(5);
    Frame(1000, 200, 400, false);
    // The core's copy of the button used up by an item: the raw bit counts.
    core->m_MouseButtons[0] = 0;
    const std::vector<std::pair<u32, i32>> held = {{1010, 4}, {1110, 4}, {1210, 4}, {1211, 3},
                                                   {1300, 3}, {1412, 2}, {1413, 2}};
    for (const auto& [time, position] : held)
    {
        Frame(time, 90, 70, true);
        EXPECT_EQ(slider.GetPos(), position) << time;
        EXPECT_EQ(slider.m_UpArrow->m_CurrentFrame, 2);
    }
    // Released over the arrow: frame 1; the next press steps at once.
    Frame(1420, 90, 70, false);
    EXPECT_EQ(slider.m_UpArrow->m_CurrentFrame, 1);
    Frame(1430, 90, 70, true);
    EXPECT_EQ(slider.GetPos(), 1);
    Frame(1700, 90, 70, true);
    Frame(2000, 90, 70, true);
    EXPECT_EQ(slider.GetPos(), 0) << "held at the minimum";
    // The down arrow the other way, up to the maximum.
    Frame(2010, 90, 270, false);
    EXPECT_EQ(slider.m_UpArrow->m_CurrentFrame, 0);
    EXPECT_EQ(slider.m_DownArrow->m_CurrentFrame, 1);
    for (u32 t = 2020; t < 6000; t += 250)
        Frame(t, 90, 270, true);
    EXPECT_EQ(slider.GetPos(), 10);
    EXPECT_EQ(slider.m_DownArrow->m_CurrentFrame, 2);
    // Held at the maximum low on the arrow, where no thumb lies (nor would
    // one a step past the end, at 267..277): no step beyond it.
    for (u32 t = 6000; t < 7000; t += 250)
    {
        Frame(t, 90, 279, true);
        EXPECT_EQ(slider.GetPos(), 10) << t;
    }
    EXPECT_EQ(slider.m_Dragging, 0);
    // With the cursor hidden nothing is looked at.
    core->m_CursorState.m_Visible = 0;
    slider.SetPos(5);
    Frame(7100, 90, 70, false);
    Frame(7110, 90, 70, true);
    EXPECT_EQ(slider.GetPos(), 5);
}

TEST_F(SliderTest, DraggingTheThumbSetsThePositionFromItsPlaceOnTheTrack)
{
    struct Case
    {
        i32 minimum, maximum, cursorY, position;
    };
    // The grab 5 pixels under the thumb's top: halfway on the 180-pixel
    // track is a cursor at 80 + 90 + 5; above the track the minimum, below
    // it the maximum.
    for (const Case& c : {Case{0, 10, 175, 5}, Case{3, 13, 175, 8}, Case{0, 10, 0, 0}, Case{0, 10, 599, 10},
                          Case{0, 7, 176, 4}, Case{0, 7, 160, 3}, Case{0, 10, 103, 1}})
    {
        slider.SetRange(c.minimum, c.maximum);
        slider.SetPos(c.minimum);
        Frame(100, 300, 300, false);
        Frame(110, 90, 85, true);
        ASSERT_TRUE(slider.IsDragging());
        EXPECT_EQ(slider.m_Thumb->m_CurrentFrame, 2);
        Frame(120, 90, c.cursorY, true);
        EXPECT_EQ(slider.GetPos(), c.position) << c.minimum << ".." << c.maximum << " at " << c.cursorY;
        Frame(130, 300, 300, false);
        EXPECT_FALSE(slider.IsDragging());
        EXPECT_EQ(slider.m_Thumb->m_CurrentFrame, 0);
    }
    // The thumb is where the position puts it.
    slider.SetRange(0, 10);
    slider.SetPos(0);
    Frame(200, 90, 85, true);
    Frame(210, 90, 175, true);
    EXPECT_NEAR(ThumbTop(), 165.0f, 1e-2);
    // While dragging the arrows are left alone, even under the cursor.
    Frame(220, 90, 70, true);
    EXPECT_EQ(slider.GetPos(), 0);
    EXPECT_EQ(slider.m_UpArrow->m_CurrentFrame, 0);
    // Released over the thumb: frame 1.
    Frame(230, 90, 84, false);
    EXPECT_EQ(slider.m_Thumb->m_CurrentFrame, 1);

    // A press that starts elsewhere and moves onto the thumb starts a drag.
    Frame(300, 300, 300, true);
    EXPECT_FALSE(slider.IsDragging());
    Frame(310, 90, 85, true);
    EXPECT_TRUE(slider.IsDragging());
    // An empty range ends the drag and shows frame 0.
    slider.SetRange(3, 3);
    EXPECT_FALSE(slider.IsDragging());
    EXPECT_EQ(slider.m_Thumb->m_CurrentFrame, 0);
}

TEST_F(SliderTest, AnEmptyRangeHidesTheThumbAndTheArrowsCannotMove)
{
    slider.SetRange(0, 0);
    Frame(100, 90, 85, true);
    EXPECT_FALSE(slider.IsDragging());
    Frame(110, 90, 70, false);
    Frame(120, 90, 70, true);
    Frame(130, 90, 270, true);
    EXPECT_EQ(slider.GetPos(), 0);
    EXPECT_EQ(slider.m_DownArrow->m_CurrentFrame, 2) << "the arrows still show their frames";

    Frame(140, 300, 300, false);
    slider.OnPaint();
    EXPECT_EQ(Pixel(BackSurface, 90, 70), kUp & 0xFFFFFF);
    EXPECT_EQ(Pixel(BackSurface, 90, 270), kDown & 0xFFFFFF);
    EXPECT_EQ(Pixel(BackSurface, 90, 85), 0u) << "no thumb";
    slider.SetRange(0, 1);
    slider.OnPaint();
    EXPECT_EQ(Pixel(BackSurface, 90, 85), kThumb & 0xFFFFFF);
    slider.SetVisible(false);
    Paint(BackSurface, 0);
    slider.OnPaint();
    EXPECT_EQ(Pixel(BackSurface, 90, 70), 0u);
}

// A vertical slider on a 640 x 480 screen, the knob's reference size: the
// item at (160, 120), 40 wide; the knob 20 x 10 centred on it.
class VerticalSliderTest : public SpriteWidgetTest
{
protected:
    void SetUp() override
    {
        SpriteWidgetTest::SetUp();
        UseScreen(640, 480);
        SpriteFile("spr\\knob.spr", 1, 20, 10, 0xFF404040);
    }
    std::unique_ptr<CVerticalSliderItem> Make(float heightPixels)
    {
        auto s = std::make_unique<CVerticalSliderItem>();
        EXPECT_TRUE(s->Create("V", "spr\\knob.spr", 0.25f, 0.25f, 40.0f / 640, heightPixels / 480));
        s->SetNotify(true, 9);
        return s;
    }
    void Frame(CVerticalSliderItem& s, i32 y, bool down)
    {
        CursorX = 175;
        CursorY = y;
        core->m_MouseButtons[0] = down ? 1 : 0;
        s.Update(0);
    }
};

TEST_F(VerticalSliderTest, OneUnitPerScreenPixelFromTheGrabPoint)
{
    for (float height : {100.0f, 20.0f})
    {
        auto s = Make(height);
        EXPECT_EQ(s->GetKind(), kItemVerticalSlider);
        EXPECT_NEAR(s->m_Knob.GetPosX() * 640, 170.0f, 1e-3);
        s->m_Value = 50.0f;
        Frame(*s, 300, false);
        const float knobTop = 120.0f + 0.5f * height;
        EXPECT_NEAR(s->m_Knob.GetPosY() * 480, knobTop, 1e-3);
        Frame(*s, static_cast<i32>(knobTop) + 2, true);
        ASSERT_TRUE(s->m_Dragging);
        EXPECT_EQ(core->m_CursorState.m_Visible, 0) << "hidden while dragged";
        EXPECT_TRUE(Posted().empty()) << "the grab itself scrolls nothing";
        Frame(*s, static_cast<i32>(knobTop) + 12, true);
        EXPECT_NEAR(s->m_Value, 60.0f, 1e-3) << height;
        Frame(*s, static_cast<i32>(knobTop) + 12, true);
        EXPECT_EQ(Posted(), (std::vector<std::string>{"V:Scroll:9:0", "V:Scroll:9:0"})) << "every frame";
        core->m_ScriptManager.m_ActionQueue.clear();
        Frame(*s, 300, false);
        EXPECT_FALSE(s->m_Dragging);
        EXPECT_EQ(core->m_CursorState.m_Visible, 1);
        EXPECT_TRUE(Posted().empty());
        EXPECT_NEAR(s->m_Value, 60.0f, 1e-3) << "kept between drags";
    }
}

TEST_F(VerticalSliderTest, PastTheMaximumTheValueHoldsUntilTheCursorComesBack)
{
    auto s = Make(100);
    s->m_Value = 90.0f;
    Frame(*s, 300, false); // the knob to 120 + 90
    Frame(*s, 212, true);
    const std::vector<std::pair<i32, float>> moves = {{222, 100.0f}, {252, 100.0f}, {232, 100.0f}, {217, 95.0f},
                                                      {112, 0.0f}};
    for (const auto& [y, value] : moves)
    {
        Frame(*s, y, true);
        EXPECT_NEAR(s->m_Value, value, 1e-3) << y;
    }
    EXPECT_NEAR(s->m_Knob.GetPosY() * 480, 120.0f, 1e-3);
    // A range of no width keeps the knob at the top.
    s->m_Minimum = s->m_Maximum = 40.0f;
    Frame(*s, 300, true);
    EXPECT_NEAR(s->m_Value, 40.0f, 1e-3);
    EXPECT_NEAR(s->m_Knob.GetPosY() * 480, 120.0f, 1e-3);
}
} // namespace

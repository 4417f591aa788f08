/*
 * Checks which frame a button's picture shows, where its picture, label and tooltip land, and
 * which events it posts to the script manager's action queue. The tests share a pattern: build a
 * button on the 64 x 48 screen, place the cursor with Mouse, call Update once, then read the
 * parts' fields or the queue through Posted. State carries over from one Update to the next, so
 * the order of cursor steps within a test matters. CButtonItem is tried in its layout form and its
 * aligned form, CButtonItem2 through its placements around the picture.
 */
#include "ui/ButtonItem.h"
#include "PictureTestUtil.h"

#include "core/Spr.h"
#include "host/SpriteFiles.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"

namespace
{
using sprite_files::Solid;

// Buttons on a 64 x 48 screen; pictures of 8 x 4 pixels, one colour a
// frame; labels of 8-pixel boxes in 16-pixel cells (a text of n characters
// measures 8n + 1 by 17).
class ButtonTest : public PictureTest
{
protected:
    void SetUp() override
    {
        PictureTest::SetUp();
        Screen(64, 48);
        core->m_TextureFormat = core->m_ScreenFormat;
        InitializeSprLib();
        // A button ignores the cursor while it is hidden, so without this the focus and click
        // steps would see no change.
        core->m_CursorState.m_Visible = 1;
    }
    void TearDown() override
    {
        ReleaseSprLib();
        // The shared sprites are static and outlive a test, while names such as spr\b1_8.spr come
        // back in the next one; they are dropped here.
        CSprItem::ClearSharedSprites();
        PictureTest::TearDown();
    }
    // A sprite of `frames` frames of w x h, named by its frame count.
    std::string Picture(u32 frames, u32 w = 8, u32 h = 4)
    {
        std::vector<sprite_files::Picture> pictures;
        // Each frame has its own blue value: 10, 50, 90, 130 for four frames. From the eighth
        // frame on, the value (290) would spill into the green byte.
        for (u32 i = 0; i < frames; ++i)
            pictures.push_back(Solid(w, h, 0xFF000000 | (i * 40 + 10)));
        // The name holds the count and the width but not the height: two pictures that differ only
        // in height would write the same file.
        const std::string name = "spr\\b" + std::to_string(frames) + "_" + std::to_string(w) + ".spr";
        const std::string bytes = sprite_files::Sprite(pictures);
        WriteFile(name, std::vector<u8>(bytes.begin(), bytes.end()));
        return name;
    }
    // A button of the layout form at (0.25, 0.25): its picture covers pixels
    // 16 to 23 by 12 to 15.
    std::unique_ptr<CButtonItem> Button(u32 frames, const char* text = nullptr, const char* name = "B")
    {
        auto b = std::make_unique<CButtonItem>();
        // EXPECT rather than ASSERT, because a function that returns a value cannot hold a fatal
        // assertion. The closing 3 is the layout that puts the label to the right of the picture.
        EXPECT_TRUE(b->Create(name, Picture(frames).c_str(), text, 0, 0.0f, 0.25f, 0.25f, 64, 48, 0.0f, 3));
        // The 6 comes back as the third part of each posted event, as in "Top:Clic:6:0".
        b->SetNotify(true, 6);
        return b;
    }
    void Over(bool down = false, bool press = false) { Mouse(18, 13, down, press); }
    void Away(bool down = false) { Mouse(60, 40, down, false); }
};

// The frame expected in each state. With fewer than four frames states share one: with three,
// pressed shows the focus frame 1; with two, disabled does so as well; with one, everything is
// frame 0.
struct FrameCase
{
    const char* name;
    u32 frames;
    i32 normal, focus, pressed, disabled;
};

class ButtonFrameTest : public ButtonTest, public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P(ButtonFrameTest, ThePicturesFrameByStateAndFrameCount)
{
    const FrameCase& c = GetParam();
    auto b = Button(c.frames, "ok");
    CSprItem* picture = b->m_Picture;
    CTxtItem* label = b->m_Label;
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(label, nullptr);
    // The label (17 x 17 from (24, 12)) right of the picture, which is
    // centred on its height.
    auto Over = [this](bool down = false, bool press = false) { Mouse(26, 14, down, press); };
    // The local Over hides the fixture's: with a label 17 pixels high the 4-pixel picture starts
    // at 12 + (17 - 4) / 2 = 18.5, so (18, 13) would miss it. Pointing at the label also shows
    // that the label alone gives the picture its focus frame.
    Away();
    b->Update(0);
    EXPECT_EQ(picture->m_CurrentFrame, c.normal);
    EXPECT_EQ(label->m_Color, 0xFFFFFFFFu);
    Over();
    b->Update(0);
    EXPECT_EQ(picture->m_CurrentFrame, c.focus);
    EXPECT_EQ(label->m_Color, 0xFFC4544Bu);
    Over(true, true);
    b->Update(0);
    EXPECT_EQ(picture->m_CurrentFrame, c.pressed) << "the click frame";
    Over(true);
    b->Update(0);
    EXPECT_EQ(picture->m_CurrentFrame, c.pressed) << "held";
    EXPECT_EQ(label->m_Color, 0xFFC4544Bu);
    // The cursor is still over the label with the mouse button down, so this also shows that
    // disabled wins over focus and pressed.
    b->SetEnable(false);
    b->Update(0);
    EXPECT_EQ(picture->m_CurrentFrame, c.disabled);
    EXPECT_EQ(label->m_Color, 0xFFC0C0C0u);
}

INSTANTIATE_TEST_SUITE_P(Counts, ButtonFrameTest,
                         ::testing::Values(FrameCase{"One", 1, 0, 0, 0, 0}, FrameCase{"Two", 2, 0, 1, 1, 1},
                                           FrameCase{"Three", 3, 0, 1, 1, 2}, FrameCase{"Four", 4, 0, 1, 3, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ButtonTest, ClicThenFocusAndThePressIsUsedUp)
{
    // Both buttons cover the same pixels, so the one updated first takes the press and the other
    // only gains focus.
    auto top = Button(2, nullptr, "Top");
    auto below = Button(2, nullptr, "Below");
    // Entering and pressing in one frame: Clic, then Focus 1.
    Over(true, true);
    top->Update(0);
    below->Update(0);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"Top:Clic:6:0", "Top:Focus:6:1", "Below:Focus:6:1"}));
    // The click clears the shared mouse state; that is why Below, updated later in the same frame,
    // posts no Clic.
    EXPECT_EQ(core->m_MouseButtons[0], 0);
    core->m_ScriptManager.m_ActionQueue.clear();
    // Held from outside and moved on: Focus, no Clic.
    Away(true);
    top->Update(0);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"Top:Focus:6:0"}));
    core->m_ScriptManager.m_ActionQueue.clear();
    Over(true);
    top->Update(0);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"Top:Focus:6:1"}));
    // Disabled: nothing, whatever the cursor does.
    core->m_ScriptManager.m_ActionQueue.clear();
    // The button has the focus when it is disabled, so moving away would otherwise post Focus 0.
    top->SetEnable(false);
    Away();
    top->Update(0);
    Over(true, true);
    top->Update(0);
    EXPECT_TRUE(Posted().empty());
    // A hidden cursor: no state change at all.
    top->SetEnable(true);
    core->m_CursorState.m_Visible = 0;
    Away();
    top->Update(0);
    EXPECT_TRUE(Posted().empty());
    // The focus stays at 1 although the cursor is now away: the state is frozen, not reset.
    EXPECT_EQ(top->m_Focus, 1);
}

TEST_F(ButtonTest, TheLayoutFormPlacesTheLabelBesideOrOnThePicture)
{
    // Picture 8 x 4 (0.125 x 1/12), label "ab" 17 x 17.
    const float pw = 8.0f / 64, ph = 4.0f / 48, lw = 17.0f / 64, lh = 17.0f / 48;
    struct Case
    {
        i32 layout;
        float lx, ly;
    };
    // In pixels, with the button at (16, 12): layout 3 puts the label at 16 + 8 + 0.64 = 24.64
    // across. Layout 4 centres it across the picture, 16 + 0.64 + (8 - 17) / 2 = 12.14, and puts
    // it 12 + 0.96 + 6.5 = 19.46 down, 0.96 below the picture's top at 18.5. Layout 0 adds only
    // the two offsets to the corner.
    for (const Case& c : {Case{3, 0.25f + pw + 0.01f, 0.25f + 0.02f},
                          Case{4, 0.25f + 0.01f + (pw - lw) / 2, 0.25f + 0.02f - (ph - lh) / 2},
                          Case{0, 0.25f + 0.01f, 0.25f + 0.02f}})
    {
        CButtonItem b;
        ASSERT_TRUE(b.Create("B", Picture(1).c_str(), "ab", 0, 0.01f, 0.25f, 0.25f, 64, 48, 0.02f, c.layout));
        EXPECT_FLOAT_EQ(b.m_Label->GetPosX(), c.lx) << c.layout;
        EXPECT_FLOAT_EQ(b.m_Label->GetPosY(), c.ly) << c.layout;
        // The picture at the left edge, centred on the button's height.
        EXPECT_FLOAT_EQ(b.m_Picture->GetPosX(), 0.25f);
        EXPECT_FLOAT_EQ(b.m_Picture->GetPosY(), 0.25f + lh / 2 - ph / 2);
        // The size is the same in all three layouts: the width counts picture, label and gap side
        // by side even where the label lies on the picture.
        EXPECT_FLOAT_EQ(b.m_Width, pw + lw + 0.01f);
        EXPECT_FLOAT_EQ(b.m_Height, lh);
    }
    // Without a picture neither the gap 0.01 nor the offset 0.02 moves the label; it sits at the
    // button's own position.
    CButtonItem label;
    ASSERT_TRUE(label.Create("B", nullptr, "ab", 0, 0.01f, 0.25f, 0.5f, 64, 48, 0.02f, 3));
    EXPECT_FLOAT_EQ(label.m_Label->GetPosX(), 0.25f);
    EXPECT_FLOAT_EQ(label.m_Label->GetPosY(), 0.5f);

    ClearTrace();
    CButtonItem none;
    EXPECT_FALSE(none.Create("B", nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 64, 48, 0.0f, 3));
    EXPECT_EQ(Traced("Erreur( CButtonItem \\ Create ) : Erreur vous ne pouvez pas créer de bouton sans texte ni sprite !"),
              1);
}

struct AlignCase
{
    const char* name;
    i32 code;
    float px, py; // the picture's place in (0.25, 0.25, 0.5, 0.5)
    // The label's alignment codes: 0 is left or top, 1 right or bottom, 2 the middle.
    i32 horizontal, vertical;
};

class ButtonAlignTest : public ButtonTest, public ::testing::WithParamInterface<AlignCase>
{
};

TEST_P(ButtonAlignTest, TheAlignedFormPlacesThePictureOnTheLabelsSide)
{
    const AlignCase& c = GetParam();
    CButtonItem b;
    // A picture of 64 x 48 pixels against the reference 640 x 480: 0.1 x 0.1.
    ASSERT_TRUE(b.Create("B", Picture(1, 64, 48).c_str(), c.code, "ab", 0, c.code, 0.25f, 0.25f, 0.5f, 0.5f, 1));
    // A 0.1 picture in a box from 0.25 to 0.75 has three places on each axis: 0.25 at the near
    // side, 0.25 + (0.5 - 0.1) / 2 = 0.45 in the middle, 0.75 - 0.1 = 0.65 at the far side.
    EXPECT_NEAR(b.m_Picture->GetPosX(), c.px, 1e-6);
    EXPECT_NEAR(b.m_Picture->GetPosY(), c.py, 1e-6);
    EXPECT_EQ(b.m_Picture->m_PixelHit, 1);
    EXPECT_EQ(b.m_Label->m_HorizontalAlign, c.horizontal);
    EXPECT_EQ(b.m_Label->m_VerticalAlign, c.vertical);
    // The label takes the whole box, and its alignment places the text inside it.
    EXPECT_FLOAT_EQ(b.m_Label->m_Width, 0.5f);
    EXPECT_FLOAT_EQ(b.m_Label->m_Height, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Codes, ButtonAlignTest,
                         ::testing::Values(AlignCase{"TopCentre", 0, 0.45f, 0.25f, 2, 0},
                                           AlignCase{"BottomCentre", 1, 0.45f, 0.65f, 2, 1},
                                           AlignCase{"LeftMiddle", 2, 0.25f, 0.45f, 0, 2},
                                           AlignCase{"RightMiddle", 3, 0.65f, 0.45f, 1, 2},
                                           AlignCase{"Centre", 4, 0.45f, 0.45f, 2, 2},
                                           AlignCase{"TopRight", 5, 0.65f, 0.25f, 1, 0},
                                           AlignCase{"TopLeft", 6, 0.25f, 0.25f, 0, 0},
                                           AlignCase{"BottomLeft", 9, 0.25f, 0.65f, 0, 1},
                                           AlignCase{"BottomRight", 10, 0.65f, 0.65f, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ButtonTest, TheAlignedFormRefusesCodesSevenAndEight)
{
    for (i32 code : {7, 8, 11, -1})
    {
        ClearTrace();
        CButtonItem b;
        EXPECT_FALSE(b.Create("B", Picture(1).c_str(), code, "ab", 0, 0, 0.0f, 0.0f, 0.5f, 0.5f, 0)) << code;
        EXPECT_EQ(Traced("Erreur( CButtonItem \\ Create ) : Erreur creation du bouton !"), 1) << code;
        // The same codes given for the label instead, on a button without a picture.
        CButtonItem t;
        EXPECT_FALSE(t.Create("B", nullptr, 0, "ab", 0, code, 0.0f, 0.0f, 0.5f, 0.5f, 0)) << code;
    }
}

TEST_F(ButtonTest, TheTooltipIsHeldOnTheScreen)
{
    struct Case
    {
        float x, y; // the button
        float tx, ty;
    };
    // The tooltip "abc" is 25 x 17 pixels: 25/64 wide, 17/48 high.
    const float tw = 25.0f / 64, th = 17.0f / 48;
    // The tooltip is centred across the button and then held in. At x = 0 it would start at 4/64 -
    // 25/128, below zero, and is held at half a pixel, 0.5/64. At x = 0.9 it would end near 1.16,
    // so its right edge is held at 0.95. At y = 0 the top, -17/96, becomes 0.001.
    for (const Case& c : {Case{0.0f, 0.5f, 0.0078125f, 0.5f - th / 2}, Case{0.3f, 0.0f, 0.3f + 4.0f / 64 - tw / 2, 0.001f},
                          Case{0.9f, 0.5f, 0.95f - tw, 0.5f - th / 2}})
    {
        auto b = std::make_unique<CButtonItem>();
        ASSERT_TRUE(b->Create("B", Picture(1).c_str(), nullptr, 0, 0.0f, c.x, c.y, 64, 48, 0.0f, 3));
        ASSERT_TRUE(b->AddTips("abc"));
        ASSERT_NE(b->m_Tooltip, nullptr);
        EXPECT_EQ(b->m_Tooltip->GetName(), "ToolTips");
        EXPECT_NEAR(b->m_Tooltip->GetPosX(), c.tx, 1e-6) << c.x << "," << c.y;
        EXPECT_NEAR(b->m_Tooltip->GetPosY(), c.ty, 1e-6) << c.x << "," << c.y;
    }
    // Near the bottom edge: 1.0 less its height.
    CButtonItem low;
    ASSERT_TRUE(low.Create("B", Picture(1).c_str(), nullptr, 0, 0.0f, 0.5f, 0.95f, 64, 48, 0.0f, 3));
    ASSERT_TRUE(low.AddTips("abc\r\nabc\r\nabc"));
    EXPECT_NEAR(low.m_Tooltip->GetPosY(), 1.0f - low.m_Tooltip->m_Height, 1e-6);
    // Shown while the cursor rests over the button, lifted by 0.01.
    Mouse(34, 46);
    low.Update(0);
    EXPECT_EQ(low.m_TooltipShown, 1);
    // Empties the list of earlier draws, so that the next call returns only what OnPaint drew.
    TakeDrawn();
    low.OnPaint();
    const std::vector<Drawn> drawn = TakeDrawn();
    ASSERT_EQ(drawn.size(), 3u) << "its three lines";
    EXPECT_EQ(drawn[0].y, FractionToPixel(low.m_Tooltip->GetPosY() - 0.01f, 48));
    // The lift lasts for one paint; if it stayed, each further paint would raise the tooltip
    // again.
    EXPECT_NEAR(low.m_Tooltip->GetPosY(), 1.0f - low.m_Tooltip->m_Height, 1e-6) << "and put back";
    ASSERT_TRUE(low.AddTips(nullptr));
    EXPECT_EQ(low.m_Tooltip, nullptr);
}

TEST_F(ButtonTest, Button2OfALabelOnlyIsItsLabelAtItsPosition)
{
    CButtonItem2 b;
    ASSERT_TRUE(b.Create("B", 0.25f, 0.5f, nullptr, "ab", 0, -1.0f, 0, 0, 0.0f, 0, 0, 0));
    EXPECT_FLOAT_EQ(b.GetPosX(), 0.25f);
    EXPECT_FLOAT_EQ(b.GetPosY(), 0.5f);
    EXPECT_FLOAT_EQ(b.m_Width, 17.0f / 64);
    EXPECT_FLOAT_EQ(b.m_Height, 17.0f / 48);
    EXPECT_FLOAT_EQ(b.m_Label->GetPosX(), 0.25f);

    ClearTrace();
    CButtonItem2 none;
    EXPECT_FALSE(none.Create("B", 0.0f, 0.0f, nullptr, nullptr, 0, -1.0f, 0, 0, 0.0f, 0, 0, 0));
    EXPECT_EQ(Traced("Erreur( CButtonItem2 \\ Create ) : Erreur, vous ne pouvez pas créer de bouton sans texte et sans sprite."),
              1);
}

struct PlacementCase
{
    const char* name;
    i32 placement;
    // How the label lies along the picture's side: 0 centres it, 1 leaves it at the picture's left
    // or top edge, 2 lines up the right or bottom edges.
    i32 cross;
    float dx, dy; // the label's move from (x - pw/2, y - ph/2), in pixels
};

class Button2PlacementTest : public ButtonTest, public ::testing::WithParamInterface<PlacementCase>
{
};

// Picture 8 x 4, label "ab" 17 x 17, gap 2 pixels.
TEST_P(Button2PlacementTest, TheLabelGoesAroundThePicture)
{
    const PlacementCase& c = GetParam();
    CButtonItem2 b;
    ASSERT_TRUE(b.Create("B", 0.5f, 0.5f, Picture(1).c_str(), "ab", 0, -1.0f, c.placement, c.cross, 2.0f / 64, 0,
                         0, 1));
    // The label is measured from (32 - 4, 24 - 2) = (28, 22) in pixels; RightCentred thus ends at
    // (38, 15.5).
    EXPECT_NEAR(b.m_Label->GetPosX(), 0.5f - 4.0f / 64 + c.dx / 64, 1e-6);
    EXPECT_NEAR(b.m_Label->GetPosY(), 0.5f - 2.0f / 48 + c.dy / 48, 1e-6);
}

// The gap is the fraction 2/64 on both axes: 2 pixels across, so 8 + 2 = 10 to the right and -(17
// + 2) = -19 to the left, but 48 * 2/64 = 1.5 pixels down, so -18.5 above and 5.5 below. An
// unknown placement leaves the label at the starting point.
INSTANTIATE_TEST_SUITE_P(Placements, Button2PlacementTest,
                         ::testing::Values(PlacementCase{"RightCentred", 0, 0, 10, (4 - 17) / 2.0f},
                                           PlacementCase{"RightBottoms", 0, 2, 10, 4 - 17},
                                           PlacementCase{"RightAsIs", 0, 1, 10, 0},
                                           PlacementCase{"Left", 1, 1, -19, 0},
                                           PlacementCase{"AboveCentred", 2, 0, (8 - 17) / 2.0f, -17 * 48.0f / 48 - 2 * 48.0f / 64},
                                           PlacementCase{"BelowRightEdges", 3, 2, 8 - 17, 4 + 2 * 48.0f / 64},
                                           PlacementCase{"OnThePicture", 4, 0, (8 - 17) / 2.0f, (4 - 17) / 2.0f},
                                           PlacementCase{"Unknown", 9, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ButtonTest, Button2HidesItsLabelWhilePressed)
{
    CButtonItem2 b;
    ASSERT_TRUE(b.Create("B", 0.5f, 0.5f, Picture(4).c_str(), "ab", 0, -1.0f, 4, 0, 0.0f, 0, 1, 1));
    b.SetNotify(true, 1);
    // The picture's drawn bounds: 8 x 4 pixels from (32, 24).
    Mouse(33, 25, true, true);
    b.Update(0);
    EXPECT_EQ(b.m_Label->m_Visible, 0);
    EXPECT_EQ(b.m_Picture->m_CurrentFrame, 3);
    Mouse(33, 25);
    b.Update(0);
    EXPECT_EQ(b.m_Label->m_Visible, 1);
    // Held without a new press, then dragged off: the label must end up visible and white again,
    // and the events below hold no second Clic.
    Mouse(33, 25, true);
    b.Update(0);
    Mouse(60, 0, true);
    b.Update(0);
    EXPECT_EQ(b.m_Label->m_Visible, 1);
    EXPECT_EQ(b.m_Label->m_Color, 0xFFFFFFFFu);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"B:Clic:1:0", "B:Focus:1:1", "B:Focus:1:0"}));
}

TEST_F(ButtonTest, MovingTheButtonMovesItsParts)
{
    auto b = Button(1, "ab");
    b->SetPosition(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(b->m_Picture->GetPosX(), 0.5f);
    EXPECT_FLOAT_EQ(b->m_Label->GetPosX(), 0.5f + 8.0f / 64);
    // A CButtonItem2 moves its picture only with the place-picture flag.
    CButtonItem2 b2;
    ASSERT_TRUE(b2.Create("B", 0.5f, 0.5f, Picture(1).c_str(), "ab", 0, -1.0f, 0, 1, 0.0f, 0, 0, 0));
    // Both places are read before the move, so the checks compare the shift alone: none for the
    // picture, 0.125 for the label.
    const float px = b2.m_Picture->GetPosX(), lx = b2.m_Label->GetPosX();
    b2.SetPosition(b2.GetPosX() + 0.125f, b2.GetPosY());
    EXPECT_FLOAT_EQ(b2.m_Picture->GetPosX(), px);
    EXPECT_FLOAT_EQ(b2.m_Label->GetPosX(), lx + 0.125f);
}
} // namespace

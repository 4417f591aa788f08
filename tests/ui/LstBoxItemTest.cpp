/*
 * Drives keyboard receivers and the list boxes built on them. Key presses pass through the
 * installed listener into one queue that the receivers share, and the focused box takes codes from
 * it during its update, moving its current line and view and posting Clic. The tests begin with
 * the queue, go on to who holds the listeners and the focus, and then cover the list itself: keys,
 * clicks, scrolling, line limits, painting and the box that scripts create. The queue, focus and
 * listeners are shared state, so the fixture releases them after a test.
 */
#include "ui/LstBoxItem.h"
#include "SpriteWidgetTestUtil.h"

#include "host/Keyboard.null.h"
#include "platform/KeyTables.h"
#include "ui/SliderItem.h"

namespace
{
// Virtual keys of the default key mode.
constexpr u32 kVkReturn = 0x0D, kVkHome = 0x24, kVkDown = 0x28, kVkA = 0x41, kVkF1 = 0x70;

// A plain function is installed as the listener, so its calls are counted in a global, which SetUp
// sets back to zero.
int g_OldListenerCalls = 0;
void OldListener(void*)
{
    ++g_OldListenerCalls;
}

// Receivers and list boxes on a 512 x 256 screen, where the list box's
// fractions are exact: the box covers (128, 64) to (384, 128), rows of 16
// pixels, four lines in view. The keys reach the receivers as the message
// pump gives them: the last key event, then the installed listener.
class ReceiverTest : public SpriteWidgetTest
{
protected:
    void SetUp() override
    {
        SpriteWidgetTest::SetUp();
        UseScreen(512, 256);
        // The repeat clock's flag is static; cleared here, it cannot carry the time of an earlier
        // test into this one.
        CKeyboardInput::RepeatClockStarted = false;
        g_OldListenerCalls = 0;
    }
    void TearDown() override
    {
        // The boxes are receivers themselves, so they go before the shared input is released and
        // before the base fixture is torn down.
        boxes.clear();
        CKeyboardReceiverItem::ReleaseKeyboardInput();
        // The cast chooses the assignment from a listener pointer; a null one leaves the slot
        // empty.
        KeyDownListener = static_cast<const CInputListener*>(nullptr);
        KeyUpListener = static_cast<const CInputListener*>(nullptr);
        LastKey = 0;
        SpriteWidgetTest::TearDown();
    }
    void Press(u32 virtualKey)
    {
        // The key is stored before the call because the listener gets a null argument and has to
        // find the key here.
        LastKey = virtualKey;
        KeyDownListener.Invoke(nullptr);
    }
    void Release(u32 virtualKey)
    {
        LastKey = virtualKey;
        KeyUpListener.Invoke(nullptr);
    }
    std::vector<u32> Queued() const
    {
        // Reads the codes between the two indices without taking them. At least one receiver must
        // exist, as there is no shared input without one.
        const CKeyboardInput* input = CKeyboardReceiverItem::FindKeyboardInput();
        std::vector<u32> out;
        for (u32 i = input->m_ReadIndex; i < input->m_WriteIndex; ++i)
            out.push_back(input->m_Queue[i]);
        return out;
    }
    // Builds a box with the given number of lines. The newest box takes the focus, so tests with
    // two boxes depend on the order of these calls. The reference stays valid when more boxes are
    // added, because the vector holds pointers.
    CLstBoxItem& Box(i32 lines, const char* name = "L", i32 maximum = -1)
    {
        auto box = std::make_unique<CLstBoxItem>();
        EXPECT_TRUE(box->Create(name, 0.25f, 0.25f, 0.5f, 0.25f, 0, 0.0625f, 0xFFFFFFFF, 0xFF000000, 0xFF323232,
                                maximum));
        box->SetNotify(true, 3);
        for (i32 i = 0; i < lines; ++i)
            box->AddLine(("line " + std::to_string(i)).c_str());
        boxes.push_back(std::move(box));
        return *boxes.back();
    }
    void Keys(CLstBoxItem& box, std::initializer_list<u32> codes)
    {
        // Control codes go straight into the queue, past the listener and the key table.
        for (u32 code : codes)
            CKeyboardReceiverItem::GetKeyboardInput()->Push(code);
        box.ProcessKeys(0);
    }
    void Click(CLstBoxItem& box, i32 y)
    {
        // A click is a button that is down and newly pressed. It is let go again after the update,
        // so a later update does not count it twice. x 200 lies inside the box, which spans 128 to
        // 384.
        Mouse(200, y, true, true);
        box.Update(0);
        Mouse(200, y, false);
    }
    void ClearPosted() { core->m_ScriptManager.m_ActionQueue.clear(); }

    CScopedNullKeyboard keyboard;
    std::vector<std::unique_ptr<CLstBoxItem>> boxes;
};

TEST_F(ReceiverTest, TheQueueHolds256CodesAndCompactsOnceRead)
{
    CKeyboardInput input;
    // Code 0 is not queued, since Pop returns 0 to say that the queue is empty.
    input.Push(0);
    EXPECT_EQ(input.m_WriteIndex, 0u);
    for (u32 code = 1; code <= 256; ++code)
        input.Push(code);
    input.Push(999);
    EXPECT_EQ(input.m_WriteIndex, 256u);
    EXPECT_EQ(input.m_Queue[255], 256u) << "the 257th code, unread queue: dropped";
    // Reading one code makes room, but the write index is already at the end. The next push
    // therefore moves the 255 unread codes to the front and puts 999 behind them.
    EXPECT_EQ(input.Pop(), 1u);
    input.Push(999);
    EXPECT_EQ(input.m_ReadIndex, 0u);
    EXPECT_EQ(input.m_WriteIndex, 256u);
    EXPECT_EQ(input.m_Queue[0], 2u);
    EXPECT_EQ(input.m_Queue[255], 999u);
    for (u32 expected = 2; expected <= 256; ++expected)
        ASSERT_EQ(input.Pop(), expected);
    EXPECT_EQ(input.Pop(), 999u);
    EXPECT_EQ(input.Pop(), 0u);
    EXPECT_EQ(input.m_WriteIndex, 0u) << "an emptied queue starts again";
}

TEST_F(ReceiverTest, TheSharedInputTakesTheListenersAndTheLastReceiverPutsThemBack)
{
    KeyDownListener = CInputFunctionHandler(&OldListener);
    KeyUpListener = static_cast<const CInputListener*>(nullptr);
    auto first = std::make_unique<CKeyboardReceiverItem>();
    ASSERT_TRUE(first->CreateBase("A", 0, 0, 0.1f, 0.1f));
    EXPECT_EQ(first->GetKind(), kItemKeyboardReceiver);
    EXPECT_TRUE(first->IsFocused());
    ASSERT_NE(CKeyboardReceiverItem::FindKeyboardInput(), nullptr);
    ASSERT_TRUE(KeyUpListener) << "both replaced, the missing one too";

    Press(kVkA);
    Press(kVkDown);
    Press(kVkF1); // no character, no control code
    Press(kVkReturn);
    Press(0x1FF); // outside the key table
    // The A key arrives as its character, Down as 10 and Return as 3; the other two presses leave
    // nothing in the queue.
    EXPECT_EQ(Queued(), (std::vector<u32>{'a', 10, 3}));
    // The earlier listener is replaced, not called along with the new one.
    EXPECT_EQ(g_OldListenerCalls, 0);

    // The later receiver takes the focus; the input stays with it.
    auto second = std::make_unique<CKeyboardReceiverItem>();
    ASSERT_TRUE(second->CreateBase("B", 0, 0, 0.1f, 0.1f));
    EXPECT_FALSE(first->IsFocused());
    EXPECT_EQ(CKeyboardReceiverItem::GetFocused(), second.get());
    EXPECT_EQ(CKeyboardReceiverItem::GetReceiverCount(), 2);
    // Destroying explicitly and then deleting must lower the receiver count once. Counting twice
    // would reach zero and take the shared input from the second receiver.
    first->Destroy();
    first.reset(); // its second Destroy counts nothing more
    EXPECT_EQ(CKeyboardReceiverItem::GetReceiverCount(), 1);
    ASSERT_NE(CKeyboardReceiverItem::FindKeyboardInput(), nullptr);
    // The receiver's own pass takes no codes.
    second->Update(0);
    EXPECT_EQ(Queued().size(), 3u);
    second->SetFocus(false);
    EXPECT_FALSE(second->IsFocused());

    // With the last receiver the shared input goes, and both listener slots return to what they
    // held before, including the empty one.
    second.reset();
    EXPECT_EQ(CKeyboardReceiverItem::FindKeyboardInput(), nullptr);
    EXPECT_EQ(CKeyboardReceiverItem::GetFocused(), nullptr);
    Press(kVkA);
    EXPECT_EQ(g_OldListenerCalls, 1) << "the listener from before is back";
    EXPECT_FALSE(KeyUpListener);
}

TEST_F(ReceiverTest, ListBoxKeysMoveTheSelectionAndPostClic)
{
    struct Case
    {
        const char* name;
        i32 current, first;
        u32 code;
        i32 newCurrent, newFirst;
        bool clic;
    };
    // Ten lines, four in view.
    const Case cases[] = {
        {"end", 0, 0, 5, 9, 6, true},
        {"end at the end", 9, 6, 5, 9, 6, false},
        {"home", 9, 6, 4, 0, 0, true},
        {"home at the top", 0, 0, 4, 0, 0, false},
        {"left is ignored", 2, 0, 7, 2, 0, false},
        {"up", 3, 0, 9, 2, 0, true},
        {"up at the top", 0, 0, 9, 0, 0, false},
        {"up above the view", 4, 4, 9, 3, 3, true},
        {"down", 1, 0, 10, 2, 0, true},
        {"down below the view", 3, 0, 10, 4, 1, true},
        {"down at the end", 9, 6, 10, 9, 6, false},
        {"page down", 0, 0, 13, 3, 3, true},
        {"page down near the end", 8, 6, 13, 9, 7, true},
        {"page up", 5, 3, 12, 2, 0, true},
        {"page up at the top", 0, 0, 12, 0, 0, false},
    };
    CLstBoxItem& box = Box(10);
    EXPECT_EQ(box.GetKind(), kItemListBox);
    EXPECT_EQ(box.m_VisibleLines, 4);
    for (const Case& c : cases)
    {
        // The fields are set directly because SetPos would scroll the view and spoil the starting
        // state.
        box.m_CurrentLine = c.current;
        box.m_FirstVisible = c.first;
        ClearPosted();
        Keys(box, {c.code});
        EXPECT_EQ(box.GetCurrent(), c.newCurrent) << c.name;
        EXPECT_EQ(box.m_FirstVisible, c.newFirst) << c.name;
        // Clic is posted when the current line changes, so a move against either end stays silent.
        EXPECT_EQ(Posted().size(), c.clic ? 1u : 0u) << c.name;
    }
    // Several codes in one pass: End, Left, Up.
    box.m_CurrentLine = box.m_FirstVisible = 0;
    ClearPosted();
    Keys(box, {5, 7, 9});
    EXPECT_EQ(box.GetCurrent(), 8);
    EXPECT_EQ(box.m_FirstVisible, 6);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"L:Clic:3:0", "L:Clic:3:0"}));
    // An empty list: the moves do nothing.
    CLstBoxItem& empty = Box(0, "E");
    Keys(empty, {4, 5, 9, 10, 12, 13});
    EXPECT_EQ(empty.GetCurrent(), 0);
}

TEST_F(ReceiverTest, EnterEndsThePassAndLeavesTheCodesBehindIt)
{
    // Static, so that the lambda needs no capture and can be passed as a plain function. It is
    // cleared first because it keeps its contents if the test runs again.
    static std::vector<std::pair<i32, std::string>> entered;
    entered.clear();
    CLstBoxItem& box = Box(5);
    box.SetEnterCallback([](i32 line, const char* text) { entered.emplace_back(line, text); });
    box.SetPos(2);
    ClearPosted();
    // Code 3 is Enter. It posts Clic, calls the callback with the current line and ends the pass,
    // so the two Down codes stay queued.
    Keys(box, {3, 10, 10});
    EXPECT_EQ(entered, (std::vector<std::pair<i32, std::string>>{{2, "line 2"}}));
    EXPECT_EQ(Posted(), (std::vector<std::string>{"L:Clic:3:0"}));
    EXPECT_EQ(Queued(), (std::vector<u32>{10, 10}));
    EXPECT_EQ(box.GetCurrent(), 2);
    // The update's second pass takes them; numpad Enter without a current
    // line posts but calls nothing.
    box.Update(0);
    EXPECT_EQ(box.GetCurrent(), 4);
    box.m_CurrentLine = -1;
    Keys(box, {6});
    EXPECT_EQ(entered.size(), 1u);
    EXPECT_EQ(Posted().size(), 4u);
}

TEST_F(ReceiverTest, HoldingDownRepeatsEachTimeMoreThan200MsHaveGathered)
{
    CLstBoxItem& box = Box(10);
    // An update before the press gives the repeat clock its starting time of 1000.
    box.Update(1000);
    Press(kVkDown);
    // Time gathers from frame to frame. At 1200 it is exactly 200, which is not enough; at 1201 it
    // is 201, so the line moves and the count starts over. The next step comes at 1402, again 201
    // later.
    const std::vector<std::pair<u32, i32>> frames = {{1000, 1}, {1100, 1}, {1200, 1}, {1201, 2},
                                                     {1300, 2}, {1402, 3}, {1500, 3}};
    for (const auto& [time, current] : frames)
    {
        box.Update(time);
        EXPECT_EQ(box.GetCurrent(), current) << time;
    }
    // By 1700 another 298 ms have gathered since 1402, enough for one more step, as Down is still
    // held.
    Release(kVkA);
    box.Update(1700);
    EXPECT_EQ(box.GetCurrent(), 4) << "another key's release does not stop it";
    Release(kVkDown);
    box.Update(2000);
    box.Update(3000);
    EXPECT_EQ(box.GetCurrent(), 4);
    // A box without the focus takes nothing.
    Box(10, "Other");
    Press(kVkHome);
    box.Update(3100);
    EXPECT_EQ(box.GetCurrent(), 4);
}

TEST_F(ReceiverTest, AClickPicksTheRowAndTakesTheFocus)
{
    CLstBoxItem& box = Box(3);
    CLstBoxItem& later = Box(3, "Later");
    EXPECT_FALSE(box.IsFocused()) << "the later box took the focus";
    // A code typed for the other box; it must not reach this one once the click moves the focus.
    CKeyboardReceiverItem::GetKeyboardInput()->Push('x');
    ClearPosted();
    // 21 pixels below the box's top at 64, and 21 / 16 gives row 1.
    Click(box, 64 + 16 + 5);
    EXPECT_EQ(box.GetCurrent(), 1);
    EXPECT_TRUE(box.IsFocused());
    EXPECT_FALSE(later.IsFocused());
    EXPECT_TRUE(Queued().empty()) << "taking the focus empties the queue";
    EXPECT_EQ(Posted(), (std::vector<std::string>{"L:Clic:3:0"}));
    // Below the last line of the short list: no current line, still Clic.
    Click(box, 64 + 3 * 16 + 2);
    EXPECT_EQ(box.GetCurrent(), -1);
    EXPECT_EQ(Posted().size(), 2u);
    // A held button, or a press outside the text, is no click.
    Mouse(200, 70, true);
    box.Update(0);
    // x 100 is left of the box, which begins at 128.
    Mouse(100, 70, true, true);
    box.Update(0);
    EXPECT_EQ(box.GetCurrent(), -1);
    EXPECT_EQ(Posted().size(), 2u);
    // Rows count from the first visible line.
    for (i32 i = 3; i < 10; ++i)
        box.AddLine("more");
    box.Scroll(5);
    Click(box, 64 + 2 * 16);
    EXPECT_EQ(box.GetCurrent(), 7);
}

TEST_F(ReceiverTest, SetPosScrollsTheLineIntoViewAndClearResets)
{
    struct Case
    {
        i32 line, current, first;
    };
    // View on lines 3 to 6.
    const Case cases[] = {{1, 1, 1}, {8, 8, 5}, {4, 4, 3}, {6, 6, 3}, {-5, 0, 0}, {99, 9, 6}};
    // Moving down brings the line to the bottom row, so 8 gives 8 - 4 + 1 = 5; moving up brings it
    // to the top. Lines already in view leave the view alone, and numbers outside the list are
    // held at its first or last line.
    CLstBoxItem& box = Box(10);
    for (const Case& c : cases)
    {
        // Scroll sets the first visible line outright, so it restores the same view for each case.
        box.Scroll(3);
        ClearPosted();
        box.SetPos(c.line);
        EXPECT_EQ(box.GetCurrent(), c.current) << c.line;
        EXPECT_EQ(box.m_FirstVisible, c.first) << c.line;
        // Moving by SetPos posts nothing, unlike a key or a click.
        EXPECT_TRUE(Posted().empty());
    }
    // Scroll keeps the first line within [0, count - visible + 1].
    box.Scroll(50);
    EXPECT_EQ(box.m_FirstVisible, 7);
    box.ClearLines();
    EXPECT_EQ(box.GetCurrent(), 0);
    EXPECT_EQ(box.GetCount(), 0);
    EXPECT_EQ(box.m_FirstVisible, 0);
    box.SetPos(3);
    EXPECT_EQ(box.GetCurrent(), -1) << "an empty list has no line";
}

TEST_F(ReceiverTest, LinesUnderTheMaximum)
{
    CLstBoxItem& box = Box(0, "L", 4);
    EXPECT_EQ(box.AddLine("b"), 1);
    EXPECT_EQ(box.InsertFirst("a"), 2);
    EXPECT_EQ(box.InsertAt(1, "between"), 3);
    // A position past the end appends.
    EXPECT_EQ(box.InsertAt(40, "end"), 4);
    // A full list returns its unchanged count, so a refusal shows as a result that did not grow.
    EXPECT_EQ(box.AddLine("refused"), 4);
    EXPECT_EQ(box.m_Lines, (std::vector<std::string>{"a", "between", "b", "end"}));
    EXPECT_EQ(box.FindLine("b"), 2);
    EXPECT_EQ(box.FindLine("B"), -1);
    // Positions outside the list give an empty string and not null, so callers may use the result
    // directly.
    EXPECT_STREQ(box.GetLine(4), "");
    EXPECT_STREQ(box.GetLine(-1), "");
    box.SetPos(1);
    EXPECT_STREQ(box.GetCurrentText(), "between");

    // AddLines appends its texts in order, as far as the maximum allows.
    CLstBoxItem& many = Box(1, "M", 4);
    const char* texts[] = {"x", nullptr, "y", "z", "w"};
    // The null entry is skipped without ending the run; x, y and z fill the list up to four, and w
    // is refused.
    EXPECT_EQ(many.AddLines(5, texts), 4);
    EXPECT_EQ(many.m_Lines, (std::vector<std::string>{"line 0", "x", "y", "z"}));
    EXPECT_EQ(many.GetCount(), static_cast<i32>(many.m_Lines.size()));
}

TEST_F(ReceiverTest, PaintDrawsTheVisibleLinesOneRowApart)
{
    CLstBoxItem& box = Box(10);
    box.Scroll(1);
    box.SetPos(2);
    TakeDrawn();
    box.OnPaint();
    const std::vector<Drawn> drawn = TakeDrawn();
    ASSERT_EQ(drawn.size(), 4u);
    const std::vector<std::string> texts = {drawn[0].text, drawn[1].text, drawn[2].text, drawn[3].text};
    EXPECT_EQ(texts, (std::vector<std::string>{"line 1", "line 2", "line 3", "line 4"}));
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(drawn[i].x, drawn[0].x);
        EXPECT_EQ(drawn[i].y, drawn[0].y + 16 * static_cast<i32>(i));
        EXPECT_EQ(drawn[i].colour, i == 1 ? 0xFFFFFFu : 0u);
    }
    EXPECT_GE(drawn[0].x, 128);
    EXPECT_GE(drawn[0].y, 64);
    // The shadow first, one pixel right; disabled lines all grey.
    box.m_Shadow = 1;
    box.SetEnable(false);
    box.OnPaint();
    const std::vector<Drawn> shaded = TakeDrawn();
    // Two draws a line, shadow and then text, for four lines. The current line's text is therefore
    // at index 3.
    ASSERT_EQ(shaded.size(), 8u);
    EXPECT_EQ(shaded[0], (Drawn{"line 1", drawn[0].x + 1, drawn[0].y, 0x808080}));
    EXPECT_EQ(shaded[1], (Drawn{"line 1", drawn[0].x, drawn[0].y, 0x323232}));
    EXPECT_EQ(shaded[3].colour, 0x323232u) << "the current line too";
}

TEST_F(ReceiverTest, TheScriptsListBoxWithItsBackgroundAndScrollBar)
{
    // On an 800 x 600 screen the pictures' reference size is the screen's.
    UseScreen(800, 600);
    SpriteFile("spr\\back.spr", 1, 400, 200, 0xFF202020);
    SpriteFile("Spr\\Test_ButtonUp.spr", 1, 20, 20, 0xFF100000);
    SpriteFile("Spr\\Test_ButtonDown.spr", 1, 20, 20, 0xFF200000);
    SpriteFile("Spr\\Test_Slider.spr", 1, 20, 10, 0xFF300000);
    // The background is 400 x 200 pixels, and its size replaces the 0.1 x 0.1 passed here.
    CLstBoxItem* box = CLstBoxItem::CreateForScript("LB", "spr\\back.spr", 0, 0.25f, 0.25f, 0.1f, 0.1f);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(core->m_Items.size(), 1u);
    EXPECT_EQ(core->m_Items[0], box);
    ASSERT_NE(box->GetBackSprite(), nullptr);
    EXPECT_EQ(box->GetBackSprite()->GetName(), "lstspr");
    EXPECT_NEAR(box->GetBackSprite()->GetPosX(), 0.25f, 1e-6);
    EXPECT_NEAR(box->GetWidth() * 800, 400.0f, 1e-3) << "the background's size";
    EXPECT_NEAR(box->GetHeight() * 600, 200.0f, 1e-3);
    // Text edges are fractions of the screen size less one, hence 799 and 599. The text is set in
    // by 30 pixels on the left and 20 at the bottom.
    EXPECT_NEAR(box->m_TextLeft * 799, 0.25f * 799 + 30, 1e-3);
    EXPECT_NEAR(box->m_TextBottom * 599, (0.25f + 200.0f / 600) * 599 - 20, 1e-3);
    // (200 - 40 of margins at 599 / 600) / (0.0333 x 600): eight lines.
    EXPECT_EQ(box->m_VisibleLines, 8);
    ASSERT_NE(box->m_ScrollBar, nullptr);
    EXPECT_EQ(box->m_ScrollBar->GetName(), "ScrollBar");
    EXPECT_NEAR(box->m_ScrollBar->GetPosY(), 94.8f / 599, 1e-6);
    EXPECT_TRUE(box->IsFocused());

    // The bar's range follows the lines, and its position is the view.
    for (i32 i = 0; i < 12; ++i)
        box->AddLine("x");
    // Twelve lines less the eight in view.
    EXPECT_EQ(box->m_ScrollBar->m_Maximum, 4);
    box->m_ScrollBar->SetPos(3);
    // The box takes its view from the bar during the update, so moving the bar shows no effect
    // before it.
    box->Update(0);
    EXPECT_EQ(box->m_FirstVisible, 3);
    box->SetPos(11);
    EXPECT_EQ(box->m_ScrollBar->GetPos(), 4);
    // Moving the box moves its parts.
    box->SetPosition(0.3f, 0.25f);
    EXPECT_NEAR(box->GetBackSprite()->GetPosX(), 0.3f, 1e-6);
    EXPECT_NEAR(box->m_ScrollBar->GetPosX(), 0.15f, 1e-6);
    EXPECT_NEAR(box->m_TextLeft, 0.3f + 30.0f / 799, 1e-6);

    // Without its pictures the box is still made (the parts are empty).
    CLstBoxItem* bare = CLstBoxItem::CreateForScript("LB2", "spr\\none.spr", 0, 0.25f, 0.25f, 0.1f, 0.1f);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(core->m_Items.size(), 2u);
    // An update must also work when the background and the bar have no pictures.
    bare->Update(0);
}
} // namespace

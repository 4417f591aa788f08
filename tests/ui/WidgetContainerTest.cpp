/*
 * Checks how widgets and containers place, size, find, show, update and own one another and their
 * items. The tests build small trees whose parents are locals and whose children come from new; a
 * container deletes the children it still holds, so only a widget taken out with RemoveWidget is
 * deleted by hand. Sizes and positions of a resizable child are fractions of its parent, and the
 * expected numbers follow from multiplying by the parent's size and adding its position. Helper
 * classes look in from inside a call: one records the rectangle in place while it runs, another
 * logs updates and can change its parent in mid-walk. Only the text test needs the core fixture,
 * because texts are looked up in the core's table.
 */
#include "ui/Widget.h"

#include "TextTableBytes.h"
#include "core/CoreTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// A widget that records the rectangle it was given for each operation.
class Probe : public CWidget
{
public:
    // The -1 handed to the base is the text id, meaning no text, so a Probe needs no text table.
    explicit Probe(const char* name, float x = 0, float y = 0, float w = 0.1f, float h = 0.1f, int anchor = 0,
                   bool resizable = true)
        : CWidget(name, x, y, w, h, anchor, -1, resizable, false)
    {
    }
    void Draw() override
    {
        // Taken before the base call, so it is the rectangle the parent put in place for this
        // call, not the one stored between calls.
        seen.push_back({m_X, m_Y, m_W, m_H});
        CWidget::Draw();
    }
    void Update(u32 t) override
    {
        seen.push_back({m_X, m_Y, m_W, m_H});
        CWidget::Update(t);
    }
    struct Rect
    {
        float x, y, w, h;
    };
    // One entry for each Draw or Update, in call order.
    std::vector<Rect> seen;
};

// An item of a given kind and size that counts its deletion.
class SizedItem : public TestItem
{
public:
    // `deleted` goes on to TestItem; leave it null where the test does not count deletions.
    SizedItem(i32 kind, float w, float h, int* deleted = nullptr) : TestItem("I", kind, deleted)
    {
        m_Width = w;
        m_Height = h;
    }
    // Does nothing, so the item keeps the size given to the constructor even when its widget tries
    // to resize it, and the expected positions can be worked out from that size.
    void SetSize(float, float) override {}
};

// Scaling gives the child a width of 0.5 * 0.5 = 0.25, and centring (anchor 1) puts it at 0.2 +
// (0.5 - 0.25) / 2 = 0.325. The fixed child goes by anchor 0 to 0.2 + 0.5 * 0.5 = 0.45 and keeps
// its width of 0.1. The members hold these values only during the call; if they were not put back,
// the next walk would scale them again.
TEST(WidgetContainer, AResizableChildIsScaledIntoScreenFractionsWhileItDrawsAndGetsItsOwnValuesBack)
{
    CWidgetContainer box("Box", 0.2f, 0.2f, 0.5f, 0.5f, 0, -1, true, false);
    auto* child = new Probe("C", 0.0f, 0.0f, 0.5f, 0.5f, 1, true);
    auto* fixed = new Probe("F", 0.5f, 0.5f, 0.1f, 0.1f, 0, false);
    box.AddWidget(child, false);
    box.AddWidget(fixed, false);
    box.Draw();
    box.Update(0);
    // One rectangle from Draw and one from Update: both walks must place the child alike.
    ASSERT_EQ(child->seen.size(), 2u);
    for (const Probe::Rect& r : child->seen)
    {
        EXPECT_FLOAT_EQ(r.x, 0.325f);
        EXPECT_FLOAT_EQ(r.y, 0.325f);
        EXPECT_FLOAT_EQ(r.w, 0.25f);
        EXPECT_FLOAT_EQ(r.h, 0.25f);
    }
    // Not resizable: placed, not scaled.
    EXPECT_FLOAT_EQ(fixed->seen[0].x, 0.45f);
    EXPECT_FLOAT_EQ(fixed->seen[0].w, 0.1f);
    // Outside the walk the members are fractions of the parent again.
    EXPECT_FLOAT_EQ(child->m_X, 0.0f);
    EXPECT_FLOAT_EQ(child->m_W, 0.5f);
    EXPECT_FLOAT_EQ(fixed->m_X, 0.5f);
}

struct AnchorCase
{
    const char* name;
    int anchor;
    // Screen fractions, the parent's own position included.
    float x, y; // expected absolute position
};

class Anchors : public ::testing::TestWithParam<AnchorCase>
{
};

// Parent (0.1, 0.2, 0.5, 0.4); child stored at (0.2, 0.3) of size (0.2, 0.5).
TEST_P(Anchors, PlaceTheChildFromTheParentsRectangle)
{
    const AnchorCase& c = GetParam();
    CWidgetContainer parent("P", 0.1f, 0.2f, 0.5f, 0.4f, 0, -1, true, false);
    CWidget child("C", 0.2f, 0.3f, 0.2f, 0.5f, c.anchor, -1, true, false);
    // LayoutChild leaves its result in m_AbsX and m_AbsY. The child is not added to the parent, so
    // it can be a local that the parent never deletes.
    parent.LayoutChild(&child);
    // The child's scaled size is 0.5 * 0.2 = 0.1 wide and 0.4 * 0.5 = 0.2 high. Right-aligned that
    // gives 0.1 + 0.5 - 0.1 = 0.5, and at the bottom 0.2 + 0.4 - 0.2 = 0.4. A small tolerance
    // absorbs the rounding of these sums.
    EXPECT_NEAR(child.m_AbsX, c.x, 1e-6f);
    EXPECT_NEAR(child.m_AbsY, c.y, 1e-6f);
}

// Columns: from the left 0.2, centred 0.3, right 0.5, left edge 0.1; rows:
// from the top 0.32, centred 0.3, bottom 0.4, top edge 0.2.
INSTANTIATE_TEST_SUITE_P(
    All, Anchors,
    ::testing::Values(AnchorCase{"TopLeftFractions", 0, 0.2f, 0.32f}, AnchorCase{"Centre", 1, 0.3f, 0.3f},
                      AnchorCase{"CentreX", 2, 0.3f, 0.32f}, AnchorCase{"BottomCentre", 3, 0.3f, 0.4f},
                      AnchorCase{"TopCentre", 4, 0.3f, 0.2f}, AnchorCase{"CentreY", 5, 0.2f, 0.3f},
                      AnchorCase{"LeftCentre", 6, 0.1f, 0.3f}, AnchorCase{"RightCentre", 7, 0.5f, 0.3f},
                      AnchorCase{"LeftEdge", 8, 0.1f, 0.32f}, AnchorCase{"TopEdge", 9, 0.2f, 0.2f},
                      AnchorCase{"RightEdge", 10, 0.5f, 0.32f}, AnchorCase{"BottomEdge", 11, 0.2f, 0.4f},
                      AnchorCase{"BottomLeft", 12, 0.1f, 0.4f}, AnchorCase{"BottomRight", 13, 0.5f, 0.4f},
                      AnchorCase{"TopLeft", 14, 0.1f, 0.2f}, AnchorCase{"TopRight", 15, 0.5f, 0.2f},
                      AnchorCase{"CentreAgain", 16, 0.3f, 0.3f}, AnchorCase{"OtherIsStored", 17, 0.2f, 0.3f},
                      AnchorCase{"NegativeIsStored", -1, 0.2f, 0.3f}),
    [](const ::testing::TestParamInfo<AnchorCase>& info) { return info.param.name; });

// The child list is Behind, Under, Over, and the search starts at its end, so the child drawn last
// wins where several overlap. The container answers itself when no child is hit.
TEST(WidgetContainer, HitTestsGoFromTheBackWithLeftAndTopEdgesInAndTheShownFlagIgnored)
{
    CWidgetContainer root("Root", 0, 0, 1, 1, 0, -1, true, false);
    auto* under = new Probe("Under", 0.1f, 0.1f, 0.4f, 0.4f);
    auto* over = new Probe("Over", 0.2f, 0.2f, 0.4f, 0.4f);
    auto* behind = new Probe("Behind", 0.2f, 0.2f, 0.4f, 0.4f);
    root.AddWidget(under, false);
    root.AddWidget(over, false);
    root.AddWidget(behind, true); // at the front: hit-tested last
    EXPECT_EQ(root.HitTest(0.3f, 0.3f), over);
    // Over and Behind both start at 0.2, so only Under covers this point.
    EXPECT_EQ(root.HitTest(0.15f, 0.15f), under);
    EXPECT_EQ(root.HitTest(0.1f, 0.1f), under) << "left and top edges are in";
    // Over spans 0.2 up to but not including 0.6, and Under has already ended at 0.5.
    EXPECT_EQ(root.HitTest(0.6f, 0.3f), &root) << "right edge of Over is out";
    EXPECT_EQ(root.HitTest(0.3f, 0.6f), &root) << "bottom edge of Over is out";
    over->SetShow(false);
    EXPECT_EQ(root.HitTest(0.3f, 0.3f), over);
    over->SetEnable(false);
    // A disabled child is passed over and the search goes on to the next one towards the front,
    // which is Under and not Behind.
    EXPECT_EQ(root.HitTest(0.3f, 0.3f), under);
    root.SetEnable(false);
    // A disabled container answers nothing, not even itself.
    EXPECT_EQ(root.HitTest(0.9f, 0.9f), nullptr);
}

// The button inside the panel is found before its twin because the panel comes first in Root and
// is searched to the bottom before Root's next child. Containers are searched through but never
// returned, even when their own name matches, and a null name finds nothing.
TEST(WidgetContainer, FindWidgetIgnoresCaseAndNeverAnswersAContainer)
{
    CWidgetContainer root("Root", 0, 0, 1, 1, 0, -1, true, false);
    auto* panel = new CWidgetContainer("Panel", 0, 0, 1, 1, 0, -1, true, false);
    auto* button = new CWidget("Play", 0, 0, 0.1f, 0.1f, 0, -1, true, false);
    auto* twin = new CWidget("PLAY", 0, 0, 0.1f, 0.1f, 0, -1, true, false);
    panel->AddWidget(button, false);
    root.AddWidget(panel, false);
    root.AddWidget(twin, false);
    EXPECT_EQ(root.FindWidget("pLaY"), button) << "depth first, front to back";
    EXPECT_EQ(root.FindWidget("Panel"), nullptr);
    EXPECT_EQ(root.FindWidget("Root"), nullptr);
    EXPECT_EQ(root.FindWidget(nullptr), nullptr);
}

TEST(WidgetContainer, AddWidgetTakesTheItemsSizeForNegativeSizesOfResizableChildren)
{
    CWidgetContainer box("Box", 0, 0, 0.5f, 0.25f, 0, -1, true, false);
    auto* sized = new CWidget("S", 0, 0, -1.0f, 0.3f, 0, -1, true, false);
    sized->SetItem(new SizedItem(kItemText, 0.2f, 0.1f));
    box.AddWidget(sized, false);
    EXPECT_FLOAT_EQ(sized->m_W, 0.4f);
    // Width and height are decided separately: the height was not negative and stays.
    EXPECT_FLOAT_EQ(sized->m_H, 0.3f);
    auto* both = new CWidget("B", 0, 0, -1.0f, -1.0f, 0, -1, true, false);
    both->SetItem(new SizedItem(kItemText, 0.2f, 0.1f));
    box.AddWidget(both, false);
    EXPECT_FLOAT_EQ(both->m_H, 0.4f);
    auto* fixed = new CWidget("F", 0, 0, -1.0f, -1.0f, 0, -1, false, false);
    fixed->SetItem(new SizedItem(kItemText, 0.2f, 0.1f));
    box.AddWidget(fixed, false);
    EXPECT_FLOAT_EQ(fixed->m_W, -1.0f) << "a child that is not resizable keeps its size";
    auto* bare = new CWidget("N", 0, 0, -1.0f, -1.0f, 0, -1, true, false);
    box.AddWidget(bare, false);
    EXPECT_FLOAT_EQ(bare->m_W, -1.0f) << "no item, nothing to take";
    box.AddWidget(nullptr, false);
    // The null widget was ignored and added no entry.
    EXPECT_EQ(box.m_Children.size(), 4u);
}

// The widget's centre is 0.1 + 0.4 / 2 = 0.3 across and 0.2 + 0.2 / 2 = 0.3 down. Draw gives that
// point to buttons and sprites, while text gets the top-left corner that centres it: 0.1 + (0.4 -
// 0.2) / 2 = 0.2 and 0.2 + (0.2 - 0.1) / 2 = 0.25. Update gives buttons and sprites the corner too
// and does not place text.
TEST(WidgetContainer, ItemsArePlacedByTheirCentreForButtonsAndSpritesOnly)
{
    struct Case
    {
        i32 kind;
        float drawX, drawY, updateX, updateY;
    };
    // Widget (0.1, 0.2, 0.4, 0.2); item 0.2 x 0.1.
    const Case cases[] = {{kItemButton, 0.3f, 0.3f, 0.2f, 0.25f},
                          {kItemSprite, 0.3f, 0.3f, 0.2f, 0.25f},
                          {kItemText, 0.2f, 0.25f, 0.2f, 0.25f}};
    for (const Case& c : cases)
    {
        CWidget widget("W", 0.1f, 0.2f, 0.4f, 0.2f, 0, -1, true, false);
        auto* item = new SizedItem(c.kind, 0.2f, 0.1f);
        widget.SetItem(item);
        widget.Draw();
        EXPECT_FLOAT_EQ(item->m_X, c.drawX) << c.kind;
        EXPECT_FLOAT_EQ(item->m_Y, c.drawY) << c.kind;
        // Wipes what Draw set, so that a position found after Update can only come from Update.
        item->SetPosition(0, 0);
        widget.Update(5);
        const float expectX = c.kind == kItemText ? 0.0f : c.updateX;
        EXPECT_FLOAT_EQ(item->m_X, expectX) << "other kinds keep what Draw gave them";
        EXPECT_FLOAT_EQ(item->m_Y, c.kind == kItemText ? 0.0f : c.updateY);
    }
    // An item larger than its widget is not pushed out to the top-left.
    CWidget small("W", 0.1f, 0.2f, 0.1f, 0.05f, 0, -1, true, false);
    auto* big = new SizedItem(kItemText, 0.2f, 0.1f);
    small.SetItem(big);
    small.Draw();
    // Centring would give an offset of (0.1 - 0.2) / 2 = -0.05; it is held at 0, which leaves the
    // item at the widget's own corner.
    EXPECT_FLOAT_EQ(big->m_X, 0.1f);
    EXPECT_FLOAT_EQ(big->m_Y, 0.2f);
}

TEST(WidgetContainer, SetLayoutArrangesTheChildrenAndLeavesThemWhenTheyDoNotFit)
{
    CWidgetContainer column("Col", 0, 0, 1, 1, 0, -1, true, false);
    for (const char* n : {"A", "B", "C"})
        column.AddWidget(new CWidget(n, 0.3f, 0.0f, 0.1f, 0.2f, 0, -1, true, false), false);
    EXPECT_TRUE(column.SetLayout(3));
    EXPECT_NEAR(column.m_Children[0]->m_Y, 0.1f, 1e-6f);
    EXPECT_NEAR(column.m_Children[1]->m_Y, 0.4f, 1e-6f);
    EXPECT_NEAR(column.m_Children[2]->m_Y, 0.7f, 1e-6f);
    // Mode 3 sets only the vertical position.
    EXPECT_FLOAT_EQ(column.m_Children[2]->m_X, 0.3f);

    // D brings the heights to 3 * 0.2 + 0.4 = 1.0 and leaves no gap to share out.
    column.AddWidget(new CWidget("D", 0.0f, 0.9f, 0.1f, 0.4f, 0, -1, true, false), false);
    EXPECT_TRUE(column.SetLayout(3)) << "summing to 1.0: nothing moves, still true";
    EXPECT_FLOAT_EQ(column.m_Children[3]->m_Y, 0.9f);
    EXPECT_FALSE(column.SetLayout(9));
    // The mode is stored even when SetLayout answers false.
    EXPECT_EQ(column.m_LayoutMode, 9);

    // Mode 2 makes the children equal in size; the largest width among them is 0.1 and the largest
    // height is D's 0.4.
    EXPECT_TRUE(column.SetLayout(2));
    for (CWidget* c : column.m_Children)
    {
        EXPECT_FLOAT_EQ(c->m_W, 0.1f);
        EXPECT_FLOAT_EQ(c->m_H, 0.4f);
    }

    CWidgetContainer list("List", 0, 0, 1, 1, 0, -1, true, false);
    // Mode 8 stacks from the top with this fixed gap: A goes to 0 and B to 0.2 + 0.1 = 0.3,
    // whatever their stored positions were.
    list.m_Spacing = 0.1f;
    list.AddWidget(new CWidget("A", 0, 0.5f, 0.1f, 0.2f, 0, -1, true, false), false);
    list.AddWidget(new CWidget("B", 0, 0.5f, 0.1f, 0.3f, 0, -1, true, false), false);
    EXPECT_TRUE(list.SetLayout(8));
    EXPECT_FLOAT_EQ(list.m_Children[0]->m_Y, 0.0f);
    EXPECT_NEAR(list.m_Children[1]->m_Y, 0.3f, 1e-6f);
}

// Mode 8 counts the spacing once for each child, the last included: 2 * 0.25 of height and 2 *
// 0.25 of spacing use up the whole 1.0, which is refused. Modes 3 and 4 accept a sum of exactly
// 1.0. The sizes are powers of two, so the sums are exact and really meet the limit.
TEST(WidgetContainer, CanLayoutOfListsNeedsFreeSpaceLeft)
{
    CWidgetContainer two("Two", 0, 0, 1, 1, 0, -1, true, false);
    two.m_Spacing = 0.25f;
    two.AddWidget(new CWidget("A", 0, 0, 0.5f, 0.25f, 0, -1, true, false), false);
    two.AddWidget(new CWidget("B", 0, 0, 0.5f, 0.25f, 0, -1, true, false), false);
    EXPECT_FALSE(two.CanLayout(8)) << "free space exactly 0";
    // Asking is not free of effects: CanLayout stores the mode it was asked about.
    EXPECT_EQ(two.m_LayoutMode, 8);
    EXPECT_TRUE(two.CanLayout(4)) << "widths sum to 1.0";
    two.m_Children[0]->m_H = 0.5f;
    two.m_Children[1]->m_H = 0.5f;
    EXPECT_TRUE(two.CanLayout(3));
    for (int mode : {0, 1, 2, 5, 6, 7})
        EXPECT_TRUE(two.CanLayout(mode)) << mode;
    EXPECT_FALSE(two.CanLayout(9));
}

// Disabling goes down to the child and on to the child's item, but the item set on the container
// itself stays enabled.
TEST(WidgetContainer, ShowAndEnableReachTheChildrenAndEnableSparesTheContainersItem)
{
    CWidgetContainer box("Box", 0, 0, 1, 1, 0, -1, true, false);
    auto* own = new SizedItem(kItemSprite, 0.1f, 0.1f);
    box.SetItem(own);
    auto* child = new CWidget("C", 0, 0, 0.1f, 0.1f, 0, -1, true, false);
    auto* item = new SizedItem(kItemSprite, 0.1f, 0.1f);
    child->SetItem(item);
    box.AddWidget(child, false);
    box.SetEnable(false);
    EXPECT_FALSE(child->m_Enabled);
    EXPECT_EQ(item->m_Enabled, 0);
    EXPECT_EQ(own->m_Enabled, 1);
    box.SetShow(false);
    EXPECT_FALSE(child->m_Shown);
}

// Two deletions are counted: A's item and the container's own. B's item was detached by
// SetItem(nullptr), which lets go of it without deleting it, and the removed widget never had one.
TEST(WidgetContainer, DeletingAWidgetDeletesItsItemUnlessDetached)
{
    int deleted = 0;
    auto* kept = new SizedItem(kItemText, 0.1f, 0.1f, &deleted);
    {
        CWidgetContainer box("Box", 0, 0, 1, 1, 0, -1, true, false);
        auto* a = new CWidget("A", 0, 0, 0.1f, 0.1f, 0, -1, true, false);
        a->SetItem(new SizedItem(kItemText, 0.1f, 0.1f, &deleted));
        auto* b = new CWidget("B", 0, 0, 0.1f, 0.1f, 0, -1, true, false);
        b->SetItem(kept);
        b->SetItem(nullptr);
        box.AddWidget(a, false);
        box.AddWidget(b, false);
        auto* removed = new CWidget("R", 0, 0, 0.1f, 0.1f, 0, -1, true, false);
        box.AddWidget(removed, false);
        box.RemoveWidget(removed);
        box.RemoveWidget(nullptr);
        // RemoveWidget hands the widget back to the caller, so it must be deleted here; the
        // container no longer does it.
        delete removed;
        box.SetItem(new SizedItem(kItemText, 0.1f, 0.1f, &deleted));
    }
    EXPECT_EQ(deleted, 2);
    delete kept;
}

// Records each update under its name into a shared list; runs `act` once,
// after its first update.
class Counted : public CWidget
{
public:
    // The log is held by reference and must outlive the widget.
    Counted(const char* name, std::vector<std::string>& log)
        : CWidget(name, 0, 0, 0.1f, 0.1f, 0, -1, true, false), m_Log(log)
    {
    }
    void Update(u32 t) override
    {
        // Logged before anything else, so the log shows the order in which the walk reached the
        // children.
        m_Log.push_back(GetName());
        CWidget::Update(t);
        if (act)
        {
            // Moved to a local and cleared first, so that it runs once only, even if it leads to
            // another update of this widget.
            auto run = act;
            act = nullptr;
            run();
        }
    }
    std::function<void()> act;

private:
    std::vector<std::string>& m_Log;
};

// What the acting child's update does to its parent, which holds A, S (the
// one acting), T and U in that order.
struct Siblings
{
    // References and plain pointers: nothing here owns a widget, and `a` or `u` dangles once a
    // change function has deleted it.
    CWidgetContainer& box;
    CWidget* a;
    CWidget* u;
    std::vector<std::string>& log;
};

// U has not had its turn when S acts, so the walk must notice that it is gone and not call into a
// deleted widget.
void TakeOutAndDeleteTheLast(Siblings& s)
{
    s.box.RemoveWidget(s.u);
    delete s.u;
}

// A has had its turn. Taking it out moves S, T and U one place forward, so a walk that merely
// counted places would skip T.
void TakeOutAndDeleteTheFirst(Siblings& s)
{
    s.box.RemoveWidget(s.a);
    delete s.a;
}

// Enough of them for the container to move its storage.
void AddMany(Siblings& s)
{
    // The new children go in at the end. They must not be updated by the walk in progress, and
    // that walk must not rely on pointers into the old storage.
    for (int i = 0; i < 600; ++i)
        s.box.AddWidget(new Counted("N", s.log), false);
}

// A child's update may change its parent's children: an item's notice runs
// a script, which may show a message box (a widget added to Root) or close
// or replace one (a widget taken out of Root, the old box deleted).
struct ChildrenChange
{
    const char* name;
    void (*change)(Siblings&);
    std::vector<std::string> updated; // by the walk that saw the change
};

class ChildrenChanged : public ::testing::TestWithParam<ChildrenChange>
{
};

// The log is declared before the container and so is destroyed after the children that refer to
// it.
TEST_P(ChildrenChanged, TheWalkUpdatesOnceEachChildItStartedWithThatIsStillThere)
{
    std::vector<std::string> log;
    CWidgetContainer box("Box", 0, 0, 1, 1, 0, -1, true, false);
    auto* a = new Counted("A", log);
    auto* s = new Counted("S", log);
    auto* u = new Counted("U", log);
    box.AddWidget(a, false);
    box.AddWidget(s, false);
    box.AddWidget(new Counted("T", log), false);
    box.AddWidget(u, false);
    Siblings siblings{box, a, u, log};
    // Runs inside box.Update(1), after A and S are logged and before T and U have had their turn.
    s->act = [&] { GetParam().change(siblings); };
    box.Update(1);
    EXPECT_EQ(log, GetParam().updated);
    // The next walk goes over the children as they are now.
    log.clear();
    // The act was cleared by its first run, so this walk changes nothing. It shows that children
    // added earlier now get their update and that those taken out are gone.
    box.Update(2);
    std::vector<std::string> now;
    for (const CWidget* child : box.m_Children)
        now.push_back(child->GetName());
    EXPECT_EQ(log, now);
}

INSTANTIATE_TEST_SUITE_P(
    WidgetContainer, ChildrenChanged,
    ::testing::Values(ChildrenChange{"TheLastTakenOut", &TakeOutAndDeleteTheLast, {"A", "S", "T"}},
                      ChildrenChange{"TheFirstTakenOut", &TakeOutAndDeleteTheFirst, {"A", "S", "T", "U"}},
                      ChildrenChange{"ManyAdded", &AddMany, {"A", "S", "T", "U"}}),
    [](const ::testing::TestParamInfo<ChildrenChange>& info) { return std::string(info.param.name); });

// On a fixed widget both calls answer false and change nothing. ScaleSize multiplies each side by
// its own factor: 0.1 * 2 = 0.2 and 0.2 * 0.5 = 0.1. MoveBy adds to the stored position.
TEST(WidgetContainer, SizesChangeOnlyOnResizableWidgets)
{
    CWidget fixed("F", 0, 0, 0.1f, 0.2f, 0, -1, false, false);
    EXPECT_FALSE(fixed.SetSize(0.5f, 0.5f));
    EXPECT_FALSE(fixed.ScaleSize(2.0f, 2.0f));
    EXPECT_FLOAT_EQ(fixed.m_W, 0.1f);
    CWidget free("R", 0, 0, 0.1f, 0.2f, 0, -1, true, false);
    EXPECT_TRUE(free.ScaleSize(2.0f, 0.5f));
    EXPECT_FLOAT_EQ(free.m_W, 0.2f);
    EXPECT_FLOAT_EQ(free.m_H, 0.1f);
    free.MoveBy(0.1f, 0.2f);
    EXPECT_FLOAT_EQ(free.m_Y, 0.2f);
}

class WidgetTextTest : public CoreTest
{
};

// The constructor looks its text id up at once, so the table has to be loaded before the widget is
// made.
TEST_F(WidgetTextTest, TextsComeFromTheTableOrAreSetDirectly)
{
    CCore* core = CCore::GetInstance();
    const std::vector<u8> table = TextTableBytes({{7, {"Open", ""}}});
    ASSERT_TRUE(core->m_TextTable.LoadFromMemory(table.data(), table.size()));
    CWidget w("W", 0, 0, 0.1f, 0.1f, 0, 7, true, false);
    EXPECT_EQ(w.m_Text, "Open");
    EXPECT_TRUE(w.m_HasText);
    // Id 8 is not in the table: the old text is dropped, not kept.
    w.SetTextId(8);
    EXPECT_EQ(w.m_Text, "");
    EXPECT_FALSE(w.m_HasText);
    w.SetText("Direct");
    // SetText replaces the id with a marker, so a later SetTextId sees a different id and takes
    // effect.
    EXPECT_EQ(w.m_TextId, CWidget::kDirectText);
    EXPECT_TRUE(w.m_HasText);
    w.SetTextId(-1);
    EXPECT_FALSE(w.m_HasText);
    EXPECT_EQ(w.m_Text, "");
    // Written behind the widget's back, so that a second lookup would show by clearing it.
    w.m_Text = "kept";
    w.SetTextId(-1);
    EXPECT_EQ(w.m_Text, "kept") << "the same id twice does nothing the second time";
    CWidget none("N", 0, 0, 0.1f, 0.1f, 0, 0, true, false);
    EXPECT_FALSE(none.m_HasText);
}
} // namespace

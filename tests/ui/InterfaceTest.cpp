/*
 * Drives an interface with a simulated mouse and chosen clock values, then compares what the scene
 * script, the interface script and the C++ handler heard, as one ordered list of journal lines.
 * Each step of an event test sets the mouse state, calls Update with a time, and takes the
 * journal, which also empties it. Further tests cover the hint, the inventory and drag, creation,
 * dialogue, choices, the script functions and the debug frame. The 100 x 100 screen makes a pixel
 * a hundredth, so mouse (70, 20) is the point (0.7, 0.2). Items and interfaces made on the stack
 * have to be detached before they go out of scope.
 */
#include "InterfaceTestUtil.h"
#include "TextTableBytes.h"

#include "core/Scene.h"
#include "panorama/SpwItem.h"
#include "panorama/WarpItem.h"
#include "panorama/ZoneItem.h"
#include "ui/InterfaceFunctions.h"
#include "ui/TxtItem.h"

namespace
{
using Lines = std::vector<std::string>;

// Gives the scene's script a way to end the drag from inside its own Drop handler. Returning 0
// tells Lua that no results were pushed.
int RemDraggedFromLua(lua_State*)
{
    CInterfaceFunctions::RemDraggedItem();
    return 0;
}

// A function registered with Lua carries no C++ state of its own, so the interface it acts on is
// handed over here. It has to be set before a script can call NewBox.
CInterface* g_BoxFace = nullptr;

// A new box on the interface under test, as the script function does.
int NewBoxFromLua(lua_State*)
{
    g_BoxFace->ShowMessageTBox(2, 1, "Sure?", 0.65f, 0.2f, nullptr, 0, -1);
    return 0;
}

// Root holds A (left half of the top) and B (right half), each with an item
// named after it; the mouse starts outside both.
class InterfaceEventsTest : public InterfaceTest
{
protected:
    // Leaves each test with a created, current interface, two widgets, nothing hovered and an
    // empty journal. The script files are written before anything loads them, and Scene.scp is
    // only loaded by WithScene, so without that call no SCENE line can appear.
    void SetUp() override
    {
        InterfaceTest::SetUp();
        lua_register(core->m_ScriptManager.m_LuaState, "RemDraggedItem", &RemDraggedFromLua);
        WriteScript("Scp\\Face.scp", "FACE");
        // endDrag is an unset global at first, and nil counts as false in Lua, so the handler
        // leaves the drag alone until Run(true).
        WriteScript("Scp\\Scene.scp", "SCENE", "if e == 'Drop' and endDrag then RemDraggedItem() end");
        ASSERT_TRUE(face.Create("Scp\\Face.scp"));
        core->SetInterface(&face);
        a = AddWidget("A", 0.0f, new TestItem("ItemA"));
        b = AddWidget("B", 0.5f, new TestItem("ItemB"));
        Mouse(200, 200); // off the screen: over nothing, Root included
        face.Update(1);
        // Discards whatever the first update may have sent, so that expected lists start with the
        // test's own events.
        Journal();
    }
    // The interface goes first, while the script manager and the sprite library it was created
    // with still exist; the base class then takes those down.
    void TearDown() override
    {
        face.Destroy();
        InterfaceTest::TearDown();
    }
    // Adds a widget half the screen wide and high at the top. With x = 0.5 it covers pixels 50 to
    // 100 across and 0 to 50 down, so (70, 20) hits B while (50, 90) lies below both widgets.
    CWidget* AddWidget(const char* name, float x, CItem* item)
    {
        auto* w = new CWidget(name, x, 0.0f, 0.5f, 0.5f, 0, -1, true, false);
        w->SetItem(item);
        face.GetRoot()->AddWidget(w, false);
        return w;
    }
    // A current scene whose script is "Scp\Scene.scp".
    void WithScene()
    {
        auto* scene = new TestScene();
        SetCurrentDecor(*core, scene);
        // The handle has to exist before CreateScript, which loads the file under it.
        scene->m_ScriptHandle = static_cast<i32>(CScriptManager::NewScriptHandle());
        // A fatal assertion in a helper only leaves the helper; the calling test runs on and then
        // fails on its missing SCENE lines.
        ASSERT_TRUE(core->m_ScriptManager.CreateScript(scene, scene->m_ScriptHandle, "Scp\\Scene.scp"));
    }
    // Sets the Lua global endDrag, which the Drop handler of Scene.scp reads at the moment of the
    // event, so it can be switched after the script is loaded.
    void Run(bool on)
    {
        lua_pushboolean(core->m_ScriptManager.m_LuaState, on);
        lua_setglobal(core->m_ScriptManager.m_LuaState, "endDrag");
    }

    JournalInterface face;
    CWidget* a = nullptr;
    CWidget* b = nullptr;
};

// The order matters to scripts: the old widget is left before the new one is entered, and each
// event passes through all three listeners before the next begins.
TEST_F(InterfaceEventsTest, MovingFromAToBLeavesABeforeEnteringBEachToTheSceneThenTheInterfaceThenCpp)
{
    WithScene();
    Mouse(20, 20);
    face.Update(10);
    Mouse(70, 20);
    face.Update(20);
    // Script lines read table, widget, event, item, extra; C++ lines read widget, code, parameter.
    // Code 1 goes with Enter and 2 with Leave, and the last field is 0 because no button is
    // involved.
    EXPECT_EQ(Journal(), (Lines{"SCENE:A:Enter:ItemA:0", "FACE:A:Enter:ItemA:0", "C++:A:1:0",
                                "SCENE:A:Leave:ItemA:0", "FACE:A:Leave:ItemA:0", "C++:A:2:0",
                                "SCENE:B:Enter:ItemB:0", "FACE:B:Enter:ItemB:0", "C++:B:1:0"}));
    EXPECT_EQ(face.m_HoveredWidget, b);
}

// With no scene only the interface's script and the C++ handler are told. A press has code 3 and a
// release code 4, both with 1 for the left button.
TEST_F(InterfaceEventsTest, WithoutACurrentSceneEachEventIsSentOnce)
{
    Mouse(20, 20);
    face.Update(10);
    Mouse(20, 20, true, true);
    face.Update(20);
    Release(20, 20);
    face.Update(30);
    EXPECT_EQ(Journal(), (Lines{"FACE:A:Enter:ItemA:0", "C++:A:1:0", "FACE:A:Clic:ItemA:1", "C++:A:3:1",
                                "FACE:A:Release:ItemA:1", "C++:A:4:1"}));
}

// Four updates follow the enter: left press, left release, right press, right release. Only the
// first becomes a Drop, and it replaces the Clic instead of preceding it. The drag goes on
// afterwards because endDrag is unset and nothing else ends it.
TEST_F(InterfaceEventsTest, ALeftPressWhileDraggingDropsAndTheRightButtonNeverDrops)
{
    WithScene();
    TestItem key("Key");
    // Lets the C++ handler recognise the drop's parameter, which is the item's address, and print
    // "dragged" in place of a number that changes from run to run.
    face.dropped = &key;
    face.SetDraggedItem(&key);
    Mouse(70, 20);
    face.Update(10);
    Journal();
    Mouse(70, 20, true, true);
    face.Update(20);
    Release(70, 20);
    face.Update(30);
    Mouse(70, 20);
    Right(true, true);
    face.Update(40);
    Right(false, false);
    // Index 4 holds the right button's previous state. Right() only sets it for a button still
    // held, so a release, up now and down before, is completed by hand.
    core->m_MouseButtons[4] = 1;
    face.Update(50);
    // In a Drop line the item field names the dragged item and the extra field the item of the
    // widget under the mouse, hence Key:ItemB.
    EXPECT_EQ(Journal(), (Lines{"SCENE:B:Drop:Key:ItemB", "FACE:B:Drop:Key:ItemB", "C++:B:0:dragged",
                                "SCENE:B:Release:ItemB:1", "FACE:B:Release:ItemB:1", "C++:B:4:1",
                                "SCENE:B:Clic:ItemB:2", "FACE:B:Clic:ItemB:2", "C++:B:3:2",
                                "SCENE:B:Release:ItemB:2", "FACE:B:Release:ItemB:2", "C++:B:4:2"}));
    EXPECT_EQ(face.GetDraggedItem(), &key);
    // key lives on the stack and the interface is destroyed later, in TearDown, so the drag must
    // let go of it here.
    face.SetDraggedItem(nullptr);
}

// The scene is asked first and can veto: its handler notes the event, then calls RemDraggedItem,
// so its line is the only one and neither the interface's script nor the C++ handler hears of the
// drop.
TEST_F(InterfaceEventsTest, ASceneHandlerThatEndsTheDragStopsTheDrop)
{
    WithScene();
    Run(true);
    TestItem key("Key");
    face.SetDraggedItem(&key);
    Mouse(20, 20);
    face.Update(10);
    Journal();
    Mouse(20, 20, true, true);
    face.Update(20);
    EXPECT_EQ(Journal(), (Lines{"SCENE:A:Drop:Key:ItemA"}));
    EXPECT_EQ(face.GetDraggedItem(), nullptr);
    // Ending a drag only forgets the item; it does not delete it.
    EXPECT_EQ(key.GetName(), "Key") << "the item stays";
    Run(false);
}

// The scene's handler of one event deletes the item the event is about: a
// run-time item of the core that a widget shows without owning it (the
// game's corner that shows the object just taken), dragged too for the
// drag's undoing. Its name is longer than a short string, so that a read of
// the freed item shows.
struct ItemDeletedCase
{
    const char* name;
    const char* event; // the scene's handler deletes the item on it
    // The expected journal, in order, for the event that deletes the item.
    Lines heard;       // "%s" stands for the item's name
};

class ItemDeletedByTheScene : public InterfaceEventsTest,
                              public ::testing::WithParamInterface<ItemDeletedCase>
{
};

// The scene is told first and deletes the item, yet the interface's script must still receive its
// name, so the name has to be kept apart from the item before the first handler runs. Afterwards
// the core, the widget and the drag must all have dropped the item.
TEST_P(ItemDeletedByTheScene, TheInterfaceScriptHearsTheSameItemNameAfterIt)
{
    const ItemDeletedCase& c = GetParam();
    const std::string name = "TheKeyOfTheGardenGate";
    auto* held = new TestItem(name.c_str());
    // Registered with the core so that the script's DestroyItemByName can find and delete it; the
    // test must not delete it itself.
    core->AddItem(held);
    auto* widget = new CWidget("Held", 0.0f, 0.5f, 0.5f, 0.5f, 0, -1, true, false);
    widget->SetItem(held);
    face.GetRoot()->AddWidget(widget, false);
    // Makes the interface's ItemDeleted clear this widget's item, as the widget would otherwise
    // keep a pointer to freed memory.
    face.borrower = widget;
    // Replaces the Scene.scp that SetUp wrote, and so has to come before WithScene loads it. In
    // the handler, i is the item name passed with the event.
    WriteScript("Scp\\Scene.scp", "SCENE",
                std::string("if e == '") + c.event + "' then DestroyItemByName(i) end");
    WithScene();
    const std::string event = c.event;
    Mouse(20, 70);
    face.Update(10); // enters the widget
    // For Enter the update above was already the event under test, so its lines are kept. The
    // other cases discard them and then cause their own event.
    if (event != "Enter")
    {
        Journal();
        if (event == "UndoDrag")
        {
            // The item is now both shown by the widget and dragged, so its deletion has two places
            // to clear.
            face.SetDraggedItem(held);
            face.UndoDrag();
        }
        else
        {
            Mouse(20, 70, true, true);
            face.Update(20);
        }
    }
    Lines heard;
    for (std::string line : c.heard)
    {
        // Turns "SCENE:Held:Clic:%s:1" into "SCENE:Held:Clic:TheKeyOfTheGardenGate:1". Lines
        // without the mark, such as the C++ ones, stay as they are.
        if (const std::size_t at = line.find("%s"); at != std::string::npos)
            line.replace(at, 2, name);
        heard.push_back(line);
    }
    EXPECT_EQ(Journal(), heard);
    EXPECT_EQ(core->FindItemPtr(name.c_str()), nullptr);
    EXPECT_EQ(widget->GetItem(), nullptr);
    EXPECT_EQ(face.GetDraggedItem(), nullptr);
    // The next press names no item.
    Release(20, 70);
    face.Update(30);
    Journal();
    Mouse(20, 70, true, true);
    face.Update(40);
    // A widget that has lost its item is still hit and still reports presses, with an empty item
    // field.
    EXPECT_EQ(Journal(), (Lines{"SCENE:Held:Clic::1", "FACE:Held:Clic::1", "C++:Held:3:1"}));
}

// UndoDrag expects two lines where the others expect three: it concerns no widget, so the widget
// field is empty and the C++ handler is not called.
INSTANTIATE_TEST_SUITE_P(
    Interface, ItemDeletedByTheScene,
    ::testing::Values(
        ItemDeletedCase{
            "OnEnter", "Enter", {"SCENE:Held:Enter:%s:0", "FACE:Held:Enter:%s:0", "C++:Held:1:0"}},
        ItemDeletedCase{"OnClic", "Clic", {"SCENE:Held:Clic:%s:1", "FACE:Held:Clic:%s:1", "C++:Held:3:1"}},
        ItemDeletedCase{"OnUndoDrag", "UndoDrag", {"SCENE::UndoDrag:%s:1", "FACE::UndoDrag:%s:1"}}),
    [](const ::testing::TestParamInfo<ItemDeletedCase>& info) { return std::string(info.param.name); });

// The point (0.5, 0.9) is below A and B, so only Root can be hit there. Disabled, Root gives no
// events; enabled, it is entered and clicked like other widgets, with an empty item name because
// it holds none.
TEST_F(InterfaceEventsTest, PressesOverNoWidgetSendNothingButEmptySpaceOfAnEnabledRootIsRoot)
{
    face.EnableRoot(false);
    Mouse(50, 90, true, true);
    face.Update(10);
    EXPECT_EQ(Journal(), Lines{});
    face.EnableRoot(true);
    Mouse(50, 90);
    face.Update(20);
    Mouse(50, 90, true, true);
    face.Update(30);
    EXPECT_EQ(Journal(), (Lines{"FACE:Root:Enter::0", "C++:Root:1:0", "FACE:Root:Clic::1", "C++:Root:3:1"}));
}

// Hiding the cursor cuts off the mouse side alone: no hover and no press, while the time 77 still
// reaches the items below Root.
TEST_F(InterfaceEventsTest, AHiddenCursorSendsNothingButRootIsStillUpdated)
{
    core->m_CursorState.m_Visible = 0;
    Mouse(20, 20, true, true);
    face.Update(77);
    EXPECT_EQ(Journal(), Lines{});
    EXPECT_EQ(face.m_HoveredWidget, nullptr);
    EXPECT_EQ(a->GetItem()->m_LastUpdate, 77u);
    core->m_CursorState.m_Visible = 1;
}

// Without a dragged item the call is silent. With one, and no scene, the interface's script gets a
// single line with nothing between its first two colons.
TEST_F(InterfaceEventsTest, UndoDragTellsTheScriptsWithAnEmptyWidgetName)
{
    face.UndoDrag();
    EXPECT_EQ(Journal(), Lines{});
    TestItem key("Key");
    face.SetDraggedItem(&key);
    face.UndoDrag();
    EXPECT_EQ(Journal(), (Lines{"FACE::UndoDrag:Key:1"}));
    face.SetDraggedItem(nullptr);
}

// The box is modal: A lies under the mouse at (0.2, 0.2) but gets neither an event nor an update
// until the box closes. The box's own button is then entered as an ordinary widget.
TEST_F(InterfaceEventsTest, WhileTheBoxIsOpenOnlyItsWidgetsAreHitAndUpdated)
{
    WriteSprite("spr\\bg.spr", 400, 300); // half the screen on the 800 x 600 reference
    WriteSprite("spr\\button.spr", 80, 60);
    CMsgBox::s_BackgroundSprite = "spr\\bg.spr";
    CMsgBox::SetButtonSlot(3, -1, "spr\\button.spr");
    CMsgBox::SetButtonSlot(4, -1, "spr\\button.spr");
    // SetButtonSlot counts slots from 1 and the array from 0, so slots 3 and 4 are entries 2 and 3
    // here.
    CMsgBox::s_Slots[2].textId = 186;
    CMsgBox::s_Slots[3].textId = 185;
    face.ShowMessageTBox(1, 1, "Quit?", 0.65f, 0.2f, nullptr, 0, -1);
    ASSERT_TRUE(face.m_MessageBoxOpen);
    const u32 before = a->GetItem()->m_LastUpdate;
    Mouse(20, 20); // over A, outside the box (0.25 .. 0.75)
    face.Update(10);
    EXPECT_EQ(Journal(), Lines{});
    EXPECT_EQ(a->GetItem()->m_LastUpdate, before) << "Root is not updated";
    // Button 1 sits at the bottom-left corner of the box: (0.25, 0.65) to (0.35, 0.75).
    Mouse(30, 70);
    face.Update(20);
    EXPECT_EQ(Journal(), (Lines{"FACE:MsgBox_Button1:Enter:MsgBox_Button1:0", "C++:MsgBox_Button1:1:0"}));
    face.CloseMessageBox();
    // The box settings are static and outlive the test, so the sprite name is cleared for the
    // tests that follow.
    CMsgBox::s_BackgroundSprite.clear();
}

// Opening a box while one is open deletes the old buttons, one of which may be hovered or in the
// middle of an event. Both routes are taken: a replacement between two updates, and one made by a
// script handler while an update is still sending the release.
TEST_F(InterfaceEventsTest, ANewBoxDeletesTheOldButtonsAndNoEventReachesThemAfterwards)
{
    WriteSprite("spr\\bg.spr", 400, 300);
    WriteSprite("spr\\button.spr", 80, 60);
    CMsgBox::s_BackgroundSprite = "spr\\bg.spr";
    CMsgBox::SetButtonSlot(3, 186, "spr\\button.spr");
    CMsgBox::SetButtonSlot(4, 185, "spr\\button.spr");
    g_BoxFace = &face;
    lua_register(core->m_ScriptManager.m_LuaState, "NewBox", &NewBoxFromLua);
    WriteScript("Scp\\Scene.scp", "SCENE", "if e == 'Release' then NewBox() end");
    WithScene();
    const Lines enter{"SCENE:MsgBox_Button1:Enter:MsgBox_Button1:0", "FACE:MsgBox_Button1:Enter:MsgBox_Button1:0",
                      "C++:MsgBox_Button1:1:0"};

    // Replaced from outside the update (a button's posted notification).
    face.ShowMessageTBox(1, 1, "Quit?", 0.65f, 0.2f, nullptr, 0, -1);
    Mouse(30, 70);
    face.Update(10);
    EXPECT_EQ(Journal(), enter);
    face.ShowMessageTBox(1, 1, "Quit?", 0.65f, 0.2f, nullptr, 0, -1);
    EXPECT_EQ(face.m_HoveredWidget, nullptr);
    face.Update(20);
    // The old and new buttons share a name and a place, so one Enter with no Leave before it shows
    // that the hover was forgotten, not carried over.
    EXPECT_EQ(Journal(), enter) << "no Leave for a deleted widget";

    // Replaced by the scene's handler of the release, during the update.
    Release(30, 70);
    face.Update(30);
    // The scene's handler notes the release and then replaces the box. The button is gone by the
    // time it returns, so the interface's script and the C++ handler must not be called for it.
    EXPECT_EQ(Journal(), Lines{"SCENE:MsgBox_Button1:Release:MsgBox_Button1:1"});
    EXPECT_EQ(face.m_HoveredWidget, nullptr);
    Mouse(30, 70);
    face.Update(40);
    EXPECT_EQ(Journal(), enter);
    face.CloseMessageBox();
    CMsgBox::s_BackgroundSprite.clear();
    for (MsgBoxButtonSlot& slot : CMsgBox::s_Slots)
        slot = MsgBoxButtonSlot{};
}

// ---------------------------------------------------------------- the hint

class HintTest : public InterfaceEventsTest
{
};

// The wait is 1000 and has to be exceeded: entered at 100, the hint is not due at 1100 but is at
// 1101. Update only raises m_HintDue; ShowHint makes the text item, and does nothing before the
// flag is up.
TEST_F(HintTest, TheHintShowsAfterMoreThanTheDelayOverAWidgetWithTextAndAVisibleItem)
{
    a->SetText("Open the door");
    b->SetText("Other");
    Mouse(20, 20);
    face.Update(100); // enter: the rest starts now
    face.Update(1100);
    face.ShowHint();
    EXPECT_FALSE(face.m_HintDue);
    EXPECT_EQ(face.m_HintWidget->GetItem(), nullptr);
    face.Update(1101);
    EXPECT_TRUE(face.m_HintDue);
    face.ShowHint();
    auto* text = dynamic_cast<CTxtItem*>(face.m_HintWidget->GetItem());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetText(), "Open the door");
    EXPECT_EQ(text->m_BackgroundColor, 0x80000000u);
    EXPECT_FLOAT_EQ(face.m_HintWidget->m_X, 0.2f) << "no cursor sprite: at the mouse";
    EXPECT_FLOAT_EQ(face.m_HintWidget->m_Y, 0.2f);

    // Another widget restarts the wait.
    Mouse(70, 20);
    // B is entered at 1200, so the count starts over: 2200 is still too early and 2201 is enough.
    face.Update(1200);
    EXPECT_FALSE(face.m_HintDue);
    face.Update(2200);
    EXPECT_FALSE(face.m_HintDue);
    face.Update(2201);
    EXPECT_TRUE(face.m_HintDue);

    // No text, or an item not visible: no hint.
    b->SetText("");
    face.Update(3000);
    // Clearing the text takes back a hint that was already due.
    EXPECT_FALSE(face.m_HintDue);
    b->SetText("Other");
    b->GetItem()->m_Visible = 0;
    face.Update(3001);
    face.Update(5000);
    // An invisible item does not hold back the flag itself, which is up again by 5000.
    EXPECT_TRUE(face.m_HintDue);
    CWidget* old = face.m_HintWidget;
    face.ShowHint();
    EXPECT_EQ(face.m_HintWidget, old);
}

// At mouse (0.99, 0.99) a hint drawn from the cursor would run off the screen. It is moved left
// until its right edge is at 1.0, and up until its bottom edge is at the cursor, 0.99.
TEST_F(HintTest, TheHintStaysOnTheScreenNearItsEdges)
{
    auto* corner = new CWidget("Corner", 0.9f, 0.9f, 0.1f, 0.1f, 0, -1, true, false);
    corner->SetItem(new TestItem("C"));
    corner->SetText("A rather long hint");
    face.GetRoot()->AddWidget(corner, false);
    Mouse(99, 99);
    face.Update(100);
    face.Update(1200);
    face.ShowHint();
    const float w = face.m_HintWidget->m_W, h = face.m_HintWidget->m_H;
    // A width of zero would let the position checks below pass without showing that anything was
    // moved.
    ASSERT_GT(w, 0.0f);
    EXPECT_FLOAT_EQ(face.m_HintWidget->m_X, 1.0f - w);
    EXPECT_FLOAT_EQ(face.m_HintWidget->m_Y, 0.99f - h) << "above the cursor";
}

// ---------------------------------------------------------------- inventory and drag

class InventoryTest : public InterfaceTest
{
};

// The inventory holds borrowed pointers, at most eight, with names unique regardless of case. The
// test owns its items, some on the stack, so an interface that deleted one would crash here.
TEST_F(InventoryTest, EightItemsNamesIgnoringCaseAndNoOwnership)
{
    CInterface face(100, 100);
    std::vector<std::unique_ptr<TestItem>> items;
    for (int i = 0; i < 9; ++i)
        items.push_back(std::make_unique<TestItem>(("Item" + std::to_string(i)).c_str()));
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(face.AddInventoryItem(items[i].get())) << i;
    EXPECT_FALSE(face.AddInventoryItem(items[8].get())) << "the ninth";
    face.ClearInventory();
    TestItem key("KEY"), other("Key");
    EXPECT_TRUE(face.AddInventoryItem(&key));
    // "Key" counts as the name "KEY" already listed. Lookup by name ignores case, while
    // HasInventoryItem compares addresses, so other is not found although its name matches.
    EXPECT_FALSE(face.AddInventoryItem(&other));
    EXPECT_FALSE(face.AddInventoryItem(nullptr));
    EXPECT_EQ(face.IsItemInInventory("key"), &key);
    EXPECT_TRUE(face.HasInventoryItem(&key));
    EXPECT_FALSE(face.HasInventoryItem(&other));
    EXPECT_FALSE(face.SupInventoryItem("Door"));
    EXPECT_TRUE(face.SupInventoryItem("kEy"));
    EXPECT_EQ(face.IsItemInInventory("KEY"), nullptr);
    EXPECT_EQ(face.GetInventoryItemName(true), nullptr) << "empty list";
}

// True restarts the walk and false advances it, but the position is shared while the lists are
// not. After A at 0 in first, second gives D, its entry 1; first then has no entry 2 and answers
// null. Walking two inventories in turn therefore skips names.
TEST_F(InventoryTest, TheNameCursorIsOneForAllInterfaces)
{
    CInterface first(100, 100), second(100, 100);
    TestItem a("A"), b("B"), c("C"), d("D");
    first.AddInventoryItem(&a);
    first.AddInventoryItem(&b);
    second.AddInventoryItem(&c);
    second.AddInventoryItem(&d);
    EXPECT_STREQ(first.GetInventoryItemName(true), "A");
    EXPECT_STREQ(second.GetInventoryItemName(false), "D");
    EXPECT_EQ(first.GetInventoryItemName(false), nullptr);
    EXPECT_STREQ(second.GetInventoryItemName(true), "C");
}

// Neither interface is the current one, yet both must forget the item, since a later look at it
// would read freed memory.
TEST_F(InventoryTest, AnItemTheCoreDeletesLeavesEveryInventoryAndDrag)
{
    CInterface first(100, 100), second(100, 100);
    auto* listed = new TestItem("Listed");
    auto* dragged = new TestItem("Dragged");
    core->AddItem(listed);
    core->AddItem(dragged);
    first.AddInventoryItem(listed);
    second.AddInventoryItem(listed);
    second.SetDraggedItem(dragged);
    EXPECT_TRUE(core->DestroyItem(listed));
    EXPECT_EQ(first.IsItemInInventory("Listed"), nullptr);
    EXPECT_FALSE(second.HasInventoryItem(listed));
    EXPECT_TRUE(core->DestroyItem(dragged));
    EXPECT_EQ(second.GetDraggedItem(), nullptr);
    // Draws with the drag just cleared by the deletion, so it must cope with having no dragged
    // item.
    second.Draw();
}

TEST_F(InventoryTest, TheDraggedWidgetKeepsItsFirstItemFollowsTheMouseAndShowsWithTheCursor)
{
    CInterface face(100, 100);
    ASSERT_TRUE(face.Create(""));
    TestItem first("First"), second("Second", kItemText);
    face.SetDraggedItem(&first);
    face.SetDraggedItem(&second);
    // A second item does not replace the first; a drag has to be ended with null before another
    // can begin.
    EXPECT_EQ(face.GetDraggedItem(), &first);
    Mouse(30, 40);
    face.Draw();
    EXPECT_FLOAT_EQ(first.m_X, 0.3f) << "a sprite is centred on the mouse";
    EXPECT_FLOAT_EQ(first.m_Y, 0.4f);
    core->ShowCursor(false); // the core hides the dragged widget of the current interface
    core->SetInterface(&face);
    EXPECT_FALSE(face.m_DraggedWidget->m_Shown);
    // Following the mouse brings the dragged widget back even though the cursor is still hidden.
    face.SetDraggedFollowMouse(true);
    EXPECT_TRUE(face.m_DraggedWidget->m_Shown);
    face.Destroy();
    EXPECT_EQ(first.GetName(), "First") << "Destroy does not delete the dragged item";
    // face is local, so the core must stop pointing at it before it goes.
    core->SetInterface(nullptr);
    core->ShowCursor(true);
}

// Refresh has to reach items shown under Root as well as inventory items that no widget shows.
// Each counter must be exactly 1, so an item is neither missed nor refreshed twice.
TEST_F(InventoryTest, ARefreshReachesRootAndTheInventoryAndRebuildsTheDocument)
{
    struct DocInterface : CInterface
    {
        DocInterface() : CInterface(100, 100) {}
        // Records the request and passes it on, so the base class still remembers the open
        // document. Refresh repeats the request through this virtual function with the same kind
        // and number.
        bool ShowBaseDoc(int kind, int id) override
        {
            asked.push_back(std::to_string(kind) + ":" + std::to_string(id));
            return CInterface::ShowBaseDoc(kind, id);
        }
        Lines asked;
    } face;
    ASSERT_TRUE(face.Create(""));
    auto* shown = new CWidget("W", 0, 0, 0.1f, 0.1f, 0, -1, true, false);
    auto* item = new TestItem("W");
    shown->SetItem(item);
    face.GetRoot()->AddWidget(shown, false);
    TestItem listed("Listed");
    face.AddInventoryItem(&listed);
    face.PreRefresh();
    face.Refresh();
    EXPECT_EQ(item->preRefreshed, 1);
    EXPECT_EQ(item->refreshed, 1);
    EXPECT_EQ(listed.preRefreshed, 1);
    EXPECT_EQ(listed.refreshed, 1);
    face.ShowBaseDoc(1, 5);
    face.Refresh();
    // Two entries, not three: the earlier Refresh, with no document open, asked for nothing.
    EXPECT_EQ(face.asked, (Lines{"1:5", "1:5"})) << "the open document is asked for again";
    face.Destroy();
    EXPECT_EQ(listed.GetName(), "Listed");
}

// ---------------------------------------------------------------- creation, dialogue, camera

TEST_F(InterfaceTest, CreateLoadsTheScriptAndPostCreateInitialisesIt)
{
    // The steps run in the order PreCreate, Create, PostCreate. Create loads the script and makes
    // Root and the sound manager, but the script's Initialize waits for PostCreate, so the journal
    // is still empty in between.
    WriteScript("Scp\\Face.scp", "FACE");
    CInterface face(100, 100);
    const std::size_t managers = core->m_SoundManagers.size();
    ASSERT_TRUE(face.PreCreate("Scp\\Face.scp"));
    ASSERT_TRUE(face.Create("Scp\\Face.scp"));
    EXPECT_NE(face.GetScriptHandle(), -1);
    EXPECT_EQ(face.m_SoundManager->GetNotifyScript(), face.GetScriptHandle());
    EXPECT_EQ(core->m_SoundManagers.count(face.m_SoundManager), 1u);
    ASSERT_TRUE(face.GetRoot());
    EXPECT_EQ(face.GetRoot()->GetName(), "Root");
    EXPECT_EQ(Journal(), Lines{});
    EXPECT_TRUE(face.PostCreate("Scp\\Face.scp"));
    EXPECT_EQ(Journal(), (Lines{"FACE:init"}));
    EXPECT_TRUE(face.Reload());
    EXPECT_EQ(face.m_ScriptFile, "Scp\\Face.scp");
    face.Destroy();
    // Destroy must take the sound manager off the core's list again, or the core would keep a
    // pointer to it.
    EXPECT_EQ(core->m_SoundManagers.size(), managers);

    CInterface broken(100, 100);
    EXPECT_FALSE(broken.Create("Scp\\Missing.scp"));
    EXPECT_EQ(Traced("Erreur ( CInterface \\ Create ) : Erreur appel fonction de base !"), 1);
}

TEST_F(InterfaceTest, AFailedPlayDialogLeavesTheDialogueAndShowsTheCursorAgain)
{
    // Id 5 has the sound "voice5" (no such file), id 6 has none.
    const std::vector<u8> table = TextTableBytes({{5, {"x", "voice5"}}});
    ASSERT_TRUE(core->m_TextTable.LoadFromMemory(table.data(), table.size()));
    CInterface face(100, 100);
    ASSERT_TRUE(face.Create(""));
    core->SetInterface(&face);
    struct Case
    {
        int id;
        bool withManager;
        const char* trace;
    };
    // One failure for each thing a line needs: an entry in the text table, a sound manager, and a
    // sound that can be made. Wherever PlayDialog gives up, the interface must be out of the
    // dialogue with the cursor visible.
    const Case cases[] = {
        {6, true, "Error ( CInterface \\ PlayDialog ) : Invalide handle (6) !"},
        {5, false, "Erreur ( CInterface \\ PlayDialog ) : Erreur soundmanager de 5 invalide !"},
        {5, true, "Erreur ( CInterface \\ PlayDialog ) : Erreur création son voice5 pour réplique 5 !"},
    };
    for (const Case& c : cases)
    {
        // Each trace is expected exactly once, so what earlier cases left is removed first.
        ClearTrace();
        const u32 colour = 0xFF000000;
        EXPECT_FALSE(face.PlayDialog("Who", 0, c.id, &colour, c.withManager ? face.m_SoundManager : nullptr));
        EXPECT_EQ(Traced(c.trace), 1) << c.trace;
        EXPECT_FALSE(face.IsInDialog());
        EXPECT_EQ(core->m_CursorState.m_Visible, 1);
    }
    core->SetInterface(nullptr);
}

// Showing choices turns zones and sprites off and the cursor on; hiding them turns both on again
// and ends the dialogue. The cursor is hidden beforehand so that its return can be seen.
TEST_F(InterfaceTest, ChoicesSwitchZonesAndSpritesAndTheCameraTakesTheScreenSize)
{
    CInterface face(1024, 768);
    core->ShowCursor(false);
    EXPECT_TRUE(face.ShowChoices(0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(CZoneItem::ZonesEnabled());
    EXPECT_FALSE(CSpwItem::SpritesEnabled());
    EXPECT_EQ(core->m_CursorState.m_Visible, 1);
    face.m_InDialog = true;
    face.HideChoices();
    EXPECT_FALSE(face.IsInDialog());
    EXPECT_TRUE(CZoneItem::ZonesEnabled());
    EXPECT_TRUE(CSpwItem::SpritesEnabled());

    face.InitCameraProjection(640, 480);
    EXPECT_EQ(face.m_InterfaceWidth, 640);
    const CRect& clip = core->m_InterfaceCamera.clipRect;
    EXPECT_EQ(clip.left, 0);
    // The clip rectangle includes its last pixel, so a width of 640 ends at 639 and a height of
    // 480 at 479.
    EXPECT_EQ(clip.right, 639);
    EXPECT_EQ(clip.bottom, 479);

    EXPECT_TRUE(face.ShowBaseDoc(3, 42));
    EXPECT_TRUE(face.m_BaseDocOpen);
    EXPECT_EQ(face.m_BaseDocId, 42);
    EXPECT_TRUE(face.CloseBaseDoc());
    EXPECT_FALSE(face.m_BaseDocOpen);
}

// ---------------------------------------------------------------- script functions

TEST_F(InterfaceTest, ScriptFunctionsAnswerWithoutAndWithTheirInterface)
{
    // With no interface set, the functions answer -1, or null where they return text, which keeps
    // "no interface" apart from the plain "no" of 0 further down.
    EXPECT_EQ(CInterfaceFunctions::AddInventoryItem("Key"), -1);
    EXPECT_EQ(CInterfaceFunctions::SupInventoryItem("Key"), -1);
    EXPECT_EQ(CInterfaceFunctions::IsItemInInventory("Key"), -1);
    EXPECT_EQ(CInterfaceFunctions::SetDraggedItem("Key"), -1);
    EXPECT_EQ(CInterfaceFunctions::RemDraggedItem(), -1);
    EXPECT_EQ(CInterfaceFunctions::HasDraggedItem(), -1);
    EXPECT_EQ(CInterfaceFunctions::GetDraggedItemName(), nullptr);
    EXPECT_EQ(CInterfaceFunctions::CloseMessageBox(), -1);
    EXPECT_EQ(CInterfaceFunctions::ShowBaseDoc("CARD", 1), -1);
    EXPECT_EQ(CInterfaceFunctions::SendCommandInterface("x", "y"), nullptr);
    CInterfaceFunctions::UndoDrag();

    CInterface face(100, 100);
    core->m_SecondInterface = &face;
    core->SetInterface(&face);
    auto* key = new TestItem("Key");
    core->AddItem(key);
    // Only an item the core knows can be added. "Door" is unknown, while "key" finds "Key" because
    // names ignore case.
    EXPECT_EQ(CInterfaceFunctions::AddInventoryItem("Door"), -1);
    EXPECT_EQ(CInterfaceFunctions::AddInventoryItem("key"), 0);
    EXPECT_EQ(CInterfaceFunctions::IsItemInInventory("KEY"), 1);
    EXPECT_EQ(CInterfaceFunctions::SupInventoryItem("Key"), 0);
    EXPECT_EQ(CInterfaceFunctions::IsItemInInventory("Key"), 0);
    EXPECT_EQ(CInterfaceFunctions::HasDraggedItem(), 0);
    EXPECT_EQ(CInterfaceFunctions::IsDraggedItem("Key"), 0);
    EXPECT_EQ(CInterfaceFunctions::SetDraggedItem("Key"), 0);
    EXPECT_EQ(CInterfaceFunctions::IsDraggedItem("kEY"), 1);
    EXPECT_STREQ(CInterfaceFunctions::GetDraggedItemName(), "Key");
    EXPECT_EQ(CInterfaceFunctions::SetDraggedItem("Nothing"), 0) << "ends the drag";
    EXPECT_EQ(CInterfaceFunctions::HasDraggedItem(), 0);
    EXPECT_EQ(CInterfaceFunctions::ShowBaseDoc("card", 1), -1) << "kinds compare exactly";
    EXPECT_EQ(CInterfaceFunctions::ShowBaseDoc("SUBCHAPTER", 9), 0);
    EXPECT_EQ(face.m_BaseDocKind, 2);
    EXPECT_EQ(CInterfaceFunctions::CloseBaseDoc(), 0);
    EXPECT_EQ(CInterfaceFunctions::CloseMessageBox(), 0);
    EXPECT_EQ(CInterfaceFunctions::SendCommandInterface("ShowSubtitles", "1"), nullptr);
}
} // namespace

namespace
{
// The frame is drawn one pixel outside the widget and only as an outline: 8 and 30 are on it,
// while (20, 20) inside and (31, 31) beyond stay untouched. The mask leaves out the top byte, so
// only the colour is compared.
TEST_F(InterfaceTest, TheDebugFrameOutlinesTheWidgetYellowWhileEnabledAndRedWhenNot)
{
    CWidget widget("W", 0.1f, 0.1f, 0.2f, 0.2f, 0, -1, true, true);
    widget.Draw();
    // (W - 1) x 0.1 - 1 = 8.9 and (W - 1) x 0.3 + 1 = 30.7, truncated.
    EXPECT_EQ(Pixel(BackSurface, 8, 8) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(Pixel(BackSurface, 30, 20) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(Pixel(BackSurface, 20, 20), 0u);
    EXPECT_EQ(Pixel(BackSurface, 31, 31), 0u);
    EXPECT_FALSE(BackSurface.IsLocked());
    widget.SetEnable(false);
    widget.Draw();
    EXPECT_EQ(Pixel(BackSurface, 8, 30) & 0xFFFFFF, 0xFF0000u);
    widget.SetShow(false);
    // Wipes the red frame of the previous draw, as its pixels would otherwise look like a frame
    // drawn for the hidden widget.
    Paint(BackSurface, 0);
    widget.Draw();
    EXPECT_EQ(Pixel(BackSurface, 8, 8), 0u) << "not shown: nothing";
}
} // namespace

#include "ui/InterfaceTestUtil.h"
#include "ui/TextTableBytes.h"

#include "core/CoreSounds.h"
#include "core/CoreTestUtil.h"
#include "core/Level.h"
#include "core/Scene.h"
#include "game/GameWidgets.h"
#include "game/MainInterface.h"
#include "graphics/Frame.h"
#include "graphics/Quaternion.h"
#include "host/Gdi.null.h"
#include "host/System.h"
#include "panorama/SpwItem.h"
#include "panorama/WarpItem.h"
#include "panorama/ZoneItem.h"
#include "script/api/ScriptFunction.h"
#include "ui/TxtItem.h"
#include "core/CoreSounds.h"
#include "game/Dialog.h"
#include "media/OggFixture.h"
#include "ui/FontManager.h"
#include "ui/LinkTextItem.h"
#include "ui/ScreenUnits.h"
#include "platform/Input.h"
#include "platform/KeyTables.h"

#include <algorithm>
#include <map>

#include <cctype>
#include <cmath>
#include <cstdio>

namespace
{
using Lines = std::vector<std::string>;

// A scene whose camera frame the test places.
class LookScene : public TestScene
{
public:
    C3DFrame* GetWarpFrame() override { return &camera; }
    C3DFrame camera;
};

// A core whose module requests go to the journal as "module NAME", with
// the globals the menus read.
class ModuleCore : public CCore
{
public:
    bool RequestModule(const char* name) override
    {
        float inGame = 0.0f;
        float menu = 0.0f;
        CScriptFunction::GetGlobalNumber("bInGame", &inGame);
        CScriptFunction::GetGlobalNumber("nMenu", &menu);
        char line[96];
        std::snprintf(line, sizeof line, "module %s bInGame=%g nMenu=%g", name ? name : "?", inGame, menu);
        JournalLines().push_back(line);
        return true;
    }
};

// The in-game interface on an 800 x 600 screen, its script and a scene
// script journalling their action notifications as "TABLE:action:item".
class MainInterfaceTest : public InterfaceTest
{
protected:
    CCore* NewCore() override { return new ModuleCore(); }
    void SetUp() override
    {
        InterfaceTest::SetUp();
        Screen(800, 600, kPixelFormatX8R8G8B8, 0xFFFFFFFF);
        core->m_ScreenWidth = 800;
        core->m_ScreenHeight = 600;
        core->m_TextureFormat = core->m_ScreenFormat;
        g_Inventory.clear();
        WriteActions("Scp\\Interface.scp", "INTERFACE");
        WriteActions("Scp\\Scene.scp", "SCENE");
        SpriteFile("Spr\\m_jauge_s.spr", 3, 4, 4, 0xFF000000);
        ui = new CMainInterface(1024, 768);
        ASSERT_TRUE(ui->Create("Scp\\Interface.scp"));
        core->SetInterface(ui);
        Journal();
    }
    void TearDown() override
    {
        core->SetInterface(nullptr);
        delete ui;
        CWarpItem::UnlockWarp();
        CWarpItem::LockCamera(0);
        CZoneItem::EnableZones(true);
        CSpwItem::EnableSprites(true);
        InterfaceTest::TearDown();
    }
    void WriteActions(const std::string& file, const std::string& table)
    {
        const std::string text = table + " = {}\nfunction " + table +
                                 ".ActionNotify(i, a, v, w) Note('" + table +
                                 ":' .. a .. ':' .. i .. ':' .. (bInGame or 'nil')) end\n";
        WriteFile(file, std::vector<u8>(text.begin(), text.end()));
    }
    // A scene sprite as the scripts make it, registered as an inventory
    // item, with the description ids id and id + 1.
    CSprItem* Object(const std::string& name, u32 frames = 3, i32 id = 100)
    {
        SpriteFile("spr\\" + name + ".spr", frames, 8, 8, 0xFF100000);
        auto* item = new CSprItem();
        EXPECT_TRUE(item->Create(name.c_str(), ("spr\\" + name + ".spr").c_str(), -1, 0.1f, 0.2f, 1024, 768, 1, 0));
        item->m_Reserved[0] = id;
        item->m_Reserved[1] = id + 1;
        core->AddItem(item);
        ui->AddInventoryItem(item);
        return item;
    }
    std::string SpriteFile(const std::string& name, u32 frames, u32 w, u32 h, u32 colour)
    {
        std::vector<sprite_files::Picture> pictures;
        for (u32 i = 0; i < frames; ++i)
            pictures.push_back(sprite_files::Solid(w, h, colour + i));
        const std::string bytes = sprite_files::Sprite(pictures);
        WriteFile(name, std::vector<u8>(bytes.begin(), bytes.end()));
        return name;
    }
    void WithScene(TestScene* scene)
    {
        SetCurrentDecor(*core, scene);
        scene->m_ScriptHandle = static_cast<i32>(CScriptManager::NewScriptHandle());
        ASSERT_TRUE(core->m_ScriptManager.CreateScript(scene, scene->m_ScriptHandle, "Scp\\Scene.scp"));
    }
    static std::vector<std::string> SlotNames()
    {
        std::vector<std::string> out;
        for (CWidget* slot : g_InventorySlots)
            out.push_back(slot->GetName());
        return out;
    }
    u32 Pixel(i32 x, i32 y) { return DisplayCoreTest::Pixel(BackSurface, x, y); }

    CMainInterface* ui = nullptr;
};

TEST_F(MainInterfaceTest, CreateBuildsTheWidgetTreeInOrderWithItsLayout)
{
    struct Row
    {
        const char* name;
        float x, y, w, h; // design pixels; w < 0: the item's size
        bool shown, enabled;
    };
    const Row rows[] = {
        {"Inventory", 0, 610 + 170, 1024, 147, false, false}, {"Zooms", 80, 867, -1, -1, false, true},
        {"Encyclopedia", 5, 793, -1, -1, false, true},        {"Menu", 5, 867, -1, -1, false, true},
        {"Goals", 80, 793, -1, -1, false, true},           {"InHand", 18, 15, 128, 128, false, false},
        {"Taken", 18, 15, 128, 128, false, false},         {"voidinv(0)", 194, 680 + 170, 64, 64, false, true},
        {"voidinv(1)", 277, 850, 64, 64, false, true},     {"voidinv(2)", 360, 850, 64, 64, false, true},
        {"voidinv(3)", 443, 850, 64, 64, false, true},     {"voidinv(4)", 526, 850, 64, 64, false, true},
        {"voidinv(5)", 609, 850, 64, 64, false, true},     {"voidinv(6)", 692, 850, 64, 64, false, true},
        {"voidinv(7)", 775, 850, 64, 64, false, true},     {"voidinv(8)", 858, 850, 64, 64, false, true},
        {"voidinv(9)", 941, 850, 64, 64, false, true},     {"InvLeft", 184, 639 + 170, 40, 28, false, true},
        {"InvRight", 225, 809, 39, 28, false, true},       {"ZoomGfx", 0, 0, 1024, 550, false, false},
        {"ZoomTxt", 0, 550, 1024, 70, false, false},       {"Dialogue1", 0, 609, 1024, 160, false, false},
        {"Dialogue3", 0, 609, 1024, 160, false, false},    {"TextPopup", 0, 600, 1024, 170, false, false},
        {"Light", 0, 220 + 170, -1, -1, false, false},     {"Palette", 9, 534, 383, 226, false, false},
        {"PalettePigmentR", 262, 583, 64, 67, false, false}, {"PalettePigmentN", 200, 686, 72, 38, false, false},
        {"PalettePigmentJ", 259, 642, 66, 49, false, false}, {"PaletteTampon", 182, 576, 56, 75, false, false},
        {"PalettePinceau", 56, 544, 76, 168, false, false},  {"PaletteSarbacane", 134, 627, 41, 88, false, false},
        {"PaletteCrayon", 126, 545, 41, 60, false, false},   {"PaletteJauge", 540, 10, 475, 64, false, false},
        {"PropulseurJauge", 540, 10, 475, 64, false, false}, {"NucleusJauge", 540, 10, 475, 64, false, false},
        {"BoutonWarpQuitter", 900, 700, 46, 42, false, false}, {"BlinkEncyclo", 944, 10, -1, -1, false, false},
        {"BlinkGoals", 944, 10, -1, -1, false, false},
    };
    const auto& children = ui->GetRoot()->m_Children;
    ASSERT_EQ(children.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& row = rows[i];
        const CWidget* w = children[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(w->GetName(), row.name);
        EXPECT_NEAR(w->m_X, row.x / 1024, 1e-5);
        EXPECT_NEAR(w->m_Y, row.y / 768, 1e-5);
        if (row.w >= 0)
        {
            EXPECT_NEAR(w->m_W, row.w / 1024, 1e-5);
            EXPECT_NEAR(w->m_H, row.h / 768, 1e-5);
        }
        EXPECT_EQ(w->m_Shown, row.shown);
        EXPECT_EQ(w->m_Enabled, row.enabled);
    }
    EXPECT_EQ(ui->m_nBarState, 2);
    EXPECT_FLOAT_EQ(ui->m_fBarOffset, 170.0f);
    EXPECT_EQ(ui->m_nTextMode, 0);
    EXPECT_EQ(ui->m_pCurrentTextWidget, ui->m_pDialogWidget);
    // The arrows keep the goals button's item name.
    EXPECT_EQ(ui->m_pInvLeftWidget->GetItem()->GetName(), "SPR_Goals");
    // Periods: the light animates and loops, the reminders stand still.
    auto* light = static_cast<CSprItem*>(ui->m_pLightWidget->GetItem());
    EXPECT_EQ(light->m_Period, 66);
    EXPECT_TRUE(light->m_Animate && light->m_Loop);
    auto* blink = static_cast<CSprItem*>(ui->m_pBlinkGoalsWidget->GetItem());
    EXPECT_FALSE(blink->m_Animate || blink->m_Loop);
    // Notify targets carry the interface's address.
    EXPECT_EQ(ui->m_pMenuWidget->GetItem()->m_Owner, reinterpret_cast<std::uintptr_t>(ui));
    EXPECT_EQ(ui->m_pMenuWidget->GetItem()->m_Script, ui->GetScriptHandle());
    EXPECT_EQ(ui->m_pPopupWidget->GetItem()->m_Notify, 0);
    EXPECT_FALSE(ui->m_pPropulseurJaugeWidget->GetItem()->m_Visible);
}

TEST_F(MainInterfaceTest, TheBarSlidesInAndOutAtAThirdOfAPixelPerMillisecond)
{
    auto barY = [&] { return ui->m_pInventoryWidget->m_Y * 768.0f - 610.0f; };
    ui->m_nBarState = 4;
    ui->UpdateBar(1000);
    EXPECT_EQ(ui->m_nBarState, 8);
    EXPECT_TRUE(ui->m_pInventoryWidget->m_Shown);
    EXPECT_TRUE(g_InventorySlots[0]->m_Shown);
    EXPECT_TRUE(ui->m_bSceneLocked);
    ui->UpdateBar(1250);
    EXPECT_NEAR(ui->m_fBarOffset, 85.0f, 1e-3);
    EXPECT_NEAR(barY(), 85.0f, 1e-2);
    EXPECT_NEAR(g_InventorySlots[3]->m_Y, 85.0f / 768 + 0.8854167f, 1e-5);
    ui->UpdateBar(1501);
    EXPECT_EQ(ui->m_nBarState, 16);
    EXPECT_FLOAT_EQ(ui->m_fBarOffset, 0.0f);
    ui->UpdateBar(1502);
    EXPECT_EQ(ui->m_nBarState, 1);

    ui->m_nBarState = 32;
    ui->UpdateBar(2000);
    ui->UpdateBar(2250);
    EXPECT_NEAR(ui->m_fBarOffset, 85.0f, 1e-3);
    ui->UpdateBar(2501);
    EXPECT_EQ(ui->m_nBarState, 128);
    core->m_FocusReset = 0;
    ui->UpdateBar(2502);
    EXPECT_EQ(ui->m_nBarState, 2);
    EXPECT_FLOAT_EQ(ui->m_fBarOffset, 170.0f);
    EXPECT_FALSE(ui->m_pInventoryWidget->m_Shown);
    EXPECT_FALSE(g_InventorySlots[9]->m_Shown);
    EXPECT_FALSE(ui->m_bSceneLocked);
    EXPECT_EQ(core->m_FocusReset, 1);
}

TEST_F(MainInterfaceTest, SlotsFollowTheListAndScroll)
{
    for (int i = 0; i < 12; ++i)
        ui->AddToInventory(("Obj" + std::to_string(i)).c_str(), i), Object("Obj" + std::to_string(i), 3, 100 + i);
    ui->RefreshInventorySlots();
    EXPECT_EQ(g_InventorySlots[0]->GetName(), "objinv(Obj0 0)");
    EXPECT_EQ(g_InventorySlots[9]->GetName(), "objinv(Obj9 9)");
    auto* clone = static_cast<CSprItem*>(g_InventorySlots[2]->GetItem());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->m_CurrentFrame, 1);
    EXPECT_EQ(g_InventorySlots[2]->m_TextId, 102);
    ui->ScrollInventoryRight();
    ui->RefreshInventorySlots();
    EXPECT_EQ(g_InventorySlots[0]->GetName(), "objinv(Obj1 0)");
    EXPECT_EQ(g_InventorySlots[9]->GetName(), "objinv(Obj10 9)");
    ui->ScrollInventoryRight();
    ui->ScrollInventoryRight();
    EXPECT_EQ(ui->m_nFirstSlot, 2);
    ui->ScrollInventoryLeft();
    ui->ScrollInventoryLeft();
    ui->ScrollInventoryLeft();
    EXPECT_EQ(ui->m_nFirstSlot, 0);

    // An empty entry and a name without scene sprite.
    g_Inventory[3].name.clear();
    g_Inventory[4].name = "Ghost";
    ui->RefreshInventorySlots();
    EXPECT_EQ(g_InventorySlots[3]->GetName(), "voidinv(3)");
    EXPECT_EQ(g_InventorySlots[3]->GetItem(), nullptr);
    EXPECT_EQ(g_InventorySlots[4]->GetName(), "objinv(Ghost 4)");
    EXPECT_EQ(g_InventorySlots[4]->GetItem(), nullptr);
    EXPECT_EQ(g_InventorySlots[4]->m_TextId, -1);
    ui->ClickInventorySlot(g_InventorySlots[4]);
    EXPECT_EQ(g_pInHandItem, nullptr);
    EXPECT_EQ(g_Inventory[4].name, "Ghost");
}

TEST_F(MainInterfaceTest, InventoryNamesAndTheRegisteredItems)
{
    ui->AddToInventory("BranchesAllumees", 3);
    ui->AddToInventory("LongueBrancheAllumee", 3);
    ui->AddToInventory("brancheSallumees", 3);
    ASSERT_EQ(g_Inventory.size(), 3u);
    EXPECT_EQ(g_Inventory[0].name, "Branches");
    EXPECT_EQ(g_Inventory[1].name, "LongueBranche");
    EXPECT_EQ(g_Inventory[2].name, "brancheSallumees");
    EXPECT_FALSE(ui->AddInventoryItem(nullptr));
    // No capacity limit and no refusal of a listed name.
    CSprItem* item = Object("Key");
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(ui->AddInventoryItem(item));
    EXPECT_EQ(ui->IsItemInInventory("Key"), nullptr);
    ui->AddToInventory("Key", -1);
    EXPECT_EQ(ui->IsItemInInventory("Key"), item);
    ui->ClickInventorySlot(g_InventorySlots[3]); // the slots are refreshed first
    ui->RefreshInventorySlots();
    ui->ClickInventorySlot(g_InventorySlots[3]);
    ASSERT_NE(g_pInHandItem, nullptr);
    EXPECT_EQ(ui->FindInventoryEntry("Key"), -1);
    EXPECT_EQ(ui->IsItemInInventory("Key"), item);
}

TEST_F(MainInterfaceTest, TakingUndoingAndPuttingDownInSlotSevenOfThree)
{
    LookScene* scene = new LookScene();
    WithScene(scene);
    for (const char* name : {"A", "B", "C", "D"})
        Object(name), ui->AddToInventory(name, 5);
    ui->m_nBarState = 1;
    ui->RefreshInventorySlots();
    ui->ClickInventorySlot(g_InventorySlots[1]);
    ASSERT_NE(g_pInHandItem, nullptr);
    EXPECT_EQ(g_InHandEntry.name, "B");
    EXPECT_EQ(g_pInHandItem->m_RefWidth, 800);
    EXPECT_EQ(ui->GetDraggedItem(), g_pInHandItem);
    EXPECT_EQ(ui->m_pInHandWidget->GetItem(), g_pInHandItem);
    EXPECT_TRUE(ui->m_pInHandWidget->m_Shown);
    EXPECT_EQ(ui->m_nBarState, 32);
    ASSERT_EQ(g_Inventory.size(), 3u);
    // A full hand takes nothing more.
    ui->RefreshInventorySlots();
    ui->ClickInventorySlot(g_InventorySlots[0]);
    EXPECT_EQ(g_Inventory.size(), 3u);

    // The dragged widget gone (as RemDraggedItem does), down in slot 7.
    ui->SetDraggedItem(nullptr);
    ui->ClickEmptySlot(g_InventorySlots[7]);
    ASSERT_EQ(g_Inventory.size(), 8u);
    EXPECT_EQ(g_Inventory[7].name, "B");
    EXPECT_EQ(g_Inventory[7].value, 5);
    for (std::size_t k = 3; k < 7; ++k)
        EXPECT_TRUE(g_Inventory[k].name.empty() && g_Inventory[k].value == -1);
    EXPECT_EQ(g_InventorySlots[7]->GetName(), "objinv(B 7)");
    EXPECT_EQ(g_pInHandItem, nullptr);
    ui->ClickEmptySlot(g_InventorySlots[8]); // nothing in hand
    EXPECT_EQ(g_Inventory.size(), 8u);

    // Taken again and undone: back at the end with -1 and a new time.
    host.system.milliseconds = 777;
    ui->RefreshInventorySlots();
    ui->ClickInventorySlot(g_InventorySlots[0]);
    Journal();
    ui->UndoDrag();
    EXPECT_EQ(g_Inventory.back().name, "A");
    EXPECT_EQ(g_Inventory.back().value, -1);
    EXPECT_EQ(g_Inventory.back().addTime, 777u);
    EXPECT_EQ(g_pInHandItem, nullptr);
    EXPECT_EQ(ui->GetDraggedItem(), nullptr);
    ui->UndoDrag();
    EXPECT_EQ(Journal(), (Lines{"SCENE:UndoDrag:A:nil", "SCENE:UndoDrag::nil"}));
}

TEST_F(MainInterfaceTest, LinkingAnItemAndTakingWhileLinked)
{
    LookScene* scene = new LookScene();
    WithScene(scene);
    CSprItem* lever = Object("Lever", 5);
    Object("A");
    ui->AddToInventory("A", 1);
    ui->LinkItemToCursor("Lever", "--", "Door", false);
    ASSERT_NE(g_pLinkedItem, nullptr);
    EXPECT_EQ(g_pLinkedItem->GetName(), "Lever");
    EXPECT_EQ(ui->GetDraggedItem(), g_pLinkedItem);
    EXPECT_EQ(ui->m_nCursor, 15);
    ASSERT_NE(core->m_MouseLinkItem, nullptr);
    EXPECT_EQ(core->m_MouseLinkItem->GetName(), "MouseLink");
    EXPECT_EQ(static_cast<CSprItem*>(core->m_MouseLinkItem)->m_CurrentFrame, 3);
    EXPECT_FLOAT_EQ(core->m_MouseLinkOffsetX, 0.0f);
    EXPECT_TRUE(g_LinkSource.empty() && g_LinkTarget.empty());
    EXPECT_EQ(ui->m_pInHandWidget->GetItem(), nullptr);

    // The linked copies outlive their source.
    core->DestroyItem(lever);
    core->m_MouseLinkItem->OnPaint();
    ui->Draw();

    // Taking from the inventory gives the link back first.
    ui->m_pInHandWidget->SetItem(nullptr);
    ui->RefreshInventorySlots();
    Journal();
    ui->SetDraggedItem(nullptr); // a click only reaches a slot without a drag
    ui->ClickInventorySlot(g_InventorySlots[0]);
    EXPECT_EQ(Journal(), (Lines{"SCENE:UndoDrag:Lever:nil"}));
    EXPECT_EQ(g_pLinkedItem, nullptr);
    EXPECT_EQ(core->m_MouseLinkItem, nullptr);
    EXPECT_EQ(g_InHandEntry.name, "A");

    // Linking while an object is in hand gives the object back; a missing
    // item links nothing.
    ui->LinkItemToCursor("Nothing", "Src", "Tgt", false);
    EXPECT_EQ(g_pInHandItem, nullptr);
    EXPECT_EQ(g_Inventory.back().name, "A");
    EXPECT_EQ(g_pLinkedItem, nullptr);
}

// Taking an object while an item is linked gives the link back first, and
// the scene hears "UndoDrag": its handler may change the inventory or fill
// the hand before the object is taken. The object is taken from its slot,
// or by the interface's command that names it.
struct TakenAfterUndoDrag
{
    const char* name;
    const char* removed;           // what the handler takes out of the inventory (none: nothing)
    const char* inHand;            // what the hand holds then
    std::vector<std::string> left; // the inventory after
    const char* filled = nullptr;  // what the handler takes into the hand (none: nothing)
    const char* command = nullptr; // the interface's command that takes B (none: a click on its slot)
};

class TakingWhileLinked : public MainInterfaceTest, public ::testing::WithParamInterface<TakenAfterUndoDrag>
{
};

TEST_P(TakingWhileLinked, TheObjectIsLookedUpAgainAfterTheScenesHandler)
{
    const TakenAfterUndoDrag& c = GetParam();
    const std::string text =
        std::string("SCENE = {}\n"
                    "function SCENE.ActionNotify(i, a, v, w)\n"
                    "  Note('SCENE:' .. a .. ':' .. i)\n"
                    "  if a == 'UndoDrag' and removed then SendCommandInterface('RemItemFromInventory', "
                    "removed) end\n"
                    "  if a == 'UndoDrag' and i == 'Lever' and filled then "
                    "SendCommandInterface('SetObjInvInHand', filled) end\n"
                    "end\n");
    WriteFile("Scp\\Scene.scp", std::vector<u8>(text.begin(), text.end()));
    WithScene(new LookScene());
    for (const auto& [global, value] : {std::pair{"removed", c.removed}, {"filled", c.filled}})
    {
        if (value)
        {
            lua_pushstring(core->m_ScriptManager.m_LuaState, value);
            lua_setglobal(core->m_ScriptManager.m_LuaState, global);
        }
    }
    Object("Lever", 5);
    Object("A");
    Object("B");
    ui->AddToInventory("A", 1);
    ui->AddToInventory("B", 1);
    ui->LinkItemToCursor("Lever", "--", "Door", false);
    ui->RefreshInventorySlots();
    ui->SetDraggedItem(nullptr); // a click only reaches a slot without a drag
    Journal();
    if (c.command)
        ui->ExecuteCommand(c.command, "B");
    else
        ui->ClickInventorySlot(g_InventorySlots[1]); // B
    // The handler's own take gives back what the hand holds (nothing) first.
    Lines heard{"SCENE:UndoDrag:Lever"};
    if (c.filled)
        heard.push_back("SCENE:UndoDrag:");
    EXPECT_EQ(Journal(), heard);
    EXPECT_EQ(g_pLinkedItem, nullptr);
    EXPECT_EQ(g_InHandEntry.name, c.inHand);
    ASSERT_EQ(g_pInHandItem != nullptr, *c.inHand != 0);
    if (g_pInHandItem)
    {
        EXPECT_EQ(g_pInHandItem->GetName(), c.inHand) << "the sprite in hand is the entry's";
    }
    EXPECT_EQ(ui->GetDraggedItem(), g_pInHandItem);
    std::vector<std::string> left;
    for (const CInventoryEntry& entry : g_Inventory)
        left.push_back(entry.name);
    EXPECT_EQ(left, c.left);
}

INSTANTIATE_TEST_SUITE_P(
    MainInterface, TakingWhileLinked,
    ::testing::Values(TakenAfterUndoDrag{"NothingTakenOut", nullptr, "B", {"A"}},
                      TakenAfterUndoDrag{"AnEarlierObjectTakenOut", "A", "B", {}},
                      TakenAfterUndoDrag{"TheObjectItselfTakenOut", "B", "", {"A"}},
                      TakenAfterUndoDrag{"TheHandFilledByTheHandler", nullptr, "A", {"B"}, "A"},
                      TakenAfterUndoDrag{"TheHandFilledBeforeSetObjInHand", nullptr, "A", {"B"}, "A",
                                         "SetObjInHand"},
                      TakenAfterUndoDrag{"TheHandFilledBeforeSetObjInvInHand", nullptr, "A", {"B"}, "A",
                                         "SetObjInvInHand"},
                      TakenAfterUndoDrag{"NewObjectTaken", nullptr, "B", {"A", "B"}, nullptr, "SetObjInHand"},
                      TakenAfterUndoDrag{"InventoryObjectTaken", nullptr, "B", {"A"}, nullptr, "SetObjInvInHand"}),
    [](const ::testing::TestParamInfo<TakenAfterUndoDrag>& info) { return std::string(info.param.name); });

// Linking while an object is in hand gives the object back first; the
// scene's handler of that "UndoDrag" takes another object into the hand:
// it stays there, and nothing is linked over it.
TEST_F(MainInterfaceTest, LinkingAfterAnUndoDragThatFillsTheHandLinksNothing)
{
    const std::string text = "SCENE = {}\n"
                             "function SCENE.ActionNotify(i, a, v, w)\n"
                             "  Note('SCENE:' .. a .. ':' .. i)\n"
                             "  if a == 'UndoDrag' and i == 'A' then SendCommandInterface('SetObjInvInHand', 'B') end\n"
                             "end\n";
    WriteFile("Scp\\Scene.scp", std::vector<u8>(text.begin(), text.end()));
    WithScene(new LookScene());
    Object("Lever", 5);
    Object("A");
    Object("B");
    ui->AddToInventory("A", 1);
    ui->AddToInventory("B", 1);
    ui->TakeInventoryObject("A");
    ASSERT_EQ(g_InHandEntry.name, "A");
    Journal();
    ui->ExecuteCommand("LinkItemToCursor", "-- Door Lever");
    EXPECT_EQ(Journal(), (Lines{"SCENE:UndoDrag:A", "SCENE:UndoDrag:"}));
    EXPECT_EQ(g_pLinkedItem, nullptr);
    EXPECT_EQ(core->m_MouseLinkItem, nullptr);
    EXPECT_EQ(g_InHandEntry.name, "B");
    ASSERT_NE(g_pInHandItem, nullptr);
    EXPECT_EQ(g_pInHandItem->GetName(), "B");
    EXPECT_EQ(ui->GetDraggedItem(), g_pInHandItem);
    ASSERT_EQ(g_Inventory.size(), 1u);
    EXPECT_EQ(g_Inventory[0].name, "A");
}

TEST_F(MainInterfaceTest, LeavingTheDraggedItemAndTheDisplayRecreation)
{
    Object("Torche");
    Object("Stone");
    ui->AddToInventory("Stone", 1);
    ui->AddToInventory("Torche", 1);
    ui->DisplayLight(1);
    ui->m_nBarState = 1;
    ui->RefreshInventorySlots();
    ui->ClickInventorySlot(g_InventorySlots[1]);
    // The torch taken while the light shows keeps the bar open.
    EXPECT_EQ(ui->m_nBarState, 1);
    ui->m_pLightWidget->SetEnable(true);
    Journal();
    ui->DropOnLight();
    EXPECT_EQ(g_pInHandItem, nullptr);
    EXPECT_EQ(ui->FindInventoryEntry("Torche"), -1);
    EXPECT_EQ(ui->m_nBarState, 32);
    EXPECT_EQ(Journal(), (Lines{"INTERFACE:ResetLight:Interface:nil"}));

    // Another object on the light: nothing.
    ui->m_nBarState = 1;
    ui->RefreshInventorySlots();
    ui->ClickInventorySlot(g_InventorySlots[0]);
    ui->DropOnLight();
    EXPECT_NE(g_pInHandItem, nullptr);

    // A display re-creation first gives the object back.
    ui->PreRefresh();
    EXPECT_EQ(g_pInHandItem, nullptr);
    EXPECT_EQ(ui->FindInventoryEntry("Stone"), 0);
    ui->Refresh();
}

TEST_F(MainInterfaceTest, TorchLevelsPickTheirFramesAndLevelOneBurnsOut)
{
    delete ui->m_pLightWidget->GetItem();
    SpriteFile("Spr\\torch.spr", 135, 2, 2, 0xFF000000);
    auto* light = new CSprItem();
    ASSERT_TRUE(light->Create("SPR_Light", "Spr\\torch.spr", 66, 0, 0, 1024, 768, 1, 0));
    ui->m_pLightWidget->SetItem(light);
    ui->DisplayLight(1);
    EXPECT_TRUE(ui->m_pLightWidget->m_Shown);

    struct Case
    {
        i32 level, first, last;
        bool running;
    };
    for (const Case& c : {Case{9, 0, 14, true}, Case{2, 105, 119, true}, Case{0, 134, 134, false},
                          Case{12, 134, 134, true}, Case{-3, 134, 134, true}})
    {
        SCOPED_TRACE(c.level);
        ui->SetLightLevel(c.level);
        EXPECT_EQ(ui->m_nLightFirstFrame, c.first);
        EXPECT_EQ(ui->m_nLightLastFrame, c.last);
        EXPECT_EQ(light->m_CurrentFrame, c.first);
        EXPECT_EQ(light->m_Animate != 0, c.running);
        light->m_CurrentFrame = 3; // the sprite moved on by itself
        ui->UpdateLight();
        EXPECT_EQ(light->m_CurrentFrame, c.level == 9 ? 3 : c.first);
        EXPECT_EQ(ui->m_nLightLevel, c.level);
    }

    ui->SetLightLevel(1);
    EXPECT_EQ(light->m_CurrentFrame, 120);
    light->m_CurrentFrame = 130;
    ui->UpdateLight();
    EXPECT_EQ(ui->m_nLightLevel, 1);
    light->m_CurrentFrame = 0; // wrapped past 134
    ui->UpdateLight();
    EXPECT_EQ(ui->m_nLightLevel, 0);
    EXPECT_EQ(light->m_CurrentFrame, 134);
    EXPECT_FALSE(light->m_Animate || light->m_Loop);

    // Hidden: the level stays, the sprite stops.
    ui->DisplayLight(0);
    ui->UpdateLight();
    EXPECT_FALSE(ui->m_pLightWidget->m_Shown);
    EXPECT_EQ(ui->m_nLightLevel, 0);

    // Fewer frames than the table names: those frames are not applied.
    SpriteFile("Spr\\short.spr", 100, 2, 2, 0xFF000000);
    ASSERT_TRUE(light->Create("SPR_Light", "Spr\\short.spr", 66, 0, 0, 1024, 768, 1, 0));
    light->m_CurrentFrame = 7;
    ui->SetLightLevel(2);
    EXPECT_EQ(light->m_CurrentFrame, 7);
}

TEST_F(MainInterfaceTest, LookAtTurnsTheCameraTowardsTheItem)
{
    LookScene* scene = new LookScene();
    const C3DVector eye(1.0f, 2.0f, 3.0f);
    scene->camera.SetPosition(GetRootFrame(), &eye);
    auto* statue = new CSpwItem();
    statue->m_Name = "Statue";
    const C3DVector at(4.0f, 2.0f, 7.0f);
    statue->m_Frame.SetPosition(GetRootFrame(), &at);
    scene->m_SpriteWorlds.push_back(statue);
    WithScene(scene);

    ui->LookAt("Nobody", true);
    EXPECT_FLOAT_EQ(ui->m_View.fieldOfView, 0.0f);

    ui->LookAt("Statue", false);
    // Direction (3, 0, 4): a turn about y by atan2(3, 4), about the up axis
    // (0, -1, 0) the engine's frames use.
    CQuaternion expected;
    const C3DVector direction(3.0f, 0.0f, 4.0f);
    const C3DVector up(0.0f, -1.0f, 0.0f);
    expected.SetFromDirection(&direction, &up);
    EXPECT_NEAR(ui->m_View.rotation.x, expected.x, 1e-5);
    EXPECT_NEAR(ui->m_View.rotation.y, expected.y, 1e-5);
    EXPECT_NEAR(ui->m_View.rotation.z, expected.z, 1e-5);
    EXPECT_NEAR(ui->m_View.rotation.w, expected.w, 1e-5);
    EXPECT_NEAR(ui->m_View.position.x, 1.0f, 1e-5);
    EXPECT_NEAR(ui->m_View.position.z, 3.0f, 1e-5);
    EXPECT_NEAR(ui->m_View.fieldOfView, 3.14159265f * 76 / 180, 1e-6);
    // By hand: the turn about y whose cosine is 4/5, so cos(half) =
    // sqrt(0.9) and sin(half) = sqrt(0.1), the sign of y as up is (0, -1, 0).
    EXPECT_NEAR(ui->m_View.rotation.x, 0.0f, 1e-6);
    EXPECT_NEAR(ui->m_View.rotation.y, std::sqrt(0.1f), 1e-6);
    EXPECT_NEAR(ui->m_View.rotation.z, 0.0f, 1e-6);
    EXPECT_NEAR(ui->m_View.rotation.w, std::sqrt(0.9f), 1e-6);
    scene->m_SpriteWorlds.clear();
    delete statue;
}

TEST_F(MainInterfaceTest, ZoomsMenusAndTextMode)
{
    LookScene* scene = new LookScene();
    WithScene(scene);
    std::map<u32, TextTableEntry> entries;
    entries[100].text = "Shell";
    entries[101].text = "Found on the beach";
    entries[7].text = "Pebble";
    const std::vector<u8> table = TextTableBytes(entries);
    ASSERT_TRUE(core->m_TextTable.LoadFromMemory(table.data(), table.size(), "t.str"));
    Object("Shell", 4, 100);
    CSprItem* pebble = Object("Pebble", 2, 7);
    pebble->m_Reserved[1] = 7;
    ui->AddToInventory("Shell", 1);
    ui->RefreshInventorySlots();
    ui->ClickInventorySlot(g_InventorySlots[0]);
    ui->OpenZooms();
    // The object in hand went back first.
    EXPECT_EQ(g_pInHandItem, nullptr);
    EXPECT_TRUE(ui->m_bZoomOpen && ui->m_bSceneLocked);
    EXPECT_EQ(ui->m_nCursor, 13);
    ui->ZoomItem("Shell");
    auto* zoomed = static_cast<CSprItem*>(ui->m_pZoomGfxWidget->GetItem());
    ASSERT_NE(zoomed, nullptr);
    EXPECT_EQ(zoomed->GetName(), "ZoomItem");
    EXPECT_EQ(zoomed->m_CurrentFrame, 2);
    auto* caption = static_cast<CTxtItem*>(ui->m_pZoomTxtWidget->GetItem());
    EXPECT_STREQ(caption->GetText(), "Shell\r\nFound on the beach");
    ui->ZoomItem("Pebble");
    EXPECT_STREQ(caption->GetText(), "Pebble");
    ui->ZoomItem("Missing");
    EXPECT_EQ(ui->m_pZoomGfxWidget->GetItem(), nullptr);

    // The zoom shades the whole screen.
    ui->Draw();
    EXPECT_NE(Pixel(400, 10), 0xFFFFFFFFu);

    // The menus: undo, the bar out, the globals, in that order.
    ui->m_nBarState = 1;
    ui->m_fBarOffset = 0;
    Journal();
    ui->OpenMenus();
    EXPECT_EQ(Journal(), (Lines{"SCENE:UndoDrag::nil", "module Menus bInGame=1 nMenu=2"}));
    EXPECT_FALSE(ui->m_bZoomOpen || ui->m_bSceneLocked);
    EXPECT_EQ(ui->m_nBarState, 32);
    EXPECT_EQ(ui->m_nCursor, 8);
    float value = 0;
    CScriptFunction::GetGlobalNumber("bInGame", &value);
    EXPECT_EQ(value, 1.0f);
    CScriptFunction::GetGlobalNumber("nMenu", &value);
    EXPECT_EQ(value, 2.0f);

    // Text mode: the same mode changes nothing, the timed text included.
    ui->m_nTextStartTime = 5;
    ui->SetTextMode(0);
    EXPECT_EQ(ui->m_nTextStartTime, 5u);
    ui->m_bDialogShown = 1;
    ui->SetTextMode(1);
    EXPECT_EQ(ui->m_pCurrentTextWidget, ui->m_pChoiceWidget);
    EXPECT_TRUE(ui->m_pChoiceWidget->m_Shown);
    EXPECT_FALSE(ui->m_pDialogWidget->m_Shown);
    EXPECT_EQ(ui->m_nTextStartTime, 0xFFFFFFFFu);

    // A blink plays once from frame 0; off hides it.
    ui->BlinkGoals(true);
    EXPECT_TRUE(ui->m_bGoalsLit && ui->m_pBlinkGoalsWidget->m_Shown);
    ui->BlinkGoals(false);
    EXPECT_FALSE(ui->m_pBlinkGoalsWidget->m_Shown);
    Journal();
    ui->OpenJournal();
    EXPECT_FALSE(ui->m_bGoalsLit);
    ui->BlinkEncyclo(true);
    EXPECT_TRUE(ui->m_bEncyclopediaLit);
    ui->OpenBaseDoc();
    EXPECT_FALSE(ui->m_bEncyclopediaLit);
    ui->SoundEvent("Gong", 4);
    EXPECT_EQ(Journal(), (Lines{"module Journal bInGame=1 nMenu=2", "module BaseDoc bInGame=1 nMenu=2",
                                "INTERFACE:SoundEvent:Gong:1"}));

    ui->OpenPalette();
    EXPECT_TRUE(ui->m_pPaletteWidget->m_Shown && ui->m_pTamponWidget->m_Enabled);
    ui->ClosePalette();
    EXPECT_FALSE(ui->m_pPaletteJaugeWidget->m_Shown || ui->m_bPaletteOpen);
}

TEST_F(MainInterfaceTest, ThePopupBandIsShadedInScreenPixels)
{
    ui->m_bPopupShown = 1;
    ui->Draw();
    // y from round(600 x 600 / 768) = 469.
    EXPECT_EQ(Pixel(400, 468), 0xFFFFFFFFu);
    EXPECT_NE(Pixel(400, 469), 0xFFFFFFFFu);
    EXPECT_NE(Pixel(799, 599), 0xFFFFFFFFu);
}

// The restart's reload empties the hand and makes the slots again. The
// inventory, which the restart's first half emptied (CGameApp::OnReset) and
// a script may have filled since (a load, a new game), is kept, its items
// found again by name.
TEST_F(MainInterfaceTest, TheReloadEmptiesTheHandAndKeepsTheInventoryGivenSince)
{
    Object("A");
    Object("B");
    ui->AddToInventory("A", 1);
    ui->RefreshInventorySlots();
    ui->ClickInventorySlot(g_InventorySlots[0]);
    ui->AddToInventory("B", 2);
    ASSERT_TRUE(ui->Reload());
    EXPECT_EQ(g_pInHandItem, nullptr);
    EXPECT_TRUE(g_InHandEntry.name.empty());
    ASSERT_EQ(g_Inventory.size(), 1u);
    EXPECT_EQ(g_Inventory[0].name, "B");
    EXPECT_EQ(g_Inventory[0].value, 2);
    ASSERT_EQ(ui->m_Inventory.size(), 2u);
    EXPECT_EQ(ui->m_Inventory[0]->GetName(), "A");
    EXPECT_EQ(ui->m_Inventory[1]->GetName(), "B");
    EXPECT_NE(ui->IsItemInInventory("B"), nullptr);
    EXPECT_EQ(g_InventorySlots.size(), 10u);
}

// What the new interface's script gives the inventory as it starts (its
// Initialize adds an object, or loads a game, which replaces the inventory)
// is laid over what the inventory held, and stays: the reload wrote the
// inventory it held before back over it.
TEST_F(MainInterfaceTest, WhatTheReloadedScriptsInitializeGivesStays)
{
    Object("A");
    Object("C");
    const std::string script = "INTERFACE = {}\n"
                               "function INTERFACE.Initialize() "
                               "SendCommandInterface('AddItemToInventoryNoDisplay', 'C') return 1 end\n";
    WriteFile("Scp\\Interface.scp", std::vector<u8>(script.begin(), script.end()));
    ui->AddToInventory("A", 1);
    ASSERT_TRUE(ui->Reload());
    std::vector<std::string> names;
    for (const CInventoryEntry& entry : g_Inventory)
        names.push_back(entry.name);
    EXPECT_EQ(names, (Lines{"A", "C"}));
    EXPECT_NE(ui->IsItemInInventory("C"), nullptr);
}

// ---------------------------------------------------------------- the dialogue band

// A text item holds an empty text as one space.
constexpr const char* kEmpty = " ";

// A key of the engine's codes down or up, as the input state holds it.
void SetKey(u32 code, bool down)
{
    KeyState[KeyCodeToNative[code] & 0xFF] = down ? 1 : 0;
}

// The band's texts: the voices' table, the voices' files and the game's
// dialogue emptied around each case.
class MainInterfaceBandTest : public MainInterfaceTest
{
protected:
    void SetUp() override
    {
        MainInterfaceTest::SetUp();
        core->m_SecondInterface = ui;
        g_Dialog.Reset();
        g_Dialog.ResetSubjectsTold();
        std::map<u32, TextTableEntry> entries;
        entries[5] = {"Look", ""};
        entries[6] = {"out", ""};
        entries[7] = {"Hi", "BLABLA.WAV"};
        entries[8] = {"Yo", "blabla.wav"};
        entries[9] = {"Ann speaks", "ann"};
        entries[10] = {"Lost", "lost"};
        entries[11] = {"Mute", ""};
        for (u32 id = 20; id <= 24; ++id)
            entries[id] = {"S" + std::to_string(id), ""};
        const std::vector<u8> table = TextTableBytes(entries);
        ASSERT_TRUE(core->m_TextTable.LoadFromMemory(table.data(), table.size(), "t.str"));
    }
    void TearDown() override
    {
        g_Dialog.Reset();
        g_Dialog.ResetSubjectsTold();
        MainInterfaceTest::TearDown();
    }
    void WriteVoices()
    {
        const std::string tone = CoreSounds::Tone();
        WriteFile("wav\\Blabla.wav", std::vector<u8>(tone.begin(), tone.end()));
        const std::string ogg = EncodeOgg(2205, 22050, 1);
        WriteFile("OGG\\blabla.wav.ogg", std::vector<u8>(ogg.begin(), ogg.end()));
        WriteFile("OGG\\ann.ogg", std::vector<u8>(ogg.begin(), ogg.end()));
    }
    // The subject "greet" (text 20) of one line, Ann's 9, declared as a
    // script declares it; its voice plays on the returned manager, the
    // core's default one (the test deletes it after setting it back).
    CSoundManagerEx* DeclareGreeting()
    {
        WriteVoices();
        ui->ExecuteCommand("AddSpeaker", "Ann 16 32 48");
        ui->ExecuteCommand("AddSubject", "greet 20 0");
        ui->ExecuteCommand("AddSubjectRetort", "greet Ann 9");
        auto* voices = new CSoundManagerEx();
        core->m_DefaultSoundManager = voices;
        return voices;
    }
    void EndGreeting(CSoundManagerEx* voices)
    {
        core->m_MouseButtons[0] = core->m_MouseButtons[3] = 0;
        ui->HideChoices();
        core->m_DefaultSoundManager = nullptr;
        delete voices;
    }
    // The script "Scp\\<Name>.scp" under `handle` (of `owner`), made anew:
    // its SoundNotify notes "TABLE:sound:name:restarted ended category".
    bool NotingSounds(const std::string& name, void* owner, i32 handle)
    {
        std::string table = name;
        for (char& c : table)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string text = table + " = {}\nfunction " + table + ".SoundNotify(n, r, e, c) Note('" + table +
                                 ":sound:' .. n .. ':' .. r .. e .. c) end\n";
        const std::string file = "Scp\\" + name + ".scp";
        WriteFile(file, std::vector<u8>(text.begin(), text.end()));
        core->m_ScriptManager.DestroyScript(handle);
        return core->m_ScriptManager.CreateScript(owner, handle, file.c_str());
    }
    CTxtItem* Area() const { return static_cast<CTxtItem*>(ui->m_pDialogWidget->GetItem()); }
    CLinkTextItem* Choices() const { return static_cast<CLinkTextItem*>(ui->m_pChoiceWidget->GetItem()); }
    bool AreaShown() const { return ui->m_pDialogWidget->m_Shown && Area()->m_Visible; }
};

TEST_F(MainInterfaceBandTest, ShownTimedAndPopupTexts)
{
    const u32 red = 0xFFFF0000u;
    ui->ShowText("Hello", &red, 1);
    EXPECT_TRUE(AreaShown());
    EXPECT_STREQ(Area()->GetText(), "Hello");
    EXPECT_EQ(Area()->m_Color, red);
    EXPECT_EQ(Area()->m_HorizontalAlign, 2);
    EXPECT_EQ(Area()->m_VerticalAlign, 1);
    // The choice list gives way to a text.
    ui->SetTextMode(1);
    ui->ShowTextId(5, &red, 2);
    EXPECT_EQ(ui->GetTextMode(), 0);
    EXPECT_STREQ(Area()->GetText(), "Look");

    // A timed text goes once its time has passed, not at its end.
    host.system.milliseconds = 1000;
    ui->ShowTimedText("Taken", 0xFFFFFFFFu, 2000);
    EXPECT_EQ(ui->m_nTextStartTime, 1000u);
    host.system.milliseconds = 3000;
    ui->UpdateTimedText();
    EXPECT_TRUE(AreaShown());
    host.system.milliseconds = 3001;
    ui->UpdateTimedText();
    EXPECT_FALSE(AreaShown());
    EXPECT_STREQ(Area()->GetText(), kEmpty);
    EXPECT_EQ(Area()->m_Color, 0x00FFFFFFu);
    EXPECT_EQ(ui->m_nTextStartTime, 0xFFFFFFFFu);
    // Any text ends a timed one.
    ui->ShowTimedText("Taken", 0xFFFFFFFFu, 2000);
    ui->ShowText("Other", &red, 2);
    EXPECT_EQ(ui->m_nTextStartTime, 0xFFFFFFFFu);
    ui->ShowText("", &red, 2);
    EXPECT_FALSE(AreaShown());
    EXPECT_STREQ(Area()->GetText(), kEmpty);

    auto* popup = static_cast<CTxtItem*>(ui->m_pPopupWidget->GetItem());
    ui->ShowPopup(5, 0);
    EXPECT_STREQ(popup->GetText(), "Look\r\n");
    EXPECT_EQ(popup->m_Color, 0x00FFFFFFu);
    EXPECT_EQ(popup->m_HorizontalAlign, 2);
    EXPECT_EQ(popup->m_VerticalAlign, 2);
    EXPECT_TRUE(ui->m_bPopupShown && ui->m_pPopupWidget->m_Shown && popup->m_Visible);
    ui->ShowPopup(5, 6);
    EXPECT_STREQ(popup->GetText(), "Look\r\nout");
    ui->HidePopup();
    EXPECT_FALSE(ui->m_bPopupShown || ui->m_pPopupWidget->m_Shown || popup->m_Visible);
    EXPECT_STREQ(popup->GetText(), kEmpty);
}

TEST_F(MainInterfaceBandTest, TheBandIsShadedUnderTheCurrentTextWidgetOnly)
{
    const u32 white = 0xFFFFFFFFu;
    ui->ShowText(" ", &white, 2);
    ui->Draw();
    // From round(600 x 609 / 768) = 476 down.
    EXPECT_EQ(Pixel(5, 475), 0xFFFFFFFFu);
    EXPECT_NE(Pixel(5, 476), 0xFFFFFFFFu);
    EXPECT_NE(Pixel(799, 599), 0xFFFFFFFFu);
}

TEST_F(MainInterfaceBandTest, PlayDialogVoicesAndItsThreeSubtitleBranches)
{
    CoreSounds sounds(host.system);
    WriteVoices();
    CSoundManagerEx* voices = ui->m_SoundManager;
    const u32 blue = 0xFF0000FFu;
    CursorX = 120;
    CursorY = 80;
    // The voice paths: the generic voice only for its exact name.
    struct Voice
    {
        i32 id;
        const char* path;
    };
    const Voice paths[] = {
        {7, "wav\\Blabla.wav"}, {8, "OGG\\blabla.wav.ogg"}, {9, "OGG\\ann.ogg"}, {10, "wav\\Blabla.wav"}};
    for (const Voice& v : paths)
    {
        ASSERT_TRUE(ui->PlayDialog("a", -2, v.id, &blue, voices)) << v.id;
        CSound* sound = voices->GetNameSnd(std::to_string(v.id).c_str());
        ASSERT_NE(sound, nullptr) << v.id;
        EXPECT_EQ(sound->GetPath(), v.path);
        EXPECT_EQ(sound->GetCategory(), 1);
        EXPECT_TRUE(sound->IsPlaying());
        voices->DestroySound(std::to_string(v.id).c_str());
    }
    EXPECT_TRUE(ui->IsInDialog());
    EXPECT_FALSE(ui->m_RootEnabled);
    EXPECT_TRUE(ui->m_bSceneLocked);
    EXPECT_EQ(core->m_CursorState.m_Visible, 0);
    EXPECT_EQ(ui->m_nSavedMouseX, 120);
    EXPECT_EQ(ui->m_nSavedMouseY, 80);
    EXPECT_EQ(ui->m_pVoiceSoundManager, voices);

    struct Branch
    {
        int p2;
        u8 subtitles;
        const char* text; // the area's text after the retort
    };
    const Branch branches[] = {{-5, 1, "before"}, {-1, 1, "Hi"}, {0, 1, "Hi"}, {3, 0, "before"}, {-1, 0, "before"}};
    for (const Branch& b : branches)
    {
        ui->m_Subtitles = b.subtitles;
        Area()->SetText("before");
        Area()->m_Color = 0;
        ui->m_pDialogWidget->SetShow(false);
        ASSERT_TRUE(ui->PlayDialog("a", b.p2, 7, &blue, voices)) << b.p2;
        EXPECT_STREQ(Area()->GetText(), b.text) << b.p2;
        const bool subtitled = std::string(b.text) == "Hi";
        EXPECT_EQ(ui->m_pDialogWidget->m_Shown, subtitled) << b.p2;
        EXPECT_EQ(Area()->m_Color, subtitled ? blue : 0u) << b.p2;
        voices->DestroySound("7");
    }
}

TEST_F(MainInterfaceBandTest, ARetortThatCannotPlayGivesTheGameBack)
{
    CoreSounds sounds(host.system);
    CSoundManagerEx* voices = ui->m_SoundManager;
    const u32 white = 0xFFFFFFFFu;
    // No voice file at all, an entry without sound, no manager.
    struct Case
    {
        i32 id;
        CSoundManagerEx* manager;
        std::string fault; // named in the trace
    };
    for (const auto& [id, manager, fault] : std::vector<Case>{{10, voices, "<OGG\\lost.ogg>"},
                                                             {11, voices, "pas de son dans la table des textes"},
                                                             {9, nullptr, "pas de gestionnaire de sons"}})
    {
        ClearTrace();
        EXPECT_FALSE(ui->PlayDialog("a", -1, id, &white, manager)) << id;
        EXPECT_EQ(core->m_CursorState.m_Visible, 1) << id;
        EXPECT_TRUE(ui->m_RootEnabled) << id;
        EXPECT_FALSE(ui->m_bSceneLocked) << id;
        EXPECT_FALSE(ui->IsInDialog()) << id;
        EXPECT_TRUE(CZoneItem::ZonesEnabled() && CSpwItem::SpritesEnabled()) << id;
        EXPECT_EQ(Traced("Erreur ( CMainInterface \\ PlayDialog ) : voix de la réplique " + std::to_string(id) +
                         " injouable : " + fault + " !"),
                  1);
    }
    // Within a retort already under way, what that retort changed stays.
    WriteVoices();
    ASSERT_TRUE(ui->PlayDialog("a", -1, 7, &white, voices));
    EXPECT_FALSE(ui->PlayDialog("a", -1, 11, &white, voices));
    EXPECT_EQ(core->m_CursorState.m_Visible, 0);
    EXPECT_FALSE(ui->m_RootEnabled);
    EXPECT_TRUE(ui->m_bSceneLocked);
    EXPECT_TRUE(ui->IsInDialog());
}

TEST_F(MainInterfaceBandTest, ASkipStopsTheVoiceOnceAndOnlyOnAnEdge)
{
    CoreSounds sounds(host.system);
    WriteVoices();
    CSoundManagerEx* voices = ui->m_SoundManager;
    SoundManager* library = CSoundManager::GetLibrary();
    const u32 white = 0xFFFFFFFFu;
    EXPECT_FALSE(ui->IsVoiceSilent()) << "out of a dialogue";
    ASSERT_TRUE(ui->PlayDialog("a", -1, 7, &white, voices));
    CSound* voice = voices->GetNameSnd("7");
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(library->IsSoundPlaying(voice->GetSoundRecord()));
    EXPECT_FALSE(ui->m_bCursorShown);

    // Space held over two frames: one skip.
    SetKey(57, true);
    ui->UpdateSkipInput();
    EXPECT_FALSE(library->IsSoundPlaying(voice->GetSoundRecord()));
    EXPECT_STREQ(Area()->GetText(), kEmpty);
    EXPECT_TRUE(ui->m_bVoiceStopping);
    // The next voice starts while Space is still held: it is not skipped.
    voices->DestroySound("7");
    ASSERT_TRUE(ui->PlayDialog("a", -1, 9, &white, voices));
    EXPECT_FALSE(ui->m_bVoiceStopping);
    ui->UpdateSkipInput();
    EXPECT_STREQ(Area()->GetText(), "Ann speaks");
    // Released and pressed again (the left button now): skipped.
    SetKey(57, false);
    ui->UpdateSkipInput();
    core->m_MouseButtons[0] = 1;
    ui->UpdateSkipInput();
    EXPECT_STREQ(Area()->GetText(), kEmpty);
    // A second skip of the same voice does nothing.
    Area()->SetText("kept");
    core->m_MouseButtons[0] = 0;
    ui->UpdateSkipInput();
    core->m_MouseButtons[0] = 1;
    ui->UpdateSkipInput();
    EXPECT_STREQ(Area()->GetText(), "kept");
    core->m_MouseButtons[0] = 0;

    // Nor does a skip while the cursor shows, or in a choice list.
    voices->DestroySound("9");
    ASSERT_TRUE(ui->PlayDialog("a", -1, 9, &white, voices));
    core->ShowCursor(true);
    ui->StopRetortVoice();
    EXPECT_STREQ(Area()->GetText(), "Ann speaks");
    core->ShowCursor(false);
    ui->m_bInQCM = 1;
    ui->SkipRetort();
    EXPECT_STREQ(Area()->GetText(), "Ann speaks");
    ui->m_bInQCM = 0;

    // The voice gone from its manager counts as silent.
    EXPECT_TRUE(ui->IsInDialog());
    voices->DestroySound("9");
    EXPECT_TRUE(ui->IsVoiceSilent());
}

// A line played again from the notice of its voice's end (the voice goes
// after that notice): PlayDialog answers 0 and the device renders the
// voice again, to its end.
TEST_F(MainInterfaceBandTest, ALinePlayedAgainFromItsVoicesEndIsHeardAgain)
{
    CoreSounds sounds(host.system);
    WriteVoices();
    const std::string text = "AGAIN = {}\n"
                             "function AGAIN.SoundNotify(name, restarted, ended, category)\n"
                             "  ends = (ends or 0) + ended\n"
                             "  if ended == 1 and not answer then answer = PlayDialog('a', -1, 9, 255, 255, 255) end\n"
                             "end\n";
    WriteFile("Scp\\Again.scp", std::vector<u8>(text.begin(), text.end()));
    const i32 again = static_cast<i32>(CScriptManager::NewScriptHandle());
    ASSERT_TRUE(core->m_ScriptManager.CreateScript(nullptr, again, "Scp\\Again.scp"));
    CSoundManagerEx* voices = ui->m_SoundManager;
    voices->SetNotifyScript(again);
    const u32 white = 0xFFFFFFFFu;
    ASSERT_TRUE(ui->PlayDialog("a", -1, 9, &white, voices));
    // The frames of the next `ms` that the device renders loud.
    auto loud = [&](DWORD ms)
    {
        sounds.TakeLoudFrames();
        sounds.Advance(ms);
        voices->Update(timeGetTime());
        return sounds.TakeLoudFrames();
    };
    EXPECT_GT(loud(150), 3000u); // the first play: 100 ms at 44.1 frames a ms
    float answer = 1.0f, ends = 0.0f;
    ASSERT_TRUE(CScriptFunction::GetGlobalNumber("answer", &answer));
    EXPECT_EQ(answer, 0.0f) << "the line plays again";
    ASSERT_NE(voices->m_Sounds.count("9"), 0u);
    EXPECT_TRUE(voices->IsSndPlaying("9"));
    EXPECT_GT(loud(60), 2000u);
    EXPECT_GT(loud(60), 1000u);
    EXPECT_EQ(loud(60), 0u);
    ASSERT_TRUE(CScriptFunction::GetGlobalNumber("ends", &ends));
    EXPECT_EQ(ends, 2.0f);
    EXPECT_EQ(voices->m_Sounds.count("9"), 0u) << "gone at the end of its second play";
    voices->SetNotifyScript(ui->m_ScriptHandle);
    core->m_ScriptManager.DestroyScript(again);
}

// The click that picks a subject in the list starts its first line, and the
// list's link takes the click: the left button reads as up for the rest of
// that frame. Still held at the next frames, it is that click, not a new
// press, and the line plays on, its text shown; a press that begins while
// the line plays skips it.
TEST_F(MainInterfaceBandTest, TheClickThatPicksASubjectDoesNotSkipItsLine)
{
    CoreSounds sounds(host.system);
    CSoundManagerEx* voices = DeclareGreeting();
    SoundManager* library = CSoundManager::GetLibrary();
    u8* buttons = core->m_MouseButtons;
    // The press's frame: the list's link took it and the line started.
    buttons[0] = 1, buttons[3] = 0;
    ASSERT_TRUE(g_Dialog.StartSubject("greet"));
    ASSERT_TRUE(g_Dialog.ContinueRetort());
    buttons[0] = 0;
    ui->UpdateSkipInput();
    CSound* voice = voices->GetNameSnd("9");
    ASSERT_NE(voice, nullptr);
    for (int frame = 0; frame < 3; ++frame)
    {
        buttons[0] = 1, buttons[3] = 1;
        ui->UpdateSkipInput();
        EXPECT_TRUE(library->IsSoundPlaying(voice->GetSoundRecord())) << frame;
        EXPECT_STREQ(Area()->GetText(), "Ann speaks") << frame;
    }
    // Released, then pressed again: skipped.
    buttons[0] = 0, buttons[3] = 1;
    ui->UpdateSkipInput();
    buttons[0] = 1, buttons[3] = 0;
    ui->UpdateSkipInput();
    EXPECT_FALSE(library->IsSoundPlaying(voice->GetSoundRecord()));
    EXPECT_STREQ(Area()->GetText(), kEmpty);
    EndGreeting(voices);
}

// A double click on a subject (two clicks 90 ms apart): the first picks it
// and starts its line, the second is of the same gesture and leaves the line
// playing. A click the double-click time after the list went skips it.
TEST_F(MainInterfaceBandTest, TheSecondClickOfADoubleClickOnASubjectDoesNotSkipItsLine)
{
    CoreSounds sounds(host.system);
    CSoundManagerEx* voices = DeclareGreeting();
    SoundManager* library = CSoundManager::GetLibrary();
    u8* buttons = core->m_MouseButtons;
    // One frame at `ms` with the left button as given (the previous frame's
    // state as it was).
    u8 previous = 0;
    auto frame = [&](DWORD ms, bool left) {
        host.system.milliseconds = ms;
        buttons[0] = left ? 1 : 0, buttons[3] = previous;
        ui->UpdateSkipInput();
        previous = buttons[0];
    };
    host.system.milliseconds = 1000;
    ui->ShowSubjects();
    frame(1000, false);
    // The first click's frame: the list's link took it and the line started.
    host.system.milliseconds = 1020;
    buttons[0] = 1, buttons[3] = 0;
    ASSERT_TRUE(g_Dialog.StartSubject("greet"));
    ASSERT_TRUE(g_Dialog.ContinueRetort());
    buttons[0] = 0;
    ui->UpdateSkipInput();
    previous = 1;
    CSound* voice = voices->GetNameSnd("9");
    ASSERT_NE(voice, nullptr);
    frame(1060, false);
    frame(1110, true); // the second click, 90 ms after the first
    frame(1150, true);
    frame(1190, false);
    EXPECT_TRUE(library->IsSoundPlaying(voice->GetSoundRecord()));
    EXPECT_STREQ(Area()->GetText(), "Ann speaks");
    // A fresh click once the gesture is over.
    frame(1600, true);
    EXPECT_FALSE(library->IsSoundPlaying(voice->GetSoundRecord()));
    EXPECT_STREQ(Area()->GetText(), kEmpty);
    EndGreeting(voices);
}

// A scene's line plays on its decor's manager; a decor change (or a level
// load) deletes that manager before any StopDialog. The retort ends with it:
// nothing the interface keeps, reads or skips afterwards points at it.
TEST_F(MainInterfaceBandTest, TheVoicesManagerGoingEndsTheRetort)
{
    CoreSounds sounds(host.system);
    WriteVoices();
    const u32 white = 0xFFFFFFFFu;
    for (const bool voicesOwn : {true, false})
    {
        SCOPED_TRACE(voicesOwn ? "the voice's manager goes" : "another manager goes");
        CDecor decor;
        decor.Activate();
        ASSERT_NE(decor.m_SoundManager, nullptr);
        CSoundManagerEx* voices = voicesOwn ? decor.m_SoundManager : ui->m_SoundManager;
        ASSERT_TRUE(ui->PlayDialog("a", -1, 7, &white, voices));
        ASSERT_TRUE(ui->IsInDialog());
        decor.UnActivate();
        EXPECT_EQ(decor.m_SoundManager, nullptr);
        if (!voicesOwn)
        {
            EXPECT_EQ(ui->m_pVoiceSoundManager, voices);
            EXPECT_TRUE(ui->IsInDialog());
            EXPECT_FALSE(ui->IsVoiceSilent());
            ui->HideChoices();
            voices->DestroySound("7");
            continue;
        }
        EXPECT_EQ(ui->m_pVoiceSoundManager, nullptr);
        EXPECT_FALSE(ui->IsInDialog());
        EXPECT_TRUE(ui->m_RootEnabled);
        EXPECT_FALSE(ui->m_bSceneLocked);
        EXPECT_EQ(core->m_CursorState.m_Visible, 1);
        EXPECT_TRUE(CZoneItem::ZonesEnabled() && CSpwItem::SpritesEnabled());
        EXPECT_FALSE(ui->IsVoiceSilent()) << "out of a dialogue";
        // The player's next Space finds no line to stop.
        core->ShowCursor(false);
        SetKey(57, true);
        ui->UpdateSkipInput();
        ui->StopRetortVoice();
        SetKey(57, false);
        core->ShowCursor(true);
        // The next line plays as any other.
        ASSERT_TRUE(ui->PlayDialog("a", -1, 9, &white, ui->m_SoundManager));
        EXPECT_EQ(ui->m_pVoiceSoundManager, ui->m_SoundManager);
        ui->HideChoices();
        ui->m_SoundManager->DestroySound("9");
    }
}

TEST_F(MainInterfaceBandTest, SubjectsAndChoicesListTheirEntriesAndHidingGivesEverythingBack)
{
    g_Dialog.AddSubject("a", 20, false);
    g_Dialog.AddSubject("b", 21, false);
    g_Dialog.SetDialogFlag("b", 4, true);
    g_Dialog.AddSubject("c", 22, false);
    g_Dialog.SetDialogFlag("c", 2, true);
    g_Dialog.AddSubject("d", 23, false);
    g_Dialog.SetDialogFlag("d", 6, true);
    g_Dialog.AddSubject("e", 24, true);
    g_Dialog.m_SubjectsTold["e"] = true;
    ui->m_nSavedMouseX = 12;
    ui->m_nSavedMouseY = 34;
    core->m_CenterMouseOption = 1;
    core->ShowCursor(false);

    EXPECT_TRUE(g_Dialog.ProposeSubjects(true));
    EXPECT_EQ(Choices()->m_Markup, "@20[S20]\r\n_21[S21]\r\n_24[S24]\r\n");
    EXPECT_EQ(ui->m_pCurrentTextWidget, ui->m_pChoiceWidget);
    EXPECT_TRUE(ui->m_pChoiceWidget->m_Shown && Choices()->m_Visible);
    EXPECT_TRUE(ui->m_bInQCM && ui->m_bChoicesOpen && ui->m_bSceneLocked);
    EXPECT_FALSE(ui->m_RootEnabled);
    EXPECT_EQ(core->m_CursorState.m_Visible, 1);
    EXPECT_EQ(core->m_CenterMouse, 0);

    // Widget events are ignored while Root is disabled.
    ui->m_bGoalsLit = 1;
    ui->OnWidgetEvent(ui->m_pGoalsWidget, 4, 1);
    EXPECT_TRUE(ui->m_bGoalsLit);

    ui->m_InDialog = true;
    ui->HideChoices();
    EXPECT_FALSE(ui->m_pChoiceWidget->m_Shown || Choices()->m_Visible);
    EXPECT_FALSE(ui->m_bInQCM || ui->m_bChoicesOpen || ui->m_bSceneLocked || ui->IsInDialog());
    EXPECT_TRUE(ui->m_RootEnabled);
    EXPECT_TRUE(CZoneItem::ZonesEnabled() && CSpwItem::SpritesEnabled());
    // Put back, then centred since a list was open.
    EXPECT_EQ(CursorX, 400);
    EXPECT_EQ(CursorY, 300);
    EXPECT_EQ(core->m_CenterMouse, 1);
    EXPECT_EQ(core->m_CursorLock, 1);

    // A script's list: up to the first -1, the later ids not read.
    EXPECT_TRUE(ui->ShowChoices(0, 0, 7, -1, 20, 21, 0, 0));
    EXPECT_EQ(Choices()->m_Markup, "@7[Hi]\r\n");
    EXPECT_EQ(CursorX, 12);
    EXPECT_EQ(CursorY, 34);
    EXPECT_TRUE(ui->m_pChoiceWidget->m_Shown);
    EXPECT_TRUE(ui->ShowChoices(0, 0, 20, 21, 22, 23, 0, 0));
    EXPECT_EQ(Choices()->m_Markup, "@20[S20]\r\n@21[S21]\r\n@22[S22]\r\n@23[S23]\r\n");
    // -1 first keeps the list shown before.
    EXPECT_TRUE(ui->ShowChoices(0, 0, -1, 7, 7, 7, 0, 0));
    EXPECT_EQ(Choices()->m_Markup, "@20[S20]\r\n@21[S21]\r\n@22[S22]\r\n@23[S23]\r\n");

    // The right button closes a list the player sees, and the dialogue stops
    // proposing.
    EXPECT_TRUE(g_Dialog.m_Proposing);
    Right(true, true);
    ui->Update(1000);
    EXPECT_FALSE(ui->m_bInQCM);
    EXPECT_FALSE(g_Dialog.m_Proposing);
    EXPECT_TRUE(ui->m_RootEnabled);
}

// A script that clears its own line while the subjects' list shows (a
// dialogue driver that ends its timed lines itself, the speaker clicked
// during one): the list stays with its choice open, and the right button
// still ends it. Out of a list ClearText hides the line, as ever.
TEST_F(MainInterfaceBandTest, ClearTextLeavesAShownListAndItsChoiceOpen)
{
    g_Dialog.AddSubject("a", 20, false);
    const u32 white = 0xFFFFFFFFu;
    ui->ShowTimedText("Hello", white, 2000);
    ASSERT_TRUE(g_Dialog.ProposeSubjects(true));
    EXPECT_STREQ(ui->ExecuteCommand("ClearText", ""), "1");
    EXPECT_EQ(ui->m_pCurrentTextWidget, ui->m_pChoiceWidget);
    EXPECT_TRUE(ui->m_pChoiceWidget->m_Shown && Choices()->m_Visible);
    EXPECT_EQ(Choices()->m_Markup, "@20[S20]\r\n");
    EXPECT_TRUE(ui->m_bInQCM);
    EXPECT_FALSE(AreaShown());
    EXPECT_STREQ(Area()->GetText(), kEmpty);
    EXPECT_EQ(ui->m_nTextStartTime, 0xFFFFFFFFu);

    Right(true, true);
    ui->Update(1000);
    EXPECT_FALSE(ui->m_bInQCM || g_Dialog.m_Proposing);
    EXPECT_TRUE(ui->m_RootEnabled);

    ui->ShowText("Hello", &white, 2);
    ui->ExecuteCommand("ClearText", "");
    EXPECT_FALSE(AreaShown());
    EXPECT_STREQ(Area()->GetText(), kEmpty);
}

// A line a script shows while the subjects' list is open (a scene's timer,
// the sample's ShowLine): the line takes the band, and when it goes (its
// time over, the script's ClearText, an empty text) the list comes back with
// its choice open, and a click on a subject picks it. The right button still
// ends the choice under a line.
TEST_F(MainInterfaceBandTest, ALineShownOverTheListGivesTheListBackWhenItGoes)
{
    CScopedNullFontEngine fonts;
    static const FontDescription table[] = {{"Arial", 16, 400, 0}, {"Arial", 16, 400, 0}};
    ASSERT_TRUE(core->m_FontManager.Create(2, table, ANSI_CHARSET));
    g_Dialog.AddSubject("a", 20, false);
    g_Dialog.AddSubject("b", 21, false);
    const u32 white = 0xFFFFFFFFu;
    auto listShown = [&] {
        return ui->m_pCurrentTextWidget == ui->m_pChoiceWidget && ui->m_pChoiceWidget->m_Shown &&
               Choices()->m_Visible && Choices()->m_Markup == "@20[S20]\r\n@21[S21]\r\n";
    };
    enum class EEnd { ClearText, Timed, EmptyText };
    for (EEnd end : {EEnd::ClearText, EEnd::Timed, EEnd::EmptyText})
    {
        SCOPED_TRACE(static_cast<int>(end));
        host.system.milliseconds = 1000;
        ASSERT_TRUE(g_Dialog.ProposeSubjects(true));
        ASSERT_TRUE(listShown());
        if (end == EEnd::Timed)
            ui->ShowTimedText("Hello", white, 2000);
        else
            EXPECT_STREQ(ui->ExecuteCommand("DisplayText", "5 255 255 220 255"), "1");
        // The line shows, the list waits under it.
        EXPECT_TRUE(AreaShown());
        EXPECT_FALSE(ui->m_pChoiceWidget->m_Shown || Choices()->m_Visible);
        EXPECT_TRUE(ui->m_bInQCM);

        if (end == EEnd::ClearText)
            EXPECT_STREQ(ui->ExecuteCommand("ClearText", ""), "1");
        else if (end == EEnd::Timed)
        {
            host.system.milliseconds = 3001;
            ui->Update(3001);
        }
        else
            ui->ShowText("", &white, 2);
        EXPECT_FALSE(AreaShown());
        EXPECT_STREQ(Area()->GetText(), kEmpty);
        EXPECT_TRUE(listShown());
        EXPECT_TRUE(ui->m_bInQCM && g_Dialog.m_Proposing && ui->m_bSceneLocked);

        // The player picks the second subject by clicking its line.
        Paint(BackSurface, 0xFF000000);
        ui->Draw();
        const std::vector<CLinkEntry>& entries = Choices()->GetEntries();
        ASSERT_EQ(entries.size(), 2u);
        const i32 x = FractionToPixel(Choices()->GetPosX(), 800) + (entries[1].left + entries[1].right) / 2;
        const i32 y = FractionToPixel(Choices()->GetPosY(), 600) + (entries[1].top + entries[1].bottom) / 2;
        Mouse(x, y);
        ui->Update(4000);
        core->m_MouseButtons[0] = 1;
        core->m_MouseButtons[3] = 0;
        ui->Update(4010);
        EXPECT_EQ(entries[1].state, kLinkSelected);
        core->m_MouseButtons[0] = 0;
        ui->HideChoices();
        g_Dialog.ProposeSubjects(false);
    }

    // Under a line the right button still ends the choice; the line's end
    // then brings no list back.
    ASSERT_TRUE(g_Dialog.ProposeSubjects(true));
    ui->ExecuteCommand("DisplayText", "5 255 255 220 255");
    Right(true, true);
    ui->Update(5000);
    EXPECT_FALSE(ui->m_bInQCM || g_Dialog.m_Proposing);
    ui->ExecuteCommand("ClearText", "");
    EXPECT_FALSE(ui->m_pChoiceWidget->m_Shown || Choices()->m_Visible);
    EXPECT_FALSE(AreaShown());
    core->m_FontManager.ReleaseFonts();
}

// A subject without a line (the sample's Goodbye): the list closes (the
// cursor centred), the subject starts and ends at once. No line hid the
// cursor, so no position was saved: it stays where it is, not at the top
// left corner, where the panorama would turn up and to the left.
TEST_F(MainInterfaceBandTest, ASubjectWithoutLinesLeavesTheCursorWhereItIs)
{
    g_Dialog.AddSubject("bye", 20, false);
    CursorX = 200;
    CursorY = 150;
    ASSERT_TRUE(g_Dialog.ProposeSubjects(true));
    ui->HideChoices();
    g_Dialog.ProposeSubjects(false);
    EXPECT_EQ(CursorX, 400);
    EXPECT_EQ(CursorY, 300);
    EXPECT_TRUE(g_Dialog.StartSubject("bye"));
    EXPECT_TRUE(g_Dialog.EndSubject());
    EXPECT_EQ(g_Dialog.GetState(), "NoDial");
    EXPECT_FALSE(ui->m_bInQCM);
    EXPECT_EQ(core->m_CursorState.m_Visible, 1);
    EXPECT_EQ(CursorX, 400);
    EXPECT_EQ(CursorY, 300);

    // A line played through PlayDialog saved the cursor: the end of the
    // dialogue puts it back there, once.
    CoreSounds sounds(host.system);
    WriteVoices();
    const u32 white = 0xFFFFFFFFu;
    CursorX = 120;
    CursorY = 80;
    ASSERT_TRUE(ui->PlayDialog("a", -1, 7, &white, ui->m_SoundManager));
    CursorX = 500;
    CursorY = 10;
    ui->HideChoices();
    ui->m_SoundManager->DestroySound("7");
    EXPECT_EQ(CursorX, 120);
    EXPECT_EQ(CursorY, 80);
    CursorX = 300;
    CursorY = 200;
    ui->HideChoices();
    EXPECT_EQ(CursorX, 300);
    EXPECT_EQ(CursorY, 200);
}

// The band's widget is out of the mouse's hit test, but its list is not: the
// player picks a subject by clicking its line.
TEST_F(MainInterfaceBandTest, AClickOnASubjectsLinePicksIt)
{
    // Fonts 0 and 1 (the list's) of the null engine, which lays the lines out.
    CScopedNullFontEngine fonts;
    static const FontDescription table[] = {{"Arial", 16, 400, 0}, {"Arial", 16, 400, 0}};
    ASSERT_TRUE(core->m_FontManager.Create(2, table, ANSI_CHARSET));
    g_Dialog.AddSubject("a", 20, false);
    g_Dialog.AddSubject("b", 21, false);
    ASSERT_TRUE(g_Dialog.ProposeSubjects(true));
    EXPECT_FALSE(ui->m_pChoiceWidget->m_Enabled);
    Paint(BackSurface, 0xFF000000);
    ui->Draw(); // places the list in the band
    const std::vector<CLinkEntry>& entries = Choices()->GetEntries();
    ASSERT_EQ(entries.size(), 2u);
    const CLinkEntry& second = entries[1];
    const i32 x = FractionToPixel(Choices()->GetPosX(), 800) + (second.left + second.right) / 2;
    const i32 y = FractionToPixel(Choices()->GetPosY(), 600) + (second.top + second.bottom) / 2;
    EXPECT_GE(y, 609 * 600 / 768); // in the band
    Mouse(x, y);
    ui->Update(1000);
    EXPECT_EQ(entries[1].state, kLinkHovered);
    EXPECT_EQ(entries[0].state, kLinkNormal);
    core->m_MouseButtons[0] = 1;
    core->m_MouseButtons[3] = 0;
    ui->Update(1010);
    EXPECT_EQ(entries[1].state, kLinkSelected);
    // The click is used once.
    EXPECT_EQ(core->m_MouseButtons[0], 0);
    ui->HideChoices();
    core->m_FontManager.ReleaseFonts();
}

TEST_F(MainInterfaceBandTest, AConversationThroughTheBandAndARetortWithoutVoice)
{
    CoreSounds sounds(host.system);
    WriteVoices();
    g_Dialog.AddSpeaker("Ann", 0xFF102030u);
    g_Dialog.AddSubject("greet", 20, false);
    g_Dialog.AddSubjectRetort("greet", "Ann", 9);
    g_Dialog.AddSubjectRetort("greet", "Ann", 11); // no voice
    g_Dialog.ProposeSubjects(true);
    EXPECT_EQ(g_Dialog.GetState(), "NoDial");
    EXPECT_TRUE(g_Dialog.StartSubject("greet"));
    EXPECT_EQ(g_Dialog.GetState(), "Ann");

    auto* voices = new CSoundManagerEx();
    core->m_DefaultSoundManager = voices;
    EXPECT_TRUE(g_Dialog.ContinueRetort());
    EXPECT_EQ(g_Dialog.GetState(), "Running");
    EXPECT_EQ(ui->GetTextMode(), 0);
    EXPECT_STREQ(Area()->GetText(), "Ann speaks");
    EXPECT_EQ(Area()->m_Color, 0xFF102030u);
    EXPECT_TRUE(AreaShown());
    EXPECT_EQ(ui->m_pVoiceSoundManager, voices);
    EXPECT_NE(voices->GetNameSnd("9"), nullptr);
    EXPECT_FALSE(ui->m_RootEnabled);
    EXPECT_EQ(core->m_CursorState.m_Visible, 0);

    EXPECT_TRUE(g_Dialog.EndRetort(9));
    EXPECT_EQ(g_Dialog.GetState(), "Ann");
    ClearTrace();
    EXPECT_TRUE(g_Dialog.ContinueRetort());
    // A line without voice is over at once, as if it had played out: the
    // driver that waits for a silent voice ends it.
    EXPECT_EQ(Traced("Erreur ( CMainInterface \\ PlayCurrentRetort ) : réplique 11 injouable : pas de son dans la "
                     "table des textes !"),
              1);
    EXPECT_EQ(core->m_CursorState.m_Visible, 0);
    EXPECT_FALSE(ui->m_RootEnabled);
    EXPECT_TRUE(ui->IsInDialog());
    EXPECT_TRUE(ui->IsVoiceSilent());
    EXPECT_TRUE(g_Dialog.EndRetort(11));
    EXPECT_EQ(g_Dialog.GetState(), "SubjectEnd");
    EXPECT_TRUE(g_Dialog.EndSubject());
    EXPECT_EQ(g_Dialog.GetState(), "NoDial");
    // Still proposing: the list is back, the subject now told.
    EXPECT_TRUE(ui->m_bInQCM);
    EXPECT_EQ(Choices()->m_Markup, "_20[S20]\r\n");
    ui->HideChoices();
    core->m_DefaultSoundManager = nullptr;
    delete voices;
}

// The sample's driver: a retort ends when IsVoiceSilent answers "1", then
// the next one plays or the subject ends. A voice file that is missing
// (a typo in the table's sound column, no fallback voice) must not stop it.
TEST_F(MainInterfaceBandTest, ARetortWhoseVoiceFileIsMissingEndsAsIfPlayedOut)
{
    CoreSounds sounds(host.system);
    const std::string ogg = EncodeOgg(2205, 22050, 1);
    WriteFile("OGG\\ann.ogg", std::vector<u8>(ogg.begin(), ogg.end()));
    g_Dialog.AddSpeaker("Ann", 0xFF102030u);
    g_Dialog.AddSubject("greet", 20, false);
    g_Dialog.AddSubjectRetort("greet", "Ann", 10); // "lost": OGG\lost.ogg is not there
    g_Dialog.AddSubjectRetort("greet", "Ann", 9);
    auto* voices = new CSoundManagerEx();
    core->m_DefaultSoundManager = voices;
    // The interface's script hears the voices' ends.
    ASSERT_TRUE(NotingSounds("Interface", ui, ui->GetScriptHandle()));
    ASSERT_TRUE(g_Dialog.StartSubject("greet"));
    ClearTrace();
    Journal();
    EXPECT_TRUE(g_Dialog.ContinueRetort());
    EXPECT_EQ(Traced("Erreur ( CMainInterface \\ PlayCurrentRetort ) : réplique 10 injouable : <OGG\\lost.ogg> !"), 1);
    EXPECT_EQ(g_Dialog.GetState(), "Running");
    EXPECT_TRUE(ui->IsInDialog());
    EXPECT_TRUE(ui->IsVoiceSilent());
    // Its end is announced at once, as a voice's end that played out: the
    // name the voice would have had, ended, a voice.
    EXPECT_EQ(Journal(), (Lines{"INTERFACE:sound:10:011"}));
    // The player's skip finds no voice to stop and traces nothing.
    ui->m_bCursorShown = 0;
    ClearTrace();
    ui->StopRetortVoice();
    EXPECT_EQ(Traced("Son introuvable"), 0);
    EXPECT_TRUE(g_Dialog.EndRetort(10));
    // The next line plays as usual: its own voice, not silent, its end
    // still to come.
    EXPECT_TRUE(g_Dialog.ContinueRetort());
    EXPECT_NE(voices->GetNameSnd("9"), nullptr);
    EXPECT_FALSE(ui->IsVoiceSilent());
    EXPECT_TRUE(Journal().empty());
    EXPECT_STREQ(Area()->GetText(), "Ann speaks");
    EXPECT_TRUE(g_Dialog.EndRetort(9));
    EXPECT_TRUE(g_Dialog.EndSubject());
    EXPECT_EQ(g_Dialog.GetState(), "NoDial");
    EXPECT_FALSE(ui->IsInDialog());
    EXPECT_TRUE(ui->m_RootEnabled);
    EXPECT_EQ(core->m_CursorState.m_Visible, 1);
    core->m_DefaultSoundManager = nullptr;
    delete voices;
}

// Who hears the end of a line whose voice cannot play: the voices' manager's
// notify script first (a fixed view takes it while it is open), then the
// interface's, each once, as a voice that played out is announced.
struct VoicelessEndCase
{
    const char* name;
    int notify; // the voices' manager's notify script: 0 none, 1 the interface's, 2 the view's
    std::vector<std::string> heard;
};

void PrintTo(const VoicelessEndCase& c, std::ostream* os) { *os << c.name; }

class VoicelessEndTest : public MainInterfaceBandTest, public ::testing::WithParamInterface<VoicelessEndCase>
{
};

TEST_P(VoicelessEndTest, TheManagersNotifyScriptAndTheInterfaceHearItOnce)
{
    CoreSounds sounds(host.system);
    g_Dialog.AddSpeaker("Ann", 0xFF102030u);
    g_Dialog.AddSubject("greet", 20, false);
    g_Dialog.AddSubjectRetort("greet", "Ann", 11); // no sound in the table
    auto* voices = new CSoundManagerEx();
    core->m_DefaultSoundManager = voices;
    ASSERT_TRUE(NotingSounds("Interface", ui, ui->GetScriptHandle()));
    const i32 view = static_cast<i32>(CScriptManager::NewScriptHandle());
    ASSERT_TRUE(NotingSounds("View", nullptr, view));
    const i32 notify[] = {-1, ui->GetScriptHandle(), view};
    voices->SetNotifyScript(notify[GetParam().notify]);

    ASSERT_TRUE(g_Dialog.StartSubject("greet"));
    Journal();
    EXPECT_TRUE(g_Dialog.ContinueRetort());
    EXPECT_TRUE(ui->IsVoiceSilent());
    EXPECT_EQ(Journal(), GetParam().heard);

    EXPECT_TRUE(g_Dialog.EndRetort(11));
    EXPECT_TRUE(g_Dialog.EndSubject());
    EXPECT_FALSE(ui->IsInDialog());
    core->m_ScriptManager.DestroyScript(view);
    core->m_DefaultSoundManager = nullptr;
    delete voices;
}

INSTANTIATE_TEST_SUITE_P(
    Listeners, VoicelessEndTest,
    ::testing::Values(VoicelessEndCase{"NoNotifyScript", 0, {"INTERFACE:sound:11:011"}},
                      VoicelessEndCase{"TheInterfacesOwn", 1, {"INTERFACE:sound:11:011"}},
                      VoicelessEndCase{"AFixedViews", 2, {"VIEW:sound:11:011", "INTERFACE:sound:11:011"}}),
    [](const ::testing::TestParamInfo<VoicelessEndCase>& info) { return std::string(info.param.name); });

// Going on with no retort left has nothing to end: the game comes back.
TEST_F(MainInterfaceBandTest, GoingOnPastTheLastRetortGivesTheGameBack)
{
    g_Dialog.AddSpeaker("Ann", 0xFF102030u);
    g_Dialog.AddSubject("bye", 21, false);
    EXPECT_FALSE(g_Dialog.StartSubject("bye") && g_Dialog.GetState() != "SubjectEnd");
    ClearTrace();
    EXPECT_TRUE(g_Dialog.ContinueRetort());
    EXPECT_EQ(Traced("Erreur ( CMainInterface \\ PlayCurrentRetort ) : pas de réplique à jouer !"), 1);
    EXPECT_TRUE(ui->m_RootEnabled);
    EXPECT_EQ(core->m_CursorState.m_Visible, 1);
}

// ---------------------------------------------------------------- the frame

TEST_F(MainInterfaceTest, EscapeLeavesTheGameOnlyOutOfEverything)
{
    LookScene* scene = new LookScene();
    WithScene(scene);
    ui->ShowCursor(true);
    struct Case
    {
        const char* what;
        bool left, space, inDialog, inQcm, cursorShown, inventory;
        bool leaves;
    };
    // The one that leaves comes last: it opens the menus.
    const Case cases[] = {
        {"left held", true, false, false, false, true, true, false},
        {"space held", false, true, false, false, true, true, false},
        {"retort", false, false, true, false, true, true, false},
        {"choice list", false, false, false, true, true, true, false},
        {"cursor hidden", false, false, false, false, false, true, false},
        {"inventory off", false, false, false, false, true, false, false},
        {"plain", false, false, false, false, true, true, true},
    };
    for (const Case& c : cases)
    {
        ui->m_bSkipInputDown = 0;
        core->m_MouseButtons[0] = c.left ? 1 : 0;
        core->m_MouseButtons[3] = c.left ? 1 : 0;
        SetKey(57, c.space);
        SetKey(1, true);
        ui->m_InDialog = c.inDialog;
        ui->m_bInQCM = c.inQcm ? 1 : 0;
        ui->m_bCursorShown = c.cursorShown ? 1 : 0;
        ui->m_bInventoryEnabled = c.inventory ? 1 : 0;
        CScriptFunction::SetGlobalNumber("nMenu", 0.0f);
        Journal();
        ui->Update(1000);
        float menu = 0;
        CScriptFunction::GetGlobalNumber("nMenu", &menu);
        const Lines expected = c.leaves ? Lines{"SCENE:LeaveGame::nil", "SCENE:UndoDrag::nil", "module Menus bInGame=1 nMenu=2"}
                                         : Lines{};
        EXPECT_EQ(Journal(), expected) << c.what;
        EXPECT_EQ(menu, c.leaves ? 2.0f : 0.0f) << c.what;
    }
    SetKey(1, false);
    SetKey(57, false);
}

TEST_F(MainInterfaceTest, TheRightButtonLadderActsOnAPressOnly)
{
    LookScene* scene = new LookScene();
    WithScene(scene);
    Object("Shell", 3, 100);
    enum Setup
    {
        kPlain,
        kDialog,
        kCursorHidden,
        kZoom,
        kInHand,
        kPalette,
        kLithophone,
        kInventoryOff,
    };
    struct Case
    {
        const char* what;
        Setup setup;
        i32 barBefore;
        bool press;
        i32 barAfter; // after the frame's bar step
        bool undo;    // the scene heard "UndoDrag"
    };
    const Case cases[] = {
        {"bar hidden: opens", kPlain, 2, true, 8, false},
        {"bar shown: closes", kPlain, 1, true, 64, false},
        {"held, not pressed", kPlain, 2, false, 2, false},
        {"bar coming in", kPlain, 8, true, 8, false},
        {"bar going out", kPlain, 64, true, 64, false},
        {"in a retort", kDialog, 2, true, 2, false},
        {"cursor hidden", kCursorHidden, 2, true, 2, false},
        {"zoom: closes it", kZoom, 2, true, 64, false},
        {"object in hand", kInHand, 2, true, 2, true},
        {"palette open", kPalette, 2, true, 2, true},
        {"lithophone", kLithophone, 2, true, 2, true},
        {"inventory off", kInventoryOff, 2, true, 2, true},
    };
    for (const Case& c : cases)
    {
        ui->m_InDialog = c.setup == kDialog;
        ui->m_bCursorShown = c.setup == kCursorHidden ? 0 : 1;
        ui->m_bZoomOpen = c.setup == kZoom ? 1 : 0;
        ui->m_bPaletteOpen = c.setup == kPalette ? 1 : 0;
        ui->m_bLithophoneEnabled = c.setup == kLithophone ? 1 : 0;
        ui->m_bInventoryEnabled = c.setup == kInventoryOff ? 0 : 1;
        g_Inventory.clear();
        if (c.setup == kInHand)
        {
            ui->AddToInventory("Shell", 1);
            ui->RefreshInventorySlots();
            ui->ClickInventorySlot(g_InventorySlots[0]);
            ASSERT_NE(g_pInHandItem, nullptr);
        }
        ui->m_nBarState = c.barBefore;
        ui->m_nBarStartTime = timeGetTime();
        Right(true, c.press);
        Journal();
        ui->Update(1000);
        EXPECT_EQ(ui->m_nBarState, c.barAfter) << c.what;
        const Lines journal = Journal();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "SCENE:UndoDrag:" +
                                                                 std::string(c.setup == kInHand ? "Shell" : "") + ":nil"),
                  c.undo ? 1 : 0)
            << c.what;
        if (c.setup == kInHand)
        {
            EXPECT_EQ(g_pInHandItem, nullptr);
            EXPECT_EQ(g_Inventory.size(), 1u);
        }
        if (c.setup == kZoom)
        {
            EXPECT_FALSE(ui->m_bZoomOpen);
        }
        if (std::string(c.what) == "bar shown: closes")
        {
            EXPECT_EQ(ui->m_nCursor, 8);
        }
        ui->m_nBarState = 2;
        ui->m_bZoomOpen = 0;
    }
    Right(false, false);
    ui->m_InDialog = false;
}

TEST_F(MainInterfaceTest, TheFrameEnablesTheArrowsAndPlacesTheReminders)
{
    struct Case
    {
        std::size_t entries;
        i32 first;
        bool right, left;
    };
    // Right while an entry lies past the tenth slot, left while one lies
    // before the first.
    const Case cases[] = {{1, 0, false, false},  {10, 0, false, false}, {11, 0, true, false},
                          {11, 1, false, true},  {12, 1, true, true}};
    for (const Case& c : cases)
    {
        g_Inventory.assign(c.entries, CInventoryEntry{"Nothing", 1, 0});
        ui->m_nFirstSlot = c.first;
        ui->Update(1000);
        EXPECT_EQ(ui->m_pInvRightWidget->GetItem()->m_Enabled != 0, c.right) << c.entries << " " << c.first;
        EXPECT_EQ(ui->m_pInvLeftWidget->GetItem()->m_Enabled != 0, c.left) << c.entries << " " << c.first;
    }

    // Below a shown gauge; the encyclopedia's beside the goals' while that
    // blinks.
    struct Place
    {
        bool gauge, goals;
        float goalsX, encycloX, y;
    };
    const Place places[] = {{false, false, 944, 944, 10}, {true, true, 944, 856, 84}, {true, false, 944, 944, 84}};
    for (const Place& p : places)
    {
        ui->m_pPaletteJaugeWidget->SetShow(p.gauge);
        ui->m_bBlinkGoals = p.goals ? 1 : 0;
        ui->m_bBlinkEncyclo = 0;
        ui->Update(1000);
        EXPECT_NEAR(ui->m_pBlinkGoalsWidget->m_X * 1024, p.goalsX, 1e-3);
        EXPECT_NEAR(ui->m_pBlinkGoalsWidget->m_Y * 768, p.y, 1e-3);
        EXPECT_NEAR(ui->m_pBlinkEncycloWidget->m_X * 1024, p.encycloX, 1e-3);
        EXPECT_NEAR(ui->m_pBlinkEncycloWidget->m_Y * 768, p.y, 1e-3);
    }
}

TEST_F(MainInterfaceTest, WidgetEventsTakeSlotPrefixesBeforeButtons)
{
    Object("Shell", 3, 100);
    ui->AddToInventory("Shell", 1);
    ui->RefreshInventorySlots();
    CWidget* slot = g_InventorySlots[0];
    ASSERT_EQ(slot->GetName(), "objinv(Shell 0)");

    // A right click takes nothing; a left one does, whatever the case of
    // the name.
    ui->OnWidgetEvent(slot, 3, 2);
    EXPECT_EQ(g_pInHandItem, nullptr);
    slot->m_Name = "OBJINV(Shell 0)";
    ui->OnWidgetEvent(slot, 3, 1);
    ASSERT_NE(g_pInHandItem, nullptr);
    // Put down in an empty slot by its prefix.
    ui->RefreshInventorySlots();
    CWidget* empty = g_InventorySlots[2];
    ASSERT_EQ(empty->GetName(), "voidinv(2)");
    empty->m_Name = "VoidInv(2)";
    ui->OnWidgetEvent(empty, 3, 1);
    EXPECT_EQ(g_pInHandItem, nullptr);
    ASSERT_EQ(g_Inventory.size(), 3u);
    EXPECT_EQ(g_Inventory[2].name, "Shell");

    // The buttons open on a left release only.
    ui->m_bGoalsLit = 1;
    ui->OnWidgetEvent(ui->m_pGoalsWidget, 4, 2);
    EXPECT_TRUE(ui->m_bGoalsLit);
    ui->OnWidgetEvent(ui->m_pGoalsWidget, 4, 1);
    EXPECT_FALSE(ui->m_bGoalsLit);
    ui->m_bEncyclopediaLit = 1;
    ui->OnWidgetEvent(ui->m_pEncyclopediaWidget, 4, 1);
    EXPECT_FALSE(ui->m_bEncyclopediaLit);
    ui->OnWidgetEvent(ui->m_pZoomsWidget, 4, 1);
    EXPECT_TRUE(ui->m_bZoomOpen);
    ui->CloseZoom();
    g_Inventory.assign(12, CInventoryEntry{"Nothing", 1, 0});
    ui->OnWidgetEvent(ui->m_pInvRightWidget, 4, 1);
    EXPECT_EQ(ui->m_nFirstSlot, 1);
    ui->OnWidgetEvent(ui->m_pInvLeftWidget, 4, 2);
    EXPECT_EQ(ui->m_nFirstSlot, 1);
    ui->OnWidgetEvent(ui->m_pInvLeftWidget, 4, 1);
    EXPECT_EQ(ui->m_nFirstSlot, 0);

    // A button whose name takes a slot's prefix is a slot: it opens nothing.
    ui->m_bGoalsLit = 1;
    ui->m_pGoalsWidget->m_Name = "objinvGoals";
    ui->OnWidgetEvent(ui->m_pGoalsWidget, 4, 1);
    EXPECT_TRUE(ui->m_bGoalsLit);
    ui->m_pGoalsWidget->m_Name = "Goals";

    // A torch dropped on the light is used up and resets it.
    g_Inventory.clear();
    Object("Torche", 3, 200);
    ui->AddToInventory("Torche", 1);
    ui->RefreshInventorySlots();
    ui->ClickInventorySlot(g_InventorySlots[0]);
    ASSERT_EQ(g_InHandEntry.name, "Torche");
    Journal();
    ui->OnWidgetEvent(ui->m_pLightWidget, 0, 0);
    EXPECT_EQ(g_pInHandItem, nullptr);
    EXPECT_TRUE(g_Inventory.empty());
    EXPECT_EQ(Journal(), (Lines{"INTERFACE:ResetLight:Interface:nil"}));
}

TEST_F(MainInterfaceTest, TheHandAndTheLinkInDetail)
{
    LookScene* scene = new LookScene();
    WithScene(scene);
    CSprItem* key = Object("Key");
    // The focus is reset when the dragged item changes, not when it stays.
    core->m_FocusReset = 0;
    ui->DragItem(key, false);
    EXPECT_EQ(core->m_FocusReset, 1);
    core->m_FocusReset = 0;
    ui->DragItem(key, false);
    EXPECT_EQ(core->m_FocusReset, 0);
    ui->DragItem(nullptr, false);

    // Hidden "InHand": the object still follows the mouse.
    ui->m_bHideObjInHand = 1;
    g_InHandEntry.name = "BranchesAllumees";
    g_pInHandItem = static_cast<CSprItem*>(key->Clone("BranchesAllumees", 0, 0));
    ui->TakeObjInHand(false);
    EXPECT_EQ(ui->GetDraggedItem(), g_pInHandItem);
    EXPECT_FALSE(ui->m_pInHandWidget->m_Shown);
    EXPECT_EQ(ui->m_nBarState, 2);
    ui->m_bHideObjInHand = 0;
    // The lit branch goes back under its unlit name.
    Journal();
    ui->UndoDrag();
    ASSERT_FALSE(g_Inventory.empty());
    EXPECT_EQ(g_Inventory.back().name, "Branches");
    EXPECT_EQ(Journal(), (Lines{"SCENE:UndoDrag:BranchesAllumees:nil"}));

    // The workshop cursor with a "MouseLink" copy half a sprite off.
    CSprItem* lever = Object("Lever", 5);
    lever->m_CurrentFrame = 4;
    ui->AttachToCursor(lever);
    EXPECT_EQ(ui->m_nCursor, 15);
    auto* mouseLink = static_cast<CSprItem*>(core->m_MouseLinkItem);
    ASSERT_NE(mouseLink, nullptr);
    EXPECT_EQ(mouseLink->GetName(), "MouseLink");
    EXPECT_EQ(mouseLink->m_CurrentFrame, 0);
    EXPECT_FALSE(mouseLink->m_Animate);
    EXPECT_FLOAT_EQ(core->m_MouseLinkOffsetX, 0.5f);
    EXPECT_FLOAT_EQ(core->m_MouseLinkOffsetY, 0.5f);

    // A link with a source: undone, the source shows again.
    CSprItem* shelf = Object("Shelf");
    shelf->SetVisible(false);
    ui->LinkItemToCursor("Lever", "Shelf", "Open", false);
    EXPECT_EQ(g_LinkSource, "Shelf");
    EXPECT_EQ(g_LinkTarget, "Open");
    EXPECT_EQ(g_LinkedEntry.name, "Lever");
    Journal();
    ui->UndoDrag();
    EXPECT_TRUE(shelf->m_Visible);
    EXPECT_EQ(g_pLinkedItem, nullptr);
    EXPECT_TRUE(g_LinkedEntry.name.empty());
    EXPECT_EQ(core->m_MouseLinkItem, nullptr);
    EXPECT_EQ(Journal(), (Lines{"SCENE:UndoDrag:Lever:nil"}));

    // The cursor's visibility is kept.
    ui->ShowCursor(false);
    EXPECT_EQ(ui->m_bCursorShown, 0);
    ui->ShowCursor(true);
    EXPECT_EQ(ui->m_bCursorShown, 1);
}

TEST_F(MainInterfaceTest, PuttingDownLeavesNoSpriteInTheHandCorner)
{
    Object("A");
    ui->AddToInventory("A", 1);
    ui->m_nBarState = 1;
    ui->RefreshInventorySlots();
    ui->ClickInventorySlot(g_InventorySlots[0]);
    ASSERT_EQ(ui->m_pInHandWidget->GetItem(), g_pInHandItem);
    ui->SetDraggedItem(nullptr); // as RemDraggedItem does
    ui->ClickEmptySlot(g_InventorySlots[4]);
    EXPECT_EQ(g_pInHandItem, nullptr);
    EXPECT_EQ(ui->m_pInHandWidget->GetItem(), nullptr);
    EXPECT_EQ(g_Inventory[4].name, "A");
    // The corner's frame and drawing reach no deleted sprite (sanitizers).
    ui->m_pInHandWidget->Update(1000);
    ui->Draw();
}

TEST_F(MainInterfaceTest, SlotsKnowTheirIndexWhateverTheNameHolds)
{
    Object("Big Key");
    Object("Rope");
    ui->AddToInventory("Rope", 1);
    ui->AddToInventory("Big Key", 2);
    ui->RefreshInventorySlots();
    EXPECT_EQ(g_InventorySlots[1]->GetName(), "objinv(Big Key 1)");
    ui->ClickInventorySlot(g_InventorySlots[1]);
    EXPECT_EQ(g_InHandEntry.name, "Big Key");
    EXPECT_EQ(g_InHandEntry.value, 2);
    ASSERT_EQ(g_Inventory.size(), 1u);
    EXPECT_EQ(g_Inventory[0].name, "Rope");
}

TEST_F(MainInterfaceTest, TheSmallStoneZoomsOnlyAtExactlyOne)
{
    Object("PetitePierre", 4);
    ui->AddToInventory("PetitePierre", 1);
    for (const char* value : {"1.5", "0"})
    {
        SCOPED_TRACE(value);
        ASSERT_EQ(luaL_dostring(core->m_ScriptManager.m_LuaState,
                                (std::string("bPetitePierreAAgrandir = ") + value).c_str()),
                  0);
        ui->RefreshInventorySlots();
        ui->ClickInventorySlot(g_InventorySlots[0]);
        EXPECT_EQ(g_InHandEntry.name, "PetitePierre");
        EXPECT_FALSE(ui->m_bZoomOpen);
        ui->UndoDrag();
    }
    ASSERT_EQ(luaL_dostring(core->m_ScriptManager.m_LuaState, "bPetitePierreAAgrandir = 1"), 0);
    ui->RefreshInventorySlots();
    ui->ClickInventorySlot(g_InventorySlots[0]);
    EXPECT_TRUE(g_InHandEntry.name.empty());
    EXPECT_TRUE(ui->m_bZoomOpen);
    EXPECT_EQ(ui->m_nCursor, 13);
    ASSERT_NE(ui->m_pZoomGfxWidget->GetItem(), nullptr);
    EXPECT_EQ(ui->m_pZoomGfxWidget->GetItem()->GetName(), "ZoomItem");
    EXPECT_EQ(g_Inventory.size(), 1u);
    ui->CloseZoom();
}

TEST_F(MainInterfaceTest, AZoomLocksThePanoramaOnceAndAMissingObjectShowsNoText)
{
    float kept[4];
    std::copy(CWarpItem::GetCameraDeadScreen(), CWarpItem::GetCameraDeadScreen() + 4, kept);
    const float before[4] = {0.2f, 0.8f, 0.25f, 0.75f};
    CWarpItem::SetCameraDeadScreen(before);
    std::map<u32, TextTableEntry> entries;
    entries[100].text = "Shell";
    entries[101].text = "Found on the beach";
    const std::vector<u8> table = TextTableBytes(entries);
    ASSERT_TRUE(core->m_TextTable.LoadFromMemory(table.data(), table.size(), "t.str"));
    Object("Shell", 3, 100);

    ui->OpenZooms();
    ui->ZoomItem("Shell");
    const float* dead = CWarpItem::GetCameraDeadScreen();
    EXPECT_EQ(std::vector<float>(dead, dead + 4), (std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(ui->m_pZoomTxtWidget->m_Shown);

    // No run-time item of that name: an empty picture and no caption.
    ui->ZoomItem("Missing");
    auto* caption = static_cast<CTxtItem*>(ui->m_pZoomTxtWidget->GetItem());
    EXPECT_EQ(ui->m_pZoomGfxWidget->GetItem(), nullptr);
    EXPECT_EQ(std::string(caption->GetText()).find("Shell"), std::string::npos) << caption->GetText();
    EXPECT_FALSE(caption->m_Visible);
    EXPECT_FALSE(ui->m_pZoomTxtWidget->m_Shown);

    ui->CloseZoom();
    EXPECT_EQ(std::vector<float>(dead, dead + 4), std::vector<float>(before, before + 4));
    EXPECT_FALSE(ui->m_bZoomOpen || ui->m_bSceneLocked);
    EXPECT_EQ(ui->m_nCursor, 8);
    CWarpItem::SetCameraDeadScreen(kept);
}

TEST_F(MainInterfaceTest, TheTorchSoundsAndTheLevelsLoudness)
{
    CoreSounds device(host.system);
    const std::string tone = CoreSounds::Tone();
    for (const char* file : {"WAV\\N_Mon_Torche_bc.wav", "WAV\\N_Mon_AllumerTorche.wav",
                             "WAV\\N_Mon_EteindreTorche.wav", "WAV\\Script.wav"})
        WriteFile(file, std::vector<u8>(tone.begin(), tone.end()));
    ASSERT_TRUE(ui->Reload()); // made again, now with its sounds' files
    CSoundManagerEx* sounds = ui->m_SoundManager;
    for (const char* name : {"N_Mon_Torche_bc", "N_Mon_AllumerTorche", "N_Mon_EteindreTorche"})
        EXPECT_EQ(sounds->m_Sounds.count(name), 1u) << name;

    ui->DisplayLight(1);
    EXPECT_TRUE(sounds->IsSndPlaying("N_Mon_Torche_bc"));
    // The loop gets the level's loudness; a script's "M_Mon_Torche_bc" too.
    ui->SetLightLevel(7);
    EXPECT_EQ(sounds->GetSoundVolume("N_Mon_Torche_bc"), 80);
    ASSERT_TRUE(sounds->CreateSound("M_Mon_Torche_bc", "WAV\\Script.wav", 0, false, true));
    ui->SetLightLevel(3);
    EXPECT_EQ(sounds->GetSoundVolume("N_Mon_Torche_bc"), 40);
    EXPECT_EQ(sounds->GetSoundVolume("M_Mon_Torche_bc"), 40);
    ui->SetLightLevel(1);
    EXPECT_EQ(sounds->GetSoundVolume("N_Mon_Torche_bc"), 0);
    ui->SoundLightOff();
    EXPECT_FALSE(sounds->IsSndPlaying("N_Mon_Torche_bc"));

    // Its end takes the three sounds away (before the sound library closes).
    core->SetInterface(nullptr);
    delete ui;
    ui = nullptr;
}

// The interface makes the two sounds it plays itself, as it makes the
// torch's: no script reaches its sound manager.
TEST_F(MainInterfaceTest, TakingAnObjectAndTheBarsButtonsPlayTheInterfacesOwnSounds)
{
    CoreSounds device(host.system);
    const std::string tone = CoreSounds::Tone();
    for (const char* file : {"WAV\\AT_PrendreItem.wav", "WAV\\AT_ClickMenu.wav"})
        WriteFile(file, std::vector<u8>(tone.begin(), tone.end()));
    ASSERT_TRUE(ui->Reload());
    CSoundManagerEx* sounds = ui->m_SoundManager;
    for (const char* name : {"AT_PrendreItem", "AT_ClickMenu"})
        EXPECT_EQ(sounds->m_Sounds.count(name), 1u) << name;

    Object("Shell");
    ui->AddToInventory("Shell", 1);
    ui->m_nBarState = 1;
    ui->RefreshInventorySlots();
    ui->ClickInventorySlot(g_InventorySlots[0]);
    ASSERT_EQ(g_InHandEntry.name, "Shell");
    EXPECT_TRUE(sounds->IsSndPlaying("AT_PrendreItem"));
    sounds->StopSound("AT_PrendreItem");
    ui->UndoDrag(); // the hand emptied: the same sound
    EXPECT_TRUE(sounds->IsSndPlaying("AT_PrendreItem"));
    // A press (not a release) of Goals or Menu, with the left button only.
    for (CWidget* button : {ui->m_pGoalsWidget, ui->m_pMenuWidget})
    {
        sounds->StopSound("AT_ClickMenu");
        ui->OnWidgetEvent(button, 3, 2);
        EXPECT_FALSE(sounds->IsSndPlaying("AT_ClickMenu")) << button->GetName();
        ui->OnWidgetEvent(button, 3, 1);
        EXPECT_TRUE(sounds->IsSndPlaying("AT_ClickMenu")) << button->GetName();
    }
    EXPECT_EQ(Traced("Son introuvable"), 0);
    // Both go with the interface (before the sound library closes).
    core->SetInterface(nullptr);
    delete ui;
    ui = nullptr;
}

TEST_F(MainInterfaceTest, DrawingLeavesTheHeldObjectToTheCursor)
{
    Object("A");
    ui->AddToInventory("A", 1);
    ui->m_nBarState = 1;
    ui->m_bHideObjInHand = 1;
    ui->RefreshInventorySlots();
    ui->ClickInventorySlot(g_InventorySlots[0]);
    ASSERT_NE(ui->GetDraggedItem(), nullptr);
    Mouse(400, 300); // where the base would draw the dragged widget
    Paint(BackSurface, 0xFFFFFFFF);
    ui->Draw();
    // Nothing of the held sprite (0xFF100000) is drawn by the interface.
    for (const auto& row : Rows(BackSurface))
        for (u32 pixel : row)
            ASSERT_NE(pixel & 0xFFFFFF, 0x100000u);
    EXPECT_EQ(ui->GetDraggedItem(), g_pInHandItem);
}
TEST_F(MainInterfaceTest, SlotAndZoomClonesOutliveTheirSource)
{
    CSprItem* shell = Object("Shell", 3);
    ui->AddToInventory("Shell", 1);
    ui->m_nBarState = 4; // the bar opens: the slots show
    ui->UpdateBar(0);
    ui->RefreshInventorySlots();
    ui->OpenZooms();
    ui->ZoomItem("Shell");
    ASSERT_NE(g_InventorySlots[0]->GetItem(), nullptr);
    ASSERT_NE(ui->m_pZoomGfxWidget->GetItem(), nullptr);
    // The scripts destroy the object's item: the copies draw on (sanitizers).
    ASSERT_TRUE(core->DestroyItem(shell));
    EXPECT_EQ(ui->IsItemInInventory("Shell"), nullptr); // no longer registered
    ui->Draw();
    ui->CloseZoom();
    ui->RefreshInventorySlots();
    EXPECT_EQ(g_InventorySlots[0]->GetName(), "objinv(Shell 0)");
    EXPECT_EQ(g_InventorySlots[0]->GetItem(), nullptr);
}
} // namespace

#include "ui/InterfaceTestUtil.h"
#include "ui/TextTableBytes.h"

#include "game/Dialog.h"
#include "game/GameWidgets.h"
#include "game/MainInterface.h"
#include "game/MainInterfaceCommands.h"
#include "platform/Input.h"
#include "script/api/ScriptFunction.h"
#include "ui/TxtItem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

TEST(MainInterfaceCommandArgsTest, ArgumentFormsAndColours)
{
    std::vector<CommandArg> a;
    ASSERT_TRUE(ScanCommandArgs("12 300 0 0 -5", "%d %d %d %d %d", a));
    EXPECT_EQ(CommandColour(a[4].number, a[1].number, a[2].number, a[3].number), 0xFFFF0000u);
    // A missing number is 0; a failed item ends the scan.
    ASSERT_TRUE(ScanCommandArgs("door x 4", "%s %d %d", a));
    EXPECT_EQ(a[0].word, "door");
    EXPECT_EQ(a[1].number, 0);
    EXPECT_EQ(a[2].number, 0);
    ASSERT_TRUE(ScanCommandArgs("", "%s %d", a));
    EXPECT_EQ(a[0].word, "");
    EXPECT_EQ(a[1].number, 0);
    EXPECT_TRUE(ScanCommandArgs(std::string(259, 'w').c_str(), "%s", a));
    EXPECT_FALSE(ScanCommandArgs(std::string(260, 'w').c_str(), "%s", a));

    EXPECT_EQ(CommandNumber("  -42abc"), -42);
    EXPECT_EQ(CommandNumber("abc"), 0);
    EXPECT_EQ(CommandNumber("+7"), 7);
}

// The in-game interface created on an 800 x 600 screen with a text table,
// the gauges' sprites and the inventory items that scripts register.
class MainInterfaceCommandsTest : public InterfaceTest
{
protected:
    void SetUp() override
    {
        InterfaceTest::SetUp();
        Screen(800, 600, kPixelFormatX8R8G8B8, 0xFFFFFFFF);
        core->m_ScreenWidth = 800;
        core->m_ScreenHeight = 600;
        core->m_TextureFormat = core->m_ScreenFormat;
        g_Inventory.clear();
        g_Dialog.ResetSubjects();
        g_Dialog.ResetSubjectsTold();
        const std::string script = "INTERFACE = {}\n";
        WriteFile("Scp\\Interface.scp", std::vector<u8>(script.begin(), script.end()));
        SpriteFile("Spr\\L_palette_jauge_S.SPR", 10);
        SpriteFile("Spr\\C_jauge_propulseur_S.SPR", 4);
        const std::vector<u8> table = TextTableBytes(
            {{5, {"five", ""}}, {6, {"six", ""}}, {12, {"twelve", ""}}, {100, {"a lamp", ""}}});
        ASSERT_TRUE(core->m_TextTable.LoadFromMemory(table.data(), table.size(), "t.str"));
        ui = new CMainInterface(1024, 768);
        ASSERT_TRUE(ui->Create("Scp\\Interface.scp"));
        core->SetInterface(ui);
        core->m_SecondInterface = ui;
    }
    void TearDown() override
    {
        core->SetInterface(nullptr);
        core->m_SecondInterface = nullptr;
        delete ui;
        g_Dialog.ResetSubjects();
        g_Dialog.ResetSubjectsTold();
        InterfaceTest::TearDown();
    }
    void SpriteFile(const std::string& name, u32 frames)
    {
        std::vector<sprite_files::Picture> pictures;
        for (u32 i = 0; i < frames; ++i)
            pictures.push_back(sprite_files::Solid(8, 8, 0xFF200000 + i));
        const std::string bytes = sprite_files::Sprite(pictures);
        WriteFile(name, std::vector<u8>(bytes.begin(), bytes.end()));
    }
    // A scene object as the scripts make it: a run-time sprite of the core
    // with its description id, registered with the interface unless told.
    CSprItem* Object(const std::string& name, bool registered = true)
    {
        SpriteFile("spr\\" + name + ".spr", 3);
        auto* item = new CSprItem();
        EXPECT_TRUE(
            item->Create(name.c_str(), ("spr\\" + name + ".spr").c_str(), -1, 0.1f, 0.2f, 1024, 768, 1, 0));
        item->m_Reserved[0] = 100;
        core->AddItem(item);
        if (registered)
            ui->AddInventoryItem(item);
        return item;
    }
    std::string Run(const char* name, const std::string& args = "")
    {
        const char* result = ui->ExecuteCommand(name, args.c_str());
        return result ? result : "<none>";
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (const CInventoryEntry& entry : g_Inventory)
            out.push_back(entry.name);
        return out;
    }
    CTxtItem* Text(CWidget* widget) { return static_cast<CTxtItem*>(widget->GetItem()); }
    CSprItem* Sprite(CWidget* widget) { return static_cast<CSprItem*>(widget->GetItem()); }

    CMainInterface* ui = nullptr;
};

TEST_F(MainInterfaceCommandsTest, NamesIgnoreCaseAndUnknownNamesAnswerNothing)
{
    Object("Lamp");
    EXPECT_EQ(Run("additemtoinventorynodisplay", "Lamp"), "1");
    EXPECT_EQ(Run("ADDITEMTOINVENTORYNODISPLAY", "Lamp"), "1");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Lamp", "Lamp"}));
    EXPECT_EQ(Run("AddItemToInventoryLater", "Lamp"), "<none>");
    EXPECT_EQ(ui->ExecuteCommand(nullptr, "Lamp"), nullptr);
    EXPECT_EQ(Run("SetProgressBarRange", "10"), "<none>");
    EXPECT_EQ(Names().size(), 2u);
    // Arguments that are no text count as an empty one.
    EXPECT_EQ(ui->ExecuteCommand("IsInQCM", nullptr), std::string("0"));
}

// A script may delete any run-time item at any moment (DestroyItemByName):
// the corners that show it without owning it, and the interface's own
// pointers to it, let go of it.
TEST_F(MainInterfaceCommandsTest, ADeletedItemLeavesTheCornersThatShowIt)
{
    auto* taken = static_cast<CInHandWidget*>(ui->m_pTakenWidget);
    auto* hand = static_cast<CInHandWidget*>(ui->m_pInHandWidget);
    auto frame = [&] {
        ui->Update(1000);
        ui->Draw();
    };

    // Shown in the Taken corner, then deleted.
    Object("Lamp");
    EXPECT_EQ(Run("AddItemToInventoryNoDisplay", "Lamp"), "1");
    Run("DisplayTakenObject");
    ASSERT_NE(taken->GetItem(), nullptr);
    ASSERT_TRUE(core->DestroyItemByName("Lamp"));
    EXPECT_EQ(taken->GetItem(), nullptr);
    EXPECT_EQ(ui->m_pLastTaken, nullptr);
    frame();

    // Taken, deleted, and only then shown: nothing to show.
    Object("Rope");
    EXPECT_EQ(Run("AddItemToInventoryNoDisplay", "Rope"), "1");
    ASSERT_TRUE(core->DestroyItemByName("Rope"));
    Run("DisplayTakenObject");
    EXPECT_EQ(taken->GetItem(), nullptr);
    frame();

    // Dragged (the hand shows it), then deleted.
    CSprItem* stone = Object("Stone");
    ui->DragItem(stone, false);
    ASSERT_EQ(hand->GetItem(), stone);
    ASSERT_TRUE(core->DestroyItem(stone));
    EXPECT_EQ(hand->GetItem(), nullptr);
    EXPECT_EQ(ui->m_pDraggedItem, nullptr);
    EXPECT_EQ(ui->GetDraggedItem(), nullptr);
    frame();

    // The corners' backgrounds are run-time items too.
    ASSERT_NE(taken->m_pFondTake, nullptr);
    ASSERT_TRUE(core->DestroyItem(taken->m_pFondTake));
    ASSERT_TRUE(core->DestroyItem(hand->m_pFondHold));
    EXPECT_EQ(taken->m_pFondTake, nullptr);
    EXPECT_EQ(hand->m_pFondHold, nullptr);
    Object("Key");
    Run("AddItemToInventoryNoDisplay", "Key");
    Run("DisplayTakenObject");
    frame();
}

TEST_F(MainInterfaceCommandsTest, TextsAndThePopupBand)
{
    EXPECT_EQ(Run("DisplayText", "12 300 0 0 -5"), "1");
    CTxtItem* text = Text(ui->m_pCurrentTextWidget);
    EXPECT_EQ(text->m_Color, 0xFFFF0000u);
    EXPECT_STREQ(text->GetText(), "twelve");
    EXPECT_EQ(text->m_HorizontalAlign, 2);
    EXPECT_EQ(text->m_VerticalAlign, 2);
    EXPECT_TRUE(ui->m_pCurrentTextWidget->m_Shown);
    EXPECT_EQ(Run("ClearText"), "1");
    EXPECT_FALSE(ui->m_pCurrentTextWidget->m_Shown);
    EXPECT_EQ(text->m_Color, 0x00FFFFFFu);

    EXPECT_EQ(Run("DisplayDialog", "1"), "<none>");
    EXPECT_TRUE(ui->m_pCurrentTextWidget->m_Shown);
    EXPECT_TRUE(text->m_Visible);
    EXPECT_EQ(Run("DisplayDialog", "0"), "<none>");
    EXPECT_FALSE(ui->m_pCurrentTextWidget->m_Shown);
    EXPECT_EQ(ui->m_bDialogShown, 1);

    EXPECT_EQ(Run("DisplayPopup", "5 0"), "<none>");
    EXPECT_STREQ(Text(ui->m_pPopupWidget)->GetText(), "five\r\n");
    EXPECT_TRUE(ui->m_pPopupWidget->m_Shown);
    EXPECT_EQ(ui->m_bPopupShown, 1);
    Run("DisplayPopup", "5 6");
    EXPECT_STREQ(Text(ui->m_pPopupWidget)->GetText(), "five\r\nsix");
    EXPECT_EQ(Run("HidePopup"), "<none>");
    EXPECT_FALSE(ui->m_pPopupWidget->m_Shown);
    EXPECT_EQ(ui->m_bPopupShown, 0);
}

TEST_F(MainInterfaceCommandsTest, NumbersDriveTheGaugesToolsAndFlags)
{
    struct Case
    {
        const char* command;
        const char* args;
        std::function<bool(CMainInterface&)> holds;
    };
    auto frame = [](CWidget* w) { return static_cast<CSprItem*>(w->GetItem())->m_CurrentFrame; };
    const Case cases[] = {
        {"SetPaletteJauge", "3", [&](CMainInterface& u) { return frame(u.m_pPaletteJaugeWidget) == 3; }},
        // Out of 0..7, or past the frames: nothing, the widget stays hidden.
        {"SetPaletteJauge", "8",
         [&](CMainInterface& u)
         { return frame(u.m_pPaletteJaugeWidget) == 3 && !u.m_pPaletteJaugeWidget->m_Shown; }},
        {"SetPaletteJauge", "-1", [&](CMainInterface& u) { return frame(u.m_pPaletteJaugeWidget) == 3; }},
        {"SetPropulseurJauge", "2",
         [&](CMainInterface& u)
         {
             return u.m_pPropulseurJaugeWidget->m_Shown && u.m_pPropulseurJaugeWidget->GetItem()->m_Visible &&
                    frame(u.m_pPropulseurJaugeWidget) == 2;
         }},
        {"SetPropulseurJauge", "6",
         [&](CMainInterface& u)
         { return u.m_pPropulseurJaugeWidget->m_Shown && frame(u.m_pPropulseurJaugeWidget) == 2; }},
        {"SetPropulseurJauge", "0",
         [&](CMainInterface& u) {
             return !u.m_pPropulseurJaugeWidget->m_Shown && !u.m_pPropulseurJaugeWidget->GetItem()->m_Visible;
         }},
        {"SetNucleusJauge", "8", [&](CMainInterface& u) { return !u.m_pNucleusJaugeWidget->m_Shown; }},
        {"WarpQuitButton", "1",
         [&](CMainInterface& u) { return u.m_pWarpQuitWidget->m_Shown && u.m_pWarpQuitWidget->m_Enabled; }},
        {"WarpQuitButton", "2",
         [&](CMainInterface& u) { return u.m_pWarpQuitWidget->m_Shown && u.m_pWarpQuitWidget->m_Enabled; }},
        {"WarpQuitButton", "off",
         [&](CMainInterface& u) { return !u.m_pWarpQuitWidget->m_Shown && !u.m_pWarpQuitWidget->m_Enabled; }},
        {"TakePaletteTampon", "0", [&](CMainInterface& u) { return u.m_pTamponWidget->m_Shown; }},
        {"TakePaletteTampon", "1", [&](CMainInterface& u) { return !u.m_pTamponWidget->m_Shown; }},
        {"TakePaletteCrayon", "7", [&](CMainInterface& u) { return u.m_pCrayonWidget->m_Shown; }},
        {"LithophoneEnabled", "1", [&](CMainInterface& u) { return u.m_bLithophoneEnabled == 1; }},
        {"LithophoneEnabled", "2", [&](CMainInterface& u) { return u.m_bLithophoneEnabled == 1; }},
        {"InventoryEnabled", " 0", [&](CMainInterface& u) { return u.m_bInventoryEnabled == 0; }},
        {"HideObjInHand", "1", [&](CMainInterface& u) { return u.m_bHideObjInHand == 1; }},
        {"BlinkGoals", "1", [&](CMainInterface& u) { return u.m_bBlinkGoals == 1; }},
        {"BlinkGoals", "3", [&](CMainInterface& u) { return u.m_bBlinkGoals == 1; }},
        {"BlinkGoals", "0", [&](CMainInterface& u) { return u.m_bBlinkGoals == 0; }},
        {"DisplayLight", "1", [&](CMainInterface& u) { return u.m_bLightDisplayed == 1; }},
        {"SetLightLevel", "4", [&](CMainInterface& u) { return u.m_nLightLevel == 4; }},
        {"ActiverPalette", "1", [&](CMainInterface& u) { return u.m_bPaletteOpen == 1; }},
        {"ActiverPalette", "0", [&](CMainInterface& u) { return u.m_bPaletteOpen == 0; }},
    };
    EXPECT_EQ(Run("GetLightLevel"), "9");
    EXPECT_EQ(Run("IsLightDisplayed"), "0");
    for (const Case& c : cases)
    {
        EXPECT_EQ(Run(c.command, c.args), "<none>") << c.command << " " << c.args;
        EXPECT_TRUE(c.holds(*ui)) << c.command << " " << c.args;
    }
    EXPECT_EQ(Run("GetLightLevel"), "4");
    EXPECT_EQ(Run("IsLightDisplayed"), "1");
    MouseDeltaX = 3;
    MouseDeltaY = -4;
    EXPECT_EQ(Run("GetMouseVelocity"), "25");
    MouseDeltaX = MouseDeltaY = 0;
}

TEST_F(MainInterfaceCommandsTest, TheHandAndTheInventory)
{
    CSprItem* lamp = Object("Lamp");
    Object("Rope");
    Object("Ghost", false); // a scene object the interface does not know

    // With display, the first description shows for two seconds.
    host.system.milliseconds = 5000;
    EXPECT_EQ(Run("AddItemToInventory", "Lamp"), "1");
    EXPECT_EQ(ui->m_pLastTaken, lamp);
    EXPECT_STREQ(Text(ui->m_pCurrentTextWidget)->GetText(), "a lamp");
    EXPECT_EQ(Text(ui->m_pCurrentTextWidget)->m_Color, 0xFFFFFFFFu);
    EXPECT_EQ(ui->m_nTextStartTime, 5000u);
    EXPECT_EQ(ui->m_nTextDuration, 2000u);
    EXPECT_EQ(Run("AddItemToInventoryNoDisplay", "Rope"), "1");
    EXPECT_EQ(Run("DisplayTakenObject"), "<none>");
    auto* taken = static_cast<CInHandWidget*>(ui->m_pTakenWidget);
    EXPECT_EQ(taken->GetItem(), ui->m_pLastTaken);
    EXPECT_EQ(taken->GetItem()->GetName(), "Rope");
    EXPECT_EQ(taken->m_nTimeLeft, 2000);
    EXPECT_EQ(taken->m_bHold, 0);
    EXPECT_TRUE(taken->m_Shown);
    // An object without a run-time item is listed all the same.
    EXPECT_EQ(Run("AddItemToInventory", "Nothing"), "1");
    EXPECT_EQ(ui->m_pLastTaken, nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Lamp", "Rope", "Nothing"}));

    // Into the hand from the inventory, then back at the end by the next
    // take; a name not listed only gives back what was held.
    EXPECT_EQ(Run("SetObjInvInHand", "Lamp"), "1");
    ASSERT_NE(g_pInHandItem, nullptr);
    EXPECT_EQ(g_InHandEntry.name, "Lamp");
    EXPECT_EQ(g_InHandEntry.addTime, 5000u);
    EXPECT_EQ(g_pInHandItem->m_File, lamp->m_File);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Rope", "Nothing"}));
    EXPECT_EQ(Run("SetObjInvInHand", "Lantern"), "1");
    EXPECT_EQ(g_pInHandItem, nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Rope", "Nothing", "Lamp"}));

    // A new object in the hand, not taken from the list.
    host.system.milliseconds = 7000;
    EXPECT_EQ(Run("SetObjInHand", "Rope"), "1");
    EXPECT_EQ(g_InHandEntry.addTime, 7000u);
    EXPECT_EQ(Names().size(), 3u);
    // Used up: neither in the hand nor in the inventory.
    EXPECT_EQ(Run("LeaveDraggedItem"), "1");
    EXPECT_EQ(g_pInHandItem, nullptr);
    EXPECT_TRUE(g_InHandEntry.name.empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Rope", "Nothing", "Lamp"}));

    // No registered item to draw: traced, and the hand stays empty after
    // giving back what it held.
    Run("SetObjInHand", "Lamp");
    host.system.debugCalls.clear();
    for (const char* command : {"SetObjInHand", "SetObjInvInHand"})
    {
        EXPECT_EQ(Run(command, "Nothing"), "1") << command;
        EXPECT_EQ(g_pInHandItem, nullptr) << command;
        EXPECT_TRUE(g_InHandEntry.name.empty()) << command;
    }
    EXPECT_NE(host.system.DebugText().find("objet Nothing non enregistré"), std::string::npos);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Rope", "Nothing", "Lamp", "Lamp"}));
    Run("SetObjInvInHand", "Ghost");
    EXPECT_EQ(g_pInHandItem, nullptr);

    // The first of two entries goes; names compare exactly; the whole text
    // is the name for HasTorchInInv.
    EXPECT_EQ(Run("RemItemFromInventory", "Lamp"), "1");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Rope", "Nothing", "Lamp"}));
    EXPECT_EQ(Run("RemItemFromInventory", "rope"), "1");
    EXPECT_EQ(Names().size(), 3u);
    g_Inventory.push_back(CInventoryEntry{"Old Torch", -1, 0});
    EXPECT_EQ(Run("HasTorchInInv", "Old Torch"), "1");
    EXPECT_EQ(Run("HasTorchInInv", "Old"), "0");

    // A word over 259 characters: nothing done, nothing answered, a trace.
    host.system.debugCalls.clear();
    EXPECT_EQ(Run("AddItemToInventory", std::string(260, 'x')), "<none>");
    EXPECT_EQ(Names().size(), 4u);
    EXPECT_NE(host.system.DebugText().find("mot de plus de 259"), std::string::npos);
}

TEST_F(MainInterfaceCommandsTest, ConversationThroughTheCommands)
{
    EXPECT_EQ(Run("CurrentRetort"), "-1");
    EXPECT_EQ(Run("CurrentSpeaker"), "NoDial");
    EXPECT_EQ(Run("IsVoiceSilent"), "0"); // not in a dialogue
    EXPECT_EQ(Run("ADDSPEAKER", "Ann 300 -1 16"), "1");
    EXPECT_EQ(g_Dialog.m_Speakers["Ann"].m_Colour, 0xFFFFFF10u);
    EXPECT_EQ(Run("AddSubject", "hello 5 1"), "1");
    EXPECT_EQ(Run("AddSubjectRetort", "hello Ann 100"), "1");
    EXPECT_EQ(Run("GetDialogFlag", "hello 1"), "1");
    EXPECT_EQ(Run("SetDialogFlag", "hello 8 3"), "1");
    EXPECT_EQ(Run("GetDialogFlag", "hello 8"), "1");
    EXPECT_EQ(Run("CurrentSubject"), "NoDial");
    EXPECT_EQ(Run("playsubject", "hello"), "1");
    EXPECT_EQ(Run("WhoHasToTalk"), "Ann");
    EXPECT_EQ(Run("CurrentSpeaker"), "Ann");
    EXPECT_EQ(Run("CurrentRetort"), "100");
    EXPECT_EQ(Run("ContinueRetort"), "1");
    EXPECT_EQ(Run("WhoHasToTalk"), "Running");
    // The retort has no voice: it is over as if its voice had played out.
    EXPECT_EQ(Run("IsVoiceSilent"), "1");
    EXPECT_TRUE(ui->IsInDialog());
    EXPECT_EQ(Run("EndCurrentRetort", "99"), "0");
    EXPECT_EQ(Run("EndCurrentRetort", "100"), "1");
    EXPECT_EQ(Run("WhoHasToTalk"), "SubjectEnd");
    EXPECT_EQ(Run("LastSpeaker"), "Ann");
    EXPECT_EQ(Run("EndSubject"), "1");
    EXPECT_EQ(Run("WhoHasToTalk"), "NoDial");
    EXPECT_TRUE(g_Dialog.IsSubjectTold("hello"));
    EXPECT_EQ(Run("CancelRunningDialog"), "<none>");
    EXPECT_TRUE(g_Dialog.Subjects().empty());
    EXPECT_EQ(Run("ResetSubjectsTold"), "1");
    EXPECT_FALSE(g_Dialog.IsSubjectTold("hello"));

    const std::string longName = std::string(260, 's') + " 1 1";
    EXPECT_EQ(Run("AddSubject", longName), "<none>");
    EXPECT_TRUE(g_Dialog.Subjects().empty());
}

TEST_F(MainInterfaceCommandsTest, TheProgressBarTurnsTheHourglass)
{
    SpriteFile("spr\\sablier.spr", 3);
    auto* hourglass = new CSprItem();
    ASSERT_TRUE(hourglass->Create("SprSablier", "spr\\sablier.spr", -1, 0.0f, 0.0f, 1024, 768, 1, 0));
    core->AddItem(hourglass);
    for (i32 expected : {1, 2, 0, 1})
    {
        EXPECT_EQ(Run("UpdateProgressBar", "1"), "<none>");
        EXPECT_EQ(hourglass->m_CurrentFrame, expected);
    }
    EXPECT_EQ(Run("CloseProgressBar", "3"), "<none>");
}

// What a script asks for and does not get is named in the trace: the file
// of a sprite, the id of a text, the name of an item. Each call fails or
// shows nothing, so the trace is the author's only sign.
struct MissingCase
{
    const char* name;
    std::function<void(CCore&, CMainInterface&)> call;
    const char* traced;
};

class ScriptFailures : public MainInterfaceCommandsTest, public ::testing::WithParamInterface<MissingCase>
{
};

TEST_P(ScriptFailures, NameWhatIsMissing)
{
    const MissingCase& c = GetParam();
    ASSERT_TRUE(core->AllocTabCursor());
    ClearTrace();
    c.call(*core, *ui);
    EXPECT_EQ(Traced(c.traced), 1) << c.traced;
}

INSTANTIATE_TEST_SUITE_P(
    MainInterface, ScriptFailures,
    ::testing::Values(
        MissingCase{"CreateSprItem",
                    [](CCore&, CMainInterface&)
                    { EXPECT_EQ(CScriptFunction::CreateSprItem("Key", "Spr\\nokey.spr", 0, -1, -1, 0), nullptr); },
                    "Erreur creation sprite Key, fichier <Spr\\nokey.spr> !"},
        MissingCase{"SetCursor",
                    [](CCore&, CMainInterface&) { EXPECT_EQ(CScriptFunction::SetCursor(3, "Spr\\nocursor.spr"), -1); },
                    "Erreur creation sprite Spr\\nocursor.spr, fichier <Spr\\nocursor.spr> !"},
        MissingCase{"GetString",
                    [](CCore&, CMainInterface&) { EXPECT_STREQ(CScriptFunction::GetString(4242), ""); },
                    "Erreur( CScriptFunction \\ GetString ) : texte 4242 absent de la table des textes !"},
        MissingCase{"DisplayText",
                    [](CCore&, CMainInterface& ui)
                    { EXPECT_STREQ(ui.ExecuteCommand("DisplayText", "4243 255 255 255 255"), "1"); },
                    "Erreur( CMainInterface \\ ShowTextId ) : texte 4243 absent de la table des textes !"},
        MissingCase{"AddInventoryItem",
                    [](CCore&, CMainInterface&) { EXPECT_EQ(CScriptFunction::AddInventoryItem("Lamp"), -1); },
                    "Erreur( CInterfaceFunctions \\ AddInventoryItem ) : item <Lamp> introuvable !"},
        MissingCase{"SetDraggedItem",
                    [](CCore&, CMainInterface&) { EXPECT_EQ(CScriptFunction::SetDraggedItem("Lamp"), 0); },
                    "Erreur( CInterfaceFunctions \\ SetDraggedItem ) : item <Lamp> introuvable !"}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

// A script that asks every frame for texts the table lacks (a label and its
// hint, say) is told once per id, not every frame: the trace stays readable
// and its file is not opened twice a frame. A table loaded anew tells again.
TEST_F(MainInterfaceCommandsTest, AMissingTextAskedEveryFrameIsTracedOncePerId)
{
    ClearTrace();
    for (int frame = 0; frame < 60; ++frame)
    {
        EXPECT_STREQ(CScriptFunction::GetString(4242), "");
        EXPECT_EQ(Run("DisplayText", "4243 255 255 255 255"), "1");
    }
    EXPECT_EQ(Traced("texte 4242 absent"), 1);
    EXPECT_EQ(Traced("texte 4243 absent"), 1);
    EXPECT_EQ(Traced("absent de la table"), 2);

    core->m_TextTable.Clear();
    ClearTrace();
    EXPECT_STREQ(CScriptFunction::GetString(4242), "");
    EXPECT_STREQ(CScriptFunction::GetString(4242), "");
    EXPECT_EQ(Traced("Erreur( CScriptFunction \\ GetString ) : texte 4242 absent de la table des textes !"), 1);
}

// SetDraggedItem with no name is how a script drops what it drags: no
// item is missing, so nothing is traced.
TEST_F(MainInterfaceCommandsTest, SetDraggedItemWithNoNameDropsWithoutATrace)
{
    ClearTrace();
    EXPECT_EQ(CScriptFunction::SetDraggedItem(""), 0);
    EXPECT_EQ(CScriptFunction::SetDraggedItem(nullptr), 0);
    EXPECT_EQ(ui->GetDraggedItem(), nullptr);
    EXPECT_EQ(Traced("introuvable"), 0);
}

// A text the table has, or the empty id 0, is shown without a trace.
TEST_F(MainInterfaceCommandsTest, KnownTextsAreNotTraced)
{
    ClearTrace();
    EXPECT_STREQ(CScriptFunction::GetString(5), "five");
    EXPECT_STREQ(CScriptFunction::GetString(0), "");
    EXPECT_EQ(Run("DisplayText", "6 255 255 255 255"), "1");
    EXPECT_EQ(Traced("absent de la table"), 0);
}

} // namespace

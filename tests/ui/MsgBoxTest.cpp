/*
 * Checks the message box, whose widgets, labels and button slots are static and therefore shared
 * by every interface. The fixture fills the slots, the text table and a scripted interface,
 * `face`, which it makes the core's current one. Boxes are then opened directly through CMsgBox,
 * through an interface or through the core, and the tests look at the resulting widgets, the
 * callback and which interface holds the box. Because one box serves all, opening, closing and
 * destroying on one interface must leave the others consistent.
 */
#include "InterfaceTestUtil.h"
#include "TextTableBytes.h"

#include "panorama/WarpItem.h"
#include "ui/ButtonItem.h"
#include "ui/TxtItem.h"

namespace
{
using Lines = std::vector<std::string>;

// The game's configuration over sprites of our own: a background of half the
// 800 x 600 reference and buttons of a tenth; texts 185 "Yes" and 186 "No".
class MsgBoxTest : public InterfaceTest
{
protected:
    void SetUp() override
    {
        InterfaceTest::SetUp();
        WriteSprite("spr\\I_popup_H.SPR", 400, 300);
        WriteSprite("spr\\I_popup_H_boutonG.SPR", 80, 60);
        WriteSprite("spr\\I_popup_H_boutonD.SPR", 80, 60);
        CMsgBox::s_BackgroundSprite = "spr\\I_popup_H.SPR";
        // Slots 1 and 4 say "Yes" and slots 2 and 3 say "No". A configuration picks its buttons
        // from these slots, so they must be filled before a box is shown.
        CMsgBox::SetButtonSlot(1, 185, "spr\\I_popup_H_boutonG.SPR");
        CMsgBox::SetButtonSlot(2, 186, "spr\\I_popup_H_boutonD.SPR");
        CMsgBox::SetButtonSlot(3, 186, "spr\\I_popup_H_boutonD.SPR");
        CMsgBox::SetButtonSlot(4, 185, "spr\\I_popup_H_boutonG.SPR");
        CMsgBox::s_TextColor = 0xFF000000;
        const std::vector<u8> table = TextTableBytes({{185, {"Yes", ""}}, {186, {"No", ""}}});
        ASSERT_TRUE(core->m_TextTable.LoadFromMemory(table.data(), table.size()));
        // The interface needs a real script so that its handle differs from -1, which the test of
        // a zero handle relies on.
        WriteScript("Scp\\Face.scp", "FACE");
        ASSERT_TRUE(face.Create("Scp\\Face.scp"));
        core->SetInterface(&face);
    }
    void TearDown() override
    {
        // Destroying the interface also destroys a box it still shows. The slots and the
        // background are static and would otherwise carry over into the next test.
        face.Destroy();
        for (MsgBoxButtonSlot& slot : CMsgBox::s_Slots)
            slot = MsgBoxButtonSlot{};
        CMsgBox::s_BackgroundSprite.clear();
        InterfaceTest::TearDown();
    }
    // The box's widgets as "name:anchor".
    static Lines Layout()
    {
        Lines out;
        // An empty list comes back when there is no box as well as when the box has no children.
        if (CWidgetContainer* box = CMsgBox::GetWidget())
            for (CWidget* w : box->m_Children)
                out.push_back(w->GetName() + ":" + std::to_string(w->m_Anchor));
        return out;
    }
    // Counts the direct children of face's root only, so a box shown on another interface gives 0.
    int BoxesInRoot() const
    {
        int n = 0;
        for (CWidget* w : face.GetRoot()->m_Children)
            n += w->GetName() == "MessageBox";
        return n;
    }

    CInterface face{100, 100};
};

struct ConfigCase
{
    const char* name;
    // True calls ShowMessageTBox, which takes the message itself; false calls ShowMessageHBox,
    // which takes a text number.
    bool textForm;
    int config;
    Lines layout;
};

class MsgBoxConfigs : public MsgBoxTest, public ::testing::WithParamInterface<ConfigCase>
{
};

TEST_P(MsgBoxConfigs, GiveTheirButtonsAndAnchors)
{
    const ConfigCase& c = GetParam();
    if (c.textForm)
        CMsgBox::ShowMessageTBox(1, c.config, "Saved", 0.65f, 0.2f, nullptr, 0, -1);
    else
        CMsgBox::ShowMessageHBox(1, c.config, 185, 0.65f, 0.2f, nullptr, 0, -1);
    EXPECT_EQ(Layout(), c.layout);
}

// After the message, each button is followed by its label on the same anchor. All labels share the
// name MsgBox_Txt1, so a name can't tell them apart and tests read CMsgBox::s_Labels instead. A
// third button takes the place between the other two: 12, 3, 13.
const Lines kOne = {"MsgBox_Txt:0", "MsgBox_Button1:12", "MsgBox_Txt1:12"};
const Lines kTwo = {"MsgBox_Txt:0", "MsgBox_Button1:12", "MsgBox_Txt1:12", "MsgBox_Button2:13", "MsgBox_Txt1:13"};
const Lines kThree = {"MsgBox_Txt:0",      "MsgBox_Button1:12", "MsgBox_Txt1:12", "MsgBox_Button2:3",
                      "MsgBox_Txt1:3",     "MsgBox_Button3:13", "MsgBox_Txt1:13"};

// Configuration 0 differs between the forms: one button with a text number, none with plain text.
// Numbers out of range, 4 and -1, lay out nothing. The names become part of the test names, where
// a minus sign is not allowed, hence TMinus1.
INSTANTIATE_TEST_SUITE_P(All, MsgBoxConfigs,
                         ::testing::Values(ConfigCase{"H0", false, 0, kOne}, ConfigCase{"H1", false, 1, kTwo},
                                           ConfigCase{"H2", false, 2, kTwo}, ConfigCase{"H3", false, 3, kThree},
                                           ConfigCase{"T0", true, 0, {"MsgBox_Txt:0"}},
                                           ConfigCase{"T1", true, 1, kTwo}, ConfigCase{"T3", true, 3, kThree},
                                           ConfigCase{"H4", false, 4, {}}, ConfigCase{"TMinus1", true, -1, {}}),
                         [](const ::testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

TEST_F(MsgBoxTest, TheBoxIsCentredWithItsTextAndTheConfigurationsLabels)
{
    CMsgBox::ShowMessageHBox(1, 1, 186, 0.65f, 0.2f, nullptr, 0, -1);
    CWidgetContainer* box = CMsgBox::GetWidget();
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(box->m_W, 0.5f);
    // Centred means half of what is left: (1 - 0.5) / 2 = 0.25.
    EXPECT_FLOAT_EQ(box->m_X, 0.25f);
    EXPECT_FLOAT_EQ(box->m_Y, 0.25f);
    auto* text = dynamic_cast<CTxtItem*>(box->m_Children[0]->GetItem());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetText(), "No");
    EXPECT_EQ(text->m_ShadowColor, 0xFF808080u);
    EXPECT_FALSE(box->m_Children[0]->m_Enabled);
    // Config 1: button 1 from slot 4 (185), button 2 from slot 3 (186).
    ASSERT_NE(CMsgBox::s_Labels[0], nullptr);
    EXPECT_STREQ(CMsgBox::s_Labels[0]->GetText(), "Yes");
    EXPECT_STREQ(CMsgBox::s_Labels[1]->GetText(), "No");
    // The buttons took the sprite's size: a tenth of the screen, 0.2 of the box.
    EXPECT_FLOAT_EQ(box->m_Children[1]->m_W, 0.2f);
    EXPECT_EQ(CMsgBox::s_Buttons[0]->m_Notify, 1);
    CMsgBox::Draw();
    CMsgBox::Update(5);
}

TEST_F(MsgBoxTest, TheCallbackHearsAReleaseOfEitherButtonOverAButtonAndNothingElse)
{
    // The callback is a lambda without captures, so it can only reach a static. Statics outlive a
    // test run, so the list is cleared first for repeated runs.
    static Lines heard;
    heard.clear();
    auto callback = [](i32 boxId, i32 button, std::uintptr_t context) {
        heard.push_back(std::to_string(boxId) + ":" + std::to_string(button) + ":" + std::to_string(context));
    };
    face.ShowMessageHBox(7, 3, "186", 0.65f, 0.2f, callback, 99, -1);
    CWidgetContainer* box = CMsgBox::GetWidget();
    CWidget* second = box->FindWidget("MsgBox_Button2");
    ASSERT_NE(second, nullptr);
    // Event 3 is not a release and is ignored. Event 4 is heard with either mouse button, 1 or 2,
    // and the same event over the message text is ignored. That leaves two calls with box 7,
    // button 2 and context 99.
    face.OnWidgetEvent(second, 3, 1);
    face.OnWidgetEvent(second, 4, 1);
    face.OnWidgetEvent(second, 4, 2);
    face.OnWidgetEvent(box->FindWidget("MsgBox_Txt"), 4, 1);
    EXPECT_EQ(heard, (Lines{"7:2:99", "7:2:99"}));
    face.CloseMessageBox();
    // Closing hides the box without destroying it, so `second` still points to a live widget.
    face.OnWidgetEvent(second, 4, 1);
    EXPECT_EQ(heard.size(), 2u) << "closed: the box no longer hears";
}

TEST_F(MsgBoxTest, ASecondBoxLeavesOneAndTheViewStaysStillWhileItIsOpen)
{
    face.ShowMessageHBox(1, 1, "185", 0.65f, 0.2f, nullptr, 0, -1);
    face.ShowMessageTBox(1, 0, "Again", 0.65f, 0.2f, nullptr, 0, -1);
    EXPECT_EQ(BoxesInRoot(), 1);
    EXPECT_EQ(face.m_ModalWidget, CMsgBox::GetWidget());
    EXPECT_EQ(face.GetRoot()->m_Children.back(), CMsgBox::GetWidget()) << "on top of everything";
    // While a box is open all four values of the camera area are 0; closing brings back 0, 1, 0,
    // 1.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(CWarpItem::s_CameraScreen[k], 0.0f);
    face.CloseMessageBox();
    EXPECT_EQ(BoxesInRoot(), 0);
    EXPECT_NE(CMsgBox::GetWidget(), nullptr) << "closed, still built";
    EXPECT_FALSE(CMsgBox::GetWidget()->m_Shown);
    EXPECT_EQ(CWarpItem::s_CameraScreen[1], 1.0f);
    EXPECT_EQ(CWarpItem::s_CameraScreen[3], 1.0f);
    // A value that closing would never set, so a second close that reset the area again would show
    // up as 1 instead of 0.9.
    const float screen[4] = {0.1f, 0.9f, 0.1f, 0.9f};
    CWarpItem::SetCameraScreen(screen);
    face.CloseMessageBox();
    EXPECT_EQ(CWarpItem::s_CameraScreen[1], 0.9f) << "a second close does nothing";
    const float whole[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // The camera area is static, so the full screen is put back for later tests.
    CWarpItem::SetCameraScreen(whole);
}

TEST_F(MsgBoxTest, AScriptHandleOfZeroGivesTheButtonsTheCurrentInterfacesScript)
{
    face.ShowMessageHBox(1, 0, "185", 0.65f, 0.2f, nullptr, 0, 0);
    ASSERT_NE(CMsgBox::s_Buttons[0], nullptr);
    // Without this check, two handles of -1 would compare equal and the test would prove nothing.
    EXPECT_NE(face.GetScriptHandle(), -1);
    EXPECT_EQ(CMsgBox::s_Buttons[0]->GetScript(), face.GetScriptHandle());
    face.CloseMessageBox();
}

TEST_F(MsgBoxTest, TheBoxOpenOnOneInterfaceSurvivesTheDestructionOfAnother)
{
    face.ShowMessageTBox(1, 1, "Quit?", 0.65f, 0.2f, nullptr, 0, -1);
    CWidget* box = CMsgBox::GetWidget();
    {
        CInterface module(100, 100);
        ASSERT_TRUE(module.Create(""));
        module.Destroy();
    }
    EXPECT_EQ(CMsgBox::GetWidget(), box);
    EXPECT_EQ(face.m_ModalWidget, box);
    // The box covers 25 to 75 of the 100 x 100 screen on both axes and a button measures 10 x 10.
    // The point is 5 in from the box's left edge and 5 from its far vertical edge, where the first
    // button must lie.
    Mouse(30, 70);
    face.Update(10);
    face.Draw();
    EXPECT_EQ(face.m_HoveredWidget, box->FindWidget("MsgBox_Button1"));
    face.Destroy();
    EXPECT_EQ(CMsgBox::GetWidget(), nullptr) << "the interface that shows it destroys it";
    // TearDown destroys `face` again, so it is given back a created interface, this time without a
    // script.
    ASSERT_TRUE(face.Create(""));
}

TEST_F(MsgBoxTest, ABoxShownOnAnotherInterfaceIsFirstClosedWhereItWasOpen)
{
    face.ShowMessageTBox(1, 1, "Quit?", 0.65f, 0.2f, nullptr, 0, -1);
    CInterface module(100, 100);
    ASSERT_TRUE(module.Create(""));
    // The shared box moves from `face` to `module`, so `face` must drop it from its root and its
    // open state first. Otherwise the Draw below would still reach it, and `face` would keep a
    // dangling pointer once `module` destroys it.
    module.ShowMessageTBox(1, 0, "Saved", 0.65f, 0.2f, nullptr, 0, -1);
    EXPECT_FALSE(face.m_MessageBoxOpen);
    EXPECT_EQ(BoxesInRoot(), 0);
    EXPECT_EQ(module.m_ModalWidget, CMsgBox::GetWidget());
    face.Draw();
    module.Destroy();
    EXPECT_EQ(CMsgBox::GetWidget(), nullptr);
}

TEST_F(MsgBoxTest, TheCoresRequestsUseConfigurationOneOnlyWithBothFlags)
{
    // The core takes no interface here and uses the current one, `face`. Both flags give two
    // buttons; with the second flag off, configuration 0 leaves one. The second request replaces
    // the first box, so the root still holds a single one.
    EXPECT_TRUE(core->ShowMessageHBox(nullptr, "185", true, true, -1));
    EXPECT_EQ(Layout(), kTwo);
    EXPECT_TRUE(core->ShowMessageHBox(nullptr, "185", true, false, -1));
    EXPECT_EQ(Layout(), kOne);
    EXPECT_STREQ(dynamic_cast<CTxtItem*>(CMsgBox::GetWidget()->m_Children[0]->GetItem())->GetText(), "Yes");
    EXPECT_EQ(BoxesInRoot(), 1);
    core->CloseMessageBox(0);
    EXPECT_FALSE(face.m_MessageBoxOpen);
}
} // namespace

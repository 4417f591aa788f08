// The profiles and message-box screens, started through the game's factory
// and the core's queue on a 400 x 300 screen whose sprites are drawn for
// that size (a sprite's size in pixels is its size on the screen).
#include "game/GameApp.h"
#include "game/MsgBoxModule.h"
#include "game/ProfilesScreen.h"
#include "core/CoreSounds.h"
#include "graphics/Draw.h"
#include "platform/DirectDrawWindow.h"
#include "ui/ButtonItem.h"
#include "ui/SpriteWidgetTestUtil.h"
#include "ui/TextTableBytes.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <map>

namespace
{
constexpr u32 kBoxColour = 0xFF40C040;
constexpr u32 kButtonColour = 0xFF2020A0; // frame i is this + i
constexpr u32 kFocusColour = 0xFFA0A020;
constexpr u32 kUnderColour = 0xFFC08040;
constexpr float kEps = 1e-5f;

// Starts from a core made as CGameApp, with fonts, texts, sprites and small scripts written for
// the tests, and an interface called under that plays the screen beneath. Modules are created
// through the factory and opened through Open; closing them must bring under back.
class ScreenModulesTest : public SpriteWidgetTest
{
protected:
    // The base class builds its core through this, which is what makes the cast to CGameApp in
    // SetUp valid.
    CCore* NewCore() override { return new CGameApp(); }
    void SetUp() override
    {
        SpriteWidgetTest::SetUp();
        app = static_cast<CGameApp*>(core);
        UseScreen(400, 300);
        // Fonts 0 to 9: the box writes in font 9, the names in font 2.
        core->m_FontManager.ReleaseFonts();
        std::vector<FontDescription> table(10, FontDescription{"Arial", 16, 400, 0});
        ASSERT_TRUE(core->m_FontManager.Create(10, table.data(), ANSI_CHARSET));
        // Texts 4 to 8 are the five player names. Texts 12 to 15 are the numbers the tests pass to
        // the message box for its text and its buttons.
        std::map<u32, TextTableEntry> texts;
        for (u32 i = 0; i < 5; ++i)
            texts[4 + i].text = "Player " + std::to_string(i + 1);
        texts[12].text = "Quit?";
        texts[13].text = "Yes";
        texts[14].text = "No";
        texts[15].text = "Later";
        const std::vector<u8> bytes = TextTableBytes(texts);
        ASSERT_TRUE(core->m_TextTable.LoadFromMemory(bytes.data(), bytes.size(), "t.str"));
        ASSERT_TRUE(core->m_ScriptManager.Create(nullptr));
        // The box picture is half the screen each way. The buttons need 16 frames because their
        // opening runs through frames 4 to 15 and then shows frame 0.
        SpriteFile("Spr\\I_popup_fond.SPR", 1, 200, 150, kBoxColour);
        SpriteFile("Spr\\I_popup_oui.SPR", 16, 40, 20, kButtonColour);
        SpriteFile("Spr\\I_popup_non.SPR", 16, 60, 20, kButtonColour);
        // Two frames: 0 while the mouse is over a name, 1 once it is clicked.
        SpriteFile("spr\\I_focus_on_demarrage.SPR", 2, 80, 20, kFocusColour);
        for (const char* script : {"Profiles", "ProfilesInterface", "Menus", "MenusInterface", "MsgBox", "MsgboxInterface", "Under"})
            Script(script);
        // The screen that a box opens over, with a script of its own.
        under = new CModuleInterface(400, 300);
        ASSERT_TRUE(under->Create("scp\\Under.scp"));
        core->SetInterface(under);
        // Visible from the start, so that a screen that hides the cursor, and gives it back, can
        // be seen doing so.
        core->m_CursorState.m_Visible = 1;
    }
    void TearDown() override
    {
        // Waiting requests are dropped first, then the modules are closed from the top down. The
        // interface beneath is deleted last, because a closing module hands the screen back to it.
        core->m_Commands.clear();
        while (core->m_CurrentModule)
            app->CloseModule();
        core->SetInterface(nullptr);
        delete under;
        SpriteWidgetTest::TearDown();
    }
    // A script whose table is its file's name in capitals, with an
    // Initialize that answers 1.
    void Script(const std::string& name)
    {
        std::string table = name;
        // The cast to unsigned char is required by toupper, which is undefined for negative
        // values. "MsgBox" becomes the table MSGBOX.
        for (char& c : table)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string text = table + " = {}\nfunction " + table + ".Initialize()\n return 1\nend\n";
        WriteFile("scp\\" + name + ".scp", std::vector<u8>(text.begin(), text.end()));
    }
    // Opens a module the way the next frame does: the last queued module
    // request runs.
    template <class Module>
    Module* Open(CScriptObject* made)
    {
        auto* module = dynamic_cast<Module*>(made);
        EXPECT_NE(module, nullptr);
        // Counts down to find the newest request and stops after running it. Other commands, such
        // as the video requests, stay in the queue for the test to read.
        for (std::size_t i = core->m_Commands.size(); i-- > 0;)
            if (core->m_Commands[i].m_Type == kCommandOpenModule)
            {
                core->RunCommandNumber(static_cast<u32>(i));
                break;
            }
        EXPECT_EQ(core->m_CurrentModule, module);
        return module;
    }
    // Puts a comma after each argument, an empty one included, so "480,," at the end of a line is
    // the argument 480 followed by an empty sixth one. The commands are not run, so requests pile
    // up from frame to frame.
    std::vector<std::string> VideoRequests() const
    {
        std::vector<std::string> out;
        for (const CEngineCommand& c : core->m_Commands)
            if (c.m_Type == kCommandStartVideo)
            {
                std::string line;
                for (const std::string& a : c.m_Arguments)
                    line += a + ",";
                out.push_back(line);
            }
        return out;
    }
    static std::vector<std::string> Names(const CWidgetContainer* box)
    {
        std::vector<std::string> out;
        for (const CWidget* child : box->m_Children)
            out.push_back(child->GetName());
        return out;
    }
    // The texts drawn in black (their shadows left out).
    static std::vector<std::string> Texts(const std::vector<Drawn>& drawn)
    {
        std::vector<std::string> out;
        for (const Drawn& d : drawn)
            if (d.colour == 0)
                out.push_back(d.text);
        return out;
    }
    // The mouse at a widget's centre in pixels (the widget in Root's or the
    // box's fractions), the left button as given.
    void MouseOn(const CWidget* widget, const CWidget* parent, bool down, bool press)
    {
        float x = widget->m_X + widget->m_W / 2, y = widget->m_Y + widget->m_H / 2;
        if (parent)
        {
            x = parent->m_X + x * parent->m_W;
            y = parent->m_Y + y * parent->m_H;
        }
        Mouse(static_cast<i32>(x * 400), static_cast<i32>(y * 300), down, press);
    }

    CGameApp* app = nullptr;
    // Made and deleted by the fixture; the core just points to it.
    CModuleInterface* under = nullptr;
};

// ---------------------------------------------------------------- profiles

TEST_F(ScreenModulesTest, ProfilesQueueTheTwoLogoVideosThenShowTheCursorAndTheNames)
{
    // Small letters here and a capital further down: the factory finds the module by either
    // spelling.
    auto* profiles = Open<CProfiles>(app->CreateModule("profiles"));
    ASSERT_NE(profiles, nullptr);
    auto* face = dynamic_cast<CProfilesInterface*>(core->m_CurrentInterface);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetName(), "Profiles");
    EXPECT_EQ(profiles->GetPreviousInterface(), under);
    EXPECT_EQ(core->m_CursorState.m_Visible, 0);
    EXPECT_EQ(Names(face->m_Root),
              (std::vector<std::string>{"Profile1", "Profile2", "Profile3", "Profile4", "Profile5"}));
    EXPECT_NEAR(face->m_PlayerWidgets[4]->m_Y, 0.758333f, kEps);
    ASSERT_NE(face->m_Root->GetItem(), nullptr);
    EXPECT_EQ(face->m_Root->GetItem()->GetKind(), kItemJpeg);

    const std::vector<std::string> vum{"vid\\vum.hnm,-1,-1,640,480,,"};
    const std::vector<std::string> both{"vid\\vum.hnm,-1,-1,640,480,,", "vid\\talvor.hnm,-1,-1,640,480,,"};
    // The first update asks for one video, the second adds the other, and the third adds nothing
    // and brings up the names and the cursor.
    const std::vector<std::string> expected[3] = {vum, both, both};
    for (int frame = 0; frame < 3; ++frame)
    {
        // Painted white so that black pixels afterwards prove that the frame was cleared.
        Paint(BackSurface, 0xFFFFFFFF);
        profiles->Update(1000u + static_cast<u32>(frame));
        profiles->Draw();
        face->Draw();
        EXPECT_EQ(VideoRequests(), expected[frame]) << frame;
        EXPECT_EQ(Pixel(BackSurface, 1, 1) & 0xFFFFFF, 0u) << "cleared to black";
        if (frame < 2)
        {
            EXPECT_TRUE(TakeDrawn().empty()) << "no names while the videos are due";
            EXPECT_EQ(core->m_CursorState.m_Visible, 0);
        }
    }
    EXPECT_EQ(profiles->m_VideoCountdown, -1);
    EXPECT_EQ(core->m_CursorState.m_Visible, 1);
    EXPECT_EQ(Texts(TakeDrawn()),
              (std::vector<std::string>{"Player 1", "Player 2", "Player 3", "Player 4", "Player 5"}));
    // Each frame of the interface asks for screen cursor 14.
    core->m_ForcedCursor = 0;
    face->Update(2000);
    EXPECT_EQ(core->m_ForcedCursor, 1);
    EXPECT_EQ(core->m_ForcedCursorIndex, 14u);

    // A later opening plays the videos again.
    app->CloseModule();
    EXPECT_EQ(core->m_CurrentInterface, under);
    // Drops the first opening's requests, which would otherwise be counted with the new ones.
    core->m_Commands.clear();
    auto* again = Open<CProfiles>(app->CreateModule("Profiles"));
    ASSERT_NE(again, nullptr);
    again->Update(3000);
    EXPECT_EQ(VideoRequests(), vum);
    // Closed while its videos are due (a script's StopPuzzle): the cursor
    // it hid comes back for the screen beneath.
    EXPECT_EQ(core->m_CursorState.m_Visible, 0);
    app->CloseModule();
    EXPECT_EQ(core->m_CursorState.m_Visible, 1);
    EXPECT_EQ(core->m_CursorState.m_Hidden, 0);
}

// One focus sprite serves the five names: it is lent to the widget under the mouse and taken from
// the one before, so at most one of them holds it. Its frame changes to 1 on a click.
TEST_F(ScreenModulesTest, TheFocusSpriteFollowsTheMouseAndAClickPostsTheProfile)
{
    auto* profiles = Open<CProfiles>(app->CreateModule("Profiles"));
    ASSERT_NE(profiles, nullptr);
    auto* face = static_cast<CProfilesInterface*>(core->m_CurrentInterface);
    CWidget* const* players = face->m_PlayerWidgets;
    CSprItem* focus = face->m_FocusSprite;
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->m_Loop, 0);

    // A click before the videos have played is still heard.
    face->OnWidgetEvent(players[3], 3, 1);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"Profile4:Profile:0:0"}));
    // The click goes to the screen's own script table, unlike the message box, which posts to the
    // screen beneath it.
    EXPECT_EQ(core->m_ScriptManager.m_ActionQueue.back().handle, face->GetScriptHandle());
    EXPECT_EQ(focus->m_CurrentFrame, 1);
    // Undoes the early click, so that the posted action and the frame seen later come from the
    // mouse.
    core->m_ScriptManager.m_ActionQueue.clear();
    focus->m_CurrentFrame = 0;

    // Three updates take the screen past its two videos to the frame that shows the cursor.
    for (int i = 0; i < 3; ++i)
        profiles->Update(static_cast<u32>(i));
    ASSERT_EQ(core->m_CursorState.m_Visible, 1);
    MouseOn(players[1], nullptr, false, false);
    face->Update(100);
    EXPECT_EQ(players[1]->GetItem(), focus);
    MouseOn(players[2], nullptr, false, false);
    face->Update(110);
    EXPECT_EQ(players[1]->GetItem(), nullptr);
    EXPECT_EQ(players[2]->GetItem(), focus);
    MouseOn(players[2], nullptr, true, true);
    face->Update(120);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"Profile3:Profile:0:0"}));
    EXPECT_EQ(focus->m_CurrentFrame, 1);
    // A point in the corner, away from the names, so the sprite is taken back and lent to nobody.
    Mouse(2, 2);
    face->Update(130);
    for (int i = 0; i < CProfilesInterface::kPlayers; ++i)
        EXPECT_EQ(players[i]->GetItem(), nullptr) << i;

    // Root's own events are nothing to the screen.
    core->m_ScriptManager.m_ActionQueue.clear();
    // If Root were treated like a name, it would be given the focus sprite in place of its
    // background picture.
    face->OnWidgetEvent(face->m_Root, 1, 0);
    face->OnWidgetEvent(face->m_Root, 3, 1);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(face->m_Root->GetItem()->GetKind(), kItemJpeg);
}

TEST_F(ScreenModulesTest, AfterARefreshTheNamesStayUnderTheirClickAreasAndTheLentSpriteIsFreedOnce)
{
    auto* profiles = Open<CProfiles>(app->CreateModule("Profiles"));
    ASSERT_NE(profiles, nullptr);
    auto* face = static_cast<CProfilesInterface*>(core->m_CurrentInterface);
    // Event 1 lends the sprite to the first name, so the refresh happens while a widget is holding
    // it.
    face->OnWidgetEvent(face->m_PlayerWidgets[0], 1, 0);
    face->PreRefresh();
    // PreRefresh lets go of the picture but keeps the item, so the widget's pointer to it stays
    // good until Refresh loads the picture again.
    EXPECT_EQ(face->m_FocusSprite->m_Sprite, nullptr);
    face->Refresh();
    EXPECT_NE(face->m_FocusSprite->m_Sprite, nullptr);
    // Loading the picture again must not bring looping back, or the frame would no longer show
    // whether a name was clicked.
    EXPECT_EQ(face->m_FocusSprite->m_Loop, 0);
    EXPECT_EQ(face->m_PlayerWidgets[0]->GetItem(), face->m_FocusSprite);
    for (int i = 0; i < CProfilesInterface::kPlayers; ++i)
    {
        const CTxtItem* text = face->m_PlayerTexts[i];
        EXPECT_EQ(std::string(text->GetText()), "Player " + std::to_string(i + 1));
        EXPECT_EQ(text->m_Font, 2u);
        EXPECT_EQ(text->m_Color, 0xFF000000u);
        EXPECT_NEAR(text->m_X, face->m_PlayerWidgets[i]->m_X, kEps);
        EXPECT_NEAR(text->m_Y, face->m_PlayerWidgets[i]->m_Y, kEps);
        EXPECT_EQ(text->m_Shadow, 1);
        EXPECT_EQ(text->m_ShadowColor, 0xFF808080u);
    }
    // The widget holding the focus sprite goes with Root; the sprite is
    // deleted once, by the interface.
    app->CloseModule();
    EXPECT_EQ(core->m_CurrentInterface, under);
}

// ---------------------------------------------------------------- message box

struct BoxCase
{
    const char* name;
    const char* numbers;
    std::vector<std::string> children;
    std::vector<std::string> labels;
};

class BoxLayouts : public ScreenModulesTest, public ::testing::WithParamInterface<BoxCase>
{
};

TEST_P(BoxLayouts, LeaveOutTheAbsentElements)
{
    const BoxCase& c = GetParam();
    EXPECT_EQ(app->CallGameScript("MsgBox", c.numbers), std::string("1"));
    // The script call posts the module but returns just "1", so the module is picked up from the
    // end of the posted list.
    auto* module = Open<CMsgBoxModule>(core->m_PostedModules.rbegin()->second);
    ASSERT_NE(module, nullptr);
    auto* face = dynamic_cast<CMsgBoxInterface*>(core->m_CurrentInterface);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetName(), "MsgBox");
    EXPECT_EQ(face->m_PreviousInterface, under);
    ASSERT_NE(face->m_Box, nullptr);
    EXPECT_EQ(Names(face->m_Box), c.children);
    std::vector<std::string> labels;
    // The three button places are fixed and an absent button is null, so the labels are gathered
    // from those that exist.
    for (CWidget* button : face->m_Buttons)
        if (button)
            labels.push_back(static_cast<CButtonItem2*>(button->GetItem())->m_Label->GetText());
    EXPECT_EQ(labels, c.labels);
    // The text is the last child when there is one. Reading the last name needs a box with at
    // least one child, which holds for the three cases.
    EXPECT_EQ(face->m_Text != nullptr, Names(face->m_Box).back() == "MsgBox_Txt");
}

INSTANTIATE_TEST_SUITE_P(
    All, BoxLayouts,
    ::testing::Values(BoxCase{"TwoButtons", "12 13 14 -1", {"MsgBox_Button1", "MsgBox_Button2", "MsgBox_Txt"},
                              {"Yes", "No"}},
                      BoxCase{"TextOnly", "12 -1 -1 -1", {"MsgBox_Txt"}, {}},
                      BoxCase{"ButtonsOnly", "-1 13 14 15", {"MsgBox_Button1", "MsgBox_Button2", "MsgBox_Button3"},
                              {"Yes", "No", "Later"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The box is centred by (1 - 0.5) / 2 = 0.25 each way. Its children are placed in fractions of the
// box and not of the screen, so a 40 pixel button is 0.2 wide in a 200 pixel box.
TEST_F(ScreenModulesTest, TheBoxIsCentredAndItsChildrenPlacedInItsFractions)
{
    app->ShowMsgBox(12, 13, 14, 15);
    auto* module = Open<CMsgBoxModule>(core->m_PostedModules.rbegin()->second);
    ASSERT_NE(module, nullptr);
    auto* face = static_cast<CMsgBoxInterface*>(core->m_CurrentInterface);
    const CWidgetContainer* box = face->m_Box;
    // The 200 x 150 picture on the 400 x 300 screen.
    EXPECT_NEAR(box->m_W, 0.5f, kEps);
    EXPECT_NEAR(box->m_H, 0.5f, kEps);
    EXPECT_NEAR(box->m_X, 0.25f, kEps);
    EXPECT_NEAR(box->m_Y, 0.25f, kEps);
    EXPECT_FALSE(box->m_Enabled);
    // Buttons of 40 x 20 and 60 x 20 pixels: 0.2 and 0.3 of the box's width,
    // 2/15 of its height.
    const CWidget* const* b = face->m_Buttons;
    // The first two buttons are centred on 0.28 and 0.5, so half of their 0.2 width is taken off.
    // The third is placed by its right edge: 0.9 less its width of 0.3.
    EXPECT_NEAR(b[0]->m_W, 0.2f, kEps);
    EXPECT_NEAR(b[0]->m_X, 0.28f - 0.1f, kEps);
    EXPECT_NEAR(b[1]->m_X, 0.5f - 0.1f, kEps);
    EXPECT_NEAR(b[2]->m_X, 0.9f - 0.3f, kEps);
    for (int n = 0; n < 3; ++n)
    {
        // The top is two thirds of the button's height above the box's lower edge, about 0.911, so
        // the last third of the button hangs below the box.
        EXPECT_NEAR(b[n]->m_Y, 1.0f - (2.0f / 15.0f) * 2 / 3, kEps) << n;
        EXPECT_TRUE(b[n]->m_Enabled) << n;
    }
    // 0.1 + 0.8 / 2 puts the text's middle at 0.5 across, and 0.24 + 0.4 / 2 puts it at 0.44 down,
    // above the buttons.
    EXPECT_NEAR(face->m_Text->m_W, 0.8f, kEps);
    EXPECT_NEAR(face->m_Text->m_H, 0.4f, kEps);
    EXPECT_NEAR(face->m_Text->m_X, 0.1f, kEps);
    EXPECT_NEAR(face->m_Text->m_Y, 0.24f, kEps);
    EXPECT_FALSE(face->m_Text->m_Enabled);
    auto* text = static_cast<CTxtItem*>(face->m_Text->GetItem());
    EXPECT_EQ(std::string(text->GetText()), "Quit?");
    EXPECT_EQ(text->m_Font, 9u);
    EXPECT_EQ(text->m_Color, 0xFF323232u);

    // The label sits 0.002 below where the same button puts it.
    CButtonItem2 twin;
    // Made from the same sprite, text and font but outside the box. Each label is measured from
    // its own button, so where the two buttons stand drops out and the small shift is left.
    ASSERT_TRUE(twin.Create("Twin", 0.0f, 0.0f, "Spr\\I_popup_oui.SPR", "Yes", 9, -1.0f, 4, 0, 0.0f, 0, 0, 1));
    auto* first = static_cast<CButtonItem2*>(b[0]->GetItem());
    EXPECT_NEAR(first->m_Label->GetPosY() - first->GetPosY(), twin.m_Label->GetPosY() - twin.GetPosY() + 0.002f,
                kEps);
    EXPECT_EQ(first->m_NormalColor, 0xFF191919u);
    EXPECT_EQ(first->m_FocusColor, 0xFFC4544Bu);
    EXPECT_EQ(first->m_DisabledColor, 0xFF808080u);
    EXPECT_EQ(core->m_ForcedCursor, 1);
    EXPECT_EQ(core->m_ForcedCursorIndex, 14u);
}

TEST_F(ScreenModulesTest, TheButtonsOpenOverHalfASecondOfTimeWithoutTransition)
{
    CoreSounds sounds(host.system);
    const std::string tone = CoreSounds::Tone();
    WriteFile("WAV\\ouverturemenu.wav", std::vector<u8>(tone.begin(), tone.end()));
    WriteFile("WAV\\choixmenu.wav", std::vector<u8>(tone.begin(), tone.end()));
    app->ShowMsgBox(12, 13, -1, -1);
    ASSERT_NE(Open<CMsgBoxModule>(core->m_PostedModules.rbegin()->second), nullptr);
    auto* face = static_cast<CMsgBoxInterface*>(core->m_CurrentInterface);
    CSoundManagerEx* sound = face->m_SoundManager;
    CWidget* yes = face->m_Buttons[0];
    auto* button = static_cast<CButtonItem2*>(yes->GetItem());
    // Times are counted from the last frame the box saw, so the steps below do not depend on when
    // it was opened.
    const u32 t0 = face->m_PreviousFrameTime;
    // The mouse rests on the button throughout, so its hover tries to set a frame while the
    // opening sets its own.
    MouseOn(yes, face->m_Box, false, false);

    // A fade holds the opening: no time counted, no sound.
    core->StartTransition(25);
    ASSERT_TRUE(core->IsTransitionRunning());
    // The 300 ms are passed over and not saved up: the box still has its full 500 ms, and they run
    // from this frame onward.
    face->Update(t0 + 300);
    EXPECT_EQ(face->m_RemainingTime, 500);
    EXPECT_FALSE(sound->IsSndPlaying("Ouverture"));
    core->EndTransition();

    struct Step
    {
        u32 at;
        i32 frame;
        bool label;
    };
    // 4 + 11 x (500 - remaining) / 500, truncated.
    const Step steps[] = {{300, 4, false}, {550, 9, false}, {799, 14, false}, {800, 15, false}, {801, 0, true}};
    for (const Step& s : steps)
    {
        face->Update(t0 + s.at);
        EXPECT_EQ(button->m_Picture->m_CurrentFrame, s.frame) << s.at;
        EXPECT_EQ(button->m_Label->m_Visible, s.label ? 1 : 0) << s.at;
        EXPECT_EQ(face->m_Opened, s.label ? 1 : 0) << s.at;
        EXPECT_TRUE(sound->IsSndPlaying("Ouverture"));
        if (!s.label)
        {
            // A press during the opening: the scripts hear the widget,
            // the box does not.
            face->OnWidgetEvent(yes, 3, 1);
            face->OnWidgetEvent(yes, 4, 1);
            EXPECT_FALSE(sound->IsSndPlaying("Choix"));
            EXPECT_TRUE(Posted().empty());
        }
    }
    // Open: frame 0 every frame, whatever the hover made of it.
    face->Update(t0 + 900);
    EXPECT_EQ(button->m_Picture->m_CurrentFrame, 0);
    MouseOn(yes, face->m_Box, true, true);
    face->Update(t0 + 950);
    // The press is answered by the sound alone; the script is told on the release.
    EXPECT_TRUE(sound->IsSndPlaying("Choix"));
    EXPECT_TRUE(Posted().empty()) << "the notification waits for the release";
}

TEST_F(ScreenModulesTest, TheScreenUnderneathIsDrawnDimmedAndTheBoxOverIt)
{
    // Four times -1 gives a box with its picture and nothing on it, so a pixel inside shows the
    // picture's plain colour.
    app->ShowMsgBox(-1, -1, -1, -1);
    auto* module = Open<CMsgBoxModule>(core->m_PostedModules.rbegin()->second);
    ASSERT_NE(module, nullptr);
    auto* face = static_cast<CMsgBoxInterface*>(core->m_CurrentInterface);
    Paint(BackSurface, kUnderColour);
    module->Draw(); // the screen underneath: nothing of its own
    face->Draw();
    // Software shading: half the pixel plus half the colour's channels.
    const u32 dimmed = (kUnderColour & 0xFEFEFE) >> 1;
    // The box covers columns 100 to 299 and rows 75 to 224. This point and the next lie outside
    // it, the third one inside.
    EXPECT_EQ(Pixel(BackSurface, 10, 10) & 0xFFFFFF, dimmed);
    EXPECT_EQ(Pixel(BackSurface, 50, 290) & 0xFFFFFF, dimmed);
    EXPECT_EQ(Pixel(BackSurface, 250, 200) & 0xFFFFFF, kBoxColour & 0xFFFFFF);
}

TEST_F(ScreenModulesTest, AReleaseGoesToTheMenusScriptAndClosingTheBoxReturnsToThem)
{
    auto* menus = Open<CGameModule>(app->CreateModule("Menus"));
    ASSERT_NE(menus, nullptr);
    CInterface* menusFace = core->m_CurrentInterface;
    ASSERT_NE(menusFace, under);
    // The menus open through a fade; the box opens once it has ended.
    if (core->IsTransitionRunning())
        core->EndTransition();
    EXPECT_EQ(app->CallGameScript("MsgBox", "12 13 14 -1"), std::string("1"));
    auto* box = Open<CMsgBoxModule>(core->m_PostedModules.rbegin()->second);
    ASSERT_NE(box, nullptr);
    auto* face = static_cast<CMsgBoxInterface*>(core->m_CurrentInterface);
    EXPECT_EQ(face->m_PreviousInterface, menusFace);
    const u32 t0 = face->m_PreviousFrameTime;
    // The first update is at t0 itself and counts no time. The next is 501 ms later, one more than
    // the opening takes, so a single step opens the box.
    face->Update(t0);
    face->Update(t0 + 501);
    ASSERT_EQ(face->m_Opened, 1);

    MouseOn(face->m_Buttons[1], face->m_Box, true, true);
    face->Update(t0 + 600);
    EXPECT_TRUE(Posted().empty());
    MouseOn(face->m_Buttons[1], face->m_Box, false, true);
    // A release is a change, so the button must be up in this frame and marked as down in the one
    // before.
    core->m_MouseButtons[3] = 1; // up now, down before
    face->Update(t0 + 700);
    ASSERT_EQ(Posted(), (std::vector<std::string>{"MsgBox_Button2:Clic:0:0"}));
    // The click belongs to the menus that asked the question: it is posted with their script
    // handle and not the box's.
    EXPECT_EQ(core->m_ScriptManager.m_ActionQueue.back().handle, menusFace->GetScriptHandle());
    // The text widget is no button.
    core->m_ScriptManager.m_ActionQueue.clear();
    // Event 4 is the release that makes a button post, so this shows that the widget is checked as
    // well as the event.
    face->OnWidgetEvent(face->m_Text, 4, 1);
    EXPECT_TRUE(Posted().empty());

    const std::size_t slept = host.system.sleeps.size();
    app->CloseModule();
    // Closing the box sleeps once, for 100 ms, and gives up the forced cursor before the menus are
    // current again.
    ASSERT_EQ(host.system.sleeps.size(), slept + 1);
    EXPECT_EQ(host.system.sleeps.back(), 100u);
    EXPECT_EQ(core->m_ForcedCursor, 0);
    EXPECT_EQ(core->m_CurrentModule, menus);
    EXPECT_EQ(core->m_CurrentInterface, menusFace);
    // The modules are stacked: the first close uncovered the menus, and this one uncovers the
    // screen they were opened over.
    app->CloseModule();
    EXPECT_EQ(core->m_CurrentInterface, under);
}

// ---------------------------------------------------------------- menus

TEST_F(ScreenModulesTest, TheMenusWriteTheVersionInGreyAtTheBottomOnceTheLogosAreDone)
{
    core->SetGameVersion(1, 2, 3);
    auto* menus = Open<CGameModule>(app->CreateModule("Menus"));
    ASSERT_NE(menus, nullptr);
    CInterface* face = core->m_CurrentInterface;
    ASSERT_NE(face, under);
    // The module under its interface: a black screen.
    Paint(BackSurface, 0xFFFFFFFF);
    menus->Draw();
    EXPECT_EQ(Pixel(BackSurface, 200, 150) & 0xFFFFFF, 0u);
    // The bottom 20 rows, where the version goes.
    auto bottom = [] {
        std::vector<u32> out;
        for (i32 y = 280; y < 300; ++y)
            for (i32 x = 0; x < 400; ++x)
                out.push_back(Pixel(BackSurface, x, y));
        return out;
    };
    auto greyPixels = [&bottom] {
        int n = 0;
        for (u32 p : bottom())
            n += (p & 0xFFFFFF) == 0x808080;
        return n;
    };

    // While logo videos are left nothing of the menu is drawn.
    ASSERT_GE(app->m_LogoVideosLeft, 0);
    Paint(BackSurface, 0xFF000000);
    face->Draw();
    EXPECT_EQ(greyPixels(), 0);

    // Set by hand to a value below zero, so the menu draws without the videos being played.
    app->m_LogoVideosLeft = -2;
    face->Draw();
    const std::vector<u32> drawn = bottom();
    EXPECT_GT(greyPixels(), 0);
    // The first and the second number with a point between them, the third
    // straight after, from x 0 at 15 pixels above the bottom.
    Paint(BackSurface, 0xFF000000);
    const C2DPoint at{0, 300 - 15};
    const CColor grey(0xFF808080);
    // The text is written straight into the surface, which has to be flagged and locked for
    // writing first. Both are undone before the pixels are read back.
    BackSurface.flags |= kImageLockOuter | kImageLockWrite;
    BackSurface.Lock(0);
    DrawText(&BackSurface, &at, "v1.23", &grey);
    BackSurface.flags &= kImageUnlockMask;
    BackSurface.Unlock();
    // Compared as one truth value, so a mismatch does not print 8000 pixels.
    EXPECT_TRUE(bottom() == drawn);
}
} // namespace

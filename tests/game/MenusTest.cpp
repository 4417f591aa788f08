// The menus screen: its interface's commands, the opening, the logo videos
// and the music, the volume slider, the avatars and the menu widget.
#include "game/GameTestUtil.h"

#include "core/EngineCommand.h"
#include "core/Spr.h"
#include "game/MenuWidget.h"
#include "game/Menus.h"
#include "host/SpriteFiles.h"
#include "media/SoundManagerEx.h"
#include "ui/ButtonItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"

#include <algorithm>
#include <vector>

namespace
{
class MenusTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        Open();
        app->m_ScreenWidth = 1024;
        app->m_ScreenHeight = 768;
        app->m_ScreenFormat = CPixelFormat(kPixelFormatX8R8G8B8);
        app->m_TextureFormat = app->m_ScreenFormat;
        InitializeSprLib();
        app->m_FontManager.ReleaseFonts();
        static const FontDescription table[] = {{"Arial", 16, 400, 0}, {"Arial", 16, 700, 0}};
        ASSERT_TRUE(app->m_FontManager.Create(2, table, ANSI_CHARSET));
        SpriteFile("Spr\\button.spr", 16, 40, 20);
        SpriteFile("Spr\\avatar.spr", 4, 30, 30);
        WriteData("scp/MenusInterface.scp", "MENUSINTERFACE = {}\nfunction MENUSINTERFACE.Initialize() end\n");
        ASSERT_TRUE(app->CreateProfile("Player"));
        app->SetProfile("Player");
    }
    void TearDown() override
    {
        Close();
        ReleaseSprLib();
        CSprItem::ClearSharedSprites();
        GameTest::TearDown();
    }
    void SpriteFile(const std::string& name, u32 frames, u32 w, u32 h)
    {
        std::vector<sprite_files::Picture> pictures;
        for (u32 i = 0; i < frames; ++i)
            pictures.push_back(sprite_files::Solid(w, h, 0xFF102030 + i));
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        WriteData(relative, sprite_files::Sprite(pictures));
    }
    // The menu interface, created as the module creates it, and current.
    CMenuInterface& Menu()
    {
        menu = new CMenuInterface(1024, 768);
        EXPECT_TRUE(menu->Create("scp\\MenusInterface.scp"));
        app->SetInterface(menu);
        return *menu;
    }
    // The menu interface goes as the module deletes it, the core's
    // current interface first.
    void Close()
    {
        if (app->m_CurrentInterface == menu)
            app->m_CurrentInterface = nullptr;
        delete menu;
        menu = nullptr;
    }
    // The menu past its opening: no logos left, no transition, 500 ms on.
    void OpenMenu()
    {
        app->m_LogoVideosLeft = -2;
        app->EndTransition();
        host.system.milliseconds += 10;
        menu->Update(1000);
        menu->Update(1600);
        ASSERT_EQ(menu->m_bOpened, 1);
    }
    std::string Cmd(const char* name, const std::string& argument)
    {
        const char* answer = menu->ExecuteCommand(name, argument.c_str());
        return answer ? answer : "(null)";
    }
    CWidget* Find(const char* name) { return menu->FindMenuWidget(name); }
    std::vector<std::string> Videos() const
    {
        std::vector<std::string> out;
        for (const CEngineCommand& command : app->m_Commands)
            if (command.m_Type == kCommandStartVideo)
                out.push_back(command.m_Arguments[0]);
        return out;
    }
    std::vector<std::string> Posted() const
    {
        std::vector<std::string> out;
        for (const ActionNotifyRecord& r : app->m_ScriptManager.m_ActionQueue)
            out.push_back(r.itemName + ":" + r.actionName);
        return out;
    }

    CMenuInterface* menu = nullptr;
};

TEST(MenuWords, BlanksAloneSeparateAndOuterRunsGiveEmptyWords)
{
    using Words = std::vector<std::string>;
    const struct
    {
        const char* text;
        Words words;
    } cases[] = {
        {"", {""}},
        {"a b", {"a", "b"}},
        {"a   b", {"a", "b"}},
        {" a", {"", "a"}},
        {"a ", {"a", ""}},
        {"a  ", {"a", ""}},
        {"a\tb c", {"a\tb", "c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMenuInterface::SplitWords(c.text), c.words) << '"' << c.text << '"';
}

TEST(MenuAnimation, ButtonFramesInIntegerSteps)
{
    CButtonItem2 button;
    auto* picture = new CSprItem();
    picture->m_FrameCount = 16;
    button.m_Picture = picture;
    auto* label = new CTxtItem();
    button.m_Label = label;
    const struct
    {
        bool closing;
        bool enabled;
        i32 timeLeft;
        i32 frame;
    } cases[] = {
        {false, true, 500, 4},  {false, true, 250, 9},   {false, true, 0, 15},  {false, true, 46, 13},
        {true, true, 500, 14},  {true, true, 250, 9},    {true, true, 0, 3},    {true, true, 499, 14},
        {false, false, 250, 2}, {true, false, 500, 14},
    };
    for (const auto& c : cases)
    {
        picture->m_CurrentFrame = -1;
        label->m_Visible = 1;
        button.m_Enabled = c.enabled ? 1 : 0;
        CMenuInterface::AnimateButton(&button, c.closing, c.timeLeft);
        EXPECT_EQ(picture->m_CurrentFrame, c.frame) << c.closing << c.enabled << c.timeLeft;
        EXPECT_EQ(label->m_Visible, 0);
    }
    // A frame past the picture's count is not shown.
    picture->m_FrameCount = 10;
    picture->m_CurrentFrame = 7;
    button.m_Enabled = 1;
    CMenuInterface::AnimateButton(&button, false, 0);
    EXPECT_EQ(picture->m_CurrentFrame, 7);
}

// An item of a chosen kind and size that records where it was painted.
class CPlacedItem : public CItem
{
public:
    CPlacedItem(i32 kind, float w, float h) : CItem(kind)
    {
        m_Width = w;
        m_Height = h;
    }
    void OnPaint() override { ++painted; }
    int painted = 0;
};

TEST(MenuWidget, PlacesItsItemByKindAndEdge)
{
    const struct
    {
        const char* name;
        i32 kind;
        bool leftEdge;
        float itemW, x, y;
    } cases[] = {
        {"S", kItemSprite, false, 0.05f, 0.2f + 0.1f, 0.3f + 0.05f}, // the centre
        {"B", kItemButton, false, 0.05f, 0.3f, 0.35f},
        {"T", kItemText, false, 0.1f, 0.2f + 0.05f, 0.3f + 0.025f}, // centred in the box
        {"W", kItemText, false, 0.5f, 0.2f, 0.3f + 0.025f},         // wider: the left side
        {"J", kItemJpeg, true, 0.1f, 0.0f, 0.3f + 0.025f},
        {"TVolume", kItemJpeg, true, 0.1f, 0.076f, 0.3f + 0.025f},
    };
    for (const auto& c : cases)
    {
        CMenuWidget widget(c.name, 0.2f, 0.3f, 0.2f, 0.1f, 0, -1, true, false);
        auto* item = new CPlacedItem(c.kind, c.itemW, 0.05f);
        widget.SetItem(item);
        widget.SetLeftEdge(c.leftEdge);
        widget.Draw();
        EXPECT_FLOAT_EQ(item->m_X, c.x) << c.name;
        EXPECT_FLOAT_EQ(item->m_Y, c.y) << c.name;
        EXPECT_EQ(item->painted, 1);
        widget.SetShow(false);
        widget.Draw();
        EXPECT_EQ(item->painted, 1) << "hidden";
    }
}

TEST_F(MenusTest, AddBoutonNeedsElevenWordsAndAnyLetterCase)
{
    Menu();
    const std::string ten = "B1 Spr\\button.spr -1 100 200 0 5 1024 768 0";
    EXPECT_EQ(Cmd("AddBouton", ten), "(null)");
    EXPECT_EQ(Cmd("AddBouton", ten + " 3 4"), "(null)");
    EXPECT_EQ(Find("B1"), nullptr);
    EXPECT_EQ(Cmd("AddBouton", ten + " "), "(null)"); // a trailing blank: an empty eleventh word
    ASSERT_NE(Find("B1"), nullptr);
    Cmd("addbouton", "B3" + ten.substr(2) + " -1");
    CWidget* widget = Find("B3");
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->GetItem()->m_Kind, kItemButton);
    EXPECT_EQ(widget->GetItem()->GetName(), "BT_B3");
    EXPECT_FLOAT_EQ(widget->m_X, 100.0f / 1024.0f);
    EXPECT_FLOAT_EQ(widget->m_Y, 200.0f * 0.0013020834f);
    EXPECT_EQ(Find("b3"), nullptr); // lookups compare exactly
}

TEST_F(MenusTest, AddBouton2RetourStartsOnItsFifthFrameAndColours)
{
    Menu();
    Cmd("AddBouton2", "Retour Spr\\button.spr -1 10 10 0 1 -1 0 0");
    Cmd("AddBouton2", "retour Spr\\button.spr -1 10 50 0 0 -1 0 0");
    auto* upper = static_cast<CButtonItem2*>(Find("Retour")->GetItem());
    auto* lower = static_cast<CButtonItem2*>(Find("retour")->GetItem());
    EXPECT_EQ(upper->m_Picture->m_CurrentFrame, 4);
    EXPECT_EQ(lower->m_Picture->m_CurrentFrame, 0);
    EXPECT_EQ(upper->m_NormalColor, 0xFF191919u);
    EXPECT_EQ(upper->m_FocusColor, 0xFFC4544Bu);
    EXPECT_EQ(upper->m_DisabledColor, 0xFF808080u);
    EXPECT_TRUE(Find("Retour")->m_Enabled);
    EXPECT_FALSE(Find("retour")->m_Enabled);
}

TEST_F(MenusTest, AddTextAlignmentWordsAndColourComponents)
{
    SetTexts({{7, "Hello"}});
    Menu();
    Cmd("AddText", "T1 7 0 10 10 300 -1 16 HA_CENTER VA_TOP 1");
    Cmd("AddText", "T2 7 0 10 10 1 2 3 HA_left VA_TOP 1");
    Cmd("AddText", "T3 7 0 10 10 1 2 3 HA_LEFT VA_MIDDLE 1");
    ASSERT_NE(Find("T1"), nullptr);
    EXPECT_EQ(Find("T2"), nullptr);
    EXPECT_EQ(Find("T3"), nullptr);
    auto* text = static_cast<CTxtItem*>(Find("T1")->GetItem());
    EXPECT_EQ(text->m_Color, 0xFFFFFF10u);
    EXPECT_EQ(text->m_HorizontalAlign, 2);
    EXPECT_STREQ(text->GetText(), "Hello");
    EXPECT_EQ(text->m_Shadow, 1);
    EXPECT_EQ(text->m_ShadowColor, 0xFF808080u);

    // ChgString takes one word; three words change nothing.
    Cmd("ChgString", "T1 World");
    EXPECT_STREQ(text->GetText(), "World");
    Cmd("ChgString", "T1 a b");
    EXPECT_STREQ(text->GetText(), "World");
    Cmd("ChgText", "T1 7");
    EXPECT_STREQ(text->GetText(), "Hello");
}

TEST_F(MenusTest, PagesReadinessAndTheDepthButton)
{
    Menu();
    EXPECT_EQ(Cmd("SetMenu", "3"), "(null)");
    EXPECT_EQ(menu->m_nMenu, 3);
    Cmd("SetMenu", "x");
    EXPECT_EQ(menu->m_nMenu, 0);
    EXPECT_EQ(Cmd("IsMenuReady", ""), "0");
    EXPECT_EQ(Cmd("NoSuchCommand", ""), "(null)");

    Cmd("AddBouton2", "B3DDepth Spr\\button.spr -1 10 10 0 0 -1 0 0");
    Cmd("EnableItem", "B3DDepth 1");
    EXPECT_TRUE(Find("B3DDepth")->m_Enabled);
    EXPECT_EQ(menu->m_nDepthState, 2);
    Cmd("EnableItem", "B3DDepth 0");
    EXPECT_FALSE(Find("B3DDepth")->m_Enabled);
    EXPECT_EQ(menu->m_nDepthState, 1);
    EXPECT_EQ(menu->m_nTimeLeft, 500);
}

TEST_F(MenusTest, BadArgumentsAndWrongKindsAreRefusedWithATrace)
{
    Menu();
    Cmd("AddSprite", "Avatar1 Spr\\avatar.spr 0 10 10 1024 768 1 -1");
    ASSERT_NE(Find("Avatar1"), nullptr);
    Cmd("EnableItem", "Avatar1 0 " + std::string(300, 'x'));
    EXPECT_GE(Traced("trop long"), 1);
    std::string many = "Avatar1";
    for (int i = 0; i < 16; ++i)
        many += " 0";
    Cmd("EnableItem", many);
    EXPECT_GE(Traced("Trop de mots"), 1);
    EXPECT_TRUE(Find("Avatar1")->m_Enabled);
    // A sprite has no text to change.
    Cmd("ChgText", "Avatar1 7");
    Cmd("ChgTextButton", "Avatar1 7");
    EXPECT_GE(Traced("n'a pas de texte"), 2);
}

TEST_F(MenusTest, AvatarCommandsAndHover)
{
    Menu();
    for (const char* name : {"Avatar1", "Avatar2", "Avatar3", "Other"})
        Cmd("AddSprite", std::string(name) + " Spr\\avatar.spr 0 10 10 1024 768 1 -1");
    auto frame = [&](const char* name) { return static_cast<CSprItem*>(Find(name)->GetItem())->m_CurrentFrame; };
    Cmd("HighlightAvatarBlockOthers", "Avatar2");
    EXPECT_EQ(frame("Avatar1"), 2);
    EXPECT_EQ(frame("Avatar2"), 1);
    EXPECT_FALSE(Find("Avatar1")->m_Enabled);
    EXPECT_TRUE(Find("Avatar2")->m_Enabled);
    Cmd("HighlightAvatar", "Avatar3");
    EXPECT_EQ(frame("Avatar1"), 0);
    EXPECT_EQ(frame("Avatar3"), 1);
    EXPECT_TRUE(Find("Avatar1")->m_Enabled);

    Cmd("SelectAvatar", "Other");
    EXPECT_EQ(menu->m_nSelectedAvatar, -1);
    Cmd("SelectAvatar", "Avatar5"); // no such widget
    EXPECT_EQ(menu->m_nSelectedAvatar, -1);
    Cmd("SelectAvatar", "Avatar2");
    EXPECT_EQ(menu->m_nSelectedAvatar, 2);

    OpenMenu();
    menu->OnWidgetEvent(Find("Avatar1"), 1, 0);
    menu->OnWidgetEvent(Find("Avatar3"), 1, 0);
    EXPECT_EQ(frame("Avatar1"), 3);
    EXPECT_EQ(frame("Avatar3"), 1); // highlighted: kept
    menu->OnWidgetEvent(Find("Avatar1"), 2, 0);
    EXPECT_EQ(frame("Avatar1"), 0);
}

TEST_F(MenusTest, LogosInOrderThenTheMusicAndNoneLater)
{
    Menu();
    EXPECT_EQ(app->m_LogoVideosLeft, 4);
    for (u32 t = 0; t < 5; ++t)
        menu->Update(100 * t);
    EXPECT_EQ(Videos(), (std::vector<std::string>{"vid\\vum.zvf", "vid\\talvor.zvf", "vid\\pelan.zvf",
                                                   "vid\\vexon.zvf"}));
    EXPECT_EQ(app->m_LogoVideosLeft, -2);
    EXPECT_EQ(Global("bMusiqueInterfacePlaying"), "1");
    Close();
    app->m_Commands.clear();
    Menu();
    menu->Update(1000);
    EXPECT_TRUE(Videos().empty());
}

TEST_F(MenusTest, TheOpeningWaitsForTheTransitionAndIgnoresClicks)
{
    Menu();
    app->m_LogoVideosLeft = -2;
    Cmd("AddBouton2", "BNew Spr\\button.spr -1 10 10 0 1 -1 0 0");
    ASSERT_TRUE(app->IsTransitionRunning());
    menu->Update(1000);
    menu->Update(2000);
    EXPECT_EQ(menu->m_nTimeLeft, 500);
    app->EndTransition();
    menu->Update(2100);
    EXPECT_EQ(menu->m_nTimeLeft, 400);
    EXPECT_EQ(static_cast<CButtonItem2*>(Find("BNew")->GetItem())->m_Picture->m_CurrentFrame, 4 + 2);
    menu->OnWidgetEvent(Find("BNew"), 3, 1);
    menu->OnWidgetEvent(Find("BNew"), 4, 1);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(Cmd("IsMenuReady", ""), "0");
    menu->Update(2601);
    EXPECT_EQ(Cmd("IsMenuReady", ""), "1");
    EXPECT_EQ(static_cast<CButtonItem2*>(Find("BNew")->GetItem())->m_Picture->m_CurrentFrame, 0);
    menu->OnWidgetEvent(Find("BNew"), 4, 1);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"BNew:Clic"}));
}

TEST_F(MenusTest, TheVolumeKnobFollowsTheTrackAndPageThreeSaves)
{
    Menu();
    Cmd("AddSprite", "VolumeBT Spr\\avatar.spr 0 400 300 1024 768 1 -1");
    CWidget* knob = Find("VolumeBT");
    ASSERT_NE(knob, nullptr);
    EXPECT_FLOAT_EQ(knob->m_X, 595.0f / 1024.0f); // a new profile's volume: 1.0
    OpenMenu();
    CursorY = 250;
    menu->OnWidgetEvent(knob, 3, 1);
    ASSERT_EQ(menu->m_bDragVolume, 1);
    const struct
    {
        i32 x;
        float volume;
    } cases[] = {{300, 0.0f}, {700, 1.0f}, {439, 0.2f}};
    for (const auto& c : cases)
    {
        CursorX = c.x;
        CursorY = 10;
        menu->Update(2000);
        EXPECT_NEAR(menu->m_fVolume, c.volume, 1e-6f) << c.x;
        EXPECT_EQ(CursorY, 250);
        EXPECT_NEAR(knob->m_X, (400.0f + 195.0f * c.volume) / 1024.0f, 1e-6f);
    }
    // Page 1: nothing written.
    menu->OnWidgetEvent(knob, 4, 1);
    std::string value;
    EXPECT_FALSE(app->GetProfileVar("Player", "nVolume", value) && value != "100");
    menu->m_nMenu = 3;
    menu->m_fVolume = 0.5f;
    menu->OnWidgetEvent(knob, 4, 1);
    ASSERT_TRUE(app->GetProfileVar("Player", "nVolume", value));
    EXPECT_EQ(value, "50");
    EXPECT_EQ(menu->m_bDragVolume, 0);
}

TEST_F(MenusTest, AListBoxBelongsToTheEngineWhateverItsWidgetsName)
{
    Menu();
    const std::size_t before = app->m_Items.size();
    Cmd("AddList", "Liste Spr\\avatar.spr 0 100 100 300 200");
    Cmd("AddList", "Saves Spr\\avatar.spr 0 100 400 300 200");
    ASSERT_NE(Find("Saves"), nullptr);
    CItem* box = Find("Saves")->GetItem();
    EXPECT_EQ(box->m_Kind, kItemListBox);
    EXPECT_EQ(box->GetName(), "LST_Saves");
    EXPECT_EQ(box->GetScript(), menu->GetScriptHandle());
    ASSERT_EQ(app->m_Items.size(), before + 2);
    EXPECT_EQ(app->m_Items.back(), box);
    // The widget neither updates nor deletes it: the engine does, once.
    const u32 last = box->m_LastUpdate;
    Find("Saves")->Update(5000);
    EXPECT_EQ(box->m_LastUpdate, last);
    Close();
    EXPECT_EQ(app->m_Items.size(), before);
}

TEST_F(MenusTest, OutOfAGameTheEffectsAreMutedUntilTheMenuCloses)
{
    CSoundManagerEx game;
    app->RegisterSoundManager(&game);
    game.SetAmbientVolume(60.0f);
    Menu();
    EXPECT_EQ(menu->m_bOutOfGame, 1);
    EXPECT_FLOAT_EQ(game.GetAmbientVolume(), 0.0f);
    Close();
    EXPECT_FLOAT_EQ(game.GetAmbientVolume(), 100.0f);

    ASSERT_TRUE(Run("bInGame = 1"));
    game.SetAmbientVolume(60.0f);
    Menu();
    EXPECT_EQ(menu->m_bOutOfGame, 0);
    EXPECT_FLOAT_EQ(game.GetAmbientVolume(), 60.0f);
    Close();
    app->UnRegisterSoundManager(&game);
}
} // namespace

// The menus screen: its interface's commands, the opening, the logo videos
// and the music, the volume slider, the avatars and the menu widget.
#include "game/GameTestUtil.h"

#include "core/CoreSounds.h"
#include "core/CoreTestUtil.h"
#include "core/EngineCommand.h"
#include "core/Random.h"
#include "core/Spr.h"
#include "game/MenuWidget.h"
#include "game/Menus.h"
#include "host/SpriteFiles.h"
#include "media/OggFixture.h"
#include "media/SoundManagerEx.h"
#include "media/sound/SoundVolumes.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/LstBoxItem.h"
#include "ui/SliderItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// Fixture for the tests that need a live menu. A test prepares what the menu reads when it is made
// (texts, sounds, profile, bInGame), calls Menu(), adds widgets through Cmd() and, where events or
// the open state matter, calls OpenMenu(). The menu starts without widgets because the script
// written in SetUp has an empty Initialize.
class MenusTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        Open();
        // The expected positions below are fractions of this size: a pixel x is divided by 1024
        // and a pixel y by 768, so 100 200 becomes about 0.0977 0.2604.
        app->m_ScreenWidth = 1024;
        app->m_ScreenHeight = 768;
        app->m_ScreenFormat = CPixelFormat(kPixelFormatX8R8G8B8);
        app->m_TextureFormat = app->m_ScreenFormat;
        InitializeSprLib();
        // The fonts already present are released first, so that the manager holds just the two of
        // this table.
        app->m_FontManager.ReleaseFonts();
        static const FontDescription table[] = {{"Arial", 16, 400, 0}, {"Arial", 16, 700, 0}};
        ASSERT_TRUE(app->m_FontManager.Create(2, table, ANSI_CHARSET));
        // Sixteen frames matter here: the opening of an enabled button runs up to frame 15, and a
        // frame past the picture's count is not shown.
        SpriteFile("Spr\\button.spr", 16, 40, 20);
        SpriteFile("Spr\\avatar.spr", 4, 30, 30);
        WriteData("scp/MenusInterface.scp", "MENUSINTERFACE = {}\nfunction MENUSINTERFACE.Initialize() end\n");
        // The profile has to exist before it is made current; the menu then takes its starting
        // volume from this profile's nVolume.
        ASSERT_TRUE(app->CreateProfile("Player"));
        app->SetProfile("Player");
    }
    void TearDown() override
    {
        // The menu goes before the sound devices and the sprite library, since its sounds and
        // pictures rest on them. Close() does no harm when the test has already closed the menu or
        // never made one.
        Close();
        sounds.reset();
        ReleaseSprLib();
        CSprItem::ClearSharedSprites();
        GameTest::TearDown();
    }
    // Writes a sprite of solid frames whose colours differ by one from frame to frame. The name is
    // given as the commands write it, with backslashes.
    void SpriteFile(const std::string& name, u32 frames, u32 w, u32 h)
    {
        std::vector<sprite_files::Picture> pictures;
        for (u32 i = 0; i < frames; ++i)
            pictures.push_back(sprite_files::Solid(w, h, 0xFF102030 + i));
        // The commands keep the backslashes, but the file is written under a path with forward
        // slashes.
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        WriteData(relative, sprite_files::Sprite(pictures));
    }
    // The menu interface, created as the module creates it, and current.
    CMenuInterface& Menu()
    {
        // The fixture owns this pointer until Close(). A second Menu() without a Close() between
        // would overwrite it and lose the first menu, which is why the tests that loop close it on
        // each pass.
        menu = new CMenuInterface(1024, 768);
        // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and
        // this function returns a reference.
        EXPECT_TRUE(menu->Create("scp\\MenusInterface.scp"));
        app->SetInterface(menu);
        return *menu;
    }
    // The menu interface goes as the module deletes it, the core's
    // current interface first.
    void Close()
    {
        // The current interface is cleared just when it is this menu, so that no dangling pointer
        // stays behind while another interface made current by a test is left in place.
        if (app->m_CurrentInterface == menu)
            app->m_CurrentInterface = nullptr;
        delete menu;
        // Null after the deletion, so that the Close() in TearDown deletes nothing twice.
        menu = nullptr;
    }
    // The menu past its opening: no logos left, no transition, 500 ms on.
    void OpenMenu()
    {
        // -2 is the value the counter holds once the last logo is done and the music has been
        // started, as the logo test shows.
        app->m_LogoVideosLeft = -2;
        app->EndTransition();
        host.system.milliseconds += 10;
        // Two updates are needed: the first gives the 500 ms countdown its starting time, and the
        // second, 600 ms later, carries it past its end.
        menu->Update(1000);
        menu->Update(1600);
        // A failure here leaves this helper but not the calling test, which goes on with a menu
        // that is not open.
        ASSERT_EQ(menu->m_bOpened, 1);
    }
    std::string Cmd(const char* name, const std::string& argument)
    {
        // A null answer is turned into the text "(null)", since a std::string cannot be built from
        // a null pointer. Commands that make something answer null as well, so a test has to look
        // with Find() to tell success from refusal.
        const char* answer = menu->ExecuteCommand(name, argument.c_str());
        return answer ? answer : "(null)";
    }
    CWidget* Find(const char* name) { return menu->FindMenuWidget(name); }
    // The paths of the video commands waiting in the engine's queue, in order. Nothing is taken
    // out of the queue, so a test that starts afresh has to clear m_Commands itself.
    std::vector<std::string> Videos() const
    {
        std::vector<std::string> out;
        for (const CEngineCommand& command : app->m_Commands)
            if (command.m_Type == kCommandStartVideo)
                out.push_back(command.m_Arguments[0]);
        return out;
    }
    // The actions waiting for the scripts, each as "item:action". Reading them neither runs nor
    // removes them, so earlier entries show again in a later call.
    std::vector<std::string> Posted() const
    {
        std::vector<std::string> out;
        for (const ActionNotifyRecord& r : app->m_ScriptManager.m_ActionQueue)
            out.push_back(r.itemName + ":" + r.actionName);
        return out;
    }

    // The sound library on the null device and the menu's three sounds,
    // before the menu is made.
    void WithSounds()
    {
        sounds = std::make_unique<CoreSounds>(host.system);
        const std::string tone = CoreSounds::Tone();
        // The three files hold the same tone: the tests tell the sounds apart by the names they
        // play under, not by what is heard.
        for (const char* file : {"WAV/ouverturemenu.wav", "WAV/choixmenu.wav", "WAV/Clic_Retour.wav"})
            WriteData(file, tone);
    }
    // Whether the sound is playing; it is stopped, so that a second play
    // shows.
    bool Played(const char* name)
    {
        const bool playing = menu->m_SoundManager->IsSndPlaying(name);
        menu->m_SoundManager->StopSound(name);
        return playing;
    }
    // Null when the widget is missing or has no item. The cast does not check the item's kind, so
    // the caller must know that the widget holds a sprite.
    CSprItem* SpriteOf(const char* name)
    {
        CWidget* widget = Find(name);
        return widget ? static_cast<CSprItem*>(widget->GetItem()) : nullptr;
    }

    CMenuInterface* menu = nullptr;
    // Stays null in the tests that play nothing. Where it is set, it is set before the menu is
    // made and reset after the menu is gone.
    std::unique_ptr<CoreSounds> sounds;
};

// An inner run of blanks counts as one separator, while a run at either end leaves one empty word
// there: "a  " gives "a" and "". Empty text gives one empty word, and a tab is an ordinary
// character. The empty word counts as an argument, as the AddBouton test shows with its trailing
// blank.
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

// The rows of enabled buttons fit an integer division over 11 steps, with elapsed = 500 -
// timeLeft. Opening is 4 + elapsed * 11 / 500, closing is 14 - elapsed * 11 / 500. At 250 both
// give 9, since 2750 / 500 is cut to 5. A disabled button opens on other frames, 2 at half time.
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
        // The row with 46 ms left catches rounding: 454 * 11 / 500 is 9.988, which is cut to 9 and
        // gives frame 13, where rounding would give 14.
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
        // No row expects -1, so a call that sets no frame shows as a failure. The label is made
        // visible again for the same reason: each call has to hide it itself.
        picture->m_CurrentFrame = -1;
        label->m_Visible = 1;
        button.m_Enabled = c.enabled ? 1 : 0;
        CMenuInterface::AnimateButton(&button, c.closing, c.timeLeft);
        EXPECT_EQ(picture->m_CurrentFrame, c.frame) << c.closing << c.enabled << c.timeLeft;
        EXPECT_EQ(label->m_Visible, 0);
    }
    // A frame past the picture's count is not shown.
    picture->m_FrameCount = 10;
    // With 0 ms left the opening asks for frame 15, which a picture of 10 frames does not have, so
    // the frame 7 set here has to stay.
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
    // Counts the paints instead of setting a flag, so that a second Draw() on a hidden widget
    // shows as no increase.
    void OnPaint() override { ++painted; }
    int painted = 0;
};

// The box is at 0.2, 0.3 and measures 0.2 by 0.1. A sprite or a button goes to its centre, 0.3,
// 0.35. A text 0.1 wide and 0.05 high is placed by its top left corner: 0.2 + (0.2 - 0.1) / 2 =
// 0.25 and 0.3 + (0.1 - 0.05) / 2 = 0.325. With the left edge set, x no longer comes from the box:
// it is 0, or 0.076 for the name TVolume.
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
        // The same widget is drawn again once hidden, so a count still at 1 shows that Draw()
        // skipped the item.
        widget.SetShow(false);
        widget.Draw();
        EXPECT_EQ(item->painted, 1) << "hidden";
    }
}

TEST_F(MenusTest, AddBoutonNeedsElevenWordsAndAnyLetterCase)
{
    Menu();
    // Ten words, the name included; the tests below add to them to reach eleven or twelve.
    const std::string ten = "B1 Spr\\button.spr -1 100 200 0 5 1024 768 0";
    EXPECT_EQ(Cmd("AddBouton", ten), "(null)");
    // Twelve words are refused just as ten are: the count has to match exactly. The answer is
    // "(null)" in each case, so the lookup below is what proves that no widget was made.
    EXPECT_EQ(Cmd("AddBouton", ten + " 3 4"), "(null)");
    EXPECT_EQ(Find("B1"), nullptr);
    EXPECT_EQ(Cmd("AddBouton", ten + " "), "(null)"); // a trailing blank: an empty eleventh word
    ASSERT_NE(Find("B1"), nullptr);
    // substr(2) drops "B1" and keeps the nine words after it; the final -1 is the eleventh word.
    // The command's own name is accepted in lower case, unlike the widget names in Find().
    Cmd("addbouton", "B3" + ten.substr(2) + " -1");
    CWidget* widget = Find("B3");
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->GetItem()->m_Kind, kItemButton);
    EXPECT_EQ(widget->GetItem()->GetName(), "BT_B3");
    EXPECT_FLOAT_EQ(widget->m_X, 100.0f / 1024.0f);
    // The factor is 1/768 as a float, so 200 pixels down give about 0.2604.
    EXPECT_FLOAT_EQ(widget->m_Y, 200.0f * 0.0013020834f);
    EXPECT_EQ(Find("b3"), nullptr); // lookups compare exactly
}

// Besides their height, the two buttons differ in the letter case of their names and in the
// seventh word, which ends up in m_Enabled. Both exist side by side because names are compared
// exactly.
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
    // The texts are set before the menu is made; the commands then refer to "Hello" by its number,
    // 7.
    SetTexts({{7, "Hello"}});
    Menu();
    // Components above 255, negative ones too, are 255.
    const struct
    {
        const char* name;
        const char* rgb;
        u32 colour;
    } colours[] = {{"C1", "300 1 2", 0xFFFF0102}, {"C2", "-1 0 0", 0xFFFF0000}, {"C3", "255 256 x", 0xFFFFFF00}};
    // "300 1 2" gives FF 01 02 and "-1 0 0" gives FF 00 00. In "255 256 x" the 256 becomes FF and
    // the x, not being a number, counts as 0.
    for (const auto& c : colours)
    {
        Cmd("AddText", std::string(c.name) + " 7 0 10 10 " + c.rgb + " HA_LEFT VA_BOTTOM 1");
        ASSERT_NE(Find(c.name), nullptr) << c.name;
        EXPECT_EQ(static_cast<CTxtItem*>(Find(c.name)->GetItem())->m_Color, c.colour) << c.name;
    }
    Cmd("AddText", "T1 7 0 10 10 300 -1 16 HA_CENTER VA_TOP 1");
    // Unlike the commands' names, the alignment words must match in letter case, so HA_left is
    // refused; VA_MIDDLE is refused as an unknown word. In both cases no widget is made.
    Cmd("AddText", "T2 7 0 10 10 1 2 3 HA_left VA_TOP 1");
    Cmd("AddText", "T3 7 0 10 10 1 2 3 HA_LEFT VA_MIDDLE 1");
    ASSERT_NE(Find("T1"), nullptr);
    EXPECT_EQ(Find("T2"), nullptr);
    EXPECT_EQ(Find("T3"), nullptr);
    auto* text = static_cast<CTxtItem*>(Find("T1")->GetItem());
    // 300 and -1 both become FF and 16 is hexadecimal 10, with full alpha in front.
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
    // ChgText takes a text number where ChgString takes the word itself, so 7 brings "Hello" back.
    Cmd("ChgText", "T1 7");
    EXPECT_STREQ(text->GetText(), "Hello");
}

TEST_F(MenusTest, PagesReadinessAndTheDepthButton)
{
    Menu();
    EXPECT_EQ(Cmd("SetMenu", "3"), "(null)");
    EXPECT_EQ(menu->m_nMenu, 3);
    // A word that is no number reads as 0, so a bad argument still changes the page instead of
    // leaving it at 3.
    Cmd("SetMenu", "x");
    EXPECT_EQ(menu->m_nMenu, 0);
    EXPECT_EQ(Cmd("IsMenuReady", ""), "0");
    // An unknown command answers null, like a known one that has nothing to say.
    EXPECT_EQ(Cmd("NoSuchCommand", ""), "(null)");

    Cmd("AddBouton2", "B3DDepth Spr\\button.spr -1 10 10 0 0 -1 0 0");
    Cmd("EnableItem", "B3DDepth 1");
    EXPECT_TRUE(Find("B3DDepth")->m_Enabled);
    // The state here is the flag plus one: 0 gives 1, the closing, and 1 gives 2, the opening,
    // while 5 gives 6. Zero is left for the button at rest.
    EXPECT_EQ(menu->m_nDepthState, 2);
    Cmd("EnableItem", "B3DDepth 0");
    EXPECT_FALSE(Find("B3DDepth")->m_Enabled);
    EXPECT_EQ(menu->m_nDepthState, 1);
    // The command also sets the 500 ms countdown going again for this button's own animation.
    EXPECT_EQ(menu->m_nTimeLeft, 500);
    Cmd("EnableItem", "B3DDepth 5"); // runs as an opening
    EXPECT_TRUE(Find("B3DDepth")->m_Enabled);
    EXPECT_EQ(menu->m_nDepthState, 6);
}

TEST_F(MenusTest, BadArgumentsAndWrongKindsAreRefusedWithATrace)
{
    Menu();
    Cmd("AddSprite", "Avatar1 Spr\\avatar.spr 0 10 10 1024 768 1 -1");
    ASSERT_NE(Find("Avatar1"), nullptr);
    Cmd("EnableItem", "Avatar1 0 " + std::string(300, 'x'));
    EXPECT_GE(Traced("trop long"), 1);
    // The name and sixteen zeros make seventeen words, more than the command takes.
    std::string many = "Avatar1";
    for (int i = 0; i < 16; ++i)
        many += " 0";
    Cmd("EnableItem", many);
    EXPECT_GE(Traced("Trop de mots"), 1);
    // Both refused commands asked for the flag 0, so a widget still enabled proves that they
    // stopped before acting and did not use the words they could read.
    EXPECT_TRUE(Find("Avatar1")->m_Enabled);
    // A sprite has no text to change.
    Cmd("ChgText", "Avatar1 7");
    Cmd("ChgTextButton", "Avatar1 7");
    EXPECT_GE(Traced("n'a pas de texte"), 2);
}

// The frames seen here are 0 for an avatar at rest, 1 highlighted, 2 blocked by another's
// highlight and 3 under the mouse.
TEST_F(MenusTest, AvatarCommandsAndHover)
{
    Menu();
    for (const char* name : {"Avatar1", "Avatar2", "Avatar3", "Other"})
        Cmd("AddSprite", std::string(name) + " Spr\\avatar.spr 0 10 10 1024 768 1 -1");
    auto frame = [&](const char* name) { return static_cast<CSprItem*>(Find(name)->GetItem())->m_CurrentFrame; };
    // This command also disables the other avatars. The plain HighlightAvatar further down undoes
    // that: Avatar1 goes back to frame 0 and is enabled again.
    Cmd("HighlightAvatarBlockOthers", "Avatar2");
    EXPECT_EQ(frame("Avatar1"), 2);
    EXPECT_EQ(frame("Avatar2"), 1);
    EXPECT_FALSE(Find("Avatar1")->m_Enabled);
    EXPECT_TRUE(Find("Avatar2")->m_Enabled);
    Cmd("HighlightAvatar", "Avatar3");
    EXPECT_EQ(frame("Avatar1"), 0);
    EXPECT_EQ(frame("Avatar3"), 1);
    EXPECT_TRUE(Find("Avatar1")->m_Enabled);

    // "Other" has a widget but no avatar's name, and "Avatar5" has such a name but no widget. Both
    // are needed for a selection, so the number stays -1.
    Cmd("SelectAvatar", "Other");
    EXPECT_EQ(menu->m_nSelectedAvatar, -1);
    Cmd("SelectAvatar", "Avatar5"); // no such widget
    EXPECT_EQ(menu->m_nSelectedAvatar, -1);
    Cmd("SelectAvatar", "Avatar2");
    EXPECT_EQ(menu->m_nSelectedAvatar, 2);

    OpenMenu();
    // Event 1 is the mouse coming over the widget and event 2 is it leaving: the first puts
    // Avatar1 on frame 3 and the second puts it back on 0.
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
    // Five updates for four logos: by the end the four videos are queued and the music's flag is
    // set, and the counter stands at -2.
    for (u32 t = 0; t < 5; ++t)
        menu->Update(100 * t);
    EXPECT_EQ(Videos(), (std::vector<std::string>{"vid\\vum.zvf", "vid\\talvor.zvf", "vid\\pelan.zvf",
                                                   "vid\\vexon.zvf"}));
    EXPECT_EQ(app->m_LogoVideosLeft, -2);
    EXPECT_EQ(Global("bMusiqueInterfacePlaying"), "1");
    // The counter belongs to the application and outlives the menu, so the second menu finds -2
    // and shows no logos. The queue is emptied first, or the first menu's videos would be found
    // again.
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
    // The 1000 ms between the two updates take nothing off the countdown while the transition
    // runs.
    EXPECT_EQ(menu->m_nTimeLeft, 500);
    app->EndTransition();
    menu->Update(2100);
    // Time is counted from the last update under the transition, at 2000, so 100 ms are gone at
    // 2100. The frame follows: 100 * 11 / 500 is cut to 2, added to the first frame, 4.
    EXPECT_EQ(menu->m_nTimeLeft, 400);
    EXPECT_EQ(static_cast<CButtonItem2*>(Find("BNew")->GetItem())->m_Picture->m_CurrentFrame, 4 + 2);
    // Events 3 and 4 are the press and the release, and the last argument is the mouse button.
    // Neither leaves anything in the script queue during the opening.
    menu->OnWidgetEvent(Find("BNew"), 3, 1);
    menu->OnWidgetEvent(Find("BNew"), 4, 1);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(Cmd("IsMenuReady", ""), "0");
    menu->Update(2601);
    EXPECT_EQ(Cmd("IsMenuReady", ""), "1");
    // Once open, the button leaves the last frame of its animation, 15, for its resting frame, 0.
    EXPECT_EQ(static_cast<CButtonItem2*>(Find("BNew")->GetItem())->m_Picture->m_CurrentFrame, 0);
    // The release is what posts the action; no press has to come before it.
    menu->OnWidgetEvent(Find("BNew"), 4, 1);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"BNew:Clic"}));
}

TEST_F(MenusTest, TheVolumeKnobFollowsTheTrackAndPageThreeSaves)
{
    Menu();
    Cmd("AddSprite", "VolumeBT Spr\\avatar.spr 0 400 300 1024 768 1 -1");
    CWidget* knob = Find("VolumeBT");
    ASSERT_NE(knob, nullptr);
    // The knob's x is 400 + 195 * volume in pixels, where 400 is the x given to AddSprite. A
    // volume of 1.0 therefore puts it at 595.
    EXPECT_FLOAT_EQ(knob->m_X, 595.0f / 1024.0f); // a new profile's volume: 1.0
    OpenMenu();
    // The cursor's height at the press is kept for the whole drag: the loop below moves the cursor
    // to 10 and each update puts it back at 250.
    CursorY = 250;
    menu->OnWidgetEvent(knob, 3, 1);
    ASSERT_EQ(menu->m_bDragVolume, 1);
    const struct
    {
        i32 x;
        float volume;
    } cases[] = {{300, 0.0f}, {700, 1.0f}, {439, 0.2f}};
    // The volume is (x - 400) / 195, held between 0 and 1: 300 gives 0, 700 gives 1, and 439 gives
    // 39 / 195 = 0.2.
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
    // The drag left the volume at 0.2, so a write on this page would store 20. A missing value
    // passes, and so does 100, the volume of a new profile.
    EXPECT_FALSE(app->GetProfileVar("Player", "nVolume", value) && value != "100");
    // On page 3 the release writes the volume as a whole percentage, 0.5 becoming "50". The volume
    // is set directly here, which shows that the value comes from m_fVolume and not from the
    // cursor.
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
    // Both lists are in the engine's own item table, the later one last, and closing the menu
    // takes both out again.
    ASSERT_EQ(app->m_Items.size(), before + 2);
    EXPECT_EQ(app->m_Items.back(), box);
    // The widget neither updates nor deletes it: the engine does, once.
    const u32 last = box->m_LastUpdate;
    Find("Saves")->Update(5000);
    EXPECT_EQ(box->m_LastUpdate, last);
    Close();
    EXPECT_EQ(app->m_Items.size(), before);
}

// The list box is the engine's: a script may delete it (DestroyItemByName)
// while the menus still show it, and the widget lets go of it at once.
TEST_F(MenusTest, AListBoxDeletedWhileTheMenusShowItLeavesItsWidget)
{
    Menu();
    OpenMenu();
    Cmd("AddList", "Liste Spr\\avatar.spr 0 100 100 300 200");
    Cmd("AddList", "Saves Spr\\avatar.spr 0 100 400 300 200");
    CWidget* widget = Find("Liste");
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->GetItem(), nullptr);
    // Counted once both lists exist. The script's deletion takes one away and the closing takes
    // the other, hence before - 2 at the end.
    const std::size_t before = app->m_Items.size();
    ASSERT_TRUE(app->DestroyItemByName("LST_Liste"));
    EXPECT_EQ(widget->GetItem(), nullptr);
    EXPECT_NE(Find("Saves")->GetItem(), nullptr) << "only the deleted one goes";
    // The frame hit-tests and updates the menus as before; the widget
    // draws nothing.
    CursorX = 150;
    CursorY = 150;
    menu->Update(2000);
    widget->Draw();
    // Closing the menus deletes the other list once and nothing twice.
    Close();
    EXPECT_EQ(app->m_Items.size(), before - 2);
}

TEST_F(MenusTest, OutOfAGameTheEffectsAreMutedUntilTheMenuCloses)
{
    // Three different volumes, none of them 0 or 100, so that muting, restoring and leaving alone
    // can be told apart.
    CSoundManagerEx game;
    app->RegisterSoundManager(&game);
    game.SetAmbientVolume(60.0f);
    game.SetSfx3dVolume(30.0f);
    game.SetSfxVolume(40.0f);
    Menu();
    EXPECT_EQ(menu->m_bOutOfGame, 1);
    EXPECT_FLOAT_EQ(game.GetAmbientVolume(), 0.0f);
    EXPECT_FLOAT_EQ(game.GetSfx3dVolume(), 0.0f);
    const std::size_t slept = host.system.sleeps.size();
    Close();
    // The closing waits 150 ms; the effects come back at 100, whatever
    // they were before; the other volumes are not the menu's.
    ASSERT_EQ(host.system.sleeps.size(), slept + 1);
    EXPECT_EQ(host.system.sleeps.back(), 150u);
    EXPECT_FLOAT_EQ(game.GetAmbientVolume(), 100.0f);
    EXPECT_FLOAT_EQ(game.GetSfx3dVolume(), 100.0f);
    EXPECT_FLOAT_EQ(game.GetSfxVolume(), 40.0f);

    // The flag has to be set before the menu is made: the menu looks at it then and mutes nothing
    // when a game is running.
    ASSERT_TRUE(Run("bInGame = 1"));
    game.SetAmbientVolume(60.0f);
    Menu();
    EXPECT_EQ(menu->m_bOutOfGame, 0);
    EXPECT_FLOAT_EQ(game.GetAmbientVolume(), 60.0f);
    Close();
    // The manager is a local object, so it must leave the application's list before the function
    // ends.
    app->UnRegisterSoundManager(&game);
}

TEST_F(MenusTest, ItemsAreNamedByTheirPrefixCutTo63Characters)
{
    SetTexts({{7, "Hello"}});
    Menu();
    const std::string longName(70, 'n');
    const struct
    {
        const char* command;
        const char* rest; // the words after the name
        const char* prefix;
        i32 kind;
        bool named; // false: made without a save manager or a display here,
                    // unnamed, and added all the same
    } cases[] = {
        {"AddBouton", "Spr\\button.spr -1 10 10 0 5 1024 768 0 -1", "BT_", kItemButton, true},
        {"AddBouton2", "Spr\\button.spr -1 10 10 0 1 -1 0 0", "BT_", kItemButton2, true},
        {"SaveItem", "10 10", "SAV_", kItemSave, false},
        {"AddList", "Spr\\avatar.spr 0 10 10 300 200", "LST_", kItemListBox, true},
        {"AddText", "7 0 10 10 1 2 3 HA_LEFT VA_TOP 1", "TXT_", kItemText, true},
        {"AddImage", "Jpg\\pic.jpg 10 10", "JPG_", kItemJpeg, false},
        {"AddSprite", "Spr\\avatar.spr 0 10 10 1024 768 1 -1", "SPR_", kItemSprite, true},
        {"AddAnimSprite", "Spr\\avatar.spr 10 10 0", "SPR_", kItemSprite, true},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // One word short or one too many: nothing is made.
        const std::string rest = c.rest;
        // The two wrong forms are the arguments without their last word and with one word too
        // many.
        for (const std::string& words : {rest.substr(0, rest.rfind(' ')), rest + " 0"})
        {
            Cmd(c.command, "Odd " + words);
            EXPECT_EQ(Find("Odd"), nullptr) << c.command << " " << words;
        }
        // For the cut names, the item's name is prefix and name together, cut at 63. With "BT_"
        // the 60 letters fill it exactly, 3 + 60, so the running number and the x's are lost. The
        // widget keeps its full name, which is how Find() still tells these widgets apart.
        for (const bool cut : {false, true})
        {
            // Names of their own: a list box under another name than
            // "Liste" is still the engine's.
            const std::string name = cut ? longName.substr(0, 60) + std::to_string(n++) + "xxxxxxxx"
                                         : "W" + std::to_string(n++);
            Cmd(c.command, name + " " + c.rest);
            CWidget* widget = Find(name.c_str());
            ASSERT_NE(widget, nullptr) << c.command << " " << name;
            ASSERT_NE(widget->GetItem(), nullptr);
            EXPECT_EQ(widget->GetItem()->m_Kind, c.kind) << c.command;
            if (c.named)
            {
                EXPECT_EQ(widget->GetItem()->GetName(), (std::string(c.prefix) + name).substr(0, 63)) << c.command;
            }
        }
    }
}

TEST_F(MenusTest, PicturesSlotsAndAmbientSpritesAreMadeAsTheMenuNeedsThem)
{
    // An empty file is enough, since the checks are on the widget's flags and not on a decoded
    // picture.
    WriteData("Jpg/pic.jpg", "");
    Menu();
    Cmd("AddImage", "TVolume Jpg\\pic.jpg 512 384");
    auto* image = static_cast<CMenuWidget*>(Find("TVolume"));
    ASSERT_NE(image, nullptr);
    // The image is placed from the left edge, which for the name TVolume means x 0.076, as the
    // placement test shows.
    EXPECT_EQ(image->m_LeftEdge, 1);
    EXPECT_FALSE(image->m_Enabled);
    EXPECT_TRUE(image->m_Shown);
    EXPECT_FALSE(image->m_DebugFrame);

    Cmd("SaveItem", "Slot1 100 200");
    CWidget* slot = Find("Slot1");
    ASSERT_NE(slot, nullptr);
    EXPECT_FALSE(slot->m_Enabled);
    EXPECT_TRUE(slot->m_Shown);
    EXPECT_FLOAT_EQ(slot->m_X, 100.0f / 1024.0f);

    // In the screen's own pixels, 60 ms a frame, never under the mouse.
    Cmd("AddAnimSprite", "Papillon Spr\\avatar.spr 512 384 0");
    Cmd("AddAnimSprite", "Lezard Spr\\avatar.spr 0 0 1");
    CSprItem* butterfly = SpriteOf("Papillon");
    ASSERT_NE(butterfly, nullptr);
    EXPECT_EQ(butterfly->m_Period, 60);
    EXPECT_EQ(butterfly->m_RefWidth, 1024);
    EXPECT_EQ(butterfly->m_RefHeight, 768);
    // 512 of 1024 and 384 of 768 both come to one half.
    EXPECT_FLOAT_EQ(butterfly->m_X, 0.5f);
    EXPECT_FLOAT_EQ(butterfly->m_Y, 384.0f * 0.0013020834f);
    // The last word of AddAnimSprite is the loop flag: 0 for Papillon, 1 for Lezard.
    EXPECT_EQ(butterfly->m_Loop, 0);
    EXPECT_EQ(SpriteOf("Lezard")->m_Loop, 1);
    EXPECT_FALSE(Find("Papillon")->m_Enabled);
    EXPECT_FLOAT_EQ(Find("Papillon")->m_W, 0.0f);
}

// An item that tells when it goes.
class CWatchedItem : public CItem
{
public:
    explicit CWatchedItem(bool* deleted) : CItem(kItemJpeg), m_Deleted(deleted) {}
    // Writes through the pointer given to the constructor, so the bool must outlive the item.
    ~CWatchedItem() override { *m_Deleted = true; }
    bool* m_Deleted;
};

TEST_F(MenusTest, ANewBackgroundReplacesAndDeletesTheOldOne)
{
    WriteData("Jpg/back.jpg", "");
    Menu();
    bool deleted = false;
    // The background is the item of the container widget m_pMenus, and setting a new one deletes
    // the item that was there.
    menu->m_pMenus->SetItem(new CWatchedItem(&deleted));
    Cmd("SetBackGround", "Jpg\\back.jpg");
    EXPECT_TRUE(deleted);
    CItem* back = menu->m_pMenus->GetItem();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_Kind, kItemJpeg);
    EXPECT_EQ(back->m_Visible, 1);
}

TEST_F(MenusTest, AButtonsLabelTakesItsPicturesSizeAndItsOffset)
{
    SetTexts({{7, "Play"}});
    Menu();
    // Both buttons stand at the same place and differ in their last two words, the label's offset
    // in pixels, so the distance between the labels is that offset alone: 16 / 1024 and 24 / 768.
    Cmd("AddBouton2", "Still Spr\\button.spr 7 100 100 0 1 -1 0 0");
    Cmd("AddBouton2", "Moved Spr\\button.spr 7 100 100 0 1 -1 16 24");
    auto* still = static_cast<CButtonItem2*>(Find("Still")->GetItem());
    auto* moved = static_cast<CButtonItem2*>(Find("Moved")->GetItem());
    ASSERT_NE(still->m_Label, nullptr);
    EXPECT_FLOAT_EQ(moved->m_Label->GetWidth(), moved->m_Picture->GetWidth());
    EXPECT_FLOAT_EQ(moved->m_Label->GetHeight(), moved->m_Picture->GetHeight());
    EXPECT_NEAR(moved->m_Label->m_X - still->m_Label->m_X, 16.0f / 1024.0f, 1e-6f);
    EXPECT_NEAR(moved->m_Label->m_Y - still->m_Label->m_Y, 24.0f / 768.0f, 1e-6f);
}

TEST_F(MenusTest, TheListsScrollBarStaysAtItsReferencePlace)
{
    Menu();
    // The list is put at 600 500 on purpose: the scroll bar's numbers below do not depend on it.
    // They are fractions of the screen, 335 / 1024 and 56 / 768 for its place, 10 / 1024 and 380 /
    // 768 for its size.
    Cmd("AddList", "Liste Spr\\avatar.spr 0 600 500 300 200");
    auto* box = static_cast<CLstBoxItem*>(Find("Liste")->GetItem());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(Find("Liste")->m_Enabled);
    ASSERT_NE(box->m_ScrollBar, nullptr);
    EXPECT_FLOAT_EQ(box->m_ScrollBar->m_X, 0.3271484375f);
    EXPECT_FLOAT_EQ(box->m_ScrollBar->m_Y, 0.0729167f);
    EXPECT_FLOAT_EQ(box->m_ScrollBar->m_Width, 0.009765625f);
    EXPECT_FLOAT_EQ(box->m_ScrollBar->m_Height, 0.4947917f);
    ASSERT_NE(box->GetBackSprite(), nullptr);
    EXPECT_EQ(box->GetBackSprite()->GetName(), "lstspr");
    EXPECT_FLOAT_EQ(box->m_MarginLeft, 0.107421875f);
    EXPECT_FLOAT_EQ(box->m_MarginBottom, 0.0260756f);
}

TEST_F(MenusTest, AvatarCommandsLeaveAWidgetThatIsNoSpriteAlone)
{
    SetTexts({{7, "Hello"}});
    Menu();
    Cmd("AddText", "Avatar1 7 0 10 10 1 2 3 HA_LEFT VA_TOP 0");
    Cmd("AddSprite", "Avatar2 Spr\\avatar.spr 0 10 10 1024 768 0 -1");
    // The command goes over the avatars by name and reports the text instead of treating it as a
    // sprite. It does not stop there: Avatar2 still gets its resting frame and is enabled.
    Cmd("HighlightAvatar", "Avatar1");
    EXPECT_GE(Traced("n'est pas un sprite"), 2);
    EXPECT_FALSE(Find("Avatar1")->m_Enabled);
    EXPECT_TRUE(Find("Avatar2")->m_Enabled);
    EXPECT_EQ(SpriteOf("Avatar2")->m_CurrentFrame, 0);
}

TEST_F(MenusTest, AProfilesVolumeSetsTheKnobAndAMissingOneIsFull)
{
    const struct
    {
        const char* value; // null: no nVolume
        float volume;
    } cases[] = {{"40", 0.4f}, {"0", 0.0f}, {nullptr, 1.0f}, {"100", 1.0f}};
    for (const auto& c : cases)
    {
        const std::filesystem::path settings = root / "Users" / "Player" / "config.ini";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before Menu() reads it. Opening it also empties the file, so the null case really has no
        // nVolume left from the pass before.
        std::ofstream(settings, std::ios::binary)
            << "[OPTIONS]\r\n" << (c.value ? std::string("nVolume=") + c.value + "\r\n" : std::string());
        Menu();
        EXPECT_NEAR(menu->m_fVolume, c.volume, 1e-6f) << (c.value ? c.value : "none");
        Cmd("AddSprite", "VolumeBT Spr\\avatar.spr 0 400 300 1024 768 1 -1");
        // For "40" the knob stands at 400 + 195 * 0.4 = 478 pixels.
        EXPECT_NEAR(Find("VolumeBT")->m_X, (400.0f + 195.0f * c.volume) / 1024.0f, 1e-6f);
        Close();
    }
}

TEST_F(MenusTest, TheOpeningSoundPlaysOncePerAnimationAndClicksSoundOnceOpened)
{
    WithSounds();
    Menu();
    app->m_LogoVideosLeft = -2;
    Cmd("AddBouton2", "Play Spr\\button.spr -1 10 10 0 1 -1 0 0");
    Cmd("AddBouton2", "Retour Spr\\button.spr -1 10 50 0 1 -1 0 0");
    menu->Update(1000);
    EXPECT_FALSE(Played("Ouverture")) << "held by the transition";
    app->EndTransition();
    menu->Update(1100);
    EXPECT_TRUE(Played("Ouverture"));
    // During the opening a click makes no sound and starts no drag.
    menu->OnWidgetEvent(Find("Play"), 3, 1);
    menu->OnWidgetEvent(Find("Retour"), 3, 1);
    EXPECT_FALSE(Played("Choix"));
    EXPECT_FALSE(Played("Retour"));
    menu->Update(1300);
    menu->Update(1601);
    ASSERT_EQ(menu->m_bOpened, 1);
    // Played() stopped the sound at 1100, so a second start at 1300 or 1601 would be heard here.
    EXPECT_FALSE(Played("Ouverture")) << "once per animation";

    const struct
    {
        const char* widget;
        std::intptr_t button;
        // Retour has a sound of its own in place of the common one, and the right button gives
        // neither.
        bool choix, retour;
    } clicks[] = {
        {"Play", 1, true, false},
        {"Retour", 1, false, true},
        {"Play", 2, false, false}, // the right button
    };
    for (const auto& c : clicks)
    {
        menu->OnWidgetEvent(Find(c.widget), 3, c.button);
        EXPECT_EQ(Played("Choix"), c.choix) << c.widget << c.button;
        EXPECT_EQ(Played("Retour"), c.retour) << c.widget << c.button;
    }
    Close();
}

TEST_F(MenusTest, EventsReachTheMenuOnlyWhileItIsCurrent)
{
    Menu();
    Cmd("AddSprite", "VolumeBT Spr\\avatar.spr 0 400 300 1024 768 1 -1");
    OpenMenu();
    // A local object, so the menu has to be made current again before the test ends: Close()
    // clears the current interface just when it is the menu.
    CModuleInterface other(1024, 768);
    app->SetInterface(&other);
    menu->OnWidgetEvent(Find("VolumeBT"), 3, 1);
    EXPECT_EQ(menu->m_bDragVolume, 0);
    // A release that comes while another interface is current posts no action either, so the queue
    // stays empty.
    menu->OnWidgetEvent(Find("VolumeBT"), 4, 1);
    EXPECT_TRUE(Posted().empty());
    app->SetInterface(menu);
    menu->OnWidgetEvent(Find("VolumeBT"), 3, 1);
    EXPECT_EQ(menu->m_bDragVolume, 1);
    // A release on the container only ends the drag.
    menu->OnWidgetEvent(menu->m_pMenus, 4, 1);
    EXPECT_EQ(menu->m_bDragVolume, 0);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(MenusTest, TheDragSetsTheSystemVolume)
{
    sounds = std::make_unique<CoreSounds>(host.system);
    // Gives the fake mixer a wave-out line, the one whose volume is read back below.
    sounds->mixer.system.AddDevice({MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT}, 0);
    Menu();
    Cmd("AddSprite", "VolumeBT Spr\\avatar.spr 0 400 300 1024 768 1 -1");
    OpenMenu();
    menu->OnWidgetEvent(Find("VolumeBT"), 3, 1);
    CursorX = 439;
    menu->Update(2000);
    // -1 lies outside the range of a volume, so a value that was not filled in cannot pass.
    float volume = -1.0f;
    ASSERT_TRUE(GetWaveOutVolume(&volume));
    EXPECT_NEAR(volume, 0.2f, 0.01f);
    Close();
}

TEST_F(MenusTest, TheDepthButtonClosesAndOpensOverHalfASecond)
{
    WithSounds();
    SetTexts({{7, "Depth"}});
    Menu();
    Cmd("AddBouton2", "B3DDepth Spr\\button.spr 7 10 10 0 1 -1 0 0");
    OpenMenu();
    auto* button = static_cast<CButtonItem2*>(Find("B3DDepth")->GetItem());
    ASSERT_NE(button->m_Label, nullptr);
    // Called for its side effect: it stops the opening's sound, so that the steps below start from
    // silence.
    Played("Ouverture");
    const struct
    {
        const char* flag;
        u32 at;       // ms after the command
        i32 frame;    // -1: not looked at
        bool label;   // the label's visibility after the step
        i32 state;
    } steps[] = {
        // Closing: frames 14 down to 3, the label hidden for good.
        {"0", 0, 14, false, 1},
        {"0", 250, 9, false, 1},
        {"0", 500, 3, false, 1},
        {"0", 501, -1, false, 0},
        // Opening (the button enabled): frames 4 to 15, then the label.
        {"1", 0, 4, false, 2},
        {"1", 250, 9, false, 2},
        {"1", 500, 15, false, 2},
        {"1", 501, -1, true, 0},
    };
    const char* running = nullptr;
    u32 start = 0;
    for (const auto& s : steps)
    {
        // The command is sent once for each run of equal flags; the other rows of the run just
        // move the time on.
        if (!running || std::strcmp(running, s.flag) != 0)
        {
            running = s.flag;
            start = 3000 + (s.flag[0] == '1' ? 1000u : 0u);
            // The engine's clock is set before the command, so that the command and the updates
            // count from the same start, 3000 for the closing and 4000 for the opening.
            app->m_EngineTime = start;
            Cmd("EnableItem", std::string("B3DDepth ") + s.flag);
        }
        menu->Update(start + s.at);
        if (s.frame >= 0)
        {
            EXPECT_EQ(button->m_Picture->m_CurrentFrame, s.frame) << s.flag << " " << s.at;
        }
        EXPECT_EQ(button->m_Label->m_Visible, s.label ? 1 : 0) << s.flag << " " << s.at;
        EXPECT_EQ(menu->m_nDepthState, s.state) << s.flag << " " << s.at;
        // Each animation plays the sound once, at its start. Played() stops it there, so a sound
        // found in a later step would be a second start.
        if (s.at == 0)
            EXPECT_TRUE(Played("Ouverture")) << s.flag;
        else
            EXPECT_FALSE(Played("Ouverture")) << s.flag << " " << s.at;
    }
    Close();
}

TEST_F(MenusTest, TheMusicStartsAgainWhenItsFlagFallsOnPageOne)
{
    Menu();
    app->m_LogoVideosLeft = -2;
    const struct
    {
        const char* page;
        // The flag expected after the update. Page 1 comes again at the end to show that passing
        // through the other pages does not stop the restart.
        const char* flag;
    } cases[] = {{"1", "1"}, {"2", "0"}, {"3", "0"}, {"1", "1"}};
    for (const auto& c : cases)
    {
        Cmd("SetMenu", c.page);
        ASSERT_TRUE(Run("bMusiqueInterfacePlaying = 0"));
        menu->Update(1000);
        EXPECT_EQ(Global("bMusiqueInterfacePlaying"), c.flag) << "page " << c.page;
    }
    // While logo videos are left the music waits.
    app->m_LogoVideosLeft = 2;
    Cmd("SetMenu", "1");
    ASSERT_TRUE(Run("bMusiqueInterfacePlaying = 0"));
    menu->Update(1000);
    EXPECT_EQ(Global("bMusiqueInterfacePlaying"), "0");
}

// The music the menus start is heard on the device while they are open and
// as their pages change out of a game, and no more once they close over a
// game (a new game, a load, Resume): the game's own sounds take over.
TEST_F(MenusTest, TheMusicIsHeardUntilTheMenusCloseOverAGame)
{
    WithSounds();
    const std::string ogg = EncodeOgg(22050, 22050, 1); // one second, looped
    WriteData("OGG/M_Interface.ogg", ogg);
    // Made by the test and deleted by it at the end, once the application's pointer to it has been
    // cleared.
    auto* scripts = new CSoundManagerEx();
    app->m_DefaultSoundManager = scripts;
    u32 now = 0;
    // Whether the next 100 ms that the device mixes hold any sound.
    auto heard = [&]
    {
        scripts->Update(now += 100);
        std::vector<i16>& out = sounds->sound.system.Default().output;
        // The output grows with each Advance(), so the search starts where this call began and
        // leaves out the sound of earlier calls.
        const std::size_t from = out.size();
        sounds->Advance(100);
        return std::any_of(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                           [](i16 v) { return v != 0; });
    };
    ASSERT_TRUE(Run("bInGame = 0 bMusiqueInterfacePlaying = 0"));
    Menu();
    app->m_LogoVideosLeft = -2;
    menu->Update(1000);
    ASSERT_TRUE(scripts->IsSndPlaying("MusiqueInterface"));
    // 25 calls of 100 ms make 2.5 s, enough to pass the fade before the loudness is judged.
    for (int i = 0; i < 25; ++i) // its fade in, 2 s
        heard();
    EXPECT_TRUE(heard());
    // Another page out of a game: the menus close and open again.
    Close();
    Menu();
    menu->Update(1100);
    EXPECT_TRUE(heard());
    EXPECT_TRUE(heard());
    // A new game from the menus.
    ASSERT_TRUE(Run("bInGame = 1"));
    Close();
    // The first 100 ms after the closing are thrown away, as they may still hold sound already on
    // its way; the next 100 ms must be silent.
    heard();
    EXPECT_FALSE(heard());
    EXPECT_EQ(scripts->m_Sounds.count("MusiqueInterface"), 0u);
    // The menus over the game, then Resume: nothing to stop, nothing traced.
    host.system.debugCalls.clear();
    Menu();
    menu->Update(1200);
    Close();
    EXPECT_FALSE(heard());
    EXPECT_EQ(host.system.DebugText().find("MusiqueInterface"), std::string::npos) << host.system.DebugText();
    app->m_DefaultSoundManager = nullptr;
    delete scripts;
}

// The cursor that the menus hide for their opening comes back when they
// close, however early (a script's StopPuzzle, a load): the game beneath
// needs it for its zones and its Escape.
TEST_F(MenusTest, TheCursorHiddenForTheOpeningComesBackWhenTheMenusClose)
{
    for (const bool opened : {false, true})
    {
        SCOPED_TRACE(opened ? "closed once open" : "closed during the opening");
        app->ShowCursor(true);
        Menu();
        // The cursor is hidden as soon as the menu is made, before any update.
        EXPECT_EQ(app->m_CursorState.m_Visible, 0);
        if (opened)
            OpenMenu();
        Close();
        EXPECT_EQ(app->m_CursorState.m_Visible, 1);
        EXPECT_EQ(app->m_CursorState.m_Hidden, 0);
    }
    // Hidden by a script once the menus were open, it is the script's.
    Menu();
    OpenMenu();
    app->ShowCursor(false);
    Close();
    EXPECT_EQ(app->m_CursorState.m_Visible, 0);
    // Shown again so that the hidden state does not outlast the test.
    app->ShowCursor(true);
}

TEST_F(MenusTest, InAGameTheScenesAmbianceGoesOnBehindTheMenu)
{
    auto* scene = new TestScene();
    CDecor* decor = SetCurrentDecor(*app, scene);
    decor->m_SoundManager = new CSoundManagerEx();
    // The decor and the scene share one manager, so the scene's ambiance is the one looked at
    // below.
    scene->m_SoundManager = decor->m_SoundManager;
    for (const bool inGame : {false, true})
    {
        ASSERT_TRUE(Run(inGame ? "bInGame = 1" : "bInGame = 0"));
        // -1 marks a manager that has not been updated: any other value after the menu's update
        // means that the update reached it.
        decor->m_SoundManager->m_LastUpdateTime = -1;
        Menu();
        menu->Update(1000);
        EXPECT_EQ(decor->m_SoundManager->m_LastUpdateTime != -1, inGame);
        Close();
    }
}

TEST_F(MenusTest, AmbientSpritesRestAtFrameZeroAndStartAgainAtRandom)
{
    SpriteFile("Spr\\anim.spr", 4, 10, 10);
    Menu();
    Cmd("AddAnimSprite", "Papillon Spr\\anim.spr 10 10 0");
    Cmd("AddAnimSprite", "Spider Spr\\anim.spr 10 10 1"); // looping: left to itself
    Cmd("AddAnimSprite", "Moth Spr\\anim.spr 10 10 0");   // no ambient name
    OpenMenu();
    CSprItem* butterfly = SpriteOf("Papillon");
    CSprItem* moth = SpriteOf("Moth");
    // At its last frame it stops, back on frame 0.
    butterfly->m_CurrentFrame = 3;
    moth->m_CurrentFrame = 3;
    // The same time as the last update of OpenMenu(), so no frame advances by itself and the
    // change comes from the end of the sequence, frame 3 of 4.
    menu->Update(1600);
    EXPECT_EQ(butterfly->m_CurrentFrame, 0);
    EXPECT_EQ(butterfly->m_Animate, 0);
    EXPECT_EQ(moth->m_Animate, 1);
    EXPECT_EQ(SpriteOf("Spider")->m_Animate, 1);

    // A seed whose draws of Random(300) give 0 within a few frames.
    u32 seed = 1;
    int wait = 0;
    // Looks for a seed whose first 0 comes at the second to the twentieth draw. A 0 at the first
    // draw would leave no resting frame to check, and a late one would make the loop below long.
    for (;; ++seed)
    {
        SeedEngineRandom(seed);
        for (wait = 1; wait <= 20 && app->Random(300) != 0; ++wait)
        {
        }
        if (wait > 1 && wait <= 20)
            break;
    }
    // Seeded again so that the menu gets the very draws just counted, one for each update while
    // the butterfly rests.
    SeedEngineRandom(seed);
    for (int frame = 1; frame <= wait; ++frame)
    {
        menu->Update(1600);
        EXPECT_EQ(butterfly->m_Animate, frame == wait ? 1 : 0) << frame;
        // Still frame 0 on the update that starts it, because the time has not moved.
        EXPECT_EQ(butterfly->m_CurrentFrame, 0);
    }
    // Then it plays through once more, 60 ms a frame, and rests again.
    const i32 frames[] = {1, 2, 0};
    for (u32 i = 0; i < 3; ++i)
    {
        menu->Update(1600 + 60 * (i + 1));
        EXPECT_EQ(butterfly->m_CurrentFrame, frames[i]) << i;
    }
    EXPECT_EQ(butterfly->m_Animate, 0);
}

TEST_F(MenusTest, TheMonkeyAlternatesItsRestingSequenceWithARandomOne)
{
    // The last sequence ends at frame 519, so the sprite needs more than 519 frames for the menu's
    // jumps to land on real ones.
    SpriteFile("Spr\\singe.spr", 521, 2, 2);
    Menu();
    Cmd("AddAnimSprite", "Singe Spr\\singe.spr 10 10 1");
    OpenMenu();
    CSprItem* monkey = SpriteOf("Singe");
    ASSERT_NE(monkey, nullptr);
    ASSERT_EQ(monkey->m_FrameCount, 521);
    // Without its own animation the frame changes just when a sequence ends, whatever the time.
    monkey->SetAnimated(false);
    // First and last frames of the five sequences. One frame lies unused between neighbours: 142
    // between sequences 0 and 1, for instance.
    const i32 firsts[5] = {0, 143, 229, 310, 435};
    const i32 lasts[5] = {141, 227, 308, 433, 519};

    monkey->m_CurrentFrame = 100; // inside sequence 0: nothing
    menu->Update(1600);
    EXPECT_EQ(monkey->m_CurrentFrame, 100);
    int random = 0; // random sequences seen
    for (u32 seed = 1; seed <= 12; ++seed)
    {
        // Draws once to learn the next sequence, then seeds again so that the menu's own draw
        // gives the same number.
        SeedEngineRandom(seed);
        const i32 next = app->Random(5);
        SeedEngineRandom(seed);
        monkey->m_CurrentFrame = lasts[0];
        menu->Update(1600);
        EXPECT_EQ(menu->m_nMonkeySequence, next) << seed;
        EXPECT_EQ(monkey->m_CurrentFrame, firsts[next]) << seed;
        // A draw of 0 starts the resting sequence over, so there is no random one whose end could
        // be checked.
        if (next == 0)
            continue;
        ++random;
        // The end of a random sequence leads back to sequence 0.
        monkey->m_CurrentFrame = lasts[next];
        menu->Update(1600);
        EXPECT_EQ(menu->m_nMonkeySequence, 0);
        EXPECT_EQ(monkey->m_CurrentFrame, 0);
    }
    // Makes sure that the seeds reached the second half of the loop at least once.
    EXPECT_GT(random, 0);
}

TEST_F(MenusTest, BitZeroOfTheFlagsEnablesEveryCardOutOfAGame)
{
    CDataBaseCard card;
    card.m_Enabled = 0;
    const struct
    {
        i32 flags;
        const char* inGame;
        u8 enabled;
    } cases[] = {{1, "0", 1}, {3, "0", 1}, {2, "0", 0}, {1, "1", 0}};
    for (const auto& c : cases)
    {
        // The disabled card is put in again on each pass, so that one enabled by an earlier pass
        // does not carry over.
        ASSERT_TRUE(app->m_DataBase.AddCard(0, &card));
        app->m_DebugFlags = c.flags;
        ASSERT_TRUE(Run(std::string("bInGame = ") + c.inGame));
        // The flags and bInGame are set before this call because the cards are enabled while the
        // menu is made: the check below comes without an update. Flags 1 and 3 have bit 0 and
        // enable the card, 2 does not, and in a game 1 has no effect.
        Menu();
        EXPECT_EQ(app->m_DataBase.GetCards().at(0).m_Enabled, c.enabled) << c.flags << " " << c.inGame;
        Close();
    }
}
} // namespace

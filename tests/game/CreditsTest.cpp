// The credits screen: the cards shown in turn and looping from the second,
// leaving on the release of a key once armed, the commands, the score file.
#include "game/Credits.h"
#include "ScreenTestUtil.h"
#include "core/CoreSounds.h"
#include "script/api/ScriptFunction.h"
#include "ui/JpegItem.h"
#include "ui/TxtItem.h"

#include <memory>

namespace
{
class CreditsTest : public GameScreenTest
{
protected:
    void SetUp() override
    {
        GameScreenTest::SetUp();
        SetTexts({{10, "Alpha"}, {11, "Beta"}, {12, "Gamma"}});
        WriteInterfaceScript("CreditsInterface.scp", "CREDITSINTERFACE");
    }
    void TearDown() override
    {
        credits.reset();
        GameScreenTest::TearDown();
    }
    // The interface created with bDisplayScore given, then the cards added
    // as the module script would.
    void Start(float displayScore, const std::vector<std::string>& cards)
    {
        ASSERT_TRUE(manager->SetValueWithName("bDisplayScore", 1, &displayScore));
        credits = std::make_unique<CCreditsInterface>(1024, 768);
        ASSERT_TRUE(credits->Create("scp\\CreditsInterface.scp"));
        for (const std::string& card : cards)
            credits->ExecuteCommand("AddCredit", card.c_str());
    }
    // One frame at that time; the fade started by a new card ends before
    // the frame's end.
    void Frame(u32 time)
    {
        credits->Update(time);
        if (app->IsTransitionRunning())
            app->EndTransition();
        credits->OnFrameEnd(true);
    }
    // The text of the card on screen.
    std::string Shown() const
    {
        return credits->m_Text ? credits->m_Text->GetText() : "(none)";
    }
    std::unique_ptr<CCreditsInterface> credits;
};

TEST_F(CreditsTest, CardsFollowEachOtherAndLoopFromTheSecond)
{
    struct Case
    {
        float displayScore;
        std::vector<std::string> expected; // the card on screen after each change
    };
    const Case cases[] = {
        {0.0f, {"Beta", "Gamma", "Beta", "Gamma"}},
        {1.0f, {"Alpha", "Beta", "Gamma", "Beta"}},
    };
    for (const Case& c : cases)
    {
        Start(c.displayScore, {"a.jpg 10 0 100", "b.jpg 11 1 200", "c.jpg 12 0 -1"});
        Frame(1000);
        std::vector<std::string> seen = {Shown()};
        // The first card stays 8000 ms whatever its duration.
        Frame(8999);
        EXPECT_EQ(seen.back(), Shown());
        u32 time = 9001;
        while (seen.size() < c.expected.size())
        {
            Frame(time);
            if (Shown() != seen.back())
                seen.push_back(Shown());
            time += 50;
            ASSERT_LT(time, 40000u);
        }
        EXPECT_EQ(seen, c.expected) << "bDisplayScore " << c.displayScore;
        credits.reset();
    }
}

// A text in bDisplayScore is answered as a text's address: the screen reads
// it as "not 1" (the first card is skipped) without the address overrunning
// a number's room.
TEST_F(CreditsTest, ATextDisplayScoreSkipsTheFirstCard)
{
    const char* text = "1";
    ASSERT_TRUE(manager->SetValueWithName("bDisplayScore", 2, &text));
    credits = std::make_unique<CCreditsInterface>(1024, 768);
    ASSERT_TRUE(credits->Create("scp\\CreditsInterface.scp"));
    for (const char* card : {"a.jpg 10 0 100", "b.jpg 11 1 200"})
        credits->ExecuteCommand("AddCredit", card);
    Frame(1000);
    EXPECT_EQ(Shown(), "Beta");
}

TEST_F(CreditsTest, ACardLastsItsDurationAfterItsFade)
{
    Start(0.0f, {"a.jpg 10 0 100", "b.jpg 11 1 300", "c.jpg 12 0 500"});
    Frame(0);
    ASSERT_EQ(Shown(), "Beta");
    Frame(8001);
    ASSERT_EQ(Shown(), "Gamma");
    // A fade that runs over several frames holds the clock.
    credits->m_Transition = true;
    Frame(20000);
    credits->m_Transition = false;
    Frame(20400);
    EXPECT_EQ(Shown(), "Gamma");
    EXPECT_EQ(credits->m_Remaining, 500 - 400);
    Frame(20501);
    EXPECT_EQ(Shown(), "Beta");
    EXPECT_EQ(credits->m_Remaining, 300);
}

TEST_F(CreditsTest, TwoCardsShowTheSecondAgainAndAgain)
{
    Start(0.0f, {"a.jpg 10 0 100", "b.jpg 11 1 100"});
    Frame(0);
    for (u32 time = 8001; time < 9000; time += 101)
    {
        Frame(time);
        EXPECT_EQ(Shown(), "Beta") << time;
        EXPECT_EQ(credits->m_Index, 2u);
    }
}

TEST_F(CreditsTest, TheCardOnScreenIsRootsPictureAndOneTextWidget)
{
    Start(1.0f, {"Jpg\\left.jpg 10 0 100", "Jpg\\right.jpg 11 1 100"});
    for (const char* text : {"Alpha", "Beta"})
    {
        Frame(text[0] == 'A' ? 0 : 8001);
        ASSERT_EQ(Shown(), text);
        CWidgetContainer* root = credits->GetRoot();
        ASSERT_NE(credits->m_Background, nullptr);
        EXPECT_EQ(root->GetItem(), credits->m_Background);
        EXPECT_EQ(credits->m_Background->m_File, text[0] == 'A' ? "Jpg\\left.jpg" : "Jpg\\right.jpg");
        EXPECT_EQ(root->m_Children.size(), 1u);
        CWidget* widget = root->FindWidget("wTxtCredits");
        ASSERT_EQ(widget, credits->m_TextWidget);
        CTxtItem* item = credits->m_Text;
        EXPECT_EQ(widget->GetItem(), item);
        EXPECT_EQ(item->GetName(), "TxtCredits");
        EXPECT_EQ(item->m_Font, 10u);
        EXPECT_EQ(item->m_Color, 0xFF000000u);
        EXPECT_EQ(item->m_Shadow, 1);
        EXPECT_EQ(item->m_ShadowColor, 0xFF404040u);
        EXPECT_FLOAT_EQ(widget->m_X, text[0] == 'A' ? 0.03f : 0.53f);
        EXPECT_FLOAT_EQ(widget->m_Y, 0.039f);
        EXPECT_FLOAT_EQ(widget->m_W, 0.44f);
        EXPECT_FLOAT_EQ(widget->m_H, 0.922f);
    }
}

TEST_F(CreditsTest, SpaceArmsOnlyFromTheSecondCardAndLeavesOnItsRelease)
{
    Start(1.0f, {"a.jpg 10 0 100", "b.jpg 11 1 100"});
    Frame(0);
    ASSERT_EQ(Shown(), "Alpha");
    SetKey(57, true);
    Frame(100);
    EXPECT_FALSE(credits->m_QuitArmed);
    SetKey(57, false);
    Frame(200);
    EXPECT_EQ(Queued(kCommandCloseModule), 0);

    Frame(8201);
    ASSERT_EQ(Shown(), "Beta");
    SetKey(57, true);
    Frame(8300);
    EXPECT_TRUE(credits->m_QuitArmed);
    EXPECT_EQ(Queued(kCommandCloseModule), 0);
    SetKey(57, false);
    Frame(8400);
    EXPECT_EQ(Queued(kCommandCloseModule), 1);
}

TEST_F(CreditsTest, WithTheFirstCardSkippedAClickArmsAtOnce)
{
    Start(0.0f, {"a.jpg 10 0 100", "b.jpg 11 1 100"});
    app->m_MouseButtons[0] = 1;
    Frame(0);
    Frame(10);
    EXPECT_TRUE(credits->m_QuitArmed);
    app->m_MouseButtons[0] = 0;
    Frame(20);
    EXPECT_EQ(Queued(kCommandCloseModule), 1);
}

TEST_F(CreditsTest, CreateStartsOverAndCommandsAddQuitOrRefuse)
{
    Start(1.0f, {"a.jpg 10 0 -1", "b.jpg 11 1 250"});
    EXPECT_EQ(app->m_CursorState.m_Visible, 0);
    ASSERT_EQ(credits->m_Cards.size(), 2u);
    EXPECT_EQ(credits->m_Cards[0].m_Picture, "a.jpg");
    EXPECT_EQ(credits->m_Cards[0].m_Text, 10);
    EXPECT_EQ(credits->m_Cards[0].m_Duration, 8000);
    EXPECT_EQ(credits->m_Cards[1].m_Side, 1);
    EXPECT_EQ(credits->m_Cards[1].m_Duration, 250);
    EXPECT_EQ(credits->m_Index, 0u);

    credits->ExecuteCommand("AddCredit", "a.jpg 10");
    credits->ExecuteCommand("AddCredit", (std::string(260, 'p') + " 10 0 100").c_str());
    EXPECT_EQ(credits->m_Cards.size(), 2u);
    EXPECT_EQ(Traced("AddCredit"), 2);
    EXPECT_EQ(credits->ExecuteCommand("Unknown", ""), nullptr);
    EXPECT_EQ(credits->ExecuteCommand("QuitCredits", "ignored"), nullptr);
    EXPECT_EQ(Queued(kCommandCloseModule), 1);

    // Creating again empties the list.
    credits->Destroy();
    EXPECT_NE(app->m_CursorState.m_Visible, 0);
    ASSERT_TRUE(credits->Create("scp\\CreditsInterface.scp"));
    EXPECT_TRUE(credits->m_Cards.empty());
}

TEST_F(CreditsTest, SaveScoreLeavesOneFileOfTheTwentySixBytes)
{
    Start(0.0f, {});
    const std::filesystem::path folder = root / "Users" / "Profile1";
    // Without the profile's folder nothing is written.
    credits->ExecuteCommand("SaveScore", "");
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(Traced("SaveScore"), 1);

    std::filesystem::create_directories(folder);
    HostClearPathCache();
    const std::string expected("T\0a\0l\0v\0o\0r\0 \0S\0t\0u\0d\0i\0o\0", 26);
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(credits->ExecuteCommand("SaveScore", ""), nullptr);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"score.dat"});
        EXPECT_EQ(ReadFile(folder / "score.dat"), expected);
    }
}

TEST_F(CreditsTest, TheFactoryMakesTheCreditsScreen)
{
    WriteData("scp/Credits.scp", "CREDITS = {}\nfunction CREDITS.Initialize()\nreturn 1\nend\n");
    CScriptObject* module = app->CreateModule("Credits");
    ASSERT_NE(dynamic_cast<CCredits*>(module), nullptr);
    ASSERT_TRUE(module->Start());
    auto* ui = dynamic_cast<CCreditsInterface*>(static_cast<CCredits*>(module)->GetOwnInterface());
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(app->m_CurrentInterface, ui);
    module->Destroy();
}
// A game's theme (an ambient sound) playing through the scripts' sound
// manager on the null device, the 3D sounds at 30 and the ambient ones at 60.
class CreditsOverThemeTest : public CreditsTest
{
protected:
    void SetUp() override
    {
        CreditsTest::SetUp();
        sounds = std::make_unique<CoreSounds>(host.system);
        WriteData("Music/theme.wav", CoreSounds::Tone(22050));
        scripts = new CSoundManagerEx();
        app->m_DefaultSoundManager = scripts;
        app->RegisterSoundManager(scripts);
        ASSERT_EQ(CScriptFunction::CreateSnd("Theme", "Music\\theme.wav", 0, 2), 0);
        ASSERT_EQ(CScriptFunction::PlaySnd("Theme", -1), 0);
        scripts->SetSfx3dVolume(30.0f);
        scripts->SetAmbientVolume(60.0f);
        ASSERT_GT(heard(), 0u);
    }
    void TearDown() override
    {
        credits.reset();
        app->UnRegisterSoundManager(scripts);
        app->m_DefaultSoundManager = nullptr;
        delete scripts;
        sounds.reset();
        CreditsTest::TearDown();
    }
    // The loud frames of the next 100 ms that the device mixes.
    size_t heard()
    {
        scripts->Update(now += 100);
        sounds->TakeLoudFrames();
        sounds->Advance(100);
        return sounds->TakeLoudFrames();
    }
    std::unique_ptr<CoreSounds> sounds;
    CSoundManagerEx* scripts = nullptr;
    u32 now = 0;
};

// Opened over a game (from its menus), the credits are heard alone: the
// game's theme, an ambient sound, is silent under them and comes back, at
// the volumes it had, once they close. Out of a game they touch no volume
// (the menus have muted the effects already). The credits' own music file is
// left out here, so that anything heard under them is the theme.
TEST_F(CreditsOverThemeTest, OverAGameTheGamesThemeIsSilentUntilTheCreditsClose)
{

    ASSERT_TRUE(Run("bInGame = 1"));
    Start(0.0f, {"a.jpg 10 0 100", "b.jpg 11 1 100"});
    Frame(0);
    EXPECT_EQ(heard(), 0u);
    Frame(100);
    EXPECT_EQ(heard(), 0u);
    EXPECT_FLOAT_EQ(scripts->GetAmbientVolume(), 0.0f);
    credits->Destroy();
    EXPECT_FLOAT_EQ(scripts->GetAmbientVolume(), 60.0f);
    EXPECT_FLOAT_EQ(scripts->GetSfx3dVolume(), 30.0f);
    heard();
    EXPECT_GT(heard(), 0u);
    credits.reset(); // its destructor's Destroy gives nothing back twice
    EXPECT_FLOAT_EQ(scripts->GetAmbientVolume(), 60.0f);

    ASSERT_TRUE(Run("bInGame = 0"));
    scripts->SetAmbientVolume(0.0f);
    Start(0.0f, {"a.jpg 10 0 100"});
    scripts->SetAmbientVolume(40.0f); // a script's choice while they show
    credits->Destroy();
    EXPECT_FLOAT_EQ(scripts->GetAmbientVolume(), 40.0f);
}

// A volume a game's script sets while the credits show over it is the
// script's: the credits give back only what they silenced. Here the script
// mutes the theme (the value the credits hold it at) and sets the 3D sounds,
// each through the script's own call, and the theme stays silent after the
// credits close.
TEST_F(CreditsOverThemeTest, OverAGameAVolumeAScriptSetsWhileTheyShowIsKept)
{
    ASSERT_TRUE(Run("bInGame = 1"));

    struct Case
    {
        const char* script; // run while the credits show
        float ambient, sfx3d; // after they close
        bool themeHeard;
    };
    const Case cases[] = {
        {"SetVolumeAmbient(0)", 0.0f, 30.0f, false},
        {"SetVolumeAmbient(45)", 45.0f, 30.0f, true},
        {"SetVolumeSfx3d(80)", 60.0f, 80.0f, true},
        {"", 60.0f, 30.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        scripts->SetAmbientVolume(60.0f);
        scripts->SetSfx3dVolume(30.0f);
        Start(0.0f, {"a.jpg 10 0 100", "b.jpg 11 1 100"});
        Frame(0);
        if (c.script[0])
        {
            ASSERT_TRUE(Run(c.script));
        }
        Frame(100);
        credits->Destroy();
        EXPECT_FLOAT_EQ(scripts->GetAmbientVolume(), c.ambient);
        EXPECT_FLOAT_EQ(scripts->GetSfx3dVolume(), c.sfx3d);
        heard();
        EXPECT_EQ(heard() > 0u, c.themeHeard);
        credits.reset();
    }
}
} // namespace

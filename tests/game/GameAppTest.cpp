// The application object: the core's slots that the game replaces, the
// start after the engine's own and the whole start without data.
#include "game/GameTestUtil.h"
#include "host/DirectInput.null.h"
#include "host/Display.null.h"
#include "host/Drives.h"
#include "platform/DirectInput.h"
#include "ui/MsgBox.h"
#include "ui/SprItem.h"

#include <typeinfo>

namespace
{
// The key code used by SetKey and as an index into KeyCodeToNative, which gives the code the
// keyboard device takes.
constexpr u32 kSpace = 57;

// The in-game interface as the reset reaches it: its commands recorded.
class RecordingInterface : public CMainInterface
{
public:
    RecordingInterface() : CMainInterface(1024, 768) {}
    // Each call is kept as one string, such as "ResetSubjectsTold()", so a test can compare names,
    // arguments and order at once. The argument must not be null, since it is appended to a
    // std::string.
    const char* ExecuteCommand(const char* command, const char* argument) override
    {
        commands.push_back(std::string(command) + "(" + argument + ")");
        return nullptr;
    }
    std::vector<std::string> commands;
};

// ---------------------------------------------------------------- transitions

struct TransitionCase
{
    // Becomes the suffix of the generated test's name, so it must be unique and hold only letters,
    // digits or underscores.
    const char* name;
    i32 number;
    const char* kind; // "fader", "black" or "none"
    // In milliseconds; not looked at when the kind is "none".
    u32 duration;
};

class TransitionNumbers : public GameTest, public ::testing::WithParamInterface<TransitionCase>
{
};

// A number with a transition must give the right class and also be held in m_GameTransition; one
// without must return null and leave that member empty.
TEST_P(TransitionNumbers, GiveTheirClassAndDuration)
{
    const TransitionCase& c = GetParam();
    CTransition* made = app->CreateTransition(c.number);
    if (std::string(c.kind) == "none")
    {
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(app->m_GameTransition, nullptr);
        return;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(app->m_GameTransition, made);
    if (std::string(c.kind) == "fader")
        EXPECT_NE(dynamic_cast<CFader*>(made), nullptr);
    else
        EXPECT_NE(dynamic_cast<CFadeToBlack*>(made), nullptr);
    EXPECT_EQ(made->m_Duration, c.duration);
}

// The cases sit on both sides of the known numbers: 24 and 26 give nothing while 25 between them
// does, and 32000 and 32001 share one result.
INSTANTIATE_TEST_SUITE_P(Game, TransitionNumbers,
                         ::testing::Values(TransitionCase{"one", 1, "fader", 350},
                                           TransitionCase{"ten", 10, "fader", 2000},
                                           TransitionCase{"twentyFour", 24, "none", 0},
                                           TransitionCase{"twentyFive", 25, "fader", 350},
                                           TransitionCase{"twentySix", 26, "none", 0},
                                           TransitionCase{"fadeOut", 32000, "black", 700},
                                           TransitionCase{"fadeOutNext", 32001, "black", 700},
                                           TransitionCase{"fadeOutLong", 33000, "black", 2000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameTest, ANewTransitionReplacesTheOldOneEvenWhileTheCoreRunsIt)
{
    // After this the core's m_Transition and the game's m_GameTransition point at the same object,
    // which is what makes replacing it delicate.
    app->StartTransition(1);
    CTransition* first = app->m_Transition;
    ASSERT_NE(first, nullptr);
    // A number without a transition keeps the current one.
    EXPECT_EQ(app->CreateTransition(24), nullptr);
    EXPECT_EQ(app->m_GameTransition, first);
    EXPECT_EQ(app->m_Transition, first);
    // A new one deletes the old one, and the core no longer points at it.
    CTransition* second = app->CreateTransition(10);
    // The core's pointer must be cleared along with the deletion, or the core would go on running
    // a freed transition.
    EXPECT_EQ(app->m_Transition, nullptr);
    // CreateTransition does not hand the new object to the core, so the test does it to have
    // something for EndTransition to end.
    app->m_Transition = second;
    app->EndTransition(); // slot 30 keeps it
    EXPECT_EQ(app->m_GameTransition, second);
}

TEST_F(GameTest, ShutdownClearsTheCoresTransitionAndRunsTwice)
{
    app->StartTransition(25);
    ASSERT_NE(app->m_Transition, nullptr);
    app->m_ColorFilter.Create(0xFFFF0000);
    app->Destroy();
    EXPECT_EQ(app->m_Transition, nullptr);
    EXPECT_EQ(app->m_GameTransition, nullptr);
    EXPECT_EQ(app->m_ColorFilter.surface.pitch, 0); // released
    // The second call must find the pointers already cleared, or it would delete the same
    // transition again.
    app->Destroy();
    EXPECT_EQ(app->m_Transition, nullptr);
}

// ---------------------------------------------------------------- buttons and the skip

TEST_F(GameTest, TheButtonHistoryStandsStillWhileATransitionRuns)
{
    // Bits 0, 1 and 2 go to entries 0 to 2, so 1 | 4 reads as 1, 0, 1. Entries 3 to 5 hold the
    // state of the frame before.
    MouseButtons = 1 | 4;
    app->OnUserHook();
    EXPECT_EQ(std::vector<u8>(app->m_MouseButtons, app->m_MouseButtons + 6), (std::vector<u8>{1, 0, 1, 0, 0, 0}));
    MouseButtons = 2;
    app->OnUserHook();
    // The old 1, 0, 1 has moved to the second half, and the new value 2 fills the first as 0, 1,
    // 0.
    EXPECT_EQ(std::vector<u8>(app->m_MouseButtons, app->m_MouseButtons + 6), (std::vector<u8>{0, 1, 0, 1, 0, 1}));
    app->StartTransition(1);
    ASSERT_TRUE(app->IsTransitionRunning());
    MouseButtons = 0;
    app->OnUserHook();
    // No button is down any more, but neither half has moved while the transition runs.
    EXPECT_EQ(std::vector<u8>(app->m_MouseButtons, app->m_MouseButtons + 6), (std::vector<u8>{0, 1, 0, 1, 0, 1}));
}

TEST_F(GameTest, AHeldSkipFiresOnceAndNeedsBothReleased)
{
    // One frame as the game sees it: the input is set first, OnUserHook takes the buttons into the
    // history, and only then is the skip asked for. Asking before the hook would judge the
    // previous frame's buttons.
    auto frame = [&](u32 buttons, bool space) {
        MouseButtons = buttons;
        SetKey(kSpace, space);
        app->OnUserHook();
        return app->CanSkipVideo("video", false);
    };
    EXPECT_TRUE(frame(1, false));  // the press
    EXPECT_FALSE(frame(1, false)); // held
    EXPECT_FALSE(frame(1, true));  // held, Space joins
    EXPECT_FALSE(frame(0, true));  // Space still holds the latch
    EXPECT_FALSE(frame(0, false)); // both released
    EXPECT_TRUE(frame(0, true));   // Space alone skips
    EXPECT_FALSE(frame(0, true));
    EXPECT_FALSE(frame(0, false));
    // With the latch cleared by the frame before, a new press skips again.
    EXPECT_TRUE(frame(1, false));
}

// The keyboard as the pump reads it, on the null host: Space tapped (pressed
// and let go) between two reads skips the video once.
TEST_F(GameTest, ATapOfSpaceBetweenTwoReadsSkipsTheVideo)
{
    // Must be in place before the keyboard is opened, so that the device comes from the null host.
    CScopedNullDirectInput input;
    OpenKeyboardDevice(nullptr, 0);
    auto frame = [&] {
        ReadKeyboard();
        app->OnUserHook();
        return app->CanSkipVideo("video", true);
    };
    // A read with no key touched gives no skip, so the next answer can only come from the tap.
    EXPECT_FALSE(frame());
    // Both events come before the next read, when the key is already up; a look at its present
    // state alone would miss the tap.
    input.input.Keyboard().PressKey(KeyCodeToNative[kSpace]);
    input.input.Keyboard().ReleaseKey(KeyCodeToNative[kSpace]);
    EXPECT_TRUE(frame());
    EXPECT_FALSE(frame());
    EXPECT_FALSE(frame());
    // The keyboard and the input state are global, so they are put back here for the tests that
    // follow, while the null input still exists.
    Keyboard.Release();
    CDirectInput::Reset();
    ResetInputState();
    SetKeyCodeMode(0);
}

TEST_F(GameTest, ALeftPressAlreadyDownBeforeDoesNotSkip)
{
    // Entry 0 is the left button now and entry 3 the same button one frame earlier. Both set means
    // held, not newly pressed.
    app->m_MouseButtons[0] = 1;
    app->m_MouseButtons[3] = 1;
    EXPECT_FALSE(app->CanSkipVideo(nullptr, false));
    // A refused skip must not set the latch, or it would block the next real press.
    EXPECT_EQ(app->m_SkipLatch, 0);
}

// ---------------------------------------------------------------- display refresh

TEST_F(GameTest, ARefreshMakesTheFilterRedAgainAndKeepsItsState)
{
    // A colour other than red, to show that the refresh does not bring back the old value but
    // always makes 0xFFFF0000.
    app->m_ColorFilter.Create(0x12345678);
    app->m_ColorFilterEnabled = 1;
    app->PreRefreshItems();
    EXPECT_EQ(app->m_ColorFilter.surface.pitch, 0); // released
    app->RefreshItems();
    // Created again (without a display, the work surface stays empty).
    EXPECT_EQ(app->m_ColorFilter.GetValue(), 0xFFFF0000u);
    EXPECT_EQ(app->m_ColorFilterEnabled, 1);
    // The enabled state is kept in both directions: a refresh neither turns the filter off nor on.
    app->m_ColorFilterEnabled = 0;
    app->RefreshItems();
    EXPECT_EQ(app->m_ColorFilterEnabled, 0);
}

TEST_F(GameTest, CursorsNineAndFifteenLoopAndTheLastRecordIsLeft)
{
    ASSERT_TRUE(app->AllocTabCursor());
    std::vector<std::unique_ptr<CSprItem>> sprites;
    for (u32 i = 0; i < app->m_CursorCount; ++i)
    {
        sprites.push_back(std::make_unique<CSprItem>());
        // 7 is neither of the two values the refresh writes, so a record it leaves alone can be
        // told from one it sets to 0.
        sprites.back()->m_Loop = 7;
        app->m_CursorTable[i].sprite = sprites.back().get();
    }
    app->RefreshItems();
    for (u32 i = 0; i + 1 < app->m_CursorCount; ++i)
        EXPECT_EQ(sprites[i]->m_Loop, i == 9 ? 1 : 0) << i;
    EXPECT_EQ(sprites.back()->m_Loop, 7); // record 15 is the last
    // The sprites belong to the local vector, so the table must let go of them before the vector
    // frees them at the end of the test.
    for (u32 i = 0; i < app->m_CursorCount; ++i)
        app->m_CursorTable[i].sprite = nullptr;
}

// ---------------------------------------------------------------- texts and discs

class GameDiscTest : public GameTest
{
protected:
    // Drive mappings are held by the host, not by the fixture, so they are removed here or the
    // next test would find these labels.
    void TearDown() override
    {
        HostUnmapAllDrives();
        GameTest::TearDown();
    }
};

TEST_F(GameDiscTest, TheLabelIsFoundFromDriveCAndTheTextIsNoFormat)
{
    // For disc 1 the label looked for is "Disc %s 1": the number stands in place of %d, while %s
    // stays as plain text and reads no argument.
    SetTexts({{225, "Halcyte"}, {4986, "Insert the disc"}, {4987, "Disc %s %d"}});
    EXPECT_EQ(app->GetApplicationTitle(), "Halcyte");
    EXPECT_EQ(app->GetInsertDiscMessage(1), "Insert the disc");
    const std::string folder = root.string();
    // A and B hold the label but are never asked.
    HostMapDrive('a', folder.c_str(), "Disc %s 1");
    HostMapDrive('b', folder.c_str(), "Disc %s 1");
    // 0 means that no drive has the label. It cannot be mistaken for drive A, which is not
    // searched.
    EXPECT_EQ(app->FindDiscDrive(1), 0);
    HostMapDrive('z', folder.c_str(), "DISC %S 1");
    // Drives count from A as 0, so Z is 25. The label matches whatever its case.
    EXPECT_EQ(app->FindDiscDrive(1), 25);
    HostMapDrive('c', folder.c_str(), "disc %s 1");
    // Z still holds the label too, but the search goes upward from C, and the first match wins.
    EXPECT_EQ(app->FindDiscDrive(1), 2);
    EXPECT_EQ(app->FindDiscDrive(0x101), 2); // the low byte counts
    EXPECT_EQ(app->FindDiscDrive(2), 0);
}

// ---------------------------------------------------------------- reset

TEST_F(GameTest, TheResetEmptiesTheJournalAndTheInventoryAndTellsTheInGameInterface)
{
    auto* ui = new RecordingInterface();
    app->m_SecondInterface = ui;
    app->m_CurrentInterface = ui;
    // The journal and its page numbers are globals that outlive the interface. Page 3 of 4 is set
    // so that the return to page 1 of 1 can be seen.
    g_Journal.push_back(CJournalEntry{0, 5, "", ""});
    g_nJournalPage = 3;
    g_nJournalPageCount = 4;
    app->m_TargetScene = "Hall";
    g_Inventory = {{"Key", -1, 0}};
    auto* key = new CSprItem();
    key->m_Name = "Key";
    app->AddItem(key);
    // The key is now held by name in g_Inventory and as an item in the interface's own list, and
    // the reset must empty both.
    ui->AddInventoryItem(key);
    app->OnReset();
    EXPECT_TRUE(g_Inventory.empty());
    EXPECT_TRUE(ui->m_Inventory.empty());
    EXPECT_TRUE(g_Journal.empty());
    EXPECT_EQ(g_nJournalPage, 1);
    EXPECT_EQ(g_nJournalPageCount, 1);
    EXPECT_EQ(app->m_TargetScene, "");
    // The whole list is compared, so the reset must send this one command and no other.
    EXPECT_EQ(ui->commands, std::vector<std::string>{"ResetSubjectsTold()"});
}

// ---------------------------------------------------------------- start

TEST_F(GameTest, TheStartOpensTheMenusUnlessAGameIsToBeLoaded)
{
    for (const bool loadAndSet : {false, true})
    {
        SCOPED_TRACE(loadAndSet);
        WriteConfig(loadAndSet ? "[OPTION]\nsLoadAndSet=Save.001\n" : "[OPTION]\n");
        // Each round must start without profiles to show that the first is made. The folder is
        // removed behind the host's back, so its path cache has to be cleared afterwards.
        std::filesystem::remove_all(root / "Users");
        HostClearPathCache();
        app = new CGameApp();
        CCore::SetInstance(app);
        app->m_FileManager.SetRootPath((data.string() + "/").c_str());
        app->m_ScreenWidth = 800;
        app->m_ScreenHeight = 600;
        // 7 marks a cursor that was not moved. Opening the menus puts it at the middle of the 800
        // by 600 screen, 400 and 300; with a save to load it stays at 7.
        CursorX = CursorY = 7;
        auto* ui = new CMainInterface(1024, 768);
        app->m_SecondInterface = app->m_CurrentInterface = ui;
        // Set beforehand so that the start can be seen to clear it.
        app->m_SpritesIgnoreDrag = 1;

        EXPECT_TRUE(app->StartGame(*ui));
        // The first profile is made and selected either way.
        EXPECT_TRUE(std::filesystem::exists(root / "Users" / "Profile1" / "config.ini"));
        EXPECT_EQ(app->GetProfileName(), "Profile1");
        EXPECT_EQ(app->m_ColorFilter.GetValue(), 0xFFFF0000u);
        EXPECT_EQ(app->m_ColorFilterEnabled, 0);
        EXPECT_EQ(CMsgBox::s_BackgroundSprite, "spr\\I_popup_H.SPR");
        EXPECT_EQ(g_MsgBoxButtonSprites[1], "spr\\I_popup_H_boutonD.SPR");
        EXPECT_EQ(g_MsgBoxButtonTexts[3], 185u);
        EXPECT_EQ(app->m_ForcedCursorIndex, 14u);
        EXPECT_EQ(app->m_DrawCursorAfterLink, 1);
        EXPECT_EQ(app->m_DrawLinkWhileCursorHidden, 1);
        EXPECT_EQ(app->m_SpritesIgnoreDrag, 0);
        // The interface was made for 1024 by 768, but the start sets its projection to the real
        // screen size.
        EXPECT_EQ(ui->m_ProjectionWidth, 800);
        EXPECT_EQ(ui->m_ProjectionHeight, 600);

        // The menus are only posted at this point, so they are counted by name among the waiting
        // modules.
        int menus = 0;
        for (const auto& [id, module] : app->m_PostedModules)
            menus += module->GetName() == "Menus";
        EXPECT_EQ(menus, loadAndSet ? 0 : 1);
        EXPECT_EQ(CursorX, loadAndSet ? 7 : 400);
        EXPECT_EQ(CursorY, loadAndSet ? 7 : 300);
    }
}

TEST_F(GameTest, AStartThatFailsLeavesTheGameInstalled)
{
    // Nothing is installed beforehand, so the object found after InitGame must be the one it made
    // itself.
    CCore::SetInstance(nullptr);
    const bool started = InitGame();
    CCore* installed = CCore::PeekInstance();
    ASSERT_NE(installed, nullptr);
    // typeid compares the exact class, so neither a plain core nor a class derived from the game
    // would pass.
    EXPECT_EQ(typeid(*installed), typeid(CGameApp));
    // Without a data folder the engine's start-up refuses.
    EXPECT_FALSE(started);
    // The fixture's pointer still names the object from before the test, which is no longer the
    // installed one, so it is cleared before the teardown.
    app = nullptr;
}
} // namespace

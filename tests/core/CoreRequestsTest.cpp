// The core's services: modules, cursors, the mask, message boxes and the
// insert-disc prompt.
#include "DisplayCoreTest.h"

#include "host/Drives.h"
#include "host/MessageBox.null.h"
#include "host/Window.h"
#include "ui/SprItem.h"
#include "ui/MsgBox.h"
#include "ui/TgaItem.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Writes its start and its deletion into a log the test owns. It keeps a bare pointer to that log,
// so the log must outlive the module: a test has to see its modules deleted before its body ends.
class LoggingModule : public TestScriptObject
{
public:
    LoggingModule(const char* name, std::vector<std::string>* log, bool starts = true)
        : m_Log(log), m_Starts(starts)
    {
        m_Name = name;
    }
    // The entry made here lets a test prove that the core deleted a module handed over with new,
    // and in which order.
    ~LoggingModule() override { m_Log->push_back("deleted " + m_Name); }
    bool Start() override
    {
        m_Log->push_back("start " + m_Name);
        return m_Starts;
    }

private:
    std::vector<std::string>* m_Log;
    bool m_Starts;
};

// Stands in for a game that answers the core's disc questions. Each look for a disc is recorded in
// asked, and framesUntilDisc sets how many looks fail before one succeeds.
class ServicesCore : public CCore
{
public:
    u8 FindDiscDrive(u32 disc) override
    {
        asked.push_back(disc);
        // The old value is compared, then lowered: with 3, the looks see 3, 2 and 1 and answer 0
        // (no drive), and the fourth sees 0 and answers 4, the index of E: counted from A as 0.
        // The count goes on below zero, so later looks succeed too.
        return framesUntilDisc-- <= 0 ? 4 : 0; // E:
    }
    std::string GetInsertDiscMessage(u32 disc) override { return "Insert disc " + std::to_string(disc); }
    std::string GetApplicationTitle() override { return "Game"; }
    int framesUntilDisc = 0;
    std::vector<u32> asked;
};

class CoreRequestsTest : public DisplayCoreTest
{
protected:
    // The cast in SetUp relies on this override: the core the fixture works on has to be a
    // ServicesCore.
    CCore* NewCore() override { return new ServicesCore(); }
    void SetUp() override
    {
        DisplayCoreTest::SetUp();
        game = static_cast<ServicesCore*>(core);
        MakeScreen(8, 4, kPixelFormatR5G6B5);
        // The prompt's state is static and outlives a core. The cancel test leaves it marked as
        // running, which would make later requests return without asking, so it is reset before
        // and after each test.
        CCore::ResetDiscPrompt();
    }
    void TearDown() override
    {
        CCore::ResetDiscPrompt();
        DisplayCoreTest::TearDown();
    }
    ServicesCore* game = nullptr;
};

// Opens one module over another, then closes both, checking what the core saves and restores at
// each step. While the second module runs, the stack holds two entries, the first module and its
// interface; closing the second takes both off again.
TEST_F(CoreRequestsTest, ModulesNestAndCloseBackToTheLevel)
{
    std::vector<std::string> log;
    TestInterface levelInterface, firstInterface;
    game->SetInterface(&levelInterface);
    game->m_CenterMouseOption = 1;
    game->SetCenterMouse(true);

    auto* first = new LoggingModule("first", &log);
    game->PostModule(first);
    game->RunCommandNumber(0);
    EXPECT_EQ(game->m_CurrentModule, first);
    EXPECT_EQ(game->m_ModuleActive, 1);
    EXPECT_EQ(game->m_CenterMouse, 0); // a module runs without it
    // Set after the first module has started, so that it is this interface, not the level's, that
    // opening the second module saves.
    game->SetInterface(&firstInterface);

    auto* second = new LoggingModule("second", &log);
    game->PostModule(second);
    // A command that has run stays in the queue, so the second module's open command is number 1,
    // not 0.
    game->RunCommandNumber(1);
    EXPECT_EQ(game->m_CurrentModule, second);
    ASSERT_EQ(game->m_ModuleStack.size(), 2u);
    EXPECT_EQ(game->m_ModuleStack[0], first);
    EXPECT_EQ(game->m_ModuleStack[1], &firstInterface);

    game->CloseModule();
    EXPECT_EQ(game->m_CurrentModule, first);
    EXPECT_EQ(game->m_CurrentInterface, &firstInterface);
    EXPECT_TRUE(game->m_ModuleStack.empty());

    game->CloseModule();
    EXPECT_EQ(game->m_CurrentModule, nullptr);
    EXPECT_EQ(game->m_ModuleActive, 0);
    EXPECT_EQ(game->m_CenterMouse, 1); // the level's setting again
    EXPECT_EQ(log, (std::vector<std::string>{"start first", "start second", "deleted second", "deleted first"}));
    // The interfaces are locals of this test and the core lives on into TearDown, so its pointers
    // to them are cleared first.
    game->m_CurrentInterface = nullptr;
    game->m_SecondInterface = nullptr;
}

// The click that closes a module (down in the previous frame, up now) must
// not reach the module beneath as a release: while the closing fade runs
// nothing copies the buttons, so a stale previous state would read as a new
// release every frame.
TEST_F(CoreRequestsTest, ClosingAModuleForgetsTheButtonsOfBothFrames)
{
    std::vector<std::string> log;
    TestInterface levelInterface, firstInterface;
    game->SetInterface(&levelInterface);
    game->PostModule(new LoggingModule("first", &log));
    game->RunCommandNumber(0);
    game->SetInterface(&firstInterface);
    game->PostModule(new LoggingModule("second", &log));
    game->RunCommandNumber(1);

    const u8 released[6] = {0, 0, 1, 1, 1, 0}; // left and right let go, middle held
    std::copy(std::begin(released), std::end(released), std::begin(game->m_MouseButtons));
    game->CloseModule();
    // All six bytes must be zero, so the middle button's press is forgotten along with the two
    // releases.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(game->m_MouseButtons[i], 0) << "button byte " << i;
    // Closes the first module as well, so that its destructor writes to the log while the log
    // still exists.
    game->CloseModule();
    game->m_CurrentInterface = nullptr;
    game->m_SecondInterface = nullptr;
}

TEST_F(CoreRequestsTest, AModuleThatFailsToStartClosesThroughTheQueueAndUnknownNumbersOpenNothing)
{
    std::vector<std::string> log;
    game->PostModule(new LoggingModule("broken", &log, false));
    game->RunCommandNumber(0);
    ASSERT_EQ(game->m_Commands.size(), 2u);
    // A failed start does not delete the module on the spot: it stays current, marked as stopping,
    // and a close command is queued behind the open command at number 0. The test then calls
    // CloseModule itself instead of running that command.
    EXPECT_EQ(game->m_Commands[1].m_Type, kCommandCloseModule);
    EXPECT_EQ(game->m_CurrentModule->m_Stopping, 1);
    game->CloseModule();
    EXPECT_EQ(game->m_CurrentModule, nullptr);

    // No posted module answers to any of these texts. Each must leave no module current and trace
    // one error.
    for (const char* text : {"12345", "not a number", ""})
    {
        SCOPED_TRACE(text);
        // Emptied each round so that the new command is number 0 again; the trace is cleared too,
        // so that the count of 1 belongs to this round.
        game->m_Commands.clear();
        game->m_Commands.emplace_back(kCommandOpenModule, std::initializer_list<const char*>{text});
        host.system.debugCalls.clear();
        game->RunCommandNumber(0);
        EXPECT_EQ(game->m_CurrentModule, nullptr);
        EXPECT_EQ(Traced("RunCommandNumber"), 1);
    }
}

TEST_F(CoreRequestsTest, TheHeldObjectCursorLocksTheCursorUntilReleased)
{
    ASSERT_TRUE(game->AllocTabCursor());
    CSprItem sprites[3];
    game->m_CursorTable[2].sprite = &sprites[0];
    game->m_CursorTable[8].sprite = &sprites[1];
    CSprItem heldSprite;

    game->SetHoldCursor(&heldSprite);
    EXPECT_EQ(game->m_CurrentCursor, kHeldObjectCursor);
    EXPECT_EQ(game->GetCurCursorSprite(), &heldSprite);
    EXPECT_FALSE(game->SelectCursor(15)); // already current
    EXPECT_FALSE(game->SelectCursor(2));  // locked in
    game->ReleaseCursor();
    EXPECT_TRUE(game->SelectCursor(2));

    // Cleared by hand so that the check below can show that a null sprite does not set the lock.
    game->m_CursorLock = 0;
    game->SetHoldCursor(nullptr); // back to the default, the lock untouched
    EXPECT_EQ(game->m_CurrentCursor, kDefaultCursor);
    EXPECT_EQ(game->m_CursorLock, 0);

    // The forced cursor wins while it is on.
    game->m_CursorTable[14].sprite = &sprites[2];
    // The held cursor was already dropped, so this shows slot 14's sprite being returned in place
    // of the default cursor's.
    game->m_ForcedCursor = 1;
    EXPECT_EQ(game->GetCurCursorSprite(), &sprites[2]);
    game->FreeTabCursor();
}

TEST_F(CoreRequestsTest, CursorRecordsReuseRunTimeItemsAndRefuseBadIndexes)
{
    ASSERT_TRUE(game->AllocTabCursor());
    host.system.debugCalls.clear();
    // 16 and -1 lie just outside the table's two ends, as 15 is a cursor in use; each is refused
    // with its own trace.
    EXPECT_FALSE(game->Cursor(16, "spr\\C_a.SPR"));
    EXPECT_FALSE(game->Cursor(-1, "spr\\C_a.SPR"));
    EXPECT_EQ(Traced("Erreur( CCore \\ Cursor ) : Erreur handle curseur invalide !"), 2);

    // A sprite file that does not load makes no cursor.
    EXPECT_FALSE(game->Cursor(3, "spr\\C_a.SPR"));
    EXPECT_TRUE(game->m_Items.empty());

    // A sprite whose Create succeeds without reading a file, so that the cursor's bookkeeping can
    // be tested with no picture on disk.
    class Made : public CSprItem
    {
    public:
        bool Create(const char* name, const char*, i32, float, float, i32, i32, u8, u8) override
        {
            m_Name = name;
            return true;
        }
    };
    // The maker is static and would go on serving later tests, so the previous one is kept and put
    // back below.
    auto previous = CSprItem::SetCursorMaker([]() -> CSprItem* { return new Made(); });
    ASSERT_TRUE(game->Cursor(3, "spr\\C_ExitZoom.SPR"));
    CSprItem* made = game->m_CursorTable[3].sprite;
    EXPECT_EQ(made->m_Loop, 0); // stops on its last frame
    EXPECT_EQ(game->FindItemPtr("spr\\C_ExitZoom.SPR"), made);
    // The same file again (any case) reuses the item.
    ASSERT_TRUE(game->Cursor(4, "SPR\\c_exitzoom.spr"));
    EXPECT_EQ(game->m_CursorTable[4].sprite, made);
    EXPECT_EQ(game->m_Items.size(), 1u);
    EXPECT_EQ(game->FindCursorSprite("SPR\\c_exitzoom.spr"), made);
    // Items are found whatever the case of the name, but this lookup compares it exactly: slot 4
    // holds the spelling it was given, and neither slot holds this one.
    EXPECT_EQ(game->FindCursorSprite("spr\\c_exitzoom.spr"), nullptr);
    CSprItem::SetCursorMaker(previous);

    // A run-time item of another kind under a cursor file's name is no
    // cursor.
    game->AddItem(new TestItem("spr\\C_text.SPR", kItemText));
    host.system.debugCalls.clear();
    EXPECT_FALSE(game->Cursor(5, "spr\\C_text.SPR"));
    EXPECT_EQ(game->m_CursorTable[5].sprite, nullptr);
    EXPECT_EQ(Traced("Erreur( CCore \\ Cursor ) : Erreur l'item spr\\C_text.SPR n'est pas un sprite !"), 1);
    game->FreeTabCursor();
}

TEST_F(CoreRequestsTest, TheMaskIsReplacedAndAMissingPictureStillMakesOne)
{
    host.system.debugCalls.clear();
    // A picture that is missing is a checkerboard: the mask is made.
    EXPECT_TRUE(game->CreateMask("spr\\mask.tga"));
    EXPECT_EQ(Traced("Erreur( CCore \\ CreateMask ) : Erreur creation tga !"), 0);
    ASSERT_NE(game->m_MaskItem, nullptr);
    EXPECT_EQ(game->m_MaskItem->GetName(), "Mask");
    EXPECT_EQ(game->m_MaskItem->m_Colour, 0xFFFF00FFu);
    // Called with the first mask still in place, with no DestroyMask between.
    EXPECT_TRUE(game->CreateMask("spr\\mask2.tga"));
    EXPECT_NE(game->m_MaskItem, nullptr);
    game->DestroyMask();
    EXPECT_EQ(game->m_MaskItem, nullptr);
}

TEST_F(CoreRequestsTest, MessageBoxesGoToTheCurrentInterfaceWithTheirEightArguments)
{
    class BoxInterface : public TestInterface
    {
    public:
        void ShowMessageHBox(i32 kind, i32 layout, const char* text, float w, float h, MsgBoxCallback closed,
                             std::uintptr_t flags, i32 script) override
        {
            // std::to_string writes a float with six decimals, hence 0.650000 and 0.200000 in the
            // expected text. The callback is recorded just as present or null.
            calls.push_back("H " + std::to_string(kind) + " " + std::to_string(layout) + " " + text + " " +
                            std::to_string(w) + " " + std::to_string(h) + " " + (closed ? "cb" : "null") + " " +
                            std::to_string(flags) + " " + std::to_string(script));
        }
        void ShowMessageTBox(i32, i32 layout, const char* text, float, float, MsgBoxCallback, std::uintptr_t,
                             i32 script) override
        {
            calls.push_back("T " + std::to_string(layout) + " " + text + " " + std::to_string(script));
        }
        void CloseMessageBox() override { calls.push_back("close"); }
        std::vector<std::string> calls;
    };
    BoxInterface ui;
    game->m_CurrentInterface = &ui;
    CMsgBox::s_BackgroundSprite = "spr\\I_popup_H.SPR";
    EXPECT_TRUE(game->ShowMessageHBox(nullptr, "Quit?", true, true, 7));
    // A null sprite name leaves the background as it was; the next call names one and replaces it.
    EXPECT_EQ(CMsgBox::s_BackgroundSprite, "spr\\I_popup_H.SPR");
    EXPECT_TRUE(game->ShowMessageTBox("spr\\other.SPR", "Saved", true, false, -1));
    EXPECT_EQ(CMsgBox::s_BackgroundSprite, "spr\\other.SPR");
    game->CloseMessageBox(99);
    // The callback reads "cb" though the test passed none: the core supplies it. The false given
    // to the second box arrives as layout 0, and the 99 given to CloseMessageBox does not reach
    // the interface.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"H 1 1 Quit? 0.650000 0.200000 cb 0 7", "T 0 Saved -1", "close"}));
    game->m_CurrentInterface = nullptr;
    CMsgBox::s_BackgroundSprite.clear();
}

TEST_F(CoreRequestsTest, ADiscAlreadyInADriveIsHandedToTheFileManagerWithoutAPrompt)
{
    CScopedNullMessageBox boxes;
    game->framesUntilDisc = 0;
    EXPECT_TRUE(CCore::OnDiscNeeded(1, game));
    // Requests count discs from 0 and the game's question counts them from 1, so request 1 asks
    // for disc 2.
    EXPECT_EQ(game->asked, std::vector<u32>{2});
    EXPECT_TRUE(boxes.box.Boxes().empty());
    // In developer mode nothing is asked at all.
    game->m_DevMode = 1;
    EXPECT_FALSE(CCore::OnDiscNeeded(0, game));
    EXPECT_EQ(game->asked.size(), 1u);
}

TEST_F(CoreRequestsTest, WithAWindowThePromptRunsFramesUntilTheDiscIsFound)
{
    CScopedNullMessageBox boxes;
    // Any handle that is not null selects the prompt drawn by the engine. This one names no real
    // window, so it is taken back before TearDown.
    game->m_WindowHandle = reinterpret_cast<HWND>(1);
    game->m_Initialized = 1;
    game->m_Active = 1;
    game->m_Window.m_Active = true;
    game->framesUntilDisc = 4; // not at the first look nor during three frames
    host.system.sleeps.clear();
    EXPECT_TRUE(CCore::OnDiscNeeded(2, game));
    // The looks see 4, 3, 2 and 1 and fail; the fifth sees 0 and finds the disc.
    EXPECT_EQ(game->asked.size(), 5u);
    EXPECT_EQ(game->m_DiscRequest, 0);
    EXPECT_EQ(game->m_SuppressActionNotifies, 0);
    EXPECT_FALSE(CCore::IsDiscPromptRunning());
    EXPECT_EQ(host.system.sleeps, std::vector<DWORD>{1000});
    EXPECT_TRUE(boxes.box.Boxes().empty()); // the engine's own box, not Windows'
    game->m_WindowHandle = nullptr;
}

TEST_F(CoreRequestsTest, WithoutAWindowTheSystemBoxAsksAndCancelEndsTheGame)
{
    CScopedNullMessageBox boxes;
    game->framesUntilDisc = 3;
    boxes.box.Answer(IDOK);
    boxes.box.Answer(IDOK);
    boxes.box.Answer(IDOK);
    host.system.sleeps.clear();
    EXPECT_TRUE(CCore::OnDiscNeeded(0, game));
    // The look before the first box sees 3, those after the first two answers see 2 and 1, and the
    // one after the third sees 0: three boxes, and a pause after each of the two answers that did
    // not help.
    ASSERT_EQ(boxes.box.Boxes().size(), 3u);
    EXPECT_EQ(boxes.box.Boxes()[0].text, "Insert disc 1");
    EXPECT_EQ(boxes.box.Boxes()[0].caption, "Game");
    // MB_OKCANCEL (0x01) with MB_ICONWARNING (0x30).
    EXPECT_EQ(boxes.box.Boxes()[0].type, 0x31u);
    // One second between two answers.
    EXPECT_EQ(host.system.sleeps, (std::vector<DWORD>{1000, 1000}));

    game->framesUntilDisc = 100;
    boxes.box.Answer(IDCANCEL);
    EXPECT_FALSE(CCore::OnDiscNeeded(1, game));
    // Cancelling leaves the prompt marked as running, and the request further down returns true
    // without a box because of it.
    EXPECT_TRUE(CCore::IsDiscPromptRunning());
    // The game ends: the quit message waits in the queue.
    MSG message{};
    EXPECT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    // Later requests of the ending game are answered without a prompt.
    EXPECT_TRUE(CCore::OnDiscNeeded(2, game));
    // Three boxes from the first request and the cancelled one; the last request added none.
    EXPECT_EQ(boxes.box.Boxes().size(), 4u);
}

TEST_F(CoreRequestsTest, TheFirstCdRomDriveFromCIsFound)
{
    EXPECT_EQ(CCore::FindFirstCdRom(), 2); // none: C
    ASSERT_TRUE(HostMapDrive('F', root.string().c_str(), "DISC1", DRIVE_CDROM));
    // Drives count from A as 0, so F is 5. The 2 returned before is the fallback, not a drive that
    // was found.
    EXPECT_EQ(CCore::FindFirstCdRom(), 5);
    HostUnmapDrive('F');
}
TEST_F(CoreRequestsTest, AModulePostedAndNeverOpenedGoesWithTheCore)
{
    std::vector<std::string> log;
    game->PostModule(new LoggingModule("waiting", &log));
    // Destroyed here and not left to TearDown, because the waiting module's destructor writes to
    // the log, which is gone once the test body ends. The log shows no start, as its command never
    // ran.
    game->Destroy();
    EXPECT_EQ(log, std::vector<std::string>{"deleted waiting"});
    EXPECT_TRUE(game->m_PostedModules.empty());
}
} // namespace

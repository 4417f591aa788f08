/*
 * Exercises the core piece by piece on objects built by hand, reading its public members back
 * after each call. Doubles handed over on the heap become the core's to delete, and counters
 * passed to them show when that happens. Those counters are declared before the core, because its
 * destructor may still write to them. Objects on a test's stack are only lent, so the core's
 * pointer to them is cleared before either side goes away. Failures that the core merely reports
 * are checked through the captured trace.
 */
#include "core/CoreTestUtil.h"
#include "core/Level.h"
#include "ui/PrintManager.h"

namespace
{
// Counts its deletions in an integer owned by the test, which can still be read once the core is
// gone.
class TestCore : public CCore
{
public:
    explicit TestCore(int* deleted) : m_Deleted(deleted) {}
    ~TestCore() override { ++*m_Deleted; }
    // Like the game's, this override does not call the base.
    void Destroy() override { ++destroyCalls; }
    int destroyCalls = 0;

private:
    int* m_Deleted;
};

// ---------------------------------------------------------------- singleton

TEST_F(CoreTest, GetInstanceMakesOnePlainCoreLazily)
{
    // The fixture has cleared the singleton, so nothing exists until the first GetInstance.
    EXPECT_EQ(CCore::PeekInstance(), nullptr);
    CCore* core = CCore::GetInstance();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(CCore::GetInstance(), core);
    EXPECT_EQ(CCore::PeekInstance(), core);
    // Applied to the object and not to the pointer, typeid gives the dynamic type, so this rules
    // out any subclass.
    EXPECT_EQ(typeid(*core), typeid(CCore));
}

TEST_F(CoreTest, PeekInstanceMakesNothing)
{
    // The check is made twice because a first call that created a core would still return null if
    // it read the pointer beforehand; the second would expose it.
    EXPECT_EQ(CCore::PeekInstance(), nullptr);
    EXPECT_EQ(CCore::PeekInstance(), nullptr);
}

TEST_F(CoreTest, SetInstanceDeletesTheEarlierCore)
{
    int deleted = 0;
    // This plain core does not touch the counter, which is why only one deletion is counted below
    // although two cores have been replaced.
    CCore::GetInstance();
    auto* first = new TestCore(&deleted);
    CCore::SetInstance(first); // the plain core goes
    EXPECT_EQ(CCore::PeekInstance(), first);
    auto* second = new TestCore(&deleted);
    CCore::SetInstance(second);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(CCore::PeekInstance(), second);
    // Installing the current core again must be recognised before anything is deleted, or the
    // singleton would point to freed memory.
    CCore::SetInstance(second); // the same core again: kept
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(CCore::PeekInstance(), second);
}

TEST_F(CoreTest, DeletingTheSingletonClearsThePointer)
{
    int deleted = 0;
    CCore::SetInstance(new TestCore(&deleted));
    // The destructor has to clear the static pointer itself; otherwise the fixture's teardown
    // would delete the same core again.
    delete CCore::PeekInstance();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(CCore::PeekInstance(), nullptr);
}

TEST_F(CoreTest, ConstructingAnotherCoreKeepsTheSingleton)
{
    int deleted = 0;
    auto* installed = new TestCore(&deleted);
    CCore::SetInstance(installed);
    {
        // The local core is both built and destroyed in this block. Its destructor may clear the
        // singleton only when it is the installed one, which it is not.
        CCore other;
        EXPECT_EQ(CCore::PeekInstance(), installed);
    }
    EXPECT_EQ(CCore::PeekInstance(), installed);
    CCore::SetInstance(nullptr);
    EXPECT_EQ(deleted, 1);
}

TEST_F(CoreTest, DestructorRunsTheBaseDestroyWhateverTheOverride)
{
    int deleted = 0, items = 0;
    auto* core = new TestCore(&deleted);
    core->AddItem(new TestItem("a", kItemSprite, &items));
    core->m_Initialized = 1;
    // The item survives this call, which shows that the override releases nothing.
    core->Destroy(); // the override only
    EXPECT_EQ(core->destroyCalls, 1);
    EXPECT_EQ(items, 0);
    // While the destructor of CCore runs, the TestCore part is already gone, so C++ resolves a
    // virtual call to the base Destroy. That is how the item is released although the override
    // never calls the base.
    delete core;
    EXPECT_EQ(items, 1);
    EXPECT_EQ(deleted, 1);
}

TEST_F(CoreTest, ConstructorDefaults)
{
    CCore core;
    EXPECT_EQ(core.m_CenterMouseOption, 1);
    EXPECT_EQ(core.m_AmbianceDuringVideo, 1);
    // The cursor tests build on this start value: selecting 8 on a fresh core is refused as
    // already current.
    EXPECT_EQ(core.m_CurrentCursor, 8u);
    EXPECT_EQ(core.m_ForcedCursorIndex, 14u);
    EXPECT_EQ(core.m_CursorTable, nullptr);
    EXPECT_FLOAT_EQ(core.m_FrameRate, 60.0f);
    EXPECT_FLOAT_EQ(core.m_SubtitleBaseTime, 100.0f);
    EXPECT_EQ(core.m_InsertDiscAnswer, -1);
    // The current level is a map iterator, which has no null value. Without a level it equals
    // end(), and the separate flag says whether it may be used.
    EXPECT_TRUE(core.m_CurLevel == core.m_Levels.end());
    EXPECT_EQ(core.m_HasCurLevel, 0);
    EXPECT_EQ(core.m_MouseLinkItem, nullptr);
    EXPECT_EQ(core.m_CursorState.m_Visible, 1);
}

// ---------------------------------------------------------------- slots

TEST_F(CoreTest, BaseSlotsAnswerTheirDefaults)
{
    CCore core;
    // The default has to be true, because a refusal here ends the start-up.
    EXPECT_TRUE(core.OnBeforeCreateWindow());
    EXPECT_FALSE(core.CanSkipVideo("intro", true));
    EXPECT_EQ(core.GetInsertDiscMessage(1), "");
    EXPECT_EQ(core.GetApplicationTitle(), "");
    EXPECT_EQ(core.FindDiscDrive(2), 0);
    EXPECT_FALSE(core.RequestModule("Menu"));
    EXPECT_EQ(core.CreateTransition(1), nullptr);
    EXPECT_EQ(core.CallGameScript("RestaureCam", ""), nullptr);
    core.SuspendModuleFrame();
    EXPECT_EQ(core.m_ModuleFrameSuspended, 1);
    core.ResumeModuleFrame();
    EXPECT_EQ(core.m_ModuleFrameSuspended, 0);
    EXPECT_TRUE(core.FlipNow());
}

// Requests only append commands in call order; no level is loaded and no module opened while they
// are made.
TEST_F(CoreTest, RequestsAreQueuedWithTheirTexts)
{
    CCore core;
    TestScriptObject module;
    core.m_CurrentModule = &module;
    EXPECT_TRUE(core.RequestLoadLevel("lvl\\Level1.lvl"));
    // The null fourth text is queued as an empty string, so the command always carries four
    // arguments.
    core.RequestSetCurLevel("Level1", "Decor", "Warp_1", nullptr);
    // The number travels as text in an open-module command. It is too large for 32 bits, so any
    // narrowing on the way would change the digits.
    core.PostCommandNumber(-1234567890123LL);
    core.RequestCloseModule();
    core.RequestRecreateDisplay();
    ASSERT_EQ(core.m_Commands.size(), 5u);
    EXPECT_EQ(core.m_Commands[0].m_Type, kCommandLoadLevel);
    EXPECT_EQ(core.m_Commands[0].Arguments(), std::vector<std::string>{"lvl\\Level1.lvl"});
    EXPECT_EQ(core.m_Commands[1].m_Type, kCommandSetCurLevel);
    EXPECT_EQ(core.m_Commands[1].Arguments(), (std::vector<std::string>{"Level1", "Decor", "Warp_1", ""}));
    EXPECT_EQ(core.m_Commands[2].m_Type, kCommandOpenModule);
    EXPECT_EQ(core.m_Commands[2].Arguments(), std::vector<std::string>{"-1234567890123"});
    EXPECT_EQ(core.m_Commands[3].m_Type, kCommandCloseModule);
    EXPECT_TRUE(core.m_Commands[3].m_Arguments.empty());
    // Closing is the one request here that also acts at once: the module is marked as stopping
    // before its command is handled.
    EXPECT_EQ(module.m_Stopping, 1);
    EXPECT_EQ(core.m_Commands[4].m_Type, kCommandRecreateDisplay);
    // The module was declared after the core and is therefore destroyed first, so the core must
    // not keep pointing to it.
    core.m_CurrentModule = nullptr;
}

TEST_F(CoreTest, ChangeSceneKeepsTheCurrentNamesAsThePreviousOnes)
{
    CCore core;
    // Without a current level the request is still accepted, and the previous names are simply
    // empty.
    core.RequestChangeScene("D2", "S2", "V2");
    EXPECT_EQ(core.m_ChangePending, 1);
    EXPECT_EQ(core.m_PreviousDecor, "");
    EXPECT_EQ(core.m_PreviousScene, "");

    auto* level = new CLevel();
    auto* decor = new CDecor();
    decor->m_Name = "D1";
    auto* scene = new TestScene();
    scene->m_Name = "S1";
    decor->AddScene("S1", scene);
    // At each level of the chain the iterator and its flag are set together, since the flag tells
    // whether the iterator counts.
    decor->m_CurScene = decor->m_Scenes.find("S1");
    decor->m_HasCurScene = 1;
    level->AddDecor("D1", decor);
    level->m_CurDecor = level->m_Decors.find("D1");
    level->m_HasCurDecor = 1;
    core.m_CurLevel = core.m_Levels.emplace("L1", level).first;
    core.m_HasCurLevel = 1;

    // The same request again, now with something to leave: D1 and S1 become the previous names,
    // while the current scene and decor stay in place until the change is carried out.
    core.RequestChangeScene("D2", "S2", "V2");
    EXPECT_EQ(core.m_PreviousDecor, "D1");
    EXPECT_EQ(core.m_PreviousScene, "S1");
    EXPECT_EQ(core.m_TargetDecor, "D2");
    EXPECT_EQ(core.m_TargetScene, "S2");
    EXPECT_EQ(core.m_TargetView, "V2");
    EXPECT_EQ(core.GetCurScenePtr(), scene);
    EXPECT_EQ(core.GetCurDecorPtr(), decor);
}

TEST_F(CoreTest, ForwardToInterfaceReachesTheCurrentInterface)
{
    CCore core;
    core.ForwardToInterface(1); // no interface: nothing
    TestInterface ui;
    core.m_CurrentInterface = &ui;
    core.ForwardToInterface(1);
    core.ForwardToInterface(0);
    // The numbers 1 and 0 arrive as true and false, in call order; the call made without an
    // interface left no entry.
    EXPECT_EQ(ui.frameEnds, (std::vector<bool>{true, false}));
    core.m_CurrentInterface = nullptr;
}

TEST_F(CoreTest, OnInitializeRefusesASecondStartAndANullInterface)
{
    CCore core;
    CoreInitRecord record;
    // A fresh record names no interface, which is a failure of its own with its own message. The
    // null record below is refused as well.
    EXPECT_FALSE(core.OnInitialize(&record));
    EXPECT_EQ(Traced("le pointeur sur interface est nul !"), 1);
    EXPECT_FALSE(core.OnInitialize(nullptr));
    core.m_Initialized = 1;
    TestInterface ui;
    record.interface = &ui;
    EXPECT_FALSE(core.OnInitialize(&record));
    EXPECT_EQ(Traced("ne peut être instancié qu'une fois !"), 1);
    // The second start must be refused before the interface is stored, because this one lives on
    // the stack.
    EXPECT_EQ(core.m_CurrentInterface, nullptr);
    // The flag was raised by hand without a start-up, so it is put back before the core is
    // destroyed.
    core.m_Initialized = 0;
}

TEST_F(CoreTest, OnInitializeSetsTheLogFlagFromTheSetting)
{
    WriteConfig("[OPTION]\nLOG=0\n");
    CCore core;
    // On the heap, because the core takes the interface over even if the start-up goes no further.
    auto* ui = new TestInterface();
    CoreInitRecord record;
    record.interface = ui;
    // The result is ignored: the test folder holds only a config file, and what matters is that
    // the log flag and the interface are set early on.
    core.OnInitialize(&record);
    EXPECT_EQ(core.m_LogFlag, 0);
    // The fixture turned the log on, so false here can only come from the setting.
    EXPECT_FALSE(GetDebugLogFlag());
    EXPECT_EQ(core.m_CurrentInterface, ui);
    EXPECT_EQ(core.m_SecondInterface, ui);
}

// ---------------------------------------------------------------- destroy

TEST_F(CoreTest, DestroyReleasesWhatTheCoreOwns)
{
    std::vector<std::string> log;
    int items = 0, interfaces = 0, managers = 0;
    CCore core;
    core.AddItem(new TestItem("a", kItemSprite, &items));
    // A null entry between two real ones checks that the teardown gets past it and still deletes
    // the item behind it.
    core.AddItem(nullptr);
    core.AddItem(new TestItem("b", kItemSprite, &items));
    auto* ui = new TestInterface(&interfaces);
    core.m_CurrentInterface = ui;
    core.m_SecondInterface = ui;
    core.m_DefaultSoundManager = new CountedSoundManager(&managers);
    core.RegisterSoundManager(core.m_DefaultSoundManager);
    core.m_VideoItem = new TestVideoItem(&log);
    core.m_VideoItem->SetScript(4);
    ASSERT_TRUE(core.BuildPrintManager());
    ASSERT_TRUE(core.AllocTabCursor());
    auto* level = new CLevel();
    core.m_CurLevel = core.m_Levels.emplace("L", level).first;
    core.m_HasCurLevel = 1;
    core.m_Initialized = 1;

    core.Destroy();
    EXPECT_EQ(items, 2);
    EXPECT_TRUE(core.m_Items.empty());
    EXPECT_EQ(interfaces, 1); // the same interface is deleted once
    EXPECT_EQ(core.m_CurrentInterface, nullptr);
    EXPECT_EQ(core.m_SecondInterface, nullptr);
    EXPECT_EQ(managers, 1);
    EXPECT_TRUE(core.m_SoundManagers.empty());
    // The video has to be stopped while it still exists, then deleted.
    EXPECT_EQ(log, (std::vector<std::string>{"stop", "deleted"}));
    EXPECT_EQ(core.m_VideoItem, nullptr);
    EXPECT_EQ(core.m_PrintManager, nullptr);
    EXPECT_EQ(core.m_CursorTable, nullptr);
    EXPECT_TRUE(core.m_Levels.empty());
    EXPECT_EQ(core.m_HasCurLevel, 0);
    EXPECT_EQ(core.m_Initialized, 0);
    // The video's "End" was queued, then the script manager's teardown
    // dropped what was not delivered.
    EXPECT_TRUE(core.m_ScriptManager.m_ActionQueue.empty());
    // A volume change after the teardown must not reach the deleted video or sound manager; the
    // unchanged log confirms it for the video.
    core.SetVolumeSfx(10.0f);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(CoreTest, DestroyDeletesBothInterfacesWhenTheyDiffer)
{
    int interfaces = 0;
    CCore core;
    core.m_CurrentInterface = new TestInterface(&interfaces);
    core.m_SecondInterface = new TestInterface(&interfaces);
    core.Destroy();
    EXPECT_EQ(interfaces, 2);
}

// Each interface lets its own script go: the script manager still holds it
// when the interfaces are deleted, and the teardown traces no unknown
// script.
TEST_F(CoreTest, DestroyDeletesTheInterfacesBeforeTheScripts)
{
    int interfaces = 0;
    CCore core;
    // Walks the addresses of the two slots, so that each gets its own interface with its own
    // script.
    for (CInterface** slot : {&core.m_CurrentInterface, &core.m_SecondInterface})
    {
        auto* ui = new TestInterface(&interfaces);
        ui->m_ScriptHandle = static_cast<i32>(CScriptManager::NewScriptHandle());
        // Through this pointer the interface can give its script back when it is deleted.
        ui->m_ScriptManager = &core.m_ScriptManager;
        core.m_ScriptManager.m_Scripts[static_cast<u32>(ui->m_ScriptHandle)] = new CScript();
        *slot = ui;
    }
    core.Destroy();
    EXPECT_EQ(interfaces, 2);
    // Had the scripts gone first, the interfaces would ask for handles that no longer exist, and
    // that would be traced.
    EXPECT_EQ(Traced("Script introuvable"), 0);
    EXPECT_TRUE(core.m_ScriptManager.m_Scripts.empty());
}

// ---------------------------------------------------------------- cursors

class CursorTest : public CoreTest
{
protected:
    // Gives addresses that are distinct and not null. No sprite lies behind them, so a test must
    // not lead the core to draw or delete one.
    CSprItem* Sprite(int i) { return reinterpret_cast<CSprItem*>(&dummies[i]); }
    int dummies[16] = {};
};

TEST_F(CursorTest, TableHasSixteenEmptyRecordsAndFreeingForgetsTheCount)
{
    CCore core;
    ASSERT_TRUE(core.AllocTabCursor());
    EXPECT_EQ(core.m_CursorCount, 16u);
    for (u32 i = 0; i < 16; ++i)
    {
        EXPECT_EQ(core.m_CursorTable[i].sprite, nullptr);
        EXPECT_EQ(core.m_CursorTable[i].name, "");
    }
    core.m_CursorTable[3].sprite = Sprite(3);
    // Allocating again replaces the table, so the sprite set in the old one is gone.
    ASSERT_TRUE(core.AllocTabCursor()); // a fresh table
    EXPECT_EQ(core.m_CursorTable[3].sprite, nullptr);
    core.FreeTabCursor();
    EXPECT_EQ(core.m_CursorTable, nullptr);
    EXPECT_EQ(core.m_CursorCount, 0u);
    // With the count at 0 every index is out of range, so no access to the freed table can happen.
    EXPECT_FALSE(core.SelectCursor(3));
    // Freeing a second time must do nothing.
    core.FreeTabCursor();
}

TEST_F(CursorTest, SelectCursorRules)
{
    CCore core;
    ASSERT_TRUE(core.AllocTabCursor());
    for (int i = 0; i < 16; ++i)
        if (i != 5)
            core.m_CursorTable[i].sprite = Sprite(i);
    EXPECT_FALSE(core.SelectCursor(5));  // no sprite
    EXPECT_FALSE(core.SelectCursor(8));  // already current
    EXPECT_FALSE(core.SelectCursor(16)); // outside
    EXPECT_FALSE(core.SelectCursor(-1));
    EXPECT_TRUE(core.SelectCursor(3));
    EXPECT_EQ(core.m_CurrentCursor, 3u);
    EXPECT_TRUE(core.SelectCursor(15));
    // The flag reads the other way round from its name: 0 refuses a change of cursor, 1 allows it.
    core.m_CursorLock = 0; // the held-object cursor is locked in
    EXPECT_FALSE(core.SelectCursor(4));
    core.m_CursorLock = 1;
    EXPECT_TRUE(core.SelectCursor(4));
}

TEST_F(CursorTest, SetCursorNotificationSelectsTheSecondNumber)
{
    CCore core;
    ASSERT_TRUE(core.AllocTabCursor());
    core.m_CursorTable[2].sprite = Sprite(2);
    // The notification name must match exactly, including its case: "Clic" and "setcursor" leave
    // cursor 8 in place. For "SetCursor" the last number, 2, is the cursor, and the 0 before it is
    // ignored.
    core.OnItemNotify(-1, "dummy", "Clic", 0, 2);
    EXPECT_EQ(core.m_CurrentCursor, 8u);
    core.OnItemNotify(-1, "dummy", "setcursor", 0, 2);
    EXPECT_EQ(core.m_CurrentCursor, 8u);
    core.OnItemNotify(-1, "dummy", "SetCursor", 0, 2);
    EXPECT_EQ(core.m_CurrentCursor, 2u);
}

TEST_F(CoreTest, MouseLinkIsSetAndClearedAndForgetsADeletedItem)
{
    CCore core;
    auto* item = new TestItem("MouseLink");
    core.AddItem(item);
    core.SetMouseLink(item, 0.25f, -0.5f);
    EXPECT_EQ(core.m_MouseLinkItem, item);
    EXPECT_FLOAT_EQ(core.m_MouseLinkOffsetX, 0.25f);
    EXPECT_FLOAT_EQ(core.m_MouseLinkOffsetY, -0.5f);
    core.ClearMouseLink();
    EXPECT_EQ(core.m_MouseLinkItem, nullptr);
    EXPECT_FLOAT_EQ(core.m_MouseLinkOffsetX, 0.0f);
    core.SetMouseLink(item, 1.0f, 1.0f);
    // Deleting the linked item through the core must also drop the link, or the next use would
    // follow a dangling pointer.
    EXPECT_TRUE(core.DestroyItem(item));
    EXPECT_EQ(core.m_MouseLinkItem, nullptr);
}
} // namespace

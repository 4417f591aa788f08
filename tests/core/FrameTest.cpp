// The frame procedure and its request queue, on a core over the null
// display with a small back surface; the game's slots are doubles that log.
#include "DisplayCoreTest.h"
#include "common/FileSteps.h"
#include "host/LockHolder.h"
#include "LevelTestUtil.h"

#include "core/Level.h"
#include "core/Scene.h"
#include "host/MessageBox.null.h"
#include "media/video/VideoItem.h"
#include "script/Script.h"
#include "script/api/ScriptFunction.h"
#include "platform/Input.h"
#include "platform/KeyTables.h"
#include "core/Sequencer.h"
#include "ui/SprItem.h"

#include <algorithm>
#include <cstring>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
std::vector<std::string>* s_VideoLog = nullptr;

// A video that plays until the test ends it.
class ScriptedVideo : public CVideoItem
{
public:
    bool Create(const char* file, HWND, const char*, float x, float y, float w, float h, bool, bool) override
    {
        s_VideoLog->push_back(std::string("open ") + file + " " + std::to_string(static_cast<int>(x)) + " " +
                              std::to_string(static_cast<int>(y)) + " " + std::to_string(static_cast<int>(w)) + " " +
                              std::to_string(static_cast<int>(h)));
        m_Name = file;
        return true;
    }
    i8 GetState() override { return state; }
    bool Play() override
    {
        state = 1;
        return true;
    }
    bool Stop() override
    {
        s_VideoLog->push_back("stop");
        return true;
    }
    ~ScriptedVideo() override { s_VideoLog->push_back("deleted"); }
    i8 state = 0;
};

// The game's part: what its slots log, a module to post, transitions none.
class FrameCore : public CCore
{
public:
    void ForwardToInterface(int complete) override
    {
        log.push_back("slot1(" + std::to_string(complete) + ")");
        CCore::ForwardToInterface(complete);
    }
    void OnUserHook() override
    {
        log.push_back("hook");
        if (userHook)
            userHook();
    }
    std::function<void()> userHook;
    void OnVideoStart() override { log.push_back("videoStart"); }
    void OnVideoEnd() override { log.push_back("videoEnd"); }
    void OnItemNotify(i32 script, const char* item, const char* action, std::intptr_t a, i32 b) override
    {
        log.push_back("notify " + std::to_string(script) + " " + item + " " + action);
        CCore::OnItemNotify(script, item, action, a, b);
    }
    bool RequestLoadLevel(const char* file) override
    {
        log.push_back(std::string("queued load ") + file);
        return CCore::RequestLoadLevel(file);
    }
    void CloseModule() override
    {
        log.push_back("close module");
        CCore::CloseModule();
    }
    int UpdateSoundAndFlip() override
    {
        log.push_back("flip");
        return CCore::UpdateSoundAndFlip();
    }
    int AfterFlip() override
    {
        log.push_back("after flip");
        return CCore::AfterFlip();
    }
    std::vector<std::string> log;
};

class FrameTest : public DisplayCoreTest
{
protected:
    CCore* NewCore() override { return new FrameCore(); }
    void SetUp() override
    {
        DisplayCoreTest::SetUp();
        game = static_cast<FrameCore*>(core);
        MakeScreen(8, 4, kPixelFormatR5G6B5);
        game->m_Initialized = 1;
        game->m_Active = 1;
        game->m_Window.m_Active = true;
        s_VideoLog = &videoLog;
        previousMaker = CVideoItem::SetMaker([]() -> CVideoItem* { return new ScriptedVideo(); });
        CCore::NextCommandIndex = 0;
        CCore::GotoStep = 0;
        CCore::FrameRate = FrameRateRecord{};
    }
    void TearDown() override
    {
        CVideoItem::SetMaker(previousMaker);
        DisplayCoreTest::TearDown();
        CCore::NextCommandIndex = 0;
        CCore::GotoStep = 0;
        s_VideoLog = nullptr;
    }
    void Frame() { CCore::RunFrame(&game->m_FrameEvent); }
    // A level of that name with one decor "d" holding one scene "s".
    CLevel* AddLevel(const std::string& name)
    {
        auto* level = new CLevel();
        level->SetNames(name.c_str(), (name + ".lvl").c_str());
        AddDecor(*level, "d", "s");
        game->m_Levels[name] = level;
        return level;
    }
    // A decor of the level holding one scene.
    static void AddDecor(CLevel& level, const std::string& name, const std::string& sceneName)
    {
        auto* decor = new CDecor();
        decor->Init(&level, name.c_str());
        auto* scene = new TestScene();
        scene->m_Name = sceneName;
        scene->m_Decor = decor;
        decor->AddScene(sceneName.c_str(), scene);
        level.AddDecor(name.c_str(), decor);
    }

    FrameCore* game = nullptr;
    std::vector<std::string> videoLog;
    CVideoItem::Maker previousMaker = nullptr;
};

TEST_F(FrameTest, RequestsQueuedByARequestRunInTheSameFrameAndUnknownTypesAreSkipped)
{
    // A module whose start queues a level load: it runs in the frame too.
    class Module : public TestScriptObject
    {
    public:
        bool Start() override
        {
            CCore::GetInstance()->RequestLoadLevel("lvl\\none.lvl");
            return true;
        }
    };
    auto* module = new Module();
    game->PostModule(module);
    game->m_Commands.emplace_back(9);
    game->m_Commands.emplace_back(-1);
    host.system.debugCalls.clear();
    Frame();
    EXPECT_EQ(game->m_CurrentModule, module);
    EXPECT_EQ(game->m_ModuleActive, 1);
    // The load ran (and failed: there is no such file) in this frame, and the
    // queue is empty again.
    EXPECT_EQ(Traced("Erreur( CCore \\ LoadLevel ) : Erreur lecture level lvl\\none.lvl. !"), 1);
    EXPECT_TRUE(game->m_Commands.empty());
    EXPECT_EQ(CCore::NextCommandIndex, 0u);
    // The unknown types said nothing.
    EXPECT_EQ(Traced("Erreur"), 1);
}

// Where a module's own call closes it at once, as the script function
// StopPuzzleIm does from a screen's script.
enum class CloseIn
{
    Never,
    Start,
    ModuleUpdate,
    InterfaceUpdate,
};

struct SelfCloseLog
{
    std::vector<std::string> lines;
    bool moduleGone = false;
};

// The module's own interface: its update may close the module, then goes on.
class ClosingInterface : public TestInterface
{
public:
    void Update(u32) override
    {
        if (!closes)
            return;
        closes = false;
        CCore::GetInstance()->CloseModule();
        log->lines.push_back(log->moduleGone ? "interface update: module gone" : "interface update goes on");
    }
    void Draw() override { log->lines.push_back("interface drawn"); }
    SelfCloseLog* log = nullptr;
    bool closes = false;
};

// A screen module in the game's way: its interface made current at the
// start, the previous one made current again and its interface deleted with
// it.
class ClosingModule : public TestScriptObject
{
public:
    ClosingModule(CloseIn where, SelfCloseLog& log) : where(where), log(log) {}
    ~ClosingModule() override
    {
        log.moduleGone = true;
        CCore* core = CCore::GetInstance();
        if (core->m_CurrentInterface == own)
            core->SetInterface(previous);
        delete own;
        log.lines.push_back("module deleted");
    }
    bool Start() override
    {
        CCore* core = CCore::GetInstance();
        previous = core->m_CurrentInterface;
        own = new ClosingInterface();
        own->log = &log;
        own->closes = where == CloseIn::InterfaceUpdate;
        core->SetInterface(own);
        if (where == CloseIn::Start)
        {
            core->CloseModule();
            log.lines.push_back(log.moduleGone ? "start: module gone" : "start goes on");
        }
        return true;
    }
    void Update(u32) override
    {
        if (where != CloseIn::ModuleUpdate)
            return;
        CCore::GetInstance()->CloseModule();
        log.lines.push_back(log.moduleGone ? "module update: module gone" : "module update goes on");
    }
    void Draw() override { log.lines.push_back("module drawn"); }
    CloseIn where;
    SelfCloseLog& log;
    CInterface* previous = nullptr;
    ClosingInterface* own = nullptr;
};

struct SelfCloseCase
{
    const char* name;
    CloseIn where;
    std::vector<std::string> lines; // in the frame that opens the module
};

class SelfCloseTest : public FrameTest, public ::testing::WithParamInterface<SelfCloseCase>
{
};

// The close takes effect at once (no module current, the previous interface
// current again), but the module and its interface live until the call that
// closed them has returned; nothing of the closed screen runs afterwards.
TEST_P(SelfCloseTest, AModuleClosedByItsOwnCallGoesOnceTheCallHasReturned)
{
    const SelfCloseCase& c = GetParam();
    SelfCloseLog log;
    TestInterface gameUi;
    game->SetInterface(&gameUi);
    auto* module = new ClosingModule(c.where, log);
    game->PostModule(module);
    Frame(); // opens it, and its start or its first update closes it
    EXPECT_EQ(log.lines, c.lines);
    EXPECT_TRUE(log.moduleGone);
    EXPECT_EQ(game->m_CurrentModule, nullptr);
    EXPECT_EQ(game->m_ModuleActive, 0);
    EXPECT_EQ(game->m_CurrentInterface, &gameUi);
    EXPECT_TRUE(game->m_DetachedModules.empty());
    EXPECT_TRUE(game->m_ModuleMap.empty());
    EXPECT_EQ(game->m_ModuleCallDepth, 0u);
    log.lines.clear();
    Frame();
    EXPECT_TRUE(log.lines.empty());
    game->SetInterface(nullptr);
}

// Over another module (a message box over the menus): the one beneath and
// its interface are current again at once, the closed one goes after the
// call, the one beneath stays.
TEST_F(FrameTest, AModuleClosedByItsOwnCallOverAnotherGivesThatOneBack)
{
    SelfCloseLog below;
    SelfCloseLog over;
    TestInterface gameUi;
    game->SetInterface(&gameUi);
    auto* first = new ClosingModule(CloseIn::Never, below);
    game->PostModule(first);
    Frame();
    ASSERT_EQ(game->m_CurrentModule, first);
    auto* second = new ClosingModule(CloseIn::InterfaceUpdate, over);
    game->PostModule(second);
    Frame();
    EXPECT_EQ(over.lines, (std::vector<std::string>{"interface update goes on", "module deleted"}));
    EXPECT_FALSE(below.moduleGone);
    EXPECT_EQ(game->m_CurrentModule, first);
    EXPECT_EQ(game->m_CurrentInterface, first->own);
    EXPECT_EQ(game->m_ModuleActive, 1);
    EXPECT_TRUE(game->m_ModuleStack.empty());
    EXPECT_TRUE(game->m_DetachedModules.empty());
    game->CloseModule();
    EXPECT_TRUE(below.moduleGone);
    EXPECT_EQ(game->m_CurrentInterface, &gameUi);
    game->SetInterface(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Frame, SelfCloseTest,
    ::testing::Values(SelfCloseCase{"Start", CloseIn::Start, {"start goes on", "module deleted"}},
                      SelfCloseCase{"ModuleUpdate", CloseIn::ModuleUpdate, {"module update goes on", "module deleted"}},
                      SelfCloseCase{"InterfaceUpdate",
                                    CloseIn::InterfaceUpdate,
                                    {"interface update goes on", "module deleted"}}),
    [](const ::testing::TestParamInfo<SelfCloseCase>& info) { return std::string(info.param.name); });

// The game's restart as the frame runs it. The in-game interface records
// its reloads (the restart's half that waits for a frame's start); a module
// started by a request can ask for the restart, and so can the interface's
// script as the reload makes it again, queueing a module each time as well.
// (Without a script state the start script cannot run: ReInitGame answers
// -1, and the reload still comes.)
class RestartLog
{
public:
    std::vector<std::string> lines;
    int reloads = 0;
    int restartsFromReload = 0; // how many more reloads ask for a restart
};

class ReloadingInterface : public TestInterface
{
public:
    explicit ReloadingInterface(RestartLog& log) : m_Log(log) {}
    bool Reload() override
    {
        m_Log.lines.push_back("reload " + std::to_string(++m_Log.reloads));
        if (m_Log.restartsFromReload > 0)
        {
            --m_Log.restartsFromReload;
            CCore::GetInstance()->PostModule(new NoticingModule(m_Log, "queued by the reload", false));
            CScriptFunction::ReInitGame();
        }
        return true;
    }
    class NoticingModule : public TestScriptObject
    {
    public:
        NoticingModule(RestartLog& log, std::string name, bool restarts)
            : m_Log(log), m_Name(std::move(name)), m_Restarts(restarts)
        {
        }
        bool Start() override
        {
            m_Log.lines.push_back("start " + m_Name);
            if (m_Restarts)
                CScriptFunction::ReInitGame();
            return true;
        }

    private:
        RestartLog& m_Log;
        std::string m_Name;
        bool m_Restarts;
    };

private:
    RestartLog& m_Log;
};

TEST_F(FrameTest, ARestartAskedByARequestRunsBeforeTheNextRequestAndOnceAFrame)
{
    RestartLog log;
    ReloadingInterface gameUi(log);
    game->m_SecondInterface = &gameUi;
    using Module = ReloadingInterface::NoticingModule;
    // A module's start asks for the restart: the reload comes before the
    // next request (the module after it starts in the restarted game).
    game->PostModule(new Module(log, "first", true));
    game->PostModule(new Module(log, "second", false));
    Frame();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"start first", "reload 1", "start second"}));
    EXPECT_FALSE(game->IsReInitGamePending());

    // The interface made again asks for a restart (and queues a module),
    // twice: a restart asked for while one runs waits for the next frame,
    // and the requests left wait with it. One restart a frame, and each
    // frame ends.
    log.lines.clear();
    log.restartsFromReload = 2;
    game->PostModule(new Module(log, "third", true));
    game->PostModule(new Module(log, "fourth", false));
    Frame();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"start third", "reload 2"}));
    EXPECT_TRUE(game->IsReInitGamePending());
    log.lines.clear();
    Frame();
    EXPECT_EQ(log.lines, std::vector<std::string>{"reload 3"});
    EXPECT_TRUE(game->IsReInitGamePending());
    log.lines.clear();
    Frame();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"reload 4", "start fourth", "start queued by the reload",
                                                   "start queued by the reload"}));
    EXPECT_FALSE(game->IsReInitGamePending());
    EXPECT_TRUE(game->m_Commands.empty());
    while (game->m_CurrentModule)
        game->CloseModule();
    game->m_SecondInterface = nullptr;
    game->SetInterface(nullptr);
}

TEST_F(FrameTest, RequestsBehindAStartedVideoWaitForTheNextFrame)
{
    game->StartVideo("video\\intro.avi", -1, 10, -1, -1, "");
    game->RequestDestroyAllLevel();
    game->RequestLoadLevel("lvl\\none.lvl");
    host.system.debugCalls.clear();
    Frame();
    // The video owns the screen from now on; the screen's size replaced the
    // width and height of -1, the name is in upper case.
    EXPECT_EQ(videoLog, (std::vector<std::string>{"open VIDEO\\INTRO.AVI -1 10 8 4"}));
    EXPECT_EQ(game->m_VideoPlaying, 1);
    EXPECT_EQ(CCore::NextCommandIndex, 1u);
    EXPECT_EQ(game->m_Commands.size(), 3u);
    EXPECT_EQ(Traced("LoadLevel"), 0);

    Frame();
    EXPECT_EQ(Traced("LoadLevel"), 1);
    EXPECT_TRUE(game->m_Commands.empty());
    EXPECT_EQ(CCore::NextCommandIndex, 0u);

    // Ending it: the item stops, its script hears "End", it goes, and the
    // cursor is put back at the middle of the screen.
    static_cast<ScriptedVideo*>(game->m_VideoItem)->state = 2;
    game->m_ScriptManager.m_ActionQueue.clear();
    game->log.clear();
    CursorX = 1;
    CursorY = 3;
    Frame(); // slot 35 sees the end and queues the close
    Frame(); // the close runs
    EXPECT_EQ(game->m_VideoItem, nullptr);
    EXPECT_EQ(game->m_VideoPlaying, 0);
    EXPECT_EQ(videoLog.back(), "deleted");
    EXPECT_NE(std::find(game->log.begin(), game->log.end(), "videoEnd"), game->log.end());
    EXPECT_EQ(CursorX, 4); // of the 8 x 4 screen
    EXPECT_EQ(CursorY, 2);
}

// The video's "End" and the script that was current when it began (handle
// 41): still held, or gone with its screen while the video played (the
// players' screen left during its opening videos).
struct VideoEndCase
{
    const char* name;
    bool scriptHeld;
    const char* notice; // what the core's hook sees
};

class VideoEndTest : public FrameTest, public ::testing::WithParamInterface<VideoEndCase>
{
};

TEST_P(VideoEndTest, GoesToTheScriptThatStartedItWhileItIsHeld)
{
    const VideoEndCase& c = GetParam();
    if (c.scriptHeld)
        game->m_ScriptManager.m_Scripts[41] = new CScript();
    game->StartVideo("vid\\vum.hnm", -1, -1, 640, 480, "");
    Frame();
    ASSERT_NE(game->m_VideoItem, nullptr);
    game->m_VideoItem->SetScript(41);
    static_cast<ScriptedVideo*>(game->m_VideoItem)->state = 2;
    game->log.clear();
    host.system.debugCalls.clear();
    Frame(); // the end is seen, the close queued
    Frame(); // the close runs, the end is delivered
    EXPECT_EQ(game->m_VideoItem, nullptr);
    EXPECT_NE(std::find(game->log.begin(), game->log.end(), c.notice), game->log.end());
    EXPECT_EQ(Traced("Script introuvable"), 0) << host.system.DebugText();
}

INSTANTIATE_TEST_SUITE_P(Scripts, VideoEndTest,
                         ::testing::Values(VideoEndCase{"Held", true, "notify 41 VID\\VUM.HNM End"},
                                           VideoEndCase{"Gone", false, "notify -1 VID\\VUM.HNM End"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, AVideoThatCannotStartIsTracedAndSkipped)
{
    CVideoItem::SetMaker(nullptr); // the plain item: no video library
    game->StartVideo("video\\intro.avi", 0, 0, 640, 480, "");
    game->StartVideo(std::string(260, 'v').c_str(), 0, 0, 640, 480, "");
    host.system.debugCalls.clear();
    Frame();
    EXPECT_EQ(Traced("Erreur( CCore \\ PlayVideo ) : Erreur creation objet video. !"), 2);
    EXPECT_EQ(game->m_VideoPlaying, 0);
    EXPECT_EQ(game->m_VideoItem, nullptr);
    EXPECT_TRUE(game->m_Commands.empty());
}

TEST_F(FrameTest, ASecondVideoWhileOnePlaysIsRefused)
{
    game->StartVideo("a.avi", 0, 0, 8, 4, "");
    Frame();
    game->StartVideo("b.avi", 0, 0, 8, 4, "");
    host.system.debugCalls.clear();
    Frame();
    EXPECT_EQ(Traced("Erreur( CCore \\ PlayVideo ) : Erreur une video est déja en lecture. !"), 1);
    EXPECT_EQ(videoLog.size(), 1u);
}

TEST_F(FrameTest, DestroyingLevels)
{
    struct Case
    {
        const char* name;
        bool current;
        i32 type;
        const char* level;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"NoCurrentLevelDestroysNothing", false, kCommandDestroyAllLevels, "", {"a", "b"}},
        {"OneByName", true, kCommandDestroyLevel, "b", {"a"}},
        {"AnUnknownName", true, kCommandDestroyLevel, "z", {"a", "b"}},
        {"All", true, kCommandDestroyAllLevels, "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        game->m_DestroyName.clear();
        AddLevel("a");
        AddLevel("b");
        if (c.current)
        {
            ASSERT_TRUE(game->SetCurLevel("a"));
        }
        if (c.type == kCommandDestroyLevel)
            game->RequestDestroyLevel(c.level);
        else
            game->RequestDestroyAllLevel();
        Frame();
        std::vector<std::string> left;
        for (auto& [name, level] : game->m_Levels)
            left.push_back(name);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(game->m_DestroyingLevels, 0);
        game->m_DestroyName.clear();
        game->DestroyLevels();
    }
}

TEST_F(FrameTest, ALevelDestroyedInTheFrameThatMarkedItIsNeverDeactivated)
{
    AddLevel("a");
    AddLevel("b");
    ASSERT_TRUE(game->SetCurLevel("a"));
    game->m_LevelToDeactivate = nullptr;
    // b becomes current, a is to be deactivated; then a is destroyed.
    game->RequestSetCurLevel("b", "d", "s", "");
    game->RequestDestroyLevel("a");
    Frame();
    EXPECT_EQ(game->m_Levels.count("a"), 0u);
    EXPECT_EQ(game->m_LevelToDeactivate, nullptr);
    EXPECT_STREQ(game->GetCurLevelName(), "b");
}

TEST_F(FrameTest, SettingTheCurrentLevelRemembersWhereThePlayerWas)
{
    CLevel* a = AddLevel("a");
    AddLevel("b");
    EXPECT_FALSE(game->SetCurScene("s"));
    EXPECT_FALSE(game->SetCameraView("v", true));
    host.system.debugCalls.clear();
    EXPECT_EQ(game->GetCurSceneName(), nullptr);
    EXPECT_EQ(Traced("Erreur( CCore \\ GetCurSceneName ) : Erreur curlevel invalide !"), 1);
    EXPECT_FALSE(game->SetCurLevel("z"));
    EXPECT_EQ(Traced("Erreur( CCore \\ SetCurLevel ) : Erreur Level z introuvable !"), 1);

    ASSERT_TRUE(game->SetCurLevel("a"));
    // The same level again: it is also the one to deactivate.
    ASSERT_TRUE(game->SetCurLevel("a"));
    EXPECT_EQ(game->m_LevelToDeactivate, a);
    game->m_LevelToDeactivate = nullptr;

    ASSERT_TRUE(game->SetCurDecor("d"));
    ASSERT_TRUE(game->SetCurScene("s"));
    // b was left in its decor "d", scene "s": that is where the player was.
    CLevel* b = game->m_Levels["b"];
    ASSERT_TRUE(b->SetCurDecor("d"));
    ASSERT_TRUE(b->SetCurScene("s"));
    game->RequestSetCurLevel("b", "d", "s", "");
    Frame(); // the request, then MainLoop deactivates a's decor
    EXPECT_EQ(game->m_LevelToDeactivate, nullptr);
    EXPECT_EQ(a->GetCurDecorPtr(), nullptr);
    EXPECT_EQ(game->m_PreviousDecor, "d");
    EXPECT_EQ(game->m_PreviousScene, "s");
    EXPECT_EQ(game->m_ChangePending, 1);
    Frame(); // MainLoop applies the change
    EXPECT_EQ(game->m_ChangePending, 0);
    EXPECT_STREQ(game->GetCurDecorName(), "d");
    EXPECT_STREQ(game->GetCurSceneName(), "s");
}

TEST_F(FrameTest, StoppingAFrameTellsTheInterfaceSoAndACompleteOneFlips)
{
    game->m_FlipsToSkip = 1;
    Frame();
    // No level: the screen is cleared and the frame completes.
    EXPECT_EQ(game->log, (std::vector<std::string>{"hook", "slot1(1)", "flip", "after flip"}));
    EXPECT_EQ(game->m_FlipsToSkip, 0u);
    // The first measurement runs from the clock's origin.
    game->log.clear();
    game->m_ChangePending = 1; // MainLoop stops the frame
    Frame();
    EXPECT_EQ(game->log, (std::vector<std::string>{"hook", "slot1(0)"}));
}

TEST_F(FrameTest, TheFirstFrameRateIsNearZero)
{
    host.system.counter = 50'000'000; // 50 s on the clock
    Frame();
    EXPECT_LT(game->m_FrameRate, 0.05f);
    host.system.counter += 20'000; // 20 ms later
    Frame();
    EXPECT_NEAR(game->m_FrameRate, 50.0f, 0.5f);
}

TEST_F(FrameTest, TheGotoRunsItsStepsOverFrames)
{
    AddLevel("a");
    ASSERT_TRUE(game->SetCurLevel("a"));
    ASSERT_TRUE(game->SetCurDecor("d"));
    ASSERT_TRUE(game->SetCurScene("s"));
    game->m_LevelToDeactivate = nullptr;
    game->RequestGoto("d", "s", "v2", "video\\walk.avi", "v1");
    std::vector<u32> steps;
    for (int frame = 0; frame < 20 && game->m_GotoPending; ++frame)
    {
        steps.push_back(CCore::GotoStep);
        Frame();
        if (game->m_VideoItem)
            static_cast<ScriptedVideo*>(game->m_VideoItem)->state = 2; // the walk is short
    }
    EXPECT_EQ(game->m_GotoPending, 0);
    EXPECT_EQ(CCore::GotoStep, 0u);
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ(steps[0], 0u);
    EXPECT_EQ(steps[1], 5u);
    EXPECT_EQ(steps[2], 7u);
    EXPECT_EQ(steps[3], 15u);
    EXPECT_EQ(videoLog.front(), "open VIDEO\\WALK.AVI -1 -1 8 4");
    EXPECT_EQ(game->m_TargetView, "v2");
}
TEST_F(FrameTest, DeveloperKeysRecordAndShowTheFrameRate)
{
    auto hold = [](u32 code, u8 down) { KeyState[KeyCodeToNative[code] & 0xFF] = down; };
    game->m_Sequencer = new CSequencer(&game->m_FileManager);
    hold(kKeyCodeAlt, 1);
    hold(68, 1); // F10
    Frame();
    EXPECT_EQ(game->m_Sequencer->m_Recording, 0) << "only in developer mode";
    game->m_DevMode = 1;
    Frame();
    EXPECT_EQ(game->m_Sequencer->m_Recording, 1);
    hold(68, 0);
    hold(kKeyCodeAlt, 0);

    // S held: "fps" in black, then white, over the frame.
    Paint(BackSurface, 0x1234);
    hold(31, 1);
    game->m_FlipsToSkip = 1;
    Frame();
    hold(31, 0);
    int white = 0, black = 0;
    for (i32 y = 0; y < 4; ++y)
        for (i32 x = 0; x < 8; ++x)
        {
            const u32 p = Pixel(BackSurface, x, y);
            white += p == 0xFFFF;
            black += p == 0x0000;
        }
    EXPECT_GT(white, 0);
    EXPECT_FALSE(BackSurface.IsLocked());
    std::memset(KeyState, 0, sizeof KeyState);
}
// Alt+F10 records, Alt+F11 saves the recording into the root's common
// folder, spelled as the game's folders are ("CMN/CMN/Scp", the root with
// backslashes), and Alt+F12 reads it back through the file manager.
TEST_F(FrameTest, AltF11SavesTheRecordingWhereAltF12PlaysIt)
{
    constexpr u32 f10 = 68, f11 = 84, f12 = 85;
    auto hold = [](u32 code, u8 down) { KeyState[KeyCodeToNative[code] & 0xFF] = down; };
    auto chord = [&](u32 key) {
        hold(kKeyCodeAlt, 1);
        hold(key, 1);
        Frame();
        hold(key, 0);
        hold(kKeyCodeAlt, 0);
    };
    game->m_DevMode = 1;
    std::string rootPath = Folder();
    std::replace(rootPath.begin(), rootPath.end(), '/', '\\');
    game->m_FileManager.SetRootPath(rootPath.c_str());
    game->m_FileManager.SetAskDiscCallback(&AskNoDiscForLevels, nullptr);
    std::filesystem::create_directories(root / "CMN" / "CMN" / "Scp");
    HostClearPathCache();
    ASSERT_TRUE(game->m_FileManager.ReadInstallDescription(nullptr));
    game->m_Sequencer = new CSequencer(&game->m_FileManager);
    CSequencer& sequencer = *game->m_Sequencer;

    host.system.milliseconds = 1000;
    chord(f10);
    ASSERT_EQ(sequencer.m_Recording, 1);
    host.system.milliseconds = 1100;
    MouseButtons = 1;
    Frame();
    host.system.milliseconds = 1150;
    MouseButtons = 0;
    Frame();

    chord(f11);
    EXPECT_EQ(sequencer.m_Recording, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "CMN" / "CMN" / "Scp" / "sequence.rec"));

    sequencer.m_Events.clear();
    chord(f12);
    EXPECT_EQ(sequencer.m_Playing, 1);
    std::vector<std::pair<u32, u32>> clicks; // button bits, time
    for (const SequenceEvent& event : sequencer.m_Events)
        if (event.type == kSequenceMouse)
            clicks.emplace_back(event.code, event.time);
    EXPECT_EQ(clicks, (std::vector<std::pair<u32, u32>>{{1, 100}, {0, 150}}));
    ASSERT_FALSE(sequencer.m_Events.empty());
    EXPECT_EQ(sequencer.m_Events.back().type, kSequenceEnd);
    std::memset(KeyState, 0, sizeof KeyState);
    MouseButtons = 0;
}
TEST_F(FrameTest, ALevelLoadedUnderANameAlreadyLoadedReplacesIt)
{
    // Loose files under the test folder.
    game->m_DevMode = 1;
    game->m_FileManager.SetRootPath(Folder().c_str());
    game->m_FileManager.SetAskDiscCallback(&AskNoDiscForLevels, nullptr);
    std::filesystem::create_directories(root / "CMN" / "CMN" / "lvl");
    std::ofstream(root / "CMN" / "CMN" / "lvl" / "a.lvl", std::ios::binary) << LevelRecord("a", {}).data;
    HostClearPathCache();
    game->m_FileManager.ReadInstallDescription(nullptr);

    AddLevel("a");
    ASSERT_TRUE(game->SetCurLevel("a"));
    game->m_LevelToDeactivate = nullptr;
    game->RequestLoadLevel("lvl\\a.lvl");
    Frame();
    ASSERT_EQ(game->m_Levels.count("a"), 1u);
    CLevel* loaded = game->m_Levels["a"];
    EXPECT_EQ(loaded->GetFileName(), "lvl\\a.lvl");
    EXPECT_TRUE(loaded->m_Decors.empty());
    // The old level went first, and it was the current one.
    EXPECT_EQ(game->m_HasCurLevel, 0);
}
// A script may delete a cursor's sprite by its name (DestroyItemByName):
// every record that holds it is emptied, and the cursor draws nothing.
TEST_F(FrameTest, ACursorWhoseSpriteIsDeletedDrawsNothing)
{
    static int paints = 0;
    class Made : public CSprItem
    {
    public:
        bool Create(const char* name, const char*, i32, float, float, i32, i32, u8, u8) override
        {
            m_Name = name;
            return true;
        }
        void OnPaint() override { ++paints; }
    };
    paints = 0;
    auto previous = CSprItem::SetCursorMaker([]() -> CSprItem* { return new Made(); });
    ASSERT_TRUE(game->AllocTabCursor());
    ASSERT_TRUE(game->Cursor(0, "Spr\\arrow.spr"));
    ASSERT_TRUE(game->Cursor(kDefaultCursor, "Spr\\arrow.spr"));
    ASSERT_TRUE(game->Cursor(2, "Spr\\hand.spr"));
    CSprItem* hand = game->m_CursorTable[2].sprite;
    game->m_CurrentCursor = kDefaultCursor;
    game->DrawCursor();
    ASSERT_EQ(paints, 1);
    ASSERT_NE(CCore::LastCursorDrawn, nullptr);

    ASSERT_TRUE(game->DestroyItemByName("Spr\\arrow.spr"));
    EXPECT_EQ(game->m_CursorTable[0].sprite, nullptr);
    EXPECT_EQ(game->m_CursorTable[kDefaultCursor].sprite, nullptr);
    EXPECT_EQ(game->m_CursorTable[2].sprite, hand) << "another cursor's sprite stays";
    EXPECT_EQ(CCore::LastCursorDrawn, nullptr);
    EXPECT_EQ(game->GetCurCursorSprite(), nullptr);
    EXPECT_EQ(game->DrawCursor(), 0);
    EXPECT_EQ(paints, 1);
    // Held as the held-object cursor, then deleted.
    game->SetHoldCursor(hand);
    ASSERT_TRUE(game->DestroyItem(hand));
    EXPECT_EQ(game->m_CursorTable[kHeldObjectCursor].sprite, nullptr);
    EXPECT_EQ(game->m_CursorTable[2].sprite, nullptr);
    game->DrawCursor();
    EXPECT_EQ(paints, 1);
    // Set again, the cursor draws.
    ASSERT_TRUE(game->Cursor(kDefaultCursor, "Spr\\arrow.spr"));
    game->m_CurrentCursor = kDefaultCursor;
    game->DrawCursor();
    EXPECT_EQ(paints, 2);
    CSprItem::SetCursorMaker(previous);
    game->FreeTabCursor();
}

// The cursor's sprite sends its notice from its Update: the script may
// delete that very sprite there, or choose another cursor. Neither the freed
// sprite nor the one no longer chosen is painted, and the cursor drawn last
// is never the freed one.
TEST_F(FrameTest, ACursorSpriteDeletedOrReplacedByItsOwnNoticeIsNotPainted)
{
    static int paints = 0;
    static CCore* core = nullptr;
    static int action = 0; // 1: the sprite deletes itself, 2: cursor 2 chosen
    class Noticing : public CSprItem
    {
    public:
        bool Create(const char* name, const char*, i32, float, float, i32, i32, u8, u8) override
        {
            m_Name = name;
            return true;
        }
        void Update(u32) override
        {
            const int now = action;
            action = 0;
            if (now == 1)
                core->DestroyItemByName(m_Name.c_str()); // nothing of this item is touched after
            else if (now == 2)
                core->SelectCursor(2);
        }
        void OnPaint() override { ++paints; }
    };
    core = game;
    auto previous = CSprItem::SetCursorMaker([]() -> CSprItem* { return new Noticing(); });
    ASSERT_TRUE(game->AllocTabCursor());
    ASSERT_TRUE(game->Cursor(kDefaultCursor, "Spr\\arrow.spr"));
    ASSERT_TRUE(game->Cursor(2, "Spr\\hand.spr"));
    game->m_CurrentCursor = kDefaultCursor;
    paints = 0;
    game->DrawCursor();
    ASSERT_EQ(paints, 1);

    action = 2; // another cursor chosen from the notice: neither painted this frame
    EXPECT_EQ(game->DrawCursor(), 0);
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(game->m_CurrentCursor, 2u);
    EXPECT_EQ(CCore::LastCursorDrawn, nullptr);
    game->DrawCursor(); // the chosen one, from the next frame
    EXPECT_EQ(paints, 2);
    EXPECT_EQ(CCore::LastCursorDrawn, game->m_CursorTable[2].sprite);

    action = 1; // the hand deletes itself
    EXPECT_EQ(game->DrawCursor(), 0);
    EXPECT_EQ(paints, 2);
    EXPECT_EQ(game->m_CursorTable[2].sprite, nullptr);
    EXPECT_EQ(CCore::LastCursorDrawn, nullptr);
    game->DrawCursor();
    EXPECT_EQ(paints, 2);
    CSprItem::SetCursorMaker(previous);
    game->FreeTabCursor();
}

TEST_F(FrameTest, TheCursorStaysOnTheScreenAndRestartsWhenItChanges)
{
    // A frame of half the screen's width and height at the item's position.
    class PaintedSprite : public CSprItem
    {
    public:
        void OnPaint() override { ++paints; }
        void GetFrameRect(i32 rect[4]) override
        {
            rect[0] = static_cast<i32>(m_X * 8);
            rect[1] = static_cast<i32>(m_Y * 4);
            rect[2] = 4;
            rect[3] = 2;
        }
        int paints = 0;
    };
    ASSERT_TRUE(game->AllocTabCursor());
    PaintedSprite sprite;
    sprite.m_FrameCount = 3;
    sprite.m_CurrentFrame = 2;
    sprite.m_Animate = 1;
    sprite.m_Countdown = 500;
    game->m_CursorTable[kDefaultCursor].sprite = &sprite;
    CCore::LastCursorDrawn = nullptr;
    CursorX = 7; // near the right and bottom edges of the 8 x 4 screen
    CursorY = 3;
    EXPECT_EQ(game->DrawCursor(), 0);
    EXPECT_FLOAT_EQ(sprite.GetPosX(), 0.5f);
    EXPECT_FLOAT_EQ(sprite.GetPosY(), 0.5f);
    EXPECT_EQ(sprite.m_CurrentFrame, 0);
    EXPECT_EQ(sprite.m_Countdown, -1);
    EXPECT_EQ(sprite.paints, 1);
    EXPECT_EQ(CCore::LastCursorDrawn, &sprite);

    // The same cursor next frame: its animation goes on.
    sprite.m_CurrentFrame = 1;
    game->DrawCursor();
    EXPECT_EQ(sprite.m_CurrentFrame, 1);
    // Hidden: placed, not painted.
    game->ShowCursor(false);
    game->DrawCursor();
    EXPECT_EQ(sprite.paints, 2);
    game->m_CursorTable[kDefaultCursor].sprite = nullptr;
    CCore::LastCursorDrawn = nullptr;
    game->FreeTabCursor();
}
} // namespace

namespace
{
// Trace calls written, the line feeds that end them not counted.
std::size_t TraceLines(const std::vector<std::string>& calls)
{
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(),
                                                  [](const std::string& c) { return c != "\n"; }));
}
} // namespace

// A script's change to a scene its decor lacks leaves the decor without a
// current scene; the 1,000 frames that follow say so once, not once a
// frame, and a later visit of the decor says it once more.
TEST_F(FrameTest, AChangeToAMissingSceneIsTracedOnceNotOnEveryFrame)
{
    AddLevel("a");
    auto toMissing = [&]
    {
        host.system.debugCalls.clear();
        game->RequestSetCurLevel("a", "d", "Missing", "");
        for (int i = 0; i < 1000; ++i)
            Frame();
        FlushDebugTrace();
        EXPECT_LE(TraceLines(host.system.debugCalls), 6u);
        EXPECT_EQ(Traced("Erreur( CDecor \\ SetCurScene ) : Erreur scene Missing inexistant !"), 1);
        EXPECT_EQ(Traced("Erreur( CDecor \\ Update ) : Erreur iterateur de scene invalide !"), 1);
        EXPECT_EQ(Traced("Erreur( CDecor \\ GetCurScenePtr ) : Erreur iterateur de scene invalide !"), 1);
    };
    toMissing();

    // Another decor, then this one again with the missing scene.
    AddDecor(*game->m_Levels["a"], "e", "t");
    game->RequestSetCurLevel("a", "e", "t", "");
    Frame();
    Frame();
    ASSERT_STREQ(game->GetCurSceneName(), "t");
    toMissing();
}

// A change to a decor the level lacks names that decor before the scene
// the current decor then lacks; a decor found is not traced.
TEST_F(FrameTest, AChangeToAMissingDecorNamesTheDecor)
{
    AddLevel("a");
    game->RequestSetCurLevel("a", "D", "s", "");
    Frame();
    Frame();
    EXPECT_EQ(Traced("Erreur( CLevel \\ SetCurDecor ) : Erreur decor D inexistant !"), 1);
    EXPECT_EQ(game->GetCurDecorPtr(), nullptr);
    game->RequestSetCurLevel("a", "d", "s", "");
    Frame();
    Frame();
    EXPECT_STREQ(game->GetCurSceneName(), "s");
    EXPECT_EQ(Traced("inexistant"), 1);
}

// The engine's own settings writes of one frame, outside any script call
// (a menu's, the hook's), wait for a lock another process sits on within
// one bound together; the next frame has a bound of its own again.
TEST_F(FrameTest, TheLockWaitsOfOneFrameTakeOneBoundTogether)
{
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "frame-config.ini.lock").string();
    CLockHolder other(path);
    ASSERT_TRUE(other.Holds());
    HostSetFileLockWait(200);
    std::vector<std::size_t> waits;
    game->userHook = [&]
    {
        for (int i = 0; i < 2; ++i)
        {
            CFileSteps steps;
            const CHostFileLock lock(path, true);
            EXPECT_TRUE(lock.Busy());
            waits.push_back(steps.Named("lock wait").size());
        }
    };
    Frame();
    Frame();
    game->userHook = nullptr;
    HostSetFileLockWait(5000);
    ASSERT_EQ(waits.size(), 4u);
    EXPECT_GT(waits[0], 0u);
    EXPECT_EQ(waits[1], 0u) << "the second wait of the frame took a bound of its own";
    EXPECT_GT(waits[2], 0u) << "the next frame had no bound left";
    EXPECT_EQ(waits[3], 0u);
    std::filesystem::remove(path);
}

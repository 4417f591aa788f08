// The program from its start to its end on a tiny game folder: in process
// on the null machine, ended by Alt+F4 or by closing the window; and the
// halcyte executable itself on SDL's dummy drivers, ended by a script's
// ExitGame. Each ends with code 0 after the teardown.
#include "core/StartupFixture.h"

#include "game/ApplicationHandlers.h"
#include "game/MainInterface.h"
#include "script/api/ScriptFunction.h"
#include "ui/Widget.h"
#include "host/Window.h"
#include "platform/Application.h"
#include "platform/Scheduler.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// What the driving event does at its third tick, once the main loop runs.
enum class EEnding
{
    AltF4,
    // Alt+F4 tapped between two reads, its keys let go in the order they
    // were pressed, as a desktop's shortcut sender does.
    AltF4Tap,
    CloseWindow,
};

CNullDirectInput* s_Input = nullptr;
EEnding s_Ending = EEnding::AltF4;
int s_Ticks = 0;

void Drive(CSchedulerEvent*)
{
    ++s_Ticks;
    if (s_Ticks == 50)
    {
        // The ending never came: the test fails on this line.
        std::fprintf(stderr, "[still running after 50 steps]");
        std::fflush(nullptr);
        std::_Exit(3);
    }
    // The test's program runs hidden (TestMain shows nothing): the player
    // brings it to the front first.
    if (s_Ticks == 2)
        HostSetApplicationActive(true);
    if (s_Ticks != 3)
        return;
    CCore* core = CCore::PeekInstance();
    if (!core)
        return;
    std::fprintf(stderr, "[running:%d]", core->m_Initialized);
    if (s_Ending == EEnding::AltF4)
    {
        s_Input->Keyboard().PressKey(0x38); // Alt
        s_Input->Keyboard().PressKey(0x3E); // F4
        s_Input->Keyboard().ReleaseKey(0x3E);
    }
    else if (s_Ending == EEnding::AltF4Tap)
    {
        s_Input->Keyboard().PressKey(0x38);
        s_Input->Keyboard().PressKey(0x3E);
        s_Input->Keyboard().ReleaseKey(0x38);
        s_Input->Keyboard().ReleaseKey(0x3E);
    }
    else
    {
        PostMessageA(core->m_WindowHandle, WM_CLOSE, 0, 0);
    }
}

class GameStartupTest : public StartupTest
{
protected:
    // Runs the program as the platform runs it; prints whether the core was
    // torn down and the exit code.
    void RunProgram(EEnding ending)
    {
        s_Input = &input.input;
        s_Ending = ending;
        s_Ticks = 0;
        host.system.exitHook = [](int code)
        { std::fprintf(stderr, "[core:%s][exit:%d]", CCore::PeekInstance() ? "alive" : "gone", code); };
        // Every reading of the clock moves it one millisecond on, so that
        // the scheduler's events fall due step after step.
        host.system.counterSource = [this]() { return host.system.counter += host.system.frequency / 1000; };
        RegisterApplicationHandlers();
        static CSchedulerEvent driver;
        driver.OnTick = CSchedulerFunctionHandler(&Drive);
        driver.Start();
        TestMain();
    }
};
} // namespace

TEST_F(GameStartupTest, AltF4EndsTheMainLoopWithCodeZero)
{
    WriteGame("");
    EXPECT_EXIT(RunProgram(EEnding::AltF4), ::testing::ExitedWithCode(0),
                "\\[running:1\\]\\[core:gone\\]\\[exit:0\\]$");
}

TEST_F(GameStartupTest, AQuickAltF4EndsTheMainLoopWithCodeZero)
{
    WriteGame("");
    EXPECT_EXIT(RunProgram(EEnding::AltF4Tap), ::testing::ExitedWithCode(0),
                "\\[running:1\\]\\[core:gone\\]\\[exit:0\\]$");
}

TEST_F(GameStartupTest, ClosingTheWindowEndsTheMainLoopWithCodeZero)
{
    WriteGame("");
    EXPECT_EXIT(RunProgram(EEnding::CloseWindow), ::testing::ExitedWithCode(0),
                "\\[running:1\\]\\[core:gone\\]\\[exit:0\\]$");
}

TEST_F(GameStartupTest, AGameFolderThatCannotStartEndsWithCodeOne)
{
    WriteGame("");
    RemoveInstall();
    EXPECT_EXIT(RunProgram(EEnding::AltF4), ::testing::ExitedWithCode(1), "^\\[core:gone\\]\\[exit:1\\]$");
}

// The executable, copied beside its config.ini, on SDL's dummy drivers.
TEST_F(GameStartupTest, TheProgramRunsAGameFolderUntilAScriptEndsIt)
{
    WriteGame("LOG=1\nbUse32BitsScreen=0", "ExitGame()\nstarted = 1\n");
    const std::filesystem::path program = root / "halcyte";
    std::filesystem::copy_file(HALCYTE_PROGRAM, program);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        alarm(60); // a program that never ends is killed
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::ifstream in(root / "report.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The trace file was written (LOG=1) and names no failure.
    EXPECT_NE(log.find("// Debugging"), std::string::npos) << log;
    EXPECT_EQ(log.find("Erreur( CCore"), std::string::npos) << log;
    EXPECT_EQ(log.find("Erreur Lua"), std::string::npos) << log;
    // The display was opened: in windowed mode the setting follows the
    // desktop's depth.
    EXPECT_NE(ReadConfig().find("bUse32BitsScreen=1"), std::string::npos) << ReadConfig();
}

// Developer mode: the data are found two folders above the executable's,
// in "Datas", and no install description is read.
TEST_F(GameStartupTest, DeveloperModeFindsTheDataBesideTheBuildFolders)
{
    WriteGame("");
    RemoveInstall();
    const std::filesystem::path bin = root / "build" / "debug";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(root / "Datas");
    std::filesystem::rename(root / "CMN", root / "Datas" / "CMN");
    std::ofstream(bin / "config.ini", std::ios::binary) << "[OPTION]\nLOG=1\nDEVMODE=1\n";
    host.system.modulePath = (bin / "halcyte").string();
    HostClearPathCache();

    ASSERT_TRUE(InitializeGame()) << host.system.DebugText();
    CCore* core = CCore::PeekInstance();
    ASSERT_NE(core, nullptr);
    EXPECT_TRUE(core->m_FileManager.IsDirectMode());
    EXPECT_TRUE(core->m_Initialized);
    EXPECT_EQ(core->m_CurrentInterface->m_InterfaceWidth, 1024);
    EXPECT_EQ(core->m_CurrentInterface->m_InterfaceHeight, 768);
}

// The game's start builds its in-game interface from "Scp\Interface.scp":
// the interface the core keeps, its script run, its widgets made and laid
// out with the bar hidden.
TEST_F(GameStartupTest, TheStartBuildsTheInGameInterfaceFromItsScript)
{
    WriteGame("");
    ASSERT_TRUE(InitializeGame()) << host.system.DebugText();
    CCore* core = CCore::PeekInstance();
    ASSERT_NE(core, nullptr);
    auto* ui = dynamic_cast<CMainInterface*>(core->m_SecondInterface);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(core->m_CurrentInterface, ui);
    EXPECT_EQ(ui->GetName(), "Interface");
    EXPECT_EQ(ui->m_ScriptFile, "Scp\\Interface.scp");
    EXPECT_NE(ui->GetScriptHandle(), -1);
    float initialized = 0.0f;
    CScriptFunction::GetGlobalNumber("initialized", &initialized);
    EXPECT_EQ(initialized, 1.0f) << "INTERFACE.Initialize ran";

    // The 29 widgets and the ten slots under Root, in their order.
    const auto& children = ui->GetRoot()->m_Children;
    ASSERT_EQ(children.size(), 39u);
    EXPECT_EQ(children.front()->GetName(), "Inventory");
    EXPECT_EQ(children[7]->GetName(), "voidinv(0)");
    EXPECT_EQ(children.back()->GetName(), "BlinkGoals");
    EXPECT_EQ(g_InventorySlots.size(), 10u);
    EXPECT_EQ(ui->m_nBarState, 2);
    EXPECT_FLOAT_EQ(ui->m_fBarOffset, 170.0f);
    EXPECT_FALSE(ui->m_pInventoryWidget->m_Shown);
    EXPECT_EQ(ui->GetTextMode(), 0);
    // The main camera looks at the whole screen.
    EXPECT_EQ(ui->m_ProjectionWidth, core->m_ScreenWidth);
    EXPECT_EQ(ui->m_ProjectionHeight, core->m_ScreenHeight);
}

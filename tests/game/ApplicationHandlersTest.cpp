/*
 * Runs the application's error, start and stop handlers against a null host, then reads back the
 * trace text and sleeps it recorded. Handlers that end the process run in a child process, which
 * reports through stderr and its exit code.
 */
#include "game/ApplicationHandlers.h"
#include "core/Core.h"
#include "host/System.null.h"
#include "platform/Application.h"
#include "platform/Exception.h"
#include "platform/Trace.h"
#include "script/Lua40.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

TEST(ApplicationHandlers, ErrorTextIsTracedAsTextNotAsAFormat)
{
    CScopedNullHost host;
    SetDebugLogFlag(true);
    OpenDebugLog(nullptr, false, true);
    // Used as a format, this text would read arguments that were never passed, and %n would write
    // through one; it must come out unchanged.
    Halcyte::CException error("Direct Draw (%s) : %n%n%s\n");
    OnApplicationError(error);
    SetDebugLogFlag(false);
    EXPECT_EQ(host.system.DebugText(), "Direct Draw (%s) : %n%n%s\n");
}

TEST(ApplicationHandlers, StopDeletesTheEngineAndWaitsOneSecond)
{
    CScopedNullHost host;
    CApplication application;
    int deleted = 0;
    struct CountedCore : CCore
    {
        explicit CountedCore(int* counter) : count(counter) {}
        ~CountedCore() override { ++*count; }
        int* count;
    };
    // Ownership passes to the core's instance pointer; the stop handler does the delete, and the
    // counter on the test's stack outlives the object.
    CCore::SetInstance(new CountedCore(&deleted));
    OnApplicationStop(application);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(CCore::PeekInstance(), nullptr);
    EXPECT_EQ(host.system.sleeps, (std::vector<DWORD>{1000}));
}

// An error outside every protected Lua run that reaches the application
// ends the game with a failure code (the application exits with 0 after
// any other exception).
TEST(ApplicationHandlersDeathTest, ALuaPanicIsTracedAndExitsOne)
{
    // The pattern's final $ also rejects output after the hook's. If the handler returned,
    // HostExitProcess(0) would give the wrong exit code.
    EXPECT_EXIT(
        {
            CScopedNullHost host;
            SetDebugLogFlag(true);
            OpenDebugLog(nullptr, false, true);
            host.system.exitHook = [&host](int) {
                // The child's memory is lost to the parent, so the hook prints its findings to
                // stderr as the process exits.
                const bool traced = host.system.DebugText().find("not enough memory") != std::string::npos;
                std::fprintf(stderr, "[traced:%d]", traced ? 1 : 0);
            };
            CLua40Panic panic("not enough memory");
            OnApplicationError(panic);
            std::fprintf(stderr, "[returned]");
            HostExitProcess(0);
        },
        ::testing::ExitedWithCode(1), "\\[traced:1\\]$");
}

TEST(ApplicationHandlersDeathTest, AStartWithoutDataIsTracedAndExitsOne)
{
    EXPECT_EXIT(
        {
            CScopedNullHost host;
            // The log setting on, so that the engine's start keeps the trace.
            const auto folder = std::filesystem::temp_directory_path() / ("halcyte-start-" + std::to_string(getpid()));
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "config.ini") << "[OPTION]\nLOG=1\n";
            host.system.modulePath = (folder / "halcyte").string();
            SetDebugLogFlag(true);
            OpenDebugLog(nullptr, false, true);
            RegisterApplicationHandlers();
            host.system.exitHook = [&host](int) {
                const bool traced = host.system.DebugText().find("Echec du démarrage du jeu") != std::string::npos;
                // Cleaned up here because nothing after TestMain runs once the process exits. The
                // module path's parent is the folder made above.
                std::filesystem::remove_all(std::filesystem::path(host.system.modulePath).parent_path());
                std::fprintf(stderr, "[sleeps:%zu traced:%d]", host.system.sleeps.size(), traced ? 1 : 0);
            };
            TestMain();
        },
        ::testing::ExitedWithCode(1), "\\[sleeps:2 traced:1\\]$");
}

#include "core/Core.h"
#include "game/ApplicationHandlers.h"
#include "host/System.null.h"
#include "platform/Application.h"
#include "platform/Exception.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

TEST(ApplicationHandlers, ErrorTextIsTracedAsTextNotAsAFormat)
{
    CScopedNullHost host;
    SetDebugLogFlag(true);
    OpenDebugLog(nullptr, false, true);
    Halcyte::CException error("Direct Draw (%s) : %n%n%s\n");
    OnApplicationError(error);
    SetDebugLogFlag(false);
    EXPECT_EQ(host.system.DebugText(), "Direct Draw (%s) : %n%n%s\n");
}

TEST(ApplicationHandlersDeathTest, AStartThatFailsWaitsOneSecondAndQuitsWithZero)
{
    // No game beside the executable: the start-up fails and the program ends.
    EXPECT_EXIT(
        {
            CScopedNullHost host;
            host.system.modulePath = "/nonexistent/halcyte";
            host.system.exitHook = [&host](int) { std::fprintf(stderr, "[sleeps:%zu]", host.system.sleeps.size()); };
            CApplication application;
            OnApplicationStart(application);
        },
        ::testing::ExitedWithCode(0), "\\[sleeps:1\\]$");
}

TEST(ApplicationHandlers, StopDeletesTheEngineAndWaitsOneSecond)
{
    CScopedNullHost host;
    CCore::SetInstance(new CCore());
    CApplication application;
    OnApplicationStop(application);
    EXPECT_EQ(CCore::PeekInstance(), nullptr);
    EXPECT_EQ(host.system.sleeps, (std::vector<DWORD>{1000}));
}

TEST(ApplicationHandlersDeathTest, RegisteredHandlersRunTheProgramToExitZero)
{
    EXPECT_EXIT(
        {
            CScopedNullHost host;
            RegisterApplicationHandlers();
            host.system.exitHook = [&host](int) { std::fprintf(stderr, "[sleeps:%zu]", host.system.sleeps.size()); };
            TestMain();
        },
        ::testing::ExitedWithCode(0), "\\[sleeps:2\\]$");
}

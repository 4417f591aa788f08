// The stop signals, each case in a child process of its own (a death test,
// forked after the set-up, which names the trace file):
// the first signal asks for the quit while the main thread steps; a second
// one, or a first one while it is stuck or when the quit cannot be asked,
// ends the process with the code 1 and a trace line.
#include "platform/StopSignals.h"
#include "host/System.null.h"
#include "platform/Scheduler.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace
{
std::atomic<int> s_Requests{0};

bool Request()
{
    ++s_Requests;
    return true;
}

bool Refuse()
{
    return false;
}

// Waits (bounded, on the state) until the watching thread has taken `n`
// requests.
void WaitForRequests(int n)
{
    for (int i = 0; i < 2000 && s_Requests.load() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The watching thread ends the process; the test's thread waits for it.
[[noreturn]] void WaitForTheEnd()
{
    for (int i = 0; i < 2000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::fprintf(stderr, "still running\n");
    std::_Exit(0);
}

class StopSignalsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-'); // a case of a table
        log = std::filesystem::temp_directory_path() / ("halcyte-stop-" + std::to_string(getpid()) + "-" + name + ".log");
    }
    void TearDown() override { std::filesystem::remove(log); }
    // In the child: the trace into the test's file.
    void OpenTrace()
    {
        SetDebugLogFlag(true);
        OpenDebugLog(log.c_str(), true, false);
    }
    std::string Trace() const
    {
        std::ifstream in(log, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path log;
};

TEST_F(StopSignalsTest, TheFirstSignalAsksForTheQuitAndASecondOneEndsTheProcess)
{
    EXPECT_EXIT(
        {
            OpenTrace();
            InstallStopSignals(Request, 60000);
            NoteMainThreadStep();
            std::raise(SIGTERM);
            WaitForRequests(1);
            std::fprintf(stderr, "requests: %d\n", s_Requests.load());
            std::raise(SIGINT);
            WaitForTheEnd();
        },
        ::testing::ExitedWithCode(1), "requests: 1");
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Arrêt : signal 15, demande de fin du programme"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Arrêt : second signal 2, fin du processus (code 1)"), std::string::npos) << trace;
}

// The main loop marks its steps: a signal that comes long after the loop
// began (more than twice the delay), while it steps, asks for the quit, and
// the loop ends through its own close path.
std::atomic<bool> s_QuitAsked{false};

bool AskQuit()
{
    s_QuitAsked = true;
    return true;
}

TEST_F(StopSignalsTest, ASignalLongIntoARunningLoopEndsItThroughItsClosePath)
{
    EXPECT_EXIT(
        {
            OpenTrace();
            constexpr unsigned stuckMs = 1000;
            InstallStopSignals(AskQuit, stuckMs);
            static bool raised = false;
            // Wall time (another test may have left the clock at a null
            // counter's frequency).
            static const auto start = std::chrono::steady_clock::now();
            const CSchedulerFunctionHandler tick(
                [](CSchedulerEvent* event)
                {
                    if (s_QuitAsked)
                        event->Stop(); // the last event: the loop ends
                    else if (!raised && std::chrono::steady_clock::now() - start >
                                            std::chrono::milliseconds(stuckMs * 5 / 2))
                    {
                        raised = true;
                        std::raise(SIGTERM);
                    }
                });
            CSchedulerEvent loop;
            loop.OnTick = tick;
            ResetSchedulerRunFlag();
            ResetSchedulerClock();
            loop.Start();
            RunScheduler();
            // The watching thread traces the request after making it.
            for (int i = 0; i < 2000 && Trace().find("demande de fin") == std::string::npos; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::fprintf(stderr, "closed: %d\n", raised ? 1 : 0);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "closed: 1");
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Arrêt : signal 15, demande de fin du programme"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("ne répond plus"), std::string::npos) << trace;
}

// A first signal ends the process at once when the main thread has not
// finished a step for the delay (with a delay of 0 it is always late), or
// when the quit cannot be asked.
struct FirstSignalCase
{
    const char* name;
    StopRequest request;
    unsigned stuckMs;
    int signal;
    const char* traced;
};

class FirstSignalTest : public StopSignalsTest, public ::testing::WithParamInterface<FirstSignalCase>
{
};

TEST_P(FirstSignalTest, EndsTheProcessWithCodeOne)
{
    const FirstSignalCase& c = GetParam();
    EXPECT_EXIT(
        {
            OpenTrace();
            InstallStopSignals(c.request, c.stuckMs);
            std::raise(c.signal);
            WaitForTheEnd();
        },
        ::testing::ExitedWithCode(1), "");
    const std::string trace = Trace();
    EXPECT_NE(trace.find(c.traced), std::string::npos) << trace;
    EXPECT_EQ(trace.find("demande de fin du programme"), std::string::npos) << trace;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstSignalTest,
    ::testing::Values(FirstSignalCase{"MainThreadStuck", Request, 0, SIGTERM,
                                      "Arrêt : signal 15, la boucle principale ne répond plus depuis "},
                      FirstSignalCase{"QuitRefused", Refuse, 60000, SIGINT,
                                      "Arrêt : signal 2, la demande de fin ne peut être faite, fin du processus "
                                      "(code 1)"}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

/*
 * Turns SIGTERM and SIGINT into bytes on a pipe that a detached thread reads, so the choice
 * between asking and exiting is made outside the signal handler. That thread measures how long ago
 * the main thread last noted a step, then calls the request or ends the process. The handler, the
 * watcher and the main thread share the pipe and the atomics.
 */
#include "platform/StopSignals.h"

#include "platform/Trace.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

int s_Pipe[2] = {-1, -1};
std::atomic<StopRequest> s_Request{nullptr};
std::atomic<unsigned> s_StuckMs{kStopSignalStuckMs};
// Milliseconds of the steady clock at the main thread's last finished step.
std::atomic<long long> s_LastStep{0};

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Only what is safe in a signal handler: the signal number to the pipe.
void OnSignal(int signal)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(s_Pipe[1], &number, 1);
    errno = saved;
}

void Watch()
{
    int received = 0;
    for (;;)
    {
        unsigned char number = 0;
        const ssize_t n = ::read(s_Pipe[0], &number, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        ++received;
        // With a limit of 5000, a first signal 1200 ms after the last step makes the request; at
        // exactly 5000 ms it ends the process.
        const long long quiet = NowMs() - s_LastStep.load();
        if (received >= 2)
            DebugTrace("Arrêt : second signal %d, fin du processus (code 1)", number);
        else if (quiet >= static_cast<long long>(s_StuckMs.load()))
            DebugTrace("Arrêt : signal %d, la boucle principale ne répond plus depuis %lld ms, fin du processus "
                       "(code 1)",
                       number, quiet);
        else
        {
            const StopRequest request = s_Request.load();
            if (request && request())
            {
                DebugTrace("Arrêt : signal %d, demande de fin du programme", number);
                continue;
            }
            DebugTrace("Arrêt : signal %d, la demande de fin ne peut être faite, fin du processus (code 1)",
                       number);
        }
        // _exit runs no static destructors, so a pending repeat count must be written here.
        FlushDebugTrace();
        // The main thread may be anywhere: nothing of the teardown runs.
        ::_exit(1);
    }
}
} // namespace

void InstallStopSignals(StopRequest request, unsigned stuckMs)
{
    s_Request = request;
    s_StuckMs = stuckMs;
    // Without this, a signal before the first step would measure its quiet time from 0 and could
    // look like a stuck thread.
    NoteMainThreadStep();
    if (s_Pipe[0] != -1)
        return;
    if (::pipe2(s_Pipe, O_CLOEXEC) != 0)
    {
        DebugTrace("Arrêt : les signaux d'arrêt ne peuvent être suivis (pipe)");
        // Back to -1, so that a later call tries again.
        s_Pipe[0] = s_Pipe[1] = -1;
        return;
    }
    // The pipe and its reader come before the handlers, which write to it.
    std::thread(Watch).detach();
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void NoteMainThreadStep()
{
    s_LastStep.store(NowMs(), std::memory_order_relaxed);
}

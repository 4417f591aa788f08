/*
 * Exercises the host layer's Win32-style threads, events, semaphores and waits, its null and real
 * multimedia timers, and its file version queries. The thread and timer tests pass the address of
 * a local state struct through the callback's untyped parameter; the callback casts it back and
 * reports through atomics, locks or events. Such a struct has to outlive the threads that use it,
 * so these tests wait for an end signal or a finished kill before they return. Hooks hold a thread
 * at a chosen point, which makes a race happen on each run instead of by luck.
 */
#include "host/FileVersion.h"
#include "host/Threads.h"
#include "host/Timers.null.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// State for two workers and the test. The counter is a plain int guarded by lock alone; the test
// reads it without the lock only after both threads have ended.
struct Shared
{
    CRITICAL_SECTION lock;
    HANDLE go = nullptr;
    int counter = 0;
    std::atomic<DWORD> id{0}; // both workers store theirs
};

// Parks on go before touching the counter, so a worker cannot end until the test sets that event.
DWORD Worker(void* parameter)
{
    auto* s = static_cast<Shared*>(parameter);
    s->id = GetCurrentThreadId();
    WaitForSingleObject(s->go, INFINITE);
    for (int i = 0; i < 1000; ++i)
    {
        EnterCriticalSection(&s->lock);
        // The owner must get in again without blocking, and the lock stays held until the second
        // Leave. With one Leave missing, the other worker would wait for ever.
        EnterCriticalSection(&s->lock); // recursive
        ++s->counter;
        LeaveCriticalSection(&s->lock);
        LeaveCriticalSection(&s->lock);
    }
    return 0;
}

TEST(HostThreads, ThreadsEventsAndRecursiveLocks)
{
    Shared s;
    InitializeCriticalSection(&s.lock);
    // Manual reset and initially unset: a single SetEvent has to free both workers, where an
    // automatic event would let only one through.
    s.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(s.go, nullptr);
    HANDLE a = CreateThread(nullptr, 0, &Worker, &s, 0, nullptr);
    HANDLE b = CreateThread(nullptr, 0, &Worker, &s, 0, nullptr);
    ASSERT_NE(a, nullptr);
    // A time-out of 0 only polls. The worker is still parked on go, or has not got that far, so
    // this holds whatever the scheduling.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(s.go));
    EXPECT_EQ(WaitForSingleObject(a, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0); // an ended thread stays signalled
    // Two workers times 1000 rounds. A lock that failed to exclude could lose increments and leave
    // less.
    EXPECT_EQ(s.counter, 2000);
    EXPECT_NE(s.id.load(), GetCurrentThreadId());
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_TRUE(CloseHandle(b));
    EXPECT_TRUE(CloseHandle(s.go));
    DeleteCriticalSection(&s.lock);
}

TEST(HostThreads, AutomaticEventsClearOnWakeAndStaleHandlesAreRefused)
{
    // Automatic and set from the start: the first wait uses up the signal, so the second finds
    // nothing.
    HANDLE e = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    SetEvent(e);
    ResetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(e));
    // The variable keeps its old value after the close, so these calls present a handle that once
    // was good and must be refused.
    EXPECT_FALSE(CloseHandle(e));
    EXPECT_FALSE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x1234567), 0), WAIT_FAILED);
    EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "named"), nullptr);
}

// The wait hook runs once, with the handle, on a wait without time-out that
// is about to block, and may make the object ready; waits that do not block
// (a ready object, a time-out of 0) and finite waits never run it.
TEST(HostThreads, TheWaitHookSeesAWaitAboutToBlock)
{
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<HANDLE> seen;
    CThreadWaitHooks hooks;
    // Setting the event here is what ends the wait without time-out below; nothing else in the
    // test would.
    hooks.blocking = [&](HANDLE h)
    {
        seen.push_back(h);
        SetEvent(h);
    };
    CThreadWaitHooks* const previous = SetThreadWaitHooks(&hooks);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(e, 1), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
    // The event is manual, so the hook's SetEvent still stands after the previous wait.
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0); // ready: no hook
    EXPECT_EQ(SetThreadWaitHooks(previous), &hooks);
    // Four waits, one entry: only the third had no time-out and found the event unset.
    EXPECT_EQ(seen, std::vector<HANDLE>{e});
    EXPECT_TRUE(CloseHandle(e));
}

TEST(HostThreads, SemaphoresCountWithinTheirMaximum)
{
    // Refused in turn: a name, a start of 3 above the maximum of 2, a negative start, and a
    // maximum of 0.
    EXPECT_EQ(CreateSemaphoreA(nullptr, 1, 2, "named"), nullptr);
    EXPECT_EQ(CreateSemaphoreA(nullptr, 3, 2, nullptr), nullptr);
    EXPECT_EQ(CreateSemaphoreA(nullptr, -1, 2, nullptr), nullptr);
    EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 0, nullptr), nullptr);
    HANDLE s = CreateSemaphoreA(nullptr, 1, 2, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0); // takes the one count
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    // Starts at a value the call would not report, so the 0 checked below must have been written
    // by the release.
    LONG previous = -1;
    // The count was used up, so 0 + 2 just reaches the maximum of 2; one more would make 3 and is
    // refused whole. The two successful waits and the time-out further down confirm that the count
    // stayed at 2.
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous)); // past the maximum: nothing added
    EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Handles are checked for their kind as well: an event cannot be released, nor a semaphore
    // set.
    EXPECT_FALSE(ReleaseSemaphore(e, 1, nullptr));
    EXPECT_FALSE(SetEvent(s));
    EXPECT_TRUE(CloseHandle(s));
    EXPECT_TRUE(CloseHandle(e));
    EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
}

// Releases the semaphore before returning, an order the test's wait on both handles relies on. The
// handle array lives on the test's stack, so the test must see this thread end before it returns.
DWORD ReleaseLater(void* parameter)
{
    auto* handles = static_cast<HANDLE*>(parameter);
    WaitForSingleObject(handles[0], INFINITE); // the go event
    ReleaseSemaphore(handles[1], 1, nullptr);
    return 42;
}

TEST(HostThreads, WaitForAnyTakesTheFirstReadyAndWakesOnAChange)
{
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE both[] = {manual, automatic};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT); // the automatic one was taken
    SetEvent(manual);
    SetEvent(automatic);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0); // the first in order
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0); // a manual one stays set
    // Waiting for all the handles at once is refused, even with both events set.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_FAILED);
    // Still set, since the waits above took the manual event. Left set, it would answer as index 0
    // in the later wait that is meant for the thread's end.
    ResetEvent(automatic);
    HANDLE stale[] = {manual, reinterpret_cast<HANDLE>(0x1230)};
    // The manual event is set and comes first, yet one unknown handle fails the whole wait.
    EXPECT_EQ(WaitForMultipleObjects(2, stale, FALSE, 0), WAIT_FAILED);

    // A semaphore released by a thread wakes a wait without time-out; the
    // thread's end wakes another, and its result is then its exit code.
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    HANDLE handles[] = {go, semaphore};
    HANDLE thread = CreateThread(nullptr, 0, &ReleaseLater, handles, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    DWORD code = 0;
    // The thread cannot pass go yet, so it is sure to be running here.
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    SetEvent(go);
    HANDLE semaphoreOrThread[] = {semaphore, thread};
    // Index 0 even if the thread has already ended: its release came before its end, and the
    // lowest ready index wins.
    EXPECT_EQ(WaitForMultipleObjects(2, semaphoreOrThread, FALSE, INFINITE), WAIT_OBJECT_0);
    HANDLE threadOnly[] = {automatic, thread};
    EXPECT_EQ(WaitForMultipleObjects(2, threadOnly, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_FALSE(GetExitCodeThread(go, &code));
    for (HANDLE h : {manual, automatic, go, semaphore, thread})
        EXPECT_TRUE(CloseHandle(h));
}

struct TimerLog
{
    std::vector<DWORD> at;
    CNullTimers* timers = nullptr;
    // The number of calls after which Record kills the timer. 0 means no kill, because the size is
    // compared after a push and is then at least 1.
    UINT killAt = 0;
};

// Logs the timers' clock at the moment of the call, which shows whether a tick ran at its own due
// time or only at the end of an advance.
void Record(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* log = reinterpret_cast<TimerLog*>(user);
    log->at.push_back(log->timers->now);
    if (log->at.size() == log->killAt)
        timeKillEvent(id); // a kill from inside the callback
}

TEST(HostTimers, NullTimersFireAsTheClockMovesAndMayBeKilledFromTheirCallback)
{
    CScopedNullHost host;
    CScopedNullTimers scoped;
    scoped.timers.clock = &host.system;
    TimerLog log;
    log.timers = &scoped.timers;
    log.killAt = 3;
    const UINT id = timeSetEvent(5, 0, &Record, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    TimerLog once;
    once.timers = &scoped.timers;
    ASSERT_NE(timeSetEvent(7, 0, &Record, reinterpret_cast<DWORD_PTR>(&once), TIME_ONESHOT), 0u);
    // One advance passes several due times, and each callback must see its own. The periodic timer
    // runs at 5, 10 and 15 and is then killed, so 20, 25 and 30 do not come; the other runs once,
    // at 7.
    scoped.timers.Advance(30);
    EXPECT_EQ(log.at, (std::vector<DWORD>{5, 10, 15}));
    EXPECT_EQ(once.at, (std::vector<DWORD>{7}));
    EXPECT_EQ(timeGetTime(), 30u);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
    // The periodic timer went by its kill, the single one by having fired.
    EXPECT_EQ(scoped.timers.Count(), 0u);
}

struct RealTimerState
{
    std::mutex lock;
    std::condition_variable changed;
    int calls = 0;
    std::atomic<bool> inside{false};
};

// Raises inside before asking for the lock, so the flag also covers a callback that is still
// waiting for it.
void Count(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* s = reinterpret_cast<RealTimerState*>(user);
    s->inside = true;
    std::lock_guard guard(s->lock);
    ++s->calls;
    s->changed.notify_all();
    s->inside = false;
}

TEST(HostTimers, RealKillReturnsAfterARunningCallback)
{
    RealTimerState s;
    const UINT id = timeSetEvent(1, 0, &Count, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    {
        // The block gives the lock back before the kill. Held across it, a callback blocked on the
        // lock in Count and a kill waiting for that callback would stop each other.
        std::unique_lock guard(s.lock);
        ASSERT_TRUE(s.changed.wait_for(guard, std::chrono::seconds(5), [&] { return s.calls >= 3; }));
    }
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_FALSE(s.inside);
    std::lock_guard guard(s.lock);
    const int calls = s.calls;
    EXPECT_GE(calls, 3);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
}

// A timer whose first tick kills it, while the thread that set it is held
// (past several periods) between starting the timer's thread and returning.
struct SelfKill
{
    HANDLE killed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> calls{0};
    // Starts at a value other than TIMERR_NOERROR, so a kill that never ran cannot pass for one
    // that succeeded.
    std::atomic<UINT> result{~0u};
    ~SelfKill()
    {
        CloseHandle(killed);
        CloseHandle(ended);
    }
};

// Kills by the id passed in, since the creator has not yet returned from timeSetEvent. Later ticks
// would still be counted, which is how the test would notice them.
void KillOnFirstTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* s = reinterpret_cast<SelfKill*>(user);
    if (++s->calls == 1)
    {
        s->result = timeKillEvent(id);
        SetEvent(s->killed);
    }
}

class HostTimerSelfKillTest : public ::testing::TestWithParam<UINT>
{
};

TEST_P(HostTimerSelfKillTest, AKillOnTheFirstTickReturnsWhileTheCreatorIsHeld)
{
    SelfKill s;
    bool heldUntilKilled = false;
    UINT startedId = 0;
    CRealTimerHooks hooks;
    // Runs inside timeSetEvent and keeps the creator there until the callback's kill has returned.
    // If the kill needed the creator to go on first, the wait would run out after 20 seconds and
    // leave the flag false.
    hooks.started = [&](UINT id)
    {
        startedId = id;
        heldUntilKilled = WaitForSingleObject(s.killed, 20000) == WAIT_OBJECT_0;
    };
    hooks.ended = [&](UINT) { SetEvent(s.ended); };
    CRealTimerHooks* previous = SetRealTimerHooks(&hooks);
    const UINT id = timeSetEvent(1, 0, &KillOnFirstTick, reinterpret_cast<DWORD_PTR>(&s), GetParam());
    // The wait for ended comes after this, and still counts on hooks.ended being run for the
    // timer, so hooks must stay alive until then.
    SetRealTimerHooks(previous);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(startedId, id);
    EXPECT_TRUE(heldUntilKilled);
    EXPECT_EQ(s.result, TIMERR_NOERROR);
    // The thread ends after the callback that killed it: no tick comes after.
    ASSERT_EQ(WaitForSingleObject(s.ended, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(s.calls, 1);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostTimerSelfKillTest, ::testing::Values(TIME_PERIODIC, TIME_ONESHOT),
                         [](const ::testing::TestParamInfo<UINT>& info)
                         { return std::string(info.param == TIME_PERIODIC ? "Periodic" : "OneShot"); });

// A timer whose callback is held, killed from elsewhere while it runs: from
// the callback of another timer or from a plain thread. Only a kill from
// inside the timer's own callback goes on at once; these wait for the held
// callback to return. The kill's hook lets the callback go once the kill has
// seen it running, so the crossing is made every run.
struct HeldTimer
{
    HANDLE inside = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE killed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> calls{0};
    std::atomic<bool> returned{false}; // the held callback has returned
    std::atomic<UINT> target{0};       // the held timer, for the killer's callback
    std::atomic<UINT> result{~0u};
    std::atomic<bool> returnedBeforeKill{false};
    std::mutex lock;
    std::condition_variable changed;
    std::vector<UINT> ended;
    ~HeldTimer()
    {
        CloseHandle(inside);
        CloseHandle(release);
        CloseHandle(killed);
    }
    // Reads returned only after the kill has come back, so it records whether the kill waited. The
    // event is set last, because the test reads both results once it fires.
    void Kill()
    {
        result = timeKillEvent(target);
        returnedBeforeKill = returned.load();
        SetEvent(killed);
    }
};

// Holds only the first call; a further tick would just raise the count, which the test expects to
// stay at 1.
void HoldFirstCall(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* s = reinterpret_cast<HeldTimer*>(user);
    if (++s->calls != 1)
        return;
    SetEvent(s->inside);
    WaitForSingleObject(s->release, 20000);
    s->returned = true;
}

void KillTheHeldTimer(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    reinterpret_cast<HeldTimer*>(user)->Kill();
}

enum class EKiller
{
    AnotherTimersCallback,
    APlainThread,
};

const char* KillerName(EKiller killer)
{
    return killer == EKiller::AnotherTimersCallback ? "AnotherTimersCallback" : "APlainThread";
}

void PrintTo(EKiller killer, std::ostream* os)
{
    *os << KillerName(killer);
}

class HostTimerHeldKillTest : public ::testing::TestWithParam<EKiller>
{
};

TEST_P(HostTimerHeldKillTest, AKillFromOutsideTheCallbackWaitsForItToReturn)
{
    HeldTimer s;
    std::vector<UINT> waitedFor;
    CRealTimerHooks hooks;
    // Lets the held callback go only once the kill has begun to wait. A kill that did not wait
    // would leave waitedFor empty.
    hooks.waiting = [&](UINT id)
    {
        waitedFor.push_back(id); // only the killing thread is here
        SetEvent(s.release);
    };
    hooks.ended = [&](UINT id)
    {
        std::lock_guard guard(s.lock);
        s.ended.push_back(id);
        s.changed.notify_all();
    };
    CRealTimerHooks* previous = SetRealTimerHooks(&hooks);
    const UINT held = timeSetEvent(1, 0, &HoldFirstCall, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC);
    ASSERT_NE(held, 0u);
    // Must be stored before a killer starts, as Kill reads the id from here.
    s.target = held;
    ASSERT_EQ(WaitForSingleObject(s.inside, 20000), WAIT_OBJECT_0);
    // Timer threads whose end must be seen before s and hooks go out of scope: the held one, plus
    // the killer when that is a timer too. A plain thread does not count, being joined on the
    // spot.
    std::size_t threads = 1;
    if (GetParam() == EKiller::AnotherTimersCallback)
    {
        ASSERT_NE(timeSetEvent(1, 0, &KillTheHeldTimer, reinterpret_cast<DWORD_PTR>(&s), TIME_ONESHOT), 0u);
        ++threads;
    }
    else
        std::thread([&] { s.Kill(); }).join();
    SetRealTimerHooks(previous);
    ASSERT_EQ(WaitForSingleObject(s.killed, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(s.result, TIMERR_NOERROR);
    EXPECT_EQ(waitedFor, std::vector<UINT>{held});
    EXPECT_TRUE(s.returnedBeforeKill);
    {
        std::unique_lock guard(s.lock);
        ASSERT_TRUE(
            s.changed.wait_for(guard, std::chrono::seconds(20), [&] { return s.ended.size() == threads; }));
    }
    EXPECT_EQ(s.calls, 1);
    EXPECT_EQ(timeKillEvent(held), TIMERR_NOCANDO);
}

INSTANTIATE_TEST_SUITE_P(Killers, HostTimerHeldKillTest,
                         ::testing::Values(EKiller::AnotherTimersCallback, EKiller::APlainThread),
                         [](const ::testing::TestParamInfo<EKiller>& info)
                         { return std::string(KillerName(info.param)); });

// A thread that signals and waits for an event while the program ends. The
// handler registered before the first event runs after every static built
// since (the handle table among them) has been destroyed: it lets the thread
// go and waits for it, so the thread's calls fall after that destruction on
// every run.
struct ExitCrossing
{
    std::mutex lock;
    std::condition_variable changed;
    bool go = false, done = false;
};

ExitCrossing* s_Crossing = nullptr; // never freed: used at exit

// The timed wait gives up the lock while it sleeps, so the signaller can take it, see go and later
// set done.
void ReleaseTheSignallerAtExit()
{
    std::unique_lock guard(s_Crossing->lock);
    s_Crossing->go = true;
    s_Crossing->changed.notify_all();
    if (!s_Crossing->changed.wait_for(guard, std::chrono::seconds(20), [] { return s_Crossing->done; }))
        std::_Exit(5);
}

[[noreturn]] void ExitWhileAThreadSignals()
{
    s_Crossing = new ExitCrossing;
    std::atexit(&ReleaseTheSignallerAtExit);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0, nullptr);
    // The exit codes tell the failures apart: 3 for the setup, 4 for a refused call in the thread,
    // 5 for a thread that did not finish in time.
    if (!event || !thread)
        std::_Exit(3);
    std::thread(
        [event, thread]
        {
            {
                std::unique_lock guard(s_Crossing->lock);
                s_Crossing->changed.wait(guard, [] { return s_Crossing->go; });
            }
            const bool signalled = SetEvent(event) == TRUE;
            HANDLE both[] = {thread, event};
            // Either handle may answer, as the thread may have ended and the event is set; only a
            // failed wait counts against it.
            const DWORD woken = WaitForMultipleObjects(2, both, FALSE, INFINITE);
            const bool closed = CloseHandle(event) == TRUE && CloseHandle(thread) == TRUE;
            if (!signalled || woken == WAIT_FAILED || !closed)
                std::_Exit(4);
            std::lock_guard guard(s_Crossing->lock);
            s_Crossing->done = true;
            s_Crossing->changed.notify_all();
        })
        .detach();
    std::exit(0); // as main returns
}

TEST(HostThreadsDeathTest, ADetachedThreadUsingEventsAsTheProgramEndsEndsCleanly)
{
    // A fresh process: nothing of the host's threads is built before the
    // child's handler.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhileAThreadSignals(), ::testing::ExitedWithCode(0), "");
}

TEST(HostFileVersion, DirectSoundReportsItsVersionAndTestsMayChangeIt)
{
    DWORD handle = 1;
    const DWORD size = GetFileVersionInfoSizeA("DSOUND.DLL", &handle);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA("dsound.dll", handle, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    u16 pair[2];
    std::memcpy(pair, value, 4);
    char query[64];
    // The text is filed under the two words as four hex digits each: 0x12 and 0xab would give
    // 001200ab.
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%4.4x%4.4x\\FileVersion", pair[0], pair[1]);
    ASSERT_TRUE(VerQueryValueA(block.data(), query, &value, &length));
    EXPECT_STREQ(static_cast<char*>(value), "4.09.00.0904");
    EXPECT_EQ(GetFileVersionInfoSizeA("nothing.dll", &handle), 0u);

    SetHostFileVersion("dsound.dll", "4.04", EHostVersionFault::NoText);
    // Refilling the block may move its storage, so value must be looked up again before it is
    // used.
    block.assign(GetFileVersionInfoSizeA("dsound.dll", &handle), '\0');
    ASSERT_TRUE(GetFileVersionInfoA("dsound.dll", handle, static_cast<DWORD>(block.size()), block.data()));
    EXPECT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    // With NoText the translation is still found, but the version text under the same query is
    // not.
    EXPECT_FALSE(VerQueryValueA(block.data(), query, &value, &length));
    ResetHostFileVersions();
}
} // namespace

#pragma once
// Timers for tests: nothing fires until the test moves the clock with
// Advance, which steps the time one millisecond at a time (and the null
// system's clock with it, when one is given) and runs every callback due, on
// the test's own thread, in the order they fall due.
#include "host/System.null.h"
#include "host/Timers.h"

#include <functional>
#include <map>
#include <mutex>

class CNullTimers : public CHostTimers
{
public:
    // The clock that Advance moves with the timers (none: only their own time).
    CNullHostSystem* clock = nullptr;
    DWORD now = 0; // the timers' own milliseconds
    int fired = 0;

    UINT SetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) override;
    UINT KillEvent(UINT id) override;
    // Moves one millisecond and fires what falls due.
    void Step();
    void Advance(DWORD milliseconds);
    std::size_t Count() const;

private:
    struct Timer
    {
        UINT delay = 0;
        DWORD due = 0;
        LPTIMECALLBACK callback = nullptr;
        DWORD_PTR user = 0;
        bool periodic = false;
    };
    mutable std::recursive_mutex m_Lock;
    std::map<UINT, Timer> m_Timers;
    UINT m_Next = 1;
};

class CScopedNullTimers
{
public:
    CScopedNullTimers() : m_Previous(SetHostTimers(&timers)) {}
    ~CScopedNullTimers() { SetHostTimers(m_Previous); }
    CScopedNullTimers(const CScopedNullTimers&) = delete;
    CScopedNullTimers& operator=(const CScopedNullTimers&) = delete;
    CNullTimers timers;

private:
    CHostTimers* m_Previous;
};

// Watches on the real timers' threads, for tests that must hold a thread at a
// given point. They apply to the timers set while they are installed, and
// must outlive those timers' threads.
struct CRealTimerHooks
{
    // On the creating thread, once the timer's thread has started and before
    // SetEvent returns.
    std::function<void(UINT id)> started;
    // On the timer's thread, as the last thing it does.
    std::function<void(UINT id)> ended;
    // On a thread that kills the timer while its callback runs, before it
    // waits for the callback to return (never for a kill from inside that
    // callback, which does not wait).
    std::function<void(UINT id)> waiting;
};

// Installs `hooks` (null: none, the program's case); returns the previous.
CRealTimerHooks* SetRealTimerHooks(CRealTimerHooks* hooks);

#pragma once
// Multimedia timers: timeSetEvent and timeKillEvent. The real form runs each
// timer on a thread of its own, paced by the host's steady clock; the null
// form (host/Timers.null.h) fires timers only when a test moves its clock.
//
// A callback may kill its own timer (or another), from its first tick on,
// however late the call that set the timer returns; a kill from anywhere else
// returns only once a callback that is running has returned, so that what
// the callback uses may be freed after the kill.
#include "host/Threads.h"

constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIMERR_NOERROR = 0;
constexpr UINT TIMERR_NOCANDO = 97;

using LPTIMECALLBACK = void (*)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                                DWORD_PTR reserved2);

class CHostTimers
{
public:
    virtual ~CHostTimers() = default;
    // 0 when the timer cannot be made.
    virtual UINT SetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) = 0;
    virtual UINT KillEvent(UINT id) = 0;
};

// Installs `timers` (null restores the real ones); returns the previous ones.
CHostTimers* SetHostTimers(CHostTimers* timers);
CHostTimers& GetHostTimers();

UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
UINT timeKillEvent(UINT id);
// The timer resolution requests: accepted and without effect here (the host's
// timers keep their own pace). TIMERR_NOERROR.
UINT timeBeginPeriod(UINT period);
UINT timeEndPeriod(UINT period);

/*
 * Routes the timeSetEvent and timeKillEvent calls to the installed CHostTimers, or to a real one
 * built on first use. The real form keeps a table from id to shared state and gives each timer a
 * detached thread, which sleeps on a condition variable until the due time or a kill. Table and
 * timer state have separate locks, and the timer's thread holds neither while its callback runs.
 * The null form instead fires callbacks from Step, on the caller's thread and under its own
 * recursive lock.
 */
#include "host/Timers.h"
#include "host/Timers.null.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

namespace
{
std::atomic<CRealTimerHooks*> g_RealHooks{nullptr};

// One thread per timer. The state is shared with the thread so that a kill
// from inside the callback can leave the thread to end by itself.
struct CRealTimer
{
    std::mutex lock;
    std::condition_variable changed;
    bool killed = false;
    bool running = false; // a callback is in progress
    CRealTimerHooks* hooks = nullptr; // those installed when it was set
};

// The timer whose thread this is, set by that thread itself before its first
// callback: a kill from inside the callback is told by it alone, never by
// what the creating thread has or has not stored yet.
thread_local const CRealTimer* t_OwnTimer = nullptr;

class CRealTimers final : public CHostTimers
{
public:
    UINT SetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) override
    {
        if (!callback)
            return 0;
        CRealTimerHooks* hooks = g_RealHooks.load();
        auto timer = std::make_shared<CRealTimer>();
        timer->hooks = hooks; // before any other thread can find the timer
        UINT id = 0;
        {
            // The timer enters the table before its thread starts, so even a first callback can
            // kill its own id.
            std::lock_guard guard(m_Lock);
            id = m_Next++;
            // 0 tells the caller that no timer was made, so the counter skips it when it wraps.
            if (m_Next == 0)
                m_Next = 1;
            m_Timers[id] = timer;
        }
        const bool periodic = (flags & TIME_PERIODIC) != 0;
        try
        {
            // The captured shared pointer keeps the state alive after a kill has dropped the
            // table's own.
            std::thread worker([this, timer, id, delay, callback, user, periodic, hooks] {
                t_OwnTimer = timer.get();
                using Clock = std::chrono::steady_clock;
                auto due = Clock::now() + std::chrono::milliseconds(delay);
                std::unique_lock guard(timer->lock);
                for (;;)
                {
                    // True means killed, even when the due time has passed as well; false means
                    // the tick is due.
                    if (timer->changed.wait_until(guard, due, [&] { return timer->killed; }))
                        break;
                    timer->running = true;
                    // The callback may kill its own timer, and KillEvent takes this same lock.
                    guard.unlock();
                    callback(id, 0, user, 0, 0);
                    guard.lock();
                    timer->running = false;
                    timer->changed.notify_all();
                    if (!periodic || timer->killed)
                        break;
                    // Counts from the last due time, so small delays don't add up: with a delay of
                    // 10, a tick due at 100 that ends at 104 is followed by one at 110, but one
                    // that ends at 125 is followed at once.
                    due += std::chrono::milliseconds(delay ? delay : 1);
                    const auto now = Clock::now();
                    if (due < now)
                        due = now; // late: no burst of catch-up calls
                }
                guard.unlock();
                if (!periodic)
                {
                    // A periodic timer leaves the loop only when killed, and the kill has already
                    // removed its entry.
                    std::lock_guard tableGuard(m_Lock);
                    m_Timers.erase(id);
                }
                if (hooks && hooks->ended)
                    hooks->ended(id);
            });
            worker.detach();
            if (hooks && hooks->started)
                hooks->started(id);
        }
        catch (const std::system_error&)
        {
            std::lock_guard guard(m_Lock);
            m_Timers.erase(id);
            return 0;
        }
        return id;
    }

    UINT KillEvent(UINT id) override
    {
        std::shared_ptr<CRealTimer> timer;
        {
            std::lock_guard guard(m_Lock);
            auto found = m_Timers.find(id);
            if (found == m_Timers.end())
                return TIMERR_NOCANDO;
            timer = found->second;
            // Removed under the table's lock, so of two kills of one id only the first finds it.
            m_Timers.erase(found);
        }
        std::unique_lock guard(timer->lock);
        timer->killed = true;
        timer->changed.notify_all();
        // The timer's own thread must not wait here: only it can clear `running`, once the
        // callback returns.
        if (t_OwnTimer != timer.get())
        {
            if (CRealTimerHooks* hooks = timer->hooks; hooks && hooks->waiting && timer->running)
            {
                guard.unlock(); // the hook may let the callback return
                hooks->waiting(id);
                guard.lock();
            }
            timer->changed.wait(guard, [&] { return !timer->running; });
        }
        return TIMERR_NOERROR;
    }

private:
    std::mutex m_Lock;
    std::map<UINT, std::shared_ptr<CRealTimer>> m_Timers;
    UINT m_Next = 1;
};

CHostTimers* s_Timers = nullptr;

CHostTimers& RealTimers()
{
    static CRealTimers* timers = new CRealTimers; // outlives every detached timer thread
    return *timers;
}
} // namespace

CHostTimers& GetHostTimers()
{
    return s_Timers ? *s_Timers : RealTimers();
}

CRealTimerHooks* SetRealTimerHooks(CRealTimerHooks* hooks)
{
    return g_RealHooks.exchange(hooks);
}

CHostTimers* SetHostTimers(CHostTimers* timers)
{
    // With nothing installed this is the real timers' address, not null; passing it back later
    // restores them just the same.
    CHostTimers* previous = &GetHostTimers();
    s_Timers = timers;
    return previous;
}

UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags)
{
    return GetHostTimers().SetEvent(delay, resolution, callback, user, flags);
}

UINT timeKillEvent(UINT id)
{
    return GetHostTimers().KillEvent(id);
}

UINT timeBeginPeriod(UINT)
{
    return TIMERR_NOERROR;
}

UINT timeEndPeriod(UINT)
{
    return TIMERR_NOERROR;
}

UINT CNullTimers::SetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags)
{
    if (!callback)
        return 0;
    std::lock_guard guard(m_Lock);
    const UINT id = m_Next++;
    // Due at least one millisecond ahead: a delay of 0 set at 5 fires at 6.
    m_Timers[id] = Timer{delay, now + (delay ? delay : 1), callback, user, (flags & TIME_PERIODIC) != 0};
    return id;
}

UINT CNullTimers::KillEvent(UINT id)
{
    std::lock_guard guard(m_Lock);
    return m_Timers.erase(id) ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

void CNullTimers::Step()
{
    std::unique_lock guard(m_Lock);
    ++now;
    if (clock)
        ++clock->milliseconds;
    // Callbacks may kill or add timers: look each one up again.
    std::vector<UINT> due;
    // The signed difference survives the clock's wrap: now 2 and due 0xFFFFFFFE give 4, which is
    // due. Timers due together fire in id order.
    for (auto& [id, timer] : m_Timers)
        if (static_cast<i32>(now - timer.due) >= 0)
            due.push_back(id);
    for (UINT id : due)
    {
        auto found = m_Timers.find(id);
        if (found == m_Timers.end())
            continue;
        // Copied, and the entry moved on or erased before the call, since the callback may erase
        // it or kill its own timer for good.
        Timer timer = found->second;
        if (timer.periodic)
            found->second.due = now + (timer.delay ? timer.delay : 1);
        else
            m_Timers.erase(found);
        ++fired;
        timer.callback(id, 0, timer.user, 0, 0);
    }
}

void CNullTimers::Advance(DWORD milliseconds)
{
    // Single steps let a periodic timer fire repeatedly: a delay of 2 set at 0 fires three times
    // in Advance(6).
    for (DWORD i = 0; i < milliseconds; ++i)
        Step();
}

std::size_t CNullTimers::Count() const
{
    std::lock_guard guard(m_Lock);
    return m_Timers.size();
}

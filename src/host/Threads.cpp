#include "host/Threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
enum class WaitableKind
{
    Event,
    Semaphore,
    Thread,
};

// An event, a semaphore or the end of a thread: all are waited for the same
// way.
struct CWaitable
{
    std::mutex lock;
    std::condition_variable changed;
    WaitableKind kind = WaitableKind::Event;
    bool signalled = false; // events and threads
    bool manualReset = true;
    LONG count = 0, maximum = 0; // semaphores
    DWORD exitCode = STILL_ACTIVE;

    // Under `lock`.
    bool Ready() const { return kind == WaitableKind::Semaphore ? count > 0 : signalled; }
    // Under `lock`, once Ready: what a successful wait takes.
    void Take()
    {
        if (kind == WaitableKind::Semaphore)
            --count;
        else if (kind == WaitableKind::Event && !manualReset)
            signalled = false;
    }
};

// Waits for several objects sleep on this one condition; every change that
// can make an object ready notifies it after leaving the object's own lock,
// and a waiter looks at the objects while holding `lock`, so no change falls
// between its look and its sleep.
struct CMultipleWait
{
    std::mutex lock;
    std::condition_variable changed;
};

// Never destroyed, as the handle table: threads that outlive main (detached
// timer, service and output threads) and the destructors of statics built
// before the first event still signal, wait and close at exit.
CMultipleWait& MultipleWait()
{
    static auto* wait = new CMultipleWait;
    return *wait;
}

void NotifyMultipleWaiters()
{
    CMultipleWait& wait = MultipleWait();
    std::lock_guard guard(wait.lock);
    wait.changed.notify_all();
}

struct CHandleTable
{
    std::mutex lock;
    std::map<std::uintptr_t, std::shared_ptr<CWaitable>> objects;
    std::uintptr_t next = 1;

    HANDLE Add(std::shared_ptr<CWaitable> object)
    {
        std::lock_guard guard(lock);
        const std::uintptr_t id = next++;
        objects.emplace(id, std::move(object));
        // Handle values are table keys: 16 apart so that they never read as a
        // small pointer offset of one another.
        return reinterpret_cast<HANDLE>(id << 4);
    }
    std::shared_ptr<CWaitable> Find(HANDLE handle)
    {
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        if ((value & 0xF) != 0)
            return nullptr;
        std::lock_guard guard(lock);
        auto found = objects.find(value >> 4);
        return found == objects.end() ? nullptr : found->second;
    }
    bool Remove(HANDLE handle)
    {
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        if ((value & 0xF) != 0)
            return false;
        std::lock_guard guard(lock);
        return objects.erase(value >> 4) == 1;
    }
};

CHandleTable& Handles()
{
    static auto* table = new CHandleTable; // never destroyed: see MultipleWait
    return *table;
}

std::atomic<DWORD> s_NextThreadId{1};
std::atomic<CThreadWaitHooks*> g_WaitHooks{nullptr};
thread_local DWORD t_ThreadId = 0;
} // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section)
{
    if (section)
        section->lock = new std::recursive_mutex;
}

void DeleteCriticalSection(CRITICAL_SECTION* section)
{
    if (!section)
        return;
    delete static_cast<std::recursive_mutex*>(section->lock);
    section->lock = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section)
{
    if (section && section->lock)
        static_cast<std::recursive_mutex*>(section->lock)->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section)
{
    if (section && section->lock)
        static_cast<std::recursive_mutex*>(section->lock)->unlock();
}

HANDLE CreateThread(void*, std::size_t, LPTHREAD_START_ROUTINE start, void* parameter, DWORD, DWORD* threadId)
{
    if (!start)
        return nullptr;
    auto done = std::make_shared<CWaitable>();
    done->kind = WaitableKind::Thread;
    const DWORD id = s_NextThreadId++;
    if (threadId)
        *threadId = id;
    HANDLE handle = Handles().Add(done);
    try
    {
        std::thread([done, start, parameter, id] {
            t_ThreadId = id;
            const DWORD code = start(parameter);
            {
                std::lock_guard guard(done->lock);
                done->exitCode = code;
                done->signalled = true;
                done->changed.notify_all();
            }
            NotifyMultipleWaiters();
        }).detach();
    }
    catch (const std::system_error&)
    {
        Handles().Remove(handle);
        return nullptr;
    }
    return handle;
}

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char* name)
{
    if (name)
        return nullptr; // named events are not offered
    auto event = std::make_shared<CWaitable>();
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    return Handles().Add(event);
}

BOOL SetEvent(HANDLE handle)
{
    auto event = Handles().Find(handle);
    if (!event || event->kind != WaitableKind::Event)
        return FALSE;
    {
        std::lock_guard guard(event->lock);
        event->signalled = true;
        if (event->manualReset)
            event->changed.notify_all();
        else
            event->changed.notify_one();
    }
    NotifyMultipleWaiters();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    auto event = Handles().Find(handle);
    if (!event || event->kind != WaitableKind::Event)
        return FALSE;
    std::lock_guard guard(event->lock);
    event->signalled = false;
    return TRUE;
}

HANDLE CreateSemaphoreA(void*, LONG initialCount, LONG maximumCount, const char* name)
{
    if (name || maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount)
        return nullptr;
    auto semaphore = std::make_shared<CWaitable>();
    semaphore->kind = WaitableKind::Semaphore;
    semaphore->count = initialCount;
    semaphore->maximum = maximumCount;
    return Handles().Add(semaphore);
}

BOOL ReleaseSemaphore(HANDLE handle, LONG count, LONG* previous)
{
    auto semaphore = Handles().Find(handle);
    if (!semaphore || semaphore->kind != WaitableKind::Semaphore || count <= 0)
        return FALSE;
    {
        std::lock_guard guard(semaphore->lock);
        if (count > semaphore->maximum - semaphore->count)
            return FALSE;
        if (previous)
            *previous = semaphore->count;
        semaphore->count += count;
        semaphore->changed.notify_all();
    }
    NotifyMultipleWaiters();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto object = Handles().Find(handle);
    if (!object)
        return WAIT_FAILED;
    std::unique_lock guard(object->lock);
    auto ready = [&] { return object->Ready(); };
    // A zero time-out only looks: a wait with a deadline already passed
    // still sleeps out the kernel's timer slack (about 60 us here), which
    // every poll of an event ("is the player closing?") would pay.
    if (milliseconds == 0 && !ready())
        return WAIT_TIMEOUT;
    if (milliseconds == INFINITE)
    {
        if (CThreadWaitHooks* hooks = g_WaitHooks.load(); hooks && hooks->blocking && !ready())
        {
            guard.unlock(); // the hook may make the object ready
            hooks->blocking(handle);
            guard.lock();
        }
        object->changed.wait(guard, ready);
    }
    else if (!object->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), ready))
        return WAIT_TIMEOUT;
    object->Take();
    return WAIT_OBJECT_0;
}

CThreadWaitHooks* SetThreadWaitHooks(CThreadWaitHooks* hooks)
{
    return g_WaitHooks.exchange(hooks);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles || waitAll)
        return WAIT_FAILED;
    std::vector<std::shared_ptr<CWaitable>> objects;
    for (DWORD i = 0; i < count; ++i)
    {
        objects.push_back(Handles().Find(handles[i]));
        if (!objects.back())
            return WAIT_FAILED;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    CMultipleWait& wait = MultipleWait();
    std::unique_lock guard(wait.lock);
    auto takeFirstReady = [&]() -> DWORD
    {
        for (DWORD i = 0; i < count; ++i)
        {
            std::lock_guard objectGuard(objects[i]->lock);
            if (objects[i]->Ready())
            {
                objects[i]->Take();
                return WAIT_OBJECT_0 + i;
            }
        }
        return WAIT_TIMEOUT;
    };
    for (;;)
    {
        const DWORD taken = takeFirstReady();
        if (taken != WAIT_TIMEOUT)
            return taken;
        if (milliseconds == 0)
            return WAIT_TIMEOUT;
        if (milliseconds == INFINITE)
            wait.changed.wait(guard);
        else if (wait.changed.wait_until(guard, deadline) == std::cv_status::timeout)
            return takeFirstReady(); // a change may have come with the deadline
    }
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    auto object = Handles().Find(thread);
    if (!object || object->kind != WaitableKind::Thread || !exitCode)
        return FALSE;
    std::lock_guard guard(object->lock);
    *exitCode = object->exitCode;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    return Handles().Remove(handle) ? TRUE : FALSE;
}

DWORD GetCurrentThreadId()
{
    if (t_ThreadId == 0)
        t_ThreadId = s_NextThreadId++;
    return t_ThreadId;
}

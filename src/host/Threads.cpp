#include "host/Threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
// An event or the end of a thread: both are waited for the same way.
struct CWaitable
{
    std::mutex lock;
    std::condition_variable changed;
    bool signalled = false;
    bool manualReset = true;
    bool isThread = false;
};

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
    static CHandleTable table;
    return table;
}

std::atomic<DWORD> s_NextThreadId{1};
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
    done->isThread = true;
    const DWORD id = s_NextThreadId++;
    if (threadId)
        *threadId = id;
    HANDLE handle = Handles().Add(done);
    try
    {
        std::thread([done, start, parameter, id] {
            t_ThreadId = id;
            start(parameter);
            std::lock_guard guard(done->lock);
            done->signalled = true;
            done->changed.notify_all();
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
    if (!event || event->isThread)
        return FALSE;
    std::lock_guard guard(event->lock);
    event->signalled = true;
    if (event->manualReset)
        event->changed.notify_all();
    else
        event->changed.notify_one();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    auto event = Handles().Find(handle);
    if (!event || event->isThread)
        return FALSE;
    std::lock_guard guard(event->lock);
    event->signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto object = Handles().Find(handle);
    if (!object)
        return WAIT_FAILED;
    std::unique_lock guard(object->lock);
    auto ready = [&] { return object->signalled; };
    if (milliseconds == INFINITE)
        object->changed.wait(guard, ready);
    else if (!object->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), ready))
        return WAIT_TIMEOUT;
    if (!object->manualReset && !object->isThread)
        object->signalled = false;
    return WAIT_OBJECT_0;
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

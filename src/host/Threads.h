#pragma once
// The Win32 threading calls the sound library and the video player make:
// recursive critical sections, threads, unnamed events and semaphores, waits
// and handles. Handles are small
// numbers from one table: a closed or unknown handle is refused (FALSE, or
// WAIT_FAILED), never followed. The calls stay usable while the program ends:
// from threads that outlive main and from the destructors of statics, built
// before or after the first handle.
#include "host/Win32Types.h"

#include <cstdint>
#include <functional>

using DWORD_PTR = std::uintptr_t;

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// A recursive lock; the owner may enter it again, and leaves it as many times.
struct CRITICAL_SECTION
{
    void* lock = nullptr; // owned by InitializeCriticalSection
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// Starts `start` on a thread of its own; the handle is signalled when it ends.
// Security, stack size and flags are accepted and ignored.
HANDLE CreateThread(void* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD flags, DWORD* threadId);
// An unnamed event (a name is refused: null). Automatic-reset events wake one
// waiter and clear again.
HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// An unnamed counting semaphore (a name, a negative count or a count above
// the maximum is refused: null). Each wait that succeeds takes one count.
HANDLE CreateSemaphoreA(void* security, LONG initialCount, LONG maximumCount, const char* name);
// Adds `count` (above 0); FALSE, and nothing added, when that would pass the
// maximum. `previous` (when given) receives the count before.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG count, LONG* previous);
// Waits for an event, a semaphore or a thread. A finite wait is measured on
// the host's steady clock.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Waits for any one of `count` objects (waitAll must be FALSE: waiting for
// all is not offered, WAIT_FAILED): WAIT_OBJECT_0 + the index of the first
// one signalled, which is taken as a single wait would take it.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
// STILL_ACTIVE while the thread runs, then its start routine's result.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// Closes a handle once; the object lives while a waiter still holds it.
BOOL CloseHandle(HANDLE handle);
DWORD GetCurrentThreadId();

// For tests: `blocking` runs on a thread about to block in a
// WaitForSingleObject without time-out, on an object not ready yet, with its
// handle; the wait then goes on as usual (the hook may make the object
// ready). Installed before the threads it watches start and removed after
// they end.
struct CThreadWaitHooks
{
    std::function<void(HANDLE handle)> blocking;
};
// Installs `hooks` (null: none, the program's case); returns the previous.
CThreadWaitHooks* SetThreadWaitHooks(CThreadWaitHooks* hooks);

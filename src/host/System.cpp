/*
 * Routes the Win32-named calls and the Host functions to the current CHostSystem, adding the null
 * checks and BOOL results around it. s_Current holds the choice, and the forwarding wrappers look
 * it up anew through GetHostSystem, so a swap takes effect at the next call. An installed system
 * is borrowed, not owned, and must stay alive until it is replaced.
 */
#include "host/System.h"

#include <cstdlib>
#include <cstring>

namespace
{
CHostSystem* s_Current = nullptr;
}

CHostSystem& CreateRealHostSystem(); // System.real.cpp

CHostSystem& GetHostSystem()
{
    return s_Current ? *s_Current : CreateRealHostSystem();
}

CHostSystem* SetHostSystem(CHostSystem* system)
{
    // Resolved through GetHostSystem, so the result is never null: with nothing installed it is
    // the real system, and passing it back later restores that.
    CHostSystem* previous = &GetHostSystem();
    s_Current = system;
    return previous;
}

DWORD timeGetTime()
{
    return GetHostSystem().TimeGetTime();
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    i64 value = 0;
    if (!GetHostSystem().QueryPerformanceCounter(value))
        return FALSE;
    count->QuadPart = value;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    i64 value = 0;
    // A zero or negative frequency counts as failure, so a caller may divide by a successful
    // result.
    if (!GetHostSystem().QueryPerformanceFrequency(value) || value <= 0)
        return FALSE;
    frequency->QuadPart = value;
    return TRUE;
}

void Sleep(DWORD milliseconds)
{
    GetHostSystem().Sleep(milliseconds);
}

void OutputDebugStringA(const char* text)
{
    if (text)
        GetHostSystem().OutputDebugString(text);
}

DWORD GetModuleFileNameA(HMODULE, char* buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    const char* path = GetHostSystem().GetModulePath();
    std::size_t length = std::strlen(path);
    // With size 5, a 9-character path is cut to 4, leaving buffer[4] for the terminator.
    if (length >= size)
        length = size - 1;
    std::memcpy(buffer, path, length);
    buffer[length] = '\0';
    return static_cast<DWORD>(length);
}

LPSTR GetCommandLineA()
{
    return const_cast<LPSTR>(GetHostSystem().GetCommandLine());
}

HINSTANCE GetModuleHandleA(const char*)
{
    // One module per process here; any non-null value identifies it.
    static char s_Module;
    return &s_Module;
}

HRESULT CoInitialize(void*)
{
    return S_OK;
}

void CoUninitialize()
{
}

void HostExitProcess(int code)
{
    GetHostSystem().ExitProcess(code);
    std::abort(); // not reached: every implementation ends the process
}

bool HostIsCpuidSupported()
{
    return GetHostSystem().IsCpuidSupported();
}

CpuidRegisters HostCpuid(u32 leaf)
{
    return GetHostSystem().Cpuid(leaf);
}

u64 HostRdtsc()
{
    return GetHostSystem().Rdtsc();
}

bool HostOsSupportsSse()
{
    return GetHostSystem().OsSupportsSse();
}

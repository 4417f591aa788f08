#pragma once
// The process-level services of the platform: clocks, sleeping, process exit,
// the debugger-output sink, the executable's path, the command line, COM
// start-up and the processor's CPUID and RDTSC instructions.
//
// One implementation is current at a time. The program runs on the real one
// (the default); tests install a CNullHostSystem (host/System.null.h) with
// SetHostSystem. The engine calls the Win32-named functions below, never the
// implementation directly.
#include "host/Win32Types.h"

struct CpuidRegisters
{
    u32 eax = 0, ebx = 0, ecx = 0, edx = 0;
};

class CHostSystem
{
public:
    virtual ~CHostSystem() = default;

    virtual DWORD TimeGetTime() = 0;                  // milliseconds, wrapping
    virtual bool QueryPerformanceCounter(i64& count) = 0; // monotonic counts
    virtual bool QueryPerformanceFrequency(i64& frequency) = 0;
    virtual void Sleep(DWORD milliseconds) = 0;
    [[noreturn]] virtual void ExitProcess(int code) = 0;
    virtual void OutputDebugString(const char* text) = 0;
    // Full path of the executable, or an empty string when unknown.
    virtual const char* GetModulePath() = 0;
    virtual const char* GetCommandLine() = 0;
    virtual bool IsCpuidSupported() = 0;
    virtual CpuidRegisters Cpuid(u32 leaf) = 0;
    virtual u64 Rdtsc() = 0;
    // Whether the operating system lets the process run SSE instructions.
    virtual bool OsSupportsSse() = 0;
};

// The current implementation; the real one unless a test installed another.
CHostSystem& GetHostSystem();
// Installs `system` (null restores the real one); returns the previous one.
CHostSystem* SetHostSystem(CHostSystem* system);

// Builds the process command line from main's arguments, Windows-style: the
// arguments joined by blanks, each one holding a blank, a tab or nothing put
// between double quotes. Double quotes inside an argument cannot be carried
// by that form and are dropped.
void SetHostCommandLine(int argc, const char* const* argv);

// Win32-named entry points over the current implementation.
DWORD timeGetTime();
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void Sleep(DWORD milliseconds);
void OutputDebugStringA(const char* text);
// Copies the executable's path, cut to `size` - 1 characters and terminated;
// returns the number of characters copied (without the terminator).
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
LPSTR GetCommandLineA();
HINSTANCE GetModuleHandleA(const char* name);
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

[[noreturn]] void HostExitProcess(int code);
bool HostIsCpuidSupported();
CpuidRegisters HostCpuid(u32 leaf);
u64 HostRdtsc();
bool HostOsSupportsSse();

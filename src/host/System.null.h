#pragma once
// The null process services for tests: a settable clock, a captured debugger
// output, an exit hook, injected CPUID registers and a recorded sleep.
#include "host/System.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class CNullHostSystem : public CHostSystem
{
public:
    // Clock. When a source is set it answers; otherwise the fields do.
    DWORD milliseconds = 0;
    i64 counter = 0;
    i64 frequency = 1000000; // counts per second
    bool counterAvailable = true;
    std::function<DWORD()> timeSource;
    std::function<i64()> counterSource;
    std::function<u64()> tscSource;
    u64 tsc = 0;

    // Sleeping records the request and moves the settable clock forward.
    std::vector<DWORD> sleeps;

    // Debugger output: every call's text, in order.
    std::vector<std::string> debugCalls;
    std::string DebugText() const;

    // Exit: the hook runs first (it may throw to unwind a test); if it
    // returns, or none is set, the process ends with the code.
    std::function<void(int)> exitHook;

    std::string modulePath = "/tmp/halcyte-null/halcyte";
    std::string commandLine = "halcyte";

    bool cpuidSupported = true;
    bool osSupportsSse = true;
    std::map<u32, CpuidRegisters> cpuid; // leaves not set read as zeros

    // Sets leaf 0 to the vendor text (12 characters, in EBX, EDX, ECX order)
    // and the highest standard leaf to `maxLeaf`.
    void SetVendor(const char* vendor, u32 maxLeaf = 1);

    DWORD TimeGetTime() override;
    bool QueryPerformanceCounter(i64& count) override;
    bool QueryPerformanceFrequency(i64& frequency) override;
    void Sleep(DWORD ms) override;
    [[noreturn]] void ExitProcess(int code) override;
    void OutputDebugString(const char* text) override;
    const char* GetModulePath() override;
    const char* GetCommandLine() override;
    bool IsCpuidSupported() override;
    CpuidRegisters Cpuid(u32 leaf) override;
    u64 Rdtsc() override;
    bool OsSupportsSse() override;
};

// Installs a null system for the lifetime of the scope.
class CScopedNullHost
{
public:
    CScopedNullHost() : m_Previous(SetHostSystem(&system)) {}
    ~CScopedNullHost() { SetHostSystem(m_Previous); }
    CScopedNullHost(const CScopedNullHost&) = delete;
    CScopedNullHost& operator=(const CScopedNullHost&) = delete;
    CNullHostSystem system;

private:
    CHostSystem* m_Previous;
};

/*
 * Answers the process services from fields a test sets and records sleeps and debugger text. Sleep
 * does not block: it advances the stored clocks, so later reads see the pause. A source function,
 * when set, replaces its stored value and is not moved by Sleep.
 */
#include "host/System.null.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string CNullHostSystem::DebugText() const
{
    std::string all;
    for (const std::string& s : debugCalls)
        all += s;
    return all;
}

void CNullHostSystem::SetVendor(const char* vendor, u32 maxLeaf)
{
    CpuidRegisters r;
    r.eax = maxLeaf;
    char text[12] = {};
    // A shorter vendor keeps zero padding and a longer one is cut; "GenuineIntel" splits into
    // "Genu", "ineI" and "ntel".
    std::memcpy(text, vendor, std::min<std::size_t>(12, std::strlen(vendor)));
    std::memcpy(&r.ebx, text, 4);
    std::memcpy(&r.edx, text + 4, 4);
    std::memcpy(&r.ecx, text + 8, 4);
    cpuid[0] = r;
}

DWORD CNullHostSystem::TimeGetTime()
{
    return timeSource ? timeSource() : milliseconds;
}

bool CNullHostSystem::QueryPerformanceCounter(i64& count)
{
    if (!counterAvailable)
        return false;
    count = counterSource ? counterSource() : counter;
    return true;
}

bool CNullHostSystem::QueryPerformanceFrequency(i64& value)
{
    if (!counterAvailable)
        return false;
    value = frequency;
    return true;
}

void CNullHostSystem::Sleep(DWORD ms)
{
    sleeps.push_back(ms);
    milliseconds += ms;
    // Multiplying first keeps sleeps under a second from rounding away: 5 ms at 1000000 counts per
    // second adds 5000.
    counter += static_cast<i64>(ms) * frequency / 1000;
}

void CNullHostSystem::ExitProcess(int code)
{
    if (exitHook)
        exitHook(code);
    std::fflush(nullptr);
    std::exit(code);
}

void CNullHostSystem::OutputDebugString(const char* text)
{
    debugCalls.emplace_back(text);
}

const char* CNullHostSystem::GetModulePath()
{
    return modulePath.c_str();
}

const char* CNullHostSystem::GetCommandLine()
{
    return commandLine.c_str();
}

bool CNullHostSystem::IsCpuidSupported()
{
    return cpuidSupported;
}

CpuidRegisters CNullHostSystem::Cpuid(u32 leaf)
{
    auto it = cpuid.find(leaf);
    // Looking up with find keeps a read of an unset leaf from adding it to the map.
    return it == cpuid.end() ? CpuidRegisters{} : it->second;
}

u64 CNullHostSystem::Rdtsc()
{
    return tscSource ? tscSource() : tsc;
}

bool CNullHostSystem::OsSupportsSse()
{
    return osSupportsSse;
}

// The real process services over Linux: CLOCK_MONOTONIC, nanosleep (a yield
// for zero), exit, standard error as the debugger output, /proc/self for the
// executable's path and the command line, and the CPUID and RDTSC
// instructions.
#include "host/System.h"

#include <cerrno>
#include <cpuid.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <x86intrin.h>

namespace
{
std::mutex s_CommandLineLock;
std::string s_CommandLine;
bool s_CommandLineSet = false;

std::string QuoteArgument(const std::string& arg)
{
    std::string clean;
    for (char c : arg)
        if (c != '"')
            clean += c;
    if (clean.empty() || clean.find_first_of(" \t") != std::string::npos)
        return "\"" + clean + "\"";
    return clean;
}

i64 MonotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<i64>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

class CRealHostSystem final : public CHostSystem
{
public:
    DWORD TimeGetTime() override
    {
        return static_cast<DWORD>(static_cast<u64>(MonotonicNanoseconds() / 1000000));
    }

    bool QueryPerformanceCounter(i64& count) override
    {
        count = MonotonicNanoseconds();
        return true;
    }

    bool QueryPerformanceFrequency(i64& frequency) override
    {
        frequency = 1000000000LL;
        return true;
    }

    void Sleep(DWORD milliseconds) override
    {
        // Zero gives up the rest of the time slice and returns at once when
        // no other thread is ready: a zero nanosleep would still wait out the
        // timer slack (about 60 us here), which the callers' polling loops
        // and a movie's every frame would pay.
        if (milliseconds == 0)
        {
            sched_yield();
            return;
        }
        timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) == -1 && errno == EINTR)
        {
        }
    }

    void ExitProcess(int code) override
    {
        std::fflush(nullptr);
        std::exit(code);
    }

    void OutputDebugString(const char* text) override
    {
        std::fputs(text, stderr);
    }

    const char* GetModulePath() override
    {
        static const std::string s_Path = [] {
            char buffer[4096];
            ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
            return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
        }();
        return s_Path.c_str();
    }

    const char* GetCommandLine() override
    {
        std::lock_guard<std::mutex> lock(s_CommandLineLock);
        if (!s_CommandLineSet)
        {
            std::ifstream in("/proc/self/cmdline", std::ios::binary);
            std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::string line, arg;
            for (char c : raw)
            {
                if (c == '\0')
                {
                    line += (line.empty() ? "" : " ") + QuoteArgument(arg);
                    arg.clear();
                }
                else
                    arg += c;
            }
            s_CommandLine = line;
            s_CommandLineSet = true;
        }
        return s_CommandLine.c_str();
    }

    bool IsCpuidSupported() override
    {
        return true; // every x86-64 processor has the instruction
    }

    CpuidRegisters Cpuid(u32 leaf) override
    {
        CpuidRegisters r;
        unsigned a = 0, b = 0, c = 0, d = 0;
        if ((leaf & 0x80000000u) != 0)
        {
            if (__get_cpuid_max(0x80000000u, nullptr) < leaf)
                return r;
        }
        else if (__get_cpuid_max(0, nullptr) < leaf)
            return r;
        __cpuid_count(leaf, 0, a, b, c, d);
        r.eax = a;
        r.ebx = b;
        r.ecx = c;
        r.edx = d;
        return r;
    }

    u64 Rdtsc() override
    {
        return __rdtsc();
    }

    bool OsSupportsSse() override
    {
        return true; // SSE and SSE2 are part of the x86-64 baseline
    }
};
} // namespace

void SetHostCommandLine(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i)
    {
        if (i)
            line += ' ';
        line += QuoteArgument(argv[i] ? argv[i] : "");
    }
    std::lock_guard<std::mutex> lock(s_CommandLineLock);
    s_CommandLine = line;
    s_CommandLineSet = true;
}

CHostSystem& CreateRealHostSystem()
{
    // Never destroyed: threads that outlive main and the destructors of
    // statics built before the first call still read the clock and sleep.
    static auto* s_System = new CRealHostSystem;
    return *s_System;
}

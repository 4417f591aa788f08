#include "host/System.null.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(HostSystem, NullSystemIsInstalledForItsScopeOnly)
{
    CHostSystem* real = &GetHostSystem();
    {
        CScopedNullHost host;
        EXPECT_EQ(&GetHostSystem(), &host.system);
        host.system.milliseconds = 42;
        EXPECT_EQ(timeGetTime(), 42u);
        Sleep(8);
        EXPECT_EQ(timeGetTime(), 50u);
        EXPECT_EQ(host.system.sleeps, std::vector<DWORD>{8});
        OutputDebugStringA("x");
        OutputDebugStringA(nullptr);
        EXPECT_EQ(host.system.DebugText(), "x");
    }
    EXPECT_EQ(&GetHostSystem(), real);
}

TEST(HostSystem, ModuleFileNameIsCutToTheBuffer)
{
    CScopedNullHost host;
    host.system.modulePath = "/a/b/halcyte";
    char buffer[6];
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "/a/b/");
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 0), 0u);
}

TEST(HostSystem, RealCounterIsMonotonicAndRealPathIsKnown)
{
    LARGE_INTEGER a, b, f;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_GT(f.QuadPart, 0);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_GE(b.QuadPart, a.QuadPart);
    char path[MAX_PATH];
    EXPECT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    EXPECT_NE(std::string(path).find("host_tests"), std::string::npos);
}

TEST(HostSystem, CommandLineQuotesArgumentsWithBlanks)
{
    const char* argv[] = {"/bin/halcyte", "a b", "", "c\"d", "e\tf"};
    SetHostCommandLine(5, argv);
    EXPECT_STREQ(GetCommandLineA(), "/bin/halcyte \"a b\" \"\" cd \"e\tf\"");
}

TEST(HostSystem, NullVendorFillsLeafZeroInRegisterOrder)
{
    CScopedNullHost host;
    host.system.SetVendor("GenuineIntel", 5);
    const CpuidRegisters r = HostCpuid(0);
    EXPECT_EQ(r.eax, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.ebx), 4), "Genu");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.edx), 4), "ineI");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.ecx), 4), "ntel");
}

// The clock and the sleep are used by threads that outlive main and by the
// destructors of statics (the sound library's service). The handler is
// registered before the first call that builds the real system, so it runs
// after that system would be destroyed, on every run.
void UseTheClockAtExit()
{
    LARGE_INTEGER count{};
    const DWORD before = timeGetTime();
    Sleep(1);
    Sleep(0);
    if (!QueryPerformanceCounter(&count) || timeGetTime() - before > 60000)
        std::_Exit(4);
}

[[noreturn]] void ExitAfterTheFirstClockRead()
{
    std::atexit(&UseTheClockAtExit);
    if (timeGetTime() == 0 && timeGetTime() == 0)
        std::_Exit(3); // not a clock at all
    std::exit(0); // as main returns
}

TEST(HostSystemDeathTest, TheRealClockAndSleepStayUsableAsTheProgramEnds)
{
    // A fresh process: the real system is built after the handler.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitAfterTheFirstClockRead(), ::testing::ExitedWithCode(0), "");
}

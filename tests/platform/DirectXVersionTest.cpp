/*
 * Runs DetectDirectXVersion on a simulated host and checks the generation, platform and debug text
 * it yields. Each case sets a Windows version, then hides a library or export, or makes one
 * display call fail, so that detection stops at a chosen step. The fixture undoes the hiding after
 * each case. A separate test covers presetting the result.
 */
#include "host/Display.null.h"
#include "host/Module.h"
#include "host/System.null.h"
#include "platform/DirectXVersion.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
struct VersionCase
{
    const char* name;
    DWORD platform;
    DWORD major;
    // Run after the Windows version is set and before detection starts.
    std::function<void(CNullHostDisplay&)> set;
    u32 version;
    // In these cases 2 goes with NT, 1 with the Windows 95 family, and 0 with a detection that
    // ended before settling the platform.
    u32 detectedPlatform;
    const char* debugText;
};

// Stands in for cases that need no change, since calling an empty std::function would throw.
void Nothing(CNullHostDisplay&)
{
}

// Compares only the first 32 bits of the interface id with the call's first recorded argument.
bool AskedFor(const CHostCall& c, const IID& iid)
{
    return c.Arg(0) == iid.Data1;
}

// On NT 5 the result shows how far detection got: 0x100 without the second DirectDraw interface,
// 0x200 without the DirectInput entry, 0x500 without the fourth surface interface, 0x600 without
// DirectMusic, 0x601 without DirectDrawCreateEx and 0x700 with nothing missing. A refused
// cooperative level or primary surface gives 0 instead of a lower generation.
const VersionCase kCases[] = {
    {"WindowsXp", VER_PLATFORM_WIN32_NT, 5, Nothing, 0x700, 2, ""},
    {"Windows95Family", VER_PLATFORM_WIN32_WINDOWS, 4, Nothing, 0x700, 1, ""},
    {"NtBelowFour", VER_PLATFORM_WIN32_NT, 3, Nothing, 0, 2, ""},
    {"Nt4WithDirectInput", VER_PLATFORM_WIN32_NT, 4, Nothing, 0x300, 2, ""},
    {"Nt4WithoutDirectInput", VER_PLATFORM_WIN32_NT, 4,
     [](CNullHostDisplay&) { SetHostModuleHidden("DINPUT.DLL", true); }, 0x200, 2,
     "Couldn't LoadLibrary DInput\r\n"},
    {"NoVersion", 0, 0, Nothing, 0, 0, ""},
    {"NoDirectDrawLibrary", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay&) { SetHostModuleHidden("DDRAW.DLL", true); }, 0, 0, "Couldn't LoadLibrary DDraw\r\n"},
    {"NoDirectDrawEntry", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay&) { SetHostExportHidden("DDRAW.DLL", "DirectDrawCreate", true); }, 0, 0, ""},
    {"DirectDrawNotCreated", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay& d) { d.Fail("DirectDrawCreate", DDERR_NODIRECTDRAWHW); }, 0, 0,
     "Couldn't create DDraw\r\n"},
    {"NoSecondInterface", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay& d) {
         // The predicate limits the failure to requests for IID_IDirectDraw2.
         d.Fail("QueryInterface", E_NOINTERFACE, -1, "DirectDraw",
                [](const CHostCall& c) { return AskedFor(c, IID_IDirectDraw2); });
     },
     0x100, 2, "Couldn't QI DDraw2\r\n"},
    {"NoDirectInputEntry", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay&) { SetHostExportHidden("DINPUT.DLL", "DirectInputCreateA", true); }, 0x200, 2,
     "Couldn't GetProcAddress DInputCreate\r\n"},
    {"CooperativeLevelRefused", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay& d) { d.Fail("SetCooperativeLevel", DDERR_GENERIC); }, 0, 2,
     "Couldn't Set coop level\r\n"},
    {"PrimaryRefused", VER_PLATFORM_WIN32_NT, 5, [](CNullHostDisplay& d) { d.Fail("CreateSurface", DDERR_GENERIC); },
     0, 2, "Couldn't CreateSurface\r\n"},
    {"NoFourthSurfaceInterface", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay& d) {
         d.Fail("QueryInterface", E_NOINTERFACE, -1, "Primary",
                [](const CHostCall& c) { return AskedFor(c, IID_IDirectDrawSurface4); });
     },
     0x500, 2, ""},
    {"NoDirectMusic", VER_PLATFORM_WIN32_NT, 5, [](CNullHostDisplay&) { SetHostComClassesAvailable(false); }, 0x600, 2,
     "Couldn't create CLSID_DirectMusic\r\n"},
    {"DirectX61", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay&) { SetHostExportHidden("DDRAW.DLL", "DirectDrawCreateEx", true); }, 0x601, 2, ""},
    {"NoSeventhObject", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay& d) { d.Fail("DirectDrawCreateEx", DDERR_GENERIC); }, 0x601, 2, ""},
};

class DirectXVersionDetection : public ::testing::TestWithParam<VersionCase>
{
protected:
    // Restores every switch a case may have set, as no case undoes its own. Failures set on the
    // display need no reset here, because each test gets a new fixture with its own display.
    void TearDown() override
    {
        ResetHostVersion();
        SetHostModuleHidden("DDRAW.DLL", false);
        SetHostModuleHidden("DINPUT.DLL", false);
        SetHostExportHidden("DDRAW.DLL", "DirectDrawCreate", false);
        SetHostExportHidden("DDRAW.DLL", "DirectDrawCreateEx", false);
        SetHostExportHidden("DINPUT.DLL", "DirectInputCreateA", false);
        SetHostComClassesAvailable(true);
    }
    CScopedNullHost host;
    CScopedNullDisplay scoped;
};
} // namespace

TEST_P(DirectXVersionDetection, FindsTheGeneration)
{
    const VersionCase& c = GetParam();
    SetHostVersion(c.platform, c.major, 0);
    c.set(scoped.display);
    // Neither value is an expected result, so the cases expecting 0 prove that detection wrote its
    // outputs.
    u32 version = 0xDEAD, platform = 0xDEAD;
    DetectDirectXVersion(version, platform);
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(platform, c.detectedPlatform);
    // An exact match, so an empty expected text requires that detection logged nothing.
    EXPECT_EQ(host.system.DebugText(), c.debugText);
    // Covers both NT 4 cases, which differ only in whether DINPUT.DLL can be loaded: 0x300 with
    // it, 0x200 without.
    if (c.platform == VER_PLATFORM_WIN32_NT && c.major == 4)
    {
        EXPECT_EQ(scoped.display.Count("DirectDrawCreate"), 0u) << "NT 4 creates no DirectDraw object";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectXVersionDetection, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<VersionCase>& i) { return std::string(i.param.name); });

TEST(DirectXVersion, RunsOnceAndCanBeSetForTests)
{
    // Presetting counts as detection, so the later call must leave both globals alone. They keep
    // these values after the test; DisplayFixture sets its own in SetUp.
    SetDirectXVersion(0x601, 1);
    InitDirectXVersion(); // already known: not run again
    EXPECT_EQ(DirectXVersion, 0x601u);
    EXPECT_EQ(DirectXPlatform, 1u);
}

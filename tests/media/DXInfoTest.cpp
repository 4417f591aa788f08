// The DirectX detection on the null display: the version check and its box,
// the level, the DLL and file versions, and the codes every call leaves.
#include "host/Display.null.h"
#include "host/FileVersion.h"
#include "host/MessageBox.null.h"
#include "host/Module.h"
#include "host/System.null.h"
#include "media/ddraw/DXInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
// Holds the structure as a registered DllGetVersion received it, so that AsksTheLibrary can check
// what GetDllVersion passed in and not just what came back.
DLLVERSIONINFO s_Asked{};
// Answers 6.1.7600. The copy into s_Asked comes first, because the lines after it overwrite the
// version fields that the test expects to arrive as zero.
HRESULT Version6_1_7600(DLLVERSIONINFO* info)
{
    s_Asked = *info;
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 7600;
    return S_OK;
}
// Writes a major version and then fails, so that a caller reading the structure without testing
// the HRESULT would report version 9. The cases built on it expect the file version instead, or
// kDXInfoNoVersion.
HRESULT VersionRefused(DLLVERSIONINFO* info)
{
    s_Asked = *info;
    info->dwMajorVersion = 9;
    return E_FAIL;
}

// Taking a DLLGETVERSIONPROC lets the compiler check the signature before the cast to FARPROC
// drops it.
void Register(const char* library, DLLGETVERSIONPROC function)
{
    RegisterHostModuleExport(library, "DllGetVersion", reinterpret_cast<FARPROC>(function));
}

// Libraries the tests register; hidden again after each test, as the module
// table keeps every name it has seen.
const char* const kTestLibraries[] = {"DMUSIC.DLL", "DMBAND.DLL", "PID.DLL"};

// The members are destroyed in reverse order, so info goes first, while the display, message box
// and host it was used with still exist. The settings made through free functions lie outside
// these objects, and TearDown has to undo them by hand.
class DXInfoTest : public ::testing::Test
{
protected:
    // TearDown hides these names after each test, so they have to be shown again here; a Register
    // on a name still hidden would end in a missing library, as the HiddenLibrary case shows.
    void SetUp() override
    {
        for (const char* library : kTestLibraries)
            SetHostModuleHidden(library, false);
    }
    // Puts back what the cases change through free functions: exports, hidden modules, directory,
    // file versions, Windows version and COM classes. A case that changes a further setting needs
    // its undo here, or the setting reaches the next test.
    void TearDown() override
    {
        for (const char* library : kTestLibraries)
        {
            RegisterHostModuleExport(library, "DllGetVersion", nullptr);
            SetHostModuleHidden(library, true);
        }
        // Some cases set an empty, an overlong or another system directory, which would otherwise
        // still hold for the next test.
        SetHostSystemDirectory(nullptr);
        ResetHostFileVersions();
        ResetHostVersion();
        SetHostModuleHidden("DDRAW.DLL", false);
        SetHostModuleHidden("DINPUT.DLL", false);
        SetHostExportHidden("DDRAW.DLL", "DirectDrawCreateEx", false);
        SetHostExportHidden("DINPUT.DLL", "DirectInputCreateA", false);
        SetHostComClassesAvailable(true);
    }
    CScopedNullHost host;
    CScopedNullMessageBox box;
    CScopedNullDisplay null;
    DXInfo info;
};

// Returns a std::string so that EXPECT_EQ compares characters; two const char pointers would be
// compared as addresses.
std::string ErrorTextOf(i32 code)
{
    return DXInfo::ErrorText(code);
}
} // namespace

// ---- the version check ----------------------------------------------------

struct HeaderCase
{
    const char* name;
    const char* header;
};

// Adds the parameter to DXInfoTest, so the header cases run with the same SetUp, TearDown and null
// host objects as the plain tests.
class DXInfoHeader : public DXInfoTest, public ::testing::WithParamInterface<HeaderCase>
{
};

// CheckVersion leaves kDXInfoSucceeded behind, and the level probe that follows puts the result
// back to kDXInfoNotSet. Success therefore has two codes, depending on the call made last.
TEST_F(DXInfoTest, TheLibrarysOwnHeaderPassesWithoutABox)
{
    EXPECT_TRUE(info.CheckVersion(kDXInfoVersion));
    EXPECT_TRUE(box.box.Boxes().empty());
    EXPECT_EQ(info.GetResult(), kDXInfoSucceeded);
    EXPECT_EQ(info.GetDirectXLevel(), 7);
    EXPECT_EQ(info.GetResult(), kDXInfoNotSet) << "a successful probe leaves the result reset";
}

TEST_P(DXInfoHeader, AnyOtherTextShowsTheBoxAndLeavesTheObjectUnusable)
{
    const HeaderCase& c = GetParam();
    EXPECT_FALSE(info.CheckVersion(c.header));
    // An assertion that ends the test, since the next line reads element 0.
    ASSERT_EQ(box.box.Boxes().size(), 1u);
    const CNullMessageBox::Shown shown = box.box.Boxes()[0];
    EXPECT_EQ(shown.caption, "Velk DXInfo v1.0.0.1");
    EXPECT_EQ(shown.type, MB_OK);
    // The expected text is built with a null header counting as an empty one, so the Null and
    // Empty cases expect the same message.
    const std::string expected = std::string("Erreur : La library Velk DxInfo est une version Velk DXInfo v1.0.0.1 "
                                             "alors que le .h est une version ") +
                                 (c.header ? c.header : "");
    // The message is cut to 255 characters. Its fixed part takes 101, which leaves 154 for the
    // header's text; the LongerThanTheMessage case goes beyond that, while substr leaves the
    // shorter ones whole.
    EXPECT_EQ(shown.text, expected.substr(0, 255));
    EXPECT_EQ(info.GetResult(), kDXInfoNotInitialised);

    // A refused call keeps kDXInfoNotInitialised; it does not reset the result as a completed
    // probe does.
    EXPECT_EQ(info.GetDirectXLevel(), 0);
    EXPECT_EQ(info.GetResult(), kDXInfoNotInitialised);
    // Filled beforehand, so that the comparison below shows a refused call writes nothing into the
    // caller's buffer, not even a terminator.
    char text[32] = "unchanged";
    EXPECT_FALSE(info.GetDirectXFileVersion(100, text, sizeof text));
    EXPECT_EQ(info.GetResult(), kDXInfoNotInitialised);
    EXPECT_STREQ(text, "unchanged");
    EXPECT_FALSE(info.Release());
}

// The comparison is exact: a different letter case, one trailing space or one missing character is
// enough for a refusal. A null header is refused with the box like the other texts.
const HeaderCase kHeaders[] = {
    {"NextVersion", "Velk DXInfo v1.0.0.2"},
    {"OtherLetterCase", "velk dxinfo v1.0.0.1"},
    {"TrailingSpace", "Velk DXInfo v1.0.0.1 "},
    {"Prefix", "Velk DXInfo v1.0.0."},
    {"Empty", ""},
    {"Null", nullptr},
    {"LongerThanTheMessage",
     "Velk DXInfo v1.0.0.1 ......................................................................................"
     "..........................................................................................................."
     "..........................................................................................................."},
};

// GoogleTest builds the test name from this string, so each name has to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Headers, DXInfoHeader, ::testing::ValuesIn(kHeaders),
                         [](const ::testing::TestParamInfo<HeaderCase>& i) { return std::string(i.param.name); });

// Result and detail are two separate codes. GetDetail returns the detail, while the flag it fills
// follows the result: true after the refused Release, false after ResetResult, although the detail
// is kDXInfoNotSet both times.
TEST_F(DXInfoTest, ReleaseOnceThenRefusedAndTheDetailNeverSet)
{
    ASSERT_TRUE(info.CheckVersion(kDXInfoVersion));
    EXPECT_TRUE(info.Release());
    EXPECT_EQ(info.GetResult(), kDXInfoSucceeded);
    EXPECT_FALSE(info.Release());
    EXPECT_EQ(info.GetResult(), kDXInfoNotInitialised);
    bool failed = false;
    EXPECT_EQ(info.GetDetail(&failed), kDXInfoNotSet);
    EXPECT_TRUE(failed);
    EXPECT_EQ(info.GetDetail(nullptr), kDXInfoNotSet);
    char text[128];
    info.GetErrorText(text, sizeof text);
    EXPECT_EQ(std::string(text), ErrorTextOf(kDXInfoNotSet)) << "the text is the detail's, always -6000";
    // The size counts the terminator: 10 leaves nine characters, "Le code d".
    info.GetErrorText(text, 10);
    EXPECT_STREQ(text, "Le code d");

    info.ResetResult();
    EXPECT_EQ(info.GetDetail(&failed), kDXInfoNotSet);
    EXPECT_FALSE(failed);
    // The result comes first and the detail second. GetErrorText then gives the text of
    // kDXInfoBadArgument, not that of kDXInfoFileNotFound, which shows that it reads the detail.
    info.SetResult(kDXInfoFileNotFound, kDXInfoBadArgument);
    EXPECT_EQ(info.GetResult(), kDXInfoFileNotFound);
    info.GetErrorText(text, sizeof text);
    EXPECT_STREQ(text, "Un des arguments de la fonction est invalide.");
}

// ErrorText is static and needs no checked object. The table covers -6000 to -6006 and then the
// neighbours on both sides, -5999 and -6007, which get the unknown text like 0.
TEST(DXInfoText, EachCodeHasItsText)
{
    const std::pair<i32, const char*> texts[] = {
        {-6000, "Le code d'erreur n'a pas encore été initialisé."},
        {-6001, "La derniere fonction à reussi."},
        {-6002, "L'objet n'est pas initialisé."},
        {-6003, "Le répertoire systéme de windows ne peut être déterminé."},
        {-6004, "Un fichier est introuvable."},
        {-6005, "Le numéro de version de cette dll ne peut être lu."},
        {-6006, "Un des arguments de la fonction est invalide."},
        {-6007, "Code d'erreur inconnu !"},
        {-5999, "Code d'erreur inconnu !"},
        {0, "Code d'erreur inconnu !"},
    };
    for (const auto& [code, text] : texts)
        EXPECT_STREQ(DXInfo::ErrorText(code), text) << code;
}

// ---- the level --------------------------------------------------------------

struct LevelCase
{
    const char* name;
    DWORD platform;
    DWORD major;
    // Runs after the version check and SetHostVersion, just before the probe, so it can hide
    // modules or make display calls fail for that probe.
    std::function<void(CNullHostDisplay&)> set;
    i32 level;
};

// Compares the first 32 bits of the interface id with the call's first argument. That is enough
// here, as the DirectDraw interfaces the cases ask about differ in Data1.
bool AskedFor(const CHostCall& c, const IID& iid)
{
    return c.Arg(0) == iid.Data1;
}

// Most cases break one step of the probe, and the level is what was reached before it: 1 without
// IDirectDraw2, 2 without DirectInput, 3 and 4 without the third and fourth surface interface, 5
// without the COM classes, 6 without DirectDrawCreateEx. The ladder has exceptions: a refused
// cooperative level or primary surface gives 0, not the level reached so far.
const LevelCase kLevels[] = {
    {"WindowsXp", VER_PLATFORM_WIN32_NT, 5, [](CNullHostDisplay&) {}, 7},
    {"Windows95Family", VER_PLATFORM_WIN32_WINDOWS, 4, [](CNullHostDisplay&) {}, 7},
    {"NoVersion", 0, 0, [](CNullHostDisplay&) {}, 0},
    {"NtBelowFour", VER_PLATFORM_WIN32_NT, 3, [](CNullHostDisplay&) {}, 0},
    {"Nt4WithDirectInput", VER_PLATFORM_WIN32_NT, 4, [](CNullHostDisplay&) {}, 3},
    {"Nt4WithoutDirectInput", VER_PLATFORM_WIN32_NT, 4,
     [](CNullHostDisplay&) { SetHostModuleHidden("DINPUT.DLL", true); }, 2},
    {"NoDirectDrawLibrary", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay&) { SetHostModuleHidden("DDRAW.DLL", true); }, 0},
    {"DirectDrawNotCreated", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay& d) { d.Fail("DirectDrawCreate", DDERR_NODIRECTDRAWHW); }, 0},
    {"NoSecondInterface", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay& d) {
         // The filter limits the failure to one interface id, so other QueryInterface calls on the
         // DirectDraw object still work.
         d.Fail("QueryInterface", E_NOINTERFACE, -1, "DirectDraw",
                [](const CHostCall& c) { return AskedFor(c, IID_IDirectDraw2); });
     },
     1},
    {"NoDirectInputEntry", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay&) { SetHostExportHidden("DINPUT.DLL", "DirectInputCreateA", true); }, 2},
    {"CooperativeLevelRefused", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay& d) { d.Fail("SetCooperativeLevel", DDERR_GENERIC); }, 0},
    {"PrimaryRefused", VER_PLATFORM_WIN32_NT, 5, [](CNullHostDisplay& d) { d.Fail("CreateSurface", DDERR_GENERIC); },
     0},
    {"NoThirdSurfaceInterface", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay& d) {
         d.Fail("QueryInterface", E_NOINTERFACE, -1, "Primary",
                [](const CHostCall& c) { return AskedFor(c, IID_IDirectDrawSurface3); });
     },
     3},
    {"NoFourthSurfaceInterface", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay& d) {
         d.Fail("QueryInterface", E_NOINTERFACE, -1, "Primary",
                [](const CHostCall& c) { return AskedFor(c, IID_IDirectDrawSurface4); });
     },
     4},
    {"DirectX6WithoutDirectMusic", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay&) { SetHostComClassesAvailable(false); }, 5},
    {"NoCreateEx", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay&) { SetHostExportHidden("DDRAW.DLL", "DirectDrawCreateEx", true); }, 6},
    {"NoSeventhObject", VER_PLATFORM_WIN32_NT, 5,
     [](CNullHostDisplay& d) { d.Fail("DirectDrawCreateEx", DDERR_GENERIC); }, 6},
};

class DXInfoLevel : public DXInfoTest, public ::testing::WithParamInterface<LevelCase>
{
};

// The detail and the result stay at kDXInfoNotSet even where the level is 0, so level 0 counts as
// an answer and not as an error.
TEST_P(DXInfoLevel, FollowsTheProbe)
{
    const LevelCase& c = GetParam();
    // Has to hold before the probe: an unchecked object answers 0, and the cases expecting level 0
    // would then pass without probing.
    ASSERT_TRUE(info.CheckVersion(kDXInfoVersion));
    SetHostVersion(c.platform, c.major, 0);
    c.set(null.display);
    EXPECT_EQ(info.GetDirectXLevel(), c.level);
    EXPECT_EQ(info.GetResult(), kDXInfoNotSet);
    EXPECT_EQ(info.GetDetail(nullptr), kDXInfoNotSet);
}

INSTANTIATE_TEST_SUITE_P(Levels, DXInfoLevel, ::testing::ValuesIn(kLevels),
                         [](const ::testing::TestParamInfo<LevelCase>& i) { return std::string(i.param.name); });

// ---- versions of the DirectX libraries --------------------------------------

struct FileVersionCase
{
    const char* name;
    std::function<void()> set;
    i32 id;
    std::size_t size;  // of the text given; 0 passes a null text
    bool read;
    const char* text;  // the text after the call
    i32 result;
};

// The ids run from 100 to 127, with 99 and 128 as the first ones outside. DllGetVersion is
// preferred and the file version is the fallback. Sizes include the terminator, so 5 keeps four
// characters: "6.1.7600" becomes "6.1.", and "4.06.00.0318" becomes "4.06". A cut text still
// counts as read.
const FileVersionCase kFileVersions[] = {
    {"DirectDrawByItsFileVersion", [] {}, 100, 32, true, "4.06.00.0318", kDXInfoNotSet},
    {"DirectSoundNotALoadableLibrary", [] {}, 114, 32, true, "4.09.00.0904", kDXInfoNotSet},
    {"ByDllGetVersion", [] { Register("DMUSIC.DLL", &Version6_1_7600); }, 117, 32, true, "6.1.7600",
     kDXInfoNotSet},
    {"DllGetVersionCutToTheText", [] { Register("DMUSIC.DLL", &Version6_1_7600); }, 117, 5, true,
     "6.1.", kDXInfoNotSet},
    {"FileVersionCutToTheText", [] {}, 100, 5, true, "4.06", kDXInfoNotSet},
    {"RefusedDllGetVersionFallsBackToTheFileVersion",
     [] {
         // The export is present but fails, so the answer has to come from the file version set on
         // the next line, not from the 9 the export wrote.
         Register("DMBAND.DLL", &VersionRefused);
         SetHostFileVersion("dmband.dll", "6.01.01.0900");
     },
     120, 32, true, "6.01.01.0900", kDXInfoNotSet},
    {"RefusedAndNoResource", [] { Register("DMBAND.DLL", &VersionRefused); }, 120, 32, false, "",
     kDXInfoNoVersion},
    {"NoFileVersionText",
     [] { SetHostFileVersion("ddraw.dll", "4.06.00.0318", EHostVersionFault::NoText); }, 100, 32, false, "",
     kDXInfoNoVersion},
    {"NoTranslation",
     [] { SetHostFileVersion("ddraw.dll", "4.06.00.0318", EHostVersionFault::NoTranslation); }, 100, 32, false, "",
     kDXInfoNoVersion},
    {"LastIdUnknownLibrary", [] {}, 127, 32, false, "", kDXInfoNoVersion},
    {"IdBelowTheTable", [] {}, 99, 32, false, "", kDXInfoNoVersion},
    {"IdAboveTheTable", [] {}, 128, 32, false, "", kDXInfoNoVersion},
    {"NullText", [] {}, 100, 0, false, nullptr, kDXInfoBadArgument},
};

class DXInfoFileVersion : public DXInfoTest, public ::testing::WithParamInterface<FileVersionCase>
{
};

TEST_P(DXInfoFileVersion, ReadsTheLibrarysVersion)
{
    const FileVersionCase& c = GetParam();
    ASSERT_TRUE(info.CheckVersion(kDXInfoVersion));
    c.set();
    char text[32] = "";
    // Size 0 stands for the null text case, where both a null pointer and a zero size are passed.
    EXPECT_EQ(info.GetDirectXFileVersion(c.id, c.size ? text : nullptr, c.size), c.read);
    if (c.text)
    {
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_EQ(info.GetResult(), c.result);
    EXPECT_EQ(info.GetDetail(nullptr), kDXInfoNotSet);
}

INSTANTIATE_TEST_SUITE_P(Files, DXInfoFileVersion, ::testing::ValuesIn(kFileVersions),
                         [](const ::testing::TestParamInfo<FileVersionCase>& i) { return std::string(i.param.name); });

// Checks both ends of the table, a few ids between, and that the ids just outside give null
// instead of a neighbour's name.
TEST_F(DXInfoTest, TheIdsNameTheTwentyEightLibraries)
{
    EXPECT_EQ(DXInfo::FileOfId(99), nullptr);
    EXPECT_STREQ(DXInfo::FileOfId(100), "DDRAW.DLL");
    EXPECT_STREQ(DXInfo::FileOfId(110), "DPLAYX.DLL");
    EXPECT_STREQ(DXInfo::FileOfId(116), "DINPUT.DLL");
    EXPECT_STREQ(DXInfo::FileOfId(125), "GCDEF.DLL");
    EXPECT_STREQ(DXInfo::FileOfId(127), "DX7VB.DLL");
    EXPECT_EQ(DXInfo::FileOfId(128), nullptr);
}

struct DllVersionCase
{
    const char* name;
    std::function<void()> set;
    const char* file;
    // Also decides the checks on the outputs: written with 6, 1 and 7600 on success, left as they
    // were on failure.
    bool read;
    i32 result;
};

// A bare name is looked up in the system folder and a full path is taken as given. PID.DLL is
// registered in most of the failing cases too, so there the refusal comes from the folder, the
// path or the hiding and not from a missing export.
const DllVersionCase kDllVersions[] = {
    {"BareNameInTheSystemFolder", [] { Register("PID.DLL", &Version6_1_7600); }, "pid.dll", true,
     kDXInfoNotSet},
    {"FolderEndingInABackslash",
     [] {
         Register("PID.DLL", &Version6_1_7600);
         SetHostSystemDirectory("D:\\WINNT\\SYSTEM32\\");
     },
     "PID.DLL", true, kDXInfoNotSet},
    {"FullPathReadAsGiven", [] { Register("PID.DLL", &Version6_1_7600); },
     "c:\\windows\\system\\PID.DLL", true, kDXInfoNotSet},
    {"PathOutsideTheSystemFolder", [] { Register("PID.DLL", &Version6_1_7600); },
     "C:\\GAMES\\PID.DLL", false, kDXInfoFileNotFound},
    {"NoSystemFolder",
     [] {
         Register("PID.DLL", &Version6_1_7600);
         SetHostSystemDirectory("");
     },
     "PID.DLL", false, kDXInfoNoSystemDirectory},
    {"SystemFolderTooLong",
     [] {
         Register("PID.DLL", &Version6_1_7600);
         // The path has 3 + 270 = 273 characters, more than the 260 of MAX_PATH, and is reported
         // like a missing system folder.
         SetHostSystemDirectory(("C:\\" + std::string(270, 'W')).c_str());
     },
     "PID.DLL", false, kDXInfoNoSystemDirectory},
    {"UnknownLibrary", [] {}, "GCDEF.DLL", false, kDXInfoFileNotFound},
    {"HiddenLibrary",
     [] {
         Register("PID.DLL", &Version6_1_7600);
         SetHostModuleHidden("PID.DLL", true);
     },
     "PID.DLL", false, kDXInfoFileNotFound},
    {"NoExport", [] {}, "DDRAW.DLL", false, kDXInfoNoVersion},
    {"NegativeAnswer", [] { Register("PID.DLL", &VersionRefused); }, "PID.DLL", false, kDXInfoNoVersion},
    {"NullName", [] {}, nullptr, false, kDXInfoBadArgument},
};

class DXInfoDllVersion : public DXInfoTest, public ::testing::WithParamInterface<DllVersionCase>
{
};

// No CheckVersion comes first: GetDllVersion works on an unchecked object, unlike
// GetDirectXFileVersion, which refuses one.
TEST_P(DXInfoDllVersion, AsksTheLibrary)
{
    const DllVersionCase& c = GetParam();
    c.set();
    // The 99s would show up in the checks below if GetDllVersion failed to call the library or
    // passed a structure it had not cleared. The expected size of 20 is five DWORDs of 4 bytes.
    s_Asked = DLLVERSIONINFO{99, 99, 99, 99, 99};
    DWORD major = 1, minor = 2, build = 3;
    EXPECT_EQ(info.GetDllVersion(c.file, &major, &minor, &build), c.read);
    EXPECT_EQ(info.GetResult(), c.result);
    if (c.read)
    {
        EXPECT_EQ(major, 6u);
        EXPECT_EQ(minor, 1u);
        EXPECT_EQ(build, 7600u);
        EXPECT_EQ(s_Asked.cbSize, 20u);
        EXPECT_EQ(s_Asked.dwMajorVersion, 0u);
        EXPECT_EQ(s_Asked.dwPlatformID, 0u);
    }
    else
    {
        EXPECT_EQ(major, 1u) << "a failure leaves the outputs";
        EXPECT_EQ(build, 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(Dlls, DXInfoDllVersion, ::testing::ValuesIn(kDllVersions),
                         [](const ::testing::TestParamInfo<DllVersionCase>& i) { return std::string(i.param.name); });

// GetFileVersionText reports through its return value alone. The two codes set first have to
// survive one success, a failing read and an unknown file.
TEST_F(DXInfoTest, FileVersionTextLeavesTheCodes)
{
    info.SetResult(kDXInfoFileNotFound, kDXInfoBadArgument);
    char text[32] = "";
    EXPECT_TRUE(info.GetFileVersionText("C:\\WINDOWS\\SYSTEM\\ddraw.dll", text, sizeof text));
    EXPECT_STREQ(text, "4.06.00.0318");
    SetHostFileVersion("ddraw.dll", "4.06.00.0318", EHostVersionFault::ReadFails);
    EXPECT_FALSE(info.GetFileVersionText("ddraw.dll", text, sizeof text));
    EXPECT_FALSE(info.GetFileVersionText("nothing.dll", text, sizeof text));
    EXPECT_EQ(info.GetResult(), kDXInfoFileNotFound);
    EXPECT_EQ(info.GetDetail(nullptr), kDXInfoBadArgument);
}

// Covers the null surface, which is refused with E_INVALIDARG.
TEST_F(DXInfoTest, SurfaceDescriptionIsTheSurfaces)
{
    DDSURFACEDESC2 description{};
    EXPECT_EQ(GetSurfaceDescription(nullptr, &description), E_INVALIDARG);
}

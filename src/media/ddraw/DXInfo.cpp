/*
 * Answers which DirectX generation is installed and which version one of its system libraries
 * carries. CheckVersion has to succeed first, because it sets the flag that GetDirectXLevel,
 * GetDirectXFileVersion and Release test. A file version query turns the id into a name, asks that
 * library's own DllGetVersion, and falls back to the text in its version resource. Failures are
 * told by the return value, with the reason left in a shared result code that a later call
 * overwrites, so it has to be read straight after the call.
 */
#include "media/ddraw/DXInfo.h"

#include "host/MessageBox.h"
#include "host/Module.h"
#include "media/ddraw/FileVersionText.h"
#include "platform/DirectXVersion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr const char* kBanner = "Velk DXInfo v1.0.0.1";
constexpr UINT kMaxPath = 260;

const char* const kFiles[] = {
    "DDRAW.DLL",    "DDRAW16.DLL",  "DDRAWEX.DLL",  "D3DIM.DLL",    "D3DIM700.DLL", "D3DREF.DLL",   "D3DRAMP.DLL",
    "D3DRM.DLL",    "D3DXOF.DLL",   "D3DPMESH.DLL", "DPLAYX.DLL",   "DPMODEMX.DLL", "DPWSOCKX.DLL", "DMIME.DLL",
    "DSOUND.DLL",   "DSOUND3D.DLL", "DINPUT.DLL",   "DMUSIC.DLL",   "DMUSIC16.DLL", "DMUSIC32.DLL", "DMBAND.DLL",
    "DMCOMPOS.DLL", "DMSYNTH.DLL",  "DMLOADER.DLL", "DMSTYLE.DLL",  "GCDEF.DLL",    "PID.DLL",      "DX7VB.DLL",
};
// Ids index this table directly, so its order is the id order and a name cannot be inserted in the
// middle. The assertion checks the count alone: 127 - 100 + 1 = 28 names.
static_assert(sizeof kFiles / sizeof kFiles[0] == kDXInfoLastFileId - kDXInfoFirstFileId + 1);

// The detection's version numbers, in the order of the levels 1 to 7.
constexpr u32 kLevelVersions[] = {0x100, 0x200, 0x300, 0x500, 0x600, 0x601, 0x700};

// snprintf cuts the text to fit and terminates it: with size 4, "7.10.2" becomes "7.1". A null or
// zero-sized target is left alone; the source must not be null.
void CopyCut(char* text, std::size_t size, const char* from)
{
    if (!text || size == 0)
        return;
    std::snprintf(text, size, "%s", from);
}
} // namespace

DXInfo::DXInfo() = default;

DXInfo::~DXInfo()
{
    Release();
}

// Returns false so that a bool method can record its reason and leave in one statement.
bool DXInfo::Fail(i32 code)
{
    m_Result = code;
    return false;
}

bool DXInfo::CheckVersion(const char* header)
{
    ResetResult();
    // A null header counts as a mismatch and is shown as an empty version in the message.
    if (header && std::strcmp(header, kBanner) == 0)
    {
        m_Initialised = 1;
        m_Result = kDXInfoSucceeded;
        return true;
    }
    char message[256];
    std::snprintf(message, sizeof message,
                  "Erreur : La library Velk DxInfo est une version %s alors que le .h est une version %s", kBanner,
                  header ? header : "");
    MessageBoxA(nullptr, message, kBanner, MB_OK);
    return Fail(kDXInfoNotInitialised);
}

bool DXInfo::Release()
{
    if (!m_Initialised)
        return Fail(kDXInfoNotInitialised);
    m_Initialised = 0;
    m_Result = kDXInfoSucceeded;
    return true;
}

i32 DXInfo::GetDirectXLevel()
{
    ResetResult();
    if (!m_Initialised)
    {
        Fail(kDXInfoNotInitialised);
        return 0;
    }
    // The same probe as the display's report, step for step.
    u32 version = 0, platform = 0;
    DetectDirectXVersion(version, platform);
    // The match is exact: 0x601 sits at index 5 and gives level 6, while a number outside the
    // table gives 0.
    for (i32 level = 0; level < static_cast<i32>(std::size(kLevelVersions)); ++level)
        if (kLevelVersions[level] == version)
            return level + 1;
    return 0;
}

bool DXInfo::GetDllVersion(const char* file, DWORD* major, DWORD* minor, DWORD* build)
{
    ResetResult();
    if (!file || !major || !minor || !build)
        return Fail(kDXInfoBadArgument);
    std::string path = file;
    // The name is tried as given first; the system folder is the second choice, so a readable file
    // in the given place wins.
    if (!HostCanReadLibraryFile(file))
    {
        char folder[kMaxPath + 1];
        const UINT length = GetSystemDirectoryA(folder, kMaxPath);
        // A longer folder would be cut: as unusable as none.
        if (length == 0 || length >= kMaxPath)
            return Fail(kDXInfoNoSystemDirectory);
        path = folder;
        if (path.back() != '\\')
            path += '\\';
        path += file;
    }
    if (!HostCanReadLibraryFile(path.c_str()))
        return Fail(kDXInfoFileNotFound);
    // The version comes from calling a function the library exports, so the library has to be
    // loaded into this process, not just read.
    HMODULE library = LoadLibraryA(path.c_str());
    if (!library)
        return Fail(kDXInfoNoVersion);
    auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(library, "DllGetVersion"));
    DLLVERSIONINFO info{};
    // The callee uses cbSize to tell which layout of the structure it may fill, so it must be set
    // before the call.
    info.cbSize = sizeof info;
    const bool read = getVersion && getVersion(&info) >= 0;
    // Unloading must follow the call, as getVersion points into the library. The numbers are in
    // info by then and outlive it.
    FreeLibrary(library);
    if (!read)
        return Fail(kDXInfoNoVersion);
    *major = info.dwMajorVersion;
    *minor = info.dwMinorVersion;
    *build = info.dwBuildNumber;
    return true;
}

bool DXInfo::GetFileVersionText(const char* file, char* text, std::size_t size)
{
    if (!file || !text || size == 0)
        return false;
    char* version = nullptr;
    // A successful read hands over a malloc'ed text, which this method copies and then frees.
    if (ReadFileVersionText(file, &version) != EFileVersionText::Read)
        return false;
    CopyCut(text, size, version);
    std::free(version);
    return true;
}

bool DXInfo::GetDirectXFileVersion(i32 id, char* text, std::size_t size)
{
    ResetResult();
    if (!m_Initialised)
        return Fail(kDXInfoNotInitialised);
    if (!text || size == 0)
        return Fail(kDXInfoBadArgument);
    const char* file = FileOfId(id);
    if (!file)
        return Fail(kDXInfoNoVersion);
    DWORD major = 0, minor = 0, build = 0;
    // This call resets the codes itself and stores its own failure, which the fallback below has
    // to clear if it succeeds.
    if (GetDllVersion(file, &major, &minor, &build))
    {
        std::snprintf(text, size, "%d.%d.%d", static_cast<int>(major), static_cast<int>(minor),
                      static_cast<int>(build));
        return true;
    }
    if (GetFileVersionText(file, text, size))
    {
        // The library answered after all: the DllGetVersion failure is not
        // this query's result.
        ResetResult();
        return true;
    }
    return Fail(kDXInfoNoVersion);
}

i32 DXInfo::GetDetail(bool* failed) const
{
    if (failed)
        *failed = m_Result != kDXInfoNotSet;
    return m_Detail;
}

void DXInfo::SetResult(i32 result, i32 detail)
{
    m_Result = result;
    m_Detail = detail;
}

void DXInfo::ResetResult()
{
    m_Result = kDXInfoNotSet;
    m_Detail = kDXInfoNotSet;
}

void DXInfo::GetErrorText(char* text, std::size_t size) const
{
    CopyCut(text, size, ErrorText(m_Detail));
}

const char* DXInfo::ErrorText(i32 code)
{
    switch (code)
    {
    case kDXInfoNotSet:
        return "Le code d'erreur n'a pas encore été initialisé.";
    case kDXInfoSucceeded:
        return "La derniere fonction à reussi.";
    case kDXInfoNotInitialised:
        return "L'objet n'est pas initialisé.";
    case kDXInfoNoSystemDirectory:
        return "Le répertoire systéme de windows ne peut être déterminé.";
    case kDXInfoFileNotFound:
        return "Un fichier est introuvable.";
    case kDXInfoNoVersion:
        return "Le numéro de version de cette dll ne peut être lu.";
    case kDXInfoBadArgument:
        return "Un des arguments de la fonction est invalide.";
    default:
        return "Code d'erreur inconnu !";
    }
}

const char* DXInfo::FileOfId(i32 id)
{
    if (id < kDXInfoFirstFileId || id > kDXInfoLastFileId)
        return nullptr;
    // The range test makes the subtraction a valid index: id 107 gives entry 7, "D3DRM.DLL".
    return kFiles[id - kDXInfoFirstFileId];
}

HRESULT GetSurfaceDescription(IDirectDrawSurface4* surface, DDSURFACEDESC2* description)
{
    if (!surface || !description)
        return E_INVALIDARG;
    return surface->GetSurfaceDesc(description);
}

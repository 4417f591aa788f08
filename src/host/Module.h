#pragma once
// Libraries and the system version, as the DirectX version detection asks for
// them. Here every library is linked into the program: a "library" is a name
// with a table of exported functions that the stand-ins register, and loading
// it only checks that the name is known.
//
// The table knows "DDRAW.DLL" (DirectDrawCreate, DirectDrawCreateEx,
// DirectDrawEnumerateA, DirectDrawEnumerateExA) and "DINPUT.DLL"
// (DirectInputCreateA); further stand-ins may register their own.
#include "host/Win32Types.h"

using FARPROC = void (*)();

// Registers (or replaces) an export of a library; names ignore letter case.
// A null function removes the export again.
void RegisterHostModuleExport(const char* module, const char* name, FARPROC function);

// The system folder: "C:\WINDOWS\SYSTEM" unless a test set another (an
// empty one makes the call fail). Copies at most size - 1 characters and
// answers the text's length, 0 on failure.
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
void SetHostSystemDirectory(const char* folder);
// Whether a library file can be read: its folder is the system folder
// (letter case ignored) and the module table knows its name. A bare name is
// not read from the working folder.
bool HostCanReadLibraryFile(const char* path);

// What a library's "DllGetVersion" export fills (cbSize 20).
struct DLLVERSIONINFO
{
    DWORD cbSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformID;
};
using DLLGETVERSIONPROC = HRESULT (*)(DLLVERSIONINFO* info);

// A handle of a registered library, or null when the name is unknown (or
// hidden by a test). A path loads only from the system folder.
HMODULE LoadLibraryA(const char* name);
BOOL FreeLibrary(HMODULE module);
// Finds an export of a library handle. The process handle of GetModuleHandleA
// (host/System.h) stands for the whole program and finds the exports of every
// library.
FARPROC GetProcAddress(HMODULE module, const char* name);

// For tests: hides a library ("DDRAW.DLL") or one export ("DDRAW.DLL",
// "DirectDrawCreateEx") as if it were not installed; show again with false.
void SetHostModuleHidden(const char* module, bool hidden);
void SetHostExportHidden(const char* module, const char* name, bool hidden);

constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};

// The Windows version this port reports: the NT family, version 5.1.
BOOL GetVersionExA(OSVERSIONINFOA* info);
// For tests: the version GetVersionExA reports; a platform of 0 makes it fail.
// ResetHostVersion puts back the default.
void SetHostVersion(DWORD platform, DWORD major, DWORD minor);
void ResetHostVersion();

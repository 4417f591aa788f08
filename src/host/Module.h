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
void RegisterHostModuleExport(const char* module, const char* name, FARPROC function);

// A handle of a registered library, or null when the name is unknown (or
// hidden by a test).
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

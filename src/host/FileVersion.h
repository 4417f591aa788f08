#pragma once
// Version resources of the system libraries, as GetFileVersionInfoA and
// VerQueryValueA give them. The libraries are linked into the program: each
// known name has a FileVersion text ("dsound.dll" reports "4.09.00.0904",
// the DirectSound generation the sound library asks for, "ddraw.dll"
// "4.06.00.0318", DirectX 6), looked up by the path's last component, in one language
// and code page (0x0409, 0x04B0). Tests may give any text, or a failure at
// each step.
#include "host/Win32Types.h"

DWORD GetFileVersionInfoSizeA(const char* name, DWORD* handle);
BOOL GetFileVersionInfoA(const char* name, DWORD handle, DWORD size, void* data);
// Sub-blocks: "\VarFileInfo\Translation" (language and code page, two u16)
// and "\StringFileInfo\llllcccc\FileVersion" (the text).
BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* length);

enum class EHostVersionFault
{
    None,
    NoResource,    // GetFileVersionInfoSizeA answers 0
    ReadFails,     // GetFileVersionInfoA fails
    NoTranslation, // the translation query fails
    NoText,        // the FileVersion query fails
};

// For tests: the version resource of a library (names ignore letter case);
// ResetHostFileVersions puts back the program's own.
void SetHostFileVersion(const char* name, const char* text, EHostVersionFault fault = EHostVersionFault::None);
void ResetHostFileVersions();

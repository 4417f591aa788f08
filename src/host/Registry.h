#pragma once
// The registry calls of the font-file operations, over a small key store of
// the process: keys by path without regard to letter case under the
// predefined roots, each with string values. The store starts with the
// fonts keys of both Windows families; nothing is kept past the process.
#include "host/Win32Types.h"

#include <string>

struct CHostKey;
using HKEY = CHostKey*;
using REGSAM = DWORD;
using LSTATUS = LONG;

extern HKEY const HKEY_LOCAL_MACHINE;
extern HKEY const HKEY_CURRENT_USER;

constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
constexpr LSTATUS ERROR_MORE_DATA = 234;
constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_SZ = 1;

// Opens an existing key; ERROR_FILE_NOT_FOUND when the store lacks it.
LSTATUS RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);
// Opens a key, making it (and the keys above it) when missing.
LSTATUS RegCreateKeyA(HKEY root, LPCSTR subKey, HKEY* result);
LSTATUS RegCloseKey(HKEY key);
// Only REG_SZ values are kept: `size` bytes, up to the first terminator.
LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Copies the string with its terminator into `data` (`*size` bytes);
// ERROR_MORE_DATA with the size needed when it does not fit.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR name);

// For tests: empties the store back to its first keys.
void HostResetRegistry();

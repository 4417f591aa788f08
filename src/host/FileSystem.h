#pragma once
// Folder creation, whole-file replacement and file search over the host's
// files.
//
// CreateDirectoryA takes a host path (the callers build it from their own
// trusted base); it fails when the folder exists already or its parent does
// not, as on Windows. HostReplaceFile writes a player's file (settings,
// media list, saves) to a temporary file beside it and renames it into
// place, so that a failed write never loses the previous file.
#include "host/Win32Types.h"

#include <cstdint>

#include <string>

// Creates one folder (mode 0755 before the umask); the security argument is
// not used. FALSE when it exists already or cannot be made.
BOOL CreateDirectoryA(LPCSTR path, void* security);

// Replaces `path` with `content`: written and synced to a temporary file in
// the same folder, given the previous file's permission bits (0644 for a new
// file) and renamed over it. False, with the previous file untouched and no
// temporary file left, when any step fails.
bool HostReplaceFile(const std::string& path, const std::string& content);

// ---------------------------------------------------------------- file search

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t(0));

// What a search gives of one entry: its attributes and its name. The
// engine reads no other field.
struct WIN32_FIND_DATAA
{
    DWORD dwFileAttributes = 0;
    char cFileName[MAX_PATH] = {};
};

// Finds the entries of a folder whose names match a pattern: a host path
// whose last component may hold '*' (any run of characters, none too) and
// '?' (one character), matched without regard to letter case, as the
// players' files were named on a system that ignored it; '/' or '\\'
// separates the folder from the pattern, and a pattern without a folder
// searches the current one. "." and ".." never match. The first match (in
// byte order of the names) goes into `data` (when given);
// INVALID_HANDLE_VALUE when none matches or the folder cannot be read. A
// valid handle is given back with FindClose.
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
// FALSE for INVALID_HANDLE_VALUE or null.
BOOL FindClose(HANDLE search);

// True when `name` matches `pattern` as FindFirstFileA matches them.
bool HostMatchesPattern(const char* pattern, const char* name);

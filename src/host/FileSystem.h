#pragma once
// Folder creation and whole-file replacement over the host's files.
//
// CreateDirectoryA takes a host path (the callers build it from their own
// trusted base); it fails when the folder exists already or its parent does
// not, as on Windows. HostReplaceFile writes a player's file (settings,
// media list, saves) to a temporary file beside it and renames it into
// place, so that a failed write never loses the previous file.
#include "host/Win32Types.h"

#include <string>

// Creates one folder (mode 0755 before the umask); the security argument is
// not used. FALSE when it exists already or cannot be made.
BOOL CreateDirectoryA(LPCSTR path, void* security);

// Replaces `path` with `content`: written and synced to a temporary file in
// the same folder, given the previous file's permission bits (0644 for a new
// file) and renamed over it. False, with the previous file untouched and no
// temporary file left, when any step fails.
bool HostReplaceFile(const std::string& path, const std::string& content);

#pragma once
// The path resolver: data names, written the Windows way, onto the host's
// files.
//
// Data names arrive with backslashes and in any letter case
// ("Scp\Global.scp", "scp\BUILDMENU.scp"). A name is resolved under a base
// folder: both separators split it, and each component is found in its folder
// without regard to letter case (an exact match first, then the first name in
// byte order that folds to the same letters). Folder listings are kept in a
// cache, one per folder, refreshed when the folder changes.
//
// Names from data, scripts, saves or players never reach outside the base:
// an absolute name, a drive specification (any ':') and a ".." component are
// refused. The base itself is trusted (the installed game folder, a folder
// of the settings): it may be absolute, and a base that begins with a drive
// ("D:\datas\") stands for the folder that the drive is mapped to
// (host/Drives.h).
//
// Files open in the Windows modes: "rt", and "r" without "b", read in text
// mode, in which a carriage return before a line feed is removed; positions
// (fseek, ftell) stay those of the bytes of the file.
#include <cstdio>
#include <string>

enum class EHostPath
{
    Found,   // the name resolved; the path is in the output
    Missing, // a component does not exist (or the base is not mapped)
    Refused, // the name is absolute, has a drive or a ".." component
};

// Resolves `name` under `base` (null or empty: the current folder) into a
// host path. With `forCreate`, the last component need not exist: when no
// entry folds to it, it is kept as written, in a folder that exists.
EHostPath HostResolvePath(const char* base, const char* name, std::string& path, bool forCreate = false);

// Resolves `name` under `base` and opens it with a Windows mode text ("rb",
// "rt", "wb", "a+b", ...). Modes that write may create the last component.
// `status`, when given, receives how the name resolved.
std::FILE* HostOpenFile(const char* base, const char* name, const char* mode, EHostPath* status = nullptr);

// Opens a host path as it stands with a Windows mode text (text reading as
// above).
std::FILE* HostOpenPath(const char* path, const char* mode);

// True when `name` is a relative data name: no absolute start, no ':' and no
// ".." component.
bool HostIsSafeDataName(const char* name);

// Forgets every cached folder listing.
void HostClearPathCache();

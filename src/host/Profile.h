#pragma once
// The Windows profile (INI) functions over the host's files.
//
// A profile file holds "[section]" lines followed by "key=value" lines.
// Sections and keys are found without regard to ASCII letter case, with the
// blanks around them ignored, in the file and in the names the caller gives
// (which are also written without them); the first section of a name and the
// first key of a name within it count. Lines starting with ';' are comments. A value is
// the text after the first '=', without the blanks around it; a value written
// between a pair of double or single quotes is read without them (so a value
// whose blanks matter is written quoted by hand). The files are text: a NUL
// byte ends the text of its line for the reader (what follows it on that
// line is not read), so a value cut by one reads as the text before it.
//
// The file name is a host path. Its last component (and the folders of a
// Windows-style remainder written with backslashes) is found without regard
// to case, so "Config.INI" answers for "config.ini".
#include "host/Win32Types.h"

// Copies the value of `key` in `section` of `fileName` into `buffer`, cut to
// `size` - 1 characters and terminated. A missing file, section or key copies
// `defaultValue` instead (null: the empty text), its trailing blanks removed.
// Returns the number of characters copied, without the terminator: always
// the length of the text the caller finds in `buffer`. With a
// null section or key, or a size of 0, nothing is read: the result is 0 (and
// an empty text when the buffer has room).
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);

// Writes `key`=`value` into `section` of `fileName`, creating the file and
// the section when they are missing; an existing key keeps its place and
// spelling. A null `value` removes the key; a null `key` removes the whole
// section. Lines are ended with CR LF.
//
// The file is rewritten through a temporary file beside it that is renamed
// into place, so a failed write leaves the previous file whole. Names and
// values holding a line break, a section holding ']', a key holding '=' and
// a key opening with '[' or ';' (which would read back as other lines, keys,
// sections or comments) are refused. Returns FALSE when the write is refused
// or fails.
//
// Two processes may write one file at once: each write holds an advisory
// lock on the lock file beside it (NAME.lock, which stays) from its read to
// its rename, so that neither replaces the file with a copy that lacks the
// other's change. A write that cannot take the lock (another user's lock
// file that does not open, a lock held past CHostFileLock's bound) fails,
// traced with the lock file's name. A write that changes nothing (the key
// holds that value already, a key or section to remove is not there)
// succeeds without taking the lock or rewriting the file. The temporary is
// "~NAME.XXXXXX" (HostAsidePrefix).
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// Removes the temporary files beside `fileName` ("~NAME.XXXXXX", six
// letters or digits) that a write killed on the way left behind, as
// HostRemoveStaleTemporaries does: never a live writer's (each is locked by
// its writer), and never one that may hold the only copy of a write that a
// power cut undid. Names of the earlier form NAME.XXXXXX are left: a
// player's own config.ini.backup has it. Called when the program starts.
void HostRemoveStaleProfileTemporaries(LPCSTR fileName);

#pragma once
// Folder creation, whole-file replacement and file search over the host's
// files.
//
// CreateDirectoryA takes a host path (the callers build it from their own
// trusted base); it fails when the folder exists already or its parent does
// not, as on Windows. HostReplaceFile writes a player's file (settings,
// media list, saves) to a temporary file beside it and renames it into
// place, so that a failed write never loses the previous file; the tools
// write their outputs the same way (CHostReplacement). CHostFileLock keeps
// two processes' read-change-rename of one file apart.
#include "host/Win32Types.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <string>

// Creates one folder (mode 0755 before the umask); the security argument is
// not used. FALSE when it exists already or cannot be made.
BOOL CreateDirectoryA(LPCSTR path, void* security);

// Replaces `path` with `content`: written and synced to a temporary file in
// the same folder, given the previous file's permission bits (for a new
// file, 0666 less the umask) and renamed over it. False, with the previous file untouched and no
// temporary file left, when any step fails.
bool HostReplaceFile(const std::string& path, const std::string& content);
bool HostReplaceFile(const std::string& path, const void* data, std::size_t size);

// The file that takes the place of `path` once it is whole: everything that
// writes a file of the engine or of a tool over a previous one goes through
// it. The temporary is made beside the target with mkstemp (created with
// O_EXCL, mode 0600): a name no other process holds, never a link followed,
// so that in a shared folder no one else's file or link at a foreseeable
// name is written through. It is named after the target ("NAME.XXXXXX"), or
// `prefix` + "XXXXXX" in the target's folder for a caller whose listings
// must not take it (saves). Commit gives it the previous file's permission
// bits (for a new file, 0666 less the umask, as a file created by name),
// syncs it and renames it over the target; an object that goes uncommitted
// removes its temporary and leaves the target as it was. The temporary is
// locked (flock) from its creation to its rename (or its close, with
// Finish), so that what a killed writer left is told from a live one's.
class CHostReplacement
{
public:
    explicit CHostReplacement(const std::string& path, const char* prefix = nullptr);
    ~CHostReplacement();
    CHostReplacement(const CHostReplacement&) = delete;
    CHostReplacement& operator=(const CHostReplacement&) = delete;

    // False when the temporary could not be made (errno says why).
    bool Ok() const { return m_Fd >= 0; }
    const std::string& Target() const { return m_Target; }
    const std::string& TemporaryPath() const { return m_Temporary; }
    // A binary stdio stream over the temporary, owned by the object; null
    // when it is not Ok.
    std::FILE* Stream();
    // Appends bytes (through the stream once there is one); false on a
    // short write, which fails the Commit too.
    bool Write(const void* data, std::size_t size);
    // The caller closed the stream itself (a writer that closes its file
    // when it fails): the object forgets it; the temporary is still removed.
    void ForgetStream();
    // Flushes, syncs and closes the temporary with the target's permission
    // bits, then renames it over the target. False, with the temporary
    // removed, when a step fails.
    bool Commit();
    // Commit's first half for a caller that chooses the final name itself:
    // the temporary whole and closed, still to be moved by the caller
    // (Release once it is) or removed by the destructor.
    bool Finish();
    void Release() { m_Temporary.clear(); }

private:
    bool Flush();
    void Close();

    std::string m_Target;
    std::string m_Temporary;
    int m_Fd = -1;
    std::FILE* m_Stream = nullptr;
    bool m_Failed = false;
};

// Removes from `folder` the temporaries of CHostReplacement that writers
// killed on the way left: the plain files whose names `isTemporary` takes,
// not empty, that no live writer holds locked. Links are never followed.
void HostRemoveStaleTemporaries(const std::string& folder, bool (*isTemporary)(const char* name));

// A new folder of this process's own in `beside`, made with mkdtemp (mode
// 0700) under `prefix` + six random characters: never a folder or link that
// someone made first at a foreseeable name. Its path, or empty (errno set)
// when it cannot be made.
std::string HostMakePrivateFolder(const std::string& beside, const std::string& prefix);

// An advisory lock (flock) on the lock file `path`, created when it is
// missing (mode 0644, never through a link; anything but a plain file
// there, a FIFO or a device, is refused, never waited on). The kernel gives it back when
// the holder dies, so a crash never leaves it taken. The lock file itself
// is never replaced: whoever renames files beside it locks this file, not
// the file the rename replaces.
class CHostFileLock
{
public:
    // `wait`: block until the lock is free; otherwise take it only when no
    // one holds it (Busy then says someone does).
    CHostFileLock(const std::string& path, bool wait);
    ~CHostFileLock();
    CHostFileLock(const CHostFileLock&) = delete;
    CHostFileLock& operator=(const CHostFileLock&) = delete;

    bool Held() const { return m_Fd >= 0; }
    bool Busy() const { return m_Busy; }
    // Keeps the lock to the end of the process (the descriptor is left open).
    void KeepForProcess() { m_Fd = -1; }

private:
    int m_Fd = -1;
    bool m_Busy = false;
};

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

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

#include <functional>
#include <string>

// Creates one folder (mode 0755 before the umask) and syncs the folder that
// holds it, so that a power cut after the call does not lose the new folder
// (nor what is later renamed into it); the security argument is not used.
// FALSE when it exists already or cannot be made, or when that sync fails
// (the folder is then there, but may not be after a power cut).
BOOL CreateDirectoryA(LPCSTR path, void* security);

// Syncs the folder that holds `path` (its last component's folder): what
// was renamed into it, or made or removed in it, is on the disk once this
// answers true. False, with errno, when the folder cannot be opened or
// synced.
bool HostSyncFolderOf(const std::string& path);

// The steps of the file layer that decide what a power cut leaves (a
// temporary's data synced, its rename into place, the folder synced after
// it) and the pauses of a lock's wait. A test sets a hook to see their
// order or to fail one (false: the step fails with EIO, undone; a pause
// refused ends the wait as its bound would); null (the default) runs them
// all.
enum class EHostFileStep
{
    SyncFile,
    Rename,
    SyncFolder,
    LockWait,      // a waiting CHostFileLock found the lock held (the lock file's path)
    MakeTemporary, // a CHostReplacement's temporary made, not yet locked (its path)
};
using HostFileStepHook = bool (*)(EHostFileStep step, const char* path);
void HostSetFileStepHook(HostFileStepHook hook);

// Where the file layer's failure messages go (a lock that cannot be taken,
// a file that is no plain file): the engine's trace installs itself here
// (platform/Trace); until it does, and in the host's own tests, the
// debugger output (OutputDebugStringA) takes them.
using HostFileTraceFunction = void (*)(const char* text);
void HostSetFileTrace(HostFileTraceFunction trace);
void HostTraceFile(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces `path` with `content`: written and synced to a temporary file in
// the same folder, given the previous file's permission bits (for a new
// file, 0666 less the umask), renamed over it and the folder synced. False,
// with the previous file untouched and no temporary file left, when any
// step before the rename fails; false too when the folder's sync after it
// fails (the new file is in place, but a power cut may still undo that).
// `prefix` names the temporary as CHostReplacement does.
bool HostReplaceFile(const std::string& path, const std::string& content, const char* prefix = nullptr);
bool HostReplaceFile(const std::string& path, const void* data, std::size_t size, const char* prefix = nullptr);

// The prefix of the temporaries that the clean-up may take for a target:
// "~" + the target's last component + "." (a save's "~Save.001.", the
// settings' "~config.ini."), a form that no player gives a file of theirs.
std::string HostAsidePrefix(const std::string& path);
// Whether `name` is of the form of a temporary that `prefix` (a
// HostAsidePrefix) begins: the prefix and six letters or digits.
bool HostIsAsideTemporaryOf(const char* name, const std::string& prefix);

// The file that takes the place of `path` once it is whole: everything that
// writes a file of the engine or of a tool over a previous one goes through
// it. The temporary is made beside the target with mkstemp (created with
// O_EXCL, mode 0600): a name no other process holds, never a link followed,
// so that in a shared folder no one else's file or link at a foreseeable
// name is written through. It is named `prefix` + "XXXXXX" in the target's
// folder, by default HostAsidePrefix's "~NAME.XXXXXX" (a form that no
// listing of the engine takes and that the clean-up below knows). Commit
// gives it the previous file's permission
// bits (for a new file, 0666 less the umask, as a file created by name),
// syncs it, renames it over the target and syncs the folder (without that,
// a power cut seconds after a save that answered true may find the folder
// as it was before the rename); an object that goes uncommitted
// removes its temporary and leaves the target as it was. The temporary is
// locked (flock) from its creation to its rename (or its close, with
// Finish), so that what a killed writer left is told from a live one's; a
// temporary that a clean-up removed before it was locked is made again.
// Once a temporary of the "~NAME." form is in place, what killed writers of
// the same target left beside it (older than the target now) is removed.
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
    // bits, then renames it over the target and syncs the folder. False,
    // with the temporary removed, when a step before the rename fails;
    // false too when the folder's sync fails (the target is the new file).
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
// killed on the way left and that can hold no one's only copy: the plain
// files whose names `isTemporary` takes, of the form HostAsidePrefix gives
// ("~" + TARGET + "." + six characters), that no live writer holds locked,
// and that are empty, or whose target has been replaced since they were
// last written (TARGET a plain file whose modification time is later).
// Any other is kept: a temporary whole and synced whose rename a power cut
// undid is newer than its target (or the target is missing) and may be the
// only copy of a save; nothing here can tell it from a killed writer's torn
// one, so neither is put in place nor removed, until a later write of the
// same target makes it stale; of several such for one target, only the
// newest is kept (the older ones were followed by a later write). Links are
// never followed, and another user's file is never taken.
void HostRemoveStaleTemporaries(const std::string& folder, const std::function<bool(const char* name)>& isTemporary);

// Moves a file that a writer of its own made whole (a tool's output written
// in its private folder, on the target's file system) into place as
// CHostReplacement::Commit does: given the target's permission bits, synced,
// renamed over `target`, the folder synced. False (errno set) when a step
// fails: before the rename, with the target untouched.
bool HostMoveIntoPlace(const std::string& written, const std::string& target);

// A new folder of this process's own in `beside`, made with mkdtemp (mode
// 0700) under `prefix` + six random characters: never a folder or link that
// someone made first at a foreseeable name. It is locked (flock on the
// folder) while the object lives and removed with its contents with it.
// What a run killed on the way left is removed before the new one is made:
// the folders in `beside` of the same form (prefix + six letters or digits),
// this user's own, real folders (never a link) of mode 0700 as made (a folder
// of the user's that happens to have the form is open to others), that no live object holds
// locked. A folder made but not yet locked that another run's clean-up took
// meanwhile is made again.
class CHostPrivateFolder
{
public:
    CHostPrivateFolder(const std::string& beside, const std::string& prefix);
    ~CHostPrivateFolder() { Remove(); }
    CHostPrivateFolder(const CHostPrivateFolder&) = delete;
    CHostPrivateFolder& operator=(const CHostPrivateFolder&) = delete;

    // False (errno set) when it could not be made.
    bool Ok() const { return !m_Path.empty(); }
    // Its path; empty when it could not be made, or once removed.
    const std::string& Path() const { return m_Path; }
    // Removes it and its contents now.
    void Remove();

private:
    std::string m_Path;
    int m_Fd = -1;
};

// An advisory lock (flock) on the lock file `path`, opened for writing and
// created when it is missing (mode 0600, an older one of this user's made
// 0600 too, never through a link; anything but a plain file
// there, a FIFO or a device, is refused, never waited on). The kernel gives it back when
// the holder dies, so a crash never leaves it taken. The lock file itself
// is never replaced: whoever renames files beside it locks this file, not
// the file the rename replaces. A lock file that cannot be opened (another
// user's, made 0600) or a wait that ran out is traced with the file's name.
class CHostFileLock
{
public:
    // `wait`: wait for the lock while someone holds it, at most
    // HostGetFileLockWait milliseconds, and no later than the end of this
    // thread's CHostFileLockBudget (another process of the same user must
    // not hold the game for ever), then give up with Busy; otherwise take it only when no one
    // holds it (Busy then says someone does). `guarded`, when given, is the
    // file the lock guards: while a holder keeps replacing it (another game
    // writing its settings in a row), it is making progress, and the bound
    // counts from the last change seen, so that only a holder that sits on
    // the lock is given up on.
    CHostFileLock(const std::string& path, bool wait, const std::string& guarded = {});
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

// The lock waits of one frame or one script call, bound together: while one
// of these lives, the waits of this thread's CHostFileLocks take together
// at most HostGetFileLockWait milliseconds (a lock that someone sits on
// refuses the second write of a frame at once, not after a second bound);
// the time between them is not counted. Nested ones share the outermost's.
class CHostFileLockBudget
{
public:
    CHostFileLockBudget();
    ~CHostFileLockBudget();
    CHostFileLockBudget(const CHostFileLockBudget&) = delete;
    CHostFileLockBudget& operator=(const CHostFileLockBudget&) = delete;
};

// How long a waiting CHostFileLock waits, in milliseconds: 5,000 (a writer
// holds its lock for one read, write and rename of a small file). Tests set
// it shorter.
int HostGetFileLockWait();
void HostSetFileLockWait(int milliseconds);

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

#pragma once
// The path resolver: data names, written the Windows way, onto the host's
// files.
//
// Data names arrive with backslashes and in any letter case
// ("Scp\Global.scp", "scp\BUILDMENU.scp"). A name is resolved under a base
// folder: both separators split it, and each component is found in its folder
// without regard to letter case (an exact match first, then the first name in
// byte order that folds to the same letters). Folder listings are kept in a
// cache, one per folder, so that repeated look-ups spare the disk.
//
// A miss is never answered from a listing that may be stale. Folder stamps
// (modification and change times) are coarse on many file systems: a folder
// changed within one tick of a reading keeps its stamp. A listing is
// therefore trusted only when it was read at least the coarsest tick
// (kHostFolderStampTick) after the folder's last change; an untrusted one is
// read again on every look-up, and a trusted one on a miss whose folder
// stamp has moved. Files created, renamed or removed through this resolver
// (HostOpenFile in a writing mode, HostRenamePath, HostRemovePath) update
// the cached listing at once.
//
// Names from data, scripts, saves or players never reach outside the base:
// an absolute name, a drive specification (any ':') and a ".." component are
// refused. The base itself is trusted (the installed game folder, a folder
// of the settings): it may be absolute, and a base that begins with a drive
// ("D:\datas\") stands for the folder that the drive is mapped to
// (host/Drives.h).
//
// Files open in the Windows modes: a mode without "b" ("rt", "r", "wt",
// "a+t", ...) is text mode, in which reading removes a carriage return before
// a line feed and writing stores each line feed as a carriage return and a
// line feed; positions (fseek, ftell) stay those of the bytes of the file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>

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
// above). Only a plain file opens (HostOpenPlainAt's rule): a folder fails
// with EISDIR, a FIFO, a device or a socket with EINVAL and a trace, and
// the open never waits on what it finds.
std::FILE* HostOpenPath(const char* path, const char* mode);

// The one open of a file that the engine did not make (the scripts' files,
// saves, settings, archives, data): `name` opened from the folder `folder`
// (AT_FDCWD: the current one, or an absolute name) with `flags` plus
// O_NONBLOCK, O_NOCTTY and O_CLOEXEC, so that a FIFO with no writer or a
// device at the name cannot hold the open (and the thread that made it) for
// ever; then anything but a plain file is refused: a folder with EISDIR (a
// search goes on to its next candidate), anything else with EINVAL and the
// trace "... refusé (pas un fichier ordinaire)". A plain file's descriptor
// is given back blocking again, to be read and written as any. -1, with
// errno, on failure.
int HostOpenPlainAt(int folder, const char* name, int flags, mode_t mode = 0666);

// True when `name` is a relative data name: no absolute start, no ':' and no
// ".." component.
bool HostIsSafeDataName(const char* name);

// True when `name` begins with the folder `base`, compared as the resolver
// compares names: either separator, repeated separators and "." components
// do not count, each component is compared without regard to letter case,
// and both are absolute (a leading separator) or neither is. `rest`
// receives the components that follow, joined by backslashes (empty when
// the name is the base itself): a name that a caller built by putting the
// base before a data name gives that data name back. Nothing here checks
// the rest; HostResolvePath refuses it as it refuses any data name.
bool HostNameBeginsWithBase(const char* base, const char* name, std::string& rest);

// ------------------------------------------------ names reached without links

// A name reached under a base without following a symbolic link: the base
// is trusted (its own path may hold links), and each component of the name
// is opened from the folder before it with O_NOFOLLOW. What the file
// functions offered to scripts open, remove or rename goes through it, so
// that a link in the game's folder (shipped in it or planted) never takes
// them outside; the engine's own data reads go through links.
class CHostReach
{
public:
    CHostReach() = default;
    ~CHostReach();
    CHostReach(CHostReach&& other) noexcept;
    CHostReach& operator=(CHostReach&& other) noexcept;
    CHostReach(const CHostReach&) = delete;
    CHostReach& operator=(const CHostReach&) = delete;
    void Release();

    int folder = -1;     // the last component's folder, held open (O_PATH); -1: nothing reached
    std::string name;    // the last component in it, as found (as written, to be made)
    std::string path;    // the host path (for the listing cache and messages)
    bool exists = false; // the last component is there
};

// Resolves `name` under `base` as HostResolvePath does, then reaches it
// again one component at a time: a link among the components, the last one
// included (a dangling link too, and one whose target is inside the base),
// gives Refused; so does a folder swapped for a link after the look-up,
// and a last component that is neither a plain file nor a folder (a FIFO,
// a device, a socket).
// With `forCreate` the last component need not exist.
EHostPath HostReachPath(const char* base, const char* name, bool forCreate, CHostReach& reach);

// True when what `reach` names is the file at the host path `hostPath`:
// the same file (any name of it), or a name in its folder that folds to
// its name (one a write would make or replace).
bool HostReachedIs(const CHostReach& reach, const char* hostPath);

// Opens what `reach` names with a C library mode ("r", "wb", "a+", ...; "t"
// and "b" change nothing), never through a link and closed on exec; a
// folder is refused (EISDIR). Null, with errno, on failure.
std::FILE* HostOpenReached(const CHostReach& reach, const char* mode);

// Removes what `reach` names (a file, or an empty folder), or renames one
// reached name to another (replacing what is there); both update the cached
// listings. False, with errno, on failure.
bool HostRemoveReached(const CHostReach& reach);
bool HostRenameReached(const CHostReach& from, const CHostReach& to);

// Forgets every cached folder listing.
void HostClearPathCache();

// Renames the host path `from` to `to` (std::rename) and updates the cached
// listings of both folders. False, with errno, when the rename fails.
bool HostRenamePath(const char* from, const char* to);

// Removes the host path `path` (a file or an empty folder) and updates the
// cached listing of its folder. False, with errno, when the removal fails.
bool HostRemovePath(const char* path);

// ------------------------------------------------ folder stamps (for tests)

// What identifies a folder's state: its device and inode, and its
// modification and change times in nanoseconds since 1970 (UTC).
struct HostFolderStamp
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
};

// The coarsest folder stamp tick expected on the players' file systems
// (FAT keeps modification times in steps of two seconds), in nanoseconds.
constexpr std::int64_t kHostFolderStampTick = 2'000'000'000;

// Reads a folder's stamp with stat; false when the path is not a folder.
bool HostReadFolderStamp(const char* folder, HostFolderStamp& stamp);

// The source of folder stamps (null: HostReadFolderStamp) and the clock,
// in nanoseconds since 1970, that the cache compares them with (null: the
// real-time clock). Tests set them to hold a stamp still across a write.
using HostFolderStampSource = bool (*)(const char* folder, HostFolderStamp& stamp);
using HostPathClock = std::int64_t (*)();
void HostSetFolderStampSource(HostFolderStampSource source);
void HostSetPathClock(HostPathClock clock);

// How many times a folder's entries have been read from the disk since the
// program started.
std::uint64_t HostGetFolderReadCount();

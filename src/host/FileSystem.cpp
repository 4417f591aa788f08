#include "host/FileSystem.h"

#include "host/Paths.h"
#include "host/System.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
HostFileStepHook s_StepHook = nullptr;
HostFileTraceFunction s_Trace = nullptr;
int s_LockWait = 5000;

// False (errno EIO) when a test's hook fails the step.
bool StepAllowed(EHostFileStep step, const std::string& path)
{
    if (!s_StepHook || s_StepHook(step, path.c_str()))
        return true;
    errno = EIO;
    return false;
}

std::string FolderPathOf(const std::string& path)
{
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return path.empty() ? "." : "/";
    const std::size_t slash = path.find_last_of('/', end);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
} // namespace

void HostSetFileStepHook(HostFileStepHook hook)
{
    s_StepHook = hook;
}

void HostSetFileTrace(HostFileTraceFunction trace)
{
    s_Trace = trace;
}

void HostTraceFile(const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (s_Trace)
        s_Trace(text);
    else
    {
        OutputDebugStringA(text);
        OutputDebugStringA("\n");
    }
}

int HostGetFileLockWait()
{
    return s_LockWait;
}

void HostSetFileLockWait(int milliseconds)
{
    s_LockWait = milliseconds < 0 ? 0 : milliseconds;
}

bool HostSyncFolderOf(const std::string& path)
{
    const std::string folder = FolderPathOf(path);
    if (!StepAllowed(EHostFileStep::SyncFolder, folder))
        return false;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int result;
    do
        result = fsync(fd);
    while (result != 0 && errno == EINTR);
    const int error = errno;
    close(fd);
    errno = error;
    return result == 0;
}

BOOL CreateDirectoryA(LPCSTR path, void* security)
{
    (void)security;
    if (!path || !*path)
        return FALSE;
    if (mkdir(path, 0755) != 0)
        return FALSE;
    // The resolver's cached listing of the parent learns of the new folder.
    HostClearPathCache();
    // The new folder's entry in its parent: without it on the disk, what is
    // later renamed into the folder (and synced there) goes with it in a
    // power cut.
    return HostSyncFolderOf(path) ? TRUE : FALSE;
}

std::string HostAsidePrefix(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return "~" + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
}

namespace
{
// The bits a file new to the folder takes: what creating it by name would
// give (0666 less the user's umask), as the outputs written in place did
// before they went through a temporary (whose own bits, mkstemp's 0600,
// say nothing). Read from the kernel's record, never by setting the umask,
// which another thread may be creating a file under.
mode_t NewFileMode()
{
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "r"))
    {
        char line[128];
        while (std::fgets(line, sizeof line, status))
        {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1)
            {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

// Locks `fd`, made at `name` a moment ago, and says whether it is still
// what that name holds: a clean-up removes only what it holds locked, so
// one still at its name once locked stays its maker's.
bool LockedAtItsName(int fd, const char* name)
{
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR)
    {
    }
    struct stat held = {}, named = {};
    return fstat(fd, &held) == 0 && lstat(name, &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t wrote = write(fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}
} // namespace

CHostReplacement::CHostReplacement(const std::string& path, const char* prefix) : m_Target(path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string pattern = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                                (prefix ? std::string(prefix) : HostAsidePrefix(path)) + "XXXXXX";
    // A clean-up may take an empty temporary in the moment between its
    // creation and its lock: one no longer at its name once locked is made
    // again (a clean-up removes only what it holds locked, so a temporary
    // still at its name once locked stays this writer's).
    for (int attempt = 0; attempt < 8 && m_Fd < 0; ++attempt)
    {
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        m_Fd = mkostemp(name.data(), O_CLOEXEC);
        if (m_Fd < 0)
            return;
        if (!StepAllowed(EHostFileStep::MakeTemporary, name.data()))
        {
            const int error = errno;
            HostRemovePath(name.data());
            close(m_Fd);
            m_Fd = -1;
            errno = error;
            return;
        }
        // Locked while it is written, to its rename: what a writer killed
        // on the way leaves is told from a live writer's
        // (HostRemoveStaleTemporaries).
        if (LockedAtItsName(m_Fd, name.data()))
            m_Temporary = name.data();
        else
        {
            close(m_Fd);
            m_Fd = -1;
        }
    }
}

CHostReplacement::~CHostReplacement()
{
    Close();
    if (!m_Temporary.empty())
        HostRemovePath(m_Temporary.c_str());
}

void CHostReplacement::Close()
{
    if (m_Stream)
    {
        if (std::fclose(m_Stream) != 0)
            m_Failed = true;
        m_Stream = nullptr;
        m_Fd = -1;
    }
    else if (m_Fd >= 0)
    {
        if (close(m_Fd) != 0)
            m_Failed = true;
        m_Fd = -1;
    }
}

std::FILE* CHostReplacement::Stream()
{
    if (!m_Stream && m_Fd >= 0)
        m_Stream = fdopen(m_Fd, "wb");
    return m_Stream;
}

bool CHostReplacement::Write(const void* data, std::size_t size)
{
    bool ok = m_Fd >= 0;
    if (ok && m_Stream)
        ok = size == 0 || std::fwrite(data, 1, size, m_Stream) == size;
    else if (ok)
        ok = WriteAll(m_Fd, data, size);
    if (!ok)
        m_Failed = true;
    return ok;
}

void CHostReplacement::ForgetStream()
{
    m_Stream = nullptr;
    m_Fd = -1;
    m_Failed = true;
}

namespace
{
// Gives the open file `fd` (written at `written`) the bits of the file it
// is to replace (a link in its place, which the rename replaces, never
// follows, lends none of its target's; for a new file, NewFileMode) and
// syncs its data.
bool SyncForTarget(int fd, const std::string& written, const std::string& target)
{
    struct stat previous = {};
    const mode_t mode = lstat(target.c_str(), &previous) == 0 && S_ISREG(previous.st_mode)
                            ? (previous.st_mode & 07777)
                            : NewFileMode();
    return fchmod(fd, mode) == 0 && StepAllowed(EHostFileStep::SyncFile, written) && fsync(fd) == 0;
}

bool RenameIntoPlace(const std::string& written, const std::string& target)
{
    return StepAllowed(EHostFileStep::Rename, target) && HostRenamePath(written.c_str(), target.c_str());
}

} // namespace

bool HostIsAsideTemporaryOf(const char* name, const std::string& prefix)
{
    if (std::strlen(name) != prefix.size() + 6 || std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
        return false;
    for (const char* c = name + prefix.size(); *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

bool CHostReplacement::Flush()
{
    if (m_Fd < 0 || m_Failed)
        return false;
    // A write through the stream that failed earlier (its caller unchecked)
    // fails the file too.
    if (m_Stream && (std::fflush(m_Stream) != 0 || std::ferror(m_Stream)))
        return false;
    return SyncForTarget(m_Fd, m_Temporary, m_Target);
}

bool CHostReplacement::Finish()
{
    const bool ok = Flush();
    Close();
    return ok && !m_Failed;
}

bool CHostReplacement::Commit()
{
    // Renamed while still open, and so still locked: a clean-up of stale
    // temporaries never takes this one between its close and its rename.
    const std::string temporary = m_Temporary;
    const bool moved = Flush() && RenameIntoPlace(m_Temporary, m_Target);
    if (moved)
        m_Temporary.clear();
    // The rename is on the disk only once the folder is synced: a caller
    // told the file is written must find it there after a power cut.
    const bool synced = moved && HostSyncFolderOf(m_Target);
    Close();
    // What writers of this same target killed on the way left is older than
    // the file now in place, so none of it can be anyone's only copy: gone
    // (only names of the form the clean-up takes, "~" + TARGET + "." + six
    // characters; a live writer's, locked, stays).
    const std::string aside = HostAsidePrefix(m_Target);
    const std::string folder = FolderPathOf(m_Target);
    if (synced && std::filesystem::path(temporary).filename().string().rfind(aside, 0) == 0)
        HostRemoveStaleTemporaries(folder,
                                   [&](const char* name) { return HostIsAsideTemporaryOf(name, aside); });
    return synced && !m_Failed;
}

bool HostMoveIntoPlace(const std::string& written, const std::string& target)
{
    const int fd = open(written.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st = {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok)
        errno = EINVAL;
    ok = ok && SyncForTarget(fd, written, target);
    const int error = errno;
    close(fd);
    errno = error;
    return ok && RenameIntoPlace(written, target) && HostSyncFolderOf(target);
}

void HostRemoveStaleTemporaries(const std::string& folder, const std::function<bool(const char* name)>& isTemporary)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(dir))
            if (isTemporary(entry->d_name))
                names.push_back(entry->d_name);
        closedir(dir);
    }
    // Each candidate held locked until all are decided: no writer takes one
    // back meanwhile (a live writer's is never locked here at all).
    struct Candidate
    {
        std::string path;
        std::string target;
        int fd = -1;
        timespec written = {};
        bool stale = false;
    };
    const auto later = [](const timespec& a, const timespec& b)
    { return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec); };
    std::vector<Candidate> candidates;
    for (const std::string& name : names)
    {
        // "~" + TARGET + "." + six characters.
        if (name.size() < 9 || name[0] != '~' || name[name.size() - 7] != '.')
            continue;
        Candidate c;
        c.path = folder + "/" + name;
        c.target = folder + "/" + name.substr(1, name.size() - 8);
        c.fd = open(c.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (c.fd < 0)
            continue; // a link, or gone already
        // Free of its writer's lock (a writer that has made its file but not
        // yet locked it makes another when it finds this one gone), and
        // still the file of that name (a writer that let it go renamed it
        // into place first).
        struct stat held = {}, named = {}, replaced = {};
        // This user's own only: another's file of the same form in a shared
        // folder is never taken.
        if (flock(c.fd, LOCK_EX | LOCK_NB) != 0 || fstat(c.fd, &held) != 0 || !S_ISREG(held.st_mode) ||
            held.st_uid != geteuid() || lstat(c.path.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino)
        {
            close(c.fd);
            continue;
        }
        c.written = held.st_mtim;
        c.stale = held.st_size == 0 || (lstat(c.target.c_str(), &replaced) == 0 &&
                                        S_ISREG(replaced.st_mode) && later(replaced.st_mtim, held.st_mtim));
        candidates.push_back(std::move(c));
    }
    // Of the whole ones kept for one target, only the newest can be the
    // last save that a power cut or a kill kept from its place: an older
    // one was followed by a later write of the same target. Two written in
    // the same instant are both kept (neither is known to be the later).
    for (Candidate& c : candidates)
        if (!c.stale)
            for (const Candidate& other : candidates)
                if (&other != &c && !other.stale && other.target == c.target &&
                    later(other.written, c.written))
                {
                    c.stale = true;
                    break;
                }
    for (Candidate& c : candidates)
    {
        if (c.stale)
            HostRemovePath(c.path.c_str());
        close(c.fd);
    }
}

bool HostReplaceFile(const std::string& path, const void* data, std::size_t size, const char* prefix)
{
    CHostReplacement file(path, prefix);
    return file.Ok() && file.Write(data, size) && file.Commit();
}

bool HostReplaceFile(const std::string& path, const std::string& content, const char* prefix)
{
    return HostReplaceFile(path, content.data(), content.size(), prefix);
}

namespace
{
// A folder of the private form in `beside` that a killed run left: this
// user's, a real folder, free of any live owner's lock; removed while held.
void RemoveStalePrivateFolders(const std::string& beside, const std::string& prefix)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(beside.c_str()))
    {
        while (const dirent* entry = readdir(dir))
            if (HostIsAsideTemporaryOf(entry->d_name, prefix))
                names.push_back(entry->d_name);
        closedir(dir);
    }
    for (const std::string& name : names)
    {
        const std::string path = beside + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue; // a link, a file, or gone already
        struct stat held = {}, named = {};
        // Mode 0700 as mkdtemp makes it (nothing here widens it): a folder
        // of the user's own that happens to have this form (".hpano-backup")
        // is open to others and stays.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && held.st_uid == geteuid() &&
            (held.st_mode & 077) == 0 && lstat(path.c_str(), &named) == 0 && S_ISDIR(named.st_mode) && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
        {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
        close(fd);
    }
}
} // namespace

CHostPrivateFolder::CHostPrivateFolder(const std::string& beside, const std::string& prefix)
{
    const std::string folder = beside.empty() ? std::string(".") : beside;
    RemoveStalePrivateFolders(folder, prefix);
    const std::string pattern = folder + "/" + prefix + "XXXXXX";
    // Locked as soon as made; one that a concurrent run's clean-up took in
    // between is no longer at its name once locked, and is made again.
    for (int attempt = 0; attempt < 8 && m_Path.empty(); ++attempt)
    {
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data()))
            break;
        m_Fd = open(name.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_Fd < 0)
            continue;
        if (LockedAtItsName(m_Fd, name.data()))
            m_Path = name.data();
        else
        {
            close(m_Fd);
            m_Fd = -1;
        }
    }
    HostClearPathCache();
}

void CHostPrivateFolder::Remove()
{
    if (!m_Path.empty())
    {
        std::error_code error;
        std::filesystem::remove_all(m_Path, error);
        m_Path.clear();
        HostClearPathCache();
    }
    if (m_Fd >= 0)
        close(m_Fd);
    m_Fd = -1;
}

namespace
{
// What tells one state of a guarded file from the next: a replacement
// changes its inode, a write in place its size or time. A missing file is
// a state of its own.
struct GuardedState
{
    ino_t inode = 0;
    off_t size = -1;
    timespec changed = {};
    bool operator==(const GuardedState& o) const
    {
        return inode == o.inode && size == o.size && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

GuardedState ReadGuardedState(const std::string& guarded)
{
    GuardedState state;
    struct stat st = {};
    if (!guarded.empty() && stat(guarded.c_str(), &st) == 0)
    {
        state.inode = st.st_ino;
        state.size = st.st_size;
        state.changed = st.st_mtim;
    }
    return state;
}
} // namespace

namespace
{
// What is left of the waits of this thread's outermost CHostFileLockBudget;
// no bound of its own while none lives.
thread_local int t_BudgetDepth = 0;
thread_local std::chrono::steady_clock::duration t_BudgetLeft{};
} // namespace

CHostFileLockBudget::CHostFileLockBudget()
{
    if (t_BudgetDepth++ == 0)
        t_BudgetLeft = std::chrono::milliseconds(s_LockWait);
}

CHostFileLockBudget::~CHostFileLockBudget()
{
    --t_BudgetDepth;
}

CHostFileLock::CHostFileLock(const std::string& path, bool wait, const std::string& guarded)
{
    // Opened for writing, and made 0600: only who may write the lock file
    // can hold it (a file open for reading takes a flock as well).
    // O_NONBLOCK: a FIFO planted at the name would hold the open for ever;
    // anything but a plain file (a FIFO, a device) is no lock file.
    m_Fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (m_Fd < 0)
    {
        HostTraceFile("Erreur ( CHostFileLock ) : verrou %s impossible à ouvrir (%s) !", path.c_str(),
                      std::strerror(errno));
        return;
    }
    struct stat st = {};
    if (fstat(m_Fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        HostTraceFile("Erreur ( CHostFileLock ) : verrou %s refusé (pas un fichier ordinaire) !", path.c_str());
        close(m_Fd);
        m_Fd = -1;
        return;
    }
    // A lock file an earlier version made 0644 is made private as well:
    // otherwise any local user could still open it for reading and hold it.
    if ((st.st_mode & 077) != 0 && st.st_uid == geteuid())
        fchmod(m_Fd, st.st_mode & 0700);
    // Tried again and again up to the deadline, never a wait without end.
    const auto bound = std::chrono::milliseconds(wait ? s_LockWait : 0);
    // Within a frame or a script call, the waits together take no more
    // than one bound: two writes refused in a row do not take twice it.
    const auto start = std::chrono::steady_clock::now();
    const auto capped = [&](std::chrono::steady_clock::time_point end)
    { return t_BudgetDepth > 0 ? std::min(end, start + t_BudgetLeft) : end; };
    auto deadline = capped(start + bound);
    struct Spent
    {
        std::chrono::steady_clock::time_point start;
        ~Spent()
        {
            if (t_BudgetDepth > 0)
                t_BudgetLeft = std::max(std::chrono::steady_clock::duration::zero(),
                                        t_BudgetLeft - (std::chrono::steady_clock::now() - start));
        }
    } spent{start};
    GuardedState seen = ReadGuardedState(guarded);
    auto pause = std::chrono::milliseconds(1);
    for (;;)
    {
        if (flock(m_Fd, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
        {
            HostTraceFile("Erreur ( CHostFileLock ) : verrou %s impossible à prendre (%s) !", path.c_str(),
                          std::strerror(errno));
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (wait && !guarded.empty())
        {
            // A holder that replaced the guarded file since the last look
            // is writing, not sitting on the lock: the bound starts again.
            const GuardedState state = ReadGuardedState(guarded);
            if (!(state == seen))
            {
                seen = state;
                deadline = capped(now + bound);
            }
        }
        if (now >= deadline || (wait && !StepAllowed(EHostFileStep::LockWait, path)))
        {
            m_Busy = true;
            if (wait)
                HostTraceFile("Erreur ( CHostFileLock ) : verrou %s tenu par un autre processus depuis plus de %d ms, "
                              "écriture refusée !",
                              path.c_str(), s_LockWait);
            break;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    close(m_Fd);
    m_Fd = -1;
}

CHostFileLock::~CHostFileLock()
{
    if (m_Fd >= 0)
        close(m_Fd); // the lock goes with the descriptor
}

// ---------------------------------------------------------------- file search

namespace
{
// One open search. The engine asks only for the first match, so the
// handle holds nothing more.
struct FileSearch
{
};
} // namespace

bool HostMatchesPattern(const char* pattern, const char* name)
{
    if (!pattern || !name)
        return false;
    auto fold = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    // Greedy matching with one backtrack point: the last '*' seen.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name)
    {
        if (*pattern == '*')
        {
            star = pattern++;
            resume = name;
        }
        else if (*pattern && (*pattern == '?' || fold(*pattern) == fold(*name)))
        {
            ++pattern;
            ++name;
        }
        else if (star)
        {
            pattern = star + 1;
            name = ++resume;
        }
        else
            return false;
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data)
{
    if (!pattern || !*pattern)
        return INVALID_HANDLE_VALUE;
    const std::string text = pattern;
    const std::size_t cut = text.find_last_of("/\\");
    std::string folder = cut == std::string::npos ? std::string(".") : text.substr(0, cut == 0 ? 1 : cut);
    const std::string wanted = cut == std::string::npos ? text : text.substr(cut + 1);
    if (wanted.empty())
        return INVALID_HANDLE_VALUE;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return INVALID_HANDLE_VALUE;
    std::string first;
    bool found = false;
    struct stat entryStat = {};
    while (const dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !HostMatchesPattern(wanted.c_str(), name.c_str()))
            continue;
        if (!found || name < first)
            first = name;
        found = true;
    }
    closedir(dir);
    if (!found)
        return INVALID_HANDLE_VALUE;
    if (data)
    {
        *data = WIN32_FIND_DATAA();
        const std::string path = folder + "/" + first;
        data->dwFileAttributes = stat(path.c_str(), &entryStat) == 0 && S_ISDIR(entryStat.st_mode)
                                     ? FILE_ATTRIBUTE_DIRECTORY
                                     : FILE_ATTRIBUTE_NORMAL;
        first.copy(data->cFileName, sizeof data->cFileName - 1);
    }
    return new FileSearch;
}

BOOL FindClose(HANDLE search)
{
    if (!search || search == INVALID_HANDLE_VALUE)
        return FALSE;
    delete static_cast<FileSearch*>(search);
    return TRUE;
}

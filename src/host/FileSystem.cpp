#include "host/FileSystem.h"

#include "host/Paths.h"
#include "host/System.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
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
    std::string pattern;
    if (prefix)
    {
        const std::size_t slash = path.find_last_of('/');
        pattern = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + prefix + "XXXXXX";
    }
    else
        pattern = path + ".XXXXXX";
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
        // Locked while it is written, to its rename: what a writer killed
        // on the way leaves is told from a live writer's
        // (HostRemoveStaleTemporaries).
        while (flock(m_Fd, LOCK_EX) != 0 && errno == EINTR)
        {
        }
        struct stat held = {}, named = {};
        if (fstat(m_Fd, &held) == 0 && lstat(name.data(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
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

bool CHostReplacement::Flush()
{
    if (m_Fd < 0 || m_Failed)
        return false;
    // The bits of the file replaced; a link in its place (which the rename
    // replaces, never follows) lends none of its target's.
    struct stat previous = {};
    const mode_t mode = lstat(m_Target.c_str(), &previous) == 0 && S_ISREG(previous.st_mode)
                            ? (previous.st_mode & 07777)
                            : NewFileMode();
    bool ok = fchmod(m_Fd, mode) == 0;
    // A write through the stream that failed earlier (its caller unchecked)
    // fails the file too.
    if (m_Stream && (std::fflush(m_Stream) != 0 || std::ferror(m_Stream)))
        ok = false;
    if (ok && (!StepAllowed(EHostFileStep::SyncFile, m_Temporary) || fsync(m_Fd) != 0))
        ok = false;
    return ok;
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
    const bool moved = Flush() && StepAllowed(EHostFileStep::Rename, m_Target) &&
                       HostRenamePath(m_Temporary.c_str(), m_Target.c_str());
    if (moved)
        m_Temporary.clear();
    // The rename is on the disk only once the folder is synced: a caller
    // told the file is written must find it there after a power cut.
    const bool synced = moved && HostSyncFolderOf(m_Target);
    Close();
    return synced && !m_Failed;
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
    for (const std::string& name : names)
    {
        // "~" + TARGET + "." + six characters.
        if (name.size() < 9 || name[0] != '~' || name[name.size() - 7] != '.')
            continue;
        const std::string path = folder + "/" + name;
        const std::string target = folder + "/" + name.substr(1, name.size() - 8);
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue; // a link, or gone already
        // Free of its writer's lock (a writer that has made its file but not
        // yet locked it makes another when it finds this one gone), and
        // still the file of that name (a writer that let it go renamed it
        // into place first).
        struct stat held = {}, named = {}, replaced = {};
        const bool stale =
            flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
            (held.st_size == 0 ||
             (lstat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode) &&
              (replaced.st_mtim.tv_sec > held.st_mtim.tv_sec ||
               (replaced.st_mtim.tv_sec == held.st_mtim.tv_sec && replaced.st_mtim.tv_nsec > held.st_mtim.tv_nsec))));
        if (stale)
            HostRemovePath(path.c_str());
        close(fd);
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

std::string HostMakePrivateFolder(const std::string& beside, const std::string& prefix)
{
    const std::string pattern = (beside.empty() ? std::string(".") : beside) + "/" + prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        return {};
    HostClearPathCache();
    return name.data();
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

CHostFileLock::CHostFileLock(const std::string& path, bool wait, const std::string& guarded)
{
    // O_NONBLOCK: a FIFO planted at the name would hold the open for ever;
    // anything but a plain file (a FIFO, a device) is no lock file.
    m_Fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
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
    // Tried again and again up to the deadline, never a wait without end.
    const auto bound = std::chrono::milliseconds(wait ? s_LockWait : 0);
    auto deadline = std::chrono::steady_clock::now() + bound;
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
                deadline = now + bound;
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

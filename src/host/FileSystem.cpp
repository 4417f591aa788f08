#include "host/FileSystem.h"

#include "host/Paths.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

BOOL CreateDirectoryA(LPCSTR path, void* security)
{
    (void)security;
    if (!path || !*path)
        return FALSE;
    if (mkdir(path, 0755) != 0)
        return FALSE;
    // The resolver's cached listing of the parent learns of the new folder.
    HostClearPathCache();
    return TRUE;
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
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    m_Fd = mkostemp(name.data(), O_CLOEXEC);
    // Locked while it is written, to its rename: what a writer killed on
    // the way leaves is told from a live writer's (HostRemoveStaleTemporaries).
    if (m_Fd >= 0)
        while (flock(m_Fd, LOCK_EX) != 0 && errno == EINTR)
        {
        }
    if (m_Fd >= 0)
        m_Temporary = name.data();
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
    if (ok && fsync(m_Fd) != 0)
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
    const bool moved = Flush() && HostRenamePath(m_Temporary.c_str(), m_Target.c_str());
    if (moved)
        m_Temporary.clear();
    Close();
    return moved && !m_Failed;
}

void HostRemoveStaleTemporaries(const std::string& folder, bool (*isTemporary)(const char* name))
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
        const std::string path = folder + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue; // a link, or gone already
        // Free of its writer's lock, not empty (a writer locks its file
        // before it writes a byte: an empty one may be a writer's that has
        // not locked it yet), and still the file of that name (a writer that
        // let it go renamed it into place first).
        struct stat held = {}, named = {};
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            held.st_size > 0 && lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            HostRemovePath(path.c_str());
        close(fd);
    }
}

bool HostReplaceFile(const std::string& path, const void* data, std::size_t size)
{
    CHostReplacement file(path);
    return file.Ok() && file.Write(data, size) && file.Commit();
}

bool HostReplaceFile(const std::string& path, const std::string& content)
{
    return HostReplaceFile(path, content.data(), content.size());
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

CHostFileLock::CHostFileLock(const std::string& path, bool wait)
{
    // O_NONBLOCK: a FIFO planted at the name would hold the open for ever;
    // anything but a plain file (a FIFO, a device) is no lock file.
    m_Fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (m_Fd < 0)
        return;
    struct stat st = {};
    if (fstat(m_Fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(m_Fd);
        m_Fd = -1;
        return;
    }
    int result;
    do
        result = flock(m_Fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return;
    m_Busy = errno == EWOULDBLOCK;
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

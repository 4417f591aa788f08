#include "host/FileSystem.h"

#include "host/Paths.h"

#include <cerrno>
#include <cstdlib>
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

bool HostReplaceFile(const std::string& path, const std::string& content)
{
    std::string temporary = path + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        return false;
    struct stat previous = {};
    mode_t mode = stat(path.c_str(), &previous) == 0 ? (previous.st_mode & 07777) : 0644;
    bool ok = fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < content.size())
    {
        ssize_t wrote = write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(wrote);
    }
    if (ok && fsync(fd) != 0)
        ok = false;
    if (close(fd) != 0)
        ok = false;
    if (ok && !HostRenamePath(name.data(), path.c_str()))
        ok = false;
    if (!ok)
        unlink(name.data());
    return ok;
}

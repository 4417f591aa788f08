#include "host/FileSystem.h"

#include "host/Paths.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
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

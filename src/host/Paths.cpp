#include "host/Paths.h"

#include "host/Drives.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace
{
// ---------------------------------------------------------------- listings

struct FolderListing
{
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    // Folded (ASCII lower-case) name -> the names in the folder, byte order.
    std::unordered_map<std::string, std::vector<std::string>> names;
};

std::mutex s_CacheLock;
std::unordered_map<std::string, FolderListing> s_Cache;

std::string Fold(const std::string& text)
{
    std::string folded = text;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

bool SameStamp(const FolderListing& listing, const struct stat& st)
{
    return listing.device == st.st_dev && listing.inode == st.st_ino &&
           listing.modified.tv_sec == st.st_mtim.tv_sec && listing.modified.tv_nsec == st.st_mtim.tv_nsec &&
           listing.changed.tv_sec == st.st_ctim.tv_sec && listing.changed.tv_nsec == st.st_ctim.tv_nsec;
}

bool Scan(const std::string& folder, const struct stat& st, FolderListing& listing)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    listing = FolderListing{};
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.modified = st.st_mtim;
    listing.changed = st.st_ctim;
    while (dirent* e = readdir(dir))
    {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        listing.names[Fold(name)].push_back(name);
    }
    closedir(dir);
    for (auto& [key, list] : listing.names)
        std::sort(list.begin(), list.end());
    return true;
}

bool Search(const FolderListing& listing, const std::string& component, std::string& actual)
{
    auto it = listing.names.find(Fold(component));
    if (it == listing.names.end())
        return false;
    for (const std::string& name : it->second)
        if (name == component)
        {
            actual = name;
            return true;
        }
    actual = it->second.front();
    return true;
}

// Finds `component` in `folder` without regard to case. A cached listing
// answers a hit at once; a miss re-reads the folder when it has changed.
bool LookUp(const std::string& folder, const std::string& component, std::string& actual)
{
    std::lock_guard<std::mutex> lock(s_CacheLock);
    auto it = s_Cache.find(folder);
    if (it != s_Cache.end() && Search(it->second, component, actual))
        return true;
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    {
        if (it != s_Cache.end())
            s_Cache.erase(it);
        return false;
    }
    if (it != s_Cache.end() && SameStamp(it->second, st))
        return false;
    FolderListing listing;
    if (!Scan(folder, st, listing))
        return false;
    bool found = Search(listing, component, actual);
    s_Cache[folder] = std::move(listing);
    return found;
}

// ---------------------------------------------------------------- paths

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::vector<std::string> Split(const char* text)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = text; *p; ++p)
    {
        if (*p == '\\' || *p == '/')
        {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        }
        else
            part += *p;
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

bool IsDirectory(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Trusted components: "." and ".." pass as written, the others are looked up.
bool ResolveTrusted(std::string folder, const std::vector<std::string>& parts, std::string& out)
{
    for (const std::string& part : parts)
    {
        if (part == "." || part == "..")
        {
            folder = Join(folder, part);
            continue;
        }
        std::string actual;
        if (!LookUp(folder, part, actual))
            return false;
        folder = Join(folder, actual);
    }
    out = folder;
    return true;
}

bool ResolveBase(const char* base, std::string& out)
{
    if (!base || !*base)
    {
        out = ".";
        return true;
    }
    if (base[1] == ':' && ((base[0] >= 'A' && base[0] <= 'Z') || (base[0] >= 'a' && base[0] <= 'z')))
    {
        std::string folder;
        if (!HostGetDriveFolder(base[0], folder))
            return false;
        if (folder.empty())
            folder = ".";
        return ResolveTrusted(folder, Split(base + 2), out);
    }
    std::string converted = base;
    std::replace(converted.begin(), converted.end(), '\\', '/');
    while (converted.size() > 1 && converted.back() == '/')
        converted.pop_back();
    if (IsDirectory(converted))
    {
        out = converted;
        return true;
    }
    return ResolveTrusted(converted[0] == '/' ? "/" : ".", Split(converted.c_str()), out);
}

// ---------------------------------------------------------------- modes

struct OpenMode
{
    char kind = 0; // 'r', 'w' or 'a'
    bool update = false;
    bool binary = false;
};

bool ParseMode(const char* mode, OpenMode& out)
{
    if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a'))
        return false;
    out.kind = mode[0];
    for (const char* p = mode + 1; *p; ++p)
    {
        if (*p == '+')
            out.update = true;
        else if (*p == 'b')
            out.binary = true;
        else if (*p == 't')
            out.binary = false;
    }
    return true;
}

// Text-mode reading: the bytes of the file less every carriage return that
// comes before a line feed. The stream is unbuffered, so that ftell reports
// the position in the file's bytes.
struct TextReader
{
    std::FILE* raw;
};

ssize_t TextRead(void* cookie, char* buffer, size_t size)
{
    std::FILE* raw = static_cast<TextReader*>(cookie)->raw;
    size_t got = std::fread(buffer, 1, size, raw);
    if (got == 0)
        return std::ferror(raw) ? -1 : 0;
    size_t out = 0;
    for (size_t i = 0; i < got; ++i)
    {
        if (buffer[i] == '\r')
        {
            if (i + 1 < got)
            {
                if (buffer[i + 1] == '\n')
                    continue;
            }
            else
            {
                int next = std::fgetc(raw);
                if (next == '\n')
                {
                    buffer[out++] = '\n';
                    break;
                }
                if (next != EOF)
                    std::ungetc(next, raw);
            }
        }
        buffer[out++] = buffer[i];
    }
    return static_cast<ssize_t>(out);
}

int TextSeek(void* cookie, off64_t* offset, int whence)
{
    std::FILE* raw = static_cast<TextReader*>(cookie)->raw;
    if (fseeko(raw, *offset, whence) != 0)
        return -1;
    off_t position = ftello(raw);
    if (position < 0)
        return -1;
    *offset = position;
    return 0;
}

int TextClose(void* cookie)
{
    auto* reader = static_cast<TextReader*>(cookie);
    int result = std::fclose(reader->raw);
    delete reader;
    return result;
}
} // namespace

bool HostIsSafeDataName(const char* name)
{
    if (!name)
        return false;
    if (name[0] == '\\' || name[0] == '/')
        return false;
    if (std::strchr(name, ':'))
        return false;
    for (const std::string& part : Split(name))
        if (part == "..")
            return false;
    return true;
}

EHostPath HostResolvePath(const char* base, const char* name, std::string& path, bool forCreate)
{
    if (!HostIsSafeDataName(name))
        return EHostPath::Refused;
    std::string folder;
    if (!ResolveBase(base, folder))
        return EHostPath::Missing;
    std::vector<std::string> parts = Split(name);
    parts.erase(std::remove(parts.begin(), parts.end(), std::string(".")), parts.end());
    if (parts.empty())
        return EHostPath::Missing;
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        std::string actual;
        if (!LookUp(folder, parts[i], actual))
        {
            if (!(forCreate && i + 1 == parts.size()))
                return EHostPath::Missing;
            actual = parts[i];
        }
        folder = Join(folder, actual);
    }
    path = folder;
    return EHostPath::Found;
}

std::FILE* HostOpenPath(const char* path, const char* mode)
{
    OpenMode m;
    if (!path || !ParseMode(mode, m))
    {
        errno = EINVAL;
        return nullptr;
    }
    char hostMode[4] = {m.kind, m.update ? '+' : '\0', '\0', '\0'};
    std::FILE* file = std::fopen(path, hostMode);
    if (!file || m.kind != 'r' || m.update || m.binary)
        return file;
    auto* reader = new TextReader{file};
    cookie_io_functions_t functions{TextRead, nullptr, TextSeek, TextClose};
    std::FILE* text = fopencookie(reader, "r", functions);
    if (!text)
    {
        std::fclose(file);
        delete reader;
        return nullptr;
    }
    std::setvbuf(text, nullptr, _IONBF, 0);
    return text;
}

std::FILE* HostOpenFile(const char* base, const char* name, const char* mode, EHostPath* status)
{
    OpenMode m;
    if (!ParseMode(mode, m))
    {
        if (status)
            *status = EHostPath::Missing;
        return nullptr;
    }
    const bool create = m.kind != 'r';
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        std::string path;
        EHostPath result = HostResolvePath(base, name, path, create);
        if (status)
            *status = result;
        if (result != EHostPath::Found)
            return nullptr;
        if (std::FILE* file = HostOpenPath(path.c_str(), mode))
            return file;
        if (errno != ENOENT && errno != ENOTDIR)
            return nullptr;
        // A cached listing may name a file that has gone: read the folders
        // afresh once.
        HostClearPathCache();
    }
    if (status)
        *status = EHostPath::Missing;
    return nullptr;
}

void HostClearPathCache()
{
    std::lock_guard<std::mutex> lock(s_CacheLock);
    s_Cache.clear();
}

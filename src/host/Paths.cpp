/*
 * Maps data names onto host files and opens, renames or removes those files. A name is checked,
 * its base is turned into a host folder, and each component is matched in that folder's cached
 * listing; the resulting path then goes to an open that accepts plain files only. The reaching
 * functions instead walk the found components again through folder descriptors, so that later work
 * starts from a folder held open rather than from a path. The listing cache, the two test hooks
 * and the read counter are shared by the whole program behind one lock. A successful create,
 * rename or removal must be noted in the cache afterwards, or a trusted listing would go on
 * answering with the old names.
 */
#include "host/Paths.h"

#include "host/Drives.h"
#include "host/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{
// ---------------------------------------------------------------- listings

struct FolderListing
{
    // The folder's state taken before its entries were read; a later stamp that differs means the
    // names may be out of date.
    HostFolderStamp stamp;
    // Read long enough after the folder's last change that any later change
    // moves the stamp: a miss with an unchanged stamp is then a true miss.
    bool trusted = false;
    // Folded (ASCII lower-case) name -> the names in the folder, byte order.
    std::unordered_map<std::string, std::vector<std::string>> names;
};

// Guards all four variables below. It is not recursive, and the stamp source and the clock are
// called while it is held, so neither may call a function here that takes it.
std::mutex s_CacheLock;
// Keyed by FolderKey's text, so look-ups and notes must both pass their folder through that
// function to meet in the same entry.
std::unordered_map<std::string, FolderListing> s_Cache;
HostFolderStampSource s_StampSource = nullptr;
HostPathClock s_Clock = nullptr;
// Counts folders opened for listing, not stamp reads; clearing the cache leaves it as it is.
std::uint64_t s_FolderReads = 0;

// Only A to Z change. Bytes of accented letters stay as they are, so two names that differ in the
// case of such a letter do not match.
std::string Fold(const std::string& text)
{
    std::string folded = text;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

std::int64_t Nanoseconds(const timespec& t)
{
    // The seconds are widened to 64 bits before the product: 5 s and 7 ns give 5000000007.
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::int64_t Now()
{
    if (s_Clock)
        return s_Clock();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

// Called with s_CacheLock held, as the source pointer may be replaced by another thread.
bool ReadStamp(const std::string& folder, HostFolderStamp& stamp)
{
    return s_StampSource ? s_StampSource(folder.c_str(), stamp) : HostReadFolderStamp(folder.c_str(), stamp);
}

bool SameStamp(const HostFolderStamp& a, const HostFolderStamp& b)
{
    // The change time counts as well as the modification time, because a program can set the
    // latter back but not the former. Device and inode tell a folder that was replaced by another
    // at the same path.
    return a.device == b.device && a.inode == b.inode && a.modified == b.modified && a.changed == b.changed;
}

// One listing per folder however its path is spelled: repeated and
// trailing separators and "." components do not count.
std::string FolderKey(const std::string& folder)
{
    // The leading separator is kept apart from the components, so that "/a" and "a" get different
    // keys.
    std::string key = !folder.empty() && folder[0] == '/' ? "/" : "";
    std::size_t at = 0;
    while (at <= folder.size())
    {
        std::size_t slash = folder.find('/', at);
        if (slash == std::string::npos)
            slash = folder.size();
        // Empty parts and "." vanish here: "./a//b/" becomes "a/b". A ".." is kept, since
        // cancelling it against the part before would be wrong when that part is a link.
        const std::string part = folder.substr(at, slash - at);
        if (!part.empty() && part != ".")
        {
            if (!key.empty() && key.back() != '/')
                key += '/';
            key += part;
        }
        at = slash + 1;
    }
    // Both "" and "./" end up as ".", the current folder.
    return key.empty() ? "." : key;
}

// The folder of a host path and its last component.
void SplitLast(const std::string& path, std::string& folder, std::string& name)
{
    // Trailing separators are skipped first, so "/a/b/" has end 3 and cut 2, which gives the
    // folder "/a" and the name "b".
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
    {
        // A path made of separators alone is the root: it has no last component, and the empty
        // name tells callers so.
        folder = path.empty() ? "." : "/";
        name.clear();
        return;
    }
    std::size_t cut = path.find_last_of('/', end);
    name = path.substr(cut == std::string::npos ? 0 : cut + 1, end - (cut == std::string::npos ? 0 : cut + 1) + 1);
    folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
}

// Reads a folder from the disk into a new listing; the caller holds the lock. The listing is
// replaced only once the folder has opened, so on failure it stays as it was passed.
bool Scan(const std::string& folder, FolderListing& listing)
{
    // The clock is read before the stamp: a change after it can only carry
    // a later stamp once a whole tick has passed since that stamp.
    const std::int64_t readAt = Now();
    // The stamp must also come before the entries: a change made during the reading then leaves
    // the older stamp in the listing, and the next miss sees the difference.
    HostFolderStamp stamp;
    if (!ReadStamp(folder, stamp))
        return false;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    ++s_FolderReads;
    listing = FolderListing{};
    listing.stamp = stamp;
    // A folder changed at 10.0 s and read at 11.5 s is not trusted, as 1.5 s is less than the
    // tick; read at 12.0 s it is. A stamp that lies in the future gives a negative difference and
    // is not trusted either.
    listing.trusted = readAt - std::max(stamp.modified, stamp.changed) >= kHostFolderStampTick;
    while (dirent* e = readdir(dir))
    {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        // Names that differ only in case share one key, as a host folder may hold both "Map.scp"
        // and "map.scp".
        listing.names[Fold(name)].push_back(name);
    }
    closedir(dir);
    // Sorting makes the choice among such names independent of the order in which readdir gives
    // them, and NoteEntry's binary search relies on it.
    for (auto& [key, list] : listing.names)
        std::sort(list.begin(), list.end());
    return true;
}

// The exact spelling wins, else the first in byte order: with "MAP.scp" and "Map.scp" present,
// "map.scp" gives "MAP.scp", as capitals sort before small letters.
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
    // Taking the front needs a list that is not empty; NoteEntry drops a key whose list runs out
    // to keep this true.
    actual = it->second.front();
    return true;
}

// Finds `component` in `folder` without regard to case. A trusted listing
// answers a hit at once, and a miss while the folder's stamp is unchanged;
// anything else reads the folder afresh.
bool LookUp(const std::string& folder, const std::string& component, std::string& actual)
{
    // Held over the disk reading too, so two threads never scan for the cache at the same time.
    std::lock_guard<std::mutex> lock(s_CacheLock);
    const std::string key = FolderKey(folder);
    auto it = s_Cache.find(key);
    if (it != s_Cache.end() && it->second.trusted)
    {
        // A hit is given without asking the disk, so the name may have been deleted by another
        // program since. HostOpenFile makes up for this with its second attempt.
        if (Search(it->second, component, actual))
            return true;
        HostFolderStamp stamp;
        if (ReadStamp(folder, stamp) && SameStamp(it->second.stamp, stamp))
            return false;
    }
    FolderListing listing;
    if (!Scan(folder, listing))
    {
        // A folder that can no longer be read loses its old listing, which would otherwise keep
        // answering hits.
        s_Cache.erase(key);
        return false;
    }
    bool found = Search(listing, component, actual);
    s_Cache[key] = std::move(listing);
    return found;
}

// Records in the cached listing of its folder that `path` now exists (or no
// longer does); a removed or renamed folder takes the listings below it.
void NoteEntry(const std::string& path, bool exists)
{
    // Adjusts only a listing that is already cached; a folder not yet read needs nothing. The
    // stored stamp is not renewed, so the next miss in a trusted listing finds the stamp moved and
    // reads the folder again.
    std::string folder, name;
    SplitLast(path, folder, name);
    if (name.empty() || name == "." || name == "..")
        return;
    std::lock_guard<std::mutex> lock(s_CacheLock);
    if (!exists)
    {
        const std::string gone = FolderKey(path);
        // The added separator keeps neighbours out: removing "data/a" drops the listing of
        // "data/a/x" but not that of "data/ab".
        const std::string below = gone == "/" ? gone : gone + "/";
        for (auto it = s_Cache.begin(); it != s_Cache.end();)
            if (it->first == gone || it->first.compare(0, below.size(), below) == 0)
                it = s_Cache.erase(it);
            else
                ++it;
    }
    auto it = s_Cache.find(FolderKey(folder));
    if (it == s_Cache.end())
        return;
    auto& names = it->second.names;
    const std::string folded = Fold(name);
    // This creates an empty list when the name is new, also in the removing case; the check at the
    // end takes it out again.
    std::vector<std::string>& list = names[folded];
    // Inserting at the lower bound keeps the byte order, and one test there tells whether the name
    // is already listed, so noting a file twice adds it once.
    auto place = std::lower_bound(list.begin(), list.end(), name);
    const bool listed = place != list.end() && *place == name;
    if (exists && !listed)
        list.insert(place, name);
    else if (!exists && listed)
        list.erase(place);
    if (list.empty())
        names.erase(folded);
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

// Both separators split and empty parts are dropped, so "a//b\c" gives three parts. A leading
// separator leaves no trace in the result, which is why callers test for an absolute name
// themselves.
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
    // With no parts at all the folder comes back unchanged, which is how a bare drive such as
    // "D:\" resolves to its mapped folder.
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

// Turns the base into a host folder by one of three ways: none given, a drive letter, or a plain
// path.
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
        // Skips the letter and the colon: for "D:\datas\" the part "datas" is looked up in the
        // drive's folder, without regard to case.
        return ResolveTrusted(folder, Split(base + 2), out);
    }
    std::string converted = base;
    std::replace(converted.begin(), converted.end(), '\\', '/');
    // The size test leaves a lone "/" whole, so the root stays the root.
    while (converted.size() > 1 && converted.back() == '/')
        converted.pop_back();
    // A base that exists as written is taken at once. Only otherwise is each component looked up
    // by folded name, starting from the root or the current folder.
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
    // False means text mode, so a mode that names neither "b" nor "t" is text.
    bool binary = false;
};

// The open flags of a C library mode.
int OpenFlags(const OpenMode& m)
{
    // "r+" gives O_RDWR without O_CREAT and so fails on a file that is not there, while "w+" and
    // "a+" create it.
    int flags = m.update ? O_RDWR : (m.kind == 'r' ? O_RDONLY : O_WRONLY);
    if (m.kind == 'w')
        flags |= O_CREAT | O_TRUNC;
    else if (m.kind == 'a')
        flags |= O_CREAT | O_APPEND;
    return flags;
}

// The first letter must be the kind; after it the order is free, the last of "b" and "t" counts,
// and other letters are ignored.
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
struct TextFile
{
    // Owned by the text stream's cookie: TextClose closes it and then deletes the cookie.
    std::FILE* raw;
};

ssize_t TextRead(void* cookie, char* buffer, size_t size)
{
    // A carriage return is dropped only when its line feed follows, so a read that got bytes
    // always gives at least one back. That matters because a result of 0 means the end of the file
    // to the stream.
    std::FILE* raw = static_cast<TextFile*>(cookie)->raw;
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
                // The last byte of the block is a carriage return, so its successor has to be
                // fetched from the file. A line feed is taken in its place; any other byte is
                // pushed back for the next read. With "a\r\n" and a block of two, the bytes read
                // are 'a' and '\r', and the result is 'a' and '\n'.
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

// Text-mode writing: every line feed reaches the file as a carriage return
// and a line feed. The count returned is that of the caller's bytes.
ssize_t TextWrite(void* cookie, const char* buffer, size_t size)
{
    std::FILE* raw = static_cast<TextFile*>(cookie)->raw;
    size_t start = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (buffer[i] != '\n')
            continue;
        if (std::fwrite(buffer + start, 1, i - start, raw) != i - start || std::fputc('\r', raw) == EOF)
            return start ? static_cast<ssize_t>(start) : -1;
        // The line feed itself is not written yet: it becomes the first byte of the next run.
        // "a\nb" goes out as "a", a carriage return, then "\nb".
        start = i;
    }
    if (std::fwrite(buffer + start, 1, size - start, raw) != size - start)
        return start ? static_cast<ssize_t>(start) : -1;
    return static_cast<ssize_t>(size);
}

int TextSeek(void* cookie, off64_t* offset, int whence)
{
    std::FILE* raw = static_cast<TextFile*>(cookie)->raw;
    if (fseeko(raw, *offset, whence) != 0)
        return -1;
    // The position reported is the raw file's, so it counts the carriage returns that reading left
    // out.
    off_t position = ftello(raw);
    if (position < 0)
        return -1;
    *offset = position;
    return 0;
}

int TextClose(void* cookie)
{
    auto* reader = static_cast<TextFile*>(cookie);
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
    // Only a whole component ".." is refused; "a..b" is an ordinary name. An empty name passes
    // here and is turned down as Missing by ResolveComponents.
    for (const std::string& part : Split(name))
        if (part == "..")
            return false;
    return true;
}

// Compares whole components, so the base "data" does not match "data2\x". For the base ".\Data"
// and the name "data//Scp\a.scp" the rest is "Scp\a.scp".
bool HostNameBeginsWithBase(const char* base, const char* name, std::string& rest)
{
    rest.clear();
    if (!base || !name)
        return false;
    auto absolute = [](const char* text) { return text[0] == '\\' || text[0] == '/'; };
    if (absolute(base) != absolute(name))
        return false;
    auto components = [](const char* text)
    {
        std::vector<std::string> parts = Split(text);
        parts.erase(std::remove(parts.begin(), parts.end(), std::string(".")), parts.end());
        return parts;
    };
    const std::vector<std::string> baseParts = components(base);
    const std::vector<std::string> nameParts = components(name);
    if (nameParts.size() < baseParts.size())
        return false;
    for (std::size_t i = 0; i < baseParts.size(); ++i)
        if (Fold(baseParts[i]) != Fold(nameParts[i]))
            return false;
    for (std::size_t i = baseParts.size(); i < nameParts.size(); ++i)
    {
        if (!rest.empty())
            rest += '\\';
        rest += nameParts[i];
    }
    return true;
}

namespace
{
// HostResolvePath's work: the base's folder and the name's components as
// they were found in it (the last as written when it is to be made).
EHostPath ResolveComponents(const char* base, const char* name, bool forCreate, std::string& baseFolder,
                            std::vector<std::string>& found)
{
    // Checked before anything touches the disk. On Found, the list holds at least one component,
    // on which HostReachPath relies when it takes the last one.
    if (!HostIsSafeDataName(name))
        return EHostPath::Refused;
    if (!ResolveBase(base, baseFolder))
        return EHostPath::Missing;
    std::vector<std::string> parts = Split(name);
    parts.erase(std::remove(parts.begin(), parts.end(), std::string(".")), parts.end());
    if (parts.empty())
        return EHostPath::Missing;
    found.clear();
    std::string folder = baseFolder;
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        std::string actual;
        if (!LookUp(folder, parts[i], actual))
        {
            // Only the last component may be absent; a missing folder on the way is Missing even
            // when creating. When an entry folds to the last name, its existing spelling is used,
            // so writing "SAVE.DAT" over "save.dat" makes no second file.
            if (!(forCreate && i + 1 == parts.size()))
                return EHostPath::Missing;
            actual = parts[i];
        }
        folder = Join(folder, actual);
        found.push_back(actual);
    }
    return EHostPath::Found;
}
} // namespace

EHostPath HostResolvePath(const char* base, const char* name, std::string& path, bool forCreate)
{
    std::string folder;
    std::vector<std::string> found;
    const EHostPath status = ResolveComponents(base, name, forCreate, folder, found);
    if (status != EHostPath::Found)
        return status;
    for (const std::string& part : found)
        folder = Join(folder, part);
    // Set on success only; after Missing or Refused the caller's string is untouched.
    path = folder;
    return EHostPath::Found;
}

// ---------------------------------------------------------------- reached names

CHostReach::~CHostReach()
{
    Release();
}

CHostReach::CHostReach(CHostReach&& other) noexcept
    : folder(other.folder), name(std::move(other.name)), path(std::move(other.path)), exists(other.exists)
{
    // The descriptor now has one owner; without this both objects would close the same number,
    // which might by then belong to another file.
    other.folder = -1;
}

CHostReach& CHostReach::operator=(CHostReach&& other) noexcept
{
    // Moving an object onto itself would otherwise close the folder it is to keep.
    if (this != &other)
    {
        Release();
        folder = other.folder;
        name = std::move(other.name);
        path = std::move(other.path);
        exists = other.exists;
        other.folder = -1;
    }
    return *this;
}

void CHostReach::Release()
{
    if (folder >= 0)
        close(folder);
    folder = -1;
    exists = false;
}

EHostPath HostReachPath(const char* base, const char* name, bool forCreate, CHostReach& reach)
{
    // Whatever the object held is closed first, so after a failure it names nothing and its folder
    // is -1.
    reach.Release();
    std::string baseFolder;
    std::vector<std::string> found;
    const EHostPath status = ResolveComponents(base, name, forCreate, baseFolder, found);
    if (status != EHostPath::Found)
        return status;
    // The base is trusted: reached as its path says, links and all.
    int folder = open(baseFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return EHostPath::Missing;
    std::string path = baseFolder;
    // Stops before the last component, which is only examined, not opened. For a single-component
    // name the loop does not run and the base folder itself is held.
    for (std::size_t i = 0; i + 1 < found.size(); ++i)
    {
        // O_PATH with O_NOFOLLOW opens a link itself: the check after it
        // refuses a component that became a link since the look-up.
        const int next = openat(folder, found[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st{};
        const bool opened = next >= 0 && fstat(next, &st) == 0;
        // The parent is needed only to open the next folder, so one descriptor at most is carried
        // from step to step.
        close(folder);
        folder = next;
        if (!opened || !S_ISDIR(st.st_mode))
        {
            if (folder >= 0)
                close(folder);
            return opened && S_ISLNK(st.st_mode) ? EHostPath::Refused : EHostPath::Missing;
        }
        path = Join(path, found[i]);
    }
    struct stat st{};
    // Not following matters here: a dangling link counts as existing and is refused, instead of
    // passing as a free name to be created.
    const bool exists = fstatat(folder, found.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // A FIFO, a device or a socket is no file of the game's: refused as a
    // link is (an open of it could wait for ever).
    if ((exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) || (!exists && !forCreate))
    {
        close(folder);
        return exists ? EHostPath::Refused : EHostPath::Missing;
    }
    // The descriptor passes to the object, which closes it in Release; every earlier return has
    // closed it itself.
    reach.folder = folder;
    reach.name = found.back();
    reach.path = Join(path, found.back());
    reach.exists = exists;
    return EHostPath::Found;
}

bool HostReachedIs(const CHostReach& reach, const char* hostPath)
{
    if (reach.folder < 0 || !hostPath)
        return false;
    struct stat target{};
    struct stat reached{};
    // Device and inode together identify a file, so another hard link to it matches too, whatever
    // its name or folder.
    if (reach.exists && stat(hostPath, &target) == 0 &&
        fstatat(reach.folder, reach.name.c_str(), &reached, AT_SYMLINK_NOFOLLOW) == 0 &&
        target.st_dev == reached.st_dev && target.st_ino == reached.st_ino)
        return true;
    std::string folder, last;
    SplitLast(hostPath, folder, last);
    struct stat folderOfTarget{};
    struct stat folderReached{};
    // Covers a target that does not exist yet or is spelled otherwise: "Save.DAT" reached in a
    // folder matches "save.dat" there, provided both paths lead to the same folder.
    return Fold(last) == Fold(reach.name) && stat(folder.c_str(), &folderOfTarget) == 0 &&
           fstat(reach.folder, &folderReached) == 0 && folderOfTarget.st_dev == folderReached.st_dev &&
           folderOfTarget.st_ino == folderReached.st_ino;
}

std::FILE* HostOpenReached(const CHostReach& reach, const char* mode)
{
    OpenMode m;
    if (reach.folder < 0 || !ParseMode(mode, m))
    {
        errno = EINVAL;
        return nullptr;
    }
    // The folder is already held, so only the last name can have changed since; if it became a
    // link, O_NOFOLLOW makes the open fail.
    const int file = HostOpenPlainAt(reach.folder, reach.name.c_str(), OpenFlags(m) | O_NOFOLLOW);
    if (file < 0)
        return nullptr;
    // Either "r" or "r+" and their like; "b" is left out as it has no effect on POSIX streams.
    // fdopen does not truncate, so for "w" the open flags have done that already.
    const char hostMode[4] = {m.kind, m.update ? '+' : '\0', '\0', '\0'};
    std::FILE* stream = fdopen(file, hostMode);
    if (!stream)
    {
        // close may change errno, so the cause of the failure is kept across it.
        const int error = errno;
        close(file);
        errno = error;
        return nullptr;
    }
    if (m.kind != 'r')
        NoteEntry(reach.path, true);
    return stream;
}

bool HostRemoveReached(const CHostReach& reach)
{
    if (reach.folder < 0 || !reach.exists)
    {
        errno = reach.folder < 0 ? EINVAL : ENOENT;
        return false;
    }
    // remove's rule: a file, or else an empty folder.
    if (unlinkat(reach.folder, reach.name.c_str(), 0) != 0 &&
        (errno != EISDIR || unlinkat(reach.folder, reach.name.c_str(), AT_REMOVEDIR) != 0))
        return false;
    NoteEntry(reach.path, false);
    return true;
}

bool HostRenameReached(const CHostReach& from, const CHostReach& to)
{
    if (from.folder < 0 || to.folder < 0)
    {
        errno = EINVAL;
        return false;
    }
    if (renameat(from.folder, from.name.c_str(), to.folder, to.name.c_str()) != 0)
        return false;
    NoteEntry(from.path, false);
    NoteEntry(to.path, false);
    // The note that adds the name comes last: when both paths are the same, or the rename replaced
    // a folder, the removals before it would otherwise erase the new entry.
    NoteEntry(to.path, true);
    return true;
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
    // The path is used as written, with no look-up by folded name and no note in the listing
    // cache; HostOpenFile adds both.
    const int descriptor = HostOpenPlainAt(AT_FDCWD, path, OpenFlags(m));
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = fdopen(descriptor, hostMode);
    if (!file)
    {
        const int error = errno;
        close(descriptor);
        errno = error;
        return nullptr;
    }
    if (m.binary)
        return file;
    // From here the text stream owns the raw one through the cookie. If it cannot be made, both
    // are released by hand below.
    auto* reader = new TextFile{file};
    cookie_io_functions_t functions{TextRead, TextWrite, TextSeek, TextClose};
    std::FILE* text = fopencookie(reader, hostMode, functions);
    if (!text)
    {
        std::fclose(file);
        delete reader;
        return nullptr;
    }
    std::setvbuf(text, nullptr, _IONBF, 0);
    return text;
}

int HostOpenPlainAt(int folder, const char* name, int flags, mode_t mode)
{
    if (!name)
    {
        errno = EINVAL;
        return -1;
    }
    // The creation mode matters only when the flags hold O_CREAT, and the process's umask reduces
    // it.
    const int file = openat(folder, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (file < 0)
    {
        // A FIFO that no one reads, opened to be written, or a device
        // without its unit.
        if (errno == ENXIO)
        {
            HostTraceFile("Erreur ( Fichiers ) : %s refusé (pas un fichier ordinaire) !", name);
            // Set after the trace, which could itself change errno.
            errno = EINVAL;
        }
        return -1;
    }
    struct stat st{};
    // The check is made on the open descriptor, not on the name, so it concerns the very file that
    // was opened even if the name is replaced meanwhile.
    const bool statted = fstat(file, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode))
    {
        const int error = !statted ? errno : (S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        // A folder opens for reading on this host but is no file: refused
        // quietly, so that a search goes on to its next candidate.
        if (error == EINVAL)
            HostTraceFile("Erreur ( Fichiers ) : %s refusé (pas un fichier ordinaire) !", name);
        close(file);
        errno = error;
        return -1;
    }
    const int status = fcntl(file, F_GETFL);
    // O_NONBLOCK served only the open; the other status flags, O_APPEND among them, are kept.
    if (status == -1 || fcntl(file, F_SETFL, status & ~O_NONBLOCK) != 0)
    {
        const int error = errno;
        close(file);
        errno = error;
        return -1;
    }
    return file;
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
    // Any kind but 'r' may create, so "r+" still needs an existing file.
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
        {
            if (create)
                NoteEntry(path, true);
            return file;
        }
        // Other errors, such as a refused permission, would not change with a fresh listing, so
        // they end the search at once with errno as the open left it.
        if (errno != ENOENT && errno != ENOTDIR)
            return nullptr;
        // A cached listing may name a file that has gone: read the folders
        // afresh once.
        HostClearPathCache();
    }
    // Reached when the name was found twice but could not be opened either time, as with a
    // dangling link that is read: the folder lists it, yet the open says ENOENT.
    if (status)
        *status = EHostPath::Missing;
    return nullptr;
}

void HostClearPathCache()
{
    std::lock_guard<std::mutex> lock(s_CacheLock);
    s_Cache.clear();
}

bool HostRenamePath(const char* from, const char* to)
{
    if (!from || !to)
    {
        errno = EINVAL;
        return false;
    }
    if (std::rename(from, to) != 0)
        return false;
    // Notes follow only a rename that succeeded. Listings cached below the old path are dropped,
    // not moved, and are read again under the new one when needed.
    NoteEntry(from, false);
    NoteEntry(to, false); // a folder replaced by the rename takes its listings
    NoteEntry(to, true);
    return true;
}

bool HostRemovePath(const char* path)
{
    if (!path)
    {
        errno = EINVAL;
        return false;
    }
    if (std::remove(path) != 0)
        return false;
    NoteEntry(path, false);
    return true;
}

bool HostReadFolderStamp(const char* folder, HostFolderStamp& stamp)
{
    struct stat st{};
    // stat follows links, so a linked folder gives the stamp of its target. On false the output is
    // left as it was.
    if (!folder || stat(folder, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.modified = Nanoseconds(st.st_mtim);
    stamp.changed = Nanoseconds(st.st_ctim);
    return true;
}

void HostSetFolderStampSource(HostFolderStampSource source)
{
    std::lock_guard<std::mutex> lock(s_CacheLock);
    s_StampSource = source;
    // Stored stamps came from the former source and cannot be compared with those of the new one.
    s_Cache.clear();
}

void HostSetPathClock(HostPathClock clock)
{
    std::lock_guard<std::mutex> lock(s_CacheLock);
    s_Clock = clock;
    // Whether a listing is trusted was decided by the former clock, so each one has to be judged
    // anew.
    s_Cache.clear();
}

std::uint64_t HostGetFolderReadCount()
{
    std::lock_guard<std::mutex> lock(s_CacheLock);
    return s_FolderReads;
}

#include "host/Profile.h"

#include "host/FileSystem.h"
#include "host/Paths.h"
#include "host/Text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool HasAny(const char* text, const char* characters)
{
    return text && std::strpbrk(text, characters) != nullptr;
}

// Splits the file name into its folder (trusted, resolved as a base) and its
// last component, and finds the file without regard to case.
bool ResolveProfile(const char* fileName, bool forCreate, std::string& path)
{
    if (!fileName || !*fileName)
        return false;
    std::string whole = fileName;
    std::size_t cut = whole.find_last_of("/\\");
    std::string base = cut == std::string::npos ? std::string() : whole.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? whole : whole.substr(cut + 1);
    if (name.empty())
        return false;
    return HostResolvePath(base.c_str(), name.c_str(), path, forCreate) == EHostPath::Found;
}

// The file's lines without their line ends; false when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>& lines)
{
    lines.clear();
    std::FILE* file = HostOpenPath(path.c_str(), "rb");
    if (!file)
        return false;
    std::string content;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        content.append(chunk, got);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return false;
    std::size_t start = 0;
    while (start < content.size())
    {
        std::size_t end = content.find('\n', start);
        std::string line = content.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

// The text of a line as a reader sees it: a NUL byte ends it, as it ends the
// caller's string, so that no name or value read holds one and the count
// given back is the length of the text copied. A write keeps the other lines
// whole, as they were.
std::string LineText(const std::string& line)
{
    return line.substr(0, line.find('\0'));
}

// A section header: "[name]" after optional blanks. The name is what lies
// between the brackets (to the end of the line when ']' is missing), trimmed.
bool SectionName(const std::string& whole, std::string& name)
{
    const std::string line = LineText(whole);
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i >= line.size() || line[i] != '[')
        return false;
    std::size_t close = line.find(']', i + 1);
    name = Trim(line.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1));
    return true;
}

// A key line: "key=value"; comments and lines without '=' are not keys.
bool KeyLine(const std::string& line, std::string& key, std::string& value)
{
    std::string trimmed = Trim(LineText(line));
    if (trimmed.empty() || trimmed[0] == ';')
        return false;
    std::size_t equal = trimmed.find('=');
    if (equal == std::string::npos)
        return false;
    key = Trim(trimmed.substr(0, equal));
    value = Trim(trimmed.substr(equal + 1));
    return true;
}

// The UTF-8 byte-order mark that editors put before a file's first line.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t kByteOrderMarkSize = sizeof kByteOrderMark - 1;

// Line `i` as the parser reads it: the first line without a byte-order
// mark before it (which would hide a header there). The lines themselves
// keep it, so that a write gives the file back with its mark.
std::string ParsedLine(const std::vector<std::string>& lines, std::size_t i)
{
    if (i == 0 && lines[0].compare(0, kByteOrderMarkSize, kByteOrderMark) == 0)
        return lines[0].substr(kByteOrderMarkSize);
    return lines[i];
}

// Lines [first, last) of the first section of that name; first is the
// header. False when the file has no such section.
bool FindSection(const std::vector<std::string>& lines, const char* section, std::size_t& first,
                 std::size_t& last)
{
    std::string name;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        if (!SectionName(ParsedLine(lines, i), name) || !EqualsIgnoringCase(name, section))
            continue;
        first = i;
        last = i + 1;
        while (last < lines.size() && !SectionName(lines[last], name))
            ++last;
        return true;
    }
    return false;
}

bool FindKey(const std::vector<std::string>& lines, std::size_t first, std::size_t last, const char* key,
             std::size_t& index, std::string& spelling, std::string& value)
{
    for (std::size_t i = first + 1; i < last; ++i)
    {
        std::string name;
        if (KeyLine(lines[i], name, value) && EqualsIgnoringCase(name, key))
        {
            index = i;
            spelling = name;
            return true;
        }
    }
    return false;
}

DWORD CopyCut(const std::string& text, LPSTR buffer, DWORD size)
{
    DWORD n = static_cast<DWORD>(text.size() < size - 1 ? text.size() : size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

// The lock file of a settings file: beside it, never replaced (the file
// itself is, by every write's rename).
std::string ProfileLockPath(const std::string& path)
{
    return path + ".lock";
}

// Writes the lines to a temporary file beside `path` and renames it into
// place; the previous file stays whole when anything fails.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines)
{
    std::string content;
    for (const std::string& line : lines)
        content += line + "\r\n";
    return HostReplaceFile(path, content, HostAsidePrefix(path).c_str());
}

// Makes the change in the lines; false when it changes nothing (the key
// already holds that value, a key or section to remove is not there).
bool ApplyChange(std::vector<std::string>& lines, const char* section, const char* key, const char* value)
{
    std::size_t first = 0, last = 0;
    const bool hasSection = FindSection(lines, section, first, last);
    if (!key)
    {
        if (!hasSection)
            return false;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first),
                    lines.begin() + static_cast<std::ptrdiff_t>(last));
        return true;
    }
    std::size_t index = 0;
    std::string spelling, old;
    const bool hasKey = hasSection && FindKey(lines, first, last, key, index, spelling, old);
    if (!value)
    {
        if (!hasKey)
            return false;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }
    if (hasKey)
    {
        if (old == value && lines[index].find('\0') == std::string::npos)
            return false;
        lines[index] = spelling + "=" + value;
    }
    else if (hasSection)
    {
        // After the section's last line that is not blank.
        std::size_t at = first + 1;
        for (std::size_t i = first + 1; i < last; ++i)
            if (!Trim(lines[i]).empty())
                at = i + 1;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::string(key) + "=" + value);
    }
    else
    {
        lines.push_back(std::string("[") + section + "]");
        lines.push_back(std::string(key) + "=" + value);
    }
    return true;
}
} // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName)
{
    if (!buffer || size == 0)
        return 0;
    if (!section || !key)
    {
        buffer[0] = '\0';
        return 0;
    }
    // The names asked for lose their blanks like the names in the file.
    const std::string sectionName = Trim(section);
    const std::string keyName = Trim(key);
    std::string path;
    std::vector<std::string> lines;
    std::size_t first = 0, last = 0, index = 0;
    std::string spelling, value;
    if (ResolveProfile(fileName, false, path) && ReadLines(path, lines) &&
        FindSection(lines, sectionName.c_str(), first, last) &&
        FindKey(lines, first, last, keyName.c_str(), index, spelling, value))
    {
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return CopyCut(value, buffer, size);
    }
    std::string fallback = defaultValue ? defaultValue : "";
    while (!fallback.empty() && IsBlank(fallback.back()))
        fallback.pop_back();
    return CopyCut(fallback, buffer, size);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    if (!section || HasAny(section, "\r\n]") || HasAny(key, "\r\n=") || HasAny(value, "\r\n"))
        return FALSE;
    // Written under the names without their blanks, as they are found.
    const std::string sectionText = Trim(section);
    const std::string keyText = key ? Trim(key) : std::string();
    section = sectionText.c_str();
    if (key)
    {
        // A key line opening with '[' would read back as a section, one
        // opening with ';' as a comment.
        if (!keyText.empty() && (keyText[0] == '[' || keyText[0] == ';'))
            return FALSE;
        key = keyText.c_str();
    }
    std::string path;
    if (!ResolveProfile(fileName, true, path))
        return FALSE;
    // A write that changes nothing is not made: no lock is waited for and
    // the file is not rewritten (the file is only ever replaced whole, so
    // it reads whole without the lock).
    std::vector<std::string> lines;
    struct stat st = {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if ((!exists || ReadLines(path, lines)) && !ApplyChange(lines, section, key, value))
        return TRUE;
    // From the read to the rename: another process writing the same file
    // in between would have its change replaced by this copy.
    const CHostFileLock lock(ProfileLockPath(path), true, path);
    if (!lock.Held())
        return FALSE;
    lines.clear();
    if (stat(path.c_str(), &st) == 0 && !ReadLines(path, lines))
        return FALSE;
    if (!ApplyChange(lines, section, key, value))
        return TRUE;
    return WriteLines(path, lines) ? TRUE : FALSE;
}

void HostRemoveStaleProfileTemporaries(LPCSTR fileName)
{
    std::string path;
    if (!ResolveProfile(fileName, true, path))
        return;
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    const std::string prefix = HostAsidePrefix(path);
    // Each temporary is locked by its live writer: no lock file is needed
    // (nor made) to tell a killed writer's. Only the temporaries' own form,
    // "~" + base + "." + six letters or digits (mkstemp's), a form no player
    // names a file of theirs (config.ini.backup is theirs); the earlier
    // form, base + "." + six, is never taken: it may be a player's.
    HostRemoveStaleTemporaries(folder,
                               [&](const char* name) { return HostIsAsideTemporaryOf(name, prefix); });
}

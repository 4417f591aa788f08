// The install description "INS\Install.ins": which archives each disc holds
// and where each data file is.
//
//   SetGameVersion(%d.%d.%d)      the first line only
//   AddBigFile("name",disc,installed)
//   AddFile("name",location,packed)
//
// Archive lines come first, then file lines; the first line that matches
// neither ends the description. A line matches when its name is read; fields
// that are not read keep the values of the line before (location 255 and
// flag 0 at first). Numbers keep their low 8 bits; a flag is 1 when not 0.
// A UTF-8 byte-order mark before the first line is read past.
#include "files/FileManager.h"

#include "host/Paths.h"
#include "platform/Trace.h"

#include <cstdio>
#include <cstring>

namespace
{
// Reads the next line (at most 4,095 characters: a longer line comes in
// pieces); false at the end of the file. A last line without a line feed is
// read too.
bool NextLine(std::FILE* f, char (&line)[4096])
{
    return std::fgets(line, sizeof line, f) != nullptr;
}

enum class ELine
{
    NoMatch,
    Match,
    NameTooLong,
};

// `form` is "AddBigFile" or "AddFile".
ELine MatchEntry(const char* line, const char* form, char (&name)[CFileManager::kMaxName + 2], unsigned& number,
                 int& flag)
{
    char format[64];
    std::snprintf(format, sizeof format, "%s(\"%%260[^\"]\",%%u,%%d)", form);
    const int fields = std::sscanf(line, format, name, &number, &flag);
    if (fields < 1)
        return ELine::NoMatch;
    if (std::strlen(name) > CFileManager::kMaxName)
        return ELine::NameTooLong;
    return ELine::Match;
}
} // namespace

bool CFileManager::ReadInstallDescription(const char* name)
{
    m_DirectMode = m_Engine && m_Engine->IsDevMode();
    if (m_DirectMode)
        return true;
    if (!name || GetInstallFileCount() != 0)
        return false;
    std::FILE* f = nullptr;
    {
        Lock lock(m_Lock);
        f = OpenCandidates(m_RootPath, name, "rt", nullptr);
    }
    if (!f)
        return false;

    char line[4096];
    bool have = NextLine(f, line);
    // A UTF-8 byte-order mark, which editors put before the text, is read
    // past: otherwise the first line matches no form and the description
    // ends before its first entry.
    if (have && std::strncmp(line, "\xEF\xBB\xBF", 3) == 0)
        std::memmove(line, line + 3, std::strlen(line + 3) + 1);
    if (have)
    {
        int a = 0, b = 0, c = 0;
        if (std::sscanf(line, "SetGameVersion(%d.%d.%d)", &a, &b, &c) >= 1)
        {
            if (m_Engine)
                m_Engine->SetGameVersion(a, b, c);
            have = NextLine(f, line);
        }
    }

    unsigned number = kLocationInstalled;
    int flag = 0;
    char entry[kMaxName + 2] = {};
    bool ok = true;
    auto refuse = [&](const char* what) {
        DebugTrace("Erreur( CFileManager \\ ReadInstallDescription ) : %s : %.200s", what, line);
        ok = false;
    };
    for (; have && ok; have = NextLine(f, line))
    {
        const ELine match = MatchEntry(line, "AddBigFile", entry, number, flag);
        if (match == ELine::NoMatch)
            break;
        if (match == ELine::NameTooLong)
            refuse("nom trop long");
        else if (!AddBigFile(entry, static_cast<u8>(number), flag != 0 ? 1 : 0))
            refuse("ligne refusée");
    }
    for (; have && ok; have = NextLine(f, line))
    {
        const ELine match = MatchEntry(line, "AddFile", entry, number, flag);
        if (match == ELine::NoMatch)
            break;
        if (match == ELine::NameTooLong)
            refuse("nom trop long");
        else if (!AddFile(entry, static_cast<u8>(number), flag != 0 ? 1 : 0))
            refuse("ligne refusée");
    }
    std::fclose(f);
    return ok;
}

bool CFileManager::AddBigFile(const char* name, u8 disc, u8 installed)
{
    if (disc > 2 || !name)
        return false;
    Lock lock(m_Lock);
    InstallBigFile& entry = m_BigFiles[disc][name];
    entry.installed = installed;
    // The archive is opened afresh when next used, where the flag now says.
    // One already open may still be read by handles and streams: it is kept
    // aside, open, until Clear.
    if (entry.archive)
        m_RetiredArchives.push_back(std::move(entry.archive));
    return true;
}

bool CFileManager::AddFile(const char* name, u8 location, u8 packed)
{
    if (!name)
        return false;
    if (location > kLocationDisc3 && location != kLocationPatch && location != kLocationInstalled)
        return false;
    if (std::strlen(name) > kMaxName)
        return false;
    const std::string key = MakeKey(name);
    Lock lock(m_Lock);
    auto it = m_Files.find(key);
    if (it == m_Files.end())
    {
        InstallFile file;
        file.packed = location == kLocationPatch ? 1 : (packed ? 1 : 0);
        file.locations.push_back(location);
        m_Files.emplace(key, std::move(file));
        return true;
    }
    std::vector<u8>& list = it->second.locations;
    if (location == kLocationPatch)
        list.assign(1, kLocationPatch);
    else if (location == kLocationInstalled)
    {
        if (list.empty() || list.front() != kLocationPatch)
            list.assign(1, kLocationInstalled);
    }
    else
        list.push_back(location);
    return true;
}

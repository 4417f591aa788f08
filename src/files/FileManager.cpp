/*
 * Turns a data file name into an open handle with the help of tables filled from the install
 * description, then serves reads and writes through that handle. Open reserves a number and an
 * empty record, OpenRecord chooses a location, and StoreFile or OpenEntry fills the record with a
 * loose file or an archive entry. One lock guards the shared tables. RequestDisc gives it up while
 * the callback runs, so code that fills a record afterwards compares m_Generation to notice a
 * Clear made meanwhile. Outside direct mode, an open fails until an ask-disc callback is set and
 * the name is listed.
 */
#include "files/FileManager.h"

#include "host/Paths.h"
#include "host/Win32Types.h"
#include "platform/Trace.h"

#include <algorithm>
#include <cstring>

namespace
{
// Folder and name tables are parallel: one quality or language index selects from both, so their
// order must stay the same. The bounds 3 and 8 are written out again in GetQualityFolder,
// GetLanguageFolder and ArchiveNames and must follow any change of size.
const char* const kQualityFolders[4] = {"CMN\\", "LOW\\", "MED\\", "HIG\\"};
const char* const kQualityNames[4] = {"cmn", "low", "med", "hig"};
const char* const kLanguageFolders[9] = {"FR\\", "UK\\", "US\\", "RU\\", "JP\\", "GE\\", "IT\\", "SP\\", "HU\\"};
const char* const kLanguageNames[9] = {"loc_FR", "loc_UK", "loc_US", "loc_RU", "loc_JP",
                                       "loc_GE", "loc_IT", "loc_SP", "loc_HU"};
const char* const kDiscFolders[3] = {"cd1\\", "cd2\\", "cd3\\"};
// A callback that keeps answering false while a drive is known is asked
// this many times at most by GetFullPath.
constexpr int kMaxDiscAsks = 16;

// Roots are joined to relative names by plain concatenation, so they must end in a backslash.
// "C:\Game" becomes "C:\Game\", and an empty path becomes a lone "\". The path must not be null;
// the setters check that first.
std::string WithBackslash(const char* path)
{
    std::string out = path;
    if (out.empty() || out.back() != '\\')
        out += '\\';
    return out;
}
} // namespace

CFileManager::CFileManager() : m_NameBuffer(new char[kNameBufferSize])
{
    // new char[] leaves the buffer uninitialised; the terminator makes it read as an empty string
    // until a loader fills it.
    m_NameBuffer[0] = '\0';
}

CFileManager::~CFileManager()
{
    // A FileRecord holds a plain FILE pointer that nothing closes on destruction, so open handles
    // have to be closed here.
    Clear();
}

// Only ASCII letters are changed, whatever the locale; other bytes pass through. "Snd/intro.wav"
// becomes "SND\INTRO.WAV". A null name gives the empty key. AddFile stores names under this same
// key, so both sides must keep using it.
std::string CFileManager::MakeKey(const char* name)
{
    std::string key = name ? name : "";
    for (char& c : key)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c == '/')
            c = '\\';
    }
    return key;
}

const char* CFileManager::GetQualityFolder() const
{
    return m_QualityIndex >= 0 && m_QualityIndex <= 3 ? kQualityFolders[m_QualityIndex] : "CMN\\";
}

const char* CFileManager::GetLanguageFolder() const
{
    return m_LanguageIndex >= 0 && m_LanguageIndex <= 8 ? kLanguageFolders[m_LanguageIndex] : kLanguageFolders[0];
}

// Lists archives from the most specific to the most general. With the default indices (language 0,
// quality 2) the order is loc_FR_med.bf, loc_FR_cmn.bf, cmn_med.bf, cmn_cmn.bf. The letter case
// matters: these strings are looked up in m_BigFiles exactly as they are, without MakeKey.
std::vector<std::string> CFileManager::ArchiveNames() const
{
    const std::string language = m_LanguageIndex >= 0 && m_LanguageIndex <= 8 ? kLanguageNames[m_LanguageIndex] : "cmn";
    const std::string quality = m_QualityIndex >= 0 && m_QualityIndex <= 3 ? kQualityNames[m_QualityIndex] : "cmn";
    return {language + "_" + quality + ".bf", language + "_cmn.bf", "cmn_" + quality + ".bf", "cmn_cmn.bf"};
}

// The empty record exists before the file is opened, so that StoreFile and OpenEntry have
// something to fill and CloseOtherFiles can spare it. Numbers start at 1, so 0 is not given out at
// the start.
u32 CFileManager::NewHandle()
{
    const u32 handle = m_NextHandle++;
    m_Handles[handle] = std::make_unique<FileRecord>();
    return handle;
}

std::FILE* CFileManager::OpenCandidates(const std::string& base, const char* name, const char* mode,
                                        std::string* path)
{
    const std::string folders[4] = {
        std::string("LOC\\") + GetLanguageFolder() + GetQualityFolder(),
        std::string("LOC\\") + GetLanguageFolder() + "CMN\\",
        std::string("CMN\\") + GetQualityFolder(),
        "CMN\\CMN\\",
    };
    if (!HostIsSafeDataName(name))
    {
        DebugTrace("Erreur( CFileManager \\ Open ) : nom de fichier refusé : %s !", name);
        return nullptr;
    }
    for (const std::string& folder : folders)
    {
        const std::string relative = folder + name;
        if (path)
        {
            // A lookup only: is there such a loose file, and where.
            std::string found;
            if (HostResolvePath(base.c_str(), relative.c_str(), found) != EHostPath::Found)
                continue;
            if (std::FILE* f = HostOpenPath(found.c_str(), mode))
            {
                *path = found;
                return f;
            }
            continue;
        }
        if (std::FILE* f = HostOpenFile(base.c_str(), relative.c_str(), mode))
            return f;
    }
    return nullptr;
}

// Null covers both an archive that is not there, which is silent, and one that cannot be read,
// which is traced. Initialize has to succeed before OpenArchive is tried.
std::unique_ptr<CBigFile> CFileManager::OpenBigFile(const std::string& base, const std::string& relative)
{
    std::string path;
    if (HostResolvePath(base.c_str(), relative.c_str(), path) != EHostPath::Found)
        return nullptr;
    auto archive = std::make_unique<CBigFile>(256);
    if (!archive->Initialize(kBigFileVersion) || !archive->OpenArchive(path.c_str(), 0))
    {
        DebugTrace("Erreur( CFileManager \\ OpenBigFile ) : archive %s illisible : %s", path.c_str(),
                   archive->GetLastErrorText());
        return nullptr;
    }
    return archive;
}

// Closes the entry but not the archive, which other records may share and which m_BigFiles,
// m_Patch or m_RetiredArchives owns. Resetting the fields makes a second call harmless.
void CFileManager::CloseRecord(FileRecord& record)
{
    if (record.file)
        std::fclose(record.file);
    if (record.archive)
        record.archive->Close(static_cast<u32>(record.entry));
    record.file = nullptr;
    record.archive = nullptr;
    record.entry = -1;
}

// The records stay in the table, emptied: their handles are still known, but Read and Write on
// them then give 0. This covers every other handle, not just files on a disc.
void CFileManager::CloseOtherFiles(u32 handle)
{
    for (auto& [h, record] : m_Handles)
        if (h != handle && record)
            CloseRecord(*record);
}

// Searches from the last listed location to the first and takes one that needs no disc request.
// For {0, 2} with only the drive of disc 1 known, disc 3 is skipped and 0 is returned. If nothing
// is reachable the first entry is returned, and the caller decides whether to ask for it. The list
// must not be empty.
u8 CFileManager::ChooseLocation(const std::vector<u8>& locations, bool patch) const
{
    for (auto it = locations.rbegin(); it != locations.rend(); ++it)
    {
        const u8 location = *it;
        if (location == kLocationInstalled || (patch && location == kLocationPatch))
            return location;
        // The range test comes first because m_Drives has three elements and codes 254 and 255
        // must not index it.
        if (location <= kLocationDisc3 && m_Drives[location] != kDriveUnknown)
            return location;
    }
    return locations.front();
}

// Drive 3 with data path "GAME\" gives "D:\GAME\". The location must be 0 to 2 and its drive
// known, since kDriveUnknown would not produce a letter.
std::string CFileManager::DiscRoot(u8 location) const
{
    char root[256];
    std::snprintf(root, sizeof root, "%c:\\%s", 'A' + m_Drives[location], m_DataPath.c_str());
    return root;
}

// Returns at once, closing nothing, when the drive is known. Otherwise all handles but `spare` are
// closed, even if no callback is set. After it returns, iterators and references into the tables
// taken before the call can no longer be relied on.
bool CFileManager::RequestDisc(Lock& lock, u8 location, u32 spare)
{
    if (m_Drives[location] != kDriveUnknown)
        return true;
    CloseOtherFiles(spare);
    // Copied while the lock is held, because another thread may replace or clear the callback once
    // it is released. The release is also required by the callback itself: SetDiscDrive takes the
    // same lock and would otherwise block for good.
    AskDiscCallback callback = m_AskDisc;
    void* context = m_AskDiscContext;
    if (!callback)
        return false;
    // The engine runs frames while it asks: other threads keep reading.
    lock.unlock();
    const bool found = callback(location, context);
    lock.lock();
    if (!found)
        return false;
    // The answer alone is not enough: DiscRoot needs a drive number, which only SetDiscDrive
    // supplies.
    if (m_Drives[location] == kDriveUnknown)
    {
        DebugTrace("Erreur( CFileManager \\ Open ) : disque %d annoncé trouvé, mais sans lecteur !",
                   location + 1);
        return false;
    }
    return true;
}

// Takes over `file` in all cases: it is stored, or closed when the record is gone. Comparing the
// generation matters because Clear restarts numbering at 1, so the same handle number may by now
// belong to a later open. A null file is stored as null and reported as failure.
bool CFileManager::StoreFile(u32 handle, u32 generation, std::FILE* file)
{
    auto it = m_Handles.find(handle);
    if (generation != m_Generation || it == m_Handles.end())
    {
        if (file)
            std::fclose(file);
        return false;
    }
    it->second->file = file;
    return file != nullptr;
}

// Same generation test as StoreFile. The record is filled only once the archive has opened the
// entry, so a failure leaves it empty and the next archive can be tried.
bool CFileManager::OpenEntry(u32 handle, u32 generation, CBigFile* archive, const std::string& upper)
{
    auto it = m_Handles.find(handle);
    if (generation != m_Generation || it == m_Handles.end() || !archive)
        return false;
    u32 entry = 0;
    if (!archive->Open(upper.c_str(), &entry, kBigFileModeBinary))
        return false;
    it->second->archive = archive;
    it->second->entry = static_cast<i32>(entry);
    return true;
}

// Null has two meanings. With `failed` false the archive is not listed for this disc and the
// caller goes on to the next name; with `failed` true the disc or the archive could not be had and
// the search stops. The object is created on first use and stays owned by the table.
CBigFile* CFileManager::FindOrOpenArchive(Lock& lock, u8 location, const std::string& archiveName, u32 spare,
                                          bool& failed)
{
    failed = false;
    auto it = m_BigFiles[location].find(archiveName);
    if (it == m_BigFiles[location].end())
        return nullptr;
    std::string base, relative;
    if (it->second.installed)
    {
        base = m_RootPath;
        relative = std::string(kDiscFolders[location]) + archiveName;
    }
    else
    {
        // Taken before the request, so that a Clear made while the lock was released is noticed
        // even if the callback reported success.
        const u32 generation = m_Generation;
        if (!RequestDisc(lock, location, spare) || generation != m_Generation)
        {
            failed = true;
            return nullptr;
        }
        // Looked up afresh, since the old iterator may not have survived the request.
        it = m_BigFiles[location].find(archiveName);
        if (it == m_BigFiles[location].end())
            return nullptr;
        base = DiscRoot(location);
        relative = archiveName;
    }
    if (!it->second.archive)
    {
        it->second.archive = OpenBigFile(base, relative);
        if (!it->second.archive)
        {
            failed = true;
            return nullptr;
        }
    }
    return it->second.archive.get();
}

bool CFileManager::Open(u32* handle, const char* name, const char* mode)
{
    if (!name || !mode || !handle)
        return false;
    Lock lock(m_Lock);
    const u32 h = NewHandle();
    *handle = h;
    // A Clear during the open drops this record and may hand the same number to someone else. The
    // erase below is therefore done only if the generation still matches.
    const u32 generation = m_Generation;
    if (OpenRecord(lock, h, generation, name, mode))
        return true;
    // The number stays used, the record goes: callers that give up after a
    // failed open need not close it.
    if (generation == m_Generation)
        m_Handles.erase(h);
    return false;
}

bool CFileManager::OpenRecord(Lock& lock, u32 h, u32 generation, const char* name, const char* mode)
{
    if (m_DirectMode)
        return StoreFile(h, generation, OpenCandidates(m_RootPath, name, mode, nullptr));
    // Required even for installed files. As Clear removes the callback, opens outside direct mode
    // fail after it until a new one is set.
    if (!m_AskDisc)
        return false;
    if (std::strlen(name) > kMaxName)
    {
        DebugTrace("Erreur( CFileManager \\ Open ) : nom trop long : %.64s... !", name);
        return false;
    }
    const std::string upper = MakeKey(name);
    auto found = m_Files.find(upper);
    if (found == m_Files.end() || found->second.locations.empty())
        return false;
    const InstallFile file = found->second; // a disc request may change the tables
    const u8 location = ChooseLocation(file.locations, true);

    if (location == kLocationPatch)
    {
        // Opened on first use from the folder of the language set at that moment, for example
        // LOC\FR\patch.bf, and kept until Clear. A later language change does not reopen it.
        if (!m_Patch)
        {
            m_Patch = OpenBigFile(m_RootPath, std::string("LOC\\") + GetLanguageFolder() + "patch.bf");
            if (!m_Patch)
                return false;
        }
        return OpenEntry(h, generation, m_Patch.get(), upper);
    }
    if (!file.packed)
    {
        if (location == kLocationInstalled)
            return StoreFile(h, generation, OpenCandidates(m_RootPath, name, mode, nullptr));
        if (!RequestDisc(lock, location, h))
            return false;
        return StoreFile(h, generation, OpenCandidates(DiscRoot(location), name, mode, nullptr));
    }
    // Packed files are reached through the archive table of a disc, and 255 is no index into
    // m_BigFiles.
    if (location == kLocationInstalled)
        return false;
    for (const std::string& archiveName : ArchiveNames())
    {
        bool failed = false;
        CBigFile* archive = FindOrOpenArchive(lock, location, archiveName, h, failed);
        if (failed)
            return false;
        if (archive && OpenEntry(h, generation, archive, upper))
            return true;
    }
    return false;
}

// `bytes` is left untouched when the open fails. A file of 40,000 bytes arrives as blocks of
// 16,384, 16,384 and 7,232, and the following read of 0 ends the loop.
bool CFileManager::ReadWhole(const char* name, std::vector<char>& bytes)
{
    u32 handle = 0;
    if (!Open(&handle, name, "rb"))
        return false;
    bytes.clear();
    char block[16384];
    u32 n = 0;
    while ((n = Read(handle, block, sizeof block)) > 0)
        bytes.insert(bytes.end(), block, block + n);
    Close(handle);
    return true;
}

u32 CFileManager::Read(u32 handle, void* buffer, u32 size)
{
    if (size == 0 || !buffer)
        return 0;
    // Shared, so several threads can read at once, while Close, Clear and CloseOtherFiles need the
    // lock exclusively and cannot take the file or archive away in mid-read.
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    auto it = m_Handles.find(handle);
    if (it == m_Handles.end() || !it->second)
        return 0;
    FileRecord& record = *it->second;
    if (record.file)
        return static_cast<u32>(std::fread(buffer, 1, size, record.file));
    if (!record.archive)
        return 0;
    u32 count = 0;
    record.archive->Read(static_cast<u32>(record.entry), buffer, size, &count);
    return count;
}

i32 CFileManager::Write(u32 handle, const void* data, u32 size)
{
    // Tested before the handle is looked up, so a zero-length write gives 0 even for an unknown
    // handle.
    if (size == 0)
        return 0;
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    auto it = m_Handles.find(handle);
    if (it == m_Handles.end() || !it->second)
        return -1;
    if (!data || !it->second->file)
        return 0;
    return static_cast<i32>(std::fwrite(data, 1, size, it->second->file));
}

bool CFileManager::PutChar(u32 handle, char c)
{
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    auto it = m_Handles.find(handle);
    if (it == m_Handles.end() || !it->second || !it->second->file)
        return false;
    // fputc returns the byte as 0 to 255, so writing 0xFF gives 255 and is not mistaken for EOF.
    return std::fputc(static_cast<unsigned char>(c), it->second->file) != EOF;
}

void CFileManager::Close(u32 handle)
{
    Lock lock(m_Lock);
    auto it = m_Handles.find(handle);
    if (it == m_Handles.end())
        return;
    if (it->second)
        CloseRecord(*it->second);
    m_Handles.erase(it);
}

// The record remains owned by the table and the lock is released on return: the pointer is valid
// only until the handle is closed or Clear runs.
FileRecord* CFileManager::GetFileRecord(u32 handle)
{
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    auto it = m_Handles.find(handle);
    return it == m_Handles.end() ? nullptr : it->second.get();
}

// Proves that the file exists by opening it for reading, then closes it and keeps the path. `out`
// is an empty string on failure once both pointers have passed the check.
bool CFileManager::GetFullPath(char* out, const char* name)
{
    if (!out || !name)
        return false;
    out[0] = '\0';
    Lock lock(m_Lock);
    // `path` must be taken by reference: the calls below fill it in the same argument list, and a
    // copy could be made before OpenCandidates has run.
    auto found = [&](std::FILE* f, const std::string& path) {
        if (!f)
            return false;
        std::fclose(f);
        // The terminator needs a place too, so with 260 bytes the longest accepted path has 259
        // characters.
        if (path.size() >= MAX_PATH)
            return false;
        std::memcpy(out, path.c_str(), path.size() + 1);
        return true;
    };
    std::string path;
    if (m_DirectMode)
        return found(OpenCandidates(m_RootPath, name, "r", &path), path);
    if (std::strlen(name) > kMaxName)
        return false;
    auto entry = m_Files.find(MakeKey(name));
    if (entry == m_Files.end() || entry->second.locations.empty())
        return false;
    const InstallFile file = entry->second;
    const u8 location = ChooseLocation(file.locations, false);
    if (file.packed)
        return false;
    if (location == kLocationInstalled)
        return found(OpenCandidates(m_RootPath, name, "r", &path), path);
    // Unlike Open, an unknown drive is not asked for here. The range test also rejects the patch
    // code, which ChooseLocation can still return as the first entry of the list.
    if (location > kLocationDisc3 || m_Drives[location] == kDriveUnknown)
        return false;
    // The disc is asked for even though its drive is known, until the
    // engine answers that it is there.
    bool answered = false;
    for (int i = 0; i < kMaxDiscAsks && !answered; ++i)
    {
        // Read again on each round, because a Clear during the previous call may have removed it.
        AskDiscCallback callback = m_AskDisc;
        void* context = m_AskDiscContext;
        if (!callback)
            return false;
        lock.unlock();
        answered = callback(location, context);
        lock.lock();
    }
    if (!answered || m_Drives[location] == kDriveUnknown)
        return false;
    return found(OpenCandidates(DiscRoot(location), name, "r", &path), path);
}

void CFileManager::SetRootPath(const char* path)
{
    if (!path)
        return;
    Lock lock(m_Lock);
    m_RootPath = WithBackslash(path);
}

void CFileManager::SetDataPath(const char* path)
{
    if (!path)
        return;
    Lock lock(m_Lock);
    m_DataPath = WithBackslash(path);
}

void CFileManager::SetAskDiscCallback(AskDiscCallback callback, void* context)
{
    if (!callback)
        return;
    Lock lock(m_Lock);
    m_AskDisc = callback;
    m_AskDiscContext = context;
}

// Moves a drive rather than sharing it: with drives {3, unknown, unknown}, setting disc 2 to drive
// 3 gives {unknown, 3, unknown}. Passing kDriveUnknown forgets the disc's drive. Discs count from
// 1 here, locations from 0.
void CFileManager::SetDiscDrive(u8 disc, u8 drive)
{
    if (disc < 1 || disc > 3 || (drive > 25 && drive != kDriveUnknown))
        return;
    Lock lock(m_Lock);
    for (u8& d : m_Drives)
        if (d == drive)
            d = kDriveUnknown;
    m_Drives[disc - 1] = drive;
}

u8 CFileManager::GetDiscDrive(u8 disc) const
{
    if (disc < 1 || disc > 3)
        return kDriveUnknown;
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    return m_Drives[disc - 1];
}

// Paths, direct mode and the quality and language indices survive. Pointers obtained from
// GetFileRecord, FindInstallFile and FindInstallBigFile do not.
void CFileManager::Clear()
{
    Lock lock(m_Lock);
    ++m_Generation;
    m_AskDisc = nullptr;
    std::fill(std::begin(m_Drives), std::end(m_Drives), kDriveUnknown);
    m_NextHandle = 1;
    m_Files.clear();
    // Records go before archives: CloseRecord calls into the archive a record points to, so that
    // archive must still exist.
    for (auto& [h, record] : m_Handles)
        if (record)
            CloseRecord(*record);
    m_Handles.clear();
    for (auto& table : m_BigFiles)
    {
        for (auto& [name, bigFile] : table)
            if (bigFile.archive)
                bigFile.archive->CloseArchive();
        table.clear();
    }
    for (auto& archive : m_RetiredArchives)
        archive->CloseArchive();
    m_RetiredArchives.clear();
    m_Patch.reset();
}

const InstallFile* CFileManager::FindInstallFile(const char* name) const
{
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    auto it = m_Files.find(MakeKey(name));
    return it == m_Files.end() ? nullptr : &it->second;
}

// `disc` counts from 0 here, and the name must match the listed one exactly, letter case included.
// The pointer refers into the table and is not protected by the lock after return.
const InstallBigFile* CFileManager::FindInstallBigFile(u8 disc, const char* name) const
{
    if (disc > 2 || !name)
        return nullptr;
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    auto it = m_BigFiles[disc].find(name);
    return it == m_BigFiles[disc].end() ? nullptr : &it->second;
}

std::size_t CFileManager::GetInstallFileCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    return m_Files.size();
}

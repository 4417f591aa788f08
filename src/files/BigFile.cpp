/*
 * Gives read access to files packed in one archive, and to loose files, through a table of
 * numbered handles. OpenArchive reads the stored directory into a tree of sorted folders; Open
 * resolves a path in that tree and fills a free slot, and Read, Seek and Tell work from that slot.
 * Stored entries share the single archive stream, so m_LastMover and m_LastMoverPos remember whose
 * position it stands at. Initialize has to run first: it makes the slots and the recursive lock,
 * without which opening and reading refuse.
 */
#include "files/BigFile.h"

#include "files/PackedStream.h"

#include "host/MessageBox.h"
#include "host/Paths.h"
#include "host/System.h"
#include "platform/Trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <new>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr char kSignature[16] = {'V', 'e', 'l', 'k', 'B', 'F', ' ', '-', ' ', '2', '.', '0', '2', '.', '0', 0x1A};
constexpr const char* kBanner = "Velk BigFile Library Version 2.07.0";
// Folders deeper than the directory stack cannot be walked: refused.
constexpr u32 kMaxDepth = kBigFileStackSize - 1;
// Binary reads of this size or more bypass the archive file's buffer.
constexpr u32 kDirectReadSize = 16384;

// Tree numbers and openings' serials of the whole process (0 is none).
std::atomic<u32> s_TreeNumbers{0};
std::atomic<u32> s_OpenSerials{0};
// The loop steps over 0 when the counter wraps from 0xFFFFFFFF. The increment is atomic because
// each object has a lock of its own, so two objects may draw numbers at the same time.
u32 NewNumber(std::atomic<u32>& counter)
{
    u32 n = ++counter;
    while (n == 0)
        n = ++counter;
    return n;
}

// Only ASCII letters are folded, whatever the locale, so the order in which a folder was sorted
// still holds when it is searched later.
inline char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Put together byte by byte, so neither the host's byte order nor the alignment of p matters.
inline u32 LoadLe32(const u8* p)
{
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}
} // namespace

// This is the sort order of every folder: AddEntry inserts by it and FindEntry searches by it, so
// both must keep using the same function. Bytes compare as unsigned after folding, so accented
// characters sort after ASCII; "ab" comes before "abc" because its terminator is the smaller byte.
int CompareBigFileNames(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        const unsigned char ca = static_cast<unsigned char>(Lower(*a));
        const unsigned char cb = static_cast<unsigned char>(Lower(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

// The reading state of one open archive entry. The record belongs to the folder tree, so the state
// must be gone before the tree is released.
struct CBigFile::EntryState
{
    const BigFileRecord* record = nullptr;
    // For a packed entry this counts unpacked bytes from start, so it is then a logical position
    // and not a place in the archive.
    u64 position = 0; // absolute offset in the archive
    u64 end = 0;      // data offset + size, from the data base
    bool eof = false;
    u32 mode = kBigFileModeBinary;
    // Null for an entry stored as it is; Read and Seek choose their path by it.
    std::unique_ptr<CPackedStream> packed;
    u64 start = 0;
    u64 savedInput = 0;
};

// One handle's place in the table. It holds either a plain stream or an entry, and InUse goes by
// those two pointers, not by kind.
struct CBigFile::Slot
{
    u32 kind = 1; // 0 plain file, 1 archive entry or free
    u32 serial = 0; // the opening it holds (0: free)
    std::FILE* plain = nullptr;
    std::unique_ptr<EntryState> entry;

    bool InUse() const { return plain || entry; }
};

namespace
{
// The bytes of a read of `count` that lie inside the entry ending at `end`
// (an absolute offset); none from a position past the end, which then
// reads as the entry's end.
template <class State> u32 ClampToEntry(State& state, u32 count, u64 end)
{
    // Asking for more than is left sets eof; reading exactly up to the end does not. With end 1250
    // and position 1240, a count of 20 becomes 10 with eof set, while a count of 10 stays 10 and
    // leaves eof alone. The position has 64 bits, so the sum does not wrap.
    if (state.position > end)
    {
        state.eof = true;
        return 0;
    }
    if (state.position + count > end)
    {
        state.eof = true;
        return static_cast<u32>(end - state.position);
    }
    return count;
}
} // namespace

// ---------------------------------------------------------------- directory

CBigFileDirectory::CBigFileDirectory() : m_Tree(NewNumber(s_TreeNumbers)) {}

CBigFileDirectory::~CBigFileDirectory() = default;

void CBigFileDirectory::Reset()
{
    // Under the lock of every operation: another thread may be reading.
    std::unique_lock<std::recursive_mutex> lock;
    // Before Initialize there is no mutex yet, and the reset then runs unlocked. The lock and the
    // version text outlive a reset.
    if (m_Lock)
        lock = std::unique_lock<std::recursive_mutex>(*m_Lock);
    m_ArchiveName.clear();
    // Also draws a new tree number, so iterators from before the reset are refused by FindNext.
    ReleaseTree();
    m_FileCount = m_DirectoryCount = 0;
    m_DirectoryOffsetPos = m_DataBasePos = 0;
    m_DataBase = m_DirectoryOffset = 0;
    m_LastMover = 0;
    m_LastMoverPos = 0;
    m_Open = false;
    m_Error = 0;
    m_ErrorDetail = 0;
}

// A version mismatch only warns; initialisation goes on. Calling it again keeps the existing
// mutex, which another thread might be holding.
bool CBigFileDirectory::Initialize(u32 version)
{
    if (version != kBigFileVersion)
    {
        char text[256];
        std::snprintf(text, sizeof text,
                      "VELKBF.H reports to be at version %d\nand LIBRARY indicates version %d.\nCheck out for "
                      "updated library\nat technical direction offices.",
                      static_cast<int>(version), static_cast<int>(kBigFileVersion));
        MessageBoxA(nullptr, text, "WARNING...", MB_OK | MB_ICONEXCLAMATION);
    }
    m_VersionText = kBanner;
    if (!m_Lock)
    {
        m_Lock.reset(new (std::nothrow) std::recursive_mutex);
        if (!m_Lock)
        {
            RaiseError(kBigFileErrorLock);
            return false;
        }
    }
    return true;
}

bool CBigFileDirectory::SetArchiveName(const char* name)
{
    std::unique_lock<std::recursive_mutex> lock;
    if (m_Lock)
        lock = std::unique_lock<std::recursive_mutex>(*m_Lock);
    Reset();
    if (!name)
    {
        // Raised after Reset, which clears the error fields.
        RaiseError(kBigFileErrorParameter, 1);
        return false;
    }
    m_ArchiveName = name;
    m_Open = true;
    return true;
}

// Handles go first: their entry states point at records that ReleaseTree destroys.
void CBigFileDirectory::CloseArchive()
{
    FreeHandles();
    ReleaseTree();
    m_ArchiveName.clear();
    m_Open = false;
}

// Frees every folder and record and clears each pointer into them. With m_Current null, FindEntry
// finds nothing and AddEntry refuses, so the object can be used without a tree. The new number is
// what makes old iterators detectable.
void CBigFileDirectory::ReleaseTree()
{
    m_Root.reset();
    m_Current = nullptr;
    // The folders kept on the stack are the tree's.
    std::fill(std::begin(m_Stack), std::end(m_Stack), nullptr);
    m_StackDepth = 0;
    m_Tree = NewNumber(s_TreeNumbers);
}

void CBigFileDirectory::RaiseError(i32 code, i32 detail)
{
    m_Error = code;
    m_ErrorDetail = detail;
}

// Formats into one buffer per thread, so the text lasts until the next call on the same thread and
// other threads do not disturb it. kBigFileErrorPrevious returns the text of the last call as it
// stands; an unlisted code gets the general wording without a detail.
const char* CBigFileDirectory::GetErrorText(i32 code, i32 detail)
{
    thread_local char s_Text[512];
    if (code == kBigFileErrorPrevious)
        return s_Text;
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "BigFile Error %4d\t", static_cast<int>(code));
    const char* pattern = nullptr;
    switch (code)
    {
    case kBigFileErrorUndefined:
        pattern = "Undefined error (%x).";
        break;
    case kBigFileErrorOpen:
        pattern = "File cannot be opened.(%x).";
        break;
    case kBigFileErrorIo:
        pattern = "File i/o error (%x).";
        break;
    case kBigFileErrorMemory:
        pattern = "Memory allocation error (%x).";
        break;
    case kBigFileErrorFatal:
        pattern = "Fatal error (%x).";
        break;
    case kBigFileErrorParameter:
        pattern = "Bad parameter (%x).";
        break;
    case kBigFileErrorStackFull:
        pattern = "Directory stack is full (%x).";
        break;
    case kBigFileErrorStackEmpty:
        pattern = "Directory stack is empty (%x).";
        break;
    case kBigFileErrorNoMoreEntries:
        pattern = "No more entries in directory (%x).";
        break;
    case kBigFileErrorSignature:
        pattern = "Specified big file error is invalid (%x).";
        break;
    case kBigFileErrorSeek:
        pattern = "Seek file error (%x).";
        break;
    case kBigFileErrorHandle:
        pattern = "bad big file handle (%x).";
        break;
    case kBigFileErrorLock:
        pattern = "cannot initialize critical section handle (%x).";
        break;
    default:
        break;
    }
    if (pattern)
    {
        char tail[128];
        // Each pattern above takes exactly one unsigned value; a new one must do the same.
        std::snprintf(tail, sizeof tail, pattern, static_cast<unsigned>(detail));
        std::snprintf(s_Text, sizeof s_Text, "%s%s", prefix, tail);
    }
    else
        std::snprintf(s_Text, sizeof s_Text, "%sUndefined error.", prefix);
    return s_Text;
}

const char* CBigFileDirectory::GetLastErrorText() const
{
    return GetErrorText(m_Error, m_ErrorDetail);
}

bool CBigFileDirectory::PushDirectory()
{
    if (!m_Lock)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    if (m_StackDepth >= kBigFileStackSize)
    {
        RaiseError(kBigFileErrorStackFull);
        return false;
    }
    // Only the pointer is kept, not ownership. ReleaseTree empties the stack for that reason.
    m_Stack[m_StackDepth++] = m_Current;
    return true;
}

bool CBigFileDirectory::PopDirectory()
{
    if (!m_Lock)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    if (m_StackDepth == 0)
    {
        RaiseError(kBigFileErrorStackEmpty);
        return false;
    }
    // Goes back to the folder of the matching PushDirectory, wherever the walk has moved since.
    m_Current = m_Stack[--m_StackDepth];
    return true;
}

bool CBigFileDirectory::DropDirectory()
{
    if (!m_Lock)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    if (m_StackDepth == 0)
    {
        RaiseError(kBigFileErrorStackEmpty);
        return false;
    }
    // Forgets the saved folder and leaves the current one as it is, for a caller that wants to
    // stay where it went.
    --m_StackDepth;
    return true;
}

// Looks in the current folder only. Any requiredFlags other than kBigFileFlagDirectory asks for a
// file. The pointer returned leads into the folder's vector and is good only until an entry is
// added there or the tree goes.
const BigFileEntry* CBigFileDirectory::FindEntry(const char* name, u32 requiredFlags) const
{
    if (!m_Current || !name)
        return nullptr;
    const std::vector<BigFileEntry>& entries = m_Current->entries;
    // Finds the first entry not below the name, which is the start of the run of equal names if
    // there is one.
    auto it = std::lower_bound(entries.begin(), entries.end(), name, [](const BigFileEntry& e, const char* n) {
        return CompareBigFileNames(e.name.c_str(), n) < 0;
    });
    // Entries of the same name (a folder and a file) sit side by side.
    for (; it != entries.end() && CompareBigFileNames(it->name.c_str(), name) == 0; ++it)
        if (it->IsDirectory() == (requiredFlags == kBigFileFlagDirectory))
            return &*it;
    return nullptr;
}

bool CBigFileDirectory::EnterDirectory(const char* name)
{
    if (!m_Lock)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    if (!name)
    {
        RaiseError(kBigFileErrorParameter, 1);
        return false;
    }
    const BigFileEntry* entry = FindEntry(name, kBigFileFlagDirectory);
    if (!entry || !entry->directory)
        return false;
    m_Current = entry->directory.get();
    return true;
}

// The caller holds the lock. A leading separator starts at the root, otherwise the walk starts at
// the current folder. Empty parts are skipped, so "a//b/" enters a and then b. Every part must be
// a folder, and "." and ".." get no special treatment: they are looked up as names.
bool CBigFileDirectory::ChangeDirectoryLocked(const char* path)
{
    if (!path || !*path)
        return true;
    BigFileDirectory* saved = m_Current;
    const char* p = path;
    if (*p == '\\' || *p == '/')
        m_Current = m_Root.get();
    std::string part;
    for (;; ++p)
    {
        if (*p == '\\' || *p == '/' || *p == '\0')
        {
            if (!part.empty())
            {
                const BigFileEntry* entry = FindEntry(part.c_str(), kBigFileFlagDirectory);
                if (!entry || !entry->directory)
                {
                    // All or nothing: a part that is missing halfway leaves the caller in the
                    // folder it started from.
                    m_Current = saved;
                    return false;
                }
                m_Current = entry->directory.get();
                part.clear();
            }
            if (*p == '\0')
                return true;
        }
        else
            part += *p;
    }
}

bool CBigFileDirectory::ChangeDirectory(const char* path)
{
    if (!m_Lock)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    // A null path is a caller's fault; an empty one changes nothing.
    if (!path)
    {
        RaiseError(kBigFileErrorParameter, 1);
        return false;
    }
    return ChangeDirectoryLocked(path);
}

bool CBigFileDirectory::FindFirst(BigFileIterator& iterator)
{
    if (!m_Lock)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    iterator = BigFileIterator{};
    // The iterator starts before the first entry and FindNext delivers it, so an empty folder
    // fails at once with the "no more entries" error. The nested call takes the lock again, which
    // the recursive mutex allows.
    iterator.directory = m_Current;
    iterator.tree = m_Tree;
    return FindNext(iterator);
}

bool CBigFileDirectory::FindFirst(BigFileIterator* iterator)
{
    if (!iterator)
    {
        RaiseError(kBigFileErrorParameter, 1);
        return false;
    }
    return FindFirst(*iterator);
}

bool CBigFileDirectory::FindNext(BigFileIterator* iterator)
{
    if (!iterator)
    {
        RaiseError(kBigFileErrorParameter, 1);
        return false;
    }
    return FindNext(*iterator);
}

bool CBigFileDirectory::FindNext(BigFileIterator& iterator)
{
    if (!m_Lock)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    // An iterator of a released tree (or another object's) points at freed
    // folders: it is never followed.
    if (iterator.tree != m_Tree || !iterator.directory || iterator.next >= iterator.directory->entries.size())
    {
        RaiseError(kBigFileErrorNoMoreEntries);
        return false;
    }
    iterator.entry = &iterator.directory->entries[iterator.next++];
    // Null for a folder, whose contents hang on entry->directory.
    iterator.file = iterator.entry->file.get();
    return true;
}

// Adds to the current folder and keeps it sorted. A file and a folder may share a name, but a
// second file of that name is refused, and a second folder yields the one already there through
// child, so that the contents of both are merged.
bool CBigFileDirectory::AddEntry(const char* name, u32 flags, const BigFileRecord* record, BigFileDirectory** child)
{
    if (!m_Current)
        return false;
    const bool directory = (flags & kBigFileFlagDirectory) != 0;
    std::vector<BigFileEntry>& entries = m_Current->entries;
    // The place after all equal names; the loop below walks back through that run looking for one
    // of the same kind.
    auto it = std::upper_bound(entries.begin(), entries.end(), name, [](const char* n, const BigFileEntry& e) {
        return CompareBigFileNames(n, e.name.c_str()) < 0;
    });
    for (auto same = it; same != entries.begin();)
    {
        --same;
        if (CompareBigFileNames(same->name.c_str(), name) != 0)
            break;
        if (same->IsDirectory() == directory)
        {
            if (!directory)
                return false;
            if (child)
                *child = same->directory.get();
            return true;
        }
    }
    BigFileEntry entry;
    entry.name = name;
    entry.flags = flags;
    if (directory)
    {
        // Folders and records live on the heap, so inserting into the vector moves the entries but
        // not these objects. m_Current, parent, child and the record pointers of open handles
        // depend on that.
        entry.directory = std::make_unique<BigFileDirectory>();
        entry.directory->parent = m_Current;
        if (child)
            *child = entry.directory.get();
    }
    else
        entry.file = std::make_unique<BigFileRecord>(record ? *record : BigFileRecord{});
    entries.insert(it, std::move(entry));
    return true;
}

// ---------------------------------------------------------------- CBigFile

CBigFile::CBigFile(u32 handleCount) : m_HandleCount(handleCount < 2 ? 2 : handleCount)
{
    // Log lines give their time in milliseconds since this moment.
    m_LogOrigin = timeGetTime();
}

CBigFile::~CBigFile()
{
    CloseArchive();
    m_Slots.clear();
    // Last, because closing the handles can still write to the log.
    SetLogFile(nullptr);
}

bool CBigFile::Initialize(u32 version)
{
    if (!CBigFileDirectory::Initialize(version))
        return false;
    try
    {
        m_Slots.clear();
        // Handle 0 is never given out, so m_HandleCount slots serve one fewer open files: 10 slots
        // make handles 1 to 9. The constructor's minimum of 2 leaves at least one. The table is
        // not grown when it is full; opening then fails.
        m_Slots.resize(m_HandleCount);
    }
    catch (const std::bad_alloc&)
    {
        RaiseError(kBigFileErrorMemory);
        return false;
    }
    return true;
}

// Closes plain files as well as archive entries, since both live in the same table.
void CBigFile::FreeHandles()
{
    for (u32 h = 1; h < m_Slots.size(); ++h)
        if (m_Slots[h].InUse())
            CloseSlot(h);
}

void CBigFile::Reset()
{
    // The open entries go with the archive they read, as CloseArchive takes
    // them: a handle kept across the reset then fails as a closed one, and
    // nothing reads freed records. Without an archive no entry is open, and
    // plain files opened meanwhile stay open.
    std::unique_lock<std::recursive_mutex> lock;
    if (m_Lock)
        lock = std::unique_lock<std::recursive_mutex>(*m_Lock);
    if (m_Open || m_File)
        CloseArchive();
    CBigFileDirectory::Reset();
    m_TranslationMode = kBigFileModeBinary;
    m_ProgressCount = 0;
    m_FileSize = 0;
    m_ReadPos = 0;
}

bool CBigFile::SetArchiveName(const char* name)
{
    return CBigFileDirectory::SetArchiveName(name);
}

void CBigFile::CloseArchive()
{
    if (!m_Lock)
        return;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    // While m_File is still open, because packed entries were given that stream and are released
    // here.
    CBigFileDirectory::CloseArchive();
    if (m_File)
        std::fclose(m_File);
    m_File = nullptr;
    // After fclose: the stream may use this memory until it is closed.
    m_FileBuffer.reset();
    m_LastMover = 0;
}

// Does nothing without a log file. A text over 4095 characters is cut off.
void CBigFile::Log(const char* format, ...)
{
    if (!m_LogFile)
        return;
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(m_LogFile, "%8d : %s\n", static_cast<int>(timeGetTime() - m_LogOrigin), text);
    // Written out at every line, so that the log is complete up to the last one if the program
    // stops abruptly.
    std::fflush(m_LogFile);
}

// Closes the present log in any case. Null just ends logging and counts as success; a name starts
// the file empty, discarding what it held.
bool CBigFile::SetLogFile(const char* name)
{
    if (m_LogFile)
        std::fclose(m_LogFile);
    m_LogFile = nullptr;
    if (!name)
        return true;
    m_LogFile = std::fopen(name, "wb");
    return m_LogFile != nullptr;
}

// The step counts files. With 200 files and a step of 50 the callback gets 25, 50, 75 and 100; a
// step of 0 gives no percentages. OpenArchive also calls it with -1 before it reads the directory
// and with -2 after it succeeded.
void CBigFile::SetProgressCallback(BigFileProgressCallback callback, u32 step)
{
    m_Progress = callback;
    m_ProgressStep = step;
}

// Reads one little-endian number and refuses to pass the end of the file. The test relies on
// m_ReadPos, so whatever else reads from the stream while the directory is loaded must advance it
// too, as ReadDirectory does for names. The detail tells which field failed.
bool CBigFile::ReadU32(u32& value, i32 detail)
{
    u8 b[4];
    if (m_ReadPos + 4 > m_FileSize || std::fread(b, 1, 4, m_File) != 4)
    {
        RaiseError(kBigFileErrorIo, detail);
        return false;
    }
    m_ReadPos += 4;
    value = LoadLe32(b);
    return true;
}

// Only the first six bytes and the closing 0x1A decide. A different version text in bytes 9 to 14
// brings a warning and the archive is still accepted.
bool CBigFile::CheckSignature(const u8* signature)
{
    if (std::memcmp(signature, "VelkBF", 6) != 0 || signature[15] != 0x1A)
    {
        RaiseError(kBigFileErrorSignature);
        return false;
    }
    if (std::memcmp(signature + 9, kSignature + 9, 6) != 0)
    {
        char mine[16] = {}, theirs[16] = {};
        std::memcpy(mine, kSignature, 15);
        // Unprintable bytes show as question marks, and the sixteenth byte stays zero to end the
        // text.
        for (int i = 0; i < 15; ++i)
            theirs[i] = (signature[i] >= 0x20 && signature[i] < 0x7F) ? static_cast<char>(signature[i]) : '?';
        char text[128];
        std::snprintf(text, sizeof text, "Current version : \n%15s\nBigfile version : \n%15s", mine, theirs);
        MessageBoxA(nullptr, text, "BIGFILE FILE VERSION WARNING...", MB_OK | MB_ICONEXCLAMATION);
    }
    return true;
}

// Reads the fixed fields in file order: the signature at 0, the folder count at 16, the file count
// at 20, the directory's offset at 24 and the data base at 28. The order of the ReadU32 calls is
// therefore the format itself.
bool CBigFile::ReadHeader()
{
    m_TranslationMode = kBigFileModeBinary;
    if (std::fseek(m_File, 0, SEEK_SET) != 0)
    {
        RaiseError(kBigFileErrorSeek);
        return false;
    }
    struct stat st{};
    if (fstat(fileno(m_File), &st) != 0)
    {
        RaiseError(kBigFileErrorIo);
        return false;
    }
    m_FileSize = static_cast<u64>(st.st_size);
    m_ReadPos = 0;
    u8 signature[16];
    if (m_FileSize < kBigFileHeaderSize || std::fread(signature, 1, 16, m_File) != 16)
    {
        DebugTrace("Erreur( CBigFile \\ OpenArchive ) : en-tête incomplet dans %s !", m_ArchiveName.c_str());
        RaiseError(kBigFileErrorIo, 1);
        return false;
    }
    m_ReadPos = 16;
    if (!CheckSignature(signature))
    {
        DebugTrace("Erreur( CBigFile \\ OpenArchive ) : %s n'est pas une archive !", m_ArchiveName.c_str());
        return false;
    }
    if (!ReadU32(m_DirectoryCount, 1) || !ReadU32(m_FileCount, 1))
        return false;
    m_DirectoryOffsetPos = 24;
    if (!ReadU32(m_DirectoryOffset, 1))
        return false;
    m_DataBasePos = 28;
    if (!ReadU32(m_DataBase, 1))
        return false;
    // The directory must begin inside the file, which lets ReadDirectory subtract m_ReadPos from
    // m_FileSize without going below zero. The data base may equal the file size, as in an archive
    // whose files are all empty.
    if (m_DirectoryOffset < kBigFileHeaderSize || m_DirectoryOffset >= m_FileSize || m_DataBase > m_FileSize)
    {
        DebugTrace("Erreur( CBigFile \\ OpenArchive ) : en-tête invalide dans %s (répertoire %u, données %u, "
                   "taille %llu) !",
                   m_ArchiveName.c_str(), m_DirectoryOffset, m_DataBase,
                   static_cast<unsigned long long>(m_FileSize));
        RaiseError(kBigFileErrorIo, 1);
        return false;
    }
    return true;
}

// Loads one folder and, by recursion, those below it. The format is depth first: a count, then the
// entries, and a folder's own contents follow directly after its flags. Nothing is skipped or
// sought, so any field read wrongly would shift all that follows; that is why each failure ends
// the whole load.
bool CBigFile::ReadDirectory(BigFileDirectory* node, u32 depth)
{
    if (!node)
    {
        RaiseError(kBigFileErrorParameter, 2);
        return false;
    }
    m_TranslationMode = kBigFileModeBinary;
    const char* archive = m_ArchiveName.c_str();
    // The root has depth 0. Tested before anything is read, so a damaged directory cannot recurse
    // without end.
    if (depth > kMaxDepth)
    {
        DebugTrace("Erreur( CBigFile \\ ReadDirectory ) : dossiers trop profonds dans %s !", archive);
        RaiseError(kBigFileErrorIo, 1);
        return false;
    }
    u32 count = 0;
    if (!ReadU32(count, 1))
    {
        DebugTrace("Erreur( CBigFile \\ ReadDirectory ) : répertoire tronqué dans %s !", archive);
        return false;
    }
    // An entry takes at least a name length, one name byte and its flags.
    if (count > (m_FileSize - m_ReadPos) / 9)
    {
        DebugTrace("Erreur( CBigFile \\ ReadDirectory ) : %u entrées annoncées, au-delà de la fin de %s !", count,
                   archive);
        RaiseError(kBigFileErrorIo, 1);
        return false;
    }
    // AddEntry inserts into m_Current, so it has to be this folder whenever the loop adds an
    // entry.
    m_Current = node;
    char name[kBigFileMaxName + 1];
    for (u32 i = 0; i < count; ++i)
    {
        u32 length = 0, flags = 0;
        if (!ReadU32(length, 2))
        {
            DebugTrace("Erreur( CBigFile \\ ReadDirectory ) : répertoire tronqué dans %s !", archive);
            return false;
        }
        // The upper limit leaves room for the terminator in the name buffer, which is one byte
        // longer.
        if (length == 0 || length > kBigFileMaxName || length > m_FileSize - m_ReadPos)
        {
            DebugTrace("Erreur( CBigFile \\ ReadDirectory ) : longueur de nom %u invalide dans %s !", length,
                       archive);
            RaiseError(kBigFileErrorIo, 3);
            return false;
        }
        std::memset(name, 0, sizeof name);
        if (std::fread(name, 1, length, m_File) != length)
        {
            RaiseError(kBigFileErrorIo, 3);
            return false;
        }
        m_ReadPos += length;
        // A shorter strlen means a zero byte inside the name. A name with a separator could never
        // be reached, because paths are split there.
        if (std::strlen(name) != length || std::strpbrk(name, "\\/"))
        {
            DebugTrace("Erreur( CBigFile \\ ReadDirectory ) : nom d'entrée invalide dans %s !", archive);
            RaiseError(kBigFileErrorIo, 3);
            return false;
        }
        if (!ReadU32(flags, 4))
        {
            DebugTrace("Erreur( CBigFile \\ ReadDirectory ) : répertoire tronqué dans %s !", archive);
            return false;
        }
        if ((flags & kBigFileFlagDirectory) == 0)
        {
            BigFileRecord record;
            if (!ReadU32(record.size, 5) || !ReadU32(record.compressedSize, 5) || !ReadU32(record.dataOffset, 5))
            {
                DebugTrace("Erreur( CBigFile \\ ReadDirectory ) : répertoire tronqué dans %s !", archive);
                return false;
            }
            // The bytes the entry takes up in the archive. A compressed size of 0 marks a file
            // stored as it is.
            const u64 stored = record.compressedSize ? record.compressedSize : record.size;
            // Added in 64 bits so that large offsets cannot wrap round to a small sum. With data
            // base 1000, offset 200 and 50 stored bytes the file must have at least 1250 bytes.
            // Open and the reads rely on this range.
            if (static_cast<u64>(m_DataBase) + record.dataOffset + stored > m_FileSize ||
                (record.compressedSize != 0 && record.compressedSize < 4))
            {
                DebugTrace("Erreur( CBigFile \\ ReadDirectory ) : données de %s hors de %s (position %u, taille "
                           "%llu) !",
                           name, archive, record.dataOffset, static_cast<unsigned long long>(stored));
                RaiseError(kBigFileErrorIo, 5);
                return false;
            }
            if (!AddEntry(name, flags, &record, nullptr))
            {
                DebugTrace("Erreur( CBigFile \\ ReadDirectory ) : fichier %s en double dans %s !", name, archive);
                RaiseError(kBigFileErrorIo, 5);
                return false;
            }
            ++m_ProgressCount;
            // The step is tested before the modulo, which must not divide by zero.
            if (m_Progress && m_ProgressStep && m_ProgressCount % m_ProgressStep == 0)
                m_Progress(static_cast<i32>(static_cast<u64>(m_ProgressCount) * 100 /
                                            (m_FileCount ? m_FileCount : 1)));
        }
        else
        {
            BigFileDirectory* child = nullptr;
            if (!AddEntry(name, flags, nullptr, &child) || !child)
                return false;
            if (!ReadDirectory(child, depth + 1))
                return false;
            // Back from the child's folder before the next entry is added.
            m_Current = node;
        }
    }
    if (node->parent)
        m_Current = node->parent;
    return true;
}

// Opens an archive and loads its whole directory. Any other archive that is open is closed first,
// together with its handles. On failure the object is left with no archive and the error that
// caused it.
bool CBigFile::OpenArchive(const char* name, u32 flags)
{
    if (!m_Lock)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    if (!name)
    {
        RaiseError(kBigFileErrorParameter, 1);
        return false;
    }
    if (m_Open)
    {
        // The same name, whatever its case, keeps the tree and the open handles; the file is not
        // read again.
        if (strcasecmp(name, m_ArchiveName.c_str()) == 0)
            return true;
        CloseArchive();
    }
    if (!SetArchiveName(name))
        return false;
    m_File = HostOpenPath(name, "rb");
    if (!m_File)
    {
        // SetArchiveName has already marked the archive as open; that is undone here.
        m_ArchiveName.clear();
        m_Open = false;
        RaiseError(kBigFileErrorOpen);
        return false;
    }
    // Bit 0 turns buffering off. The C library wants this before any other operation on the
    // stream.
    if (flags & 1)
        std::setvbuf(m_File, nullptr, _IONBF, 0);
    auto fail = [&] {
        // Kept aside, so that the cause of the failure is what the caller finds after the cleanup.
        i32 error = m_Error, detail = m_ErrorDetail;
        CloseArchive();
        RaiseError(error, detail);
        return false;
    };
    if (!ReadHeader())
        return fail();
    if (fseeko(m_File, static_cast<off_t>(m_DirectoryOffset), SEEK_SET) != 0)
    {
        RaiseError(kBigFileErrorSeek);
        return fail();
    }
    // Kept in step with the seek, since ReadU32 measures the remaining bytes from it.
    m_ReadPos = m_DirectoryOffset;
    if (m_Progress)
        m_Progress(-1);
    m_Root = std::make_unique<BigFileDirectory>();
    m_Current = m_Root.get();
    m_ProgressCount = 0;
    if (!ReadDirectory(m_Root.get(), 0))
        return fail();
    m_Current = m_Root.get();
    m_LastMover = 0;
    if (m_Progress)
        m_Progress(-2);
    return true;
}

// Looks at the header only, through a stream of its own, so an archive that is open is not
// disturbed. A version difference still shows the warning and gives true.
bool CBigFile::CheckArchiveFile(const char* name)
{
    if (!name)
    {
        RaiseError(kBigFileErrorParameter, 1);
        return false;
    }
    std::FILE* f = HostOpenPath(name, "rb");
    if (!f)
    {
        RaiseError(kBigFileErrorOpen);
        return false;
    }
    u8 header[kBigFileHeaderSize];
    const bool read = std::fread(header, 1, sizeof header, f) == sizeof header;
    std::fclose(f);
    if (!read)
    {
        RaiseError(kBigFileErrorIo, 1);
        return false;
    }
    return CheckSignature(header);
}

// Gives the lowest free number without reserving it: the slot stays free until the caller fills
// it, so the lock must be held across both. Numbers come back into use soon after a close, which
// is why openings carry serials.
i32 CBigFile::TakeFreeHandle()
{
    for (u32 h = 1; h < m_Slots.size(); ++h)
        if (!m_Slots[h].InUse())
            return static_cast<i32>(h);
    return -1;
}

// Turns a handle into its slot, or raises the handle error with the number as detail. The caller
// holds the lock for as long as it uses the pointer.
CBigFile::Slot* CBigFile::GetSlot(u32 handle)
{
    if (handle == 0 || handle >= m_Slots.size() || !m_Slots[handle].InUse())
    {
        RaiseError(kBigFileErrorHandle, static_cast<i32>(handle));
        return nullptr;
    }
    return &m_Slots[handle];
}

// Raises no error itself, because for Open a missing loose file may just mean that the archive is
// tried next. The handle is written only on success.
bool CBigFile::OpenPlain(const char* name, u32* handle, u32 mode)
{
    std::FILE* f = HostOpenFile(nullptr, name, mode == kBigFileModeText ? "rt" : "rb");
    if (!f)
        return false;
    i32 h = TakeFreeHandle();
    if (h < 0)
    {
        std::fclose(f);
        return false;
    }
    m_Slots[static_cast<u32>(h)].plain = f;
    m_Slots[static_cast<u32>(h)].kind = 0;
    m_Slots[static_cast<u32>(h)].serial = NewNumber(s_OpenSerials);
    *handle = static_cast<u32>(h);
    return true;
}

bool CBigFile::Open(const char* name, u32* handle, u32 mode)
{
    if (!name)
    {
        RaiseError(kBigFileErrorParameter, 1);
        return false;
    }
    if (!handle)
    {
        RaiseError(kBigFileErrorParameter, 2);
        return false;
    }
    if (!m_Lock)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    if (!m_ArchiveEnabled)
    {
        if (OpenPlain(name, handle, mode))
            return true;
        RaiseError(kBigFileErrorOpen);
        return false;
    }
    // A loose file wins over an archive entry of the same name when this is set; without it the
    // archive alone is searched.
    if (m_PlainFilesFirst && OpenPlain(name, handle, mode))
        return true;
    if (!m_Open || !m_Root)
        return false;

    // Folder and file name; a drive is ignored.
    const char* path = name;
    if (path[0] && path[1] == ':')
        path += 2;
    const char* slash = nullptr;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            slash = p;
    const char* file = slash ? slash + 1 : path;
    const std::size_t folderLength = slash ? static_cast<std::size_t>(file - path) : 0;
    if (std::strlen(file) > kBigFileMaxName || folderLength > kBigFileMaxFolder || !*file)
        return false;
    // The folder keeps its separators: for \a.spr it is a lone separator, which leads to the root,
    // while a bare a.spr gives an empty folder and is looked up in the current one.
    const std::string folder(path, folderLength);

    BigFileDirectory* saved = m_Current;
    const BigFileEntry* entry = nullptr;
    if (ChangeDirectoryLocked(folder.c_str()))
        entry = LookupFile(file);
    // Put back whether or not the file was found, so that opening a file never moves the current
    // folder.
    m_Current = saved;
    if (!entry || !entry->file)
        return false;

    // The slot is filled only at the very end. Each failure below just drops the state, and the
    // handle stays free.
    i32 h = TakeFreeHandle();
    if (h < 0)
        return false;
    auto state = std::unique_ptr<EntryState>(new (std::nothrow) EntryState);
    if (!state)
    {
        RaiseError(kBigFileErrorMemory);
        return false;
    }
    const BigFileRecord& record = *entry->file;
    state->record = &record;
    state->start = static_cast<u64>(m_DataBase) + record.dataOffset;
    state->position = state->start;
    // Unlike start and position, this leaves out the data base, which is added wherever it is
    // used. With data base 1000, offset 200 and size 50: start 1200, end 250, and reading stops at
    // 1250.
    state->end = static_cast<u64>(record.dataOffset) + record.size;
    state->mode = mode;
    // The packed stream below is given m_File, so nobody may count on its position any more.
    m_LastMover = 0;
    if (record.compressedSize != 0)
    {
        if (mode == kBigFileModeText)
        {
            RaiseError(kBigFileErrorTextMode);
            return false;
        }
        state->packed.reset(new (std::nothrow) CPackedStream);
        if (!state->packed)
        {
            RaiseError(kBigFileErrorMemory);
            return false;
        }
        if (!state->packed->Open(m_File, m_ArchiveName.c_str(), state->start, record.compressedSize))
        {
            RaiseError(kBigFileErrorCodec);
            return false;
        }
        // The unpacked length the stream states must agree with the directory, because reads and
        // seeks are bounded by the directory's size.
        if (static_cast<u32>(state->packed->GetLength()) != record.size)
        {
            DebugTrace("Erreur( CBigFile \\ Open ) : %s annonce %u octets, son flux %d, dans %s !", name,
                       record.size, static_cast<int>(state->packed->GetLength()), m_ArchiveName.c_str());
            RaiseError(kBigFileErrorCodec);
            return false;
        }
        state->savedInput = state->packed->InputPosition();
    }
    Slot& slot = m_Slots[static_cast<u32>(h)];
    slot.kind = 1;
    slot.entry = std::move(state);
    slot.serial = NewNumber(s_OpenSerials);
    *handle = static_cast<u32>(h);
    Log("Opening file [%s] in mode %d handle %d\n", name, static_cast<int>(mode), h);
    return true;
}

// Reads an entry that is stored as it is, either directly with pread or through the shared stream.
// The count of bytes read is set only on success; in text mode it can be smaller than the number
// of bytes consumed.
bool CBigFile::ReadStored(u32 handle, EntryState& state, u8* buffer, u32 count, u32* read)
{
    if (m_TranslationMode != state.mode)
    {
        std::fflush(m_File);
        m_TranslationMode = state.mode;
    }
    const u64 end = static_cast<u64>(m_DataBase) + state.end;
    if (state.mode == kBigFileModeBinary && count >= kDirectReadSize)
    {
        // A large binary read goes straight to the file at the entry's
        // position: no seek, no copy through the archive file's buffer. The
        // archive file's own position is then unknown to the next reader.
        count = ClampToEntry(state, count, end);
        u32 got = 0;
        // pread may give fewer bytes than asked for, so it is repeated until the count is reached
        // or the file ends.
        while (got < count)
        {
            const ssize_t n = pread(fileno(m_File), buffer + got, count - got,
                                    static_cast<off_t>(state.position + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                // The position has not been advanced yet, so trying again would read the same
                // bytes.
                RaiseError(kBigFileErrorIo);
                return false;
            }
            if (n == 0)
            {
                state.eof = true; // the archive file is shorter than its directory says
                break;
            }
            got += static_cast<u32>(n);
        }
        state.position += got;
        m_LastMover = 0;
        *read = got;
        return true;
    }
    // Consecutive reads of one entry need no seek and keep the stream's buffer. When another
    // handle has read in between, or m_LastMover is 0, which is no handle, the stream is moved
    // first.
    if (m_LastMover != handle || m_LastMoverPos != state.position)
    {
        if (fseeko(m_File, static_cast<off_t>(state.position), SEEK_SET) != 0)
        {
            RaiseError(kBigFileErrorSeek);
            return false;
        }
    }
    const u64 limit = end;
    count = ClampToEntry(state, count, end);
    std::size_t got;
    if (count == 1)
    {
        int c = std::fgetc(m_File);
        got = c == EOF ? 0 : 1;
        if (got)
            buffer[0] = static_cast<u8>(c);
    }
    else
        got = count ? std::fread(buffer, 1, count, m_File) : 0;
    if (std::ferror(m_File))
    {
        // The stream is shared: an error flag left standing would make the next entry's read fail
        // too.
        std::clearerr(m_File);
        m_LastMover = 0;
        RaiseError(kBigFileErrorIo);
        return false;
    }
    if (got < count)
        state.eof = true; // the archive file is shorter than its directory says
    state.position += got;
    std::size_t delivered = got;
    if (state.mode == kBigFileModeText && got)
    {
        // Turns each CR LF into LF within the buffer; out never runs ahead of i. The four bytes
        // "a", CR, LF, "b" come out as three. A CR without LF is kept. The position still counts
        // the bytes in the archive.
        std::size_t out = 0;
        for (std::size_t i = 0; i < got; ++i)
        {
            if (buffer[i] == '\r')
            {
                if (i + 1 < got)
                {
                    // Drops the CR; the next round copies the LF.
                    if (buffer[i + 1] == '\n')
                        continue;
                }
                else if (state.position < limit)
                {
                    // A carriage return at the end of the read: its pair may
                    // follow.
                    int next = std::fgetc(m_File);
                    if (next == '\n')
                    {
                        // The LF was one byte beyond the read, so it is consumed here and
                        // delivered in place of the CR.
                        ++state.position;
                        buffer[out++] = '\n';
                        break;
                    }
                    if (next != EOF)
                        std::ungetc(next, m_File);
                }
            }
            buffer[out++] = buffer[i];
        }
        delivered = out;
    }
    // After the conversion, which may have moved the position by one more byte.
    m_LastMover = handle;
    m_LastMoverPos = state.position;
    *read = static_cast<u32>(delivered);
    return true;
}

// Reads from a compressed entry. The codec's Read gives the number of bytes it could not deliver,
// or a negative value on failure, so the delivered count is taken from how far its position moved.
bool CBigFile::ReadPacked(u32, EntryState& state, u8* buffer, u32 count, u32* read)
{
    count = ClampToEntry(state, count, static_cast<u64>(m_DataBase) + state.end);
    CStreamCodec& codec = state.packed->GetCodec();
    const i32 before = codec.Tell();
    i32 missing = count ? codec.Read(buffer, static_cast<i32>(count)) : 0;
    if (missing < 0)
    {
        RaiseError(kBigFileErrorCodec);
        return false;
    }
    const u32 delivered = static_cast<u32>(codec.Tell() - before);
    // A stream that ends early is still a successful read, with fewer bytes and eof set.
    if (missing > 0)
    {
        DebugTrace("Erreur( CBigFile \\ Read ) : flux compressé terminé avant sa fin dans %s (%u octets sur %u) !",
                   m_ArchiveName.c_str(), delivered, count);
        state.eof = true;
    }
    state.position += delivered;
    state.savedInput = state.packed->InputPosition();
    *read = delivered;
    return true;
}

bool CBigFile::Read(u32 handle, void* buffer, u32 count, u32* read)
{
    if (!buffer)
    {
        RaiseError(kBigFileErrorParameter, 1);
        return false;
    }
    if (!read)
    {
        RaiseError(kBigFileErrorParameter, 2);
        return false;
    }
    *read = 0;
    if (!m_Lock)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    Slot* slot = GetSlot(handle);
    if (!slot)
        return false;
    // A plain file needs no clamping; a short read at its end succeeds with the smaller count.
    if (slot->plain)
    {
        *read = static_cast<u32>(std::fread(buffer, 1, count, slot->plain));
        if (std::ferror(slot->plain))
        {
            RaiseError(kBigFileErrorIo);
            return false;
        }
        return true;
    }
    if (m_LogFile)
        Log("Reading %d bytes of file %d", static_cast<int>(count), static_cast<int>(handle));
    EntryState& state = *slot->entry;
    if (state.packed)
        return ReadPacked(handle, state, static_cast<u8*>(buffer), count, read);
    return ReadStored(handle, state, static_cast<u8*>(buffer), count, read);
}

// Gives the unpacked length of an entry. 0 can mean an empty file, an unknown handle or a failed
// measurement.
u32 CBigFile::GetSize(u32 handle)
{
    if (!m_Lock)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    Slot* slot = GetSlot(handle);
    if (!slot)
        return 0;
    if (slot->plain)
    {
        // The length of the file's bytes. A file read in text mode has no
        // descriptor of its own (host/Paths.h), so it is measured by seeking.
        std::FILE* f = slot->plain;
        // Remembered and restored below, so that asking for the size does not disturb reading.
        const off_t here = ftello(f);
        if (here < 0 || fseeko(f, 0, SEEK_END) != 0)
            return 0;
        const off_t end = ftello(f);
        fseeko(f, here, SEEK_SET);
        return end < 0 ? 0 : static_cast<u32>(std::min<u64>(static_cast<u64>(end), 0xFFFFFFFFu));
    }
    return slot->entry->record->size;
}

// The offset from the start of the file, in unpacked bytes for a packed entry. In text mode it
// counts the bytes in the archive, including the CRs that Read removed.
u32 CBigFile::Tell(u32 handle)
{
    if (!m_Lock)
        return 0xFFFFFFFFu;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    Slot* slot = GetSlot(handle);
    if (!slot)
        return 0xFFFFFFFFu;
    if (slot->plain)
    {
        long p = std::ftell(slot->plain);
        return p < 0 ? 0xFFFFFFFFu : static_cast<u32>(p);
    }
    return static_cast<u32>(slot->entry->position - slot->entry->start);
}

bool CBigFile::Seek(u32 handle, i32 offset, u32 origin)
{
    if (!m_Lock)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    Slot* slot = GetSlot(handle);
    if (!slot)
        return false;
    if (slot->plain)
        return std::fseek(slot->plain, offset, static_cast<int>(origin)) == 0;
    EntryState& state = *slot->entry;
    i64 target;
    switch (origin)
    {
    // Origins 0 and 1 add the offset to the start and to the current position. Origin 2 counts
    // back from the end for an entry: start 1200, size 50 and offset 10 give 1240. Any other
    // origin goes to the start and ignores the offset.
    case 0:
        target = static_cast<i64>(state.start) + offset;
        break;
    case 1:
        target = static_cast<i64>(state.position) + offset;
        break;
    case 2:
        target = static_cast<i64>(state.start) + state.record->size - offset;
        break;
    default:
        target = static_cast<i64>(state.start);
        break;
    }
    const i64 limit = static_cast<i64>(m_DataBase) + static_cast<i64>(state.end);
    // A target outside the entry is refused and the position stays. The end itself is allowed; a
    // read there gives no bytes and sets eof.
    if (target < static_cast<i64>(state.start) || target > limit)
        return false;
    if (state.packed)
    {
        // The codec works with offsets in the unpacked data, so start is taken off here and added
        // again to the result.
        const i32 r = state.packed->GetCodec().Seek(static_cast<i32>(target - static_cast<i64>(state.start)), 0);
        if (r < 0)
        {
            RaiseError(kBigFileErrorCodec);
            return false;
        }
        state.position = state.start + static_cast<u32>(r);
        state.savedInput = state.packed->InputPosition();
    }
    else
    {
        if (fseeko(m_File, static_cast<off_t>(target), SEEK_SET) != 0)
        {
            m_LastMover = 0;
            RaiseError(kBigFileErrorSeek);
            return false;
        }
        state.position = static_cast<u64>(target);
        // The stream really stands there now, so the next buffered read of this handle can skip
        // its seek.
        m_LastMover = handle;
        m_LastMoverPos = state.position;
    }
    state.eof = false;
    return true;
}

// True only after a read came up short. Reading exactly the last byte does not set it yet, just as
// with feof.
bool CBigFile::IsEof(u32 handle)
{
    if (!m_Lock)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    Slot* slot = GetSlot(handle);
    if (!slot)
        return false;
    if (slot->plain)
        return std::feof(slot->plain) != 0;
    return slot->entry->eof;
}

// Frees the slot, whichever kind it holds. The caller has the lock and knows that the number is
// within the table.
void CBigFile::CloseSlot(u32 handle)
{
    Slot& slot = m_Slots[handle];
    if (slot.plain)
        std::fclose(slot.plain);
    else if (slot.entry)
    {
        Log("Closing file %d ", static_cast<int>(handle));
        slot.entry->packed.reset();
        // The number may soon belong to another entry, which must not inherit this one's stream
        // position.
        m_LastMover = 0;
    }
    slot.plain = nullptr;
    slot.entry.reset();
    slot.kind = 1;
    slot.serial = 0;
}

bool CBigFile::Close(u32 handle)
{
    if (!m_Lock)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    if (!GetSlot(handle))
        return false;
    CloseSlot(handle);
    return true;
}

// Lets a holder notice that its number was closed and given out again: the serial it noted at
// opening then differs. An unknown handle gives 0 and raises no error.
u32 CBigFile::GetHandleSerial(u32 handle)
{
    if (!m_Lock)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    return handle != 0 && handle < m_Slots.size() && m_Slots[handle].InUse() ? m_Slots[handle].serial : 0;
}

// Writing is not supported for any handle; the caller is told that 0 bytes were written.
i32 CBigFile::Write(u32, const void*, u32, u32* written)
{
    if (written)
        *written = 0;
    return 0;
}

bool CBigFile::SetArchiveFileBuffer(std::size_t size)
{
    if (!m_Lock)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    if (!m_File)
        return false;
    // Owned locally until the stream has accepted it. If setvbuf fails, the new memory is freed
    // and m_FileBuffer stays untouched.
    std::unique_ptr<char[]> buffer;
    if (size > 0)
    {
        buffer.reset(new (std::nothrow) char[size]);
        if (!buffer)
            return false;
    }
    // The C library drops what it had read ahead and keeps the position.
    if (std::setvbuf(m_File, buffer.get(), _IOFBF, size) != 0)
        return false;
    if (buffer)
        m_FileBuffer = std::move(buffer); // the one before is no longer used
    // Makes the next buffered read seek to its own position instead of relying on the stream's.
    m_LastMover = 0;
    return true;
}

// Gives -1 when no archive is open, otherwise the result of fflush.
int CBigFile::FlushArchiveFile()
{
    if (!m_Lock || !m_File)
        return -1;
    std::lock_guard<std::recursive_mutex> lock(*m_Lock);
    m_LastMover = 0;
    return std::fflush(m_File);
}

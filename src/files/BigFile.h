#pragma once
// Big-file archives: one file holding a tree of folders and files, whose
// directory is read whole when the archive opens; its files are then opened,
// read, sought and closed through small integer handles as if they were
// plain files. Entries are stored as they are, or as one codec stream
// (files/StreamCodec.h). The same handles can also stand for plain files.
//
// Archive (integers little-endian u32):
//   0  16  signature "VelkBF - 2.02.0" and the byte 0x1A
//   16  4  directory count          20  4  file count
//   24  4  directory offset         28  4  data base
// A directory record: an entry count, then per entry a name length, the
// name (no terminator), flags (bit 0 a directory, bit 1 a file) and, for a
// file, its size, its compressed size (0: stored) and its data offset from
// the data base; a directory's own record follows its entry at once.
//
// One lock per archive object serialises every operation on it: the sound
// and video threads read through the same objects as the main thread.
#include "files/StreamCodec.h"
#include "host/Types.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The library version that callers were built with; Initialize warns when a
// caller passes another.
constexpr u32 kBigFileVersion = 2070;
constexpr u32 kBigFileModeBinary = 0x8000;
constexpr u32 kBigFileModeText = 0x4000;
constexpr u32 kBigFileFlagDirectory = 1;
constexpr u32 kBigFileFlagFile = 2;
constexpr u32 kBigFileHeaderSize = 32;
constexpr u32 kBigFileStackSize = 256;
// Longest file name (base name and extension) and folder part of a name.
constexpr u32 kBigFileMaxName = 259;
constexpr u32 kBigFileMaxFolder = 255;

constexpr i32 kBigFileErrorPrevious = -5000;
constexpr i32 kBigFileErrorUndefined = -5050;
constexpr i32 kBigFileErrorOpen = -5100;
constexpr i32 kBigFileErrorIo = -5110;
constexpr i32 kBigFileErrorMemory = -5120;
constexpr i32 kBigFileErrorFatal = -5130;
constexpr i32 kBigFileErrorParameter = -5360;
constexpr i32 kBigFileErrorStackFull = -5500;
constexpr i32 kBigFileErrorStackEmpty = -5510;
constexpr i32 kBigFileErrorNoMoreEntries = -5520;
constexpr i32 kBigFileErrorSignature = -5530;
constexpr i32 kBigFileErrorSeek = -5540;
constexpr i32 kBigFileErrorHandle = -5550;
constexpr i32 kBigFileErrorLock = -5560;
constexpr i32 kBigFileErrorCodec = -5570;
constexpr i32 kBigFileErrorTextMode = -5580;

struct BigFileRecord
{
    u32 size = 0;
    u32 compressedSize = 0; // 0: stored
    u32 dataOffset = 0;
};

struct BigFileDirectory;

struct BigFileEntry
{
    std::string name;
    u32 flags = 0;
    std::unique_ptr<BigFileDirectory> directory; // a folder's node
    std::unique_ptr<BigFileRecord> file;         // a file's record

    bool IsDirectory() const { return (flags & kBigFileFlagDirectory) != 0; }
};

// A folder: its entries sorted by name (A to Z compared as a to z).
struct BigFileDirectory
{
    std::vector<BigFileEntry> entries;
    BigFileDirectory* parent = nullptr;
};

struct BigFileIterator
{
    u32 next = 0;
    // The tree the iterator walks (its archive object's tree number when it
    // was made): once that tree is released, FindNext answers no more entries.
    u32 tree = 0;
    const BigFileDirectory* directory = nullptr;
    const BigFileEntry* entry = nullptr;
    const BigFileRecord* file = nullptr; // null for a folder
};

// Names compare byte by byte after turning A to Z into a to z.
int CompareBigFileNames(const char* a, const char* b);

using BigFileProgressCallback = void (*)(i32 percent);

// The directory side: the tree, the current folder and its stack, the errors
// and the lock.
class CBigFileDirectory
{
public:
    CBigFileDirectory();
    virtual ~CBigFileDirectory();
    CBigFileDirectory(const CBigFileDirectory&) = delete;
    CBigFileDirectory& operator=(const CBigFileDirectory&) = delete;

    virtual void FreeHandles() {}
    virtual void Reset();
    virtual bool Initialize(u32 version);
    virtual bool SetArchiveName(const char* name);
    virtual void CloseArchive();

    bool IsArchiveOpen() const { return m_Open; }
    const char* GetArchiveName() const { return m_ArchiveName.c_str(); }
    i32 GetError() const { return m_Error; }
    i32 GetErrorDetail() const { return m_ErrorDetail; }
    // "BigFile Error %4d\t" and the code's text, its "%x" filled with
    // `detail`. The text lives in a buffer of the calling thread, valid until
    // that thread's next call.
    static const char* GetErrorText(i32 code, i32 detail);
    // The same text with this object's last error detail in its "%x", as
    // GetLastErrorText and the flat form give it.
    const char* GetErrorText(i32 code) const { return GetErrorText(code, m_ErrorDetail); }
    const char* GetLastErrorText() const;
    const char* GetVersionText() const { return m_VersionText.c_str(); }

    bool PushDirectory();
    bool PopDirectory();
    bool DropDirectory();
    // Changes into `path` ("\" or "/" between folders; a leading separator
    // starts from the root). A missing folder changes nothing.
    bool ChangeDirectory(const char* path);
    bool EnterDirectory(const char* name);
    bool FindFirst(BigFileIterator& iterator);
    bool FindNext(BigFileIterator& iterator);
    // The flat functions' forms: a null iterator raises a bad parameter.
    bool FindFirst(BigFileIterator* iterator);
    bool FindNext(BigFileIterator* iterator);

    // The root folder (null before an archive is open).
    const BigFileDirectory* GetRoot() const { return m_Root.get(); }
    u32 GetFileCount() const { return m_FileCount; }
    u32 GetDirectoryCount() const { return m_DirectoryCount; }

protected:
    void RaiseError(i32 code, i32 detail = 0);
    // Adds an entry to the current folder in name order. A folder that
    // exists is reused; a file that exists is refused.
    bool AddEntry(const char* name, u32 flags, const BigFileRecord* record, BigFileDirectory** child);
    const BigFileEntry* FindEntry(const char* name, u32 requiredFlags) const;
    const BigFileEntry* LookupFile(const char* name) const { return FindEntry(name, kBigFileFlagFile); }
    bool ChangeDirectoryLocked(const char* path);
    // Frees the tree and empties the folder stack; the iterators made on
    // the tree then walk nothing.
    void ReleaseTree();

    std::string m_ArchiveName;
    std::unique_ptr<BigFileDirectory> m_Root;
    // The number of the tree held now: new (of the whole process, never 0)
    // each time the tree is released, so that an iterator made on an
    // earlier tree, or on another object's, is told apart.
    u32 m_Tree;
    BigFileDirectory* m_Current = nullptr;
    u32 m_FileCount = 0;
    u32 m_DirectoryCount = 0;
    u32 m_DirectoryOffsetPos = 0;
    u32 m_DataBasePos = 0;
    u32 m_DataBase = 0;
    u32 m_DirectoryOffset = 0;
    u32 m_LastMover = 0; // the handle that last moved the archive file (0: none)
    u64 m_LastMoverPos = 0;
    BigFileDirectory* m_Stack[kBigFileStackSize] = {};
    u32 m_StackDepth = 0;
    std::string m_VersionText;
    bool m_Open = false;
    std::atomic<i32> m_Error{0};
    std::atomic<i32> m_ErrorDetail{0};
    std::unique_ptr<std::recursive_mutex> m_Lock;
};

class CPackedStream;

class CBigFile : public CBigFileDirectory
{
public:
    explicit CBigFile(u32 handleCount = 256);
    ~CBigFile() override;

    void FreeHandles() override;
    void Reset() override;
    bool Initialize(u32 version) override;
    bool SetArchiveName(const char* name) override;
    void CloseArchive() override;
    // flags bit 0: the archive file is unbuffered.
    virtual bool OpenArchive(const char* name, u32 flags);

    // mode kBigFileModeBinary or kBigFileModeText (carriage returns before
    // line feeds removed; compressed entries refuse it).
    bool Open(const char* name, u32* handle, u32 mode);
    bool Read(u32 handle, void* buffer, u32 count, u32* read);
    u32 GetSize(u32 handle);
    // The position in the entry; 0xFFFFFFFF for a bad handle.
    u32 Tell(u32 handle);
    // origin 0 start, 1 current, 2 end (the offset counts back from the end).
    bool Seek(u32 handle, i32 offset, u32 origin);
    bool IsEof(u32 handle);
    bool Close(u32 handle);
    // The opening that `handle` stands for now: a number of the whole
    // process, new at each open (0 for a handle that is not open). A holder
    // of a handle keeps it, to tell its own entry from a later one given the
    // same handle number after a close or a reset.
    u32 GetHandleSerial(u32 handle);
    // True while `handle` is still the opening that gave `serial`.
    bool IsHandleOpen(u32 handle, u32 serial) { return serial != 0 && GetHandleSerial(handle) == serial; }
    // The lock of every operation (recursive; null before Initialize): held
    // by a holder of a handle across its check and its use.
    std::recursive_mutex* GetLock() const { return m_Lock.get(); }
    // Writing is not supported: always 0.
    i32 Write(u32 handle, const void* data, u32 count, u32* written);
    std::FILE* GetArchiveFile() const { return m_File; }
    // Flushes the archive file under the lock; the result of fflush.
    int FlushArchiveFile();
    // Gives the archive file full buffering with a buffer of `size` bytes
    // that the archive owns (0: the buffer it has), under the lock. The
    // archive file outlives every stream and handle over it, so it never
    // keeps a caller's memory. False without an archive file or when the C
    // library refuses.
    bool SetArchiveFileBuffer(std::size_t size);

    // A log of the operations: "%8d : %s" lines with the milliseconds since
    // construction. A null name closes it.
    bool SetLogFile(const char* name);
    void SetProgressCallback(BigFileProgressCallback callback, u32 step);
    void EnableArchive(bool on) { m_ArchiveEnabled = on; }
    void SetPlainFilesFirst(bool on) { m_PlainFilesFirst = on; }
    // Reads the 32-byte header of a file and checks its signature.
    bool CheckArchiveFile(const char* name);

private:
    struct EntryState;
    struct Slot;

    bool ReadHeader();
    bool CheckSignature(const u8* signature);
    bool ReadDirectory(BigFileDirectory* node, u32 depth);
    bool ReadU32(u32& value, i32 detail);
    bool OpenPlain(const char* name, u32* handle, u32 mode);
    i32 TakeFreeHandle();
    Slot* GetSlot(u32 handle);
    bool ReadStored(u32 handle, EntryState& state, u8* buffer, u32 count, u32* read);
    bool ReadPacked(u32 handle, EntryState& state, u8* buffer, u32 count, u32* read);
    void CloseSlot(u32 handle);
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::FILE* m_File = nullptr;
    std::unique_ptr<char[]> m_FileBuffer; // given to m_File by SetArchiveFileBuffer
    std::vector<Slot> m_Slots;
    u32 m_HandleCount;
    u32 m_TranslationMode = kBigFileModeBinary;
    bool m_ArchiveEnabled = true;
    bool m_PlainFilesFirst = false;
    u32 m_ProgressCount = 0;
    u32 m_ProgressStep = 0;
    BigFileProgressCallback m_Progress = nullptr;
    std::FILE* m_LogFile = nullptr;
    u32 m_LogOrigin = 0;
    u64 m_FileSize = 0;
    u64 m_ReadPos = 0; // position while the directory is read
};

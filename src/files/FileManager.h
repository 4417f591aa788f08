#pragma once
// The file manager: every data file of the game is opened through it by the
// name the install description lists it under, and read through an integer
// handle. It finds where the file really is: a loose file under the
// installed game folder (the root) or on one of the three discs, an entry of
// an archive copied under the root or still on its disc, or an entry of the
// patch archive. A file on a disc whose drive is not known yet is asked for
// through the ask-disc callback, which the engine installs.
//
// Names are resolved by the host's path resolver (host/Paths.h): backslashes
// or slashes, any letter case; absolute names, drives and ".." are refused
// with a trace. The tables are guarded by a lock: the sound and video
// threads open and read files through the same object as the main thread.
#include "files/BigFile.h"
#include "host/Types.h"

#include <cstdio>
#include <istream>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

// One open handle: a loose file, an archive entry, or nothing (a failed open,
// or a file closed by a disc request).
struct FileRecord
{
    CBigFile* archive = nullptr; // not owned
    i32 entry = -1;
    std::FILE* file = nullptr;
};

// Location codes of the install description.
constexpr u8 kLocationDisc1 = 0;
constexpr u8 kLocationDisc2 = 1;
constexpr u8 kLocationDisc3 = 2;
constexpr u8 kLocationPatch = 254;
constexpr u8 kLocationInstalled = 255;
constexpr u8 kDriveUnknown = 0xFF;

// A data file of the install description: whether it is packed in an archive
// and its locations in the order of the description's lines.
struct InstallFile
{
    u8 packed = 0;
    std::vector<u8> locations;
};

// An archive of a disc: whether it was copied under the root, and its object
// once the first file has been read from it.
struct InstallBigFile
{
    u8 installed = 0;
    std::unique_ptr<CBigFile> archive;
};

// Called with the location of a wanted disc (0 to 2 for discs 1 to 3) and
// the context given with it; true when the disc was found and its drive set
// with SetDiscDrive, false to give up.
using AskDiscCallback = bool (*)(u8 location, void* context);

// What the file manager needs of the engine: its development mode (which
// makes the install description's reading set the direct mode) and where the
// description's version line goes.
class CFileManagerEngine
{
public:
    virtual ~CFileManagerEngine() = default;
    virtual bool IsDevMode() const = 0;
    virtual void SetGameVersion(i32 a, i32 b, i32 c) = 0;
};

class CFileManager
{
public:
    static constexpr u32 kNameBufferSize = 65536;
    static constexpr std::size_t kMaxName = 259;

    CFileManager();
    ~CFileManager();
    CFileManager(const CFileManager&) = delete;
    CFileManager& operator=(const CFileManager&) = delete;

    // Every call takes a handle number, failed ones included; a failed open
    // keeps no record (its handle reads as unknown).
    bool Open(u32* handle, const char* name, const char* mode);
    u32 Read(u32 handle, void* buffer, u32 size);
    // Bytes written, 0 (nothing, or an archive entry), -1 for an unknown handle.
    i32 Write(u32 handle, const void* data, u32 size);
    bool PutChar(u32 handle, char c);
    void Close(u32 handle);
    // Opens the file ("rb"), reads it whole into `bytes` and closes it;
    // false when it cannot be opened.
    bool ReadWhole(const char* name, std::vector<char>& bytes);
    FileRecord* GetFileRecord(u32 handle);
    // The full host path of a loose file into `out` (260 bytes); never
    // opens an archive.
    bool GetFullPath(char* out, const char* name);

    void SetRootPath(const char* path);
    void SetDataPath(const char* path);
    void SetAskDiscCallback(AskDiscCallback callback, void* context);
    // disc 1 to 3; drive 0 for A:, 1 for B: ... A drive belongs to one disc.
    void SetDiscDrive(u8 disc, u8 drive);
    void Clear();

    // The install description (read once; refused while files are listed).
    bool ReadInstallDescription(const char* name);
    bool AddBigFile(const char* name, u8 disc, u8 installed);
    bool AddFile(const char* name, u8 location, u8 packed);
    const char* GetQualityFolder() const;
    const char* GetLanguageFolder() const;

    // A standard input stream over a data file: a file stream for a loose
    // file, a CBigFileIStream for an archive entry; null when not found.
    std::istream* OpenStream(const char* name, std::ios_base::openmode mode);
    bool CloseStream(std::istream* stream);

    void SetEngine(CFileManagerEngine* engine) { m_Engine = engine; }
    void SetQualityIndex(i32 index) { m_QualityIndex = index; }
    void SetLanguageIndex(i32 index) { m_LanguageIndex = index; }
    i32 GetQualityIndex() const { return m_QualityIndex; }
    i32 GetLanguageIndex() const { return m_LanguageIndex; }
    bool IsDirectMode() const { return m_DirectMode; }
    const std::string& GetRootPath() const { return m_RootPath; }
    const std::string& GetDataPath() const { return m_DataPath; }
    u8 GetDiscDrive(u8 disc) const;
    // Scratch space that loaders read length-prefixed names into.
    char* GetNameBuffer() { return m_NameBuffer.get(); }

    // The tables, for the engine's diagnostics and the tests.
    const InstallFile* FindInstallFile(const char* name) const;
    const InstallBigFile* FindInstallBigFile(u8 disc, const char* name) const;
    std::size_t GetInstallFileCount() const;

    // The upper-cased lookup key of a name ("/" read as "\").
    static std::string MakeKey(const char* name);

private:
    using Lock = std::unique_lock<std::shared_mutex>;

    u32 NewHandle();
    bool OpenRecord(Lock& lock, u32 handle, u32 generation, const char* name, const char* mode);
    std::FILE* OpenCandidates(const std::string& base, const char* name, const char* mode, std::string* path);
    std::unique_ptr<CBigFile> OpenBigFile(const std::string& base, const std::string& relative);
    void CloseOtherFiles(u32 handle);
    void CloseRecord(FileRecord& record);
    u8 ChooseLocation(const std::vector<u8>& locations, bool patch) const;
    // Makes sure the drive of the disc at `location` is known, asking for the
    // disc when it is not (the lock is let go while the engine answers).
    bool RequestDisc(Lock& lock, u8 location, u32 spare);
    std::string DiscRoot(u8 location) const;
    std::vector<std::string> ArchiveNames() const;
    // Stores an opened file in the record of `handle`, unless a Clear made
    // during a disc request took that record away.
    bool StoreFile(u32 handle, u32 generation, std::FILE* file);
    bool OpenEntry(u32 handle, u32 generation, CBigFile* archive, const std::string& upper);
    CBigFile* FindOrOpenArchive(Lock& lock, u8 location, const std::string& archiveName, u32 spare, bool& failed);

    std::string m_RootPath;
    std::string m_DataPath;
    std::unique_ptr<char[]> m_NameBuffer;
    std::map<std::string, InstallFile> m_Files;
    std::map<std::string, InstallBigFile> m_BigFiles[3];
    std::unique_ptr<CBigFile> m_Patch;
    // Archives replaced by a later AddBigFile while open, for the handles
    // and streams still reading them.
    std::vector<std::unique_ptr<CBigFile>> m_RetiredArchives;
    std::map<u32, std::unique_ptr<FileRecord>> m_Handles;
    u8 m_Drives[3] = {kDriveUnknown, kDriveUnknown, kDriveUnknown};
    AskDiscCallback m_AskDisc = nullptr;
    void* m_AskDiscContext = nullptr;
    u32 m_NextHandle = 1;
    bool m_DirectMode = false;
    i32 m_QualityIndex = 2;
    i32 m_LanguageIndex = 0;
    CFileManagerEngine* m_Engine = nullptr;
    u32 m_Generation = 0; // advanced by Clear
    mutable std::shared_mutex m_Lock;
};

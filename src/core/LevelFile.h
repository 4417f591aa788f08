#pragma once
// Reading the pieces of a level file through the file manager: little-endian
// 32-bit values, length-prefixed strings and counts of records. Every length
// and count is checked against the bytes left in the open file or archive
// entry, so that a damaged file fails its read with a trace line instead of
// reading past its end or allocating for a count it cannot hold.
#include "host/Types.h"

#include <string>

class CDecor;
class CFileManager;
class CScene;
struct CItemEntry;

// Told of each piece of a level file as the readers finish it, in file
// order: each item header (before its record is read), each item (read, or
// left out), each scene and each decor once read whole. The level tools
// dump levels through it. One observer for the process, none by default.
class CLevelReadObserver
{
public:
    virtual ~CLevelReadObserver() = default;
    // False: scenes keep their script file name without loading the script.
    virtual bool LoadScripts() { return true; }
    virtual void OnItemHeader(const CItemEntry& entry) { (void)entry; }
    virtual void OnItem(const CItemEntry& entry, bool read)
    {
        (void)entry;
        (void)read;
    }
    virtual void OnScene(const CScene& scene) { (void)scene; }
    virtual void OnDecor(const CDecor& decor) { (void)decor; }

    static CLevelReadObserver* Get();
    // Returns the previous observer.
    static CLevelReadObserver* Set(CLevelReadObserver* observer);
};

namespace LevelFile
{
// While one lives, the reads of that handle's file stop at the end of the
// item record of `length` bytes that starts at the file position: the bytes
// left count to that end, and a value or string that would cross it fails
// its read. One at a time; a second one, or one whose record does not fit
// the file, limits nothing.
class RecordWindow
{
public:
    RecordWindow(CFileManager& files, u32 handle, u32 length);
    ~RecordWindow();
    RecordWindow(const RecordWindow&) = delete;
    RecordWindow& operator=(const RecordWindow&) = delete;

private:
    bool m_Open = false;
};

// The bytes between the file position and the end of the handle's file or
// archive entry; false for a handle that reads nothing.
bool RemainingBytes(CFileManager& files, u32 handle, u64& remaining);
// Moves the position forward; false when it cannot.
bool SkipBytes(CFileManager& files, u32 handle, u32 count);
bool ReadU8(CFileManager& files, u32 handle, u8& value);
bool ReadU32(CFileManager& files, u32 handle, u32& value);
bool ReadI32(CFileManager& files, u32 handle, i32& value);
bool ReadF32(CFileManager& files, u32 handle, float& value);
// A 32-bit length and that many bytes, read through the file manager's
// shared name buffer and taken up to the first zero byte; a length of 0 or
// less is the empty string. A length that does not fit the buffer (65,536
// or more) or the bytes left, and a short read, fail with a trace that
// opens with `context` (the reader's own prefix, such as
// "Erreur( CItem \ Create )").
bool ReadString(CFileManager& files, u32 handle, std::string& out, const char* context);
// A u32 count of records of at least `smallest` bytes each: false, with a
// trace that opens with `context`, when it cannot be read or the records
// cannot fit the bytes left.
bool ReadCount(CFileManager& files, u32 handle, u32& count, u32 smallest, const char* context);
// True when `count` records of at least `smallest` bytes each can fit the
// bytes left; otherwise a trace that opens with `context`.
bool CountFits(CFileManager& files, u32 handle, u32 count, u32 smallest, const char* context);
} // namespace LevelFile

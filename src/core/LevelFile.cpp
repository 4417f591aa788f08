/*
 * Decodes little-endian values, strings and record counts from an open file-manager handle,
 * holding lengths and counts against the bytes still left. The signed, float, string and count
 * readers all start from ReadU32. RemainingBytes measures the rest of the stdio file or archive
 * entry and takes off what lies behind the open RecordWindow, kept in the shared s_Window. A
 * window therefore has to be opened with the position at the start of its record and has to
 * outlive the reads it limits.
 */
#include "core/LevelFile.h"

#include "files/FileManager.h"
#include "platform/Trace.h"

#include <cstdio>
#include <cstring>

namespace
{
CLevelReadObserver* s_Observer = nullptr;

// The item record being read: its handle and the bytes that stay in the
// file after its end. Reads through this file never cross that end.
struct Window
{
    bool active = false;
    u32 handle = 0;
    // Counted back from the end of the file, so it stays the same while the position moves.
    u64 after = 0;
};
Window s_Window;

bool FileRemainingBytes(CFileManager& files, u32 handle, u64& remaining);
} // namespace

CLevelReadObserver* CLevelReadObserver::Get()
{
    return s_Observer;
}

// The pointer is kept, not owned: the observer must live until another is set. Handing back the
// previous one lets a caller restore it.
CLevelReadObserver* CLevelReadObserver::Set(CLevelReadObserver* observer)
{
    CLevelReadObserver* previous = s_Observer;
    s_Observer = observer;
    return previous;
}

namespace LevelFile
{
RecordWindow::RecordWindow(CFileManager& files, u32 handle, u32 length)
{
    u64 remaining = 0;
    if (s_Window.active || !FileRemainingBytes(files, handle, remaining) || remaining < length)
        return;
    // With 500 bytes left and a 100-byte record, after is 400. Once 30 bytes are read, 470 are
    // left in the file and 470 - 400 = 70 in the record.
    s_Window = {true, handle, remaining - length};
    m_Open = true;
}

RecordWindow::~RecordWindow()
{
    // A window that was refused must not end the limit of the one already open.
    if (m_Open)
        s_Window = {};
}

bool RemainingBytes(CFileManager& files, u32 handle, u64& remaining)
{
    if (!FileRemainingBytes(files, handle, remaining))
        return false;
    // A position already past the record's end gives 0; the plain unsigned subtraction would wrap
    // to a huge count.
    if (s_Window.active && s_Window.handle == handle)
        remaining = remaining > s_Window.after ? remaining - s_Window.after : 0;
    return true;
}

bool ReadU8(CFileManager& files, u32 handle, u8& value)
{
    u64 remaining = 0;
    // Without a window the size is not measured; a short read alone reports the end.
    if (s_Window.active && s_Window.handle == handle && (!RemainingBytes(files, handle, remaining) || remaining < 1))
        return false;
    return files.Read(handle, &value, 1) == 1;
}
} // namespace LevelFile

namespace
{
bool FileRemainingBytes(CFileManager& files, u32 handle, u64& remaining)
{
    FileRecord* record = files.GetFileRecord(handle);
    if (!record)
        return false;
    if (record->file)
    {
        // The position is put back after the seek to the end, since the next read goes on from it.
        const long position = std::ftell(record->file);
        if (position < 0 || std::fseek(record->file, 0, SEEK_END) != 0)
            return false;
        const long end = std::ftell(record->file);
        if (std::fseek(record->file, position, SEEK_SET) != 0 || end < position)
            return false;
        remaining = static_cast<u64>(end - position);
        return true;
    }
    if (record->archive)
    {
        const u32 position = record->archive->Tell(static_cast<u32>(record->entry));
        const u32 size = record->archive->GetSize(static_cast<u32>(record->entry));
        // A position beyond the size is refused, as the subtraction below would wrap.
        if (position == 0xFFFFFFFFu || position > size)
            return false;
        remaining = size - position;
        return true;
    }
    return false;
}
} // namespace

namespace LevelFile
{
bool SkipBytes(CFileManager& files, u32 handle, u32 count)
{
    FileRecord* record = files.GetFileRecord(handle);
    // The seeks below take signed offsets, so a count above 0x7FFFFFFF could turn negative and
    // move backwards.
    if (!record || count > 0x7FFFFFFFu)
        return false;
    if (record->file)
        return std::fseek(record->file, static_cast<long>(count), SEEK_CUR) == 0;
    if (record->archive)
        return record->archive->Seek(static_cast<u32>(record->entry), static_cast<i32>(count), 1);
    return false;
}

bool ReadU32(CFileManager& files, u32 handle, u32& value)
{
    u64 remaining = 0;
    if (s_Window.active && s_Window.handle == handle && (!RemainingBytes(files, handle, remaining) || remaining < 4))
        return false;
    u8 bytes[4];
    if (files.Read(handle, bytes, 4) != 4)
        return false;
    // The bytes 10 02 00 00 (hex) give 0x10 + 0x200 = 528 on any host. They are widened before the
    // shift because a u8 promotes to a signed int.
    value = static_cast<u32>(bytes[0]) | static_cast<u32>(bytes[1]) << 8 | static_cast<u32>(bytes[2]) << 16 |
            static_cast<u32>(bytes[3]) << 24;
    return true;
}

bool ReadI32(CFileManager& files, u32 handle, i32& value)
{
    u32 raw = 0;
    if (!ReadU32(files, handle, raw))
        return false;
    value = static_cast<i32>(raw);
    return true;
}

bool ReadF32(CFileManager& files, u32 handle, float& value)
{
    u32 raw = 0;
    if (!ReadU32(files, handle, raw))
        return false;
    // Copies the bit pattern: 0x3F800000 becomes 1.0f, where a cast would give 1065353216.0f.
    std::memcpy(&value, &raw, sizeof value);
    return true;
}

bool ReadString(CFileManager& files, u32 handle, std::string& out, const char* context)
{
    i32 length = 0;
    if (!ReadI32(files, handle, length))
    {
        DebugTrace("%s : Erreur lecture de chaine !", context);
        return false;
    }
    if (length <= 0)
    {
        out.clear();
        return true;
    }
    u64 remaining = 0;
    // The length is positive here, so the cast keeps its value. A length equal to the buffer size
    // is refused too, to leave room for the terminator.
    if (static_cast<u32>(length) >= CFileManager::kNameBufferSize ||
        !RemainingBytes(files, handle, remaining) || remaining < static_cast<u64>(length))
    {
        DebugTrace("%s : Longueur de nom invalide (%d) !", context, length);
        return false;
    }
    char* buffer = files.GetNameBuffer();
    if (files.Read(handle, buffer, static_cast<u32>(length)) != static_cast<u32>(length))
    {
        DebugTrace("%s : Erreur lecture de chaine !", context);
        return false;
    }
    buffer[length] = '\0';
    // The copy ends at the first zero byte, but the position has moved by the whole length. It is
    // taken at once because the buffer is shared with later reads.
    out = buffer;
    return true;
}

bool ReadCount(CFileManager& files, u32 handle, u32& count, u32 smallest, const char* context)
{
    if (!ReadU32(files, handle, count))
    {
        DebugTrace("%s : Erreur lecture d'un nombre d'enregistrements !", context);
        return false;
    }
    // The count itself is already consumed, so only the bytes after it are compared. When it does
    // not fit, count still holds the value read; the result decides.
    return CountFits(files, handle, count, smallest, context);
}

bool CountFits(CFileManager& files, u32 handle, u32 count, u32 smallest, const char* context)
{
    u64 remaining = 0;
    // Multiplied in 64 bits: 0x40000000 records of 8 bytes would wrap to 0 in 32 bits and pass.
    if (!RemainingBytes(files, handle, remaining) || static_cast<u64>(count) * smallest > remaining)
    {
        DebugTrace("%s : Nombre d'enregistrements invalide (%u) !", context, count);
        return false;
    }
    return true;
}
} // namespace LevelFile

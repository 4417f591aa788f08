/*
 * Gives the sound readers one set of file calls over the engine's file manager. The calls on an
 * open handle look up its record and go to either its C runtime file or its archive entry; without
 * a record they return their failure value. The manager is a shared atomic pointer that is not
 * owned here, so it must stay alive while calls use it.
 */
#include "media/sound/SoundFiles.h"

#include "files/FileManager.h"

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<CFileManager*> g_FileManager{nullptr};

FileRecord* RecordOf(u32 handle)
{
    // Loaded once into a local, so that a change by another thread cannot make it null between the
    // test and the use.
    CFileManager* manager = g_FileManager.load();
    return manager ? manager->GetFileRecord(handle) : nullptr;
}
} // namespace

void SetSoundFileManager(CFileManager* manager)
{
    g_FileManager.store(manager);
}

CFileManager* GetSoundFileManager()
{
    return g_FileManager.load();
}

namespace sound_files
{
bool Open(u32* handle, const char* name)
{
    CFileManager* manager = g_FileManager.load();
    if (!manager || !name)
        return false;
    return manager->Open(handle, name, "rb");
}

void Close(u32 handle)
{
    if (CFileManager* manager = g_FileManager.load())
        manager->Close(handle);
}

bool HasRecord(u32 handle)
{
    FileRecord* record = RecordOf(handle);
    return record && (record->file || record->archive);
}

u32 Read(u32 handle, void* buffer, u32 count)
{
    FileRecord* record = RecordOf(handle);
    if (!record || !buffer || count == 0)
        return 0;
    // The count may fall short near the end, and 0 can mean either the end or a failure.
    if (record->file)
        return static_cast<u32>(std::fread(buffer, 1, count, record->file));
    if (!record->archive)
        return 0;
    u32 read = 0;
    if (!record->archive->Read(static_cast<u32>(record->entry), buffer, count, &read))
        return 0;
    return read;
}

bool Seek(u32 handle, i32 offset, int origin)
{
    FileRecord* record = RecordOf(handle);
    if (!record)
        return false;
    if (record->file)
    {
        // Any origin but 0 and 1 means the end, so callers must catch the -1 of OriginOf before
        // coming here.
        const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
        return std::fseek(record->file, offset, whence) == 0;
    }
    if (!record->archive)
        return false;
    return record->archive->Seek(static_cast<u32>(record->entry), offset, static_cast<u32>(origin));
}

i32 Tell(u32 handle)
{
    FileRecord* record = RecordOf(handle);
    if (!record)
        return -1;
    if (record->file)
        return static_cast<i32>(std::ftell(record->file));
    if (!record->archive)
        return -1;
    return static_cast<i32>(record->archive->Tell(static_cast<u32>(record->entry)));
}

bool IsEof(u32 handle)
{
    FileRecord* record = RecordOf(handle);
    if (!record)
        return false;
    // feof turns true only after a read has tried to pass the end, not once the last byte is read.
    if (record->file)
        return std::feof(record->file) != 0;
    return record->archive && record->archive->IsEof(static_cast<u32>(record->entry));
}

u32 GetSize(u32 handle)
{
    FileRecord* record = RecordOf(handle);
    if (!record)
        return 0;
    if (record->file)
    {
        const long at = std::ftell(record->file);
        if (at < 0 || std::fseek(record->file, 0, SEEK_END) != 0)
            return 0;
        const long end = std::ftell(record->file);
        // Puts the reader back where it was; a successful fseek also clears the end-of-file mark.
        std::fseek(record->file, at, SEEK_SET);
        return end < 0 ? 0 : static_cast<u32>(end);
    }
    return record->archive ? record->archive->GetSize(static_cast<u32>(record->entry)) : 0;
}
// The mapping is needed because the numbers overlap: 2 is the current position here but the end in
// Seek.
int OriginOf(u32 origin)
{
    switch (origin)
    {
    case 1: return SEEK_SET;
    case 2: return SEEK_CUR;
    case 4: return SEEK_END;
    default: return -1;
    }
}
} // namespace sound_files

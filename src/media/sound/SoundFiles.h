#pragma once
// How the sound readers reach game files: through the engine's file manager,
// which the core (or a tool, a test, a fuzz target) hands over once. A handle
// of the file manager is a loose file (read with the C runtime) or an entry
// of a big-file archive (read through the archive, which takes its own lock,
// so the streaming service thread may read beside the main thread).
#include "host/Types.h"

class CFileManager;

// The file manager the readers open their files through; null until set.
void SetSoundFileManager(CFileManager* manager);
CFileManager* GetSoundFileManager();

namespace sound_files
{
// Opens `name` with mode "rb"; false (nothing stored) when it is not found
// or no file manager is set.
bool Open(u32* handle, const char* name);
void Close(u32 handle);
bool HasRecord(u32 handle);
// Bytes read (0 on failure or an unknown handle).
u32 Read(u32 handle, void* buffer, u32 count);
// origin 0 start, 1 current, 2 end; true on success.
bool Seek(u32 handle, i32 offset, int origin);
// The position, -1 for an unknown handle.
i32 Tell(u32 handle);
bool IsEof(u32 handle);
// The size in bytes, 0 for an unknown handle.
u32 GetSize(u32 handle);
// The sound library's seek origins (1 start, 2 current, 4 end) as 0, 1, 2
// (SEEK_SET, SEEK_CUR, SEEK_END); -1 for any other.
int OriginOf(u32 origin);
} // namespace sound_files

#pragma once
// The archive library's flat interface: one function per public operation,
// taking the archive object first and forwarding to it, so that both faces
// share one implementation and its results and error codes. A null object
// fails as the operation fails (false, 0, null, or 0xFFFFFFFF for Tell) and
// records nothing.
#include "files/BigFile.h"

CBigFile* BigFileCreate(u32 handleCount);
void BigFileDestroy(CBigFile* bigFile);

bool BigFile_Initialize(CBigFile* bigFile, u32 version);
void BigFile_Reset(CBigFile* bigFile);
void BigFile_FreeHandles(CBigFile* bigFile);
bool BigFile_SetArchiveName(CBigFile* bigFile, const char* name);
bool BigFile_OpenArchive(CBigFile* bigFile, const char* name, u32 flags);
void BigFile_CloseArchive(CBigFile* bigFile);
bool BigFile_IsArchiveOpen(CBigFile* bigFile);
const char* BigFile_GetArchiveName(CBigFile* bigFile);
bool BigFile_CheckArchiveFile(CBigFile* bigFile, const char* name);

bool BigFile_Open(CBigFile* bigFile, const char* name, u32* handle, u32 mode);
bool BigFile_Read(CBigFile* bigFile, u32 handle, void* buffer, u32 count, u32* read);
i32 BigFile_Write(CBigFile* bigFile, u32 handle, const void* data, u32 count, u32* written);
u32 BigFile_GetSize(CBigFile* bigFile, u32 handle);
u32 BigFile_Tell(CBigFile* bigFile, u32 handle);
bool BigFile_Seek(CBigFile* bigFile, u32 handle, i32 offset, u32 origin);
bool BigFile_IsEof(CBigFile* bigFile, u32 handle);
bool BigFile_Close(CBigFile* bigFile, u32 handle);
std::FILE* BigFile_GetArchiveFile(CBigFile* bigFile);

bool BigFile_SetLogFile(CBigFile* bigFile, const char* name);
void BigFile_SetProgressCallback(CBigFile* bigFile, BigFileProgressCallback callback, u32 step);
void BigFile_EnableArchive(CBigFile* bigFile, bool on);
void BigFile_SetPlainFilesFirst(CBigFile* bigFile, bool on);

i32 BigFile_GetError(CBigFile* bigFile);
i32 BigFile_GetErrorDetail(CBigFile* bigFile);
// The text of `code` with the object's last error detail.
const char* BigFile_GetErrorText(CBigFile* bigFile, i32 code);
const char* BigFile_GetLastErrorText(CBigFile* bigFile);
const char* BigFile_GetVersionText(CBigFile* bigFile);

bool BigFile_PushDirectory(CBigFile* bigFile);
bool BigFile_PopDirectory(CBigFile* bigFile);
bool BigFile_DropDirectory(CBigFile* bigFile);
bool BigFile_ChangeDirectory(CBigFile* bigFile, const char* path);
bool BigFile_EnterDirectory(CBigFile* bigFile, const char* name);
bool BigFile_FindFirst(CBigFile* bigFile, BigFileIterator* iterator);
bool BigFile_FindNext(CBigFile* bigFile, BigFileIterator* iterator);

/*
 * Forwards C-style calls to a CBigFile after testing the object pointer, so a null object is
 * answered here and never reaches the class. Nothing is kept between calls: the state, the lock
 * and the error codes stay in the object. The usual course is BigFileCreate, BigFile_Initialize,
 * opening an archive, work through its handles, then BigFileDestroy. A failed creation can be
 * passed on unchecked, since the functions here accept its null.
 */
#include "files/BigFileFlat.h"

#include <new>

CBigFile* BigFileCreate(u32 handleCount)
{
    // The nothrow form turns a failed allocation of the object itself into null; an exception from
    // the constructor would still come through.
    return new (std::nothrow) CBigFile(handleCount);
}

void BigFileDestroy(CBigFile* bigFile)
{
    // Deleting null does nothing, so this one needs no test.
    delete bigFile;
}

bool BigFile_Initialize(CBigFile* bigFile, u32 version)
{
    if (!bigFile)
        return false;
    return bigFile->Initialize(version);
}

void BigFile_Reset(CBigFile* bigFile)
{
    if (bigFile)
        bigFile->Reset();
}

void BigFile_FreeHandles(CBigFile* bigFile)
{
    if (bigFile)
        bigFile->FreeHandles();
}

bool BigFile_SetArchiveName(CBigFile* bigFile, const char* name)
{
    if (!bigFile)
        return false;
    return bigFile->SetArchiveName(name);
}

bool BigFile_OpenArchive(CBigFile* bigFile, const char* name, u32 flags)
{
    if (!bigFile)
        return false;
    return bigFile->OpenArchive(name, flags);
}

void BigFile_CloseArchive(CBigFile* bigFile)
{
    if (bigFile)
        bigFile->CloseArchive();
}

bool BigFile_IsArchiveOpen(CBigFile* bigFile)
{
    if (!bigFile)
        return false;
    return bigFile->IsArchiveOpen();
}

const char* BigFile_GetArchiveName(CBigFile* bigFile)
{
    if (!bigFile)
        return nullptr;
    // The pointer leads into the object's own string: copy the text if it must outlast a change of
    // name or the object.
    return bigFile->GetArchiveName();
}

bool BigFile_CheckArchiveFile(CBigFile* bigFile, const char* name)
{
    if (!bigFile)
        return false;
    return bigFile->CheckArchiveFile(name);
}

bool BigFile_Open(CBigFile* bigFile, const char* name, u32* handle, u32 mode)
{
    // With a null object *handle stays as the caller left it, so only a true result makes it
    // usable.
    if (!bigFile)
        return false;
    return bigFile->Open(name, handle, mode);
}

bool BigFile_Read(CBigFile* bigFile, u32 handle, void* buffer, u32 count, u32* read)
{
    // *read is not written for a null object either; set it to 0 beforehand if it is looked at
    // after a failure.
    if (!bigFile)
        return false;
    return bigFile->Read(handle, buffer, count, read);
}

i32 BigFile_Write(CBigFile* bigFile, u32 handle, const void* data, u32 count, u32* written)
{
    if (!bigFile)
        return 0;
    return bigFile->Write(handle, data, count, written);
}

u32 BigFile_GetSize(CBigFile* bigFile, u32 handle)
{
    // 0 is also the size of an empty entry, so it doesn't prove a failure.
    if (!bigFile)
        return 0;
    return bigFile->GetSize(handle);
}

u32 BigFile_Tell(CBigFile* bigFile, u32 handle)
{
    // 0 would be a valid position, hence the all-ones value that Tell also gives for a bad handle.
    if (!bigFile)
        return 0xFFFFFFFFu;
    return bigFile->Tell(handle);
}

bool BigFile_Seek(CBigFile* bigFile, u32 handle, i32 offset, u32 origin)
{
    if (!bigFile)
        return false;
    return bigFile->Seek(handle, offset, origin);
}

bool BigFile_IsEof(CBigFile* bigFile, u32 handle)
{
    // A null object is never at its end: a loop that waits for true must also stop when
    // BigFile_Read fails.
    if (!bigFile)
        return false;
    return bigFile->IsEof(handle);
}

bool BigFile_Close(CBigFile* bigFile, u32 handle)
{
    if (!bigFile)
        return false;
    return bigFile->Close(handle);
}

std::FILE* BigFile_GetArchiveFile(CBigFile* bigFile)
{
    if (!bigFile)
        return nullptr;
    // The FILE stays the archive's: the caller must not close it, and using it directly bypasses
    // the object's lock.
    return bigFile->GetArchiveFile();
}

bool BigFile_SetLogFile(CBigFile* bigFile, const char* name)
{
    if (!bigFile)
        return false;
    return bigFile->SetLogFile(name);
}

void BigFile_SetProgressCallback(CBigFile* bigFile, BigFileProgressCallback callback, u32 step)
{
    if (bigFile)
        bigFile->SetProgressCallback(callback, step);
}

void BigFile_EnableArchive(CBigFile* bigFile, bool on)
{
    if (bigFile)
        bigFile->EnableArchive(on);
}

void BigFile_SetPlainFilesFirst(CBigFile* bigFile, bool on)
{
    if (bigFile)
        bigFile->SetPlainFilesFirst(on);
}

i32 BigFile_GetError(CBigFile* bigFile)
{
    // The same 0 that a new object holds before its first error.
    if (!bigFile)
        return 0;
    return bigFile->GetError();
}

i32 BigFile_GetErrorDetail(CBigFile* bigFile)
{
    if (!bigFile)
        return 0;
    return bigFile->GetErrorDetail();
}

const char* BigFile_GetErrorText(CBigFile* bigFile, i32 code)
{
    if (!bigFile)
        return nullptr;
    // The caller picks the code but the detail is the object's latest, so the two match only when
    // the code comes from that same error.
    return CBigFileDirectory::GetErrorText(code, bigFile->GetErrorDetail());
}

const char* BigFile_GetLastErrorText(CBigFile* bigFile)
{
    if (!bigFile)
        return nullptr;
    return bigFile->GetLastErrorText();
}

const char* BigFile_GetVersionText(CBigFile* bigFile)
{
    if (!bigFile)
        return nullptr;
    return bigFile->GetVersionText();
}

bool BigFile_PushDirectory(CBigFile* bigFile)
{
    if (!bigFile)
        return false;
    return bigFile->PushDirectory();
}

bool BigFile_PopDirectory(CBigFile* bigFile)
{
    if (!bigFile)
        return false;
    return bigFile->PopDirectory();
}

bool BigFile_DropDirectory(CBigFile* bigFile)
{
    if (!bigFile)
        return false;
    return bigFile->DropDirectory();
}

bool BigFile_ChangeDirectory(CBigFile* bigFile, const char* path)
{
    if (!bigFile)
        return false;
    return bigFile->ChangeDirectory(path);
}

bool BigFile_EnterDirectory(CBigFile* bigFile, const char* name)
{
    if (!bigFile)
        return false;
    return bigFile->EnterDirectory(name);
}

bool BigFile_FindFirst(CBigFile* bigFile, BigFileIterator* iterator)
{
    if (!bigFile)
        return false;
    // A pointer argument selects the overload that checks for a null iterator, so that case is
    // reported by the object.
    return bigFile->FindFirst(iterator);
}

bool BigFile_FindNext(CBigFile* bigFile, BigFileIterator* iterator)
{
    if (!bigFile)
        return false;
    return bigFile->FindNext(iterator);
}

#pragma once
// The multimedia file functions (mmio) that the sound library reads WAV
// files with: custom I/O procedures chosen by a file name's extension, plain
// files through the path resolver, reads, seeks and the RIFF chunk walk.
// Reading only; there is no buffering (every read reaches the procedure).
//
// A name with a "+" is sent to the procedure registered under the extension
// in front of the "+" ("sfx\a.CBFM+wav" goes to the "CBFM" procedure); any
// other name is a plain file, resolved under the current folder without
// regard to letter case (host/Paths.h).
#include "host/Threads.h"
#include "host/Win32Types.h"

#include <cstdint>

using FOURCC = DWORD;
using LRESULT = std::intptr_t;
using LPARAM = std::intptr_t;
using LPMMIOPROC = LRESULT (*)(LPSTR info, UINT message, LPARAM parameter1, LPARAM parameter2);
struct CMmioFile;
using HMMIO = CMmioFile*;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d)
{
    return static_cast<FOURCC>(static_cast<u8>(a)) | (static_cast<FOURCC>(static_cast<u8>(b)) << 8) |
           (static_cast<FOURCC>(static_cast<u8>(c)) << 16) | (static_cast<FOURCC>(static_cast<u8>(d)) << 24);
}
constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');
constexpr FOURCC FOURCC_DOS = mmioFOURCC('D', 'O', 'S', ' ');

// I/O procedure messages.
constexpr UINT MMIOM_READ = 0;
constexpr UINT MMIOM_WRITE = 1;
constexpr UINT MMIOM_SEEK = 2;
constexpr UINT MMIOM_OPEN = 3;
constexpr UINT MMIOM_CLOSE = 4;
constexpr UINT MMIOM_WRITEFLUSH = 5;

// mmioInstallIOProcA.
constexpr DWORD MMIO_INSTALLPROC = 0x00010000;
constexpr DWORD MMIO_GLOBALPROC = 0x10000000;
constexpr DWORD MMIO_REMOVEPROC = 0x00020000;
constexpr DWORD MMIO_FINDPROC = 0x00040000;

// mmioOpenA.
constexpr DWORD MMIO_READ = 0x00000000;
constexpr DWORD MMIO_WRITE = 0x00000001;
constexpr DWORD MMIO_READWRITE = 0x00000002;
constexpr DWORD MMIO_CREATE = 0x00001000;
constexpr DWORD MMIO_ALLOCBUF = 0x00010000;

// mmioDescend.
constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;
constexpr UINT MMIO_FINDLIST = 0x0040;

constexpr UINT MMSYSERR_NOERROR = 0;
constexpr UINT MMIOERR_BASE = 256;
constexpr UINT MMIOERR_FILENOTFOUND = MMIOERR_BASE + 1;
constexpr UINT MMIOERR_OUTOFMEMORY = MMIOERR_BASE + 2;
constexpr UINT MMIOERR_CANNOTOPEN = MMIOERR_BASE + 3;
constexpr UINT MMIOERR_CANNOTCLOSE = MMIOERR_BASE + 4;
constexpr UINT MMIOERR_CANNOTREAD = MMIOERR_BASE + 5;
constexpr UINT MMIOERR_CANNOTWRITE = MMIOERR_BASE + 6;
constexpr UINT MMIOERR_CANNOTSEEK = MMIOERR_BASE + 7;
constexpr UINT MMIOERR_CHUNKNOTFOUND = MMIOERR_BASE + 9;

// What a procedure receives as its information: adwInfo carries its own
// values (pointer-sized here), lDiskOffset the position it keeps up to date.
struct MMIOINFO
{
    DWORD dwFlags;
    FOURCC fccIOProc;
    LPMMIOPROC pIOProc;
    UINT wErrorRet;
    HANDLE htask;
    LONG cchBuffer;
    char* pchBuffer;
    char* pchNext;
    char* pchEndRead;
    char* pchEndWrite;
    LONG lBufOffset;
    LONG lDiskOffset;
    DWORD_PTR adwInfo[3];
    DWORD dwReserved1;
    DWORD dwReserved2;
    HMMIO hmmio;
};

struct MMCKINFO
{
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset; // the first byte after the chunk's id and size
    DWORD dwFlags;
};

// Installs (or replaces), removes or finds the procedure of a code. Returns
// the procedure, or null when none was removed or found.
LPMMIOPROC mmioInstallIOProcA(FOURCC code, LPMMIOPROC procedure, DWORD flags);
// `info` may name a procedure (pIOProc, or fccIOProc) and receives wErrorRet
// on failure.
HMMIO mmioOpenA(LPSTR name, MMIOINFO* info, DWORD flags);
LONG mmioRead(HMMIO file, char* buffer, LONG count);
// origin SEEK_SET, SEEK_CUR or SEEK_END; the new position or -1.
LONG mmioSeek(HMMIO file, LONG offset, int origin);
UINT mmioClose(HMMIO file, UINT flags);
// Finds the next chunk (inside `parent`, when given) of the id in `chunk`
// (MMIO_FINDCHUNK), the RIFF or LIST chunk of its form type, or any chunk;
// the file is left at its data (after the form type of RIFF and LIST).
UINT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);
// Moves past the end of the chunk (and its pad byte).
UINT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT flags);
LRESULT mmioSendMessage(HMMIO file, UINT message, LPARAM parameter1, LPARAM parameter2);

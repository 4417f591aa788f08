/*
 * Opens, reads, seeks and closes files through I/O procedures and walks RIFF chunks on top of
 * them. mmioOpenA picks a procedure, and later operations reach it as messages carrying the file's
 * own MMIOINFO, whose lDiskOffset the chunk walk relies on. The procedure table and the set of
 * open handles share one lock, which is released before a procedure is called, so a procedure may
 * itself use these functions. A handle works from a successful mmioOpenA until mmioClose.
 */
#include "host/Mmio.h"
#include "host/Paths.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>

struct CMmioFile
{
    MMIOINFO info{};
};

namespace
{
// The procedure for plain files. It keeps the FILE pointer in adwInfo[0] from MMIOM_OPEN to
// MMIOM_CLOSE; read and seek answer -1 while that slot is null.
LRESULT DosIOProc(LPSTR infoText, UINT message, LPARAM parameter1, LPARAM parameter2)
{
    auto* info = reinterpret_cast<MMIOINFO*>(infoText);
    auto* file = reinterpret_cast<std::FILE*>(info->adwInfo[0]);
    switch (message)
    {
    case MMIOM_OPEN:
    {
        std::FILE* opened = HostOpenFile(nullptr, reinterpret_cast<const char*>(parameter1), "rb");
        if (!opened)
            return MMIOERR_CANNOTOPEN;
        info->adwInfo[0] = reinterpret_cast<DWORD_PTR>(opened);
        info->lDiskOffset = 0;
        return 0;
    }
    case MMIOM_CLOSE:
        info->adwInfo[0] = 0;
        return file && std::fclose(file) == 0 ? 0 : MMIOERR_CANNOTCLOSE;
    case MMIOM_READ:
    {
        if (!file || parameter2 < 0)
            return -1;
        const std::size_t n = std::fread(reinterpret_cast<char*>(parameter1), 1, static_cast<std::size_t>(parameter2), file);
        // End of file and failure can both read nothing; ferror tells them apart, giving 0 or -1.
        if (n == 0 && std::ferror(file))
            return -1;
        info->lDiskOffset += static_cast<LONG>(n);
        return static_cast<LRESULT>(n);
    }
    case MMIOM_SEEK:
    {
        if (!file || std::fseek(file, static_cast<long>(parameter1), static_cast<int>(parameter2)) != 0)
            return -1;
        const long at = std::ftell(file);
        if (at < 0 || at > 0x7FFFFFFF)
            return -1;
        info->lDiskOffset = static_cast<LONG>(at);
        return at;
    }
    default:
        return -1;
    }
}

struct CProcedures
{
    std::mutex lock;
    std::map<FOURCC, LPMMIOPROC> table;
    std::set<const CMmioFile*> open;
};

// Built on first use, with the plain-file procedure. Never destroyed: files
// are still read and closed at exit, by threads that outlive main and by the
// destructors of statics built before the first mmio call.
CProcedures& Procedures()
{
    static CProcedures* procedures = []
    {
        auto* built = new CProcedures;
        built->table[FOURCC_DOS] = &DosIOProc;
        return built;
    }();
    return *procedures;
}

// Takes at most four characters, upper-cased and padded with blanks: "ab" gives 'A', 'B', ' ', '
// '.
FOURCC CodeOf(const char* text, std::size_t length)
{
    char c[4] = {' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < length && i < 4; ++i)
        c[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    return mmioFOURCC(c[0], c[1], c[2], c[3]);
}

FOURCC UpperCode(FOURCC code)
{
    char c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = static_cast<char>(std::toupper(static_cast<int>((code >> (8 * i)) & 0xFF)));
    return mmioFOURCC(c[0], c[1], c[2], c[3]);
}

// The pointer is looked up, not dereferenced, so null or an unregistered handle is refused before
// its memory is touched.
bool IsOpen(HMMIO file)
{
    auto& p = Procedures();
    std::lock_guard guard(p.lock);
    return file && p.open.count(file) == 1;
}

LRESULT Send(HMMIO file, UINT message, LPARAM a, LPARAM b)
{
    return file->info.pIOProc(reinterpret_cast<LPSTR>(&file->info), message, a, b);
}

bool ReadExact(HMMIO file, void* buffer, LONG count)
{
    return mmioRead(file, static_cast<char*>(buffer), count) == count;
}
} // namespace

// Without the install or remove flag this is a find. Files already open keep the procedure stored
// in their MMIOINFO, so a change here reaches later opens only.
LPMMIOPROC mmioInstallIOProcA(FOURCC code, LPMMIOPROC procedure, DWORD flags)
{
    auto& p = Procedures();
    std::lock_guard guard(p.lock);
    code = UpperCode(code);
    if (flags & MMIO_INSTALLPROC)
    {
        if (!procedure)
            return nullptr;
        p.table[code] = procedure;
        return procedure;
    }
    auto found = p.table.find(code);
    if (found == p.table.end())
        return nullptr;
    LPMMIOPROC existing = found->second;
    if (flags & MMIO_REMOVEPROC)
    {
        if (procedure && procedure != existing)
            return nullptr;
        p.table.erase(found);
    }
    return existing;
}

HMMIO mmioOpenA(LPSTR name, MMIOINFO* info, DWORD flags)
{
    auto fail = [&](UINT error) -> HMMIO {
        if (info)
            info->wErrorRet = error;
        return nullptr;
    };
    if (!name || (flags & (MMIO_WRITE | MMIO_READWRITE | MMIO_CREATE)))
        return fail(MMIOERR_CANNOTOPEN); // reading only
    LPMMIOPROC procedure = info ? info->pIOProc : nullptr;
    FOURCC code = info && !procedure ? info->fccIOProc : 0;
    if (!procedure && code == 0)
    {
        const char* plus = std::strchr(name, '+');
        code = FOURCC_DOS;
        if (plus)
        {
            // Walks back from the plus to just behind the nearest dot, stopping at a folder
            // separator: "a.ab+wav" gives "AB", while "dir.x\a+b" stops at the backslash and stays
            // a plain file.
            const char* dot = plus;
            while (dot > name && dot[-1] != '.' && dot[-1] != '\\' && dot[-1] != '/')
                --dot;
            if (dot > name && dot[-1] == '.')
                code = CodeOf(dot, static_cast<std::size_t>(plus - dot));
        }
    }
    if (!procedure)
    {
        auto& p = Procedures();
        std::lock_guard guard(p.lock);
        auto found = p.table.find(UpperCode(code));
        if (found == p.table.end())
            return fail(MMIOERR_FILENOTFOUND);
        procedure = found->second;
    }
    auto* file = new (std::nothrow) CMmioFile;
    if (!file)
        return fail(MMIOERR_OUTOFMEMORY);
    if (info)
        std::memcpy(file->info.adwInfo, info->adwInfo, sizeof file->info.adwInfo);
    file->info.dwFlags = flags;
    file->info.fccIOProc = code;
    file->info.pIOProc = procedure;
    file->info.hmmio = file;
    // The handle is not registered yet, so mmio calls on it from inside the open message fail.
    const LRESULT result = Send(file, MMIOM_OPEN, reinterpret_cast<LPARAM>(name), 0);
    if (result != 0)
    {
        delete file;
        return fail(static_cast<UINT>(result));
    }
    auto& p = Procedures();
    std::lock_guard guard(p.lock);
    p.open.insert(file);
    return file;
}

LONG mmioRead(HMMIO file, char* buffer, LONG count)
{
    if (!IsOpen(file) || !buffer || count < 0)
        return -1;
    LONG total = 0;
    // A procedure may return fewer bytes than asked, so it is asked again until the count is
    // reached or it returns 0. A short total is not an error; a negative answer gives -1 even
    // after earlier bytes arrived.
    while (total < count)
    {
        const LRESULT n = Send(file, MMIOM_READ, reinterpret_cast<LPARAM>(buffer + total), count - total);
        if (n < 0)
            return -1;
        if (n == 0 || n > count - total)
            break;
        total += static_cast<LONG>(n);
    }
    return total;
}

LONG mmioSeek(HMMIO file, LONG offset, int origin)
{
    if (!IsOpen(file) || origin < SEEK_SET || origin > SEEK_END)
        return -1;
    return static_cast<LONG>(Send(file, MMIOM_SEEK, offset, origin));
}

UINT mmioClose(HMMIO file, UINT)
{
    if (!IsOpen(file))
        return MMIOERR_CANNOTCLOSE;
    {
        // Unregistered first, so that a later close is refused. The memory is freed below whatever
        // the procedure answers, so the handle is gone even on an error.
        auto& p = Procedures();
        std::lock_guard guard(p.lock);
        p.open.erase(file);
    }
    const LRESULT result = Send(file, MMIOM_CLOSE, 0, 0);
    delete file;
    return static_cast<UINT>(result);
}

// Reads headers from the current position until one matches, skipping other chunks whole: a LIST
// that does not match is not searched inside. With no find flag the first chunk matches. `chunk`
// is written only on a match.
UINT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags)
{
    if (!IsOpen(file) || !chunk)
        return MMIOERR_CHUNKNOTFOUND;
    const i64 end = parent ? static_cast<i64>(parent->dwDataOffset) + parent->cksize : INT64_C(0x7FFFFFFF);
    for (;;)
    {
        // Taken from the procedure's own bookkeeping, so a custom procedure must keep lDiskOffset
        // current for the walk to find the headers.
        const i64 at = file->info.lDiskOffset;
        if (at + 8 > end)
            return MMIOERR_CHUNKNOTFOUND;
        u8 header[8];
        if (!ReadExact(file, header, 8))
            return MMIOERR_CHUNKNOTFOUND;
        // The top byte is shifted as unsigned because as an int it could reach the sign bit.
        const FOURCC id = static_cast<FOURCC>(header[0] | (header[1] << 8) | (header[2] << 16)) |
                          (static_cast<FOURCC>(header[3]) << 24);
        const DWORD size = static_cast<DWORD>(header[4] | (header[5] << 8) | (header[6] << 16)) |
                           (static_cast<DWORD>(header[7]) << 24);
        FOURCC type = 0;
        const bool container = id == FOURCC_RIFF || id == FOURCC_LIST;
        if (container)
        {
            u8 t[4];
            if (!ReadExact(file, t, 4))
                return MMIOERR_CHUNKNOTFOUND;
            type = static_cast<FOURCC>(t[0] | (t[1] << 8) | (t[2] << 16)) | (static_cast<FOURCC>(t[3]) << 24);
        }
        bool match = true;
        if (flags & MMIO_FINDCHUNK)
            match = id == chunk->ckid;
        else if (flags & MMIO_FINDRIFF)
            match = id == FOURCC_RIFF && type == chunk->fccType;
        else if (flags & MMIO_FINDLIST)
            match = id == FOURCC_LIST && type == chunk->fccType;
        if (match)
        {
            chunk->ckid = id;
            chunk->cksize = size;
            chunk->fccType = type;
            chunk->dwDataOffset = static_cast<DWORD>(at + 8);
            chunk->dwFlags = 0;
            return MMSYSERR_NOERROR;
        }
        // Counted from the chunk's start, so a form type already read does not matter. An odd size
        // has a pad byte: a chunk at 12 with size 5 gives 12 + 8 + 5 + 1 = 26.
        const i64 next = at + 8 + size + (size & 1);
        if (next > INT64_C(0x7FFFFFFF) || mmioSeek(file, static_cast<LONG>(next), SEEK_SET) != next)
            return MMIOERR_CHUNKNOTFOUND;
    }
}

UINT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT)
{
    if (!IsOpen(file) || !chunk)
        return MMIOERR_CANNOTSEEK;
    // The size of a RIFF or LIST chunk counts its form type, so the same sum serves them too. It
    // is made in 64 bits so that a huge size fails the limit check instead of wrapping.
    const i64 next = static_cast<i64>(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1);
    if (next > INT64_C(0x7FFFFFFF) || mmioSeek(file, static_cast<LONG>(next), SEEK_SET) != next)
        return MMIOERR_CANNOTSEEK;
    return MMSYSERR_NOERROR;
}

// The procedure's answer is returned as it is; -1 also stands for a handle that is not open.
LRESULT mmioSendMessage(HMMIO file, UINT message, LPARAM parameter1, LPARAM parameter2)
{
    if (!IsOpen(file))
        return -1;
    return Send(file, message, parameter1, parameter2);
}

/*
 * Presents archive entries and loose files as standard input streams, and holds the manager's code
 * that picks which of them a name gets. OpenStream locates the file, then returns a
 * CBigFileIStream for a packed one, or for a loose one a std::ifstream in binary mode and a
 * CTextFileIStream in text mode; CloseStream deletes any of these. An archive stream keeps a
 * handle and the serial of its opening, and its reads and seeks check that pair under the
 * archive's lock. It doesn't own the archive, which must outlive it.
 */
#include "files/BigFileStream.h"

#include "files/FileManager.h"
#include "host/Paths.h"

#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <unistd.h>

CBigFileStreamBuf::CBigFileStreamBuf(CBigFile* archive, i32) : m_Archive(archive)
{
}

CBigFileStreamBuf::~CBigFileStreamBuf()
{
    // Only its own opening: the handle number may stand for another's now.
    std::unique_lock<std::recursive_mutex> lock;
    // Holds leaves the lock taken, and `lock` is declared outside the condition, so no other
    // thread can reuse the handle between the check and the Close.
    if (m_CloseOnDestroy && Holds(lock))
        m_Archive->Close(static_cast<u32>(m_Entry));
    m_CloseOnDestroy = false;
    m_Entry = -1;
}

CBigFileStreamBuf* CBigFileStreamBuf::open(const char* name, std::ios_base::openmode mode)
{
    // One buffer serves one opening: nothing here sets m_Entry back to -1 before destruction, so a
    // second open is refused even if the entry was closed under the stream.
    if (m_Entry >= 0 || !m_Archive || !name)
        return nullptr;
    const u32 archiveMode = (mode & std::ios_base::binary) ? kBigFileModeBinary : kBigFileModeText;
    u32 entry = 0;
    // The serial is taken under the same lock as the opening.
    std::unique_lock<std::recursive_mutex> lock;
    // The lock doesn't exist before Initialize. It is recursive, so Open can take it again on this
    // thread.
    if (m_Archive->GetLock())
        lock = std::unique_lock<std::recursive_mutex>(*m_Archive->GetLock());
    if (!m_Archive->Open(name, &entry, archiveMode))
        return nullptr;
    m_Entry = static_cast<i32>(entry);
    m_Serial = m_Archive->GetHandleSerial(entry);
    m_CloseOnDestroy = true;
    m_State = m_InitialState;
    return this;
}

CBigFileStreamBuf::int_type CBigFileStreamBuf::overflow(int_type c)
{
    // An eof argument carries no character to write; 0 differs from eof and so reports success.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return 0;
    std::unique_lock<std::recursive_mutex> lock;
    if (!Holds(lock))
        return traits_type::eof();
    const char byte = traits_type::to_char_type(c);
    u32 written = 0;
    // Write stores nothing, so the answer is eof whatever it returns.
    m_Archive->Write(static_cast<u32>(m_Entry), &byte, 1, &written);
    return traits_type::eof();
}

CBigFileStreamBuf::int_type CBigFileStreamBuf::pbackfail(int_type c)
{
    std::unique_lock<std::recursive_mutex> lock;
    if (traits_type::eq_int_type(c, traits_type::eof()) || !Holds(lock))
        return traits_type::eof();
    // Only the position moves, say from 10 to 9. The character c is not stored, so the next read
    // gives the entry's own byte even if c differs.
    return m_Archive->Seek(static_cast<u32>(m_Entry), -1, 1) ? c : traits_type::eof();
}

CBigFileStreamBuf::int_type CBigFileStreamBuf::uflow()
{
    std::unique_lock<std::recursive_mutex> lock;
    if (!Holds(lock))
        return traits_type::eof();
    char byte = 0;
    u32 read = 0;
    m_Archive->Read(static_cast<u32>(m_Entry), &byte, 1, &read);
    if (read == 0 || m_Archive->IsEof(static_cast<u32>(m_Entry)))
        return traits_type::eof();
    // Goes through to_int_type so that a byte 0xFF becomes 255 and isn't taken for eof, which is
    // -1.
    return traits_type::to_int_type(byte);
}

CBigFileStreamBuf::int_type CBigFileStreamBuf::underflow()
{
    const int_type c = uflow();
    return pbackfail(c);
}

std::streamsize CBigFileStreamBuf::xsgetn(char_type* buffer, std::streamsize count)
{
    std::unique_lock<std::recursive_mutex> lock;
    if (count <= 0 || !Holds(lock))
        return 0;
    // The archive counts in u32, so a larger request is cut to 0x7FFFFFFF bytes and comes back
    // short.
    const u32 n = count > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<u32>(count);
    u32 read = 0;
    m_Archive->Read(static_cast<u32>(m_Entry), buffer, n, &read);
    return read;
}

// Callers declare the lock themselves so that it lasts through their use of the handle. A true
// result means it is held and the handle is still this opening. On false it may be held or not: a
// stale serial is found only after locking, while a missing entry, archive or mutex returns before
// that.
bool CBigFileStreamBuf::Holds(std::unique_lock<std::recursive_mutex>& lock)
{
    if (m_Entry < 0 || !m_Archive || !m_Archive->GetLock())
        return false;
    lock = std::unique_lock<std::recursive_mutex>(*m_Archive->GetLock());
    return m_Archive->IsHandleOpen(static_cast<u32>(m_Entry), m_Serial);
}

// Tells the position for the two seeks, which call it with the lock still held, so no other thread
// can move the entry between Seek and Tell.
CBigFileStreamBuf::pos_type CBigFileStreamBuf::CurrentPosition()
{
    const u32 position = m_Archive->Tell(static_cast<u32>(m_Entry));
    if (position == 0xFFFFFFFFu)
        return pos_type(off_type(-1));
    pos_type result(static_cast<off_type>(position));
    result.state(m_State);
    return result;
}

// Also answers tellg, which the standard library makes as a seek of 0 from the current position.
CBigFileStreamBuf::pos_type CBigFileStreamBuf::seekoff(off_type offset, std::ios_base::seekdir way,
                                                       std::ios_base::openmode)
{
    u32 origin;
    if (way == std::ios_base::beg)
        origin = 0;
    else if (way == std::ios_base::cur)
        origin = 1;
    else if (way == std::ios_base::end)
        origin = 2;
    else
        return pos_type(off_type(-1));
    std::unique_lock<std::recursive_mutex> lock;
    if (!Holds(lock))
        return pos_type(off_type(-1));
    // The standard meaning: seekg(-3, end) is three bytes before the end.
    // The archive counts an offset from the end backwards (and a plain file
    // forwards), so the end is reached as the size from the start.
    if (way == std::ios_base::end)
    {
        // In an entry of 100 bytes, -3 from the end becomes 97 from the start.
        offset += static_cast<off_type>(m_Archive->GetSize(static_cast<u32>(m_Entry)));
        origin = 0;
    }
    // Tested after the size is added, because it is the final offset that must fit the archive's
    // i32.
    if (offset < INT32_MIN || offset > INT32_MAX ||
        !m_Archive->Seek(static_cast<u32>(m_Entry), static_cast<i32>(offset), origin))
        return pos_type(off_type(-1));
    return CurrentPosition();
}

CBigFileStreamBuf::pos_type CBigFileStreamBuf::seekpos(pos_type position, std::ios_base::openmode)
{
    std::unique_lock<std::recursive_mutex> lock;
    if (!Holds(lock))
        return pos_type(off_type(-1));
    const off_type offset = static_cast<off_type>(position);
    // Refuses the -1 of a failed tellg, and positions above 2147483647, which the cast to i32
    // would turn negative.
    if (offset < 0 || offset > INT32_MAX || !m_Archive->Seek(static_cast<u32>(m_Entry), static_cast<i32>(offset), 0))
        return pos_type(off_type(-1));
    return CurrentPosition();
}

std::basic_streambuf<char>* CBigFileStreamBuf::setbuf(char_type*, std::streamsize size)
{
    // The request buffers the whole archive file (shared by every entry and
    // thread), with full buffering of that size. The archive outlives this
    // stream, so it takes a buffer of its own rather than the caller's.
    if (!m_Archive || size < 0)
        return nullptr;
    // Size 0 is passed on too and keeps the buffer the file has.
    return m_Archive->SetArchiveFileBuffer(static_cast<std::size_t>(size)) ? this : nullptr;
}

int CBigFileStreamBuf::sync()
{
    // With no archive file there is nothing to flush, which counts as success.
    if (!m_Archive || !m_Archive->GetArchiveFile())
        return 0;
    return m_Archive->FlushArchiveFile() < 0 ? -1 : 0;
}

CBigFileIStream::CBigFileIStream(CBigFileStreamBuf* buffer) : std::basic_istream<char>(buffer), m_Buffer(buffer)
{
}

CBigFileIStream::~CBigFileIStream()
{
    // The standard stream's destructor leaves its buffer alone, so it is freed here; that also
    // closes the entry if it is still this stream's.
    delete m_Buffer;
}

// ---------------------------------------------------------------- text files

CTextFileStreamBuf::CTextFileStreamBuf(std::FILE* file) : m_File(file)
{
}

CTextFileStreamBuf::~CTextFileStreamBuf()
{
    if (m_File)
        std::fclose(m_File);
}

CTextFileStreamBuf::int_type CTextFileStreamBuf::overflow(int_type)
{
    return traits_type::eof(); // an input stream
}

CTextFileStreamBuf::int_type CTextFileStreamBuf::pbackfail(int_type c)
{
    if (!m_File || traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::eof();
    // Unlike the archive buffer, this hands c itself back to the C library, which returns it at
    // the next read.
    return std::ungetc(traits_type::to_char_type(c), m_File) == EOF ? traits_type::eof() : c;
}

CTextFileStreamBuf::int_type CTextFileStreamBuf::uflow()
{
    if (!m_File)
        return traits_type::eof();
    const int c = std::fgetc(m_File);
    return c == EOF ? traits_type::eof() : traits_type::to_int_type(static_cast<char>(c));
}

CTextFileStreamBuf::int_type CTextFileStreamBuf::underflow()
{
    const int_type c = uflow();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        std::ungetc(traits_type::to_char_type(c), m_File);
    return c;
}

std::streamsize CTextFileStreamBuf::xsgetn(char_type* buffer, std::streamsize count)
{
    if (!m_File || count <= 0)
        return 0;
    // Reads straight into the caller's memory; a short count means the end of the file or an
    // error.
    return static_cast<std::streamsize>(std::fread(buffer, 1, static_cast<std::size_t>(count), m_File));
}

CTextFileStreamBuf::pos_type CTextFileStreamBuf::seekoff(off_type offset, std::ios_base::seekdir way,
                                                         std::ios_base::openmode)
{
    int whence;
    if (way == std::ios_base::beg)
        whence = SEEK_SET;
    else if (way == std::ios_base::cur)
        whence = SEEK_CUR;
    else if (way == std::ios_base::end)
        whence = SEEK_END;
    else
        return pos_type(off_type(-1));
    // SEEK_END takes signed offsets as the standard stream does, so no conversion is needed here.
    // A successful seek also drops a character pushed back by ungetc and clears the end-of-file
    // mark.
    if (!m_File || fseeko(m_File, static_cast<off_t>(offset), whence) != 0)
        return pos_type(off_type(-1));
    const off_t position = ftello(m_File);
    return pos_type(off_type(position < 0 ? -1 : position));
}

CTextFileStreamBuf::pos_type CTextFileStreamBuf::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

CTextFileIStream::CTextFileIStream(std::FILE* file) : std::basic_istream<char>(nullptr), m_Buffer(file)
{
    // The base class is built before m_Buffer exists, so it starts with null, which sets badbit;
    // attaching the buffer now also clears that state.
    rdbuf(&m_Buffer);
}

CTextFileIStream::~CTextFileIStream() = default;

// ---------------------------------------------------------------- the manager

namespace
{
// A loose file: a standard file stream in binary mode; without the binary
// flag, a text stream that drops the carriage return of each line end.
std::istream* OpenLooseStream(const std::string& path, std::ios_base::openmode mode)
{
    if (!(mode & std::ios_base::binary))
    {
        std::FILE* file = HostOpenPath(path.c_str(), "rt");
        if (!file)
            return nullptr;
        return new CTextFileIStream(file);
    }
    // Opened by the host's rule first (a FIFO or a device at the name is
    // refused, never waited on), then the standard stream over that same
    // file, reopened through its descriptor: a plain file, whatever has
    // taken the name since.
    const int checked = HostOpenPlainAt(AT_FDCWD, path.c_str(), O_RDONLY);
    if (checked < 0)
        return nullptr;
    // Opening the /proc path gives the stream a descriptor of its own, so `checked` must stay open
    // until the constructor returns and can be closed right after.
    auto* stream = new std::ifstream("/proc/self/fd/" + std::to_string(checked), mode | std::ios_base::in);
    close(checked);
    if (stream->is_open())
        return stream;
    delete stream;
    return nullptr;
}
} // namespace

// In direct mode only the root folder is searched. Otherwise the name must be in the file table,
// and the chosen location decides between the installed folder, a disc's loose files and a disc's
// archives. Null means no stream; otherwise the caller owns the result and gives it to
// CloseStream.
std::istream* CFileManager::OpenStream(const char* name, std::ios_base::openmode mode)
{
    if (!name)
        return nullptr;
    Lock lock(m_Lock);
    auto loose = [&](const std::string& base) -> std::istream* {
        std::string path;
        // This opening only finds which candidate path exists; the file is closed and opened again
        // by that path in the mode asked for.
        if (std::FILE* f = OpenCandidates(base, name, "rb", &path))
        {
            std::fclose(f);
            return OpenLooseStream(path, mode);
        }
        return nullptr;
    };
    if (m_DirectMode)
        return loose(m_RootPath);
    if (!m_AskDisc || std::strlen(name) > kMaxName)
        return nullptr;
    const std::string upper = MakeKey(name);
    auto found = m_Files.find(upper);
    if (found == m_Files.end() || found->second.locations.empty())
        return nullptr;
    // A copy, so the steps below don't depend on the table's entry staying in place while
    // RequestDisc and FindOrOpenArchive work with the lock.
    const InstallFile file = found->second;
    const u8 location = ChooseLocation(file.locations, false);
    // Streams never read the patch archive: a file whose choice falls on it
    // gives no stream.
    if (location == kLocationPatch)
        return nullptr;
    if (!file.packed)
    {
        if (location == kLocationInstalled)
            return loose(m_RootPath);
        if (!RequestDisc(lock, location, 0))
            return nullptr;
        return loose(DiscRoot(location));
    }
    // A packed file is looked for only in a disc's archives, so an installed location has nothing
    // to open.
    if (location == kLocationInstalled)
        return nullptr;
    for (const std::string& archiveName : ArchiveNames())
    {
        bool failed = false;
        CBigFile* archive = FindOrOpenArchive(lock, location, archiveName, 0, failed);
        // A reported failure ends the whole search, while an archive that is merely absent lets
        // the next name be tried.
        if (failed)
            return nullptr;
        if (!archive)
            continue;
        // The stream owns the buffer from here on, so one delete frees both when the entry isn't
        // in this archive.
        auto* stream = new CBigFileIStream(new CBigFileStreamBuf(archive));
        if (stream->GetBuffer()->open(upper.c_str(), mode))
            return stream;
        stream->setstate(std::ios_base::failbit);
        delete stream;
    }
    return nullptr;
}

bool CFileManager::CloseStream(std::istream* stream)
{
    if (!stream)
        return false;
    // The standard stream's virtual destructor reaches the real type, so the C file, descriptor or
    // archive entry behind it is closed as well. The pointer is dead afterwards.
    delete stream;
    return true;
}

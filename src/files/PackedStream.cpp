/*
 * Runs one codec stream inside a byte range of a file, through a private FILE. Opening reopens the
 * file, seeks to the stream and starts the codec, which then calls back into Fill and Rewind with
 * the object as its user pointer. m_Direction tells Fill which way bytes move, and m_Start turns
 * the codec's offsets into file offsets. Closing finishes the codec before the FILE is closed,
 * because finishing a write still goes through both callbacks.
 */
#include "files/PackedStream.h"

#include <algorithm>
#include <cstring>
#include <sys/types.h>

CPackedStream::~CPackedStream()
{
    Close();
}

bool CPackedStream::Reopen(std::FILE* file, const char* name, const char* mode)
{
    // A FILE of our own over the same file, with its own position and buffer.
    char path[64];
    // Opening the descriptor's /proc entry gives a file position of its own, where dup would share
    // the owner's.
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fileno(file));
    m_File = std::fopen(path, mode);
    if (!m_File && name)
        m_File = std::fopen(name, mode);
    return m_File != nullptr;
}

bool CPackedStream::StartCodec(u32 direction)
{
    if (m_Codec.Init(CStreamCodec::kVersion) < 0)
        return false;
    if (m_Codec.SetCallbacks(&CPackedStream::Fill, &CPackedStream::Rewind, kBufferSize, this) < 0)
        return false;
    // Set before Start, which calls Fill at once; Fill picks reading or writing by this value.
    m_Direction = direction;
    const i32 started = m_Codec.Start(direction);
    if (direction == 1)
        m_Length = started;
    return started >= 0;
}

bool CPackedStream::Open(std::FILE* file, const char* name, u64 start, u32 storedSize)
{
    Close();
    if (!file || !Reopen(file, name, "rb"))
        return false;
    m_Owner = file;
    m_Start = start;
    m_Size = storedSize;
    m_Consumed = 0;
    m_Failed = false;
    if (fseeko(m_File, static_cast<off_t>(start), SEEK_SET) != 0)
        return false;
    return StartCodec(1);
}

bool CPackedStream::OpenWrite(std::FILE* file, const char* name)
{
    Close();
    if (!file)
        return false;
    std::fflush(file);
    const off_t start = ftello(file);
    if (start < 0)
        return false;
    // Not the append mode: with it every write, the size word written last
    // included, would land at the end of the file instead of the stream's
    // start.
    if (!Reopen(file, name, "r+b"))
        return false;
    m_Owner = file;
    m_Start = static_cast<u64>(start);
    m_Size = 0;
    m_Consumed = 0;
    m_Written = 0;
    m_Failed = false;
    if (fseeko(m_File, start, SEEK_SET) != 0)
        return false;
    return StartCodec(0);
}

i32 CPackedStream::Read(void* buffer, u32 count)
{
    if (!m_File || m_Direction != 1)
        return CStreamCodec::kErrorNotReading;
    // A larger count would turn negative as i32, and the codec answers 0 to that, as if all bytes
    // had come.
    return m_Codec.Read(buffer, static_cast<i32>(std::min<u32>(count, 0x7FFFFFFF)));
}

i32 CPackedStream::Write(const void* data, u32 count)
{
    if (!m_File || m_Direction != 0)
        return CStreamCodec::kErrorNotWriting;
    return m_Codec.Write(data, static_cast<i32>(std::min<u32>(count, 0x7FFFFFFF)));
}

i64 CPackedStream::Close()
{
    i64 result = 0;
    if (m_Codec.IsStarted())
    {
        const i32 finished = m_Codec.Finish();
        // m_Written rather than the result of Finish: for 5 stored bytes the codec returns 5,
        // while the file holds 9 with the size word.
        if (m_Direction == 0)
            result = finished < 0 ? finished : static_cast<i64>(m_Written);
    }
    m_Codec.Release();
    if (m_File)
    {
        // fclose writes out what the C library still buffers, so a write can fail as late as here;
        // an earlier error code is kept.
        if (std::fclose(m_File) != 0 && m_Direction == 0 && result >= 0)
            result = CStreamCodec::kErrorFill;
        m_File = nullptr;
    }
    // Rewind returns nothing, so a failed seek while writing is reported here.
    if (m_Failed && m_Direction == 0 && result >= 0)
        result = CStreamCodec::kErrorFill;
    m_Owner = nullptr;
    return result;
}

u8* CPackedStream::Fill(u32 count, void* user)
{
    auto* self = static_cast<CPackedStream*>(user);
    if (count > kBufferSize)
        return nullptr;
    if (self->m_Direction == 0)
    {
        // Writing: the bytes of the buffer handed out last go to the file.
        if (count && std::fwrite(self->m_Buffer, 1, count, self->m_File) != count)
        {
            self->m_Failed = true;
            return nullptr;
        }
        self->m_Consumed += count;
        self->m_Written = std::max(self->m_Written, self->m_Consumed);
        return self->m_Buffer;
    }
    // With a stored size of 10, a first call for 8 bytes takes 8, and a next one for 4 takes 2 and
    // pads with two zeros.
    const u64 left = self->m_Size > self->m_Consumed ? self->m_Size - self->m_Consumed : 0;
    const u32 take = static_cast<u32>(std::min<u64>(count, left));
    const std::size_t got = take ? std::fread(self->m_Buffer, 1, take, self->m_File) : 0;
    if (got < take && std::ferror(self->m_File))
        return nullptr;
    std::memset(self->m_Buffer + got, 0, count - got);
    self->m_Consumed += got;
    return self->m_Buffer;
}

void CPackedStream::Rewind(u32 offset, void* user)
{
    auto* self = static_cast<CPackedStream*>(user);
    if (self->m_Direction == 0)
    {
        // m_Written keeps its maximum, so going back to write the size word does not shrink the
        // size that Close reports.
        self->m_Consumed = offset;
        if (fseeko(self->m_File, static_cast<off_t>(self->m_Start + offset), SEEK_SET) != 0)
            self->m_Failed = true;
        return;
    }
    self->m_Consumed = std::min<u64>(offset, self->m_Size);
    fseeko(self->m_File, static_cast<off_t>(self->m_Start + self->m_Consumed), SEEK_SET);
}

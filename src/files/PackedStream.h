#pragma once
// One codec stream (files/StreamCodec.h) inside a file, read or written
// through a FILE of its own over the same file, so that the owner's other
// handles never disturb its buffer or its position.
//
// Reading delivers the content of a stream of known stored size; what lies
// beyond those bytes reads as zeros, which the codec takes as the end of its
// data. Writing packs what it is given into a stream that begins at the
// file's position when the stream opens; the size word is written last, at
// the stream's start, once the length is known, so the reading direction
// reads the same bytes back. The archive library itself only reads.
#include "files/StreamCodec.h"
#include "host/Types.h"

#include <cstdio>

class CPackedStream
{
public:
    static constexpr u32 kBufferSize = 16384;

    CPackedStream() = default;
    ~CPackedStream();
    CPackedStream(const CPackedStream&) = delete;
    CPackedStream& operator=(const CPackedStream&) = delete;

    // Reads the stream of `storedSize` bytes at `start` of `file` (its own
    // FILE over the file; `name` reopens it when the file cannot be reached
    // through its descriptor). False when the file cannot be reopened or the
    // codec refuses the stream's start; `GetLength` is then -1.
    bool Open(std::FILE* file, const char* name, u64 start, u32 storedSize);
    // Writes a stream from the current position of `file`, which must be
    // open for writing. The owner's pending output is flushed first; after
    // Close the owner seeks before it reads again, as the C library asks.
    bool OpenWrite(std::FILE* file, const char* name);

    // Reading: the bytes still missing (0 when all came), or a codec error.
    i32 Read(void* buffer, u32 count);
    // Writing: the compressed byte count so far, or a codec error.
    i32 Write(const void* data, u32 count);
    // Ends the stream and closes its FILE. Writing: the stream's size in
    // the file (size word included), or a codec error when a write failed;
    // reading: 0.
    i64 Close();

    bool IsOpen() const { return m_File != nullptr; }
    bool IsWriting() const { return m_Direction == 0; }
    // The decompressed length that the stream's size word gives (reading).
    i32 GetLength() const { return m_Length; }
    // The stored bytes taken (reading) or written (writing) so far.
    u64 InputPosition() const { return m_Start + m_Consumed; }
    CStreamCodec& GetCodec() { return m_Codec; }

private:
    bool Reopen(std::FILE* file, const char* name, const char* mode);
    bool StartCodec(u32 direction);
    static u8* Fill(u32 count, void* user);
    static void Rewind(u32 offset, void* user);

    CStreamCodec m_Codec;
    u8 m_Buffer[kBufferSize];
    u64 m_Start = 0;
    u64 m_Consumed = 0; // reading: stored bytes taken; writing: the current offset
    u64 m_Written = 0;  // writing: the furthest offset written
    u32 m_Size = 0;     // reading: the stored size
    std::FILE* m_File = nullptr;
    std::FILE* m_Owner = nullptr;
    u32 m_Direction = 1; // 1 read, 0 write
    bool m_Failed = false;
    i32 m_Length = -1;
};

#pragma once
// Standard input streams over archive entries. CBigFileStreamBuf behaves like
// the standard file buffer with an archive entry in place of a C file. It has
// no buffer of its own: each character costs one archive read (and a look-
// ahead one read and one seek back), a block read is one archive read, so
// readers are expected to read in blocks. Writing always fails.
#include "files/BigFile.h"

#include <cstdio>
#include <cwchar>
#include <istream>
#include <locale>
#include <mutex>
#include <streambuf>

class CBigFileStreamBuf : public std::basic_streambuf<char>
{
public:
    explicit CBigFileStreamBuf(CBigFile* archive, i32 unused = 0);
    ~CBigFileStreamBuf() override;
    CBigFileStreamBuf(const CBigFileStreamBuf&) = delete;
    CBigFileStreamBuf& operator=(const CBigFileStreamBuf&) = delete;

    // Opens the entry `name` (binary when `mode` has std::ios_base::binary,
    // else text); null when it is already open or cannot be opened.
    CBigFileStreamBuf* open(const char* name, std::ios_base::openmode mode);
    // Open from a successful `open` on; the entry is then read while it is
    // the opening it made (an entry closed under the stream, by a reset of
    // the archive, say, reads as closed, even once its handle number is
    // given out again).
    bool is_open() const { return m_Entry >= 0; }
    CBigFile* GetArchive() const { return m_Archive; }

protected:
    int_type overflow(int_type c) override;
    int_type pbackfail(int_type c) override;
    int_type underflow() override;
    int_type uflow() override;
    std::streamsize xsgetn(char_type* buffer, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    std::basic_streambuf<char>* setbuf(char_type* buffer, std::streamsize size) override;
    int sync() override;

private:
    pos_type CurrentPosition();
    // Takes the archive's lock into `lock` and tells whether the entry is
    // still this stream's opening; the lock is then kept for its use.
    bool Holds(std::unique_lock<std::recursive_mutex>& lock);

    std::mbstate_t m_InitialState{};
    std::mbstate_t m_State{};
    bool m_CloseOnDestroy = false;
    i32 m_Entry = -1;
    u32 m_Serial = 0; // the opening of m_Entry (CBigFile::GetHandleSerial)
    CBigFile* m_Archive;
};

// An input stream that owns its CBigFileStreamBuf.
class CBigFileIStream : public std::basic_istream<char>
{
public:
    explicit CBigFileIStream(CBigFileStreamBuf* buffer);
    ~CBigFileIStream() override;
    CBigFileIStream(const CBigFileIStream&) = delete;
    CBigFileIStream& operator=(const CBigFileIStream&) = delete;

    CBigFileStreamBuf* GetBuffer() const { return m_Buffer; }

private:
    CBigFileStreamBuf* m_Buffer;
};

// A loose file opened as a stream without the binary flag: read in the
// host's text mode (host/Paths.h), so a carriage return before a line feed is
// dropped, as the standard file stream does in text mode on the players'
// systems. Positions are those of the file's bytes. Unbuffered, like the
// archive streams: readers read in blocks.
class CTextFileStreamBuf : public std::basic_streambuf<char>
{
public:
    // Takes ownership of `file` (opened in a text mode, may be null).
    explicit CTextFileStreamBuf(std::FILE* file);
    ~CTextFileStreamBuf() override;
    CTextFileStreamBuf(const CTextFileStreamBuf&) = delete;
    CTextFileStreamBuf& operator=(const CTextFileStreamBuf&) = delete;

    bool is_open() const { return m_File != nullptr; }

protected:
    int_type overflow(int_type c) override;
    int_type pbackfail(int_type c) override;
    int_type underflow() override;
    int_type uflow() override;
    std::streamsize xsgetn(char_type* buffer, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    std::FILE* m_File;
};

class CTextFileIStream : public std::basic_istream<char>
{
public:
    explicit CTextFileIStream(std::FILE* file);
    ~CTextFileIStream() override;
    CTextFileIStream(const CTextFileIStream&) = delete;
    CTextFileIStream& operator=(const CTextFileIStream&) = delete;

    bool is_open() const { return m_Buffer.is_open(); }

private:
    CTextFileStreamBuf m_Buffer;
};

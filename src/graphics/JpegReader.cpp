/*
 * Reads a JPEG stream through a file manager handle, from a loose file or an archive entry, and
 * drives the JPEG library over it. Reading, seeking and measuring look the handle's record up on
 * every call, then branch on its file or its archive. A decode shares m_Properties and m_Stream:
 * ReadHeader fills them and ReadImage consumes and releases them, so each new decode starts again
 * at ReadHeader. ScanFrameHeader is a separate route that finds the size and format from the
 * markers alone, without the library or the stream buffer.
 */
#include "graphics/JpegReader.h"

#include "platform/Trace.h"

#include <cstdio>

CJpegReader::CJpegReader(CFileManager* fileManager, u32 handle) : m_Handle(handle), m_FileManager(fileManager)
{
    // Size() needs the handle and the manager, which are declared after m_StreamSize, so it has to
    // run in the body and not in the initialiser list. The result counts from the start of the
    // file: for a stream that begins further in, m_StreamSize must be lowered before ReadHeader.
    m_StreamSize = Size();
}

CJpegReader::~CJpegReader() = default;

bool CJpegReader::Read(void* buffer, u32 n)
{
    FileRecord* record = m_FileManager ? m_FileManager->GetFileRecord(m_Handle) : nullptr;
    if (!record)
        return false;
    // Tested after the record and before the buffer, so an empty read still reports a handle that
    // is not open but accepts a null buffer.
    if (n == 0)
        return true;
    if (!buffer)
        return false;
    // A short read returns false although the bytes that did arrive are in the buffer and the
    // position has moved.
    if (record->file)
        return std::fread(buffer, 1, n, record->file) == n;
    if (!record->archive)
        return false;
    u32 read = 0;
    return record->archive->Read(u32(record->entry), buffer, n, &read) && read == n;
}

void CJpegReader::Seek(i32 offset, bool relative)
{
    FileRecord* record = m_FileManager ? m_FileManager->GetFileRecord(m_Handle) : nullptr;
    if (!record)
        return;
    if (record->file)
        std::fseek(record->file, offset, relative ? SEEK_CUR : SEEK_SET);
    else if (record->archive)
        record->archive->Seek(u32(record->entry), offset, relative ? 1 : 0);
}

// The position counts from the start of the file or entry, the same origin as Size, so ReadHeader
// can subtract one from the other.
i32 CJpegReader::Tell()
{
    FileRecord* record = m_FileManager ? m_FileManager->GetFileRecord(m_Handle) : nullptr;
    if (!record)
        return -1;
    if (record->file)
        return i32(std::ftell(record->file));
    if (record->archive)
        return i32(record->archive->Tell(u32(record->entry)));
    return -1;
}

u32 CJpegReader::Size()
{
    FileRecord* record = m_FileManager ? m_FileManager->GetFileRecord(m_Handle) : nullptr;
    if (!record)
        return 0;
    if (record->file)
    {
        // The position is saved and put back because callers measure in the middle of a stream;
        // ReadHeader reads from the current position right after this call.
        const long here = std::ftell(record->file);
        std::fseek(record->file, 0, SEEK_END);
        const long end = std::ftell(record->file);
        std::fseek(record->file, here, SEEK_SET);
        return end < 0 ? 0 : u32(end);
    }
    return record->archive ? record->archive->GetSize(u32(record->entry)) : 0;
}

bool CJpegReader::Write(const void* data, u32 n)
{
    if (!m_FileManager)
        return false;
    if (n == 0)
        return true;
    // The manager's count is signed, so n is converted for the comparison and a negative result
    // never passes as success.
    return data && m_FileManager->Write(m_Handle, data, n) == i32(n);
}

bool CJpegReader::ReadHeader(CJpegReader* reader)
{
    reader->m_Properties = IjlCoreProperties{};
    // Initialised before the first check that can fail, so that the ijlFree in ReadImage has valid
    // properties to work on even after a failed header.
    ijlInit(&reader->m_Properties);
    reader->m_Stream.reset();
    reader->m_Width = 0;
    reader->m_Height = 0;

    // The stream buffer is never larger than what the file still holds.
    const i32 at = reader->Tell();
    const u32 size = reader->Size();
    // The order matters: a negative position is refused before the cast, and a position past the
    // end before the subtraction, which would otherwise wrap. With a size of 1000 and a position
    // of 200, 800 bytes pass and 801 fail.
    if (at < 0 || u32(at) > size || reader->m_StreamSize > size - u32(at) || reader->m_StreamSize == 0)
    {
        DebugTrace("Erreur( CJpegReader \\ ReadHeader ) : flux de %u octets absent du fichier !",
                   reader->m_StreamSize);
        return false;
    }
    reader->m_Stream.reset(new u8[reader->m_StreamSize]);
    if (!reader->Read(reader->m_Stream.get(), reader->m_StreamSize))
    {
        DebugTrace("Erreur( CJpegReader \\ ReadHeader ) : lecture du flux impossible !");
        reader->m_Stream.reset();
        return false;
    }
    reader->m_Properties.jpegBytes = reader->m_Stream.get();
    reader->m_Properties.jpegSize = reader->m_StreamSize;
    const i32 result = ijlRead(&reader->m_Properties, kIjlReadParamsFromBuffer);
    if (result != kIjlOk)
    {
        DebugTrace("Jpg %d\n", result);
        // An empty m_Stream is how ReadImage learns that the header failed.
        reader->m_Stream.reset();
        return false;
    }
    reader->m_Width = reader->m_Properties.jpegWidth;
    reader->m_Height = reader->m_Properties.jpegHeight;
    return true;
}

bool CJpegReader::ReadImage(CJpegReader* reader, CImage* image)
{
    bool ok = false;
    if (!reader->m_Stream)
    {
        // ReadHeader failed and said why.
    }
    else if (!image || !image->data || image->format.bitsPerPixel != 24 || image->pitch < i32(image->width))
        DebugTrace("Erreur( CJpegReader \\ ReadImage ) : image 24 bits attendue !");
    else if (image->width != reader->m_Width || image->height != reader->m_Height)
        DebugTrace("Erreur( CJpegReader \\ ReadImage ) : image de %ux%u pour un flux de %ux%u !",
                   image->width, image->height, reader->m_Width, reader->m_Height);
    else
    {
        IjlCoreProperties& p = reader->m_Properties;
        p.dibWidth = reader->m_Width;
        p.dibHeight = reader->m_Height;
        p.dibBytes = image->data;
        p.dibChannels = 3;
        p.dibColor = kIjlColorBgr;
        // The padding is what is left of a row after its pixels, in bytes: width 100 and pitch 104
        // give 4 × 3 = 12. The check above keeps the pitch at or above the width, which also
        // excludes bottom-up images, so this cannot go negative.
        p.dibPadBytes = u32(image->pitch - i32(image->width)) * 3;
        p.jpegBytes = reader->m_Stream.get();
        p.jpegSize = reader->m_StreamSize;
        const i32 result = ijlRead(&p, kIjlReadImageFromBuffer);
        if (result != kIjlOk)
            DebugTrace("Jpg %d\n", result);
        ok = result == kIjlOk;
    }
    ijlFree(&reader->m_Properties);
    reader->m_Stream.reset();
    return ok;
}

// JPEG stores its numbers high byte first: 0x01 0x40 is 320. On a failed read the output keeps its
// old value.
bool CJpegReader::ReadBigEndian16(u16* out)
{
    u8 b[2];
    if (!Read(b, 2))
        return false;
    *out = u16((b[0] << 8) | b[1]);
    return true;
}

bool CJpegReader::ScanFrameHeader()
{
    for (;;)
    {
        u8 byte = 0;
        do
        {
            if (!ReadByte(&byte))
                return false;
        } while (byte != 0xFF);
        // A marker may be preceded by several 0xFF fill bytes; the code is the first byte that
        // differs.
        do
        {
            if (!ReadByte(&byte))
                return false;
        } while (byte == 0xFF);
        const u8 code = byte;

        // The codes 0xC0 to 0xCF start a frame, except 0xC4, 0xC8 and 0xCC, which have other uses
        // in the standard.
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC)
        {
            // Height comes before width in the segment. The length and precision are read just to
            // step over them.
            u16 length = 0, height = 0, width = 0;
            u8 precision = 0, components = 0;
            if (!ReadBigEndian16(&length) || !ReadByte(&precision) || !ReadBigEndian16(&height) ||
                !ReadBigEndian16(&width) || !ReadByte(&components))
                return false;
            m_Height = height;
            m_Width = width;
            if (components == 3)
                m_Format = CPixelFormat(kPixelFormatR8G8B8);
            else if (components == 1)
                m_Format = CPixelFormat(kPixelFormatL8);
            return true;
        }
        const bool hasLength = code == 0xC4 || code == 0xCC || code == 0xD0 ||
                               (code >= 0xD9 && code <= 0xDB) || (code >= 0xE0 && code <= 0xEF) ||
                               code == 0xFE;
        if (hasLength)
        {
            u16 length = 0;
            if (!ReadBigEndian16(&length))
                return false;
            // The length counts its own two bytes: a smaller one would step
            // back and scan the same bytes for ever.
            if (length < 2)
                return false;
            // The two length bytes are already consumed: a length of 16 leaves 14 to skip.
            Seek(i32(length) - 2, true);
        }
    }
}

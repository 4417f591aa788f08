/*
 * Decodes six-face cube pictures from a JP6 file and writes such files, with one reader, one
 * header and one face counter shared by both directions. Reading goes from Open, which builds a
 * checked face table, through ReadFace, which advances the counter, to ReadExtra, which serves the
 * face just passed. Writing puts down a provisional header, appends chunks while AddChunk notes
 * offsets and flags in the table, then lets WriteHeader derive the sizes and write the header
 * again. CheckVersion has to accept its text before either direction works, and Close ends both.
 */
#include "panorama/JP6Loader.h"

#include "platform/Trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
u32 Get32(const u8* p)
{
    // Each byte is widened to u32 before its shift, so a top byte of 0x80 or more never reaches
    // the sign bit of an int. The bytes 01 00 02 00 give 0x20001.
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

u16 Get16(const u8* p)
{
    return u16(p[0] | (p[1] << 8));
}

void Put32(u8* p, u32 v)
{
    // Least significant byte first, the inverse of Get32 whatever the host's byte order: 0x20001
    // becomes 01 00 02 00.
    for (int i = 0; i < 4; ++i)
        p[i] = u8(v >> (8 * i));
}

void Put16(u8* p, u16 v)
{
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}

bool IsSignature(const u8* p)
{
    // The fourth signature byte is not compared, so a file passes with any value there.
    return p[0] == 'J' && p[1] == 'P' && p[2] == '6';
}

// Face bits of the version 0x10000 table, by file position.
constexpr u32 kVersion1Flags[kJP6FaceCount] = {0x44, 0x48, 0x50, 0x60, 0x41, 0x42};
// Face flags of a written file, in entry order.
constexpr u32 kWrittenFlags[kJP6FaceCount] = {0x41, 0x42, 0x44, 0x48, 0x50, 0x60};

// One row of the table that GetErrorText searches. The file operations here do not use these
// codes; they return false and trace their own messages.
struct ErrorText
{
    i32 code;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {-8110, "Erreur d'écriture !"},
    {-8109, "Erreur flux invalide !"},
    {-8108, "Erreur pointeur de fichier null !"},
    {-8107, "Erreur Format de couleur inconnu !"},
    {-8106, "Erreur Source de donné inconnu !"},
    {-8105, "Erreur interne !"},
    {-8104, "Erreur decompression des données impossible !"},
    {-8103, "Erreur Lecture des donnés impossible !"},
    {-8102, "Erreur allocation buffer de lecture !"},
    {-8101, "Erreur de lecture !"},
};
} // namespace

// Fields are placed one by one because the file has no padding: the entries start at byte 14 and
// 14 + 6 * 16 = 110, while a compiler will usually align the entries in JP6Header to byte 16.
void JP6FormatHeader(const JP6Header& h, u8 bytes[kJP6HeaderSize])
{
    std::memcpy(bytes, h.signature, 4);
    Put32(bytes + 4, h.version);
    Put16(bytes + 8, h.width);
    Put16(bytes + 10, h.height);
    bytes[12] = h.bitsPerPixel;
    bytes[13] = h.faceCount;
    for (u32 i = 0; i < kJP6FaceCount; ++i)
    {
        u8* e = bytes + 14 + 16 * i;
        Put32(e, h.faces[i].type);
        Put32(e + 4, h.faces[i].offset);
        Put32(e + 8, h.faces[i].size);
        Put32(e + 12, h.faces[i].flags);
    }
}

// Takes the bytes as they are and checks nothing. ReadTable tests the signature and version around
// this call, and CheckFaces then tests the entries and the face size.
JP6Header JP6ParseHeader(const u8 bytes[kJP6HeaderSize])
{
    JP6Header h;
    std::memcpy(h.signature, bytes, 4);
    h.version = Get32(bytes + 4);
    h.width = Get16(bytes + 8);
    h.height = Get16(bytes + 10);
    h.bitsPerPixel = bytes[12];
    h.faceCount = bytes[13];
    for (u32 i = 0; i < kJP6FaceCount; ++i)
    {
        const u8* e = bytes + 14 + 16 * i;
        h.faces[i] = {Get32(e), Get32(e + 4), Get32(e + 8), Get32(e + 12)};
    }
    return h;
}

CJP6Loader::CJP6Loader(CFileManager* fileManager) : m_FileManager(fileManager) {}

CJP6Loader::~CJP6Loader() = default;

bool CJP6Loader::GetErrorText(i32 code, char* text, u32 size)
{
    const char* found = "Erreur inconu !";
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code)
            found = e.text;
    // A null text or a zero size writes nothing; otherwise snprintf cuts the message and still
    // ends it with a zero.
    if (text && size > 0)
        std::snprintf(text, size, "%s", found);
    return false;
}

bool CJP6Loader::CheckVersion(const char* text)
{
    // A null or different text also withdraws an acceptance given earlier.
    m_VersionAccepted = text && std::strcmp(text, "v2.00.00") == 0;
    return m_VersionAccepted != 0;
}

// Works with no file open too, which lets Open and Create call it unconditionally. The header and
// the version acceptance are left as they are.
void CJP6Loader::CloseFile()
{
    m_CurrentFace = 0;
    // The reader works on the handle, so it goes before the handle is closed.
    m_Reader.reset();
    if (m_Handle != 0 && m_FileManager)
        m_FileManager->Close(m_Handle);
    m_Handle = 0;
}

void CJP6Loader::Close()
{
    if (m_VersionAccepted && m_Handle != 0)
        CloseFile();
}

bool CJP6Loader::Open(const char* name)
{
    if (!m_VersionAccepted)
        return false;
    // A second Open lets the first file go instead of losing its handle.
    CloseFile();
    u32 handle = 0;
    if (!m_FileManager || !name || !m_FileManager->Open(&handle, name, "rb"))
    {
        DebugTrace("Erreur( CJP6Loader \\ Open ) : fichier %s introuvable !", name ? name : "");
        return false;
    }
    // The handle is stored before any check, so that CloseFile can release it when the table turns
    // out bad.
    m_Handle = handle;
    m_Reader = std::make_unique<CJpegReader>(m_FileManager, handle);
    // Kept apart from the reader because ReadFace later overwrites m_StreamSize with the length of
    // a single face.
    m_FileSize = m_Reader->m_StreamSize;
    m_Header = JP6Header{};
    if (!ReadTable() || !CheckFaces())
    {
        CloseFile();
        return false;
    }
    return true;
}

// Fills m_Header from either header form and leaves its entries in cube order. The offsets and
// sizes of a version 2 table are not checked here but in CheckFaces.
bool CJP6Loader::ReadTable()
{
    u8 word[4];
    // The version at byte 4 decides whether 40 or 110 header bytes follow, so it is read first and
    // the reader then goes back to the start.
    m_Reader->Seek(4, false);
    if (!m_Reader->Read(word, 4))
    {
        DebugTrace("Erreur( CJP6Loader \\ Open ) : fichier trop court !");
        return false;
    }
    const u32 version = Get32(word);
    m_Reader->Seek(0, false);
    JP6FaceEntry* faces = m_Header.faces;
    if (version == kJP6Version1)
    {
        u8 bytes[kJP6Header1Size];
        if (!m_Reader->Read(bytes, sizeof bytes) || !IsSignature(bytes) || Get32(bytes + 4) != kJP6Version1)
        {
            DebugTrace("Erreur( CJP6Loader \\ Open ) : en-tete JP6 invalide !");
            return false;
        }
        std::memcpy(m_Header.signature, bytes, 4);
        m_Header.version = version;
        u32 offsets[kJP6FaceCount];
        for (u32 i = 0; i < kJP6FaceCount; ++i)
            offsets[i] = Get32(bytes + 16 + 4 * i);
        for (u32 i = 0; i < kJP6FaceCount; ++i)
        {
            // This form stores no sizes, so each is the distance to the next offset: offsets 40
            // and 1040 give face 0 a size of 1000. It must be worked out before the swaps, while
            // neighbours in the table are still neighbours in the file. Equal offsets pass and
            // give an empty face.
            const u32 end = i + 1 < kJP6FaceCount ? offsets[i + 1] : m_FileSize;
            if (offsets[i] > end || end > m_FileSize)
            {
                DebugTrace("Erreur( CJP6Loader \\ Open ) : face %u hors du fichier !", i);
                return false;
            }
            faces[i] = {kJP6FaceType, offsets[i], end - offsets[i], kVersion1Flags[i]};
        }
        // Brings the version 0x10000 positions into the version 2 order, so that the swaps at the
        // end serve both. Positions 0 to 5 become 5, 1, 4, 2, 3, 0.
        std::swap(faces[0], faces[5]);
        std::swap(faces[2], faces[4]);
        std::swap(faces[3], faces[4]);
    }
    else if (version == kJP6Version2 || version == kJP6Version2Chunks)
    {
        u8 bytes[kJP6HeaderSize];
        if (!m_Reader->Read(bytes, sizeof bytes) || !IsSignature(bytes))
        {
            DebugTrace("Erreur( CJP6Loader \\ Open ) : en-tete JP6 invalide !");
            return false;
        }
        m_Header = JP6ParseHeader(bytes);
    }
    else
    {
        DebugTrace("Erreur( CJP6Loader \\ Open ) : version JP6 0x%x inconnue !", version);
        return false;
    }
    // File order to cube order: slots 0 to 5 end up with the version 2 positions 2, 0, 5, 1, 3, 4.
    // Each swap works on the result of the one before, so their order matters.
    std::swap(faces[0], faces[2]);
    std::swap(faces[1], faces[2]);
    std::swap(faces[2], faces[5]);
    std::swap(faces[3], faces[5]);
    std::swap(faces[4], faces[5]);
    return true;
}

bool CJP6Loader::CheckFaces()
{
    for (u32 i = 0; i < kJP6FaceCount; ++i)
    {
        const JP6FaceEntry& f = m_Header.faces[i];
        // The offset is tested first so that the subtraction cannot wrap, and the sum offset +
        // size is never formed, as it could overflow. In a file of 1000 bytes, offset 900 with
        // size 200 fails because 200 > 100.
        if (f.offset > m_FileSize || f.size > m_FileSize - f.offset)
        {
            DebugTrace("Erreur( CJP6Loader \\ Open ) : face %u hors du fichier !", i);
            return false;
        }
    }
    // The face size is the first face's JPEG frame: version 0x10000 has no
    // other, version 2 must agree with it.
    const JP6FaceEntry& first = m_Header.faces[0];
    m_Reader->Seek(i32(first.offset), false);
    u32 streamSize = 0;
    // Only 0x20001 has the low version bit set. Its faces start with a chunk header, which has to
    // be consumed before the JPEG markers can be scanned; the length is not needed here.
    if ((m_Header.version & 1) && !ReadJpegChunk(first, &streamSize))
        return false;
    if (!m_Reader->ScanFrameHeader())
    {
        DebugTrace("Erreur( CJP6Loader \\ Open ) : en-tete JPEG de la face 0 introuvable !");
        return false;
    }
    if (m_Header.version == kJP6Version1)
    {
        m_Header.width = u16(m_Reader->m_Width);
        m_Header.height = u16(m_Reader->m_Height);
    }
    // Version 0x10000 has just copied its size from the frame, so for it this mainly refuses a
    // zero width or height. A version 2 header of 512x512 over a 256x256 JPEG is refused.
    if (m_Header.width == 0 || m_Header.height == 0 || m_Header.width != m_Reader->m_Width ||
        m_Header.height != m_Reader->m_Height)
    {
        DebugTrace("Erreur( CJP6Loader \\ Open ) : faces de %ux%u pour un JPEG de %ux%u !", m_Header.width,
                   m_Header.height, m_Reader->m_Width, m_Reader->m_Height);
        return false;
    }
    return true;
}

// Expects the reader at the face's start and leaves it on the first payload byte, where the JPEG
// decoder begins. The chunk header read is also kept in m_Chunk.
bool CJP6Loader::ReadJpegChunk(const JP6FaceEntry& face, u32* streamSize)
{
    u8 bytes[kJP6ChunkHeaderSize];
    if (face.size < kJP6ChunkHeaderSize || !m_Reader->Read(bytes, sizeof bytes))
    {
        DebugTrace("Erreur( CJP6Loader \\ ReadFace ) : chunk JPG absent !");
        return false;
    }
    std::memcpy(m_Chunk.tag, bytes, 4);
    m_Chunk.length = Get32(bytes + 4);
    if (std::memcmp(bytes, "JPG\0", 4) != 0)
    {
        DebugTrace("Erreur( CJP6Loader \\ ReadFace ) : chunk JPG absent !");
        return false;
    }
    // The stored length counts four bytes more than the payload, so a value under 4 would wrap in
    // the subtraction. In a face of 1008 bytes, length 1004 means 1000 payload bytes and just
    // fits; 1005 is refused.
    if (m_Chunk.length < 4 || m_Chunk.length - 4 > face.size - kJP6ChunkHeaderSize)
    {
        DebugTrace("Erreur( CJP6Loader \\ ReadFace ) : longueur de chunk %u invalide !", m_Chunk.length);
        return false;
    }
    *streamSize = m_Chunk.length - 4;
    return true;
}

bool CJP6Loader::ReadFace(CImage* image)
{
    if (!m_VersionAccepted || m_CurrentFace >= m_FaceCount || m_Handle == 0 || !m_Reader)
        return false;
    const JP6FaceEntry& face = m_Header.faces[m_CurrentFace];
    // Seeking to the table's offset makes each face independent of where the last decode or
    // ReadExtra left the reader.
    m_Reader->Seek(i32(face.offset), false);
    u32 streamSize = face.size;
    // A bad chunk header returns before the counter moves, so the next call tries the same face
    // again.
    if ((m_Header.version & 1) && !ReadJpegChunk(face, &streamSize))
        return false;
    // Limits the decoder to this face's JPEG bytes, without the chunks or faces behind them.
    m_Reader->m_StreamSize = streamSize;
    CJpegReader::ReadHeader(m_Reader.get());
    ++m_CurrentFace;
    // A failed header leaves no stream, which ReadImage refuses.
    return CJpegReader::ReadImage(m_Reader.get(), image);
}

bool CJP6Loader::ReadExtra(CImage* image, u32 kind)
{
    if (!m_VersionAccepted || m_Handle == 0 || !m_Reader || m_CurrentFace == 0 || !image || !image->data)
        return false;
    if (kind != kJP6ChunkDepth && kind != kJP6ChunkAlpha)
        return false;
    // ReadFace has already moved the counter on, so the face read last is one below it.
    const JP6FaceEntry& face = m_Header.faces[m_CurrentFace - 1];
    if (!(face.flags & kind))
    {
        if (kind == kJP6ChunkAlpha && image->format.bitsPerPixel == 32)
            for (u32 y = 0; y < image->height; ++y)
                for (u32 x = 0; x < image->width; ++x)
                    image->PixelAddress(i32(x), i32(y))[3] = 0xFF;
        return false;
    }
    // Only chunked files can hold layers, whatever the flags in the other versions say.
    if (!(m_Header.version & 1))
        return false;
    const char* wanted = kind == kJP6ChunkAlpha ? "AL\0\0" : "ZBF\0";
    u32 at = face.offset;
    const u32 end = face.offset + face.size; // inside the file, checked by Open
    m_Reader->Seek(i32(at), false);
    // at follows the reader through the face and never passes end, because each payload is checked
    // against what remains. That keeps end - at from wrapping, and fewer than 8 bytes left over
    // end the walk.
    while (end - at >= kJP6ChunkHeaderSize)
    {
        u8 bytes[kJP6ChunkHeaderSize];
        if (!m_Reader->Read(bytes, sizeof bytes))
            return false;
        std::memcpy(m_Chunk.tag, bytes, 4);
        m_Chunk.length = Get32(bytes + 4);
        if (m_Chunk.length < 4 || m_Chunk.length - 4 > end - at - kJP6ChunkHeaderSize)
        {
            DebugTrace("Erreur( CJP6Loader \\ ReadExtra ) : longueur de chunk %u invalide !", m_Chunk.length);
            return false;
        }
        const u32 payload = m_Chunk.length - 4;
        if (kind == kJP6ChunkAlpha && std::memcmp(bytes, wanted, 4) == 0)
        {
            // ReadAlpha consumes the whole payload, just as the skip in the other branch does, so
            // the reader stands on the next chunk header either way.
            if (!ReadAlpha(image, payload))
                return false;
        }
        else
            m_Reader->Seek(i32(payload), true);
        at += kJP6ChunkHeaderSize + payload;
    }
    return true;
}

// Needs the reader at the payload's start and an image of 32 bits per pixel. Pixels that the runs
// do not reach keep the alpha they had.
bool CJP6Loader::ReadAlpha(CImage* image, u32 length)
{
    if (image->format.bitsPerPixel != 32)
        return false;
    std::vector<u8> runs(length);
    if (!m_Reader->Read(runs.data(), length))
        return false;
    // Runs cover the face in row order, continuing from row to row; pixels
    // past the image's end are dropped.
    const u64 total = u64(image->width) * image->height;
    u64 pixel = 0;
    // The bytes 3, 128 give four pixels alpha 128; in an image 3 wide these are the whole first
    // row and the first pixel of the second. An odd byte at the end has no partner and is ignored.
    for (u32 i = 0; i + 1 < length && pixel < total; i += 2)
    {
        const u32 count = u32(runs[i]) + 1;
        for (u32 k = 0; k < count && pixel < total; ++k, ++pixel)
            image->PixelAddress(i32(pixel % image->width), i32(pixel / image->width))[3] = runs[i + 1];
    }
    return true;
}

bool CJP6Loader::WriteHeaderBytes()
{
    u8 bytes[kJP6HeaderSize];
    JP6FormatHeader(m_Header, bytes);
    return m_Reader->Write(bytes, sizeof bytes);
}

// The image supplies only the face size; its pixels are not read. The limit of 0xFFFF comes from
// the 16-bit size fields of the header.
bool CJP6Loader::Create(const char* name, CImage* image)
{
    if (!m_VersionAccepted || !image || image->format.bitsPerPixel != 24 || image->width == 0 ||
        image->height == 0 || image->width > 0xFFFF || image->height > 0xFFFF || !m_FileManager || !name)
        return false;
    CloseFile();
    u32 handle = 0;
    if (!m_FileManager->Open(&handle, name, "wb"))
    {
        DebugTrace("Erreur( CJP6Loader \\ Create ) : creation de %s impossible !", name);
        return false;
    }
    m_Handle = handle;
    m_Reader = std::make_unique<CJpegReader>(m_FileManager, handle);
    m_Header = JP6Header{};
    std::memcpy(m_Header.signature, "JP6", 4);
    m_Header.version = kJP6Version2Chunks;
    m_Header.width = u16(image->width);
    m_Header.height = u16(image->height);
    m_Header.bitsPerPixel = 24;
    m_Header.faceCount = kJP6FaceCount;
    for (u32 i = 0; i < kJP6FaceCount; ++i)
        m_Header.faces[i] = {kJP6FaceType, 0, 0, kWrittenFlags[i]};
    m_CurrentFace = 0;
    // With offsets and sizes still zero, this reserves the 110 bytes so that the first chunk
    // starts behind them. WriteHeader later overwrites them in place.
    return WriteHeaderBytes();
}

// Tags have 1 to 3 characters and are padded with zeros to 4 bytes. m_Chunk holds one start
// position, so a chunk must be closed before the next is opened.
bool CJP6Loader::OpenChunk(const char* tag)
{
    if (!tag || !m_Reader)
        return false;
    const std::size_t n = std::strlen(tag);
    if (n < 1 || n > 3)
        return false;
    const i32 at = m_Reader->Tell();
    if (at < 0)
        return false;
    std::memset(m_Chunk.tag, 0, 4);
    std::memcpy(m_Chunk.tag, tag, n);
    // The payload length is not known yet, so the start position is kept here and also written as
    // a filler, which CloseChunk replaces.
    m_Chunk.length = u32(at);
    u8 bytes[kJP6ChunkHeaderSize];
    std::memcpy(bytes, m_Chunk.tag, 4);
    Put32(bytes + 4, m_Chunk.length);
    return m_Reader->Write(bytes, sizeof bytes);
}

void CJP6Loader::CloseChunk()
{
    if (!m_Reader)
        return;
    const i32 at = m_Reader->Tell();
    if (at < 0)
        return;
    const u32 start = m_Chunk.length;
    u8 length[4];
    // A chunk begun at 110 with 1000 payload bytes ends at 1118, and 1118 - 110 - 4 = 1004, the
    // payload plus 4 that the reading side expects. It goes to byte 114, after the tag, and the
    // reader then returns to the end for the next chunk.
    Put32(length, u32(at) - start - 4);
    m_Reader->Seek(i32(start + 4), false);
    m_Reader->Write(length, 4);
    m_Reader->Seek(at, false);
}

// During writing m_CurrentFace counts the JPEG chunks added, and the entries stay in file order,
// unlike the cube order that Open leaves.
bool CJP6Loader::AddChunk(u32 kind, const void* data, u32 size)
{
    if (!m_VersionAccepted || m_Handle == 0 || !m_Reader)
        return false;
    const char* tag = nullptr;
    u32 face = 0;
    if (kind == kJP6ChunkJpeg)
    {
        if (m_CurrentFace >= m_FaceCount)
            return false;
        face = m_CurrentFace;
        const i32 at = m_Reader->Tell();
        if (at < 0)
            return false;
        // The face starts at its chunk header, not at the JPEG bytes; ReadFace seeks here and
        // expects the tag.
        m_Header.faces[face].offset = u32(at);
        tag = "JPG";
    }
    else if (kind == kJP6ChunkDepth || kind == kJP6ChunkAlpha)
    {
        // A layer belongs to the face written last.
        if (m_CurrentFace == 0 || m_CurrentFace > m_FaceCount)
            return false;
        face = m_CurrentFace - 1;
        tag = kind == kJP6ChunkDepth ? "ZBF" : "AL";
    }
    else
        return false;
    if (!data || size == 0)
        return false;
    m_Header.faces[face].flags |= kind;
    if (!OpenChunk(tag))
        return false;
    const bool written = m_Reader->Write(data, size);
    // The face counts as added even when its data write failed, and the chunk is still closed; the
    // caller learns of the failure from the result.
    if (kind == kJP6ChunkJpeg)
        ++m_CurrentFace;
    CloseChunk();
    return written;
}

bool CJP6Loader::WriteHeader()
{
    if (!m_VersionAccepted || m_Handle == 0 || !m_Reader)
        return false;
    const i32 at = m_Reader->Tell();
    const u32 written = std::min(m_CurrentFace, m_FaceCount);
    // Each face runs to the next one's start (its later chunks included),
    // the last one written to the current position.
    for (u32 i = 0; i < written; ++i)
    {
        // A first face at 110 and a second at 1118 give the first 1008 bytes: an 8-byte chunk
        // header and 1000 bytes of JPEG. Entries of faces not added keep size zero.
        const u32 end = i + 1 < written ? m_Header.faces[i + 1].offset : u32(std::max(at, 0));
        m_Header.faces[i].size = end - m_Header.faces[i].offset;
    }
    m_Reader->Seek(0, false);
    bool ok = at >= 0 && WriteHeaderBytes();
    if (ok)
    {
        // Returning to the end lets further chunks be appended, after which WriteHeader has to run
        // again. On success the file stays open until Close.
        m_Reader->Seek(at, false);
        // The bytes must reach the file before it is reported written.
        FileRecord* record = m_FileManager->GetFileRecord(m_Handle);
        ok = record && record->file && std::fflush(record->file) == 0;
    }
    if (!ok)
        CloseFile();
    return ok;
}

#pragma once
// Panorama files: the six faces of a cube, each a JPEG stream, behind the
// signature "JP6" and a version (0x10000, 0x20000 or 0x20001). The loader
// opens one through the file manager, checks it, and decodes its faces one
// after the other in cube order (0 the plane z = +10, 1 z = -10, 2 y = -10,
// 3 y = +10, 4 x = -10, 5 x = +10) into 24-bit images of the face size.
//
// Layout (little-endian, offsets absolute):
//   0x20000, 0x20001: a 110-byte header: "JP6\0", version, u16 width and
//     height, u8 bits per pixel (24), u8 face count (6), six 16-byte face
//     entries {type 16, offset, size, flags}. A 0x20000 face is one JPEG
//     stream; a 0x20001 face is a run of chunks {4-byte tag, u32 payload
//     length + 4, payload}, the "JPG" chunk first, then "ZBF" and "AL".
//   0x10000: a 40-byte header: "JP6\0", version, 8 bytes, six u32 face
//     offsets; face i runs to face i + 1 (the last to the end of the file).
// File positions 0 to 5 hold the cube faces 1, 3, 0, 4, 5, 2 in version 2
// and 2, 3, 4, 5, 0, 1 in version 0x10000.
//
// The loader is gated by CheckVersion("v2.00.00"): before it every
// operation does nothing and returns false.
#include "files/FileManager.h"
#include "graphics/Image.h"
#include "graphics/JpegReader.h"
#include "host/Types.h"

#include <memory>

constexpr u32 kJP6Version1 = 0x10000;
constexpr u32 kJP6Version2 = 0x20000;
constexpr u32 kJP6Version2Chunks = 0x20001;
constexpr u32 kJP6FaceCount = 6;
constexpr u32 kJP6HeaderSize = 110;
constexpr u32 kJP6Header1Size = 40;
constexpr u32 kJP6ChunkHeaderSize = 8;
constexpr u32 kJP6FaceType = 16;

// Face entry flags: the chunks a face has; the low six bits carry one bit
// per cube face (0x01 to 0x20).
constexpr u32 kJP6ChunkJpeg = 0x40;
constexpr u32 kJP6ChunkDepth = 0x80;  // "ZBF", never read
constexpr u32 kJP6ChunkAlpha = 0x100; // "AL": runs of (count - 1, alpha) byte pairs

struct JP6FaceEntry
{
    u32 type = 0;
    u32 offset = 0;
    u32 size = 0;
    u32 flags = 0;
};

struct JP6Header
{
    char signature[4] = {};
    u32 version = 0;
    u16 width = 0;
    u16 height = 0;
    u8 bitsPerPixel = 0;
    u8 faceCount = 0;
    JP6FaceEntry faces[kJP6FaceCount];
};

struct JP6Chunk
{
    char tag[4] = {};
    u32 length = 0; // while a chunk is being written: its start position
};

class CJP6Loader
{
public:
    // Over the engine core's file manager.
    CJP6Loader();
    explicit CJP6Loader(CFileManager* fileManager);
    // Deletes the stream reader; a file left open is not closed (Close does).
    virtual ~CJP6Loader();
    CJP6Loader(const CJP6Loader&) = delete;
    CJP6Loader& operator=(const CJP6Loader&) = delete;

    // The text of an error code into text (size bytes, cut to fit); always
    // false.
    virtual bool GetErrorText(i32 code, char* text, u32 size);
    // True, and every operation allowed, when text is "v2.00.00".
    virtual bool CheckVersion(const char* text);

    // The writing side, which produces version 0x20001 files: Create, then
    // per face in file order AddChunk(kJP6ChunkJpeg, the face's JPEG bytes)
    // and optionally the face's "ZBF" and "AL" chunks, then WriteHeader and
    // Close. Each is false when a write fails.
    virtual bool Create(const char* name, CImage* image);
    virtual bool AddChunk(u32 kind, const void* data, u32 size);
    virtual bool WriteHeader();

    // Opens the file and checks it: signature, version, every face inside the
    // file (offsets ascending in version 0x10000), and the first face's JPEG
    // frame of the header's face size (version 0x10000 takes its face size
    // from it). False, with a trace, on anything else; the file is then
    // closed again.
    virtual bool Open(const char* name);
    // Decodes the next face, in cube order, into the image (24 bits, of the
    // face size). False after the sixth, for a damaged face, or when the
    // decode fails; the face counts as read once its stream was taken.
    virtual bool ReadFace(CImage* image);
    // For the face read last: its "AL" chunk (kJP6ChunkAlpha) into the fourth
    // byte of each 32-bit pixel, or its "ZBF" chunk (walked over, not read).
    // A face without an "AL" chunk is opaque: alpha 255 everywhere, false.
    virtual bool ReadExtra(CImage* image, u32 kind);
    virtual void Close();
    virtual bool OpenChunk(const char* tag);
    virtual void CloseChunk();

    u8 m_VersionAccepted = 0;
    JP6Header m_Header; // the face table in cube order once opened
    u32 m_FaceCount = kJP6FaceCount;
    u32 m_CurrentFace = 0;
    u32 m_FileSize = 0;
    JP6Chunk m_Chunk;
    u32 m_Handle = 0;
    std::unique_ptr<CJpegReader> m_Reader;
    CFileManager* m_FileManager = nullptr;

private:
    bool ReadTable();
    bool CheckFaces();
    // The 8-byte header of the chunk at the reader's position, checked to be
    // a "JPG" chunk whose payload fits in the face; its payload length.
    bool ReadJpegChunk(const JP6FaceEntry& face, u32* streamSize);
    bool ReadAlpha(CImage* image, u32 length);
    bool WriteHeaderBytes();
    void CloseFile();
};

// The 110 header bytes, and back.
void JP6FormatHeader(const JP6Header& header, u8 bytes[kJP6HeaderSize]);
JP6Header JP6ParseHeader(const u8 bytes[kJP6HeaderSize]);

#pragma once
// A JPEG stream reader over an open file of the file manager (a loose file or
// an archive entry). The panorama loader, the picture items and the print
// manager hand it the stream at the file's current position; the decoding is
// the JPEG library's (host/Jpeg.h).
//
// One decode is ReadHeader, then ReadImage, always in that order: the first
// takes m_StreamSize bytes from the current position and asks the library
// for their size, the second decodes them into an image of exactly that size
// in 24-bit blue-green-red ("r8g8b8") pixels.
#include "files/FileManager.h"
#include "graphics/Image.h"
#include "graphics/PixelFormat.h"
#include "host/Jpeg.h"
#include "host/Types.h"

#include <memory>

class CJpegReader
{
public:
    // Remembers the file manager and the handle; the stream size becomes the
    // file's size.
    CJpegReader(CFileManager* fileManager, u32 handle);
    ~CJpegReader();
    CJpegReader(const CJpegReader&) = delete;
    CJpegReader& operator=(const CJpegReader&) = delete;

    // n bytes at the current position; true when all n came. n = 0 is true,
    // a null buffer with n > 0 or a handle that is not open is false.
    bool Read(void* buffer, u32 n);
    // From the start of the file, or from the current position when relative.
    void Seek(i32 offset, bool relative);
    // The current position; -1 when the handle is not open.
    i32 Tell();
    // The file's length (a loose file's by seeking to its end and back, an
    // archive entry's from the archive); 0 when the handle is not open.
    u32 Size();
    // Through the file manager (loose files only); true when all n went.
    bool Write(const void* data, u32 n);

    // The first half of a decode: zeroes the library's properties, ijlInit,
    // reads m_StreamSize bytes into the stream buffer and asks the library
    // for the stream's size, which becomes m_Width and m_Height. False, with
    // a trace, when the bytes are not all there (nothing is allocated beyond
    // what the file still holds) or the library refuses the stream.
    static bool ReadHeader(CJpegReader* reader);
    // The second half: decodes the stream into the image's pixels, rows at
    // the image's pitch. Only an image of 24 bits per pixel and of the
    // stream's own size is written; anything else is traced and leaves the
    // image as it was. A library failure is traced as "Jpg %d". Ends with
    // ijlFree and frees the stream buffer in every case.
    static bool ReadImage(CJpegReader* reader, CImage* image);

    // Reads markers from the current position up to the first start of
    // frame, whose height and width become m_Height and m_Width and whose
    // component count sets m_Format ("r8g8b8" for 3, "l8" for 1). Segments
    // of the table, restart, end, scan, application and comment codes are
    // skipped by their length; other codes are passed over. False at the end
    // of the file or on a segment length below 2.
    bool ScanFrameHeader();

    u32 m_Width = 0;
    u32 m_Height = 0;
    CPixelFormat m_Format;
    u32 m_StreamSize = 0;
    std::unique_ptr<u8[]> m_Stream;
    IjlCoreProperties m_Properties;
    u32 m_Handle = 0;
    CFileManager* m_FileManager = nullptr;

private:
    bool ReadByte(u8* out) { return Read(out, 1); }
    bool ReadBigEndian16(u16* out);
};

/*
 * Decodes and encodes TGA pictures as a forward pass over bytes, with no seeking. ReadHeaderFrom
 * and ReadPixelsFrom hold the decoding once, as templates over a byte source, and the public
 * functions wrap a stream or a C file in the matching source. The parsed TgaHeader carries the
 * layout from one step to the next, while the position in the source is the shared state, so
 * header, colour map and pixels have to be read in file order. Saving goes the other way: the
 * image is converted into a private block of rows, then the header and those rows are written.
 */
#include "graphics/Tga.h"

#include "graphics/Blit.h"
#include "platform/Trace.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Joining single bytes keeps the result independent of the host's byte order and of alignment:
// 0x40 0x01 gives 0x0140 = 320.
u16 Get16(const u8* p)
{
    return u16(p[0] | (p[1] << 8));
}

void Put16(u8* p, u16 v)
{
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}

// Where the bytes come from: a standard stream or a C file. Read answers the
// count it got.
struct StreamSource
{
    // Borrowed, not owned: the source must not outlive the caller's stream.
    std::istream& in;
    std::size_t Read(void* buffer, std::size_t n)
    {
        in.read(static_cast<char*>(buffer), std::streamsize(n));
        return std::size_t(in.gcount());
    }
    bool Skip(std::size_t n)
    {
        in.ignore(std::streamsize(n));
        // Skipping zero bytes succeeds, which TgaReadPalette relies on when the whole map fits.
        return std::size_t(in.gcount()) == n;
    }
};

struct FileSource
{
    std::FILE* file;
    std::size_t Read(void* buffer, std::size_t n) { return std::fread(buffer, 1, n, file); }
    bool Skip(std::size_t n)
    {
        // The bytes are read and dropped instead of sought over, because fseek can succeed beyond
        // the end of a file and would hide a short one. Skipping 600 bytes takes steps of 256, 256
        // and 88.
        u8 scratch[256];
        while (n > 0)
        {
            const std::size_t step = std::min(n, sizeof scratch);
            if (Read(scratch, step) != step)
                return false;
            n -= step;
        }
        return true;
    }
};

template <class Source> bool ReadHeaderFrom(Source& source, TgaHeader& out)
{
    u8 bytes[kTgaHeaderSize];
    if (source.Read(bytes, kTgaHeaderSize) != kTgaHeaderSize)
    {
        DebugTrace("Erreur( TgaReadHeader ) : en-tete TGA incomplet !");
        return false;
    }
    // out is filled before the identification is skipped, so it holds the parsed fields even when
    // that skip fails and the result is false.
    out = TgaParseHeader(bytes);
    if (out.idLength != 0 && !source.Skip(out.idLength))
    {
        DebugTrace("Erreur( TgaReadHeader ) : identification TGA incomplete !");
        return false;
    }
    return true;
}

// Row r of the file (0 = first stored) as a row of the image.
u8* DestinationRow(const TgaHeader& header, CImage& image, u32 r)
{
    // r must be below the height, as the subtraction is unsigned. In a bottom-up file 480 rows
    // high, stored row 0 goes to y = 479 and stored row 479 to y = 0.
    const u32 y = (header.descriptor & kTgaTopFirst) ? r : image.height - 1 - r;
    return image.PixelAddress(0, i32(y));
}

template <class Source> bool ReadPixelsFrom(Source& source, const TgaHeader& header, CImage& image)
{
    // Types 9 and 10 are the packed forms of 1 and 2. Whether pixels are indices or colours makes
    // no difference to the copying below; the format comes from the depth and the colour map type.
    const u32 type = header.imageType;
    if (type != 1 && type != 2 && type != 9 && type != 10)
    {
        DebugTrace("Erreur( TgaReadPixels ) : type d'image TGA %u non lu !", type);
        return false;
    }
    const CPixelFormat format = TgaPixelFormat(header);
    const u32 b = TgaBytesPerPixel(header);
    // File bytes are copied into the image unconverted, so size and depth must agree or the rows
    // would be overrun. The pitch is compared in pixels and by magnitude, so a negative one is
    // accepted. A depth that passes is 8, 15, 16, 24 or 32, which bounds b to 1 to 4.
    if (format.bitsPerPixel == 0 || !image.data || image.width != header.width ||
        image.height != header.height || image.format.bitsPerPixel != format.bitsPerPixel ||
        u32(image.pitch < 0 ? -image.pitch : image.pitch) < image.width)
    {
        DebugTrace("Erreur( TgaReadPixels ) : image de %ux%u a %u bits pour un fichier de %ux%u a %u bits !",
                   image.width, image.height, image.format.bitsPerPixel, header.width, header.height,
                   u32(header.depth));
        return false;
    }
    const std::size_t rowBytes = std::size_t(header.width) * b;
    if (type == 1 || type == 2)
    {
        for (u32 r = 0; r < header.height; ++r)
            if (source.Read(DestinationRow(header, image, r), rowBytes) != rowBytes)
            {
                DebugTrace("Erreur( TgaReadPixels ) : pixels TGA incomplets !");
                return false;
            }
        return true;
    }

    // Run-length coded: the whole picture into a buffer, then row by row.
    // Runs and raw packets stop at the end of the picture.
    const std::size_t total = rowBytes * header.height;
    // A packet may run across the end of a row, and the rows may go into the image in reverse
    // order, so packets cannot be expanded straight into it.
    std::vector<u8> buffer(total);
    std::size_t filled = 0;
    bool complete = true;
    while (filled < total)
    {
        u8 packet = 0;
        if (source.Read(&packet, 1) != 1)
        {
            complete = false;
            break;
        }
        // The low seven bits hold the count less one, the high bit tells a run from raw pixels:
        // 0x83 repeats one stored pixel 4 times, 0x03 is followed by 4 stored pixels.
        const std::size_t count = std::size_t(packet & 0x7F) + 1;
        // filled stays a multiple of b while the loop goes on, since a short read leaves it. Room
        // is therefore at least one pixel here, and each completed packet moves filled forward.
        const std::size_t room = (total - filled) / b;
        if (packet & 0x80)
        {
            u8 pixel[4] = {};
            if (source.Read(pixel, b) != b)
            {
                complete = false;
                break;
            }
            // The surplus of a run needs no skipping, because a run stores a single pixel whatever
            // its count.
            for (std::size_t i = 0; i < std::min(count, room); ++i, filled += b)
                std::memcpy(&buffer[filled], pixel, b);
        }
        else
        {
            const std::size_t want = std::min(count, room) * b;
            const std::size_t got = source.Read(&buffer[filled], want);
            // Bytes of a short read still count, so that the copy below can put them into the
            // image.
            filled += got;
            if (got != want)
            {
                complete = false;
                break;
            }
            // Pixels of a raw packet beyond the picture are dropped.
            if (count > room && !source.Skip((count - room) * b))
                break;
        }
    }
    // Rows that were never reached keep what the image held. With rows of 300 bytes and 700
    // filled, rows 0 and 1 are copied whole and row 2 gets its first 100 bytes.
    for (u32 r = 0; r < header.height && std::size_t(r) * rowBytes < filled; ++r)
        std::memcpy(DestinationRow(header, image, r), &buffer[std::size_t(r) * rowBytes],
                    std::min(rowBytes, filled - std::size_t(r) * rowBytes));
    if (!complete)
        DebugTrace("Erreur( TgaReadPixels ) : pixels TGA incomplets !");
    return complete;
}
// The true-colour format of 15 to 32 bits a pixel; the empty descriptor for
// any other count.
CPixelFormat TrueColourFormat(u8 bits)
{
    switch (bits)
    {
    case 15:
    case 16:
        return CPixelFormat(kPixelFormatR5G5B5);
    case 24:
        return CPixelFormat(kPixelFormatR8G8B8);
    case 32:
        return CPixelFormat(kPixelFormatA8R8G8B8);
    default:
        return CPixelFormat();
    }
}
} // namespace

TgaHeader TgaParseHeader(const u8 bytes[kTgaHeaderSize])
{
    TgaHeader h;
    h.idLength = bytes[0];
    h.colorMapType = bytes[1];
    h.imageType = bytes[2];
    h.colorMapFirst = Get16(bytes + 3);
    h.colorMapLength = Get16(bytes + 5);
    h.colorMapEntrySize = bytes[7];
    h.xOrigin = Get16(bytes + 8);
    h.yOrigin = Get16(bytes + 10);
    h.width = Get16(bytes + 12);
    h.height = Get16(bytes + 14);
    h.depth = bytes[16];
    h.descriptor = bytes[17];
    return h;
}

// Uses the same offsets as TgaParseHeader, so the two must change together. Writing field by field
// keeps the padding of TgaHeader out of the file. A non-zero idLength obliges the caller to write
// that many bytes after the header.
void TgaFormatHeader(const TgaHeader& h, u8 bytes[kTgaHeaderSize])
{
    bytes[0] = h.idLength;
    bytes[1] = h.colorMapType;
    bytes[2] = h.imageType;
    Put16(bytes + 3, h.colorMapFirst);
    Put16(bytes + 5, h.colorMapLength);
    bytes[7] = h.colorMapEntrySize;
    Put16(bytes + 8, h.xOrigin);
    Put16(bytes + 10, h.yOrigin);
    Put16(bytes + 12, h.width);
    Put16(bytes + 14, h.height);
    bytes[16] = h.depth;
    bytes[17] = h.descriptor;
}

CPixelFormat TgaPixelFormat(const TgaHeader& header)
{
    // The image type is not consulted: 8 bits means palette indices even without a colour map,
    // while 15 and 16 bits depend on colorMapType.
    if (header.depth == 8)
        return CPixelFormat(kPixelFormatPalette8);
    if ((header.depth == 15 || header.depth == 16) && header.colorMapType)
        return CPixelFormat(kPixelFormatPalette16);
    return TrueColourFormat(header.depth);
}

CPixelFormat TgaPaletteFormat(const TgaHeader& header)
{
    if (header.colorMapEntrySize == 8)
        return CPixelFormat(kPixelFormatR3G3B2);
    return TrueColourFormat(header.colorMapEntrySize);
}

u32 TgaBytesPerPixel(const TgaHeader& header)
{
    // Rounding up matters for 15 bits, which take (15 + 7) / 8 = 2 bytes.
    return (u32(header.depth) + 7) / 8;
}

bool TgaReadHeader(std::istream& in, TgaHeader& out)
{
    StreamSource source{in};
    return ReadHeaderFrom(source, out);
}

bool TgaReadHeaderFile(TgaHeader& out, std::FILE* file)
{
    if (!file)
        return false;
    FileSource source{file};
    return ReadHeaderFrom(source, out);
}

bool TgaReadPalette(std::istream& in, const TgaHeader& header, CImage& palette)
{
    if (header.imageType != 1 && header.imageType != 9)
        return true;
    if (header.colorMapLength == 0)
        return true;
    // The entry size is taken from the palette image, not from the header. The caller must create
    // it in the format of TgaPaletteFormat, or the pixels that follow would be read from the wrong
    // position.
    const u32 b = palette.format.BytesPerPixel();
    const std::size_t entries = std::size_t(palette.width) * palette.height;
    if (b == 0 || !palette.data)
    {
        DebugTrace("Erreur( TgaReadPalette ) : palette inutilisable !");
        return false;
    }
    StreamSource source{in};
    // The map holds `length` entries, the first of them numbered `first`:
    // each goes to its number, while the palette image has room for it.
    const std::size_t first = header.colorMapFirst;
    const std::size_t count = header.colorMapLength;
    // With first = 16, 256 entries in the file and 256 in the palette, 240 are read and 16
    // skipped. A first at or beyond the palette's end gives 0, which also keeps the subtraction
    // from wrapping. The entries are read in one piece, so the palette's pixels must lie
    // contiguously from data on.
    const std::size_t fits = first < entries ? std::min(count, entries - first) : 0;
    const bool ok = (fits == 0 || source.Read(palette.data + first * b, fits * b) == fits * b) &&
                    source.Skip((count - fits) * b);
    if (!ok)
        DebugTrace("Erreur( TgaReadPalette ) : palette TGA incomplete !");
    return ok;
}

bool TgaReadPixels(std::istream& in, const TgaHeader& header, CImage& image)
{
    StreamSource source{in};
    return ReadPixelsFrom(source, header, image);
}

bool TgaReadPixelsFile(std::FILE* file, const TgaHeader& header, CImage& image)
{
    if (!file)
        return false;
    FileSource source{file};
    return ReadPixelsFrom(source, header, image);
}

bool TgaLoad(std::istream& in, CImage& image)
{
    TgaHeader header;
    return TgaReadHeader(in, header) && TgaReadPixels(in, header, image);
}

// The header is not handed back, so the caller must know the size and depth beforehand to have
// made both images. A failed step stops the chain and leaves the earlier results in place.
bool TgaLoadWithPalette(std::istream& in, CImage& image, CImage& palette)
{
    TgaHeader header;
    return TgaReadHeader(in, header) && TgaReadPalette(in, header, palette) &&
           TgaReadPixels(in, header, image);
}

namespace
{
// The rows TgaSave writes from: one block of system memory, always
// addressable. Kept here so that the picture files' floor needs nothing of
// the rasterizer's images above it.
class CTgaRows final : public CImage
{
public:
    CTgaRows(u32 width_, u32 height_, const CPixelFormat* format_)
        : CImage(width_, height_, format_, 0, 0, 1),
          m_Pixels(std::size_t(width_) * height_ * format_->BytesPerPixel())
    {
        // Set in the body because m_Pixels is constructed after the CImage base. The pointer stays
        // good as long as the vector is not resized, and the block is freed with the object.
        data = m_Pixels.data();
    }
    void Lock(u32) override {}
    void Unlock() override {}

private:
    std::vector<u8> m_Pixels;
};
} // namespace

bool TgaSave(std::ostream& out, CImage& image)
{
    // The header stores width and height in 16 bits; a larger size would be cut off by the casts
    // below.
    if (image.width == 0 || image.height == 0 || image.width > 0xFFFF || image.height > 0xFFFF)
        return false;
    // A 16-bit image goes out as r5g5b5, a 24-bit one as a8r8g8b8. Block-compressed formats have a
    // bit count of 0 and so fall on the 16-bit side.
    const CPixelFormat format(image.format.bitsPerPixel < 24 ? kPixelFormatR5G5B5 : kPixelFormatA8R8G8B8);
    CTgaRows copy(image.width, image.height, &format);
    SoftwareBlit(&copy, &image);

    TgaHeader header;
    // The fields not set here stay zero: no identification and no colour map, so the pixels follow
    // directly after the 18 bytes.
    header.imageType = 2;
    header.width = u16(image.width);
    header.height = u16(image.height);
    header.depth = u8(format.bitsPerPixel);
    // Must agree with the write loop, which starts at y = 0; without the bit, readers would turn
    // the picture upside down.
    header.descriptor = kTgaTopFirst;
    u8 bytes[kTgaHeaderSize];
    TgaFormatHeader(header, bytes);

    out.write(reinterpret_cast<const char*>(bytes), kTgaHeaderSize);
    // A row is width pixels; the copy's pitch may be wider.
    const std::size_t rowBytes = std::size_t(copy.width) * format.BytesPerPixel();
    // The loop ends at the first failed write, and the stream's state then becomes the result;
    // what was already written stays in the stream.
    for (u32 y = 0; y < copy.height && out; ++y)
        out.write(reinterpret_cast<const char*>(copy.PixelAddress(0, i32(y))), std::streamsize(rowBytes));
    return bool(out);
}

#pragma once
// Truevision TGA pictures: the 18-byte header, the colour map, uncompressed
// (types 1 and 2) and run-length coded (types 9 and 10) pixels, read from a
// standard stream or a C file, and a save of any image as an uncompressed
// true-colour file (16-bit "r5g5b5" below 24 bits per pixel, else 32-bit).
//
// A file lists its rows bottom-up unless descriptor bit 5 is set; the readers
// put the first stored row last in the image in that case. Pixels go only
// into an image of the header's size and of the depth of TgaPixelFormat; the
// readers return false, with a trace, on anything else and on a short read
// (what was read by then stays in the image).
#include "graphics/Image.h"
#include "graphics/PixelFormat.h"
#include "host/Types.h"

#include <cstdio>
#include <istream>
#include <ostream>

constexpr u32 kTgaHeaderSize = 18;
constexpr u8 kTgaTopFirst = 0x20; // descriptor bit 5: the first stored row is the top row

struct TgaHeader
{
    u8 idLength = 0;     // bytes of identification after the header, skipped
    u8 colorMapType = 0; // non-zero: 15/16-bit pixels are palette indices
    u8 imageType = 0;    // 1, 2 uncompressed; 9, 10 run-length coded
    u16 colorMapFirst = 0;
    u16 colorMapLength = 0;
    u8 colorMapEntrySize = 0;
    u16 xOrigin = 0;
    u16 yOrigin = 0;
    u16 width = 0;
    u16 height = 0;
    u8 depth = 0; // bits per pixel
    u8 descriptor = 0;
};

// The 18 bytes, little-endian, and back.
TgaHeader TgaParseHeader(const u8 bytes[kTgaHeaderSize]);
void TgaFormatHeader(const TgaHeader& header, u8 bytes[kTgaHeaderSize]);

// The image format of the header's pixels: "palette8" for 8 bits, "palette16"
// (with a colour map) or "r5g5b5" for 15 and 16, "r8g8b8" for 24,
// "a8r8g8b8" for 32; the empty descriptor for any other depth.
CPixelFormat TgaPixelFormat(const TgaHeader& header);
// The colour map's entry format by its entry size: "r3g3b2" for 8,
// "r5g5b5" for 15 and 16, "r8g8b8" for 24, "a8r8g8b8" for 32; the empty
// descriptor for any other size.
CPixelFormat TgaPaletteFormat(const TgaHeader& header);
// Bytes a stored pixel takes: (depth + 7) / 8.
u32 TgaBytesPerPixel(const TgaHeader& header);

// The header, then the identification bytes skipped. False on a short read.
bool TgaReadHeader(std::istream& in, TgaHeader& out);
bool TgaReadHeaderFile(TgaHeader& out, std::FILE* file);

// Types 1 and 9 only (others read nothing and are true): the colour map's
// `length` entries, each of the palette image's bytes per pixel, entry i of
// the file into palette entry `first` + i. Entries beyond the palette
// image's pixels are read and dropped.
bool TgaReadPalette(std::istream& in, const TgaHeader& header, CImage& palette);

// The pixels into an image whose size and format the caller made to match
// the header and whose pixels are addressable. Other image types (0, 3, ...)
// read nothing and are false.
bool TgaReadPixels(std::istream& in, const TgaHeader& header, CImage& image);
bool TgaReadPixelsFile(std::FILE* file, const TgaHeader& header, CImage& image);

// Header, then pixels; header, palette, then pixels.
bool TgaLoad(std::istream& in, CImage& image);
bool TgaLoadWithPalette(std::istream& in, CImage& image, CImage& palette);

// The image converted to "r5g5b5" (below 24 bits per pixel) or "a8r8g8b8",
// as an uncompressed top-row-first file. False for an empty image or when the
// stream fails.
bool TgaSave(std::ostream& out, CImage& image);

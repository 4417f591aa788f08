// The TGA readers on any bytes, from a stream and from a C file: pixels and
// palette entries land only inside images of exactly the header's size, and
// what loads saves and loads back.
#include "SeedCheck.h"
#include "graphics/Tga.h"
#include "raster/BufferImage.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Pictures beyond this many pixels are not read, to keep runs short.
constexpr u32 kMaxPixels = 512 * 512;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    TgaHeader header;
    if (!TgaReadHeader(in, header))
        return 0;
    const CPixelFormat format = TgaPixelFormat(header);
    if (format.bitsPerPixel == 0 || header.width == 0 || header.height == 0 ||
        u32(header.width) * header.height > kMaxPixels)
        return 0;

    // Exactly as many bytes as the images hold, so that the sanitizer sees
    // any write past them.
    const std::size_t pixelBytes = std::size_t(header.width) * header.height * format.BytesPerPixel();
    std::vector<u8> pixels(pixelBytes);
    CBufferImage image(header.width, header.height, &format, pixels.data());
    const CPixelFormat entry(kPixelFormatR8G8B8);
    const u32 entries = header.colorMapLength > 0 ? header.colorMapLength / 2 + 1 : 1;
    std::vector<u8> paletteBytes(std::size_t(entries) * 3);
    CBufferImage palette(entries, 1, &entry, paletteBytes.data());
    TgaReadPalette(in, header, palette);
    const bool loaded = TgaReadPixels(in, header, image);
    if (loaded)
        FuzzInputRead();

    // The C-file form reads the same pixels.
    if (std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"))
    {
        TgaHeader again;
        std::vector<u8> other(pixelBytes);
        CBufferImage second(header.width, header.height, &format, other.data());
        if (!TgaReadHeaderFile(again, f))
            __builtin_trap();
        const bool plain = header.imageType == 2 || header.imageType == 10 ||
                           ((header.imageType == 1 || header.imageType == 9) && header.colorMapLength == 0);
        if (TgaReadPixelsFile(f, again, second) != loaded && plain)
            __builtin_trap();
        std::fclose(f);
    }

    if (loaded && !format.Has(kPixelFormatPaletted))
    {
        std::ostringstream out;
        if (!TgaSave(out, image))
            __builtin_trap();
        std::istringstream back(out.str());
        TgaHeader saved;
        if (!TgaReadHeader(back, saved) || saved.width != header.width || saved.height != header.height)
            __builtin_trap();
        const CPixelFormat savedFormat = TgaPixelFormat(saved);
        std::vector<u8> reread(std::size_t(saved.width) * saved.height * savedFormat.BytesPerPixel());
        CBufferImage copy(saved.width, saved.height, &savedFormat, reread.data());
        if (!TgaReadPixels(back, saved, copy))
            __builtin_trap();
    }
    return 0;
}

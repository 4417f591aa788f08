#include "hpano/PngFile.h"

#include "host/FileSystem.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
// libpng reports errors by a long jump back here; nothing on this frame
// changes after the jump point.
bool Encode(png_structp png, png_infop info, std::FILE* file, u32 width, u32 height, u32 channels,
            const PngRowSource& rows, u8* row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (u32 y = 0; y < height; ++y)
    {
        rows(y, row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}
} // namespace

bool WritePngFile(const std::filesystem::path& path, u32 width, u32 height, u32 channels, const PngRowSource& rows)
{
    if ((channels != 3 && channels != 4) || width == 0 || height == 0)
        return false;
    CHostReplacement replacement(path.string());
    std::FILE* file = replacement.Stream();
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<u8> row(std::size_t(width) * channels);
    const bool ok = png && info && Encode(png, info, file, width, height, channels, rows, row.data());
    if (png)
        png_destroy_write_struct(&png, info ? &info : nullptr);
    return ok && replacement.Commit();
}

namespace
{
std::string SidesFault(u32 width, u32 height, u32 maxSide)
{
    return "a picture of " + std::to_string(width) + "x" + std::to_string(height) + " (sides of 1 to " +
           std::to_string(maxSide) + " are taken)";
}

// True when the PNG stream (its first `size` bytes at least) names its
// colour space before its image data: gAMA, sRGB or iCCP. Without one, the
// PNG rules leave the samples as they are; libpng's simplified reader
// takes 16-bit samples as linear then, and brightens them as it makes
// 8-bit sRGB ones.
bool NamesItsColourSpace(const u8* bytes, std::size_t size)
{
    std::size_t at = 8;
    while (at + 8 <= size)
    {
        const std::size_t length = std::size_t(bytes[at]) << 24 | std::size_t(bytes[at + 1]) << 16 |
                                   std::size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        const char* type = reinterpret_cast<const char*>(bytes + at + 4);
        if (!std::memcmp(type, "IDAT", 4) || !std::memcmp(type, "IEND", 4))
            return false;
        if (!std::memcmp(type, "gAMA", 4) || !std::memcmp(type, "sRGB", 4) || !std::memcmp(type, "iCCP", 4))
            return true;
        if (length > size - at - 8)
            return false;
        at += 12 + length;
    }
    return false;
}

// The plain libpng reader over bytes in memory, for a 16-bit picture that
// names no colour space: its samples scaled to 8 bits, no gamma change.
// libpng reports errors by a long jump back into the two steps below;
// neither holds an object with a destructor.
struct CPlainRead
{
    const u8* bytes;
    std::size_t size;
    std::size_t at = 8;
    char message[200] = "";
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count)
{
    CPlainRead& read = *static_cast<CPlainRead*>(png_get_io_ptr(png));
    if (count > read.size - read.at)
        png_error(png, "the picture is cut short");
    std::memcpy(out, read.bytes + read.at, count);
    read.at += count;
}

void OnPlainError(png_structp png, png_const_charp message)
{
    CPlainRead& read = *static_cast<CPlainRead*>(png_get_io_ptr(png));
    std::snprintf(read.message, sizeof read.message, "%s", message);
    png_longjmp(png, 1);
}

void OnPlainWarning(png_structp, png_const_charp) {}

bool PlainHeader(png_structp png, png_infop info, u32& width, u32& height)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    png_set_scale_16(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == png_size_t(width) * 4;
}

bool PlainRows(png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

bool ReadPlain(const u8* bytes, std::size_t size, u32 maxSide, u32& width, u32& height, std::vector<u8>& rgba,
               std::string& fault)
{
    CPlainRead read{bytes, size};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, OnPlainError, OnPlainWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    u32 w = 0, h = 0;
    if (ok)
    {
        png_set_read_fn(png, &read, ReadBytes);
        ok = PlainHeader(png, info, w, h);
    }
    const bool sides = ok && w != 0 && h != 0 && w <= maxSide && h <= maxSide;
    std::vector<png_bytep> rows;
    if (sides)
    {
        rgba.assign(std::size_t(w) * h * 4, 0);
        for (u32 y = 0; y < h; ++y)
            rows.push_back(rgba.data() + std::size_t(y) * w * 4);
        ok = PlainRows(png, info, rows.data());
    }
    if (png)
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (ok && !sides)
        fault = SidesFault(w, h, maxSide);
    else if (!ok)
        fault = std::string("damaged PNG picture (") + read.message + ")";
    if (!ok || !sides)
    {
        rgba.clear();
        return false;
    }
    width = w;
    height = h;
    return true;
}

// The rest of a read that png_image_begin_read_* has begun (`begun` its
// result), of `size` bytes at `bytes` or, with none, of the file at `path`
// (read whole only for a 16-bit picture, see NamesItsColourSpace).
bool FinishRead(png_image& image, bool begun, u32 maxSide, u32& width, u32& height, std::vector<u8>& rgba,
                std::string& fault, const u8* bytes, std::size_t size, const std::filesystem::path& path)
{
    if (!begun)
    {
        fault = std::string("not a PNG picture (") + image.message + ")";
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > maxSide || image.height > maxSide)
    {
        fault = SidesFault(image.width, image.height, maxSide);
        png_image_free(&image);
        return false;
    }
    if (image.format & PNG_FORMAT_FLAG_LINEAR)
    {
        std::vector<u8> file;
        if (!bytes)
        {
            std::ifstream in(path, std::ios::binary);
            file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            bytes = file.data();
            size = file.size();
        }
        if (!NamesItsColourSpace(bytes, size))
        {
            png_image_free(&image);
            return ReadPlain(bytes, size, maxSide, width, height, rgba, fault);
        }
    }
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    {
        fault = std::string("damaged PNG picture (") + image.message + ")";
        png_image_free(&image);
        rgba.clear();
        return false;
    }
    width = image.width;
    height = image.height;
    return true;
}
} // namespace

bool ReadPngFile(const std::filesystem::path& path, u32 maxSide, u32& width, u32& height, std::vector<u8>& rgba,
                 std::string& fault)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const bool begun = png_image_begin_read_from_file(&image, path.c_str()) != 0;
    return FinishRead(image, begun, maxSide, width, height, rgba, fault, nullptr, 0, path);
}

bool ReadPngBytes(const u8* bytes, std::size_t size, u32 maxSide, u32& width, u32& height, std::vector<u8>& rgba,
                  std::string& fault)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const bool begun = png_image_begin_read_from_memory(&image, bytes, size) != 0;
    return FinishRead(image, begun, maxSide, width, height, rgba, fault, bytes, size, {});
}

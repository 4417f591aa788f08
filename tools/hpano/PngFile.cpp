#include "hpano/PngFile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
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
    namespace fs = std::filesystem;
    if ((channels != 3 && channels != 4) || width == 0 || height == 0)
        return false;
    const fs::path temporary = path.string() + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<u8> row(std::size_t(width) * channels);
    bool ok = png && info && Encode(png, info, file, width, height, channels, rows, row.data());
    if (png)
        png_destroy_write_struct(&png, info ? &info : nullptr);
    ok = std::fclose(file) == 0 && ok;
    std::error_code error;
    if (ok)
        fs::rename(temporary, path, error);
    if (!ok || error)
    {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

namespace
{
// The rest of a read that png_image_begin_read_* has begun (`begun` its
// result).
bool FinishRead(png_image& image, bool begun, u32 maxSide, u32& width, u32& height, std::vector<u8>& rgba,
                std::string& fault)
{
    if (!begun)
    {
        fault = std::string("not a PNG picture (") + image.message + ")";
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > maxSide || image.height > maxSide)
    {
        fault = "a picture of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                " (sides of 1 to " + std::to_string(maxSide) + " are taken)";
        png_image_free(&image);
        return false;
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
    return FinishRead(image, begun, maxSide, width, height, rgba, fault);
}

bool ReadPngBytes(const u8* bytes, std::size_t size, u32 maxSide, u32& width, u32& height, std::vector<u8>& rgba,
                  std::string& fault)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const bool begun = png_image_begin_read_from_memory(&image, bytes, size) != 0;
    return FinishRead(image, begun, maxSide, width, height, rgba, fault);
}

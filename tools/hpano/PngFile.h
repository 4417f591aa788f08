#pragma once
// PNG pictures in and out of the tools, through libpng: written at 8 bits a
// channel, RGB or RGBA, no interlace; read in any form libpng takes.
#include "host/Types.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Fills `row` (width × channels bytes: red, green, blue and, with 4
// channels, alpha) with row y of the picture, top first.
using PngRowSource = std::function<void(u32 y, u8* row)>;

// Writes a width × height picture of 3 or 4 channels to a temporary file
// beside `path` and renames it into place; false, leaving no file behind,
// when libpng or the file system refuses.
bool WritePngFile(const std::filesystem::path& path, u32 width, u32 height, u32 channels, const PngRowSource& rows);

// Reads any PNG picture as rows of red, green, blue, alpha bytes, top first
// (width × height × 4 bytes); false with `fault` set for a file that is not
// a PNG picture libpng reads whole, or of a side of more than `maxSide`.
// Its samples as the PNG rules say: converted by a gAMA, sRGB or iCCP chunk
// the picture has, else kept as they are (16-bit ones scaled to 8 bits),
// alpha never multiplied in.
bool ReadPngFile(const std::filesystem::path& path, u32 maxSide, u32& width, u32& height, std::vector<u8>& rgba,
                 std::string& fault);

// The same for a PNG picture held in memory (`size` bytes at `bytes`).
bool ReadPngBytes(const u8* bytes, std::size_t size, u32 maxSide, u32& width, u32& height, std::vector<u8>& rgba,
                  std::string& fault);

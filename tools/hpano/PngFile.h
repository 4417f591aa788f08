#pragma once
// PNG pictures out of the tools, through libpng: 8 bits a channel, RGB or
// RGBA, no interlace.
#include "host/Types.h"

#include <filesystem>
#include <functional>

// Fills `row` (width × channels bytes: red, green, blue and, with 4
// channels, alpha) with row y of the picture, top first.
using PngRowSource = std::function<void(u32 y, u8* row)>;

// Writes a width × height picture of 3 or 4 channels to a temporary file
// beside `path` and renames it into place; false, leaving no file behind,
// when libpng or the file system refuses.
bool WritePngFile(const std::filesystem::path& path, u32 width, u32 height, u32 channels, const PngRowSource& rows);

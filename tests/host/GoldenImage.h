/*
 * Turns a row-major pixel vector into text and back, and judges a picture against its stored text.
 * Matches joins the two converters: it parses the stored file with FromPpm, compares size and
 * pixels exactly, and saves a failing picture through ToPpm. It returns a gtest AssertionResult,
 * so the reason for a failure travels to the calling assertion.
 */
#pragma once
// Golden pictures for pixel tests: small 0x00RRGGBB images kept as plain-text
// PPM files (P3) under tests/host/golden/, viewable and diffable. On a
// mismatch the actual picture is written beside the test's working folder as
// <name>-actual.ppm; with HALCYTE_UPDATE_GOLDEN=1 in the environment the
// golden file is rewritten instead.
#include "host/Types.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef HALCYTE_GOLDEN_DIR
#error "HALCYTE_GOLDEN_DIR names the folder of the golden pictures"
#endif

namespace golden
{
// Needs at least width * height pixels, row by row. The top byte of a pixel is dropped: 0x00FF8000
// becomes "255 128 0".
inline std::string ToPpm(const std::vector<u32>& pixels, u32 width, u32 height)
{
    std::ostringstream out;
    out << "P3\n" << width << " " << height << "\n255\n";
    for (u32 y = 0; y < height; ++y)
    {
        for (u32 x = 0; x < width; ++x)
        {
            const u32 p = pixels[static_cast<std::size_t>(y) * width + x];
            out << (x ? "  " : "") << ((p >> 16) & 0xFF) << " " << ((p >> 8) & 0xFF) << " " << (p & 0xFF);
        }
        out << "\n";
    }
    return out.str();
}

// Numbers are read by stream extraction, so spacing and line breaks carry no meaning, but a PPM
// comment line makes the read fail. On false the outputs may already be partly filled.
inline bool FromPpm(const std::string& text, std::vector<u32>& pixels, u32& width, u32& height)
{
    std::istringstream in(text);
    std::string magic;
    u32 top = 0;
    if (!(in >> magic >> width >> height >> top) || magic != "P3" || top != 255 || width * height == 0)
        return false;
    pixels.assign(static_cast<std::size_t>(width) * height, 0);
    for (u32& p : pixels)
    {
        u32 r = 0, g = 0, b = 0;
        if (!(in >> r >> g >> b) || r > 255 || g > 255 || b > 255)
            return false;
        p = (r << 16) | (g << 8) | b;
    }
    return true;
}

// Compares the picture with the golden file `name`.ppm.
inline ::testing::AssertionResult Matches(const std::string& name, const std::vector<u32>& pixels, u32 width,
                                          u32 height)
{
    const std::string path = std::string(HALCYTE_GOLDEN_DIR) + "/" + name + ".ppm";
    const char* update = std::getenv("HALCYTE_UPDATE_GOLDEN");
    if (update && std::string(update) == "1")
    {
        std::ofstream(path) << ToPpm(pixels, width, height);
        return ::testing::AssertionSuccess() << "rewrote " << path;
    }
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<u32> expected;
    u32 w = 0, h = 0;
    // False for an absent file as well as a malformed one. Pixels read back have a zero top byte,
    // so the compared ones need that too.
    const bool read = file && FromPpm(text.str(), expected, w, h);
    if (read && w == width && h == height && expected == pixels)
        return ::testing::AssertionSuccess();
    std::ofstream(name + "-actual.ppm") << ToPpm(pixels, width, height);
    auto failure = ::testing::AssertionFailure();
    if (!read)
        return failure << "cannot read " << path << "; the picture is in " << name << "-actual.ppm";
    if (w != width || h != height)
        return failure << name << ": " << width << "x" << height << " instead of " << w << "x" << h;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            if (expected[y * width + x] != pixels[y * width + x])
                return failure << name << ": first difference at (" << x << ", " << y << "): " << std::hex
                               << pixels[y * width + x] << " instead of " << expected[y * width + x]
                               << "; the picture is in " << name << "-actual.ppm";
    // Reached when the pictures agree over width x height but the vectors differ in length.
    return failure;
}
} // namespace golden

#pragma once
// BMP files for tests and fuzz seeds: a 14-byte file header, a 40-byte
// information header (BI_RGB), the colour table for 8 bits or fewer, then the
// rows, padded to 4 bytes, bottom-up unless `topDown`.
#include "host/Types.h"

#include <functional>
#include <vector>

// `pixel` (x, y from the top) gives a palette index at 1 to 8 bits, else the
// value stored (0xRRGGBB at 24 and 32 bits, the raw word at 16). `palette`
// holds 0xRRGGBB entries.
inline std::vector<u8> MakeBitmapFile(u32 w, u32 h, u16 bits, const std::vector<u32>& palette,
                                      const std::function<u32(u32, u32)>& pixel, bool topDown = false)
{
    const u32 stride = ((w * bits + 31) / 32) * 4;
    const std::size_t table = bits <= 8 ? palette.size() * 4 : 0;
    const std::size_t offset = 54 + table;
    std::vector<u8> b(offset + std::size_t(stride) * h, 0);
    auto put = [&](std::size_t at, u32 v, int n) {
        for (int i = 0; i < n; ++i)
            b[at + std::size_t(i)] = static_cast<u8>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<u32>(b.size()), 4);
    put(10, static_cast<u32>(offset), 4);
    put(14, 40, 4);
    put(18, w, 4);
    put(22, topDown ? static_cast<u32>(-static_cast<i32>(h)) : h, 4);
    put(26, 1, 2);
    put(28, bits, 2);
    put(46, bits <= 8 ? static_cast<u32>(palette.size()) : 0, 4);
    for (std::size_t i = 0; bits <= 8 && i < palette.size(); ++i)
        put(54 + 4 * i, palette[i], 3); // B, G, R
    for (u32 y = 0; y < h; ++y)
    {
        const std::size_t row = offset + std::size_t(stride) * (topDown ? y : h - 1 - y);
        for (u32 x = 0; x < w; ++x)
        {
            const u32 v = pixel(x, y);
            if (bits <= 8)
            {
                const u32 bit = x * bits;
                b[row + bit / 8] |= static_cast<u8>((v & ((1u << bits) - 1)) << (8 - bits - bit % 8));
            }
            else
                put(row + std::size_t(x) * (bits / 8), v, bits / 8);
        }
    }
    return b;
}

#include "media/pixels/BlendImages.h"

#include <cstddef>

namespace
{
// One channel: d + (s - d) x f / 256, rounded down.
inline i32 BlendChannel(i32 s, i32 d, i32 f)
{
    return d + (((s - d) * f) >> 8);
}

// Blends the channels of one packed pixel described by (shift, mask) pairs.
template <typename Pixel, std::size_t N>
inline Pixel BlendPacked(Pixel s, Pixel d, i32 f, const u32 (&shifts)[N], const u32 (&masks)[N], Pixel keep)
{
    u32 out = static_cast<u32>(d) & keep;
    for (std::size_t c = 0; c < N; ++c)
    {
        const i32 sc = static_cast<i32>((static_cast<u32>(s) >> shifts[c]) & masks[c]);
        const i32 dc = static_cast<i32>((static_cast<u32>(d) >> shifts[c]) & masks[c]);
        out |= (static_cast<u32>(BlendChannel(sc, dc, f)) & masks[c]) << shifts[c];
    }
    return static_cast<Pixel>(out);
}

template <typename Pixel, std::size_t N>
void BlendRows(const Pixel* source, Pixel* destination, u32 factor, u32 width, u32 height, i32 pitch,
               const u32 (&shifts)[N], const u32 (&masks)[N], Pixel keep)
{
    if (!source || !destination)
        return;
    const i32 f = static_cast<i32>(factor > 255 ? 255 : factor);
    for (u32 y = 0; y < height; ++y)
    {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * pitch;
        const Pixel* s = source + row;
        Pixel* d = destination + row;
        for (u32 x = 0; x < width; ++x)
            d[x] = BlendPacked(s[x], d[x], f, shifts, masks, keep);
    }
}

constexpr u32 k555Shifts[] = {10, 5, 0};
constexpr u32 k555Masks[] = {0x1F, 0x1F, 0x1F};
constexpr u32 k565Shifts[] = {11, 5, 0};
constexpr u32 k565Masks[] = {0x1F, 0x3F, 0x1F};
constexpr u32 k32Shifts[] = {24, 16, 8, 0};
constexpr u32 k32Masks[] = {0xFF, 0xFF, 0xFF, 0xFF};
} // namespace

void BlendImages555MMX(const u16* source, u16* destination, u32 factor, u32 width, u32 height, i32 pitch)
{
    BlendRows<u16>(source, destination, factor, width, height, pitch, k555Shifts, k555Masks, 0x8000);
}

void BlendImages565MMX(const u16* source, u16* destination, u32 factor, u32 width, u32 height, i32 pitch)
{
    BlendRows<u16>(source, destination, factor, width, height, pitch, k565Shifts, k565Masks, 0);
}

void BlendImages32MMX(const u32* source, u32* destination, u32 factor, u32 width, u32 height, i32 pitch)
{
    BlendRows<u32>(source, destination, factor, width, height, pitch, k32Shifts, k32Masks, 0u);
}

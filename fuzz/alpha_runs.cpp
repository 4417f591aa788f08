// The checked alpha-mask overlay on any run stream: small pictures at both
// depths over backgrounds with guard pixels around every row and below the
// last one. Whatever the runs, the overlay writes only inside the picture's
// rows and never reads past the stream or the picture.
#include "SeedCheck.h"
#include "media/pixels/AlphaOverlay.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr u32 kGuard = 3;       // pixels past each background row
constexpr u32 kGuardRows = 2;   // rows past the last one
constexpr u8 kPoison = 0xC3;

template <typename Pixel, typename Overlay>
void Run(const u8* runs, std::size_t runBytes, u32 w, u32 h, Overlay overlay)
{
    const u32 pitch = w + kGuard;
    std::vector<Pixel> src(std::size_t(w) * h);
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = Pixel(i * 2654435761u);
    std::vector<Pixel> dst(std::size_t(pitch) * (h + kGuardRows));
    std::memset(dst.data(), kPoison, dst.size() * sizeof(Pixel));
    // The stream in a buffer of exactly its size.
    std::vector<u8> stream(runs, runs + runBytes);
    if (overlay(src.data(), dst.data(), stream.data(), stream.size(), w, h, pitch))
        FuzzInputRead();
    for (u32 y = 0; y < h + kGuardRows; ++y)
        for (u32 x = 0; x < pitch; ++x)
            if (y >= h || x >= w)
            {
                Pixel p = dst[std::size_t(y) * pitch + x], poison;
                std::memset(&poison, kPoison, sizeof poison);
                if (p != poison)
                    std::abort();
            }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const u32 w = 1 + data[0] % 48;
    const u32 h = 1 + data[1] % 12;
    const u8 mode = data[2];
    // The tables as a 5-6-5 or 5-5-5 player builds them, or left as they are.
    if (mode & 2)
        FillAlphaBlendTables(mode & 4 ? 16 : 15);
    if (mode & 1)
        Run<u32>(data + 3, size - 3, w, h, BlendAlphaRuns32Checked);
    else
        Run<u16>(data + 3, size - 3, w, h, BlendAlphaRuns16Checked);
    return 0;
}

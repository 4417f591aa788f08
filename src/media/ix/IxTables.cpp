// The IX codec's fixed tables: zig-zag order, the JPEG example quantisation
// tables, the transform's scale factors and the copy offsets.
#include "media/ix/Ix.h"

// Maps a zig-zag position to 8 * row + column: position 2 gives 8, which is row 1, column 0. Each
// index occurs once, so no two positions share a coefficient.
const std::array<u8, 64> kIxZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Stored row by row, unlike the table DecodeBlock takes, which is in zig-zag order: entry 2 here
// is row 0, column 2, but zig-zag position 2 is row 1, column 0.
const std::array<u16, 64> kIxStandardLuminance = {
    16, 11, 10, 16, 24,  40,  51,  61,  //
    12, 12, 14, 19, 26,  58,  60,  55,  //
    14, 13, 16, 24, 40,  57,  69,  56,  //
    14, 17, 22, 29, 51,  87,  80,  62,  //
    18, 22, 37, 56, 68,  109, 103, 77,  //
    24, 35, 55, 64, 81,  104, 113, 92,  //
    49, 64, 78, 87, 103, 121, 120, 101, //
    72, 92, 95, 98, 112, 100, 103, 99,
};

const std::array<u16, 64> kIxStandardChrominance = {
    17, 18, 24, 47, 99, 99, 99, 99, //
    18, 21, 26, 66, 99, 99, 99, 99, //
    24, 26, 56, 99, 99, 99, 99, 99, //
    47, 66, 99, 99, 99, 99, 99, 99, //
    99, 99, 99, 99, 99, 99, 99, 99, //
    99, 99, 99, 99, 99, 99, 99, 99, //
    99, 99, 99, 99, 99, 99, 99, 99, //
    99, 99, 99, 99, 99, 99, 99, 99,
};

// With 16384 as 1.0, each entry is a row factor times a column factor: 22725 * 22725 / 16384 is
// about 31521, at row 1, column 1. Transform1D does not apply these factors itself.
const std::array<u16, 64> kIxAan = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  //
    22725, 31521, 29692, 26722, 22725, 17855, 12299, 6270,  //
    21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  //
    19266, 26722, 25172, 22654, 19266, 15137, 10426, 5315,  //
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  //
    12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,  //
    8867,  12299, 11585, 10426, 8867,  6967,  4799,  2446,  //
    4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247,
};

namespace
{
// The spiral, walked once: rings from the outside in, filled from the last
// index down.
struct Spiral
{
    std::array<IxOffset, kIxSpiralSize> at{};
    Spiral()
    {
        int index = kIxSpiralSize - 1;
        int dx = 32, dy = 32;
        // The 32 rings write 4 * (63 + 61 + ... + 1) = 4096 entries, so kIxSpiralSize has to be
        // 4096 for the walk to end at index 0. Each ring returns to its starting corner before
        // moving one step inward; the last leaves (0, 0) at index 1 and (1, 0) at index 0.
        for (int ring = 63; ring > 0; ring -= 2)
        {
            static constexpr int kStep[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
            for (const auto& step : kStep)
                for (int n = 0; n < ring; ++n)
                {
                    at[index--] = {dx, dy};
                    dx += step[0];
                    dy += step[1];
                }
            --dx;
            --dy;
        }
    }
};
} // namespace

IxOffset IxSpiralOffset(int index)
{
    static const Spiral spiral;
    // The mask wraps any index into the table, so -1 reads the last entry, (32, 32).
    return spiral.at[unsigned(index) & (kIxSpiralSize - 1)];
}

IxOffset IxPreviousWindowOffset(int index)
{
    index &= kIxWindowSize - 1;
    // Rows of 64, counted down from (31, 31): index 65 gives (30, 30).
    return {31 - (index & 63), 31 - (index >> 6)};
}

IxOffset IxBuildingWindowOffset(int index)
{
    index &= kIxWindowSize - 1;
    // Rows of 128, counted down from (63, 6): index 130 gives (61, 5).
    return {63 - (index & 127), 6 - (index >> 7)};
}

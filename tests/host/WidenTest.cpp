// 16-bit frames widened for the display: the row routine (sixteen or eight
// pixels at a time) gives each pixel's value at every length and alignment.
#include "host/Widen.h"

#include <gtest/gtest.h>

#include <vector>

TEST(WidenTest, ChannelsRepeatTheirTopBitsBelow)
{
    struct Case
    {
        u16 pixel;
        bool green6;
        u32 widened;
    };
    // 0x0821 holds 1 in each 5-6-5 field, so red and blue become 1 << 3 = 8, while green, with six
    // bits, becomes 1 << 2 = 4. In 5-5-5 the top bit is ignored: 0x8000 is black.
    const Case cases[] = {
        {0xFFFF, true, 0xFFFFFF},  {0x0000, true, 0x000000},  {0xF800, true, 0xFF0000},
        {0x07E0, true, 0x00FF00},  {0x001F, true, 0x0000FF},  {0x0821, true, 0x080408},
        {0x7FFF, false, 0xFFFFFF}, {0x8000, false, 0x000000}, {0x7C00, false, 0xFF0000},
        {0x03E0, false, 0x00FF00}, {0x0421, false, 0x080808}, {0xFFFF, false, 0xFFFFFF},
    };
    for (const Case& c : cases)
    {
        u32 row = 0;
        WidenRgb16Row(&c.pixel, &row, 1, c.green6);
        EXPECT_EQ(row, c.widened) << std::hex << c.pixel << (c.green6 ? " 565" : " 555");
        EXPECT_EQ(WidenRgb16(c.pixel, c.green6), c.widened);
    }
}

class WidenRowsTest : public ::testing::TestWithParam<bool>
{
protected:
    // The switch outlives the test object, so the run with false must put it back for later tests.
    void TearDown() override { SetWidenAvx2(true); }
};

TEST_P(WidenRowsTest, GiveEveryPixelItsValueAtAnyLengthAndOffset)
{
    SetWidenAvx2(GetParam());
    // The furthest read is offset 3 plus 65536 + 13 pixels, which is exactly this size.
    std::vector<u16> all(65536 + 16);
    // 40503 is odd, so multiplying modulo 65536 gives 65536 consecutive indices distinct values.
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = u16(i * 40503u); // every value, in a scattered order
    for (bool green6 : {true, false})
        for (u32 offset : {0u, 1u, 3u})
            for (u32 count : {65536u, 65536u + 7u, 65536u + 13u, 5u, 0u})
            {
                // One guard word on each side shows a write outside the row. With count 0 the two
                // guards are adjacent and neither may change.
                std::vector<u32> row(count + 2, 0xDEADBEEF);
                WidenRgb16Row(all.data() + offset, row.data() + 1, count, green6);
                for (u32 x = 0; x < count; ++x)
                    ASSERT_EQ(row[x + 1], WidenRgb16(all[offset + x], green6)) << x << " of " << count;
                EXPECT_EQ(row.front(), 0xDEADBEEF);
                EXPECT_EQ(row.back(), 0xDEADBEEF);
            }
}

INSTANTIATE_TEST_SUITE_P(Avx2AndNot, WidenRowsTest, ::testing::Bool());

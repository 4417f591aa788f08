// The 4:2:0 to 32-bit converter against its written arithmetic, at sizes
// that end inside and outside its sixteen-pixel steps, odd ones included, with
// padded rows whose gaps must stay as they were.
#include "media/pixels/Yuv420.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
struct SizeCase
{
    const char* name;
    int width, height;
};

class Yuv420Test : public ::testing::TestWithParam<SizeCase>
{
};

u8 Clamp(int v)
{
    return u8(std::clamp(v, 0, 255));
}

TEST_P(Yuv420Test, EveryPixelByTheWrittenArithmetic)
{
    const SizeCase& c = GetParam();
    // Each stride is wider than its row, and the chroma width rounds up. At width 17 the strides
    // are 22 for luma and 12 for 9 chroma samples, and the 68 output bytes of a row are followed
    // by a 12-byte gap.
    const int yStride = c.width + 5, uvStride = (c.width + 1) / 2 + 3, outStride = c.width * 4 + 12;
    const int chromaRows = (c.height + 1) / 2;
    // Seeded from the size alone, so a failing size sees the same bytes on each run.
    std::mt19937 random(u32(c.width * 131 + c.height));
    std::vector<u8> y(std::size_t(yStride) * c.height), u(std::size_t(uvStride) * chromaRows), v(u.size());
    for (auto* plane : {&y, &u, &v})
        for (u8& b : *plane)
            b = u8(random());
    std::vector<u8> out(std::size_t(outStride) * c.height, 0x5A);
    ConvertYuv420ToBgra(y.data(), yStride, u.data(), v.data(), uvStride, out.data(), outStride, c.width,
                        c.height);
    // x runs three pixels past the picture, the 12 bytes of the gap, so picture and gap are
    // checked in one pass.
    for (int r = 0; r < c.height; ++r)
        for (int x = 0; x < outStride / 4; ++x)
        {
            const u8* p = &out[std::size_t(r) * outStride + std::size_t(x) * 4];
            if (x >= c.width)
            {
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(p[k], 0x5A) << "gap at " << x << "," << r;
                continue;
            }
            // Fixed point with 6 fraction bits, in signed int: y = 255 with neutral chroma gives
            // 74 * 239 >> 6 = 276, clamped to 255, and y = 0 gives -19, clamped to 0.
            const int luma = 74 * (y[std::size_t(r) * yStride + x] - 16);
            // Two by two pixels share one chroma sample; column 16 of a 17-wide picture has the
            // ninth sample to itself.
            const int cu = u[std::size_t(r / 2) * uvStride + x / 2] - 128;
            const int cv = v[std::size_t(r / 2) * uvStride + x / 2] - 128;
            const u8 want[4] = {Clamp((luma + 129 * cu) >> 6), Clamp((luma - 25 * cu - 52 * cv) >> 6),
                                Clamp((luma + 102 * cv) >> 6), 0};
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(p[k], want[k]) << "byte " << k << " at " << x << "," << r;
        }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Yuv420Test,
                         ::testing::Values(SizeCase{"OnePixel", 1, 1}, SizeCase{"SevenByThree", 7, 3},
                                           SizeCase{"BelowOneStep", 15, 2}, SizeCase{"OneStep", 16, 2},
                                           SizeCase{"StepAndOne", 17, 5}, SizeCase{"TwoStepsOneRow", 32, 1},
                                           SizeCase{"OddWide", 33, 4}, SizeCase{"FullRows", 640, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Yuv420, NothingForAnEmptyPictureOrAMissingPlane)
{
    // An 8 x 2 picture at stride 32 covers all 64 output bytes, and a converted pixel ends in a 0
    // byte, so no pixel written by the last call could pass for the fill.
    u8 planes[64] = {};
    u8 out[64];
    std::fill(std::begin(out), std::end(out), u8(0x5A));
    ConvertYuv420ToBgra(planes, 8, planes, planes, 4, out, 32, 0, 2);
    ConvertYuv420ToBgra(planes, 8, planes, planes, 4, out, 32, 8, 0);
    ConvertYuv420ToBgra(planes, 8, nullptr, planes, 4, out, 32, 8, 2);
    for (u8 b : out)
        EXPECT_EQ(b, 0x5A);
}
} // namespace

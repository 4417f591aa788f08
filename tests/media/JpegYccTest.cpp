// The JPEG planes drawn by the engine's converter against the library's own
// pixels of the same stream, byte for byte: sizes that end inside and
// outside the sixteen-pixel steps and the 16-row blocks (odd ones, the
// narrowest the converter takes), smooth and noisy pictures, qualities from
// coarse to exact, both byte orders and both pixel sizes, in both the SSE2
// and the AVX2 forms.
#include "host/Jpeg.h"
#include "media/pixels/JpegYcc.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
// Reads one JPEG stream through the ijl calls both as three planes and as finished pixels, and
// requires ConvertJpegYcc420 to make those same pixels from the planes. Picture draws the image,
// HostEncodeJpeg packs it, and Stream prepares the properties for either read. The planes are read
// once and serve all combinations of byte order, instruction set and pixel size; the library's
// pixels are read again for each byte order. JpegYccUseAvx2 changes a setting that outlasts the
// call, so the loop puts the old one back. The second test covers what the plane read turns down.
struct JpegYccCase
{
    const char* name;
    u32 width, height;
    int quality;
    bool noisy;
};

class JpegYccTest : public ::testing::TestWithParam<JpegYccCase>
{
};

// Makes tightly packed rows of three bytes a pixel. The smooth form is two ramps and a third
// channel that wraps: x + y = 85 gives 255 and 86 gives 2, so even this picture has hard edges.
std::vector<u8> Picture(const JpegYccCase& c)
{
    // Seeded by the size, so a case draws the same noise on each run.
    std::mt19937 random(c.width * 977 + c.height);
    std::vector<u8> bgr(std::size_t(c.width) * c.height * 3);
    for (u32 y = 0; y < c.height; ++y)
        for (u32 x = 0; x < c.width; ++x)
        {
            u8* p = &bgr[(std::size_t(y) * c.width + x) * 3];
            if (c.noisy)
                p[0] = u8(random()), p[1] = u8(random()), p[2] = u8(random());
            else
                p[0] = u8(x * 255 / c.width), p[1] = u8(y * 255 / c.height), p[2] = u8((x + y) * 3);
        }
    return bgr;
}

// The result points into jpeg and does not copy it, so the vector must outlive the reads. The
// width and height are what the caller expects; a stream of another size is refused by the plane
// read.
IjlCoreProperties Stream(const std::vector<u8>& jpeg, u32 width, u32 height)
{
    IjlCoreProperties p{};
    ijlInit(&p);
    p.jpegBytes = jpeg.data();
    p.jpegSize = u32(jpeg.size());
    p.dibWidth = width;
    p.dibHeight = height;
    return p;
}

TEST_P(JpegYccTest, ThePlanesGiveTheLibrarysPixels)
{
    const JpegYccCase& c = GetParam();
    std::vector<u8> jpeg;
    ASSERT_TRUE(HostEncodeJpeg(Picture(c).data(), c.width, c.height, 3, c.width * 3, c.quality, jpeg));

    std::vector<u8> planes[3];
    IjlCoreProperties p = Stream(jpeg, c.width, c.height);
    for (int k = 0; k < 3; ++k)
    {
        // Stride and row count come from the helpers for each plane k, since the colour planes
        // differ in size from the luma plane.
        planes[k].assign(std::size_t(JpegPlaneStride(c.width, k)) * JpegPlaneRows(c.height, k), 0);
        p.planeBytes[k] = planes[k].data();
        p.planeStride[k] = JpegPlaneStride(c.width, k);
    }
    ASSERT_EQ(ijlRead(&p, kIjlReadPlanesFromBuffer), kIjlOk);
    // The converter has a least width, so a case must pass this check before anything is drawn.
    ASSERT_TRUE(JpegYccDrawable(c.width, c.height));

    for (const bool rgb : {false, true})
    {
        std::vector<u8> library(std::size_t(c.width) * c.height * 3);
        IjlCoreProperties q = Stream(jpeg, c.width, c.height);
        q.dibBytes = library.data();
        q.dibChannels = 3;
        q.dibColor = rgb ? kIjlColorRgb : kIjlColorBgr;
        ASSERT_EQ(ijlRead(&q, kIjlReadImageFromBuffer), kIjlOk);
        for (const bool avx2 : {false, true})
        {
            const bool was = JpegYccUseAvx2(avx2);
            for (const u32 bytes : {3u, 4u})
            {
                // Rows padded by 8 bytes whose contents must stay; the last
                // row left out of the first call stays too.
                const std::size_t stride = std::size_t(c.width) * bytes + 8;
                std::vector<u8> ours(stride * c.height, 0x5A);
                // Asks for all rows but the last while still giving the full height. For the
                // picture of one row that means zero rows, and the buffer must stay wholly
                // untouched.
                ConvertJpegYcc420(planes[0].data(), p.planeStride[0], planes[1].data(), planes[2].data(),
                                  p.planeStride[1], c.width, c.height, c.height - 1, ours.data(),
                                  std::ptrdiff_t(stride), bytes, rgb);
                // Starts at the first byte of the last row, its padding included.
                for (std::size_t i = stride * (c.height - 1); i < ours.size(); ++i)
                    ASSERT_EQ(ours[i], 0x5A) << "past the rows asked for, byte " << i;
                // The same buffer again with all rows, so the rows drawn before are drawn over.
                ConvertJpegYcc420(planes[0].data(), p.planeStride[0], planes[1].data(), planes[2].data(),
                                  p.planeStride[1], c.width, c.height, c.height, ours.data(), std::ptrdiff_t(stride),
                                  bytes, rgb);
                for (u32 y = 0; y < c.height; ++y)
                {
                    for (u32 x = 0; x < c.width; ++x)
                    {
                        const u8* mine = &ours[y * stride + std::size_t(x) * bytes];
                        const u8* theirs = &library[(std::size_t(y) * c.width + x) * 3];
                        // Both sides are in the order rgb chose, so the bytes compare without
                        // swapping.
                        for (u32 k = 0; k < 3; ++k)
                        {
                            ASSERT_EQ(mine[k], theirs[k]) << "pixel " << x << "," << y << " byte " << k << " avx2 "
                                                          << avx2 << " bytes " << bytes << " rgb " << rgb;
                        }
                        if (bytes == 4)
                        {
                            // The library's pixels have no fourth byte to compare with; the
                            // converter must fill it with 0xFF.
                            ASSERT_EQ(mine[3], 0xFF) << x << "," << y;
                        }
                    }
                    for (std::size_t i = std::size_t(c.width) * bytes; i < stride; ++i)
                        ASSERT_EQ(ours[y * stride + i], 0x5A) << "the gap of row " << y;
                }
            }
            // Restores the setting found before this pass, so the choice does not leak into other
            // tests.
            JpegYccUseAvx2(was);
        }
    }
    ijlFree(&p);
}

// Widths on and off the step of 16: 640 is 40 steps, 33 is two and 1 pixel, 47 is two and 15.
// Heights do the same for the blocks of 16 rows: 480 is 30 blocks, 17 is one and 1 row, 31 is one
// and 15.
INSTANTIATE_TEST_SUITE_P(
    Sizes, JpegYccTest,
    ::testing::Values(JpegYccCase{"Video640x480", 640, 480, 85, false}, JpegYccCase{"Noisy640x480", 640, 480, 85, true},
                      JpegYccCase{"Narrowest5x5", 5, 5, 75, true}, JpegYccCase{"OneRow6x1", 6, 1, 75, true},
                      JpegYccCase{"Odd7x3", 7, 3, 30, true}, JpegYccCase{"Odd33x31", 33, 31, 100, true},
                      JpegYccCase{"Odd101x77", 101, 77, 50, false}, JpegYccCase{"Wide255x3", 255, 3, 95, true},
                      JpegYccCase{"Steps47x17", 47, 17, 100, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What the planes read refuses: another layout (grey, whose callers then
// take the pixel road), a stream of another size, planes too narrow for the
// library's blocks.
TEST(JpegPlanesRead, RefusesWhatItCannotHandOver)
{
    std::vector<u8> grey(64 * 32, 0x80), colour(64 * 32 * 3, 0x40), jpegGrey, jpegColour;
    ASSERT_TRUE(HostEncodeJpeg(grey.data(), 64, 32, 1, 64, 90, jpegGrey));
    ASSERT_TRUE(HostEncodeJpeg(colour.data(), 64, 32, 3, 64 * 3, 90, jpegColour));
    std::vector<u8> planes[3];
    // Only the luma stride is the caller's; the colour planes get their proper ones. The planes
    // live outside the lambda, so the last read's samples can still be looked at afterwards.
    auto read = [&](const std::vector<u8>& jpeg, u32 width, u32 height, u32 lumaStride) {
        IjlCoreProperties p = Stream(jpeg, width, height);
        for (int k = 0; k < 3; ++k)
        {
            p.planeStride[k] = k == 0 ? lumaStride : JpegPlaneStride(width, k);
            planes[k].assign(std::size_t(p.planeStride[k]) * JpegPlaneRows(height, k), 0);
            p.planeBytes[k] = planes[k].data();
        }
        const i32 result = ijlRead(&p, kIjlReadPlanesFromBuffer);
        ijlFree(&p);
        return result;
    };
    EXPECT_EQ(read(jpegGrey, 64, 32, 64), kIjlErrorLayout);
    EXPECT_EQ(read(jpegColour, 32, 32, 64), kIjlErrorSize);
    // Luma rows of 48 bytes cannot hold 64 pixels. The next call differs only in that stride and
    // succeeds, which pins the refusal on it.
    EXPECT_EQ(read(jpegColour, 64, 32, 48), kIjlErrorSize);
    EXPECT_EQ(read(jpegColour, 64, 32, 64), kIjlOk);
    // Looks at the planes of the read just above, so that read has to stay the last. The picture
    // is one flat colour, so the first luma sample and the last, at 64 * 31 + 63 = 2047, must
    // match.
    EXPECT_EQ(planes[0][0], planes[0][64 * 31 + 63]); // one grey level throughout
}
} // namespace

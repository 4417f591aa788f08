/*
 * Checks how CMovie::DrawFrame places a movie's current frame in a target image. A stub movie
 * serves a frame whose pixels encode their own position, so reading the target back shows which
 * source pixel landed where. The cases run from plain 32-bit copies with filled borders, through
 * clipping and bottom-up targets, to dithered 16-bit conversion and draws that must leave the
 * pixels alone. Target images also record their locks, which lets the tests check that a draw
 * releases what it locks.
 */
#include "media/Movie.h"

#include "graphics/ImageTestUtil.h"
#include "graphics/PixelConvert.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// A movie whose current frame is a 32-bit picture of its own, each pixel
// telling its position.
class TestMovie : public CMovie
{
public:
    TestMovie(u32 width, u32 height) : frame(width, height, kPixelFormatA8R8G8B8)
    {
        for (i32 y = 0; y < i32(height); ++y)
            for (i32 x = 0; x < i32(width); ++x)
                frame.Put(x, y, Pixel(x, y));
        // DrawFrame draws nothing while the count is 0, so the stub needs one above it for its
        // frame to show.
        m_FrameCount = 10;
    }
    // x moves green and blue, y moves red: Pixel(1, 2) is 0x00102030 + 0x00060000 + 0x00000105 =
    // 0x00162135. Alpha stays 0, so the 0xFF expected in the targets can only come from the draw.
    static u32 Pixel(i32 x, i32 y) { return 0x00102030u + u32(y) * 0x00030000u + u32(x) * 0x00000105u; }
    CImage* GetImage() override { return hasFrame ? &frame : nullptr; }
    // The player's side of the interface, which these draws do not reach.
    void SoundTrack(i32) override {}
    void SetVolume(float) override {}
    void Open(const char*) override {}
    void Close() override {}
    void Play() override {}
    void Pause(bool) override {}
    void Stop() override {}
    void WaitFrame() override {}

    CTestImage frame;
    bool hasFrame = true;
};

// Laid over the target before the draw, so a border pixel that reads 0xFF000000 must have been
// written by it.
constexpr u32 kGuard = 0x77777777;

TEST(MovieDrawFrameTest, CopiesOpaqueIntoA32BitTargetAndFillsTheBorders)
{
    TestMovie movie(6, 4);
    // The pitch of 12 exceeds the width of 10, so a copy that stepped rows by the width would miss
    // its place.
    CTestImage target(10, 8, kPixelFormatA8R8G8B8, 12);
    for (i32 y = 0; y < 8; ++y)
        for (i32 x = 0; x < 10; ++x)
            target.Put(x, y, kGuard);
    // Right and bottom are inclusive: columns 2 to 7 and rows 1 to 4 hold exactly the 6 x 4 frame.
    // The last argument asks for black borders.
    movie.DrawFrame(&target, CRect(2, 1, 7, 4), true);

    for (i32 y = 0; y < 8; ++y)
        for (i32 x = 0; x < 10; ++x)
        {
            const bool inside = x >= 2 && x <= 7 && y >= 1 && y <= 4;
            EXPECT_EQ(target.Get(x, y), inside ? (TestMovie::Pixel(x - 2, y - 1) | 0xFF000000) : 0xFF000000u)
                << x << "," << y;
        }
    EXPECT_TRUE(target.GuardsIntact());
    ASSERT_FALSE(target.unlockFlags.empty());
    EXPECT_NE(target.lockFlags.back() & kImageLockWrite, 0u);
    EXPECT_EQ(target.flags & kImageLockBits, 0u);
}

TEST(MovieDrawFrameTest, DrawsOnlyWhatLiesInsideTheTarget)
{
    // The frame is larger than the room right of and below (5, 6), and a
    // second rectangle starts above and left of the target.
    TestMovie movie(8, 8);
    CTestImage target(9, 9, kPixelFormatA8R8G8B8);
    // Of the 8 x 8 rectangle only columns 5 to 8 and rows 6 to 8 exist in the target, so its last
    // pixel (8, 8) shows frame pixel (3, 2). Without border filling, (4, 6) keeps its 0.
    movie.DrawFrame(&target, CRect(5, 6, 12, 13), false);
    EXPECT_EQ(target.Get(8, 8), TestMovie::Pixel(3, 2) | 0xFF000000);
    EXPECT_EQ(target.Get(5, 6), TestMovie::Pixel(0, 0) | 0xFF000000);
    EXPECT_EQ(target.Get(4, 6), 0u);
    EXPECT_TRUE(target.GuardsIntact());

    CTestImage corner(4, 4, kPixelFormatA8R8G8B8);
    // A negative origin skips the first 3 columns and 2 rows of the frame.
    movie.DrawFrame(&corner, CRect(-3, -2, 4, 5), false);
    EXPECT_EQ(corner.Get(0, 0), TestMovie::Pixel(3, 2) | 0xFF000000);
    EXPECT_EQ(corner.Get(3, 3), TestMovie::Pixel(6, 5) | 0xFF000000);
    EXPECT_TRUE(corner.GuardsIntact());
}

TEST(MovieDrawFrameTest, BottomUpTargetGetsTheFrameUpright)
{
    TestMovie movie(3, 3);
    // The negative pitch stores the rows bottom-up, while Get still counts y from the top.
    CTestImage target(5, 5, kPixelFormatA8R8G8B8, -5);
    movie.DrawFrame(&target, CRect(1, 1, 3, 3), false);
    for (i32 y = 0; y < 3; ++y)
        for (i32 x = 0; x < 3; ++x)
            EXPECT_EQ(target.Get(x + 1, y + 1), TestMovie::Pixel(x, y) | 0xFF000000) << x << "," << y;
    EXPECT_EQ(target.Get(0, 0), 0u);
    EXPECT_TRUE(target.GuardsIntact());
}

struct SixteenBitCase
{
    const char* name;
    u32 format;
    PixelConverter convert;
    i32 pitch;
};

class MovieDrawFrame16Test : public ::testing::TestWithParam<SixteenBitCase>
{
};

// A 16-bit target gets the dithered conversion of the part of the frame
// that fits, as converting that part on its own gives it.
TEST_P(MovieDrawFrame16Test, DithersIntoTheTarget)
{
    const SixteenBitCase& c = GetParam();
    TestMovie movie(7, 6);
    CTestImage target(9, 5, c.format, c.pitch);
    movie.DrawFrame(&target, CRect(3, 1, 9, 6), false);
    // 6 x 4 pixels fit.
    std::vector<u32> part;
    for (i32 y = 0; y < 4; ++y)
        for (i32 x = 0; x < 6; ++x)
            part.push_back(TestMovie::Pixel(x, y));
    std::vector<u16> want(part.size());
    // Converting the clipped part by itself starts the dither pattern at the first drawn pixel,
    // which is where the draw must start it too.
    c.convert(part.data(), want.data(), 6, 4, 6);
    for (i32 y = 0; y < 4; ++y)
        for (i32 x = 0; x < 6; ++x)
            EXPECT_EQ(target.Get(x + 3, y + 1), want[std::size_t(y * 6 + x)]) << x << "," << y;
    EXPECT_EQ(target.Get(2, 1), 0u);
    EXPECT_EQ(target.Get(3, 0), 0u);
    EXPECT_TRUE(target.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MovieDrawFrame16Test,
    ::testing::Values(SixteenBitCase{"R5G6B5", kPixelFormatR5G6B5, ConvertRgb32To565Mmx, 0},
                      SixteenBitCase{"R5G5B5", kPixelFormatR5G5B5, ConvertRgb32To555Mmx, 0},
                      SixteenBitCase{"R5G6B5BottomUp", kPixelFormatR5G6B5, ConvertRgb32To565Mmx, -11}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MovieDrawFrameTest, NothingWithoutAFrameOrForAnotherFormat)
{
    TestMovie movie(4, 4);
    CTestImage target(4, 4, kPixelFormatA8R8G8B8);
    // Both refusals, no image and then a frame count of 0, must come before the target is locked.
    movie.hasFrame = false;
    movie.DrawFrame(&target, CRect(0, 0, 3, 3), true);
    movie.hasFrame = true;
    movie.m_FrameCount = 0;
    movie.DrawFrame(&target, CRect(0, 0, 3, 3), true);
    EXPECT_TRUE(target.lockFlags.empty());
    EXPECT_EQ(target.Get(0, 0), 0u);

    // Eight green bits in three bytes, and four: neither takes a conversion.
    movie.m_FrameCount = 1;
    for (u32 format : {kPixelFormatR8G8B8, kPixelFormatA4R4G4B4})
    {
        CTestImage other(4, 4, format);
        movie.DrawFrame(&other, CRect(0, 0, 3, 3), false);
        EXPECT_EQ(other.Get(0, 0), 0u);
        // The format is refused only after the lock, which must still be released.
        EXPECT_EQ(other.lockFlags.size(), 1u);
        EXPECT_EQ(other.flags & kImageLockBits, 0u);
        EXPECT_TRUE(other.GuardsIntact());
    }
}
} // namespace

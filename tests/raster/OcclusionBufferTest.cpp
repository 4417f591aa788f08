#include "raster/OcclusionBuffer.h"
#include "graphics/ImageTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

namespace
{
u32 Depth(const COcclusionBuffer& b, i32 x, i32 y)
{
    u16 v;
    std::memcpy(&v, b.levelData[0] + (std::size_t(y) * b.levelPitch[0] + x) * 2, 2);
    return v;
}

void SetDepth(COcclusionBuffer& b, i32 x, i32 y, u32 d)
{
    const u16 v = u16(d);
    std::memcpy(b.levelData[0] + (std::size_t(y) * b.levelPitch[0] + x) * 2, &v, 2);
}

u32 Texel(const COcclusionBuffer& b, u32 level, i32 x, i32 y)
{
    u32 v;
    std::memcpy(&v, b.levelData[level] + (std::size_t(y) * b.levelPitch[level] + x) * 4, 4);
    return v;
}
} // namespace

TEST(OcclusionBuffer, LevelTableOfA256Buffer)
{
    COcclusionBuffer b(256);
    EXPECT_EQ(b.size, 256u);
    EXPECT_FLOAT_EQ(b.extentX, 255.0f);
    EXPECT_EQ(b.pyramidImage.levels, 8u); // 8 levels above the depth image
    EXPECT_EQ(b.GetLevelCount(), 9u);
    EXPECT_EQ(b.depthImage.format, CPixelFormat(kPixelFormatZ16));
    EXPECT_EQ(b.pyramidImage.format, CPixelFormat(kPixelFormatA8R8G8B8));
    EXPECT_EQ(b.levelData[0], b.depthImage.data);
    EXPECT_EQ(b.levelData[1], b.pyramidImage.data);
    for (u32 level = 0; level <= 8; ++level)
    {
        EXPECT_EQ(b.levelPitch[level], 256 >> level) << level;
        EXPECT_EQ(b.levelShift[level], 8 - level) << level;
    }
    // Each pyramid level is where the image's own level chain puts it.
    for (u32 level = 1; level <= 8; ++level)
    {
        b.pyramidImage.Lock(level - 1);
        EXPECT_EQ(b.levelData[level], b.pyramidImage.data) << level;
        b.pyramidImage.Unlock();
    }
    EXPECT_EQ(b.depthImage.flags & kImageLockBits, 0u);
    EXPECT_EQ(b.pyramidImage.flags & kImageLockBits, 0u);
}

TEST(OcclusionBuffer, AfterAClearAndABuildEverythingIsVisible)
{
    COcclusionBuffer b(64);
    b.SetScreenScale(640, 480);
    std::fill(b.depthImage.data, b.depthImage.data + 64 * 64 * 2, 0x5A);
    b.Clear();
    for (i32 y = 0; y < 64; ++y)
        for (i32 x = 0; x < 64; ++x)
            ASSERT_EQ(Depth(b, x, y), 0u);
    b.BuildPyramid();
    for (u32 level = 1; level < b.GetLevelCount(); ++level)
        for (i32 y = 0; y < (64 >> level); ++y)
            for (i32 x = 0; x < (64 >> level); ++x)
                ASSERT_EQ(Texel(b, level, x, y), 0xFFFF0000u) << level;
    for (float z : {0.001f, 0.25f, 1.0f})
    {
        EXPECT_TRUE(b.IsVisible(0, 0, 639, 479, z));
        EXPECT_TRUE(b.IsVisible(10, 10, 12, 11, z));
        EXPECT_TRUE(b.IsVisible(300, 200, 400, 300, z));
    }
}

TEST(OcclusionBuffer, AWallAtHalfDepth)
{
    COcclusionBuffer b(32);
    b.SetScreenScale(32, 32);
    for (i32 y = 0; y < 32; ++y)
        for (i32 x = 0; x < 32; ++x)
            SetDepth(b, x, y, 0x7FFF);
    b.BuildPyramid();
    EXPECT_EQ(Texel(b, 5, 0, 0), 0x7FFFu | ((0xFFFFu - 0x7FFF) << 16));
    for (auto [x0, y0, x1, y1] : {std::array<float, 4>{0, 0, 31, 31}, {3, 4, 3, 4}, {5, 5, 20, 9}})
    {
        EXPECT_FALSE(b.IsVisible(x0, y0, x1, y1, 0.5f)) << x0 << "," << y0;
        EXPECT_TRUE(b.IsVisible(x0, y0, x1, y1, 1.0f)) << x0 << "," << y0;
    }
}

TEST(OcclusionBuffer, OnePixelRectangleComparesThatPixel)
{
    COcclusionBuffer b(16);
    b.SetScreenScale(16, 16);
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 16; ++x)
            SetDepth(b, x, y, 0x7000);
    SetDepth(b, 5, 9, 100);
    b.BuildPyramid();
    EXPECT_TRUE(b.IsVisible(5.2f, 9.7f, 5.9f, 9.1f + 0.5f, 0.01f)); // 0.01 × 32768 = 327 >= 100
    EXPECT_FALSE(b.IsVisible(4.0f, 9.0f, 4.5f, 9.5f, 0.01f));
    EXPECT_FALSE(b.IsVisible(5.0f, 8.0f, 5.5f, 8.5f, 0.01f));
    // Clamped to the buffer: a negative left and a right beyond the screen.
    EXPECT_TRUE(b.IsVisible(-40.0f, 9.0f, 100.0f, 9.0f, 0.01f));
    EXPECT_FALSE(b.IsVisible(-40.0f, 6.0f, 100.0f, 6.0f, 0.01f));
    // A wider rectangle is judged by the 2 × 2 blocks over it: row 8 shares
    // its blocks with row 9.
    EXPECT_TRUE(b.IsVisible(-40.0f, 8.0f, 100.0f, 8.0f, 0.01f));
}

// Against a brute-force answer: visible exactly when some depth of the
// 2 × 2-aligned blocks covering the rectangle is at most D (for a rectangle
// of one pixel, that pixel).
TEST(OcclusionBuffer, MatchesTheBlockRuleOnRandomScenes)
{
    std::mt19937 random(7);
    COcclusionBuffer b(64);
    b.SetScreenScale(64, 64);
    for (int scene = 0; scene < 20; ++scene)
    {
        b.Clear();
        // A few rectangles of occluders at random depths.
        for (int k = 0; k < 6; ++k)
        {
            const i32 x0 = i32(random() % 64), y0 = i32(random() % 64);
            const i32 x1 = std::min<i32>(63, x0 + i32(random() % 40)),
                      y1 = std::min<i32>(63, y0 + i32(random() % 40));
            const u32 d = random() % 0x8000;
            for (i32 y = y0; y <= y1; ++y)
                for (i32 x = x0; x <= x1; ++x)
                    SetDepth(b, x, y, std::max(Depth(b, x, y), d));
        }
        b.BuildPyramid();
        for (int t = 0; t < 200; ++t)
        {
            const i32 x0 = i32(random() % 64), y0 = i32(random() % 64);
            const i32 x1 = std::min<i32>(63, x0 + i32(random() % 20)),
                      y1 = std::min<i32>(63, y0 + i32(random() % 20));
            const float z = float(random() % 1000 + 1) / 1000.0f;
            const u32 d = u32(z * 32768.0f);
            bool want = false;
            if (x0 == x1 && y0 == y1)
            {
                want = Depth(b, x0, y0) <= d;
            }
            else
            {
                for (i32 y = y0 & ~1; y <= (y1 | 1); ++y)
                    for (i32 x = x0 & ~1; x <= (x1 | 1); ++x)
                        want = want || Depth(b, x, y) <= d;
            }
            ASSERT_EQ(
                b.IsVisible(float(x0) + 0.25f, float(y0) + 0.25f, float(x1) + 0.75f, float(y1) + 0.75f, z),
                want)
                << "scene " << scene << " rect " << x0 << "," << y0 << "-" << x1 << "," << y1 << " d " << d;
        }
    }
}

TEST(OcclusionBuffer, PyramidLevelsKeepNearestAndFarthest)
{
    COcclusionBuffer b(16);
    b.Clear();
    SetDepth(b, 0, 0, 10);
    SetDepth(b, 1, 0, 20);
    SetDepth(b, 0, 1, 30);
    SetDepth(b, 1, 1, 40);
    SetDepth(b, 2, 2, 50);
    b.BuildPyramid();
    EXPECT_EQ(Texel(b, 1, 0, 0), 40u | ((0xFFFFu - 10) << 16));
    EXPECT_EQ(Texel(b, 1, 1, 1), 50u | (0xFFFFu << 16)); // three zeros in the block
    EXPECT_EQ(Texel(b, 2, 0, 0), 50u | (0xFFFFu << 16));
    EXPECT_EQ(Texel(b, 4, 0, 0), 50u | (0xFFFFu << 16));
}

TEST(OcclusionBuffer, BadSizesLeaveAnEmptyBufferThatHidesNothing)
{
    for (u32 size : {0u, 100u, 65536u})
    {
        COcclusionBuffer b(size);
        EXPECT_EQ(b.size, 0u);
        EXPECT_EQ(b.GetLevelCount(), 0u);
        b.SetScreenScale(640, 480);
        b.Clear();
        b.BuildPyramid();
        EXPECT_TRUE(b.IsVisible(0, 0, 10, 10, 0.5f));
    }
    COcclusionBuffer one(1);
    one.SetScreenScale(1, 1);
    one.Clear();
    one.BuildPyramid();
    EXPECT_TRUE(one.IsVisible(0, 0, 0.5f, 0.5f, 0.5f));
}

TEST(OcclusionBuffer, AnInsideOutRectangleMayBeVisible)
{
    COcclusionBuffer b(16);
    b.SetScreenScale(16, 16);
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 16; ++x)
            SetDepth(b, x, y, 0x7FFF);
    b.BuildPyramid();
    EXPECT_TRUE(b.IsVisible(40.0f, 0, 50.0f, 3.0f, 0.1f)); // wholly right of the screen
    EXPECT_TRUE(b.IsVisible(8.0f, 0, 2.0f, 3.0f, 0.1f));
}

namespace
{
void PutFloat(CTestImage& image, i32 x, i32 y, float f)
{
    u32 v;
    std::memcpy(&v, &f, 4);
    image.Put(x, y, v);
}
} // namespace

TEST(OcclusionBuffer, ReduceTakesTheFarthestOfEachBlock)
{
    CTestImage floats(8, 4, kPixelFormatD32);
    for (i32 y = 0; y < 4; ++y)
        for (i32 x = 0; x < 8; ++x)
            PutFloat(floats, x, y, 0.9f);
    PutFloat(floats, 1, 0, 0.25f);
    PutFloat(floats, 0, 1, 0.5f);
    CTestImage dst(2, 2, kPixelFormatZ16);
    ReduceDepthBuffer(&dst, &floats);
    EXPECT_EQ(dst.Get(0, 0), 8192u);
    EXPECT_EQ(dst.Get(1, 0), u32(0.9f * 32768.0f));
    EXPECT_EQ(dst.lockFlags.size(), 1u);
    EXPECT_EQ(floats.lockFlags[0], kImageLockRead);

    CTestImage ints(512, 512, kPixelFormatZ32), z16(128, 128, kPixelFormatZ16);
    for (i32 y = 0; y < 512; ++y)
        for (i32 x = 0; x < 512; ++x)
            ints.Put(x, y, 0xA0000000u + u32(y * 512 + x));
    ints.Put(5, 6, 0x90001234);
    ReduceDepthBuffer(&z16, &ints);
    EXPECT_EQ(z16.Get(1, 1), 0x9000u);
    EXPECT_EQ(z16.Get(0, 0), 0xA000u);
    EXPECT_EQ(z16.Get(127, 127), 0xA003u); // 0xA0000000 + 508 × 512 + 508

    CTestImage d16(4, 4, kPixelFormatD16), untouched(2, 2, kPixelFormatZ16, 0, 0x77);
    ReduceDepthBuffer(&untouched, &d16);
    EXPECT_EQ(untouched.Get(0, 0), 0x7777u);
    CTestImage small(1, 1, kPixelFormatD32);
    ReduceDepthBuffer(&untouched, &small); // smaller than the destination
    EXPECT_EQ(untouched.Get(1, 1), 0x7777u);
}

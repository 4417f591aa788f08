/*
 * Checks an occlusion test over a square depth buffer, in which a larger depth is nearer and 0 is
 * farthest. Level 0 holds 16-bit depths; a texel of the levels above packs the largest depth of
 * its block in the low half and 0xFFFF minus the smallest in the high half. A caller sets the
 * viewport, clears, writes depths, builds the pyramid and then asks whether a rectangle at a depth
 * may be visible. The parameterised tests go through the dispatchers under a forced feature word,
 * while some plain tests call the variants directly and compare them. ReduceDepth, which shrinks a
 * depth image into a 16-bit one, is covered too.
 */
#include "raster/OcclusionBuffer.h"
#include "ForcedFeatures.h"
#include "graphics/ImageTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <random>

namespace
{
// Reads level 0 directly, without a lock. The pitch counts pixels, hence the factor 2 after the
// whole offset; memcpy avoids reading a u16 through a byte pointer.
u32 Depth(const COcclusionBuffer& b, i32 x, i32 y)
{
    u16 v;
    std::memcpy(&v, b.levelData[0] + (std::size_t(y) * b.levelPitch[0] + x) * 2, 2);
    return v;
}

// Changes level 0 alone: the pyramid keeps its old values until BuildDepthPyramid runs again, so
// tests write all depths first.
void SetDepth(COcclusionBuffer& b, i32 x, i32 y, u32 d)
{
    const u16 v = u16(d);
    std::memcpy(b.levelData[0] + (std::size_t(y) * b.levelPitch[0] + x) * 2, &v, 2);
}

// For levels from 1 upwards, whose texels take 4 bytes; level 0 has 2-byte entries and is read
// with Depth.
u32 Texel(const COcclusionBuffer& b, u32 level, i32 x, i32 y)
{
    u32 v;
    std::memcpy(&v, b.levelData[level] + (std::size_t(y) * b.levelPitch[level] + x) * 4, 4);
    return v;
}

// Every operation through its dispatcher under one forced feature word.
class OcclusionUnderFeatures : public testing::TestWithParam<FeatureWordCase>
{
protected:
    // As a member it is built before the test body and destroyed after it, so the dispatches in
    // the body run under this case's word.
    CForcedFeatures forced{GetParam().word};
};
} // namespace

TEST(OcclusionBuffer, LevelTableOfA256Buffer)
{
    COcclusionBuffer b(256);
    EXPECT_EQ(b.size, 256u);
    EXPECT_FLOAT_EQ(b.extentX, 255.0f);
    EXPECT_EQ(b.pyramidImage.levels, 8u); // 8 levels above the depth image
    // Sides 256, 128, ... 2, 1 make nine levels, the depth image included.
    EXPECT_EQ(b.GetLevelCount(), 9u);
    EXPECT_EQ(b.depthImage.format, CPixelFormat(kPixelFormatZ16));
    EXPECT_EQ(b.pyramidImage.format, CPixelFormat(kPixelFormatA8R8G8B8));
    EXPECT_EQ(b.levelData[0], b.depthImage.data);
    EXPECT_EQ(b.levelData[1], b.pyramidImage.data);
    for (u32 level = 0; level <= 8; ++level)
    {
        EXPECT_EQ(b.levelPitch[level], 256 >> level) << level;
        // The shift is the base-2 logarithm of the level's side: level 3 is 32 wide and has shift
        // 5.
        EXPECT_EQ(b.levelShift[level], 8 - level) << level;
    }
    // Each pyramid level is where the image's own level chain puts it.
    for (u32 level = 1; level <= 8; ++level)
    {
        // The depth image is level 0 of the table, so the pyramid image's own numbering runs one
        // behind.
        b.pyramidImage.Lock(level - 1);
        EXPECT_EQ(b.levelData[level], b.pyramidImage.data) << level;
        b.pyramidImage.Unlock();
    }
    EXPECT_EQ(b.depthImage.flags & kImageLockBits, 0u);
    EXPECT_EQ(b.pyramidImage.flags & kImageLockBits, 0u);
}

TEST_P(OcclusionUnderFeatures, AfterAClearAndABuildEverythingIsVisible)
{
    COcclusionBuffer b(64);
    b.SetViewportSize(640, 480);
    // Junk first, so that the zeros found below must come from the clear and not from fresh
    // memory.
    std::fill(b.depthImage.data, b.depthImage.data + 64 * 64 * 2, 0x5A);
    b.ClearDepth();
    for (i32 y = 0; y < 64; ++y)
        for (i32 x = 0; x < 64; ++x)
            ASSERT_EQ(Depth(b, x, y), 0u);
    b.BuildDepthPyramid();
    // With all depths 0, the largest is 0 and the complement of the smallest is 0xFFFF, giving
    // 0xFFFF0000 up to the top.
    for (u32 level = 1; level < b.GetLevelCount(); ++level)
        for (i32 y = 0; y < (64 >> level); ++y)
            for (i32 x = 0; x < (64 >> level); ++x)
                ASSERT_EQ(Texel(b, level, x, y), 0xFFFF0000u) << level;
    // Even 0.001 becomes 0.001 × 32768 = 32, which is not behind a depth of 0. The rectangles are
    // in viewport pixels, not in cells of the 64 × 64 buffer.
    for (float z : {0.001f, 0.25f, 1.0f})
    {
        EXPECT_TRUE(b.DispatchByCpuFeature(0, 0, 639, 479, z));
        EXPECT_TRUE(b.DispatchByCpuFeature(10, 10, 12, 11, z));
        EXPECT_TRUE(b.DispatchByCpuFeature(300, 200, 400, 300, z));
    }
}

TEST_P(OcclusionUnderFeatures, AWallAtHalfDepth)
{
    for (u32 n : {16u, 32u, 128u})
    {
        COcclusionBuffer b(n);
        // A viewport as large as the buffer makes one rectangle unit one depth cell, so the
        // expected cells can be read off the coordinates.
        b.SetViewportSize(n, n);
        for (i32 y = 0; y < i32(n); ++y)
            for (i32 x = 0; x < i32(n); ++x)
                SetDepth(b, x, y, 0x7FFF);
        b.BuildDepthPyramid();
        // Nearest and farthest are both 0x7FFF, so the top texel is 0x80007FFF.
        EXPECT_EQ(Texel(b, b.GetLevelCount() - 1, 0, 0), 0x7FFFu | ((0xFFFFu - 0x7FFF) << 16));
        const float last = float(n) - 1.0f;
        // The whole buffer, a single pixel, and a rectangle whose edges do not fall on block
        // boundaries.
        for (auto [x0, y0, x1, y1] : {std::array<float, 4>{0, 0, last, last}, {3, 4, 3, 4}, {5, 5, 12, 9}})
        {
            // D = 16384 lies behind the wall, D = 32768 in front of it.
            EXPECT_FALSE(b.DispatchByCpuFeature(x0, y0, x1, y1, 0.5f)) << n << ": " << x0 << "," << y0;
            EXPECT_TRUE(b.DispatchByCpuFeature(x0, y0, x1, y1, 1.0f)) << n << ": " << x0 << "," << y0;
        }
    }
}

TEST_P(OcclusionUnderFeatures, OnePixelRectangleComparesThatPixel)
{
    COcclusionBuffer b(16);
    b.SetViewportSize(16, 16);
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 16; ++x)
            SetDepth(b, x, y, 0x7000);
    // The one opening in the wall: D is 327 below, which passes 100 but not 0x7000 = 28672.
    SetDepth(b, 5, 9, 100);
    b.BuildDepthPyramid();
    // Coordinates are cut to whole pixels before they are compared. The top of 9.7 exceeds the
    // bottom of 9.6, yet both give row 9, so the rectangle is not inside out.
    EXPECT_TRUE(b.DispatchByCpuFeature(5.2f, 9.7f, 5.9f, 9.1f + 0.5f, 0.01f)); // 0.01 × 32768 = 327 >= 100
    // Pixels (4, 9) and (5, 8) share a 2 × 2 block with the opening. They stay hidden because a
    // one-pixel rectangle looks at its own depth and not at the block.
    EXPECT_FALSE(b.DispatchByCpuFeature(4.0f, 9.0f, 4.5f, 9.5f, 0.01f));
    EXPECT_FALSE(b.DispatchByCpuFeature(5.0f, 8.0f, 5.5f, 8.5f, 0.01f));
    // Clamped to the buffer: a negative left and a right beyond the screen.
    EXPECT_TRUE(b.DispatchByCpuFeature(-40.0f, 9.0f, 100.0f, 9.0f, 0.01f));
    // Row 6 is paired with row 7, so its blocks do not reach the opening in row 9.
    EXPECT_FALSE(b.DispatchByCpuFeature(-40.0f, 6.0f, 100.0f, 6.0f, 0.01f));
    // A wider rectangle is judged by the 2 × 2 blocks over it: row 8 shares
    // its blocks with row 9.
    EXPECT_TRUE(b.DispatchByCpuFeature(-40.0f, 8.0f, 100.0f, 8.0f, 0.01f));
}

// Against a brute-force answer: visible exactly when some depth of the
// 2 × 2-aligned blocks covering the rectangle is at most D (for a rectangle
// of one pixel, that pixel).
TEST_P(OcclusionUnderFeatures, MatchesTheBlockRuleOnRandomScenes)
{
    // A fixed seed repeats the same scenes on every run, so a reported failure can be reproduced.
    std::mt19937 random(7);
    for (u32 n : {16u, 64u, 128u})
    {
        COcclusionBuffer b(n);
        b.SetViewportSize(n, n);
        // The sides are powers of two, so masking with n - 1 gives a coordinate from 0 to n - 1.
        const u32 mask = n - 1;
        for (int scene = 0; scene < 20; ++scene)
        {
            b.ClearDepth();
            // A few rectangles of occluders at random depths.
            for (int k = 0; k < 6; ++k)
            {
                const i32 x0 = i32((random() & mask)), y0 = i32((random() & mask));
                const i32 x1 = std::min<i32>(i32(mask), x0 + i32(random() % 40)),
                          y1 = std::min<i32>(i32(mask), y0 + i32(random() % 40));
                const u32 d = random() % 0x8000;
                // Overlapping occluders keep the larger, nearer depth, as drawing them with a
                // depth test would.
                for (i32 y = y0; y <= y1; ++y)
                    for (i32 x = x0; x <= x1; ++x)
                        SetDepth(b, x, y, std::max(Depth(b, x, y), d));
            }
            b.BuildDepthPyramid();
            for (int t = 0; t < 200; ++t)
            {
                const i32 x0 = i32((random() & mask)), y0 = i32((random() & mask));
                const i32 x1 = std::min<i32>(i32(mask), x0 + i32(random() % 20)),
                          y1 = std::min<i32>(i32(mask), y0 + i32(random() % 20));
                const float z = float(random() % 1000 + 1) / 1000.0f;
                // D runs from 32 (z = 0.001) to 32768 (z = 1), the latter above any depth drawn
                // here.
                const u32 d = u32(z * 32768.0f);
                bool want = false;
                if (x0 == x1 && y0 == y1)
                {
                    want = Depth(b, x0, y0) <= d;
                }
                else
                {
                    // Clearing the low bit of the start and setting that of the end widens the
                    // range to whole blocks: 3 to 6 becomes 2 to 7. The side is even, so the end
                    // stays inside the buffer.
                    for (i32 y = y0 & ~1; y <= (y1 | 1); ++y)
                        for (i32 x = x0 & ~1; x <= (x1 | 1); ++x)
                            want = want || Depth(b, x, y) <= d;
                }
                // The quarter offsets keep both corners inside their pixels after truncation, and
                // keep a one-pixel rectangle from having zero size.
                ASSERT_EQ(b.DispatchByCpuFeature(float(x0) + 0.25f, float(y0) + 0.25f, float(x1) + 0.75f,
                                                 float(y1) + 0.75f, z),
                          want)
                    << "size " << n << " scene " << scene << " rect " << x0 << "," << y0 << "-" << x1 << ","
                    << y1 << " d " << d;
            }
        }
    }
}

TEST_P(OcclusionUnderFeatures, PyramidLevelsKeepNearestAndFarthest)
{
    COcclusionBuffer b(16);
    b.ClearDepth();
    SetDepth(b, 0, 0, 10);
    SetDepth(b, 1, 0, 20);
    SetDepth(b, 0, 1, 30);
    SetDepth(b, 1, 1, 40);
    SetDepth(b, 2, 2, 50);
    b.BuildDepthPyramid();
    // Largest 40, smallest 10: the high half is 0xFFFF - 10 = 0xFFF5.
    EXPECT_EQ(Texel(b, 1, 0, 0), 40u | ((0xFFFFu - 10) << 16));
    EXPECT_EQ(Texel(b, 1, 1, 1), 50u | (0xFFFFu << 16)); // three zeros in the block
    // This texel covers pixels 0 to 3 both ways, so it takes its largest from the 50 at (2, 2) and
    // its smallest from the untouched zeros.
    EXPECT_EQ(Texel(b, 2, 0, 0), 50u | (0xFFFFu << 16));
    EXPECT_EQ(Texel(b, 4, 0, 0), 50u | (0xFFFFu << 16));
}

TEST_P(OcclusionUnderFeatures, BadSizesLeaveAnEmptyBufferThatHidesNothing)
{
    // No side at all, a side that is not a power of two, and a power of two that is too large.
    for (u32 size : {0u, 100u, 65536u})
    {
        COcclusionBuffer b(size);
        EXPECT_EQ(b.size, 0u);
        EXPECT_EQ(b.GetLevelCount(), 0u);
        // The calls must be harmless without storage, and the answer must be visible: hiding
        // something wrongly would make it vanish, while drawing too much only costs time.
        b.SetViewportSize(640, 480);
        b.ClearDepth();
        b.BuildDepthPyramid();
        EXPECT_TRUE(b.DispatchByCpuFeature(0, 0, 10, 10, 0.5f));
    }
    // The smallest side, with a single depth to compare: after the clear it is 0, and D = 16384
    // passes it.
    COcclusionBuffer one(1);
    one.SetViewportSize(1, 1);
    one.ClearDepth();
    one.BuildDepthPyramid();
    EXPECT_TRUE(one.DispatchByCpuFeature(0, 0, 0.5f, 0.5f, 0.5f));
}

TEST_P(OcclusionUnderFeatures, AnInsideOutRectangleMayBeVisible)
{
    COcclusionBuffer b(16);
    b.SetViewportSize(16, 16);
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 16; ++x)
            SetDepth(b, x, y, 0x7FFF);
    // The wall covers every pixel and D is 0.1 × 32768 = 3276, far behind it. A proper rectangle
    // would be hidden, so each true below comes from the rectangle or the depth being unusable.
    b.BuildDepthPyramid();
    EXPECT_TRUE(b.DispatchByCpuFeature(40.0f, 0, 50.0f, 3.0f, 0.1f)); // wholly right of the screen
    EXPECT_TRUE(b.DispatchByCpuFeature(8.0f, 0, 2.0f, 3.0f, 0.1f));
    EXPECT_TRUE(b.DispatchByCpuFeature(-9.0f, -9.0f, -1.0f, -1.0f, 0.1f)); // above and left of it
    // NaN anywhere tells nothing about the occluders.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so a check such as left > right would not catch it by
    // itself. NaN is tried in the edges and in the depth.
    EXPECT_TRUE(b.DispatchByCpuFeature(nan, 0, 8.0f, 8.0f, 0.1f));
    EXPECT_TRUE(b.DispatchByCpuFeature(0, 0, nan, 8.0f, 0.1f));
    EXPECT_TRUE(b.DispatchByCpuFeature(0, nan, 8.0f, nan, 0.1f));
    EXPECT_TRUE(b.DispatchByCpuFeature(0, 0, 8.0f, 8.0f, nan));
    // A huge or infinite left or top is clamped to the buffer; a right or
    // bottom beyond the 32-bit range converts to 0x80000000 and turns the
    // rectangle inside out, which answers visible.
    const float inf = std::numeric_limits<float>::infinity();
    // The left and top clamp to 0, 15.5 is cut to 15, and 1e9 still fits in 32 bits and clamps to
    // the last row. That is the whole wall, hence hidden.
    EXPECT_FALSE(b.DispatchByCpuFeature(-inf, -1e30f, 15.5f, 1e9f, 0.1f));
    EXPECT_TRUE(b.DispatchByCpuFeature(0, 0, inf, 8.0f, 0.1f));
    EXPECT_TRUE(b.DispatchByCpuFeature(0, 0, 8.0f, 1e30f, 0.1f));
}

namespace
{
// Put takes an integer pixel, so the bits of the float are copied, not its value converted.
void PutFloat(CTestImage& image, i32 x, i32 y, float f)
{
    u32 v;
    std::memcpy(&v, &f, 4);
    image.Put(x, y, v);
}
} // namespace

TEST_P(OcclusionUnderFeatures, ReduceOfFloatsTakesTheFarthestOfEachBlock)
{
    // Reducing 8 × 4 to 2 × 2 makes blocks 4 wide and 2 high: the two sides may shrink by
    // different factors.
    CTestImage floats(8, 4, kPixelFormatD32);
    for (i32 y = 0; y < 4; ++y)
        for (i32 x = 0; x < 8; ++x)
            PutFloat(floats, x, y, 0.9f);
    PutFloat(floats, 1, 0, 0.25f);
    PutFloat(floats, 0, 1, 0.5f);
    CTestImage dst(2, 2, kPixelFormatZ16);
    ReduceDepth(&dst, &floats);
    // Block (0, 0) holds 0.25, 0.5 and 0.9; the smallest is the farthest, and 0.25 × 32768 = 8192.
    EXPECT_EQ(dst.Get(0, 0), 8192u);
    EXPECT_EQ(dst.Get(1, 0), u32(0.9f * 32768.0f));
    EXPECT_EQ(dst.lockFlags.size(), 1u);
    EXPECT_EQ(dst.lockFlags[0], kImageLockWrite);
    EXPECT_EQ(floats.lockFlags[0], kImageLockRead);
    EXPECT_TRUE(dst.GuardsIntact());

    // An image the caller holds locked stays locked.
    CTestImage held(2, 2, kPixelFormatZ16);
    // Setting the flag by hand marks the image as locked by the caller. ReduceDepth must then
    // neither lock it again, so lockFlags stays empty, nor clear the flag when it is done.
    held.flags |= kImageLockWrite;
    ReduceDepth(&held, &floats);
    EXPECT_TRUE(held.lockFlags.empty());
    EXPECT_EQ(held.flags & kImageLockBits, kImageLockWrite);
}

// The processor reduces saturate each top half to 0x7FFF; the plain one keeps
// it.
TEST_P(OcclusionUnderFeatures, ReduceOfIntegersSaturatesInTheProcessorForms)
{
    // Either feature bit selects a processor form, which decides the value expected for block (0,
    // 2).
    const bool processor = (GetParam().word & (kFeatureMmx | kFeatureMmxExt)) != 0;
    CTestImage ints(512, 512, kPixelFormatZ32), z16(128, 128, kPixelFormatZ16);
    // The offsets reach 512 × 512 - 1 = 0x3FFFF, so the top halves run from 0x2000 to 0x2003.
    for (i32 y = 0; y < 512; ++y)
        for (i32 x = 0; x < 512; ++x)
            ints.Put(x, y, 0x20000000u + u32(y * 512 + x));
    ints.Put(5, 6, 0x90001234);  // the smallest of block (1, 1)
    for (i32 y = 8; y < 12; ++y) // block (0, 2): all above 0x7FFF
        for (i32 x = 0; x < 4; ++x)
            ints.Put(x, y, 0xA0000000u + u32(x));
    for (i32 x = 8; x < 12; ++x)
        ints.Put(x, 0, 0x00010000u); // block (2, 0) holds a 1
    ReduceDepth(&z16, &ints);
    EXPECT_EQ(z16.Get(0, 0), 0x2000u);
    EXPECT_EQ(z16.Get(2, 0), 1u);
    EXPECT_EQ(z16.Get(127, 127), 0x2003u); // 0x20000000 + 508 × 512 + 508
    // Read as signed, 0x90001234 would be negative and win its block; 0x2000 shows that it does
    // not.
    EXPECT_EQ(z16.Get(1, 1), 0x2000u);     // 0x9000 is not the smallest
    EXPECT_EQ(z16.Get(0, 2), processor ? 0x7FFFu : 0xA000u);
    EXPECT_TRUE(z16.GuardsIntact());

    CTestImage single(4, 4, kPixelFormatZ32), one(1, 1, kPixelFormatZ16);
    for (i32 y = 0; y < 4; ++y)
        for (i32 x = 0; x < 4; ++x)
            single.Put(x, y, 0xF0000000u);
    single.Put(2, 3, 0x90001234);
    // A side of 1 is not a multiple of 4: every form takes the plain reduce.
    ReduceDepth(&one, &single);
    // The 0x9000 comes through unsaturated under every feature word, where a processor form would
    // have given 0x7FFF.
    EXPECT_EQ(one.Get(0, 0), 0x9000u);
}

// A processor reduce whose shape is not met hands on to the plain reduce,
// which never reads past the source.
TEST(OcclusionBuffer, ProcessorReducesHandOnShapesTheyDoNotServe)
{
    struct Shape
    {
        u32 srcW, srcH, dstW, dstH;
    };
    // In turn: a 2 to 1 reduction, a 4 to 1 one that is not square, a destination side of 6 that
    // is no multiple of 4, and a source reduced 4 to 1 across but 3 to 1 down.
    for (const Shape& shape :
         {Shape{16, 16, 8, 8}, Shape{32, 16, 8, 4}, Shape{24, 24, 6, 6}, Shape{16, 12, 4, 4}})
    {
        CTestImage src(shape.srcW, shape.srcH, kPixelFormatZ32);
        for (i32 y = 0; y < i32(shape.srcH); ++y)
            for (i32 x = 0; x < i32(shape.srcW); ++x)
                src.Put(x, y, 0x91230000u + u32(x + y));
        for (auto reduce : {ReduceDepthMMX, ReduceDepthMMXExt, ReduceDepthC})
        {
            CTestImage dst(shape.dstW, shape.dstH, kPixelFormatZ16),
                want(shape.dstW, shape.dstH, kPixelFormatZ16);
            ReduceDepthC(&want, &src);
            reduce(&dst, &src);
            for (i32 y = 0; y < i32(shape.dstH); ++y)
                for (i32 x = 0; x < i32(shape.dstW); ++x)
                    ASSERT_EQ(dst.Get(x, y), want.Get(x, y)) << shape.srcW << "x" << shape.srcH;
            EXPECT_TRUE(dst.GuardsIntact());
        }
    }
}

TEST_P(OcclusionUnderFeatures, ReduceLeavesOtherFormatsUnchanged)
{
    // The destination is prefilled with 0x77 bytes, so a pixel still reading 0x7777 was not
    // written.
    CTestImage d16(4, 4, kPixelFormatD16), untouched(2, 2, kPixelFormatZ16, 0, 0x77);
    ReduceDepth(&untouched, &d16);
    EXPECT_EQ(untouched.Get(0, 0), 0x7777u);
    CTestImage small(1, 1, kPixelFormatD32);
    ReduceDepth(&untouched, &small); // smaller than the destination
    EXPECT_EQ(untouched.Get(1, 1), 0x7777u);
    // The size check has to hold for integer sources as well as for floats.
    CTestImage smallInts(1, 1, kPixelFormatZ32);
    ReduceDepth(&untouched, &smallInts);
    EXPECT_EQ(untouched.Get(1, 0), 0x7777u);
}

TEST_P(OcclusionUnderFeatures, AClearWritesOnlyItsImage)
{
    for (u32 n : {16u, 128u})
    {
        COcclusionBuffer b(n);
        std::fill(b.levelData[0], b.levelData[0] + n * n * 2, 0x5A);
        // Marks the first pyramid level, which a clear must leave alone: its texels change at the
        // next build. For n = 128 that is 64 × 64 × 4 = 16384 bytes.
        std::fill(b.levelData[1], b.levelData[1] + (n / 2) * (n / 2) * 4, 0x3C);
        b.ClearDepth();
        for (i32 y = 0; y < i32(n); ++y)
            for (i32 x = 0; x < i32(n); ++x)
                ASSERT_EQ(Depth(b, x, y), 0u) << n;
        for (u32 i = 0; i < (n / 2) * (n / 2) * 4; ++i)
            ASSERT_EQ(b.levelData[1][i], 0x3C) << n << " byte " << i;
        EXPECT_EQ(b.depthImage.flags & kImageLockBits, 0u);
    }
}

// The builds agree for depths 0 to 0x7FFF, and every test gives the plain
// test's answer, wherever the rectangle lies.
TEST(OcclusionBuffer, VariantsAgreeOnDepthsUpTo7FFF)
{
    std::mt19937 random(11);
    for (u32 n : {16u, 128u})
    {
        // The same depths go into three buffers, so that each build works on its own pyramid.
        COcclusionBuffer plain(n), mmx(n), mmxExt(n);
        for (COcclusionBuffer* b : {&plain, &mmx, &mmxExt})
            b->SetViewportSize(640, 480);
        for (int scene = 0; scene < 10; ++scene)
        {
            for (i32 y = 0; y < i32(n); ++y)
                for (i32 x = 0; x < i32(n); ++x)
                {
                    // A quarter of the depths are 0, so many blocks have a farthest depth of 0 and
                    // the complement 0xFFFF, the largest value the high half can hold.
                    const u32 d = (random() % 4 == 0) ? 0 : random() % 0x8000;
                    for (COcclusionBuffer* b : {&plain, &mmx, &mmxExt})
                        SetDepth(*b, x, y, d);
                }
            BuildDepthPyramidC(&plain);
            BuildDepthPyramidMMX(&mmx);
            BuildDepthPyramidMMXExt(&mmxExt);
            for (u32 level = 1; level < plain.GetLevelCount(); ++level)
                for (i32 y = 0; y < i32(n >> level); ++y)
                    for (i32 x = 0; x < i32(n >> level); ++x)
                    {
                        ASSERT_EQ(Texel(mmx, level, x, y), Texel(plain, level, x, y)) << n << " " << level;
                        ASSERT_EQ(Texel(mmxExt, level, x, y), Texel(plain, level, x, y)) << n << " " << level;
                    }
            for (int t = 0; t < 300; ++t)
            {
                // The cast to i32 comes before the subtraction: random() is unsigned, and a small
                // value minus 80 would wrap round. Left edges from -80 to 719 put some rectangles
                // partly or wholly off the 640 × 480 screen.
                const float x0 = float(i32(random() % 800) - 80), y0 = float(i32(random() % 600) - 60);
                const float x1 = x0 + float(random() % 300), y1 = y0 + float(random() % 200);
                const float d = float(random() % 1000 + 1) / 1000.0f;
                // All four tests read the pyramid of the plain build, so a difference here lies in
                // the test and not in the build.
                const bool want = TestDepthPyramidC(&plain, x0, y0, x1, y1, d);
                ASSERT_EQ(TestDepthPyramidCMOV(&plain, x0, y0, x1, y1, d), want) << x0 << "," << y0;
                ASSERT_EQ(TestDepthPyramid3DNow(&plain, x0, y0, x1, y1, d), want) << x0 << "," << y0;
                ASSERT_EQ(TestDepthPyramidSSE(&plain, x0, y0, x1, y1, d), want) << x0 << "," << y0;
            }
        }
    }
}

// Above 0x7FFF the processor builds order depths as signed numbers: 0x9000
// counts as farther than 0.
TEST(OcclusionBuffer, ProcessorBuildsOrderDepthsAbove7FFFAsSigned)
{
    COcclusionBuffer plain(16), processor(16);
    for (COcclusionBuffer* b : {&plain, &processor})
    {
        std::fill(b->levelData[0], b->levelData[0] + 16 * 16 * 2, 0);
        SetDepth(*b, 0, 0, 0x9000);
        SetDepth(*b, 2, 0, 0x9000);
        SetDepth(*b, 3, 0, 0x100);
    }
    BuildDepthPyramidC(&plain);
    BuildDepthPyramidMMXExt(&processor);
    EXPECT_EQ(Texel(plain, 1, 0, 0), 0x9000u | (0xFFFFu << 16));
    // As a signed 16-bit number 0x9000 is -28672. The block's zeros therefore become its largest
    // value, and 0x9000 its smallest, with the complement 0x6FFF.
    EXPECT_EQ(Texel(processor, 1, 0, 0), 0u | ((0xFFFFu - 0x9000) << 16));
    EXPECT_EQ(Texel(plain, 1, 1, 0), 0x9000u | (0xFFFFu << 16));
    // The block holds 0x9000, 0x100 and two zeros: signed, 0x100 is the largest and 0x9000 the
    // smallest.
    EXPECT_EQ(Texel(processor, 1, 1, 0), 0x100u | ((0xFFFFu - 0x9000) << 16));
    EXPECT_EQ(Texel(plain, 4, 0, 0), 0x9000u | (0xFFFFu << 16));
    // The complement 0xFFFF (a farthest depth of 0) is -1 to a signed maximum.
    EXPECT_EQ(Texel(processor, 4, 0, 0), 0x100u | ((0xFFFFu - 0x9000) << 16));
}

// Runs each parameterised test once per feature word, with the word's name in the test name so
// that a failure shows which path it took.
INSTANTIATE_TEST_SUITE_P(Words, OcclusionUnderFeatures, testing::ValuesIn(kFeatureWordCases),
                         [](const auto& info) { return FeatureWordName(info.param); });

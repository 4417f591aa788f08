/*
 * Checks how a region records changed pixels as one 64-bit mask per row plus pixel bounds, and how
 * those masks then drive the saving and restoring of six face images. A region is sized by Create,
 * marked by rectangles or polygons, and cleared by Reset for the next frame. SaveBackground packs
 * the marked blocks of all faces into the table's buffer, and RestoreBackground walks the same
 * masks to put them back, so the marks must stay the same between the two calls. The last test
 * covers the camera that is turned to one face at a time.
 */
#include "panorama/DirtyRegion.h"

#include "graphics/ImageTestUtil.h"
#include "panorama/WarpItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Column c of a row is bit 63 - c, so the leftmost block is the top bit. The one is widened before
// the shift because bits above 31 would not fit an int.
constexpr u64 Bit(int b)
{
    return u64(1) << b;
}

// ------------------------------------------------------------ creation

struct CreateCase
{
    const char* name;
    u32 width;
    u32 rows;
    u32 blockWidth;
};

class DirtyRegionCreateTest : public ::testing::TestWithParam<CreateCase>
{
};

TEST_P(DirtyRegionCreateTest, SizesMasksAndBlocks)
{
    const CreateCase& c = GetParam();
    CDirtyRegion region;
    region.AddRect(CRect(0, 0, 10, 10)); // before Create: nothing to mark
    EXPECT_FALSE(region.m_Dirty);
    region.Create(c.width, c.rows);
    // The block width is the smallest power of two that fits the row into 64 columns, and at least
    // 1: 1000 pixels need 15.6 per column and get 16, while 32 pixels get 1 and use only half the
    // columns.
    EXPECT_EQ(region.m_BlockWidth, c.blockWidth);
    EXPECT_EQ(region.m_LastX, i32(c.width) - 1);
    EXPECT_EQ(region.m_RowMasks, std::vector<u64>(c.rows, 0));
    // Empty bounds are inside out, with top and left at the largest value and bottom and right at
    // the smallest, so the first mark replaces all four without a special case.
    EXPECT_EQ(region.m_Top, 0x7FFFFFFF);
    EXPECT_EQ(region.m_Bottom, i32(0x80000000));
    EXPECT_EQ(region.m_Right, i32(0x80000000));
    EXPECT_EQ(region.m_Left, 0x7FFFFFFF);
    EXPECT_FALSE(region.m_Dirty);
    // The last pixel of a row always lies in one of the 64 columns.
    EXPECT_LT(u32(region.m_LastX) / region.m_BlockWidth, 64u);
}

INSTANTIATE_TEST_SUITE_P(Widths, DirtyRegionCreateTest,
                         ::testing::Values(CreateCase{"Face1024", 1024, 1024, 16},
                                           CreateCase{"Width1000RoundsUp", 1000, 8, 16},
                                           CreateCase{"NarrowerThanTheColumns", 32, 4, 1},
                                           CreateCase{"OnePixel", 1, 1, 1},
                                           // 1039 / 64 is 16 whole blocks, which would leave pixels
                                           // 1024 to 1038 in a 65th column.
                                           CreateCase{"RemainderPastAPowerOfTwo", 1039, 2, 32},
                                           CreateCase{"Width2048", 2048, 1, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ rectangles

TEST(DirtyRegionMaskTest, ShiftRules)
{
    EXPECT_EQ(CDirtyRegion::ColumnMask(0, 63), ~u64(0));
    EXPECT_EQ(CDirtyRegion::ColumnMask(0, 0), Bit(63));
    EXPECT_EQ(CDirtyRegion::ColumnMask(63, 63), Bit(0));
    // A mask starts from the top bit, spreads it down by last - first, then moves the result down
    // by first. Here the spread is 0 and the move is 2, which leaves bit 61.
    EXPECT_EQ(CDirtyRegion::ColumnMask(2, 2), Bit(61));
    // A spread of 3 gives bits 63 to 60, and the move by 60 brings them to bits 3 to 0.
    EXPECT_EQ(CDirtyRegion::ColumnMask(60, 63), Bit(3) | Bit(2) | Bit(1) | Bit(0));
    // Spreads of 64 or more fill every bit before the logical shift; a
    // logical shift of 64 or more leaves nothing.
    EXPECT_EQ(CDirtyRegion::ColumnMask(1, 70), ~u64(0) >> 1);
    // C++ leaves a 64-bit shift by 64 undefined, so this result has to come from the function's
    // own handling of large counts.
    EXPECT_EQ(CDirtyRegion::ColumnMask(64, 64), 0u);
}

struct RectCase
{
    const char* name;
    // Right and bottom are inclusive: one pixel has left equal to right and top equal to bottom.
    CRect rect;
    u64 mask;     // of each marked row
    // Bounds stay in pixels and are not widened to whole blocks, unlike the mask.
    CRect bounds; // the clipped rectangle the bounds widen by
};

class DirtyRegionRectTest : public ::testing::TestWithParam<RectCase>
{
};

// A 1024 x 16 region: 16-pixel blocks.
TEST_P(DirtyRegionRectTest, MarksItsRowsAndWidensTheBounds)
{
    const RectCase& c = GetParam();
    CDirtyRegion region;
    region.Create(1024, 16);
    region.AddRect(c.rect);
    EXPECT_TRUE(region.m_Dirty);
    // Rows outside the rectangle are checked too, so a mark that spills over by one row fails.
    for (i32 y = 0; y < 16; ++y)
        EXPECT_EQ(region.m_RowMasks[std::size_t(y)], y >= c.bounds.top && y <= c.bounds.bottom ? c.mask : 0)
            << "row " << y;
    EXPECT_EQ(region.m_Top, c.bounds.top);
    EXPECT_EQ(region.m_Bottom, c.bounds.bottom);
    EXPECT_EQ(region.m_Right, c.bounds.right);
    EXPECT_EQ(region.m_Left, c.bounds.left);
}

// Columns follow from dividing by 16: pixels 40 to 47 all give 2, which is bit 61, while 15 and 16
// give 0 and 1 and so need two bits. For the right-hand clip, 1000 / 16 = 62 and 1023 / 16 = 63,
// hence bits 1 and 0.
INSTANTIATE_TEST_SUITE_P(
    Rects, DirtyRegionRectTest,
    ::testing::Values(RectCase{"WholeRow", CRect(0, 3, 1023, 3), ~u64(0), CRect(0, 3, 1023, 3)},
                      RectCase{"Pixels40To47AreColumn2", CRect(40, 0, 47, 15), Bit(61), CRect(40, 0, 47, 15)},
                      RectCase{"FirstBlock", CRect(0, 5, 15, 6), Bit(63), CRect(0, 5, 15, 6)},
                      RectCase{"LastBlock", CRect(1008, 5, 1023, 6), Bit(0), CRect(1008, 5, 1023, 6)},
                      RectCase{"StraddlesTwoBlocks", CRect(15, 2, 16, 4), Bit(63) | Bit(62),
                               CRect(15, 2, 16, 4)},
                      RectCase{"OnePixel", CRect(17, 9, 17, 9), Bit(62), CRect(17, 9, 17, 9)},
                      RectCase{"ClippedLeftAndTop", CRect(-50, -4, 5, 1), Bit(63), CRect(0, 0, 5, 1)},
                      RectCase{"ClippedRightAndBottom", CRect(1000, 14, 5000, 99), Bit(1) | Bit(0),
                               CRect(1000, 14, 1023, 15)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DirtyRegionTest, RectanglesOutsideTheRegionMarkNothing)
{
    CDirtyRegion region;
    region.Create(64, 8);
    // The first four lie just past one side each, such as x = 64 where the last pixel is 63. The
    // last two are reversed, with right before left or bottom before top, and count as empty
    // rather than being swapped.
    for (const CRect& r : {CRect(64, 0, 100, 7), CRect(-9, 0, -1, 7), CRect(0, 8, 63, 9),
                           CRect(0, -5, 63, -1), CRect(10, 0, 5, 7), CRect(0, 6, 63, 2)})
        region.AddRect(r);
    EXPECT_FALSE(region.m_Dirty);
    EXPECT_EQ(region.m_RowMasks, std::vector<u64>(8, 0));
    EXPECT_EQ(region.m_Top, CDirtyRegion::kNoneTop);
}

TEST(DirtyRegionTest, RectanglesAddUpAndResetClearsThem)
{
    CDirtyRegion region;
    region.Create(1024, 32);
    region.AddRect(CRect(0, 4, 31, 10));  // columns 0, 1
    region.AddRect(CRect(16, 8, 47, 20)); // columns 1, 2, overlapping
    EXPECT_EQ(region.m_RowMasks[4], Bit(63) | Bit(62));
    // Row 9 lies in both rectangles, so its mask is the union of columns 0 and 1 with columns 1
    // and 2. Rows 4 and 20 each lie in only one, and row 20 also shows that the bottom row is
    // included.
    EXPECT_EQ(region.m_RowMasks[9], Bit(63) | Bit(62) | Bit(61));
    EXPECT_EQ(region.m_RowMasks[20], Bit(62) | Bit(61));
    EXPECT_EQ(region.m_RowMasks[21], 0u);
    EXPECT_EQ(CRect(region.m_Left, region.m_Top, region.m_Right, region.m_Bottom), CRect(0, 4, 47, 20));

    // Reset keeps the size from Create: the 32 row masks remain, only zeroed, and the region can
    // be marked again at once.
    region.Reset();
    EXPECT_FALSE(region.m_Dirty);
    EXPECT_EQ(region.m_RowMasks, std::vector<u64>(32, 0));
    EXPECT_EQ(region.m_Top, CDirtyRegion::kNoneTop);
    EXPECT_EQ(region.m_Bottom, CDirtyRegion::kNoneBottom);
    EXPECT_EQ(region.m_Right, CDirtyRegion::kNoneRight);
    EXPECT_EQ(region.m_Left, CDirtyRegion::kNoneLeft);
    // Bounds left over from before the reset would show here as a left of 0 or a bottom of 20.
    region.AddRect(CRect(40, 1, 47, 1));
    EXPECT_EQ(CRect(region.m_Left, region.m_Top, region.m_Right, region.m_Bottom), CRect(40, 1, 47, 1));
}

// ------------------------------------------------------------ polygons

// On a 64 x 64 region every block is one pixel, so a mask reads as the span.
u64 Span(int from, int to)
{
    return CDirtyRegion::ColumnMask(u32(from), u32(to));
}

bool Marked(const CDirtyRegion& region, int x, int y)
{
    // Works for any block width: at 128 pixels wide a block has 2 pixels, so x = 7 is in column 3,
    // bit 60. x and y must lie inside the region, or the index or the shift goes out of range.
    return region.m_RowMasks[std::size_t(y)] & Bit(63 - x / int(region.m_BlockWidth));
}

TEST(DirtyRegionPolygonTest, TriangleMarksTheSpanOfEachRow)
{
    CDirtyRegion region;
    region.Create(64, 64);
    const POINT triangle[3] = {{10, 0}, {20, 10}, {0, 10}};
    region.AddConvexPolygon(triangle, 3);
    EXPECT_TRUE(region.m_Dirty);
    EXPECT_EQ(region.m_RowMasks[0], Span(10, 10));
    // Both sloping edges move one pixel per row, so five rows below the tip at x = 10 the span has
    // grown to 5 on the left and 15 on the right.
    EXPECT_EQ(region.m_RowMasks[5], Span(5, 15));
    EXPECT_EQ(region.m_RowMasks[10], Span(0, 20)); // the horizontal edge, both ends
    EXPECT_EQ(region.m_RowMasks[11], 0u);
    EXPECT_EQ(CRect(region.m_Left, region.m_Top, region.m_Right, region.m_Bottom), CRect(0, 0, 20, 10));
}

TEST(DirtyRegionPolygonTest, ClippedToTheFaceOrIgnoredOutsideIt)
{
    CDirtyRegion region;
    region.Create(64, 64);
    const POINT big[3] = {{-10, -10}, {100, -10}, {-10, 100}};
    region.AddConvexPolygon(big, 3);
    EXPECT_EQ(region.m_RowMasks[0], ~u64(0));
    // The long edge runs along x + y = 90, so it crosses row 63 at x = 27. On row 0 it would reach
    // x = 90, which is cut to the last column.
    EXPECT_EQ(region.m_RowMasks[63], Span(0, 27));
    EXPECT_EQ(CRect(region.m_Left, region.m_Top, region.m_Right, region.m_Bottom), CRect(0, 0, 63, 63));

    // Each triangle lies wholly beyond one side of the face. A null point list and a count of zero
    // must be ignored in the same way, leaving the region clean.
    CDirtyRegion outside;
    outside.Create(64, 64);
    const POINT right[3] = {{64, 0}, {90, 0}, {70, 20}};
    const POINT below[3] = {{0, 64}, {9, 70}, {0, 70}};
    const POINT above[3] = {{0, -9}, {9, -1}, {0, -1}};
    outside.AddConvexPolygon(right, 3);
    outside.AddConvexPolygon(below, 3);
    outside.AddPolygon(above, 3);
    outside.AddPolygon(nullptr, 3);
    outside.AddConvexPolygon(right, 0);
    EXPECT_FALSE(outside.m_Dirty);
    EXPECT_EQ(outside.m_RowMasks, std::vector<u64>(64, 0));
}

// Even-odd test on pixel coordinates, for the coverage checks.
bool Inside(const std::vector<POINT>& poly, double x, double y)
{
    bool in = false;
    // j trails i by one and starts at the last point, which closes the outline. An edge counts
    // only if its ends lie on different sides of y, which also skips horizontal edges before the
    // division by their zero height.
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        if ((poly[i].y > y) != (poly[j].y > y) &&
            x < poly[j].x + (y - poly[j].y) * double(poly[i].x - poly[j].x) / double(poly[i].y - poly[j].y))
            in = !in;
    return in;
}

TEST(DirtyRegionPolygonTest, PolygonsNotMonotoneInYAreCoveredWhole)
{
    // A U, and a zigzag whose fan from point 0 turns back on itself.
    const std::vector<std::vector<POINT>> shapes = {
        {{0, 0}, {10, 0}, {10, 20}, {20, 20}, {20, 0}, {30, 0}, {30, 30}, {0, 30}},
        {{5, 40}, {20, 5}, {30, 35}, {40, 8}, {55, 50}, {30, 60}, {12, 55}},
    };
    for (const std::vector<POINT>& shape : shapes)
    {
        CDirtyRegion region;
        region.Create(64, 64);
        region.AddPolygon(shape.data(), u32(shape.size()));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                // Sampling at pixel centres keeps y off the corners, which are whole numbers. The
                // check goes one way only: every inside pixel must be marked, but marks outside,
                // such as in the opening of the U, are allowed.
                if (Inside(shape, x + 0.5, y + 0.5))
                {
                    EXPECT_TRUE(Marked(region, x, y)) << x << "," << y;
                }
            }
    }
}

TEST(DirtyRegionPolygonTest, MonotonePolygonKeepsItsNotch)
{
    // A C opening to the right: each row crosses it once, so the rows of
    // the notch are marked only up to its inner edge.
    const POINT c[8] = {{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 20}, {30, 20}, {30, 30}, {0, 30}};
    CDirtyRegion region;
    region.Create(64, 64);
    region.AddPolygon(c, 8);
    EXPECT_EQ(region.m_RowMasks[5], Span(0, 30));
    // Cutting the shape into triangles from point 0 would mark too much here: the one through (10,
    // 20) and (30, 20) reaches x = 22 on row 15. The outline itself has to be followed.
    EXPECT_EQ(region.m_RowMasks[15], Span(0, 10));
    EXPECT_EQ(region.m_RowMasks[25], Span(0, 30));
}

// ------------------------------------------------------------ saving and restoring

u32 Pattern(int face, i32 x, i32 y)
{
    // For example, face 2 at x = 5, y = 1 holds 0x03001005. On a 16-bit face only x and the low
    // four bits of y survive, so there the value tells rows apart only up to 16 of them and says
    // nothing of the face.
    return u32(face + 1) << 24 | u32(y) << 12 | u32(x);
}

// Six small faces of different formats and pitches, each with its own
// region, every pixel holding its face and position.
class DirtyRegionSaveTest : public ::testing::Test
{
protected:
    struct FaceShape
    {
        u32 width, height, format;
        // Counted in pixels, as 70 goes with a row of 64 four-byte pixels. Negative values are
        // used as well, so that saving and restoring also run with a pitch that steps backwards.
        i32 pitch;
    };

    // A region size of 0 means the size of the face itself; other values give all six regions that
    // size, whatever their faces measure.
    void Build(const FaceShape (&shapes)[6], u32 regionWidth = 0, u32 regionRows = 0)
    {
        for (int f = 0; f < 6; ++f)
        {
            const FaceShape& s = shapes[f];
            faces[f] = std::make_unique<CTestImage>(s.width, s.height, s.format, s.pitch);
            table.m_Faces[f] = faces[f].get();
            regions[f].Create(regionWidth ? regionWidth : s.width, regionRows ? regionRows : s.height);
            Paint(f, [f](i32 x, i32 y) { return Pattern(f, x, y); });
        }
    }

    template <typename Value> void Paint(int f, Value value)
    {
        CTestImage& image = *faces[f];
        // A 16-bit face can hold only the low half of a value, so values are cut to that here, and
        // Restored cuts the expected pattern likewise before comparing.
        const u32 keep = image.format.BytesPerPixel() == 4 ? 0xFFFFFFFF : 0xFFFF;
        for (i32 y = 0; y < i32(image.height); ++y)
            for (i32 x = 0; x < i32(image.width); ++x)
                image.Put(x, y, value(x, y) & keep);
    }

    // What a sprite world does: draws over a whole face.
    void Scribble()
    {
        // The top byte of a pattern is 1 to 6 and no face is wide enough for its low half to be
        // 0xEEEE, so a scribbled pixel is never mistaken for a restored one.
        for (int f = 0; f < 6; ++f)
            Paint(f, [](i32, i32) { return 0xEEEEEEEE; });
    }

    bool Restored(int f, i32 x, i32 y) const
    {
        const CTestImage& image = *faces[f];
        const u32 keep = image.format.BytesPerPixel() == 4 ? 0xFFFFFFFF : 0xFFFF;
        return image.Get(x, y) == (Pattern(f, x, y) & keep);
    }

    // Owns the images while the table is handed plain pointers to them. Declared before the table,
    // so the images are destroyed after it.
    std::unique_ptr<CTestImage> faces[6];
    CWarpFaceTable table;
    CDirtyRegion regions[6];
};

TEST_F(DirtyRegionSaveTest, RoundTripPutsBackExactlyTheMarkedBlocks)
{
    const FaceShape shapes[6] = {
        {64, 8, kPixelFormatA8R8G8B8, 0},   {64, 8, kPixelFormatR5G6B5, 0},
        {64, 8, kPixelFormatA8R8G8B8, -64}, {64, 8, kPixelFormatA8R8G8B8, 70},
        {128, 4, kPixelFormatA8R8G8B8, 0},  {64, 8, kPixelFormatR5G6B5, -80},
    };
    Build(shapes);
    regions[0].AddRect(CRect(0, 0, 3, 1));
    regions[1].AddRect(CRect(10, 2, 20, 5));
    regions[2].AddRect(CRect(60, 6, 63, 7));
    regions[2].AddRect(CRect(0, 7, 0, 7));
    regions[3].AddRect(CRect(30, 0, 33, 7));
    regions[4].AddRect(CRect(6, 1, 9, 2)); // 2-pixel blocks: pixels 6 to 9
    // Face 5 stays clean.
    CDirtyRegion::SaveBackground(table, regions);
    Scribble();
    CDirtyRegion::RestoreBackground(table, regions);

    for (int f = 0; f < 6; ++f)
    {
        EXPECT_TRUE(faces[f]->GuardsIntact()) << "face " << f;
        const CDirtyRegion& region = regions[f];
        // An equality, not just a check of the marked pixels: a pixel outside the marked blocks
        // must still hold the scribble, so restoring too much fails as well as restoring too
        // little.
        for (i32 y = 0; y < i32(faces[f]->height); ++y)
            for (i32 x = 0; x < i32(faces[f]->width); ++x)
                EXPECT_EQ(Restored(f, x, y), Marked(region, x, y)) << "face " << f << " at " << x << "," << y;
    }
    // The marks of all faces come to 316 bytes, 88 of them from the 44 two-byte pixels of face 1,
    // so the smallest buffer is enough.
    EXPECT_EQ(table.m_Buffer.size(), 4096u);
}

TEST_F(DirtyRegionSaveTest, StreamRunsFaceByFaceRowByRowFromTheRight)
{
    const FaceShape shapes[6] = {
        {64, 4, kPixelFormatA8R8G8B8, 0}, {64, 4, kPixelFormatA8R8G8B8, 0},
        {64, 4, kPixelFormatA8R8G8B8, 0}, {64, 4, kPixelFormatA8R8G8B8, 0},
        {64, 4, kPixelFormatA8R8G8B8, 0}, {64, 4, kPixelFormatA8R8G8B8, -64},
    };
    Build(shapes);
    regions[0].AddRect(CRect(1, 1, 2, 1));
    regions[0].AddRect(CRect(5, 1, 5, 2));
    regions[0].AddRect(CRect(2, 1, 3, 1)); // overlaps the first: saved once
    regions[5].AddRect(CRect(7, 0, 7, 0));
    // Already at the size this save needs, and filled with a known byte so that the end of the
    // written stream can be seen.
    table.m_Buffer.assign(4096, 0xCD);
    CDirtyRegion::SaveBackground(table, regions);

    // Row 1 of face 0 has columns 1, 2, 3 and 5 marked, which makes two runs. The right-hand run
    // comes first, but the pixels inside a run go from left to right, hence 5 and then 1, 2, 3.
    const std::vector<std::pair<int, std::pair<i32, i32>>> order = {
        {0, {5, 1}}, {0, {1, 1}}, {0, {2, 1}}, {0, {3, 1}}, {0, {5, 2}}, {5, {7, 0}},
    };
    std::size_t at = 0;
    for (const auto& [face, xy] : order)
    {
        u32 saved;
        std::memcpy(&saved, table.m_Buffer.data() + at, 4);
        EXPECT_EQ(saved, Pattern(face, xy.first, xy.second)) << "entry " << at / 4;
        at += 4;
    }
    // Six pixels of four bytes end at offset 24; the byte after them must be untouched, which also
    // shows that the overlapped pixel was not saved twice.
    EXPECT_EQ(table.m_Buffer[at], 0xCD);
}

TEST_F(DirtyRegionSaveTest, RegionWiderThanItsFaceStaysInsideTheFace)
{
    // The faces' regions are built for 1024 x 1024 faces; these faces are
    // 40 x 6, and a 1000-wide face's last column runs 8 pixels past it.
    const FaceShape shapes[6] = {
        {40, 6, kPixelFormatA8R8G8B8, 0}, {40, 6, kPixelFormatR5G6B5, -40},
        {40, 6, kPixelFormatA8R8G8B8, 0}, {1000, 2, kPixelFormatA8R8G8B8, 0},
        {40, 6, kPixelFormatA8R8G8B8, 0}, {40, 6, kPixelFormatA8R8G8B8, 0},
    };
    Build(shapes, 1024, 1024);
    regions[0].AddRect(CRect(0, 0, 1023, 1023));
    // With 16-pixel blocks, 32 to 50 marks columns 2 and 3, pixels 32 to 63, of which this face
    // has only 32 to 39. Rows 4 to 9 likewise end at row 5, so pixel 39 of row 5 is the last one
    // copied and pixel 31 stays scribbled.
    regions[1].AddRect(CRect(32, 4, 50, 9));
    regions[3].AddRect(CRect(990, 1, 999, 1));
    CDirtyRegion::SaveBackground(table, regions);
    Scribble();
    CDirtyRegion::RestoreBackground(table, regions);
    for (int f = 0; f < 6; ++f)
        EXPECT_TRUE(faces[f]->GuardsIntact()) << "face " << f;
    EXPECT_TRUE(Restored(0, 39, 5));
    EXPECT_TRUE(Restored(1, 39, 5));
    EXPECT_FALSE(Restored(1, 31, 5));
    EXPECT_TRUE(Restored(3, 992, 1));
    EXPECT_TRUE(Restored(3, 999, 1));
    EXPECT_TRUE(Restored(3, 976, 1)); // pixel 990 is in the block from 976
    EXPECT_FALSE(Restored(3, 975, 1));
    EXPECT_FALSE(Restored(3, 999, 0));
}

struct GrowthCase
{
    const char* name;
    u32 faceWidth;
    i32 fullRows; // rows of face 0 marked whole, 32-bit pixels
    std::size_t size;
};

// Takes the parameter interface alone, because TestWithParam would bring in a second
// ::testing::Test base beside the one from the save fixture.
class DirtyRegionGrowthTest : public DirtyRegionSaveTest, public ::testing::WithParamInterface<GrowthCase>
{
};

TEST_P(DirtyRegionGrowthTest, BufferGrowsIn4096ByteSteps)
{
    const GrowthCase& c = GetParam();
    const FaceShape face = {c.faceWidth, 4, kPixelFormatA8R8G8B8, 0};
    const FaceShape shapes[6] = {face, face, face, face, face, face};
    Build(shapes);
    // With no rows the rectangle would end at row -1, so nothing is added and the save runs on six
    // clean regions.
    if (c.fullRows)
        regions[0].AddRect(CRect(0, 0, i32(c.faceWidth) - 1, c.fullRows - 1));
    CDirtyRegion::SaveBackground(table, regions);
    EXPECT_EQ(table.m_Buffer.size(), c.size);
    Scribble();
    CDirtyRegion::RestoreBackground(table, regions);
    // Rows saved before the buffer grew are checked along with later ones, so growing has to keep
    // the bytes already stored.
    for (i32 y = 0; y < c.fullRows; ++y)
        EXPECT_TRUE(Restored(0, i32(c.faceWidth) - 1, y));

    // The next frame marks less; the buffer keeps its size.
    for (CDirtyRegion& region : regions)
        region.Reset();
    // One pixel marks a 16- or 32-pixel block, at most 128 bytes, far below the size the buffer
    // has reached.
    regions[0].AddRect(CRect(0, 0, 0, 0));
    CDirtyRegion::SaveBackground(table, regions);
    EXPECT_EQ(table.m_Buffer.size(), c.size);
}

// A need that is an exact multiple of 4096 still gets a whole step more when the buffer has to
// grow: one run of 8192 bytes gives 12288. With four rows, the fourth brings the need to 16384,
// past 12288, so the buffer goes to 20480.
INSTANTIATE_TEST_SUITE_P(Needs, DirtyRegionGrowthTest,
                         ::testing::Values(GrowthCase{"NothingDirty", 1024, 0, 4096},
                                           GrowthCase{"Exactly4096", 1024, 1, 4096},
                                           GrowthCase{"OneRunOfExactly8192", 2048, 1, 12288},
                                           // Row by row: 8192 grows to 12288, which holds the third.
                                           GrowthCase{"ThreeRowsOf4096", 1024, 3, 12288},
                                           GrowthCase{"FourRowsOf4096", 1024, 4, 20480}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DirtyRegionSaveTest, RestoreReadsNoMoreThanWasSaved)
{
    const FaceShape face = {2048, 2, kPixelFormatA8R8G8B8, 0};
    const FaceShape shapes[6] = {face, face, face, face, face, face};
    Build(shapes);
    CDirtyRegion::RestoreBackground(table, regions); // no buffer yet: nothing
    CDirtyRegion::SaveBackground(table, regions);    // nothing dirty: 4096 bytes
    ASSERT_EQ(table.m_Buffer.size(), 4096u);
    // A full row here takes 2048 * 4 = 8192 bytes, twice what the buffer holds, so the masks now
    // ask for more than was saved.
    regions[0].AddRect(CRect(0, 0, 2047, 1)); // marked after the save
    Scribble();
    CDirtyRegion::RestoreBackground(table, regions);
    // The scribble is still there, so a run that does not fit in the buffer is left out from its
    // first pixel rather than copied in part.
    EXPECT_EQ(faces[0]->Get(0, 0), 0xEEEEEEEEu);
    EXPECT_TRUE(faces[0]->GuardsIntact());
}

// ------------------------------------------------------------ face cameras

TEST(SelectCachedMatrixTest, TurnsTheCameraOnlyOnAChangeOfFace)
{
    CWarpFaceCameras cameras;
    // Angles from 0.5 to 3.0 about one axis give each face its own orientation, so a turn to the
    // wrong face shows.
    for (int f = 0; f < 6; ++f)
        cameras.m_Orientations[f] = CQuaternion(C3DVector(0, 1, 0), 0.5f * float(f + 1));
    auto rotation = [&]
    {
        CQuaternion q;
        cameras.m_Camera.frame.GetRotation(&q, GetRootFrame());
        return q;
    };
    auto near = [](const CQuaternion& a, const CQuaternion& b)
    {
        // Compares component by component, so a quaternion and its negative, though the same
        // rotation, count as different.
        return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f &&
               std::fabs(a.w - b.w) < 1e-6f;
    };

    EXPECT_EQ(SelectCachedMatrix(cameras, 3), &cameras.m_Camera);
    EXPECT_EQ(cameras.m_Face, 3);
    EXPECT_TRUE(near(rotation(), cameras.m_Orientations[3]));

    // Turned elsewhere behind its back: the same face does not turn it again.
    const CQuaternion elsewhere(C3DVector(1, 0, 0), 1.0f);
    cameras.m_Camera.frame.SetRotation(GetRootFrame(), &elsewhere);
    // The remembered face number alone decides whether to turn, not the camera's actual rotation.
    // Code that turns this camera itself keeps its own rotation until another face is selected.
    EXPECT_EQ(SelectCachedMatrix(cameras, 3), &cameras.m_Camera);
    EXPECT_TRUE(near(rotation(), elsewhere));

    EXPECT_EQ(SelectCachedMatrix(cameras, 0), &cameras.m_Camera);
    EXPECT_EQ(cameras.m_Face, 0);
    EXPECT_TRUE(near(rotation(), cameras.m_Orientations[0]));

    // Faces outside 0 to 5 leave it as it is.
    EXPECT_EQ(SelectCachedMatrix(cameras, 6), &cameras.m_Camera);
    EXPECT_EQ(SelectCachedMatrix(cameras, -1), &cameras.m_Camera);
    EXPECT_EQ(cameras.m_Face, 0);
    EXPECT_TRUE(near(rotation(), cameras.m_Orientations[0]));
}
} // namespace

/*
 * Checks a rectangle whose right and bottom edges belong to it, and the clipping of one such
 * rectangle against another. The constructor takes left, top, right, bottom, while the fields lie
 * in memory in a different order, so both are pinned down. The clip cases share one parameterised
 * test, which reads the expected rectangle only when something is left after clipping.
 */
#include "graphics/Rect.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

TEST(Rect, FieldsAreStoredTopBottomRightLeft)
{
    const CRect r(10, 20, 30, 40);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.bottom, 40);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.left, 10);
    // Both edge pixels count, so the width is 30 - 10 + 1 = 21.
    EXPECT_EQ(r.GetWidth(), 21);
    EXPECT_EQ(r.GetHeight(), 21);
    EXPECT_FALSE(r.IsEmpty());

    // Code that hands a rectangle on by address reads the fields in this order.
    static_assert(sizeof(CRect) == 16);
    static_assert(offsetof(CRect, top) == 0 && offsetof(CRect, bottom) == 4 && offsetof(CRect, right) == 8 &&
                  offsetof(CRect, left) == 12);

    // A Win32 RECT leaves out its right and bottom edges, so both grow by one: 30 becomes 31 and
    // 40 becomes 41.
    const RECT w = r.ToWin32Rect();
    EXPECT_EQ(w.left, 10);
    EXPECT_EQ(w.top, 20);
    EXPECT_EQ(w.right, 31);
    EXPECT_EQ(w.bottom, 41);
}

TEST(Rect, OnePixelAndEmptyRectangles)
{
    EXPECT_FALSE(CRect(3, 4, 3, 4).IsEmpty());
    EXPECT_EQ(CRect(3, 4, 3, 4).GetWidth(), 1);
    // With inclusive edges, a right edge one below the left means width 0; equal edges still hold
    // one pixel.
    EXPECT_TRUE(CRect(3, 4, 2, 4).IsEmpty());
    EXPECT_TRUE(CRect(3, 4, 3, 3).IsEmpty());
}

struct ClipCase
{
    std::string name;
    CRect r;
    CRect clip;
    bool flag;
    CRect expected; // looked at only when flag is true
};

// GoogleTest prints the parameter through this when a case fails. It must stay in the namespace of
// ClipCase to be found by argument-dependent lookup; otherwise the raw bytes are shown.
std::ostream& operator<<(std::ostream& os, const ClipCase& c) { return os << c.name; }

class ClipRectTest : public testing::TestWithParam<ClipCase>
{
};

TEST_P(ClipRectTest, GivesTheIntersectionAndWhetherAnythingIsLeft)
{
    const ClipCase& c = GetParam();
    const auto [result, flag] = ClipRect(c.r, c.clip);
    EXPECT_EQ(flag, c.flag);
    if (c.flag)
    {
        EXPECT_EQ(result, c.expected);
        EXPECT_FALSE(result.IsEmpty());
    }
    else
    {
        EXPECT_EQ(result, c.clip) << "a failed clip hands back the clip rectangle";
    }
}

// Inclusive edges make this 640 x 480 pixels, with the last one at (639, 479).
const CRect kScreen(0, 0, 639, 479);

// The result takes the larger left and top and the smaller right and bottom. LastPixelOnly gets
// left max(639, 0) and right min(700, 639), both 639, so one column remains. RightOfTheImage gets
// left 640 and right 639, which is empty and so refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipRectTest,
    testing::Values(ClipCase{"NegativeCornerIsCut", CRect(-5, -5, 5, 5), kScreen, true, CRect(0, 0, 5, 5)},
                    ClipCase{"LastPixelOnly", CRect(639, 479, 700, 500), kScreen, true, CRect(639, 479, 639, 479)},
                    ClipCase{"RightOfTheImage", CRect(640, 0, 700, 10), kScreen, false, {}},
                    ClipCase{"BelowTheImage", CRect(0, 480, 10, 490), kScreen, false, {}},
                    ClipCase{"AboveTheImage", CRect(0, -20, 10, -1), kScreen, false, {}},
                    ClipCase{"LeftOfTheImage", CRect(-20, 0, -1, 10), kScreen, false, {}},
                    ClipCase{"ItselfComesBack", CRect(7, 8, 90, 100), CRect(7, 8, 90, 100), true,
                             CRect(7, 8, 90, 100)},
                    ClipCase{"InsideIsUnchanged", CRect(10, 10, 20, 20), kScreen, true, CRect(10, 10, 20, 20)},
                    ClipCase{"CoveringGivesTheClip", CRect(-100, -100, 1000, 1000), kScreen, true, kScreen},
                    ClipCase{"TouchingEdgesOverlap", CRect(5, 5, 10, 10), CRect(10, 10, 20, 20), true,
                             CRect(10, 10, 10, 10)},
                    ClipCase{"EmptyRectangleIsRefused", CRect(10, 0, 5, 5), kScreen, false, {}},
                    ClipCase{"EmptyClipIsRefused", CRect(0, 0, 5, 5), CRect(3, 3, 2, 2), false, {}}),
    [](const testing::TestParamInfo<ClipCase>& info) { return info.param.name; });

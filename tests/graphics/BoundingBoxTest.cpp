#include "graphics/BoundingBox.h"

#include "graphics/MathTestUtil.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

TEST(BoundingBox, EmptyGivesTheInvertedBox)
{
    const CBoundingBox box = ComputeBoundingBox({});
    EXPECT_TRUE(VectorNear(box.min, C3DVector(FLT_MAX, FLT_MAX, FLT_MAX), 0.0f));
    EXPECT_TRUE(VectorNear(box.max, C3DVector(-FLT_MAX, -FLT_MAX, -FLT_MAX), 0.0f));
}

TEST(BoundingBox, EachAxisTakesItsOwnExtremes)
{
    // The extremes of each axis come from different points, and the first
    // point is not extreme on every axis: a box taken from the first point
    // alone, or one axis read for another, fails.
    const std::vector<C3DVector> points = {
        {0.5f, 0.5f, 0.5f}, {-2.0f, 1.0f, 3.0f}, {4.0f, -6.0f, 0.0f}, {1.0f, 7.0f, -8.0f}};
    const CBoundingBox box = ComputeBoundingBox(points);
    EXPECT_TRUE(VectorNear(box.min, C3DVector(-2.0f, -6.0f, -8.0f), 0.0f));
    EXPECT_TRUE(VectorNear(box.max, C3DVector(4.0f, 7.0f, 3.0f), 0.0f));

    // One point is its own box: both corners equal it.
    const CBoundingBox single = ComputeBoundingBox({C3DVector(-1.0f, 2.0f, -3.0f)});
    EXPECT_TRUE(VectorNear(single.min, C3DVector(-1.0f, 2.0f, -3.0f), 0.0f));
    EXPECT_TRUE(VectorNear(single.max, C3DVector(-1.0f, 2.0f, -3.0f), 0.0f));
}

TEST(Vector, GetNormalizedScalesToUnitLengthAndHasNoGuard)
{
    const C3DVector n = C3DVector(3.0f, 0.0f, -4.0f).GetNormalized();
    EXPECT_TRUE(VectorNear(n, C3DVector(0.6f, 0.0f, -0.8f), 1e-7f));
    EXPECT_NEAR(n.SquaredLength(), 1.0f, 1e-6f);

    // Callers pass non-zero vectors; the zero vector is not mended.
    const C3DVector z = C3DVector(0.0f, 0.0f, 0.0f).GetNormalized();
    EXPECT_FALSE(std::isfinite(z.x));
}

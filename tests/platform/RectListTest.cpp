/*
 * Checks that a rectangle list stores position and size as exclusive edges, grows by doubling and
 * keeps its storage when cleared.
 */
#include "platform/RectList.h"

#include <gtest/gtest.h>

TEST(RectList, AddStoresTheExclusiveRectangleAndItsValue)
{
    CRectList list;
    RECT r{};
    u32 value = 0;
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_FALSE(list.GetRect(0, &r));
    EXPECT_FALSE(list.GetValue(0, &value));

    // Right becomes 10 + 5 = 15 and bottom 20 + 5 = 25.
    EXPECT_TRUE(list.Add(10, 20, 5, 5, 7));
    ASSERT_TRUE(list.GetRect(0, &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 15);
    EXPECT_EQ(r.bottom, 25);
    ASSERT_TRUE(list.GetValue(0, &value));
    EXPECT_EQ(value, 7u);
    // A null output or an index at the count yields false.
    EXPECT_FALSE(list.GetRect(0, nullptr));
    EXPECT_FALSE(list.GetValue(1, &value));
}

TEST(RectList, CapacityDoublesFromOne)
{
    CRectList list;
    const u32 expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (u32 i = 0; i < 9; ++i)
    {
        list.Add(0, 0, 1, 1, i);
        EXPECT_EQ(list.GetCapacity(), expected[i]) << "after " << i + 1 << " entries";
    }
}

TEST(RectList, ClearKeepsTheStorageAndRestartsAtZero)
{
    CRectList list;
    for (int i = 0; i < 5; ++i)
        list.Add(i, i, 1, 1, static_cast<u32>(i));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    // Five entries had grown the capacity through 1, 2, 4, 4 and 8; clearing drops the entries but
    // not that room.
    EXPECT_EQ(list.GetCapacity(), 8u);
    list.Add(1, 2, 3, 4, 99);
    u32 value = 0;
    ASSERT_TRUE(list.GetValue(0, &value));
    EXPECT_EQ(value, 99u);
}

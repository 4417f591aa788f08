#include "ui/SaveItem.h"
#include "WidgetTestUtil.h"

#include "core/SaveManager.h"

namespace
{
constexpr u32 kRed = 0xFF0000;

// Save items on a 64 x 48 screen; the storage's thumbnail is a quarter of
// the screen (16 x 12), captured from a red frame.
class SaveItemTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        Screen(64, 48);
    }
    CSaveManager& Storage()
    {
        core->m_SaveManager = new CSaveManager();
        core->m_SaveManager->SetPictureSize(0, 0.25f);
        Paint(BackSurface, kRed);
        core->m_SaveManager->CaptureThumbnail();
        core->m_SaveManager->m_PictureLoaded = 1;
        Paint(BackSurface, 0);
        return *core->m_SaveManager;
    }
    // The rectangle of red pixels on the screen: left, top, right, bottom
    // (exclusive); all zero when there is none.
    std::vector<i32> RedBox()
    {
        i32 left = 64, top = 48, right = 0, bottom = 0;
        const auto rows = Rows(BackSurface);
        for (i32 y = 0; y < 48; ++y)
            for (i32 x = 0; x < 64; ++x)
                if ((rows[y][x] & 0xFFFFFF) == kRed)
                {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x + 1);
                    bottom = std::max(bottom, y + 1);
                }
        return right ? std::vector<i32>{left, top, right, bottom} : std::vector<i32>{0, 0, 0, 0};
    }
};

TEST_F(SaveItemTest, WithoutStorageCreateFails)
{
    CSaveItem item;
    EXPECT_FALSE(item.Create("SAV_1", 0.5f, 0.5f));
    EXPECT_EQ(item.GetKind(), kItemSave);
}

TEST_F(SaveItemTest, TheThumbnailAtTheItemsPixelAndItsOwnSize)
{
    CSaveManager& storage = Storage();
    struct Case
    {
        float x, y;
        std::vector<i32> box;
    };
    // At pixel x 0 the item still draws at its own size and row.
    for (const Case& c : {Case{0.5f, 0.25f, {32, 12, 48, 24}}, Case{0.0f, 0.5f, {0, 24, 16, 36}},
                          Case{0.0f, 0.0f, {0, 0, 16, 12}}, Case{0.875f, 0.875f, {56, 42, 64, 48}},
                          Case{0.0f, 1.0f, {0, 0, 0, 0}}})
    {
        CSaveItem item;
        ASSERT_TRUE(item.Create("SAV_1", c.x, c.y));
        EXPECT_FLOAT_EQ(item.GetWidth(), 0.25f);
        EXPECT_FLOAT_EQ(item.GetHeight(), 0.25f);
        Paint(BackSurface, 0);
        item.OnPaint();
        EXPECT_EQ(RedBox(), c.box) << c.x << ", " << c.y;
    }
    // Hidden, or while the storage holds no valid thumbnail: nothing.
    CSaveItem item;
    ASSERT_TRUE(item.Create("SAV_2", 0.5f, 0.5f));
    Paint(BackSurface, 0);
    item.SetVisible(false);
    item.OnPaint();
    EXPECT_EQ(RedBox(), (std::vector<i32>{0, 0, 0, 0}));
    item.SetVisible(true);
    storage.m_PictureLoaded = 0;
    item.OnPaint();
    EXPECT_EQ(RedBox(), (std::vector<i32>{0, 0, 0, 0}));
}
} // namespace

// The colour filter's pixel routines, and its drawing on both paths.
#include "HwRendererFixture.h"

#include "platform/DirectDrawWindow.h"
#include "render3d/EffectSurface.h"

#include <vector>

namespace
{
struct CAddCase
{
    const char* name;
    int bits;
    u16 pixel;
    u8 r, g, b;
    u16 expected;
};

class AddColor16Test : public ::testing::TestWithParam<CAddCase>
{
};

TEST_P(AddColor16Test, EachChannelRisesByItsAmountAndSaturates)
{
    const CAddCase& c = GetParam();
    // AddColor16 reads tables shared by all callers, so they must be built for the pixel format
    // first.
    BuildAddTables(c.bits);
    // Two rows of three, a pitch of four: the fourth pixel of each row stays.
    std::vector<u16> pixels(8, c.pixel);
    // The marker value sits past the width of 3 but within the pitch of 4. It would change if the
    // routine ran over the row's end or took the width for the pitch.
    pixels[3] = pixels[7] = 0x1234;
    AddColor16(pixels.data(), c.r, c.g, c.b, 3, 2, 4);
    for (int i : {0, 1, 2, 4, 5, 6})
        EXPECT_EQ(pixels[i], c.expected) << i;
    EXPECT_EQ(pixels[3], 0x1234);
    EXPECT_EQ(pixels[7], 0x1234);
}

// In r5g6b5 a green of 5 with amount 2 becomes 5 + 2 × 2 = 9, and in r5g5b5 it becomes 7.
// Saturation stops at each channel's own maximum, so nothing carries into the next one: green 62 +
// 10 stays at 63.
INSTANTIATE_TEST_SUITE_P(
    Rows, AddColor16Test,
    ::testing::Values(
        // r5g6b5: green rises by twice its amount on its six bits.
        CAddCase{"Rgb565", 16, u16((3 << 11) | (5 << 5) | 7), 1, 2, 3, u16((4 << 11) | (9 << 5) | 10)},
        CAddCase{"Rgb565Saturates", 16, u16((30 << 11) | (62 << 5) | 31), 5, 5, 5, 0xFFFF},
        CAddCase{"Rgb565Zero", 16, 0x8410, 0, 0, 0, 0x8410},
        CAddCase{"Rgb555", 15, u16((3 << 10) | (5 << 5) | 7), 1, 2, 3, u16((4 << 10) | (7 << 5) | 10)},
        CAddCase{"Rgb555Saturates", 15, u16((30 << 10) | (30 << 5) | 30), 4, 4, 4, 0x7FFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddTables, OnlyFifteenAndSixteenBitsBuildThem)
{
    BuildAddTables(16);
    u16 before = u16((1 << 11) | (1 << 5) | 1);
    BuildAddTables(24);
    BuildAddTables(8);
    // Green goes from 1 to 3, which only the 16-bit tables do; the 15-bit ones would give 2.
    AddColor16(&before, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(before, u16((2 << 11) | (3 << 5) | 2)); // still the 16-bit tables
}

TEST(AddColor32, BytesSaturateAlphaStaysAndOddWidthsAreDone)
{
    // Amounts count in steps of 8, so 1, 2 and 31 add 8, 16 and 248. In the first pixel 0x10
    // becomes 0x18, 0x20 becomes 0x30, 0x30 + 0xF8 stops at 0xFF and the alpha 0x80 stays.
    std::vector<u32> pixels = {0x80102030, 0x00F8F8F8, 0xFF000000, 0x12345678, 0xAAAAAAAA, 0x01010101};
    // Odd rows of three, pitch 3: every pixel, (8, 16, 248) added.
    AddColor32Mmx(pixels.data(), 1, 2, 31, 3, 2, 3);
    EXPECT_EQ(pixels[0], 0x801830FFu);
    EXPECT_EQ(pixels[1], 0x00FFFFFFu);
    // The third pixel of a row is the one left over when pixels are taken in pairs; pixel 5 checks
    // the same in the second row.
    EXPECT_EQ(pixels[2], 0xFF0810F8u);
    EXPECT_EQ(pixels[5], 0x010911F9u);
}

// The software path over the 32-bit back surface of the fixture's display.
using EffectSurfaceTest = HwRendererFixture;

TEST_F(EffectSurfaceTest, SoftwareDrawBrightensTheBackSurfaceAndReCreatesItsSurface)
{
    // Selects the software path, where the filter needs a surface of its own. A pitch other than 0
    // shows that it has one.
    core->m_HardwareDisplay = 0;
    core->m_ScreenWidth = 640;
    core->m_ScreenHeight = 480;
    core->m_ScreenFormat = BackSurface.format;
    CEffectSurface filter;
    filter.Create(0x00000000);
    ASSERT_NE(filter.surface.pitch, 0);
    Clear(&BackSurface, CColor(0xFF102030));
    filter.Draw(); // colour 0: unchanged
    // The read flag goes on before the lock and is masked off before the unlock.
    BackSurface.flags |= kImageLockRead;
    BackSurface.Lock(0);
    ASSERT_EQ(BackSurface.format.BytesPerPixel(), 4u);
    const u32 plain = *reinterpret_cast<const u32*>(BackSurface.data) & 0xFFFFFF;
    EXPECT_EQ(plain, 0x102030u);
    BackSurface.flags &= kImageUnlockMask;
    BackSurface.Unlock();

    filter.Release();
    EXPECT_EQ(filter.surface.pitch, 0);
    // 0x08 is one step of 8, so 0x102030 becomes 0x182838.
    filter.SetValue(0x7F080808); // one step on each channel; alpha unused
    filter.Draw();
    // The draw has to bring back the released surface by itself, without another Create.
    EXPECT_NE(filter.surface.pitch, 0);
    BackSurface.flags |= kImageLockRead;
    BackSurface.Lock(0);
    const u32* row = reinterpret_cast<const u32*>(BackSurface.data);
    EXPECT_EQ(row[0] & 0xFFFFFF, 0x182838u);
    // The last pixel of the row shows that the full width was filtered.
    EXPECT_EQ(row[639] & 0xFFFFFF, 0x182838u);
    BackSurface.flags &= kImageUnlockMask;
    BackSurface.Unlock();
}

TEST_F(EffectSurfaceTest, Direct3DDrawIsOneAdditiveQuadInTheFilterColour)
{
    core->m_ScreenWidth = 640;
    core->m_ScreenHeight = 480;
    CEffectSurface filter;
    filter.Create(0x80204060);
    // On this path the device does the blending, so Create makes no surface.
    EXPECT_EQ(filter.surface.pitch, 0);
    // Borrowed for this one draw: the fixture still owns the renderer, so the core's pointer is
    // set back to null right after.
    core->m_Renderer = renderer.get();
    display.ClearCalls();
    filter.Draw();
    core->m_Renderer = nullptr;
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].size(), 6u);
    for (const C3DTLVertex& v : drawn[0])
    {
        EXPECT_EQ(v.diffuse, 0x80204060u);
        EXPECT_EQ(v.z, 0.5f);
    }
    // Entry 2 is the corner opposite the origin, so the quad reaches the full screen size held in
    // the core.
    EXPECT_EQ(drawn[0][2].x, 640.0f);
    EXPECT_EQ(drawn[0][2].y, 480.0f);
    // Unlike a set of states, this list is compared in order. The last two entries put back RS 27
    // and RS 14, so later drawing does not inherit the filter's blending.
    const auto log = DeviceCallLog(display.calls, false);
    const std::vector<std::string> expected = {"TSS 0:1=4", "RS 27=1", "RS 14=0", "RS 19=2", "RS 20=2",
                                               "TSS 0:16=2", "TSS 0:17=2", "RS 27=0", "RS 14=1"};
    EXPECT_EQ(log, expected);
}
} // namespace

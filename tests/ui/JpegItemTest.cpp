#include "ui/JpegItem.h"
#include "PictureTestUtil.h"

#include "host/Jpeg.h"
#include "host/Jpeg.null.h"
#include "raster/MipmapImage.h"

#include <cstdlib>
#include <cstring>

namespace
{
// A 32 x 16 picture, its left half orange and its right half blue: flat
// 16 x 16 blocks, so that the coding keeps their colours within a few steps.
std::vector<u8> EncodePicture(u32 width = 32, u32 height = 16)
{
    std::vector<u8> bgr(std::size_t(width) * height * 3);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
        {
            u8* p = &bgr[(std::size_t(y) * width + x) * 3];
            const bool left = x < width / 2;
            p[0] = left ? 0x10 : 0xE0; // blue
            p[1] = left ? 0x80 : 0x20; // green
            p[2] = left ? 0xF0 : 0x10; // red
        }
    std::vector<u8> out;
    EXPECT_TRUE(HostEncodeJpeg(bgr.data(), width, height, 3, width * 3, 100, out));
    return out;
}

constexpr u32 kOrange = 0xF08010, kBlue = 0x1020E0;

// The pixel's red, green and blue widened to 8 bits (low bits zero).
u32 Rgb(const CPixelFormat& f, u32 p)
{
    auto channel = [p](u32 mask)
    {
        const u32 shift = GetMaskShift(mask), bits = GetMaskBitCount(mask);
        return ((p & mask) >> shift) << (8 - bits);
    };
    return channel(f.redMask) << 16 | channel(f.greenMask) << 8 | channel(f.blueMask);
}

// Each channel within the format's step plus the coding's few steps.
bool Near(u32 a, u32 b, u32 slack)
{
    for (int s = 0; s < 24; s += 8)
        if (std::abs(i32((a >> s) & 0xFF) - i32((b >> s) & 0xFF)) > i32(slack))
            return false;
    return true;
}

class JpegItemTest : public PictureTest
{
protected:
    u32 Colour(i32 x, i32 y) { return Rgb(BackSurface.format, Pixel(BackSurface, x, y)); }
    // The trace's lines since the last clearing, without their line feeds.
    std::vector<std::string> Lines()
    {
        FlushDebugTrace();
        std::vector<std::string> lines;
        for (std::string call : host.system.debugCalls)
        {
            while (!call.empty() && call.back() == '\n')
                call.pop_back();
            if (!call.empty())
                lines.push_back(call);
        }
        return lines;
    }
};

struct JpegCase
{
    const char* name;
    u32 format;
    u32 slack;
};

class JpegFormatTest : public JpegItemTest, public ::testing::WithParamInterface<JpegCase>
{
};

// The requested size is ignored; the picture is converted into the screen's
// format and drawn at its position.
TEST_P(JpegFormatTest, ThePictureInTheScreensFormatAtItsOwnSize)
{
    const JpegCase& c = GetParam();
    Screen(64, 32, c.format, 0);
    WriteFile("Pic\\a.jpg", EncodePicture());
    CJpegItem item;
    ASSERT_TRUE(item.Create("J", "Pic\\a.jpg", &core->m_Window, 0.25f, 0.25f, 120.0f / 64, 40.0f / 32));
    EXPECT_EQ(item.m_PictureWidth, 32u);
    EXPECT_FLOAT_EQ(item.m_Width, 0.5f);
    EXPECT_FLOAT_EQ(item.m_Height, 0.5f);
    EXPECT_EQ(item.m_FullScreen, 0);
    EXPECT_EQ(item.m_Surface.format, core->m_ScreenFormat);
    item.OnPaint();
    EXPECT_TRUE(Near(Colour(16, 8), kOrange, c.slack)) << std::hex << Colour(16, 8);
    EXPECT_TRUE(Near(Colour(47, 23), kBlue, c.slack)) << std::hex << Colour(47, 23);
    EXPECT_EQ(Pixel(BackSurface, 15, 8), 0u);
    EXPECT_EQ(Pixel(BackSurface, 48, 8), 0u);
    EXPECT_EQ(Pixel(BackSurface, 20, 24), 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, JpegFormatTest,
                         ::testing::Values(JpegCase{"X8R8G8B8", kPixelFormatX8R8G8B8, 6},
                                           JpegCase{"R5G6B5", kPixelFormatR5G6B5, 12},
                                           JpegCase{"R5G5B5", kPixelFormatR5G5B5, 12},
                                           // Neither 555, 565 nor 32 bits: the general conversion.
                                           JpegCase{"R8G8B8", kPixelFormatR8G8B8, 6},
                                           JpegCase{"B5G6R5", kPixelFormatB5G6R5, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JpegItemTest, AScreenSizedPictureAtTheOriginIsOneWholeBlit)
{
    Screen(32, 16);
    WriteFile("a.jpg", EncodePicture());
    CJpegItem full;
    ASSERT_TRUE(full.Create("J", "a.jpg", &core->m_Window, 0.0f, 0.0f));
    EXPECT_EQ(full.m_FullScreen, 1);
    full.OnPaint();
    EXPECT_TRUE(Near(Colour(0, 0), kOrange, 6));
    EXPECT_TRUE(Near(Colour(31, 15), kBlue, 6));

    CJpegItem moved;
    ASSERT_TRUE(moved.Create("J", "a.jpg", &core->m_Window, 0.5f, 0.0f));
    EXPECT_EQ(moved.m_FullScreen, 0);
    // Cropped at the right edge: the orange half shows, unsqueezed.
    Screen(32, 16);
    moved.OnPaint();
    EXPECT_EQ(Pixel(BackSurface, 15, 0), 0u);
    EXPECT_TRUE(Near(Colour(16, 0), kOrange, 6));
    EXPECT_TRUE(Near(Colour(29, 0), kOrange, 6));
    // Wholly outside: nothing.
    Screen(32, 16);
    moved.SetPosition(1.0f, 0.0f);
    moved.OnPaint();
    moved.SetPosition(0.0f, -1.0f);
    moved.OnPaint();
    for (const auto& row : Rows(BackSurface))
        for (u32 p : row)
            EXPECT_EQ(p, 0u);
}

TEST_F(JpegItemTest, FocusOnceInItsLifeAndClicOnEveryHeldFrame)
{
    Screen(64, 32);
    WriteFile("a.jpg", EncodePicture());
    CJpegItem item;
    ASSERT_TRUE(item.Create("J", "a.jpg", &core->m_Window, 0.25f, 0.25f));
    // Without a notify value or a script, nothing.
    Mouse(20, 10);
    item.Update(0);
    item.SetScript(4);
    item.Update(0);
    EXPECT_TRUE(Posted().empty());
    item.SetNotify(true, 9);
    for (int i = 0; i < 2; ++i)
    {
        Mouse(20, 10);
        item.Update(0);
        Mouse(0, 0);
        item.Update(0);
    }
    EXPECT_EQ(Posted(), std::vector<std::string>{"J:Focus:9:1"});
    core->m_ScriptManager.m_ActionQueue.clear();
    for (int i = 0; i < 5; ++i)
    {
        Mouse(20, 10, true, i == 0);
        item.Update(0);
    }
    EXPECT_EQ(Posted(), std::vector<std::string>(5, "J:Clic:9:0"));
    // A hidden cursor or a disabled item posts nothing.
    core->m_ScriptManager.m_ActionQueue.clear();
    core->m_CursorState.m_Visible = 0;
    item.Update(0);
    core->m_CursorState.m_Visible = 1;
    item.SetEnable(false);
    item.Update(0);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(JpegItemTest, ADisplayChangeBringsThePictureBackInTheNewFormat)
{
    Screen(64, 32);
    WriteFile("a.jpg", EncodePicture());
    CJpegItem item;
    ASSERT_TRUE(item.Create("J", "a.jpg", &core->m_Window, 0.25f, 0.5f));
    item.PreRefresh();
    EXPECT_EQ(item.m_Surface.surface, nullptr);
    item.OnPaint();
    Screen(64, 32, kPixelFormatR5G6B5, 0);
    item.Refresh();
    EXPECT_FLOAT_EQ(item.GetPosX(), 0.25f);
    EXPECT_FLOAT_EQ(item.GetPosY(), 0.5f);
    EXPECT_EQ(item.GetName(), "J");
    item.OnPaint();
    EXPECT_TRUE(Near(Colour(16, 16), kOrange, 12));
    EXPECT_TRUE(Near(Colour(47, 31), kBlue, 12));
}

TEST_F(JpegItemTest, UnreadableFilesFailAndAreClosed)
{
    Screen(64, 32);
    const std::vector<u8> good = EncodePicture();
    WriteFile("cut.jpg", std::vector<u8>(good.begin(), good.begin() + 20));
    WriteFile("half.jpg", good);
    // The item's open takes the next handle.
    auto nextHandle = [&]
    {
        u32 h = 0;
        core->m_FileManager.Open(&h, "half.jpg", "rb");
        core->m_FileManager.Close(h);
        return h + 1;
    };
    for (const char* name : {"", "none.jpg", "cut.jpg"})
    {
        ClearTrace();
        const u32 handle = nextHandle();
        CJpegItem item;
        EXPECT_FALSE(item.Create("J", name, &core->m_Window, 0.0f, 0.0f)) << name;
        EXPECT_EQ(Traced("Erreur( CJpegItem \\ Create ) : Erreur lecture image de fond !"), 1) << name;
        EXPECT_EQ(core->m_FileManager.GetFileRecord(handle), nullptr) << name;
        EXPECT_EQ(item.m_Surface.width, 32u) << "the checkerboard stays";
        item.OnPaint();
        EXPECT_EQ(Pixel(BackSurface, 0, 0), 0u) << "and is never shown";
    }
    // A decoding error keeps what was decoded.
    ClearTrace();
    const u32 handle = nextHandle();
    CScopedNullJpeg jpeg;
    jpeg.library.width = 32;
    jpeg.library.height = 16;
    jpeg.library.imageResult = -7;
    CJpegItem half;
    EXPECT_TRUE(half.Create("J", "half.jpg", &core->m_Window, 0.0f, 0.0f));
    EXPECT_EQ(Traced("Jpg -7"), 1);
    EXPECT_EQ(jpeg.library.Names().back(), "free");
    EXPECT_EQ(core->m_FileManager.GetFileRecord(handle), nullptr);
    EXPECT_EQ(half.m_PictureWidth, 32u);

}

// A stream the reader cannot decode at all (a CMYK picture: its size reads,
// its pixels do not) draws black, never the bytes the memory held before.
TEST_F(JpegItemTest, APictureThatDecodesNothingDrawsBlack)
{
    Screen(64, 32, kPixelFormatX8R8G8B8, 0);
    const std::vector<u8> cmyk(32 * 16 * 4, 0x30);
    std::vector<u8> jpeg;
    ASSERT_TRUE(HostEncodeJpeg(cmyk.data(), 32, 16, 4, 32 * 4, 90, jpeg));
    WriteFile("cmyk.jpg", jpeg);
    {
        // Leaves a picture's worth of bright bytes where the next one is made.
        const CPixelFormat rgb24(kPixelFormatR8G8B8);
        CMipmapImage before(32, 16, &rgb24, 0, 1);
        std::memset(before.data, 0xEE, std::size_t(before.pitch) * 3 * before.height);
    }
    ClearTrace();
    CJpegItem item;
    EXPECT_TRUE(item.Create("J", "cmyk.jpg", &core->m_Window, 0.0f, 0.0f));
    EXPECT_EQ(Traced("Jpg -3"), 1);
    item.OnPaint();
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 32; ++x)
            ASSERT_EQ(Colour(x, y), 0u) << x << "," << y;
}

// Each failed picture is traced with the item's own line and then one that
// names the file and what was wrong with it.
struct UnreadableCase
{
    const char* label;
    const char* file;
    const char* fault;
};

class UnreadablePictureTest : public JpegItemTest, public ::testing::WithParamInterface<UnreadableCase>
{
};

TEST_P(UnreadablePictureTest, TheItemsLineIsFollowedByTheFilesName)
{
    Screen(64, 32);
    const std::vector<u8> good = EncodePicture();
    WriteFile("cut.jpg", std::vector<u8>(good.begin(), good.begin() + 20));
    ClearTrace();
    CJpegItem item;
    EXPECT_FALSE(item.Create("J", GetParam().file, &core->m_Window, 0.0f, 0.0f));
    const std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Erreur( CJpegItem \\ Create ) : Erreur lecture image de fond !");
    EXPECT_EQ(lines.back(), std::string("Erreur( CJpegItem \\ LoadImage ) : Fichier ") + GetParam().file +
                                " illisible (" + GetParam().fault + ") !");
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadablePictureTest,
                         ::testing::Values(UnreadableCase{"Missing", "Jpg\\none.jpg", "not found"},
                                           UnreadableCase{"NoName", "", "no name"},
                                           UnreadableCase{"CutInItsHeader", "cut.jpg", "header"}),
                         [](const ::testing::TestParamInfo<UnreadableCase>& info)
                         { return std::string(info.param.label); });

// A file cut short past its header decodes what it holds and is drawn, the
// rows past the cut grey; its line names the file. A cut at the very last
// byte (the end marker only) loses no row and says nothing.
TEST_F(JpegItemTest, APictureCutShortIsDrawnAndNamed)
{
    Screen(64, 64, kPixelFormatX8R8G8B8, 0);
    const std::vector<u8> good = EncodePicture(32, 64);
    // Cut a quarter into the scan's data, past the start of scan marker.
    std::size_t scan = 0;
    while (scan + 1 < good.size() && !(good[scan] == 0xFF && good[scan + 1] == 0xDA))
        ++scan;
    ASSERT_LT(scan + 14, good.size());
    const std::size_t cut = scan + 14 + (good.size() - scan - 14) / 4;
    WriteFile("half.jpg", std::vector<u8>(good.begin(), good.begin() + std::ptrdiff_t(cut)));
    WriteFile("nearly.jpg", std::vector<u8>(good.begin(), good.end() - 2));
    ClearTrace();
    CJpegItem item;
    EXPECT_TRUE(item.Create("J", "half.jpg", &core->m_Window, 0.0f, 0.0f));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Erreur( CJpegItem \\ LoadImage ) : Fichier half.jpg illisible (cut "
                                                 "short: the rows past the end of the file are grey) !"}));
    item.OnPaint();
    EXPECT_TRUE(Near(Colour(4, 2), kOrange, 24)) << std::hex << Colour(4, 2);
    EXPECT_FALSE(Near(Colour(4, 62), kOrange, 24)) << std::hex << Colour(4, 62);

    ClearTrace();
    CJpegItem nearly;
    EXPECT_TRUE(nearly.Create("J", "nearly.jpg", &core->m_Window, 0.0f, 0.0f));
    EXPECT_EQ(Lines(), std::vector<std::string>{});
}

// A CMYK picture is created (black) but its line says which file it is and
// why; a picture that decodes is traced with nothing.
TEST_F(JpegItemTest, ACmykPictureIsNamedAfterTheReadersNumber)
{
    Screen(64, 32);
    const std::vector<u8> cmyk(32 * 16 * 4, 0x30);
    std::vector<u8> jpeg;
    ASSERT_TRUE(HostEncodeJpeg(cmyk.data(), 32, 16, 4, 32 * 4, 90, jpeg));
    WriteFile("cmyk.jpg", jpeg);
    WriteFile("good.jpg", EncodePicture());
    ClearTrace();
    CJpegItem item;
    EXPECT_TRUE(item.Create("J", "cmyk.jpg", &core->m_Window, 0.0f, 0.0f));
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Jpg -3",
                           "Erreur( CJpegItem \\ LoadImage ) : Fichier cmyk.jpg illisible (CMYK: only RGB and grey "
                           "pictures decode) !"}));
    ClearTrace();
    CJpegItem good;
    EXPECT_TRUE(good.Create("J", "good.jpg", &core->m_Window, 0.0f, 0.0f));
    EXPECT_EQ(Lines(), std::vector<std::string>{});
}
} // namespace

/*
 * Creates picture items from encoded files on screens of several pixel formats, paints them and
 * reads the back buffer pixel by pixel. A row of the data goes through EncodeTga and WriteFile to
 * Create, which turns it into a surface in the screen's format; OnPaint then copies that surface
 * to a position given as a fraction of the screen. A file that is missing or unreadable still
 * makes a valid item, with a 32 x 32 checkerboard in place of the picture, so those tests look at
 * the trace and the pattern, not at Create's result.
 */
#include "ui/TgaItem.h"
#include "PictureTestUtil.h"

#include <sstream>

namespace
{
// The test picture, 3 x 2, top row first.
const std::vector<u32> kPicture = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000};

struct ScreenFormat
{
    u32 id;
    // A value that does not occur in the picture, so an untouched pixel can be told from a painted
    // one.
    u32 background;
    std::vector<u32> picture; // kPicture packed in the screen's format
};

// The alpha byte is dropped: 0xFFFF0000 becomes 0x00FF0000.
const ScreenFormat k8888{kPixelFormatX8R8G8B8, 0x00123456,
                         {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 0x00FFFFFF, 0x00000000}};
// Red takes the upper 5 bits, green 6 and blue 5, so full green is 0x07E0 and white fills all 16
// bits.
const ScreenFormat k565{kPixelFormatR5G6B5, 0x1234, {0xF800, 0x07E0, 0x001F, 0xFFFF, 0xFFFF, 0x0000}};
// 5 bits for each colour with the top bit left 0, so white is 0x7FFF.
const ScreenFormat k555{kPixelFormatR5G5B5, 0x1234, {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x7FFF, 0x0000}};

class TgaItemTest : public PictureTest
{
protected:
    // The 3 x 2 block at (x, y) of the screen, top row first.
    std::vector<u32> Block(i32 x, i32 y)
    {
        std::vector<u32> out;
        for (i32 j = 0; j < 2; ++j)
            for (i32 i = 0; i < 3; ++i)
                out.push_back(Pixel(BackSurface, x + i, y + j));
        return out;
    }
    // Checks the size first, then three samples: white at (0, 0), black two columns on, white
    // again two rows further down. The colours are packed in the surface's own format, so the
    // check works on any screen.
    bool IsCheckerboard(CTgaItem& item)
    {
        if (item.m_Surface.width != 32 || item.m_Surface.height != 32)
            return false;
        const CColor white(0xFFFFFFFF), black(0xFF000000);
        return Pixel(item.m_Surface, 0, 0) == PackColor(&item.m_Surface.format, &white) &&
               Pixel(item.m_Surface, 2, 0) == PackColor(&item.m_Surface.format, &black) &&
               Pixel(item.m_Surface, 2, 2) == PackColor(&item.m_Surface.format, &white);
    }
    const u32 colour = 0xFF102030;
};

struct TgaCase
{
    const char* name;
    TgaSpec spec;
    ScreenFormat screen;
};

class TgaFileTest : public TgaItemTest, public ::testing::WithParamInterface<TgaCase>
{
};

// Every accepted kind of file shows the same picture, the right way up, in
// the screen's format, at its position.
TEST_P(TgaFileTest, ShowsThePictureInTheScreensFormat)
{
    const TgaCase& c = GetParam();
    // On 8 x 4 pixels the position 0.25, 0.25 is column 2, row 1. The picture covers columns 2 to
    // 4 and rows 1 to 2, and the three single pixels checked last lie just left, right and below.
    Screen(8, 4, c.screen.id, c.screen.background);
    WriteFile("Pic\\a.tga", EncodeTga(c.spec, 3, 2, kPicture));
    CTgaItem item;
    ClearTrace();
    ASSERT_TRUE(item.Create("T", "Pic\\a.tga", nullptr, 0.25f, 0.25f, &colour));
    EXPECT_EQ(Traced("Loading : Pic\\a.tga"), 1);
    // Error lines carry the class name, so 0 means the file was read without complaint.
    EXPECT_EQ(Traced("CTgaItem"), 0);
    EXPECT_EQ(item.m_Colour, colour);
    EXPECT_EQ(item.m_Surface.format, core->m_ScreenFormat);
    // Sizes are kept as fractions of the screen: 3 of 8 columns, 2 of 4 rows.
    EXPECT_FLOAT_EQ(item.m_Width, 3.0f / 8.0f);
    EXPECT_FLOAT_EQ(item.m_Height, 2.0f / 4.0f);
    item.OnPaint();
    EXPECT_EQ(Block(2, 1), c.screen.picture);
    EXPECT_EQ(Pixel(BackSurface, 1, 1), c.screen.background);
    EXPECT_EQ(Pixel(BackSurface, 5, 2), c.screen.background);
    EXPECT_EQ(Pixel(BackSurface, 2, 3), c.screen.background);
}

// The numbers are the file type, the bits per pixel, whether the top row comes first and, for
// indexed files, the bits per palette entry. Types 9 and 10 are the run-length forms of 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TgaFileTest,
    ::testing::Values(TgaCase{"Type2Depth24BottomUp", {2, 24, false}, k8888},
                      TgaCase{"Type2Depth24TopFirstOn565", {2, 24, true}, k565},
                      TgaCase{"Type2Depth32BottomUpOn555", {2, 32, false}, k555},
                      TgaCase{"Type2Depth16TopFirstOn555", {2, 16, true}, k555},
                      TgaCase{"Type10Depth32TopFirst", {10, 32, true}, k8888},
                      TgaCase{"Type10Depth24BottomUpOn565", {10, 24, false}, k565},
                      TgaCase{"Type10Depth16BottomUpOn555", {10, 16, false}, k555},
                      TgaCase{"Type1Indices8Entries24BottomUp", {1, 8, false, 24}, k8888},
                      TgaCase{"Type1Indices16Entries16TopFirstOn555", {1, 16, true, 16}, k555},
                      TgaCase{"Type9Indices8Entries32TopFirstOn565", {9, 8, true, 32}, k565},
                      TgaCase{"Type9Indices8Entries16BottomUpOn555", {9, 8, false, 16}, k555}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TgaItemTest, IndicesPastThePaletteGiveZero)
{
    Screen(8, 4, kPixelFormatX8R8G8B8, 0x00123456);
    // Two 24-bit entries; the pixels name entries 1 and 5.
    const std::vector<u8> file = {0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0x20,
                                  0xFF, 0, 0, 0, 0xFF, 0, 1, 5};
    WriteFile("pal.tga", file);
    CTgaItem item;
    ASSERT_TRUE(item.Create("T", "pal.tga", nullptr, 0.0f, 0.0f, &colour));
    item.OnPaint();
    EXPECT_EQ(Pixel(BackSurface, 0, 0), 0x0000FF00u);
    // Index 5 is painted as 0 and not skipped: the background 0x00123456 is gone.
    EXPECT_EQ(Pixel(BackSurface, 1, 0), 0u);
}

TEST_F(TgaItemTest, AMissingFileIsACreatedCheckerboard)
{
    Screen(64, 64);
    for (const char* name : {"", "none.tga"})
    {
        ClearTrace();
        CTgaItem item;
        ASSERT_TRUE(item.Create("T", name, nullptr, 0.0f, 0.0f, &colour));
        EXPECT_EQ(Traced(std::string("Missing : ") + name), 1) << name;
        EXPECT_EQ(Traced("Loading"), 0);
        EXPECT_TRUE(IsCheckerboard(item)) << name;
        // 32 of 64 columns; the item takes its size from the checkerboard.
        EXPECT_FLOAT_EQ(item.m_Width, 0.5f);
        item.OnPaint();
        EXPECT_EQ(Pixel(BackSurface, 0, 0), 0x00FFFFFFu);
        EXPECT_EQ(Pixel(BackSurface, 2, 0), 0u);
        // Column 32 would be white again if the pattern were repeated across the screen.
        EXPECT_EQ(Pixel(BackSurface, 32, 0), 0u) << "the checkerboard's own size";
    }
}

struct DamagedCase
{
    const char* name;
    std::vector<u8> bytes;
};

// Works on a copy, so the shared files below stay whole. Keep must not exceed the size, or resize
// would add zeros instead of cutting.
std::vector<u8> Cut(std::vector<u8> bytes, std::size_t keep)
{
    bytes.resize(keep);
    return bytes;
}

std::vector<u8> WithByte(std::vector<u8> bytes, std::size_t at, u8 value)
{
    bytes[at] = value;
    return bytes;
}

// Built while the program starts, after kPicture, which stands earlier in the file and is
// therefore ready.
const std::vector<u8> kPlain = EncodeTga({2, 24, true}, 3, 2, kPicture);
const std::vector<u8> kMapped = EncodeTga({1, 8, true, 24}, 3, 2, kPicture);
const std::vector<u8> kRuns = EncodeTga({10, 24, true}, 3, 2, kPicture);

class TgaDamagedTest : public TgaItemTest, public ::testing::WithParamInterface<DamagedCase>
{
};

TEST_P(TgaDamagedTest, ShowsTheCheckerboardWithOneLineNamingTheFile)
{
    Screen(64, 64);
    WriteFile("bad.tga", GetParam().bytes);
    ClearTrace();
    CTgaItem item;
    ASSERT_TRUE(item.Create("T", "bad.tga", nullptr, 0.0f, 0.0f, &colour));
    EXPECT_TRUE(IsCheckerboard(item));
    // Exactly one line per damaged file, whichever part of the reading failed.
    EXPECT_EQ(Traced("Erreur( CTgaItem \\ LoadImage ) : Fichier bad.tga illisible"), 1);
    item.OnPaint();
}

// The header has 18 bytes and the encoder adds 2 of identification, so 19 cuts the identification
// and 20 is where the data begins. Four bytes of colour map hold one 3-byte entry and a piece of
// the next. Byte 2 is the type, 7 the entry size, 12 the width's low byte and 16 the depth. 0x86
// as the first packet asks for 7 pixels, one more than the picture has.
INSTANTIATE_TEST_SUITE_P(
    Files, TgaDamagedTest,
    ::testing::Values(DamagedCase{"ShortHeader", Cut(kPlain, 10)},
                      DamagedCase{"ShortIdentification", Cut(kPlain, 19)},
                      DamagedCase{"ColourMapPastTheEnd", Cut(kMapped, 20 + 4)},
                      DamagedCase{"TooFewPixels", Cut(kPlain, kPlain.size() - 1)},
                      DamagedCase{"GreyType", WithByte(kPlain, 2, 3)},
                      DamagedCase{"UnknownDepth", WithByte(kPlain, 16, 12)},
                      DamagedCase{"NoWidth", WithByte(kPlain, 12, 0)},
                      DamagedCase{"IndicesWithoutColourMap", WithByte(WithByte(kPlain, 16, 8), 2, 1)},
                      DamagedCase{"IndicesInATrueColourType", WithByte(kMapped, 2, 2)},
                      DamagedCase{"UnknownEntrySize", WithByte(kMapped, 7, 20)},
                      DamagedCase{"RunPastThePicture", WithByte(kRuns, 20, 0x86)},
                      DamagedCase{"RunsCutShort", Cut(kRuns, kRuns.size() - 2)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TgaItemTest, PlacedByItsPositionAndCroppedAtTheEdges)
{
    // A picture of the screen's size at (0, 0) covers it exactly.
    Screen(3, 2, kPixelFormatX8R8G8B8, 0x00123456);
    WriteFile("a.tga", kPlain);
    CTgaItem whole;
    ASSERT_TRUE(whole.Create("T", "a.tga", nullptr, 0.0f, 0.0f, &colour));
    whole.OnPaint();
    EXPECT_EQ(Block(0, 0), k8888.picture);

    // x = 0.5 of 16 columns starts at column 8; the part past the right
    // edge is cut off, not squeezed in.
    Screen(10, 4, kPixelFormatX8R8G8B8, 0x00123456);
    // 0.8 of 10 columns is column 8. The picture needs columns 8 to 10, so its third column falls
    // away and red and green remain.
    CTgaItem item;
    ASSERT_TRUE(item.Create("T", "a.tga", nullptr, 0.8f, 0.0f, &colour));
    item.OnPaint();
    EXPECT_EQ(Pixel(BackSurface, 7, 0), 0x00123456u);
    EXPECT_EQ(Pixel(BackSurface, 8, 0), 0x00FF0000u);
    EXPECT_EQ(Pixel(BackSurface, 9, 0), 0x0000FF00u);
    EXPECT_EQ(Pixel(BackSurface, 9, 1), 0x00FFFFFFu);
    // The left edge too.
    Screen(10, 4, kPixelFormatX8R8G8B8, 0x00123456);
    item.SetPosition(-0.3f, 0.5f); // columns -2.5 to -0.5, truncated to -2 and 0
    item.OnPaint();
    // With the left edge at -2, the picture's third column is the one still visible: blue over
    // black, in screen column 0.
    EXPECT_EQ(Pixel(BackSurface, 0, 2), 0x000000FFu);
    EXPECT_EQ(Pixel(BackSurface, 0, 3), 0x00000000u);
    EXPECT_EQ(Pixel(BackSurface, 1, 2), 0x00123456u);
    // Wholly outside, or hidden: nothing.
    Screen(10, 4, kPixelFormatX8R8G8B8, 0x00123456);
    item.SetPosition(1.0f, 0.0f);
    item.OnPaint();
    item.SetPosition(0.0f, 0.0f);
    item.SetVisible(false);
    item.OnPaint();
    // One scan after both paints, so neither the item outside the screen nor the hidden one may
    // have changed a pixel.
    for (const auto& row : Rows(BackSurface))
        for (u32 p : row)
            EXPECT_EQ(p, 0x00123456u);
}

TEST_F(TgaItemTest, ADisplayRecreationRebuildsThePictureInTheNewFormat)
{
    Screen(8, 4, kPixelFormatX8R8G8B8, 0x00123456);
    WriteFile("a.tga", kPlain);
    CTgaItem item;
    ASSERT_TRUE(item.Create("T", "a.tga", nullptr, 0.25f, 0.25f, &colour));
    // PreRefresh gives up the surface before the display changes. Painting between it and Refresh
    // has to cope with having none.
    item.PreRefresh();
    EXPECT_EQ(item.m_Surface.surface, nullptr);
    item.OnPaint();
    Screen(8, 4, kPixelFormatR5G6B5, 0x1234);
    item.Refresh();
    EXPECT_EQ(item.m_Surface.format, CPixelFormat(kPixelFormatR5G6B5));
    item.OnPaint();
    // The item keeps its position through the recreation; nothing sets it again here.
    EXPECT_EQ(Block(2, 1), k565.picture);
}

TEST_F(TgaItemTest, TheCoresMaskIsOne)
{
    Screen(3, 2, kPixelFormatX8R8G8B8, 0x00123456);
    WriteFile("mask.tga", kPlain);
    ASSERT_TRUE(core->CreateMask("mask.tga"));
    ASSERT_NE(core->m_MaskItem, nullptr);
    EXPECT_EQ(core->m_MaskItem->GetName(), "Mask");
    EXPECT_EQ(core->m_MaskItem->m_Colour, 0xFFFF00FFu);
    core->m_MaskItem->OnPaint();
    EXPECT_EQ(Block(0, 0), k8888.picture);
    // The mask belongs to the core, so it is removed through the core and not deleted here.
    core->DestroyMask();
}

TEST_F(TgaItemTest, LoadsFromAnyStream)
{
    Screen(8, 4, kPixelFormatX8R8G8B8, 0x00123456);
    CTgaItem item;
    // Built from iterators, because the data contains zero bytes at which a C string would end.
    std::istringstream in(std::string(kRuns.begin(), kRuns.end()));
    // The second argument is the name used in messages, as the line traced below shows.
    EXPECT_TRUE(item.LoadFromStream(in, "memory"));
    EXPECT_EQ(item.m_Surface.width, 3u);
    // Ten bytes are too few for the 18-byte header. Unlike Create, LoadFromStream reports the
    // failure, and the checkerboard replaces the picture loaded before.
    std::istringstream bad("TRUEVISION");
    ClearTrace();
    EXPECT_FALSE(item.LoadFromStream(bad, "memory"));
    EXPECT_EQ(Traced("Fichier memory illisible (header)"), 1);
    EXPECT_TRUE(IsCheckerboard(item));
}
} // namespace

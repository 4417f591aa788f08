/*
 * Checks reading and writing of TGA pictures against files built byte by byte in memory. Header,
 * Join and Stream turn a header and its data parts into an input stream, and Rows turns the loaded
 * image back into pixel values that can be compared. The stepwise reader has a fixed order: the
 * header first, then an image of the header's size and format, then the pixels from the same
 * stream position. The fixture supplies a null host with the debug log open, so that a refusal can
 * be looked up in its text. Saving is checked by loading the saved bytes back through the same
 * reader.
 */
#include "graphics/Tga.h"

#include "graphics/ImageTestUtil.h"
#include "host/System.null.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace
{
// The bytes come from TgaFormatHeader, so a case states header fields and not offsets. By default
// the file has no identification and no colour map; a case that gives idLength or mapLength must
// join the matching bytes itself, since nothing here adds them.
std::vector<u8> Header(u8 type, u16 width, u16 height, u8 depth, u8 descriptor, u8 idLength = 0,
                       u8 mapType = 0, u16 mapFirst = 0, u16 mapLength = 0)
{
    TgaHeader h;
    h.idLength = idLength;
    h.colorMapType = mapType;
    h.imageType = type;
    h.colorMapFirst = mapFirst;
    h.colorMapLength = mapLength;
    h.width = width;
    h.height = height;
    h.depth = depth;
    h.descriptor = descriptor;
    std::vector<u8> bytes(kTgaHeaderSize);
    TgaFormatHeader(h, bytes.data());
    return bytes;
}

// Keeps the parts in the order given, with nothing between them, so a case can show header, rows
// and packets as separate lists.
std::vector<u8> Join(std::initializer_list<std::vector<u8>> parts)
{
    std::vector<u8> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::istringstream Stream(const std::vector<u8>& bytes)
{
    // The string is built from a range, not from a C string, so zero bytes in the header and the
    // pixels do not end it early.
    return std::istringstream(std::string(bytes.begin(), bytes.end()));
}

// Rows of the image, top first, as pixel values.
std::vector<std::vector<u32>> Rows(const CTestImage& image)
{
    // Walks the width and not the pitch, so spare pixels at the end of a row do not show up here;
    // a test that cares about them has to look at them itself.
    std::vector<std::vector<u32>> rows(image.height);
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = 0; x < image.width; ++x)
            rows[y].push_back(image.Get(i32(x), i32(y)));
    return rows;
}

class TgaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log is opened while the null host, a member, already exists. One of the tests
        // searches the host's DebugText for a message and depends on this.
        SetDebugLogFlag(true);
        OpenDebugLog(nullptr, false, true);
    }
    void TearDown() override { SetDebugLogFlag(false); }
    CScopedNullHost host;
};

struct TgaCase
{
    const char* name;
    std::vector<u8> file;
    u32 formatId;
    // The result expected from TgaReadPixels. The rows are compared when it is false too, so a
    // failing case also fixes which pixels were written before the failure.
    bool loads;
    std::vector<std::vector<u32>> rows; // top first; 0xEE is the untouched fill
};

class TgaLoadTest : public TgaTest, public ::testing::WithParamInterface<TgaCase>
{
};

TEST_P(TgaLoadTest, PutsThePixelsWhereTheFileSays)
{
    const TgaCase& c = GetParam();
    auto in = Stream(c.file);
    TgaHeader header;
    ASSERT_TRUE(TgaReadHeader(in, header));
    // The format is checked before the image is made from it; with a wrong format the pixel
    // comparison further down would mean nothing.
    ASSERT_EQ(TgaPixelFormat(header), CPixelFormat(c.formatId));
    // Made as a caller makes it: of the header's size and format, with a
    // pitch wider than the rows.
    CTestImage image(header.width, header.height, TgaPixelFormat(header), header.width + 1, 0xEE);
    EXPECT_EQ(TgaReadPixels(in, header, image), c.loads);
    std::vector<std::vector<u32>> rows = Rows(image);
    // Builds the value that an untouched pixel reads as, one 0xEE for each byte: 0xEEEE for two
    // bytes, 0xEEEEEE for three. Whole untouched pixels are then shortened to 0xEE, so the cases
    // can write the same mark at each depth. A pixel that was written in part does not match and
    // keeps its mixed value.
    u32 fill = 0;
    for (u32 i = 0; i < image.format.BytesPerPixel(); ++i)
        fill = (fill << 8) | 0xEE;
    for (auto& row : rows)
        for (u32& v : row)
            if (v == fill)
                v = 0xEE;
    EXPECT_EQ(rows, c.rows);
    // Column image.width lies after the row but inside the pitch, which is one pixel wider. A
    // reader that took the pitch for the row length would overwrite it.
    for (u32 y = 0; y < image.height; ++y)
        EXPECT_EQ(image.Get(i32(image.width), i32(y)), fill) << "the pitch's spare pixel of row " << y;
    EXPECT_TRUE(image.GuardsIntact());
}

// Pixel bytes are stored lowest first, so 1, 2, 3 reads as 0x030201. In a packet the low seven
// bits plus one give the count: 0xFF announces 128 pixels for a picture of four, and the reader
// stops at four and still succeeds. In ShortUncompressedKeepsTheRest the second row has only the
// bytes 7 and 8, so its first pixel becomes 0xEE0807 and the next stays untouched. In
// ShortRunLengthKeepsTheRest 0x82 fills three of the four pixels, and then the data ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, TgaLoadTest,
    ::testing::Values(
        // Rows stored bottom-up: the first stored row is the image's last.
        TgaCase{"BottomUp24",
                Join({Header(2, 2, 2, 24, 0), {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}),
                kPixelFormatR8G8B8,
                true,
                {{0x090807, 0x0C0B0A}, {0x030201, 0x060504}}},
        TgaCase{"TopFirst32",
                Join({Header(2, 1, 2, 32, kTgaTopFirst), {1, 2, 3, 4}, {5, 6, 7, 8}}),
                kPixelFormatA8R8G8B8,
                true,
                {{0x04030201}, {0x08070605}}},
        TgaCase{"IdentificationSkipped",
                Join({Header(2, 2, 1, 24, kTgaTopFirst, 3), {'a', 'b', 'c'}, {1, 2, 3, 4, 5, 6}}),
                kPixelFormatR8G8B8,
                true,
                {{0x030201, 0x060504}}},
        // 0x83: one pixel four times; 0x01: two pixels as they are.
        TgaCase{"RunAndRawPackets",
                Join({Header(10, 3, 2, 24, kTgaTopFirst), {0x83, 1, 2, 3}, {0x01, 4, 5, 6, 7, 8, 9}}),
                kPixelFormatR8G8B8,
                true,
                {{0x030201, 0x030201, 0x030201}, {0x030201, 0x060504, 0x090807}}},
        TgaCase{"RunPacketsStopAtTheEndOfThePicture",
                Join({Header(10, 2, 2, 24, 0), {0xFF, 1, 2, 3}, {0x00, 9, 9, 9}}),
                kPixelFormatR8G8B8,
                true,
                {{0x030201, 0x030201}, {0x030201, 0x030201}}},
        TgaCase{"RawPacketPastTheEndIsDropped",
                Join({Header(10, 1, 2, 32, kTgaTopFirst),
                      {0x03, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}}),
                kPixelFormatA8R8G8B8,
                true,
                {{0x01010101}, {0x02020202}}},
        // 15 bits take two bytes a pixel.
        TgaCase{"FifteenBits",
                Join({Header(2, 2, 1, 15, kTgaTopFirst), {0x1F, 0x00, 0x00, 0x7C}}),
                kPixelFormatR5G5B5,
                true,
                {{0x001F, 0x7C00}}},
        TgaCase{"ColourMappedIndices",
                Join({Header(1, 3, 1, 8, kTgaTopFirst, 0, 1, 0, 0), {2, 0, 1}}),
                kPixelFormatPalette8,
                true,
                {{2, 0, 1}}},
        TgaCase{"ShortUncompressedKeepsTheRest",
                Join({Header(2, 2, 2, 24, kTgaTopFirst), {1, 2, 3, 4, 5, 6}, {7, 8}}),
                kPixelFormatR8G8B8,
                false,
                {{0x030201, 0x060504}, {0xEE0807, 0xEE}}},
        TgaCase{"ShortRunLengthKeepsTheRest",
                Join({Header(9, 2, 2, 8, kTgaTopFirst, 0, 1), {0x82, 7}}),
                kPixelFormatPalette8,
                false,
                {{7, 7}, {7, 0xEE}}},
        TgaCase{"GreyTypeNotRead",
                Join({Header(3, 2, 1, 8, 0), {1, 2}}),
                kPixelFormatPalette8,
                false,
                {{0xEE, 0xEE}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TgaTest, PixelsGoOnlyIntoAnImageOfTheHeadersSizeAndDepth)
{
    // Twelve bytes are exactly 2 * 2 pixels of three bytes, so a refusal cannot come from missing
    // data. The pixel byte 0x11 differs from the images' fill of 0x22, so a stray write would
    // show.
    const std::vector<u8> file = Join({Header(2, 2, 2, 24, 0), std::vector<u8>(12, 0x11)});
    struct Wrong
    {
        const char* name;
        u32 width, height, formatId;
    };
    for (const Wrong& w :
         {Wrong{"narrower", 1, 2, kPixelFormatR8G8B8}, Wrong{"shorter", 2, 1, kPixelFormatR8G8B8},
          Wrong{"deeper", 2, 2, kPixelFormatA8R8G8B8}, Wrong{"shallower", 2, 2, kPixelFormatR5G6B5}})
    {
        SCOPED_TRACE(w.name);
        auto in = Stream(file);
        CTestImage image(w.width, w.height, w.formatId, 0, 0x22);
        // The whole storage is compared, not just the visible rows: a refused load must leave each
        // byte as it was.
        const std::vector<u8> before = image.storage;
        EXPECT_FALSE(TgaLoad(in, image));
        EXPECT_EQ(image.storage, before);
    }
    // The message names TgaReadPixels although the test calls TgaLoad, so a search of the log has
    // to use that name.
    EXPECT_NE(host.system.DebugText().find("TgaReadPixels"), std::string::npos);
}

TEST_F(TgaTest, PaletteEntriesFromTheFirstOnAreBoundedByThePaletteImage)
{
    // Two entries of a 16-bit palette numbered from 1, then the pixels.
    const std::vector<u8> file =
        Join({Header(1, 2, 1, 8, kTgaTopFirst, 2, 1, 1, 2), {'i', 'd'}, {0x11, 0x11, 0x22, 0x22}, {2, 1}});
    auto in = Stream(file);
    CTestImage image(2, 1, kPixelFormatPalette8);
    CTestImage palette(4, 1, kPixelFormatR5G5B5, 0, 0xEE);
    ASSERT_TRUE(TgaLoadWithPalette(in, image, palette));
    // The two stored entries land at numbers 1 and 2. Entries 0 and 3 are not in the file and keep
    // the fill.
    EXPECT_EQ(Rows(palette), (std::vector<std::vector<u32>>{{0xEEEE, 0x1111, 0x2222, 0xEEEE}}));
    EXPECT_EQ(Rows(image), (std::vector<std::vector<u32>>{{2, 1}}));

    // A palette image of two entries takes entry 1 only; the pixels still
    // come from after the whole colour map.
    auto again = Stream(file);
    // This palette has room for numbers 0 and 1. The stored entry 2 must be read past without
    // being written, or it would land outside the image.
    CTestImage small(2, 1, kPixelFormatR5G5B5, 0, 0xEE);
    ASSERT_TRUE(TgaLoadWithPalette(again, image, small));
    EXPECT_EQ(Rows(small), (std::vector<std::vector<u32>>{{0xEEEE, 0x1111}}));
    EXPECT_TRUE(small.GuardsIntact());
    EXPECT_EQ(Rows(image), (std::vector<std::vector<u32>>{{2, 1}}));
}

// A colour map holds `length` entries, the first numbered `first`: the same
// four colours stored from entry 0 or from entry 2 give the same picture
// through indices that count from the first entry's number.
class TgaColourMapTest : public TgaTest, public ::testing::WithParamInterface<u16>
{
};

TEST_P(TgaColourMapTest, EveryEntryGoesToItsNumber)
{
    const u16 first = GetParam();
    const std::vector<u8> entries = {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF}; // red, green, blue, white
    // The indices count from the number of the first entry: with first = 2 they are 2, 3, 4 and 5,
    // not 0 to 3.
    const std::vector<u8> indices = {u8(first), u8(first + 1), u8(first + 2), u8(first + 3)};
    const std::vector<u8> file = Join({Header(1, 4, 1, 8, kTgaTopFirst, 0, 1, first, 4), entries, indices});
    std::vector<u8> header = file;
    header[7] = 24; // the entry size, which Header leaves at 0
    auto in = Stream(header);
    CTestImage image(4, 1, kPixelFormatPalette8);
    // The palette needs first + 4 places so that the highest index, first + 3, still fits; for 2
    // that makes six entries, numbered 0 to 5.
    CTestImage palette(first + 4u, 1, kPixelFormatR8G8B8, 0, 0xEE);
    ASSERT_TRUE(TgaLoadWithPalette(in, image, palette));
    // Numbers below the first entry are not in the file, so they keep the fill, three bytes of
    // 0xEE. The colours follow in stored order, with 0, 0, 0xFF reading as 0xFF0000.
    std::vector<u32> expected(first, 0xEEEEEE);
    expected.insert(expected.end(), {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    EXPECT_EQ(Rows(palette), (std::vector<std::vector<u32>>{expected}));
    EXPECT_EQ(Rows(image), (std::vector<std::vector<u32>>{{indices.begin(), indices.end()}}));
    EXPECT_TRUE(palette.GuardsIntact());
    // Nothing of the file is left: the pixels came from after the whole map.
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
}

INSTANTIATE_TEST_SUITE_P(FirstEntries, TgaColourMapTest, ::testing::Values(u16(0), u16(2)),
                         [](const auto& info) { return "From" + std::to_string(info.param); });

TEST_F(TgaTest, TheFileFormsSkipTheIdentificationToo)
{
    const std::vector<u8> bytes = Join({Header(2, 1, 2, 24, 0, 4), {'x', 'x', 'x', 'x'}, {1, 2, 3, 4, 5, 6}});
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // One stream is used for writing and then reading; C requires a repositioning call between the
    // two, and the reader has to start at byte 0 anyway.
    std::rewind(f);
    TgaHeader header;
    ASSERT_TRUE(TgaReadHeaderFile(header, f));
    EXPECT_EQ(header.width, 1u);
    EXPECT_EQ(header.height, 2u);
    CTestImage image(1, 2, kPixelFormatR8G8B8);
    // Goes on from where TgaReadHeaderFile left the file, so nothing may move the position between
    // the two calls. The four identification bytes must be gone by the time pixels are read, or
    // 'x' would turn up in them.
    ASSERT_TRUE(TgaReadPixelsFile(f, header, image));
    // Descriptor 0 stores the rows bottom-up, so the second stored pixel is the top one.
    EXPECT_EQ(Rows(image), (std::vector<std::vector<u32>>{{0x060504}, {0x030201}}));
    EXPECT_FALSE(TgaReadPixelsFile(f, header, image)); // nothing left
    std::fclose(f);
}

struct SaveCase
{
    const char* name;
    u32 sourceFormat;
    u32 sourcePixel;
    // The depth expected in the saved header, which may differ from that of the source: a 24-bit
    // source is saved with 32 bits.
    u8 depth;
    u32 savedFormat;
    u32 savedPixel;
};

class TgaSaveTest : public TgaTest, public ::testing::WithParamInterface<SaveCase>
{
};

TEST_P(TgaSaveTest, WritesAnUncompressedTopFirstFileThatLoadsBack)
{
    const SaveCase& c = GetParam();
    // Three pixels wide with a pitch of five: only the rows' pixels are saved.
    CTestImage source(3, 2, c.sourceFormat, 5);
    // One pixel, off the first row and the first column, carries the value. Had the rows been
    // flipped on the way, it would come back at (1, 0) and the check at (1, 1) would fail.
    for (i32 y = 0; y < 2; ++y)
        for (i32 x = 0; x < 3; ++x)
            source.Put(x, y, (x == 1 && y == 1) ? c.sourcePixel : 0);
    std::ostringstream out;
    ASSERT_TRUE(TgaSave(out, source));
    const std::string bytes = out.str();
    const u32 b = c.depth / 8;
    // The size is exact: a header and the pixels, with no row padding and nothing after them. At
    // 16 bits that is 3 * 2 * 2 = 12 bytes after the header, at 32 bits 24.
    ASSERT_EQ(bytes.size(), kTgaHeaderSize + 3 * 2 * b);
    // No identification, no colour map, type 2. The length is passed because the text starts with
    // zero bytes.
    EXPECT_EQ(bytes.substr(0, 3), std::string("\0\0\2", 3));
    EXPECT_EQ(u8(bytes[16]), c.depth);
    EXPECT_EQ(u8(bytes[17]), kTgaTopFirst);

    std::istringstream in(bytes);
    TgaHeader header;
    ASSERT_TRUE(TgaReadHeader(in, header));
    ASSERT_EQ(TgaPixelFormat(header), CPixelFormat(c.savedFormat));
    CTestImage back(3, 2, c.savedFormat);
    ASSERT_TRUE(TgaReadPixels(in, header, back));
    EXPECT_EQ(back.Get(1, 1), c.savedPixel);
}

// In the 565 case red moves down one bit, from 0xF800 to 0x7C00, while blue stays at 0x001F. The
// mask 0x7FFF keeps the unused top bit clear in the 16-bit case, so source and result can be
// compared directly.
INSTANTIATE_TEST_SUITE_P(Cases, TgaSaveTest,
                         ::testing::Values(SaveCase{"SixteenBits", kPixelFormatR5G5B5, 0x7FFF & 0x5A5A, 16,
                                                    kPixelFormatR5G5B5, 0x7FFF & 0x5A5A},
                                           SaveCase{"FiveSixFiveBecomesFiveFiveFive", kPixelFormatR5G6B5,
                                                    0xF800 | 0x001F, 16, kPixelFormatR5G5B5, 0x7C00 | 0x001F},
                                           // Without alpha in the source the saved pixels are opaque.
                                           SaveCase{"TwentyFourBitsBecomeThirtyTwo", kPixelFormatR8G8B8,
                                                    0x123456, 32, kPixelFormatA8R8G8B8, 0xFF123456},
                                           SaveCase{"ThirtyTwoBits", kPixelFormatA8R8G8B8, 0x80123456, 32,
                                                    kPixelFormatA8R8G8B8, 0x80123456}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TgaTest, AnEmptyImageIsNotSaved)
{
    CTestImage empty(0, 0, kPixelFormatR8G8B8);
    std::ostringstream out;
    EXPECT_FALSE(TgaSave(out, empty));
    // Not even a header may be written, so the size has to be checked before the first output.
    EXPECT_TRUE(out.str().empty());
}
} // namespace

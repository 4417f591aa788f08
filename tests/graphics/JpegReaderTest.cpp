/*
 * Tests CJpegReader from plain stream access up to whole decoded pictures. A test puts bytes in a
 * temporary folder, opens them through a file manager and gives the manager and handle to a
 * reader. Decoding then takes two steps: ReadHeader takes m_StreamSize bytes from the current
 * position and sets the dimensions, and ReadImage fills a CTestImage that has to match them. Some
 * tests decode real JPEG data, while others put a recording library in place to check the calls
 * and force a failure. ScanFrameHeader is tested separately on handmade marker sequences.
 */
#include "graphics/JpegReader.h"

#include "files/TestArchive.h"
#include "graphics/DirectFiles.h"
#include "graphics/ImageTestUtil.h"
#include "host/Jpeg.null.h"
#include "host/System.null.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

namespace
{
class JpegReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The refusal and failure tests search the trace text, so logging has to be on before the
        // reader runs.
        SetDebugLogFlag(true);
        OpenDebugLog(nullptr, false, true);
    }
    void TearDown() override { SetDebugLogFlag(false); }

    std::string Trace() const { return host.system.DebugText(); }

    // Members are built in this order and destroyed in reverse, so the host exists for the whole
    // life of the file manager.
    CScopedNullHost host;
    CDirectFiles files;
};

std::vector<u8> Bytes(const std::string& s)
{
    return std::vector<u8>(s.begin(), s.end());
}
} // namespace

// The same reads from a loose file and from an archive entry.
TEST_F(JpegReaderTest, ReadsSeeksAndMeasuresLooseFilesAndArchiveEntries)
{
    const std::string content = "0123456789abcdef";
    files.Put("loose.bin", Bytes(content));
    CTestArchive archive;
    archive.root = {TestArchiveEntry::File("entry.bin", content)};
    std::filesystem::create_directories(files.temp.path / "game/cd1");
    // The manager gets only the root "game" and a bare archive name, so the archive has to be in
    // place under cd1 before AddBigFile is called.
    archive.Save(files.temp.path / "game/cd1/cmn_cmn.bf");
    CFileManager packed;
    packed.SetAskDiscCallback([](u8, void*) { return false; }, nullptr);
    packed.SetRootPath((files.temp.path / "game").string().c_str());
    ASSERT_TRUE(packed.AddBigFile("cmn_cmn.bf", 0, 1));
    ASSERT_TRUE(packed.AddFile("entry.bin", 0, 1));

    struct Source
    {
        const char* name;
        CFileManager* manager;
        const char* file;
    };
    for (const Source& s :
         {Source{"loose", &files.manager, "loose.bin"}, Source{"entry", &packed, "entry.bin"}})
    {
        SCOPED_TRACE(s.name);
        u32 handle = 0;
        ASSERT_TRUE(s.manager->Open(&handle, s.file, "rb"));
        CJpegReader reader(s.manager, handle);
        // A new reader takes the whole file as its stream; tests that embed or shorten a stream
        // overwrite m_StreamSize afterwards.
        EXPECT_EQ(reader.m_StreamSize, 16u);
        EXPECT_EQ(reader.Size(), 16u);
        EXPECT_EQ(reader.Tell(), 0);
        char buffer[8] = {};
        ASSERT_TRUE(reader.Read(buffer, 4));
        EXPECT_EQ(std::string(buffer, 4), "0123");
        // True seeks from the current position: 4 bytes were read, so 4 + 6 = 10, where the
        // content holds "ab".
        reader.Seek(6, true);
        EXPECT_EQ(reader.Tell(), 10);
        ASSERT_TRUE(reader.Read(buffer, 2));
        EXPECT_EQ(std::string(buffer, 2), "ab");
        // False seeks from the start. The read after Size() must still give '3', which shows that
        // measuring put the position back.
        reader.Seek(3, false);
        EXPECT_EQ(reader.Size(), 16u); // measuring keeps the position
        ASSERT_TRUE(reader.Read(buffer, 1));
        EXPECT_EQ(buffer[0], '3');
        reader.Seek(14, false);
        EXPECT_FALSE(reader.Read(buffer, 4)); // only two left
        // An empty read succeeds while the file is open, even though the same read fails once the
        // handle is closed.
        EXPECT_TRUE(reader.Read(buffer, 0));
        EXPECT_FALSE(reader.Read(nullptr, 1));
        s.manager->Close(handle);
        EXPECT_EQ(reader.Tell(), -1);
        EXPECT_FALSE(reader.Read(buffer, 0));
    }
}

TEST_F(JpegReaderTest, DecodesAStreamAtTheCurrentPositionIntoAnImageWithAWiderPitch)
{
    // The picture lies between 4 bytes of "lead" and 4 of "tail", so decoding works only if the
    // reader starts at offset 4 and keeps to the size set below.
    std::vector<u8> file = Bytes("lead");
    const std::vector<u8> jpeg = SolidJpeg(16, 8, 0x20C040);
    file.insert(file.end(), jpeg.begin(), jpeg.end());
    file.insert(file.end(), {'t', 'a', 'i', 'l'});
    files.Put("face.bin", file);
    CJpegReader reader(&files.manager, files.Open("face.bin"));
    reader.Seek(4, false);
    reader.m_StreamSize = u32(jpeg.size());
    ASSERT_TRUE(CJpegReader::ReadHeader(&reader));
    EXPECT_EQ(reader.m_Width, 16u);
    EXPECT_EQ(reader.m_Height, 8u);
    // Rows are 20 pixels apart but only 16 are decoded, which leaves 4 spare pixels (12 bytes) per
    // row that must keep the fill 0x77.
    CTestImage image(16, 8, kPixelFormatR8G8B8, 20, 0x77);
    ASSERT_TRUE(CJpegReader::ReadImage(&reader, &image));
    for (i32 y = 0; y < 8; ++y)
    {
        for (i32 x = 0; x < 16; ++x)
            ASSERT_TRUE(NearColour(image.PixelAddress(x, y), 0x20C040)) << x << "," << y;
        for (i32 x = 16; x < 20; ++x)
            EXPECT_EQ(image.Get(x, y), 0x777777u) << "the pitch's spare pixels stay";
    }
    EXPECT_TRUE(image.GuardsIntact());
    EXPECT_EQ(reader.m_Stream, nullptr);
}

// The library sees the calls in their order with the stream, the size it
// found and the image's layout; a failure of the picture read is traced.
TEST_F(JpegReaderTest, HandsTheLibraryTheStreamAndTheImageInOrder)
{
    // The file below is 100 bytes of 1 and no JPEG: the dimensions and pixels come from the values
    // set on this recording library.
    CScopedNullJpeg null;
    null.library.width = 4;
    null.library.height = 2;
    null.library.fill[0] = 9;
    files.Put("any.bin", std::vector<u8>(100, 1));
    CJpegReader reader(&files.manager, files.Open("any.bin"));
    // Smaller than the 100-byte file, so the 60 expected in jpegSize can only come from
    // m_StreamSize.
    reader.m_StreamSize = 60;
    ASSERT_TRUE(CJpegReader::ReadHeader(&reader));
    CTestImage image(4, 2, kPixelFormatR8G8B8, 6);
    ASSERT_TRUE(CJpegReader::ReadImage(&reader, &image));
    ASSERT_EQ(null.library.Names(), (std::vector<std::string>{"init", "read 1", "read 3", "free"}));
    const IjlCoreProperties& params = null.library.calls[1].properties;
    EXPECT_EQ(params.jpegSize, 60u);
    const IjlCoreProperties& picture = null.library.calls[2].properties;
    EXPECT_EQ(picture.dibWidth, 4u);
    EXPECT_EQ(picture.dibHeight, 2u);
    EXPECT_EQ(picture.dibChannels, 3u);
    EXPECT_EQ(picture.dibColor, kIjlColorBgr);
    // Two spare pixels of three bytes each make 6 bytes of padding per row.
    EXPECT_EQ(picture.dibPadBytes, 6u);
    EXPECT_EQ(picture.dibBytes, image.data);
    EXPECT_EQ(picture.jpegSize, 60u);
    EXPECT_EQ(image.Get(3, 1), 9u);

    // Only the picture read is made to fail; the header read still succeeds, and the library must
    // be freed all the same.
    null.library.imageResult = -8104;
    // ReadHeader reads from the current position; with 60 of the 100 bytes used, the 40 left would
    // be too few for a second stream.
    reader.Seek(0, false);
    ASSERT_TRUE(CJpegReader::ReadHeader(&reader));
    EXPECT_FALSE(CJpegReader::ReadImage(&reader, &image));
    EXPECT_NE(Trace().find("Jpg -8104\n"), std::string::npos) << Trace();
    EXPECT_EQ(null.library.Names().back(), "free");
}

struct RefusedImageCase
{
    const char* name;
    u32 width, height, formatId;
    i32 pitch;
};

class JpegReaderRefusalTest : public JpegReaderTest, public ::testing::WithParamInterface<RefusedImageCase>
{
};

// Only an image of the stream's size and of 24 bits is written.
TEST_P(JpegReaderRefusalTest, LeavesTheImageAsItWas)
{
    // A valid 16 x 16 picture lets ReadHeader succeed, so the refusal can come only from the
    // target image.
    files.Put("face.jpg", SolidJpeg(16, 16, 0xFFFFFF));
    CJpegReader reader(&files.manager, files.Open("face.jpg"));
    ASSERT_TRUE(CJpegReader::ReadHeader(&reader));
    const RefusedImageCase& c = GetParam();
    CTestImage image(c.width, c.height, c.formatId, c.pitch, 0x33);
    // The storage includes the guard bytes, so one comparison covers the pixels and the margins
    // around them.
    const std::vector<u8> before = image.storage;
    EXPECT_FALSE(CJpegReader::ReadImage(&reader, &image));
    EXPECT_EQ(image.storage, before);
    EXPECT_NE(Trace().find("CJpegReader \\ ReadImage"), std::string::npos) << Trace();
    EXPECT_EQ(reader.m_Stream, nullptr);
}

// BottomUp has the right size and format, and is refused for its negative pitch alone.
INSTANTIATE_TEST_SUITE_P(Cases, JpegReaderRefusalTest,
                         ::testing::Values(RefusedImageCase{"Smaller", 8, 8, kPixelFormatR8G8B8, 0},
                                           RefusedImageCase{"Wider", 32, 16, kPixelFormatR8G8B8, 0},
                                           RefusedImageCase{"Taller", 16, 17, kPixelFormatR8G8B8, 0},
                                           RefusedImageCase{"ThirtyTwoBits", 16, 16, kPixelFormatX8R8G8B8, 0},
                                           RefusedImageCase{"BottomUp", 16, 16, kPixelFormatR8G8B8, -16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JpegReaderTest, AStreamLongerThanTheFileIsNotReadNorAllocated)
{
    CScopedNullJpeg null;
    files.Put("short.bin", std::vector<u8>(10, 0));
    CJpegReader reader(&files.manager, files.Open("short.bin"));
    reader.Seek(4, false);
    // From offset 4 of 10 bytes only 6 remain, so 7 is the smallest size that must fail.
    reader.m_StreamSize = 7;
    EXPECT_FALSE(CJpegReader::ReadHeader(&reader));
    EXPECT_EQ(reader.m_Stream, nullptr);
    // As a signed 32-bit number this is -16, which a signed comparison with the 6 bytes left would
    // let through.
    reader.m_StreamSize = 0xFFFFFFF0u;
    EXPECT_FALSE(CJpegReader::ReadHeader(&reader));
    // Each failed ReadHeader accounts for one "init"; the single "free" comes from ReadImage,
    // which fails here without a stream.
    CTestImage image(4, 4, kPixelFormatR8G8B8);
    EXPECT_FALSE(CJpegReader::ReadImage(&reader, &image));
    // The library never saw a stream; its properties were still released.
    EXPECT_EQ(null.library.Names(), (std::vector<std::string>{"init", "init", "free"}));
}

// The dimensions and format are compared only when a frame is expected. A formatId of 0 stands for
// a default-constructed CPixelFormat.
struct FrameCase
{
    const char* name;
    std::vector<u8> bytes;
    bool found;
    u32 width, height, formatId;
};

class ScanFrameHeaderTest : public JpegReaderTest, public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P(ScanFrameHeaderTest, FindsTheFirstStartOfFrame)
{
    const FrameCase& c = GetParam();
    files.Put("scan.bin", c.bytes);
    CJpegReader reader(&files.manager, files.Open("scan.bin"));
    EXPECT_EQ(reader.ScanFrameHeader(), c.found);
    if (c.found)
    {
        EXPECT_EQ(reader.m_Width, c.width);
        EXPECT_EQ(reader.m_Height, c.height);
        EXPECT_EQ(reader.m_Format, c.formatId ? CPixelFormat(c.formatId) : CPixelFormat());
    }
}

namespace
{
// SOF segment: length 17, precision 8, height, width, components.
std::vector<u8> Frame(u8 code, u16 height, u16 width, u8 components)
{
    // Sizes are stored high byte first: 480 is 0x01E0, written as 0x01, 0xE0. The bytes stop after
    // the component count although the length says 17, so the scan has to succeed without the
    // component entries.
    return {0xFF, code, 0x00, 0x11, 8, u8(height >> 8), u8(height), u8(width >> 8), u8(width), components};
}

std::vector<u8> Join(std::initializer_list<std::vector<u8>> parts)
{
    std::vector<u8> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<u8> kSoi = {0xFF, 0xD8};
// An application segment whose payload holds what looks like a frame marker.
const std::vector<u8> kApp0 = {0xFF, 0xE0, 0x00, 0x08, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00};
// A segment's length counts its own two bytes: 5 covers them and the three after, so the false
// 0xFF, 0xC2 is skipped.
const std::vector<u8> kComment = {0xFF, 0xFE, 0x00, 0x05, 0xFF, 0xC2, 0x01};
// 0xC4 lies among the frame codes but marks a Huffman table, so it must be skipped by its length
// of 4, along with the false marker inside.
const std::vector<u8> kHuffman = {0xFF, 0xC4, 0x00, 0x04, 0xFF, 0xC0};
} // namespace

// In LengthBelowTwo the length 1 cannot even cover its own two bytes, so the scan gives up
// although a complete frame follows. CutInsideTheFrame ends after the first height byte, and a
// partly read frame does not count as found.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanFrameHeaderTest,
    ::testing::Values(
        FrameCase{"Baseline", Join({kSoi, Frame(0xC0, 480, 640, 3)}), true, 640, 480, kPixelFormatR8G8B8},
        FrameCase{"ProgressiveGrey", Join({kSoi, Frame(0xC2, 256, 512, 1)}), true, 512, 256, kPixelFormatL8},
        FrameCase{"FourComponentsKeepTheFormat", Join({kSoi, Frame(0xC1, 2, 3, 4)}), true, 3, 2, 0},
        FrameCase{"SegmentsSkippedByLength", Join({kSoi, kApp0, kComment, kHuffman, Frame(0xC0, 7, 9, 3)}),
                  true, 9, 7, kPixelFormatR8G8B8},
        FrameCase{"FillBytesAndLeadingJunk", Join({{0x00, 0x12}, {0xFF, 0xFF, 0xFF}, Frame(0xC0, 1, 2, 3)}),
                  true, 2, 1, kPixelFormatR8G8B8},
        // 0xC8 and 0xCC are not frames: 0xC8 is passed over, 0xCC skipped
        // by its length (which here covers a false frame).
        FrameCase{"ExtensionCodesAreNotFrames",
                  Join({kSoi, {0xFF, 0xC8}, {0xFF, 0xCC, 0x00, 0x04, 0xFF, 0xC0}, Frame(0xC3, 5, 6, 3)}),
                  true, 6, 5, kPixelFormatR8G8B8},
        FrameCase{"NoFrame", Join({kSoi, kApp0, {0xFF, 0xD9}}), false, 0, 0, 0},
        FrameCase{"LengthBelowTwo", Join({kSoi, {0xFF, 0xDB, 0x00, 0x01}, Frame(0xC0, 1, 1, 3)}), false, 0, 0,
                  0},
        FrameCase{"CutInsideTheFrame", Join({kSoi, {0xFF, 0xC0, 0x00, 0x11, 8, 0x01}}), false, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

/*
 * Drives the JPEG calls end to end: pictures built in memory are compressed by HostEncodeJpeg, and
 * the bytes are read back through ijlInit, ijlRead and ijlFree. One IjlCoreProperties carries
 * everything between these calls: the test sets the stream and destination fields, and ijlRead
 * reports the picture's size and channels in it. It holds raw pointers, so the buffers behind
 * jpegBytes and dibBytes must outlive the reads. The error table starts from a good read and
 * spoils one condition per case. One test puts a scripted library in place of the decoder and
 * checks the calls it recorded.
 */
#include "host/Jpeg.h"
#include "host/Jpeg.null.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
// A 16 × 8 picture: its left half red, its right half blue, as blue-green-red.
std::vector<u8> TwoHalves()
{
    std::vector<u8> bgr(16 * 8 * 3);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 16; ++x)
        {
            // Rows are packed without padding: pixel x = 8, y = 1 starts at (1 * 16 + 8) * 3 = 72.
            // The green byte p[1] keeps the vector's initial 0.
            u8* p = &bgr[(y * 16 + x) * 3];
            p[0] = x < 8 ? 0x00 : 0xFF;
            p[2] = x < 8 ? 0xFF : 0x00;
        }
    return bgr;
}

std::vector<u8> Encode(const std::vector<u8>& bgr, u32 w, u32 h, u32 channels = 3)
{
    std::vector<u8> jpeg;
    // The stride passed is w * channels, so the input rows must be tightly packed. A failed encode
    // is recorded but does not stop the calling test.
    EXPECT_TRUE(HostEncodeJpeg(bgr.data(), w, h, channels, w * channels, 95, jpeg));
    return jpeg;
}

// The result points into the caller's vector, so pass one that stays alive and is not resized
// before the last read.
IjlCoreProperties Stream(const std::vector<u8>& jpeg)
{
    IjlCoreProperties p;
    EXPECT_EQ(ijlInit(&p), kIjlOk);
    p.jpegBytes = jpeg.data();
    p.jpegSize = u32(jpeg.size());
    return p;
}
} // namespace

TEST(JpegTest, DecodesBlueGreenRedRowsStraightIntoTheCallersRowsAndLeavesThePadding)
{
    const std::vector<u8> jpeg = Encode(TwoHalves(), 16, 8);
    IjlCoreProperties p = Stream(jpeg);
    // This read needs only the stream fields; the destination is still unset here.
    ASSERT_EQ(ijlRead(&p, kIjlReadParamsFromBuffer), kIjlOk);
    EXPECT_EQ(p.jpegWidth, 16u);
    EXPECT_EQ(p.jpegHeight, 8u);
    EXPECT_EQ(p.jpegChannels, 3u);

    // The stride is 48 + 5 = 53, not a multiple of four, so the reader has to use dibPadBytes and
    // cannot assume the usual DIB row alignment.
    const u32 pad = 5, stride = 16 * 3 + pad;
    std::vector<u8> dib(stride * 8, 0xA5);
    p.dibBytes = dib.data();
    p.dibWidth = 16;
    p.dibHeight = 8;
    p.dibChannels = 3;
    p.dibColor = kIjlColorBgr;
    p.dibPadBytes = pad;
    ASSERT_EQ(ijlRead(&p, kIjlReadImageFromBuffer), kIjlOk);
    EXPECT_EQ(ijlFree(&p), kIjlOk);
    for (u32 y = 0; y < 8; ++y)
    {
        const u8* row = &dib[y * stride];
        // JPEG is lossy, so the colours are checked against limits, and in the outermost columns,
        // furthest from the edge between the halves.
        EXPECT_GT(row[2], 0xE0) << y; // red, left
        EXPECT_LT(row[0], 0x20) << y;
        EXPECT_GT(row[15 * 3 + 0], 0xE0) << y; // blue, right
        EXPECT_LT(row[15 * 3 + 2], 0x20) << y;
        for (u32 k = 0; k < pad; ++k)
            EXPECT_EQ(row[16 * 3 + k], 0xA5) << "padding of row " << y;
    }
}

TEST(JpegTest, GreyStreamsComeOutAsThreeEqualChannels)
{
    std::vector<u8> grey(8 * 8);
    // The largest value is 63 * 4 = 252, so the ramp fits a byte without wrapping.
    for (u32 i = 0; i < grey.size(); ++i)
        grey[i] = u8(i * 4);
    const std::vector<u8> jpeg = Encode(grey, 8, 8, 1);
    IjlCoreProperties p = Stream(jpeg);
    std::vector<u8> dib(8 * 8 * 3);
    p.dibBytes = dib.data();
    p.dibWidth = p.dibHeight = 8;
    p.dibChannels = 3;
    p.dibColor = kIjlColorBgr;
    // No parameter read comes first: the image read parses the header itself and fills
    // jpegChannels.
    ASSERT_EQ(ijlRead(&p, kIjlReadImageFromBuffer), kIjlOk);
    EXPECT_EQ(p.jpegChannels, 1u);
    for (std::size_t i = 0; i < dib.size(); i += 3)
    {
        EXPECT_EQ(dib[i], dib[i + 1]);
        EXPECT_EQ(dib[i], dib[i + 2]);
    }
    ijlFree(&p);
}

struct JpegErrorCase
{
    const char* name;
    // Runs once the properties are complete. It may change bytes in place, but must not resize the
    // stream, since jpegBytes already points into it.
    std::function<void(IjlCoreProperties&, std::vector<u8>& stream)> damage;
    i32 ioType;
    i32 expected;
};

class JpegErrorTest : public ::testing::TestWithParam<JpegErrorCase>
{
};

// Every failure is a result code; the destination is written only by a
// successful whole-picture read.
TEST_P(JpegErrorTest, FailsWithItsCodeAndWritesNothing)
{
    std::vector<u8> stream = Encode(TwoHalves(), 16, 8);
    std::vector<u8> dib(16 * 8 * 3, 0x5A);
    IjlCoreProperties p = Stream(stream);
    p.dibBytes = dib.data();
    p.dibWidth = 16;
    p.dibHeight = 8;
    p.dibChannels = 3;
    p.dibColor = kIjlColorBgr;
    GetParam().damage(p, stream);
    EXPECT_EQ(ijlRead(&p, GetParam().ioType), GetParam().expected);
    // The fill value must survive in all 384 bytes, which also catches a partly written picture.
    EXPECT_EQ(dib, std::vector<u8>(16 * 8 * 3, 0x5A));
}

// Each row breaks one condition, so its code has one cause. UnknownIoType damages nothing and
// passes an unsupported read type instead. A height of 9 for a picture 8 high is refused as well
// as a width of 8 for 16, so spare room in the destination does not help: the sizes must match.
INSTANTIATE_TEST_SUITE_P(
    Cases, JpegErrorTest,
    ::testing::Values(
        JpegErrorCase{"NotInitialised", [](IjlCoreProperties& p, std::vector<u8>&) { p.initialised = 0; },
                      kIjlReadParamsFromBuffer, kIjlErrorUninitialised},
        JpegErrorCase{"UnknownIoType", [](IjlCoreProperties&, std::vector<u8>&) {}, 2, kIjlErrorIoType},
        JpegErrorCase{"NoStream", [](IjlCoreProperties& p, std::vector<u8>&) { p.jpegSize = 0; },
                      kIjlReadParamsFromBuffer, kIjlErrorPointer},
        JpegErrorCase{"NotAJpeg",
                      [](IjlCoreProperties&, std::vector<u8>& s) { std::memset(s.data(), 0x42, s.size()); },
                      kIjlReadParamsFromBuffer, kIjlErrorStream},
        JpegErrorCase{"CutInsideItsHeader", [](IjlCoreProperties& p, std::vector<u8>&) { p.jpegSize = 40; },
                      kIjlReadImageFromBuffer, kIjlErrorStream},
        JpegErrorCase{"NarrowerDestination", [](IjlCoreProperties& p, std::vector<u8>&) { p.dibWidth = 8; },
                      kIjlReadImageFromBuffer, kIjlErrorSize},
        JpegErrorCase{"TallerDestination", [](IjlCoreProperties& p, std::vector<u8>&) { p.dibHeight = 9; },
                      kIjlReadImageFromBuffer, kIjlErrorSize},
        JpegErrorCase{"FourChannels", [](IjlCoreProperties& p, std::vector<u8>&) { p.dibChannels = 4; },
                      kIjlReadImageFromBuffer, kIjlErrorLayout},
        JpegErrorCase{"UnknownColourOrder", [](IjlCoreProperties& p, std::vector<u8>&) { p.dibColor = 7; },
                      kIjlReadImageFromBuffer, kIjlErrorLayout},
        JpegErrorCase{"NoDestination", [](IjlCoreProperties& p, std::vector<u8>&) { p.dibBytes = nullptr; },
                      kIjlReadImageFromBuffer, kIjlErrorPointer}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JpegTest, NullLibraryReportsItsScriptAndRecordsTheCalls)
{
    CScopedNullJpeg null;
    null.library.width = 2;
    null.library.height = 2;
    null.library.fill[0] = 1;
    null.library.fill[1] = 2;
    null.library.fill[2] = 3;
    // These bytes are no JPEG, so the successful reads below can come only from the script.
    const u8 stream[4] = {};
    IjlCoreProperties p;
    ijlInit(&p);
    p.jpegBytes = stream;
    p.jpegSize = 4;
    ASSERT_EQ(ijlRead(&p, kIjlReadParamsFromBuffer), kIjlOk);
    EXPECT_EQ(p.jpegWidth, 2u);
    std::vector<u8> dib(2 * 2 * 3);
    p.dibBytes = dib.data();
    p.dibWidth = p.dibHeight = 2;
    p.dibChannels = 3;
    p.dibColor = kIjlColorBgr;
    ASSERT_EQ(ijlRead(&p, kIjlReadImageFromBuffer), kIjlOk);
    // The three fill bytes repeat for each of the 2 * 2 pixels.
    EXPECT_EQ(dib, (std::vector<u8>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
    // A scripted result is handed back unchanged, and the failing read is still recorded, hence
    // the second "read 3".
    null.library.imageResult = -9;
    EXPECT_EQ(ijlRead(&p, kIjlReadImageFromBuffer), -9);
    ijlFree(&p);
    EXPECT_EQ(null.library.Names(), (std::vector<std::string>{"init", "read 1", "read 3", "read 3", "free"}));
}

TEST(JpegTest, EncoderRefusesWhatItCannotWrite)
{
    // Starts with one byte so that the emptiness check after the refusals proves old content was
    // dropped.
    std::vector<u8> out{1};
    const u8 pixel[3] = {};
    // The refusals are, in order: zero width, two channels, five channels, and a stride of 2 where
    // a row needs 1 * 3 bytes.
    EXPECT_FALSE(HostEncodeJpeg(pixel, 0, 1, 3, 3, 90, out));
    EXPECT_FALSE(HostEncodeJpeg(pixel, 1, 1, 2, 2, 90, out));
    EXPECT_FALSE(HostEncodeJpeg(pixel, 1, 1, 5, 5, 90, out));
    EXPECT_FALSE(HostEncodeJpeg(pixel, 1, 1, 3, 2, 90, out));
    EXPECT_TRUE(out.empty());
    // Four channels are cyan, magenta, yellow and black: written, and then
    // refused by the engine's reader, which decodes colour and grey only.
    const u8 cmyk[4] = {0x10, 0x20, 0x30, 0x40};
    ASSERT_TRUE(HostEncodeJpeg(cmyk, 1, 1, 4, 4, 90, out));
    IjlCoreProperties p;
    ASSERT_EQ(ijlInit(&p), kIjlOk);
    p.jpegBytes = out.data();
    p.jpegSize = static_cast<u32>(out.size());
    // The parameter read accepts the four-channel stream and reports it; only the image read
    // refuses.
    ASSERT_EQ(ijlRead(&p, kIjlReadParamsFromBuffer), kIjlOk);
    EXPECT_EQ(p.jpegChannels, 4u);
    u8 bgr[3] = {};
    p.dibBytes = bgr;
    p.dibWidth = p.dibHeight = 1;
    p.dibChannels = 3;
    p.dibColor = kIjlColorBgr;
    EXPECT_EQ(ijlRead(&p, kIjlReadImageFromBuffer), kIjlErrorStream);
    ijlFree(&p);
}

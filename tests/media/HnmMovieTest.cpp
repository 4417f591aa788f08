// The Hnm movie: opening, playing by the player's frames, drawing each codec's
// pictures into 16- and 32-bit targets, and the interface's small rules.
#include "files/TempFolder.h"
#include "graphics/ImageTestUtil.h"
#include "graphics/PixelConvert.h"
#include "host/DirectSound.null.h"
#include "host/Jpeg.h"
#include "host/Timers.null.h"
#include "host/WaveOut.null.h"
#include "media/HnmSoundFile.h"
#include "media/HnmTestUtil.h"
#include "media/pixels/Yuv420.h"
#include "media/video/HnmMovie.h"
#include "media/video/HnmPlayer.h"
#include "media/video/HnmXvidEncoder.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>
#include <xvid.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <thread>
#include <atomic>
#include <chrono>

namespace
{
constexpr u32 kGuard = 0x77777777;

// 0x00RRGGBB pixels.
std::vector<u32> Picture(int width, int height)
{
    std::vector<u32> pixels(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[std::size_t(y) * width + x] = (u32(40 + x * 12) << 16) | (u32(30 + y * 20) << 8) | u32(90 + x * 3);
    return pixels;
}

std::vector<u8> Bgra(const std::vector<u32>& picture)
{
    std::vector<u8> out;
    for (u32 p : picture)
        for (int k = 0; k < 4; ++k)
            out.push_back(u8(p >> (8 * k)));
    return out;
}

struct Video
{
    std::vector<u8> file;
    std::vector<u8> picture; // the frames' chunk
    std::vector<u32> expected32; // what a 32-bit target shows, 0xAARRGGBB
};

enum class ECodec
{
    Ix,
    Jpeg,
    Xvid,
};

// `frames` frames of the same picture of `codec`, 16 x 16.
Video MakeVideo(ECodec codec, u32 frames, u16 width = 16, u16 height = 16)
{
    Video v;
    const std::vector<u32> source = Picture(width, height);
    const char* tag = "IX";
    if (codec == ECodec::Ix)
    {
        CIxEncoder encoder;
        EXPECT_TRUE(encoder.SetSize(width, height));
        EXPECT_TRUE(encoder.EncodeFrame(source.data(), nullptr, 90, true, v.picture));
        for (u32 p : encoder.Reconstruction())
            v.expected32.push_back(p | 0xFF000000u);
    }
    else if (codec == ECodec::Jpeg)
    {
        tag = "JP";
        std::vector<u8> bgr;
        for (u32 p : source)
            bgr.insert(bgr.end(), {u8(p), u8(p >> 8), u8(p >> 16)});
        EXPECT_TRUE(HostEncodeJpeg(bgr.data(), width, height, 3, width * 3u, 100, v.picture));
        // What the library decodes, opaque.
        IjlCoreProperties jpeg{};
        ijlInit(&jpeg);
        jpeg.jpegBytes = v.picture.data();
        jpeg.jpegSize = u32(v.picture.size());
        ijlRead(&jpeg, kIjlReadParamsFromBuffer);
        std::vector<u8> decoded(std::size_t(width) * height * 3);
        jpeg.dibBytes = decoded.data();
        jpeg.dibWidth = width, jpeg.dibHeight = height, jpeg.dibChannels = 3, jpeg.dibColor = kIjlColorBgr;
        EXPECT_EQ(ijlRead(&jpeg, kIjlReadImageFromBuffer), kIjlOk);
        ijlFree(&jpeg);
        for (std::size_t i = 0; i < decoded.size(); i += 3)
            v.expected32.push_back(0xFF000000u | (u32(decoded[i + 2]) << 16) | (u32(decoded[i + 1]) << 8) | decoded[i]);
    }
    else
    {
        tag = "XV";
        CHnmXvidEncoder encoder;
        EXPECT_TRUE(encoder.Create(width, height, 15.0, 2));
        const std::vector<u8> bgra = Bgra(source);
        EXPECT_TRUE(encoder.Encode(bgra.data(), true, v.picture));
        // xvidcore's own decoding into 32-bit pixels.
        const std::vector<u8> out = XvidReference(v.picture, width, height);
        for (std::size_t i = 0; i < out.size(); i += 4)
            v.expected32.push_back(u32(out[i]) | (u32(out[i + 1]) << 8) | (u32(out[i + 2]) << 16) |
                                   (u32(out[i + 3]) << 24));
    }
    CHnmWriter writer;
    writer.header.width = width;
    writer.header.height = height;
    for (u32 n = 0; n < frames; ++n)
    {
        writer.BeginFrame();
        writer.AddChunk(tag, 0, v.picture.data(), v.picture.size());
        writer.EndFrame();
    }
    v.file = writer.Bytes();
    return v;
}

class HnmMovieTest : public HnmTestBase
{
protected:
    void TearDown() override
    {
        movie.Close();
        HnmTestBase::TearDown();
    }
    std::string Write(const std::vector<u8>& bytes)
    {
        return folder.Write("video.hnm", std::string(bytes.begin(), bytes.end())).string();
    }
    // One timer period of the movie's player (its first tick after a start
    // is skipped).
    void Tick() { timers.timers.Advance(movie.GetPlayer()->GetTimerPeriod()); }
    // Ticks until the player has decoded `frames` frames, then waits for it.
    void PlayFrames(i32 frames)
    {
        ASSERT_TRUE(WaitUntil([&] { return movie.GetPlayer()->GetCurrentFrame() >= frames; }, [&] { Tick(); }));
        movie.WaitFrame();
    }

    CTempFolder folder;
    CScopedNullTimers timers;
    CScopedNullSound sound;
    CScopedWaveOutHooks waveOut;
    CHnmMovie movie;
};

TEST_F(HnmMovieTest, AFileThatCannotBeOpenedThrowsAndLeavesTheMovieClosed)
{
    try
    {
        movie.Open((folder / "missing.hnm").c_str());
        FAIL() << "no exception";
    }
    catch (const Halcyte::CMovieException& e)
    {
        EXPECT_STREQ(e.what(), "CHnmMovie::Open : error opening Hnm file");
    }
    EXPECT_EQ(movie.GetImage(), nullptr);
    EXPECT_EQ(movie.GetPlayer(), nullptr);
    EXPECT_EQ(movie.GetState(), kMovieStopped);
}

// A header that claims 16000 x 16000 (a frame image of 1 GB): the player's
// Open refuses it, so the movie makes no frame image.
TEST_F(HnmMovieTest, AHugePictureSizeThrowsBeforeAnyFrameImage)
{
    EXPECT_THROW(movie.Open(Write(OneChunkFile(16000, 16000, "JP", 40)).c_str()), Halcyte::CHnmMovieException);
    EXPECT_EQ(movie.GetImage(), nullptr);
    EXPECT_EQ(movie.GetPlayer(), nullptr);
    EXPECT_EQ(system.Lines(), 1) << system.Trace();
    EXPECT_NE(system.Trace().find("16000 x 16000"), std::string::npos) << system.Trace();
}

struct DrawCase
{
    const char* name;
    ECodec codec;
    u32 targetFormat;
};

class HnmMovieDrawTest : public HnmMovieTest, public ::testing::WithParamInterface<DrawCase>
{
};

TEST_P(HnmMovieDrawTest, EachCodecsPictureIsDrawnInTheTargetsFormat)
{
    const DrawCase& c = GetParam();
    const Video v = MakeVideo(c.codec, 4);
    movie.Open(Write(v.file).c_str());
    EXPECT_EQ(movie.GetWidth(), 16);
    EXPECT_EQ(movie.GetHeight(), 16);
    EXPECT_EQ(movie.GetFrameCount(), 4);
    ASSERT_NE(movie.GetImage(), nullptr);
    EXPECT_NE(movie.GetImage()->flags & kImageLockWrite, 0u);
    movie.Play();
    EXPECT_EQ(movie.GetState(), kMoviePlaying);

    CTestImage target(20, 20, c.targetFormat);
    for (i32 y = 0; y < 20; ++y)
        for (i32 x = 0; x < 20; ++x)
            target.Put(x, y, kGuard & (c.targetFormat == kPixelFormatA8R8G8B8 ? 0xFFFFFFFF : 0xFFFF));
    // Before the first frame nothing is drawn.
    movie.Draw(&target, CRect(2, 3, 17, 18), false);
    EXPECT_EQ(target.Get(2, 3), kGuard & (c.targetFormat == kPixelFormatA8R8G8B8 ? 0xFFFFFFFF : 0xFFFF));

    PlayFrames(1);
    EXPECT_TRUE(movie.HasNewFrame());
    movie.Draw(&target, CRect(2, 3, 17, 18), false);
    EXPECT_FALSE(movie.HasNewFrame());
    // The expected picture in the target's format: 32-bit as it is, 16-bit
    // through the engine's dithered conversion of the same pixels.
    std::vector<u16> expected16(16 * 16);
    if (c.targetFormat != kPixelFormatA8R8G8B8)
    {
        if (c.codec == ECodec::Jpeg)
        {
            std::vector<u8> bgr;
            for (u32 p : v.expected32)
                bgr.insert(bgr.end(), {u8(p), u8(p >> 8), u8(p >> 16)});
            ConvertRgb24To565Mmx(bgr.data(), expected16.data(), 16, 16, 16);
        }
        else
        {
            ConvertRgb32To565Mmx(v.expected32.data(), expected16.data(), 16, 16, 16);
        }
    }
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 16; ++x)
        {
            const std::size_t i = std::size_t(y) * 16 + x;
            if (c.targetFormat == kPixelFormatA8R8G8B8)
            {
                // xvidcore's converter writes its own fourth byte.
                const u32 mask = c.codec == ECodec::Xvid ? 0x00FFFFFF : 0xFFFFFFFF;
                EXPECT_EQ(target.Get(2 + x, 3 + y) & mask, v.expected32[i] & mask) << x << "," << y;
            }
            else
            {
                EXPECT_EQ(target.Get(2 + x, 3 + y), expected16[i]) << x << "," << y;
            }
        }
    EXPECT_EQ(target.Get(1, 3), kGuard & (c.targetFormat == kPixelFormatA8R8G8B8 ? 0xFFFFFFFF : 0xFFFF));
    EXPECT_EQ(target.Get(18, 19), kGuard & (c.targetFormat == kPixelFormatA8R8G8B8 ? 0xFFFFFFFF : 0xFFFF));
    EXPECT_TRUE(target.GuardsIntact());
    EXPECT_EQ(target.flags & kImageLockBits, 0u);

    // Twice for the same frame: the second draw draws nothing.
    target.Put(5, 5, 0);
    movie.Draw(&target, CRect(2, 3, 17, 18), false);
    EXPECT_EQ(target.Get(5, 5), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Hnm, HnmMovieDrawTest,
    ::testing::Values(DrawCase{"Ix32", ECodec::Ix, kPixelFormatA8R8G8B8}, DrawCase{"Ix565", ECodec::Ix, kPixelFormatR5G6B5},
                      DrawCase{"Jpeg32", ECodec::Jpeg, kPixelFormatA8R8G8B8},
                      DrawCase{"Jpeg565", ECodec::Jpeg, kPixelFormatR5G6B5},
                      DrawCase{"Xvid32", ECodec::Xvid, kPixelFormatA8R8G8B8}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClipCase
{
    const char* name;
    ECodec codec;
    u32 mask; // xvidcore's converter writes its own fourth byte
};

class HnmMovieClipTest : public HnmMovieTest, public ::testing::WithParamInterface<ClipCase>
{
};

TEST_P(HnmMovieClipTest, ThePictureIsClippedToTheTarget)
{
    const ClipCase& c = GetParam();
    const Video v = MakeVideo(c.codec, 2);
    movie.Open(Write(v.file).c_str());
    movie.Play();
    PlayFrames(1);
    // Above and left of a target smaller than the picture.
    CTestImage target(8, 8, kPixelFormatA8R8G8B8);
    movie.Draw(&target, CRect(-5, -6, 10, 9), false);
    for (i32 y = 0; y < 8; ++y)
        for (i32 x = 0; x < 8; ++x)
            ASSERT_EQ(target.Get(x, y) & c.mask, v.expected32[std::size_t(y + 6) * 16 + x + 5] & c.mask)
                << x << "," << y;
    EXPECT_TRUE(target.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Hnm, HnmMovieClipTest,
                         ::testing::Values(ClipCase{"Jpeg", ECodec::Jpeg, 0xFFFFFFFF},
                                           ClipCase{"Xvid", ECodec::Xvid, 0x00FFFFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

// The JPEG roads of the movie against the library's own 3-byte pixels drawn
// as 24-bit ones (what the movie showed before it kept the planes): a colour
// picture kept as planes, in the blue-first and the red-first colour order
// of the header (whose red and blue land swapped), and a grey one, which the
// library hands over only as pixels; at the video's usual kind of size, at
// the narrowest and odd sizes the planes take, and at a width too narrow for
// them (chroma of two columns), which takes the pixel road.
struct JpegRoadCase
{
    const char* name;
    u8 colourOrder;
    bool grey;
    u32 width = 40, height = 24;
};

class HnmMovieJpegRoadTest : public HnmMovieTest, public ::testing::WithParamInterface<JpegRoadCase>
{
};

TEST_P(HnmMovieJpegRoadTest, DrawsTheLibrarysPixels)
{
    const JpegRoadCase& c = GetParam();
    const u32 kW = c.width, kH = c.height;
    std::vector<u8> pixels;
    for (u32 y = 0; y < kH; ++y)
        for (u32 x = 0; x < kW; ++x)
        {
            const u8 b = u8(x * 6), g = u8(y * 10), r = u8(200 - x * 3 - y);
            if (c.grey)
                pixels.push_back(u8((b + g + r) / 3));
            else
                pixels.insert(pixels.end(), {b, g, r});
        }
    std::vector<u8> jpeg;
    ASSERT_TRUE(HostEncodeJpeg(pixels.data(), kW, kH, c.grey ? 1 : 3, kW * (c.grey ? 1 : 3), 80, jpeg));
    IjlCoreProperties library{};
    ijlInit(&library);
    library.jpegBytes = jpeg.data();
    library.jpegSize = u32(jpeg.size());
    std::vector<u8> decoded(std::size_t(kW) * kH * 3);
    library.dibBytes = decoded.data();
    library.dibWidth = kW, library.dibHeight = kH, library.dibChannels = 3;
    library.dibColor = c.colourOrder ? kIjlColorRgb : kIjlColorBgr;
    ASSERT_EQ(ijlRead(&library, kIjlReadImageFromBuffer), kIjlOk);
    ijlFree(&library);

    CHnmWriter writer;
    writer.header.width = kW;
    writer.header.height = kH;
    writer.header.jpegColourOrder = c.colourOrder;
    for (int n = 0; n < 3; ++n)
    {
        writer.BeginFrame();
        writer.AddChunk("JP", 0, jpeg.data(), jpeg.size());
        writer.EndFrame();
    }
    movie.Open(Write(writer.Bytes()).c_str());
    movie.Play();
    i32 frame = 0;
    for (const u32 format : {kPixelFormatA8R8G8B8, kPixelFormatR5G6B5})
    {
        // A new frame for each format: a frame is drawn once.
        PlayFrames(++frame);
        CTestImage target(kW, kH, format);
        movie.Draw(&target, CRect(0, 0, kW - 1, kH - 1), false);
        CTestImage expected(kW, kH, format);
        ChooseRgb24Converter(expected.format)(decoded.data(), expected.PixelAddress(0, 0), kW, kH, expected.pitch);
        for (u32 y = 0; y < kH; ++y)
            for (u32 x = 0; x < kW; ++x)
                ASSERT_EQ(target.Get(i32(x), i32(y)), expected.Get(i32(x), i32(y))) << x << "," << y << " format " << format;
        EXPECT_TRUE(target.GuardsIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(Hnm, HnmMovieJpegRoadTest,
                         ::testing::Values(JpegRoadCase{"BlueFirst", 0, false}, JpegRoadCase{"RedFirst", 1, false},
                                           JpegRoadCase{"Grey", 0, true},
                                           JpegRoadCase{"Narrowest5x5", 0, false, 5, 5},
                                           JpegRoadCase{"Odd7x3RedFirst", 1, false, 7, 3},
                                           JpegRoadCase{"TooNarrow4x6", 0, false, 4, 6},
                                           JpegRoadCase{"TooNarrow3x1", 1, false, 3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The movie draws XviD planes into 32-bit targets by its own converter: it
// must give what xvidcore's converter gives, for every luma and chroma value.
TEST(HnmMovieXvidColours, ThePlayersConverterGivesXvidcoresValuesForEveryYuv)
{
    xvid_gbl_init_t init{};
    init.version = XVID_VERSION;
    ASSERT_GE(xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr), 0);
    // 256 x 256 pictures: each 2 x 2 block one (u, v) pair, 65,536 pairs over
    // 4 pictures; its four luma values step through all 256 over 64 passes.
    constexpr int kSide = 256, kChroma = kSide / 2;
    std::vector<u8> y(kSide * kSide), u(kChroma * kChroma), v(kChroma * kChroma);
    std::vector<u8> ours(kSide * kSide * 4), theirs(kSide * kSide * 4);
    for (int picture = 0; picture < 4; ++picture)
        for (int pass = 0; pass < 64; ++pass)
        {
            for (int i = 0; i < kChroma * kChroma; ++i)
            {
                const int pair = picture * kChroma * kChroma + i;
                u[i] = u8(pair), v[i] = u8(pair >> 8);
                const int bx = (i % kChroma) * 2, by = (i / kChroma) * 2;
                for (int k = 0; k < 4; ++k)
                    y[std::size_t(by + k / 2) * kSide + bx + k % 2] = u8(pass * 4 + k);
            }
            ConvertYuv420ToBgra(y.data(), kSide, u.data(), v.data(), kChroma, ours.data(), kSide * 4, kSide, kSide);
            xvid_gbl_convert_t convert{};
            convert.version = XVID_VERSION;
            convert.input.csp = XVID_CSP_INTERNAL;
            convert.input.plane[0] = y.data(), convert.input.plane[1] = u.data(), convert.input.plane[2] = v.data();
            convert.input.stride[0] = kSide, convert.input.stride[1] = convert.input.stride[2] = kChroma;
            convert.output.csp = XVID_CSP_BGRA;
            convert.output.plane[0] = theirs.data();
            convert.output.stride[0] = kSide * 4;
            convert.width = kSide, convert.height = kSide;
            ASSERT_GE(xvid_global(nullptr, XVID_GBL_CONVERT, &convert, nullptr), 0);
            if (ours != theirs)
            {
                const auto at = std::mismatch(ours.begin(), ours.end(), theirs.begin()).first - ours.begin();
                FAIL() << "picture " << picture << " pass " << pass << " byte " << at;
            }
        }
}

TEST_F(HnmMovieTest, BordersAreClearedAroundThePicture)
{
    const Video v = MakeVideo(ECodec::Ix, 2);
    movie.Open(Write(v.file).c_str());
    movie.Play();
    PlayFrames(1);
    // A 640 x 480 screen with the picture rectangle of rows 60 to 419.
    CTestImage target(640, 480, kPixelFormatA8R8G8B8);
    for (i32 y = 0; y < 480; ++y)
        for (i32 x = 0; x < 640; ++x)
            target.Put(x, y, kGuard);
    movie.Draw(&target, CRect(0, 60, 639, 419), true);
    EXPECT_EQ(target.Get(300, 0), 0xFF000000u);
    EXPECT_EQ(target.Get(300, 60), 0xFF000000u);
    EXPECT_EQ(target.Get(300, 61), kGuard);
    EXPECT_EQ(target.Get(300, 418), kGuard);
    EXPECT_EQ(target.Get(300, 419), 0xFF000000u);
    EXPECT_EQ(target.Get(639, 479), 0xFF000000u);
    EXPECT_EQ(target.Get(0, 200), kGuard); // no columns
    EXPECT_EQ(target.Get(5, 62), v.expected32[2 * 16 + 5]);
}

struct TexCase
{
    const char* name;
    u16 width, height;
    float right, bottom;
};

class HnmMovieTexTest : public HnmMovieTest, public ::testing::WithParamInterface<TexCase>
{
};

TEST_P(HnmMovieTexTest, TextureCoordinatesInAPowerOfTwoTexture)
{
    const TexCase& c = GetParam();
    CHnmWriter writer;
    writer.header.width = c.width;
    writer.header.height = c.height;
    writer.BeginFrame();
    writer.AddChunk("IX", 0, "x", 1);
    writer.EndFrame();
    movie.Open(Write(writer.Bytes()).c_str());
    movie.Play();
    float coords[4] = {-1, -1, -1, -1};
    movie.GetTexCoords(coords);
    EXPECT_EQ(coords[0], 0.0f);
    EXPECT_EQ(coords[1], 0.0f);
    EXPECT_FLOAT_EQ(coords[2], c.right);
    EXPECT_FLOAT_EQ(coords[3], c.bottom);
}

INSTANTIATE_TEST_SUITE_P(Hnm, HnmMovieTexTest,
                         ::testing::Values(TexCase{"Vga", 640, 480, 0.625f, 0.9375f},
                                           TexCase{"PowersOfTwo", 512, 256, 1.0f, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HnmMovieTest, TimeVolumeTrackAndTheEnd)
{
    const Video v = MakeVideo(ECodec::Ix, 32, 8, 8);
    movie.Open(Write(v.file).c_str());
    EXPECT_FLOAT_EQ(movie.GetFrameRate(), 15.0f);
    EXPECT_FLOAT_EQ(movie.GetDuration(), 32.0f / 15.0f);

    // 1.0 stores 1.0 and the player refuses 100; 0.5 gives it 50.
    movie.SetVolume(1.0f);
    EXPECT_EQ(movie.GetVolume(), 1.0f);
    EXPECT_EQ(movie.GetPlayer()->GetStartVolume(), 100);
    movie.SetVolume(0.5f);
    EXPECT_EQ(movie.GetPlayer()->GetStartVolume(), 50);

    movie.AddFlags(0x7);
    EXPECT_THROW(movie.SoundTrack(0), Halcyte::CHnmMovieException);
    EXPECT_EQ(movie.GetFlags(), 4u);
    EXPECT_EQ(movie.GetSoundTrack(), 0);

    movie.Play();
    PlayFrames(30);
    ASSERT_EQ(movie.GetCurrentFrame(), 30);
    EXPECT_FLOAT_EQ(movie.GetCurrentTime(), 2.0f);
    movie.Pause(true);
    EXPECT_EQ(movie.GetState(), kMoviePaused);
    EXPECT_FALSE(movie.GetPlayer()->IsTimerActive());
    movie.Pause(false);
    EXPECT_EQ(movie.GetState(), kMoviePlaying);

    // The end of the video: the next wait stops the movie.
    ASSERT_TRUE(WaitUntil([&] { return !movie.GetPlayer()->IsPlaying(); }, [&] { Tick(); }));
    movie.WaitFrame();
    movie.WaitFrame();
    EXPECT_EQ(movie.GetState(), kMovieStopped);
    EXPECT_FALSE(movie.GetPlayer()->IsOpen());
}

// A second Play while the movie plays (or is paused) keeps the playback and
// its frame event: the next wait hands over the next frame rather than
// spinning to the video's end (or for ever, behind a paused player). The
// clock runs on a thread of its own, as the engine's does, and closes the
// player after a bound so that a wait that never ends fails the test instead
// of hanging it.
TEST_F(HnmMovieTest, PlayingAgainWhilePlayingKeepsThePlaybackAndItsFrames)
{
    const Video v = MakeVideo(ECodec::Ix, 300, 8, 8);
    movie.Open(Write(v.file).c_str());
    movie.Play();
    PlayFrames(3);
    CHnmPlayer* player = movie.GetPlayer();
    std::atomic<bool> done{false};
    std::atomic<bool> closedByBound{false};
    std::thread clock([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && player->IsPlaying())
        {
            if (std::chrono::steady_clock::now() > limit)
            {
                closedByBound = true;
                player->Close();
                break;
            }
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    auto waitOnce = [&] {
        const i32 before = movie.GetCurrentFrame();
        movie.WaitFrame();
        return movie.GetCurrentFrame() - before;
    };

    movie.Play();
    EXPECT_EQ(movie.GetState(), kMoviePlaying);
    const i32 step = waitOnce();
    EXPECT_GE(step, 1);
    EXPECT_LT(movie.GetCurrentFrame(), 250) << "the wait ran on to the end of the video";
    EXPECT_TRUE(movie.HasNewFrame());

    movie.Pause(true);
    movie.Play(); // resumes the paused playback
    EXPECT_EQ(movie.GetState(), kMoviePlaying);
    EXPECT_TRUE(player->IsTimerActive());
    EXPECT_GE(waitOnce(), 1);
    EXPECT_LT(movie.GetCurrentFrame(), 250);
    done = true;
    clock.join();
    EXPECT_FALSE(closedByBound) << "a wait for a frame never ended";
}

// A sound output that opens but refuses the pre-roll's first buffer: the
// video plays on the timer instead, and its end stops the movie (the main
// thread waited in WaitFrame for a frame that nothing would bring).
TEST_F(HnmMovieTest, AVideoWhoseSoundRefusesItsFirstBufferPlaysToItsEnd)
{
    waveOut.hooks.faults[EWaveOutCall::Write] = {MMSYSERR_NOMEM};
    const SoundFile f = MakeSoundFile({});
    movie.Open(Write(f.hnm).c_str());
    movie.Play();
    ASSERT_EQ(movie.GetState(), kMoviePlaying);
    CHnmPlayer* player = movie.GetPlayer();
    ASSERT_FALSE(player->HasSound()); // else nothing paces the frames below
    EXPECT_EQ(player->GetWaveOut(), nullptr);
    for (i32 frame = 2; frame <= 10; ++frame)
    {
        PlayFrames(frame);
        EXPECT_EQ(movie.GetCurrentFrame(), frame);
    }
    ASSERT_TRUE(WaitUntil([&] { return !player->IsPlaying(); }, [&] { Tick(); }));
    movie.WaitFrame();
    EXPECT_EQ(movie.GetState(), kMovieStopped);
}
} // namespace

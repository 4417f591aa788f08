// The picture half of the frame step: output formats and buffers, IX, JP and
// XV pictures into memory, enlarged output, the DirectDraw surface of mode 0
// and the alpha mask.
#include "graphics/PixelConvert.h"
#include "host/DirectDraw.h"
#include "host/Display.null.h"
#include "host/Jpeg.h"
#include "host/Timers.null.h"
#include "media/HnmTestUtil.h"
#include "media/ix/Ix.h"
#include "media/pixels/Upscale.h"
#include "media/video/HnmPlayer.h"
#include "media/video/HnmXvidEncoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using Chunk = std::pair<const char*, std::vector<u8>>;

// Each inner vector of frames is one frame, and its chunks are written in the order given, so
// {{"AL", mask}, {"IX", key}} puts the mask ahead of the picture it belongs to. The file has as
// many frames as the outer vector has entries.
std::vector<u8> MakeFile(u16 width, u16 height, const std::vector<std::vector<Chunk>>& frames, u8 colourOrder = 0)
{
    CHnmWriter writer;
    writer.header.width = width;
    writer.header.height = height;
    writer.header.jpegColourOrder = colourOrder;
    for (const auto& frame : frames)
    {
        writer.BeginFrame();
        for (const Chunk& chunk : frame)
            writer.AddChunk(chunk.first, 0, chunk.second.data(), chunk.second.size());
        writer.EndFrame();
    }
    return writer.Bytes();
}

// 0x00RRGGBB pixels that move with the frame number.
std::vector<u32> Picture(int width, int height, int frame)
{
    std::vector<u32> pixels(std::size_t(width) * height);
    // Red moves by 40 and green by 10 with each frame, while blue depends on the position alone.
    // The masks wrap the sums at 256: in a 640 wide picture of frame 0, red at x = 29 is 261 and
    // becomes 5. A 16 x 8 picture of frame 0 stays below 256 in all three channels.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[std::size_t(y) * width + x] = (u32((x * 9 + frame * 40) & 0xFF) << 16) |
                                                  (u32((y * 23 + frame * 10) & 0xFF) << 8) | u32((x + y) * 5 & 0xFF);
    return pixels;
}

// Low bits are cut off, not rounded, as the expected pictures must match the decoder's output
// exactly. 6 green bits give 565, another count gives 555: 0x00FF8040 becomes 0xFC08 in 565 (31,
// 32, 8) and 0x7E08 in 555 (31, 16, 8).
u16 Pack(u32 p, u32 greenBits)
{
    const u32 r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return greenBits == 6 ? u16(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
                          : u16(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

// What the IX decoder writes for the encoder's reconstruction, in a depth.
std::vector<u8> InDepth(const std::vector<u32>& picture, i32 depth)
{
    std::vector<u8> out;
    // Bytes go out lowest first, the order in which a little-endian target holds its pixels. A
    // depth of 32 copies the pixel's top byte as it stands; 16 packs to 565 and other depths to
    // 555.
    for (u32 p : picture)
    {
        if (depth == 32)
        {
            for (int k = 0; k < 4; ++k)
                out.push_back(u8(p >> (8 * k)));
        }
        else
        {
            const u16 v = Pack(p, depth == 16 ? 6 : 5);
            out.push_back(u8(v));
            out.push_back(u8(v >> 8));
        }
    }
    return out;
}

// 3-byte pixels (blue, green, red) of a picture.
std::vector<u8> Bgr(const std::vector<u32>& picture)
{
    std::vector<u8> out;
    for (u32 p : picture)
    {
        out.push_back(u8(p));
        out.push_back(u8(p >> 8));
        out.push_back(u8(p >> 16));
    }
    return out;
}

// JPEG loses detail, so a test that compares with the source picture needs a tolerance. An exact
// comparison has to start from what the library decodes from these bytes.
std::vector<u8> Jpeg(int width, int height, int frame)
{
    const std::vector<u8> bgr = Bgr(Picture(width, height, frame));
    std::vector<u8> out;
    EXPECT_TRUE(HostEncodeJpeg(bgr.data(), u32(width), u32(height), 3, u32(width) * 3, 100, out));
    return out;
}

// Compares the first `take` bytes of each group of `step` bytes, so a step of 4 with a take of 3
// would pass over a fourth byte; the defaults compare all n bytes. With a larger step, n has to be
// a multiple of it, or the last group reads past n. The bytes are widened to int first, so 3
// against 250 counts as 247 and does not wrap.
int MaxDifference(const u8* a, const u8* b, std::size_t n, std::size_t step = 1, std::size_t take = 1)
{
    int worst = 0;
    for (std::size_t i = 0; i < n; i += step)
        for (std::size_t k = 0; k < take; ++k)
            worst = std::max(worst, std::abs(int(a[i + k]) - int(b[i + k])));
    return worst;
}

// A key XviD picture of Picture(width, height, 0), VOL header first.
std::vector<u8> XvidKeyPicture(int width, int height)
{
    CHnmXvidEncoder encoder;
    std::vector<u8> bgra, xv;
    for (u32 p : Picture(width, height, 0))
        for (int k = 0; k < 4; ++k)
            bgra.push_back(u8(p >> (8 * k)));
    // If the encoder cannot be created the result stays empty, which is why the tests assert that
    // the chunk is not empty before they build a file from it.
    if (encoder.Create(width, height, 15.0, 2))
        encoder.Encode(bgra.data(), true, xv);
    return xv;
}

// Targets are filled with this byte before playing; where it is still found afterwards, the player
// is taken to have left the target alone.
constexpr u8 kGuard = 0x5A;

// A test opens a file held in memory with Open, starts it with PlayTo and moves on with StepTo.
// Time passes only when a step advances the null timers, so no test depends on the real clock for
// its frames. MakeSurface is for the tests that draw to DirectDraw instead of memory.
class HnmPictureTest : public HnmTestBase
{
protected:
    // For a memory source the length goes in through SetSource, and Open then takes the address of
    // the bytes where a file name would stand. SetSource therefore has to come first. The bytes
    // are kept in a member so that the address stays good after this returns; a test closes the
    // player before it opens another file, because that replaces them.
    i32 Open(std::vector<u8> bytes, i32 depth)
    {
        file = std::move(bytes);
        EXPECT_TRUE(player.SetSource(kHnmSourceMemory, nullptr, file.size()));
        return player.Open(reinterpret_cast<const char*>(file.data()), depth);
    }
    // Plays until frame `frame` has been decoded (the first tick after a
    // start is skipped; Play decodes nothing itself without sound).
    void PlayTo(void* target, i32 mode, i32 frame)
    {
        // An ASSERT that fails here ends this helper and not the test that called it, so the
        // checks that follow in the test still run.
        ASSERT_EQ(player.Play(target, mode, 0, 4), kHnmOk);
        StepTo(frame);
    }
    void StepTo(i32 frame)
    {
        // The player's counter is one ahead of the index of the last decoded frame: frame 0 is
        // done when the counter reads 1, and StepTo(2) waits for 3. A player that has stopped also
        // ends the wait, so reaching this point does not by itself prove that the frame was
        // decoded; the picture checks after it do.
        ASSERT_TRUE(WaitUntil([&] { return player.GetCurrentFrame() > frame || !player.IsPlaying(); },
                              [&] { timers.timers.Advance(player.GetTimerPeriod()); }));
    }

    // An off-screen surface of the null display, in 565 or 32 bits.
    IDirectDrawSurface4* MakeSurface(u32 width, u32 height, u32 bits)
    {
        // The null display has to be in place before DirectDrawCreate is called. What is made here
        // is kept in members for TearDown to release, also when a later step fails and null is
        // returned. The members have room for one surface, so a test calls this once.
        display = std::make_unique<CScopedNullDisplay>();
        IDirectDraw* first = nullptr;
        void* fourth = nullptr;
        if (DirectDrawCreate(nullptr, &first, nullptr) != DD_OK || first->QueryInterface(IID_IDirectDraw4, &fourth) != S_OK)
            return nullptr;
        // QueryInterface gave the version 4 interface a reference of its own, so the first
        // interface can go at once.
        first->Release();
        directDraw = static_cast<IDirectDraw4*>(fourth);
        directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        // DirectDraw reads just the fields that these flags announce; a size or pixel format
        // filled in below without its flag would be ignored.
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        d.dwWidth = width;
        d.dwHeight = height;
        d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        d.ddpfPixelFormat.dwFlags = DDPF_RGB;
        d.ddpfPixelFormat.dwRGBBitCount = bits;
        // The masks are 8 bits a channel for 32 bits, and 565 for any other count.
        d.ddpfPixelFormat.dwRBitMask = bits == 32 ? 0xFF0000 : 0xF800;
        d.ddpfPixelFormat.dwGBitMask = bits == 32 ? 0x00FF00 : 0x07E0;
        d.ddpfPixelFormat.dwBBitMask = bits == 32 ? 0x0000FF : 0x001F;
        if (directDraw->CreateSurface(&d, &surfaceObject, nullptr) != DD_OK)
            return nullptr;
        return surfaceObject;
    }
    // The surface's rows back to back.
    std::vector<u8> SurfacePixels(IDirectDrawSurface4* surface)
    {
        DDSURFACEDESC2 locked{};
        locked.dwSize = kDDSurfaceDesc2Size;
        std::vector<u8> out;
        if (surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr) != DD_OK)
            return out;
        // The length of a row in visible bytes, without the padding that the pitch may add: a 40
        // pixel row of 32 bits is 160 bytes. Dropping the padding lets the tests index the copy by
        // width alone.
        const u32 row = locked.dwWidth * locked.ddpfPixelFormat.dwRGBBitCount / 8;
        for (u32 y = 0; y < locked.dwHeight; ++y)
        {
            // Rows are found by the pitch, which can be larger than the row. The pointer holds
            // only until Unlock, so the pixels are copied out before it.
            const auto* p = static_cast<const u8*>(locked.lpSurface) + std::size_t(y) * u32(locked.lPitch);
            out.insert(out.end(), p, p + row);
        }
        surface->Unlock(nullptr);
        return out;
    }
    // The order matters: the player goes first because it may have been given the surface to draw
    // on, then the surface, the DirectDraw object that made it, and last the null display beneath
    // them both. The base class is torn down after all of that.
    void TearDown() override
    {
        player.Destroy();
        if (surfaceObject)
            surfaceObject->Release();
        if (directDraw)
            directDraw->Release();
        display.reset();
        HnmTestBase::TearDown();
    }

    // Declared ahead of the player, so the null timers exist before it is constructed and outlast
    // its destruction.
    CScopedNullTimers timers;
    CHnmPlayer player;
    // The bytes of the open file. As a later member this is destroyed before the player, which is
    // one more reason for TearDown to destroy the player explicitly.
    std::vector<u8> file;
    std::unique_ptr<CScopedNullDisplay> display;
    // Both pointers are owned references, null in tests that make no surface, which is why
    // TearDown checks them.
    IDirectDraw4* directDraw = nullptr;
    IDirectDrawSurface4* surfaceObject = nullptr;
};

TEST_F(HnmPictureTest, TheOutputFormatAndItsBuffers)
{
    EXPECT_EQ(player.SetOutputFormat(16), kHnmErrOpen); // before any Open
    const std::vector<u8> ix = KeyIxPayload(16, 8);
    ASSERT_EQ(Open(MakeFile(16, 8, {{{"IX", ix}}}), 16), kHnmOk);
    EXPECT_EQ(player.GetBytesPerPixel(), 2u);
    EXPECT_EQ(player.GetGreenMask(), 0x07E0u);
    const u8* a = player.GetBufferA();
    const u8* b = player.GetBufferB();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(player.GetCurrentBuffer(), b);
    // The whole of buffer A, 16 x 8 pixels of 2 bytes or 256 bytes, starts black.
    EXPECT_TRUE(std::all_of(a, a + 16 * 8 * 2, [](u8 v) { return v == 0; }));

    // A depth the player does not know is refused with an error that is also kept as the last
    // error. The masks and the buffers of the earlier format stay in use.
    EXPECT_EQ(player.SetOutputFormat(24), kHnmErrArgument);
    EXPECT_EQ(player.GetLastError(), kHnmErrArgument);
    EXPECT_EQ(player.GetGreenMask(), 0x07E0u);
    EXPECT_EQ(player.GetBufferB(), b);

    // 16 to 15 keeps the buffers and changes the masks.
    EXPECT_EQ(player.SetOutputFormat(15), kHnmOk);
    // The 555 masks: red moves down to bits 10 to 14 and green shrinks from six bits to five. A
    // pixel is still 2 bytes, so the buffers have the right size already.
    EXPECT_EQ(player.GetRedMask(), 0x7C00u);
    EXPECT_EQ(player.GetGreenMask(), 0x03E0u);
    EXPECT_EQ(player.GetBlueMask(), 0x001Fu);
    EXPECT_EQ(player.GetBufferA(), a);
    EXPECT_EQ(player.GetBufferB(), b);
    // 16 to 32 makes them again.
    EXPECT_EQ(player.SetOutputFormat(32), kHnmOk);
    EXPECT_EQ(player.GetBytesPerPixel(), 4u);
    EXPECT_EQ(player.GetRedMask(), 0xFF0000u);
    EXPECT_NE(player.GetBufferB(), b);
    EXPECT_NE(player.GetBufferA(), a);
    // Depth 0 (the movie opens without one) changes nothing and fails nothing.
    player.Close();
    ASSERT_EQ(Open(MakeFile(16, 8, {{{"IX", ix}}}), 0), kHnmOk);
    // Without a depth the Open succeeds but makes no picture buffer, unlike the 16-bit Open at the
    // start of the test.
    EXPECT_EQ(player.GetBufferA(), nullptr);
}

// One claimed picture size, the depth it is opened with and what Open must return. The depths
// differ from case to case, 0 included, to show that the limit does not hang on them.
struct SizeCase
{
    const char* name;
    u16 width, height;
    i32 depth;
    i32 result;
};

// gtest finds this by argument lookup and prints the case's name in its messages; otherwise it
// would dump the struct's raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class HnmPictureSizeTest : public HnmPictureTest, public ::testing::WithParamInterface<SizeCase>
{
};

// A damaged header claims a size no frame of the file holds: over 4096 a
// side it fails the Open with one trace line, before any picture memory is
// asked for, whatever the depth.
TEST_P(HnmPictureSizeTest, ASizeOverTheLimitFailsTheOpen)
{
    const SizeCase& c = GetParam();
    std::vector<u8> bytes = MakeFile(16, 8, {{{"IX", KeyIxPayload(16, 8)}}});
    // The size is overwritten in the finished file, low byte first: width at bytes 8 and 9, height
    // at 10 and 11. A width of 4104 (0x1008) is stored as 0x08, 0x10. The frame data still belongs
    // to a 16 x 8 picture.
    bytes[8] = u8(c.width), bytes[9] = u8(c.width >> 8);
    bytes[10] = u8(c.height), bytes[11] = u8(c.height >> 8);
    EXPECT_EQ(Open(bytes, c.depth), c.result);
    // A side of exactly 4096 is still accepted, and without a trace line; the limit refuses what
    // is above it.
    if (c.result == kHnmOk)
    {
        EXPECT_TRUE(player.IsOpen());
        EXPECT_EQ(system.Trace(), "");
        return;
    }
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.GetBufferA(), nullptr);
    EXPECT_EQ(player.GetBufferB(), nullptr);
    EXPECT_EQ(system.Lines(), 1) << system.Trace();
    EXPECT_NE(system.Trace().find("a picture of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                  ", over 4096 a side"),
              std::string::npos)
        << system.Trace();
}

INSTANTIATE_TEST_SUITE_P(Hnm, HnmPictureSizeTest,
                         ::testing::Values(SizeCase{"Huge", 16000, 16000, 32, kHnmErrMemory},
                                           SizeCase{"HugeWithoutDepth", 65528, 65528, 0, kHnmErrMemory},
                                           SizeCase{"TooWide", 4104, 8, 16, kHnmErrMemory},
                                           SizeCase{"TooTall", 8, 4097, 15, kHnmErrMemory},
                                           SizeCase{"TheLimit", 4096, 8, 32, kHnmOk}),
                         [](const auto& info) { return std::string(info.param.name); });

class HnmIxDepthTest : public HnmPictureTest, public ::testing::WithParamInterface<i32>
{
};

TEST_P(HnmIxDepthTest, KeyAndInterPicturesReachTheTargetInTheOutputFormat)
{
    const i32 depth = GetParam();
    CIxEncoder encoder;
    ASSERT_TRUE(encoder.SetSize(16, 8));
    std::vector<u8> key, inter;
    ASSERT_TRUE(encoder.EncodeFrame(Picture(16, 8, 0).data(), nullptr, 90, true, key));
    const std::vector<u32> first = encoder.Reconstruction();
    // The inter picture is encoded against the reconstruction of the key picture, not its source.
    // The decoder has only the lossy key picture to build on, so a difference taken from the
    // source would not lead to the expected second picture.
    ASSERT_TRUE(encoder.EncodeFrame(Picture(16, 8, 1).data(), first.data(), 90, false, inter));
    const std::vector<u32> second = encoder.Reconstruction();
    ASSERT_EQ(Open(MakeFile(16, 8, {{{"IX", key}}, {{"IX", inter}}, {{"IX", inter}}}), depth), kHnmOk);

    // 256 bytes for depths 15 and 16, 512 for 32. The target gets 16 guard bytes more, which show
    // at the end whether a decode ran past the picture.
    const std::size_t bytes = 16 * 8 * (depth == 32 ? 4 : 2);
    std::vector<u8> target(bytes + 16, kGuard);
    PlayTo(target.data(), kHnmOutputMemory, 0);
    EXPECT_EQ(std::vector<u8>(target.begin(), target.begin() + std::ptrdiff_t(bytes)), InDepth(first, depth));
    StepTo(1);
    // The inter picture is built on the previous one: the buffers swapped.
    EXPECT_EQ(std::vector<u8>(target.begin(), target.begin() + std::ptrdiff_t(bytes)), InDepth(second, depth));
    EXPECT_TRUE(std::all_of(target.begin() + std::ptrdiff_t(bytes), target.end(), [](u8 v) { return v == kGuard; }));
    EXPECT_EQ(system.Trace(), "");
}

INSTANTIATE_TEST_SUITE_P(Hnm, HnmIxDepthTest, ::testing::Values(15, 16, 32));

TEST_F(HnmPictureTest, ScaledOutputEnlargesA640WidePictureOnly)
{
    CIxEncoder encoder;
    ASSERT_TRUE(encoder.SetSize(640, 480));
    std::vector<u8> key;
    ASSERT_TRUE(encoder.EncodeFrame(Picture(640, 480, 0).data(), nullptr, 60, true, key));
    // Asked for before Open, which then works out the output size: 640 x 480 grows by 800/640 to
    // 800 x 600, and a work buffer is made.
    ASSERT_TRUE(player.SetScaledOutput(800));
    ASSERT_EQ(Open(MakeFile(640, 480, {{{"IX", key}}}), 15), kHnmOk);
    EXPECT_EQ(player.GetOutputWidth(), 800u);
    EXPECT_EQ(player.GetOutputHeight(), 600u);
    ASSERT_NE(player.GetWorkBuffer(), nullptr);
    std::vector<u8> target(800 * 600 * 2, kGuard);
    PlayTo(target.data(), kHnmOutputMemory, 0);
    // What the IX decoder itself makes of the picture in 555.
    std::vector<u8> picture(640 * 480 * 2);
    // A key picture needs no earlier one, so a black previous picture will do for the decoder
    // here.
    std::vector<u8> previous(640 * 480 * 2, 0);
    ASSERT_TRUE(IxSetOutput555(640, 480));
    ASSERT_TRUE(IxDecodeFrame(key.data(), key.size(), previous.data(), picture.data()));
    // Filled with the same guard as the target, so that bytes the enlarging routine does not write
    // compare equal too, provided the player left them alone as well.
    std::vector<u8> expected(800 * 600 * 2, kGuard);
    Upscale555To800MMX(picture.data(), expected.data(), 480, 800);
    // Looks for the first byte that differs, so that a failure reports one position and not two
    // buffers of 960,000 bytes.
    std::size_t firstDifference = 0;
    while (firstDifference < target.size() && target[firstDifference] == expected[firstDifference])
        ++firstDifference;
    EXPECT_EQ(firstDifference, target.size());
    player.Close();

    // A narrower video is shown at its own size.
    ASSERT_TRUE(player.SetScaledOutput(800));
    ASSERT_EQ(Open(MakeFile(16, 8, {{{"IX", KeyIxPayload(16, 8)}}}), 15), kHnmOk);
    EXPECT_EQ(player.GetOutputWidth(), 16u);
    EXPECT_EQ(player.GetWorkBuffer(), nullptr);
}

TEST_F(HnmPictureTest, JpegPicturesIn3BytePixelsAndDamagedOnesLeaveTheLastPicture)
{
    const std::vector<u8> good = Jpeg(16, 8, 0);
    std::vector<u8> damaged = good;
    // 40 bytes keep the start of the JPEG and cut off the rest, so the chunk is there but cannot
    // be decoded.
    damaged.resize(40);
    const std::vector<u8> larger = Jpeg(32, 8, 1);
    ASSERT_EQ(Open(MakeFile(16, 8, {{{"JP", good}}, {{"JP", damaged}}, {{"JP", larger}}, {{"JP", good}}}), 0),
              kHnmOk);
    // The movie's frame image: width x height x 4 bytes.
    std::vector<u8> target(16 * 8 * 4, kGuard);
    PlayTo(target.data(), kHnmOutputMemory, 0);
    const std::vector<u8> bgr = Bgr(Picture(16, 8, 0));
    // The first 16 x 8 x 3 = 384 bytes hold the picture. A difference of up to 16 a channel is
    // allowed for the loss of the JPEG coding.
    EXPECT_LE(MaxDifference(target.data(), bgr.data(), bgr.size()), 16);
    // The rest of the image is not written.
    EXPECT_TRUE(std::all_of(target.begin() + 16 * 8 * 3, target.end(), [](u8 v) { return v == kGuard; }));
    const std::vector<u8> shown = target;
    // Passes both the damaged frame 1 and the 32 wide picture of frame 2. The latter is a valid
    // JPEG that does not fit the video's 16 x 8.
    StepTo(2);
    // Neither the damaged picture nor the larger one changed anything.
    EXPECT_EQ(target, shown);
    // The damaged picture accounts for the one trace line; the picture of the wrong size is
    // dropped without one.
    EXPECT_EQ(system.Lines(), 1);
    EXPECT_NE(system.Trace().find("damaged JP picture"), std::string::npos);
}

// Asked for planes (the movie's road), JPEG pictures stay in the player's
// planes and the target is not written; a damaged one is traced and keeps
// the last picture; after a Close the next file writes 3-byte pixels again.
TEST_F(HnmPictureTest, JpegPicturesKeptAsPlanesUntilTheFileCloses)
{
    const std::vector<u8> good = Jpeg(16, 8, 0);
    std::vector<u8> damaged = good;
    damaged.resize(40);
    const std::vector<u8> file = MakeFile(16, 8, {{{"JP", good}}, {{"JP", damaged}}, {{"JP", good}}});
    ASSERT_EQ(Open(file, 0), kHnmOk);
    player.SetJpegPlanes(true);
    std::vector<u8> target(16 * 8 * 4, kGuard);
    PlayTo(target.data(), kHnmOutputMemory, 0);
    EXPECT_EQ(player.GetLastPicture(), CHnmPlayer::EPicture::JpegPlanes);
    EXPECT_TRUE(std::all_of(target.begin(), target.end(), [](u8 v) { return v == kGuard; }));
    // The luma of the picture's first pixel, from its blue, green and red.
    const std::vector<u8> bgr = Bgr(Picture(16, 8, 0));
    // The usual JPEG luma weights, applied in the blue, green, red order of the bytes. This pixel
    // is at (0, 0) of frame 0, where all three channels are 0, so the luma is 0 and the plane may
    // hold at most 8.
    const double luma = 0.114 * bgr[0] + 0.587 * bgr[1] + 0.299 * bgr[2];
    EXPECT_NEAR(player.GetJpegPlane(0)[0], luma, 8.0);
    // A copy of the 128 luma bytes, since the pointer leads into the player's own plane, which a
    // later frame may change.
    const std::vector<u8> planes(player.GetJpegPlane(0), player.GetJpegPlane(0) + 16 * 8);
    StepTo(1);
    // The kind of the last picture survives a damaged frame, so whoever draws it still finds the
    // good planes.
    EXPECT_EQ(player.GetLastPicture(), CHnmPlayer::EPicture::JpegPlanes);
    EXPECT_TRUE(std::equal(planes.begin(), planes.end(), player.GetJpegPlane(0)));
    EXPECT_EQ(system.Lines(), 1);
    EXPECT_NE(system.Trace().find("damaged JP picture"), std::string::npos);
    player.Close();

    ASSERT_EQ(Open(file, 0), kHnmOk);
    // SetJpegPlanes is not called for this second Open, and the target still holds the guard
    // bytes, so pixels found in it now come from this playback.
    PlayTo(target.data(), kHnmOutputMemory, 0);
    EXPECT_EQ(player.GetLastPicture(), CHnmPlayer::EPicture::Jpeg);
    EXPECT_LE(MaxDifference(target.data(), bgr.data(), bgr.size()), 16);
}

TEST_F(HnmPictureTest, JpegPicturesOnASurfaceAreConvertedToItsFormat)
{
    const std::vector<u8> good = Jpeg(16, 8, 0);
    // What the library decodes, converted as a 565 output shows it.
    IjlCoreProperties jpeg{};
    ASSERT_EQ(ijlInit(&jpeg), kIjlOk);
    jpeg.jpegBytes = good.data();
    jpeg.jpegSize = u32(good.size());
    ASSERT_EQ(ijlRead(&jpeg, kIjlReadParamsFromBuffer), kIjlOk);
    std::vector<u8> bgr(16 * 8 * 3);
    // The first read only took the parameters from the header; the second needs the target and its
    // layout set before it can write pixels.
    jpeg.dibBytes = bgr.data();
    jpeg.dibWidth = 16, jpeg.dibHeight = 8, jpeg.dibChannels = 3, jpeg.dibColor = kIjlColorBgr;
    ASSERT_EQ(ijlRead(&jpeg, kIjlReadImageFromBuffer), kIjlOk);
    ijlFree(&jpeg);
    std::vector<u16> expected(16 * 8);
    ConvertRgb24To565Mmx(bgr.data(), expected.data(), 16, 8, 16);

    IDirectDrawSurface4* surface = MakeSurface(16, 8, 16);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(Open(MakeFile(16, 8, {{{"JP", good}}}), 16), kHnmOk);
    PlayTo(surface, kHnmOutputSurface, 0);
    const std::vector<u8> shown = SurfacePixels(surface);
    // An exact comparison is possible because the expected pixels start from the library's own
    // decoding, which leaves the JPEG loss out of the result.
    EXPECT_EQ(std::memcmp(shown.data(), expected.data(), expected.size() * 2), 0);
}

TEST_F(HnmPictureTest, AnXvidOnlyFrameInMemoryModeFillsThePlanesAndLeavesTheTarget)
{
    const std::vector<u8> xv = XvidKeyPicture(32, 16);
    ASSERT_FALSE(xv.empty());
    ASSERT_EQ(Open(MakeFile(32, 16, {{{"XV", xv}}, {{"XV", xv}}}), 0), kHnmOk);
    std::vector<u8> target(32 * 16 * 4, kGuard);
    PlayTo(target.data(), kHnmOutputMemory, 0);
    EXPECT_TRUE(std::all_of(target.begin(), target.end(), [](u8 v) { return v == kGuard; }));
    // The planes belong to the player, so they are read under its picture lock and cannot change
    // halfway through the conversion. The guard is local and is released before TearDown destroys
    // the player.
    std::lock_guard guard(player.PictureLock());
    const xvid_image_t& image = player.GetXvidImage();
    ASSERT_NE(image.plane[0], nullptr);
    ASSERT_NE(image.plane[1], nullptr);
    EXPECT_GE(image.stride[0], 32);
    // The planes hold the picture that xvidcore decodes from the chunk.
    std::vector<u8> back(32 * 16 * 4);
    xvid_gbl_convert_t convert{};
    convert.version = XVID_VERSION;
    // This xvidcore's converter takes 4:2:0 planes by the internal colour
    // space's name.
    convert.input.csp = XVID_CSP_INTERNAL;
    // Each plane goes in with its own stride, because rows can be longer than the picture is wide.
    for (int k = 0; k < 3; ++k)
        convert.input.plane[k] = image.plane[k], convert.input.stride[k] = image.stride[k];
    convert.output.csp = XVID_CSP_BGRA;
    convert.output.plane[0] = back.data();
    convert.output.stride[0] = 32 * 4;
    convert.width = 32;
    convert.height = 16;
    ASSERT_GE(xvid_global(nullptr, XVID_GBL_CONVERT, &convert, nullptr), 0);
    EXPECT_EQ(back, XvidReference(xv, 32, 16));
}

TEST_F(HnmPictureTest, XvidPicturesOnASurfaceAndTheClippedCopyOfMode0)
{
    IDirectDrawSurface4* surface = MakeSurface(40, 20, 32);
    ASSERT_NE(surface, nullptr);
    const std::vector<u8> xv = XvidKeyPicture(32, 16);
    ASSERT_FALSE(xv.empty());
    ASSERT_EQ(Open(MakeFile(32, 16, {{{"XV", xv}}, {{"XV", xv}}}), 32), kHnmOk);
    // At (24, 10): the picture's right and bottom parts fall off the surface.
    player.SetPosition(24, 10);
    // Of the 32 x 16 picture, 16 columns and 10 rows fit on the 40 x 20 surface from (24, 10) on.
    PlayTo(surface, kHnmOutputSurface, 0);

    // Closed before the surface is locked, so that no further frame is drawn while its pixels are
    // read.
    player.Close();
    const std::vector<u8> shown = SurfacePixels(surface);
    const u8* pixels = shown.data();
    // The picture as xvidcore decodes it to 32-bit pixels.
    const std::vector<u8> decoded = XvidReference(xv, 32, 16);
    ASSERT_FALSE(decoded.empty());
    int worst = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const u8* p = pixels + (y * 40 + x) * 4;
            // Surface pixel (24, 10) is the picture's first, and (39, 19) is its pixel (15, 9), at
            // byte (9 * 32 + 15) * 4 = 1212. Three bytes are compared and the fourth, which is not
            // colour, is left out. Pixels outside the picture must be black.
            if (x >= 24 && y >= 10)
                worst = std::max(worst, MaxDifference(p, &decoded[std::size_t((y - 10) * 32 + (x - 24)) * 4], 3));
            else
                EXPECT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
        }
    EXPECT_EQ(worst, 0);
}

// Records what the player asks of an alpha callback. Phase 0 asks for the background and its
// pitch; the later call hands over the blended picture. The background has to stay alive and
// unresized while the player may call, since the callback returns a pointer into it.
struct AlphaRecord
{
    std::vector<i32> phases;
    std::vector<u16> background;
    void* shown = nullptr;
    u32 shownPitch = 0;

    static void* Callback(i32 phase, void* pixels, u32* pitch, void* user)
    {
        // The callback is a plain static function, so the record comes back through the user
        // pointer given to SetAlphaCallback.
        auto* self = static_cast<AlphaRecord*>(user);
        self->phases.push_back(phase);
        if (phase == 0)
        {
            *pitch = 20; // the background is wider than the picture
            return self->background.data();
        }
        self->shown = pixels;
        self->shownPitch = *pitch;
        return nullptr;
    }
};

TEST_F(HnmPictureTest, TheAlphaMaskBlendsOverTheCallersBackground)
{
    CIxEncoder encoder;
    ASSERT_TRUE(encoder.SetSize(16, 8));
    std::vector<u8> key;
    ASSERT_TRUE(encoder.EncodeFrame(Picture(16, 8, 0).data(), nullptr, 90, true, key));
    const std::vector<u8> picture = InDepth(encoder.Reconstruction(), 16);
    // The top four rows keep the background, the bottom four take the
    // picture: 64 pixels of alpha 0, then 64 of alpha 31.
    const std::vector<u8> mask = {63, 0, 63, 31};
    // Covers 64 of the picture's 128 pixels. Mask entries are pairs of a pixel count less one and
    // an alpha, so {63, 0} stands for 64 pixels.
    const std::vector<u8> shortMask = {63, 0};
    ASSERT_EQ(Open(MakeFile(16, 8, {{{"AL", mask}, {"IX", key}}, {{"AL", shortMask}, {"IX", key}}}), 16), kHnmOk);
    AlphaRecord record;
    // Eight rows of 20 pixels, matching the pitch the callback reports. A blend that used the
    // picture's 16 pixels as the row length would go unnoticed here, as all background pixels are
    // alike.
    record.background.assign(20 * 8, 0x1234);
    player.SetAlphaCallback(&AlphaRecord::Callback, &record);
    std::vector<u16> target(16 * 8, 0);
    PlayTo(target.data(), kHnmOutputMemory, 0);
    EXPECT_EQ(record.phases, (std::vector<i32>{0, 1}));
    EXPECT_EQ(record.shown, target.data());
    // The pitch is counted in pixels: 16 for a row of 32 bytes.
    EXPECT_EQ(record.shownPitch, 16u);
    const auto* expected = reinterpret_cast<const u16*>(picture.data());
    for (int i = 0; i < 16 * 8; ++i)
        EXPECT_EQ(target[std::size_t(i)], i < 64 ? 0x1234 : expected[i]) << i;

    // A mask that does not cover the picture is not used: the picture shows
    // whole, with one trace line.
    StepTo(1);
    // Still the two calls from frame 0: with an unusable mask the player does not ask for a
    // background at all.
    EXPECT_EQ(record.phases.size(), 2u);
    for (int i = 0; i < 16 * 8; ++i)
        EXPECT_EQ(target[std::size_t(i)], expected[i]) << i;
    EXPECT_EQ(system.Lines(), 1);
    EXPECT_NE(system.Trace().find("damaged AL mask"), std::string::npos);
}
} // namespace

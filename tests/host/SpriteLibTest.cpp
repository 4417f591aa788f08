/*
 * Checks the sprite and sprite world library with files built in memory: a null host records the
 * trace lines and a table of named byte strings stands in for the disk. A test builds the bytes of
 * a file, loads them into a block it owns, and passes that block to the size, box, draw and hit
 * calls, comparing results with numbers worked out by hand. The library keeps its pixel layout and
 * file callbacks between calls, so a test needs init first, then the callbacks, then loads, and
 * the fixtures release it at the end. The last tests put a recording library in front of the real
 * one.
 */
#include "host/SpriteLib.h"
#include "host/SpriteFiles.h"
#include "host/SpriteLib.null.h"
#include "host/System.null.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

using namespace sprite_files;

namespace
{
// The first byte is the mode; then red, green and blue each have a shift and the number of low
// bits dropped from 8. Here red is 11, 3: five bits at bits 11 to 15. Green is 5, 2, six bits at 5
// to 10, and blue is 0, 3, five bits at 0 to 4.
const u8 kLayout565[8] = {0, 11, 3, 5, 2, 0, 3, 0};
const u8 kLayout555[8] = {1, 10, 3, 5, 3, 0, 3, 0};
const u8 kLayout8888[8] = {2, 16, 0, 8, 0, 0, 0, 0};

bool SameBox(const SprBox& a, const SprBox& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

std::string BoxText(const SprBox& b)
{
    return "{" + std::to_string(b.x) + ", " + std::to_string(b.y) + ", " + std::to_string(b.w) + ", " +
           std::to_string(b.h) + "}";
}

// Takes the four edges first, in the order top, bottom, left, right, because most box tests need
// no pixels. Bottom and right are exclusive, and the pitch counts pixels, not bytes.
SprTarget Clip(i32 top, i32 bottom, i32 left, i32 right, void* pixels = nullptr, i32 pitch = 0)
{
    return SprTarget{pixels, pitch, top, bottom, left, right};
}

// A 4 x 3 frame of offset (1, 2) whose pixel (c, r) is 0xFF000000 | r << 8 | c.
Picture Numbered()
{
    // The offset (1, 2) is added to the drawing position, so a draw at (10, 20) starts at (11,
    // 22). As each pixel names its own column and row, a draw that picks the wrong source pixel
    // shows up in the value.
    Picture p = Solid(4, 3, 0, 1, 2);
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c)
            p.pixels[r * 4 + c] = 0xFF000000u | r << 8 | c;
    return p;
}

// Three pixels: opaque orange, half-covering white, transparent red.
Picture ThreeAlphas()
{
    Picture p = Solid(3, 1, 0);
    p.pixels = {0xFFFF8040u, 0x80FFFFFFu, 0x00FF0000u};
    return p;
}
} // namespace

class SpriteLibTest : public ::testing::Test
{
protected:
    void SetUp() override { Ready(kLayout8888); }
    void TearDown() override { Spr_Release(); }

    // Releases first so that a test can change the layout after SetUp has already chosen one. The
    // callbacks go in again afterwards, as a release drops them too. A failed ASSERT here leaves
    // only this method; a test body that called it would run on.
    void Ready(const u8* layout)
    {
        Spr_Release();
        ASSERT_EQ(Spr_Init(kSpriteLibVersion, layout, 0), kSprOk);
        ASSERT_EQ(files.Install(), kSprOk);
    }

    // Loads `bytes` as a sprite (or a world) into `block`, sized as the file.
    i32 Load(const std::string& bytes, std::vector<u8>& block, bool world = false)
    {
        // The same name is used for every file loaded here, so a second load replaces the bytes of
        // the first in the table. The block gets exactly the size of the file, since a load
        // refuses any other size.
        files.files["f"] = bytes;
        block.assign(bytes.size(), 0);
        return world ? Spw_Load("f", block.data(), static_cast<u32>(block.size()))
                     : Spr_Load("f", block.data(), static_cast<u32>(block.size()));
    }

    std::vector<u8> Loaded(const std::string& bytes, bool world = false)
    {
        std::vector<u8> block;
        // On failure the recorded trace text is printed, which names the fault found in the file.
        // The block is returned even then, so the checks that follow in the test still run.
        EXPECT_EQ(Load(bytes, block, world), kSprOk) << host.system.DebugText();
        return block;
    }

    // Declared before the file table, so the null system is in place first and goes away last. It
    // collects the debug output that the damage tests read.
    CScopedNullHost host;
    MemoryFiles files;
};

// Set-up.

struct InitCase
{
    const char* label;
    i32 version;
    std::vector<u8> layout; // empty: a null record
    i32 status;
};

// Stands apart from SpriteLibTest because that fixture's SetUp already calls init, while these
// cases test the init call itself. The release matters for the cases that succeed, which would
// otherwise hand their layout to the next test.
class SpriteLibInitTest : public ::testing::TestWithParam<InitCase>
{
protected:
    void TearDown() override { Spr_Release(); }
};

TEST_P(SpriteLibInitTest, TakesOnlyTheVersionAndSoundLayouts)
{
    const InitCase& c = GetParam();
    EXPECT_EQ(Spr_Init(c.version, c.layout.empty() ? nullptr : c.layout.data(), 0), c.status);
}

// The refused layouts each break one rule. A blue loss of 8 leaves no blue bits. Red at shift 12
// with five bits needs bit 16 of a 16-bit pixel. Red at 10 covers bits 10 to 14 and meets six-bit
// green, which covers 5 to 10. The last record has sound 5-5-5 channels but carries mode 0. B5G6R5
// shows that the order of the channels is free.
INSTANTIATE_TEST_SUITE_P(
    Records, SpriteLibInitTest,
    ::testing::Values(InitCase{"R5G6B5", 20100, {0, 11, 3, 5, 2, 0, 3, 0}, kSprOk},
                      InitCase{"R5G5B5", 20100, {1, 10, 3, 5, 3, 0, 3, 0}, kSprOk},
                      InitCase{"A8R8G8B8", 20100, {2, 16, 0, 8, 0, 0, 0, 0}, kSprOk},
                      InitCase{"B5G6R5", 20100, {0, 0, 3, 5, 2, 11, 3, 0}, kSprOk},
                      InitCase{"OtherVersion", 20099, {2, 16, 0, 8, 0, 0, 0, 0}, kSprBadArgument},
                      InitCase{"NullRecord", 20100, {}, kSprBadArgument},
                      InitCase{"ModeThree", 20100, {3, 16, 0, 8, 0, 0, 0, 0}, kSprBadArgument},
                      InitCase{"NoBlueBits", 20100, {1, 10, 3, 5, 3, 0, 8, 0}, kSprBadArgument},
                      InitCase{"RedLeavesThePixel", 20100, {0, 12, 3, 5, 2, 0, 3, 0}, kSprBadArgument},
                      InitCase{"ChannelsOverlap", 20100, {0, 10, 3, 5, 2, 0, 3, 0}, kSprBadArgument},
                      InitCase{
                          "FiveSixFiveWithFiveBitGreen", 20100, {0, 10, 3, 5, 3, 0, 3, 0}, kSprBadArgument}),
    [](const ::testing::TestParamInfo<InitCase>& info) { return std::string(info.param.label); });

TEST_F(SpriteLibTest, LoadsNeedBothSetUpCallsAndReleaseIsSafeTwice)
{
    const std::string file = Sprite({Solid(1, 1, 0xFF000000)});
    std::vector<u8> block;
    // Open and close callbacks are both required; a null in either place is refused as an argument
    // error.
    EXPECT_EQ(Spr_FileFonction(nullptr, &MemoryFiles::ReadCB, &MemoryFiles::CloseCB, &files),
              kSprBadArgument);
    EXPECT_EQ(Spr_FileFonction(&MemoryFiles::OpenCB, &MemoryFiles::ReadCB, nullptr, &files), kSprBadArgument);
    Spr_Release();
    Spr_Release();
    EXPECT_EQ(Load(file, block), kSprNotReady);
    ASSERT_EQ(Spr_Init(kSpriteLibVersion, kLayout8888, 0), kSprOk);
    // Init alone does not make the library ready. This also shows that the release forgot the
    // callbacks installed by SetUp, or the load would work here.
    EXPECT_EQ(Load(file, block), kSprNotReady);
    ASSERT_EQ(files.Install(), kSprOk);
    EXPECT_EQ(Load(file, block), kSprOk);
    EXPECT_TRUE(files.open.empty()); // the file was closed
}

// Loading.

TEST_F(SpriteLibTest, ALoadedSpriteAnswersItsFramesAndSizes)
{
    // The middle frame has no pixels and still counts as a frame: the sprite answers three frames,
    // and frame 1 has the size 0 x 0 with a success status.
    std::vector<u8> block =
        Loaded(Sprite({Solid(3, 2, 0xFF000000), Solid(0, 0, 0), Solid(70, 1, 0xFF000000)}));
    EXPECT_EQ(Spr_GetNb(block.data()), 3);
    const std::pair<i32, SprExtent> sizes[] = {{0, {3, 2}}, {1, {0, 0}}, {2, {70, 1}}};
    for (const auto& [frame, extent] : sizes)
    {
        SprExtent got{-1, -1};
        EXPECT_EQ(Spr_Gett(block.data(), frame, &got), kSprOk);
        EXPECT_EQ(got.w, extent.w) << frame;
        EXPECT_EQ(got.h, extent.h) << frame;
    }
    for (i32 frame : {-1, 3, INT_MIN, INT_MAX})
    {
        // Starting from -1 proves that a bad frame writes zeros to the extent rather than leaving
        // the caller's old values. INT_MIN and INT_MAX guard the range check at its limits; index
        // 3 is the first one past the end.
        SprExtent got{-1, -1};
        EXPECT_EQ(Spr_Gett(block.data(), frame, &got), kSprBadFrame) << frame;
        EXPECT_EQ(got.w, 0);
        EXPECT_EQ(got.h, 0);
    }
}

TEST_F(SpriteLibTest, OnlyBlocksTheLibraryFilledAreAnswered)
{
    const std::string sprite = Sprite({Solid(2, 2, 0xFF000000)});
    // The file's bytes as they are, not loaded.
    std::vector<u8> raw(sprite.begin(), sprite.end());
    // Neither block went through a load: one holds a sound file's bytes, the other only zeros. A
    // block is recognised by what the load makes of it, so having the right file contents is not
    // enough.
    std::vector<u8> zero(64, 0);
    SprExtent extent{};
    for (const void* block : {static_cast<const void*>(raw.data()), static_cast<const void*>(zero.data()),
                              static_cast<const void*>(nullptr)})
    {
        EXPECT_EQ(Spr_GetNb(block), 0);
        EXPECT_EQ(Spr_Gett(block, 0, &extent), kSprBadBlock);
    }
    // A world is not a sprite, nor the reverse; both have frame counts.
    std::vector<u8> world = Loaded(World({{}, {}}), true);
    std::vector<u8> loaded = Loaded(sprite);
    // Filled with ones so that the check below can see the refused call clear it. The frame count
    // is the one query here that answers for both kinds of block.
    SprBox box{1, 1, 1, 1};
    const SprTarget clip = Clip(0, 100, 0, 100);
    EXPECT_EQ(Spr_GetNb(world.data()), 2);
    EXPECT_EQ(Spr_Gett(world.data(), 0, &extent), kSprBadBlock);
    EXPECT_EQ(Spw_Getz(loaded.data(), &clip, 0, 0, &box), kSprBadBlock);
    EXPECT_TRUE(SameBox(box, {0, 0, 0, 0}));
    EXPECT_EQ(Spr_TexturePal32(raw.data()), kSprBadBlock);
}

struct DamageCase
{
    const char* label;
    bool world;
    // Changes a sound file; the checksum is made anew afterwards unless
    // `keepChecksum`.
    void (*damage)(std::string& file);
    // Set where the checksum itself is the subject, or where the file is too short for the later
    // checks to matter. Elsewhere a stale checksum would fail the load first and hide the fault
    // the case is meant to reach.
    bool keepChecksum;
    // Matched as a substring, so a case passes only when the load fails for the intended reason
    // and not merely with the same status.
    const char* fault; // a part of the trace line
};

class SpriteLibDamageTest : public SpriteLibTest, public ::testing::WithParamInterface<DamageCase>
{
};

// Builds a sound file, applies one damage, renews the checksum unless told otherwise, and loads. A
// refused load must do three things: return the bad file status, write a single trace line that
// names the file, and leave the whole block zero so that later calls see no sprite in it.
TEST_P(SpriteLibDamageTest, ADamagedFileFailsItsLoadWithOneTraceLine)
{
    const DamageCase& c = GetParam();
    // This size fixes the offsets used by the world cases. In OneFaceTwice the second picture's
    // face word lies at 32 + 4 + 16 + 24 + 2 = 78: the first face word at 32, its head of 16
    // bytes, 3 * 2 * 4 = 24 bytes of pixels and 2 bytes of mask. Changing the picture moves that
    // word.
    Picture a = Solid(3, 2, 0xFF112233, 0, 0);
    Picture b = Solid(1, 1, 0xFF445566, 4, 4);
    // The first picture is on face 0, so this one needs another face for the undamaged world to be
    // sound. OneFaceTwice sets the word to 0 to make the two clash.
    b.face = 3;
    std::string file = c.world ? World({{a, b}}) : Sprite({a});
    c.damage(file);
    if (!c.keepChecksum && file.size() >= 16)
        Seal(file);
    std::vector<u8> block;
    EXPECT_EQ(Load(file, block, c.world), kSprBadFile);
    ASSERT_EQ(host.system.debugCalls.size(), 1u);
    EXPECT_NE(host.system.debugCalls[0].find(c.fault), std::string::npos) << host.system.debugCalls[0];
    // Finding the prefix at position 0 means the line starts with it; the name after the library's
    // title is the one given to the load.
    EXPECT_EQ(host.system.debugCalls[0].rfind("Sprite library: f: ", 0), 0u) << host.system.debugCalls[0];
    EXPECT_NE(std::string(SpriteLibFault()), "");
    EXPECT_EQ(Spr_GetNb(block.data()), 0);
    EXPECT_EQ(std::count(block.begin(), block.end(), 0), static_cast<std::ptrdiff_t>(block.size()));
}

// Offsets in the files of the fixture: the header, the table from 24, the
// first record from 28 (a world's from its picture count; its first face
// picture's head at 36).
INSTANTIATE_TEST_SUITE_P(
    Files, SpriteLibDamageTest,
    ::testing::Values(
        DamageCase{"ShorterThanTheHeader", false, [](std::string& f) { f.resize(20); }, true, "header"},
        DamageCase{"NoMagic", false, [](std::string& f) { f[3] = 'X'; }, false, "magic"},
        DamageCase{"UnknownKind", false, [](std::string& f) { f[4] = 3; }, false, "unknown kind"},
        DamageCase{"AWorldLoadedAsASprite", false, [](std::string& f) { f[4] = 2; }, false,
                   "sprite world where"},
        DamageCase{"ASpriteLoadedAsAWorld", true, [](std::string& f) { f[4] = 1; }, false, "sprite where"},
        DamageCase{"OtherVersion", false, [](std::string& f) { f[6] = 2; }, false, "version"},
        DamageCase{"SizeField", false, [](std::string& f) { Set32(f, 8, Get32(f, 8) + 1); }, false, "size"},
        DamageCase{"StateWord", false, [](std::string& f) { Set32(f, 20, 0x4C); }, false, "state"},
        DamageCase{"Checksum", false, [](std::string& f) { f[f.size() - 3] ^= 1; }, true, "checksum"},
        DamageCase{"FrameTableBeyondTheEnd", false, [](std::string& f) { Set32(f, 16, 1000); }, false,
                   "frame table"},
        DamageCase{"OffsetIntoTheTable", false, [](std::string& f) { Set32(f, 24, 20); }, false, "offset"},
        DamageCase{"OffsetBeyondTheEnd", false, [](std::string& f) { Set32(f, 24, Get32(f, 8)); }, false,
                   "offset"},
        DamageCase{"PixelsBeyondTheEnd", false, [](std::string& f) { Set32(f, 28 + 8, 4); }, false,
                   "frame 0: its pixels"},
        DamageCase{"EdgeAbove65535", false,
                   [](std::string& f)
                   {
                       // The height is set to 0 together with the width, so the frame claims no
                       // pixels at all. Otherwise 65536 columns would also run past the end of the
                       // file, and the pixel check could answer in place of the edge limit.
                       Set32(f, 28 + 8, 65536);
                       Set32(f, 28 + 12, 0);
                   },
                   false, "65535"},
        DamageCase{"SevenFacePictures", true, [](std::string& f) { Set32(f, 28, 7); }, false, "six"},
        DamageCase{"FaceSix", true, [](std::string& f) { Set32(f, 32, 6); }, false, "face above 5"},
        DamageCase{"OneFaceTwice", true, [](std::string& f) { Set32(f, 32 + 4 + 16 + 24 + 2, 0); }, false,
                   "one face"},
        DamageCase{"PictureCountBeyondTheEnd", true, [](std::string& f) { Set32(f, 28, 3); }, false,
                   "beyond the end"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.label); });

TEST_F(SpriteLibTest, AFileOfAnotherSizeThanTheBlockIsRefused)
{
    const std::string file = Sprite({Solid(2, 2, 0xFF000000)});
    files.files["f"] = file;
    // One byte less and one byte more: a block that is too large is refused just like one that is
    // too small.
    for (u32 size : {static_cast<u32>(file.size()) - 1, static_cast<u32>(file.size()) + 1})
    {
        std::vector<u8> block(size);
        EXPECT_EQ(Spr_Load("f", block.data(), size), kSprBadFile) << size;
    }
    std::vector<u8> block(file.size());
    EXPECT_EQ(Spr_Load("f", block.data(), 0), kSprBadArgument);
    EXPECT_EQ(Spr_Load("absent", block.data(), static_cast<u32>(block.size())), kSprOpenFailed);
    EXPECT_EQ(Spr_Load(nullptr, block.data(), static_cast<u32>(block.size())), kSprBadArgument);
    // Covers the failing loads above as well: a load that opened the file and then refused it must
    // still have closed the handle.
    EXPECT_TRUE(files.open.empty());
}

// A reader that, like a chunked read counting a short last chunk whole,
// reports every byte asked for while the file has fewer.
u32 OverCountingRead(u32 handle, void* buffer, u32 size, void* context)
{
    // The real count is dropped on purpose. The buffer gets only the bytes the file has, while the
    // caller is told that all of them came. A request for a single byte reports nothing, so a
    // probe for data after the end still finds the end.
    MemoryFiles::ReadCB(handle, buffer, size, context);
    return size == 1 ? 0 : size;
}

TEST_F(SpriteLibTest, BytesNeverReadAreZeroSoTheChecksumSeesThem)
{
    // The block still holds the whole file from before; the file read now
    // lacks its last 20 bytes, which the reader claims to have read.
    std::string file = Sprite({Solid(4, 4, 0xFF808080)});
    const size_t full = file.size();
    // Prefilled with the sound file, which makes the test sharp: if the load left the missing 20
    // bytes as they were, the old tail would complete the file and the checksum would match. The
    // byte counts look right, so the checksum is the only thing that can tell.
    std::vector<u8> block(file.begin(), file.end());
    file.resize(full - 20);
    files.files["f"] = file;
    ASSERT_EQ(Spr_FileFonction(&MemoryFiles::OpenCB, &OverCountingRead, &MemoryFiles::CloseCB, &files),
              kSprOk);
    EXPECT_EQ(Spr_Load("f", block.data(), static_cast<u32>(full)), kSprBadFile);
    EXPECT_NE(host.system.DebugText().find("checksum"), std::string::npos);
    EXPECT_EQ(std::count(block.begin(), block.end(), 0), static_cast<std::ptrdiff_t>(full));
}

TEST_F(SpriteLibTest, NamesOf260CharactersOrMoreAreRefused)
{
    const std::string file = Sprite({Solid(1, 1, 0xFF000000)});
    // With its terminator this name takes 260 characters, the most that is accepted. Both names
    // are in the file table, so the refusal of the longer one comes from its length and not from a
    // missing file.
    const std::string fits(259, 'n');
    const std::string tooLong(260, 'n');
    files.files[fits] = file;
    files.files[tooLong] = file;
    std::vector<u8> block(file.size());
    EXPECT_EQ(Spr_Load(fits.c_str(), block.data(), static_cast<u32>(block.size())), kSprOk);
    EXPECT_EQ(Spr_Load(tooLong.c_str(), block.data(), static_cast<u32>(block.size())), kSprBadArgument);
    EXPECT_EQ(Spw_Load(tooLong.c_str(), block.data(), static_cast<u32>(block.size())), kSprBadArgument);
    EXPECT_TRUE(files.open.empty());
}

// Boxes.

struct BoxCase
{
    const char* label;
    i32 x;
    i32 y;
    SprTarget clip;
    SprBox box;
};

class SpriteBoxTest : public SpriteLibTest, public ::testing::WithParamInterface<BoxCase>
{
};

// Runs both box calls on the same input, as they must agree. At (10, 20) the frame covers columns
// 11 to 14 and rows 22 to 24. CutTopLeft keeps columns 12 to 14 and rows 23 to 24, a box of 3 x 2.
// TouchingTheClip starts at column 15, just past the frame, and gives zeros.
TEST_P(SpriteBoxTest, BothEntriesGiveTheFrameBoxPlusOffsetCutToTheClip)
{
    const BoxCase& c = GetParam();
    std::vector<u8> block = Loaded(Sprite({Numbered()}));
    for (auto entry : {&Spr_Getz, &Spr_GetzMem})
    {
        // The odd start values show that an empty result is written as a zero box, position
        // included. At INT_MAX the position plus the offset does not fit in an i32; a wrapped sum
        // would land near INT_MIN, inside that case's clip, and give a box where there should be
        // none.
        SprBox box{-7, -7, -7, -7};
        EXPECT_EQ(entry(block.data(), &c.clip, c.x, c.y, 0, &box), kSprOk);
        EXPECT_TRUE(SameBox(box, c.box)) << BoxText(box);
    }
}

// The frame is 4 x 3 with the offset (1, 2).
INSTANTIATE_TEST_SUITE_P(
    Clips, SpriteBoxTest,
    ::testing::Values(
        BoxCase{"Whole", 10, 20, Clip(0, 480, 0, 640), {11, 22, 4, 3}},
        BoxCase{"CutTopLeft", 10, 20, Clip(23, 480, 12, 640), {12, 23, 3, 2}},
        BoxCase{"CutBottomRightExclusive", 10, 20, Clip(0, 24, 0, 14), {11, 22, 3, 2}},
        BoxCase{"ClipOffTheImage", -4, -5, Clip(-3, 483, -4, 644), {-3, -3, 4, 3}},
        BoxCase{"Outside", 700, 20, Clip(0, 480, 0, 640), {0, 0, 0, 0}},
        BoxCase{"TouchingTheClip", 10, 20, Clip(0, 480, 15, 640), {0, 0, 0, 0}},
        BoxCase{"EmptyClip", 10, 20, Clip(0, 480, 100, 50), {0, 0, 0, 0}},
        BoxCase{
            "AtTheLargestPosition", INT_MAX, INT_MAX, Clip(INT_MIN, INT_MAX, INT_MIN, INT_MAX), {0, 0, 0, 0}},
        BoxCase{"AtTheSmallestPosition",
                INT_MIN,
                INT_MIN,
                Clip(INT_MIN, INT_MAX, INT_MIN, INT_MAX),
                {INT_MIN + 1, INT_MIN + 2, 4, 3}}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.label); });

TEST_F(SpriteLibTest, ModoffSetsTheOffsetOfOneFrame)
{
    std::vector<u8> block = Loaded(Sprite({Numbered(), Numbered()}));
    const SprTarget clip = Clip(-1000, 1000, -1000, 1000);
    // The arguments are the new x, the new y and the frame. Frame 0 is read afterwards to show
    // that it kept its own offset.
    EXPECT_EQ(Spr_Modoff(block.data(), 0, 0, 1), kSprOk);
    SprBox box{};
    Spr_Getz(block.data(), &clip, 10, 20, 1, &box);
    EXPECT_TRUE(SameBox(box, {10, 20, 4, 3})) << BoxText(box);
    Spr_Getz(block.data(), &clip, 10, 20, 0, &box);
    EXPECT_TRUE(SameBox(box, {11, 22, 4, 3})) << BoxText(box);
    // The new offset replaces the old one and is not added to it: 10 - 5 = 5 and 20 + 7 = 27.
    // Adding to (1, 2) would have given (6, 29).
    EXPECT_EQ(Spr_Modoff(block.data(), -5, 7, 0), kSprOk);
    Spr_Getz(block.data(), &clip, 10, 20, 0, &box);
    EXPECT_TRUE(SameBox(box, {5, 27, 4, 3})) << BoxText(box);
    EXPECT_EQ(Spr_Modoff(block.data(), 0, 0, 2), kSprBadFrame);
    EXPECT_EQ(Spr_Modoff(block.data(), 0, 0, -1), kSprBadFrame);
    // A bad frame gives a zero box.
    box = {1, 1, 1, 1};
    EXPECT_EQ(Spr_Getz(block.data(), &clip, 10, 20, -1, &box), kSprBadFrame);
    EXPECT_TRUE(SameBox(box, {0, 0, 0, 0}));
}

// Memory drawing.

struct LayoutGolden
{
    const char* label;
    const u8* layout;
    // A raw pixel value in the case's layout, not a colour. In the 32-bit case its top byte is
    // 0xAA, which plain drawing must keep.
    u32 background;
    // In 5-6-5, FF 80 40 becomes 31 << 11 | 32 << 5 | 8 = 0xFC08. The blended 80 80 FF becomes 16
    // << 11 | 32 << 5 | 31 = 0x841F. The transparent pixel stays 0x001F.
    u32 drawn[3];  // the three pixels of ThreeAlphas drawn over the background
    // Not blended with the background: white at alpha 128 is stored as 80 80 80. In 5-5-5 that is
    // 16 << 10 | 16 << 5 | 16 = 0x4210, and the alpha bit makes it 0xC210.
    u32 texels[3]; // and as texels
};

class SpriteLayoutGoldenTest : public SpriteLibTest, public ::testing::WithParamInterface<LayoutGolden>
{
protected:
    // Draws the three pixels into the middle of the row and checks that the pixels on both sides
    // are untouched. The values come back widened to u32, so that one comparison serves both
    // depths. The Pixel type must have the size that the layout asks for.
    template <typename Pixel> std::vector<u32> Draw(const std::vector<u8>& block, bool texture)
    {
        // One row of 3 between two guard pixels, in a row of pitch 5.
        std::vector<Pixel> row(5, static_cast<Pixel>(GetParam().background));
        const SprTarget target = Clip(0, 1, 0, 3, row.data() + 1, 5);
        if (texture)
            EXPECT_EQ(Spr_AffTexture(block.data(), &target, 0, 0, 0), kSprOk);
        else
            EXPECT_EQ(Spr_Aff(block.data(), &target, 0, 0, 0), kSprOk);
        EXPECT_EQ(row[0], static_cast<Pixel>(GetParam().background));
        EXPECT_EQ(row[4], static_cast<Pixel>(GetParam().background));
        return {row[1], row[2], row[3]};
    }
};

TEST_P(SpriteLayoutGoldenTest, PixelsComeOutInTheInitLayout)
{
    const LayoutGolden& c = GetParam();
    Ready(c.layout);
    std::vector<u8> block = Loaded(Sprite({ThreeAlphas()}));
    // Mode 2 is the 32-bit layout. The pixel type and the texture preparation must both follow it,
    // as a 16-bit layout writes u16 pixels.
    const bool wide = c.layout[0] == 2;
    // Done before the plain draws too, which therefore also shows that a block prepared for
    // textures still draws normally to memory.
    ASSERT_EQ(wide ? Spr_TexturePal32(block.data()) : Spr_TexturePal16(block.data()), kSprOk);
    const std::vector<u32> drawn = wide ? Draw<u32>(block, false) : Draw<u16>(block, false);
    const std::vector<u32> texels = wide ? Draw<u32>(block, true) : Draw<u16>(block, true);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(drawn[i], c.drawn[i]) << "pixel " << i << std::hex << " got " << drawn[i];
        EXPECT_EQ(texels[i], c.texels[i]) << "texel " << i << std::hex << " got " << texels[i];
    }
}

// Opaque orange FF8040; white at alpha 128 over blue gives 80 80 FF; the
// transparent pixel leaves the background. Texels are premultiplied, the
// alpha in the free bits (none in 5-6-5, the top bit in 5-5-5), and the
// transparent red texel is 0.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SpriteLayoutGoldenTest,
    ::testing::Values(
        LayoutGolden{"R5G6B5", kLayout565, 0x001F, {0xFC08, 0x841F, 0x001F}, {0xFC08, 0x8410, 0}},
        LayoutGolden{"R5G5B5", kLayout555, 0x001F, {0x7E08, 0x421F, 0x001F}, {0xFE08, 0xC210, 0}},
        LayoutGolden{"A8R8G8B8",
                     kLayout8888,
                     0xAA0000FF,
                     {0xAAFF8040, 0xAA8080FF, 0xAA0000FF},
                     {0xFFFF8040, 0x80808080, 0}}),
    [](const ::testing::TestParamInfo<LayoutGolden>& info) { return std::string(info.param.label); });

TEST_F(SpriteLibTest, TranslucentDrawingWeighsByLevelTimesEightPlusSevenOver255)
{
    std::vector<u8> block = Loaded(Sprite({Solid(1, 1, 0xFFFFFFFF)}));
    // The weight is level * 8 + 7, so level 15 gives 127 and level 31 gives 255, full cover. White
    // over black makes each channel equal to the weight itself: 255 * 127 / 255 = 127.
    const std::pair<i32, u32> levels[] = {{0, 7}, {15, 127}, {30, 247}, {31, 255}};
    for (const auto& [level, weight] : levels)
    {
        u32 pixel = 0;
        const SprTarget target = Clip(0, 1, 0, 1, &pixel, 1);
        EXPECT_EQ(Spr_AffTrs(block.data(), &target, 0, 0, 0, level), kSprOk);
        EXPECT_EQ(pixel, weight << 16 | weight << 8 | weight) << level;
    }
    // A level outside 0 to 31 is refused rather than clamped, and the pixel keeps its value.
    u32 pixel = 0;
    const SprTarget target = Clip(0, 1, 0, 1, &pixel, 1);
    EXPECT_EQ(Spr_AffTrs(block.data(), &target, 0, 0, 0, 32), kSprBadArgument);
    EXPECT_EQ(Spr_AffTrs(block.data(), &target, 0, 0, 0, -1), kSprBadArgument);
    EXPECT_EQ(pixel, 0u);
}

TEST_F(SpriteLibTest, AMemoryDrawStaysInsideTheImageWhateverTheClip)
{
    // A 6 x 6 frame at (-1, -1) into a 4 x 4 image framed by guard rows,
    // through a clip reaching off every side.
    std::vector<u8> block = Loaded(Sprite({Solid(6, 6, 0xFF123456)}));
    // Six rows of four: indices 0 to 3 and 20 to 23 are guards, and 4 to 19 are the image. The
    // frame covers columns and rows -1 to 4, so an uncut draw would write into both guards.
    std::vector<u32> memory(4 * 6, 0xEEEEEEEE);
    u32* image = memory.data() + 4;
    // Left, top and right reach outside the image, and the draw must cut them to column 0, row 0
    // and the pitch of 4. The target has no field for a height, so bottom has to be the true row
    // count of the image.
    const SprTarget target = Clip(-5, 4, -5, 100, image, 4);
    EXPECT_EQ(Spr_Aff(block.data(), &target, -1, -1, 0), kSprOk);
    for (size_t i = 0; i < memory.size(); ++i)
    {
        const bool inside = i >= 4 && i < 20;
        // The frame is opaque, yet the top byte stays 0xEE: a 32-bit draw writes only the three
        // colour channels.
        EXPECT_EQ(memory[i], inside ? 0xEE123456u : 0xEEEEEEEEu) << i;
    }
    // Frames of no pixels, bad frames and null targets draw nothing.
    const SprTarget none = Clip(0, 4, 0, 4, nullptr, 4);
    EXPECT_EQ(Spr_Aff(block.data(), &none, 0, 0, 0), kSprBadArgument);
    EXPECT_EQ(Spr_Aff(block.data(), nullptr, 0, 0, 0), kSprBadArgument);
    EXPECT_EQ(Spr_Aff(block.data(), &target, 0, 0, 1), kSprBadFrame);
}

// Texture drawing.

TEST_F(SpriteLibTest, TheTextureGetsTheClippedBoxWithItsTopLeftAtTexelZero)
{
    std::vector<u8> block = Loaded(Sprite({Numbered()}));
    ASSERT_EQ(Spr_TexturePal32(block.data()), kSprOk);
    // Drawn at (10, 20) the frame covers 11..14 x 22..24; the clip keeps
    // 12..14 x 23..24, which are the frame's columns 1..3 of rows 1..2.
    std::vector<u32> texture(8 * 4, 0xDEADBEEF);
    // The clip is in drawing coordinates and does not describe the texture, which must have room
    // for the clipped box. Asking for the box first, with the same target and position, tells a
    // caller how large that is.
    const SprTarget target = Clip(23, 480, 12, 640, texture.data(), 8);
    SprBox box{};
    ASSERT_EQ(Spr_Getz(block.data(), &target, 10, 20, 0, &box), kSprOk);
    ASSERT_TRUE(SameBox(box, {12, 23, 3, 2})) << BoxText(box);
    EXPECT_EQ(Spr_AffTexture(block.data(), &target, 10, 20, 0), kSprOk);
    for (u32 ty = 0; ty < 4; ++ty)
        for (u32 tx = 0; tx < 8; ++tx)
        {
            const bool inBox = tx < 3 && ty < 2;
            // Texel (0, 0) holds the frame's pixel (1, 1), the first one left by the clip, hence
            // the 1 added to both indices. Texels outside the box keep their old value and are not
            // cleared.
            const u32 expected = inBox ? 0xFF000000u | (ty + 1) << 8 | (tx + 1) : 0xDEADBEEFu;
            EXPECT_EQ(texture[ty * 8 + tx], expected) << tx << ", " << ty;
        }
}

TEST_F(SpriteLibTest, TextureDrawingNeedsTheBlockReadiedAtTheLayoutsDepth)
{
    std::vector<u8> block = Loaded(Sprite({Solid(1, 1, 0xFFFFFFFF)}));
    u32 texel = 0;
    const SprTarget target = Clip(0, 1, 0, 1, &texel, 1);
    EXPECT_EQ(Spr_AffTexture(block.data(), &target, 0, 0, 0), kSprNotReady);
    // Preparing at 16 bits succeeds under a 32-bit layout; it is the draw that refuses the wrong
    // depth, leaving the texel alone. The block can then be prepared again at the right depth
    // without a new load.
    ASSERT_EQ(Spr_TexturePal16(block.data()), kSprOk);
    EXPECT_EQ(Spr_AffTexture(block.data(), &target, 0, 0, 0), kSprNotReady);
    EXPECT_EQ(texel, 0u);
    ASSERT_EQ(Spr_TexturePal32(block.data()), kSprOk);
    EXPECT_EQ(Spr_AffTexture(block.data(), &target, 0, 0, 0), kSprOk);
    EXPECT_EQ(texel, 0xFFFFFFFFu);
    // The readied block still answers as loaded.
    EXPECT_EQ(Spr_GetNb(block.data()), 1);
}

// Hit tests.

struct HitCase
{
    i32 px;
    i32 py;
    i32 hit;
};

TEST_F(SpriteLibTest, CollisionReadsTheMaskBitUnderThePoint)
{
    // 9 x 2 at (5, 5): the mask has only (0, 0), (8, 1) and the transparent
    // pixel (3, 1); the opaque pixel (4, 0) does not hit.
    Picture p = Solid(9, 2, 0xFF000000);
    p.hits.assign(18, false);
    // The mask is indexed by row * 9 + column. Nine columns do not fit in one byte of bits, so (8,
    // 1) tests the step to the next byte. The marked transparent pixel proves that hits come from
    // the mask and not from the alpha.
    p.hits[0] = true;
    p.hits[9 + 8] = true;
    p.hits[9 + 3] = true;
    p.pixels[9 + 3] = 0;
    std::vector<u8> block = Loaded(Sprite({p}));
    // The point is taken relative to the sprite's position: (13, 6) - (5, 5) is the marked (8, 1).
    // The misses include marked-looking neighbours and points one step outside, such as (14, 6),
    // which would be column 9, and (13, 7), which would be row 2.
    const HitCase cases[] = {{5, 5, 1},  {13, 6, 1}, {8, 6, 1}, {9, 5, 0},  {12, 6, 0}, {14, 6, 0},
                             {13, 7, 0}, {4, 5, 0},  {5, 4, 0}, {13, 5, 0}, {6, 5, 0}};
    for (const HitCase& c : cases)
    {
        const SprPoint point{c.px, c.py};
        EXPECT_EQ(Spr_Collision(block.data(), &point, 5, 5, 0), c.hit) << c.px << ", " << c.py;
    }
    const SprPoint point{5, 5};
    EXPECT_EQ(Spr_Collision(block.data(), &point, 5, 5, 1), 0);
    EXPECT_EQ(Spr_Collision(block.data(), &point, 5, 5, -1), 0);
    EXPECT_EQ(Spr_Collision(block.data(), nullptr, 5, 5, 0), 0);
    // The difference INT_MIN - INT_MAX does not fit in an i32. The call must still answer with a
    // miss.
    const SprPoint far{INT_MIN, INT_MIN};
    EXPECT_EQ(Spr_Collision(block.data(), &far, INT_MAX, INT_MAX, 0), 0);
}

// Sprite worlds.

class SpriteWorldTest : public SpriteLibTest
{
protected:
    void SetUp() override
    {
        // Comes first because the world loaded below needs the layout and the file callbacks.
        SpriteLibTest::SetUp();
        // Frame 0: a 3 x 2 picture at (3, 4) on face 0, its pixel (c, r)
        // 0xFF0000rc, hit at (0, 0) only, and a 1 x 1 picture on face 5;
        // frame 1: no picture.
        Picture a = Solid(3, 2, 0, 3, 4);
        for (u32 r = 0; r < 2; ++r)
            for (u32 c = 0; c < 3; ++c)
                a.pixels[r * 3 + c] = 0xFF000000u | r << 4 | c;
        a.hits.assign(6, false);
        a.hits[0] = true;
        Picture b = Solid(1, 1, 0xFFABCDEF);
        b.face = 5;
        // The picture of face 5 is stored ahead of that of face 0, so the tests fail if a picture
        // is found by its place in the frame instead of its face number.
        world = Loaded(World({{b, a}, {}}), true);
    }
    std::vector<u8> world;
};

TEST_F(SpriteWorldTest, EachFaceAnswersItsPictureCutToTheClip)
{
    EXPECT_EQ(Spr_GetNb(world.data()), 2);
    struct Case
    {
        i32 frame;
        i32 face;
        SprTarget clip;
        i32 status;
        SprBox box;
    };
    // A valid face with no picture is a success with a zero box, while a face outside 0 to 5 or a
    // frame outside the table is an error. In the second case the picture covers columns 3 to 5
    // and rows 4 to 5; the clip leaves column 4 and row 5, a box of 1 x 1.
    const Case cases[] = {
        {0, 0, Clip(0, 512, 0, 512), kSprOk, {3, 4, 3, 2}},
        {0, 0, Clip(5, 512, 4, 5), kSprOk, {4, 5, 1, 1}},
        {0, 5, Clip(0, 512, 0, 512), kSprOk, {0, 0, 1, 1}},
        {0, 1, Clip(0, 512, 0, 512), kSprOk, {0, 0, 0, 0}},
        {1, 0, Clip(0, 512, 0, 512), kSprOk, {0, 0, 0, 0}},
        {0, 6, Clip(0, 512, 0, 512), kSprBadFrame, {}},
        {0, -1, Clip(0, 512, 0, 512), kSprBadFrame, {}},
        {2, 0, Clip(0, 512, 0, 512), kSprBadFrame, {}},
        {-1, 0, Clip(0, 512, 0, 512), kSprBadFrame, {}},
        {0, 0, Clip(0, 4, 0, 512), kSprOk, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        for (auto entry : {&Spw_Getz, &Spw_GetzMem})
        {
            SprBox box{9, 9, 9, 9};
            EXPECT_EQ(entry(world.data(), &c.clip, c.frame, c.face, &box), c.status)
                << c.frame << "/" << c.face;
            EXPECT_TRUE(SameBox(box, c.box)) << c.frame << "/" << c.face << " " << BoxText(box);
        }
}

TEST_F(SpriteWorldTest, DrawsItsPictureIntoTheFaceAndIntoATextureAtTheTexelOffset)
{
    // Into a face image of 8 x 8 whose visible part starts at column 4.
    std::vector<u32> face(64, 0);
    const SprTarget visible = Clip(0, 8, 4, 8, face.data(), 8);
    EXPECT_EQ(Spw_Aff(world.data(), &visible, 0, 0), kSprOk);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
        {
            const bool drawn = x >= 4 && x <= 5 && y >= 4 && y <= 5;
            // The picture starts at column 3, so face column 4 shows its column 1: x - 3. The top
            // byte stays 0, as the image was cleared to 0 and drawing leaves that byte alone.
            EXPECT_EQ(face[y * 8 + x], drawn ? ((y - 4) << 4 | (x - 3)) : 0u) << x << ", " << y;
        }
    // A face without a picture draws nothing and succeeds.
    EXPECT_EQ(Spw_Aff(world.data(), &visible, 0, 2), kSprOk);
    EXPECT_EQ(Spw_Aff(world.data(), &visible, 0, 6), kSprBadFrame);

    ASSERT_EQ(Spr_TexturePal32(world.data()), kSprOk);
    std::vector<u32> texture(4 * 4, 0x11111111);
    // The tile is the part of the face from 4 up to 6 both ways. The two ones in the call below
    // are the texel where the clipped box begins; the frame and the face come after them.
    const SprTarget tile = Clip(4, 6, 4, 6, texture.data(), 4);
    EXPECT_EQ(Spw_AffTexture(world.data(), &tile, 1, 1, 0, 0), kSprOk);
    for (u32 ty = 0; ty < 4; ++ty)
        for (u32 tx = 0; tx < 4; ++tx)
        {
            // Face pixels 4..5 x 4..5: the picture's columns 1 and 2 of both rows.
            const bool inBox = tx >= 1 && tx <= 2 && ty >= 1 && ty <= 2;
            // The picture's column 1 lands on texel column 1, so tx is already the source column.
            // Rows start at picture row 0 on texel row 1, hence ty - 1.
            const u32 expected = inBox ? 0xFF000000u | (ty - 1) << 4 | tx : 0x11111111u;
            EXPECT_EQ(texture[ty * 4 + tx], expected) << tx << ", " << ty;
        }
}

TEST_F(SpriteWorldTest, CollisionHitsOnlyTheFacesMaskAndNeverFaceMinusOne)
{
    const SprPoint corner{3, 4};
    const SprPoint other{4, 4};
    EXPECT_NE(Spw_Collision(world.data(), &corner, 0, 0), 0);
    EXPECT_EQ(Spw_Collision(world.data(), &other, 0, 0), 0);
    // Face -1 is a miss and not an error code, so a caller may pass it when no face is under the
    // point.
    EXPECT_EQ(Spw_Collision(world.data(), &corner, 0, -1), 0);
    EXPECT_EQ(Spw_Collision(world.data(), &corner, 0, 1), 0);
    EXPECT_EQ(Spw_Collision(world.data(), &corner, 1, 0), 0);
    const SprPoint origin{0, 0};
    EXPECT_NE(Spw_Collision(world.data(), &origin, 0, 5), 0);
    // The loaded world must go on answering after the flush, with no new load.
    Spw_FlushComp();
    EXPECT_NE(Spw_Collision(world.data(), &origin, 0, 5), 0);
}

// The recording library.

TEST(NullSpriteLibraryTest, RecordsEveryCallAndAnswersFromTheTest)
{
    // With false, calls are not passed on to the real library. That is why the block below can be
    // four plain bytes that no load has filled.
    CScopedNullSpriteLibrary scoped(false);
    CNullSpriteLibrary& library = scoped.library;
    library.frameCount = 4;
    library.frameSize = SprExtent{300, 130};
    // Computes the box from the recorded call, so the answer can follow the position asked for:
    // (7, 8) here.
    library.box = [](const CNullSpriteLibrary::Call& call) { return SprBox{call.x, call.y, 300, 130}; };
    u8 block[4] = {};
    const SprTarget target = Clip(1, 2, 3, 4, block, 9);
    SprBox box{};
    SprExtent extent{};
    EXPECT_EQ(Spr_Load("a.spr", block, 4), kSprOk);
    EXPECT_EQ(Spr_GetNb(block), 4);
    EXPECT_EQ(Spr_Gett(block, 2, &extent), kSprOk);
    EXPECT_EQ(extent.w, 300);
    EXPECT_EQ(Spr_GetzMem(block, &target, 7, 8, 1, &box), kSprOk);
    EXPECT_TRUE(SameBox(box, {7, 8, 300, 130}));
    EXPECT_EQ(Spr_AffTrs(block, &target, 5, 6, 1, 30), kSprOk);
    EXPECT_EQ(Spw_AffTexture(block, &target, 0, 0, 3, 2), kSprOk);
    const SprPoint point{1, 2};
    EXPECT_EQ(Spw_Collision(block, &point, 0, -1), 0);
    // The order of calls is checked as well as their names, and the indices used below depend on
    // it: 4 is the translucent draw, 5 the world texture draw and 6 the world hit test.
    EXPECT_EQ(library.Names(), (std::vector<std::string>{"Spr_Load", "Spr_GetNb", "Spr_Gett", "Spr_GetzMem",
                                                         "Spr_AffTrs", "Spw_AffTexture", "Spw_Collision"}));
    EXPECT_EQ(library.calls[0].file, "a.spr");
    EXPECT_EQ(library.calls[0].blockSize, 4u);
    EXPECT_EQ(library.calls[4].level, 30);
    EXPECT_EQ(library.calls[4].target.right, 4);
    EXPECT_EQ(library.calls[4].target.pixels, block);
    EXPECT_EQ(library.calls[5].face, 2);
    EXPECT_EQ(library.calls[6].face, -1);
    EXPECT_EQ(library.calls[6].point.y, 2);
}

TEST_F(SpriteLibTest, TheRecordingLibraryForwardsWhatTheTestDoesNotAnswer)
{
    std::vector<u8> block;
    {
        // The default forwards calls, so the load and the first draw reach the real library that
        // SetUp made ready.
        CScopedNullSpriteLibrary scoped;
        ASSERT_EQ(Load(Sprite({Solid(2, 2, 0xFF0000FF)}), block), kSprOk);
        u32 pixels[4] = {};
        const SprTarget target = Clip(0, 2, 0, 2, pixels, 2);
        EXPECT_EQ(Spr_Aff(block.data(), &target, 0, 0, 0), kSprOk);
        EXPECT_EQ(pixels[3], 0x0000FFu);
        // Once a draw result is set, the draw returns it and is no longer forwarded: the pixel
        // cleared below stays 0. The call is still recorded, so the count reaches 2.
        scoped.library.drawResult = 9;
        pixels[3] = 0;
        EXPECT_EQ(Spr_Aff(block.data(), &target, 0, 0, 0), 9);
        EXPECT_EQ(pixels[3], 0u);
        EXPECT_EQ(scoped.library.Count("Spr_Aff"), 2u);
    }
    // The scope's end released the library beneath.
    EXPECT_EQ(Load(Sprite({Solid(2, 2, 0xFF0000FF)}), block), kSprNotReady);
}

/*
 * Tests the layer between the engine and the sprite library: its set-up and release, the callbacks
 * through which it reads files, the record describing the texture format, and the holder that
 * loads a sprite world. A null library stands in for the real one and records the calls made to
 * it, so tests check their names, order and count. The fixture installs a core whose file manager
 * reads from a temporary folder. InitializeSprLib has to run before a world can load, and it takes
 * the texture format and file manager from that core.
 */
#include "core/Spr.h"
#include "core/CoreTestUtil.h"
#include "core/Level.h"
#include "host/SpriteFiles.h"
#include "host/SpriteLib.null.h"
#include "panorama/SpwFile.h"

#include <cstring>

namespace
{
class DevEngine : public CFileManagerEngine
{
public:
    bool IsDevMode() const override { return true; }
    void SetGameVersion(i32, i32, i32) override {}
};

// `size` bytes numbered from 0.
std::string Numbered(u32 size)
{
    std::string bytes;
    // As 7 is odd, the low byte runs through all 256 values before it repeats, so data shifted by
    // a few bytes fails the comparison.
    for (u32 i = 0; i < size; ++i)
        bytes += static_cast<char>(i * 7);
    return bytes;
}

// A sprite world of `frames` frames, each a 2 x 2 picture on face 1.
std::string WorldFile(u32 frames)
{
    sprite_files::Picture picture = sprite_files::Solid(2, 2, 0xFF102030, 5, 6);
    picture.face = 1;
    // Each frame holds one picture and counts as one sprite, so WorldFile(12) loads with a sprite
    // count of 12.
    return sprite_files::World(std::vector<std::vector<sprite_files::Picture>>(frames, {picture}));
}
} // namespace

class SprTest : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        core = new CCore;
        CCore::SetInstance(core);
        data = root / "CMN" / "CMN";
        std::filesystem::create_directories(data);
        core->m_FileManager.SetEngine(&engine);
        core->m_FileManager.SetRootPath(root.string().c_str());
        ASSERT_TRUE(core->m_FileManager.ReadInstallDescription(nullptr));
        // Set before any test calls InitializeSprLib, which passes the library a layout made from
        // this format.
        core->m_TextureFormat = CPixelFormat(kPixelFormatA8R8G8B8);
    }
    void TearDown() override
    {
        // Goes first, since the library holds a pointer to the core's file manager and the
        // initialised state would otherwise carry over into the next test. Without a set-up it
        // does nothing.
        ReleaseSprLib();
        CoreTest::TearDown();
    }
    // Makes a decor with a sound manager the current one; the decor owns
    // its manager and deletes it with itself.
    TestSoundManager* WithCurrentDecor()
    {
        auto* sounds = new TestSoundManager("decor", nullptr);
        SetCurrentDecor(*core)->m_SoundManager = sounds;
        return sounds;
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(data / name, std::ios::binary) << bytes;
    }

    DevEngine engine;
    CCore* core = nullptr;
    std::filesystem::path data;
    // As a fixture member it outlives TearDown, so the release made there still reaches it.
    CScopedNullSpriteLibrary library;
};

struct LayoutCase
{
    const char* label;
    CPixelFormat format;
    std::vector<u8> bytes;
};

class SpriteLayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(SpriteLayoutTest, DescribesTheTextureFormat)
{
    const SpriteLibInit record = MakeSpriteLibInit(GetParam().format);
    // After the first byte come shift and lost bits for red, green and blue. In R5G6B5 red starts
    // at bit 11 and has 5 of 8 bits, giving 11, 3; green gives 5, 2 and blue 0, 3. A channel
    // without a mask gives 0, 8.
    EXPECT_EQ(std::vector<u8>(record.bytes, record.bytes + 7), GetParam().bytes);
    EXPECT_EQ(record.bytes[7], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SpriteLayoutTest,
    ::testing::Values(LayoutCase{"R5G6B5", CPixelFormat(kPixelFormatR5G6B5), {0, 11, 3, 5, 2, 0, 3}},
                      LayoutCase{"A8R8G8B8", CPixelFormat(kPixelFormatA8R8G8B8), {2, 16, 0, 8, 0, 0, 0}},
                      LayoutCase{"X8R8G8B8", CPixelFormat(kPixelFormatX8R8G8B8), {2, 16, 0, 8, 0, 0, 0}},
                      LayoutCase{"R5G5B5", CPixelFormat(kPixelFormatR5G5B5), {1, 10, 3, 5, 3, 0, 3}},
                      LayoutCase{"B5G6R5", CPixelFormat(kPixelFormatB5G6R5), {0, 0, 3, 5, 2, 11, 3}},
                      LayoutCase{"NoMasks", CPixelFormat(), {1, 0, 8, 0, 8, 0, 8}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.label); });

TEST_F(SprTest, InitialisesOnceAndReleasesOnlyWhatItInitialised)
{
    // Nothing has been set up yet, so this release must not reach the library.
    ReleaseSprLib();
    EXPECT_TRUE(library.library.calls.empty());
    InitializeSprLib();
    // The second call finds the library initialised and makes no calls, so each name appears once
    // below.
    InitializeSprLib();
    EXPECT_EQ(library.library.Names(), (std::vector<std::string>{"Spr_Init", "Spr_FileFonction"}));
    EXPECT_EQ(library.library.initVersion, 20100);
    EXPECT_EQ(library.library.initReserved, 0);
    EXPECT_EQ(library.library.lastLayout, (std::vector<u8>{2, 16, 0, 8, 0, 0, 0, 0}));
    EXPECT_EQ(library.library.fileContext, &core->m_FileManager);
    EXPECT_TRUE(IsSprLibInitialized());
    ReleaseSprLib();
    ReleaseSprLib();
    EXPECT_EQ(library.library.calls.back().name, "Spr_Release");
    EXPECT_EQ(library.library.Count("Spr_Release"), 1u);
    EXPECT_FALSE(IsSprLibInitialized());
}

TEST_F(SprTest, RefusedSetUpIsTracedAndStillCountsAsInitialised)
{
    // Non-zero results stand for refusal. Both messages are expected, so a refused initialisation
    // does not keep the file callbacks from being registered.
    library.library.initResult = 5;
    library.library.fileResult = 1;
    InitializeSprLib();
    EXPECT_EQ(Traced("Erreur initialisation lib de sprite( les Dlls doivent être à coté de l'EXE !"), 1);
    EXPECT_EQ(Traced("Erreur( InitializeSprLib ) : Erreur initialisation callback fichier !"), 1);
    EXPECT_TRUE(IsSprLibInitialized());
    ReleaseSprLib();
    EXPECT_EQ(library.library.calls.back().name, "Spr_Release");
}

TEST_F(SprTest, TheRestOfALargeFileIsReadInChunksWithTheSoundsServicedBeforeEach)
{
    const std::string bytes = Numbered(600000);
    Write("big.spw", bytes);
    TestSoundManager* sounds = WithCurrentDecor();
    const u32 handle = CSpr::OpenSpriteCB("big.spw", &core->m_FileManager);
    ASSERT_NE(handle, 0u);
    // The 16 spare bytes keep their 0xEE unless the read runs past the end of the data.
    std::vector<u8> buffer(600000 + 16, 0xEE);
    // A size of 0 asks for everything from the current position to the end of the file.
    EXPECT_EQ(CSpr::ReadSpriteCB(handle, buffer.data(), 0, &core->m_FileManager), 600000u);
    // With one update before each chunk, three updates mean that the 600000 bytes came in three
    // chunks.
    EXPECT_EQ(sounds->updates.size(), 3u);
    EXPECT_EQ(std::memcmp(buffer.data(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(buffer[600000], 0xEE);
    // At the end only the sounds are serviced: the empty read stops it.
    EXPECT_EQ(CSpr::ReadSpriteCB(handle, buffer.data(), 10, &core->m_FileManager), 0u);
    CSpr::CloseSpriteCB(handle, &core->m_FileManager);
    EXPECT_EQ(core->m_FileManager.GetFileRecord(handle), nullptr);
}

TEST_F(SprTest, ReadsStopWithoutABufferAHandleOrData)
{
    Write("small.spw", Numbered(100));
    const u32 handle = CSpr::OpenSpriteCB("small.spw", &core->m_FileManager);
    ASSERT_NE(handle, 0u);
    u8 buffer[200];
    // The refused read leaves the position alone: the later read of 150 still gets all 100 bytes.
    EXPECT_EQ(CSpr::ReadSpriteCB(handle, nullptr, 0, &core->m_FileManager), 0u);
    // No file was opened as 999. Both sizes are tried because 0 takes the chunked way and 50 reads
    // a given amount.
    EXPECT_EQ(CSpr::ReadSpriteCB(999, buffer, 0, &core->m_FileManager), 0u);
    EXPECT_EQ(CSpr::ReadSpriteCB(999, buffer, 50, &core->m_FileManager), 0u);
    // A read beyond the end gives what there was.
    EXPECT_EQ(CSpr::ReadSpriteCB(handle, buffer, 150, &core->m_FileManager), 100u);
    CSpr::CloseSpriteCB(handle, &core->m_FileManager);
    EXPECT_EQ(CSpr::OpenSpriteCB("absent.spw", &core->m_FileManager), 0u);
    EXPECT_EQ(Traced("Erreur( CSpr \\ OpenSpriteCB ) : Ouverture fichier impossible !"), 1);
}

struct HolderCase
{
    const char* label;
    std::string file; // written as w.spw unless empty
    const char* name; // what is loaded
    bool hardware;
    bool loaded;
    u32 sprites;
    const char* palette; // the palette call made, if any
};

class SpwFileTest : public SprTest, public ::testing::WithParamInterface<HolderCase>
{
};

TEST_P(SpwFileTest, LoadsThroughTheLibrary)
{
    const HolderCase& c = GetParam();
    if (!c.file.empty())
        Write("w.spw", c.file);
    // Only a hardware display leads to a palette call, so this has to be set before Load.
    core->m_HardwareDisplay = c.hardware ? 1 : 0;
    InitializeSprLib();
    CSpwFile holder;
    EXPECT_EQ(holder.Load(c.name), c.loaded);
    EXPECT_EQ(holder.GetSpriteCount(), c.sprites);
    EXPECT_EQ(holder.GetData() != nullptr, c.loaded);
    EXPECT_STREQ(holder.GetFileName(), c.loaded ? c.name : "");
    const CNullSpriteLibrary& calls = library.library;
    // The sum over both calls rules out a second one of the other depth; the check below then
    // tells which was made.
    EXPECT_EQ(calls.Count("Spr_TexturePal16") + calls.Count("Spr_TexturePal32"), c.palette ? 1u : 0u);
    if (c.palette)
    {
        EXPECT_EQ(calls.Count(c.palette), 1u);
    }
}

// "Direct3D" also asks for the file in upper case. "HeadCut" passes its length of 7 because the
// literal contains a zero byte, and "ASprite" is a well-formed file of the wrong kind. A failed
// load makes no palette call, even with hardware as in "NotAWorld".
INSTANTIATE_TEST_SUITE_P(
    Files, SpwFileTest,
    ::testing::Values(HolderCase{"Software", WorldFile(12), "w.spw", false, true, 12, nullptr},
                      HolderCase{"Direct3D", WorldFile(2), "W.SPW", true, true, 2, "Spr_TexturePal32"},
                      HolderCase{"Missing", "", "w.spw", false, false, 0, nullptr},
                      HolderCase{"NotAWorld", std::string(40, 'x'), "w.spw", true, false, 0, nullptr},
                      HolderCase{"HeadCut", std::string("HSPL\x02\x00\x01", 7), "w.spw", false, false, 0, nullptr},
                      HolderCase{"ASprite", sprite_files::Sprite({sprite_files::Solid(1, 1, 0xFF000000)}), "w.spw",
                                 false, false, 0, nullptr}),
    [](const ::testing::TestParamInfo<HolderCase>& info) { return std::string(info.param.label); });

TEST_F(SprTest, TheHolderKeepsItsWorldOnANullNameAndEmptiesOnAFailure)
{
    Write("a.spw", WorldFile(4));
    Write("zero.spw", "");
    InitializeSprLib();
    // Changed after the set-up: the palette call follows the format at the time of loading, so the
    // 16-bit one is expected although the library was initialised for 32 bits.
    core->m_TextureFormat = CPixelFormat(kPixelFormatR5G6B5);
    core->m_HardwareDisplay = 1;
    CSpwFile holder;
    ASSERT_TRUE(holder.Load("a.spw"));
    EXPECT_EQ(library.library.calls.back().name, "Spr_GetNb");
    EXPECT_EQ(library.library.Count("Spr_TexturePal16"), 1u);
    // A null name is turned down before the held world is touched, so its four sprites remain.
    EXPECT_FALSE(holder.Load(nullptr));
    EXPECT_EQ(holder.GetSpriteCount(), 4u);
    // The old world is given up even though the new file has nothing to put in its place.
    EXPECT_FALSE(holder.Load("zero.spw"));
    EXPECT_EQ(holder.GetSpriteCount(), 0u);
    EXPECT_EQ(holder.GetData(), nullptr);
    EXPECT_FALSE(holder.Load(std::string(300, 'a').c_str()));
    // Without the library's set-up nothing loads.
    ReleaseSprLib();
    // The same file loaded above, so only the released library can make this fail.
    EXPECT_FALSE(holder.Load("a.spw"));
}

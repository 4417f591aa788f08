/*
 * Checks how the sound manager loads, streams and plays wave files that each test builds itself.
 * The fixture makes a temporary folder the current directory, so a test writes a file there and
 * passes the manager a relative name. What the device then plays is compared with the ramp the
 * file was made from. One test puts its file in an archive instead, so that the opens go through
 * the manager's rewritten names and its shared archive pointer; the last calls that I/O procedure
 * directly.
 */
#include "files/BigFile.h"
#include "files/TempFolder.h"
#include "files/TestArchive.h"
#include "media/SoundFixture.h"
#include "platform/Trace.h"

#include <filesystem>

namespace
{
// The current directory belongs to the whole process, so it is saved before the change and put
// back in TearDown, before the member folder is destroyed with the fixture.
class SoundWaveTest : public SoundFixture
{
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.path);
        Open(0xC2);
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT may leave its own local archive object set here, so
        // the pointer is cleared before the base class's teardown.
        manager->SetBigFile(nullptr);
        SoundFixture::TearDown();
        std::filesystem::current_path(previous);
    }
    // Gives the name the manager would open: unchanged with no archive set, otherwise with a
    // marker put before the extension. MakeBigFileName is told no buffer size, so a name and its
    // marker must fit in 300 characters.
    std::string Rewritten(const char* name)
    {
        char out[300];
        manager->MakeBigFileName(name, out);
        return out;
    }
    static std::vector<u8> Samples(std::size_t frames)
    {
        return MemorySource::Ramp(frames, 44100).data;
    }
    CTempFolder folder;
    std::filesystem::path previous;
};

TEST_F(SoundWaveTest, PlainWaveFileLoadsAndPlays)
{
    const auto samples = Samples(300);
    // Written as Sfx/Door.wav but loaded as sfx\door.wav, so the load also depends on case and
    // separators being ignored.
    folder.Write("Sfx/Door.wav", WaveFile(samples, 44100, 16, 1, 18)); // a longer fmt chunk is cut
    EXPECT_EQ(Rewritten("sfx\\door.wav"), "sfx\\door.wav");
    TestSound r(manager);
    ASSERT_TRUE(manager->LoadSoundFile("sfx\\door.wav", &r, 0)) << manager->GetLastErrorText();
    // 300 frames of one 16-bit channel: 300 * 2 = 600 bytes.
    EXPECT_EQ(r.desc.dwBufferBytes, 600u);
    EXPECT_TRUE(r.flags & kSoundOwnsUser);
    ASSERT_TRUE(manager->PlaySound2D(&r, 0));
    const auto out = Render(10);
    // The output interleaves two channels, so frame 7 starts at index 14.
    EXPECT_EQ(out[2 * 7], MemorySource::Ramp(300, 44100).Sample(7));
    ASSERT_TRUE(manager->UnloadSound(&r));
}

struct BadWaveCase
{
    const char* name;
    std::string file;
};

// SoundWaveTest is already a gtest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class SoundBadWaveTest : public SoundWaveTest, public ::testing::WithParamInterface<BadWaveCase>
{
};

TEST_P(SoundBadWaveTest, BadFilesFailTheInfoCallback)
{
    folder.Write("bad.wav", GetParam().file);
    TestSound r(manager);
    EXPECT_FALSE(manager->LoadSoundFile("bad.wav", &r, 0));
    EXPECT_EQ(manager->GetLastError(), -1370);
    EXPECT_EQ(r.size, 0u);
    // A non-null start value shows that the failed open itself writes the null.
    SoundHandle* h = reinterpret_cast<SoundHandle*>(1);
    EXPECT_FALSE(manager->OpenStreamFile("bad.wav", 0, &h));
    EXPECT_EQ(h, nullptr);
}

std::string Cut(std::string s, std::size_t n)
{
    s.resize(n);
    return s;
}

// A header with a 16-byte format chunk takes 44 bytes, so 100 data bytes make a file of 144. In
// DataSizeOverflows, 44 + 0xFFFFFFF8 wraps to 36 in 32 bits, which would pass an end check made
// after the addition. Truncated stops at byte 30, inside the format chunk.
INSTANTIATE_TEST_SUITE_P(
    Files, SoundBadWaveTest,
    ::testing::Values(BadWaveCase{"EmptyData", WaveFile({}, 22050, 16, 1)},
                      BadWaveCase{"DataPastTheEnd", WaveFile(std::vector<u8>(100, 1), 22050, 16, 1, 16, 5000)},
                      BadWaveCase{"DataSizeOverflows", WaveFile(std::vector<u8>(100, 1), 22050, 16, 1, 16, 0xFFFFFFF8ll)},
                      BadWaveCase{"ShortFormat", WaveFile(std::vector<u8>(10, 1), 22050, 16, 1, 14)},
                      BadWaveCase{"NotWave", "RIFF\x04\0\0\0AVI "},
                      BadWaveCase{"Truncated", Cut(WaveFile(std::vector<u8>(10, 1), 22050, 16, 1), 30)},
                      BadWaveCase{"Missing", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundWaveTest, SeekModesAreThoseOfTheSourceCallbacks)
{
    folder.Write("a.wav", WaveFile(Samples(100), 44100, 16, 1));
    SoundHandle* h = nullptr;
    manager->SetStreamParams(4, 40);
    ASSERT_TRUE(manager->OpenStreamFile("a.wav", kStreamManagerPortions, &h)) << manager->GetLastErrorText();
    ASSERT_EQ(h->sound, nullptr);
    EXPECT_EQ(h->dataStart, 44u);
    // The data runs from 44 to 244 (100 frames of 2 bytes). Mode 3 is refused and mode 4 with 0
    // gives the end, 244. The order counts: -200 in mode 2 then leads from 244 back to 44. Mode 1
    // takes 10 as an offset in the file, not in the data.
    EXPECT_EQ(SoundManager::WaveSeekProc(0, 3, h->user), -1);
    EXPECT_EQ(SoundManager::WaveSeekProc(0, 4, h->user), 244);
    EXPECT_EQ(SoundManager::WaveSeekProc(-200, 2, h->user), 44);
    EXPECT_EQ(SoundManager::WaveSeekProc(10, 1, h->user), 10);
    ASSERT_TRUE(manager->CloseSound(h));
}

TEST_F(SoundWaveTest, BigFileNamesGoThroughTheArchiveProcedure)
{
    CTestArchive archive;
    TestArchiveEntry sfx;
    sfx.name = "sfx";
    sfx.folder = true;
    sfx.children.push_back(TestArchiveEntry::File("a.wav", WaveFile(Samples(200), 44100, 16, 1)));
    archive.root.push_back(sfx);
    archive.Save(folder.path / "data.bf");
    CBigFile big;
    ASSERT_TRUE(big.Initialize(kBigFileVersion));
    ASSERT_TRUE(big.OpenArchive((folder.path / "data.bf").c_str(), 0));
    big.SetPlainFilesFirst(false);
    ASSERT_TRUE(manager->SetBigFile(&big));
    EXPECT_EQ(Rewritten("sfx\\a.wav"), "sfx\\a.CBFM+wav");
    TestSound r(manager);
    ASSERT_TRUE(manager->LoadSoundFile("sfx\\a.wav", &r, kSoundDeferred)) << manager->GetLastErrorText();
    EXPECT_EQ(r.desc.dwBufferBytes, 400u);
    // A later open reads through the archive of the first one, and puts
    // the shared object back.
    ASSERT_TRUE(manager->SetBigFile(nullptr));
    ASSERT_TRUE(manager->PlaySound2D(&r, 0));
    EXPECT_EQ(Render(3)[4], MemorySource::Ramp(200, 44100).Sample(2));
    // The unchanged name shows that the play left the shared pointer null again, as the test had
    // set it.
    EXPECT_EQ(Rewritten("sfx\\a.wav"), "sfx\\a.wav");
    big.CloseArchive();
    ASSERT_TRUE(manager->StopSound(&r));
    // This succeeds with the archive closed, so replaying the stopped sound needs no file.
    ASSERT_TRUE(manager->PlaySound2D(&r, 0x01));
    EXPECT_FALSE(manager->PlaySound2D(&r, 0)); // a new buffer: the reopen fails
    EXPECT_EQ(manager->GetLastError(), -1360);
    // The failed reopen has to restore the shared pointer too.
    EXPECT_EQ(Rewritten("sfx\\a.wav"), "sfx\\a.wav");
    ASSERT_TRUE(manager->UnloadSound(&r));
}

TEST_F(SoundWaveTest, PlayOnceFilePlaysAndFreesItsFile)
{
    folder.Write("ding.wav", WaveFile(Samples(441), 44100, 16, 1));
    ASSERT_TRUE(manager->PlayOnceFile("ding.wav")) << manager->GetLastErrorText();
    // Dropping earlier output makes index 2 * 5 below frame 5 of this sound. Its 441 frames last
    // 10 ms, so it has ended within the Advance and its slot is free again.
    device().output.clear();
    Advance(30);
    EXPECT_EQ(device().output[2 * 5], MemorySource::Ramp(441, 44100).Sample(5));
    EXPECT_EQ(manager->GetInstanceSlot(0), nullptr);
    EXPECT_FALSE(manager->PlayOnceFile("none.wav"));
    EXPECT_EQ(manager->GetLastError(), -1370);
}

TEST_F(SoundWaveTest, ProcedureRefusesWhatItCannotDo)
{
    MMIOINFO info{};
    EXPECT_EQ(SoundManager::BigFileIOProc(reinterpret_cast<LPSTR>(&info), MMIOM_WRITE, 0, 0), -1);
    EXPECT_EQ(SoundManager::BigFileIOProc(reinterpret_cast<LPSTR>(&info), MMIOM_WRITEFLUSH, 0, 0), -1);
    char name[] = "x.CBFM+wav";
    EXPECT_EQ(SoundManager::BigFileIOProc(reinterpret_cast<LPSTR>(&info), MMIOM_OPEN, reinterpret_cast<LPARAM>(name), 0),
              static_cast<LRESULT>(MMIOERR_CANNOTOPEN)); // no archive given
}
} // namespace

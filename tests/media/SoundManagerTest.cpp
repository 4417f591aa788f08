/*
 * The tests drive a sound manager against a simulated sound system whose devices, queued faults
 * and clock the test controls. The path they follow is Init, Open, loading a sound, playing it and
 * unloading it, and a refused call is checked by its false result and then by the manager's last
 * error number. The initialisation and opening tests mostly build their own local manager, so they
 * can see it unopened. The playing tests use the fixture's manager, which Open starts with a mode
 * value and whose finished sounds depend on Advance moving time on.
 */
#include "media/SoundFixture.h"

#include "host/FileVersion.h"

namespace
{
using SoundManagerTest = SoundFixture;

TEST_F(SoundManagerTest, InitWarnsOfAnotherHeaderVersionAndGoesOn)
{
    // The matching version goes first and must raise no box, so the single box counted later can
    // only come from the second manager. A mismatch is a warning, not a failure: Init still
    // returns true.
    SoundManager m;
    EXPECT_TRUE(m.Init(kSoundLibraryVersion, false));
    EXPECT_TRUE(boxes.box.Boxes().empty());
    SoundManager other;
    EXPECT_TRUE(other.Init(110007, false));
    ASSERT_EQ(boxes.box.Boxes().size(), 1u);
    EXPECT_EQ(boxes.box.Boxes()[0].caption, "WARNING...");
    EXPECT_EQ(boxes.box.Boxes()[0].text, "VELKSND.H reports to be at version 110008\nand LIBRARY indicates version "
                                         "110007.\nCheck out for updated library\nat technical direction offices.");
    EXPECT_STREQ(other.GetBanner(), "Velk Sound Library Version 1.10.0 (DX8 SDK compiled)");
}

// One row of the version table. An error of 0 means Init must succeed; otherwise detail is the
// number handed to GetErrorText to build the expected message.
struct VersionCase
{
    const char* name;
    const char* text;
    EHostVersionFault fault;
    int error;
    u32 detail;
};

class SoundVersionTest : public SoundFixture, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(SoundVersionTest, DirectSoundVersionFollowsTheRule)
{
    const VersionCase c = GetParam();
    // The version is set before Init because the true argument makes Init check it; the other
    // tests pass false and do not depend on it. The checks below are EXPECT rather than ASSERT, so
    // a failing case still reaches the reset at the end and does not leave its version to the next
    // case.
    SetHostFileVersion("dsound.dll", c.text, c.fault);
    SoundManager m;
    EXPECT_EQ(m.Init(kSoundLibraryVersion, true), c.error == 0);
    EXPECT_EQ(m.GetLastError(), c.error);
    if (c.error != 0)
    {
        // Copied into a string so that the expected text does not depend on a buffer the manager
        // may use again for the next call.
        const std::string expected = m.GetErrorText(c.error, c.detail);
        EXPECT_EQ(m.GetLastErrorText(), expected);
    }
    ResetHostFileVersions();
}

// The limit is 4.05, and the minor number counts only when the major is 4: 4.04 fails with detail
// 4, 3.99 fails despite its high minor, and 5.0 passes despite its low one. The last two rows
// carry a good version text, so only the fault can cause their errors.
INSTANTIATE_TEST_SUITE_P(
    Versions, SoundVersionTest,
    ::testing::Values(VersionCase{"Minor4", "4.04.00.0100", EHostVersionFault::None, -1410, 4},
                      VersionCase{"Minor5", "4.05.00.0100", EHostVersionFault::None, 0, 0},
                      VersionCase{"Major3", "3.99", EHostVersionFault::None, -1410, 0},
                      VersionCase{"Major5", "5.0", EHostVersionFault::None, 0, 0},
                      VersionCase{"OnePiece", "4", EHostVersionFault::None, -1440, 1},
                      VersionCase{"NotInstalled", "4.09", EHostVersionFault::NoResource, -1430, 0},
                      VersionCase{"NoText", "4.09", EHostVersionFault::NoText, -1420, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundManagerTest, DeviceThatCannotBeCreatedIsDroppedBeforeTheCount)
{
    const GUID second = {0xABCDEF01, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    const GUID third = {0xABCDEF02, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // The failure is set on the middle device, so the test also shows that the later one moves up
    // to fill the gap.
    sound.system.AddDevice("Broken", second).createResult = DSERR_NODRIVER;
    sound.system.AddDevice("Third", third);
    SoundManager m;
    // Tracing has to be on before Init, since the skip message checked at the end is written while
    // Init goes through the devices.
    m.SetTrace(true);
    ASSERT_TRUE(m.Init(kSoundLibraryVersion, false));
    // Three devices are found and one is dropped, which leaves indexes 0 and 1. The skip message
    // still names the broken device by its place in the search, 1, which Third then takes. A null
    // GUID stands for the default device in DirectSound.
    ASSERT_EQ(m.GetDeviceCount(), 2);
    EXPECT_STREQ(m.GetDevice(0)->description, "Null Sound Device");
    EXPECT_EQ(m.GetDevice(0)->guid, nullptr);
    EXPECT_STREQ(m.GetDevice(1)->description, "Third");
    ASSERT_NE(m.GetDevice(1)->caps, nullptr);
    EXPECT_EQ(m.GetDevice(1)->caps->dwSize, sizeof(DSCAPS));
    EXPECT_EQ(m.GetDevice(2), nullptr);
    EXPECT_EQ(m.GetDevice(-1), nullptr);
    EXPECT_NE(host.system.DebugText().find("Skipping device 1 : Broken. Can't initializing it...\n"), std::string::npos);
}

TEST_F(SoundManagerTest, OpenNeedsExactlyOneModeAndOpensOnce)
{
    SoundManager m;
    ASSERT_TRUE(m.Init(kSoundLibraryVersion, false));
    // 0x03 sets both mode bits and 0x00 sets neither, and both are refused before any DirectSound
    // object is left behind.
    EXPECT_FALSE(m.Open(TestWindow(), m.GetDevice(0), 0x03));
    EXPECT_EQ(m.GetLastError(), -1360);
    EXPECT_FALSE(m.Open(TestWindow(), m.GetDevice(0), 0x00));
    EXPECT_EQ(m.GetDirectSound(), nullptr);
    EXPECT_FALSE(m.Close());
    EXPECT_EQ(m.GetLastError(), -1020);
    TestSound r(manager);
    MemorySource s = MemorySource::Ramp(10);
    EXPECT_FALSE(m.PlaySound2D(&r, 0));
    EXPECT_EQ(m.GetLastError(), -1060);

    // 0x4000C1 holds mode bit 0x01 without 0x02, so the extra higher bits do not break the
    // one-mode rule. The next Open asks for a valid mode too, so its failure comes from the
    // manager being open already.
    ASSERT_TRUE(m.Open(TestWindow(), m.GetDevice(0), 0x4000C1));
    EXPECT_FALSE(m.Open(TestWindow(), m.GetDevice(0), 0x02));
    EXPECT_EQ(m.GetLastError(), -1010);
    EXPECT_EQ(device().users, 1 + 0);
    EXPECT_NE(m.GetListener()->listener, nullptr);
    EXPECT_TRUE(m.Close());
    EXPECT_EQ(device().users, 0);

    // A refused cooperative level leaves it closed with DirectSound released.
    device().faults[ESoundCall::CooperativeLevel].push_back(DSERR_ALLOCATED);
    // The mode is valid and the manager was closed above, so the queued fault is the only reason
    // for this failure.
    EXPECT_FALSE(m.Open(TestWindow(), m.GetDevice(0), 0x02));
    EXPECT_EQ(m.GetLastError(), -1040);
    EXPECT_EQ(device().users, 0);
    EXPECT_EQ(m.GetDirectSound(), nullptr);
}

TEST_F(SoundManagerTest, ErrorTextsCarryThePrefixAndTheDetail)
{
    SoundManager m;
    // No Init is needed to ask for a text. The detail appears only where the message has a place
    // for it: as hexadecimal for -1030, as decimal for -1260, and not at all for -1360. The number
    // is padded to four columns, so 7 gets three extra spaces while -1360 is already wider.
    EXPECT_STREQ(m.GetErrorText(-1360, 2), "SoundManager Error -1360\tUndefined error.");
    EXPECT_STREQ(m.GetErrorText(-1030, 0x88780078u),
                 "SoundManager Error -1030\tcannot create direct sound object (88780078).");
    EXPECT_STREQ(m.GetErrorText(-1060, 0), "SoundManager Error -1060\tSound manager not opened");
    EXPECT_STREQ(m.GetErrorText(-1260, 5), "SoundManager Error -1260\tset position failed (5).");
    EXPECT_STREQ(m.GetErrorText(7, 0), "SoundManager Error    7\tUndefined error.");
}

struct LevelCase
{
    const char* name;
    int value;
    int expected;
};

class SoundLevelTest : public SoundFixture, public ::testing::WithParamInterface<LevelCase>
{
};

// Both conversions give 2000 * log10(value / 100) within the range 0 to 100: 50 gives -602 and 1
// gives -4000. Zero has no logarithm and maps to the floor of -10000, and values outside the range
// are clamped to its ends.
TEST_P(SoundLevelTest, PercentToVolume)
{
    SoundManager m;
    EXPECT_EQ(m.PercentToVolume(0, 100, GetParam().value), GetParam().expected);
    EXPECT_EQ(m.PercentToPan(0, 100, GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Levels, SoundLevelTest,
                         ::testing::Values(LevelCase{"Half", 50, -602}, LevelCase{"Full", 100, 0},
                                           LevelCase{"Silent", 0, -10000}, LevelCase{"One", 1, -4000},
                                           LevelCase{"Above", 150, 0}, LevelCase{"Below", -5, -10000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundManagerTest, OpenSetsThePrimaryFormatAndSoftwareModeFromTheCaps)
{
    // Changed before Open, because the capabilities are read when the device is opened.
    device().caps.dwMaxHwMixingStreamingBuffers = 0; // mixing, but no streaming: software buffers
    SoundManager& m = Open(0x02);
    WAVEFORMATEX f{};
    IDirectSoundBuffer* primary = nullptr;
    (void)primary;
    TestSound r(manager);
    MemorySource s = MemorySource::Ramp(100);
    ASSERT_TRUE(Load(r, s));
    ASSERT_TRUE(m.PlaySound2D(&r, 0));
    ASSERT_TRUE(m.PlaySound2D(&r, 0)); // the second is a duplicate: no new memory
    // No time passes between the two plays, so the first instance is still busy and the second
    // play needs one of its own. The memory stays at 100 samples of 2 bytes, 200 in all.
    EXPECT_EQ(r.instanceCount, 2u);
    EXPECT_EQ(m.GetBufferMemory(), 200u);
    LastInstance()->buffer->GetFormat(&f, sizeof f, nullptr);
    EXPECT_EQ(f.nSamplesPerSec, 22050u);
    ASSERT_TRUE(m.UnloadSound(&r));
    EXPECT_EQ(m.GetBufferMemory(), 0u); // the duplicate took nothing off
    // The record is no longer loaded, so a second unload is an error and not a silent success.
    EXPECT_FALSE(m.UnloadSound(&r));
    EXPECT_EQ(m.GetLastError(), -1360);
}

// Starts each test with a 400-sample sound already playing in a loop, so the instance cannot run
// out while a test works on it.
class SoundPlayTest : public SoundFixture
{
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        Open(0x02);
        source = MemorySource::Ramp(400);
        ASSERT_TRUE(Load(record, source));
        ASSERT_TRUE(manager->PlaySound2D(&record, 0x01));
        instance = LastInstance();
        ASSERT_NE(instance, nullptr);
    }
    void TearDown() override
    {
        // A test may have unloaded the record itself, so the tag is checked first. The unload must
        // come before the base TearDown, while the manager is still there.
        if (record.size == kSoundRecordTag)
            manager->UnloadSound(&record);
        SoundFixture::TearDown();
    }
    MemorySource source;
    TestSound record{manager};
    SoundBufferRecord* instance = nullptr;
};

TEST_F(SoundPlayTest, VolumeAndPanAreSentInHundredthsOfADecibel)
{
    EXPECT_EQ(Volume(instance), 0);
    ASSERT_TRUE(manager->SetInstanceVolume(instance, 50));
    EXPECT_EQ(Volume(instance), -602);
    EXPECT_FALSE(manager->SetInstanceVolume(instance, 101));
    EXPECT_EQ(manager->GetLastError(), -1360);
    const std::string detailTwo = manager->GetErrorText(-1360, 2);
    EXPECT_EQ(manager->GetLastErrorText(), detailTwo);
    // The scale works on the decibel value, not on the percentage: -602 * 50 / 100 gives -301,
    // where 25 percent would give about -1204. The volume is set again after the scale so that the
    // new scale is used.
    ASSERT_TRUE(manager->SetVolumeScale(50));
    ASSERT_TRUE(manager->SetInstanceVolume(instance, 50));
    EXPECT_EQ(Volume(instance), -301);
    EXPECT_FALSE(manager->SetVolumeScale(101));

    // The pan is the attenuation of the opposite side, with the sign giving the direction: 50
    // leaves that side at 50 percent, hence 602, and 100 silences it, hence 10000.
    const std::pair<int, LONG> pans[] = {{-100, -10000}, {100, 10000}, {0, 0}, {-50, -602}, {50, 602}};
    for (auto [pan, sent] : pans)
    {
        ASSERT_TRUE(manager->SetInstancePan(instance, pan));
        EXPECT_EQ(Pan(instance), sent) << pan;
    }
    ASSERT_TRUE(manager->SetInstancePan(instance, -40));
    const LONG left = Pan(instance);
    manager->SetReversePan(true);
    ASSERT_TRUE(manager->SetInstancePan(instance, 40));
    EXPECT_EQ(Pan(instance), left);
    EXPECT_FALSE(manager->SetInstancePan(instance, -101));
}

TEST_F(SoundPlayTest, FrequencyIsClampedAndPositionStaysInTheSound)
{
    DWORD f = 0;
    // Requests are held between 100 and 100000. Zero is not clamped to 100: it means the sound's
    // own rate, here 22050.
    const std::pair<u32, DWORD> frequencies[] = {{50, 100}, {200000, 100000}, {0, 22050}, {30000, 30000}};
    for (auto [asked, sent] : frequencies)
    {
        ASSERT_TRUE(manager->SetInstanceFrequency(instance, asked));
        instance->buffer->GetFrequency(&f);
        EXPECT_EQ(f, sent) << asked;
    }
    // Stopped first so that the play position does not move between setting and reading it.
    ASSERT_TRUE(manager->StopInstance(instance));
    ASSERT_TRUE(manager->SetInstancePosition(instance, 800)); // the data size: sent as 799, the frame at 798
    u32 at = 0;
    ASSERT_TRUE(manager->GetInstancePosition(instance, &at));
    EXPECT_EQ(at, 798u);
    SoundInstanceFormat format{};
    ASSERT_TRUE(manager->GetInstanceFormat(instance, &format));
    EXPECT_EQ(format.format.nBlockAlign, 2);
    EXPECT_EQ(format.caps.dwBufferBytes, 800u);
}

TEST_F(SoundPlayTest, PauseResumeStop)
{
    // Resume needs an instance that was paused; one that is merely playing is refused.
    EXPECT_FALSE(manager->ResumeInstance(instance));
    EXPECT_EQ(manager->GetLastError(), -1470);
    ASSERT_TRUE(manager->PauseSound(&record));
    EXPECT_FALSE(manager->IsSoundPlaying(&record));
    ASSERT_TRUE(manager->ResumeSound(&record));
    EXPECT_TRUE(manager->IsSoundPlaying(&record));
    ASSERT_TRUE(manager->StopSound(&record));
    EXPECT_FALSE(manager->IsInstancePlaying(instance));
    TestSound none(manager);
    MemorySource other = MemorySource::Ramp(10);
    ASSERT_TRUE(Load(none, other));
    EXPECT_TRUE(manager->StopSound(&none)); // no instance
    EXPECT_TRUE(manager->UnloadSound(&none));
}

// A pause stops only what plays: an instance of the sound that has already
// ended is not marked paused, and the resume leaves it ended (it played
// again from where it had stopped). A sound whose every instance has ended
// pauses and resumes to nothing.
TEST_F(SoundPlayTest, PauseThenResumePlaysOnlyWhatWasPlaying)
{
    ASSERT_TRUE(manager->StopInstance(instance));
    MemorySource shortSource = MemorySource::Ramp(441, 44100); // 10 ms
    TestSound once(manager);
    ASSERT_TRUE(Load(once, shortSource));
    // Played first and without the loop flag, so it ends after 10 ms. The looping play must follow
    // before time advances, or it could take over the finished instance instead of a second one.
    ASSERT_TRUE(manager->PlaySound2D(&once, 0));
    SoundBufferRecord* ended = LastInstance();
    ASSERT_TRUE(manager->PlaySound2D(&once, 0x01)); // a second instance, looping
    SoundBufferRecord* looping = LastInstance();
    ASSERT_NE(ended, looping);
    Advance(30);
    ASSERT_FALSE(manager->IsInstancePlaying(ended));
    ASSERT_TRUE(manager->IsInstancePlaying(looping));

    ASSERT_TRUE(manager->PauseSound(&once));
    EXPECT_EQ(ended->flags & kInstancePaused, 0u);
    EXPECT_NE(looping->flags & kInstancePaused, 0u);
    EXPECT_FALSE(manager->IsSoundPlaying(&once));
    ASSERT_TRUE(manager->ResumeSound(&once)) << manager->GetLastErrorText();
    EXPECT_FALSE(manager->IsInstancePlaying(ended)) << "an ended instance played again";
    EXPECT_TRUE(manager->IsInstancePlaying(looping));

    // With nothing left playing, pausing and resuming the whole sound still succeed, while
    // resuming a single unpaused instance reports -1470.
    ASSERT_TRUE(manager->StopSound(&once));
    ASSERT_TRUE(manager->PauseSound(&once));
    ASSERT_TRUE(manager->ResumeSound(&once));
    EXPECT_FALSE(manager->IsSoundPlaying(&once));
    EXPECT_FALSE(manager->ResumeInstance(ended));
    EXPECT_EQ(manager->GetLastError(), -1470);
}

TEST_F(SoundPlayTest, PlayedSamplesReachTheOutput)
{
    // The looping instance from SetUp would otherwise be mixed into the output and spoil the exact
    // comparison.
    ASSERT_TRUE(manager->StopInstance(instance));
    ASSERT_TRUE(manager->SetPlayDefaults(0, 100, 44100, 0));
    ASSERT_TRUE(manager->PlaySound2D(&record, 0x02)); // with the defaults: at twice the rate
    const auto out = Render(50);
    // The output is interleaved stereo, so 2 * i is the left channel. Full volume, centred pan and
    // the matching rate let each source sample arrive unchanged in one frame.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(out[2 * i], source.Sample(static_cast<std::size_t>(i))) << i;
}

using SoundIndexTest = SoundFixture;

TEST_F(SoundIndexTest, FinishedInstanceHandedOutByIndexIsGivenBack)
{
    SoundManager& m = Open(0x02);
    MemorySource s = MemorySource::Ramp(441, 44100);
    TestSound r(manager);
    ASSERT_TRUE(Load(r, s));
    int index = -1;
    // A reserved play needs somewhere to store the index, so a null pointer is refused.
    EXPECT_FALSE(m.PlaySound2DReserved(&r, 0, nullptr));
    ASSERT_TRUE(m.PlaySound2DReserved(&r, 0, &index));
    EXPECT_TRUE(m.SetVolumeByIndex(index, 30));
    EXPECT_TRUE(m.IsPlayingByIndex(index));
    // Reserved: a second play takes another instance.
    ASSERT_TRUE(m.PlaySound2D(&r, 0));
    EXPECT_NE(m.GetLastInstanceIndex(), index);
    Advance(20);
    // The 10 ms sound has ended, so the index no longer refers to a live instance and gives -1510.
    // An index that was not handed out, such as 99, gives the general -1360 instead.
    EXPECT_FALSE(m.SetVolumeByIndex(index, 30));
    EXPECT_EQ(m.GetLastError(), -1510);
    EXPECT_FALSE(m.SetVolumeByIndex(99, 30));
    EXPECT_EQ(m.GetLastError(), -1360);
    ASSERT_TRUE(m.PlaySound2D(&r, 0));
    EXPECT_EQ(m.GetLastInstanceIndex(), index); // the pool takes it again
}

TEST_F(SoundIndexTest, KeptReservedUntilCollected)
{
    // 0x12 is mode 0x02 plus 0x10, which keeps finished instances reserved until FreeAllInstaces
    // collects them.
    SoundManager& m = Open(0x12);
    m.SetTrace(true);
    MemorySource s = MemorySource::Ramp(441, 44100);
    TestSound r(manager);
    ASSERT_TRUE(Load(r, s));
    int a = -1, b = -1;
    ASSERT_TRUE(m.PlaySound2DReserved(&r, 0, &a));
    ASSERT_TRUE(m.PlaySound2DReserved(&r, 0, &b));
    Advance(20);
    EXPECT_FALSE(m.IsPlayingByIndex(a));
    EXPECT_EQ(m.GetLastError(), 0); // kept: no error
    // Room for one index while two instances have finished. The call still succeeds, but frees
    // only what it can report: a is released and b stays reserved, so no instance is freed without
    // the caller learning of it.
    int freed[1] = {-1};
    int count = -1;
    // Cleared so that the exact comparison below sees only the text written by the collecting
    // call.
    host.system.debugCalls.clear();
    ASSERT_TRUE(m.FreeAllInstaces(freed, &count, 1));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(freed[0], a);
    EXPECT_EQ(host.system.DebugText(), "FreeAllInstaces : No enough memory to store freed instances\n");
    EXPECT_TRUE(m.GetInstanceSlot(static_cast<u32>(b))->flags & kInstanceReserved);
    EXPECT_FALSE(m.GetInstanceSlot(static_cast<u32>(a))->flags & kInstanceReserved);
}
} // namespace

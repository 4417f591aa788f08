/*
 * Drives one sound through its whole life using only the flat functions that take the manager as
 * their first argument. The order is that of a real caller: create, initialise, open, load, play,
 * stop, unload, close, destroy. Along the way it checks that return values, error codes and
 * DirectSound results come back through the forwarders unchanged.
 */
#include "media/SoundFixture.h"
#include "media/soundlib/SoundFlat.h"

namespace
{
using SoundFlatTest = SoundFixture;

TEST_F(SoundFlatTest, FlatFunctionsForwardToTheManager)
{
    SoundManager* m = SoundManagerCreate();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(SoundManager_Init(m, 110007)); // the warning box, and on
    EXPECT_EQ(boxes.box.Boxes().size(), 1u);
    EXPECT_TRUE(SoundManager_InitCheck(m, kSoundLibraryVersion, true));
    ASSERT_EQ(SoundManager_GetDeviceCount(m), 1);
    ASSERT_TRUE(SoundManager_Open(m, TestWindow(), SoundManager_GetDevice(m, 0), 0x02));
    EXPECT_EQ(SoundManager_GetWindow(m), TestWindow());
    u32 speakers = 0;
    EXPECT_TRUE(SoundManager_GetSpeakerConfig(m, &speakers));
    EXPECT_EQ(speakers, DSSPEAKER_STEREO);
    // A null result pointer is refused with an error code.
    EXPECT_FALSE(SoundManager_GetSpeakerConfig(m, nullptr));
    EXPECT_EQ(SoundManager_GetLastError(m), -1360);
    MemorySource s = MemorySource::Ramp(441, 44100);
    SoundRecord r{};
    ASSERT_TRUE(SoundManager_LoadSoundUser(m, "flat", &r, &MemorySource::Info, &MemorySource::Read,
                                           &MemorySource::Close, &s, 0));
    ASSERT_TRUE(SoundManager_PlaySound2D(m, &r, 0x01));
    EXPECT_TRUE(SoundManager_IsSoundPlaying(m, &r));
    EXPECT_TRUE(SoundManager_StopSample(m, &r));
    EXPECT_FALSE(SoundManager_IsSoundPlaying(m, &r));
    // A forwarder hands the interface's own answer back.
    SoundBufferRecord* instance = SoundManager_GetReadyInstance(m, &r, kSoundType2D);
    ASSERT_NE(instance, nullptr);
    // Starts at a value the call must overwrite, so the 0 below is really the buffer's answer.
    DWORD status = 7;
    EXPECT_EQ(SoundManager_DSBuffer_GetStatus(m, instance->buffer, &status), DS_OK);
    EXPECT_EQ(status, 0u);
    // DirectSound volumes end at 0, so 1 is out of range.
    EXPECT_EQ(SoundManager_DSBuffer_SetVolume(m, instance->buffer, 1), DSERR_INVALIDPARAM);
    EXPECT_TRUE(SoundManager_UnloadSound(m, &r));
    EXPECT_TRUE(SoundManager_Close(m));
    SoundManagerDestroy(m);
    // Destroying null is allowed.
    SoundManagerDestroy(nullptr);
}
} // namespace

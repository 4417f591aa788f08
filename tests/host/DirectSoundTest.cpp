/*
 * Checks the sound interface end to end: buffers are created, filled, played and mixed, and the
 * samples or status codes that come out are compared with values worked out by hand. Tests on the
 * fixture run against a null device whose time moves only when a test calls Render or Advance, so
 * their results are exact and need no waiting. Samples go in through Lock and Unlock, and come
 * back as interleaved stereo in the device's output. Every playing buffer is part of that mix, so
 * a test stops one sound before it measures the next. The last two tests leave the null device and
 * poll a real one against a clock.
 */
#include "host/DirectSound.null.h"
#include "host/SoundMixer.h"
#include "host/System.null.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// An arbitrary handle that is not dereferenced here. It only has to be non-null, since
// SetCooperativeLevel refuses a null window.
HWND const kWindow = reinterpret_cast<HWND>(0x1000);

// Derives the block size and byte rate, so that a format is consistent whatever is passed in.
// 16-bit stereo at 22050 gives 16 / 8 * 2 = 4 bytes a frame and 88200 bytes a second.
WAVEFORMATEX Pcm(DWORD rate, WORD bits, WORD channels)
{
    const WORD align = static_cast<WORD>(bits / 8 * channels);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// The scoped null sound is a member, so it is in place before SetUp creates the interface and
// still there when TearDown releases it. Buffers listed in `buffers` belong to the fixture; a test
// must not release those itself.
class DirectSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        ASSERT_EQ(ds->SetCooperativeLevel(kWindow, DSSCL_EXCLUSIVE), DS_OK);
    }
    // Buffers go before the interface that made them. The master gain is set through a free
    // function and not through an object of this fixture, so it is put back to 1 here, or a test
    // that lowers it would change the levels the next one measures.
    void TearDown() override
    {
        for (auto* b : buffers)
            b->Release();
        if (ds)
            ds->Release();
        SetHostSoundMasterGain(1.0f);
    }

    // Hands the new buffer to the fixture for release and returns null if creation failed, after
    // recording the failure without ending the test. The descriptor points at the by-value format
    // parameter, which lives only until this returns.
    IDirectSoundBuffer* Make(WAVEFORMATEX format, DWORD bytes,
                             DWORD flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY)
    {
        DSBUFFERDESC d{sizeof(DSBUFFERDESC), flags, bytes, 0, &format, DS3DALG_DEFAULT};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        if (b)
            buffers.push_back(b);
        return b;
    }
    // A locked range that runs past the end of the buffer comes back in two parts, so the second
    // copy goes on in the source where the first stopped, at n1. With no wrap n2 is 0 and p2 is
    // not touched. A failed ASSERT leaves only this helper, not the test that called it.
    static void Write(IDirectSoundBuffer* b, const void* data, DWORD bytes, DWORD offset = 0)
    {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ASSERT_EQ(b->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, data, n1);
        if (n2)
            std::memcpy(p2, static_cast<const u8*>(data) + n1, n2);
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }
    IDirectSoundBuffer* Mono16(const std::vector<i16>& samples, DWORD rate = 44100,
                               DWORD flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY)
    {
        IDirectSoundBuffer* b = Make(Pcm(rate, 16, 1), static_cast<DWORD>(samples.size() * 2), flags);
        if (b)
            Write(b, samples.data(), static_cast<DWORD>(samples.size() * 2));
        return b;
    }
    // Clears the earlier output first, so the result holds this call's frames alone. Frame i has
    // its left sample at 2 * i and its right one at 2 * i + 1. The cursors are not reset: a second
    // call goes on where the first ended.
    std::vector<i16> Render(u32 frames)
    {
        device().output.clear();
        device().Render(frames);
        return device().output;
    }
    CNullSoundDevice& device() { return sound.system.Default(); }

    CScopedNullSound sound;
    IDirectSound* ds = nullptr;
    std::vector<IDirectSoundBuffer*> buffers;
};

// Volume and pan are in hundredths of a decibel. The name becomes part of the test's name, so it
// must be unique in the suite and hold only characters that googletest accepts.
struct GainCase
{
    const char* name;
    LONG volume;
    LONG pan;
};

class DirectSoundGainTest : public DirectSoundTest, public ::testing::WithParamInterface<GainCase>
{
};

// Works out the gain independently and allows a difference of 1 for rounding. For "Both", volume
// -1000 gives 10000 * 0.316 = 3162 on the right, and pan 2000 takes the left down by another
// factor of 10 to 316.
TEST_P(DirectSoundGainTest, MixedSamplesFollowVolumeAndPan)
{
    const GainCase c = GetParam();
    IDirectSoundBuffer* b = Mono16(std::vector<i16>(64, 10000));
    ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
    ASSERT_EQ(b->SetPan(c.pan), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const auto out = Render(16);
    // Dividing by 2000 turns hundredths of a decibel into an amplitude exponent: -602 gives
    // 10^-0.301, about 0.5. At -10000 the formula would still leave 0.00001, so the bottom of the
    // scale is taken as true silence.
    auto gain = [](double h) { return h <= -10000 ? 0.0 : std::pow(10.0, h / 2000.0); };
    // Pan only lowers the side it moves away from: a positive pan lowers the left, a negative one
    // the right, and the other side keeps its full volume.
    const double left = 10000 * gain(c.volume) * (c.pan > 0 ? gain(-c.pan) : 1.0);
    const double right = 10000 * gain(c.volume) * (c.pan < 0 ? gain(c.pan) : 1.0);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(out[2 * i], left, 1.0) << i;
        EXPECT_NEAR(out[2 * i + 1], right, 1.0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Gains, DirectSoundGainTest,
                         ::testing::Values(GainCase{"Full", 0, 0}, GainCase{"Half", -602, 0},
                                           GainCase{"Silent", -10000, 0}, GainCase{"RightDown", 0, -602},
                                           GainCase{"LeftOff", 0, 10000}, GainCase{"Both", -1000, 2000}),
                         [](const auto& info) { return std::string(info.param.name); });

// At 22050 the cursor moves half a sample for each output frame. Even frames fall on a sample and
// odd ones between two, so frame 2k is k * 100 and frame 2k + 1 is k * 100 + 50.
TEST_F(DirectSoundTest, ResamplesLinearlyToTheDeviceRate)
{
    std::vector<i16> ramp(32);
    for (int i = 0; i < 32; ++i)
        ramp[i] = static_cast<i16>(i * 100);
    IDirectSoundBuffer* b = Mono16(ramp, 22050);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    auto out = Render(20);
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_EQ(out[4 * k], k * 100) << k;
        EXPECT_EQ(out[4 * k + 2], k * 100 + 50) << k; // half way to the next sample
    }
    // Frequency 0 is the buffer's own rate; 44100 plays it twice as fast.
    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(b->SetFrequency(44100), DS_OK);
    // The buffer is still playing, as 20 frames used only 10 of its 32 samples, so no new Play is
    // needed. One frame is now one sample: frames 1 and 3 read 100 and 300.
    out = Render(4);
    EXPECT_EQ(out[2], 100);
    EXPECT_EQ(out[6], 300);
    DWORD f = 0;
    ASSERT_EQ(b->SetFrequency(0), DS_OK);
    ASSERT_EQ(b->GetFrequency(&f), DS_OK);
    EXPECT_EQ(f, 22050u);
    // The accepted rates run from 100 to 100000, and these two lie one step outside each end.
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(100001), DSERR_INVALIDPARAM);
}

TEST_F(DirectSoundTest, LoopHasNoSeamAndAOneShotStopsAtItsEnd)
{
    std::vector<i16> ramp(50);
    for (int i = 0; i < 50; ++i)
        ramp[i] = static_cast<i16>(i * 10 - 200);
    IDirectSoundBuffer* loop = Mono16(ramp);
    ASSERT_EQ(loop->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // 175 frames are three and a half passes over 50 samples, so the seam is crossed three times.
    // Any sample dropped or repeated there would shift every later one against i % 50.
    auto out = Render(175);
    for (int i = 0; i < 175; ++i)
        ASSERT_EQ(out[2 * i], ramp[i % 50]) << i;
    DWORD status = 0;
    ASSERT_EQ(loop->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // Left playing, the loop would be summed into the one-shot's output below.
    ASSERT_EQ(loop->Stop(), DS_OK);

    IDirectSoundBuffer* once = Mono16(ramp);
    ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
    out = Render(80);
    for (int i = 0; i < 80; ++i)
        ASSERT_EQ(out[2 * i], i < 50 ? ramp[i] : 0) << i;
    ASSERT_EQ(once->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    // Starts at a value the cursor cannot have here, so the check also proves that the call wrote
    // it. The end is 50 samples * 2 bytes = 100.
    DWORD play = 1;
    ASSERT_EQ(once->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(play, 100u); // the cursor stays at the end
    ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Render(2), std::vector<i16>(4, 0)); // played out: nothing until the cursor moves back
    ASSERT_EQ(once->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Render(1)[0], ramp[0]);
}

// Two buffers sum to 60000, which is clamped to 32767. With a gain of 0.25 the result is 60000 *
// 0.25 = 15000, which shows that the gain is applied before the clamp; clamping first would give
// about 8191. The third buffer is not playing, and would pull the first sum down to 30000 if it
// were mixed.
TEST_F(DirectSoundTest, SumIsSaturatedAndScaledByTheMasterGain)
{
    Mono16(std::vector<i16>(16, 30000))->Play(0, 0, DSBPLAY_LOOPING);
    Mono16(std::vector<i16>(16, 30000))->Play(0, 0, DSBPLAY_LOOPING);
    Mono16(std::vector<i16>(16, -30000))->Stop();
    auto out = Render(4);
    EXPECT_EQ(out[0], 32767);
    SetHostSoundMasterGain(0.25f);
    out = Render(4);
    EXPECT_EQ(out[1], 15000);
}

TEST_F(DirectSoundTest, LockWrapsInTwoPartsAndCopiesOnUnlock)
{
    IDirectSoundBuffer* b = Make(Pcm(22050, 8, 1), 100);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // 40 bytes from offset 80 of a 100-byte buffer: 20 reach the end and 20 go on from the start.
    ASSERT_EQ(b->Lock(80, 40, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 20u);
    EXPECT_EQ(n2, 20u);
    std::memset(p1, 1, n1);
    std::memset(p2, 2, n2);
    // Nothing reaches the buffer before Unlock.
    void* q1 = nullptr;
    DWORD m1 = 0;
    ASSERT_EQ(b->Lock(0, 100, &q1, &m1, nullptr, nullptr, 0), DS_OK);
    // 0x80 is the midpoint of unsigned 8-bit samples, so a new 8-bit buffer starts out silent.
    EXPECT_EQ(static_cast<u8*>(q1)[0], 0x80);
    // This lock covers the whole buffer and still holds the old bytes. It is closed before the
    // wrapped one, because bytes copied back in the other order could cover the new ones.
    ASSERT_EQ(b->Unlock(q1, m1, nullptr, 0), DS_OK);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // The entire-buffer flag overrides the byte count of 0. The buffer should now hold 2 in bytes
    // 0 to 19, 0x80 in 20 to 79 and 1 in 80 to 99.
    ASSERT_EQ(b->Lock(0, 0, &q1, &m1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    const u8* all = static_cast<u8*>(q1);
    EXPECT_EQ(all[0], 2);
    EXPECT_EQ(all[19], 2);
    EXPECT_EQ(all[20], 0x80);
    EXPECT_EQ(all[80], 1);
    EXPECT_EQ(all[99], 1);
    // A refused Unlock does not end the lock: the real pointer is still accepted on the next line.
    EXPECT_EQ(b->Unlock(nullptr, 0, nullptr, 0), DSERR_INVALIDPARAM);
    ASSERT_EQ(b->Unlock(q1, m1, nullptr, 0), DS_OK);
    // An offset equal to the size is refused and does not wrap to the start, and so is a length of
    // one byte more than the buffer.
    EXPECT_EQ(b->Lock(100, 4, &q1, &m1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 101, &q1, &m1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
}

// The new samples are written through the original after the copy is made, so the copy can play
// 2000 only if both use the same memory. Ten frames of two bytes move the copy's cursor to 20,
// while the original's stays at 0.
TEST_F(DirectSoundTest, DuplicateSharesSamplesAndKeepsItsOwnCursor)
{
    IDirectSoundBuffer* original = Mono16(std::vector<i16>(100, 1000));
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(ds->DuplicateSoundBuffer(original, &copy), DS_OK);
    // This buffer did not come from Make, so it is given to the fixture by hand.
    buffers.push_back(copy);
    const std::vector<i16> later(100, 2000);
    Write(original, later.data(), 200);
    ASSERT_EQ(copy->Play(0, 0, 0), DS_OK);
    const auto out = Render(10);
    EXPECT_EQ(out[0], 2000);
    DWORD a = 0, b = 0;
    original->GetCurrentPosition(&a, nullptr);
    copy->GetCurrentPosition(&b, nullptr);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 20u);
}

TEST_F(DirectSoundTest, NotificationsAreSetWhenTheCursorPassesAndOnStop)
{
    IDirectSoundBuffer* b = Mono16(std::vector<i16>(441, 0), 44100, DSBCAPS_CTRLPOSITIONNOTIFY);
    IDirectSoundNotify* notify = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
    // Both events reset themselves: a successful wait clears the signal, so each notification is
    // seen once. The zero timeouts below only poll, which is enough because the device moves only
    // inside Advance.
    HANDLE at = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const DSBPOSITIONNOTIFY positions[] = {{400, at}, {DSBPN_OFFSETSTOP, stop}};
    ASSERT_EQ(notify->SetNotificationPositions(2, positions), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(notify->SetNotificationPositions(2, positions), DSERR_INVALIDCALL);
    device().Advance(4); // 176 frames: cursor at 352
    EXPECT_EQ(WaitForSingleObject(at, 0), WAIT_TIMEOUT);
    // Five milliseconds in all make 220 frames, so the cursor is at 440 and has passed 400. The
    // buffer ends at 882 bytes, so the stop event must still be clear.
    device().Advance(1);
    EXPECT_EQ(WaitForSingleObject(at, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_TIMEOUT);
    device().Advance(10); // the end of the samples stops it
    EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_OBJECT_0);
    notify->Release();
    CloseHandle(at);
    CloseHandle(stop);
}

// The status can still be read while the buffer is lost. The samples were 5 before the loss, so
// reading 0 after Restore shows that only the memory came back and not its content.
TEST_F(DirectSoundTest, LostBufferRefusesLockAndPlayUntilRestored)
{
    IDirectSoundBuffer* b = Mono16(std::vector<i16>(8, 5));
    device().LoseBuffers();
    DWORD status = 0;
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_TRUE(status & DSBSTATUS_BUFFERLOST);
    void* p = nullptr;
    DWORD n = 0;
    EXPECT_EQ(b->Lock(0, 4, &p, &n, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
    ASSERT_EQ(b->Restore(), DS_OK);
    ASSERT_EQ(b->Lock(0, 4, &p, &n, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(static_cast<i16*>(p)[0], 0); // the samples are gone: the owner fills it again
    b->Unlock(p, n, nullptr, 0);
}

struct FormatCase
{
    const char* name;
    WORD tag, channels, bits;
    DWORD rate, bytes, flags;
    HRESULT expected;
};

class DirectSoundFormatTest : public DirectSoundTest, public ::testing::WithParamInterface<FormatCase>
{
};

// The tag is replaced after Pcm has filled in the rest, so a case with another tag differs in
// nothing else. A refused creation must also leave the pointer null.
TEST_P(DirectSoundFormatTest, SecondaryBuffersTakeOnlyTheirPcmFormats)
{
    const FormatCase c = GetParam();
    WAVEFORMATEX f = Pcm(c.rate, c.bits, c.channels);
    f.wFormatTag = c.tag;
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), c.flags, c.bytes, 0, &f, DS3DALG_DEFAULT};
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), c.expected);
    if (b)
        b->Release();
    EXPECT_EQ(b != nullptr, c.expected == DS_OK);
}

// The rate limits are tried on both sides: 100 and 100000 pass, 99 and 100001 fail. The two 3D
// cases differ only in the channel count, so the refusal comes from stereo alone.
INSTANTIATE_TEST_SUITE_P(
    Formats, DirectSoundFormatTest,
    ::testing::Values(FormatCase{"Stereo16", 1, 2, 16, 22050, 4096, 0, DS_OK},
                      FormatCase{"Mono8Lowest", 1, 1, 8, 100, 4, 0, DS_OK},
                      FormatCase{"Highest", 1, 1, 16, 100000, 4, 0, DS_OK},
                      FormatCase{"RateLow", 1, 1, 16, 99, 4096, 0, DSERR_INVALIDPARAM},
                      FormatCase{"RateHigh", 1, 1, 16, 100001, 4096, 0, DSERR_INVALIDPARAM},
                      FormatCase{"Bits24", 1, 1, 24, 22050, 4096, 0, DSERR_INVALIDPARAM},
                      FormatCase{"ThreeChannels", 1, 3, 16, 22050, 4096, 0, DSERR_INVALIDPARAM},
                      FormatCase{"NotPcm", 2, 1, 16, 22050, 4096, 0, DSERR_INVALIDPARAM},
                      FormatCase{"Empty", 1, 1, 16, 22050, 0, 0, DSERR_INVALIDPARAM},
                      FormatCase{"Stereo3D", 1, 2, 16, 22050, 4096, DSBCAPS_CTRL3D, DSERR_INVALIDPARAM},
                      FormatCase{"Mono3D", 1, 1, 16, 22050, 4096, DSBCAPS_CTRL3D, DS_OK}),
    [](const auto& info) { return std::string(info.param.name); });

// Sound falls off as minimum distance over distance. At 10 units with a minimum of 5 that is half,
// so 10000 becomes 5000. The listener is reached through a primary buffer made with the 3D flag.
TEST_F(DirectSoundTest, ThreeDBufferMixesAsTheEmulationOfTheSameGeometry)
{
    IDirectSoundBuffer* primary = nullptr;
    DSBUFFERDESC pd{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr, DS3DALG_DEFAULT};
    ASSERT_EQ(ds->CreateSoundBuffer(&pd, &primary, nullptr), DS_OK);
    buffers.push_back(primary);
    IDirectSound3DListener* listener = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)), DS_OK);

    IDirectSoundBuffer* b = Mono16(std::vector<i16>(64, 10000), 44100, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME);
    IDirectSound3DBuffer* b3 = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), DS_OK);
    ASSERT_EQ(b3->SetMinDistance(5.0f, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(b3->SetMaxDistance(100.0f, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(b3->SetPosition(0.0f, 0.0f, -10.0f, DS3D_IMMEDIATE), DS_OK); // 10 behind
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    const auto placed = Render(8);
    ASSERT_EQ(b->Stop(), DS_OK);

    // What the library's emulation sends for that geometry: volume 47 %,
    // pan 0.
    IDirectSoundBuffer* flat = Mono16(std::vector<i16>(64, 10000));
    ASSERT_EQ(flat->SetVolume(MixerPercentToHundredths(47)), DS_OK);
    ASSERT_EQ(flat->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Render(8), placed);
    ASSERT_EQ(flat->Stop(), DS_OK);

    // 10 to the right of a listener looking along +z: full right.
    ASSERT_EQ(b3->SetPosition(10.0f, 0.0f, 0.0f, DS3D_DEFERRED), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Four values are two stereo frames. The samples are constant, so it does not matter where in
    // the loop the cursor stands.
    EXPECT_EQ(Render(2), std::vector<i16>(placed.begin(), placed.begin() + 4)); // deferred: nothing moved yet
    ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
    auto right = Render(2);
    EXPECT_EQ(right[0], 0);
    EXPECT_NEAR(right[1], 5000, 1);

    // Past the maximum distance a muting buffer is silent; this one is not.
    ASSERT_EQ(b3->SetPosition(200.0f, 0.0f, 0.0f, DS3D_IMMEDIATE), DS_OK);
    // The distance is held at the maximum of 100, so the level stays at 10000 * 5 / 100 = 500 and
    // falls no further at 200.
    right = Render(2);
    EXPECT_NEAR(right[1], 500, 1);
    IDirectSoundBuffer* muting =
        Mono16(std::vector<i16>(64, 10000), 44100, DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE);
    IDirectSound3DBuffer* m3 = nullptr;
    ASSERT_EQ(muting->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&m3)), DS_OK);
    DS3DBUFFER all{};
    all.dwSize = sizeof all;
    // Copies position and distances from the audible buffer to the muting one, so that the mute
    // flag alone explains the silence. dwSize has to be filled in before the structure is passed.
    ASSERT_EQ(b3->GetAllParameters(&all), DS_OK);
    ASSERT_EQ(m3->SetAllParameters(&all, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(b->Stop(), DS_OK);
    ASSERT_EQ(muting->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Render(2), std::vector<i16>(4, 0));
    m3->Release();
    b3->Release();
    listener->Release();
}

// SetUp asked for the exclusive level, which allows SetFormat; once the level drops to normal, the
// same call is refused. This primary buffer lacks the 3D flag and therefore offers no listener.
TEST_F(DirectSoundTest, PrimaryBufferFormatNeedsPriorityAndPlaysOnlyLooping)
{
    IDirectSoundBuffer* primary = nullptr;
    DSBUFFERDESC pd{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, DS3DALG_DEFAULT};
    ASSERT_EQ(ds->CreateSoundBuffer(&pd, &primary, nullptr), DS_OK);
    buffers.push_back(primary);
    WAVEFORMATEX f = Pcm(22050, 16, 2);
    ASSERT_EQ(primary->SetFormat(&f), DS_OK);
    WAVEFORMATEX back{};
    ASSERT_EQ(primary->GetFormat(&back, sizeof back, nullptr), DS_OK);
    EXPECT_EQ(back.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(primary->Play(0, 0, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    void* listener = nullptr;
    EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &listener), E_NOINTERFACE);
    ASSERT_EQ(ds->SetCooperativeLevel(kWindow, DSSCL_NORMAL), DS_OK);
    EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DSERR_INVALIDPARAM);
    // 5 is one past the highest cooperative level, DSSCL_WRITEPRIMARY.
    EXPECT_EQ(ds->SetCooperativeLevel(kWindow, 5), DSERR_INVALIDPARAM);
}

// Both vectors grow by one entry for each call of Collect, so the same index means the same
// device.
struct EnumContext
{
    std::vector<bool> nullGuid;
    std::vector<std::string> names;
};

// The description is copied into a string, so nothing relies on the caller's pointer after the
// call. Returning TRUE asks for the next device; FALSE would end the enumeration.
BOOL Collect(GUID* guid, const char* description, const char*, void* context)
{
    auto* c = static_cast<EnumContext*>(context);
    c->nullGuid.push_back(guid == nullptr);
    c->names.push_back(description);
    return TRUE;
}

TEST(DirectSoundDevices, DefaultComesFirstAndEachDeviceIsReachedByItsGuid)
{
    CScopedNullSound sound;
    const GUID second = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    CNullSoundDevice& other = sound.system.AddDevice("Second", second);
    EnumContext c;
    ASSERT_EQ(DirectSoundEnumerateA(&Collect, &c), DS_OK);
    EXPECT_EQ(c.nullGuid, (std::vector<bool>{true, false}));
    EXPECT_EQ(c.names, (std::vector<std::string>{"Null Sound Device", "Second"}));
    IDirectSound* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(&second, &ds, nullptr), DS_OK);
    EXPECT_EQ(other.users, 1);
    ds->Release();
    EXPECT_EQ(other.users, 0);
    // Makes the device refuse its next user. `ds` still holds the released pointer at this point,
    // so finding it null shows that a failed creation clears it.
    other.createResult = DSERR_NODRIVER;
    EXPECT_EQ(DirectSoundCreate(&second, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    const GUID unknown = {1, 1, 1, {1}};
    EXPECT_EQ(DirectSoundCreate(&unknown, &ds, nullptr), DSERR_NODRIVER);
}

// Names an audio driver that does not exist, so no output can be opened, then checks that a sound
// still runs to its end. The variable has to be set before DirectSoundCreate looks for a device.
TEST(DirectSoundDevices, WithoutAnOutputTheRealDevicePlaysSilently)
{
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards `previous` only
    // tells whether the variable was set, so that one that was unset is removed again and not left
    // empty.
    const std::string kept = previous ? previous : "";
    setenv("SDL_AUDIODRIVER", "halcyte-no-such-driver", 1);
    CScopedNullHost host;
    IDirectSound* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    EXPECT_NE(host.system.DebugText().find("sounds play silently"), std::string::npos);
    ASSERT_EQ(ds->SetCooperativeLevel(kWindow, DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX f = Pcm(44100, 16, 1);
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0, 2205 * 2, 0, &f, DS3DALG_DEFAULT}; // 50 ms
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    DWORD status = DSBSTATUS_PLAYING;
    // A 50 ms sound should end long before this. The bound turns a cursor that never moves into a
    // failed check instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((status & DSBSTATUS_PLAYING) && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(b->GetStatus(&status), DS_OK);
    }
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u); // consumed at the device rate all the same
    b->Release();
    ds->Release();
    if (previous)
        setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

// Uses the host's own device with no null sound in place, so the end of the 100 ms buffer depends
// on real time and is polled for up to 5 seconds.
TEST(DirectSoundDevices, ShortBufferPlaysOutOnTheRealDevice)
{
    IDirectSound* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(kWindow, DSSCL_PRIORITY), DS_OK);
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(ds->GetCaps(&caps), DS_OK);
    EXPECT_GT(caps.dwMaxHwMixingStreamingBuffers, 0u);
    WAVEFORMATEX f = Pcm(44100, 16, 1);
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, 4410 * 2, 0, &f, DS3DALG_DEFAULT}; // 100 ms
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    DWORD status = DSBSTATUS_PLAYING;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((status & DSBSTATUS_PLAYING) && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(b->GetStatus(&status), DS_OK);
    }
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
    b->Release();
    ds->Release();
}
} // namespace

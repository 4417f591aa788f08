// The player's sound: the waveOut road (what the null output played against
// a direct decode of the same APC stream), the sound library's road, the
// loop's pre-roll, volume, rate and pause, and damaged or missing sound.
#include "common/ThreadState.h"
#include "host/DirectSound.null.h"
#include "host/Threads.h"
#include "host/Timers.null.h"
#include "host/WaveOut.null.h"
#include "media/HnmSoundFile.h"
#include "media/HnmTestUtil.h"
#include "media/soundlib/Adpcm.h"
#include "media/soundlib/SoundManager.h"
#include "media/video/HnmPlayer.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
class HnmSoundTest : public HnmTestBase
{
protected:
    void TearDown() override
    {
        player.Destroy();
        HnmTestBase::TearDown();
    }
    i32 OpenAndPlay(const SoundFileSpec& spec, bool loop = false)
    {
        file = MakeSoundFile(spec);
        EXPECT_TRUE(player.SetSource(kHnmSourceMemory, nullptr, file.hnm.size()));
        EXPECT_TRUE(player.SetLoop(loop));
        const i32 opened = player.Open(reinterpret_cast<const char*>(file.hnm.data()), 16);
        EXPECT_EQ(opened, kHnmOk);
        return player.Play(target.data(), kHnmOutputMemory, 0, 16);
    }
    CWaveOutRecord Record()
    {
        CWaveOutRecord r;
        EXPECT_TRUE(WaveOutInspect(player.GetWaveOut(), &r));
        return r;
    }
    // Plays the null device until the output has played `bytes`.
    bool PlayUntil(std::size_t bytes)
    {
        return WaitUntil([&] { return Record().played.size() >= bytes; }, [&] { device().Advance(2); });
    }
    CNullSoundDevice& device() { return sound.system.Default(); }

    CScopedNullTimers timers;
    CScopedNullSound sound;
    CScopedWaveOutHooks hooks;
    CHnmPlayer player;
    SoundFile file;
    std::vector<u8> target = std::vector<u8>(16 * 8 * 2);
};

struct RoadCase
{
    const char* name;
    bool stereo;
    u8 streams;
    i32 track;
};

class HnmWaveOutRoadTest : public HnmSoundTest, public ::testing::WithParamInterface<RoadCase>
{
};

TEST_P(HnmWaveOutRoadTest, PlaysTheWholeStreamInOrder)
{
    const RoadCase& c = GetParam();
    SoundFileSpec spec;
    spec.stereo = c.stereo;
    spec.streams = c.streams;
    file = MakeSoundFile(spec);
    ASSERT_TRUE(player.SetSource(kHnmSourceMemory, nullptr, file.hnm.size()));
    ASSERT_EQ(player.Open(reinterpret_cast<const char*>(file.hnm.data()), 16), kHnmOk);
    // Every track plays stream 0 when only stream 0 has chunks.
    ASSERT_TRUE(player.SelectSoundStream(c.track));
    ASSERT_EQ(player.Play(target.data(), kHnmOutputMemory, 0, 16), kHnmOk);

    // 32 + 3200 bytes in frame 0: buffers of 100 ADPCM bytes, 400 PCM bytes.
    EXPECT_EQ(player.GetBufferBytes(), 400u);
    EXPECT_EQ(player.GetTotalPcmBytes(), (10u + 32u) * 400u);
    EXPECT_EQ(player.GetStereo(), c.stereo ? 1u : 0u);
    EXPECT_TRUE(player.HasSound());
    EXPECT_FALSE(player.SoundThroughLibrary());
    EXPECT_FALSE(player.IsTimerActive());
    u32 stereo = 9, rate = 0;
    EXPECT_TRUE(player.GetSoundFormat(&stereo, &rate));
    EXPECT_EQ(rate, 22050u);
    // The pre-roll: 32 buffers written before Play returns.
    EXPECT_EQ(Record().written, 32u);
    EXPECT_EQ(player.GetCurrentFrame(), 1);

    // Pre-roll and frames 1 to 9: 41 buffers, the whole stream.
    ASSERT_TRUE(PlayUntil(file.pcm.size()));
    const CWaveOutRecord r = Record();
    ASSERT_GE(r.played.size(), file.pcm.size());
    EXPECT_TRUE(std::equal(file.pcm.begin(), file.pcm.end(), r.played.begin()));
    EXPECT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }, [&] { device().Advance(2); }));
    player.Close();
    EXPECT_EQ(player.GetWaveOut(), nullptr);
    EXPECT_EQ(hooks.hooks.closed, 1u);
}

INSTANTIATE_TEST_SUITE_P(Hnm, HnmWaveOutRoadTest,
                         ::testing::Values(RoadCase{"Mono", false, 1, 0}, RoadCase{"Stereo", true, 1, 0},
                                           RoadCase{"SecondTrackOfTwoHasOnlyStream0", false, 2, 0},
                                           RoadCase{"FirstTrackOfTwoHasOnlyStream0", false, 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sound is the clock to the end: the playback ends once the last frame's
// buffer has been heard, not as its picture is decoded (a movie stopped
// there cut that buffer off: the last eighth of a second of every video of
// eight frames a second). The device moves on only once the player has
// stepped the frame of each buffer played (its threads are not raced), and
// once the last frame is decoded it is held a moment at each step, long
// enough for an end that came with the picture to be seen before the last
// buffer has played.
TEST_F(HnmSoundTest, ThePlaybackEndsOnceTheLastFramesBufferHasBeenHeard)
{
    ASSERT_EQ(OpenAndPlay(SoundFileSpec{}), kHnmOk);
    const std::size_t p = player.GetBufferBytes();
    const std::size_t lastFrameHeard = 10 * p;
    std::size_t heardAtTheEnd = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (player.IsPlaying())
                return false;
            heardAtTheEnd = Record().played.size();
            return true;
        },
        [&] {
            const std::size_t due = std::min<std::size_t>(10, Record().played.size() / p + 1);
            if (std::size_t(player.GetCurrentFrame()) < due)
                return std::this_thread::yield();
            if (player.GetCurrentFrame() >= 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            device().Advance(1);
        }));
    EXPECT_GE(heardAtTheEnd, lastFrameHeard);
    const CWaveOutRecord r = Record();
    ASSERT_GE(r.played.size(), lastFrameHeard);
    EXPECT_TRUE(std::equal(file.pcm.begin(), file.pcm.begin() + std::ptrdiff_t(lastFrameHeard), r.played.begin()));
    EXPECT_EQ(player.GetCurrentFrame(), 10);
}

TEST_F(HnmSoundTest, ALoopPlaysThePreRollAgainOverItsLastFrames)
{
    // 100 frames of 16 PCM bytes: frames 69 to 99 play the saved pre-roll's
    // buffers 0 to 30 (frame 69 sets the decoder up again), and frame 0 of
    // the second pass plays its buffer 31.
    SoundFileSpec spec;
    spec.frames = 100;
    spec.bufferBytes = 4;
    ASSERT_EQ(OpenAndPlay(spec, true), kHnmOk);
    const u32 p = player.GetBufferBytes();
    ASSERT_EQ(p, 16u);
    EXPECT_EQ(player.GetLoopByte(), 2);
    ASSERT_TRUE(PlayUntil(std::size_t(p) * (100 + 40)));
    const CWaveOutRecord r = Record();
    std::vector<u8> expected(file.pcm.begin(), file.pcm.begin() + std::ptrdiff_t(p) * 100);
    expected.insert(expected.end(), file.pcm.begin(), file.pcm.begin() + std::ptrdiff_t(p) * 32);
    // Then frame 1 of the second pass plays buffer 32 as in the first.
    expected.insert(expected.end(), file.pcm.begin() + std::ptrdiff_t(p) * 32,
                    file.pcm.begin() + std::ptrdiff_t(p) * 40);
    ASSERT_GE(r.played.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), r.played.begin()));
    EXPECT_GE(player.GetLoopCount(), 1);
    player.Close();
    EXPECT_EQ(player.GetLoopByte(), 1);
}

TEST_F(HnmSoundTest, AFrameWithoutSoundPlaysOneBufferOfSilenceAndAShortChunkWhatItHolds)
{
    SoundFileSpec spec;
    spec.silentFrame = 3;
    spec.shortFrame = 5;
    ASSERT_EQ(OpenAndPlay(spec), kHnmOk);
    const std::size_t p = player.GetBufferBytes();
    ASSERT_TRUE(PlayUntil(41 * p));
    const CWaveOutRecord r = Record();
    // Frame f plays buffer f + 31; the frames before the gap are exact.
    EXPECT_TRUE(std::equal(file.pcm.begin(), file.pcm.begin() + std::ptrdiff_t(34 * p), r.played.begin()));
    auto zeros = [&](std::size_t from, std::size_t to) {
        return std::all_of(r.played.begin() + std::ptrdiff_t(from), r.played.begin() + std::ptrdiff_t(to),
                           [](u8 v) { return v == 0; });
    };
    EXPECT_TRUE(zeros(34 * p, 35 * p));
    // 10 mono ADPCM bytes: 20 samples (40 bytes), then silence.
    EXPECT_FALSE(zeros(36 * p, 36 * p + 40));
    EXPECT_TRUE(zeros(36 * p + 40, 37 * p));
    EXPECT_EQ(r.played.size() >= 41 * p, true);
    EXPECT_EQ(system.Lines(), 1);
    EXPECT_NE(system.Trace().find("short sound chunk"), std::string::npos);
}

TEST_F(HnmSoundTest, VolumeRateAndPauseReachTheOutput)
{
    ASSERT_FALSE(player.SetVolume(100));
    ASSERT_TRUE(player.SetVolume(40)); // before Play: the library stream's start volume
    EXPECT_EQ(player.GetStartVolume(), 40);
    SoundFileSpec spec;
    spec.duration = 20; // 10 frames a second
    ASSERT_EQ(OpenAndPlay(spec), kHnmOk);
    EXPECT_FALSE(player.SetVolume(100));
    EXPECT_EQ(Record().volume, 0xFFFFFFFFu);
    EXPECT_TRUE(player.SetVolume(50));
    EXPECT_EQ(Record().volume, 0x7FEE7FEEu);
    // 1.5 times the file's rate.
    player.SetFrameRate(15);
    EXPECT_EQ(Record().rate, 0x00018000u);
    player.Pause();
    EXPECT_TRUE(Record().paused);
    device().Advance(50);
    EXPECT_TRUE(Record().played.empty());
    player.Resume();
    EXPECT_FALSE(Record().paused);
    EXPECT_TRUE(PlayUntil(400));
}

struct FallbackCase
{
    const char* name;
    u32 frame0Size;       // 0: whole
    u32 refusedCall;      // a waveOut call refused once: the first (1), the third (3); 0 none
    EWaveOutCall refused; // which
    i32 expectedError;
};

class HnmSoundFallbackTest : public HnmSoundTest, public ::testing::WithParamInterface<FallbackCase>
{
};

// The timer paces the frames when the sound cannot: the whole video plays
// and the playback ends after its last frame. An output that opened but took
// no buffer of the pre-roll is let go as one that did not open (nothing
// would come back from it to pace the frames, and the video froze); so is
// one that refused a later buffer of it (the records after it went to the
// writer unprepared, and the video ended after the buffers that went out).
TEST_P(HnmSoundFallbackTest, ThePictureGoesOnPacedByTheTimerToItsEnd)
{
    const FallbackCase& c = GetParam();
    if (c.refusedCall)
    {
        std::deque<MMRESULT>& answers = hooks.hooks.faults[c.refused];
        answers.assign(c.refusedCall - 1, MMSYSERR_NOERROR);
        answers.push_back(MMSYSERR_NOMEM);
    }
    std::atomic<int> frames{0};
    ASSERT_TRUE(
        player.SetFrameCallback([](void* user) { ++*static_cast<std::atomic<int>*>(user); }, &frames));
    SoundFileSpec spec;
    spec.frame0Size = c.frame0Size;
    EXPECT_EQ(OpenAndPlay(spec), c.expectedError);
    EXPECT_FALSE(player.HasSound());
    EXPECT_TRUE(player.IsTimerActive());
    EXPECT_EQ(player.GetWaveOut(), nullptr);
    EXPECT_EQ(hooks.hooks.closed, hooks.hooks.opened); // no output left open
    // Frames go on by the timer (the first tick after the start is skipped)
    // until the last one has passed.
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); },
                          [&] { timers.timers.Advance(player.GetTimerPeriod()); }));
    EXPECT_EQ(player.GetCurrentFrame(), 10);
    EXPECT_EQ(frames.load(), 10); // every frame shown once
    player.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Hnm, HnmSoundFallbackTest,
    ::testing::Values(FallbackCase{"WaveOutRefused", 0, 1, EWaveOutCall::Open, kHnmErrWaveOut},
                      FallbackCase{"FirstWriteRefused", 0, 1, EWaveOutCall::Write, kHnmErrWaveOut},
                      FallbackCase{"FirstPrepareRefused", 0, 1, EWaveOutCall::PrepareHeader, kHnmErrWaveOut},
                      FallbackCase{"ThirdWriteRefused", 0, 3, EWaveOutCall::Write, kHnmErrWaveOut},
                      FallbackCase{"LastPrepareRefused", 0, 32, EWaveOutCall::PrepareHeader, kHnmErrWaveOut},
                      FallbackCase{"ChunkShorterThanItsHeader", 20, 0, EWaveOutCall::Open, kHnmErrApc},
                      FallbackCase{"NoBufferBytes", 32 + 20, 0, EWaveOutCall::Open, kHnmOk}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets glibc's malloc to fill what it hands out with a pattern, for the
// test's life: memory that is played without being written shows.
class CScopedMallocPattern
{
public:
    CScopedMallocPattern() { mallopt(M_PERTURB, 0xA5); }
    ~CScopedMallocPattern() { mallopt(M_PERTURB, 0); }
    CScopedMallocPattern(const CScopedMallocPattern&) = delete;
    CScopedMallocPattern& operator=(const CScopedMallocPattern&) = delete;
};

// Frame 0 without a picture: its step stops before its sound is decoded,
// and the pre-roll goes out as it was allocated. What was not decoded is
// silence, never heap bytes.
TEST_F(HnmSoundTest, APreRollThatWasNotDecodedPlaysSilence)
{
    SoundFileSpec spec;
    spec.pictureless = 0;
    std::size_t preRoll = 0;
    {
        CScopedMallocPattern pattern;
        EXPECT_EQ(OpenAndPlay(spec), kHnmErrNoPicture);
        preRoll = std::size_t(player.GetBufferBytes()) * kHnmWaveBuffers;
    }
    ASSERT_EQ(preRoll, 32u * 400u);
    EXPECT_EQ(Record().written, 32u);
    ASSERT_TRUE(PlayUntil(preRoll));
    const CWaveOutRecord r = Record();
    const auto loud = std::find_if(r.played.begin(), r.played.begin() + std::ptrdiff_t(preRoll),
                                   [](u8 v) { return v != 0; });
    EXPECT_EQ(loud - r.played.begin(), std::ptrdiff_t(preRoll));
    // The next step fails on the same frame and ends the playback.
    EXPECT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }, [&] { device().Advance(2); }));
    EXPECT_EQ(player.GetLastError(), kHnmErrNoPicture);
}

// The sound's pre-roll presents frame 0: it is handed over as a frame, as
// the timer hands over each frame it decodes, and every later frame once.
TEST_F(HnmSoundTest, ThePreRollsPictureIsHandedOverAsAFrame)
{
    std::atomic<int> frames{0};
    ASSERT_TRUE(
        player.SetFrameCallback([](void* user) { ++*static_cast<std::atomic<int>*>(user); }, &frames));
    ASSERT_EQ(OpenAndPlay({}), kHnmOk);
    EXPECT_EQ(player.GetCurrentFrame(), 1);
    EXPECT_EQ(frames, 1);
    // Frames 1 to 9 come one a buffer, then the playback ends.
    ASSERT_TRUE(
        WaitUntil([&] { return frames.load() >= 10 && !player.IsPlaying(); }, [&] { device().Advance(2); }));
    EXPECT_EQ(frames, 10);
    player.Close();

    HANDLE event = player.CreateFrameEvent();
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(OpenAndPlay({}), kHnmOk);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
}

// A frame callback that closes the player: on the first frame inside Play
// (the pre-roll's), on the next one on the writer thread, inside its step.
// Close returns in both (on the writer it waited for the writer itself).
struct CloseInCallbackCase
{
    const char* name;
    int closeAtCall;
};

class HnmSoundCloseInCallbackTest : public HnmSoundTest,
                                    public ::testing::WithParamInterface<CloseInCallbackCase>
{
};

TEST_P(HnmSoundCloseInCallbackTest, CloseFromTheFrameCallbackReturns)
{
    struct Context
    {
        CHnmPlayer player;
        SoundFile file = MakeSoundFile({});
        int closeAt = 0;
        std::atomic<int> calls{0};
        std::atomic<bool> closed{false};
        std::atomic<DWORD> thread{0};
    };
    auto context = std::make_unique<Context>();
    context->closeAt = GetParam().closeAtCall;
    ASSERT_TRUE(context->player.SetSource(kHnmSourceMemory, nullptr, context->file.hnm.size()));
    ASSERT_EQ(context->player.Open(reinterpret_cast<const char*>(context->file.hnm.data()), 16), kHnmOk);
    ASSERT_TRUE(context->player.SetFrameCallback(
        [](void* user)
        {
            auto* c = static_cast<Context*>(user);
            if (++c->calls != c->closeAt)
                return;
            c->thread = GetCurrentThreadId();
            c->player.Close();
            c->closed = true;
        },
        context.get()));
    EXPECT_EQ(context->player.Play(target.data(), kHnmOutputMemory, 0, 16), kHnmOk);
    if (!WaitUntil([&] { return context->closed.load(); }, [&] { device().Advance(2); }))
    {
        // The writer is still inside Close: the player stays where it is.
        context.release();
        FAIL() << "Close from the frame callback did not return";
    }
    EXPECT_EQ(context->thread.load() == GetCurrentThreadId(), context->closeAt == 1);
    EXPECT_FALSE(context->player.IsOpen());
    EXPECT_FALSE(context->player.IsPlaying());
    EXPECT_EQ(context->player.GetWaveOut(), nullptr);
    EXPECT_EQ(hooks.hooks.closed, 1u);
    EXPECT_EQ(context->calls.load(), context->closeAt);
}

INSTANTIATE_TEST_SUITE_P(Hnm, HnmSoundCloseInCallbackTest,
                         ::testing::Values(CloseInCallbackCase{"InsidePlay", 1},
                                           CloseInCallbackCase{"OnTheWriterThread", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Null timers whose kill runs a test's hook first, on the killing thread.
class CHookedKillTimers : public CNullTimers
{
public:
    std::function<void()> onKill;
    UINT KillEvent(UINT id) override
    {
        if (onKill)
            onKill();
        return CNullTimers::KillEvent(id);
    }
};

// The frame callback closes the player on the pacing thread (a tick of the
// timer, or the sound's writer) while its owner closes and deletes it at
// once (or only deletes it). The owner's Close (the destructor's) waits for
// the callback's Close to finish and for the thread that called it to leave
// the player: nothing writes into the deleted player (the address sanitizer
// build checks it). Forced: the callback's Close is held inside itself (in
// the timer's kill, in the output's reset) until the owner's Close sleeps in
// its wait for it, or has returned; the owner's Close does not poll for it
// meanwhile (a busy wait would take a core from the threads that Close ends).
struct BesideCase
{
    const char* name;
    bool timer;       // paced by the timer (the output refused), else by the sound
    bool ownerCloses; // the owner closes, then deletes; else it only deletes
};

class HnmSoundCloseBesideTheCallbacksTest : public HnmSoundTest,
                                            public ::testing::WithParamInterface<BesideCase>
{
};

TEST_P(HnmSoundCloseBesideTheCallbacksTest, TheOwnersCloseWaitsForTheCallbacksClose)
{
    const bool timer = GetParam().timer;
    CHookedKillTimers hookedTimers;
    CHostTimers* const previousTimers = SetHostTimers(&hookedTimers);
    if (timer)
        hooks.hooks.faults[EWaveOutCall::Open] = {MMSYSERR_NOMEM};
    struct Context
    {
        CHnmPlayer* player = new CHnmPlayer;
        SoundFile file = MakeSoundFile({});
        int closeAt = 0;
        std::atomic<int> calls{0};
        std::atomic<std::thread::id> callbackThread{};
    } context;
    // The first tick's frame, or the writer's first (the pre-roll's is Play's).
    context.closeAt = timer ? 1 : 2;
    const std::thread::id owner = std::this_thread::get_id();
    CLatch heldInClose, proceed;
    const auto hold = [&]
    {
        if (std::this_thread::get_id() != context.callbackThread.load() || heldInClose.IsSet())
            return;
        heldInClose.Set();
        EXPECT_TRUE(proceed.Wait());
    };
    hookedTimers.onKill = hold;
    hooks.hooks.onCall = [&](EWaveOutCall call)
    {
        if (call == EWaveOutCall::Reset)
            hold();
    };
    std::atomic<int> ownerPolls{0};
    system.onSleep = [&]
    {
        if (std::this_thread::get_id() == owner && heldInClose.IsSet() && !proceed.IsSet())
            ++ownerPolls;
    };
    CThreadWaitHooks waits;
    waits.blocking = [&](HANDLE)
    {
        if (std::this_thread::get_id() == owner && heldInClose.IsSet())
            proceed.Set(); // the owner's Close sleeps until the one under way ends
    };
    CThreadWaitHooks* const previousWaits = SetThreadWaitHooks(&waits);
    CHnmPlayer& player = *context.player;
    ASSERT_TRUE(player.SetSource(kHnmSourceMemory, nullptr, context.file.hnm.size()));
    ASSERT_EQ(player.Open(reinterpret_cast<const char*>(context.file.hnm.data()), 16), kHnmOk);
    ASSERT_TRUE(player.SetFrameCallback(
        [](void* user)
        {
            auto* c = static_cast<Context*>(user);
            if (++c->calls != c->closeAt)
                return;
            c->callbackThread = std::this_thread::get_id();
            c->player->Close();
        },
        &context));
    player.Play(target.data(), kHnmOutputMemory, 0, 16);
    ASSERT_EQ(player.HasSound(), !timer);
    std::thread ticker;
    if (timer)
    {
        // The ticks run on a thread of their own: the skipped one, then frame 0.
        const DWORD period = player.GetTimerPeriod();
        ticker = std::thread([&hookedTimers, period] { hookedTimers.Advance(2 * period); });
    }
    const bool held = WaitUntil([&] { return heldInClose.IsSet(); },
                                [&]
                                {
                                    if (!timer)
                                        device().Advance(2);
                                });
    EXPECT_TRUE(held);
    if (GetParam().ownerCloses)
        player.Close();
    delete context.player; // the destructor closes too
    proceed.Set();
    if (ticker.joinable())
        ticker.join();
    // The writer's Close ends before the owner's returns; the timer's tick
    // has ended before the owner's returned.
    SetThreadWaitHooks(previousWaits);
    system.onSleep = nullptr;
    hooks.hooks.onCall = nullptr;
    hookedTimers.onKill = nullptr;
    SetHostTimers(previousTimers);
    EXPECT_EQ(ownerPolls.load(), 0);
    EXPECT_EQ(context.calls.load(), context.closeAt);
    EXPECT_EQ(hooks.hooks.closed, hooks.hooks.opened);
}

INSTANTIATE_TEST_SUITE_P(Hnm, HnmSoundCloseBesideTheCallbacksTest,
                         ::testing::Values(BesideCase{"OnTheTimersTick", true, true},
                                           BesideCase{"OnTheSoundsWriter", false, true},
                                           BesideCase{"OnTheTimersTickDeletedAtOnce", true, false},
                                           BesideCase{"OnTheSoundsWriterDeletedAtOnce", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The owner's calls on the sound beside a Close from the frame callback on
// the sound's writer: the owner's call, held inside its waveOut call, used
// the output that the callback's Close freed meanwhile (the address
// sanitizer build saw it). The Close takes the output away under the lock
// the call holds: it waits for the call, then closes.
struct OwnerCallCase
{
    const char* name;
    EWaveOutCall call;
    std::function<void(CHnmPlayer&)> make;
};

void PrintTo(const OwnerCallCase& c, std::ostream* os)
{
    *os << c.name;
}

class HnmSoundOwnerCallBesideACloseTest : public HnmSoundTest, public ::testing::WithParamInterface<OwnerCallCase>
{
};

TEST_P(HnmSoundOwnerCallBesideACloseTest, TheCallbacksCloseWaitsForTheCall)
{
    struct Context
    {
        CHnmPlayer* player = nullptr;
        std::atomic<bool> armed{false}, closing{false}, closed{false};
        std::atomic<pid_t> writer{0};
    } context;
    context.player = &player;
    CLatch held, release;
    std::atomic<std::thread::id> owner{};
    // The Close's own reset or close of the output while the owner's call
    // is held in it: the output was taken from under the call.
    std::atomic<int> closeCalls{0};
    hooks.hooks.onCall = [&](EWaveOutCall call)
    {
        if (std::this_thread::get_id() != owner.load())
        {
            if (context.closing.load() && !release.IsSet() &&
                (call == EWaveOutCall::Reset || call == EWaveOutCall::Close))
                ++closeCalls;
            return;
        }
        if (call != GetParam().call)
            return;
        held.Set();
        EXPECT_TRUE(release.Wait());
    };
    ASSERT_TRUE(player.SetFrameCallback(
        [](void* user)
        {
            auto* c = static_cast<Context*>(user);
            if (!c->armed.exchange(false))
                return;
            c->writer = KernelThreadId();
            c->closing = true;
            c->player->Close();
            c->closed = true;
        },
        &context));
    ASSERT_EQ(OpenAndPlay({}), kHnmOk);
    ASSERT_NE(player.GetWaveOut(), nullptr);
    std::thread call([&] {
        owner = std::this_thread::get_id();
        GetParam().make(player);
    });
    ASSERT_TRUE(held.Wait());
    context.armed = true;
    // The writer's next frame closes, and waits for the call.
    EXPECT_TRUE(WaitUntil([&] { return context.closing.load() && (context.closed.load() || Blocked(context.writer.load())); },
                          [&] { device().Advance(2); }));
    EXPECT_FALSE(context.closed.load()) << "the callback's Close took the output from under the owner's call";
    EXPECT_EQ(closeCalls.load(), 0) << "the callback's Close reset or closed the output under the owner's call";
    release.Set();
    call.join();
    EXPECT_TRUE(WaitUntil([&] { return context.closed.load(); }));
    hooks.hooks.onCall = nullptr;
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.GetWaveOut(), nullptr);
    EXPECT_EQ(hooks.hooks.closed, hooks.hooks.opened);
}

INSTANTIATE_TEST_SUITE_P(
    Hnm, HnmSoundOwnerCallBesideACloseTest,
    ::testing::Values(OwnerCallCase{"SetVolume", EWaveOutCall::SetVolume, [](CHnmPlayer& p) { p.SetVolume(50); }},
                      OwnerCallCase{"SetFrameRate", EWaveOutCall::SetPlaybackRate,
                                    [](CHnmPlayer& p) { p.SetFrameRate(20); }},
                      OwnerCallCase{"Pause", EWaveOutCall::Pause, [](CHnmPlayer& p) { p.Pause(); }},
                      OwnerCallCase{"Resume", EWaveOutCall::Restart, [](CHnmPlayer& p) { p.Resume(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A tick's frame callback closes the player while the owner's SetFrameRate
// or Resume waits in the kill of the old timer (the tick runs there, on the
// owner's thread: the timer's kill waits for the tick in flight). The call
// then started a new timer on the closed player, which ticked it until its
// next Close, Open or delete.
struct RestartCase
{
    const char* name;
    std::function<void(CHnmPlayer&)> make;
};

void PrintTo(const RestartCase& c, std::ostream* os)
{
    *os << c.name;
}

class HnmTimerRestartBesideATicksCloseTest : public HnmSoundTest, public ::testing::WithParamInterface<RestartCase>
{
};

TEST_P(HnmTimerRestartBesideATicksCloseTest, StartsNoTimerOnTheClosedPlayer)
{
    CHookedKillTimers hookedTimers;
    CHostTimers* const previousTimers = SetHostTimers(&hookedTimers);
    hooks.hooks.faults[EWaveOutCall::Open] = {MMSYSERR_NOMEM}; // paced by the timer
    struct Context
    {
        CHnmPlayer* player = nullptr;
        std::atomic<bool> armed{false};
        int closes = 0;
    } context;
    context.player = &player;
    ASSERT_TRUE(player.SetFrameCallback(
        [](void* user)
        {
            auto* c = static_cast<Context*>(user);
            if (!c->armed.exchange(false))
                return;
            ++c->closes;
            c->player->Close();
        },
        &context));
    OpenAndPlay({});
    ASSERT_FALSE(player.HasSound());
    ASSERT_TRUE(player.IsTimerActive());
    const DWORD period = player.GetTimerPeriod();
    bool ticked = false;
    hookedTimers.onKill = [&]
    {
        if (ticked)
            return;
        ticked = true;
        context.armed = true;
        hookedTimers.Advance(2 * period); // the skipped tick, then a frame
    };
    GetParam().make(player);
    hookedTimers.onKill = nullptr;
    EXPECT_TRUE(ticked);
    EXPECT_EQ(context.closes, 1);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(player.IsTimerActive());
    EXPECT_EQ(hookedTimers.Count(), 0u) << "a timer ticks the closed player";
    SetHostTimers(previousTimers);
}

INSTANTIATE_TEST_SUITE_P(Hnm, HnmTimerRestartBesideATicksCloseTest,
                         ::testing::Values(RestartCase{"SetFrameRate", [](CHnmPlayer& p) { p.SetFrameRate(30); }},
                                           RestartCase{"Resume", [](CHnmPlayer& p) { p.Resume(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rounds of Play and Close by the owner at seeded random frames while the
// device plays on a thread of its own (its WOM_DONE, or the library's
// service steps, come beside the Close). The thread sanitizer build saw a
// late WOM_DONE read the finished-buffer semaphore as Close cleared it, and
// a frame callback's Close on the library's service read the stream's
// handle as Play's thread wrote it; every round ends closed, with nothing
// left open.
struct RoundsCase
{
    const char* name;
    bool library;
    bool closeFromCallback; // the frame callback closes, else the owner
};

void PrintTo(const RoundsCase& c, std::ostream* os)
{
    *os << c.name;
}

class HnmSoundRoundsTest : public HnmSoundTest, public ::testing::WithParamInterface<RoundsCase>
{
};

TEST_P(HnmSoundRoundsTest, PlayAndCloseAtRandomFramesLeaveNothingOpen)
{
    SoundManager manager;
    if (GetParam().library)
    {
        timers.timers.clock = nullptr;
        device().timers = &timers.timers;
        ASSERT_TRUE(manager.Init(kSoundLibraryVersion, false));
        ASSERT_TRUE(manager.Open(reinterpret_cast<HWND>(0x2000), manager.GetDevice(0), 0xC2))
            << manager.GetLastErrorText();
        ASSERT_EQ(player.Init(kHnmPlayerVersion, 0, &manager, nullptr), kHnmOk);
    }
    struct Context
    {
        CHnmPlayer* player = nullptr;
        std::atomic<int> closeAt{-1}, calls{0};
    } context;
    context.player = &player;
    if (GetParam().closeFromCallback)
    {
        ASSERT_TRUE(player.SetFrameCallback(
            [](void* user)
            {
                auto* c = static_cast<Context*>(user);
                if (++c->calls == c->closeAt.load())
                    c->player->Close();
            },
            &context));
    }
    std::atomic<bool> stop{false};
    std::thread playing([&] {
        while (!stop.load())
        {
            device().Advance(1);
            std::this_thread::yield();
        }
    });
    std::mt19937 random(97);
    SoundFileSpec spec;
    spec.frames = 40;
    for (int round = 0; round < 12 && !HasFailure(); ++round)
    {
        const int at = int(random() % 6);
        context.calls = 0;
        context.closeAt = GetParam().closeFromCallback ? at + 1 : -1;
        const i32 played = OpenAndPlay(spec);
        EXPECT_TRUE(played == kHnmOk || !player.IsOpen()) << round << ": " << played;
        if (GetParam().closeFromCallback)
            EXPECT_TRUE(WaitUntil([&] { return !player.IsOpen() || !player.IsPlaying(); })) << round;
        else
            EXPECT_TRUE(WaitUntil([&] { return player.GetCurrentFrame() >= at || !player.IsPlaying(); })) << round;
        player.Close();
        EXPECT_FALSE(player.IsOpen()) << round;
        EXPECT_EQ(player.GetWaveOut(), nullptr) << round;
        EXPECT_EQ(player.GetStreamHandle(), nullptr) << round;
        EXPECT_EQ(hooks.hooks.closed, hooks.hooks.opened) << round;
    }
    stop = true;
    playing.join();
    player.Destroy();
}

INSTANTIATE_TEST_SUITE_P(Hnm, HnmSoundRoundsTest,
                         ::testing::Values(RoundsCase{"WaveOutClosedByTheOwner", false, false},
                                           RoundsCase{"WaveOutClosedByTheFrameCallback", false, true},
                                           RoundsCase{"LibraryClosedByTheOwner", true, false},
                                           RoundsCase{"LibraryClosedByTheFrameCallback", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HnmSoundTest, TheLibraryRoadStreamsOneFramePerPortion)
{
    timers.timers.clock = nullptr;
    device().timers = &timers.timers;
    SoundManager manager;
    ASSERT_TRUE(manager.Init(kSoundLibraryVersion, false));
    ASSERT_TRUE(manager.Open(reinterpret_cast<HWND>(0x2000), manager.GetDevice(0), 0xC2))
        << manager.GetLastErrorText();
    ASSERT_EQ(player.Init(kHnmPlayerVersion, 0, &manager, nullptr), kHnmOk);
    int frames = 0;
    ASSERT_TRUE(player.SetFrameCallback([](void* user) { ++*static_cast<int*>(user); }, &frames));
    SoundFileSpec spec;
    spec.frames = 40;
    ASSERT_EQ(OpenAndPlay(spec), kHnmOk);
    EXPECT_TRUE(player.SoundThroughLibrary());
    EXPECT_EQ(player.GetWaveOut(), nullptr);
    EXPECT_FALSE(player.IsTimerActive());
    SoundHandle* stream = player.GetStreamHandle();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->portionBytes, 400u);
    EXPECT_EQ(stream->portionCount, 32u);
    // The open asked for the whole buffer once: frame 0 and its pre-roll.
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(player.GetCurrentFrame(), 1);
    // Then one frame per played portion of 400 bytes (about 9 ms).
    ASSERT_TRUE(WaitUntil([&] { return player.GetCurrentFrame() >= 5; }, [&] { device().Advance(1); }));
    EXPECT_GE(frames, 5);
    player.Close();
    EXPECT_EQ(player.GetStreamHandle(), nullptr);
    EXPECT_FALSE(player.HasSound());
}

// The frame callback closes the player from the sound library's fill of the
// stream: on the library's service, or inside the stream's open (Play's
// set-up). The library goes on using the stream once the fill returns (that
// Close freed it under the library: the address sanitizer build saw it), and
// a stream opened while its fill closed the player was never closed (it
// went on filling from the deleted player). The callback's Close stops the
// stream (no frame after it); the owner's Close, then the destructor, free
// it while the library still has it. A callback that opens the player again
// after its Close, inside the stream's open, finds it open again once the
// open returns: the old stream is stopped all the same.
struct LibraryCloseCase
{
    const char* name;
    int closeAt; // the frame callback's call that closes: 1 inside the open
    bool reopen = false; // the callback opens the player again after its Close
};

void PrintTo(const LibraryCloseCase& c, std::ostream* os)
{
    *os << c.name;
}

class HnmSoundLibraryCloseInCallbackTest : public HnmSoundTest,
                                           public ::testing::WithParamInterface<LibraryCloseCase>
{
};

TEST_P(HnmSoundLibraryCloseInCallbackTest, TheStreamStopsAndGoesAtTheOwnersClose)
{
    timers.timers.clock = nullptr;
    device().timers = &timers.timers;
    SoundManager manager;
    ASSERT_TRUE(manager.Init(kSoundLibraryVersion, false));
    ASSERT_TRUE(manager.Open(reinterpret_cast<HWND>(0x2000), manager.GetDevice(0), 0xC2))
        << manager.GetLastErrorText();
    struct Context
    {
        std::unique_ptr<CHnmPlayer> player = std::make_unique<CHnmPlayer>();
        SoundFile file;
        int closeAt = 0;
        bool reopen = false;
        std::atomic<int> calls{0};
        std::atomic<bool> closed{false};
    } context;
    SoundFileSpec spec;
    spec.frames = 40;
    context.file = MakeSoundFile(spec);
    context.closeAt = GetParam().closeAt;
    context.reopen = GetParam().reopen;
    CHnmPlayer& player = *context.player;
    ASSERT_EQ(player.Init(kHnmPlayerVersion, 0, &manager, nullptr), kHnmOk);
    ASSERT_TRUE(player.SetSource(kHnmSourceMemory, nullptr, context.file.hnm.size()));
    ASSERT_EQ(player.Open(reinterpret_cast<const char*>(context.file.hnm.data()), 16), kHnmOk);
    ASSERT_TRUE(player.SetFrameCallback(
        [](void* user)
        {
            auto* c = static_cast<Context*>(user);
            if (++c->calls != c->closeAt)
                return;
            c->player->Close();
            if (c->reopen)
                c->player->Open(reinterpret_cast<const char*>(c->file.hnm.data()), 16);
            c->closed = true;
        },
        &context));
    player.Play(target.data(), kHnmOutputMemory, 0, 16);
    ASSERT_TRUE(WaitUntil([&] { return context.closed.load(); }, [&] { device().Advance(1); }));
    EXPECT_EQ(player.IsOpen(), context.reopen);
    for (int i = 0; i < 40; ++i)
        device().Advance(1); // the stopped stream asks for no frame
    EXPECT_EQ(context.calls.load(), context.closeAt);
    player.Close();
    EXPECT_EQ(player.GetStreamHandle(), nullptr);
    EXPECT_FALSE(player.SoundThroughLibrary());
    context.player.reset();
    for (int i = 0; i < 40; ++i)
        device().Advance(1);
}

INSTANTIATE_TEST_SUITE_P(Hnm, HnmSoundLibraryCloseInCallbackTest,
                         ::testing::Values(LibraryCloseCase{"OnTheService", 3},
                                           LibraryCloseCase{"InsideTheStreamsOpen", 1},
                                           LibraryCloseCase{"InsideTheStreamsOpenThenReopened", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A reader failing while the sound is set up ends a playback Play has
// started: Play answers for its own steps (the set-up's answer was the last
// error, which the reader had just set, and a running playback was reported
// refused), and the reader's error stays the last error. Frame 1 cannot be
// read; with one slot the reader reads it only once the set-up's step has
// decoded frame 0 and freed the slot, and the set-up is held there (at its
// first waveOut write, or in the frame callback of the stream's open) until
// the reader has ended the playback.
struct ReaderFailureCase
{
    const char* name;
    bool library; // the sound library's road, else waveOut's
};

class HnmSoundReaderFailureTest : public HnmSoundTest, public ::testing::WithParamInterface<ReaderFailureCase>
{
};

TEST_P(HnmSoundReaderFailureTest, PlayAnswersForItsOwnStepsWhenTheReaderFailsDuringTheSoundSetUp)
{
    const ReaderFailureCase& c = GetParam();
    SoundManager manager;
    if (c.library)
    {
        timers.timers.clock = nullptr;
        device().timers = &timers.timers;
        ASSERT_TRUE(manager.Init(kSoundLibraryVersion, false));
        ASSERT_TRUE(manager.Open(reinterpret_cast<HWND>(0x2000), manager.GetDevice(0), 0xC2))
            << manager.GetLastErrorText();
        ASSERT_EQ(player.Init(kHnmPlayerVersion, 0, &manager, nullptr), kHnmOk);
    }
    std::atomic<int> held{0};
    std::function<void()> hold = [&]
    {
        if (held.exchange(1) == 0)
        {
            EXPECT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
        }
    };
    if (c.library)
    {
        ASSERT_TRUE(player.SetFrameCallback([](void* user) { (*static_cast<std::function<void()>*>(user))(); },
                                            &hold));
    }
    else
    {
        hooks.hooks.onCall = [&](EWaveOutCall call)
        {
            if (call == EWaveOutCall::Write)
                hold();
        };
    }
    file = MakeSoundFile({});
    // Frame 1's length word (after frame 0's 24-bit length): 2, a read failure.
    const std::size_t frame1 = kHnmHeaderSize + (std::size_t(file.hnm[kHnmHeaderSize]) |
                                                 std::size_t(file.hnm[kHnmHeaderSize + 1]) << 8 |
                                                 std::size_t(file.hnm[kHnmHeaderSize + 2]) << 16);
    ASSERT_LT(frame1 + 4, file.hnm.size());
    file.hnm[frame1] = 2;
    file.hnm[frame1 + 1] = file.hnm[frame1 + 2] = file.hnm[frame1 + 3] = 0;
    ASSERT_TRUE(player.SetSource(kHnmSourceMemory, nullptr, file.hnm.size()));
    ASSERT_EQ(player.Open(reinterpret_cast<const char*>(file.hnm.data()), 16), kHnmOk);

    EXPECT_EQ(player.Play(target.data(), kHnmOutputMemory, 0, 1), kHnmOk);
    EXPECT_EQ(held.load(), 1);
    EXPECT_TRUE(player.IsOpen());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.SoundThroughLibrary(), c.library);
    EXPECT_FALSE(player.IsTimerActive()); // the sound was set up: it paces what is left
    EXPECT_EQ(player.GetLastError(), kHnmErrRead);
    if (!c.library)
    {
        EXPECT_EQ(Record().written, 32u); // the held set-up went on with its pre-roll
    }
    EXPECT_NE(system.Trace().find("ReadFrame ) : (memory) : frame 1"), std::string::npos) << system.Trace();
    player.Close();
    EXPECT_FALSE(player.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Hnm, HnmSoundReaderFailureTest,
                         ::testing::Values(ReaderFailureCase{"WaveOut", false},
                                           ReaderFailureCase{"SoundLibrary", true}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

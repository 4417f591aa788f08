#include "media/video/HnmPlayer.h"
#include "files/BigFile.h"
#include "files/TempFolder.h"
#include "files/TestArchive.h"
#include "host/Display.null.h"
#include "host/System.null.h"
#include "host/Timers.null.h"
#include "media/HnmTestUtil.h"
#include "media/ddraw/DirectDrawManager.h"
#include "media/soundlib/SoundManager.h"
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A file of `frames` frames, frame n holding a key "IX" picture and,
// when asked, a chunk "UX" of stream n.
struct FileSpec
{
    u32 frames = 10;
    u16 duration = 8; // 25 frames a second: a 40 ms period
    bool userChunks = false;
    int pictureless = -1; // a frame with no picture chunk
    bool endMarker = false;
};

std::vector<u8> MakeFile(const FileSpec& spec)
{
    const std::vector<u8> picture = KeyIxPayload(16, 8);
    CHnmWriter writer;
    writer.header.width = 16;
    writer.header.height = 8;
    writer.header.frameDuration = spec.duration;
    for (u32 n = 0; n < spec.frames; ++n)
    {
        const u8 byte = u8(n);
        writer.BeginFrame();
        if (spec.userChunks)
            writer.AddChunk("UX", u8(n), &byte, 1);
        if (int(n) != spec.pictureless)
            writer.AddChunk("IX", 0, picture.data(), picture.size());
        writer.AddChunk("BB", 0, &byte, 1);
        writer.EndFrame();
    }
    if (spec.endMarker)
        writer.AddEndMarker();
    return writer.Bytes();
}

class HnmPlayerTest : public HnmTestBase
{
protected:
    void TearDown() override
    {
        player.Destroy();
        HnmTestBase::TearDown();
    }

    // Opens `bytes` through the memory source.
    i32 OpenMemory(const std::vector<u8>& bytes)
    {
        file = bytes;
        EXPECT_TRUE(player.SetSource(kHnmSourceMemory, nullptr, file.size()));
        return player.Open(reinterpret_cast<const char*>(file.data()), 16);
    }
    // One timer period: one frame step (the first tick after a start is skipped).
    void Tick() { timers.timers.Advance(player.GetTimerPeriod()); }
    // Ticks until the last frame has passed or the playback ended, then waits
    // for the reader to end it; the number of ticks.
    int TickToTheEnd(int most = 1000)
    {
        int n = 0;
        while (player.IsPlaying() && player.GetCurrentFrame() < player.GetFrameCount() && n < most)
        {
            Tick();
            ++n;
        }
        EXPECT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
        return n;
    }
    int TraceLines()
    {
        const std::string t = system.Trace();
        return int(std::count(t.begin(), t.end(), '\n'));
    }

    CScopedNullTimers timers;
    CHnmPlayer player;
    std::vector<u8> file;
};

TEST_F(HnmPlayerTest, OpenReadsTheHeader)
{
    CHnmWriter writer;
    writer.header.width = 320;
    writer.header.height = 200;
    writer.header.hasSound = 1;
    writer.header.soundStreams = 0;
    writer.header.jpegColourOrder = 1;
    writer.header.frameDuration = 10;
    writer.BeginFrame();
    writer.AddChunk("IX", 0, "x", 1);
    writer.EndFrame();
    ASSERT_EQ(OpenMemory(writer.Bytes()), kHnmOk);
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(player.GetWidth(), 320u);
    EXPECT_EQ(player.GetHeight(), 200u);
    EXPECT_EQ(player.GetFrameCount(), 1);
    EXPECT_FLOAT_EQ(player.GetFrameRate(), 20.0f);
    EXPECT_EQ(player.GetStreamCount(), 1); // 0 counts as one
    EXPECT_EQ(player.GetStream(), 0);
    EXPECT_TRUE(player.HasSound());
    EXPECT_EQ(player.GetJpegColourOrder(), 1);
    EXPECT_EQ(player.Open("again", 16), kHnmErrOpen); // already open
    EXPECT_EQ(player.SetOutputFormat(16), kHnmOk);
    player.Close();
    EXPECT_EQ(player.SetOutputFormat(16), kHnmErrOpen); // no file
}

// The rate comes with each header: a file whose duration field is 0 plays
// at 15 frames a second whatever the file before it.
TEST_F(HnmPlayerTest, AReopenedPlayerTakesTheDefaultRateForADurationOf0)
{
    FileSpec spec;
    spec.duration = 10;
    ASSERT_EQ(OpenMemory(MakeFile(spec)), kHnmOk);
    EXPECT_FLOAT_EQ(player.GetFrameRate(), 20.0f);
    player.Close();
    spec.duration = 0;
    ASSERT_EQ(OpenMemory(MakeFile(spec)), kHnmOk);
    EXPECT_FLOAT_EQ(player.GetFrameRate(), 15.0f);
    ASSERT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 16), kHnmOk);
    EXPECT_EQ(player.GetTimerPeriod(), 66u); // (integer) 1000 / 15
}

// A memory source reads no further than the length it is given: one given
// none would read nothing and never play, so the call is refused.
TEST_F(HnmPlayerTest, AMemorySourceWithoutItsLengthIsRefused)
{
    EXPECT_FALSE(player.SetSource(kHnmSourceMemory, nullptr));
    EXPECT_EQ(player.GetLastError(), kHnmErrArgument);
    EXPECT_NE(system.Trace().find("SetSource"), std::string::npos) << system.Trace();
    EXPECT_EQ(TraceLines(), 1);
    // With its length the same file plays to its end.
    ASSERT_EQ(OpenMemory(MakeFile({})), kHnmOk);
    ASSERT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 16), kHnmOk);
    EXPECT_EQ(TickToTheEnd(), 11);
    EXPECT_EQ(player.GetLastError(), kHnmOk);
}

TEST_F(HnmPlayerTest, ASourceThatFailsOrAShortHeaderLeavesThePlayerClosedWithOneTraceLine)
{
    EXPECT_EQ(player.Open("/nonexistent/video.zvf", 16), kHnmErrOpen);
    EXPECT_NE(system.Trace().find("/nonexistent/video.zvf"), std::string::npos);
    EXPECT_EQ(TraceLines(), 1);
    system.trace.clear();
    std::vector<u8> shortFile(40, 0);
    EXPECT_EQ(OpenMemory(shortFile), kHnmErrRead);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_NE(system.Trace().find("header"), std::string::npos);
    EXPECT_EQ(TraceLines(), 1);
}

struct FrameReadCase
{
    const char* name;
    std::vector<u8> bytes; // after the header
    i32 code;
    u32 size;
};

class HnmFrameReadTest : public ::testing::TestWithParam<FrameReadCase>
{
};

TEST_P(HnmFrameReadTest, OneFrameFromTheMemorySource)
{
    const FrameReadCase& c = GetParam();
    std::vector<u8> bytes(kHnmHeaderSize, 0);
    bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
    CHnmSource source;
    source.kind = kHnmSourceMemory;
    source.memoryLength = bytes.size();
    ASSERT_TRUE(source.Open(reinterpret_cast<const char*>(bytes.data())));
    ASSERT_TRUE(source.Seek(kHnmHeaderSize));
    std::unique_ptr<HnmFrameSlot> slot;
    EXPECT_EQ(HnmReadFrame(source, 7, slot), c.code);
    if (c.code != kHnmOk)
    {
        EXPECT_EQ(slot, nullptr);
        return;
    }
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->size, c.size);
    EXPECT_EQ(slot->frameNumber, 7);
    EXPECT_EQ(slot->busy.load(), 1);
    EXPECT_EQ(source.Remaining(), bytes.size() - kHnmHeaderSize - 4 - c.size);
}

std::vector<u8> Body(u32 word, std::size_t extra)
{
    std::vector<u8> b = {u8(word), u8(word >> 8), u8(word >> 16), u8(word >> 24)};
    b.resize(4 + extra, 0x11);
    return b;
}

INSTANTIATE_TEST_SUITE_P(Hnm, HnmFrameReadTest,
                         ::testing::Values(FrameReadCase{"TopByteIsNotRead", Body(0x05000010, 20), kHnmOk,
                                                         12},
                                           FrameReadCase{"LengthFourHasNoChunks", Body(4, 0), kHnmOk, 0},
                                           FrameReadCase{"ZeroIsTheEnd", Body(0, 8), kHnmErrEndOfData, 0},
                                           FrameReadCase{"OneIsAReadFailure", Body(1, 8), kHnmErrRead, 0},
                                           FrameReadCase{"ThreeIsAReadFailure", Body(3, 8), kHnmErrRead, 0},
                                           FrameReadCase{"PastTheEnd", Body(0x00FFFFFF, 8), kHnmErrRead, 0},
                                           FrameReadCase{"NoLengthWord", {1, 2}, kHnmErrRead, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HnmPlayerTest, PlaysEveryFrameInOrderWithEventsAndChunkCallbacks)
{
    FileSpec spec;
    spec.frames = 6;
    spec.userChunks = true;
    ASSERT_EQ(OpenMemory(MakeFile(spec)), kHnmOk);
    struct Log
    {
        std::vector<int> chunks;
        int frames = 0;
    } log;
    ASSERT_TRUE(player.SetChunkCallback(
        [](const u8* header, const u8* data, u32 size, void* user)
        {
            EXPECT_EQ(header + 8, data);
            EXPECT_EQ(size, 1u);
            EXPECT_EQ(header[4], 'U'); // "IX", "AA" and "BB" are the player's
            static_cast<Log*>(user)->chunks.push_back(data[0]);
        },
        &log));
    HANDLE frameEvent = player.CreateFrameEvent();
    ASSERT_NE(frameEvent, nullptr);
    ASSERT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 16), kHnmOk);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.GetRingSize(), 6);
    EXPECT_TRUE(player.IsTimerActive());
    EXPECT_EQ(player.GetTimerPeriod(), 40u); // (integer) 1000 / 25
    EXPECT_FALSE(player.SetLoop(true));      // refused while playing
    EXPECT_FALSE(player.SetFrameCallback(nullptr, nullptr));
    EXPECT_EQ(player.CreateFrameEvent(), nullptr);

    Tick(); // the first tick after a start is skipped
    EXPECT_EQ(player.GetCurrentFrame(), 0);
    EXPECT_EQ(WaitForSingleObject(frameEvent, 0), WAIT_TIMEOUT);
    for (int n = 1; n <= 6; ++n)
    {
        Tick();
        EXPECT_EQ(player.GetCurrentFrame(), n);
        EXPECT_EQ(WaitForSingleObject(frameEvent, 0), WAIT_OBJECT_0) << n;
        EXPECT_EQ(log.chunks.size(), std::size_t(n));
    }
    EXPECT_EQ(log.chunks, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // The reader sees the last frame pass and ends the playback.
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    EXPECT_TRUE(player.IsOpen()); // until Close
    EXPECT_EQ(player.GetLastError(), kHnmOk);
    player.Close();
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(player.IsTimerActive());
    EXPECT_EQ(timers.timers.Count(), 0u);
    player.Close(); // a second Close finds nothing to do
    EXPECT_EQ(system.Trace(), "");
}

TEST_F(HnmPlayerTest, FrameCallbackAfterEachDecodedFrame)
{
    ASSERT_EQ(OpenMemory(MakeFile({})), kHnmOk);
    EXPECT_FALSE(player.SetFrameCount(10)); // not below the frame count
    EXPECT_FALSE(player.SetFrameCount(0));
    EXPECT_TRUE(player.SetFrameCount(5));
    std::vector<int> seen;
    struct Context
    {
        CHnmPlayer* player;
        std::vector<int>* seen;
    } context{&player, &seen};
    ASSERT_TRUE(player.SetFrameCallback(
        [](void* user)
        {
            auto* c = static_cast<Context*>(user);
            c->seen->push_back(c->player->GetCurrentFrame() - 1);
        },
        &context));
    ASSERT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 16), kHnmOk);
    EXPECT_EQ(player.GetRingSize(), 5);
    TickToTheEnd();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_LE(player.GetFramesRead(), 5);
}

TEST_F(HnmPlayerTest, ALoopThatFitsTheRingIsReadOnce)
{
    ASSERT_EQ(OpenMemory(MakeFile({})), kHnmOk);
    ASSERT_TRUE(player.SetLoop(true));
    ASSERT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 16), kHnmOk);
    EXPECT_EQ(player.GetRingSize(), 10); // the smaller of 16 and 10
    Tick();
    std::vector<int> order;
    for (int n = 0; n < 35; ++n)
    {
        order.push_back(player.GetCurrentFrame());
        Tick();
    }
    EXPECT_EQ(order.front(), 0);
    EXPECT_EQ(order[9], 9);
    EXPECT_EQ(order[10], 0);
    EXPECT_EQ(order[34], 4);
    EXPECT_EQ(player.GetLoopCount(), 3);
    EXPECT_EQ(player.GetFramesRead(), 10);
    for (int f = 0; f < 10; ++f)
        EXPECT_TRUE(player.HasFrame(f)) << f; // never freed until Close
    EXPECT_TRUE(player.IsPlaying());
    player.Close();
    EXPECT_FALSE(player.HasFrame(0));
}

TEST_F(HnmPlayerTest, ASmallerRingRereadsTheLoopAndCountsFramesAhead)
{
    ASSERT_EQ(OpenMemory(MakeFile({})), kHnmOk);
    ASSERT_TRUE(player.SetLoop(true));
    ASSERT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 4), kHnmOk);
    Tick();
    for (int n = 0; n < 8; ++n)
        Tick();
    ASSERT_EQ(player.GetCurrentFrame(), 8);
    // The reader fills the ring with frames 8, 9, 0 and 1: read position 2.
    ASSERT_TRUE(WaitUntil([&] { return player.GetReadPosition() == 2; }));
    EXPECT_EQ(player.FramesBuffered(), 4); // frame count 10, read 2, current 8
    EXPECT_EQ(player.GetFramesRead(), 12);
    for (int f : {8, 9, 0, 1})
        EXPECT_TRUE(player.HasFrame(f)) << f;
    EXPECT_FALSE(player.HasFrame(7));
}

// The reader asks HasFrame about the frame it is to read while the frame
// step frees the slot of the frame it has decoded: HasFrame answers from the
// numbers the ring publishes beside its slots and never reads a slot, so a
// slot's own number, changed here, is not what it sees.
TEST_F(HnmPlayerTest, HasFrameAnswersFromTheRingWithoutReadingASlot)
{
    ASSERT_EQ(OpenMemory(MakeFile({})), kHnmOk);
    ASSERT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 16), kHnmOk);
    ASSERT_TRUE(WaitUntil([&] { return player.GetReadPosition() == 10; })); // the reader has done
    HnmFrameSlot* slot = player.FindFrame(3);
    ASSERT_NE(slot, nullptr);
    slot->frameNumber = 42;
    EXPECT_TRUE(player.HasFrame(3));
    EXPECT_FALSE(player.HasFrame(42));
    // The frame step removes it by its published number too.
    EXPECT_EQ(player.FindFrame(3), slot);
    EXPECT_TRUE(player.RemoveFrame(3));
    EXPECT_FALSE(player.HasFrame(3));
    EXPECT_EQ(player.FindFrame(3), nullptr);
}

TEST_F(HnmPlayerTest, CloseWakesAReaderWaitingForAFreeSlot)
{
    ASSERT_EQ(OpenMemory(MakeFile({})), kHnmOk);
    ASSERT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 2), kHnmOk);
    ASSERT_TRUE(WaitUntil([&] { return player.GetReadPosition() == 2; })); // the ring is full
    EXPECT_EQ(player.FramesBuffered(), 2);
    player.Close();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.IsOpen());
    // The player opens and plays again.
    ASSERT_EQ(OpenMemory(MakeFile({})), kHnmOk);
    ASSERT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 16), kHnmOk);
    EXPECT_EQ(TickToTheEnd(), 11);
}

TEST_F(HnmPlayerTest, PlayAndOpenRefusedOutOfTurn)
{
    EXPECT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 16), kHnmErrRead); // not open
    EXPECT_EQ(player.GetLastError(), kHnmErrRead);
    ASSERT_EQ(OpenMemory(MakeFile({})), kHnmOk);
    ASSERT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 16), kHnmOk);
    EXPECT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 16), kHnmErrRead); // playing
    EXPECT_EQ(player.Open("other.zvf", 16), kHnmErrOpen);
    EXPECT_FALSE(player.SetSource(kHnmSourceFile, nullptr));
    player.Close();
    ASSERT_EQ(OpenMemory(MakeFile({})), kHnmOk);
    EXPECT_EQ(player.Play(nullptr, 7, 0, 16), kHnmErrArgument);
    EXPECT_FALSE(player.IsOpen());
    // Output mode 1 makes its DIB section on the given window's context (the
    // screen's for none) and plays; the display cannot take 16 x 8, so it
    // plays windowed.
    CScopedNullDisplay display;
    ASSERT_EQ(OpenMemory(MakeFile({})), kHnmOk);
    EXPECT_EQ(player.Play(nullptr, kHnmOutputWindow, 0, 16), kHnmOk);
    EXPECT_NE(player.GetDibSection(), nullptr);
    EXPECT_TRUE(player.IsWindowed());
    player.Close();
    EXPECT_EQ(player.GetDibSection(), nullptr);
}

TEST_F(HnmPlayerTest, AFileOfNoFramesPlaysNothingAndCloses)
{
    FileSpec spec;
    spec.frames = 0;
    ASSERT_EQ(OpenMemory(MakeFile(spec)), kHnmOk);
    int frames = 0;
    player.SetFrameCallback([](void* user) { ++*static_cast<int*>(user); }, &frames);
    EXPECT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 16), kHnmOk);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.IsTimerActive());
    EXPECT_EQ(frames, 0);
}

struct DamageCase
{
    const char* name;
    std::function<std::vector<u8>()> make;
    i32 code;
    const char* says;
};

class HnmPlayerDamageTest : public HnmPlayerTest, public ::testing::WithParamInterface<DamageCase>
{
};

TEST_P(HnmPlayerDamageTest, EndsThePlaybackWithItsCodeAndOneTraceLine)
{
    const DamageCase& c = GetParam();
    ASSERT_EQ(OpenMemory(c.make()), kHnmOk);
    const i32 played = player.Play(nullptr, kHnmOutputMemory, 0, 16);
    if (played == kHnmOk)
        TickToTheEnd();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.GetLastError(), c.code);
    const std::string trace = system.Trace();
    EXPECT_NE(trace.find("(memory)"), std::string::npos) << trace;
    EXPECT_NE(trace.find(c.says), std::string::npos) << trace;
    EXPECT_EQ(TraceLines(), 1) << trace;
}

// A file whose header counts more frames than it holds.
std::vector<u8> Overcounted(bool marker)
{
    FileSpec spec;
    spec.frames = 3;
    spec.endMarker = marker;
    std::vector<u8> f = MakeFile(spec);
    f[16] = 6;
    return f;
}

INSTANTIATE_TEST_SUITE_P(Hnm, HnmPlayerDamageTest,
                         ::testing::Values(DamageCase{"AFrameWithoutAPicture",
                                                      []
                                                      {
                                                          FileSpec spec;
                                                          spec.pictureless = 2;
                                                          return MakeFile(spec);
                                                      },
                                                      kHnmErrNoPicture, "frame 2 holds no picture"},
                                           DamageCase{"TheFileEndsEarly", [] { return Overcounted(false); },
                                                      kHnmErrRead, "frame 3"},
                                           DamageCase{"TheEndMarkerComesEarly",
                                                      [] { return Overcounted(true); }, kHnmErrEndOfData,
                                                      "frame 3"},
                                           DamageCase{"AFrameLengthOfTwo",
                                                      []
                                                      {
                                                          std::vector<u8> f = MakeFile({});
                                                          f[64] = 2, f[65] = f[66] = 0;
                                                          return f;
                                                      },
                                                      kHnmErrRead, "frame 0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader's error outlives a frame step that comes after it: a step clears
// the last error as it begins, and a tick racing the failing reader used to
// report the playback as ended without a fault.
TEST_F(HnmPlayerTest, AFrameStepAfterTheReaderFailedKeepsItsError)
{
    ASSERT_EQ(OpenMemory(Overcounted(false)), kHnmOk);
    // The reader may fail while Play still waits for the first frames.
    if (player.Play(nullptr, kHnmOutputMemory, 0, 16) == kHnmOk)
    {
        ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    }
    ASSERT_EQ(player.GetLastError(), kHnmErrRead);
    EXPECT_EQ(player.DecodeFrame(player.GetCurrentFrame(), nullptr, 0), kHnmOk);
    EXPECT_EQ(player.GetLastError(), kHnmErrRead);
}

TEST_F(HnmPlayerTest, PauseResumeAndTheFrameRateMoveTheTimer)
{
    ASSERT_EQ(OpenMemory(MakeFile({})), kHnmOk);
    ASSERT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 16), kHnmOk);
    Tick();
    Tick();
    ASSERT_EQ(player.GetCurrentFrame(), 1);
    player.Pause();
    EXPECT_FALSE(player.IsTimerActive());
    timers.timers.Advance(400);
    EXPECT_EQ(player.GetCurrentFrame(), 1);
    player.Resume();
    EXPECT_EQ(player.GetTimerPeriod(), 40u);
    Tick(); // skipped again after a start
    Tick();
    EXPECT_EQ(player.GetCurrentFrame(), 2);
    player.SetFrameRate(10);
    EXPECT_EQ(player.GetTimerPeriod(), 100u);
    EXPECT_FLOAT_EQ(player.GetFrameRate(), 25.0f); // the stored rate is kept
    timers.timers.Advance(100 + 99);
    EXPECT_EQ(player.GetCurrentFrame(), 2);
    timers.timers.Advance(1);
    EXPECT_EQ(player.GetCurrentFrame(), 3);
    player.SetFrameRate(0); // ignored
    EXPECT_EQ(player.GetTimerPeriod(), 100u);
}

TEST_F(HnmPlayerTest, SettersAndStreamSelection)
{
    EXPECT_TRUE(player.SelectSoundStream(5)); // no file: nothing to check
    EXPECT_FALSE(player.SetSource(3, nullptr));
    EXPECT_EQ(player.GetLastError(), kHnmErrArgument);
    EXPECT_FALSE(player.SetSource(kHnmSourceBigFile, nullptr));
    EXPECT_FALSE(player.SetScaledOutput(640));
    EXPECT_TRUE(player.SetScaledOutput(800));
    EXPECT_TRUE(player.SetScaledOutput(0));

    CHnmWriter writer;
    writer.header.hasSound = 1;
    writer.header.soundStreams = 3;
    writer.BeginFrame();
    writer.AddChunk("IX", 0, "x", 1);
    writer.EndFrame();
    ASSERT_EQ(OpenMemory(writer.Bytes()), kHnmOk);
    EXPECT_EQ(player.GetStream(), 2);
    EXPECT_TRUE(player.SelectSoundStream(0));
    EXPECT_EQ(player.GetStream(), 2);
    EXPECT_TRUE(player.SelectSoundStream(2));
    EXPECT_EQ(player.GetStream(), 0);
    EXPECT_FALSE(player.SelectSoundStream(3));
    EXPECT_EQ(player.GetStream(), 0);
}

TEST_F(HnmPlayerTest, InitChecksTheVersionAndMakesTheSoundLibraryAskedFor)
{
    EXPECT_EQ(player.Init(20299, 0, nullptr, nullptr), kHnmErrVersion);
    EXPECT_EQ(player.Init(kHnmPlayerVersion, 0, nullptr, nullptr), kHnmOk);
    EXPECT_EQ(player.GetSoundManager(), nullptr);
    SoundManager given;
    EXPECT_EQ(player.Init(kHnmPlayerVersion, 1, &given, nullptr), kHnmOk);
    EXPECT_EQ(player.GetSoundManager(), &given); // given: none made
    EXPECT_EQ(player.Init(kHnmPlayerVersion, 1, nullptr, nullptr), kHnmOk);
    ASSERT_NE(player.GetSoundManager(), nullptr);
    EXPECT_NE(player.GetSoundManager(), &given);
    // Made with the library's own version: no mismatch box, no trace.
    EXPECT_EQ(system.Trace().find("WARNING"), std::string::npos);
    player.Destroy();
    EXPECT_EQ(player.GetSoundManager(), nullptr);
}

TEST_F(HnmPlayerTest, InitMakesTheDirectDrawLibraryAskedFor)
{
    EXPECT_EQ(player.Init(kHnmPlayerVersion, 0, nullptr, nullptr), kHnmOk);
    EXPECT_EQ(player.GetDirectDrawManager(), nullptr);
    DirectDrawManager given;
    EXPECT_EQ(player.Init(kHnmPlayerVersion, 2, nullptr, &given), kHnmOk);
    EXPECT_EQ(player.GetDirectDrawManager(), &given); // given: none made
    EXPECT_EQ(player.GetSoundManager(), nullptr);     // bit 0 clear: no sound library
    EXPECT_EQ(player.Init(kHnmPlayerVersion, 2, nullptr, nullptr), kHnmOk);
    ASSERT_NE(player.GetDirectDrawManager(), nullptr);
    EXPECT_NE(player.GetDirectDrawManager(), &given);
    // Checked with the library's own version: no mismatch box.
    EXPECT_EQ(system.Trace().find("WARNING"), std::string::npos);
    // A second Init lets the one it made go before it makes another.
    EXPECT_EQ(player.Init(kHnmPlayerVersion, 0, nullptr, nullptr), kHnmOk);
    EXPECT_EQ(player.GetDirectDrawManager(), nullptr);
    EXPECT_EQ(player.Init(kHnmPlayerVersion, 3, nullptr, nullptr), kHnmOk);
    EXPECT_NE(player.GetDirectDrawManager(), nullptr);
    EXPECT_NE(player.GetSoundManager(), nullptr);
    player.Destroy();
    EXPECT_EQ(player.GetDirectDrawManager(), nullptr);
    EXPECT_EQ(player.GetSoundManager(), nullptr);
}

TEST_F(HnmPlayerTest, PlaysFromABigFileEntryAndFromAPlainFile)
{
    CTempFolder temp;
    const std::vector<u8> bytes = MakeFile({});
    CTestArchive archive;
    archive.root = {TestArchiveEntry::Folder(
        "vid", {TestArchiveEntry::File("logo.zvf", std::string(bytes.begin(), bytes.end()))})};
    archive.Save(temp.path / "data.bf");
    // The fixtures are written to the shared temporary folder: a short write
    // (a full disk) would show only as a playback that fails, with nothing
    // to say why.
    std::error_code error;
    ASSERT_GT(std::filesystem::file_size(temp.path / "data.bf", error), bytes.size()) << error.message();
    CBigFile big;
    ASSERT_TRUE(big.Initialize(kBigFileVersion));
    ASSERT_TRUE(big.OpenArchive((temp.path / "data.bf").c_str(), 0));
    ASSERT_TRUE(player.SetSource(kHnmSourceBigFile, &big));
    ASSERT_EQ(player.Open("vid\\logo.zvf", 16), kHnmOk);
    EXPECT_EQ(player.GetFrameCount(), 10);
    ASSERT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 3), kHnmOk);
    EXPECT_EQ(TickToTheEnd(), 11);
    EXPECT_EQ(player.GetLastError(), kHnmOk);
    player.Close();
    EXPECT_EQ(player.Open("vid\\missing.zvf", 16), kHnmErrOpen);

    const std::string plain = temp.Write("plain.zvf", std::string(bytes.begin(), bytes.end())).string();
    ASSERT_EQ(std::filesystem::file_size(plain, error), bytes.size()) << error.message();
    ASSERT_TRUE(player.SetSource(kHnmSourceFile, nullptr));
    ASSERT_EQ(player.Open(plain.c_str(), 16), kHnmOk);
    ASSERT_TRUE(player.SetLoop(true));
    ASSERT_EQ(player.Play(nullptr, kHnmOutputMemory, 0, 4), kHnmOk);
    for (int n = 0; n < 26; ++n)
        Tick();
    EXPECT_EQ(player.GetLoopCount(), 2); // the plain file seeks back to the first frame
    EXPECT_EQ(player.GetCurrentFrame(), 5);
    player.Close();
}

// A Close from a second thread while Play waits for the first frame: the
// two must not cross (Close freed the ring Play was reading). The closer
// starts as soon as the reader has signalled the playback, that is while
// Play is in its wait or just past it; every round ends closed.
TEST_F(HnmPlayerTest, CloseFromAnotherThreadDuringPlaysWaitLeavesThePlayerClosed)
{
    const std::vector<u8> bytes = MakeFile({});
    ASSERT_TRUE(player.SetSource(kHnmSourceMemory, nullptr, bytes.size()));
    for (int round = 0; round < 300; ++round)
    {
        ASSERT_EQ(player.Open(reinterpret_cast<const char*>(bytes.data()), 16), kHnmOk) << round;
        std::atomic<bool> played{false};
        std::thread closer(
            [&]
            {
                EXPECT_TRUE(WaitUntil([&] { return player.IsPlaying() || played.load(); }));
                player.Close();
            });
        const i32 code = player.Play(nullptr, kHnmOutputMemory, 0, 16);
        played = true;
        closer.join();
        EXPECT_TRUE(code == kHnmOk || code == kHnmErrRead) << round << ": " << code;
        EXPECT_FALSE(player.IsOpen()) << round;
        EXPECT_FALSE(player.IsPlaying()) << round;
        EXPECT_FALSE(player.IsTimerActive()) << round;
        if (HasFailure())
            break;
    }
}

// Null timers whose first start fires its first two ticks (the skipped one,
// then frame 0) before it returns, as a timer thread may while the thread
// that started it waits for its turn.
class CEagerTimers : public CNullTimers
{
public:
    UINT SetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) override
    {
        const UINT id = CNullTimers::SetEvent(delay, resolution, callback, user, flags);
        if (id != 0 && !m_Fired)
        {
            m_Fired = true;
            Advance(2 * delay);
        }
        return id;
    }

private:
    bool m_Fired = false;
};

// A Close from the frame callback of a tick that came before the timer's
// start had returned to the player found no timer marked as running: the
// closed player kept a live timer, which went on ticking into it once
// deleted. The start stops the timer when a Close has begun meanwhile.
TEST_F(HnmPlayerTest, ACloseFromATickBeforeTheTimersStartReturnedLeavesNoTimer)
{
    CEagerTimers eager;
    CHostTimers* const previousTimers = SetHostTimers(&eager);
    ASSERT_EQ(OpenMemory(MakeFile({})), kHnmOk);
    struct Context
    {
        CHnmPlayer* player;
        int calls = 0;
    } context{&player};
    ASSERT_TRUE(player.SetFrameCallback(
        [](void* user)
        {
            auto* c = static_cast<Context*>(user);
            ++c->calls;
            c->player->Close();
        },
        &context));
    player.Play(nullptr, kHnmOutputMemory, 0, 16);
    EXPECT_EQ(context.calls, 1);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(player.IsTimerActive());
    EXPECT_EQ(eager.Count(), 0u); // no timer left to tick
    SetHostTimers(previousTimers);
}

// The frame callback runs on the timer's thread, inside the tick; a Close
// called there returns (it waited for the tick it was called from). On the
// host's own timers, whose callbacks run on a thread of their own.
class HnmPlayerOwnTimerTest : public HnmTestBase
{
};

TEST_F(HnmPlayerOwnTimerTest, CloseFromTheFrameCallbackReturns)
{
    struct Context
    {
        CHnmPlayer player;
        std::vector<u8> file = MakeFile({});
        std::atomic<int> calls{0};
        std::atomic<bool> closed{false};
        std::atomic<DWORD> thread{0};
    };
    auto context = std::make_unique<Context>();
    ASSERT_TRUE(context->player.SetSource(kHnmSourceMemory, nullptr, context->file.size()));
    ASSERT_EQ(context->player.Open(reinterpret_cast<const char*>(context->file.data()), 16), kHnmOk);
    ASSERT_TRUE(context->player.SetFrameCallback(
        [](void* user)
        {
            auto* c = static_cast<Context*>(user);
            if (c->calls++ != 0)
                return;
            c->thread = GetCurrentThreadId();
            c->player.Close();
            c->closed = true;
        },
        context.get()));
    ASSERT_EQ(context->player.Play(nullptr, kHnmOutputMemory, 0, 16), kHnmOk);
    if (!WaitUntil([&] { return context->closed.load(); }))
    {
        // Its tick is still inside Close: the player stays where it is.
        context.release();
        FAIL() << "Close from the frame callback did not return";
    }
    EXPECT_NE(context->thread.load(), GetCurrentThreadId());
    EXPECT_FALSE(context->player.IsOpen());
    EXPECT_FALSE(context->player.IsPlaying());
    EXPECT_FALSE(context->player.IsTimerActive());
    EXPECT_EQ(context->calls.load(), 1);
    // The player opens and plays again.
    ASSERT_EQ(context->player.Open(reinterpret_cast<const char*>(context->file.data()), 16), kHnmOk);
    ASSERT_TRUE(context->player.SetFrameCallback(nullptr, nullptr));
    ASSERT_EQ(context->player.Play(nullptr, kHnmOutputMemory, 0, 16), kHnmOk);
    EXPECT_TRUE(WaitUntil([&] { return !context->player.IsPlaying(); }));
    EXPECT_EQ(context->player.GetCurrentFrame(), 10);
    context->player.Destroy();
}
} // namespace

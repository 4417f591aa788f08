#include "media/SoundFixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
struct Events
{
    int ends = 0, loops = 0, portions = 0;
};

Events* s_Events = nullptr;

void CountEnd(SoundManager*, SoundHandle*, void*)
{
    ++s_Events->ends;
}
void CountLoop(SoundManager*, SoundHandle*, void*)
{
    ++s_Events->loops;
}
void CountPortion(SoundManager*, SoundHandle*, void*)
{
    ++s_Events->portions;
}

class SoundStreamTest : public SoundFixture
{
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        s_Events = &events;
    }
    void TearDown() override
    {
        s_Events = nullptr;
        SoundFixture::TearDown();
    }
    bool OpenStream(MemorySource& s, u32 flags, SoundHandle** handle)
    {
        const StreamNotifyCallbacks callbacks{&CountEnd, &CountLoop, &CountPortion};
        return manager->OpenStreamEx(&callbacks, "stream", flags, handle, &MemorySource::Info, &MemorySource::Read,
                                     &MemorySource::Position, &MemorySource::Close, &s);
    }
    // The left channel of what the device rendered.
    std::vector<i16> Left() const
    {
        std::vector<i16> left;
        for (std::size_t i = 0; i < device().output.size(); i += 2)
            left.push_back(device().output[i]);
        return left;
    }
    CNullSoundDevice& device() const { return const_cast<CScopedNullSound&>(sound).system.Default(); }
    Events events;
};

TEST_F(SoundStreamTest, PortionsAreAThirtySecondOfASecondRoundedToFourBytes)
{
    Open(0xC2);
    MemorySource s = MemorySource::Ramp(44100, 22050, 2); // two seconds of stereo
    SoundHandle* h = nullptr;
    ASSERT_TRUE(OpenStream(s, 0, &h)) << manager->GetLastErrorText();
    EXPECT_EQ(h->portionBytes, 2760u);
    EXPECT_EQ(h->portionCount, 32u);
    EXPECT_EQ(h->bufferTime, 1001u);
    EXPECT_EQ(h->instance->portionCount, 33u);
    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    h->instance->buffer->GetCaps(&caps);
    EXPECT_EQ(caps.dwBufferBytes, 88320u);
    EXPECT_TRUE(h->instance->flags & kInstanceReserved);
    EXPECT_TRUE(manager->CloseSound(h));
    EXPECT_EQ(s.closes, 1);
}

TEST_F(SoundStreamTest, ShortSourceIsPlayedWhole)
{
    Open(0xC2);
    MemorySource s = MemorySource::Ramp(100, 22050);
    SoundHandle* h = nullptr;
    ASSERT_TRUE(OpenStream(s, 0, &h));
    ASSERT_NE(h->sound, nullptr);
    EXPECT_EQ(h->instance, nullptr);
    EXPECT_TRUE(manager->IsPlaying(h));
    SoundRecord* record = h->sound;
    ASSERT_TRUE(manager->CloseSound(h));
    (void)record;
    EXPECT_EQ(manager->GetInstanceSlot(0), nullptr); // unloaded with its buffers
}

// 44,100 Hz mono in 4 portions of 50 ms: the output is the source itself.
class SoundStreamPlayTest : public SoundStreamTest
{
protected:
    void SetUp() override
    {
        SoundStreamTest::SetUp();
        Open(0xC2);
        manager->SetStreamParams(4, 4410);
    }
};

// Streamed only when the source holds at least the whole buffer (4 portions
// of 4410 bytes: 8820 frames); a shorter one is played whole.
struct StreamRoadCase
{
    const char* name;
    std::size_t frames;
    bool streamed;
};

void PrintTo(const StreamRoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoundStreamRoadTest : public SoundStreamPlayTest, public ::testing::WithParamInterface<StreamRoadCase>
{
};

TEST_P(SoundStreamRoadTest, TakesTheRoadOfItsSize)
{
    MemorySource s = MemorySource::Ramp(GetParam().frames, 44100);
    SoundHandle* h = nullptr;
    ASSERT_TRUE(OpenStream(s, kStreamManagerPortions, &h)) << manager->GetLastErrorText();
    EXPECT_EQ(h->instance != nullptr, GetParam().streamed);
    EXPECT_EQ(h->sound != nullptr, !GetParam().streamed);
    EXPECT_TRUE(manager->IsPlaying(h));
    ASSERT_TRUE(manager->CloseSound(h));
}

INSTANTIATE_TEST_SUITE_P(BufferEdge, SoundStreamRoadTest,
                         ::testing::Values(StreamRoadCase{"AFrameShorterPlaysWhole", 8819, false},
                                           StreamRoadCase{"ExactlyTheBufferIsStreamed", 8820, true},
                                           StreamRoadCase{"AFrameLongerIsStreamed", 8821, true}),
                         [](const ::testing::TestParamInfo<StreamRoadCase>& info)
                         { return std::string(info.param.name); });

TEST_F(SoundStreamPlayTest, StreamEndsOnItsThirdPassWithOneEndCall)
{
    MemorySource s = MemorySource::Ramp(22050, 44100, 1, 3); // 2.5 buffers
    SoundHandle* h = nullptr;
    ASSERT_TRUE(OpenStream(s, kStreamManagerPortions, &h));
    EXPECT_EQ(h->lapsLeft, 2);
    device().output.clear();
    Advance(700);
    EXPECT_EQ(events.ends, 1);
    EXPECT_FALSE(manager->IsPlaying(h));
    const auto left = Left();
    for (std::size_t i = 0; i < 22050; ++i)
        ASSERT_EQ(left[i], s.Sample(i)) << i;
    for (std::size_t i = 22050; i < 22050 + 2000; ++i)
        ASSERT_EQ(left[i], 0) << i; // the rest of the last portion is silence
    EXPECT_GT(events.portions, 6);
    EXPECT_EQ(events.loops, 0);
    ASSERT_TRUE(manager->CloseSound(h)); // ended by its service: nothing is closed twice
    EXPECT_EQ(s.closes, 1);
}

TEST_F(SoundStreamPlayTest, LoopingStreamRewindsWithoutAGap)
{
    MemorySource s = MemorySource::Ramp(9000, 44100, 1, 5);
    SoundHandle* h = nullptr;
    ASSERT_TRUE(OpenStream(s, kStreamManagerPortions | kStreamLoop, &h));
    device().output.clear();
    Advance(700); // more than three passes of the data
    const auto left = Left();
    ASSERT_GE(left.size(), 27000u);
    for (std::size_t i = 0; i < 27000; ++i)
        ASSERT_EQ(left[i], s.Sample(i % 9000)) << i;
    EXPECT_EQ(events.ends, 0);
    EXPECT_GE(events.loops, 3);
    EXPECT_TRUE(manager->IsPlaying(h));
    ASSERT_TRUE(manager->CloseSound(h));
}

TEST_F(SoundStreamPlayTest, EndInTheLastFrameOfAPortionMovesAFrameEarlier)
{
    // The data end (4408 in the buffer, frame 2204) falls in the frame of the
    // first refill's end (4409): the end portion moves to frame 2203.
    MemorySource s;
    s.rate = 44100;
    s.data.assign(17640 + 4410 - 2, 0);
    SoundHandle* h = nullptr;
    ASSERT_TRUE(OpenStream(s, kStreamManagerPortions, &h));
    const SoundBufferRecord* instance = h->instance;
    bool found = false;
    for (u32 i = 0; i < instance->portionCount; ++i)
        if (instance->portions[i].callback == &SoundManager::StreamEndProc)
        {
            EXPECT_EQ(instance->portions[i].position, 4406);
            found = true;
        }
    EXPECT_TRUE(found);
    ASSERT_TRUE(manager->CloseSound(h));
}

TEST_F(SoundStreamPlayTest, LateRefillMovesThePlayCursorToThePortionEnd)
{
    MemorySource s = MemorySource::Ramp(44100, 44100);
    SoundHandle* h = nullptr;
    ASSERT_TRUE(OpenStream(s, kStreamManagerPortions, &h));
    SoundBufferRecord* instance = h->instance;
    h->lastRefill = timeGetTime() - 5000;
    instance->currentPortion = 1;
    SoundManager::StreamRefillProc(manager, instance, 8819);
    u32 at = 0;
    ASSERT_TRUE(manager->GetInstancePosition(instance, &at));
    EXPECT_EQ(at, 8818u);
    EXPECT_EQ(h->readPosition, 17640u + 4410u);
    ASSERT_TRUE(manager->CloseSound(h));
}

void Mark(SoundManager*, SoundBufferRecord*, u32 value)
{
    ++s_Events->portions;
    s_Events->ends = static_cast<int>(value);
}

TEST_F(SoundStreamTest, StartServiceSortsThePortionsAndWithoutTheTimerNothingFires)
{
    Open(0x42); // timer service, but the timer is never started
    MemorySource s = MemorySource::Ramp(4410, 44100);
    TestSound r(manager);
    ASSERT_TRUE(Load(r, s));
    ASSERT_TRUE(manager->PlaySound2D(&r, 0));
    SoundBufferRecord* instance = LastInstance();
    StreamPortion portions[] = {{kPortionBytes, 3000, &Mark, nullptr, 0},
                                {kPortionPercent, 50, &Mark, nullptr, 0},
                                {kPortionBytes, 100, &Mark, nullptr, 0}};
    ASSERT_TRUE(manager->StartService(instance, 3, portions));
    EXPECT_EQ(portions[0].position, 50);
    EXPECT_EQ(portions[1].position, 100);
    EXPECT_EQ(portions[2].position, 3000);
    EXPECT_EQ(instance->portions[0].position, 4410 - 2); // half of 8820, less a frame
    EXPECT_EQ(instance->portions[0].value, 50u);
    Advance(200);
    EXPECT_EQ(events.portions, 0);
    ASSERT_TRUE(manager->EndService(instance));
    EXPECT_FALSE(instance->serviceActive);
    StreamPortion percent{kPortionPercent, 10, &Mark, nullptr, 0};
    SoundBufferRecord* bare = manager->RegisterInstance(nullptr);
    EXPECT_FALSE(manager->StartService(bare, 1, &percent));
    EXPECT_EQ(manager->GetLastError(), -1450);
}

TEST_F(SoundStreamTest, PlayOnceFreesItsSoundWhenItHasPlayed)
{
    Open(0xC2);
    MemorySource s = MemorySource::Ramp(2205, 44100); // 50 ms
    ASSERT_TRUE(manager->PlayOnce("once", &MemorySource::Info, &MemorySource::Read, &MemorySource::Close, &s));
    ASSERT_NE(manager->GetInstanceSlot(0), nullptr);
    device().output.clear();
    Advance(100);
    EXPECT_EQ(manager->GetInstanceSlot(0), nullptr);
    EXPECT_EQ(Left()[100], s.Sample(100));
    EXPECT_EQ(timers.timers.Count(), 0u);
    EXPECT_EQ(manager->GetBufferMemory(), 0u);
}

// The service on a thread of its own per buffer (or on the host's real
// timers), on the real clock: every crossing is made with host events, each
// wait bounded; the device is rendered by the waiting test as a player.
struct TestEvent
{
    TestEvent() : handle(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~TestEvent() { CloseHandle(handle); }
    TestEvent(const TestEvent&) = delete;
    TestEvent& operator=(const TestEvent&) = delete;
    void Set() { SetEvent(handle); }
    bool Wait(DWORD milliseconds = 10000) { return WaitForSingleObject(handle, milliseconds) == WAIT_OBJECT_0; }
    HANDLE handle;
};

// The host's real timers with a hook: each tick of the watched timer (by its
// user value) sets `watchedTick` before the library's callback runs.
class HookedTimers final : public CHostTimers
{
public:
    HookedTimers() : m_Real(SetHostTimers(this)) {}
    ~HookedTimers() override { SetHostTimers(m_Real); }
    HookedTimers(const HookedTimers&) = delete;
    HookedTimers& operator=(const HookedTimers&) = delete;

    UINT SetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) override
    {
        Tick* tick = nullptr;
        {
            std::lock_guard guard(m_Lock);
            m_Ticks.push_back(std::make_unique<Tick>(Tick{this, callback, user}));
            tick = m_Ticks.back().get();
        }
        return m_Real->SetEvent(delay, resolution, &Trampoline, reinterpret_cast<DWORD_PTR>(tick), flags);
    }
    UINT KillEvent(UINT id) override { return m_Real->KillEvent(id); }

    std::atomic<DWORD_PTR> watched{0};
    TestEvent watchedTick;

private:
    struct Tick
    {
        HookedTimers* owner;
        LPTIMECALLBACK callback;
        DWORD_PTR user;
    };
    static void Trampoline(UINT id, UINT message, DWORD_PTR user, DWORD_PTR r1, DWORD_PTR r2)
    {
        const Tick* tick = reinterpret_cast<const Tick*>(user);
        if (tick->user == tick->owner->watched.load())
            tick->owner->watchedTick.Set();
        tick->callback(id, message, tick->user, r1, r2);
    }
    CHostTimers* m_Real;
    std::mutex m_Lock;
    std::vector<std::unique_ptr<Tick>> m_Ticks; // outlive their timers
};

class SoundThreadTest : public ::testing::Test
{
protected:
    void SetUp() override { s_Events = &events; }
    void TearDown() override { s_Events = nullptr; }
    // Renders the device, as a player would, until the event is set.
    bool PlayUntil(TestEvent& event)
    {
        return PlayUntil([&] { return event.Wait(1); });
    }
    template <typename F>
    bool PlayUntil(F done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            sound.system.Default().Render(44);
            Sleep(0);
        }
        return true;
    }
    // A thread deadlock leaves nothing to unwind: the run ends here.
    static void EndIfHung(bool done, const char* what)
    {
        if (done)
            return;
        std::fprintf(stderr, "hung: %s\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
    static bool OpenLooping(SoundManager& m, MemorySource& s, const StreamNotifyCallbacks& callbacks, SoundHandle** h)
    {
        return m.OpenStreamEx(&callbacks, "s", kStreamManagerPortions | kStreamLoop, h, &MemorySource::Info,
                              &MemorySource::Read, &MemorySource::Position, &MemorySource::Close, &s);
    }
    CScopedNullSound sound;
    CScopedNullMessageBox boxes;
    Events events;
};

// A stream's end callback closes its own stream and is held there (after the
// close, still inside its step) until the test lets it go.
struct HeldEnd
{
    TestEvent closed, release;
};
HeldEnd* s_HeldEnd = nullptr;

void CloseAndHold(SoundManager* manager, SoundHandle* handle, void*)
{
    ++s_Events->ends;
    manager->CloseSound(handle);
    s_HeldEnd->closed.Set();
    s_HeldEnd->release.Wait();
}

TEST_F(SoundThreadTest, PlayOnceAndAStreamClosedFromItsOwnEnd)
{
    SoundManager m;
    ASSERT_TRUE(m.Init(kSoundLibraryVersion, false));
    ASSERT_TRUE(m.Open(TestWindow(), m.GetDevice(0), 0x02));
    MemorySource once = MemorySource::Ramp(441, 44100);
    ASSERT_TRUE(m.PlayOnce("once", &MemorySource::Info, &MemorySource::Read, &MemorySource::Close, &once));
    EXPECT_TRUE(PlayUntil([&] { return m.GetInstanceSlot(0) == nullptr; }));

    m.SetStreamParams(4, 400);
    MemorySource s = MemorySource::Ramp(1000, 44100);
    HeldEnd held;
    s_HeldEnd = &held;
    held.release.Set(); // not held here
    const StreamNotifyCallbacks callbacks{&CloseAndHold, nullptr, nullptr};
    SoundHandle* h = nullptr;
    ASSERT_TRUE(m.OpenStreamEx(&callbacks, "s", kStreamManagerPortions, &h, &MemorySource::Info, &MemorySource::Read,
                               &MemorySource::Position, &MemorySource::Close, &s));
    EXPECT_TRUE(PlayUntil(held.closed));
    EXPECT_TRUE(m.Close()); // waits for the service thread that freed its own record
    EXPECT_EQ(s.closes, 1);
    EXPECT_EQ(events.ends, 1);
    s_HeldEnd = nullptr;
}

TEST_F(SoundThreadTest, TheManagerDestroyedAsAStreamEndsFromItsOwnSideWaitsForItsThread)
{
    auto* m = new SoundManager;
    ASSERT_TRUE(m->Init(kSoundLibraryVersion, false));
    ASSERT_TRUE(m->Open(TestWindow(), m->GetDevice(0), 0x02));
    m->SetStreamParams(4, 400);
    MemorySource s = MemorySource::Ramp(1000, 44100);
    HeldEnd held;
    s_HeldEnd = &held;
    const StreamNotifyCallbacks callbacks{&CloseAndHold, nullptr, nullptr};
    SoundHandle* h = nullptr;
    ASSERT_TRUE(m->OpenStreamEx(&callbacks, "s", kStreamManagerPortions, &h, &MemorySource::Info,
                                &MemorySource::Read, &MemorySource::Position, &MemorySource::Close, &s));
    EndIfHung(PlayUntil(held.closed), "the stream's end");
    // The service thread is still inside its step: it leaves the lock and
    // frees its record after the release, while the manager goes.
    held.release.Set();
    delete m;
    EXPECT_EQ(s.closes, 1);
    EXPECT_EQ(events.ends, 1);
    s_HeldEnd = nullptr;
}

// Two looping streams; the first one's portion callback closes the second,
// whose service (its thread, or its timer's tick) is then waiting for the
// service lock that the callback holds.
struct CloseOther
{
    SoundManager* manager = nullptr;
    SoundHandle* other = nullptr;
    HookedTimers* timers = nullptr; // timer mode: the second's tick is seen entering
    std::atomic<bool> taken{false};
    bool sawTick = false;
    TestEvent closed;
};
CloseOther* s_CloseOther = nullptr;

void CloseTheOther(SoundManager* manager, SoundHandle*, void*)
{
    CloseOther& c = *s_CloseOther;
    if (c.taken.exchange(true))
        return;
    if (c.timers)
    {
        c.timers->watched = reinterpret_cast<DWORD_PTR>(c.other->instance);
        c.sawTick = c.timers->watchedTick.Wait();
    }
    manager->CloseSound(c.other);
    c.closed.Set();
}

struct ServiceMode
{
    const char* name;
    u32 openFlags;
};

void PrintTo(const ServiceMode& mode, std::ostream* os)
{
    *os << mode.name;
}

class SoundServiceModeTest : public SoundThreadTest, public ::testing::WithParamInterface<ServiceMode>
{
};

TEST_P(SoundServiceModeTest, APortionCallbackClosesAnotherStream)
{
    HookedTimers timers;
    SoundManager m;
    ASSERT_TRUE(m.Init(kSoundLibraryVersion, false));
    ASSERT_TRUE(m.Open(TestWindow(), m.GetDevice(0), GetParam().openFlags));
    m.SetStreamParams(4, 400);
    MemorySource sa = MemorySource::Ramp(1000, 44100), sb = MemorySource::Ramp(1000, 44100, 1, 3);
    CloseOther c;
    c.manager = &m;
    c.timers = (GetParam().openFlags & kSoundOpenTimerService) ? &timers : nullptr;
    s_CloseOther = &c;
    SoundHandle* a = nullptr;
    ASSERT_TRUE(OpenLooping(m, sb, StreamNotifyCallbacks{nullptr, nullptr, nullptr}, &c.other));
    ASSERT_TRUE(OpenLooping(m, sa, StreamNotifyCallbacks{nullptr, nullptr, &CloseTheOther}, &a));
    EndIfHung(PlayUntil(c.closed), "a stream closed from another stream's callback");
    EXPECT_EQ(c.timers != nullptr, c.sawTick);
    EXPECT_EQ(sb.closes, 1);
    EXPECT_TRUE(m.IsPlaying(a));
    ASSERT_TRUE(m.CloseSound(a));
    EXPECT_EQ(sa.closes, 1);
    EXPECT_EQ(m.GetBufferMemory(), 0u);
    s_CloseOther = nullptr;
}

// A source whose reads fail once the stream has started: the stream stops.
TEST_P(SoundServiceModeTest, AStreamWhoseSourceFailsStops)
{
    SoundManager m;
    ASSERT_TRUE(m.Init(kSoundLibraryVersion, false));
    ASSERT_TRUE(m.Open(TestWindow(), m.GetDevice(0), GetParam().openFlags));
    m.SetStreamParams(4, 400);
    MemorySource s = MemorySource::Ramp(1000, 44100);
    s.failReadAfter = 2; // the open's read and one refill
    SoundHandle* h = nullptr;
    ASSERT_TRUE(OpenLooping(m, s, StreamNotifyCallbacks{nullptr, nullptr, nullptr}, &h));
    EXPECT_TRUE(PlayUntil([&] { return !m.IsPlaying(h); }));
    ASSERT_TRUE(m.CloseSound(h));
    EXPECT_EQ(s.closes, 1);
    EXPECT_EQ(s.reads, 2);
}

INSTANTIATE_TEST_SUITE_P(Service, SoundServiceModeTest,
                         ::testing::Values(ServiceMode{"Thread", 0x02}, ServiceMode{"Timer", 0xC2}),
                         [](const ::testing::TestParamInfo<ServiceMode>& info) { return std::string(info.param.name); });
} // namespace

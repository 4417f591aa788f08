#include "common/ThreadState.h"
#include "media/SoundFixture.h"

#include "common/HeapInUse.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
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

// The host's real timers with a hook: the first tick of the held timer (by
// its user value) sets `heldTick` and waits for `releaseTick` before the
// library's callback runs. A timer with a tick in progress is killed only
// once the tick returns, so a step released while its own kill is waited
// for runs inside that wait.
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

    std::atomic<DWORD_PTR> held{0};
    TestEvent heldTick, releaseTick;
    // The held tick's thread, and whether it has been let go (it goes on
    // into the library's callback at once).
    std::atomic<pid_t> heldThread{0};
    std::atomic<bool> released{false};
    // The ticks of the watched timer (by its user value): their thread, and
    // how many began and returned.
    std::atomic<DWORD_PTR> watched{0};
    std::atomic<pid_t> watchedThread{0};
    std::atomic<int> watchedEnters{0}, watchedExits{0};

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
        HookedTimers& owner = *tick->owner;
        const bool watched = tick->user == owner.watched.load();
        if (watched)
        {
            owner.watchedThread = KernelThreadId();
            ++owner.watchedEnters;
        }
        if (tick->user == owner.held.load() && !owner.m_Taken.exchange(true))
        {
            owner.heldThread = KernelThreadId();
            owner.heldTick.Set();
            owner.releaseTick.Wait();
            owner.released = true;
        }
        tick->callback(id, message, tick->user, r1, r2);
        if (watched)
            ++owner.watchedExits;
    }
    CHostTimers* m_Real;
    std::atomic<bool> m_Taken{false};
    std::mutex m_Lock;
    std::vector<std::unique_ptr<Tick>> m_Ticks; // outlive their timers
};

// The host's real system, with the sleeps of one thread held: the first
// sleep of `held` sets `sleeping` and waits for `release`.
class HeldSleeps final : public CHostSystem
{
public:
    HeldSleeps() : m_Real(SetHostSystem(this)) {}
    ~HeldSleeps() override { SetHostSystem(m_Real); }
    HeldSleeps(const HeldSleeps&) = delete;
    HeldSleeps& operator=(const HeldSleeps&) = delete;

    DWORD TimeGetTime() override { return m_Real->TimeGetTime(); }
    bool QueryPerformanceCounter(i64& count) override { return m_Real->QueryPerformanceCounter(count); }
    bool QueryPerformanceFrequency(i64& frequency) override
    {
        return m_Real->QueryPerformanceFrequency(frequency);
    }
    void Sleep(DWORD milliseconds) override
    {
        if (held != 0 && GetCurrentThreadId() == held && !m_Taken.exchange(true))
        {
            sleeping.Set();
            release.Wait();
        }
        m_Real->Sleep(milliseconds);
    }
    [[noreturn]] void ExitProcess(int code) override
    {
        m_Real->ExitProcess(code);
        std::_Exit(code);
    }
    // The first trace line holding `heldTrace` sets `tracing` and waits for
    // `releaseTrace`; no trace line goes to the real system.
    void OutputDebugString(const char* text) override
    {
        const char* held = heldTrace.load();
        if (held && std::strstr(text, held) && !m_TraceTaken.exchange(true))
        {
            tracing.Set();
            releaseTrace.Wait();
        }
    }
    const char* GetModulePath() override { return m_Real->GetModulePath(); }
    const char* GetCommandLine() override { return m_Real->GetCommandLine(); }
    bool IsCpuidSupported() override { return m_Real->IsCpuidSupported(); }
    CpuidRegisters Cpuid(u32 leaf) override { return m_Real->Cpuid(leaf); }
    u64 Rdtsc() override { return m_Real->Rdtsc(); }
    bool OsSupportsSse() override { return m_Real->OsSupportsSse(); }

    std::atomic<DWORD> held{0};
    TestEvent sleeping, release;
    std::atomic<const char*> heldTrace{nullptr};
    TestEvent tracing, releaseTrace;

private:
    CHostSystem* m_Real;
    std::atomic<bool> m_Taken{false}, m_TraceTaken{false};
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
// whose service (its thread, or its timer's tick held before its step until
// the callback runs) is then waiting for the service lock that the callback
// holds.
struct CloseOther
{
    SoundManager* manager = nullptr;
    SoundHandle* other = nullptr;
    HookedTimers* timers = nullptr; // timer mode: the second's tick is held
    std::atomic<bool> armed{false};
    TestEvent closed;
};
CloseOther* s_CloseOther = nullptr;

void CloseTheOther(SoundManager* manager, SoundHandle*, void*)
{
    CloseOther& c = *s_CloseOther;
    if (!c.armed.exchange(false))
        return;
    if (c.timers)
        c.timers->releaseTick.Set();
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
protected:
    // Opened with the mode's service, for streams of four 400-byte portions.
    bool OpenForStreams(SoundManager& m)
    {
        return m.Init(kSoundLibraryVersion, false) && m.Open(TestWindow(), m.GetDevice(0), GetParam().openFlags) &&
               m.SetStreamParams(4, 400);
    }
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
    if (c.timers)
    {
        timers.held = reinterpret_cast<DWORD_PTR>(c.other->instance);
        EndIfHung(timers.heldTick.Wait(), "the second stream's tick");
    }
    ASSERT_TRUE(OpenLooping(m, sa, StreamNotifyCallbacks{nullptr, nullptr, &CloseTheOther}, &a));
    c.armed = true;
    EndIfHung(PlayUntil(c.closed), "a stream closed from another stream's callback");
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

// Two bare looping instances, each serviced with one portion that is due at
// every step (it ends before the buffer's start). When armed, the first's
// callback ends the second's service and the second's ends the first's: the
// second's step (its tick held before it until the first's callback runs)
// comes while the first waits for it.
struct CrossEnd
{
    SoundBufferRecord* first = nullptr;
    SoundBufferRecord* second = nullptr;
    HookedTimers* timers = nullptr;
    std::atomic<bool> armFirst{false}, armSecond{false};
    TestEvent firstDone, secondDone;
};
CrossEnd* s_CrossEnd = nullptr;

void EndTheSecond(SoundManager* manager, SoundBufferRecord*, u32)
{
    CrossEnd& c = *s_CrossEnd;
    if (!c.armFirst.exchange(false))
        return;
    c.armSecond = true;
    if (c.timers)
        c.timers->releaseTick.Set();
    manager->EndService(c.second);
    c.firstDone.Set();
}

void EndTheFirst(SoundManager* manager, SoundBufferRecord*, u32)
{
    CrossEnd& c = *s_CrossEnd;
    if (!c.armSecond.exchange(false))
        return;
    manager->EndService(c.first);
    c.secondDone.Set();
}

SoundBufferRecord* BareLoopingInstance(SoundManager& m)
{
    SoundBufferRecord* instance = m.CreateStreamInstance(1600, 44100, 16, 1, kSoundType2D | kSoundTypeNotify);
    if (instance)
        instance->flags |= kInstanceLoop;
    return instance;
}

TEST_P(SoundServiceModeTest, TwoServicesEndingEachOtherFromTheirCallbacksDoNotHang)
{
    HookedTimers timers;
    SoundManager m;
    ASSERT_TRUE(m.Init(kSoundLibraryVersion, false));
    ASSERT_TRUE(m.Open(TestWindow(), m.GetDevice(0), GetParam().openFlags));
    CrossEnd c;
    c.timers = (GetParam().openFlags & kSoundOpenTimerService) ? &timers : nullptr;
    s_CrossEnd = &c;
    c.first = BareLoopingInstance(m);
    c.second = BareLoopingInstance(m);
    ASSERT_NE(c.first, nullptr);
    ASSERT_NE(c.second, nullptr);
    StreamPortion second{kPortionBytes, -1, &EndTheFirst, nullptr, 0};
    if (c.timers)
        timers.held = reinterpret_cast<DWORD_PTR>(c.second);
    ASSERT_TRUE(m.StartService(c.second, 1, &second));
    if (c.timers)
        EndIfHung(timers.heldTick.Wait(), "the second service's tick");
    StreamPortion first{kPortionBytes, -1, &EndTheSecond, nullptr, 0};
    ASSERT_TRUE(m.StartService(c.first, 1, &first));
    c.armFirst = true;
    EndIfHung(c.firstDone.Wait(), "a service ended from a callback while its step ends the caller's");
    EXPECT_FALSE(c.second->serviceActive);
    EXPECT_FALSE(c.secondDone.Wait(0)) << "a step of an ending service fired its callback";
    EXPECT_TRUE(c.first->serviceActive);
    EXPECT_TRUE(m.EndService(c.first));
    EXPECT_FALSE(c.first->serviceActive);
    EXPECT_TRUE(m.Close());
    s_CrossEnd = nullptr;
}

// A stream handle kept past the manager's Close, whose instance went with
// it: freed a second time by CloseSound (a double free), and after the next
// Open it ended and freed the new stream that was given the same record. Every
// call on it fails with -1060; CloseSound frees only the handle's own blocks
// and closes its source. A whole sound's handle too.
TEST_P(SoundServiceModeTest, AHandleKeptPastTheManagersCloseIsRefused)
{
    SoundManager m;
    ASSERT_TRUE(m.Init(kSoundLibraryVersion, false));
    ASSERT_TRUE(m.Open(TestWindow(), m.GetDevice(0), GetParam().openFlags));
    m.SetStreamParams(4, 400);
    MemorySource s = MemorySource::Ramp(1000, 44100), whole = MemorySource::Ramp(100, 44100);
    SoundHandle* h = nullptr;
    SoundHandle* w = nullptr;
    ASSERT_TRUE(OpenLooping(m, s, StreamNotifyCallbacks{nullptr, nullptr, nullptr}, &h));
    ASSERT_TRUE(OpenLooping(m, whole, StreamNotifyCallbacks{nullptr, nullptr, nullptr}, &w));
    ASSERT_NE(w->sound, nullptr);
    ASSERT_TRUE(m.Close());
    EXPECT_FALSE(m.IsPlaying(h));
    EXPECT_EQ(m.GetLastError(), -1060);

    ASSERT_TRUE(m.Open(TestWindow(), m.GetDevice(0), GetParam().openFlags));
    m.SetStreamParams(4, 400);
    MemorySource later = MemorySource::Ramp(1000, 44100, 1, 5);
    SoundHandle* next = nullptr;
    ASSERT_TRUE(OpenLooping(m, later, StreamNotifyCallbacks{nullptr, nullptr, nullptr}, &next));
    ASSERT_NE(next->instance, nullptr);
    const struct
    {
        const char* name;
        std::function<bool()> call;
    } calls[] = {
        {"Stop", [&] { return m.Stop(h); }},
        {"Pause", [&] { return m.Pause(h); }},
        {"SetVolume", [&] { return m.SetVolume(h, 50); }},
        {"SetFrequency", [&] { return m.SetFrequency(h, 22050); }},
        {"IsPlaying", [&] { return m.IsPlaying(h); }},
        {"Stop of the whole sound", [&] { return m.Stop(w); }},
    };
    for (const auto& call : calls)
    {
        EXPECT_FALSE(call.call()) << call.name;
        EXPECT_EQ(m.GetLastError(), -1060) << call.name;
    }
    EXPECT_TRUE(m.IsPlaying(next)) << "the old handle stopped the new stream";
    EXPECT_FALSE(m.CloseSound(h));
    EXPECT_EQ(m.GetLastError(), -1060);
    EXPECT_EQ(s.closes, 1);
    EXPECT_FALSE(m.CloseSound(w));
    EXPECT_EQ(m.GetLastError(), -1060);
    EXPECT_TRUE(m.IsPlaying(next)) << "the old handle's close ended the new stream";
    ASSERT_TRUE(m.CloseSound(next));
    EXPECT_EQ(later.closes, 1);
    EXPECT_EQ(m.GetBufferMemory(), 0u);
}

// Two managers, one bare looping service each, whose callbacks end each
// other's service. Each manager had a service lock of its own, so both
// callbacks could run at once, each then waiting for the other's step to
// end: they hung. The steps of every manager take turns: while one callback
// runs, the other manager's step cannot begin (each callback looks for the
// other for a while: before the fix it came at once); the first to run
// ends the other's service, whose callback then never fires.
struct TwoManagers
{
    SoundBufferRecord* instance[2] = {};
    SoundManager* manager[2] = {};
    std::atomic<bool> armed{false}, fired[2] = {false, false};
    std::atomic<int> overlaps{0}, ends{0};
    TestEvent in[2], done;
};
TwoManagers* s_TwoManagers = nullptr;

template <int self>
void EndTheOtherManagers(SoundManager*, SoundBufferRecord*, u32)
{
    TwoManagers& t = *s_TwoManagers;
    if (!t.armed.load() || t.fired[self].exchange(true))
        return;
    t.in[self].Set();
    // The other manager's callback, were it let in beside this one.
    if (t.in[1 - self].Wait(100))
        ++t.overlaps;
    t.manager[1 - self]->EndService(t.instance[1 - self]);
    ++t.ends;
    t.done.Set();
}

TEST_P(SoundServiceModeTest, TwoManagersCallbacksEndingEachOthersServicesDoNotHang)
{
    SoundManager a, b;
    TwoManagers t;
    s_TwoManagers = &t;
    t.manager[0] = &a;
    t.manager[1] = &b;
    StreamPortion portions[2] = {{kPortionBytes, -1, &EndTheOtherManagers<0>, nullptr, 0},
                                 {kPortionBytes, -1, &EndTheOtherManagers<1>, nullptr, 0}};
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(t.manager[i]->Init(kSoundLibraryVersion, false));
        ASSERT_TRUE(t.manager[i]->Open(TestWindow(), t.manager[i]->GetDevice(0), GetParam().openFlags));
        t.instance[i] = BareLoopingInstance(*t.manager[i]);
        ASSERT_NE(t.instance[i], nullptr);
        ASSERT_TRUE(t.manager[i]->StartService(t.instance[i], 1, &portions[i]));
    }
    t.armed = true;
    EndIfHung(t.done.Wait(), "two managers' callbacks ending each other's services");
    EXPECT_EQ(t.overlaps.load(), 0) << "two managers' steps ran at once";
    EXPECT_EQ(t.ends.load(), 1);
    EXPECT_NE(t.instance[0]->serviceActive.load(), t.instance[1]->serviceActive.load());
    EXPECT_TRUE(a.Close());
    EXPECT_TRUE(b.Close());
    s_TwoManagers = nullptr;
}

// The manager destroyed by a callback of one of its own services: its Close
// ends that service and lets the record go, and its destructor freed the
// service lock that the step still held; the step then went on in the freed
// manager (the address sanitizer build saw it). The step touches nothing of
// the manager once the callback has returned, frees its record and ends.
struct DestroyedFromItsStep
{
    SoundManager* manager = nullptr;
    std::atomic<bool> armed{false};
    std::atomic<pid_t> thread{0};
    TestEvent destroyed;
};
DestroyedFromItsStep* s_DestroyedFromItsStep = nullptr;

void DestroyTheManager(SoundManager* manager, SoundBufferRecord*, u32)
{
    DestroyedFromItsStep& d = *s_DestroyedFromItsStep;
    if (!d.armed.exchange(false))
        return;
    d.thread = KernelThreadId();
    SoundManagerDestroy(manager);
    d.destroyed.Set();
}

TEST_P(SoundServiceModeTest, AManagerDestroyedFromItsOwnServicesCallback)
{
    DestroyedFromItsStep d;
    s_DestroyedFromItsStep = &d;
    SoundManager* m = SoundManagerCreate();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Init(kSoundLibraryVersion, false));
    ASSERT_TRUE(m->Open(TestWindow(), m->GetDevice(0), GetParam().openFlags));
    SoundBufferRecord* instance = BareLoopingInstance(*m);
    ASSERT_NE(instance, nullptr);
    StreamPortion portion{kPortionBytes, -1, &DestroyTheManager, nullptr, 0};
    ASSERT_TRUE(m->StartService(instance, 1, &portion));
    d.armed = true;
    EndIfHung(d.destroyed.Wait(), "the manager's destruction from its own service's callback");
    // The service's thread (or the timer's) ends by itself.
    EXPECT_TRUE(PlayUntil([&] { return Ended(d.thread.load()); }));
    s_DestroyedFromItsStep = nullptr;
}

// The manager destroyed from inside its stream's own source read (a whole
// portion's, a refill's): the refill went on in the freed manager, writing
// the buffer (the address sanitizer build sees it; the plain build does
// not). It stops at the read that destroyed the manager, and its thread ends.
struct DestroyingSource : MemorySource
{
    SoundManager* manager = nullptr;
    std::atomic<pid_t> thread{0};
    std::atomic<int> callsAfter{0};
    TestEvent destroyed;

    static int Read(void* destination, u32 bytes, void* user)
    {
        auto* s = static_cast<DestroyingSource*>(user);
        if (!s->manager)
        {
            ++s->callsAfter;
            return 0;
        }
        const bool refill = s->at != 0; // past the open's pre-roll
        const int read = MemorySource::Read(destination, bytes, user);
        if (refill && read)
        {
            s->thread = KernelThreadId();
            SoundManager* manager = s->manager;
            s->manager = nullptr;
            SoundManagerDestroy(manager);
            s->destroyed.Set();
        }
        return read;
    }
    static i32 Position(i32 offset, u32 mode, void* user)
    {
        auto* s = static_cast<DestroyingSource*>(user);
        if (!s->manager)
            ++s->callsAfter;
        return MemorySource::Position(offset, mode, user);
    }
};

TEST_P(SoundServiceModeTest, AManagerDestroyedFromItsStreamsSourceRead)
{
    DestroyingSource source;
    static_cast<MemorySource&>(source) = MemorySource::Ramp(1000, 44100);
    SoundManager* m = SoundManagerCreate();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Init(kSoundLibraryVersion, false));
    ASSERT_TRUE(m->Open(TestWindow(), m->GetDevice(0), GetParam().openFlags));
    m->SetStreamParams(4, 400);
    SoundHandle* h = nullptr;
    const StreamNotifyCallbacks callbacks{nullptr, nullptr, nullptr};
    source.manager = m;
    ASSERT_TRUE(m->OpenStreamEx(&callbacks, "s", kStreamManagerPortions | kStreamLoop, &h, &MemorySource::Info,
                                &DestroyingSource::Read, &DestroyingSource::Position, &MemorySource::Close, &source));
    EndIfHung(PlayUntil(source.destroyed), "the manager's destruction from its stream's read");
    EXPECT_TRUE(PlayUntil([&] { return Ended(source.thread.load()); }));
    EXPECT_EQ(source.callsAfter.load(), 0) << "the refill went on reading the source of the destroyed manager";
    std::free(h->staging); // the handle's own blocks, kept past its manager
    std::free(h);
}

// A stream's own portion notice that closes its stream or destroys its
// manager: the refill that called it stops there, and reads nothing more of
// the source (whose handle, or whose manager, has gone), on the service's
// thread or the timer's.
struct WatchedSource : MemorySource
{
    std::atomic<bool> gone{false};
    std::atomic<int> callsAfter{0};
    static int Read(void* destination, u32 bytes, void* user)
    {
        auto* s = static_cast<WatchedSource*>(user);
        if (s->gone)
            ++s->callsAfter;
        return MemorySource::Read(destination, bytes, user);
    }
    static i32 Position(i32 offset, u32 mode, void* user)
    {
        auto* s = static_cast<WatchedSource*>(user);
        if (s->gone)
            ++s->callsAfter;
        return MemorySource::Position(offset, mode, user);
    }
};

struct OwnNotice
{
    WatchedSource* source = nullptr;
    bool destroy = false;
    std::atomic<bool> armed{false};
    std::atomic<pid_t> thread{0};
    TestEvent done;
};
OwnNotice* s_OwnNotice = nullptr;

void EndFromTheOwnNotice(SoundManager* manager, SoundHandle* handle, void*)
{
    OwnNotice& n = *s_OwnNotice;
    if (!n.armed.exchange(false))
        return;
    n.thread = KernelThreadId();
    if (n.destroy)
        SoundManagerDestroy(manager);
    else
        manager->CloseSound(handle);
    n.source->gone = true;
    n.done.Set();
}

TEST_P(SoundServiceModeTest, AStreamsOwnPortionNoticeEndingItReadsNoMoreOfItsSource)
{
    for (const bool destroy : {false, true})
    {
        SCOPED_TRACE(destroy ? "the notice destroys the manager" : "the notice closes its stream");
        WatchedSource source;
        static_cast<MemorySource&>(source) = MemorySource::Ramp(1000, 44100);
        OwnNotice n;
        n.source = &source;
        n.destroy = destroy;
        s_OwnNotice = &n;
        SoundManager* m = SoundManagerCreate();
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(m->Init(kSoundLibraryVersion, false));
        ASSERT_TRUE(m->Open(TestWindow(), m->GetDevice(0), GetParam().openFlags));
        m->SetStreamParams(4, 400);
        SoundHandle* h = nullptr;
        const StreamNotifyCallbacks callbacks{nullptr, nullptr, &EndFromTheOwnNotice};
        ASSERT_TRUE(m->OpenStreamEx(&callbacks, "s", kStreamManagerPortions | kStreamLoop, &h, &MemorySource::Info,
                                    &WatchedSource::Read, &WatchedSource::Position, &MemorySource::Close, &source));
        n.armed = true;
        EndIfHung(PlayUntil(n.done), "the stream's own notice");
        EXPECT_TRUE(PlayUntil([&] { return Ended(n.thread.load()); }));
        EXPECT_EQ(source.callsAfter.load(), 0) << "the refill read the source after its notice ended the stream";
        if (destroy)
        {
            std::free(h->staging); // the handle's own blocks, kept past its manager
            std::free(h);
        }
        else
        {
            EXPECT_EQ(source.closes, 1);
            SoundManagerDestroy(m);
        }
        s_OwnNotice = nullptr;
    }
}

// A one-shot still playing when the manager closes: its end never fires,
// and its sound (the library's own) went with nobody (the address sanitizer
// build's leak check saw it).
TEST_P(SoundServiceModeTest, AOneShotStillPlayingAtTheCloseGoesWithIt)
{
    SoundManager m;
    ASSERT_TRUE(m.Init(kSoundLibraryVersion, false));
    ASSERT_TRUE(m.Open(TestWindow(), m.GetDevice(0), GetParam().openFlags));
    MemorySource once = MemorySource::Ramp(44100, 44100); // a second
    const std::size_t before = HeapInUse();
    ASSERT_TRUE(m.PlayOnce("once", &MemorySource::Info, &MemorySource::Read, &MemorySource::Close, &once));
    ASSERT_NE(m.GetInstanceSlot(0), nullptr);
    EXPECT_TRUE(m.Close());
    EXPECT_EQ(once.closes, 1);
    EXPECT_EQ(m.GetBufferMemory(), 0u);
    // Its sound record went with the close, and its samples with it (88,216
    // bytes: far more than what a manager's thread or its lists leave).
    EXPECT_LT(HeapInUse(), before + once.data.size() / 2) << "the one-shot's sound record was left";
}

// The manager's Close beside a callback that uses other streams. Three
// looping streams: `closed`, whose service is held (its thread in its sleep,
// or its timer's tick before its step), `used`, and the caller (of the same
// manager, or of another one), whose portion callback closes `closed` (waiting for the held service outside the service
// lock) while a client thread closes the manager; once the held service is
// let go, the callback reads and closes `used` and opens a next stream (a
// playlist). Close freed `used` and `closed` under the callback (a use after
// free), and the next stream, opened while it walked the list, was never
// ended nor freed. Close marks the manager closing first: every handle call
// answers -1060, nothing new opens, and the records go only once the step in
// flight has ended.
struct CloseBesideCallback
{
    SoundManager* target = nullptr; // the manager of `closed` and `used`
    SoundHandle* closed = nullptr;
    SoundHandle* used = nullptr;
    MemorySource* next = nullptr;
    std::atomic<bool> armed{false};
    std::atomic<pid_t> thread{0};
    TestEvent done;
    bool closedOther = false, playing = true, volume = true, closedUsed = true, opened = true;
};
CloseBesideCallback* s_CloseBeside = nullptr;

void CloseAndUseOthers(SoundManager*, SoundHandle*, void*)
{
    CloseBesideCallback& c = *s_CloseBeside;
    if (!c.armed.exchange(false))
        return;
    SoundManager* manager = c.target;
    c.thread = KernelThreadId();
    c.closedOther = manager->CloseSound(c.closed);
    c.playing = manager->IsPlaying(c.used);
    c.volume = manager->SetVolume(c.used, 50);
    c.closedUsed = manager->CloseSound(c.used);
    SoundHandle* next = nullptr;
    c.opened = manager->OpenStreamEx(nullptr, "next", kStreamManagerPortions | kStreamLoop, &next, &MemorySource::Info,
                                     &MemorySource::Read, &MemorySource::Position, &MemorySource::Close, c.next);
    c.done.Set();
}

TEST_P(SoundServiceModeTest, CloseBesideACallbackThatClosesAndUsesOtherStreams)
{
    const bool timer = (GetParam().openFlags & kSoundOpenTimerService) != 0;
    // The caller's stream of the closing manager, or of another one.
    for (const bool otherManager : {false, true})
    {
        SCOPED_TRACE(otherManager ? "a callback of another manager" : "a callback of the closing manager");
        HookedTimers timers;
        HeldSleeps sleeps;
        SoundManager m, other;
        for (SoundManager* each : {&m, &other})
            ASSERT_TRUE(OpenForStreams(*each));
        SoundManager& caller = otherManager ? other : m;
        MemorySource sc = MemorySource::Ramp(1000, 44100), su = MemorySource::Ramp(1000, 44100, 1, 3),
                     sa = MemorySource::Ramp(1000, 44100, 1, 5), sn = MemorySource::Ramp(1000, 44100, 1, 9);
        CloseBesideCallback c;
        c.next = &sn;
        c.target = &m;
        s_CloseBeside = &c;
        const StreamNotifyCallbacks none{nullptr, nullptr, nullptr};
        ASSERT_TRUE(OpenLooping(m, su, none, &c.used));
        ASSERT_TRUE(OpenLooping(m, sc, none, &c.closed));
        if (timer)
        {
            timers.held = reinterpret_cast<DWORD_PTR>(c.closed->instance);
            EndIfHung(timers.heldTick.Wait(), "the closed stream's tick");
        }
        else
        {
            sleeps.held = c.closed->instance->serviceThread.load();
            EndIfHung(sleeps.sleeping.Wait(), "the closed stream's sleep");
        }
        SoundHandle* a = nullptr;
        ASSERT_TRUE(OpenLooping(caller, sa, StreamNotifyCallbacks{nullptr, nullptr, &CloseAndUseOthers}, &a));
        c.armed = true;
        EndIfHung(PlayUntil([&] { return c.thread.load() != 0; }), "the caller's callback");
        EndIfHung(WaitBlocked(c.thread), "the callback's wait for the held service");
        std::atomic<pid_t> closer{0};
        std::atomic<bool> returned{false};
        std::thread client([&] {
            closer = KernelThreadId();
            EXPECT_TRUE(m.Close());
            returned = true;
        });
        EndIfHung(WaitBlocked(closer), "the manager's Close");
        if (timer)
            timers.releaseTick.Set();
        else
            sleeps.release.Set();
        EndIfHung(c.done.Wait(), "the callback beside the Close");
        client.join();
        EXPECT_TRUE(returned.load());
        EXPECT_TRUE(c.closedOther) << "the close that began before the manager's";
        EXPECT_FALSE(c.playing);
        EXPECT_FALSE(c.volume);
        EXPECT_FALSE(c.closedUsed);
        EXPECT_FALSE(c.opened) << "a stream opened while the manager closes";
        EXPECT_EQ(sn.open, false) << "the next stream's source was left open";
        EXPECT_EQ(sc.closes, 1);
        EXPECT_EQ(su.closes, 1);
        EXPECT_EQ(m.GetBufferMemory(), 0u);
        EXPECT_EQ(caller.CloseSound(a), otherManager);
        EXPECT_EQ(sa.closes, 1);
        s_CloseBeside = nullptr;
    }
}

// A stream's callback closes its manager while a callback of another
// manager closes that very stream, a second stream's service held (its
// thread in its sleep, or its timer's tick before its step). The Close from
// the callback waits for nobody (it waited for the held service, and then
// for the other manager's close of the stream, which waited for the step
// that runs the Close: hung with the service thread, freed the record under
// the step with the timer); the close of the stream only forgets its handle,
// and the records go once the last holder (the held service) has let go.
struct ClosedByTwo
{
    SoundManager* closing = nullptr;
    SoundHandle* stream = nullptr;
    std::atomic<bool> armClose{false}, armOther{false};
    std::atomic<pid_t> closer{0};
    std::atomic<bool> closed{false}, otherClosed{true};
    TestEvent closeDone, otherDone;
};
ClosedByTwo* s_ClosedByTwo = nullptr;

void CloseOwnManager(SoundManager* manager, SoundHandle*, void*)
{
    ClosedByTwo& c = *s_ClosedByTwo;
    if (!c.armClose.exchange(false))
        return;
    c.closer = KernelThreadId();
    c.closed = manager->Close();
    c.closeDone.Set();
}

void CloseTheClosingStream(SoundManager*, SoundHandle*, void*)
{
    ClosedByTwo& c = *s_ClosedByTwo;
    if (!c.armOther.exchange(false))
        return;
    c.otherClosed = c.closing->CloseSound(c.stream);
    c.otherDone.Set();
}

TEST_P(SoundServiceModeTest, AStreamClosedByAnotherManagerWhileItsCallbackClosesItsOwn)
{
    const bool timer = (GetParam().openFlags & kSoundOpenTimerService) != 0;
    HookedTimers timers;
    HeldSleeps sleeps;
    SoundManager m, other;
    for (SoundManager* each : {&m, &other})
        ASSERT_TRUE(OpenForStreams(*each));
    MemorySource sh = MemorySource::Ramp(1000, 44100), ss = MemorySource::Ramp(1000, 44100, 1, 3),
                 so = MemorySource::Ramp(1000, 44100, 1, 5);
    ClosedByTwo c;
    c.closing = &m;
    s_ClosedByTwo = &c;
    const StreamNotifyCallbacks none{nullptr, nullptr, nullptr};
    SoundHandle* held = nullptr;
    SoundHandle* o = nullptr;
    ASSERT_TRUE(OpenLooping(m, sh, none, &held));
    if (timer)
    {
        timers.held = reinterpret_cast<DWORD_PTR>(held->instance);
        EndIfHung(timers.heldTick.Wait(), "the held stream's tick");
    }
    else
    {
        sleeps.held = held->instance->serviceThread.load();
        EndIfHung(sleeps.sleeping.Wait(), "the held stream's sleep");
    }
    ASSERT_TRUE(OpenLooping(m, ss, StreamNotifyCallbacks{nullptr, nullptr, &CloseOwnManager}, &c.stream));
    ASSERT_TRUE(OpenLooping(other, so, StreamNotifyCallbacks{nullptr, nullptr, &CloseTheClosingStream}, &o));
    c.armClose = true;
    EndIfHung(PlayUntil(c.closeDone), "the Close from the stream's callback");
    EXPECT_TRUE(c.closed.load());
    EXPECT_NE(m.GetBufferMemory(), 0u) << "the records went under the held service";
    c.armOther = true;
    EndIfHung(PlayUntil(c.otherDone), "the other manager's close of the stream whose step closed");
    EXPECT_NE(m.GetBufferMemory(), 0u);
    if (timer)
        timers.releaseTick.Set();
    else
        sleeps.release.Set();
    EndIfHung(PlayUntil([&] { return m.GetBufferMemory() == 0; }), "the records' free by the last holder");
    EXPECT_FALSE(c.otherClosed.load()) << "a stream of a closing manager";
    EXPECT_EQ(ss.closes, 1);
    EXPECT_FALSE(m.CloseSound(held));
    EXPECT_EQ(sh.closes, 1);
    EXPECT_TRUE(other.CloseSound(o));
    EXPECT_EQ(so.closes, 1);
    s_ClosedByTwo = nullptr;
}

// Seeded rounds of the crossings above at random: looping streams whose
// portion callbacks, at a call drawn for each, close another stream, read
// and set another's volume, or open a next one (short streams played whole
// from a small pool budget among them), beside a PlaySound2D that recycles
// the pool and the manager's Close from the client after a drawn number of
// renders. Every source is closed once the remaining handles are closed,
// no buffer memory is left, and nothing hangs.
struct RandomRound
{
    std::mutex lock;
    std::vector<SoundHandle*> handles; // null once taken to be closed
    std::vector<std::unique_ptr<MemorySource>> sources;
    std::vector<int> actAt, action; // by handle slot
    std::atomic<int> calls[8] = {};
    std::atomic<int> opened{0};
    u32 seed = 0;

    MemorySource* NewSource(bool shortOne)
    {
        std::lock_guard guard(lock);
        sources.push_back(std::make_unique<MemorySource>(
            MemorySource::Ramp(shortOne ? 300 : 1000, 44100, 1, int(3 + sources.size()))));
        return sources.back().get();
    }
    int Slot(SoundHandle* handle)
    {
        std::lock_guard guard(lock);
        for (std::size_t i = 0; i < handles.size(); ++i)
            if (handles[i] == handle)
                return int(i);
        return -1;
    }
    SoundHandle* Take(int slot)
    {
        std::lock_guard guard(lock);
        if (slot < 0 || std::size_t(slot) >= handles.size())
            return nullptr;
        return std::exchange(handles[std::size_t(slot)], nullptr);
    }
};
RandomRound* s_Round = nullptr;

bool OpenRoundStream(SoundManager* manager, RandomRound& r, bool shortOne);

void RoundPortion(SoundManager* manager, SoundHandle* handle, void*)
{
    RandomRound& r = *s_Round;
    const int self = r.Slot(handle);
    if (self < 0 || self >= 8 || ++r.calls[self] != r.actAt[std::size_t(self)])
        return;
    const int other = (self + 1 + r.action[std::size_t(self)] / 3) % int(r.actAt.size());
    switch (r.action[std::size_t(self)] % 3)
    {
    case 0:
        if (SoundHandle* h = r.Take(other))
            manager->CloseSound(h);
        break;
    case 1:
    {
        std::lock_guard guard(r.lock);
        if (std::size_t(other) < r.handles.size() && r.handles[std::size_t(other)])
        {
            manager->IsPlaying(r.handles[std::size_t(other)]);
            manager->SetVolume(r.handles[std::size_t(other)], 50);
        }
        break;
    }
    default:
        if (r.opened++ < 4)
            OpenRoundStream(manager, r, (self & 1) != 0);
        break;
    }
}

bool OpenRoundStream(SoundManager* manager, RandomRound& r, bool shortOne)
{
    MemorySource* source = r.NewSource(shortOne);
    const StreamNotifyCallbacks callbacks{nullptr, nullptr, &RoundPortion};
    SoundHandle* h = nullptr;
    if (!manager->OpenStreamEx(&callbacks, "r", kStreamManagerPortions | (shortOne ? 0 : kStreamLoop), &h,
                               &MemorySource::Info, &MemorySource::Read, &MemorySource::Position,
                               &MemorySource::Close, source))
        return false;
    std::lock_guard guard(r.lock);
    r.handles.push_back(h);
    return true;
}

TEST_P(SoundServiceModeTest, SeededRoundsOfCallbacksBesideTheClose)
{
    constexpr int kRounds = 24;
    for (int round = 0; round < kRounds; ++round)
    {
        RandomRound r;
        r.seed = u32(round * 7919 + 17);
        SCOPED_TRACE("seed " + std::to_string(r.seed));
        std::mt19937 random(r.seed);
        s_Round = &r;
        SoundManager m;
        ASSERT_TRUE(m.Init(kSoundLibraryVersion, false));
        ASSERT_TRUE(m.Open(TestWindow(), m.GetDevice(0), GetParam().openFlags));
        m.SetStreamParams(4, 400);
        *m.GetBufferBudget() = 2000;
        const int streams = 3 + int(random() % 3);
        {
            std::lock_guard guard(r.lock);
            for (int i = 0; i < 8; ++i)
            {
                r.actAt.push_back(1 + int(random() % 6));
                r.action.push_back(int(random() % 12));
            }
        }
        for (int i = 0; i < streams; ++i)
            ASSERT_TRUE(OpenRoundStream(&m, r, i % 3 == 2));
        MemorySource* pooled = r.NewSource(true);
        SoundRecord record{};
        ASSERT_TRUE(m.LoadSoundUser("pooled", &record, &MemorySource::Info, &MemorySource::Read,
                                    &MemorySource::Close, pooled, 0));
        const int renders = int(random() % 200);
        const int playAt = int(random() % 200);
        for (int i = 0; i < renders; ++i)
        {
            if (i == playAt)
                m.PlaySound2D(&record, 0);
            sound.system.Default().Render(44);
            Sleep(0);
        }
        EXPECT_TRUE(m.UnloadSound(&record));
        EXPECT_TRUE(m.Close());
        std::vector<SoundHandle*> left;
        {
            std::lock_guard guard(r.lock);
            left = r.handles;
        }
        for (SoundHandle* h : left)
            if (h)
                m.CloseSound(h); // refused (-1060), and its source closed
        EXPECT_EQ(m.GetBufferMemory(), 0u);
        for (const auto& source : r.sources)
            EXPECT_FALSE(source->open) << "a source left open";
        s_Round = nullptr;
        if (HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Service, SoundServiceModeTest,
                         ::testing::Values(ServiceMode{"Thread", 0x02}, ServiceMode{"Timer", 0xC2}),
                         [](const ::testing::TestParamInfo<ServiceMode>& info) { return std::string(info.param.name); });
// An instance recycled by the pool while a callback closes the short stream
// that it played: over the budget, the pool kept using the idle instance it
// had picked once the list's lock was let go, while the callback's
// CloseSound unloaded the stream's sound and freed the instance with it (a
// use after free; the recycled sound then held no index). The client is held
// at the pool's trace line, after its pick, while the callback closes the
// stream: the pick is the pool's own, and the new sound plays from it.
TEST_F(SoundThreadTest, AnInstanceRecycledWhileACallbackClosesItsShortStream)
{
    HeldSleeps system;
    SoundManager m;
    ASSERT_TRUE(m.Init(kSoundLibraryVersion, false));
    ASSERT_TRUE(m.Open(TestWindow(), m.GetDevice(0), 0x02));
    m.SetStreamParams(4, 400);
    CloseOther c;
    c.manager = &m;
    s_CloseOther = &c;
    MemorySource whole = MemorySource::Ramp(441, 44100), looping = MemorySource::Ramp(1000, 44100, 1, 3),
                 later = MemorySource::Ramp(441, 44100, 1, 11);
    ASSERT_TRUE(m.OpenStreamEx(nullptr, "whole", kStreamManagerPortions, &c.other, &MemorySource::Info,
                               &MemorySource::Read, &MemorySource::Position, &MemorySource::Close, &whole));
    ASSERT_NE(c.other->sound, nullptr);
    EndIfHung(PlayUntil([&] { return !m.IsPlaying(c.other); }), "the short stream's play");
    SoundHandle* l = nullptr;
    ASSERT_TRUE(OpenLooping(m, looping, StreamNotifyCallbacks{nullptr, nullptr, &CloseTheOther}, &l));
    SoundRecord r{};
    ASSERT_TRUE(m.LoadSoundUser("later", &r, &MemorySource::Info, &MemorySource::Read, &MemorySource::Close, &later, 0));
    *m.GetBufferBudget() = 1;
    m.SetTrace(true);
    system.heldTrace = "Founded other VSM";
    bool played = false;
    std::thread client([&] { played = m.PlaySound2D(&r, 0); });
    EndIfHung(PlayUntil(system.tracing), "the pool's pick");
    c.armed = true;
    EndIfHung(PlayUntil(c.closed), "the short stream's close from a callback");
    system.releaseTrace.Set();
    client.join();
    m.SetTrace(false);
    EXPECT_TRUE(played);
    ASSERT_EQ(r.instanceCount, 1u);
    EXPECT_GE(r.indices[0], 0) << "the recycled instance left the list";
    EXPECT_TRUE(m.IsSoundPlaying(&r));
    EXPECT_TRUE(m.CloseSound(l));
    EXPECT_TRUE(m.UnloadSound(&r));
    EXPECT_EQ(m.GetBufferMemory(), 0u);
    s_CloseOther = nullptr;
}

// Two threads end one service at once, both waiting for its thread: a
// callback of another service, and a client thread. The service's thread is
// held in its sleep (outside the service lock) until both are blocked in
// their wait, then let go.
struct TwoEnders
{
    SoundBufferRecord* ended = nullptr;
    std::atomic<bool> armed{false};
    std::atomic<pid_t> thread{0};
    TestEvent in, out;
};
TwoEnders* s_TwoEnders = nullptr;

void EndTheServiceOnce(SoundManager* manager, SoundBufferRecord*, u32)
{
    TwoEnders& e = *s_TwoEnders;
    if (!e.armed.exchange(false))
        return;
    e.thread = KernelThreadId();
    e.in.Set();
    manager->EndService(e.ended);
    e.out.Set();
}

TEST_F(SoundThreadTest, TwoThreadsEndingOneServiceAtOnceBothReturn)
{
    HeldSleeps sleeps;
    SoundManager m;
    ASSERT_TRUE(m.Init(kSoundLibraryVersion, false));
    ASSERT_TRUE(m.Open(TestWindow(), m.GetDevice(0), 0x02));
    TwoEnders e;
    s_TwoEnders = &e;
    e.ended = BareLoopingInstance(m);
    SoundBufferRecord* caller = BareLoopingInstance(m);
    ASSERT_NE(e.ended, nullptr);
    ASSERT_NE(caller, nullptr);
    StreamPortion idle{kPortionBytes, -1, nullptr, nullptr, 0};
    ASSERT_TRUE(m.StartService(e.ended, 1, &idle));
    sleeps.held = e.ended->serviceThread.load();
    EndIfHung(sleeps.sleeping.Wait(), "the ended service's sleep");
    StreamPortion ender{kPortionBytes, -1, &EndTheServiceOnce, nullptr, 0};
    ASSERT_TRUE(m.StartService(caller, 1, &ender));
    e.armed = true;
    EndIfHung(e.in.Wait(), "the callback's end");
    EndIfHung(WaitBlocked(e.thread), "the callback's wait");
    std::atomic<pid_t> clientThread{0};
    TestEvent clientIn, clientOut;
    std::thread client([&] {
        clientThread = KernelThreadId();
        clientIn.Set();
        m.EndService(e.ended);
        clientOut.Set();
    });
    EndIfHung(clientIn.Wait(), "the client's end");
    EndIfHung(WaitBlocked(clientThread), "the client's wait");
    sleeps.release.Set();
    EndIfHung(e.out.Wait(), "the callback's end of a service that a client ends too");
    EndIfHung(clientOut.Wait(), "the client's end of a service that a callback ends too");
    client.join();
    EXPECT_FALSE(e.ended->serviceActive);
    EXPECT_TRUE(caller->serviceActive);
    EXPECT_TRUE(m.EndService(caller));
    EXPECT_TRUE(m.Close());
    s_TwoEnders = nullptr;
}

// A stream closed from its own end callback leaves the list at once, and its
// service thread frees the record once the callback has returned. Close
// waits for that thread to leave the manager (the manager may be destroyed
// as soon as Close has returned): held in the callback, the thread holds
// Close up, which returns once it is let go.
TEST_F(SoundThreadTest, CloseWaitsForAServiceThreadThatFreesItsOwnRecord)
{
    SoundManager m;
    ASSERT_TRUE(m.Init(kSoundLibraryVersion, false));
    ASSERT_TRUE(m.Open(TestWindow(), m.GetDevice(0), 0x02));
    m.SetStreamParams(4, 400);
    MemorySource s = MemorySource::Ramp(1000, 44100);
    HeldEnd held;
    s_HeldEnd = &held;
    const StreamNotifyCallbacks callbacks{&CloseAndHold, nullptr, nullptr};
    SoundHandle* h = nullptr;
    ASSERT_TRUE(m.OpenStreamEx(&callbacks, "s", kStreamManagerPortions, &h, &MemorySource::Info, &MemorySource::Read,
                               &MemorySource::Position, &MemorySource::Close, &s));
    EndIfHung(PlayUntil(held.closed), "the stream's end");
    ASSERT_EQ(m.GetInstanceSlot(0), nullptr);
    std::atomic<pid_t> closer{0};
    std::atomic<bool> returned{false};
    std::thread client([&] {
        closer = KernelThreadId();
        EXPECT_TRUE(m.Close());
        returned = true;
    });
    const bool waiting = PlayUntil([&] { return returned.load() || (closer.load() != 0 && Blocked(closer.load())); });
    EXPECT_TRUE(waiting);
    EXPECT_FALSE(returned.load()) << "Close returned while a service thread was still inside the manager";
    held.release.Set();
    client.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(s.closes, 1);
    s_HeldEnd = nullptr;
}

// Each test's own callback: a portion callback that, once armed, runs the
// test's action once on the service's thread.
struct Action
{
    std::function<void(SoundManager*)> run;
    std::atomic<bool> armed{false};
    std::atomic<pid_t> thread{0};
    std::atomic<int> calls{0};
    TestEvent done;
};
Action* s_Actions[2] = {nullptr, nullptr};

template <int N>
void RunAction(SoundManager* manager, SoundHandle*, void*)
{
    Action* a = s_Actions[N];
    if (!a)
        return;
    ++a->calls;
    if (!a->armed.exchange(false))
        return;
    a->thread = KernelThreadId();
    a->run(manager);
    a->done.Set();
}

void NoPortion(SoundManager*, SoundBufferRecord*, u32) {}

template <int N>
StreamNotifyCallbacks ActionOn(Action& a)
{
    s_Actions[N] = &a;
    return StreamNotifyCallbacks{nullptr, nullptr, &RunAction<N>};
}

// The client's Close of a manager, on a thread of its own.
class ClientClose
{
public:
    explicit ClientClose(SoundManager& m)
        : m_Thread([this, &m] {
              closer = KernelThreadId();
              closed = m.Close();
              returned = true;
          })
    {
    }
    ~ClientClose() { Join(); }
    ClientClose(const ClientClose&) = delete;
    ClientClose& operator=(const ClientClose&) = delete;
    void Join()
    {
        if (m_Thread.joinable())
            m_Thread.join();
    }
    std::atomic<pid_t> closer{0};
    std::atomic<bool> closed{false}, returned{false};

private:
    std::thread m_Thread; // last: it starts once the rest is made
};

// A stream's service held where it waits outside the service lock: its
// thread in its sleep, or its timer's tick before its step.
class SoundHoldTest : public SoundServiceModeTest
{
protected:
    void TearDown() override
    {
        s_Actions[0] = s_Actions[1] = nullptr;
        SoundServiceModeTest::TearDown();
    }
    bool Timer() const { return (GetParam().openFlags & kSoundOpenTimerService) != 0; }
    using SoundServiceModeTest::OpenForStreams;
    bool OpenForStreams(SoundManager& m, SoundManager& other) { return OpenForStreams(m) && OpenForStreams(other); }
    void HoldService(SoundHandle* h)
    {
        if (Timer())
        {
            timers.held = reinterpret_cast<DWORD_PTR>(h->instance);
            EndIfHung(timers.heldTick.Wait(), "the held stream's tick");
            return;
        }
        EndIfHung(PlayUntil([&] { return h->instance->serviceThread.load() != 0; }), "the held stream's thread");
        sleeps.held = h->instance->serviceThread.load();
        EndIfHung(sleeps.sleeping.Wait(), "the held stream's sleep");
    }
    void ReleaseService()
    {
        if (Timer())
            timers.releaseTick.Set();
        else
            sleeps.release.Set();
    }
    // Until the state holds, from a thread that does not render the device.
    template <typename F>
    static bool WaitFor(F done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
    // Until the action has run on its service (the device rendered meanwhile).
    void RunArmed(Action& a, const char* what)
    {
        a.armed = true;
        EndIfHung(PlayUntil([&] { return a.thread.load() != 0; }), what);
    }
    HookedTimers timers;
    HeldSleeps sleeps;
    const StreamNotifyCallbacks none{nullptr, nullptr, nullptr};
};

// A Stop of this manager's stream from a callback of another manager, waiting
// for that stream's held service, beside the client's Close: the Close
// waits for the Stop (it was not counted: the Close freed the record under
// the Stop's wait, a use after free in EndService).
TEST_P(SoundHoldTest, AStopFromAnotherManagersCallbackHoldsTheRecordsThroughTheClose)
{
    SoundManager m, other;
    ASSERT_TRUE(OpenForStreams(m, other));
    MemorySource sh = MemorySource::Ramp(1000, 44100), so = MemorySource::Ramp(1000, 44100, 1, 3);
    SoundHandle* h = nullptr;
    SoundHandle* o = nullptr;
    ASSERT_TRUE(OpenLooping(m, sh, none, &h));
    HoldService(h);
    std::atomic<bool> stopped{false};
    Action a;
    a.run = [&](SoundManager*) { stopped = m.Stop(h); };
    ASSERT_TRUE(OpenLooping(other, so, ActionOn<0>(a), &o));
    RunArmed(a, "the other manager's callback");
    EndIfHung(WaitBlocked(a.thread), "the Stop's wait for the held service");
    ClientClose client(m);
    EndIfHung(PlayUntil([&] { return client.returned.load() || (client.closer.load() != 0 && Blocked(client.closer)); }),
              "the manager's Close");
    EXPECT_FALSE(client.returned.load()) << "the Close went on beside a call that uses its records";
    ReleaseService();
    EndIfHung(PlayUntil(a.done), "the Stop");
    client.Join();
    EXPECT_TRUE(client.closed.load());
    EXPECT_TRUE(stopped.load()) << "a Stop that began before the Close";
    EXPECT_EQ(m.GetBufferMemory(), 0u);
    EXPECT_FALSE(m.CloseSound(h));
    EXPECT_EQ(sh.closes, 1);
    EXPECT_TRUE(other.CloseSound(o));
}

// The client's Stop of a stream while that stream's own callback closes the
// manager: the Stop has passed its handle check and waits for the step; the
// records go once the Stop has let go (the step freed them, then the Stop
// wrote the freed record; under the thread sanitizer it hung).
TEST_P(SoundHoldTest, TheClientsStopBesideItsStreamsCallbackThatClosesTheManager)
{
    SoundManager m;
    ASSERT_TRUE(OpenForStreams(m));
    MemorySource sh = MemorySource::Ramp(1000, 44100);
    SoundHandle* h = nullptr;
    std::atomic<pid_t> stopper{0};
    std::atomic<bool> closed{false};
    Action a;
    a.run = [&](SoundManager* manager) {
        EndIfHung(WaitBlocked(stopper), "the client's Stop beside the callback");
        closed = manager->Close();
    };
    ASSERT_TRUE(OpenLooping(m, sh, ActionOn<0>(a), &h));
    RunArmed(a, "the stream's callback");
    std::atomic<bool> stopped{false};
    std::thread client([&] {
        stopper = KernelThreadId();
        stopped = m.Stop(h);
    });
    EndIfHung(a.done.Wait(), "the Close from the callback");
    client.join();
    EXPECT_TRUE(closed.load());
    EXPECT_TRUE(stopped.load()) << "a Stop that began before the Close";
    EndIfHung(PlayUntil([&] { return m.GetBufferMemory() == 0; }), "the records' free by the last holder");
    EXPECT_FALSE(m.CloseSound(h));
    EXPECT_EQ(sh.closes, 1);
}

// A callback of manager 2 closes stream X of manager 1 (and waits for X's
// step) while X's callback, having waited for a held stream, closes manager
// 1: neither waits for the other (the Close waited for the close of X, which
// waited for the step that runs the Close: both hung for ever).
TEST_P(SoundHoldTest, AnotherManagersCloseOfAStreamWhoseCallbackClosesItsManager)
{
    SoundManager m, other;
    ASSERT_TRUE(OpenForStreams(m, other));
    MemorySource sz = MemorySource::Ramp(1000, 44100), sx = MemorySource::Ramp(1000, 44100, 1, 3),
                 sy = MemorySource::Ramp(1000, 44100, 1, 5);
    SoundHandle* z = nullptr;
    SoundHandle* x = nullptr;
    SoundHandle* y = nullptr;
    ASSERT_TRUE(OpenLooping(m, sz, none, &z));
    HoldService(z);
    std::atomic<bool> closedZ{false}, closedM{false}, closedX{false};
    Action inX, inY;
    inX.run = [&](SoundManager* manager) {
        closedZ = manager->CloseSound(z);
        closedM = manager->Close();
    };
    inY.run = [&](SoundManager*) { closedX = m.CloseSound(x); };
    ASSERT_TRUE(OpenLooping(m, sx, ActionOn<0>(inX), &x));
    ASSERT_TRUE(OpenLooping(other, sy, ActionOn<1>(inY), &y));
    RunArmed(inX, "X's callback");
    EndIfHung(WaitBlocked(inX.thread), "X's close of the held stream");
    RunArmed(inY, "the other manager's callback");
    // Marked as it asks X's service to end, past its hold and its decision.
    EndIfHung(PlayUntil([&] { return x->instance->serviceEnding.load(); }), "the close of X");
    EndIfHung(WaitBlocked(inY.thread), "the close of X, waiting for X's step");
    ReleaseService();
    EndIfHung(PlayUntil(inX.done), "the Close from X's callback");
    EndIfHung(PlayUntil(inY.done), "the other manager's close of X");
    EXPECT_TRUE(closedZ.load());
    EXPECT_TRUE(closedM.load());
    EXPECT_TRUE(closedX.load()) << "a close that began before the manager's";
    EndIfHung(PlayUntil([&] { return m.GetBufferMemory() == 0; }), "the records' free by the last holder");
    EXPECT_EQ(sz.closes, 1);
    EXPECT_EQ(sx.closes, 1);
    EXPECT_TRUE(other.CloseSound(y));
}

// Once a Close from another thread has begun and waits for a callback's step
// (the callback waited for a held stream meanwhile), what the callback asks
// of the closing manager is refused and frees nothing: its Close, a service
// on a record of the manager, a one-shot, the next stream of a playlist.
TEST_P(SoundHoldTest, ACallbackBesideAClosesWaitIsRefusedAndFreesNothing)
{
    SoundManager m;
    ASSERT_TRUE(OpenForStreams(m));
    MemorySource sz = MemorySource::Ramp(1000, 44100), sh = MemorySource::Ramp(1000, 44100, 1, 3),
                 sn = MemorySource::Ramp(1000, 44100, 1, 5), one = MemorySource::Ramp(100, 22050);
    SoundHandle* z = nullptr;
    SoundHandle* h = nullptr;
    ASSERT_TRUE(OpenLooping(m, sz, none, &z));
    HoldService(z);
    SoundBufferRecord* existing = nullptr;
    std::unique_ptr<ClientClose> client;
    u32 memoryBefore = 0, memoryAfter = 0;
    int closeCode = 0, serviceCode = 0, onceCode = 0, nextCode = 0;
    bool closed = true, serviced = true, once = true, next = true;
    Action a;
    a.run = [&](SoundManager* manager) {
        manager->CloseSound(z);
        EndIfHung(WaitBlocked(client->closer), "the client's Close, waiting for the callback's step");
        memoryBefore = manager->GetBufferMemory();
        closed = manager->Close();
        closeCode = manager->GetLastError();
        StreamPortion portion{kPortionBytes, -1, &NoPortion, nullptr, 0};
        serviced = manager->StartService(existing, 1, &portion);
        serviceCode = manager->GetLastError();
        once = manager->PlayOnce("once", &MemorySource::Info, &MemorySource::Read, &MemorySource::Close, &one);
        onceCode = manager->GetLastError();
        SoundHandle* n = nullptr;
        next = manager->OpenStreamEx(nullptr, "next", kStreamManagerPortions | kStreamLoop, &n, &MemorySource::Info,
                                     &MemorySource::Read, &MemorySource::Position, &MemorySource::Close, &sn);
        nextCode = manager->GetLastError();
        memoryAfter = manager->GetBufferMemory();
    };
    ASSERT_TRUE(OpenLooping(m, sh, ActionOn<0>(a), &h));
    existing = h->instance;
    RunArmed(a, "the stream's callback");
    EndIfHung(WaitBlocked(a.thread), "the callback's close of the held stream");
    client = std::make_unique<ClientClose>(m);
    EndIfHung(WaitBlocked(client->closer), "the manager's Close");
    ReleaseService();
    EndIfHung(PlayUntil(a.done), "the callback beside the Close");
    client->Join();
    EXPECT_TRUE(client->closed.load());
    EXPECT_FALSE(closed);
    EXPECT_EQ(closeCode, kSoundErrNotOpenClose);
    EXPECT_FALSE(serviced);
    EXPECT_EQ(serviceCode, kSoundErrNotOpen);
    EXPECT_FALSE(once);
    EXPECT_EQ(onceCode, kSoundErrNotOpen);
    EXPECT_FALSE(next);
    EXPECT_EQ(nextCode, kSoundErrNotOpen);
    EXPECT_NE(memoryBefore, 0u);
    EXPECT_EQ(memoryAfter, memoryBefore) << "freed under the step the Close awaits";
    EXPECT_FALSE(sn.open) << "the next stream's source was left open";
    EXPECT_EQ(m.GetBufferMemory(), 0u);
    EXPECT_FALSE(m.CloseSound(h));
    EXPECT_EQ(sh.closes, 1);
    EXPECT_EQ(sz.closes, 1);
}

// A stream opened by a callback (a playlist's next) while the client's pool,
// over its budget, looks for an idle record: the callback is held as its
// stream's buffer is made. The client's play never takes the stream's record
// (listed bare before its buffer, it was idle to the pool, which released it
// and played on it while the stream was built on it).
TEST_P(SoundHoldTest, ACallbacksNextStreamIsNotTakenByThePoolWhileItIsMade)
{
    SoundManager m;
    ASSERT_TRUE(OpenForStreams(m));
    *m.GetBufferBudget() = 1; // every play recycles the oldest idle record
    MemorySource sh = MemorySource::Ramp(1000, 44100), sn = MemorySource::Ramp(1000, 44100, 1, 5),
                 click = MemorySource::Ramp(100, 22050, 1, 9);
    SoundRecord clickSound{};
    ASSERT_TRUE(m.LoadSoundUser("click", &clickSound, &MemorySource::Info, &MemorySource::Read, &MemorySource::Close, &click,
                                0));
    SoundHandle* h = nullptr;
    SoundHandle* next = nullptr;
    std::atomic<bool> opened{false}, taken{false};
    TestEvent making, release;
    Action a;
    a.run = [&](SoundManager* manager) {
        opened = manager->OpenStreamEx(nullptr, "next", kStreamManagerPortions | kStreamLoop, &next,
                                       &MemorySource::Info, &MemorySource::Read, &MemorySource::Position,
                                       &MemorySource::Close, &sn);
    };
    sound.system.Default().onCall = [&](ESoundCall call) {
        if (call == ESoundCall::CreateBuffer && KernelThreadId() == a.thread.load() && !taken.exchange(true))
        {
            making.Set();
            release.Wait();
        }
    };
    ASSERT_TRUE(OpenLooping(m, sh, ActionOn<0>(a), &h));
    a.armed = true;
    EndIfHung(PlayUntil(making), "the next stream's buffer");
    ASSERT_TRUE(m.PlaySound2D(&clickSound, 0));
    SoundBufferRecord* played = m.GetInstanceSlot(static_cast<u32>(m.GetLastInstanceIndex()));
    release.Set();
    EndIfHung(PlayUntil(a.done), "the callback's next stream");
    ASSERT_TRUE(opened.load());
    EXPECT_NE(next->instance, played) << "one record for the client's play and the callback's stream";
    EXPECT_EQ(played->sound, &clickSound);
    EXPECT_TRUE(m.CloseSound(next));
    EXPECT_TRUE(m.CloseSound(h));
    EXPECT_TRUE(m.UnloadSound(&clickSound));
    EXPECT_EQ(sn.closes, 1);
    EXPECT_EQ(m.GetBufferMemory(), 0u);
    EXPECT_TRUE(m.Close());
    sound.system.Default().onCall = nullptr; // no service is left to call the device
}

// Timer service: a step queued on the service lock (its tick let go while
// another manager's callback holds the lock) as that callback closes the
// manager fires no callback.
TEST_P(SoundHoldTest, AStepQueuedOnTheServiceLockAsTheCloseBeginsFiresNothing)
{
    if (!Timer())
        GTEST_SKIP() << "a service thread's queued step is not told from its sleep";
    SoundManager m, other;
    ASSERT_TRUE(OpenForStreams(m, other));
    MemorySource ss = MemorySource::Ramp(1000, 44100), so = MemorySource::Ramp(1000, 44100, 1, 3);
    SoundHandle* s = nullptr;
    SoundHandle* o = nullptr;
    Action inS, inOther;
    inS.run = [](SoundManager*) {};
    ASSERT_TRUE(OpenLooping(m, ss, ActionOn<0>(inS), &s));
    HoldService(s);
    int callsBefore = 0;
    std::atomic<bool> closed{false};
    inOther.run = [&](SoundManager*) {
        callsBefore = inS.calls.load();
        timers.releaseTick.Set();
        EndIfHung(WaitFor([&] { return timers.released.load() && Blocked(timers.heldThread.load()); }),
                  "the released tick's wait for the service lock");
        closed = m.Close();
    };
    // The held stream's portion is due once the device has moved a buffer on.
    EndIfHung(PlayUntil([&] { return sound.system.Default().output.size() > 2 * 44100 / 10; }), "the device");
    ASSERT_TRUE(OpenLooping(other, so, ActionOn<1>(inOther), &o));
    RunArmed(inOther, "the other manager's callback");
    EndIfHung(PlayUntil(inOther.done), "the Close from the other manager's callback");
    EXPECT_TRUE(closed.load());
    EndIfHung(PlayUntil([&] { return m.GetBufferMemory() == 0; }), "the records' free");
    EXPECT_EQ(inS.calls.load(), callsBefore) << "a step queued before the Close fired its callback";
    EXPECT_FALSE(m.CloseSound(s));
    EXPECT_TRUE(other.CloseSound(o));
}

// Timer service: a callback in flight across the closing mark (it waited
// for a held stream while the client's Close marked the manager) closes a
// stream C while a tick of C is due. C's handle is only forgotten; its record
// and timer stay until the Close frees them (the Close had taken C's timer,
// the close of C killed no tick and freed C under its tick waiting for the
// service lock).
TEST_P(SoundHoldTest, AStreamClosedAcrossTheClosingMarkKeepsItsRecordForTheClose)
{
    if (!Timer())
        GTEST_SKIP() << "a stream's thread is ended by its close, whatever the mark";
    SoundManager m;
    ASSERT_TRUE(OpenForStreams(m));
    MemorySource sb = MemorySource::Ramp(1000, 44100), sc = MemorySource::Ramp(1000, 44100, 1, 3),
                 sa = MemorySource::Ramp(1000, 44100, 1, 5);
    SoundHandle* b = nullptr;
    SoundHandle* c = nullptr;
    SoundHandle* h = nullptr;
    ASSERT_TRUE(OpenLooping(m, sb, none, &b));
    ASSERT_TRUE(OpenLooping(m, sc, none, &c));
    HoldService(b);
    timers.watched = reinterpret_cast<DWORD_PTR>(c->instance);
    std::unique_ptr<ClientClose> client;
    std::atomic<bool> closedB{false}, closedC{true};
    Action a;
    a.run = [&](SoundManager* manager) {
        closedB = manager->CloseSound(b);
        EndIfHung(WaitFor([&] { return client && client->closer.load() != 0 && Blocked(client->closer); }),
                  "the client's Close, waiting for the callback's step");
        // A tick of C that began while this step holds the service lock:
        // refused, or waiting for the lock.
        const int before = timers.watchedEnters.load();
        EndIfHung(WaitFor([&] {
                      return timers.watchedEnters.load() > before &&
                             (timers.watchedExits.load() >= timers.watchedEnters.load() ||
                              Blocked(timers.watchedThread.load()));
                  }),
                  "a tick of C");
        closedC = manager->CloseSound(c);
    };
    ASSERT_TRUE(OpenLooping(m, sa, ActionOn<0>(a), &h));
    RunArmed(a, "the stream's callback");
    EndIfHung(WaitBlocked(a.thread), "the callback's close of the held stream");
    client = std::make_unique<ClientClose>(m);
    EndIfHung(WaitBlocked(client->closer), "the manager's Close");
    ReleaseService();
    EndIfHung(PlayUntil(a.done), "the callback across the mark");
    client->Join();
    EXPECT_TRUE(client->closed.load());
    EXPECT_TRUE(closedB.load()) << "a close that began before the manager's";
    EXPECT_FALSE(closedC.load()) << "a stream of a closing manager";
    EXPECT_EQ(sc.closes, 1);
    EXPECT_EQ(sb.closes, 1);
    EXPECT_EQ(m.GetBufferMemory(), 0u);
    EXPECT_FALSE(m.CloseSound(h));
}

INSTANTIATE_TEST_SUITE_P(Service, SoundHoldTest,
                         ::testing::Values(ServiceMode{"Thread", kSoundOpen2D},
                                           ServiceMode{"Timer", kSoundOpen2D | kSoundOpenTimerService |
                                                                    kSoundOpenStartTimer}),
                         [](const ::testing::TestParamInfo<ServiceMode>& info) { return std::string(info.param.name); });

// A handle call from another thread reads the manager's state while its
// client opens and closes it (a formal race on the opened mark): the call
// answers -1060 every time.
TEST_F(SoundThreadTest, AHandleCallBesideTheClientsOpenAndClose)
{
    SoundManager m;
    ASSERT_TRUE(m.Init(kSoundLibraryVersion, false));
    ASSERT_TRUE(m.Open(TestWindow(), m.GetDevice(0), kSoundOpen2D));
    MemorySource s = MemorySource::Ramp(1000, 44100);
    SoundHandle* kept = nullptr;
    ASSERT_TRUE(m.OpenStream("s", kStreamManagerPortions, &kept, &MemorySource::Info, &MemorySource::Read,
                             &MemorySource::Position, &MemorySource::Close, &s));
    ASSERT_TRUE(m.Close()); // the handle is of an earlier opening from here
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0}, others{0};
    std::thread caller([&] {
        while (!stop)
        {
            if (m.IsPlaying(kept))
                ++others;
            ++answers;
        }
    });
    // Until the other thread's calls have met many opens and closes.
    EndIfHung(PlayUntil([&] {
                  EXPECT_TRUE(m.Open(TestWindow(), m.GetDevice(0), kSoundOpen2D));
                  EXPECT_TRUE(m.Close());
                  return answers.load() > 1000;
              }),
              "the other thread's calls");
    stop = true;
    caller.join();
    EXPECT_EQ(others.load(), 0);
    EXPECT_FALSE(m.CloseSound(kept));
    EXPECT_FALSE(s.open);
}

// A client's GetReadyInstance on another thread, held as it makes a new
// record's buffer, beside the client's Close: the Close waits for it, and
// nothing of the record is left once both have returned (unheld, the call
// listed it into the list the Close had freed).
TEST_F(SoundThreadTest, AReadyInstanceMadeBesideTheClientsClose)
{
    SoundManager m;
    ASSERT_TRUE(m.Init(kSoundLibraryVersion, false));
    ASSERT_TRUE(m.Open(TestWindow(), m.GetDevice(0), kSoundOpen2D));
    MemorySource s = MemorySource::Ramp(441, 44100);
    SoundRecord r{};
    ASSERT_TRUE(m.LoadSoundUser("r", &r, &MemorySource::Info, &MemorySource::Read, &MemorySource::Close, &s, 0));
    std::atomic<pid_t> maker{0};
    TestEvent making, release;
    sound.system.Default().onCall = [&](ESoundCall call) {
        if (call == ESoundCall::CreateBuffer && KernelThreadId() == maker.load())
        {
            making.Set();
            release.Wait();
        }
    };
    std::thread caller([&] {
        maker = KernelThreadId();
        // Refused at its listing (the Close has begun) or listed and freed
        // by the Close: either way the record is not the caller's to use.
        (void)m.GetReadyInstance(&r, kSoundType2D);
    });
    EndIfHung(making.Wait(), "the new record's buffer");
    ClientClose client(m);
    EndIfHung(PlayUntil([&] { return client.returned.load() || (client.closer.load() && Blocked(client.closer.load())); }),
              "the client's Close");
    const bool closedFirst = client.returned.load();
    release.Set();
    caller.join();
    client.Join();
    sound.system.Default().onCall = nullptr;
    EXPECT_FALSE(closedFirst) << "the Close did not wait for the call that lists a record";
    EXPECT_TRUE(client.closed.load());
    EXPECT_EQ(m.GetBufferMemory(), 0u) << "a record listed after the Close freed the list";
    EXPECT_EQ(m.GetInstanceSlotCount(), 0u);
    EXPECT_EQ(m.GetInstanceSlot(0), nullptr);
    // The record is the client's: the Close freed its instances only, and
    // its samples, format and name go with its unload.
    EXPECT_TRUE(m.UnloadSound(&r));
}
} // namespace

#include "media/SoundFixture.h"

#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>

namespace
{
class SoundPoolTest : public SoundFixture
{
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        Open(0x02);
    }
    int Index() { return manager->GetLastInstanceIndex(); }
};

TEST_F(SoundPoolTest, FinishedInstancesOfTheSoundAreTakenAgain)
{
    MemorySource s = MemorySource::Ramp(441, 44100); // 10 ms
    TestSound r(manager);
    ASSERT_TRUE(Load(r, s));
    EXPECT_EQ(s.closes, 1);
    std::vector<int> first;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(manager->PlaySound2D(&r, 0));
        first.push_back(Index());
    }
    EXPECT_EQ(r.instanceCount, 3u); // hardware buffers: none duplicated
    EXPECT_EQ(manager->GetBufferMemory(), 3u * 882u);
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[1], first[2]);
    Advance(20);
    ASSERT_TRUE(manager->PlaySound2D(&r, 0));
    EXPECT_EQ(Index(), first[0]);
    EXPECT_EQ(r.instanceCount, 3u);
    EXPECT_EQ(s.reads, 1); // the samples were read once
    ASSERT_TRUE(manager->UnloadSound(&r));
    EXPECT_EQ(manager->GetBufferMemory(), 0u);
}

TEST_F(SoundPoolTest, ASoundKeptPastACloseAnswersForNoOtherSoundAfterTheNextOpen)
{
    MemorySource sa = MemorySource::Ramp(4410, 44100), sb = MemorySource::Ramp(4410, 44100, 1, 11);
    TestSound a(manager), b(manager);
    ASSERT_TRUE(Load(a, sa));
    ASSERT_TRUE(Load(b, sb));
    ASSERT_TRUE(manager->PlaySound2D(&a, kInstanceLoop));
    ASSERT_TRUE(manager->Close());
    EXPECT_EQ(a.instanceCount, 0u);

    ASSERT_TRUE(manager->Open(TestWindow(), manager->GetDevice(0), 0x02));
    ASSERT_TRUE(manager->PlaySound2D(&b, kInstanceLoop));
    ASSERT_EQ(Index(), 0); // the slot that a's instance had
    EXPECT_FALSE(manager->IsSoundPlaying(&a));
    ASSERT_TRUE(manager->StopSound(&a));
    EXPECT_TRUE(manager->IsSoundPlaying(&b)) << "stopping a stopped b";
    ASSERT_TRUE(manager->PlaySound2D(&a, 0));
    EXPECT_NE(Index(), 0);
    EXPECT_EQ(a.instanceCount, 1u);
    EXPECT_EQ(b.instanceCount, 1u);
}

TEST_F(SoundPoolTest, AReusedInstanceDoesNotKeepTheLoopOfAnEarlierPlay)
{
    MemorySource s = MemorySource::Ramp(441, 44100); // 10 ms
    TestSound r(manager);
    ASSERT_TRUE(Load(r, s));
    ASSERT_TRUE(manager->PlaySound2D(&r, kInstanceLoop));
    const int looped = Index();
    Advance(30);
    EXPECT_TRUE(manager->IsSoundPlaying(&r)) << "a looped play goes on";
    ASSERT_TRUE(manager->StopSound(&r));

    // The same instance plays once, is paused and resumed: it must end.
    ASSERT_TRUE(manager->PlaySound2D(&r, 0));
    ASSERT_EQ(Index(), looped);
    EXPECT_EQ(LastInstance()->flags & kInstanceLoop, 0u);
    ASSERT_TRUE(manager->PauseSound(&r));
    ASSERT_TRUE(manager->ResumeSound(&r));
    Advance(30);
    EXPECT_FALSE(manager->IsSoundPlaying(&r));
}

TEST_F(SoundPoolTest, OverBudgetTheOldestIdleInstanceOfAnySoundIsRecycled)
{
    manager->SetTrace(true);
    *manager->GetBufferBudget() = 2000;
    MemorySource a = MemorySource::Ramp(441, 44100), b = MemorySource::Ramp(441, 44100), c = MemorySource::Ramp(441, 44100);
    TestSound ra(manager), rb(manager), rc(manager);
    ASSERT_TRUE(Load(ra, a, 0, "a"));
    ASSERT_TRUE(Load(rb, b, 0, "b"));
    ASSERT_TRUE(Load(rc, c, 0, "c"));
    ASSERT_TRUE(manager->PlaySound2D(&ra, 0));
    const int oldest = Index();
    Advance(2);
    ASSERT_TRUE(manager->PlaySound2D(&rb, 0));
    Advance(30); // both played out
    host.system.debugCalls.clear();
    ASSERT_TRUE(manager->PlaySound2D(&rc, 0)); // 882 + 1764 in use: over the budget
    EXPECT_EQ(Index(), oldest);
    EXPECT_NE(host.system.DebugText().find("Founded other VSM 2D/3D buffer no more used"), std::string::npos);
    EXPECT_EQ(ra.instanceCount, 0u);
    EXPECT_EQ(ra.indices[0], -1);
    EXPECT_EQ(manager->GetBufferMemory(), 1764u);

    // Every instance playing (or paused, or reserved): a new buffer anyway.
    ASSERT_TRUE(manager->PlaySound2D(&rb, 0x01));
    ASSERT_TRUE(manager->PauseInstance(LastInstance()));
    const u32 slots = manager->GetInstanceSlotCount();
    ASSERT_TRUE(manager->PlaySound2D(&ra, 0));
    EXPECT_EQ(manager->GetInstanceSlotCount(), slots + 1);
    // ra's index array reuses its free entry.
    EXPECT_EQ(ra.indexSlots, 1u);
    EXPECT_EQ(ra.instanceCount, 1u);
}

TEST_F(SoundPoolTest, PausedAndReservedInstancesAreNeverTaken)
{
    MemorySource s = MemorySource::Ramp(441, 44100);
    TestSound r(manager);
    ASSERT_TRUE(Load(r, s));
    ASSERT_TRUE(manager->PlaySound2D(&r, 0));
    const int paused = Index();
    ASSERT_TRUE(manager->PauseInstance(LastInstance()));
    int reserved = -1;
    ASSERT_TRUE(manager->PlaySound2DReserved(&r, 0, &reserved));
    *manager->GetBufferBudget() = 1; // recycling would look at every idle instance
    ASSERT_TRUE(manager->PlaySound2D(&r, 0));
    EXPECT_NE(Index(), paused);
    ASSERT_TRUE(manager->PlaySound2D(&r, 0));
    EXPECT_NE(Index(), paused);
    EXPECT_EQ(r.instanceCount, 4u);
}

// A play on another thread has taken a played-out record of its sound and is
// starting it (held in its first device call): the client's play, of the
// same sound or of another over the budget, finds that record not idle and
// takes another; the other thread's play goes on on its own record.
struct TakenCase
{
    const char* name;
    bool sameSound;
};

class SoundPoolTakenTest : public SoundPoolTest, public ::testing::WithParamInterface<TakenCase>
{
};

TEST_P(SoundPoolTakenTest, ARecordAnotherThreadsPlayHasTakenIsNotIdle)
{
    MemorySource s = MemorySource::Ramp(441, 44100), o = MemorySource::Ramp(441, 44100, 1, 3);
    TestSound r(manager), other(manager);
    ASSERT_TRUE(Load(r, s, 0, "r"));
    ASSERT_TRUE(Load(other, o, 0, "other"));
    ASSERT_TRUE(manager->PlaySound2D(&r, 0));
    const int idle = Index();
    SoundBufferRecord* record = LastInstance();
    Advance(30); // played out: ready for r, idle to the pool
    *manager->GetBufferBudget() = 1; // every play recycles the oldest idle record
    std::atomic<std::thread::id> starter{};
    std::binary_semaphore starting{0}, release{0};
    device().onCall = [&](ESoundCall call) {
        if (call == ESoundCall::SetPan && std::this_thread::get_id() == starter.load())
        {
            starter = std::thread::id{}; // once
            starting.release();
            (void)release.try_acquire_for(std::chrono::seconds(30));
        }
    };
    std::atomic<bool> played{false};
    std::thread player([&] {
        starter = std::this_thread::get_id();
        played = manager->PlaySound2D(&r, 0);
    });
    const bool held = starting.try_acquire_for(std::chrono::seconds(30));
    EXPECT_TRUE(held) << "the other thread's play never started its record";
    const bool clientPlayed = manager->PlaySound2D(GetParam().sameSound ? &r : &other, 0);
    const int clients = Index();
    SoundBufferRecord* clientRecord = LastInstance();
    release.release();
    player.join();
    device().onCall = nullptr;
    ASSERT_TRUE(held);
    EXPECT_TRUE(clientPlayed);
    EXPECT_TRUE(played.load());
    EXPECT_NE(clients, idle) << "the record the other thread's play was starting";
    EXPECT_NE(clientRecord, record);
    EXPECT_EQ(record->sound, &r);
    EXPECT_NE(record->buffer, nullptr);
    EXPECT_TRUE(manager->IsInstancePlaying(record));
}

INSTANTIATE_TEST_SUITE_P(Plays, SoundPoolTakenTest,
                         ::testing::Values(TakenCase{"SameSound", true}, TakenCase{"OtherSoundOverTheBudget", false}),
                         [](const ::testing::TestParamInfo<TakenCase>& info) { return std::string(info.param.name); });

// A one-shot that has played out is freed by its own service (the timer's
// tick or its thread), beside the client: taken for another sound, it was
// released and refilled by the pool while the service unloaded and freed it
// (a use after free on either side). With open flag 0x40 and no 0x80 its
// service never runs: it stays serviced, and must stay out of the pool.
TEST_F(SoundPoolTest, AOneShotStillServicedIsNeverRecycled)
{
    ASSERT_TRUE(manager->Close());
    ASSERT_TRUE(manager->Open(TestWindow(), manager->GetDevice(0), 0x42));
    *manager->GetBufferBudget() = 1; // recycling would look at every idle instance
    MemorySource once = MemorySource::Ramp(441, 44100), other = MemorySource::Ramp(441, 44100, 1, 3);
    ASSERT_TRUE(manager->PlayOnce("once", &MemorySource::Info, &MemorySource::Read, &MemorySource::Close, &once));
    SoundBufferRecord* serviced = manager->GetInstanceSlot(0);
    ASSERT_NE(serviced, nullptr);
    SoundRecord* oneShot = serviced->sound;
    Advance(30); // played out, its end never fired
    ASSERT_FALSE(manager->IsInstancePlaying(serviced));
    ASSERT_TRUE(serviced->serviceActive);
    TestSound r(manager);
    ASSERT_TRUE(Load(r, other));
    ASSERT_TRUE(manager->PlaySound2D(&r, 0));
    EXPECT_NE(Index(), 0);
    EXPECT_EQ(manager->GetInstanceSlot(0), serviced);
    EXPECT_EQ(serviced->sound, oneShot);
    EXPECT_EQ(oneShot->instanceCount, 1u);
    // Its end never fired: the manager's Close frees its sound (the address
    // sanitizer build's leak check sees it).
    ASSERT_TRUE(manager->Close());
}

TEST_F(SoundPoolTest, DeferredSoundReadsItsSourceForEveryNewBuffer)
{
    MemorySource s = MemorySource::Ramp(441, 44100);
    TestSound r(manager);
    ASSERT_TRUE(Load(r, s, kSoundDeferred));
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(s.reads, 0);
    ASSERT_TRUE(manager->PlaySound2D(&r, 0x01));
    ASSERT_TRUE(manager->PlaySound2D(&r, 0x01));
    EXPECT_EQ(s.reads, 2);
    EXPECT_EQ(s.infos, 3);
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(Render(1)[0], 2 * s.Sample(0));
    s.failReadAfter = 0;
    EXPECT_FALSE(manager->PlaySound2D(&r, 0));
    EXPECT_EQ(manager->GetLastError(), -1360);
    ASSERT_TRUE(manager->StopSound(&r));
}

TEST_F(SoundPoolTest, FailedLoadsLeaveNothing)
{
    TestSound r(manager);
    MemorySource s = MemorySource::Ramp(10);
    s.failInfo = true;
    EXPECT_FALSE(Load(r, s));
    EXPECT_EQ(manager->GetLastError(), -1370);
    EXPECT_EQ(r.size, 0u);
    EXPECT_EQ(r.name, nullptr);
    s.failInfo = false;
    s.failReadAfter = 0;
    EXPECT_FALSE(Load(r, s));
    EXPECT_EQ(manager->GetLastError(), -1380);
    EXPECT_EQ(r.size, 0u);
    EXPECT_EQ(s.closes, 1);
    EXPECT_FALSE(manager->LoadSoundUser(nullptr, &r, &MemorySource::Info, &MemorySource::Read, &MemorySource::Close, &s, 0));
    EXPECT_EQ(manager->GetLastError(), -1360);
    EXPECT_FALSE(manager->LoadSoundUser("x", &r, &MemorySource::Info, &MemorySource::Read, nullptr, &s, 0));
    EXPECT_EQ(manager->GetLastError(), -1360);
}

int s_Fills = 0;

void Double(void* destination, const void* source, u32 bytes, void*)
{
    auto* out = static_cast<i16*>(destination);
    const auto* in = static_cast<const i16*>(source);
    for (u32 i = 0; i < bytes / 2; ++i)
        out[i] = static_cast<i16>(in[i] * 2);
    ++s_Fills;
}

TEST_F(SoundPoolTest, FilledSoundsConvertTheirDataIntoEachBuffer)
{
    MemorySource s = MemorySource::Ramp(100, 44100);
    TestSound r(manager);
    ASSERT_TRUE(manager->LoadSoundUserFill("f", &r, &MemorySource::Info, &MemorySource::Read, &MemorySource::Close,
                                           &Double, &s, 0));
    EXPECT_TRUE(r.flags & kSoundUserFill);
    s_Fills = 0;
    ASSERT_TRUE(manager->PlaySound2D(&r, 0));
    EXPECT_EQ(s_Fills, 1);
    const auto out = Render(3);
    EXPECT_EQ(out[2], static_cast<i16>(s.Sample(1) * 2));
}

TEST_F(SoundPoolTest, LostBufferIsRestoredBeforeItIsFilled)
{
    MemorySource s = MemorySource::Ramp(100, 44100);
    TestSound r(manager);
    ASSERT_TRUE(Load(r, s));
    ASSERT_TRUE(manager->PlaySound2D(&r, 0x01));
    SoundBufferRecord* instance = LastInstance();
    device().LoseBuffers();
    ASSERT_TRUE(manager->FillInstance(instance, &r));
    ASSERT_TRUE(manager->StartInstance(instance, 0x01, 0));
    EXPECT_EQ(Render(2)[2], s.Sample(1));
    device().faults[ESoundCall::Lock].push_back(DSERR_GENERIC);
    EXPECT_FALSE(manager->FillInstance(instance, &r));
    EXPECT_EQ(manager->GetLastError(), -1140);
}
} // namespace

/*
 * Checks the event scheduler by setting a fake counter and stepping by hand. Started events wait
 * in one global list ordered by due time. A step runs those due before the step time: OnStart at
 * the first firing, then OnTick or, once the end time has passed, OnEnd, after which the event
 * leaves the list. Handlers write to g_Log, whose order the tests compare. An event started in a
 * test must be off the list again by its end. A last test covers the holder that clones handlers.
 */
#include "host/System.null.h"
#include "platform/Clock.h"
#include "platform/Scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_Log;

// Scheduler time in these tests is the null counter at 1,000 counts a second,
// so the counter reads in milliseconds.
class SchedulerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.system.frequency = 1000;
        InitClock();
        ResetSchedulerClock();
        SchedulerTime = 0.0;
        g_Log.clear();
    }
    void TearDown() override
    {
        ASSERT_TRUE(SchedulerEventList().empty()) << "a test left an event queued";
    }
    void StepAt(i64 milliseconds)
    {
        host.system.counter = milliseconds;
        StepScheduler();
    }
    CScopedNullHost host;
};

// An event that logs its handlers under its name (kept in m_UserValue as an
// index into a small table).
const char* const kNames[] = {"A", "B", "C", "D"};

void LogStart(CSchedulerEvent* e)
{
    g_Log.push_back(std::string(kNames[e->m_UserValue]) + ".start");
}
void LogTick(CSchedulerEvent* e)
{
    g_Log.push_back(std::string(kNames[e->m_UserValue]) + ".tick");
}
void LogEnd(CSchedulerEvent* e)
{
    g_Log.push_back(std::string(kNames[e->m_UserValue]) + ".end");
}
void StopSelf(CSchedulerEvent* e)
{
    LogTick(e);
    e->Stop();
}

// The three handlers are locals: assigning one to a holder clones it, so the event doesn't depend
// on them after the return. A period of 0 makes the event fire once in each step.
void Wire(CSchedulerEvent& e, u32 name, i32 priority = 0, double period = 0.0)
{
    e.m_UserValue = name;
    e.m_Priority = priority;
    e.m_Period = period;
    const CSchedulerFunctionHandler start(&LogStart), tick(&LogTick), end(&LogEnd);
    e.OnStart = start;
    e.OnTick = tick;
    e.OnEnd = end;
}

std::vector<std::string> Ticks()
{
    std::vector<std::string> ticks;
    for (const std::string& s : g_Log)
        if (s.ends_with(".tick"))
            ticks.push_back(s.substr(0, s.find('.')));
    return ticks;
}
} // namespace

TEST_F(SchedulerTest, OrdersByTimeThenPriorityThenArrival)
{
    CSchedulerEvent a, b, c, d;
    Wire(a, 0, 0);
    Wire(b, 1, 5);
    Wire(c, 2, -3);
    Wire(d, 3, 0);
    a.m_Duration = b.m_Duration = c.m_Duration = d.m_Duration = 10.0;
    // Started out of order on purpose: 5 goes before 0 and 0 before -3, and A stands before D only
    // because it was started first.
    c.Start(0.0);
    a.Start(0.0);
    d.Start(0.0);
    b.Start(0.0);
    std::vector<std::string> order;
    for (CSchedulerEvent* e : SchedulerEventList())
        order.push_back(kNames[e->m_UserValue]);
    EXPECT_EQ(order, (std::vector<std::string>{"B", "A", "D", "C"}));

    // A later event goes behind, whatever its priority.
    CSchedulerEvent late;
    Wire(late, 0, 100);
    late.Start(1.0);
    EXPECT_EQ(SchedulerEventList().back(), &late);
    a.Stop();
    b.Stop();
    c.Stop();
    d.Stop();
}

// After firing, an event with period 0 is due again at the step time itself, which waits for the
// next step; that is why a step runs it once and not forever.
TEST_F(SchedulerTest, PeriodZeroEventsAlternateInAFixedOrderEveryStep)
{
    CSchedulerEvent pump, frame;
    Wire(pump, 0);
    Wire(frame, 1);
    pump.Start();
    frame.Start();
    StepAt(10);
    StepAt(20);
    StepAt(30);
    EXPECT_EQ(Ticks(), (std::vector<std::string>{"A", "B", "A", "B", "A", "B"}));
    EXPECT_EQ(g_Log.front(), "A.start");
    pump.Stop();
    frame.Stop();
}

TEST_F(SchedulerTest, AnEventDueExactlyAtTheStepTimeWaits)
{
    CSchedulerEvent e;
    Wire(e, 0);
    e.Start(0.5);
    // Due means strictly before the step time: 0.5 is not below 0.5, but it is below 0.501.
    StepAt(500);
    EXPECT_TRUE(g_Log.empty());
    StepAt(501);
    EXPECT_EQ(Ticks(), std::vector<std::string>{"A"});
    e.Stop();
}

TEST_F(SchedulerTest, PeriodCountsFromTheFiringStep)
{
    CSchedulerEvent e;
    Wire(e, 0, 0, 0.1);
    e.Start();
    StepAt(50); // fires; next at 0.15
    EXPECT_DOUBLE_EQ(e.m_NextTime, 0.15);
    EXPECT_DOUBLE_EQ(e.m_LastTime, 0.05);
    // 0.14 is before the due time of 0.15, so nothing fires. The step at 0.16 is late, and the
    // next time becomes 0.16 + 0.1 = 0.26, not 0.25: delays add up.
    StepAt(140);
    StepAt(160);
    EXPECT_EQ(Ticks().size(), 2u);
    EXPECT_DOUBLE_EQ(e.m_NextTime, 0.26);
    e.Stop();
}

TEST_F(SchedulerTest, ReachingTheEndRunsEndNotTick)
{
    CSchedulerEvent e;
    Wire(e, 0);
    e.m_Duration = 0.01;
    e.Start();
    StepAt(20); // first firing is already past the end
    EXPECT_EQ(g_Log, (std::vector<std::string>{"A.start", "A.end"}));
    EXPECT_FALSE(e.IsQueued());
    EXPECT_DOUBLE_EQ(e.m_LastTime, 0.02);
}

TEST_F(SchedulerTest, TheLastTickIsClampedToTheEndTime)
{
    CSchedulerEvent e;
    Wire(e, 0, 0, 1.0);
    e.m_Duration = 0.3;
    e.Start();
    StepAt(100);
    // 0.1 plus the period of 1.0 would be 1.1, past the end, so the next time is cut to 0.3 and
    // the end is not run late.
    EXPECT_DOUBLE_EQ(e.m_NextTime, 0.3);
    StepAt(301);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"A.start", "A.tick", "A.end"}));
}

TEST_F(SchedulerTest, EndlessDurationSurvivesStartAndDelay)
{
    CSchedulerEvent e;
    e.Start(2.0);
    // The endless marker is not a time to add to: start and delay leave it alone, while the
    // bounded event below ends at 1 + 5 = 6 and, delayed by 2, at 8.
    EXPECT_EQ(e.m_EndTime, kSchedulerEndless);
    e.Delay(1.0);
    EXPECT_EQ(e.m_EndTime, kSchedulerEndless);
    EXPECT_DOUBLE_EQ(e.m_NextTime, 3.0);
    e.Stop();

    CSchedulerEvent bounded;
    bounded.m_Duration = 5.0;
    bounded.Start(1.0);
    bounded.Delay(2.0);
    EXPECT_DOUBLE_EQ(bounded.m_EndTime, 8.0);
    bounded.Stop();
}

TEST_F(SchedulerTest, ATickThatStopsItsEventEndsTheFiring)
{
    CSchedulerEvent e;
    Wire(e, 0);
    const CSchedulerFunctionHandler stopSelf(&StopSelf);
    e.OnTick = stopSelf;
    e.Start();
    StepAt(10);
    EXPECT_FALSE(e.IsQueued());
    EXPECT_DOUBLE_EQ(e.m_LastTime, 0.01); // from the start, not the tick
    StepAt(20);
    EXPECT_EQ(Ticks().size(), 1u);
}

TEST_F(SchedulerTest, RestartingAQueuedEventNeverMovesItForward)
{
    CSchedulerEvent first, second;
    first.Start(1.0);
    second.Start(2.0);
    second.Start(0.5); // earlier than `first`, but it keeps its place
    EXPECT_EQ(SchedulerEventList().front(), &first);
    EXPECT_EQ(SchedulerEventList().back(), &second);
    first.Stop();
    second.Stop();
}

TEST_F(SchedulerTest, ACopyOfAQueuedEventIsASecondEntry)
{
    CSchedulerEvent original;
    Wire(original, 0);
    original.Start(1.0);
    {
        // The copy takes over the due time and joins the list without a Start of its own.
        CSchedulerEvent copy(original);
        EXPECT_TRUE(copy.IsQueued());
        EXPECT_EQ(SchedulerEventList().size(), 2u);
        EXPECT_DOUBLE_EQ(copy.m_NextTime, 1.0);
        ASSERT_TRUE(copy.OnTick);
        EXPECT_NE(copy.OnTick.Get(), original.OnTick.Get()); // a clone, not a share

        // Assigning over a queued event replaces its entry instead of adding one.
        copy = original;
        EXPECT_EQ(SchedulerEventList().size(), 2u);
    }
    EXPECT_EQ(SchedulerEventList().size(), 1u); // destroying stops
    original.Stop();
}

TEST_F(SchedulerTest, HandlersMayStartOtherEventsDuringAStep)
{
    // Static so that the lambda below can use it without a capture, as a plain function pointer
    // needs.
    static CSchedulerEvent* s_Other;
    CSchedulerEvent other;
    Wire(other, 1);
    s_Other = &other;
    CSchedulerEvent e;
    Wire(e, 0);
    e.m_Duration = 0.001;
    const CSchedulerFunctionHandler end([](CSchedulerEvent* ev) {
        LogEnd(ev);
        s_Other->Start(-1.0); // due at once
    });
    e.OnEnd = end;
    e.Start();
    StepAt(10);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"A.start", "A.end", "B.start", "B.tick"}));
    other.Stop();
}

TEST_F(SchedulerTest, PausedEventsWaitWithoutSpinning)
{
    CSchedulerEvent e;
    Wire(e, 0);
    e.m_GroupMask = 0x2;
    e.m_Duration = 0.001;
    const u32 saved = SchedulerGroupMask;
    // The event's group 0x2 shares no bit with this mask, which pauses it.
    SchedulerGroupMask = 0x1;
    e.Start();
    StepAt(50); // the end time has passed while paused: the step still ends
    EXPECT_TRUE(g_Log.empty());
    // A paused event is moved on to the step time. Left at its old time, or cut to the end time of
    // 0.001, it would stay due and the step would never finish.
    EXPECT_DOUBLE_EQ(e.m_NextTime, 0.05);
    SchedulerGroupMask = saved;
    StepAt(60);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"A.start", "A.end"}));
}

TEST_F(SchedulerTest, RunSchedulerReturnsOnAnEmptyListAndRunsOnce)
{
    ResetSchedulerRunFlag();
    host.system.counter = 1234;
    // Returns because the list is empty, but still uses up the single run that
    // ResetSchedulerRunFlag allowed.
    RunScheduler();
    CSchedulerEvent e;
    Wire(e, 0);
    e.m_Duration = 0.0;
    e.Start();
    RunScheduler(); // a second call returns at once, leaving the event queued
    EXPECT_TRUE(e.IsQueued());
    EXPECT_TRUE(g_Log.empty());
    e.Stop();
}

TEST_F(SchedulerTest, RunSchedulerStepsUntilTheListEmpties)
{
    ResetSchedulerRunFlag();
    i64 now = 0;
    // RunScheduler steps in a loop, so time must move by itself: with a fixed counter the end time
    // would never come. The tick count below is a lower bound, which leaves room for more than one
    // counter read in a step.
    host.system.counterSource = [&now] { return now += 10; };
    CSchedulerEvent e;
    Wire(e, 0, 0, 0.0);
    e.m_Duration = 0.1;
    e.Start();
    RunScheduler();
    EXPECT_FALSE(e.IsQueued());
    EXPECT_EQ(g_Log.front(), "A.start");
    EXPECT_EQ(g_Log.back(), "A.end");
    EXPECT_GE(Ticks().size(), 5u);
}

TEST(HandlerHolder, AssignmentClonesAndSelfAssignmentKeeps)
{
    static int s_Calls = 0;
    CHandlerHolder<int> holder;
    EXPECT_FALSE(holder);
    holder.Invoke(1); // null holds nothing to call
    const CFunctionHandler<int> handler([](int v) { s_Calls += v; });
    holder = handler;
    ASSERT_TRUE(holder);
    EXPECT_NE(holder.Get(), &handler);
    CHandler<int>* held = holder.Get();
    // A fresh clone here would change the pointer, so an equal pointer shows that the held handler
    // was left in place.
    holder = holder;
    EXPECT_EQ(holder.Get(), held);
    holder.Invoke(3);
    EXPECT_EQ(s_Calls, 3);
    holder = static_cast<const CHandler<int>*>(nullptr);
    EXPECT_FALSE(holder);
}

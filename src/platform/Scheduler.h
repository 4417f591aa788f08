#pragma once
// The time-ordered event scheduler that is the program's main loop.
//
// A process-wide list holds the queued events sorted by next due time, then
// priority from high to low, then order of arrival. One step reads the clock
// and fires every due event; RunScheduler steps, without sleeping, until the
// list is empty. Times are seconds of scheduler time (clock time less the
// loop's start time, plus an offset).
#include "host/Types.h"
#include "platform/Handler.h"

#include <limits>
#include <list>

class CSchedulerEvent;
using CSchedulerHandler = CHandler<CSchedulerEvent*>;
using CSchedulerFunctionHandler = CFunctionHandler<CSchedulerEvent*>;

// The duration that means endless: the largest finite double.
constexpr double kSchedulerEndless = std::numeric_limits<double>::max();

class CSchedulerEvent
{
public:
    CSchedulerEvent() = default;
    CSchedulerEvent(const CSchedulerEvent& other);
    CSchedulerEvent& operator=(const CSchedulerEvent& other);
    ~CSchedulerEvent();

    void Start() { Start(0.0); }
    // Schedules the event at the current scheduler time plus `delay`.
    void Start(double delay);
    // Takes the event out of the list.
    void Stop();
    // Postpones the event by `delay` (the end time too, unless endless).
    void Delay(double delay);

    bool IsQueued() const { return m_Queued != 0; }
    bool IsStarted() const { return m_Started != 0; }

    double m_EndTime = kSchedulerEndless;
    double m_NextTime = 0.0;
    double m_LastTime = 0.0;
    double m_Duration = kSchedulerEndless;
    double m_Period = 0.0;

    CHandlerHolder<CSchedulerEvent*> OnStart;
    CHandlerHolder<CSchedulerEvent*> OnTick;
    CHandlerHolder<CSchedulerEvent*> OnEnd;

    u32 m_UserValue = 0;
    u32 m_GroupMask = 0xFFFFFFFFu;
    i32 m_Priority = 0;

private:
    friend void StepScheduler();
    friend void ReleaseSchedulerList();
    void Reschedule();

    std::list<CSchedulerEvent*>::iterator m_ListPos{};
    u8 m_Queued = 0;
    u8 m_Started = 0;
};

// Scheduler state.
extern double SchedulerTime;     // time of the current step; 0.0 before the first
extern u32 SchedulerGroupMask;   // events sharing no bit with it are paused

// The queued events, in firing order (not owned).
const std::list<CSchedulerEvent*>& SchedulerEventList();

void RunScheduler();
void StepScheduler();
// Sets the loop's start time and the time offset to 0.0.
void ResetSchedulerClock();
// Lets RunScheduler run again (the loop otherwise runs once per process).
void ResetSchedulerRunFlag();

// Counted static initialisation: every file that includes this header takes
// part, so the list exists before any static event is queued and outlives it.
void InitSchedulerList();
void ReleaseSchedulerList();

namespace
{
struct CSchedulerListInit
{
    CSchedulerListInit() { InitSchedulerList(); }
    ~CSchedulerListInit() { ReleaseSchedulerList(); }
    CSchedulerListInit(const CSchedulerListInit&) = delete;
    CSchedulerListInit& operator=(const CSchedulerListInit&) = delete;
};
[[maybe_unused]] CSchedulerListInit s_SchedulerListInit;
} // namespace

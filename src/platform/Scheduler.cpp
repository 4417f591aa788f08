#include "platform/Scheduler.h"

#include "platform/Clock.h"
#include "platform/StopSignals.h"

double SchedulerTime = 0.0;
u32 SchedulerGroupMask = 0xFFFFFFFFu;

namespace
{
// Plain pointer and counter: both are zero before any dynamic initialisation,
// whatever order the files' initialisers run in.
std::list<CSchedulerEvent*>* s_List = nullptr;
int s_ListCount = 0;
double s_StartTime = 0.0;
double s_TimeOffset = 0.0;
bool s_Running = false;

std::list<CSchedulerEvent*>& List()
{
    if (!s_List)
        s_List = new std::list<CSchedulerEvent*>;
    return *s_List;
}
} // namespace

void InitSchedulerList()
{
    if (s_ListCount++ == 0)
    {
        List();
        ResetSchedulerClock();
    }
}

void ReleaseSchedulerList()
{
    if (--s_ListCount == 0 && s_List)
    {
        // Events that outlive the list must not touch it on their way out.
        for (CSchedulerEvent* event : *s_List)
            event->m_Queued = 0;
        delete s_List;
        s_List = nullptr;
    }
}

const std::list<CSchedulerEvent*>& SchedulerEventList()
{
    return List();
}

void ResetSchedulerClock()
{
    s_StartTime = 0.0;
    s_TimeOffset = 0.0;
}

void ResetSchedulerRunFlag()
{
    s_Running = false;
}

CSchedulerEvent::CSchedulerEvent(const CSchedulerEvent& other)
{
    *this = other;
}

CSchedulerEvent& CSchedulerEvent::operator=(const CSchedulerEvent& other)
{
    if (this == &other)
        return *this;
    m_EndTime = other.m_EndTime;
    m_NextTime = other.m_NextTime;
    m_LastTime = other.m_LastTime;
    m_Duration = other.m_Duration;
    m_Period = other.m_Period;
    m_UserValue = other.m_UserValue;
    m_GroupMask = other.m_GroupMask;
    m_Priority = other.m_Priority;
    OnStart = other.OnStart;
    OnTick = other.OnTick;
    OnEnd = other.OnEnd;
    // The target's own entry, if it had one, goes: an event is never listed twice.
    Stop();
    m_Started = other.m_Started;
    if (other.m_Queued)
        Reschedule();
    return *this;
}

CSchedulerEvent::~CSchedulerEvent()
{
    Stop();
}

void CSchedulerEvent::Reschedule()
{
    std::list<CSchedulerEvent*>& list = List();
    std::list<CSchedulerEvent*>::iterator search;
    if (m_Queued)
    {
        auto behind = std::next(m_ListPos);
        if (behind != list.end() && m_NextTime < (*behind)->m_NextTime)
            return;
        search = behind;
    }
    else
        search = list.begin();

    // Pass over earlier events and equal-time events of greater or equal
    // priority: a re-inserted event never moves in front of its old place.
    while (search != list.end())
    {
        const CSchedulerEvent* other = *search;
        if (other->m_NextTime < m_NextTime ||
            (other->m_NextTime == m_NextTime && other->m_Priority >= m_Priority))
            ++search;
        else
            break;
    }

    if (m_Queued)
        list.splice(search, list, m_ListPos); // the node moves; m_ListPos stays valid
    else
        m_ListPos = list.insert(search, this);
    m_Queued = 1;
}

void CSchedulerEvent::Start(double delay)
{
    m_NextTime = SchedulerTime + delay;
    m_Started = 0;
    m_EndTime = m_Duration == kSchedulerEndless ? kSchedulerEndless : m_NextTime + m_Duration;
    Reschedule();
}

void CSchedulerEvent::Stop()
{
    if (!m_Queued)
        return;
    if (s_List)
        s_List->erase(m_ListPos);
    m_Queued = 0;
    m_Started = 0;
}

void CSchedulerEvent::Delay(double delay)
{
    m_NextTime += delay;
    if (m_Duration == kSchedulerEndless)
        m_EndTime = kSchedulerEndless;
    else
        m_EndTime += delay;
    if (m_Queued)
        Reschedule();
}

void StepScheduler()
{
    SchedulerTime = GetClockTime() - s_StartTime + s_TimeOffset;
    std::list<CSchedulerEvent*>& list = List();
    while (!list.empty())
    {
        CSchedulerEvent* event = list.front();
        if (!(SchedulerTime > event->m_NextTime))
            break;

        if ((event->m_GroupMask & SchedulerGroupMask) == 0)
        {
            // Paused: it waits at the current time. (Taking an end time that has
            // already passed as the next time would make the event due again at
            // once, and the step would never end.)
            event->m_NextTime = SchedulerTime;
            event->Reschedule();
            continue;
        }

        if (!event->m_Started)
        {
            event->m_Started = 1;
            event->OnStart.Invoke(event);
            event->m_LastTime = SchedulerTime;
        }

        if (SchedulerTime >= event->m_EndTime)
        {
            event->Stop();
            event->OnEnd.Invoke(event);
            event->m_LastTime = SchedulerTime;
            continue;
        }

        if (!event->m_Queued)
            continue;

        event->m_NextTime = SchedulerTime;
        event->OnTick.Invoke(event);

        if (!event->m_Queued)
            continue;

        event->m_LastTime = event->m_NextTime;
        double next = SchedulerTime + event->m_Period;
        event->m_NextTime = next < event->m_EndTime ? next : event->m_EndTime;
        event->Reschedule();
    }
}

void RunScheduler()
{
    if (s_Running)
        return;
    s_Running = true;
    s_StartTime = GetClockTime();
    while (!List().empty())
    {
        StepScheduler();
        NoteMainThreadStep();
    }
}

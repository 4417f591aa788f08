// The core's services that change what the engine shows: the screen
// transition.
#include "core/Core.h"

#include "core/Transition.h"

// ---------------------------------------------------------------- transitions

void CCore::StartTransition(i32 number)
{
    // A transition current before is not ended here: slot 29 disposes of the
    // object it made before.
    m_Transition = CreateTransition(number);
    if (m_Transition)
        m_Transition->Start();
}

void CCore::EndTransition()
{
    if (!m_Transition)
        return;
    CTransition* transition = m_Transition;
    transition->Finish();
    m_Transition = nullptr;
    ReleaseTransition(transition);
}

bool CCore::SetStateTransition(bool running)
{
    if (m_Transition)
        m_Transition->SetRunning(running);
    return true;
}

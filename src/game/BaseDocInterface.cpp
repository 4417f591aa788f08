#include "game/BaseDocInterface.h"

#include "core/Core.h"

namespace
{
void ShowCard(u32 card)
{
    if (CCore* core = CCore::PeekInstance())
        core->m_DataBase.SetCurCardByHandle(card);
}
} // namespace

void CBaseDocInterface::DisplayCard(u32 card, bool remember)
{
    if (remember)
    {
        if (!m_History.empty())
            m_History.resize(m_HistoryPosition + 1);
        m_History.push_back(card);
        m_HistoryPosition = m_History.size() - 1;
    }
    ShowCard(card);
}

void CBaseDocInterface::GetBack()
{
    if (m_History.empty() || m_HistoryPosition == 0)
        return;
    --m_HistoryPosition;
    ShowCard(m_History[m_HistoryPosition]);
}

void CBaseDocInterface::GoTo()
{
    if (m_HistoryPosition + 1 >= m_History.size())
        return;
    ++m_HistoryPosition;
    ShowCard(m_History[m_HistoryPosition]);
}

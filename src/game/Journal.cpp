#include "game/Journal.h"

std::vector<CJournalEntry> g_Journal;
i32 g_nJournalPage = 1;
i32 g_nJournalPageCount = 1;

bool IsInJournal(u32 id)
{
    for (const CJournalEntry& entry : g_Journal)
        if (entry.m_Id == id)
            return true;
    return false;
}

void ClearJournal()
{
    g_Journal.clear();
    g_nJournalPage = 1;
    g_nJournalPageCount = 1;
}

void CJournalInterface::JournalPrev()
{
    if (g_nJournalPage > 1)
        --g_nJournalPage;
}

void CJournalInterface::JournalNext()
{
    if (g_nJournalPage < g_nJournalPageCount)
        ++g_nJournalPage;
}

void CJournalInterface::JournalStart()
{
    g_nJournalPage = 1;
}

void CJournalInterface::JournalEnd()
{
    g_nJournalPage = g_nJournalPageCount;
}

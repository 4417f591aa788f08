#pragma once
// The journal: the player's notebook of news (texts and videos) that the
// game commands fill and empty and the save file keeps, with the page shown
// and the number of pages. The journal screen lays the entries out; its
// interface is declared here with the page operations the game commands
// reach.
#include "game/GameModule.h"

#include <string>
#include <vector>

struct CJournalEntry
{
    u32 m_Type = 0; // 0 text, 1 video; other types stay listed and show nothing
    u32 m_Id = 0;   // the text id (a video's caption); the entry's identity
    std::string m_Picture; // video entries: the picture's sprite file
    std::string m_Video;   // video entries: the video file
};

// In the order added; lives for the whole run.
extern std::vector<CJournalEntry> g_Journal;
// The page shown (from 1) and the pages found so far; both start at 1.
extern i32 g_nJournalPage;
extern i32 g_nJournalPageCount;

// True when an entry of that id is listed.
bool IsInJournal(u32 id);
// Empties the list; both page numbers become 1.
void ClearJournal();

class CJournalInterface : public CModuleInterface
{
public:
    using CModuleInterface::CModuleInterface;

    // The page operations: page - 1 when above 1, page + 1 when below the
    // page count, page 1, the last page. The pages' layout follows them once
    // the journal screen builds its widgets.
    virtual void JournalPrev();
    virtual void JournalNext();
    virtual void JournalStart();
    virtual void JournalEnd();
};

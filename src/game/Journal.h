#pragma once
// The journal: the player's notebook of news (texts and videos) that the
// game commands fill and empty and the save file keeps, with the page shown
// and the number of pages. The journal screen lays the entries out; its
// interface is declared here with the page operations the game commands
// reach.
#include "game/GameModule.h"
#include "ui/Widget.h"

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

class CJpegItem;
class CWidget;
class CWidgetContainer;

// The widget of a video entry: it keeps the entry's video file, so that a
// click plays it whatever the file's name holds.
class CJournalVideoWidget : public CWidget
{
public:
    CJournalVideoWidget(const char* name, float x, float y, float w, float h, int textId, std::string video);
    std::string m_Video;
};

// The journal screen: the two facing pages of a book, with the buttons that
// turn them and the one that closes the screen. The entries are laid out
// in list order, two columns per page; the page shown and the page count
// are the file-level numbers above.
class CJournalInterface : public CSelfInitInterface
{
public:
    using CSelfInitInterface::CSelfInitInterface;
    ~CJournalInterface() override;

    // The panorama locked (until Destroy); the base; the pages built on the
    // last page; "Dummy" and "Exit" in Root; the script initialised.
    bool Create(const char* scriptFile) override;
    // The background, the base, the mouse centred, the panorama unlocked.
    void Destroy() override;
    // The base, then the current decor's and scene's sounds, so that their
    // ambiances go on while the journal is open.
    void Update(u32 timeMs) override;
    void Draw() override;
    void PreRefresh() override;
    void Refresh() override;
    // A left click on a video entry plays its video, on a page button sends
    // its game command; a left release on "Exit" closes the screen.
    void OnWidgetEvent(CWidget* widget, int code, std::intptr_t param) override;

    // The page operations: page - 1 when above 1, page + 1 when below the
    // page count, page 1, the last page; each then lays the page out again.
    virtual void JournalPrev();
    virtual void JournalNext();
    virtual void JournalStart();
    virtual void JournalEnd();

    // The background, the page buttons, the two columns; every page laid out
    // to count them, then the last one shown.
    void BuildJournal();
    // A new background item "JpgJournal", visible.
    void CreateBackground();
    // Lays out whole pages in list order, two columns each, until the page
    // to show is full or the list ends: the columns then hold that page. An
    // entry taller than an empty column is placed alone in it, cut. Only an
    // overflow adds a page to the count.
    void LayoutJournalPages();
    // "Start" and "Previous" react off the first page, "Next" and "End"
    // before the last.
    void UpdateJournalButtons();

    static constexpr float kSpacing = 0.0260417f; // 20 of 768 design pixels

    CWidgetContainer* m_pPages = nullptr;
    CWidgetContainer* m_pColumns[2] = {};
    CWidgetContainer* m_pDummy = nullptr;
    CJpegItem* m_pBackground = nullptr; // owned, drawn first
    CWidget* m_pStart = nullptr;
    CWidget* m_pPrev = nullptr;
    CWidget* m_pNext = nullptr;
    CWidget* m_pEnd = nullptr;
    CWidget* m_pExit = nullptr;

private:
    // The widget of entry n (null for a type that shows nothing).
    static CWidget* MakeEntryWidget(std::size_t n);
    void ClearColumns();
    void AfterPageChange();
    void DeleteBackground();

    bool m_WarpLocked = false;
};

// The journal module: its interface is the journal interface.
class CJournal : public CGameModule
{
public:
    using CGameModule::CGameModule;

protected:
    CInterface* NewInterface(int width, int height) override;
};

/*
 * Holds the journal's list and page numbers and runs the screen that shows them as an open book of
 * two columns. Pages are not stored: each layout starts again from the first entry and fills
 * column after column until the wanted page is reached, raising the page count as it meets new
 * pages. Create locks the panorama, builds the widgets and opens on the last page, and Destroy
 * undoes this. A click on a page button goes out as a game command; the page operations change
 * g_nJournalPage and pass through AfterPageChange, which lays out the new page.
 */
#include "game/Journal.h"

#include "core/Core.h"
#include "core/Level.h"
#include "core/Scene.h"
#include "panorama/WarpItem.h"
#include "platform/Trace.h"
#include "script/api/ScriptFunction.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"

#include <cstdio>
#include <new>
#include <strings.h>

std::vector<CJournalEntry> g_Journal;
i32 g_nJournalPage = 1;
i32 g_nJournalPageCount = 1;

// Compares the id alone, so a text and a video with the same id count as one entry.
bool IsInJournal(u32 id)
{
    for (const CJournalEntry& entry : g_Journal)
        if (entry.m_Id == id)
            return true;
    return false;
}

void ClearJournal()
{
    // The page numbers go back with the list, so that neither points past it. An open screen keeps
    // its widgets until the next layout.
    g_Journal.clear();
    g_nJournalPage = 1;
    g_nJournalPageCount = 1;
}

CJournalVideoWidget::CJournalVideoWidget(const char* name, float x, float y, float w, float h, int textId,
                                         std::string video)
    : CWidget(name, x, y, w, h, 0, textId, true, false), m_Video(std::move(video))
{
}

CInterface* CJournal::NewInterface(int width, int height)
{
    return new (std::nothrow) CJournalInterface(width, height);
}

namespace
{
constexpr i32 kLayoutStacked = 8; // vertical stacking with spacing

struct CPageButton
{
    const char* widget;
    int textId;
    // Fractions of the screen: for "Start", 0.0410156 of 1024 is 42 pixels and 0.859375 of 768 is
    // 660.
    float x, y, w, h;
    const char* item;
    const char* sprite;
    const char* command;
};
// BuildJournal pairs these rows by index with its array of member pointers, so both must keep the
// order Start, Previous, Next, End.
const CPageButton kPageButtons[4] = {
    {"Start", 208, 0.0410156f, 0.859375f, 0.0917969f, 0.1041667f, "BStart", "Spr\\i_obj_to_start.SPR", "JournalStart"},
    {"Previous", 207, 0.4609375f, 0.0742188f, 0.0849609f, 0.0572917f, "BPrev", "Spr\\i_obj_precedent.SPR",
     "JournalPrev"},
    {"Next", 206, 0.4541016f, 0.7682292f, 0.0859375f, 0.0651042f, "BNext", "Spr\\i_obj_suivant.SPR", "JournalNext"},
    {"End", 209, 0.1650391f, 0.8606771f, 0.0927734f, 0.1067708f, "BEnd", "Spr\\i_obj_to_end.SPR", "JournalEnd"},
};
} // namespace

CJournalInterface::~CJournalInterface()
{
    CJournalInterface::Destroy();
}

bool CJournalInterface::Create(const char* scriptFile)
{
    // The flag keeps the lock to one per Create and Destroy pair. If the base then fails, the lock
    // stays until Destroy, which the destructor also runs.
    if (!m_WarpLocked)
    {
        CWarpItem::LockWarp();
        m_WarpLocked = true;
    }
    if (!CSelfInitInterface::Create(scriptFile))
        return false;
    BuildJournal();
    m_pDummy = new CWidgetContainer("Dummy", 0.0f, 0.0f, 1.0f, 0.234375f, 11, CWidget::kNoText, true, false);
    m_pDummy->SetEnable(false);
    m_Root->AddWidget(m_pDummy, false);

    auto* exit = new CButtonItem();
    exit->Create("Exit", "Spr\\I_obj_quitter.SPR", nullptr, 0, 0.0f, 0.0f, 0.0f, 800, 600, 0.0f, 4);
    exit->SetScript(m_ScriptHandle);
    exit->SetNotify(true, reinterpret_cast<std::uintptr_t>(this));
    m_pExit = new CWidget("Exit", 0.78125f, 0.8619792f, 0.1787109f, 0.1080729f, 0, 189, true, false);
    m_pExit->SetItem(exit);
    m_Root->AddWidget(m_pExit, false);
    // Run last, so that the script's initialisation finds the pages, "Dummy" and "Exit" in place;
    // -1 stands for no script.
    if (m_ScriptHandle != -1 && m_ScriptManager)
        m_ScriptManager->InitializeScript(m_ScriptHandle);
    return true;
}

void CJournalInterface::DeleteBackground()
{
    if (m_pBackground)
    {
        m_pBackground->Destroy();
        delete m_pBackground;
        m_pBackground = nullptr;
    }
}

void CJournalInterface::Destroy()
{
    DeleteBackground();
    // Read before the base takes the widgets down: the mouse is centred only if the screen had
    // been built.
    const bool built = m_Root != nullptr;
    CSelfInitInterface::Destroy();
    m_pPages = m_pColumns[0] = m_pColumns[1] = m_pDummy = nullptr;
    m_pStart = m_pPrev = m_pNext = m_pEnd = m_pExit = nullptr;
    if (built)
        CScriptFunction::CenterMouse();
    if (m_WarpLocked)
    {
        CWarpItem::UnlockWarp();
        m_WarpLocked = false;
    }
}

void CJournalInterface::Update(u32 timeMs)
{
    CSelfInitInterface::Update(timeMs);
    CCore* core = CCore::GetInstance();
    UpdateAmbianceSounds(core);
}

void CJournalInterface::Draw()
{
    if (m_pBackground)
        m_pBackground->OnPaint();
    CSelfInitInterface::Draw();
}

void CJournalInterface::PreRefresh()
{
    CSelfInitInterface::PreRefresh();
    // The picture is given up here and made again in Refresh; a Draw in between finds null and
    // skips it.
    DeleteBackground();
}

void CJournalInterface::Refresh()
{
    CSelfInitInterface::Refresh();
    CreateBackground();
}

void CJournalInterface::CreateBackground()
{
    DeleteBackground();
    m_pBackground = new CJpegItem();
    m_pBackground->Create("JpgJournal", "Jpg\\I_obj_background.jpg", &CCore::GetInstance()->m_Window, 0.0f, 0.0f);
    m_pBackground->SetVisible(true);
}

void CJournalInterface::BuildJournal()
{
    m_pPages = new CWidgetContainer("", 0.0f, 0.0f, 1.0f, 1.0f, 0, CWidget::kNoText, true, false);
    m_pPages->SetEnable(false);
    CreateBackground();
    CWidget** buttons[4] = {&m_pStart, &m_pPrev, &m_pNext, &m_pEnd};
    for (int i = 0; i < 4; ++i)
    {
        const CPageButton& b = kPageButtons[i];
        auto* item = new CButtonItem2();
        item->Create(b.item, 0.0f, 0.0f, b.sprite, nullptr, 0, 0.0f, 4, 0, 0.0f, 0, 0, 0);
        auto* widget = new CWidget(b.widget, b.x, b.y, b.w, b.h, 0, b.textId, true, false);
        widget->SetItem(item);
        widget->SetEnable(true);
        m_Root->AddWidget(widget, false);
        *buttons[i] = widget;
    }
    m_pColumns[0] =
        new CWidgetContainer("texts1", 0.0820312f, 0.1220703f, 0.3417969f, 0.6575521f, 0, CWidget::kNoText, true, false);
    m_pColumns[1] =
        new CWidgetContainer("texts2", 0.578125f, 0.1464844f, 0.3613281f, 0.6575521f, 0, CWidget::kNoText, true, false);
    // A page number beyond the expected end makes the layout run through the whole list, so the
    // count is found and the columns are left holding the last page. The number is then brought
    // down to that count, without a second layout.
    g_nJournalPage = 1000;
    LayoutJournalPages();
    g_nJournalPage = g_nJournalPageCount;
    UpdateJournalButtons();
    m_pPages->AddWidget(m_pColumns[0], false);
    m_pPages->AddWidget(m_pColumns[1], false);
    m_Root->AddWidget(m_pPages, false);
}

CWidget* CJournalInterface::MakeEntryWidget(std::size_t n)
{
    // n must be below the list's size. The widget returned has no parent yet: the layout adds it
    // to a column, and deletes it again if it does not fit.
    const CJournalEntry& entry = g_Journal[n];
    CCore* core = CCore::GetInstance();
    // snprintf cuts a longer name to this size, so the video to play is read from the widget's
    // m_Video and not from its name.
    char name[64 + 260];
    const int index = static_cast<int>(n);
    if (entry.m_Type == 0)
    {
        // An entry whose text the table lacks shows nothing and takes no
        // place; it stays in the list (the save keeps it).
        const char* said = core->m_TextTable.GetText(entry.m_Id);
        if (!said || !*said)
            return nullptr;
        const u32 white = 0xffffffff;
        auto* text = new CTxtItem();
        std::snprintf(name, sizeof name, "JournalTxt%d", index);
        text->Create(name, said, 11, &white, 0.0f, 0.0f, 4, 0, 0.34375f, -1.0f);
        text->m_Shadow = 1;
        text->m_ShadowColor = 0xff000000;
        std::snprintf(name, sizeof name, "JournalWTxt%d", index);
        auto* widget = new CWidget(name, 0.0f, 0.0f, -1.0f, -1.0f, 0, CWidget::kNoText, true, false);
        widget->SetItem(text);
        widget->SetEnable(false);
        return widget;
    }
    if (entry.m_Type == 1)
    {
        auto* picture = new CSprItem();
        std::snprintf(name, sizeof name, "JournalVid(%d %s)", index, entry.m_Video.c_str());
        picture->Create(name, entry.m_Picture.c_str(), 0, 0.0f, 0.0f, 800, 600, 0, 0);
        // OnWidgetEvent recognises a video entry by the first 11 characters, "JournalWVid".
        std::snprintf(name, sizeof name, "JournalWVid( %d %s )", index, entry.m_Video.c_str());
        auto* widget =
            new CJournalVideoWidget(name, 0.2775f, 0.0f, 0.4375f, -1.0f, static_cast<int>(entry.m_Id), entry.m_Video);
        widget->SetItem(picture);
        return widget;
    }
    return nullptr;
}

void CJournalInterface::ClearColumns()
{
    for (CWidgetContainer* column : m_pColumns)
    {
        // Done while the children still exist, so that the interface holds none of them once they
        // are deleted.
        ForgetWidgets(column);
        while (!column->m_Children.empty())
        {
            CWidget* child = column->m_Children.front();
            column->RemoveWidget(child);
            delete child;
        }
    }
}

void CJournalInterface::LayoutJournalPages()
{
    // Say each column takes two of the entries A to E. For page 1, C overflows the first column
    // and goes to the second with D; E overflows that one and the loop stops, showing A to D. For
    // page 2 the same run continues: p becomes 1, the count at least 2, the columns are emptied
    // and E starts the new page.
    if (!m_pColumns[0] || !m_pColumns[1])
        return;
    m_pColumns[0]->m_Spacing = m_pColumns[1]->m_Spacing = kSpacing;
    ClearColumns();
    // p counts the pages finished before the one being laid out.
    i32 p = 0;
    int c = 0;
    std::size_t n = 0;
    while (n < g_Journal.size())
    {
        CWidgetContainer* column = m_pColumns[c];
        CWidget* widget = MakeEntryWidget(n);
        if (!widget)
        {
            ++n;
            continue;
        }
        column->AddWidget(widget, false);
        if (column->CanLayout(kLayoutStacked))
        {
            ++n;
            continue;
        }
        // An entry that does not fit even alone has to be passed here, or it would be tried again
        // for ever.
        if (column->m_Children.size() == 1)
            ++n; // taller than an empty column: placed alone, drawn cut
        else
        {
            // n stays, so the same entry gets a new widget in the next column or page.
            column->RemoveWidget(widget);
            delete widget;
        }
        if (c == 0)
        {
            c = 1;
            continue;
        }
        // The page is full.
        if (p + 1 >= g_nJournalPage || n >= g_Journal.size())
            break;
        // Reached only with entries left, so an oversized entry at the end of the list opens no
        // empty page after it.
        ++p;
        if (p >= g_nJournalPageCount)
            g_nJournalPageCount = p + 1;
        ClearColumns();
        c = 0;
    }
    m_pColumns[0]->SetLayout(kLayoutStacked);
    m_pColumns[1]->SetLayout(kLayoutStacked);
}

void CJournalInterface::UpdateJournalButtons()
{
    // The item is switched, not the widget, since OnWidgetEvent reads the item's m_Enabled. With a
    // single page all four buttons are off.
    auto enable = [](CWidget* widget, bool on) {
        if (widget && widget->GetItem())
            widget->GetItem()->SetEnable(on);
    };
    enable(m_pStart, g_nJournalPage != 1);
    enable(m_pPrev, g_nJournalPage > 1);
    enable(m_pNext, g_nJournalPage < g_nJournalPageCount);
    enable(m_pEnd, g_nJournalPage < g_nJournalPageCount);
}

void CJournalInterface::AfterPageChange()
{
    // Without a built screen the new page number is kept and there is nothing to lay out.
    if (!m_Root)
        return;
    CreateBackground();
    LayoutJournalPages();
    UpdateJournalButtons();
}

void CJournalInterface::JournalPrev()
{
    if (g_nJournalPage > 1)
        --g_nJournalPage;
    AfterPageChange();
}

void CJournalInterface::JournalNext()
{
    if (g_nJournalPage < g_nJournalPageCount)
        ++g_nJournalPage;
    AfterPageChange();
}

void CJournalInterface::JournalStart()
{
    g_nJournalPage = 1;
    AfterPageChange();
}

void CJournalInterface::JournalEnd()
{
    g_nJournalPage = g_nJournalPageCount;
    AfterPageChange();
}

void CJournalInterface::OnWidgetEvent(CWidget* widget, int code, std::intptr_t param)
{
    if (!widget || param != 1)
        return;
    CCore* core = CCore::GetInstance();
    const std::string& name = widget->GetName();
    if (code == 3)
    {
        if (strncasecmp(name.c_str(), "JournalWVid", 11) == 0)
        {
            if (auto* video = dynamic_cast<CJournalVideoWidget*>(widget))
                core->StartVideo(video->m_Video.c_str(), -1, -1, 640, 480, "");
            return;
        }
        for (const CPageButton& b : kPageButtons)
        {
            // A disabled button does not react.
            if (name == b.widget && widget->GetItem() && widget->GetItem()->m_Enabled)
            {
                CScriptFunction::SendCommand(b.command, "");
                return;
            }
        }
    }
    else if (code == 4 && name == "Exit")
        CScriptFunction::StopPuzzle();
}

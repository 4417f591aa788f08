/*
 * Shows two opening videos and then a list of five names to click. The module's Update counts the
 * videos down, and the interface reads that count through m_Module and draws nothing until it is
 * negative. The names are texts that the interface owns and paints itself, while bare widgets laid
 * over the same rows catch the mouse. This leaves each widget's item free for one focus sprite,
 * which is lent to the widget under the mouse and must be taken back before it is deleted. A click
 * only posts a message to the interface's own script.
 */
#include "game/ProfilesScreen.h"

#include "core/Core.h"
#include "script/ScriptManager.h"
#include "ui/JpegItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <new>

namespace
{
// The script receives these names with "Profile". Entry i here, entry i of the text names and row
// i on the screen belong to the same player.
const char* const kPlayerWidgetNames[CProfilesInterface::kPlayers] = {"Profile1", "Profile2", "Profile3",
                                                                      "Profile4", "Profile5"};
const char* const kPlayerTextNames[CProfilesInterface::kPlayers] = {"Player1", "Player2", "Player3", "Player4",
                                                                    "Player5"};
constexpr u32 kFirstPlayerText = 4; // texts 4 to 8 of the table
constexpr u32 kFont = 2;
constexpr u32 kTextColour = 0xFF000000;
constexpr u32 kShadowColour = 0xFF808080;
// The names' column, in screen fractions; row i is kTop + kStep x i.
constexpr float kLeft = 0.31125f;
constexpr float kTop = 0.358333f;
constexpr float kStep = 0.1f;
constexpr float kWidth = 0.34625f;
constexpr float kHeight = 0.083f;

float RowY(int i)
{
    // Row 0 is at 0.358333 and row 4 at 0.758333. The step of 0.1 exceeds the row height of 0.083,
    // so neighbouring click areas do not overlap.
    return kTop + kStep * static_cast<float>(i);
}
} // namespace

// ---------------------------------------------------------------- the module

CProfiles::CProfiles(const char* name, const char* moduleScript, const char* interfaceScript)
    : CGameModule(name, moduleScript, interfaceScript)
{
}

CProfiles::~CProfiles()
{
    CGameModule::Destroy();
}

CInterface* CProfiles::NewInterface(int width, int height)
{
    return new (std::nothrow) CProfilesInterface(width, height, this);
}

bool CProfiles::Start()
{
    // The interface runs its script's Initialize itself (its result is not
    // looked at); the module's own Initialize is not run.
    if (!OpenInterface())
        return false;
    CCore* core = CCore::GetInstance();
    core->SetInterface(m_OwnInterface);
    // Update shows the cursor again when the countdown ends, and the interface's Destroy does so
    // when the screen closes earlier.
    core->ShowCursor(false);
    return true;
}

void CProfiles::Update(u32 timeMs)
{
    (void)timeMs;
    // From 2, the first update starts one video, the second the other, and the third starts none
    // but takes the count to -1 and shows the cursor. Later updates stop here, so the cursor is
    // shown only once.
    if (m_VideoCountdown < 0)
        return;
    CCore* core = CCore::GetInstance();
    if (m_VideoCountdown == 2)
        core->StartVideo("vid\\vum.hnm", -1, -1, 640, 480, "");
    else if (m_VideoCountdown == 1)
        core->StartVideo("vid\\talvor.hnm", -1, -1, 640, 480, "");
    --m_VideoCountdown;
    if (m_VideoCountdown < 0)
        core->ShowCursor(true);
}

void CProfiles::Draw()
{
    // While the countdown runs the interface draws nothing, so this black is all that the screen
    // itself paints.
    if (CCore* core = CCore::PeekInstance())
        core->m_Window.Clear(CColor(0xFF000000), false);
}

void CProfiles::PreRefresh()
{
    // The covered interface is hidden by the black screen, but it still gets both refresh calls.
    if (m_PreviousInterface)
        m_PreviousInterface->PreRefresh();
}

void CProfiles::Refresh()
{
    if (m_PreviousInterface)
        m_PreviousInterface->Refresh();
}

// ---------------------------------------------------------------- the interface

CProfilesInterface::CProfilesInterface(int width, int height, const CProfiles* module)
    : CInterface(width, height), m_Module(module)
{
}

CProfilesInterface::~CProfilesInterface()
{
    CProfilesInterface::Destroy();
}

void CProfilesInterface::CreateFocusSprite()
{
    // The object is kept when Refresh comes through here again: a widget may be holding this
    // pointer, and a new sprite would leave it with the old one.
    if (!m_FocusSprite)
        m_FocusSprite = new CSprItem();
    m_FocusSprite->Create("UsersFocus", "spr\\I_focus_on_demarrage.SPR", -1, 0.0f, 0.0f, 800, 600, 1, 0);
    m_FocusSprite->m_Loop = 0;
}

void CProfilesInterface::CreatePlayerTexts()
{
    CCore* core = CCore::GetInstance();
    for (int i = 0; i < kPlayers; ++i)
    {
        // As with the focus sprite, a refresh fills the existing object again. Row 0 takes text 4
        // and row 4 takes text 8.
        if (!m_PlayerTexts[i])
            m_PlayerTexts[i] = new CTxtItem();
        CTxtItem* text = m_PlayerTexts[i];
        text->Create(kPlayerTextNames[i], core->m_TextTable.GetText(kFirstPlayerText + static_cast<u32>(i)), kFont,
                     &kTextColour, kLeft, RowY(i), 2, 2, kWidth, kHeight);
        text->m_Shadow = 1;
        text->m_ShadowColor = kShadowColour;
    }
}

void CProfilesInterface::DeletePlayerTexts()
{
    for (CTxtItem*& text : m_PlayerTexts)
    {
        delete text;
        text = nullptr;
    }
}

bool CProfilesInterface::Create(const char* scriptFile)
{
    if (!CInterface::Create(scriptFile))
        return false;
    CCore* core = CCore::GetInstance();
    auto* background = new CJpegItem();
    background->Create("FondUsers", "Jpg\\Profiles_Jv3.jpg", &core->m_Window, 0.0f, 0.0f);
    m_Root->SetItem(background);
    CreateFocusSprite();
    CreatePlayerTexts();
    for (int i = 0; i < kPlayers; ++i)
    {
        // The widgets start without an item or a text of their own: they are click areas of the
        // same place and size as the painted names.
        m_PlayerWidgets[i] =
            new CWidget(kPlayerWidgetNames[i], kLeft, RowY(i), kWidth, kHeight, 0, CWidget::kNoText, true, false);
        m_Root->AddWidget(m_PlayerWidgets[i], false);
    }
    // The script runs last, so that its Initialize finds the widgets, the texts and the focus
    // sprite in place.
    if (m_ScriptHandle == -1 || !m_ScriptManager)
        return true;
    return m_ScriptManager->InitializeScript(m_ScriptHandle);
}

void CProfilesInterface::Destroy()
{
    // Closed while its videos were due (a script's StopPuzzle): the cursor
    // that the module hid for them comes back, for the screen beneath.
    if (m_Root && m_Module && m_Module->m_VideoCountdown >= 0)
        if (CCore* core = CCore::PeekInstance())
            core->ShowCursor(true);
    DeletePlayerTexts();
    if (m_FocusSprite)
    {
        // The widget under the mouse only borrows it.
        for (CWidget* widget : m_PlayerWidgets)
            if (widget && widget->GetItem() == m_FocusSprite)
                widget->SetItem(nullptr);
        // By now no player widget refers to the sprite, so the base can take the widgets down
        // without meeting a deleted item.
        delete m_FocusSprite;
        m_FocusSprite = nullptr;
    }
    for (CWidget*& widget : m_PlayerWidgets)
        widget = nullptr; // Root owns them
    CInterface::Destroy();
}

void CProfilesInterface::Update(u32 timeMs)
{
    CInterface::Update(timeMs);
    CCore* core = CCore::GetInstance();
    if (m_ScriptManager && m_ScriptHandle != -1)
        m_ScriptManager->ScriptUpdate(m_ScriptHandle, timeMs);
    // Set after the script's update, so that this cursor wins over one the script may have chosen
    // in the same frame.
    core->m_ForcedCursorIndex = 14;
    core->m_ForcedCursor = 1;
}

void CProfilesInterface::Draw()
{
    if (m_Module && m_Module->m_VideoCountdown >= 0)
        return;
    CInterface::Draw();
    // Painted after the base, which draws the widgets and the focus sprite with them, so the name
    // stays on top of the highlight.
    for (CTxtItem* text : m_PlayerTexts)
        if (text)
            text->OnPaint();
}

void CProfilesInterface::PreRefresh()
{
    CInterface::PreRefresh();
    if (m_FocusSprite)
        m_FocusSprite->PreRefresh();
    // The texts hang on no widget, so each call that concerns them has to be passed on by hand.
    for (CTxtItem* text : m_PlayerTexts)
        if (text)
            text->PreRefresh();
}

void CProfilesInterface::Refresh()
{
    CInterface::Refresh();
    // The names keep their first texts and places: made again as Create
    // made them, under their click areas.
    if (m_FocusSprite)
        CreateFocusSprite();
    CreatePlayerTexts();
}

int CProfilesInterface::PlayerIndex(const CWidget* widget) const
{
    // The test on widget matters once Destroy has set the array to null: a null widget would
    // otherwise match row 0.
    for (int i = 0; i < kPlayers; ++i)
        if (widget && m_PlayerWidgets[i] == widget)
            return i;
    return -1;
}

void CProfilesInterface::OnWidgetEvent(CWidget* widget, int code, std::intptr_t param)
{
    (void)param;
    const int player = PlayerIndex(widget);
    if (player < 0 || !m_FocusSprite)
        return;
    switch (code)
    {
    case 1:
        widget->SetItem(m_FocusSprite);
        break;
    case 2:
        // Only the lent sprite is taken off; another item on the widget stays.
        if (widget->GetItem() == m_FocusSprite)
            widget->SetItem(nullptr);
        break;
    case 3:
        // The clicked look is frame 1, which exists only in a sprite of two frames or more.
        if (m_FocusSprite->m_FrameCount > 1)
            m_FocusSprite->m_CurrentFrame = 1;
        // A click on the second row posts "Profile2". Nothing is selected or closed here.
        if (CCore* core = CCore::PeekInstance())
            core->m_ScriptManager.PostActionNotify(m_ScriptHandle, widget->GetName().c_str(), "Profile", 0, 0);
        break;
    default:
        break;
    }
}

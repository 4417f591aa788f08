/*
 * Plays a slide show whose cards consist of a background picture and one text widget. The script
 * adds cards through ExecuteCommand, and they must come after Create, which empties the list once
 * the script is initialised. Update starts the music and the first card, then counts down the time
 * left and moves on, while OnFrameEnd reads whether a fade is running, which holds the countdown.
 * Leaving takes a press and then a release. Destroy gives back the cursor and the game's volumes.
 */
#include "game/Credits.h"

#include "core/Core.h"
#include "host/FileSystem.h"
#include "host/Paths.h"
#include "media/sound/SoundVolumes.h"
#include "platform/Input.h"
#include "platform/KeyTables.h"
#include "platform/Trace.h"
#include "script/api/ScriptFunction.h"
#include "ui/JpegItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace
{
constexpr u32 kKeyCodeEscape = 1;
constexpr u32 kKeyCodeSpace = 57;
constexpr std::size_t kMaxWord = 259;

bool KeyIsDown(u32 code)
{
    // Without the key table no key counts as down. The mask keeps the index between 0 and 255.
    return KeyCodeToNative && KeyState[KeyCodeToNative[code] & 0xFF] != 0;
}

bool LeaveKeyDown(const CCore* core)
{
    return KeyIsDown(kKeyCodeEscape) || KeyIsDown(kKeyCodeSpace) || core->m_MouseButtons[0] != 0;
}
} // namespace

CInterface* CCredits::NewInterface(int width, int height)
{
    return new (std::nothrow) CCreditsInterface(width, height);
}

CCreditsInterface::~CCreditsInterface()
{
    CCreditsInterface::Destroy();
}

bool CCreditsInterface::Create(const char* scriptFile)
{
    if (!CSelfInitInterface::Create(scriptFile))
        return false;
    CCore* core = CCore::GetInstance();
    if (m_ScriptHandle != -1 && m_ScriptManager)
        m_ScriptManager->InitializeScript(m_ScriptHandle);
    core->ShowCursor(false);
    m_MusicStarted = false;
    m_Transition = true;
    m_QuitArmed = false;
    m_Remaining = kDefaultDuration;
    m_Cards.clear();
    m_Index = 0;
    u32 type = 0;
    CScriptValue displayScore{};
    // Card 0 counts only when the global exists, is of type 1 and equals 1. Otherwise the show
    // starts at index 1, where the loop also restarts.
    if (!core->m_ScriptManager.GetValueWithName("bDisplayScore", &type, &displayScore) || type != 1 ||
        displayScore.number != 1.0f)
        m_Index = 1;
    // The credits' music is heard alone: the theme of a game behind them
    // (an ambient stream) would play on under it.
    float inGame = 0.0f;
    // The flag keeps a second Create from saving the zeros set below as the volumes to give back.
    if (!m_GameSoundsHeld && CScriptFunction::GetGlobalNumber("bInGame", &inGame) && inGame > 0.0f)
    {
        // A negative volume is taken as full: -1 is held as 100, while 0 stays 0.
        const auto held = [](float volume) { return volume < 0.0f ? 100.0f : volume; };
        m_HeldAmbient = held(CScriptFunction::GetVolumeAmbient());
        m_HeldSfx3d = held(CScriptFunction::GetVolumeSfx3d());
        CScriptFunction::SetVolumeAmbient(0);
        CScriptFunction::SetVolumeSfx3d(0);
        // Read after the two calls above, so that Destroy does not take the credits' own silencing
        // for a script's change.
        m_HeldAmbientChanges = GetFactorChanges(kSoundCategoryAmbient);
        m_HeldSfx3dChanges = GetFactorChanges(kSoundCategorySfx3d);
        m_GameSoundsHeld = true;
    }
    return true;
}

void CCreditsInterface::DeleteCard()
{
    if (m_Root && m_TextWidget)
    {
        // The widget is detached before the delete, or Root would keep a pointer to freed memory.
        ForgetWidgets(m_TextWidget);
        m_Root->RemoveWidget(m_TextWidget);
    }
    delete m_TextWidget; // with its text item
    m_TextWidget = nullptr;
    m_Text = nullptr;
    if (m_Root && m_Root->GetItem() == m_Background)
        m_Root->SetItem(nullptr);
    delete m_Background;
    m_Background = nullptr;
}

void CCreditsInterface::Destroy()
{
    if (m_Root)
    {
        if (CCore* core = CCore::PeekInstance())
        {
            core->StartTransition(kFade);
            core->ShowCursor(true);
        }
    }
    if (m_GameSoundsHeld)
    {
        // Only what the credits silenced comes back: a volume that a script
        // set while they showed (whatever its value) is the script's.
        if (GetFactorChanges(kSoundCategoryAmbient) == m_HeldAmbientChanges)
            CScriptFunction::SetVolumeAmbient(static_cast<i32>(std::lround(m_HeldAmbient)));
        if (GetFactorChanges(kSoundCategorySfx3d) == m_HeldSfx3dChanges)
            CScriptFunction::SetVolumeSfx3d(static_cast<i32>(std::lround(m_HeldSfx3d)));
        m_GameSoundsHeld = false;
    }
    DeleteCard();
    CSelfInitInterface::Destroy();
}

void CCreditsInterface::ShowCard(const CCreditCard& card)
{
    CCore* core = CCore::GetInstance();
    if (m_Root && m_Root->GetItem() == m_Background)
        m_Root->SetItem(nullptr);
    delete m_Background;
    m_Background = new CJpegItem();
    m_Background->Create("FondUsers", card.m_Picture.c_str(), &core->m_Window, 0.0f, 0.0f);
    m_Background->SetVisible(true);
    if (m_Root)
        m_Root->SetItem(m_Background);

    if (m_Root && m_TextWidget)
    {
        ForgetWidgets(m_TextWidget);
        m_Root->RemoveWidget(m_TextWidget);
    }
    delete m_TextWidget;
    m_TextWidget = nullptr;
    m_Text = nullptr;

    // Both blocks leave 0.03 at their outer edge: the left one spans 0.03 to 0.47, the right one
    // 0.53 to 0.97.
    const float x = card.m_Side == 1 ? 0.53f : 0.03f;
    const float y = 0.039f, w = 0.44f, h = 0.922f;
    const u32 colour = 0xFF000000;
    auto* text = new CTxtItem();
    text->Create("TxtCredits", core->m_TextTable.GetText(static_cast<u32>(card.m_Text)), 10, &colour, x, y, 2, 2,
                 w, h);
    text->m_Shadow = 1;
    text->m_ShadowColor = 0xFF404040;
    m_Text = text;
    // The widget takes the text item over, so DeleteCard deletes the widget alone and just nulls
    // m_Text.
    m_TextWidget = new CWidget("wTxtCredits", x, y, w, h, 0, CWidget::kNoText, true, false);
    m_TextWidget->SetItem(text);
    if (m_Root)
        m_Root->AddWidget(m_TextWidget, false);
}

// Needs m_Index below the number of cards, which both callers test. The transition flag is set
// here at once, so the countdown stops without waiting for OnFrameEnd.
void CCreditsInterface::ShowNextCard()
{
    ShowCard(m_Cards[m_Index]);
    ++m_Index;
    CCore::GetInstance()->StartTransition(kFade);
    m_Transition = true;
}

void CCreditsInterface::Update(u32 timeMs)
{
    CSelfInitInterface::Update(timeMs);
    // The script runs first, so cards it adds during the first update are there when the first one
    // is shown.
    if (m_ScriptHandle != -1 && m_ScriptManager)
        m_ScriptManager->ScriptUpdate(m_ScriptHandle, timeMs);
    CCore* core = CCore::GetInstance();
    const bool down = LeaveKeyDown(core);
    if (m_QuitArmed && !down)
    {
        CScriptFunction::FadeOutSnd("Credits", 1000, 100, 0);
        CScriptFunction::StopPuzzle();
        // The screen closes at the next frame; it is not asked twice.
        m_QuitArmed = false;
    }
    // A press while card 0 is up is ignored, as m_Index is then 1. The loop does not bring that
    // back: it sets m_Index to 1 and ShowNextCard raises it to 2 in the same update.
    if (down && m_Index > 1)
        m_QuitArmed = true;
    if (!m_MusicStarted)
    {
        CScriptFunction::CreateStream("Credits", "wav\\M_Credits.wav", 1, 0);
        CScriptFunction::FadeInSnd("Credits", 2000, 0, 100, 1);
        m_MusicStarted = true;
        if (m_Index < m_Cards.size())
            ShowNextCard();
    }
    else if (!m_Transition)
    {
        // Counts only outside fades, while m_LastTime moves on in every update, so a fade costs
        // the card no time. With 10 ms left, a 16 ms frame gives -6 and the next card is due.
        m_Remaining -= static_cast<i32>(timeMs - m_LastTime);
        if (m_Remaining < 0 && !m_Cards.empty())
        {
            if (m_Index >= m_Cards.size())
                m_Index = 1;
            if (m_Index < m_Cards.size())
            {
                m_Remaining = m_Cards[m_Index].m_Duration;
                ShowNextCard();
            }
        }
    }
    m_LastTime = timeMs;
}

void CCreditsInterface::OnFrameEnd(bool complete)
{
    (void)complete;
    if (const CCore* core = CCore::PeekInstance())
        m_Transition = core->IsTransitionRunning();
}

bool CCreditsInterface::AddCredit(const std::string& argument)
{
    char picture[kMaxWord + 2] = {};
    CCreditCard card;
    // Up to 260 characters are read, one more than allowed, so that a name too long is refused
    // instead of being cut to 259. The name cannot hold blanks, because %s stops at one.
    if (std::sscanf(argument.c_str(), "%260s %d %d %d", picture, &card.m_Text, &card.m_Side, &card.m_Duration) != 4 ||
        std::string(picture).size() > kMaxWord)
    {
        DebugTrace("Erreur( CCreditsInterface \\ AddCredit ) : Argument invalide %s !", argument.c_str());
        return false;
    }
    card.m_Picture = picture;
    if (card.m_Duration == -1)
        card.m_Duration = kDefaultDuration;
    m_Cards.push_back(card);
    return true;
}

bool CCreditsInterface::SaveScore()
{
    CCore* core = CCore::GetInstance();
    std::string path;
    // The folder is always "Profile1", whatever profile is current.
    const std::string folder = core->m_FileManager.GetRootPath() + "..\\Users\\Profile1\\";
    if (HostResolvePath(folder.c_str(), "score.dat", path, true) != EHostPath::Found)
    {
        DebugTrace("Erreur( CCreditsInterface \\ SaveScore ) : Dossier introuvable !");
        return false;
    }
    // "Talvor Studio", 13 UTF-16LE code units.
    static constexpr char16_t kScore[] = u"Talvor Studio";
    std::string bytes;
    // Stops one short of the array size to leave out the terminator. The low byte goes first: 'T',
    // 0x0054, becomes 54 00.
    for (std::size_t i = 0; i + 1 < sizeof kScore / sizeof kScore[0]; ++i)
    {
        bytes += static_cast<char>(kScore[i] & 0xFF);
        bytes += static_cast<char>(kScore[i] >> 8);
    }
    if (!HostReplaceFile(path, bytes))
    {
        DebugTrace("Erreur( CCreditsInterface \\ SaveScore ) : Ecriture impossible %s !", path.c_str());
        return false;
    }
    return true;
}

// Command names must match exactly; an unknown one does nothing. A null argument becomes an empty
// string, which AddCredit refuses.
const char* CCreditsInterface::ExecuteCommand(const char* command, const char* argument)
{
    if (!command)
        return nullptr;
    const std::string name = command;
    if (name == "AddCredit")
        AddCredit(argument ? argument : "");
    else if (name == "QuitCredits")
        CScriptFunction::StopPuzzle();
    else if (name == "SaveScore")
        SaveScore();
    return nullptr;
}

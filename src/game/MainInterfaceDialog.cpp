// The in-game interface's dialogue band: shown and timed texts, retort
// voices and subtitles, the choice lists, the player's skip and the pop-up
// band.
#include "core/Core.h"
#include "game/Dialog.h"
#include "game/GameWidgets.h"
#include "game/MainInterface.h"
#include "host/Mbcs.h"
#include "host/System.h"
#include "media/SoundManagerEx.h"
#include "media/sound/Sound.h"
#include "media/sound/SoundDevice.h"
#include "media/sound/SoundVolumes.h"
#include "graphics/Rect.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Input.h"
#include "platform/Trace.h"
#include "script/api/ScriptFunction.h"
#include "ui/LinkTextItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr std::size_t kChoiceListBytes = 1024;
constexpr std::size_t kPopupBytes = 1024;
constexpr u32 kBandShade = 0x80000000u;
constexpr float kBandTop = 609.0f / 768.0f; // 0.79296875

// The interface whose band the band's widgets shade.
CMainInterface* s_ShadeOwner = nullptr;

const char* TextOf(i32 id)
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_TextTable.GetText(static_cast<u32>(id)) : "";
}

void ShowWithItem(CWidget* widget, bool show)
{
    if (!widget)
        return;
    widget->SetShow(show);
    if (CItem* item = widget->GetItem())
        item->SetVisible(show);
}

CTxtItem* TextItemOf(CWidget* widget)
{
    return widget ? dynamic_cast<CTxtItem*>(widget->GetItem()) : nullptr;
}

// Moves the mouse cursor to a saved screen position.
void PutCursor(i32 x, i32 y)
{
    CursorX = x;
    CursorY = y;
}

} // namespace

std::string RetortVoicePath(const std::string& soundFile)
{
    if (soundFile == "BLABLA.WAV")
        return "wav\\Blabla.wav";
    return "OGG\\" + soundFile + ".ogg";
}

bool AppendChoiceEntry(std::string& list, bool told, i32 id, const char* text)
{
    char number[16];
    std::snprintf(number, sizeof number, "%d", id);
    std::string line;
    line += told ? '_' : '@';
    line += number;
    line += '[';
    line += text ? text : "";
    line += ']';
    line += '\r';
    line += '\n';
    // The list keeps whole entries only: a cut entry would leave an open
    // bracket that the link format reads as part of the next text.
    if (list.size() + line.size() >= kChoiceListBytes) // with its terminator
        return false;
    list += line;
    return true;
}

std::string CutOnCharacter(const std::string& text, std::size_t bytes)
{
    if (text.size() < bytes)
        return text;
    const auto* start = reinterpret_cast<const unsigned char*>(text.c_str());
    const unsigned char* p = start;
    // Whole characters while they fit with the terminator.
    for (;;)
    {
        const unsigned char* next = _mbsinc(p);
        if (!*p || static_cast<std::size_t>(next - start) >= bytes)
            break;
        p = next;
    }
    return text.substr(0, static_cast<std::size_t>(p - start));
}

// ---------------------------------------------------------------- texts

// A text of the band's dialogue area, centred across, `vAlign` down.
static void SetAreaText(CWidget* widget, const char* text, const u32* colour, i32 vAlign)
{
    if (CTxtItem* item = TextItemOf(widget))
    {
        if (colour)
            item->m_Color = *colour;
        item->m_HorizontalAlign = 2;
        item->m_VerticalAlign = vAlign;
        item->SetText(text ? text : "");
    }
}

void CMainInterface::ShowText(const char* text, const u32* colour, i32 vAlign)
{
    const bool shown = text && *text;
    if (GetTextMode() == 1)
    {
        // A line over the open list (a scene's timer, a script's hint): the
        // list waits under it with its choice, rather than leave the player
        // a choice with nothing to click until the right button.
        if (m_bInQCM && shown)
            m_bListUnderText = 1;
        SetTextMode(0);
    }
    else if (!shown && m_bListUnderText && m_bInQCM)
    {
        // The line over the list goes: the list comes back (the mode's
        // change ends a timed line and the wait).
        SetAreaText(m_pDialogWidget, "", colour, vAlign);
        SetTextMode(1);
        ShowWithItem(m_pCurrentTextWidget, true);
        return;
    }
    ShowWithItem(m_pCurrentTextWidget, shown);
    m_nTextStartTime = 0xFFFFFFFFu;
    SetAreaText(m_pCurrentTextWidget, text, colour, vAlign);
}

void CMainInterface::ClearText()
{
    const u32 colour = 0x00FFFFFFu;
    // A choice list that shows is the player's to answer, and ending it is
    // the right button's or the dialogue's: it stays, and only the area's
    // text goes (hidden under the list already). Taken away here, the list
    // left its choice open with nothing to click, and Escape held back.
    if (m_bInQCM && GetTextMode() == 1)
    {
        m_nTextStartTime = 0xFFFFFFFFu;
        SetAreaText(m_pDialogWidget, "", &colour, 2);
        return;
    }
    ShowText("", &colour, 2);
}

void CMainInterface::ShowTextId(i32 textId, const u32* colour, i32 vAlign)
{
    CCore* core = CCore::PeekInstance();
    ShowText(core ? core->m_TextTable.GetTextOrTrace(static_cast<u32>(textId), "CMainInterface \\ ShowTextId") : "",
             colour, vAlign);
}

void CMainInterface::ShowTimedText(const char* text, u32 colour, u32 durationMs)
{
    ShowText(text, &colour, 2);
    m_nTextStartTime = timeGetTime();
    m_nTextDuration = durationMs;
}

// The retort's line in the dialogue area, centred, in `colour`.
static void ShowSubtitle(CMainInterface& ui, i32 textId, u32 colour)
{
    ui.m_nTextStartTime = 0xFFFFFFFFu;
    if (CTxtItem* item = TextItemOf(ui.m_pCurrentTextWidget))
    {
        item->m_Color = colour;
        item->m_HorizontalAlign = 2;
        item->m_VerticalAlign = 2;
        item->SetText(TextOf(textId));
    }
    ShowWithItem(ui.m_pCurrentTextWidget, true);
}

// ---------------------------------------------------------------- retorts

bool CMainInterface::PlayDialog(const char* a, int p2, int textId, const u32* colour, CSoundManagerEx* soundManager)
{
    CCore* core = CCore::GetInstance();
    // What a retort that cannot play gives back.
    const bool cursorWasShown = core->m_CursorState.m_Visible != 0;
    const bool sceneWasLocked = m_bSceneLocked != 0;
    const bool rootWasEnabled = m_RootEnabled;
    const bool wasInDialog = m_InDialog;

    m_pVoiceSoundManager = soundManager;
    m_nSavedMouseX = CursorX;
    m_nSavedMouseY = CursorY;
    m_bMouseSaved = true;
    core->ShowCursor(false);
    LockScene();

    const u32 white = 0xFFFFFFFFu;
    const u32 lineColour = colour ? *colour : white;
    const bool played = PlayRetort(a, p2, textId, &lineColour, soundManager);
    if (!played)
    {
        DebugTrace("Erreur ( CMainInterface \\ PlayDialog ) : voix de la réplique %d injouable : %s !", textId,
                   m_VoiceFault.c_str());
        if (!sceneWasLocked)
            UnlockScene();
        EnableRoot(rootWasEnabled);
        m_InDialog = wasInDialog;
        if (cursorWasShown)
            core->ShowCursor(true);
        return false;
    }
    if (p2 == -1 && m_Subtitles)
        ShowSubtitle(*this, textId, lineColour);
    m_InDialog = true;
    return true;
}

bool CMainInterface::PlayRetort(const char* a, i32 p2, i32 textId, const u32* colour, CSoundManagerEx* soundManager)
{
    (void)a;
    EnableRoot(false);
    m_bInQCM = 0;
    m_bListUnderText = 0;
    if (GetTextMode() == 1)
        SetTextMode(0);
    const bool played = PlayRetortVoice(textId, soundManager);
    if (played && p2 > -1 && m_Subtitles)
        ShowSubtitle(*this, textId, colour ? *colour : 0xFFFFFFFFu);
    return played;
}

bool CMainInterface::PlayRetortVoice(i32 textId, CSoundManagerEx* soundManager)
{
    m_InDialog = true;
    m_VoiceFault.clear();
    CCore* core = CCore::PeekInstance();
    std::string text;
    std::string sound;
    if (!core || !soundManager)
    {
        m_VoiceFault = "pas de gestionnaire de sons";
        return false;
    }
    // An entry without a sound file has no voice.
    if (!core->m_TextTable.GetSoundFile(static_cast<u32>(textId), text, sound) || sound.empty())
    {
        m_VoiceFault = "pas de son dans la table des textes";
        return false;
    }
    std::snprintf(m_RetortSoundName, sizeof m_RetortSoundName, "%d", textId);
    const std::string path = RetortVoicePath(sound);
    m_VoiceFault = "<" + path + ">";
    if (!soundManager->CreateSound(m_RetortSoundName, path.c_str(), 1, true, true) &&
        !soundManager->CreateSound(m_RetortSoundName, "wav\\Blabla.wav", 1, true, true))
        return false;
    if (!soundManager->PlaySound(m_RetortSoundName, 1, false))
        return false;
    m_VoiceFault.clear();
    m_bVoiceStopping = 0;
    return true;
}

void CMainInterface::PlayCurrentRetort()
{
    const bool rootWasEnabled = m_RootEnabled;
    EnableRoot(false);
    m_bInQCM = 0;
    m_bListUnderText = 0;
    if (GetTextMode() == 1)
        SetTextMode(0);
    CCore* core = CCore::PeekInstance();
    const CDialogRetort* retort = g_Dialog.CurrentRetort();
    if (!core || !g_Dialog.IsRunning() || !retort)
    {
        // No retort to end (the subject is over): the player gets the game
        // back as it was.
        DebugTrace("Erreur ( CMainInterface \\ PlayCurrentRetort ) : pas de réplique à jouer !");
        EnableRoot(rootWasEnabled);
        if (core)
            core->ShowCursor(true);
        return;
    }
    const CDialogSpeaker* speaker = g_Dialog.GetSpeaker(retort->m_Speaker.c_str());
    m_pVoiceSoundManager = core->m_DefaultSoundManager;
    if (PlayRetortVoice(retort->m_Line, m_pVoiceSoundManager))
    {
        if (m_Subtitles)
            // An unknown speaker's line is shown in opaque white.
            ShowSubtitle(*this, retort->m_Line, speaker ? speaker->m_Colour : 0xFFFFFFFFu);
        return;
    }
    // The line ends as if its voice had played out: no sound answers to
    // the retort's name (IsVoiceSilent is true), and the voice's end is
    // announced at once, as the sound manager announces a voice's end (to
    // its notify script, then to the interface's), under the name the voice
    // would have had: the scripts' driver ends the retort on it (and the
    // subject after its last one). Last: the scripts may go on with the
    // dialogue from there.
    DebugTrace("Erreur ( CMainInterface \\ PlayCurrentRetort ) : réplique %d injouable : %s !", retort->m_Line,
               m_VoiceFault.c_str());
    m_InDialog = true;
    m_RetortSoundName[0] = '\0';
    m_bVoiceStopping = 0;
    const std::string voice = std::to_string(retort->m_Line);
    const i32 first = m_pVoiceSoundManager ? m_pVoiceSoundManager->GetNotifyScript() : -1;
    const i32 own = GetScriptHandle();
    if (first != -1)
        core->m_ScriptManager.SoundNotifyScript(first, voice.c_str(), false, true, u8{kSoundCategoryVoice});
    if (own != first && own != -1)
        core->m_ScriptManager.SoundNotifyScript(own, voice.c_str(), false, true, u8{kSoundCategoryVoice});
}

// ---------------------------------------------------------------- choices

void CMainInterface::ShowSubjects()
{
    CCore* core = CCore::PeekInstance();
    EnableRoot(false);
    m_bChoicesOpen = 1;
    m_bInQCM = 1;
    SetTextMode(1);
    CScriptFunction::ChangeCursor(8);
    if (core)
        core->SetCenterMouse(false);
    LockScene(); // zones and sprites off again, also when already locked
    if (core)
        core->ShowCursor(true);

    std::string list;
    for (const CDialogSubjectEntry& entry : g_Dialog.Subjects())
    {
        const CDialogSubject& subject = entry.m_Subject;
        if (subject.m_Flags & 2u)
            continue;
        const bool told = g_Dialog.IsSubjectTold(entry.m_Name.c_str()) || (subject.m_Flags & 4u) != 0;
        if (!AppendChoiceEntry(list, told, subject.m_Id, TextOf(subject.m_Id)))
            break;
    }
    if (auto* item = m_pCurrentTextWidget ? dynamic_cast<CLinkTextItem*>(m_pCurrentTextWidget->GetItem()) : nullptr)
        item->SetText(list.c_str(), 2, 0);
    ShowWithItem(m_pCurrentTextWidget, true);
}

bool CMainInterface::ShowChoices(i32 a1, i32 a2, i32 id1, i32 id2, i32 id3, i32 id4, i32 a7, i32 a8)
{
    CCore* core = CCore::GetInstance();
    core->ShowCursor(true);
    CItem* menuCursor = core->FindItemPtr("spr\\c_menu.spr");
    core->SetHoldCursor(menuCursor && menuCursor->m_Kind == kItemSprite ? static_cast<CSprItem*>(menuCursor) : nullptr);
    PutCursor(m_nSavedMouseX, m_nSavedMouseY);

    EnableRoot(false);
    m_bChoicesOpen = 1;
    m_bInQCM = 1;
    SetTextMode(1);
    CScriptFunction::ChangeCursor(8);
    core->SetCenterMouse(false);
    LockScene();

    const bool shown = CInterface::ShowChoices(a1, a2, id1, id2, id3, id4, a7, a8);
    if (!shown)
        return false;
    if (id1 != -1)
    {
        std::string list;
        for (i32 id : {id1, id2, id3, id4})
        {
            if (id == -1 || !AppendChoiceEntry(list, false, id, TextOf(id)))
                break;
        }
        if (auto* item = m_pCurrentTextWidget ? dynamic_cast<CLinkTextItem*>(m_pCurrentTextWidget->GetItem()) : nullptr)
            item->SetText(list.c_str(), 2, 0);
    }
    ShowWithItem(m_pCurrentTextWidget, true);
    return shown;
}

void CMainInterface::HideChoices()
{
    CCore* core = CCore::GetInstance();
    CInterface::HideChoices();
    ShowWithItem(m_pCurrentTextWidget, false);
    if (m_bSceneLocked)
        UnlockScene();
    core->ShowCursor(true);
    // Only a position a retort saved: a subject without lines saved none,
    // and the top left corner would turn the panorama up and to the left.
    if (m_bMouseSaved)
        PutCursor(m_nSavedMouseX, m_nSavedMouseY);
    m_bMouseSaved = false;
    if (m_bChoicesOpen)
    {
        CScriptFunction::CenterMouse();
        core->SetCenterMouse(true);
    }
    m_bInQCM = 0;
    m_bListUnderText = 0;
    m_bChoicesOpen = 0;
    m_InDialog = false;
    EnableRoot(true);
    core->ReleaseCursor();
}

// ---------------------------------------------------------------- the skip

void CMainInterface::StopRetortVoice()
{
    if (m_bVoiceStopping || m_bCursorShown)
        return;
    m_bVoiceStopping = 1;
    // A retort without voice has no sound to stop.
    CSound* sound = m_pVoiceSoundManager && m_RetortSoundName[0] ? m_pVoiceSoundManager->GetNameSnd(m_RetortSoundName)
                                                                 : nullptr;
    if (sound)
    {
        SoundManager* library = CSoundManager::GetLibrary();
        bool stopped = library != nullptr;
        if (!sound->IsStream())
            stopped = stopped && library->StopSound(sound->GetSoundRecord());
        else if (SoundHandle* handle = sound->GetStreamHandle())
            // The sound owns its stream handle: it closes and drops it when
            // its manager's next update finds it stopped.
            stopped = stopped && library->Stop(handle);
        else
        {
            m_bVoiceStopping = 0;
            return;
        }
        if (!stopped)
        {
            m_bVoiceStopping = 0;
            return;
        }
    }
    if (m_Subtitles)
        if (CTxtItem* item = TextItemOf(m_pCurrentTextWidget))
            item->SetText("");
}

void CMainInterface::SoundManagerGone(CSoundManagerEx* manager)
{
    if (!manager || manager != m_pVoiceSoundManager)
        return;
    // The voice's owner (a decor left, a screen closed) deletes the manager
    // next: the line stops with it (destroyed, so that no script is told in
    // the middle of that owner's change) and nothing is left to skip or to
    // wait for, so the dialogue ends as StopDialog would end it.
    if (m_RetortSoundName[0])
        manager->DestroySound(m_RetortSoundName);
    m_pVoiceSoundManager = nullptr;
    m_bVoiceStopping = 0;
    if (IsInDialog())
        HideChoices();
}

bool CMainInterface::IsVoiceSilent()
{
    if (!IsInDialog())
        return false;
    CSound* sound = nullptr;
    if (m_pVoiceSoundManager && m_pVoiceSoundManager->m_Sounds.count(m_RetortSoundName))
        sound = m_pVoiceSoundManager->GetNameSnd(m_RetortSoundName);
    // A voice that ended and was destroyed is silent.
    return !sound || sound->IsReady();
}

// ---------------------------------------------------------------- the pop-up band

void CMainInterface::ShowPopup(i32 textId1, i32 textId2)
{
    m_bPopupShown = 1;
    std::string text = TextOf(textId1);
    text += "\r\n";
    if (textId2 > 0)
        text += TextOf(textId2);
    if (CTxtItem* item = TextItemOf(m_pPopupWidget))
    {
        item->m_HorizontalAlign = 2;
        item->m_VerticalAlign = 2;
        item->m_Color = 0x00FFFFFFu;
        item->SetText(CutOnCharacter(text, kPopupBytes).c_str());
    }
    ShowWithItem(m_pPopupWidget, true);
}

void CMainInterface::HidePopup()
{
    m_bPopupShown = 0;
    ShowWithItem(m_pPopupWidget, false);
    if (CTxtItem* item = TextItemOf(m_pPopupWidget))
        item->SetText("");
}

// ---------------------------------------------------------------- the band's shade

void CMainInterface::DrawDialogShade()
{
    CCore* core = CCore::PeekInstance();
    if (!core || !m_pCurrentTextWidget ||
        (m_pCurrentTextWidget != m_pDialogWidget && m_pCurrentTextWidget != m_pChoiceWidget))
        return;
    const i32 width = core->m_ScreenWidth;
    const i32 height = core->m_ScreenHeight;
    const CRect band(0, static_cast<i32>(std::lround(static_cast<float>(height) * kBandTop)), width, height);
    core->ShadeRect(&BackSurface, &band, &kBandShade);
}

void CMainInterface::InstallDialogShade(bool install)
{
    if (install)
    {
        s_ShadeOwner = this;
        CDialogAreaWidget::s_DrawDialogShade = [] {
            if (s_ShadeOwner)
                s_ShadeOwner->DrawDialogShade();
        };
    }
    else if (s_ShadeOwner == this)
    {
        s_ShadeOwner = nullptr;
        CDialogAreaWidget::s_DrawDialogShade = nullptr;
    }
}

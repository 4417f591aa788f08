// The in-game interface's dialogue band: retort voices and subtitles, the
// subjects' choice list and the player's skip.
#include "core/Core.h"
#include "game/Dialog.h"
#include "game/MainInterface.h"
#include "media/SoundManagerEx.h"
#include "ui/LinkTextItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <cstdio>
#include <string>

namespace {

constexpr std::size_t kChoiceListBytes = 1024;

const char* TextOf(i32 id)
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_TextTable.GetText(static_cast<u32>(id)) : "";
}

// The widget of that name and its item as a T, or nulls.
template <typename T>
T* BandItem(CMainInterface& ui, const char* widgetName, CWidget** widget)
{
    CWidgetContainer* root = ui.GetRoot();
    *widget = root ? root->FindWidget(widgetName) : nullptr;
    return *widget ? dynamic_cast<T*>((*widget)->GetItem()) : nullptr;
}

void ShowSubtitle(CMainInterface& ui, i32 textId, u32 colour)
{
    CWidget* widget = nullptr;
    CTxtItem* item = BandItem<CTxtItem>(ui, "Dialogue1", &widget);
    if (!item)
        return;
    item->m_Color = colour;
    item->m_HorizontalAlign = 2;
    item->m_VerticalAlign = 2;
    item->SetText(TextOf(textId));
    widget->SetShow(true);
    item->SetVisible(true);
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

bool CMainInterface::PlayRetortVoice(i32 textId, CSoundManagerEx* soundManager)
{
    m_InDialog = true;
    CCore* core = CCore::PeekInstance();
    std::string text;
    std::string sound;
    if (!core || !soundManager || !core->m_TextTable.GetSoundFile(static_cast<u32>(textId), text, sound) ||
        sound.empty())
        return false;
    std::snprintf(m_RetortSoundName, sizeof m_RetortSoundName, "%d", textId);
    const std::string path = RetortVoicePath(sound);
    if (!soundManager->CreateSound(m_RetortSoundName, path.c_str(), 1, true, true) &&
        !soundManager->CreateSound(m_RetortSoundName, "wav\\Blabla.wav", 1, true, true))
        return false;
    if (!soundManager->PlaySound(m_RetortSoundName, 1, false))
        return false;
    m_VoiceStopping = 0;
    return true;
}

void CMainInterface::PlayCurrentRetort()
{
    EnableRoot(false);
    CCore* core = CCore::PeekInstance();
    const CDialogRetort* retort = g_Dialog.CurrentRetort();
    if (!core || !g_Dialog.IsRunning() || !retort)
        return;
    const CDialogSpeaker* speaker = g_Dialog.GetSpeaker(retort->m_Speaker.c_str());
    m_VoiceSoundManager = core->m_DefaultSoundManager;
    if (PlayRetortVoice(retort->m_Line, m_VoiceSoundManager) && m_Subtitles)
        // An unknown speaker's line is shown in opaque white.
        ShowSubtitle(*this, retort->m_Line, speaker ? speaker->m_Colour : 0xFFFFFFFFu);
}

void CMainInterface::ShowSubjects()
{
    EnableRoot(false);
    if (CCore* core = CCore::PeekInstance())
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
    CWidget* widget = nullptr;
    if (CLinkTextItem* item = BandItem<CLinkTextItem>(*this, "Dialogue3", &widget))
    {
        item->SetText(list.c_str(), 2, 0);
        widget->SetShow(true);
        item->SetVisible(true);
    }
}

void CMainInterface::StopRetortVoice()
{
    if (m_VoiceStopping || m_CursorShown)
        return;
    m_VoiceStopping = 1;
    if (m_VoiceSoundManager && m_VoiceSoundManager->GetNameSnd(m_RetortSoundName) &&
        !m_VoiceSoundManager->StopSound(m_RetortSoundName))
    {
        m_VoiceStopping = 0;
        return;
    }
    if (m_Subtitles)
    {
        CWidget* widget = nullptr;
        if (CTxtItem* item = BandItem<CTxtItem>(*this, "Dialogue1", &widget))
            item->SetText("");
    }
}

/*
 * Runs scripted conversations: a subject is a named list of retorts, each with a speaker and a
 * line number. StartSubject makes the first retort pending, ContinueRetort sets it running, and
 * EndRetort moves to the next or marks the subject ended, until EndSubject clears it. GetState
 * turns the flags of this cycle into a word for the caller. CGameDialog passes through the same
 * steps and adds the game's side: scene notifications, the interface's choices and a record of the
 * subjects started.
 */
#include "game/Dialog.h"

#include "core/Core.h"
#include "core/Scene.h"
#include "game/MainInterface.h"
#include "ui/Interface.h"

#include <cstring>

CGameDialog g_Dialog;

CDialog::CDialog() : m_CurrentSubject(m_Subjects.end()) {}

CDialog::~CDialog() = default;

void CDialog::Reset()
{
    m_Speakers.clear();
    ResetSubjects();
}

void CDialog::ResetSubjects()
{
    // Clearing m_Subjects invalidates an iterator to one of its entries, so the current subject is
    // dropped with it.
    m_Subjects.clear();
    ClearCurrentSubject();
    m_RetortRunning = false;
    m_RetortPending = false;
    m_SubjectEnded = false;
    m_LastSpeaker = "NoDial";
}

// Duplicate names are not refused. Lookups by name return the first, and RemoveSubject takes out
// one at a time, after which the second is found.
void CDialog::AddSubject(const char* name, i32 id, bool initial)
{
    CDialogSubjectEntry entry;
    entry.m_Name = name ? name : "";
    entry.m_Subject.m_Flags = initial ? 1u : 0u;
    entry.m_Subject.m_Id = id;
    m_Subjects.push_back(std::move(entry));
}

void CDialog::AddSpeaker(const char* name, u32 colour)
{
    const std::string key = name ? name : "";
    CDialogSpeaker& speaker = m_Speakers[key];
    speaker.m_Name = key;
    speaker.m_Colour = colour;
}

CDialogSubjectEntry* CDialog::FindSubject(const char* name)
{
    const char* wanted = name ? name : "";
    for (CDialogSubjectEntry& entry : m_Subjects)
        if (entry.m_Name == wanted)
            return &entry;
    return nullptr;
}

void CDialog::AddSubjectRetort(const char* subject, const char* speaker, i32 line)
{
    if (CDialogSubjectEntry* entry = FindSubject(subject))
    {
        CDialogRetort retort;
        retort.m_Speaker = speaker ? speaker : "";
        retort.m_Line = line;
        entry->m_Subject.m_Retorts.push_back(std::move(retort));
    }
}

// The mask may hold several bits: flags 1 with mask 2 set give 3, and clearing mask 1 then leaves
// 2. An unknown subject is ignored.
void CDialog::SetDialogFlag(const char* subject, u32 mask, bool set)
{
    if (CDialogSubjectEntry* entry = FindSubject(subject))
    {
        if (set)
            entry->m_Subject.m_Flags |= mask;
        else
            entry->m_Subject.m_Flags &= ~mask;
    }
}

i32 CDialog::GetDialogFlag(const char* subject, u32 mask)
{
    const CDialogSubjectEntry* entry = FindSubject(subject);
    return entry && (entry->m_Subject.m_Flags & mask) != 0 ? 1 : 0;
}

void CDialog::RemoveSubject(const char* name)
{
    const char* wanted = name ? name : "";
    for (auto it = m_Subjects.begin(); it != m_Subjects.end(); ++it)
    {
        if (it->m_Name != wanted)
            continue;
        // Removing the subject being told ends it: its retort position
        // would otherwise point into freed storage.
        if (it == m_CurrentSubject)
        {
            ClearCurrentSubject();
            m_RetortRunning = false;
            m_RetortPending = false;
            m_SubjectEnded = false;
        }
        m_Subjects.erase(it);
        return;
    }
}

bool CDialog::StartSubject(const char* name)
{
    ClearCurrentSubject();
    const char* wanted = name ? name : "";
    for (auto it = m_Subjects.begin(); it != m_Subjects.end(); ++it)
    {
        if (it->m_Name != wanted)
            continue;
        m_CurrentSubject = it;
        m_CurrentRetort = it->m_Subject.m_Retorts.begin();
        if (m_CurrentRetort != it->m_Subject.m_Retorts.end())
        {
            m_RetortPending = true;
            m_SubjectEnded = false;
            return true;
        }
        // A subject without retorts becomes current but is over at once.
        m_SubjectEnded = true;
        return false;
    }
    return false;
}

bool CDialog::StartSubjectById(i32 id, SubjectTest test)
{
    if (!test)
        return false;
    // Subjects may share an id, and the test picks among them: of two under id 7, the first that
    // passes is started, by its name.
    for (const CDialogSubjectEntry& entry : m_Subjects)
        if (entry.m_Subject.m_Id == id && test(entry.m_Subject))
            return StartSubject(entry.m_Name.c_str());
    return false;
}

bool CDialog::ProposeSubjects(bool show)
{
    (void)show;
    ClearCurrentSubject();
    return true;
}

const CDialogSubjectEntry* CDialog::CurrentSubject() const
{
    return HasCurrentSubject() ? &*m_CurrentSubject : nullptr;
}

const CDialogRetort* CDialog::CurrentRetort() const
{
    if (!HasCurrentSubject() || m_CurrentRetort == m_CurrentSubject->m_Subject.m_Retorts.end())
        return nullptr;
    return &*m_CurrentRetort;
}

bool CDialog::EndRetort(i32 line)
{
    const CDialogRetort* retort = CurrentRetort();
    if (!m_RetortRunning || !retort || retort->m_Line != line)
        return false;
    m_LastSpeaker = retort->m_Speaker;
    m_RetortRunning = false;
    ++m_CurrentRetort;
    if (m_CurrentRetort != m_CurrentSubject->m_Subject.m_Retorts.end())
        m_RetortPending = true;
    else
        m_SubjectEnded = true;
    return true;
}

bool CDialog::EndSubject()
{
    ClearCurrentSubject();
    m_SubjectEnded = false;
    m_LastSpeaker = "NoDial";
    return true;
}

bool CDialog::ContinueRetort()
{
    m_RetortPending = false;
    m_RetortRunning = true;
    return true;
}

// A pending retort answers with its speaker's name, which tells the caller who talks next; the
// other states give fixed words.
std::string CDialog::GetState()
{
    if (m_RetortPending)
    {
        const CDialogRetort* retort = CurrentRetort();
        return retort ? retort->m_Speaker : std::string();
    }
    if (m_RetortRunning)
        return "Running";
    if (m_SubjectEnded)
        return "SubjectEnd";
    return "NoDial";
}

CDialogSpeaker* CDialog::GetSpeaker(const char* name)
{
    if (!IsRunning() || !HasCurrentSubject())
        return nullptr;
    auto it = m_Speakers.find(name ? name : "");
    return it == m_Speakers.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- the game's

namespace {

CMainInterface* GameInterface()
{
    CCore* core = CCore::PeekInstance();
    // The cast gives null when another kind of interface is in place, so callers test the result.
    return core ? dynamic_cast<CMainInterface*>(core->m_SecondInterface) : nullptr;
}

// Bit 2 rules a subject out: flags 1 pass, 2 and 3 do not.
bool NotFlaggedTwo(const CDialogSubject& subject)
{
    return (subject.m_Flags & 2u) == 0;
}

} // namespace

void CGameDialog::NotifyScene(const char* action, i32 value2)
{
    CCore* core = CCore::PeekInstance();
    CScene* scene = core ? core->GetCurScenePtr() : nullptr;
    if (!scene)
        return;
    const CDialogSubjectEntry* current = CurrentSubject();
    core->m_ScriptManager.ActionNotifyScript(scene->GetScriptHandle(), current ? current->m_Name.c_str() : "",
                                             action, 0, value2);
}

bool CGameDialog::StartSubject(const char* name)
{
    m_SubjectsTold[name ? name : ""] = true;
    CDialog::StartSubject(name);
    // Sent after the base call, so that the scene receives the new subject's name and not the
    // previous one.
    NotifyScene("StartSubject", 0);
    return true;
}

bool CGameDialog::ProposeSubjects(bool show)
{
    // Kept for EndSubject, which proposes the subjects again while it is true. With false, the
    // current subject is left alone.
    m_Proposing = show;
    if (show)
    {
        CDialog::ProposeSubjects(show);
        if (CMainInterface* ui = GameInterface())
            ui->ShowSubjects();
    }
    return true;
}

bool CGameDialog::EndRetort(i32 line)
{
    if (!CDialog::EndRetort(line))
        return false;
    NotifyScene("EndRetort", line);
    return true;
}

bool CGameDialog::EndSubject()
{
    CDialog::EndSubject();
    CCore* core = CCore::PeekInstance();
    // The old choices are hidden before subjects are proposed again; the other order would hide
    // the new list.
    if (CInterface* ui = core ? core->m_SecondInterface : nullptr)
        ui->HideChoices();
    if (m_Proposing)
        ProposeSubjects(true);
    return true;
}

bool CGameDialog::ContinueRetort()
{
    // The retort is marked running before the interface plays it, since EndRetort refuses a line
    // that is not running.
    CDialog::ContinueRetort();
    if (CCore* core = CCore::PeekInstance())
        core->ShowCursor(false);
    if (CMainInterface* ui = GameInterface())
        ui->PlayCurrentRetort();
    return true;
}

bool CGameDialog::PlaySubjectId(i32 id)
{
    StartSubjectById(id, &NotFlaggedTwo);
    return true;
}

bool CGameDialog::IsSubjectTold(const char* name) const
{
    // Presence in the map is the answer; StartSubject adds the name even when no such subject
    // exists.
    return m_SubjectsTold.count(name ? name : "") != 0;
}

void CGameDialog::ResetSubjectsTold()
{
    m_SubjectsTold.clear();
    m_Proposing = false;
}

#pragma once
// The dialogue engine: the scripted model of a conversation (subjects, the
// speakers with their text colours, each subject's ordered retorts) and its
// state machine, stepped retort by retort as the in-game interface plays
// each line. CGameDialog adds the game's reactions: the scene script is told
// when a subject starts and when a retort ends, the subjects list is shown
// again after each subject while proposing, and the subjects told are kept
// (and saved with the interface state).
//
// Main thread only.
#include "host/Types.h"

#include <list>
#include <map>
#include <string>

class CDialogSpeaker
{
public:
    virtual ~CDialogSpeaker() = default;
    std::string m_Name;
    u32 m_Colour = 0; // A R G B from the high byte down
};

class CDialogRetort
{
public:
    virtual ~CDialogRetort() = default;
    std::string m_Speaker;
    i32 m_Line = 0; // the retort's text (and voice) id; the number that ends it
};

class CDialogSubject
{
public:
    virtual ~CDialogSubject() = default;
    u32 m_Flags = 0; // 1 initial; 2 never proposed; 4 shown as told
    i32 m_Id = 0;
    std::list<CDialogRetort> m_Retorts;
};

struct CDialogSubjectEntry
{
    std::string m_Name;
    CDialogSubject m_Subject;
};

class CDialog
{
public:
    using SubjectList = std::list<CDialogSubjectEntry>;
    // Decides whether a subject may be started by id.
    using SubjectTest = bool (*)(const CDialogSubject& subject);

    CDialog();
    virtual ~CDialog(); // 0

    // ---- virtual operations, in slot order
    virtual void Reset();                                                     // 1
    virtual void ResetSubjects();                                             // 2
    virtual void AddSubject(const char* name, i32 id, bool initial);          // 3
    virtual void AddSpeaker(const char* name, u32 colour);                    // 4
    virtual void AddSubjectRetort(const char* subject, const char* speaker, i32 line); // 5
    virtual void SetDialogFlag(const char* subject, u32 mask, bool set);      // 6
    virtual i32 GetDialogFlag(const char* subject, u32 mask);                 // 7
    virtual void RemoveSubject(const char* name);                             // 8
    virtual bool StartSubject(const char* name);                              // 9
    virtual bool StartSubjectById(i32 id, SubjectTest test);                  // 10
    virtual bool ProposeSubjects(bool show);                                  // 11
    virtual bool EndRetort(i32 line);                                         // 12
    virtual bool EndSubject();                                                // 13
    virtual bool ContinueRetort();                                            // 14
    virtual std::string GetState();                                           // 15
    virtual CDialogSpeaker* GetSpeaker(const char* name);                     // 16

    // ---- reading the model
    const SubjectList& Subjects() const { return m_Subjects; }
    // The first subject of that exact name, or null.
    CDialogSubjectEntry* FindSubject(const char* name);
    // The current subject entry, or null.
    const CDialogSubjectEntry* CurrentSubject() const;
    // The current retort while a subject is current and has one left, or null.
    const CDialogRetort* CurrentRetort() const;
    // True while a retort is pending or running.
    bool IsRunning() const { return m_RetortRunning || m_RetortPending; }

    // ---- members, in order
    SubjectList m_Subjects;
    std::map<std::string, CDialogSpeaker> m_Speakers;
    SubjectList::iterator m_CurrentSubject; // m_Subjects.end(): none
    std::list<CDialogRetort>::iterator m_CurrentRetort;
    bool m_RetortRunning = false;
    bool m_RetortPending = false;
    bool m_SubjectEnded = false;
    std::string m_LastSpeaker = "NoDial";

protected:
    bool HasCurrentSubject() const { return m_CurrentSubject != m_Subjects.end(); }
    void ClearCurrentSubject() { m_CurrentSubject = m_Subjects.end(); }
};

class CGameDialog : public CDialog
{
public:
    bool StartSubject(const char* name) override;   // 9
    bool ProposeSubjects(bool show) override;       // 11
    bool EndRetort(i32 line) override;              // 12
    bool EndSubject() override;                     // 13
    bool ContinueRetort() override;                 // 14
    virtual bool PlaySubjectId(i32 id);             // 17

    bool IsSubjectTold(const char* name) const;
    // Empties the subjects told and clears the proposing flag.
    void ResetSubjectsTold();

    // ---- members, in order
    std::map<std::string, bool> m_SubjectsTold;
    bool m_Proposing = false;

private:
    // The action notification to the current scene's script, for the
    // current subject's name ("" when none).
    void NotifyScene(const char* action, i32 value2);
};

// The program's one dialogue, driven by the in-game interface's commands.
extern CGameDialog g_Dialog;

#pragma once
// The encyclopedia database: chapters, each with sub-chapters, each with
// cards, all addressed by the integer handles that the game's scripts
// choose. A definition script builds it (CDataBase::Create); the engine core
// owns the one instance for the whole run.
//
// Names and texts are text-table ids, turned into texts through the core's
// text table. Every lookup failure is traced and reported by the result;
// nothing else changes. Main thread only.
#include "host/Types.h"
#include "script/ScriptMemory.h"

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One card, as the scripts' AddCard gives it. The meaning of the ids past
// the title is the encyclopedia screen's and the print manager's; the
// database only stores them.
struct CDataBaseCard
{
    u8 m_Enabled = 1;
    u32 m_ChapterHandle = 0;
    u32 m_SubChapterHandle = 0;
    u32 m_TitleId = 0;     // the text shown in card lists
    u32 m_TextId = 0;      // the card's text
    u32 m_LegendId = 0;    // the picture's legend
    u32 m_CopyrightId = 0; // the picture's copyright
    std::string m_PictureFile;
};

struct CDataBaseSubChapter
{
    u32 m_Handle = 0;
    u32 m_NameId = 0;
    std::vector<u32> m_Cards; // card handles in order of addition (a handle added twice is listed twice)
};

struct CDataBaseChapter
{
    u32 m_Handle = 0;
    u32 m_NameId = 0;
    std::map<u32, CDataBaseSubChapter> m_SubChapters;
    std::vector<u32> m_SubChapterOrder; // handles in order of addition
    std::optional<u32> m_CurSubChapter;
};

class CDataBase
{
public:
    // Clears, then runs the definition script's Initialize (whose code calls
    // AddChapter, AddSubChapter and AddCard) on the core's script manager,
    // destroys the script and enables every card.
    bool Create(const char* file);
    // No cards, chapters or sub-chapters; no current chapter or card.
    void Clear();
    // What the scripts added (chapters, sub-chapters, cards and their
    // texts), counted against the scripts' memory cap until Clear.
    CScriptMemoryCharge m_ScriptCharge;

    // The first chapter ever added becomes the current one. Always true.
    bool AddChapter(u32 handle, u32 nameId);
    bool AddSubChapter(u32 chapterHandle, u32 handle, u32 nameId);
    // Handle 0 stores the card (replacing one) and lists it nowhere; other
    // handles need the card's chapter and sub-chapter.
    bool AddCard(u32 handle, const CDataBaseCard* card);

    // A chapter that has no sub-chapter yet counts as missing.
    CDataBaseChapter* GetChapterByHandle(u32 handle);
    bool SetCurChapterByHandle(u32 handle);
    i32 SetCurChapterByIndex(u32 index);
    i32 GetChapterIndexByHandle(u32 handle) const;
    bool SetCurSubChapterByHandle(u32 handle);
    i32 GetSubChapterIndexByHandle(u32 chapterHandle, u32 subChapterHandle) const;
    u32 GetCurSubChapterHandle();

    CDataBaseCard* GetCardByHandle(u32 handle);
    bool SetCurCardByHandle(u32 handle);
    // The neighbour of the current card in the current sub-chapter, wrapping
    // at the ends; -1 without one. The current card does not change.
    i32 GetPrevCardByHandle();
    i32 GetNextCardByHandle();

    const char* GetChapterName(u32 handle);
    const char* GetSubChapterName(u32 chapterHandle, u32 subChapterHandle);
    i32 GetSubChapterHandle(u32 chapterIndex, u32 subChapterIndex);

    // Link-text markup: one "@handle[name]" CR LF entry per sub-chapter, or
    // per enabled card (a disabled card's title stands alone, not a link).
    bool BuildSubChapterLinkText(u32 chapterIndex, std::string& out);
    bool BuildSubChapterLinkTextByHandle(u32 chapterHandle, std::string& out);
    bool BuildCardLinkText(u32 chapterHandle, u32 subChapterHandle, std::string& out);

    void EnableCard(u32 handle, u8 flag);
    void EnableAllCards(u8 flag);
    bool IsCardEnabled(u32 handle) const;

    // The card-state block of a save file, little-endian: u32 count, then
    // count records of u32 handle and u8 flag, one per enabled card in
    // ascending handle order. False when a write fails.
    bool SaveCardStates(std::FILE* file) const;
    // Reads the whole block aside, then sets the flag of every named card
    // that exists; a short block fails and changes nothing.
    bool LoadCardStates(std::FILE* file);

    const std::map<u32, CDataBaseCard>& GetCards() const { return m_Cards; }
    const std::map<u32, CDataBaseChapter>& GetChapters() const { return m_Chapters; }
    const std::vector<u32>& GetChapterOrder() const { return m_ChapterOrder; }
    std::optional<u32> GetCurChapterHandle() const { return m_CurChapter; }
    i32 GetCurCardHandle() const { return m_CurCard; }

private:
    // The neighbour one step forward (+1) or back (-1); `name` for the traces.
    i32 StepCard(int step, const char* name);
    bool BuildSubChapterList(const CDataBaseChapter& chapter, std::string& out) const;

    std::map<u32, CDataBaseChapter> m_Chapters;
    std::vector<u32> m_ChapterOrder;
    std::map<u32, CDataBaseCard> m_Cards;
    std::optional<u32> m_CurChapter;
    i32 m_CurCard = -1;
};

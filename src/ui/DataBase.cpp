/*
 * Keeps a tree of chapters, sub-chapters and cards, together with a current position in it, and
 * turns parts of it into link text. Chapters and cards sit in maps keyed by handle, each chapter
 * holds its own sub-chapters, and separate vectors remember the order of adding for access by
 * index. Create empties everything, runs a script's initialisation once and enables the cards
 * present afterwards. A chapter has to be added before its sub-chapters, and those before their
 * cards. The enabled flags can be written to a file and read back separately from the tree.
 */
#include "ui/DataBase.h"

#include "core/Core.h"
#include "platform/Trace.h"

#include <algorithm>

namespace
{
// Gives an empty string when there is no core, so callers can append the result without a test.
const char* Text(u32 id)
{
    CCore* core = CCore::GetInstance();
    return core ? core->m_TextTable.GetText(id) : "";
}

// "@%d[%s]" CR LF, the handle printed as the scripts gave it (signed).
void AppendLink(std::string& out, u32 handle, const char* name)
{
    out += '@';
    // The cast makes a handle of 0xFFFFFFFF print as -1. Handle 5 with the name Intro gives
    // "@5[Intro]" and the line end.
    out += std::to_string(static_cast<i32>(handle));
    out += '[';
    out += name;
    out += "]\r\n";
}
} // namespace

// The core must exist before this is called. The script lives only for the length of the call,
// under a fresh handle, and is destroyed once it has been initialised.
bool CDataBase::Create(const char* file)
{
    Clear();
    CScriptManager& scripts = CCore::GetInstance()->m_ScriptManager;
    const i32 handle = static_cast<i32>(CScriptManager::NewScriptHandle());
    if (!scripts.CreateScript(nullptr, handle, file))
    {
        DebugTrace("Erreur ( CDataBase \\ Create ) : Erreur création script !");
        return false;
    }
    scripts.InitializeScript(handle);
    if (!scripts.DestroyScript(handle))
    {
        DebugTrace("Erreur ( CDataBase \\ Create ) : Erreur destruction script !");
        return false;
    }
    // Comes after the script has run so that it covers the cards added by then, replacing the flag
    // each one was added with. An early return above skips it.
    EnableAllCards(1);
    return true;
}

void CDataBase::Clear()
{
    m_ScriptCharge.Release();
    m_Cards.clear();
    m_Chapters.clear();
    m_ChapterOrder.clear();
    m_CurChapter.reset();
    // -1 stands for no current card; StepCard tests for it.
    m_CurCard = -1;
}

// Adding a handle that already exists resets that chapter, which drops its sub-chapters and its
// current one.
bool CDataBase::AddChapter(u32 handle, u32 nameId)
{
    CDataBaseChapter& chapter = m_Chapters[handle];
    chapter = CDataBaseChapter{};
    chapter.m_Handle = handle;
    chapter.m_NameId = nameId;
    m_ChapterOrder.push_back(handle);
    // The first chapter added becomes the current one, so there is a position before anyone
    // chooses.
    if (m_ChapterOrder.size() == 1)
        m_CurChapter = handle;
    return true;
}

bool CDataBase::AddSubChapter(u32 chapterHandle, u32 handle, u32 nameId)
{
    auto it = m_Chapters.find(chapterHandle);
    if (it == m_Chapters.end())
    {
        DebugTrace("Erreur ( CDataBase \\ AddSubChapter ) : Erreur chapitre introuvable !");
        return false;
    }
    CDataBaseChapter& chapter = it->second;
    CDataBaseSubChapter& sub = chapter.m_SubChapters[handle];
    sub = CDataBaseSubChapter{};
    sub.m_Handle = handle;
    sub.m_NameId = nameId;
    chapter.m_SubChapterOrder.push_back(handle);
    // The first sub-chapter becomes its chapter's current one. Until then the value is empty, and
    // GetChapterByHandle reports such a chapter as not found.
    if (!chapter.m_CurSubChapter)
        chapter.m_CurSubChapter = handle;
    return true;
}

// Stores a copy of the card, so the caller keeps ownership of its own. The chapter and sub-chapter
// named in the card must already exist, except for handle 0.
bool CDataBase::AddCard(u32 handle, const CDataBaseCard* card)
{
    if (!card)
    {
        DebugTrace("Erreur ( CDataBase \\ AddCard ) : Erreur pointeur de fiche invalide !");
        return false;
    }
    // Card 0 is stored without being listed in a sub-chapter. It can be fetched by handle, but
    // stepping and link lists do not reach it.
    if (handle == 0)
    {
        m_Cards[0] = *card;
        return true;
    }
    auto chapter = m_Chapters.find(card->m_ChapterHandle);
    CDataBaseSubChapter* sub = nullptr;
    if (chapter != m_Chapters.end())
    {
        auto found = chapter->second.m_SubChapters.find(card->m_SubChapterHandle);
        if (found != chapter->second.m_SubChapters.end())
            sub = &found->second;
    }
    // Refusing here, before anything is stored, keeps the rule that a handle listed in a
    // sub-chapter is also in m_Cards. BuildCardLinkText relies on it.
    if (!sub)
    {
        DebugTrace("Erreur ( CDataBase \\ AddCard ) : Erreur chapitre introuvable !");
        return false;
    }
    m_Cards[handle] = *card;
    sub->m_Cards.push_back(handle);
    return true;
}

// Treats a chapter that has no sub-chapter yet as missing. The pointer leads into the map, so it
// must not be used after Clear.
CDataBaseChapter* CDataBase::GetChapterByHandle(u32 handle)
{
    auto it = m_Chapters.find(handle);
    if (it == m_Chapters.end() || !it->second.m_CurSubChapter)
    {
        DebugTrace("Erreur ( CDataBase \\ GetChapterByHandle ) : Erreur chapitre introuvable !");
        return nullptr;
    }
    return &it->second;
}

bool CDataBase::SetCurChapterByHandle(u32 handle)
{
    if (!m_Chapters.count(handle))
    {
        DebugTrace("Erreur ( CDataBase \\ SetCurChapterByHandle ) : Erreur chapitre introuvable !");
        return false;
    }
    m_CurChapter = handle;
    return true;
}

// Returns the handle of the chapter chosen, not its index. An index past the end gives -1 and
// leaves the current chapter alone.
i32 CDataBase::SetCurChapterByIndex(u32 index)
{
    if (index >= m_ChapterOrder.size())
    {
        DebugTrace("Erreur ( CDataBase \\ SetCurChapterByIndex ) : Erreur chapitre introuvable !");
        return -1;
    }
    m_CurChapter = m_ChapterOrder[index];
    return static_cast<i32>(*m_CurChapter);
}

// The index is the place in the order of adding. An unknown handle gives -1 without a trace.
i32 CDataBase::GetChapterIndexByHandle(u32 handle) const
{
    auto it = std::find(m_ChapterOrder.begin(), m_ChapterOrder.end(), handle);
    return it == m_ChapterOrder.end() ? -1 : static_cast<i32>(it - m_ChapterOrder.begin());
}

// The choice is stored inside the current chapter, so each chapter remembers its own sub-chapter
// when the user moves to another and back.
bool CDataBase::SetCurSubChapterByHandle(u32 handle)
{
    // An unset current chapter and one missing from the map both end up as end(), which lets a
    // single test handle them.
    auto chapter = m_CurChapter ? m_Chapters.find(*m_CurChapter) : m_Chapters.end();
    if (chapter == m_Chapters.end())
    {
        DebugTrace("Erreur ( CDataBase \\ SetCurSubChapterByHandle ) : Erreur iterateur de chapitre invalide !");
        return false;
    }
    if (!chapter->second.m_SubChapters.count(handle))
    {
        DebugTrace("Erreur ( CDataBase \\ SetCurSubChapterByHandle ) : Erreur sous-chapitre invalide !");
        return false;
    }
    chapter->second.m_CurSubChapter = handle;
    return true;
}

i32 CDataBase::GetSubChapterIndexByHandle(u32 chapterHandle, u32 subChapterHandle) const
{
    auto chapter = m_Chapters.find(chapterHandle);
    if (chapter == m_Chapters.end())
        return -1;
    const std::vector<u32>& order = chapter->second.m_SubChapterOrder;
    auto it = std::find(order.begin(), order.end(), subChapterHandle);
    return it == order.end() ? -1 : static_cast<i32>(it - order.begin());
}

// Returns 0, with a trace, when there is no current chapter or it has no sub-chapter.
u32 CDataBase::GetCurSubChapterHandle()
{
    auto chapter = m_CurChapter ? m_Chapters.find(*m_CurChapter) : m_Chapters.end();
    if (chapter == m_Chapters.end())
    {
        DebugTrace("Erreur ( CDataBase \\ GetCurSubChapterHandle ) : Erreur iterateur de chapitre invalide !");
        return 0;
    }
    if (!chapter->second.m_CurSubChapter)
    {
        DebugTrace("Erreur ( CDataBase \\ GetCurSubChapterHandle ) : Erreur sous-chapitre invalide !");
        return 0;
    }
    return *chapter->second.m_CurSubChapter;
}

CDataBaseCard* CDataBase::GetCardByHandle(u32 handle)
{
    auto it = m_Cards.find(handle);
    if (it == m_Cards.end())
    {
        DebugTrace("Erreur ( CDataBase \\ GetCardByHandle ) : Erreur card introuvable !");
        return nullptr;
    }
    return &it->second;
}

// Moves the whole position to the card: card, chapter and sub-chapter. The steps take effect one
// by one, so false does not mean that nothing changed.
bool CDataBase::SetCurCardByHandle(u32 handle)
{
    auto card = m_Cards.find(handle);
    if (card == m_Cards.end())
    {
        DebugTrace("Erreur ( CDataBase \\ SetCurCardByHandle ) : Erreur Card introuvable !");
        return false;
    }
    m_CurCard = static_cast<i32>(handle);
    auto chapter = m_Chapters.find(card->second.m_ChapterHandle);
    // The card is already current at this point. With the chapter unset, StepCard returns -1 until
    // a valid chapter is chosen. Card 0 can lead here, as AddCard does not check its chapter.
    if (chapter == m_Chapters.end())
    {
        DebugTrace("Erreur ( CDataBase \\ SetCurCardByHandle ) : Erreur chapitre introuvable !");
        m_CurChapter.reset();
        return false;
    }
    m_CurChapter = chapter->first;
    if (!chapter->second.m_SubChapters.count(card->second.m_SubChapterHandle))
    {
        DebugTrace("Erreur ( CDataBase \\ SetCurCardByHandle ) : Erreur souschapitre introuvable !");
        return false;
    }
    chapter->second.m_CurSubChapter = card->second.m_SubChapterHandle;
    return true;
}

// Finds the neighbour of the current card within the current sub-chapter and returns its handle.
// It does not move there: the caller passes the result to SetCurCardByHandle for that. Disabled
// cards are not skipped, and the name is used only in the traces.
i32 CDataBase::StepCard(int step, const char* name)
{
    if (m_CurCard == -1)
        return -1;
    auto chapter = m_CurChapter ? m_Chapters.find(*m_CurChapter) : m_Chapters.end();
    if (chapter == m_Chapters.end())
    {
        DebugTrace("Erreur ( CDataBase \\ %s ) : Erreur iterateur de chapitre invalide !", name);
        return -1;
    }
    const auto& subs = chapter->second.m_SubChapters;
    auto sub = chapter->second.m_CurSubChapter ? subs.find(*chapter->second.m_CurSubChapter) : subs.end();
    if (sub == subs.end())
    {
        DebugTrace("Erreur ( CDataBase \\ %s ) : Erreur sous-chapitre invalide !", name);
        return -1;
    }
    const std::vector<u32>& cards = sub->second.m_Cards;
    // The current card must belong to the current sub-chapter. After a switch to another
    // sub-chapter the search fails and the result is -1.
    auto it = std::find(cards.begin(), cards.end(), static_cast<u32>(m_CurCard));
    if (it == cards.end())
    {
        DebugTrace("Erreur ( CDataBase \\ %s ) : Erreur sous-chapitre suivant introuvable !", name);
        return -1;
    }
    const size_t index = static_cast<size_t>(it - cards.begin());
    const size_t count = cards.size();
    // Wraps at both ends. With cards 10, 20, 30, stepping forward from 30 gives (2 + 1) % 3 = 0,
    // card 10, and back from 10 gives (0 + 3 - 1) % 3 = 2, card 30. Adding count first keeps the
    // unsigned index from dropping below zero. A lone card is its own neighbour.
    const size_t next = step > 0 ? (index + 1) % count : (index + count - 1) % count;
    return static_cast<i32>(cards[next]);
}

i32 CDataBase::GetPrevCardByHandle()
{
    return StepCard(-1, "GetPrevCardByHandle");
}

i32 CDataBase::GetNextCardByHandle()
{
    return StepCard(1, "GetNextCardByHandle");
}

// An unknown chapter gives null, unlike the empty string that Text returns without a core, so
// callers must test the result.
const char* CDataBase::GetChapterName(u32 handle)
{
    auto it = m_Chapters.find(handle);
    if (it == m_Chapters.end())
    {
        DebugTrace("Erreur ( CDataBase \\ GetChapterName ) : Erreur chapitre introuvable !");
        return nullptr;
    }
    return Text(it->second.m_NameId);
}

const char* CDataBase::GetSubChapterName(u32 chapterHandle, u32 subChapterHandle)
{
    auto chapter = m_Chapters.find(chapterHandle);
    if (chapter == m_Chapters.end())
    {
        DebugTrace("Erreur ( CDataBase \\ GetSubChapterName ) : Erreur chapitre introuvable !");
        return nullptr;
    }
    auto sub = chapter->second.m_SubChapters.find(subChapterHandle);
    if (sub == chapter->second.m_SubChapters.end())
    {
        DebugTrace("Erreur ( CDataBase \\ GetSubChapterName ) : Erreur sous-chapitre introuvable !");
        return nullptr;
    }
    return Text(sub->second.m_NameId);
}

i32 CDataBase::GetSubChapterHandle(u32 chapterIndex, u32 subChapterIndex)
{
    if (chapterIndex >= m_ChapterOrder.size())
    {
        DebugTrace("Erreur ( CDataBase \\ GetSubChapterHandle ) : Erreur chapitre introuvable !");
        return -1;
    }
    // The lookup cannot miss: AddChapter fills the map and the order together, and Clear empties
    // both.
    const CDataBaseChapter& chapter = m_Chapters.at(m_ChapterOrder[chapterIndex]);
    if (subChapterIndex >= chapter.m_SubChapterOrder.size())
    {
        DebugTrace("Erreur ( CDataBase \\ GetSubChapterHandle ) : Erreur sous-chapitre introuvable !");
        return -1;
    }
    return static_cast<i32>(chapter.m_SubChapterOrder[subChapterIndex]);
}

// Replaces whatever out held. A chapter without sub-chapters gives an empty text and still counts
// as success.
bool CDataBase::BuildSubChapterList(const CDataBaseChapter& chapter, std::string& out) const
{
    out.clear();
    for (u32 handle : chapter.m_SubChapterOrder)
        AppendLink(out, handle, Text(chapter.m_SubChapters.at(handle).m_NameId));
    return true;
}

bool CDataBase::BuildSubChapterLinkText(u32 chapterIndex, std::string& out)
{
    if (chapterIndex >= m_ChapterOrder.size())
    {
        DebugTrace("Erreur ( CDataBase \\ BuildSubChapterLinkText ) : Erreur chapitre introuvable !");
        return false;
    }
    return BuildSubChapterList(m_Chapters.at(m_ChapterOrder[chapterIndex]), out);
}

bool CDataBase::BuildSubChapterLinkTextByHandle(u32 chapterHandle, std::string& out)
{
    auto chapter = m_Chapters.find(chapterHandle);
    if (chapter == m_Chapters.end())
    {
        DebugTrace("Erreur ( CDataBase \\ BuildSubChapterLinkTextByHandle ) : Le chapitre %d n'existe pas !",
                   static_cast<i32>(chapterHandle));
        return false;
    }
    return BuildSubChapterList(chapter->second, out);
}

// Writes one line per card in the order of adding. The text in out is left untouched if the
// chapter or sub-chapter is not found.
bool CDataBase::BuildCardLinkText(u32 chapterHandle, u32 subChapterHandle, std::string& out)
{
    auto chapter = m_Chapters.find(chapterHandle);
    if (chapter == m_Chapters.end())
    {
        DebugTrace("Erreur ( CDataBase \\ BuildCardLinkText ) : Erreur chapitre introuvable !");
        return false;
    }
    auto sub = chapter->second.m_SubChapters.find(subChapterHandle);
    if (sub == chapter->second.m_SubChapters.end())
    {
        DebugTrace("Erreur ( CDataBase \\ BuildCardLinkText ) : Erreur sous-chapitre introuvable !");
        return false;
    }
    out.clear();
    for (u32 handle : sub->second.m_Cards)
    {
        const CDataBaseCard& card = m_Cards.at(handle);
        // An enabled card becomes a link that carries its handle; a disabled one is just its title
        // on a line of its own, with nothing to follow.
        if (card.m_Enabled)
            AppendLink(out, handle, Text(card.m_TitleId));
        else
        {
            out += Text(card.m_TitleId);
            out += "\r\n";
        }
    }
    return true;
}

// An unknown handle changes nothing, and GetCardByHandle traces it.
void CDataBase::EnableCard(u32 handle, u8 flag)
{
    if (CDataBaseCard* card = GetCardByHandle(handle))
        card->m_Enabled = flag;
}

void CDataBase::EnableAllCards(u8 flag)
{
    for (auto& [handle, card] : m_Cards)
        card.m_Enabled = flag;
}

// Unknown cards count as disabled. The map is searched directly, so asking about one leaves no
// trace.
bool CDataBase::IsCardEnabled(u32 handle) const
{
    auto it = m_Cards.find(handle);
    return it != m_Cards.end() && it->second.m_Enabled != 0;
}

// Writes a count of four bytes, then five bytes for each enabled card: the handle and its flag.
// Two enabled cards make 14 bytes. Disabled cards leave no record.
bool CDataBase::SaveCardStates(std::FILE* file) const
{
    // The first four bytes are held for the count, which is known only after the loop.
    std::vector<u8> block(4, 0);
    u32 count = 0;
    for (const auto& [handle, card] : m_Cards)
    {
        if (!card.m_Enabled)
            continue;
        // Lowest byte first, whatever the machine's own byte order: handle 258 is written as 2, 1,
        // 0, 0.
        for (int shift = 0; shift < 32; shift += 8)
            block.push_back(static_cast<u8>(handle >> shift));
        block.push_back(card.m_Enabled);
        ++count;
    }
    for (int i = 0; i < 4; ++i)
        block[static_cast<size_t>(i)] = static_cast<u8>(count >> (8 * i));
    return file && std::fwrite(block.data(), 1, block.size(), file) == block.size();
}

// Applies the saved flags to cards that are already loaded, so Create has to come first. Cards
// without a record keep their present flag. As SaveCardStates leaves disabled cards out, the saved
// set comes back exactly only if the flags were cleared beforehand.
bool CDataBase::LoadCardStates(std::FILE* file)
{
    if (!file)
        return false;
    auto readU32 = [file](u32& value) {
        u8 b[4];
        if (std::fread(b, 1, 4, file) != 4)
            return false;
        // Each byte is widened before the shift so that a top byte of 128 or more does not run
        // into the sign bit of an int.
        value = static_cast<u32>(b[0]) | (static_cast<u32>(b[1]) << 8) | (static_cast<u32>(b[2]) << 16) |
                (static_cast<u32>(b[3]) << 24);
        return true;
    };
    u32 count = 0;
    if (!readU32(count))
        return false;
    // Read aside: a block cut short changes no card. The count is not
    // trusted for a reservation; records grow as they are read.
    std::vector<std::pair<u32, u8>> records;
    // A count larger than the data ends at the first short read, which returns false.
    for (u32 i = 0; i < count; ++i)
    {
        u32 handle = 0;
        u8 flag = 0;
        if (!readU32(handle) || std::fread(&flag, 1, 1, file) != 1)
            return false;
        records.emplace_back(handle, flag);
    }
    for (const auto& [handle, flag] : records)
    {
        auto it = m_Cards.find(handle);
        // Records whose card no longer exists are passed over, and the load still succeeds.
        if (it != m_Cards.end())
            it->second.m_Enabled = flag;
    }
    return true;
}

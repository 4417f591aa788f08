// The encyclopedia functions: the core's database, built by a definition
// script of its own (CreateDatabase runs its Initialize, which calls
// AddChapter, AddSubChapter and AddCard) and walked by the encyclopedia
// screen's script. The database traces its own failures; here they become
// -1. The three raw functions read their arguments from the top of the
// stack and never raise a Lua error.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "host/FloatConvert.h"
#include "script/Lua40.h"
#include "ui/DataBase.h"
#include "ui/Interface.h"

#include <cstring>
#include <string>

namespace
{
CDataBase* Base()
{
    CCore* core = CCore::PeekInstance();
    return core ? &core->m_DataBase : nullptr;
}

i32 Result(bool done)
{
    return done ? 0 : -1;
}

CInterface* CurrentInterface()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_CurrentInterface : nullptr;
}

// The value at `index` as the integer the raw functions work on: 0 for a
// missing value or one that is not a number, truncated toward zero
// otherwise.
i32 RawInteger(lua_State* L, int index)
{
    if (lua_gettop(L) < -index)
        return 0;
    return TruncateToInt32(lua_tonumber(L, index));
}

int PushFailure(lua_State* L)
{
    lua_pushnumber(L, -1);
    return 1;
}

// A text-table text: empty for id 0 and for an id the table lacks.
const char* Text(u32 id)
{
    CCore* core = CCore::PeekInstance();
    const char* text = core ? core->m_TextTable.GetText(id) : nullptr;
    return text ? text : "";
}
} // namespace

i32 CScriptFunction::CreateDatabase(const char* file)
{
    CDataBase* base = Base();
    return base ? Result(base->Create(file)) : -1;
}

i32 CScriptFunction::DestroyDatabase()
{
    if (CDataBase* base = Base())
        base->Clear();
    return 0;
}

namespace
{
// What one addition keeps in the database (its record in a tree, its handle
// in its parent's list, its text), counted against the scripts' memory cap
// before it is added and given back when the addition fails; past the cap
// nothing is added and the call fails as at the cap.
constexpr size_t kEntryBytes = 64 + sizeof(u32);
template <class Add> i32 AddCharged(size_t bytes, Add add)
{
    CDataBase* base = Base();
    if (!base || !Lua40Charge(CScriptFunction::GetState(), base->m_ScriptCharge, kEntryBytes + bytes))
        return -1;
    const bool added = add(*base);
    if (!added)
        base->m_ScriptCharge.Release(kEntryBytes + bytes);
    return Result(added);
}
} // namespace

i32 CScriptFunction::AddChapter(i32 chapter, i32 nameId)
{
    return AddCharged(sizeof(CDataBaseChapter), [&](CDataBase& base)
                      { return base.AddChapter(static_cast<u32>(chapter), static_cast<u32>(nameId)); });
}

i32 CScriptFunction::AddSubChapter(i32 chapter, i32 subChapter, i32 nameId)
{
    return AddCharged(sizeof(CDataBaseSubChapter),
                      [&](CDataBase& base)
                      {
                          return base.AddSubChapter(static_cast<u32>(chapter), static_cast<u32>(subChapter),
                                                    static_cast<u32>(nameId));
                      });
}

i32 CScriptFunction::AddCard(i32 chapter, i32 subChapter, i32 card, i32 titleId, i32 secondId,
                             const char* plainText, i32 thirdId, i32 fourthId)
{
    return AddCharged(sizeof(CDataBaseCard) + (plainText ? std::strlen(plainText) : 0),
                      [&](CDataBase& base)
                      {
                          CDataBaseCard record;
                          record.m_Enabled = 1;
                          record.m_ChapterHandle = static_cast<u32>(chapter);
                          record.m_SubChapterHandle = static_cast<u32>(subChapter);
                          record.m_TitleId = static_cast<u32>(titleId);
                          record.m_TextId = static_cast<u32>(secondId);
                          record.m_LegendId = static_cast<u32>(thirdId);
                          record.m_CopyrightId = static_cast<u32>(fourthId);
                          record.m_PictureFile = plainText ? plainText : ""; // nil reads as an empty text
                          return base.AddCard(static_cast<u32>(card), &record);
                      });
}

i32 CScriptFunction::SetCard(i32 card)
{
    CDataBase* base = Base();
    return base ? Result(base->SetCurCardByHandle(static_cast<u32>(card))) : -1;
}

u32 CScriptFunction::GetNextCard()
{
    CDataBase* base = Base();
    return static_cast<u32>(base ? base->GetNextCardByHandle() : -1);
}

u32 CScriptFunction::GetPrevCard()
{
    CDataBase* base = Base();
    return static_cast<u32>(base ? base->GetPrevCardByHandle() : -1);
}

i32 CScriptFunction::ShowBaseDoc(const char* view, i32 handle)
{
    CInterface* interface = CurrentInterface();
    if (!interface)
        return -1;
    static const char* const kViews[] = {"INDEX", "CHAPTER", "SUBCHAPTER", "CARD"};
    const char* name = view ? view : ""; // nil reads as an empty text
    for (int number = 0; number < 4; ++number)
        if (std::strcmp(name, kViews[number]) == 0)
            return Result(interface->ShowBaseDoc(number, handle));
    return -1;
}

i32 CScriptFunction::CloseBaseDoc()
{
    CInterface* interface = CurrentInterface();
    return interface ? Result(interface->CloseBaseDoc()) : -1;
}

int ScriptSetCurChapter(lua_State* L)
{
    const i32 index = RawInteger(L, -1);
    CDataBase* base = Base();
    // A negative position compares as too large.
    const i32 chapter = base ? base->SetCurChapterByIndex(static_cast<u32>(index)) : -1;
    if (chapter == -1)
        return PushFailure(L);
    std::string links;
    base->BuildSubChapterLinkText(static_cast<u32>(index), links);
    lua_pushnumber(L, chapter);
    lua_pushlstring(L, links.data(), links.size());
    // Handles are the scripts' own numbers, signed.
    lua_pushnumber(L, static_cast<i32>(base->GetCurSubChapterHandle()));
    return 3;
}

// The chapter becomes current first: the database sets the current
// sub-chapter within the current chapter.
int ScriptSetCurSubChapter(lua_State* L)
{
    const i32 chapter = RawInteger(L, -2);
    const i32 subChapter = RawInteger(L, -1);
    CDataBase* base = Base();
    if (!base || !base->SetCurChapterByHandle(static_cast<u32>(chapter)) ||
        !base->SetCurSubChapterByHandle(static_cast<u32>(subChapter)))
        return PushFailure(L);
    std::string links;
    base->BuildCardLinkText(static_cast<u32>(chapter), static_cast<u32>(subChapter), links);
    lua_pushnumber(L, 0);
    lua_pushlstring(L, links.data(), links.size());
    return 2;
}

int ScriptGetCard(lua_State* L)
{
    const i32 handle = RawInteger(L, -1);
    CDataBase* base = Base();
    const CDataBaseCard* card = base ? base->GetCardByHandle(static_cast<u32>(handle)) : nullptr;
    if (!card)
        return PushFailure(L);
    lua_pushnumber(L, 0);
    lua_pushstring(L, Text(card->m_TextId));
    lua_pushstring(L, Text(card->m_TitleId));
    lua_pushlstring(L, card->m_PictureFile.data(), card->m_PictureFile.size());
    lua_pushstring(L, Text(card->m_LegendId));
    lua_pushstring(L, Text(card->m_CopyrightId));
    return 6;
}

// The encyclopedia functions over the core's database and text table, and
// the three raw functions called from Lua as the screen's scripts call them.
#include "core/CoreTestUtil.h"
#include "script/api/ScriptFunction.h"
#include "ui/EncyclopediaTestUtil.h"

#include <string>
#include <vector>

using F = CScriptFunction;

class EncyclopediaFunctionsTest : public EncyclopediaTest
{
protected:
    void SetUp() override
    {
        EncyclopediaTest::SetUp();
        Open();
        lua_State* L = manager->m_LuaState;
        lua_register(L, "SetCurChapter", ScriptSetCurChapter);
        lua_register(L, "SetCurSubChapter", ScriptSetCurSubChapter);
        lua_register(L, "GetCard", ScriptGetCard);
        SetTexts({{10, "Flore"}, {11, "Arbres"}, {12, "Fleurs"}, {13, "Faune"}, {14, "Mer"}, {20, "Chene"},
                  {21, "Hetre"}, {30, "Un arbre"}, {31, "Legende"}, {32, "(c) Musee"}});
    }
    // Chapters 7 ("Flore": sub-chapters 2 "Arbres" with cards 5 and 6, 3
    // "Fleurs" with card 8), 4 ("Faune") and 9 ("Mer"), in that order.
    void Fill()
    {
        ASSERT_EQ(F::AddChapter(7, 10), 0);
        ASSERT_EQ(F::AddChapter(4, 13), 0);
        ASSERT_EQ(F::AddChapter(9, 14), 0);
        ASSERT_EQ(F::AddSubChapter(7, 2, 11), 0);
        ASSERT_EQ(F::AddSubChapter(7, 3, 12), 0);
        ASSERT_EQ(F::AddCard(7, 2, 5, 20, 30, "Img\\Chene.jpg", 31, 32), 0);
        ASSERT_EQ(F::AddCard(7, 2, 6, 21, 0, nullptr, 0, 0), 0);
        ASSERT_EQ(F::AddCard(7, 3, 8, 0, 30, "", 0, 99), 0);
    }
    // `call` (Lua text) run in the script state; its results as texts.
    std::vector<std::string> Lua(const std::string& call)
    {
        lua_State* L = manager->m_LuaState;
        const int top = lua_gettop(L);
        std::vector<std::string> out;
        const std::string chunk = "return " + call;
        if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
            out.push_back("error: " + std::string(lua_tostring(L, -1)));
        else
            for (int i = top + 1; i <= lua_gettop(L); ++i)
                out.push_back(lua_type(L, i) == LUA_TNUMBER ? std::to_string(lua_tointeger(L, i))
                                                            : "'" + std::string(lua_tostring(L, i)) + "'");
        lua_settop(L, top);
        return out;
    }
    using Results = std::vector<std::string>;
};

TEST_F(EncyclopediaFunctionsTest, SetCurChapterCountsChaptersInTheOrderAdded)
{
    Fill();
    const Results first = {"7", "'@2[Arbres]\r\n@3[Fleurs]\r\n'", "2"};
    EXPECT_EQ(Lua("SetCurChapter(0)"), first);
    EXPECT_EQ(Lua("SetCurChapter(3)"), Results{"-1"});
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ SetCurChapterByIndex ) : Erreur chapitre introuvable !"), 1);
    EXPECT_EQ(Lua("SetCurChapter(-1)"), Results{"-1"}) << "a negative position is too large";
    // The last argument counts, truncated; nothing or a non-number reads 0.
    EXPECT_EQ(Lua("SetCurChapter(2, 0.9)"), first);
    EXPECT_EQ(Lua("SetCurChapter()"), first);
    EXPECT_EQ(Lua("SetCurChapter('x')"), first);
    EXPECT_EQ(Lua("SetCurChapter(1.7)")[0], "4");
    EXPECT_EQ(db().GetCurChapterHandle(), 4u);
}

TEST_F(EncyclopediaFunctionsTest, SetCurSubChapterListsItsCards)
{
    Fill();
    EXPECT_EQ(Lua("SetCurSubChapter(7, 2)"), (Results{"0", "'@5[Chene]\r\n@6[Hetre]\r\n'"}));
    EXPECT_EQ(db().GetCurSubChapterHandle(), 2u);
    db().EnableCard(6, 0);
    // The title of card 8 is id 0: an empty name.
    EXPECT_EQ(Lua("SetCurSubChapter(7, 3)"), (Results{"0", "'@8[]\r\n'"}));
    EXPECT_EQ(Lua("SetCurSubChapter(7, 2)"), (Results{"0", "'@5[Chene]\r\nHetre\r\n'"}));
    EXPECT_EQ(Lua("SetCurSubChapter(7, 4)"), Results{"-1"});
    EXPECT_EQ(Lua("SetCurSubChapter(5, 2)"), Results{"-1"});
    // Only one argument: chapter 0, which does not exist.
    EXPECT_EQ(Lua("SetCurSubChapter(2)"), Results{"-1"});
    EXPECT_EQ(Lua("SetCurSubChapter()"), Results{"-1"});
}

TEST_F(EncyclopediaFunctionsTest, GetCardGivesTheTextsInTheScriptsOrder)
{
    Fill();
    EXPECT_EQ(Lua("GetCard(5)"), (Results{"0", "'Un arbre'", "'Chene'", "'Img\\Chene.jpg'", "'Legende'", "'(c) Musee'"}));
    // Title id 0 and an id the table lacks give empty texts; nil read as empty.
    EXPECT_EQ(Lua("GetCard(8)"), (Results{"0", "'Un arbre'", "''", "''", "''", "''"}));
    EXPECT_EQ(Lua("GetCard(6)"), (Results{"0", "''", "'Hetre'", "''", "''", "''"}));
    EXPECT_EQ(Lua("GetCard(1, 6.5)")[2], "'Hetre'");
    EXPECT_EQ(Lua("GetCard(77)"), Results{"-1"});
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ GetCardByHandle ) : Erreur card introuvable !"), 1);
    EXPECT_EQ(Lua("GetCard()"), Results{"-1"}) << "card 0";
}

TEST_F(EncyclopediaFunctionsTest, CardsWalkAndAreGoneAfterDestroyDatabase)
{
    Fill();
    EXPECT_EQ(F::SetCard(6), 0);
    EXPECT_EQ(db().GetCurChapterHandle(), 7u);
    EXPECT_EQ(F::GetNextCard(), 5u);
    EXPECT_EQ(F::GetPrevCard(), 5u);
    EXPECT_EQ(F::SetCard(8), 0);
    EXPECT_EQ(db().GetCurSubChapterHandle(), 3u);
    EXPECT_EQ(F::SetCard(77), -1);

    EXPECT_EQ(F::DestroyDatabase(), 0);
    EXPECT_EQ(Lua("GetCard(5)"), Results{"-1"});
    EXPECT_EQ(F::GetNextCard(), 4294967295u);
    EXPECT_EQ(F::GetPrevCard(), 4294967295u);
    EXPECT_EQ(Lua("SetCurChapter(0)"), Results{"-1"});
}

TEST_F(EncyclopediaFunctionsTest, AdditionsNeedTheirChapterAndSubChapter)
{
    ASSERT_EQ(F::AddChapter(7, 10), 0);
    EXPECT_EQ(F::AddSubChapter(8, 2, 11), -1);
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ AddSubChapter ) : Erreur chapitre introuvable !"), 1);
    ASSERT_EQ(F::AddSubChapter(7, 2, 11), 0);
    EXPECT_EQ(F::AddCard(8, 2, 5, 20, 0, "", 0, 0), -1);
    EXPECT_EQ(F::AddCard(7, 3, 5, 20, 0, "", 0, 0), -1);
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ AddCard ) : Erreur chapitre introuvable !"), 2);
    EXPECT_TRUE(db().GetCards().empty());
}

TEST_F(EncyclopediaFunctionsTest, CreateDatabaseRunsItsScriptOnAClearedDatabase)
{
    // The definition script's Initialize runs (it adds nothing here) and
    // what the database held before goes.
    WriteScript("Scp/Base.scp", "BASE = {}\nfunction BASE.Initialize()\n  built = 1\nend\n");
    Fill();
    EXPECT_EQ(F::CreateDatabase("Scp\\Base.scp"), 0);
    EXPECT_EQ(Global("built"), "1");
    EXPECT_TRUE(db().GetChapters().empty());
    EXPECT_EQ(F::CreateDatabase("Scp\\Missing.scp"), -1);
    EXPECT_EQ(F::CreateDatabase(nullptr), -1);
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ Create ) : Erreur création script !"), 2);
}

TEST_F(EncyclopediaFunctionsTest, ShowBaseDocNamesItsViewsExactly)
{
    EXPECT_EQ(F::ShowBaseDoc("CARD", 5), -1) << "no current interface";
    EXPECT_EQ(F::CloseBaseDoc(), -1);
    auto* interface = new TestInterface(); // the core deletes it
    core->m_CurrentInterface = interface;
    const struct
    {
        const char* name;
        int view;
    } views[] = {{"INDEX", 0}, {"CHAPTER", 1}, {"SUBCHAPTER", 2}, {"CARD", 3}};
    for (const auto& v : views)
    {
        EXPECT_EQ(F::ShowBaseDoc(v.name, 40 + v.view), 0) << v.name;
        EXPECT_EQ(interface->m_BaseDocKind, v.view);
        EXPECT_EQ(interface->m_BaseDocId, 40 + v.view);
        EXPECT_EQ(interface->m_BaseDocOpen, 1);
        EXPECT_EQ(F::CloseBaseDoc(), 0);
        EXPECT_EQ(interface->m_BaseDocOpen, 0);
    }
    for (const char* other : {"card", "CARDS", "", static_cast<const char*>(nullptr)})
    {
        EXPECT_EQ(F::ShowBaseDoc(other, 9), -1);
        EXPECT_EQ(interface->m_BaseDocOpen, 0) << "nothing recorded";
        EXPECT_EQ(interface->m_BaseDocId, 43);
    }
}

// What the scripts add to the database (chapters, sub-chapters, cards and
// their texts) counts against the scripts' memory cap until the database is
// cleared: a line adding cards without end stops at the cap with its trace,
// and an addition that fails keeps nothing charged.
TEST_F(EncyclopediaFunctionsTest, AdditionsStopAtTheMemoryCap)
{
    lua_State* L = manager->m_LuaState;
    CScriptMemoryCharge most;
    most.Take(Lua40StateMemoryCap(L) - Lua40StateMemoryUse(L) - (std::size_t{2} << 20));
    const std::size_t before = g_ScriptEngineBytes;
    EXPECT_EQ(F::AddCard(8, 2, 5, 20, 0, "", 0, 0), -1);
    EXPECT_EQ(g_ScriptEngineBytes, before);
    const std::string line = "AddChapter(7, 10) AddSubChapter(7, 2, 11) s = strrep('x', 1000) "
                             "for i = 1, 100000 do AddCard(7, 2, i, 0, 0, s, 0, 0) end";
    EXPECT_NE(lua_dobuffer(L, line.data(), line.size(), "Scp\\Cards.scp"), 0);
    EXPECT_EQ(Traced("Erreur Lua : Scp\\Cards.scp: not enough memory"), 1) << host.system.DebugText();
    const std::size_t cards = db().GetCards().size();
    EXPECT_GT(cards, 100u);
    EXPECT_LT(cards, 3000u);
    EXPECT_GT(g_ScriptEngineBytes, before + cards * 1000);
    EXPECT_EQ(F::DestroyDatabase(), 0);
    EXPECT_EQ(g_ScriptEngineBytes, before);
    most.Release();
}

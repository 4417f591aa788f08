/*
 * Exercises the core's card database, where chapters hold sub-chapters and sub-chapters list
 * cards, addressed by numeric handles. One test fills it from a Lua script through the Bind
 * functions, the others by hand. They then move the current chapter, sub-chapter and card, build
 * link texts, and pass card states through temporary files. Many failures are checked by return
 * value and by counting a traced message, so the wording of those messages is under test too.
 */
#include "EncyclopediaTestUtil.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Goes through i32 because converting a negative double straight to an unsigned type is undefined
// in C++; this way a script's -1 arrives as 0xFFFFFFFF.
u32 Arg(lua_State* L, int index)
{
    return static_cast<u32>(static_cast<i32>(lua_tonumber(L, index)));
}
int BindAddChapter(lua_State* L)
{
    CCore::GetInstance()->m_DataBase.AddChapter(Arg(L, 1), Arg(L, 2));
    return 0;
}
int BindAddSubChapter(lua_State* L)
{
    CCore::GetInstance()->m_DataBase.AddSubChapter(Arg(L, 1), Arg(L, 2), Arg(L, 3));
    return 0;
}
int BindAddCard(lua_State* L)
{
    CDataBaseCard card;
    card.m_ChapterHandle = Arg(L, 1);
    card.m_SubChapterHandle = Arg(L, 2);
    card.m_TitleId = Arg(L, 4);
    card.m_TextId = Arg(L, 5);
    // lua_tostring gives null for an argument that is neither string nor number, and a std::string
    // must not be built from null.
    card.m_PictureFile = lua_tostring(L, 6) ? lua_tostring(L, 6) : "";
    card.m_LegendId = Arg(L, 7);
    card.m_CopyrightId = Arg(L, 8);
    CCore::GetInstance()->m_DataBase.AddCard(Arg(L, 3), &card);
    return 0;
}
int BindEnableCard(lua_State* L)
{
    CCore::GetInstance()->m_DataBase.EnableCard(Arg(L, 1), static_cast<u8>(Arg(L, 2)));
    return 0;
}

// Rewinding first lets a file just written be read from its start, and C also demands a reposition
// between writing and reading one stream.
std::vector<u8> Bytes(std::FILE* f)
{
    std::vector<u8> out;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;)
        out.push_back(static_cast<u8>(c));
    return out;
}

// An empty vector gives an empty file, a failed tmpfile gives null, and the caller closes the
// stream.
std::FILE* FileOf(const std::vector<u8>& bytes)
{
    std::FILE* f = std::tmpfile();
    if (f && !bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    if (f)
        std::rewind(f);
    return f;
}
} // namespace

class DataBaseTest : public EncyclopediaTest
{
protected:
    void SetUp() override
    {
        EncyclopediaTest::SetUp();
        SetTexts({{10, "Flore"}, {11, "Arbres"}, {12, "Fleurs"}, {20, "Chene"}, {21, "Hetre"}, {22, "Rose"}});
    }
    // Chapter 1 ("Flore") with sub-chapters 2 ("Arbres": cards 5, 7, 9) and
    // 3 ("Fleurs": card 4).
    void Fill()
    {
        // Parents go in before children: AddSubChapter fails without its chapter, and AddCard
        // fails when the chapter has no sub-chapters.
        db().AddChapter(1, 10);
        db().AddSubChapter(1, 2, 11);
        db().AddSubChapter(1, 3, 12);
        for (u32 handle : {5u, 7u, 9u})
        {
            CDataBaseCard card = Card(1, 2, handle == 7 ? 21 : 20);
            ASSERT_TRUE(db().AddCard(handle, &card));
        }
        CDataBaseCard rose = Card(1, 3, 22);
        ASSERT_TRUE(db().AddCard(4, &rose));
    }
};

// Create empties the database, runs BASE.Initialize from the script, removes the script and leaves
// the cards enabled, so the script's own EnableCard(7, 0) does not last.
TEST_F(DataBaseTest, CreateRunsTheDefinitionScriptAndEnablesEveryCard)
{
    Open();
    lua_register(manager->m_LuaState, "AddChapter", BindAddChapter);
    lua_register(manager->m_LuaState, "AddSubChapter", BindAddSubChapter);
    lua_register(manager->m_LuaState, "AddCard", BindAddCard);
    lua_register(manager->m_LuaState, "EnableCard", BindEnableCard);
    // Four backslashes here are two in the script file, which Lua reads as one, giving the picture
    // name with a single backslash.
    WriteScript("Scp/Base.scp", "BASE = {}\n"
                                "function BASE.Initialize()\n"
                                "  AddChapter(1, 10)\n"
                                "  AddSubChapter(1, 2, 11)\n"
                                "  AddCard(1, 2, 5, 20, 0, \"Img\\\\Chene.jpg\", 0, 0)\n"
                                "  AddCard(1, 2, 7, 21, 0, \"\", 0, 0)\n"
                                "  EnableCard(7, 0)\n"
                                "end\n");
    CDataBaseCard stale = Card(0, 0, 22);
    db().AddCard(0, &stale); // Create clears what was there
    const size_t scripts = manager->m_Scripts.size();
    ASSERT_TRUE(db().Create("Scp\\Base.scp"));
    EXPECT_EQ(manager->m_Scripts.size(), scripts); // the script is gone again
    EXPECT_EQ(db().GetCards().size(), 2u);
    EXPECT_TRUE(db().IsCardEnabled(5));
    EXPECT_TRUE(db().IsCardEnabled(7));
    EXPECT_EQ(db().GetCardByHandle(5)->m_PictureFile, "Img\\Chene.jpg");
    std::string text;
    // An enabled card is written as a link, @handle[title], a disabled one as its bare title; each
    // entry ends in CR LF.
    ASSERT_TRUE(db().BuildCardLinkText(1, 2, text));
    EXPECT_EQ(text, "@5[Chene]\r\n@7[Hetre]\r\n");

    db().EnableAllCards(0);
    ASSERT_TRUE(db().BuildCardLinkText(1, 2, text));
    EXPECT_EQ(text, "Chene\r\nHetre\r\n");

    // A script that cannot be loaded still costs the old content: the two cards are gone although
    // Create returns false.
    EXPECT_FALSE(db().Create("Scp\\Missing.scp"));
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ Create ) : Erreur création script !"), 1);
    EXPECT_TRUE(db().GetCards().empty());
}

struct StepCase
{
    const char* name;
    u32 current;
    bool next;
    i32 expected;
};

// WithParamInterface is mixed in rather than TestWithParam, which would bring in a second
// testing::Test base beside the one from the fixture.
class DataBaseStepTest : public DataBaseTest, public ::testing::WithParamInterface<StepCase>
{
};

// Sub-chapter 2 holds 5, 7, 9 in that order, so next of 9 is 5 and previous of 5 is 9; card 4,
// alone in sub-chapter 3, is its own neighbour. The step only reports a handle and leaves the
// current card where it was.
TEST_P(DataBaseStepTest, NavigationWrapsInsideTheSubChapter)
{
    Fill();
    const StepCase& c = GetParam();
    ASSERT_TRUE(db().SetCurCardByHandle(c.current));
    EXPECT_EQ(c.next ? db().GetNextCardByHandle() : db().GetPrevCardByHandle(), c.expected);
    EXPECT_EQ(db().GetCurCardHandle(), static_cast<i32>(c.current));
}

INSTANTIATE_TEST_SUITE_P(Cards, DataBaseStepTest,
                         ::testing::Values(StepCase{"NextOfSeven", 7, true, 9}, StepCase{"NextOfLast", 9, true, 5},
                                           StepCase{"PrevOfFirst", 5, false, 9},
                                           StepCase{"PrevOfSeven", 7, false, 5},
                                           StepCase{"AloneNext", 4, true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataBaseTest, NavigationNeedsACurrentCardInTheCurrentSubChapter)
{
    Fill();
    EXPECT_EQ(db().GetNextCardByHandle(), -1); // no current card, no message
    EXPECT_EQ(Traced("GetNextCardByHandle"), 0);
    ASSERT_TRUE(db().SetCurCardByHandle(7));
    // Card 7 remains current but lies in sub-chapter 2, so the search for it among the cards of
    // sub-chapter 3 fails.
    ASSERT_TRUE(db().SetCurSubChapterByHandle(3));
    EXPECT_EQ(db().GetPrevCardByHandle(), -1);
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ GetPrevCardByHandle ) : Erreur sous-chapitre suivant introuvable !"), 1);
    // The card's chapter gone: no current chapter afterwards.
    CDataBaseCard orphan = Card(1, 2, 20);
    ASSERT_TRUE(db().AddCard(8, &orphan));
    // GetCardByHandle hands out the stored card itself, so this write changes the database after
    // AddCard has already accepted a valid chapter.
    db().GetCardByHandle(8)->m_ChapterHandle = 99;
    EXPECT_FALSE(db().SetCurCardByHandle(8));
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ SetCurCardByHandle ) : Erreur chapitre introuvable !"), 1);
    EXPECT_FALSE(db().GetCurChapterHandle().has_value());
    EXPECT_EQ(db().GetNextCardByHandle(), -1);
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ GetNextCardByHandle ) : Erreur iterateur de chapitre invalide !"), 1);
}

TEST_F(DataBaseTest, LookupsTraceAndReport)
{
    EXPECT_FALSE(db().AddSubChapter(1, 2, 11));
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ AddSubChapter ) : Erreur chapitre introuvable !"), 1);
    EXPECT_FALSE(db().AddCard(3, nullptr));
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ AddCard ) : Erreur pointeur de fiche invalide !"), 1);
    EXPECT_EQ(db().GetCurSubChapterHandle(), 0u);
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ GetCurSubChapterHandle ) : Erreur iterateur de chapitre invalide !"), 1);

    db().AddChapter(1, 10);
    EXPECT_EQ(db().GetCurChapterHandle(), 1u);
    // A chapter without sub-chapters counts as missing for this lookup only.
    EXPECT_EQ(db().GetChapterByHandle(1), nullptr);
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ GetChapterByHandle ) : Erreur chapitre introuvable !"), 1);
    EXPECT_STREQ(db().GetChapterName(1), "Flore");
    CDataBaseCard card = Card(1, 2, 20);
    // Chapter 1 exists, but without sub-chapters AddCard refuses it with the missing-chapter
    // message.
    EXPECT_FALSE(db().AddCard(5, &card));
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ AddCard ) : Erreur chapitre introuvable !"), 1);

    db().Clear();
    EXPECT_FALSE(db().GetCurChapterHandle().has_value());
    Fill();
    EXPECT_NE(db().GetChapterByHandle(1), nullptr);
    EXPECT_EQ(db().GetCurSubChapterHandle(), 2u);
    EXPECT_STREQ(db().GetSubChapterName(1, 3), "Fleurs");
    EXPECT_EQ(db().GetSubChapterName(1, 9), nullptr);
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ GetSubChapterName ) : Erreur sous-chapitre introuvable !"), 1);
    // Both arguments are zero-based positions, not handles: chapter 0, sub-chapter 1 is handle 3,
    // and position 2 is past the end. GetSubChapterIndexByHandle below goes the other way, from
    // handles 1 and 3 to position 1.
    EXPECT_EQ(db().GetSubChapterHandle(0, 1), 3);
    EXPECT_EQ(db().GetSubChapterHandle(0, 2), -1);
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ GetSubChapterHandle ) : Erreur sous-chapitre introuvable !"), 1);
    EXPECT_EQ(db().GetSubChapterIndexByHandle(1, 3), 1);
    EXPECT_EQ(db().SetCurChapterByIndex(1), -1);
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ SetCurChapterByIndex ) : Erreur chapitre introuvable !"), 1);
    // A failed build leaves the output string alone; the successful one further down replaces it,
    // so "kept" does not stand in front of the links.
    std::string text = "kept";
    EXPECT_FALSE(db().BuildSubChapterLinkTextByHandle(42, text));
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ BuildSubChapterLinkTextByHandle ) : Le chapitre 42 n'existe pas !"), 1);
    EXPECT_EQ(text, "kept");
    ASSERT_TRUE(db().BuildSubChapterLinkText(0, text));
    EXPECT_EQ(text, "@2[Arbres]\r\n@3[Fleurs]\r\n");
    EXPECT_FALSE(db().BuildCardLinkText(1, 9, text));
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ BuildCardLinkText ) : Erreur sous-chapitre introuvable !"), 1);
    db().EnableCard(77, 0);
    EXPECT_EQ(Traced("Erreur ( CDataBase \\ GetCardByHandle ) : Erreur card introuvable !"), 1);
    EXPECT_FALSE(db().IsCardEnabled(77));
}

TEST_F(DataBaseTest, HandleZeroIsListedNowhereAndARepeatedHandleIsListedTwice)
{
    Fill();
    CDataBaseCard hidden = Card(1, 2, 22);
    ASSERT_TRUE(db().AddCard(0, &hidden));
    ASSERT_NE(db().GetCardByHandle(0), nullptr);
    CDataBaseCard again = Card(1, 2, 22);
    ASSERT_TRUE(db().AddCard(5, &again));
    // The second card replaces the first under handle 5, but the handle joins the sub-chapter's
    // list again. The text therefore runs 5, 7, 9, 5, with both fives showing title 22, "Rose".
    EXPECT_EQ(db().GetCardByHandle(5)->m_TitleId, 22u);
    std::string text;
    ASSERT_TRUE(db().BuildCardLinkText(1, 2, text));
    EXPECT_EQ(text, "@5[Rose]\r\n@7[Hetre]\r\n@9[Chene]\r\n@5[Rose]\r\n");
}

TEST_F(DataBaseTest, CardStatesAreWrittenAndReadByteForByte)
{
    db().AddChapter(1, 10);
    db().AddSubChapter(1, 2, 11);
    for (u32 handle : {1u, 3u, 5u, 8u, 300u})
    {
        CDataBaseCard card = Card(1, 2, 20);
        card.m_Enabled = handle == 3 || handle == 8 ? 1 : 0;
        ASSERT_TRUE(db().AddCard(handle, &card));
    }
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(db().SaveCardStates(f));
    const std::vector<u8> block = Bytes(f);
    std::fclose(f);
    // The block is a four-byte little-endian count, then five bytes per enabled card: handle and
    // flag. Cards 3 and 8 give 4 + 2 * 5 = 14 bytes; the disabled 1, 5 and 300 are not written.
    EXPECT_EQ(block, (std::vector<u8>{2, 0, 0, 0, 3, 0, 0, 0, 1, 8, 0, 0, 0, 1}));

    // Into a database where 5 is enabled: 5 keeps its state, 3 and 8 are set.
    db().EnableAllCards(0);
    db().EnableCard(5, 1);
    f = FileOf(block);
    ASSERT_TRUE(db().LoadCardStates(f));
    std::fclose(f);
    for (u32 handle : {3u, 5u, 8u})
        EXPECT_TRUE(db().IsCardEnabled(handle)) << handle;
    EXPECT_FALSE(db().IsCardEnabled(1));

    // A record naming an unknown card is dropped; a 0 flag disables.
    f = FileOf({2, 0, 0, 0, 9, 0, 0, 0, 1, 3, 0, 0, 0, 0});
    ASSERT_TRUE(db().LoadCardStates(f));
    std::fclose(f);
    EXPECT_FALSE(db().IsCardEnabled(3));
    EXPECT_EQ(db().GetCardByHandle(9), nullptr);
}

TEST_F(DataBaseTest, CardStateFailuresAreReportedAndChangeNothing)
{
    Fill();
    db().EnableAllCards(0);
    // The first record is whole, the second cut short: nothing is applied.
    for (const std::vector<u8>& bad : {std::vector<u8>{}, std::vector<u8>{2, 0}, std::vector<u8>{2, 0, 0, 0, 5, 0, 0, 0, 1, 7, 0},
                                       std::vector<u8>{0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 1}})
    {
        std::FILE* f = FileOf(bad);
        // The blocks are 0, 2, 11 and 9 bytes long, so the printed size tells which one failed.
        // The last claims 0xFFFFFFFF records and brings one. Both of the longer blocks hold a
        // complete record enabling card 5, which must still stay disabled.
        EXPECT_FALSE(db().LoadCardStates(f)) << bad.size();
        std::fclose(f);
        EXPECT_FALSE(db().IsCardEnabled(5));
    }
    EXPECT_FALSE(db().LoadCardStates(nullptr));

    // A file open for reading only takes no bytes.
    const std::string path = Folder() + "ro.bin";
    std::fclose(std::fopen(path.c_str(), "wb"));
    std::FILE* readOnly = std::fopen(path.c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(db().SaveCardStates(readOnly));
    std::fclose(readOnly);
}

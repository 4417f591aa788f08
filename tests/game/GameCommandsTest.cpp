// The game commands that scripts send to the application.
#include "ScreenTestUtil.h"

#include "game/BaseDocInterface.h"
#include "game/GameTestUtil.h"
#include "panorama/WarpItem.h"

namespace
{
// Drives the application through named commands with a text argument, as a script would, and
// checks both the text answered and the state left behind. A command with no answer compares equal
// to "(null)", so its effect has to be read from the application, the current interface, the
// journal or the trace. The fixture first gives the warp speeds a known value, and the
// parameterized suite builds on it. Several tests swap the current interface, because some
// commands act on whichever screen is in front. The last two run script files from the data tree
// and look at Lua globals and traced errors.
class GameCommandsTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // Both speeds are static and would carry over from an earlier test. No speed case selects
        // 9, so finding 9 afterwards means the command changed nothing.
        CWarpItem::SetSpeed(9.0f);
        CWarpItem::SetMouseVelocity(9.0f);
    }
};

TEST_F(GameCommandsTest, NamesIgnoreCaseButGetProfile)
{
    app->m_ProfileName = "Profile1";
    EXPECT_EQ(Send("GetProfile"), "Profile1");
    // This name is matched exactly, while the lower-case filter query below still gets its answer.
    EXPECT_EQ(Send("getprofile"), "(null)");
    EXPECT_EQ(Send("GETPROFILE"), "(null)");
    EXPECT_EQ(Send("iscolorfilterenabled"), "0");
    EXPECT_EQ(Send("NoSuchCommand", "1"), "(null)");
    EXPECT_EQ(app->CallGameScript(nullptr, nullptr), nullptr);
}

struct SpeedCase
{
    // Becomes the suffix of the generated test's name, so it must be unique and hold only
    // characters googletest accepts there.
    const char* name;
    const char* argument;
    float speed;
    float velocity;
};

class SpeedCommand : public GameCommandsTest, public ::testing::WithParamInterface<SpeedCase>
{
};

TEST_P(SpeedCommand, SelectsTheSpeedPairOrNothing)
{
    const SpeedCase& c = GetParam();
    EXPECT_EQ(Send("SETSPEED", c.argument), "(null)");
    EXPECT_FLOAT_EQ(CWarpItem::s_Speed, c.speed);
    EXPECT_FLOAT_EQ(CWarpItem::GetMouseVelocity(), c.velocity);
}

// Only the first character counts: "4x" selects 2.25 and 3 just as a plain 4 would. "5" and the
// empty argument select no pair and leave the fixture's 9 in both.
INSTANTIATE_TEST_SUITE_P(Game, SpeedCommand,
                         ::testing::Values(SpeedCase{"zero", "0", 0.25f, 1.0f},
                                           SpeedCase{"two", "2", 1.0f, 2.0f},
                                           SpeedCase{"firstCharacter", "4x", 2.25f, 3.0f},
                                           SpeedCase{"five", "5", 9.0f, 9.0f},
                                           SpeedCase{"empty", "", 9.0f, 9.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameCommandsTest, TheColorFilterClampsAsUnsignedAndStaysDisabled)
{
    EXPECT_EQ(Send("SetColorFilter", "R=300 G=-1 B=10 A=128"), "(null)");
    // The value is packed as alpha, red, green, blue. 300 is held at 255 (FF), and -1 taken as
    // unsigned is huge, so it also becomes FF rather than 0. 10 gives 0A and 128 gives 80.
    EXPECT_EQ(app->m_ColorFilter.GetValue(), 0x80FFFF0Au);
    EXPECT_EQ(Send("IsColorFilterEnabled"), "0");
    // Numbers that cannot be read count as 0.
    Send("SetColorFilter", "R=1 G=x B=3 A=4");
    // Red keeps its 1, but blue and alpha are 0 as well although 3 and 4 were sent: nothing after
    // the unreadable green is taken.
    EXPECT_EQ(app->m_ColorFilter.GetValue(), 0x00010000u);
    Send("EnableColorFilter");
    EXPECT_EQ(Send("IsColorFilterEnabled"), "1");
    Send("DisableColorFilter");
    EXPECT_EQ(Send("IsColorFilterEnabled"), "0");
}

// A script's filter commands on the software display: the frame's end
// draws the filter over the back surface while it is enabled, an
// unfinished frame does not.
using ColorFilterFrameTest = GameScreenTest;

TEST_F(ColorFilterFrameTest, AScriptEnablesTheFilterAndTheFrameDrawsIt)
{
    app->m_HardwareDisplay = 0;
    app->m_ColorFilter.Create(0);
    Clear(&BackSurface, CColor(0xFF102030));
    // Reads the pixel at the far corner, so the filter has to reach the end of the surface to
    // pass. The top byte is masked off and only the colour is compared.
    const auto pixel = [&]
    {
        BackSurface.flags |= kImageLockRead;
        BackSurface.Lock(0);
        const u32 p = *reinterpret_cast<const u32*>(BackSurface.PixelAddress(1023, 767)) & 0xFFFFFF;
        BackSurface.flags &= kImageUnlockMask;
        BackSurface.Unlock();
        return p;
    };
    lua_State* L = app->m_ScriptManager.m_LuaState;
    ASSERT_EQ(luaL_dostring(L, "SendCommand('SetColorFilter', 'R=16 G=8 B=0 A=255')"), 0);
    app->ForwardToInterface(1);
    EXPECT_EQ(pixel(), 0x102030u); // not enabled yet
    ASSERT_EQ(luaL_dostring(L, "SendCommand('EnableColorFilter', '')"), 0);
    app->ForwardToInterface(0);
    EXPECT_EQ(pixel(), 0x102030u);
    app->ForwardToInterface(1);
    // The filter is added channel by channel: 10+10=20, 20+08=28 and 30+00=30, in hexadecimal.
    EXPECT_EQ(pixel(), 0x202830u);
    ASSERT_EQ(luaL_dostring(L, "SendCommand('DisableColorFilter', '')"), 0);
    app->ForwardToInterface(1);
    // Disabling does not undo what was drawn. The surface is not cleared between frames, so one
    // more pass would have given 303030.
    EXPECT_EQ(pixel(), 0x202830u);
}

TEST_F(GameCommandsTest, SwitchesTakeTheFirstCharacter)
{
    auto* ui = new CMainInterface(1024, 768);
    app->m_SecondInterface = app->m_CurrentInterface = ui;
    Send("ShowSubtitles", "0");
    EXPECT_EQ(ui->m_Subtitles, 0);
    Send("ShowSubtitles", "1 please");
    EXPECT_EQ(ui->m_Subtitles, 1);
    Send("SetCenterView", "1");
    EXPECT_EQ(app->m_CenterMouse, 1);
    EXPECT_EQ(ui->m_CenterView, 1);
    // The current interface takes the flag, not the in-game one behind it.
    CMainInterface screen(640, 480);
    app->m_CurrentInterface = &screen;
    // An empty argument switches off, as "0" does.
    Send("SetCenterView", "");
    EXPECT_EQ(app->m_CenterMouse, 0);
    EXPECT_EQ(screen.m_CenterView, 0);
    EXPECT_EQ(ui->m_CenterView, 1);
    // The 0 seen above could be the screen's initial value; setting 1 shows that the command
    // really reaches it.
    Send("SetCenterView", "1");
    EXPECT_EQ(screen.m_CenterView, 1);
    // The local screen is destroyed when the test body ends, so the application must not keep
    // pointing at it.
    app->m_CurrentInterface = ui;
    Send("RestaureCam");
    EXPECT_EQ(app->m_CameraRestorePending, 1);
}

TEST_F(GameCommandsTest, NewsEntriesAreAddedOncePerId)
{
    // The answer is "0" for a new entry and "1" when the id is already listed.
    EXPECT_EQ(Send("AddNewsText", "12"), "0");
    EXPECT_EQ(Send("AddNewsText", "12"), "1");
    // Text and video entries share one set of ids. The answer is the same whether or not the entry
    // is added, so the size of the journal decides below.
    EXPECT_EQ(Send("AddNewsVideo", "12 spr\\Pic.SPR avi\\News.avi"), "(null)"); // the id is taken
    EXPECT_EQ(Send("AddNewsVideo", "13 spr\\Pic.SPR avi\\News.avi"), "(null)");
    ASSERT_EQ(g_Journal.size(), 2u);
    EXPECT_EQ(g_Journal[0].m_Type, 0u);
    EXPECT_EQ(g_Journal[0].m_Picture, "");
    EXPECT_EQ(g_Journal[1].m_Type, 1u);
    EXPECT_EQ(g_Journal[1].m_Id, 13u);
    EXPECT_EQ(g_Journal[1].m_Picture, "spr\\Pic.SPR");
    EXPECT_EQ(g_Journal[1].m_Video, "avi\\News.avi");
    g_nJournalPage = 2;
    Send("FillJournal");
    EXPECT_TRUE(g_Journal.empty());
    EXPECT_EQ(g_nJournalPage, 1);
}

TEST_F(GameCommandsTest, IncompleteNumbersAndLongWordsDoNothing)
{
    // One character more than the longest word accepted.
    const std::string longWord(256, 'p');
    EXPECT_EQ(Send("AddNewsText", "x"), "(null)");
    EXPECT_EQ(Send("AddNewsVideo", "14 only"), "(null)");
    EXPECT_EQ(Send("AddNewsVideo", ("15 " + longWord + " v.avi").c_str()), "(null)");
    EXPECT_EQ(Send("MsgBox", "1 2 3"), "(null)");
    EXPECT_TRUE(g_Journal.empty());
    EXPECT_TRUE(app->m_PostedModules.empty());
    // One trace for each refused command: no number, a missing second path, a word too long, and
    // three numbers where four are needed.
    EXPECT_EQ(Traced("argument invalide"), 4);
    // A word of 255 bytes is still taken.
    Send("AddNewsVideo", ("16 " + longWord.substr(1) + " v.avi").c_str());
    EXPECT_EQ(g_Journal.size(), 1u);
}

TEST_F(GameCommandsTest, JournalAndCardCommandsNeedTheirInterface)
{
    auto* plain = new CMainInterface(1024, 768);
    app->m_SecondInterface = app->m_CurrentInterface = plain;
    g_nJournalPage = 2;
    g_nJournalPageCount = 3;
    Send("JournalNext");
    Send("DisplayCard", "4");
    EXPECT_EQ(g_nJournalPage, 2);
    EXPECT_EQ(Traced("n'est pas le journal"), 1);
    EXPECT_EQ(Traced("n'est pas l'encyclopédie"), 1);

    CJournalInterface journal(1024, 768);
    app->m_CurrentInterface = &journal;
    // The page moves from 2 to the last one, 3, and a further step stays there. Stepping back from
    // the first page likewise stays at 1.
    Send("JournalNext");
    EXPECT_EQ(g_nJournalPage, 3);
    Send("JournalNext");
    EXPECT_EQ(g_nJournalPage, 3);
    Send("JournalStart");
    Send("JournalPrev");
    EXPECT_EQ(g_nJournalPage, 1);
    Send("JournalEnd");
    EXPECT_EQ(g_nJournalPage, 3);

    ASSERT_TRUE(app->m_DataBase.AddChapter(1, 1));
    ASSERT_TRUE(app->m_DataBase.AddSubChapter(1, 2, 2));
    const CDataBaseCard card = Card(1, 2, 3);
    ASSERT_TRUE(app->m_DataBase.AddCard(4, &card));
    ASSERT_TRUE(app->m_DataBase.AddCard(9, &card));
    CBaseDocInterface doc(1024, 768);
    app->m_CurrentInterface = &doc;
    Send("DisplayCard", "4");
    Send("DisplayCard", "9");
    Send("GetBack");
    // Going back moves only the position, from 2 to 1. Card 9 stays in the history, which lets the
    // forward command return to it.
    EXPECT_EQ(doc.m_History, (std::vector<u32>{4, 9}));
    EXPECT_EQ(doc.m_HistoryPosition, 1u);
    Send("GoTo");
    EXPECT_EQ(doc.m_HistoryPosition, 2u);
    // The journal and document screens are locals of this test, so the application is given the
    // plain interface again before they are destroyed.
    app->m_CurrentInterface = plain;
}

TEST_F(GameCommandsTest, CardsAreEnabledThroughTheDatabase)
{
    SetTexts({{1, "Chapter"}, {2, "Sub"}, {3, "Card"}});
    ASSERT_TRUE(app->m_DataBase.AddChapter(1, 1));
    ASSERT_TRUE(app->m_DataBase.AddSubChapter(1, 2, 2));
    const CDataBaseCard card = Card(1, 2, 3);
    ASSERT_TRUE(app->m_DataBase.AddCard(7, &card));
    EXPECT_EQ(Send("IsCardEnabled", "7"), "1");
    Send("EnableAllCards", "0");
    EXPECT_EQ(Send("IsCardEnabled", "7"), "0");
    Send("EnableCard", "7 1");
    EXPECT_EQ(Send("IsCardEnabled", "7"), "1");
    // The card is enabled at this point, so the 2 actively disables it instead of being ignored.
    Send("EnableCard", "7 2"); // only 1 enables
    EXPECT_EQ(Send("IsCardEnabled", "7"), "0");
    Send("EnableAllCards", "1");
    EXPECT_EQ(Send("IsCardEnabled", "7"), "1");
}

TEST_F(GameCommandsTest, MsgBoxQueuesTheModuleWithItsNumbers)
{
    EXPECT_EQ(Send("MsgBox", "4 3 2 1"), "1");
    ASSERT_EQ(app->m_PostedModules.size(), 1u);
    // The cast yields null if the queued object is of another type, which the assertion catches
    // before its values are read.
    auto* box = dynamic_cast<CGameModule*>(app->m_PostedModules.begin()->second);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetName(), "MsgBox");
    EXPECT_EQ(std::vector<i32>(box->m_MsgBoxValues, box->m_MsgBoxValues + 4), (std::vector<i32>{4, 3, 2, 1}));
}

TEST_F(GameCommandsTest, IncludeRunsAFileOfTheDataAndRefusesUnsafeNames)
{
    Open();
    WriteData("scp/Extra.scp", "included = 41 + 1\n");
    EXPECT_EQ(Send("include", "scp\\Extra.scp"), "(null)");
    EXPECT_EQ(Global("included"), "42");
    // In developer mode the file is found under CMN\CMN\ of the root.
    app->m_DevMode = 1;
    WriteData("scp/Dev.scp", "dev = 1\n");
    Send("include", "scp\\Dev.scp");
    EXPECT_EQ(Global("dev"), "1");
    app->m_DevMode = 0;
    // The file really exists outside the data folder, so a nil global means the name was refused
    // and not merely that nothing was found.
    std::ofstream(root / "Outside.scp") << "outside = 1\n";
    Send("include", "..\\..\\Outside.scp");
    Send("include", "/etc/passwd");
    Send("include", "");
    EXPECT_EQ(Global("outside"), "nil");
    // One refusal each for the parent path, the absolute path and the empty name.
    EXPECT_EQ(Traced("nom de fichier refusé"), 3);
    Send("include", "scp\\Missing.scp"); // nothing to run
}

// An included file is its chunk's name: its errors, and a save hook of it
// refused at the memory cap (whose error carries no line), name it.
TEST_F(GameCommandsTest, AnIncludedFileNamesItsErrors)
{
    WriteConfig("[OPTION]\nSCRIPTMEMORY=4\n");
    Open();
    WriteData("scp/Hooks.scp", "function SaveGlobalArray(f, name)\n  local t = {}\n"
                               "  while 1 do t = {next = t} end\nend\n"
                               "function broken() local x = nil return x.y end\n");
    Send("include", "scp\\Hooks.scp");
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(manager->SaveGlobalArray(file, "x"));
    std::fclose(file);
    EXPECT_EQ(Traced("Erreur Lua : scp\\Hooks.scp: not enough memory"), 1) << host.system.DebugText();
    lua_State* L = manager->m_LuaState;
    lua_getglobal(L, "broken");
    EXPECT_NE(Lua40Call(L, 0, 0), kLua40Ok);
    EXPECT_EQ(Traced("Erreur Lua : scp\\Hooks.scp:5: attempt to index local 'x'"), 1) << host.system.DebugText();
    WriteData("scp/Bad.scp", "x = 1\ny = nil + 1\n");
    Send("include", "scp\\Bad.scp");
    EXPECT_EQ(Traced("Erreur Lua : scp\\Bad.scp:2: attempt to perform arithmetic"), 1) << host.system.DebugText();
}
} // namespace

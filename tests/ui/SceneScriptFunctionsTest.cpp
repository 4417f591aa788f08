// The scene-sprite, camera, save, memo, command and utility script functions
// as scripts call them, on the interfaces' test core with a current scene.
#include "ScriptCallTestUtil.h"

#include "core/CoreTestUtil.h"
#include "core/SaveManager.h"
#include "panorama/SpwItem.h"
#include "panorama/WarpItem.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
// The saved variables' names and kinds, as texts.
std::map<std::string, u32> Variables(const CSaveManager& saves)
{
    std::map<std::string, u32> out;
    for (const auto& [name, kind] : saves.m_Variables)
        out.emplace(static_cast<const std::string&>(name), kind);
    return out;
}
// A sprite world that records how it is asked to play.
class PlaySpw : public CSpwItem
{
public:
    explicit PlaySpw(const char* name) { m_Name = name; }
    bool PlayAnim(const char* anim, i32 mode, i32 flag) override
    {
        calls.push_back(std::string(anim) + " " + std::to_string(mode) + " " + std::to_string(flag));
        return true;
    }
    std::vector<std::string> calls;
};

class PlainScene : public CScene
{
};

// A save manager that records its virtual calls and answers as set.
class RecordingSaves : public CSaveManager
{
public:
    bool Save(i32 slot, const char* name, i32 user) override
    {
        calls.push_back("save " + std::to_string(slot) + " " + (name ? name : "(none)") + " " +
                        std::to_string(user));
        return answer;
    }
    bool Load(i32 slot, i32 user) override
    {
        calls.push_back("load " + std::to_string(slot) + " " + std::to_string(user));
        return answer;
    }
    bool ReadSaveInfo(i32 slot) override
    {
        calls.push_back("empty " + std::to_string(slot));
        return slot == 1;
    }
    void ScanSaves(const char* folder) override { calls.push_back(std::string("scan ") + folder); }
    std::vector<std::string> calls;
    bool answer = true;
};

// An interface whose reload is recorded, in one list with the core's reset.
class ReloadInterface : public JournalInterface
{
public:
    bool Reload() override
    {
        JournalLines().push_back("reload");
        return reloads;
    }
    bool reloads = true;
};

// The game's side of the core as the scripts reach it: its command
// dispatcher, its reset and the transitions it starts, in the journal.
class GameSideCore : public CCore
{
public:
    const char* CallGameScript(const char* name, const char* argument) override
    {
        JournalLines().push_back(std::string("command ") + (name ? name : "?") + " " +
                                 (argument ? argument : "?"));
        if (std::string(name ? name : "") != "GetProfile")
            return nullptr;
        answer = "Ann";
        return answer.c_str();
    }
    void OnReset() override
    {
        JournalLines().push_back(CSpwItem::GetSharedTransitions().empty() ? "reset"
                                                                          : "reset, transitions pending");
    }
    CTransition* CreateTransition(i32 number) override
    {
        JournalLines().push_back("transition " + std::to_string(number));
        return nullptr;
    }
    std::string answer;
};

// An interface whose commands answer with what they were given.
class CommandInterface : public JournalInterface
{
public:
    const char* ExecuteCommand(const char* command, const char* argument) override
    {
        answer = std::string(command) + "/" + argument;
        return answer.c_str();
    }
    std::string answer;
};

class SceneScriptTest : public ScriptCallTest
{
protected:
    CCore* NewCore() override { return new GameSideCore(); }
    void SetUp() override
    {
        ScriptCallTest::SetUp();
        scene = new PlainScene();
        SetCurrentDecor(*core, scene);
        bird.m_Animations["fly"] = SpwAnimation{};
        bird.m_Animations["fly"].name = "fly";
        scene->m_SpriteWorlds.push_back(&bird);
    }
    void TearDown() override
    {
        scene->m_SpriteWorlds.clear();
        scene->m_OtherItems.clear();
        scene->m_ViewItem = nullptr;
        core->SetInterface(nullptr);
        core->m_SecondInterface = nullptr;
        delete core->m_SaveManager;
        core->m_SaveManager = nullptr;
        ScriptCallTest::TearDown();
    }
    // Runs `body` from the initialisation of a script that the scene owns;
    // SCENE.Again runs `again` later.
    void RunInScene(const std::string& body, const std::string& again = "")
    {
        const std::string text = "SCENE = {}\nfunction SCENE.Initialize() " + body +
                                 " end\nfunction SCENE.Again() " + again + " end\n";
        WriteFile("Scp\\Scene.scp", std::vector<u8>(text.begin(), text.end()));
        ASSERT_TRUE(scene->CScriptObject::Create("Scene", "Scp\\Scene.scp", 100.0f));
        ASSERT_TRUE(core->m_ScriptManager.InitializeScript(scene->m_ScriptHandle)) << host.system.DebugText();
    }

    PlainScene* scene = nullptr;
    PlaySpw bird{"Bird"};
};

TEST_F(SceneScriptTest, AnimationFramesCountFromTheOnlyActivePhase)
{
    SpwAnimation& fly = bird.m_Animations["fly"];
    fly.hasLoop = true;
    fly.loopFirst = 10;
    RunInScene(
        "a = PlayAnimSprite(SCENE.this, 'Bird', 'fly', 3) b = PlayAnimSprite(SCENE.this, 'Bird', 'fly', -1)",
        "c = PlayAnimSprite(SCENE.this, 'Bird', 'fly', 3) d = PlayAnimStart(SCENE.this, 'Bird', 'fly')"
        " e = PlayAnimSprite(SCENE.this, 'Nobody', 'fly', 0)");
    EXPECT_EQ(Eval("a"), "0");
    EXPECT_EQ(Eval("b"), "0");
    // Two phases: the start index is -1, added as it is.
    fly.hasStart = true;
    Eval("SCENE.Again()");
    EXPECT_EQ(bird.calls, (std::vector<std::string>{"fly 13 1", "fly -1 1", "fly 2 1", "fly -1 1"}));
    EXPECT_NE(host.system.DebugText().find("plusieurs sequence actives sur fly"), std::string::npos);
    EXPECT_EQ(Eval("d"), "0");
    EXPECT_TRUE(fly.hasStart && !fly.hasLoop); // only the start phase kept
    EXPECT_EQ(Eval("e"), "-1");
    // A script that no scene owns has none.
    EXPECT_EQ(Eval("PlayAnimSprite(nil, 'Bird', 'fly', 3)"), "-1");
    EXPECT_EQ(Eval("IsSpwInScene('Bird')"), "1");
    EXPECT_EQ(Eval("IsSpwInScene('bird')"), "0");
    EXPECT_EQ(Eval("GetEntityCurrentAnim('Bird')"), "failed");
}

// A frame of an animation that the sprite does not have, or one whose sum
// with the animation's start passes int, is refused before anything plays.
TEST_F(SceneScriptTest, AFrameOfAMissingAnimationOrPastIntIsRefused)
{
    SpwAnimation& fly = bird.m_Animations["fly"];
    fly.hasLoop = true;
    fly.loopFirst = 10;
    RunInScene("a = PlayAnimSprite(SCENE.this, 'Bird', 'swim', -2147483648)"
               " b = PlayAnimSpriteNoTimeReset(SCENE.this, 'Bird', 'swim', -2147483648)"
               " c = PlayAnimSprite(SCENE.this, 'Bird', 'fly', 2147483647)"
               " d = PlayAnimSpriteNoTimeReset(SCENE.this, 'Bird', 'fly', 2147483647)"
               " e = PlayAnimSprite(SCENE.this, 'Bird', 'fly', 2147483637)");
    for (const char* refused : {"a", "b", "c", "d"})
        EXPECT_EQ(Eval(refused), "-1") << refused;
    EXPECT_EQ(Eval("e"), "0");
    EXPECT_EQ(bird.calls, (std::vector<std::string>{"fly 2147483647 1"}));
    EXPECT_NE(host.system.DebugText().find("animation swim introuvable sur Bird"), std::string::npos);
}

TEST_F(SceneScriptTest, CenteringLooksFromTheCameraAtTheSprite)
{
    CWarpItem warp;
    scene->m_ViewItem = &warp;
    const C3DVector eye(1.0f, 2.0f, 3.0f);
    const C3DVector spot(4.0f, 2.0f, 3.0f);
    CWarpItem::s_Camera.frame.SetPosition(GetRootFrame(), &eye);
    bird.m_Frame.SetPosition(GetRootFrame(), &spot);
    EXPECT_EQ(Eval("CenterCameraOn('Bird')"), "0");
    const C3DVector direction(3.0f, 0.0f, 0.0f);
    const C3DVector up(0.0f, -1.0f, 0.0f);
    CQuaternion expected;
    expected.SetFromDirection(&direction, &up);
    CQuaternion target;
    CWarpItem::s_TargetFrame.GetRotation(&target, GetRootFrame());
    EXPECT_FLOAT_EQ(target.x, expected.x);
    EXPECT_FLOAT_EQ(target.y, expected.y);
    EXPECT_FLOAT_EQ(target.z, expected.z);
    EXPECT_FLOAT_EQ(target.w, expected.w);
    // 76 degrees as the single-precision product, one step above the float
    // nearest 76 degrees (1.3264502).
    EXPECT_EQ(CWarpItem::s_Camera.fieldOfView, 1.32645035f);
    EXPECT_EQ(warp.m_SmoothChange, 0);
    EXPECT_EQ(Eval("CenterCameraOn('Nobody')"), "-1");
}

TEST_F(SceneScriptTest, BehaviourWordsOfSceneSprites)
{
    const std::pair<const char*, u32> steps[] = {
        {"SetExaminable('Bird')", 2u},         {"TakableBehaviour('Bird', 1)", 3u},
        {"TalkableBehaviour('Bird', 7)", 11u}, {"ExaminableBehaviour('Bird', 0)", 9u},
        {"SetActionable('Bird')", 4u},         {"ActionableBehaviour('Bird', 0)", 0u},
        {"SetNoBehaviour('Bird')", 0u}};
    for (const auto& [call, word] : steps)
    {
        EXPECT_EQ(Eval(call), "0") << call;
        EXPECT_EQ(bird.m_Behaviour, word) << call;
    }
    EXPECT_EQ(Eval("SetExaminable('Nobody')"), "-1");
    EXPECT_NE(host.system.DebugText().find(
                  "Erreur ( CScriptFunction \\ SetExaminable ) : le sprite est invalide !"),
              std::string::npos);
}

TEST_F(SceneScriptTest, SavesGoThroughTheManagersVirtuals)
{
    EXPECT_EQ(Eval("QuickSaveSav()"), "-1"); // no save manager
    EXPECT_EQ(Eval("AddVariableSav('Inventory')"), "-1");
    EXPECT_NE(host.system.DebugText().find("pointeur de sauvegarde invalide"), std::string::npos);
    auto* saves = new RecordingSaves();
    core->m_SaveManager = saves;
    EXPECT_EQ(Eval("SaveGameSav(3, 'Hall')"), "0");
    EXPECT_EQ(Eval("SaveGameSavUserdata(-4, 'Cave', 9)"), "0");
    EXPECT_EQ(Eval("QuickSaveSav()"), "0");
    EXPECT_EQ(Eval("QuickLoadSav()"), "0");
    EXPECT_EQ(Eval("RestaureGameSavUserdata(2, 5)"), "0");
    EXPECT_EQ(Eval("IsEmptySav(1)"), "1");
    EXPECT_EQ(Eval("IsEmptySav(0)"), "0");
    EXPECT_EQ(Eval("UpdateTextSav('Ann')"), "0");
    // The engine's storage keeps no user values.
    EXPECT_EQ(Eval("GetUserdataSav(1)"), "-1");
    EXPECT_NE(host.system.DebugText().find("Erreur ( CScriptFunction \\ GetUserdataSav ) : erreur de r"),
              std::string::npos);
    // A name that would lead out of the users' folder calls nothing.
    for (const char* bad : {"'..'", "'a..b'", "'a\\\\b'", "'a/b'", "'c:x'"})
        EXPECT_EQ(Eval(std::string("UpdateTextSav(") + bad + ")"), "-1") << bad;
    saves->answer = false;
    EXPECT_EQ(Eval("RestaureGameSav(1)"), "-1");
    EXPECT_EQ(saves->calls,
              (std::vector<std::string>{"save 3 Hall 0", "save -4 Cave 9", "save 0 (none) 0", "load -1 0",
                                        "load 2 5", "empty 1", "empty 0", "scan Ann", "load 1 0"}));

    // The kinds: "Inventory" always 4; then by the global's type.
    ASSERT_TRUE(Lua("n = 1 s = 'x' t = {} yes = true no = false f = print"));
    const std::pair<const char*, const char*> kinds[] = {{"Inventory", "0"}, {"n", "0"},    {"s", "0"},
                                                         {"t", "0"},         {"yes", "0"},  {"no", "-1"},
                                                         {"f", "-1"},        {"none", "-1"}};
    for (const auto& [name, result] : kinds)
        EXPECT_EQ(Eval(std::string("AddVariableSav('") + name + "')"), result) << name;
    EXPECT_EQ(Variables(*saves),
              (std::map<std::string, u32>{{"Inventory", 4}, {"n", 1}, {"s", 2}, {"t", 5}, {"yes", 1}}));
    EXPECT_EQ(Eval("AddVariableSav('n')"), "-1"); // registered already
    EXPECT_NE(host.system.DebugText().find("Erreur add variable"), std::string::npos);
}

TEST_F(SceneScriptTest, MemoVariablesKeepWholeValues)
{
    const std::string value(80, 'v');
    EXPECT_EQ(Eval("SetMemoVar('Colour', '" + value + "')"), "0");
    EXPECT_EQ(Eval("GetMemoVar('Colour')"), value);
    EXPECT_EQ(Eval("SetSectionMemoVar('GAME', 'Level', '3')"), "0");
    EXPECT_EQ(Eval("GetSectionMemoVar('GAME', 'Level')"), "3");
    // Keys the core refuses.
    EXPECT_EQ(Eval("SetMemoVar('LOG', '1')"), "-1");
    EXPECT_EQ(Eval("SetSectionMemoVar('INSTALL', 'Path', 'x')"), "-1");
    EXPECT_NE(host.system.DebugText().find("Erreur ( CScriptFunction \\ SetMemoVar ) : Erreur ecriture"),
              std::string::npos);
    EXPECT_EQ(Eval("GetMemoVar('Missing')"), "nil");
}

// The settings reader gives back 259 characters: a longer key, value or
// section is refused before the file is touched, with a trace and -1.
TEST_F(SceneScriptTest, MemoVariablesLongerThanTheReaderTakesAreRefused)
{
    const std::string most(259, 'v');
    const std::string over(260, 'w');
    EXPECT_EQ(Eval("SetMemoVar('Long', '" + most + "')"), "0");
    EXPECT_EQ(Eval("GetMemoVar('Long')"), most);
    EXPECT_EQ(Eval("SetMemoVar('" + most + "', 'x')"), "0");
    const std::string before = host.system.DebugText();
    const std::string file = [&]
    {
        std::ifstream in(core->m_SettingsPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    for (const std::string& call :
         {"SetMemoVar('Long', '" + over + "')", "SetMemoVar('" + over + "', 'x')",
          std::string("SetMemoVar('Huge', strrep('z', 1000000))"),
          "SetSectionMemoVar('GAME', 'Long', '" + over + "')",
          "SetSectionMemoVar('GAME', '" + over + "', '1')", "SetSectionMemoVar('" + over + "', 'Key', '1')"})
        EXPECT_EQ(Eval(call), "-1") << call;
    const std::string trace = host.system.DebugText().substr(before.size());
    EXPECT_NE(
        trace.find("Erreur ( CScriptFunction \\ SetMemoVar ) : variable mémo Long trop longue (plus de 259 "
                   "caractères) !"),
        std::string::npos)
        << trace;
    EXPECT_NE(trace.find("Erreur ( CScriptFunction \\ SetSectionMemoVar ) : variable mémo"),
              std::string::npos);
    // A key's start only, never a whole long text, goes to the trace.
    EXPECT_LT(trace.size(), 3000u);
    std::ifstream in(core->m_SettingsPath, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), file);
    EXPECT_EQ(Eval("GetMemoVar('Long')"), most);
}

// Memo writes grow the settings file to 64 KiB at most: one line of
// distinct long keys (each write rewrites the whole file) is refused once
// the file would pass it, with a trace naming the key's start and -1; a
// write that does not grow the file (an existing key, a value no longer)
// still goes through, of either family.
TEST_F(SceneScriptTest, MemoVariablesStopGrowingTheSettingsFileAtItsBound)
{
    const auto fileSize = [&] { return std::filesystem::file_size(core->m_SettingsPath); };
    EXPECT_EQ(Eval("SetMemoVar('Kept', 'abc')"), "0");
    const std::string key = "k' .. i .. '" + std::string(250, 'x');
    // About 128 lines of some 515 bytes fit.
    const std::string written = Eval("(function() local n = 0 for i = 1, 2000 do if SetMemoVar('" + key + "', '" +
                                     std::string(259, 'v') + "') == 0 then n = n + 1 end end return n end)()");
    EXPECT_GT(std::stoi(written), 100);
    EXPECT_LT(std::stoi(written), 130);
    const auto bounded = fileSize();
    EXPECT_LE(bounded, 65536u);
    EXPECT_GT(bounded, 65536u - 600u);
    EXPECT_NE(host.system.DebugText().find("Erreur ( CScriptFunction \\ SetMemoVar ) : variable mémo k" +
                                           std::to_string(std::stoi(written) + 1) + "xxx"),
              std::string::npos);
    EXPECT_EQ(Eval("SetSectionMemoVar('GAME', 'New', strrep('v', 200))"), "-1");
    EXPECT_NE(host.system.DebugText().find("Erreur ( CScriptFunction \\ SetSectionMemoVar ) : variable mémo New "
                                           "refusée (le fichier des réglages dépasserait 65536 octets) !"),
              std::string::npos);
    EXPECT_EQ(Eval("SetMemoVar('Kept', 'xyz')"), "0");
    EXPECT_EQ(Eval("SetMemoVar('Kept', 'a')"), "0");
    EXPECT_EQ(Eval("GetMemoVar('Kept')"), "a");
    EXPECT_EQ(Eval("SetSectionMemoVar('OPTION', 'Kept', 'b')"), "0");
    EXPECT_LE(fileSize(), bounded);
}

// The restart in its two halves. The game's state starts again inside the
// call, so that the script's next lines (a new game, a load) build on it:
// the saved variables cleared, the start script run again, the transitions
// emptied, the game's reset. The in-game interface's reload and the decor's
// leaving wait for the frame's requests (RunPendingReInitGame), where
// nothing the call may be running in is inside a call.
TEST_F(SceneScriptTest, TheRestartStartsTheGameAgainForTheScriptAtOnce)
{
    scene->m_SpriteWorlds.clear(); // the decor is left: its scene's items go
    EXPECT_EQ(Eval("ReInitGame()"), "-1"); // no in-game interface
    EXPECT_FALSE(core->IsReInitGamePending());
    // The start script registers n again (it can only when the registered
    // variables were cleared before it runs) and sets started.
    const std::string start = "Note('start ' .. AddVariableSav('n')) started = 1\n";
    WriteFile("Scp\\Start.scp", std::vector<u8>(start.begin(), start.end()));
    core->m_ScriptManager.m_StartScriptName = "Scp\\Start.scp";
    ASSERT_TRUE(Lua("n = 1 m = 2"));
    auto* saves = new RecordingSaves();
    core->m_SaveManager = saves;
    saves->AddVariable("n", 1);
    saves->AddVariable("m", 2);
    ReloadInterface game;
    core->m_SecondInterface = &game;
    CSpwItem::GetSharedTransitions()["old"] = SpwPairedEntry{};

    // What the script does after ReInitGame, in the same call, holds.
    ASSERT_TRUE(Lua("started = 0"));
    EXPECT_EQ(Eval("ReInitGame() .. started .. AddVariableSav('m') .. ReInitGame()"), "0100");
    EXPECT_EQ(Journal(), (std::vector<std::string>{"start 0", "reset", "start 0", "reset"}));
    EXPECT_EQ(Variables(*saves), (std::map<std::string, u32>{{"n", 1}}));
    EXPECT_TRUE(CSpwItem::GetSharedTransitions().empty());
    ASSERT_TRUE(Lua("started = 5 AddVariableSav('m')"));
    CLevel* level = core->m_CurLevel->second;
    EXPECT_NE(level->GetCurDecorPtr(), nullptr) << "the decor waits";
    EXPECT_TRUE(core->IsReInitGamePending());
    EXPECT_TRUE(core->RunPendingReInitGame());
    EXPECT_EQ(Journal(), std::vector<std::string>{"reload"}) << "once, however often asked";
    EXPECT_EQ(level->GetCurDecorPtr(), nullptr);
    EXPECT_EQ(Eval("started"), "5");
    EXPECT_EQ(saves->m_Variables.size(), 2u);
    EXPECT_FALSE(core->IsReInitGamePending());
    EXPECT_FALSE(core->RunPendingReInitGame());

    // Asked for by the start script while it runs: the call's restart
    // goes on, and the start script's own waits, whole, for the next frame.
    const std::string again = "Note('start ' .. AddVariableSav('n')) if asks > 0 then asks = asks - 1 "
                              "Note('asked ' .. ReInitGame()) end\n";
    WriteFile("Scp\\Start.scp", std::vector<u8>(again.begin(), again.end()));
    ASSERT_TRUE(Lua("asks = 1"));
    EXPECT_EQ(Eval("ReInitGame()"), "0");
    EXPECT_EQ(Journal(), (std::vector<std::string>{"start 0", "asked 0", "reset"}));
    EXPECT_TRUE(core->RunPendingReInitGame());
    EXPECT_EQ(Journal(), (std::vector<std::string>{"start 0", "reset", "reload"}));
    EXPECT_FALSE(core->IsReInitGamePending());

    // A start script that fails ends the restart's first half there:
    // traced, -1, no reset; the interface is reloaded all the same.
    game.reloads = false;
    WriteFile("Scp\\Start.scp", std::vector<u8>{'x', ' ', '=', '\n'});
    CSpwItem::GetSharedTransitions()["old"] = SpwPairedEntry{};
    EXPECT_EQ(Eval("ReInitGame()"), "-1");
    EXPECT_TRUE(Journal().empty());
    EXPECT_NE(host.system.DebugText().find("Erreur ( CScriptFunction \\ ReInitGame ) : Erreur reinitialisation script !"),
              std::string::npos);
    EXPECT_FALSE(CSpwItem::GetSharedTransitions().empty());
    host.system.debugCalls.clear();
    EXPECT_TRUE(core->RunPendingReInitGame());
    EXPECT_EQ(Journal(), std::vector<std::string>{"reload"});
    EXPECT_NE(host.system.DebugText().find("Erreur ( CScriptFunction \\ ReInitGame ) : Erreur rechargement interface !"),
              std::string::npos);
    CSpwItem::GetSharedTransitions().clear();
}

TEST_F(SceneScriptTest, UtilitiesAndWidgets)
{
    const std::pair<const char*, const char*> cases[] = {{"Or(4.9, 1)", "5"},
                                                         {"And(6, 3)", "2"},
                                                         {"tonumber('12.9')", "12"},
                                                         {"tonumber('0x10')", "0"},
                                                         {"tonumber('-3.7e1x')", "-37"},
                                                         {"tonumber('abc')", "0"},
                                                         {"tonumber(' 7')", "7"},
                                                         {"tostring(-3.7)", "-3"}};
    for (const auto& [call, result] : cases)
        EXPECT_EQ(Eval(call), result) << call;
    const std::string path = Eval("BuildCmnPath('x.scp')");
    EXPECT_EQ(path, core->m_FileManager.GetRootPath() + "CMN\\CMN\\x.scp");

    JournalInterface face;
    WriteScript("Scp\\Face.scp", "FACE");
    ASSERT_TRUE(face.Create("Scp\\Face.scp"));
    core->SetInterface(&face);
    auto* outer = new CWidget("Outer", 0, 0, 0.5f, 0.5f, 0, -1, false, false);
    auto* box = new CWidgetContainer("Box", 0.5f, 0, 0.5f, 0.5f, 0, -1, false, false);
    auto* inner = new CWidget("Inner", 0, 0, 0.1f, 0.1f, 0, -1, false, false);
    WriteSprite("spr\\held.spr", 4, 4);
    auto* held = new CSprItem();
    auto* top = new CSprItem();
    ASSERT_TRUE(held->Create("Held", "spr\\held.spr", 0, 0, 0, 100, 100, 1, 0));
    ASSERT_TRUE(top->Create("Top", "spr\\held.spr", 0, 0, 0, 100, 100, 1, 0));
    inner->SetItem(held);
    outer->SetItem(top);
    box->AddWidget(inner, false);
    face.GetRoot()->AddWidget(outer, false);
    face.GetRoot()->AddWidget(box, false);
    EXPECT_EQ(Eval("GetWidgetItem('Inner')"), ""); // inside a child container
    EXPECT_EQ(Eval("GetWidgetItem('Outer')"), "Top");
    EXPECT_EQ(Eval("SetNotifyWidget('Inner', 0)"), "0");
    EXPECT_FALSE(inner->m_Enabled);
    EXPECT_FALSE(held->m_Enabled);
    EXPECT_EQ(Eval("SetNotifyWidget('Inner', 2)"), "0"); // only 1 turns it on
    EXPECT_FALSE(inner->m_Enabled);
    EXPECT_EQ(Eval("SetNotifyWidget('Missing', 1)"), "-1");
    core->SetInterface(nullptr);
    face.Destroy();
}
TEST_F(SceneScriptTest, CommandsReachTheGameAndTheCurrentInterface)
{
    EXPECT_EQ(Eval("SendCommand('GetProfile', '')"), "Ann");
    EXPECT_EQ(Eval("SendCommand('SetProfile', 'Bob')"), "nil");
    EXPECT_EQ(Journal(), (std::vector<std::string>{"command GetProfile ", "command SetProfile Bob"}));
    EXPECT_EQ(Eval("SendCommandInterface('Ask', 'x')"), "nil"); // no current interface
    CommandInterface face;
    core->SetInterface(&face);
    EXPECT_EQ(Eval("SendCommandInterface('Ask', 'x')"), "Ask/x");
    core->SetInterface(nullptr);
    EXPECT_TRUE(Journal().empty());

    // The current level's view: without the immediate flag transition 20
    // starts first.
    EXPECT_EQ(Eval("SetCameraView('Hall', 0)"), "0");
    EXPECT_EQ(Eval("SetCameraView('Hall', 1)"), "0");
    EXPECT_EQ(Journal(), (std::vector<std::string>{"transition 20"}));
    // A nil name is refused before the transition starts.
    EXPECT_EQ(Eval("SetCameraView(nil, 0)"), "-1");
    EXPECT_TRUE(Journal().empty());
}

TEST_F(SceneScriptTest, TheInventoryIsTheInGameInterfacesAndTheDragTheCurrentOnes)
{
    JournalInterface game;
    JournalInterface current;
    core->m_SecondInterface = &game;
    core->SetInterface(&current);
    WriteSprite("spr\\key.spr", 4, 4);
    ASSERT_EQ(Eval("CreateSprItem('Key', 'spr\\\\key.spr', 0, 0, 0, 0)"), "userdata");
    EXPECT_EQ(Eval("AddInventoryItem('Nothing')"), "-1");
    EXPECT_EQ(Eval("AddInventoryItem('Key')"), "0");
    EXPECT_EQ(game.m_Inventory.size(), 1u);
    EXPECT_TRUE(current.m_Inventory.empty());
    EXPECT_EQ(Eval("IsItemInInventory('Key')"), "1");

    EXPECT_EQ(Eval("HasDraggedItem()"), "0");
    EXPECT_EQ(Eval("GetDraggedItemName()"), "nil");
    EXPECT_EQ(Eval("SetDraggedItem('Key')"), "0");
    EXPECT_NE(current.GetDraggedItem(), nullptr);
    EXPECT_EQ(game.GetDraggedItem(), nullptr);
    EXPECT_EQ(Eval("IsDraggedItem('KEY')"), "1");
    EXPECT_EQ(Eval("IsDraggedItem('Lock')"), "0");
    EXPECT_EQ(Eval("GetDraggedItemName()"), "Key");
    EXPECT_EQ(Eval("RemDraggedItem('anything')"), "0");
    EXPECT_EQ(Eval("HasDraggedItem()"), "0");

    EXPECT_EQ(Eval("SupInventoryItem('Key')"), "0");
    EXPECT_EQ(Eval("IsItemInInventory('Key')"), "0");
    EXPECT_EQ(Eval("SupInventoryItem('Key')"), "-1");
    core->SetInterface(nullptr);
    core->m_SecondInterface = nullptr;
    EXPECT_EQ(Eval("IsItemInInventory('Key')"), "-1");
    EXPECT_EQ(Eval("HasDraggedItem()"), "-1");
}

TEST_F(SceneScriptTest, SceneItemsAreFoundForVisibilityAndZonesFollowTheirNotifyFlag)
{
    TestItem door("Door", kItemZone);
    scene->m_OtherItems.push_back(&door);
    door.SetVisible(false);
    EXPECT_EQ(Eval("IsVisibleItem('Door')"), "0");
    EXPECT_EQ(Eval("SetVisibleItem('Door', 3)"), "0");
    EXPECT_EQ(Eval("IsVisibleItem('Door')"), "1");
    // The other item functions look among the run-time items only.
    EXPECT_EQ(Eval("SetItemLocDescr('Door', 1, 2)"), "-1");
    EXPECT_EQ(Eval("GetItemLocDescr('Door')"), "-1");

    // A zone notifies the scene only with 1; off, it is disabled too.
    EXPECT_EQ(Eval("SetNotifyZone('Door', 1)"), "0");
    EXPECT_EQ(door.m_Notify, 1);
    EXPECT_EQ(door.m_Owner, reinterpret_cast<std::uintptr_t>(scene));
    EXPECT_TRUE(door.m_Enabled);
    EXPECT_EQ(Eval("SetNotifyZone('Door', 2)"), "0");
    EXPECT_EQ(door.m_Notify, 0);
    EXPECT_FALSE(door.m_Enabled);
    // A run-time item is not the scene's.
    ASSERT_TRUE(core->AddItem(new TestItem("Run", kItemText)));
    EXPECT_EQ(Eval("SetNotifyZone('Run', 1)"), "-1");
    EXPECT_EQ(Eval("IsVisibleItem('Run')"), "1");

    // Zones and panoramas are in the scene as well as sprites.
    CWarpItem warp;
    warp.m_Name = "Pano";
    scene->m_ViewItem = &warp;
    for (const char* name : {"Door", "Pano", "Bird"})
        EXPECT_EQ(Eval(std::string("IsSpwInScene('") + name + "')"), "1") << name;
    EXPECT_EQ(Eval("IsSpwInScene('Run')"), "0");
}

TEST_F(SceneScriptTest, AScriptThatNoSceneOwnsHasNoScene)
{
    bird.m_Animations["fly"].hasLoop = true;
    // An interface's script: its owner is a script object, not a scene.
    const std::string text =
        "FACE = {}\nfunction FACE.Initialize() r = PlayAnimSprite(FACE.this, 'Bird', 'fly', 0)"
        " s = PlayAnimLoop(FACE.this, 'Bird', 'fly') t = StopAnimSprite(FACE.this, 'Bird') end\n";
    WriteFile("Scp\\Face.scp", std::vector<u8>(text.begin(), text.end()));
    JournalInterface face;
    ASSERT_TRUE(face.Create("Scp\\Face.scp"));
    ASSERT_TRUE(face.PostCreate("Scp\\Face.scp"));
    EXPECT_EQ(Eval("r"), "-1");
    EXPECT_EQ(Eval("s"), "-1");
    EXPECT_EQ(Eval("t"), "-1");
    EXPECT_TRUE(bird.calls.empty());
    EXPECT_NE(host.system.DebugText().find("scene est invalide"), std::string::npos);
    face.Destroy();
}
} // namespace

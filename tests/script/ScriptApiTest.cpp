// The script API as scripts see it: the registration and its order, the
// argument rules and their error texts, the classes, and the level, scene,
// warp-state, dialogue, screen and view functions on a real core.
#include "ScriptTestUtil.h"

#include "core/EngineCommand.h"
#include "host/System.null.h"
#include "panorama/SpwItem.h"
#include "panorama/WarpItem.h"
#include "panorama/ZoneItem.h"
#include "script/api/ScriptApi.h"
#include "script/api/ScriptBinding.h"
#include "ui/Menu.h"
#include "ui/TextTableBytes.h"

#include <tolua++.h>

#include <set>
#include <sstream>

namespace
{
// The registration list, in order, as the scripts were written against it.
const char* const kExpectedRegistrations =
    "SendCommand ExitGame SetMousePos Log SetPosPlayer SetSpeed SetCurCamera Random SeedRandom LockCamera "
    "LockWarp UnlockWarp SetCameraView CenterCameraOn SetCameraScreen SetCameraDeadScreen GetCurLevelName "
    "GetLevelName GetCurLevelFileName GetCurDecorName GetCurSceneName GetLastDecorName GetLastSceneName "
    "SaveWarpState SaveWarpState RestaureWarpState RestaureOrientation ShowMessageHBox ShowMessageTBox "
    "CloseMessageBox CreateMask DestroyMask SetStateTransition SetTimeSmoothView CreateColorFilter "
    "DestroyColorFilter SetSpwFPS SetFPS StartShake StopShake StartRool StopRool StartMouseDelay "
    "StopMouseDelay StartMouseEcho StopMouseEcho StartSpaceMovement StopSpaceMovement SetMouseVelocity "
    "GetMouseVelocity SetFocale SetSectionMemoVar GetSectionMemoVar SetMemoVar GetMemoVar GetTime "
    "BuildCmnPath ReInitGame CreateSnd CreateStream DestroySnd PlaySnd PlaySnd3dEntity StopSnd PauseSound "
    "ResumeSnd FadeInSnd FadeOutSnd SetVolumeSnd SetFrequencySnd SetPanSnd SetVolumeSfx3d SetVolumeSfx "
    "SetVolumeVoice SetVolumeAmbient GetVolumeSfx GetVolumeSfx3d GetVolumeVoice GetVolumeAmbient "
    "GetVolumeSnd GetPanSnd SetCursor ReleaseCursor ChangeCursor ShowCursor CenterMouse CenterView "
    "LoadLevel SetStateLevel DestroyLevel DestroyAllLevel DestroyAllLevelIm StartVideo PlayAnimSprite "
    "PlayAnimSpriteNoTimeReset StopAnimSprite PauseAnimSprite AnimSprite AnimPos GetAnimNbFrames "
    "GetEntityCurrentAnim GetEntityCurrentAnimFrame GetMenuPtr GetCurScript GetPuzzle DisplayMenu "
    "ActivatePage SetTxtTxtItem SetLinkTextLevel GetSliderLevel SetSliderLevel EnableItemMenu "
    "ShowItemMenu ShowItemGame SetLinkTxtItem ChangeScriptPage GetScriptPage ChangeImageItem "
    "PauseSoundMenu ResumeSoundMenu AddItemMenu DestroyItem DestroyItemByName CreateLstBoxItem "
    "ClearLstLines GetLstPos AddLstLine SetLstPos CreateButtonItem CreateTextItem "
    "CreateVerticalSliderItem CreateSaveItem CreateLinkTextItem CreateJpegItem CreateTgaItem "
    "CreateSprItem SetColorTxtButtonItem SetScriptItem SetNotifyItem SetNotifyZone PlayAnimStart "
    "PlayAnimLoop PlayAnimEnd SetColorLinkTextItem SetVisibleItem SetVisibleItemCond IsVisibleItem "
    "EnableItem SetMemoSelectionLinkTextItem SetItemLocDescr SetItemLocDescr2 GetItemLocDescr "
    "CreatePageMenu RefreshPage GetItemName StartPuzzle StopPuzzle StopPuzzleIm PausePuzzle ResumePuzzle "
    "CreateDatabase DestroyDatabase AddChapter AddSubChapter AddCard SetCard GetNextCard GetPrevCard "
    "ShowBaseDoc CloseBaseDoc GetString PlayDialog PlayMultipleChoiceDialog StopDialog AddInventoryItem "
    "SupInventoryItem IsItemInInventory SetDraggedItem RemDraggedItem IsDraggedItem HasDraggedItem "
    "GetDraggedItemName UndoDrag GetWidgetItem SetNotifyWidget IsFileExist SaveGameSav "
    "SaveGameSavUserdata RestaureGameSav RestaureGameSavUserdata SelectGameSav GetTextSav GetUserdataSav "
    "GetSaveTime UpdateGameSav AddVariableSav UpdateTextSav QuickLoadSav QuickSaveSav SaveWarpState "
    "IsEmptySav tonumber tostring PrintScreenshot PrintDatabase PrintChapter PrintCard CreatePrintManager "
    "DestroyPrintManager SetGreyscale GetGreyscale SetQuality GetQuality SendCommandInterface "
    "ClearInputEvent GfxEngineUpdate ExecuteScript SetNoBehaviour SetExaminable SetActionable "
    "TalkableBehaviour TakableBehaviour ExaminableBehaviour ActionableBehaviour SubTitleBaseTime "
    "EnableAmbianceDuringVideo DisableAmbianceDuringVideo IsVideoPlaying IsTransitionRunning "
    "IsRenderHardware GetAnimPos IsSmoothChangingView PlaySequence IsSequenceRunning SetGameVersion "
    "GetGameVersion IsMouseCollision StartTransition SkipFlips IsDevMode IsDemoMode ResetIgnoredItemsList "
    "AddIgnoredItem RemoveIgnoredItem IsIgnoredItem ResetFocus ReadType ReadNumber WriteNumber ReadString "
    "WriteString WriteTableHeader And Or IsSpwInScene MoveCharacter Vector3D Quaternion3D Distance "
    "GetClic3D GetPosition3D GetRotation3D GetAngle3D SetPosition3D SetRotation3D GotoPosition3D "
    "GotoPosition3D PlayAnim3D StopAnim3D SetAnimSpeed3D GetAnimSpeed3D PauseAnim3D SetAnimEvent3D "
    "SetAnimBehavior3D GetAnim3D ClearPath3D ComputePathNextPosition3D GetPathNextPosition3D "
    "GetPathEndPosition3D SteerTowardsPosition3D FinalizeInterpolation3D TriggerSwitchView ";

// Extraction with >> skips any run of blanks, so the blank that ends each piece of the list above,
// the last one included, gives no empty word. An empty text gives an empty vector.
std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// The least that makes CMenu a class that can be created: the overrides do nothing or answer "not
// done". The tests use such a menu only for its address, to tell the core's own menu screen from
// another one.
class TestMenu : public CMenu
{
public:
    void Update(u32) override {}
    void Draw() override {}
    void Refresh() override {}
    void Rebuild() override {}
    bool PlayAnimSprite(const char*, const char*, i32) override { return false; }
    i32 StopAnimSprite(const char*) override { return 0; }
    bool PauseAnimSprite(const char*, bool) override { return false; }
};

// Opens the script engine for each test and gives two ways to run code on its state: Eval for an
// expression whose results or error text are compared, Do for statements of which only success
// counts. Globals set through one are seen by the other, and so is whatever Do leaves on the Lua
// stack.
class ScriptApiTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        Open();
        // Copied once, after Open(), and not owned here. A test that closes or reopens the
        // manager's state has to take the pointer again before it uses Eval or Do.
        L = manager->m_LuaState;
    }

    // Runs "return <code>" protected: the results, each as Lua writes it and
    // joined by ",", or "error: " and the error text.
    std::string Eval(const std::string& code)
    {
        // LUA_MULTRET leaves as many values as the code returned, so the results are the slots
        // above this mark. Going back to it at the end drops them, or the error message, and
        // successive calls do not pile up on the stack.
        const int top = lua_gettop(L);
        std::string out;
        // A syntax error and a runtime error both leave their message on top, so one branch serves
        // both. The "return " in front means that only expressions fit: an assignment has to be
        // wrapped as (function() ... end)(). An error value that is neither text nor number has no
        // string form and becomes "?".
        if (luaL_loadstring(L, ("return " + code).c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
            out = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        else
            for (int i = top + 1; i <= lua_gettop(L); ++i)
            {
                // The comma depends on the position and not on what is already written, so an
                // empty text keeps its place: '' and 1 give ",1". One empty text and no result at
                // all look the same, both "".
                if (i > top + 1)
                    out += ",";
                // Lua cuts or fills every call in a list but the last to one value, so a function
                // without results shows as nil there and as nothing at the end:
                // "SetMouseVelocity(1.5), GetMouseVelocity()" gives "nil,1.5", while
                // "SkipFlips(2)" alone gives "".
                if (lua_isnil(L, i))
                    out += "nil";
                else if (lua_type(L, i) == LUA_TNUMBER || lua_type(L, i) == LUA_TSTRING)
                {
                    // lua_tostring turns a number into a string in its own stack slot. Working on
                    // a copy leaves the result as it was returned, and popping the copy brings the
                    // top back to what the loop condition counts.
                    lua_pushvalue(L, i);
                    out += lua_tostring(L, -1);
                    lua_pop(L, 1);
                }
                else if (lua_isboolean(L, i))
                    out += lua_toboolean(L, i) ? "true" : "false";
                else
                    out += ScriptBinding::TypeName(L, i);
            }
        // Whichever branch ran, the stack is again as high as the caller left it.
        lua_settop(L, top);
        return out;
    }
    // luaL_dostring gives 0 on success. On failure the message stays on the stack, and on success
    // so do any values the code returns; a caller that cares about the stack clears it itself.
    bool Do(const std::string& code) { return luaL_dostring(L, code.c_str()) == 0; }

    lua_State* L = nullptr;
};

// The text as Eval returns it, so with Eval's own "error: " in front of the API's message.
// ArgumentError("PlaySnd", 2, "nil", "number") gives "error: error in function 'PlaySnd'.", a line
// break, five blanks, "argument #2 is 'nil'; 'number' expected." and a last line break. A missing
// argument has "[no object]" as given, one too many has it as expected.
std::string ArgumentError(const char* function, int argument, const char* given, const char* expected)
{
    return std::string("error: error in function '") + function + "'.\n     argument #" +
           std::to_string(argument) + " is '" + given + "'; '" + expected + "' expected.\n";
}

// Compares whole vectors, so order and repetition count as much as the names: SaveWarpState stands
// in the list three times and GotoPosition3D twice, because a name bound again adds an overload.
// Moving a registration can therefore change which binding a call reaches, and this test fails on
// it.
TEST_F(ScriptApiTest, RegistersTheNamesInTheirOrderAndCloseSetsThemToNil)
{
    // The count comes back through the pointer and is the only bound of the array, so the loop
    // must not look for an end mark.
    std::size_t count = 0;
    const ScriptRegistration* registrations = GetScriptRegistrations(&count);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i)
        names.push_back(registrations[i].name);
    EXPECT_EQ(names, Words(kExpectedRegistrations));

    for (const std::string& name : names)
        EXPECT_NE(Global(name.c_str()), "nil") << name;
    // These three are not in the registration list, so the loop above does not cover them. They
    // are registered, and below unregistered, apart from the others.
    for (const char* raw : {"SetCurChapter", "SetCurSubChapter", "GetCard"})
        EXPECT_EQ(Global(raw), "function") << raw;
    // tolua's own table (its cast retypes any object) is not left to scripts.
    EXPECT_EQ(Global("tolua"), "nil");
    EXPECT_EQ(CScriptFunction::GetState(), L);

    // The raw functions go first, while the API still has its state: UnregisterRawFunctions is
    // given none, and after CloseScriptApi GetState() is null. The lua_State itself stays open,
    // which is why Global can still be asked about the names below.
    UnregisterRawFunctions();
    CloseScriptApi(L);
    for (const std::string& name : names)
        EXPECT_EQ(Global(name.c_str()), "nil") << name;
    for (const char* raw : {"SetCurChapter", "SetCurSubChapter", "GetCard"})
        EXPECT_EQ(Global(raw), "nil") << raw;
    EXPECT_EQ(CScriptFunction::GetState(), nullptr);
}

// One row of the table below: an expression handed to Eval and the exact text Eval must give, be
// it a value, several values or an argument error.
struct CallCase
{
    const char* code;
    std::string expected;
};

// The rows run from top to bottom on one state, and some lean on earlier ones: RestaureWarpState
// has its answer after a SaveWarpState made without a level. A new row that changes the engine's
// state belongs where no later row depends on the old one.
TEST_F(ScriptApiTest, CallsGiveTheirValuesOrTheArgumentError)
{
    // And and Or work on the bits of whole numbers, so the expected values can be worked out by
    // hand: 6 and 3 share the bit 2; true counts as 1, and 1 or 2 is 3; 4.9 is cut to 4, and 4 or
    // 1 is 5. The tonumber rows read the number at the start of the text and ignore what follows,
    // so ' -4294967296.9x' gives -4294967296.
    const CallCase cases[] = {
        {"LoadLevel()", ArgumentError("LoadLevel", 1, "[no object]", "string")},
        {"LoadLevel('a.lvl', 1)", ArgumentError("LoadLevel", 2, "number", "[no object]")},
        {"LoadLevel(12)", "0"},
        // A nil text passes; the sound is not found.
        {"PlaySnd(nil, 0)", "-1"},
        {"PlaySnd('a', '12')", "-1"},
        {"PlaySnd(12, 0)", "-1"},
        {"PlaySnd('a', nil)", ArgumentError("PlaySnd", 2, "nil", "number")},
        {"PlaySnd('a', 'x')", ArgumentError("PlaySnd", 2, "string", "number")},
        {"PlaySnd({}, 0)", ArgumentError("PlaySnd", 1, "table", "string")},
        // Numeric texts pass as numbers and numbers as texts; a comparison
        // that holds passes as 1 (Lua 4.0 gave 1 for true, nil for false).
        {"And('6', 3)", "2"},
        {"Or(1 == 1, 2)", "3"},
        {"And(3, 'a' < 'b')", "1"},
        {"ShowCursor(1 == 1)", "0"},
        {"Or(1 == 2, 2)", ArgumentError("Or", 1, "boolean", "number")},
        {"SetStateTransition(false)", ArgumentError("SetStateTransition", 1, "boolean", "number")},
        {"Or(4.9, 1)", "5"},
        {"tonumber(12.9)", "12"},
        {"tostring(-3.7)", "-3"},
        // A number, truncated toward zero: past int's range it is not
        // wrapped (this was -2147483648), and -0.5 gives no negative zero.
        {"tostring(10020000000)", "10020000000"},
        {"tostring(-2147483649.5)", "-2147483649"},
        {"tostring(-0.5)", "0"},
        {"tonumber('10020000000')", "10020000000"},
        {"tonumber(' -4294967296.9x')", "-4294967296"},
        {"tonumber('1', 2)", ArgumentError("tonumber", 2, "number", "[no object]")},
        {"tostring(1, 2)", ArgumentError("tostring", 2, "number", "[no object]")},
        // The base library's print writes through the API's tostring.
        {"print('text')", ArgumentError("tostring", 1, "string", "number")},
        // The third binding takes no argument, the second seven; the first
        // raises.
        {"SaveWarpState()", "0"},
        {"SaveWarpState('f', 'l', 'd', 's', nil, nil, 7)", "-1"},
        {"SaveWarpState(0)", ArgumentError("SaveWarpState", 1, "number", "[no object]")},
        {"SaveWarpState('f', 'l', 'd', 's', 1, nil, 7)",
         ArgumentError("SaveWarpState", 1, "string", "[no object]")},
        // Saved without a level: nothing to go back to.
        {"RestaureWarpState()", "-1"},
        {"GotoPosition3D('a')", ArgumentError("GotoPosition3D", 2, "[no object]", "Vector3D")},
        {"GotoPosition3D('a', V, Q, 'x', 'y')", ""},
        {"GotoPosition3D('a', V, 'x', 'y')", ""},
        {"Distance(Q, V)", ArgumentError("Distance", 1, "Quaternion3D", "Vector3D")},
        {"Distance(V, V)", "0"},
        {"DestroyItem(V)", ArgumentError("DestroyItem", 1, "Vector3D", "CItem")},
        {"DestroyItem(nil)", "-1"},
        {"ActivatePage(1, 'p')", ArgumentError("ActivatePage", 1, "number", "userdata")},
        {"ActivatePage(nil, 'p')", "-1"},
        // A foreign userdata passes as a plain userdata (and means no menu),
        // never as an engine object.
        {"ActivatePage(io.stdout, 'p')", "-1"},
        {"SetFPS(io.stdout, 'a', 25)", ArgumentError("SetFPS", 1, "userdata", "CScript")},
        {"PauseAnim3D('a', nil)", ""},
        {"PauseAnim3D('a', 'x')", ArgumentError("PauseAnim3D", 2, "string", "boolean")},
        {"ComputePathNextPosition3D('a', 1)", "nil"},
        {"GetAnim3D('a')", "nil"},
        {"GetRotation3D('a').w", "1"},
        {"StartShake(nil, 1)", ArgumentError("StartShake", 1, "nil", "number")},
        {"ExitGame(1)", ArgumentError("ExitGame", 1, "number", "[no object]")},
        // Raw functions read what is there, and 0 for what is not.
        {"SetCurChapter()", "-1"},
        {"GetCard(1, 2, 3)", "-1"},
        {"Random(-1)", "0"},
        {"GetLastDecorName()", ""},
        {"GetCurLevelName()", "nil"},
        {"GetLevelName()", "nil"},
        {"DestroyLevel(nil)", "-1"},
        {"DestroyLevel('')", "-1"},
        {"DestroyAllLevelIm()", "-1"},
        {"ShowMessageHBox(-1, 't', 0, 0, 0)", "-1"},
        {"ShowMessageHBox(1, 't', 0, 0, 0)", "-1"},
        {"CloseMessageBox()", "-1"},
        {"StopDialog()", "-1"},
        {"PlayDialog('a', 0, -5, 0, 0, 0)", "-1"},
        {"PlayMultipleChoiceDialog('a', 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0)", "-1"},
        {"SetFPS(nil, 'a', 25)", "-1"},
        {"SetTimeSmoothView(0)", "-1"},
        {"IsSmoothChangingView()", "0"},
        {"GetGameVersion()", "0.0.0"},
        {"GfxEngineUpdate(1, 0, 1, 2, 9)", "1"},
    };
    // Objects of the classes belong to the script, which frees them.
    ASSERT_TRUE(Do("V = Vector3D:new() Q = Quaternion3D:new()"));
    // EXPECT and not ASSERT: a row that fails is reported with its code, and the rows after it
    // still run.
    for (const CallCase& c : cases)
        EXPECT_EQ(Eval(c.code), c.expected) << c.code;
    ASSERT_TRUE(Do("V:delete() Q:delete()"));
    // The return values alone do not show these cases: SaveWarpState() and IsSmoothChangingView()
    // both answer 0 without a scene, and only the trace tells. The count of one also holds the
    // refused and the seven-argument calls of SaveWarpState to leaving no such trace.
    EXPECT_EQ(Traced("Bad scene ptr : savewarpstate"), 1);
    EXPECT_EQ(Traced("IsSmoothChangingView : bad scene ptr"), 1);
}

// The float counterpart of the comparison rows above: true arrives as 1.0, while false is refused
// with the argument error instead of arriving as 0.
TEST_F(ScriptApiTest, FloatParametersTakeTrueAsOne)
{
    // The velocity is static in CWarpItem and outlives the test's core, so the old value is put
    // back at the end. The checks in between are EXPECTs, which do not leave the function, so that
    // line is reached even when one fails.
    const float kept = CWarpItem::GetMouseVelocity();
    EXPECT_EQ(Eval("SetMouseVelocity(2 > 1)"), "");
    EXPECT_EQ(CWarpItem::GetMouseVelocity(), 1.0f);
    EXPECT_EQ(Eval("SetMouseVelocity(2 < 1)"), ArgumentError("SetMouseVelocity", 1, "boolean", "number"));
    CWarpItem::SetMouseVelocity(kept);
}

// Follows one vector and one quaternion from new to delete: field access, copies returned by the
// engine, wrong arguments, then use after the delete. The steps share the globals v and q, so
// their order matters.
TEST_F(ScriptApiTest, ClassObjectsBelongToTheirOwners)
{
    ASSERT_TRUE(Do("v = Vector3D:new() q = Quaternion3D:new()"));
    // A quaternion made by the script starts with w at 0. The one GetRotation3D returns for an
    // unknown name has w at 1, as the table in the test above shows.
    EXPECT_EQ(Eval("v.x, v.y, v.z, q.w"), "0,0,0,0");
    // A numeric text is accepted for a float field and stored as a number, so '4' reads back as 4.
    ASSERT_TRUE(Do("v.x = 2.5 v.z = '4' q.w = 1"));
    EXPECT_EQ(Eval("v.x, v.z, q.w"), "2.5,4,1");
    // Assigning is a statement, which Eval cannot put after "return", hence the function called on
    // the spot.
    EXPECT_EQ(Eval("(function() v.y = {} end)()"), "error: invalid type in variable assignment.");
    // A field the class does not have stays with the object, never a global.
    Eval("(function() v.extra = 1 end)()");
    EXPECT_EQ(Global("extra"), "nil");

    // Returned values are fresh copies.
    ASSERT_TRUE(Do("a = GetPosition3D('x') b = GetPosition3D('x') a.x = 5"));
    // Changing a.x leaves b.x at 0, so the two calls did not hand out one shared object, and the
    // comparison is false for the same reason.
    EXPECT_EQ(Eval("a == b, a.x, b.x"), "false,5,0");
    // The returned copies are Lua's to free. They are collected here while v and q are still in
    // use, so the lines below also show that a collection does not take objects the script made
    // with new.
    ASSERT_TRUE(Do("a = nil b = nil collectgarbage('collect')"));

    // The colon passes the class or the object as argument 1, so the first argument a script
    // writes is number 2 in the error. With a dot and nothing in the brackets it is argument 1
    // that is missing.
    EXPECT_EQ(Eval("Vector3D:new(1)"), ArgumentError("new", 2, "number", "[no object]"));
    EXPECT_EQ(Eval("Vector3D.new()"), ArgumentError("new", 1, "[no object]", "Vector3D"));
    // Refused on its type before anything is freed, so q is still a whole object when it is
    // deleted further down.
    EXPECT_EQ(Eval("Vector3D.delete(q)"), ArgumentError("delete", 1, "Quaternion3D", "Vector3D"));
    EXPECT_EQ(Eval("v:delete(1)"), ArgumentError("delete", 2, "number", "[no object]"));
    // The delete ends the C++ object but not the userdata that v still holds. That userdata now
    // carries no object, which is what the next calls run into: reading, writing and a second
    // delete each raise an error that names the missing self.
    EXPECT_EQ(Eval("v:delete()"), "");
    EXPECT_EQ(Eval("v.x"), "error: invalid 'self' in accessing variable 'x'");
    EXPECT_EQ(Eval("(function() v.y = 1 end)()"), "error: invalid 'self' in accessing variable 'y'");
    EXPECT_EQ(Eval("v:delete()"), "error: invalid 'self' in function 'delete'");
    EXPECT_EQ(Eval("Vector3D.delete(nil)"), "error: invalid 'self' in function 'delete'");
    // A deleted object reaches a function as no object.
    EXPECT_EQ(Eval("Distance(v, v)"), "0");
    // q needs its own delete: objects made with new are not freed by the collector.
    ASSERT_TRUE(Do("q:delete()"));

    // The class tables hold the fields and the two functions only.
    EXPECT_EQ(Eval("Vector3D.new_local, Vector3D.new ~= nil, Quaternion3D.delete ~= nil"), "nil,true,true");
}

// A userdata's finalizer runs with the hooks off, where the call budget
// cannot stop it: no route lets a script give one a finalizer of its own.
// Each route sets one that only marks that it ran; a collection follows.
struct FinalizerRoute
{
    // Becomes the last part of the test's name, so googletest wants it unique and made of letters,
    // digits and underscores only.
    const char* name;
    const char* script; // may fail part way (a refused step)
    const char* answer; // of `probe`, set by the script, or nil
};

// ScriptApiTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring a second Test base.
class FinalizerOfAScript : public ScriptApiTest, public ::testing::WithParamInterface<FinalizerRoute>
{
};

// Each route tries to hang `mark` on something the collector finalizes. `ran` staying nil shows
// that it was not called, and `probe` shows how far the script got, so a route that breaks early
// for some other reason does not pass unnoticed.
TEST_P(FinalizerOfAScript, NeverRuns)
{
    // Any address will do: the routes look only at the metatable of the userdata and never at the
    // object behind it. The userdata does not own the int, so the test deletes it after the
    // collections.
    int* engineObject = new int(0);
    tolua_pushusertype(L, engineObject, "CItem");
    lua_setglobal(L, "item");
    ASSERT_TRUE(Do("mark = function() ran = 1 end"));
    // The result is left unchecked on purpose, as several routes end in an error at the refused
    // step. What they reached is read from `probe` afterwards.
    Do(GetParam().script);
    // Removes the error message or results that Do left, so that nothing on the stack keeps a
    // value alive through the collection.
    lua_settop(L, 0);
    // `item` is dropped first, so its userdata is garbage as well. Lua 5.1 calls a userdata's
    // finalizer in one cycle and frees its memory in a later one, so the second collection also
    // reaches what the first could only finalize.
    ASSERT_TRUE(Do("item = nil collectgarbage('collect') collectgarbage('collect')"));
    EXPECT_EQ(Global("ran"), "nil");
    EXPECT_EQ(Global("probe"), GetParam().answer);
    delete engineObject;
    // The classes and files work as before.
    ASSERT_TRUE(Do("v = Vector3D:new() v.x = 3 function Vector3D:twice() return self.x * 2 end"));
    EXPECT_EQ(Eval("v:twice(), Vector3D.new ~= nil"), "6,true");
    ASSERT_TRUE(Do("v:delete()")); // a script's own object
    // Writing an empty text prints nothing but still needs the file's methods, so it shows that
    // they can be reached through the handle.
    EXPECT_EQ(Eval("io.stdout:write(''), io.type(io.stdout)"), "true,file");
}

// The expected `probe` tells why a route leads nowhere. For objects, classes and files
// getmetatable answers with a name such as "Vector3D", and rawset refuses a string. A plain write
// of __gc to the class raises, so `probe` stays 1. A rawset on the class table itself goes
// through, yet its objects do not take their finalizer from there.
INSTANTIATE_TEST_SUITE_P(
    Routes, FinalizerOfAScript,
    ::testing::Values(
        FinalizerRoute{"Newproxy",
                       "probe = type(newproxy) local p = newproxy(true) getmetatable(p).__gc = mark", "nil"},
        FinalizerRoute{
            "AClassObjectsMetatable",
            "local v = GetPosition3D('x') probe = getmetatable(v) rawset(getmetatable(v), '__gc', mark)",
            "Vector3D"},
        FinalizerRoute{"AnEngineObjectsMetatable",
                       "probe = getmetatable(item) rawset(getmetatable(item), '__gc', mark)", "CItem"},
        FinalizerRoute{
            "TheClassTable",
            "rawset(Vector3D, '__gc', mark) local v = GetPosition3D('x') probe = getmetatable(Vector3D)",
            "Vector3D"},
        FinalizerRoute{"TheClassTableWritten", "probe = 1 Vector3D.__gc = mark probe = 2", "1"},
        FinalizerRoute{"TheClassTablesIndex",
                       "probe = type(getmetatable(Vector3D)) .. type(Vector3D.__index) "
                       "rawset(Vector3D.__index, '__gc', mark) GetPosition3D('x')",
                       "stringfunction"},
        FinalizerRoute{"AFilesMetatable",
                       "probe = getmetatable(io.stdout) rawset(getmetatable(io.stdout), '__gc', mark)",
                       "FILE*"},
        FinalizerRoute{"AFilesIndex",
                       "probe = type(io.stdout.__index) rawset(io.stdout.__index, '__gc', mark)", "nil"},
        // A table's finalizer never runs in 5.1.
        FinalizerRoute{"ATable", "probe = 1 setmetatable({}, {__gc = mark})", "1"}),
    [](const auto& info) { return std::string(info.param.name); });

// A script can keep a pointer longer than the engine keeps the object. Reading an argument
// therefore looks the address up among what the core, the menu or the script manager holds now,
// and gives null when it is not there.
TEST_F(ScriptApiTest, EngineObjectsCountOnlyWhileTheEngineHoldsThem)
{
    // Handed to the core by AddItem and ended by DestroyItem, so the test does not delete it.
    // `loose` below is a local that the core is never told about.
    auto* item = new TestItem("Held");
    ASSERT_TRUE(core->AddItem(item));
    TestItem loose("Loose");
    // Does what a call from a script does: the pointer is wrapped under a class name, read as an
    // argument and taken off the stack again. The type name is right in both uses, so only the
    // lookup can turn an object away.
    auto read = [&](void* object, const char* type)
    {
        tolua_pushusertype(L, object, type);
        ScriptBinding::Arg<CItem*> arg;
        arg.Read(L, -1);
        lua_pop(L, 1);
        return arg.Get();
    };
    EXPECT_EQ(read(item, "CItem"), item);
    EXPECT_EQ(read(&loose, "CItem"), nullptr);
    ASSERT_TRUE(core->DestroyItem(item));
    // After DestroyItem the pointer is only an address to compare. The lookup has to work without
    // reading through it.
    EXPECT_EQ(ScriptBinding::HeldItem(item), nullptr);

    // A plain userdata stands for the menu screen only.
    lua_pushlightuserdata(L, &loose);
    ScriptBinding::Arg<void*> plain;
    plain.Read(L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(plain.Get(), nullptr);

    // The menu screen crosses as the CMenu that GetMenuPtr gives; taken back
    // as a plain userdata or as a CMenu it is the core's screen, any other
    // menu is none.
    auto* menu = new TestMenu;
    core->m_MenuScreen = menu;
    TestMenu other;
    // One pushed value is read in both ways, as functions differ in which of the two they declare,
    // and the answers must be the same address.
    auto readMenu = [&](void* object)
    {
        tolua_pushusertype(L, object, "CMenu");
        ScriptBinding::Arg<void*> asPlain;
        ScriptBinding::Arg<CMenu*> asMenu;
        asPlain.Read(L, -1);
        asMenu.Read(L, -1);
        lua_pop(L, 1);
        EXPECT_EQ(asPlain.Get(), static_cast<void*>(asMenu.Get()));
        return asMenu.Get();
    };
    // The lambda takes a void pointer, which loses the type. The cast first makes it the address
    // of the CMenu part, the one the binding will take it for, even if a derived class should lay
    // that part out elsewhere.
    EXPECT_EQ(readMenu(static_cast<CMenu*>(menu)), menu);
    EXPECT_EQ(readMenu(static_cast<CMenu*>(&other)), nullptr);

    WriteScript("Scp/Held.scp", "HELD = {}\nfunction HELD.Initialize() end\n");
    const i32 h = Load("Scp\\Held.scp");
    ASSERT_NE(h, -1);
    // The handle is the key into the manager's scripts. The pointer is taken before DestroyScript
    // and is afterwards used only as an address to look up.
    CScript* script = manager->m_Scripts.at(static_cast<u32>(h));
    EXPECT_EQ(ScriptBinding::HeldScript(script), script);
    ASSERT_TRUE(manager->DestroyScript(h));
    EXPECT_EQ(ScriptBinding::HeldScript(script), nullptr);
}

// Null when nothing is queued. The pointer leads into the queue itself and can be invalid after
// the next command is added, so the tests ask again after every call instead of keeping it.
const CEngineCommand* LastCommand(CCore* core)
{
    return core->m_Commands.empty() ? nullptr : &core->m_Commands.back();
}

// These functions only put a command in the core's queue; their 0 means that the request was
// accepted, not that a level was loaded. The test therefore checks the type of the newest command
// and, where they matter, its arguments.
TEST_F(ScriptApiTest, LevelFunctionsQueueTheirRequests)
{
    EXPECT_EQ(Eval("LoadLevel('Harbour.lvl')"), "0");
    ASSERT_NE(LastCommand(core), nullptr);
    EXPECT_EQ(LastCommand(core)->m_Type, kCommandLoadLevel);
    EXPECT_EQ(LastCommand(core)->Arguments(), std::vector<std::string>{"Harbour.lvl"});

    // The four texts travel in the order the script gave them, and the empty last one is kept as
    // an argument, not dropped.
    EXPECT_EQ(Eval("SetStateLevel('Harbour', 'Quay', 'Quay_1', '')"), "0");
    EXPECT_EQ(LastCommand(core)->m_Type, kCommandSetCurLevel);
    EXPECT_EQ(LastCommand(core)->Arguments(), (std::vector<std::string>{"Harbour", "Quay", "Quay_1", ""}));

    EXPECT_EQ(Eval("DestroyLevel('Harbour')"), "0");
    EXPECT_EQ(LastCommand(core)->m_Type, kCommandDestroyLevel);
    EXPECT_EQ(Eval("DestroyAllLevel()"), "0");
    EXPECT_EQ(LastCommand(core)->m_Type, kCommandDestroyAllLevels);
    // Four backslashes in this source are two in the Lua code and one in the text the engine
    // receives.
    EXPECT_EQ(Eval("StartVideo('Vid\\\\Intro.avi', 'Intro')"), "0");
    EXPECT_EQ(LastCommand(core)->m_Type, kCommandStartVideo);

    // The size before the call, so that the check below finds exactly one new command and not
    // merely one of the right type left by an earlier step.
    const std::size_t queued = core->m_Commands.size();
    EXPECT_EQ(Eval("GfxEngineUpdate(1, 0, 1, 2, 9)"), "1");
    ASSERT_EQ(core->m_Commands.size(), queued + 1);
    EXPECT_EQ(LastCommand(core)->m_Type, kCommandRecreateDisplay);
    const std::string config = ReadConfig();
    // A key that is not found gives npos, the largest value. With d known to be found, a < b < c <
    // d can hold only if the other three were found too, so one assertion covers all four. The
    // values are the first four arguments of the call: 1, 0, 1 and 2.
    const std::size_t a = config.find("bUseHardware=1"), b = config.find("bUse32BitsSprites=0"),
                      c = config.find("bUse32BitsScreen=1"), d = config.find("bScreenResolution=2");
    ASSERT_NE(d, std::string::npos) << config;
    EXPECT_TRUE(a < b && b < c && c < d) << config;
}

TEST_F(ScriptApiTest, LevelNamesComeFromTheCurrentLevel)
{
    // This also makes a level current, so m_CurLevel may be followed only after it. No scene is
    // given, hence the nil for the scene's name.
    SetCurrentDecor(*core)->m_Name = "Decor";
    CLevel* level = core->m_CurLevel->second;
    level->m_Name = "Level";
    EXPECT_EQ(Eval("GetCurLevelName(), GetCurDecorName(), GetCurSceneName()"), "Level,Decor,nil");
    EXPECT_EQ(Eval("GetLevelName()"), "nil");

    // The display name is the text of the level's entry, matched in any
    // case; the eleven names share six texts, 3, 3, 1, 1, 1 and 2.
    std::map<u32, TextTableEntry> texts;
    // Six entries, 4529 to 4534, one for each text the names share. Each text carries its own id,
    // so a wrong match shows which entry was taken.
    for (u32 id = 4529; id <= 4534; ++id)
        texts[id].text = "text " + std::to_string(id);
    const std::vector<u8> table = TextTableBytes(texts);
    ASSERT_TRUE(core->m_TextTable.LoadFromMemory(table.data(), table.size(), "t.str"));
    const std::pair<const char*, const char*> names[] = {{"Village", "text 4529"}, {"HALL", "text 4529"},
                                                         {"garden", "text 4529"},  {"Tower", "text 4530"},
                                                         {"tower_1", "text 4530"}, {"Stairs", "text 4530"},
                                                         {"Hall_1", "text 4531"},  {"Warp_1", "text 4532"},
                                                         {"Gate", "text 4533"},    {"Desk", "text 4534"},
                                                         {"DESK_1", "text 4534"},  {"Village ", "nil"},
                                                         {"Garden_2", "nil"},      {"", "nil"}};
    // The same level is renamed for each pair. The last rows show that the whole name must match:
    // a blank at the end or an unknown suffix gives nil, as does an empty name.
    for (const auto& [name, text] : names)
    {
        level->m_Name = name;
        EXPECT_EQ(Eval("GetLevelName()"), text) << name;
    }
    core->m_TextTable.Clear();
}

// A panorama scene whose view is set by the test.
class ViewScene : public TestScene
{
public:
    void GetViewRotation(CQuaternion* out) override { *out = rotation; }
    void GetViewPosition(C3DVector* out) override { *out = position; }
    float GetFieldOfView() override { return fieldOfView; }
    // Four different values that a float holds exactly, so a swapped or a rounded component would
    // show in the comparisons.
    CQuaternion rotation{0.25f, 0.5f, 0.125f, 0.75f};
    C3DVector position{1.5f, -2.0f, 3.25f};
    // Not a round binary fraction: the test compares it with ==, so it must come back from the
    // script globals with every bit kept.
    float fieldOfView = 1.3264502f;
};

// The state is kept in script globals: SaveWarpState writes the names and, for a panorama, the
// view; the two restoring functions read them back. One restores the orientation as a pending
// camera target, the other the place as queued commands.
TEST_F(ScriptApiTest, WarpStateRoundTripsInAPanoramaScene)
{
    auto* scene = new ViewScene;
    // The type decides whether the view is saved and restored, so it has to be set before the
    // first save.
    scene->m_Type = kScenePanorama;
    SetCurrentDecor(*core, scene)->m_Name = "Decor";
    scene->m_Name = "Scene";
    core->m_CurLevel->second->m_Name = "Level";
    core->m_CurLevel->second->m_FileName = "Level.lvl";
    EXPECT_EQ(Eval("SaveWarpState()"), "0");
    EXPECT_EQ(Global("CurLevel"), "Level");
    EXPECT_EQ(Global("CurDecor"), "Decor");
    EXPECT_EQ(Global("CurScene"), "Scene");
    EXPECT_EQ(Eval("RestaureOrientation()"), "0");
    // The camera is not moved at once: the core gets a target and a flag that says it is waiting.
    // If the flag is not set the values below mean nothing, hence the ASSERT.
    ASSERT_TRUE(core->m_CameraTargetPending);
    EXPECT_EQ(core->m_CameraTargetOrientation.x, 0.25f);
    EXPECT_EQ(core->m_CameraTargetOrientation.w, 0.75f);
    EXPECT_EQ(core->m_CameraTargetPosition.y, -2.0f);
    EXPECT_EQ(core->m_CameraTargetPosition.z, 3.25f);
    EXPECT_EQ(core->m_CameraTargetValue, 1.3264502f);

    // Another scene type keeps the view globals, and restores no view.
    scene->m_Type = kSceneCamera;
    // A position unlike the first one, so that a save that wrote the view after all would show as
    // 9 in the global instead of 1.5.
    scene->position = C3DVector(9.0f, 9.0f, 9.0f);
    // Still set from the first restore. Without clearing it the check below could not tell a new
    // target from the old one.
    core->m_CameraTargetPending = 0;
    EXPECT_EQ(Eval("SaveWarpState()"), "0");
    EXPECT_EQ(Global("CurViewTranslation0"), "1.5");
    EXPECT_EQ(Eval("RestaureOrientation()"), "0");
    EXPECT_FALSE(core->m_CameraTargetPending);

    core->m_Commands.clear();
    EXPECT_EQ(Eval("RestaureWarpState()"), "0");
    // The load has to come before the command that makes the level current, since commands run in
    // the order they were queued. The size is asserted because the next lines index the queue.
    ASSERT_EQ(core->m_Commands.size(), 2u);
    EXPECT_EQ(core->m_Commands[0].m_Type, kCommandLoadLevel);
    EXPECT_EQ(core->m_Commands[1].m_Type, kCommandSetCurLevel);
    EXPECT_EQ(core->m_Commands[1].Arguments(), (std::vector<std::string>{"Level", "Decor", "Scene", ""}));
}

// The -1 is the only sign a script gets; no half-filled load command with empty names is left in
// the queue.
TEST_F(ScriptApiTest, RestoringBeforeAnySaveQueuesNothing)
{
    EXPECT_EQ(Eval("RestaureWarpState()"), "-1");
    EXPECT_TRUE(core->m_Commands.empty());
}

// The way from C++ to the globals and back. A bool is true only for a value that reads as 1, so
// the number 2 is false while the text '1' is true.
TEST_F(ScriptApiTest, GlobalsReadFromCpp)
{
    ASSERT_TRUE(Do("two = 2 one = 1 text = '1' word = 'abc'"));
    // Starts as true and the first case expects false, so a function that left it alone would
    // fail. The call returns true even for a missing global, so its return value does not tell
    // whether the global exists.
    bool flag = true;
    const std::pair<const char*, bool> bools[] = {
        {"two", false}, {"one", true}, {"text", true}, {"word", false}, {"missing", false}};
    for (const auto& [name, expected] : bools)
    {
        EXPECT_TRUE(CScriptFunction::GetGlobalBool(name, &flag));
        EXPECT_EQ(flag, expected) << name;
    }
    // A bool is stored as the number 1 and not as a Lua boolean, so it can be read back as a
    // number.
    CScriptFunction::SetGlobalBool("set", true);
    float number = 0.0f;
    CScriptFunction::GetGlobalNumber("set", &number);
    EXPECT_EQ(number, 1.0f);
    std::string text;
    CScriptFunction::GetGlobalString("two", text);
    EXPECT_EQ(text, "2");
    // Lua converts a number to text in its stack slot; the global itself must stay a number after
    // it was read as a string.
    EXPECT_EQ(Eval("type(two)"), "number");
    // A null text clears the global instead of leaving its old value or storing an empty text.
    CScriptFunction::SetGlobalString("word", nullptr);
    EXPECT_EQ(Global("word"), "nil");
}

// Names match in any case, with the scripts' backslashes, and a folder counts as existing just
// like a file, even an empty one. A path that climbs out with ".." is refused although its last
// part names a file that exists.
TEST_F(ScriptApiTest, FileExistsUnderTheRootFolderOnly)
{
    Write("Scp/Global.scp", "");
    EXPECT_EQ(Eval("IsFileExist('Scp\\\\Global.scp'), IsFileExist('scp\\\\GLOBAL.SCP'), IsFileExist('Scp')"),
              "1,1,1");
    EXPECT_EQ(
        Eval("IsFileExist('Scp\\\\Other.scp'), IsFileExist('..\\\\Scp\\\\Global.scp'), IsFileExist(nil)"),
        "0,0,0");
}

// A negative text id has no line to play, so the end of the voice is announced at once. Two
// listeners hear it, the sound manager's notify script and the interface's own, and each stores
// its four arguments joined: "-5011" is -5, 0, 1 and 1.
TEST_F(ScriptApiTest, NegativeRetortAnnouncesTheVoiceEnd)
{
    WriteScript("Scp/Voice.scp",
                "VOICE = {}\nfunction VOICE.SoundNotify(s, a, b, c) voice = s .. a .. b .. c end\n");
    WriteScript("Scp/Screen.scp",
                "SCREEN = {}\nfunction SCREEN.SoundNotify(s, a, b, c) screen = s .. a .. b .. c end\n");
    const i32 voice = Load("Scp\\Voice.scp");
    const i32 screen = Load("Scp\\Screen.scp");
    ASSERT_TRUE(voice != -1 && screen != -1);
    TestInterface ui;
    CountedSoundManager sounds;
    sounds.SetNotifyScript(voice);
    ui.m_SoundManager = &sounds;
    ui.m_ScriptHandle = screen;
    core->m_CurrentInterface = &ui;
    EXPECT_EQ(Eval("PlayDialog('Kid', 0, -5, 300, 0, 0)"), "0");
    EXPECT_EQ(Global("voice"), "-5011");
    EXPECT_EQ(Global("screen"), "-5011");

    // When both are one script it hears the end once.
    ASSERT_TRUE(Do("voice = nil screen = nil"));
    // With both handles the same, only VOICE is left to call, so `screen` must stay nil.
    ui.m_ScriptHandle = voice;
    EXPECT_EQ(Eval("PlayDialog('Kid', 0, -1, 0, 0, 0), StopDialog()"), "0,0");
    EXPECT_EQ(Global("voice"), "-1011");
    EXPECT_EQ(Global("screen"), "nil");
    // The core outlives these locals, so it must not keep their address. The sound manager is
    // declared after the interface and is destroyed first, so the interface has to let go of it as
    // well.
    core->m_CurrentInterface = nullptr;
    ui.m_SoundManager = nullptr;

    // Each component keeps its low eight bits and the alpha is full: 300 is 256 + 44 and gives 2C,
    // -1 gives FF, 256 gives 00. Values are wrapped, not limited to 255.
    EXPECT_EQ(CScriptFunction::PackColour(300, -1, 256), 0xFF2CFF00u);
}

// An interface that records what the dialogue and message-box functions
// hand it.
class DialogInterface : public TestInterface
{
public:
    void ShowMessageHBox(i32 boxId, i32 config, const char* textId, float w, float h, MsgBoxCallback,
                         std::uintptr_t context, i32 script) override
    {
        Box("H", boxId, config, textId, w, h, context, script);
    }
    void ShowMessageTBox(i32 boxId, i32 config, const char* text, float w, float h, MsgBoxCallback,
                         std::uintptr_t context, i32 script) override
    {
        Box("T", boxId, config, text, w, h, context, script);
    }
    void CloseMessageBox() override { calls.push_back("close"); }
    // Both box forms end here as one line of text, which lets a test compare a whole sequence of
    // calls at once. Two decimals hide the rounding of the float sizes, and a line longer than the
    // buffer is cut, not overrun.
    void Box(const char* form, i32 boxId, i32 config, const char* text, float w, float h,
             std::uintptr_t context, i32 script)
    {
        char line[160];
        std::snprintf(line, sizeof line, "%s %d %d %s %.2f %.2f %d %d", form, boxId, config,
                      text ? text : "(null)", w, h, static_cast<int>(context), script);
        calls.push_back(line);
    }
    bool PlayDialog(const char* name, int value, int textId, const u32* colour,
                    CSoundManagerEx* soundManager) override
    {
        calls.push_back(std::string(name ? name : "(null)") + " " + std::to_string(value) + " " +
                        std::to_string(textId) + " " + Hex(colour ? *colour : 0));
        // The manager differs between calls and is not part of the recorded line, so the last one
        // is kept for the test to compare.
        sounds = soundManager;
        return answer;
    }
    bool ShowChoices(i32 a1, i32 a2, i32 id1, i32 id2, i32 id3, i32 id4, i32 a7, i32 a8) override
    {
        std::string call;
        for (i32 value : {a1, a2, id1, id2, id3, id4})
            call += std::to_string(value) + " ";
        calls.push_back(call + Hex(static_cast<u32>(a7)) + " " + Hex(static_cast<u32>(a8)));
        return answer;
    }
    // Eight digits with leading zeros, so colours read as alpha, red, green, blue; with the
    // closing zero they take nine of the sixteen bytes.
    static std::string Hex(u32 value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", value);
        return text;
    }
    std::vector<std::string> calls;
    CSoundManagerEx* sounds = nullptr;
    // What PlayDialog and ShowChoices report back. With false the script functions have to answer
    // -1, though the call is still recorded.
    bool answer = true;
};

TEST_F(ScriptApiTest, DialogueLinesAndChoicesGoToTheCurrentInterface)
{
    DialogInterface ui;
    CountedSoundManager own, sceneSounds;
    ui.m_SoundManager = &own;
    core->m_CurrentInterface = &ui;
    // The last three arguments are the colour, wrapped to eight bits each: 300, 0 and 266 become
    // 2C, 00 and 0A, so FF2C000A is recorded.
    EXPECT_EQ(Eval("PlayDialog('Kid', 3, 42, 300, 0, 266)"), "0");
    // The speaker's name does not reach ShowChoices, whose first value is 0. Then come the 1 and
    // the four text ids in the script's order, and the last six arguments become two colours, 255
    // 0 0 and 1 2 3.
    EXPECT_EQ(Eval("PlayMultipleChoiceDialog('Kid', 1, 7, 8, -1, 5, 255, 0, 0, 1, 2, 3)"), "0");
    ui.answer = false;
    EXPECT_EQ(Eval("PlayDialog('Kid', 3, 42, 0, 0, 0), PlayMultipleChoiceDialog('K', 0, 0, 0, 0, 0, 0, 0, 0, "
                   "0, 0, 0)"),
              "-1,-1");
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"Kid 3 42 FF2C000A", "0 1 7 8 -1 5 FFFF0000 FF010203",
                                                  "Kid 3 42 FF000000", "0 0 0 0 0 0 FF000000 FF000000"}));
    EXPECT_EQ(ui.sounds, &own);

    // An active scene plays the line through its own sound manager.
    auto* scene = new TestScene;
    scene->m_SoundManager = &sceneSounds;
    scene->m_Active = 1;
    SetCurrentDecor(*core, scene);
    ui.answer = true;
    EXPECT_EQ(Eval("PlayDialog('Kid', 0, 42, 0, 0, 0)"), "0");
    EXPECT_EQ(ui.sounds, &sceneSounds);
    // The scene still has its sound manager; being inactive is enough for the line to go back to
    // the interface's own.
    scene->m_Active = 0;
    EXPECT_EQ(Eval("PlayDialog('Kid', 0, 42, 0, 0, 0)"), "0");
    EXPECT_EQ(ui.sounds, &own);
    // The scene belongs to the core from here on and outlives the local managers, so it must not
    // keep a pointer to one.
    scene->m_SoundManager = nullptr;
    ui.m_SoundManager = nullptr;
    core->m_CurrentInterface = nullptr;
}

// The script's box id is the script told of the buttons, its first text the
// box's background sprite; the box has buttons only with both flags.
TEST_F(ScriptApiTest, MessageBoxesReachTheCurrentInterface)
{
    DialogInterface ui;
    core->m_CurrentInterface = &ui;
    // The sprite's name is static and so shared by every box; it is kept and put back for the
    // other tests.
    const std::string background = CMsgBox::s_BackgroundSprite;
    // The 7 arrives as the script to notify, not as the box id, which is 1 for any box. The first
    // call has both flags and gets configuration 1, the second only one of them and gets 0. Its
    // nil sprite leaves the background the first call set.
    EXPECT_EQ(Eval("ShowMessageHBox(7, 'spr\\\\Box.SPR', 185, 1, 1), ShowMessageHBox(7, nil, 186, 1, 0)"),
              "0,0");
    EXPECT_EQ(CMsgBox::s_BackgroundSprite, "spr\\Box.SPR");
    EXPECT_EQ(Eval("ShowMessageTBox(3, nil, 'Really?', 0, 1), ShowMessageTBox(-1, nil, 'No', 1, 1)"), "0,-1");
    EXPECT_EQ(Eval("ShowMessageHBox(-1, nil, 185, 1, 1), CloseMessageBox()"), "-1,0");
    // Four entries for six calls: the two with a script id of -1 were turned away before the
    // interface, and their nil sprite did not touch the background either.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"H 1 1 185 0.65 0.20 0 7", "H 1 0 186 0.65 0.20 0 7",
                                                  "T 1 0 Really? 0.65 0.20 0 3", "close"}));
    EXPECT_EQ(CMsgBox::s_BackgroundSprite, "spr\\Box.SPR");
    CMsgBox::s_BackgroundSprite = background;
    core->m_CurrentInterface = nullptr;
}

// The base interface's own handling, not a recording one: an id without a text fails with a trace,
// and the interface must not be left in a dialogue that nothing would end.
TEST_F(ScriptApiTest, ARetortTheInterfaceCannotPlayLeavesTheDialogue)
{
    TestInterface ui;
    CountedSoundManager sounds;
    ui.m_SoundManager = &sounds;
    core->m_CurrentInterface = &ui;
    EXPECT_EQ(Eval("PlayDialog('Kid', 0, 4242, 0, 0, 0)"), "-1");
    EXPECT_EQ(Traced("Invalide handle (4242)"), 1);
    EXPECT_FALSE(ui.IsInDialog());
    // Choices shown by the base interface stop zones and sprites.
    EXPECT_EQ(Eval("PlayMultipleChoiceDialog('Kid', 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0)"), "0");
    EXPECT_FALSE(CSpwItem::SpritesEnabled());
    // Switches the sprites on again. The flag is static, so without this call the choices would
    // leave sprites off for the tests that follow.
    EXPECT_EQ(Eval("StopDialog()"), "0");
    EXPECT_TRUE(CSpwItem::SpritesEnabled());
    ui.m_SoundManager = nullptr;
    core->m_CurrentInterface = nullptr;
}

TEST_F(ScriptApiTest, RandomNumbersRepeatAfterASeed)
{
    EXPECT_EQ(Eval("SeedRandom(7)"), "7");
    // Six draws as one text. Random(n) lies between 0 and n - 1, so the last two, for 0 and 1, can
    // only be 0, which is why the text must end in ",0,0" whatever the seed.
    const std::string first = Eval("Random(10), Random(10), Random(10), Random(1000), Random(0), Random(1)");
    EXPECT_EQ(Eval("SeedRandom(7)"), "7");
    EXPECT_EQ(Eval("Random(10), Random(10), Random(10), Random(1000), Random(0), Random(1)"), first);
    EXPECT_EQ(first.substr(first.size() - 4), ",0,0");
    for (int i = 0; i < 200; ++i)
    {
        const int value = std::stoi(Eval("Random(10)"));
        EXPECT_TRUE(value >= 0 && value <= 9) << value;
    }
    // A negative n gives a negative value, handed over unsigned.
    std::set<std::string> negative;
    // Fifty draws, so that both possible values, 0 and -1, turn up; -1 read as an unsigned 32-bit
    // number is 4294967295. The seed set above makes the sequence the same on every run.
    for (int i = 0; i < 50; ++i)
        negative.insert(Eval("Random(-2)"));
    EXPECT_EQ(negative, (std::set<std::string>{"0", "4294967295"}));
    // A seed of -1 asks for the clock. The replaced time source makes that predictable, and the
    // function returns the seed it really used.
    host.system.timeSource = [] { return DWORD(123456); };
    EXPECT_EQ(Eval("SeedRandom(-1)"), "123456");
}

TEST_F(ScriptApiTest, VersionClockAndModes)
{
    EXPECT_EQ(Eval("SetGameVersion(1, 0, 12), GetGameVersion()"), "nil,1.0.12");
    // Above the range of a signed 32-bit number: handed over as signed, the time would read -16.
    core->m_EngineTime = 0xFFFFFFF0u;
    core->m_DevMode = 1;
    EXPECT_EQ(Eval("GetTime(), IsDevMode(), IsDemoMode()"), "4294967280,1,0");
    // A negative count is taken as 0; stored as it is in the unsigned counter it would skip flips
    // almost without end.
    EXPECT_EQ(Eval("SkipFlips(-3)"), "");
    EXPECT_EQ(core->m_FlipsToSkip, 0u);
    EXPECT_EQ(Eval("SkipFlips(2)"), "");
    EXPECT_EQ(core->m_FlipsToSkip, 2u);
    core->m_MouseButtons[0] = 1;
    // Four calls but three nils, because the last one returns nothing and ends the list. Their
    // effects are checked on the core.
    EXPECT_EQ(Eval("ClearInputEvent(), ResetFocus(), EnableAmbianceDuringVideo(), SubTitleBaseTime(2.5)"),
              "nil,nil,nil");
    EXPECT_EQ(core->m_MouseButtons[0], 0);
    EXPECT_EQ(core->m_FocusReset, 1);
    EXPECT_EQ(core->m_SubtitleBaseTime, 2.5f);
    // The text is written as text, never as a format.
    EXPECT_EQ(Eval("Log('100%s done %d')"), "");
    EXPECT_EQ(Traced("100%s done %d"), 1);
}

// The rate is held in a signed byte, so 127 is the highest it takes. Wrapped, 281 would turn into
// a plausible 25 and 128 into -128; instead such values, 0 and negative ones are refused with one
// trace each and the old rate stays.
TEST_F(ScriptApiTest, SpriteWorldsShareOneFrameRateOfASignedByte)
{
    const i8 kept = CSpwItem::GetFPS();
    EXPECT_EQ(Eval("SetSpwFPS(25)"), "");
    EXPECT_EQ(CSpwItem::GetFPS(), 25);
    EXPECT_EQ(Eval("SetSpwFPS(127)"), "");
    EXPECT_EQ(CSpwItem::GetFPS(), 127);
    for (const char* call : {"SetSpwFPS(281)", "SetSpwFPS(128)", "SetSpwFPS(0)", "SetSpwFPS(-3)"})
        EXPECT_EQ(Eval(call), "") << call;
    EXPECT_EQ(CSpwItem::GetFPS(), 127);
    EXPECT_EQ(Traced("SetSpwFPS"), 4);
    CSpwItem::SetFPS(kept);
}
// The script passes its own `this`, from which SetFPS finds the scene that owns the script, and
// then the sprite by name. FPS.Set hands the same object on, so that Eval can make the call from
// outside.
TEST_F(ScriptApiTest, SetFpsWorksOnTheCallingScriptsScene)
{
    WriteScript("Scp/Fps.scp",
                "FPS = {}\n"
                "function FPS.Initialize() missing = SetFPS(FPS.this, 'Bird', 25) "
                "zero = SetFPS(FPS.this, 'Bird', 0) above = SetFPS(FPS.this, 'Bird', 1001) end\n"
                "function FPS.Set(name, fps) return SetFPS(FPS.this, name, fps) end\n");
    TestScene scene;
    ASSERT_TRUE(scene.CScriptObject::Create("Scene", "Scp\\Fps.scp", 100.0f)) << host.system.DebugText();
    ASSERT_TRUE(manager->InitializeScript(scene.m_ScriptHandle));
    // The name is not found, as the scene has no sprites yet, and that still gives 0: -1 is for a
    // rate out of range or for a script without a scene.
    EXPECT_EQ(Global("missing"), "0");
    EXPECT_EQ(Global("zero"), "-1");
    EXPECT_EQ(Global("above"), "-1");

    // The period is 1000 / fps ms, truncated; outside 1 to 1000 it stays.
    TestSpwItem bird("Bird");
    CZoneItem door;
    door.m_Name = "Door";
    scene.m_SpriteWorlds.push_back(&bird);
    scene.m_OtherItems.push_back(&door);
    // Worked in this order, as the refused rates must leave the last good period: 1000 / 30 is
    // 33.3 and gives 33, 1000 gives 1, and 1001, 0 and -56 keep that 1 until the last row sets
    // 1000.
    const std::pair<const char*, u32> periods[] = {{"25", 40},  {"30", 33}, {"200", 5}, {"1000", 1},
                                                   {"1001", 1}, {"0", 1},   {"-56", 1}, {"1", 1000}};
    for (const auto& [fps, period] : periods)
    {
        const std::string expected = std::stoi(fps) >= 1 && std::stoi(fps) <= 1000 ? "0" : "-1";
        EXPECT_EQ(Eval(std::string("FPS.Set('Bird', ") + fps + ")"), expected) << fps;
        EXPECT_EQ(bird.m_FrameTime, period) << fps;
    }
    // Names are exact, and only a sprite item has a period.
    EXPECT_EQ(Eval("FPS.Set('bird', 25), FPS.Set('Door', 25)"), "0,0");
    EXPECT_EQ(bird.m_FrameTime, 1000u);
    // Both items are locals, so the lists are emptied before the scene is destroyed and could
    // treat them as its own.
    scene.m_SpriteWorlds.clear();
    scene.m_OtherItems.clear();
    scene.Destroy();

    // A script that no object owns has no scene.
    WriteScript("Scp/Loose.scp",
                "LOOSE = {}\nfunction LOOSE.Initialize() loose = SetFPS(LOOSE.this, 'Bird', 25) end\n");
    const i32 h = Load("Scp\\Loose.scp");
    ASSERT_TRUE(manager->InitializeScript(h));
    EXPECT_EQ(Global("loose"), "-1");
}

TEST_F(ScriptApiTest, ViewEffectsReachThePanorama)
{
    // A second start while a shake is running is ignored, so amplitude and period stay at 2 and
    // 300 from the first call.
    EXPECT_EQ(Eval("StartShake(2, 300), StartShake(5, 100)"), "nil");
    EXPECT_EQ(CWarpItem::s_ShakeRunning, 1);
    EXPECT_EQ(CWarpItem::s_ShakeAmplitude, 2.0f);
    EXPECT_EQ(CWarpItem::s_ShakePeriod, 300.0f);
    EXPECT_EQ(Eval("StopShake()"), "");
    EXPECT_EQ(CWarpItem::s_ShakeRunning, 0);
    EXPECT_EQ(Eval("StartRool(0.5, 200), StopRool()"), "nil");
    EXPECT_EQ(CWarpItem::s_RollRunning, 0);
    // This value and the smooth view time below are static in CWarpItem; both are put back so that
    // other tests find what they expect.
    const float velocity = CWarpItem::s_MouseVelocity;
    EXPECT_EQ(Eval("SetMouseVelocity(1.5), GetMouseVelocity()"), "nil,1.5");
    CWarpItem::SetMouseVelocity(velocity);
    const i32 smooth = CWarpItem::s_SmoothViewTime;
    // What is stored is not the number passed: 600 leaves 100. A negative time is refused with -1
    // and keeps that value.
    EXPECT_EQ(Eval("SetTimeSmoothView(600)"), "0");
    EXPECT_EQ(CWarpItem::s_SmoothViewTime, 100);
    EXPECT_EQ(Eval("SetTimeSmoothView(-1)"), "-1");
    EXPECT_EQ(CWarpItem::s_SmoothViewTime, 100);
    CWarpItem::s_SmoothViewTime = smooth;
}
} // namespace

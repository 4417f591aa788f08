#include "ScriptTestUtil.h"
#include "core/Item.h"
#include "script/api/ScriptBinding.h"

#include <tolua++.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace
{
int ThrowBinding(lua_State* L)
{
    return Lua40Guard(L, []() -> int { throw std::runtime_error("cassé"); });
}

class CScriptTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        Open();
        lua_register(manager->m_LuaState, "Throw", ThrowBinding);
    }
    CScript* ScriptOf(i32 handle) { return manager->m_Scripts.at(static_cast<u32>(handle)); }
};

// ---------------------------------------------------------------- table names

struct TableNameCase
{
    const char* name;
    const char* path;
    const char* table;
};

class TableName : public ::testing::TestWithParam<TableNameCase>
{
};

TEST_P(TableName, IsTheUpperCasedBaseWithoutItsExtension)
{
    EXPECT_EQ(CScript::TableNameOf(GetParam().path), GetParam().table);
}

INSTANTIATE_TEST_SUITE_P(Paths, TableName,
                         ::testing::Values(TableNameCase{"Menu", "scp\\BUILDMENU.scp", "BUILDMENU"},
                                           TableNameCase{"Interface", "Scp\\Interface.scp", "INTERFACE"},
                                           TableNameCase{"NoBackslash", "room.scp", "ROOM"},
                                           TableNameCase{"ShortBaseWhole", "scp\\abc", "ABC"},
                                           TableNameCase{"FourCharacters", "scp\\abcd", ""},
                                           TableNameCase{"SlashIsNotASeparator", "a/b.scp", "A/B"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- results of the call shapes

struct ShapeCase
{
    const char* name;
    const char* body;
    bool update;
    bool zone;
    bool action;
    const char* traced; // nullptr: nothing from the engine's texts
};

class CallShape : public CScriptTest, public ::testing::WithParamInterface<ShapeCase>
{
};

TEST_P(CallShape, GivesItsResult)
{
    const ShapeCase& c = GetParam();
    WriteScript("Scp/Shape.scp", std::string("SHAPE = {}\n") + "function SHAPE.Update(t) " + c.body +
                                     " end\n" + "function SHAPE.ZoneClicNotify(z, a, b) " + c.body +
                                     " end\n" + "function SHAPE.ActionNotify(i, a, v1, v2) " + c.body +
                                     " end\n");
    const i32 h = Load("Scp\\Shape.scp");
    ASSERT_NE(h, -1) << host.system.DebugText();
    EXPECT_EQ(manager->ScriptUpdate(h, 5), c.update);
    EXPECT_EQ(manager->ZoneClicNotifyScript(h, "zone", true, false), c.zone);
    EXPECT_EQ(manager->ActionNotifyScript(h, "item", "Clic", 0, 0), c.action);
    if (c.traced)
    {
        EXPECT_EQ(
            Traced(std::string("Erreur dans CScript::Update() : l'exécution d'une fonction du script SHAPE") +
                   " a rencontré une erreur !"),
            1);
        EXPECT_EQ(Traced("Erreur dans CScript::ActionNotify()"), 1);
        EXPECT_GE(Traced(c.traced), 3);
    }
    else
        EXPECT_EQ(Traced("Erreur dans CScript"), 0) << host.system.DebugText();
    EXPECT_EQ(lua_gettop(manager->m_LuaState), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Results, CallShape,
    ::testing::Values(ShapeCase{"ReturnsNothing", "", false, false, true, nullptr},
                      ShapeCase{"ReturnsZero", "return 0", false, false, false, nullptr},
                      ShapeCase{"ReturnsOne", "return 1", true, true, true, nullptr},
                      ShapeCase{"ReturnsTheTextOne", "return '1'", true, true, true, nullptr},
                      ShapeCase{"ReturnsAText", "return 'abc'", false, false, true, nullptr},
                      ShapeCase{"ReturnsTrue", "return true", true, true, true, nullptr},
                      ShapeCase{"ReturnsFalse", "return false", false, false, true, nullptr},
                      ShapeCase{"RaisesAnError", "error('boom')", false, false, true, nullptr},
                      ShapeCase{"BindingThrows", "Throw()", true, true, false, "cassé"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CScriptTest, LuaErrorsAreTracedWithATraceback)
{
    WriteScript("Scp/Err.scp", "ERR = {}\nfunction ERR.Update(t)\n  local x = nil\n  return x.field\nend\n");
    const i32 h = Load("Scp\\Err.scp");
    EXPECT_FALSE(manager->ScriptUpdate(h, 0));
    EXPECT_EQ(Traced("SCP\\ERR.SCP:4:"), 1) << host.system.DebugText();
    EXPECT_EQ(Traced("stack traceback:"), 1);
}

// A callback that never returns is stopped when its call's budget is spent:
// the call fails with a Lua error naming the script, traced as any failed
// callback, and the script's next calls run. A line hook or a protected
// call inside the loop does not keep it going.
struct EndlessCase
{
    const char* name;
    const char* loop;
    int traced; // the callback's error, and the protected call's own
};

// The engine calling a script back from a binding: on its own state, as
// the engine does (not on the state the binding was called on).
lua_State* s_EngineState = nullptr;
int CallBackBinding(lua_State*)
{
    lua_getglobal(s_EngineState, "spin");
    Lua40Call(s_EngineState, 0, 0);
    return 0;
}

// Slow engine calls (a long text laid out, say), bound as the script API
// binds its functions, and through Lua40Guard as the saved arrays' are.
int s_SlowCalls = 0;
void SlowCall()
{
    ++s_SlowCalls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
int SlowGuardedBinding(lua_State* L)
{
    return Lua40Guard(L,
                      []
                      {
                          SlowCall();
                          return 0;
                      });
}

class CallBudget : public CScriptTest
{
protected:
    void SetUp() override
    {
        CScriptTest::SetUp();
        s_EngineState = manager->m_LuaState;
        s_SlowCalls = 0;
        lua_register(manager->m_LuaState, "callback", CallBackBinding);
        lua_register(manager->m_LuaState, "Slow", (ScriptBinding::Binding<"Slow", &SlowCall>));
        lua_register(manager->m_LuaState, "SlowGuarded", SlowGuardedBinding);
    }
    void TearDown() override
    {
        Lua40SetCallBudget(kLua40DefaultCallBudgetMs);
        CScriptTest::TearDown();
    }
};

class EndlessCallback : public CallBudget, public ::testing::WithParamInterface<EndlessCase>
{
};

// How long a call of a 50 ms budget may take to stop: the budget, the step
// under way when it ran out (a few tens of ms at most here) and room for a
// loaded machine or a sanitizer build. Every line stopped below runs for many
// seconds, or minutes, when it is not stopped at its deadline.
constexpr auto kStoppedWithin = std::chrono::milliseconds(3000);

// Runs the script's update and tells how long it took.
std::chrono::steady_clock::duration TimedUpdate(CScriptManager& manager, i32 handle, bool& result)
{
    const auto start = std::chrono::steady_clock::now();
    result = manager.ScriptUpdate(handle, 0);
    return std::chrono::steady_clock::now() - start;
}

TEST_P(EndlessCallback, IsStoppedAndTheNextCallsRun)
{
    EXPECT_EQ(Lua40GetCallBudget(), 10000u);
    Lua40SetCallBudget(50);
    WriteScript("Scp/Loop.scp",
                std::string("LOOP = {n = 0}\nfunction LOOP.Update(t)\n  LOOP.n = LOOP.n + 1\n") +
                    "  if LOOP.n == 1 then\n    " + GetParam().loop + "\n  end\n  return 1\nend\n");
    const i32 h = Load("Scp\\Loop.scp");
    ASSERT_NE(h, -1) << host.system.DebugText();
    bool result = true;
    EXPECT_LT(TimedUpdate(*manager, h, result), kStoppedWithin);
    EXPECT_FALSE(result);
    const int traced = GetParam().traced;
    EXPECT_EQ(Traced("SCP\\LOOP.SCP:5: runs too long (more than 50 ms in one call)"), traced)
        << host.system.DebugText();
    EXPECT_EQ(Traced("Erreur Lua : "), traced);
    EXPECT_TRUE(manager->ScriptUpdate(h, 0));
    EXPECT_TRUE(manager->ScriptUpdate(h, 0));
    ASSERT_TRUE(Run("calls = LOOP.n setlinehook(nil)"));
    EXPECT_EQ(Global("calls"), "3");
    EXPECT_EQ(lua_gettop(manager->m_LuaState), 0);
    // Out of the calls the state has no hook left.
    EXPECT_EQ(lua_gethook(manager->m_LuaState), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, EndlessCallback,
    ::testing::Values(
        EndlessCase{"Plain", "while 1 do end", 1},
        EndlessCase{"UnderALineHook", "setlinehook(function(l) end) while 1 do end", 1},
        // Hook functions run outside the call's budget: each
        // is stopped by a budget of its own, and taken off.
        EndlessCase{"InALineHook",
                    "setlinehook(function(l) local s = clock() while clock() - s < 0.5 do end end) x = 1", 1},
        EndlessCase{"InACallHook",
                    "setcallhook(function(e) local s = clock() while clock() - s < 0.5 do end end) x = 1", 1},
        // A hook function's time is the call's: hooks that each
        // return well within the budget do not keep the call going.
        EndlessCase{"UnderASlowLineHook",
                    "setlinehook(function(l) local s = clock() while clock() - s < 0.02 do end end) "
                    "for i = 1, 100 do end",
                    1},
        // The engine calling the script back from a hook function:
        // the callback ends by the call's deadline, and so does the call.
        EndlessCase{"InACallbackOfALineHook",
                    "function spin() local s = clock() while clock() - s < 0.5 do end end "
                    "setlinehook(function(l) setlinehook(nil) callback() end) x = 1",
                    2},
        EndlessCase{"InProtectedCalls", "while 1 do call(function() while 1 do end end, {}, 'x') end", 2},
        EndlessCase{"ForeachiOfACFunction", "foreachi({[30000000] = 1}, randomseed)", 1},
        // A pattern search backtracks in the layer's own matcher, which
        // looks at the budget as it goes (time would grow as the text's
        // length to the power of the stars).
        EndlessCase{"ABacktrackingStrfind", "strfind(strrep('a', 4000), 'a*a*b')", 1},
        EndlessCase{"AStrfindOfThreeStars", "strfind(strrep('a', 20000), 'a*a*a*b')", 1},
        EndlessCase{"ABacktrackingGsub", "gsub(strrep('a', 4000), 'a-a-b', '')", 1},
        EndlessCase{"ABacktrackingMatch", "string.match(strrep('a', 4000), '(a*)(a*)b')", 1},
        EndlessCase{"ABacktrackingGmatchMethod", "for w in strrep('a', 4000):gmatch('a*a*b') do end", 1},
        EndlessCase{"ABacktrackingGfind", "for w in string.gfind(strrep('a', 4000), '(a-)(a-)b') do end", 1},
        // A long pattern that nearly matches at every place: a plain find
        // compares its length at each (half a million places took 7 s),
        // and the matcher takes a run of characters within one attempt (a
        // few thousand anchored searches of one attempt each took 6 s).
        EndlessCase{"ALongPlainStrfind", "strfind(strrep('a', 1000000), strrep('a', 500000) .. 'b')", 1},
        EndlessCase{"ALongPlainStrfindOfPlainFour",
                    "strfind(strrep('a', 1000000), strrep('a', 500000) .. 'b', 1, 1)", 1},
        EndlessCase{"LongAnchoredGsubsInAShortLoop",
                    "local s, p = strrep('a', 600000), '^' .. strrep('a', 500000) .. 'b' "
                    "for i = 1, 4000 do gsub(s, p, '') end",
                    1},
        EndlessCase{
            "BacktrackingInAReplacementFunction",
            "gsub('xy', '%a', function(c) return strfind(strrep(c, 4000), c .. '*' .. c .. '*b') end)", 1},
        // A short loop of slow engine calls: the budget is looked at as
        // each returns (the loop runs too few instructions for the clock).
        EndlessCase{"SlowBindingsInAShortLoop", "for i = 1, 400 do Slow() end", 1},
        EndlessCase{"SlowGuardedBindingsInAShortLoop", "for i = 1, 400 do SlowGuarded() end", 1},
        // The same of slow library functions: each runs in C, between two
        // instructions of the loop (3,000 of them took over 5 minutes).
        EndlessCase{"SlowStrrepsInAShortLoop", "for i = 1, 3000 do local s = strrep('x', 10000000) end", 1},
        EndlessCase{"SlowStringRepsInAShortLoop", "for i = 1, 3000 do local s = string.rep('x', 10000000) end", 1},
        EndlessCase{"SlowUppersInAShortLoop",
                    "local s = strrep('x', 10000000) for i = 1, 3000 do local u = strupper(s) end", 1},
        EndlessCase{"SlowConcatsInAShortLoop",
                    "local t = {} for i = 1, 100000 do t[i] = 'abcdefgh' end "
                    "for i = 1, 20000 do local c = table.concat(t) end",
                    1},
        EndlessCase{"TailCalls", "function f(n) if n > 50 then return f(0) end return f(n + 1) end f(0)", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Roads by which one line used to run past its budget for seconds or minutes:
// single steps that each cost milliseconds (a full collection, the
// concatenation of a long text, a table's rehash, a long text read by a C
// function), between which the script runs too few instructions for the
// count hook's look at the clock, and C loops that call a function (foreach,
// foreachi, sort, gsub), some of them a C function that runs no instruction
// at all. Each line is stopped at its deadline, at its own line, with the
// budget's trace. What the script made at load time (its main chunk has the
// default budget) makes each step slow.
struct RoadCase
{
    const char* name;
    const char* made; // at load time, one line
    const char* line;
};

class SpentBudget : public CallBudget, public ::testing::WithParamInterface<RoadCase>
{
};

TEST_P(SpentBudget, StopsTheLineAtItsDeadline)
{
    WriteScript("Scp/Road.scp", std::string("ROAD = {}\n") + GetParam().made +
                                    "\nfunction ROAD.Update(t)\n  " + GetParam().line + "\n  return 1\nend\n");
    const i32 h = Load("Scp\\Road.scp");
    ASSERT_NE(h, -1) << host.system.DebugText();
    Lua40SetCallBudget(50);
    bool result = true;
    EXPECT_LT(TimedUpdate(*manager, h, result), kStoppedWithin);
    EXPECT_FALSE(result);
    EXPECT_EQ(Traced("SCP\\ROAD.SCP:4: runs too long (more than 50 ms in one call)"), 1)
        << host.system.DebugText().substr(0, 2000);
}

// A heap of 200,000 tables makes a full collection cost some 20 ms.
#define ROAD_HEAP "HEAP = {} for i = 1, 200000 do HEAP[i] = {} end SMALL = {} for i = 1, 3000 do SMALL[i] = i end"
INSTANTIATE_TEST_SUITE_P(
    Roads, SpentBudget,
    ::testing::Values(
        RoadCase{"FullCollections", ROAD_HEAP, "for i = 1, 3000 do collectgarbage() end"},
        RoadCase{"ForeachOfACFunction", ROAD_HEAP, "foreach(SMALL, collectgarbage)"},
        RoadCase{"ForeachiOfACFunction", ROAD_HEAP, "foreachi(SMALL, collectgarbage)"},
        RoadCase{"ForeachOfAScriptFunction", ROAD_HEAP, "foreach(SMALL, function(i, v) collectgarbage() end)"},
        RoadCase{"SortComparing", ROAD_HEAP, "sort(SMALL, function(a, b) collectgarbage() return a > b end)"},
        RoadCase{"GsubReplacing", ROAD_HEAP, "gsub(strrep('x', 3000), 'x', function(c) collectgarbage() end)"},
        RoadCase{"Concatenations", "BIG = strrep('x', 20000000)", "for i = 1, 3000 do local c = BIG .. 'y' end"},
        // The table is full: each new key after one removed rehashes it
        // whole.
        // The time an engine's hook holds the call is not counted: a hook
        // that ends in an error (the script's hook function failing, its
        // error caught by the script) ends the hold too.
        RoadCase{"ConcatenationsAfterAFailedLineHook", "BIG = strrep('x', 20000000)",
                 "setlinehook(function(l) setlinehook(nil) error('x') end) pcall(function() x = 1 end) "
                 "for i = 1, 3000 do local c = BIG .. 'y' end"},
        RoadCase{"Rehashes", "WIDE = {} for i = 1, 262144 do WIDE['k' .. i] = i end",
                 "for i = 1, 3000 do WIDE['k' .. i] = nil WIDE['n' .. i] = i end"},
        RoadCase{"ErrorsPlacingALongText", "BIG = strrep('x', 20000000)",
                 "for i = 1, 3000 do pcall(error, BIG, 2) end"},
        // The load-time rewrite of 4.0 text: 160,000 upvalue names of one
        // function (each was looked for among all the function's names).
        RoadCase{"RewritingManyUpvalues",
                 "local t = {'function f() '} for i = 1, 160000 do t[i + 1] = 'x = %u' .. i .. ' ' end "
                 "t[160002] = 'end' BIG = table.concat(t)",
                 "for i = 1, 3000 do dostring(BIG) end"},
        RoadCase{"FileReads",
                 "BIG = strrep('x', 20000000) local f = openfile('road.txt', 'wb') write(f, BIG) closefile(f)",
                 "local f = openfile('road.txt', 'rb') for i = 1, 3000 do f:seek('set') local s = f:read('*a') end"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef ROAD_HEAP

// Each slow call takes 20 ms at least: the third ends past a 50 ms budget,
// and the loop stops there.
TEST_F(CallBudget, ASlowBindingEndsTheCallOnceTheBudgetIsSpent)
{
    Lua40SetCallBudget(50);
    EXPECT_FALSE(Run("for i = 1, 400 do Slow() end"));
    EXPECT_LE(s_SlowCalls, 3);
    EXPECT_EQ(Traced("runs too long (more than 50 ms in one call)"), 1) << host.system.DebugText();
    // Outside an engine call there is no budget to spend.
    s_SlowCalls = 0;
    lua_getglobal(manager->m_LuaState, "Slow");
    for (int i = 0; i < 4; ++i)
    {
        lua_pushvalue(manager->m_LuaState, -1);
        lua_call(manager->m_LuaState, 0, 0);
    }
    lua_pop(manager->m_LuaState, 1);
    EXPECT_EQ(s_SlowCalls, 4);
}

// A sort with the default comparison calls no function, and a long one is a
// single library step: it looks at the budget as it goes. Stopped, it leaves
// the table part sorted; one that ran to its end before the call failed
// would have left it sorted whole.
TEST_F(CallBudget, ASortWithTheDefaultComparisonIsStoppedAsItGoes)
{
    ASSERT_TRUE(Run("BIG = {} local x = 1 for i = 1, 2000000 do x = mod(x * 69069 + 1, 4294967296) BIG[i] = x end"));
    Lua40SetCallBudget(50);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Run("table.sort(BIG)"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(Traced("runs too long (more than 50 ms in one call)"), 1) << host.system.DebugText();
    Lua40SetCallBudget(kLua40DefaultCallBudgetMs);
    ASSERT_TRUE(Run("sorted = 1 for i = 2, getn(BIG) do if BIG[i - 1] > BIG[i] then sorted = 0 break end end "
                    "BIG = nil"));
    EXPECT_EQ(Global("sorted"), "0");
}

// Lua 4.0 has no coroutines, and work done in one would escape the budget
// of the call that resumed it: a callback that reaches for one fails at
// once with the error of a missing global, traced as any error, and its
// next calls run. Each loop below would outlast the budget tenfold.
class CoroutineCallback : public CallBudget, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(CoroutineCallback, FailsAtOnce)
{
    Lua40SetCallBudget(50);
    WriteScript("Scp/Co.scp", std::string("CO = {n = 0}\nfunction CO.Update(t)\n  CO.n = CO.n + 1\n") +
                                  "  if CO.n == 1 then\n    local function spin() local s = clock() "
                                  "while clock() - s < 0.5 do end end\n    " +
                                  GetParam() + "\n  end\n  return 1\nend\n");
    const i32 h = Load("Scp\\Co.scp");
    ASSERT_NE(h, -1) << host.system.DebugText();
    EXPECT_FALSE(manager->ScriptUpdate(h, 0));
    EXPECT_EQ(Traced("SCP\\CO.SCP:6: attempt to index global 'coroutine' (a nil value)"), 1)
        << host.system.DebugText();
    EXPECT_TRUE(manager->ScriptUpdate(h, 0));
    ASSERT_TRUE(Run("calls = CO.n"));
    EXPECT_EQ(Global("calls"), "2");
}

INSTANTIATE_TEST_SUITE_P(Forms, CoroutineCallback,
                         ::testing::Values("coroutine.resume(coroutine.create(spin))",
                                           "coroutine.wrap(spin)()"));

// The time an engine hook holds a call (a debugger stopped on a line, the
// wait marked by a hold) is not the script's: held three times its budget, a call still ends well,
// in an engine call made under another one too (the outer call still has
// its whole budget when the inner one returns), and when the call goes on
// after the hold with work enough for many looks at the clock (the time is
// given back at once, not when the call ends).
bool s_InNested = false;
int s_Holds = 0;

int NestedBinding(lua_State* L)
{
    lua_getglobal(L, "inner");
    s_InNested = true;
    Lua40Call(L, 0, 0);
    s_InNested = false;
    return 0;
}

void StallingLineHook(lua_State* L, lua_Debug* ar)
{
    if (ar->event == LUA_HOOKLINE && s_InNested && s_Holds++ == 0)
    {
        const CLua40Hold hold(L);
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * Lua40GetCallBudget()));
    }
}

void HoldingLineHook(lua_State* L, lua_Debug* ar)
{
    if (ar->event != LUA_HOOKLINE || s_Holds++ != 0)
        return;
    {
        const CLua40Hold hold(L);
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * Lua40GetCallBudget()));
    }
    Lua40SetHook(L, nullptr, 0, 0); // the debugger goes on without stopping again
}

struct HeldCase
{
    const char* name;
    lua_Hook hook;
    const char* script; // defines f, which sets done
    const char* done;
};

class HeldCall : public CallBudget, public ::testing::WithParamInterface<HeldCase>
{
};

TEST_P(HeldCall, IsNotChargedTheHold)
{
    lua_State* L = manager->m_LuaState;
    Lua40SetCallBudget(500);
    lua_register(L, "nested", NestedBinding);
    ASSERT_TRUE(Run(GetParam().script));
    s_Holds = 0;
    Lua40SetHook(L, GetParam().hook, LUA_MASKLINE, 0);
    lua_getglobal(L, "f");
    EXPECT_EQ(Lua40Call(L, 0, 0), kLua40Ok) << host.system.DebugText();
    Lua40SetHook(L, nullptr, 0, 0);
    EXPECT_GT(s_Holds, 0);
    EXPECT_EQ(Global("done"), GetParam().done);
    EXPECT_EQ(Traced("runs too long"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Holds, HeldCall,
    ::testing::Values(
        HeldCase{"InANestedCall", StallingLineHook,
                 "function inner()\n  local a = 1\nend\nfunction f()\n  nested()\n  done = 1\nend\n", "1"},
        HeldCase{"ThenLooping", HoldingLineHook,
                 "function f()\n  local a = 1\n  for i = 1, 2000000 do a = a + 1 end\n  done = a\nend\n",
                 "2000001"}),
    [](const auto& info) { return std::string(info.param.name); });

// A protected call made late in a call ends by its caller's deadline, the
// earlier of the two: the caller spends half its budget, then calls a
// function that would run on until well past that deadline (and still
// before its own) and then mark that it got there. It never gets there.
int NowMs(lua_State* L)
{
    using namespace std::chrono;
    lua_pushnumber(
        L, static_cast<double>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()));
    return 1;
}

TEST_F(CallBudget, AProtectedCallMadeLateEndsByItsCallersDeadline)
{
    lua_State* L = manager->m_LuaState;
    Lua40SetCallBudget(1000);
    lua_register(L, "now", NowMs);
    ASSERT_TRUE(Run("function late()\n"
                    "  local s = now()\n"
                    "  while now() - s < 500 do end\n"
                    "  call(function() while now() - %s < 1400 do end reached = 1 end, {}, 'x')\n"
                    "  after = 1\n"
                    "end\n"));
    lua_getglobal(L, "late");
    EXPECT_EQ(Lua40Call(L, 0, 0), kLua40Error);
    EXPECT_EQ(Global("reached"), "nil");
    EXPECT_EQ(Global("after"), "nil"); // the caller's time is out too
    EXPECT_EQ(Traced("runs too long (more than 1000 ms in one call)"), 2) << host.system.DebugText();
}

TEST_F(CScriptTest, MissingFunctionsAndFlagsProbedOnce)
{
    WriteScript("Scp/Flags.scp", "FLAGS = {ZoneClicNotify = 1, WidgetNotify = 'x'}\n");
    const i32 h = Load("Scp\\Flags.scp");
    ASSERT_NE(h, -1);
    CScript* s = ScriptOf(h);
    EXPECT_TRUE(s->m_NotifyFlags[CScript::kZoneClicNotify]);
    EXPECT_FALSE(s->m_NotifyFlags[CScript::kActionNotify]);
    EXPECT_TRUE(s->m_NotifyFlags[CScript::kWidgetNotify]);
    EXPECT_TRUE(manager->ZoneClicNotifyScript(h, "z", false, false)); // a number, not a function
    EXPECT_TRUE(manager->ActionNotifyScript(h, "i", "a", 0, 0));      // flag off
    EXPECT_TRUE(manager->ScriptUpdate(h, 0));                         // no Update: true
    manager->WidgetNotifyScript(h, "w", "Clic", nullptr, "");
    manager->WidgetNotifyScript(h, "w", "Enter", nullptr, "");
    EXPECT_EQ(Traced("Erreur dans CScript::WidgetNotify() : script FLAGS, fonction introuvable !"), 2);

    // A handler added after the load is never called; one that takes the
    // place of a field the table held at the load is (the README's rule).
    ASSERT_TRUE(Run("function FLAGS.ActionNotify() called = 1 return 0 end"));
    EXPECT_TRUE(manager->ActionNotifyScript(h, "i", "a", 0, 0));
    EXPECT_EQ(Global("called"), "nil");
    ASSERT_TRUE(Run("function FLAGS.ZoneClicNotify(z) zone = z return 0 end"));
    EXPECT_FALSE(manager->ZoneClicNotifyScript(h, "z", true, true));
    EXPECT_EQ(Global("zone"), "z");
}

TEST_F(CScriptTest, ArgumentsReachTheFunctions)
{
    WriteScript("Scp/Args.scp",
                "ARGS = {}\n"
                "function ARGS.Update(t) time = t return 1 end\n"
                "function ARGS.ZoneClicNotify(z, a, b) zone = z .. a .. b return 1 end\n"
                "function ARGS.SoundNotify(s, a, b, c) sound = s .. a .. b .. c end\n"
                "function ARGS.SpriteAnimNotify(s, n, a, b, c) anim = s .. n .. a .. b .. c end\n"
                "function ARGS.SpriteNotify(s, a, b) sprite = s .. a .. b end\n"
                "function ARGS.ActionNotify(i, a, v1, v2) action = i .. a .. type(v1) .. v2 value = v1 end\n"
                "function ARGS.WidgetNotify(w, e, i, t) widget = w .. e .. '[' .. i .. ']' .. t end\n");
    const i32 h = Load("Scp\\Args.scp");
    ASSERT_NE(h, -1) << host.system.DebugText();
    CItem item(0);
    item.m_Name = "Bag";
    EXPECT_TRUE(manager->ScriptUpdate(h, 0xFFFFFFFFu));
    EXPECT_TRUE(manager->ZoneClicNotifyScript(h, "door", true, false));
    manager->SoundNotifyScript(h, "bell", false, true, 200);
    manager->SpriteAnimNotifyScript(h, "bird", "fly", true, false, true);
    manager->SpriteNotifyScript(h, "bird", false, true);
    int object = 0;
    EXPECT_TRUE(manager->ActionNotifyScript(h, "item", "Clic", reinterpret_cast<std::intptr_t>(&object), -1));
    manager->WidgetNotifyScript(h, "ok", "Drop", &item, "txt");
    manager->WidgetNotifyScript(h, "ok", "Drop", nullptr, "");
    EXPECT_EQ(Global("time"), "4294967295");
    EXPECT_EQ(Global("zone"), "door10");
    EXPECT_EQ(Global("sound"), "bell01200");
    EXPECT_EQ(Global("anim"), "birdfly101");
    EXPECT_EQ(Global("sprite"), "bird01");
    EXPECT_EQ(Global("action"), "itemClicuserdata4294967295");
    lua_getglobal(manager->m_LuaState, "value");
    EXPECT_EQ(lua_touserdata(manager->m_LuaState, -1), &object);
    lua_pop(manager->m_LuaState, 1);
    EXPECT_EQ(Global("widget"), "okDrop[]");
}

TEST_F(CScriptTest, InitializeStoresThisAndUnInitializeUndoesItOnce)
{
    WriteScript("Scp/Life.scp", "LIFE = {}\n"
                                "function LIFE.Initialize() inits = (inits or 0) + 1 end\n"
                                "function LIFE.UnInitialize() uninits = (uninits or 0) + 1 end\n");
    const i32 h = Load("Scp\\Life.scp");
    ASSERT_NE(h, -1);
    EXPECT_TRUE(manager->InitializeScript(h));
    lua_State* L = manager->m_LuaState;
    lua_getglobal(L, "LIFE");
    lua_getfield(L, -1, "this");
    tolua_Error err;
    EXPECT_TRUE(tolua_isusertype(L, -1, "CScript", 0, &err));
    EXPECT_EQ(tolua_tousertype(L, -1, nullptr), ScriptOf(h));
    lua_settop(L, 0);

    EXPECT_TRUE(manager->UnInitializeScript(h));
    EXPECT_FALSE(manager->UnInitializeScript(h)); // nothing to undo
    EXPECT_TRUE(manager->DestroyScript(h));       // nor at the deletion
    EXPECT_EQ(Global("inits"), "1");
    EXPECT_EQ(Global("uninits"), "1");

    // Initialised again: the deletion undoes it.
    const i32 h2 = Load("Scp\\Life.scp");
    EXPECT_TRUE(manager->InitializeScript(h2));
    EXPECT_TRUE(manager->DestroyScript(h2));
    EXPECT_EQ(Global("uninits"), "2");
}

TEST_F(CScriptTest, AScriptWithoutItsTableTakesTheExceptionPath)
{
    for (const char* content : {"x = 1\n", "NOTABLE = 'a string'\n"})
    {
        host.system.debugCalls.clear();
        WriteScript("Scp/NoTable.scp", content);
        const i32 h = Load("Scp\\NoTable.scp");
        ASSERT_NE(h, -1);
        CScript* s = ScriptOf(h);
        for (bool flag : s->m_NotifyFlags)
            EXPECT_FALSE(flag);
        EXPECT_FALSE(manager->InitializeScript(h));
        EXPECT_TRUE(manager->ScriptUpdate(h, 0));
        EXPECT_TRUE(manager->ScriptUpdate(h, 0));
        EXPECT_EQ(
            Traced("Erreur dans CScript::Update() : l'exécution d'une fonction du script NOTABLE a rencontré "
                   "une erreur !"),
            2)
            << content;
        EXPECT_EQ(manager->Notify(h, "Update", ""), false);
        EXPECT_EQ(
            Traced("Erreur dans CScriptManager::Notify() : l'exécution d'une fonction du script NOTABLE"), 1);
        manager->DestroyScript(h);
    }
}

TEST_F(CScriptTest, ASecondCreateIsRefused)
{
    WriteScript("Scp/One.scp", "ONE = {}\n");
    WriteScript("Scp/Two.scp", "TWO = {}\n");
    CScript script;
    ASSERT_TRUE(script.Create(nullptr, "Scp\\One.scp", ""));
    EXPECT_EQ(script.GetFileName(), "SCP\\ONE.SCP");
    EXPECT_FALSE(script.Create(nullptr, "Scp\\Two.scp", ""));
    EXPECT_EQ(script.GetTableName(), "ONE");
    EXPECT_FALSE(CScript().Create(nullptr, "Scp\\One.scp", nullptr)); // no root text
    EXPECT_FALSE(CScript().Create(nullptr, "", ""));
}

TEST_F(CScriptTest, ADamagedScriptFailsItsLoadWithItsLine)
{
    WriteScript("Scp/Bad.scp", "BAD = {}\nfunction BAD.Update(\n");
    EXPECT_EQ(Load("Scp\\Bad.scp"), -1);
    EXPECT_EQ(Traced("SCP\\BAD.SCP:3:"), 1) << host.system.DebugText();
    EXPECT_EQ(
        Traced("Erreur ( CScriptManager \\ CreateScript ) : Erreur de chargement du script 'Scp\\Bad.scp' !"),
        1);
    EXPECT_TRUE(manager->m_Scripts.empty());
    EXPECT_EQ(Load("Scp\\Missing.scp"), -1);
}

TEST_F(CScriptTest, DevelopmentModeRunsTheLooseFileUnderCmn)
{
    Write("CMN/CMN/SCP/DEV.SCP", "DEV = {}\nfunction DEV.Update() return 1 end\n");
    core->m_DevMode = 1;
    const i32 h = Load("Scp\\Dev.scp");
    ASSERT_NE(h, -1) << host.system.DebugText();
    EXPECT_EQ(ScriptOf(h)->GetFileName(), core->m_FileManager.GetRootPath() + "CMN\\CMN\\SCP\\DEV.SCP");
    EXPECT_TRUE(manager->ScriptUpdate(h, 0));
}
} // namespace

// The 4.0 library and the state against sizes, positions and texts that a
// table or the state cannot hold: an argument error, Lua's memory error, or
// an answer that costs what the table holds, before anything is built or
// looped; and the state's memory cap with its setting.
#include "ScriptTestUtil.h"
#include "common/PeakResident.h"
#include "core/Random.h"
#include "script/api/ScriptFunction.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The table functions, the text builders and getn answer a size or a
// position that the table or the state cannot hold with an argument error or
// Lua's memory error, before anything is built or looped.
struct RefusalCase
{
    const char* name;
    const char* call;     // an expression
    const char* expected; // in the error message
};

class Lua40Refusal : public ScriptTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(Lua40Refusal, IsAClearError)
{
    Open();
    const std::string script = std::string("ok, e = pcall(function() return ") + GetParam().call + " end)";
    ASSERT_TRUE(Run(script)) << host.system.DebugText();
    EXPECT_EQ(Global("ok"), "false");
    EXPECT_NE(Global("e").find(GetParam().expected), std::string::npos) << Global("e");
    // The state goes on.
    ASSERT_TRUE(Run("r = getn({1, 2})"));
    EXPECT_EQ(Global("r"), "2");
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Lua40Refusal,
    ::testing::Values(
        RefusalCase{"TinsertAtTheLowestInt", "tinsert({1, 2, 3}, -2147483648, 'x')", "position out of bounds"},
        RefusalCase{"TinsertAtZero", "tinsert({1, 2, 3}, 0, 'x')", "position out of bounds"},
        RefusalCase{"TinsertPastTheEnd", "tinsert({1, 2, 3}, 5, 'x')", "position out of bounds"},
        RefusalCase{"TinsertBeyondInt", "tinsert({1, 2, 3}, 4294967297, 'x')", "position out of bounds"},
        RefusalCase{"TremoveAtTheLowestInt", "tremove({1, 2, 3}, -2147483648)", "position out of bounds"},
        RefusalCase{"TremoveAtZero", "tremove({1, 2, 3}, 0)", "position out of bounds"},
        RefusalCase{"TremovePastTheEnd", "tremove({1, 2, 3}, 4)", "position out of bounds"},
        RefusalCase{"TinsertOnTheLargestN", "tinsert({n = 2147483647}, 'x')", "table too large"},
        RefusalCase{"CallOfTheLargestN", "call(print, {n = 2147483647})", "too many arguments"},
        RefusalCase{"GetnOfAHugeN", "getn({n = 1e300})", "field n is not a number within int"},
        RefusalCase{"GetnOfAnNBeyondInt", "getn({n = 2147483648})", "field n is not a number within int"},
        RefusalCase{"GetnOfANanN", "getn({n = 0/0})", "field n is not a number within int"},
        RefusalCase{"GetnOfAnInfiniteN", "getn({n = -1/0})", "field n is not a number within int"},
        RefusalCase{"GetnOfAHugeKey", "getn({[1e300] = 1})", "largest index is not a number within int"},
        RefusalCase{"SortOfAHugeN", "sort({n = 1e300})", "field n is not a number within int"},
        RefusalCase{"StrrepOfTheLargestCount", "strrep('x', 2147483647)", "not enough memory (strrep"},
        RefusalCase{"StrrepOfALongText", "strrep(strrep('x', 100000), 1000000000)", "not enough memory (strrep"},
        RefusalCase{"StrrepBeyondSizes", "strrep('xy', 2^62)", "not enough memory (strrep"},
        RefusalCase{"StringRepToo", "('x'):rep(2147483647)", "not enough memory (strrep"},
        RefusalCase{"TableInsertAtTheLowestInt", "table.insert({1, 2, 3}, -2147483648, 'x')",
                    "position out of bounds"},
        RefusalCase{"TableInsertAt2To31", "table.insert({1, 2, 3}, 2147483648, 'x')", "position out of bounds"}),
    [](const auto& info) { return std::string(info.param.name); });

// tinsert and tremove move the elements as 4.0 moved them one by one, holes
// included, whether a range is short (moved element by element) or long
// (only the elements holding a value are moved): compared with 4.0's loop
// written in Lua, over tables of both kinds and positions at both ends.
TEST_F(ScriptTest, TinsertAndTremoveMoveTheElementsAs40Did)
{
    Open();
    ASSERT_TRUE(Run(R"(
function insert40(t, pos, v)
  local n = t.n
  t.n = n + 1
  for i = n, pos, -1 do rawset(t, i + 1, rawget(t, i)) end
  rawset(t, pos, v)
end
function remove40(t, pos)
  local n = t.n
  local v = rawget(t, pos)
  for i = pos, n - 1 do rawset(t, i, rawget(t, i + 1)) end
  t.n = n - 1
  rawset(t, n, nil)
  return v
end
function shape(n, keys)
  local t = {n = n}
  for i = 1, getn(keys) do t[keys[i]] = 'v' .. keys[i] end
  return t
end
function same(a, b)
  for k, v in pairs(a) do if b[k] ~= v then return false end end
  for k, v in pairs(b) do if a[k] ~= v then return false end end
  return true
end
shapes = {
  {5, {1, 2, 3, 4, 5}}, {6, {1, 3, 6}}, {4, {}},
  {1000, {1, 2, 500, 501, 999, 1000}}, {1000, {2, 3, 700}}, {1200, {1, 1000, 1001, 1002, 1100, 1200, 1300}},
}
bad = ''
for s = 1, getn(shapes) do
  local n, keys = shapes[s][1], shapes[s][2]
  for _, pos in {1, 2, 3, floor(n / 2), floor(n / 2) + 1, n - 1, n, n + 1} do
    local a, b = shape(n, keys), shape(n, keys)
    tinsert(a, pos, 'x') insert40(b, pos, 'x')
    if not same(a, b) then bad = bad .. ' insert ' .. s .. '@' .. pos end
    if pos <= n then
      a, b = shape(n, keys), shape(n, keys)
      local x, y = tremove(a, pos), remove40(b, pos)
      if x ~= y or not same(a, b) then bad = bad .. ' remove ' .. s .. '@' .. pos end
    end
  end
end
)")) << host.system.DebugText();
    EXPECT_EQ(Global("bad"), "");
}

TEST_F(ScriptTest, RandomSpansTheWholeInt)
{
    Open();
    ASSERT_TRUE(Run("randomseed(7) a = random(-2147483648, 2147483647) b = random(-2147483648, -2147483648)"));
    SeedEngineRandom(7);
    const double r = static_cast<double>(EngineRandom() % 32767) / 32767.0;
    ASSERT_GT(r, 0.0);
    EXPECT_EQ(Global("a"), std::to_string(static_cast<long long>(std::floor(r * 4294967296.0)) - 2147483648LL));
    EXPECT_EQ(Global("b"), "-2147483648");
}

// ---------------------------------------------------------------- the memory cap

// A script that builds past the state's memory cap fails with Lua's memory
// error, traced once with the name of the script called; the state then
// holds no more than its cap and goes on.
TEST_F(ScriptTest, MemoryCapStopsAScriptAndPlayGoesOn)
{
    WriteConfig("[OPTION]\nSCRIPTMEMORY=16\n");
    Open();
    lua_State* L = manager->m_LuaState;
    ASSERT_EQ(Lua40StateMemoryCap(L), size_t{16} << 20);
    const size_t opened = Lua40StateMemoryUse(L);
    const std::string grow = "s = 'x' for i = 1, 26 do s = s .. s end";
    EXPECT_NE(lua_dobuffer(L, grow.data(), grow.size(), "Scp\\Grow.scp"), 0);
    EXPECT_EQ(Traced("not enough memory"), 1);
    EXPECT_EQ(Traced("Erreur Lua : Scp\\Grow.scp: not enough memory"), 1);
    // The garbage of the refused script is gone: what is left is the last
    // text made, the state's own and its concatenation buffer, which keeps
    // the size of the last text joined until a later collection shrinks it
    // (within twice the last text; the garbage left uncollected is more).
    const size_t use = Lua40StateMemoryUse(L);
    ASSERT_TRUE(Run("r = strlen(strrep('y', 1000)) last = strlen(s)")) << host.system.DebugText();
    EXPECT_EQ(Global("r"), "1000");
    EXPECT_LT(use, opened + std::stoul(Global("last")) * 2);
}

// A chunk whose compiling the cap refuses is traced with its name, as a
// refused call is.
TEST_F(ScriptTest, ACompilingRefusedAtTheCapNamesItsChunk)
{
    WriteConfig("[OPTION]\nSCRIPTMEMORY=4\n");
    Open();
    lua_State* L = manager->m_LuaState;
    // Small blocks kept alive up to the cap's last few bytes.
    const std::string fill = "while 1 do head = {next = head} end";
    EXPECT_NE(lua_dobuffer(L, fill.data(), fill.size(), "Scp\\Fill.scp"), 0);
    EXPECT_EQ(Traced("Erreur Lua : Scp\\Fill.scp: not enough memory"), 1);
    std::string names;
    for (int i = 0; i < 5000; ++i)
        names += "name" + std::to_string(i) + " = 1\n";
    EXPECT_NE(lua_dobuffer(L, names.data(), names.size(), "Scp\\Names.scp"), 0);
    EXPECT_EQ(Traced("Erreur Lua : Scp\\Names.scp: not enough memory"), 1) << host.system.DebugText();
    // Freed, the state goes on.
    lua_pushnil(L);
    lua_setglobal(L, "head");
    lua_gc(L, LUA_GCCOLLECT, 0);
    ASSERT_TRUE(Run("r = getn({1, 2})")) << host.system.DebugText();
    EXPECT_EQ(Global("r"), "2");
}

// A state holding more than half its cap still makes garbage freely: the
// garbage is collected before the cap refuses it (Lua 5.1 would wait until
// the state held twice what it held after its last collection).
TEST_F(ScriptTest, GarbageIsCollectedBeforeTheCapPastHalfOfIt)
{
    WriteConfig("[OPTION]\nSCRIPTMEMORY=16\n");
    Open();
    lua_State* L = manager->m_LuaState;
    ASSERT_TRUE(Run("keep = {} for i = 1, 60000 do keep[i] = strrep('x', 100) .. i end"));
    ASSERT_GT(Lua40StateMemoryUse(L), Lua40StateMemoryCap(L) / 2);
    // About 30 MB of texts, each garbage at once (few and long, so that a
    // slow build runs them well within the call budget).
    EXPECT_TRUE(Run("for i = 1, 30000 do local s = strrep('y', 1000) .. i end")) << host.system.DebugText();
    EXPECT_EQ(Traced("not enough memory"), 0);
    ASSERT_TRUE(Run("n = getn(keep)"));
    EXPECT_EQ(Global("n"), "60000");
}

// What the engine keeps for the scripts narrows the heap's room the same
// way: with most of the cap charged, a heap far below half the cap still has
// its garbage collected before the cap would refuse it.
TEST_F(ScriptTest, GarbageIsCollectedBeforeTheCapWhenTheEngineHoldsMostOfIt)
{
    WriteConfig("[OPTION]\nSCRIPTMEMORY=16\n");
    Open();
    lua_State* L = manager->m_LuaState;
    ASSERT_TRUE(Run("keep = {} for i = 1, 20000 do keep[i] = strrep('x', 100) .. i end"));
    CScriptMemoryCharge engine;
    engine.Take((size_t{12} << 20) - Lua40StateMemoryUse(L) / 2);
    ASSERT_LT(Lua40StateMemoryUse(L), Lua40StateMemoryCap(L) / 2);
    EXPECT_TRUE(Run("for i = 1, 300000 do local s = strrep('y', 100) .. i end")) << host.system.DebugText();
    EXPECT_EQ(Traced("not enough memory"), 0);
    ASSERT_TRUE(Run("n = getn(keep)"));
    EXPECT_EQ(Global("n"), "20000");
    engine.Release();
    // Charged within the call that then makes the garbage (items created in
    // a loop): paced at the charge, not only at the next call.
    static CScriptMemoryCharge s_Charged;
    static size_t s_Bytes = 0;
    s_Bytes = (size_t{12} << 20) - Lua40StateMemoryUse(L) / 2;
    lua_register(L, "charge", [](lua_State* S) {
        lua_pushboolean(S, Lua40Charge(S, s_Charged, s_Bytes));
        return 1;
    });
    EXPECT_TRUE(Run("assert(charge()) for i = 1, 300000 do local s = strrep('y', 100) .. i end"))
        << host.system.DebugText();
    EXPECT_EQ(Traced("not enough memory"), 0);
    s_Charged.Release();
}

// A replacement that grows at every match stops at the cap, traced once.
TEST_F(ScriptTest, GrowingReplacementsStopAtTheMemoryCap)
{
    WriteConfig("[OPTION]\nSCRIPTMEMORY=16\n");
    Open();
    EXPECT_FALSE(Run("s = '' r = gsub(strrep('x', 100000), 'x', function() s = s .. 'yyyy' return s end)"));
    EXPECT_EQ(Traced("not enough memory"), 1);
    EXPECT_FALSE(Run("t = {x = strrep('y', 1048576)} r = gsub(strrep('x', 64), 'x', t)"));
    EXPECT_EQ(Traced("not enough memory"), 2);
    // A text replacement too (refused as it goes, or by the cap itself).
    EXPECT_FALSE(Run("r = gsub(strrep('x', 100000), 'x', strrep('y', 1000))"));
    EXPECT_EQ(Traced("not enough memory"), 3) << host.system.DebugText();
    ASSERT_TRUE(Run("s = nil t = nil r = gsub('abc', 'b', function(c) return c .. c end)"));
    EXPECT_EQ(Global("r"), "abbc");
}

// A cap too small for the state itself gives no state and leaves nothing
// behind, whether its first block is refused or a later one while it opens
// (the address sanitizer's leak check watches both).
TEST(Lua40MemoryCap, TooSmallForTheStateGivesNone)
{
    for (const size_t cap : {size_t{16}, size_t{1024}})
    {
        Lua40SetMemoryCap(cap);
        EXPECT_EQ(lua_open(0), nullptr) << cap;
    }
    Lua40SetMemoryCap(kLua40DefaultMemoryCap);
    lua_State* L = lua_open(0);
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(Lua40StateMemoryCap(L), kLua40DefaultMemoryCap);
    EXPECT_GT(Lua40StateMemoryUse(L), 0u);
    lua_close(L);
}

struct CapSettingCase
{
    const char* name;
    const char* config;
    size_t cap;
    bool traced;
};

class ScriptMemorySetting : public ScriptTest, public ::testing::WithParamInterface<CapSettingCase>
{
};

TEST_P(ScriptMemorySetting, GivesTheStateItsCap)
{
    WriteConfig(GetParam().config);
    Open();
    EXPECT_EQ(Lua40StateMemoryCap(manager->m_LuaState), GetParam().cap);
    EXPECT_EQ(Traced("SCRIPTMEMORY invalide"), GetParam().traced ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ScriptMemorySetting,
    ::testing::Values(CapSettingCase{"Absent", "", kLua40DefaultMemoryCap, false},
                      CapSettingCase{"Megabytes", "[OPTION]\nSCRIPTMEMORY=48\n", size_t{48} << 20, false},
                      CapSettingCase{"Zero", "[OPTION]\nSCRIPTMEMORY=0\n", kLua40DefaultMemoryCap, true},
                      CapSettingCase{"NotANumber", "[OPTION]\nSCRIPTMEMORY=lots\n", kLua40DefaultMemoryCap, true},
                      CapSettingCase{"TrailingText", "[OPTION]\nSCRIPTMEMORY=64k\n", kLua40DefaultMemoryCap, true},
                      CapSettingCase{"Negative", "[OPTION]\nSCRIPTMEMORY=-5\n", kLua40DefaultMemoryCap, true},
                      CapSettingCase{"BeyondATerabyte", "[OPTION]\nSCRIPTMEMORY=1048577\n", kLua40DefaultMemoryCap,
                                     true}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

// The engine's own edits of a state at its memory cap (a script's `this`
// set by its initialisation, a notification's lookups and texts, globals
// set from C++) fail as a failed script call would, traced with the
// script's name; none reaches Lua's panic (which ended the game), and once
// memory is freed the same edits go through.
TEST_F(ScriptTest, TheEnginesEditsAtTheMemoryCapFailAsCalls)
{
    WriteConfig("[OPTION]\nSCRIPTMEMORY=4\n");
    WriteScript("Scp/Room.scp", "ROOM = {}\n"
                                "function ROOM.Initialize() started = 1 end\n"
                                "function ROOM.ActionNotify(item, action, v1, v2) return 0 end\n"
                                "function Told(text) told = strlen(text) return 1 end\n");
    Open();
    ASSERT_TRUE(manager->CreateScript(nullptr, 3, "Scp\\Room.scp")) << host.system.DebugText();
    lua_State* L = manager->m_LuaState;
    const std::string fill = "while 1 do head = {next = head} end";
    EXPECT_NE(lua_dobuffer(L, fill.data(), fill.size(), "Scp\\Fill.scp"), 0);
    const int refusals = Traced("not enough memory");
    // What the fill left below the cap (less than its last table, but how
    // much depends on the heap's layout) is taken too, so that the state
    // has no room at all.
    CScriptMemoryCharge rest;
    rest.Take(Lua40StateMemoryCap(L));

    // The box of `this` is refused: Initialize does not run.
    EXPECT_FALSE(manager->InitializeScript(3));
    EXPECT_EQ(Traced("Erreur Lua : SCP\\ROOM.SCP: not enough memory"), 1) << host.system.DebugText();
    EXPECT_EQ(Global("started"), "nil");
    // Texts the state never held, as a notification's arguments or a
    // global's value: refused, each once.
    const std::string text(64 * 1024, 'q');
    EXPECT_TRUE(manager->ActionNotifyScript(3, text.c_str(), "Clic", 0, 0)); // as a call that failed
    EXPECT_FALSE(manager->Notify("Told", "s", text.c_str()));
    const char* value = text.c_str();
    EXPECT_FALSE(manager->SetValueWithName("fresh", 2, &value));
    EXPECT_FALSE(CScriptFunction::SetGlobalString("fresh", text.c_str()));
    EXPECT_EQ(Traced("not enough memory"), refusals + 5) << host.system.DebugText();
    rest.Release();
    EXPECT_EQ(Global("fresh"), "nil");
    EXPECT_EQ(lua_gettop(L), 0);

    lua_pushnil(L);
    lua_setglobal(L, "head");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_TRUE(manager->InitializeScript(3)) << host.system.DebugText();
    EXPECT_EQ(Global("started"), "1");
    EXPECT_TRUE(manager->Notify("Told", "s", text.c_str()));
    EXPECT_EQ(Global("told"), "65536");
    EXPECT_TRUE(CScriptFunction::SetGlobalString("fresh", "x"));
    EXPECT_EQ(Global("fresh"), "x");
}

namespace
{
// The roads by which a script hands the engine a text to load: a text or a
// file whose rewrite would not fit in what the cap has left is refused
// before it is read or rewritten, traced with its name and its sizes; the
// process does not grow by the rewrite's memory (the rewrite of a text of
// 2,000,000 open blocks took a block each on the C++ heap), and once refused
// nothing is left charged.
struct LoadRoadCase
{
    const char* name;
    const char* call; // Lua, with s the text (6,000,000 bytes of "do ")
    const char* traced;
};

class Lua40LoadRoad : public ScriptTest, public ::testing::WithParamInterface<LoadRoadCase>
{
};

TEST_P(Lua40LoadRoad, IsRefusedBeforeItIsRewritten)
{
    WriteConfig("[OPTION]\nSCRIPTMEMORY=32\n");
    Open();
    lua_State* L = manager->m_LuaState;
    ASSERT_TRUE(Run("s = strrep('do ', 2000000) writeto('big.lua') write(s) writeto()"))
        << host.system.DebugText();
    const size_t charged = g_ScriptEngineBytes;
    const bool peakReset = ResetPeakResident();
    const size_t resident = StatusBytes("VmRSS:");
    ASSERT_TRUE(Run(GetParam().call)) << host.system.DebugText();
    if (peakReset)
    {
        EXPECT_LT(StatusBytes("VmHWM:"), resident + (size_t{48} << 20)) << "the process grew past the cap";
    }
    EXPECT_EQ(Traced(GetParam().traced), 1) << host.system.DebugText();
    EXPECT_EQ(Global("r"), "nil");
    EXPECT_EQ(g_ScriptEngineBytes, charged);
    // A text that fits loads as before.
    ASSERT_TRUE(Run("r = dostring('return 1 + 1')"));
    EXPECT_EQ(Global("r"), "2");
    EXPECT_EQ(lua_gettop(L), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, Lua40LoadRoad,
    ::testing::Values(
        LoadRoadCase{"Dostring", "r = dostring(s)",
                     "texte trop grand pour la mémoire des scripts (6000000 octets, 96000000 nécessaires"},
        LoadRoadCase{"DostringNamed", "r = dostring(s, '=Big')",
                     "Erreur Lua : Big: texte trop grand pour la mémoire des scripts (6000000 octets"},
        LoadRoadCase{"Loadstring", "r = loadstring(s)",
                     "texte trop grand pour la mémoire des scripts (6000000 octets, 96000000 nécessaires"},
        LoadRoadCase{"LoadstringOfAFileRead", "readfrom('big.lua') r = loadstring(read('*a')) readfrom()",
                     "texte trop grand pour la mémoire des scripts (6000000 octets"},
        LoadRoadCase{"DofileOfAFileTheScriptWrote", "r = dofile('big.lua')",
                     "Erreur Lua : big.lua: fichier trop grand pour la mémoire des scripts (6000000 octets, "
                     "102000000 nécessaires"}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

// A load holds its text's bound (Lua40RewriteBound) only while the rewrite
// runs: from then on it holds the rewrite's output alone, and the parse has
// the rest of the room. A data text of about a seventeenth of the room (the
// text itself and its bound fill nine tenths of it) whose parse takes several
// times its size loads; it could not if the bound stayed held. A data script
// without upvalues is weighed far below the dearest texts: 4.25 MB of one
// loads at the default cap.
TEST_F(ScriptTest, ALoadGivesTheRoomOfItsBoundBackToTheParse)
{
    WriteConfig("[OPTION]\nSCRIPTMEMORY=32\n");
    Open();
    lua_State* L = manager->m_LuaState;
    const size_t room = Lua40StateMemoryCap(L) - Lua40StateMemoryUse(L) - g_ScriptEngineBytes;
    const size_t size = room * 9 / 10 / (kLua40RewriteBytesPerPlainByte + 1);
    std::string text = "x = {";
    char entry[32];
    for (int i = 0; text.size() + 16 < size; ++i)
    {
        std::snprintf(entry, sizeof entry, "'k%07d',", i);
        text += entry;
    }
    text += "}";
    ASSERT_LT(text.size() * kLua40RewriteBytesPerPlainByte, room);
    lua_pushlstring(L, text.data(), text.size());
    lua_setglobal(L, "s");
    ASSERT_TRUE(Run("dostring(s) s = nil r = getn(x) x = nil")) << host.system.DebugText();
    EXPECT_EQ(Global("r"), std::to_string((text.size() - 6) / 11)) << host.system.DebugText();
    EXPECT_EQ(Traced("not enough memory"), 0);
}

TEST_F(ScriptTest, ADataScriptOfFourMegabytesLoadsAtTheDefaultCap)
{
    Open();
    std::string text = "DATA = {\n";
    while (text.size() < (size_t{17} << 18)) // 4.25 MB
        text += "  {name = \"entry\", x = 12.5, y = -3, flags = {1, 2, 3}},\n";
    text += "}\n";
    Write("Scp/Data.scp", text);
    const std::string path = (root / "Scp" / "Data.scp").string();
    EXPECT_EQ(lua_dofile(manager->m_LuaState, path.c_str()), 0) << host.system.DebugText().substr(0, 2000);
    ASSERT_TRUE(Run("r = getn(DATA) DATA = nil"));
    EXPECT_EQ(Global("r"), std::to_string((text.size() - 11) / 57));
}

// The engine's own loads of files by host path are held to the same room.
TEST_F(ScriptTest, TheEnginesFileLoadsAreRefusedPastTheCapBeforeTheyAreRead)
{
    WriteConfig("[OPTION]\nSCRIPTMEMORY=8\n");
    Open();
    lua_State* L = manager->m_LuaState;
    Write("Scp/Big.scp", std::string(3000000, ' ') + "x = 1\n");
    const std::string path = (root / "Scp" / "Big.scp").string();
    EXPECT_EQ(lua_dofile(L, path.c_str()), LUA_ERRMEM);
    EXPECT_EQ(Traced("fichier trop grand pour la mémoire des scripts (3000006 octets"), 1)
        << host.system.DebugText();
    EXPECT_EQ(Global("x"), "nil");
    EXPECT_EQ(Lua40DoFileUnder(L, root.string().c_str(), "Scp/Big.scp", "Scp\\Big.scp"), LUA_ERRMEM);
    EXPECT_EQ(
        Traced("Erreur Lua : Scp\\Big.scp: fichier trop grand pour la mémoire des scripts (3000006 octets"),
        1);
    Write("Scp/Small.scp", "x = 1\n");
    const std::string small = (root / "Scp" / "Small.scp").string();
    EXPECT_EQ(lua_dofile(L, small.c_str()), 0);
    EXPECT_EQ(Global("x"), "1");
}

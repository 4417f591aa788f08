#include "ScriptTestUtil.h"
#include "core/Random.h"
#include "host/Window.h"

#include <cmath>
#include <string>
#include <utility>

namespace
{
std::string s_Written;
void Capture(const char* text, size_t size)
{
    s_Written.append(text, size);
}

// ---------------------------------------------------------------- 4.0 text and library

struct SnippetCase
{
    const char* name;
    const char* script; // sets the global r
    const char* expected;
};

class Lua40Snippet : public ScriptTest, public ::testing::WithParamInterface<SnippetCase>
{
};

TEST_P(Lua40Snippet, GivesWhatLua40Gives)
{
    Open();
    ASSERT_TRUE(Run(GetParam().script)) << host.system.DebugText();
    EXPECT_EQ(Global("r"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Snippets, Lua40Snippet,
    ::testing::Values(
        SnippetCase{"TinsertCountsInN", "t = {} tinsert(t, 'a') tinsert(t, 1, 'b') r = t.n .. t[1] .. t[2]",
                    "2ba"},
        SnippetCase{"GetnTakesN", "r = getn({n = 5})", "5"},
        SnippetCase{"GetnTakesTheLargestKey", "r = getn({[1] = 1, [3] = 3})", "3"},
        SnippetCase{"TremoveShiftsDown",
                    "t = {'a', 'b', 'c'} x = tremove(t, 1) r = x .. t[1] .. t[2] .. getn(t)", "abc2"},
        SnippetCase{"SortUsesGetn", "t = {n = 3, 3, 1, 2} sort(t) r = t[1] .. t[2] .. t[3]", "123"},
        SnippetCase{"ForeachiStopsAtAValue",
                    "r = foreachi({5, 6, 7}, function(i, v) if v == 6 then return i end end)", "2"},
        SnippetCase{"SinInDegrees", "r = sin(90)", "1"},
        SnippetCase{"Atan2InDegrees", "r = atan2(1, 1)", "45"},
        SnippetCase{"ModTruncates", "r = mod(-7, 3)", "-1"},
        SnippetCase{"StringNames",
                    "r = strupper(strsub('abcdef', 2, 3)) .. strlen('xyz') .. format('%03d', 7)", "BC3007"},
        SnippetCase{"CallSpreadsTheNArguments",
                    "function f(a, b) return a .. type(b) end r = call(f, {n = 2, 1})", "1nil"},
        SnippetCase{"CallWithXGivesNilOnAnError", "r = call(error, {'boom'}, 'x')", "nil"},
        SnippetCase{"DostringGivesAValue", "if dostring('y = 1') then r = y end", "1"},
        SnippetCase{"DostringOfBadTextGivesNil", "r = dostring('x =')", "nil"},
        SnippetCase{"UpvalueIsTheOldValue",
                    "function f(s) return 'f' .. s end\nfunction f(s) return %f('>' .. s) end\nr = f('x')",
                    "f>x"},
        SnippetCase{"UpvalueTakenWhenTheFunctionIsMade", "x = 1 function g() return %x end x = 2 r = g()",
                    "1"},
        SnippetCase{"UpvalueOfAMethod",
                    "t = {k = 1} v = 5\nfunction t:m(a) return %v + a + self.k end\nv = 0 r = t:m(2)", "8"},
        SnippetCase{"UpvalueOfALocal", "local y = 3 f = function() return %y end y = 4 r = f()", "3"},
        SnippetCase{"UpvalueOfTheOuterFunction",
                    "function outer(a) return function(b) return %a + b end end r = outer(1)(2)", "3"},
        SnippetCase{"ForInWalksATable", "t = {a = 1, b = 2} s = 0 for k, v in t do s = s + v end r = s", "3"},
        SnippetCase{"ForInTakesAnIterator", "s = 0 for k, v in pairs({1, 2, 3}) do s = s + v end r = s", "6"},
        SnippetCase{"ForInWalksTheFirstOfSeveralValues",
                    "function f() return {a = 1, b = 2}, 5 end s = 0 for k, v in f() do s = s + v end r = s", "3"},
        SnippetCase{"ForInCallsACallableTableGivenItsState",
                    "t = setmetatable({}, {__call = function(self, s, k) if k < 3 then return k + 1 end end})\n"
                    "s = 0 for k, v in t, nil, 0 do s = s + k end r = s",
                    "6"},
        SnippetCase{"ForInNested",
                    "s = '' for k, v in {10} do for i, w in {20} do s = s .. v .. w end end r = s", "1020"},
        SnippetCase{"NestedLongStringsStayOne", "r = strlen([[a[[b]]c]])", "7"},
        SnippetCase{"LongStringHoldingLevelBrackets", "r = [[x]=]y]]", "x]=]y"},
        SnippetCase{"BracketCommentIsALineComment", "r = 0 --[[ a comment\nr = 1 --]]", "1"},
        SnippetCase{"PercentIsNotModulo", "r = dostring('x = 7 % 2')", "nil"},
        SnippetCase{"NumbersHaveSixteenDigits", "r = 1/3", "0.3333333333333333"},
        SnippetCase{"GetlocalReadsANamedLocal",
                    "function f(a) local b = 'x' local n, v = getlocal(1, 2) return n .. v end r = f(1)", "bx"},
        SnippetCase{"SetlocalWritesANamedLocal",
                    "function f() local x = 1 local n = setlocal(1, 1, 7) return n .. x end r = f()", "x7"},
        SnippetCase{"GetlocalOfACFunctionIsNil",
                    "t = {} sort({2, 1, 3}, function(a, b) t.n = getlocal(2, 1) return a < b end) r = type(t.n)",
                    "nil"},
        // Writing into the sort's own slots from its comparator brought the
        // process down.
        SnippetCase{"SetlocalOfACFunctionTouchesNothing",
                    "t = {3, 1, 2} u = {}\n"
                    "sort(t, function(a, b) u[1] = setlocal(3, 3, 5) u[2] = setlocal(2, 1, 5) return a < b end)\n"
                    "r = t[1] .. t[2] .. t[3] .. type(u[1]) .. type(u[2])",
                    "123nilnil"},
        // The table of a constructor waits in a slot without a name while
        // the call inside it runs.
        SnippetCase{"SetlocalOfATemporaryTouchesNothing",
                    "function g() u = setlocal(2, 2, 5) return 1 end\n"
                    "function f() local a = 0 local t = {g()} return getn(t) end r = f() .. type(u)",
                    "1nil"},
        SnippetCase{"GetlocalOfATemporaryIsNil",
                    "function g() return getlocal(2, 2) end function f() local a = 0 return {g()} end r = f()[1]",
                    "nil"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptTest, WriteAndPrintGoToTheOutputWithSixteenDigits)
{
    Open();
    s_Written.clear();
    Lua40SetOutputHook(Capture);
    // print writes through the script API's tostring, which takes numbers
    // (and truncates them), so a text given to print raises, as in 4.0.
    EXPECT_TRUE(Run("write(1/3) write('|', 2) print(7, 1.5)\n"
                    "function print(s) %print(s + 1) end print(2)"));
    EXPECT_FALSE(Run("print('a')"));
    Lua40SetOutputHook(nullptr);
    EXPECT_EQ(s_Written, "0.3333333333333333|27\t1\n3\n");
}

TEST_F(ScriptTest, RandomSharesTheEngineGenerator)
{
    Open();
    ASSERT_TRUE(Run("randomseed(7) a = random(100) b = random(3, 5) c = random()"));
    SeedEngineRandom(7);
    const double r1 = static_cast<double>(EngineRandom() % 32767) / 32767.0;
    const double r2 = static_cast<double>(EngineRandom() % 32767) / 32767.0;
    const double r3 = static_cast<double>(EngineRandom() % 32767) / 32767.0;
    EXPECT_EQ(Global("a"), std::to_string(static_cast<int>(r1 * 100) + 1));
    EXPECT_EQ(Global("b"), std::to_string(static_cast<int>(r2 * 3) + 3));
    lua_getglobal(manager->m_LuaState, "c");
    EXPECT_DOUBLE_EQ(lua_tonumber(manager->m_LuaState, -1), r3);
    lua_pop(manager->m_LuaState, 1);
}

TEST_F(ScriptTest, RewriteKeepsEveryLine)
{
    Open();
    const std::string text = "function f()\n  return %x .. [[a\n[[b]]\n]]\nend\n--[[\nx = = 1\n";
    const std::string rewritten = Lua40Rewrite(text.data(), text.size());
    EXPECT_EQ(std::count(rewritten.begin(), rewritten.end(), '\n'),
              std::count(text.begin(), text.end(), '\n'));
    lua_State* L = manager->m_LuaState;
    ASSERT_NE(Lua40Load(L, text.data(), text.size(), "@SCP\\T.SCP"), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("SCP\\T.SCP:7:"), std::string::npos)
        << lua_tostring(L, -1);
    lua_pop(L, 1);
}

TEST_F(ScriptTest, PrecompiledChunksAreRefused)
{
    Open();
    const std::string chunk = std::string("\x1bLua\x51") + std::string(20, '\0');
    EXPECT_NE(lua_dobuffer(manager->m_LuaState, chunk.data(), chunk.size(), "x.scp"), 0);
    EXPECT_EQ(Traced("précompilé"), 1);
    EXPECT_FALSE(Run("loadstring(string.dump(function() end))()"));
}

// ---------------------------------------------------------------- sandbox

TEST_F(ScriptTest, FileFunctionsReachTheGameFolderWithoutRegardToCase)
{
    Open();
    Write("Scp/Inc.scp", "inc = 5");
    Write("Data/In.txt", "line one\nline two\n");
    EXPECT_TRUE(Run("dofile('scp\\\\INC.SCP')\n"
                    "readfrom('data\\\\in.txt') first = read() readfrom()\n"
                    "writeto('Out.txt') write(1/3, ' ', 2) writeto()\n"
                    "f = io.open('data/IN.TXT') second = f:read('*a') f:close()"))
        << host.system.DebugText();
    EXPECT_EQ(Global("inc"), "5");
    EXPECT_EQ(Global("first"), "line one");
    EXPECT_EQ(Global("second"), "line one\nline two\n");
    EXPECT_EQ(Read("Out.txt"), "0.3333333333333333 2");
}

TEST_F(ScriptTest, FileFunctionsRefuseNamesOutsideTheGameFolder)
{
    Open();
    Write("../outside-" + std::to_string(getpid()) + ".txt", "secret");
    const std::string outside = "../outside-" + std::to_string(getpid()) + ".txt";
    ASSERT_TRUE(Run("a = io.open('" + outside + "') b = readfrom('/etc/hostname') c = dofile('" + outside +
                    "')\n"
                    "d = openfile('/tmp/x', 'w') e = pcall(io.lines, '/etc/hostname')\n"
                    "g = os.remove('" +
                    outside + "')"));
    for (const char* name : {"a", "b", "c", "d", "e", "g"})
        EXPECT_TRUE(Global(name) == "nil" || Global(name) == "false") << name << " " << Global(name);
    EXPECT_GE(Traced("refusé"), 4);
    std::filesystem::remove(root / outside);
}

// Names that BuildCmnPath builds on the file manager's root: an absolute
// root that climbs out of a folder (developer mode's program folder +
// "..\..\Datas") and the current folder of an installed game.
struct RootCase
{
    const char* name;
    const char* root;  // the file manager's root, under the test folder unless it starts with "."
    bool runInDatas;   // the test runs with Datas as the current folder
};

class Lua40Root : public ScriptTest, public ::testing::WithParamInterface<RootCase>
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        std::filesystem::create_directories(root / "bin" / "x");
        Write("Datas/CMN/CMN/Scp/Inc.scp", "inc = 5");
        Write("Datas/CMN/CMN/Data/In.txt", "line one\n");
        Write("DatasX/Near.txt", "near");
        Write("secret.txt", "secret");
        previous = std::filesystem::current_path();
        if (GetParam().runInDatas)
            std::filesystem::current_path(root / "Datas");
        const std::string base = GetParam().root[0] == '.' ? GetParam().root : Folder() + GetParam().root;
        core->m_FileManager.SetRootPath(base.c_str());
        Open();
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous);
        ScriptTest::TearDown();
    }
    std::filesystem::path previous;
};

TEST_P(Lua40Root, FileFunctionsTakeTheNamesBuiltOnTheRoot)
{
    // Each script leaves what it read in r.
    const std::pair<const char*, const char*> reads[] = {
        {"dofile(BuildCmnPath('scp\\\\INC.SCP')) r = inc", "5"},
        {"readfrom(BuildCmnPath('Data\\\\In.txt')) r = read() readfrom()", "line one"},
        {"f = openfile(strupper(BuildCmnPath('data/in.txt')), 'r') r = read(f, '*l') closefile(f)", "line one"},
        {"writeto(BuildCmnPath('Out.txt')) write('out') writeto()\n"
         "readfrom(BuildCmnPath('OUT.TXT')) r = read() readfrom()",
         "out"},
    };
    for (const auto& [script, expected] : reads)
    {
        ASSERT_TRUE(Run(std::string("r = nil\n") + script)) << script << "\n" << host.system.DebugText();
        EXPECT_EQ(Global("r"), expected) << script;
    }
    EXPECT_EQ(Read("Datas/CMN/CMN/Out.txt"), "out");
    EXPECT_EQ(Traced("refusé"), 0);
}

TEST_P(Lua40Root, WhatFollowsTheRootIsStillADataName)
{
    // The root's text without its last separator, so that a neighbour
    // whose name begins with the same letters can be named.
    ASSERT_TRUE(Run("a = readfrom(BuildCmnPath('..\\\\..\\\\..\\\\secret.txt'))\n"
                    "b = openfile(BuildCmnPath('C:\\\\x.txt'), 'w')\n"
                    "root = strsub(BuildCmnPath(''), 1, -10)\n"
                    "c = readfrom(root .. 'X\\\\Near.txt') readfrom()"))
        << host.system.DebugText();
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(Global(name), "nil") << name;
    EXPECT_GE(Traced("refusé"), 2);
}

INSTANTIATE_TEST_SUITE_P(Roots, Lua40Root,
                         ::testing::Values(RootCase{"Absolute", "bin\\x\\..\\..\\Datas", false},
                                           RootCase{"CurrentFolder", ".\\", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptTest, DangerousFunctionsAreNotOffered)
{
    Open();
    for (const char* name : {"execute", "getenv", "tmpname", "loadlib", "require", "package", "module",
                             "load", "loadfile", "debug"})
        EXPECT_EQ(Global(name), "nil") << name;
    ASSERT_TRUE(Run("r = type(os.execute) .. type(os.getenv) .. type(os.tmpname) .. type(io.popen)"));
    EXPECT_EQ(Global("r"), "nilnilnilnil");
    ASSERT_TRUE(Run("r = type(getinfo) .. type(getlocal) .. type(setlinehook) .. type(exit)"));
    EXPECT_EQ(Global("r"), "functionfunctionfunctionfunction");
}

TEST_F(ScriptTest, ExitPostsTheQuitMessage)
{
    Open();
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }
    ASSERT_TRUE(Run("exit(3) after = 1"));
    EXPECT_EQ(Global("after"), "1"); // the game ends at the main loop's next message pump
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 0u);
}

TEST_F(ScriptTest, LineHookSeesTheLines)
{
    Open();
    ASSERT_TRUE(Run("lines = ''\nsetlinehook(function(l) lines = lines .. l end)\nx = 1\nsetlinehook(nil)"));
    EXPECT_EQ(Global("lines"), "34");
}
// ---------------------------------------------------------------- hostile sizes and positions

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

// A size n far beyond what the table holds costs what the table holds: the
// elements past the last one holding a value are nil before and after.
INSTANTIATE_TEST_SUITE_P(
    HugeSizes, Lua40Snippet,
    ::testing::Values(
        SnippetCase{"SortOfAHugeN", "t = {n = 1000000000, 3, 1, 2} sort(t) r = t[1] .. t[2] .. t[3] .. getn(t)",
                    "1231000000000"},
        SnippetCase{"ForeachiOfAHugeN",
                    "c = 0 foreachi({n = 1000000000, 'a', 'b'}, function(i, v) c = c + i end) r = c", "3"},
        SnippetCase{"TinsertIntoAHugeN",
                    "t = {n = 1000000000, 'a', [7] = 'b'} tinsert(t, 1, 'x')\n"
                    "r = t[1] .. t[2] .. type(t[3]) .. type(t[7]) .. t[8] .. t.n",
                    "xanilnilb1000000001"},
        SnippetCase{"TinsertAtTheEndOfAHugeN",
                    "t = {n = 1000000000, 'a'} tinsert(t, 'x') r = t[1000000001] .. t.n", "x1000000001"},
        SnippetCase{"TremoveFromAHugeN",
                    "t = {n = 1000000000, 'a', 'b', [7] = 'c'} x = tremove(t, 1)\n"
                    "r = x .. t[1] .. type(t[2]) .. t[6] .. type(t[7]) .. t.n",
                    "abnilcnil999999999"},
        SnippetCase{"TremoveOfAHugeNGivesItsNil", "t = {n = 1000000000, 'a'} r = type(tremove(t)) .. t.n",
                    "nil999999999"},
        SnippetCase{"GetnKeepsAHugeN", "r = getn({n = 1000000000})", "1000000000"},
        SnippetCase{"GetnTruncatesN", "r = getn({n = 2.5})", "2"},
        SnippetCase{"GetnOfANegativeNIsZero", "r = getn({n = -3})", "0"},
        SnippetCase{"CallOfANegativeNPassesNothing", "function f(...) return select('#', ...) end r = call(f, {n = -3})",
                    "0"},
        SnippetCase{"StrrepOfAnEmptyTextManyTimes", "r = strlen(strrep('', 2147483647))", "0"},
        SnippetCase{"StrrepOfNoTimes", "r = strrep('ab', 0) .. strrep('ab', -2147483648) .. strrep('ab', 3)",
                    "ababab"},
        SnippetCase{"StringRepMethod", "r = ('ab'):rep(2)", "abab"},
        SnippetCase{"GsubWithATable", "r = gsub('hello world', '(o)', {o = '0'})", "hell0 w0rld"},
        SnippetCase{"GsubWithAFunctionOfCaptures",
                    "r = gsub('a=1, b=2', '(%w+)=(%w+)', function(k, v) return v .. k end)", "1a, 2b"},
        SnippetCase{"GsubKeepsAMatchForFalse",
                    "r = gsub('abc', '%w', function(c) if c == 'b' then return false end return 7 end)", "7b7"},
        SnippetCase{"GsubCountsAndBounds", "x, n = gsub('aaa', 'a', 'b', 2) r = x .. n", "bba2"},
        SnippetCase{"TableInsertStillInserts",
                    "t = {'a', 'b'} table.insert(t, 1, 'x') table.insert(t, 'y') table.insert(t, 9, 'z')\n"
                    "r = t[1] .. t[2] .. t[3] .. t[4] .. t[9]",
                    "xabyz"}),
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
    // text made and the state's own.
    const size_t use = Lua40StateMemoryUse(L);
    ASSERT_TRUE(Run("r = strlen(strrep('y', 1000)) last = strlen(s)")) << host.system.DebugText();
    EXPECT_EQ(Global("r"), "1000");
    EXPECT_LT(use, opened + std::stoul(Global("last")) * 3 / 2);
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

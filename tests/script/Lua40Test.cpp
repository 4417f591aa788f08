/*
 * Runs small scripts in the Lua 4.0 dialect on the engine's script manager and checks what they
 * leave behind. A test opens the script state, runs a text and reads results back as global
 * variables, files on disk, traced messages or captured output; the tables of cases share one test
 * body per fixture. The file tests build folders and files that suit or break the rules for names,
 * and look afterwards at both what the script was told and what the disk holds. Setup order
 * matters there: the files and the root are in place before the state is opened, and the host's
 * path cache is cleared after the disk is changed behind its back.
 */
#include "ScriptTestUtil.h"
#include "core/Random.h"
#include "host/FifoWatchdog.h"
#include "host/Window.h"
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>
#include <utility>

namespace
{
// Shared by Capture and the test that installs it. It outlives a single test, so it has to be
// cleared before a run or older text would stand in front of the new.
std::string s_Written;
void Capture(const char* text, size_t size)
{
    // One script can write in several pieces, so the pieces are joined here. The given size
    // decides the length, not a terminating zero.
    s_Written.append(text, size);
}

// ---------------------------------------------------------------- 4.0 text and library

struct SnippetCase
{
    // Becomes the last part of the test's name through the generator at the end of each table, so
    // it must be unique within its table and hold only characters GoogleTest accepts in a name.
    const char* name;
    const char* script; // sets the global r
    // Compared with r as text, whatever type r has: the number 5 and the text '5' both match "5",
    // and an unset r matches "nil". Scripts that need to tell these apart put type() into r.
    const char* expected;
};

class Lua40Snippet : public ScriptTest, public ::testing::WithParamInterface<SnippetCase>
{
};

TEST_P(Lua40Snippet, GivesWhatLua40Gives)
{
    Open();
    // Stops the test when the script raises, with the debug text as the reason. Going on would
    // only report that r has the wrong value.
    ASSERT_TRUE(Run(GetParam().script)) << host.system.DebugText();
    EXPECT_EQ(Global("r"), GetParam().expected);
}

// Each row runs in a state of its own, so globals such as t or x do not leak between rows. In the
// first row, 'a' goes to slot 1 and n becomes 1, then 'b' pushes it to slot 2 and n becomes 2,
// hence "2ba". mod(-7, 3) rounds the quotient to -2 and leaves -7 + 6 = -1, where a floored modulo
// gives 2. A name after % is read when the function is made: x = 2 comes too late for g, which
// still returns 1.
INSTANTIATE_TEST_SUITE_P(
    Snippets, Lua40Snippet,
    ::testing::Values(
        SnippetCase{"TinsertCountsInN", "t = {} tinsert(t, 'a') tinsert(t, 1, 'b') r = t.n .. t[1] .. t[2]",
                    "2ba"},
        SnippetCase{"GetnTakesN", "r = getn({n = 5})", "5"},
        // 5.1's unpack counts the range in int: one of more than int's
        // largest count of elements passed its check and wrote past the
        // stack (a crash).
        SnippetCase{"UnpackRefusesARangePastIntsCount",
                    "r = '' for _, range in {{-2147483647, 2147483647}, {0, 2147483647}, {-1, 2147483646}, "
                    "{-2147483648, 0}} do local ok, e = pcall(unpack, {}, range[1], range[2]) r = r .. e .. '|' end",
                    "too many results to unpack|too many results to unpack|too many results to unpack|"
                    "too many results to unpack|"},
        SnippetCase{"UnpackStillUnpacks",
                    "local a, b = unpack({'x', 'y', 'z'}, 2) local c = unpack({'w'}) r = a .. b .. c .. "
                    "getn({unpack({}, 2147483647, 2147483647)}) .. getn({unpack({}, 5, 1)})",
                    "yzw00"},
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

TEST_F(ScriptTest, WriteAndPrintGoToTheOutputWithSixteenDigits)
{
    Open();
    s_Written.clear();
    // From here on the text goes to Capture. The scripts whose output is compared must therefore
    // run between this line and the one that passes nullptr.
    Lua40SetOutputHook(Capture);
    // print writes through the script API's tostring, which takes numbers
    // (and truncates them), so a text given to print raises, as in 4.0.
    EXPECT_TRUE(Run("write(1/3) write('|', 2) print(7, 1.5)\n"
                    "function print(s) %print(s + 1) end print(2)"));
    EXPECT_FALSE(Run("print('a')"));
    // The checks before this are EXPECTs, which do not leave the test, so the hook is taken off
    // even when one of them fails and later tests do not write into s_Written.
    Lua40SetOutputHook(nullptr);
    // Traced piece by piece: write(1/3) gives the sixteen digits, write('|', 2) gives "|2" with
    // nothing between its arguments, and print(7, 1.5) gives "7", a tab, the truncated "1" and a
    // line end. The redefined print adds 1 to 2 and hands 3 to the old one.
    EXPECT_EQ(s_Written, "0.3333333333333333|27\t1\n3\n");
}

// Scripts and engine code draw from one generator, so a script's draws move the engine's sequence
// on as well. The test replays the sequence from the same seed and works out what each form of
// random must return, which fixes both the scaling and the cost of one draw per call.
TEST_F(ScriptTest, RandomSharesTheEngineGenerator)
{
    Open();
    ASSERT_TRUE(Run("randomseed(7) a = random(100) b = random(3, 5) c = random()"));
    // The script has already used up three numbers, so the generator is set back to the start
    // before they are drawn again in the same order.
    SeedEngineRandom(7);
    // The remainder is at most 32766, so the quotient stays below 1. That keeps random(100) within
    // its range: the largest draw gives 99.99..., cut to 99, plus 1 is 100 and never 101.
    const double r1 = static_cast<double>(EngineRandom() % 32767) / 32767.0;
    const double r2 = static_cast<double>(EngineRandom() % 32767) / 32767.0;
    const double r3 = static_cast<double>(EngineRandom() % 32767) / 32767.0;
    EXPECT_EQ(Global("a"), std::to_string(static_cast<int>(r1 * 100) + 1));
    // The factor 3 is the count of values from 3 to 5, and the added 3 is the lower bound. A draw
    // of 0.5 gives 1.5, cut to 1, so the result is 4.
    EXPECT_EQ(Global("b"), std::to_string(static_cast<int>(r2 * 3) + 3));
    // Read straight from the Lua stack as a double, so that no conversion to text can round it.
    // The value pushed here is popped below to leave the stack as it was.
    lua_getglobal(manager->m_LuaState, "c");
    EXPECT_DOUBLE_EQ(lua_tonumber(manager->m_LuaState, -1), r3);
    lua_pop(manager->m_LuaState, 1);
}

// Error messages and line hooks speak of lines in the text as written, so turning 4.0 syntax into
// what the newer parser takes must not add or drop a line end.
TEST_F(ScriptTest, RewriteKeepsEveryLine)
{
    Open();
    const std::string text = "function f()\n  return %x .. [[a\n[[b]]\n]]\nend\n--[[\nx = = 1\n";
    const std::string rewritten = Lua40Rewrite(text.data(), text.size());
    EXPECT_EQ(std::count(rewritten.begin(), rewritten.end(), '\n'),
              std::count(text.begin(), text.end(), '\n'));
    lua_State* L = manager->m_LuaState;
    // A failed load leaves its message on the stack, where it is read and then popped. The leading
    // @ tells Lua that the chunk name is a file name, so the message begins with the name itself
    // and the line number follows it.
    ASSERT_NE(Lua40Load(L, text.data(), text.size(), "@SCP\\T.SCP"), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("SCP\\T.SCP:7:"), std::string::npos)
        << lua_tostring(L, -1);
    lua_pop(L, 1);
}

TEST_F(ScriptTest, PrecompiledChunksAreRefused)
{
    Open();
    // Starts with the escape byte and "Lua", by which Lua knows a compiled chunk from text. The
    // zeros are added by count, because a string literal would end at the first one.
    const std::string chunk = std::string("\x1bLua\x51") + std::string(20, '\0');
    EXPECT_NE(lua_dobuffer(manager->m_LuaState, chunk.data(), chunk.size(), "x.scp"), 0);
    // Counted before the next script runs, so exactly one message must come from this one load.
    EXPECT_EQ(Traced("précompilé"), 1);
    // A script could also try to make such a chunk itself. A loadstring that refuses returns nil,
    // and calling nil raises, so the run must fail.
    EXPECT_FALSE(Run("loadstring(string.dump(function() end))()"));
}

// ---------------------------------------------------------------- sandbox

TEST_F(ScriptTest, FileFunctionsReachTheGameFolderWithoutRegardToCase)
{
    Open();
    Write("Scp/Inc.scp", "inc = 5");
    Write("Data/In.txt", "line one\nline two\n");
    // Four backslashes here are two in the script and one in the name. The names differ from the
    // files on disk in case and separator, and must still find them. The calls without a name
    // close the current file, so Out.txt is complete before the test reads it.
    EXPECT_TRUE(Run("dofile('scp\\\\INC.SCP')\n"
                    "readfrom('data\\\\in.txt') first = read() readfrom()\n"
                    "writeto('Out.txt') write(1/3, ' ', 2) writeto()\n"
                    "f = io.open('data/IN.TXT') second = f:read('*a') f:close()"))
        << host.system.DebugText();
    EXPECT_EQ(Global("inc"), "5");
    // read() without a format takes one line and drops its line end, while '*a' below keeps the
    // whole text with its line ends.
    EXPECT_EQ(Global("first"), "line one");
    EXPECT_EQ(Global("second"), "line one\nline two\n");
    EXPECT_EQ(Read("Out.txt"), "0.3333333333333333 2");
}

TEST_F(ScriptTest, FileFunctionsRefuseNamesOutsideTheGameFolder)
{
    Open();
    // Lies beside the test's folder, since Write takes names relative to it. The process id keeps
    // test processes that run at the same time from sharing the file.
    Write("../outside-" + std::to_string(getpid()) + ".txt", "secret");
    const std::string outside = "../outside-" + std::to_string(getpid()) + ".txt";
    ASSERT_TRUE(Run("a = io.open('" + outside + "') b = readfrom('/etc/hostname') c = dofile('" + outside +
                    "')\n"
                    "d = openfile('/tmp/x', 'w') e = pcall(io.lines, '/etc/hostname')\n"
                    "g = os.remove('" +
                    outside + "')"));
    // The refused calls answer in two ways: the ones called directly give nil or false, and pcall
    // turns the error raised by io.lines into false.
    for (const char* name : {"a", "b", "c", "d", "e", "g"})
        EXPECT_TRUE(Global(name) == "nil" || Global(name) == "false") << name << " " << Global(name);
    EXPECT_GE(Traced("refusé"), 4);
    // The file is not inside the test's own folder, so it is removed here by name.
    std::filesystem::remove(root / outside);
}

// What a game folder may hold that its names must not reach through: links
// to a folder and a file outside, a dangling link, links that stay inside
// (refused too: a link is never followed, which keeps the rule one line),
// the engine's own settings file (also under another case or spelling, or
// another name of it), and names holding a NUL byte (the C library would
// read the text before it). Every file function refuses them with its
// trace; nothing outside is read, run, written or made, and the settings
// and the game's files stay as they were.
struct ReachCase
{
    const char* label;
    const char* script; // sets the global r
    // Depends on how the function reports a refusal: nil for most, 0 for IsFileExist, and false
    // for io.lines, io.input and io.output, which raise and are therefore run under pcall. The
    // dofile rows give ran, which stays nil when nothing was run.
    const char* expected;
};

// GoogleTest finds this by the argument's type and uses it to show the parameter, so a listing or
// failure gives the label and not the bytes of three pointers.
void PrintTo(const ReachCase& c, std::ostream* os)
{
    *os << c.label;
}

// Every case starts from the same tree, with one entry for each kind of name to be refused. The
// scripts refer to these entries by name, so renaming one here would make its rows fail for being
// missing and no longer test the refusal.
class FileReachTest : public ScriptTest, public ::testing::WithParamInterface<ReachCase>
{
protected:
    // The base goes first because root is needed for every path below. The state is opened last,
    // when the whole tree stands.
    void SetUp() override
    {
        ScriptTest::SetUp();
        outside = root.parent_path() / (root.filename().string() + "-outside");
        // A run that was cut off may have left files here, and the test compares the folder's
        // exact contents.
        std::filesystem::remove_all(outside);
        std::filesystem::create_directories(outside);
        std::ofstream(outside / "secret.txt") << "secret";
        // Running this script, or the one of the same name inside, sets ran. That is how the test
        // notices a dofile that went through.
        std::ofstream(outside / "Run.scp") << "ran = 1";
        Write("config.ini", kSettings);
        Write("CMN/CMN/In.txt", "inside");
        Write("CMN/CMN/Run.scp", "ran = 1");
        const std::filesystem::path cmn = root / "CMN" / "CMN";
        std::filesystem::create_directory_symlink(outside, cmn / "lnk");
        std::filesystem::create_symlink(outside / "secret.txt", cmn / "file");
        // Its target does not exist. A write that followed the link would make made.txt in the
        // outside folder, where the list of names shows it.
        std::filesystem::create_symlink(outside / "made.txt", cmn / "dangling");
        std::filesystem::create_symlink(cmn / "In.txt", cmn / "near");
        // Leads back to the root, so up/CMN/CMN/In.txt is the ordinary In.txt reached through a
        // link.
        std::filesystem::create_directory_symlink(root, cmn / "up");
        // A hard link is a regular file and not a symbolic link, so looking for links does not
        // catch it. It is the same file as config.ini under a second name, which must exist before
        // this call.
        std::filesystem::create_hard_link(root / "config.ini", cmn / "settings.ini");
        EXPECT_EQ(mkfifo((cmn / "pipe").c_str(), 0644), 0);
        // The links and the pipe were made directly on the disk, so whatever the host remembers of
        // these folders has to be forgotten before a script asks for them.
        HostClearPathCache();
        Open();
    }
    void TearDown() override
    {
        std::filesystem::remove_all(outside);
        ScriptTest::TearDown();
    }
    // Gives the bare names in the outside folder. They are sorted because a directory iterator
    // promises no order, and the caller compares the whole list.
    std::vector<std::string> Outside() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(outside))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The test compares the file with this text byte for byte, so the carriage returns matter too.
    static constexpr const char* kSettings = "[OPTION]\r\nLOG=1\r\nDEBUGGER=0\r\n";
    std::filesystem::path outside;
};

TEST_P(FileReachTest, IsRefusedAndLeavesEverythingAsItWas)
{
    // A FIFO at a name would hold the main thread inside open() where the
    // call's budget cannot stop it: should one hang, its other end is opened
    // so that the test fails instead.
    CFifoWatchdog watchdog({(root / "CMN" / "CMN" / "pipe").string()});
    ASSERT_TRUE(Run(std::string("r = nil ran = nil\n") + GetParam().script)) << host.system.DebugText();
    EXPECT_FALSE(watchdog.Hung()) << "an open waited on a FIFO";
    EXPECT_EQ(Global("r"), GetParam().expected);
    EXPECT_EQ(Global("ran"), "nil");
    EXPECT_GE(Traced("nom de fichier refusé"), 1);
    // Closes a file that a script may have managed to open, so that text still held in a buffer is
    // on disk before the checks below look for it.
    Run("writeto() readfrom()");
    // The exact list catches both directions: a new.txt, made.txt or In.txt that was written or
    // moved there, and a secret.txt that was removed or moved away.
    EXPECT_EQ(Outside(), (std::vector<std::string>{"Run.scp", "secret.txt"}));
    EXPECT_EQ(Read("../" + outside.filename().string() + "/secret.txt"), "secret");
    // Covers CMN/CMN/settings.ini as well, because a write through that name would change this
    // same file.
    EXPECT_EQ(Read("config.ini"), kSettings);
    EXPECT_EQ(Read("CMN/CMN/In.txt"), "inside");
    // The name Out.txt\0.x cut at its NUL byte would make this file. In the same way x.txt is the
    // target of the renames that must not happen.
    EXPECT_FALSE(std::filesystem::exists(root / "Out.txt"));
    EXPECT_FALSE(std::filesystem::exists(root / "CMN" / "CMN" / "x.txt"));
    // Still a link, so it was neither removed nor replaced by a regular file of the same name.
    EXPECT_TRUE(std::filesystem::is_symlink(root / "CMN" / "CMN" / "file"));
}

// BuildCmnPath('') ends in CMN\CMN\, which is eight characters, so strsub up to -9 leaves just the
// root and its separator for config.ini to follow. The \\0 reaches the script as \0, which Lua
// turns into a NUL byte inside the name.
INSTANTIATE_TEST_SUITE_P(
    Names, FileReachTest,
    ::testing::Values(
        // links to a folder and a file outside, and a dangling one
        ReachCase{"ReadFromThroughAFolderLink", "r = readfrom('CMN/CMN/lnk/secret.txt')", "nil"},
        ReachCase{"OpenThroughAFolderLinkInAnotherCase", "r = io.open('cmn\\\\cmn\\\\LNK\\\\secret.txt')", "nil"},
        ReachCase{"OpenFileOfAFileLink", "r = openfile('CMN/CMN/file', 'r')", "nil"},
        ReachCase{"DofileThroughAFolderLink", "dofile('CMN/CMN/lnk/Run.scp') r = ran", "nil"},
        ReachCase{"IsFileExistThroughAFolderLink", "r = IsFileExist('CMN/CMN/lnk/secret.txt')", "0"},
        ReachCase{"IsFileExistOfTheLinkItself", "r = IsFileExist('CMN/CMN/lnk')", "0"},
        ReachCase{"WritetoIntoAFolderLink", "r = writeto('CMN/CMN/lnk/new.txt')", "nil"},
        ReachCase{"AppendtoAFileLink", "r = appendto('CMN/CMN/file')", "nil"},
        ReachCase{"WritetoADanglingLink", "r = writeto('CMN/CMN/dangling')", "nil"},
        ReachCase{"OpenADanglingLinkForUpdate", "r = io.open('CMN/CMN/dangling', 'a+')", "nil"},
        ReachCase{"LinesThroughAFolderLink", "r = pcall(io.lines, 'CMN/CMN/lnk/secret.txt')", "false"},
        ReachCase{"InputOfAFileLink", "r = pcall(io.input, 'CMN/CMN/file')", "false"},
        ReachCase{"OutputIntoAFolderLink", "r = pcall(io.output, 'CMN/CMN/lnk/new.txt')", "false"},
        ReachCase{"RemoveThroughAFolderLink", "r = remove('CMN/CMN/lnk/secret.txt')", "nil"},
        ReachCase{"RenameOutOfAFolderLink", "r = rename('CMN/CMN/lnk/secret.txt', 'CMN/CMN/x.txt')", "nil"},
        ReachCase{"RenameIntoAFolderLink", "r = os.rename('CMN/CMN/In.txt', 'CMN/CMN/lnk/In.txt')", "nil"},
        ReachCase{"NameBuiltOnTheRootThroughALink", "r = readfrom(BuildCmnPath('lnk\\\\secret.txt'))", "nil"},
        // links that stay inside
        ReachCase{"AFileLinkThatStaysInside", "r = readfrom('CMN/CMN/near')", "nil"},
        ReachCase{"AFolderLinkThatStaysInside", "r = readfrom('CMN/CMN/up/CMN/CMN/In.txt')", "nil"},
        // the engine's settings file
        ReachCase{"WritetoTheSettings", "r = writeto('config.ini')", "nil"},
        ReachCase{"WritetoTheSettingsInCapitals", "r = writeto('CONFIG.INI')", "nil"},
        ReachCase{"AppendtoTheSettingsSpelledOtherwise", "r = appendto('.//Config.Ini')", "nil"},
        ReachCase{"OpenTheSettingsBuiltOnTheRoot",
                  "r = io.open(strsub(BuildCmnPath(''), 1, -9) .. 'config.ini', 'w')", "nil"},
        ReachCase{"WritetoAnotherNameOfTheSettings", "r = writeto('CMN/CMN/settings.ini')", "nil"},
        ReachCase{"ReadfromTheSettings", "r = readfrom('config.ini')", "nil"},
        ReachCase{"RemoveTheSettings", "r = remove('config.ini')", "nil"},
        ReachCase{"RenameOverTheSettings", "r = rename('CMN/CMN/In.txt', 'Config.ini')", "nil"},
        ReachCase{"IsFileExistOfTheSettings", "r = IsFileExist('config.ini')", "0"},
        // a NUL byte in the name
        ReachCase{"ReadfromANameWithANul", "r = readfrom('CMN/CMN/In.txt\\0.x')", "nil"},
        ReachCase{"WritetoANameWithANul", "r = writeto('Out.txt\\0.x')", "nil"},
        ReachCase{"DofileANameWithANul", "dofile('CMN/CMN/Run.scp\\0') r = ran", "nil"},
        ReachCase{"OpenANameWithANul", "r = io.open('CMN/CMN/In.txt\\0', 'w')", "nil"},
        ReachCase{"LinesOfANameWithANul", "r = pcall(io.lines, 'CMN/CMN/In.txt\\0')", "false"},
        ReachCase{"RemoveANameWithANul", "r = remove('CMN/CMN/In.txt\\0')", "nil"},
        ReachCase{"RenameToANameWithANul", "r = rename('CMN/CMN/In.txt', 'CMN/CMN/x.txt\\0')", "nil"},
        ReachCase{"IsFileExistOfANameWithANul", "r = IsFileExist('CMN/CMN/In.txt\\0')", "0"},
        // a FIFO: no file of the game's, never waited on
        ReachCase{"ReadfromAFifo", "r = readfrom('CMN/CMN/pipe')", "nil"},
        ReachCase{"OpenAFifo", "r = io.open('cmn/cmn/PIPE')", "nil"},
        ReachCase{"OpenfileAFifo", "r = openfile('CMN/CMN/pipe', 'r')", "nil"},
        ReachCase{"DofileAFifo", "dofile('CMN/CMN/pipe') r = ran", "nil"},
        ReachCase{"WritetoAFifo", "r = writeto('CMN/CMN/pipe')", "nil"},
        ReachCase{"AppendtoAFifo", "r = appendto('CMN/CMN/pipe')", "nil"},
        ReachCase{"LinesOfAFifo", "r = pcall(io.lines, 'CMN/CMN/pipe')", "false"},
        ReachCase{"InputOfAFifo", "r = pcall(io.input, 'CMN/CMN/pipe')", "false"}),
    [](const ::testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.label); });

// A settings file that is not there is not made by a script either.
TEST_F(FileReachTest, TheSettingsFileIsNotMadeWhenItIsMissing)
{
    // Both names go, so no file is left to compare with and the refusal has to come from the name
    // alone.
    std::filesystem::remove(root / "CMN" / "CMN" / "settings.ini");
    std::filesystem::remove(root / "config.ini");
    HostClearPathCache();
    ASSERT_TRUE(Run("r = writeto('Config.INI') writeto()"));
    EXPECT_EQ(Global("r"), "nil");
    // On a file system that tells case apart, the file could have been made under the usual
    // spelling or under the one the script gave, so both are looked for.
    EXPECT_FALSE(std::filesystem::exists(root / "config.ini"));
    EXPECT_FALSE(std::filesystem::exists(root / "Config.INI"));
}

// The same functions still reach the game's own files, through the handles
// they make here: read, written, appended, listed by lines (the file closed
// at their end), removed and renamed.
TEST_F(FileReachTest, TheGamesOwnFilesAreStillReached)
{
    // Each step relies on the one before having closed its file. writeto() without a name also
    // ends an appendto, so the lines loop finds "one" and " two" joined on a single line, and b
    // keeps the last line it saw.
    ASSERT_TRUE(Run("readfrom('cmn/cmn/in.txt') a = read('*a') readfrom()\n"
                    "writeto('CMN/CMN/Out.txt') write('one') writeto()\n"
                    "appendto('CMN/CMN/Out.txt') write(' two') writeto()\n"
                    "for line in io.lines('CMN/CMN/Out.txt') do b = line end\n"
                    "io.input('CMN/CMN/In.txt') c = io.read('*a') io.input():close()\n"
                    "io.output('CMN/CMN/Made.txt') io.write('made') io.output():close()\n"
                    "d = rename('CMN/CMN/Made.txt', 'CMN/CMN/Moved.txt')\n"
                    "e = remove('CMN/CMN/Out.txt') f = IsFileExist('CMN/CMN/Moved.txt')\n"
                    "g, h = io.open('CMN/CMN/Missing.txt')"))
        << host.system.DebugText();
    EXPECT_EQ(Global("a"), "inside");
    EXPECT_EQ(Global("b"), "one two");
    EXPECT_EQ(Global("c"), "inside");
    EXPECT_EQ(Global("d"), "true");
    EXPECT_EQ(Global("e"), "true");
    EXPECT_EQ(Global("f"), "1");
    EXPECT_EQ(Global("g"), "nil");
    // The second value of a failed io.open is a message that names the file, as in the standard
    // library.
    EXPECT_NE(Global("h").find("Missing.txt"), std::string::npos);
    EXPECT_EQ(Read("CMN/CMN/Moved.txt"), "made");
    EXPECT_FALSE(std::filesystem::exists(root / "CMN" / "CMN" / "Out.txt"));
    // Missing.txt is simply not there. That is an ordinary failure and must not be traced as a
    // refused name.
    EXPECT_EQ(Traced("refusé"), 0);
}

// Names that BuildCmnPath builds on the file manager's root: an absolute
// root that climbs out of a folder (developer mode's program folder +
// "..\..\Datas") and the current folder of an installed game.
struct RootCase
{
    const char* name;
    const char* root;  // the file manager's root, under the test folder unless it starts with "."
    // Needed by a root that starts with ".", which means a different folder for each current
    // folder.
    bool runInDatas;   // the test runs with Datas as the current folder
};

class Lua40Root : public ScriptTest, public ::testing::WithParamInterface<RootCase>
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // The Absolute root is bin\x\..\..\Datas: two folders down, two back up, then Datas. The
        // folders it passes through are made here so that the path exists in full.
        std::filesystem::create_directories(root / "bin" / "x");
        Write("Datas/CMN/CMN/Scp/Inc.scp", "inc = 5");
        Write("Datas/CMN/CMN/Data/In.txt", "line one\n");
        Write("DatasX/Near.txt", "near");
        Write("secret.txt", "secret");
        // The current folder belongs to the whole process, so the old one is kept here and
        // TearDown goes back to it before the base cleans up.
        previous = std::filesystem::current_path();
        if (GetParam().runInDatas)
            std::filesystem::current_path(root / "Datas");
        // A root that starts with "." is passed on as it is, to be read from the current folder.
        // The other one gets the test folder's path in front, with no separator added between the
        // two.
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

// The third script puts the entire built path in capitals, root included, so the root itself has
// to be recognised without regard to case. The last one writes a file and finds it again under
// another spelling.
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
        // The scripts of one case share a state, so r is reset first. Otherwise a read that failed
        // could pass with the "line one" of the script before.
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
    // Only two are certain: with the root ".\" the third name becomes .X\Near.txt, which does not
    // exist and may fail without a refusal.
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
    // The os and io tables stay, since scripts use os.remove and io.open, so their unwanted
    // members are looked up one at a time. Four missing ones join into four times "nil".
    ASSERT_TRUE(Run("r = type(os.execute) .. type(os.getenv) .. type(os.tmpname) .. type(io.popen)"));
    EXPECT_EQ(Global("r"), "nilnilnilnil");
    ASSERT_TRUE(Run("r = type(getinfo) .. type(getlocal) .. type(setlinehook) .. type(exit)"));
    EXPECT_EQ(Global("r"), "functionfunctionfunctionfunction");
}

TEST_F(ScriptTest, ExitPostsTheQuitMessage)
{
    Open();
    MSG message{};
    // Empties the message queue, so that the message fetched after the script is the one exit
    // posted and not an older one.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }
    ASSERT_TRUE(Run("exit(3) after = 1"));
    EXPECT_EQ(Global("after"), "1"); // the game ends at the main loop's next message pump
    // GetMessageA returns 0 only for WM_QUIT, the value that ends a usual message loop.
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.message, WM_QUIT);
    // The exit code in the message is 0, although the script passed 3.
    EXPECT_EQ(message.wParam, 0u);
}

TEST_F(ScriptTest, LineHookSeesTheLines)
{
    Open();
    ASSERT_TRUE(Run("lines = ''\nsetlinehook(function(l) lines = lines .. l end)\nx = 1\nsetlinehook(nil)"));
    EXPECT_EQ(Global("lines"), "34");
}

// The hook function runs on a thread of its own, and still works on the
// state: it can take itself off, and its error is the error of the call it
// interrupted.
TEST_F(ScriptTest, AHookFunctionTakesItselfOffAndItsErrorIsTheCalls)
{
    Open();
    ASSERT_TRUE(Run("n = 0\nsetlinehook(function(l) n = n + 1 if n == 2 then setlinehook(nil) end end)\n"
                    "a = 1\nb = 2\nc = 3\n"));
    EXPECT_EQ(Global("n"), "2");
    // Asks the manager's own state and not the hook's thread: taking the hook off from inside must
    // have reached the state it was set on.
    EXPECT_EQ(lua_gethook(manager->m_LuaState), nullptr);
    // The hook takes itself off before it raises, so that it cannot interrupt later runs. Its
    // error ends the script before after is set.
    EXPECT_FALSE(
        Run("setcallhook(function(e) setcallhook(nil) error('stopped in the hook') end)\nafter = 1\n"));
    EXPECT_EQ(Global("after"), "nil");
    EXPECT_NE(host.system.DebugText().find("stopped in the hook"), std::string::npos)
        << host.system.DebugText();
    EXPECT_EQ(lua_gethook(manager->m_LuaState), nullptr);
    // An error out of a hook must leave the state usable, so an ordinary script has to run again.
    ASSERT_TRUE(Run("after = 2"));
    EXPECT_EQ(Global("after"), "2");
}
} // namespace

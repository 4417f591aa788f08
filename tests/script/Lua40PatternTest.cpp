// The layer's pattern functions against Lua 5.1's own library: every call
// below is made in a state of the layer (the 4.0 libraries) and in a plain
// 5.1 state, and must give the same results, or the same error, in both.
#include "script/Lua40.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Both states' way of writing what a call gave: each value with its type,
// texts quoted (zeros and bytes past 127 included).
const char* const kShow = R"(
function show(...)
  local out = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    local t = type(v)
    if t == 'number' then v = string.format('%.17g', v)
    elseif t == 'string' then v = string.format('%q', v)
    elseif t == 'boolean' then v = v and 'true' or 'false'
    else v = '' end
    out[#out + 1] = t .. ':' .. v
  end
  return table.concat(out, ' ')
end
function each(s, p)
  local out = {}
  for a, b, c in string.gmatch(s, p) do
    out[#out + 1] = show(a, b, c)
    if #out > 100 then break end
  end
  return table.concat(out, '; ')
end
function olds(s, p)
  local out = {}
  for a in string.gfind(s, p) do out[#out + 1] = show(a) end
  return table.concat(out, '; ')
end
pieces = {}
function keep(...) pieces[#pieces + 1] = show(...) return nil end
function cat(...) return table.concat({...}, '+') end
function twice(a) return a .. a end
function falsely() return false end
function anumber(a) return 42 end
function atable() return {} end
lookup = {a = 'A', b = false, hello = 'HI', [1] = 'one', ['1'] = 'ONE', x = 7}
)";

class PatternAgainstLua51 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Layer = lua_open(0);
        ASSERT_NE(m_Layer, nullptr);
        lua_baselibopen(m_Layer);
        lua_strlibopen(m_Layer);
        m_Plain = luaL_newstate();
        luaL_openlibs(m_Plain);
        for (lua_State* L : {m_Layer, m_Plain})
            ASSERT_EQ(luaL_dostring(L, kShow), 0) << lua_tostring(L, -1);
    }
    void TearDown() override
    {
        lua_close(m_Layer);
        lua_close(m_Plain);
    }

    // What the expression gave in state L, or its error.
    static std::string Answer(lua_State* L, const std::string& expression)
    {
        const std::string chunk = "pieces = {} return show(pcall(function() return " + expression +
                                  " end)) .. ' ' .. table.concat(pieces, ', ')";
        if (luaL_dostring(L, chunk.c_str()) != 0)
        {
            std::string error = std::string("(did not run: ") + lua_tostring(L, -1) + ")";
            lua_pop(L, 1);
            return error;
        }
        std::string answer = lua_tostring(L, -1);
        lua_pop(L, 1);
        return answer;
    }

    // Every expression, compared; the mismatches listed (the first few).
    void ExpectSame(const std::vector<std::string>& expressions)
    {
        int wrong = 0;
        std::string report;
        for (const std::string& e : expressions)
        {
            const std::string layer = Answer(m_Layer, e);
            const std::string plain = Answer(m_Plain, e);
            if (layer == plain)
                continue;
            if (++wrong <= 20)
                report += "\n  " + e + "\n    layer: " + layer + "\n    5.1:   " + plain;
        }
        EXPECT_EQ(wrong, 0) << "of " << expressions.size() << report;
    }

    lua_State* m_Layer = nullptr;
    lua_State* m_Plain = nullptr;
};

// Lua text of a string.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
    {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\'' || c == '\\')
            out += std::string("\\") + c;
        else if (b < 32 || b > 126)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03u", b);
            out += escape;
        }
        else
            out += c;
    }
    return out + "'";
}

const std::vector<std::string> kSubjects = {
    "",
    "a",
    "aaa",
    "aaab",
    "hello world",
    "  trim me  ",
    "key=val, k2=v2; k3 = v3",
    "THE (quick) brown fox",
    "f(a(b)c)d(e",
    "[[x]] [y] ]z[",
    std::string("x\0y\0", 4),
    "12.5e3 -7 0x1F +3",
    "abcabcabc",
    "\t\n\r\f\v end",
    "\x80\xc9\xff caf\xe9",
    "THE the ThE",
    "$100 ^up 50% done.",
    "a.b-c+d*e?f",
};

const std::vector<std::string> kPatterns = {
    // characters and classes
    "",
    "a",
    "o w",
    "x",
    ".",
    "..",
    "%a",
    "%a+",
    "%A+",
    "%d+",
    "%D",
    "%l+",
    "%L+",
    "%s",
    "%s+",
    "%S+",
    "%u",
    "%U+",
    "%w+",
    "%W",
    "%x+",
    "%X",
    "%p",
    "%p+",
    "%P+",
    "%c",
    "%C+",
    "%z",
    "%Z+",
    "%.",
    "%%",
    "%$",
    "%^",
    "%q",
    "%Q",
    "%-",
    "%]",
    // sets
    "[abc]",
    "[^abc]+",
    "[a-f]+",
    "[%d.]+",
    "[%a_][%w_]*",
    "[]]",
    "[^]]+",
    "[a-]",
    "[-a]",
    "[%]]",
    "[%a-z]",
    "[z-a]",
    "[^%s]+",
    "[.]",
    "[%%]",
    "[\x80-\xff]+",
    "[^\x01-\x7f]",
    // quantifiers
    "a*",
    "a+",
    "a-",
    "a?",
    "a*b",
    "a-b",
    "a+b",
    "a?b",
    ".-",
    ".*",
    ".+",
    ".-b",
    "a*a*b",
    "[ab]*c?",
    "%s*",
    "(%s*)",
    "x*",
    "%d*%.?%d*",
    // anchors
    "^a",
    "^a*",
    "^",
    "$",
    "a$",
    "^$",
    "^hello",
    "world$",
    "^(.-)%s*$",
    "%s*$",
    "a$b",
    "^^",
    "$$",
    "b^",
    // captures
    "(a)",
    "(a*)",
    "(a)(b)",
    "((a)(b))",
    "()",
    "()a()",
    "(h)(e)(l)(l)(o)",
    "(%w+)=(%w+)",
    "(%w+)%s*=%s*(%w+)",
    "()(%w+)()",
    "(.)%1",
    "(a)%1",
    "(%a+) %1",
    "((.)%2)",
    "(()a)",
    "(.-)o",
    "(o)(.-)(o)",
    // balanced and frontier
    "%b()",
    "%b[]",
    "%b)(",
    "%bxx",
    "%b((",
    "(%b())",
    "%f[%w]%w+",
    "%f[%W]",
    "%f[%a]",
    "%f[^%z]",
    "%f[%z]",
    "%f[a]",
    "%f[^a]",
    // malformed, reached or not
    "%",
    "a%",
    "[a",
    "[",
    "[^",
    "[]",
    "[%",
    "(",
    "a(",
    ")",
    "a)",
    "(()",
    "%1",
    "(a)%2",
    "(a%1)",
    "%0",
    "%b",
    "%ba",
    "%f",
    "%fa",
    "%f[a",
    "(a)(b)%3",
    // a zero byte ends the pattern
    std::string("a\0b", 3),
    std::string("%\0", 2),
    std::string("[a\0]", 4),
};

// find, match, gmatch and gfind over every subject and pattern, with the
// start positions at both ends and past them.
TEST_F(PatternAgainstLua51, SearchesGiveTheSameAnswers)
{
    std::vector<std::string> calls;
    for (const std::string& s : kSubjects)
        for (const std::string& p : kPatterns)
        {
            const std::string args = Quoted(s) + ", " + Quoted(p);
            calls.push_back("string.find(" + args + ")");
            for (const char* init : {"1", "2", "-1", "-3", "0", "-100", "100", "5.7", "nil"})
                calls.push_back("string.find(" + args + ", " + init + ")");
            calls.push_back("string.find(" + args + ", 1, true)");
            calls.push_back("string.find(" + args + ", -2, 1)");
            calls.push_back("string.match(" + args + ")");
            calls.push_back("string.match(" + args + ", 3)");
            calls.push_back("string.match(" + args + ", -2)");
            calls.push_back("each(" + args + ")");
        }
    calls.push_back("olds('one two', '%a+')");
    ExpectSame(calls);
}

// gsub with every kind of replacement: texts with %0 to %9 and %%, a
// function (its captures as arguments; nil, false, a number or a table as
// its answer), a table (looked up by the first capture), a number; and
// the count argument.
TEST_F(PatternAgainstLua51, ReplacementsGiveTheSameAnswers)
{
    const std::vector<std::string> replacements = {
        "''",    "'<%0>'",  "'[%1]'",  "'%2-%1'", "'%%'",   "'x%'", "'%9'", "'%a%.'", "'%00'", "keep", "cat",
        "twice", "falsely", "anumber", "atable",  "lookup", "7",    "1.5",  "{}",     "true",  "nil",
    };
    std::vector<std::string> calls;
    for (const std::string& s : kSubjects)
        for (const std::string& p : kPatterns)
        {
            const std::string args = Quoted(s) + ", " + Quoted(p);
            for (const std::string& r : replacements)
                calls.push_back("string.gsub(" + args + ", " + r + ")");
            for (const char* n : {"0", "1", "2", "-1", "2.7", "'3'", "'x'", "1e10"})
                calls.push_back("string.gsub(" + args + ", '(%0)', " + n + ")");
        }
    ExpectSame(calls);
}

// Patterns made at random from the pieces of the rules, on random texts of
// the characters they name: what a table of hand-written cases would miss.
TEST_F(PatternAgainstLua51, RandomPatternsGiveTheSameAnswers)
{
    static const char* const pieces[] = {
        "a",     "b",     "c",    " ",      ".",      "%a", "%d", "%s", "%A", "%w", "[ab]", "[^a]",
        "[a-c]", "[%d ]", "(",    ")",      "()",     "*",  "+",  "-",  "?",  "^",  "$",    "%1",
        "%2",    "%b()",  "%bab", "%f[%w]", "%f[^a]", "%",  "[",  "]",  "%(", "1",
    };
    static const char letters[] = "aabbc (1)";
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t range)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    std::vector<std::string> calls;
    for (int i = 0; i < 6000; ++i)
    {
        std::string p;
        for (std::uint32_t k = 1 + next(7); k > 0; --k)
            p += pieces[next(std::size(pieces))];
        std::string s;
        for (std::uint32_t k = next(11); k > 0; --k)
            s += letters[next(sizeof letters - 1)];
        const std::string args = Quoted(s) + ", " + Quoted(p);
        calls.push_back("string.find(" + args + ")");
        calls.push_back("string.match(" + args + ", 2)");
        calls.push_back("each(" + args + ")");
        calls.push_back("string.gsub(" + args + ", '<%0%1>')");
        calls.push_back("string.gsub(" + args + ", cat, 3)");
    }
    ExpectSame(calls);
}

// Arguments of the wrong kind are refused as 5.1 refuses them.
TEST_F(PatternAgainstLua51, BadArgumentsGiveTheSameErrors)
{
    ExpectSame({
        "string.find()",
        "string.find('a')",
        "string.find(nil, 'a')",
        "string.find({}, 'a')",
        "string.find('a', {})",
        "string.find('a', 'a', 'x')",
        "string.find(123, 2)",
        "string.find(12.5, '%.')",
        "string.match('a', 'a', {})",
        "string.gmatch('a')",
        "string.gmatch(nil, 'a')",
        "string.gsub('a', 'a')",
        "string.gsub('a', 'a', true)",
        "string.gsub('a', 'a', 'b', 'x')",
        "string.gsub(nil, 'a', 'b')",
        "string.gsub(5, 5, 6)",
        "string.gsub('abc', '%w', function() error('inner') end)",
        "string.gsub('abc', '()', '%1')",
        "string.gsub('abc', '(b)', {b = {}})",
        "('hello'):find('l+')",
        "('hello'):match('(h)(e)')",
        "('hello'):gsub('l', 'L')",
    });
}

// The 4.0 names are the same functions.
TEST_F(PatternAgainstLua51, The40NamesAreTheseFunctions)
{
    ASSERT_EQ(luaL_dostring(m_Layer, "return strfind == string.find and gsub == string.gsub and "
                                     "string.gfind == string.gmatch"),
              0);
    EXPECT_TRUE(lua_toboolean(m_Layer, -1));
}

// A pattern of thousands of nested items (each `?` tries the rest of the
// pattern inside it) is refused before the stack runs out; below the bound
// it matches as 5.1 matches it.
TEST_F(PatternAgainstLua51, APatternNestedTooDeepIsRefused)
{
    ExpectSame({"string.find(string.rep('a', 3000), string.rep('a?', 3000) .. '$')",
                "string.gsub(string.rep('ab', 1000), string.rep('(a?)', 30) .. 'b', '%1')",
                // The deepest that is taken: 3,999 items and the rest.
                "string.find(string.rep('a', 3999), string.rep('a?', 3999) .. '$')"});
    for (const char* search : {"return pcall(string.find, string.rep('a', 5000), string.rep('a?', 5000))",
                               "return pcall(string.find, string.rep('a', 4000), string.rep('a?', 4000) .. '$')"})
    {
        ASSERT_EQ(luaL_dostring(m_Layer, search), 0) << search;
        EXPECT_FALSE(lua_toboolean(m_Layer, -2)) << search;
        EXPECT_STREQ(lua_tostring(m_Layer, -1), "pattern too complex") << search;
        lua_settop(m_Layer, 0);
    }
}

// 32 captures are held, as in 5.1; a 33rd is its error, wherever the
// search opens it (in the first attempt, or after backtracking).
TEST_F(PatternAgainstLua51, CapturesUpToThirtyTwo)
{
    ExpectSame({"string.find(string.rep('a', 40), string.rep('(a)', 32))",
                "string.match(string.rep('a', 40), string.rep('(a)', 31) .. '(a*)')",
                "string.gsub(string.rep('a', 64), string.rep('(a)', 32), '%9')",
                "string.find(string.rep('a', 40), string.rep('(a)', 33))",
                "string.find(string.rep('a', 40), string.rep('()', 33))",
                "string.match('xyz' .. string.rep('a', 40), string.rep('(a)', 32) .. '(a)')",
                "string.gsub(string.rep('a', 64), '(a)' .. string.rep('(a)', 32), '%1')"});
}
} // namespace

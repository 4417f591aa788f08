// The string library's pattern functions over a matcher of the layer's own.
//
// The pattern rules, as Lua 5.1 reads them (the results and error messages
// are 5.1's, checked against its library by the tests):
// - a pattern is read up to its first zero byte; the subject may hold any;
// - an item is a character, `.`, a class `%a %c %d %l %p %s %u %w %x %z` (an
//   upper-case letter for the complement), `%` before any other character
//   for that character, or a set `[...]` (a first `^` for the complement, a
//   `]` first in the set is one of its characters, `x-y` ranges, classes);
// - an item may be followed by `*` (longest), `+` (one or more, longest),
//   `-` (shortest) or `?` (one or none);
// - `(...)` captures what its part matched, `()` the position (a number);
//   `%1` to `%9` match again what a closed capture matched; `%bxy` a
//   balanced run from x to its matching y; `%f[set]` the place where the
//   previous character (zero at the start) is out of the set and the next
//   (zero at the end) in it;
// - `^` at the start anchors find, match and gsub (not gmatch, where it is
//   a character); `$` at the end anchors at the end.
// Malformed parts are errors only where the search reaches them, as in 5.1.
#include "script/Lua40Pattern.h"

#include "script/Lua40.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace
{
// Steps between two looks at the call budget: a few thousand cost the
// clock about once every 50 us. A step is a match attempt, a pattern item
// taken or a character tried, weighted by the item's length (a set is read
// through at each character it is tried on).
constexpr size_t kStepsPerBudgetCheck = 4096;
// Bytes compared by a plain find between two looks at the budget: a long
// pattern that nearly matches at every place costs its length at each.
constexpr size_t kPlainBytesPerBudgetCheck = size_t{1} << 20;
// Nested match attempts of one search. Each attempt takes one pattern item,
// so only a pattern of thousands of items reaches it; 5.1 would run out of
// the C stack somewhere past it. (A gsub replacement function runs once the
// match is over, so searches never nest.)
constexpr int kMaxDepth = 4000;

constexpr ptrdiff_t kOpenCapture = -1;
constexpr ptrdiff_t kPositionCapture = -2;

int Byte(const char* c)
{
    return static_cast<unsigned char>(*c);
}

class CDepth
{
public:
    CDepth(lua_State* L, int& depth) : m_Depth(depth)
    {
        if (m_Depth >= kMaxDepth)
            luaL_error(L, "pattern too complex");
        ++m_Depth;
    }
    ~CDepth() { --m_Depth; }
    CDepth(const CDepth&) = delete;
    CDepth& operator=(const CDepth&) = delete;

private:
    int& m_Depth;
};

// The classes' members of each byte, read once from the C library (so in
// the process's locale, as 5.1 reads them): a table lookup in place of a
// call of the C library's tolower and classifier for each character tried.
enum : unsigned short
{
    kAlpha = 1 << 0,
    kControl = 1 << 1,
    kDigit = 1 << 2,
    kLower = 1 << 3,
    kPunctuation = 1 << 4,
    kSpace = 1 << 5,
    kUpper = 1 << 6,
    kAlphanumeric = 1 << 7,
    kHexDigit = 1 << 8,
    kZero = 1 << 9,
};

struct CClassTable
{
    CClassTable()
    {
        for (int c = 0; c < 256; ++c)
            members[c] = static_cast<unsigned short>(
                (std::isalpha(c) ? kAlpha : 0) | (std::iscntrl(c) ? kControl : 0) | (std::isdigit(c) ? kDigit : 0) |
                (std::islower(c) ? kLower : 0) | (std::ispunct(c) ? kPunctuation : 0) |
                (std::isspace(c) ? kSpace : 0) | (std::isupper(c) ? kUpper : 0) |
                (std::isalnum(c) ? kAlphanumeric : 0) | (std::isxdigit(c) ? kHexDigit : 0) | (c == 0 ? kZero : 0));
    }
    unsigned short members[256];
};

// The class a letter names, either case (0: not a class).
unsigned short ClassOf(int name)
{
    switch (name)
    {
    case 'a':
    case 'A':
        return kAlpha;
    case 'c':
    case 'C':
        return kControl;
    case 'd':
    case 'D':
        return kDigit;
    case 'l':
    case 'L':
        return kLower;
    case 'p':
    case 'P':
        return kPunctuation;
    case 's':
    case 'S':
        return kSpace;
    case 'u':
    case 'U':
        return kUpper;
    case 'w':
    case 'W':
        return kAlphanumeric;
    case 'x':
    case 'X':
        return kHexDigit;
    case 'z':
    case 'Z':
        return kZero;
    default:
        return 0;
    }
}

// True when the character c is in the class named by the letter `name`.
bool InClass(int c, int name)
{
    static const CClassTable table;
    const unsigned short named = ClassOf(name);
    // Not a class: the character itself (an upper-case one too).
    if (named == 0)
        return name == c;
    const bool in = (table.members[c] & named) != 0;
    return name >= 'A' && name <= 'Z' ? !in : in;
}

// True when c is in the set from `open` (its `[`) to `close` (its `]`).
bool InSet(int c, const char* open, const char* close)
{
    const char* p = open + 1;
    bool wanted = true;
    if (*p == '^')
    {
        wanted = false;
        ++p;
    }
    for (; p < close; ++p)
    {
        if (*p == '%')
        {
            ++p;
            if (InClass(c, Byte(p)))
                return wanted;
        }
        else if (p[1] == '-' && p + 2 < close)
        {
            if (Byte(p) <= c && c <= Byte(p + 2))
                return wanted;
            p += 2;
        }
        else if (Byte(p) == c)
            return wanted;
    }
    return !wanted;
}

struct CCapture
{
    const char* start = nullptr;
    ptrdiff_t length = kOpenCapture;
};

// One search over one subject: the captures of the attempt under way.
class CMatcher
{
public:
    CMatcher(lua_State* L, const char* subject, size_t size) : m_L(L), m_Begin(subject), m_End(subject + size)
    {
    }

    // The end of the match of `pattern` from s, or null.
    const char* Match(const char* s, const char* pattern)
    {
        m_Count = 0;
        return Attempt(s, pattern);
    }

    // The captures of the last match from s to e (the whole match when the
    // pattern has none and s is given); their number.
    int PushCaptures(const char* s, const char* e)
    {
        const int count = m_Count == 0 && s ? 1 : m_Count;
        luaL_checkstack(m_L, count, "too many captures");
        for (int i = 0; i < count; ++i)
            PushCapture(i, s, e);
        return count;
    }

    // Capture i of the last match from s to e (0 with no capture: the
    // whole match).
    void PushCapture(int i, const char* s, const char* e)
    {
        if (i >= m_Count)
        {
            if (i != 0)
                luaL_error(m_L, "invalid capture index");
            lua_pushlstring(m_L, s, static_cast<size_t>(e - s));
            return;
        }
        const CCapture& c = m_Captures[i];
        if (c.length == kOpenCapture)
            luaL_error(m_L, "unfinished capture");
        if (c.length == kPositionCapture)
            lua_pushinteger(m_L, c.start - m_Begin + 1);
        else
            lua_pushlstring(m_L, c.start, static_cast<size_t>(c.length));
    }

private:
    void Step(ptrdiff_t weight = 1)
    {
        m_Steps += static_cast<size_t>(weight);
        if (m_Steps >= kStepsPerBudgetCheck)
        {
            m_Steps = 0;
            Lua40CheckBudget(m_L);
        }
    }

    // Past the single item at p: past its class, its escape or its set.
    const char* ItemEnd(const char* p)
    {
        if (*p == '%')
        {
            if (p[1] == '\0')
                luaL_error(m_L, "malformed pattern (ends with '%%')");
            return p + 2;
        }
        if (*p != '[')
            return p + 1;
        ++p;
        if (*p == '^')
            ++p;
        // The first character is the set's even when it is a `]`.
        do
        {
            if (*p == '\0')
                luaL_error(m_L, "malformed pattern (missing ']')");
            if (*p++ == '%' && *p != '\0')
                ++p;
        } while (*p != ']');
        return p + 1;
    }

    // The subject's character at s against the single item from p to end.
    static bool ItemTakes(const char* s, const char* p, const char* end)
    {
        const int c = Byte(s);
        switch (*p)
        {
        case '.':
            return true;
        case '%':
            return InClass(c, Byte(p + 1));
        case '[':
            return InSet(c, p, end - 1);
        default:
            return Byte(p) == c;
        }
    }

    bool Takes(const char* s, const char* p, const char* end) const
    {
        return s < m_End && ItemTakes(s, p, end);
    }

    const char* Attempt(const char* s, const char* p)
    {
        const CDepth depth(m_L, m_Depth);
        Step();
        for (;;)
        {
            switch (*p)
            {
            case '\0':
                return s;
            case '(':
                if (p[1] == ')')
                    return Open(s, p + 2, kPositionCapture);
                return Open(s, p + 1, kOpenCapture);
            case ')':
                return Close(s, p + 1);
            case '$':
                if (p[1] == '\0')
                    return s == m_End ? s : nullptr;
                break;
            case '%':
                if (p[1] == 'b')
                {
                    s = Balanced(s, p + 2);
                    if (!s)
                        return nullptr;
                    p += 4;
                    continue;
                }
                if (p[1] == 'f')
                {
                    p += 2;
                    if (*p != '[')
                        luaL_error(m_L, "missing '[' after '%%f' in pattern");
                    const char* end = ItemEnd(p);
                    Step(end - p);
                    const int before = s == m_Begin ? 0 : Byte(s - 1);
                    const int after = s < m_End ? Byte(s) : 0;
                    if (InSet(before, p, end - 1) || !InSet(after, p, end - 1))
                        return nullptr;
                    p = end;
                    continue;
                }
                if (std::isdigit(Byte(p + 1)))
                {
                    s = Again(s, p[1]);
                    if (!s)
                        return nullptr;
                    p += 2;
                    continue;
                }
                break;
            default:
                break;
            }
            const char* end = ItemEnd(p);
            // Each item taken counts: a long run of plain characters is
            // matched in this loop without a new attempt.
            Step(end - p);
            const bool here = Takes(s, p, end);
            switch (*end)
            {
            case '?':
                if (here)
                    if (const char* found = Attempt(s + 1, end + 1))
                        return found;
                p = end + 1;
                continue;
            case '*':
                return Longest(s, p, end);
            case '+':
                return here ? Longest(s + 1, p, end) : nullptr;
            case '-':
                return Shortest(s, p, end);
            default:
                if (!here)
                    return nullptr;
                ++s;
                p = end;
                continue;
            }
        }
    }

    // As many of the item as the subject holds, then fewer until the rest
    // of the pattern matches.
    const char* Longest(const char* s, const char* p, const char* end)
    {
        ptrdiff_t n = 0;
        while (Takes(s + n, p, end))
        {
            ++n;
            Step(end - p);
        }
        for (; n >= 0; --n)
            if (const char* found = Attempt(s + n, end + 1))
                return found;
        return nullptr;
    }

    // As few of the item as let the rest of the pattern match.
    const char* Shortest(const char* s, const char* p, const char* end)
    {
        for (;;)
        {
            if (const char* found = Attempt(s, end + 1))
                return found;
            if (!Takes(s, p, end))
                return nullptr;
            Step(end - p);
            ++s;
        }
    }

    const char* Open(const char* s, const char* p, ptrdiff_t kind)
    {
        if (m_Count >= LUA_MAXCAPTURES)
            luaL_error(m_L, "too many captures");
        m_Captures[m_Count].start = s;
        m_Captures[m_Count].length = kind;
        ++m_Count;
        const char* found = Attempt(s, p);
        if (!found)
            --m_Count;
        return found;
    }

    // Closes the innermost capture still open.
    const char* Close(const char* s, const char* p)
    {
        int open = m_Count - 1;
        while (open >= 0 && m_Captures[open].length != kOpenCapture)
            --open;
        if (open < 0)
            luaL_error(m_L, "invalid pattern capture");
        m_Captures[open].length = s - m_Captures[open].start;
        const char* found = Attempt(s, p);
        if (!found)
            m_Captures[open].length = kOpenCapture;
        return found;
    }

    // `%<digit>`: what the closed capture matched, once more.
    const char* Again(const char* s, char digit)
    {
        const int i = digit - '1';
        if (i < 0 || i >= m_Count || m_Captures[i].length == kOpenCapture)
            luaL_error(m_L, "invalid capture index");
        const ptrdiff_t length = m_Captures[i].length;
        // A position matches nothing again.
        if (length < 0 || m_End - s < length ||
            std::memcmp(m_Captures[i].start, s, static_cast<size_t>(length)) != 0)
            return nullptr;
        return s + length;
    }

    // `%bxy` from s: past the y that balances the x at s, or null.
    const char* Balanced(const char* s, const char* p)
    {
        if (p[0] == '\0' || p[1] == '\0')
            luaL_error(m_L, "unbalanced pattern");
        if (s >= m_End || *s != p[0])
            return nullptr;
        int open = 1;
        while (++s < m_End)
        {
            Step();
            if (*s == p[1])
            {
                if (--open == 0)
                    return s + 1;
            }
            else if (*s == p[0])
                ++open;
        }
        return nullptr;
    }

    lua_State* m_L;
    const char* m_Begin;
    const char* m_End;
    size_t m_Steps = 0;
    int m_Depth = 0;
    int m_Count = 0;
    CCapture m_Captures[LUA_MAXCAPTURES];
};

// A position from the start (1 the first character) or, negative, from the
// end; 0 for one before the start.
ptrdiff_t FromStart(lua_Integer position, size_t size)
{
    if (position < 0)
        position += static_cast<lua_Integer>(size) + 1;
    return position >= 0 ? static_cast<ptrdiff_t>(position) : 0;
}

bool HasSpecials(const char* pattern)
{
    return std::strpbrk(pattern, "^$*+?.([%-") != nullptr;
}

// The first place from `init` where the subject holds the pattern as it
// stands, or -1. The places are searched a run at a time, each run costing
// about kPlainBytesPerBudgetCheck compared bytes at most, with a look at the
// budget between runs.
ptrdiff_t PlainFind(lua_State* L, const char* s, size_t size, ptrdiff_t init, const char* p,
                    size_t patternSize)
{
    const std::string_view pattern(p, patternSize);
    const size_t run = std::max<size_t>(1, kPlainBytesPerBudgetCheck / std::max<size_t>(1, patternSize));
    for (size_t from = static_cast<size_t>(init); from + patternSize <= size; from += run)
    {
        // The places from `from` to `from + run - 1`, each with the
        // pattern's length after it.
        const size_t length = std::min(size - from, run - 1 + patternSize);
        const size_t at = std::string_view(s + from, length).find(pattern);
        if (at != std::string_view::npos)
            return static_cast<ptrdiff_t>(from + at);
        Lua40CheckBudget(L);
    }
    return -1;
}

// find(s, pattern [, init [, plain]]) and match(s, pattern [, init]).
int Search(lua_State* L, bool find)
{
    size_t size = 0;
    size_t patternSize = 0;
    const char* s = luaL_checklstring(L, 1, &size);
    const char* p = luaL_checklstring(L, 2, &patternSize);
    ptrdiff_t init = FromStart(luaL_optinteger(L, 3, 1), size) - 1;
    if (init < 0)
        init = 0;
    else if (static_cast<size_t>(init) > size)
        init = static_cast<ptrdiff_t>(size);
    if (find && (lua_toboolean(L, 4) || !HasSpecials(p)))
    {
        const ptrdiff_t at = PlainFind(L, s, size, init, p, patternSize);
        if (at >= 0)
        {
            lua_pushinteger(L, static_cast<lua_Integer>(at + 1));
            lua_pushinteger(L, static_cast<lua_Integer>(at + static_cast<ptrdiff_t>(patternSize)));
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }
    const bool anchored = *p == '^';
    if (anchored)
        ++p;
    CMatcher matcher(L, s, size);
    for (ptrdiff_t from = init; from <= static_cast<ptrdiff_t>(size); ++from)
    {
        if (const char* e = matcher.Match(s + from, p))
        {
            if (!find)
                return matcher.PushCaptures(s + from, e);
            lua_pushinteger(L, static_cast<lua_Integer>(from + 1));
            lua_pushinteger(L, static_cast<lua_Integer>(e - s));
            return matcher.PushCaptures(nullptr, nullptr) + 2;
        }
        if (anchored)
            break;
    }
    lua_pushnil(L);
    return 1;
}

int Find(lua_State* L)
{
    return Search(L, true);
}

int MatchText(lua_State* L)
{
    return Search(L, false);
}

// gmatch's iterator; upvalues: the subject, the pattern, the position of
// the next search (from 0).
int NextMatch(lua_State* L)
{
    size_t size = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &size);
    const char* p = lua_tostring(L, lua_upvalueindex(2));
    CMatcher matcher(L, s, size);
    for (lua_Integer from = lua_tointeger(L, lua_upvalueindex(3)); from <= static_cast<lua_Integer>(size);
         ++from)
    {
        if (const char* e = matcher.Match(s + from, p))
        {
            // After an empty match the next search starts one further.
            lua_Integer next = e - s;
            if (e == s + from)
                ++next;
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            return matcher.PushCaptures(s + from, e);
        }
    }
    return 0;
}

// gmatch(s, pattern) (and 5.1's old name gfind): an iterator over the
// matches. `^` is not an anchor here.
int Gmatch(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, NextMatch, 3);
    return 1;
}

// gsub's buffer, which keeps the result within the state's memory cap as
// it grows (a replacement made at every match may grow it past the cap long
// before the end).
class CResult
{
public:
    explicit CResult(lua_State* L) : m_L(L), m_Limit(Lua40TextLimit(L)) { luaL_buffinit(L, &m_Buffer); }
    void Add(const char* text, size_t size)
    {
        Grow(size);
        luaL_addlstring(&m_Buffer, text, size);
    }
    void Add(char c)
    {
        Grow(1);
        luaL_addchar(&m_Buffer, c);
    }
    // The value on top of the stack (a text or a number).
    void AddValue()
    {
        size_t size = 0;
        lua_tolstring(m_L, -1, &size);
        Grow(size);
        luaL_addvalue(&m_Buffer);
    }
    void Push() { luaL_pushresult(&m_Buffer); }

private:
    void Grow(size_t size)
    {
        m_Size += static_cast<double>(size);
        if (m_Size > m_Limit)
            Lua40TextTooLong(m_L, "gsub", m_Size);
    }

    lua_State* m_L;
    double m_Limit;
    luaL_Buffer m_Buffer;
    double m_Size = 0;
};

// The replacement text (argument 3) of the match from s to e: `%0` the
// match, `%1` to `%9` its captures, `%` before anything else that
// character (a `%` at the end gives a zero byte).
void AddReplacementText(lua_State* L, CMatcher& matcher, CResult& result, const char* s, const char* e)
{
    size_t size = 0;
    const char* text = lua_tolstring(L, 3, &size);
    for (size_t i = 0; i < size; ++i)
    {
        if (text[i] != '%')
        {
            result.Add(text[i]);
            continue;
        }
        ++i;
        const char c = text[i]; // the text's closing zero after a last `%`
        if (!std::isdigit(static_cast<unsigned char>(c)))
            result.Add(c);
        else if (c == '0')
            result.Add(s, static_cast<size_t>(e - s));
        else
        {
            matcher.PushCapture(c - '1', s, e);
            result.AddValue();
        }
    }
}

// The replacement of the match from s to e: argument 3's text, its answer
// for the captures (a function) or for the first capture (a table); false or
// nil keeps the match.
void AddReplacement(lua_State* L, CMatcher& matcher, CResult& result, const char* s, const char* e)
{
    switch (lua_type(L, 3))
    {
    case LUA_TFUNCTION:
    {
        lua_pushvalue(L, 3);
        const int n = matcher.PushCaptures(s, e);
        lua_call(L, n, 1);
        break;
    }
    case LUA_TTABLE:
        matcher.PushCapture(0, s, e);
        lua_gettable(L, 3);
        break;
    default:
        AddReplacementText(L, matcher, result, s, e);
        return;
    }
    if (!lua_toboolean(L, -1))
    {
        lua_pop(L, 1);
        lua_pushlstring(L, s, static_cast<size_t>(e - s));
    }
    else if (!lua_isstring(L, -1))
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    result.AddValue();
}

// gsub(s, pattern, replacement [, n]): the text with its first n matches
// (all by default) replaced, and the number replaced.
int Gsub(lua_State* L)
{
    size_t size = 0;
    const char* s = luaL_checklstring(L, 1, &size);
    const char* p = luaL_checkstring(L, 2);
    const int kind = lua_type(L, 3);
    const int most = static_cast<int>(luaL_optinteger(L, 4, static_cast<lua_Integer>(size) + 1));
    const bool anchored = *p == '^';
    if (anchored)
        ++p;
    luaL_argcheck(L,
                  kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE,
                  3, "string/function/table expected");
    CResult result(L);
    CMatcher matcher(L, s, size);
    const char* at = s;
    const char* const end = s + size;
    int replaced = 0;
    while (replaced < most)
    {
        const char* e = matcher.Match(at, p);
        if (e)
        {
            ++replaced;
            AddReplacement(L, matcher, result, at, e);
        }
        if (e && e > at)
            at = e;
        else if (at < end)
            result.Add(*at++);
        else
            break;
        if (anchored)
            break;
    }
    result.Add(at, static_cast<size_t>(end - at));
    result.Push();
    lua_pushinteger(L, replaced);
    return 2;
}
} // namespace

void Lua40OpenPatternFunctions(lua_State* L)
{
    static const luaL_Reg functions[] = {
        {"find", Find},
        {"match", MatchText},
        {"gmatch", Gmatch},
        {"gsub", Gsub},
    };
    lua_getglobal(L, LUA_STRLIBNAME);
    for (const luaL_Reg& f : functions)
    {
        lua_pushcfunction(L, f.func);
        lua_setfield(L, -2, f.name);
    }
    // 5.1 keeps gmatch's old name too.
    lua_getfield(L, -1, "gfind");
    const bool gfind = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (gfind)
    {
        lua_getfield(L, -1, "gmatch");
        lua_setfield(L, -2, "gfind");
    }
    lua_pop(L, 1);
}

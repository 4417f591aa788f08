// The load-time rewrite of Lua 4.0 text into Lua 5.1 text.
//
// It reads the text with 4.0's lexical rules and changes only what 5.1
// would refuse or read otherwise; every line stays where it was, so that the
// line numbers of errors are those of the script file:
// - `%name` (the value `name` had when the function was made) becomes a
//   parameter of a wrapper made around the innermost function, which is
//   called with `name` where the function is made:
//       function f(s) %print(s) end
//   becomes, on the same lines,
//       f = (function(__upv_print) return function(s) __upv_print(s) end end)(print)
//   A `%` followed by no name is kept doubled, so that it stays an error (4.0
//   has no modulo operator).
// - `for k, v in EXPLIST do` becomes `for k, v in __lua40_iter(EXPLIST) do`:
//   a table is walked with next, anything else (an iterator) is passed on.
// - `[[ ]]` strings nest in 4.0; they become level strings ([==[ ]==]) whose
//   level does not occur inside.
// - `--` always comments to the end of the line; `--[[` gets a blank so that
//   5.1 does not read a block comment.
// - A first line starting with `#` becomes a comment.
#include "script/Lua40.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
enum class EToken
{
    End,
    Name,
    Number,
    String,
    LongString,
    Percent,
    Symbol,
};

struct Token
{
    EToken kind = EToken::End;
    size_t begin = 0; // source offsets
    size_t end = 0;
};

bool IsNameStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Tokens read between two looks at the call budget.
constexpr unsigned kTokensPerBudgetCheck = 4096;

// The rewrite works in one pass, in time and memory linear in the text: the
// open blocks take a byte each, an open function's name and upvalues sit at
// the ends of shared stacks, and the wrapper heads of the functions that
// have upvalues are put in place once the text is written (each replaces
// the function's `function name(` with `name = (function(...) return
// function(`; no head falls inside another's place).
class CRewriter
{
public:
    CRewriter(const char* text, size_t size, lua_State* budgetOf) : m_Text(text), m_Size(size), m_BudgetOf(budgetOf)
    {
    }

    std::string Run()
    {
        m_Out.reserve(m_Size + m_Size / 8);
        if (m_Size > 0 && m_Text[0] == '#')
        {
            m_Out += "--";
            m_Pos = 1;
        }
        Token t = Next();
        unsigned tokens = 0;
        while (t.kind != EToken::End)
        {
            if (m_BudgetOf && ++tokens == kTokensPerBudgetCheck)
            {
                tokens = 0;
                Lua40CheckBudget(m_BudgetOf);
            }
            t = Handle(t);
        }
        return PlaceHeads();
    }

private:
    enum : unsigned char
    {
        kPlainBlock,
        kFunctionBlock,
    };
    struct Function
    {
        size_t outStart = 0;      // where `function` was written
        size_t outParamStart = 0; // just after its `(` (0: not a function 4.0 reads)
        size_t nameStart = 0;     // its name in m_Names: the statement form's, ':' read as '.'
        size_t upvaluesStart = 0; // its upvalues in m_Upvalues, in the order first met
        bool method = false;
        bool paramsEmpty = false;
    };
    // An upvalue of the open function at an index of m_Functions.
    struct Known
    {
        size_t function;
        std::string_view name;
        bool operator==(const Known&) const = default;
    };
    struct KnownHash
    {
        size_t operator()(const Known& k) const
        {
            return std::hash<std::string_view>()(k.name) ^ (k.function * 0x9E3779B97F4A7C15ull);
        }
    };
    struct Head
    {
        size_t start = 0; // the written text it replaces
        size_t end = 0;
        std::string text;
    };
    struct ForIn
    {
        size_t blockDepth = 0;
        int bracketDepth = 0;
    };

    char At(size_t i) const { return i < m_Size ? m_Text[i] : '\0'; }

    // Copies blanks and comments up to the next token into the output and
    // reads that token.
    Token Next()
    {
        for (;;)
        {
            const char c = At(m_Pos);
            if (m_Pos >= m_Size)
                return Token{EToken::End, m_Size, m_Size};
            if (c == '-' && At(m_Pos + 1) == '-')
            {
                m_Out += "--";
                m_Pos += 2;
                if (At(m_Pos) == '[')
                {
                    size_t j = m_Pos + 1;
                    while (At(j) == '=')
                        ++j;
                    if (At(j) == '[')
                        m_Out += ' ';
                }
                while (m_Pos < m_Size && m_Text[m_Pos] != '\n')
                    m_Out += m_Text[m_Pos++];
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(c)))
            {
                m_Out += c;
                ++m_Pos;
                continue;
            }
            break;
        }
        Token t;
        t.begin = m_Pos;
        const char c = m_Text[m_Pos];
        if (IsNameStart(c))
        {
            while (IsNameChar(At(m_Pos)))
                ++m_Pos;
            t.kind = EToken::Name;
        }
        else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && std::isdigit(static_cast<unsigned char>(At(m_Pos + 1)))))
        {
            while (IsNameChar(At(m_Pos)) || At(m_Pos) == '.' ||
                   ((At(m_Pos) == '+' || At(m_Pos) == '-') && (At(m_Pos - 1) == 'e' || At(m_Pos - 1) == 'E')))
                ++m_Pos;
            t.kind = EToken::Number;
        }
        else if (c == '"' || c == '\'')
        {
            ++m_Pos;
            while (m_Pos < m_Size && m_Text[m_Pos] != c && m_Text[m_Pos] != '\n')
            {
                if (m_Text[m_Pos] == '\\' && m_Pos + 1 < m_Size)
                    ++m_Pos;
                ++m_Pos;
            }
            if (At(m_Pos) == c)
                ++m_Pos;
            t.kind = EToken::String;
        }
        else if (c == '[' && At(m_Pos + 1) == '[')
        {
            // 4.0 counts nested [[ ]] pairs.
            int level = 1;
            m_Pos += 2;
            while (m_Pos < m_Size && level > 0)
            {
                if (m_Text[m_Pos] == '[' && At(m_Pos + 1) == '[')
                {
                    ++level;
                    m_Pos += 2;
                }
                else if (m_Text[m_Pos] == ']' && At(m_Pos + 1) == ']')
                {
                    --level;
                    m_Pos += 2;
                }
                else
                    ++m_Pos;
            }
            t.kind = level == 0 ? EToken::LongString : EToken::Symbol;
            if (level != 0)
                m_Pos = t.begin + 1; // unfinished: left for 5.1 to refuse
        }
        else if (c == '%')
        {
            ++m_Pos;
            t.kind = EToken::Percent;
        }
        else
        {
            ++m_Pos;
            if ((c == '.' && At(m_Pos) == '.'))
            {
                ++m_Pos;
                if (At(m_Pos) == '.')
                    ++m_Pos;
            }
            else if ((c == '=' || c == '~' || c == '<' || c == '>') && At(m_Pos) == '=')
                ++m_Pos;
            t.kind = EToken::Symbol;
        }
        t.end = m_Pos;
        return t;
    }

    bool Is(const Token& t, const char* text) const
    {
        const size_t n = std::char_traits<char>::length(text);
        return t.end - t.begin == n && std::char_traits<char>::compare(m_Text + t.begin, text, n) == 0;
    }
    void Emit(const Token& t) { m_Out.append(m_Text + t.begin, t.end - t.begin); }

    void EmitLongString(const Token& t)
    {
        const std::string content(m_Text + t.begin + 2, t.end - t.begin - 4);
        std::string level = "=";
        while (content.find("]" + level + "]") != std::string::npos)
            level += '=';
        m_Out += "[" + level + "[";
        m_Out += content;
        m_Out += "]" + level + "]";
    }

    // Handles one token and returns the next one.
    Token Handle(const Token& t)
    {
        switch (t.kind)
        {
        case EToken::LongString:
            EmitLongString(t);
            return Next();
        case EToken::Percent:
            return HandleUpvalue();
        case EToken::Name:
            return HandleName(t);
        case EToken::Symbol:
            if (Is(t, "(") || Is(t, "[") || Is(t, "{"))
                ++m_Brackets;
            else if (Is(t, ")") || Is(t, "]") || Is(t, "}"))
                --m_Brackets;
            else if (Is(t, "=") && m_ForPending)
                m_ForPending = false; // a numeric for
            Emit(t);
            return Next();
        default:
            Emit(t);
            return Next();
        }
    }

    Token HandleUpvalue()
    {
        // Blanks between the mark and the name are allowed; they are kept
        // after the name so that the line stays whole.
        size_t j = m_Pos;
        while (At(j) == ' ' || At(j) == '\t')
            ++j;
        if (!IsNameStart(At(j)))
        {
            m_Out += "%%";
            return Next();
        }
        const size_t blanks = j - m_Pos;
        size_t k = j;
        while (IsNameChar(At(k)))
            ++k;
        const std::string_view name(m_Text + j, k - j);
        m_Pos = k;
        if (m_Functions.empty())
            m_Out += name; // no enclosing function: the plain name
        else
        {
            if (m_Known.insert(Known{m_Functions.size() - 1, name}).second)
                m_Upvalues.push_back(name);
            m_Out += "__upv_";
            m_Out += name;
        }
        m_Out.append(blanks, ' ');
        return Next();
    }

    Token HandleName(const Token& t)
    {
        if (Is(t, "function"))
            return HandleFunction(t);
        if (Is(t, "end"))
        {
            Emit(t);
            CloseBlock();
            return Next();
        }
        if (Is(t, "until"))
        {
            Emit(t);
            // A function that `until` closes gets no wrapper.
            if (!m_Blocks.empty() && m_Blocks.back() == kFunctionBlock)
                PopFunction();
            if (!m_Blocks.empty())
                m_Blocks.pop_back();
            return Next();
        }
        if (Is(t, "if") || Is(t, "repeat"))
            m_Blocks.push_back(kPlainBlock);
        else if (Is(t, "do"))
        {
            if (!m_ForIns.empty() && m_ForIns.back().blockDepth == m_Blocks.size() &&
                m_ForIns.back().bracketDepth == m_Brackets)
            {
                m_Out += ")";
                m_ForIns.pop_back();
            }
            m_Blocks.push_back(kPlainBlock);
        }
        else if (Is(t, "for"))
            m_ForPending = true;
        else if (Is(t, "in") && m_ForPending)
        {
            m_ForPending = false;
            Emit(t);
            m_Out += " __lua40_iter(";
            m_ForIns.push_back(ForIn{m_Blocks.size(), m_Brackets});
            return Next();
        }
        Emit(t);
        return Next();
    }

    Token HandleFunction(const Token& t)
    {
        Function function;
        function.outStart = m_Out.size();
        function.nameStart = m_Names.size();
        function.upvaluesStart = m_Upvalues.size();
        Emit(t);
        Token n = Next();
        // The statement form: Name {'.' Name} [':' Name].
        while (n.kind == EToken::Name || Is(n, ".") || Is(n, ":"))
        {
            if (Is(n, ":"))
            {
                function.method = true;
                m_Names += '.';
            }
            else
                m_Names.append(m_Text + n.begin, n.end - n.begin);
            Emit(n);
            n = Next();
        }
        m_Blocks.push_back(kFunctionBlock);
        if (!Is(n, "("))
        {
            // Not a function 4.0 can read: left for 5.1 to refuse.
            m_Functions.push_back(function);
            return n;
        }
        Emit(n);
        ++m_Brackets;
        function.outParamStart = m_Out.size();
        Token p = Next();
        function.paramsEmpty = Is(p, ")");
        m_Functions.push_back(function);
        return p;
    }

    // Drops the innermost open function with its name and upvalues.
    void PopFunction()
    {
        const Function& function = m_Functions.back();
        for (size_t i = function.upvaluesStart; i < m_Upvalues.size(); ++i)
            m_Known.erase(Known{m_Functions.size() - 1, m_Upvalues[i]});
        m_Upvalues.resize(function.upvaluesStart);
        m_Names.resize(function.nameStart);
        m_Functions.pop_back();
    }

    void CloseBlock()
    {
        if (m_Blocks.empty())
            return;
        const unsigned char kind = m_Blocks.back();
        m_Blocks.pop_back();
        if (kind != kFunctionBlock)
            return;
        const Function& function = m_Functions.back();
        if (function.upvaluesStart == m_Upvalues.size() || function.outParamStart == 0)
        {
            PopFunction();
            return;
        }
        std::string head;
        if (function.nameStart < m_Names.size())
        {
            head.append(m_Names, function.nameStart);
            head += " = ";
        }
        head += "(function(";
        for (size_t i = function.upvaluesStart; i < m_Upvalues.size(); ++i)
        {
            head += i == function.upvaluesStart ? "__upv_" : ", __upv_";
            head += m_Upvalues[i];
        }
        head += ") return function(";
        if (function.method)
            head += function.paramsEmpty ? "self" : "self, ";
        // The line breaks of the replaced head stay, so no line moves.
        for (size_t i = function.outStart; i < function.outParamStart; ++i)
            if (m_Out[i] == '\n')
                head += '\n';
        m_Heads.push_back(Head{function.outStart, function.outParamStart, std::move(head)});
        m_Out += " end)(";
        for (size_t i = function.upvaluesStart; i < m_Upvalues.size(); ++i)
        {
            if (i > function.upvaluesStart)
                m_Out += ", ";
            m_Out += m_Upvalues[i];
        }
        m_Out += ")";
        PopFunction();
    }

    // The written text with each head in its place.
    std::string PlaceHeads()
    {
        if (m_Heads.empty())
            return std::move(m_Out);
        std::sort(m_Heads.begin(), m_Heads.end(), [](const Head& a, const Head& b) { return a.start < b.start; });
        size_t size = m_Out.size();
        for (const Head& head : m_Heads)
            size += head.text.size() - (head.end - head.start);
        std::string out;
        out.reserve(size);
        size_t done = 0;
        for (const Head& head : m_Heads)
        {
            out.append(m_Out, done, head.start - done);
            out += head.text;
            done = head.end;
        }
        out.append(m_Out, done, std::string::npos);
        return out;
    }

    const char* m_Text;
    size_t m_Size;
    size_t m_Pos = 0;
    lua_State* m_BudgetOf;
    std::string m_Out;
    std::vector<unsigned char> m_Blocks;
    std::vector<Function> m_Functions; // the open functions, innermost last
    std::string m_Names;
    std::vector<std::string_view> m_Upvalues;
    std::unordered_set<Known, KnownHash> m_Known;
    std::vector<Head> m_Heads;
    std::vector<ForIn> m_ForIns;
    int m_Brackets = 0;
    bool m_ForPending = false;
};
} // namespace

std::string Lua40Rewrite(const char* text, size_t size, lua_State* budgetOf)
{
    if (!text || size == 0)
        return std::string();
    return CRewriter(text, size, budgetOf).Run();
}

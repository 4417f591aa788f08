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

#include <cctype>
#include <string>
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

class CRewriter
{
public:
    CRewriter(const char* text, size_t size) : m_Text(text), m_Size(size) {}

    std::string Run()
    {
        m_Out.reserve(m_Size + m_Size / 8);
        if (m_Size > 0 && m_Text[0] == '#')
        {
            m_Out += "--";
            m_Pos = 1;
        }
        Token t = Next();
        while (t.kind != EToken::End)
            t = Handle(t);
        return std::move(m_Out);
    }

private:
    struct Block
    {
        bool function = false;
        bool repeat = false;
        size_t outStart = 0;      // where `function` was written
        size_t outParamStart = 0; // just after its `(`
        std::string name;         // the statement form's name, ':' read as '.'
        bool method = false;
        bool paramsEmpty = false;
        std::vector<std::string> upvalues;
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
    std::string Text(const Token& t) const { return std::string(m_Text + t.begin, t.end - t.begin); }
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
        const std::string name(m_Text + j, k - j);
        m_Pos = k;
        Block* function = InnermostFunction();
        if (!function)
            m_Out += name; // no enclosing function: the plain name
        else
        {
            bool known = false;
            for (const std::string& u : function->upvalues)
                known = known || u == name;
            if (!known)
                function->upvalues.push_back(name);
            m_Out += "__upv_" + name;
        }
        m_Out.append(blanks, ' ');
        return Next();
    }

    Block* InnermostFunction()
    {
        for (auto it = m_Blocks.rbegin(); it != m_Blocks.rend(); ++it)
            if (it->function)
                return &*it;
        return nullptr;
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
            if (!m_Blocks.empty())
                m_Blocks.pop_back();
            return Next();
        }
        if (Is(t, "if") || Is(t, "repeat"))
        {
            m_Blocks.push_back(Block{});
            m_Blocks.back().repeat = Is(t, "repeat");
        }
        else if (Is(t, "do"))
        {
            if (!m_ForIns.empty() && m_ForIns.back().blockDepth == m_Blocks.size() &&
                m_ForIns.back().bracketDepth == m_Brackets)
            {
                m_Out += ")";
                m_ForIns.pop_back();
            }
            m_Blocks.push_back(Block{});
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
        Block block;
        block.function = true;
        block.outStart = m_Out.size();
        Emit(t);
        Token n = Next();
        // The statement form: Name {'.' Name} [':' Name].
        while (n.kind == EToken::Name || Is(n, ".") || Is(n, ":"))
        {
            if (Is(n, ":"))
            {
                block.method = true;
                block.name += '.';
            }
            else
                block.name += Text(n);
            Emit(n);
            n = Next();
        }
        if (!Is(n, "("))
        {
            // Not a function 4.0 can read: left for 5.1 to refuse.
            m_Blocks.push_back(std::move(block));
            return n;
        }
        Emit(n);
        ++m_Brackets;
        block.outParamStart = m_Out.size();
        Token p = Next();
        block.paramsEmpty = Is(p, ")");
        m_Blocks.push_back(std::move(block));
        return p;
    }

    void CloseBlock()
    {
        if (m_Blocks.empty())
            return;
        Block block = std::move(m_Blocks.back());
        m_Blocks.pop_back();
        if (!block.function || block.upvalues.empty() || block.outParamStart == 0)
            return;
        std::string parameters;
        for (const std::string& u : block.upvalues)
            parameters += (parameters.empty() ? "" : ", ") + ("__upv_" + u);
        std::string arguments;
        for (const std::string& u : block.upvalues)
            arguments += (arguments.empty() ? "" : ", ") + u;

        std::string head;
        if (!block.name.empty())
            head = block.name + " = ";
        head += "(function(" + parameters + ") return function(";
        if (block.method)
            head += block.paramsEmpty ? "self" : "self, ";
        // The line breaks of the replaced head stay, so no line moves.
        for (size_t i = block.outStart; i < block.outParamStart; ++i)
            if (m_Out[i] == '\n')
                head += '\n';
        m_Out.replace(block.outStart, block.outParamStart - block.outStart, head);
        m_Out += " end)(" + arguments + ")";
    }

    const char* m_Text;
    size_t m_Size;
    size_t m_Pos = 0;
    std::string m_Out;
    std::vector<Block> m_Blocks;
    std::vector<ForIn> m_ForIns;
    int m_Brackets = 0;
    bool m_ForPending = false;
};
} // namespace

std::string Lua40Rewrite(const char* text, size_t size)
{
    if (!text || size == 0)
        return std::string();
    return CRewriter(text, size).Run();
}

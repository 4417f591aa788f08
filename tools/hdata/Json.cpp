#include "hdata/Json.h"

#include "hdata/ByteOrderMark.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

JsonValue JsonValue::String(const std::string& s)
{
    JsonValue v;
    v.type = Type::String;
    v.text = s;
    return v;
}
// `text` is what WriteJson prints, so a number read as 1.50 is written as 1.50 again. The two must
// be given to agree; nothing here compares them.
JsonValue JsonValue::Number(double value, const std::string& text)
{
    JsonValue v;
    v.type = Type::Number;
    v.number = value;
    v.text = text;
    return v;
}
// The text stays exact where the double cannot: 9007199254740993 keeps its digits, while `number`
// holds 9007199254740992.
JsonValue JsonValue::Integer(i64 value)
{
    return Number(static_cast<double>(value), std::to_string(value));
}
JsonValue JsonValue::Float(float value)
{
    // The shortest text that reads back as the same float.
    char buffer[32];
    // to_chars writes no closing zero, so the string is cut at result.ptr. For 0.1f the text is
    // "0.1", though the float widened to double is 0.10000000149...
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Number(value, std::string(buffer, result.ptr));
}
JsonValue JsonValue::Bool(bool value)
{
    JsonValue v;
    v.type = Type::Bool;
    v.boolean = value;
    return v;
}
JsonValue JsonValue::Array()
{
    JsonValue v;
    v.type = Type::Array;
    return v;
}
JsonValue JsonValue::Object()
{
    JsonValue v;
    v.type = Type::Object;
    return v;
}
// Appends without looking for the same key. `keys` and `values` run in parallel, so whatever adds
// to one must add to the other. Returns the object so that calls can be chained.
JsonValue& JsonValue::Add(const std::string& key, JsonValue value)
{
    keys.push_back(key);
    values.push_back(std::move(value));
    return *this;
}
// Searches from the front, which is why the first value of a repeated key is the one found. The
// pointer leads into this object and lasts no longer than it.
const JsonValue* JsonValue::Find(const std::string& key) const
{
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key)
            return &values[i];
    return nullptr;
}

// ---------------------------------------------------------------- parsing

namespace
{
// Serves one text: m_Error is not cleared between calls to Parse. It keeps references to the text
// and the rules, which must outlive it.
class Parser
{
public:
    Parser(const std::string& text, const JsonRules& rules) : m_Text(text), m_Rules(rules) {}

    bool Parse(JsonValue& out, std::string& error)
    {
        // Starts past a byte order mark, which would otherwise be taken for the start of a value.
        m_At = ByteOrderMarkLength(m_Text);
        bool read = Value(out, 0);
        if (read)
        {
            // Blanks may follow the value, but nothing else: "1 2" fails here and not in
            // NumberValue.
            Blank();
            if (m_At != m_Text.size())
                read = Fail(m_Text[m_At] == '\0' ? "a zero byte after the value" : "text after the value");
        }
        // `error` is left alone on success. After a failure `out` may hold the part read so far
        // and is not to be used.
        if (!read)
            error = "line " + std::to_string(Line()) + ": " + m_Error;
        return read;
    }

private:
    // Returns false so that a reader can end with `return Fail(...)`. The first message stays,
    // being the nearest to the cause.
    bool Fail(const char* what)
    {
        if (m_Error.empty())
            m_Error = what;
        return false;
    }
    // Counted from the start of the text, which is affordable because it happens once, on failure.
    // "\r\n" counts as one line by its '\n'.
    int Line() const
    {
        int line = 1;
        for (std::size_t i = 0; i < m_At && i < m_Text.size(); ++i)
            line += m_Text[i] == '\n';
        return line;
    }
    // The four blanks of JSON; a zero byte is none of them, nor part of a
    // number.
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool IsNumberCharacter(char c)
    {
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    }
    void Blank()
    {
        while (m_At < m_Text.size() && IsBlank(m_Text[m_At]))
            ++m_At;
    }
    // compare stops at the end of the text, so a cut-off "tru" simply differs. Letters after the
    // word are not looked at: in "[truex]" the array finds 'x' where it wants ',' or ']'.
    bool Literal(const char* word)
    {
        const std::size_t n = std::strlen(word);
        if (m_Text.compare(m_At, n, word) != 0)
            return Fail("unknown word");
        m_At += n;
        return true;
    }
    bool Value(JsonValue& out, int depth)
    {
        // Keeps the recursion, and so the call stack, bounded. The outermost value has depth 0 and
        // plain values count as well: with a maxDepth of 2, [[[]]] is read but [[[1]]] is refused,
        // its 1 being at depth 3.
        if (depth > m_Rules.maxDepth)
            return Fail("nested too deeply");
        Blank();
        if (m_At >= m_Text.size())
            return Fail("a value is missing");
        const char c = m_Text[m_At];
        if (c == '\0')
            return Fail("a zero byte where a value should be");
        if (c == '{')
            return Object(out, depth);
        if (c == '[')
            return Array(out, depth);
        if (c == '"')
        {
            out.type = JsonValue::Type::String;
            return String(out.text);
        }
        if (c == 't' || c == 'f')
        {
            out = JsonValue::Bool(c == 't');
            return Literal(c == 't' ? "true" : "false");
        }
        if (c == 'n')
        {
            out = JsonValue();
            return Literal("null");
        }
        // Whatever no other kind claimed ends here, so a stray character is reported by
        // NumberValue as "a value expected".
        return NumberValue(out);
    }
    bool NumberValue(JsonValue& out)
    {
        const std::size_t start = m_At;
        while (m_At < m_Text.size() && IsNumberCharacter(m_Text[m_At]))
            ++m_At;
        const std::string text = m_Text.substr(start, m_At - start);
        if (text.empty())
            return Fail("a value expected (a number, a string, an array, an object, true, false or null)");
        double value = 0.0;
        // from_chars does not depend on the locale, so '.' is the decimal point everywhere. The
        // run must be used up whole: "1-2" is gathered as one piece, from_chars stops after the 1,
        // and it is refused. 1e999 is refused as out of range.
        auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size() ||
            !std::isfinite(value))
            return Fail("not a number");
        out = JsonValue::Number(value, text);
        return true;
    }
    // Expects m_At just past the 'u'. The length is tested once for all four digits, so the loop
    // needs no test. "00e9" gives 14 * 16 + 9 = 233.
    bool Hex4(u32& code)
    {
        if (m_At + 4 > m_Text.size())
            return Fail("a short \\u escape");
        code = 0;
        for (int i = 0; i < 4; ++i)
        {
            const char h = m_Text[m_At++];
            const int digit = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return Fail("a bad \\u escape");
            code = code * 16 + static_cast<u32>(digit);
        }
        return true;
    }
    // The character of a \u escape as UTF-8; one from \ud800 to \udbff
    // takes the \udc00 to \udfff escape after it with it.
    bool Utf8Escape(u32 code, std::string& out)
    {
        // Without the six characters of a second escape there is no pair to read, and `code` goes
        // on alone.
        if (code >= 0xD800 && code < 0xDC00 && m_At + 6 <= m_Text.size() && m_Text[m_At] == '\\' &&
            m_Text[m_At + 1] == 'u')
        {
            m_At += 2;
            u32 low = 0;
            if (!Hex4(low))
                return false;
            if (low < 0xDC00 || low >= 0xE000)
                return Fail("a bad \\u escape pair");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code < 0x80)
            out += static_cast<char>(code);
        else if (code < 0x800)
        {
            // 0xE9 becomes C3 A9: the upper bits, 3, go into the first byte and the lower six,
            // 0x29, into the second.
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        return true;
    }
    // Expects m_At on the opening quote and leaves it past the closing one. It serves both values
    // and keys.
    bool String(std::string& out)
    {
        out.clear();
        ++m_At; // the opening quote
        while (m_At < m_Text.size())
        {
            const char c = m_Text[m_At++];
            if (c == '"')
                return true;
            // The cast matters where char is signed: a byte of 0x80 or more would be negative and
            // be refused as a control character. Such bytes are copied as they are.
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail("a control character in a string");
            if (c != '\\')
            {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop for "an unterminated string"
            // below.
            if (m_At >= m_Text.size())
                break;
            const char e = m_Text[m_At++];
            switch (e)
            {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u':
            {
                u32 code = 0;
                if (!Hex4(code))
                    return false;
                if (m_Rules.utf8Escapes)
                {
                    if (!Utf8Escape(code, out))
                        return false;
                    break;
                }
                // Level names are bytes: \u00XX gives the byte XX.
                if (code > 0xFF)
                    return Fail("a \\u escape above \\u00ff (names are bytes)");
                out += static_cast<char>(code);
                break;
            }
            default:
                return Fail("a bad escape");
            }
        }
        return Fail("an unterminated string");
    }
    bool Array(JsonValue& out, int depth)
    {
        out = JsonValue::Array();
        ++m_At;
        for (;;)
        {
            Blank();
            if (m_At >= m_Text.size())
                return Fail("the text ends inside an array");
            // ']' is taken here just while the array is empty. In "[1,]" the items are not empty,
            // so the bracket goes to Value and is refused; that is how a trailing comma is caught.
            if (m_Text[m_At] == ']' && out.items.empty())
            {
                ++m_At;
                return true;
            }
            JsonValue item;
            if (!Value(item, depth + 1))
                return false;
            out.items.push_back(std::move(item));
            Blank();
            if (m_At < m_Text.size() && m_Text[m_At] == ',')
            {
                ++m_At;
                continue;
            }
            if (m_At < m_Text.size() && m_Text[m_At] == ']')
            {
                ++m_At;
                return true;
            }
            return Fail(m_At >= m_Text.size() ? "the text ends inside an array" : "',' or ']' expected");
        }
    }
    bool Object(JsonValue& out, int depth)
    {
        out = JsonValue::Object();
        ++m_At;
        Blank();
        // Tested once, before the loop: after a comma a key must follow, so {"a":1,} fails with "a
        // key expected".
        if (m_At < m_Text.size() && m_Text[m_At] == '}')
        {
            ++m_At;
            return true;
        }
        for (;;)
        {
            Blank();
            if (m_At >= m_Text.size())
                return Fail("the text ends inside an object");
            if (m_Text[m_At] != '"')
                return Fail("a key expected");
            std::string key;
            if (!String(key))
                return false;
            Blank();
            if (m_At >= m_Text.size())
                return Fail("the text ends inside an object");
            if (m_Text[m_At] != ':')
                return Fail("':' expected");
            ++m_At;
            JsonValue value;
            if (!Value(value, depth + 1))
                return false;
            // Where repeats are allowed, both pairs are stored and Find returns the first.
            // Otherwise each key is searched for among those before it, so the cost grows with the
            // square of the number of keys.
            if (!m_Rules.repeatedKeys && out.Find(key))
                return Fail("a key given twice");
            // Key and value are added together, after both were read, so the two lists stay of
            // equal length.
            out.keys.push_back(std::move(key));
            out.values.push_back(std::move(value));
            Blank();
            if (m_At < m_Text.size() && m_Text[m_At] == ',')
            {
                ++m_At;
                continue;
            }
            if (m_At < m_Text.size() && m_Text[m_At] == '}')
            {
                ++m_At;
                return true;
            }
            return Fail(m_At >= m_Text.size() ? "the text ends inside an object" : "',' or '}' expected");
        }
    }

    const std::string& m_Text;
    const JsonRules& m_Rules;
    std::size_t m_At = 0;
    std::string m_Error;
};

void WriteString(const std::string& s, std::ostream& out)
{
    out << '"';
    for (char c : s)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out << '\\' << c;
        else if (c == '\n')
            out << "\\n";
        else if (c == '\t')
            out << "\\t";
        else if (u < 0x20 || u >= 0x7F)
        {
            // Room for the six characters of an escape and the closing zero.
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
            out << buffer;
        }
        else
            out << c;
    }
    out << '"';
}

// `indent` is the column of the line the value starts on, not of the value: a bracket follows its
// key on the same line, items go two columns further in, and the closing bracket returns to
// `indent`.
void Write(const JsonValue& v, std::ostream& out, int indent)
{
    const std::string pad(static_cast<std::size_t>(indent + 2), ' ');
    switch (v.type)
    {
    case JsonValue::Type::Null:
        out << "null";
        break;
    case JsonValue::Type::Bool:
        out << (v.boolean ? "true" : "false");
        break;
    case JsonValue::Type::Number:
        out << v.text;
        break;
    case JsonValue::Type::String:
        WriteString(v.text, out);
        break;
    case JsonValue::Type::Array:
        // Empty arrays, and objects below, stay on one line.
        if (v.items.empty())
        {
            out << "[]";
            break;
        }
        out << "[\n";
        for (std::size_t i = 0; i < v.items.size(); ++i)
        {
            out << pad;
            Write(v.items[i], out, indent + 2);
            // The comma goes between items and not after the last, as the parser refuses a
            // trailing one.
            out << (i + 1 < v.items.size() ? ",\n" : "\n");
        }
        out << std::string(static_cast<std::size_t>(indent), ' ') << ']';
        break;
    case JsonValue::Type::Object:
        if (v.keys.empty())
        {
            out << "{}";
            break;
        }
        out << "{\n";
        for (std::size_t i = 0; i < v.keys.size(); ++i)
        {
            out << pad;
            WriteString(v.keys[i], out);
            out << ": ";
            Write(v.values[i], out, indent + 2);
            out << (i + 1 < v.keys.size() ? ",\n" : "\n");
        }
        out << std::string(static_cast<std::size_t>(indent), ' ') << '}';
        break;
    }
}
} // namespace

bool ParseJson(const std::string& text, JsonValue& out, std::string& error, const JsonRules& rules)
{
    // A Parser is made for each call, so no position or message is carried over from an earlier
    // text.
    return Parser(text, rules).Parse(out, error);
}

void WriteJson(const JsonValue& value, std::ostream& out)
{
    Write(value, out, 0);
    // Write ends without a line break, since it also writes inner values; the one that ends the
    // text is added here.
    out << '\n';
}

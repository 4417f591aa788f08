/*
 * Checks the text of an OBJ file and gives its first fault with a line number, or an empty string
 * when it finds none. ObjLineFault reads the stream twice: once to count vertices, texture
 * coordinates and normals, then again to judge the statements in file order. CStatements turns raw
 * text into joined statements and Words splits these at blanks. ObjLineFault itself deals with the
 * byte-order mark, comments, indentation and free-form blocks. What remains goes to CChecker,
 * whose running counts decide which backward indexes are valid.
 */
#include "hdata/ObjLines.h"

#include "hdata/ByteOrderMark.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <vector>

namespace
{
// These words serve two tests: the checker accepts them outside a free-form block, and
// ObjLineFault refuses them inside one, where their content would be lost.
constexpr std::string_view kRead[] = {"v", "vt", "vn", "f",  "fo",     "l",     "p",
                                      "o", "g",  "s",  "mg", "usemtl", "mtllib"};
// Accepted without a look at their arguments. An "end" reaches this list only when no free-form
// block is open.
constexpr std::string_view kPassedOver[] = {
    "vp",     "deg",    "bmat",       "step",      "curv",  "curv2", "surf",     "trim",
    "hole",   "scrv",   "sp",         "end",       "con",   "bevel", "c_interp", "d_interp",
    "usemap", "maplib", "shadow_obj", "trace_obj", "ctech", "stech", "call",     "csh"};
// Free-form statements the library takes for a point and a line (outside a
// free-form block, which it passes over whole).
constexpr std::string_view kMisread[] = {"parm", "lod"};

template <std::size_t N> bool OneOf(const std::string_view (&words)[N], const std::string& word)
{
    // The comparison is exact, so case counts: "V" is not "v".
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// One statement: a line, with the lines a backslash joins to it. Lines end
// with LF, CR LF or a lone CR (as the library reads them).
class CStatements
{
public:
    // Keeps a reference, so the stream must outlive this object. After the stream is rewound a new
    // object is needed, since the line count and the pieces held here would not follow.
    explicit CStatements(std::istream& in) : m_In(in) {}

    // False at the end of the text; `number` is the statement's first line.
    bool Next(std::string& statement, std::size_t& number)
    {
        statement.clear();
        std::string line;
        bool any = false;
        while (Line(line))
        {
            ++m_Line;
            // Only the first line sets the number, so a fault in a joined statement is reported
            // where the statement begins.
            if (!any)
                number = m_Line;
            any = true;
            if (!line.empty() && line.back() == '\\')
            {
                // The blank keeps the words on either side apart: "f 1 2\" followed by "3" becomes
                // "f 1 2 3", not "f 1 23". Only a backslash that is the line's last character
                // joins.
                line.back() = ' ';
                statement += line;
                continue;
            }
            statement += line;
            return true;
        }
        // True here means the text ended after a backslash: what was joined so far still counts as
        // a statement, and the next call returns false.
        return any;
    }

private:
    bool Line(std::string& line)
    {
        if (m_Pieces.empty())
        {
            std::string text;
            if (!std::getline(m_In, text))
                return false;
            // The lines a lone CR ends within it; a CR before the LF ends
            // the last of them.
            for (std::size_t at = 0;;)
            {
                const std::size_t cr = text.find('\r', at);
                if (cr == std::string::npos)
                {
                    // With CR LF, getline leaves "a\r"; "a" is already queued and nothing follows
                    // the CR, so no extra empty line is added. A truly empty line is still queued,
                    // which keeps line numbers right and gives front() below an element to take.
                    if (at < text.size() || m_Pieces.empty())
                        m_Pieces.push_back(text.substr(at));
                    break;
                }
                m_Pieces.push_back(text.substr(at, cr - at));
                at = cr + 1;
            }
        }
        line = std::move(m_Pieces.front());
        m_Pieces.pop_front();
        return true;
    }

    std::istream& m_In;
    // Counts physical lines, including those joined to an earlier one.
    std::size_t m_Line = 0;
    std::deque<std::string> m_Pieces; // lines of the text read, not yet taken
};

// Runs of blanks and tabs separate words, so no word is ever empty and callers may read its first
// character. Leading blanks vanish, so indentation must be tested on the statement itself.
std::vector<std::string> Words(const std::string& statement)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    for (;;)
    {
        at = statement.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            return words;
        // The last word has no blank after it; the search then gives npos, which min cuts to the
        // statement's length.
        const std::size_t end = std::min(statement.find_first_of(" \t", at), statement.size());
        words.push_back(statement.substr(at, end - at));
        at = end;
    }
}

bool IsDigits(std::string_view s)
{
    // Empty text is refused, which is what rejects a lone sign or an exponent without digits, such
    // as "1e".
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number: a sign, digits with a point among or after them, an
// exponent; or nan, inf, infinity in any case.
bool IsNumberText(std::string_view s)
{
    if (!s.empty() && (s[0] == '+' || s[0] == '-'))
        s.remove_prefix(1);
    std::string lower(s);
    for (char& c : lower)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "nan" || lower == "inf" || lower == "infinity")
        return true;
    const std::size_t e = s.find_first_of("eE");
    std::string_view mantissa = s.substr(0, e);
    if (e != std::string_view::npos)
    {
        std::string_view exponent = s.substr(e + 1);
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-'))
            exponent.remove_prefix(1);
        if (!IsDigits(exponent))
            return false;
    }
    const std::size_t point = mantissa.find('.');
    if (point == std::string_view::npos)
        return IsDigits(mantissa);
    const std::string_view whole = mantissa.substr(0, point), fraction = mantissa.substr(point + 1);
    // Either side of the point may be empty but not both: "5." and ".5" pass, "." does not.
    return (whole.empty() || IsDigits(whole)) && (fraction.empty() || IsDigits(fraction)) &&
           !(whole.empty() && fraction.empty());
}

// Used both for the totals of the whole file and for what has been read so far.
struct CCounts
{
    long long vertices = 0, textures = 0, normals = 0;
};

// Statements must be given once each and in file order, because backward indexes are measured
// against m_Seen. The totals are held by reference and must outlive the checker.
class CChecker
{
public:
    CChecker(const CCounts& totals) : m_Totals(totals) {}

    // "" or the statement's fault.
    std::string Statement(const std::vector<std::string>& w)
    {
        const std::string& k = w[0];
        if (k == "v")
            return Numbers(w, {3, 4, 6}, "a vertex", "x y z, then w or r g b", m_Seen.vertices);
        if (k == "vt")
            return Numbers(w, {2, 3}, "a texture coordinate", "u v, then w", m_Seen.textures);
        if (k == "vn")
            return Numbers(w, {3}, "a normal", "x y z", m_Seen.normals);
        if (k == "f" || k == "fo")
            return Vertices(w, 3, "a face");
        if (k == "l")
            return Vertices(w, 2, "a line");
        if (k == "p")
            return Vertices(w, 1, "a point statement");
        // The words of kRead still left here, such as "g" or "usemtl", pass with any arguments.
        if (OneOf(kRead, k) || OneOf(kPassedOver, k))
            return "";
        if (OneOf(kMisread, k))
            return "\"" + k +
                   "\" is a free-form statement db-import does not read (the scene library takes it "
                   "for a " +
                   (k == "lod" ? "line" : "point") + ")";
        return "\"" + k + "\" is no OBJ statement";
    }

private:
    // Checks the count of arguments first, then each one. `seen` is the m_Seen counter of this
    // kind and grows only when the whole statement is sound.
    std::string Numbers(const std::vector<std::string>& w, std::initializer_list<std::size_t> counts,
                        const char* what, const char* form, long long& seen)
    {
        const std::size_t count = w.size() - 1;
        if (std::find(counts.begin(), counts.end(), count) == counts.end())
            return std::string(what) + " of " + std::to_string(count) +
                   (count == 1 ? " number (" : " numbers (") + form + ")";
        for (std::size_t i = 1; i < w.size(); ++i)
        {
            if (!IsNumberText(w[i]))
                return "\"" + w[i] + "\" is not a number";
            if (w[i][0] == '.')
                return "\"" + w[i] + "\": the scene library reads no number that begins with its point (0" +
                       w[i] + ")";
            // Well-formed text can still fail here: "1e39" exceeds the range of a float and
            // becomes infinity, and "nan" and "inf" are valid number text.
            const float value = std::strtof(w[i].c_str(), nullptr);
            if (!std::isfinite(value))
                return "\"" + w[i] + "\" is not a finite number";
        }
        ++seen;
        return "";
    }

    // A whole number counting from 1, or back from -1 (no sign before a
    // forward one: the library misreads it); empty where `emptyIsNone`.
    static bool IsIndexText(const std::string& text, bool emptyIsNone)
    {
        if (text.empty())
            return emptyIsNone;
        // A lone "-" leaves no digits and is refused, as is "+1".
        return IsDigits(text[0] == '-' ? std::string_view(text).substr(1) : std::string_view(text));
    }

    // "" or what is wrong with an index of the form IsIndexText takes.
    static std::string IndexFault(const std::string& text, long long seen, long long total, const char* what,
                                  const char* whats)
    {
        if (text.empty())
            return "";
        const bool back = text[0] == '-';
        const long long value = std::strtoll(text.c_str(), nullptr, 10); // saturates
        // Also catches "-0".
        if (value == 0)
            return std::string(what) + " 0 (they count from 1, or back from -1)";
        // Backward indexes count from the current statement: after 4 vertices, -4 names the first
        // and -5 is refused.
        if (back && -value > seen)
            return std::string(what) + " " + text + ", back past the " + std::to_string(seen) + " " + whats +
                   " before it";
        // Forward indexes are held against the whole file's total, so a face may stand before the
        // vertices it names.
        if (!back && value > total)
            return std::string(what) + " " + text + ", past the file's " + std::to_string(total) + " " +
                   whats;
        return "";
    }

    std::string Vertices(const std::vector<std::string>& w, std::size_t least, const char* what)
    {
        const std::size_t count = w.size() - 1;
        if (count < least)
            return std::string(what) + " of " + std::to_string(count) +
                   (count == 1 ? " vertex (" : " vertices (") + std::to_string(least) + " or more)";
        for (std::size_t i = 1; i < w.size(); ++i)
        {
            // v, v/vt, v//vn or v/vt/vn.
            std::vector<std::string> parts;
            for (std::size_t at = 0;;)
            {
                const std::size_t slash = w[i].find('/', at);
                parts.push_back(w[i].substr(at, slash == std::string::npos ? std::string::npos : slash - at));
                if (slash == std::string::npos)
                    break;
                at = slash + 1;
            }
            // Pads short forms with empty parts: "1//3" gives "1", "", "3" and "1" gives "1", "",
            // "". The max keeps a fourth part from being cut off, so "1/2/3/4" is still refused
            // below.
            parts.resize(std::max<std::size_t>(parts.size(), 3));
            if (parts.size() > 3 || !IsIndexText(parts[0], false) || !IsIndexText(parts[1], true) ||
                !IsIndexText(parts[2], true))
                return "\"" + w[i] + "\" is no vertex of " + what + " (v, v/vt, v//vn or v/vt/vn)";
            std::string fault =
                IndexFault(parts[0], m_Seen.vertices, m_Totals.vertices, "vertex", "vertices");
            if (fault.empty())
                fault = IndexFault(parts[1], m_Seen.textures, m_Totals.textures, "texture coordinate",
                                   "texture coordinates");
            if (fault.empty())
                fault = IndexFault(parts[2], m_Seen.normals, m_Totals.normals, "normal", "normals");
            if (!fault.empty())
                return std::string(what) + " names " + fault;
        }
        return "";
    }

    const CCounts& m_Totals;
    CCounts m_Seen;
};
} // namespace

// The stream must be seekable and stand at its start, as the second pass goes back to position 0.
std::string ObjLineFault(std::istream& obj)
{
    // What indexes may name ahead of them: every v, vt and vn of the file.
    CCounts totals;
    {
        CStatements statements(obj);
        std::string statement;
        std::size_t number = 0;
        while (statements.Next(statement, number))
        {
            // An indented statement yields an empty word here and is not counted; the second pass
            // refuses such a line anyway.
            const std::size_t end = statement.find_first_of(" \t");
            const std::string_view k = std::string_view(statement).substr(0, end);
            totals.vertices += k == "v";
            totals.textures += k == "vt";
            totals.normals += k == "vn";
        }
    }
    // Reading to the end leaves the fail bit set, and seekg does nothing while it is.
    obj.clear();
    obj.seekg(0);
    CStatements statements(obj);
    CChecker checker(totals);
    std::string statement;
    std::size_t number = 0;
    // Within a free-form block (from "cstype" to the "end" that opens a
    // line) the library passes over every line.
    bool freeForm = false;
    while (statements.Next(statement, number))
    {
        const std::string where = "line " + std::to_string(number) + ": ";
        if (const std::size_t mark = number == 1 ? ByteOrderMarkLength(statement) : 0)
        {
            // The library takes the mark for the start of an unknown
            // statement and passes over the line: harmless before a
            // comment or nothing, a statement lost otherwise.
            const std::vector<std::string> rest = Words(statement.substr(mark));
            if (rest.empty() || rest[0][0] == '#')
                continue;
            return where + "a UTF-8 byte-order mark, which the scene library does not read past";
        }
        const std::vector<std::string> words = Words(statement);
        // Comes before the indentation test, so blank lines and comments may be indented.
        if (words.empty() || words[0][0] == '#')
            continue;
        const bool indented = statement[0] == ' ' || statement[0] == '\t';
        if (freeForm && words[0] != "end")
        {
            // Data in an open block is refused rather than silently lost; other words there,
            // "parm" among them, are skipped without reaching the checker.
            if (OneOf(kRead, words[0]))
                return where + "\"" + words[0] +
                       "\" within a free-form block (cstype to end), which the scene library passes over";
            continue;
        }
        // Applies to a block's "end" too, which must open its line to close the block.
        if (indented)
            return where + "blanks before the statement (the scene library would pass over the line)";
        // With a block open, only "end" gets this far, so the flip closes it; otherwise the word
        // is "cstype" and the flip opens one.
        if (freeForm || words[0] == "cstype")
        {
            freeForm = !freeForm;
            continue;
        }
        if (const std::string fault = checker.Statement(words); !fault.empty())
            return where + fault;
    }
    return "";
}

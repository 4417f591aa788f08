/*
 * Converts a text table between its editable line source and its binary file, in both directions.
 * Building parses and checks each line into a map ordered by id, then works out the file size and
 * writes the header, the records and the strings; nothing reaches the caller's buffer unless every
 * step passes. Dumping lets CTextTable parse the bytes and prints its entries with the
 * line-breaking characters escaped. The limits on string and file size come from CTextTable, so
 * both directions obey the same ones.
 */
#include "hdata/TextTableSource.h"

#include "files/TextTable.h"
#include "hdata/ByteOrderMark.h"

#include <cstring>
#include <map>

namespace
{
// Appends v lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<u8>& out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<u8>(v >> (8 * i)));
}

// Strict check: refuses stray continuation bytes, cut-off sequences, overlong forms, surrogates
// and values past 0x10FFFF. An empty string passes.
bool IsUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size())
    {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        u32 cp;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0)
        {
            n = 1;
            cp = c & 0x1F;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            n = 2;
            cp = c & 0x0F;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            n = 3;
            cp = c & 0x07;
        }
        else
            return false;
        // The last continuation byte sits at i + n, so it must lie inside the string before the
        // loop reads it. A three-byte lead at index 5 of a 7-byte string fails, as 5 + 2 = 7.
        if (i + n >= s.size())
            return false;
        for (std::size_t k = 1; k <= n; ++k)
        {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 << 6 | 0x29 =
            // 0xE9.
            cp = (cp << 6) | (d & 0x3F);
        }
        // A value that would fit a shorter sequence is overlong: C0 80 decodes to 0, which one
        // byte can hold.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// On false, out holds whatever was decoded before the bad escape, so callers must not use it.
bool Unescape(const std::string& in, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        if (in[i] != '\\')
        {
            out += in[i];
            continue;
        }
        // Steps onto the escaped character; a backslash that ends the string has none and is an
        // error.
        if (++i == in.size())
            return false;
        switch (in[i])
        {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            return false;
        }
    }
    return true;
}

// Replaces the three characters that Unescape knows, so no tab or line feed inside a string can
// split a dumped line.
std::string Escape(const std::string& in)
{
    std::string out;
    for (char c : in)
    {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

struct Entry
{
    std::string sound;
    std::string text;
};
} // namespace

bool BuildTextTable(std::istream& source, std::vector<u8>& file, std::string& error)
{
    // The ordered map both finds repeated ids and fixes the ascending order in which records and
    // strings are written.
    std::map<u32, Entry> entries;
    std::string line;
    for (u32 number = 1; std::getline(source, line); ++number)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Runs before the empty-line test, so a first line holding only the mark is skipped like
        // any other empty line.
        if (number == 1)
            line.erase(0, ByteOrderMarkLength(line));
        if (line.empty())
            continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        const std::size_t tab1 = line.find('\t');
        // Exactly two tabs are required. They are found before unescaping, so a written \t inside
        // a string does not count as a separator.
        const std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos || line.find('\t', tab2 + 1) != std::string::npos)
        {
            error = where + "expected id<TAB>sound<TAB>text";
            return false;
        }
        const std::string id = line.substr(0, tab1);
        u64 value = 0;
        // The tests run left to right: at most ten digits reach stoull, so it cannot throw, and
        // 9999999999 still fits u64 before the range test refuses it. Leading zeros are allowed,
        // so 7 and 007 are the same id.
        if (id.empty() || id.size() > 10 || id.find_first_not_of("0123456789") != std::string::npos ||
            (value = std::stoull(id)) > 0xFFFFFFFFu)
        {
            error = where + "the id must be a number from 0 to 4294967295";
            return false;
        }
        Entry entry;
        if (!Unescape(line.substr(tab1 + 1, tab2 - tab1 - 1), entry.sound) ||
            !Unescape(line.substr(tab2 + 1), entry.text))
        {
            error = where + "only \\n, \\t and \\\\ may follow a backslash";
            return false;
        }
        if (!IsUtf8(entry.sound) || !IsUtf8(entry.text))
        {
            error = where + "the text is not UTF-8";
            return false;
        }
        if (entry.sound.find('\0') != std::string::npos || entry.text.find('\0') != std::string::npos)
        {
            error = where + "a zero byte would end the string";
            return false;
        }
        // Lengths are counted in bytes after unescaping, so \n counts as one.
        if (entry.sound.size() > CTextTable::kMaxString || entry.text.size() > CTextTable::kMaxString)
        {
            error = where + "a string is longer than 65535 bytes";
            return false;
        }
        if (!entries.emplace(static_cast<u32>(value), std::move(entry)).second)
        {
            error = where + "id " + id + " is given twice";
            return false;
        }
    }
    // getline ends the loop on a read error just as it does at the end of the input; only this
    // test tells them apart.
    if (source.bad())
    {
        error = "cannot read the source";
        return false;
    }
    // The game reads no larger table: refused here, not at its start.
    std::size_t size = 12 + 4 + 4 + 16 * entries.size();
    // 12 signature bytes, two header words and 16 bytes per record are counted already. One entry
    // with sound "a" and text "hi" makes 36 + 3 = 39 bytes.
    for (const auto& [id, e] : entries)
        size += e.sound.size() + e.text.size();
    if (size > CTextTable::kMaxFileSize)
    {
        error = "the table would be " + std::to_string(size) + " bytes, more than the " +
                std::to_string(CTextTable::kMaxFileSize) + " the game reads";
        return false;
    }
    std::vector<u8> bytes;
    bytes.reserve(size);
    for (int i = 0; i < 12; ++i)
        bytes.push_back(static_cast<u8>(CTextTable::kSignature[i]));
    Put32(bytes, 0);
    Put32(bytes, static_cast<u32>(entries.size()));
    for (const auto& [id, e] : entries)
    {
        Put32(bytes, id);
        Put32(bytes, static_cast<u32>(e.sound.size()));
        Put32(bytes, static_cast<u32>(e.text.size()));
        Put32(bytes, 0);
    }
    // Records carry lengths but no offsets, so the strings must follow in the same order as the
    // records, each sound directly before its text.
    for (const auto& [id, e] : entries)
    {
        for (char c : e.sound)
            bytes.push_back(static_cast<u8>(c));
        for (char c : e.text)
            bytes.push_back(static_cast<u8>(c));
    }
    // The caller's buffer is replaced only here; on failure it keeps its old content.
    file = std::move(bytes);
    return true;
}

// Nothing is written to out unless the whole file has loaded, so a refused file gives no partial
// listing.
bool DumpTextTable(const std::vector<u8>& file, std::ostream& out, std::string& error)
{
    if (file.size() > CTextTable::kMaxFileSize)
    {
        error = "a file of " + std::to_string(file.size()) + " bytes, more than the " +
                std::to_string(CTextTable::kMaxFileSize) + " the game reads as a text table";
        return false;
    }
    CTextTable table;
    if (!table.LoadFromMemory(file.data(), file.size(), "text table"))
    {
        error = "not a text table (or a damaged one)";
        return false;
    }
    for (const auto& [id, entry] : table.GetEntries())
        out << id << '\t' << Escape(entry.sound) << '\t' << Escape(entry.text) << '\n';
    return true;
}

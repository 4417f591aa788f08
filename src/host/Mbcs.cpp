/*
 * Steps through, compares and converts text in multi-byte code pages. The stepping functions
 * follow one current code page, an atomic that _setmbcp changes only after a trial conversion has
 * succeeded, while the Host conversions take their code page as an argument. All conversions share
 * one cache of iconv converters, and the callers hand it a single character at a time, so that a
 * sequence with no counterpart drops out alone and the text around it survives.
 */
#include "host/Mbcs.h"

#include <atomic>
#include <cstring>
#include <iconv.h>
#include <map>
#include <mutex>

namespace
{
std::atomic<u32> s_CodePage{1252};

// One converter per code page and direction, opened once.
class CConverters
{
public:
    // An entry whose converter could not be opened stays in the map as -1, which iconv_close must
    // not be given.
    ~CConverters()
    {
        for (auto& entry : m_Open)
            if (entry.second != reinterpret_cast<iconv_t>(-1))
                iconv_close(entry.second);
    }
    // Converts `in` with the converter from `from` to `to`; false when the
    // converter cannot be opened or the input is no text of `from`.
    bool Convert(const std::string& from, const std::string& to, const char* in, std::size_t size,
                 std::string& out)
    {
        // The lock covers the whole conversion and not just the map lookup: an iconv_t carries
        // state between calls and can serve only one thread at a time.
        std::lock_guard<std::mutex> guard(m_Lock);
        // try_emplace keeps an existing entry and inserts -1 for a new key such as "CP932>UTF-8".
        // A failed open leaves the -1 in place, so the next call tries again.
        iconv_t& cd = m_Open.try_emplace(from + ">" + to, reinterpret_cast<iconv_t>(-1)).first->second;
        if (cd == reinterpret_cast<iconv_t>(-1))
            cd = iconv_open(to.c_str(), from.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1))
            return false;
        // Puts the converter back into its initial state, so that an earlier call that stopped
        // half way leaves nothing behind for this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Four output bytes for each input byte and eight to spare. A result that still did not
        // fit would make iconv fail, and the call would return false.
        out.assign(size * 4 + 8, '\0');
        char* src = const_cast<char*>(in);
        char* dst = out.data();
        std::size_t srcLeft = size, dstLeft = out.size();
        const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // The code pages with combining marks (1255, 1258) hold a character
        // back until they see whether a mark follows: the end of the input
        // lets it out.
        const std::size_t flushed = iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        // Cuts the buffer to what was written: two input bytes get 16 bytes of room, and one
        // UTF-32 character leaves 12 of them over, so the size becomes 4.
        out.resize(out.size() - dstLeft);
        return r != static_cast<std::size_t>(-1) && flushed != static_cast<std::size_t>(-1) && srcLeft == 0;
    }

private:
    std::mutex m_Lock;
    std::map<std::string, iconv_t> m_Open;
};

CConverters& Converters()
{
    static CConverters converters;
    return converters;
}

std::string IconvName(u32 codePage)
{
    return "CP" + std::to_string(codePage);
}

struct CharSetPage
{
    u32 charSet;
    u32 codePage;
};
// Searched in both directions. Each code page stands here once, so a character set found in the
// table survives the trip to its code page and back.
constexpr CharSetPage kCharSets[] = {
    {0, 1252},   {128, 932},  {129, 949},  {130, 1361}, {134, 936},  {136, 950}, {161, 1253}, {162, 1254},
    {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874}, {238, 1250},
};
} // namespace

bool HostIsDoubleByteCodePage(u32 codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361;
}

bool HostIsLeadByte(u32 codePage, u8 b)
{
    switch (codePage)
    {
    case 932:
        // The gap from 0xA0 to 0xDF matters: Shift-JIS keeps its half-width katakana there as
        // single bytes.
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
        return b >= 0x81 && b <= 0xFE;
    case 1361: // Johab: Hangul, then symbols and Hanja
        return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
    default:
        return false;
    }
}

int _setmbcp(int codePage)
{
    if (codePage <= 0)
        return -1;
    // Converting one ASCII letter shows whether iconv knows the code page at all; the converted
    // text itself is not used.
    std::string probe;
    if (!Converters().Convert(IconvName(static_cast<u32>(codePage)), "UTF-32LE", "A", 1, probe))
        return -1;
    s_CodePage = static_cast<u32>(codePage);
    return 0;
}

int _getmbcp()
{
    return static_cast<int>(s_CodePage.load());
}

int _ismbblead(unsigned int c)
{
    // The range test comes before the cast, which would otherwise cut 0x181 down to 0x81 and
    // report a lead byte.
    return c <= 0xFF && HostIsLeadByte(s_CodePage, static_cast<u8>(c)) ? 1 : 0;
}

unsigned char* _mbsinc(const unsigned char* p)
{
    // At the terminator itself the step is still one byte, so a loop has to test for the end
    // first, as _mbsnbcnt does.
    if (_ismbblead(*p) && p[1] != 0)
        return const_cast<unsigned char*>(p + 2);
    return const_cast<unsigned char*>(p + 1);
}

unsigned char* _mbsdec(const unsigned char* start, const unsigned char* current)
{
    if (!start || !current || current <= start)
        return nullptr;
    // Read once, so that the whole walk uses the same code page even if _setmbcp runs meanwhile.
    const u32 cp = s_CodePage;
    if (!HostIsDoubleByteCodePage(cp))
        return const_cast<unsigned char*>(current - 1);
    // A trail byte can look like a lead byte: walk from the start.
    const unsigned char* p = start;
    const unsigned char* previous = start;
    while (p < current)
    {
        previous = p;
        // A lead byte directly before `current` counts as one byte, so the walk cannot jump past
        // `current`. With 83 83 41 in code page 932 and `current` at the 41, the first step covers
        // both 83 bytes and the answer is `start`.
        p += (HostIsLeadByte(cp, *p) && p + 1 < current) ? 2 : 1;
    }
    return const_cast<unsigned char*>(previous);
}

std::size_t _mbsnbcnt(const unsigned char* s, std::size_t count)
{
    const unsigned char* p = s;
    // Counts characters but returns bytes: for 83 41 42 in code page 932, a count of 2 gives 3.
    for (std::size_t i = 0; i < count && *p; ++i)
        p = _mbsinc(p);
    return static_cast<std::size_t>(p - s);
}

int _mbsnbicmp(const unsigned char* a, const unsigned char* b, std::size_t count)
{
    std::size_t i = 0;
    while (i < count)
    {
        unsigned int x = a[i], y = b[i];
        if (_ismbblead(x) && a[i + 1] != 0 && i + 1 < count)
        {
            // A double-byte character compares as a whole, without folding.
            if (x != y)
                return x < y ? -1 : 1;
            // b[i + 1] is read only after the lead bytes matched, so `b` has not ended at i.
            if (a[i + 1] != b[i + 1])
                return a[i + 1] < b[i + 1] ? -1 : 1;
            i += 2;
            continue;
        }
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return x < y ? -1 : 1;
        // Both texts end here together; had only one ended, the comparison above would have
        // returned.
        if (x == 0)
            return 0;
        ++i;
    }
    return 0;
}

u32 HostCodePageOfCharSet(u32 charSet)
{
    for (const CharSetPage& e : kCharSets)
        if (e.charSet == charSet)
            return e.codePage;
    return s_CodePage;
}

u32 HostCharSetOfCodePage(u32 codePage)
{
    for (const CharSetPage& e : kCharSets)
        if (e.codePage == codePage)
            return e.charSet;
    return 0;
}

char32_t HostCodeToUnicode(u32 codePage, u32 code)
{
    char bytes[2];
    std::size_t size = 0;
    if (code > 0xFF)
    {
        // A two-byte code needs a lead byte on top: 0x82A0 in code page 932 splits into 82 and A0
        // and gives U+3042.
        if (code > 0xFFFF || !HostIsLeadByte(codePage, static_cast<u8>(code >> 8)))
            return 0;
        bytes[0] = static_cast<char>(code >> 8);
        bytes[1] = static_cast<char>(code & 0xFF);
        size = 2;
    }
    else
    {
        if (HostIsLeadByte(codePage, static_cast<u8>(code)))
            return 0; // half a character
        bytes[0] = static_cast<char>(code);
        size = 1;
    }
    std::string out;
    if (!Converters().Convert(IconvName(codePage), "UTF-32LE", bytes, size, out) || out.size() != 4)
        return 0;
    u32 c = 0;
    std::memcpy(&c, out.data(), 4);
    return static_cast<char32_t>(c);
}

std::string HostFromUnicode(u32 codePage, std::u16string_view text)
{
    std::string result;
    // Each UTF-16 unit is converted by itself, so the two halves of a surrogate pair are both
    // refused and add nothing.
    for (char16_t c : text)
    {
        std::string out;
        if (Converters().Convert("UTF-16LE", IconvName(codePage), reinterpret_cast<const char*>(&c), 2, out))
            result += out;
    }
    return result;
}

std::string HostToUtf8(u32 codePage, std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    const std::string name = IconvName(codePage);
    for (std::size_t i = 0; i < text.size();)
    {
        const auto byte = static_cast<u8>(text[i]);
        if (byte < 0x80 && !HostIsLeadByte(codePage, byte))
        {
            result += static_cast<char>(byte); // every code page's ASCII
            ++i;
            continue;
        }
        // The trail byte is taken together with its lead even when it looks like ASCII: 83 5C in
        // code page 932 is one character and no backslash.
        const std::size_t size = HostIsLeadByte(codePage, byte) ? 2 : 1;
        if (i + size > text.size())
            break; // half a character
        std::string out;
        if (Converters().Convert(name, "UTF-8", text.data() + i, size, out))
            result += out;
        // Moves on after a failed conversion too, so one bad character costs only itself.
        i += size;
    }
    return result;
}

#include "host/Mbcs.h"
#include "platform/Trace.h"
#include "ui/TextManager.h"
#include "ui/TextRenderer.h"

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace
{
const u8* Next(const u8* p)
{
    return _mbsinc(p);
}
const u8* Previous(const u8* start, const u8* p)
{
    return _mbsdec(start, p);
}

std::atomic<u32> s_LostEntries{0};

// Every character of a list must have a form in the rule's code page: one
// that has none is traced and counted, never dropped without a word.
std::vector<std::string> Convert(u32 codePage, std::u16string_view characters,
                                 std::initializer_list<std::string_view> bytes = {})
{
    std::vector<std::string> entries;
    for (char16_t c : characters)
    {
        std::string converted = HostFromUnicode(codePage, std::u16string_view(&c, 1));
        if (converted.empty())
        {
            DebugTrace("Line break list: U+%04X has no form in code page %u\n", static_cast<unsigned>(c),
                       static_cast<unsigned>(codePage));
            ++s_LostEntries;
            continue;
        }
        entries.push_back(std::move(converted));
    }
    for (std::string_view b : bytes)
        entries.emplace_back(b);
    return entries;
}

// The lists of one rule, written as Unicode and converted once to the bytes
// of the rule's code page; `noStartBytes` holds marks of the list that the
// code page puts at other code points than Unicode's, as their bytes.
template <u32 CodePage>
const EastAsianBreakLists& Lists(std::u16string_view hanging, std::u16string_view noEnd,
                                 std::u16string_view noStart,
                                 std::initializer_list<std::string_view> noStartBytes = {})
{
    static const EastAsianBreakLists lists{Convert(CodePage, hanging), Convert(CodePage, noEnd),
                                           Convert(CodePage, noStart, noStartBytes)};
    return lists;
}
} // namespace

u32 LostLineBreakListEntries()
{
    return s_LostEntries.load();
}

const u8* WesternBreakRule::FindBreak(const u8* start, const u8* overflow, int* skip)
{
    const u8 space = m_Desc->breakChar;
    const u8 tab = m_Desc->tabChar;
    *skip = 0;
    const u8* q = Previous(start, overflow);
    if (!q)
        return start;
    // A space before "?", "!" or ":" is no break opportunity.
    bool protect = false;
    {
        const u8* r = q;
        while (*r == space)
            r = Next(r);
        protect = *r == '?' || *r == '!' || *r == ':';
    }
    // Walks back over break characters and tabs; counts them unless protected.
    auto walk = [&](const u8* p)
    {
        while (p != start && (*p == space || *p == tab))
        {
            if (!protect)
                ++*skip;
            p = Previous(start, p);
        }
        return p;
    };
    for (;;)
    {
        if (q == start)
            return start;
        if (*q == space)
        {
            q = walk(q);
            if (!protect)
                return Next(q);
            protect = false;
            continue;
        }
        if (*q == tab)
        {
            if (q != start)
                q = walk(q);
            if (!protect)
                return Next(q);
            protect = false;
        }
        if (q == start)
            return start;
        q = Previous(start, q);
        if (q == start)
            return start;
    }
}

bool EastAsianBreakRule::InList(const std::vector<std::string>& list, const u8* character)
{
    const std::size_t bytes = static_cast<std::size_t>(Next(character) - character);
    for (const std::string& entry : list)
        if (entry.size() == bytes &&
            _mbsnbicmp(character, reinterpret_cast<const unsigned char*>(entry.c_str()), bytes) == 0)
            return true;
    return false;
}

const u8* EastAsianBreakRule::FindBreak(const u8* start, const u8* overflow, int* skip)
{
    *skip = 0;
    const u8* q = Previous(start, overflow);
    if (!q)
        return start;
    if (InList(m_Lists.hanging, q))
        return Next(q);
    while (q != start)
    {
        const u8* before = Previous(start, q);
        if (!InList(m_Lists.noEnd, before))
            break;
        q = before;
    }
    if (!InList(m_Lists.noStart, q))
        return q;
    while (q != start && InList(m_Lists.noStart, q))
        q = Previous(start, q);
    return q;
}

JapaneseBreakRule::JapaneseBreakRule(TextFontDesc* desc)
    : EastAsianBreakRule(desc, Lists<932>(u",.｡､、。，．", u"$([\\{｢‘“（〔［｛〈《「『【￥＄￡",
                                          u"!%),.?]}"
                                          u"｡｣､･ｧｨｩｪｫｬｭｮｯｰﾞﾟ、。，．・：；？！゛゜ヽヾゝゞ々ー’”）〕］｝〉》"
                                          u"」』】°′″℃￠％‰ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ"))
{
}

SimplifiedChineseBreakRule::SimplifiedChineseBreakRule(TextFontDesc* desc)
    : EastAsianBreakRule(desc,
                         Lists<936>(u"!),.:;?]}", u"([{‘“〔〈《「『〖【（．０１２３４５６７８９［｛",
                                    u"!),.:;?]}、。·ˉˇ¨〃々—～‖…’”〕〉》」』〗】∶！＂＇），．：；？］｀｜｝"))
{
}

TraditionalChineseBreakRule::TraditionalChineseBreakRule(TextFontDesc* desc)
    : EastAsianBreakRule(
          desc,
          Lists<950>(
              u"!),.:;?]}", u"([{（︵｛︷〔︹【︻《︽〈︿「﹁『﹃﹙﹛﹝‘“〝‵",
              u"!),.:;?]}"
              u"，、。．；：？！︰…‥﹐﹒·﹔﹕﹖﹗｜–︱—︳╴︴﹏）︶｝︸〕︺】︼》︾〉﹀」﹂』﹄﹚﹜﹞’”〞′",
              // The bullet and the halfwidth ideographic comma: Big5's own marks
              // for them, which the code page's table gives other Unicode forms.
              {"\xA1\x45", "\xA1\x4E"}))
{
}

KoreanBreakRule::KoreanBreakRule(TextFontDesc* desc)
    : EastAsianBreakRule(desc, Lists<949>(u"", u"([\\{‘“〔〈《「『【＄（［￦｛",
                                          u"!%),.:;?]}、’”〕〉》」』】°′″℃￠！％），．：；？￦］｝"))
{
}

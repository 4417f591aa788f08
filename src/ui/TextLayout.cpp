// The layout and drawing pipeline of the text library: paragraphs, line
// breaking, alignment, drawing, line rectangles and segment hits.
#include "host/Mbcs.h"
#include "platform/RectList.h"
#include "ui/TextManager.h"

#include <algorithm>
#include <cstring>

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
// The byte length of the character at text[i] within `length` bytes.
std::size_t CharacterBytes(const u8* text, std::size_t i, std::size_t length)
{
    // A lead byte that stands last, or before a zero byte, counts as a single byte, so a step does
    // not pass the length or swallow the zero.
    return (_ismbblead(text[i]) && i + 1 < length && text[i + 1] != 0) ? 2 : 1;
}
// Characters between two byte offsets of a text (negative when `to` is
// before `from`).
long CountCharacters(const u8* text, std::size_t length, std::size_t from, std::size_t to)
{
    const bool backwards = to < from;
    std::size_t a = backwards ? to : from, b = backwards ? from : to;
    long n = 0;
    for (std::size_t i = a; i < b && i < length; i += CharacterBytes(text, i, length))
        ++n;
    return backwards ? -n : n;
}
} // namespace

bool TextManager::Display(HDC dc, CRectList* lines, TextBlock* block)
{
    m_DC = dc;
    return Render(lines, block);
}

// Runs the layout in an order the steps rely on: BreakLines cuts the paragraphs into measured
// lines, the two alignments work from the line sizes, and DrawLines uses all of it to draw and to
// fill rects and block, either of which may be null. False means there was no text, and then the
// block keeps its earlier hits.
bool TextManager::Render(CRectList* rects, TextBlock* block)
{
    SetError(0, 0);
    m_Paragraphs.clear();
    if (m_SaveState)
        SaveDCState();
    PrepareDC();
    if (!SplitParagraphs())
    {
        if (m_SaveState)
            RestoreDCState();
        return false;
    }
    if (block)
        block->ClearHits();
    std::vector<std::unique_ptr<TextLine>> lines;
    BreakLines(lines);
    AlignHorizontally(lines);
    AlignVertically(lines);
    DrawLines(lines, rects, block);
    lines.clear();
    if (m_SaveState)
        RestoreDCState();
    return true;
}

void TextManager::SaveDCState()
{
    m_SavedMapMode = GetMapMode(m_DC);
    m_SavedAlign = GetTextAlign(m_DC);
    m_SavedTextColor = GetTextColor(m_DC);
    m_SavedBackColor = GetBkColor(m_DC);
    m_SavedBackMode = GetBkMode(m_DC);
    // SelectObject hands back the font it replaces, so selecting the text font here is also how
    // the old one is learned.
    m_SavedFont = SelectObject(m_DC, m_Font.font);
}

void TextManager::RestoreDCState()
{
    SetBkMode(m_DC, m_SavedBackMode);
    SetBkColor(m_DC, m_SavedBackColor);
    SetTextColor(m_DC, m_SavedTextColor);
    SetTextAlign(m_DC, m_SavedAlign);
    SetMapMode(m_DC, m_SavedMapMode);
    if (m_SavedFont)
        SelectObject(m_DC, m_SavedFont);
}

void TextManager::PrepareDC()
{
    // MM_TEXT makes one unit one pixel with y growing downwards, and the alignment makes a drawing
    // point the text's top-left corner; the layout reckons its positions that way.
    SetMapMode(m_DC, MM_TEXT);
    SetTextAlign(m_DC, TA_LEFT | TA_TOP);
    SelectObject(m_DC, m_Font.font);
}

// Cuts the text at the breaks of the font's paragraph mode; each paragraph copies its bytes
// without the break and keeps its source offset. In mode 1, ab, a line feed and cd give ab at 0
// and cd at 3. A break at the very end adds an empty paragraph, which becomes a blank line.
bool TextManager::SplitParagraphs()
{
    if (!m_Text || m_TextLength <= 0)
    {
        SetError(kTextErrorNoText, 0);
        return false;
    }
    const auto* text = reinterpret_cast<const u8*>(m_Text);
    const std::size_t length = static_cast<std::size_t>(m_TextLength);
    const u8 term = m_Font.terminator;
    auto add = [&](std::size_t from, std::size_t to)
    {
        auto p = std::make_unique<TextParagraph>();
        p->source = from;
        p->bytes.assign(reinterpret_cast<const char*>(text + from), to - from);
        // BreakLines scans for this terminator instead of carrying a length, so it must end the
        // bytes of every paragraph, an empty one included.
        p->bytes.push_back(static_cast<char>(term));
        m_Paragraphs.push_back(std::move(p));
    };
    std::size_t start = 0;
    for (std::size_t i = 0;;)
    {
        // The text's end stands for a terminator: nothing past the length is read.
        if (i >= length || text[i] == term)
        {
            add(start, std::min(i, length));
            return true;
        }
        std::size_t breakBytes = 0;
        switch (m_Font.paragraphMode)
        {
        case 0:
            breakBytes = text[i] == '\r' ? 1 : 0;
            break;
        case 1:
            breakBytes = text[i] == '\n' ? 1 : 0;
            break;
        case 2:
            breakBytes = (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') ? 2 : 0;
            break;
        default:
            break;
        }
        if (breakBytes)
        {
            add(start, i);
            i += breakBytes;
            start = i;
            continue;
        }
        // Whole characters are stepped over, so the second byte of a double-byte one is not taken
        // for a break or the terminator.
        i += CharacterBytes(text, i, length);
    }
}

// Here end is inclusive: it points at the first byte of the last character. Three single-byte
// characters give end - start = 2 and so 3 bytes; if the last is a double-byte one, its second
// byte makes 4.
std::size_t TextManager::RangeBytes(const u8* start, const u8* end)
{
    std::size_t bytes = static_cast<std::size_t>(end - start) + 1;
    if (_ismbblead(*end) && end[1] != m_Font.terminator && end[1] != 0)
        ++bytes;
    return bytes;
}

// Measures from start through the character at end and returns in x the right edge, x0 plus the
// width, which BreakLines compares with the frame's limit. A null end stands for an empty range
// and gives x0 and height 0.
void TextManager::MeasureRange(const u8* start, const u8* end, int x0, int* x, int* height)
{
    if (!end || end < start)
    {
        *x = x0;
        *height = 0;
        return;
    }
    std::string stripped;
    const u8* text = start;
    std::size_t bytes = RangeBytes(start, end);
    if (m_Font.stripBreaks)
    {
        // AddRun drops the break characters from the run in the same way, so the width measured is
        // that of the text drawn.
        for (std::size_t i = 0; i < bytes; ++i)
            if (start[i] != m_Font.breakChar)
                stripped.push_back(static_cast<char>(start[i]));
        text = reinterpret_cast<const u8*>(stripped.c_str());
        bytes = stripped.size();
    }
    SIZE size{0, 0};
    if (!m_Font.renderer || !m_Font.renderer->Measure(m_DC, text, bytes, &size, 0, 0, -1))
    {
        SetError(kTextErrorMeasure, 0);
        size = SIZE{0, m_Font.lineHeight};
    }
    *x = x0 + size.cx;
    *height = size.cy;
}

// Appends a run to line number index, which is made on demand. measuredX is a right edge, so 110
// with lineX 10 is a width of 100. The run's source offset is the paragraph's plus the distance
// into it: a paragraph at 3 and a start 4 bytes in give 7, from which AddRunHits finds the run in
// the source.
void TextManager::AddRun(std::vector<std::unique_ptr<TextLine>>& lines, std::size_t index,
                         const TextParagraph& paragraph, const u8* start, const u8* end, int lineX,
                         int measuredX, int measuredHeight, bool last)
{
    while (lines.size() <= index)
        lines.push_back(std::make_unique<TextLine>());
    TextLine& line = *lines[index];
    auto run = std::make_unique<TextRun>();
    const std::size_t bytes = (!end || end < start) ? 0 : RangeBytes(start, end);
    if (m_Font.stripBreaks)
    {
        for (std::size_t i = 0; i < bytes; ++i)
            if (start[i] != m_Font.breakChar)
                run->text.push_back(static_cast<char>(start[i]));
    }
    else
        run->text.assign(reinterpret_cast<const char*>(start), bytes);
    run->x = lineX;
    run->width = measuredX - lineX;
    // An empty run measures 0, so it takes the font's line height and a blank line still keeps its
    // place.
    run->height = bytes ? measuredHeight : m_Font.lineHeight;
    run->textColor = m_TextColor;
    run->backColor = m_BackColor;
    run->transparent = m_Transparent;
    run->source = paragraph.source +
                  static_cast<std::size_t>(start - reinterpret_cast<const u8*>(paragraph.bytes.data()));
    line.width += run->width;
    line.height = std::max(line.height, run->height);
    line.value = run->source;
    if (last)
        line.last = 1;
    line.runs.push_back(std::move(run));
}

// Fills each line with as many characters as fit. It guesses a length from the average width,
// corrects p by measuring until the limit is found, then ends the paragraph, breaks where the
// font's rule says, or cuts the word. Each pass either finishes the paragraph or moves lineStart
// forward, so the loop ends.
void TextManager::BreakLines(std::vector<std::unique_ptr<TextLine>>& lines)
{
    const u8 term = m_Font.terminator;
    std::size_t index = 0;
    for (const auto& paragraph : m_Paragraphs)
    {
        const auto* base = reinterpret_cast<const u8*>(paragraph->bytes.data());
        const u8* lineStart = base;
        // Where the break search stops: the character before the line's
        // start (the paragraph's start on its first line). A break there or
        // before it is never taken, so that a search going no further costs
        // each line only its own text (a layout linear in the text's
        // length), and a walk back over blanks that reaches the line's start
        // ends as it would over the whole paragraph.
        const u8* searchStart = base;
        for (;;)
        {
            const int lineX = m_FrameLeft + m_MarginLeft;
            const int limit = m_FrameRight - m_MarginRight;
            // An average width of 0 counts as 1.
            const int average = std::max(1, m_Font.averageWidth);
            // Only a starting point that saves measuring: a frame of 0 to 400 with margins of 10
            // and an average of 8 starts 47 characters in (380 / 8).
            const int estimate = (m_FrameRight - m_MarginRight - m_FrameLeft - m_MarginLeft) / average;

            const u8* p = lineStart;
            for (int k = 0; k < estimate && *p != term; ++k)
                p = Next(p);
            auto before = [&](const u8* at) { return at == lineStart ? nullptr : Previous(lineStart, at); };
            int x = 0, h = 0;
            MeasureRange(lineStart, before(p), lineX, &x, &h);
            if (x <= limit)
            {
                while (x <= limit && *p != term)
                {
                    p = Next(p);
                    MeasureRange(lineStart, before(p), lineX, &x, &h);
                }
            }
            else if (p != lineStart)
            {
                while (x > limit && p != lineStart)
                {
                    p = Previous(lineStart, p);
                    MeasureRange(lineStart, before(p), lineX, &x, &h);
                }
                if (x <= limit)
                {
                    // Back to the state the growing loop leaves: the text before p is one
                    // character too wide, so the cut below can take the character before p as the
                    // first that does not fit.
                    p = Next(p);
                    MeasureRange(lineStart, before(p), lineX, &x, &h);
                }
            }

            if (x <= limit && *p == term)
            {
                AddRun(lines, index, *paragraph, lineStart, before(p), lineX, x, h, true);
                ++index;
                break;
            }

            int skip = 0;
            const u8* b = m_Font.breakRule ? m_Font.breakRule->FindBreak(searchStart, p, &skip) : lineStart;
            if (b > lineStart)
            {
                MeasureRange(lineStart, before(b), lineX, &x, &h);
                AddRun(lines, index, *paragraph, lineStart, before(b), lineX, x, h, false);
                const u8* next = b;
                // Characters dropped at the break, and break characters after them, belong to
                // neither line. If they reach the terminator, the next pass adds an empty run
                // marked last.
                for (int k = 0; k < skip && *next != term; ++k)
                    next = Next(next);
                while (*next == m_Font.breakChar)
                    next = Next(next);
                searchStart = Previous(lineStart, next);
                lineStart = next;
                ++index;
                continue;
            }
            // One word fills the line: it is cut after its last character
            // that fits. Every line takes at least one character, so that a
            // frame narrower than a character, or a word too wide without the
            // break-words flag, still advances.
            const u8* cut = p != lineStart ? Previous(lineStart, p) : lineStart;
            if (cut <= lineStart)
                cut = Next(lineStart);
            // Nothing is left to take: an empty last run ends the paragraph, even in a frame with
            // no width.
            if (*lineStart == term)
                cut = lineStart;
            MeasureRange(lineStart, before(cut), lineX, &x, &h);
            const bool last = *cut == term;
            AddRun(lines, index, *paragraph, lineStart, before(cut), lineX, x, h, last);
            ++index;
            if (last)
                break;
            searchStart = Previous(lineStart, cut);
            lineStart = cut;
        }
    }
}

// Turns each line's spare width into an offset or, for justified text, into extra pixels handed to
// the renderer. With 380 available and a line of 300, mode 1 shifts it by 80, mode 2 by 40, and
// mode 3 leaves it in place with 80 extra.
void TextManager::AlignHorizontally(std::vector<std::unique_ptr<TextLine>>& lines)
{
    const int available = m_FrameRight - m_MarginRight - m_MarginLeft - m_FrameLeft;
    int mode = m_HorizontalAlign;
    if (mode == 4)
        mode = m_Font.rightToLeft ? 1 : 0;
    if (m_Font.stripBreaks && mode == 3)
        mode = 0;
    for (auto& line : lines)
    {
        int lineMode = mode;
        if (mode == 3 && line->last && !m_JustifyLastLines)
            lineMode = m_Font.rightToLeft ? 1 : 0;
        line->offset = 0;
        line->extra = 0;
        switch (lineMode)
        {
        case 1:
            line->offset = available - line->width;
            break;
        case 2:
            line->offset = (available - line->width) / 2;
            break;
        case 3:
            line->extra = available - line->width;
            break;
        default:
            break;
        }
    }
}

void TextManager::AlignVertically(std::vector<std::unique_ptr<TextLine>>& lines)
{
    if (lines.empty())
        return;
    const int available = m_FrameBottom - m_MarginBottom - m_MarginTop - m_FrameTop;
    int sum = 0, rounded = 0;
    for (const auto& line : lines)
    {
        sum += line->height + m_ExtraLineSpacing;
        // Rounded per line exactly as DrawLines advances, so that total - rounded is what the
        // truncation loses: three lines of 15 at 110 percent advance 16 each, 48 in all, against a
        // total of 49, so one pixel is left to hand out.
        rounded += (line->height + m_ExtraLineSpacing) * m_LineSpacing / 100;
    }
    const int total = sum * m_LineSpacing / 100;
    int mode = m_VerticalAlign;
    // Spreading one line has no gap to share: it is aligned to the top.
    if (mode == 3 && lines.size() == 1)
        mode = 0;
    int offset = 0, gap = 0, extraPixels = total - rounded;
    switch (mode)
    {
    case 1:
        offset = available - total;
        break;
    case 2:
        offset = (available - total) / 2;
        break;
    case 3:
    {
        const int gaps = static_cast<int>(lines.size()) - 1;
        gap = (available - total) / gaps;
        // 20 spare pixels over 3 gaps give 6 each, and the 2 left over join the pixels that
        // DrawLines deals out one a line from the top.
        extraPixels += (available - total) % gaps;
        break;
    }
    default:
        break;
    }
    for (auto& line : lines)
    {
        line->verticalOffset = offset;
        line->gap = gap;
        line->extraPixels = extraPixels;
    }
}

bool TextManager::FitsInFrame(int x, int y, int w, int h) const
{
    return x >= m_FrameLeft + m_MarginLeft && x + w - 1 <= m_FrameRight - m_MarginRight &&
           y >= m_FrameTop + m_MarginTop && y + h - 1 <= m_FrameBottom - m_MarginBottom;
}

void TextManager::DrawLines(std::vector<std::unique_ptr<TextLine>>& lines, CRectList* rects, TextBlock* block)
{
    if (lines.empty())
        return;
    int y = m_FrameTop + m_MarginTop + lines.front()->verticalOffset;
    int extraPixels = lines.front()->extraPixels;
    const int bottom = m_FrameBottom - m_MarginBottom;
    for (std::size_t index = 0; index < lines.size(); ++index)
    {
        TextLine& line = *lines[index];
        bool first = true;
        for (const auto& run : line.runs)
        {
            const int x = line.offset + run->x;
            const bool visible = m_WholeLines ? y + run->height <= bottom : y < bottom;
            if (!visible)
                continue;
            if (m_FitInFrame && !FitsInFrame(x, y, line.width + line.extra, line.height))
                continue;
            // With m_Draw off only the painting is left out; rectangles and hits are still
            // gathered.
            if (m_Draw)
            {
                SetTextColor(m_DC, run->textColor);
                SetBkColor(m_DC, run->backColor);
                SetBkMode(m_DC, run->transparent ? TRANSPARENT : OPAQUE);
                if (m_Font.renderer)
                    m_Font.renderer->Draw(m_DC, reinterpret_cast<const u8*>(run->text.c_str()),
                                          run->text.size(), POINT{x, y}, m_Font.rightToLeft != 0, line.extra);
            }
            if (first && rects)
                rects->Add(x, y, line.width + line.extra, line.height, static_cast<u32>(line.value));
            first = false;
            // Right-to-left hits are measured leftwards, so they get the run's right edge as x.
            if (block)
                block->AddRunHits(m_DC, m_Font, m_Text, static_cast<std::size_t>(m_TextLength), index, *run,
                                  m_Font.rightToLeft ? x + run->width + line.extra : x, y, line.extra);
        }
        // Must stay the same formula as in AlignVertically, which sized the text with it. y also
        // moves on for lines that were not shown.
        y += (line.height + m_ExtraLineSpacing) * m_LineSpacing / 100 + line.gap;
        if (extraPixels > 0)
        {
            ++y;
            --extraPixels;
        }
    }
}

// TextBlock ------------------------------------------------------------------

void TextBlock::Clear()
{
    m_Segments.clear();
    m_Bounds.clear();
    ClearHits();
}

// Drops the results but keeps the segments. The prefixes must go too: they know their text only by
// its address, and the bytes there may have changed since the last render.
void TextBlock::ClearHits()
{
    m_RunPrefix = Prefix{};
    m_SegmentPrefix = Prefix{};
    m_SegmentCharacters.clear();
    m_Hits.clear();
    m_Line = 0;
    m_Hit = 0;
}

bool TextBlock::AddSegment(const char* text, std::size_t position, std::size_t count, u32 value)
{
    if (!text)
        return false;
    const auto* s = reinterpret_cast<const u8*>(text);
    const std::size_t length = std::strlen(text);
    if (position > length)
        return false;
    // position counts bytes and count counts characters, so the end is found by walking; a count
    // past the text's end stops there.
    std::size_t end = position;
    for (std::size_t n = 0; n < count && end < length; ++n)
        end += CharacterBytes(s, end, length);
    for (const Bounds& b : m_Bounds)
        if ((position >= b.first && position <= b.last) || (end >= b.first && end <= b.last))
            return false;
    m_Segments.push_back(std::make_unique<TextSegment>(TextSegment{position, count, value}));
    m_SegmentCharacters.clear();
    m_Bounds.push_back(Bounds{position, end});
    return true;
}

const TextHit* TextBlock::FirstHit()
{
    m_Line = 0;
    m_Hit = 0;
    return NextHit();
}

const TextHit* TextBlock::NextHit()
{
    // Lines without hits have empty lists and are passed over. The pointer returned belongs to the
    // block and is good until the hits are cleared.
    while (m_Line < m_Hits.size())
    {
        if (m_Hit < m_Hits[m_Line].size())
            return m_Hits[m_Line][m_Hit++].get();
        ++m_Line;
        m_Hit = 0;
    }
    return nullptr;
}

// Counts the characters before byte offset to, going on from where the last call stopped, so
// rising offsets cost one walk in all. Asking for 10 and then 25 walks only 10 to 25; a lower
// offset, another text or other break settings start again from 0.
long TextBlock::CharactersTo(Prefix& prefix, const TextFontDesc& desc, const u8* text, std::size_t length,
                             std::size_t to) const
{
    if (prefix.text != text || prefix.strip != (desc.stripBreaks != 0) || prefix.breakChar != desc.breakChar ||
        to < prefix.at)
        prefix = Prefix{text, desc.stripBreaks != 0, desc.breakChar, 0, 0};
    std::size_t i = prefix.at;
    long n = prefix.characters;
    for (; i < to && i < length; i += CharacterBytes(text, i, length))
        if (!prefix.strip || text[i] != prefix.breakChar)
            ++n;
    prefix.at = i;
    prefix.characters = n;
    return n;
}

// Finds the part of each segment that lies in this run and stores its rectangle and its place in
// the source. Segment and run are compared in characters counted from the text's start, the part
// is measured in the run's own text, and the result is then turned back into source bytes.
void TextBlock::AddRunHits(HDC dc, TextFontDesc& desc, const char* source, std::size_t length,
                           std::size_t line, const TextRun& run, int x, int y, int extra)
{
    if (!source || !desc.renderer)
        return;
    const auto* text = reinterpret_cast<const u8*>(source);
    const auto* runText = reinterpret_cast<const u8*>(run.text.c_str());
    const std::size_t runBytes = run.text.size();
    const long runCharacters = CountCharacters(runText, runBytes, 0, runBytes);
    // With stripped break characters the run's text lacks them: characters
    // are counted in the source without its break characters.
    if (m_SegmentCharacters.size() != m_Segments.size() || m_SegmentPrefix.text != text)
    {
        m_SegmentCharacters.clear();
        for (const auto& segment : m_Segments)
            m_SegmentCharacters.push_back(CharactersTo(m_SegmentPrefix, desc, text, length, segment->position));
        m_SegmentPrefix.text = text;
    }
    const long runStart = CharactersTo(m_RunPrefix, desc, text, length, run.source);
    // The byte offset of `characters` characters from `from` in the source,
    // break characters skipped apart when stripped.
    // With `toNext`, the break characters before the next character are
    // skipped too.
    auto advance = [&](std::size_t from, long characters, long& breaks, bool toNext)
    {
        breaks = 0;
        std::size_t i = from;
        for (long n = 0; i < length && n < characters;)
        {
            if (desc.stripBreaks && text[i] == desc.breakChar)
                ++breaks;
            else
                ++n;
            i += CharacterBytes(text, i, length);
        }
        while (toNext && desc.stripBreaks && i < length && text[i] == desc.breakChar)
        {
            ++breaks;
            ++i;
        }
        return i;
    };
    for (std::size_t s = 0; s < m_Segments.size(); ++s)
    {
        const auto& segment = m_Segments[s];
        // Both ends are clipped to the run: for a run of 8 characters starting at 10, a segment of
        // 5 from 7 gives before -3, so 0, and inside 2; one of 5 from 16 gives before 6 and inside
        // 2.
        long before = m_SegmentCharacters[s] - runStart;
        long inside = static_cast<long>(segment->count);
        if (before < 0)
        {
            inside += before;
            before = 0;
        }
        if (before + inside > runCharacters)
            inside = runCharacters - before;
        if (inside < 1 || inside > static_cast<long>(segment->count))
            continue;
        SIZE w1{0, 0}, w2{0, 0};
        desc.renderer->Measure(dc, runText, runBytes, &w1, extra, 0, static_cast<int>(before));
        const std::size_t firstByte = _mbsnbcnt(runText, static_cast<std::size_t>(before));
        desc.renderer->Measure(dc, runText, runBytes, &w2, extra, firstByte, static_cast<int>(inside));
        auto hit = std::make_unique<TextHit>();
        if (desc.rightToLeft)
        {
            hit->right = x - w1.cx;
            hit->left = hit->right - w2.cx;
        }
        else
        {
            hit->left = x + w1.cx;
            hit->right = hit->left + w2.cx;
        }
        hit->top = y;
        hit->bottom = y + run.height;
        hit->line = line;
        long breaksBefore = 0, breaksInside = 0;
        // With - as a stripped break character, a-b-c has the run abc: before 1 and inside 2 give
        // start 2, at b, and a count of 3, because the - inside belongs to the source's range.
        const std::size_t start = advance(run.source, before, breaksBefore, true);
        advance(start, inside, breaksInside, false);
        hit->position = start;
        hit->count = static_cast<std::size_t>(inside + breaksInside);
        hit->segment = segment.get();
        while (m_Hits.size() <= line)
            m_Hits.emplace_back();
        m_Hits[line].push_back(std::move(hit));
    }
}

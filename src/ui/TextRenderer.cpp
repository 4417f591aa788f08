/*
 * Measures and draws code-page text in three ways: from a cached table of ABC widths, from GDI's
 * character placement, and from plain text extents. The first two work out advances for the whole
 * text, spread the justification over them and use them both to measure and to draw, so the widths
 * agree as long as the direction is the same. The extent renderer adds the justification itself
 * when measuring and leaves the spreading to GDI when drawing. Prepare has to run with the new
 * font selected after a font change, because the first two renderers keep font data from it.
 */
#include "ui/TextRenderer.h"

#include "host/Mbcs.h"
#include "ui/TextManager.h"

#include <cmath>

namespace
{
// Bytes of the character at `p` within `count` bytes: a lead byte directly
// before the end or a terminator is one byte.
std::size_t CharacterBytes(const u8* text, std::size_t i, std::size_t count)
{
    // For i below count, i plus the result never exceeds count. The loops here rely on this to end
    // exactly at count and to touch text[i + 1] or advances[i + 1] without a check of their own.
    return (_ismbblead(text[i]) && i + 1 < count && text[i + 1] != 0) ? 2 : 1;
}

// Steps by characters, not bytes, so a trail byte that happens to equal breakChar is not counted.
std::size_t CountBreaks(const u8* text, std::size_t count, u8 breakChar)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; i += CharacterBytes(text, i, count))
        n += text[i] == breakChar;
    return n;
}
} // namespace

void SpreadJustification(const u8* text, std::size_t count, u8 breakChar, int extra, double start,
                         int* advances, const UINT* order)
{
    const std::size_t breaks = CountBreaks(text, count, breakChar);
    // Without break characters `extra` is dropped, which also keeps the division below from
    // dividing by zero.
    if (extra == 0 || breaks == 0)
        return;
    const double per = static_cast<double>(extra) / static_cast<double>(breaks);
    double accumulator = start;
    for (std::size_t i = 0; i < count; i += CharacterBytes(text, i, count))
    {
        if (text[i] != breakChar)
            continue;
        accumulator += per;
        // Truncation is toward zero, so a negative `extra` works the same way: -10 over 4 breaks
        // adds -2, -3, -2, -3. The fraction left in the accumulator carries over to the next
        // break.
        const int whole = static_cast<int>(accumulator); // truncated
        advances[order ? order[i] : i] += whole;
        accumulator -= whole;
    }
}

// Adds the advances of both bytes of a double-byte character, so it does not matter which byte
// holds the width. With advances 0, 12, 7 for a double-byte and a single-byte character, one
// character from byte 0 gives 12. `first` must be the start of a character; at or past `count` the
// sum is 0.
int TextRenderer::SumCharacters(const u8* text, std::size_t count, const int* advances, std::size_t first,
                                int characters)
{
    int width = 0;
    std::size_t i = first;
    for (int n = 0; i < count && (characters < 0 || n < characters); ++n)
    {
        const std::size_t bytes = CharacterBytes(text, i, count);
        for (std::size_t b = 0; b < bytes; ++b)
            width += advances[i + b];
        i += bytes;
    }
    return width;
}

// GdiTextRenderer ------------------------------------------------------------

void GdiTextRenderer::Prepare(HDC dc)
{
    // The table is indexed by character code, and a double-byte code is lead byte << 8 | trail
    // byte, so it needs 65,536 entries. It is filled in blocks of 256 codes, one block for each
    // lead byte value.
    const std::size_t size = m_Desc->doubleByte ? 65536 : 256;
    m_Widths.assign(size, ABC{0, 0, 0});
    for (std::size_t block = 0; block < size; block += 256)
        GetCharABCWidthsA(dc, static_cast<UINT>(block), static_cast<UINT>(block + 255), &m_Widths[block]);
}

// Fills one advance per byte from the table, then corrects the two visual ends so that the total
// covers the ink of the outer glyphs, and spreads `extra` last. The corrections belong to the ends
// of the whole text, not to a range measured within it.
void GdiTextRenderer::GetAdvances(HDC, const u8* text, std::size_t count, bool rightToLeft, int extra,
                                  int* advances)
{
    if (count == 0)
        return;
    // A code outside the table has zero width. This covers a double-byte code met with a 256-entry
    // table, and an empty table before Prepare has run.
    auto entry = [this](u32 code) -> const ABC&
    {
        static const ABC none{0, 0, 0};
        return code < m_Widths.size() ? m_Widths[code] : none;
    };
    std::size_t firstIndex = 0, lastIndex = 0; // where each end character's advance sits
    u32 firstCode = 0, lastCode = 0;
    for (std::size_t i = 0; i < count;)
    {
        const std::size_t bytes = CharacterBytes(text, i, count);
        const u32 code = bytes == 2 ? (static_cast<u32>(text[i]) << 8 | text[i + 1]) : text[i];
        const ABC& abc = entry(code);
        if (bytes == 2)
            advances[i] = 0;
        // abcB is unsigned while A and C may be negative, hence the cast. A = 1, B = 6, C = -2
        // gives an advance of 5.
        advances[i + bytes - 1] = abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
        if (i == 0)
        {
            firstIndex = bytes - 1;
            firstCode = code;
        }
        lastIndex = i + bytes - 1;
        lastCode = code;
        i += bytes;
    }
    // The end corrections: the left end loses its positive A, the right end
    // gains its negative C.
    const std::size_t leftIndex = rightToLeft ? lastIndex : firstIndex;
    // In right-to-left text the last character stands at the left, so the ends swap.
    const std::size_t rightIndex = rightToLeft ? firstIndex : lastIndex;
    const ABC& left = entry(rightToLeft ? lastCode : firstCode);
    const ABC& right = entry(rightToLeft ? firstCode : lastCode);
    // A one-character text gets both corrections on the same entry: with A = 1, B = 6, C = -2 the
    // advance 5 becomes 4, then 6, which is just the width of B.
    if (left.abcA > 0)
        advances[leftIndex] -= left.abcA;
    if (right.abcC < 0)
        advances[rightIndex] -= right.abcC;
    SpreadJustification(text, count, m_Desc->breakChar, extra, 0.0, advances);
}

bool GdiTextRenderer::Measure(HDC dc, const u8* text, std::size_t count, SIZE* size, int extra,
                              std::size_t first, int characters)
{
    if (!size || (!text && count))
        return false;
    if (characters == 0)
        return true;
    // The extra element keeps data() usable for an empty text. Advances are computed for the whole
    // text even when a part is measured, so the part's share of justification is the one it gets
    // in drawing.
    std::vector<int> advances(count + 1, 0);
    GetAdvances(dc, text, count, m_Desc->rightToLeft != 0, extra, advances.data());
    size->cx = SumCharacters(text, count, advances.data(), first, characters);
    size->cy = m_Desc->lineHeight;
    return true;
}

void GdiTextRenderer::Draw(HDC dc, const u8* text, std::size_t count, POINT at, bool rightToLeft, int extra)
{
    std::vector<int> advances(count + 1, 0);
    GetAdvances(dc, text, count, rightToLeft, extra, advances.data());
    ExtTextOutA(dc, at.x, at.y, rightToLeft ? ETO_RTLREADING : 0, nullptr,
                reinterpret_cast<const char*>(text), static_cast<UINT>(count), advances.data());
}

// PlacementTextRenderer ------------------------------------------------------

void PlacementTextRenderer::Prepare(HDC dc)
{
    // The font's language flags are kept for GetCharacterPlacementA. On GDI_ERROR they become 0,
    // since masking the error value would switch on every flag.
    const DWORD info = GetFontLanguageInfo(dc);
    m_Flags = info == GDI_ERROR ? 0 : (info & FLI_MASK);
    m_Shapes = (m_Flags & GCP_GLYPHSHAPE) != 0;
}

// Runs character placement and leaves glyphs and widths in output order, with `order` mapping a
// byte of the text to its output position. The byte at text[count] is read for a shaping font, so
// a non-empty text must have a readable byte after its end. False means GDI could not place the
// text.
bool PlacementTextRenderer::Place(HDC dc, const u8* text, std::size_t count, bool rightToLeft, int extra,
                                  Placement& out)
{
    out.order.assign(count + 1, 0);
    out.dx.assign(count + 1, 0);
    out.glyphs.assign(count + 1, 0);
    std::string classes(count + 1, '\0');
    if (rightToLeft && count)
        classes[0] = static_cast<char>(GCPCLASS_POSTBOUNDRTL);
    // A shaping font links the first glyph to what follows the text.
    if (m_Shapes && count && text[count] != m_Desc->terminator && text[count] != m_Desc->breakChar)
        out.glyphs[0] = GCPGLYPH_LINKAFTER;
    // nGlyphs goes in as the room in the arrays and comes back as the number of glyphs made. The
    // class and glyph arrays are input too: GCP_CLASSIN makes GDI read the class set above.
    GCP_RESULTSA results{};
    results.lStructSize = sizeof results;
    results.lpOrder = out.order.data();
    results.lpDx = out.dx.data();
    results.lpClass = classes.data();
    results.lpGlyphs = out.glyphs.data();
    results.nGlyphs = static_cast<UINT>(count);
    if (count && !GetCharacterPlacementA(dc, reinterpret_cast<const char*>(text), static_cast<int>(count),
                                         0x100000, &results, m_Flags | GCP_CLASSIN))
        return false;
    out.glyphCount = count ? results.nGlyphs : 0;
    // The accumulator starts a hair above 0 so that exact shares are taken whole.
    SpreadJustification(text, count, m_Desc->breakChar, extra, std::ldexp(1.0, -31), out.dx.data(),
                        out.order.data());
    return true;
}

bool PlacementTextRenderer::Measure(HDC dc, const u8* text, std::size_t count, SIZE* size, int extra,
                                    std::size_t first, int characters)
{
    if (!size || (!text && count))
        return false;
    if (characters == 0)
        return true;
    Placement placed;
    if (!Place(dc, text, count, m_Desc->rightToLeft != 0, extra, placed))
        return false;
    int width = 0;
    std::size_t i = first;
    for (int n = 0; i < count && (characters < 0 || n < characters); ++n)
    {
        // dx is in output order, so the lookup goes through order[i]. Only the first byte of a
        // double-byte character is looked up, which counts its width once.
        width += placed.dx[placed.order[i]];
        i += CharacterBytes(text, i, count);
    }
    size->cx = width;
    size->cy = m_Desc->lineHeight;
    return true;
}

// Turns the output-order widths back into one advance per byte of the text. When placement fails,
// `advances` stays as the caller left it.
void PlacementTextRenderer::GetAdvances(HDC dc, const u8* text, std::size_t count, bool rightToLeft,
                                        int extra, int* advances)
{
    Placement placed;
    if (!Place(dc, text, count, rightToLeft, extra, placed))
        return;
    for (std::size_t i = 0; i < count;)
    {
        const std::size_t bytes = CharacterBytes(text, i, count);
        if (bytes == 2)
            advances[i] = 0;
        advances[i + bytes - 1] = placed.dx[placed.order[i]];
        i += bytes;
    }
}

void PlacementTextRenderer::Draw(HDC dc, const u8* text, std::size_t count, POINT at, bool rightToLeft,
                                 int extra)
{
    Placement placed;
    if (!Place(dc, text, count, rightToLeft, extra, placed))
        return;
    // With ETO_GLYPH_INDEX GDI reads the string as 16-bit glyph indices, hence the cast, and the
    // length is a glyph count, which may differ from the byte count.
    ExtTextOutA(dc, at.x, at.y, ETO_GLYPH_INDEX | (rightToLeft ? ETO_RTLREADING : 0), nullptr,
                reinterpret_cast<const char*>(placed.glyphs.data()), placed.glyphCount, placed.dx.data());
}

// ExtentTextRenderer ---------------------------------------------------------

bool ExtentTextRenderer::Measure(HDC dc, const u8* text, std::size_t count, SIZE* size, int extra,
                                 std::size_t first, int characters)
{
    if (!size || (!text && count))
        return false;
    if (characters == 0)
        return true;
    const char* s = reinterpret_cast<const char*>(text);
    const std::size_t breaks = CountBreaks(text, count, m_Desc->breakChar);
    SIZE extent{0, 0};
    if (first == 0 && characters < 0)
    {
        if (!GetTextExtentPoint32A(dc, s, static_cast<int>(count), &extent))
            return false;
        if (count)
        {
            // The start of the last character is found by walking from the front, because a trail
            // byte cannot be told from a lead byte when looking backwards.
            std::size_t last = 0;
            for (std::size_t i = 0; i < count; i += CharacterBytes(text, i, count))
                last = i;
            const UINT code = CharacterBytes(text, last, count) == 2
                                  ? (static_cast<UINT>(text[last]) << 8 | text[last + 1])
                                  : text[last];
            ABC abc{0, 0, 0};
            // A negative C means the last glyph's ink reaches past its advance; subtracting it
            // widens the extent to take that in.
            if (GetCharABCWidthsA(dc, code, code, &abc) && abc.abcC < 0)
                extent.cx -= abc.abcC;
        }
        if (breaks)
            extent.cx += extra;
    }
    else
    {
        // A range is measured as the difference of two prefixes, the text up to its end less the
        // text before it. It gets the share of `extra` that its breaks have among all breaks: 10
        // over 4 breaks with 1 in the range is 2.5, rounded to 3.
        std::size_t end = first, rangeBreaks = 0;
        for (int n = 0; end < count && (characters < 0 || n < characters); ++n)
        {
            rangeBreaks += text[end] == m_Desc->breakChar;
            end += CharacterBytes(text, end, count);
        }
        SIZE before{0, 0}, through{0, 0};
        if (!GetTextExtentPoint32A(dc, s, static_cast<int>(first), &before) ||
            !GetTextExtentPoint32A(dc, s, static_cast<int>(end), &through))
            return false;
        extent.cx = through.cx - before.cx;
        if (breaks)
            extent.cx += static_cast<LONG>(std::lround(
                static_cast<double>(extra) * static_cast<double>(rangeBreaks) / static_cast<double>(breaks)));
    }
    size->cx = extent.cx;
    size->cy = m_Desc->lineHeight;
    return true;
}

void ExtentTextRenderer::Draw(HDC dc, const u8* text, std::size_t count, POINT at, bool rightToLeft,
                              int extra)
{
    const std::size_t breaks = CountBreaks(text, count, m_Desc->breakChar);
    const bool justify = extra != 0 && breaks != 0;
    if (justify)
        SetTextJustification(dc, extra, static_cast<int>(breaks));
    ExtTextOutA(dc, at.x, at.y, rightToLeft ? ETO_RTLREADING : 0, nullptr,
                reinterpret_cast<const char*>(text), static_cast<UINT>(count), nullptr);
    // The justification is a setting of the device context and would otherwise stretch the next
    // text drawn with it.
    if (justify)
        SetTextJustification(dc, 0, 0);
}

#pragma once
// The text library's measuring and drawing strategies and its line-break
// rules, chosen by the font's language when a font is selected.
//
// Texts are the bytes of the current multi-byte code page (_setmbcp); a
// count is in bytes unless it says characters. Advances are one per byte:
// a double-byte character's advance goes to its second byte, its first gets 0.
#include "host/Gdi.h"

#include <string>
#include <vector>

struct TextFontDesc;

// Spreads `extra` pixels over the break characters of `text` as a digital
// differential analyser: each break character adds per = extra / breaks to
// an accumulator that starts at `start`, and takes its whole part (10 over
// 4 breaks: 2, 3, 2, 3). The pixels go to advances[i], or advances[order[i]].
void SpreadJustification(const u8* text, std::size_t count, u8 breakChar, int extra, double start,
                         int* advances, const UINT* order = nullptr);

class TextRenderer
{
public:
    explicit TextRenderer(TextFontDesc* desc) : m_Desc(desc) {}
    virtual ~TextRenderer() = default;
    // Refreshes what the renderer keeps of the font after a font change.
    virtual void Prepare(HDC dc) = 0;
    // The width of `characters` characters (-1: all; 0 leaves `size` as it
    // is) from the byte `first`, with `extra` spread as in drawing; the height
    // is the description's line height.
    virtual bool Measure(HDC dc, const u8* text, std::size_t count, SIZE* size, int extra, std::size_t first,
                         int characters) = 0;
    virtual void GetAdvances(HDC dc, const u8* text, std::size_t count, bool rightToLeft, int extra,
                             int* advances) = 0;
    virtual void Draw(HDC dc, const u8* text, std::size_t count, POINT at, bool rightToLeft, int extra) = 0;

protected:
    // Sums advances[first ..] over `characters` characters of the text.
    static int SumCharacters(const u8* text, std::size_t count, const int* advances, std::size_t first,
                             int characters);
    TextFontDesc* m_Desc;
};

// Widths from a table of ABC widths filled once per font.
class GdiTextRenderer final : public TextRenderer
{
public:
    using TextRenderer::TextRenderer;
    void Prepare(HDC dc) override;
    bool Measure(HDC dc, const u8* text, std::size_t count, SIZE* size, int extra, std::size_t first,
                 int characters) override;
    void GetAdvances(HDC dc, const u8* text, std::size_t count, bool rightToLeft, int extra,
                     int* advances) override;
    void Draw(HDC dc, const u8* text, std::size_t count, POINT at, bool rightToLeft, int extra) override;

    const std::vector<ABC>& Widths() const { return m_Widths; }

private:
    std::vector<ABC> m_Widths; // 256 entries, or 65,536 for a double-byte font
};

// Widths and glyphs from the platform's character placement.
class PlacementTextRenderer final : public TextRenderer
{
public:
    using TextRenderer::TextRenderer;
    void Prepare(HDC dc) override;
    bool Measure(HDC dc, const u8* text, std::size_t count, SIZE* size, int extra, std::size_t first,
                 int characters) override;
    void GetAdvances(HDC dc, const u8* text, std::size_t count, bool rightToLeft, int extra,
                     int* advances) override;
    void Draw(HDC dc, const u8* text, std::size_t count, POINT at, bool rightToLeft, int extra) override;

private:
    struct Placement
    {
        std::vector<UINT> order;
        std::vector<int> dx;
        std::vector<WCHAR> glyphs;
        UINT glyphCount = 0;
    };
    bool Place(HDC dc, const u8* text, std::size_t count, bool rightToLeft, int extra, Placement& out);

    DWORD m_Flags = 0;
    bool m_Shapes = false;
};

// Widths from plain text extents.
class ExtentTextRenderer final : public TextRenderer
{
public:
    using TextRenderer::TextRenderer;
    void Prepare(HDC) override {}
    bool Measure(HDC dc, const u8* text, std::size_t count, SIZE* size, int extra, std::size_t first,
                 int characters) override;
    void GetAdvances(HDC, const u8*, std::size_t, bool, int, int*) override {}
    void Draw(HDC dc, const u8* text, std::size_t count, POINT at, bool rightToLeft, int extra) override;
};

class LineBreakRule
{
public:
    explicit LineBreakRule(TextFontDesc* desc) : m_Desc(desc) {}
    virtual ~LineBreakRule() = default;
    // `overflow` points just past the shortest prefix of the line that no
    // longer fits; the result is where the line ends, at or after `start`.
    // The next line starts there, after `skip` characters and then every
    // break character.
    virtual const u8* FindBreak(const u8* start, const u8* overflow, int* skip) = 0;

protected:
    TextFontDesc* m_Desc;
};

// Breaks at the break character and tabs; a break character before "?", "!"
// or ":" is no break opportunity.
class WesternBreakRule final : public LineBreakRule
{
public:
    using LineBreakRule::LineBreakRule;
    const u8* FindBreak(const u8* start, const u8* overflow, int* skip) override;
};

// The lists of an East Asian rule, in code-page bytes, one entry a character.
// The entries of the East Asian rules' lists that had no form in their code
// page when the lists were made (0 when every rule made so far is whole).
u32 LostLineBreakListEntries();

struct EastAsianBreakLists
{
    std::vector<std::string> hanging;
    std::vector<std::string> noEnd;
    std::vector<std::string> noStart;
};

// Breaks between any two characters, but for the hanging marks, the
// characters that may not end a line and those that may not start one.
class EastAsianBreakRule : public LineBreakRule
{
public:
    EastAsianBreakRule(TextFontDesc* desc, const EastAsianBreakLists& lists)
        : LineBreakRule(desc), m_Lists(lists)
    {
    }
    const u8* FindBreak(const u8* start, const u8* overflow, int* skip) override;

private:
    static bool InList(const std::vector<std::string>& list, const u8* character);
    const EastAsianBreakLists& m_Lists;
};

class JapaneseBreakRule final : public EastAsianBreakRule
{
public:
    explicit JapaneseBreakRule(TextFontDesc* desc);
};
class SimplifiedChineseBreakRule final : public EastAsianBreakRule
{
public:
    explicit SimplifiedChineseBreakRule(TextFontDesc* desc);
};
class TraditionalChineseBreakRule final : public EastAsianBreakRule
{
public:
    explicit TraditionalChineseBreakRule(TextFontDesc* desc);
};
class KoreanBreakRule final : public EastAsianBreakRule
{
public:
    explicit KoreanBreakRule(TextFontDesc* desc);
};

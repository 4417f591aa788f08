#pragma once
// The engine's text library, "Velk Text Library Version 2.58.01": a text of
// paragraphs laid out in a frame, broken into lines by language-aware rules,
// aligned, and drawn through GDI into a device context; while drawing it
// reports one rectangle per line and the rectangles of marked pieces.
//
// Texts are 8-bit strings of the current multi-byte code page, stepped
// through character by character so that double-byte characters are never
// split. Every position that leaves a call (line values, segment and hit
// positions) is a byte offset into the manager's text, never an address.
// Main thread only; the error text is one buffer of the library.
#include "host/Gdi.h"
#include "ui/TextRenderer.h"

#include <memory>
#include <string>
#include <vector>

class CRectList;

constexpr int kTextLibraryVersion = 25801;
constexpr int kTextErrorNoText = -7425;
constexpr int kTextErrorRunLength = -7430;
constexpr int kTextErrorRangeLength = -7440;
constexpr int kTextErrorMeasure = -7450;

using TextLanguage = u8;

// The language of a GDI character set (0 when the set is not known).
TextLanguage TextLanguageOfCharSet(u32 charSet);

struct TextFontDesc
{
    TextFontDesc();
    ~TextFontDesc();
    TextFontDesc(const TextFontDesc&) = delete;
    TextFontDesc& operator=(const TextFontDesc&) = delete;

    // CreateFontA with the fourteen fields below; null on failure.
    HFONT CreateFontHandle();
    // Selects `font` into the context, reads its metrics and chooses the
    // break rule and renderer by its language; the same font again keeps
    // the renderer (without Prepare). Returns the object selected before,
    // and leaves `font` selected.
    HGDIOBJ Select(HDC dc, HFONT font);
    void ReadMetrics(HDC dc);

    // CreateFontA fields.
    int height = 12;
    int width = 9;
    int escapement = 0;
    int orientation = 0;
    int weight = 400;
    u8 italic = 0;
    u8 underline = 0;
    u8 strikeOut = 0;
    u8 charSet = DEFAULT_CHARSET;
    u8 outPrecision = 0;
    u8 clipPrecision = 0;
    u8 quality = ANTIALIASED_QUALITY;
    u8 pitchAndFamily = VARIABLE_PITCH;
    const char* faceName = "Arial";

    u8 breakChar = ' ';
    u8 tabChar = 9;
    u8 terminator = 0;
    int paragraphMode = 1; // 0: CR ends a paragraph, 1: LF, 2: CR LF
    TextLanguage language = 0;
    int lineHeight = 0;
    std::unique_ptr<LineBreakRule> breakRule;
    int forcedLanguage = 0; // 0: from the font
    u8 rightToLeft = 0;
    u8 stripBreaks = 0;
    u8 doubleByte = 0;
    HFONT font = nullptr;
    int averageWidth = 0;
    std::unique_ptr<TextRenderer> renderer;
};

struct TextParagraph
{
    std::size_t source = 0; // byte offset in the text
    std::string bytes;      // the paragraph, then the terminator character
};

struct TextRun
{
    int x = 0;
    int height = 0;
    int width = 0;
    std::string text;
    COLORREF textColor = 0;
    COLORREF backColor = 0;
    u8 transparent = 1;
    std::size_t source = 0; // byte offset in the text
};

struct TextLine
{
    int width = 0;
    int offset = 0;
    int verticalOffset = 0;
    int extra = 0;
    int gap = 0;
    int extraPixels = 0;
    int height = 0;
    std::size_t value = 0; // byte offset of the line's start in the text
    u8 last = 0;
    std::vector<std::unique_ptr<TextRun>> runs;
};

struct TextSegment
{
    std::size_t position = 0; // byte offset in the text
    std::size_t count = 0;    // characters
    u32 value = 0;
};

struct TextHit
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    std::size_t line = 0;
    std::size_t position = 0; // byte offset in the text
    std::size_t count = 0;    // characters
    const TextSegment* segment = nullptr;
};

// Marked pieces of a text and, after a display, where they were drawn.
class TextBlock
{
public:
    TextBlock() = default;
    ~TextBlock() = default;
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    void Clear();
    void ClearHits();
    // Marks `count` characters of `text` from the byte `position`. Refused
    // when its first or last byte position lies within an existing segment's
    // (both bounds included: touching segments are refused too).
    bool AddSegment(const char* text, std::size_t position, std::size_t count, u32 value);
    // All hits, line by line, each line's in the order recorded.
    const TextHit* FirstHit();
    const TextHit* NextHit();

    const std::vector<std::unique_ptr<TextSegment>>& Segments() const { return m_Segments; }
    // Records where the segments fall in a drawn run of line `line` of the
    // `length` bytes of `text`, the run starting at x (its right end for
    // right-to-left text).
    void AddRunHits(HDC dc, TextFontDesc& desc, const char* text, std::size_t length, std::size_t line,
                    const TextRun& run, int x, int y, int extra);

private:
    struct Bounds
    {
        std::size_t first;
        std::size_t last;
    };
    // The characters of a text (its break characters apart when they are
    // stripped) from its start to a byte offset, counted on from the offset
    // asked before: the runs come in their order, so the hits of a long
    // text cost each run only its own characters.
    struct Prefix
    {
        const u8* text = nullptr;
        bool strip = false;
        u8 breakChar = 0;
        std::size_t at = 0;
        long characters = 0;
    };
    long CharactersTo(Prefix& prefix, const TextFontDesc& desc, const u8* text, std::size_t length,
                      std::size_t to) const;

    std::vector<std::unique_ptr<TextSegment>> m_Segments;
    std::vector<Bounds> m_Bounds;
    Prefix m_RunPrefix;
    // Each segment's start counted once a text.
    std::vector<long> m_SegmentCharacters;
    Prefix m_SegmentPrefix;
    std::vector<std::vector<std::unique_ptr<TextHit>>> m_Hits;
    std::size_t m_Line = 0;
    std::size_t m_Hit = 0;
};

class TextManager
{
public:
    TextManager();
    ~TextManager();
    TextManager(const TextManager&) = delete;
    TextManager& operator=(const TextManager&) = delete;

    // Warns (a message box) when the header version differs from the
    // library's, keeps the banner, reads the system version; false when that
    // cannot be read.
    bool CheckVersion(int headerVersion);
    static const char* GetErrorText(int code, int detail);
    void SetError(int code, int detail)
    {
        m_ErrorCode = code;
        m_ErrorDetail = detail;
    }
    int GetErrorCode() const { return m_ErrorCode; }
    int GetErrorDetail() const { return m_ErrorDetail; }
    const char* GetBanner() const { return m_Banner; }

    // Lays the text out in the frame and draws it (when the draw flag is
    // set), adding one rectangle per drawn line to `lines` and the hits of
    // the block's segments to `block`.
    bool Display(HDC dc, CRectList* lines, TextBlock* block);

    const char* m_Banner = nullptr;
    int m_ErrorCode = 0;
    int m_ErrorDetail = 0;
    TextFontDesc m_Font;
    int m_FrameLeft = 0, m_FrameTop = 0, m_FrameRight = 0, m_FrameBottom = 0;
    int m_MarginLeft = 0, m_MarginRight = 0, m_MarginTop = 0, m_MarginBottom = 0;
    int m_TextLength = 0;
    const char* m_Text = "";
    COLORREF m_TextColor = 0xFFFFFF;
    COLORREF m_BackColor = 0;
    u8 m_Transparent = 1;
    int m_LineSpacing = 100;
    int m_ExtraLineSpacing = 0;
    int m_HorizontalAlign = 0; // 0 left, 1 right, 2 centre, 3 justify, 4 natural
    int m_VerticalAlign = 0;   // 0 top, 1 bottom, 2 centre, 3 spread
    u8 m_JustifyLastLines = 0;
    std::vector<std::unique_ptr<TextParagraph>> m_Paragraphs;
    u8 m_SaveState = 1;
    u8 m_BreakWords = 0;
    u8 m_WholeLines = 0;
    u8 m_FitInFrame = 0;
    u8 m_Draw = 1;
    HDC m_DC = nullptr;
    UINT m_SavedAlign = 0;
    int m_SavedMapMode = 0;
    COLORREF m_SavedTextColor = 0;
    COLORREF m_SavedBackColor = 0;
    int m_SavedBackMode = 0;
    HGDIOBJ m_SavedFont = nullptr;

private:
    bool Render(CRectList* lines, TextBlock* block);
    void SaveDCState();
    void RestoreDCState();
    void PrepareDC();
    bool SplitParagraphs();
    void MeasureRange(const u8* start, const u8* end, int x0, int* x, int* height);
    void BreakLines(std::vector<std::unique_ptr<TextLine>>& lines);
    void AddRun(std::vector<std::unique_ptr<TextLine>>& lines, std::size_t index,
                const TextParagraph& paragraph, const u8* start, const u8* end, int lineX, int measuredX,
                int measuredHeight, bool last);
    void AlignHorizontally(std::vector<std::unique_ptr<TextLine>>& lines);
    void AlignVertically(std::vector<std::unique_ptr<TextLine>>& lines);
    void DrawLines(std::vector<std::unique_ptr<TextLine>>& lines, CRectList* rects, TextBlock* block);
    bool FitsInFrame(int x, int y, int w, int h) const;
    std::size_t RangeBytes(const u8* start, const u8* end);
};

// Copies a font file into the Windows fonts folder and makes it known (and,
// with `registerIt`, registers it under `displayName`); the engine never
// calls them.
bool InstallFontFile(const char* path, bool registerIt, const char* displayName);
bool UninstallFontFile(const char* path, const char* displayName);

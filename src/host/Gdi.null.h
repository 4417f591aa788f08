#pragma once
// The null font engine for tests: every font has fixed metrics that the test
// sets (cell height, ascent, average width, a width per character code and a
// default width), draws each glyph as a filled box of its width and the
// ascent's height, and records every ExtTextOutA drawn in it. Font files are
// remembered by path. Install it with CScopedNullFontEngine.
#include "host/Gdi.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class CNullFontEngine;

struct CNullFontMetrics
{
    int height = 16;
    int ascent = 13;
    int averageWidth = 8;
    int defaultWidth = 8;      // every code without its own width
    std::map<u32, int> widths; // by code (lead x 256 + trail)
    std::map<u32, ABC> abc;    // codes with bearings of their own
    std::set<u32> missing;     // codes that are no character (default glyph)

    // Cells `height` high (`ascent` above the baseline), every box `width` wide.
    void Boxes(int cellHeight, int cellAscent, int width)
    {
        height = cellHeight;
        ascent = cellAscent;
        averageWidth = width;
        defaultWidth = width;
    }
};

class CNullFont final : public CHostFont
{
public:
    CNullFont(CNullFontEngine& engine, const CHostFontRequest& request);
    ~CNullFont() override;

    void GetMetrics(TEXTMETRICA& metrics) override;
    u32 GlyphOfCode(u32 code) override;
    ABC GlyphAbc(u32 glyph) override;
    bool RenderGlyph(u32 glyph, CHostGlyphBitmap& bitmap) override;
    void OnTextOut(const CHostTextOut& out) override;

    const CHostFontRequest request;

private:
    CNullFontEngine& m_Engine;
    std::vector<u8> m_Box;
};

class CNullFontEngine final : public CHostFontEngine
{
public:
    CNullFontEngine();
    ~CNullFontEngine() override;

    HFONT CreateFont(const CHostFontRequest& request) override;
    HFONT DefaultFont() override { return m_Default; }
    bool AddFontFile(const std::string& path) override;
    bool RemoveFontFile(const std::string& path) override;

    // The metrics of every font, read at each call (a test may change them).
    CNullFontMetrics metrics;
    // Glyph code of the default glyph (a code that is no character).
    static constexpr u32 kDefaultGlyph = 0xFFFFFFFFu;
    // CreateFontA answers null while set.
    bool failCreate = false;
    std::vector<CHostFontRequest> created;
    int deleted = 0;
    std::vector<CHostTextOut> textOuts;
    std::set<std::string> fontFiles;

private:
    friend class CNullFont;
    CNullFont* m_Default = nullptr;
};

// Installs a null font engine for the lifetime of the scope.
class CScopedNullFontEngine
{
public:
    CScopedNullFontEngine() : m_Previous(SetHostFontEngine(&engine)) {}
    ~CScopedNullFontEngine() { SetHostFontEngine(m_Previous); }
    CScopedNullFontEngine(const CScopedNullFontEngine&) = delete;
    CScopedNullFontEngine& operator=(const CScopedNullFontEngine&) = delete;
    CNullFontEngine engine;

private:
    CHostFontEngine* m_Previous;
};

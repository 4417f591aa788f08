/*
 * Gives a test fonts whose measurements and glyph pictures come from one metrics record in the
 * engine instead of from font data. Each font keeps a reference to its engine and reads that
 * record anew at every query, so a change applies at once to fonts already made. Text output,
 * creations and deletions are logged in the engine, which therefore has to outlive its fonts.
 */
#include "host/Gdi.null.h"

CNullFont::CNullFont(CNullFontEngine& engine, const CHostFontRequest& r)
    : CHostFont(r.charSet), request(r), m_Engine(engine)
{
}

CNullFont::~CNullFont()
{
    ++m_Engine.deleted;
}

void CNullFont::GetMetrics(TEXTMETRICA& tm)
{
    const CNullFontMetrics& m = m_Engine.metrics;
    tm = TEXTMETRICA{};
    tm.tmHeight = m.height;
    tm.tmAscent = m.ascent;
    tm.tmDescent = m.height - m.ascent;
    tm.tmAveCharWidth = m.averageWidth;
    tm.tmMaxCharWidth = m.defaultWidth;
    tm.tmWeight = request.weight;
    tm.tmFirstChar = 32;
    tm.tmLastChar = 255;
    tm.tmDefaultChar = 31;
    tm.tmBreakChar = 32;
    tm.tmItalic = request.italic ? 1 : 0;
    tm.tmCharSet = static_cast<BYTE>(CharSet());
}

u32 CNullFont::GlyphOfCode(u32 code)
{
    return m_Engine.metrics.missing.count(code) ? CNullFontEngine::kDefaultGlyph : code;
}

// An entry in abc wins over one in widths, which wins over the default width; the last two give
// zero bearings, so the advance is the box alone.
ABC CNullFont::GlyphAbc(u32 glyph)
{
    const CNullFontMetrics& m = m_Engine.metrics;
    if (auto found = m.abc.find(glyph); found != m.abc.end())
        return found->second;
    auto width = m.widths.find(glyph);
    const int w = width != m.widths.end() ? width->second : m.defaultWidth;
    return ABC{0, static_cast<UINT>(w), 0};
}

bool CNullFont::RenderGlyph(u32 glyph, CHostGlyphBitmap& bitmap)
{
    const ABC abc = GlyphAbc(glyph);
    const CNullFontMetrics& m = m_Engine.metrics;
    // A box one pixel narrower than the glyph's black part, so that
    // neighbours stay apart; the default glyph is an outline.
    const u32 width = abc.abcB > 1 ? abc.abcB - 1 : abc.abcB;
    const u32 rows = m.ascent > 0 ? static_cast<u32>(m.ascent) : 0;
    m_Box.assign(static_cast<std::size_t>(width) * rows, 255);
    if (glyph == CNullFontEngine::kDefaultGlyph)
        for (u32 y = 1; y + 1 < rows; ++y)
            for (u32 x = 1; x + 1 < width; ++x)
                m_Box[y * width + x] = 0;
    // The bitmap borrows m_Box, so its pixels hold only until the next RenderGlyph on this font or
    // the font's deletion. With the default metrics the box is 7 by 13.
    bitmap.coverage = m_Box.data();
    bitmap.width = width;
    bitmap.rows = rows;
    bitmap.pitch = static_cast<i32>(width);
    bitmap.left = abc.abcA;
    bitmap.top = m.ascent;
    return true;
}

void CNullFont::OnTextOut(const CHostTextOut& out)
{
    m_Engine.textOuts.push_back(out);
}

CNullFontEngine::CNullFontEngine()
{
    CHostFontRequest r;
    r.height = 16;
    r.weight = FW_NORMAL;
    r.charSet = DEFAULT_CHARSET;
    r.face = "System";
    m_Default = new CNullFont(*this, r);
    m_Default->stock = true;
}

CNullFontEngine::~CNullFontEngine()
{
    // Deleted in the destructor's body, while the members still live, because ~CNullFont counts
    // itself in deleted.
    delete m_Default;
}

HFONT CNullFontEngine::CreateFont(const CHostFontRequest& request)
{
    // A refused request is not recorded, so created lists only requests that went on to make a
    // font.
    if (failCreate)
        return nullptr;
    created.push_back(request);
    return new CNullFont(*this, request);
}

bool CNullFontEngine::AddFontFile(const std::string& path)
{
    return fontFiles.insert(path).second;
}

bool CNullFontEngine::RemoveFontFile(const std::string& path)
{
    return fontFiles.erase(path) != 0;
}

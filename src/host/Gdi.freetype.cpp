// The real font engine: faces found by fontconfig, loaded and rendered by
// FreeType, rendered glyphs kept in a bounded cache.
#include "host/Gdi.h"

#include "host/Mbcs.h"
#include "host/Text.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <unordered_map>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#if defined(__SANITIZE_ADDRESS__)
// fontconfig leaks blocks of its own while FcInit parses its configuration
// files (unreachable once parsed, whatever the caller does); in a sanitizer
// build the leak checker is told to pass over them, so that its reports are
// about this program. Linked wherever the fonts are, as this file is.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif

namespace
{
// Rendered glyphs by (face, size, mode, glyph), the least recently used
// dropped beyond the bound.
class CGlyphCache
{
public:
    // Counts glyphs, not bytes, across the fonts of one engine, which share its cache.
    static constexpr std::size_t kCapacity = 4096;

    struct Key
    {
        // The engine's number for a file and face index, not the FT_Face pointer, so two fonts
        // opened on the same face share their glyphs.
        u64 face;
        u32 xSize;
        u32 ySize;
        u32 mode;
        u32 glyph;
        bool operator==(const Key&) const = default;
    };
    // bitmap.coverage points into this entry's own coverage vector. List nodes do not move, so the
    // pointer holds until the entry is dropped.
    struct Entry
    {
        Key key;
        std::vector<u8> coverage;
        CHostGlyphBitmap bitmap;
    };

    // A hit becomes the most recently used entry. splice relinks the node without copying it and
    // keeps its iterator valid, so the index needs no update.
    Entry* Find(const Key& key)
    {
        auto found = m_Index.find(key);
        if (found == m_Index.end())
            return nullptr;
        m_Order.splice(m_Order.begin(), m_Order, found->second);
        return &*found->second;
    }
    // The key must not be present yet; RenderGlyph calls this only after Find has missed. The
    // caller fills in the blank entry returned.
    Entry& Insert(const Key& key)
    {
        if (m_Order.size() >= kCapacity)
        {
            // The index goes first, because the key it is erased by lives in the list node that
            // pop_back destroys.
            m_Index.erase(m_Order.back().key);
            m_Order.pop_back();
        }
        m_Order.push_front(Entry{key, {}, {}});
        m_Index[key] = m_Order.begin();
        return m_Order.front();
    }

private:
    struct Hash
    {
        std::size_t operator()(const Key& k) const
        {
            std::size_t h = std::hash<u64>()(k.face);
            for (u32 v : {k.xSize, k.ySize, k.mode, k.glyph})
                h = h * 1000003u ^ v;
            return h;
        }
    };
    // Most recently used at the front, so the back is the one to drop.
    std::list<Entry> m_Order;
    std::unordered_map<Key, std::list<Entry>::iterator, Hash> m_Index;
};

class CFreeTypeEngine;

// One face at one fixed size. The font owns its FT_Face and remembers code lookups and ABC widths
// itself, while rendered coverage goes to the engine's cache and outlives the font.
class CFreeTypeFont final : public CHostFont
{
public:
    CFreeTypeFont(CFreeTypeEngine& engine, FT_Face face, u64 faceId, const CHostFontRequest& request);
    ~CFreeTypeFont() override { FT_Done_Face(m_Face); }

    void GetMetrics(TEXTMETRICA& metrics) override { metrics = m_Metrics; }
    u32 GlyphOfCode(u32 code) override;
    ABC GlyphAbc(u32 glyph) override;
    bool RenderGlyph(u32 glyph, CHostGlyphBitmap& bitmap) override;

private:
    CFreeTypeEngine& m_Engine;
    FT_Face m_Face;
    u64 m_FaceId;
    u32 m_XSize = 0; // 26.6 pixels
    u32 m_YSize = 0;
    bool m_Mono = false;
    TEXTMETRICA m_Metrics{};
    // -1 marks a code not looked up yet; 0 cannot, being a real answer (the default glyph).
    std::vector<i32> m_SingleByte = std::vector<i32>(256, -1);
    std::unordered_map<u32, u32> m_DoubleByte;
    std::unordered_map<u32, ABC> m_Abc;
};

class CFreeTypeEngine final : public CHostFontEngine
{
public:
    // If either library fails to start, m_Ready stays false and CreateFont and AddFontFile report
    // failure without touching them.
    CFreeTypeEngine() { m_Ready = FT_Init_FreeType(&m_Library) == 0 && FcInit(); }

    HFONT CreateFont(const CHostFontRequest& request) override
    {
        if (!m_Ready)
            return nullptr;
        std::string file;
        int index = 0;
        if (!Match(request, file, index))
            return nullptr;
        FT_Face face = nullptr;
        if (FT_New_Face(m_Library, file.c_str(), index, &face) != 0)
            return nullptr;
        // Matching picks the nearest font, so asking for a scalable one does not guarantee it. The
        // font's constructor derives its size from outline units, so bitmap-only faces are
        // refused.
        if (!FT_IS_SCALABLE(face))
        {
            FT_Done_Face(face);
            return nullptr;
        }
        const std::string key = file + "#" + std::to_string(index);
        // A known face keeps its id and a new one gets the count plus one: 1, then 2. Entries are
        // never removed, so an id is never reused and cached glyphs cannot be taken for another
        // face's.
        auto id = m_FaceIds.try_emplace(key, m_FaceIds.size() + 1).first->second;
        return new CFreeTypeFont(*this, face, id, request);
    }

    HFONT DefaultFont() override
    {
        if (!m_DefaultTried)
        {
            // Set before the attempt, so a failure is remembered too and later calls return null
            // without searching again.
            m_DefaultTried = true;
            CHostFontRequest r;
            r.height = 16;
            r.weight = FW_NORMAL;
            r.charSet = DEFAULT_CHARSET;
            r.quality = ANTIALIASED_QUALITY;
            r.face = "Arial";
            m_Default = CreateFont(r);
            if (m_Default)
                m_Default->stock = true;
        }
        return m_Default;
    }

    bool AddFontFile(const std::string& path) override
    {
        if (!m_Ready || !FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())))
            return false;
        // Kept so that RemoveFontFile can rebuild the set. A path added twice is listed twice and
        // needs two removals.
        m_AppFonts.push_back(path);
        return true;
    }

    bool RemoveFontFile(const std::string& path) override
    {
        auto found = std::find(m_AppFonts.begin(), m_AppFonts.end(), path);
        if (found == m_AppFonts.end())
            return false;
        m_AppFonts.erase(found);
        // fontconfig can only drop all application fonts at once, so the remaining ones are added
        // again. Fonts already created keep the face they opened.
        FcConfigAppFontClear(nullptr);
        for (const std::string& p : m_AppFonts)
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(p.c_str()));
        return true;
    }

    CGlyphCache& Cache() { return m_Cache; }

private:
    // Finds the file and face index nearest to the request. An unknown family name still yields
    // some font; false means that fontconfig gave no match or no file path.
    static bool Match(const CHostFontRequest& request, std::string& file, int& index)
    {
        FcPattern* pattern = FcPatternCreate();
        if (!pattern)
            return false;
        // Arial's metrics are Liberation Sans's: ask for it first.
        if (EqualsIgnoringCase(request.face, "Arial"))
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Liberation Sans"));
        if (!request.face.empty())
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.face.c_str()));
        const int weight = request.weight > 0 ? request.weight : FW_NORMAL;
        // fontconfig has its own weight scale, so the value is converted: 400 becomes 80 and 700
        // becomes 200. Zero or negative weights have already become FW_NORMAL.
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
        FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // FcFontMatch expects both substitutions to have run: first the configuration's rules,
        // then defaults for what the pattern leaves open.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (!match)
            return false;
        FcChar8* path = nullptr;
        const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
        // The path belongs to the match, so it is copied before the match is destroyed.
        if (found)
            file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        FcPatternDestroy(match);
        return found;
    }

    FT_Library m_Library = nullptr;
    bool m_Ready = false;
    bool m_DefaultTried = false;
    HFONT m_Default = nullptr;
    std::vector<std::string> m_AppFonts;
    std::map<std::string, u64> m_FaceIds;
    CGlyphCache m_Cache;
};

long Round(double v)
{
    return std::lround(v);
}

CFreeTypeFont::CFreeTypeFont(CFreeTypeEngine& engine, FT_Face face, u64 faceId,
                             const CHostFontRequest& request)
    : CHostFont(request.charSet), m_Engine(engine), m_Face(face), m_FaceId(faceId)
{
    const double upem = face->units_per_EM ? face->units_per_EM : 2048;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Ascent and descent come from the same source: the OS/2 table if its ascent is set, else the
    // face. FreeType's descender is negative below the baseline, hence the sign change.
    const double winAscent = os2 && os2->usWinAscent ? os2->usWinAscent : face->ascender;
    const double winDescent = os2 && os2->usWinAscent ? os2->usWinDescent : -face->descender;
    const double cell = std::max(1.0, winAscent + winDescent);
    // A positive height is the cell (ascent + descent), a negative one the em.
    const int asked = request.height ? request.height : 16;
    // Example: with 2048 units per em and a cell of 1854 + 434 = 2288 units, height 16 gives 16 *
    // 2048 / 2288 = 14.32 pixels per em, while height -16 gives 16. Height 0 counts as 16.
    const double ppem = asked > 0 ? asked * upem / cell : -asked;
    double xppem = ppem;
    const double naturalAverage = os2 && os2->xAvgCharWidth ? os2->xAvgCharWidth * ppem / upem : ppem / 2;
    // A requested width stretches only the horizontal scale: a natural average of 7 pixels and a
    // width of 14 double it. Width 0 keeps the proportions.
    if (request.width > 0 && naturalAverage > 0)
        xppem = ppem * request.width / naturalAverage;
    // In 64ths of a pixel: 14.32 becomes 917. The minimum of 1 matters because FreeType reads a
    // zero size as "same as the other direction".
    m_XSize = static_cast<u32>(std::max(1L, Round(xppem * 64)));
    m_YSize = static_cast<u32>(std::max(1L, Round(ppem * 64)));
    // At 72 dpi a point is a pixel. The size is set once and later glyph loads rely on it, which
    // works because no other font uses this FT_Face.
    FT_Set_Char_Size(face, m_XSize, m_YSize, 72, 72);
    m_Mono = request.quality == NONANTIALIASED_QUALITY;

    TEXTMETRICA& tm = m_Metrics;
    tm.tmAscent = Round(winAscent * ppem / upem);
    if (asked > 0)
    {
        tm.tmHeight = asked;
        // Taken as the remainder, so that ascent and descent add up to the height asked; rounding
        // each could be a pixel off. In the example above, 13 + 3 = 16.
        tm.tmDescent = asked - tm.tmAscent;
    }
    else
    {
        tm.tmDescent = Round(winDescent * ppem / upem);
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
    }
    tm.tmInternalLeading = std::max(0L, tm.tmHeight - Round(ppem));
    tm.tmExternalLeading = 0;
    tm.tmAveCharWidth =
        os2 && os2->xAvgCharWidth ? Round(os2->xAvgCharWidth * xppem / upem) : Round(xppem / 2);
    tm.tmMaxCharWidth = Round(face->max_advance_width * xppem / upem);
    // Weight and style repeat the request, not what the matched face really has.
    tm.tmWeight = request.weight > 0 ? request.weight : FW_NORMAL;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 32;
    tm.tmLastChar = 255;
    tm.tmDefaultChar = 31;
    tm.tmBreakChar = 32;
    tm.tmItalic = request.italic ? 1 : 0;
    tm.tmUnderlined = request.underline ? 1 : 0;
    tm.tmStruckOut = request.strikeOut ? 1 : 0;
    tm.tmPitchAndFamily = static_cast<BYTE>(request.pitchAndFamily);
    tm.tmCharSet = static_cast<BYTE>(CharSet());
}

u32 CFreeTypeFont::GlyphOfCode(u32 code)
{
    if (code < 256 && m_SingleByte[code] >= 0)
        return static_cast<u32>(m_SingleByte[code]);
    if (code >= 256)
        if (auto found = m_DoubleByte.find(code); found != m_DoubleByte.end())
            return found->second;
    // The code is read in the font's code page, then looked up as Unicode. A code that converts to
    // 0 gets glyph 0, and that answer is remembered as well.
    const char32_t c = HostCodeToUnicode(CodePage(), code);
    const u32 glyph = c ? FT_Get_Char_Index(m_Face, c) : 0;
    if (code < 256)
        m_SingleByte[code] = static_cast<i32>(glyph);
    else
        m_DoubleByte[code] = glyph;
    return glyph;
}

// A is the space before the ink, B the ink's width and C the space after it; together they make
// the advance. A glyph that fails to load is remembered as all zeros.
ABC CFreeTypeFont::GlyphAbc(u32 glyph)
{
    if (auto found = m_Abc.find(glyph); found != m_Abc.end())
        return found->second;
    ABC abc{0, 0, 0};
    // The same load target as in RenderGlyph, so that the widths are hinted like the drawn pixels.
    const FT_Int32 flags = m_Mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
    if (FT_Load_Glyph(m_Face, glyph, flags) == 0)
    {
        const FT_Glyph_Metrics& m = m_Face->glyph->metrics;
        // Rounds 64ths to whole pixels: 469 gives 501 >> 6 = 7.
        const int advance = static_cast<int>((m_Face->glyph->advance.x + 32) >> 6);
        // A glyph without ink, such as a space, carries its whole advance in C.
        if (m.width == 0)
            abc = ABC{0, 0, advance};
        else
        {
            // Rounded outwards so that B covers all the ink: bearing -20 and width 400 give left
            // -1 and right 6, so with an advance of 7 the result is -1, 7, 1.
            const int left = static_cast<int>(std::floor(m.horiBearingX / 64.0));
            const int right = static_cast<int>(std::ceil((m.horiBearingX + m.width) / 64.0));
            abc = ABC{left, static_cast<UINT>(right - left), advance - right};
        }
    }
    m_Abc[glyph] = abc;
    return abc;
}

bool CFreeTypeFont::RenderGlyph(u32 glyph, CHostGlyphBitmap& bitmap)
{
    CGlyphCache& cache = m_Engine.Cache();
    const CGlyphCache::Key key{m_FaceId, m_XSize, m_YSize, m_Mono ? 1u : 0u, glyph};
    if (CGlyphCache::Entry* entry = cache.Find(key))
    {
        bitmap = entry->bitmap;
        return true;
    }
    const FT_Int32 flags = m_Mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
    // A failure returns before Insert, so it neither evicts a glyph nor is remembered; the next
    // call tries again.
    if (FT_Load_Glyph(m_Face, glyph, flags) != 0 ||
        FT_Render_Glyph(m_Face->glyph, m_Mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_Bitmap& b = m_Face->glyph->bitmap;
    CGlyphCache::Entry& entry = cache.Insert(key);
    // Rows are packed without padding, so the pitch equals the width. A blank glyph leaves the
    // vector empty and the loops idle.
    entry.coverage.assign(static_cast<std::size_t>(b.width) * b.rows, 0);
    for (unsigned row = 0; row < b.rows; ++row)
    {
        const u8* src = b.buffer + std::ptrdiff_t(row) * b.pitch;
        u8* dst = entry.coverage.data() + std::size_t(row) * b.width;
        for (unsigned col = 0; col < b.width; ++col)
        {
            // Monochrome rows hold eight pixels a byte, leftmost in the high bit: column 10 is
            // byte 1, mask 0x20. Other grey depths are stretched to 0..255, so with 16 levels 15
            // becomes 255.
            if (b.pixel_mode == FT_PIXEL_MODE_MONO)
                dst[col] = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
            else
                dst[col] =
                    b.num_grays > 1 && b.num_grays != 256 ? src[col] * 255 / (b.num_grays - 1) : src[col];
        }
    }
    // Taken after assign, which may allocate the storage. The caller's copy of the bitmap shares
    // this pointer and owns nothing.
    entry.bitmap.coverage = entry.coverage.data();
    entry.bitmap.width = b.width;
    entry.bitmap.rows = b.rows;
    entry.bitmap.pitch = static_cast<i32>(b.width);
    entry.bitmap.left = m_Face->glyph->bitmap_left;
    entry.bitmap.top = m_Face->glyph->bitmap_top;
    bitmap = entry.bitmap;
    return true;
}
} // namespace

CHostFontEngine& HostRealFontEngine()
{
    // Never destroyed: fonts deleted during the program's exit still reach it.
    static CFreeTypeEngine* engine = new CFreeTypeEngine();
    // The first call creates the engine, so FreeType and fontconfig start only when the real
    // engine is first asked for.
    return *engine;
}

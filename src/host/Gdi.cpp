/*
 * Draws and measures text in the GDI manner over a plain pixel buffer, and adds a few calls for
 * files, font files and the Windows folder. The device context carries the selected font, colours,
 * alignment and justification. Measuring and drawing share one path: FontOf finds the font, Split
 * cuts the bytes into characters, and Advances gives glyphs and widths, so both agree unless the
 * caller passes advances of its own. ExtTextOutA then aligns, clips and paints through CPainter.
 * Fonts come from the installed engine, or from the real one when none is installed.
 */
#include "host/Gdi.h"

#include "host/Mbcs.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

CHostFontEngine& HostRealFontEngine(); // Gdi.freetype.cpp

namespace
{
// Null means that the real engine is in use.
std::atomic<CHostFontEngine*> s_Engine{nullptr};
std::string s_WindowsFolder;

// Null for a null context, and also when the selected object is not a font. The callers test only
// this result, which covers their null context too.
HFONT FontOf(HDC dc)
{
    if (!dc)
        return nullptr;
    if (dc->selected)
        return dynamic_cast<HFONT>(dc->selected);
    return GetHostFontEngine().DefaultFont();
}

// One character of a text: its code and byte length.
struct Character
{
    u32 code;
    u32 bytes;
};

// The characters of `count` bytes in the font's code page; a lead byte at
// the end is a character of its own.
std::vector<Character> Split(HFONT font, const char* text, std::size_t count)
{
    std::vector<Character> out;
    out.reserve(count);
    const u32 cp = font->CodePage();
    const auto* s = reinterpret_cast<const u8*>(text);
    for (std::size_t i = 0; i < count;)
    {
        // The second byte is taken unseen, whatever its value. In a double-byte code page the
        // bytes 0x81 0x40 become the one code 0x8140 with length 2.
        if (HostIsLeadByte(cp, s[i]) && i + 1 < count)
        {
            out.push_back({static_cast<u32>(s[i]) << 8 | s[i + 1], 2});
            i += 2;
        }
        else
        {
            out.push_back({s[i], 1});
            ++i;
        }
    }
    return out;
}

// The A and C parts are signed, so a glyph that overhangs its cell can advance the pen by less
// than its drawn width.
int Advance(HFONT font, u32 glyph)
{
    const ABC abc = font->GlyphAbc(glyph);
    return abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
}

// The font's advances of each character, with the context's justification
// spread over the break characters (the first ones take the remainder).
std::vector<int> Advances(HDC dc, HFONT font, const std::vector<Character>& chars, std::vector<u32>* glyphs)
{
    TEXTMETRICA tm{};
    font->GetMetrics(tm);
    std::vector<int> adv(chars.size());
    int breaks = 0;
    for (const Character& c : chars)
        breaks += c.code == tm.tmBreakChar;
    // A count larger than the breaks really present is cut down to them, so that the whole extra
    // still lands in this text. With no break at all it is 0, which also guards the divisions
    // below.
    const int count = dc->justifyCount > 0 ? std::min(dc->justifyCount, breaks) : 0;
    int seen = 0;
    for (std::size_t i = 0; i < chars.size(); ++i)
    {
        const u32 glyph = font->GlyphOfCode(chars[i].code);
        if (glyphs)
            glyphs->push_back(glyph);
        adv[i] = Advance(font, glyph);
        if (count > 0 && chars[i].code == tm.tmBreakChar && seen < count)
        {
            // With 7 extra pixels over 3 breaks, 7 / 3 = 2 and 7 % 3 = 1, so the breaks gain 3, 2
            // and 2.
            adv[i] += dc->justifyExtra / count + (seen < dc->justifyExtra % count ? 1 : 0);
            ++seen;
        }
    }
    return adv;
}

// Pixel access in the context's format, channels through their masks.
struct Channel
{
    u32 mask = 0;
    u32 shift = 0;
    u32 bits = 0;
    explicit Channel(u32 m) : mask(m)
    {
        // A mask without a set bit would never end the search below. Such a channel reads as 0 and
        // writes nothing.
        if (!m)
            return;
        while (!((m >> shift) & 1))
            ++shift;
        while (bits < 32 && ((m >> (shift + bits)) & 1))
            ++bits;
    }
    // Widens the channel to 8 bits, rounding to nearest, so that full intensity stays full. With
    // the mask 0xF800 (shift 11, 5 bits) the value 16 gives (16 * 255 + 15) / 31 = 132, and 31
    // gives 255. Channels wider than 8 bits keep their top 8.
    u32 Get(u32 pixel) const
    {
        if (!bits)
            return 0;
        const u32 v = (pixel & mask) >> shift;
        return bits >= 8 ? v >> (bits - 8) : (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
    }
    // The reverse of Get: for 5 bits, 132 gives (132 * 31 + 127) / 255 = 16 again, so a value read
    // and written back does not drift.
    u32 Put(u32 value8) const
    {
        if (!bits)
            return 0;
        const u32 v = bits >= 8 ? value8 << (bits - 8) : (value8 * ((1u << bits) - 1) + 127) / 255;
        return (v << shift) & mask;
    }
};

// Writes pixels for one call. Blend tests each pixel against the clip and nothing else, so the
// clip must lie within the surface; ExtTextOutA builds it that way.
class CPainter
{
public:
    CPainter(HDC dc, const RECT& clip)
        : m_Dc(dc), m_Red(dc->redMask), m_Green(dc->greenMask), m_Blue(dc->blueMask), m_Clip(clip),
          m_Bytes(dc->bitsPerPixel / 8)
    {
    }
    // Must hold before anything is painted: Blend copies m_Bytes bytes to and from a 32-bit pixel
    // and does not check the pointer.
    bool Usable() const { return m_Dc->bits && (m_Bytes == 2 || m_Bytes == 3 || m_Bytes == 4); }

    void Blend(int x, int y, COLORREF colour, u32 coverage)
    {
        if (coverage == 0 || x < m_Clip.left || x >= m_Clip.right || y < m_Clip.top || y >= m_Clip.bottom)
            return;
        u8* p = static_cast<u8*>(m_Dc->bits) + std::ptrdiff_t(y) * m_Dc->pitch + std::ptrdiff_t(x) * m_Bytes;
        u32 pixel = 0;
        std::memcpy(&pixel, p, m_Bytes);
        // Bits outside the three channel masks, such as a spare or alpha byte, are kept as they
        // were.
        const u32 keep = pixel & ~(m_Red.mask | m_Green.mask | m_Blue.mask);
        // A weighted mean rounded to nearest: coverage 128 of 255 over 0 gives (255 * 128 + 127) /
        // 255 = 128. Full coverage skips it, and so never reads the old colour.
        auto mix = [coverage](u32 dst, u32 src)
        { return (src * coverage + dst * (255 - coverage) + 127) / 255; };
        const u32 r = coverage == 255 ? GetRValue(colour) : mix(m_Red.Get(pixel), GetRValue(colour));
        const u32 g = coverage == 255 ? GetGValue(colour) : mix(m_Green.Get(pixel), GetGValue(colour));
        const u32 b = coverage == 255 ? GetBValue(colour) : mix(m_Blue.Get(pixel), GetBValue(colour));
        pixel = keep | m_Red.Put(r) | m_Green.Put(g) | m_Blue.Put(b);
        std::memcpy(p, &pixel, m_Bytes);
    }
    void Fill(const RECT& area, COLORREF colour)
    {
        // Cutting the area to the clip first keeps a huge rectangle from looping over pixels that
        // Blend would refuse one by one. An empty or inverted area paints nothing.
        const int left = std::max<int>(area.left, m_Clip.left),
                  right = std::min<int>(area.right, m_Clip.right);
        const int top = std::max<int>(area.top, m_Clip.top),
                  bottom = std::min<int>(area.bottom, m_Clip.bottom);
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                Blend(x, y, colour, 255);
    }
    void Glyph(int x, int y, const CHostGlyphBitmap& g, COLORREF colour)
    {
        for (u32 row = 0; row < g.rows; ++row)
        {
            const int py = y - g.top + static_cast<int>(row);
            if (py < m_Clip.top || py >= m_Clip.bottom)
                continue;
            const u8* line = g.coverage + std::ptrdiff_t(row) * g.pitch;
            for (u32 col = 0; col < g.width; ++col)
                Blend(x + g.left + static_cast<int>(col), py, colour, line[col]);
        }
    }

private:
    HDC m_Dc;
    Channel m_Red, m_Green, m_Blue;
    RECT m_Clip;
    u32 m_Bytes;
};

std::string HostPathOf(const char* path)
{
    std::string p = path ? path : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}
} // namespace

// DEFAULT_CHARSET is resolved through the process's current multibyte code page when the font is
// made. The font's own code page is worked out from the argument as passed, not from the resolved
// character set.
CHostFont::CHostFont(u32 charSet)
    : m_CharSet(charSet == DEFAULT_CHARSET ? HostCharSetOfCodePage(static_cast<u32>(_getmbcp())) : charSet),
      m_CodePage(HostCodePageOfCharSet(charSet))
{
}

CHostFontEngine& GetHostFontEngine()
{
    CHostFontEngine* engine = s_Engine.load();
    return engine ? *engine : HostRealFontEngine();
}

// Returns the engine installed before, null for the real one, so a caller can put it back by
// passing the result in again. The engine is not owned here and must outlive its use.
CHostFontEngine* SetHostFontEngine(CHostFontEngine* engine)
{
    // Null stands for the real engine, which is not started for it.
    return s_Engine.exchange(engine);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face)
{
    CHostFontRequest r;
    r.height = height;
    r.width = width;
    r.escapement = escapement;
    r.orientation = orientation;
    r.weight = weight;
    r.italic = italic;
    r.underline = underline;
    r.strikeOut = strikeOut;
    r.charSet = charSet;
    r.outPrecision = outPrecision;
    r.clipPrecision = clipPrecision;
    r.quality = quality;
    r.pitchAndFamily = pitchAndFamily;
    r.face = face ? face : "";
    return GetHostFontEngine().CreateFont(r);
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (!object)
        return FALSE;
    // Stock objects are shared and stay alive, yet the call still succeeds. Any other object is
    // freed at once, and no context is told of it here, so select something else first.
    if (!object->stock)
        delete object;
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc || !object)
        return nullptr;
    // A context with nothing selected reports the default font, so the usual select, draw and
    // restore sequence gets a real object to restore.
    HGDIOBJ previous = dc->selected ? dc->selected : GetHostFontEngine().DefaultFont();
    dc->selected = object;
    return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    if (!dc)
        return 0xFFFFFFFFu;
    // The top byte is dropped, so a stored colour can never equal the 0xFFFFFFFF that reports a
    // null context.
    return std::exchange(dc->textColor, colour & 0xFFFFFF);
}
COLORREF GetTextColor(HDC dc)
{
    return dc ? dc->textColor : 0xFFFFFFFFu;
}
COLORREF SetBkColor(HDC dc, COLORREF colour)
{
    if (!dc)
        return 0xFFFFFFFFu;
    return std::exchange(dc->bkColor, colour & 0xFFFFFF);
}
COLORREF GetBkColor(HDC dc)
{
    return dc ? dc->bkColor : 0xFFFFFFFFu;
}
int SetBkMode(HDC dc, int mode)
{
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(dc->bkMode, mode);
}
int GetBkMode(HDC dc)
{
    return dc ? dc->bkMode : 0;
}
UINT SetTextAlign(HDC dc, UINT align)
{
    if (!dc)
        return GDI_ERROR;
    return std::exchange(dc->textAlign, align);
}
UINT GetTextAlign(HDC dc)
{
    return dc ? dc->textAlign : GDI_ERROR;
}
// The mode is only checked, stored and given back; the text functions here work in pixels whatever
// it is.
int SetMapMode(HDC dc, int mode)
{
    if (!dc || mode < 1 || mode > 8)
        return 0;
    return std::exchange(dc->mapMode, mode);
}
int GetMapMode(HDC dc)
{
    return dc ? dc->mapMode : 0;
}

BOOL SetTextJustification(HDC dc, int extra, int breakCount)
{
    if (!dc)
        return FALSE;
    // A count of zero or less turns justification off. Otherwise it stays in force for each later
    // measuring or drawing call on the context until it is set again.
    dc->justifyExtra = breakCount > 0 ? extra : 0;
    dc->justifyCount = breakCount > 0 ? breakCount : 0;
    return TRUE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics)
{
    HFONT font = FontOf(dc);
    if (!font || !metrics)
        return FALSE;
    font->GetMetrics(*metrics);
    return TRUE;
}

// `widths` must have room for last - first + 1 entries, as the first one holds the code `first`.
// Codes are in the form Split makes, so a double-byte character is lead byte << 8 | trail byte.
BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, ABC* widths)
{
    HFONT font = FontOf(dc);
    if (!font || !widths || last < first)
        return FALSE;
    for (UINT code = first; code <= last; ++code)
        widths[code - first] = font->GlyphAbc(font->GlyphOfCode(code));
    return TRUE;
}

// The width includes the context's justification. Empty text succeeds with width 0 and the font's
// full height.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size)
{
    HFONT font = FontOf(dc);
    if (!font || !size || count < 0 || (!text && count))
        return FALSE;
    TEXTMETRICA tm{};
    font->GetMetrics(tm);
    const std::vector<int> adv =
        Advances(dc, font, Split(font, text, static_cast<std::size_t>(count)), nullptr);
    size->cx = 0;
    for (int a : adv)
        size->cx += a;
    size->cy = tm.tmHeight;
    return TRUE;
}

DWORD GetFontLanguageInfo(HDC dc)
{
    HFONT font = FontOf(dc);
    if (!font)
        return GDI_ERROR;
    return HostIsDoubleByteCodePage(font->CodePage()) ? GCP_DBCS : 0;
}

// Two kinds of output array are filled side by side: lpOrder and lpOutString per byte of text, the
// others per character. Only the second kind is limited by nGlyphs; the byte arrays need room for
// `count` entries, and lpOutString gets no terminator.
DWORD GetCharacterPlacementA(HDC dc, LPCSTR text, int count, int maxExtent, GCP_RESULTSA* results,
                             DWORD flags)
{
    HFONT font = FontOf(dc);
    if (!font || count < 0 || (!text && count))
        return 0;
    TEXTMETRICA tm{};
    font->GetMetrics(tm);
    const std::vector<Character> chars = Split(font, text, static_cast<std::size_t>(count));
    std::vector<u32> glyphs;
    const std::vector<int> adv = Advances(dc, font, chars, &glyphs);
    // The caller's arrays of glyphs and advances hold nGlyphs entries (0: one per byte).
    const UINT room = results ? (results->nGlyphs ? results->nGlyphs : static_cast<UINT>(count)) : 0;
    int width = 0;
    int fit = 0;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < chars.size(); ++i)
    {
        // Stops before the first character that would pass the limit: with advances of 8, 8 and 8
        // and a limit of 20, two fit and the width is 16.
        if ((flags & GCP_MAXEXTENT) && width + adv[i] > maxExtent)
            break;
        width += adv[i];
        ++fit;
        if (results)
        {
            for (u32 b = 0; b < chars[i].bytes; ++b)
            {
                if (results->lpOrder)
                    results->lpOrder[byte + b] = static_cast<UINT>(i);
                if (results->lpOutString)
                    results->lpOutString[byte + b] = text[byte + b];
            }
            if (i < room)
            {
                if (results->lpDx)
                    results->lpDx[i] = adv[i];
                // The width already includes this character, so its own advance is taken off to
                // give its left edge.
                if (results->lpCaretPos)
                    results->lpCaretPos[i] = width - adv[i];
                if (results->lpGlyphs)
                    results->lpGlyphs[i] = static_cast<WCHAR>(glyphs[i]);
            }
        }
        byte += chars[i].bytes;
    }
    if (results)
    {
        // nGlyphs tells how many entries were written, while nMaxFit counts all characters that
        // fit, even those beyond the arrays.
        results->nGlyphs = std::min<UINT>(static_cast<UINT>(fit), room);
        results->nMaxFit = fit;
    }
    // Width in the low 16 bits, height in the high 16: a width of 16 and a height of 20 give
    // 0x00140010.
    return static_cast<DWORD>(width & 0xFFFF) | (static_cast<DWORD>(tm.tmHeight & 0xFFFF) << 16);
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx)
{
    HFONT font = FontOf(dc);
    if (!font || (!text && count))
        return FALSE;
    TEXTMETRICA tm{};
    font->GetMetrics(tm);

    // Glyphs and their advances.
    std::vector<u32> glyphs;
    std::vector<int> adv;
    if (options & ETO_GLYPH_INDEX)
    {
        // With ETO_GLYPH_INDEX the text is an array of 16-bit glyph indexes, and `count` counts
        // these and not bytes.
        const auto* indexes = reinterpret_cast<const WCHAR*>(text);
        for (UINT i = 0; i < count; ++i)
        {
            glyphs.push_back(indexes[i]);
            adv.push_back(dx ? dx[i] : Advance(font, indexes[i]));
        }
    }
    else
    {
        const std::vector<Character> chars = Split(font, text, count);
        if (dx)
        {
            std::size_t byte = 0;
            // The caller's advances come one per byte, so a double-byte character takes the sum of
            // its two entries. They replace the font's widths and the justification alike.
            for (const Character& c : chars)
            {
                glyphs.push_back(font->GlyphOfCode(c.code));
                int a = 0;
                for (u32 b = 0; b < c.bytes; ++b)
                    a += dx[byte + b];
                adv.push_back(a);
                byte += c.bytes;
            }
        }
        else
            adv = Advances(dc, font, chars, &glyphs);
    }

    // The engine is told of the call with the position as passed, before alignment, and before the
    // surface is looked at, so it sees text that is never painted too.
    CHostTextOut record;
    record.x = x;
    record.y = y;
    record.options = options;
    record.text.assign(text ? text : "", (options & ETO_GLYPH_INDEX) ? count * 2 : count);
    if (dx)
        record.dx.assign(dx, dx + ((options & ETO_GLYPH_INDEX) ? count : count));
    record.textColor = dc->textColor;
    record.bkColor = dc->bkColor;
    record.bkMode = dc->bkMode;
    font->OnTextOut(record);

    int total = 0;
    for (int a : adv)
        total += a;
    // TA_CENTER contains the bit of TA_RIGHT, so the masked value is compared whole; a plain bit
    // test would take centred text for right-aligned.
    const UINT horizontal = dc->textAlign & TA_CENTER;
    if (horizontal == TA_RIGHT)
        x -= total;
    else if (horizontal == TA_CENTER)
        x -= total / 2;
    // TA_BASELINE contains the bit of TA_BOTTOM and must be tested first. From here on y is the
    // top of the text cell.
    if ((dc->textAlign & TA_BASELINE) == TA_BASELINE)
        y -= tm.tmAscent;
    else if (dc->textAlign & TA_BOTTOM)
        y -= tm.tmHeight;

    // Starts from the whole surface, so the caller's rectangle can only make the clip smaller.
    RECT clip{0, 0, static_cast<LONG>(dc->width), static_cast<LONG>(dc->height)};
    if ((options & ETO_CLIPPED) && rect)
        clip = RECT{std::max(clip.left, rect->left), std::max(clip.top, rect->top),
                    std::min(clip.right, rect->right), std::min(clip.bottom, rect->bottom)};
    CPainter painter(dc, clip);
    // A context without pixels counts as success, as the text was recorded; pixels in a depth that
    // CPainter cannot write are a failure.
    if (!painter.Usable())
        return dc->bits ? FALSE : TRUE;
    if ((options & ETO_OPAQUE) && rect)
        painter.Fill(*rect, dc->bkColor);
    // Apart from the caller's rectangle, opaque mode fills the text's own cell, after alignment
    // and before any glyph is drawn over it.
    if (dc->bkMode == OPAQUE)
        painter.Fill(RECT{x, y, x + total, y + tm.tmHeight}, dc->bkColor);

    const bool rtl = (options & ETO_RTLREADING) != 0;
    int pen = 0;
    const int baseline = y + tm.tmAscent;
    for (std::size_t i = 0; i < glyphs.size(); ++i)
    {
        // Right to left, the first glyph ends at the right edge: with a total of 30 and an advance
        // of 10 it starts at x + 20.
        const int at = rtl ? x + total - pen - adv[i] : x + pen;
        CHostGlyphBitmap bitmap;
        if (font->RenderGlyph(glyphs[i], bitmap))
            painter.Glyph(at, baseline, bitmap, dc->textColor);
        // The pen moves even when a glyph has no bitmap, which is how a blank takes up its width.
        pen += adv[i];
    }
    return TRUE;
}

void SetHostWindowsDirectory(const std::string& folder)
{
    s_WindowsFolder = folder;
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size)
{
    std::string folder = s_WindowsFolder;
    // Without a folder set, XDG_DATA_HOME is used, then HOME, then /tmp; a variable that is set
    // but empty counts as missing.
    if (folder.empty())
    {
        const char* data = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        if (data && *data)
            folder = std::string(data) + "/halcyte/Windows";
        else
            folder = std::string(home && *home ? home : "/tmp") + "/.local/share/halcyte/Windows";
    }
    // The subfolders are made on each call, even one that only asks for the size. A failure is not
    // reported and shows only when a file is later put there.
    std::error_code ignored;
    std::filesystem::create_directories(folder + "/fonts", ignored);
    std::filesystem::create_directories(folder + "/system", ignored);
    // A buffer that is too small gets nothing written and the size needed with the terminator;
    // success returns the length without it. For a path of 20 bytes that is 21 against 20.
    if (!buffer || size <= folder.size())
        return static_cast<UINT>(folder.size() + 1);
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<UINT>(folder.size());
}

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists)
{
    if (!from || !to)
        return FALSE;
    std::error_code error;
    // With `none`, copy_file reports an existing target as an error, which gives the FALSE that
    // failIfExists asks for.
    const auto option = failIfExists ? std::filesystem::copy_options::none
                                     : std::filesystem::copy_options::overwrite_existing;
    return std::filesystem::copy_file(HostPathOf(from), HostPathOf(to), option, error) && !error;
}

BOOL DeleteFileA(LPCSTR path)
{
    if (!path)
        return FALSE;
    std::error_code error;
    const std::string p = HostPathOf(path);
    // std::filesystem::remove would also delete an empty folder, so folders are refused first. A
    // file that does not exist gives FALSE as well, since remove then returns false.
    if (std::filesystem::is_directory(p, error))
        return FALSE;
    return std::filesystem::remove(p, error) && !error;
}

int AddFontResourceA(LPCSTR path)
{
    return path && GetHostFontEngine().AddFontFile(HostPathOf(path)) ? 1 : 0;
}

// The path is converted as in AddFontResourceA, so either kind of slash names the same font file
// to the engine.
BOOL RemoveFontResourceA(LPCSTR path)
{
    return path && GetHostFontEngine().RemoveFontFile(HostPathOf(path));
}

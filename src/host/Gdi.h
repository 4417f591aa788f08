#pragma once
// GDI text: fonts, device contexts on surfaces, text metrics, character
// widths and placement, extents, justification and text output into the
// surface's pixels.
//
// A device context (DirectDraw GetDC on a memory surface) describes the
// surface's memory and carries the GDI state: the selected object, the text
// and background colours, the background mode, the text alignment, the map
// mode and the justification. A context starts with the font engine's
// default font selected.
//
// Fonts come from the current font engine. The program runs on the real one
// (FreeType over the files that fontconfig finds; "Arial" asks for
// Liberation Sans, which has its metrics); tests install a
// CNullFontEngine (host/Gdi.null.h) whose fonts have fixed metrics, draw
// boxes and record every ExtTextOutA.
//
// Texts are bytes in the code page of the selected font's character set;
// a double-byte character is lead x 256 + trail in the character-code
// functions. Positions are in pixels, (x, y) the top-left of the text's cell
// with the alignment TA_LEFT | TA_TOP. Main thread only.
#include "host/Win32Types.h"
#include "host/Window.h"

#include <string>
#include <vector>

using COLORREF = DWORD;
using WCHAR = u16;
using INT = int;

constexpr COLORREF RGB(u8 r, u8 g, u8 b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr u8 GetRValue(COLORREF c)
{
    return static_cast<u8>(c);
}
constexpr u8 GetGValue(COLORREF c)
{
    return static_cast<u8>(c >> 8);
}
constexpr u8 GetBValue(COLORREF c)
{
    return static_cast<u8>(c >> 16);
}

struct SIZE
{
    LONG cx;
    LONG cy;
};

struct ABC
{
    int abcA;
    UINT abcB;
    int abcC;
};

struct TEXTMETRICA
{
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

struct GCP_RESULTSA
{
    DWORD lStructSize;
    LPSTR lpOutString;
    UINT* lpOrder;
    int* lpDx;
    int* lpCaretPos;
    LPSTR lpClass;
    WCHAR* lpGlyphs;
    UINT nGlyphs;
    int nMaxFit;
};

// Character sets.
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE HANGUL_CHARSET = 129;
constexpr BYTE JOHAB_CHARSET = 130;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE CHINESEBIG5_CHARSET = 136;
constexpr BYTE GREEK_CHARSET = 161;
constexpr BYTE TURKISH_CHARSET = 162;
constexpr BYTE VIETNAMESE_CHARSET = 163;
constexpr BYTE HEBREW_CHARSET = 177;
constexpr BYTE ARABIC_CHARSET = 178;
constexpr BYTE BALTIC_CHARSET = 186;
constexpr BYTE RUSSIAN_CHARSET = 204;
constexpr BYTE THAI_CHARSET = 222;
constexpr BYTE EASTEUROPE_CHARSET = 238;

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD NONANTIALIASED_QUALITY = 3;
constexpr DWORD ANTIALIASED_QUALITY = 4;
constexpr DWORD VARIABLE_PITCH = 2;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int MM_TEXT = 1;

constexpr UINT TA_LEFT = 0;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
constexpr UINT ETO_GLYPH_INDEX = 0x0010;
constexpr UINT ETO_RTLREADING = 0x0080;

constexpr DWORD GCP_DBCS = 0x0001;
constexpr DWORD GCP_REORDER = 0x0002;
constexpr DWORD GCP_USEKERNING = 0x0008;
constexpr DWORD GCP_GLYPHSHAPE = 0x0010;
constexpr DWORD GCP_LIGATE = 0x0020;
constexpr DWORD GCP_DIACRITIC = 0x0100;
constexpr DWORD GCP_KASHIDA = 0x0400;
constexpr DWORD GCP_CLASSIN = 0x00080000;
constexpr DWORD GCP_MAXEXTENT = 0x00100000;
constexpr DWORD FLI_MASK = 0x103B;
constexpr BYTE GCPCLASS_POSTBOUNDRTL = 16;
constexpr WCHAR GCPGLYPH_LINKAFTER = 0x4000;

constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;
constexpr UINT WM_FONTCHANGE = 0x001D;

// A GDI object: a font here. Stock objects are never deleted.
class CHostGdiObject
{
public:
    virtual ~CHostGdiObject() = default;
    bool stock = false;
};
using HGDIOBJ = CHostGdiObject*;

// A glyph's coverage: one byte per pixel, 0 (none) to 255 (full); `left`
// and `top` place its top-left corner from the pen position on the baseline
// (top counts upwards).
struct CHostGlyphBitmap
{
    const u8* coverage = nullptr;
    u32 width = 0;
    u32 rows = 0;
    i32 pitch = 0;
    i32 left = 0;
    i32 top = 0;
};

// One ExtTextOutA as a recording font sees it.
struct CHostTextOut
{
    int x = 0;
    int y = 0;
    UINT options = 0;
    std::string text;    // the bytes given (glyph indexes: two bytes each)
    std::vector<int> dx; // the advances given, empty when none
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
    int bkMode = 0;
};

class CHostFont : public CHostGdiObject
{
public:
    // The character set asked for (DEFAULT_CHARSET: the current code page's)
    // and its code page.
    CHostFont(u32 charSet);
    u32 CharSet() const { return m_CharSet; }
    u32 CodePage() const { return m_CodePage; }

    virtual void GetMetrics(TEXTMETRICA& metrics) = 0;
    // The glyph of a character code of the font's code page; 0, the default
    // glyph, when the code is no character.
    virtual u32 GlyphOfCode(u32 code) = 0;
    virtual ABC GlyphAbc(u32 glyph) = 0;
    // The glyph's coverage, valid until the next call on any font.
    virtual bool RenderGlyph(u32 glyph, CHostGlyphBitmap& bitmap) = 0;
    // Called with every ExtTextOutA drawn in this font.
    virtual void OnTextOut(const CHostTextOut&) {}

private:
    u32 m_CharSet;
    u32 m_CodePage;
};
using HFONT = CHostFont*;

// What CreateFontA was given.
struct CHostFontRequest
{
    int height = 0;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 0;
    DWORD italic = 0;
    DWORD underline = 0;
    DWORD strikeOut = 0;
    DWORD charSet = 0;
    DWORD outPrecision = 0;
    DWORD clipPrecision = 0;
    DWORD quality = 0;
    DWORD pitchAndFamily = 0;
    std::string face;
};

class CHostFontEngine
{
public:
    virtual ~CHostFontEngine() = default;
    // A new font, or null when no font file loads.
    virtual HFONT CreateFont(const CHostFontRequest& request) = 0;
    // The stock font a device context starts with; null when none loads.
    virtual HFONT DefaultFont() = 0;
    // Makes a font file's faces available to CreateFont, or forgets them.
    virtual bool AddFontFile(const std::string& path) = 0;
    virtual bool RemoveFontFile(const std::string& path) = 0;
};

// The current font engine; the real one unless a test installed another.
CHostFontEngine& GetHostFontEngine();
// Installs `engine` (null restores the real one); returns the previous one
// (null for the real one).
CHostFontEngine* SetHostFontEngine(CHostFontEngine* engine);

// A device context: the memory of a surface, and the GDI state.
struct CHostDeviceContext
{
    void* bits = nullptr;
    u32 width = 0;
    u32 height = 0;
    i32 pitch = 0; // bytes from one row to the next
    u32 bitsPerPixel = 0;
    u32 redMask = 0;
    u32 greenMask = 0;
    u32 blueMask = 0;
    HGDIOBJ selected = nullptr; // null: the engine's default font
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int mapMode = MM_TEXT;
    int justifyExtra = 0;
    int justifyCount = 0;
};

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face);
BOOL DeleteObject(HGDIOBJ object);
// Returns the object selected before (the default font for a new context).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
// The extra pixels spread over `breakCount` break characters by the next
// extents and text outputs without advances; (0, 0) ends it.
BOOL SetTextJustification(HDC dc, int extra, int breakCount);

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
// Whole pixels; a double-byte code is lead x 256 + trail.
BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, ABC* widths);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
// GCP_DBCS for a double-byte character set, else 0.
DWORD GetFontLanguageInfo(HDC dc);
// One glyph and one advance per character, in the text's order, without
// shaping; lpOrder (one entry per byte) gives each byte its glyph. Returns
// the width in the low word and the height in the high word, 0 on failure.
DWORD GetCharacterPlacementA(HDC dc, LPCSTR text, int count, int maxExtent, GCP_RESULTSA* results,
                             DWORD flags);
// Draws `count` bytes (with ETO_GLYPH_INDEX, `count` glyph indexes given as
// WCHARs) at (x, y): with `dx`, one advance per byte (per glyph), else the
// font's advances and the justification. ETO_RTLREADING lays the characters
// from right to left within the same cells. OPAQUE fills the cells with the
// background colour; TRANSPARENT blends the coverage over the pixels. Clipped
// to the surface (and to `rect` with ETO_CLIPPED).
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const INT* dx);

// Font files: the Windows folder is a host folder (with its "fonts" and
// "system" folders made on demand); Add/RemoveFontResourceA make a file's
// faces known to the font engine.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
// For tests: the folder GetWindowsDirectoryA answers (empty: the default
// under the user's data folder).
void SetHostWindowsDirectory(const std::string& folder);
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists);
BOOL DeleteFileA(LPCSTR path);
int AddFontResourceA(LPCSTR path);
BOOL RemoveFontResourceA(LPCSTR path);

/*
 * Keeps the game's fonts and lays text out on an image, either to draw it or only to measure it.
 * The operations check their arguments, fill the one shared TextManager through SetUp, and let Run
 * borrow the image's device context and call Display. Measuring operations clear the draw flag for
 * the call and read the result from a text block or a list of line rectangles. Create has to come
 * first: without fonts every index is refused.
 */
#include "ui/FontManager.h"

#include "core/Core.h"
#include "host/Mbcs.h"
#include "platform/DirectDrawSurface.h"
#include "platform/RectList.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

namespace
{
// The screen's size from the engine core; before the display has a size, no
// limit.
void ScreenSize(i32& width, i32& height)
{
    width = height = 0xFFFFFF;
    if (CCore* core = CCore::GetInstance())
    {
        if (core->m_ScreenWidth)
            width = core->m_ScreenWidth;
        if (core->m_ScreenHeight)
            height = core->m_ScreenHeight;
    }
}

// Sets the draw flag again however the measuring operation returns.
class CDrawFlagScope
{
public:
    // The flag goes back to 1, not to its former value, so one scope must not be opened inside
    // another.
    explicit CDrawFlagScope(TextManager& manager) : m_Manager(manager) { m_Manager.m_Draw = 0; }
    ~CDrawFlagScope() { m_Manager.m_Draw = 1; }
    CDrawFlagScope(const CDrawFlagScope&) = delete;
    CDrawFlagScope& operator=(const CDrawFlagScope&) = delete;

private:
    TextManager& m_Manager;
};

// Counts characters, not bytes, since AddSegment takes its length in characters: a double-byte
// character followed by "A" is 3 bytes but counts as 2.
std::size_t CharacterCount(const char* text)
{
    std::size_t n = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; p = _mbsinc(p))
        ++n;
    return n;
}
} // namespace

CFontManager::CFontManager() = default;

CFontManager::~CFontManager()
{
    ReleaseFonts();
}

bool CFontManager::Create(u8 count, const FontDescription* table, u32 charSet)
{
    try
    {
        // Checked before anything changes, so a refusal leaves the old fonts and settings in
        // place.
        if (!m_TextManager.CheckVersion(kTextLibraryVersion))
            return false;
        TextManager& t = m_TextManager;
        t.m_MarginLeft = t.m_MarginRight = t.m_MarginTop = t.m_MarginBottom = 0;
        t.m_LineSpacing = 100;
        t.m_ExtraLineSpacing = 1;
        t.m_HorizontalAlign = 4;
        t.m_VerticalAlign = 0;
        t.m_BreakWords = 1;
        t.m_Font.paragraphMode = 2;
        t.m_Transparent = 1;

        // The old fonts go even when the table is then found missing. A count of 0 needs no table
        // and succeeds with no fonts.
        ReleaseFonts();
        if (count && !table)
            return false;
        // Null entries first: if a later font fails, the fonts made so far stay owned here and the
        // rest are null, which ReleaseFonts skips.
        m_Fonts.assign(count, nullptr);
        m_FontCount = count;
        m_CharSet = charSet;
        TextFontDesc& d = t.m_Font;
        for (u8 i = 0; i < count; ++i)
        {
            d.height = table[i].height;
            d.width = 0;
            d.escapement = 0;
            d.orientation = 0;
            d.weight = table[i].weight;
            d.italic = table[i].italic;
            d.underline = 0;
            d.strikeOut = 0;
            d.charSet = static_cast<u8>(charSet);
            d.outPrecision = 0;
            d.clipPrecision = 0;
            d.quality = ANTIALIASED_QUALITY;
            d.pitchAndFamily = VARIABLE_PITCH;
            d.faceName = table[i].faceName;
            m_Fonts[i] = d.CreateFontHandle();
            if (!m_Fonts[i])
                return false;
        }
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

void CFontManager::ReleaseFonts()
{
    for (HFONT font : m_Fonts)
        if (font)
            DeleteObject(font);
    m_Fonts.clear();
    m_FontCount = 0;
    // The description must not take a later font at a freed font's address
    // for the same font.
    m_TextManager.m_Font.font = nullptr;
    m_TextManager.m_Font.renderer.reset();
}

HFONT CFontManager::GetFont(u8 index) const
{
    return index < m_FontCount ? m_Fonts[index] : nullptr;
}

void CFontManager::SetUp(i32 left, i32 top, i32 right, i32 bottom, i32 horizontal, i32 vertical,
                         const char* text)
{
    TextManager& t = m_TextManager;
    t.m_FrameLeft = left;
    t.m_FrameTop = top;
    t.m_FrameRight = right;
    t.m_FrameBottom = bottom;
    t.m_HorizontalAlign = horizontal;
    t.m_VerticalAlign = vertical;
    t.m_Text = text;
    t.m_TextLength = static_cast<int>(std::min<std::size_t>(std::strlen(text), INT_MAX));
}

bool CFontManager::Run(CDirectDrawSurface* image, u8 font, bool imageLocked, CRectList* lines,
                       TextBlock* block)
{
    bool result = true;
    // Without an image, or without a device context below, nothing is laid out and the result is
    // still true. The caller must have checked the font index, which is used as it comes.
    if (!image)
        return true;
    // DirectDraw gives no device context for a locked surface, so the lock is released first.
    if (imageLocked)
    {
        image->flags &= kImageUnlockMask;
        image->Unlock();
    }
    HDC dc = nullptr;
    try
    {
        dc = image->GetDC();
    }
    catch (const std::exception&)
    {
        dc = nullptr;
    }
    if (dc)
    {
        m_TextManager.m_Font.Select(dc, m_Fonts[font]);
        m_TextManager.m_Font.paragraphMode = 2;
        result = m_TextManager.Display(dc, lines, block);
        // A failed release is swallowed so that the image is still locked again below.
        try
        {
            image->ReleaseDC(dc);
        }
        catch (const std::exception&)
        {
        }
    }
    // Done even when no context was obtained: the caller gets the image back locked, as it gave
    // it.
    if (imageLocked)
    {
        image->flags |= kImageLockWrite;
        image->Lock(0);
    }
    return result;
}

bool CFontManager::MeasureText(TextRectangle* rect, CDirectDrawSurface* image, const char* text, u8 font,
                               i32 horizontal, i32 vertical, bool imageLocked)
{
    if (font >= m_FontCount || !text || !rect)
        return false;
    CDrawFlagScope noDrawing(m_TextManager);
    i32 screenWidth = 0, screenHeight = 0;
    ScreenSize(screenWidth, screenHeight);
    // On a screen 800 wide with x at 100, a width of 200 gives a right edge of 300, while -1 or
    // 900 gives 800.
    const i32 right = (rect->width == -1 || rect->width > screenWidth) ? screenWidth : rect->x + rect->width;
    const i32 bottom =
        (rect->height == -1 || rect->height > screenHeight) ? screenHeight : rect->y + rect->height;
    SetUp(rect->x, rect->y, right, bottom, horizontal, vertical, text);
    TextBlock block;
    block.AddSegment(text, 0, CharacterCount(text), 0);
    const bool result = Run(image, font, imageLocked, nullptr, &block);

    i32 x = rect->x, y = rect->y;
    // Starting one pixel before the origin makes a text with no hits measure 0: with x at 10, 9 +
    // 1 - 10. A hit from 10 to 60 gives 51.
    i32 farRight = rect->x - 1, farBottom = rect->y - 1;
    for (const TextHit* hit = block.FirstHit(); hit; hit = block.NextHit())
    {
        x = std::min(x, hit->left);
        y = std::min(y, hit->top);
        farRight = std::max(farRight, hit->right);
        farBottom = std::max(farBottom, hit->bottom);
    }
    // The size is taken from the new x and y, and only where -1 asked for it; other sizes stay as
    // given.
    if (rect->width == -1)
        rect->width = farRight + 1 - x;
    if (rect->height == -1)
        rect->height = farBottom + 1 - y;
    rect->x = x;
    rect->y = y;
    return result;
}

bool CFontManager::MeasureLinks(const TextRectangle* rect, CDirectDrawSurface* image, const char* text,
                                std::vector<LinkPiece>& pieces, u8 font, i32 horizontal, i32 vertical,
                                bool imageLocked)
{
    if (font >= m_FontCount || !text || !rect)
        return false;
    CDrawFlagScope noDrawing(m_TextManager);
    TextBlock block;
    for (const LinkPiece& piece : pieces)
        if (!block.AddSegment(text, piece.offset, piece.length, piece.value))
            return false;
    SetUp(rect->x, rect->y, rect->x + rect->width, rect->y + rect->height, horizontal, vertical, text);
    const bool result = Run(image, font, imageLocked, nullptr, &block);
    pieces.clear();
    for (const TextHit* hit = block.FirstHit(); hit; hit = block.NextHit())
    {
        LinkPiece piece;
        piece.value = hit->segment->value;
        piece.offset = hit->position;
        const auto* at = reinterpret_cast<const unsigned char*>(text + hit->position);
        // The hit counts characters; _mbsnbcnt turns that into bytes, so 3 characters of which one
        // is double-byte copy 4 bytes.
        piece.text.assign(text + hit->position, _mbsnbcnt(at, hit->count));
        piece.length = piece.text.size();
        piece.left = hit->left;
        piece.top = hit->top;
        piece.right = hit->right;
        piece.bottom = hit->bottom;
        pieces.push_back(std::move(piece));
    }
    return result;
}

i32 CFontManager::ComputeHeight(i32 width, CDirectDrawSurface* image, const char* text, u8 font,
                                i32 horizontal, i32 vertical, bool imageLocked, CRectList* lines)
{
    if (font >= m_FontCount || !text)
        return 0;
    CDrawFlagScope noDrawing(m_TextManager);
    CRectList temporary;
    CRectList* rects = lines ? lines : &temporary;
    SetUp(0, 0, width, 0xFFFFFF, horizontal, vertical, text);
    Run(image, font, imageLocked, rects, nullptr);
    m_LineCount = static_cast<i32>(rects->GetCount());
    RECT first{}, last{};
    // If the first lookup fails, the || stops before the count minus 1 is used. Lines from 0 to 20
    // and 20 to 40 give a height of 40.
    if (!rects->GetRect(0, &first) || !rects->GetRect(rects->GetCount() - 1, &last))
        return 0;
    return last.bottom - first.top;
}

bool CFontManager::DrawText(CDirectDrawSurface* image, const char* text, u8 font, u32 colour, i32 x, i32 y,
                            i32 width, i32 height, i32 horizontal, i32 vertical, bool imageLocked)
{
    if (font >= m_FontCount || !text)
        return false;
    SetUp(x, y, x + width, y + height, horizontal, vertical, text);
    // Red is the higher byte in the colour given but the lowest in a COLORREF: 0x00FF8000 becomes
    // 0x000080FF.
    m_TextManager.m_TextColor =
        RGB(static_cast<u8>(colour >> 16), static_cast<u8>(colour >> 8), static_cast<u8>(colour));
    // A first line that is 0, negative or past the list's end draws from the text's start.
    if (m_FirstLine != 0 && m_ScrollLines && m_FirstLine > 0 &&
        static_cast<u32>(m_FirstLine) < m_ScrollLines->GetCount())
    {
        // The line's value is its byte offset in the text; one past the
        // current text's end draws from the start.
        u32 offset = 0;
        if (m_ScrollLines->GetValue(static_cast<u32>(m_FirstLine), &offset) &&
            offset < static_cast<u32>(m_TextManager.m_TextLength))
        {
            // For "ab" CR LF "cd" and a first line whose value is 4, "cd" is drawn with length 2,
            // in the same frame.
            m_TextManager.m_Text = text + offset;
            m_TextManager.m_TextLength = static_cast<int>(std::strlen(text + offset));
        }
    }
    return Run(image, font, imageLocked, nullptr, nullptr);
}

/*
 * Keeps one text with its font, alignment and scrolling state, and leaves all measuring and
 * drawing to the core's font manager. Positions and sizes stay stored as screen fractions and are
 * turned into pixels for each call, so the same fields serve any screen size. Create copies the
 * text and measures it before the base is created, because a negative size has to be resolved
 * first. The other layout methods measure again when text or width changes, and OnPaint lends the
 * item's scrolling state to the shared manager for the length of its draw calls.
 */
#include "ui/TxtItem.h"

#include "core/Core.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Trace.h"
#include "ui/FontManager.h"

CTxtItem::CTxtItem() : CItem(kItemText) {}

CTxtItem::~CTxtItem()
{
    FreeText();
}

// Works for both kinds of text: an owned copy is dropped, a borrowed pointer is merely forgotten.
// m_Text has to be reset along with the string, since it may point into its buffer.
void CTxtItem::FreeText()
{
    m_OwnedText.clear();
    m_OwnedText.shrink_to_fit();
    m_Text = nullptr;
    m_TextOwned = 0;
}

void CTxtItem::Destroy()
{
    CItem::Destroy();
    // A borrowed pointer stays in m_Text after the destroy; just the item's own copy is released.
    if (m_TextOwned)
        FreeText();
}

bool CTxtItem::SetText(const char* text)
{
    if (!text || !*text)
        text = " ";
    // The new text may be (a part of) the old one.
    std::string copy(text);
    FreeText();
    m_OwnedText = std::move(copy);
    // Taken after the move, because a short string can live inside the string object itself, so
    // its address changes when it is moved.
    m_Text = m_OwnedText.c_str();
    m_TextOwned = 1;
    return true;
}

void CTxtItem::SetTextPointer(const char* text)
{
    // Clears m_TextOwned too, so Destroy leaves the caller's text alone. The pointer passed in
    // must not lead into the item's own copy, which is released here before the pointer is stored.
    FreeText();
    m_Text = text;
}

bool CTxtItem::Create(const char* name, const char* text, u32 font, const u32* colour, float x, float y,
                      i32 horizontal, i32 vertical, float w, float h)
{
    if (!text)
    {
        DebugTrace("Erreur ( CTxtItem \\ Create ) : Erreur argument invalide !");
        return false;
    }
    CCore* core = CCore::GetInstance();
    m_FontManager = core ? &core->m_FontManager : nullptr;
    if (!SetText(text))
    {
        DebugTrace("Erreur ( CTxtItem \\ Create ) : Erreur initialisation chaine !");
        return false;
    }
    m_Font = font;
    if (colour)
        m_Color = *colour;
    // These fields and the text are already changed when a later step fails; nothing is rolled
    // back.
    m_X = x;
    m_Y = y;
    m_Width = w;
    m_Height = h;
    m_HorizontalAlign = horizontal;
    m_VerticalAlign = vertical;

    u32 screenWidth = 0, screenHeight = 0;
    GetScreenSize(screenWidth, screenHeight);
    // A size of -1 asks the measurement for the text's own extent. On a screen 800 wide, w = 0.25
    // becomes 200 pixels, while w = -1 stays -1 instead of being scaled.
    TextRectangle rect{FractionToPixel(x, screenWidth), FractionToPixel(y, screenHeight),
                       w < 0.0f ? -1 : FractionToPixel(w, screenWidth),
                       h < 0.0f ? -1 : FractionToPixel(h, screenHeight)};
    if (!m_FontManager || !m_FontManager->MeasureText(&rect, &BackSurface, m_Text, static_cast<u8>(m_Font),
                                                      horizontal, vertical, false))
    {
        DebugTrace("Erreur ( CTxtItem \\ Create ) : Erreur calcule dimension texte !");
        return false;
    }
    // Just the negative sizes are replaced by the measured ones, each on its own; a given size is
    // kept even if the text needs more.
    if (w < 0.0f)
        w = PixelToFraction(rect.width, screenWidth);
    if (h < 0.0f)
        h = PixelToFraction(rect.height, screenHeight);
    if (!CreateBase(name, x, y, w, h))
    {
        DebugTrace("Erreur ( CTxtItem \\ Create ) : Erreur appel createur de base !");
        return false;
    }
    return true;
}

bool CTxtItem::ReCalcLayout(bool imageLocked)
{
    u32 screenWidth = 0, screenHeight = 0;
    GetScreenSize(screenWidth, screenHeight);
    // Both sizes are left open, so a width or height given to Create is replaced by the text's
    // own.
    TextRectangle rect{FractionToPixel(m_X, screenWidth), FractionToPixel(m_Y, screenHeight), -1, -1};
    if (!m_FontManager || !m_Text ||
        !m_FontManager->MeasureText(&rect, &BackSurface, m_Text, static_cast<u8>(m_Font), m_HorizontalAlign,
                                    m_VerticalAlign, imageLocked))
    {
        DebugTrace("Erreur ( CTxtItem \\ ReCalcLayout ) : Erreur calcule dimension texte !");
        return false;
    }
    SetSize(PixelToFraction(rect.width, screenWidth), PixelToFraction(rect.height, screenHeight));
    return true;
}

i32 CTxtItem::ComputeHeight(bool imageLocked)
{
    if (!m_FontManager || !m_Text)
        return 0;
    u32 screenWidth = 0, screenHeight = 0;
    GetScreenSize(screenWidth, screenHeight);
    const i32 height =
        m_FontManager->ComputeHeight(FractionToPixel(m_Width, screenWidth), &BackSurface, m_Text,
                                     static_cast<u8>(m_Font), m_HorizontalAlign, m_VerticalAlign, imageLocked, nullptr);
    SetSize(m_Width, PixelToFraction(height, screenHeight));
    return height;
}

void CTxtItem::UpdateLineRects()
{
    // Cleared before the checks, so an item without text or manager keeps no stale rectangles.
    // m_LineCount is not touched in that case.
    m_LineRects.Clear();
    if (!m_FontManager || !m_Text)
        return;
    u32 screenWidth = 0, screenHeight = 0;
    GetScreenSize(screenWidth, screenHeight);
    m_FontManager->ComputeHeight(FractionToPixel(m_Width, screenWidth), &BackSurface, m_Text,
                                 static_cast<u8>(m_Font), m_HorizontalAlign, m_VerticalAlign, false, &m_LineRects);
    // Read straight after the layout, as the manager is shared and its count belongs to the layout
    // it did last.
    m_LineCount = m_FontManager->m_LineCount;
}

void CTxtItem::OnPaint()
{
    if (!m_Visible)
        return;
    CCore* core = CCore::GetInstance();
    u32 screenWidth = 0, screenHeight = 0;
    GetScreenSize(screenWidth, screenHeight);
    const i32 x = FractionToPixel(m_X, screenWidth);
    const i32 y = FractionToPixel(m_Y, screenHeight);
    const i32 w = FractionToPixel(m_Width, screenWidth);
    const i32 h = FractionToPixel(m_Height, screenHeight);
    // A text that starts with a space (the empty text among them) has no box.
    if (m_Text && m_Text[0] != ' ' && m_Background && core)
    {
        const CRect box(x, y, x + w, y + h);
        core->ShadeRect(m_Target, &box, &m_BackgroundColor);
    }
    // A manager found here is used from the next paint on; this frame shows at most the box.
    if (!m_FontManager)
    {
        m_FontManager = core ? &core->m_FontManager : nullptr;
        if (!m_FontManager)
            DebugTrace("Erreur ( CTxtItem \\ OnPaint ) : Pointeur pFontManager invalide !");
        return;
    }
    // Fonts draw only through a device context, which surfaces have.
    auto* target = dynamic_cast<CDirectDrawSurface*>(m_Target);
    if (!target || !m_Text)
        return;
    const u8 font = static_cast<u8>(m_Font);
    // The shadow goes first so that the text covers it. Both passes get the same first line and
    // rectangles, which keeps the shadow in step with a scrolled text.
    if (m_Shadow)
    {
        m_FontManager->m_FirstLine = m_FirstLine;
        m_FontManager->m_ScrollLines = &m_LineRects;
        m_FontManager->DrawText(target, m_Text, font, m_ShadowColor, x + 1, y, w, h, m_HorizontalAlign,
                                m_VerticalAlign, false);
    }
    m_FontManager->m_FirstLine = m_FirstLine;
    m_FontManager->m_ScrollLines = &m_LineRects;
    m_FontManager->DrawText(target, m_Text, font, m_Color, x, y, w, h, m_HorizontalAlign, m_VerticalAlign, false);
    // The manager must not keep this item's lines past the call.
    m_FontManager->m_FirstLine = 0;
    m_FontManager->m_ScrollLines = nullptr;
}

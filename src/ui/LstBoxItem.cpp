/*
 * Shows a window of text lines and lets mouse and keyboard choose the current one. Layout runs in
 * one direction: bounds less margins give the text rectangle, that and the line height give the
 * number of rows, and rows against line count give the scroll bar's range. Scroll sets the first
 * visible line and passes it to the bar, while Update reads it back from the bar, so an attached
 * bar has the last word. Clicks and keys change only indices; OnPaint turns these into rows and
 * colours.
 */
#include "ui/LstBoxItem.h"

#include "core/Core.h"
#include "host/FloatConvert.h"
#include "ui/FontManager.h"
#include "ui/OwnedPart.h"
#include "ui/ScreenUnits.h"
#include "ui/SliderItem.h"
#include "ui/SprItem.h"

#include <algorithm>

namespace
{
// The keyboard's codes that the list box reads.
enum : u32
{
    kCodeEnter = 3,
    kCodeHome = 4,
    kCodeEnd = 5,
    kCodeNumpadEnter = 6,
    kCodeUp = 9,
    kCodeDown = 10,
    kCodePageUp = 12,
    kCodePageDown = 13,
};

constexpr u32 kShadowColour = 0xFF808080;
constexpr i32 kNaturalAlignment = 4;
} // namespace

CLstBoxItem::CLstBoxItem() : CKeyboardReceiverItem(kItemListBox) {}

CLstBoxItem::~CLstBoxItem()
{
    CLstBoxItem::Destroy();
}

void CLstBoxItem::Destroy()
{
    CKeyboardReceiverItem::Destroy();
    // Has to run before the scroll bar is destroyed, since ClearLines still sets the bar's range
    // and position.
    ClearLines();
    DestroyOwnedPart(m_BackSprite);
    DestroyOwnedPart(m_ScrollBar);
}

bool CLstBoxItem::Create(const char* name, float x, float y, float w, float h, u8 font, float lineHeight,
                         u32 selectedColour, u32 normalColour, u32 disabledColour, i32 maximumLines)
{
    if (!CKeyboardReceiverItem::CreateBase(name, x, y, w, h))
        return false;
    m_Font = font;
    m_LineHeight = lineHeight;
    m_SelectedColor = selectedColour;
    m_NormalColor = normalColour;
    m_DisabledColor = disabledColour;
    m_MaximumLines = maximumLines;
    // The layout divides by m_LineHeight, so the line height must be stored by now and be above
    // zero.
    Relayout();
    if (CKeyboardInput* input = GetKeyboardInput())
        input->Clear();
    return true;
}

void CLstBoxItem::UpdateTextRect()
{
    m_TextLeft = m_Left + m_MarginLeft;
    m_TextRight = m_Right - m_MarginRight;
    m_TextTop = m_Top + m_MarginTop;
    m_TextBottom = m_Bottom - m_MarginBottom;
}

void CLstBoxItem::Relayout()
{
    UpdateTextRect();
    // Only whole rows count: a text height of 0.5 with lines of 0.0333 gives 15.02, thus 15 rows.
    m_VisibleLines = TruncateToInt32((m_TextBottom - m_TextTop) / m_LineHeight);
    UpdateScrollRange();
}

void CLstBoxItem::UpdateScrollRange()
{
    // The range ends at the first line that puts the last one in the bottom row: 20 lines in 15
    // rows give 0 to 5. A list that fits gets 0 to 0 instead of a negative end.
    if (m_ScrollBar)
        m_ScrollBar->SetRange(0, m_LineCount > m_VisibleLines ? m_LineCount - m_VisibleLines : 0);
}

i32 CLstBoxItem::Insert(std::size_t at, const char* text)
{
    // A refused line shows only as a count that did not grow.
    if (m_MaximumLines != -1 && m_LineCount >= m_MaximumLines)
        return m_LineCount;
    // The index is limited to the end because an iterator beyond it would be undefined, and a null
    // text becomes an empty line because a string cannot be built from null.
    m_Lines.insert(m_Lines.begin() + static_cast<std::ptrdiff_t>(std::min(at, m_Lines.size())),
                   text ? text : "");
    ++m_LineCount;
    if (m_ScrollBar && m_LineCount > m_VisibleLines)
        m_ScrollBar->SetRange(0, m_LineCount - m_VisibleLines);
    return m_LineCount;
}

i32 CLstBoxItem::AddLine(const char* text)
{
    return Insert(m_Lines.size(), text);
}

i32 CLstBoxItem::InsertFirst(const char* text)
{
    return Insert(0, text);
}

i32 CLstBoxItem::InsertAt(i32 index, const char* text)
{
    // A negative index cast to an unsigned size would become huge and land at the end, so it is
    // turned into 0 first.
    return Insert(index < 0 ? 0 : static_cast<std::size_t>(index), text);
}

i32 CLstBoxItem::AddLines(i32 n, const char** texts)
{
    // A null array adds nothing. Null entries are skipped here because AddLine would store them as
    // empty lines.
    for (i32 i = 0; texts && i < n; ++i)
        if (texts[i])
            AddLine(texts[i]);
    return m_LineCount;
}

void CLstBoxItem::ClearLines()
{
    m_Lines.clear();
    m_LineCharge.Release();
    m_LineCount = 0;
    m_CurrentLine = 0;
    if (m_ScrollBar)
        m_ScrollBar->SetRange(0, 0);
    // Comes after the count is zeroed, since Scroll takes its limit from m_LineCount.
    Scroll(0);
}

void CLstBoxItem::Scroll(i32 firstLine)
{
    const i32 highest = m_LineCount - m_VisibleLines + 1;
    if (firstLine > highest)
        firstLine = highest;
    // The lower limit is applied last because the upper one is negative for a short list: 3 lines
    // in 15 rows give -11, which ends here as 0.
    if (firstLine < 0)
        firstLine = 0;
    m_FirstVisible = firstLine;
    if (m_ScrollBar)
        m_ScrollBar->SetPos(firstLine);
}

void CLstBoxItem::ShowCurrent()
{
    if (m_CurrentLine < m_FirstVisible)
        Scroll(m_CurrentLine);
    else if (m_CurrentLine > m_FirstVisible + m_VisibleLines - 1)
        Scroll(m_CurrentLine - m_VisibleLines + 1);
}

void CLstBoxItem::SetPos(i32 line)
{
    // The upper limit goes last so that an empty list gives -1. std::clamp would not do here, as
    // its bounds may not be reversed.
    m_CurrentLine = std::min(std::max(line, 0), m_LineCount - 1);
    ShowCurrent();
}

const char* CLstBoxItem::GetLine(i32 index)
{
    if (index < 0 || index >= static_cast<i32>(m_Lines.size()))
        return "";
    // The pointer leads into the stored string, so it must not be kept across an insertion or a
    // clearing of the lines.
    return m_Lines[static_cast<std::size_t>(index)].c_str();
}

i32 CLstBoxItem::FindLine(const std::string& text) const
{
    const auto it = std::find(m_Lines.begin(), m_Lines.end(), text);
    return it == m_Lines.end() ? -1 : static_cast<i32>(it - m_Lines.begin());
}

void CLstBoxItem::SetBackSprite(CSprItem* sprite)
{
    // Setting the same sprite again must not destroy it, since it is used just below. Null drops
    // the present sprite.
    if (m_BackSprite != sprite)
        DestroyOwnedPart(m_BackSprite);
    m_BackSprite = sprite;
    if (sprite)
        sprite->SetPosition(m_Left, m_Top);
}

void CLstBoxItem::FitToBackSprite()
{
    if (m_BackSprite)
        SetSize(m_BackSprite->GetWidth(), m_BackSprite->GetHeight());
}

void CLstBoxItem::SetScrollBar(CSliderItem* scrollBar)
{
    // The same bar given again survives. The bar's range is not set here but by a later layout,
    // clearing or insertion that outgrows the rows.
    if (m_ScrollBar != scrollBar)
        DestroyOwnedPart(m_ScrollBar);
    m_ScrollBar = scrollBar;
}

void CLstBoxItem::SetMargins(float left, float top, float right, float bottom)
{
    m_MarginLeft = left;
    m_MarginTop = top;
    m_MarginRight = right;
    m_MarginBottom = bottom;
    Relayout();
}

void CLstBoxItem::SetPosition(float x, float y)
{
    // The shift is taken before the base stores the new position, and the parts keep their
    // distance from the box: a move from 0.1 to 0.3 takes a bar at 0.6 to 0.8.
    const float dx = x - m_X, dy = y - m_Y;
    if (m_BackSprite)
        m_BackSprite->SetPosition(m_BackSprite->GetPosX() + dx, m_BackSprite->GetPosY() + dy);
    if (m_ScrollBar)
        m_ScrollBar->SetPosition(m_ScrollBar->GetPosX() + dx, m_ScrollBar->GetPosY() + dy);
    CItem::SetPosition(x, y);
    // Reads the moved bounds, so it follows the base call. The size is unchanged, so the row count
    // still holds.
    UpdateTextRect();
}

void CLstBoxItem::SetSize(float width, float height)
{
    CItem::SetSize(width, height);
    Relayout();
}

void CLstBoxItem::Update(u32 timeMs)
{
    if (!m_Enabled)
        return;
    CKeyboardReceiverItem::Update(timeMs);
    if (m_BackSprite)
        m_BackSprite->Update(timeMs);
    if (m_ScrollBar)
    {
        m_ScrollBar->Update(timeMs);
        // Taken before the mouse is handled, so that a click is matched against the lines as now
        // scrolled.
        m_FirstVisible = m_ScrollBar->GetPos();
    }
    if (!m_ScrollBar || !m_ScrollBar->IsDragging())
        HandleMouse();
    if (m_Focus)
        ProcessKeys(timeMs);
}

void CLstBoxItem::HandleMouse()
{
    CCore* core = CCore::GetInstance();
    if (!core || !core->m_CursorState.m_Visible)
        return;
    u32 sw = 0, sh = 0;
    GetScreenSize(sw, sh);
    const float mx = PixelToFraction(CursorX, sw), my = PixelToFraction(CursorY, sh);
    if (mx < m_TextLeft || mx > m_TextRight || my < m_TextTop || my > m_TextBottom)
        return;
    if (!core->m_MouseButtons[0] || core->m_MouseButtons[3])
        return;
    NotifyScript("Clic", static_cast<std::intptr_t>(m_Owner), 0);
    if (!m_Focus)
    {
        SetFocus(true);
        // Codes queued before the box had the focus are dropped, so that they do not move its
        // selection.
        if (CKeyboardInput* input = GetKeyboardInput())
            input->Clear();
    }
    const float height = static_cast<float>(sh);
    const i32 dy = TruncateToInt32((my - m_TextTop) * height);
    const i32 row = TruncateToInt32(height * m_LineHeight);
    m_CurrentLine = -1;
    for (i32 k = 0; k < m_VisibleLines && m_FirstVisible + k < m_LineCount; ++k)
        if (dy >= k * row && dy < (k + 1) * row)
            m_CurrentLine = m_FirstVisible + k;
}

void CLstBoxItem::ProcessKeys(u32 timeMs)
{
    CKeyboardInput* input = GetKeyboardInput();
    if (!input)
        return;
    input->Repeat(timeMs);
    const std::intptr_t value = static_cast<std::intptr_t>(m_Owner);
    const i32 last = m_LineCount - 1;
    for (u32 code = input->Pop(); code != 0; code = input->Pop())
    {
        switch (code)
        {
        case kCodeEnter:
        case kCodeNumpadEnter:
            NotifyScript("Clic", value, 0);
            // A click below the last line leaves -1 as the current line, and then there is no line
            // to hand over.
            if (m_EnterCallback && m_CurrentLine >= 0 && m_CurrentLine < m_LineCount)
                m_EnterCallback(m_CurrentLine, GetLine(m_CurrentLine));
            // The codes behind it wait for the next pass.
            return;
        case kCodeHome:
            if (m_LineCount == 0)
                break;
            if (m_CurrentLine != 0)
                NotifyScript("Clic", value, 0);
            m_CurrentLine = 0;
            Scroll(0);
            break;
        case kCodeEnd:
            if (m_LineCount == 0)
                break;
            if (m_CurrentLine != last)
                NotifyScript("Clic", value, 0);
            m_CurrentLine = last;
            // Puts the last line in the bottom row; for a list shorter than the box the value is
            // negative and becomes 0.
            Scroll(m_LineCount - m_VisibleLines);
            break;
        case kCodeUp:
            if (m_CurrentLine <= 0)
                break;
            NotifyScript("Clic", value, 0);
            --m_CurrentLine;
            ShowCurrent();
            break;
        case kCodeDown:
            if (m_CurrentLine >= last)
                break;
            NotifyScript("Clic", value, 0);
            ++m_CurrentLine;
            ShowCurrent();
            break;
        case kCodePageUp:
            if (m_LineCount == 0)
                break;
            if (m_CurrentLine != 0)
                NotifyScript("Clic", value, 0);
            m_CurrentLine = std::max(0, m_CurrentLine + 1 - m_VisibleLines);
            Scroll(m_CurrentLine - m_VisibleLines + 1);
            break;
        case kCodePageDown:
            if (m_LineCount == 0)
                break;
            if (m_CurrentLine != last)
                NotifyScript("Clic", value, 0);
            // The mirror of Page Up, with the new line on top: in 100 lines with 15 rows, from 26
            // to 40, showing 40 to 54.
            m_CurrentLine = std::min(last, m_CurrentLine + m_VisibleLines - 1);
            Scroll(m_CurrentLine);
            break;
        default:
            break;
        }
    }
}

void CLstBoxItem::OnPaint()
{
    if (!m_Visible)
        return;
    if (m_BackSprite)
        m_BackSprite->OnPaint();
    if (m_ScrollBar)
        m_ScrollBar->OnPaint();
    CCore* core = CCore::GetInstance();
    // Fonts draw only through a device context, which surfaces have.
    auto* target = dynamic_cast<CDirectDrawSurface*>(m_Target);
    if (!core || !target)
        return;
    CFontManager& fonts = core->m_FontManager;
    u32 sw = 0, sh = 0;
    GetScreenSize(sw, sh);
    const float width = static_cast<float>(sw), height = static_cast<float>(sh);
    i32 top = TruncateToInt32(m_TextTop * height);
    const i32 row = TruncateToInt32(height * m_LineHeight);
    const i32 left = TruncateToInt32(width * m_TextLeft);
    const i32 textWidth = TruncateToInt32((m_TextRight - m_TextLeft) * width);
    for (i32 k = 0; k < m_VisibleLines && m_FirstVisible + k < m_LineCount; ++k, top += row)
    {
        const i32 line = m_FirstVisible + k;
        // Disabled outranks selected, so a disabled box does not show its current line.
        const u32 colour = !m_Enabled ? m_DisabledColor : line == m_CurrentLine ? m_SelectedColor : m_NormalColor;
        const char* text = GetLine(line);
        // The line's bottom goes where the font manager takes a height: the
        // frame reaches below the row, which only the clipping sees.
        if (m_Shadow)
        {
            fonts.m_FirstLine = 0;
            fonts.m_ScrollLines = nullptr;
            fonts.DrawText(target, text, m_Font, kShadowColour, left + 1, top, textWidth, top + row,
                           kNaturalAlignment, 0, false);
        }
        // The font manager is shared through the core, so line and scroll settings left by another
        // text are reset before drawing.
        fonts.m_FirstLine = 0;
        fonts.m_ScrollLines = nullptr;
        fonts.DrawText(target, text, m_Font, colour, left, top, textWidth, top + row, kNaturalAlignment, 0, false);
    }
}

CLstBoxItem* CLstBoxItem::CreateForScript(const char* name, const char* spriteFile, u8 font, float x, float y,
                                          float w, float h)
{
    CCore* core = CCore::GetInstance();
    auto* box = new CLstBoxItem();
    if (!core || !box->Create(name, x, y, w, h, font, 0.0333f, 0xFFFFFFFF, 0xFF000000, 0xFF323232, -1))
    {
        delete box;
        return nullptr;
    }
    auto* back = new CSprItem();
    back->Create("lstspr", spriteFile, 1, 0.1f, 0.1f, 800, 600, 1, 0);
    box->SetBackSprite(back);
    // Replaces the w and h given by the caller, and so precedes the margins, which are laid out
    // against the final size.
    box->FitToBackSprite();
    box->SetMargins(30.0f / 799.0f, 20.0f / 599.0f, 55.0f / 799.0f, 20.0f / 599.0f);
    auto* bar = new CSliderItem();
    bar->Create("ScrollBar", 0.1f, 94.8f / 599.0f, 22.0f / 799.0f, 350.0f / 599.0f, "Spr\\Test_ButtonUp.spr",
                "Spr\\Test_ButtonDown.spr", "Spr\\Test_Slider.spr");
    // The bar stays at the screen position given above; only later moves of the box shift it.
    box->SetScrollBar(bar);
    core->AddItem(box);
    return box;
}

/*
 * Runs a vertical scroll bar as one position in an integer range, shown by three sprites. Update
 * feeds the repeat timer and passes control to HandleMouse, which deals with the thumb and then,
 * unless a drag is on, with the arrows; both paths change the position and finish in UpdateThumb,
 * which turns it back into a place on the bar. Call SetRange before SetPos, since the position is
 * clamped to the range held at that moment. The repeat clock is shared by all sliders.
 */
#include "ui/SliderItem.h"

#include "core/Core.h"
#include "host/FloatConvert.h"
#include "platform/Input.h"
#include "ui/OwnedPart.h"
#include "ui/ScreenUnits.h"
#include "ui/SprItem.h"

#include <algorithm>

u32 CSliderItem::LastUpdateTime = 0;

namespace
{
constexpr u32 kRepeatDelayMs = 200;

// Frame n of a part, when its sprite has that many frames.
void ShowFrame(CSprItem* part, i32 frame)
{
    if (part && part->m_FrameCount > frame)
        part->m_CurrentFrame = frame;
}

// A part of the bar: not animated, frame 0, at (x, y).
CSprItem* MakePart(const char* name, const char* file)
{
    auto* part = new CSprItem();
    if (!part->Create(name, file, 1, 0.0f, 0.0f, 800, 600, 0, 0))
    {
        delete part;
        return nullptr;
    }
    part->m_Animate = 0;
    part->m_CurrentFrame = 0;
    return part;
}
} // namespace

CSliderItem::CSliderItem() : CItem(kItemSlider) {}

CSliderItem::~CSliderItem()
{
    CSliderItem::Destroy();
}

void CSliderItem::Destroy()
{
    CItem::Destroy();
    DestroyOwnedPart(m_UpArrow);
    DestroyOwnedPart(m_DownArrow);
    DestroyOwnedPart(m_Thumb);
}

bool CSliderItem::Create(const char* name, float x, float y, float w, float h, const char* upFile,
                         const char* downFile, const char* thumbFile)
{
    if (!CreateBase(name, x, y, w, h))
        return false;
    // Parts from an earlier Create go first, so a second Create does not leak them. When a later
    // part fails, those already made stay with the item until Destroy.
    DestroyOwnedPart(m_UpArrow);
    DestroyOwnedPart(m_DownArrow);
    DestroyOwnedPart(m_Thumb);
    m_UpArrow = MakePart(name, upFile);
    if (!m_UpArrow)
        return false;
    m_UpArrow->SetPosition(x, y);
    m_DownArrow = MakePart(name, downFile);
    if (!m_DownArrow)
        return false;
    m_DownArrow->SetPosition(x, y + h - m_DownArrow->GetHeight());
    m_Thumb = MakePart(name, thumbFile);
    if (!m_Thumb)
        return false;
    m_Thumb->SetPosition(x, y + m_UpArrow->GetHeight());
    m_Position = 0;
    return true;
}

float CSliderItem::GetRatio()
{
    // Keeps the division below from a zero divisor.
    if (EmptyRange())
        return 0.0f;
    return static_cast<float>(m_Position - m_Minimum) / static_cast<float>(m_Maximum - m_Minimum);
}

void CSliderItem::SetRange(i32 minimum, i32 maximum)
{
    m_Minimum = minimum;
    m_Maximum = std::max(minimum, maximum);
    if (EmptyRange())
    {
        m_Dragging = 0;
        ShowFrame(m_Thumb, 0);
    }
}

void CSliderItem::SetPos(i32 position)
{
    // std::clamp needs minimum <= maximum, and SetRange sees to that: SetRange(5, 2) stores 5 to
    // 5.
    m_Position = std::clamp(position, m_Minimum, m_Maximum);
    UpdateThumb();
}

void CSliderItem::UpdateThumb()
{
    if (EmptyRange() || !m_Thumb || !m_UpArrow || !m_DownArrow)
        return;
    // The thumb's own height comes off too, so ratio 1 rests it on the down arrow: with a bar of
    // 0.5, arrows of 0.05 and a thumb of 0.1 the track is 0.3, and ratio 0.5 puts the thumb 0.2
    // below the top.
    const float track = m_Height - m_UpArrow->GetHeight() - m_DownArrow->GetHeight() - m_Thumb->GetHeight();
    m_Thumb->SetPosition(m_X, m_Y + m_UpArrow->GetHeight() + track * GetRatio());
}

void CSliderItem::Update(u32 timeMs)
{
    if (!m_Enabled)
        return;
    CItem::Update(timeMs);
    m_RepeatTimer += timeMs - LastUpdateTime;
    LastUpdateTime = timeMs;
    HandleMouse();
}

void CSliderItem::HandleMouse()
{
    const bool down = (MouseButtons & 1) != 0;
    // Done before the early return below, so the timer is armed again even while the cursor is
    // hidden.
    if (!down)
        m_RepeatTimer = kRepeatDelayMs + 1;
    const CCore* core = CCore::GetInstance();
    if (!core || !core->m_CursorState.m_Visible || !m_UpArrow || !m_DownArrow)
        return;
    u32 sw = 0, sh = 0;
    GetScreenSize(sw, sh);
    const float mx = PixelToFraction(CursorX, sw), my = PixelToFraction(CursorY, sh);
    if (m_Thumb && !EmptyRange())
    {
        const bool over = m_Thumb->HitTest(mx, my);
        // Tested before the hover cases, so a drag goes on when the cursor slips off the thumb
        // while the button is held.
        if (m_Dragging && down)
        {
            const float top = my - m_GrabOffset;
            const float track = m_Height - m_UpArrow->GetHeight() - m_DownArrow->GetHeight();
            // A bar too short for its arrows has no track: the minimum.
            const float t = track > 0.0f ? std::clamp((top - (m_Y + m_UpArrow->GetHeight())) / track, 0.0f, 1.0f)
                                         : 0.0f;
            // Adding 0.5 picks the nearest position: a range of 0 to 10 at t = 0.36 gives 4.1, so
            // 4.
            m_Position = TruncateToInt32(static_cast<float>(m_Maximum - m_Minimum) * t + 0.5f) + m_Minimum;
            UpdateThumb();
        }
        else if (m_Dragging)
        {
            ShowFrame(m_Thumb, over ? 1 : 0);
            m_Dragging = 0;
        }
        else if (over && down)
        {
            ShowFrame(m_Thumb, 2);
            m_Dragging = 1;
            m_GrabOffset = my - m_Thumb->GetPosY();
        }
        else
            ShowFrame(m_Thumb, over ? 1 : 0);
    }
    if (m_Dragging)
        return;
    // The arrows: the first step of a press at once (the timer stood at 201),
    // the next ones each time more than 200 ms have gathered.
    auto arrow = [&](CSprItem* part, i32 step, bool canStep)
    {
        if (!part->HitTest(mx, my))
        {
            ShowFrame(part, 0);
            return;
        }
        if (!down)
        {
            ShowFrame(part, 1);
            return;
        }
        ShowFrame(part, 2);
        if (m_RepeatTimer > kRepeatDelayMs)
        {
            // Restarted even when the range's end bars the step, so the 200 ms pace holds there
            // too.
            m_RepeatTimer = 0;
            if (canStep)
            {
                m_Position += step;
                UpdateThumb();
            }
        }
    };
    arrow(m_UpArrow, -1, m_Position > m_Minimum);
    arrow(m_DownArrow, +1, m_Position < m_Maximum);
}

void CSliderItem::OnPaint()
{
    if (!m_Visible)
        return;
    if (m_UpArrow)
        m_UpArrow->OnPaint();
    if (m_DownArrow)
        m_DownArrow->OnPaint();
    if (m_Thumb && !EmptyRange())
        m_Thumb->OnPaint();
}

void CSliderItem::SetPosition(float x, float y)
{
    // Taken from the old position, so this must precede the base call, which moves the item.
    const float dx = x - m_X, dy = y - m_Y;
    for (CSprItem* part : {m_UpArrow, m_DownArrow, m_Thumb})
        if (part)
            part->SetPosition(part->GetPosX() + dx, part->GetPosY() + dy);
    CItem::SetPosition(x, y);
}

void CSliderItem::SetSize(float width, float height)
{
    // The base goes first because the down arrow is placed from the new m_Height.
    CItem::SetSize(width, height);
    if (m_DownArrow)
        m_DownArrow->SetPosition(m_X, m_Y + m_Height - m_DownArrow->GetHeight());
    UpdateThumb();
}

/*
 * Turns the cursor and the left button into a value once per update, then places the knob from
 * that value. m_Dragging separates grabbing from dragging, and the grab point and grab value
 * recorded at the start are the base for each later step. Hit tests and painting go to the knob
 * alone, so the rest of the track does not react.
 */
#include "ui/VerticalSliderItem.h"

#include "core/Core.h"
#include "platform/Input.h"
#include "ui/ScreenUnits.h"

#include <algorithm>

CVerticalSliderItem::CVerticalSliderItem() : CItem(kItemVerticalSlider) {}

CVerticalSliderItem::~CVerticalSliderItem()
{
    CItem::Destroy();
}

bool CVerticalSliderItem::Create(const char* name, const char* knobFile, float x, float y, float w, float h)
{
    if (!CreateBase(name, x, y, w, h))
        return false;
    if (!m_Knob.Create(name, knobFile, 0, x, y, 640, 480, 0, 0))
        return false;
    // Centring needs the knob's width, so it follows the sprite's creation. The knob stands at the
    // top until the first update reads m_Value.
    m_Knob.SetPosition(x + w / 2 - m_Knob.GetWidth() / 2, y);
    return true;
}

void CVerticalSliderItem::Update(u32 timeMs)
{
    (void)timeMs;
    CCore* core = CCore::GetInstance();
    if (!core)
        return;
    u32 sw = 0, sh = 0;
    GetScreenSize(sw, sh);
    const float mx = PixelToFraction(CursorX, sw), my = PixelToFraction(CursorY, sh);
    const bool down = core->m_MouseButtons[0] != 0;
    if (!m_Dragging)
    {
        if (HitTest(mx, my) && down)
        {
            m_GrabY = my;
            m_GrabValue = m_Value;
            core->ShowCursor(false);
            m_Dragging = 1;
        }
    }
    else if (!down)
    {
        core->ShowCursor(true);
        m_Dragging = 0;
    }
    else
    {
        // From the grab point, not accumulated: past a bound the value holds
        // until the cursor comes back over the point where it was reached.
        m_Value = std::min(std::max((my - m_GrabY) * static_cast<float>(sh) + m_GrabValue, m_Minimum), m_Maximum);
        NotifyScript("Scroll", static_cast<std::intptr_t>(m_Owner), 0);
    }
    PlaceKnob();
}

void CVerticalSliderItem::PlaceKnob()
{
    const float range = m_Maximum - m_Minimum;
    // An empty range puts the knob at the top instead of dividing by zero.
    const float t = range != 0.0f ? (m_Value - m_Minimum) / range : 0.0f;
    m_Knob.SetPosition(m_X + m_Width / 2 - m_Knob.GetWidth() / 2, m_Y + t * m_Height);
}

bool CVerticalSliderItem::HitTest(float x, float y)
{
    return m_Knob.HitTest(x, y);
}

void CVerticalSliderItem::OnPaint()
{
    if (m_Visible)
        m_Knob.OnPaint();
}

void CVerticalSliderItem::SetPosition(float x, float y)
{
    CItem::SetPosition(x, y);
    m_Knob.SetPosition(x, y);
}

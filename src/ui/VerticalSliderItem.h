#pragma once
// The vertical slider item (kind 14): a knob dragged up and down the item's
// height to set a value between a minimum and a maximum (the menus' volume
// settings). One unit of value is one pixel of cursor movement on the
// screen's height, counted from the grab point, whatever the item's height;
// the knob's top goes from y (minimum) to y + h (maximum). While dragged it
// hides the cursor and posts "Scroll" (notify value, 0) at every frame.
// Scripts set the value through the public fields. Main thread only.
#include "ui/SprItem.h"

class CVerticalSliderItem : public CItem
{
public:
    CVerticalSliderItem();
    ~CVerticalSliderItem() override;

    void OnPaint() override;
    // Grab, drag and release on the core's left button, then the knob placed.
    void Update(u32 timeMs) override;
    // The knob's hit test.
    bool HitTest(float x, float y) override;
    // The knob to the same position; the next update centres it again.
    void SetPosition(float x, float y) override;

    // Slot 19: the knob from its sprite file (reference 640 by 480, not
    // animated), centred on the item's width at its top. False when the base
    // or the knob fails.
    virtual bool Create(const char* name, const char* knobFile, float x, float y, float w, float h);

    float m_Value = 100.0f;
    float m_Minimum = 0.0f;
    float m_Maximum = 100.0f;
    u8 m_Dragging = 0;
    float m_GrabY = -1.0f; // cursor y at the grab, a fraction of the screen height
    float m_GrabValue = 0.0f;
    CSprItem m_Knob;

private:
    void PlaceKnob();
};

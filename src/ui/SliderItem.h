#pragma once
// The slider item (kind 9): a vertical scroll bar of three sprite items, an
// up arrow at the top, a down arrow at the bottom and a thumb between them,
// over an integer range. Its owner (a list box, a menu list) sets the range
// and reads the position; the slider posts nothing.
//
// The mouse: dragging the thumb sets the position from the thumb's place on
// the track; holding an arrow steps once at the press and then each time
// more than 200 ms have gathered. The button is the input layer's raw left
// bit (items clear the core's copy to use a press up; the slider must still
// see the button held). Part frames: 0 normal, 1 cursor over, 2 pressed,
// each shown only by a sprite that has it. Main thread only.
#include "core/Item.h"

class CSprItem;

class CSliderItem : public CItem
{
public:
    CSliderItem();
    ~CSliderItem() override;

    // The base's, then the three parts destroyed and deleted.
    void Destroy() override;
    // The arrows, and the thumb when the range is not empty; when visible.
    void OnPaint() override;
    // When enabled: the base's, the class-wide clock, then HandleMouse.
    void Update(u32 timeMs) override;
    // Moves the parts by the same offset.
    void SetPosition(float x, float y) override;
    // The down arrow to the new bottom and the thumb placed again.
    void SetSize(float width, float height) override;

    // Slot 19: the parts from their sprite files (reference 800 by 600, not
    // animated), the up arrow at the top, the down arrow at the bottom, the
    // thumb under the up arrow. False when the base or any part fails.
    virtual bool Create(const char* name, float x, float y, float w, float h, const char* upFile,
                        const char* downFile, const char* thumbFile);
    // (position - minimum) / (maximum - minimum); 0 for an empty range.
    virtual float GetRatio();
    virtual i32 GetPos() { return m_Position; }
    // The maximum is raised to the minimum when lower. An empty range ends a
    // drag and shows the thumb's frame 0. The position is not clamped.
    virtual void SetRange(i32 minimum, i32 maximum);
    // Clamped to the range, then the thumb placed.
    virtual void SetPos(i32 position);
    virtual bool IsDragging() { return m_Dragging != 0; }
    virtual void HandleMouse();
    // Nothing for an empty range; otherwise the thumb at its place for the
    // position on the track between the arrows.
    virtual void UpdateThumb();

    i32 m_Minimum = 0;
    i32 m_Maximum = 0;
    i32 m_Position = 0;
    u32 m_RepeatTimer = 0; // ms since the last arrow step; 201 while the button is up
    u8 m_Dragging = 0;
    float m_GrabOffset = 0.0f; // cursor y - thumb y at the grab (screen fractions)
    CSprItem* m_UpArrow = nullptr;   // owned
    CSprItem* m_DownArrow = nullptr; // owned
    CSprItem* m_Thumb = nullptr;     // owned

    // The engine time of the last update of any slider: each update adds
    // the time since then to its own repeat timer.
    static u32 LastUpdateTime;

private:
    bool EmptyRange() const { return m_Minimum == m_Maximum; }
};

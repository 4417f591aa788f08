#pragma once
// The buttons: CButtonItem (kind 0), the button of scripts, menus and the
// message box, and CButtonItem2 (kind 1), the in-game interface's, which
// places its label around its picture and can hide the label while pressed.
// Each owns an optional picture (a sprite item), an optional label (a text
// item) and an optional tooltip, and every frame shows its state:
//
//   state                            picture frame (if it has enough)  label
//   normal (cursor outside)          0                                 normal
//   focus (cursor over, button up)   1                                 focus
//   disabled                         2                                 disabled
//   pressed (cursor over, down)      3, else 1                         focus
//
// and posts "Clic" (notify value, 0) on a press over it, then "Focus"
// (notify value, 1 entering or 0 leaving), as queued action notifications.
// A press is used up: items updated later in the frame do not see it.
// Positions and sizes in fractions of the screen. Main thread only.
#include "core/Item.h"

class CSprItem;
class CTxtItem;

class CButtonBase : public CItem
{
public:
    ~CButtonBase() override;

    // Destroys and deletes the parts and the tooltip, then the base's.
    void Destroy() override;
    void OnPaint() override;
    void Update(u32 timeMs) override;
    void SetPosition(float x, float y) override;
    // To the picture and the label (not the tooltip), then the base's.
    void PreRefresh() override;
    void Refresh() override;

    // Null keeps a colour; the label takes them at the next update.
    void SetTextColors(const u32* normal, const u32* focus, const u32* disabled);
    // Sets, replaces or (null) removes the tooltip, a text item "ToolTips"
    // centred above the button and kept on the screen. False, traced, when
    // it cannot be made.
    bool AddTips(const char* text);

    CSprItem* m_Picture = nullptr; // owned
    CTxtItem* m_Label = nullptr;   // owned
    u32 m_NormalColor = 0xFFFFFFFF;
    u32 m_FocusColor = 0xFFC4544B;
    u32 m_DisabledColor = 0xFFC0C0C0;
    u8 m_HideLabelWhenPressed = 0; // CButtonItem2 only
    u8 m_PlacePicture = 0;         // CButtonItem2 only
    u8 m_Focus = 0;
    CTxtItem* m_Tooltip = nullptr; // owned
    u8 m_TooltipShown = 0;

protected:
    CButtonBase(i32 kind, const char* className);
    // The parts the class moves with the button.
    virtual bool MovesPicture() const { return true; }
    // The label shown (or hidden while pressed) before it takes its colour.
    virtual void ShowLabel(bool pressed) { (void)pressed; }
    void PlaceTooltip();

    const char* m_ClassName;
};

class CButtonItem : public CButtonBase
{
public:
    CButtonItem();

    // Inside the button's rectangle, then over the picture or else the label.
    bool HitTest(float x, float y) override;
    // Slot 19, the layout form: the picture at the left edge, centred
    // vertically; the label by layout (3 right of the picture, 4 centred on
    // it, any other at x + gap), offset by labelOffsetY.
    virtual bool Create(const char* name, const char* spriteFile, const char* text, u32 font, float gap, float x,
                        float y, i32 spriteRefWidth, i32 spriteRefHeight, float labelOffsetY, i32 layout);
    // Slot 20, the aligned form: the picture placed and the label aligned
    // inside (x, y, w, h) by the codes 0 to 6, 9 and 10.
    virtual bool Create(const char* name, const char* spriteFile, i32 spriteAlign, const char* text, u32 font,
                        i32 textAlign, float x, float y, float w, float h, u8 pixelHit);
};

class CButtonItem2 : public CButtonBase
{
public:
    CButtonItem2();

    // Without the place-picture flag the parts are hit directly; with it the
    // button's rectangle first.
    bool HitTest(float x, float y) override;
    // Slot 19: the label placed around the picture (0 right, 1 left, 2 above,
    // 3 below, 4 centred) with the cross alignment (0 centred, 2 to the far
    // edge).
    virtual bool Create(const char* name, float x, float y, const char* spriteFile, const char* text, u32 font,
                        float labelWidth, i32 placement, i32 crossAlign, float gap, u8 pixelHit,
                        u8 hideLabelWhenPressed, u8 placePicture);

protected:
    bool MovesPicture() const override { return m_PlacePicture != 0; }
    void ShowLabel(bool pressed) override;
};

#pragma once
// The text item (kind 12): one text in one of the game's fonts, at a position
// in fractions of the screen, measured through the font manager so that a
// negative width or height follows the text. It paints every frame onto its
// target, optionally over a shaded box and with a shadow one pixel to the
// right. Owners (buttons, link texts, message boxes, the hint) set the
// background, shadow and scrolling fields directly after construction.
//
// Pixels come from fractions as trunc(fraction x screen size + 0.5), with the
// engine core's screen size. Main thread only.
#include "core/Item.h"
#include "platform/RectList.h"
#include "ui/ScreenUnits.h"

#include <string>

class CFontManager;

class CTxtItem : public CItem
{
public:
    CTxtItem();
    ~CTxtItem() override;

    // The base's destroy, then the text goes when it is the item's own.
    void Destroy() override;
    void OnPaint() override;
    // (name, text, font, colour, x, y, alignments, w, h); a negative w or h
    // asks for the text's own size. False, traced, for a null text and when
    // the text cannot be measured.
    virtual bool Create(const char* name, const char* text, u32 font, const u32* colour, float x, float y,
                        i32 horizontal, i32 vertical, float w, float h);

    // A copy of the text, owned; null or empty becomes " ". True.
    bool SetText(const char* text);
    // Uses the caller's text as it is, without a copy; it must outlive its use.
    void SetTextPointer(const char* text);
    const char* GetText() const { return m_Text; }

    // The size from the text at the item's position; false, traced, when it
    // cannot be measured.
    bool ReCalcLayout(bool imageLocked);
    // The height of the text laid out at the item's width, stored in h (as a
    // fraction) and returned in pixels.
    i32 ComputeHeight(bool imageLocked);
    // The line rectangles of the text laid out at the item's width, and their
    // count as the line count.
    void UpdateLineRects();

    CFontManager* m_FontManager = nullptr;
    u32 m_Font = 0; // used as a byte
    u32 m_Color = 0;
    i32 m_HorizontalAlign = 0;
    i32 m_VerticalAlign = 0;
    u8 m_Background = 0;
    u32 m_BackgroundColor = 0;
    u8 m_Shadow = 0;
    u32 m_ShadowColor = 0xFF000000;
    i32 m_FirstLine = 0;
    i32 m_LineCount = -1;
    CRectList m_LineRects; // each entry's value is its line's byte offset in the text
    u8 m_TextOwned = 0;

private:
    void FreeText();

    const char* m_Text = nullptr;
    std::string m_OwnedText;
};

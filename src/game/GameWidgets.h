#pragma once
// The game's own widget classes beside the plain widget and container: the
// dialogue band's text areas, the corners that show an object over a
// background with a fade ("InHand", "Taken"), and three more of the same
// family that no screen of the game makes (a text, a text beside a picture,
// a sprite frame). All take the widget's nine constructor arguments.
// Main thread only.
#include "host/Types.h"
#include "ui/Widget.h"

#include <string>

class CSprItem;
class CTxtItem;
class CJpegItem;

// "Dialogue1" and "Dialogue3": the in-game interface shades the band under
// them before they draw.
class CDialogAreaWidget : public CWidget
{
public:
    using CWidget::CWidget;

    // When shown: the band's shading, then the widget drawing.
    void Draw() override;
    // The item's update only: no time stored, no centring.
    void Update(u32 timeMs) override;

    // The in-game interface's DrawDialogShade, installed by the interface
    // that makes these widgets; null: nothing is shaded.
    inline static void (*s_DrawDialogShade)() = nullptr;
};

// A corner showing the object just taken (take mode: fades in over the first
// second, out over the last, gone after 2000 ms) or the object carried in
// the hand (hold mode: opaque, no time limit). The shown object is the
// widget's item, which the widget never owns.
class CInHandWidget : public CWidget
{
public:
    // The widget, then its two backgrounds "<name>FondHold" and
    // "<name>FondTake" from "spr\objetenmain.SPR" as run-time items of the
    // core, 67 by 67.5 pixels right of and below the widget's corner.
    CInHandWidget(const char* name, float x, float y, float w, float h, int anchor, int textId,
                  bool resizable, bool debugFrame);
    // Detaches the object (it stays alive) and destroys the backgrounds
    // through the core.
    ~CInHandWidget() override;

    // Only with an object: its frame 0 at the mode's translucency over the
    // mode's background; the object's frame and translucency are put back.
    void Draw() override;
    // The fade and the time left; the object is detached at the first update
    // after the time ran out.
    void Update(u32 now) override;

    static constexpr i32 kShowTime = 2000; // ms
    static constexpr i32 kOpaque = 31;

    u32 m_nLastTime = 0; // ms of the previous update; 0: none yet
    i32 m_nTimeLeft = 0; // ms
    i32 m_nLevel = 0;    // 0..31, 31 opaque
    u8 m_bIdle = 1;
    u8 m_bHold = 0;
    u8 m_bNoPrevious = 0;
    CSprItem* m_pFondHold = nullptr; // owned by the core's run-time items
    CSprItem* m_pFondTake = nullptr;
};

// A text that grows paragraph by paragraph, in font 1, laid out at the
// widget's size.
class CTextWidget : public CWidget
{
public:
    CTextWidget(const char* name, float x, float y, float w, float h, int anchor, int textId, bool resizable,
                bool debugFrame);

    void Update(u32) override {}

    // Appends the text of the id and CR LF (with newParagraph, CR LF first
    // too) and lets the item compute its height.
    void AddText(i32 textId, bool newParagraph);
    void ResetText() { m_Text.clear(); }
    CTxtItem* GetTextItem() const;

    std::string m_Text;
    u32 m_Colors[3] = {0xFF000000u, 0xFF000000u, 0xFF000000u};
};

// A text "WText" beside a JPEG picture "WPicture".
class CTextPictureWidget : public CWidgetContainer
{
public:
    CTextPictureWidget(const char* name, float x, float y, float w, float h, int anchor, int textId,
                       bool resizable, bool debugFrame);

    // The picture read again from the file, "WPicture" sized after it, the
    // text aligned 4 and 2, the children laid out in modes 0 then 4.
    void SetPicture(const char* file);

    CTextWidget* m_pText = nullptr;      // owned as a child
    CWidget* m_pPicture = nullptr;       // owned as a child
    CJpegItem* m_pPictureItem = nullptr; // owned by m_pPicture
};

// A sprite that, while not animated, is drawn on its frame 3.
class CFrameWidget : public CWidget
{
public:
    using CWidget::CWidget;

    void Update(u32 timeMs) override;
    void Draw() override;

    u8 m_bAnimate = 0;
};

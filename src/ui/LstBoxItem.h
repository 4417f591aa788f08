#pragma once
// The list box item (kind 6): text lines with a current (selected) line, a
// first visible line, an optional background sprite and an optional scroll
// bar whose position is the first visible line. A click on a line selects
// it and takes the keyboard focus; Up, Down, Home, End, Page Up, Page Down
// move the selection and Enter (or numpad Enter) calls the Enter callback.
// Every change of selection, every click in the text and every Enter posts
// "Clic" (notify value, 0), delivered at the end of the frame, so that a
// script reading the current line then sees the new one.
//
// Positions and sizes are fractions of the screen; the text rectangle is the
// item's bounds less the margins. Main thread only.
#include "ui/KeyboardReceiverItem.h"

#include <string>
#include <vector>

class CSliderItem;
class CSprItem;

class CLstBoxItem : public CKeyboardReceiverItem
{
public:
    using EnterCallback = void (*)(i32 line, const char* text);

    CLstBoxItem();
    ~CLstBoxItem() override;

    // The receiver's, the lines cleared, then the sprite and the scroll bar
    // destroyed and deleted.
    void Destroy() override;
    // The sprite, the scroll bar, then the visible lines one row apart.
    void OnPaint() override;
    // When enabled: keys, the parts, the scroll bar's position as the first
    // visible line, the mouse unless the bar is being dragged, keys again.
    void Update(u32 timeMs) override;
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    // The repeat, then the queued codes until none is left or an Enter,
    // which leaves the codes behind it for the next pass.
    void ProcessKeys(u32 timeMs) override;

    // Slot 22: the receiver's base (the list box takes the focus), the text
    // rectangle, the lines that fit, the scroll bar's range; the keyboard
    // queue emptied. False when the base fails.
    virtual bool Create(const char* name, float x, float y, float w, float h, u8 font, float lineHeight,
                        u32 selectedColour, u32 normalColour, u32 disabledColour, i32 maximumLines);
    virtual void SetEnterCallback(EnterCallback callback) { m_EnterCallback = callback; }
    // Each adds one line unless the maximum (not -1) is reached, and answers
    // the line count. InsertAt puts it before the line of that index, at the
    // end for an index past the last, at the front for a negative one.
    virtual i32 AddLine(const char* text);
    virtual i32 InsertFirst(const char* text);
    virtual i32 InsertAt(i32 index, const char* text);
    // Every line gone, current line 0, scrolled to the top.
    virtual void ClearLines();
    // Appends the n texts in order (null ones skipped), as far as the
    // maximum allows; the line count.
    virtual i32 AddLines(i32 n, const char** texts);
    // The first visible line, kept within [0, count - visible + 1]; the
    // scroll bar follows.
    virtual void Scroll(i32 firstLine);
    // Empty outside the list.
    virtual const char* GetLine(i32 index);
    virtual const char* GetCurrentText() { return GetLine(m_CurrentLine); }
    virtual i32 GetCurrent() { return m_CurrentLine; }
    virtual i32 GetCount() { return m_LineCount; }
    // Owned from then on; moved to the item's top-left corner.
    virtual void SetBackSprite(CSprItem* sprite);
    virtual CSprItem* GetBackSprite() { return m_BackSprite; }
    // The item takes the background sprite's size.
    virtual void FitToBackSprite();
    virtual void SetMargins(float left, float top, float right, float bottom);
    // Owned from then on.
    virtual void SetScrollBar(CSliderItem* scrollBar);
    // A press in the text rectangle: "Clic", the focus, and the line under
    // the cursor as the current line (-1 below the last line).
    virtual void HandleMouse();

    // Current line = line within [0, count - 1] (-1 for an empty list),
    // scrolled into view. Posts nothing.
    void SetPos(i32 line);
    // The first line equal to the text, else -1.
    i32 FindLine(const std::string& text) const;

    // The script's list box: Create (line height 0.0333, white current line,
    // black lines, grey 0xFF323232 when disabled, no maximum), the
    // background sprite "lstspr" (its size becomes the item's), the margins,
    // the scroll bar "ScrollBar" of the test pictures; then the item goes to
    // the core's run-time items. Null when Create fails; the sprite and the
    // bar are added whatever their results.
    static CLstBoxItem* CreateForScript(const char* name, const char* spriteFile, u8 font, float x, float y,
                                        float w, float h);

    EnterCallback m_EnterCallback = nullptr;
    std::vector<std::string> m_Lines;
    // The lines the scripts added, counted against their memory cap until
    // the lines are cleared.
    CScriptMemoryCharge m_LineCharge;
    i32 m_LineCount = 0;
    i32 m_CurrentLine = 0;
    i32 m_FirstVisible = 0;
    i32 m_MaximumLines = -1;
    i32 m_VisibleLines = 1;
    float m_LineHeight = 0.0f; // a fraction of the screen height
    float m_MarginLeft = 0.0f;
    float m_MarginTop = 0.0f;
    float m_MarginRight = 0.0f;
    float m_MarginBottom = 0.0f;
    u8 m_Font = 0;
    u32 m_SelectedColor = 0;
    u32 m_NormalColor = 0;
    u32 m_DisabledColor = 0;
    float m_TextLeft = 0.0f;
    float m_TextRight = 0.0f;
    float m_TextTop = 0.0f;
    float m_TextBottom = 0.0f;
    CSprItem* m_BackSprite = nullptr;   // owned
    CSliderItem* m_ScrollBar = nullptr; // owned
    u8 m_Shadow = 0; // each line first in grey one pixel to the right

private:
    // One line more at `at`, under the maximum; the scroll bar's range.
    i32 Insert(std::size_t at, const char* text);
    void UpdateTextRect();
    // The text rectangle, the lines that fit and the scroll bar's range.
    void Relayout();
    void UpdateScrollRange();
    // Scrolls the current line into view.
    void ShowCurrent();
};

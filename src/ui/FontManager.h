#pragma once
// The engine's single entry to the text library: the game's fonts by small
// index, and measuring and drawing texts on images through one TextManager
// with the engine's layout defaults (natural alignment, break-words, CR LF
// paragraphs, one extra pixel between lines, transparent background).
//
// Every operation takes the image's device context for the call; with the
// image-locked flag the image is unlocked around it and locked again.
// Main thread only: the manager's frame, text and draw flag are shared by all
// calls.
#include "host/Gdi.h"
#include "ui/TextManager.h"

#include <string>
#include <vector>

class CDirectDrawSurface;
class CRectList;

// One font of the game's font table.
struct FontDescription
{
    const char* faceName = nullptr;
    i32 height = 0; // logical units, as CreateFontA takes them
    i32 weight = 0;
    u8 italic = 0;
};

// A rectangle as position and size, in pixels.
struct TextRectangle
{
    i32 x = 0;
    i32 y = 0;
    i32 width = 0;
    i32 height = 0;
};

// A marked piece of a text. In: its byte offset in the text, its length in
// characters and its value. Out, one per place where it was drawn: the
// copied characters, their length in bytes, and the rectangle (right and
// bottom exclusive).
struct LinkPiece
{
    u32 value = 0;
    std::size_t offset = 0;
    std::string text;
    std::size_t length = 0;
    i32 left = 0;
    i32 top = 0;
    i32 right = 0;
    i32 bottom = 0;
};

class CFontManager
{
public:
    CFontManager();
    virtual ~CFontManager();
    CFontManager(const CFontManager&) = delete;
    CFontManager& operator=(const CFontManager&) = delete;

    // Checks the library, sets the engine's defaults and creates one font per
    // entry; false when the library refuses or a font cannot be created.
    bool Create(u8 count, const FontDescription* table, u32 charSet);
    void ReleaseFonts();
    HFONT GetFont(u8 index) const;

    // The box of the text laid out in the rectangle: x and y become the
    // smaller of themselves and the drawn text's top-left; a width or height
    // given as -1 (which, like one beyond the screen, lays out to the
    // screen's edge) becomes the drawn text's extent plus one pixel.
    bool MeasureText(TextRectangle* rect, CDirectDrawSurface* image, const char* text, u8 font,
                     i32 horizontal, i32 vertical, bool imageLocked);
    // Replaces the pieces by one piece per place where each was drawn, in
    // drawing order (a piece over a line break gives two). False when two
    // pieces overlap or touch.
    bool MeasureLinks(const TextRectangle* rect, CDirectDrawSurface* image, const char* text,
                      std::vector<LinkPiece>& pieces, u8 font, i32 horizontal, i32 vertical,
                      bool imageLocked);
    // The height of the text laid out at `width` (from the first line's top
    // to the last one's bottom); the line rectangles go to `lines` when
    // given, and their number to the line count.
    i32 ComputeHeight(i32 width, CDirectDrawSurface* image, const char* text, u8 font, i32 horizontal,
                      i32 vertical, bool imageLocked, CRectList* lines);
    // Draws the text in the rectangle in the colour 0xAARRGGBB (alpha not
    // used), from the first line to draw of the scroll line rectangles.
    bool DrawText(CDirectDrawSurface* image, const char* text, u8 font, u32 colour, i32 x, i32 y, i32 width,
                  i32 height, i32 horizontal, i32 vertical, bool imageLocked);

    u8 m_FontCount = 0;
    std::vector<HFONT> m_Fonts; // owned
    TextManager m_TextManager;
    u32 m_CharSet = 0;
    // Inputs of the next DrawText, set by every caller right before it.
    i32 m_FirstLine = 0;
    i32 m_LineCount = -1;
    CRectList* m_ScrollLines = nullptr; // not owned

private:
    void SetUp(i32 left, i32 top, i32 right, i32 bottom, i32 horizontal, i32 vertical, const char* text);
    // Selects the font and displays on the image's device context; false
    // when there is a context and the display fails.
    bool Run(CDirectDrawSurface* image, u8 font, bool imageLocked, CRectList* lines, TextBlock* block);
};

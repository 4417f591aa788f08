#pragma once
// The print manager of the encyclopedia: one card, every card of a chapter,
// every chapter, and a screenshot of the game window, on the default
// printer. Each job opens the default printer again, so that a change of
// printer between two jobs is followed. Every size on a page is a share of
// the printable width W and height H in device pixels, so that a page looks
// alike on every printer. Main thread only.
#include "host/Print.h"
#include "host/Types.h"

#include <string>

class CPrintManager
{
public:
    CPrintManager() = default;
    virtual ~CPrintManager();
    CPrintManager(const CPrintManager&) = delete;
    CPrintManager& operator=(const CPrintManager&) = delete;

    // Closes the printer and its device context; always true.
    bool Destroy();
    // Opens the default printer, applies colour, orientation and quality,
    // and makes its device context; false with a trace on every failure.
    bool CreatePrinter();

    // One document "PrintCard". A null text is an absent element; the text
    // part needs title and text, the picture part file and copyright.
    bool PrintCard(const char* chapter, const char* subChapter, const char* title, const char* text,
                   const char* legend, const char* copyright, const char* picture);
    // One document "PrintChapter" with every card of the chapter.
    bool PrintChapter(u32 chapterHandle, bool pictures);
    // One document "PrintDatabase" with every chapter in chapter order.
    bool PrintDatabase(bool pictures);
    // Asked before each card of a chapter or of the database (null: never):
    // true ends the job there, the document aborted (nothing is left of it)
    // and the job false. A script's job asks its call's budget.
    bool (*m_Interrupted)() = nullptr;
    // One document "Screenshot" with the game window's picture.
    bool PrintScreenshot();

    // Removes link markup in place, keeping the links' texts and every
    // character that is not markup. A link number of 16 digits or more
    // leaves the text unchanged and answers false.
    static bool StripLinks(std::string& text);
    // How much of `text` fits `rect` in `font`, broken at a blank or tab:
    // true with the whole length (or 0 when not even the first word fits)
    // and no rest; false with the count and the rest (leading blanks
    // skipped) when the text goes on.
    static bool FitText(const char* text, HDC dc, const RECT& rect, HFONT font, size_t& count, const char*& rest);
    // The JPEG picture as a 24-bit DIB section (top-down, rows padded to 4
    // bytes), or null; `width` and `height` 0 on failure.
    static HBITMAP LoadPicture(const char* file, HDC dc, u32& width, u32& height);

    HANDLE m_Printer = nullptr;
    HDC m_DeviceContext = nullptr;
    i32 m_Quality = DMRES_MEDIUM;
    u8 m_Landscape = 0;
    u8 m_Monochrome = 0;

private:
    void ClosePrinter();
    bool PrintCardPage(const char* chapter, const char* subChapter, const char* title, const char* text,
                       const char* legend, const char* copyright, const char* picture);
    bool PrintChapterPages(u32 chapterHandle, bool pictures);
    // StartDocA with the name; false (no document) when it fails.
    bool StartDocument(const char* name);
};

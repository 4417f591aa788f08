#pragma once
// The null printer for tests: a settable page and device entry, no printer
// at all when the entry is empty, page calls that fail on request, and a
// record of every document, page, fill, text and picture. Install it with
// CScopedNullPrinter.
#include "host/Print.h"

#include <string>
#include <vector>

struct CNullPrintCall
{
    std::string kind; // "doc", "page", "endpage", "enddoc", "abort", "fill", "text", "picture"
    RECT rect{};      // fill and picture: the rectangle; text: (x, y) in left, top
    std::string text; // doc: its name; text: the line
    COLORREF colour = 0;
    HFONT font = nullptr;
    u32 width = 0; // picture: the source size
    u32 height = 0;
    std::vector<u8> rows; // picture: its rows from the top
};

class CNullPrinter final : public CHostPrinter
{
public:
    std::string Device() const override { return device; }
    void PageSize(LONG& w, LONG& h) const override
    {
        w = width;
        h = height;
    }
    int RasterCaps() const override { return rasterCaps; }
    bool BeginDocument(const std::string& name, LONG, LONG, bool colour) override;
    bool BeginPage() override;
    bool EndPage() override;
    bool EndDocument() override;
    void AbortDocument() override;
    void Fill(const RECT& rect, COLORREF colour) override;
    void Text(int x, int y, const std::string& text, HFONT font, COLORREF colour) override;
    void Picture(const RECT& dst, const u8* rows, u32 w, u32 h, u32 pitch) override;

    // The calls of one kind, in order.
    std::vector<const CNullPrintCall*> Of(const std::string& kind) const;
    // Pages ended in the finished documents.
    int Pages() const;

    std::string device = "Null Printer,nullspool,LPT1:";
    LONG width = 4960;
    LONG height = 7016;
    int rasterCaps = RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB;
    bool failStartDoc = false;
    bool failStartPage = false;
    bool failEndPage = false;
    bool failEndDoc = false;
    bool lastColour = true;
    std::vector<CNullPrintCall> calls;
    std::vector<std::string> finished; // names of the documents that ended well
};

class CScopedNullPrinter
{
public:
    CScopedNullPrinter() : m_Previous(SetHostPrinter(&printer)) {}
    ~CScopedNullPrinter() { SetHostPrinter(m_Previous); }
    CScopedNullPrinter(const CScopedNullPrinter&) = delete;
    CScopedNullPrinter& operator=(const CScopedNullPrinter&) = delete;
    CNullPrinter printer;

private:
    CHostPrinter* m_Previous;
};

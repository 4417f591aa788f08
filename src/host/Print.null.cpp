/*
 * Appends an entry to one shared list for each printer call it accepts, in order of arrival, so
 * that a test can read back what was printed; the fail flags make chosen calls answer false.
 */
#include "host/Print.null.h"

#include <cstring>

namespace
{
CNullPrintCall Call(const char* kind, const RECT& rect = {}, const std::string& text = {}, COLORREF colour = 0)
{
    CNullPrintCall c;
    c.kind = kind;
    c.rect = rect;
    c.text = text;
    c.colour = colour;
    return c;
}
} // namespace

bool CNullPrinter::BeginDocument(const std::string& name, LONG, LONG, bool colour)
{
    // A refused document leaves no entry and keeps the previous lastColour.
    if (failStartDoc)
        return false;
    lastColour = colour;
    calls.push_back(Call("doc", {}, name));
    return true;
}
bool CNullPrinter::BeginPage()
{
    if (failStartPage)
        return false;
    calls.push_back(Call("page"));
    return true;
}
bool CNullPrinter::EndPage()
{
    // Recorded before the flag is consulted, so a failed page end still appears in the list.
    calls.push_back(Call("endpage"));
    return !failEndPage;
}
bool CNullPrinter::EndDocument()
{
    calls.push_back(Call("enddoc"));
    if (failEndDoc)
        return false;
    // Searches from the newest entry: after documents "A" and "B", ending the second adds "B".
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->kind == "doc")
        {
            finished.push_back(it->text);
            break;
        }
    return true;
}
void CNullPrinter::AbortDocument()
{
    calls.push_back(Call("abort"));
}
void CNullPrinter::Fill(const RECT& rect, COLORREF colour)
{
    calls.push_back(Call("fill", rect, {}, colour));
}
void CNullPrinter::Text(int x, int y, const std::string& text, HFONT font, COLORREF colour)
{
    CNullPrintCall c = Call("text", {x, y, x, y}, text, colour);
    c.font = font;
    calls.push_back(c);
}
void CNullPrinter::Picture(const RECT& dst, const u8* rows, u32 w, u32 h, u32 pitch)
{
    CNullPrintCall c = Call("picture", dst);
    c.width = w;
    c.height = h;
    // Copies the row padding too: 2 rows at a pitch of 12 give 24 bytes.
    c.rows.assign(rows, rows + static_cast<size_t>(pitch) * h);
    calls.push_back(c);
}
// The pointers refer into calls, so a later recorded call may invalidate them.
std::vector<const CNullPrintCall*> CNullPrinter::Of(const std::string& kind) const
{
    std::vector<const CNullPrintCall*> out;
    for (const CNullPrintCall& c : calls)
        if (c.kind == kind)
            out.push_back(&c);
    return out;
}
int CNullPrinter::Pages() const
{
    int pages = 0;
    for (const CNullPrintCall& c : calls)
        pages += c.kind == "endpage";
    return pages;
}

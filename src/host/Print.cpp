/*
 * Gives the program a GDI-style interface for printing, text layout, bitmaps and window pictures,
 * and passes the results to the current CHostPrinter or to the display. A context's kind is known
 * by which set holds its pointer, so an entry point looks the handle up before it relies on that
 * kind. A print job runs CreateDCA, StartDocA, StartPage, drawing, EndPage, EndDoc, DeleteDC, and
 * the flags inDocument and inPage make calls out of that order fail. StretchBlt and StretchDIBits
 * send cut-out 24-bit rows to the printer; StretchBlt also writes to surfaces, while BitBlt moves
 * pictures to and from windows.
 */
#include "host/Print.h"

#include "host/Display.h"
#include "host/Display.null.h" // HostFramePixel


#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <strings.h>
#include <utility>

CHostPrinter& GetDefaultHostPrinter(); // host/Print.cairo.cpp

namespace
{
// Not owned here; null means the default printer.
CHostPrinter* s_Printer = nullptr;
std::string s_Folder;
// When false the device name reads as empty, so GetProfileStringA reports no printer and
// OpenPrinterA and CreateDCA fail. Contexts that already exist are not affected.
bool s_Enabled = true;

// A printer device context: the GDI state of its base, the page size with
// the orientation applied, the open document and page.
struct CPrintDC : CHostDeviceContext
{
    // In printer pixels, already swapped for landscape, so GetDeviceCaps and StartDocA use both
    // values as they stand.
    LONG pageWidth = 0;
    LONG pageHeight = 0;
    bool colour = true;
    bool inDocument = false;
    // Set only while inDocument is set; EndDoc and AbortDoc clear both. The drawing calls for the
    // printer check this flag alone.
    bool inPage = false;
    // Documents started on this context; StartDocA returns it as the job number, so the first is
    // 1.
    int jobs = 0;
};
// A memory device context: the bitmap selected into it holds its pixels.
struct CMemoryDC : CHostDeviceContext
{
};
// The game window's context over its last presented frame.
struct CWindowDC : CHostDeviceContext
{
    // May be closed while the context lives, so BitBlt asks IsWindow again before it presents.
    HWND window = nullptr;
};
// What OpenPrinterA hands out. It carries the settings from one DocumentPropertiesA call to the
// next; CreateDCA does not read them and takes the DEVMODEA passed to it instead.
struct CPrinterHandle
{
    std::string device;
    short orientation = DMORIENT_PORTRAIT;
    short colour = DMCOLOR_COLOR;
};

// Each set owns its contexts: creation inserts the pointer, and DeleteDC or ReleaseDC erases it
// before freeing the object.
std::set<CPrintDC*> s_PrintDCs;
std::set<CMemoryDC*> s_MemoryDCs;
std::set<CWindowDC*> s_WindowDCs;
std::set<CPrinterHandle*> s_Handles;
// The sets of contexts: a video's presentation thread makes and frees window
// and memory contexts beside the main thread.
std::recursive_mutex s_ContextLock;

// The cast pointer is only compared by address with the set's entries, so a null or a context of
// another kind gives null and is not read. The lock covers the lookup alone: the caller must see
// to it that the context is not deleted while the result is in use.
CPrintDC* PrintDC(HDC dc)
{
    std::lock_guard<std::recursive_mutex> hold(s_ContextLock);
    auto* p = static_cast<CPrintDC*>(dc);
    return s_PrintDCs.count(p) ? p : nullptr;
}
CMemoryDC* MemoryDC(HDC dc)
{
    std::lock_guard<std::recursive_mutex> hold(s_ContextLock);
    auto* p = static_cast<CMemoryDC*>(dc);
    return s_MemoryDCs.count(p) ? p : nullptr;
}
CWindowDC* WindowDC(HDC dc)
{
    std::lock_guard<std::recursive_mutex> hold(s_ContextLock);
    auto* p = static_cast<CWindowDC*>(dc);
    return s_WindowDCs.count(p) ? p : nullptr;
}
// Null unless dc is a memory context with a bitmap selected. The dynamic_cast is what turns away
// another kind of object, such as a font, in the same slot.
HBITMAP SelectedBitmap(HDC dc)
{
    return MemoryDC(dc) && dc->selected ? dynamic_cast<HBITMAP>(dc->selected) : nullptr;
}
// Reads dc without a check, so it must not be null. With no font selected the engine's default
// serves, which lets text be measured and drawn on a fresh context.
HFONT SelectedFont(HDC dc)
{
    if (dc->selected)
        if (HFONT f = dynamic_cast<HFONT>(dc->selected))
            return f;
    return GetHostFontEngine().DefaultFont();
}

// The device name, driver and port of the profile's "device" entry.
std::vector<std::string> Split(const std::string& entry)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (out.size() < 3)
    {
        const size_t comma = entry.find(',', start);
        out.push_back(entry.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

int LineHeight(HDC dc)
{
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    return tm.tmHeight;
}
int Width(HDC dc, const std::string& text)
{
    SIZE size{};
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// The lines of a text: CR LF and LF end a line; with word breaking, a line
// ends at the last blank that keeps it within `width` (a longer word stays
// whole on its own line).
std::vector<std::string> Lines(HDC dc, const std::string& text, int width, bool wordBreak)
{
    std::vector<std::string> lines;
    std::vector<std::string> paragraphs;
    size_t start = 0;
    for (;;)
    {
        const size_t lf = text.find('\n', start);
        std::string p = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        if (!p.empty() && p.back() == '\r')
            p.pop_back();
        paragraphs.push_back(p);
        if (lf == std::string::npos)
            break;
        start = lf + 1;
    }
    for (const std::string& p : paragraphs)
    {
        if (!wordBreak)
        {
            lines.push_back(p);
            continue;
        }
        std::string line;
        size_t i = 0;
        bool any = false;
        // Runs up to and including i == p.size(), so that an empty paragraph or a trailing blank
        // still yields a last, empty word. After the final word i becomes p.size() + 1 and the
        // loop ends.
        while (i <= p.size())
        {
            size_t end = p.find(' ', i);
            if (end == std::string::npos)
                end = p.size();
            const std::string word = p.substr(i, end - i);
            const std::string candidate = line.empty() ? word : line + " " + word;
            // The test for an empty line lets a word wider than the limit through; without it an
            // empty line would be pushed ahead of that word. If "aa bb" fits and "aa bb cc" does
            // not, "aa bb" is pushed and "cc" starts the next line.
            if (!line.empty() && Width(dc, candidate) > width)
            {
                lines.push_back(line);
                line = word;
            }
            else
                line = candidate;
            any = true;
            i = end + 1;
        }
        if (any)
            lines.push_back(line);
    }
    return lines;
}
} // namespace

// Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and get a pitch
// of 16. The size of bits is computed from pitch, so the class must declare pitch ahead of bits,
// since members are initialised in order of declaration.
CHostBitmap::CHostBitmap(u32 w, u32 h, bool down, u32 bpp)
    : width(w), height(h), topDown(down), bitsPerPixel(bpp), pitch((w * (bpp / 8) + 3) & ~3u),
      bits(static_cast<size_t>(pitch) * h, 0)
{
}

// Asked anew by each call that needs the printer, so a change by SetHostPrinter takes effect at
// once, even within an open document.
CHostPrinter& GetHostPrinter()
{
    return s_Printer ? *s_Printer : GetDefaultHostPrinter();
}
// Returns the printer set before, or null if the default was in use; passing that value back
// restores the earlier state. The caller keeps ownership of both.
CHostPrinter* SetHostPrinter(CHostPrinter* printer)
{
    return std::exchange(s_Printer, printer);
}
void SetHostPrintFolder(const std::string& folder)
{
    s_Folder = folder;
}
const std::string& GetHostPrintFolder()
{
    return s_Folder;
}
void SetHostPrintingEnabled(bool enabled)
{
    s_Enabled = enabled;
}


// Only the "device" key of section "windows" is answered, in any letter case; other requests get
// the default value. Without a printer the answer is ",,,", which Split turns into empty names.
DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size)
{
    std::string value = defaultValue ? defaultValue : "";
    if (section && key && strcasecmp(section, "windows") == 0 && strcasecmp(key, "device") == 0)
    {
        const std::string device = s_Enabled ? GetHostPrinter().Device() : std::string();
        // Up to a NUL byte, as the caller reads it: the count is its length.
        value = device.empty() ? ",,," : device.substr(0, device.find('\0'));
    }
    if (!buffer || size == 0)
        return 0;
    // One byte is held back for the NUL, so a longer value is cut. With size 4, "PDF,pdf,FILE:" is
    // stored as "PDF" and 3 is returned.
    const size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// Succeeds only for the exact name in the first part of the device entry, with case counting. On
// failure *printer is null; on success the handle stays in s_Handles until ClosePrinter frees it.
BOOL OpenPrinterA(LPCSTR name, HANDLE* printer, void*)
{
    if (!printer)
        return FALSE;
    *printer = nullptr;
    const std::vector<std::string> parts = Split(s_Enabled ? GetHostPrinter().Device() : std::string());
    if (!name || parts.empty() || parts[0].empty() || parts[0] != name)
        return FALSE;
    auto* h = new CPrinterHandle;
    h->device = name;
    s_Handles.insert(h);
    *printer = h;
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer)
{
    auto* h = static_cast<CPrinterHandle*>(printer);
    // Erasing first doubles as the validity check: an unknown or already closed handle removes
    // nothing and is not deleted.
    if (!s_Handles.erase(h))
        return FALSE;
    delete h;
    return TRUE;
}

// Mode 0 asks for the buffer size. Otherwise input is merged before output is written, so a call
// with both flags gets back the merged settings, and in and out may be the same structure.
LONG DocumentPropertiesA(HWND, HANDLE printer, LPCSTR, DEVMODEA* out, const DEVMODEA* in, DWORD mode)
{
    auto* h = static_cast<CPrinterHandle*>(printer);
    if (!s_Handles.count(h))
        return -1;
    if (mode == 0)
        return static_cast<LONG>(sizeof(DEVMODEA));
    if ((mode & DM_IN_BUFFER) && in)
    {
        // Only fields flagged in dmFields are taken over; the others keep the handle's values.
        if (in->dmFields & DM_ORIENTATION)
            h->orientation = in->dmOrientation;
        if (in->dmFields & DM_COLOR)
            h->colour = in->dmColor;
    }
    if ((mode & DM_OUT_BUFFER) && out)
    {
        *out = DEVMODEA{};
        // Copies at most one byte less than the field holds; the structure was zeroed just before,
        // so a cut name still ends in a NUL.
        std::strncpy(out->dmDeviceName, h->device.c_str(), sizeof(out->dmDeviceName) - 1);
        out->dmSize = sizeof(DEVMODEA);
        out->dmFields = DM_ORIENTATION | DM_COLOR | DM_PRINTQUALITY;
        out->dmOrientation = h->orientation;
        out->dmColor = h->colour;
        out->dmPrintQuality = DMRES_MEDIUM;
    }
    return IDOK;
}

// The device must match the printer's name exactly, and disabled printing leaves no name to match.
// The context belongs to the caller until DeleteDC.
HDC CreateDCA(LPCSTR, LPCSTR device, LPCSTR, const DEVMODEA* settings)
{
    const std::vector<std::string> parts = Split(s_Enabled ? GetHostPrinter().Device() : std::string());
    if (!device || parts.empty() || parts[0].empty() || parts[0] != device)
        return nullptr;
    auto* dc = new CPrintDC;
    GetHostPrinter().PageSize(dc->pageWidth, dc->pageHeight);
    std::lock_guard<std::recursive_mutex> hold(s_ContextLock);
    // The printer reports its page in portrait, so landscape swaps the sides: 4960 by 7016 becomes
    // 7016 by 4960.
    if (settings && (settings->dmFields & DM_ORIENTATION) && settings->dmOrientation == DMORIENT_LANDSCAPE)
        std::swap(dc->pageWidth, dc->pageHeight);
    // Colour is the default; it takes both the DM_COLOR flag and the monochrome value to turn it
    // off.
    dc->colour = !(settings && (settings->dmFields & DM_COLOR) && settings->dmColor == DMCOLOR_MONOCHROME);
    dc->bkColor = 0xFFFFFF;
    dc->bkMode = TRANSPARENT;
    s_PrintDCs.insert(dc);
    return dc;
}

HDC CreateCompatibleDC(HDC)
{
    auto* dc = new CMemoryDC;
    std::lock_guard<std::recursive_mutex> hold(s_ContextLock);
    s_MemoryDCs.insert(dc);
    return dc;
}

// Frees print and memory contexts only; a window context gives FALSE here and goes to ReleaseDC.
// The lock is held throughout while the lookups and AbortDoc take it again, which is why the mutex
// must be recursive.
BOOL DeleteDC(HDC dc)
{
    std::lock_guard<std::recursive_mutex> hold(s_ContextLock);
    if (CPrintDC* p = PrintDC(dc))
    {
        // Must come before the erase: AbortDoc finds the context through s_PrintDCs and would do
        // nothing once it is gone, leaving the printer's document open.
        if (p->inDocument)
            AbortDoc(p);
        s_PrintDCs.erase(p);
        delete p;
        return TRUE;
    }
    if (CMemoryDC* m = MemoryDC(dc))
    {
        s_MemoryDCs.erase(m);
        delete m;
        return TRUE;
    }
    return FALSE;
}

// Answers for print contexts only; other contexts and unlisted indexes give 0. The page size
// follows the orientation chosen in CreateDCA.
int GetDeviceCaps(HDC dc, int index)
{
    CPrintDC* p = PrintDC(dc);
    if (!p)
        return 0;
    switch (index)
    {
    case HORZRES: return p->pageWidth;
    case VERTRES: return p->pageHeight;
    case RASTERCAPS: return GetHostPrinter().RasterCaps();
    case LOGPIXELSX:
    case LOGPIXELSY: return GetHostPrinter().Resolution();
    default: return 0;
    }
}

// A context has one document at a time, so a second start before EndDoc or AbortDoc is refused. If
// the printer cannot begin, the flags and the job count stay as they were.
int StartDocA(HDC dc, const DOCINFOA* info)
{
    CPrintDC* p = PrintDC(dc);
    if (!p || !info || !info->lpszDocName || p->inDocument)
        return SP_ERROR;
    if (!GetHostPrinter().BeginDocument(info->lpszDocName, p->pageWidth, p->pageHeight, p->colour))
        return SP_ERROR;
    p->inDocument = true;
    return ++p->jobs;
}

int StartPage(HDC dc)
{
    CPrintDC* p = PrintDC(dc);
    // BeginPage comes last in the condition, so the printer hears of a page only when the context
    // is ready for one.
    if (!p || !p->inDocument || p->inPage || !GetHostPrinter().BeginPage())
        return 0;
    p->inPage = true;
    return 1;
}

int EndPage(HDC dc)
{
    CPrintDC* p = PrintDC(dc);
    if (!p || !p->inPage)
        return 0;
    // Cleared before the printer is asked, so the page counts as closed even if EndPage of the
    // printer fails.
    p->inPage = false;
    return GetHostPrinter().EndPage() ? 1 : 0;
}

int EndDoc(HDC dc)
{
    CPrintDC* p = PrintDC(dc);
    if (!p || !p->inDocument)
        return 0;
    // A page left open is ended here, since the printer puts its content out on EndPage; the PDF
    // printer calls cairo_show_page there.
    if (p->inPage)
        EndPage(dc);
    // Cleared whatever the printer answers, so the context can start another document after a
    // failure.
    p->inDocument = false;
    return GetHostPrinter().EndDocument() ? 1 : 0;
}

int AbortDoc(HDC dc)
{
    CPrintDC* p = PrintDC(dc);
    if (!p || !p->inDocument)
        return 0;
    p->inDocument = p->inPage = false;
    GetHostPrinter().AbortDocument();
    return 1;
}

// The caller owns the brush and frees it through DeleteObject.
HBRUSH CreateSolidBrush(COLORREF colour)
{
    return static_cast<HGDIOBJ>(new CHostBrush(colour));
}

BOOL DeleteObject(HBRUSH brush)
{
    // The cast picks the overload for general objects; without it this function would call itself
    // without end.
    return DeleteObject(static_cast<HGDIOBJ>(brush));
}

namespace
{
// Null for a null handle or for an object that is not a brush, which FillRect and FrameRect treat
// as failure.
CHostBrush* BrushOf(HBRUSH brush)
{
    return brush ? dynamic_cast<CHostBrush*>(static_cast<HGDIOBJ>(brush)) : nullptr;
}
} // namespace

int FillRect(HDC dc, const RECT* rect, HBRUSH handle)
{
    CHostBrush* brush = BrushOf(handle);
    CPrintDC* p = PrintDC(dc);
    if (!p || !rect || !brush || !p->inPage)
        return 0;
    // An empty or inverted rectangle draws nothing but still counts as success.
    if (rect->right > rect->left && rect->bottom > rect->top)
        GetHostPrinter().Fill(*rect, brush->colour);
    return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH handle)
{
    CHostBrush* brush = BrushOf(handle);
    CPrintDC* p = PrintDC(dc);
    if (!p || !rect || !brush || !p->inPage)
        return 0;
    const RECT r = *rect;
    if (r.right <= r.left || r.bottom <= r.top)
        return 1;
    CHostPrinter& printer = GetHostPrinter();
    // Four strips one device pixel thick, all inside the rectangle, as right and bottom are
    // exclusive. For (0, 0, 10, 5) the bottom strip is rows 4 to 5 and the right one columns 9 to
    // 10.
    printer.Fill({r.left, r.top, r.right, r.top + 1}, brush->colour);
    printer.Fill({r.left, r.bottom - 1, r.right, r.bottom}, brush->colour);
    printer.Fill({r.left, r.top, r.left + 1, r.bottom}, brush->colour);
    printer.Fill({r.right - 1, r.top, r.right, r.bottom}, brush->colour);
    return 1;
}

// Splits the text into lines, then either measures them (DT_CALCRECT) or draws them. Measuring
// needs no open page and no print context; drawing needs both. A negative count means the text
// ends at its NUL.
int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format)
{
    if (!dc || !text || !rect)
        return 0;
    const std::string whole = count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
    const bool single = (format & DT_SINGLELINE) != 0;
    std::vector<std::string> lines;
    if (single)
    {
        std::string line = whole;
        // On a single line a break must not end the line, so CR vanishes and LF becomes a blank:
        // "a\r\nb" reads "a b".
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        std::replace(line.begin(), line.end(), '\n', ' ');
        lines.push_back(line);
    }
    else
        lines = Lines(dc, whole, rect->right - rect->left, (format & DT_WORDBREAK) != 0);
    const int lineHeight = LineHeight(dc);
    const int height = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT)
    {
        int widest = 0;
        for (const std::string& line : lines)
            widest = std::max(widest, Width(dc, line));
        // With word breaking the rectangle keeps its width and only grows for a word too long to
        // break; without it, the width shrinks or grows to the widest line.
        if (!(format & DT_WORDBREAK) || widest > rect->right - rect->left)
            rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    CPrintDC* p = PrintDC(dc);
    if (!p || !p->inPage)
        return 0;
    int y = rect->top;
    // Vertical centring holds for single lines only. A rectangle from 100 to 200 with a line
    // height of 40 puts the top at 130.
    if (single && (format & DT_VCENTER))
        y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    HFONT font = SelectedFont(dc);
    for (const std::string& line : lines)
    {
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (rect->right - rect->left - Width(dc, line)) / 2;
        // An empty line draws nothing, but y still moves on below, so blank lines keep their
        // height.
        if (!line.empty())
            GetHostPrinter().Text(x, y, line, font, p->textColor);
        y += lineHeight;
    }
    return height;
}

// Takes uncompressed 16, 24 or 32-bit pictures; a negative height means the top row comes first in
// memory. *bits points into the bitmap's own storage and is valid only as long as the bitmap is.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD)
{
    if (bits)
        *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const bool depth = h.biBitCount == 16 || h.biBitCount == 24 || h.biBitCount == 32;
    if (!depth || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1)
        return nullptr;
    // Widened to 64 bits before the sign changes, because the lowest 32-bit value has no positive
    // counterpart.
    const u64 height = static_cast<u64>(h.biHeight < 0 ? -static_cast<i64>(h.biHeight) : h.biHeight);
    // At most 2^28 pixels: 16384 by 16384 just passes. The product is taken in 64 bits so that it
    // cannot wrap.
    if (static_cast<u64>(h.biWidth) * height > (u64{1} << 28))
        return nullptr;
    auto* bitmap = new (std::nothrow)
        CHostBitmap(static_cast<u32>(h.biWidth), static_cast<u32>(height), h.biHeight < 0, h.biBitCount);
    if (!bitmap)
        return nullptr;
    if (bits)
        *bits = bitmap->bits.data();
    return bitmap;
}

// Copies whole rows between 24-bit pictures of equal width, so the bitmap's pitch also steps
// through the source. Returns the number of rows copied, which is less than lines when the bitmap
// ends first.
int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    if (!bitmap || bitmap->bitsPerPixel != 24 || !bits || !info || usage != DIB_RGB_COLORS ||
        info->bmiHeader.biBitCount != 24 ||
        info->bmiHeader.biWidth != static_cast<LONG>(bitmap->width))
        return 0;
    const bool topDown = info->bmiHeader.biHeight < 0;
    const u32 pitch = bitmap->pitch;
    const auto* src = static_cast<const u8*>(bits);
    UINT done = 0;
    for (UINT i = 0; i < lines && start + i < bitmap->height; ++i, ++done)
    {
        // Scan line start + i counted from the bottom (bottom-up) or top.
        const u32 fromTop = topDown ? start + i : bitmap->height - 1 - (start + i);
        std::memcpy(bitmap->Row(fromTop), src + static_cast<size_t>(i) * pitch, pitch);
    }
    return static_cast<int>(done);
}

namespace
{
// The bitmap's rows from the top, cut to the source rectangle.
std::vector<u8> Crop(HBITMAP b, int sx, int sy, int sw, int sh, u32& pitch)
{
    pitch = (static_cast<u32>(sw) * 3 + 3) & ~3u;
    std::vector<u8> out(static_cast<size_t>(pitch) * static_cast<u32>(sh), 0);
    for (int y = 0; y < sh; ++y)
        std::memcpy(out.data() + static_cast<size_t>(y) * pitch, b->Row(static_cast<u32>(sy + y)) + sx * 3,
                    static_cast<size_t>(sw) * 3);
    return out;
}
bool Inside(HBITMAP b, int sx, int sy, int sw, int sh)
{
    return sx >= 0 && sy >= 0 && sw > 0 && sh > 0 && static_cast<u32>(sx + sw) <= b->width &&
           static_cast<u32>(sy + sh) <= b->height;
}
} // namespace

namespace
{
// A surface's context: memory with a pixel format, none of the kinds above.
bool SurfaceDC(HDC dc)
{
    return dc && dc->bits && !PrintDC(dc) && !MemoryDC(dc) && !WindowDC(dc) && dc->bitsPerPixel >= 8;
}

// Fits an 8-bit channel into the mask by dropping low bits or shifting up. With mask 0x7C00, 200
// becomes 25 and then 0x6400. An empty mask contributes nothing.
u32 ChannelOut(u8 value, u32 mask)
{
    u32 shift = 0, bits = 0;
    HostMaskShape(mask, shift, bits);
    if (!bits)
        return 0;
    const u32 v = bits >= 8 ? static_cast<u32>(value) << (bits - 8) : static_cast<u32>(value) >> (8 - bits);
    return (v << shift) & mask;
}

// The reverse of ChannelOut. For a 5-bit channel, 31 gives 248 | 7 = 255 and 16 gives 128 | 4 =
// 132.
u8 ChannelIn(u32 pixel, u32 mask)
{
    u32 shift = 0, bits = 0;
    HostMaskShape(mask, shift, bits);
    if (!bits)
        return 0;
    const u32 v = (pixel & mask) >> shift;
    if (bits >= 8)
        return static_cast<u8>(v >> (bits - 8));
    // Replicate the top bits so that full channels read 255.
    return static_cast<u8>((v << (8 - bits)) | (v >> (2 * bits > 8 ? 2 * bits - 8 : 0)));
}

// Copies just the pixel's bytes into a zeroed value, which works at any alignment. There is no
// bounds check: StretchToSurface has cut the coordinates already.
u32 ReadSurfacePixel(HDC dc, u32 x, u32 y)
{
    const u8* p = static_cast<const u8*>(dc->bits) + static_cast<std::ptrdiff_t>(y) * dc->pitch +
                  static_cast<std::ptrdiff_t>(x) * (dc->bitsPerPixel / 8);
    u32 value = 0;
    std::memcpy(&value, p, dc->bitsPerPixel / 8);
    return value;
}

void WriteSurfacePixel(HDC dc, u32 x, u32 y, u32 value)
{
    u8* p = static_cast<u8*>(dc->bits) + static_cast<std::ptrdiff_t>(y) * dc->pitch +
            static_cast<std::ptrdiff_t>(x) * (dc->bitsPerPixel / 8);
    std::memcpy(p, &value, dc->bitsPerPixel / 8);
}

// Between surfaces of the same format the pixels are copied as they stand;
// otherwise they go through 8-bit channels (an 8-bit surface keeps indexes).
BOOL StretchToSurface(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh)
{
    HBITMAP b = SelectedBitmap(src);
    if (b && b->bitsPerPixel != 24)
        return FALSE;
    const bool fromSurface = SurfaceDC(src);
    if ((!b && !fromSurface) || w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return FALSE;
    const u32 srcWidth = b ? b->width : src->width, srcHeight = b ? b->height : src->height;
    if (sx < 0 || sy < 0 || static_cast<u32>(sx) + static_cast<u32>(sw) > srcWidth ||
        static_cast<u32>(sy) + static_cast<u32>(sh) > srcHeight)
        return FALSE;
    const bool same = fromSurface && src->bitsPerPixel == dst->bitsPerPixel && src->redMask == dst->redMask &&
                      src->greenMask == dst->greenMask && src->blueMask == dst->blueMask;
    // Indexes cannot be made from colours without a palette.
    if (dst->bitsPerPixel == 8 && !same)
        return FALSE;
    for (int row = 0; row < h; ++row)
    {
        const int ty = y + row;
        if (ty < 0 || static_cast<u32>(ty) >= dst->height)
            continue;
        // Takes the nearest source row, rounding down: row 5 of 8 from a source of 4 rows reads
        // row 5 * 4 / 8 = 2. The 64-bit product keeps large sizes from overflowing.
        const u32 fy = static_cast<u32>(sy) + static_cast<u32>(static_cast<i64>(row) * sh / h);
        for (int col = 0; col < w; ++col)
        {
            const int tx = x + col;
            if (tx < 0 || static_cast<u32>(tx) >= dst->width)
                continue;
            const u32 fx = static_cast<u32>(sx) + static_cast<u32>(static_cast<i64>(col) * sw / w);
            u32 value;
            if (same)
                value = ReadSurfacePixel(src, fx, fy);
            else
            {
                u8 r, g, bl;
                if (b)
                {
                    const u8* p = b->Row(fy) + static_cast<std::size_t>(fx) * 3;
                    bl = p[0];
                    g = p[1];
                    r = p[2];
                }
                else
                {
                    const u32 pixel = ReadSurfacePixel(src, fx, fy);
                    r = ChannelIn(pixel, src->redMask);
                    g = ChannelIn(pixel, src->greenMask);
                    bl = ChannelIn(pixel, src->blueMask);
                }
                // Bits outside the three masks come out as 0; only the same-format copy keeps
                // them.
                value = ChannelOut(r, dst->redMask) | ChannelOut(g, dst->greenMask) | ChannelOut(bl, dst->blueMask);
            }
            WriteSurfacePixel(dst, static_cast<u32>(tx), static_cast<u32>(ty), value);
        }
    }
    return TRUE;
}
} // namespace

// A surface as target is handled first and needs no print job. For the printer the source is cut
// out unscaled, and the printer stretches it to the target rectangle.
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop)
{
    if (SurfaceDC(dst))
        return rop == SRCCOPY && StretchToSurface(dst, x, y, w, h, src, sx, sy, sw, sh);
    CPrintDC* p = PrintDC(dst);
    HBITMAP b = SelectedBitmap(src);
    if (!p || !p->inPage || !b || b->bitsPerPixel != 24 || rop != SRCCOPY || w <= 0 || h <= 0 || !Inside(b, sx, sy, sw, sh))
        return FALSE;
    u32 pitch = 0;
    const std::vector<u8> rows = Crop(b, sx, sy, sw, sh, pitch);
    GetHostPrinter().Picture({x, y, x + w, y + h}, rows.data(), static_cast<u32>(sw), static_cast<u32>(sh), pitch);
    return TRUE;
}

namespace
{
// A memory context's bitmap shown in a window: the rectangle of the bitmap,
// cut to the bitmap and to the window's client area, presented at (x, y).
BOOL PresentBitmap(CWindowDC* wdc, int x, int y, int w, int h, HBITMAP b, int sx, int sy)
{
    RECT client{};
    if (!GetClientRect(wdc->window, &client))
        return FALSE;
    // Cut to the source first, then to the client area, moving both corners.
    int left = std::max({0, x, x - sx}), top = std::max({0, y, y - sy});
    // Cutting on the left moves the source start too: a bitmap 100 wide shown at x = -10 with sx =
    // 0 and w = 100 has left 0, right 90 and fromX 10.
    int right = std::min({x + w, static_cast<int>(client.right), x + static_cast<int>(b->width) - sx});
    int bottom = std::min({y + h, static_cast<int>(client.bottom), y + static_cast<int>(b->height) - sy});
    if (w <= 0 || h <= 0 || right <= left || bottom <= top)
        return TRUE; // nothing of it is visible
    // The bitmap's top row first: a bottom-up bitmap is read with a negative
    // pitch from its last row in memory.
    const int fromX = sx + (left - x), fromY = sy + (top - y);
    const i32 step = static_cast<i32>(b->pitch);
    // In a bottom-up bitmap 100 rows high, top row 0 is row 99 in memory; the pitch set below is
    // then negative and leads back to row 0.
    const u8* row = b->bits.data() + static_cast<std::ptrdiff_t>(b->topDown ? fromY : static_cast<int>(b->height) - 1 - fromY) * step;
    CHostFrame frame;
    frame.pixels = row + static_cast<std::ptrdiff_t>(fromX) * (b->bitsPerPixel / 8);
    frame.pitch = b->topDown ? step : -step;
    frame.width = static_cast<u32>(right - left);
    frame.height = static_cast<u32>(bottom - top);
    switch (b->bitsPerPixel)
    {
    case 16:
        frame.format = HostRgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0);
        break;
    case 24:
        frame.format = HostPixelFormat(24);
        break;
    default:
        frame.format = HostPixelFormat(32);
        break;
    }
    // A frame that does not fill the client area is shown at its place: the
    // display takes whole frames, so the area outside stays black.
    if (b->topDown && left == 0 && top == 0 && right == client.right && bottom == client.bottom)
    {
        // The frame points straight into the bitmap's memory, which spares a copy. A bottom-up
        // bitmap is copied below even when it fills the client area.
        GetHostDisplay().Present(wdc->window, frame);
        return TRUE;
    }
    const u32 cw = static_cast<u32>(client.right), ch = static_cast<u32>(client.bottom);
    // Zeroed, hence black, and as large as the client area; HostFramePixel supplies each visible
    // pixel for this 32-bit copy.
    std::vector<u32> whole(static_cast<std::size_t>(cw) * ch, 0);
    for (u32 row = 0; row < frame.height; ++row)
        for (u32 col = 0; col < frame.width; ++col)
            whole[static_cast<std::size_t>(top + row) * cw + static_cast<u32>(left) + col] = HostFramePixel(frame, col, row);
    CHostFrame all;
    all.pixels = reinterpret_cast<const u8*>(whole.data());
    all.pitch = static_cast<i32>(cw * 4);
    all.width = cw;
    all.height = ch;
    all.format = HostPixelFormat(32);
    GetHostDisplay().Present(wdc->window, all);
    return TRUE;
}
} // namespace

// Works in two directions: a memory bitmap into a window, or a window's last presented frame into
// a 24-bit memory bitmap. Other pairs of contexts fail.
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop)
{
    if (CWindowDC* target = WindowDC(dst))
    {
        HBITMAP from = SelectedBitmap(src);
        if (!from || rop != SRCCOPY || !IsWindow(target->window))
            return FALSE;
        return PresentBitmap(target, x, y, w, h, from, sx, sy);
    }
    HBITMAP b = SelectedBitmap(dst);
    CWindowDC* wdc = WindowDC(src);
    if (!b || b->bitsPerPixel != 24 || !wdc || rop != SRCCOPY)
        return FALSE;
    std::vector<u32> pixels;
    u32 fw = 0, fh = 0;
    if (!GetHostDisplay().ReadPresentedFrame(wdc->window, pixels, fw, fh))
        return FALSE;
    for (int row = 0; row < h; ++row)
    {
        const int fy = sy + row, by = y + row;
        // Rows outside the frame or the bitmap are skipped and keep the bitmap's old content; the
        // columns are treated alike.
        if (fy < 0 || by < 0 || static_cast<u32>(fy) >= fh || static_cast<u32>(by) >= b->height)
            continue;
        u8* out = b->Row(static_cast<u32>(by));
        for (int col = 0; col < w; ++col)
        {
            const int fx = sx + col, bx = x + col;
            if (fx < 0 || bx < 0 || static_cast<u32>(fx) >= fw || static_cast<u32>(bx) >= b->width)
                continue;
            const u32 pixel = pixels[static_cast<size_t>(fy) * fw + static_cast<size_t>(fx)]; // 0x00RRGGBB
            // The bitmap stores blue, green, red, so the low byte goes first.
            out[bx * 3] = static_cast<u8>(pixel);
            out[bx * 3 + 1] = static_cast<u8>(pixel >> 8);
            out[bx * 3 + 2] = static_cast<u8>(pixel >> 16);
        }
    }
    return TRUE;
}

int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop)
{
    CPrintDC* p = PrintDC(dc);
    if (!p || !p->inPage || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY || w <= 0 || h <= 0)
        return 0;
    const BITMAPINFOHEADER& hd = info->bmiHeader;
    if (hd.biBitCount != 24 || hd.biWidth <= 0 || hd.biHeight == 0)
        return 0;
    CHostBitmap view(static_cast<u32>(hd.biWidth),
                     static_cast<u32>(hd.biHeight < 0 ? -static_cast<i64>(hd.biHeight) : hd.biHeight),
                     hd.biHeight < 0);
    // The caller's buffer must hold each row padded to four bytes: a picture of 5 by 2 pixels
    // takes 32 bytes. The copy gives Inside and Crop a bitmap to work on and goes away on return.
    std::memcpy(view.bits.data(), bits, view.bits.size());
    if (!Inside(&view, sx, sy, sw, sh))
        return 0;
    u32 pitch = 0;
    const std::vector<u8> rows = Crop(&view, sx, sy, sw, sh, pitch);
    GetHostPrinter().Picture({x, y, x + w, y + h}, rows.data(), static_cast<u32>(sw), static_cast<u32>(sh), pitch);
    // Success is the number of source rows, as opposed to 0 for a refusal.
    return sh;
}

// Makes a new context on each call, so each one needs its own ReleaseDC.
HDC GetDC(HWND window)
{
    if (!window || !IsWindow(window))
        return nullptr;
    auto* dc = new CWindowDC;
    dc->window = window;
    std::lock_guard<std::recursive_mutex> hold(s_ContextLock);
    s_WindowDCs.insert(dc);
    return dc;
}

// The context alone decides; the window argument is ignored. A context that GetDC did not make, or
// one already released, gives 0.
int ReleaseDC(HWND, HDC dc)
{
    std::lock_guard<std::recursive_mutex> hold(s_ContextLock);
    CWindowDC* w = WindowDC(dc);
    if (!w)
        return 0;
    s_WindowDCs.erase(w);
    delete w;
    return 1;
}

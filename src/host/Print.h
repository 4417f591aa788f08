#pragma once
// Printing: the default printer from the user's profile, its settings, a
// printer device context, documents and pages, solid brushes, fills and
// frames, word-wrapped text in the GDI fonts (host/Gdi.h), DIB sections,
// memory device contexts and stretched blits, and the game window's device
// context over its last presented frame.
//
// The printer itself is the current CHostPrinter. The program's is a PDF
// document (cairo) written into the current player's folder, which the
// engine sets: StartDocA opens a temporary file there, each StartPage /
// EndPage pair makes one page, EndDoc renames the file into place as the
// document's name and the next free number ("PrintCard-001.pdf") and
// AbortDoc deletes it. DOCINFO's output name is ignored. Tests install a
// CNullPrinter (host/Print.null.h) that records every call.
//
// Positions and sizes are device pixels (600 dpi, A4 unless the printer
// says otherwise). Main thread only.
#include "host/Gdi.h"
#include "host/MessageBox.h" // IDOK
#include "host/Window.h"

#include <memory>
#include <string>
#include <vector>

using HANDLE = void*;

// The printer settings of DocumentPropertiesA and the display's mode of
// ChangeDisplaySettingsA: the fields that the engine sets, with the flags of
// those given (or those the driver supports).
struct DEVMODEA
{
    char dmDeviceName[32] = {};
    WORD dmSize = 0;
    DWORD dmFields = 0;
    short dmOrientation = 0;
    short dmPrintQuality = 0;
    short dmColor = 0;
    DWORD dmPelsWidth = 0;
    DWORD dmPelsHeight = 0;
};
using LPDEVMODEA = DEVMODEA*;

constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_COLOR = 0x00000800;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr short DMORIENT_PORTRAIT = 1;
constexpr short DMORIENT_LANDSCAPE = 2;
constexpr short DMCOLOR_MONOCHROME = 1;
constexpr short DMCOLOR_COLOR = 2;
constexpr short DMRES_MEDIUM = -3;
constexpr DWORD DM_OUT_BUFFER = 2;
constexpr DWORD DM_IN_BUFFER = 8;

// The screen's mode: a size among the display's modes (the width and height
// of `mode`, both flagged), or the desktop's own mode again for a null mode,
// one without a size, or the desktop's size. Flags: 0 only. The program's
// window covers the screen in a changed mode and gets its place back with
// the desktop's mode; GetSystemMetrics answers the mode's size. Implemented
// with the windows (host/Window.cpp).
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
constexpr LONG DISP_CHANGE_BADFLAGS = -4;
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);

struct DOCINFOA
{
    int cbSize = 0;
    LPCSTR lpszDocName = nullptr;
    LPCSTR lpszOutput = nullptr; // ignored: no script names a file
    LPCSTR lpszDatatype = nullptr;
    DWORD fwType = 0;
};

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int RC_BITBLT = 1;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;
constexpr int SP_ERROR = -1;

struct BITMAPINFOHEADER
{
    DWORD biSize = 0;
    LONG biWidth = 0;
    LONG biHeight = 0; // negative: the first row is the top one
    WORD biPlanes = 0;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
struct BITMAPINFO
{
    BITMAPINFOHEADER bmiHeader;
};
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;

constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;

class CHostBrush : public CHostGdiObject
{
public:
    explicit CHostBrush(COLORREF c) : colour(c & 0xFFFFFF) {}
    COLORREF colour;
};
// HBRUSH is the window class's handle type (host/Window.h): a CHostBrush.
BOOL DeleteObject(HBRUSH brush);

// A DIB section: 24 bits a pixel (rows of blue, green, red bytes), 16 (x1r5g5b5
// words) or 32 (x8r8g8b8), rows padded to 4 bytes. Printing, StretchBlt and
// SetDIBits take 24-bit bitmaps only; a window's context takes every kind.
class CHostBitmap : public CHostGdiObject
{
public:
    CHostBitmap(u32 w, u32 h, bool topDown, u32 bitsPerPixel = 24);
    u32 width;
    u32 height;
    bool topDown;
    u32 bitsPerPixel;
    u32 pitch;
    std::vector<u8> bits;
    // The pixel row `y` counted from the top.
    u8* Row(u32 y) { return bits.data() + static_cast<size_t>(topDown ? y : height - 1 - y) * pitch; }
};
using HBITMAP = CHostBitmap*;

// What one page receives from the printer device context, in device pixels.
class CHostPrinter
{
public:
    virtual ~CHostPrinter() = default;
    // "name,driver,port" of the default printer; empty when printing is off.
    virtual std::string Device() const = 0;
    // The printable size in portrait, in device pixels, and the resolution.
    virtual void PageSize(LONG& width, LONG& height) const = 0;
    virtual int Resolution() const { return 600; }
    virtual int RasterCaps() const { return RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB; }

    // One document of `name`; pages are `width` by `height` (landscape
    // already swapped), `colour` false for monochrome.
    virtual bool BeginDocument(const std::string& name, LONG width, LONG height, bool colour) = 0;
    virtual bool BeginPage() = 0;
    virtual bool EndPage() = 0;
    virtual bool EndDocument() = 0;
    virtual void AbortDocument() = 0;

    virtual void Fill(const RECT& rect, COLORREF colour) = 0;
    // One line of text whose cell's top-left corner is (x, y), in `font`.
    virtual void Text(int x, int y, const std::string& text, HFONT font, COLORREF colour) = 0;
    // The whole picture (24-bit rows from the top, `pitch` bytes apart)
    // stretched into `dst`.
    virtual void Picture(const RECT& dst, const u8* rows, u32 width, u32 height, u32 pitch) = 0;
};

// The current printer; the PDF printer unless a test installed another.
CHostPrinter& GetHostPrinter();
// Installs `printer` (null restores the PDF printer); returns the previous
// one (null for the PDF printer).
CHostPrinter* SetHostPrinter(CHostPrinter* printer);
// The folder into which the PDF printer writes its documents (the current
// player's); created when missing. Empty: the working folder.
void SetHostPrintFolder(const std::string& folder);
const std::string& GetHostPrintFolder();
// Switches printing on or off (off: the profile names no printer).
void SetHostPrintingEnabled(bool enabled);

DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size);
BOOL OpenPrinterA(LPCSTR name, HANDLE* printer, void* defaults);
BOOL ClosePrinter(HANDLE printer);
// No buffers: the size of the settings. Otherwise IDOK (1), or a negative
// value for an unknown printer.
LONG DocumentPropertiesA(HWND window, HANDLE printer, LPCSTR device, DEVMODEA* out, const DEVMODEA* in,
                         DWORD mode);
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* settings);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);

int StartDocA(HDC dc, const DOCINFOA* info);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);

HBRUSH CreateSolidBrush(COLORREF colour);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// The text's height; with DT_CALCRECT the rectangle's right and bottom are
// set to the text's extent and nothing is drawn.
int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);

// BI_RGB at 16 (555), 24 or 32 bits, one plane, bottom-up or top-down (a
// negative height); the bits start cleared. Any thread.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage);
// Onto a printer page from a memory context's bitmap, or onto a surface's
// context (8 to 32 bits) from a memory context's bitmap or another surface's
// context, nearest pixel, cut to the destination.
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop);
// From a window's context into a memory context's 24-bit bitmap (the frame
// last presented in the window, read back), or from a memory context's
// bitmap onto a window's context: the rectangle, cut to the bitmap and to the
// window's client area, is presented in the window (host/Display.h) at
// (x, y). SRCCOPY only. Window contexts, memory contexts and BitBlt may be
// used from any thread (one context by one thread at a time).
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop);

// Bitmaps from files. LoadImageA with IMAGE_BITMAP and LR_LOADFROMFILE
// reads a BMP file (a host path, or a data name resolved by the path
// resolver): 1 to 32 bits a pixel, BI_RGB or BI_BITFIELDS, at most 256
// colours, pixels inside the file, at most 16384 pixels a side and 2^26 in
// all. The picture becomes a 24-bit CHostBitmap; a bad file gives null.
// Without LR_LOADFROMFILE the name is a bitmap resource of the table below.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr DWORD BI_BITFIELDS = 3;
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
// A BMP file's bytes as a bitmap, or null (the reader behind LoadImageA).
HBITMAP HostReadBitmapFile(const u8* bytes, std::size_t size);
// For tests and the program: a bitmap resource by name (the bytes of a BMP
// file without its 14-byte file header); empty bytes remove it.
void SetHostBitmapResource(const char* name, const std::vector<u8>& bytes);
// The resource's bytes, or null; FindResource and LockResource in one.
const std::vector<u8>* HostFindBitmapResource(const char* name);

// The lowest set bit of a channel mask and the run of ones from it (0, 0
// for an empty mask).
void HostMaskShape(u32 mask, u32& shift, u32& bits);

struct BITMAP
{
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};
// For a bitmap: fills a BITMAP and answers its size; 0 otherwise.
int GetObjectA(HGDIOBJ object, int size, void* out);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
// The system palette of a palettized display; this port's displays are never
// palettized, so every context answers 0 entries.
struct PALETTEENTRY;
UINT GetSystemPaletteEntries(HDC dc, UINT first, UINT count, PALETTEENTRY* entries);

// A window's context reads the last frame the display presented in it
// (host/Display.h); null for a window that does not exist.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

/*
 * Turns encyclopedia cards and the game window into print jobs through GDI. A job opens the
 * printer, starts a document, sends its pages and finishes with EndDoc, or with AbortDoc when it
 * fails after the document has started. Card pages are laid out and their text split before the
 * first page starts, so a card that cannot be prepared costs no paper. A flag shared by the card
 * jobs separates such a card from a device failure, which ends the whole job. The device context
 * stays open after a job, until the next one or the manager's end closes it.
 */
#include "ui/PrintManager.h"

#include "core/Core.h"
#include "graphics/JpegReader.h"
#include "host/Mbcs.h"
#include "platform/Trace.h"
#include "raster/MipmapImage.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Integer shares of the page: size × n / 1000, truncated.
LONG Share(LONG size, u32 n)
{
    // The product is made in 64 bits so that a large size cannot overflow; the size must not be
    // negative. Share(3300, 16) is 52800 / 1000 = 52.
    return static_cast<LONG>(static_cast<u64>(size) * n / 1000);
}

// The print fonts' character set follows the game's language.
DWORD LanguageCharSet()
{
    // Without a core the language is empty and falls through to the ANSI set, as does any code not
    // compared below.
    CCore* core = CCore::GetInstance();
    const std::string language = core ? core->m_Language : std::string();
    if (language == "JP")
        return SHIFTJIS_CHARSET;
    if (language == "RU")
        return RUSSIAN_CHARSET;
    if (language == "HU")
        return EASTEUROPE_CHARSET;
    return ANSI_CHARSET;
}

// A positive height asks GDI for the cell height, so a font made with a box's share fills that
// box. The caller deletes the font.
HFONT PrintFont(LONG height)
{
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, LanguageCharSet(), 0, 0, NONANTIALIASED_QUALITY,
                       VARIABLE_PITCH, "Arial");
}

void Trace(const char* message)
{
    // Messages are cut to 255 characters, and go out through "%s" so that a percent sign in them
    // is not read as a format.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", message);
    DebugTrace("%s", buffer);
}

// A null text or font means an absent element, which lets PrintCardPage call this without testing
// everything first. The old font is selected back because the caller deletes its own font later,
// and a font must not be deleted while a device context holds it.
void Draw(HDC dc, HFONT font, const char* text, RECT rect, UINT format)
{
    if (!text || !font)
        return;
    HGDIOBJ old = SelectObject(dc, font);
    DrawTextA(dc, text, -1, &rect, format);
    SelectObject(dc, old);
}

// The picture's size fitted to a height, then to the width available:
// h = H share, w = h × width / height, in 64 bits.
void FitPicture(u32 pictureWidth, u32 pictureHeight, LONG maxWidth, LONG& w, LONG& h)
{
    // On entry h is the wanted height and w is ignored. An 800 x 400 picture with h 300 and
    // maxWidth 500 first gives w = 600; that is too wide, so w becomes 500 and h = 500 * 400 / 800
    // = 250. A zero picture height gives w = 0 instead of a division by zero.
    w = pictureHeight ? static_cast<LONG>(static_cast<i64>(h) * pictureWidth / pictureHeight) : 0;
    if (w > maxWidth)
    {
        w = maxWidth;
        h = pictureWidth ? static_cast<LONG>(static_cast<i64>(w) * pictureHeight / pictureWidth) : 0;
    }
}
} // namespace

CPrintManager::~CPrintManager()
{
    ClosePrinter();
}

bool CPrintManager::Destroy()
{
    ClosePrinter();
    return true;
}

// Each handle is set to null once closed, so calling this again, or after a half-finished
// CreatePrinter, does nothing more. The leading :: below reaches the Windows function; without it
// the method would be meant.
void CPrintManager::ClosePrinter()
{
    if (m_DeviceContext)
        DeleteDC(m_DeviceContext);
    m_DeviceContext = nullptr;
    if (m_Printer)
        ::ClosePrinter(m_Printer);
    m_Printer = nullptr;
}

bool CPrintManager::CreatePrinter()
{
    ClosePrinter();
    char entry[120] = {};
    // The entry reads "device,driver,port". The default ",,," holds no token, so a missing entry
    // gives a null device. The device name is split at commas only, because it may contain blanks;
    // driver and port also end at a blank.
    GetProfileStringA("windows", "device", ",,,", entry, sizeof entry);
    char* device = std::strtok(entry, ",");
    char* driver = std::strtok(nullptr, ", ");
    char* port = std::strtok(nullptr, ", ");
    if (!device || !driver || !port)
    {
        Trace("CPrintManager \\ CreatePrinter : Aucune imprimante par défaut !\n");
        return false;
    }
    if (!OpenPrinterA(device, &m_Printer, nullptr))
    {
        // Set back to null so that a later ClosePrinter does not close a handle that was not
        // opened.
        m_Printer = nullptr;
        Trace("CPrintManager \\ CreatePrinter : Impossible d'ouvrir l'imprimante par défaut !\n");
        return false;
    }
    // With mode 0 the call only answers how many bytes the settings need. Drivers append private
    // data after DEVMODEA, so the buffer takes this size and not that of the structure. A negative
    // answer is an error and fails the same test.
    const LONG size = DocumentPropertiesA(nullptr, m_Printer, device, nullptr, nullptr, 0);
    if (size < static_cast<LONG>(sizeof(DEVMODEA)))
    {
        Trace("CPrintManager \\ CreatePrinter : Erreur d'allocation mémoire de la structure DEVMODE !\n");
        ClosePrinter();
        return false;
    }
    std::vector<u8> buffer(static_cast<size_t>(size), 0);
    auto* settings = reinterpret_cast<DEVMODEA*>(buffer.data());
    new (settings) DEVMODEA{};
    if (DocumentPropertiesA(nullptr, m_Printer, device, settings, nullptr, DM_OUT_BUFFER) != IDOK)
    {
        Trace("CPrintManager \\ CreatePrinter : Impossible de récupérer les propriétés de l'imprimante par défaut !\n");
        ClosePrinter();
        return false;
    }
    // Only the fields the driver marks in dmFields are changed; the others keep the driver's
    // defaults.
    if (settings->dmFields & DM_COLOR)
        settings->dmColor = m_Monochrome ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    if (settings->dmFields & DM_ORIENTATION)
        settings->dmOrientation = m_Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    if (settings->dmFields & DM_PRINTQUALITY)
        settings->dmPrintQuality = static_cast<short>(m_Quality);
    // The same buffer goes in and comes out: the driver merges the changed fields with its private
    // data and corrects what it cannot combine. The device context is then made from the corrected
    // settings.
    if (DocumentPropertiesA(nullptr, m_Printer, device, settings, settings, DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK)
    {
        Trace("CPrintManager \\ CreatePrinter : Impossible de modifier les propriétés de l'imprimante par défaut !\n");
        ClosePrinter();
        return false;
    }
    m_DeviceContext = CreateDCA(driver, device, port, settings);
    if (!m_DeviceContext)
    {
        ClosePrinter();
        return false;
    }
    // Pictures reach the page by blitting, so a device without that ability is refused before a
    // document starts.
    if (!(GetDeviceCaps(m_DeviceContext, RASTERCAPS) & RC_BITBLT))
    {
        ClosePrinter();
        Trace("CPrintManager \\ CreatePrinter : L'imprimante par défaut n'est pas capable d'imprimer une image !\n");
        return false;
    }
    return true;
}

// Decodes the file into a locked 24-bit image, copies its rows into a padded buffer and hands them
// to a new DIB section. The size is written only at the very end, so every failure leaves it at 0.
// The caller owns the bitmap and must delete it.
HBITMAP CPrintManager::LoadPicture(const char* file, HDC dc, u32& width, u32& height)
{
    width = height = 0;
    CCore* core = CCore::GetInstance();
    u32 handle = 0;
    if (!core || !file || !core->m_FileManager.Open(&handle, file, "rb"))
        return nullptr;
    CJpegReader reader(&core->m_FileManager, handle);
    const bool header = CJpegReader::ReadHeader(&reader);
    const u32 w = reader.m_Width, h = reader.m_Height;
    const CPixelFormat format(kPixelFormatR8G8B8);
    std::unique_ptr<CMipmapImage> image;
    bool decoded = false;
    // An empty picture is refused here, before an image is made for it.
    if (header && w && h)
    {
        image = std::make_unique<CMipmapImage>(w, h, &format, 0, 1);
        image->flags |= kImageLockWrite;
        image->Lock(0);
        decoded = image->data && CJpegReader::ReadImage(&reader, image.get());
    }
    // The reader works on this handle, so it is closed only after decoding, and on failure as
    // well.
    core->m_FileManager.Close(handle);
    if (!decoded)
        return nullptr;

    // Top-down rows padded to 4 bytes, as the picture lies in memory.
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = static_cast<LONG>(w);
    info.bmiHeader.biHeight = -static_cast<LONG>(h);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // Rounds the row up to a multiple of 4, as a DIB requires: 5 pixels are 15 bytes and take 16,
    // 6 pixels are 18 bytes and take 20.
    const u32 pitch = (w * 3 + 3) & ~3u;
    info.bmiHeader.biSizeImage = pitch * h;
    info.bmiHeader.biXPelsPerMeter = info.bmiHeader.biYPelsPerMeter = 3936;
    std::vector<u8> rows(static_cast<size_t>(pitch) * h, 0);
    // Rows are copied one at a time through PixelAddress, so the image's own pitch need not equal
    // the DIB's.
    for (u32 y = 0; y < h; ++y)
        std::memcpy(rows.data() + static_cast<size_t>(y) * pitch, image->PixelAddress(0, y), static_cast<size_t>(w) * 3);
    image->flags &= 0x4FFFFFFF;
    image->Unlock();
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // SetDIBits answers the number of rows it copied; fewer than h counts as failure and the
    // bitmap is deleted.
    if (!bitmap || SetDIBits(dc, bitmap, 0, h, rows.data(), &info, DIB_RGB_COLORS) != static_cast<int>(h))
    {
        if (bitmap)
            DeleteObject(bitmap);
        return nullptr;
    }
    width = w;
    height = h;
    return bitmap;
}

// Only the markup goes: an "@" (an "@" met inside a link as well), a link's
// number, its brackets. Everything else stays, so a character between the
// number and "[" ("@5x[abc]" gives "xabc") and what follows an "@" that no
// "[" or "]" ever closes ("mail@home" gives "mailhome") are printed. A
// double-byte character is never markup, whatever its trail byte.
bool CPrintManager::StripLinks(std::string& text)
{
    enum class State
    {
        Outside,
        Number, // after "@"
        Text,   // after the link's "["
    };
    std::string out;
    out.reserve(text.size());
    // "see @12[the ship] now" becomes "see the ship now": "@" opens the number, the digits are
    // dropped, "[" opens the text and "]" returns to Outside. Digits inside the brackets are kept,
    // since they are dropped in the Number state only.
    State state = State::Outside;
    int digits = 0;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte that ends the string has no partner and is taken as a single byte, so the
        // step never passes the end.
        const size_t length = _ismbblead(c) && i + 1 < text.size() ? 2 : 1;
        if (length == 1 && c == '@')
        {
            if (state == State::Outside)
            {
                state = State::Number;
                digits = 0;
            }
        }
        else if (length == 1 && state == State::Number && c >= '0' && c <= '9')
        {
            // The sixteenth digit gives up. The text is replaced only after the loop, so it is
            // still whole at this point.
            if (++digits > 15)
                return false;
        }
        else if (length == 1 && state != State::Outside && c == '[')
            state = State::Text;
        else if (length == 1 && state != State::Outside && c == ']')
            state = State::Outside;
        else
            out.append(text, i, length);
        i += length;
    }
    text = out;
    return true;
}

// Measures ever longer prefixes, each ending just before a blank or tab, until one is too tall for
// the rectangle; the last that fitted is the answer. With "one two three", if 3 characters fit and
// 7 do not, count is 3 and the rest is "two three". The rest points into the caller's text, which
// must outlive it.
bool CPrintManager::FitText(const char* text, HDC dc, const RECT& rect, HFONT font, size_t& count, const char*& rest)
{
    count = 0;
    rest = nullptr;
    HGDIOBJ old = SelectObject(dc, font);
    const size_t length = std::strlen(text);
    size_t lastBreak = 0;
    bool fitted = false;
    bool exceeded = false;
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] != ' ' && text[i] != '\t')
            continue;
        // DT_CALCRECT writes the needed height into the rectangle it is given, so every
        // measurement starts from a fresh copy.
        RECT measured = rect;
        DrawTextA(dc, text, static_cast<int>(i), &measured, DT_CALCRECT | DT_NOCLIP | DT_WORDBREAK);
        if (measured.bottom > rect.bottom)
        {
            exceeded = true;
            break;
        }
        lastBreak = i;
        fitted = true;
    }
    SelectObject(dc, old);
    if (!exceeded)
    {
        count = length;
        return true;
    }
    // Too tall already at the first break: the count stays 0 and there is no rest, so the caller
    // cannot loop on the same text.
    if (!fitted)
        return true;
    count = lastBreak;
    rest = text + lastBreak;
    while (*rest == ' ' || *rest == '\t')
        ++rest;
    return false;
}

bool CPrintManager::StartDocument(const char* name)
{
    DOCINFOA info;
    info.cbSize = sizeof info;
    info.lpszDocName = name;
    return StartDocA(m_DeviceContext, &info) > 0;
}

namespace
{
// The page calls of one job: the first failure of the device ends the job.
bool s_DeviceFailed = false;
} // namespace

// Prints one card, on several pages when its text is long. False has two meanings: the card had no
// complete part or its picture could not be loaded, in which case no page was started, or the
// device failed, in which case s_DeviceFailed is set too. Callers with many cards look at the flag
// and go on after the first kind.
bool CPrintManager::PrintCardPage(const char* chapter, const char* subChapter, const char* title, const char* text,
                                  const char* legend, const char* copyright, const char* picture)
{
    HDC dc = m_DeviceContext;
    if (!dc)
        return false;
    const LONG W = GetDeviceCaps(dc, HORZRES), H = GetDeviceCaps(dc, VERTRES);
    const LONG mX = Share(W, 20), mY = Share(H, 20), line = Share(H, 16);
    const bool textPart = title && text;
    const bool picturePart = picture && copyright;
    if (!textPart && !picturePart)
        return false;

    RECT chapterRect{}, subRect{}, titleRect{}, pictureRect{}, legendRect{}, copyrightRect{}, bodyRect{};
    // Headings belong to the text part, and a subchapter is shown only under a chapter.
    const bool hasChapter = textPart && chapter;
    const bool hasSub = hasChapter && subChapter;
    LONG lowest = mY;
    if (hasChapter)
    {
        chapterRect = {mX, mY, W - mX, mY + Share(H, 36)};
        lowest = chapterRect.bottom;
        if (hasSub)
        {
            subRect = {mX, chapterRect.bottom, W - mX, chapterRect.bottom + Share(H, 30)};
            lowest = subRect.bottom;
        }
    }
    if (textPart)
    {
        // With H = 3300 the margin is 66, the chapter ends at 66 + 118 = 184 and the subchapter at
        // 184 + 99 = 283, so the title starts at 283 + 132 = 415. Without headings it starts at
        // the margin.
        const LONG top = hasChapter ? lowest + 2 * mY : mY;
        titleRect = {mX, top, W - mX, top + Share(H, 26)};
    }

    // Fonts are made only for parts that are present. A null font is what makes Draw leave the
    // others out.
    HFONT chapterFont = hasChapter ? PrintFont(Share(H, 36)) : nullptr;
    HFONT subFont = hasSub ? PrintFont(Share(H, 28)) : nullptr;
    HFONT titleFont = textPart ? PrintFont(Share(H, 26)) : nullptr;
    HFONT bodyFont = textPart ? PrintFont(Share(H, 20)) : nullptr;
    HFONT legendFont = picturePart ? PrintFont(Share(H, 14)) : nullptr;
    HBRUSH white = CreateSolidBrush(0xFFFFFF), black = CreateSolidBrush(0);
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    // Every return from here on must pass through this. It captures by reference, so it also sees
    // the memory context and bitmap made later.
    auto cleanUp = [&]
    {
        for (HFONT f : {chapterFont, subFont, titleFont, bodyFont, legendFont})
            if (f)
                DeleteObject(f);
        DeleteObject(white);
        DeleteObject(black);
        if (bitmap)
            DeleteObject(bitmap);
        if (memory)
            DeleteDC(memory);
    };

    u32 pictureWidth = 0, pictureHeight = 0;
    LONG legendLines = 0;
    if (picturePart)
    {
        memory = CreateCompatibleDC(dc);
        if (!memory)
        {
            cleanUp();
            return false;
        }
        bitmap = LoadPicture(picture, memory, pictureWidth, pictureHeight);
        if (!bitmap)
        {
            cleanUp();
            return false;
        }
        SelectObject(memory, bitmap);
        LONG w = 0, h = 0;
        if (textPart)
            h = Share(H, 316);
        else
            h = H - 2 * mY - line - (legend ? 4 * line : 0);
        FitPicture(pictureWidth, pictureHeight, W - 2 * mX, w, h);
        const LONG top = textPart ? titleRect.bottom + mY : mY;
        // The right edge is the left edge plus w, so rounding in the centring cannot change the
        // picture's width.
        pictureRect = {(W - w) / 2, top, (W - w) / 2 + w, top + h};
        LONG below = pictureRect.bottom;
        if (legend)
        {
            // One line more at a time until the legend fits, four at most.
            HGDIOBJ old = SelectObject(dc, legendFont);
            for (legendLines = 1;; ++legendLines)
            {
                RECT measured = {pictureRect.left, below, pictureRect.right, below + legendLines * line};
                // Kept aside because the measurement overwrites the rectangle's bottom.
                const LONG boxBottom = measured.bottom;
                DrawTextA(dc, legend, -1, &measured, DT_CALCRECT | DT_NOCLIP | DT_WORDBREAK);
                if (measured.bottom <= boxBottom || legendLines == 4)
                    break;
            }
            SelectObject(dc, old);
            legendRect = {pictureRect.left, below, pictureRect.right, below + legendLines * line};
            below = legendRect.bottom;
        }
        copyrightRect = {pictureRect.left, below, pictureRect.right, below + line};
        if (!textPart)
        {
            // The block centred between the margins.
            const LONG shift = (H - 2 * mY - h - line - (legend ? legendLines * line : 0)) / 2;
            // Hands back the legend lines that were reserved and not used. With H = 3300, a full
            // height of 2908 and a one-line legend, 3300 - 132 - 2908 - 52 - 52 = 156 pixels are
            // free, so all moves down by 78. An absent legend's rectangle moves too, but is not
            // drawn.
            for (RECT* r : {&pictureRect, &legendRect, &copyrightRect})
            {
                r->top += shift;
                r->bottom += shift;
            }
        }
    }

    std::vector<std::string> pages;
    if (textPart)
    {
        // The first page's text starts under the picture or, without one, under the title. Later
        // pages use the full area between the margins.
        bodyRect = {mX, (picturePart ? copyrightRect.bottom : titleRect.bottom) + mY, W - mX, H - mY};
        std::string body = text;
        // The markup goes before measuring, so that what is measured is what is printed. If the
        // call answers false, the body is printed with its markup.
        StripLinks(body);
        const char* remaining = body.c_str();
        // Ten pages at most; text beyond them is not printed. The remaining pointer runs through
        // body, which must not change during the loop, while each page keeps its own copy.
        for (int page = 0; page < 10 && remaining && *remaining; ++page)
        {
            const RECT rect = page == 0 ? bodyRect : RECT{mX, mY, W - mX, H - mY};
            size_t count = 0;
            const char* rest = nullptr;
            FitText(remaining, dc, rect, bodyFont, count, rest);
            // Not even one word fits, so no empty page is added.
            if (count == 0)
                break;
            pages.emplace_back(remaining, count);
            remaining = rest;
        }
    }

    const RECT whole = {0, 0, W, H};
    // Only StartPage and EndPage decide success; the results of the drawing calls in between are
    // not looked at.
    bool ok = StartPage(dc) > 0;
    if (ok)
    {
        FillRect(dc, &whole, white);
        FrameRect(dc, &whole, black);
        // Needs no test of its own: without a chapter heading its font is null and Draw returns at
        // once.
        Draw(dc, chapterFont, chapter, chapterRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (hasSub)
            Draw(dc, subFont, subChapter, subRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (textPart)
        {
            Draw(dc, titleFont, title, titleRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            if (!pages.empty())
                Draw(dc, bodyFont, pages[0].c_str(), bodyRect, DT_WORDBREAK | DT_NOCLIP);
        }
        if (picturePart)
        {
            StretchBlt(dc, pictureRect.left, pictureRect.top, pictureRect.right - pictureRect.left,
                       pictureRect.bottom - pictureRect.top, memory, 0, 0, static_cast<int>(pictureWidth),
                       static_cast<int>(pictureHeight), SRCCOPY);
            FrameRect(dc, &pictureRect, black);
            if (legend)
                Draw(dc, legendFont, legend, legendRect, DT_WORDBREAK | DT_NOCLIP);
            Draw(dc, legendFont, copyright, copyrightRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        }
        ok = EndPage(dc) > 0;
    }
    const RECT margins = {mX, mY, W - mX, H - mY};
    // Page 0 was drawn above with the headings and the picture; these carry text alone.
    for (size_t page = 1; ok && page < pages.size(); ++page)
    {
        ok = StartPage(dc) > 0;
        if (!ok)
            break;
        FillRect(dc, &whole, white);
        FrameRect(dc, &whole, black);
        Draw(dc, bodyFont, pages[page].c_str(), margins, DT_WORDBREAK | DT_NOCLIP);
        ok = EndPage(dc) > 0;
    }
    cleanUp();
    // Set here and nowhere else, so the earlier returns, made before any page, leave the flag
    // alone.
    if (!ok)
        s_DeviceFailed = true;
    return ok;
}

bool CPrintManager::PrintCard(const char* chapter, const char* subChapter, const char* title, const char* text,
                              const char* legend, const char* copyright, const char* picture)
{
    if (!CreatePrinter() || !StartDocument("PrintCard"))
        return false;
    // The flag outlives a job, so each card job clears it before its first page.
    s_DeviceFailed = false;
    const bool printed = PrintCardPage(chapter, subChapter, title, text, legend, copyright, picture);
    if (!printed)
    {
        // Nothing printed, or the device failed: no document is left.
        AbortDoc(m_DeviceContext);
        return false;
    }
    return EndDoc(m_DeviceContext) > 0;
}

// Sends a chapter's cards into the document already started by the caller, who also ends or aborts
// it. False means an interruption or a device failure. An unknown chapter answers true, so a
// database job simply passes over it.
bool CPrintManager::PrintChapterPages(u32 chapterHandle, bool pictures)
{
    if (!m_DeviceContext)
        return false;
    CCore* core = CCore::GetInstance();
    CDataBase& db = core->m_DataBase;
    auto chapter = db.GetChapters().find(chapterHandle);
    if (chapter == db.GetChapters().end())
        return true;
    const char* chapterName = core->m_TextTable.GetText(chapter->second.m_NameId);
    for (const auto& [subHandle, sub] : chapter->second.m_SubChapters)
    {
        const char* subName = core->m_TextTable.GetText(sub.m_NameId);
        bool first = true;
        for (u32 cardHandle : sub.m_Cards)
        {
            if (m_Interrupted && m_Interrupted())
                return false;
            const CDataBaseCard& card = db.GetCards().at(cardHandle);
            const CTextTable& texts = core->m_TextTable;
            PrintCardPage(first ? chapterName : nullptr, first ? subName : nullptr, texts.GetText(card.m_TitleId),
                          texts.GetText(card.m_TextId), pictures ? texts.GetText(card.m_LegendId) : nullptr,
                          pictures ? texts.GetText(card.m_CopyrightId) : nullptr,
                          pictures ? card.m_PictureFile.c_str() : nullptr);
            if (s_DeviceFailed)
                return false;
            first = false;
        }
    }
    return true;
}

bool CPrintManager::PrintChapter(u32 chapterHandle, bool pictures)
{
    if (!CreatePrinter() || !StartDocument("PrintChapter"))
        return false;
    s_DeviceFailed = false;
    if (!PrintChapterPages(chapterHandle, pictures))
    {
        AbortDoc(m_DeviceContext);
        return false;
    }
    return EndDoc(m_DeviceContext) > 0;
}

bool CPrintManager::PrintDatabase(bool pictures)
{
    if (!CreatePrinter() || !StartDocument("PrintDatabase"))
        return false;
    s_DeviceFailed = false;
    // The printer is opened once and all chapters share one document, so a failure in any chapter
    // aborts the chapters before it as well.
    const std::vector<u32> order = CCore::GetInstance()->m_DataBase.GetChapterOrder();
    for (u32 chapter : order)
        if (!PrintChapterPages(chapter, pictures))
        {
            AbortDoc(m_DeviceContext);
            return false;
        }
    return EndDoc(m_DeviceContext) > 0;
}

// Copies the window's client area into a DIB section, then stretches it onto one page, centred and
// in proportion. The document starts only once the copy exists, so a failure before that leaves no
// job behind.
bool CPrintManager::PrintScreenshot()
{
    if (!CreatePrinter())
        return false;
    HDC dc = m_DeviceContext;
    const LONG W = GetDeviceCaps(dc, HORZRES), H = GetDeviceCaps(dc, VERTRES);
    HWND window = CCore::GetInstance()->m_WindowHandle;
    RECT client{};
    // A minimised window can have an empty client area; refusing it also keeps the ratio below
    // from dividing by zero.
    if (!GetClientRect(window, &client) || client.bottom - client.top <= 0 || client.right - client.left <= 0)
    {
        Trace("CPrintManager \\ PrintScreenshot : Fenêtre de jeu sans surface !\n");
        return false;
    }
    const LONG w = client.right - client.left, h = client.bottom - client.top;
    HDC windowDC = GetDC(window);
    // Each step gives null when the one before it failed, and the end releases only what was made.
    HDC memory = windowDC ? CreateCompatibleDC(windowDC) : nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top down. The same header describes the bits
    // to StretchDIBits, so both calls agree on the order.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP capture = memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    HBRUSH black = CreateSolidBrush(0);
    bool ok = false;
    if (capture)
    {
        SelectObject(memory, capture);
        BitBlt(memory, 0, 0, w, h, windowDC, 0, 0, SRCCOPY);
        const double ratio = static_cast<double>(w) / static_cast<double>(h);
        // Full height first, then full width if that is too wide. A 1500 x 1000 window on a 2400 x
        // 3300 page gives 4950 x 3300, which is too wide, so it becomes 2400 x 1600 with its top
        // at (3300 - 1600) / 2 = 850.
        LONG pw = static_cast<LONG>(H * ratio), ph = H;
        if (pw > W)
        {
            pw = W;
            ph = static_cast<LONG>(W / ratio);
        }
        const RECT target = {(W - pw) / 2, (H - ph) / 2, (W - pw) / 2 + pw, (H - ph) / 2 + ph};
        if (StartDocument("Screenshot"))
        {
            bool pageOk = StartPage(dc) > 0;
            if (pageOk && StretchDIBits(dc, target.left, target.top, pw, ph, 0, 0, w, h, bits, &info, DIB_RGB_COLORS,
                                        SRCCOPY) > 0)
            {
                FrameRect(dc, &target, black);
                ok = true;
            }
            // A page that was started is ended even when the stretch failed; one that was not
            // started is not ended. The document is then closed only if all steps succeeded, and
            // aborted otherwise.
            pageOk = pageOk && EndPage(dc) > 0;
            if (ok && pageOk)
                ok = EndDoc(dc) > 0;
            else
            {
                ok = false;
                AbortDoc(dc);
            }
        }
    }
    DeleteObject(black);
    if (capture)
        DeleteObject(capture);
    if (memory)
        DeleteDC(memory);
    if (windowDC)
        ReleaseDC(window, windowDC);
    return ok;
}

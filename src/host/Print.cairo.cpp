// The program's printer: a PDF document through cairo, in the folder that
// the engine sets (the current player's). Device pixels are 600 dpi; the
// pages are A4 in portrait unless the settings turn them.
#include "host/Print.h"

#include "host/FileSystem.h"
#include "host/Mbcs.h"
#include "host/Paths.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace
{
constexpr LONG kA4Width = 4960; // 210 mm at 600 dpi
constexpr LONG kA4Height = 7016; // 297 mm at 600 dpi

class CPdfPrinter final : public CHostPrinter
{
public:
    std::string Device() const override { return "PDF,pdf,FILE:"; }
    void PageSize(LONG& w, LONG& h) const override
    {
        w = kA4Width;
        h = kA4Height;
    }

    bool BeginDocument(const std::string& name, LONG w, LONG h, bool colour) override
    {
        AbortDocument();
        std::error_code error;
        const std::filesystem::path folder = GetHostPrintFolder().empty() ? "." : GetHostPrintFolder();
        std::filesystem::create_directories(folder, error);
        m_Name = name;
        m_Folder = folder;
        // A file of this document's own (".NAME-XXXXXX", made new: never
        // another process's, never through a link), moved to its number
        // once whole.
        m_Out = std::make_unique<CHostReplacement>((folder / (name + ".pdf")).string(), ("." + name + "-").c_str());
        if (!m_Out->Ok())
        {
            m_Out.reset();
            return false;
        }
        m_Colour = colour;
        const double scale = 72.0 / Resolution();
        m_Surface = cairo_pdf_surface_create_for_stream(&CPdfPrinter::WriteOut, this, w * scale, h * scale);
        if (cairo_surface_status(m_Surface) != CAIRO_STATUS_SUCCESS)
        {
            Drop();
            return false;
        }
        m_Cairo = cairo_create(m_Surface);
        cairo_scale(m_Cairo, scale, scale);
        return cairo_status(m_Cairo) == CAIRO_STATUS_SUCCESS;
    }
    bool BeginPage() override { return m_Cairo != nullptr; }
    bool EndPage() override
    {
        if (!m_Cairo)
            return false;
        cairo_show_page(m_Cairo);
        return cairo_status(m_Cairo) == CAIRO_STATUS_SUCCESS;
    }
    bool EndDocument() override
    {
        if (!m_Cairo)
            return false;
        cairo_destroy(m_Cairo);
        m_Cairo = nullptr;
        cairo_surface_finish(m_Surface);
        const bool ok = cairo_surface_status(m_Surface) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(m_Surface);
        m_Surface = nullptr;
        if (!ok || !m_Out->Finish())
        {
            m_Out.reset();
            return false;
        }
        // The next free number: PrintCard-001.pdf, PrintCard-002.pdf, ...
        // taken without replacing a document that another process moved
        // there first.
        for (int n = 1; n < 100000; ++n)
        {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "-%03d.pdf", n);
            const std::filesystem::path target = m_Folder / (m_Name + suffix);
            if (MoveIfFree(m_Out->TemporaryPath(), target))
            {
                m_Out->Release();
                m_Out.reset();
                HostClearPathCache();
                // The document is kept through a power cut once the
                // folder's entry for it is on the disk.
                return HostSyncFolderOf(target.string());
            }
            if (errno != EEXIST)
                break;
        }
        m_Out.reset();
        return false;
    }
    void AbortDocument() override
    {
        if (m_Surface)
            Drop();
    }

    void Fill(const RECT& r, COLORREF c) override
    {
        if (!m_Cairo)
            return;
        SetColour(c);
        cairo_rectangle(m_Cairo, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_fill(m_Cairo);
    }
    void Text(int x, int y, const std::string& text, HFONT font, COLORREF c) override
    {
        if (!m_Cairo || !font)
            return;
        TEXTMETRICA tm{};
        font->GetMetrics(tm);
        cairo_select_font_face(m_Cairo, "Arial", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        // The GDI cell height is ascent plus descent: the size that gives it.
        cairo_set_font_size(m_Cairo, tm.tmHeight);
        cairo_font_extents_t extents;
        cairo_font_extents(m_Cairo, &extents);
        const double cell = extents.ascent + extents.descent;
        if (cell > 0)
            cairo_set_font_size(m_Cairo, tm.tmHeight * tm.tmHeight / cell);
        SetColour(c);
        cairo_move_to(m_Cairo, x, y + tm.tmAscent);
        // The texts are in the font's code page (the game's language), as
        // on the screen and in the measuring of the lines; PDF text wants
        // UTF-8.
        const std::string utf8 = HostToUtf8(font->CodePage(), text);
        cairo_show_text(m_Cairo, utf8.c_str());
    }
    void Picture(const RECT& dst, const u8* rows, u32 w, u32 h, u32 pitch) override
    {
        if (!m_Cairo || !w || !h)
            return;
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(w), static_cast<int>(h));
        if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS)
        {
            cairo_surface_destroy(image);
            return;
        }
        cairo_surface_flush(image);
        u8* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (u32 y = 0; y < h; ++y)
        {
            const u8* in = rows + static_cast<size_t>(y) * pitch;
            auto* out = reinterpret_cast<u32*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
            for (u32 x = 0; x < w; ++x)
            {
                u32 b = in[x * 3], g = in[x * 3 + 1], r = in[x * 3 + 2];
                if (!m_Colour)
                    r = g = b = (r * 299 + g * 587 + b * 114) / 1000;
                out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        }
        cairo_surface_mark_dirty(image);
        cairo_save(m_Cairo);
        cairo_rectangle(m_Cairo, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top);
        cairo_clip(m_Cairo);
        cairo_translate(m_Cairo, dst.left, dst.top);
        cairo_scale(m_Cairo, static_cast<double>(dst.right - dst.left) / w, static_cast<double>(dst.bottom - dst.top) / h);
        cairo_set_source_surface(m_Cairo, image, 0, 0);
        cairo_paint(m_Cairo);
        cairo_restore(m_Cairo);
        cairo_surface_destroy(image);
    }

private:
    void SetColour(COLORREF c)
    {
        double r = GetRValue(c) / 255.0, g = GetGValue(c) / 255.0, b = GetBValue(c) / 255.0;
        if (!m_Colour)
            r = g = b = r * 0.299 + g * 0.587 + b * 0.114;
        cairo_set_source_rgb(m_Cairo, r, g, b);
    }
    void Drop()
    {
        if (m_Cairo)
            cairo_destroy(m_Cairo);
        m_Cairo = nullptr;
        if (m_Surface)
        {
            cairo_surface_finish(m_Surface);
            cairo_surface_destroy(m_Surface);
        }
        m_Surface = nullptr;
        m_Out.reset(); // the temporary goes with it
    }
    // Moves the document to `target` unless something is there already
    // (false with errno EEXIST). A file system that cannot refuse a
    // replacing rename is asked whether the name is free first.
    static bool MoveIfFree(const std::string& from, const std::filesystem::path& target)
    {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        std::error_code error;
        if (std::filesystem::exists(target, error))
        {
            errno = EEXIST;
            return false;
        }
        return ::rename(from.c_str(), target.c_str()) == 0;
    }
    static cairo_status_t WriteOut(void* closure, const unsigned char* data, unsigned int length)
    {
        CPdfPrinter* self = static_cast<CPdfPrinter*>(closure);
        return self->m_Out && self->m_Out->Write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    }

    cairo_surface_t* m_Surface = nullptr;
    cairo_t* m_Cairo = nullptr;
    std::string m_Name;
    std::filesystem::path m_Folder;
    std::unique_ptr<CHostReplacement> m_Out;
    bool m_Colour = true;
};
} // namespace

CHostPrinter& GetDefaultHostPrinter()
{
    static CPdfPrinter printer;
    return printer;
}

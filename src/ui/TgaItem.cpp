/*
 * Loads a TGA picture into a surface in the screen's format and paints it scaled to the screen.
 * LoadImage opens the file, and LoadFromStream checks the header, asks the memory charger, checks
 * that the data are complete and only then decodes. A file that is missing, broken or refused gets
 * a checkerboard in place of its picture. PreRefresh drops the surface and Refresh loads it again
 * from the remembered file name, so m_File has to outlive the surface.
 */
#include "ui/TgaItem.h"

#include "core/Core.h"
#include "graphics/Blit.h"
#include "graphics/Tga.h"
#include "host/FloatConvert.h"
#include "platform/Exception.h"
#include "platform/Trace.h"
#include "raster/MipmapImage.h"
#include "ui/PictureBlit.h"

#include <cstring>
#include <iterator>
#include <new>
#include <sstream>
#include <vector>

namespace
{
// The colour-map entries the file stores (numbered from the first entry's).
std::size_t StoredPaletteEntries(const TgaHeader& header)
{
    return header.colorMapLength;
}

// Whether `bytes` (what follows the header and its identification) hold the
// colour map and every pixel, with no run reaching past the picture.
bool IsWhole(const TgaHeader& header, const std::string& bytes, bool paletted, const char*& fault)
{
    // `at` never passes bytes.size(): each step checks what is left before it moves on. The
    // subtractions bytes.size() - at below depend on this, being unsigned.
    std::size_t at = 0;
    if (paletted)
    {
        const std::size_t map = StoredPaletteEntries(header) * TgaPaletteFormat(header).BytesPerPixel();
        if (map > bytes.size())
        {
            fault = "palette";
            return false;
        }
        at = map;
    }
    const std::size_t b = TgaBytesPerPixel(header);
    const std::size_t total = std::size_t(header.width) * header.height;
    // Types 1 and 2 store the pixels plainly, so one size comparison is enough. Bytes left over
    // after the picture are accepted.
    if (header.imageType == 1 || header.imageType == 2)
    {
        if (total * b > bytes.size() - at)
        {
            fault = "pixels";
            return false;
        }
        return true;
    }
    std::size_t pixels = 0;
    while (pixels < total)
    {
        if (at >= bytes.size())
        {
            fault = "pixels";
            return false;
        }
        const u8 packet = static_cast<u8>(bytes[at++]);
        // The low seven bits hold the pixel count less one; the high bit marks a run that stores a
        // single pixel. At 3 bytes a pixel, 0x84 stands for 5 pixels from 3 bytes, while 0x04
        // stands for 5 pixels from 15 bytes.
        const std::size_t count = std::size_t(packet & 0x7F) + 1;
        if (count > total - pixels)
        {
            fault = "run";
            return false;
        }
        const std::size_t need = (packet & 0x80) ? b : count * b;
        if (need > bytes.size() - at)
        {
            fault = "pixels";
            return false;
        }
        at += need;
        pixels += count;
    }
    return true;
}

// Every index through the palette into an image of the palette's format;
// an index past the palette gives 0.
void ExpandIndices(CImage& indices, CImage& palette, CImage& out)
{
    // All three images must be locked, and `out` must have the size of `indices` and the pixel
    // format of `palette`, as entries are copied byte for byte.
    const u32 ib = indices.format.BytesPerPixel(), pb = palette.format.BytesPerPixel();
    const std::size_t entries = std::size_t(palette.width) * palette.height;
    for (u32 y = 0; y < indices.height; ++y)
        for (u32 x = 0; x < indices.width; ++x)
        {
            const u8* from = indices.PixelAddress(i32(x), i32(y));
            // Two-byte indices are stored low byte first: 0x34 0x12 is entry 0x1234.
            const u32 index = ib == 1 ? from[0] : u32(from[0] | (from[1] << 8));
            u8* to = out.PixelAddress(i32(x), i32(y));
            if (index < entries)
                std::memcpy(to, palette.data + std::size_t(index) * pb, pb);
            else
                std::memset(to, 0, pb);
        }
}

// The write flag is set before Lock, and the images' data are used only between this call and
// UnlockBoth.
void LockBoth(CImage& a, CImage& b)
{
    a.flags |= kImageLockWrite;
    a.Lock(0);
    b.flags |= kImageLockWrite;
    b.Lock(0);
}

void UnlockBoth(CImage& a, CImage& b)
{
    a.flags &= kImageUnlockMask;
    a.Unlock();
    b.flags &= kImageUnlockMask;
    b.Unlock();
}
} // namespace

CTgaItem::CTgaItem() : CItem(kItemTga) {}

CTgaItem::~CTgaItem()
{
    CTgaItem::Destroy();
}

void CTgaItem::Destroy()
{
    m_Surface.Release();
    CItem::Destroy();
}

// The picture is loaded before CreateBase because the item's size comes from the surface. A
// missing or unreadable file still makes an item, showing the checkerboard; only pixels refused by
// the memory charger make creation fail here before CreateBase is tried. A null `colour` keeps the
// present one.
bool CTgaItem::Create(const char* name, const char* file, HWND window, float x, float y, const u32* colour)
{
    (void)window;
    if (colour)
        m_Colour = *colour;
    LoadImage(file);
    if (m_PixelsRefused)
        return false;
    const CCore* core = CCore::GetInstance();
    // The size is passed as a fraction of the screen: a 256-pixel picture on a 1024-pixel screen
    // is 0.25 wide. A missing core or a zero screen size is replaced by 1 to avoid dividing by
    // zero.
    const float sw = core && core->m_ScreenWidth ? core->m_ScreenWidth : 1.0f;
    const float sh = core && core->m_ScreenHeight ? core->m_ScreenHeight : 1.0f;
    if (!CreateBase(name, x, y, static_cast<float>(m_Surface.width) / sw, static_cast<float>(m_Surface.height) / sh))
        return false;
    m_Created = 1;
    return true;
}

// Replaces the surface with an empty one in the screen's format, in video memory when the display
// is a hardware one. The library's own exception becomes a false result; std::bad_alloc passes
// through and is caught in LoadFromStream.
bool CTgaItem::MakeSurface(u32 width, u32 height)
{
    m_Surface.Release();
    CCore* core = CCore::GetInstance();
    if (!core)
        return false;
    try
    {
        m_Surface.Initialize(width, height, &core->m_ScreenFormat,
                             core->m_HardwareDisplay ? kSurfaceVideoMemory : kSurfaceSystemMemory);
    }
    catch (const Halcyte::CException&)
    {
        m_Surface.Release();
    }
    return m_Surface.surface != nullptr;
}

void CTgaItem::MakeCheckerboard()
{
    const CCore* core = CCore::GetInstance();
    ::MakeCheckerboard(m_Surface, core && core->m_HardwareDisplay ? kSurfaceVideoMemory : kSurfaceSystemMemory);
}

// Returns true on every path, even when the checkerboard had to stand in. A refusal by the memory
// charger shows only in m_PixelsRefused, which Create tests.
bool CTgaItem::LoadImage(const char* file)
{
    m_File = file ? file : "";
    CCore* core = CCore::GetInstance();
    std::istream* in = nullptr;
    if (!m_File.empty() && core)
        in = core->m_FileManager.OpenStream(m_File.c_str(), std::ios::in | std::ios::binary);
    if (!in)
    {
        DebugOut << "Missing : " << m_File << '\n';
        MakeCheckerboard();
        return true;
    }
    DebugOut << "Loading : " << m_File << '\n';
    DebugOut.flush();
    m_Surface.Release();
    LoadFromStream(*in, m_File.c_str());
    core->m_FileManager.CloseStream(in);
    return true;
}

// `whole` stays true as long as the picture can still be shown, and `fault` names the check that
// failed for the trace. The old surface is released first, so a failure never leaves the previous
// picture in place.
bool CTgaItem::LoadFromStream(std::istream& in, const char* name)
{
    m_Surface.Release();
    const char* fault = "header";
    TgaHeader header;
    const CPixelFormat format = [&]
    {
        return TgaReadHeader(in, header) ? TgaPixelFormat(header) : CPixelFormat();
    }();
    const bool paletted = format.Has(kPixelFormatPaletted);
    const u32 type = header.imageType;
    bool whole = format.bitsPerPixel != 0 && header.width != 0 && header.height != 0;
    if (whole && type != 1 && type != 2 && type != 9 && type != 10)
    {
        fault = "type";
        whole = false;
    }
    // A paletted format needs an indexed type (1 or 9), a colour map with at least one entry, and
    // an entry format that is known.
    if (whole && paletted &&
        ((type != 1 && type != 9) || !header.colorMapType || StoredPaletteEntries(header) == 0 ||
         TgaPaletteFormat(header).bitsPerPixel == 0))
    {
        fault = "palette";
        whole = false;
    }
    // Every buffer the decoding makes, weighed before the first: the stored
    // pixels, the colours of indexed ones, the surface in the screen's
    // format. A run-length file of a few megabytes may describe gigabytes.
    CScriptMemoryCharge decoding;
    m_PixelsRefused = false;
    // Without a charger there is no limit. `decoding` is declared outside this block so that it
    // lives until the function returns, while the buffers are in use.
    if (whole && m_PixelCharger)
    {
        const CCore* core = CCore::GetInstance();
        // Bits are rounded up to whole bytes, so a 15-bit format counts as 2.
        const auto bytesOf = [](const CPixelFormat& f) { return std::size_t{(f.bitsPerPixel + 7u) / 8u}; };
        std::size_t perPixel = bytesOf(format) + (core ? bytesOf(core->m_ScreenFormat) : 4);
        std::size_t palette = 0;
        if (paletted)
        {
            perPixel += bytesOf(TgaPaletteFormat(header));
            palette = (std::size_t{header.colorMapFirst} + header.colorMapLength) * bytesOf(TgaPaletteFormat(header));
        }
        // For 1024 x 1024 pixels with 8-bit indices, 24-bit colours and a 32-bit screen this is 1
        // + 4 + 3 = 8 bytes a pixel, plus 256 x 3 for a full palette: 8,389,376 bytes.
        const std::size_t need = std::size_t{header.width} * header.height * perPixel + palette;
        if (!m_PixelCharger(decoding, need))
        {
            DebugTrace("Erreur( CTgaItem \\ LoadImage ) : Fichier %s trop grand pour la mémoire des scripts (%u x %u, "
                       "%zu octets) !",
                       name ? name : "", static_cast<unsigned>(header.width), static_cast<unsigned>(header.height),
                       need);
            m_PixelsRefused = true;
            MakeCheckerboard();
            return false;
        }
    }
    std::string bytes;
    if (whole)
    {
        // The rest of the stream is taken into memory so that its length can be checked before the
        // images are made; decoding then reads the same bytes again from their start.
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        whole = IsWhole(header, bytes, paletted, fault);
    }
    if (whole)
    {
        try
        {
            std::istringstream data(bytes);
            CMipmapImage pixels(header.width, header.height, &format, 0, 1);
            if (paletted)
            {
                const CPixelFormat entryFormat = TgaPaletteFormat(header);
                // The palette has room for the indices below colorMapFirst too: a first entry of
                // 16 with 240 stored makes 256 entries. It is cleared below, so entries that the
                // file does not supply read as 0.
                CMipmapImage palette(u32(header.colorMapFirst) + header.colorMapLength, 1, &entryFormat, 0, 1);
                CMipmapImage expanded(header.width, header.height, &entryFormat, 0, 1);
                LockBoth(palette, pixels);
                std::memset(palette.data, 0, std::size_t(palette.width) * entryFormat.BytesPerPixel());
                // The order matters: the colour map comes before the pixels in the stream, and the
                // pixels are not read if it fails.
                whole = TgaReadPalette(data, header, palette) && TgaReadPixels(data, header, pixels);
                expanded.flags |= kImageLockWrite;
                expanded.Lock(0);
                if (whole)
                    ExpandIndices(pixels, palette, expanded);
                expanded.flags &= kImageUnlockMask;
                expanded.Unlock();
                UnlockBoth(palette, pixels);
                // The surface is made only after decoding has succeeded. The assignment in the
                // condition carries a failure to make it into `whole`, which leads to the
                // checkerboard below.
                if (whole && (whole = MakeSurface(header.width, header.height)))
                    SoftwareBlit(&m_Surface, &expanded);
            }
            else
            {
                pixels.flags |= kImageLockWrite;
                pixels.Lock(0);
                whole = TgaReadPixels(data, header, pixels);
                pixels.flags &= kImageUnlockMask;
                pixels.Unlock();
                if (whole && (whole = MakeSurface(header.width, header.height)))
                    SoftwareBlit(&m_Surface, &pixels);
            }
        }
        catch (const std::bad_alloc&)
        {
            // Running out of memory while decoding is handled like an unreadable file, so the item
            // still has something to show.
            fault = "memory";
            whole = false;
        }
        // `fault` still has its first value when the checks passed but decoding or making the
        // surface failed; the trace would then blame the header.
        if (!whole && std::strcmp(fault, "header") == 0)
            fault = "pixels";
    }
    if (whole)
        return true;
    DebugTrace("Erreur( CTgaItem \\ LoadImage ) : Fichier %s illisible (%s) !", name ? name : "", fault);
    MakeCheckerboard();
    return false;
}

void CTgaItem::OnPaint()
{
    if (!m_Visible || !m_Created || !m_Surface.surface)
        return;
    const CCore* core = CCore::GetInstance();
    if (!core)
        return;
    u32 rw = 0, rh = 0;
    PictureReference(rw, rh);
    // A zero reference size draws nothing, as both values are divisors below.
    if (!rw || !rh)
        return;
    const float W = core->m_ScreenWidth, H = core->m_ScreenHeight;
    const float pw = static_cast<float>(m_Surface.width), ph = static_cast<float>(m_Surface.height);
    // The picture takes the same share of the screen as it has of the reference size, and the
    // right and bottom edges are inclusive. A 256-pixel picture with reference 1024 on an
    // 800-pixel screen at m_X 0.25 runs from 200 to 399, which is 200 columns. Adding 0.5 before
    // truncating rounds to the nearest pixel.
    const CRect rect(TruncateToInt32(W * m_X + 0.5f), TruncateToInt32(H * m_Y + 0.5f),
                     TruncateToInt32(W * m_X + W * pw / static_cast<float>(rw) + 0.5f - 1.0f),
                     TruncateToInt32(H * m_Y + H * ph / static_cast<float>(rh) + 0.5f - 1.0f));
    BlitPicture(m_Target, &m_Surface, rect);
}

// m_File and m_Created are kept for Refresh. Until that runs OnPaint draws nothing, since it tests
// the surface.
void CTgaItem::PreRefresh()
{
    m_Surface.Release();
}

void CTgaItem::Refresh()
{
    // Only an item whose surface is gone is loaded again, so a call without PreRefresh before it
    // costs nothing.
    if (m_Created && !m_Surface.surface)
        LoadImage(m_File.c_str());
}

// The surface half of the manager: plain surfaces with a memory fallback,
// surface records, blits, colour keys, pixel formats and colour conversion,
// palettes, locks and device contexts, and the restore of lost surfaces.
#include "media/ddraw/DirectDrawManager.h"

#include "host/Print.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Keeps the low 32 bits of a pointer so it fits the %x in the trace lines. On a 64-bit host the
// upper half is lost, so the result serves for printing and can't be turned back into a pointer.
u32 Low32(const void* pointer)
{
    return static_cast<u32>(reinterpret_cast<std::uintptr_t>(pointer));
}

// The locks' retries of a surface that is still drawing (bounded): the host
// answers DDERR_SURFACEBUSY (0x887601AE) for it.
constexpr int kStillDrawingRetries = 1000;

// A channel value of `bits` bits brought to 0..255; channels wider than 8
// bits keep their top 8.
u32 Widen(u32 value, u32 bits)
{
    // A channel the format doesn't have, such as alpha in a 5-6-5 surface, reads as 0.
    if (bits == 0)
        return 0;
    // Ten bits holding 1023 give 1023 >> 2 = 255. On the narrow path below, five bits holding 31
    // give 31 << 3 = 248, so a full narrow channel doesn't reach 255.
    if (bits >= 8)
        return value >> (bits - 8);
    return value << (8 - bits);
}

// The inverse of Widen: takes a 0..255 channel down to the width of the format and moves it into
// place. With 5 bits, shift 11 and mask 0xF800, 200 becomes 200 >> 3 = 25 and then 25 << 11 =
// 0xC800.
u32 Narrow(u32 value, u32 bits, u32 shift, u32 mask)
{
    if (bits == 0)
        return 0;
    const u32 v = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
    // The mask keeps a value above 255 from spilling into a neighbouring channel: 256 in the 5-bit
    // case gives 32 << 11 = 0x10000, which the mask 0xF800 cuts to 0.
    return (v << shift) & mask;
}

} // namespace

// Only traces what the surface needs and leaves the surface itself untouched. The bits in needs
// are tested one by one, so a single call can print several lines. RestoreSurface calls its policy
// for surfaces without a record and ignores the returned value.
u32 DefaultRestorePolicy(DirectDrawManager* manager, IDirectDrawSurface4* surface, u32 needs)
{
    manager->Trace("\tCannot restore surface %x and no user function defined...", Low32(surface));
    if (needs & kDDNeedsReload)
        manager->Trace("\tSurface only need to be reloaded in surface");
    if (needs & kDDNeedsRecreate)
        manager->Trace("\tSurface need to be deleted, recreated and bitmap reloaded");
    if (needs & kDDNeedsColorKey)
        manager->Trace("\tSurface need color key to be redefined");
    if (needs & kDDNeedsColorKeyIfAny)
        manager->Trace("\tSurface need color key to be redefined if any was defined before");
    return 1;
}

// Returns true when the record can't be used, so callers leave at once on true. The size field
// holds a fixed tag rather than a length that varies; a null record fails before the tag is read.
// The argument number passed in goes into the error to tell which parameter was wrong.
bool DirectDrawManager::BadRecord(const CDDSURFACE* record, u32 argument)
{
    if (record && record->size == kDDSurfaceRecordTag)
        return false;
    SetError(kDDErrBadParameter, argument);
    return true;
}

IDirectDrawSurface4* DirectDrawManager::CreateSurface(DDSURFACEDESC2* description)
{
    if (MissingArgument(description, 1) || MissingArgument(m_DirectDraw4, 0))
        return nullptr;
    IDirectDrawSurface4* surface = nullptr;
    const HRESULT result = m_DirectDraw4->CreateSurface(description, &surface, nullptr);
    // A null surface counts as a failure even if the call reported success, so a caller needs to
    // test nothing but the returned pointer.
    if (FAILED(result) || !surface)
    {
        SetError(kDDErrCreateSurface, static_cast<u32>(result));
        return nullptr;
    }
    return surface;
}

// With caps given, makes one attempt with exactly that request and no fallback. With caps 0 it
// walks the places in the table and keeps the first surface that can be created.
IDirectDrawSurface4* DirectDrawManager::CreatePlainSurface(u32 width, u32 height, u32 caps)
{
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    d.dwWidth = width;
    d.dwHeight = height;
    if (caps)
    {
        // A texture request passes unchanged, because DirectDraw treats texture and offscreen
        // plain as separate kinds of surface. A request for DDSCAPS_SYSTEMMEMORY alone becomes
        // DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN.
        d.ddsCaps.dwCaps = (caps & DDSCAPS_TEXTURE) ? caps : caps | DDSCAPS_OFFSCREENPLAIN;
        IDirectDrawSurface4* surface = CreateSurface(&d);
        if (surface)
            Trace("\tSurface %x created where user asked", Low32(surface));
        return surface;
    }
    struct CPlace
    {
        u32 caps;
        const char* trace;
    };
    // The order is the preference: local video memory, then AGP, then system memory. Each trace
    // text is used as a format string with one argument, so a new entry must contain exactly one
    // %x.
    static constexpr CPlace kPlaces[] = {
        {DDSCAPS_LOCALVIDMEM | DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN, "\tSurface %x created in video memory"},
        {DDSCAPS_NONLOCALVIDMEM | DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN, "\tSurface %x created in agp memory"},
        {DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN, "\tSurface %x created in system memory"},
    };
    for (const CPlace& place : kPlaces)
    {
        // Only the caps change between attempts; size and flags in the description are reused. A
        // failed attempt has already set an error inside CreateSurface, even if a later place
        // succeeds.
        d.ddsCaps.dwCaps = place.caps;
        if (IDirectDrawSurface4* surface = CreateSurface(&d))
        {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            Trace(place.trace, Low32(surface));
#pragma GCC diagnostic pop
            return surface;
        }
    }
    return nullptr;
}

// Deleted records leave null holes in the table, and this finds the first of them. The result -1
// means the table is full or empty and has to grow.
i32 DirectDrawManager::FindFreeRecordSlot()
{
    for (i32 i = 0; i < m_SurfaceRecordCount; ++i)
        if (!m_SurfaceRecords[i])
            return i;
    return -1;
}

CDDSURFACE* DirectDrawManager::CreateSurfaceRecord(u32 width, u32 height, u32 caps)
{
    // The zeroed memory matters: bitmapName, reload and colorKeyDefined start unset, and the
    // restore code reads them to decide what to load and whether a key must be set again.
    auto* record = static_cast<CDDSURFACE*>(std::calloc(1, sizeof(CDDSURFACE)));
    if (!record)
    {
        SetError(kDDErrMemory, 0);
        return nullptr;
    }
    record->size = kDDSurfaceRecordTag;
    record->surface = CreatePlainSurface(width, height, caps);
    if (!record->surface)
    {
        std::free(record);
        return nullptr;
    }
    // Keeps the caps as requested, not the place where the surface ended up. A record made with 0
    // therefore passes 0 on when it is rebuilt in a wrong mode.
    record->caps = caps;
    i32 slot = FindFreeRecordSlot();
    if (slot < 0)
    {
        // The result goes into a separate pointer because a failed realloc leaves the old table
        // allocated. The member and the count change only after success, so the existing records
        // stay reachable.
        void* grown = std::realloc(m_SurfaceRecords, sizeof(CDDSURFACE*) * static_cast<std::size_t>(m_SurfaceRecordCount + 1));
        if (!grown)
        {
            // The record isn't in the table yet, so it is freed directly; this also releases the
            // surface created above.
            FreeSurfaceRecord(record);
            SetError(kDDErrMemory, 0);
            return nullptr;
        }
        m_SurfaceRecords = static_cast<CDDSURFACE**>(grown);
        slot = m_SurfaceRecordCount++;
    }
    m_SurfaceRecords[slot] = record;
    return record;
}

// Releases the surface and frees the name and the record, but doesn't touch the table. For a
// record already listed use DeleteSurfaceRecord, or its slot would keep a dangling pointer. The
// name is passed to free, so it must come from the malloc family.
u32 DirectDrawManager::FreeSurfaceRecord(CDDSURFACE* record)
{
    if (!record)
        return 0;
    if (record->surface)
        record->surface->Release();
    std::free(record->bitmapName);
    std::free(record);
    return 1;
}

// Frees a record only if the table lists it. The pointer is compared and not dereferenced before a
// match, so an unknown pointer gives 0. The slot is set to null for reuse by FindFreeRecordSlot,
// and the table keeps its length.
u32 DirectDrawManager::DeleteSurfaceRecord(CDDSURFACE* record)
{
    if (!record)
        return 0;
    for (i32 i = 0; i < m_SurfaceRecordCount; ++i)
        if (m_SurfaceRecords[i] == record)
        {
            FreeSurfaceRecord(record);
            m_SurfaceRecords[i] = nullptr;
            return 1;
        }
    return 0;
}

// Maps a raw surface back to its record, which is how RestoreSurface learns whether it can reload
// the contents itself. Empty slots are skipped before they are dereferenced.
i32 DirectDrawManager::FindSurfaceRecordIndex(IDirectDrawSurface4* surface)
{
    for (i32 i = 0; i < m_SurfaceRecordCount; ++i)
        if (m_SurfaceRecords[i] && m_SurfaceRecords[i]->surface == surface)
            return i;
    return -1;
}

CDDSURFACE* DirectDrawManager::FindSurfaceRecord(IDirectDrawSurface4* surface)
{
    const i32 index = FindSurfaceRecordIndex(surface);
    return index < 0 ? nullptr : m_SurfaceRecords[index];
}

u32 DirectDrawManager::Blt(IDirectDrawSurface4* source, IDirectDrawSurface4* destination, RECT* sourceRect,
                           RECT* destinationRect, u32 useEffects)
{
    if (!destination)
        destination = m_BackSurface;
    if (MissingArgument(destination, 2))
        return 0;
    DWORD flags = 0;
    DDCOLORKEY key{};
    // The key value isn't used; the call only probes whether the source has a key. If it has,
    // DDBLT_KEYSRC makes the blit use the key stored in the surface, and without one the flag must
    // stay off.
    if (source && SUCCEEDED(source->GetColorKey(DDCKEY_SRCBLT, &key)))
        flags = DDBLT_KEYSRC;
    flags |= DDBLT_WAIT;
    DDBLTFX* effects = nullptr;
    // The flags and the effects structure come from the last SetBltFx and are applied only on
    // request, so an ordinary blit isn't altered by effects set earlier.
    if (useEffects)
    {
        flags |= m_BltFxFlags;
        effects = &m_BltFx;
    }
    return Succeeded(destination->Blt(destinationRect, source, sourceRect, flags, effects), kDDErrBltFast);
}

u32 DirectDrawManager::BltScaled(i32 x, i32 y, IDirectDrawSurface4* source, u32 widthPercent, u32 heightPercent,
                                 u32 useEffects)
{
    if (MissingArgument(source, 3))
        return 0;
    // The percentages need the real size of the source. With x = 10, a width of 64 and 150
    // percent, the right edge is 10 + 64 * 150 / 100 = 106. The division truncates, and an x of
    // -10 wraps around and comes out right as 86.
    u32 w = 0, h = 0;
    if (!GetSurfaceSize(source, &w, &h, nullptr))
        return 0;
    RECT sourceRect{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    // Unsigned arithmetic as the library has always done it.
    RECT destination{x, y, static_cast<LONG>(static_cast<u32>(x) + w * widthPercent / 100),
                     static_cast<LONG>(static_cast<u32>(y) + h * heightPercent / 100)};
    return Blt(source, m_BackSurface, &sourceRect, &destination, useEffects);
}

// Draws the whole source at its own size to the back surface. The second argument is only checked
// for null, and the last one is ignored.
u32 DirectDrawManager::DrawSurface(IDirectDrawSurface4* source, void* second, i32 x, i32 y, void*)
{
    if (MissingArgument(second, 2))
        return 0;
    BltScaled(x, y, source, 100, 100, 0);
    return 1;
}

u32 DirectDrawManager::ClearSurface(IDirectDrawSurface4* surface)
{
    if (MissingArgument(surface, 1))
        return 0;
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    // The fill value is a raw pixel, not a colour: on an RGB surface 0 is black, on a palettized
    // one it is whatever entry 0 holds. The null rectangles below make the fill cover the whole
    // surface.
    fx.dwFillColor = 0;
    return Succeeded(surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx),
                     kDDErrBltFast);
}

u32 DirectDrawManager::GetSurfaceSize(IDirectDrawSurface4* surface, u32* width, u32* height, i32* pitch)
{
    if (!surface || !width || !height)
    {
        // Reports the number of the first missing argument. The pitch is optional and may be null.
        SetError(kDDErrBadParameter, !surface ? 1 : !width ? 2 : 3);
        return 0;
    }
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    const HRESULT result = surface->GetSurfaceDesc(&d);
    if (FAILED(result))
    {
        SetError(kDDErrSurfaceDesc, static_cast<u32>(result));
        return 0;
    }
    *width = d.dwWidth;
    *height = d.dwHeight;
    if (pitch)
        *pitch = d.lPitch;
    return 1;
}

u32 DirectDrawManager::HasCaps(IDirectDrawSurface4* surface, u32 caps)
{
    if (MissingArgument(surface, 1))
        return 0;
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    if (FAILED(surface->GetSurfaceDesc(&d)))
        return 0;
    // Demands all the requested bits, not just one of them. Asking for caps 0 therefore gives 1
    // for a surface whose description can be read.
    return (d.ddsCaps.dwCaps & caps) == caps ? 1 : 0;
}

u32 DirectDrawManager::GetPixelFormat(IDirectDrawSurface4* surface, DDPixelFormatDesc* description)
{
    if (MissingArgument(surface, 1))
        return 0;
    // The caller must put the tag into size before the call; ColorToPixel shows the pattern. The
    // field is checked here and not filled in.
    if (!description || description->size != kDDPixelFormatDescTag)
    {
        SetError(kDDErrBadParameter, 2);
        return 0;
    }
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    const HRESULT result = surface->GetSurfaceDesc(&d);
    if (FAILED(result))
    {
        SetError(kDDErrSurfaceDesc, static_cast<u32>(result));
        return 0;
    }
    const DDPIXELFORMAT& f = d.ddpfPixelFormat;
    description->rgbBitCount = f.dwRGBBitCount;
    description->redMask = f.dwRBitMask;
    description->greenMask = f.dwGBitMask;
    description->blueMask = f.dwBBitMask;
    description->alphaMask = f.dwRGBAlphaBitMask;
    // Each mask is broken down once into a shift and a bit count, which PixelToColor and
    // ColorToPixel then use. A 5-6-5 red mask of 0xF800 corresponds to shift 11 and 5 bits.
    HostMaskShape(f.dwRBitMask, description->redShift, description->redBits);
    HostMaskShape(f.dwGBitMask, description->greenShift, description->greenBits);
    HostMaskShape(f.dwBBitMask, description->blueShift, description->blueBits);
    HostMaskShape(f.dwRGBAlphaBitMask, description->alphaShift, description->alphaBits);
    return 1;
}

u32 DirectDrawManager::PixelToColor(u32 pixel, const DDPixelFormatDesc* d, u32* red, u32* green, u32* blue,
                                    u32* alpha)
{
    // Works from the description alone, without a surface, so one GetPixelFormat call can serve
    // many pixels. In 5-6-5, the pixel 0xF800 gives red 31 after masking and shifting, then 248
    // from Widen; green, blue and the absent alpha give 0.
    if (!d || d->size != kDDPixelFormatDescTag)
    {
        SetError(kDDErrBadParameter, 2);
        return 0;
    }
    if (!red || !green || !blue || !alpha)
    {
        SetError(kDDErrBadParameter, !red ? 3 : !green ? 4 : !blue ? 5 : 6);
        return 0;
    }
    *red = Widen((pixel & d->redMask) >> d->redShift, d->redBits);
    *green = Widen((pixel & d->greenMask) >> d->greenShift, d->greenBits);
    *blue = Widen((pixel & d->blueMask) >> d->blueShift, d->blueBits);
    *alpha = Widen((pixel & d->alphaMask) >> d->alphaShift, d->alphaBits);
    return 1;
}

// Looks for an exact match, not the nearest colour, and the first of several equal entries wins. A
// colour that isn't found gives 0, the same as a match at entry 0.
u32 DirectDrawManager::FindPaletteEntry(i32 count, const PALETTEENTRY* entries, u32 red, u32 green, u32 blue)
{
    if (!entries)
        return 0;
    for (i32 i = 0; i < count; ++i)
        if (entries[i].peRed == red && entries[i].peGreen == green && entries[i].peBlue == blue)
            return static_cast<u32>(i);
    return 0;
}

u32 DirectDrawManager::ColorToPixel(IDirectDrawSurface4* surface, u32 red, u32 green, u32 blue, u32 alpha)
{
    if (MissingArgument(surface, 1))
        return 0;
    DDPixelFormatDesc d{};
    d.size = kDDPixelFormatDescTag;
    if (!GetPixelFormat(surface, &d))
        return 0;
    // Above 8 bits the pixel is built from the channels; at 8 bits or less it is an index that has
    // to be looked up in a palette.
    if (d.rgbBitCount > 8)
    {
        // The mismatch is only traced and the conversion goes on. A 32-bit format with three 8-bit
        // channels and no alpha mask adds up to 24 and triggers it.
        if (d.redBits + d.greenBits + d.blueBits + d.alphaBits != d.rgbBitCount)
            Trace("\twarning : Surface total r(%d)g(%d)b(%d)a(%d) count differs from rgbcount (%d)", d.redBits,
                  d.greenBits, d.blueBits, d.alphaBits, d.rgbBitCount);
        // The channel masks of a format don't overlap, so adding the parts equals combining them
        // with a bitwise or.
        return Narrow(red, d.redBits, d.redShift, d.redMask) + Narrow(green, d.greenBits, d.greenShift, d.greenMask) +
               Narrow(blue, d.blueBits, d.blueShift, d.blueMask) +
               Narrow(alpha, d.alphaBits, d.alphaShift, d.alphaMask);
    }
    // A palette index: the surface's palette, else the system palette.
    const i32 count = 1 << (d.rgbBitCount ? d.rgbBitCount : 8);
    // A depth of 8 bits gives 256 entries, the most this branch can need, and 4 bits give 16. An
    // unreported depth of 0 is treated as 8.
    PALETTEENTRY entries[256]{};
    IDirectDrawPalette* palette = nullptr;
    if (SUCCEEDED(surface->GetPalette(&palette)) && palette)
    {
        const HRESULT result = palette->GetEntries(0, 0, static_cast<DWORD>(count), entries);
        // GetPalette added a reference to the palette, so it is released before the result is
        // tested and no path keeps it.
        palette->Release();
        if (FAILED(result))
            return 0;
        return FindPaletteEntry(count, entries, red, green, blue);
    }
    if (!m_PrimarySurface)
        return 0;
    HDC dc = nullptr;
    if (FAILED(m_PrimarySurface->GetDC(&dc)))
        return 0;
    // The system palette is read through a device context of the primary surface. The context is
    // given back before the count is tested, since the surface stays locked while it is out. Only
    // the entries really read are searched.
    const UINT read = GetSystemPaletteEntries(dc, 0, 256, entries);
    m_PrimarySurface->ReleaseDC(dc);
    if (read == 0)
        return 0;
    return FindPaletteEntry(static_cast<i32>(read), entries, red, green, blue);
}

u32 DirectDrawManager::SetColorKey(IDirectDrawSurface4* surface, u32 flags, DDCOLORKEY* key)
{
    if (!surface || !key)
    {
        SetError(kDDErrBadParameter, !surface ? 1 : 3);
        return 0;
    }
    return Succeeded(surface->SetColorKey(flags, key), kDDErrSetColorKey);
}

u32 DirectDrawManager::SetColorKeyColor(IDirectDrawSurface4* surface, u32 flags, u32 red, u32 green, u32 blue,
                                        u32 alpha)
{
    if (MissingArgument(surface, 1))
        return 0;
    const u32 pixel = ColorToPixel(surface, red, green, blue, alpha);
    // The low and the high end of the key are the same pixel, so exactly one colour becomes
    // transparent.
    DDCOLORKEY key{pixel, pixel};
    return SetColorKey(surface, flags, &key);
}

u32 DirectDrawManager::GetColorKey(IDirectDrawSurface4* surface, DDCOLORKEY* key)
{
    if (!surface || !key)
    {
        SetError(kDDErrBadParameter, !surface ? 1 : 2);
        return 0;
    }
    // A surface without a key is an ordinary answer here: it returns 0 and sets no error, unlike a
    // missing argument.
    return SUCCEEDED(surface->GetColorKey(DDCKEY_SRCBLT, key)) ? 1 : 0;
}

u32 DirectDrawManager::LockSurface(IDirectDrawSurface4* surface, RECT* rect, DDSURFACEDESC2* description, u32 flags)
{
    if (!surface || !description)
    {
        SetError(kDDErrBadParameter, !surface ? 1 : 3);
        return 0;
    }
    // DDLOCK_WAIT is added whatever the caller passed. A surface that still reports busy is tried
    // again up to 1000 times after this first attempt; any other failure ends the loop at once.
    // Each successful lock needs a matching UnlockSurface.
    HRESULT result = surface->Lock(rect, description, flags | DDLOCK_WAIT, nullptr);
    for (int retry = 0; result == DDERR_SURFACEBUSY && retry < kStillDrawingRetries; ++retry)
        result = surface->Lock(rect, description, flags | DDLOCK_WAIT, nullptr);
    if (FAILED(result))
    {
        SetError(kDDErrLock, static_cast<u32>(result));
        return 0;
    }
    return 1;
}

u32 DirectDrawManager::UnlockSurface(IDirectDrawSurface4* surface, RECT* rect)
{
    if (MissingArgument(surface, 1))
        return 0;
    // DirectDraw expects the same rectangle that was given to the lock, or null if the whole
    // surface was locked.
    return Succeeded(surface->Unlock(rect), kDDErrUnlock);
}

u32 DirectDrawManager::GetSurfaceDC(IDirectDrawSurface4* surface, HDC* dc)
{
    if (!surface || !dc)
    {
        SetError(kDDErrBadParameter, !surface ? 1 : 2);
        return 0;
    }
    // DirectDraw locks the surface while the context is out, so each success must be paired with
    // ReleaseSurfaceDC before the surface is blitted or locked.
    return Succeeded(surface->GetDC(dc), kDDErrGetDC);
}

u32 DirectDrawManager::ReleaseSurfaceDC(IDirectDrawSurface4* surface, HDC dc)
{
    if (!surface || !dc)
    {
        SetError(kDDErrBadParameter, !surface ? 1 : 2);
        return 0;
    }
    return Succeeded(surface->ReleaseDC(dc), kDDErrReleaseDC);
}

u32 DirectDrawManager::CreatePalette(u32 flags, PALETTEENTRY* entries, IDirectDrawPalette** palette)
{
    if (!entries || !palette)
    {
        SetError(kDDErrBadParameter, !entries ? 2 : 3);
        return 0;
    }
    if (MissingArgument(m_DirectDraw4, 0))
        return 0;
    // On success the caller owns the new palette and has to release it. A surface given the
    // palette through SetPalette holds a reference of its own.
    return Succeeded(m_DirectDraw4->CreatePalette(flags, entries, palette, nullptr), kDDErrCreatePalette);
}

u32 DirectDrawManager::SetPalette(IDirectDrawSurface4* surface, IDirectDrawPalette* palette)
{
    if (!surface || !palette)
    {
        SetError(kDDErrBadParameter, !surface ? 1 : 2);
        return 0;
    }
    return Succeeded(surface->SetPalette(palette), kDDErrSetPalette);
}

u32 DirectDrawManager::GetPalette(IDirectDrawSurface4* surface, IDirectDrawPalette** palette)
{
    if (!surface || !palette)
    {
        SetError(kDDErrBadParameter, !surface ? 1 : 2);
        return 0;
    }
    // DirectDraw adds a reference to the palette it hands back, so the caller must release it, as
    // ColorToPixel does.
    return Succeeded(surface->GetPalette(palette), kDDErrGetPalette);
}

u32 DirectDrawManager::GetPaletteEntries(IDirectDrawPalette* palette, i32 first, i32 count, PALETTEENTRY* entries)
{
    if (!palette || !entries)
    {
        SetError(kDDErrBadParameter, !palette ? 1 : 4);
        return 0;
    }
    return Succeeded(palette->GetEntries(0, static_cast<DWORD>(first), static_cast<DWORD>(count), entries),
                     kDDErrGetPaletteEntries);
}

u32 DirectDrawManager::SetPaletteEntries(IDirectDrawPalette* palette, i32 first, i32 count, PALETTEENTRY* entries)
{
    if (!palette || !entries)
    {
        SetError(kDDErrBadParameter, !palette ? 1 : 4);
        return 0;
    }
    return Succeeded(palette->SetEntries(0, static_cast<DWORD>(first), static_cast<DWORD>(count), entries),
                     kDDErrSetPaletteEntries);
}

// Copies the whole source over the whole destination through GDI, which scales when the sizes
// differ. Unlike Blt it doesn't look at colour keys.
u32 DirectDrawManager::StretchCopy(IDirectDrawSurface4* source, IDirectDrawSurface4* destination)
{
    if (!source || !destination)
    {
        SetError(kDDErrBadParameter, !source ? 1 : 2);
        return 0;
    }
    u32 sw = 0, sh = 0, dw = 0, dh = 0;
    if (!GetSurfaceSize(source, &sw, &sh, nullptr) || !GetSurfaceSize(destination, &dw, &dh, nullptr))
        return 0;
    HDC from = nullptr, to = nullptr;
    if (!GetSurfaceDC(source, &from))
        return 0;
    if (!GetSurfaceDC(destination, &to))
    {
        // The source context is already out at this point, and without this release the source
        // would stay locked.
        ReleaseSurfaceDC(source, from);
        return 0;
    }
    StretchBlt(to, 0, 0, static_cast<int>(dw), static_cast<int>(dh), from, 0, 0, static_cast<int>(sw),
               static_cast<int>(sh), SRCCOPY);
    // Both results are taken before they are combined. Joining the two calls with && would skip
    // the second release when the first failed.
    const u32 first = ReleaseSurfaceDC(source, from);
    const u32 second = ReleaseSurfaceDC(destination, to);
    return first && second ? 1 : 0;
}

u32 DirectDrawManager::SetBltFx(u32 flags, const DDBLTFX* effects)
{
    if (MissingArgument(effects, 2))
        return 0;
    m_BltFxFlags = flags;
    // The structure is copied, so the caller's may go away afterwards. It is later passed to Blt
    // unchanged, so the caller must have filled in its dwSize.
    m_BltFx = *effects;
    return 1;
}

// The record keeps the key as channel values rather than as a pixel. That allows it to be
// converted again for the current format: pure red is 0xF800 in 5-6-5 but 0xFF0000 in a common
// 32-bit format.
void DirectDrawManager::SetColorKeyFromRecord(CDDSURFACE* record)
{
    if (record->colorKeyDefined && record->surface)
        SetColorKeyColor(record->surface, DDCKEY_SRCBLT, record->keyRed, record->keyGreen, record->keyBlue,
                         record->keyAlpha);
}

// Replaces the surface inside a record while the record keeps its address. Holders of the record
// stay valid, but raw pointers to the old surface don't. The old pointer is used only as a number
// for the trace, since the surface may already be gone.
u32 DirectDrawManager::RebuildRecord(CDDSURFACE* record, IDirectDrawSurface4* old, u32 caps)
{
    if (record->surface)
        record->surface->Release();
    record->surface = nullptr;
    if (!record->reload)
    {
        record->surface = LoadBitmapSurface(nullptr, record->bitmapName, caps);
        Trace("\tCDDSURFACE so Recreate surface at %x and reload bitmap %s ", Low32(old),
              record->bitmapName ? record->bitmapName : "");
    }
    else
    {
        // The user function gets a null record and the value 2 here, and must return the new
        // surface, which the record then holds. When contents are only refilled, RestoreSurface
        // passes the record and 1 instead.
        record->surface = record->reload(this, nullptr, record->bitmapName, 2, caps);
        Trace("\tCDDSURFACE so Recreate surface at %x and ask user to reload bitmap %s", Low32(old),
              record->bitmapName ? record->bitmapName : "");
    }
    // Comes last because a new surface starts without a colour key. If loading failed, the surface
    // is null and the call does nothing.
    SetColorKeyFromRecord(record);
    return 1;
}

// Handles two cases: a surface whose memory was lost, and a system memory surface left in an old
// pixel format after a change of depth. Apart from a missing argument it returns 1 on every path,
// so the result doesn't tell whether the restore worked.
u32 DirectDrawManager::RestoreSurface(IDirectDrawSurface4* surface)
{
    if (MissingArgument(surface, 1))
        return 0;
    CDDSURFACE* record = FindSurfaceRecord(surface);
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    // The caps are read before any restoring because both cases need them, and a rebuild may
    // release the surface.
    surface->GetSurfaceDesc(&d);
    const u32 caps = d.ddsCaps.dwCaps;
    if (surface->IsLost() == DDERR_SURFACELOST)
    {
        Trace("\tRestoring Surface : %x", Low32(surface));
        const HRESULT restored = surface->Restore();
        // Both bits must be set. Surfaces of a flipping chain hold drawn frames and no bitmap, so
        // nothing is reloaded and no policy is asked.
        if ((caps & (DDSCAPS_COMPLEX | DDSCAPS_FLIP)) == (DDSCAPS_COMPLEX | DDSCAPS_FLIP))
        {
            Trace("\tThis surface is part of complex flipping chain...");
            return 1;
        }
        // The display mode differs from the one the surface was created in, so its memory can't be
        // brought back and a new surface is needed. Without a record neither bitmap name nor key
        // is known, and the policy is told what is missing.
        if (restored == DDERR_WRONGMODE)
        {
            if (record)
                RebuildRecord(record, surface, record->caps);
            else
            {
                Trace("\tIt's not a CDDSURFACE can't recreate and reload bitmap");
                m_RestorePolicy(this, surface, kDDNeedsRecreate | kDDNeedsColorKeyIfAny | kDDNeedsWrongMode);
            }
            return 1;
        }
        if (FAILED(restored))
            return 1;
        // Restore brings back the memory but not the pixels, so the contents have to be loaded
        // again. The surface itself stays the same one.
        if (record)
        {
            if (!record->reload)
            {
                LoadBitmapRecord(record, record->bitmapName, record->caps);
                Trace("\tCDDSURFACE so Reloading bitmap %s", record->bitmapName ? record->bitmapName : "");
            }
            else
            {
                record->reload(this, record, record->bitmapName, 1, record->caps);
                Trace("\tCDDSURFACE so ask user Reloading bitmap %s", record->bitmapName ? record->bitmapName : "");
            }
        }
        else
        {
            Trace("\tIt's not a CDDSURFACE can't reload bitmap");
            m_RestorePolicy(this, surface, kDDNeedsReload);
        }
        return 1;
    }
    Trace("\tSurface : %x is not lost", Low32(surface));
    // System memory is not lost on a mode change, but the surface keeps the pixel format of the
    // old depth. It is rebuilt so that it matches the display again.
    if ((caps & DDSCAPS_SYSTEMMEMORY) && m_BitDepthChanged)
    {
        Trace("\tbut it's a system memory surface and bpp has changed");
        // The pointer comparison also catches a back or primary surface that lacks the two chain
        // bits.
        if ((caps & (DDSCAPS_COMPLEX | DDSCAPS_FLIP)) == (DDSCAPS_COMPLEX | DDSCAPS_FLIP) ||
            surface == m_BackSurface || surface == m_PrimarySurface)
        {
            Trace("\tThis surface is part of complex flipping chain...");
            return 1;
        }
        // Here 0 is passed as caps, whereas the wrong mode case above passes the caps kept in the
        // record.
        if (record)
            RebuildRecord(record, surface, 0);
        else
        {
            Trace("\tIt's not a CDDSURFACE can't recreate and reload bitmap");
            DDCOLORKEY key{};
            // This surface is still usable, so its key can be queried and the policy told
            // definitely whether one must be set. The wrong mode case can only say that a key may
            // have been there.
            const bool keyed = SUCCEEDED(surface->GetColorKey(DDCKEY_SRCBLT, &key));
            m_RestorePolicy(this, surface, keyed ? kDDNeedsRecreate | kDDNeedsColorKey : kDDNeedsRecreate);
        }
    }
    return 1;
}

// Runs once per surface during EnumSurfaces, with the manager passed as context because the
// function has no object of its own. If the list can't grow, that surface is left out and the
// enumeration goes on.
HRESULT DirectDrawManager::SurfaceCallback(IDirectDrawSurface4* surface, DDSURFACEDESC2*, void* context)
{
    auto* self = static_cast<DirectDrawManager*>(context);
    void* grown = std::realloc(self->m_EnumeratedSurfaces,
                               sizeof(IDirectDrawSurface4*) * static_cast<std::size_t>(self->m_EnumeratedSurfaceCount + 1));
    if (grown)
    {
        self->m_EnumeratedSurfaces = static_cast<IDirectDrawSurface4**>(grown);
        self->m_EnumeratedSurfaces[self->m_EnumeratedSurfaceCount++] = surface;
    }
    // The list keeps no reference: the surfaces stay alive through their
    // owners for the length of the pass.
    surface->Release();
    return DDENUMRET_OK;
}

u32 DirectDrawManager::RestoreAllSurfaces()
{
    if (Closed())
        return 0;
    if (MissingArgument(m_DirectDraw4, 0))
        return 0;
    // A list left from an earlier enumeration is dropped first, because the callback appends to
    // whatever the members hold.
    std::free(m_EnumeratedSurfaces);
    m_EnumeratedSurfaces = nullptr;
    m_EnumeratedSurfaceCount = 0;
    const HRESULT result = m_DirectDraw4->EnumSurfaces(DDENUMSURFACES_ALL | DDENUMSURFACES_DOESEXIST, nullptr, this,
                                                       &SurfaceCallback);
    if (FAILED(result))
    {
        SetError(kDDErrEnumerate, static_cast<u32>(result));
        return 0;
    }
    Trace("\nThere are %d surfaces used", m_EnumeratedSurfaceCount);
    // A rebuild releases a record's surface: the pass works on its own copy
    // of the list, and a surface already released is skipped.
    for (i32 i = 0; i < m_EnumeratedSurfaceCount; ++i)
    {
        Trace("Processing surface %d", i);
        RestoreSurface(m_EnumeratedSurfaces[i]);
    }
    std::free(m_EnumeratedSurfaces);
    m_EnumeratedSurfaces = nullptr;
    m_EnumeratedSurfaceCount = 0;
    // Cleared only after the whole pass, since RestoreSurface reads it for each surface. When the
    // enumeration fails the function has already returned, so the flag survives for the next pass.
    m_BitDepthChanged = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Record forms

u32 DirectDrawManager::BltRecord(CDDSURFACE* source, CDDSURFACE* destination, RECT* sourceRect,
                                 RECT* destinationRect, u32 useEffects)
{
    // The record forms check the tag and then pass the surface on to the plain form. A null
    // destination record is an error here, whereas Blt takes a null surface to mean the back
    // surface.
    if (BadRecord(source, 1) || BadRecord(destination, 2))
        return 0;
    return Blt(source->surface, destination->surface, sourceRect, destinationRect, useEffects);
}

u32 DirectDrawManager::BltScaledRecord(i32 x, i32 y, CDDSURFACE* source, u32 widthPercent, u32 heightPercent,
                                       u32 useEffects)
{
    if (BadRecord(source, 3))
        return 0;
    return BltScaled(x, y, source->surface, widthPercent, heightPercent, useEffects);
}

u32 DirectDrawManager::ColorToPixelRecord(CDDSURFACE* record, u32 red, u32 green, u32 blue, u32 alpha)
{
    return BadRecord(record, 1) ? 0 : ColorToPixel(record->surface, red, green, blue, alpha);
}

u32 DirectDrawManager::SetColorKeyColorRecord(CDDSURFACE* record, u32 flags, u32 red, u32 green, u32 blue, u32 alpha)
{
    if (BadRecord(record, 1))
        return 0;
    // The colour is stored before the key is set, so it is remembered even if that call fails.
    // SetColorKeyFromRecord uses these fields to put the key back after a rebuild, as a source key
    // whatever flags were given here.
    record->colorKeyDefined = 1;
    record->keyRed = red;
    record->keyGreen = green;
    record->keyBlue = blue;
    record->keyAlpha = alpha;
    return SetColorKeyColor(record->surface, flags, red, green, blue, alpha);
}

u32 DirectDrawManager::GetColorKeyRecord(CDDSURFACE* record, DDCOLORKEY* key)
{
    if (BadRecord(record, 1))
        return 0;
    if (MissingArgument(key, 2))
        return 0;
    return GetColorKey(record->surface, key);
}

u32 DirectDrawManager::HasCapsRecord(CDDSURFACE* record, u32 caps)
{
    return BadRecord(record, 1) ? 0 : HasCaps(record->surface, caps);
}

u32 DirectDrawManager::GetPixelFormatRecord(CDDSURFACE* record, DDPixelFormatDesc* description)
{
    return BadRecord(record, 1) ? 0 : GetPixelFormat(record->surface, description);
}

u32 DirectDrawManager::GetSurfaceSizeRecord(CDDSURFACE* record, u32* width, u32* height, i32* pitch)
{
    return BadRecord(record, 1) ? 0 : GetSurfaceSize(record->surface, width, height, pitch);
}

u32 DirectDrawManager::StretchCopyRecord(CDDSURFACE* source, CDDSURFACE* destination)
{
    if (BadRecord(source, 1) || BadRecord(destination, 2))
        return 0;
    return StretchCopy(source->surface, destination->surface);
}

u32 DirectDrawManager::LockSurfaceRecord(CDDSURFACE* record, RECT* rect, DDSURFACEDESC2* description, u32 flags)
{
    return BadRecord(record, 1) ? 0 : LockSurface(record->surface, rect, description, flags | DDLOCK_WAIT);
}

u32 DirectDrawManager::UnlockSurfaceRecord(CDDSURFACE* record, RECT* rect)
{
    return BadRecord(record, 1) ? 0 : UnlockSurface(record->surface, rect);
}

u32 DirectDrawManager::GetSurfaceDCRecord(CDDSURFACE* record, HDC* dc)
{
    return BadRecord(record, 1) ? 0 : GetSurfaceDC(record->surface, dc);
}

u32 DirectDrawManager::ReleaseSurfaceDCRecord(CDDSURFACE* record, HDC dc)
{
    return BadRecord(record, 1) ? 0 : ReleaseSurfaceDC(record->surface, dc);
}

u32 DirectDrawManager::SetPaletteRecord(CDDSURFACE* record, IDirectDrawPalette* palette)
{
    return BadRecord(record, 1) ? 0 : SetPalette(record->surface, palette);
}

u32 DirectDrawManager::GetPaletteRecord(CDDSURFACE* record, IDirectDrawPalette** palette)
{
    return BadRecord(record, 1) ? 0 : GetPalette(record->surface, palette);
}

u32 DirectDrawManager::ClearSurfaceRecord(CDDSURFACE* record)
{
    return BadRecord(record, 1) ? 0 : ClearSurface(record->surface);
}

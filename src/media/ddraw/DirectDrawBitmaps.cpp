// The GDI side of the manager: bitmaps onto surfaces and records, text in a
// GDI font, a palette from a bitmap, and textures.
#include "media/ddraw/DirectDrawManager.h"

#include "host/Paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Tells DirectDraw which fields of the surface description are filled in. A field set without its
// flag is not taken into account.
constexpr u32 kTextureFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;

// Builds the 16-bit texture format: red in the top 5 bits, green in the middle 6, blue in the low
// 5. The masks do not overlap and together cover 0xFFFF, which is white.
DDPIXELFORMAT Texture565()
{
    DDPIXELFORMAT f{};
    f.dwSize = kDDPixelFormatSize;
    f.dwFlags = DDPF_RGB;
    f.dwRGBBitCount = 16;
    f.dwRBitMask = 0xF800;
    f.dwGBitMask = 0x07E0;
    f.dwBBitMask = 0x001F;
    return f;
}

bool SameFont(const DDFontDescription& a, const DDFontDescription& b)
{
    return a.size == b.size && a.height == b.height && a.width == b.width && a.escapement == b.escapement &&
           a.orientation == b.orientation && a.weight == b.weight && a.italic == b.italic &&
           a.underline == b.underline && a.strikeOut == b.strikeOut && a.charSet == b.charSet &&
           a.outPrecision == b.outPrecision && a.clipPrecision == b.clipPrecision && a.quality == b.quality &&
           a.pitchAndFamily == b.pitchAndFamily && a.face == b.face;
}

// Takes the pointer by reference and clears it, so a second call on the same variable does
// nothing.
void ReleaseTexture(IDirect3DTexture2*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}
} // namespace

// Stretches a part of the bitmap over the whole surface. x, y, width and height choose the source
// part; the destination is the full surface, so a 640x480 bitmap on a 320x240 surface comes out at
// half size. A width or height of 0 stands for the bitmap's own.
u32 DirectDrawManager::CopyBitmapToSurface(IDirectDrawSurface4* surface, HBITMAP bitmap, i32 x, i32 y, i32 width,
                                           i32 height)
{
    if (MissingArgument(bitmap, 2) || MissingArgument(surface, 1))
        return 0;
    // A lost surface refuses GetDC, so its memory is claimed back before drawing.
    surface->Restore();
    HDC memory = CreateCompatibleDC(nullptr);
    if (!memory)
    {
        SetError(kDDErrGetDC, 0);
        return 0;
    }
    SelectObject(memory, bitmap);
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    if (width == 0)
        width = info.bmWidth;
    if (height == 0)
        height = info.bmHeight;
    u32 sw = 0, sh = 0;
    // The surface is measured before its device context is taken, since the context holds the
    // surface until ReleaseDC.
    GetSurfaceSize(surface, &sw, &sh, nullptr);
    HDC dc = nullptr;
    if (FAILED(surface->GetDC(&dc)))
    {
        DeleteDC(memory);
        return 0;
    }
    StretchBlt(dc, 0, 0, static_cast<int>(sw), static_cast<int>(sh), memory, x, y, width, height, SRCCOPY);
    surface->ReleaseDC(dc);
    // Deleting the memory context also lets go of the bitmap. Callers such as LoadBitmapSurface
    // delete the bitmap right afterwards, which GDI refuses while it is still selected.
    DeleteDC(memory);
    return 1;
}

u32 DirectDrawManager::CopyBitmapToSurfaceRecord(CDDSURFACE* record, HBITMAP bitmap, i32 x, i32 y, i32 width,
                                                 i32 height)
{
    return BadRecord(record, 1) ? 0 : CopyBitmapToSurface(record->surface, bitmap, x, y, width, height);
}

// Fills the given surface, or makes one of the bitmap's size when it is null. On failure a surface
// made here is released, but one passed in stays with the caller.
IDirectDrawSurface4* DirectDrawManager::CreateSurfaceFromBitmap(IDirectDrawSurface4* surface, HBITMAP bitmap, u32 caps)
{
    if (MissingArgument(bitmap, 2))
        return nullptr;
    const bool created = surface == nullptr;
    if (created)
    {
        surface = CreatePlainSurface(bitmap->width, bitmap->height, caps);
        if (!surface)
            return nullptr;
    }
    if (!CopyBitmapToSurface(surface, bitmap, 0, 0, 0, 0))
    {
        if (created)
            surface->Release();
        return nullptr;
    }
    return surface;
}

namespace
{
// A bitmap file as the loads read it (a failure records nothing).
HBITMAP LoadBitmapFile(const char* name)
{
    // Zero sizes without LR_DEFAULTSIZE keep the file's own dimensions, and LR_CREATEDIBSECTION
    // keeps its pixel format instead of converting it to the display's.
    return static_cast<HBITMAP>(
        LoadImageA(nullptr, name, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}
} // namespace

IDirectDrawSurface4* DirectDrawManager::LoadBitmapSurface(IDirectDrawSurface4* surface, const char* name, u32 caps)
{
    HBITMAP bitmap = LoadBitmapFile(name);
    if (!bitmap)
        return nullptr;
    IDirectDrawSurface4* result = CreateSurfaceFromBitmap(surface, bitmap, caps);
    // The pixels are on the surface by now, so the bitmap is deleted whether the copy succeeded or
    // not.
    DeleteObject(bitmap);
    return result;
}

// Works as CreateSurfaceFromBitmap does, but for a surface record. Only a record made here gets a
// copy of the name; one passed in keeps the name it had, while the reload function is replaced in
// both cases.
CDDSURFACE* DirectDrawManager::CreateRecordFromBitmap(CDDSURFACE* record, const char* name, DDReloadFunction reload,
                                                      HBITMAP bitmap, u32 caps)
{
    if (MissingArgument(name, 2) || MissingArgument(bitmap, 4))
        return nullptr;
    const bool created = record == nullptr;
    if (created)
    {
        record = CreateSurfaceRecord(bitmap->width, bitmap->height, caps);
        if (!record)
            return nullptr;
        // The record gets its own copy, so the caller's string may go away. If the allocation
        // fails the record is still used, without a name.
        record->bitmapName = static_cast<char*>(std::malloc(std::strlen(name) + 1));
        if (record->bitmapName)
            std::memcpy(record->bitmapName, name, std::strlen(name) + 1);
    }
    if (!CopyBitmapToSurface(record->surface, bitmap, 0, 0, 0, 0))
    {
        if (created)
            DeleteSurfaceRecord(record);
        return nullptr;
    }
    record->reload = reload;
    return record;
}

CDDSURFACE* DirectDrawManager::LoadBitmapRecord(CDDSURFACE* record, const char* name, u32 caps)
{
    HBITMAP bitmap = LoadBitmapFile(name);
    if (!bitmap)
        return nullptr;
    // The name is checked inside, after the load, and null is passed as the reload function: a
    // given record loses the one it had.
    CDDSURFACE* result = CreateRecordFromBitmap(record, name, nullptr, bitmap, caps);
    DeleteObject(bitmap);
    return result;
}

// Makes the described font current for the text methods. The size field must hold the tag, which
// shows that the caller filled in the structure. A description equal to the current one keeps the
// existing font, so repeated text in one style creates no new GDI object.
u32 DirectDrawManager::SetFont(const DDFontDescription* d)
{
    if (!d || d->size != kDDFontDescriptionTag)
    {
        SetError(kDDErrBadParameter, 1);
        return 0;
    }
    if (m_Font && SameFont(*d, m_FontDescription))
        return 1;
    // The old font can be deleted because the text methods select it out of their device context
    // before they return.
    if (m_Font)
        DeleteObject(m_Font);
    m_Font = CreateFontA(d->height, d->width, d->escapement, d->orientation, d->weight, d->italic, d->underline,
                         d->strikeOut, d->charSet, d->outPrecision, d->clipPrecision, d->quality, d->pitchAndFamily,
                         d->face);
    if (!m_Font)
    {
        // With the old font gone and no new one made, the saved description is cleared too, so
        // that it does not describe a font that no longer exists.
        m_FontDescription = DDFontDescription{};
        SetError(kDDErrFont, static_cast<u32>(m_LastErrorCode));
        return 0;
    }
    m_FontDescription = *d;
    return 1;
}

// Measures the text on the back surface's device context, so the display surfaces must exist even
// when the text is meant for another surface. A null description measures with the current font.
u32 DirectDrawManager::GetTextExtent(const char* text, u32* width, u32* height, const DDFontDescription* description)
{
    if (!text || !width || !height)
    {
        // The second value is the position of the first missing argument: a null height with the
        // other two present gives 3.
        SetError(kDDErrBadParameter, !text ? 1 : !width ? 2 : 3);
        return 0;
    }
    if (description && !SetFont(description))
        return 0;
    if (MissingArgument(m_BackSurface, 0))
        return 0;
    HDC dc = nullptr;
    if (!GetSurfaceDC(m_BackSurface, &dc))
        return 0;
    // Without a font set, the context's default font is measured. TextToSurface makes the same
    // choice, so size and drawing agree.
    HGDIOBJ previous = m_Font ? SelectObject(dc, m_Font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
    *width = static_cast<u32>(size.cx);
    *height = static_cast<u32>(size.cy);
    // The previous font goes back in before the context is released, because SetFont may later
    // delete m_Font.
    if (previous)
        SelectObject(dc, previous);
    ReleaseSurfaceDC(m_BackSurface, dc);
    return 1;
}

u32 DirectDrawManager::TextToSurface(IDirectDrawSurface4* surface, const char* text, u32, u32, COLORREF background,
                                     COLORREF foreground)
{
    if (!surface || !text)
    {
        SetError(kDDErrBadParameter, !surface ? 1 : 2);
        return 0;
    }
    HDC dc = nullptr;
    if (!GetSurfaceDC(surface, &dc))
        return 0;
    // Opaque mode fills the cells behind the letters with the background colour. CreateTextSurface
    // relies on this when it makes that colour the transparent one.
    SetBkMode(dc, OPAQUE);
    SetTextColor(dc, foreground);
    SetBkColor(dc, background);
    HGDIOBJ previous = m_Font ? SelectObject(dc, m_Font) : nullptr;
    TextOutA(dc, 0, 0, text, static_cast<int>(std::strlen(text)));
    if (previous)
        SelectObject(dc, previous);
    ReleaseSurfaceDC(surface, dc);
    return 1;
}

// Makes a surface just large enough for the text and draws it there. The caller owns the result
// and has to release it.
IDirectDrawSurface4* DirectDrawManager::CreateTextSurface(const DDFontDescription* description, const char* text,
                                                          COLORREF background, COLORREF foreground, u32 transparent,
                                                          u32 caps)
{
    if (!description || description->size != kDDFontDescriptionTag)
    {
        SetError(kDDErrBadParameter, 1);
        return nullptr;
    }
    if (MissingArgument(text, 2))
        return nullptr;
    u32 w = 0, h = 0;
    // SetFont runs first and the measurement gets a null description, so the extent is that of the
    // font just chosen.
    if (!SetFont(description) || !GetTextExtent(text, &w, &h, nullptr))
        return nullptr;
    IDirectDrawSurface4* surface = CreatePlainSurface(w, h, caps);
    if (!surface)
        return nullptr;
    ClearSurface(surface);
    // The key is the background colour that TextToSurface paints behind the letters, so a keyed
    // blit leaves just the letters.
    if (transparent)
        SetColorKeyColor(surface, DDCKEY_SRCBLT, GetRValue(background), GetGValue(background), GetBValue(background),
                         0);
    TextToSurface(surface, text, w, h, background, foreground);
    return surface;
}

u32 DirectDrawManager::DrawTextAt(const DDFontDescription* description, i32 x, i32 y, const char* text,
                                  COLORREF background, COLORREF foreground, u32 transparent, u32 widthPercent,
                                  u32 heightPercent, u32 caps)
{
    if (!description || description->size != kDDFontDescriptionTag)
    {
        SetError(kDDErrBadParameter, 1);
        return 0;
    }
    // CreateTextSurface checks the text as well, but would report it as argument 2; here it is
    // argument 4.
    if (MissingArgument(text, 4))
        return 0;
    IDirectDrawSurface4* surface = CreateTextSurface(description, text, background, foreground, transparent, caps);
    if (!surface)
        return 0;
    BltScaled(x, y, surface, widthPercent, heightPercent, 0);
    // The text surface serves this one draw: it is made, blitted and released on each call, so
    // text drawn every frame costs a surface every frame.
    surface->Release();
    return 1;
}

namespace
{
// An information header of at least 40 bytes and at most 8 bits a pixel
// carries the colour table; entries that the bytes do not hold keep theirs.
void ReadColourTable(const u8* info, std::size_t size, PALETTEENTRY* entries)
{
    if (size < 40)
        return;
    // The fields are put together byte by byte, low byte first, so the data needs no alignment.
    // The top byte is widened to u32 before the shift, as a value of 0x80 or more would not fit a
    // signed int.
    const u32 headerSize = static_cast<u32>(info[0] | (info[1] << 8) | (info[2] << 16)) |
                           (static_cast<u32>(info[3]) << 24);
    const u32 bits = static_cast<u32>(info[14] | (info[15] << 8));
    const u32 used = static_cast<u32>(info[32] | (info[33] << 8) | (info[34] << 16)) |
                     (static_cast<u32>(info[35]) << 24);
    // A header size beyond the data is refused here, which also keeps the subtraction size -
    // headerSize below from wrapping.
    if (headerSize < 40 || headerSize > size || bits > 8)
        return;
    // A stored count of 0 means the full table for the depth: 16 entries at 4 bits, 256 at 8.
    u32 count = used ? used : 1u << bits;
    // The count is cut twice: to the 256 entries the caller's array holds, and to the whole
    // entries present in the data. With 100 bytes and a 40-byte header, 60 / 4 = 15 entries are
    // read even if 16 are announced.
    count = std::min<u32>(count, 256);
    count = std::min<u32>(count, static_cast<u32>((size - headerSize) / 4));
    for (u32 i = 0; i < count; ++i)
    {
        const u8* c = info + headerSize + 4 * i;
        // The file stores blue, green, red and a spare byte, while PALETTEENTRY starts with red,
        // so the order is turned round.
        entries[i] = PALETTEENTRY{c[2], c[1], c[0], 0};
    }
}
} // namespace

// Skips the 14-byte file header and reads the colour table behind it. Anything that is not a
// bitmap leaves the entries as they were, so the caller fills in defaults first. The size test
// comes before the signature bytes are read.
void DDReadBitmapFilePalette(const u8* bytes, std::size_t size, PALETTEENTRY* entries)
{
    if (bytes && size > 14 && bytes[0] == 'B' && bytes[1] == 'M')
        ReadColourTable(bytes + 14, size - 14, entries);
}

// Starts from a default palette and overwrites it with the bitmap's colours where there are some.
// A missing file or a bitmap of more than 8 bits therefore still gives a palette, the default one.
u32 DirectDrawManager::LoadPaletteFromBitmap(const char* name, IDirectDrawPalette** palette)
{
    if (MissingArgument(name, 1) || MissingArgument(palette, 2))
        return 0;
    // A 3-3-2 colour cube.
    PALETTEENTRY entries[256];
    // The index is split into 3 bits of red, 3 of green and 2 of blue, each scaled to 0..255.
    // Index 182 (binary 10110110) has red 5, green 5 and blue 2, which gives 182, 182 and 170.
    for (u32 i = 0; i < 256; ++i)
        entries[i] = PALETTEENTRY{static_cast<BYTE>((i >> 5) * 255 / 7), static_cast<BYTE>(((i >> 2) & 7) * 255 / 7),
                                  static_cast<BYTE>((i & 3) * 255 / 3), 0};
    // A bitmap resource has no file header, so its data goes straight to ReadColourTable; a file
    // goes through DDReadBitmapFilePalette, which skips that header.
    if (const std::vector<u8>* resource = HostFindBitmapResource(name))
        ReadColourTable(resource->data(), resource->size(), entries);
    else if (std::FILE* file = HostOpenFile(nullptr, name, "rb"); file || name[0] == '/')
    {
        // A name that starts with a slash gets a second try as a plain path when the first open
        // fails.
        if (!file)
            file = HostOpenPath(name, "rb");
        if (file)
        {
            u8 bytes[kDDPaletteFileBytes];
            // The colour table lies near the start of the file, so one bounded read is enough. A
            // short file is fine, since n limits what is parsed.
            const std::size_t n = std::fread(bytes, 1, sizeof bytes, file);
            std::fclose(file);
            DDReadBitmapFilePalette(bytes, n, entries);
        }
    }
    return CreatePalette(DDPCAPS_8BIT, entries, palette);
}

// Copies the staging texture into the target through their texture interfaces. It takes over the
// staging surface and releases it on success and on failure. The target is released on failure
// only if the caller has just created it, and *texture is written on success alone.
u32 DirectDrawManager::LoadStagedTexture(IDirectDrawSurface4* staging, IDirectDrawSurface4* target,
                                         bool created, IDirectDrawSurface4** texture)
{
    void* object = nullptr;
    staging->QueryInterface(IID_IDirect3DTexture2, &object);
    auto* stagingTexture = static_cast<IDirect3DTexture2*>(object);
    // Cleared between the two queries, so that a failed second one cannot leave the first
    // interface in place. A null pointer after either query turns into E_NOINTERFACE below.
    object = nullptr;
    target->QueryInterface(IID_IDirect3DTexture2, &object);
    auto* targetTexture = static_cast<IDirect3DTexture2*>(object);
    const HRESULT result = targetTexture && stagingTexture ? targetTexture->Load(stagingTexture)
                                                           : static_cast<HRESULT>(E_NOINTERFACE);
    // These releases give back the references that QueryInterface added; the surfaces themselves
    // are still held.
    ReleaseTexture(targetTexture);
    ReleaseTexture(stagingTexture);
    staging->Release();
    if (FAILED(result))
    {
        if (created)
            target->Release();
        SetError(kDDErrTexture, static_cast<u32>(result));
        return 0;
    }
    *texture = target;
    return 1;
}

// Loads a texture from a surface by way of a system memory copy with the same description. If
// *texture is null a new target is created from the description, otherwise the existing surface is
// refilled and survives a failure.
u32 DirectDrawManager::LoadTexture(IDirectDrawSurface4* source, DDSURFACEDESC2* description,
                                   IDirectDrawSurface4** texture)
{
    if (!source || !description || !texture)
    {
        SetError(kDDErrBadParameter, !source ? 1 : !description ? 2 : 3);
        return 0;
    }
    DDSURFACEDESC2 staging = *description;
    staging.ddsCaps.dwCaps = (staging.ddsCaps.dwCaps & 0xCFFFBFFFu) | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface4* stagingSurface = CreateSurface(&staging);
    if (!stagingSurface)
        return 0;
    const bool created = *texture == nullptr;
    IDirectDrawSurface4* target = *texture;
    if (created)
    {
        target = CreateSurface(description);
        if (!target)
        {
            // LoadStagedTexture has not taken over the staging surface yet, so it has to be
            // released here.
            stagingSurface->Release();
            return 0;
        }
    }
    StretchCopy(source, stagingSurface);
    // From here on the staging surface belongs to LoadStagedTexture and must not be touched again.
    return LoadStagedTexture(stagingSurface, target, created, texture);
}

// Reads the bitmap twice: once into a plain surface to learn its size, then into a 5-6-5 staging
// texture of that size, where the stretch in CopyBitmapToSurface converts the colours.
u32 DirectDrawManager::LoadTextureFromBitmap(const char* name, IDirectDrawSurface4** texture,
                                             DD3DDeviceRecord* device)
{
    if (!name || !texture || !device)
    {
        SetError(kDDErrBadParameter, !name ? 1 : !texture ? 2 : 3);
        return 0;
    }
    IDirectDrawSurface4* probe = LoadBitmapSurface(nullptr, name, DDSCAPS_SYSTEMMEMORY);
    if (!probe)
        return 0;
    u32 w = 0, h = 0;
    GetSurfaceSize(probe, &w, &h, nullptr);
    probe->Release();

    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    d.dwFlags = kTextureFlags;
    d.dwWidth = w;
    d.dwHeight = h;
    d.ddpfPixelFormat = Texture565();
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface4* staging = CreateSurface(&d);
    if (!staging)
        return 0;
    if (!LoadBitmapSurface(staging, name, 0))
    {
        staging->Release();
        return 0;
    }
    // The target reuses the staging description, so size and pixel format match for the load. Only
    // the memory differs: video memory if the device's hardware colour model is non-zero, system
    // memory otherwise.
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | (device->hardware.dcmColorModel ? DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM
                                                                          : DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface4* target = CreateSurface(&d);
    if (!target)
    {
        staging->Release();
        return 0;
    }
    // The target was made here, so it is passed as created and is released if the load fails.
    return LoadStagedTexture(staging, target, true, texture);
}

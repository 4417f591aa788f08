/*
 * Puts DirectDraw surfaces and palettes behind the CImage fields, so that software routines and
 * DirectDraw can work on the same image. Initialize creates or wraps a surface and records its
 * size, format and pitch; Lock sets those fields aside and describes the mapped memory instead,
 * and Unlock puts them back. A texture that refuses a direct lock goes through a temporary
 * system-memory surface, which Unlock loads into the chosen mip level. Clear and Blit look at the
 * lock state to choose between DirectDraw and software. The two format translators at the end
 * serve both the creation of surfaces and the reading of their descriptions.
 */
#include "platform/DirectDrawSurface.h"

#include "graphics/Blit.h"
#include "graphics/Draw.h"
#include "platform/Direct3D.h"
#include "platform/DirectDraw.h"
#include "platform/DirectXErrors.h"

#include <algorithm>

namespace
{
// A surface that stays busy this many times running is reported as a
// failure instead of being waited for without end.
constexpr int kMaxBusyTries = 64;

void Check(HRESULT result, const char* context)
{
    if (FAILED(result))
        ReportDirectDrawError(context, result);
}

// Compares with the format of each id from kPixelFormatDxt1 to kPixelFormatDxt5, which relies on
// those ids being consecutive.
bool IsCompressed(const CPixelFormat& format)
{
    for (u32 id = kPixelFormatDxt1; id <= kPixelFormatDxt5; ++id)
        if (format == CPixelFormat(id))
            return true;
    return false;
}

// A pitch in bytes as a pitch in pixels. Formats under a byte a pixel have no
// pixel pitch; their image keeps its width.
i32 PixelPitch(i32 bytes, const CPixelFormat& format, u32 width)
{
    // A 16-bit surface with a pitch of 2048 bytes gives 2048 / 2 = 1024 pixels, even if its width
    // is only 1000. The cast keeps the division signed: dividing by the u32 itself would turn a
    // negative pitch into a huge positive one.
    const u32 perPixel = format.BytesPerPixel();
    return perPixel ? bytes / static_cast<i32>(perPixel) : static_cast<i32>(width);
}

HRESULT LockWaiting(IDirectDrawSurface4* surface, DDSURFACEDESC2* description)
{
    // Starting from the busy code makes the loop run at least once. Only DDERR_SURFACEBUSY is
    // tried again; another failure is returned at once.
    HRESULT result = DDERR_SURFACEBUSY;
    for (int tries = 0; tries < kMaxBusyTries && result == DDERR_SURFACEBUSY; ++tries)
    {
        *description = DDSURFACEDESC2{};
        description->dwSize = kDDSurfaceDesc2Size;
        result = surface->Lock(nullptr, description, DDLOCK_WAIT, nullptr);
    }
    return result;
}

// A locked image's rectangle as an image of its own, held as locked by an
// outer caller so that the software routines neither lock nor unlock it.
class CImageView final : public CImage
{
public:
    // Borrows the memory of base, so base must stay locked for as long as the view is used, and r
    // must lie inside it. The pitch stays that of base, because a step to the next row still
    // crosses the full row of the outer image.
    CImageView(const CImage& base, const CRect& r)
    {
        flags = kImageLockOuter | kImageLockWrite;
        levels = 1;
        width = static_cast<u32>(r.GetWidth());
        height = static_cast<u32>(r.GetHeight());
        pitch = base.pitch;
        data = base.PixelAddress(r.left, r.top);
        format = base.format;
    }
    ~CImageView() override = default;
    void Lock(u32) override {}
    void Unlock() override {}
};

// Rectangle edges are inclusive here, hence the minus one: a 640 x 480 image gives 0, 0, 639, 479.
CRect Bounds(const CImage& image)
{
    return CRect(0, 0, static_cast<i32>(image.width) - 1, static_cast<i32>(image.height) - 1);
}
} // namespace

// ---------------------------------------------------------------------------
// Palettes

CDirectDrawPalette::~CDirectDrawPalette()
{
    Release();
}

void CDirectDrawPalette::Initialize(u32 entries)
{
    Release();
    const CPixelFormat format(kPixelFormatX8B8G8R8);
    CImage::Initialize(entries, 1, &format, static_cast<i32>(entries), 0, 1);
    // Four bytes an entry, so 256 entries take 1024 bytes. The vector is not resized again before
    // Release, which keeps the data pointer below valid.
    m_Table.assign(static_cast<std::size_t>(entries) * 4, 0);
    data = m_Table.data();
    DWORD caps = 0;
    switch (entries)
    {
    case 2:
        caps = DDPCAPS_1BIT;
        break;
    case 4:
        caps = DDPCAPS_2BIT;
        break;
    case 16:
        caps = DDPCAPS_4BIT;
        break;
    case 256:
        // Without DDPCAPS_ALLOW256 DirectDraw keeps entries 0 and 255 for itself; with it all 256
        // can be set.
        caps = DDPCAPS_8BIT | DDPCAPS_ALLOW256;
        break;
    default:
        return; // no DirectDraw palette has that many entries: the table alone
    }
    // Without a DirectDraw object the table still works as an image, and Unlock sees the null
    // palette and sends nothing.
    if (!DirectDrawObject)
        return;
    Check(DirectDrawObject->CreatePalette(caps, reinterpret_cast<PALETTEENTRY*>(m_Table.data()), &palette, nullptr),
          "CDirectDrawPalette::Initialize");
}

void CDirectDrawPalette::Release()
{
    m_Table.clear();
    m_Table.shrink_to_fit();
    if (palette)
        palette->Release();
    palette = nullptr;
    CImage::Reset();
}

// Nothing has to be mapped, since data points at m_Table from Initialize to Release. Changes to
// the table reach DirectDraw only through Unlock.
void CDirectDrawPalette::Lock(u32)
{
}

void CDirectDrawPalette::Unlock()
{
    if (palette && !m_Table.empty())
        palette->SetEntries(0, 0, width, reinterpret_cast<PALETTEENTRY*>(m_Table.data()));
}

// ---------------------------------------------------------------------------
// Surfaces

CDirectDrawSurface::CDirectDrawSurface(IDirectDrawSurface4* existing)
{
    Initialize(existing);
}

CDirectDrawSurface::CDirectDrawSurface(u32 width_, u32 height_, const CPixelFormat* format_, u32 creationFlags)
{
    Initialize(width_, height_, format_, creationFlags);
}

CDirectDrawSurface::~CDirectDrawSurface()
{
    Release();
}

void CDirectDrawSurface::Initialize(u32 width_, u32 height_, const CPixelFormat* format_, u32 creationFlags)
{
    Release();
    if (!DirectDrawObject || !format_)
        return;
    const bool isTexture = (creationFlags & kSurfaceTexture) != 0;
    u32 mipLevels = 1;
    // Counts halvings of the shorter side down to 1. For 64 x 16 the loop sees 16, 8, 4 and 2,
    // which gives 1 + 4 = 5 levels, the smallest being 4 x 1.
    if ((creationFlags & kSurfaceMipChain) && isTexture)
        for (u32 side = std::min(width_, height_); side > 1; side >>= 1)
            ++mipLevels;

    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    d.dwWidth = width_;
    d.dwHeight = height_;
    d.dwMipMapCount = mipLevels;
    d.ddpfPixelFormat = ToDDPixelFormat(*format_);
    d.dwTextureStage = (creationFlags & kSurfaceStageMask) >> kSurfaceStageShift;
    const bool compressed = IsCompressed(*format_);
    DWORD& caps = d.ddsCaps.dwCaps;
    DWORD& caps2 = d.ddsCaps.dwCaps2;
    // A compressed format is described as a texture even without kSurfaceTexture, but the texture
    // interface further down is obtained only when that flag is set.
    if (!isTexture && !compressed)
        caps = DDSCAPS_OFFSCREENPLAIN;
    else
    {
        d.dwFlags |= DDSD_MIPMAPCOUNT | DDSD_TEXTURESTAGE;
        caps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
        if (!compressed)
            caps |= DDSCAPS_ALLOCONLOAD;
    }
    if ((creationFlags & kSurfaceZBuffer) || format_->Has(kPixelFormatDepth))
        caps |= DDSCAPS_ZBUFFER;
    // The first placement that matches wins: managed, local video memory, non-local video memory,
    // then for a texture whatever the current device can texture from, and system memory for the
    // rest.
    if (creationFlags & kSurfaceManaged)
    {
        caps |= DDSCAPS_TEXTURE;
        // No memory pool is named beside this flag, because Direct3D itself decides where a
        // managed texture lives.
        caps2 |= DDSCAPS2_TEXTUREMANAGE;
    }
    else if (creationFlags & kSurfaceVideoMemory)
        caps |= DDSCAPS_LOCALVIDMEM | DDSCAPS_VIDEOMEMORY;
    else if (creationFlags & kSurfaceAgpMemory)
        caps |= DDSCAPS_NONLOCALVIDMEM | DDSCAPS_VIDEOMEMORY;
    else if (isTexture && (creationFlags & kSurfaceSystemMemory) == 0)
    {
        const Direct3DDeviceInfo* device = CDirect3D::GetCurrentDevice();
        // Without a current device the capabilities count as 0, which leads to system memory. A
        // device that reports both kinds of video memory gets the non-local kind, since that is
        // tested first.
        const DWORD deviceCaps = device ? device->Description().dwDevCaps : 0;
        if (deviceCaps & D3DDEVCAPS_TEXTURENONLOCALVIDMEM)
            caps |= DDSCAPS_NONLOCALVIDMEM | DDSCAPS_VIDEOMEMORY;
        else if (deviceCaps & D3DDEVCAPS_TEXTUREVIDEOMEMORY)
            caps |= DDSCAPS_LOCALVIDMEM | DDSCAPS_VIDEOMEMORY;
        else
            caps |= DDSCAPS_SYSTEMMEMORY;
    }
    else
        caps |= DDSCAPS_SYSTEMMEMORY;
    if (isTexture)
    {
        if (creationFlags & kSurfaceStatic)
            caps2 |= DDSCAPS2_HINTSTATIC;
        if (creationFlags & kSurfaceDynamic)
            caps2 |= DDSCAPS2_HINTDYNAMIC;
        if (creationFlags & kSurfaceZBuffer)
            caps2 |= DDSCAPS2_OPAQUE;
    }

    Check(DirectDrawObject->CreateSurface(&d, &surface, nullptr), "CDirectDrawSurface::Initialize");
    // Until the image is set up the object does not own what it made: a
    // failure releases it here, before it is reported.
    auto checkCreated = [this](HRESULT result) {
        if (SUCCEEDED(result))
            return;
        if (texture)
            texture->Release();
        surface->Release();
        // Both pointers are cleared before the report, so that a later Release does not give the
        // same references back twice.
        texture = nullptr;
        surface = nullptr;
        ReportDirectDrawError("CDirectDrawSurface::Initialize", result);
    };
    if (isTexture)
    {
        void* asked = nullptr;
        checkCreated(surface->QueryInterface(IID_IDirect3DTexture2, &asked));
        texture = static_cast<IDirect3DTexture2*>(asked);
        // With DDSCAPS_ALLOCONLOAD the memory is allocated only when the texture is loaded, so it
        // is loaded from itself here. Compressed textures were created without that flag and skip
        // the step.
        if (!compressed)
            checkCreated(texture->Load(texture));
    }

    DDSURFACEDESC2 got{};
    got.dwSize = kDDSurfaceDesc2Size;
    got.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    // The description is read back because the driver chooses the pitch, and the surface made is
    // what the image fields must describe.
    checkCreated(surface->GetSurfaceDesc(&got));
    const CPixelFormat surfaceFormat = FromDDPixelFormat(got.ddpfPixelFormat);
    // A compressed surface reports its total size in bytes in place of a row pitch. A 256 x 256
    // DXT1 image has 64 x 64 blocks of 8 bytes, so its pitch field holds 32768.
    const i32 imagePitch = (got.dwFlags & DDSD_LINEARSIZE) ? static_cast<i32>(got.dwLinearSize)
                                                           : PixelPitch(got.lPitch, *format_, got.dwWidth);
    // The creation flags are kept in the image flags, where Lock later tests kSurfaceTexture.
    // kImageOwnsStorage is what makes Release give the DirectDraw objects back; the mask drops the
    // top four bits of the caller's value.
    CImage::Initialize(got.dwWidth, got.dwHeight, &surfaceFormat, imagePitch,
                       (creationFlags & 0x0FFFFFFFu) | kImageOwnsStorage, mipLevels);

    if (surfaceFormat.Has(kPixelFormatPaletted) && surfaceFormat.bitsPerPixel < 32)
    {
        // An 8-bit format gets 1 << 8 = 256 entries. The test for fewer than 32 bits above keeps
        // this shift within its defined range.
        palette.Initialize(1u << surfaceFormat.bitsPerPixel);
        if (palette.palette)
            Check(surface->SetPalette(palette.palette), "CDirectDrawSurface::Initialize");
    }
    if (isTexture)
    {
        DDSURFACEDESC2 trial{};
        trial.dwSize = kDDSurfaceDesc2Size;
        // A trial lock finds out whether the texture can be locked directly. Only E_NOTIMPL marks
        // it as staged; other failures are ignored here and show up at the first real Lock.
        const HRESULT result = surface->Lock(nullptr, &trial, DDLOCK_WAIT, nullptr);
        if (result == E_NOTIMPL)
            flags |= kSurfaceStaged;
        else if (SUCCEEDED(result))
            surface->Unlock(nullptr);
    }
}

void CDirectDrawSurface::Initialize(IDirectDrawSurface4* existing)
{
    Release();
    if (!existing)
        return;
    surface = existing;
    DDSURFACEDESC2 got{};
    got.dwSize = kDDSurfaceDesc2Size;
    got.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    const HRESULT result = existing->GetSurfaceDesc(&got);
    if (FAILED(result))
    {
        // The pointer is dropped before the report, so the object is left without the surface it
        // could not describe.
        surface = nullptr;
        ReportDirectDrawError("CDirectDrawSurface::Initialize", result);
    }
    const CPixelFormat surfaceFormat = FromDDPixelFormat(got.ddpfPixelFormat);
    // Flags of 0 leave kImageOwnsStorage out, so Release merely forgets this surface and its owner
    // must keep it alive meanwhile.
    CImage::Initialize(got.dwWidth, got.dwHeight, &surfaceFormat, PixelPitch(got.lPitch, surfaceFormat, got.dwWidth),
                       0, 1);
}

void CDirectDrawSurface::Release()
{
    if (pitch == 0 && !surface)
        return;
    // An image still locked is unlocked first, while its surface exists. The lock bits are cleared
    // before the call, as Unlock expects of its callers.
    if (flags & kImageLockBits)
    {
        flags &= kImageUnlockMask;
        Unlock();
    }
    if (flags & kImageOwnsStorage)
    {
        if (texture)
            texture->Release();
        palette.Release();
        if (surface)
            surface->Release();
    }
    surface = nullptr;
    stagingSurface = nullptr;
    lockedSurface = nullptr;
    texture = nullptr;
    CImage::Reset();
}

// Takes one step along the attached surfaces for each level, so level 0 is the top surface itself
// and level 2 is two steps down. The result carries no reference of its own and must not be
// released by the caller; it is null only when there is no surface.
IDirectDrawSurface4* CDirectDrawSurface::FindLevel(u32 level)
{
    IDirectDrawSurface4* found = surface;
    for (u32 i = 0; i < level && found; ++i)
    {
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        IDirectDrawSurface4* next = nullptr;
        if (FAILED(found->GetAttachedSurface(&caps, &next)) || !next)
            break; // the chain ends here: the smallest level
        next->Release(); // the chain keeps it
        found = next;
    }
    return found;
}

// Maps one level and makes the image fields describe it until Unlock. Only one set of fields is
// kept aside, so a second Lock before Unlock would overwrite the real size with that of the locked
// level.
void CDirectDrawSurface::Lock(u32 level)
{
    if (!surface)
        ReportDirectDrawError("CDirectDrawSurface::Lock", DDERR_NOTINITIALIZED);
    DDSURFACEDESC2 locked{};
    if ((flags & kSurfaceStaged) == 0)
    {
        // Only textures have a chain to walk; for other surfaces the level is ignored.
        IDirectDrawSurface4* target = (flags & kSurfaceTexture) ? FindLevel(level) : surface;
        const HRESULT result = LockWaiting(target, &locked);
        if (FAILED(result))
            ReportDirectDrawError("CDirectDrawSurface::Lock", result);
        lockedSurface = target;
    }
    else
    {
        // The staging surface starts without the texture's present pixels, and Unlock loads all of
        // it over the level. A caller therefore has to write the whole level, not just the part
        // that changes.
        DDSURFACEDESC2 d{};
        d.dwSize = kDDSurfaceDesc2Size;
        d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
        // The size of the level Unlock loads it into: beyond the last
        // level, the last one.
        const u32 shift = std::min(level, levels > 0 ? levels - 1 : 0u);
        d.dwWidth = std::max(1u, width >> std::min(shift, 31u));
        d.dwHeight = std::max(1u, height >> std::min(shift, 31u));
        d.ddpfPixelFormat = ToDDPixelFormat(format);
        // System memory makes the surface lockable, and the texture capability lets Unlock obtain
        // the texture interface that Load needs.
        d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
        Check(DirectDrawObject ? DirectDrawObject->CreateSurface(&d, &stagingSurface, nullptr) : DDERR_NOTINITIALIZED,
              "CDirectDrawSurface::Lock");
        const HRESULT result = LockWaiting(stagingSurface, &locked);
        if (FAILED(result))
        {
            // Released before the report, so a failed Lock leaves no staging surface behind. The
            // image fields have not been changed at this point.
            stagingSurface->Release();
            stagingSurface = nullptr;
            ReportDirectDrawError("CDirectDrawSurface::Lock", result);
        }
        lockedSurface = stagingSurface;
    }
    keptWidth = width;
    keptHeight = height;
    m_KeptPitch = pitch;
    // A linear size is a byte count for the whole image, not a row pitch, so it is stored
    // unconverted, as in Initialize.
    if ((locked.dwFlags & DDSD_PITCH) == 0 && (locked.dwFlags & DDSD_LINEARSIZE) != 0)
        pitch = static_cast<i32>(locked.dwLinearSize);
    else
    {
        // The fields take the size of the level, so software routines stay inside it: level 1 of a
        // 64 x 16 texture is seen as 32 x 8.
        width = locked.dwWidth;
        height = locked.dwHeight;
        pitch = PixelPitch(locked.lPitch, format, locked.dwWidth);
    }
    data = static_cast<u8*>(locked.lpSurface);
    lockedLevel = level;
}

void CDirectDrawSurface::Unlock()
{
    HRESULT result = DD_OK;
    if ((flags & kSurfaceStaged) == 0)
    {
        if (lockedSurface)
            result = lockedSurface->Unlock(nullptr);
        lockedSurface = nullptr;
    }
    else if (stagingSurface)
    {
        result = stagingSurface->Unlock(nullptr);
        // FindLevel stops at the smallest level just as Lock limited its size, so the staging
        // surface and the level it is loaded into match.
        IDirectDrawSurface4* level = FindLevel(lockedLevel);
        void* to = nullptr;
        void* from = nullptr;
        // The load has to follow the unlock, because a texture cannot be loaded from a surface
        // that is still locked.
        if (SUCCEEDED(result) && level)
        {
            level->QueryInterface(IID_IDirect3DTexture2, &to);
            stagingSurface->QueryInterface(IID_IDirect3DTexture2, &from);
            if (to && from)
                result = static_cast<IDirect3DTexture2*>(to)->Load(static_cast<IDirect3DTexture2*>(from));
        }
        if (to)
            static_cast<IUnknown*>(to)->Release();
        if (from)
            static_cast<IUnknown*>(from)->Release();
        stagingSurface->Release();
        stagingSurface = nullptr;
        lockedSurface = nullptr;
    }
    else
        return; // not locked
    // The fields are restored before a failure is reported, so the image describes the top level
    // again even when Unlock raises.
    width = keptWidth;
    height = keptHeight;
    pitch = m_KeptPitch;
    data = nullptr; // the pixels are DirectDraw's again and may move
    if (FAILED(result))
        ReportDirectDrawError("CDirectDrawSurface::Unlock", result);
}

// Tries again while the surface is still being drawn to, up to kMaxBusyTries times. DirectDraw
// holds the surface until the context is returned, so pair each successful call with ReleaseDC.
HDC CDirectDrawSurface::GetDC()
{
    if (!surface)
        ReportDirectDrawError("CDirectDrawSurface::GetDC", DDERR_NOTINITIALIZED);
    HDC dc = nullptr;
    HRESULT result = DDERR_WASSTILLDRAWING;
    for (int tries = 0; tries < kMaxBusyTries && result == DDERR_WASSTILLDRAWING; ++tries)
        result = surface->GetDC(&dc);
    Check(result, "CDirectDrawSurface::GetDC");
    return dc;
}

void CDirectDrawSurface::ReleaseDC(HDC dc)
{
    if (!surface)
        ReportDirectDrawError("CDirectDrawSurface::ReleaseDC", DDERR_NOTINITIALIZED);
    Check(surface->ReleaseDC(dc), "CDirectDrawSurface::ReleaseDC");
}

void CDirectDrawSurface::Restore()
{
    // Restoring brings back the surface memory but not its former contents, so the image has to be
    // drawn again afterwards.
    if (surface && surface->IsLost() != DD_OK)
        surface->Restore();
}

// ---------------------------------------------------------------------------
// Clear and Blit

void Clear(CDirectDrawSurface* surface, const CColor& colour)
{
    if (!surface)
        return;
    // DirectDraw cannot fill a surface whose memory is locked, so the mapped pixels are written
    // directly instead.
    if (surface->IsLocked())
    {
        Fill(surface, &colour);
        return;
    }
    if (!surface->surface)
        return;
    DDBLTFX effects{};
    effects.dwSize = sizeof effects;
    // The fill value is a raw pixel, so the colour is first packed into the surface's own format.
    effects.dwFillColor = PackColor(&surface->format, &colour);
    Check(surface->surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &effects), "Clear");
}

void Clear(CDirectDrawSurface* surface, const CRect* rectangle, const CColor& colour)
{
    if (!surface)
        return;
    if (!rectangle)
    {
        Clear(surface, colour);
        return;
    }
    if (surface->IsLocked())
    {
        FillRect(surface, rectangle, &colour);
        return;
    }
    if (!surface->surface)
        return;
    DDBLTFX effects{};
    effects.dwSize = sizeof effects;
    effects.dwFillColor = PackColor(&surface->format, &colour);
    RECT r = rectangle->ToWin32Rect();
    Check(surface->surface->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &effects), "Clear");
}

void Blit(CDirectDrawSurface* destination, CDirectDrawSurface* source, u32 flags)
{
    if (!destination || !source)
        return;
    // One locked surface is enough to rule DirectDraw out, so it does the copy only when both are
    // unlocked.
    if (!destination->IsLocked() && !source->IsLocked())
    {
        if (!destination->surface || !source->surface)
            return;
        // Null rectangles stand for the whole surfaces, so DirectDraw stretches the source when
        // the sizes differ.
        Check(destination->surface->Blt(nullptr, source->surface, nullptr, flags, nullptr), "Blit");
        return;
    }
    SoftwareBlit(destination, source);
}

void Blit(CDirectDrawSurface* destination, const CRect* destinationRectangle, CDirectDrawSurface* source,
          const CRect* sourceRectangle, u32 flags)
{
    if (!destination || !source)
        return;
    if (!destination->IsLocked() && !source->IsLocked())
    {
        if (!destination->surface || !source->surface)
            return;
        // The right and bottom edges of a Win32 RECT are exclusive: a whole 640 x 480 surface is
        // 0, 0, 640, 480 here, but 0, 0, 639, 479 in Bounds.
        RECT d = destinationRectangle ? destinationRectangle->ToWin32Rect()
                                      : RECT{0, 0, static_cast<LONG>(destination->width),
                                             static_cast<LONG>(destination->height)};
        RECT s = sourceRectangle ? sourceRectangle->ToWin32Rect()
                                 : RECT{0, 0, static_cast<LONG>(source->width), static_cast<LONG>(source->height)};
        Check(destination->surface->Blt(&d, source->surface, &s, flags, nullptr), "Blit");
        return;
    }
    // In software: both images locked (by this call when not already), the
    // two rectangles cut to their images, and the part they share copied
    // from their top-left corners.
    CImageLockScope scope;
    // Locking comes before the clipping, because Lock may replace the width, height and data that
    // the lines below read. The scope holds the locks until the function returns, early return
    // included.
    scope.AddForWriting(destination);
    scope.AddForReading(source);
    // Each rectangle is cut against its own image alone; moving the left or top edge of one does
    // not shift the other.
    const auto d = ClipRect(destinationRectangle ? *destinationRectangle : Bounds(*destination), Bounds(*destination));
    const auto s = ClipRect(sourceRectangle ? *sourceRectangle : Bounds(*source), Bounds(*source));
    if (!d.second || !s.second || !destination->data || !source->data)
        return;
    // A destination of 100 x 50 and a source of 80 x 60 share 80 x 50 pixels. With a left edge of
    // 10, the inclusive right edge below is 10 + 80 - 1 = 89.
    const i32 w = std::min(d.first.GetWidth(), s.first.GetWidth());
    const i32 h = std::min(d.first.GetHeight(), s.first.GetHeight());
    CImageView to(*destination, CRect(d.first.left, d.first.top, d.first.left + w - 1, d.first.top + h - 1));
    CImageView from(*source, CRect(s.first.left, s.first.top, s.first.left + w - 1, s.first.top + h - 1));
    SoftwareBlit(&to, &from);
}

// ---------------------------------------------------------------------------
// Pixel formats

DDPIXELFORMAT ToDDPixelFormat(const CPixelFormat& format)
{
    // DDPIXELFORMAT overlays its bit counts and masks in unions, so where a format has several of
    // these kinds, a later block can overwrite a field set by an earlier one. Depth and stencil
    // use different members and can be combined.
    DDPIXELFORMAT p{};
    p.dwSize = kDDPixelFormatSize;
    if (format.Has(kPixelFormatFourCC))
    {
        p.dwFlags |= DDPF_FOURCC;
        p.dwFourCC = format.fourCC;
    }
    if (format.Has(kPixelFormatRgb))
    {
        p.dwFlags |= DDPF_RGB;
        p.dwRGBBitCount = format.bitsPerPixel;
        p.dwRBitMask = format.redMask;
        p.dwGBitMask = format.greenMask;
        p.dwBBitMask = format.blueMask;
    }
    if (format.Has(kPixelFormatLuminance))
    {
        p.dwFlags |= DDPF_LUMINANCE;
        // CPixelFormat keeps the luminance mask in blueMask, and FromDDPixelFormat stores it in
        // the same place.
        p.dwLuminanceBitCount = format.bitsPerPixel;
        p.dwLuminanceBitMask = format.blueMask;
    }
    if (format.Has(kPixelFormatAlpha))
    {
        p.dwFlags |= DDPF_ALPHAPIXELS;
        p.dwRGBAlphaBitMask = format.alphaMask;
    }
    if (format.Has(kPixelFormatDepth))
    {
        p.dwFlags |= DDPF_ZBUFFER;
        // Depth formats carry their mask in alphaMask and stencil formats theirs in redMask; the
        // bit depths are derived from those masks.
        p.dwZBufferBitDepth = GetMaskBitCount(format.alphaMask);
        p.dwZBitMask = format.alphaMask;
    }
    if (format.Has(kPixelFormatStencil))
    {
        p.dwFlags |= DDPF_STENCILBUFFER;
        p.dwStencilBitDepth = GetMaskBitCount(format.redMask);
        p.dwStencilBitMask = format.redMask;
    }
    if (format.Has(kPixelFormatPaletted))
    {
        // DirectDraw treats palette-indexed formats as a kind of RGB, so both flags are set;
        // widths other than 1, 2, 4 and 8 get no index flag.
        p.dwFlags |= DDPF_RGB;
        p.dwRGBBitCount = format.bitsPerPixel;
        switch (format.bitsPerPixel)
        {
        case 1:
            p.dwFlags |= DDPF_PALETTEINDEXED1;
            break;
        case 2:
            p.dwFlags |= DDPF_PALETTEINDEXED2;
            break;
        case 4:
            p.dwFlags |= DDPF_PALETTEINDEXED4;
            break;
        case 8:
            p.dwFlags |= DDPF_PALETTEINDEXED8;
            break;
        default:
            break;
        }
    }
    return p;
}

CPixelFormat FromDDPixelFormat(const DDPIXELFORMAT& p)
{
    // This member shares its storage with the luminance and z-buffer bit counts, so one read
    // serves those formats as well.
    const u32 bits = p.dwRGBBitCount;
    u32 flags = 0, fourCC = 0, red = 0, green = 0, blue = 0, alpha = 0;
    if (p.dwFlags & DDPF_FOURCC)
    {
        flags |= kPixelFormatFourCC;
        fourCC = p.dwFourCC;
    }
    // Tested before DDPF_RGB, which indexed formats carry too. The colours are in the palette, so
    // the masks are returned as zero.
    if (p.dwFlags &
        (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXEDTO8))
        return CPixelFormat(bits, flags | kPixelFormatPaletted, fourCC, 0, 0, 0, 0);
    if (p.dwFlags & DDPF_RGB)
    {
        flags |= kPixelFormatRgb;
        red = p.dwRBitMask;
        green = p.dwGBitMask;
        blue = p.dwBBitMask;
    }
    if (p.dwFlags & DDPF_LUMINANCE)
    {
        flags |= kPixelFormatLuminance;
        blue = p.dwLuminanceBitMask;
    }
    if (p.dwFlags & DDPF_BUMPDUDV)
        flags |= kPixelFormatBump;
    if (p.dwFlags & DDPF_BUMPLUMINANCE)
        flags |= kPixelFormatBump | kPixelFormatLuminance;
    if (p.dwFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA))
    {
        flags |= kPixelFormatAlpha;
        alpha = p.dwRGBAlphaBitMask;
    }
    if (p.dwFlags & DDPF_STENCILBUFFER)
    {
        flags |= kPixelFormatStencil;
        red = p.dwStencilBitMask;
    }
    if (p.dwFlags & DDPF_ZBUFFER)
    {
        flags |= kPixelFormatDepth;
        alpha = p.dwZBitMask;
    }
    if (p.dwFlags & DDPF_ZPIXELS)
    {
        flags |= kPixelFormatDepth;
        // Builds a mask of the low bits: 16 bits give (1 << 16) - 1 = 0xFFFF. A shift by 32 would
        // be undefined, so 32 bits and more take the full mask.
        alpha = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
    }
    return CPixelFormat(bits, flags, fourCC, red, green, blue, alpha);
}

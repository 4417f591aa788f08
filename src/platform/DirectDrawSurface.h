#pragma once
// Images over DirectDraw surfaces and palettes. While a surface is locked its
// memory is described by the CImage fields, so that the software routines
// work on it; while it is not, Clear and Blit let DirectDraw do the work.
// Also the translation between CPixelFormat and DDPIXELFORMAT.
#include "graphics/Image.h"
#include "graphics/Rect.h"
#include "host/Direct3D.h"

#include <vector>

// Creation flags of CDirectDrawSurface::Initialize.
inline constexpr u32 kSurfaceTexture = 0x1;       // a Direct3D texture, with its texture interface
inline constexpr u32 kSurfaceSystemMemory = 0x2;  // no placement by device capabilities
inline constexpr u32 kSurfaceVideoMemory = 0x4;   // local video memory
inline constexpr u32 kSurfaceAgpMemory = 0x8;     // non-local video memory
inline constexpr u32 kSurfaceManaged = 0x10;      // texture managed by Direct3D
inline constexpr u32 kSurfaceStatic = 0x20;       // texture: static hint
inline constexpr u32 kSurfaceDynamic = 0x40;      // texture: dynamic hint
inline constexpr u32 kSurfaceZBuffer = 0x80;      // z-buffer; for a texture the opaque hint
inline constexpr u32 kSurfaceStageMask = 0x700;   // texture stage, bits 8 to 10
inline constexpr u32 kSurfaceStageShift = 8;
inline constexpr u32 kSurfaceMipChain = 0x100000; // with kSurfaceTexture: a full mip chain
// CImage flag: a texture that cannot be locked directly (its Lock answers
// E_NOTIMPL) and is locked through a system-memory staging copy.
inline constexpr u32 kSurfaceStaged = 0x1000000;

// The colour table of a paletted surface: an image of entries x 1 pixels in
// "x8b8g8r8" (a DirectDraw palette entry, red in the low byte), always in
// memory. Unlock sends the whole table to DirectDraw.
class CDirectDrawPalette : public CImage
{
public:
    CDirectDrawPalette() = default;
    ~CDirectDrawPalette() override;

    // Releases what it held, sets up a table of `entries` entries and creates
    // the DirectDraw palette (2, 4, 16 or 256 entries; any other count gets
    // the table only, and no DirectDraw palette).
    void Initialize(u32 entries);
    void Release();
    void Lock(u32 level) override;
    void Unlock() override;

    IDirectDrawPalette* palette = nullptr;

private:
    std::vector<u8> m_Table;
};

class CDirectDrawSurface : public CImage
{
public:
    CDirectDrawSurface() = default;
    // Wraps an existing surface without owning it.
    explicit CDirectDrawSurface(IDirectDrawSurface4* existing);
    CDirectDrawSurface(u32 width_, u32 height_, const CPixelFormat* format_, u32 creationFlags);
    ~CDirectDrawSurface() override;

    // Releases what the object held and creates a surface (creation flags
    // above). Does nothing without a DirectDraw object.
    void Initialize(u32 width_, u32 height_, const CPixelFormat* format_, u32 creationFlags);
    // Releases what the object held and describes `existing`, not owned.
    void Initialize(IDirectDrawSurface4* existing);
    // Gives everything up; the object is empty afterwards.
    void Release();

    // The caller sets the lock bits before Lock and clears them before
    // Unlock. A level beyond the last mip level locks the smallest one.
    void Lock(u32 level) override;
    void Unlock() override;

    HDC GetDC();
    void ReleaseDC(HDC dc);
    // Restores the surface when DirectDraw reports it lost.
    void Restore();

    IDirectDrawSurface4* surface = nullptr;        // the top level of a mip chain
    IDirectDrawSurface4* stagingSurface = nullptr; // only while a staged texture is locked
    IDirectDrawSurface4* lockedSurface = nullptr;  // the level locked; null when not locked
    u32 keptWidth = 0;
    u32 keptHeight = 0;
    u32 lockedLevel = 0;
    CDirectDrawPalette palette;
    IDirect3DTexture2* texture = nullptr;

private:
    // The surface of mip level `level` (not counted), the last one when the
    // chain is shorter.
    IDirectDrawSurface4* FindLevel(u32 level);

    i32 m_KeptPitch = 0;
};

// Fills the whole surface, or a rectangle of it (inclusive edges): in
// software when the surface is locked, else by a DirectDraw colour fill.
void Clear(CDirectDrawSurface* surface, const CColor& colour);
void Clear(CDirectDrawSurface* surface, const CRect* rectangle, const CColor& colour);
// Copies the whole source onto the whole destination (DirectDraw blit
// flags), or a rectangle onto a rectangle, stretching when the sizes differ.
// When either surface is locked the copy is done in software: the whole-image
// form converts the source into the destination; the rectangle form copies
// the part both rectangles share from their top-left corners (no stretching)
// and the flags are not used.
void Blit(CDirectDrawSurface* destination, CDirectDrawSurface* source, u32 flags);
void Blit(CDirectDrawSurface* destination, const CRect* destinationRectangle, CDirectDrawSurface* source,
          const CRect* sourceRectangle, u32 flags);

DDPIXELFORMAT ToDDPixelFormat(const CPixelFormat& format);
CPixelFormat FromDDPixelFormat(const DDPIXELFORMAT& format);

#pragma once
// The panorama rasterizer context of the software path: it binds the images
// of a draw (screen target, face texture, optional depth images), keeps the
// clip rectangle, knows the processor class, and chooses per face one of the
// named warp renderers (a polygon set-up, a triangle scan and a span routine,
// see WarpRenderers.h). It calls no routine itself: it publishes images, clip
// values and routines into RasterState, and the face drawing fills
// RasterVertex and calls the published set-up.
#include "graphics/Image.h"
#include "graphics/Rect.h"
#include "host/Types.h"
#include "panorama/DirtyRegion.h"

// Feature flag bits: what is bound. The choice looks at kWarpChoiceMask only.
enum : u32
{
    kWarpFlagDepthTarget = 0x2 | 0x4,
    kWarpFlagTexture = 0x8,
    kWarpFlagZBuffer16 = 0x10,
    kWarpFlagTarget = 0x20,
    kWarpFlagZBufferWide = 0x2000,
    kWarpFlagWideTexels = 0x4000,
    kWarpChoiceMask = 0xE03E,
};

// Mode word: low byte the processor class, bits 8-15 the target depth.
enum : u32
{
    kWarpClassNoFpu = 1,
    kWarpClassX87 = 2, // "P5"
    kWarpClassMmx = 4,
    kWarpClassCmov = 8,       // "PII"
    kWarpClass3DNow = 16,     // "K63D"
    kWarpClass3DNowCmov = 64, // "K7"
    kWarpClassSse2 = 128,     // "PIV"

    kWarpDepth8 = 0x100,
    kWarpDepth15 = 0x200, // any 16-bit format other than r5g6b5
    kWarpDepth16 = 0x400, // r5g6b5
    kWarpDepth24 = 0x800,
    kWarpDepth32 = 0x1000,
    kWarpDepthBits = 0xFF00,
};

// Bits of the request word of SelectRenderer.
enum : u32
{
    kWarpRequestBilinear = 0x20000,
    kWarpRequestDepthAlt = 0x20000000,
    kWarpRequestFace = 0x8020000A, // what the face drawing asks: never bilinear
};

class CWarpRasterizer
{
public:
    // Clip rectangle zero, nothing bound, flags and mode 0; RasterState's
    // current flags and mode become -1 so that the next choice is made
    // afresh; the class comes from the processor feature word.
    CWarpRasterizer();
    CWarpRasterizer(const CWarpRasterizer&) = delete;
    CWarpRasterizer& operator=(const CWarpRasterizer&) = delete;

    // The processor class of a feature word (bit 0 FPU, 15 CMOV, 23 MMX,
    // 26 SSE2, 31 3DNow!).
    static u32 CpuClassOf(u32 featureWord);
    // Replaces the class byte of the mode word; any feature word, so a test
    // can force every class, 3DNow! included.
    void SetCpuClass(u32 featureWord);

    // Copies the rectangle (inclusive edges), leaves region mode and
    // publishes the clip values.
    void SetClipRect(const CRect& rect);
    CRect* GetClipRect() { return &m_ClipRect; }
    // Copies the region with its row masks and enters region mode: the
    // clip values come from the region's bounds, and the depth renderers
    // draw only the runs of marked blocks of each row.
    void SetClipRegion(const CDirtyRegion& region);

    void SetTarget(CImage* image);
    CImage* GetTarget() const;
    void SetDepthTarget(CImage* image);
    CImage* GetDepthTarget() const { return m_DepthTarget; }
    void SetTexture(CImage* image);
    CImage* GetTexture() const { return m_Texture; }
    void SetZBuffer(CImage* image);
    CImage* GetZBuffer() const { return m_ZBuffer; }

    // The images are locked by the caller: publishes the target's row bytes
    // and data, and the depth target's when one is bound.
    void BeginDraw();
    void EndDraw() { m_InDraw = 0; }

    // Publishes the set-up, scan and span routines and the renderer name for
    // what is bound, the class and the request (bilinear 0x20000, alternate
    // 32-bit depth span 0x20000000); a combination without renderers
    // publishes a null set-up, so nothing is drawn.
    void SelectRenderer(u32 request);

    u32 GetFeatureFlags() const { return m_FeatureFlags; }
    u32 GetMode() const { return m_Mode; }
    i32 GetTexelShift() const { return m_TexelShift; }
    bool InRegionMode() const { return m_RegionMode != 0; }

    u8 m_InDraw = 0;
    CImage* m_DepthTarget = nullptr;
    CImage* m_Texture = nullptr;
    CImage* m_ZBuffer = nullptr;
    CRect m_ClipRect;
    CDirtyRegion m_ClipRegion;
    u8 m_RegionMode = 0;
    // The face's combined clip codes, (codes & 0x30) | 15, written by the
    // face drawing before a face.
    u32 m_ClipCodes = 0;
    u32 m_FeatureFlags = 0;
    u32 m_Mode = 0;
    i32 m_TexelShift = 0;

private:
    void PublishClip(const CRect& rect);
};

/*
 * Chooses and publishes the routines, clip values and image layouts that the software panorama
 * drawing reads from the one global RasterState. A table maps the processor class and the kind of
 * draw to a set-up, a scan and a span routine, and the context's methods gather what that lookup
 * needs. The processor class must be settled before an image is bound, because the coordinate
 * scales depend on it. Images and clip come next, BeginDraw follows once the targets are locked,
 * and SelectRenderer must see the final bindings and clip mode. Since RasterState is shared, a
 * second context overwrites what the first one published.
 */
#include "panorama/WarpRasterizer.h"

#include "panorama/WarpRenderers.h"
#include "platform/Processor.h"
#include "raster/RasterState.h"

namespace
{
// ceil(log2(n)), 0 for n <= 1.
i32 CeilLog2(u32 n)
{
    // Counts up until 2^bits reaches n, so 768 and 1024 both give 10. The 64-bit shift keeps the
    // test valid for n above 2^31, where the result is 32.
    i32 bits = 0;
    while (bits < 32 && (u64(1) << bits) < n)
        ++bits;
    return bits;
}

struct WarpRenderer
{
    RasterRoutine setup;
    RasterRoutine scan;
    RasterRoutine regionScan; // the scan in region mode (depth renderers only)
    RasterRoutine span;
    const char* name;
};

constexpr WarpRenderer C(RasterRoutine span, const char* name)
{
    // This family has a single scan for both slots, so region mode does not change which scan is
    // published.
    return {WarpPolygonSetupC, WarpTriangleScanC, WarpTriangleScanC, span, name};
}
constexpr WarpRenderer X87(RasterRoutine span, const char* name)
{
    return {WarpSetupX87, WarpScanX87, WarpScanX87Region, span, name};
}
constexpr WarpRenderer Cmov(RasterRoutine span, const char* name)
{
    return {WarpSetupCmov, WarpScanCmov, WarpScanCmovRegion, span, name};
}
constexpr WarpRenderer Amd(RasterRoutine span, const char* name)
{
    return {WarpSetup3DNow, WarpScan3DNow, WarpScan3DNowRegion, span, name};
}

// What the choice looks up: the texel width of the face and the target's
// depth, or the depth target's.
enum Column
{
    // The enumerator is the index into a row of renderers, so the initialisers of kC and kRows
    // must keep exactly this order.
    kTexture16,
    kTexture16Bilinear,
    kTexture32To24,
    kTexture32To32,
    kTexture32To24Bilinear,
    kTexture32To32Bilinear,
    kDepth16,
    kDepth32,
    kDepth32Alt,
    kColumns
};

struct ClassRow
{
    u32 cpuClass;
    WarpRenderer renderers[kColumns];
};

// The C row: processor class 1, any class byte outside the known ones, and
// the 32-bit faces of classes 2 and 4.
constexpr WarpRenderer kC[kColumns] = {
    C(WarpSpanC16, "warpC"),       C(WarpSpanC16Bilinear, "warpC"),     C(WarpSpanC24, "warp24C"),
    C(WarpSpanC32, "warp32C"),     C(WarpSpanC24Bilinear, "warp24BFC"), C(WarpSpanC32Bilinear, "warp32BFC"),
    C(WarpSpanCDepth16, "warpZC"), C(WarpSpanCDepth32, "warpZC"),       C(WarpSpanCDepth32, "warpZC"),
};

// Each row lists its renderers in Column order. A family may borrow from another: the x87 row also
// takes the C depth renderers, and the 3DNow!-with-CMOV row uses the CMOV set-up and scan for its
// bilinear faces.
constexpr ClassRow kRows[] = {
    {kWarpClassX87,
     {X87(warpP5, "warpP5"), X87(warpP5, "warpP5"), kC[2], kC[3], kC[4], kC[5], kC[6], kC[7], kC[8]}},
    {kWarpClassMmx,
     {X87(warpMMX, "warpMMX"), X87(warpMMX, "warpMMX"), kC[2], kC[3], kC[4], kC[5],
      X87(WarpSpanMmxDepth16, "warpZMMX"), X87(WarpSpanMmxDepth32, "warpZMMX"),
      X87(WarpSpanMmxDepth32, "warpZMMX")}},
    {kWarpClassCmov,
     {Cmov(warpMMX, "warp16PII"), Cmov(WarpSpanMmx16Bilinear, "warp16BFPII"),
      Cmov(WarpSpanMmx24, "warp24PII"), Cmov(WarpSpanMmx32, "warp32PII"),
      Cmov(WarpSpanMmx24Bilinear, "warp24BFPII"), Cmov(WarpSpanMmx32Bilinear, "warp32BFPII"),
      Cmov(WarpSpanMmxDepth16, "warpZPII"), Cmov(WarpSpanMmxDepth32, "warpZPII"),
      Cmov(WarpSpanMmxDepth32Alt, "warpZPII")}},
    {kWarpClass3DNow,
     {Amd(WarpSpan3DNow16, "warpK63D"), Amd(WarpSpan3DNow16, "warpK63D"), Amd(WarpSpan3DNow24, "warp24K63D"),
      Amd(WarpSpan3DNow32, "warp32K63D"), Amd(WarpSpan3DNow24, "warp24K63D"),
      Amd(WarpSpan3DNow32, "warp32K63D"), Amd(WarpSpan3DNowDepth16, "warpZK63D"),
      Amd(WarpSpan3DNowDepth32, "warpZK63D"), Amd(WarpSpan3DNowDepth32, "warpZK63D")}},
    {kWarpClass3DNowCmov,
     {Amd(WarpSpan3DNow16, "warpK63D"), Cmov(WarpSpanMmx16Bilinear, "warpBFPII(OnK7)"),
      Amd(WarpSpan3DNow24, "warp24K63D"), Amd(WarpSpan3DNow32, "warp32K63D"),
      Cmov(WarpSpanMmx24Bilinear, "warp24BFPII"), Cmov(WarpSpanMmx32Bilinear, "warp32BFPII"),
      Amd(WarpSpan3DNowDepth16, "warpZK63D"), Amd(WarpSpan3DNowDepth32, "warpZK63D"),
      Amd(WarpSpan3DNowDepth32, "warpZK63D")}},
    {kWarpClassSse2,
     {Cmov(warpMMX, "warpPII"), Cmov(WarpSpanMmx16Bilinear, "warpBFPII"), Cmov(WarpSpanMmx24, "warp24PII"),
      Cmov(WarpSpanMmx32, "warp32PII"), Cmov(WarpSpanMmx24Bilinear, "warp24BFPII"),
      Cmov(WarpSpanMmx32Bilinear, "warp32BFPII"), Cmov(WarpSpanSse2Depth16, "warpZPIV"),
      Cmov(WarpSpanMmxDepth32, "warpZPII"), Cmov(WarpSpanMmxDepth32Alt, "warpZPII")}},
};

const WarpRenderer* RowOf(u32 cpuClass)
{
    for (const ClassRow& row : kRows)
        if (row.cpuClass == cpuClass)
            return row.renderers;
    return kC;
}

u32 BitsOf(const CImage* image)
{
    // Zero for an unbound image fails every depth test in SelectRenderer, so no null check is
    // needed there.
    return image ? image->format.bitsPerPixel : 0;
}

bool UsesByteFractions(u32 cpuClass)
{
    // These two classes get texture coordinates with 8 fraction bits; the others get the wider
    // fixed-point formats set in SetTexture and SetZBuffer.
    return cpuClass == kWarpClassNoFpu || cpuClass == kWarpClassX87;
}
} // namespace

u32 CWarpRasterizer::CpuClassOf(u32 featureWord)
{
    // The order of the tests decides: 3DNow! wins over everything else, and SSE2 counts only
    // together with MMX and CMOV. A word with MMX and SSE2 but no CMOV gives kWarpClassMmx.
    if (featureWord & kFeature3DNow)
        return featureWord & kFeatureCmov ? kWarpClass3DNowCmov : kWarpClass3DNow;
    if (!(featureWord & kFeatureMmx))
        return featureWord & kFeatureFpu ? kWarpClassX87 : kWarpClassNoFpu;
    if (!(featureWord & kFeatureCmov))
        return kWarpClassMmx;
    return featureWord & kFeatureSse2 ? kWarpClassSse2 : kWarpClassCmov;
}

CWarpRasterizer::CWarpRasterizer()
{
    RasterState.currentFlags = 0xFFFFFFFFu;
    RasterState.currentMode = 0xFFFFFFFFu;
    SetCpuClass(ProcessorFeatures);
}

void CWarpRasterizer::SetCpuClass(u32 featureWord)
{
    // Only the low byte changes, so the target depth bits survive. Scales already published for a
    // texture or z-buffer stay those of the old class until the image is bound again.
    m_Mode = (m_Mode & ~0xFFu) | CpuClassOf(featureWord);
}

void CWarpRasterizer::PublishClip(const CRect& rect)
{
    RasterStateRecord& s = RasterState;
    // The far edges are published as exclusive bounds: a rectangle 0..1023 by 0..767 gives
    // clipRight1 = 1024 and clipBottom1 = 768. The float copies must be kept in step with the
    // integers, as some scans clip against them.
    s.clipTop = rect.top;
    // Bounds of an empty region are the extreme values: wrap, never overflow.
    s.clipBottom1 = i32(u32(rect.bottom) + 1);
    s.clipLeft = rect.left;
    s.clipLeftF = float(rect.left);
    s.minusClipLeftF = -float(rect.left);
    s.clipRight1 = i32(u32(rect.right) + 1);
    s.clipRight1F[0] = s.clipRight1F[1] = float(s.clipRight1);
    s.clipBottom1F = float(s.clipBottom1);
    // The same value marks an edge without rows in EdgeSetup, so both sides must agree on it.
    s.largestFloat = kWarpEmptyEdge;
}

void CWarpRasterizer::SetClipRect(const CRect& rect)
{
    m_ClipRect = rect;
    m_RegionMode = 0;
    PublishClip(rect);
}

void CWarpRasterizer::SetClipRegion(const CDirtyRegion& region)
{
    RasterStateRecord& s = RasterState;
    // The copy comes first because the mask pointer published below points into it. That pointer
    // holds only until the next SetClipRegion or the end of this context.
    m_ClipRegion = region;
    m_RegionMode = 1;
    PublishClip(CRect(region.m_Left, region.m_Top, region.m_Right, region.m_Bottom));
    const u32 block = m_ClipRegion.m_BlockWidth;
    u32 shift = 0;
    // Finds floor(log2(block)): a block of 16 gives shift 4 and, below, a mask that clears the low
    // four bits. Shift and mask describe the same blocks only when the width is a power of two.
    while (shift < 31 && (1u << (shift + 1)) <= block)
        ++shift;
    s.regionMasks = m_ClipRegion.m_RowMasks.empty() ? nullptr : m_ClipRegion.m_RowMasks.data();
    s.regionHalfWidth = m_ClipRegion.m_Columns * block / 2;
    s.regionBlockShift = shift;
    s.regionBlockMask = ~(block - 1);
}

CImage* CWarpRasterizer::GetTarget() const
{
    return RasterState.target;
}

void CWarpRasterizer::SetTarget(CImage* image)
{
    RasterStateRecord& s = RasterState;
    // The target lives in RasterState alone, so GetTarget returns the last one set by any context.
    // Its pixel pointer is not read until BeginDraw.
    s.target = image;
    if (!image)
    {
        m_FeatureFlags &= ~kWarpFlagTarget;
        return;
    }
    m_FeatureFlags |= kWarpFlagTarget;
    // Clears the old depth first, so that at most one depth bit is set; the class byte is
    // untouched.
    const auto setDepth = [this](u32 bits) { m_Mode = (m_Mode & ~kWarpDepthBits) | bits; };
    const CPixelFormat& f = image->format;
    switch (f.bitsPerPixel)
    {
    case 8:
        setDepth(kWarpDepth8);
        break;
    case 16:
        setDepth(f == CPixelFormat(kPixelFormatR5G6B5) ? kWarpDepth16 : kWarpDepth15);
        // Each mask is repeated in both halves of a 32-bit word, to cover two pixels. For r5g6b5
        // the blue mask becomes 0x001F001F, the green 0x07E007E0, and red starts at bit 6 + 5 =
        // 11.
        s.blueMask = (f.blueMask & 0xFFFF) * 0x10001u;
        s.greenMask = (f.greenMask & 0xFFFF) * 0x10001u;
        s.redShift = GetMaskBitCount(f.greenMask) + GetMaskBitCount(f.blueMask);
        s.zeroWord = 0;
        break;
    case 24:
        setDepth(kWarpDepth24);
        s.blueMask = s.greenMask = 0x00FF00FFu;
        break;
    case 32:
        setDepth(kWarpDepth32);
        s.blueMask = s.greenMask = 0x00FF00FFu;
        break;
    default:
        break;
    }
}

void CWarpRasterizer::SetDepthTarget(CImage* image)
{
    m_DepthTarget = image;
    if (image)
        m_FeatureFlags |= kWarpFlagDepthTarget;
    else
        m_FeatureFlags &= ~kWarpFlagDepthTarget;
}

void CWarpRasterizer::SetTexture(CImage* image)
{
    RasterStateRecord& s = RasterState;
    m_Texture = image;
    if (!image)
    {
        m_FeatureFlags &= ~kWarpFlagTexture;
        return;
    }
    m_FeatureFlags |= kWarpFlagTexture;
    if ((image->format.bitsPerPixel & ~7u) > 16)
        m_FeatureFlags |= kWarpFlagWideTexels;
    // Unlike the target's, the data pointer is taken at binding, so the face must have its pixels
    // by now and must be bound again if they move.
    s.texturePitch = image->pitch;
    s.textureData = image->data;
    // Pitch counts pixels, so this is a texel offset: 768 rows with a pitch of 1024 give 767 *
    // 1024 = 785408.
    s.textureLastRow[0] = (i32(image->height) - 1) * image->pitch;
    s.textureLastColumn = i32(image->width) - 1;
    // The pitch sits in the high half and 1 in the low half, so a pitch above 65535 would lose its
    // upper bits.
    s.texelAddress[0] = s.texelAddress[1] = (u32(image->pitch) << 16) | 1;
    const i32 log2Width = CeilLog2(image->width);
    if (UsesByteFractions(m_Mode & 0xFF))
    {
        // Prepare multiplies u and v by these scales. On a 768-texel face u = 0.5 becomes 384 *
        // 256 = 98304, which is texel 384 with 8 fraction bits.
        s.uScale = float(image->width) * 256.0f;
        s.vScale = float(image->height) * 256.0f;
        s.texelFractionBits = 8;
        m_TexelShift = 8;
        return;
    }
    m_TexelShift = 31 - log2Width;
    s.uScale = float(image->width) * 2097152.0f;
    s.vScale = float(image->height) * 2097152.0f;
    // 2^21 per texel: a 1024-texel face spans 2^31.
    s.texelFractionBits = 21;
    s.laneShift[0] = 6;
    s.laneShift[1] = 0;
    s.textureLastRow[1] = s.textureLastRow[0];
}

void CWarpRasterizer::SetZBuffer(CImage* image)
{
    // The scales and m_TexelShift are shared with SetTexture, so whichever image is bound last
    // determines them.
    RasterStateRecord& s = RasterState;
    m_ZBuffer = image;
    // The two width flags exclude each other, so both go before one is set.
    m_FeatureFlags &= ~(kWarpFlagZBuffer16 | kWarpFlagZBufferWide);
    if (!image)
        return;
    m_FeatureFlags |= image->format.bitsPerPixel == 16 ? kWarpFlagZBuffer16 : kWarpFlagZBufferWide;
    s.zbufferPitch = image->pitch;
    s.zbufferData = image->data;
    if (UsesByteFractions(m_Mode & 0xFF))
    {
        s.uScale = float(image->width) * 256.0f;
        s.vScale = float(image->height) * 256.0f;
        s.zbufferFractionBits = 8;
        m_TexelShift = 8;
        return;
    }
    const i32 log2Width = CeilLog2(image->width);
    const i32 log2Height = CeilLog2(image->height);
    m_TexelShift = 31 - log2Width;
    // The fraction grows as the image shrinks, so that a power-of-two side always spans 2^31: 512
    // * 2^22 as well as 1024 * 2^21. Width and height are scaled separately.
    s.uScale = float(image->width) * float(u64(1) << (31 - log2Width));
    s.vScale = float(image->height) * float(u64(1) << (31 - log2Height));
    s.zbufferFractionBits = 31 - log2Width;
    s.zbufferLaneShift = u32(16 - log2Width);
}

void CWarpRasterizer::BeginDraw()
{
    RasterStateRecord& s = RasterState;
    m_InDraw = 1;
    if (CImage* target = s.target)
    {
        // Converts the pitch from pixels to bytes: 1024 pixels of 16 bits give 2048. The scan
        // multiplies this by the first row, so it must be set before any triangle is drawn.
        s.targetRowBytes = i32(target->format.BytesPerPixel()) * target->pitch;
        s.targetData = target->data;
    }
    if (m_DepthTarget)
    {
        s.depthRowBytes = i32(m_DepthTarget->format.BytesPerPixel()) * m_DepthTarget->pitch;
        s.depthData = m_DepthTarget->data;
    }
}

void CWarpRasterizer::SelectRenderer(u32 request)
{
    RasterStateRecord& s = RasterState;
    // The combinations below are compared for equality, so an extra binding rules a renderer out.
    // A face draw needs the depth target and z-buffer unbound, which is why OnPaint clears the
    // depth target; a depth draw needs the screen target and texture unbound.
    const u32 f = m_FeatureFlags & kWarpChoiceMask;
    const bool bilinear = (request & kWarpRequestBilinear) != 0;
    const u32 targetBits = BitsOf(s.target);
    Column column;
    bool depth = false;
    // The spans write 16-bit pixels for 16-bit faces and three or four bytes
    // for 32-bit faces; a target of narrower pixels would be written past its
    // rows, so it gets no renderer.
    if (f == (kWarpFlagTarget | kWarpFlagTexture) && targetBits == 16)
        column = bilinear ? kTexture16Bilinear : kTexture16;
    else if (f == (kWarpFlagTarget | kWarpFlagTexture | kWarpFlagWideTexels) && targetBits >= 24)
    {
        const bool to32 = targetBits == 32;
        column = bilinear ? (to32 ? kTexture32To32Bilinear : kTexture32To24Bilinear)
                          : (to32 ? kTexture32To32 : kTexture32To24);
    }
    else if (f == (kWarpFlagDepthTarget | kWarpFlagZBufferWide) && BitsOf(m_DepthTarget) >= 16)
    {
        depth = true;
        column = BitsOf(m_DepthTarget) != 32             ? kDepth16
                 : (request & kWarpRequestDepthAlt) != 0 ? kDepth32Alt
                                                         : kDepth32;
    }
    else
    {
        // Only the set-up is cleared. Scan, span and name keep the previous choice, so the set-up
        // alone tells whether there is a renderer.
        s.setup = nullptr;
        return;
    }
    const WarpRenderer& r = RowOf(m_Mode & 0xFF)[column];
    s.setup = r.setup;
    // Faces ignore the marked blocks and are limited only by the region's bounds. The mode is read
    // here, so a later change of clip kind needs a new choice.
    s.scan = depth && m_RegionMode ? r.regionScan : r.scan;
    s.span = r.span;
    s.rendererName = r.name;
    // ScanTriangle reads these flags to decide whether to advance the depth line with each row, so
    // they must match the bindings of this draw.
    s.currentFlags = m_FeatureFlags;
    s.currentMode = m_Mode;
}

#include "raster/Rasterizer.h"

#include "host/FloatConvert.h"
#include "platform/Processor.h"
#include "platform/Trace.h"
#include "raster/MipmapImage.h"
#include "raster/ShadeTable.h"
#include "raster/TriangleSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
const CRoutineRecord* const kTableEnd = RoutineTable + kRoutineCount;

// The bits of wanted features that need a bound image.
constexpr u32 kBoundFeatures = 0xE03E;
// The z format bits (0x40 to 0x1000) with depth and z-buffer.
constexpr u32 kZFormatQuery = 0x1FC6;

// ceil(log2(n)): the bit length minus one, plus one when n is not a power of
// two; 0 for n <= 1.
u32 CeilLog2(u32 n)
{
    if (n <= 1)
        return 0;
    u32 bits = 0;
    while ((u64(1) << bits) < n)
        ++bits;
    return bits;
}

u32 FloorLog2(u32 n)
{
    u32 bits = 0;
    while (n > 1)
    {
        n >>= 1;
        ++bits;
    }
    return bits;
}

bool IsPowerOfTwo(u32 n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

u32 Pack(const CImage* image, u32 colour)
{
    const CColor c(colour);
    return PackColor(&image->format, &c);
}

// The bytes of the texels that a row's spans read (0: no texture).
u32 RowTexelBytes(u32 features)
{
    switch (features & 0xC008)
    {
    case 0x4008:
        return 4;
    case 0x8008:
        return 1;
    case 0x0008:
        return 2;
    default:
        return 0;
    }
}

// The bytes per depth pixel that a row's spans read and write.
u32 DepthBytesOf(u32 features)
{
    if (features & RF_ZB15)
        return 2;
    if (features & RF_ZI32)
        return 4;
    return 0;
}
} // namespace

CRasterizer::CRasterizer()
{
    Init();
}

void CRasterizer::Init()
{
    RasterStateRecord& s = RasterState;
    m_Allowed = 0;
    m_Mode = 0;
    m_ZFormatFlags = 0;
    s.currentMode = 0xFFFFFFFFu;
    s.currentFlags = 0xFFFFFFFFu;
    std::fill(std::begin(s.classStart), std::end(s.classStart), kTableEnd);
    for (const CRoutineRecord& r : RoutineTable)
    {
        const u32 c = r.mask & 0xFF;
        if (s.classStart[c] == kTableEnd)
            s.classStart[c] = &r;
    }
    s.classStart[0] = kTableEnd;
    SetCpuClass(ProcessorFeatures);
    SelectRoutineForMode(RF_WIREFRAME, DEPTH_15 | CPU_C);
}

void CRasterizer::SetCpuClass(u32 featureWord)
{
    m_ZFormatFlags = RF_ZI32 | RF_ZBUFFER | RF_DEPTH;
    u32 c = CPU_C;
    if (featureWord & kFeature3DNow)
        c = CPU_K63D;
    else if (featureWord & kFeatureMmx)
        c = featureWord & kFeatureSse ? CPU_PIII : featureWord & kFeatureCmov ? CPU_PII : CPU_MMX;
    else if (featureWord & kFeatureFpu)
        c = CPU_P5;
    m_Mode = (m_Mode & ~0xFFu) | c;
}

void CRasterizer::PublishClip()
{
    RasterStateRecord& s = RasterState;
    i32 top = m_ClipRect.top, bottom = m_ClipRect.bottom;
    i32 left = m_ClipRect.left, right = m_ClipRect.right;
    // While drawing, the rows and columns the spans reach stay inside the
    // target and the depth image whatever rectangle the caller gives.
    if (m_Active)
    {
        const auto cut = [&](const CImage* image)
        {
            if (!image)
                return;
            top = std::max(top, 0);
            left = std::max(left, 0);
            bottom = std::min<i64>(bottom, i64(image->height) - 1);
            right = std::min<i64>(right, i64(image->width) - 1);
        };
        cut(s.target);
        cut(m_DepthImage);
    }
    s.clipTop = top;
    s.clipBottom1 = i32(u32(bottom) + 1); // i32 max wraps, never overflows
    s.clipRight1 = i32(u32(right) + 1);
    s.clipLeft = left;
    s.clipLeftF = float(left);
    s.clipRight1F[0] = s.clipRight1F[1] = float(right) + 1.0f;
    s.clipBottom1F = float(bottom) + 1.0f;
    s.minusClipLeftF = -float(left);
    s.largestFloat = kRasterEmptyEdge;
}

void CRasterizer::SetClipRect(const CRect& rect)
{
    m_ClipRect = rect;
    PublishClip();
}

void CRasterizer::SetTarget(CImage* image)
{
    RasterStateRecord& s = RasterState;
    s.target = image;
    const auto setDepth = [this](u32 bits) { m_Mode = (m_Mode & ~0xFF00u) | bits; };
    if (!image)
    {
        setDepth(0);
        return;
    }
    s.flatColor = Pack(image, m_FlatColor);
    s.colorKey = Pack(image, m_BlendColor);
    const auto wide = [&s]
    {
        s.spreadMask64[0] = s.spreadMask64[1] = 0x00FF00FFu;
        s.packMask64[0] = s.packMask64[1] = 0xF80000E0u;
    };
    const auto narrow = [&s](u32 red, u32 green, u32 redSat, u32 greenSat, u32 spread, u32 pack)
    {
        s.redMask = red;
        s.greenMaskLow = green;
        s.redSat = redSat;
        s.greenSat = greenSat;
        s.spreadMask64[0] = s.spreadMask64[1] = spread;
        s.packMask64[0] = s.packMask64[1] = pack;
    };
    const CPixelFormat& f = image->format;
    switch (f.bitsPerPixel)
    {
    case 8:
        setDepth(DEPTH_8);
        break;
    case 16:
        if (f == CPixelFormat(kPixelFormatR5G6B5))
        {
            setDepth(DEPTH_16);
            narrow(0xF800, 0x07E0, 0xFFFF0000u, 0xFFFFF800u, 0x07E0F81Fu, 0xF80000E0u);
        }
        else if (f == CPixelFormat(kPixelFormatR5G5B5) || f == CPixelFormat(kPixelFormatZ16))
        {
            setDepth(DEPTH_15);
            narrow(0x7C00, 0x03E0, 0xFFFF8000u, 0xFFFFFC00u, 0x03E07C1Fu, 0xFC0080E0u);
        }
        else
            setDepth(DEPTH_OTHER16); // the constants stay
        break;
    case 24:
        setDepth(DEPTH_24);
        wide();
        break;
    case 32:
        setDepth(DEPTH_32);
        wide();
        break;
    default:
        break; // byte 1 stays
    }
}

void CRasterizer::SetDepthImage(CImage* image)
{
    m_DepthImage = image;
    m_Rebound = true;
    if (image)
        m_Allowed |= RF_DEPTH | RF_ZBUFFER;
    else
        m_Allowed &= ~(RF_DEPTH | RF_ZBUFFER);
}

void CRasterizer::Begin()
{
    RasterStateRecord& s = RasterState;
    m_Active = 1;
    if (CImage* target = s.target)
    {
        s.targetRowBytes = target->pitch * i32(target->format.bitsPerPixel) / 8;
        s.targetData = target->data;
    }
    if (m_DepthImage)
    {
        s.depthRowBytes = m_DepthImage->pitch * i32(m_DepthImage->format.bitsPerPixel) / 8;
        s.depthData = m_DepthImage->data;
        s.depthCellBytes = m_DepthImage->format.bitsPerPixel / 8;
    }
    else
    {
        // No depth image: nothing may still point into one unbound since.
        s.depthRowBytes = 0;
        s.depthData = nullptr;
        s.depthCellBytes = 0;
    }
    PublishClip();
}

void CRasterizer::SetTexture(CImage* image)
{
    RasterStateRecord& s = RasterState;
    m_Texture = image;
    m_Rebound = true;
    s.texelBytes = 0;
    s.textureShadeTable = m_ShadePlane = false;
    if (!image)
    {
        m_Allowed &= ~u32(RF_TEXTURE);
        return;
    }
    const CPixelFormat& f = image->format;
    const u32 w = image->width, h = image->height;
    const u32 lw = CeilLog2(w), lh = CeilLog2(h);
    // What is bound replaces what was: the permissions of another kind of
    // texture would let its spans read this image with that kind's texel
    // size and addressing.
    constexpr u32 kTextureKinds = RF_TEXTURE | RF_TEXEL32 | RF_SHADOWMAP | RF_DEPTHTEXTURE;
    m_Allowed &= ~kTextureKinds;
    const bool z16 = f == CPixelFormat(kPixelFormatZ16);
    if (z16 || f == CPixelFormat(kPixelFormatZ32))
    {
        // Depth maps are read inside their sides (any sizes), rows pitch
        // texels apart from data on: a bottom-up, empty or narrower-pitched
        // image would be read outside its block.
        if (w == 0 || h == 0 || image->pitch != i32(w) || !image->data)
        {
            DebugTrace("CRasterizer::SetTexture : texture de profondeur %ux%u (pitch %d) refusee, pitch = "
                       "largeur attendu\n",
                       w, h, image->pitch);
            m_Texture = nullptr;
            return;
        }
        m_Allowed |= z16 ? RF_SHADOWMAP : RF_DEPTHTEXTURE;
    }
    else
    {
        // The texel index assumes rows 2^lw texels apart and both sizes
        // powers of two: any other texture would be read past its texels.
        // A 1 x 1 texture has a shift of 32: the spans shift with a 64-bit
        // count, so its index is 0 everywhere.
        if (!IsPowerOfTwo(w) || !IsPowerOfTwo(h) || image->pitch != i32(w) || lw + lh > 26 || !image->data)
        {
            DebugTrace(
                "CRasterizer::SetTexture : texture %ux%u (pitch %d) refusee, tailles en puissances de 2 "
                "et pitch = largeur attendus\n",
                w, h, image->pitch);
            m_Texture = nullptr;
            m_Allowed &= ~u32(RF_TEXTURE);
            return;
        }
        m_Allowed |= RF_TEXTURE;
        if ((f.bitsPerPixel & ~7u) > 16)
            m_Allowed |= RF_TEXEL32;
        s.textureShadeTable = m_ShadePlane = HoldsShadeTable(*image);
    }
    const u32 bytes = f.bitsPerPixel / 8;
    s.texelBytes = bytes;
    s.texturePitch = image->pitch;
    s.texWidth = w;
    s.texHeight = h;
    s.textureData = image->data;
    s.texPitchShift = FloorLog2(u32(std::abs(image->pitch))) + FloorLog2(bytes);
    s.texHeightMask = ~(h - 1);
    s.texWidthMask = ~(w - 1);
    // Sizes beyond 2^26 texels give scales below one texel: harmless, as
    // only the shadow map's bounds-checked reads use such an image.
    s.vScale = std::ldexp(float(h), 26 - i32(lh));
    s.uScale = std::ldexp(float(w), 26 - i32(lh) - i32(lw));
    const u32 uMask = lh >= 32 ? 0 : 0xFFFFFFFFu >> lh;
    s.uMask[0] = s.uMask[1] = uMask;
    s.vMask[0] = s.vMask[1] = ~uMask;
    s.texShift = 32 - lh - lw;
}

void CRasterizer::SetPalette(CImage* image)
{
    m_Palette = image;
    m_Rebound = true;
    RasterState.paletteEntries = 0;
    if (image)
    {
        m_Allowed |= RF_PALETTE;
        RasterState.palette = image->data;
        // The entries that lie from data on: whole rows for a top-down
        // image, the first row alone for a bottom-up one.
        if (image->data)
        {
            const u64 rows = image->pitch > 0 ? image->height : std::min<u32>(image->height, 1);
            const u64 rowBytes = u64(std::abs(i64(image->pitch))) * image->format.bitsPerPixel / 8;
            RasterState.paletteEntries = u32(std::min<u64>(rows * rowBytes / 2, 0xFFFFFFFFu));
        }
    }
    else
        m_Allowed &= ~u32(RF_PALETTE);
}

void CRasterizer::SetFlatColor(u32 colour)
{
    m_FlatColor = colour;
    if (RasterState.target)
        RasterState.flatColor = Pack(RasterState.target, colour);
}

void CRasterizer::SetBlendColor(u32 colour)
{
    m_BlendColor = colour;
    if (m_Texture)
        RasterState.colorKey = Pack(m_Texture, colour);
}

void CRasterizer::SetTransparency(u32 level)
{
    const u32 b = level & 0xFF;
    m_BlendColor = b * 0x01010101u;
    RasterState.colorKey = b;
}

void CRasterizer::SetVarColor(float r, float g, float b, float)
{
    RasterStateRecord& s = RasterState;
    s.varRed = u16(TruncateToInt32(double(r) * 32.0));
    s.varGreen = u16(TruncateToInt32(double(g) * 32.0));
    s.varBlue = u16(TruncateToInt32(double(b) * 32.0));
    s.varRedBlue64[0] = s.varRedBlue64[1] = (u32(s.varRed) << 16) | s.varBlue;
    s.varGreen64[0] = s.varGreen64[1] = u32(s.varGreen) << 16;
}

void CRasterizer::SetShadowContext(const float* matrix, float offsetU, float offsetV, i32 bias)
{
    RasterStateRecord& s = RasterState;
    std::copy(matrix, matrix + 16, s.shadowMatrix);
    s.shadowOffsetU = offsetU;
    s.shadowOffsetV = offsetV;
    s.shadowBias = bias;
    const bool map = m_Texture && (m_Allowed & RF_SHADOWMAP);
    const float w = map ? float(m_Texture->width) : 0.0f, h = map ? float(m_Texture->height) : 0.0f;
    // Without a map no projected point lies inside: the bounds meet.
    s.shadowBounds[0] = -offsetU;
    s.shadowBounds[1] = w - offsetU;
    s.shadowBounds[2] = -offsetV;
    s.shadowBounds[3] = h - offsetV;
}

void CRasterizer::GetVarColor(float* rgba) const
{
    rgba[0] = float(RasterState.varRed) / 32.0f;
    rgba[1] = float(RasterState.varGreen) / 32.0f;
    rgba[2] = float(RasterState.varBlue) / 32.0f;
    rgba[3] = 0.0f;
}

void CRasterizer::Publish(const CRoutineRecord* record, u32 mode, u32 features)
{
    RasterStateRecord& s = RasterState;
    s.setup = record->setup;
    s.scan = record->fill;
    s.span = record->span;
    s.currentMode = mode;
    s.currentFlags = features;
    s.rendererName = record->name;
    m_Current = record;
}

void CRasterizer::SelectRoutineForMode(u32 wanted, u32 mode)
{
    RasterStateRecord& s = RasterState;
    // The panorama publishes into the same state (and nulls the set-up when
    // it has no renderer), so equal words alone do not prove that the
    // current row is still the one published; and the checks below depend
    // on what is bound (the texture's texels and shade table, the depth
    // image's format), so a binding since the last choice chooses again.
    if (!m_Rebound && wanted == s.currentFlags && mode == s.currentMode && m_Current &&
        s.setup == m_Current->setup && s.scan == m_Current->fill && s.span == m_Current->span)
        return;
    m_Rebound = false;
    u32 f = wanted & ~u32(RF_LINEARTWIN);
    if ((f & kZFormatQuery) == (RF_DEPTH | RF_ZBUFFER))
        f |= m_ZFormatFlags;
    u32 m = mode;
    const CRoutineRecord* found = nullptr;
    // A depth format the bound depth image lacks would be read and written
    // past its rows: treated like an unbound image.
    const u32 depthBytes = DepthBytesOf(f);
    const bool depthFits =
        depthBytes == 0 || (m_DepthImage && m_DepthImage->format.bitsPerPixel == depthBytes * 8);
    if ((f & kBoundFeatures & ~m_Allowed) == 0 && depthFits)
    {
        // A class Texture8 row reads the shade table in front of the texels:
        // without it, the C row (through SetPalette) draws instead.
        // A textured row reads texels of its own size (4, 2 or 1 bytes): a
        // smaller texel would be read past the texture's end.
        const bool plane = m_ShadePlane;
        const u32 texelBytes = m_Texture ? m_Texture->format.BytesPerPixel() : 0;
        const auto walk = [f, plane, texelBytes](const CRoutineRecord* from, u32 m) -> const CRoutineRecord*
        {
            for (const CRoutineRecord* r = from; r != kTableEnd; ++r)
                if ((r->features & ~u32(RF_LINEARTWIN)) == f && (r->mask & m) == m &&
                    (plane || !ReadsShadeTable(*r)) && RowTexelBytes(r->features) <= texelBytes)
                    return r;
            return nullptr;
        };
        found = walk(s.classStart[m & 0xFF], m);
        if (!found)
        {
            m = (m & 0xFF00) | CPU_C;
            found = walk(RoutineTable, m);
        }
    }
    if (!found)
        found = RoutineTable;
    Publish(found, m, f | (found->features & wanted & RF_LINEARTWIN));
}

bool CRasterizer::UsesLinearTwin() const
{
    const std::ptrdiff_t count = RasterState.vertexEnd - RasterVertex;
    // Only a row that has a twin before it may step back.
    if (!m_Current || !(m_Current->features & RF_LINEARTWIN) || m_Current == RoutineTable || count < 3 ||
        count > std::ptrdiff_t(kRasterVertexCount))
        return false;
    const double x0 = RasterVertex[0].x, x1 = RasterVertex[1].x, x2 = RasterVertex[2].x;
    return TruncateToInt32(std::fabs(x0 - x1)) <= 32 && TruncateToInt32(std::fabs(x0 - x2)) <= 32;
}

void CRasterizer::DrawTriangle()
{
    RasterStateRecord& s = RasterState;
    if (!UsesLinearTwin())
    {
        if (s.setup)
            s.setup();
        return;
    }
    const CRoutineRecord* current = m_Current;
    const CRoutineRecord* twin = current - 1;
    Publish(twin, twin->mask, twin->features);
    if (s.setup)
        s.setup();
    Publish(current, current->mask, current->features);
}

const CPixelFormat* CRasterizer::GetZBufferFormat() const
{
    static const CPixelFormat z16(kPixelFormatZ16), z32(kPixelFormatZ32), d16(kPixelFormatD16),
        d32(kPixelFormatD32), none;
    switch (m_ZFormatFlags)
    {
    case 0x86:
    case 0x806:
    case 0x1006:
        return &z16;
    case 0x106:
        return &z32;
    case 0x206:
        return &d16;
    case 0x406:
        return &d32;
    default:
        return &none;
    }
}

const CRoutineRecord* CRasterizer::GetReferenceRecord(const CRoutineRecord* record)
{
    if (!record)
        return nullptr;
    for (const CRoutineRecord* r = RoutineTable; r != kTableEnd && (r->mask & 0xFF) == CPU_C; ++r)
        if (r->setup == record->setup && r->fill == record->fill && r->span == record->span)
            return (record->mask & 0xFF) == CPU_C && record->setup != WireframeSetupC ? record : r;
    return record;
}

std::string CRasterizer::DescribeRoutine(const CRoutineRecord* record)
{
    if (!record)
        return "(none)";
    const CRoutineRecord* reference = GetReferenceRecord(record);
    std::string text = record->name;
    if (reference != record)
        text += std::string(" (drawn by ") + reference->name + ")";
    return text;
}
